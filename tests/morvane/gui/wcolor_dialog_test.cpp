// The colour dialog (its rows, typed values, swatches, Ok and Cancel), the
// coloured buttons, the pick button running the dialog modally, and the
// tool-bar composites.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/morvane/gui/widget_kit.h"
#include "morvane/event/key_codes.h"
#include "morvane/gui/wcheck_box.h"
#include "morvane/gui/wcolor_dialog.h"
#include "morvane/gui/wcolor_picker.h"
#include "morvane/gui/wedit_box.h"
#include "morvane/gui/wtext.h"

namespace color_dialog_test {

using gui_test::stdString;

// Checks the colour dialog and the widgets built around it by typing into value boxes, clicking at
// fixed offsets and reading back colours, marks and events. A dialog made here reports to the
// recorder, and colour changes are read there after a flush. The rows are addressed by id: 0 to 2
// are R, G and B, 3 to 5 are H, S and V, and 6 is M, the length of the colour as a vector. The
// pick button test runs the dialog modally, so its steps must be queued before the click that
// opens it.
class ColorDialogTest : public gui_test::WidgetTest {
protected:
    // Set in the constructor because googletest runs it before SetUp(). The size matters to the
    // pick button test, where the 470 by 296 dialog is pushed back inside the screen.
    ColorDialogTest() { displaySize = Size{640, 400}; }

    WColorDialog* make(const Vec3& color) {
        return new WColorDialog(manager, Point{20, 30}, color, recorder.callback(), String("Colour"));
    }
    std::vector<Vec3> colors() const {
        std::vector<Vec3> out;
        for (const ColorChangedEvent* e : recorder.of<ColorChangedEvent>()) out.push_back(e->color());
        return out;
    }
    // A committed value in a box, as Return would commit it.
    static void type(WColorDialog* d, int32_t row, float value) {
        WFloatBox* box = d->valueBox(row);
        String text;
        // Six significant digits, with an exponent for large values: 180 becomes "180" and 3e38
        // becomes "3e+38", so the box must read both forms.
        text.format("%g", double(value));
        box->setText(text);
        box->commit();
        // Brings the resulting colour event to the recorder, so callers can read colors() straight
        // away.
        flush();
    }
    static void expectColor(const Vec3& got, const Vec3& want) {
        // A typed colour passes through 0 to 255, percent or HSV scales and back, so exact
        // equality would be too strict.
        EXPECT_NEAR(got.x, want.x, 1e-5f);
        EXPECT_NEAR(got.y, want.y, 1e-5f);
        EXPECT_NEAR(got.z, want.z, 1e-5f);
    }
    // Rejects NaN alone; an infinite component still counts as a number.
    static bool isNumber(const Vec3& c) { return !std::isnan(c.x) && !std::isnan(c.y) && !std::isnan(c.z); }
};

TEST_F(ColorDialogTest, Layout) {
    WColorDialog* d = make(Vec3{1, 0, 0});
    EXPECT_EQ(d->rect(), (Rect{20, 30, 490, 326}));
    EXPECT_EQ(d->picker()->rect(), (Rect{7, 25, 302, 289}));
    EXPECT_EQ(d->picker()->mode(), 5);
    struct Row {
        int32_t id;
        int32_t y;
    };
    // Listed from top to bottom, which is not the order of the ids: H, S, V, then R, G, B, then M.
    const Row rows[] = {{3, 120}, {4, 140}, {5, 160}, {0, 190}, {1, 210}, {2, 230}, {6, 260}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        EXPECT_EQ(d->valueBox(r.id)->rect(), (Rect{355, r.y, 405, r.y + 16}));
        EXPECT_EQ(d->valueBox(r.id)->id, r.id);
        // The mode boxes are children of the group, whose top is at 120, so their y is relative to
        // it. R's value box at 190 has its mode box at 70.
        EXPECT_EQ(d->modeCheck(r.id)->rect(), (Rect{0, r.y - 120, 16, r.y - 104}));
        EXPECT_EQ(d->modeCheck(r.id)->id, r.id);
        // The selected id matches the picker's mode 5 checked above.
        EXPECT_EQ(d->modeCheck(r.id)->isChecked(), r.id == 5) << "V selected";
        EXPECT_EQ(d->modeCheck(r.id)->isVisible(), r.id != 6) << "M's box hidden";
    }
    auto* group = dynamic_cast<WGroupBox*>(d->modeCheck(0)->parent());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->rect(), (Rect{315, 120, 335, 280}));
    EXPECT_EQ(group->selected(), d->modeCheck(5));
    EXPECT_EQ(d->currentSwatch()->rect(), (Rect{315, 25, 370, 50}));
    EXPECT_EQ(d->initialSwatch()->rect(), (Rect{315, 50, 370, 75}));
    EXPECT_EQ(d->unitSwatch()->rect(), (Rect{315, 80, 340, 105}));
    // The labels and units beside the boxes.
    std::vector<std::string> texts;
    // Siblings come in creation order, a label followed by its unit for each row. Rows without a
    // unit still have an empty text window, which makes 14 entries; "\xB0" is the degree sign as a
    // single byte.
    for (WWindow* w = d->firstChild(); w; w = w->nextSibling())
        if (auto* t = dynamic_cast<WText*>(w)) texts.push_back(stdString(t->text()));
    EXPECT_EQ(texts, (std::vector<std::string>{"H:", "\xB0", "S:", "%", "V:", "%", "R:", "", "G:", "", "B:", "",
                                                "M:", ""}));
    delete d;
}

