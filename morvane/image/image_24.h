#pragma once
// 24-bit images: blue, green, red bytes per pixel. One spare byte after the
// last pixel lets any pixel be read as a 4-byte word.
#include "morvane/image/image.h"

class Image24 : public Image {
public:
    static Image24* create(Size size);

    Color* readPixel(Color* out, const Point& p) override;
    void writePixel(const Point& p, const Color& c) override;
    Image* createCompatible(Size size) override;

protected:
    explicit Image24(Size size) : Image(PixelFormat::format24(), size) {}
};
