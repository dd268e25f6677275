// Font glyph sheets: a picture file (the game's are TGA pictures with alpha)
// quantised and cut into glyphs at the marker pixels of its first row, as
// the font manager does, then measured and drawn. Whatever the sheet holds,
// cutting, measuring and drawing stay inside the sheet and the target.
#include <map>
#include <vector>

#include "fuzz/support/fuzz_driver.h"
#include "fuzz/support/image_format_driver.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "morvane/font/font_manager.h"
#include "morvane/format/format-tga.h"
#include "morvane/image/image_32.h"
#include "morvane/image/image_8gray.h"
#include "morvane/image/image_8pal.h"
#include "morvane/image/image_zar.h"
#include "morvane/image/palette.h"

namespace fuzz_font {

namespace {
// Quantising costs per pixel: larger sheets are left to the picture targets.
constexpr int64_t maxSheetPixels = 128 * 48;
// Sheets of one input in this many are quantised as the font manager does;
// a quantisation costs its tables (about 800 KB made and cleared) whatever
// the sheet, which took almost all of a run.
constexpr size_t quantiseOneIn = 16;

int32_t writeSheet(Image* image, BOStream& out) { return TargaFormat::write(image, out, true); }

// The paletted sheet. Quantised, or, for a sheet of at most 256 colours,
// mapped exactly with the colours in the order they first appear: what
// quantising such a sheet comes to, without the quantiser's tables.
RefPtr<Image8Pal> palettedSheet(Image* sheet, bool quantise) {
    if (quantise) return RefPtr<Image8Pal>(sheet->quantize(true));
    std::vector<Color> colours;
    std::map<uint32_t, uint8_t> index;
    std::vector<uint8_t> indices;
    for (int32_t y = 0; y < sheet->height(); ++y)
        for (int32_t x = 0; x < sheet->width(); ++x) {
            Color c;
            sheet->readPixel(&c, {x, y});
            c.a = 255;
            auto [at, added] = index.try_emplace(c.word(), uint8_t(colours.size()));
            if (added) {
                if (colours.size() == 256) return RefPtr<Image8Pal>(sheet->quantize(true));
                colours.push_back(c);
            }
            indices.push_back(at->second);
        }
    RefPtr<Palette> palette(new Palette);
    palette->setColors(colours);
    palette->resize(256);
    RefPtr<Image8Pal> paletted(Image8Pal::create(sheet->size(), palette.get()));
    if (!paletted) return paletted;
    PixelAccess access(paletted.get());
    for (int32_t y = 0; y < sheet->height(); ++y)
        std::copy_n(indices.data() + size_t(y) * size_t(sheet->width()), sheet->width(), paletted->row(y));
    return paletted;
}
}  // namespace

void run(const uint8_t* data, size_t size) {
    if (size > size_t(INT32_MAX)) return;
    auto* ram = new RamFile;
    ram->open(data, int32_t(size));
    BIStream in(ram, Stream::Attach::adopt);
    RefPtr<Image> sheet(TargaFormat().read(in));
    if (!sheet || int64_t(sheet->width()) * sheet->height() > maxSheetPixels) return;
    RefPtr<Image8Pal> paletted = palettedSheet(sheet.get(), size % quantiseOneIn == 0);
    RefPtr<Image8Gray> alpha(sheet->createAlpha());
    FUZZ_CHECK(paletted && alpha);

    const std::vector<int32_t> cells = AntiFont::cellBoundaries(paletted.get());
    FUZZ_CHECK(!cells.empty() && cells.front() == 0 && cells.back() == sheet->width());
    for (size_t i = 1; i < cells.size(); ++i) FUZZ_CHECK(cells[i] > cells[i - 1]);

    RefPtr<AntiFont> font(new AntiFont("fuzz", "fuzz.tga", paletted.get(), alpha.get(), false));
    FUZZ_CHECK(font->glyphCount() <= int32_t(cells.size()));
    String all;
    for (int c = 1; c < 256; ++c) {
        all += char(c);
        Size s;
        font->charSize(&s, char(c));
        FUZZ_CHECK(s.width >= 0 && s.height >= 0);
        if (ImageZAR* g = font->glyph(char(c))) FUZZ_CHECK(g->height() == sheet->height());
    }
    Size s;
    font->textSize(&s, all);
    RefPtr<Image32> target(Image32::create(64, 24));
    const Rect clip{3, 2, 60, 20};
    font->setColor(Vec3{1.0f, 0.5f, 0.25f});
    font->drawText(target.get(), {-5, 4}, all, &clip);
    font->drawText(target.get(), {10, -3}, String("Hello, squad!"), nullptr);
    font->drawChar(target.get(), {62, 22}, 'W', nullptr);
}

std::vector<std::string> seeds() {
    // Glyphs of a few pixels each, separated by magenta marker columns in the
    // first row, with graded alpha at their edges.
    auto sheet = [](int32_t glyphs, int32_t cell, int32_t height) {
        const int32_t width = glyphs * cell;
        RefPtr<Image32> image(Image32::create(width, height));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const int32_t in = x % cell;
                Color c{255, 255, 255, uint8_t(in == 0 || in == cell - 1 ? 0 : (x + y) % 3 == 0 ? 128 : 255)};
                if (y == 0 && in == cell - 1 && x + 1 < width) c = Color{255, 0, 255, 255};
                image->writePixel({x, y}, c);
            }
        return RefPtr<Image>(image.detach());
    };
    const ImageFormatWriter tga{&writeSheet, true};
    return {written(tga, sheet(12, 5, 9).get()), written(tga, sheet(3, 9, 14).get()), written(tga, sheet(1, 4, 4).get())};
}

}  // namespace fuzz_font
