// The front end's families of the demo data set: every picture at its
// entry's size, the fonts, the cursor file, the digit strips, the button
// faces, the tab rows, the synthesised sound and the contact sheets, all
// read back through the engine's readers from a set generated once into a
// temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "morvane/display/cursor.h"
#include "morvane/file/file_manager.h"
#include "morvane/font/font_manager.h"
#include "morvane/format/format_manager.h"
#include "morvane/image/image_32.h"
#include "morvane/image/image_zar.h"
#include "morvane/string/dictionary.h"
#include "morvane/style/style_manager.h"
#include "support/demo_data.h"
#include "support/temp_folder.h"
#include "tools/demo_data/generator.h"
#include "tools/demo_data/gui_families.h"
#include "tools/demo_data/synth.h"
#include "tools/demo_data/text_sources.h"
#include "tools/demo_data/title_media.h"

namespace {

// The whole set, the program's own copy, made once (with its sheets when
// there is no build's set to read them from).
const TempFolder& generated() {
    static const TempFolder folder("zem-art");
    static const bool made = [] {
        const demo_data::RunReport report = demo_data_test::wholeSet(folder.path(), {"core"}, true);
        EXPECT_TRUE(report.ok) << report.error;
        return report.ok;
    }();
    (void)made;
    return folder;
}

// The contact sheets: the build's, read in place (only the normal build's
// set has them: tests/normal_only.txt), or those generated with the set.
std::string sheetsFolder() {
    return (demo_data_test::haveSet() ? demo_data_test::setFolder() : generated().path()) + "/sheets";
}

// The generated set as the only search folder, with the picture cache.
class ArtTest : public ::testing::Test {
protected:
    void SetUp() override {
        fileManagerWasCreated_ = fileManager.isCreated();
        fileManager.setCreated(true);
        fileManager.setSearchPath(String((generated().path() + "/core").c_str()));
        formatsWereCreated_ = imageFormatManager.isCreated();
        if (!formatsWereCreated_) {
            ASSERT_TRUE(createManager(imageFormatManager));
        }
    }
    void TearDown() override {
        imageFormatManager.cache().clear();
        imageFormatManager.setCreated(formatsWereCreated_);
        fileManager.setSearchPath(String());
        fileManager.setCreated(fileManagerWasCreated_);
    }

    static RefPtr<ImageZAR> picture(const std::string& name) {
        return RefPtr<ImageZAR>(imageFormatManager.getImage(String(name.c_str())));
    }
    // Every pixel of a picture, as read back.
    static std::vector<uint32_t> pixels(Image* image, const Rect& r) {
        std::vector<uint32_t> out;
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x) out.push_back(image->pixelAt(Point{x, y}).word());
        return out;
    }

private:
    bool fileManagerWasCreated_ = false;
    bool formatsWereCreated_ = false;
};

TEST_F(ArtTest, EveryProgramArtworkLoadsAtItsEntrysSize) {
    const std::vector<gui_data::Artwork> art = demo_data::setArtwork();
    std::set<std::string> names;
    for (const gui_data::Artwork& a : art) {
        SCOPED_TRACE(a.file);
        EXPECT_EQ(a.owner, gui_data::Owner::program);
        EXPECT_FALSE(a.screen.empty());
        EXPECT_FALSE(a.place.empty());
        EXPECT_TRUE(names.insert(gui_data::lookupName(a)).second) << "listed twice";
        RefPtr<ImageZAR> image = picture(gui_data::lookupName(a));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width(), a.width);
        EXPECT_EQ(image->height(), a.height);
    }
    // The names the issue spells out that the lists build by pattern.
    for (const char* name : {"gui/btn/big/10", "gui/btn/small/dn", "gui/btn/rhand_upt1", "gui/misc/pmap/larges",
                             "gui/back/exit_screen.jpg", "gui/back/game_bar_fill.png", "gui/viz/strength",
                             "gui/viz/Dog", "gui/target/Humanoid", "gui/btn/radio4", "gui/squad_selection.png"})
        EXPECT_TRUE(names.count(name)) << name;
    // The test kit's own pictures stay out of the set.
    for (const char* name : {"gui/btn/pin_up", "gui/btn/lamp_on", "gui/bars/bar_h", "gui/misc/emblem", "gui/back/tile10"})
        EXPECT_FALSE(picture(name)) << name;
}

