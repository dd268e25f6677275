// The attack check and the hit chances on small maps: each failure bit on
// its own, the fire arc of each spread, the terms of the chance against a
// baseline, and the stray and spray variants.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "combat_test_kit.h"
#include "model/options/options.h"
#include "model/core/tables.h"

using namespace combat_test;

namespace {

// The duel: perception 10 leaves no range penalty at these distances.
// Against a living target of T's box the armour (-15) and the size bonus
// (+15) cancel, so the baseline chance is the skill, 50.
class ChanceScene : public DuelScene {
public:
    AttackCheck check(Entity& target, bool allowBusy = false, bool pointAttack = false) {
        return Combat::checkAttack(*a, target, target.position, *w, String(), allowBusy, pointAttack);
    }
    int32_t raw() { return Combat::chanceToHit(*a, *t, t->position, *w, String()).rawChance; }
};

TEST_F(ChanceScene, EachFailureBitOnItsOwn) {
    struct Case {
        const char* name;
        std::function<void(ChanceScene&)> setup;
        bool allowBusy;
        uint16_t bits;
    };
    const Case cases[] = {
        {"nothing wrong", nullptr, false, 0},
        // A wall across the line of the eyes, under nobody's feet.
        {"blocked", [](ChanceScene& s) { s.object(MapBox{60, 0, 20, 61, 12, 60}); }, false, AttackCheck::blocked},
        {"see-through objects do not block",
         [](ChanceScene& s) { s.object(MapBox{60, 0, 20, 61, 12, 60}, 0x8); }, false, 0},
        {"target dead", [](ChanceScene& s) { s.t->alive = false; }, false, AttackCheck::targetDead},
        {"not a weapon", [](ChanceScene& s) { s.w->weapon = false; }, false, AttackCheck::badWeapon},
        {"mode disabled", [](ChanceScene& s) { s.w->mode.enable = 0; }, false, AttackCheck::badWeapon},
        {"item use refused", [](ChanceScene& s) { s.a->useFlags = 1; }, false, AttackCheck::badWeapon},
        {"no ammunition", [](ChanceScene& s) { s.w->loaded = false; }, false, AttackCheck::noAmmunition},
        {"out of range", [](ChanceScene& s) { s.w->range = 8.9f; }, false, AttackCheck::outOfRange},
        {"in range at 9", [](ChanceScene& s) { s.w->range = 9.0f; }, false, 0},
        {"busy", [](ChanceScene& s) { s.a->animation = "Reload"; }, false, AttackCheck::badSequence},
        {"busy allowed", [](ChanceScene& s) { s.a->animation = "Reload"; }, true, 0},
        {"breathing", [](ChanceScene& s) { s.a->animation = "Breathe"; }, false, 0},
        {"climbing", [](ChanceScene& s) { s.a->climbing = true; }, true, AttackCheck::badSequence},
        {"points short", [](ChanceScene& s) { s.a->points = 3.5f; }, false, AttackCheck::notEnoughActionPoints},
        {"points exact", [](ChanceScene& s) { s.a->points = 4.0f; }, false, 0},
        {"both arms", [](ChanceScene& s) { s.a->rightArm = s.a->leftArm = true; }, false, AttackCheck::tooInjured},
        {"one arm", [](ChanceScene& s) { s.a->leftArm = true; }, false, 0},
        {"unconscious", [](ChanceScene& s) { s.a->unconscious = true; }, false, AttackCheck::tooInjured},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh<ChanceScene> scene;
        scene.SetUp();
        if (c.setup) c.setup(scene);
        const AttackCheck r = scene.check(*scene.t, c.allowBusy);
        EXPECT_EQ(r.failureBits, c.bits);
        EXPECT_EQ(r.chance, 0);
        EXPECT_EQ(r.rawChance, 0);
    }
}

TEST_F(ChanceScene, BadTargetIsTheAttackerTheWeaponOrWhatNeverLived) {
    EXPECT_EQ(check(*a).failureBits, AttackCheck::badTarget);
    // The weapon is no living target: only a point attack leaves it alone.
    EXPECT_EQ(check(*w, false, true).failureBits, AttackCheck::badTarget);
    EXPECT_EQ(check(*w).failureBits, AttackCheck::badTarget);
    // A thing that never lived (a chest) is no target, not a dead one.
    t->actor = false;
    t->alive = false;
    EXPECT_EQ(check(*t).failureBits, AttackCheck::badTarget);
    t->actor = true;
    // A point attack is never blocked and never at a dead target.
    object(MapBox{60, 0, 20, 61, 12, 60});
    t->alive = false;
    EXPECT_EQ(check(*t, false, true).failureBits, 0);
}

TEST_F(ChanceScene, ClampedChanceAndRawSum) {
    struct Case {
        int32_t skill;
        int32_t accuracy;
        uint8_t chance;
        int16_t raw;
    };
    const Case cases[] = {
        {50, 0, 50, 50},       {50, 45, 95, 95},       {50, 44, 94, 94},     {50, 46, 95, 96},
        {50, -50, 0, 0},       {50, -51, 0, -1},       {50, 70000, 95, int16_t(70050 - 65536)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accuracy);
        a->attributes.skills[Skills::smallGuns] = c.skill;
        w->mode.accuracyBonus = c.accuracy;
        const AttackCheck r = Combat::chanceToHit(*a, *t, t->position, *w, String());
        EXPECT_EQ(r.chance, c.chance);
        EXPECT_EQ(r.rawChance, c.raw);
        EXPECT_EQ(r.failureBits, 0);
    }
}

TEST_F(ChanceScene, HitChanceIsTheActiveWeaponAtTheTarget) {
    w->mode.accuracyBonus = 7;
    EXPECT_EQ(Combat::hitChance(*a, *t), Combat::chanceToHit(*a, *t, t->position, *w, String()));
    EXPECT_EQ(Combat::hitChance(*a, *t).chance, 57);
    // Targets all round, above and below: the arc never refuses them.
    for (const Vec3& p : {Vec3(10.0f, 8.0f, 10.5f), Vec3(2.0f, 0.0f, 3.0f), Vec3(10.0f, -6.0f, 10.0f),
                          Vec3(30.0f, 0.0f, -5.0f), Vec3(10.0f, 0.0f, 10.0f)}) {
        t->position = p;
        t->updateMapBounds();
        EXPECT_FALSE(Combat::hitChance(*a, *t).failureBits & AttackCheck::outOfRange) << p.x << " " << p.z;
    }
    // Without a weapon in hand the null entity answers: no weapon.
    a->weapon = EntityHandle();
    EXPECT_TRUE(Combat::hitChance(*a, *t).failureBits & AttackCheck::badWeapon);
}

TEST_F(ChanceScene, FireArcBySpread) {
    struct Case {
        const char* spread;
        double f;  // the angle between target and aim point, in half turns
        bool out;
    };
    const Case cases[] = {
        {"None", 0.13, false},  {"None", 0.15, true},  {"Straight", 0.15, true}, {"Burst", 0.15, false},
        {"Burst", 0.18, false}, {"Burst", 0.20, true}, {"Spray", 0.20, false},   {"Spray", 0.32, false},
        {"Spray", 0.34, true},  {"Cone", 0.15, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.spread) + " " + std::to_string(c.f));
        w->mode.spread = c.spread;
        const double angle = c.f * 3.14159265358979323846;
        const Vec3 aim(float(10.0 + 10.0 * std::cos(angle)), 0.0f, float(10.0 + 10.0 * std::sin(angle)));
        const AttackCheck r = Combat::chanceToHit(*a, *t, aim, *w, String());
        EXPECT_EQ((r.failureBits & AttackCheck::outOfRange) != 0, c.out);
    }
    // The arc clears an out-of-range bit only the range did not set.
    w->range = 1.0f;
    w->mode.spread = "None";
    EXPECT_TRUE(Combat::chanceToHit(*a, *t, t->position, *w, String()).failureBits & AttackCheck::outOfRange);
}

