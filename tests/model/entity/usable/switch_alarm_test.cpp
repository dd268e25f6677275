// Switches and alarms with real actors and a Controller-led group: the
// wiring by tag and its refusals, switches wired to each other, raising and
// breaking alarms, the script state, and saved ones that go on the same.
#include <gtest/gtest.h>

#include "tests/model/entity/estream_test_util.h"
#include "tests/model/entity/usable/usable_object_kit.h"
#include "model/entity/usable/alarm.h"
#include "model/entity/usable/container.h"
#include "model/entity/usable/switch.h"
#include "support/warning_capture.h"

namespace {

using usable_object::UsableObjectTest;

// A tagged entity that counts the uses that reach it and how they came.
class UseCounter : public Entity {
public:
    // The base class is not called, so a use changes nothing but these two fields. Zero flags tell
    // the caller that the use succeeded, and the stored via handle lets a test check that the
    // switch passed itself on as the go-between.
    ActionResult use(EntityHandle, EntityHandle via) override {
        ++uses;
        lastVia = via;
        ActionResult r;
        r.flags = 0;
        return r;
    }
    int32_t uses = 0;
    EntityHandle lastVia;
};

class SwitchTest : public UsableObjectTest {
protected:
    // A switch beside the user (in reach) or far away, its tag entered.
    Switch* wired(const char* tag, float x = 1.0f) {
        // The order matters: the sprite and position come before updateMapBounds, and tagName
        // comes before postLoad, which is the step that enters the tag. A switch given a tag but
        // no postLoad finds nothing to activate, as the "ghost" case of the refusal test shows.
        auto* s = usable_test::made<Switch>("Switch");
        s->position = Vec3(x, 1.0f, 0.0f);
        EXPECT_TRUE(s->setSprite(String("door.spr")));
        s->updateMapBounds();
        s->tagName = tag;
        s->postLoad();
        return s;
    }
    UseCounter* counter(const char* tag) {
        auto* c = world_test::make<UseCounter>("counter");
        c->tagName = tag;
        c->postLoad();
        return c;
    }
    // An empty via marks this as a direct use by the actor, in contrast to a use that arrives
    // through another switch.
    ActionResult use(Switch& s) { return s.use(user->selfHandle, EntityHandle()); }
};

TEST_F(SwitchTest, RecordAndReset) {
    Switch* s = wired("panel");
    EXPECT_NE(s->renderFlags & 0x8, 0);  // always lit
    EXPECT_TRUE(s->isSwitch());
    EXPECT_TRUE(s->isUsableObject());
    // Both fields are moved off their reset values (0 and 1), so the copy can match only if the
    // record carried them, and the reset afterwards has something to undo.
    s->on = 1;
    s->reusable = 0;
    const std::string bytes = usable_test::recordOf(*s);
    std::vector<std::string> names;
    for (const auto& k : estream_test::parse(bytes)) names.push_back(k.name);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "On");
    auto* copy = usable_test::made<Switch>("Switch");
    ASSERT_TRUE(usable_test::readRecord(*copy, bytes));
    EXPECT_EQ(copy->on, 1);
    EXPECT_EQ(copy->reusable, 0);
    copy->reset();
    EXPECT_EQ(copy->on, 0);
    EXPECT_EQ(copy->reusable, 1);
}