// The title screen's footer lines are small white text at y 580-592: the
// band under them is dark enough that every pixel of it, the lit windows
// of the skyline included, stands at 4.5:1 or more from white.
TEST_F(ArtTest, TheTitleFooterStandsOnADarkBand) {
    RefPtr<ImageZAR> title = picture("gui/back/title_screen.jpg");
    ASSERT_TRUE(title);
    auto lin = [](int32_t v) {
        const double c = v / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    double brightest = 0;
    for (int32_t y = 576; y < 596; ++y)
        for (int32_t x = 0; x < 800; ++x) {
            const Color c = title->pixelAt(Point{x, y});
            brightest = std::max(brightest, 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b));
        }
    EXPECT_GE(1.05 / (brightest + 0.05), 4.5) << "brightest luminance " << brightest;
    // Above the band the skyline's windows are lit.
    double above = 0;
    for (int32_t y = 540; y < 570; ++y)
        for (int32_t x = 0; x < 800; ++x) {
            const Color c = title->pixelAt(Point{x, y});
            above = std::max(above, 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b));
        }
    EXPECT_LT(1.05 / (above + 0.05), 4.5);
}

TEST_F(ArtTest, EveryFontHasACellForEveryCodeOfItsSheet) {
    FontManager fonts;
    for (const gui_data::FontSpec& f : gui_data::fonts()) {
        SCOPED_TRACE(f.key);
        Font* font = fonts.createFont(String(f.key), String(f.file));
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->height(), gui_data::fontHeight(f));
        for (int32_t code = 32; code <= gui_glyphs::lastCode; ++code) {
            Size size;
            font->charSize(&size, char(code));
            EXPECT_EQ(size.width, gui_data::cellWidth(f, code)) << code;
            EXPECT_GT(size.width, 0) << code;
        }
    }
    // The Direct3D renderer's sheet: a marker in row 0 after every cell.
    RefPtr<Image> d3d(imageFormatManager.loadImage(String(demo_data::d3dFontName)));
    ASSERT_TRUE(d3d);
    int32_t markers = 0;
    for (int32_t x = 0; x < d3d->width(); ++x) markers += (d3d->pixelAt(Point{x, 0}).word() & 0xFFFFFFu) == 0xFF00FFu;
    EXPECT_EQ(markers, gui_glyphs::lastCode - 32 + 1);
}

TEST_F(ArtTest, EveryCursorParsesWithItsHotSpotInsideItsPicture) {
    Dictionary table;
    ASSERT_TRUE(table.Load(String(gui_data::cursorFile)));
    std::vector<String> keys;
    table.keys(keys);
    EXPECT_EQ(keys.size(), 20u);
    const std::vector<gui_data::CursorEntry> entries = gui_data::cursorEntries();
    ASSERT_EQ(entries.size(), 20u);
    for (const gui_data::CursorEntry& e : entries) {
        SCOPED_TRACE(e.key);
        ASSERT_TRUE(table.contains(String(e.key.c_str())));
        RefPtr<Cursor> cursor(readCursor(table.Find(String(e.key.c_str()))));
        ASSERT_TRUE(cursor);
        ASSERT_NE(cursor->image(), nullptr);
        Image* image = cursor->image();
        EXPECT_LE(image->width(), 32);
        EXPECT_LE(image->height(), 32);
        EXPECT_EQ(cursor->hotSpot(), e.hotSpot);
        EXPECT_GE(e.hotSpot.x, 0);
        EXPECT_GE(e.hotSpot.y, 0);
        EXPECT_LT(e.hotSpot.x, image->width());
        EXPECT_LT(e.hotSpot.y, image->height());
        // The pixel pointed with is part of the drawing.
        EXPECT_NE(image->pixelAt(e.hotSpot).a, 0);
    }
    // The eight scroll cursors point eight different ways: no two alike.
    std::set<std::vector<uint32_t>> shapes;
    for (int32_t i = 0; i < 8; ++i) {
        RefPtr<ImageZAR> s = picture("gui/cursors/game/scroll" + std::to_string(i));
        ASSERT_TRUE(s);
        shapes.insert(pixels(s.get(), Rect{0, 0, s->width(), s->height()}));
    }
    EXPECT_EQ(shapes.size(), 8u);
}

