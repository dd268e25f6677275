// The World's seventeen notifications on the root window of a game of two
// human players: each acts only on the peer whose player it concerns.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "play/widgets/wmisc_gui.h"
#include "play/gui/wgame_bar.h"
#include "play/gui/wgame_main.h"
#include "play/gui/wgame_world.h"
#include "play/gui/wminimap.h"
#include "play/gui/wpopup_line.h"
#include "play/gui/wspeech.h"
#include "play/gui/wsquad_member.h"
#include "model/net/commands.h"
#include "model/script/trigger_action.h"
#include "morvane/sound/sound_manager.h"
#include "root_kit.h"

namespace {

// Calls the notification methods of the play window directly and checks what they change: camera,
// minimap marks, squad buttons, dialog mode, log, pop-ups, sounds and the commands sent. SetUp
// builds the two-player world before open() creates the window, then puts handles on two buttons
// and empties the record queue. Most tests send a call that must be ignored first and one that
// must act afterwards, so the state between them shows which argument decided. Later tests repeat
// the calls with handles of deleted entities and drive the window through the script interface up
// to its closing.
class NotifyTest : public root_test::RootTest {
protected:
    // Members 0 and 1 of the local player (0 selected: the current actor),
    // one actor of the other human player, the six squad buttons.
    void SetUp() override {
        RootTest::SetUp();
        addSecondHuman();
        // The two ids must differ, since the tests rely on players[2] not being taken for the
        // local player.
        world->players[2].playerId = game->client.playerId + 1;
        mine0 = member(0.0f, 0.0f, true);
        mine1 = member(4.0f, 0.0f, false);
        // Selected like mine0 but owned by player 2, so a check of selection alone would wrongly
        // accept this actor.
        theirs = member(8.0f, 8.0f, true, 2);
        ASSERT_TRUE(mine0 && mine1 && theirs);
        open();
        ASSERT_EQ(root->mapView()->getPlayer(), local());
        WGameBar* bar = root->gameBar();
        // The hurt member on the third button; the other on the first.
        bar->squadMembers()[0]->member = mine1->selfHandle;
        // The buttons do not follow the order of creation: mine0 is on index 2 and mine1 on index
        // 0. A flash on the right button therefore proves a lookup by handle.
        bar->squadMembers()[2]->member = mine0->selfHandle;
        // Discards what opening the window sent, so that orders() reports just what a test causes.
        receivedRecords();
    }
    void TearDown() override {
        // The observer of SoundsPlayForTheLocalPlayer captures a local vector by reference, and
        // the static would outlive it. It is cleared before the base teardown, so no sound played
        // there can reach the dead vector.
        SoundManager::playObserver = nullptr;
        RootTest::TearDown();
    }
    Player* local() { return &world->players[1]; }
    Player* other() { return &world->players[2]; }
    Vec3 origin() const { return world->map.projection.origin; }
    // Reading takes the records out of the queue: a second call returns just what was sent since
    // the first. Interface events are dropped because opening or closing windows is not an order.
    std::vector<CommandRecord> orders() {
        std::vector<CommandRecord> out;
        for (const CommandRecord& r : receivedRecords())
            if (r.type != CommandRecord::InterfaceEvent) out.push_back(r);
        return out;
    }
    std::vector<bool> alerts() const {
        std::vector<bool> out;
        for (WSquadMember* b : root->gameBar()->squadMembers()) out.push_back(b->alertRunning());
        return out;
    }
    std::vector<bool> notices() const {
        std::vector<bool> out;
        for (WSquadMember* b : root->gameBar()->squadMembers()) out.push_back(b->noticeRunning());
        return out;
    }
    // Compares x and z to within 0.001 and ignores y, so a camera check holds whatever the height.
    static bool near(const Vec3& a, const Vec3& b) {
        return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.z - b.z) < 1e-3f;
    }

    Actor* mine0 = nullptr;
    Actor* mine1 = nullptr;
    Actor* theirs = nullptr;
};

