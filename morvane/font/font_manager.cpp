/*
 * Cuts bitmap fonts out of sheet images, draws text with them and keeps the created fonts by name.
 * AntiFont splits a sheet into cells at marker pixels in its top row, one cell per character from
 * code 32 up, and turns each into an image with its own alpha. Measuring and drawing both go
 * through glyph(), so they agree on which characters have a width. FontManager loads the sheets,
 * holds the fonts and passes texture release and restore on to the renderers' records.
 */
#include "morvane/font/font_manager.h"

#include <algorithm>

#include "morvane/core/log.h"
#include "morvane/format/format_manager.h"
#include "morvane/image/image_8gray.h"
#include "morvane/image/image_8pal.h"
#include "morvane/image/image_zar.h"

namespace {

constexpr int32_t firstCharacter = 32;
// Room for the printable ASCII cells and one more boundary; sheets may hold more.
constexpr size_t reservedBoundaries = 97;

}  // namespace

// AntiFont

AntiFont::AntiFont(const String& name, const String& fileName, Image* sheet, Image* alpha, bool removeAlphaBlack)
    : name_("failed"), fileName_("failed") {
    // Each early return leaves the font named "failed" and without glyphs.
    if (!sheet || !alpha) return;
    // Both images must be 8-bit and equal in size, because the loop below copies one byte per
    // pixel from the same columns of each.
    const bool usable = alpha->format().bitsPerPixel == 8 && alpha->width() == sheet->width() &&
                        alpha->height() == sheet->height() && sheet->format().bitsPerPixel == 8 &&
                        sheet->palette() && sheet->palette()->count() > 0;
    // A sheet without rows has no marker row to cut by.
    if (!usable || sheet->width() < 1 || sheet->height() < 1) return;

    PixelAccess sheetAccess(sheet);
    PixelAccess alphaAccess(alpha);
    if (!sheetAccess || !alphaAccess) return;
    const std::vector<int32_t> bounds = cellBoundaries(sheet);
    name_ = name;
    fileName_ = fileName;
    height_ = sheet->height();

    std::vector<Color> colors = sheet->palette()->colors();
    // Padded to 256 so that every possible 8-bit pixel has a palette entry.
    if (colors.size() < 256) colors.resize(256);
    glyphs_.assign(bounds.size() - 1, nullptr);
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        const int32_t left = bounds[i];
        const int32_t w = bounds[i + 1] - left;
        if (w <= 0) continue;
        RefPtr<Palette> palette(new Palette);
        palette->setColors(colors);
        RefPtr<Image8Pal> cell(Image8Pal::create(Size{w, height_}, palette.get()));
        RefPtr<Image8Gray> cellAlpha(Image8Gray::create(Size{w, height_}));
        // Skipping leaves a null in this slot, so the cells after it keep their character numbers.
        if (!cell || !cellAlpha) continue;
        {
            // The block ends both accesses before ImageZAR::create is given the images.
            PixelAccess a(cell.get());
            PixelAccess b(cellAlpha.get());
            for (int32_t y = 0; y < height_; ++y) {
                std::copy_n(sheet->row(y) + left, w, cell->row(y));
                std::copy_n(alpha->row(y) + left, w, cellAlpha->row(y));
            }
        }
        glyphs_[i] = ImageZAR::create(cell.get(), cellAlpha.get(), removeAlphaBlack);
    }
}

AntiFont::~AntiFont() {
    for (ImageZAR* g : glyphs_)
        if (g) g->release();
}

uint32_t AntiFont::markerIndex(const Palette& palette) {
    // The last pure magenta entry wins; without one, palette index 0 is the marker.
    uint32_t marker = 0;
    for (uint32_t i = 0; i < palette.count(); ++i) {
        const Color& c = palette[i];
        if (c.b == 255 && c.g == 0 && c.r == 255) marker = i;
    }
    return marker;
}

std::vector<int32_t> AntiFont::cellBoundaries(Image* sheet) {
    std::vector<int32_t> bounds;
    bounds.reserve(reservedBoundaries);
    bounds.push_back(0);
    const int32_t width = sheet->width();
    if (sheet->height() > 0 && sheet->palette()) {
        const uint32_t marker = markerIndex(*sheet->palette());
        PixelAccess access(sheet);
        const uint8_t* row0 = sheet->row(0);
        // A marker column belongs to the cell it closes. A sheet 12 wide with markers at 4 and 9
        // gives the bounds 0, 5, 10, 12, so cells of 5, 5 and 2 pixels. Column 0 is not tested and
        // cannot close a cell.
        for (int32_t x = 1; x < width; ++x)
            if (row0[x] == marker) bounds.push_back(x + 1);
    }
    // Closes the last cell, unless a marker in the final column already did.
    if (bounds.back() != width) bounds.push_back(width);
    return bounds;
}