TEST_F(ColorDialogTest, BoxesShowTheColour) {
    WColorDialog* d = make(Vec3{0.2f, 0.4f, 0.8f});
    // For this colour the maximum is 0.8 and the minimum 0.2, which gives hue 220 degrees,
    // saturation 0.75 and value 0.8. The function returns the hue as a fraction of a turn, hence
    // the factor 360 below.
    const Vec3 hsv = rgbToHsv(Vec3{0.2f, 0.4f, 0.8f});
    struct Box {
        int32_t row;
        float value;
    };
    const Box boxes[] = {{0, 255 * 0.2f}, {1, 255 * 0.4f},      {2, 255 * 0.8f},      {3, hsv.x * 360},
                         {4, hsv.y * 100}, {5, hsv.z * 100}, {6, std::sqrt(0.04f + 0.16f + 0.64f)}};
    for (const Box& b : boxes) {
        SCOPED_TRACE(b.row);
        EXPECT_NEAR(d->valueBox(b.row)->value(), b.value, 1e-4f);
    }
    EXPECT_EQ(stdString(d->valueBox(3)->getText()), "220");
    // The unit swatch shows the colour divided by its length, here the square root of 0.84.
    expectColor(d->unitSwatch()->color(), Vec3{0.2f, 0.4f, 0.8f} * (1.0f / std::sqrt(0.84f)));
    EXPECT_EQ(d->currentSwatch()->color(), (Vec3{0.2f, 0.4f, 0.8f}));
    EXPECT_EQ(d->initialSwatch()->color(), (Vec3{0.2f, 0.4f, 0.8f}));
    flush();
    EXPECT_TRUE(recorder.events.empty()) << "construction sends nothing";
    delete d;
}