// The two methods differ on a null player: centreView ignores it, centreViewAlways moves the
// camera. Both ignore the other player. The three targets are distinct, so a move that should not
// happen cannot pass for the previous position.
TEST_F(NotifyTest, CameraMovesForTheLocalPlayer) {
    const Vec3 a{16.0f, 0.0f, 8.0f}, b{-8.0f, 0.0f, 24.0f}, c{24.0f, 0.0f, -16.0f};
    const Vec3 start = origin();
    root->centreView(other(), &a);
    EXPECT_TRUE(near(origin(), start));
    root->centreView(nullptr, &a);
    EXPECT_TRUE(near(origin(), start));
    root->centreView(local(), &a);
    EXPECT_TRUE(near(origin(), a));
    root->centreViewAlways(other(), &b);
    EXPECT_TRUE(near(origin(), a));
    root->centreViewAlways(nullptr, &b);
    EXPECT_TRUE(near(origin(), b));
    root->centreViewAlways(local(), &c);
    EXPECT_TRUE(near(origin(), c));
}

TEST_F(NotifyTest, HurtMarksTheMinimapAndFlashesOnlyTheMembersButton) {
    // The mark holds quarter units without the fraction: 8.3 gives 33.2 and so 33, 1.0 gives 4,
    // and -2.6 gives -10.4 and so -10. Rounding down would give -11, which is why one coordinate
    // is negative.
    theirs->position = Vec3{8.3f, 1.0f, -2.6f};
    root->markEntity(other(), theirs->selfHandle, mine0->selfHandle);
    EXPECT_TRUE(root->gameBar()->minimap()->marks().empty());
    EXPECT_EQ(alerts(), std::vector<bool>(6, false));
    // The first handle supplies the place of the mark, the second the button to flash. The player
    // argument decides whether anything happens, even though the marked entity belongs to the
    // other player.
    root->markEntity(local(), theirs->selfHandle, mine0->selfHandle);
    ASSERT_EQ(root->gameBar()->minimap()->marks().size(), 1u);
    const WMinimap::Mark& m = root->gameBar()->minimap()->marks()[0];
    EXPECT_EQ(m.position, (Integer3{33, 4, -10}));
    EXPECT_EQ(m.colour.x, 1.0f);
    EXPECT_EQ(m.colour.y, 0.0f);
    EXPECT_EQ(m.colour.z, 1.0f);
    EXPECT_EQ(alerts(), (std::vector<bool>{false, false, true, false, false, false}));
    EXPECT_EQ(notices(), std::vector<bool>(6, false));
    root->memberChanged(other(), EntityHandle(), mine1->selfHandle);
    EXPECT_EQ(notices(), std::vector<bool>(6, false));
    // A changed member starts the notice, a separate animation from the alert; mine1 is on the
    // first button, so index 0 runs.
    root->memberChanged(local(), EntityHandle(), mine1->selfHandle);
    EXPECT_EQ(notices(), (std::vector<bool>{true, false, false, false, false, false}));
}

