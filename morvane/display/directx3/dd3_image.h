#pragma once
// Screen images of the DirectX 3 display: images over a DirectDraw surface
// of the second interface generation, whose pixels are valid only while
// locked. Copies within the image are the surface's own blits.
#include "morvane/image/image_16.h"
#include "morvane/image/image_32.h"
#include "platform/ddraw.h"

class DD3Image16 : public Image16 {
public:
    // Takes a reference on the surface.
    DD3Image16(const PixelFormat& format, Size size, platform::DirectDrawSurface* surface);
    ~DD3Image16() override;
    String className() const override { return String("DDImage16"); }
    void copyRect(const Point& dest, const Rect& src, const Rect* clip) override;
    bool lock() override;
    void unlock() override;
    platform::DirectDrawSurface* surface() const { return surface_; }

private:
    platform::DirectDrawSurface* surface_;
};

class DD3Image32 : public Image32 {
public:
    DD3Image32(Size size, platform::DirectDrawSurface* surface);
    ~DD3Image32() override;
    String className() const override { return String("DDImage32"); }
    void copyRect(const Point& dest, const Rect& src, const Rect* clip) override;
    bool lock() override;
    void unlock() override;
    platform::DirectDrawSurface* surface() const { return surface_; }

private:
    platform::DirectDrawSurface* surface_;
};

// 32 bits with masks other than 0xFF0000, 0xFF00, 0xFF.
class DD3Image32Masked : public Image32Masked {
public:
    DD3Image32Masked(const PixelFormat& format, Size size, platform::DirectDrawSurface* surface);
    ~DD3Image32Masked() override;
    String className() const override { return String("DDImage32"); }
    void copyRect(const Point& dest, const Rect& src, const Rect* clip) override;
    bool lock() override;
    void unlock() override;
    platform::DirectDrawSurface* surface() const { return surface_; }

private:
    platform::DirectDrawSurface* surface_;
};

// The image over a 16 or 32-bit surface; null for a null surface or another depth.
Image* createDD3SurfaceImage(platform::DirectDrawSurface* surface);