TEST_F(ColorDialogTest, TypedValues) {
    struct Case {
        const char* what;
        Vec3 start;
        int32_t row;
        float typed;
        Vec3 want;
    };
    // RGB is typed on a scale where 255 means 1.0, so R 510 gives 2. M rescales to a new length:
    // (0.6, 0.8, 0) has length 1, so 2 gives (1.2, 1.6, 0). S and V are percentages, and black has
    // no direction to stretch, so M leaves it black.
    const Case cases[] = {
        {"H 180 of red", {1, 0, 0}, 3, 180, {0, 1, 1}},
        {"G 128", {1, 0, 0}, 1, 128, {1, 128.0f / 255.0f, 0}},
        {"M 2 doubles a unit colour", {0.6f, 0.8f, 0}, 6, 2, {1.2f, 1.6f, 0}},
        {"S 0 greys", {1, 0, 0}, 4, 0, {1, 1, 1}},
        {"V 50", {1, 0, 0}, 5, 50, {0.5f, 0, 0}},
        {"H 360 wraps to 0", {0, 1, 0}, 3, 360, {1, 0, 0}},
        {"R over-bright", {0, 0, 0}, 0, 510, {2, 0, 0}},
        {"M of black stays black", {0, 0, 0}, 6, 3, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder.clear();
        WColorDialog* d = make(c.start);
        type(d, c.row, c.typed);
        const std::vector<Vec3> got = colors();
        // The other boxes have to follow the new colour too, but refreshing them must not send
        // further events.
        ASSERT_EQ(got.size(), 1u);
        expectColor(got[0], c.want);
        expectColor(d->currentColor(), c.want);
        EXPECT_EQ(recorder.of<ColorChangedEvent>()[0]->window, d);
        expectColor(d->currentSwatch()->color(), c.want);
        expectColor(d->initialSwatch()->color(), c.start);
        delete d;
    }
}

TEST_F(ColorDialogTest, BlackAndExtremeValuesStayNumbers) {
    WColorDialog* d = make(Vec3{0, 0, 0});
    EXPECT_EQ(d->unitSwatch()->color(), (Vec3{0, 0, 0})) << "the unit swatch of black is black";
    EXPECT_EQ(d->valueBox(6)->value(), 0.0f);
    // The values build on one another in the same dialog. After R = 3e38 red is about 1.2e36,
    // whose square no longer fits a float, so a plain sum of squares would be infinite, and
    // infinity times zero is NaN. The later rows push saturation, blue, value and hue out of range
    // from there.
    type(d, 6, 5);
    type(d, 0, 3e38f);
    type(d, 6, 3e38f);
    type(d, 4, 3e38f);
    type(d, 2, -3e38f);
    type(d, 5, 3e38f);
    type(d, 3, -90);
    const std::vector<Vec3> got = colors();
    // One event for each typed value, including the first, which leaves black as it was.
    ASSERT_EQ(got.size(), 7u);
    EXPECT_EQ(got[0], (Vec3{0, 0, 0}));
    for (const Vec3& c : got) EXPECT_TRUE(isNumber(c)) << c.x << "," << c.y << "," << c.z;
    for (int32_t row = 0; row < 7; ++row) EXPECT_FALSE(std::isnan(d->valueBox(row)->value())) << row;
    EXPECT_TRUE(isNumber(d->unitSwatch()->color()));
    delete d;
}

TEST_F(ColorDialogTest, SwatchesModesOkAndCancel) {
    WColorDialog* d = make(Vec3{0.25f, 0.5f, 1});
    // The offsets used below are local to the dialog. The point also serves the second dialog,
    // which make() puts in the same place.
    const Point at = d->getScreenPosition();
    // White swatch, then the picker's bar: both sent at once.
    click(at.x + 377, at.y + 92);
    EXPECT_EQ(d->currentColor(), (Vec3{1, 1, 1}));
    // The mode boxes: R chooses mode 0 and sends nothing.
    recorder.clear();
    // The middle of R's 16 by 16 mode box: the group's corner (315, 120), plus 70 down to the box,
    // plus 8 each way.
    click(at.x + 315 + 8, at.y + 190 + 8);
    EXPECT_EQ(d->picker()->mode(), 0);
    EXPECT_EQ(d->currentColor(), (Vec3{1, 1, 1}));
    EXPECT_TRUE(recorder.events.empty());
    // A drag on the picker's bar (red in mode 0).
    press(at.x + 7 + 280, at.y + 25 + 2 + 130);
    release(at.x + 7 + 280, at.y + 25 + 2 + 130);
    flush();
    ASSERT_EQ(colors().size(), 1u);
    // The picker is 264 high, which leaves 260 rows inside a 2 pixel edge. Row 130 is halfway, so
    // red becomes 0.5 while green and blue keep the 1 of white.
    EXPECT_EQ(colors()[0], (Vec3{0.5f, 1, 1}));
    EXPECT_EQ(d->currentColor(), (Vec3{0.5f, 1, 1}));
    EXPECT_NEAR(d->valueBox(0)->value(), 127.5f, 1e-4f);

    // Cancel: the initial colour once more, closed with 0x10.
    recorder.clear();
    click(at.x + 420, at.y + 59);
    ASSERT_EQ(colors().size(), 1u);
    EXPECT_EQ(colors()[0], (Vec3{0.25f, 0.5f, 1}));
    // The closed dialog is detached but still readable at this point. The test then runs a frame
    // instead of deleting it and does not use the pointer again.
    EXPECT_EQ(d->closeCode(), closeCancel);
    EXPECT_EQ(d->parent(), nullptr);
    frame();

    // Ok: closed with 0x10, nothing further.
    d = make(Vec3{0.25f, 0.5f, 1});
    // Makes the current colour differ from the initial one, so the empty recorder below shows that
    // Ok neither repeats the new colour nor restores the old.
    type(d, 1, 0);
    recorder.clear();
    click(at.x + 420, at.y + 34);
    // The close code is the same as for Cancel, so a caller cannot tell the two apart by it;
    // Cancel differs by its extra colour event.
    EXPECT_EQ(d->closeCode(), closeCancel);
    EXPECT_TRUE(recorder.events.empty());
    frame();
}

TEST_F(ColorDialogTest, QueuedDragStepsLeaveTheMarksWhereTheyAre) {
    // Several steps of a drag reach the dialog together, after the last
    // move: the marks stay at the pointer, not at a step's colour.
    WColorDialog* d = make(Vec3{1, 1, 1});
    // The 2 added to the coordinates is the picker's edge, so the remaining numbers are the cursor
    // and bar positions expected at the end.
    const Point f = d->picker()->getScreenPosition();
    press(f.x + 2 + 40, f.y + 2 + 200);
    move(f.x + 2 + 100, f.y + 2 + 150);
    move(f.x + 2 + 180, f.y + 2 + 90);
    press(f.x + 2 + 180, f.y + 2 + 90);
    release(f.x + 2 + 180, f.y + 2 + 90);
    const Point bar{f.x + 280, f.y + 2};
    press(bar.x, bar.y + 200);
    move(bar.x, bar.y + 60);
    release(bar.x, bar.y + 60);
    // Nothing is delivered before this point. The dialog sees the early steps when the picker is
    // already at the last one, and writing a step's colour back into the picker would pull the
    // marks away.
    flush();
    EXPECT_EQ(d->picker()->cursorX(), 180);
    EXPECT_EQ(d->picker()->cursorY(), 90);
    EXPECT_EQ(d->picker()->barPos(), 60);
    EXPECT_EQ(d->currentColor(), d->picker()->currentColor());
    delete d;
}

TEST_F(ColorDialogTest, ColoredButtons) {
    auto* b = new WColoredButton(manager, Rect{10, 10, 60, 30}, Callback(), Vec3{1, 0, 0}, String());
    redrawAll();
    EXPECT_EQ(display->image()->pixelAt(Point{14, 14}), guiColor(Vec3{1, 0, 0}));
    // The button ends at (60, 30) and the colour stops 4 pixels short of its edges, so (55, 25) is
    // the last coloured pixel and (56, 26) is already border.
    EXPECT_EQ(display->image()->pixelAt(Point{55, 25}), guiColor(Vec3{1, 0, 0}));
    EXPECT_NE(display->image()->pixelAt(Point{56, 26}), guiColor(Vec3{1, 0, 0}));
    takeDirty();
    b->setColor(Vec3{1, 0, 0});
    EXPECT_FALSE(takeDirty());
    b->setColor(Vec3{0, 1, 0});
    EXPECT_TRUE(takeDirty());
    // Pressed: moved one pixel right and down.
    press(20, 20);
    manager->rootDraw();
    // Shifted by one, the coloured area runs from (15, 15) to (56, 26), so the two corner pixels
    // swap roles.
    EXPECT_EQ(display->image()->pixelAt(Point{56, 26}), guiColor(Vec3{0, 1, 0}));
    EXPECT_NE(display->image()->pixelAt(Point{14, 14}), guiColor(Vec3{0, 1, 0}));
    // Released outside, so the button is let go without firing.
    release(200, 200);
    delete b;

    auto* p = new WColorPickButton(manager, Point{5, 6}, Vec3{1, 1, 1}, Callback(), String());
    EXPECT_EQ(p->rect(), (Rect{5, 6, 95, 20}));
    EXPECT_EQ(stdString(p->dialogTitle()), "Pick a color");
    p->setCaption(String("Team"));
    EXPECT_EQ(stdString(p->dialogTitle()), "Team");
    delete p;
}

TEST_F(ColorDialogTest, PickButtonRunsTheDialog) {
    auto* holder = new WWindow(manager, Rect{300, 200, 600, 300});
    auto* button = new WColorPickButton(holder, Rect{250, 50, 290, 64}, Vec3{1, 0, 0}, recorder.callback(),
                                        String());
    WColorDialog* seen = nullptr;
    std::vector<Vec3> live;
    // The click further down does not return until the dialog has closed, so the steps are queued
    // first and run inside the modal loop.
    app->then([&] {
        seen = dynamic_cast<WColorDialog*>(manager->currentModal());
        // A failed assert leaves just this lambda, so the pointer is checked again after the
        // click.
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(seen->title(), String("Pick a color"));
        EXPECT_EQ(seen->parent(), manager);
        // At the button's screen place (550, 250), moved inside the screen.
        EXPECT_EQ(seen->rect(), (Rect{170, 104, 640, 400}));
        type(seen, 3, 180);
    });
    // A step of its own between the typed value and Cancel, to catch the button's colour while the
    // dialog is still open.
    app->then([&] { live.push_back(button->color()); });
    app->then([&] {
        const Point at = seen->getScreenPosition();
        gui_test::postMousePress(at.x + 420, at.y + 59);
        gui_test::postMouseRelease(at.x + 420, at.y + 59);
    });
    // The button's middle on the screen: holder (300, 200) plus (250, 50) gives its corner, and
    // half of its 40 by 14 size is added.
    click(570, 257);
    ASSERT_NE(seen, nullptr);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0], (Vec3{0, 1, 1})) << "the button follows live";
    flush();
    const auto events = recorder.of<ColorChangedEvent>();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]->window, seen) << "forwarded unchanged";
    EXPECT_EQ(events[0]->color(), (Vec3{0, 1, 1}));
    EXPECT_EQ(events[1]->color(), (Vec3{1, 0, 0})) << "Cancel sends the initial colour";
    EXPECT_EQ(button->color(), (Vec3{1, 0, 0}));
    frame();
}

