#pragma once
// The GUI's own generated data: glyph sheets of the style's eight fonts
// (TGA with alpha, magenta cell markers, codes 32 to 0xB0), the cursors, the
// scroll-bar arrows, file-dialog icons, colour-picker marks, a few buttons
// and backgrounds (ZAR records, looked up by name through the picture cache),
// and "gui/def_style.cfg" naming them with every colour key. Tests, benchmarks
// and the demo data set write it into a folder with writeFiles().
//
// Everything is drawn here and written through the engine's own writers.
// To add artwork, append an entry to artwork(): a name and a painter.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "morvane/file/binary_stream.h"
#include "morvane/file/string_file.h"
#include "morvane/format/format-tga.h"
#include "morvane/image/image_32.h"
#include "morvane/image/image_zar.h"
#include "tools/gui_glyphs.h"
#include "tools/tool_files.h"

namespace gui_data {

inline constexpr Color rgb(uint8_t r, uint8_t g, uint8_t b) { return Color{b, g, r, 255}; }

// ---------------------------------------------------------------- fonts

// One font of the style: its key, its sheet file and how the dot-matrix
// shapes are drawn into it.
struct FontSpec {
    const char* key;
    const char* file;
    int32_t scaleX, scaleY;
    // Ink widened by one pixel to the right.
    bool bold;
    // A one-pixel black ring around the ink.
    bool outline;
};

inline const std::vector<FontSpec>& fonts() {
    static const std::vector<FontSpec> list = {
        {"font_normal", "gui/fonts/normal.tga", 1, 1, true, false},
        {"font_console", "gui/fonts/console.tga", 1, 1, false, false},
        {"font_consoleOutline", "gui/fonts/console_outline.tga", 1, 1, false, true},
        {"font_consoleLarge", "gui/fonts/console_large.tga", 2, 2, false, false},
        {"font_lite", "gui/fonts/lite.tga", 1, 1, false, false},
        {"font_medium", "gui/fonts/medium.tga", 2, 2, true, false},
        {"font_large", "gui/fonts/large.tga", 3, 3, true, false},
        {"font_tallThin", "gui/fonts/tall_thin.tga", 1, 2, false, false},
    };
    return list;
}

inline const FontSpec& font(const std::string& key) {
    for (const FontSpec& f : fonts())
        if (key == f.key) return f;
    return fonts().front();
}

// Sheet pixels: white ink, black outline, transparent paper, and the
// invisible magenta marker in the first row of each cell's last column.
inline constexpr Color inkColor{255, 255, 255, 255};
inline constexpr Color outlineColor{0, 0, 0, 255};
inline constexpr Color paperColor{0, 0, 0, 0};
inline constexpr Color markerColor{255, 0, 255, 0};

inline int32_t border(const FontSpec& f) { return f.outline ? 1 : 0; }
// The font's height: a blank row above and below the pattern rows.
inline int32_t fontHeight(const FontSpec& f) { return gui_glyphs::rows * f.scaleY + 2 + 2 * border(f); }
// A cell: the drawn pattern, its outline, and the spacing column that
// carries the marker.
inline int32_t cellWidth(const FontSpec& f, int32_t code) {
    const char* p = gui_glyphs::pattern(code);
    if (!p) return 0;
    return gui_glyphs::patternWidth(p) * f.scaleX + (f.bold ? 1 : 0) + 2 * border(f) + 1;
}

// Ink of the drawn glyph at a pixel of its box (the cell without its
// spacing column): the pattern scaled, widened when bold.
inline bool glyphInk(const FontSpec& f, const char* p, int32_t x, int32_t y) {
    const int32_t gx = x - border(f), gy = y - 1 - border(f);
    if (gx < 0 || gy < 0) return false;
    auto at = [&](int32_t px) { return px >= 0 && gui_glyphs::ink(p, px / f.scaleX, gy / f.scaleY); };
    return at(gx) || (f.bold && at(gx - 1));
}

// The whole sheet of codes 32 to gui_glyphs::lastCode, cells side by side.
inline RefPtr<Image32> fontSheet(const FontSpec& f) {
    int32_t width = 0;
    for (int32_t c = 32; c <= gui_glyphs::lastCode; ++c) width += cellWidth(f, c);
    const int32_t height = fontHeight(f);
    RefPtr<Image32> sheet(Image32::create(width, height));
    PixelAccess access(sheet.get());
    int32_t left = 0;
    for (int32_t c = 32; c <= gui_glyphs::lastCode; ++c) {
        const char* p = gui_glyphs::pattern(c);
        const int32_t w = cellWidth(f, c), box = w - 1;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < box; ++x) {
                Color pixel = paperColor;
                if (glyphInk(f, p, x, y)) {
                    pixel = inkColor;
                } else if (f.outline) {
                    for (int32_t dy = -1; dy <= 1; ++dy)
                        for (int32_t dx = -1; dx <= 1; ++dx)
                            if (glyphInk(f, p, x + dx, y + dy)) pixel = outlineColor;
                }
                sheet->writePixel(Point{left + x, y}, pixel);
            }
        sheet->writePixel(Point{left + box, 0}, markerColor);
        left += w;
    }
    return sheet;
}

