// The brain's errands with real actors, alarms, doors and corpses: the
// repair robot's records, looking over corpses and investigating, raising
// an allied alarm, a door in the way, and what the scan and the rating
// leave out.
#include <gtest/gtest.h>

#include "behaviour_kit.h"
#include "model/core/attributes.h"
#include "model/entity/ai/game-event.h"
#include "model/entity/usable/alarm.h"
#include "model/entity/usable/door.h"
#include "model/entity/usable/trap.h"
#include "model/net/commands.h"
#include "support/warning_capture.h"

namespace {

using behaviour_test::BehaviourTest;

class ErrandTest : public BehaviourTest {
protected:
    void SetUp() override {
        BehaviourTest::SetUp();
        world.currentRelations[raiders][raiders] = 1;
        body = raider(0.0f, 0.0f);
        brain = brainOf(body);
        leader = controllerOf(raiders);
        body->playAnimation(String("Breathe"), String());
    }
    // A raider lying dead at (x, z), reported to the Controller.
    Actor* corpse(float x, float z) {
        Actor* c = member(raiders, x, z);
        c->kill(String());
        leader->onAIEvent(GameEvent("seeCorpse", body->selfHandle, c->selfHandle, c->position, 1.0f));
        return c;
    }
    // The last order the actor queued, or an empty record.
    CommandRecord lastOrder() const { return body->orders.empty() ? CommandRecord() : body->orders.back().record; }
    template <class T>
    T* placed(float x, float z, int32_t owner) {
        auto* e = usable_test::made<T>(T::classType.name().c_str());
        e->position = Vec3(x, 1.0f, z);
        e->bounds = MapBox{0, 0, 0, 2, 8, 2};
        e->playerIndex = owner;
        e->updateMapBounds();
        return e;
    }

