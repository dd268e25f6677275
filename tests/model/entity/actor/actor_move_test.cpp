// Starting moves, following paths, bleeding draws and knock-backs, on floors
// made of tile blocks with the actor sprite written at test time.
#include <gtest/gtest.h>

#include <cmath>

#include "actor_motion_kit.h"
#include "tests/model/entity/estream_test_util.h"
#include "model/entity/entity_registry.h"
#include "model/world/world-players.h"
#include "support/warning_capture.h"

namespace {

using actor_motion::ActorMotionTest;

class MoveTest : public ActorMotionTest {
protected:
    // Floor tiles over the whole map (a tile is at most 255 wide).
    void wideFloor() {
        for (int32_t x = -512; x < 512; x += 128)
            for (int32_t z = -512; z < 512; z += 128) route_table::placeBlock(world.map, MapBox{x, 0, z, x + 128, 4, z + 128});
    }
};

TEST_F(MoveTest, IntegerRoot) {
    const uint32_t cases[][2] = {{0, 0}, {1, 1}, {2, 1}, {15, 3}, {16, 4}, {17, 4}, {6400, 80}, {160000, 400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(Actor::integerRoot(c[0]), c[1]);
    }
}

TEST_F(MoveTest, MovesThatPlanNothing) {
    Actor* a = standingActor();
    a->moveTo(a->position, true, 0.0f, 1.0f, 0);
    EXPECT_EQ(a->path, nullptr);

    WarningCapture warnings;
    a->moveTo(Vec3(), false, 0.0f, 1.0f, 0);
    EXPECT_EQ(a->path, nullptr);
    EXPECT_TRUE(warnings.saw("Null destination given to AI"));
    EXPECT_TRUE(warnings.saw("actor-move"));
}

TEST_F(MoveTest, SearchLimitBudgetAndRadius) {
    wideFloor();
    Actor* a = standingActor();
    struct Case {
        float distance, factor, radius;
        int32_t limit;  // the supported destination doubles the factor before the clamp
        int32_t radiusSq;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 0.25f, 1000, 0},   {20.0f, 1.0f, 0.0f, 2880, 0}, {100.0f, 0.25f, 1.0f, 2000, 9},
        {1.0f, 10.0f, 0.1f, 1500, 0},   {1.0f, 0.1f, 0.5f, 250, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        a->moveTo(a->position + Vec3(c.distance, 0.0f, 0.0f), false, c.radius, c.factor, 0);
        ASSERT_NE(a->path, nullptr);
        EXPECT_EQ(a->path->limit, c.limit);
        EXPECT_EQ(a->path->radiusSq, c.radiusSq);
    }

    // Node budget: 900 for a squad-mode player's actor, else 400.
    a->playerIndex = 1;
    ASSERT_NE(world.player(1), nullptr);
    world.player(1)->setControllerMode();
    a->moveTo(a->position + Vec3(20.0f, 0.0f, 0.0f), false, 0.0f, 1.0f, 0);
    EXPECT_EQ(a->path->sliceBudget, 400);
    world.player(1)->setSquadMode();
    a->moveTo(a->position + Vec3(20.0f, 0.0f, 0.0f), false, 0.0f, 1.0f, 0);
    EXPECT_EQ(a->path->sliceBudget, 900);
}

TEST_F(MoveTest, ARunningSneakerWithoutSilentRunningIsRevealed) {
    Actor* a = standingActor();
    a->setSneaking(true);
    a->moveTo(Vec3(1.0f, 1.0f, 0.0f), false, 0.0f, 1.0f, 0);
    EXPECT_TRUE(a->isConcealed());
    a->moveTo(Vec3(1.0f, 1.0f, 1.0f), true, 0.0f, 1.0f, 0);
    EXPECT_FALSE(a->isConcealed());

    Actor* quiet = standingActor(-3.0f);
    quiet->attributes.current.perks[Perks::silentRunning] = 1;
    quiet->setSneaking(true);
    quiet->moveTo(Vec3(-3.0f, 1.0f, 2.0f), true, 0.0f, 1.0f, 0);
    EXPECT_TRUE(quiet->isConcealed());
}

TEST_F(MoveTest, SpeedFactor) {
    Actor* a = standingActor();
    actor_motion::WeightEntity* pack = wornWeight(*a);
    struct Case {
        int32_t maxAp;
        float weight, factor;
    };
    const Case cases[] = {{10, 0.0f, 1.05f}, {5, 0.0f, 0.95f}, {10, 120.0f, 0.85f}, {10, 100.5f, 1.05f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weight);
        setDerived(*a, Derived::maxActionPoints, c.maxAp);
        pack->w = c.weight;
        EXPECT_NEAR(a->moveSpeedFactor(), c.factor, 1e-5f);
    }
}

// Walks one movement tick and answers how far the actor went.
float walkedOneTick(Actor& a) {
    const Vec3 before = a.position;
    a.updateMovement();
    return (a.position - before).length();
}

TEST_F(MoveTest, FollowingDistances) {
    struct Case {
        const char* what;
        bool run, turns, tunnelRat, prone;
        int32_t bonusMove;
        float expected;  // the first tick's step
        float apCost;
    };
    const Case cases[] = {
        {"walk", false, false, false, false, 0, 0.1f * 1.05f, 0.0f},
        {"run", true, false, false, false, 0, 0.2f * 1.05f * 0.7f, 0.0f},
        {"turn-based walk", false, true, false, false, 1, 0.1f * 1.05f, 0.1f * 1.05f / 1.8f},
        {"tunnel rat prone", false, false, true, true, 0, 0.2f * 1.05f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Actor* a = standingActor();
        if (c.prone) {
            a->lowerStance(true);
            finishSequence(*a);
            a->lowerStance(true);
            finishSequence(*a);
            ASSERT_EQ(a->posture, String("Prone"));
        }
        a->attributes.current.perks[Perks::tunnelRat] = c.tunnelRat ? 1 : 0;
        a->attributes.current.perks[Perks::bonusMove] = c.bonusMove;
        a->moveTo(Vec3(5.0f, 1.0f, 0.0f), c.run, 0.0f, 1.0f, 0);
        ASSERT_NE(a->path, nullptr);
        ASSERT_TRUE(a->path->isDone());
        if (c.turns) {
            world.realTime = 0;
            world.combatants = {a->selfHandle};
            world.turnIndex = 0;
        }
        const float ap = a->actionPoints();
        EXPECT_NEAR(walkedOneTick(*a), c.expected, 1e-4f);
        EXPECT_NEAR(ap - a->actionPoints(), c.apCost, 1e-5f);
        world.realTime = 1;
        world.combatants.clear();
        a->destroy();
    }
}

TEST_F(MoveTest, TurnBasedWalkerStopsAtZeroPoints) {
    Actor* a = standingActor();
    a->moveTo(Vec3(5.0f, 1.0f, 0.0f), false, 0.0f, 1.0f, 0);
    world.realTime = 0;
    world.combatants = {a->selfHandle};
    world.turnIndex = 0;
    a->status_.actionPoints = 0.06f;
    walkedOneTick(*a);  // pays 0.058: below 0.05 counts as 0
    EXPECT_EQ(a->actionPoints(), 0.0f);
    EXPECT_EQ(a->path, nullptr);
}

TEST_F(MoveTest, EveryMovementTickDrawsOnce) {
    // A generator whose next five rolls all miss the bleeding range: a blood
    // pool, when one is spilt, makes draws of its own.
    uint32_t seed = 0;
    for (bool dry = false; !dry;) {
        Random probe(++seed);
        dry = true;
        for (int i = 0; i < 5; ++i) dry &= probe.draw() % 100 > 10;
    }
    for (int32_t hp : {10, 0 + 1}) {
        SCOPED_TRACE(hp);
        Actor* a = standingActor();
        a->status_.hitPoints = hp;
        a->moveTo(Vec3(5.0f, 1.0f, 0.0f), false, 0.0f, 1.0f, 0);
        world.randomState.setSeed(seed);
        for (int i = 0; i < 5; ++i) {
            Random expected = world.randomState;
            expected.draw();
            a->updateMovement();
            EXPECT_EQ(world.randomState.seed(), expected.seed());
        }
        a->destroy();
    }
}

TEST_F(MoveTest, OverlappingActorsStepApartAndABlockedOneWaitsThenReplans) {
    Actor* a = standingActor(0.0f);
    Actor* b = standingActor(0.25f);  // overlapping a
    a->moveTo(Vec3(-4.0f, 1.0f, 0.0f), false, 0.0f, 1.0f, 0);
    EXPECT_GT(walkedOneTick(*a), 0.0f);
    b->destroy();

    // A post put up in the way after planning: c's box meets it once it
    // crosses into the next quarter unit. The first blocked tick only waits.
    Actor* c = standingActor(3.23f, 3.0f);
    c->moveTo(Vec3(6.0f, 1.0f, 3.0f), false, 0.0f, 1.0f, 0);
    ASSERT_NE(c->path, nullptr);
    route_table::placeBlock(world.map, MapBox{13, 4, 8, 15, 40, 16});
    EXPECT_EQ(walkedOneTick(*c), 0.0f);
    EXPECT_EQ(c->blockedCount, 1);
    ASSERT_NE(c->path, nullptr);
    // The second re-plans a detour from where it stands and goes on at once.
    world.tickTime = 11.0f;
    EXPECT_EQ(walkedOneTick(*c), 0.0f);
    EXPECT_EQ(c->blockedCount, 2);
    ASSERT_NE(c->path, nullptr);
    EXPECT_EQ(c->nextEngineThink, 11.0f);
    // Once round the other actor it walks on.
    float walked = 0.0f;
    for (int i = 0; i < 30 && c->path; ++i) {
        const Vec3 before = c->position;
        c->think();
        walked += (c->position - before).length();
    }
    EXPECT_GT(walked, 1.0f);
}

// The actor's box corner in quarter units: where moves start and the
// blocking test puts the box.
Integer3 cellOf(const Actor& a) {
    const Vec3 c = a.position + a.centreOffset;
    return Integer3{int32_t(c.x * 4.0f), int32_t(c.y * 4.0f), int32_t(c.z * 4.0f)};
}

TEST_F(MoveTest, APathEndingOffTheGoalsLevelIsNotFollowed) {
    // Nothing stands above the floor: a raised goal gets a partial route that
    // ends on the floor, followed only while the heights differ by at most 10
    // quarter units.
    wideFloor();
    struct Case {
        float raise;  // map units above the floor
        bool follows;
    };
    const Case cases[] = {{0.0f, true}, {2.5f, true}, {2.75f, false}, {5.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raise);
        Actor* a = standingActor();
        a->moveTo(Vec3(3.0f, 1.0f + c.raise, 0.0f), false, 0.0f, 1.0f, 0);
        ASSERT_NE(a->path, nullptr);
        for (int i = 0; i < 100 && !a->path->isDone(); ++i) a->path->search();
        ASSERT_TRUE(a->path->isDone());
        EXPECT_EQ(a->path->goal.y - a->path->lastPoint().y, int32_t(c.raise * 4.0f));
        const float walked = walkedOneTick(*a);
        if (c.follows) {
            ASSERT_NE(a->path, nullptr);
            EXPECT_EQ(a->currentAction, String("Walk"));
            EXPECT_GT(walked, 0.0f);
        } else {
            EXPECT_EQ(a->path, nullptr);
            EXPECT_EQ(walked, 0.0f);
            EXPECT_NE(a->currentAction, String("Walk"));
        }
        a->destroy();
    }
}

TEST_F(MoveTest, ALadderStretchClimbsFacingAlongTheLadder) {
    struct Case {
        const char* what;
        int32_t rise;        // quarter units to the next corner
        int32_t sx, sz;      // the ladder's x and z sizes
        int32_t ladderX;     // its low x after the actor's box corner
        bool crouched;
        const char* action;  // after one movement tick
        Vec3 facing;
    };
    const Case cases[] = {
        {"up a wide ladder", 12, 3, 1, 2, false, "Climbup", Vec3(0.0f, 0.0f, 1.0f)},
        {"up a deep ladder", 12, 1, 3, 2, false, "Climbup", Vec3(1.0f, 0.0f, 0.0f)},
        // Standing on the ladder (overlapping it) it may step down into the
        // floor: an actor that already touches something moves anyway.
        {"down", -12, 3, 1, 1, false, "Climbdown", Vec3(0.0f, 0.0f, 1.0f)},
        // The stand order starts at once; the climb waits for it.
        {"crouched: stands first", 12, 3, 1, 2, true, "Stand", Vec3(0.0f, 0.0f, 1.0f)},
    };
    wideFloor();
    float z = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        z += 4.0f;
        Actor* a = standingActor(0.0f, z);
        if (c.crouched) {
            a->lowerStance(true);
            finishSequence(*a);
            ASSERT_EQ(a->posture, String("Crouch"));
        }
        a->moveTo(Vec3(3.0f, 1.0f, z), false, 0.0f, 1.0f, 0);
        ASSERT_NE(a->path, nullptr);
        ASSERT_TRUE(a->isMovingAnimation());
        // The route turns to a corner straight above or below, at a ladder.
        const Integer3 at = cellOf(*a);
        const int32_t lx = at.x + c.ladderX;
        route_table::placeBlock(world.map, MapBox{lx, 4, at.z, lx + c.sx, at.y + 24, at.z + c.sz},
                                PathPlanner::climbableFlag);
        a->path->corners = {Integer3{at.x, at.y + c.rise, at.z}};
        a->path->current = 0;
        const float before = a->position.y;
        a->updateMovement();
        ASSERT_NE(a->path, nullptr);
        EXPECT_NE(a->path->getClimbObject(), nullptr);
        EXPECT_EQ(a->currentAction, String(c.action));
        EXPECT_NEAR((a->facing() - c.facing).length(), 0.0f, 1e-5f);
        if (!c.crouched) {
            EXPECT_EQ(a->posture, String("Stand"));
            EXPECT_EQ(a->position.y > before, c.rise > 0);
        }
        a->destroy();
    }
}

TEST_F(MoveTest, BlockedWalkersGiveUpAfterFifteenTicksOrATooLongDetour) {
    wideFloor();
    struct Case {
        const char* what;
        int32_t wallHalfWidth;  // quarter units either side of the actor
        float goalX;
        int32_t blockedBefore;
        bool goesOn;
    };
    const Case cases[] = {
        {"a short detour", 4, 8.0f, 1, true},
        {"the fifteenth blocked tick", 4, 30.0f, 14, true},
        {"the sixteenth", 4, 30.0f, 15, false},
        {"a long wall near the goal", 16, 5.0f, 1, false},
        {"a goal nearer than the blocked ticks", 4, 5.0f, 5, false},
    };
    float z = -40.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        z += 16.0f;
        world.tickTime = 10.0f;
        Actor* a = standingActor(3.23f, z);
        a->moveTo(Vec3(c.goalX, 1.0f, z), false, 0.0f, 1.0f, 0);
        ASSERT_NE(a->path, nullptr);
        // A wall put up across the way after planning, met on the next step.
        const Integer3 at = cellOf(*a);
        route_table::placeBlock(world.map,
                                MapBox{13, 4, at.z - c.wallHalfWidth, 15, 40, at.z + 2 + c.wallHalfWidth});
        a->blockedCount = c.blockedBefore;
        world.tickTime = 11.0f;
        EXPECT_EQ(walkedOneTick(*a), 0.0f);
        if (c.goesOn) {
            ASSERT_NE(a->path, nullptr);
            EXPECT_EQ(a->blockedCount, c.blockedBefore + 1);
            EXPECT_EQ(a->nextEngineThink, 11.0f);
            EXPECT_LE(a->path->getCost(), std::max(10.0f, 3.0f * (c.goalX - 3.25f)));
        } else {
            EXPECT_EQ(a->path, nullptr);
            EXPECT_EQ(a->blockedCount, 0);
        }
        a->destroy();
    }
}

// A route read back from a saved game detours as the route it was saved
// from: a move with an arrival radius ends its corners short of the goal,
// and a detour past every corner heads for the goal itself, in turn-based
// play by its rule for actors in the way. The detour's cost, when it finds
// nothing, is the route's own.
TEST_F(MoveTest, ARouteFromASavedGameDetoursTowardsTheGoalItWasPlannedFor) {
    wideFloor();
    for (const uint8_t realTime : {uint8_t(1), uint8_t(0)}) {
        SCOPED_TRACE(realTime ? "real time" : "turn-based");
        world.realTime = realTime;
        Actor* a = standingActor(3.23f, 3.0f, 100);
        a->moveTo(Vec3(12.0f, 1.0f, 3.0f), true, 3.0f, 1.0f, 0);
        ASSERT_TRUE(a->path && a->path->isDone());
        ASSERT_NE(a->path->lastPoint(), a->path->goal);
        std::string bytes;
        {
            ScopedFlag saving(worldSavedGame, true);
            bytes = estream_test::written(*a);
        }
        const Integer3 from = cellOf(*a);
        const float cost = a->path->getCost();
        a->path->detour(from, int32_t(a->path->corners.size()));
        const std::vector<Integer3> expected = a->path->corners;
        ASSERT_FALSE(expected.empty());
        a->destroy();

        Actor* b = makeActor();
        {
            ScopedFlag loading(worldSavedGame, true);
            ASSERT_TRUE(estream_test::readFrom(*b, bytes));
        }
        ASSERT_TRUE(b->path && b->path->isDone());
        EXPECT_EQ(b->path->getCost(), cost);
        EXPECT_EQ(b->path->probeFlagB, realTime ? 0 : 1);
        b->path->detour(from, int32_t(b->path->corners.size()));
        EXPECT_EQ(b->path->corners, expected);
        b->destroy();
    }
    world.realTime = 1;
}

// A saved game holds a route search still running, which the "<actor>"
// block has no room for: the loaded actor's search goes on to the route
// the game it was saved from finds. A mission file holds none.
TEST_F(MoveTest, ARouteSearchRunningInASavedGameGoesOnAfterLoading) {
    wideFloor();
    Actor* a = standingActor(3.23f, 3.0f);
    a->moveTo(Vec3(60.0f, 1.0f, 3.0f), false, 0.0f, 1.0f, 0);
    ASSERT_TRUE(a->path && !a->path->isDone());
    std::string saved, mission;
    {
        ScopedFlag saving(worldSavedGame, true);
        saved = estream_test::written(*a);
    }
    mission = estream_test::written(*a);
    const auto finish = [](PathPlanner& p) {
        for (int i = 0; i < 100 && !p.isDone(); ++i) p.search();
    };
    finish(*a->path);
    ASSERT_TRUE(a->path->isDone());
    ASSERT_GT(a->path->corners.size(), 1u);

    Actor* b = makeActor();
    {
        ScopedFlag loading(worldSavedGame, true);
        ASSERT_TRUE(estream_test::readFrom(*b, saved));
    }
    ASSERT_TRUE(b->path && !b->path->isDone());
    finish(*b->path);
    EXPECT_EQ(b->path->corners, a->path->corners);
    EXPECT_EQ(b->path->getCost(), a->path->getCost());
    EXPECT_EQ(b->path->expandedTotal, a->path->expandedTotal);

    Actor* c = makeActor();
    ASSERT_TRUE(estream_test::readFrom(*c, mission));
    EXPECT_EQ(c->path, nullptr);
    EXPECT_EQ(mission.find("Route Search"), std::string::npos);
    EXPECT_NE(saved.find("Route Search"), std::string::npos);
    a->destroy();
    b->destroy();
    c->destroy();
}

TEST_F(MoveTest, ABoxedInActorTakesAShortStep) {
    struct Case {
        const char* what;
        Vec3 towards;          // from the actor
        bool ladder, actor;    // what its box overlaps
        const char* action;
        float stepped;
    };
    const Case cases[] = {
        {"plain", Vec3(3.0f, 0.0f, 4.0f), false, false, "Walk", 0.25f},
        {"up a ladder", Vec3(0.0f, 3.0f, 0.0f), true, false, "Climbup", 0.25f},
        {"down a ladder", Vec3(0.0f, -0.5f, 0.0f), true, false, "Climbdown", 0.25f},
        {"against an actor", Vec3(3.0f, 0.0f, 0.0f), false, true, nullptr, 0.0f},
    };
    float x = -40.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        x += 8.0f;
        Actor* a = standingActor(x, 0.0f);
        const Integer3 at = cellOf(*a);
        // Tall walls on all four sides leave no cell to step to.
        const int32_t top = at.y + 40;
        for (const MapBox& b : {MapBox{at.x - 1, 4, at.z - 1, at.x, top, at.z + 3},
                                MapBox{at.x + 2, 4, at.z - 1, at.x + 3, top, at.z + 3},
                                MapBox{at.x, 4, at.z - 1, at.x + 2, top, at.z},
                                MapBox{at.x, 4, at.z + 2, at.x + 2, top, at.z + 3}})
            route_table::placeBlock(world.map, b);
        if (c.ladder)
            route_table::placeBlock(world.map, MapBox{at.x, 4, at.z, at.x + 1, top, at.z + 1},
                                    PathPlanner::climbableFlag);
        Actor* other = c.actor ? standingActor(x, 0.0f) : nullptr;
        const Vec3 before = a->position;
        const String actionBefore = a->currentAction;
        a->moveTo(before + c.towards, false, 0.0f, 1.0f, 0);
        EXPECT_EQ(a->path, nullptr);
        EXPECT_NEAR((a->position - before).length(), c.stepped, 1e-5f);
        if (c.action) {
            EXPECT_NEAR(((a->position - before) - c.towards.normalized() * 0.25f).length(), 0.0f, 1e-5f);
            EXPECT_EQ(a->currentAction, String(c.action));
        } else {
            EXPECT_EQ(a->currentAction, actionBefore);
        }
        if (other) other->destroy();
        a->destroy();
    }
}

