/*
 * Holds what the image kinds share: size checks, pixel memory, counted locks, clipping, and slow
 * fallbacks that convert, scale and crop through single pixel reads and writes. A copy first goes
 * through clipCopyRects, which turns offset, source and clip into two rectangles of equal size,
 * and only then locks both images. Row and pixel access needs a lock that succeeded, and each such
 * beginAccess needs its endAccess. Functions that build a new image return null when it cannot be
 * created.
 */
#include "morvane/image/image.h"

#include <algorithm>
#include <cstring>

#include "morvane/core/log.h"
#include "morvane/image/image_32.h"
#include "morvane/image/image_8gray.h"
#include "morvane/image/image_8pal.h"
#include "morvane/image/pixel_pool.h"
#include "morvane/image/quantize.h"
#include "morvane/string/heap.h"

// Casting NaN or an out-of-range float to int32_t is undefined, so these cases are settled first:
// NaN gives 0, the rest saturate. The upper test uses 2^31 because a float cannot hold INT32_MAX
// exactly.
int32_t truncToInt(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return int32_t(v);
}

// A side beyond maxDimension gives -1 by -1, a size that validSize refuses, instead of a value
// wrapped by narrowing.
Size rectSize(const Rect& r) {
    const int64_t w = int64_t(r.right) - r.left;
    const int64_t h = int64_t(r.bottom) - r.top;
    if (w > Image::maxDimension || h > Image::maxDimension) return Size{-1, -1};
    return Size{int32_t(w), int32_t(h)};
}

// Zero sides are accepted. The signs are tested before the product, because a negative side cast
// to uint64_t would become a huge number.
bool Image::validSize(Size size, uint32_t bytesPerPixel) {
    const bool ok = size.width >= 0 && size.height >= 0 && size.width <= maxDimension &&
                    size.height <= maxDimension &&
                    uint64_t(size.width) * uint64_t(size.height) * bytesPerPixel <= maxPixelBytes;
    if (!ok) MV_WARNING("Image: bad size %d x %d", int(size.width), int(size.height));
    return ok;
}

// Rows are packed without padding: 32 bits per pixel and width 10 give a stride of 40 bytes. No
// pixels are reserved here; allocatePixels does that.
Image::Image(const PixelFormat& format, Size size)
    : width_(size.width), height_(size.height), format_(format), stride_(format.bitsPerPixel / 8 * size.width) {}

Image::~Image() {
    if (palette_) palette_->release();
    PixelPool::give(ownedPixels_, ownedCapacity_);
}

// The old buffer goes back to the pool before the new one is taken, so earlier contents and row
// pointers are lost even when this fails. After a failure pixels_ is null.
bool Image::allocatePixels(size_t bytes) {
    PixelPool::give(ownedPixels_, ownedCapacity_);
    ownedPixels_ = PixelPool::take(bytes, &ownedCapacity_, true);
    pixels_ = ownedPixels_;
    return ownedPixels_ != nullptr;
}

// The new reference is taken before the old one is dropped; otherwise setting the palette already
// held could free it. Null removes the palette.
void Image::setPalette(Palette* palette) {
    if (palette) palette->addRef();
    if (palette_) palette_->release();
    palette_ = palette;
}

// Only the outermost access calls lock(); nested ones just count. A failed lock takes its count
// back, so the next attempt tries again and the caller must not call endAccess.
bool Image::beginAccess() {
    if (lockCount_++ == 0 && !lock()) {
        --lockCount_;
        return false;
    }
    return true;
}

void Image::endAccess() {
    if (--lockCount_ == 0) unlock();
}

namespace {

// An all-zero rectangle is a value of its own in the clipping below: as a clip it means that
// nothing is drawn, while a null clip means no limit.
bool allZero(const Rect& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

// Rectangle arithmetic of copies in 64 bits, so far-off offsets cannot overflow.
struct Rect64 {
    int64_t left, top, right, bottom;
    bool allZero() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    bool isEmpty() const { return left >= right || top >= bottom; }
    // Narrows without a check, so the edges must already be cut to image bounds.
    Rect narrow() const { return Rect{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)}; }
};

// Limits a rectangle to an image of width w and height h; an empty image
// gives the all-zero rectangle.
Rect64 clipToImage(const Rect64& r, int32_t w, int32_t h) {
    if (w <= 0 || h <= 0) return Rect64{0, 0, 0, 0};
    return Rect64{std::max<int64_t>(r.left, 0), std::max<int64_t>(r.top, 0), std::min<int64_t>(r.right, w),
                  std::min<int64_t>(r.bottom, h)};
}

}  // namespace

