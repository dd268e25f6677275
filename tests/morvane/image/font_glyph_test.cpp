// Fonts cut from glyph sheets: cells, glyph lookup, measuring, and drawing
// tinted and clipped.
#include <gtest/gtest.h>

#include <random>

#include "tests/morvane/image/font_test_util.h"
#include "tests/morvane/image/image_test_util.h"
#include "tests/morvane/image/zar_test_util.h"
#include "morvane/display/draw_context.h"
#include "morvane/image/image_zar.h"

using namespace font_test;

namespace {

// Glyph 0 stands for the space, so glyph i is asked for as character 32 + i. The widths come
// through the public lookup and not from the cells themselves.
std::vector<int32_t> glyphWidths(const AntiFont& font) {
    std::vector<int32_t> w;
    for (int32_t i = 0; i < font.glyphCount(); ++i) {
        Size s;
        font.charSize(&s, char(32 + i));
        w.push_back(s.width);
    }
    return w;
}

// A cell includes its marker column: markers at 9 and 19 give columns 0 to 9, 10 to 19 and 20 to
// 29, the last one closed by the sheet's edge. A marker in the last column opens no empty cell
// after it, and a cell may be a single column.
TEST(FontSheet, MarkersInTheFirstRowCutTheCells) {
    const struct {
        const char* what;
        SheetSpec sheet;
        std::vector<int32_t> widths;
    } cases[] = {
        {"markers at 9 and 19 of 30", {{10, 10, 10}}, {10, 10, 10}},
        {"marker in the last column", {{10, 10, 10}, 6, true}, {10, 10, 10}},
        {"narrow cells", {{2, 1, 1, 5}}, {2, 1, 1, 5}},
    };
    for (const auto& c : cases) {
        RefPtr<AntiFont> font = cutFont(c.sheet);
        EXPECT_EQ(font->name(), "font") << c.what;
        EXPECT_EQ(font->height(), 6) << c.what;
        EXPECT_EQ(glyphWidths(*font), c.widths) << c.what;
    }
    // A marker in column 0 starts no cell.
    RefPtr<Image32> sheet = sheetImage(SheetSpec{{8}});
    // If this marker counted, the widths would be 1 and 7 in place of 8.
    sheet->writePixel(Point{0, 0}, marker);
    EXPECT_EQ(glyphWidths(*cutFont(sheet.get())), (std::vector<int32_t>{8}));
}

TEST(FontSheet, WithoutMagentaIndexZeroIsTheMarker) {
    RefPtr<Palette> palette(new Palette);
    palette->setColors({Color{90, 90, 90, 255}, Color{255, 255, 255, 255}});
    RefPtr<Image8Pal> sheet(Image8Pal::create(Size{30, 4}, palette.get()));
    RefPtr<Image8Gray> alpha(Image8Gray::create(30, 4));
    // With no magenta in the palette, index 0 marks a cell's end, so the first row is filled with
    // 1 to start without markers.
    for (int32_t x = 0; x < 30; ++x) sheet->row(0)[x] = 1;
    EXPECT_EQ(glyphWidths(AntiFont("f", "f", sheet.get(), alpha.get(), false)), (std::vector<int32_t>{30}));
    sheet->row(0)[12] = 0;
    // The marker at column 12 belongs to the first cell, which makes 13 columns and leaves 17 of
    // the 30.
    EXPECT_EQ(glyphWidths(AntiFont("f", "f", sheet.get(), alpha.get(), false)), (std::vector<int32_t>{13, 17}));
}

// Entries 0 and 2 are both magenta and the later one wins. Entry 3 has green 1, and a near match
// does not count. An answer of 0 can therefore also mean that there is no magenta at all.
TEST(FontSheet, TheLastMagentaEntryIsTheMarkerAndIndexZeroWithoutOne) {
    Palette p;
    p.setColors({Color{255, 0, 255, 9}, Color{1, 2, 3, 255}, Color{255, 0, 255, 255}, Color{255, 1, 255, 255}});
    EXPECT_EQ(AntiFont::markerIndex(p), 2u);
    p.setColors({Color{1, 2, 3, 255}, Color{255, 255, 255, 255}});
    EXPECT_EQ(AntiFont::markerIndex(p), 0u);
}

// Bad input does not throw: the constructor leaves a font called "failed" that has no glyphs, and
// it can still be measured and drawn with.
TEST(FontSheet, OnlyAPalettedSheetWithAnAlphaOfItsSizeMakesAFont) {
    RefPtr<Image32> sheet = sheetImage(SheetSpec{{4, 4}});
    RefPtr<Image8Pal> paletted(sheet->quantize(true));
    RefPtr<Image8Gray> alpha(sheet->createAlpha());
    // One column narrower than the 8 by 6 sheet, enough for the pair to be refused.
    RefPtr<Image8Gray> smaller(Image8Gray::create(7, 6));
    RefPtr<Palette> none(new Palette);
    RefPtr<Image8Pal> noColours(Image8Pal::create(Size{8, 6}, none.get()));
    const struct {
        const char* what;
        Image* sheet;
        Image* alpha;
    } cases[] = {
        {"alpha of another size", paletted.get(), smaller.get()},
        {"true-colour sheet", sheet.get(), alpha.get()},
        {"true-colour alpha", paletted.get(), sheet.get()},
        {"sheet without colours", noColours.get(), alpha.get()},
        {"no alpha", paletted.get(), nullptr},
    };
    for (const auto& c : cases) {
        AntiFont font("normal", "normal.tga", c.sheet, c.alpha, false);
        EXPECT_EQ(font.name(), "failed") << c.what;
        EXPECT_EQ(font.fileName(), "failed") << c.what;
        EXPECT_EQ(font.glyphCount(), 0) << c.what;
        Size s;
        EXPECT_EQ(*font.textSize(&s, "abc"), (Size{0, 0})) << c.what;
        RefPtr<Image32> target(Image32::create(8, 8));
        // Drawing answers the x where the text ends, so 3 means that nothing was advanced.
        EXPECT_EQ(font.drawText(target.get(), Point{3, 0}, "  ", nullptr), 3) << c.what;
    }
    AntiFont good("normal", "normal.tga", paletted.get(), alpha.get(), false);
    EXPECT_EQ(good.name(), "normal");
    EXPECT_EQ(good.fileName(), "normal.tga");
    EXPECT_EQ(good.sheet(), nullptr);
    EXPECT_STREQ(good.className().c_str(), "AntiFont");
    EXPECT_EQ(good.getColor(), Vec3::white);
}

TEST(FontGlyphs, LettersFallBackToTheOtherCase) {
    // Cells for the characters 32 to 'Z': no lower-case letters.
    RefPtr<AntiFont> font = cutFont(asciiSheet('Z'));
    // The cells run from 32 to 90, which makes 59 glyphs; '[' is 91, the first character past
    // them.
    ASSERT_EQ(font->glyphCount(), 'Z' - 32 + 1);
    const struct {
        char c;
        Size size;
    } cases[] = {
        {'Q', {asciiWidth('Q'), 6}}, {'q', {asciiWidth('Q'), 6}}, {' ', {asciiWidth(' '), 6}},
        {'[', {0, 0}},               {'\n', {0, 0}},              {char(0xE9), {0, 0}},
    };
    // The byte 0xE9 is negative where char is signed, so it must not index ahead of the first
    // glyph. The message prints character codes because some of these cannot be read as text.
    for (const auto& c : cases) {
        Size s;
        EXPECT_EQ(*font->charSize(&s, c.c), c.size) << int(uint8_t(c.c));
    }
    // Both cases share one glyph, not two equal copies.
    EXPECT_EQ(font->glyph('q'), font->glyph('Q'));
    EXPECT_NE(font->glyph('Q'), nullptr);
}

// The height is the font's even for empty text, and characters without a glyph add no width. Only
// a failed font measures 0 high.
TEST(FontGlyphs, TextIsMeasuredByItsGlyphs) {
    RefPtr<AntiFont> font = cutFont(asciiSheet('Z'));
    Size s;
    EXPECT_EQ(*font->textSize(&s, ""), (Size{0, 6}));
    EXPECT_EQ(*font->textSize(&s, "AB q"),
              (Size{asciiWidth('A') + asciiWidth('B') + asciiWidth(' ') + asciiWidth('Q'), 6}));
    EXPECT_EQ(*font->textSize(&s, "[[\t"), (Size{0, 6}));
}

// Each test gets a newly cut font and a target filled with one paper colour, so any pixel that
// differs from the paper was drawn by the test.
class FontDraw : public ::testing::Test {
protected:
    void SetUp() override {
        font = cutFont(asciiSheet('Z'));
        target.reset(Image32::create(64, 16));
        fillSolid(target.get(), paper);
    }
    Color at(int32_t x, int32_t y) { return target->pixelAt(Point{x, y}); }