TEST_F(ChanceScene, TermsAgainstTheBaseline) {
    ASSERT_EQ(raw(), 50);
    struct Case {
        const char* name;
        std::function<void(ChanceScene&)> setup;
        int32_t delta;
    };
    const auto light = [](float level) { return [level](ChanceScene&) { theWorld->lightLevel = level; }; };
    const auto place = [](Entity& e, const Vec3& p) {
        e.position = p;
        e.updateMapBounds();
    };
    const Case cases[] = {
        {"light 0.4f", light(0.4f), -25},
        {"light 0.6f", light(0.6f), -10},
        {"light 0.8f", light(0.8f), 0},
        {"light 0.39999998f", light(0.39999998f), -40},
        {"night vision lifts 0.2 to 0.4f", [](ChanceScene& s) {
             theWorld->lightLevel = 0.2f;
             s.a->attributes.perks[Perks::nightVision] = 1;
         }, -25},
        {"night scope", [](ChanceScene& s) {
             theWorld->lightLevel = 0.1f;
             s.w->perk = "Night Scope";
         }, 0},
        {"flag 16 on the attacker", [](ChanceScene& s) {
             theWorld->lightLevel = 0.1f;
             s.a->attributes.oTraits[16] = 1;
         }, 0},
        {"flag 16 on the target", [](ChanceScene& s) {
             theWorld->lightLevel = 0.1f;
             s.t->attributes.oTraits[16] = 1;
         }, 0},
        {"living armour", [](ChanceScene& s) { s.t->attributes.derived[Derived::armorClass] = 40; }, 0},
        {"dead armour", [](ChanceScene& s) {
             s.t->attributes.derived[Derived::armorClass] = 40;
             s.t->alive = false;
         }, -25},
        {"object armour", [](ChanceScene& s) {
             s.t->actor = false;
             s.t->alive = false;
             s.t->attributes.derived[Derived::armorClass] = 3;
         }, 12},
        {"volume 82", [](ChanceScene& s) {
             s.t->bounds = MapBox{0, 0, 0, 41, 2, 1};
             s.t->updateMapBounds();
         }, 0},
        {"volume 81", [](ChanceScene& s) {
             s.t->bounds = MapBox{0, 0, 0, 9, 9, 1};
             s.t->updateMapBounds();
         }, -15},
        {"a 3-unit drop", [place](ChanceScene& s) { place(*s.a, Vec3(10.0f, 3.0f, 10.0f)); }, 1},
        {"a 2.9-unit drop", [place](ChanceScene& s) { place(*s.a, Vec3(10.0f, 2.9f, 10.0f)); }, 0},
        {"a 120-unit drop", [place](ChanceScene& s) {
             place(*s.a, Vec3(10.0f, 120.0f, 10.0f));
             s.w->range = 500.0f;
             s.a->attributes.stats[Stats::perception] = 100;
         }, 30},
        {"trait flag 24", [](ChanceScene& s) { s.a->attributes.oTraits[24] = 1; }, 15},
        {"accuracy", [](ChanceScene& s) { s.w->mode.accuracyBonus = -7; }, -7},
        {"called eyes", nullptr, 0},
        {"moving vehicle", [](ChanceScene& s) {
             Fighter* v = s.at(Vec3(40.0f, 0.0f, 40.0f));
             v->moving = true;
             s.a->vehicle = v->selfHandle;
         }, -10},
        {"standing vehicle", [](ChanceScene& s) { s.a->vehicle = s.at(Vec3(40.0f, 0.0f, 40.0f))->selfHandle; }, 0},
        {"gunner", [](ChanceScene& s) {
             Fighter* v = s.at(Vec3(40.0f, 0.0f, 40.0f));
             v->moving = true;
             s.a->vehicle = v->selfHandle;
             s.a->attributes.perks[Perks::gunner] = 1;
         }, 0},
        {"target immobile", [](ChanceScene& s) { s.t->immobile = true; }, 40},
        {"target leg", [](ChanceScene& s) { s.t->rightLeg = true; }, 20},
        {"target leg and winded", [](ChanceScene& s) {
             s.t->leftLeg = true;
             s.t->winded = true;
         }, 30},
        {"target immobile and concussed", [](ChanceScene& s) {
             s.t->immobile = true;
             s.t->concussed = true;
         }, 50},
        {"attacker arm", [](ChanceScene& s) { s.a->rightArm = true; }, -20},
        {"attacker both arms and blind", [](ChanceScene& s) {
             s.a->rightArm = s.a->leftArm = s.a->blind = true;
         }, -70},
        {"attacker concussed", [](ChanceScene& s) { s.a->concussed = true; }, -30},
        {"prone target far off", [](ChanceScene& s) { s.t->stance = 2; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh<ChanceScene> s;
        s.SetUp();
        int32_t got = 0;
        if (c.setup) {
            c.setup(s);
            got = s.raw();
            EXPECT_EQ(got, 50 + c.delta);
        } else {
            got = Combat::chanceToHit(*s.a, *s.t, s.t->position, *s.w, String("Eyes")).rawChance;
            EXPECT_EQ(got, 50 - Tables::bodyLocationPenalty(String("Eyes")));
            EXPECT_GT(Tables::bodyLocationPenalty(String("Eyes")), 0);
        }
    }
}

TEST_F(ChanceScene, RangePenaltyByRangeClass) {
    struct Case {
        const char* rangeClass;
        float gap;  // between the footprints; R is 1.5 times it
        int32_t perception;
        int32_t penalty;
    };
    const Case cases[] = {
        {"Long", 5.9f / 1.5f, 2, 23},    {"Long", 5.9f / 1.5f, 10, 23}, {"Long", 4.0f, 2, 0},
        {"Long", 4.0f, 1, 8},            {"Scoped", 6.5f, 2, 39},       {"Scoped", 7.0f, 2, 2},
        {"", 9.0f, 5, 14},               {"Short", 9.0f, 2, 38},        {"", 9.0f, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rangeClass) + " " + std::to_string(c.gap));
        t->position = Vec3(10.0f + c.gap + 1.0f, 0.0f, 10.0f);
        t->updateMapBounds();
        w->mode.rangeClass = c.rangeClass;
        a->attributes.stats[Stats::perception] = c.perception;
        EXPECT_EQ(raw(), 50 - c.penalty);
    }
    // sharpshooter counts twice in the reach.
    a->attributes.stats[Stats::perception] = 2;
    a->attributes.perks[Perks::sharpshooter] = 1;
    w->mode.rangeClass = "Short";
    EXPECT_EQ(raw(), 50 - 22);
}

TEST_F(ChanceScene, SamePositionIsCloseAndProne) {
    t->position = a->position;
    t->updateMapBounds();
    t->stance = 2;
    w->mode.rangeClass = "Long";
    a->attributes.stats[Stats::perception] = 0;
    const AttackCheck r = Combat::chanceToHit(*a, *t, t->position, *w, String());
    EXPECT_EQ(r.rawChance, 50 + 30 + 20);
    EXPECT_EQ(r.chance, 95);
    EXPECT_EQ(r.failureBits, 0);
}

TEST_F(ChanceScene, CoverFromZeroToFourLines) {
    // A target 30 units tall at (20, 0, 10): cover lines from its corners at
    // the floor and from its centre 10 and 20 up, all to (17, 0, 10).
    t->bounds = MapBox{0, 0, 0, 4, 30, 4};
    t->updateMapBounds();
    const int32_t base = raw();
    // Each object crosses one more of the lines: the high one, the middle
    // one, one floor line at the target's far corner, then everything.
    const MapBox walls[] = {
        {77, 12, 30, 78, 30, 50},
        {77, 4, 30, 78, 10, 50},
        {84, 0, 38, 86, 3, 40},
        {72, 0, 30, 73, 25, 50},
    };
    const int32_t cover[] = {7, 15, 22, 30};
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        object(walls[i]);
        EXPECT_EQ(raw(), base - cover[i]);
    }
    // Within 3 units no lines are traced: only the close bonus changes.
    a->position = Vec3(17.5f, 0.0f, 10.0f);
    a->updateMapBounds();
    EXPECT_EQ(raw(), base + 30);
}

