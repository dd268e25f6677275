// The resolution of attacks by fire mode, the damage of hits, and the
// critical hits and fumbles. Draws are predicted with a replica of the
// World's generator; each resolution pins the generator state it leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "combat_test_kit.h"
#include "model/options/options.h"
#include "model/core/tables.h"
#include "model/entity/ai/base_ai_util.h"

using namespace combat_test;

namespace {

// The duel with A's luck at 10 (critical-failure chance 1) and W a single
// shot of 10 damage. Against T the chance is the skill plus the weapon's
// accuracy.
class AttackScene : public DuelScene {
public:
    // The base SetUp has to run first, because it provides the attacker that the next line
    // changes. With luck 10 a first roll of 0 is the one that fails critically.
    void SetUp() override {
        DuelScene::SetUp();
        a->attributes.stats[Stats::luck] = 10;
    }
    // A seed from `from` on whose first roll a luck of 10 does not fail.
    static uint32_t noFumble(uint32_t from) {
        // The failure roll is the first draw of an attack, so a seed whose first percentile is 1
        // or more gets past it. The unsigned product wraps on overflow, which is well defined, and
        // gives tests with different arguments different starting values.
        return findSeed([](Draws& d) { return d.percentile() >= 1; }, from * 7919u);
    }
};

// ---------------------------------------------------------------------------
// Critical failure

TEST_F(AttackScene, CriticalFailureChance) {
    // Finds the failure threshold f of a setup from both sides: a roll of f - 1 must fumble and a
    // roll of f must not. Luck 5 has f = 3, so 2 fumbles and 3 does not. The rows also fix how
    // terms combine: jinxed adds 4 both to the 1 of luck 10 and to the 4 of luck 1, while flag 30
    // brings even a jinxed attacker down to 0.
    struct Case {
        const char* name;
        std::function<void(AttackScene&)> setup;
        int32_t f;  // fails critically on a first roll below it
    };
    // The inner lambda copies l, because it is called long after the outer call has returned; a
    // reference would dangle.
    const auto luck = [](int32_t l) { return [l](AttackScene& s) { s.a->attributes.stats[Stats::luck] = l; }; };
    const Case cases[] = {
        {"luck 10", luck(10), 1},
        {"luck 12", luck(12), 1},
        {"luck 5", luck(5), 3},
        {"luck 1", luck(1), 4},
        {"luck 0", luck(0), 4},
        {"jinxed target", [](AttackScene& s) { s.t->attributes.oTraits[OTraits::jinxed] = 1; }, 5},
        {"jinxed attacker at luck 1", [](AttackScene& s) {
             s.a->attributes.stats[Stats::luck] = 1;
             s.a->attributes.oTraits[OTraits::jinxed] = 1;
         }, 8},
        {"flag 18", [](AttackScene& s) { s.a->attributes.oTraits[18] = 1; }, 5},
        {"flag 30", [](AttackScene& s) { s.a->attributes.oTraits[30] = 1; }, 0},
        {"flag 30 with 25", [](AttackScene& s) {
             s.a->attributes.oTraits[30] = 1;
             s.a->attributes.oTraits[25] = 1;
         }, 1},
        {"jinxed with flag 30", [](AttackScene& s) {
             s.a->attributes.oTraits[OTraits::jinxed] = 1;
             s.a->attributes.oTraits[30] = 1;
         }, 0},
    };
    for (const Case& c : cases) {
        for (int32_t roll : {c.f - 1, c.f}) {
            // With f = 0 there is no roll below the threshold, so just the side that does not
            // fumble is tried.
            if (roll < 0) continue;
            SCOPED_TRACE(std::string(c.name) + ", roll " + std::to_string(roll));
            // A new scene for each roll keeps flags set by an earlier row from adding to this one.
            // SetUp is called by hand because gtest runs it for the test's own fixture and not for
            // objects made inside a test.
            Fresh<AttackScene> s;
            s.SetUp();
            c.setup(s);
            // A burst of something that is no weapon fires nothing: only the
            // critical failure can draw more.
            s.w->weapon = false;
            const uint32_t sd = findSeed([roll](Draws& d) { return d.percentile() == roll; });
            s.seed(sd);
            CombatMessage m = AttackScene::message(*s.a, s.t, *s.w, 3);
            Combat::resolveAttack(m, String("Burst"));
            const bool fumbled = roll < c.f;
            // A fumble takes the rounds away before anything is fired; otherwise the count of 3
            // comes back untouched.
            EXPECT_EQ(m.rounds, fumbled ? 0 : 3);
            // The generator state shows how much was drawn: the failure roll alone, or that roll
            // and four more draws on a fumble.
            EXPECT_EQ(s.state(), Draws(sd).after(fumbled ? 5 : 1));
            // Even a fumble leaves the critical record at its defaults, in line with
            // FumbleRollSetsNothing further down.
            EXPECT_EQ(m.critical, CriticalRecord());
        }
    }
}

// Runs the same attack with the option off and on. "vehicle" is used because that mode neither
// fumbles nor misses, so the hit count does not depend on the seed. With the option on, the attack
// switches realTime from 1 to 0 and enters two combatants.
TEST_F(AttackScene, AnAttackStartsTurnsOnlyWhenTheGameIsSetToThem) {
    for (const uint8_t turnBased : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(int(turnBased));
        const uint8_t saved = options.game.turnBased;
        options.game.turnBased = turnBased;
        theWorld->realTime = 1;
        theWorld->combatants.clear();
        CombatMessage m = message(*a, t, *w, 7);
        Combat::resolveAttack(m, String("vehicle"));
        // Restores the global option before the checks, so that it is put back whatever they find
        // and does not reach later tests.
        options.game.turnBased = saved;
        EXPECT_EQ(theWorld->realTime, turnBased ? 0 : 1);
        EXPECT_EQ(theWorld->combatants.size(), turnBased ? 2u : 0u);
        // The list is not cleared between the two passes, so the count is cumulative: 1 after the
        // first attack and 2 after the second.
        EXPECT_EQ(t->taken.size(), turnBased ? 2u : 1u);  // the attack itself still resolves
    }
}

TEST_F(AttackScene, VehicleAttacksNeverFailAndAlwaysHit) {
    // A first roll of 0 would be a critical failure at luck 10, so this seed shows that the mode
    // skips or ignores that roll.
    seed(findSeed([](Draws& d) { return d.percentile() == 0; }));
    CombatMessage m = message(*a, t, *w, 7);
    Combat::resolveAttack(m, String("vehicle"));
    // The message asked for 7 rounds; a vehicle attack cuts them to one, which also strikes with
    // the knockOver bit set.
    EXPECT_EQ(m.rounds, 1);
    ASSERT_EQ(t->taken.size(), 1u);
    EXPECT_TRUE(t->taken[0].critical.hitEffects & CriticalRecord::knockOver);
    EXPECT_EQ(t->taken[0].rounds, 1);
    EXPECT_EQ(t->taken[0].amount, 10);
}

TEST_F(AttackScene, StaleTargetBecomesAnAttackAtThePoint) {
    CombatMessage m = message(*a, t, *w);
    m.aimPoint = Vec3(30.0f, 0.0f, 30.0f);
    t->destroy();
    // The handle in the message goes stale once the destroyed target is flushed. resolveAttack
    // must then clear the target and keep the aim point. The weapon flag is turned off afterwards,
    // so nothing is fired and the message can be checked by itself.
    world.flushDeletes();
    w->weapon = false;
    Combat::resolveAttack(m, String("None"));
    EXPECT_TRUE(m.target.isNull());
    EXPECT_EQ(m.aimPoint, Vec3(30.0f, 0.0f, 30.0f));
    // Rounds are clamped on entry.
    m.rounds = 9000;
    Combat::resolveAttack(m, String("Burst"));
    // This test sets no seed, so the failure roll is unknown: 500 is the clamped count of 9000,
    // and 0 is what a fumble leaves.
    EXPECT_TRUE(m.rounds == 500 || m.rounds == 0);
}

// ---------------------------------------------------------------------------
// Single shots and projectiles

TEST_F(AttackScene, SingleShotAtChance95) {
    // An accuracy of 45 on the scene's skill of 50 gives 95, which the ASSERT confirms before the
    // rolls around that value are tried.
    w->mode.accuracyBonus = 45;
    ASSERT_EQ(Combat::hitChance(*a, *t).chance, 95);
    for (int32_t roll : {94, 95, 96}) {
        SCOPED_TRACE(roll);
        t->taken.clear();
        t->missed.clear();
        // The two percentile calls are separate draws: the first is the failure roll, the second
        // the roll to hit. The && keeps them in that order, so swapping the operands would change
        // which draw is tested.
        seed(findSeed([roll](Draws& d) { return d.percentile() >= 1 && d.percentile() == roll; }));
        CombatMessage m = message(*a, t, *w);
        Combat::resolveAttack(m, String("None"));
        // A roll equal to the chance misses.
        const bool hit = roll < 95;
        EXPECT_EQ(m.rounds, hit ? 1 : 0);
        EXPECT_EQ(t->taken.size(), hit ? 1u : 0u);
        EXPECT_EQ(t->missed.size(), hit ? 0u : 1u);
    }
}

// Projectiles are judged by the margin, chance minus roll. Roll 95 gives margin 0 and still hits,
// unlike the single shot above, where an equal roll misses. Both rounds of the message share one
// hit roll but are launched separately, and each missing round draws its own deviation.
TEST_F(AttackScene, ProjectileHitsWithMarginZeroAndMissesDeviate) {
    LaunchRecorder recorder;
    w->mode.hasProjectile = 1;
    w->mode.accuracyBonus = 45;
    struct Case {
        int32_t roll;
        float radius;
    };
    for (const Case c : {Case{95, 0.0f}, Case{96, 0.0f}, Case{99, 2.0f}}) {
        SCOPED_TRACE(c.roll);
        recorder.launches.clear();
        w->radius = c.radius;
        const uint32_t sd = findSeed([&](Draws& d) { return d.percentile() >= 1 && d.percentile() == c.roll; });
        seed(sd);
        CombatMessage m = message(*a, t, *w, 2);
        Combat::resolveAttack(m, String("Straight"));
        EXPECT_EQ(m.rounds, 2) << "the attacker's message keeps its rounds";
        EXPECT_EQ(m.origin, Combat::eyePoint(*a));
        ASSERT_EQ(recorder.launches.size(), 2u);
        const int32_t margin = 95 - c.roll;
        Draws d(sd);
        // Moves the replica past the failure roll and the hit roll, so that its next draws are
        // those of the first deviation.
        d.after(2);
        for (const LaunchRecorder::Launch& l : recorder.launches) {
            EXPECT_EQ(l.message.origin, Combat::eyePoint(*a));
            EXPECT_EQ(l.message.target, t->selfHandle);
            EXPECT_EQ(l.missed, margin < 0) << "the round flies marked as the roll left it";
            if (margin >= 0) {
                EXPECT_EQ(l.message.rounds, 1);
                EXPECT_EQ(l.message.aimPoint, t->position);
                continue;
            }
            // A bullet that misses does nothing; a grenade still bursts.
            EXPECT_EQ(l.message.rounds, c.radius > 0.0f ? 1 : 0);
            // The deviation grows with the margin and the distance, here the gap of 9 between the
            // two boxes. Roll 99 has margin -4, so the round lands 4 x 9 x 0.01 = 0.36 units off;
            // roll 96 lands 0.09 off.
            const double deviation = -margin * 9.0 * 0.01;
            // The order of the draws matters: u1 steers z and u2 steers x, and the sign comes
            // last. Each initialiser is complete before the next begins, so the order is fixed by
            // the language. Dividing by len turns the pair into a direction of length 1.
            const double u1 = d.fraction(), u2 = d.fraction();
            const double sign = d.fraction() > 0.5 ? -1.0 : 1.0;
            const double len = std::sqrt(u1 * u1 + u2 * u2);
            EXPECT_FLOAT_EQ(l.message.aimPoint.x, float(20.0 + sign * u2 / len * deviation));
            EXPECT_EQ(l.message.aimPoint.y, 0.0f);
            EXPECT_FLOAT_EQ(l.message.aimPoint.z, float(10.0 + sign * u1 / len * deviation));
        }
        // A hit costs two draws in all. A miss adds three for each of the two rounds, so 2 + 3 x 2
        // = 8.
        EXPECT_EQ(state(), Draws(sd).after(margin >= 0 ? 2 : 8));
    }
}

TEST_F(AttackScene, AGrenadeThrownAtAWallFliesWithItsCollisionCheck) {
    // The line the attack check traces decides: from A's eye to T's eye, or
    // to a quarter unit above a point thrown at. Objects stay once placed.
    LaunchRecorder recorder;
    w->mode.hasProjectile = 1;
    w->radius = 2.0f;
    struct Case {
        const char* name;
        int32_t place;  // 0 nothing more, 1 a see-through screen, 2 a wall
        bool atPoint;
        bool blocked;
    };
    // The order of the rows matters because placed objects remain. The last row places nothing
    // itself and is blocked by the wall of the row before it; moved to the top it would find open
    // ground.
    const Case cases[] = {
        {"open ground, at the target", 0, false, false},
        {"open ground, at a point", 0, true, false},
        {"a see-through screen before the point", 1, true, false},
        {"a wall before the point", 2, true, true},
        {"a wall before the target", 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.launches.clear();
        // Across the line at x = 15, higher than the eyes.
        if (c.place == 1) object(MapBox{56, 0, 20, 57, 12, 60}, 0x8);
        // Without the extra argument the object stops the line. The 0x8 passed for the screen is
        // what lets the line through, so that row expects lineBlocked to be false although a box
        // stands in the way.
        if (c.place == 2) object(MapBox{60, 0, 20, 61, 12, 60});
        // Both rounds must be launched for the check below, so a critical failure has to be ruled
        // out for each row.
        seed(noFumble(3));
        CombatMessage m = message(*a, c.atPoint ? nullptr : t, *w, 2);
        if (c.atPoint) m.aimPoint = Vec3(30.0f, 0.0f, 10.0f);
        Combat::resolveAttack(m, String("None"));
        ASSERT_EQ(recorder.launches.size(), 2u);
        for (const LaunchRecorder::Launch& l : recorder.launches) EXPECT_EQ(l.lineBlocked, c.blocked);
    }
}

TEST_F(AttackScene, MissedRoundsDeviateAtMostTwentyUnits) {
    LaunchRecorder recorder;
    w->mode.hasProjectile = 1;
    w->mode.accuracyBonus = -500;  // chance 0: every roll misses by its value
    t->position = Vec3(40.0f, 0.0f, 10.0f);  // 29 units off: 99 x 29 x 0.01 is above 20
    // The map bounds do not follow the position by themselves; they must be updated after a move,
    // or distances would still be measured to the old place.
    t->updateMapBounds();
    seed(findSeed([](Draws& d) { return d.percentile() >= 1 && d.percentile() == 99; }));
    CombatMessage m = message(*a, t, *w);
    Combat::resolveAttack(m, String("None"));
    ASSERT_EQ(recorder.launches.size(), 1u);
    const Vec3 off = recorder.launches[0].message.aimPoint - t->position;
    // The uncapped deviation would be 99 x 29 x 0.01 = 28.71. Its direction is random, so the
    // length is compared and not the point.
    EXPECT_NEAR(off.length(), 20.0f, 1e-4f);
    // The deviation lies where x and z have the same sign.
    EXPECT_GE(off.x * off.z, 0.0f);
}

// ---------------------------------------------------------------------------
// Bursts, sprays and cones

TEST_F(AttackScene, BurstSharesRoundsByChance) {
    // Skill 60 and accuracy 10: chance 70 on T, a miss weight of 40. Total
    // 110; T's share trunc(70 x 10 / 110 + 0.5) = 6, four rounds miss.
    a->attributes.skills[Skills::smallGuns] = 60;
    w->mode.accuracyBonus = 10;
    w->mode.spread = "Burst";
    ASSERT_EQ(Combat::hitChance(*a, *t).chance, 70);
    int32_t hits = 0;
    // Plays the burst ahead on the replica: a failure roll, then six rolls against 70, where 69
    // hits and 70 misses. The count is reset for each seed tried, so after the search it holds the
    // hits of the accepted seed. Seeds with no hit or six hits are refused, so that the test sees
    // both outcomes.
    const uint32_t sd = findSeed([&hits](Draws& d) {
        if (d.percentile() < 1) return false;
        hits = 0;
        for (int32_t i = 0; i < 6; ++i) hits += 70 - d.percentile() > 0;
        return hits > 0 && hits < 6;
    });
    seed(sd);
    CombatMessage m = message(*a, t, *w, 10);
    Combat::resolveAttack(m, String("Burst"));
    // The message keeps the full burst of 10 rounds, while T's own message carries just the rounds
    // that struck it.
    EXPECT_EQ(m.rounds, 10);
    ASSERT_EQ(t->taken.size(), 1u);
    EXPECT_EQ(t->taken[0].rounds, hits);
    EXPECT_EQ(t->taken[0].amount, 10 * hits);
    EXPECT_EQ(t->taken[0].target, t->selfHandle);
    // The failure roll, six rolls, the critical roll, one draw per hit.
    EXPECT_EQ(state(), Draws(sd).after(1 + 6 + 1 + hits));
    EXPECT_TRUE(a->taken.empty()) << "the shooter never shoots itself";
}

TEST_F(AttackScene, BurstWithTotalWeightZeroGivesEachOneRound) {
    // A shooter of skill 100 and chances of 0 everywhere.
    a->attributes.skills[Skills::smallGuns] = 100;
    w->mode.accuracyBonus = -500;
    Fighter* b = at(Vec3(25.0f, 0.0f, 10.0f));
    b->attributes.derived[Derived::armorClass] = 1000;
    const uint32_t sd = findSeed([](Draws& d) { return d.percentile() >= 1; });
    seed(sd);
    CombatMessage m = message(*a, t, *w, 10);
    Combat::resolveAttack(m, String("Burst"));
    EXPECT_EQ(m.rounds, 0) << "nothing struck";
    EXPECT_EQ(t->missed.size(), 1u);
    EXPECT_EQ(b->missed.size(), 1u);
    EXPECT_TRUE(t->taken.empty() && b->taken.empty());
    // Three draws: the failure roll and one hit roll for each of the two fighters. Neither was
    // struck, so no critical or damage draw follows.
    EXPECT_EQ(state(), Draws(sd).after(3));
}

TEST_F(AttackScene, BurstAtAPointReachesBystanders) {
    // No target: every entity near the point is judged by its own chance.
    a->attributes.skills[Skills::smallGuns] = 95;
    w->mode.spread = "Burst";
    seed(noFumble(7));
    CombatMessage m = message(*a, nullptr, *w, 20);
    m.aimPoint = t->position;
    // The mode passed is "None", yet a burst results: the spread set on the weapon selects it.
    Combat::resolveAttack(m, String("None"));
    ASSERT_EQ(t->taken.size(), 1u);
    EXPECT_EQ(m.rounds, 20);
    EXPECT_GT(t->taken[0].rounds, 0);
}

TEST_F(AttackScene, SprayPassesOverCloseProneFriends) {
    a->attributes.skills[Skills::smallGuns] = 95;
    w->mode.spread = "Spray";
    Fighter* friendly = at(Vec3(12.0f, 0.0f, 10.0f));
    // Stance 2 is prone. The friend lies 2 units ahead, between the shooter and T, and must be
    // passed over entirely: it gets neither a hit nor a miss.
    friendly->stance = 2;
    seed(noFumble(11));
    CombatMessage m = message(*a, t, *w, 20);
    Combat::resolveAttack(m, String("Spray"));
    EXPECT_TRUE(friendly->taken.empty() && friendly->missed.empty());
    ASSERT_EQ(t->taken.size(), 1u);
    EXPECT_EQ(m.rounds, 20);
    // Nothing to shoot at: rounds 0 and no draw beyond the failure roll.
    t->alive = false;
    const uint32_t sd = findSeed([](Draws& d) { return d.percentile() >= 1; });
    seed(sd);
    a->attributes.skills[Skills::smallGuns] = 100;
    m = message(*a, t, *w, 20);
    Combat::resolveAttack(m, String("Spray"));
    EXPECT_EQ(m.rounds, 0);
    EXPECT_EQ(state(), Draws(sd).after(1));
}

// The factor falls in a straight line with distance over range: 2.5 - 2 x d / range. At range 20
// the fighter 10 units off gets 2.5 - 1.0 = 1.5, so 150 a round, and T at the full 20 gets 0.5. At
// 24 the line gives 0.1, below the floor, so 0.2 applies; the two meet at 1.15 times the range.
TEST_F(AttackScene, ConeFactorsByDistance) {
    // A critical chance of 0: each round does trunc(100 x factor).
    a->attributes.skills[Skills::smallGuns] = 90;
    w->mode.spread = "Cone";
    // Equal low and high damage removes the spread from the damage draw, so that the amounts
    // depend on the factor alone.
    w->low = w->high = 100;
    w->range = 20.0f;
    t->position = Vec3(30.0f, 0.0f, 10.0f);
    t->updateMapBounds();
    struct Case {
        Entity* entity;
        int32_t perRound;
    };
    auto* half = at(Vec3(20.0f, 0.0f, 10.0f));
    auto* quarter = at(Vec3(15.0f, 0.0f, 10.0f));
    auto* zero = at(Vec3(10.0f, 0.0f, 10.0f));
    // A wide box keeps it within range 24 units out, beyond 1.15 x range.
    auto* beyond = at(Vec3(34.0f, 0.0f, 10.0f), MapBox{0, 0, 0, 40, 8, 40});
    const Case cases[] = {{t, 50}, {half, 150}, {quarter, 200}, {zero, 250}, {beyond, 20}};
    seed(noFumble(3));
    CombatMessage m = message(*a, t, *w, 5);
    Combat::resolveAttack(m, String("Cone"));
    EXPECT_EQ(m.rounds, 5);
    for (const Case& c : cases) {
        // The cast is valid because the entities in the table are T and fighters made by at(); the
        // taken list belongs to Fighter.
        auto* f = static_cast<Fighter*>(c.entity);
        SCOPED_TRACE(c.perRound);
        ASSERT_EQ(f->taken.size(), 1u);
        // The shares depend on the rolls, so the round count is left open and the amount is
        // checked per round struck.
        EXPECT_GT(f->taken[0].rounds, 0);
        EXPECT_EQ(f->taken[0].amount, c.perRound * f->taken[0].rounds);
    }
    EXPECT_TRUE(a->taken.empty());
}

TEST_F(AttackScene, ConeWithoutRangeGivesTheFloorFactor) {
    w->mode.spread = "Cone";
    w->low = w->high = 100;
    // With a range of 0 the ratio of distance to range has no value. The fighter standing on the
    // attacker's spot would get 2.5 from a weapon with a range; here it gets the floor of 0.2,
    // which is 20 a round.
    w->range = 0.0f;
    Fighter* close = at(Vec3(10.0f, 0.0f, 10.0f));
    a->attributes.skills[Skills::smallGuns] = 90;
    seed(noFumble(5));
    CombatMessage m = message(*a, close, *w, 5);
    Combat::resolveAttack(m, String("Cone"));
    ASSERT_EQ(close->taken.size(), 1u);
    EXPECT_EQ(close->taken[0].amount, 20 * close->taken[0].rounds);
    EXPECT_TRUE(t->taken.empty()) << "out of a range of 0";
}

// Checks which entities a search returns and in what order. The attacker stands at x = 10, so a
// range of 10 puts the centre 13 units on, at x = 23, with radius 13. The search does not filter
// out the attacker: it heads the list, and the callers must leave it out.
TEST_F(AttackScene, AreaQuerySpheres) {
    // Fire modes: a sphere of range + 3 that far ahead of the attacker.
    w->range = 10.0f;
    w->radius = 4.0f;
    Fighter* ahead = at(Vec3(35.0f, 0.0f, 10.0f));     // 12 from (23, 0, 10)
    Fighter* beyond = at(Vec3(37.0f, 0.0f, 10.0f));    // 14 from it
    Fighter* behind = at(Vec3(1.0f, 0.0f, 10.0f));     // 9 behind the attacker
    Fighter* aside = at(Vec3(23.0f, 0.0f, 22.5f));     // 12.5 from the centre
    const auto listed = [](const SphereSearch& s) {
        std::vector<MapObjectCore*> out(s.hits.begin(), s.hits.end());
        return out;
    };
    SphereSearch burst = findEntitiesInRadius(*a, *w, Vec3(30.0f, 0.0f, 10.0f), String("Burst"));
    EXPECT_EQ(burst.centre, Vec3(23.0f, 0.0f, 10.0f));
    EXPECT_EQ(burst.radius, 13.0f);
    // Nearest to the attacker first: itself, T (10), the aside one, ahead.
    const std::vector<MapObjectCore*> expected = {a, t, aside, ahead};
    EXPECT_EQ(listed(burst), expected);
    (void)beyond;
    (void)behind;
    // "Radius": the blast round the aim point.
    SphereSearch blast = findEntitiesInRadius(*a, *w, Vec3(36.0f, 0.0f, 10.0f), String("Radius"));
    EXPECT_EQ(listed(blast), (std::vector<MapObjectCore*>{ahead, beyond}));
    // An aim at the attacker's own place centres the sphere on it.
    SphereSearch here = findEntitiesInRadius(*a, *w, a->position, String("Cone"));
    EXPECT_EQ(here.centre, a->position);
    EXPECT_EQ(listed(here), (std::vector<MapObjectCore*>{a, behind, t}));
}

// ---------------------------------------------------------------------------
// Blasts

class BlastScene : public AttackScene {
public:
    // Skill, perception and range are raised far enough that the aimed blasts strike, and the
    // damage is fixed at 100, so an amount reads directly as a percentage factor.
    void SetUp() override {
        AttackScene::SetUp();
        a->attributes.skills[Skills::smallGuns] = 100;
        a->attributes.stats[Stats::perception] = 60;
        w->range = 200.0f;
        w->radius = 10.0f;
        w->low = w->high = 100;
        t->position = Vec3(100.0f, 0.0f, 100.0f);  // out of the blast
        t->updateMapBounds();
    }
    // Actors: they never shield one another from the blast.
    Fighter* bystander(const Vec3& p) { return at(p); }
    // A null target makes this an attack on a place; the aim point then has to be set, since
    // areaDamage measures from it.
    CombatMessage blastAt(const Vec3& p) {
        CombatMessage m = message(*a, nullptr, *w);
        m.aimPoint = p;
        return m;
    }
};

// The factor is 1.2 less distance over radius. The edge fighter, 10 units off with radius 10, gets
// 0.2. The ducking one at 2 units would get 1.0, and hitTheDeck halves it to 50. The wall stands
// between the aim point and the shielded fighter, who receives no message at all.
TEST_F(BlastScene, FallOffCoverHitTheDeckAndShields) {
    const Vec3 aim(60.0f, 0.0f, 10.0f);
    Fighter* centre = bystander(aim);
    Fighter* edge = bystander(Vec3(70.0f, 0.0f, 10.0f));
    Fighter* ducking = bystander(Vec3(62.0f, 0.0f, 10.0f));
    ducking->attributes.perks[Perks::hitTheDeck] = 1;
    Fighter* shielded = bystander(Vec3(60.0f, 0.0f, 18.0f));
    object(MapBox{230, 0, 55, 250, 20, 56});
    CombatMessage m = blastAt(aim);
    // The result is 1 although three fighters are damaged, so it tells whether something was
    // struck and is not a count.
    EXPECT_EQ(Combat::areaDamage(m, 1.0f), 1);
    ASSERT_EQ(centre->taken.size(), 1u);
    // Within 0.2 of the centre: 1.2 - 0.2 / 10, a hair below 1.18.
    EXPECT_EQ(centre->taken[0].amount, 117);
    EXPECT_EQ(centre->taken[0].aimPoint, aim) << "a blast keeps its aim point";
    ASSERT_EQ(edge->taken.size(), 1u);
    EXPECT_EQ(edge->taken[0].amount, 20);
    ASSERT_EQ(ducking->taken.size(), 1u);
    EXPECT_EQ(ducking->taken[0].amount, 50);
    EXPECT_TRUE(shielded->taken.empty());
    EXPECT_TRUE(a->taken.empty() && t->taken.empty());
    // Twice the factor, clamped at 2.5 by the damage rules.
    centre->taken.clear();
    m = blastAt(aim);
    // The centre's factor of about 1.18 times 2.5 would be 2.95; the clamp holds it at 2.5, hence
    // 250.
    Combat::areaDamage(m, 2.5f);
    EXPECT_EQ(centre->taken.at(0).amount, 250);
}

TEST_F(BlastScene, GrazesStrikeNothing) {
    a->attributes.skills[Skills::smallGuns] = 0;
    w->mode.accuracyBonus = -500;
    Fighter* f = bystander(Vec3(60.0f, 0.0f, 10.0f));
    // areaDamage makes no failure roll, so the first draw is already the roll to hit. The chance
    // is 0, and a roll of 0 would equal it, so that roll is kept out.
    seed(findSeed([](Draws& d) { return d.percentile() > 0; }));
    CombatMessage m = blastAt(Vec3(60.0f, 0.0f, 10.0f));
    m.rounds = 4;
    EXPECT_EQ(Combat::areaDamage(m, 1.0f), 0);
    ASSERT_EQ(f->taken.size(), 1u);
    // A graze still delivers a message, with amount 0 and one round whatever count the blast
    // carried, but does not make the blast count as a strike.
    EXPECT_EQ(f->taken[0].amount, 0);
    EXPECT_EQ(f->taken[0].rounds, 1);
}

TEST_F(BlastScene, ArmedTrapsGoOffOnADrawAbove08) {
    for (bool goes : {true, false}) {
        SCOPED_TRACE(goes);
        Fresh<BlastScene> s;
        s.SetUp();
        TestTrap* trap = world_test::make<TestTrap>("trap");
        trap->bounds = MapBox{0, 0, 0, 2, 2, 2};
        trap->position = Vec3(61.0f, 0.0f, 10.0f);
        trap->updateMapBounds();
        // The trap's one draw decides, and the seed is chosen for the side wanted: above 0.8 it
        // goes off, otherwise nothing happens. No ordinary damage reaches it in either case, and
        // the returned value stays 0.
        const uint32_t sd = findSeed([goes](Draws& d) { return (d.fraction() > 0.8) == goes; });
        s.seed(sd);
        CombatMessage m = s.blastAt(Vec3(60.0f, 0.0f, 10.0f));
        EXPECT_EQ(Combat::areaDamage(m, 1.0f), 0);
        EXPECT_EQ(trap->explosions, goes ? 1 : 0);
        EXPECT_EQ(trap->damaged, 0);
        EXPECT_EQ(s.state(), Draws(sd).after(1));
    }
}

// ---------------------------------------------------------------------------
// Damage

// resolveHit on a non-actor target (no critical hit: one roll) with a
// weapon of fixed damage.
class DamageScene : public AttackScene {
public:
    void SetUp() override {
        AttackScene::SetUp();
        // A target that is no actor has a critical chance of 0, so no critical effect can disturb
        // the amounts.
        t->actor = false;
    }
    // Calls resolveHit directly, without the roll to hit, on a new message, because the amount is
    // added to and not reset. The resolved message is kept in `last` for tests that also look at
    // its critical bits.
    int32_t hit(int32_t raw, int32_t rounds = 1, float factor = 1.0f) {
        w->low = w->high = raw;
        CombatMessage m = message(*a, t, *w, rounds);
        Combat::resolveHit(m, factor);
        last = m;
        return m.amount;
    }
    void armour(int32_t thresh, int32_t resist) {
        t->attributes.derived[Derived::normalThresh] = thresh;
        t->attributes.derived[Derived::normalResist] = resist;
    }
    CombatMessage last;
};

TEST_F(DamageScene, AmmunitionThresholdAndResistance) {
    struct Case {
        const char* variant;
        int32_t thresh, resist, raw, rounds, amount;
    };
    // Results are cut to whole numbers at each step. Ball scales damage by 0.9 and armour by 1.2:
    // 21 becomes 18.9, cut to 18; less 4 x 1.2 = 4.8 leaves 13.2, cut to 13; less 25 x 1.2 = 30
    // percent leaves 9.1, cut to 9. Three rounds give 3 x 9 = 27, so armour acts on every round
    // and not on the sum.
    const Case cases[] = {
        {"Ball", 4, 25, 21, 1, 9},             // 18, then 13, then 9
        {"Ball", 4, 25, 21, 3, 27},
        {"Ball", 5, 0, 21, 1, 12},             // 18, less exactly 6 (5 x 1.2 in 32 bits)
        {"Ball", 0, 0, 20, 1, 17},             // 0.9 in 32 bits lies below 0.9
        {"Ball", 0, 50, 12, 1, 3},             // 10 - 6.0000001
        {"Armour Piercing", 4, 25, 20, 1, 12}, // 20 x 0.6, no armour
        {"Non-Lethal", 0, 0, 50, 2, 0},
        {"", 30, 0, 10, 2, 0},                 // stopped rounds add nothing
        {"unknown", 0, 0, 10, 1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variant) + " " + std::to_string(c.raw));
        w->variant = c.variant;
        armour(c.thresh, c.resist);
        EXPECT_EQ(hit(c.raw, c.rounds), c.amount);
    }
    // The amount is added to, never reset, and a stopped round never heals.
    w->variant = "Non-Lethal";
    w->low = w->high = 50;
    CombatMessage m = message(*a, t, *w);
    m.amount = 5;
    Combat::resolveHit(m, 1.0f);
    EXPECT_EQ(m.amount, 5);
}

TEST_F(DamageScene, FactorIsClamped) {
    struct Case {
        float factor;
        int32_t amount;
    };
    // The factor is held between 0.2 and 2.5. NaN must come out as the lower bound: comparisons
    // with it are false, so reordering the comparisons or the arguments of the clamp can change
    // that row.
    for (const Case c : {Case{1.0f, 100}, Case{3.0f, 250}, Case{2.5f, 250}, Case{0.1f, 20}, Case{-4.0f, 20},
                         Case{std::nanf(""), 20}, Case{1.5f, 150}}) {
        SCOPED_TRACE(c.factor);
        EXPECT_EQ(hit(100, 1, c.factor), c.amount);
    }
}

TEST_F(DamageScene, BonusDamageLivingAnatomyAndDifficulty) {
    a->attributes.derived[Derived::bonusDamage] = 25;
    // The percentage is applied in 32 bits, where 0.01 lies just below its decimal value: 100 x
    // 1.2499999 is cut to 124, not 125.
    EXPECT_EQ(hit(100), 124);
    // livingAnatomy's 5 comes once, before the percentage: 1 + 100 x the
    // 32-bit 0.01 is a hair below 2, so (10 + 10 + 5) x it truncates to 49.
    a->attributes.derived[Derived::bonusDamage] = 100;
    a->attributes.perks[Perks::livingAnatomy] = 1;
    EXPECT_EQ(hit(10, 2), 49);
    t->attributes.traits[Traits::race] = -1;
    // A race of -1 loses the bonus of livingAnatomy: 20 x 1.99999998 is cut to 39. The race is put
    // back for the last check.
    EXPECT_EQ(hit(10, 2), 39);
    t->attributes.traits[Traits::race] = 0;
    // and before the difficulty: trunc(15 x 1.99999998) x 1.2.
    options.game.difficulty = 0;
    t->playerIndex = 2;
    // 15 x 1.99999998 is cut to 29, and 29 x 1.2 = 34.8 to 34. Without the cut in between the
    // result would be 35.
    EXPECT_EQ(hit(10), 34);
}

// The setting acts by who attacks whom. At 0, player 1 deals 12 for a raw 10 and suffers 7; at 3
// it deals 5 and suffers 15. Setting 1 changes nothing in its row, and neither does an attack
// within one side, even at 3.
TEST_F(DamageScene, DifficultyBySide) {
    struct Case {
        int32_t difficulty, attackerPlayer, targetPlayer, amount;
    };
    const Case cases[] = {
        {0, 1, 2, 12}, {0, 2, 1, 7}, {3, 1, 2, 5}, {3, 2, 1, 15}, {2, 1, 2, 7}, {2, 2, 1, 12}, {1, 1, 2, 10},
        {3, 1, 1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.difficulty) + ": " + std::to_string(c.attackerPlayer));
        options.game.difficulty = c.difficulty;
        a->playerIndex = c.attackerPlayer;
        t->playerIndex = c.targetPlayer;
        EXPECT_EQ(hit(10), c.amount);
    }
}

