#pragma once
// Image: the abstract, reference-counted bitmap. Kinds supply the raw pixel
// accessors; every other operation has a generic version here that works
// pixel by pixel through them, and kinds override what they can do by rows.
// Slow generic paths report a "Performance issue: " warning when they run.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "morvane/core/rect.h"
#include "morvane/core/refcount.h"
#include "morvane/image/color.h"
#include "morvane/image/palette.h"
#include "morvane/image/pixel_format.h"

class Font;
class Image8Gray;
class Image8Pal;
class Image32;

class Image : public Object {
public:
    // Limits checked before pixel memory is allocated: a side of at most
    // maxDimension pixels and at most maxPixelBytes bytes of pixels.
    static constexpr int32_t maxDimension = 32768;
    static constexpr uint64_t maxPixelBytes = uint64_t(1) << 28;
    // True when an image of that size and depth may be allocated; otherwise
    // warns "Image: bad size %d x %d".
    static bool validSize(Size size, uint32_t bytesPerPixel);

    ~Image() override;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    String className() const override { return String("Image"); }

    // Raw access to one pixel inside the image, only while locked.
    virtual Color* readPixel(Color* out, const Point& p) = 0;
    virtual void writePixel(const Point& p, const Color& c) = 0;

    // Drawing primitives; each returns this image.
    virtual Image* drawText(const Point& at, Font* font, const String& text, const Rect* clip);
    virtual Image* line(const Point& a, const Point& b, const Color& c, const Rect* clip);
    virtual Image* ellipse(const Rect& r, const Color& c, bool filled, const Rect* clip);
    virtual Image* roundRect(const Rect& r, Size radii, const Color& c, bool filled, const Rect* clip,
                             bool noEdges);
    virtual Image* rect(const Rect& r, const Color& c, bool filled, const Rect* clip);
    // Copies a rectangle within this image; only display images can.
    virtual void copyRect(const Point& dest, const Rect& src, const Rect* clip);

    // Conversions. Creating operations return a new image owned by the
    // caller (count 1), or null when the size is bad or memory runs out.
    virtual Image8Pal* quantize(bool dither);
    virtual Image8Pal* toPaletted(const Palette& palette, bool dither);
    // Generates up to `count` colours (at most 256) into *out; returns min(count, 256).
    virtual int32_t createPalette(uint32_t count, Palette* out);
    virtual Image8Gray* createGrayscale();
    virtual Image8Gray* createAlpha();
    // Unpremultiplies this image by the alpha mask, which is raised in place
    // to at least each pixel's largest channel. Null for a mask of another size or depth.
    virtual Image32* createRemoveAlphaBlack(Image8Gray* alpha);
    virtual Image* scale(float fx, float fy);
    // Nearest-neighbour resize into a new Image32.
    virtual Image* createResized(Size size);
    virtual Image* crop(const Rect& r);
    // Smallest rectangle holding every pixel whose alpha is above the
    // threshold; (width - 1, height - 1, 1, 1) when none is.
    virtual Rect* findOptimalCropRect(Rect* out, uint8_t threshold);
    // A new image of the same kind and format; the generic one is an Image32.
    virtual Image* createCompatible(Size size);
    virtual Image* duplicate();
    // Copies pixels (alpha included, no blending) to `at` in the target.
    virtual void copyTo(Image* target, const Point& at, const Rect* src, const Rect* clip);
    // The same with Floyd-Steinberg error diffusion measured against what the
    // target actually stored.
    virtual void ditherTo(Image* target, const Point& at, const Rect* src, const Rect* clip);
    // Makes pixels() and stride() valid; memory images always can.
    virtual bool lock() { return true; }
    virtual void unlock() {}

    // Clipped, locked access to one pixel; outside the clip region getPixel
    // gives transparent black and putPixel does nothing.
    Color* getPixel(Color* out, const Point& p, const Rect* clip);
    void putPixel(const Point& p, const Color& c, const Rect* clip);
    Color pixelAt(const Point& p) {
        Color c;
        return *getPixel(&c, p, nullptr);
    }

    // The image rectangle limited by an optional clip: null means no clip,
    // an all-zero rectangle means nothing.
    Rect clipRegion(const Rect* clip) const;
    // Rectangles of a copy of `src` (null: the whole image) to `at` in the
    // target, limited by both images and the clip. False when nothing is copied.
    bool clipCopyRects(const Image* target, const Point& at, const Rect* src, const Rect* clip, Rect& srcOut,
                       Rect& dstOut) const;