TEST_F(ArtTest, DigitStripsAreFourteenEqualGlyphs) {
    for (const char* name : {"gui/font/spin_large", "gui/font/spin_small"}) {
        SCOPED_TRACE(name);
        RefPtr<ImageZAR> strip = picture(name);
        ASSERT_TRUE(strip);
        ASSERT_EQ(strip->width() % gui_data::spinGlyphs, 0);
        const int32_t cell = strip->width() / gui_data::spinGlyphs;
        // Paletted, so the spinner's tint applies; every glyph its own.
        EXPECT_NE(strip->palette(), nullptr);
        std::set<std::vector<uint32_t>> glyphs;
        for (int32_t i = 0; i < gui_data::spinGlyphs; ++i)
            glyphs.insert(pixels(strip.get(), Rect{i * cell, 0, (i + 1) * cell, strip->height()}));
        EXPECT_EQ(glyphs.size(), size_t(gui_data::spinGlyphs));
    }
}

TEST_F(ArtTest, TheElevenFacesOfASizeAreDistinctAndOfOneSize) {
    for (const char* kind : {"big", "med", "small"}) {
        SCOPED_TRACE(kind);
        std::set<std::vector<uint32_t>> faces;
        Size size{};
        for (int32_t i = 0; i < 11; ++i) {
            RefPtr<ImageZAR> face = picture(std::string("gui/btn/") + kind + "/" + std::to_string(i));
            ASSERT_TRUE(face);
            if (i == 0) size = Size{face->width(), face->height()};
            EXPECT_EQ(face->width(), size.width);
            EXPECT_EQ(face->height(), size.height);
            faces.insert(pixels(face.get(), Rect{0, 0, face->width(), face->height()}));
        }
        EXPECT_EQ(faces.size(), 11u);
        for (const char* overlay : {"/up", "/dn"}) {
            RefPtr<ImageZAR> o = picture(std::string("gui/btn/") + kind + overlay);
            ASSERT_TRUE(o);
            EXPECT_EQ((Size{o->width(), o->height()}), size);
            // Drawn over the face, an overlay must let it show: its opaque
            // pixels are at most its rim.
            int32_t opaque = 0;
            for (const uint32_t word : pixels(o.get(), Rect{0, 0, o->width(), o->height()})) opaque += word >> 24 == 255;
            EXPECT_LE(opaque, 2 * (o->width() + o->height())) << overlay;
        }
    }
}

// A small game button shows its label from x 32 to its face's right edge:
// every text the program puts on one fits there whole in the medium font.
TEST(ArtLabels, EverySmallButtonsLabelFitsItsFace) {
    const gui_data::ButtonSize& small = gui_data::buttonSize(2);
    const int32_t room = std::min(small.width, 122) - 32;
    const struct {
        const char* table;
        std::vector<const char*> keys;
    } tables[] = {
        {"locale/gui/gui_text.txt",
         {"genericGui_done", "genericGui_cancel", "genericGui_ok", "genericGui_yes", "genericGui_no",
          "equipMenu_takeAll", "vizpad_briefs", "vizpad_map", "vizpad_off"}},
        {"locale/game/misc.txt", {"name_perks"}},
    };
    for (const auto& t : tables) {
        const demo_data::TextSource* source = demo_data::findTextSource(t.table);
        ASSERT_NE(source, nullptr) << t.table;
        Dictionary table;
        ASSERT_TRUE(table.parse(source->bytes, uint32_t(source->size), t.table));
        for (const char* key : t.keys) {
            const String text = table.Find(String(key));
            const std::string label(text.c_str(), text.length());
            ASSERT_FALSE(label.empty()) << key;
            EXPECT_LE(gui_data::textWidth(label, gui_data::font("font_medium")), room) << key << " \"" << label << "\"";
        }
    }
}


