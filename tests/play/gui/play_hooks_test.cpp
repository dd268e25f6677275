// What the windows of play reach of the menus and the editor at run time:
// with nothing installed (play without the front end and the editor) and
// with a hook of the test's own. This executable installs the front end's
// hooks for every test, so each case here takes them off and puts them back.
#include <gtest/gtest.h>

#include <vector>

#include "front/main.h"
#include "play/app/menu_link.h"
#include "play/gui/developer_keys.h"
#include "morvane/gui/wwindow.h"

namespace {

std::vector<WWindow*> menusShown;
void recordMainMenu(WWindow* menus) { menusShown.push_back(menus); }
bool editsQuestionAnswer = false;
int editsQuestions = 0;
bool answerEditsQuestion(WWindow*) {
    ++editsQuestions;
    return editsQuestionAnswer;
}
WWindow* openNothing(WWindow*) { return nullptr; }
void pickNothing(WWindow*) {}

class PlayHooks : public ::testing::Test {
protected:
    void SetUp() override {
        menusShown.clear();
        editsQuestions = 0;
        setMainMenuOpener(nullptr);
        setEditorEditsQuestion(nullptr);
        savedRows_ = developerKeys();
    }
    void TearDown() override {
        developerKeys() = savedRows_;
        installFrontHooks();
    }
    WWindow menus{nullptr, Rect{0, 0, 800, 600}};

private:
    std::vector<DeveloperKey> savedRows_;
};

TEST_F(PlayHooks, TheMainMenuOpensOnlyThroughTheInstalledOpener) {
    returnToMainMenu(&menus);
    EXPECT_TRUE(menusShown.empty());
    setMainMenuOpener(&recordMainMenu);
    returnToMainMenu(&menus);
    returnToMainMenu();
    EXPECT_EQ(menusShown, (std::vector<WWindow*>{&menus, nullptr}));
}

TEST_F(PlayHooks, WithoutTheEditorThereAreNoEditsToAskAbout) {
    EXPECT_TRUE(askAboutEditorEdits(&menus));
    setEditorEditsQuestion(&answerEditsQuestion);
    for (bool answer : {false, true}) {
        editsQuestionAnswer = answer;
        EXPECT_EQ(askAboutEditorEdits(&menus), answer);
    }
    EXPECT_EQ(editsQuestions, 2);
}

TEST_F(PlayHooks, AnOpenerGoesToTheRowOfItsExactKeyOnly) {
    for (DeveloperKey& row : developerKeys()) row.open = nullptr, row.pick = nullptr;
    EXPECT_TRUE(setDeveloperOpener(DeveloperPlace::play, developerCtrl | developerShift, &openNothing, &pickNothing));
    // Ctrl+Alt is no row's: nothing changes.
    EXPECT_FALSE(setDeveloperOpener(DeveloperPlace::play, developerCtrl | developerAlt, &openNothing));
    int withOpener = 0;
    for (const DeveloperKey& row : developerKeys()) {
        if (!row.open) continue;
        ++withOpener;
        EXPECT_EQ(row.place, DeveloperPlace::play);
        EXPECT_EQ(row.modifiers, developerCtrl | developerShift);
        EXPECT_EQ(row.pick, &pickNothing);
    }
    EXPECT_EQ(withOpener, 1);
}

TEST_F(PlayHooks, TheFrontEndInstallsTheMenusAndTheEditorsOpeners) {
    installFrontHooks();
    for (const DeveloperKey& row : developerKeys()) {
        // The developer switches' row only toggles; every other opens a window.
        if (row.place == DeveloperPlace::menus && row.modifiers == developerCtrl)
            EXPECT_EQ(row.open, nullptr);
        else
            EXPECT_NE(row.open, nullptr) << row.window;
    }
}

}  // namespace
