// The keys of play on the root window: the press and release tables, the
// selection and group commands (interface state: no record, no checksum
// change) and the key help text.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "play/gui/wgame_bar.h"
#include "play/gui/wgame_main.h"
#include "play/gui/wgame_world.h"
#include "play/gui/wspeech.h"
#include "model/net/commands.h"
#include "morvane/event/key_codes.h"
#include "morvane/gui/wtext.h"
#include "root_kit.h"
#include "play/gui/wcharacter.h"
#include "play/gui/wend_combat.h"
#include "model/script/interface_events.h"

namespace {

// A character screen that writes down which of its buttons the keys reach.
class RecordingCharacter : public WCharacter {
public:
    // The log stays the caller's: only its address is kept, so the vector has to outlive every key
    // sent to this screen. The screen is built with an empty entity handle.
    RecordingCharacter(WWindow* parent, std::vector<std::string>* log)
        : WCharacter(parent, EntityHandle(), WCharacter::ModeCreate), log_(log) {}
    // Neither override calls the base class, so a key is written down and the screen stays open.
    // ReturnAndEscape relies on this when it finds characterMode still set after both keys.
    void onDone() override { log_->push_back("done"); }
    void onCancel() override { log_->push_back("cancel"); }

private:
    // Borrowed from the test, not owned.
    std::vector<std::string>* log_;
};

// Fixture that calls the root window's key handlers directly, with no event queue between. squad()
// has to run before a key is sent, since it fills members and opens the root. Results are read
// back from the actors' flags, the root's mode and the records received.
class KeyTest : public root_test::RootTest {
protected:
    // Three members of the local player; members 0 and 2 selected.
    void squad() {
        // The members stand at x = 0, 4 and 8, and i != 1 leaves the middle one unselected. This
        // gap lets tests tell "the selected" from "everyone" and from "the first two".
        for (int32_t i = 0; i < 3; ++i) members.push_back(member(float(4 * i), 0.0f, i != 1));
        // ASSERT macros return from the enclosing function, so squad() must stay void. On a null
        // actor it leaves before open().
        for (Actor* a : members) ASSERT_TRUE(a);
        open();
    }
    // Modifiers travel as an argument and do not touch the keysDown table; a test that needs a key
    // down in the table sets it itself.
    bool press(uint8_t k, uint16_t modifiers = 0) { return root->onKeyPress(k, 0, modifiers); }
    bool release(uint8_t k, uint16_t modifiers = 0) { return root->onKeyRelease(k, 0, modifiers); }
    // The release is sent only if the press reported itself consumed, because && stops at the
    // first false.
    bool tap(uint8_t k, uint16_t modifiers = 0) { return press(k, modifiers) && release(k, modifiers); }
    // Reads the flags in the order of the fixture's members, not of the player's own list, so an
    // actor pushed onto members shows up as one more entry.
    std::vector<int> selection() const {
        std::vector<int> out;
        for (Actor* a : members) out.push_back(a->selected);
        return out;
    }
    // The loop is bounded by members, so flags needs at least as many entries: three after
    // squad(), four once a test has added another actor.
    void select(std::vector<int> flags) {
        for (size_t i = 0; i < members.size(); ++i) members[i]->selected = uint8_t(flags[i]);
    }
    // The records of this test since the last call, as (type, actor).
    std::vector<std::pair<uint16_t, EntityHandle>> orders(std::vector<CommandRecord>* all = nullptr) {
        // A bare orders() call before a tap throws away what the setup sent, so the next call sees
        // the tap's records alone.
        std::vector<std::pair<uint16_t, EntityHandle>> out;
        for (const CommandRecord& r : receivedRecords()) {
            // Opening and closing screens sends interface events of its own; they are left out so
            // that an expected empty list means no command was given.
            if (r.type == CommandRecord::InterfaceEvent) continue;
            // Appends without clearing. A caller that reuses the vector has to empty it between
            // taps, as WeaponKeys does.
            if (all) all->push_back(r);
            out.emplace_back(r.type, r.actor);
        }
        return out;
    }
    // Puts a new 9mm weapon into the actor's first hand. callShot is set on mode 0 alone, while
    // targeted is the weapon's current aimed-shot option.
    Weapon* arm(Actor* a, bool callShot = false, bool targeted = false) {
        Weapon* w = weapon_kit::weapon(weapon_kit::Mode{}, "9mm", 6);
        w->modes[0].canCallShot = callShot ? 1 : 0;
        w->targeted = targeted ? 1 : 0;
        a->equipped[Actor::Hand1] = w->selfHandle;
        return w;
    }
    std::vector<uint32_t> checksums() {
        std::vector<uint32_t> out;
        world->entityChecksums(out);
        return out;
    }