TEST_F(ChanceScene, ObstructionCountsWhatTheLineCrosses) {
    // Actors and see-through objects on the line cost 5 each, up to 20.
    const int32_t base = raw();
    object(MapBox{50, 0, 20, 51, 12, 60}, 0x8);
    EXPECT_EQ(raw(), base - 5);
    at(Vec3(14.0f, 0.0f, 9.5f));
    EXPECT_EQ(raw(), base - 10);
    for (int32_t x : {60, 62, 64}) object(MapBox{x, 0, 20, x + 1, 12, 60}, 0x8);
    EXPECT_EQ(raw(), base - 20);
}

TEST_F(ChanceScene, DifficultyBySide) {
    struct Case {
        int32_t difficulty;
        int32_t attackerPlayer, targetPlayer;
        int32_t delta;
    };
    const Case cases[] = {
        {3, 1, 2, -20}, {3, 2, 1, 20}, {0, 1, 2, 8},  {0, 2, 1, -8}, {2, 1, 2, -8},
        {1, 1, 2, 0},   {3, 1, 1, 0},  {3, 2, 2, 0},  {3, 1, 7, 0},  {3, -1, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.difficulty) + ": " + std::to_string(c.attackerPlayer) + " at " +
                     std::to_string(c.targetPlayer));
        options.game.difficulty = c.difficulty;
        a->playerIndex = c.attackerPlayer;
        t->playerIndex = c.targetPlayer;
        EXPECT_EQ(raw(), 50 + c.delta);
    }
}

