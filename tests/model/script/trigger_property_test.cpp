// Trigger properties: the registry and its keys, reading and copying one
// property, and the state machine every action shares.
#include <gtest/gtest.h>

#include <algorithm>
#include <typeinfo>

#include "model/script/trigger_action.h"
#include "model/script/trigger_condition.h"
#include "script_test_kit.h"
#include "support/warning_capture.h"

using namespace script_test;

namespace {

// Pins down the registry of trigger property classes, the way one property is read, cloned and
// copied, and the update cycle of an action. The registry holds one prototype per key, 36 actions
// and then 18 conditions; a read looks up the key and hands back a property, or null for an
// unknown key. clone gives an object with constructor values, copy one with the same fields. An
// action starts at its first update, polls when its time comes and stays finished until reset.
TEST(TriggerRegistry, KeysInStoredOrderAndEditorList) {
    // The stored keys byte for byte, misspellings and case included.
    const std::vector<std::string> expected = {"Center View",
                                               "Player Retreat Zone",
                                               "Player Move State - Deactivate",
                                               "Player Move State - Stationary",
                                               "Player Move State - Perimeter",
                                               "Player Move State - Wander",
                                               "Player Move State - Follow",
                                               "Player Move State - WayPoint",
                                               "Player Move State - Flee",
                                               "Player Priority - Move State",
                                               "Player Priority - Aggression",
                                               "Player Priority - Communication",
                                               "Player Priority - Mobility",
                                               "Player Priority - Kill Player",
                                               "Player Priority - Kill Unit",
                                               "Set Variable",
                                               "Set Timer",
                                               "Stop Timer",
                                               "Wait",
                                               "End Mission",
                                               "Toggle Exit Grids",
                                               "Set Speech",
                                               "Set Mission State",
                                               "Play Wav",
                                               "Kill Entity",
                                               "Set object script state",
                                               "Set Team Alignment Matrix",
                                               "Display World Text",
                                               "Start Combat Mode",
                                               "Add Experience",
                                               "Entity Speek",
                                               "Change Team",
                                               "Entity Chat",
                                               "Give Item to NPC",
                                               "Give Item from NPC to Human",
                                               "Play Bink Movie",
                                               "Always",
                                               "Never",
                                               "Speech Occured",
                                               "Skill Use Occured",
                                               "Variable",
                                               "Timer",
                                               "The Most",
                                               "The Least",
                                               "Quantity - Team",
                                               "Quantity - Player",
                                               "Quantity - Unit",
                                               "Object Script State",
                                               "WeaponMode is",
                                               "World mode of play is",
                                               "Gui Open",
                                               "Right Click on Tab",
                                               "All Alive at Exit Grid",
                                               "Can See"};
    const auto& prototypes = triggerPropertyRegistry().prototypes();
    // Stops the test on a mismatch, since keys[53] below needs all 54.
    ASSERT_EQ(prototypes.size(), 54u);
    std::vector<std::string> keys, hidden;
    for (size_t i = 0; i < prototypes.size(); ++i) {
        SCOPED_TRACE(i);
        keys.push_back(prototypes[i]->name().c_str());
        // Actions first, then conditions.
        EXPECT_EQ(prototypes[i]->isAction(), i < 36);
        if (prototypes[i]->isHidden()) hidden.push_back(keys.back());
        // Each key finds its own prototype.
        EXPECT_EQ(triggerPropertyRegistry().find(prototypes[i]->name()), prototypes[i].get());
    }
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(keys[0], "Center View");
    EXPECT_EQ(keys[15], "Set Variable");
    EXPECT_EQ(keys[19], "End Mission");
    EXPECT_EQ(keys[35], "Play Bink Movie");
    EXPECT_EQ(keys[36], "Always");
    EXPECT_EQ(keys[38], "Speech Occured");
    EXPECT_EQ(keys[53], "Can See");
    EXPECT_EQ(hidden, (std::vector<std::string>{"WeaponMode is", "World mode of play is", "Gui Open",
                                                "Right Click on Tab"}));
    // The editor offers every action and every condition but the hidden ones.
    std::vector<std::string> offered, shown;
    // Of the 18 conditions 4 are hidden, which leaves 14 names, in registry order.
    for (const String& n : triggerPropertyRegistry().editorNames(false)) offered.push_back(n.c_str());
    for (size_t i = 36; i < expected.size(); ++i)
        if (std::find(hidden.begin(), hidden.end(), expected[i]) == hidden.end()) shown.push_back(expected[i]);
    EXPECT_EQ(offered, shown);
    std::vector<std::string> offeredActions;
    for (const String& n : triggerPropertyRegistry().editorNames(true)) offeredActions.push_back(n.c_str());
    EXPECT_EQ(offeredActions, std::vector<std::string>(expected.begin(), expected.begin() + 36));
    // The lookup respects case: "Always" is a key, "always" is not.
    EXPECT_EQ(triggerPropertyRegistry().find(String("always")), nullptr);
}

TEST(TriggerRegistry, UnknownKeysAreSkippedWithAWarning) {
    // A known property follows each unknown one: it must read whole.
    ActionWait wait;
    wait.duration = 7;
    const std::string next = propertyBytes(wait);
    ActionSetVariable fields;
    fields.variable = String("x");
    // 4 length bytes and the 12 letters of "Set Variable" come off, so a body of real fields
    // stands behind each unknown key.
    const std::string body = propertyBytes(fields).substr(4 + 12);  // the fields without the key
    for (const char* key : {"always", "no name", "", "Bogus Key"}) {
        SCOPED_TRACE(key);
        WarningCapture warnings;
        const std::string bytes = str(key) + body + next;
        readBytes(bytes, [&](BIStream& in) {
            // Null stands for a skipped property and not for a broken stream. The read has to use
            // up the whole body, or the next read would take its key from the middle of it.
            EXPECT_EQ(triggerPropertyRegistry().read(in, String("door")), nullptr);
            auto p = triggerPropertyRegistry().read(in, String("door"));
            // The order of the tests keeps a null p from being dereferenced; the duration of 7
            // shows that the fields were read from the right place.
            EXPECT_TRUE(p && dynamic_cast<ActionWait*>(p.get()) && static_cast<ActionWait*>(p.get())->duration == 7);
            EXPECT_FALSE(in.fail());
            return true;
        });
        ASSERT_EQ(warnings.count(), 1u);
        // The quotes belong to the text searched for, so the empty key is looked for as ''.
        EXPECT_TRUE(warnings.saw(std::string("'") + key + "'"));
        EXPECT_TRUE(warnings.saw("'door'"));
    }
}

// Each registered class with every field away from its default.
void setNonDefault(TriggerProperty& p) {
    // The fields reached through TriggerAction are set for any action, before the chain below
    // picks the class.
    if (auto* a = dynamic_cast<TriggerAction*>(&p)) {
        a->started = true;
        a->finished = true;
        a->blocking = true;
        a->nextTick = 4.5f;
    }
    // The first matching class ends the chain, so the classes named here get these values and the
    // kit's helpers deal with the rest. The empty branch in the middle is one such helper: its
    // call in the condition does the work and returns true for a class it knows.
    if (auto* a = dynamic_cast<ActionSetVariable*>(&p)) {
        a->campaign = true;
        a->variable = String("v");
        a->value = String("w");
    } else if (auto* a = dynamic_cast<ActionSetTimer*>(&p)) {
        a->modifier.mode = 2;
        a->modifier.low = 3;
        // Stored in 16 unsigned bits, where -4 becomes 65532.
        a->modifier.high = uint16_t(-4);
        a->timer = String("T");
        a->descending = false;
    } else if (auto* a = dynamic_cast<ActionStopTimer*>(&p)) {
        a->timer = String("T");
        a->stop = false;
        a->descending = false;
    } else if (auto* a = dynamic_cast<ActionWait*>(&p)) {
        a->duration = -3;
        a->expire = 12.25f;
    } else if (script_test::setNonDefaultAction(p)) {
    } else if (auto* c = dynamic_cast<ConditionSpeechOccured*>(&p)) {
        c->event = String("hello");
    } else if (auto* c = dynamic_cast<ConditionSkillUseOccured*>(&p)) {
        c->entity = String("a");
        c->skill = String("lockpick");
        c->target = String("b");
    } else if (auto* c = dynamic_cast<ConditionVariable*>(&p)) {
        c->campaign = true;
        c->variable = String("v");
        c->value = String("w");
    } else if (auto* c = dynamic_cast<ConditionTimer*>(&p)) {
        c->timer = String("T");
        c->number = QualifiedNumber{1, 3, 5};
    } else if (auto* c = dynamic_cast<ConditionRightClickOnTab*>(&p)) {
        c->entity = String("hero");
    } else {
        // The outcome is not looked at, so a condition without fields comes through unchanged; the
        // test below leaves "Always" and "Never" out of its last byte comparison for that reason.
        script_test::setNonDefaultCondition(p);
    }
}

// A World for the team names the alignment action streams.
class TriggerRegistryWorld : public world_test::WorldTest {};

TEST_F(TriggerRegistryWorld, CopyAndCloneOfEveryClass) {
    for (const auto& proto : triggerPropertyRegistry().prototypes()) {
        SCOPED_TRACE(proto->name().c_str());
        auto fresh = proto->clone();
        ASSERT_TRUE(fresh);
        const std::string defaults = propertyBytes(*fresh);
        auto changed = proto->clone();
        setNonDefault(*changed);
        const std::string bytes = propertyBytes(*changed);
        auto copied = changed->copy();
        ASSERT_TRUE(copied);
        // typeid gives the dynamic type because these are references to a polymorphic class; the
        // types of the two unique_ptrs would be equal for any pair.
        const TriggerProperty& copiedRef = *copied;
        const TriggerProperty& changedRef = *changed;
        EXPECT_EQ(typeid(copiedRef), typeid(changedRef));
        EXPECT_EQ(propertyBytes(*copied), bytes);
        // Independent: changing the copy leaves the original alone.
        setNonDefault(*copied);
        // The original action has 4.5 here. If the copy shared state with it, 99 would turn up in
        // the bytes compared next.
        if (auto* a = dynamic_cast<TriggerAction*>(copied.get())) a->nextTick = 99.0f;
        EXPECT_EQ(propertyBytes(*changed), bytes);
        // A clone of the changed one has constructor values.
        EXPECT_EQ(propertyBytes(*changed->clone()), defaults);
        // Conditions without fields write the same bytes either way.
        if (proto->name() != String("Always") && proto->name() != String("Never")) {
            EXPECT_NE(bytes, defaults);
        }
        EXPECT_FALSE(proto->description().isEmpty());
    }
}

class ActionState : public world_test::WorldTest {};

TEST_F(ActionState, DefaultIsDoneFinishesInTheStartingUpdate) {
    world.tickTime = 5.0f;
    ProbeAction a;
    // One call both starts and polls: the probe reports done at its first poll, so the action is
    // finished at 5.0.
    EXPECT_TRUE(a.update());
    EXPECT_EQ(a.starts, 1);
    EXPECT_EQ(a.polls, 1);
    world.tickTime = 6.0f;
    // A finished action answers true straight away, without another start or poll.
    EXPECT_TRUE(a.update());
    EXPECT_EQ(a.starts, 1);
    EXPECT_EQ(a.polls, 1);
}

TEST_F(ActionState, PollIntervalAndBlocking) {
    ProbeAction a;
    a.done = false;
    a.interval = 2.0f;
    a.blocking = true;
    world.tickTime = 10.0f;
    // Starts and polls at 10.0, which puts the next poll at 10 + 2 = 12.
    EXPECT_FALSE(a.update());
    EXPECT_EQ(a.polls, 1);
    EXPECT_FALSE(a.canContinue());
    // Still short of 12, so these calls return false without asking the action again.
    for (float t : {10.5f, 11.0f, 11.99f}) {
        world.tickTime = t;
        EXPECT_FALSE(a.update());
    }
    EXPECT_EQ(a.polls, 1);
    // The limit is inclusive: at exactly 12.0 the poll takes place. done is set before the update
    // so that this second poll ends the action.
    world.tickTime = 12.0f;
    a.done = true;
    EXPECT_TRUE(a.update());
    EXPECT_EQ(a.polls, 2);
    // blocking is still true; being finished is enough to let the walk past.
    EXPECT_TRUE(a.canContinue());
    a.blocking = false;
    // reset clears the progress (started, finished, nextTick) and leaves blocking alone, which is
    // a setting; it is tried with false here and with true further down.
    a.reset();
    EXPECT_FALSE(a.started || a.finished);
    EXPECT_EQ(a.nextTick, 0.0f);
    EXPECT_TRUE(a.isBlocking() == false);
    a.setBlocking(true);
    a.reset();
    EXPECT_TRUE(a.isBlocking());
    // Running and not blocking: the walk goes on.
    a.done = false;
    a.setBlocking(false);
    // After reset the action starts afresh, which makes this the second start, and the poll finds
    // it not done.
    EXPECT_FALSE(a.update());
    EXPECT_EQ(a.starts, 2);
    EXPECT_TRUE(a.canContinue());
}

}  // namespace
