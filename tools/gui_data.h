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
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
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
    // The descender rows at one pixel each, however tall the rest (0: as
    // tall as the rest).
    int32_t descenderScale = 0;
};

inline const std::vector<FontSpec>& fonts() {
    static const std::vector<FontSpec> list = {
        {"font_normal", "gui/fonts/normal.tga", 1, 1, true, false},
        {"font_console", "gui/fonts/console.tga", 1, 1, false, false},
        {"font_consoleOutline", "gui/fonts/console_outline.tga", 1, 1, false, true},
        {"font_consoleLarge", "gui/fonts/console_large.tga", 2, 2, false, false},
        {"font_lite", "gui/fonts/lite.tga", 1, 1, false, false},
        // Sized for the windows' boxes: the medium font holds "Take This
        // One" in a 114 px label and "6 AP" in the hand's 16 px row; the
        // large one "Custom Campaign" in 170 px and the menu title's 18 px.
        {"font_medium", "gui/fonts/medium.tga", 1, 2, true, false, 1},
        {"font_large", "gui/fonts/large.tga", 2, 2, false, false},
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
inline int32_t descenderScale(const FontSpec& f) { return f.descenderScale > 0 ? f.descenderScale : f.scaleY; }
// A blank row above the pattern of the one-to-one fonts (the descender rows
// end the cell), so they fit the windows' 10 px text rows; the taller fonts
// fill their cells.
inline int32_t topBlank(const FontSpec& f) { return f.scaleY == 1 ? 1 : 0; }
inline int32_t fontHeight(const FontSpec& f) {
    return gui_glyphs::ascent * f.scaleY + (gui_glyphs::rows - gui_glyphs::ascent) * descenderScale(f) + topBlank(f) +
           2 * border(f);
}
// A cell: the drawn pattern, its outline, and the spacing column that
// carries the marker.
inline int32_t cellWidth(const FontSpec& f, int32_t code) {
    const char* p = gui_glyphs::pattern(code);
    if (!p) return 0;
    return gui_glyphs::patternWidth(p) * f.scaleX + (f.bold ? 1 : 0) + 2 * border(f) + 1;
}

// Bold widens each run of ink one pixel to the right, except where that
// pixel would touch the next run: a one-pixel gap (the strokes of "m" and
// "w", the point of "V") stays open instead of closing into a block.
template <class At>
inline bool boldInk(const FontSpec& f, At at, int32_t gx) {
    return at(gx) || (f.bold && at(gx - 1) && !at(gx + 1));
}

// Ink of the drawn glyph at a pixel of its box (the cell without its
// spacing column): the pattern scaled, widened when bold.
inline bool glyphInk(const FontSpec& f, const char* p, int32_t x, int32_t y) {
    const int32_t gx = x - border(f), gy = y - topBlank(f) - border(f);
    if (gx < 0 || gy < 0) return false;
    const int32_t above = gui_glyphs::ascent * f.scaleY;
    const int32_t row = gy < above ? gy / f.scaleY : gui_glyphs::ascent + (gy - above) / descenderScale(f);
    auto at = [&](int32_t px) { return px >= 0 && gui_glyphs::ink(p, px / f.scaleX, row); };
    return boldInk(f, at, gx);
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

// Painting on a transparent 32-bit picture. Everything that reaches a pixel
// is integer arithmetic (the rings' float tests are exact), so a picture
// comes out the same from every build.
class Canvas {
public:
    Canvas(int32_t width, int32_t height) : image_(Image32::create(width, height)), access_(image_.get()) {}

    int32_t width() const { return image_->width(); }
    int32_t height() const { return image_->height(); }
    bool inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width() && y < height(); }

    void set(int32_t x, int32_t y, const Color& c) {
        if (inside(x, y)) image_->setWord(x, y, c.word());
    }
    Color get(int32_t x, int32_t y) const { return inside(x, y) ? Color::fromWord(image_->word(x, y)) : Color{}; }
    // Paints c over the pixel with weight alpha (0 to 255); a transparent
    // pixel takes c with that alpha, premultiplied as the picture's pixels
    // are (a channel above the alpha would read back as opaque).
    void blend(int32_t x, int32_t y, const Color& c, int32_t alpha) {
        if (!inside(x, y)) return;
        const Color under = get(x, y);
        if (under.a == 0) {
            auto pre = [alpha](uint8_t v) { return uint8_t((v * alpha + 127) / 255); };
            set(x, y, Color{pre(c.b), pre(c.g), pre(c.r), uint8_t(alpha)});
            return;
        }
        auto mixed = [alpha](uint8_t a, uint8_t b) { return uint8_t((a * (255 - alpha) + b * alpha + 127) / 255); };
        set(x, y, Color{mixed(under.b, c.b), mixed(under.g, c.g), mixed(under.r, c.r), under.a});
    }
    void fill(const Rect& r, const Color& c) {
        const int32_t left = std::max(r.left, 0), right = std::min(r.right, width());
        for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, height()); ++y)
            for (int32_t x = left; x < right; ++x) image_->setWord(x, y, c.word());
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
    // The same in halves of a pixel: centre (cx2 / 2, cy2 / 2), radii
    // inner2 / 2 and outer2 / 2, integers throughout.
    void ring2(int32_t cx2, int32_t cy2, int32_t inner2, int32_t outer2, const Color& c) {
        const int32_t reach = outer2 / 2 + 1;
        for (int32_t y = cy2 / 2 - reach; y <= cy2 / 2 + reach; ++y)
            for (int32_t x = cx2 / 2 - reach; x <= cx2 / 2 + reach; ++x) {
                const int32_t dx = 2 * x + 1 - cx2, dy = 2 * y + 1 - cy2, d2 = dx * dx + dy * dy;
                if (d2 >= inner2 * inner2 && d2 <= outer2 * outer2) set(x, y, c);
            }
    }
    void disc(int32_t cx2, int32_t cy2, int32_t r2, const Color& c) { ring2(cx2, cy2, 0, r2, c); }
    // A straight line, both ends drawn.
    void line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const Color& c, int32_t thick = 1) {
        const int32_t dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0), sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        int32_t err = dx + dy;
        for (;;) {
            fill(Rect{x0 - (thick - 1) / 2, y0 - (thick - 1) / 2, x0 + thick / 2 + 1, y0 + thick / 2 + 1}, c);
            if (x0 == x1 && y0 == y1) break;
            const int32_t e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y0 += sy;
            }
        }
    }

    Image32* image() const { return image_.get(); }

private:
    RefPtr<Image32> image_;
    PixelAccess access_;
};

// Whose a picture is: the program's goes into the demo data set (and the
// GUI tests may use it too), a test's only into the tests' folders.
enum class Owner { test, program };

// One picture of the data: its file name, its painter, and optionally a
// change to the written record (for what the encoder cannot make); whose it
// is, the screen that shows it and where that screen places it.
struct Artwork {
    std::string file;
    int32_t width, height;
    std::function<void(Canvas&)> paint;
    std::function<void(std::string&)> patch = nullptr;
    Owner owner = Owner::test;
    std::string screen = "tests";
    std::string place = "";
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
    // The engine's own pictures are the program's as well.
    static const std::map<std::string, std::pair<const char*, const char*>> program = {
        {"gui/cursors/normal.zar", {"every screen", "the style's normal cursor"}},
        {"gui/cursors/caret.zar", {"every screen", "the style's text caret cursor"}},
        {"gui/cursors/wait.zar", {"every screen", "the style's wait cursor"}},
        {"gui/btn/scrollu_up.zar", {"every screen", "scroll bar, top arrow"}},
        {"gui/btn/scrollu_dn.zar", {"every screen", "scroll bar, top arrow pressed"}},
        {"gui/btn/scrolld_up.zar", {"every screen", "scroll bar, bottom arrow"}},
        {"gui/btn/scrolld_dn.zar", {"every screen", "scroll bar, bottom arrow pressed"}},
        {"gui/misc/file.zar", {"every screen", "file dialog, file rows"}},
        {"gui/misc/folder.zar", {"every screen", "file dialog, folder rows"}},
        {"gui/misc/device.zar", {"every screen", "file dialog, device rows"}},
        {"picker.zar", {"every screen", "colour picker, the chosen point"}},
        {"notch.zar", {"every screen", "colour picker, the brightness notch"}},
        {"gui/btn/check_up.zar", {"every screen", "game check box, unchecked; label at its right"}},
        {"gui/btn/check_dn.zar", {"every screen", "game check box, checked"}},
    };
    for (Artwork& a : list) {
        const auto it = program.find(a.file);
        if (it == program.end()) continue;
        a.owner = Owner::program;
        a.screen = it->second.first;
        a.place = it->second.second;
    }
    return list;
}

// The name an artwork file is looked up by: the file name without a
// ".zar" the cache appends itself ("picker.zar" is loaded by its full name).
inline std::string lookupName(const Artwork& a) {
    const std::string ext = ".zar";
    if (a.file.find('/') == std::string::npos) return a.file;
    if (a.file.size() < ext.size() || a.file.compare(a.file.size() - ext.size(), ext.size(), ext) != 0) return a.file;
    return a.file.substr(0, a.file.size() - ext.size());
}

// The picture of an artwork entry as drawn, before it is written.
inline RefPtr<Image32> paint(const Artwork& a) {
    Canvas canvas(a.width, a.height);
    a.paint(canvas);
    return RefPtr<Image32>::share(canvas.image());
}

// ---------------------------------------------------------------- the program's artwork