TEST_F(DamageScene, BlastCoverFactors) {
    // T 30 units tall; the blast's centre 10 units off: cover lines to
    // (17, 0, 10), crossed one more with each object.
    t->bounds = MapBox{0, 0, 0, 4, 30, 4};
    t->updateMapBounds();
    w->radius = 12.0f;
    const MapBox walls[] = {
        {77, 12, 30, 78, 30, 50}, {77, 4, 30, 78, 10, 50}, {84, 0, 38, 86, 3, 40}, {72, 0, 30, 73, 25, 50}};
    // 11 x 1.0, 0.86, 0.7, 0.56 and 0.4.
    const int32_t amounts[] = {11, 9, 7, 6, 4};
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // Objects add up over the passes: the first has none, and pass i has i of them in place.
        // The amounts follow by truncation, as 11 x 0.86 = 9.46 gives 9 and 11 x 0.4 = 4.4 gives
        // 4.
        if (i > 0) object(walls[i - 1]);
        w->low = w->high = 11;
        CombatMessage m = message(*a, t, *w);
        m.aimPoint = a->position;
        Combat::resolveHit(m, 1.0f);
        EXPECT_EQ(m.amount, amounts[i]);
    }
}

TEST_F(DamageScene, CrouchingAndProneTargetsWithinReachLoseTheirArmour) {
    w->variant = "Ball";
    armour(4, 25);
    struct Case {
        int32_t stance;
        float x;  // the target's position; the gap is x - 11
        bool bypass;
        int32_t amount;
    };
    // Ball turns a raw 21 into 18, or into 9 behind this armour, so two rounds give 36 with the
    // armour bypassed and 18 with it. The bypass needs both a lowered stance and a short gap: 1.9
    // qualifies, 2.5 does not, and a standing target at 1.5 keeps its armour.
    for (const Case c : {Case{1, 12.5f, true, 36}, Case{2, 12.9f, true, 36}, Case{2, 13.5f, false, 18},
                         Case{0, 12.5f, false, 18}}) {
        SCOPED_TRACE(std::to_string(c.stance) + " at " + std::to_string(c.x));
        t->stance = c.stance;
        t->position = Vec3(c.x, 0.0f, 10.0f);
        t->updateMapBounds();
        EXPECT_EQ(hit(21, 2), c.amount);
        EXPECT_EQ((last.critical.hitEffects & CriticalRecord::bypassArmour) != 0, c.bypass);
    }
}

