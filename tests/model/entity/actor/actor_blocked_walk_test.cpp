// A player's walker blocked by its own squad: it goes around squadmates
// standing in its way (a computer player's walker keeps the plain rule),
// and a walk that ends short of its goal says so, over the member and in
// the log, naming it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "actor_damage_kit.h"
#include "tests/model/entity/estream_test_util.h"
#include "model/entity/entity_registry.h"
#include "model/world/world-players.h"

namespace {

using world_test::RecordingHandler;

class BlockedWalkTest : public actor_damage::DamageTest {
protected:
    void SetUp() override {
        DamageTest::SetUp();
        for (int32_t x = -512; x < 512; x += 128)
            for (int32_t z = -512; z < 512; z += 128)
                route_table::placeBlock(world.map, MapBox{x, 0, z, x + 128, 4, z + 128});
        watchReasons({"wayBlocked"});
        language.reasonText.insert(String("log_wayBlocked"), String("<user> cannot get through."));
    }

    Actor* member(int32_t player, float x, float z, const char* name) {
        Actor* a = fighter(player, x, z);
        a->displayName = name;
        return a;
    }

    // Thinks until the walk ends (at most the ticks given): how many it took.
    int32_t walk(Actor& a, int32_t limit = 400) {
        int32_t t = 0;
        for (; t < limit && (a.path || a.isMovingAnimation()); ++t) {
            world.tickTime += 0.07f;
            a.think();
        }
        return t;
    }

    std::vector<std::string> logLines(Actor& a) {
        std::vector<std::string> lines;
        const std::string head = "logEntityMessage " + RecordingHandler::h(EntityHandle(&a)) + " ";
        for (const std::string& c : handler.calls)
            if (c.rfind(head, 0) == 0) lines.push_back(c.substr(head.size()));
        return lines;
    }

    static float distanceXZ(const Vec3& a, const Vec3& b) {
        const float dx = a.x - b.x, dz = a.z - b.z;
        return std::sqrt(dx * dx + dz * dz);
    }
};

TEST_F(BlockedWalkTest, APlayersWalkerGoesAroundASquadmateStandingInItsWay) {
    struct Case {
        const char* what;
        int32_t player;  // 1 the squad, 2 a computer player
        uint8_t realTime;
        bool arrives;
    };
    const Case cases[] = {
        {"the player's walker", 1, 1, true},
        {"the player's walker in turns", 1, 0, true},
        // The plain rule: routes and detours go through other actors, so the
        // walk gives up behind it.
        {"a computer player's walker", 2, 1, false},
    };
    float z = -30.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        z += 10.0f;
        world.realTime = c.realTime;
        handler.calls.clear();
        Actor* walker = member(c.player, 0.0f, z, "Arlo");
        Actor* standing = member(c.player, 1.5f, z, "Vesna");
        const Vec3 goal(6.0f, 1.0f, z);
        // In turns only the combatant whose turn it is moves.
        world.combatants = {walker->selfHandle};
        world.turnIndex = 0;
        walker->refillActionPoints(true);
        walker->moveTo(goal, false, 0.0f, 1.0f, 0);
        ASSERT_NE(walker->path, nullptr);
        walk(*walker);
        EXPECT_EQ(walker->path, nullptr);
        EXPECT_EQ(distanceXZ(walker->position, goal) <= 1.5f, c.arrives) << walker->position.x;
        EXPECT_EQ(standing->position, Vec3(1.5f, 1.0f, z));
        // Only a member of the player's squad is spoken for.
        const bool told = !reasonsFor(*walker).empty();
        EXPECT_EQ(told, !c.arrives && c.player == 1);
        walker->destroy();
        standing->destroy();
    }
    world.realTime = 1;
    world.combatants.clear();
}

// In turns the points pay for ground covered: a walk that a wall stops
// pays for the steps it took and not for the ticks it stood blocked,
// going round or giving up; one that cannot take a step pays nothing and
// says why.
TEST_F(BlockedWalkTest, InTurnsAWalkPaysOnlyForTheGroundItCovers) {
    struct Case {
        const char* what;
        int32_t wallX;  // quarter units
        bool moves;
    };
    const Case cases[] = {
        {"stopped by a wall on the way", 6, true},
        {"a wall at its front", 0, false},
    };
    world.realTime = 0;
    float z = -40.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        z += 20.0f;
        handler.calls.clear();
        Actor* a = member(1, 0.0f, z, "Arlo");
        world.combatants = {a->selfHandle};
        world.turnIndex = 0;
        a->refillActionPoints(true);
        const float full = a->actionPoints();
        ASSERT_GT(full, 3.0f);
        a->moveTo(Vec3(6.0f, 1.0f, z), false, 0.0f, 1.0f, 0);
        ASSERT_NE(a->path, nullptr);
        // At its front: where the walker's box ends.
        const int32_t wallX =
            c.wallX ? c.wallX
                    : int32_t(std::floor((a->position.x + a->centreOffset.x) * 4.0f)) + (a->bounds.x1 - a->bounds.x0);
        route_table::placeBlock(world.map,
                                MapBox{wallX, 4, int32_t(z * 4.0f) - 30, wallX + 2, 40, int32_t(z * 4.0f) + 30});
        const Vec3 start = a->position;
        float covered = 0.0f;
        for (int32_t t = 0; t < 400 && (a->path || a->isMovingAnimation()); ++t) {
            const Vec3 before = a->position;
            world.tickTime += 0.07f;
            a->think();
            covered += (a->position - before).length();
        }
        EXPECT_EQ(a->path, nullptr);
        EXPECT_EQ(reasonsFor(*a), std::vector<std::string>{"wayBlocked"});
        const float spent = full - a->actionPoints();
        // 1.5 units a point, without the perk that stretches it.
        EXPECT_NEAR(spent, covered / 1.5f, 0.05f) << "covered " << covered;
        if (c.moves) {
            EXPECT_GT(distanceXZ(a->position, start), 0.5f);
        } else {
            EXPECT_EQ(a->position, start);
            EXPECT_EQ(a->actionPoints(), full);
        }
        a->destroy();
    }
    world.realTime = 1;
    world.combatants.clear();
}

