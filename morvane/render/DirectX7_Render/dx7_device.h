#pragma once
// The render device of the Direct3D renderer: it makes a DirectX7Render for
// a DirectDraw 7 display whose device rasterises Direct3D in hardware.
#include "morvane/render/render.h"

class DirectX7RenderDevice : public RenderDevice {
public:
    DirectX7RenderDevice();
    // Null, with a warning, for any other display.
    Render* createRender(Display* display) override;
    bool isHardware() override { return true; }
    String name() override { return String("DirectX7_Render"); }
};

// Registers one DirectX7RenderDevice with the render manager and lets the
// DirectDraw 7 displays build their Direct3D side; true.
bool directX7RenderInit();