TEST_F(DamageScene, SilentDeathDoublesFromBehind) {
    w->mode.weaponSkill = "unarmed";
    a->sneaking = true;
    a->attributes.perks[Perks::silentDeath] = 1;
    EXPECT_EQ(hit(10), 10) << "side on";
    // Row 2 of the orientation is the direction faced. T stands on the positive x side of the
    // attacker, so facing along +x turns its back. The doubling needs this and sneaking together,
    // as the checks before and after show.
    t->orientation.setRow(2, Vec3(1.0f, 0.0f, 0.0f));  // facing away
    EXPECT_EQ(hit(10), 20);
    a->sneaking = false;
    EXPECT_EQ(hit(10), 10);
}

// ---------------------------------------------------------------------------
// Critical hits

// The weight table as the rules state it, and the effect of each column.
constexpr uint8_t weights[10][9] = {
    {25, 30, 30, 0, 0, 0, 8, 0, 2},  {21, 23, 25, 10, 5, 5, 5, 5, 2},   {26, 27, 15, 15, 0, 0, 15, 0, 2},
    {26, 30, 5, 20, 0, 0, 15, 0, 4}, {21, 12, 5, 15, 20, 10, 0, 15, 2}, {21, 12, 5, 15, 10, 20, 0, 15, 2},
    {26, 39, 15, 15, 0, 0, 0, 0, 4}, {21, 17, 45, 15, 0, 0, 0, 0, 2},   {21, 17, 45, 15, 0, 0, 0, 0, 2},
    {0, 0, 0, 35, 0, 0, 35, 0, 31},
};
// Columns 3 to 6 share one bit and so do columns 7 and 8, so their separate weights just add up to
// the chance of that effect.
constexpr uint16_t columnBits[9] = {0x1, 0x2, 0x4, 0x40, 0x40, 0x40, 0x40, 0x100, 0x100};