    Controller* leader = nullptr;
};

TEST_F(ErrandTest, OnlyARepairBotAssistsAndItRepairsTheFirstMember) {
    WarningCapture warnings;
    EXPECT_EQ(brain->assistHealStart(1.0f), 0.0f);
    EXPECT_EQ(brain->assistHealStart(1.0f), 0.0f);
    size_t said = 0;
    for (const std::string& l : warnings.all()) said += l.find("AI: Non reapir bot attempting to call assist heal") != std::string::npos;
    EXPECT_EQ(said, 2u);  // on every entry

    Actor* bot = member(raiders, 1.5f, 0.0f, "RepairBot");
    BaseAI* mind = brainOf(bot);
    bot->playAnimation(String("Breathe"), String());
    EXPECT_EQ(mind->assistHealStart(1.0f), 1.0f);
    EXPECT_EQ(mind->target, body->selfHandle);  // the side's first member
    // Unhurt: nothing to do.
    EXPECT_EQ(mind->assistHealStep(1.0f), 1.0f);
    EXPECT_TRUE(bot->orders.empty());
    EXPECT_GT(bot->facing().z, 0.9f);
    // Hurt: the repair skill on it, run at once as the bot's own record:
    // within reach the skill starts, turning the bot to it (an actor then
    // refuses to be repaired; robots are repaired by their own rules).
    body->status_.hitPoints = 1;
    ASSERT_GT(body->injuryLevel(), 0.0f);
    EXPECT_EQ(mind->assistHealStep(1.0f), 1.0f);
    EXPECT_LT(bot->facing().x, -0.9f);
}

TEST_F(ErrandTest, LookingOverACorpseOncePerBrain) {
    Actor* dead = corpse(6.0f, 0.0f);
    EXPECT_EQ(brain->eatCorpseStart(1.0f), 1.0f);
    EXPECT_EQ(brain->secondaryTarget, dead->selfHandle);
    EXPECT_TRUE(underWay(*body));
    // On the way: goes on.
    EXPECT_EQ(brain->eatCorpseStep(1.0f), 1.0f);
    // There and idle: the work animation and the use, then the behaviour ends.
    body->stopMoving(true);
    place(*body, 5.2f, 0.0f);
    body->playAnimation(String("Breathe"), String());
    ASSERT_TRUE(body->canReach(dead->selfHandle));
    EXPECT_EQ(brain->eatCorpseStep(1.0f), 0.0f);
    EXPECT_TRUE(brain->workStarted);
    EXPECT_EQ(body->sequenceName, String("StandMagiclow"));
    // Once per brain: the next time it only waits.
    body->playAnimation(String("Breathe"), String());
    EXPECT_EQ(brain->eatCorpseStep(1.0f), 1.0f);
    EXPECT_EQ(body->sequenceName, String("StandBreathe"));
    // A tag the corpse does not carry: no corpse offered.
    brain->itemTag = "gold";
    EXPECT_EQ(brain->eatCorpseStart(1.0f), 0.0f);
}

TEST_F(ErrandTest, InvestigatingFollowsTheHeadingWithinReachOfDesire) {
    Actor* dead = corpse(6.0f, 0.0f);
    dead->orientation.lookAt(Vec3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(brain->investigateStart(1.0f), 1.0f);
    EXPECT_EQ(brain->secondaryTarget, dead->selfHandle);
    body->stopMoving(true);
    place(*body, 5.2f, 0.0f);
    body->playAnimation(String("Breathe"), String());
    // Beyond Highest Desire x 50 units: given up.
    brain->highestDesire = 0.01f;
    EXPECT_EQ(brain->investigateStep(1.0f), 0.0f);
    brain->highestDesire = 0.6f;
    // First the work animation.
    EXPECT_EQ(brain->investigateStep(1.0f), 1.0f);
    EXPECT_EQ(body->sequenceName, String("StandMagiclow"));
    // Then 10 units ahead of where the body faces, walking.
    body->playAnimation(String("Breathe"), String());
    EXPECT_EQ(brain->investigateStep(1.0f), 1.0f);
    ASSERT_TRUE(underWay(*body));
    EXPECT_FALSE(body->running);
    const Vec3 to = sentTo(*body);
    EXPECT_NEAR(to.x, 6.0f, 0.3f);
    EXPECT_NEAR(to.z, 10.0f, 0.3f);
}

TEST_F(ErrandTest, RaisesOnlyAnAlliedAlarmWithin50Units) {
    struct Case {
        const char* what;
        float x;
        int32_t owner;
        float expected;
    };
    const Case cases[] = {
        {"an enemy's alarm", 3.0f, human, 0.0f},
        {"an allied alarm too far", 55.0f, raiders, 0.0f},
        {"an allied alarm within 50", 40.0f, raiders, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        body->orders.clear();
        Alarm* alarm = placed<Alarm>(c.x, 0.0f, c.owner);
        EXPECT_EQ(brain->triggerAlarmStart(1.0f), c.expected);
        EXPECT_EQ(lastOrder().subject(), c.expected > 0.0f ? alarm->selfHandle : EntityHandle());
        alarm->destroy();
    }
    // The walk there keeps the behaviour going; standing, it ends.
    EXPECT_EQ(brain->triggerAlarmStep(1.0f), underWay(*body) ? 1.0f : 0.0f);
    body->stopMoving(true);
    EXPECT_EQ(brain->triggerAlarmStep(1.0f), 0.0f);
}

TEST_F(ErrandTest, DoorsAreOpenedAndClosedByUseOrders) {
    WayPoint* post = waypoint("post", 0, "", 0.0f, 0.0f);
    leader->moveWaypoints(String("post"));
    body->setWaypointIndex(0);
    Door* door = placed<Door>(1.5f, 0.0f, 0);
    struct Case {
        const char* what;
        const char* action;
        bool open, locked;
        bool uses;
    };
    const Case cases[] = {
        {"open a closed door", "Open Door", false, false, true},
        {"a locked door stays", "Open Door", false, true, false},
        {"an open door is not opened", "Open Door", true, false, false},
        {"close an open door", "Close Door", true, false, true},
        {"a closed door is not closed", "Close Door", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        body->orders.clear();
        post->action = c.action;
        door->isOpenFlag = c.open ? 1 : 0;
        door->isLockedFlag = c.locked ? 1 : 0;
        body->playAnimation(String("Breathe"), String());
        brain->runAction(true);
        EXPECT_EQ(lastOrder().subject(), c.uses ? door->selfHandle : EntityHandle());
    }
    // A closed, unlocked door blocking the way is opened; the answer stays
    // false so the actor goes on counting its blocked steps.
    body->orders.clear();
    door->isOpenFlag = 0;
    door->isLockedFlag = 0;
    EXPECT_FALSE(brain->useItemOn(door));
    EXPECT_EQ(lastOrder().subject(), door->selfHandle);
    // Locked, or a placed map object: nothing.
    body->orders.clear();
    door->isLockedFlag = 1;
    EXPECT_FALSE(brain->useItemOn(door));
    EXPECT_FALSE(brain->useItemOn(floor));
    EXPECT_TRUE(body->orders.empty());
}

TEST_F(ErrandTest, LootersReportTaggedCorpsesOfAnySide) {
    brain->nature = "Looter";
    brain->postLoad();
    brain->itemTag = "gold";
    Actor* plain = member(human, 3.0f, 2.0f);
    Actor* rich = member(human, -3.0f, 2.0f);
    Weapon* coin = weapon(behaviour_test::rifleMode);
    coin->tagName = "gold";
    arm(*rich, coin);
    plain->kill(String());
    rich->kill(String());
    brain->highestDesire = 0.4f;
    brain->scanTargets();
    std::vector<EntityHandle> reported;
    for (const GameEvent& e : leader->eventQueue)
        if (e.name == "seeCorpse") reported.push_back(e.other);
    EXPECT_EQ(reported, std::vector<EntityHandle>{rich->selfHandle});
    EXPECT_EQ(leader->nearestCorpseEvent(body->selfHandle, String("gold")), rich->selfHandle);
    EXPECT_TRUE(leader->nearestCorpseEvent(body->selfHandle, String("silver")).isNull());
}

TEST_F(ErrandTest, SneakersAndHiddenTrapsAreNoTargets) {
    Actor* sneaker = member(human, 0.0f, 6.0f);
    EXPECT_GT(brain->rateTarget(sneaker->selfHandle), 0.0f);
    sneaker->setSneaking(true);
    ASSERT_TRUE(sneaker->isConcealed());
    EXPECT_EQ(brain->rateTarget(sneaker->selfHandle), 0.0f);
    Trap* trap = placed<Trap>(2.0f, 2.0f, human);
    trap->hidden = 1;
    EXPECT_EQ(brain->rateTarget(trap->selfHandle), 0.0f);
}

TEST_F(ErrandTest, ANatureBindsAllTenBehaviours) {
    ASSERT_TRUE(brain->bindNature());
    ASSERT_EQ(brain->demeanours.size(), size_t(BaseAI::behaviourCount));
    for (const auto& d : brain->demeanours) {
        EXPECT_NE(d->start, nullptr) << d->name.c_str();
        EXPECT_NE(d->run, nullptr) << d->name.c_str();
    }
}

}  // namespace