// Each emblem of the description pane wears a badge of its own: the race
// Skarn and the trait Skilled, whose initials are both "SK", differ, and the
// id that comes first keeps its initials.
TEST(ArtLabels, NoTwoEmblemsShareABadge) {
    const auto labels = demo_data::vizLabels();
    ASSERT_EQ(labels.size(), demo_data::vizIds().size());
    std::map<std::string, std::string> byId;
    std::map<std::string, std::string> owner;
    for (const auto& [id, label] : labels) {
        EXPECT_GE(label.size(), 2u) << id;
        EXPECT_LE(label.size(), 3u) << id;
        const auto [at, fresh] = owner.emplace(label, id);
        EXPECT_TRUE(fresh) << id << " and " << at->second << " share \"" << label << "\"";
        byId[id] = label;
    }
    ASSERT_TRUE(byId.count("Skarn") && byId.count("skilled"));
    EXPECT_NE(byId["Skarn"], byId["skilled"]);
    EXPECT_EQ(byId["strength"], "ST");
    EXPECT_EQ(byId["ZEM"].substr(0, 1), "S") << "the race's name players read, Settler";
}
TEST_F(ArtTest, ThePicturesOfATabRowShareTheirSizeAndDiffer) {
    const std::map<std::string, int32_t> rows = {
        {"gui/btn/optionstab", 3}, {"gui/btn/invtab", 4}, {"gui/btn/statustab", 3}};
    for (const auto& [row, count] : rows) {
        SCOPED_TRACE(row);
        std::set<std::vector<uint32_t>> tabs;
        Size size{};
        for (int32_t i = 1; i <= count; ++i) {
            RefPtr<ImageZAR> tab = picture(row + std::to_string(i));
            ASSERT_TRUE(tab);
            if (i == 1) size = Size{tab->width(), tab->height()};
            EXPECT_EQ((Size{tab->width(), tab->height()}), size);
            tabs.insert(pixels(tab.get(), Rect{0, 0, tab->width(), tab->height()}));
        }
        EXPECT_EQ(tabs.size(), size_t(count));
    }
}

TEST(ArtSynth, IntegerSineAndPitches) {
    struct Case {
        uint32_t phase;
        int32_t expected;
    };
    const Case cases[] = {{0, 0},           {0x40000000u, 32767}, {0x80000000u, 0},
                          {0xC0000000u, -32767}, {0x20000000u, 23170}, {0x15555555u, 16384}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        EXPECT_NEAR(demo_data::synth::sine(c.phase), c.expected, 1);
    }
    // Every step of a fine sweep within one count of the true sine.
    for (uint32_t phase = 0; phase < 0xFFF00000u; phase += 0x00100000u)
        ASSERT_NEAR(demo_data::synth::sine(phase), 32767.0 * std::sin(phase * (2 * M_PI / 4294967296.0)), 1.01)
            << phase;
    EXPECT_EQ(demo_data::synth::noteMilliHertz(69), 440000u);
    EXPECT_EQ(demo_data::synth::noteMilliHertz(57), 220000u);
    EXPECT_EQ(demo_data::synth::noteMilliHertz(81), 880000u);
    EXPECT_EQ(demo_data::synth::noteMilliHertz(60), 261625u);
}

TEST(ArtSynth, TheMusicLoopJoinsWithoutAClick) {
    // The loop's last and first frames are as close as neighbours inside it:
    // the tails wrap round to the start.
    const std::vector<int16_t> s = demo_data::musicSamples();
    ASSERT_EQ(s.size(), size_t(demo_data::musicFrames) * 2);
    int32_t largest = 0;
    for (size_t i = 2; i < s.size(); i += 2) largest = std::max(largest, std::abs(s[i] - s[i - 2]));
    EXPECT_LE(std::abs(s[0] - s[s.size() - 2]), largest);
    EXPECT_GT(largest, 0);
}