TEST_F(ChanceScene, AnImmobileAttackerSaysSoAndGoesOn) {
    a->immobile = true;
    World::textQueue().clear();
    EXPECT_EQ(raw(), 50);
    ASSERT_EQ(World::textQueue().size(), 1u);
    EXPECT_NE(std::string(World::textQueue().front().text.c_str()).find("Immobile attacker not allowed?!"),
              std::string::npos);
}

// The stray chance of a bystander B of a burst aimed at a point p on the
// line from A: skill 100 leaves no skill gap, B's armour class is 0 and
// its box gives the size bonus.
class StrayScene : public ChanceScene {
public:
    void SetUp() override {
        ChanceScene::SetUp();
        a->attributes.skills[Skills::smallGuns] = 100;
        w->mode.spread = "Burst";
    }
    AttackCheck stray(const Vec3& p) { return Combat::strayHitChance(*a, p, *t, *w); }
};

TEST_F(StrayScene, LineBonusAndCaps) {
    // L = 9 (entity distance), D = 5: line bonus 100 x 0.8; 15 + 80 = 95.
    AttackCheck r = stray(Vec3(15.0f, 0.0f, 10.0f));
    EXPECT_EQ(r.rawChance, 95);
    EXPECT_EQ(r.chance, 40);
    EXPECT_EQ(r.failureBits, 0);
    // D = 4.4: twice the aim distance falls short of L, out of range.
    EXPECT_TRUE(stray(Vec3(14.4f, 0.0f, 10.0f)).failureBits & AttackCheck::outOfRange);
    EXPECT_FALSE(stray(Vec3(14.6f, 0.0f, 10.0f)).failureBits & AttackCheck::outOfRange);
    // Beyond the bystander: ratio 1, line bonus 100.
    r = stray(Vec3(25.0f, 0.0f, 10.0f));
    EXPECT_EQ(r.rawChance, 115);
    EXPECT_EQ(r.failureBits, 0);
    // A poor shot: skill 40 leaves a gap of 60.
    a->attributes.skills[Skills::smallGuns] = 40;
    EXPECT_EQ(stray(Vec3(25.0f, 0.0f, 10.0f)).rawChance, 55);
}