// A clip lying outside the image can leave left beyond right; callers test isEmpty or contains and
// must not assume ordered edges. On a 20 by 10 image the clip (-5, 2, 30, 40) becomes (0, 2, 20,
// 10).
Rect Image::clipRegion(const Rect* clip) const {
    Rect region{0, 0, width_, height_};
    if (clip && !(width_ == 0 && height_ == 0)) {
        if (allZero(*clip)) return Rect{};
        region = Rect{std::max(clip->left, 0), std::max(clip->top, 0), std::min(clip->right, width_),
                      std::min(clip->bottom, height_)};
    }
    return region;
}

// Returns false with both rectangles empty when nothing is to be copied. A 10 by 10 image drawn at
// (-3, 2) on a 20 by 8 target gives source (3, 0, 10, 6) and target (0, 2, 7, 8).
bool Image::clipCopyRects(const Image* target, const Point& at, const Rect* src, const Rect* clip, Rect& srcOut,
                          Rect& dstOut) const {
    srcOut = dstOut = Rect{};
    if (!target) return false;
    // The common draw: the whole picture, inside the target and the clip.
    // Every step below would leave it as it is.
    if (!src && clip && width_ > 0 && height_ > 0) {
        const int64_t right = int64_t(at.x) + width_, bottom = int64_t(at.y) + height_;
        if (at.x >= std::max(clip->left, 0) && at.y >= std::max(clip->top, 0) &&
            right <= std::min(clip->right, target->width_) && bottom <= std::min(clip->bottom, target->height_)) {
            srcOut = Rect{0, 0, width_, height_};
            dstOut = Rect{at.x, at.y, int32_t(right), int32_t(bottom)};
            return true;
        }
    }
    const Rect given = src ? *src : Rect{0, 0, width_, height_};
    Rect64 s{given.left, given.top, given.right, given.bottom};
    // The point "at" belongs to the corner as it was given, not as clipped: a source starting at
    // -4 and drawn at 10 puts its first real column at 14.
    const int64_t left0 = s.left, top0 = s.top;
    if (!s.allZero()) s = clipToImage(s, width_, height_);

    Rect64 d{at.x + s.left - left0, at.y + s.top - top0, 0, 0};
    d.right = d.left + (s.right - s.left);
    d.bottom = d.top + (s.bottom - s.top);
    if (!d.allZero()) d = clipToImage(d, target->width_, target->height_);
    if (clip) {
        if (allZero(*clip)) {
            d = Rect64{0, 0, 0, 0};
        } else {
            d = Rect64{std::max<int64_t>(d.left, clip->left), std::max<int64_t>(d.top, clip->top),
                       std::min<int64_t>(d.right, clip->right), std::min<int64_t>(d.bottom, clip->bottom)};
        }
    }

    // Maps the cut target back to the source, so what was trimmed from one side is trimmed from
    // the other and the sizes stay equal.
    s.left = left0 + d.left - at.x;
    s.top = top0 + d.top - at.y;
    s.right = s.left + (d.right - d.left);
    s.bottom = s.top + (d.bottom - d.top);
    if (s.isEmpty() || d.isEmpty()) return false;
    srcOut = s.narrow();
    dstOut = d.narrow();
    return true;
}

Rect Image::fillRegion(const Rect& r, const Rect* clip) const {
    if ((width_ == 0 && height_ == 0) || allZero(r)) return Rect{};
    return clipRegion(clip).intersection(r);
}

// Ignores the alpha of the old pixel and always returns an opaque one. Channel 200 at alpha 128
// over 100 gives (25600 + 12700) >> 8 = 149.
Color Image::mixOver(const Color& c, const Color& old) {
    const uint32_t a = c.a;
    return Color{uint8_t((c.b * a + old.b * (255 - a)) >> 8), uint8_t((c.g * a + old.g * (255 - a)) >> 8),
                 uint8_t((c.r * a + old.r * (255 - a)) >> 8), 255};
}

