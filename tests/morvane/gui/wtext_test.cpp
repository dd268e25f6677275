// Captions and the scrolling text pane: the bar's place and the wrap width,
// wheel steps, centring of short text, following mode and redraws.
#include <gtest/gtest.h>

#include <string>

#include "tests/morvane/gui/widget_kit.h"
#include "morvane/gui/text_format.h"
#include "morvane/gui/wscroll_bar.h"
#include "morvane/gui/wtext.h"

namespace {

using gui_test::RecordingContext;
using gui_test::WidgetTest;

class TextTest : public WidgetTest {
protected:
    WTextList* makeList() { return new WTextList(manager, Rect{0, 0, 200, 100}, style->consoleFont); }
    // Lines of plain text, one per number.
    static String lines(int32_t from, int32_t count) {
        std::string s;
        for (int32_t i = from; i < from + count; ++i) s += "Line " + std::to_string(i) + "\n";
        return String(s.c_str());
    }
    // The characters of the first line drawn.
    static std::string firstGlyphs(WTextList* list, Point* at = nullptr) {
        RecordingContext record;
        list->draw(record);
        if (record.glyphs.empty()) return std::string();
        if (at) *at = record.glyphs[0].at;
        std::string line;
        for (const RecordingContext::Glyph& g : record.glyphs)
            if (g.at.y == record.glyphs[0].at.y) line += g.text;
        return line;
    }
};

TEST_F(TextTest, CaptionsRedrawOnlyOnChange) {
    auto* caption = new WText(manager, Rect{10, 10, 110, 30}, String("Squad <Cr>orders"), 2);
    EXPECT_EQ(caption->textFont(), style->consoleFont);
    EXPECT_EQ(caption->color(), style->windowText);
    EXPECT_TRUE(caption->isTransparent());
    EXPECT_TRUE(caption->inputFlags & WWindow::mouseTransparent);
    EXPECT_FALSE(caption->hitTest(Point{5, 5}));
    // Shown as it stands: no markup.
    RecordingContext record;
    caption->draw(record);
    EXPECT_EQ(record.text(), "Squad <Cr>orders");

    struct Case {
        const char* name;
        std::function<void()> change;
        bool redraws;
    } const cases[] = {
        {"same text", [&] { caption->setText(String("Squad <Cr>orders")); }, false},
        {"text differing in case", [&] { caption->setText(String("squad <Cr>orders")); }, true},
        {"same justification", [&] { caption->setJustification(2); }, false},
        {"justification", [&] { caption->setJustification(0); }, true},
        {"same colour", [&] { caption->setColor(style->windowText); }, false},
        {"colour", [&] { caption->setColor(Vec3{1.0f, 1.0f, 0.0f}); }, true},
        {"font", [&] { caption->setFont(style->normalFont); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        takeDirty();
        c.change();
        EXPECT_EQ(takeDirty(), c.redraws);
    }
    EXPECT_EQ(caption->textFont(), style->normalFont);
}

TEST_F(TextTest, PaneLayout) {
    WTextList* list = makeList();
    EXPECT_EQ(list->scrollBar()->rect(), (Rect{189, 0, 200, 100}));
    EXPECT_EQ(list->format()->wrapWidth, 189u);
    EXPECT_FALSE(list->scrollBar()->isVisible()) << "nothing to scroll yet";
    EXPECT_TRUE(list->isCentered());
    EXPECT_TRUE(list->isFollowing());
    EXPECT_TRUE(list->isTransparent());

    // Resized: the bar keeps to the right edge and new text wraps narrower.
    list->resize(Size{150, 100});
    EXPECT_EQ(list->scrollBar()->rect(), (Rect{139, 0, 150, 100}));
    EXPECT_EQ(list->format()->wrapWidth, 139u);
}

TEST_F(TextTest, WheelScrollsThirtyPixelsANotch) {
    WTextList* list = makeList();
    list->setText(lines(0, 30), 0);
    ASSERT_GT(list->scrollExtent(), 200);
    EXPECT_TRUE(list->scrollBar()->isVisible());
    struct Case {
        int32_t from;
        float notches;
        int32_t want;
    } const cases[] = {{100, 1.0f, 70}, {10, 1.0f, 0}, {100, -1.0f, 130}, {100, 0.5f, 85}, {100, 0.55f, 83}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " by " << c.notches);
        list->setScrollOffset(c.from);
        flush();
        wheel(50, 50, c.notches);
        EXPECT_EQ(list->scrollOffset(), c.want);
        flush();
        EXPECT_EQ(list->scrollOffset(), c.want) << "the bar's event agrees";
        EXPECT_EQ(list->scrollBar()->scroller()->position(), c.want);
    }
    // Never past the end.
    list->setScrollOffset(list->scrollExtent());
    wheel(50, 50, -3.0f);
    flush();
    EXPECT_EQ(list->scrollOffset(), list->scrollExtent());
}

TEST_F(TextTest, ShortTextIsCentredAndDoesNotScroll) {
    WTextList* list = makeList();
    // Two lines, each an emblem 19 pixels tall spaced by one: 40 pixels.
    list->setText(String("<img:gui/misc/emblem.zar>\n<img:gui/misc/emblem.zar>"), 0);
    ASSERT_EQ(list->format()->totalHeight, 40);
    EXPECT_FALSE(list->scrollBar()->isVisible());
    RecordingContext record;
    list->draw(record);
    ASSERT_EQ(record.pictures.size(), 2u);
    // A line's spacing lies above it: the pictures are one pixel below the
    // margin of 30 and their line tops.
    EXPECT_EQ(record.pictures[0].at.y, 31);
    EXPECT_EQ(record.pictures[1].at.y, 51);
    wheel(50, 50, 1.0f);
    wheel(50, 50, -1.0f);
    flush();
    EXPECT_EQ(list->scrollOffset(), 0);

    list->setCentered(false);
    RecordingContext top;
    list->draw(top);
    EXPECT_EQ(top.pictures[0].at.y, 1);
}

TEST_F(TextTest, FollowingKeepsTheEndInView) {
    WTextList* list = makeList();
    for (int32_t i = 0; i < 20; ++i) {
        list->addText(lines(i, 1), 1);
        flush();
        EXPECT_EQ(list->scrollOffset(), list->scrollExtent());
    }
    EXPECT_GT(list->scrollExtent(), 0);
    Point at;
    // Lines of the font's height and one pixel: the first shown is the one
    // the extent falls in, in part.
    const int32_t h = style->consoleFont->height(), step = h + 1;
    const int32_t first = list->scrollExtent() / step;
    EXPECT_EQ(firstGlyphs(list, &at), "Line " + std::to_string(first)) << step << "-pixel lines";
    EXPECT_EQ(at.y, first * step + (step - h) - list->scrollExtent()) << "its glyphs below its spacing";

    // Scrolled up, added text leaves the view where it is.
    list->setScrollOffset(30);
    flush();
    EXPECT_FALSE(list->isFollowing());
    list->addText(lines(20, 5), 1);
    flush();
    EXPECT_EQ(list->scrollOffset(), 30);
    EXPECT_EQ(firstGlyphs(list), "Line 2");

    // Back at the end, it follows again.
    list->setScrollOffset(list->scrollExtent());
    flush();
    EXPECT_TRUE(list->isFollowing());
    list->addText(lines(25, 3), 1);
    flush();
    EXPECT_EQ(list->scrollOffset(), list->scrollExtent());

    // Scroll mode 0 shows the top, following or not.
    list->setText(lines(0, 40), 0);
    flush();
    EXPECT_EQ(list->scrollOffset(), 0);
    EXPECT_FALSE(list->isFollowing());
    EXPECT_EQ(firstGlyphs(list), "Line 0");
    // Any other mode keeps the offset.
    list->setScrollOffset(42);
    list->setText(lines(100, 40), 1);
    flush();
    EXPECT_EQ(list->scrollOffset(), 42);
    EXPECT_EQ(firstGlyphs(list), "Line 103");
}

TEST_F(TextTest, DraggingTheBarScrollsThePane) {
    auto* list = new WTextList(manager, Rect{20, 20, 220, 120}, style->consoleFont);
    list->setText(lines(0, 100), 0);
    flush();
    WScroller* s = list->scrollBar()->scroller();
    const int32_t extent = list->scrollExtent();
    // The thumb's bottom end: dragged far down, the pane shows its end.
    const Point thumb{20 + 189 + 5, 20 + s->rect().top + s->thumbTop() + 2};
    press(thumb.x, thumb.y);
    move(thumb.x, thumb.y + 500);
    release(thumb.x, thumb.y + 500);
    flush();
    EXPECT_EQ(list->scrollOffset(), extent);
    EXPECT_TRUE(list->isFollowing());
}

TEST_F(TextTest, TextColourFromHereOn) {
    WTextList* list = makeList();
    list->setTextColor(Vec3{1.0f, 0.0f, 0.0f}, false);
    list->addText(String("red\n"), 1);
    list->setTextColor(Vec3{0.0f, 1.0f, 0.0f}, true);
    list->addText(String("green\n"), 1);
    RecordingContext record;
    list->draw(record);
    ASSERT_EQ(record.text(), "redgreen");
    EXPECT_EQ(record.glyphs.front().color, (Color{0, 0, 255, 255}));
    EXPECT_EQ(record.glyphs.back().color, (Color{0, 255, 0, 255}));
    EXPECT_EQ(list->scrollBar()->color(), (Vec3{0.0f, 1.0f, 0.0f}));
}

}  // namespace
