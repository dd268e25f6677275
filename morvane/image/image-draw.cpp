// Floyd-Steinberg copy between images. The error of each pixel is measured
// against what the target stored, so the same pass dithers into palettised,
// 16-bit or any other kind of target.
#include <algorithm>
#include <cstring>
#include <typeinfo>
#include <vector>

#include "morvane/image/image.h"
#include "morvane/image/image_32.h"
#include "morvane/image/image_8pal.h"

namespace {

// Limits how far one pixel's error spreads: small errors pass, medium ones
// are halved past 16, large ones capped at 32. Index e + 255.
struct ErrorLimit {
    int32_t table[511];
    ErrorLimit() {
        for (int32_t e = -255; e <= 255; ++e) {
            const int32_t m = e < 0 ? -e : e;
            const int32_t v = m < 16 ? m : m < 48 ? 16 + (m - 16) / 2 : 32;
            table[e + 255] = e < 0 ? -v : v;
        }
    }
    int32_t operator()(int32_t e) const { return table[std::clamp(e, -255, 255) + 255]; }
};

// Pixel access of the common pair, a 32-bit image dithered into a
// palettised one (every true-colour picture converted to ZAR): the words
// and indices directly, the nearest colour from the lookup cache, the same
// results as the images' own readPixel and writePixel.
struct Direct32ToPaletted {
    const Image32* source;
    Image8Pal* target;
    Palette* palette;
    const Color* colors;
    uint32_t count;

    void read(Color* out, const Point& p) const {
        uint32_t w;
        std::memcpy(&w, source->row(p.y) + ptrdiff_t(p.x) * 4, 4);
        *out = Color::fromWord(w);
    }
    // Writes the colour and answers what the target then holds.
    Color write(const Point& p, const Color& c) const {
        const uint32_t index = uint32_t(palette->nearestColor(c));
        target->row(p.y)[p.x] = uint8_t(index);
        return uint8_t(index) < count ? colors[uint8_t(index)] : Color{};
    }
};

// Any pair, through the images' virtual pixel access.
struct Generic {
    Image* source;
    Image* target;

    void read(Color* out, const Point& p) const { source->readPixel(out, p); }
    Color write(const Point& p, const Color& c) const {
        target->writePixel(p, c);
        Color stored;
        target->readPixel(&stored, p);
        return stored;
    }
};

template <class Access>
void ditherRows(const Access& access, const Rect& s, const Rect& d) {
    static const ErrorLimit limit;
    const int32_t w = d.width();
    // One entry before and one after the row, three channels each.
    std::vector<int16_t> errors(size_t(w + 2) * 3, 0);
    for (int32_t row = 0; row < d.height(); ++row) {
        const bool leftToRight = (row & 1) == 0;
        const int32_t dir = leftToRight ? 1 : -1;
        // The error entry written lags one column behind the pixel.
        int32_t entry = leftToRight ? 0 : w + 1;
        int32_t col = leftToRight ? 0 : w - 1;
        int32_t cur[3] = {0, 0, 0};
        int32_t below[3] = {0, 0, 0};
        int32_t previousBelow[3] = {0, 0, 0};
        for (int32_t n = 0; n < w; ++n, col += dir, entry += dir) {
            Color in;
            access.read(&in, Point{s.left + col, s.top + row});
            const int32_t source3[3] = {in.r, in.g, in.b};
            int32_t want[3];
            for (int i = 0; i < 3; ++i) {
                cur[i] = limit((cur[i] + errors[size_t(entry + dir) * 3 + i] + 8) >> 4);
                want[i] = std::clamp(cur[i] + source3[i], 0, 255);
            }
            const Color stored = access.write(Point{d.left + col, d.top + row},
                                              Color{uint8_t(want[2]), uint8_t(want[1]), uint8_t(want[0]), 255});
            const int32_t got[3] = {stored.r, stored.g, stored.b};
            for (int i = 0; i < 3; ++i) {
                const int32_t err = want[i] - got[i];
                errors[size_t(entry) * 3 + i] = int16_t(previousBelow[i] + 3 * err);
                previousBelow[i] = below[i] + 5 * err;
                below[i] = err;
                cur[i] = 7 * err;
            }
        }
        for (int i = 0; i < 3; ++i) errors[size_t(entry) * 3 + i] = int16_t(previousBelow[i]);
    }
}

}  // namespace

void Image::ditherTo(Image* target, const Point& at, const Rect* src, const Rect* clip) {
    Rect s, d;
    if (!clipCopyRects(target, at, src, clip, s, d)) return;
    LookupScope scope(target->palette());
    PixelAccess source(this);
    if (!source) return;
    PixelAccess dest(target);
    if (!dest) return;

    Palette* palette = target->palette();
    if (typeid(*this) == typeid(Image32) && typeid(*target) == typeid(Image8Pal) && palette) {
        ditherRows(Direct32ToPaletted{static_cast<const Image32*>(this), static_cast<Image8Pal*>(target), palette,
                                      palette->colors().data(), palette->count()},
                   s, d);
        return;
    }
    ditherRows(Generic{this, target}, s, d);
}