// Outside the clip, or when the lock fails, the result is transparent black. It clips and locks on
// each call; loops that already hold a lock can use readPixel.
Color* Image::getPixel(Color* out, const Point& p, const Rect* clip) {
    if (clipRegion(clip).contains(p)) {
        PixelAccess access(this);
        if (access) return readPixel(out, p);
    }
    *out = Color{};
    return out;
}

void Image::putPixel(const Point& p, const Color& c, const Rect* clip) {
    if (!clipRegion(clip).contains(p)) return;
    PixelAccess access(this);
    if (access) writePixel(p, c);
}

void Image::copyRect(const Point&, const Rect&, const Rect*) {}

namespace {

// One counter for all images. It stops at 100, which ends the warnings and is also the highest
// value genericCopyWarnings reports.
int32_t copyWarnings = 0;

// Runs copy(s, d) on the source and target rectangles of a copy, with both
// images locked; nothing when the copy is empty or a lock fails.
template <class Copy>
void lockedCopy(Image* image, Image* target, const Point& at, const Rect* src, const Rect* clip, Copy copy) {
    Rect s, d;
    if (!image->clipCopyRects(target, at, src, clip, s, d)) return;
    PixelAccess source(image);
    if (!source) return;
    PixelAccess dest(target);
    if (!dest) return;
    copy(s, d);
}

}  // namespace

int32_t Image::genericCopyWarnings() { return copyWarnings; }

void Image::copyTo(Image* target, const Point& at, const Rect* src, const Rect* clip) {
    genericCopyTo(target, at, src, clip);
}

// Passing each pixel as a Color lets any two kinds be copied into each other. The warning is
// counted before clipping, so an empty copy counts too.
void Image::genericCopyTo(Image* target, const Point& at, const Rect* src, const Rect* clip) {
    if (copyWarnings < 100) {
        MV_WARNING("Performance issue: unoptimized copyTo(%d x %d) %d", int(width_), int(height_),
                   int(copyWarnings));
        ++copyWarnings;
    }
    lockedCopy(this, target, at, src, clip, [this, target](const Rect& s, const Rect& d) {
        for (int32_t y = 0; y < d.height(); ++y) {
            for (int32_t x = 0; x < d.width(); ++x) {
                Color c;
                target->writePixel(Point{d.left + x, d.top + y}, *readPixel(&c, Point{s.left + x, s.top + y}));
            }
        }
    });
}

// Copies raw bytes, so both images must store pixels alike, in bytesPerPixel bytes each. memmove
// allows for overlapping rows when an image is copied onto itself.
void Image::copyRowsTo(Image* target, const Point& at, const Rect* src, const Rect* clip, size_t bytesPerPixel) {
    const ptrdiff_t step = ptrdiff_t(bytesPerPixel);
    lockedCopy(this, target, at, src, clip, [this, target, step](const Rect& s, const Rect& d) {
        for (int32_t y = 0; y < d.height(); ++y)
            std::memmove(target->row(d.top + y) + d.left * step, row(s.top + y) + s.left * step,
                         size_t(d.width() * step));
    });
}

Image8Pal* Image::quantize(bool dither) {
    Palette palette;
    createPalette(256, &palette);
    return toPaletted(palette, dither);
}

// Works on its own copy of the palette, filled up to 256 entries so that each index a byte can
// hold has a colour. The caller's palette stays unchanged. The lookup scope spans the whole copy,
// so colours already looked up are reused.
Image8Pal* Image::toPaletted(const Palette& palette, bool dither) {
    RefPtr<Palette> colors(new Palette);
    colors->setColors(palette.colors());
    colors->resize(256);
    Image8Pal* result = Image8Pal::create(size(), colors.get());
    if (!result) return nullptr;
    LookupScope scope(colors.get());
    if (dither)
        ditherTo(result, Point{0, 0}, nullptr, nullptr);
    else
        copyTo(result, Point{0, 0}, nullptr, nullptr);
    return result;
}

// Returns the requested count capped at 256, not the number of colours found: 300 returns 256. out
// may be null.
int32_t Image::createPalette(uint32_t count, Palette* out) {
    Quantize quantize;
    Palette* generated = quantize.generatePalette(this, count);
    if (out) *out = *generated;
    return int32_t(std::min<uint32_t>(count, 256));
}