    std::vector<Actor*> members;
};

// Sends each key code with each of five modifier values and expects true both ways, whatever
// screen or mode the earlier keys have left open.
TEST_F(KeyTest, EveryKeyIsConsumedOnPressAndRelease) {
    squad();
    addSecondHuman();  // F6 and F7 do nothing then: no save, no load
    // The counter is wider than the uint8_t key code, so the loop would still end if keyCodeCount
    // were 256.
    for (uint32_t k = 0; k < keyCodeCount; ++k)
        for (uint16_t m : {uint16_t(0), uint16_t(0x1), uint16_t(0x8), uint16_t(0x40), uint16_t(0x2000)}) {
            SCOPED_TRACE(testing::Message() << "key " << k << " modifiers " << m);
            EXPECT_TRUE(press(uint8_t(k), m));
            EXPECT_TRUE(release(uint8_t(k), m));
        }
    // The sweep included F6, so a save file here would mean it had saved despite the second human.
    EXPECT_FALSE(std::filesystem::exists(savePath()));
}

TEST_F(KeyTest, TabShowsTheOtherPanelWhileHeld) {
    squad();
    WGameBar* bar = root->gameBar();
    ASSERT_FALSE(bar->textLogShown());
    press(key::tab);
    EXPECT_TRUE(bar->textLogShown());
    // 0x2000 marks a repeated press. If Tab flipped the panel on every press, this one would hide
    // it again while the key is still down.
    press(key::tab, 0x2000);  // the auto-repeat flips nothing
    EXPECT_TRUE(bar->textLogShown());
    release(key::tab);
    EXPECT_FALSE(bar->textLogShown());
}

TEST_F(KeyTest, CursorKeysScrollWhileHeldAndNotWhilePaused) {
    squad();
    WGameWorld* view = root->mapView();
    struct Case {
        uint8_t k;
        WMapWindow::Direction d;
    };
    const Case cases[] = {{key::left, WMapWindow::Left},
                          {key::right, WMapWindow::Right},
                          {key::up, WMapWindow::Up},
                          {key::down, WMapWindow::Down}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.k));
        press(c.k);
        EXPECT_EQ(view->keyFlag(c.d), 1);
        release(c.k);
        EXPECT_EQ(view->keyFlag(c.d), 0);
        // Paused only after the release, so the flag is known to be 0 and the next press would
        // show if it set it.
        world->pause(true);
        press(c.k);
        EXPECT_EQ(view->keyFlag(c.d), 0);
        world->pause(false);
    }
}

TEST_F(KeyTest, PauseTogglesModeElevenInSinglePlayerOnly) {
    squad();
    tap(key::pause);
    EXPECT_EQ(root->mode(), WGameMain::pauseMode);
    EXPECT_TRUE(world->paused);
    tap(key::pause);
    EXPECT_EQ(root->mode(), WGameMain::noDialog);
    EXPECT_FALSE(world->paused);
    // Joins after two taps have left the game running again, so the same key now has to leave both
    // mode and pause state unchanged.
    addSecondHuman();
    tap(key::pause);
    EXPECT_EQ(root->mode(), WGameMain::noDialog);
    EXPECT_FALSE(world->paused);
}

