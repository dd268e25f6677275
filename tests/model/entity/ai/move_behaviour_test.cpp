// The moving behaviours with real actors, cover, doors and waypoints:
// fleeing, taking cover, walking the route and the waypoints' small
// actions.
#include <gtest/gtest.h>

#include "behaviour_kit.h"
#include "model/entity/ai/game-event.h"
#include "model/entity/usable/door.h"
#include "support/warning_capture.h"

namespace {

using behaviour_test::BehaviourTest;
using behaviour_test::knifeMode;
using behaviour_test::rifleMode;

class MoveBehaviourTest : public BehaviourTest {
protected:
    void SetUp() override {
        BehaviourTest::SetUp();
        standOff(12.0f);
        brain->visibleEntities.push_back(foe->selfHandle);
        leader = controllerOf(raiders);
        body->playAnimation(String("Breathe"), String());
    }
    // The Controller remembers the foe (it is whom the group flees from).
    void foeSeen() {
        leader->onAIEvent(GameEvent("seeTarget", body->selfHandle, foe->selfHandle, foe->position, 1.0f));
    }
    // Walks the actor's movement until it stands (at most 600 steps).
    void walkToTheEnd() {
        for (int i = 0; i < 600 && underWay(*body); ++i) body->updateMovement();
    }
    Door* door(float x, float z) {
        auto* d = usable_test::made<Door>("Door");
        d->position = Vec3(x, 1.0f, z);
        d->bounds = MapBox{0, 0, 0, 2, 8, 2};
        d->updateMapBounds();
        return d;
    }