// ---------------------------------------------------------------- artwork

// Colours of the generated look, shared by the artwork and the style.
inline constexpr Color panelLight = rgb(150, 160, 170);
inline constexpr Color panelFace = rgb(88, 96, 104);
inline constexpr Color panelShadow = rgb(44, 48, 56);
inline constexpr Color panelDark = rgb(12, 14, 18);
inline constexpr Color accent = rgb(230, 220, 120);

// Painting on a transparent 32-bit picture.
class Canvas {
public:
    Canvas(int32_t width, int32_t height) : image_(Image32::create(width, height)) {}

    void set(int32_t x, int32_t y, const Color& c) {
        if (x < 0 || y < 0 || x >= image_->width() || y >= image_->height()) return;
        PixelAccess access(image_.get());
        image_->writePixel(Point{x, y}, c);
    }
    void fill(const Rect& r, const Color& c) {
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x) set(x, y, c);
    }
    // A one-pixel frame: light along the top and left, dark along the
    // bottom and right.
    void bevel(const Rect& r, const Color& light, const Color& dark) {
        fill(Rect{r.left, r.top, r.right, r.top + 1}, light);
        fill(Rect{r.left, r.top, r.left + 1, r.bottom}, light);
        fill(Rect{r.left, r.bottom - 1, r.right, r.bottom}, dark);
        fill(Rect{r.right - 1, r.top, r.right, r.bottom}, dark);
    }
    // A pattern in the form of the glyph table, each character through the
    // key ('.' and unknown characters leave the pixel as it is).
    void pattern(int32_t left, int32_t top, const char* p, const std::map<char, Color>& key) {
        int32_t x = 0, y = 0;
        for (const char* c = p; *c; ++c) {
            if (*c == '/') {
                x = 0;
                ++y;
                continue;
            }
            const auto it = key.find(*c);
            if (it != key.end()) set(left + x, top + y, it->second);
            ++x;
        }
    }
    // Pixels whose centre lies between the two radii of (cx, cy).
    void ring(float cx, float cy, float inner, float outer, const Color& c) {
        for (int32_t y = 0; y < image_->height(); ++y)
            for (int32_t x = 0; x < image_->width(); ++x) {
                const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
                const float d2 = dx * dx + dy * dy;
                if (d2 >= inner * inner && d2 <= outer * outer) set(x, y, c);
            }
    }

    Image32* image() const { return image_.get(); }

private:
    RefPtr<Image32> image_;
};

// One picture of the data: its file name, its painter, and optionally a
// change to the written record (for what the encoder cannot make).
struct Artwork {
    std::string file;
    int32_t width, height;
    std::function<void(Canvas&)> paint;
    std::function<void(std::string&)> patch = nullptr;
};

