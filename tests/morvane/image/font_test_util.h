#pragma once
// Glyph sheets made at test time: cells side by side, each with a marker in
// the first row of its last column, as a true-colour picture with alpha;
// and the paletted sheet and alpha image a font is cut from.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/morvane/image/format_fixtures.h"
#include "morvane/font/font_manager.h"
#include "morvane/image/image_32.h"
#include "morvane/image/image_8gray.h"
#include "morvane/image/image_8pal.h"

namespace font_test {

// Markers are magenta with alpha 0, so that they never show in a glyph.
const Color marker{255, 0, 255, 0};
const Color ink{255, 255, 255, 255};
const Color halfInk{255, 255, 255, 128};
const Color empty{0, 0, 0, 0};

struct SheetSpec {
    std::vector<int32_t> widths;
    int32_t height = 6;
    // A marker after the last cell too (in the sheet's last column).
    bool markLast = false;
};

// Cell i: ink in rows 1 and below, in every column but the cell's last,
// except its bottom-left pixel, which is half ink.
inline std::vector<Color> sheetPixels(const SheetSpec& s, int32_t* width = nullptr) {
    int32_t w = 0;
    for (int32_t cw : s.widths) w += cw;
    std::vector<Color> px(size_t(w) * size_t(s.height), empty);
    int32_t left = 0;
    for (size_t i = 0; i < s.widths.size(); ++i) {
        const int32_t right = left + s.widths[i];
        if (i + 1 < s.widths.size() || s.markLast) px[size_t(right - 1)] = marker;
        for (int32_t y = 1; y < s.height; ++y)
            for (int32_t x = left; x < right - 1; ++x) px[size_t(y) * size_t(w) + size_t(x)] = ink;
        if (right - 1 > left) px[size_t(s.height - 1) * size_t(w) + size_t(left)] = halfInk;
        left = right;
    }
    if (width) *width = w;
    return px;
}

inline RefPtr<Image32> sheetImage(const SheetSpec& s) {
    int32_t w = 0;
    const std::vector<Color> px = sheetPixels(s, &w);
    RefPtr<Image32> image(Image32::create(w, s.height));
    PixelAccess access(image.get());
    for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < w; ++x) image->writePixel(Point{x, y}, px[size_t(y) * size_t(w) + size_t(x)]);
    return image;
}

// The sheet as a 32-bit TGA file, top row first.
inline std::string sheetFile(const SheetSpec& s) {
    TgaPicture t;
    t.pixels = sheetPixels(s, &t.width);
    t.height = s.height;
    t.descriptor = 0x20;
    return makeTga(t);
}

// Cuts a font as the font manager does: the sheet quantised with
// dithering, and its alpha.
inline RefPtr<AntiFont> cutFont(Image* sheet, const char* name = "font") {
    RefPtr<Image8Pal> paletted(sheet->quantize(true));
    RefPtr<Image8Gray> alpha(sheet->createAlpha());
    return RefPtr<AntiFont>(new AntiFont(name, "sheet.tga", paletted.get(), alpha.get(), false));
}

inline RefPtr<AntiFont> cutFont(const SheetSpec& s, const char* name = "font") {
    return cutFont(sheetImage(s).get(), name);
}

// Widths 2, 3, 4, 2, 3, 4, ... for the cells of characters 32 to `last`.
inline SheetSpec asciiSheet(char last) {
    SheetSpec s;
    for (int32_t c = 32; c <= last; ++c) s.widths.push_back(2 + (c - 32) % 3);
    return s;
}

inline int32_t asciiWidth(char c) { return 2 + (uint8_t(c) - 32) % 3; }

}  // namespace font_test