    Controller* leader = nullptr;
};

TEST_F(MoveBehaviourTest, FleeingRefusalsAndTheFirstStart) {
    foeSeen();
    // An aggressive group does not flee an unhurt member.
    leader->setAggression(5);
    EXPECT_EQ(brain->fleeStart(1.0f), 0.0f);
    // Unless the group itself is fleeing.
    leader->setMoveType(String("Flee"));
    brain->fleeStarted = 0;
    body->itemType = "Human";
    ASSERT_TRUE(body->isHumanoid());
    // A humanoid's first start draws once, waits half a second and says so.
    Random expected = world.randomState;
    expected.draw();
    EXPECT_EQ(brain->fleeStart(1.0f), 0.5f);
    EXPECT_EQ(world.randomState.seed(), expected.seed());
    EXPECT_TRUE(brain->fleeStarted);
    EXPECT_EQ(brain->thinkRate, 0.5f);
    EXPECT_FALSE(underWay(*body));
    // The next start runs away from the foe.
    EXPECT_EQ(brain->fleeStart(1.0f), 1.0f);
    EXPECT_FALSE(brain->fleeStarted);
    EXPECT_EQ(brain->pathAttempts, 1);
    ASSERT_TRUE(underWay(*body));
    EXPECT_TRUE(body->running);
    EXPECT_LT(body->facing().z, -0.5f);
    // On the way the step goes on; in a moving sequence it marks the
    // flight as started, so the start runs again when the walk ends.
    EXPECT_EQ(brain->fleeStep(1.0f), 1.0f);
    body->stopMoving(true);
    body->playAnimation(String("Walk"), String());
    ASSERT_TRUE(body->isMovingAnimation());
    EXPECT_EQ(brain->fleeStep(1.0f), 1.0f);
    EXPECT_TRUE(brain->fleeStarted);
}

TEST_F(MoveBehaviourTest, AFleeThatEndsCrouches) {
    leader->setMoveType(String("Flee"));
    // Idle, not started: down one step and wait.
    brain->fleeStarted = 0;
    EXPECT_EQ(brain->fleeStep(1.0f), 0.5f);
    EXPECT_EQ(body->posture, String("Crouch"));
}

TEST_F(MoveBehaviourTest, CoverStartConditions) {
    cover(-0.5f, 5.5f, 0.5f, 6.5f);
    struct Case {
        const char* what;
        int32_t agility;
        bool knife;
        float targetZ;
        float expected;
    };
    const Case cases[] = {
        {"agility 3", 3, false, 12.0f, 0.0f},
        {"a melee weapon", 6, true, 12.0f, 0.0f},
        {"too close (proximity above 0.9)", 6, false, 2.5f, 0.0f},
        {"too far (proximity below 0.3)", 6, false, 22.0f, 0.0f},
        {"cover 6 units ahead", 6, false, 20.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        body->stopMoving(true);
        setStat(*body, Stats::agility, c.agility);
        arm(*body, weapon(c.knife ? knifeMode : rifleMode));
        place(*foe, 0.0f, c.targetZ);
        EXPECT_EQ(brain->coverStart(1.0f), c.expected);
        EXPECT_EQ(underWay(*body), c.expected > 0.0f);
    }
    // No cover in the box: no start.
    place(*body, 40.0f, 0.0f);
    place(*foe, 40.0f, 20.0f);
    body->stopMoving(true);
    EXPECT_EQ(brain->coverStart(1.0f), 0.0f);
}

TEST_F(MoveBehaviourTest, CoverIsReachedAndTheActorDucksThere) {
    cover(-0.5f, 5.5f, 0.5f, 6.5f);
    place(*foe, 0.0f, 20.0f);
    setStat(*body, Stats::agility, 6);
    ASSERT_EQ(brain->coverStart(1.0f), 1.0f);
    // On the way the step walks on.
    EXPECT_EQ(brain->coverStep(1.0f), 1.0f);
    walkToTheEnd();
    EXPECT_NEAR(body->position.z, 5.25f, 0.6f);
    EXPECT_NEAR(body->position.x, 0.0f, 0.6f);
    // There: it ducks and the behaviour ends.
    body->playAnimation(String("Breathe"), String());
    EXPECT_EQ(brain->coverStep(1.0f), 0.0f);
    EXPECT_EQ(body->posture, String("Crouch"));
    // A dead target: cover is no longer wanted.
    foe->kill(String());
    EXPECT_EQ(brain->coverStep(1.0f), 0.0f);
}

TEST_F(MoveBehaviourTest, WanderingWalksTheRouteAndRuns) {
    waypoint("route", 0, "1", 0.0f, 40.0f);
    waypoint("route", 1, "0", 0.0f, -40.0f);
    leader->moveWaypoints(String("route"));
    ASSERT_EQ(leader->waypoints.size(), 2u);
    struct Case {
        const char* what;
        bool realTime;
        int32_t priority;
        bool runs;
    };
    const Case cases[] = {
        {"real time, calm: walks", true, 5, false},
        {"real time, priority above 8: runs", true, 9, true},
        {"turn-based: runs", false, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        place(*body, 0.0f, 0.0f);
        body->stopMoving(true);
        body->setWaypointIndex(-1);
        world.realTime = c.realTime ? 1 : 0;
        leader->setMoveTypePriority(c.priority);
        brain->waitUntil = -1.0f;
        brain->pathAttempts = 0;
        EXPECT_GT(brain->wanderStart(1.0f), 0.1f);
        ASSERT_TRUE(underWay(*body));
        EXPECT_EQ(body->running != 0, c.runs);
        EXPECT_EQ(brain->pathAttempts, 1);
        // Stops short: a fifth of the way, at most 5 units (less the
        // quarter the move takes off).
        ASSERT_TRUE(body->path);
        EXPECT_EQ(body->path->radiusSq, (5 * 4 - 1) * (5 * 4 - 1));
    }
    world.realTime = 1;
    // Nowhere to go: 0.1 and standing still.
    leader->setMoveType(String("Stationary"));
    body->setHomeSpot(body->position);
    body->stopMoving(true);
    EXPECT_EQ(brain->wanderStart(1.0f), 0.1f);
    EXPECT_FALSE(underWay(*body));
}

TEST_F(MoveBehaviourTest, ArrivingPausesAndRunsTheWaypointAction) {
    WayPoint* post = waypoint("post", 0, "", 0.0f, 0.0f);
    post->pauseTime = 4.0f;
    post->action = "Magic Low";
    leader->moveWaypoints(String("post"));
    body->setWaypointIndex(0);
    brain->waitUntil = -1.0f;
    // Arrived and idle: the pause starts and the action plays once.
    EXPECT_GT(brain->wanderStep(1.0f), 0.0f);
    EXPECT_FLOAT_EQ(brain->waitUntil, world.tickTime + 4.0f);
    EXPECT_EQ(body->sequenceName, String("StandMagiclow"));
    // While the pause lasts the start waits; without Repeat Action it does
    // not play again.
    body->playAnimation(String("Breathe"), String());
    EXPECT_EQ(brain->wanderStart(1.0f), 1.0f);
    EXPECT_EQ(body->sequenceName, String("StandBreathe"));
    post->repeatAction = 1;
    EXPECT_EQ(brain->wanderStart(1.0f), 1.0f);
    EXPECT_EQ(body->sequenceName, String("StandMagiclow"));
}

TEST_F(MoveBehaviourTest, WaypointActions) {
    WayPoint* post = waypoint("post", 0, "", 0.0f, 0.0f);
    leader->moveWaypoints(String("post"));
    body->setWaypointIndex(0);
    struct Case {
        const char* what;
        const char* action;
        const char* posture;
        const char* played;  // the sequence shown after, "" for none
        const char* warning;
    };
    const Case cases[] = {
        {"magic low standing", "Magic Low", "Stand", "StandMagiclow", nullptr},
        {"magic low crouching", "Magic Low", "Crouch", "CrouchMagic", nullptr},
        {"magic high standing", "Magic High", "Stand", "StandMagichigh", nullptr},
        {"magic high crouching", "Magic High", "Crouch", "CrouchMagic", nullptr},
        {"punch crouching does nothing", "Punch", "Crouch", "", nullptr},
        {"None does nothing", "None", "Stand", "", nullptr},
        {"none is unknown", "none", "Stand", "", "Could not find AI Action: none"},
        {"no door to open", "Open Door", "Stand", "", "AI Couldnt find door to open"},
        {"no door to close", "Close Door", "Stand", "", "AI Couldnt find door to close"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        post->action = c.action;
        body->standUp(true);
        body->posture = "Stand";
        if (std::string(c.posture) == "Crouch") body->lowerStance(true);
        body->playAnimation(String("Breathe"), String());
        const String before = body->sequenceName;
        WarningCapture warnings;
        brain->runAction(true);
        EXPECT_EQ(body->sequenceName, *c.played ? String(c.played) : before);
        if (c.warning) {
            EXPECT_TRUE(warnings.saw(c.warning)) << warnings.text();
        } else {
            EXPECT_EQ(warnings.count(), 0u) << warnings.text();
        }
    }
    // Punch standing: the unarmed attack sequence, with the messages reset.
    post->action = "Punch";
    body->standUp(true);
    body->posture = "Stand";
    body->playAnimation(String("Breathe"), String());
    body->outgoingMessage.target = foe->selfHandle;
    brain->runAction(true);
    EXPECT_TRUE(body->outgoingMessage.target.isNull());
    // Look around: turns to a random side, drawing x then z.
    post->action = "Look Around";
    Random expected = world.randomState;
    const float x = expected.uniform(-1.0f, 1.0f);
    const float z = expected.uniform(-1.0f, 1.0f);
    body->playAnimation(String("Breathe"), String());
    const uint32_t before = world.randomState.seed();
    brain->runAction(false);  // not arrived, not repeating: nothing
    EXPECT_EQ(world.randomState.seed(), before);
    post->repeatAction = 1;
    brain->runAction(false);
    EXPECT_EQ(world.randomState.seed(), expected.seed());
    const Vec3 to = Vec3(x, 0.0f, z).normalized();
    EXPECT_NEAR(body->facing().x, to.x, 1e-4f);
    EXPECT_NEAR(body->facing().z, to.z, 1e-4f);
}

TEST_F(MoveBehaviourTest, DoorsNearTheActor) {
    Door* d = door(1.5f, 0.0f);
    EntityHandle found;
    brain->findDoorNear(found);
    EXPECT_EQ(found, d->selfHandle);
    // Beyond 3 units: none.
    place(*body, 10.0f, 0.0f);
    brain->findDoorNear(found);
    EXPECT_TRUE(found.isNull());
}

}  // namespace
