#pragma once
// 16-bit images in 5-6-5 or 5-5-5 layout, channels through the format's masks.
#include "morvane/image/image.h"

class Image16 : public Image {
public:
    // Null with a warning when the format is not 16 bits or the size is bad.
    static Image16* create(const PixelFormat& format, Size size);

    Color* readPixel(Color* out, const Point& p) override;
    void writePixel(const Point& p, const Color& c) override;
    Image* rect(const Rect& r, const Color& c, bool filled, const Rect* clip) override;
    Image* createCompatible(Size size) override;

    uint16_t word(int32_t x, int32_t y) const;
    void setWord(int32_t x, int32_t y, uint16_t w);

protected:
    Image16(const PixelFormat& format, Size size) : Image(format, size) {}
};