// The look of every screen: slate panels lit from the upper left, recessed
// wells where a screen shows lists and texts, amber accents, labels in the
// generated fonts. Only integer arithmetic reaches a pixel.

inline Color shade(const Color& c, int32_t delta) {
    auto ch = [delta](uint8_t v) { return uint8_t(std::clamp(int32_t(v) + delta, 0, 255)); };
    return Color{ch(c.b), ch(c.g), ch(c.r), c.a};
}
// a towards b by t / 256.
inline Color mix(const Color& a, const Color& b, int32_t t) {
    auto ch = [t](uint8_t x, uint8_t y) { return uint8_t((x * (256 - t) + y * t) >> 8); };
    return Color{ch(a.b, b.b), ch(a.g, b.g), ch(a.r, b.r), 255};
}
inline Rect inset(const Rect& r, int32_t d) { return Rect{r.left + d, r.top + d, r.right - d, r.bottom - d}; }

inline constexpr Color wellFill = rgb(20, 24, 30);
inline constexpr Color amberDeep = rgb(150, 110, 30);
inline constexpr Color transparent{0, 0, 0, 0};

// Width of a text in a generated font.
inline int32_t textWidth(const std::string& text, const FontSpec& f) {
    int32_t w = 0;
    for (const char ch : text) w += cellWidth(f, uint8_t(ch));
    return w;
}

// The ink of a glyph's box (its cell without the spacing column), row by
// row: glyphInk for every pixel, with the pattern read once.
inline std::vector<uint8_t> glyphMask(const FontSpec& f, const char* p) {
    const int32_t pw = gui_glyphs::patternWidth(p), h = fontHeight(f);
    std::vector<uint8_t> cells(size_t(pw) * gui_glyphs::rows);
    for (int32_t r = 0; r < gui_glyphs::rows; ++r)
        for (int32_t col = 0; col < pw; ++col) cells[size_t(r * pw + col)] = gui_glyphs::ink(p, col, r);
    const int32_t box = pw * f.scaleX + (f.bold ? 1 : 0) + 2 * border(f);
    std::vector<uint8_t> mask(size_t(box) * size_t(h));
    for (int32_t y = 0; y < h; ++y) {
        const int32_t gy = y - 1 - border(f);
        if (gy < 0 || gy / f.scaleY >= gui_glyphs::rows) continue;
        const uint8_t* row = &cells[size_t(gy / f.scaleY * pw)];
        auto at = [&](int32_t px) { return px >= 0 && px / f.scaleX < pw && row[px / f.scaleX]; };
        for (int32_t x = 0; x < box; ++x) {
            const int32_t gx = x - border(f);
            mask[size_t(y * box + x)] = gx >= 0 && boldInk(f, at, gx);
        }
    }
    return mask;
}

// A text in a generated font with its top left at (x, y), drawn as the font
// sheet draws it, with a dark drop shadow shadowDepth pixels deep down and
// right (0: none).
inline void drawText(Canvas& c, int32_t x, int32_t y, const std::string& text, const FontSpec& f, const Color& ink,
                     int32_t shadowDepth = 1) {
    const int32_t h = fontHeight(f);
    for (int32_t pass = shadowDepth > 0 ? 0 : 1; pass < 2; ++pass) {
        int32_t left = x;
        for (const char ch : text) {
            const char* p = gui_glyphs::pattern(uint8_t(ch));
            if (!p) continue;
            const int32_t w = cellWidth(f, uint8_t(ch)), box = w - 1;
            const std::vector<uint8_t> mask = glyphMask(f, p);
            for (int32_t gy = 0; gy < h; ++gy)
                for (int32_t gx = 0; gx < box; ++gx) {
                    if (!mask[size_t(gy * box + gx)]) continue;
                    if (pass == 0)
                        for (int32_t d = 1; d <= shadowDepth; ++d) c.set(left + gx + d, y + gy + d, panelDark);
                    else
                        c.set(left + gx, y + gy, ink);
                }
            left += w;
        }
    }
}

// The text centred in a rectangle.
inline void drawTextCentred(Canvas& c, const Rect& r, const std::string& text, const FontSpec& f, const Color& ink,
                            int32_t shadow = 1) {
    const int32_t x = r.left + (r.right - r.left - textWidth(text, f)) / 2;
    const int32_t y = r.top + (r.bottom - r.top - fontHeight(f)) / 2;
    drawText(c, x, y, text, f, ink, shadow);
}

// Brushed slate: brighter towards the upper left, a faint groove every
// fourth row.
inline void slate(Canvas& c, const Rect& r, const Color& base) {
    const int32_t span = std::max(1, (r.right - r.left) + (r.bottom - r.top));
    for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, c.height()); ++y) {
        const int32_t groove = (y - r.top) % 4 == 3 ? -4 : 0;
        for (int32_t x = std::max(r.left, 0); x < std::min(r.right, c.width()); ++x) {
            const int32_t lit = ((r.right - x) + (r.bottom - y)) * 30 / span - 15;
            c.set(x, y, shade(base, lit + groove));
        }
    }
}

// A raised slate panel with a two-pixel bevel.
inline void raised(Canvas& c, const Rect& r, const Color& base = panelFace) {
    slate(c, r, base);
    c.bevel(r, panelLight, panelDark);
    c.bevel(inset(r, 1), shade(base, 28), panelShadow);
}

// A recessed well (lists, texts, pictures): dark, lit on its lower right.
inline void well(Canvas& c, const Rect& r) {
    c.fill(r, wellFill);
    c.bevel(r, panelDark, panelLight);
    c.bevel(inset(r, 1), rgb(8, 10, 12), panelShadow);
}

// The description pane's paper (its 288 by 180 box at `at`): light enough
// for the pane's black texts.
inline constexpr Color descriptionPaperColor = rgb(196, 202, 172);
inline void descriptionPaper(Canvas& c, const Point& at) {
    const Rect r{at.x, at.y, at.x + 288, at.y + 178};
    c.fill(r, descriptionPaperColor);
    c.bevel(r, panelDark, panelLight);
}

// An amber rule with its shadow below.
inline void rule(Canvas& c, int32_t x0, int32_t x1, int32_t y) {
    c.fill(Rect{x0, y, x1, y + 1}, accent);
    c.fill(Rect{x0, y + 1, x1, y + 2}, amberDeep);
}

// A rivet: a small lit dome.
inline void rivet(Canvas& c, int32_t x, int32_t y) {
    c.disc(2 * x, 2 * y, 5, panelDark);
    c.disc(2 * x - 1, 2 * y - 1, 3, panelLight);
}

// Corners cut off, so a plate reads as rounded.
inline void roundCorners(Canvas& c) {
    const int32_t w = c.width(), h = c.height();
    for (const Point& p : {Point{0, 0}, Point{1, 0}, Point{0, 1}, Point{w - 1, 0}, Point{w - 2, 0}, Point{w - 1, 1},
                           Point{0, h - 1}, Point{1, h - 1}, Point{0, h - 2}, Point{w - 1, h - 1}, Point{w - 2, h - 1},
                           Point{w - 1, h - 2}})
        c.set(p.x, p.y, transparent);
}

// A screen or dialog background: a slate plate with rivets, an optional
// amber rule under its title band and wells where the screen shows its
// lists, texts and pictures.
struct Back {
    std::vector<Rect> wells;
    int32_t ruleY = -1;
    // Pages whose windows write headings straight on the panel take a dark
    // face, so that the headings keep their contrast.
    Color face = panelFace;
};
inline void background(Canvas& c, const Back& b) {
    const int32_t w = c.width(), h = c.height();
    raised(c, Rect{0, 0, w, h}, b.face);
    if (w >= 60 && h >= 40) {
        c.bevel(Rect{4, 4, w - 4, h - 4}, panelShadow, shade(b.face, 24));
        for (const Point& p : {Point{9, 9}, Point{w - 10, 9}, Point{9, h - 10}, Point{w - 10, h - 10}})
            rivet(c, p.x, p.y);
    }
    if (b.ruleY >= 0) rule(c, 14, w - 14, b.ruleY);
    for (const Rect& r : b.wells) well(c, Rect{r.left - 2, r.top - 2, r.right + 2, r.bottom + 2});
}

// The eleven tints of the game buttons' faces.
inline const Color& faceTint(int32_t i) {
    static const Color tints[11] = {rgb(176, 132, 40), rgb(70, 110, 160), rgb(80, 140, 90),  rgb(150, 70, 60),
                                    rgb(120, 90, 150), rgb(60, 130, 140), rgb(160, 150, 70), rgb(110, 110, 120),
                                    rgb(170, 100, 50), rgb(90, 120, 60),  rgb(140, 80, 120)};
    return tints[i % 11];
}

// The three sizes of the game buttons: the label's left edge sets the
// badge left of it. A small face is as wide as the dialogs that set two of
// them side by side allow (110 pixels apart), so that its label has room.
struct ButtonSize {
    const char* kind;
    int32_t width, height, labelLeft;
};
inline const ButtonSize& buttonSize(int32_t kind) {
    static const ButtonSize sizes[3] = {{"big", 240, 42, 57}, {"med", 160, 24, 32}, {"small", 110, 24, 32}};
    return sizes[std::clamp(kind, 0, 2)];
}