// The bit of the first column whose running weight exceeds s; 0 for none.
uint16_t bitOf(int32_t row, int32_t s) {
    // Row 0 begins 25, 30: s = 24 falls in the first column, and s = 25 does not lie below 25, so
    // it goes to the second. An s at or above the row's total finds no column.
    int32_t sum = 0;
    for (int32_t c = 0; c < 9; ++c)
        if ((sum += weights[row][c]) > s) return columnBits[c];
    return 0;
}

// The predictions below use the local copy of the table, so it must match the one in Combat cell
// by cell.
TEST_F(AttackScene, CriticalWeightTable) {
    for (int32_t row = 0; row < 10; ++row)
        for (int32_t c = 0; c < 9; ++c) EXPECT_EQ(Combat::criticalWeights[row][c], weights[row][c]) << row << c;
}

TEST_F(AttackScene, CriticalRollWithinTheRowDrawsNothing) {
    struct Case {
        int32_t row, severity;
        uint16_t bits;
    };
    // The severities sit on the column edges. Row 0 reaches 85 after three columns, so 85 passes
    // over three zero weights to the column of weight 8. Row 9 sums to 101, so even 100 stays
    // inside the row and yields one effect.
    const Case cases[] = {
        {0, 1, 0x1},   {0, 24, 0x1},   {0, 25, 0x2},   {0, 55, 0x4},   {0, 85, 0x40},  {0, 93, 0x100},
        {0, 94, 0x100}, {9, 1, 0x40},  {9, 34, 0x40},  {9, 35, 0x40},  {9, 69, 0x40},  {9, 70, 0x100},
        {9, 100, 0x100}, {1, 100, 0x100}, {8, 99, 0x100}, {8, 64, 0x4}, {8, 90, 0x40}, {6, 64, 0x2}, {6, 70, 0x4},
    };
    seed(99);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + " " + std::to_string(c.severity));
        CriticalRecord r;
        Combat::criticalRoll(r, c.row, c.severity);
        EXPECT_EQ(r.hitEffects, c.bits);
    }
    // The seed was set once before the loop, so an unchanged state shows that none of the rows
    // drew.
    EXPECT_EQ(state(), 99u);
}