    const Color paper{10, 20, 30, 255};
    // Declared ahead of the font and the target, so it is built before them and destroyed after
    // them.
    zar_test::BlitStateGuard blit;
    RefPtr<AntiFont> font;
    RefPtr<Image32> target;
};

TEST_F(FontDraw, GlyphsGoEdgeToEdgeTintedByTheFontColour) {
    font->setColor(Vec3(1.0f, 0.0f, 0.5f));
    EXPECT_EQ(font->getColor(), Vec3(1.0f, 0.0f, 0.5f));
    // "A" is 2 wide (ink, marker), "[" has no glyph, "B" is 3 wide (ink, ink, marker).
    ASSERT_EQ(asciiWidth('A'), 2);
    ASSERT_EQ(asciiWidth('B'), 3);
    // 5 + 2 + 0 + 3: the missing "[" takes no room, and the answer is the x after the last glyph.
    EXPECT_EQ(font->drawText(target.get(), Point{5, 3}, "A[B", nullptr), 10);

    // The cell's top-left lands at the position; its first row (markers) stays clear.
    for (int32_t x = 5; x < 10; ++x) EXPECT_EQ(at(x, 3), paper) << x;
    const Color tinted = at(5, 4);
    EXPECT_EQ(tinted.r, 255);
    EXPECT_EQ(tinted.g, 0);
    // Half of 255 is 127.5, so either rounding is accepted.
    EXPECT_NEAR(tinted.b, 127, 1);
    EXPECT_EQ(at(5, 7), tinted);
    // Marker columns are clear; "B" starts right after "A".
    EXPECT_EQ(at(6, 4), paper);
    EXPECT_EQ(at(7, 4), tinted);
    EXPECT_EQ(at(8, 4), tinted);
    EXPECT_EQ(at(9, 4), paper);
    // The half-ink pixel blends the tinted ink over the paper.
    const Color half = at(5, 8);
    // With the paper's red of 30 this is (32640 + 3810) >> 8 = 142; blue, from 127 over 10, comes
    // to 68.
    EXPECT_NEAR(half.r, (255 * 128 + paper.r * 127) >> 8, 1);
    EXPECT_NEAR(half.b, (127 * 128 + paper.b * 127) >> 8, 1);
    // Nothing above or below the cells.
    for (int32_t x = 0; x < 64; ++x) {
        // The cell is six rows high from y 3, so rows 2 and 9 are its direct neighbours.
        EXPECT_EQ(at(x, 2), paper);
        EXPECT_EQ(at(x, 9), paper);
    }
}

TEST_F(FontDraw, ClippedGlyphsDrawOnlyInsideButTheWholeWidthIsAdvanced) {
    // Two "A"s at x 5 and 7, ink in their first columns from row 4 down; the
    // clip keeps columns 6 and 7 and rows above 6.
    const Rect clip{6, 0, 8, 6};
    EXPECT_EQ(font->drawText(target.get(), Point{5, 3}, "AA", &clip), 9);
    std::vector<Point> drawn;
    // The whole target is scanned, not just the clip, so a stray pixel anywhere shows up in the
    // list.
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 64; ++x)
            if (at(x, y) != paper) drawn.push_back(Point{x, y});
    // The clip's right and bottom edges are exclusive. The first "A" has its ink in column 5 and
    // loses it all; the second keeps rows 4 and 5 of column 7.
    EXPECT_EQ(drawn, (std::vector<Point>{{7, 4}, {7, 5}}));