TEST_F(StrayScene, InjuredArmsSprayMoreBulletsAround) {
    const Vec3 p(25.0f, 0.0f, 10.0f);
    const int32_t base = stray(p).rawChance;
    a->rightArm = true;
    EXPECT_EQ(stray(p).rawChance, base + 20);
    a->leftArm = true;
    EXPECT_EQ(stray(p).rawChance, base + 80);
    t->attributes.derived[Derived::armorClass] = 30;
    EXPECT_EQ(stray(p).rawChance, base + 50);
}

TEST_F(StrayScene, AimAtTheAttackersOwnPosition) {
    // D = 0: out of range and no line bonus instead of a division by zero.
    const AttackCheck r = stray(a->position);
    EXPECT_TRUE(r.failureBits & AttackCheck::outOfRange);
    EXPECT_EQ(r.rawChance, 15);
}

TEST_F(StrayScene, CloseCrouchingFriendsAreShotOver) {
    // B 1.5 from A (entity distance), the aim 3 out: |L - D| < 3.
    t->position = Vec3(12.5f, 0.0f, 10.0f);
    t->updateMapBounds();
    const Vec3 p(13.0f, 0.0f, 10.0f);
    EXPECT_FALSE(stray(p).failureBits & AttackCheck::outOfRange);
    t->stance = 1;
    EXPECT_TRUE(stray(p).failureBits & AttackCheck::outOfRange);
    t->playerIndex = 2;  // a crouching stranger is in the way
    EXPECT_FALSE(stray(p).failureBits & AttackCheck::outOfRange);
}