TEST_F(AttackScene, SeverityAtTheRowTotalGivesTwoEffects) {
    // Row 0 totals 95, row 6 99; every severity from there to 100.
    for (int32_t row : {0, 6, 2}) {
        // Starts at the row's total: six severities for row 0, two for row 6, one for row 2.
        for (int32_t s = row == 0 ? 95 : row == 6 ? 99 : 100; s <= 100; ++s) {
            SCOPED_TRACE(std::to_string(row) + " " + std::to_string(s));
            const uint32_t sd = 1000u + uint32_t(s) * 7u;
            seed(sd);
            Draws d(sd);
            int32_t total = 0;
            for (uint8_t v : weights[row]) total += v;
            // The first replacement severity is drawn from 50 up to below the total, the second
            // from 1 to below 49. Both therefore stay inside the row, and neither can set off
            // another double roll. The draws must be taken in this order to match.
            const int32_t nested = int32_t(d.uniform(50.0, total - 1));
            const int32_t second = int32_t(d.uniform(1.0, 49.0));
            ASSERT_GE(nested, 50);
            ASSERT_LT(second, 49);
            CriticalRecord r;
            Combat::criticalRoll(r, row, s);
            // The effects are joined with OR, so two rolls that land on the same bit leave just
            // one.
            EXPECT_EQ(r.hitEffects, bitOf(row, nested) | bitOf(row, second));
            EXPECT_EQ(state(), Draws(sd).after(2));
        }
    }
}

