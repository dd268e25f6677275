// Trigger properties: the registry and its keys, reading and copying one
// property, and the state machine every action shares.
#include <gtest/gtest.h>

#include <typeinfo>

#include "script/trigger_action.h"
#include "script/trigger_condition.h"
#include "script_test_kit.h"
#include "support/warning_capture.h"

using namespace script_test;

namespace {

TEST(TriggerRegistry, KeysInStoredOrderAndEditorList) {
    // The order counts as well as the names: the 15 actions come first, then the 18 conditions.
    std::vector<std::string> keys;
    for (const auto& p : triggerPropertyRegistry().prototypes()) keys.push_back(p->name().c_str());
    // "Center View" stays at position 0.
    const std::vector<std::string> actions = {"Center View",
                                              "Set Variable",
                                              "Set Timer",
                                              "Stop Timer",
                                              "Wait",
                                              "End Mission",
                                              "Toggle Exit Grids",
                                              "Set Speech",
                                              "Set Mission State",
                                              "Play Wav",
                                              "Display World Text",
                                              "Start Combat Mode",
                                              "Entity Speek",
                                              "Entity Chat",
                                              "Play Bink Movie"};
    const std::vector<std::string> conditions = {"Always",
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
    std::vector<std::string> expected = actions;
    expected.insert(expected.end(), conditions.begin(), conditions.end());
    EXPECT_EQ(keys, expected);
    // The editor offers every condition but the four hidden ones.
    std::vector<std::string> offered;
    // The flag picks the kind: false lists the conditions, true the actions.
    for (const String& n : triggerPropertyRegistry().editorNames(false)) offered.push_back(n.c_str());
    std::vector<std::string> shown;
    for (const std::string& k : conditions)
        if (k != "WeaponMode is" && k != "World mode of play is" && k != "Gui Open" && k != "Right Click on Tab")
            shown.push_back(k);
    EXPECT_EQ(offered, shown);
    std::vector<std::string> offeredActions;
    for (const String& n : triggerPropertyRegistry().editorNames(true)) offeredActions.push_back(n.c_str());
    EXPECT_EQ(offeredActions, actions);
    // Lookup minds the case: "Always" is registered, "always" is not found. The odd spellings in
    // the lists above are part of the keys for the same reason.
    EXPECT_EQ(triggerPropertyRegistry().find(String("always")), nullptr);
}

TEST(TriggerRegistry, UnknownKeysAreSkippedWithAWarning) {
    // A known property follows each unknown one: it must read whole.
    ActionWait wait;
    wait.duration = 7;
    const std::string next = propertyBytes(wait);
    ActionSetVariable fields;
    fields.variable = String("x");
    // The key is stored as a 4-byte length and its characters, and "Set Variable" has 12 of them,
    // so the first 16 bytes are cut off.
    const std::string body = propertyBytes(fields).substr(4 + 12);  // the fields without the key
    for (const char* key : {"always", "no name", "", "Bogus Key"}) {
        SCOPED_TRACE(key);
        WarningCapture warnings;
        // An unknown key before a valid body, then a whole Wait. If the reader skipped one byte
        // too many or too few, the Wait would not come out with its duration of 7.
        const std::string bytes = str(key) + body + next;
        readBytes(bytes, [&](BIStream& in) {
            EXPECT_EQ(triggerPropertyRegistry().read(in, String("door")), nullptr);
            auto p = triggerPropertyRegistry().read(in, String("door"));
            EXPECT_TRUE(p && dynamic_cast<ActionWait*>(p.get()) && static_cast<ActionWait*>(p.get())->duration == 7);
            EXPECT_FALSE(in.fail());
            return true;
        });
        // Exactly one: the known property read after the unknown one must not warn.
        ASSERT_EQ(warnings.count(), 1u);
        // The key is quoted in the warning, so even the empty one can be looked for, as two quotes
        // side by side.
        EXPECT_TRUE(warnings.saw(std::string("'") + key + "'"));
        // The name handed to read appears in the message and tells which trigger held the bad key.
        EXPECT_TRUE(warnings.saw("'door'"));
    }
}

// Each registered class with every field away from its default.
void setNonDefault(TriggerProperty& p) {
    // Kept apart from the chain below so that an action gets its shared fields changed and then
    // goes on to its own. Joined to the chain, this test would catch every action and leave those
    // fields at their defaults.
    if (auto* a = dynamic_cast<TriggerAction*>(&p)) {
        a->started = true;
        a->finished = true;
        a->blocking = true;
        a->nextTick = 4.5f;
    }
    if (auto* a = dynamic_cast<ActionSetVariable*>(&p)) {
        a->campaign = true;
        a->variable = String("v");
        a->value = String("w");
    } else if (auto* a = dynamic_cast<ActionSetTimer*>(&p)) {
        a->modifier.mode = 2;
        a->modifier.low = 3;
        // The field is unsigned, so -4 is stored as 65532.
        a->modifier.high = uint16_t(-4);
        a->timer = String("T");
        a->descending = false;
    } else if (auto* a = dynamic_cast<ActionStopTimer*>(&p)) {
        a->timer = String("T");
        a->stop = false;
        a->descending = false;
    } else if (auto* a = dynamic_cast<ActionWait*>(&p)) {
        a->duration = -3;
        // 12.25, like 4.5 above, is exact in binary, so no rounding can blur a comparison of the
        // bytes.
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
        // Whatever is left ends up here. A new condition with fields needs a branch in this chain
        // or in that helper; otherwise its bytes equal the defaults and the copy test fails.
        script_test::setNonDefaultCondition(p);
    }
}

TEST(TriggerRegistry, CopyAndCloneOfEveryClass) {
    // Runs over the registry itself, so a newly registered class is covered without being added
    // here.
    for (const auto& proto : triggerPropertyRegistry().prototypes()) {
        SCOPED_TRACE(proto->name().c_str());
        // clone gives an object of the same class with constructor values, whatever the source
        // holds; copy takes the fields along. The test relies on both.
        auto fresh = proto->clone();
        ASSERT_TRUE(fresh);
        const std::string defaults = propertyBytes(*fresh);
        auto changed = proto->clone();
        setNonDefault(*changed);
        const std::string bytes = propertyBytes(*changed);
        auto copied = changed->copy();
        ASSERT_TRUE(copied);
        // The references give typeid a plain operand instead of a smart pointer's dereference. It
        // still reports the class of the object itself, since the type is polymorphic.
        const TriggerProperty& copiedRef = *copied;
        const TriggerProperty& changedRef = *changed;
        EXPECT_EQ(typeid(copiedRef), typeid(changedRef));
        // Fields are compared through their written bytes, which spares a comparison for each
        // class.
        EXPECT_EQ(propertyBytes(*copied), bytes);
        // Independent: changing the copy leaves the original alone.
        setNonDefault(*copied);
        // setNonDefault has just written the values the copy already had, so an action gets one
        // that truly differs. Shared state would then show up in the original's bytes.
        if (auto* a = dynamic_cast<TriggerAction*>(copied.get())) a->nextTick = 99.0f;
        EXPECT_EQ(propertyBytes(*changed), bytes);
        // A clone of the changed one has constructor values.
        EXPECT_EQ(propertyBytes(*changed->clone()), defaults);
        // Conditions without fields write the same bytes either way.
        if (proto->name() != String("Always") && proto->name() != String("Never")) {
            // Shows that setNonDefault did change something; with equal bytes the checks above
            // would pass even for a copy that lost every field.
            EXPECT_NE(bytes, defaults);
        }
        EXPECT_FALSE(proto->description().isEmpty());
    }
}

class ActionState : public world_test::WorldTest {};

TEST_F(ActionState, DefaultIsDoneFinishesInTheStartingUpdate) {
    world.tickTime = 5.0f;
    ProbeAction a;
    // The first update starts the action and polls it in the same call, so one that is done at
    // once finishes without waiting for another tick.
    EXPECT_TRUE(a.update());
    EXPECT_EQ(a.starts, 1);
    EXPECT_EQ(a.polls, 1);
    world.tickTime = 6.0f;
    // A finished action keeps answering true but is neither started nor polled again, as the
    // counts below show.
    EXPECT_TRUE(a.update());
    EXPECT_EQ(a.starts, 1);
    EXPECT_EQ(a.polls, 1);
}

TEST_F(ActionState, PollIntervalAndBlocking) {
    ProbeAction a;
    a.done = false;
    // A poll at 10 therefore puts the next one at 12.
    a.interval = 2.0f;
    a.blocking = true;
    world.tickTime = 10.0f;
    EXPECT_FALSE(a.update());
    EXPECT_EQ(a.polls, 1);
    // Blocking and unfinished: the actions behind this one have to wait.
    EXPECT_FALSE(a.canContinue());
    // All of these lie before 12, so update returns false without polling, and the count stays at
    // 1.
    for (float t : {10.5f, 11.0f, 11.99f}) {
        world.tickTime = t;
        EXPECT_FALSE(a.update());
    }
    EXPECT_EQ(a.polls, 1);
    // The moment itself already counts: at exactly 12 the poll takes place.
    world.tickTime = 12.0f;
    a.done = true;
    EXPECT_TRUE(a.update());
    EXPECT_EQ(a.polls, 2);
    // Still blocking, but finished, so it no longer holds anything back.
    EXPECT_TRUE(a.canContinue());
    a.blocking = false;
    // reset clears started, finished and nextTick so that the action can run anew. blocking is a
    // setting and not part of that state, so it is checked to survive with both values.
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
    EXPECT_FALSE(a.update());
    // The second start comes from the reset; without it the finished action would not have started
    // again.
    EXPECT_EQ(a.starts, 2);
    EXPECT_TRUE(a.canContinue());
}

}  // namespace
