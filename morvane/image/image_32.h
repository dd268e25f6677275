#pragma once
// 32-bit images: Image32Masked packs red, green and blue through any channel
// masks; Image32 is the engine's working format, words 0xAARRGGBB with alpha.
#include "morvane/image/image.h"

class Image32Masked : public Image {
public:
    // Null with a warning when the format is not 32 bits or the size is bad.
    static Image32Masked* create(const PixelFormat& format, Size size);

    // Channels through the masks; alpha reads 255 and is never stored.
    Color* readPixel(Color* out, const Point& p) override;
    void writePixel(const Point& p, const Color& c) override;
    Image* createCompatible(Size size) override;

protected:
    // Pixel memory is left to the caller: create() allocates it, display
    // surfaces set it while locked.
    Image32Masked(const PixelFormat& format, Size size) : Image(format, size) {}
};

class Image32 : public Image32Masked {
public:
    static Image32* create(Size size);
    static Image32* create(int32_t width, int32_t height) { return create(Size{width, height}); }

    Color* readPixel(Color* out, const Point& p) override;
    void writePixel(const Point& p, const Color& c) override;
    Image* rect(const Rect& r, const Color& c, bool filled, const Rect* clip) override;
    Image8Gray* createAlpha() override;
    Image* createResized(Size size) override;
    Rect* findOptimalCropRect(Rect* out, uint8_t threshold) override;
    Image* createCompatible(Size size) override;
    void copyTo(Image* target, const Point& at, const Rect* src, const Rect* clip) override;

    // Sets every pixel's alpha to the grey level of the same pixel of `grey`
    // (which must have this image's size).
    virtual void replaceAlpha(Image* grey);
    // Splits this image into straight colour (in place) and a new alpha mask:
    // alpha above 229 counts as 255, 25 or less as 0.
    virtual Image8Gray* extractAlpha();

    uint32_t word(int32_t x, int32_t y) const;
    void setWord(int32_t x, int32_t y, uint32_t w);

protected:
    explicit Image32(Size size) : Image32Masked(PixelFormat::format32(), size) {}
};