TEST_F(SwitchTest, RefusalsLeaveTheSwitchAsItWas) {
    struct Case {
        const char* what;
        const char* tag;
        bool enterTag;
        bool actorUser;
        float x;
        uint32_t flags;
    } cases[] = {
        {"no tag", "", true, true, 1.0f, ActionResult::doesNothing},
        {"a tag matching nothing", "ghost", false, true, 1.0f, ActionResult::invalidTarget},
        {"a user that is no actor", "panel", true, false, 1.0f, ActionResult::invalidTarget},
        {"out of reach", "panel", true, true, 20.0f, ActionResult::badReachRange},
    };
    // The cases run through four refusals with the same aftermath: the switch is still off, its
    // sequence has not moved and the target was not used. Only the flags and the warning differ
    // between them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* s = usable_test::made<Switch>("Switch");
        s->position = Vec3(c.x, 1.0f, 0.0f);
        EXPECT_TRUE(s->setSprite(String("door.spr")));
        s->updateMapBounds();
        s->tagName = c.tag;
        if (c.enterTag) s->postLoad();
        // When the switch's tag is not entered, the counter gets another tag, so "ghost" matches
        // neither the switch nor a target. In the other cases the counter shares the switch's tag,
        // so zero uses means the refusal came before any target was worked.
        UseCounter* target = counter(c.enterTag ? c.tag : "elsewhere");
        const String before = s->sequenceName;
        WarningCapture w;
        // The counter's handle stands in for a user that is an entity but not an actor.
        const EntityHandle who = c.actorUser ? user->selfHandle : target->selfHandle;
        const ActionResult r = s->use(who, EntityHandle());
        EXPECT_EQ(r.flags, c.flags);
        EXPECT_EQ(r.thing, s->selfHandle);
        EXPECT_EQ(s->on, 0);
        EXPECT_EQ(s->sequenceName, before);
        EXPECT_EQ(target->uses, 0);
        // Two cases answer invalidTarget, but only the tag without a match logs a warning. The
        // user that is no actor is turned away silently, so the flag alone does not predict the
        // log.
        const bool warned = c.flags == ActionResult::invalidTarget && c.actorUser;
        EXPECT_EQ(w.saw("Found nothing to activate"), warned) << w.text();
        if (warned) {
            EXPECT_TRUE(w.saw("game/entity/usable/switch(50)")) << w.text();
        }
    }
}

TEST_F(SwitchTest, ATagOnlyItsOwnStillToggles) {
    // The switch's own entry is the only one under this tag, yet the use counts as a success: it
    // toggles and logs nothing. Compare the "ghost" case, where not even the switch is entered and
    // the use is refused.
    Switch* s = wired("alone");
    WarningCapture w;
    const ActionResult r = use(*s);
    EXPECT_EQ(r.flags, 0u);
    EXPECT_EQ(s->on, 1);
    EXPECT_EQ(s->sequenceName, String("Opening"));
    EXPECT_EQ(w.count(), 0u) << w.text();
}

TEST_F(SwitchTest, UsedTwiceAWiredDoorOpensThenCloses) {
    Door* d = door(30.0f, 0.0f, "gate");
    Switch* s = wired("gate");
    UseCounter* c = counter("gate");
    ASSERT_EQ(use(*s).flags, 0u);
    EXPECT_EQ(d->stateName, String("Opening"));
    EXPECT_EQ(c->lastVia, s->selfHandle);
    finish(*d);
    EXPECT_EQ(s->sequenceName, String("Opening"));
    // The bound of 8 steps keeps a sequence that never ends from hanging the test; the check after
    // the loop then fails instead. The door was finished separately because stepping the switch
    // does not move it.
    for (int i = 0; i < 8 && s->sequenceName == "Opening"; ++i) s->stepSequence();
    EXPECT_EQ(s->sequenceName, String("Opened"));
    ASSERT_EQ(use(*s).flags, 0u);
    EXPECT_EQ(d->stateName, String("Closing"));
    EXPECT_EQ(s->on, 0);
    EXPECT_EQ(s->sequenceName, String("Closing"));
    for (int i = 0; i < 8 && s->sequenceName == "Closing"; ++i) s->stepSequence();
    EXPECT_EQ(s->sequenceName, String("Closed"));
    EXPECT_EQ(c->uses, 2);
}

TEST_F(SwitchTest, TwoSwitchesWiredToEachOtherWorkTheirTargetsOnce) {
    Switch* a = wired("loop", 1.0f);
    Switch* b = wired("loop", -1.0f);
    Door* d = door(0.0f, 1.5f, "loop");
    UseCounter* c = counter("loop");
    // Traced: a's use reaches b, b works the counter (1) and meets a again, which must not start
    // over, then a works the counter itself (2). Had the return to a toggled it a second time,
    // a->on would read 0 and not 1.
    ASSERT_EQ(use(*a).flags, 0u);
    // b worked the targets once from inside a's use, then a did.
    EXPECT_EQ(c->uses, 2);
    EXPECT_EQ(a->on, 1);
    EXPECT_EQ(b->on, 1);
    EXPECT_EQ(d->stateName, String("Opening"));
    // Outside a use, a switch answers normally again.
    ASSERT_EQ(use(*b).flags, 0u);
    EXPECT_EQ(c->uses, 4);
    EXPECT_EQ(a->on, 0);
    EXPECT_EQ(b->on, 0);
}

