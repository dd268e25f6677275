/*
 * Registers one display device with the display manager for each DirectDraw driver that can supply
 * a DirectDraw 2 interface. directX3DisplayInit starts the enumeration; driverCallback then runs
 * once per driver, reads its capabilities and builds the device, and modeCallback, run from inside
 * it, appends the driver's modes to that device. The callbacks and the init function share
 * deviceCount, which decides the result.
 */
#include "morvane/display/directx3/dd3_init.h"

#include <cstdio>
#include <cstring>

#include "morvane/core/log.h"
#include "morvane/display/directx3/dd3_display.h"
#include "morvane/display/display_manager.h"

using namespace platform;

namespace {

int32_t deviceCount = 0;

// Longer names are cut to 39 characters, so the last byte stays a terminator; a null source leaves
// the whole array zero.
void dd3CopyName(char (&to)[40], const char* from) {
    std::memset(to, 0, sizeof to);
    if (from) std::snprintf(to, sizeof to, "%s", from);
}

int32_t modeCallback(DDSURFACEDESC* desc, void* context) {
    if (!desc || !context) return DDENUMRET_CANCEL;
    // DDENUMRET_OK passes over this mode and goes on to the next; DDENUMRET_CANCEL would end the
    // enumeration.
    if (desc->ddpfPixelFormat.dwRGBBitCount == 8) return DDENUMRET_OK;
    auto* device = static_cast<DD3DisplayDevice*>(context);
    DD3DisplayMode m;
    m.width = int32_t(desc->dwWidth);
    m.height = int32_t(desc->dwHeight);
    m.bpp = int32_t(desc->ddpfPixelFormat.dwRGBBitCount);
    m.name = DisplayMode::modeName(m.width, m.height, m.bpp);
    m.redMask = desc->ddpfPixelFormat.dwRBitMask;
    m.greenMask = desc->ddpfPixelFormat.dwGBitMask;
    m.blueMask = desc->ddpfPixelFormat.dwBBitMask;
    m.surfaceDesc = *desc;
    device->modes().push_back(m);
    return DDENUMRET_OK;
}

int32_t driverCallback(GUID* guid, const char* description, const char* name, void*) {
    DirectDraw* first = nullptr;
    if (failed(directDrawCreate(guid, &first, nullptr))) {
        MV_WARNING("Can't create DDraw during enumeration!");
        return DDENUMRET_OK;
    }
    void* second = nullptr;
    if (failed(first->queryInterface(Interface::DirectDraw2, &second))) {
        MV_WARNING("Can't query IDirectDraw4 during enumeration!");
        first->release();
        return DDENUMRET_OK;
    }
    // The queried interface holds a reference of its own, so the DirectDraw object lives on until
    // dd is released at the end.
    first->release();
    auto* dd = static_cast<DirectDraw*>(second);

    DD3DisplayDevice::Driver driver;
    driver.guid = guid ? *guid : GUID();
    dd3CopyName(driver.description, description);
    dd3CopyName(driver.name, name);
    driver.hal.dwSize = driver.hel.dwSize = ddcapsSize3;
    dd->getCaps(&driver.hal, &driver.hel);

    auto* device = new DD3DisplayDevice(driver);
    device->windowedSupported = 1;
    DD3DisplayMode windowed;
    // Assigning through the base reference fills only the DisplayMode part and leaves surfaceDesc
    // as constructed. Pushed before the enumeration, this mode is first in the list.
    static_cast<DisplayMode&>(windowed) = DisplayMode::windowed();
    device->modes().push_back(windowed);
    dd->enumDisplayModes(0, static_cast<DDSURFACEDESC*>(nullptr), device, &modeCallback);
    device->setDescription(formatString("%s : Software Rendered", driver.name));
    if (!device->modes().empty()) {
        displayManager.addDevice(device);
        ++deviceCount;
    }
    device->release();
    dd->release();
    return DDENUMRET_OK;
}

}  // namespace

DD3DisplayDevice::DD3DisplayDevice(const Driver& driver) : driver_(driver) {}

Display* DD3DisplayDevice::createDisplay() { return new DD3Display(this); }

bool directX3DisplayInit() {
    deviceCount = 0;
    HMODULE library = getModuleHandle("DDRAW.DLL");
    if (!library)
        MV_WARNING("Can't load DDRAW.DLL!");
    else if (!getProcAddress(library, "DirectDrawEnumerateExA"))
        MV_WARNING("Can't GetProcAddress() for DirectDrawEnumerateExA");
    directDrawEnumerateA(&driverCallback, nullptr);
    return deviceCount > 0;
}