// A blank face: a rounded slate plate with a lamp badge in the tint left of
// the label and an amber line under the label.
inline void gameFace(Canvas& c, const ButtonSize& s, const Color& tint) {
    // A dark face, so the label's yellow stands out from it.
    raised(c, Rect{0, 0, s.width, s.height}, panelShadow);
    const Rect badge{5, 4, s.labelLeft - 5, s.height - 4};
    slate(c, badge, tint);
    c.bevel(badge, shade(tint, 60), shade(tint, -70));
    const int32_t cx = (badge.left + badge.right), cy = (badge.top + badge.bottom), r = std::min(badge.right - badge.left, badge.bottom - badge.top) - 4;
    c.disc(cx, cy, r, shade(tint, -40));
    c.disc(cx - 1, cy - 1, r - 3, shade(tint, 50));
    c.fill(Rect{s.labelLeft, s.height - 5, s.width - 8, s.height - 4}, amberDeep);
    roundCorners(c);
}

// The overlays drawn over a face: up a sheen along the top and left, down a
// shadow over the whole face with the bevel turned in.
inline void faceOverlay(Canvas& c, const ButtonSize& s, bool down) {
    const int32_t w = s.width, h = s.height;
    if (down) {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) c.blend(x, y, panelDark, 96);
        c.bevel(Rect{0, 0, w, h}, panelDark, panelLight);
        c.bevel(Rect{1, 1, w - 1, h - 1}, Color{18, 14, 12, 200}, transparent);
    } else {
        // No sheen over the face: drawn through the picture's mask it came
        // out as a white band over the label's top rows.
        // Premultiplied white: as bright as the line is opaque.
        c.fill(Rect{2, 1, w - 2, 2}, Color{150, 150, 150, 160});
        c.fill(Rect{1, 2, 2, h - 2}, Color{112, 112, 112, 120});
    }
    roundCorners(c);
}

// A square image button: raised, or pressed in with an amber rim (checked).
inline void plate(Canvas& c, bool down, const Color& base = panelFace) {
    const int32_t w = c.width(), h = c.height();
    if (down) {
        slate(c, Rect{0, 0, w, h}, shade(base, -22));
        c.bevel(Rect{0, 0, w, h}, panelDark, panelLight);
        c.bevel(Rect{1, 1, w - 1, h - 1}, accent, amberDeep);
    } else {
        raised(c, Rect{0, 0, w, h}, base);
    }
}

// An icon from a pattern centred in the picture, nudged down and right when
// pressed.
inline void icon(Canvas& c, const char* p, bool down, const Color& ink = accent) {
    const int32_t w = gui_glyphs::patternWidth(p);
    int32_t rows = 1;
    for (const char* q = p; *q; ++q) rows += *q == '/';
    const int32_t shift = down ? 1 : 0;
    const int32_t x = (c.width() - w) / 2 + shift, y = (c.height() - rows) / 2 + shift;
    c.pattern(x + 1, y + 1, p, {{'#', panelDark}});
    c.pattern(x, y, p, {{'#', ink}});
}

// The digit strips of the spinners: fourteen cells of one width, 0 to 9,
// three stages of a rolling drum and the minus; amber on dark.
inline constexpr int32_t spinGlyphs = 14;
inline void digitStrip(Canvas& c, int32_t cell, int32_t scale) {
    const int32_t h = c.height();
    for (int32_t i = 0; i < spinGlyphs; ++i) {
        const Rect box{i * cell, 0, (i + 1) * cell, h};
        c.fill(box, wellFill);
        c.bevel(box, panelDark, panelShadow);
        const int32_t gw = 5 * scale, gh = 7 * scale, left = box.left + (cell - gw) / 2, top = (h - gh) / 2;
        if (i < 10) {
            const char* p = gui_glyphs::pattern('0' + i);
            for (int32_t y = 0; y < gh; ++y)
                for (int32_t x = 0; x < gw; ++x)
                    if (gui_glyphs::ink(p, x / scale, y / scale)) c.set(left + x, top + y, accent);
        } else if (i < 13) {
            // The drum between two digits: bars half a glyph apart, sliding
            // down by a quarter of that each stage.
            const int32_t offset = (i - 9) * (gh / 2) / 4;
            for (int32_t bar = -1; bar < 2; ++bar) {
                const int32_t y = top + offset + bar * gh / 2;
                c.fill(Rect{left, std::max(y, 1), left + gw, std::min(y + scale, h - 1)}, amberDeep);
            }
        } else {
            c.fill(Rect{left, top + gh / 2 - scale / 2, left + gw, top + gh / 2 - scale / 2 + scale}, accent);
        }
    }
}

// A tab row: one picture per selected tab, the labels drawn into it; the
// selected tab raised and joined to the page below, the others sunk.
struct Tab {
    Rect area;
    std::string label;
};
// A row of tabs; the labels are drawn only where no window draws its own
// (an empty label draws none).
inline void tabRow(Canvas& c, const std::vector<Tab>& tabs, int32_t selected, const FontSpec& f) {
    for (int32_t i = 0; i < int32_t(tabs.size()); ++i) {
        const Rect& r = tabs[size_t(i)].area;
        const bool on = i == selected;
        const Rect body{r.left, r.top + (on ? 0 : 3), r.right, r.bottom};
        // Dark faces: the windows write their labels over them.
        slate(c, body, on ? panelShadow : shade(panelShadow, -16));
        c.bevel(body, on ? panelLight : panelShadow, panelDark);
        if (on) {
            c.fill(Rect{r.left + 1, r.bottom - 1, r.right - 1, r.bottom}, panelShadow);
            rule(c, r.left + 4, r.right - 4, r.top + 2);
        }
        if (!tabs[size_t(i)].label.empty())
            drawTextCentred(c, Rect{body.left, body.top, body.right, body.bottom}, tabs[size_t(i)].label, f,
                            on ? accent : rgb(160, 160, 150));
    }
}

// A skyline at dusk over the lower part of a picture: sky from `top` to
// `bottom` colour, a sun disc, blocks of towers with lit windows, all from
// one seed.
inline void skyline(Canvas& c, const Color& top, const Color& bottom, const Color& sun, uint32_t seed) {
    const int32_t w = c.width(), h = c.height(), horizon = h * 3 / 4;
    for (int32_t y = 0; y < h; ++y) c.fill(Rect{0, y, w, y + 1}, mix(top, bottom, std::min(256, y * 256 / horizon)));
    c.disc(w * 3 / 2, horizon * 2 - h / 3, h / 6, sun);
    uint32_t state = seed;
    auto next = [&state](uint32_t n) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % n;
    };
    for (int32_t layer = 0; layer < 2; ++layer) {
        const Color body = layer == 0 ? mix(bottom, panelShadow, 140) : rgb(16, 18, 24);
        int32_t x = -int32_t(next(40));
        while (x < w) {
            const int32_t bw = 30 + int32_t(next(60)) - layer * 6;
            const int32_t bh = h / 12 + int32_t(next(uint32_t(h / 4))) - layer * h / 20;
            const int32_t top_ = horizon - bh + layer * h / 10;
            c.fill(Rect{x, top_, x + bw, h}, body);
            if (next(3) == 0) c.fill(Rect{x + bw / 2 - 1, top_ - h / 20, x + bw / 2 + 1, top_}, body);
            if (layer == 1)
                for (int32_t wy = top_ + 6; wy < h - 8; wy += 9)
                    for (int32_t wx = x + 4; wx < x + bw - 5; wx += 8)
                        if (next(5) == 0) c.fill(Rect{wx, wy, wx + 3, wy + 4}, mix(accent, sun, 90));
            x += bw + int32_t(next(12));
        }
    }
}

// The game's title in big letters with an outline.
inline void bigTitle(Canvas& c, int32_t centreX, int32_t top, const std::string& text, int32_t scale) {
    const FontSpec big{"", "", scale, scale, true, false};
    // The cells' one spacing column is lost under a letter's shadow (half
    // the scale deep) at this size: "LOST" read "LDST". Each letter stands
    // 13 of the scale's 16 pixels apart, clear of the shadow before it (at
    // 12 the program's dithered title differed from its file, beyond the
    // end-to-end checks' allowance, at one letter's corner).
    const int32_t gap = scale * 13 / 16;
    const int32_t width = textWidth(text, big) + gap * std::max(int32_t(text.size()) - 1, 0);
    int32_t x = std::max(centreX - width / 2, 24);
    for (const char ch : text) {
        drawText(c, x, top, std::string(1, ch), big, accent, scale / 2);
        x += cellWidth(big, uint8_t(ch)) + gap;
    }
}

