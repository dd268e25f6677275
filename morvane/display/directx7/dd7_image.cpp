#include "morvane/display/directx7/dd7_image.h"

#include "morvane/core/log.h"

using namespace platform;

namespace dd7 {
namespace {

bool lockSurface(DirectDrawSurface* surface, uint8_t** pixels, int32_t* stride) {
    DDSURFACEDESC2 desc;
    if (!surface || failed(surface->lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_NOSYSLOCK, nullptr))) {
        MV_WARNING("couldn't lock surface");
        return false;
    }
    *pixels = static_cast<uint8_t*>(desc.lpSurface);
    *stride = desc.lPitch;
    return true;
}

void unlockSurface(DirectDrawSurface* surface, uint8_t** pixels, int32_t* stride) {
    if (surface) surface->unlock(nullptr);
    *pixels = nullptr;
    *stride = 0;
}

void copySurfaceRect(Image* image, DirectDrawSurface* surface, const Point& dest, const Rect& src, const Rect* clip) {
    Rect s, d;
    if (!image->clipCopyRects(image, dest, &src, clip, s, d)) return;
    if (s.isEmpty() || d.isEmpty()) return;
    RECT from{s.left, s.top, s.right, s.bottom};
    surface->bltFast(uint32_t(d.left), uint32_t(d.top), surface, &from, DDBLTFAST_WAIT);
}

}  // namespace
}  // namespace dd7

namespace {

PixelFormat formatOf(const DDSURFACEDESC2& desc) {
    const DDPIXELFORMAT& f = desc.ddpfPixelFormat;
    return PixelFormat(uint8_t(f.dwRGBBitCount), f.dwRBitMask, f.dwGBitMask, f.dwBBitMask);
}

}  // namespace

DD7Image16::DD7Image16(const PixelFormat& format, Size size, DirectDrawSurface* surface)
    : Image16(format, size), surface_(surface) {
    surface_->addRef();
    stride_ = 0;
}
DD7Image16::~DD7Image16() { surface_->release(); }
bool DD7Image16::lock() { return dd7::lockSurface(surface_, &pixels_, &stride_); }
void DD7Image16::unlock() { dd7::unlockSurface(surface_, &pixels_, &stride_); }
void DD7Image16::copyRect(const Point& dest, const Rect& src, const Rect* clip) {
    dd7::copySurfaceRect(this, surface_, dest, src, clip);
}

DD7Image32::DD7Image32(Size size, DirectDrawSurface* surface) : Image32(size), surface_(surface) {
    surface_->addRef();
    stride_ = 0;
}
DD7Image32::~DD7Image32() { surface_->release(); }
bool DD7Image32::lock() { return dd7::lockSurface(surface_, &pixels_, &stride_); }
void DD7Image32::unlock() { dd7::unlockSurface(surface_, &pixels_, &stride_); }
void DD7Image32::copyRect(const Point& dest, const Rect& src, const Rect* clip) {
    dd7::copySurfaceRect(this, surface_, dest, src, clip);
}

DD7Image32Masked::DD7Image32Masked(const PixelFormat& format, Size size, DirectDrawSurface* surface)
    : Image32Masked(format, size), surface_(surface) {
    surface_->addRef();
    stride_ = 0;
}
DD7Image32Masked::~DD7Image32Masked() { surface_->release(); }
bool DD7Image32Masked::lock() { return dd7::lockSurface(surface_, &pixels_, &stride_); }
void DD7Image32Masked::unlock() { dd7::unlockSurface(surface_, &pixels_, &stride_); }
void DD7Image32Masked::copyRect(const Point& dest, const Rect& src, const Rect* clip) {
    dd7::copySurfaceRect(this, surface_, dest, src, clip);
}

Image* createSurfaceImage(DirectDrawSurface* surface) {
    if (!surface) return nullptr;
    DDSURFACEDESC2 desc;
    if (failed(surface->getSurfaceDesc(&desc))) return nullptr;
    Size size{int32_t(desc.dwWidth), int32_t(desc.dwHeight)};
    PixelFormat format = formatOf(desc);
    switch (desc.ddpfPixelFormat.dwRGBBitCount) {
    case 16: return new DD7Image16(format, size, surface);
    case 32:
        if (format.isStandard32()) return new DD7Image32(size, surface);
        return new DD7Image32Masked(format, size, surface);
    default: return nullptr;
    }
}
