// Running the script: event masks, polling from the World's tick, the
// action walk, event deliveries (nested ones included) and the tab click.
#include <gtest/gtest.h>

#include "model/net/commands.h"
#include "model/script/interface_events.h"
#include "script_test_kit.h"

using namespace script_test;

namespace {

// Bit 1 stands for polling, and 2, 4 and 8 for skill use, speech and the tab click. Event bits are
// combined and push the polling bit out: "Always" with both a skill and a speech condition gives 2
// + 4 = 6, not 7. Without an event condition the mask stays 1.
TEST(TriggerMask, FollowsTheConditions) {
    struct Case {
        std::vector<const char*> keys;
        uint32_t mask;
    };
    const Case cases[] = {
        {{}, 1},
        {{"Always", "Variable"}, 1},
        {{"Skill Use Occured"}, 2},
        {{"Speech Occured"}, 4},
        {{"Right Click on Tab"}, 8},
        {{"Always", "Skill Use Occured", "Speech Occured"}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        Trigger t;
        t.addProperty(make<ProbeAction>());  // the mask follows every change
        std::vector<TriggerProperty*> added;
        for (const char* k : c.keys) {
            auto p = triggerPropertyRegistry().find(String(k))->clone();
            added.push_back(p.get());
            t.addProperty(std::move(p));
        }
        EXPECT_EQ(t.eventMask, c.mask);
        // Removing the conditions again makes the trigger a polled one.
        for (TriggerProperty* p : added) EXPECT_TRUE(t.removeProperty(p));
        EXPECT_EQ(t.eventMask, 1u);
    }
}

class Polling : public ScriptTest {};

// Compares fireCount around each single tick, so the list holds the exact ticks of firing. The
// loop runs ticks 0 to 45, just far enough to include the fourth firing at 3 * 15 = 45.
TEST_F(Polling, RepeatingTriggerFiresEveryFifteenTicks) {
    Trigger* t = add(triggerOf(props(make<ConditionAlways>(), make<ProbeAction>()), true));
    std::vector<int32_t> firedAt;
    for (int32_t tick = 0; tick < 46; ++tick) {
        const uint32_t before = t->fireCount;
        runTicks(1);
        if (t->fireCount != before) firedAt.push_back(tick);
    }
    EXPECT_EQ(firedAt, (std::vector<int32_t>{0, 15, 30, 45}));
    EXPECT_TRUE(holds(t));
}

// A trigger with actions but no conditions does not count as true: neither polling nor a speech
// event starts it. forceFire starts it at the next poll and is cleared by that, so the flag works
// once per setting, even on a repeating trigger.
TEST_F(Polling, WithoutConditionsOnlyForceFire) {
    auto probe = make<ProbeAction>();
    ProbeAction* a = probe.get();
    Trigger* t = add(triggerOf(props(std::move(probe)), true));
    runTicks(20);
    world.triggers.speechOccured(String("x"));
    EXPECT_EQ(a->starts, 0);
    t->forceFire = true;
    runTicks(15);  // the next poll comes within 15 ticks
    EXPECT_EQ(a->starts, 1);
    EXPECT_EQ(t->fireCount, 1u);
    EXPECT_FALSE(t->forceFire);
    runTicks(30);
    EXPECT_EQ(a->starts, 1);
}

// Conditions are tested in their order in the trigger, so the false one must stand first here. It
// is tested once per poll, and the second, which would hold, is not reached.
TEST_F(Polling, ConditionsStopAtTheFirstFalse) {
    auto never = std::make_unique<ProbeCondition>(false);
    auto always = std::make_unique<ProbeCondition>(true);
    ProbeCondition* n = never.get();
    ProbeCondition* a = always.get();
    add(triggerOf(props(std::move(never), std::move(always)), true));
    runTicks(31);
    EXPECT_EQ(n->tests, 3);  // ticks 0, 15 and 30
    EXPECT_EQ(a->tests, 0);
}

TEST_F(Polling, OneShotDeletedInItsTickAndTheNextStillRuns) {
    Trigger* first = add(triggerOf(props(make<ConditionAlways>(), make<ProbeAction>())));
    auto probe = make<ProbeAction>();
    int32_t secondStarts = 0;
    // The count is kept in the test, since the action goes away with its one-shot trigger before
    // the check.
    probe->onStart = [&] { ++secondStarts; };
    add(triggerOf(props(make<ConditionAlways>(), std::move(probe))));
    runTicks(1);
    EXPECT_FALSE(holds(first));
    EXPECT_EQ(world.triggers.triggerCount(), 0u);
    EXPECT_EQ(secondStarts, 1);  // deleted too, after running in the same pass
}

// While `slow` is unfinished the trigger stays fired. A blocking `slow` ends the walk at its
// place, so `after` starts once it is done; a non-blocking one lets the walk go on, and `after`
// starts at once. In both rounds `after` starts one time.
TEST_F(Polling, BlockingActionHoldsBackTheLaterOnes) {
    for (bool blocking : {true, false}) {
        SCOPED_TRACE(blocking);
        world.triggers.clear();
        auto slow = make<ProbeAction>();
        auto after = make<ProbeAction>();
        ProbeAction* s = slow.get();
        // These counts are read after the one-shot and its actions have gone, so the test holds on
        // to them instead of the action.
        auto a = after->counts;
        s->done = false;
        s->blocking = blocking;
        Trigger* t = add(triggerOf(props(make<ConditionAlways>(), std::move(slow), std::move(after))));
        runTicks(3);
        EXPECT_EQ(a->starts, blocking ? 0 : 1);
        EXPECT_TRUE(holds(t));  // not complete while one is unfinished
        // One tick is enough for the trigger to see the finished action, start the later one if it
        // was held back, and complete. `s` must not be used after that tick.
        s->done = true;
        runTicks(1);
        EXPECT_EQ(a->starts, 1);
        EXPECT_FALSE(holds(t));
    }
}

// moveAction turns round the order of the actions from first to last, both included: 0 to 3 gives
// 3, 2, 1, 0. Nothing moves when last is below first or an index lies outside 0 to 3, as with 4 or
// -1.
TEST(TriggerMove, ReversesRanges) {
    struct Case {
        int32_t first, last;
        std::vector<int> order;
    };
    const Case cases[] = {
        {1, 2, {0, 2, 1, 3}}, {0, 3, {3, 2, 1, 0}}, {2, 1, {0, 1, 2, 3}}, {2, 4, {0, 1, 2, 3}}, {-1, 0, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        Trigger t;
        std::vector<TriggerProperty*> made;
        for (int i = 0; i < 4; ++i) {
            auto w = make<ActionWait>();
            made.push_back(w.get());
            t.addProperty(std::move(w));
        }
        t.moveAction(c.first, c.last);
        std::vector<int> order;
        for (TriggerProperty* p : t.getActions())
            order.push_back(int(std::find(made.begin(), made.end(), p) - made.begin()));
        EXPECT_EQ(order, c.order);
    }
}

class Events : public ScriptTest {};

std::unique_ptr<ConditionSpeechOccured> speech(const char* event) {
    auto c = make<ConditionSpeechOccured>();
    c->event = String(event);
    return c;
}

// The event fires the trigger within the speechOccured call, without a tick. The mask lacks the
// polling bit, so 20 ticks do not fire it; but once fired it is carried on by the ticks, or the
// blocking wait would not end and the probe would not start.
TEST_F(Events, SpeechFiresOnlyItsEventAndWaitsGoOnByPolling) {
    auto wait = make<ActionWait>();
    wait->duration = 1;
    wait->blocking = true;
    auto probe = make<ProbeAction>();
    auto after = probe->counts;
    Trigger* t = add(triggerOf(props(speech("hello"), std::move(wait), std::move(probe))));
    EXPECT_EQ(t->eventMask, 4u);
    runTicks(20);
    EXPECT_FALSE(t->fired);
    world.triggers.speechOccured(String("bye"));
    EXPECT_FALSE(t->fired);
    world.triggers.speechOccured(String("hello"));
    EXPECT_TRUE(t->fired);
    EXPECT_EQ(after->starts, 0);
    runTicks(40);
    EXPECT_EQ(after->starts, 1);
    EXPECT_FALSE(holds(t));
    // An empty event never holds, also during an empty speech event.
    Trigger* empty = add(triggerOf(props(speech(""), make<ProbeAction>())));
    world.triggers.speechOccured(String(""));
    EXPECT_FALSE(empty->fired);
}

TEST_F(Events, SkillUseMatchesSkillUserAndTarget) {
    world_test::TestEntity* thief = world_test::make<world_test::TestEntity>("thief");
    world_test::TestEntity* safe = world_test::make<world_test::TestEntity>("safe");
    thief->tagName = String("Thief");
    safe->tagName = String("Safe");
    auto c = make<ConditionSkillUseOccured>();
    c->entity = String("Thief");
    c->skill = String("lockpick");
    c->target = String("Safe");
    auto probe = make<ProbeAction>();
    ProbeAction* p = probe.get();
    add(triggerOf(props(std::move(c), std::move(probe)), true));
    // After the first case one part is wrong each time: the skill, the user, the target, and last
    // a null target. The condition holds when the skill name and the tags of user and target match
    // together.
    struct Case {
        EntityHandle user, target;
        const char* skill;
        int32_t starts;
    };
    const Case cases[] = {
        {thief->selfHandle, safe->selfHandle, "lockpick", 1},
        {thief->selfHandle, safe->selfHandle, "steal", 0},
        {safe->selfHandle, safe->selfHandle, "lockpick", 0},
        {thief->selfHandle, thief->selfHandle, "lockpick", 0},
        {thief->selfHandle, EntityHandle(), "lockpick", 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.skill);
        const int32_t before = p->starts;
        world.triggers.skillUsed(k.user, k.target, String(k.skill));
        EXPECT_EQ(p->starts - before, k.starts);
    }
    // "sneak" stores no target: a record holding one still reads target =
    // entity.
    ConditionSkillUseOccured sneak;
    sneak.entity = String("Thief");
    sneak.skill = String("lockpick");
    sneak.target = String("Other");
    std::string bytes = propertyBytes(sneak);
    EXPECT_NE(bytes.find("on Entity"), std::string::npos);
    // Offsets counted back from `at` stay valid after the replacement, because just the text from
    // `at` onward gets shorter, 8 characters to 5.
    const size_t at = bytes.find("lockpick");
    bytes.replace(at, 8, "sneak");
    // The length of the skill's value and of its key's size shrink by 3.
    bytes[at - 4] = 5;
    bytes[at - 8] = char(bytes[at - 8] - 3);
    // The condition is read back through the registry. Its target must come out as "Thief", the
    // entity, and not as the stored "Other".
    auto read = readBytes(bytes, [&](BIStream& in) {
        auto p = triggerPropertyRegistry().read(in, String("t"));
        auto* s = dynamic_cast<ConditionSkillUseOccured*>(p.get());
        return s && s->skill == String("sneak") && s->target == String("Thief");
    });
    EXPECT_TRUE(read);
    sneak.skill = String("sneak");
    EXPECT_EQ(propertyBytes(sneak).find("on Entity"), std::string::npos);
}

TEST_F(Events, NestedSpeechEventsDuringAPass) {
    // "before" and "after" wait for "ping"; the middle trigger's action
    // raises it from its start, inside the outer polling pass.
    auto b = make<ProbeAction>();
    auto a = make<ProbeAction>();
    auto beforeAction = b->counts;
    auto afterAction = a->counts;
    Trigger* before = add(triggerOf(props(speech("ping"), std::move(b))));
    auto raiser = make<ProbeAction>();
    ProbeAction* r = raiser.get();
    auto raised = raiser->counts;
    // Taken after the nested event has ended: a polling pass has no speech name, so the empty one
    // must be back by then.
    String seenInside;
    r->onStart = [&] {
        world.triggers.speechOccured(String("ping"));
        seenInside = world.triggers.speechName;
    };
    Trigger* middle = add(triggerOf(props(make<ConditionAlways>(), std::move(raiser))));
    Trigger* after = add(triggerOf(props(speech("ping"), std::move(a))));
    auto tail = make<ProbeAction>();
    auto tailAction = tail->counts;
    add(triggerOf(props(make<ConditionAlways>(), std::move(tail))));
    // In this single tick the middle trigger fires by polling, and its event fires both waiting
    // ones, before and after it in the list. The outer pass then goes on to the last trigger
    // without starting `after` a second time.
    runTicks(1);
    EXPECT_EQ(beforeAction->starts, 1);
    EXPECT_EQ(afterAction->starts, 1);
    EXPECT_EQ(raised->starts, 1);
    EXPECT_EQ(tailAction->starts, 1);  // the outer pass went on
    EXPECT_TRUE(seenInside.isEmpty());
    EXPECT_FALSE(holds(before) || holds(middle) || holds(after));

    // The outer delivery keeps its data through a nested one, and an
    // action whose event fires its own trigger starts once.
    auto self = make<ProbeAction>();
    ProbeAction* s = self.get();
    String outerSeen;
    auto check = std::make_unique<ProbeAction>();
    check->onStart = [&] { outerSeen = world.triggers.speechName; };
    // The event is raised while the trigger is already running its first action, so the nested
    // delivery must not start the actions anew. `check` comes later in the walk and reads the name
    // after the nested delivery has ended.
    s->onStart = [&] { world.triggers.speechOccured(String("echo")); };
    add(triggerOf(props(speech("echo"), std::move(self), std::move(check)), true));
    world.triggers.speechOccured(String("echo"));
    EXPECT_EQ(s->starts, 1);
    EXPECT_EQ(outerSeen, String("echo"));
    EXPECT_TRUE(world.triggers.speechName.isEmpty());
}

TEST_F(Events, RightClickOnTabOnlyInSinglePlayer) {
    world_test::TestEntity* hero = world_test::make<world_test::TestEntity>("hero");
    hero->tagName = String("Hero");
    auto c = make<ConditionRightClickOnTab>();
    c->entity = String("Hero");
    auto probe = make<ProbeAction>();
    ProbeAction* p = probe.get();
    add(triggerOf(props(std::move(c), std::move(probe)), true));
    // The test sets the number of humans by hand: with two the click has no effect, with one it
    // counts.
    for (Player& pl : world.players) pl.human = 0;
    ASSERT_GE(world.players.size(), 2u);
    world.players[0].human = 1;
    world.players[1].human = 1;
    world.triggers.rightClickOnTab(hero->selfHandle);
    EXPECT_EQ(p->starts, 0);
    world.players[0].human = 0;
    world.triggers.rightClickOnTab(EntityHandle());
    EXPECT_EQ(p->starts, 0);
    world.triggers.rightClickOnTab(hero->selfHandle);
    EXPECT_EQ(p->starts, 1);
    EXPECT_TRUE(world.triggers.tabEntity.isNull());
    // The click arrives as a code-4 interface-event record.
    CommandRecord r = CommandRecord::make(CommandRecord::InterfaceEvent, EntityHandle());
    // The value picks the event and the target carries the clicked entity. The trigger repeats, so
    // it fires a second time, which makes 2.
    r.setValue(InterfaceEvent::squadTabRightClick);
    r.target = hero->selfHandle;
    executeInterfaceEvent(world, r);
    EXPECT_EQ(p->starts, 2);
}

}  // namespace