TEST_F(AttackScene, InvalidBodyLocationSetsNothing) {
    // The rows run from 0 to 9, so these are the first index past each end. The call must leave
    // without reading the table, drawing or setting a bit; the text it queues is its one trace.
    for (int32_t location : {10, -1}) {
        SCOPED_TRACE(location);
        World::textQueue().clear();
        CriticalRecord r;
        seed(5);
        Combat::criticalRoll(r, location, 100);
        EXPECT_EQ(r, CriticalRecord());
        EXPECT_EQ(state(), 5u);
        ASSERT_EQ(World::textQueue().size(), 1u);
        EXPECT_STREQ(World::textQueue().front().text.c_str(), "Invalid Body Location passed into critical roll");
    }
}

TEST_F(AttackScene, CriticalDamageFactor) {
    CriticalRecord r;
    EXPECT_EQ(Combat::criticalDamageFactor(r), 1);
    r.hitEffects = CriticalRecord::doubleDamage | CriticalRecord::knockOver;
    seed(3);
    // Plain double damage is a fixed 2 and draws nothing; knockOver has no part in the factor.
    EXPECT_EQ(Combat::criticalDamageFactor(r), 2);
    EXPECT_EQ(state(), 3u);
    for (uint16_t extra : {uint16_t(0), uint16_t(CriticalRecord::doubleDamage)}) {
        r.hitEffects = uint16_t(CriticalRecord::megaDamage | extra);
        const int32_t f = extra ? 2 : 1;
        int32_t least = 1000, most = 0;
        for (uint32_t k = 1; k < 1000; ++k) {
            const uint32_t sd = k * 2654435761u;
            seed(sd);
            Draws d(sd);
            const double u = d.fraction();
            const int32_t factor = Combat::criticalDamageFactor(r);
            // The doubling comes before the cut to a whole number, so odd results are possible. As
            // u lies below 1, u cubed x 100 + 3 stays below 103: the top is 102 alone and 205
            // doubled, which is the 102 x f + (f - 1) checked below.
            EXPECT_EQ(factor, int32_t((u * u * u * 100.0 + 3.0) * f));
            least = std::min(least, factor);
            most = std::max(most, factor);
        }
        EXPECT_GE(least, 3 * f);
        EXPECT_LE(most, 102 * f + (f - 1));
        EXPECT_GT(most, 90 * f) << "the cube reaches near its top";
    }
}

