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

// ErrorLimit without the table: the same values, |e| < 16 as is, then
// halved past 16 and capped at 32.
inline int32_t limitError(int32_t e) {
    const int32_t m = e < 0 ? -e : e;
    const int32_t v = m < 16 ? m : std::min(32, (m + 16) >> 1);
    return e < 0 ? -v : v;
}

// limitError of (x >> 4) for every x the direct road meets, by x + 4096.
// Errors are differences of two bytes (|e| <= 255); an error entry ahead
// holds e + 5e' + 3e'' (<= 9 * 255) and the carried part is 7e, so
// x = 7e + ahead + 8 stays within -4072..4088. A table makes the limit one
// load instead of a branch on |e| < 16 that noise makes unpredictable.
struct ShiftedLimit {
    static constexpr int32_t bias = 4096;
    int8_t table[2 * bias];
    ShiftedLimit() {
        for (int32_t x = -bias; x < bias; ++x) table[x + bias] = int8_t(limitError(x >> 4));
    }
};

// ditherRows for Direct32ToPaletted with its steps laid out flat: row
// pointers, the lookup cells and the entries' channels held in locals, so
// the per-pixel chain is the error arithmetic and two loads. Same order,
// same arithmetic, same indices.
//
// While every error carried is 0, a pixel's wanted colour is its own; when
// the entry found for that colour holds it exactly, the pixel's error is 0
// too and nothing is carried on. So a row that starts with no error stored
// is drawn by plain look-ups, without the serial error chain, up to its
// first pixel whose entry differs from it; the error arithmetic takes over
// from there with the all-zero state it would have had. Pictures of at most
// 256 colours, each one its own entry, never leave the look-ups.
void ditherDirect(const Image32* source, Image8Pal* target, Palette* palette, const Rect& s, const Rect& d) {
    const int32_t w = d.width();
    const uint32_t count = palette->count();
    const Color* colors = palette->colors().data();
    // What the target holds for each entry, by slot (entry + 1, as the
    // lookup cells name it, so a cell's value indexes these directly), as
    // (r, g, b) and seven times that (the error carried right is
    // 7 (want - held), and 7 want can be formed while the entry is still
    // being looked up); rows of four keep the address a shift. And by
    // entry as the low three bytes of a pixel word.
    alignas(16) int32_t held[257][4] = {}, held7[257][4] = {};
    uint32_t heldWord[256];
    for (uint32_t i = 0; i < 256; ++i) {
        const Color c = i < count ? colors[i] : Color{};
        held[i + 1][0] = c.r;
        held[i + 1][1] = c.g;
        held[i + 1][2] = c.b;
        for (int k = 0; k < 3; ++k) held7[i + 1][k] = 7 * held[i + 1][k];
        heldWord[i] = uint32_t(c.b) | uint32_t(c.g) << 8 | uint32_t(c.r) << 16;
    }
    // The lookup cells stay in place while the scope is open; findColor
    // fills the ones still empty.
    const uint16_t* const cells = palette->lookupCellData();
    // The slot of a colour's entry, as the error road finds it; entries
    // past 255 wrap as the indices stored do.
    auto slotOf = [palette, cells](uint32_t r, uint32_t g, uint32_t b) -> uint32_t {
        const uint16_t cell = cells ? cells[(r >> 2) * 2048 + (g >> 2) * 32 + (b >> 3)] : 0;
        if (__builtin_expect(cell != 0, 1)) return cell;
        return uint32_t(uint8_t(palette->findColor(Color{uint8_t(b), uint8_t(g), uint8_t(r), 255}))) + 1;
    };
    auto entryOf = [&slotOf](uint32_t r, uint32_t g, uint32_t b) { return slotOf(r, g, b) - 1; };
    static const ShiftedLimit shiftedLimit;
    const int8_t* const limit = shiftedLimit.table + ShiftedLimit::bias + 8;
    // The look-ups go through the cells only: without them every pixel
    // would be a search, which the error road warns about once per pixel.
    const bool exactRoad = cells != nullptr;
    std::vector<int16_t> errors(size_t(w + 2) * 3, 0);
    bool quiet = true;  // every stored error is 0
    for (int32_t row = 0; row < d.height(); ++row) {
        const bool leftToRight = (row & 1) == 0;
        const int32_t dir = leftToRight ? 1 : -1;
        const uint8_t* in = source->row(s.top + row) + ptrdiff_t(s.left) * 4;
        uint8_t* out = target->row(d.top + row) + d.left;
        int32_t n = 0;
        if (exactRoad && quiet) {
            // Runs of one colour are common: the last colour's entry is kept.
            uint32_t lastColour = UINT32_MAX, lastIndex = 0;
            for (int32_t col = leftToRight ? 0 : w - 1; n < w; ++n, col += dir) {
                uint32_t word;
                std::memcpy(&word, in + ptrdiff_t(col) * 4, 4);
                const uint32_t colour = word & 0xFFFFFF;
                if (colour != lastColour) {
                    const uint32_t index = entryOf(colour >> 16, (colour >> 8) & 0xFF, colour & 0xFF);
                    if (heldWord[uint8_t(index)] != colour) break;
                    lastColour = colour;
                    lastIndex = index;
                }
                out[col] = uint8_t(lastIndex);
            }
            if (n == w) continue;
        }
        // The error road, from pixel n of the row on.
        int32_t entry = leftToRight ? n : w + 1 - n;
        int32_t col = leftToRight ? n : w - 1 - n;
        int16_t* err = errors.data();
        int32_t below0 = 0, below1 = 0, below2 = 0;
        int32_t prev0 = 0, prev1 = 0, prev2 = 0;
        // The limit's input for the pixel: 7 times the last error plus the
        // entry ahead of it. No error is carried into a row's first pixel.
        const int16_t* firstAhead = err + ptrdiff_t(entry + dir) * 3;
        int32_t x0 = firstAhead[0], x1 = firstAhead[1], x2 = firstAhead[2];
        for (; n < w; ++n, col += dir, entry += dir) {
            const uint8_t* px = in + ptrdiff_t(col) * 4;
            // Channels r, g, b of the word b | g << 8 | r << 16.
            const int32_t want0 = std::clamp(limit[x0] + px[2], 0, 255);
            const int32_t want1 = std::clamp(limit[x1] + px[1], 0, 255);
            const int32_t want2 = std::clamp(limit[x2] + px[0], 0, 255);
            // The entry two ahead is the next pixel's (within the row's
            // w + 2 entries up to the last pixel).
            const int16_t* next = err + ptrdiff_t(entry + 2 * dir) * 3;
            const int32_t part0 = 7 * want0 + next[0], part1 = 7 * want1 + next[1], part2 = 7 * want2 + next[2];
            const uint32_t slot = slotOf(uint32_t(want0), uint32_t(want1), uint32_t(want2));
            out[col] = uint8_t(slot - 1);
            const int32_t* got = held[slot];
            const int32_t* got7 = held7[slot];
            x0 = part0 - got7[0];
            x1 = part1 - got7[1];
            x2 = part2 - got7[2];
            const int32_t e0 = want0 - got[0], e1 = want1 - got[1], e2 = want2 - got[2];
            int16_t* here = err + ptrdiff_t(entry) * 3;
            here[0] = int16_t(prev0 + 3 * e0);
            here[1] = int16_t(prev1 + 3 * e1);
            here[2] = int16_t(prev2 + 3 * e2);
            prev0 = below0 + 5 * e0;
            prev1 = below1 + 5 * e1;
            prev2 = below2 + 5 * e2;
            below0 = e0;
            below1 = e1;
            below2 = e2;
        }
        int16_t* last = err + ptrdiff_t(entry) * 3;
        last[0] = int16_t(prev0);
        last[1] = int16_t(prev1);
        last[2] = int16_t(prev2);
        // Errors die out over flat, exactly held areas: once none is left
        // the look-ups take over again.
        quiet = std::all_of(errors.begin(), errors.end(), [](int16_t e) { return e == 0; });
    }
}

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
        ditherDirect(static_cast<const Image32*>(this), static_cast<Image8Pal*>(target), palette, s, d);
        return;
    }
    ditherRows(Generic{this, target}, s, d);
}