// Cursor names and hot spots, as the style file gives them.
struct CursorSpec {
    const char* key;
    const char* image;
    Point hotSpot;
};
inline const std::vector<CursorSpec>& cursors() {
    static const std::vector<CursorSpec> list = {
        {"cursor_normal", "gui/cursors/normal", Point{0, 0}},
        {"cursor_caret", "gui/cursors/caret", Point{2, 8}},
        {"cursor_wait", "gui/cursors/wait", Point{5, 7}},
    };
    return list;
}

inline const std::map<char, Color>& cursorKey() {
    static const std::map<char, Color> key = {{'#', rgb(0, 0, 0)}, {'o', rgb(255, 255, 255)}};
    return key;
}

// A raised (up) or sunken (down) square button face.
inline void buttonFace(Canvas& c, int32_t w, int32_t h, bool down) {
    c.fill(Rect{0, 0, w, h}, panelFace);
    if (down) {
        c.bevel(Rect{0, 0, w, h}, panelDark, panelLight);
    } else {
        c.bevel(Rect{0, 0, w, h}, panelLight, panelDark);
        c.bevel(Rect{1, 1, w - 1, h - 1}, panelFace, panelShadow);
    }
}

// A scroll arrow pointing up or down on a square button as wide as the
// text pane's scroll bar.
inline constexpr int32_t scrollArrowSize = 11;
inline void scrollArrow(Canvas& c, bool up, bool down) {
    const int32_t s = scrollArrowSize;
    buttonFace(c, s, s, down);
    const int32_t shift = down ? 1 : 0;
    for (int32_t row = 0; row < 3; ++row) {
        const int32_t y = (up ? 4 + row : 6 - row) + shift;
        c.fill(Rect{5 - row + shift, y, 6 + row + shift, y + 1}, accent);
    }
}

// The caps of the three-slice bars, and the colour of their column (row)
// i: caps in warm, middles in cool tones, no two alike.
inline constexpr int32_t barCap = 10;
inline Color sliceColor(int32_t i, bool cap) {
    if (cap) return rgb(uint8_t(120 + i * 3), uint8_t(40 + i * 2), 20);
    return rgb(20, uint8_t(60 + i * 4), uint8_t(250 - i * 5));
}

// The alpha of the lit lamp's faintest pixel that still counts as a hit.
inline constexpr uint8_t lampGlowAlpha = 11;

// The encoder makes every pixel of alpha 25 or less transparent, so the
// lamp's glow is painted with alphas glowMark and glowMark + 1 and set to
// lampGlowAlpha - 1 and lampGlowAlpha in the written record: row 8 starts
// with a translucent run of those two pixels (run byte 2 << 2 | 2, then an
// index and an alpha each), found by its alphas.
inline constexpr uint8_t glowMark = 200;
inline void setGlowAlpha(std::string& record) {
    for (size_t i = 0; i + 4 < record.size(); ++i)
        if (uint8_t(record[i]) == (2 << 2 | 2) && uint8_t(record[i + 2]) == glowMark &&
            uint8_t(record[i + 4]) == glowMark + 1) {
            record[i + 2] = char(lampGlowAlpha - 1);
            record[i + 4] = char(lampGlowAlpha);
            return;
        }
}