TEST_F(KeyTest, StanceKeysOrderEachSelectedMember) {
    squad();
    struct Case {
        uint8_t k;
        uint16_t type;
    };
    // Ins and Del as the key help names them: the keypad's 0 and ".".
    const Case cases[] = {{key::back, CommandRecord::Stop},       {key::numpad0, CommandRecord::Prone},
                          {key::insert, CommandRecord::Prone},    {key::decimal, CommandRecord::Crouch},
                          {key::del, CommandRecord::Crouch},      {key::npenter, CommandRecord::Stand},
                          {'U', CommandRecord::SwapHands}};
    // Drops the records of the setup, so the first case compares its own orders alone.
    orders();
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.k));
        tap(c.k);
        const std::vector<std::pair<uint16_t, EntityHandle>> want{{c.type, members[0]->selfHandle},
                                                                  {c.type, members[2]->selfHandle}};
        // Comparing the whole list checks the order, member 0 before member 2, and also that
        // unselected member 1 got nothing.
        EXPECT_EQ(orders(), want);
    }
}

TEST_F(KeyTest, SentryKeysInRealTimeOnly) {
    squad();
    struct Case {
        uint8_t k;
        uint32_t mode;
    };
    const Case cases[] = {{key::multiply, 1}, {key::subtract, 0}, {key::add, 2}};
    orders();
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.k));
        tap(c.k);
        std::vector<CommandRecord> all;
        orders(&all);
        // Two selected members, two records; the loop below then finds the same mode in both, for
        // example 2 for keypad plus.
        ASSERT_EQ(all.size(), 2u);
        for (const CommandRecord& r : all) {
            EXPECT_EQ(r.type, CommandRecord::SentryMode);
            EXPECT_EQ(r.value(), c.mode);
        }
        // The same key is tried again in turns and must send nothing. Real time is put back
        // afterwards because the next case starts with it.
        world->realTime = 0;
        tap(c.k);
        EXPECT_TRUE(orders().empty());
        world->realTime = 1;
    }
}

TEST_F(KeyTest, WeaponKeys) {
    squad();
    Weapon* w0 = arm(members[0], true, true);
    // Armed but unselected, while member 2 is selected but still unarmed. Reload therefore has one
    // candidate, member 0, and a second record would show that one of the two conditions was
    // ignored.
    Weapon* w1 = arm(members[1], true, false);  // not selected
    (void)w1;
    orders();
    // R: reload {member, weapon} for each selected member holding a weapon.
    tap('R');
    std::vector<CommandRecord> all;
    orders(&all);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].type, CommandRecord::Reload);
    EXPECT_EQ(all[0].actor, members[0]->selfHandle);
    EXPECT_EQ(all[0].target, w0->selfHandle);
    // T: the negated aimed-shot option, only where aimed shots are offered.
    Weapon* w2 = arm(members[2], false, false);
    all.clear();
    tap('T');
    orders(&all);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].type, CommandRecord::WeaponOption);
    // The weapon itself is the actor of this record, whereas Reload names the member as actor and
    // the weapon as target.
    EXPECT_EQ(all[0].actor, w0->selfHandle);
    // w0 was armed with targeted = 1, so the negated value is 0. Member 2's weapon offers no aimed
    // shot and sends nothing.
    EXPECT_EQ(all[0].value(), 0u);
    // The test flips the option by hand instead of waiting for the order to be carried out; from 0
    // the key must now ask for 1.
    w0->targeted = 0;
    all.clear();
    tap('T');
    orders(&all);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].value(), 1u);
    // Y: cycle forwards, backwards while a Shift key is down in the table.
    for (uint8_t shift : {uint8_t(0), key::lshift, key::rshift}) {
        SCOPED_TRACE(int(shift));
        // Shift is read from the keysDown table here, as the modifiers passed by tap stay 0. The
        // first pass, with shift 0, marks nothing and expects the forward direction.
        if (shift) keysDown[shift] = 1;
        all.clear();
        tap('Y');
        // Cleared before the checks, so a failing pass cannot leave a Shift key down for the next
        // one.
        keysDown[key::lshift] = keysDown[key::rshift] = 0;
        orders(&all);
        // Cycling does not depend on aimed shots, so member 2's weapon answers too, after member
        // 0's.
        ASSERT_EQ(all.size(), 2u);
        EXPECT_EQ(all[0].type, CommandRecord::CycleWeaponMode);
        EXPECT_EQ(all[0].actor, w0->selfHandle);
        EXPECT_EQ(all[1].actor, w2->selfHandle);
        // Flag 0 carries the direction: set for backwards, clear for forwards.
        EXPECT_EQ(all[0].flag(0), shift != 0);
    }
}

