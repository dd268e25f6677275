/*
 * Chooses a display back-end at start-up and later creates displays from the devices it
 * registered. create stops at the first initialiser that succeeds, so later back-ends add no
 * devices. selectDevice then searches the registered list, which makes a successful create the
 * condition for getting a display.
 */
#include "morvane/display/display_manager.h"

#include "morvane/core/application.h"
#include "morvane/core/log.h"
#include "morvane/display/directx3/dd3_init.h"
#include "morvane/display/directx7/dd7_init.h"
#include "morvane/display/win32/win32_display.h"
#include "morvane/event/event_manager.h"

DisplaySwitches displaySwitches;
int32_t flushPauseMs = 0;
DisplayManager displayManager;

DisplayBackEnds DisplayManager::defaultBackEnds() {
    DisplayBackEnds b;
    b.directX7 = &directX7DisplayInit;
    b.directX3 = &directX3DisplayInit;
    b.gdi = &gdiDisplayInit;
    return b;
}

bool DisplayManager::create() {
    if (!eventManager.isCreated()) {
        MV_FATAL("eventManager not created");
        return false;
    }
    if (!displaySwitches.noDirectDraw && !displaySwitches.noDirectX7 && displaySwitches.attemptDirectX7 &&
        backEnds_.directX7 && backEnds_.directX7())
        return true;
    MV_WARNING("Failed to init DirectX7, trying version 3");
    // Reached when DirectX 7 was switched off as well as when it failed. The pause is set before
    // the DirectX 3 initialiser runs, and a larger value is kept.
    if (flushPauseMs < 1) flushPauseMs = 1;
    if (!displaySwitches.noDirectDraw && backEnds_.directX3 && backEnds_.directX3()) return true;
    MV_WARNING("Failed to initialise DirectX3, trying GDI");
    if (backEnds_.gdi && backEnds_.gdi()) return true;
    MV_WARNING("Failed to initialise GDI");
    return false;
}

void DisplayManager::addDevice(DisplayDevice* device) {
    if (device) addObject(device);
}

void DisplayManager::removeDevice(DisplayDevice* device) {
    if (!device) return;
    // One device may have been added several times, so removal repeats until no entry is found.
    while (removeObject(device)) {
    }
}

void DisplayManager::getDevices(std::vector<DisplayDevice*>& devices) const {
    devices.resize(objects_.size());
    // The cast is unchecked, so objects_ must hold nothing but display devices. The pointers are
    // handed out without an added reference.
    for (size_t i = 0; i < objects_.size(); ++i) devices[i] = static_cast<DisplayDevice*>(objects_[i]);
}

Display* DisplayManager::selectDevice(const String& name) {
    std::vector<DisplayDevice*> devices;
    getDevices(devices);
    DisplayDevice* chosen = nullptr;
    // A name that matches no key leads to null; the fallback to a preferred or first device
    // applies just to an empty name.
    if (!name.isEmpty()) {
        for (DisplayDevice* d : devices)
            if (d->key() == name) {
                chosen = d;
                break;
            }
    } else {
        for (DisplayDevice* d : devices)
            if (d->isPreferred()) {
                chosen = d;
                break;
            }
        if (!chosen && !devices.empty()) chosen = devices.front();
    }
    if (!chosen) return nullptr;
    debugTrace(formatString("Selected device is '%s'\n", chosen->description().c_str()).c_str());
    return chosen->createDisplay();
}
