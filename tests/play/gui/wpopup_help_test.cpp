// The game's tool-tip, shown by the real window manager after the pointer
// rests for 500 ms over a window with a tool-tip key.
#include <gtest/gtest.h>

#include <memory>

#include "tests/play/widgets/game_widget_kit.h"
#include "play/gui/wpopup_help.h"
#include "morvane/font/font.h"
#include "morvane/gui/text_format.h"
#include "morvane/style/style_manager.h"
#include "morvane/window/window_manager.h"

namespace {

using game_widget_test::GameWidgetTest;

class PopupHelpTest : public GameWidgetTest {
protected:
    void SetUp() override {
        GameWidgetTest::SetUp();
        table(language.helpText, "{tip_fire} = {Fire the weapon}\n");
        help = new WPopupHelp(style);
        manager->setHelpWindow(help);
        target = floor;
    }
    // Rests the pointer at the point until the manager shows the tip.
    void restAt(int32_t x, int32_t y, uint32_t ms = 600) {
        move(x, y);
        frame();
        const uint32_t end = gui_test::clockMs() + ms;
        while (gui_test::clockMs() < end) frame();
    }
    int32_t textWidth(const char* text) const {
        Size s{};
        style->consoleFont->textSize(&s, String(text));
        return s.width;
    }