ImageZAR* AntiFont::entry(int32_t index) const {
    if (index < 0 || index >= glyphCount()) return nullptr;
    return glyphs_[size_t(index)];
}

ImageZAR* AntiFont::glyph(char c) const {
    // The cast keeps characters above 127 from becoming negative codes. Codes below 32 give a
    // negative index, for which entry() returns null.
    const int32_t code = uint8_t(c);
    if (ImageZAR* g = entry(code - firstCharacter)) return g;
    // A letter without a glyph borrows its other case: on a sheet of 64 cells 'a' would be cell
    // 65, so cell 33, 'A', is used.
    if (code >= 'a' && code <= 'z') return entry(code - 'a' + 'A' - firstCharacter);
    if (code >= 'A' && code <= 'Z') return entry(code - 'A' + 'a' - firstCharacter);
    return nullptr;
}

Size* AntiFont::charSize(Size* out, char c) const {
    const ImageZAR* g = glyph(c);
    *out = g ? g->size() : Size{};
    return out;
}

Size* AntiFont::textSize(Size* out, const String& text) const {
    int32_t width = 0;
    for (uint32_t i = 0; i < text.length(); ++i)
        if (const ImageZAR* g = glyph(text[i])) width += g->width();
    *out = Size{width, height_};
    return out;
}

int32_t AntiFont::drawChar(Image* target, const Point& position, char c, const Rect* clip) {
    ImageZAR* g = glyph(c);
    if (!g) return position.x;
    // The colour goes onto the glyph's palette at each draw, just before the copy that uses it.
    if (Palette* p = g->palette()) p->setTint(color_);
    const Rect whole{0, 0, g->width(), g->height()};
    g->copyTo(target, position, &whole, clip);
    return position.x + g->width();
}

int32_t AntiFont::drawText(Image* target, const Point& position, const String& text, const Rect* clip) {
    int32_t x = position.x;
    // Each glyph starts where the last one ended: from x = 10, widths 5 and 7 give 15 and then 22.
    for (uint32_t i = 0; i < text.length(); ++i) x = drawChar(target, Point{x, position.y}, text[i], clip);
    return x;
}

// FontManager

namespace {
FontManager theFontManager;
}  // namespace

FontManager* fontManager = &theFontManager;

FontManager::~FontManager() {
    for (Font* f : fonts_) f->release();
    fonts_.clear();
}

Font* FontManager::findFont(const String& name) const {
    for (Font* f : fonts_)
        if (f->name() == name) return f;
    return nullptr;
}

Font* FontManager::createFont(const String& name, const String& fileName) {
    // The lookup is by name alone; for a known name, fileName is not used.
    if (Font* f = findFont(name)) return f;
    Font* font = nullptr;
    if (RefPtr<Image> sheet{imageFormatManager.loadImage(fileName)}) {
        // These two images are needed only during construction, since the font copies its cells
        // out of them.
        RefPtr<Image8Pal> paletted(sheet->quantize(true));
        RefPtr<Image8Gray> alpha(sheet->createAlpha());
        if (paletted && alpha) font = new AntiFont(name, fileName, paletted.get(), alpha.get(), false);
    }
    if (!font) {
        Log::reportTo(fatalLog, "font_manager", 41, "failed creation of font: %s", name.c_str());
        return nullptr;
    }
    fonts_.push_back(font);
    return font;
}

void FontManager::releaseFont(const String& name) {
    for (auto it = fonts_.begin(); it != fonts_.end(); ++it) {
        if ((*it)->name() != name) continue;
        // The font leaves the list only when its last reference is gone; until then findFont still
        // returns it. Erasing invalidates the iterator, so the loop must end here.
        if ((*it)->release() == 0) fonts_.erase(it);
        return;
    }
}

void FontManager::releaseTextures() {
    // Fonts that no renderer has given a record yet are skipped.
    for (Font* f : fonts_)
        if (FontRenderData* data = f->renderData()) data->releaseSurface();
}

void FontManager::restoreTextures(Display* display) {
    for (Font* f : fonts_)
        if (FontRenderData* data = f->renderData()) data->restoreTexture(display);
}
