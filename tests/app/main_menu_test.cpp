/*
 * Tests how WMenuManager keeps a single centred screen and passes close requests on to it, and
 * that resetMenuState() restores the menu globals. The fixture sets a 1024x768 display, larger
 * than the screens, so centring shows up as an offset. Windows are created with new and left to
 * the fixture's tear-down, which runs after the menu globals are reset.
 */
#include <gtest/gtest.h>

#include "campaign/menu_state.h"
#include "gui/gui_kit.h"
#include "main_menu.h"
#include "morvane/core/log.h"

namespace {

using namespace gui_test;

// The menu manager over a window manager larger than a screen.
class MenuManagerTest : public GuiKitTest {
protected:
    MenuManagerTest() { displaySize = Size{1024, 768}; }
    void TearDown() override {
        resetMenuState();
        GuiKitTest::TearDown();
    }

    // Outlives the windows, which the fixture's tear-down deletes.
    std::vector<std::string> log;
};

// The fatal reporter's line on standard error too, for death tests.
int fatalToStderr(const char* line) {
    // The death test matches its pattern against standard error, so the line has to be written
    // there before printFatal() handles it.
    std::fputs(line, stderr);
    return Log::printFatal(line);
}

TEST_F(MenuManagerTest, ANewScreenClosesTheCurrentOneAndIsCentred) {
    auto* menus = new WMenuManager(manager);
    EXPECT_EQ(menus->rect(), (Rect{0, 0, 1024, 768}));
    auto* first = new LogWindow(menus, Rect{0, 0, 800, 600}, &log, "first");
    EXPECT_EQ(menus->screen(), first);
    // Half the spare space goes on each side: (1024 - 800) / 2 = 112 and (768 - 600) / 2 = 84. The
    // 400x300 screen below gets 312 and 234 the same way.
    EXPECT_EQ(first->rect(), (Rect{112, 84, 912, 684}));
    auto* second = new LogWindow(menus, Rect{0, 0, 400, 300}, &log, "second");
    EXPECT_EQ(menus->screen(), second);
    EXPECT_EQ(second->rect(), (Rect{312, 234, 712, 534}));
    EXPECT_EQ(entries(log, "close"), (std::vector<std::string>{"first:close"}));
    // A replaced screen is closed and detached but not yet deleted, so its close code can still be
    // read here.
    EXPECT_EQ(first->closeCode(), closeCancel);
    EXPECT_EQ(first->parent(), nullptr);
}

TEST_F(MenuManagerTest, AParentResizeCentresTheScreenAgain) {
    auto* menus = new WMenuManager(manager);
    auto* screen = new WWindow(menus, Rect{0, 0, 800, 600});
    manager->resize(Size{800, 600});
    EXPECT_EQ(menus->rect(), (Rect{0, 0, 800, 600}));
    EXPECT_EQ(screen->rect(), (Rect{0, 0, 800, 600}));
}

TEST_F(MenuManagerTest, ACloseRequestGoesToTheScreenWithCancel) {
    auto* menus = new WMenuManager(manager);
    auto* screen = new LogWindow(menus, Rect{0, 0, 800, 600}, &log, "screen");
    // The 0 passed in does not reach the screen, which closes with closeCancel instead.
    menus->requestClose(0);
    EXPECT_EQ(screen->closeCode(), closeCancel);
    EXPECT_EQ(menus->screen(), nullptr);
}

using MenuManagerDeathTest = MenuManagerTest;

TEST_F(MenuManagerDeathTest, ACloseRequestWithoutAScreenIsFatal) {
    auto* menus = new WMenuManager(manager);
    while (WWindow* s = menus->screen()) delete s;
    // The statement runs in a child process, so the changed log output and the exit do not affect
    // the other tests.
    EXPECT_EXIT((fatalLog.setOutput(&fatalToStderr), menus->requestClose(0)), testing::ExitedWithCode(fatalExitCode),
                "fatal error.*Menu did not exit correctly!!");
}

TEST(MenuState, ResetPutsEveryValueBack) {
    queuedGameFile = String("a.sav");
    queuedMovie = String("movie/x.bik");
    showDeathScreen = showWinScreen = introPlayed = exitRequested = exitConfirmed = 1;
    soundSwitch = musicSwitch = 0;
    // Any non-null address will do to show that the reset clears the pointer. It does not point to
    // a menu manager, so resetMenuState() must not follow it.
    menuManager = reinterpret_cast<WMenuManager*>(&queuedMovie);
    resetMenuState();
    EXPECT_EQ(menuManager, nullptr);
    EXPECT_TRUE(queuedGameFile.isEmpty());
    EXPECT_TRUE(queuedMovie.isEmpty());
    for (uint8_t v : {showDeathScreen, showWinScreen, introPlayed, exitRequested, exitConfirmed}) EXPECT_EQ(v, 0);
    EXPECT_EQ(soundSwitch, 1);
    EXPECT_EQ(musicSwitch, 1);
}

}  // namespace
