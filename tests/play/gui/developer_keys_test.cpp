// The developer keys: the one table of F12 combinations, its exact modifier
// matching, and the play hook that opens a row's window or brings it to the
// front.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "play/gui/developer_keys.h"
#include "play/gui/wgame_main.h"
#include "morvane/event/key_codes.h"
#include "root_kit.h"
#include "model/script/trigger_manager.h"
#include "editor/wtrigger_menu.h"
#include "morvane/gui/wlist_box.h"
#include "support/warning_capture.h"

namespace {

constexpr uint16_t devShift = 0x1, devCtrl = 0x8, devAlt = 0x40, devLshift = 0x2, devRepeat = 0x2000, devCaps = 0x200;

TEST(DeveloperKeys, EachCombinationNamesOneRowAndOnlyExactModifierSetsMatch) {
    using P = DeveloperPlace;
    struct Case {
        P place;
        uint8_t key;
        uint16_t modifiers;
        const char* window;  // null: no row
    };
    const Case cases[] = {
        {P::play, key::f12, devCtrl, "trigger list"},
        {P::play, key::f12, devShift, "live triggers"},
        {P::play, key::f12, devAlt, "live variables"},
        {P::play, key::f12, devCtrl | devShift, "actor profile"},
        {P::play, key::f12, 0, "entity list"},
        {P::play, key::f12, devShift | devAlt, "log window"},
        {P::play, key::f12, devCtrl | devShift | devAlt, "roster windows"},
        {P::menus, key::f12, 0, "plot window"},
        {P::menus, key::f12, devCtrl, "developer switches (shown or hidden)"},
        // Auto-repeat, left/right variants and caps lock are ignored.
        {P::play, key::f12, devCtrl | devRepeat, "trigger list"},
        {P::play, key::f12, devShift | devLshift | devCaps, "live triggers"},
        {P::menus, key::f12, devRepeat, "plot window"},
        // Ctrl+Alt stays free, the menus have only plain and Ctrl F12, other keys none.
        {P::play, key::f12, devCtrl | devAlt, nullptr},
        {P::menus, key::f12, devShift, nullptr},
        {P::play, key::f1 + 10, devCtrl, nullptr},
        {P::play, 'T', devCtrl, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.place)) + " key " + std::to_string(c.key) + " mods " +
                     std::to_string(c.modifiers));
        const DeveloperKey* row = findDeveloperKey(c.place, c.key, c.modifiers);
        if (!c.window) {
            EXPECT_EQ(row, nullptr);
            continue;
        }
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->window, c.window);
    }
    // No two rows claim one key, and every label names F12.
    std::set<std::pair<int, uint16_t>> claimed;
    for (const DeveloperKey& row : developerKeys()) {
        EXPECT_TRUE(claimed.insert({int(row.place), row.modifiers}).second) << row.label;
        EXPECT_NE(std::string(row.label).find("F12"), std::string::npos);
        EXPECT_NE(row.modifiers, devCtrl | devAlt) << row.label;
    }
    EXPECT_EQ(developerKeys().size(), 9u);
}

// A row's opener set for the test, restored after it.
class DevOpenerScope {
public:
    DevOpenerScope(DeveloperPlace place, uint16_t modifiers, WWindow* (*open)(WWindow*)) {
        for (DeveloperKey& r : developerKeys())
            if (r.place == place && r.modifiers == modifiers) row_ = &r;
        saved_ = row_->open;
        row_->open = open;
    }
    ~DevOpenerScope() { row_->open = saved_; }

private:
    DeveloperKey* row_ = nullptr;
    WWindow* (*saved_)(WWindow*) = nullptr;
};

int devOpened = 0;
WWindow* openDevTestWindow(WWindow* host) {
    ++devOpened;
    return new WWindow(host, Rect{0, 0, 40, 40});
}

class DeveloperPlayKeys : public root_test::RootTest {};

TEST_F(DeveloperPlayKeys, AReleaseOpensTheRowsWindowOnceAndThenBringsItToTheFront) {
    DevOpenerScope scope(DeveloperPlace::play, devCtrl, openDevTestWindow);
    devOpened = 0;
    open();
    // Presses do nothing; a release with another modifier set opens nothing.
    EXPECT_TRUE(root->onKeyPress(key::f12, 0, devCtrl));
    EXPECT_TRUE(root->onKeyRelease(key::f12, 0, devCtrl | devAlt));
    EXPECT_EQ(devOpened, 0);
    EXPECT_TRUE(root->onKeyRelease(key::f12, 0, devCtrl | devRepeat));
    ASSERT_EQ(devOpened, 1);
    WWindow* window = root->lastChild();
    ASSERT_NE(window, nullptr);
    // Something else comes on top; the key brings the open window back.
    auto* other = new WWindow(root, Rect{0, 0, 10, 10});
    EXPECT_EQ(root->lastChild(), other);
    EXPECT_TRUE(root->onKeyRelease(key::f12, 0, devCtrl));
    EXPECT_EQ(devOpened, 1);
    EXPECT_EQ(root->lastChild(), window);
    // Once that window is gone, the key opens a new one.
    delete window;
    EXPECT_TRUE(root->onKeyRelease(key::f12, 0, devCtrl));
    EXPECT_EQ(devOpened, 2);
}

