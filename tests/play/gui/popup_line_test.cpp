// The popup line: its markup, its placement from the laid-out text, its
// hide and life timers on the kit's clock, and a popup deleted with both
// timers armed.
#include <gtest/gtest.h>

#include <string>

#include "play/gui/wpopup_line.h"
#include "morvane/gui/wtext.h"
#include "play_kit.h"

using namespace play_test;

namespace {

const Color white{255, 255, 255, 255};

class PopupLine : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        app->msPerFrame = 0;
    }
    // Moves the clock, then runs a frame: due timers post, the posts arrive.
    void after(uint32_t ms) {
        gui_test::clockMs() += ms;
        frame();
        flush();
    }
};

TEST_F(PopupLine, MarkupCarriesTheJustificationAndTheColourWord) {
    struct Case {
        const char* name;
        Color colour;  // blue, green, red, alpha
        bool left;
        const char* markup;
    };
    const Case cases[] = {
        {"opaque white", white, false, "<Jc><col:-1>text"},
        {"(70, 190, 130, 255)", gui_test::rgb(70, 190, 130), false, "<Jc><col:-12140926>text"},
        {"opaque green", gui_test::rgb(0, 255, 0), true, "<Jl><col:-16711936>text"},
        {"half transparent blue", Color{255, 0, 0, 128}, true, "<Jl><col:-2147483393>text"},
        {"clear black", Color{0, 0, 0, 0}, false, "<Jc><col:0>text"},
    };
    auto* popup = new WPopupLine(manager);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gui_test::stdString(WPopupLine::markup(String("text"), c.colour, c.left)), c.markup);
        popup->setText(String("text"), Point{400, 300}, c.colour, c.left);
        EXPECT_EQ(gui_test::stdString(popup->text()), "text");
    }
}

// The console outline font: "a" advances 8 pixels, "i" 6, so the text is
// 100 pixels wide.
TEST_F(PopupLine, PlacedFromTheLaidOutText) {
    auto* popup = new WPopupLine(manager);
    EXPECT_FALSE(popup->isVisible());
    const String text("aaaaaaaaaaaii");
    popup->setText(text, Point{400, 300}, white, false);
    EXPECT_TRUE(popup->isVisible());
    const int32_t h = popup->height();
    EXPECT_GT(h, style->consoleOutlineFont->height() - 1);
    EXPECT_EQ(popup->rect(), (Rect{350, 300, 450, 300 + h}));
    EXPECT_EQ(popup->textList()->rect(), (Rect{-100, 0, 200, h}));

    // Left-justified: the parent's lower left corner, whatever the position.
    popup->setText(text, Point{400, 300}, white, true);
    EXPECT_EQ(popup->rect(), (Rect{10, 595 - h, 110, 595}));
    EXPECT_EQ(popup->textList()->rect().left, 0);
    EXPECT_EQ(popup->textList()->width(), WPopupLine::layoutWidth);
}

TEST_F(PopupLine, NeverTakesTheMouse) {
    std::vector<std::string> log;
    auto* under = new gui_test::LogWindow(manager, Rect{0, 0, 800, 600}, &log, "under");
    auto* popup = new WPopupLine(manager);
    popup->setText(String("aaaa"), Point{400, 300}, white, false);
    click(400, 305);
    EXPECT_EQ(gui_test::entries(log, "press"), std::vector<std::string>{"under:press 400,305"});
    delete under;  // before its log goes
}

TEST_F(PopupLine, StartHideTwiceHidesOnceAfterTheFirstDelay) {
    auto* popup = new WPopupLine(manager);
    popup->setText(String("aaaa"), Point{400, 300}, white, false);
    popup->startHide(100);
    after(50);
    popup->startHide(100);  // already pending: ignored
    after(50);
    EXPECT_TRUE(popup->isVisible());  // due at 100, fires after it
    after(1);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_FALSE(popup->hideTimer().isArmed());
    popup->show();
    after(200);
    EXPECT_TRUE(popup->isVisible());  // nothing more fires
}

TEST_F(PopupLine, SetTextCancelsAPendingHide) {
    auto* popup = new WPopupLine(manager);
    popup->setText(String("aaaa"), Point{400, 300}, white, false);
    popup->startHide(100);
    after(50);
    popup->setText(String("aaaa"), Point{400, 300}, white, false);
    EXPECT_EQ(popup->hideTimer().interval, 0);
    EXPECT_EQ(popup->hideTimer().nextDue, 0);
    after(200);
    EXPECT_TRUE(popup->isVisible());
    // Armed again from the start.
    popup->startHide(100);
    after(101);
    EXPECT_FALSE(popup->isVisible());
}

// The hover's lines are placed every frame: a popup that already shows the
// same thing keeps its layout and leaves the screen alone.
TEST_F(PopupLine, KeepShowingOnlyWhatItAlreadyShows) {
    struct Case {
        const char* name;
        const char* text;
        Point position;
        Color colour;
        bool left;
        bool hiddenFirst;
        bool kept;
    };
    const Point at{400, 300};
    const Case cases[] = {
        {"the same", "aaaa", at, white, false, false, true},
        {"another text", "aaai", at, white, false, false, false},
        {"another place", "aaaa", Point{401, 300}, white, false, false, false},
        {"another colour", "aaaa", at, gui_test::rgb(0, 255, 0), false, false, false},
        {"left-justified now", "aaaa", at, white, true, false, false},
        {"hidden", "aaaa", at, white, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* popup = new WPopupLine(manager);
        popup->setText(String("aaaa"), at, white, false);
        if (c.hiddenFirst) popup->hide();
        popup->startHide(100);
        frame();
        ASSERT_TRUE(manager->dirtyList().isEmpty());
        EXPECT_EQ(popup->keepShowing(String(c.text), c.position, c.colour, c.left), c.kept);
        if (c.kept) {
            EXPECT_TRUE(manager->dirtyList().isEmpty()) << "nothing to redraw";
            EXPECT_FALSE(popup->hideTimer().isArmed()) << "the pending hide is cancelled";
        }
        delete popup;
    }
    // A left-justified line stands in the corner wherever it is asked for.
    auto* corner = new WPopupLine(manager);
    corner->setText(String("aaaa"), at, white, true);
    EXPECT_TRUE(corner->keepShowing(String("aaaa"), Point{10, 10}, white, true));
}

TEST_F(PopupLine, LifeClosesItWithCancel) {
    auto* popup = new WPopupLine(manager);
    popup->setText(String("aaaa"), Point{400, 300}, white, false);
    popup->setLife(200);
    after(200);
    EXPECT_EQ(popup->parent(), manager);
    after(1);
    EXPECT_EQ(popup->closeCode(), closeCancel);
    EXPECT_EQ(popup->parent(), nullptr);
}

TEST_F(PopupLine, DeletedWithBothTimersArmedLeavesNothingToFire) {
    const size_t before = timeManager.periodicCount();
    auto* popup = new WPopupLine(manager);
    const size_t idle = timeManager.periodicCount();  // the list's scroller links its own
    popup->setText(String("aaaa"), Point{400, 300}, white, false);
    popup->setLife(100);
    popup->startHide(50);
    EXPECT_EQ(timeManager.periodicCount(), idle + 2);
    gui_test::clockMs() += 60;
    timeManager.processEvents();  // the hide tick is posted, not yet delivered
    delete popup;
    EXPECT_EQ(timeManager.periodicCount(), before);
    after(200);  // the posted tick finds no target
    EXPECT_EQ(manager->firstChild(), nullptr);
}

}  // namespace