// What a detour goes around: a squadmate standing, or blocked itself; one
// walking on moves out of the way of its own accord.
TEST_F(BlockedWalkTest, OnlyASquadmateWalkingOnFreelyIsNotInTheWay) {
    Actor* other = member(1, 1.5f, 0.0f, "Vesna");
    EXPECT_FALSE(other->walksOnFreely());
    other->moveTo(Vec3(1.5f, 1.0f, 8.0f), false, 0.0f, 1.0f, 0);
    ASSERT_NE(other->path, nullptr);
    EXPECT_TRUE(other->walksOnFreely());
    other->blockedCount = 1;
    EXPECT_FALSE(other->walksOnFreely());
}

// A wall across the whole way: the walk ends where it stands, and the
// player reads who could not get through, capitalised, in the log and
// over the member; a walk that arrives (within its arrival radius) says
// nothing.
TEST_F(BlockedWalkTest, AWalkThatEndsShortOfItsGoalSaysSo) {
    struct Case {
        const char* what;
        float goalX;
        float radius;
        bool wall;
        bool told;
    };
    const Case cases[] = {
        {"arrives", 6.0f, 0.0f, false, false},
        {"stops at a wall", 6.0f, 0.0f, true, true},
        {"stops at a wall within its arrival radius", 6.0f, 6.0f, true, false},
    };
    float z = -40.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        z += 20.0f;
        handler.calls.clear();
        Actor* a = member(1, 0.0f, z, "Arlo");
        a->moveTo(Vec3(c.goalX, 1.0f, z), false, c.radius, 1.0f, 0);
        ASSERT_NE(a->path, nullptr);
        if (c.wall) route_table::placeBlock(world.map, MapBox{6, 4, int32_t(z * 4.0f) - 30, 8, 40, int32_t(z * 4.0f) + 30});
        const int32_t ticks = walk(*a);
        EXPECT_EQ(a->path, nullptr);
        EXPECT_FALSE(a->isMovingAnimation());
        EXPECT_LT(ticks, 100);
        if (c.told) {
            EXPECT_EQ(reasonsFor(*a), std::vector<std::string>{"wayBlocked"});
            const std::vector<std::string> lines = logLines(*a);
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].rfind("Arlo cannot get through.", 0), 0u) << lines[0];
        } else {
            EXPECT_TRUE(reasonsFor(*a).empty());
            EXPECT_TRUE(logLines(*a).empty());
        }
        a->destroy();
    }
}

// A saved game keeps the move's arrival radius: the loaded walk stopped
// within it has arrived, as it would have without the save. A save from
// before the radius was kept reads 0 (arrived within 1.5 as ever).
TEST_F(BlockedWalkTest, ASavedWalkKeepsItsArrivalRadius) {
    Actor* a = member(1, 0.0f, 0.0f, "Arlo");
    a->moveTo(Vec3(8.0f, 1.0f, 0.0f), false, 4.0f, 1.0f, 0);
    ASSERT_TRUE(a->path && a->path->isDone());
    std::string bytes;
    {
        ScopedFlag saving(worldSavedGame, true);
        bytes = estream_test::written(*a);
    }
    a->destroy();
    const size_t at = bytes.find("Route Radius");
    ASSERT_NE(at, std::string::npos);
    std::string older = bytes;
    older.replace(at, 12, "Route Radiux");  // a key this version does not know

    struct Case {
        const char* what;
        const std::string* bytes;
        float radius;
        bool told;  // stopped 3 short of the goal
    };
    const Case cases[] = {{"this version's save", &bytes, 4.0f, false}, {"an older save", &older, 0.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        handler.calls.clear();
        Actor* b = makeActor();
        {
            ScopedFlag loading(worldSavedGame, true);
            ASSERT_TRUE(estream_test::readFrom(*b, *c.bytes));
        }
        EXPECT_EQ(b->routeRadius, c.radius);
        ASSERT_TRUE(b->path && b->path->isDone());
        b->status_.hitPoints = 10;
        b->position = Vec3(5.0f, 1.0f, 0.0f);
        b->path->current = b->path->corners.size();
        b->updateMovement();
        EXPECT_EQ(b->path, nullptr);
        EXPECT_EQ(!reasonsFor(*b).empty(), c.told);
        b->destroy();
    }
}

}  // namespace
