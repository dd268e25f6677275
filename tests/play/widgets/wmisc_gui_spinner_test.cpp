// The digit counter's cells, rolls and redraws, and the progress bar's
// fills.
#include <gtest/gtest.h>

#include <functional>

#include "tests/play/widgets/game_widget_kit.h"
#include "morvane/style/style_manager.h"

namespace {

using game_widget_test::art;
using game_widget_test::GameWidgetTest;

// The spinners are built with a bare new and handed to the manager, and no test here deletes one.
// A test that needs one gone before the next is built calls close(0).
class SpinnerTest : public GameWidgetTest {
protected:
    WZEMSpinnerLarge* make(int32_t digits) { return new WZEMSpinnerLarge(manager, Point{200, 100}, digits); }
    // Lets the clock run that far, through the time manager's frames.
    void runFor(uint32_t ms) {
        // The end is fixed before the first frame, so a run lasts at least ms and may overshoot by
        // part of a frame. The roll tests leave room for that around the 150 ms roll: 140 must
        // still be rolling, 160 must be over.
        const uint32_t end = gui_test::clockMs() + ms;
        while (gui_test::clockMs() < end) frame();
    }
    std::string shown(const WZEMSpinner* s) const { return gui_test::stdString(s->shownText()); }
};

TEST_F(SpinnerTest, SizeAndCellsCutFromTheStrip) {
    RefPtr<ImageZAR> strip = art("gui/font/spin_large");
    ASSERT_TRUE(strip);
    // The strip is 14 cells of equal width: 0 to 9 are the digits, 10 to 12 the rolling glyphs and
    // 13 the minus.
    const int32_t g = strip->width() / 14, h = strip->height();
    WZEMSpinnerLarge* s = make(3);
    EXPECT_EQ(s->glyphWidth(), g);
    EXPECT_EQ(s->rect(), (Rect{200, 100, 200 + 3 * (g + 2), 100 + h}));
    s->setValueNow(-5);
    // The sign takes one of the three cells, and zeros pad the rest.
    EXPECT_EQ(shown(s), "-05");
    redrawAll();
    // Cell k from the right at x = width - g - k (g + 2): 5, 0 and the minus.
    const int32_t glyphs[3] = {5, 0, 13};
    // With three digits the width is 3g + 6, so the cells start at 2g + 6, g + 4 and 2: the two
    // spare pixels lie left of each glyph.
    for (int32_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        gui_test::Canvas cell(g, h, Color{0, 0, 0, 255});
        const Rect source{glyphs[k] * g, 0, (glyphs[k] + 1) * g, h};
        cell.dc.copyFrom(strip.get(), Point{0, 0}, &source, nullptr);
        EXPECT_EQ(differsFrom(cell.image.get(), 200 + s->width() - g - k * (g + 2), 100), 0);
    }
}

TEST_F(SpinnerTest, RollsTowardTheNewValue) {
    WZEMSpinnerLarge* s = make(3);
    s->setValueNow(3);
    EXPECT_EQ(shown(s), "003");
    s->setValue(7);
    EXPECT_EQ(shown(s), "00<");
    EXPECT_EQ(gui_test::stdString(s->targetText()), "007");
    runFor(100);
    s->setValue(5);
    // 5 is above the 3 that was last at rest but below the 7 just asked for, so the direction is
    // taken from the last value set.
    EXPECT_EQ(shown(s), "00>");
    // This makes 240 ms since setValue(7) but only 140 since setValue(5).
    runFor(140);
    EXPECT_EQ(shown(s), "00>") << "each setValue starts the 150 ms again";
    runFor(20);
    EXPECT_EQ(shown(s), "005");
    frame();
    takeDirty();
    s->setValue(5);
    EXPECT_FALSE(takeDirty());
    EXPECT_EQ(shown(s), "005");
}

TEST_F(SpinnerTest, ANewSpinnerShowsNothingUntilItsFirstValueWhichAlwaysApplies) {
    struct Case {
        const char* name;
        bool animated;
        int32_t value;
        const char* during;
        const char* after;
    };
    // A first value that equals zero must still count as a change. A first roll has no old digits
    // to start from, so the text stays empty until it ends.
    const Case cases[] = {{"zero now", false, 0, "000", "000"},
                          {"zero rolled", true, 0, "", "000"},
                          {"seven rolled", true, 7, "", "007"},
                          {"minus five now", false, -5, "-05", "-05"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WZEMSpinnerLarge* s = make(3);
        EXPECT_EQ(shown(s), "");
        frame();
        // Discards the dirt of construction, so that the check below sees only what the setter
        // adds.
        takeDirty();
        if (c.animated)
            s->setValue(c.value);
        else
            s->setValueNow(c.value);
        EXPECT_TRUE(takeDirty());
        EXPECT_EQ(shown(s), c.during);
        runFor(160);
        EXPECT_EQ(shown(s), c.after);
        // The next case builds its spinner on the same spot, so this one has to go first.
        s->close(0);
    }
}

TEST_F(SpinnerTest, RollingGlyphsCycleFromTheSharedCounter) {
    RefPtr<ImageZAR> strip = art("gui/font/spin_large");
    const int32_t g = strip->width() / 14, h = strip->height();
    WZEMSpinnerLarge* s = make(1);
    s->setValueNow(1);
    s->setValue(2);
    ASSERT_EQ(shown(s), "<");
    // The counter is shared by all spinners, so draws made earlier would otherwise decide which
    // glyph comes first.
    WZEMSpinner::resetRollCounter();
    // The counter steps once a redraw and wraps after three glyphs: 11, 12, then back to 10 and 11
    // again.
    for (int32_t glyph : {11, 12, 10, 11}) {
        SCOPED_TRACE(glyph);
        redrawAll();
        gui_test::Canvas cell(g, h, Color{0, 0, 0, 255});
        const Rect source{glyph * g, 0, (glyph + 1) * g, h};
        cell.dc.copyFrom(strip.get(), Point{0, 0}, &source, nullptr);
        EXPECT_EQ(differsFrom(cell.image.get(), 200 + s->width() - g, 100), 0);
    }
}

TEST_F(SpinnerTest, MissingStripGivesAZeroSizedSpinner) {
    WZEMSpinner* s = new WZEMSpinner(manager, Point{10, 20}, 3, String("gui/font/no_such_strip"));
    EXPECT_EQ(s->rect(), (Rect{10, 20, 10, 20}));
    s->setValueNow(12);
    // Drawing has to cope with having no strip; the text is kept all the same.
    redrawAll();
    EXPECT_EQ(shown(s), "012");
}

TEST_F(SpinnerTest, SettersRedrawOnlyOnAChange) {
    WZEMSpinnerSmall* s = new WZEMSpinnerSmall(manager, Point{10, 20}, 2);
    // A spinner of no width could not dirty a pixel, and the cases below would tell nothing.
    ASSERT_GT(s->width(), 0);
    frame();
    takeDirty();
    struct Case {
        const char* name;
        std::function<void()> set;
        bool redraws;
    };
    // The order matters: each case starts from the state the one before it left, and a "same" or
    // "again" case repeats the value just set.
    const Case cases[] = {
        {"value now", [&] { s->setValueNow(4); }, true},
        {"same value now", [&] { s->setValueNow(4); }, false},
        {"same value rolled", [&] { s->setValue(4); }, false},
        {"dashes", [&] { s->showDashes(); }, true},
        {"dashes again", [&] { s->showDashes(); }, false},
        {"colour", [&] { s->setColour(Vec3{1.0f, 0.5f, 0.0f}); }, true},
        {"same colour", [&] { s->setColour(Vec3{1.0f, 0.5f, 0.0f}); }, false},
        {"new value", [&] { s->setValue(9); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        EXPECT_EQ(takeDirty(), c.redraws);
        // The name is a plain char pointer, so it is wrapped in a string to compare the text and
        // not the address.
        if (std::string(c.name) == "dashes") {
            EXPECT_EQ(shown(s), "--");
        }
    }
    // The value stays what it was under the dashes.
    EXPECT_EQ(s->value(), 9);
}

class ZEMProgressBarTest : public GameWidgetTest {};

TEST_F(ZEMProgressBarTest, ThreeFillsWithTheFractionClamped) {
    const Rect r{100, 100, 204, 116};
    struct Case {
        float fraction;
        int32_t fill;
    };
    // The bar is 104 wide with a border of 2 on each side, which leaves 100 to fill: 0.4 gives 40,
    // -1 is held at 0 and 2 at 100.
    for (const Case& c : {Case{0.4f, 40}, Case{-1.0f, 0}, Case{2.0f, 100}, Case{1.0f, 100}}) {
        SCOPED_TRACE(c.fraction);
        WZEMProgressBar* bar = new WZEMProgressBar(manager, r);
        bar->setProgress(c.fraction);
        EXPECT_EQ(bar->fillWidth(), c.fill);
        redrawAll();
        // Built from the outside in: border colour everywhere, black inside it, then the fill from
        // the left.
        gui_test::Canvas expected(r.width(), r.height(), guiColor(style->consoleGreen * 0.75f));
        expected.image->rect(Rect{2, 2, r.width() - 2, r.height() - 2}, Color{0, 0, 0, 255}, true, nullptr);
        if (c.fill > 0)
            expected.image->rect(Rect{2, 2, 2 + c.fill, r.height() - 2}, guiColor(style->consoleGreen * 0.35f), true,
                                 nullptr);
        std::string where;
        EXPECT_EQ(differsFrom(expected.image.get(), r.left, r.top, &where), 0) << where;
        bar->close(0);
        // Lets a frame pass after the close before the next bar is built in the same rectangle.
        frame();
    }
}

}  // namespace