TEST_F(ArtTest, TheIndexNamesEverySheetAndEveryProgramPicture) {
    std::ifstream in(sheetsFolder() + "/index.html", std::ios::binary);
    const std::string index((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(index.empty());
    EXPECT_EQ(index.find("<script"), std::string::npos);
    for (const gui_data::Artwork& a : demo_data::setArtwork()) {
        if (a.file.rfind("gui/cursors/game/", 0) == 0) continue;
        EXPECT_NE(index.find("<li>" + gui_data::lookupName(a) + "</li>"), std::string::npos) << a.file;
    }
    for (const gui_data::FontSpec& f : gui_data::fonts())
        EXPECT_NE(index.find(std::string("<li>") + f.file + "</li>"), std::string::npos) << f.file;
    for (const gui_data::CursorEntry& e : gui_data::cursorEntries())
        EXPECT_NE(index.find("<li>" + e.key + "</li>"), std::string::npos) << e.key;
    // Each sheet reads back through the engine's PNG reader at the size the
    // index gives: "<a href="F">F</a> (W by H)".
    size_t at = 0;
    int32_t sheets = 0;
    fileManager.setSearchPath(String(sheetsFolder().c_str()));
    while ((at = index.find("<p><a href=\"", at)) != std::string::npos) {
        at += 12;
        const std::string file = index.substr(at, index.find('"', at) - at);
        const size_t open = index.find("> (", at) + 3;
        int32_t w = 0, h = 0;
        ASSERT_EQ(std::sscanf(index.c_str() + open, "%d by %d", &w, &h), 2) << file;
        SCOPED_TRACE(file);
        RefPtr<Image> sheet(imageFormatManager.loadImage(String(file.c_str())));
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->width(), w);
        EXPECT_EQ(sheet->height(), h);
        ++sheets;
    }
    // One per screen, the fonts, the cursors and the intro.
    EXPECT_GE(sheets, 12);
}

}  // namespace

// ---------------------------------------------------------------- legibility

namespace {

// A text drawn in white by the engine's own font from the written sheet,
// as a grid of ink (true) and paper, on black so the outline reads as paper.
struct InkGrid {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> ink;
    bool at(int32_t x, int32_t y) const {
        return x >= 0 && y >= 0 && x < width && y < height && ink[size_t(y * width + x)];
    }
    bool columnBlank(int32_t x) const {
        for (int32_t y = 0; y < height; ++y)
            if (at(x, y)) return false;
        return true;
    }
    // The columns [left, right) as a grid of their own.
    InkGrid columns(int32_t left, int32_t right) const {
        InkGrid g;
        g.width = right - left;
        g.height = height;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = left; x < right; ++x) g.ink.push_back(at(x, y));
        return g;
    }
};

InkGrid drawn(Font& font, const std::string& text, int32_t boxWidth = -1) {
    Size size;
    font.textSize(&size, String(text.c_str()));
    const int32_t width = size.width;
    RefPtr<Image32> image(Image32::create(width, font.height()));
    font.setColor(Vec3(1.0f, 1.0f, 1.0f));
    font.drawText(image.get(), Point{0, 0}, String(text.c_str()), nullptr);
    InkGrid g;
    g.width = boxWidth >= 0 ? boxWidth : width;
    g.height = font.height();
    for (int32_t y = 0; y < g.height; ++y)
        for (int32_t x = 0; x < g.width; ++x) {
            const Color c = image->pixelAt(Point{x, y});
            g.ink.push_back(c.r > 200 && c.g > 200 && c.b > 200);
        }
    return g;
}

// The glyph's box: its cell without the spacing column.
InkGrid glyph(Font& font, const gui_data::FontSpec& f, int32_t code) {
    return drawn(font, std::string(1, char(code)), gui_data::cellWidth(f, code) - 1);
}

// The pixel rows and columns one dot of the pattern covers in the box.
struct Span {
    int32_t first, last;
};
Span dotRows(const gui_data::FontSpec& f, int32_t row) {
    const int32_t top = gui_data::topBlank(f) + gui_data::border(f);
    if (row < gui_glyphs::ascent) return {top + row * f.scaleY, top + (row + 1) * f.scaleY - 1};
    const int32_t d = gui_data::descenderScale(f), base = top + gui_glyphs::ascent * f.scaleY;
    return {base + (row - gui_glyphs::ascent) * d, base + (row - gui_glyphs::ascent + 1) * d - 1};
}

}  // namespace