    // A clip that leaves the glyph wholly outside draws nothing and still advances.
    fillSolid(target.get(), paper);
    const Rect away{40, 0, 50, 16};
    EXPECT_EQ(font->drawChar(target.get(), Point{0, 0}, 'A', &away), 2);
    EXPECT_EQ(font->drawChar(target.get(), Point{0, 0}, '\n', nullptr), 0);
    // Row 1 is the first that could hold ink, since row 0 of the cell is the marker row.
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(at(x, 1), paper);
}

TEST_F(FontDraw, TextThroughImagesAndDrawContexts) {
    // The context's (0, 0) is the image's (10, 2); its clip keeps x below 2,
    // so the second "A" (ink at context x 2) is cut away.
    RectList clip;
    clip.add(Rect{0, 0, 2, 10});
    DrawContext ctx(target.get(), clip, Point{10, 2});
    ctx.drawText(Point{0, 0}, font.get(), "AA", nullptr);
    // The first ink row is 1, which the context's origin moves to image row 3. The second "A"
    // would have its ink at image x 12.
    EXPECT_NE(at(10, 3), paper);
    EXPECT_EQ(at(12, 3), paper);
    target->drawText(Point{30, 5}, font.get(), "B", nullptr);
    EXPECT_NE(at(30, 6), paper);
    EXPECT_NE(at(31, 6), paper);
    EXPECT_EQ(at(32, 6), paper);
}

