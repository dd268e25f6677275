// Check boxes, image check boxes and radio groups through the window
// manager: the tick, clicks that toggle or not, what a group posts, and
// hits through an image's transparent parts.
#include <gtest/gtest.h>

#include "tests/morvane/gui/widget_kit.h"
#include "morvane/gui/wcheck_box.h"
#include "morvane/gui/wtext.h"
#include "morvane/image/image_zar.h"

namespace {

using gui_test::Canvas;
using gui_test::LogWindow;
using gui_test::WidgetTest;

class CheckBoxTest : public WidgetTest {
protected:
    // (box, state) of every change delivered.
    std::vector<std::pair<WWindow*, bool>> changes() const {
        std::vector<std::pair<WWindow*, bool>> out;
        for (const CheckBoxChangeEvent* e : recorder.of<CheckBoxChangeEvent>())
            out.emplace_back(e->window, e->checked != 0);
        return out;
    }
    using Changes = std::vector<std::pair<WWindow*, bool>>;

    std::vector<std::string> log;
};

TEST_F(CheckBoxTest, TheTick) {
    auto* box = new WCheckBox(manager, Rect{10, 10, 30, 30}, recorder.callback(), String(), true);
    EXPECT_EQ(box->label()->rect(), (Rect{0, 0, 20, 20}));
    EXPECT_EQ(box->label()->justification(), 2);
    const Color paper{1, 2, 3, 255};
    Canvas ticked(20, 20, paper), pressed(20, 20, paper), empty(20, 20, paper), model(20, 20, paper);
    gui_test::paintFrameModel(model.dc, *style, gui_test::painterCases()[0], Rect{0, 0, 20, 20}, true);
    box->setChecked(false, false);
    box->draw(empty.dc);
    EXPECT_EQ(gui_test::differences(empty.image.get(), model.image.get()), 0) << "unchecked: the field only";

    const Color ink = guiColor(style->windowText);
    for (const auto& line : {std::pair{Point{5, 9}, Point{8, 13}}, std::pair{Point{8, 13}, Point{15, 3}},
                             std::pair{Point{5, 9}, Point{8, 14}}, std::pair{Point{8, 14}, Point{15, 3}}})
        model.dc.line(line.first, line.second, ink, nullptr);
    box->setChecked(true, false);
    box->draw(ticked.dc);
    std::string where;
    EXPECT_EQ(gui_test::differences(ticked.image.get(), model.image.get(), &where), 0) << where;
    EXPECT_EQ(ticked.at(8, 14), ink);
    EXPECT_EQ(ticked.at(15, 3), ink);

    press(15, 15);
    ASSERT_TRUE(box->isPressed());
    box->draw(pressed.dc);
    EXPECT_EQ(gui_test::differences(pressed.image.get(), ticked.image.get()), 0) << "pressing changes nothing";
}

TEST_F(CheckBoxTest, ClicksToggle) {
    auto* box = new WCheckBox(manager, Rect{10, 10, 30, 30}, recorder.callback(), String("Ready"), false);
    click(15, 15);
    EXPECT_TRUE(box->isChecked());
    click(15, 15);
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(changes(), (Changes{{box, true}, {box, false}}));

    // Pressed, dragged out and released outside: nothing.
    recorder.clear();
    press(15, 15);
    move(100, 100);
    EXPECT_FALSE(box->isPressed());
    release(100, 100);
    flush();
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_FALSE(box->holdsMouseCapture());

    // Only the left button toggles.
    press(15, 15, 2);
    release(15, 15, 2);
    flush();
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(CheckBoxTest, RadioGroup) {
    auto* group = new WGroupBox(manager, Rect{0, 0, 200, 100});
    auto* a = new WCheckBox(group, Rect{10, 10, 30, 30}, recorder.callback(), String("A"), false);
    auto* b = new WCheckBox(group, Rect{40, 10, 60, 30}, recorder.callback(), String("B"), false);
    auto* c = new WCheckBox(group, Rect{70, 10, 90, 30}, recorder.callback(), String("C"), false);
    click(15, 15);
    EXPECT_EQ(group->selected(), a);
    recorder.clear();

    // B while A is selected: one event for B, one flush later; A silently off.
    press(45, 15);
    release(45, 15);
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_TRUE(b->isChecked());
    EXPECT_FALSE(a->isChecked());
    eventManager.processEvents();
    EXPECT_EQ(changes(), (Changes{{b, true}}));
    EXPECT_EQ(group->selected(), b);

    // The selected box again: stays checked, nothing posted.
    recorder.clear();
    click(45, 15);
    EXPECT_TRUE(b->isChecked());
    EXPECT_TRUE(recorder.events.empty());

    // Without notify: silent, and the group is not involved.
    c->setChecked(true, false);
    EXPECT_TRUE(c->isChecked());
    EXPECT_TRUE(b->isChecked());
    EXPECT_EQ(group->selected(), b);
    c->setChecked(false, false);
    flush();
    EXPECT_TRUE(recorder.events.empty());

    // With notify: checking posts and selects; unchecking a grouped box is
    // refused (the group would check it again) and posts nothing.
    c->setChecked(true, true);
    flush();
    EXPECT_EQ(changes(), (Changes{{c, true}}));
    EXPECT_FALSE(b->isChecked());
    EXPECT_EQ(group->selected(), c);
    recorder.clear();
    c->setChecked(false, true);
    flush();
    EXPECT_TRUE(c->isChecked());
    EXPECT_TRUE(recorder.events.empty());

    // A box checked behind the group's back and then clicked becomes the
    // selection without telling anyone it was unchecked.
    a->setChecked(true, false);
    click(15, 15);
    EXPECT_TRUE(a->isChecked());
    EXPECT_FALSE(c->isChecked());
    EXPECT_EQ(group->selected(), a);
    EXPECT_TRUE(recorder.events.empty());

    // The selection leaves with its window.
    delete a;
    EXPECT_EQ(group->selected(), nullptr);
    click(45, 15);
    EXPECT_EQ(changes(), (Changes{{b, true}}));
}

TEST_F(CheckBoxTest, LoneBoxWithNotifyPostsBothWays) {
    auto* box = new WCheckBox(manager, Rect{10, 10, 30, 30}, recorder.callback(), String(), false);
    box->setChecked(false, true);
    box->setChecked(true, true);
    box->setChecked(true, true);
    box->setChecked(false, true);
    flush();
    EXPECT_EQ(changes(), (Changes{{box, true}, {box, false}}));
}

TEST_F(CheckBoxTest, ImageCheckBox) {
    auto* behind = new LogWindow(manager, Rect{0, 0, 200, 200}, &log, "behind");
    behind->consumeMouse = true;
    auto* lamp = new WImageCheckBox(manager, Point{50, 50}, recorder.callback(), String("gui/btn/lamp_off"),
                                    String("gui/btn/lamp_on"), false);
    ASSERT_NE(lamp->onImage(), nullptr);
    ASSERT_NE(lamp->offImage(), nullptr);
    EXPECT_EQ(lamp->rect(), (Rect{50, 50, 66, 66}));
    EXPECT_TRUE(lamp->isTransparent());
    ASSERT_EQ(lamp->onImage()->pixelAt(Point{1, 8}).a, gui_data::lampGlowAlpha);
    ASSERT_EQ(lamp->onImage()->pixelAt(Point{0, 8}).a, gui_data::lampGlowAlpha - 1);

    struct Case {
        Point at;
        bool hit;
    } const cases[] = {{{1, 8}, true}, {{0, 8}, false}, {{8, 8}, true}, {{0, 0}, false}, {{16, 8}, false}};
    for (const Case& c : cases) EXPECT_EQ(lamp->hitTest(c.at), c.hit) << c.at.x << "," << c.at.y;

    // Clicks through the transparent parts reach the window behind.
    click(50, 58);
    EXPECT_EQ(gui_test::entries(log, ":press"), (std::vector<std::string>{"behind:press 50,58"}));
    EXPECT_FALSE(lamp->isChecked());
    click(51, 58);
    EXPECT_TRUE(lamp->isChecked());
    EXPECT_EQ(gui_test::entries(log, ":press").size(), 1u);

    // Drawn: the on image when checked differs from pressed.
    const Color paper{0, 0, 0, 255};
    auto drawn = [&](ImageZAR* want) {
        Canvas got(16, 16, paper), model(16, 16, paper);
        lamp->draw(got.dc);
        model.dc.copyFrom(want, Point{0, 0}, nullptr, nullptr);
        return gui_test::differences(got.image.get(), model.image.get());
    };
    EXPECT_EQ(drawn(lamp->onImage()), 0) << "checked";
    press(58, 58);
    ASSERT_TRUE(lamp->isPressed());
    EXPECT_EQ(drawn(lamp->offImage()), 0) << "checked and pressed: what the release would give";
    release(58, 58);
    EXPECT_EQ(drawn(lamp->offImage()), 0) << "unchecked";
    press(58, 58);
    EXPECT_EQ(drawn(lamp->onImage()), 0) << "unchecked and pressed";
    release(58, 58);

    // Without an on image: the plain rectangle.
    auto* bare = new WImageCheckBox(manager, Point{100, 100}, recorder.callback(), String("gui/btn/lamp_off"),
                                    String(), false);
    EXPECT_EQ(bare->rect(), (Rect{100, 100, 100, 100}));
    bare->resize(Size{10, 10});
    EXPECT_TRUE(bare->hitTest(Point{0, 0}));
    EXPECT_TRUE(bare->hitTest(Point{9, 9}));
    EXPECT_FALSE(bare->hitTest(Point{10, 5}));
}

}  // namespace
