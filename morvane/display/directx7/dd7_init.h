#pragma once
// The DirectDraw 7 back-end's devices: one per usable combination of a
// DirectDraw driver and (optionally) one of its Direct3D devices, each with
// the display modes it can show.
#include <cstdint>
#include <vector>

#include "morvane/display/display.h"
#include "platform/d3d7.h"
#include "platform/ddraw.h"

// A display mode with the surface description it was enumerated with (all
// zero for the windowed pseudo-mode).
struct DD7DisplayMode : DisplayMode {
    platform::DDSURFACEDESC2 surfaceDesc;
};

class DD7DisplayDevice : public DisplayDevice {
public:
    String className() const override { return String("DD7DisplayDevice"); }
    Display* createDisplay() override;
    String description() override { return description_; }
    String key() override { return key_; }
    bool isPreferred() override { return hardware != 0; }

    // The selectable modes, the windowed pseudo-mode first when the driver
    // can draw into a window.
    std::vector<DD7DisplayMode>& modes() { return modes_; }
    const std::vector<DD7DisplayMode>& modes() const { return modes_; }
    void setDescription(const String& s) { description_ = s; }
    void setKey(const String& s) { key_ = s; }
    // Adds the modes of the driver this device's DirectDraw object belongs to.
    void enumerateModes(platform::DirectDraw* directDraw);

    platform::GUID driverGuid;
    char driverDescription[40] = {};
    char driverName[40] = {};
    platform::DDCAPS halCaps;
    platform::DDCAPS helCaps;
    platform::HMONITOR monitor = nullptr;
    uint8_t canRenderWindowed = 0;
    uint8_t isPrimary = 0;
    uint8_t has3D = 0;
    char d3dName[40] = {};
    platform::GUID d3dGuid;
    platform::D3DDEVICEDESC7 d3dDesc;
    // The Direct3D device rasterises in hardware.
    uint8_t hardware = 0;
    // Hardware was assumed by the build switch; surfaces then go to system memory.
    uint8_t forcedHardware = 0;

private:
    std::vector<DD7DisplayMode> modes_;
    String description_;
    String key_;
};

// Registers a device for each usable driver and Direct3D device with the
// display manager; false (with a warning) when there is none.
bool directX7DisplayInit();

// The creation entry point found by directX7DisplayInit; null before it ran
// or when the library lacks it.
platform::DirectDrawCreateExProc dd7DirectDrawCreateEx();
