#pragma once
// 8-bit palettised images: each byte indexes the image's palette.
#include "morvane/image/image.h"

class Image8Pal : public Image {
public:
    // Shares `palette`, which should have an entry for every index stored.
    static Image8Pal* create(Size size, Palette* palette);

    // The palette entry, alpha included; an index without an entry reads as
    // transparent black.
    Color* readPixel(Color* out, const Point& p) override;
    // Stores the nearest palette entry.
    void writePixel(const Point& p, const Color& c) override;
    // Comes with its own 256-entry copy of this image's palette colours.
    Image* createCompatible(Size size) override;

    uint8_t at(int32_t x, int32_t y) const { return row(y)[x]; }

protected:
    explicit Image8Pal(Size size) : Image(PixelFormat::format8(), size) {}
};
