// The text formatter over a generated font: tags, hot keys, wrapping,
// justification, continued lines, colours set from outside, scrolling and
// images. The drawing pass is watched through a context that records each
// glyph and picture it is asked to draw.
#include <gtest/gtest.h>

#include <string>

#include "tests/morvane/gui/gui_test_util.h"
#include "morvane/gui/text_format.h"
#include "morvane/image/image_zar.h"

namespace {

using gui_test::RecordingContext;
using gui_test::rgb;

// Yellow is the colour expected for a hot key and for text inside <b+>, whatever the current
// colour is; white is what a fresh or cleared format draws with.
const Color white = rgb(255, 255, 255), yellow = rgb(255, 255, 0);

// Tests that need a narrower line lower wrapWidth before they add text, because the lines are
// broken while the text is being added, not while it is drawn.
class TextFormatTest : public gui_test::GuiDataTest {
protected:
    void SetUp() override {
        GuiDataTest::SetUp();
        font = fonts_.createFont("font_console", gui_data::font("font_console").file);
        ASSERT_NE(font, nullptr);
        format.setFont(font);
        format.wrapWidth = 400;
    }
    // Expected positions are computed from this measurement instead of fixed numbers, so they hold
    // for whatever glyph widths the font has. Callers pass the bare characters, without tags.
    int32_t width(const std::string& s) {
        Size size;
        return font->textSize(&size, String(s.c_str()))->width;
    }
    // Every line drawn from the top.
    RecordingContext drawAll() {
        RecordingContext dc;
        // The visible height of 1 << 20 is 1048576 pixels, far beyond the tallest text used here,
        // so no line is lost at the bottom.
        format.drawScrolled(dc, Point{0, 0}, 0, 1 << 20);
        return dc;
    }
    std::vector<std::string> lineTexts() const {
        std::vector<std::string> out;
        // A line's text still holds its tags and its line feed. Copying by length lets a stray NUL
        // inside a line show up as a difference.
        for (const TextLine& l : format.lines) out.emplace_back(l.text.c_str(), l.text.length());
        return out;
    }