TEST_F(SwitchTest, AContainerGetsTheChecksOfADirectUseReachIncluded) {
    Switch* s = wired("stores");
    const auto chest = [&](float x) {
        auto* c = usable_test::made<Container>("Container");
        c->position = Vec3(x, 1.0f, 0.0f);
        EXPECT_TRUE(c->setSprite(String("door.spr")));
        c->updateMapBounds();
        c->tagName = "stores";
        c->postLoad();
        return c;
    };
    // Both chests carry the switch's tag and differ only in distance from the user. The near one
    // opens with the user, not the switch, as its looter; the far one stays closed although the
    // switch's own use still succeeds.
    Container* near = chest(-1.0f);
    Container* far = chest(30.0f);
    ASSERT_EQ(use(*s).flags, 0u);
    EXPECT_EQ(near->stateName, String("Opening"));
    EXPECT_EQ(near->looter, user->selfHandle);
    EXPECT_EQ(far->stateName, String("Closed"));
}

TEST_F(SwitchTest, SavedSwitchGoesOnTheSame) {
    Switch* s = wired("panel");
    use(*s);
    const std::string bytes = usable_test::recordOf(*s);
    EXPECT_EQ(s->sequenceName, String("Opening"));
    auto* copy = usable_test::made<Switch>("Switch");
    ASSERT_TRUE(usable_test::readRecord(*copy, bytes));
    copy->postLoad();
    // A load restarts sequences: the copy shows where the switch rests.
    EXPECT_EQ(copy->sequenceName, String("Opened"));
    // The copy already rests at "Opened", so its loop ends at once and only the original is
    // stepped. Both must arrive at the same sequence and the same on value.
    for (Switch* x : {s, copy})
        for (int i = 0; i < 8 && x->sequenceName == "Opening"; ++i) x->stepSequence();
    EXPECT_EQ(copy->sequenceName, s->sequenceName);
    EXPECT_EQ(copy->on, s->on);
    EXPECT_EQ(copy->sequenceName, String("Opened"));
}

// ---- Alarms ----

class AlarmTest : public UsableObjectTest {
protected:
    // The guard is put to sleep so that a raised alarm has a visible effect: he is awake
    // afterwards. Tests that raise twice put him back to sleep in between, otherwise the second
    // check would prove nothing.
    void SetUp() override {
        UsableObjectTest::SetUp();
        guard = member(raiders, 5.0f, 5.0f);
        brainOf(guard)->setSleeping(true);
    }
    // The owner goes in before the first use because the alarm judges its user by that side. The
    // distance shows that, unlike a switch, an alarm used directly here does not refuse for reach.
    Alarm* alarm(int32_t owner) {
        auto* a = usable_test::made<Alarm>("Alarm");
        a->playerIndex = owner;
        a->position = Vec3(30.0f, 1.0f, 0.0f);  // out of everyone's reach
        return a;
    }
    bool guardAsleep() { return brainOf(guard)->isSleeping(); }
    Actor* guard = nullptr;
};

TEST_F(AlarmTest, AFriendRaisesAndWakesTheOwnersGroup) {
    Alarm* a = alarm(raiders);
    EXPECT_TRUE(a->isAlarm());
    EXPECT_NE(a->renderFlags & 0x8, 0);
    Actor* friendly = member(raiders, 6.0f, 5.0f);
    const ActionResult r = a->use(friendly->selfHandle, EntityHandle());
    EXPECT_EQ(r.flags, 0u);
    EXPECT_EQ(r.thing, a->selfHandle);
    EXPECT_EQ(a->scriptState(), 1);
    EXPECT_FALSE(guardAsleep());
    // Raised, it does nothing more.
    brainOf(guard)->setSleeping(true);
    EXPECT_EQ(a->use(friendly->selfHandle, EntityHandle()).flags, uint32_t(ActionResult::doesNothing));
    EXPECT_TRUE(guardAsleep());
    // Not by a thing.
    Alarm* other = alarm(raiders);
    EXPECT_EQ(other->use(other->selfHandle, EntityHandle()).flags, uint32_t(ActionResult::invalidTarget));
    EXPECT_EQ(other->activated, 0);
}