namespace {

// A grey image of one value per pixel, read through getPixel.
template <class Value>
Image8Gray* greyOf(Image* image, Value value) {
    Image8Gray* result = Image8Gray::create(image->size());
    if (!result) return nullptr;
    PixelAccess source(image);
    // A failed source lock still returns the new image, with no pixels written.
    if (!source) return result;
    PixelAccess dest(result);
    for (int32_t y = 0; y < image->height(); ++y) {
        for (int32_t x = 0; x < image->width(); ++x) {
            Color c;
            result->at(x, y) = value(*image->getPixel(&c, Point{x, y}, nullptr));
        }
    }
    return result;
}

}  // namespace

// The weights of greyLevel add up to 256, so white stays 255, while pure red becomes 255 * 54 >> 8
// = 53. Alpha plays no part.
Image8Gray* Image::createGrayscale() {
    MV_WARNING("Performance issue: unoptimized createGrayscale()");
    return greyOf(this, [](const Color& c) { return c.greyLevel(); });
}

Image8Gray* Image::createAlpha() {
    MV_WARNING("Performance issue: unoptimized createAlpha()");
    return greyOf(this, [](const Color& c) { return c.a; });
}

// The mask must have the same size and 8 bits per pixel, otherwise the result is null.
Image32* Image::createRemoveAlphaBlack(Image8Gray* alpha) {
    MV_WARNING("Performance issue: unoptimized createRemoveAlphaBlack()");
    if (!alpha || alpha->width() != width_ || alpha->height() != height_ || alpha->format().bitsPerPixel != 8)
        return nullptr;
    Image32* result = Image32::create(size());
    if (!result) return nullptr;
    PixelAccess source(this);
    if (!source) return result;
    PixelAccess mask(alpha);
    if (!mask) return result;
    PixelAccess dest(result);
    for (int32_t y = 0; y < height_; ++y) {
        for (int32_t x = 0; x < width_; ++x) {
            Color c;
            readPixel(&c, Point{x, y});
            // This also writes to the caller's mask: where a channel is 200 and the mask holds
            // 150, the mask is raised to 200.
            Color::unpremultiply(&c, &alpha->at(x, y));
            result->writePixel(Point{x, y}, c);
        }
    }
    return result;
}

// Sizes are cut toward zero: width 15 at factor 0.5 gives 7.
Image* Image::scale(float fx, float fy) {
    return createResized(Size{truncToInt(float(width_) * fx), truncToInt(float(height_) * fy)});
}

Image* Image::createResized(Size newSize) {
    MV_WARNING("Performance issue: badly unoptimized createResized()");
    Image32* result = Image32::create(newSize);
    // An empty source has no pixel to sample, so the new image is returned as created.
    if (!result || width_ == 0 || height_ == 0) return result;
    sampleNearest(result, newSize, [this, result](int32_t x, int32_t y, int32_t sx, int32_t sy) {
        Color c;
        result->writePixel(Point{x, y}, *readPixel(&c, Point{sx, sy}));
    });
    return result;
}

// The result has the full size of r even where r reaches outside the image; only the part inside
// is copied. Cropping (-2, 0, 8, 5) gives 10 by 5 with source column 0 at column 2.
Image* Image::crop(const Rect& r) {
    if (r.isEmpty()) return nullptr;
    Image* result = createCompatible(rectSize(r));
    if (result) copyTo(result, Point{0, 0}, &r, nullptr);
    return result;
}

Rect* Image::findOptimalCropRect(Rect* out, uint8_t threshold) {
    MV_WARNING("Performance issue: unoptimized findOptimalCropRect()");
    return boundAbove(out, threshold, [this](int32_t x, int32_t y) {
        Color c;
        return readPixel(&c, Point{x, y})->a;
    });
}

// Gives a 32-bit image whatever the format of this one, so a crop or duplicate that ends up here
// changes format.
Image* Image::createCompatible(Size newSize) {
    MV_WARNING("Performance issue: default createCompatible()");
    return Image32::create(newSize);
}

Image* Image::duplicate() {
    Image* result = createCompatible(size());
    if (result) copyTo(result, Point{0, 0}, nullptr, nullptr);
    return result;
}
