#pragma once
// The DirectX 3 back-end's devices: one per DirectDraw driver, drawn only by
// the software renderer, with the windowed pseudo-mode and the driver's
// display modes of more than 8 bits.
#include <cstdint>
#include <vector>

#include "morvane/display/display.h"
#include "platform/ddraw.h"

// A display mode with its surface description in the first form (all zero
// for the windowed pseudo-mode).
struct DD3DisplayMode : DisplayMode {
    platform::DDSURFACEDESC surfaceDesc;
};

class DD3DisplayDevice : public DisplayDevice {
public:
    struct Driver {
        platform::GUID guid;
        char description[40] = {};
        char name[40] = {};
        uint32_t reserved = 0;
        platform::DDCAPS hal;
        platform::DDCAPS hel;
    };

    explicit DD3DisplayDevice(const Driver& driver);
    String className() const override { return String("DDDisplayDevice"); }
    Display* createDisplay() override;
    String description() override { return description_; }
    String key() override { return String("ddDisplayDevice"); }

    const Driver& driver() const { return driver_; }
    std::vector<DD3DisplayMode>& modes() { return modes_; }
    const std::vector<DD3DisplayMode>& modes() const { return modes_; }
    void setDescription(const String& s) { description_ = s; }
    uint8_t windowedSupported = 1;

private:
    Driver driver_;
    std::vector<DD3DisplayMode> modes_;
    String description_;
};

// Registers one device per DirectDraw driver; false when none could be made.
bool directX3DisplayInit();