inline std::vector<Artwork> artwork() {
    const auto& ck = cursorKey();
    std::vector<Artwork> list;
    list.push_back({"gui/cursors/normal.zar", 11, 17, [&ck](Canvas& c) {
                        c.pattern(0, 0,
                                  "#/##/#o#/#oo#/#ooo#/#oooo#/#ooooo#/#oooooo#/#ooooooo#/#oooooooo#/"
                                  "#ooooo#####/#oo#oo#/#o#.#oo#/##..#oo#/#....#oo#/.....#oo#/......##",
                                  ck);
                    }});
    list.push_back({"gui/cursors/caret.zar", 5, 17, [&ck](Canvas& c) {
                        c.pattern(0, 0,
                                  "##.##/..#../..#../..#../..#../..#../..#../..#../..#../..#../..#../..#../"
                                  "..#../..#../..#../..#../##.##",
                                  ck);
                    }});
    list.push_back({"gui/cursors/wait.zar", 11, 15, [&ck](Canvas& c) {
                        c.pattern(0, 0,
                                  "###########/#ooooooooo#/.#ooooooo#./.#ooooooo#./..#ooooo#../...#ooo#.../"
                                  "....#o#..../.....#...../....#o#..../...#ooo#.../..#ooooo#../.#ooooooo#./"
                                  ".#ooooooo#./#ooooooooo#/###########",
                                  ck);
                    }});
    const int32_t arrow = scrollArrowSize;
    list.push_back({"gui/btn/scrollu_up.zar", arrow, arrow, [](Canvas& c) { scrollArrow(c, true, false); }});
    list.push_back({"gui/btn/scrollu_dn.zar", arrow, arrow, [](Canvas& c) { scrollArrow(c, true, true); }});
    list.push_back({"gui/btn/scrolld_up.zar", arrow, arrow, [](Canvas& c) { scrollArrow(c, false, false); }});
    list.push_back({"gui/btn/scrolld_dn.zar", arrow, arrow, [](Canvas& c) { scrollArrow(c, false, true); }});
    list.push_back({"gui/misc/file.zar", 16, 16, [&ck](Canvas& c) {
                        c.pattern(2, 0,
                                  "########./#oooooo##./#oooooo#o#/#oooooo####/#ooooooooo#/#o#####ooo#/"
                                  "#ooooooooo#/#o######oo#/#ooooooooo#/#o#####ooo#/#ooooooooo#/#o######oo#/"
                                  "#ooooooooo#/#ooooooooo#/###########",
                                  ck);
                    }});
    list.push_back({"gui/misc/folder.zar", 16, 16, [](Canvas& c) {
                        c.fill(Rect{1, 3, 7, 5}, rgb(200, 150, 40));
                        c.fill(Rect{1, 5, 15, 14}, rgb(230, 180, 60));
                        c.bevel(Rect{1, 5, 15, 14}, rgb(250, 215, 120), rgb(150, 100, 20));
                    }});
    list.push_back({"gui/misc/device.zar", 16, 16, [](Canvas& c) {
                        c.fill(Rect{1, 4, 15, 12}, rgb(170, 170, 176));
                        c.bevel(Rect{1, 4, 15, 12}, rgb(220, 220, 226), rgb(90, 90, 96));
                        c.fill(Rect{11, 9, 13, 10}, rgb(40, 220, 60));
                        c.fill(Rect{3, 6, 10, 7}, rgb(90, 90, 96));
                    }});
    list.push_back({"picker.zar", 13, 13, [](Canvas& c) {
                        c.ring(6.5f, 6.5f, 3.5f, 6.5f, rgb(0, 0, 0));
                        c.ring(6.5f, 6.5f, 4.5f, 5.5f, rgb(255, 255, 255));
                    }});
    list.push_back({"notch.zar", 8, 9, [](Canvas& c) {
                        for (int32_t y = 0; y < 9; ++y) {
                            const int32_t reach = 8 - (y < 4 ? 4 - y : y - 4) * 2;
                            c.fill(Rect{0, y, reach, y + 1}, rgb(255, 255, 255));
                            c.set(reach - 1, y, rgb(0, 0, 0));
                        }
                    }});
    list.push_back({"gui/btn/check_up.zar", 14, 14, [](Canvas& c) {
                        c.fill(Rect{0, 0, 14, 14}, rgb(20, 24, 30));
                        c.bevel(Rect{0, 0, 14, 14}, panelShadow, panelLight);
                    }});
    list.push_back({"gui/btn/check_dn.zar", 14, 14, [](Canvas& c) {
                        c.fill(Rect{0, 0, 14, 14}, rgb(20, 24, 30));
                        c.bevel(Rect{0, 0, 14, 14}, panelShadow, panelLight);
                        c.pattern(3, 3, "......##/.....##./#...##../##.##.../.###..../..#.....", {{'#', accent}});
                    }});
    list.push_back({"gui/btn/std_up.zar", 80, 24, [](Canvas& c) { buttonFace(c, 80, 24, false); }});
    list.push_back({"gui/btn/std_dn.zar", 80, 24, [](Canvas& c) { buttonFace(c, 80, 24, true); }});
    list.push_back({"gui/back/wallpaper.zar", 32, 32, [](Canvas& c) {
                        // Bricks of four tones, so that tinting shows on every one.
                        const Color tones[4] = {rgb(120, 112, 100), rgb(136, 126, 112), rgb(104, 98, 90),
                                                rgb(150, 140, 124)};
                        for (int32_t y = 0; y < 32; ++y)
                            for (int32_t x = 0; x < 32; ++x) {
                                const int32_t row = y / 8, shifted = (x + (row & 1) * 8) % 16;
                                const bool mortar = y % 8 == 7 || shifted == 15;
                                c.set(x, y, mortar ? rgb(70, 66, 60) : tones[(row + (x + (row & 1) * 8) / 16) & 3]);
                            }
                    }});
    list.push_back({"gui/back/panel.zar", 64, 48, [](Canvas& c) {
                        for (int32_t y = 0; y < 48; ++y)
                            c.fill(Rect{0, y, 64, y + 1}, rgb(uint8_t(30 + y), uint8_t(40 + y), uint8_t(60 + y * 2)));
                        c.bevel(Rect{0, 0, 64, 48}, panelLight, panelDark);
                    }});
    // Three-slice bars: every column (row) its own colour, so that where each
    // piece of a stretched bar came from shows; caps of barCap pixels.
    list.push_back({"gui/bars/bar_h.zar", 40, 8, [](Canvas& c) {
                        for (int32_t x = 0; x < 40; ++x)
                            c.fill(Rect{x, 0, x + 1, 8}, sliceColor(x, x < barCap || x >= 40 - barCap));
                    }});
    list.push_back({"gui/bars/bar_v.zar", 8, 40, [](Canvas& c) {
                        for (int32_t y = 0; y < 40; ++y)
                            c.fill(Rect{0, y, 8, y + 1}, sliceColor(y, y < barCap || y >= 40 - barCap));
                    }});
    // A small image button: a pin, raised and pushed in.
    list.push_back({"gui/btn/pin_up.zar", 20, 10, [](Canvas& c) {
                        buttonFace(c, 20, 10, false);
                        c.fill(Rect{8, 3, 12, 7}, accent);
                    }});
    list.push_back({"gui/btn/pin_dn.zar", 20, 10, [](Canvas& c) {
                        buttonFace(c, 20, 10, true);
                        c.fill(Rect{9, 4, 13, 8}, rgb(250, 120, 40));
                    }});
    // An emblem for pictures and text pages: a framed disc, one pixel less
    // tall than a line of text spaced by one.
    list.push_back({"gui/misc/emblem.zar", 30, 19, [](Canvas& c) {
                        c.fill(Rect{0, 0, 30, 19}, rgb(30, 50, 90));
                        c.ring(15.0f, 9.5f, 0.0f, 8.0f, accent);
                        c.bevel(Rect{0, 0, 30, 19}, panelLight, panelDark);
                    }});
    // A ten-pixel tile of a hundred colours, so that where a repeated
    // background starts shows in every pixel.
    list.push_back({"gui/back/tile10.zar", 10, 10, [](Canvas& c) {
                        for (int32_t y = 0; y < 10; ++y)
                            for (int32_t x = 0; x < 10; ++x) {
                                const uint8_t b = uint8_t(200 - (x + y) * 8);
                                c.set(x, y, rgb(uint8_t(30 + x * 22), uint8_t(30 + y * 22), b));
                            }
                    }});
    // An image check box: a lamp, dark and lit, on transparent ground. The lit
    // one has two faint glow pixels left of the lamp, of alpha 11 at (1, 8)
    // and 10 at (0, 8): the hit test takes alpha above 10.
    list.push_back({"gui/btn/lamp_off.zar", 16, 16, [](Canvas& c) {
                        c.ring(8.0f, 8.0f, 0.0f, 6.0f, rgb(70, 66, 40));
                        c.ring(8.0f, 8.0f, 5.0f, 6.0f, panelDark);
                    }});
    list.push_back({"gui/btn/lamp_on.zar", 16, 16,
                    [](Canvas& c) {
                        c.ring(8.0f, 8.0f, 0.0f, 6.0f, rgb(250, 230, 90));
                        c.ring(8.0f, 8.0f, 5.0f, 6.0f, panelDark);
                        c.set(0, 8, Color{90, 230, 250, glowMark});
                        c.set(1, 8, Color{90, 230, 250, glowMark + 1});
                    },
                    [](std::string& record) { setGlowAlpha(record); }});
    return list;
}

