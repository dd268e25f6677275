/*
 * Decides whether a display can carry the Direct3D renderer and, if so, builds a DirectX7Render on
 * it. Registration puts one device into the render manager, which can then ask it for a render.
 */
#include "morvane/render/DirectX7_Render/dx7_device.h"

#include "morvane/core/application.h"
#include "morvane/core/log.h"
#include "morvane/display/directx7/dd7_direct3d.h"
#include "morvane/display/directx7/dd7_display.h"
#include "morvane/display/directx7/dd7_display3d.h"
#include "morvane/display/display.h"
#include "morvane/render/DirectX7_Render/dx7_render.h"
#include "morvane/render/render_manager.h"

DirectX7RenderDevice::DirectX7RenderDevice() { debugTrace("DirectX7RenderDevice::DirectX7RenderDevice (created)\n"); }

Render* DirectX7RenderDevice::createRender(Display* display) {
    if (!display || display->shortName() != "dd7Display") {
        MV_WARNING("Cannot create DX7 renderer with non dd7Display");
        return nullptr;
    }
    DD7Direct3D* d3d = dd7Direct3DOf(display);
    // The Direct3D side is looked up through the general display first, then through the concrete
    // DD7Display if that finds nothing.
    if (!d3d)
        if (DD7Display* dd7 = dynamic_cast<DD7Display*>(display)) d3d = dd7Direct3DOf(*dd7);
    if (!d3d || !d3d->host().hasHardware3D()) {
        MV_WARNING("Cannot create hardware renderer with non hardware display");
        return nullptr;
    }
    debugTrace("    DirectX7RenderDevice::createRender creating new DirectX7Render\n");
    return new DirectX7Render(display, this);
}

bool directX7RenderInit() {
    debugTrace("    directX7RenderInit\n");
    DirectX7RenderDevice* device = new DirectX7RenderDevice();
    renderManager.addDevice(device);
    // The reference from creation is given up last, after the manager has been handed the device.
    device->release();
    return true;
}
