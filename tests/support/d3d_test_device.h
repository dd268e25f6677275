/*
 * The constructor installs the driver list, then creates each object from the one before it and
 * leaves a scene open, so a test can draw at once and read the result back with pixel(). The
 * destructor closes the scene, releases the chain and resets the DirectDraw state. That state is
 * shared outside the object, so keep only one TestD3DDevice alive at a time.
 */
#pragma once
// A Direct3D device of the stand-in drawing into a surface of its own, for
// tests of the drawing side: one primary driver offering the given device,
// a DirectDraw object, a target surface (32-bit 8-8-8 or 16-bit 5-6-5),
// optionally a 16-bit depth surface attached to it, and the device.
#include <cstdint>
#include <vector>

#include "platform/d3d7.h"
#include "platform/ddraw.h"

inline platform::GUID testDeviceGuid() {
    platform::GUID g;
    g.data1 = 0xD3D70001;
    return g;
}

inline platform::DDPIXELFORMAT rgbFormat(uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a = 0) {
    platform::DDPIXELFORMAT f;
    // The alpha flag follows the mask: the default of 0 gives a plain RGB format, while a mask
    // such as 0x8000 marks the format as having alpha.
    f.dwFlags = platform::DDPF_RGB | (a ? platform::DDPF_ALPHAPIXELS : 0);
    f.dwRGBBitCount = bits;
    f.dwRBitMask = r;
    f.dwGBitMask = g;
    f.dwBBitMask = b;
    f.dwRGBAlphaBitMask = a;
    return f;
}

class TestD3DDevice {
public:
    explicit TestD3DDevice(int32_t width = 16, int32_t height = 16, bool depth = false, bool bits16 = false,
                           platform::Direct3DDeviceConfig config = platform::hardwareDevice3D(testDeviceGuid(), "Test HAL")) {
        using namespace platform;
        // Overwrites the GUID of a config passed in by the test, because createDevice below asks
        // for testDeviceGuid() and must find this entry.
        config.guid = testDeviceGuid();
        DirectDrawDriverConfig driver;
        driver.devices3D.push_back(config);
        setDirectDrawDrivers({driver});
        clearDirectDrawFaults();
        void* out = nullptr;
        directDrawCreateEx(nullptr, &out, Interface::DirectDraw7, nullptr);
        dd = static_cast<DirectDraw*>(out);
        DDSURFACEDESC2 desc;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.dwWidth = uint32_t(width);
        desc.dwHeight = uint32_t(height);
        desc.ddpfPixelFormat = bits16 ? rgbFormat(16, 0xF800, 0x7E0, 0x1F) : rgbFormat(32, 0xFF0000, 0xFF00, 0xFF);
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY;
        dd->createSurface(&desc, &target, nullptr);
        if (depth) {
            DDSURFACEDESC2 z;
            z.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
            z.dwWidth = uint32_t(width);
            z.dwHeight = uint32_t(height);
            z.ddpfPixelFormat.dwFlags = DDPF_ZBUFFER;
            z.ddpfPixelFormat.dwRGBBitCount = 16;
            z.ddpfPixelFormat.dwRBitMask = 0xFFFF;
            z.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY;
            dd->createSurface(&z, &zbuffer, nullptr);
            // The depth surface is attached before createDevice, since a Direct3D 7 device takes
            // up its target's depth buffer when it is created.
            target->addAttachedSurface(zbuffer);
        }
        dd->queryInterface(Interface::Direct3D7, &out);
        d3d = static_cast<Direct3D*>(out);
        d3d->createDevice(testDeviceGuid(), target, &device);
        // Recording is switched on before the scene begins, so it is already active for the first
        // scene call.
        device->recordCalls(true);
        device->beginScene();
    }
    ~TestD3DDevice() {
        if (device) {
            // A test may have ended the scene itself, so it is closed only when still open.
            if (device->inScene()) device->endScene();
            device->release();
        }
        if (d3d) d3d->release();
        if (zbuffer) zbuffer->release();
        if (target) target->release();
        if (dd) dd->release();
        platform::resetDirectDraw();
    }
    TestD3DDevice(const TestD3DDevice&) = delete;
    TestD3DDevice& operator=(const TestD3DDevice&) = delete;

    // A texture surface of the format holding the words (rows of width).
    platform::DirectDrawSurface* texture(int32_t width, int32_t height, const platform::DDPIXELFORMAT& format,
                                         const std::vector<uint32_t>& words) {
        using namespace platform;
        DDSURFACEDESC2 desc;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.dwWidth = uint32_t(width);
        desc.dwHeight = uint32_t(height);
        desc.ddpfPixelFormat = format;
        desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
        DirectDrawSurface* s = nullptr;
        if (failed(dd->createSurface(&desc, &s, nullptr))) return nullptr;
        DDSURFACEDESC2 locked;
        s->lock(nullptr, &locked, DDLOCK_WAIT, nullptr);
        // Rounds up to whole bytes: 15 or 16 bits take 2, 32 bits take 4.
        const uint32_t bytes = (format.dwRGBBitCount + 7) / 8;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                // Rows are stepped by the surface's pitch, which can be larger than width * bytes,
                // while words is packed without gaps and needs at least width * height entries.
                uint8_t* p = static_cast<uint8_t*>(locked.lpSurface) + y * locked.lPitch + x * int32_t(bytes);
                uint32_t w = words[size_t(y) * size_t(width) + size_t(x)];
                // Stores the low byte first: the 16-bit word 0xF800 becomes 00 F8, and higher bits
                // of the word are dropped.
                for (uint32_t i = 0; i < bytes; ++i) p[i] = uint8_t(w >> (8 * i));
            }
        s->unlock(nullptr);
        // The surface is not kept here and the destructor does not release it, so that is left to
        // the caller.
        return s;
    }

    // The target's pixel as its stored word.
    uint32_t pixel(int32_t x, int32_t y) const { return target->pixel(x, y) & (target->pixelFormat().dwRGBBitCount == 16 ? 0xFFFFu : 0xFFFFFFu); }

    // The destructor releases these pointers, so a test that only borrows them must not.
    platform::DirectDraw* dd = nullptr;
    platform::Direct3D* d3d = nullptr;
    platform::DirectDrawSurface* target = nullptr;
    // Stays null unless the constructor was asked for depth.
    platform::DirectDrawSurface* zbuffer = nullptr;
    platform::Direct3DDevice* device = nullptr;
};
