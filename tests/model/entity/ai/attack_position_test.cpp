// The brain's map questions with real actors and cover blocks: the target
// probe, the flank direction, the cover-spot search and where the attack
// positioning sends the actor.
#include <gtest/gtest.h>

#include <cmath>

#include "behaviour_kit.h"

namespace {

using behaviour_test::BehaviourTest;
using Move = BaseAI::AttackMove;

// A raider at the origin facing a human 10 units up the z axis.
class PositionTest : public BehaviourTest {
protected:
    void SetUp() override {
        BehaviourTest::SetUp();
        standOff(10.0f);
    }
};

TEST_F(PositionTest, ProbeReportsCoverInFrontOfTheTarget) {
    struct Case {
        const char* what;
        float targetZ;
        bool blocked;  // a block 2 units in front of the target
        bool expected;
    };
    const Case cases[] = {
        {"cover in front", 10.0f, true, true},
        {"nothing in front", 10.0f, false, false},
        {"closer than 3 units", 2.5f, true, false},
    };
    float ox = -100.0f;  // each case in a strip of its own
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ox += 25.0f;
        place(*body, ox, 0.0f);
        place(*foe, ox, c.targetZ);
        if (c.blocked) cover(ox - 0.5f, c.targetZ - 2.5f, ox + 0.5f, c.targetZ - 1.5f);
        EXPECT_EQ(brain->probeTarget(foe->selfHandle), c.expected);
        // The actor itself stands for the Current Target.
        EXPECT_EQ(brain->probeTarget(body->selfHandle), c.expected);
    }
    // A dead target is never reported.
    place(*body, 0.0f, 0.0f);
    place(*foe, 0.0f, 10.0f);
    cover(-0.5f, 7.5f, 0.5f, 8.5f);
    ASSERT_TRUE(brain->probeTarget(foe->selfHandle));
    foe->kill(String());
    EXPECT_FALSE(brain->probeTarget(foe->selfHandle));
}

TEST_F(PositionTest, FlankTakesTheFirstFreeDirection) {
    const Vec3 toward(0.0f, 0.0f, 1.0f);
    // Kinds that keep or reverse the direction.
    const struct {
        Move kind;
        Vec3 expected;
    } plain[] = {{Move::Stay, toward},
                 {Move::CloseIn, toward},
                 {Move::Advance, toward},
                 {Move::FallBack, -toward},
                 {Move::BackAway, -toward}};
    for (const auto& c : plain) {
        Vec3 dir = toward;
        brain->flankDirection(c.kind, dir);
        EXPECT_EQ(dir, c.expected) << int32_t(c.kind);
    }
    // Nothing near the target: straight back towards the actor, so the
    // direction is unchanged.
    Vec3 dir = toward;
    brain->flankDirection(Move::Flank, dir);
    EXPECT_NEAR(dir.z, 1.0f, 1e-5f);
    // The way back blocked: 30 degrees round the target, 9.5 units (the
    // edge distance) from it.
    cover(-0.25f, 8.0f, 0.25f, 8.5f);
    dir = toward;
    brain->flankDirection(Move::FlankAtOnce, dir);
    EXPECT_NEAR(std::fabs(dir.x), 0.937f, 0.01f);
    EXPECT_NEAR(dir.z, 0.350f, 0.01f);
    // That side blocked as well: the turned direction reversed, which
    // lies beyond the target.
    const float side = dir.x > 0.0f ? 1.0f : -1.0f;
    cover(side * 0.75f - 0.5f, 8.0f, side * 0.75f + 0.5f, 8.5f);
    dir = toward;
    brain->flankDirection(Move::Flank, dir);
    EXPECT_NEAR(dir.x, -side * 0.252f, 0.01f);
    EXPECT_NEAR(dir.z, 0.967f, 0.01f);
    // All three blocked: the direction stays.
    cover(-3.0f, 11.5f, 3.0f, 12.5f);
    dir = toward;
    brain->flankDirection(Move::Flank, dir);
    EXPECT_EQ(dir, toward);
}