TEST_F(NotifyTest, DialogsOpenOnlyForTheLocalCurrentActor) {
    const EntityHandle box = theirs->selfHandle;
    struct Case {
        const char* name;
        Actor* actor;
        int32_t want;
    };
    using Open = void (WGameMain::*)(EntityHandle, EntityHandle);
    // Pointers to members let the three notifications share one set of cases, each paired with the
    // mode it should open.
    const std::tuple<Open, int32_t> kinds[] = {{&WGameMain::openLoot, WGameMain::lootMode},
                                               {&WGameMain::openSteal, WGameMain::stealMode},
                                               {&WGameMain::openTarget, WGameMain::targetMode}};
    for (const auto& [notify, mode] : kinds) {
        const Case cases[] = {{"another player's actor", theirs, WGameMain::noDialog},
                              {"a local member not current", mine1, WGameMain::noDialog},
                              {"the current actor", mine0, mode}};
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(mode));
            // Starts each case without a dialog, so a mode left by the previous kind cannot
            // satisfy or spoil the check.
            root->setMode(WGameMain::noDialog);
            (root->*notify)(c.actor->selfHandle, box);
            EXPECT_EQ(root->mode(), c.want);
            if (c.want == WGameMain::lootMode || c.want == WGameMain::stealMode) {
                EXPECT_EQ(root->party(), box);
            }
        }
    }
    root->setMode(WGameMain::noDialog);
    root->openInventory(other());
    EXPECT_EQ(root->mode(), WGameMain::noDialog);
    root->openInventory(local());
    EXPECT_EQ(root->mode(), WGameMain::inventoryMode);
    // Closing for the other player must leave the inventory open; the mode is still set from the
    // call before, which makes the check meaningful.
    root->closeDialogs(other());
    EXPECT_EQ(root->mode(), WGameMain::inventoryMode);
    root->closeDialogs(local());
    EXPECT_EQ(root->mode(), WGameMain::noDialog);
}

TEST_F(NotifyTest, SpeechOpensForALocalTalkerAndCentresOnTheListener) {
    theirs->position = Vec3{20.0f, 1.0f, 12.0f};
    const Vec3 start = origin();
    // The talker comes first and the listener second. Here the listener is local but the talker is
    // not, so neither dialog nor camera may change.
    root->showSpeech(theirs->selfHandle, mine0->selfHandle, String("not for us"));
    EXPECT_EQ(root->mode(), WGameMain::noDialog);
    EXPECT_TRUE(near(origin(), start));
    root->showSpeech(mine0->selfHandle, theirs->selfHandle, String("Hello."));
    EXPECT_EQ(root->mode(), WGameMain::speechMode);
    auto* speech = dynamic_cast<WSpeech*>(root->dialogs().speech);
    ASSERT_NE(speech, nullptr);
    EXPECT_TRUE(near(origin(), theirs->position));
    // A second line while the dialog is open must reuse the same window and append to it, not
    // replace the text.
    root->showSpeech(mine0->selfHandle, theirs->selfHandle, String("Again."));
    EXPECT_EQ(root->dialogs().speech, speech);
    EXPECT_EQ(speech->lines(), (std::vector<String>{String("Hello."), String("Again.")}));
    // Two human players: no pause.
    EXPECT_EQ(world->pauseDepth, 0);
}

int32_t countAnswer = 0;
int32_t countCalls = 0;
// Stands in for the question to the player: returns countAnswer at once and counts the calls. Both
// variables outlive a test, so each test that uses them sets them first.
int32_t answerCount(WWindow*, EntityHandle) {
    ++countCalls;
    return countAnswer;
}

TEST_F(NotifyTest, CountRequestsOfTheLocalPlayerSendTheAnswer) {
    WGameMain::countAsker() = &answerCount;
    countCalls = 0;
    const EntityHandle item = mine1->selfHandle;
    countAnswer = 3;
    root->askCount(mine0->selfHandle, item);
    std::vector<CommandRecord> sent = orders();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, CommandRecord::PickUp);
    EXPECT_EQ(sent[0].actor, mine0->selfHandle);
    EXPECT_EQ(sent[0].target, item);
    EXPECT_EQ(sent[0].count(), 3u);
    EXPECT_FALSE(sent[0].flag(0));
    // An answer of 0 sends no order although the question was asked, hence countCalls reaches 2.
    countAnswer = 0;
    root->askCount(mine0->selfHandle, item);
    EXPECT_TRUE(orders().empty());
    EXPECT_EQ(countCalls, 2);
    // The answer is nonzero here, so the missing order can only come from the actor's owner;
    // countCalls staying at 2 shows that the question was not even asked.
    countAnswer = 5;
    root->askCount(theirs->selfHandle, item);
    EXPECT_TRUE(orders().empty());
    EXPECT_EQ(countCalls, 2);
}

