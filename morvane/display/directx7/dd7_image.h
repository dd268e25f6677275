#pragma once
// Screen images of the DirectDraw 7 display: images whose pixels are a
// DirectDraw surface's memory, valid only between lock and unlock. Copies
// within the image are left to the surface's own blitter.
#include "morvane/display/dd_surface_image.h"

class DD7Image16 : public DDSurfaceImage<Image16, platform::DDSURFACEDESC2> {
public:
    // Takes a reference on the surface.
    DD7Image16(const PixelFormat& format, Size size, platform::DirectDrawSurface* surface)
        : DDSurfaceImage(surface, format, size) {}
    String className() const override { return String("DD7Image16"); }
};

class DD7Image32 : public DDSurfaceImage<Image32, platform::DDSURFACEDESC2> {
public:
    DD7Image32(Size size, platform::DirectDrawSurface* surface) : DDSurfaceImage(surface, size) {}
    String className() const override { return String("DD7Image32"); }
};

// 32 bits with channel masks other than 0xFF0000, 0xFF00, 0xFF.
class DD7Image32Masked : public DDSurfaceImage<Image32Masked, platform::DDSURFACEDESC2> {
public:
    DD7Image32Masked(const PixelFormat& format, Size size, platform::DirectDrawSurface* surface)
        : DDSurfaceImage(surface, format, size) {}
    String className() const override { return String("DD7Image32"); }
};

// The image over a surface: 16 bits, or 32 bits (masked unless the masks
// are the engine's own); null for a null surface or any other depth.
Image* createSurfaceImage(platform::DirectDrawSurface* surface);