TEST_F(KeyTest, ModeKeysToggleTheirScreens) {
    squad();
    struct Case {
        uint8_t k;
        uint16_t modifiers;
        int32_t mode;
    };
    // The last case differs from the others: P with modifier 0x8 must not open the vizpad, so
    // noDialog is expected after both taps.
    const Case cases[] = {{'C', 0, WGameMain::characterMode}, {'I', 0, WGameMain::inventoryMode},
                          {'P', 0, WGameMain::vizpadMode},    {'S', 0, WGameMain::skillMode},
                          {'P', 0x8, WGameMain::noDialog}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.k));
        tap(c.k, c.modifiers);
        EXPECT_EQ(root->mode(), c.mode);
        // The second tap of the same key closes the screen, which also gives the next case a start
        // with no dialog.
        tap(c.k, c.modifiers);
        EXPECT_EQ(root->mode(), WGameMain::noDialog);
    }
}

TEST_F(KeyTest, ReturnAndEscape) {
    squad();
    std::vector<std::string> log;
    // Mode 3 hands both keys to the character screen.
    root->setMode(WGameMain::characterMode);
    ASSERT_EQ(root->mode(), WGameMain::characterMode);
    // The real screen makes way for one that writes the keys down.
    ASSERT_NE(dynamic_cast<WCharacter*>(root->dialogs().character), nullptr);
    root->dialogs().character->close(closeCancel);
    // Swapped in directly, without setMode, so the mode stays characterMode and Return and Escape
    // go to the recorder.
    root->dialogs().character = new RecordingCharacter(root, &log);
    tap(key::ret);
    tap(key::escape);
    EXPECT_EQ(log, (std::vector<std::string>{"done", "cancel"}));
    EXPECT_EQ(root->mode(), WGameMain::characterMode);
    // Other modes but 0 close.
    for (uint8_t k : {key::ret, key::escape}) {
        root->setMode(WGameMain::inventoryMode);
        tap(k);
        EXPECT_EQ(root->mode(), WGameMain::noDialog);
    }
    // Return in mode 0 does nothing; Escape opens the menu and closes it.
    tap(key::ret);
    EXPECT_EQ(root->mode(), WGameMain::noDialog);
    tap(key::escape);
    EXPECT_EQ(root->mode(), WGameMain::menuMode);
    EXPECT_NE(WGameMain::gameMenu(), nullptr);
    tap(key::escape);
    EXPECT_EQ(root->mode(), WGameMain::noDialog);
    EXPECT_EQ(WGameMain::gameMenu(), nullptr);
    // A release whose press went to a dialog (one that closed on it) does
    // nothing here: Escape leaving a keypad dialog opens no menu.
    for (uint8_t k : {key::escape, key::ret, uint8_t('I'), uint8_t('1')}) {
        SCOPED_TRACE(int(k));
        select({1, 0, 1});
        EXPECT_TRUE(release(k));
        EXPECT_EQ(root->mode(), WGameMain::noDialog);
        EXPECT_EQ(selection(), (std::vector<int>{1, 0, 1}));
    }
}