// The name an artwork file is looked up by: the file name without a
// ".zar" the cache appends itself ("picker.zar" is loaded by its full name).
inline std::string lookupName(const Artwork& a) {
    const std::string ext = ".zar";
    if (a.file.find('/') == std::string::npos) return a.file;
    return a.file.substr(0, a.file.size() - ext.size());
}

// The picture of an artwork entry as drawn, before it is written.
inline RefPtr<Image32> paint(const Artwork& a) {
    Canvas canvas(a.width, a.height);
    a.paint(canvas);
    return RefPtr<Image32>::share(canvas.image());
}

// ---------------------------------------------------------------- style

// A colour key of the style file: the text written and the colour (as
// bytes) it stands for.
struct ColorEntry {
    const char* key;
    const char* text;
    Color color;
};

inline const std::vector<ColorEntry>& colorEntries() {
    static const std::vector<ColorEntry> list = {
        {"color_textTBD", "ColorVector(0.9, 0.1, 0.1)", rgb(229, 25, 25)},
        {"color_buttonYellow", "Color(220, 180, 40)", rgb(220, 180, 40)},
        {"color_zemText", "Color(240, 236, 220)", rgb(240, 236, 220)},
        {"color_consoleGreen", "Color(80, 230, 40)", rgb(80, 230, 40)},
        {"color_consoleSelect", "ColorVector(1, 0.95, 0.5)", rgb(255, 242, 127)},
        {"color_panelLight", "Color(150, 160, 170)", panelLight},
        {"color_panelFace", "Color(88, 96, 104)", panelFace},
        {"color_panelShadow", "Color(44, 48, 56)", panelShadow},
        {"color_panelDkShadow", "Color(12, 14, 18)", panelDark},
        {"color_buttonText", "Color(230, 220, 120)", accent},
        {"color_titlebarFill", "ColorVector(0.2, 0.3, 0.55)", rgb(51, 76, 140)},
        {"color_titlebarText", "Color(250, 250, 250)", rgb(250, 250, 250)},
        {"color_windowFill", "Color(20, 24, 30)", rgb(20, 24, 30)},
        {"color_windowText", "Color(200, 204, 196)", rgb(200, 204, 196)},
        {"color_selectionFill", "Color(60, 110, 180)", rgb(60, 110, 180)},
        {"color_selectionText", "Color(255, 255, 255)", rgb(255, 255, 255)},
    };
    return list;
}