TEST_F(ChanceScene, SprayChance) {
    w->mode.spread = "Spray";
    a->attributes.skills[Skills::smallGuns] = 90;
    AttackCheck r = Combat::sprayHitChance(*a, t->position, *t, *w);
    EXPECT_EQ(r.chance, 70);
    EXPECT_EQ(r.rawChance, 90);
    EXPECT_EQ(r.failureBits, 0);
    a->attributes.skills[Skills::smallGuns] = 60;
    EXPECT_EQ(Combat::sprayHitChance(*a, t->position, *t, *w).chance, 60);
    // Beyond the spray's arc: the check alone, chance 0.
    const double angle = 0.34 * 3.14159265358979323846;
    const Vec3 wide(float(10.0 + 10.0 * std::cos(angle)), 0.0f, float(10.0 + 10.0 * std::sin(angle)));
    r = Combat::sprayHitChance(*a, wide, *t, *w);
    EXPECT_EQ(r, (AttackCheck{0, 0, AttackCheck::outOfRange}));
    // A prone friend beside the shooter.
    t->position = Vec3(12.0f, 0.0f, 10.0f);
    t->updateMapBounds();
    EXPECT_EQ(Combat::sprayHitChance(*a, Vec3(30.0f, 0.0f, 10.0f), *t, *w).failureBits, 0);
    t->stance = 2;
    EXPECT_EQ(Combat::sprayHitChance(*a, Vec3(30.0f, 0.0f, 10.0f), *t, *w),
              (AttackCheck{0, 0, AttackCheck::outOfRange}));
    // The shooter itself fails the check.
    EXPECT_EQ(Combat::sprayHitChance(*a, Vec3(30.0f, 0.0f, 10.0f), *a, *w).failureBits, AttackCheck::badTarget);
}

TEST_F(ChanceScene, SharedGeometry) {
    EXPECT_FLOAT_EQ(Combat::footprintRadius(*t), 0.5f);
    EXPECT_EQ(Combat::eyePoint(*t), Vec3(20.0f, 1.9f, 10.0f));
    EXPECT_FLOAT_EQ(Combat::entityDistance(*a, *t), 9.0f);
    EXPECT_EQ(Combat::entityDistance(*a, *a), 0.0f);
    // Touching footprints are 0.001 apart, never 0 or less.
    t->position = Vec3(10.9f, 0.0f, 10.0f);
    EXPECT_FLOAT_EQ(Combat::entityDistance(*a, *t), 0.001f);
    EXPECT_FLOAT_EQ(Combat::pointDistance(*a, Vec3(14.0f, 0.0f, 10.0f)), 3.5f);
    EXPECT_EQ(Combat::pointDistance(*a, Vec3(10.25f, 0.0f, 10.0f)), 0.25f);
    // (0, 0, 0) is the unset point: distance 0 wherever the attacker is.
    EXPECT_EQ(Combat::pointDistance(*a, Vec3()), 0.0f);
    EXPECT_EQ(Combat::searchPoint(Vec3(1.3f, -0.3f, 2.24f)), (Integer3{5, -1, 8}));
}

}  // namespace