// An emblem for a rule id: a framed disc on a panel with the id's initials
// (its first letter and the next capital or digit).
inline std::string initials(const std::string& id) {
    std::string s;
    for (size_t i = 0; i < id.size() && s.size() < 2; ++i) {
        const char ch = id[i];
        if (i == 0 || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) s += char(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
    }
    return s;
}
inline void emblem(Canvas& c, const std::string& id, const std::string& label) {
    const int32_t w = c.width(), h = c.height();
    uint32_t hash = 2166136261u;
    for (const char ch : id) hash = (hash ^ uint8_t(ch)) * 16777619u;
    const Color tint = faceTint(int32_t(hash % 11));
    raised(c, Rect{0, 0, w, h}, shade(panelFace, -20));
    const int32_t r = std::min(w, h) - 16;
    c.disc(w, h, r + 4, panelDark);
    c.disc(w, h, r, tint);
    c.ring2(w, h, r - 6, r - 2, shade(tint, 60));
    const FontSpec big{"", "", 4, 4, true, false};
    drawTextCentred(c, Rect{0, 0, w, h}, label.empty() ? initials(id) : label, big, accent);
}

// A portrait: head and shoulders in a frame, face and clothes from the name.
inline void portrait(Canvas& c, const std::string& name) {
    const int32_t w = c.width(), h = c.height();
    uint32_t hash = 2166136261u;
    for (const char ch : name) hash = (hash ^ uint8_t(ch)) * 16777619u;
    for (int32_t y = 0; y < h; ++y) c.fill(Rect{0, y, w, y + 1}, mix(rgb(60, 70, 90), rgb(20, 24, 32), y * 256 / h));
    const Color skin[4] = {rgb(224, 180, 150), rgb(190, 140, 100), rgb(140, 96, 64), rgb(96, 66, 46)};
    const Color cloth = faceTint(int32_t(hash % 11));
    const Color face = skin[(hash >> 4) % 4];
    c.disc(w, h * 2 + h / 2, w * 3 / 4, cloth);
    c.fill(Rect{w / 2 - w / 10, h / 2, w / 2 + w / 10, h * 3 / 4}, shade(face, -20));
    c.disc(w, h * 4 / 5, w * 2 / 5, face);
    c.disc(w, h * 4 / 5 - w / 5, w * 2 / 5, shade(cloth, -60 + int32_t((hash >> 8) % 40)));
    c.disc(w, h * 4 / 5 + w / 8, w * 3 / 10, face);
    // Eyes grow with the picture (the selection's portrait is 425 wide).
    const int32_t eye = std::max(3, w / 40);
    c.disc(w - w / 5, h * 4 / 5, eye, panelDark);
    c.disc(w + w / 5, h * 4 / 5, eye, panelDark);
    c.bevel(Rect{0, 0, w, h}, panelLight, panelDark);
    c.bevel(Rect{1, 1, w - 1, h - 1}, accent, amberDeep);
}

// The aimed-shot dialog's body pictures. Each physical type has its own
// shape, drawn in the band between the dialog's two label columns (x 108 to
// 256 of the picture) on a transparent ground, so the labels lie on the
// dialog's well and never on the body. Where each of the eight hit
// locations lies on the picture goes into "gui/target/<type>.txt"; the
// dialog draws its markers there and a line from each label to its marker.
inline constexpr int32_t targetBandLeft = 108, targetBandRight = 256;
struct TargetBody {
    // Pixel points of locations 1 to 8, in the rules' order: torso, head,
    // eyes, right arm, left arm, groin, left leg, right leg. A beast's pair
    // of legs shares one point, as it shares one phrase.
    std::vector<Point> markers;
    std::function<void(Canvas&)> draw;
};
inline TargetBody targetBody(const std::string& type) {
    const int32_t cx = (targetBandLeft + targetBandRight) / 2;
    const Color body = rgb(70, 110, 120), edge = rgb(140, 210, 220);
    auto limb = [body, edge](Canvas& c, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t t) {
        c.line(x0, y0, x1, y1, edge, t + 2);
        c.line(x0, y0, x1, y1, body, t);
    };
    auto head = [body, edge](Canvas& c, int32_t x, int32_t y, int32_t r) {
        c.disc(2 * x, 2 * y, 2 * r + 2, edge);
        c.disc(2 * x, 2 * y, 2 * r, body);
    };
    if (type == "Cockroach")
        return {{{cx - 14, 108}, {cx + 40, 118}, {cx + 50, 108}, {cx + 18, 172}, {cx + 18, 172}, {cx - 4, 134},
                 {cx - 40, 172}, {cx - 40, 172}},
                [=](Canvas& c) {
                    limb(c, cx - 60, 118, cx + 28, 118, 36);
                    for (int32_t i = 0; i < 6; ++i) {
                        const int32_t lx = cx - 48 + i * 14;
                        limb(c, lx, 130, lx + (i < 3 ? -10 : 8), 186, 4);
                    }
                    limb(c, cx + 50, 104, cx + 66, 66, 2);
                    limb(c, cx + 54, 106, cx + 70, 86, 2);
                    limb(c, cx - 62, 116, cx - 70, 104, 3);
                    head(c, cx + 44, 114, 13);
                }};
    if (type == "Dog")
        return {{{cx - 10, 110}, {cx + 44, 80}, {cx + 58, 72}, {cx + 18, 168}, {cx + 18, 168}, {cx - 8, 130},
                 {cx - 34, 168}, {cx - 34, 168}},
                [=](Canvas& c) {
                    limb(c, cx - 46, 116, cx + 24, 116, 28);
                    for (int32_t lx : {cx + 12, cx + 22, cx - 40, cx - 30}) limb(c, lx, 126, lx + 2, 186, 6);
                    limb(c, cx + 22, 110, cx + 40, 84, 14);
                    limb(c, cx - 46, 108, cx - 66, 76, 4);
                    head(c, cx + 48, 78, 13);
                    limb(c, cx + 56, 82, cx + 70, 90, 8);
                    limb(c, cx + 44, 66, cx + 40, 54, 5);
                }};
    if (type == "GiantRat")
        return {{{cx - 10, 130}, {cx + 30, 134}, {cx + 42, 126}, {cx + 14, 184}, {cx + 14, 184}, {cx - 4, 152},
                 {cx - 28, 180}, {cx - 28, 180}},
                [=](Canvas& c) {
                    limb(c, cx - 36, 142, cx + 18, 142, 26);
                    for (int32_t lx : {cx + 4, cx + 14, cx - 30, cx - 20}) limb(c, lx, 150, lx + 2, 188, 4);
                    limb(c, cx - 38, 148, cx - 56, 172, 3);
                    limb(c, cx - 56, 172, cx - 66, 206, 3);
                    head(c, cx + 34, 136, 12);
                    limb(c, cx + 42, 138, cx + 64, 146, 7);
                    head(c, cx + 28, 122, 5);
                }};
    if (type == "Oxlet")
        return {{{cx - 12, 100}, {cx + 38, 116}, {cx + 52, 100}, {cx + 16, 172}, {cx + 16, 172}, {cx - 8, 132},
                 {cx - 36, 172}, {cx - 36, 172}},
                [=](Canvas& c) {
                    limb(c, cx - 44, 112, cx + 22, 112, 44);
                    for (int32_t lx : {cx + 10, cx + 22, cx - 40, cx - 28}) limb(c, lx, 134, lx, 186, 10);
                    limb(c, cx - 50, 102, cx - 62, 142, 3);
                    head(c, cx + 44, 106, 16);
                    limb(c, cx + 38, 92, cx + 30, 70, 5);
                    limb(c, cx + 52, 92, cx + 66, 72, 5);
                }};
    if (type == "Object")
        return {{{cx, 132}, {cx - 10, 66}, {cx + 12, 110}, {cx - 32, 120}, {cx + 32, 144}, {cx - 4, 196},
                 {cx + 38, 196}, {cx - 38, 196}},
                [=](Canvas& c) {
                    c.fill(Rect{cx - 48, 58, cx + 48, 206}, edge);
                    c.fill(Rect{cx - 46, 60, cx + 46, 204}, body);
                    limb(c, cx - 46, 60, cx + 46, 204, 3);
                    limb(c, cx + 46, 60, cx - 46, 204, 3);
                }};
    // Humanoid, and any type without a shape of its own: a figure facing
    // the player, whose left arm and leg are on the picture's right.
    return {{{cx - 6, 96}, {cx - 8, 26}, {cx + 8, 40}, {cx - 36, 126}, {cx + 36, 126}, {cx + 5, 140},
             {cx + 16, 192}, {cx - 16, 192}},
            [=](Canvas& c) {
                limb(c, cx, 60, cx, 140, 26);
                limb(c, cx - 16, 70, cx - 40, 140, 8);
                limb(c, cx + 16, 70, cx + 40, 140, 8);
                limb(c, cx - 10, 140, cx - 18, 215, 10);
                limb(c, cx + 10, 140, cx + 18, 215, 10);
                head(c, cx, 36, 19);
            }};
}
inline void bodyOutline(Canvas& c, const std::string& type) { targetBody(type).draw(c); }
// "gui/target/<type>.txt": "{<location>} = {<x> <y>}" for locations 1 to 8.
inline std::string targetMarkerText(const std::string& type) {
    std::string s;
    const std::vector<Point> markers = targetBody(type).markers;
    for (size_t i = 0; i < markers.size(); ++i)
        s += "{" + std::to_string(i + 1) + "} = {" + std::to_string(markers[i].x) + " " +
             std::to_string(markers[i].y) + "}\n";
    return s;
}

// Cursor pictures: the role's shape in white with a black ring, and where it
// points.
struct GameCursor {
    const char* role;
    const char* shape;
    Point hotSpot;
};
inline const std::vector<GameCursor>& gameCursors() {
    // The scroll arrows are one shape turned eight ways (see cursorShape).
    static const std::vector<GameCursor> list = {
        {"hand", "...##..../..#oo#.../..#oo#.##./..#oo##oo#/..#oo#oo#o#/.##oooooo#o#/#oo#ooooooo#/#ooooooooo#./.#oooooooo#./..#ooooooo#./...#oooooo#./....#oooo#..", Point{5, 1}},
        {"skill", "....###..../...#ooo#.../..#o###o#../..#o#.#o#../...#..#o#../.....#o#.../....#o#..../....#o#..../....###..../....#o#..../....###....", Point{5, 0}},
        {"use", "#........../##........./#o#......../#oo#......./#ooo#....../#oooo#...../#ooooo#..../#oo####...../#o#..##...../##...#oo#.../.....#oooo#../......#oo#...", Point{0, 0}},
        {"attack", ".....###...../.....#o#...../.....#o#...../.....###...../............./####.....####/#oo#..#..#oo#/####.....####/............./.....###...../.....#o#...../.....#o#...../.....###.....", Point{6, 6}},
        {"attackFriendly", ".....###...../.....#o#...../.....#o#...../.....###...../............./####.###.####/#oo#.#o#.#oo#/####.###.####/............./.....###...../.....#o#...../.....#o#...../.....###.....", Point{6, 6}},
        {"move", "....###..../...#ooo#.../..#ooooo#../.#ooooooo#./#####o#####/....#o#..../....#o#..../...##o##.../..#ooooo#../...#####...", Point{5, 9}},
        {"run", "....###..../...#ooo#.../..#ooooo#../.#ooooooo#./#####o#####/...#ooo#.../..#ooooo#../.#ooooooo#./#####o#####/...##o##.../..#ooooo#../...#####...", Point{5, 11}},
        {"moveBad", "##.......##/#o#.....#o#/.#o#...#o#./..#o#.#o#../...#o#o#.../....#o#..../...#o#o#.../..#o#.#o#../.#o#...#o#./#o#.....#o#/##.......##", Point{5, 5}},
        {"cancelUse", "...#####.../..#ooooo#../.#oo###oo#./#oo#..#ooo#/#o#..#oo#o#/#o#.#oo#.o#/#o##oo#..o#/#ooo#..#oo#/.#oo###oo#./..#ooooo#../...#####...", Point{5, 5}},
        {"select", "#o#.....#o#/#o#.....#o#/###.....###/.........../.........../.....#...../.........../.........../###.....###/#o#.....#o#/#o#.....#o#", Point{5, 5}},
        {"speech", ".#########./#ooooooooo#/#o#o#o#o#o#/#ooooooooo#/#o#o#o#o#o#/#ooooooooo#/.####oo###./....#o#..../....##...../....#......", Point{4, 9}},
        {"drag", "....#..../...#o#.../..#ooo#../.#.#o#.#./#oo#o#oo#/ooooooooo/#oo#o#oo#/.#.#o#.#./..#ooo#../...#o#.../....#....", Point{4, 5}},
    };
    return list;
}
// The scroll cursors: an arrow up and one up-left, each turned by quarter
// turns; index 0 is up-left, then clockwise by eighths.
inline constexpr int32_t scrollCursorSize = 11;
inline const char* const scrollUp =
    ".....#...../....#o#..../...#ooo#.../..#ooooo#../.#ooooooo#./####ooo####/...#ooo#.../...#ooo#.../"
    "...#ooo#.../...#ooo#.../...#####...";
inline const char* const scrollUpLeft =
    "######...../#oooo#...../#ooo#....../#oooo#...../#o#ooo#..../##.#ooo#.../#...#ooo#../.....#ooo#./"
    "......#ooo#/.......#oo#/........###";
// Pattern cell (x, y) of scroll cursor i and its hot spot.
inline char scrollCell(int32_t i, int32_t x, int32_t y) {
    const int32_t n = scrollCursorSize;
    for (int32_t turn = 0; turn < i / 2; ++turn) {
        // Undo one clockwise quarter turn: new (x, y) came from (y, n - 1 - x).
        const int32_t ox = y, oy = n - 1 - x;
        x = ox;
        y = oy;
    }
    const char* p = i % 2 ? scrollUp : scrollUpLeft;
    return p[size_t(y) * size_t(n + 1) + size_t(x)];
}
inline Point scrollHotSpot(int32_t i) {
    Point hot = i % 2 ? Point{5, 0} : Point{0, 0};
    for (int32_t turn = 0; turn < i / 2; ++turn) hot = Point{scrollCursorSize - 1 - hot.y, hot.x};
    return hot;
}
inline void scrollCursor(Canvas& c, int32_t i) {
    for (int32_t y = 0; y < scrollCursorSize; ++y)
        for (int32_t x = 0; x < scrollCursorSize; ++x) {
            const char cell = scrollCell(i, x, y);
            if (cell == '#') c.set(x, y, rgb(0, 0, 0));
            if (cell == 'o') c.set(x, y, rgb(255, 255, 255));
        }
}

// Size of a pattern: its widest row and its row count.
inline Size patternSize(const char* p) {
    int32_t w = 0, rows = 1, x = 0;
    for (const char* q = p; *q; ++q) {
        if (*q == '/') {
            ++rows;
            x = 0;
        } else {
            w = std::max(w, ++x);
        }
    }
    return Size{w, rows};
}

// Icons of the game bar's image buttons.
namespace icons {
inline const char* const stand = "..##../..##../.####./#.##.#/#.##.#/..##../..##../.#..#./.#..#./.#..#.";
inline const char* const crouch = "...##./...##./.####./#.##../..###./.#..#./.#..#./##..##";
inline const char* const prone = "................/................/##..............#/.##############.#/##.....#....####";
inline const char* const eye = "..#####../.#.....#./#..###..#/#..###..#/.#.....#./..#####..";
inline const char* const map = "#########/#..#..#.#/#..#..#.#/####.####/#..#..#.#/#..#.##.#/#########";
inline const char* const text = "#######/......./#####../......./######./......./####...";
inline const char* const plus = "...#.../...#.../#######/...#.../...#...";
inline const char* const minus = "#######";
inline const char* const north = "...#.../..###../.#####./...#.../...#.../#..#..#/##.#..#/#.##..#/#..#..#";
}  // namespace icons

// The program's pictures, screen by screen. Sizes come from the windows
// that show them; where a window takes its picture's size, from the places
// of its children.
inline std::vector<Artwork> programArtwork() {
    std::vector<Artwork> list;
    auto add = [&list](const std::string& file, int32_t w, int32_t h, const char* screen, const std::string& place,
                       std::function<void(Canvas&)> paint) {
        list.push_back({file, w, h, std::move(paint), nullptr, Owner::program, screen, place});
    };
    auto back = [&add](const std::string& name, int32_t w, int32_t h, const char* screen, const char* place, Back b) {
        add(name + ".zar", w, h, screen, place, [b](Canvas& c) { background(c, b); });
    };
    auto pair = [&add](const std::string& name, int32_t w, int32_t h, const char* screen, const std::string& place,
                       std::function<void(Canvas&, bool)> paint) {
        add(name + "up.zar", w, h, screen, place, [paint](Canvas& c) { paint(c, false); });
        add(name + "dn.zar", w, h, screen, place, [paint](Canvas& c) { paint(c, true); });
    };
    auto iconPair = [&pair](const std::string& name, int32_t w, int32_t h, const char* screen, const char* place,
                            const char* p) {
        pair(name, w, h, screen, place, [p](Canvas& c, bool down) {
            plate(c, down);
            icon(c, p, down);
        });
    };

    // Every screen: the game buttons, the spinners' digits, message boxes.
    for (int32_t kind = 0; kind < 3; ++kind) {
        const ButtonSize& s = buttonSize(kind);
        for (int32_t i = 0; i < 11; ++i)
            add(std::string("gui/btn/") + s.kind + "/" + std::to_string(i) + ".zar", s.width, s.height, "every screen",
                "game button face, chosen by the label's hash", [s, i](Canvas& c) { gameFace(c, s, faceTint(i)); });
        add(std::string("gui/btn/") + s.kind + "/up.zar", s.width, s.height, "every screen",
            "game button, over the face while up", [s](Canvas& c) { faceOverlay(c, s, false); });
        add(std::string("gui/btn/") + s.kind + "/dn.zar", s.width, s.height, "every screen",
            "game button, over the face while pressed", [s](Canvas& c) { faceOverlay(c, s, true); });
    }
    add("gui/font/spin_large.zar", 14 * spinGlyphs, 20, "every screen", "large spinner digits",
        [](Canvas& c) { digitStrip(c, 14, 2); });
    add("gui/font/spin_small.zar", 9 * spinGlyphs, 13, "every screen", "small spinner digits",
        [](Canvas& c) { digitStrip(c, 9, 1); });
    back("gui/back/error", 402, 174, "every screen", "message box, centred on its parent",
         Back{{Rect{30, 25, 376, 119}}, 132});
    // Four to six buttons take two rows, both under the rule.
    back("gui/back/error_tall", 402, 202, "every screen", "message box of two button rows",
         Back{{Rect{30, 25, 376, 119}}, 132});
    add("gui/back/warningbox.zar", 120, 24, "play", "effect button of the root window", [](Canvas& c) {
        // Dark, so that the red condition names stand out (4.5:1).
        raised(c, Rect{0, 0, 120, 24}, rgb(16, 10, 6));
        rule(c, 6, 114, 19);
    });
    // The texts on a dark well, for their contrast.
    back("gui/back/pause", 240, 80, "play", "pause window, centred; texts at y 11 and 48",
         Back{{Rect{8, 6, 232, 74}}, 46});

    // Title and menus.
    auto jpeg = [&add](const char* name, const char* screen, const char* place, Color top, Color bottom, Color sun,
                       uint32_t seed, std::string title, bool footer = false) {
        add(name, 800, 600, screen, place, [=](Canvas& c) {
            skyline(c, top, bottom, sun, seed);
            if (!title.empty()) bigTitle(c, 270, 110, title, 16);
            // The title screen's footer lines (y 580-592) in small white
            // text: a band darkened to an eighth under them, so the lit
            // windows of the skyline do not run through the letters.
            if (footer)
                for (int32_t y = 574; y < 600; ++y)
                    for (int32_t x = 0; x < 800; ++x) c.blend(x, y, rgb(0, 0, 0), 224);
        });
    };
    jpeg("gui/back/title_screen.jpg", "title", "title screen at (0, 0); buttons at x 550; footer band y 574-600",
         rgb(20, 26, 60), rgb(200, 110, 60), rgb(250, 200, 120), 11, "ZEM", true);
    jpeg("gui/misc/title_screen.jpg", "title", "profile selection at (0, 0)", rgb(20, 26, 60), rgb(200, 110, 60),
         rgb(250, 200, 120), 11, "");
    jpeg("gui/back/losescreen.jpg", "title", "end screen after a lost mission", rgb(30, 8, 8), rgb(150, 40, 20),
         rgb(200, 60, 30), 23, "LOST");
    jpeg("gui/back/winscreen.jpg", "title", "end screen after a won mission", rgb(60, 90, 150), rgb(250, 210, 120),
         rgb(255, 250, 200), 37, "VICTORY");
    jpeg("gui/back/exit_screen.jpg", "title", "the exit sequence's end picture", rgb(4, 6, 16), rgb(30, 40, 70),
         rgb(220, 220, 230), 41, "ZEM");
    add("gui/wait/wait.jpg", 800, 600, "title", "wait window at (0, 0); bar (20, 525)-(780, 543)", [](Canvas& c) {
        skyline(c, rgb(10, 14, 30), rgb(90, 70, 80), rgb(200, 180, 160), 53);
        well(c, Rect{16, 521, 784, 547});
    });
    // The portrait's box (60, 40)-(485, 340) and the story's (540, 50)-(730,
    // 330); the buttons and the title below them stand on the plate.
    back("gui/back/sel_char", 800, 600, "menus", "character selection at (0, 0)",
         Back{{Rect{60, 40, 485, 340}, Rect{532, 40, 738, 340}}, 386});
    add("gui/back/game_bar_fill.png", 800, 128, "menus", "character selection, (0, 472)-(800, 600)",
        [](Canvas& c) { background(c, Back{}); });
    back("gui/back/multi", 800, 600, "menus", "multiplayer set-up at (0, 0)",
         Back{{Rect{20, 99, 315, 120}, Rect{392, 100, 752, 350}, Rect{390, 388, 737, 404}}, 51});
    // The host dialog holds its controls' boxes: the two edit boxes' wells
    // where the boxes are, the Cancel button (242, 127) 110 wide inside it.
    back("gui/back/createServer", 404, 166, "menus", "host dialog at (250, 250)",
         Back{{Rect{27, 48, 377, 66}, Rect{27, 100, 377, 118}}});
    // The join's password prompt, the host dialog's first row and buttons.
    back("gui/back/joinPassword", 404, 114, "menus", "join's password prompt, centred",
         Back{{Rect{27, 48, 377, 66}}});
    // The players' list as wide as its column headings; the mission's field
    // under its label and name.
    back("gui/back/game_setup", 800, 600, "menus", "game set-up lobby at (0, 0)",
         Back{{Rect{25, 109, 382, 195}, Rect{420, 65, 780, 400}, Rect{19, 275, 382, 295}}, 46});

    // Option pages.
    back("gui/back/options_top", 800, 57, "options", "options window, (0, 0); tabs at its left", Back{{}, 54});
    // The window draws its bottom picture at (0, 540) and its pages at (0,
    // 57): the pages reach down to it, their Defaults button at y 440 on
    // them included.
    back("gui/back/options_bot", 800, 60, "options", "options window, (0, 540); Done and Cancel", Back{{}, 2});
    back("gui/back/options_game", 800, 483, "options", "game page at (0, 57)", Back{{Rect{30, 14, 770, 420}}});
    back("gui/back/options_display", 800, 483, "options", "display page at (0, 57); the mode list's box",
         Back{{Rect{55, 68, 400, 177}}, -1, panelShadow});
    add("gui/back/options_sound.zar", 800, 483, "options", "sound page at (0, 57); sliders at x 30",
        [](Canvas& c) {
            background(c, Back{{Rect{55, 68, 400, 177}}, -1, panelShadow});
            for (const int32_t y : {224, 281, 338, 395}) well(c, Rect{36, y + 12, 36 + 390, y + 20});
        });
    const std::vector<Tab> optionTabs = {{Rect{0, 0, 115, 56}, "Game"},
                                         {Rect{115, 0, 215, 56}, "Display"},
                                         {Rect{215, 0, 320, 56}, "Sound"}};
    for (int32_t i = 0; i < 3; ++i)
        add("gui/btn/optionstab" + std::to_string(i + 1) + ".zar", 320, 56, "options", "tab row at (0, 0)",
            [optionTabs, i](Canvas& c) {
                // The window writes the tabs' labels over them.
                std::vector<Tab> bare = optionTabs;
                for (Tab& t : bare) t.label.clear();
                tabRow(c, bare, i, font("font_medium"));
            });
    for (int32_t i = 0; i < 4; ++i)
        add("gui/btn/radio" + std::to_string(i + 1) + ".zar", 54, 44, "options",
            "rotary selector knob at (145, 40), pointing at label " + std::to_string(i), [i](Canvas& c) {
                static const Point tips[4] = {{4, 30}, {27, 2}, {50, 18}, {48, 38}};
                c.disc(54, 44, 34, panelDark);
                c.disc(54, 44, 31, panelFace);
                c.disc(50, 40, 22, shade(panelFace, 30));
                c.line(27, 22, tips[i].x, tips[i].y, accent, 3);
                c.disc(54, 44, 6, accent);
            });
    add("gui/misc/volume_needle.zar", 20, 26, "options", "volume slider needle at (position + 9, 3)",
        [](Canvas& c) {
            raised(c, Rect{4, 0, 16, 20});
            for (int32_t y = 20; y < 26; ++y) c.fill(Rect{4 + (y - 20), y, 16 - (y - 20), y + 1}, panelLight);
            c.fill(Rect{9, 3, 11, 18}, accent);
        });
    add("gui/misc/volume_drag_needle.zar", 20, 26, "options", "the needle while dragged", [](Canvas& c) {
        raised(c, Rect{4, 0, 16, 20}, rgb(140, 110, 50));
        for (int32_t y = 20; y < 26; ++y) c.fill(Rect{4 + (y - 20), y, 16 - (y - 20), y + 1}, accent);
        c.fill(Rect{9, 3, 11, 18}, rgb(255, 250, 200));
    });
    add("gui/misc/volume_bright_back.zar", 402, 32, "options",
        "volume slider hit mask: presses count where it is opaque", [](Canvas& c) {
            c.fill(Rect{9, 0, 9 + 372 + 20, 32}, rgb(255, 255, 255));
        });

    // Character screen and pick lists.
    // The character screen's panels around its children's boxes: the
    // statistics and the derived lines (down to the last line's bottom at
    // 307), the skills under their titles, the traits' rows or the status
    // list under their titles, the squad portraits in play; the
    // description pane (305, 261) is paper, as it writes in black.
    auto characterBack = [](Canvas& c, bool review) {
        std::vector<Rect> wells = {Rect{2, 36, 292, 309}, Rect{302, 66, 582, 250}};
        wells.push_back(review ? Rect{14, 358, 288, 462} : Rect{4, 345, 292, 460});
        if (review)
            for (const Point& p : {Point{626, 36}, Point{706, 36}, Point{626, 167}, Point{706, 167},
                                   Point{626, 298}, Point{706, 298}})
                wells.push_back(Rect{p.x, p.y, p.x + 75, p.y + 100});
        background(c, Back{wells, 32});
        descriptionPaper(c, Point{305, 261});
    };
    add("gui/back/CharCreate.zar", 800, 472, "character", "character creation at (0, 0)",
        [characterBack](Canvas& c) { characterBack(c, false); });
    add("gui/back/CharReview.zar", 800, 472, "character", "character review at (0, 0)",
        [characterBack](Canvas& c) { characterBack(c, true); });
    // The pick list takes its picture's size: the list (36, 47)-(238, 181),
    // Done and Cancel below it at y 190, the description pane at (267, 20).
    add("gui/back/Perks.zar", 570, 226, "character", "perk and race pick list, centred", [](Canvas& c) {
        background(c, Back{{Rect{36, 47, 238, 181}}});
        descriptionPaper(c, Point{267, 20});
    });
    auto header = [&pair](const char* name, int32_t w, const char* place, int32_t tint) {
        pair(name, w, 30, "character", place, [tint](Canvas& c, bool down) {
            plate(c, down, mix(panelFace, faceTint(tint), 70));
            rule(c, 6, c.width() - 6, 24 + (down ? 1 : 0));
        });
    };
    header("gui/btn/cname_", 135, "name button at (0, 0)", 1);
    header("gui/btn/cage_", 80, "age button at (135, 0)", 2);
    header("gui/btn/csex_", 81, "sex button at (215, 0)", 4);
    header("gui/btn/crace_", 100, "race button at (296, 0)", 5);
    iconPair("gui/btn/splus_", 14, 10, "character", "plus: age (135, 6), skill slider (24, 4); keypads",
             "..#../#####/..#..");
    iconPair("gui/btn/sminus_", 14, 10, "character", "minus: age (135, 16), skill slider (24, 15); keypads",
             "#####");
    pair("gui/btn/tag_", 10, 10, "character", "tag box left of each skill line", [](Canvas& c, bool down) {
        well(c, Rect{0, 0, 10, 10});
        if (down) c.fill(Rect{3, 3, 7, 7}, accent);
    });
    // The slider stands beside the selected skill's row (10 below its top)
    // with the plus and minus at x 24: a plate behind them and a notch
    // pointing at the row; its left part is clear, so that the row's value
    // ("25%", "100%") shows under it.
    add("gui/btn/sk_slider.zar", 40, 28, "character", "skill slider at (X + 254, 58)", [](Canvas& c) {
        raised(c, Rect{22, 0, 40, 28});
        for (int32_t k = 0; k < 4; ++k) c.fill(Rect{17 + k, 15 - k, 18 + k, 16 + k}, accent);
    });
    const std::vector<Tab> statusTabs = {{Rect{6, 0, 102, 36}, "Perks"},
                                         {Rect{100, 0, 194, 36}, "Status"},
                                         {Rect{194, 0, 287, 36}, "Kills"}};
    for (int32_t i = 0; i < 3; ++i)
        add("gui/btn/statustab" + std::to_string(i + 1) + ".zar", 288, 36, "character", "status tab row",
            [statusTabs, i](Canvas& c) {
                // Each tab carries its label as a text of its own.
                std::vector<Tab> bare = statusTabs;
                for (Tab& t : bare) t.label.clear();
                tabRow(c, bare, i, font("font_medium"));
            });

    // Play.
    back("gui/back/game_bar_long", 800, 128, "play", "game bar, bottom of the screen, centred",
         Back{{Rect{10, 15, 224, 115}, Rect{346, 50, 486, 119}, Rect{500, 50, 640, 119}, Rect{367, 33, 637, 46},
               Rect{286, 52, 322, 65}, Rect{286, 93, 322, 106},
               // Under the counters' "HP" and "AC" labels, for their contrast.
               Rect{283, 35, 323, 49}, Rect{283, 75, 323, 89}}});
    pair("gui/btn/gbar_std_", 52, 22, "play", "game bar command buttons at x 744", [](Canvas& c, bool down) {
        plate(c, down);
        roundCorners(c);
    });
    iconPair("gui/btn/stand_", 32, 23, "play", "game bar stance, (689, 48)", icons::stand);
    iconPair("gui/btn/crouch_", 32, 23, "play", "game bar stance, (689, 72)", icons::crouch);
    iconPair("gui/btn/prone_", 32, 23, "play", "game bar stance, (689, 97)", icons::prone);
    for (int32_t i = 1; i <= 3; ++i)
        pair("gui/btn/sentry" + std::to_string(i) + "_", 36, 23, "play",
             i == 1 ? "game bar sentry modes at x 651" : "game bar sentry modes", [i](Canvas& c, bool down) {
                 plate(c, down);
                 c.pattern(4, 8, icons::eye, {{'#', down ? rgb(255, 255, 255) : accent}});
                 for (int32_t b = 0; b < i; ++b) c.fill(Rect{18 + b * 5, 15 - b * 3, 21 + b * 5, 18}, accent);
             });
    iconPair("gui/btn/map_", 33, 34, "play", "minimap toggle, group box (0, 0)", icons::map);
    iconPair("gui/btn/text_", 33, 34, "play", "text log toggle, group box (0, 34)", icons::text);
    // No square of its own: the member's name starts where one would be.
    pair("gui/btn/squad_", 80, 30, "play", "squad member buttons along the bar's top",
         [](Canvas& c, bool down) { plate(c, down); });
    pair("gui/btn/skill_", 90, 30, "play", "skill-use rows at x 17", [](Canvas& c, bool down) {
        plate(c, down);
        rule(c, 8, 82, 24);
    });
    auto pill = [&pair](const char* name, int32_t w, int32_t h, const char* place) {
        pair(name, w, h, "play", place, [w, h](Canvas& c, bool down) {
            const Color face = down ? shade(panelFace, -25) : panelFace;
            c.disc(h, h, h - 1, panelDark);
            c.disc(2 * w - h, h, h - 1, panelDark);
            c.fill(Rect{h / 2, 0, w - h / 2, h}, panelDark);
            c.disc(h, h, h - 3, face);
            c.disc(2 * w - h, h, h - 3, face);
            c.fill(Rect{h / 2, 1, w - h / 2, h - 1}, face);
            c.fill(Rect{h / 2, 2, w - h / 2, 3}, down ? amberDeep : panelLight);
            if (down) c.fill(Rect{h / 2, h - 3, w - h / 2, h - 2}, accent);
        });
    };
    // The end-combat panel's buttons carry their captions ("Turn", "All")
    // on a plain face: no icon under the letters.
    pill("gui/btn/endtrn_", 34, 30, "end-combat panel, end turn at (10, 19)");
    pill("gui/btn/endcbt_", 34, 30, "end-combat panel, end combat at (46, 19)");
    pill("gui/btn/roundlg_", 75, 28, "count dialog: All (25, 130), Clear (218, 190)");
    pill("gui/btn/roundsm_", 36, 28, "count dialog keypad from (180, 97), 39 apart");
    // The hand slots: the plate (up while the hand is active), the
    // magazine gauge's frame the slot draws at (129, 5) and the aimed-shot
    // mark it draws at (117, 47), each the size of what it frames, so that
    // none reaches past the slot.
    for (const char* hand : {"lhand_", "rhand_"}) {
        const std::string where = hand[0] == 'l' ? "left hand slot, (346, 50)-(486, 119)" : "right hand slot, (500, 50)-(640, 119)";
        for (const bool down : {true, false}) {
            const std::string state = down ? "dn" : "up";
            add(std::string("gui/btn/") + hand + state + ".zar", 140, 69, "play", where, [down](Canvas& c) {
                plate(c, down);
                // The fire mode's line and the picture's band, left of the
                // gauge and above the aimed-shot mark.
                well(c, Rect{6, 6, 127, 51});
                // The action-point line's own dark strip: the inactive
                // hand halves plate and text alike, and only a near-black
                // backing keeps the halved text readable.
                c.fill(Rect{1, 51, 96, 68}, rgb(4, 5, 6));
            });
            add(std::string("gui/btn/") + hand + state + "a.zar", 10, 42, "play", where + ": magazine gauge at (129, 5)",
                [](Canvas& c) { well(c, Rect{0, 0, 10, 42}); });
            for (const int32_t mark : {0, 1})
                add(std::string("gui/btn/") + hand + state + "t" + std::to_string(mark) + ".zar", 21, 19, "play",
                    where + (mark ? ": aimed shot on, at (117, 47)" : ": aimed shot off, at (117, 47)"),
                    [mark](Canvas& c) {
                        c.ring2(21, 19, 10, 16, accent);
                        c.line(10, 1, 10, 5, accent);
                        c.line(10, 14, 10, 18, accent);
                        c.line(2, 9, 5, 9, accent);
                        c.line(15, 9, 18, 9, accent);
                        if (mark) c.disc(21, 19, 6, rgb(230, 60, 40));
                    });
        }
    }
    add("gui/misc/ap_dot_front.zar", 8, 11, "play", "action-point row, dots 9 apart", [](Canvas& c) {
        c.fill(Rect{1, 1, 7, 10}, rgb(200, 200, 200));
        c.bevel(Rect{0, 0, 8, 11}, rgb(255, 255, 255), rgb(90, 90, 90));
    });
    add("gui/misc/ap_dot_back.zar", 8, 11, "play", "action-point row, spent dots", [](Canvas& c) {
        c.fill(Rect{1, 1, 7, 10}, wellFill);
        c.bevel(Rect{0, 0, 8, 11}, panelDark, panelShadow);
    });
    // The minimap's markers are white: it tints them with what the squad
    // knows of the actor. Off the viewed floor the marker is a ring, hollow
    // in the middle and reaching into the corners the disc leaves out.
    add("gui/misc/mmap/circle1.zar", 5, 5, "play", "minimap: objects on the viewed floor",
        [](Canvas& c) { c.disc(5, 5, 5, rgb(255, 255, 255)); });
    add("gui/misc/mmap/circle2.zar", 7, 7, "play", "minimap: loaded, not drawn",
        [](Canvas& c) { c.ring2(7, 7, 3, 7, rgb(255, 255, 255)); });
    add("gui/misc/mmap/circle5.zar", 5, 5, "play", "minimap: objects off the viewed floor",
        [](Canvas& c) { c.ring2(5, 5, 3, 6, rgb(255, 255, 255)); });
    // No rule under the title: the buttons start at its row.
    back("gui/back/end_combat", 86, 54, "play", "end-combat panel; title (7, 6)-(79, 20)", Back{});
    // As tall as the game bar it lies over, its top at the bar's top: a
    // taller one would hang off the screen's bottom.
    back("gui/back/speech", 800, 128, "play", "speech box at (0, 0); text (281, 21)-(745, 117)",
         Back{{Rect{20, 21, 260, 117}, Rect{281, 21, 745, 117}}});
    back("gui/back/tutor", 410, 470, "play", "tutorial box, centred 65 above the middle",
         Back{{Rect{45, 38, 363, 306}}, 24});
    back("gui/back/menu", 316, 400, "play", "in-game menu; buttons at x 38, y 80 to 330", Back{{}, 44});
    back("gui/back/target", 520, 310, "play", "aimed-shot dialog, centred; body at (68, 31)",
         Back{{Rect{68, 31, 452, 261}}, 20});
    // Sized for its four chances (6-38 x 10-65) so that it stays inside the
    // game bar, a dark well under them for their contrast.
    add("gui/back/accuracy.zar", 44, 71, "play", "accuracy popup beside the sentry buttons", [](Canvas& c) {
        background(c, Back{});
        c.fill(Rect{4, 6, 40, 67}, rgb(0, 0, 0));
    });
    back("gui/back/abiliton", 200, 470, "play", "skill-use screen; title (46, 34)-(153, 58)", Back{{}, 62});
    back("gui/back/multi-take", 320, 250, "play", "count dialog, centred on the drop",
         Back{{Rect{19, 44, 158, 117}, Rect{221, 46, 291, 66}}, 38});
    // The timer and frequency dialogs: a title band of 30 over the keypad
    // layout, as the count dialog has its title.
    back("gui/back/timer", 300, 230, "play", "timer dialog, centred on its point; title (20, 4)-(280, 30)",
         Back{{Rect{18, 50, 157, 123}, Rect{178, 51, 258, 71}}, 34});
    back("gui/back/frequency", 300, 230, "play", "frequency dialog, centred on its point; title (20, 4)-(280, 30)",
         Back{{Rect{18, 50, 157, 123}, Rect{178, 51, 220, 71}}, 34});

    // Inventory.
    // The equipment screen is the left half of the box it shares with the
    // loot or steal window: both 400 wide.
    back("gui/back/lequip", 400, 472, "inventory", "equipment screen; pane (10, 14)-(190, 458)",
         Back{{Rect{10, 14, 190, 458}, Rect{217, 34, 365, 258}, Rect{225, 325, 357, 380}}});
    back("gui/back/rloot", 400, 472, "inventory", "loot window; pane (211, 14)-(391, 458)",
         Back{{Rect{211, 14, 391, 458}, Rect{32, 36, 170, 164}}});
    const std::vector<Tab> invTabs = {{Rect{9, 0, 52, 20}, "All"},
                                      {Rect{52, 0, 90, 20}, "Arms"},
                                      {Rect{90, 0, 128, 20}, "Wear"},
                                      {Rect{128, 0, 170, 20}, "Misc"}};
    for (int32_t i = 0; i < 4; ++i)
        add("gui/btn/invtab" + std::to_string(i + 1) + ".zar", 180, 20, "inventory",
            "inventory pane tab row, (13, 0) in the pane",
            [invTabs, i](Canvas& c) { tabRow(c, invTabs, i, font("font_lite")); });

    // Wrist computer.
    // The wells follow the screen's areas: the page buttons at x 20 on the
    // left, the list, map and objective areas (x 250-760) on the right.
    back("gui/back/vizpad", 800, 472, "wrist computer", "wrist computer at (0, 0)",
         Back{{Rect{14, 40, 240, 440}, Rect{246, 40, 786, 446}}, 30});
    // The markers fill their squares (the screen draws each at its square's
    // top left, twice the half size of its class): a light ring, which the
    // screen tints in the objective's colour, round a dark centre that
    // stays dark under any tint, so the order drawn there in the same
    // colour stands out; the selected one's ring is thicker.
    const std::pair<const char*, int32_t> markers[3] = {{"small", 20}, {"medium", 40}, {"large", 60}};
    for (const auto& [name, size] : markers) {
        const int32_t s = size;
        for (const bool selected : {false, true})
            add(std::string("gui/misc/pmap/") + name + (selected ? "s" : "") + ".zar", s, s, "wrist computer",
                selected ? "objective marker, selected" : "objective marker", [s, selected](Canvas& c) {
                    c.ring2(s, s, s - (selected ? 8 : 5), s, panelDark);
                    c.ring2(s, s, s - (selected ? 7 : 4), s - 1, rgb(240, 240, 240));
                    c.disc(s, s, std::min(s, 22) - (selected ? 8 : 5), panelDark);
                });
    }
    add("gui/misc/pmap/north.zar", 16, 16, "wrist computer", "north mark of the mission map",
        [](Canvas& c) { icon(c, icons::north, false, rgb(255, 255, 255)); });

    // Roster.
    // A dark well behind the Close and Cancel row (gold captions), and one
    // behind the two columns of slots, 100 pixels apart from the left edge.
    add("gui/squad.png", 200, 472, "roster", "squad roster at (600, 0)", [](Canvas& c) {
        background(c, Back{{Rect{8, 4, 192, 33}, Rect{4, 39, 196, 466}}});
    });
    add("gui/squad_selection.png", 600, 472, "roster", "roster selection at (0, 0)", [](Canvas& c) {
        background(c, Back{{Rect{20, 50, 580, 380}}, 36});
    });
    return list;
}

// Pictures the program names from its rule tables: an emblem per rule id
// ("gui/viz/<id>", the description pane's picture), a body outline per
// physical type ("gui/target/<type>") and a portrait.
inline constexpr Size vizSize{138, 125};
inline constexpr Size targetSize{384, 230};
// The emblem's label: the id's initials unless a label is given.
inline Artwork vizArtwork(const std::string& id, const std::string& label = std::string()) {
    return {"gui/viz/" + id + ".zar", vizSize.width, vizSize.height, [id, label](Canvas& c) { emblem(c, id, label); },
            nullptr,
            Owner::program, "character", "description pane picture, (146, 47)-(284, 172)"};
}
// The marker every hit location of the aimed-shot dialog gets: an amber
// ring round a dark dot, 11 pixels across, centred on the location.
inline constexpr int32_t targetMarkerSize = 11;
inline Artwork targetMarkerArtwork() {
    return {"gui/target/marker.zar", targetMarkerSize, targetMarkerSize,
            [](Canvas& c) {
                c.ring2(11, 11, 6, 11, accent);
                c.disc(11, 11, 4, panelDark);
            },
            nullptr, Owner::program, "play", "aimed-shot dialog: a hit location's marker"};
}
inline Artwork targetArtwork(const std::string& type) {
    return {"gui/target/" + type + ".zar", targetSize.width, targetSize.height,
            [type](Canvas& c) { bodyOutline(c, type); }, nullptr, Owner::program, "play",
            "aimed-shot dialog at (68, 31)"};
}
inline Artwork portraitArtwork(const std::string& file, const std::string& name, int32_t w, int32_t h) {
    return {file, w, h, [name](Canvas& c) { portrait(c, name); }, nullptr, Owner::program, "character",
            "portrait"};
}

// The twenty game cursors as artwork ("gui/cursors/game/<role>").
inline std::vector<Artwork> cursorArtwork() {
    std::vector<Artwork> list;
    for (const GameCursor& g : gameCursors()) {
        const Size s = patternSize(g.shape);
        const char* shape = g.shape;
        list.push_back({std::string("gui/cursors/game/") + g.role + ".zar", s.width, s.height,
                        [shape](Canvas& c) { c.pattern(0, 0, shape, cursorKey()); }, nullptr, Owner::program,
                        "play", "game cursor"});
    }
    for (int32_t i = 0; i < 8; ++i)
        list.push_back({"gui/cursors/game/scroll" + std::to_string(i) + ".zar", scrollCursorSize, scrollCursorSize,
                        [i](Canvas& c) { scrollCursor(c, i); }, nullptr, Owner::program, "play",
                        "map scroll cursor"});
    return list;
}

// "gui/cursors.cfg": each role's key and its picture with the hot spot.
struct CursorEntry {
    std::string key, image;
    Point hotSpot;
};
inline std::vector<CursorEntry> cursorEntries() {
    std::vector<CursorEntry> list;
    for (const GameCursor& g : gameCursors())
        list.push_back({std::string("cursor_") + g.role, std::string("gui/cursors/game/") + g.role, g.hotSpot});
    for (int32_t i = 0; i < 8; ++i)
        list.push_back({"cursor_scroll" + std::to_string(i), "gui/cursors/game/scroll" + std::to_string(i),
                        scrollHotSpot(i)});
    return list;
}
inline const char* const cursorFile = "gui/cursors.cfg";
inline std::string cursorText() {
    std::string s = "// The game's cursors: picture and hot spot, generated.\n";
    for (const CursorEntry& e : cursorEntries())
        s += e.key + " = {Cursor(\"" + e.image + "\", Point(" + std::to_string(e.hotSpot.x) + ", " +
             std::to_string(e.hotSpot.y) + "))}\n";
    return s;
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
        {"color_buttonYellow", "Color(255, 224, 90)", rgb(255, 224, 90)},
        {"color_zemText", "Color(255, 252, 240)", rgb(255, 252, 240)},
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
        // Light enough for 4.5:1 over the panel face.
        {"color_windowText", "Color(236, 238, 232)", rgb(236, 238, 232)},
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

// One artwork as its ZAR file under the folder.
inline void writeArtwork(const std::string& folder, const Artwork& a) {
    RefPtr<ImageZAR> zar(ImageZAR::create(paint(a).get(), false));
    if (!zar) return;
    RefPtr<StringFile> file(new StringFile);
    {
        BOStream out(file.get());
        zar->write(out);
    }
    std::string bytes = tool_files::bytesOf(file.get());
    if (a.patch) a.patch(bytes);
    tool_files::writeFile(folder + "/" + a.file, bytes);
}

// The program's artwork whose file names start with one of the prefixes.
inline void writeArtworkStarting(const std::string& folder, std::initializer_list<const char*> prefixes) {
    for (const Artwork& a : programArtwork())
        for (const char* prefix : prefixes)
            if (a.file.rfind(prefix, 0) == 0) {
                writeArtwork(folder, a);
                break;
            }
}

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
    for (const Artwork& a : artwork()) writeArtwork(folder, a);
    tool_files::writeFile(folder + "/" + styleFile, styleText());
    tool_files::writeFile(folder + "/" + wallpaperStyleFile, styleText(wallpaperName));
}

}  // namespace gui_data