// A number key and the value written.
struct NumberEntry {
    const char* key;
    float value;
    const char* text;
};
inline const std::vector<NumberEntry>& numberEntries() {
    static const std::vector<NumberEntry> list = {
        {"misc_blinkRate", 0.6f, "0.6"},
        {"misc_actionDelay", 0.35f, "0.35"},
        {"misc_repeatRate", 0.08f, "0.08"},
        {"misc_wallpaperTint", 0.5f, "0.5"},
    };
    return list;
}

inline const char* const styleFile = "gui/def_style.cfg";
// The same style with the brick wallpaper.
inline const char* const wallpaperStyleFile = "gui/wall_style.cfg";
inline const char* const wallpaperName = "gui/back/wallpaper";

// The text of a style file naming the generated data.
inline std::string styleText(const std::string& wallpaper = std::string()) {
    std::string s = "// The look of the GUI: generated data.\n";
    for (const NumberEntry& n : numberEntries()) s += std::string(n.key) + " = " + n.text + "\n";
    for (const ColorEntry& c : colorEntries()) s += std::string(c.key) + " = \"" + c.text + "\"\n";
    for (const FontSpec& f : fonts()) s += std::string(f.key) + " = " + f.file + "\n";
    for (const CursorSpec& c : cursors())
        s += std::string(c.key) + " = {Cursor(\"" + c.image + "\", Point(" + std::to_string(c.hotSpot.x) + ", " +
             std::to_string(c.hotSpot.y) + "))}\n";
    s += "misc_wallpaper = \"" + wallpaper + "\"\n";
    return s;
}