    WPopupHelp* help = nullptr;
    WWindow* target = nullptr;
};

TEST_F(PopupHelpTest, ShowsTheHelpTextOrTheKeySizedToItAfterTheRest) {
    struct Case {
        const char* key;
        const char* text;
    };
    for (const Case& c : {Case{"tip_fire", "Fire the weapon"}, Case{"tip_missing", "tip_missing"}}) {
        SCOPED_TRACE(c.key);
        target->tooltip = String(c.key);
        restAt(100, 100, 400);
        EXPECT_EQ(help->parent(), nullptr) << "not before 500 ms at rest";
        restAt(100, 100);
        ASSERT_EQ(help->parent(), manager);
        ASSERT_TRUE(help->isVisible());
        EXPECT_EQ(help->title(), String(c.key));
        TextFormat* f = help->textList()->format();
        const int32_t L = f->minOffset, R = f->maxRight, H = f->totalHeight;
        EXPECT_EQ(R - L, textWidth(c.text));
        EXPECT_EQ(help->width(), R - L + 6);
        EXPECT_EQ(help->height(), H + 4);
        EXPECT_EQ(help->textList()->rect(), (Rect{3 - L, 2, 3 - L + 300, 2 + H}));
        // Placed below the pointer.
        EXPECT_EQ(help->topLeft(), (Point{100, 132}));
        // The next input takes it away.
        move(101, 100);
        frame();
        EXPECT_EQ(help->parent(), nullptr);
        EXPECT_TRUE(help->title().isEmpty());
    }
}

TEST_F(PopupHelpTest, TallTextsAreCutTo450Pixels) {
    String tall("<Jl>");
    for (int32_t i = 0; i < 80; ++i) tall += "line\n";
    language.helpText.insert(String("tip_long"), tall);
    target->tooltip = String("tip_long");
    restAt(10, 10);
    ASSERT_TRUE(help->isVisible());
    ASSERT_GT(help->textList()->format()->totalHeight, 450);
    EXPECT_EQ(help->height(), 454);
    EXPECT_EQ(help->textList()->height(), 450);
}

TEST_F(PopupHelpTest, KeptOnScreenAtTheRightAndAboveThePointerAtTheBottom) {
    target->tooltip = String("tip_fire");
    restAt(790, 100);
    ASSERT_TRUE(help->isVisible());
    EXPECT_EQ(help->rect().right, 800);
    EXPECT_EQ(help->rect().top, 132);
    move(0, 0);
    frame();
    restAt(100, 590);
    ASSERT_TRUE(help->isVisible());
    EXPECT_EQ(help->rect().bottom, 590);
    EXPECT_EQ(help->rect().left, 120);
}

// Over a row or column of buttons the tip keeps its place below the
// pointer when that covers no other button; else it goes where it covers
// neither the hovered button nor its neighbours: beside the column, on its
// left when the column stands at the screen's right edge.
TEST_F(PopupHelpTest, KeptOffTheHoveredButtonsNeighbours) {
    struct Case {
        const char* what;
        Rect first;  // three buttons of this size, 4 pixels apart
        bool column;
        Point expected;  // the tip's top left
        bool withPictures = false;
    };
    const int32_t w = textWidth("Fire the weapon") + 6;
    for (const Case& c : {Case{"a row: below the pointer, as ever", Rect{100, 300, 200, 330}, false, Point{254, 342}},
                          Case{"a column: right of it", Rect{300, 100, 400, 130}, true, Point{404, 144}},
                          Case{"a column at the right edge: left of it", Rect{700, 100, 800, 130}, true,
                               Point{696 - w, 144}},
                          Case{"a column among pictures: right of it, over a picture", Rect{300, 100, 400, 130}, true,
                               Point{404, 144}, true}}) {
        SCOPED_TRACE(c.what);
        std::vector<WWindow*> buttons;
        // Pictures of another kind fill the screen around the buttons'
        // line: the tip may cover them, never a button.
        std::vector<std::unique_ptr<WWindow>> pictures;
        const Rect line = c.column ? Rect{c.first.left, 0, c.first.right, 600} : Rect{0, c.first.top, 800, c.first.bottom};
        if (c.withPictures)
            for (const Rect& r : {Rect{0, 0, 800, line.top}, Rect{0, line.bottom, 800, 600}, Rect{0, line.top, line.left, line.bottom},
                                  Rect{line.right, line.top, 800, line.bottom}})
                if (!r.isEmpty()) pictures.emplace_back(new WWindow(floor, r));
        for (int32_t i = 0; i < 3; ++i) {
            const int32_t dx = c.column ? 0 : i * (c.first.width() + 4), dy = c.column ? i * (c.first.height() + 4) : 0;
            buttons.push_back(new gui_test::LogWindow(floor, c.first.offsetBy(dx, dy), nullptr, "button"));
            buttons.back()->tooltip = String("tip_fire");
        }
        const Rect hovered = buttons[1]->rect();
        restAt(hovered.left + 50, hovered.top + 10);
        ASSERT_TRUE(help->isVisible());
        EXPECT_EQ(help->topLeft(), c.expected);
        for (WWindow* b : buttons) EXPECT_FALSE(help->rect().overlaps(b->rect())) << b->rect().left << "," << b->rect().top;
        move(0, 0);
        frame();
        for (WWindow* b : buttons) delete b;
    }
}

TEST_F(PopupHelpTest, AnEmptyKeyNeverShowsABox) {
    restAt(50, 50);
    EXPECT_FALSE(help->isVisible());
    target->tooltip = String("tip_fire");
    move(60, 60);
    restAt(60, 60);
    ASSERT_TRUE(help->isVisible());
    help->setTitle(String());
    EXPECT_FALSE(help->isVisible());
}

TEST_F(PopupHelpTest, OpaqueBlackWithAGreenOutline) {
    target->tooltip = String("tip_fire");
    restAt(200, 200);
    ASSERT_TRUE(help->isVisible());
    redrawAll();
    const Rect r = help->rect();
    // What the floor looks like under each fill, blended as the window does.
    gui_test::Canvas model(2, 1, guiColor(floor->color()));
    model.image->rect(Rect{0, 0, 2, 1}, Color{0, 0, 0, 255}, true, nullptr);
    Color green = guiColor(style->consoleGreen);
    green.a = 200;
    model.image->rect(Rect{1, 0, 2, 1}, green, true, nullptr);
    EXPECT_EQ(pixel(r.left + 1, r.top + r.height() / 2), model.at(0, 0));
    for (const Point& p : {Point{r.left, r.top}, Point{r.right - 1, r.bottom - 1}, Point{r.left + 5, r.top}})
        EXPECT_EQ(pixel(p.x, p.y), model.at(1, 0)) << p.x << "," << p.y;
}

}  // namespace
