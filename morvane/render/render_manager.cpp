/*
 * Registers the render devices through two initialiser pointers and turns a display's wish into a
 * render. create calls each pointer that is set, the devices end up in the manager's object list,
 * and createRender later copies that list and asks the devices in turn. Until a device has been
 * added, a request for a render gets null.
 */
#include "morvane/render/render_manager.h"

#include "morvane/core/log.h"
#include "morvane/display/display.h"
#include "morvane/image/color.h"
#include "morvane/render/DirectX7_Render/dx7_device.h"
#include "morvane/render/software/software_render.h"

RenderManager renderManager;

RenderBackEnds RenderManager::defaultBackEnds() {
    RenderBackEnds b;
    b.directX7 = &directX7RenderInit;
    b.software = &softwareRenderInit;
    return b;
}

bool RenderManager::create() {
    for (Vec3& c : defaultCornerLights.corner) c = Vec3::white;
    bool hardware = backEnds_.directX7 && backEnds_.directX7();
    if (!hardware) MV_WARNING("Could not create a DirectX7RenderDevice onCreate()");
    // Tried even when the hardware device succeeded, so both can be registered side by side.
    bool software = backEnds_.software && backEnds_.software();
    return software || hardware;
}

void RenderManager::addDevice(RenderDevice* device) {
    if (device) addObject(device);
}

void RenderManager::removeDevice(RenderDevice* device) {
    if (!device) return;
    while (removeObject(device)) {
    }
}

void RenderManager::getDevices(std::vector<RenderDevice*>& devices) const {
    devices.resize(objects_.size());
    for (size_t i = 0; i < objects_.size(); ++i) devices[i] = static_cast<RenderDevice*>(objects_[i]);
}

Render* RenderManager::createRender(Display* display, bool hardwareWanted) {
    if (!display) return nullptr;
    String wanted = display->preferredRenderName(hardwareWanted);
    std::vector<RenderDevice*> devices;
    getDevices(devices);
    // The first device of the preferred name decides this step.
    for (RenderDevice* d : devices) {
        if (d->name() != wanted) continue;
        if (Render* r = d->createRender(display)) return r;
        break;
    }
    // The fallback pass covers every device, including one that failed just above if the display
    // accepts it, and the first render made wins.
    for (RenderDevice* d : devices)
        if (display->canUseRender(hardwareWanted, d))
            if (Render* r = d->createRender(display)) return r;
    return nullptr;
}
