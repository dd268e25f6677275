// The editor's road: "--editor MISSION" starts that mission straight from
// the command line, and the menus offer F12 to the developer keys.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/front/app_kit.h"
#include "front/menu_state.h"
#include "play/widgets/wmisc_gui.h"
#include "play/gui/developer_keys.h"
#include "front/main.h"
#include "front/main_menu.h"
#include "morvane/event/event_manager.h"
#include "morvane/event/key_codes.h"
#include "morvane/file/file_manager.h"
#include "morvane/window/window_manager.h"
#include "play/gui/wmovie_window.h"

namespace {

using namespace app_test;

// Tests the --editor switch at two depths: gameMain is called with argument lists that end before
// a game runs, and a scripted application runs its real loop with a mission already placed in
// editorMission(). That value, gameRun(), introPlayed and the developer key table are shared by
// the whole process, so the code here sets or restores what it depends on. In the scripted tests,
// callbacks queued before run() only record what they see in locals; the checks come after
// uninit().
std::string editorRoadText(const String& s) { return std::string(s.c_str(), s.length()); }
// Frames run faster than the clock's milliseconds: the timer's 1 ms must pass.
void editorRoadWait() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

TEST(EditorSwitch, RefusesAnythingButAMissionOfTheDataBeforeAnythingStarts) {
    struct Case {
        std::vector<const char*> words;
        int status;
        const char* error;  // the start of standard error
    };
    const char* refusal = "zem: --editor needs a mission file of the data, such as "
                          "campaigns/missions/demo/mission1.mis\n";
    const Case cases[] = {
        {{"--editor"}, 2, "zem: --editor needs a value (MISSION)\n"},
        {{"--editor", "../x.mis"}, 2, refusal},
        {{"--editor", "/x.mis"}, 2, refusal},
        {{"--editor", "c:/x.mis"}, 2, refusal},
        {{"--editor", "x.txt"}, 2, refusal},
        {{"--editor", ".mi"}, 2, refusal},
        {{"--editor", ""}, 2, refusal},
        // Good names are kept; --help then ends the run before it starts.
        {{"--editor", "campaigns/missions/demo/mission1.mis", "--help"}, 0, ""},
        {{"--editor", "a/B.MIS", "--help"}, 0, ""},
    };
    for (const Case& c : cases) {
        // A case of one word has no second word to show, so the switch itself labels it.
        SCOPED_TRACE(c.words.size() > 1 ? c.words[1] : c.words[0]);
        // Cleared for each case, so that an empty mission after a refusal speaks of this run and
        // not of an earlier one.
        editorMission() = String();
        std::vector<String> args{String("exeName")};
        for (const char* w : c.words) args.push_back(String(w));
        // Compared with the state before the call, not with false: another test in the same
        // process may already have created these managers.
        const bool filesBefore = fileManager.isCreated(), eventsBefore = eventManager.isCreated();
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        EXPECT_EQ(gameMain(args), c.status);
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        // rfind with position 0 matches only at the very start, so this is a prefix test; the
        // usage text may follow the message. An empty expected text matches whatever was printed.
        EXPECT_EQ(err.rfind(c.error, 0), 0u) << err;
        if (c.status == 2) {
            EXPECT_NE(err.find("usage: zem"), std::string::npos);
            EXPECT_TRUE(editorMission().isEmpty());
        } else {
            // The name must come back letter for letter: a/B.MIS is accepted with its upper-case
            // extension and keeps its capitals.
            EXPECT_EQ(editorRoadText(editorMission()), c.words[1]);
        }
        EXPECT_EQ(fileManager.isCreated(), filesBefore);
        EXPECT_EQ(eventManager.isCreated(), eventsBefore);
        EXPECT_EQ(StandardApplication::running, nullptr);
    }
    editorMission() = String();
}

TEST(EditorSwitch, AMissionTheDataLacksEndsTheRunWithStatus2) {
    editorMission() = String();
    const bool filesBefore = fileManager.isCreated();
    // The search path is read only if the manager exists; otherwise there is nothing to compare
    // later, and the check after the run is skipped too.
    const String pathBefore = filesBefore ? fileManager.searchPath() : String();
    std::vector<String> args{String("exeName"), String("--editor"), String("campaigns/missions/demo/nope.mis")};
    testing::internal::CaptureStderr();
    EXPECT_EQ(gameMain(args), 2);
    const std::string err = testing::internal::GetCapturedStderr();
    // This name is well formed, so it fails only at the look into the data. The whole of standard
    // error is compared here, which also shows that no usage text follows, unlike after a
    // malformed name.
    EXPECT_EQ(err, "zem: --editor: the data holds no mission campaigns/missions/demo/nope.mis\n");
    EXPECT_TRUE(editorMission().isEmpty());
    EXPECT_EQ(fileManager.isCreated(), filesBefore);
    if (filesBefore) {
        EXPECT_EQ(fileManager.searchPath(), pathBefore);
    }
    EXPECT_EQ(StandardApplication::running, nullptr);
}

class EditorRoad : public AppTest {
protected:
    void TearDown() override {
        // The function a test puts here captures that test's locals by reference, and they are
        // gone by now, so it must not outlive the test.
        gameRun() = nullptr;
        editorMission() = String();
        AppTest::TearDown();
    }
};

TEST_F(EditorRoad, TheMissionStartsFromATimerOverTheTitleWithoutTheIntro) {
    ScriptedGameApp app;
    ASSERT_TRUE(app.init());
    editorMission() = String("campaigns/missions/demo/mission1.mis");
    // A list and not a single string: comparing it whole shows that the mission was started
    // exactly once.
    std::vector<std::string> started;
    int32_t startFrame = -1;
    bool titleBuilt = false, movie = false, intro = false;
    // Stands in for the game and returns at once, so the loop goes on and the later frames can
    // show the title.
    gameRun() = [&](Client&, const String& file) {
        started.push_back(editorRoadText(file));
        startFrame = app.frames;
        intro = introPlayed != 0;
    };
    // Watches every frame until the game has run and what follows it shows.
    for (int32_t i = 0; i < 30; ++i)
        app.script.push_back([&] {
            editorRoadWait();
            // Each flag is only ever switched on, so one sighting in any frame is kept to the end.
            // The menu manager may still be null in a frame, hence the guard.
            if (auto* title = dynamic_cast<WDemoMain*>(menuManager ? menuManager->screen() : nullptr))
                titleBuilt = titleBuilt || title->menuBuilt();
            movie = movie || dynamic_cast<WMovieWindow*>(app.windowManager->currentModal());
        });
    app.run();
    app.uninit();
    ASSERT_EQ(started, std::vector<std::string>{"campaigns/missions/demo/mission1.mis"});
    // Not from run itself: from the loop's first timer pass.
    EXPECT_GE(startFrame, 1);
    EXPECT_TRUE(intro);
    EXPECT_TRUE(titleBuilt);
    EXPECT_FALSE(movie);
}

TEST_F(EditorRoad, AMissionThatDoesNotLoadGivesTheTitleWithTheErrorBox) {
    ScriptedGameApp app;
    ASSERT_TRUE(app.init());
    editorMission() = String("campaigns/missions/demo/no_such.mis");
    std::string box;
    bool overTitle = false;
    for (int32_t i = 0; i < 60; ++i)
        app.script.push_back([&] {
            editorRoadWait();
            // Once the box has been seen the remaining frames do nothing, so overTitle keeps its
            // value from the moment the box was found.
            if (!box.empty()) return;
            if (auto* b = dynamic_cast<WZEMMessageBox*>(app.windowManager->currentModal())) {
                box = "box";
                overTitle = menuManager && dynamic_cast<WDemoMain*>(menuManager->screen());
                b->requestClose(closeCancel);
            }
        });
    app.run();
    app.uninit();
    EXPECT_EQ(box, "box");
    EXPECT_TRUE(overTitle);
}

int menuOpened = 0;
// Takes the place of the menu row's own opener; the counter tells how often the row was used.
WWindow* openMenuWindow(WWindow* host) {
    ++menuOpened;
    return new WWindow(host, Rect{0, 0, 20, 20});
}

TEST_F(EditorRoad, TheMenusOfferAnF12ThatTheScreenLeavesToTheMenuRow) {
    DeveloperKey* row = nullptr;
    // Points into the shared table itself, so the opener written below is the one the menus will
    // call. It is saved first and put back before the checks.
    for (DeveloperKey& r : developerKeys())
        if (r.place == DeveloperPlace::menus && r.modifiers == 0) row = &r;
    ASSERT_NE(row, nullptr);
    auto* saved = row->open;
    row->open = openMenuWindow;
    menuOpened = 0;
    ScriptedGameApp app;
    ASSERT_TRUE(app.init());
    introPlayed = 1;
    // Each flag starts at the opposite of what is expected, so a script that never runs fails the
    // test.
    bool pressTook = true, releaseTook = false, plainTook = true;
    app.script.push_back([&] {
        pressTook = menuManager->keyPress(key::f12, 0, 0) && menuOpened > 0;
        plainTook = menuManager->keyRelease(key::f12, 0, 0x1);  // Shift+F12: no menu row
        // The row asks for no modifiers, yet a release with 0x2000 set still matches it, while the
        // 0x1 above does not.
        releaseTook = menuManager->keyRelease(key::f12, 0, 0x2000);
    });
    app.run();
    app.uninit();
    row->open = saved;
    EXPECT_FALSE(pressTook);
    EXPECT_FALSE(plainTook);
    EXPECT_TRUE(releaseTook);
    // Of the press and the two releases, only the last may open the window.
    EXPECT_EQ(menuOpened, 1);
}

}  // namespace