// ---------------------------------------------------------------- text

// Marked-up help text of the given number of paragraphs: headings in
// colour, paragraphs in every justification, hot keys, tab columns,
// highlighted words and, when asked, an icon; about 440 characters a
// paragraph.
inline std::string helpText(int32_t paragraphs, bool icons = true) {
    static const char* const words[] = {"squad", "orders", "cover", "the", "map", "turn", "and", "move",
                                        "press", "scroll", "a", "window", "of", "your", "points", "to",
                                        "fire", "crouch", "enemy", "view", "each", "options", "is", "with"};
    static const char* const justify[] = {"<Jl>", "<Jj>", "<Jc>", "<Jr>", "<Jj>"};
    static const char* const colours[] = {"<Cy>", "<Cc>", "<Co>", "<rgb:200,160,255>", "<Cg>"};
    std::string s;
    uint32_t seed = 7;
    auto next = [&seed](uint32_t n) {
        seed = seed * 214013u + 2531011u;
        return (seed >> 16 & 0x7FFF) % n;
    };
    for (int32_t p = 0; p < paragraphs; ++p) {
        s += "<default>";
        s += colours[p % 5];
        s += "<b+>Section ~" + std::to_string(p + 1) + "<b-><C->\n";
        s += justify[p % 5];
        for (int32_t w = 0; w < 56; ++w) {
            if (w % 17 == 5) s += "<L>";
            if (w % 17 == 9) s += "<C->";
            if (w % 23 == 11) s += "~";
            s += words[next(24)];
            s += w % 13 == 12 ? ".  " : " ";
        }
        s += "\n<Jl><tabwidth:12>Key\tAction\tCost\n";
        s += icons ? "~F\tfire <img:gui/misc/file.zar> burst\t<Cr>4<C->\n\n" : "~F\tfire burst\t<Cr>4<C->\n\n";
    }
    return s;
}

// ---------------------------------------------------------------- files

// Writes every file under the folder.
inline void writeFiles(const std::string& folder) {
    for (const FontSpec& f : fonts()) {
        RefPtr<StringFile> file(new StringFile);
        {
            BOStream out(file.get());
            TargaFormat::write(fontSheet(f).get(), out, true);
        }
        tool_files::writeFile(folder + "/" + f.file, tool_files::bytesOf(file.get()));
    }
    for (const Artwork& a : artwork()) {
        RefPtr<ImageZAR> zar(ImageZAR::create(paint(a).get(), false));
        if (!zar) continue;
        RefPtr<StringFile> file(new StringFile);
        {
            BOStream out(file.get());
            zar->write(out);
        }
        std::string bytes = tool_files::bytesOf(file.get());
        if (a.patch) a.patch(bytes);
        tool_files::writeFile(folder + "/" + a.file, bytes);
    }
    tool_files::writeFile(folder + "/" + styleFile, styleText());
    tool_files::writeFile(folder + "/" + wallpaperStyleFile, styleText(wallpaperName));
}

}  // namespace gui_data