    // The lock protocol: the outermost access calls lock() and the last one
    // unlock(). beginAccess is false (and nothing stays counted) when lock fails.
    bool beginAccess();
    void endAccess();

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    Size size() const { return Size{width_, height_}; }
    const PixelFormat& format() const { return format_; }
    Palette* palette() const { return palette_; }
    // Shares the palette (adds a reference) and releases the previous one.
    void setPalette(Palette* palette);
    int32_t stride() const { return stride_; }
    uint8_t* pixels() const { return pixels_; }
    uint8_t* row(int32_t y) const { return pixels_ + ptrdiff_t(y) * stride_; }
    int32_t lockCount() const { return lockCount_; }

    // Generic copyTo warnings reported so far; only the first 100 are.
    static int32_t genericCopyWarnings();

protected:
    Image(const PixelFormat& format, Size size);
    // Zero-filled pixel memory owned by the image and freed with it (large
    // blocks go back to the thread's PixelPool).
    bool allocatePixels(size_t bytes);
    // The generic copy, for kinds that fall back to it.
    void genericCopyTo(Image* target, const Point& at, const Rect* src, const Rect* clip);
    // The part of the image a filled rect() covers: r within the clip
    // region; nothing for an all-zero r or an empty image.
    Rect fillRegion(const Rect& r, const Rect* clip) const;
    // c over old by c's alpha, truncated per channel; the result is opaque.
    static Color mixOver(const Color& c, const Color& old);
    // The copy by rows, for a target whose pixels have this image's layout.
    void copyRowsTo(Image* target, const Point& at, const Rect* src, const Rect* clip, size_t bytesPerPixel);

    // findOptimalCropRect over alphaAt(x, y), the alpha of a pixel.
    template <class AlphaAt>
    Rect* boundAbove(Rect* out, uint8_t threshold, AlphaAt alphaAt);

    // Nearest-neighbour resampling to newSize: copy(x, y, sx, sy) moves the
    // source pixel (sx, sy) to (x, y) of the result; both are locked.
    template <class Copy>
    void sampleNearest(Image* result, Size newSize, Copy copy);

    int32_t width_;
    int32_t height_;
    PixelFormat format_;
    Palette* palette_ = nullptr;
    int32_t stride_;
    uint8_t* pixels_ = nullptr;
    int32_t lockCount_ = 0;

private:
    uint8_t* ownedPixels_ = nullptr;  // from PixelPool
    size_t ownedCapacity_ = 0;
};

// Holds the lock protocol open on an image for its lifetime.
class PixelAccess {
public:
    explicit PixelAccess(Image* image) : image_(image), ok_(image && image->beginAccess()) {}
    ~PixelAccess() {
        if (ok_) image_->endAccess();
    }
    PixelAccess(const PixelAccess&) = delete;
    PixelAccess& operator=(const PixelAccess&) = delete;
    explicit operator bool() const { return ok_; }

private:
    Image* image_;
    bool ok_;
};

// Float to int by truncation, saturated to the int32 range (NaN gives 0).
int32_t truncToInt(float v);
// The size of a rectangle; a rectangle too large to describe gives a size
// that validSize rejects.
Size rectSize(const Rect& r);

template <class AlphaAt>
Rect* Image::boundAbove(Rect* out, uint8_t threshold, AlphaAt alphaAt) {
    int32_t minX = width_ - 1, minY = height_ - 1, maxX = 0, maxY = 0;
    PixelAccess access(this);
    if (access) {
        for (int32_t y = 0; y < height_; ++y) {
            for (int32_t x = 0; x < width_; ++x) {
                if (alphaAt(x, y) > threshold) {
                    minX = std::min(minX, x);
                    minY = std::min(minY, y);
                    maxX = std::max(maxX, x);
                    maxY = std::max(maxY, y);
                }
            }
        }
    }
    *out = Rect{minX, minY, maxX + 1, maxY + 1};
    return out;
}

template <class Copy>
void Image::sampleNearest(Image* result, Size newSize, Copy copy) {
    const float xRatio = newSize.width ? float(width_) / float(newSize.width) : 0.0f;
    const float yRatio = newSize.height ? float(height_) / float(newSize.height) : 0.0f;
    PixelAccess source(this);
    if (!source) return;
    PixelAccess dest(result);
    for (int32_t y = 0; y < newSize.height; ++y) {
        const int32_t sy = std::min(truncToInt(float(y) * yRatio), height_ - 1);
        for (int32_t x = 0; x < newSize.width; ++x) {
            const int32_t sx = std::min(truncToInt(float(x) * xRatio), width_ - 1);
            copy(x, y, sx, sy);
        }
    }
}
