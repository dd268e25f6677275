// The scroller's range, thumb and input, and the scroll bar's layout, arrows
// and visibility rule, driven through the window manager.
#include <gtest/gtest.h>

#include "tests/morvane/gui/widget_kit.h"
#include "morvane/gui/wbutton.h"
#include "morvane/gui/wscroll_bar.h"

namespace {

using gui_test::WidgetTest;

// Fixture for the scroller alone. The tests build one with make(), drive it by setPosition() or by
// mouse input through the manager, call flush() to deliver queued events, and read the results
// from the recorder.
class ScrollerTest : public WidgetTest {
protected:
    // A scroller at (100, 20) of the screen, 16 wide.
    WScroller* make(int32_t height, int32_t minimum, int32_t maximum, int32_t page) {
        // The rect starts at y 20, so a local y in the tests below becomes 20 + y on the screen,
        // and x 108 is the middle of the 16-pixel width.
        auto* s = new WScroller(manager, Rect{100, 20, 116, 20 + height}, recorder.callback());
        s->setMinimum(minimum);
        s->setMaximum(maximum);
        s->setPageSize(page);
        // Deliver and drop whatever the setup calls posted, so that a test sees just the events it
        // causes itself.
        flush();
        recorder.clear();
        return s;
    }
    // The positions carried by the recorded scroll events, in the order of delivery; empty when
    // nothing was posted.
    std::vector<int32_t> positions() const {
        std::vector<int32_t> out;
        for (const ScrollEvent* e : recorder.of<ScrollEvent>()) out.push_back(e->position);
        return out;
    }
};

// The highest position is maximum - page: 100 - 10 gives 90, so a request for 95 ends at 90. A
// maximum below the minimum collapses the range to the minimum, and a page larger than the range
// leaves 0 as the one position.
TEST_F(ScrollerTest, SetPositionClampsAndPostsOnlyChanges) {
    struct Case {
        const char* name;
        int32_t minimum, maximum, page, set, want;
    } const cases[] = {
        {"past the last page", 0, 100, 10, 95, 90},
        {"below the minimum", 0, 100, 10, -5, 0},
        {"inside", 0, 100, 10, 42, 42},
        {"maximum below the minimum", 50, 10, 10, 70, 50},
        {"maximum below the minimum, low", 50, 10, 10, -3, 50},
        {"page larger than the range", 0, 30, 50, 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WScroller* s = make(200, c.minimum, c.maximum, c.page);
        // The starting position decides whether an event is due: a row whose wanted value equals
        // it, such as 0 for a request of -5, must post nothing.
        const int32_t before = s->position();
        s->setPosition(c.set);
        EXPECT_EQ(s->position(), c.want);
        EXPECT_EQ(s->shownPosition(), float(c.want));
        EXPECT_TRUE(recorder.events.empty()) << "queued, not delivered at once";
        // The same request again changes nothing, so the flush still delivers at most one event
        // for the two calls.
        s->setPosition(c.set);
        flush();
        EXPECT_EQ(positions(), c.want == before ? std::vector<int32_t>{} : std::vector<int32_t>{c.want});
        recorder.clear();
        delete s;
    }
    // The derived values of an inverted range.
    WScroller* s = make(200, 50, 10, 10);
    // With minimum 50 and maximum 10 the upper end is raised to the minimum, which makes the range
    // 50 - 50 = 0. The page of 10 is cut too, but to 1 rather than 0.
    EXPECT_EQ(s->hi(), 50);
    EXPECT_EQ(s->range(), 0);
    EXPECT_EQ(s->page(), 1);
    EXPECT_TRUE(s->noScroll());
}

// The thumb takes the page's share of the height, 200 * 25 / 100 = 50, and its top is the
// position's share of what is left: 150 * 75 / (100 - 25) = 150. A page of 10 in 1000 would give 2
// pixels, so the minimum of 20 applies and the last position, 990, puts the top at 200 - 20 = 180.
// When the page covers the range the thumb fills the height.
TEST_F(ScrollerTest, ThumbGeometry) {
    struct Case {
        const char* name;
        int32_t height, maximum, page, position;
        int32_t thumbHeight, thumbTop;
        bool noScroll;
    } const cases[] = {
        {"a quarter", 200, 100, 25, 75, 50, 150, false},
        {"at the top", 200, 100, 25, 0, 50, 0, false},
        {"never below 20 pixels", 200, 1000, 10, 0, 20, 0, false},
        {"small thumb at the end", 200, 1000, 10, 990, 20, 180, false},
        {"nothing to scroll", 200, 10, 20, 0, 200, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WScroller* s = make(c.height, 0, c.maximum, c.page);
        s->setPosition(c.position);
        EXPECT_EQ(s->thumbHeight(), c.thumbHeight);
        EXPECT_EQ(s->thumbTop(), c.thumbTop);
        EXPECT_EQ(s->noScroll(), c.noScroll);
        delete s;
    }
}

// A click on the track pages by page - arrowStep; neither it nor the release
// after it posts more than the one change.
TEST_F(ScrollerTest, TrackClicksPage) {
    // With page 10 and step 1 a click moves 10 - 1 = 9, from 50 to 41 or 59. A step of 20 is cut
    // to page - 1 = 9, so the click still moves by 1 instead of standing still or turning back.
    struct Case {
        const char* name;
        int32_t step, y, want;
    } const cases[] = {
        {"above the thumb, step 1", 1, 10, 41},
        {"below the thumb, step 1", 1, 190, 59},
        {"above, step 20 clamped to 9", 20, 10, 49},
        {"below, step 20 clamped to 9", 20, 190, 51},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WScroller* s = make(200, 0, 100, 10);
        s->setStep(c.step);
        s->setPosition(50);
        flush();
        recorder.clear();
        // Precondition for the rows: the 20-pixel thumb sits at 180 * 50 / 90 = 100, so local y 10
        // is above it and 190 below.
        ASSERT_EQ(s->thumbTop(), 100);
        press(108, 20 + c.y);
        // A click on the track takes the capture as well, and the release has to give it back.
        EXPECT_TRUE(s->holdsMouseCapture());
        release(108, 20 + c.y);
        flush();
        EXPECT_EQ(s->position(), c.want);
        EXPECT_EQ(positions(), std::vector<int32_t>{c.want});
        EXPECT_FALSE(s->holdsMouseCapture());
        recorder.clear();
        delete s;
    }
}

// Grabbed 5 pixels below its top, the thumb follows at y - 5: a pointer at 95 puts the top at 90,
// and 90 / 180 of the 90 positions is 45. A pointer at 400 is held at the end, 90, and posts no
// new change. In these rows the release adds an event when the drag notified and ended away from
// its start, or reports the single final position when it did not notify.
TEST_F(ScrollerTest, DraggingTheThumb) {
    // Height 200, page 10 of 100: a 20-pixel thumb on a 180-pixel track.
    struct Case {
        const char* name;
        bool notify;
        std::vector<int32_t> moves;  // local y of the pointer; grabbed at 5
        std::vector<int32_t> events;
        int32_t position;
    } const cases[] = {
        {"notified on every move, once more at release", true, {95, 185, 400}, {45, 90, 90}, 90},
        {"only at release", false, {95, 185}, {90}, 90},
        {"back where it started", true, {95, 5}, {45, 0}, 0},
        {"not moved", true, {}, {}, 0},
        {"above the track", true, {-50}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WScroller* s = make(200, 0, 100, 10);
        s->notifyWhileDragging = c.notify;
        press(108, 25);
        EXPECT_TRUE(s->isDragging());
        // x 300 lies far outside the scroller, so the moves reach it through the mouse capture
        // taken by the press.
        for (int32_t y : c.moves) move(300, 20 + y);
        release(300, 20 + (c.moves.empty() ? 5 : c.moves.back()));
        flush();
        EXPECT_FALSE(s->isDragging());
        EXPECT_EQ(positions(), c.events);
        EXPECT_EQ(s->position(), c.position);
        recorder.clear();
        delete s;
    }
}

// A track shorter than the thumb: a drag moves nothing and divides by nothing.
TEST_F(ScrollerTest, ShortTrackDragDoesNothing) {
    // 15 pixels of height minus the 20-pixel minimum thumb leave a track of -5, which the
    // conversion from pixels to position has to survive.
    WScroller* s = make(15, 0, 100, 10);
    ASSERT_EQ(s->thumbHeight(), 20);
    ASSERT_LE(s->track(), 0);
    press(108, 25);
    for (int32_t y : {0, 30, 90}) move(108, 20 + y);
    release(108, 40);
    flush();
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(s->position(), 0);
}

TEST_F(ScrollerTest, OnlyTheLeftButtonActs) {
    WScroller* s = make(200, 0, 100, 10);
    // Screen y 190 is local 170, on the track below the thumb, where a left press would page.
    press(108, 190, 2);
    release(108, 190, 2);
    flush();
    EXPECT_EQ(s->position(), 0);
    EXPECT_FALSE(s->holdsMouseCapture());
    EXPECT_TRUE(recorder.events.empty());
}

// A page of 20 over a range of 10 leaves nothing to scroll: draw() then leaves the canvas
// untouched unless alwaysShow is set. The shades are fractions of the widget's colour: 0.25 for
// the outline, 0.3 for the thumb's outline, 0.6 for its face. The pixel at x 1 stays paper, the
// gap between the two outlines.
TEST_F(ScrollerTest, DrawsOnlyWhenThereIsSomethingToScroll) {
    WScroller* s = make(100, 0, 10, 20);
    ASSERT_TRUE(s->noScroll());
    const Color paper{9, 9, 9, 255};
    gui_test::Canvas blank(16, 100, paper), shown(16, 100, paper);
    s->draw(blank.dc);
    EXPECT_EQ(blank.at(0, 0), paper);
    s->alwaysShow = true;
    s->setColor(Vec3{1.0f, 0.4f, 0.0f});
    s->draw(shown.dc);
    EXPECT_EQ(shown.at(0, 0), guiColor(Vec3{0.25f, 0.1f, 0.0f})) << "the outline";
    EXPECT_EQ(shown.at(2, 2), guiColor(Vec3{0.3f, 0.12f, 0.0f})) << "the thumb's outline";
    EXPECT_EQ(shown.at(5, 50), guiColor(Vec3{0.6f, 0.24f, 0.0f})) << "the thumb";
    EXPECT_EQ(shown.at(1, 50), paper);
}

class ScrollBarTest : public WidgetTest {};

TEST_F(ScrollBarTest, LayoutArrowsAndVisibility) {
    auto* bar = new WScrollBar(manager, Rect{50, 10, 66, 210}, recorder.callback());
    const int32_t arrow = gui_data::scrollArrowSize;
    EXPECT_EQ(bar->upButton()->rect(), (Rect{0, 0, arrow, arrow}));
    EXPECT_EQ(bar->downButton()->rect(), (Rect{0, 184, arrow, 184 + arrow}));
    EXPECT_EQ(bar->scroller()->rect(), (Rect{0, 16, 16, 184}));
    EXPECT_TRUE(bar->isTransparent());
    for (WWindow* w : {static_cast<WWindow*>(bar), static_cast<WWindow*>(bar->upButton()),
                       static_cast<WWindow*>(bar->downButton()), static_cast<WWindow*>(bar->scroller())})
        EXPECT_EQ(w->color(), style->consoleGreen);

    // A resize keeps the arrows at their size and gives the change to the scroller: the lower
    // arrow moves to 120 - 16 = 104, where the scroller now ends.
    bar->resize(Size{16, 120});
    EXPECT_EQ(bar->upButton()->rect(), (Rect{0, 0, 16, 16}));
    EXPECT_EQ(bar->downButton()->rect(), (Rect{0, 104, 16, 120}));
    EXPECT_EQ(bar->scroller()->rect(), (Rect{0, 16, 16, 104}));

    // The arrows step by the arrow step, through the press events.
    WScroller* s = bar->scroller();
    s->setStep(3);
    flush();
    recorder.clear();
    // Local y 110 falls on the lower arrow (104 to 120) and local 5 on the upper one, so the
    // position runs 0, 3, 6, 3.
    click(55, 10 + 110);
    click(55, 10 + 110);
    click(55, 15);
    EXPECT_EQ(s->position(), 3);
    EXPECT_EQ((std::vector<int32_t>{3, 6, 3}), [&] {
        std::vector<int32_t> out;
        for (const ScrollEvent* e : recorder.of<ScrollEvent>()) out.push_back(e->position);
        return out;
    }());
    EXPECT_EQ(clicks.size(), 3u) << "the arrows are buttons and click";

    // The bar is wanted when the maximum exceeds the page or alwaysShow is set; with both at 20
    // everything fits and it is not.
    struct Case {
        int32_t maximum, page;
        bool alwaysShow, shown;
    } const cases[] = {{100, 10, false, true}, {10, 20, false, false}, {10, 20, true, true}, {20, 20, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maximum << "/" << c.page << (c.alwaysShow ? " always" : ""));
        s->setMaximum(c.maximum);
        s->setPageSize(c.page);
        s->alwaysShow = c.alwaysShow;
        EXPECT_EQ(bar->shouldShow(), c.shown);
    }
}

}  // namespace