// The key help's "Enter: End Combat": in turns, with no dialog open, Return
// sends what the End panel's "All" sends (a refusal then says why, as
// for "All"); in real time it sends nothing, and over a dialog it closes
// the dialog.
TEST_F(KeyTest, ReturnInTurnsAsksToEndTheCombatAsAllDoes) {
    squad();
    // The end-combat records sent since the last look (modes send their own).
    const auto endCombatRecords = [&] {
        int32_t n = 0;
        // Reading takes the records out, so each call counts from the previous one; calls whose
        // result is unused serve to discard earlier records.
        for (const auto& [code, argument] : interfaceRecords()) n += code == InterfaceEvent::endCombat;
        return n;
    };
    endCombatRecords();
    tap(key::ret);
    EXPECT_EQ(endCombatRecords(), 0);
    world->realTime = 0;
    // Both combatants belong to the squad and index 0 gives member 0 the turn, which sets up a
    // turn-based fight with no opponent.
    world->combatants = {members[0]->selfHandle, members[2]->selfHandle};
    world->turnIndex = 0;
    root->setMode(WGameMain::inventoryMode);
    // Discards whatever opening the inventory sent.
    endCombatRecords();
    // With a dialog open, the first Return is spent on closing it; the second one below, in mode
    // 0, asks for the end of combat.
    tap(key::ret);
    EXPECT_EQ(root->mode(), WGameMain::noDialog);
    EXPECT_EQ(endCombatRecords(), 0);
    tap(key::ret);
    EXPECT_EQ(endCombatRecords(), 1);
    // Calls the panel's own handler to show that it sends the same single record as the key did.
    root->endCombat()->onEndCombat(nullptr);
    EXPECT_EQ(endCombatRecords(), 1);
    // Nobody stands against the squad: its frame ends the combat.
    for (int i = 0; i < 6 && world->realTime == 0; ++i) game->frame(70);
    EXPECT_EQ(world->realTime, 1);
}

TEST_F(KeyTest, F1ShowsTheKeyHelpInOneTutorialBox) {
    squad();
    // Starts from an open inventory, so the check after the tap also shows that F1 closes the
    // current dialog.
    root->setMode(WGameMain::inventoryMode);
    tap(key::f1);
    EXPECT_EQ(root->mode(), WGameMain::noDialog);
    WTutor* box = WTutor::current();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->parent(), root);
    tap(key::f1);
    EXPECT_EQ(WTutor::current(), box);
    int32_t boxes = 0;
    // current() names one box at most, so the root's children are counted to find a second one it
    // would not report.
    for (WWindow* c = root->firstChild(); c; c = c->nextSibling()) boxes += dynamic_cast<WTutor*>(c) != nullptr;
    EXPECT_EQ(boxes, 1);
}

TEST_F(KeyTest, QuickSaveKeysInSinglePlayerOnly) {
    nameSavedMission();
    squad();
    pastLockout();
    addSecondHuman();
    // key::f1 + 5 is F6 and + 6 is F7. The lockout has already passed, so the second human is what
    // stops them here.
    tap(key::f1 + 5);
    EXPECT_FALSE(std::filesystem::exists(savePath()));
    tap(key::f1 + 6);
    // The root still hangs under the manager, so F7 has not started to replace it.
    EXPECT_EQ(root->parent(), manager);
    // Back to one human player; the same two keys must now work.
    world->players[2].human = 0;
    tap(key::f1 + 5);
    EXPECT_TRUE(std::filesystem::exists(savePath()));
    pastLockout();
    tap(key::f1 + 6);
    // The key itself just queues the file's name, so the test needs no actual load.
    EXPECT_EQ(queuedGameFile, String(WGameMain::quickSaveFile));
}

// ---------------------------------------------------------------- selection and groups

