#pragma once
// The body shared by the DirectDraw screen images of both interface
// generations: an image whose pixels are a surface's memory, valid only
// between lock and unlock, and whose copies within itself are left to the
// surface's own blitter. `Base` is the pixel layout (Image16, Image32,
// Image32Masked); `Desc` is the surface descriptor of the generation in use.
// The concrete classes add only their names.
#include "morvane/core/log.h"
#include "morvane/image/image_16.h"
#include "morvane/image/image_32.h"
#include "platform/ddraw.h"

template <class Base, class Desc>
class DDSurfaceImage : public Base {
public:
    ~DDSurfaceImage() override { surface_->release(); }

    bool lock() override {
        Desc desc;
        const uint32_t flags = platform::DDLOCK_WAIT | platform::DDLOCK_NOSYSLOCK;
        if (platform::failed(surface_->lock(nullptr, &desc, flags, nullptr))) {
            MV_WARNING("couldn't lock surface");
            return false;
        }
        this->pixels_ = static_cast<uint8_t*>(desc.lpSurface);
        this->stride_ = desc.lPitch;
        return true;
    }

    void unlock() override {
        surface_->unlock(nullptr);
        this->pixels_ = nullptr;
        this->stride_ = 0;
    }

    void copyRect(const Point& dest, const Rect& src, const Rect* clip) override {
        Rect s, d;
        if (!this->clipCopyRects(this, dest, &src, clip, s, d) || s.isEmpty() || d.isEmpty()) return;
        platform::RECT from{s.left, s.top, s.right, s.bottom};
        surface_->bltFast(uint32_t(d.left), uint32_t(d.top), surface_, &from, platform::DDBLTFAST_WAIT);
    }

    platform::DirectDrawSurface* surface() const { return surface_; }

protected:
    // Takes a reference on the surface; the rest goes to the pixel layout.
    template <class... BaseArgs>
    explicit DDSurfaceImage(platform::DirectDrawSurface* surface, const BaseArgs&... baseArgs)
        : Base(baseArgs...), surface_(surface) {
        surface_->addRef();
        this->stride_ = 0;
    }

private:
    platform::DirectDrawSurface* surface_;
};

// The body of each generation's factory: the image of the kind the surface's
// pixel format calls for, or null.
template <class Desc, class Image16T, class Image32T, class Image32MaskedT>
Image* createDDSurfaceImage(platform::DirectDrawSurface* surface) {
    if (!surface) return nullptr;
    Desc desc;
    if (platform::failed(surface->getSurfaceDesc(&desc))) return nullptr;
    const platform::DDPIXELFORMAT& f = desc.ddpfPixelFormat;
    Size size{int32_t(desc.dwWidth), int32_t(desc.dwHeight)};
    PixelFormat format(uint8_t(f.dwRGBBitCount), f.dwRBitMask, f.dwGBitMask, f.dwBBitMask);
    switch (f.dwRGBBitCount) {
    case 16: return new Image16T(format, size, surface);
    case 32:
        if (format.isStandard32()) return new Image32T(size, surface);
        return new Image32MaskedT(format, size, surface);
    default: return nullptr;
    }
}