// Each glyph of every font the data writes, as the engine draws it: no two
// printable glyphs alike, no letter a block (at most 75% of its ink box
// inked), and every gap the pattern leaves between two strokes of a row
// still open in every pixel row of it, bold or not.
TEST_F(ArtTest, EveryGlyphOfEveryFontStaysOpenAndUnlikeTheOthers) {
    FontManager fonts;
    for (const gui_data::FontSpec& f : gui_data::fonts()) {
        SCOPED_TRACE(f.key);
        Font* font = fonts.createFont(String(f.key), String(f.file));
        ASSERT_NE(font, nullptr);
        std::map<std::vector<uint8_t>, char> seen;
        for (int32_t code = 33; code <= 126; ++code) {
            const char ch = char(code);
            const InkGrid g = glyph(*font, f, code);
            std::vector<uint8_t> key = g.ink;
            key.push_back(uint8_t(g.width));
            const auto [it, added] = seen.emplace(key, ch);
            EXPECT_TRUE(added) << "'" << ch << "' is drawn like '" << it->second << "'";

            int32_t inked = 0, left = g.width, right = -1, top = g.height, bottom = -1;
            for (int32_t y = 0; y < g.height; ++y)
                for (int32_t x = 0; x < g.width; ++x)
                    if (g.at(x, y)) {
                        ++inked;
                        left = std::min(left, x), right = std::max(right, x);
                        top = std::min(top, y), bottom = std::max(bottom, y);
                    }
            ASSERT_GT(inked, 0) << ch;
            if (std::isalpha(uint8_t(ch))) {
                const int32_t area = (right - left + 1) * (bottom - top + 1);
                EXPECT_LE(inked * 4, area * 3) << "'" << ch << "' fills " << inked << " of " << area;
            }

            const char* p = gui_glyphs::pattern(code);
            const int32_t w = gui_glyphs::patternWidth(p);
            for (int32_t row = 0; row < gui_glyphs::rows; ++row) {
                int32_t lastInk = -1;
                for (int32_t col = 0; col < w; ++col) {
                    if (!gui_glyphs::ink(p, col, row)) continue;
                    if (lastInk >= 0 && col > lastInk + 1) {
                        // Paper dots lastInk+1 .. col-1 between two strokes.
                        const Span ys = dotRows(f, row);
                        const int32_t x0 = gui_data::border(f) + (lastInk + 1) * f.scaleX;
                        const int32_t x1 = gui_data::border(f) + col * f.scaleX;
                        for (int32_t y = ys.first; y <= ys.last; ++y) {
                            bool open = false;
                            for (int32_t x = x0; x < x1; ++x) open = open || !g.at(x, y);
                            EXPECT_TRUE(open) << "'" << ch << "' closes the gap of pattern row " << row
                                              << " at pixel row " << y;
                        }
                    }
                    lastInk = col;
                }
            }
        }
    }
}

// Words set in every font are read back by the font's own glyph table: the
// text, drawn whole, is cut at its blank columns, and each piece must be
// exactly one glyph of the table, with every other glyph of its width at
// least two pixels away from it.
TEST_F(ArtTest, WordsInEveryFontReadBackThroughTheGlyphTable) {
    FontManager fonts;
    for (const gui_data::FontSpec& f : gui_data::fonts()) {
        SCOPED_TRACE(f.key);
        Font* font = fonts.createFont(String(f.key), String(f.file));
        ASSERT_NE(font, nullptr);
        // The table: each printable glyph's inked columns.
        std::vector<std::pair<char, InkGrid>> table;
        for (int32_t code = 33; code <= 126; ++code) {
            const InkGrid g = glyph(*font, f, code);
            int32_t left = 0, right = g.width;
            while (left < right && g.columnBlank(left)) ++left;
            while (right > left && g.columnBlank(right - 1)) --right;
            table.emplace_back(char(code), g.columns(left, right));
        }
        for (const std::string word : {"Name", "Combat", "Damage", "INV", "VIZ", "window"}) {
            const InkGrid text = drawn(*font, word);
            std::string read;
            for (int32_t x = 0; x < text.width;) {
                if (text.columnBlank(x)) {
                    ++x;
                    continue;
                }
                int32_t end = x;
                while (end < text.width && !text.columnBlank(end)) ++end;
                const InkGrid piece = text.columns(x, end);
                char best = '?', nearest = '?';
                int32_t nearestOther = INT32_MAX;
                for (const auto& [ch, g] : table) {
                    if (g.width != piece.width) continue;
                    int32_t distance = 0;
                    for (size_t i = 0; i < g.ink.size(); ++i) distance += g.ink[i] != piece.ink[i];
                    if (distance == 0 && best == '?')
                        best = ch;
                    else if (distance < nearestOther)
                        nearestOther = distance, nearest = ch;
                }
                EXPECT_GE(nearestOther, 2) << "'" << best << "' of " << word << " is near '" << nearest << "'";
                read += best;
                x = end;
            }
            EXPECT_EQ(read, word);
        }
    }
}
