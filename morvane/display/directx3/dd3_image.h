#pragma once
// Screen images of the DirectX 3 display: images over a DirectDraw surface
// of the second interface generation, whose pixels are valid only while
// locked. Copies within the image are the surface's own blits.
#include "morvane/display/dd_surface_image.h"

class DD3Image16 : public DDSurfaceImage<Image16, platform::DDSURFACEDESC> {
public:
    // Takes a reference on the surface.
    DD3Image16(const PixelFormat& format, Size size, platform::DirectDrawSurface* surface)
        : DDSurfaceImage(surface, format, size) {}
    String className() const override { return String("DDImage16"); }
};

class DD3Image32 : public DDSurfaceImage<Image32, platform::DDSURFACEDESC> {
public:
    DD3Image32(Size size, platform::DirectDrawSurface* surface) : DDSurfaceImage(surface, size) {}
    String className() const override { return String("DDImage32"); }
};

// 32 bits with masks other than 0xFF0000, 0xFF00, 0xFF.
class DD3Image32Masked : public DDSurfaceImage<Image32Masked, platform::DDSURFACEDESC> {
public:
    DD3Image32Masked(const PixelFormat& format, Size size, platform::DirectDrawSurface* surface)
        : DDSurfaceImage(surface, format, size) {}
    String className() const override { return String("DDImage32"); }
};

// The image over a 16 or 32-bit surface; null for a null surface or another depth.
Image* createDD3SurfaceImage(platform::DirectDrawSurface* surface);
