#pragma once
// Screen images of the DirectDraw 7 display: images whose pixels are a
// DirectDraw surface's memory, valid only between lock and unlock. Copies
// within the image are left to the surface's own blitter.
#include "morvane/image/image_16.h"
#include "morvane/image/image_32.h"
#include "platform/ddraw.h"

class DD7Image16 : public Image16 {
public:
    // Takes a reference on the surface.
    DD7Image16(const PixelFormat& format, Size size, platform::DirectDrawSurface* surface);
    ~DD7Image16() override;
    String className() const override { return String("DD7Image16"); }
    void copyRect(const Point& dest, const Rect& src, const Rect* clip) override;
    bool lock() override;
    void unlock() override;
    platform::DirectDrawSurface* surface() const { return surface_; }

private:
    platform::DirectDrawSurface* surface_;
};

class DD7Image32 : public Image32 {
public:
    DD7Image32(Size size, platform::DirectDrawSurface* surface);
    ~DD7Image32() override;
    String className() const override { return String("DD7Image32"); }
    void copyRect(const Point& dest, const Rect& src, const Rect* clip) override;
    bool lock() override;
    void unlock() override;
    platform::DirectDrawSurface* surface() const { return surface_; }

private:
    platform::DirectDrawSurface* surface_;
};

// 32 bits with channel masks other than 0xFF0000, 0xFF00, 0xFF.
class DD7Image32Masked : public Image32Masked {
public:
    DD7Image32Masked(const PixelFormat& format, Size size, platform::DirectDrawSurface* surface);
    ~DD7Image32Masked() override;
    String className() const override { return String("DD7Image32"); }
    void copyRect(const Point& dest, const Rect& src, const Rect* clip) override;
    bool lock() override;
    void unlock() override;
    platform::DirectDrawSurface* surface() const { return surface_; }

private:
    platform::DirectDrawSurface* surface_;
};

// The image over a surface: 16 bits, or 32 bits (masked unless the masks
// are the engine's own); null for a null surface or any other depth.
Image* createSurfaceImage(platform::DirectDrawSurface* surface);
