#include "morvane/display/directx3/dd3_image.h"

#include "morvane/core/log.h"

using namespace platform;

namespace {

bool lockSurface(DirectDrawSurface* surface, uint8_t** pixels, int32_t* stride) {
    DDSURFACEDESC desc;
    if (failed(surface->lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_NOSYSLOCK, nullptr))) {
        MV_WARNING("couldn't lock surface");
        return false;
    }
    *pixels = static_cast<uint8_t*>(desc.lpSurface);
    *stride = desc.lPitch;
    return true;
}

void unlockSurface(DirectDrawSurface* surface, uint8_t** pixels, int32_t* stride) {
    surface->unlock(nullptr);
    *pixels = nullptr;
    *stride = 0;
}

void copySurfaceRect(Image* image, DirectDrawSurface* surface, const Point& dest, const Rect& src, const Rect* clip) {
    Rect s, d;
    if (!image->clipCopyRects(image, dest, &src, clip, s, d) || s.isEmpty() || d.isEmpty()) return;
    RECT from{s.left, s.top, s.right, s.bottom};
    surface->bltFast(uint32_t(d.left), uint32_t(d.top), surface, &from, DDBLTFAST_WAIT);
}

}  // namespace

DD3Image16::DD3Image16(const PixelFormat& format, Size size, DirectDrawSurface* surface)
    : Image16(format, size), surface_(surface) {
    surface_->addRef();
    stride_ = 0;
}
DD3Image16::~DD3Image16() { surface_->release(); }
bool DD3Image16::lock() { return lockSurface(surface_, &pixels_, &stride_); }
void DD3Image16::unlock() { unlockSurface(surface_, &pixels_, &stride_); }
void DD3Image16::copyRect(const Point& dest, const Rect& src, const Rect* clip) {
    copySurfaceRect(this, surface_, dest, src, clip);
}

DD3Image32::DD3Image32(Size size, DirectDrawSurface* surface) : Image32(size), surface_(surface) {
    surface_->addRef();
    stride_ = 0;
}
DD3Image32::~DD3Image32() { surface_->release(); }
bool DD3Image32::lock() { return lockSurface(surface_, &pixels_, &stride_); }
void DD3Image32::unlock() { unlockSurface(surface_, &pixels_, &stride_); }
void DD3Image32::copyRect(const Point& dest, const Rect& src, const Rect* clip) {
    copySurfaceRect(this, surface_, dest, src, clip);
}

DD3Image32Masked::DD3Image32Masked(const PixelFormat& format, Size size, DirectDrawSurface* surface)
    : Image32Masked(format, size), surface_(surface) {
    surface_->addRef();
    stride_ = 0;
}
DD3Image32Masked::~DD3Image32Masked() { surface_->release(); }
bool DD3Image32Masked::lock() { return lockSurface(surface_, &pixels_, &stride_); }
void DD3Image32Masked::unlock() { unlockSurface(surface_, &pixels_, &stride_); }
void DD3Image32Masked::copyRect(const Point& dest, const Rect& src, const Rect* clip) {
    copySurfaceRect(this, surface_, dest, src, clip);
}

Image* createDD3SurfaceImage(DirectDrawSurface* surface) {
    if (!surface) return nullptr;
    DDSURFACEDESC desc;
    if (failed(surface->getSurfaceDesc(&desc))) return nullptr;
    const DDPIXELFORMAT& f = desc.ddpfPixelFormat;
    Size size{int32_t(desc.dwWidth), int32_t(desc.dwHeight)};
    PixelFormat format(uint8_t(f.dwRGBBitCount), f.dwRBitMask, f.dwGBitMask, f.dwBBitMask);
    switch (f.dwRGBBitCount) {
    case 16: return new DD3Image16(format, size, surface);
    case 32:
        if (format.isStandard32()) return new DD3Image32(size, surface);
        return new DD3Image32Masked(format, size, surface);
    default: return nullptr;
    }
}
