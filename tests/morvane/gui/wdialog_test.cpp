// The dialog base (title bar, redraws, dragging, staying inside its
// parent), the slider, and frames that fold to their title bar.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/morvane/gui/widget_kit.h"
#include "morvane/gui/wbutton.h"
#include "morvane/gui/wdialog.h"
#include "morvane/gui/wframe.h"
#include "morvane/gui/wslider.h"
#include "morvane/gui/wtext.h"

namespace {

using gui_test::Canvas;
using gui_test::WidgetTest;

// Checks the dialog, slider and folding frame by sending mouse input at screen coordinates and
// comparing rectangles, values and pixels with worked figures. Drawing tests paint the widget on
// one canvas and the expected shapes on another, then count differing pixels. Widget events reach
// the recorder only after a flush, while rectangles and values change at once. Rectangles are
// left, top, right, bottom with the last two exclusive, and a child's rectangle is relative to its
// parent.
class DialogTest : public WidgetTest {};

TEST_F(DialogTest, TitleBarOverThePanel) {
    auto* dialog = new WDialog(manager, Rect{30, 40, 230, 160}, String("Squad orders"));
    EXPECT_EQ(dialog->title(), String("Squad orders"));
    // For a width of 200 the bar runs from 2 to 197, so it is 195 wide and 16 high. The title is
    // centred below with those two numbers.
    EXPECT_EQ(WDialog::titleBar(200), (Rect{2, 2, 197, 18}));
    const Color paper{1, 2, 3, 255};
    Canvas got(200, 120, paper), model(200, 120, paper);
    dialog->draw(got.dc);
    gui_test::paintFrameModel(model.dc, *style, gui_test::painterCases()[2], Rect{0, 0, 200, 120}, true);
    const Rect bar{2, 2, 197, 18};
    model.dc.rect(bar, guiColor(style->titlebarFill), true, nullptr);
    Font* font = style->normalFont;
    Size size;
    font->textSize(&size, "Squad orders");
    font->setColor(style->titlebarText);
    model.dc.drawText(Point{2 + (195 - size.width) / 2, 2 + (16 - font->height()) / 2}, font, "Squad orders", nullptr);
    std::string where;
    EXPECT_EQ(gui_test::differences(got.image.get(), model.image.get(), &where), 0) << where;
    EXPECT_EQ(got.at(196, 10), guiColor(style->titlebarFill)) << "the panel's strips stop at the bar";
    // The bar's right edge is exclusive: x 196 is its last column and x 197 already shows the
    // panel face.
    EXPECT_EQ(got.at(197, 10), guiColor(style->panelFace));
}

TEST_F(DialogTest, TitleChangeRedrawsTheTitleBarOnly) {
    auto* dialog = new WDialog(manager, Rect{30, 40, 230, 160}, String("Squad orders"));
    takeDirty();
    // Setting the title it already has must leave the dirty list empty, since the next check
    // expects one rectangle only.
    dialog->setTitle(String("Squad orders"));
    EXPECT_FALSE(takeDirty());
    dialog->setTitle(String("Turn orders"));
    // The bar at 2,2 to 197,18 is moved by the dialog's origin 30,40, which gives 32,42 to 227,58
    // on the screen.
    EXPECT_EQ(gui_test::rectsOf(manager->dirtyList()), (std::vector<Rect>{Rect{32, 42, 227, 58}}));
}

TEST_F(DialogTest, DraggedByABarePart) {
    auto* dialog = new WDialog(manager, Rect{30, 40, 230, 160}, String("Orders"));
    auto* button = new WButton(dialog, Rect{20, 25, 100, 49}, recorder.callback(), String("Fire"));
    press(40, 45);
    // The grab point is the press relative to the dialog's corner: 40 - 30 = 10 and 45 - 40 = 5.
    // Each move puts the corner at the mouse position less this offset.
    EXPECT_EQ(dialog->grabPoint(), (Point{10, 5}));
    move(60, 55);
    // 60 - 10 = 50 and 55 - 5 = 50, with the size still 200 by 120.
    EXPECT_EQ(dialog->rect(), (Rect{50, 50, 250, 170}));
    move(250, 200);
    release(400, 300);
    EXPECT_EQ(dialog->rect(), (Rect{240, 195, 440, 315})) << "released off the screen: left where the last move put it";
    EXPECT_FALSE(dialog->holdsMouseCapture());
    // With the capture gone, a move over the dialog must no longer shift it.
    move(200, 150);
    EXPECT_EQ(dialog->rect(), (Rect{240, 195, 440, 315}));

    // A press on a child is the child's.
    press(270, 230);
    // The button now lies at 260,220 to 340,244 on the screen, because the dialog's corner is at
    // 240,195. The press at 270,230 is therefore on it and starts no drag.
    EXPECT_TRUE(button->isPressed());
    move(300, 100);
    release(300, 100);
    EXPECT_EQ(dialog->rect(), (Rect{240, 195, 440, 315}));
    EXPECT_FALSE(button->isPressed());
}

TEST_F(DialogTest, StaysInsideAShrinkingParent) {
    auto* parent = new WWindow(manager, Rect{0, 0, 300, 200});
    auto* dialog = new WDialog(parent, Rect{150, 100, 250, 180}, String("Orders"));
    parent->resize(Size{200, 150});
    // The dialog is 100 by 80. Its right edge moves from 250 to 200 and its bottom from 180 to
    // 150, so the corner goes to 100,70.
    EXPECT_EQ(dialog->rect(), (Rect{100, 70, 200, 150}));
    parent->resize(Size{80, 60});
    EXPECT_EQ(dialog->rect(), (Rect{0, 0, 100, 80})) << "a parent smaller than the dialog keeps its corner";
}

class SliderTest : public WidgetTest {
protected:
    // Copies the recorded events into tuples, so that one comparison checks their number, order
    // and contents.
    std::vector<std::tuple<int32_t, int32_t, float>> events() const {
        std::vector<std::tuple<int32_t, int32_t, float>> out;
        for (const SliderChangedEvent* e : recorder.of<SliderChangedEvent>())
            out.emplace_back(e->value, e->length, e->fraction);
        return out;
    }
    using Events = std::vector<std::tuple<int32_t, int32_t, float>>;
};

TEST_F(SliderTest, PressesAndDrags) {
    auto* s = new WSlider(manager, Point{20, 30}, 100, 10, recorder.callback(), false);
    // The window is 4 pixels longer than the slider's length, 2 at each end, and 16 across.
    EXPECT_EQ(s->rect(), (Rect{20, 30, 124, 46}));
    EXPECT_EQ(s->value(), 10);
    EXPECT_TRUE(s->isTransparent());

    press(20 + 52, 35);
    // The value is the local position less the 2-pixel margin: 52 - 2 = 50.
    EXPECT_EQ(s->value(), 50);
    EXPECT_TRUE(s->holdsMouseCapture());
    move(20 + 0, 35);
    move(20 + 300, 80);
    move(20 + 300, 80);
    release(20 + 300, 80);
    flush();
    // Local position 0 would give -2 and 300 would give 298; both are clamped to the range 0 to
    // 100. The event for 100 appears twice, so an unchanged value is still reported.
    EXPECT_EQ(events(), (Events{{50, 100, 0.5f}, {0, 100, 0.0f}, {100, 100, 1.0f}, {100, 100, 1.0f}}));
    EXPECT_FALSE(s->holdsMouseCapture());

    // Moves without the capture and other buttons change nothing (and are
    // consumed).
    recorder.clear();
    move(20 + 30, 35);
    EXPECT_TRUE(s->onMousePress(Point{30, 5}, 2, 0));
    flush();
    EXPECT_EQ(s->value(), 100);
    EXPECT_TRUE(recorder.events.empty());

    // setValue clamps and posts nothing.
    s->setValue(-10);
    EXPECT_EQ(s->value(), 0);
    s->setValue(1000);
    EXPECT_EQ(s->value(), 100);
    flush();
    EXPECT_TRUE(recorder.events.empty());

    // A slider of length 0 reports 0 and fraction 0.
    auto* zero = new WSlider(manager, Point{20, 100}, 0, 5, recorder.callback(), false);
    // Only the two margins are left, 4 pixels in all. The fraction must come out as 0 here and not
    // as a division of 0 by 0.
    EXPECT_EQ(zero->rect(), (Rect{20, 100, 24, 116}));
    press(22, 105);
    release(22, 105);
    flush();
    EXPECT_EQ(events(), (Events{{0, 0, 0.0f}}));
    // A cloned event works the fraction out again.
    const std::unique_ptr<Event> copy(SliderChangedEvent(s, 25, 100).clone());
    EXPECT_EQ(static_cast<SliderChangedEvent*>(copy.get())->fraction, 0.25f);
}

TEST_F(SliderTest, VerticalForm) {
    auto* s = new WSlider(manager, Point{200, 20}, 60, 0, recorder.callback(), true);
    EXPECT_EQ(s->rect(), (Rect{200, 20, 216, 84}));
    press(205, 20 + 47);
    release(205, 20 + 47);
    flush();
    // Vertical sliders measure down from the top: 47 - 2 = 45, and 45 / 60 = 0.75.
    EXPECT_EQ(s->value(), 45);
    EXPECT_EQ(events(), (Events{{45, 60, 0.75f}}));
}

// The groove and the knob, as frames only, at the slider's rectangles.
TEST_F(SliderTest, GrooveAndKnob) {
    const Color paper{1, 2, 3, 255};
    for (bool vertical : {false, true}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        auto* s = new WSlider(manager, Point{0, 0}, 100, 37, recorder.callback(), vertical);
        Canvas got(s->width(), s->height(), paper), model(s->width(), s->height(), paper);
        s->draw(got.dc);
        const Rect groove = vertical ? Rect{3, 2, 6, 102} : Rect{2, 3, 102, 6};
        // The knob is 4 wide and starts at the value itself, so its middle is at 37 + 2 = 39, the
        // point on the groove that a press would turn into 37.
        const Rect knob = vertical ? Rect{0, 37, 10, 41} : Rect{37, 0, 41, 10};
        style->drawField(model.dc, groove, false);
        style->drawPanel(model.dc, knob, false);
        EXPECT_EQ(gui_test::differences(got.image.get(), model.image.get()), 0);
        EXPECT_NE(vertical ? got.at(4, 37) : got.at(37, 4), paper) << "the knob at the value";
        delete s;
    }
}

class PopupFrameTest : public WidgetTest {};

TEST_F(PopupFrameTest, FoldsToItsTitleBar) {
    auto* frame = new WPopupFrame(manager, Rect{10, 20, 130, 120}, String("Lights"), false);
    EXPECT_EQ(frame->body()->rect(), (Rect{2, 17, 118, 81}));
    EXPECT_EQ(frame->collapseButton()->rect(), (Rect{0, 0, 120, 17}));
    EXPECT_EQ(frame->collapseButton()->caption(), String("Lights"));
    EXPECT_TRUE(frame->collapseButton()->isVisible());
    EXPECT_FALSE(frame->expandButton()->isVisible());
    EXPECT_EQ(frame->titleText(), nullptr);
    // The height to return to is recorded while the frame is still open: 120 - 20 = 100.
    EXPECT_EQ(frame->savedHeight(), 100);

    click(60, 25);
    EXPECT_TRUE(frame->isCollapsed());
    // Only the 17 rows of the title button remain, so the bottom is 20 + 17 = 37.
    EXPECT_EQ(frame->rect(), (Rect{10, 20, 130, 37}));
    EXPECT_FALSE(frame->body()->isVisible());
    EXPECT_TRUE(frame->expandButton()->isVisible());
    EXPECT_FALSE(frame->collapseButton()->isVisible());

    // A second fold must not record the folded height of 17, or unfolding would no longer bring
    // back the full frame.
    frame->collapse();
    EXPECT_EQ(frame->savedHeight(), 100) << "folding twice keeps the first height";
    // The same spot now hits the expand button, which has taken the collapse button's place.
    click(60, 25);
    EXPECT_FALSE(frame->isCollapsed());
    EXPECT_EQ(frame->rect(), (Rect{10, 20, 130, 120}));
    EXPECT_TRUE(frame->body()->isVisible());
    EXPECT_TRUE(frame->collapseButton()->isVisible());
    EXPECT_FALSE(frame->expandButton()->isVisible());
    frame->expand();
    EXPECT_EQ(frame->rect(), (Rect{10, 20, 130, 120}));
}

TEST_F(PopupFrameTest, FixedFrameShowsItsTitleBetweenDashes) {
    auto* frame = new WPopupFrame(manager, Rect{10, 20, 130, 120}, String("Test"), true);
    ASSERT_NE(frame->titleText(), nullptr);
    EXPECT_EQ(frame->titleText()->text(), String("- Test -"));
    EXPECT_EQ(frame->titleText()->rect(), (Rect{18, 0, 118, 17}));
    EXPECT_EQ(frame->titleText()->color(), (Vec3{1.0f, 1.0f, 0.0f}));
    EXPECT_EQ(frame->titleText()->justification(), 0);
    EXPECT_FALSE(frame->collapseButton()->isVisible());
    EXPECT_FALSE(frame->expandButton()->isVisible());
    click(60, 25);
    EXPECT_FALSE(frame->isCollapsed()) << "no working title button";
    EXPECT_TRUE(clicks.empty());
    // The fixed form only lacks a title button to click while open. A call from code still folds
    // it, and the expand button then appears.
    frame->collapse();
    EXPECT_TRUE(frame->isCollapsed());
    EXPECT_TRUE(frame->expandButton()->isVisible());
}

}  // namespace