TEST_F(MoveTest, KnockBack) {
    struct Case {
        Vec3 push;
        const char* action;
    };
    const Case cases[] = {{Vec3(0.0f, 0.0f, -1.0f), "Fallback"}, {Vec3(0.0f, 0.0f, 1.0f), "Fallforward"},
                          {Vec3(1.0f, 0.0f, 0.1f), "Fallforward"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        Actor* a = standingActor();
        a->orientation.lookAt(Vec3(0.0f, 0.0f, 1.0f));
        EXPECT_EQ(a->knockBack(nullptr, c.push), 0.0f);
        EXPECT_EQ(a->currentAction, String(c.action));
        const Vec3 expected = std::string(c.action) == "Fallback" ? -c.push.normalized() : c.push.normalized();
        EXPECT_NEAR((a->facing() - expected).length(), 0.0f, 1e-5f);
        EXPECT_FLOAT_EQ(a->unconsciousTime, 1.5f);
        Entity* physics = nullptr;
        for (size_t i = 1; i < world.entityTable.size(); ++i) {
            Entity* e = world.entityTable[i].entity;
            if (e && !e->deleted && e->className == "Physics" && e->attached == a->selfHandle) physics = e;
        }
        ASSERT_NE(physics, nullptr);
        EXPECT_EQ(physics->internalName(), String("Actor Physics"));
        physics->destroy();
        a->destroy();
    }
}

}  // namespace