TEST_F(ColorDialogTest, Composites) {
    auto* toolbar = new WToolbarColorPicker(manager, Point{10, 10}, Vec3{0, 0, 1}, recorder.callback());
    EXPECT_EQ(toolbar->rect(), (Rect{10, 10, 110, 36}));
    EXPECT_EQ(toolbar->button()->rect(), (Rect{6, 6, 76, 20}));
    EXPECT_EQ(toolbar->color(), (Vec3{0, 0, 1}));
    EXPECT_TRUE(toolbar->isTransparent());
    toolbar->setColor(Vec3{1, 0, 1});
    EXPECT_EQ(toolbar->color(), (Vec3{1, 0, 1}));
    ColorChangedEvent picked(nullptr, Vec3{0.5f, 0.5f, 0.5f});
    // Calls the handler directly, as a change in the dialog would, so no modal loop is needed.
    toolbar->button()->onDialogChange(&picked);
    flush();
    ASSERT_EQ(recorder.of<WindowEvent>().size(), 1u);
    // Compares the exact type, so a forwarded ColorChangedEvent would not pass.
    EXPECT_EQ(recorder.events[0]->typeId(), WindowEvent(nullptr).typeId()) << "a plain window event";
    EXPECT_EQ(recorder.of<WindowEvent>()[0]->window, toolbar);
    EXPECT_EQ(toolbar->color(), (Vec3{0.5f, 0.5f, 0.5f}));

    recorder.clear();
    auto* segment =
        new WSegmentColorPicker(manager, Point{10, 50}, SegmentColor{0.1f, 0.2f, 0.3f, 0.25f, 0.5f}, recorder.callback());
    EXPECT_EQ(segment->rect(), (Rect{10, 50, 110, 100}));
    EXPECT_EQ(segment->button()->rect(), (Rect{23, 6, 93, 20}));
    EXPECT_EQ(segment->sSlider()->topLeft(), (Point{23, 22}));
    EXPECT_EQ(segment->aSlider()->topLeft(), (Point{23, 34}));
    EXPECT_EQ(segment->sSlider()->value(), 35);
    // The sliders have 70 steps and the fraction is cut off: 0.25 * 70 = 17.5 becomes 17. The
    // alpha read back is therefore 17/70, about 0.243, and not the 0.25 put in, while 0.5 * 70 =
    // 35 survives exactly.
    EXPECT_EQ(segment->aSlider()->value(), 17);
    SegmentColor v = segment->color();
    EXPECT_EQ(v.s, 0.5f);
    EXPECT_EQ(v.a, 17.0f / 70.0f);
    EXPECT_EQ((Vec3{v.r, v.g, v.b}), (Vec3{0.1f, 0.2f, 0.3f}));
    segment->setValue(SegmentColor{1, 1, 1, 2.0f, -1.0f});
    // Values out of range are clamped to the slider's ends: alpha 2.0 to 70 and s -1.0 to 0.
    EXPECT_EQ(segment->aSlider()->value(), 70);
    EXPECT_EQ(segment->sSlider()->value(), 0);
    flush();
    EXPECT_TRUE(recorder.events.empty()) << "setValue notifies nothing";
    // A slider drag notifies.
    const Point s = segment->sSlider()->getScreenPosition();
    press(s.x + 2 + 14, s.y + 5);
    release(s.x + 2 + 14, s.y + 5);
    flush();
    ASSERT_EQ(recorder.of<WindowEvent>().size(), 1u);
    EXPECT_EQ(recorder.of<WindowEvent>()[0]->window, segment);
    // The press was 14 pixels past the slider's 2 pixel edge, and 14/70 is 0.2.
    EXPECT_EQ(segment->color().s, 0.2f);
    delete toolbar;
    delete segment;
}

}  // namespace color_dialog_test