    Font* font = nullptr;
    TextFormat format;
};

// The state is packed into one word, and the setters may touch nothing but their own bits. The tab
// width lies in bits 7 to 10 (5 << 7 is 0x280, part of 0x2283), justification in bits 11 and 12 (3
// gives 0x1800) and highlight in bit 14.
TEST(TextState, StartsAsTheInitialWord) {
    TextState s;
    EXPECT_EQ(s.word(), 0x2283u);
    EXPECT_TRUE(s.hardBreak());
    EXPECT_EQ(s.lineSpacing(), 1u);
    EXPECT_EQ(s.tabWidth(), 5u);
    EXPECT_EQ(s.justify(), 0u);
    EXPECT_TRUE(s.lastLine());
    EXPECT_FALSE(s.highlight());
    s.setJustify(3);
    s.setHighlight(true);
    // 15 fills all four tab bits, so or-ing 0x780 over the initial 5 gives the exact expected
    // value; the whole word becomes 0x7F83. A smaller width could not be written as a plain or.
    s.setTabWidth(15);
    EXPECT_EQ(s.word(), 0x2283u | 0x1800u | 0x4000u | 0x780u);
    TextFormat f;
    EXPECT_EQ(f.state.word(), 0x2283u);
    EXPECT_EQ(f.color, white);
    EXPECT_EQ(f.wrapWidth, 20u);
    EXPECT_EQ(f.maxLines, 0u);
}

TEST_F(TextFormatTest, ClearStartsANewExtent) {
    // Leaves colour, justification and an open last line behind, so that clear has something of
    // each kind to reset.
    format.addText("<Cr><Jr>abc\nd");
    format.clear();
    EXPECT_TRUE(format.lines.empty());
    EXPECT_EQ(format.totalHeight, 0);
    // 10000 and -1 are the starting values of a running minimum and maximum: the first line laid
    // out replaces both, as the checks after the next addText show.
    EXPECT_EQ(format.minOffset, 10000);
    EXPECT_EQ(format.maxRight, -1);
    EXPECT_EQ(format.state.word(), 0x2283u);
    EXPECT_EQ(format.color, white);

    format.addText("abc");
    EXPECT_EQ(format.minOffset, 0);
    EXPECT_EQ(format.maxRight, width("abc"));
    format.clear();
    format.addText("<Jr>abc");
    EXPECT_EQ(format.minOffset, 400 - width("abc"));
    EXPECT_EQ(format.maxRight, 400);
    format.clear();
    format.addText("<Jj>abc");
    EXPECT_EQ(format.maxRight, 400) << "a justified line reaches the wrap width";
}

// Tags and hot keys: the glyphs drawn and their colours.
TEST_F(TextFormatTest, TagsAndHotKeys) {
    const Color red = rgb(255, 0, 0);
    // The numbers behind the colour cases: components wrap at 256 (300 gives 44) and missing ones
    // are 0. Lightening and darkening agree with multiplying and dividing by 1 + n, where n is
    // 0.25 if not given: 255 / 1.25 = 204, 100 * 1.25 = 125, and L:1 doubles 100 to 200 before D:1
    // halves it again. A col value is the signed form of the ARGB word, so -65536 is 0xFFFF0000,
    // red. A tag that is not understood is drawn as plain text.
    struct Case {
        const char* text;
        const char* glyphs;
        std::vector<Color> colors;  // per glyph; empty: all white
    } const cases[] = {
        {"<<b+>", "<b+>", {}},
        {"a<b", "a<b", {}},
        {"<b", "<b", {}},
        {"<tabwidth>x", "<tabwidth>x", {}},
        {"<tabwidth:>x", "<tabwidth:>x", {}},
        {"<rgb>x", "<rgb>x", {}},
        {"<img>x", "<img>x", {}},
        {"<foo>x", "<foo>x", {}},
        {"<jl>x", "<jl>x", {}},
        {"<rgb:300,0,0>x", "x", {rgb(44, 0, 0)}},
        {"<rgb:9>x", "x", {rgb(9, 0, 0)}},
        {"<rgb:1,2,3>x<rgb: 4 ,5>y", "xy", {rgb(1, 2, 3), rgb(4, 0, 0)}},
        {"<Cw><D>x", "x", {rgb(204, 204, 204)}},
        {"<rgb:100,100,100><L>x", "x", {rgb(125, 125, 125)}},
        {"<rgb:100,100,100><L:1>x<D:1>y<L:junk>z", "xyz", {rgb(200, 200, 200), rgb(100, 100, 100), rgb(100, 100, 100)}},
        {"<col:-65536>x<col:-16711936>y", "xy", {red, rgb(0, 255, 0)}},
        {"<Cr>a<Co>b<Cy>c<C->d<Cb>e<Cm>f<Cc>g<Ck>h<Cg>i",
         "abcdefghi",
         {red, rgb(255, 127, 0), yellow, white, rgb(0, 0, 255), rgb(255, 0, 255), rgb(0, 255, 255), rgb(0, 0, 0),
          rgb(0, 255, 0)}},
        {"<Cr><b+>ab<b->c<default>d", "abcd", {yellow, yellow, red, white}},
        {"~Yes", "Yes", {yellow, white, white}},
        {"<Cr>~No ~~", "No ~", {yellow, red, red, red}},
        {"a~<b", "a<b", {white, yellow, white}},
        {"ab~", "ab", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Without this the colour and highlight left by one case would run into the next, as the
        // open last line would too.
        format.clear();
        format.addText(c.text);
        RecordingContext dc = drawAll();
        EXPECT_EQ(dc.text(), c.glyphs);
        for (size_t i = 0; i < dc.glyphs.size(); ++i) {
            // at() throws if more glyphs were drawn than the case lists colours for, so a wrong
            // count cannot read past the vector.
            const Color want = c.colors.empty() ? white : c.colors.at(i);
            EXPECT_EQ(dc.glyphs[i].color, want) << "glyph " << i;
        }
        // The doubled bracket stands for one literal '<', which makes the rest plain text:
        // highlighting must not have been switched on by it.
        EXPECT_FALSE(format.state.highlight() && std::string(c.text) == "<<b+>");
    }
}

TEST_F(TextFormatTest, TabsAndTheirWidth) {
    // Tab stops are multiples of the tab width times this width. The pen moves to the next stop
    // beyond it, hence the integer division plus one in the second case. Widths outside 0 to 15
    // are stored as 15, as 20 and -3 show.
    const int32_t space = width(" ");
    struct Case {
        const char* text;
        uint32_t tabWidth;
        int32_t bAt;
    } const cases[] = {
        {"a\tb", 5, 5 * space},
        {"<tabwidth:2>aaa\tb", 2, (width("aaa") / (2 * space) + 1) * 2 * space},
        {"<tabwidth:20>a\tb", 15, 15 * space},
        {"<tabwidth:-3>a\tb", 15, 15 * space},
        {"<Jr><tabwidth:1>a\tb", 1, 400 - (width("a") + space + width("b")) + width("a") + space},
        // A tab of step 0 leaves the pen where it was.
        {"<tabwidth:0>a\tb", 0, width("a")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        format.clear();
        format.addText(c.text);
        EXPECT_EQ(format.state.tabWidth(), c.tabWidth);
        RecordingContext dc = drawAll();
        // Makes sure the last glyph really is the 'b' before its position is compared.
        ASSERT_EQ(dc.text().back(), 'b');
        EXPECT_EQ(dc.glyphs.back().at.x, c.bAt);
    }
}

TEST_F(TextFormatTest, WrapsAtTheFirstSpaceOfARun) {
    // Leaves one pixel after "aaa bbb", so the space that follows no longer fits and the line
    // breaks there.
    format.wrapWidth = uint32_t(width("aaa bbb") + 1);
    // addText returns the number of lines it started: two from the wrapped first part and one
    // after the line feed.
    EXPECT_EQ(format.addText("aaa bbb   ccc\n  dd"), 3);
    EXPECT_EQ(lineTexts(), (std::vector<std::string>{"aaa bbb", "   ccc\n", "  dd"}));
    auto it = format.lines.begin();
    EXPECT_EQ(it->width, width("aaa bbb"));
    EXPECT_EQ(it->glyphCount, 7);
    EXPECT_FALSE(it->state.lastLine()) << "ended by wrapping";
    ++it;
    // The three blanks stay in the text of the wrapped line but count neither in its width nor in
    // its glyphs.
    EXPECT_EQ(it->width, width("ccc"));
    EXPECT_EQ(it->glyphCount, 3);
    EXPECT_TRUE(it->state.lastLine());
    ++it;
    EXPECT_EQ(it->glyphCount, 4) << "after a line feed the blanks stay";

    RecordingContext dc = drawAll();
    EXPECT_EQ(dc.text(), "aaa bbbccc  dd");
    // A line takes its height plus one pixel of spacing, and the first glyph row starts at y = 1,
    // so line n is drawn at 1 + n * lineStep.
    const int32_t lineStep = font->height() + 1;
    EXPECT_EQ(dc.glyphs[7].at, (Point{0, 1 + lineStep})) << "the wrapped line starts at its first non-blank";
    // Glyphs are numbered across lines: 0 to 6 on the first, 7 to 9 on the second, then two
    // blanks, so 12 is the first 'd'.
    EXPECT_EQ(dc.glyphs[12].at, (Point{width("  "), 1 + 2 * lineStep}));
    EXPECT_EQ(format.totalHeight, 3 * lineStep);
}

TEST_F(TextFormatTest, AWordLongerThanTheLineIsCutBetweenCharacters) {
    format.wrapWidth = uint32_t(width("abc") + 1);
    EXPECT_EQ(format.addText("abcdefghij"), 4);
    EXPECT_EQ(lineTexts(), (std::vector<std::string>{"abc", "def", "ghi", "j"}));

    // A glyph wider than the whole line still takes a line of its own.
    TextFormat narrow;
    narrow.setFont(fonts_.createFont("font_large", gui_data::font("font_large").file));
    narrow.wrapWidth = 5;
    EXPECT_EQ(narrow.addText("WMW"), 3);
    for (const TextLine& l : narrow.lines) {
        EXPECT_EQ(l.text.length(), 1u);
        // The recorded width is held to the wrap width although the glyph itself is wider.
        EXPECT_EQ(l.width, 5);
        EXPECT_EQ(l.glyphCount, 1);
    }
    narrow.wrapWidth = 4;
    EXPECT_EQ(narrow.addText("W"), 0) << "a wrap width below 5 lays out nothing";
    EXPECT_EQ(narrow.addText(nullptr, 3), 0);
    EXPECT_EQ(narrow.addText("abc", 0), 0);
}

TEST_F(TextFormatTest, AnOpenLastLineGoesOnWithTheNextText) {
    EXPECT_EQ(format.addText("<Cr>Hello"), 1);
    // 0 means that no new line was started: the text was joined to the open one.
    EXPECT_EQ(format.addText(" world"), 0);
    ASSERT_EQ(format.lines.size(), 1u);
    // The same text laid out in one call is the yardstick: joining must measure the line again
    // with its tags, not just add up pieces.
    TextFormat once;
    once.setFont(font);
    once.wrapWidth = 400;
    once.addText("<Cr>Hello world");
    EXPECT_EQ(lineTexts(), (std::vector<std::string>{"<Cr>Hello world"}));
    EXPECT_EQ(format.lines.front().width, once.lines.front().width);
    EXPECT_EQ(format.lines.front().glyphCount, once.lines.front().glyphCount);
    EXPECT_EQ(format.totalHeight, once.totalHeight);
    RecordingContext dc = drawAll();
    EXPECT_EQ(dc.text(), "Hello world");
    EXPECT_EQ(dc.glyphs.back().color, rgb(255, 0, 0));

    // A line ended by a line feed stays closed.
    format.addText("!\n");
    EXPECT_EQ(format.addText("next"), 1);
    EXPECT_EQ(lineTexts(), (std::vector<std::string>{"<Cr>Hello world!\n", "next"}));
}

// The slack is spread over the gaps between all glyphs, blanks included. Eleven glyphs have ten
// gaps, so 3 spare pixels give a step of 0.3.
TEST_F(TextFormatTest, JustifiedLinesSpreadTheirSlackButNotTheLastLine) {
    const std::string text = "<Jj>aa bb cc dd ee ff gg";
    format.wrapWidth = uint32_t(width("aa bb cc dd") + 3);
    format.addText(text.c_str());
    ASSERT_EQ(format.lines.size(), 2u);
    const TextLine& first = format.lines.front();
    EXPECT_EQ(first.glyphCount, 11);
    RecordingContext dc = drawAll();
    ASSERT_EQ(dc.text(), "aa bb cc ddee ff gg");
    const float step = float(int32_t(format.wrapWidth) - first.width) / 10.0f;
    int32_t natural = 0;
    for (int32_t k = 0; k < 11; ++k) {
        // Each shift is rounded down from k * step, not summed from rounded steps: with 0.3, glyph
        // 4 moves by 1, glyph 7 by 2 and glyph 10 by the full 3. Adding rounded steps would leave
        // every glyph unmoved.
        EXPECT_EQ(dc.glyphs[size_t(k)].at.x, natural + int32_t(float(k) * step)) << k;
        natural += width(dc.glyphs[size_t(k)].text);
    }
    EXPECT_EQ(dc.glyphs[10].at.x + width("d"), int32_t(format.wrapWidth)) << "the line ends at the wrap width";
    // The last line is laid like a left-justified one.
    EXPECT_EQ(dc.glyphs[11].at.x, 0);
    EXPECT_EQ(dc.glyphs[12].at.x, width("e"));
    EXPECT_EQ(format.maxRight, int32_t(format.wrapWidth));
}

TEST_F(TextFormatTest, RightAndCentredLinesAreOffset) {
    format.addText("<Jr>abc\n<Jc>abcd\n<Jl>x");
    std::vector<int32_t> offsets;
    for (const TextLine& l : format.lines) offsets.push_back(l.offset);
    EXPECT_EQ(offsets, (std::vector<int32_t>{400 - width("abc"), (400 - width("abcd")) / 2, 0}));
    RecordingContext dc = drawAll();
    EXPECT_EQ(dc.glyphs[0].at.x, 400 - width("abc"));
    EXPECT_EQ(dc.glyphs[3].at.x, (400 - width("abcd")) / 2);
    // The left-justified third line supplies the minimum offset and the right-justified first one
    // the maximum, so both extents must be gathered over all lines.
    EXPECT_EQ(format.minOffset, 0);
    EXPECT_EQ(format.maxRight, 400);
}

TEST_F(TextFormatTest, SetColorStartsALineOrAddsATag) {
    // With no line yet, the colour becomes the default as well and no tag is needed.
    format.setColor(rgb(10, 20, 30));
    EXPECT_EQ(format.defaultColor, rgb(10, 20, 30));
    EXPECT_EQ(format.color, rgb(10, 20, 30));
    EXPECT_TRUE(format.lines.empty());
    format.addText("ab");
    // The open line already has text, so the change is stored as a tag inside it. Drawing parses
    // the line again and finds the colour there; the default stays as it was.
    format.setColor(rgb(255, 0, 0));
    format.addText("c");
    EXPECT_EQ(lineTexts(), (std::vector<std::string>{"ab<col:-65536>c"}));
    EXPECT_EQ(format.defaultColor, rgb(10, 20, 30));
    RecordingContext dc = drawAll();
    EXPECT_EQ(dc.glyphs[0].color, rgb(10, 20, 30));
    EXPECT_EQ(dc.glyphs[2].color, rgb(255, 0, 0));
}

TEST_F(TextFormatTest, DrawScrolledDrawsOnlyTheVisibleWindow) {
    for (int32_t i = 0; i < 10; ++i) format.addText(std::string(1, char('0' + i)).append("\n").c_str());
    const int32_t step = font->height() + 1;
    ASSERT_EQ(format.totalHeight, 10 * step);
    struct Case {
        int32_t scroll, visible;
        std::string lines;
        int32_t firstY;
    } const cases[] = {
        {0, 3 * step, "012", 1},
        {2 * step, 2 * step, "123", 1 - step},
        {2 * step + 1, 2 * step, "234", 0},
        {9 * step + 5, 100, "9", -4},
        {10 * step + 1, 100, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scroll);
        RecordingContext dc;
        format.drawScrolled(dc, Point{7, 50}, c.scroll, c.visible);
        EXPECT_EQ(dc.text(), c.lines);
        if (!dc.glyphs.empty()) {
            EXPECT_EQ(dc.glyphs[0].at, (Point{7, 50 + c.firstY}));
        }
    }
    // Drawing leaves the current colour and state as they were.
    format.addText("<Cr><Jc>");
    const Color before = format.color;
    drawAll();
    EXPECT_EQ(format.color, before);
    EXPECT_EQ(format.state.justify(), 2u);
    EXPECT_FALSE(format.measuring());

    RecordingContext range;
    // The end of the range is exclusive, and its first line is laid at the given point, without
    // the extra pixel that drawScrolled puts above: the second line is at step, not 1 + step.
    format.draw(range, Point{0, 0}, 3, 5);
    EXPECT_EQ(range.text(), "34");
    EXPECT_EQ(range.glyphs[1].at.y, step);
}

TEST_F(TextFormatTest, ImageTagsPlaceTheirPicture) {
    // A 16 x 16 icon and a picture 300 pixels tall made for this test.
    RefPtr<Image32> tall(Image32::create(4, 300));
    {
        // The access object lives for this block alone, so it is gone before the picture is
        // converted below.
        PixelAccess access(tall.get());
        tall->rect(Rect{0, 0, 4, 300}, rgb(9, 9, 9), true, nullptr);
    }
    RefPtr<ImageZAR> zar(ImageZAR::create(tall.get(), false));
    RefPtr<StringFile> file(new StringFile);
    {
        // The stream is destroyed at the end of the block, before the bytes of the file are taken.
        BOStream out(file.get());
        zar->write(out);
    }
    // Must be written before addText, which already loads the picture to measure its line.
    gui_test::dataFolder().write("gui/test/tall.zar", tool_files::bytesOf(file.get()));

    const int32_t a = width("a"), fh = font->height();
    format.addText("a<img:gui/misc/file.zar>b\nc<img:gui/nothing.zar>d\n<img:../gui/misc/file.zar>e\nx<img:gui/test/tall.zar>");
    ASSERT_EQ(format.lines.size(), 4u);
    auto it = format.lines.begin();
    EXPECT_EQ(it->height, 16);
    EXPECT_EQ(it->glyphCount, 3) << "the image counts as a glyph";
    // An image takes its own width plus one pixel: 16 + 1.
    EXPECT_EQ(it->width, a + 17 + width("b"));
    ++it;
    EXPECT_EQ(it->width, width("cd")) << "an image that does not load takes no space";
    ++it;
    EXPECT_EQ(it->width, width("e")) << "a name outside the data folders loads nothing";
    ++it;
    // Kept in 8 bits, 300 would become 44.
    EXPECT_EQ(it->height, 300) << "line heights are not cut to 8 bits";
    EXPECT_EQ(format.totalHeight, 17 + 2 * (fh + 1) + 301);

    RecordingContext dc = drawAll();
    ASSERT_EQ(dc.pictures.size(), 2u);
    EXPECT_EQ(dc.pictures[0].at, (Point{a, 1 + 16 - 16}));
    EXPECT_EQ(dc.pictures[0].size, (Size{16, 16}));
    EXPECT_EQ(dc.text(), "abcdex");
    // Glyphs and pictures stand on the bottom of the line: the 16 pixel line puts a glyph of
    // height fh at 16 - fh, below the one pixel of spacing.
    EXPECT_EQ(dc.glyphs[1].at, (Point{a + 17, 1 + 16 - fh}));
    EXPECT_EQ(dc.pictures[1].at.y, 1 + 17 + 2 * (fh + 1));
}

TEST_F(TextFormatTest, AnImageWrapsAsAGlyph) {
    // Ten pixels are left after "aa" but the icon needs 17, so its whole tag moves to the next
    // line.
    format.wrapWidth = uint32_t(width("aa") + 10);
    format.addText("aa<img:gui/misc/file.zar>");
    EXPECT_EQ(lineTexts(), (std::vector<std::string>{"aa", "<img:gui/misc/file.zar>"}));
    RecordingContext dc;
    format.drawScrolled(dc, Point{0, 0}, format.lines.front().height + 1, 100);
    ASSERT_EQ(dc.pictures.size(), 1u) << "a line drawn alone still finds its image";
    EXPECT_EQ(dc.pictures[0].at.x, 0);
}

TEST_F(TextFormatTest, NeverReadsPastTheGivenLength) {
    // There is no terminating NUL, and the character right after each length used would change the
    // result: 'X' would become a hot key and '>' would complete a tag.
    const char chars[] = {'a', 'b', '~', 'X', '<', 'C', 'r', '>'};
    format.addText(chars, 3);
    EXPECT_EQ(lineTexts(), (std::vector<std::string>{"ab~"}));
    EXPECT_EQ(drawAll().text(), "ab");
    format.clear();
    format.addText(chars + 4, 3);
    EXPECT_EQ(drawAll().text(), "<Cr") << "no closing bracket within the length";
    // A NUL ends the text, also when the open last line goes on with it.
    format.clear();
    format.addText("ab", 2);
    // The length covers the NUL and the two letters behind it; the text must still end at "cd".
    format.addText("cd\0ef", 5);
    EXPECT_EQ(lineTexts(), (std::vector<std::string>{"abcd"}));
}

TEST_F(TextFormatTest, MaxLinesDropsTheOldest) {
    format.maxLines = 2;
    for (const char* t : {"one\n", "two\n", "three\n"}) format.addText(t);
    EXPECT_EQ(lineTexts(), (std::vector<std::string>{"two\n", "three\n"}));
    EXPECT_EQ(format.totalHeight, 2 * (font->height() + 1));
    format.removeLastLine();
    format.removeFirstLine();
    // Two lines were held, so this third removal meets an empty list and must leave the height at
    // 0.
    format.removeFirstLine();
    EXPECT_EQ(format.totalHeight, 0);
}

// With no font nothing can be measured, yet a line is still added and counted, with its text
// dropped.
TEST(TextFormatNoFont, AddsOneEmptyLineAndDrawsNothing) {
    TextFormat f;
    EXPECT_EQ(f.addText("abc"), 1);
    ASSERT_EQ(f.lines.size(), 1u);
    EXPECT_TRUE(f.lines.front().text.isEmpty());
    RecordingContext dc;
    f.drawScrolled(dc, Point{0, 0}, 0, 100);
    EXPECT_TRUE(dc.glyphs.empty());
}

}  // namespace
