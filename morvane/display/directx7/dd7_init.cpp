/*
 * Finds DirectDraw 7 drivers and registers a display device for each usable way of driving them.
 * directX7DisplayInit looks up two ddraw.dll entry points, then the work runs in nested callbacks:
 * one per driver, one per Direct3D device, one per display mode. The callbacks share a single
 * file-level record, which the driver callback must fill before it makes a device, so only one
 * enumeration can run at a time.
 */
#include "morvane/display/directx7/dd7_init.h"

#include <cstdio>
#include <cstring>

#include "morvane/core/log.h"
#include "morvane/display/directx7/dd7_display.h"
#include "morvane/display/display_manager.h"

using namespace platform;

namespace {

// The state of one enumeration: the driver being looked at and what every
// device made for it shares.
struct Enumeration {
    // Set only while driverCallback holds the driver object; registerDevice needs it to list
    // modes.
    DirectDraw* directDraw = nullptr;
    DDDEVICEIDENTIFIER2 identifier;
    GUID guid;
    char description[40] = {};
    char name[40] = {};
    DDCAPS hal, hel;
    HMONITOR monitor = nullptr;
    uint8_t canRenderWindowed = 0;
    // The driver is the primary display driver (its GUID is all zero); so
    // is every device made for it, with or without Direct3D.
    uint8_t isPrimary = 0;
    // Counts registered devices across all drivers, so it is not reset between them.
    int32_t devices = 0;
};

Enumeration enumeration;
DirectDrawEnumerateExProc enumerateEx = nullptr;
DirectDrawCreateExProc createEx = nullptr;

// Clears all 40 bytes first, then copies at most 39 characters and a terminator; a longer name is
// cut and a null one becomes empty.
void copyName(char (&to)[40], const char* from) {
    std::memset(to, 0, sizeof to);
    if (from) std::snprintf(to, sizeof to, "%s", from);
}

// The fields every device of the current driver shares.
void fillShared(DD7DisplayDevice* d) {
    d->driverGuid = enumeration.guid;
    std::memcpy(d->driverDescription, enumeration.description, sizeof d->driverDescription);
    std::memcpy(d->driverName, enumeration.name, sizeof d->driverName);
    d->halCaps = enumeration.hal;
    d->helCaps = enumeration.hel;
    d->monitor = enumeration.monitor;
    d->canRenderWindowed = enumeration.canRenderWindowed;
    d->isPrimary = enumeration.isPrimary;
}

// Hands the device to the display manager when it has a mode; either way
// the own reference goes.
void registerDevice(DD7DisplayDevice* d) {
    // Modes must be listed before the emptiness test, and while the driver object is still held.
    d->enumerateModes(enumeration.directDraw);
    if (!d->modes().empty()) {
        displayManager.addDevice(d);
        ++enumeration.devices;
    }
    d->release();
}

// The context is the device that enumerateModes passes as this. Returning DDENUMRET_OK without
// storing a mode skips just that mode; DDENUMRET_CANCEL ends the listing.
int32_t modeCallback(DDSURFACEDESC2* desc, void* context) {
    if (!desc || !context) return DDENUMRET_CANCEL;
    auto* device = static_cast<DD7DisplayDevice*>(context);
    const DDPIXELFORMAT& f = desc->ddpfPixelFormat;
    const uint32_t paletted = DDPF_PALETTEINDEXED1 | DDPF_PALETTEINDEXED2 | DDPF_PALETTEINDEXED4 |
                              DDPF_PALETTEINDEXED8 | DDPF_PALETTEINDEXEDTO8;
    if (!(f.dwFlags & DDPF_RGB) || f.dwRGBBitCount == 8 || (f.dwFlags & paletted)) return DDENUMRET_OK;
    // A Direct3D device takes only modes it can render to: if its depths hold DDBD_32 but not
    // DDBD_16, 800x600x16 is skipped and 800x600x32 kept. 24-bit modes are dropped here, yet stay
    // for a device without Direct3D.
    if (device->has3D) {
        const uint32_t depths = device->d3dDesc.dwDeviceRenderBitDepth;
        if (f.dwRGBBitCount == 32 && !(depths & DDBD_32)) return DDENUMRET_OK;
        if (f.dwRGBBitCount == 16 && !(depths & DDBD_16)) return DDENUMRET_OK;
        if (f.dwRGBBitCount == 24) return DDENUMRET_OK;
    }
    DD7DisplayMode m;
    m.width = int32_t(desc->dwWidth);
    m.height = int32_t(desc->dwHeight);
    m.bpp = int32_t(f.dwRGBBitCount);
    m.name = DisplayMode::modeName(m.width, m.height, m.bpp);
    m.redMask = f.dwRBitMask;
    m.greenMask = f.dwGBitMask;
    m.blueMask = f.dwBBitMask;
    m.surfaceDesc = *desc;
    device->modes().push_back(m);
    return DDENUMRET_OK;
}

int32_t device3DCallback(char* description, char* name, D3DDEVICEDESC7* desc, void* context) {
    if (!desc || !context) return D3DENUMRET_CANCEL;
    if (!(desc->dwDevCaps & D3DDEVCAPS_FLOATTLVERTEX)) return D3DENUMRET_OK;
    const auto* identifier = static_cast<const DDDEVICEIDENTIFIER2*>(context);
    uint8_t hardware = (desc->dwDevCaps & D3DDEVCAPS_HWRASTERIZATION) ? 1 : 0;
    uint8_t forced = 0;
    if (!hardware && displaySwitches.acceptSoftware3D) hardware = forced = 1;
    // Without hardware rasterization a device passes only if its GUID is all zero or
    // acceptSoftware3D is on. With the switch on, hardware and forced both become 1, and
    // forcedHardware records that the flag did not come from the caps.
    if (!isNullGuid(desc->deviceGUID) && !hardware) return D3DENUMRET_OK;

    auto* d = new DD7DisplayDevice;
    fillShared(d);
    d->has3D = 1;
    copyName(d->d3dName, name);
    d->d3dGuid = desc->deviceGUID;
    d->d3dDesc = *desc;
    d->hardware = hardware;
    d->forcedHardware = forced;
    d->setKey(formatString("%d %d %d %s ! %s", int(identifier->dwVendorId), int(identifier->dwDeviceId),
                           int(identifier->dwSubSysId), d->d3dName, identifier->szDescription));
    if (hardware)
        d->setDescription(formatString("%s - Direct3D in hardware", identifier->szDescription));
    else
        d->setDescription(formatString("%s - Direct3D in software (%s)", identifier->szDescription,
                                       description ? description : ""));
    registerDevice(d);
    return D3DENUMRET_OK;
}

// Failure to create one driver returns DDENUMRET_OK so the next is still tried; a missing createEx
// cancels, since no driver could be created.
int32_t driverCallback(GUID* guid, const char* description, const char* name, void*, HMONITOR monitor) {
    if (!createEx) {
        MV_WARNING("No DirectDrawCreateEx\n");
        return DDENUMRET_CANCEL;
    }
    void* created = nullptr;
    if (failed(createEx(guid, &created, Interface::DirectDraw7, nullptr))) {
        MV_WARNING("Can't create DDraw7 device during enumeration!");
        return DDENUMRET_OK;
    }
    DirectDraw* dd = static_cast<DirectDraw*>(created);
    enumeration.directDraw = dd;
    enumeration.identifier = DDDEVICEIDENTIFIER2();
    dd->getDeviceIdentifier(&enumeration.identifier, 0);
    enumeration.hal = DDCAPS();
    enumeration.hel = DDCAPS();
    // DirectDraw reads dwSize to learn the structure's layout, so both sizes must be set before
    // getCaps.
    enumeration.hal.dwSize = enumeration.hel.dwSize = ddcapsSize7;
    dd->getCaps(&enumeration.hal, &enumeration.hel);
    enumeration.canRenderWindowed = (enumeration.hal.dwCaps2 & DDCAPS2_CANRENDERWINDOWED) ? 1 : 0;
    // DirectDraw passes a null GUID pointer for the primary driver; storing it as all zero is what
    // makes the isPrimary test below work.
    enumeration.guid = guid ? *guid : GUID();
    copyName(enumeration.description, description);
    copyName(enumeration.name, name);
    enumeration.monitor = monitor;
    enumeration.isPrimary = isNullGuid(enumeration.guid) ? 1 : 0;

    if (enumeration.isPrimary) {
        // The primary display driver also drives a display without Direct3D.
        auto* d = new DD7DisplayDevice;
        fillShared(d);
        copyName(d->d3dName, "null");
        const DDDEVICEIDENTIFIER2& id = enumeration.identifier;
        // Fixed words replace the Direct3D name and driver description: ids 1, 2 and 3 give "1 2 3
        // Morvane ! Software".
        d->setKey(formatString("%d %d %d %s ! %s", int(id.dwVendorId), int(id.dwDeviceId), int(id.dwSubSysId),
                               "Morvane", "Software"));
        d->setDescription(formatString("%s - DirectX software rendering", id.szDescription));
        registerDevice(d);
    }

    void* d3d = nullptr;
    if (failed(dd->queryInterface(Interface::Direct3D7, &d3d))) {
        MV_WARNING("Can't query IDirect3D7 interface during enumeration!");
    } else {
        auto* direct3D = static_cast<Direct3D*>(d3d);
        // Devices are made and registered inside this call, so both interfaces are released only
        // after it returns.
        direct3D->enumDevices(&device3DCallback, &enumeration.identifier);
        direct3D->release();
    }
    dd->release();
    enumeration.directDraw = nullptr;
    return DDENUMRET_OK;
}

}  // namespace