TEST_F(AlarmTest, AnEnemyBreaksItForGood) {
    Alarm* a = alarm(raiders);
    // Breaking counts as a successful use: the flags are 0 and the outcome is told by reasonKey.
    // The alarm is not raised by it, so the guard sleeps on.
    ActionResult r = a->use(user->selfHandle, EntityHandle());
    EXPECT_EQ(r.flags, 0u);
    EXPECT_EQ(r.reasonKey, String("alarmBroke"));
    EXPECT_TRUE(a->isBroken());
    EXPECT_EQ(a->activated, 0);
    EXPECT_TRUE(guardAsleep());
    // Once broken, the alarm refuses even its owner's side, and the script state cannot raise it
    // either. Both routes have to check the broken state for this to hold.
    r = a->use(guard->selfHandle, EntityHandle());
    EXPECT_EQ(r.flags, uint32_t(ActionResult::refused));
    EXPECT_EQ(r.reasonKey, String("brokenItem"));
    a->setScriptState(1);
    EXPECT_EQ(a->activated, 0);
    EXPECT_TRUE(guardAsleep());
    EXPECT_FALSE(a->canRaiseAlarm(guard->selfHandle));
}

TEST_F(AlarmTest, OnlyAlliesAreSentToRaiseIt) {
    // The raiders' relation to themselves is set to a known value before canRaiseAlarm is asked,
    // so the guard's answer does not depend on what the world was set up with.
    world.currentRelations[raiders][raiders] = 5;
    Alarm* theirs = alarm(raiders);
    EXPECT_TRUE(theirs->canRaiseAlarm(guard->selfHandle));
    EXPECT_FALSE(theirs->canRaiseAlarm(user->selfHandle));
    // A neutral owner: raised by use, but nobody is sent to it.
    Alarm* neutral = alarm(locals);
    EXPECT_FALSE(neutral->canRaiseAlarm(user->selfHandle));
    EXPECT_EQ(neutral->use(user->selfHandle, EntityHandle()).flags, 0u);
    EXPECT_EQ(neutral->activated, 1);
    EXPECT_FALSE(neutral->canRaiseAlarm(user->selfHandle));
    // Raised, it is no errand any more.
    theirs->use(guard->selfHandle, EntityHandle());
    EXPECT_FALSE(theirs->canRaiseAlarm(guard->selfHandle));
}

TEST_F(AlarmTest, ScriptStateRaisesOnceAndClearsQuietly) {
    Alarm* a = alarm(raiders);
    a->setScriptState(1);
    EXPECT_EQ(a->scriptState(), 1);
    EXPECT_FALSE(guardAsleep());
    brainOf(guard)->setSleeping(true);
    a->setScriptState(1);  // already raised: nobody is woken
    EXPECT_TRUE(guardAsleep());
    a->setScriptState(0);
    EXPECT_EQ(a->scriptState(), 0);
    EXPECT_TRUE(guardAsleep());
    // A value other than 0 or 1 raises the alarm too and reads back as 1. Because the state was
    // cleared first, this is a fresh raising and wakes the guard again.
    a->setScriptState(7);
    EXPECT_EQ(a->scriptState(), 1);
    EXPECT_FALSE(guardAsleep());
    // An owner that is no player wakes nobody.
    Alarm* stray = alarm(40);
    brainOf(guard)->setSleeping(true);
    stray->setScriptState(1);
    EXPECT_EQ(stray->scriptState(), 1);
    EXPECT_TRUE(guardAsleep());
}

TEST_F(AlarmTest, SavedAlarmsGoOnTheSame) {
    Alarm* raised = alarm(raiders);
    raised->setScriptState(1);
    Alarm* broken = alarm(raiders);
    broken->use(user->selfHandle, EntityHandle());
    for (Alarm* a : {raised, broken}) {
        SCOPED_TRACE(a == raised ? "raised" : "broken");
        auto* copy = usable_test::made<Alarm>("Alarm");
        ASSERT_TRUE(usable_test::readRecord(*copy, usable_test::recordOf(*a)));
        copy->postLoad();
        EXPECT_EQ(copy->activated, a->activated);
        EXPECT_EQ(copy->isBroken(), a->isBroken());
        // The saved fields are compared before either alarm is used. Then the same guard uses
        // both, and the two must answer alike: a raised one has nothing more to do, a broken one
        // refuses.
        const ActionResult x = a->use(guard->selfHandle, EntityHandle());
        const ActionResult y = copy->use(guard->selfHandle, EntityHandle());
        EXPECT_EQ(x.flags, y.flags);
        EXPECT_EQ(x.reasonKey, y.reasonKey);
    }
}

}  // namespace
