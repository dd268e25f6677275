#pragma once
// The display manager: registers the display devices of the first back-end
// that has any (DirectDraw 7, then DirectDraw at the DirectX 3 level, then
// GDI) and creates the display of the device asked for.
#include <cstdint>
#include <vector>

#include "morvane/core/object_manager.h"
#include "morvane/display/display.h"

// Build switches. This build sets none of the first four.
struct DisplaySwitches {
    uint8_t noDirectDraw = 0;       // skips DirectX 7 and DirectX 3
    uint8_t noDirectX7 = 0;
    uint8_t direct3DRendering = 0;  // hardware render wanted; Direct3D objects built
    uint8_t acceptSoftware3D = 0;   // a software-rasterising Direct3D device counts as hardware
    uint8_t attemptDirectX7 = 1;    // the DirectX 7 back-end is tried at all
};
extern DisplaySwitches displaySwitches;
// Milliseconds the DirectDraw displays pause in their flush; at least 1 once
// the DirectX 7 back-end has failed.
extern int32_t flushPauseMs;
// What the application asks the render manager for.
inline bool hardwareRenderWanted() {
    return displaySwitches.attemptDirectX7 != 0 && displaySwitches.direct3DRendering != 0;
}

// The initialisers of the back-ends, tried in this order; each registers its
// devices with the display manager and answers whether it registered any.
// A back-end not built into the program is null and counts as failed.
struct DisplayBackEnds {
    bool (*directX7)() = nullptr;
    bool (*directX3)() = nullptr;
    bool (*gdi)() = nullptr;
};

class DisplayManager : public ObjectManager {
public:
    String className() const override { return String("DisplayManager"); }
    // Tries the back-ends in order until one registers a device; false when
    // none does. Requires the event manager.
    bool create() override;
    void destroy() override {}

    // Holds one reference; null is ignored.
    virtual void addDevice(DisplayDevice* device);
    // Removes every entry of the device, releasing each.
    virtual void removeDevice(DisplayDevice* device);
    virtual void getDevices(std::vector<DisplayDevice*>& devices) const;

    // The display of the device whose key is the name; for an empty name, of
    // the first preferred device, else of the first one. Null when there is
    // no such device or it makes no display.
    Display* selectDevice(const String& name);

    void setBackEnds(const DisplayBackEnds& backEnds) { backEnds_ = backEnds; }
    const DisplayBackEnds& backEnds() const { return backEnds_; }

private:
    DisplayBackEnds backEnds_ = defaultBackEnds();
    static DisplayBackEnds defaultBackEnds();
};

extern DisplayManager displayManager;