void DD7DisplayDevice::enumerateModes(DirectDraw* directDraw) {
    // The windowed mode goes in ahead of the enumerated ones, and by itself is enough to get the
    // device registered.
    if (canRenderWindowed) {
        DD7DisplayMode windowed;
        static_cast<DisplayMode&>(windowed) = DisplayMode::windowed();
        modes_.push_back(windowed);
    }
    if (directDraw) directDraw->enumDisplayModes(0, static_cast<DDSURFACEDESC2*>(nullptr), this, &modeCallback);
}

Display* DD7DisplayDevice::createDisplay() { return new DD7Display(this); }

// Null until directX7DisplayInit has found the entry point.
DirectDrawCreateExProc dd7DirectDrawCreateEx() { return createEx; }

// Starts from a cleared record on every call, and succeeds only if at least one device was
// registered.
bool directX7DisplayInit() {
    enumeration = Enumeration();
    enumerateEx = nullptr;
    createEx = nullptr;
    // Finds ddraw.dll only if the process has already loaded it.
    HMODULE library = getModuleHandle("ddraw.dll");
    if (!library) {
        MV_WARNING("Can't load DDRAW.DLL!");
        return false;
    }
    enumerateEx = reinterpret_cast<DirectDrawEnumerateExProc>(getProcAddress(library, "DirectDrawEnumerateExA"));
    if (!enumerateEx) {
        MV_WARNING("Can't GetProcAddress() for DirectDrawEnumerateExA");
        return false;
    }
    createEx = reinterpret_cast<DirectDrawCreateExProc>(getProcAddress(library, "DirectDrawCreateEx"));
    if (!createEx) {
        MV_WARNING("Can't GetProcAddress() for DirectDrawCreateEx");
        return false;
    }
    // The callbacks finish before this returns, so the device count tested next is final.
    enumerateEx(&driverCallback, nullptr,
                DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_DETACHEDSECONDARYDEVICES | DDENUM_NONDISPLAYDEVICES);
    if (enumeration.devices == 0) {
        MV_WARNING("No DirectX7 modes");
        return false;
    }
    return true;
}