TEST_F(KeyTest, GroupsStoreAndRecall) {
    squad();
    Actor* late = member(20.0f, 0.0f, false);  // joins after the store
    late->selected = 0;
    // Takes the late actor off the player's list again, so the group is stored with three members
    // and gets three bits.
    world->players[1].members.pop_back();
    const std::vector<uint32_t> before = checksums();
    orders();
    tap('3', 0x8);
    const PlayerGroup& g = world->players[1].groups[3];
    EXPECT_EQ(g.defined, 1);
    // One bit for each place in the player's member list, not a list of handles: places 0 and 2
    // were selected.
    EXPECT_EQ(g.memberBits, (std::vector<bool>{true, false, true}));
    // Done before the fourth actor joins members, since only three flags are given.
    select({0, 1, 0});
    world->players[1].members.push_back(late->selfHandle);
    members.push_back(late);
    late->selected = 1;
    tap('3');
    // Recall replaces the selection: members 0 and 2 come back and member 1 is dropped. The late
    // actor has place 3, beyond the three stored bits, and is deselected as well.
    EXPECT_EQ(selection(), (std::vector<int>{1, 0, 1, 0}));
    // Alt+3 uses "steal" and neither stores nor recalls.
    select({0, 1, 0, 0});
    tap('3', 0x40 | 0x8);
    EXPECT_EQ(selection(), (std::vector<int>{0, 1, 0, 0}));
    EXPECT_EQ(g.memberBits, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(root->mapView()->skillTargetMode());
    // Skills count from 0, so digit 3 gives 2.
    EXPECT_EQ(root->mapView()->pendingSkill(), 2);
    EXPECT_EQ(WGameWorld::skillUseName(2), String("steal"));
    // Alt+9 acts as Alt+8; Alt+0 does nothing.
    tap('9', 0x40);
    EXPECT_EQ(WGameWorld::skillUseName(root->mapView()->pendingSkill()), String("repair"));
    root->mapView()->cancelTargetMode();
    tap('0', 0x40);
    EXPECT_FALSE(root->mapView()->skillTargetMode());
    EXPECT_FALSE(world->players[1].groups[0].defined);
    // An unused group recalls nothing.
    tap('5');
    EXPECT_EQ(selection(), (std::vector<int>{0, 1, 0, 0}));
    EXPECT_TRUE(orders().empty());
    late->selected = 0;
    // Selection goes back to what it was when the first checksums were taken, so the comparison is
    // made from the same starting flags.
    select({1, 0, 1, 0});
    EXPECT_EQ(checksums(), before);
}

TEST_F(KeyTest, TurnBasedDigitsUseSkillsAndSelectionKeysDoNothing) {
    squad();
    world->realTime = 0;
    tap('3', 0x8);
    // In turns the digit chooses a skill even with the modifier that stores a group in real time.
    EXPECT_FALSE(world->players[1].groups[3].defined);
    EXPECT_TRUE(root->mapView()->skillTargetMode());
    EXPECT_EQ(root->mapView()->pendingSkill(), 2);
    root->mapView()->cancelTargetMode();
    for (uint8_t k : {uint8_t(key::numpad0 + 2), key::divide}) {
        tap(k);
        EXPECT_EQ(selection(), (std::vector<int>{1, 0, 1}));
    }
    // Space ends the turn of the current-turn entity only when it is ours.
    Actor* stranger = member(30.0f, 30.0f, false, 2);
    ASSERT_TRUE(stranger);
    // Member 1 holds the turn but is not selected, so the EndTurn record shows that Space follows
    // the turn order and not the selection.
    world->combatants = {members[1]->selfHandle, stranger->selfHandle};
    world->turnIndex = 0;
    orders();
    tap(key::space);
    const std::vector<std::pair<uint16_t, EntityHandle>> want{{CommandRecord::EndTurn, members[1]->selfHandle}};
    EXPECT_EQ(orders(), want);
    EXPECT_EQ(selection(), (std::vector<int>{1, 0, 1}));
    // Now the stranger of player 2 has the turn, and Space must send nothing.
    world->turnIndex = 1;
    tap(key::space);
    EXPECT_TRUE(orders().empty());
}

TEST_F(KeyTest, SpaceCyclesToTheMemberAfterTheHighestSelected) {
    squad();
    const std::vector<uint32_t> before = checksums();
    orders();
    tap(key::space);
    // Members 0 and 2 were selected; the one after the highest, 2, wraps round to 0. The next tap
    // goes from 0 to 1, and with nobody selected it starts at 0.
    EXPECT_EQ(selection(), (std::vector<int>{1, 0, 0}));
    const Vec3 o = world->map.projection.origin;
    // Space also centres the view on the member it selects.
    EXPECT_NEAR(o.x, members[0]->position.x, 1e-3f);
    EXPECT_NEAR(o.z, members[0]->position.z, 1e-3f);
    tap(key::space);
    EXPECT_EQ(selection(), (std::vector<int>{0, 1, 0}));
    select({0, 0, 0});
    tap(key::space);
    EXPECT_EQ(selection(), (std::vector<int>{1, 0, 0}));
    EXPECT_TRUE(orders().empty());
    select({1, 0, 1});
    EXPECT_EQ(checksums(), before);
}

TEST_F(KeyTest, KeypadDigitsSelectMembers) {
    squad();
    const std::vector<uint32_t> before = checksums();
    orders();
    // Moved well away from the squad, whose member 1 stands at x = 4, so that any centring shows
    // in the origin.
    root->mapView()->setCamera(Vec3{40.0f, 0.0f, 40.0f});
    tap(key::numpad0 + 2);
    EXPECT_EQ(selection(), (std::vector<int>{0, 1, 0}));
    EXPECT_NEAR(world->map.projection.origin.x, 40.0f, 1e-3f);  // the first press leaves the camera
    tap(key::numpad0 + 2);
    // The member was already the only one selected, so the second press moves the camera to it.
    EXPECT_NEAR(world->map.projection.origin.x, members[1]->position.x, 1e-3f);
    EXPECT_NEAR(world->map.projection.origin.z, members[1]->position.z, 1e-3f);
    EXPECT_EQ(selection(), (std::vector<int>{0, 1, 0}));
    // Shift or Ctrl toggles.
    tap(key::numpad0 + 1, 0x1);
    EXPECT_EQ(selection(), (std::vector<int>{1, 1, 0}));
    tap(key::numpad0 + 2, 0x8);
    // The toggle removes member 1 and leaves member 0, selected by the tap before, alone.
    EXPECT_EQ(selection(), (std::vector<int>{1, 0, 0}));
    // No fourth member: nothing changes, the null entity stays unselected.
    for (uint16_t m : {uint16_t(0), uint16_t(0x1)}) {
        tap(key::numpad0 + 9, m);
        tap(key::numpad0 + 4, m);
        EXPECT_EQ(selection(), (std::vector<int>{1, 0, 0}));
        EXPECT_EQ(world->nullEntity->selected, 0);
    }
    // Keypad divide selects everyone, the dead too.
    members[2]->status_.hitPoints = 0;
    ASSERT_FALSE(members[2]->isAlive());
    tap(key::divide);
    EXPECT_EQ(selection(), (std::vector<int>{1, 1, 1}));
    EXPECT_TRUE(orders().empty());
    // Hit points are restored along with the selection before the checksums are compared, since
    // the test itself changed them.
    members[2]->status_.hitPoints = 40;
    select({1, 0, 1});
    EXPECT_EQ(checksums(), before);
}

// ---------------------------------------------------------------- key help

TEST_F(KeyTest, TheKeyHelpText) {
    const std::string text = gui_test::stdString(WGameMain::keyHelpText());
    const std::string head = "GENERAL\nF1: Help\nF6: Quick Save\nF7: Quick Load\nPrtScn: Print Screen\n\nGAME\n";
    const std::string tail = "TURN BASED\nEnter: End Combat\nSpace: End Turn\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    // Must come before the subtraction: sizes are unsigned, so a shorter text would wrap round to
    // a huge offset.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    size_t empty = 0;
    // The search moves on by one character, so three newlines in a row count twice. Exactly six
    // therefore rules out a doubled empty line as well as a missing one.
    for (size_t at = text.find("\n\n"); at != std::string::npos; at = text.find("\n\n", at + 1)) ++empty;
    EXPECT_EQ(empty, 6u);
    // The headings in order, each after an empty line but the first.
    size_t at = 0;
    for (const char* heading : {"GAME\n", "MOVEMENT\n", "ACTIONS\n", "COMBAT\n", "SQUAD CONTROLS\n", "TURN BASED\n"}) {
        SCOPED_TRACE(heading);
        const size_t found = text.find(std::string("\n\n") + heading, at);
        ASSERT_NE(found, std::string::npos);
        // Steps to the second newline of the pair just found, so the next heading has to stand
        // further down.
        at = found + 1;
    }
    for (const char* line : {"\nS: Abiliton Toggle\n", "\nAlt+1-8: Use Skill\n", "\nNumPad . or Del: Crouch\n",
                             "\nCtrl 0-9: Set Group\n0-9: Select Group\n\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // The text comes from a static function and needed no window until now; F1 does.
    squad();
    tap(key::f1);
    ASSERT_NE(WTutor::current(), nullptr);
}

}  // namespace