TEST_F(PositionTest, CoverSearchKeepsTheNearestUsefulCover) {
    // Target 30 units away (edge distance 29.5). A box round everything.
    const float box0[6] = {-20.0f, 1.0f, -20.0f, 20.0f, 3.0f, 50.0f};
    struct Case {
        const char* what;
        float x, z, top;  // a 1 x 1 block centred at (x, z)
        Move kind;
        bool found;
    };
    const Case cases[] = {
        {"5 units ahead", 0.0f, 5.0f, 3.0f, Move::Stay, true},
        {"within 11 of the target", 0.0f, 21.0f, 3.0f, Move::Stay, false},
        {"lower than the actor + 0.3", 0.0f, 5.0f, 1.2f, Move::Stay, false},
        {"about as far from the target as the actor", 2.0f, 1.0f, 3.0f, Move::Stay, false},
        {"closing in: farther than the target", 0.0f, 43.0f, 3.0f, Move::CloseIn, false},
        {"backing off: 13 from the target is too near", 0.0f, 43.0f, 3.0f, Move::FallBack, false},
        {"keeping away: 13 from the target will do", 0.0f, 43.0f, 3.0f, Move::BackAway, true},
        {"backing off: nearer than the target is no use", 0.0f, 5.0f, 3.0f, Move::FallBack, false},
    };
    float ox = -100.0f;  // each case in a strip of its own
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ox += 25.0f;
        place(*body, ox, 0.0f);
        place(*foe, ox, 30.0f);
        cover(ox + c.x - 0.5f, c.z - 0.5f, ox + c.x + 0.5f, c.z + 0.5f, c.top);
        const float box[6] = {ox - 12.0f, 1.0f, -20.0f, ox + 12.0f, 3.0f, 50.0f};
        Vec3 spot(9.0f, 9.0f, 9.0f);
        brain->findCoverSpot(spot, box, c.kind);
        EXPECT_EQ(spot == Vec3(), !c.found);
    }
    // The nearer of two wins; the spot is behind it (away from the target),
    // its x the block's centre, pushed out by the actor's half size.
    place(*body, 0.0f, 0.0f);
    place(*foe, 0.0f, 30.0f);
    cover(2.5f, 7.5f, 3.5f, 8.5f);
    cover(-0.5f, 4.5f, 0.5f, 5.5f);
    Vec3 spot;
    brain->findCoverSpot(spot, box0, Move::Stay);
    EXPECT_NEAR(spot.x, 0.0f, 1e-5f);
    EXPECT_NEAR(spot.y, 1.0f, 1e-5f);
    EXPECT_NEAR(spot.z, 4.25f, 1e-5f);
}

TEST_F(PositionTest, AttackPositionsByKind) {
    brain->useCover = 0;
    struct Case {
        const char* what;
        bool knife;
        float targetZ;
        Move kind;
        bool moves;
        Vec3 to;
    };
    const Case cases[] = {
        {"melee out of range closes in, plain", true, 10.0f, Move::Stay, true, Vec3(0.0f, 1.0f, 10.0f)},
        {"melee out of range closes in, backing off", true, 10.0f, Move::FallBack, true, Vec3(0.0f, 1.0f, 10.0f)},
        {"in range, plain: stays", false, 10.0f, Move::Stay, false, Vec3()},
        {"in range, closing: stays", false, 10.0f, Move::CloseIn, false, Vec3()},
        {"in range, backing off: stays", false, 10.0f, Move::FallBack, false, Vec3()},
        {"advance: min(e - 5, 10)", false, 10.0f, Move::Advance, true, Vec3(0.0f, 1.0f, 4.5f)},
        {"advance far: 10 at most", false, 19.0f, Move::Advance, true, Vec3(0.0f, 1.0f, 10.0f)},
        {"keep away: 10 back", false, 10.0f, Move::BackAway, true, Vec3(0.0f, 1.0f, -10.0f)},
        {"advance with a negative step: stays", false, 4.0f, Move::Advance, false, Vec3()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        body->stopMoving(true);
        place(*foe, 0.0f, c.targetZ);
        arm(*body, weapon(c.knife ? behaviour_test::knifeMode : behaviour_test::rifleMode));
        EXPECT_EQ(brain->moveForAttack(c.kind), brain->targetRating);
        EXPECT_EQ(underWay(*body), c.moves);
        if (c.moves) {
            const Vec3 sent = sentTo(*body);
            EXPECT_NEAR(sent.x, c.to.x, 0.3f);
            EXPECT_NEAR(sent.z, c.to.z, 0.3f);
            EXPECT_EQ(body->running, 1);
        }
    }
    // A melee approach stops at the weapon's reach.
    body->stopMoving(true);
    arm(*body, weapon(behaviour_test::knifeMode));
    place(*foe, 0.0f, 10.0f);
    brain->moveForAttack(Move::Stay);
    ASSERT_TRUE(body->path);
    EXPECT_EQ(body->path->radiusSq, 25);  // (1.5 - 0.25) x 4, squared
    // The target dead: 0 and no move.
    body->stopMoving(true);
    foe->kill(String());
    EXPECT_EQ(brain->moveForAttack(Move::Advance), 0.0f);
    EXPECT_FALSE(underWay(*body));
}

TEST_F(PositionTest, RepeatedMovesAndCrowdedSpots) {
    brain->useCover = 0;
    place(*foe, 0.0f, 19.0f);
    // Each move counts a path attempt: the path factor grows by 0.25.
    for (int32_t i = 1; i <= 3; ++i) {
        brain->moveForAttack(Move::Advance);
        EXPECT_EQ(brain->pathAttempts, i);
    }
    // Another raider standing at the spot: it is not taken.
    body->stopMoving(true);
    member(raiders, 0.0f, 10.0f);
    brain->pathAttempts = 0;
    brain->moveForAttack(Move::Advance);
    EXPECT_FALSE(underWay(*body));
    EXPECT_EQ(brain->pathAttempts, 0);
}

TEST_F(PositionTest, CoverReplacesTheStepWhenFar) {
    // Far enough (e > 10) with cover on: the spot behind the block wins
    // over the plain step, even for a plain kind that would not move.
    place(*foe, 0.0f, 30.0f);
    cover(-0.5f, 4.5f, 0.5f, 5.5f);
    brain->moveForAttack(Move::Stay);
    ASSERT_TRUE(underWay(*body));
    const Vec3 sent = sentTo(*body);
    EXPECT_NEAR(sent.x, 0.0f, 0.3f);
    EXPECT_NEAR(sent.z, 4.25f, 0.3f);
}

}  // namespace