// The base of 8 is the attacker's own 5 plus the 3 passed in, and the rows change one term at a
// time: prone within reach adds 5, from behind 2, sneaking 5, skill 125 adds 2. Reach means a
// weapon range below 3, so 2.9 gains and 3.0 does not. For a target that is no actor the chance is
// 0, whatever else would raise it.
TEST_F(AttackScene, CriticalChanceTerms) {
    a->attributes.derived[Derived::criticalChance] = 5;
    struct Case {
        const char* name;
        std::function<void(AttackScene&)> setup;
        int32_t skill;
        const char* location;
        int32_t chance;
    };
    const Case cases[] = {
        {"base", nullptr, 50, "", 8},
        {"not an actor", [](AttackScene& s) {
             s.t->actor = false;
             s.a->sneaking = true;
         }, 200, "Eyes", 0},
        {"prone in reach", [](AttackScene& s) {
             s.t->stance = 2;
             s.w->range = 2.9f;
         }, 50, "", 13},
        {"prone out of reach", [](AttackScene& s) {
             s.t->stance = 2;
             s.w->range = 3.0f;
         }, 50, "", 8},
        {"from behind", [](AttackScene& s) { s.t->orientation.setRow(2, Vec3(1.0f, 0.0f, 0.0f)); }, 50, "", 10},
        {"facing the attacker", [](AttackScene& s) { s.t->orientation.setRow(2, Vec3(-1.0f, 0.0f, 0.0f)); }, 50, "",
         8},
        {"sneaking", [](AttackScene& s) { s.a->sneaking = true; }, 50, "", 13},
        {"skill 125", nullptr, 125, "", 10},
        {"skill 100", nullptr, 100, "", 8},
        {"eyes", nullptr, 50, "Eyes", 8 + 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh<AttackScene> s;
        s.SetUp();
        s.a->attributes.derived[Derived::criticalChance] = 5;
        // Rows without a setup hold an empty std::function, and calling one throws, so it is
        // tested first.
        if (c.setup) c.setup(s);
        EXPECT_EQ(Combat::criticalChance(*s.a, *s.w, *s.t, 3, c.skill, String(c.location)), c.chance);
    }
    EXPECT_EQ(Tables::bodyLocationCriticalModifier(String("Eyes")), 30);
}

// The critical decision inside resolveHit, on an actor, for a call at the
// row 9 location (Knockout below 70, MegaDamage from 70): the severity is
// trunc(uniform(1, score + 1) + uniform(0, 100)) after the chance roll.
class CriticalScene : public AttackScene {
public:
    void SetUp() override {
        AttackScene::SetUp();
        // A chance of 50 with the modifier of the location's named row.
        a->attributes.derived[Derived::criticalChance] =
            50 - Tables::bodyLocationCriticalModifier(Tables::bodyLocationName(9));
    }
    // Repeats the decision on the replica. With chance 50 and roll 20 the score is 30, so the
    // severity is a draw from 1 to 31 plus one from 0 to 100. A score of 0 or less is no critical
    // and makes no more draws. The two uniform draws stand in separate statements because the
    // order of operands within one sum is not fixed.
    static int32_t severity(Draws& d, int32_t chance) {
        const int32_t score = chance - d.percentile();
        if (score <= 0) return -1;
        const double first = d.uniform(1.0, score + 1);
        return int32_t(first + d.uniform(0.0, 100.0));
    }
    // Goes straight to resolveHit, so the first draw after seeding is the chance roll, as
    // severity() assumes.
    uint16_t effects(uint32_t sd) {
        seed(sd);
        CombatMessage m = message(*a, t, *w);
        m.location = 9;
        Combat::resolveHit(m, 1.0f);
        return m.critical.hitEffects;
    }
};

TEST_F(CriticalScene, BetterCriticalsAndHeavyHanded) {
    // Severities 59 to 69 knock out; betterCriticals lifts them to 70 and more.
    const uint32_t lifted = findSeed([](Draws& d) {
        const int32_t s = severity(d, 50);
        return s >= 59 && s <= 69;
    });
    EXPECT_EQ(effects(lifted), CriticalRecord::knockout);
    a->attributes.perks[Perks::betterCriticals] = 1;
    EXPECT_EQ(effects(lifted), CriticalRecord::megaDamage);
    // The perk is taken off again, since it would raise the severity and spoil the check of
    // heavyHanded.
    a->attributes.perks[Perks::betterCriticals] = 0;
    // heavyHanded draws the severity again between 1 and itself.
    const uint32_t lowered = findSeed([](Draws& d) {
        const int32_t s = severity(d, 50);
        // The extra uniform call is the redraw that heavyHanded makes, directly after the draws of
        // severity(). The seed must give at least 70 without the trait and less than 70 with it,
        // so that the trait alone changes the effect.
        return s >= 70 && s <= 100 && int32_t(d.uniform(1.0, s)) < 70;
    });
    EXPECT_EQ(effects(lowered), CriticalRecord::megaDamage);
    a->attributes.oTraits[OTraits::heavyHanded] = 1;
    EXPECT_EQ(effects(lowered), CriticalRecord::knockout);
    // No critical: the chance roll alone, then the round.
    const uint32_t none = findSeed([](Draws& d) { return severity(d, 50) < 0; });
    EXPECT_EQ(effects(none), 0);
    EXPECT_EQ(state(), Draws(none).after(2));
}

TEST_F(CriticalScene, TheSnipersLuckDrawOnlyWhenItQualifies) {
    a->attributes.perks[Perks::sniper] = 1;
    a->attributes.stats[Stats::luck] = 10;
    // A seed that gives no critical by itself, so that a critical under "Long" can come from the
    // perk alone. Under "Short" the luck check is not even asked, and the draws are those of a
    // plain hit.
    const uint32_t none = findSeed([](Draws& d) { return severity(d, 50) < 0; });
    w->mode.rangeClass = "Short";
    effects(none);
    EXPECT_TRUE(a->effects.empty());
    EXPECT_EQ(state(), Draws(none).after(2));
    // A passed luck check draws a new score of 1 to 99: always critical.
    w->mode.rangeClass = "Long";
    EXPECT_NE(effects(none), 0);
    EXPECT_EQ(a->effects, std::vector<std::string>{"check luck"});
}

// ---------------------------------------------------------------------------
// Applying the effects

TEST_F(AttackScene, ApplyCriticalEffects) {
    struct Case {
        const char* name;
        uint16_t bits;
        std::function<void(Fighter&)> setup;
        uint16_t kept;
        uint32_t extraAfter;  // from 0xFF
        int32_t amount;
    };
    // The setups make the fighter resist an effect, and a resisted effect must have its bit
    // cleared. In extraEffects the low byte holds the injury result and the 16 bits above it the
    // amount. 70000 is therefore stored as 70000 - 65536 = 4464, while the returned amount stays
    // 70000. Damage bits pass through unchanged.
    const Case cases[] = {
        {"knock over", CriticalRecord::knockOver, nullptr, CriticalRecord::knockOver, 0xFF, 0},
        {"knock over the fallen", CriticalRecord::knockOver, [](Fighter& f) { f.fallen = true; }, 0, 0xFF, 0},
        {"injury", CriticalRecord::noText, nullptr, CriticalRecord::noText, 0x01, 0},
        {"injured already", CriticalRecord::noText, [](Fighter& f) { f.injureFlags = 1; }, 0, 0xFF, 0},
        {"drops", CriticalRecord::dropWeapon | CriticalRecord::dropWeaponToo, nullptr,
         CriticalRecord::dropWeapon | CriticalRecord::dropWeaponToo, 0xFF, 0},
        {"holds on", CriticalRecord::dropWeapon | CriticalRecord::dropWeaponToo, [](Fighter& f) { f.dropFlags = 1; },
         0, 0xFF, 0},
        {"knockout", CriticalRecord::knockout, nullptr, CriticalRecord::knockout, 0xFF, 0},
        {"knockout resisted", CriticalRecord::knockout, [](Fighter& f) { f.knockOutFlags = 1; }, 0, 0xFF, 0},
        {"weapon destroyed", CriticalRecord::weaponDamage, [](Fighter& f) { f.extra = 7; },
         CriticalRecord::weaponDamage, 0xFF | 7u << 8, 7},
        {"large amount", CriticalRecord::weaponDamage, [](Fighter& f) { f.extra = 70000; },
         CriticalRecord::weaponDamage, 0xFF | (70000u & 0xFFFF) << 8, 70000},
        {"weapon holds", CriticalRecord::weaponDamage, [](Fighter& f) {
             f.extra = 7;
             f.destroyFlags = 1;
         }, 0, 0xFF, 0},
        {"damage bits only", CriticalRecord::doubleDamage | CriticalRecord::bypassArmour, nullptr,
         CriticalRecord::doubleDamage | CriticalRecord::bypassArmour, 0xFF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fighter* f = at(Vec3(30.0f, 0.0f, 30.0f));
        f->hand = 1;
        if (c.setup) c.setup(*f);
        CriticalRecord r;
        r.hitEffects = c.bits;
        // The bit above the amount field is a marker: the checks require it to survive, so writing
        // the amount may not spill over.
        r.extraEffects = 0xFF | 0x1000000;
        EXPECT_EQ(Combat::applyCriticalEffects(r, f->selfHandle, 3), c.amount);
        EXPECT_EQ(r.hitEffects, c.kept);
        EXPECT_EQ(r.extraEffects, c.extraAfter | 0x1000000);
    }
    // The operations asked, in order.
    Fighter* f = at(Vec3(30.0f, 0.0f, 30.0f));
    f->hand = 1;
    CriticalRecord r;
    // Sets all nine low bits at once, to pin the order of the calls: injury, the hand in use, the
    // other hand, the knockout, and the weapon last.
    r.hitEffects = 0x1FF;
    Combat::applyCriticalEffects(r, f->selfHandle, 4);
    EXPECT_EQ(f->effects, (std::vector<std::string>{"injure 4", "dropHand 1", "dropHand 0", "knockOut",
                                                    "destroyHandWeapon 1"}));
    // Nothing set: nothing asked.
    Fighter* g = at(Vec3(30.0f, 0.0f, 30.0f));
    CriticalRecord none;
    EXPECT_EQ(Combat::applyCriticalEffects(none, g->selfHandle, 4), 0);
    EXPECT_TRUE(g->effects.empty());
}

TEST_F(AttackScene, ApplyFumbleEffects) {
    world_test::TestEntity* magazine = world_test::make<world_test::TestEntity>("ammo");
    magazine->alive = false;
    struct Case {
        const char* name;
        uint8_t bits;
        std::function<void(AttackScene&)> setup;
        uint8_t kept;
        int32_t amount;
    };
    // Returns a setup that loads the weapon with a magazine of the given count; count is copied,
    // as the setup runs later.
    const auto ammo = [magazine](int32_t count) {
        return [magazine, count](AttackScene& s) {
            magazine->count = count;
            s.w->magazine = magazine->selfHandle;
        };
    };
    // A fumble that cannot take place has its bit cleared, as with an empty magazine or a weapon
    // that does not fire. Amounts add up when two effects do damage: hitSelf and
    // fumbleWeaponDamage with 6 each give 12.
    const Case cases[] = {
        {"fumble", CriticalRecord::fumble, nullptr, CriticalRecord::fumble, 0},
        {"lose ammo", CriticalRecord::loseAmmo, nullptr, CriticalRecord::loseAmmo, 0},
        {"nothing to lose", CriticalRecord::loseAmmo, [](AttackScene& s) { s.w->fires = false; }, 0, 0},
        {"drop ammo", CriticalRecord::dropAmmo, ammo(5), CriticalRecord::dropAmmo, 0},
        {"empty magazine", CriticalRecord::dropAmmo, ammo(0), 0, 0},
        {"no magazine", CriticalRecord::dropAmmo, nullptr, 0, 0},
        {"lose points", CriticalRecord::loseAP, nullptr, CriticalRecord::loseAP, 0},
        {"drop weapon", CriticalRecord::fumbleDropWeapon, nullptr, CriticalRecord::fumbleDropWeapon, 0},
        {"keep weapon", CriticalRecord::fumbleDropWeapon, [](AttackScene& s) { s.a->dropFlags = 1; }, 0, 0},
        {"hit self", CriticalRecord::hitSelf, [](AttackScene& s) { s.a->extra = 4; }, CriticalRecord::hitSelf, 4},
        {"miss self", CriticalRecord::hitSelf, [](AttackScene& s) {
             s.a->extra = 4;
             s.a->selfFlags = 1;
         }, 0, 0},
        {"break weapon", CriticalRecord::fumbleWeaponDamage, [](AttackScene& s) { s.a->extra = 9; },
         CriticalRecord::fumbleWeaponDamage, 9},
        {"critical self", CriticalRecord::criticalSelf, [](AttackScene& s) { s.a->extra = 6; },
         CriticalRecord::criticalSelf, 6},
        {"hit and break", CriticalRecord::hitSelf | CriticalRecord::fumbleWeaponDamage,
         [](AttackScene& s) { s.a->extra = 6; }, CriticalRecord::hitSelf | CriticalRecord::fumbleWeaponDamage, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share this one scene, so what a setup may have changed is put back first; a new
        // setup field needs a reset here too.
        a->extra = 0;
        a->dropFlags = a->selfFlags = 0;
        a->paid = 0.0f;
        w->fires = true;
        w->magazine = EntityHandle();
        magazine->position = Vec3(50.0f, 0.0f, 50.0f);
        if (c.setup) c.setup(*this);
        CriticalRecord r;
        r.fumbleEffects = c.bits;
        EXPECT_EQ(Combat::applyFumbleEffects(r, a->selfHandle), c.amount);
        EXPECT_EQ(r.fumbleEffects, c.kept);
        EXPECT_EQ(r.extraEffects >> 8, uint32_t(c.amount));
        if (c.bits & CriticalRecord::loseAP) {
            EXPECT_EQ(a->paid, -100.0f);
        }
        if (c.kept & CriticalRecord::dropAmmo) {
            // The magazine started at (50, 0, 50), so finding it at the attacker's position shows
            // that it was dropped there.
            EXPECT_EQ(magazine->position, a->position);
        }
    }
    CriticalRecord none;
    EXPECT_EQ(Combat::applyFumbleEffects(none, a->selfHandle), 0);
}

TEST_F(AttackScene, FumbleRollSetsNothing) {
    CriticalRecord r;
    // Low, middle and top severities leave the record at its defaults, so callers get no fumble
    // effect from this roll.
    for (int32_t severity : {1, 50, 100}) Combat::fumbleRoll(r, severity, true, false);
    EXPECT_EQ(r, CriticalRecord());
}

// ---------------------------------------------------------------------------
// Determinism

TEST_F(AttackScene, TheSameAttackFromTheSameStateResolvesAlike) {
    a->attributes.skills[Skills::smallGuns] = 80;
    a->attributes.derived[Derived::criticalChance] = 30;
    w->mode.spread = "Burst";
    w->low = 5;
    w->high = 25;
    w->variant = "Ball";
    t->attributes.derived[Derived::normalThresh] = 2;
    Fighter* b = at(Vec3(24.0f, 0.0f, 11.0f));
    Fighter* c = at(Vec3(22.0f, 0.0f, 8.0f));
    struct Outcome {
        CombatMessage message;
        std::vector<std::pair<int32_t, int32_t>> received;  // amount, rounds
        std::vector<uint16_t> critical;
        uint32_t state;
    };
    // Plays the whole attack from the same seed. The lists must be emptied first, or the second
    // run would also count the hits of the first. Hits are gathered in the fixed order t, b, c, so
    // that the two results compare item by item.
    const auto run = [&]() {
        for (Fighter* f : {t, b, c}) f->taken.clear();
        seed(424242);
        Outcome o;
        o.message = message(*a, t, *w, 30);
        Combat::resolveAttack(o.message, String("Burst"));
        for (Fighter* f : {t, b, c})
            for (const CombatMessage& m : f->taken) {
                o.received.emplace_back(m.amount, m.rounds);
                o.critical.push_back(m.critical.hitEffects);
            }
        o.state = state();
        return o;
    };
    const Outcome first = run(), second = run();
    // Guards against an empty comparison: two runs that hit nobody would agree without testing the
    // damage.
    EXPECT_FALSE(first.received.empty());
    EXPECT_EQ(first.received, second.received);
    EXPECT_EQ(first.critical, second.critical);
    // An equal final state shows that both runs made the same number of draws, which the hits
    // alone would not reveal.
    EXPECT_EQ(first.state, second.state);
    EXPECT_EQ(first.message.rounds, second.message.rounds);
    EXPECT_EQ(first.message.amount, second.message.amount);
    EXPECT_EQ(first.message.critical, second.message.critical);
}

}  // namespace