TEST_F(NotifyTest, LogLinesReachTheBar) {
    root->logMessage(String("plain"), 0, 0xffffffffu);
    EXPECT_EQ(root->gameBar()->logLines(), (std::vector<String>{String("* plain")}));
    // Counts the message boxes among the direct children of the play window.
    auto boxes = [&] {
        int32_t n = 0;
        for (WWindow* c = root->firstChild(); c; c = c->nextSibling()) n += dynamic_cast<WZEMMessageBox*>(c) != nullptr;
        return n;
    };
    EXPECT_EQ(boxes(), 0);
    // With 1 as the second argument the message opens a box and also goes to the log, which is why
    // the log holds two lines below.
    root->logMessage(String("boxed"), 1, 0);
    EXPECT_EQ(boxes(), 1);
    // About an entity: only the local player's own, selected or not.
    root->logEntityMessage(theirs->selfHandle, String("about them"), 0, 0);
    EXPECT_EQ(root->gameBar()->logLines().size(), 2u);
    // With neither member selected there is no current actor, yet the line must still appear:
    // ownership decides, not selection.
    mine0->selected = 0;
    mine1->selected = 0;
    root->logEntityMessage(mine0->selfHandle, String("nobody current"), 0, 0);
    EXPECT_EQ(root->gameBar()->logLines().size(), 3u);
    EXPECT_EQ(root->gameBar()->logLines().back(), String("* nobody current"));
}

TEST_F(NotifyTest, MessageBoxesShowInTheTutorialBox) {
    const size_t lists = world->speechLists.size();
    // The title "***" means no title: the box shows the text alone and nothing is added to the
    // world's speech lists.
    root->messageBox(String("***"), String("Alone."));
    ASSERT_NE(WTutor::current(), nullptr);
    EXPECT_EQ(WTutor::current()->text(), String("Alone."));
    EXPECT_EQ(world->speechLists.size(), lists);
    // Any other title is put above the text with a blank line between, and title and text are also
    // stored at the same end of speechNames and speechLists.
    root->messageBox(String("Briefing"), String("Go north."));
    EXPECT_EQ(WTutor::current()->text(), String("Briefing\n\nGo north."));
    ASSERT_EQ(world->speechLists.size(), lists + 1);
    EXPECT_EQ(world->speechNames.back(), String("Briefing"));
    EXPECT_EQ(world->speechLists.back(), (std::vector<String>{String("Go north.")}));
}

TEST_F(NotifyTest, SoundsPlayForTheLocalPlayer) {
    std::vector<std::tuple<int32_t, std::string, bool, int32_t>> played;
    SoundManager::playObserver = [&](int32_t key, const String& name, bool loop, int32_t type) {
        played.emplace_back(key, gui_test::stdString(name), loop, type);
    };
    root->playSound(other(), String("sound/endTurn.wav"));
    EXPECT_TRUE(played.empty());
    root->playSound(local(), String("sound/yourTurn.wav"));
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0], std::make_tuple(-1, std::string("sound/yourTurn.wav"), false, 0));
}

TEST_F(NotifyTest, PopupsAndTexts) {
    EntityHandle stale = mine1->selfHandle;
    // The colour is packed with alpha in the top byte and blue in the lowest: 0xff0000ff is opaque
    // blue. Read with red on top it would be red, which the checks of b and r rule out.
    root->entityNotice(mine0->selfHandle, String("Ouch"), 0xff0000ffu);
    ASSERT_EQ(root->mapView()->popupGroups().size(), 1u);
    const WPopupLine* line = root->mapView()->popupGroups()[0].lines[0];
    EXPECT_EQ(line->colour().b, 0xff);
    EXPECT_EQ(line->colour().r, 0);
    EXPECT_EQ(line->colour().a, 0xff);
    // deleteEntity gets its own variable, so stale keeps the handle as it was before the deletion,
    // whatever happens to the argument.
    EntityHandle doomed = mine1->selfHandle;
    world->deleteEntity(doomed);
    root->entityNotice(stale, String("Gone"), 0xffffffffu);
    EXPECT_EQ(root->mapView()->popupGroups().size(), 1u);
    // A floating text reports success for a live entity but is not a pop-up line, so the number of
    // groups stays at 1.
    EXPECT_TRUE(root->entityText(mine0->selfHandle, String("floating"), Color{255, 255, 255, 255}));
    EXPECT_EQ(root->mapView()->popupGroups().size(), 1u);
}

}  // namespace

