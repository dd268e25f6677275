/*
 * Implements the two 32-bit kinds: one goes through arbitrary channel masks, the other treats a
 * pixel as a finished colour word with alpha in the top byte. The second replaces several generic
 * operations with loops over words, held under one lock for the whole loop. Copies by rows are
 * used when the target has the same standard layout; otherwise the generic copy converts pixel by
 * pixel. Alpha can be copied out, replaced from a grey image, or split off while the colours are
 * changed in place.
 */
#include "morvane/image/image_32.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "morvane/core/log.h"
#include "morvane/image/image_8gray.h"

namespace {

// Loads through memcpy, so the address needs no 4-byte alignment.
uint32_t load32(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

void store32(uint8_t* p, uint32_t w) { std::memcpy(p, &w, 4); }

// n copies of one pixel word from p, four at a time where the vector unit
// allows (the compiler leaves the plain loop scalar).
void fill32(uint8_t* p, uint32_t w, size_t n) {
    // Both loops share i, counted in pixels: for n = 10 the vector loop stores 8 and the plain
    // loop the last 2. Without SSE2 the plain loop does the whole run.
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi32(int(w));
    for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4 * i), v);
#endif
    for (; i < n; ++i) store32(p + 4 * i, w);
}

}  // namespace

Image32Masked* Image32Masked::create(const PixelFormat& format, Size size) {
    if (format.bitsPerPixel != 32) {
        MV_WARNING("Image: a masked 32-bit image needs a 32-bit format, not %d bits", int(format.bitsPerPixel));
        return nullptr;
    }
    if (!validSize(size, 4)) return nullptr;
    RefPtr<Image32Masked> image(new Image32Masked(format, size));
    if (!image->allocatePixels(size_t(size.width) * size_t(size.height) * 4)) return nullptr;
    return image.detach();
}

Color* Image32Masked::readPixel(Color* out, const Point& p) {
    *out = format_.unpack(load32(row(p.y) + ptrdiff_t(p.x) * 4));
    return out;
}

void Image32Masked::writePixel(const Point& p, const Color& c) { store32(row(p.y) + ptrdiff_t(p.x) * 4, format_.pack(c)); }

Image* Image32Masked::createCompatible(Size size) { return create(format_, size); }

Image32* Image32::create(Size size) {
    if (!validSize(size, 4)) return nullptr;
    RefPtr<Image32> image(new Image32(size));
    if (!image->allocatePixels(size_t(size.width) * size_t(size.height) * 4)) return nullptr;
    return image.detach();
}

uint32_t Image32::word(int32_t x, int32_t y) const { return load32(row(y) + ptrdiff_t(x) * 4); }

void Image32::setWord(int32_t x, int32_t y, uint32_t w) { store32(row(y) + ptrdiff_t(x) * 4, w); }

Color* Image32::readPixel(Color* out, const Point& p) {
    *out = Color::fromWord(word(p.x, p.y));
    return out;
}

void Image32::writePixel(const Point& p, const Color& c) { setWord(p.x, p.y, c.word()); }

Image* Image32::rect(const Rect& r, const Color& c, bool filled, const Rect* clip) {
    if (!filled) return Image::rect(r, c, false, clip);
    const Rect region = fillRegion(r, clip);
    if (region.isEmpty()) return this;
    PixelAccess access(this);
    if (!access) return this;
    if (c.a == 255) {
        // A row at a time: the map view clears every dirty rectangle so.
        const uint32_t w = c.word();
        // The width is taken in 64 bits before the cast; the region is not empty here, so it is
        // positive.
        const size_t n = size_t(int64_t(region.right) - region.left);
        for (int32_t y = region.top; y < region.bottom; ++y) fill32(row(y) + ptrdiff_t(region.left) * 4, w, n);
        return this;
    }
    for (int32_t y = region.top; y < region.bottom; ++y) {
        for (int32_t x = region.left; x < region.right; ++x) {
            // The blended result is opaque, so a translucent fill leaves alpha 255 whatever the
            // pixel held before.
            setWord(x, y, mixOver(c, Color::fromWord(word(x, y))).word());
        }
    }
    return this;
}

Image8Gray* Image32::createAlpha() {
    Image8Gray* result = Image8Gray::create(size());
    if (!result) return nullptr;
    PixelAccess source(this);
    // When the lock fails the caller still gets a mask, left at its zero fill; null means the mask
    // could not be created.
    if (!source) return result;
    PixelAccess dest(result);
    for (int32_t y = 0; y < height_; ++y)
        for (int32_t x = 0; x < width_; ++x) result->at(x, y) = uint8_t(word(x, y) >> 24);
    return result;
}

Image* Image32::createResized(Size newSize) {
    Image32* result = Image32::create(newSize);
    // An empty source has no pixel to sample, and clamping to width_ - 1 would give column -1, so
    // the new image stays zero-filled.
    if (!result || width_ == 0 || height_ == 0) return result;
    // Going from 4 columns to 2 gives a ratio of 2, so result columns 0 and 1 take source columns
    // 0 and 2.
    sampleNearest(result, newSize,
                  [this, result](int32_t x, int32_t y, int32_t sx, int32_t sy) { result->setWord(x, y, word(sx, sy)); });
    return result;
}

Rect* Image32::findOptimalCropRect(Rect* out, uint8_t threshold) {
    return boundAbove(out, threshold, [this](int32_t x, int32_t y) { return word(x, y) >> 24; });
}

Image* Image32::createCompatible(Size size) { return create(size); }

void Image32::copyTo(Image* target, const Point& at, const Rect* src, const Rect* clip) {
    // A null target also takes the generic path, since its format cannot be asked for.
    if (!target || !target->format().isStandard32()) {
        genericCopyTo(target, at, src, clip);
        return;
    }
    copyRowsTo(target, at, src, clip, 4);
}

void Image32::replaceAlpha(Image* grey) {
    MV_WARNING("Performance issue: incredibly slow version of replaceAlpha()");
    // Sizes must match exactly, because the loop reads both images at the same coordinates.
    if (!grey || grey->width() != width_ || grey->height() != height_) {
        MV_WARNING("cannot replace alpha, grayscale is wrong size");
        return;
    }
    for (int32_t x = 0; x < width_; ++x) {
        for (int32_t y = 0; y < height_; ++y) {
            Color c, g;
            getPixel(&c, Point{x, y}, nullptr);
            grey->getPixel(&g, Point{x, y}, nullptr);
            // Any channel of a grey pixel holds its level, so red is enough. For an image that is
            // not grey this takes the red channel, not a brightness.
            c.a = g.r;
            putPixel(Point{x, y}, c, nullptr);
        }
    }
}

Image8Gray* Image32::extractAlpha() {
    Image8Gray* result = Image8Gray::create(size());
    if (!result) return nullptr;
    PixelAccess source(this);
    if (!source) return result;
    PixelAccess dest(result);
    for (int32_t y = 0; y < height_; ++y) {
        for (int32_t x = 0; x < width_; ++x) {
            Color c = Color::fromWord(word(x, y));
            uint8_t a = c.a;
            // The limits come before the division by alpha: 240 counts as 255 and 20 as 0, while
            // 26 to 229 stay as they are.
            if (a > 229)
                a = 255;
            else if (a <= 25)
                a = 0;
            Color::unpremultiply(&c, &a);
            // The mask is written after unpremultiply, which gets the address of a and may adjust
            // it.
            result->at(x, y) = a;
            setWord(x, y, c.word());
        }
    }
    return result;
}
