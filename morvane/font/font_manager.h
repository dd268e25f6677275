#pragma once
// Fonts cut from glyph sheets, and the manager that makes each font once
// per name.
//
// A glyph sheet is a picture holding the glyphs side by side. Marker pixels
// in its first row (magenta: blue 255, green 0, red 255, after the sheet is
// quantised to 256 colours) separate the cells: a marker column is the last
// column of the cell on its left. Cell i is the glyph of character 32 + i and
// is as high as the whole sheet.
#include <cstdint>
#include <vector>

#include "morvane/font/font.h"

class Display;
class ImageZAR;
class Palette;

// A font of anti-aliased glyphs: one ImageZAR per character, made from the
// sheet's colours and its alpha, drawn tinted by the font colour.
class AntiFont : public Font {
public:
    // Cuts the glyphs out of an 8-bit palettised sheet and an 8-bit alpha
    // image of the same size. Any other pair leaves the font empty and named
    // "failed" (it draws nothing).
    AntiFont(const String& name, const String& fileName, Image* sheet, Image* alpha, bool removeAlphaBlack);
    ~AntiFont() override;
    AntiFont(const AntiFont&) = delete;
    AntiFont& operator=(const AntiFont&) = delete;

    String className() const override { return String("AntiFont"); }

    Image* sheet() const override { return sheet_; }
    int32_t height() const override { return height_; }
    Size* charSize(Size* out, char c) const override;
    Size* textSize(Size* out, const String& text) const override;
    int32_t drawChar(Image* target, const Point& position, char c, const Rect* clip) override;
    int32_t drawText(Image* target, const Point& position, const String& text, const Rect* clip) override;
    void setColor(const Vec3& color) override { color_ = color; }
    Vec3 getColor() const override { return color_; }
    String name() const override { return name_; }
    String fileName() const override { return fileName_; }
    FontRenderData* renderData() const override { return renderData_; }
    void setRenderData(FontRenderData* data) override { renderData_ = data; }

    // The glyph of a character: its own, else (for letters) that of the
    // other letter case; null when neither exists.
    ImageZAR* glyph(char c) const;
    // Entries of the glyph list (the cells of the sheet); some may be null.
    int32_t glyphCount() const { return int32_t(glyphs_.size()); }

    // The cell boundaries of a sheet: 0, then x + 1 for every marker column
    // x from 1 on, then the width unless it is already the last.
    static std::vector<int32_t> cellBoundaries(Image* sheet);
    // The palette index that marks cell boundaries: the last magenta entry,
    // 0 when there is none.
    static uint32_t markerIndex(const Palette& palette);

private:
    ImageZAR* entry(int32_t index) const;

    // Glyph i is character 32 + i; one reference each, or null.
    std::vector<ImageZAR*> glyphs_;
    Image* sheet_ = nullptr;
    int32_t height_ = 0;
    Vec3 color_ = Vec3::white;
    String name_;
    String fileName_;
    FontRenderData* renderData_ = nullptr;
};

// The fonts of the program, each made once by name, in creation order.
class FontManager {
public:
    FontManager() = default;
    // Releases every font.
    ~FontManager();
    FontManager(const FontManager&) = delete;
    FontManager& operator=(const FontManager&) = delete;

    // The font of that name (compared as String compares); the first request
    // loads the sheet file and cuts the font. The manager keeps the only
    // reference. A sheet that cannot be loaded or converted is fatal.
    Font* createFont(const String& name, const String& fileName);
    // The first font of that name, or null.
    Font* findFont(const String& name) const;
    // Releases one reference of the first font of that name; the last one
    // takes the font out of the list.
    void releaseFont(const String& name);
    // Around a display loss: every font's render record drops its texture's
    // surface, and rebuilds it from the display afterwards.
    void releaseTextures();
    void restoreTextures(Display* display);

    const std::vector<Font*>& fonts() const { return fonts_; }

private:
    std::vector<Font*> fonts_;
};

// The program's font manager.
extern FontManager* fontManager;