TEST(FontSheet, RandomSheetsNeverCrash) {
    // Random colours, alphas and marker columns: cutting, measuring and
    // drawing stay inside the images whatever the cells come out as.
    std::mt19937 rng(11);
    // The fixed seed gives the same sheets on every run, so a failing round can be repeated.
    RefPtr<Image32> target(Image32::create(40, 12));
    for (int round = 0; round < 40; ++round) {
        const int32_t w = 1 + int32_t(rng() % 70);
        const int32_t h = 1 + int32_t(rng() % 9);
        RefPtr<Image32> sheet(Image32::create(w, h));
        {
            PixelAccess access(sheet.get());
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    const uint32_t r = rng();
                    Color c{uint8_t(r), uint8_t(r >> 8), uint8_t(r >> 16), uint8_t(r >> 24)};
                    // About one first-row pixel in four becomes a marker, which gives many narrow
                    // cells and some sheets with none.
                    if (y == 0 && r % 4 == 0) c = marker;
                    sheet->writePixel(Point{x, y}, c);
                }
        }
        RefPtr<AntiFont> font = cutFont(sheet.get());
        // Without any marker the whole sheet is one cell, so there is at least one glyph even at a
        // width of 1.
        ASSERT_GE(font->glyphCount(), 1);
        std::string text;
        // Any byte may come up, zero included. The text then ends there for measuring and drawing
        // alike, so their widths still agree.
        for (int i = 0; i < 20; ++i) text.push_back(char(rng()));
        Size s;
        font->textSize(&s, text.c_str());
        // The right edge is drawn apart from the left and may lie before it, for instance 30 and
        // 10, so inverted clips are tried too.
        const Rect clip{int32_t(rng() % 40) - 5, -3, int32_t(rng() % 50), 9};
        font->drawText(target.get(), Point{int32_t(rng() % 60) - 20, int32_t(rng() % 16) - 4}, text.c_str(), &clip);
        // With no clip given, only the image's own bounds hold the drawing in. The advance must
        // match the measured width even for glyphs off the left edge.
        EXPECT_EQ(font->drawText(target.get(), Point{-7, 0}, text.c_str(), nullptr), -7 + s.width);
    }
}

}  // namespace