// Escape in play closes the developer windows first, topmost first, even
// under another window; only then does it open the game's menu.
TEST_F(DeveloperPlayKeys, EscapeClosesTheTopmostDeveloperWindowBeforeTheMenuOpens) {
    DevOpenerScope ctrl(DeveloperPlace::play, devCtrl, openDevTestWindow);
    DevOpenerScope shift(DeveloperPlace::play, devShift, openDevTestWindow);
    open();
    pastLockout();
    EXPECT_TRUE(root->onKeyRelease(key::f12, 0, devCtrl));
    WWindow* first = root->lastChild();
    EXPECT_TRUE(root->onKeyRelease(key::f12, 0, devShift));
    WWindow* second = root->lastChild();
    ASSERT_NE(first, second);
    auto* other = new WWindow(root, Rect{0, 0, 10, 10});
    auto escape = [&] {
        root->keyPress(key::escape, 27, 0);
        root->keyRelease(key::escape, 27, 0);
    };
    escape();
    EXPECT_EQ(second->parent(), nullptr);
    EXPECT_EQ(first->parent(), root);
    EXPECT_EQ(other->parent(), root);
    EXPECT_EQ(root->mode(), WGameMain::noDialog);
    escape();
    EXPECT_EQ(first->parent(), nullptr);
    EXPECT_EQ(root->mode(), WGameMain::noDialog);
    escape();
    EXPECT_EQ(root->mode(), WGameMain::menuMode);
    EXPECT_EQ(other->parent(), root);
}

}  // namespace

namespace {

// The trigger editor's rows over the window of play: the list on the
// World's script, the live views, "--editor", and an edit ending the game's
// recording.
class TriggerEditorKeys : public root_test::RootTest {
protected:
    void TearDown() override {
        editorMission() = String();
        trigger_editor::unsavedEdits = false;
        trigger_editor::editedWorld = nullptr;
        RootTest::TearDown();
    }
};

TEST_F(TriggerEditorKeys, CtrlF12OpensTheListAndAnEditEndsTheRecording) {
    auto t = std::make_unique<Trigger>();
    t->setName(String("door"));
    theWorld->triggers.addTrigger(std::move(t));
    open();
    EXPECT_TRUE(root->onKeyPress(key::f12, 0, devCtrl));
    EXPECT_TRUE(root->onKeyRelease(key::f12, 0, devCtrl));
    auto* list = dynamic_cast<WTriggerMenu*>(root->lastChild());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->rect(), (Rect{50, 50, 450, 550}));
    EXPECT_EQ(&list->manager(), &theWorld->triggers);
    EXPECT_TRUE(theWorld->paused);

    Recording& recording = root->client()->recording;
    const size_t stored = recording.batches.size();
    WarningCapture warnings;
    list->list()->selectIndex(0, false);
    list->onCopy(nullptr);
    EXPECT_EQ(theWorld->triggers.triggerCount(), 2u);
    EXPECT_TRUE(recording.ended);
    EXPECT_TRUE(warnings.saw("replay recording ends: the mission was edited")) << warnings.text();
    recording.addBatch(std::make_unique<CommandBatch>());
    EXPECT_EQ(recording.batches.size(), stored);

    // The live views open beside it.
    EXPECT_TRUE(root->onKeyRelease(key::f12, 0, devShift));
    EXPECT_NE(dynamic_cast<WLiveTriggerMenu*>(root->lastChild()), nullptr);
    EXPECT_TRUE(root->onKeyRelease(key::f12, 0, devAlt));
    EXPECT_NE(dynamic_cast<WLiveVarMenu*>(root->lastChild()), nullptr);
    list->close(closeCancel);
    frame();
    EXPECT_FALSE(theWorld->paused);
}

TEST_F(TriggerEditorKeys, WithEditorTheListIsOpenAfterTheFirstTick) {
    editorMission() = String("campaigns/missions/demo/mission1.mis");
    open();
    frame();
    bool found = false;
    for (WWindow* w = root->firstChild(); w; w = w->nextSibling()) found = found || dynamic_cast<WTriggerMenu*>(w);
    EXPECT_TRUE(found);
    EXPECT_EQ(manager->currentModal(), nullptr);
}

}  // namespace