namespace {

// Entities deleted in the tick that reports them: every notification meets
// stale handles and does nothing with them.
TEST_F(NotifyTest, NotificationsAboutEntitiesDeletedInTheSameTick) {
    WGameMain::countAsker() = &answerCount;
    countCalls = 0;
    countAnswer = 2;
    EntityHandle actor = mine0->selfHandle, marked = theirs->selfHandle, member = mine1->selfHandle;
    // Copies taken before the deletions, so the calls below use the handles a late notification
    // would still carry.
    const EntityHandle a = actor, m = marked, b = member;
    world->deleteEntity(actor);
    world->deleteEntity(marked);
    world->deleteEntity(member);
    const Vec3 start = origin();
    // The local player is passed, so nothing but the dead handles can stop the mark.
    root->markEntity(local(), m, b);
    EXPECT_TRUE(root->gameBar()->minimap()->marks().empty());
    root->openLoot(a, m);
    root->openSteal(a, m);
    root->openTarget(a, m);
    EXPECT_EQ(root->mode(), WGameMain::noDialog);
    root->showSpeech(a, m, String("Gone."));
    EXPECT_EQ(root->dialogs().speech, nullptr);
    root->askCount(a, b);
    EXPECT_EQ(countCalls, 0);
    root->entityNotice(a, String("Gone"), 0xffffffffu);
    EXPECT_TRUE(root->mapView()->popupGroups().empty());
    root->logEntityMessage(a, String("Gone"), 0, 0);
    EXPECT_TRUE(root->gameBar()->logLines().empty());
    EXPECT_TRUE(near(origin(), start));
    EXPECT_TRUE(orders().empty());
    // Runs a frame with the entities gone, while the squad buttons were last given the handles of
    // two of them.
    frame();
}

}  // namespace

namespace {

// Mission scripts reach the window of play through ScriptWindow while it
// lives: the speech action's mode, text and camera, and the end of the
// mission closing the window with the script's code.
TEST_F(NotifyTest, MissionScriptsReachTheWindowOfPlayWhileItLives) {
    ASSERT_NE(ScriptWindow::current, nullptr);
    ScriptWindow& script = *ScriptWindow::current;
    // The mode is set before the text: it opens the speech dialog, which then receives the line.
    script.setMode(ScriptWindow::speechMode);
    script.setSpeechText(String("Hold the gate."));
    EXPECT_EQ(root->mode(), WGameMain::speechMode);
    auto* speech = dynamic_cast<WSpeech*>(root->dialogs().speech);
    ASSERT_NE(speech, nullptr);
    ASSERT_EQ(speech->lines().size(), 1u);
    EXPECT_EQ(speech->lines()[0], String("Hold the gate."));
    const Vec3 point{24.0f, 0.0f, -16.0f};
    script.setCamera(point);
    EXPECT_TRUE(near(origin(), point));
    root->setMode(WGameMain::noDialog);

    ActionEndMission end;
    end.exitTo = String("Main Menu");
    end.start();
    // Ending the mission detaches the window at once but deletes it later, so its close code and
    // parent can still be read here; after the next frame they cannot.
    EXPECT_EQ(root->closeCode(), ScriptWindow::missionEndCode);
    EXPECT_EQ(root->parent(), nullptr);
    frame();  // the closed window's deletion
    // The frame has deleted the window, so the fixture's pointer would dangle.
    root = nullptr;
    EXPECT_EQ(ScriptWindow::current, nullptr) << "a deleted window of play stays the scripts' window";
}

}  // namespace
