/*
 * Checks how an actor's action points and statistics change, by setting raw fields, calling one
 * method and reading the result back through accessors. The world's realTime is 1 for real-time
 * play and 0 for turn-based play, and the point tests switch it because regain, refill and cost
 * depend on it. Statistics start in the base block, and modifiers are added to the derived base to
 * give the current block, so a value written straight into the current block lasts only until the
 * next derivation. Random results are checked against a copy of the world's generator or its seed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/model/entity/entity_test_util.h"
#include "tests/model/entity/actor/actor_test_kit.h"
#include "model/world/world-file.h"

namespace {

using actor_test::ActorWorldTest;
using world_test::make;
using world_test::TestEntity;

// Adds nothing to the fixture; the separate name groups the action point tests apart from the
// statistics tests further down.
class ActorPoints : public ActorWorldTest {};

// The two paths differ below 0.05: addActionPoints drops a total of 0.04 to 0, while a negative
// share leaves 0.03 standing. The negative share is also taken in points, not as a fraction of the
// maximum: 0.05 - 0.02 gives 0.03, whereas 2% of 10 would have emptied the purse.
TEST_F(ActorPoints, AddAndNegativeShareClamp) {
    struct Case {
        const char* what;
        float start, amount;
        bool regain;  // through regainActionPoints (a negative share)
        float expected;
    };
    const Case cases[] = {
        {"0 + 0.04 is below 0.05", 0.0f, 0.04f, false, 0.0f},
        {"0 + 0.05 stays", 0.0f, 0.05f, false, 0.05f},
        {"above the maximum clamps", 9.0f, 5.0f, false, 10.0f},
        {"below 0 clamps", 3.0f, -5.0f, false, 0.0f},
        {"negative share skips the 0.05 rule", 0.05f, -0.02f, true, 0.03f},
        {"negative share clamps at 0", 1.0f, -2.0f, true, 0.0f},
    };
    // One actor serves all rows, so each row must set its own starting points first.
    Actor* a = livingActor(10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        a->status_.actionPoints = c.start;
        if (c.regain)
            a->regainActionPoints(c.amount);
        else
            a->addActionPoints(c.amount);
        EXPECT_FLOAT_EQ(a->actionPoints(), c.expected);
    }
}

// A positive share is a fraction of the maximum, so the number of passes to fill the purse is the
// same for all three actors.
TEST_F(ActorPoints, PeriodicRegain) {
    for (int32_t maximum : {8, 10, 15}) {
        SCOPED_TRACE(maximum);
        Actor* a = livingActor(maximum);
        a->status_.actionPoints = 0.0f;
        // With a maximum of 10 a pass gives 0.3, so 33 passes reach 9.9; with 8 they reach 7.92
        // and with 15 they reach 14.85.
        for (int32_t pass = 1; pass <= 33; ++pass) a->regainActionPoints(0.03f);
        EXPECT_LT(a->actionPoints(), float(maximum));
        // The 34th pass would reach 10.2 of 10, so the exact maximum expected next also shows the
        // clamp.
        a->regainActionPoints(0.03f);
        EXPECT_FLOAT_EQ(a->actionPoints(), float(maximum));
    }
    // Nothing while moving, nor in turn-based play.
    Actor* a = livingActor(10);
    for (const char* moving : {"Walk", "Run", "Climbup", "Climbdown"}) {
        SCOPED_TRACE(moving);
        a->status_.actionPoints = 2.0f;
        a->currentAction = moving;
        a->regainActionPoints(0.03f);
        EXPECT_FLOAT_EQ(a->actionPoints(), 2.0f);
    }
    // The action is cleared so that turn-based play alone can be what stops the next regain.
    a->currentAction = "";
    world.realTime = 0;
    a->regainActionPoints(0.03f);
    EXPECT_FLOAT_EQ(a->actionPoints(), 2.0f);
    world.realTime = 1;
    // A live long skill's debt is paid first.
    a->skillTarget = make<TestEntity>("patient")->selfHandle;
    // The debt falls by the same 0.03 * 10 = 0.3 points that the purse would have gained: 5.0
    // becomes 4.7 and the purse stays at 2.0.
    a->timeDebt = 5.0f;
    a->regainActionPoints(0.03f);
    EXPECT_FLOAT_EQ(a->timeDebt, 4.7f);
    EXPECT_FLOAT_EQ(a->actionPoints(), 2.0f);
    // Without a live target the points go to the purse.
    world.entityFromHandle(a->skillTarget)->destroy();
    // Losing the target does not cancel the debt; it stays at 4.7 while the purse takes the 0.3.
    a->regainActionPoints(0.03f);
    EXPECT_FLOAT_EQ(a->timeDebt, 4.7f);
    EXPECT_FLOAT_EQ(a->actionPoints(), 2.3f);
}

TEST_F(ActorPoints, WorldPeriodicPassReachesActors) {
    world_test::ScriptedClient client;
    client.singleStep = 1;
    Actor* a = livingActor(10);
    a->status_.actionPoints = 0.0f;
    int32_t passes = 0;
    for (int32_t i = 0; i < 12; ++i) {
        // The clock moves only by hand, 70 ms a frame, so the run does not depend on the speed of
        // the machine.
        world_test::FixedClocks::realMs += 70;
        world.frame(world_test::FixedClocks::realMs, &client, nullptr);
        // Counts the frames that end on a multiple of the interval, the test's own estimate of how
        // often the periodic pass ran.
        if (world.tick % uint32_t(world.periodicInterval) == 0) ++passes;
    }
    // Without at least one pass the comparison below would hold for an actor that gained nothing.
    ASSERT_GT(passes, 0);
    // The tolerance is one pass, so the estimate may be off by one at either end. With a single
    // pass that would let 0 points through, which is why the next line asks for more than 0.
    EXPECT_NEAR(a->actionPoints(), 0.3f * float(passes), 0.3f);
    EXPECT_GT(a->actionPoints(), 0.0f);
}

TEST_F(ActorPoints, PayActionCost) {
    Actor* a = livingActor(10);
    // Just under 1 point: a purse this low is refused whatever the action costs, and a refusal
    // takes nothing.
    a->status_.actionPoints = 0.99f;
    EXPECT_FALSE(a->payActionCost(String("noSuchAction")));  // costs 0, still refused
    EXPECT_FLOAT_EQ(a->actionPoints(), 0.99f);

    struct Case {
        bool turnBased;
        const char* posture;
        const char* action;
        float cost;
    };
    // The cost depends on both the posture left and the one entered, and the changes to prone cost
    // twice as much in turn-based play: standing to prone is 4 against 2, crouching to prone 2
    // against 1.
    const Case cases[] = {{true, "Stand", "Prone", 4.0f},  {true, "Crouch", "Prone", 2.0f},
                          {true, "Prone", "Stand", 4.0f},  {true, "Stand", "Crouch", 2.0f},
                          {false, "Stand", "Prone", 2.0f}, {false, "Crouch", "Prone", 1.0f},
                          {false, "Prone", "Crouch", 1.0f}, {false, "Stand", "reload", 2.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.posture) + " -> " + c.action + (c.turnBased ? " turn-based" : ""));
        world.realTime = c.turnBased ? 0 : 1;
        a->posture = c.posture;
        a->status_.actionPoints = 10.0f;
        EXPECT_TRUE(a->payActionCost(String(c.action)));
        EXPECT_FLOAT_EQ(a->actionPoints(), 10.0f - c.cost);
        // Half a point short of the cost, but not under 1, where the refusal would come from the
        // minimum instead: cost 4 leaves 3.5, cost 2 leaves 1.5 and cost 1 leaves 1.
        a->status_.actionPoints = c.cost - 0.5f < 1.0f ? 1.0f : c.cost - 0.5f;
        // An action costing 1 can be paid from the purse of 1 set above, so there is no refusal to
        // check.
        if (c.cost > 1.0f) {
            EXPECT_FALSE(a->payActionCost(String(c.action)));
        }
    }
    world.realTime = 1;
}

TEST_F(ActorPoints, LongSkillPaysItsDebtOnce) {
    Actor* a = livingActor(10);
    a->status_.actionPoints = 9.0f;
    // The skill's cost is the debt already built up: 9 - 7 leaves 2, and the debt is cleared so
    // that it cannot be charged again.
    a->timeDebt = 7.0f;
    EXPECT_TRUE(a->payActionCost(String("firstAid")));
    EXPECT_FLOAT_EQ(a->actionPoints(), 2.0f);
    EXPECT_FLOAT_EQ(a->timeDebt, 0.0f);

    // Short of points in turn-based play: the purse empties, the rest stays
    // owed and the turn ends.
    Actor* other = livingActor(10);
    world_test::place(*a, Vec3(1.0f, 0.0f, 1.0f));
    world_test::place(*other, Vec3(5.0f, 0.0f, 5.0f));
    options.game.turnBased = 1;
    world.startCombat();
    // The end of the turn can only be seen if this actor holds it at the start, so the test stops
    // here otherwise.
    ASSERT_EQ(world.currentTurnEntity(), a->selfHandle);
    a->status_.actionPoints = 5.0f;
    a->timeDebt = 7.0f;
    // Paying in part still counts as success: 5 of the 7 owed are taken and 2 remain.
    EXPECT_TRUE(a->payActionCost(String("doctor")));
    EXPECT_FLOAT_EQ(a->actionPoints(), 0.0f);
    EXPECT_FLOAT_EQ(a->timeDebt, 2.0f);
    EXPECT_EQ(world.currentTurnEntity(), other->selfHandle);
}

// A game saved mid-round keeps whose turn it is, and the points the
// combatant has left; a mission file holds no turn.
TEST_F(ActorPoints, ASavedGameKeepsTheTurnAndThePointsLeft) {
    Actor* a = livingActor(10);
    Actor* other = livingActor(10);
    world_test::place(*a, Vec3(1.0f, 0.0f, 1.0f));
    world_test::place(*other, Vec3(5.0f, 0.0f, 5.0f));
    options.game.turnBased = 1;
    world.startCombat();
    ASSERT_EQ(world.currentTurnEntity(), a->selfHandle);
    ASSERT_EQ(a->turnFlag, 1);
    a->status_.actionPoints = 3.0f;  // some spent
    // Writes one actor to bytes. What goes in depends on worldSavedGame at the time of the call,
    // so callers set the flag around it.
    const auto recordOf = [](Actor& actor) {
        return entity_test::writtenBy([&](BOStream& out) { EXPECT_TRUE(EntityStream::writeBinary(actor, out, true)); });
    };
    // Makes a fresh actor through the registry and fills it from the bytes; worldSavedGame must be
    // set here as it was for the writing.
    const auto reloaded = [](const std::string& bytes) {
        auto* copy = dynamic_cast<Actor*>(entityRegistry().create(String("Actor"), true));
        EXPECT_TRUE(world_test::readBytes(bytes, [&](BIStream& in) { return EntityStream::readBinary(*copy, in, true); }));
        return copy;
    };
    // With the flag down the key name does not occur in the bytes at all, although the actor's
    // turnFlag is 1.
    EXPECT_EQ(recordOf(*a).find("Turn Flag"), std::string::npos);
    worldSavedGame = true;
    const std::string saved = recordOf(*a);
    Actor* back = reloaded(saved);
    // Lowered before the assertions, since a failing ASSERT returns at once and would leave the
    // flag up.
    worldSavedGame = false;
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->turnFlag, 1);
    EXPECT_FLOAT_EQ(back->actionPoints(), 3.0f);
    // The one not on turn loads without the flag.
    worldSavedGame = true;
    Actor* waiting = reloaded(recordOf(*other));
    worldSavedGame = false;
    EXPECT_EQ(waiting->turnFlag, 0);
}

// In real time a refill simply sets the purse to the maximum or to 0. In turn-based play an
// unconscious actor spends the refill on waking instead.
TEST_F(ActorPoints, Refill) {
    Actor* a = livingActor(8);
    a->status_.actionPoints = 3.0f;
    a->refillActionPoints(true);
    EXPECT_FLOAT_EQ(a->actionPoints(), 8.0f);
    a->refillActionPoints(false);
    EXPECT_FLOAT_EQ(a->actionPoints(), 0.0f);
    world.realTime = 0;
    a->status_.actionPoints = 3.0f;
    a->unconsciousTime = 3.0f;
    // This refill takes the 3 units of unconscious time away and leaves the points at 3; only the
    // next one fills the purse to 8.
    a->refillActionPoints(true);
    EXPECT_FLOAT_EQ(a->actionPoints(), 3.0f);
    EXPECT_FLOAT_EQ(a->unconsciousTime, 0.0f);
    a->refillActionPoints(true);
    EXPECT_FLOAT_EQ(a->actionPoints(), 8.0f);
    a->refillActionPoints(false);
    EXPECT_FLOAT_EQ(a->actionPoints(), 0.0f);
    world.realTime = 1;
}

// ---------------------------------------------------------------------------
// Statistics

class ActorStats : public ActorWorldTest {
protected:
    // An actor whose current maxHitPoints is the value, with the perks in
    // its base block, so that re-deriving keeps both.
    Actor* withMaxHitPoints(int32_t value, std::initializer_list<int32_t> perks = {}) {
        Actor* a = makeActor();
        for (int32_t& s : a->attributes.base.stats.values) s = 5;
        for (int32_t p : perks) a->attributes.base.perks.ranks[p] = 1;
        // The blocks must be derived once before the difference to the wanted maximum can be
        // measured.
        a->attributes.update();
        // The difference goes into the modifiers because a value set in the current block would be
        // lost at the next derivation. If the derived maximum were 40 and 30 were wanted, the
        // modifier would take -10.
        a->attributes.modifiers.derived[Derived::maxHitPoints] +=
            value - a->attributes.current.derived[Derived::maxHitPoints];
        a->attributes.recombine();
        EXPECT_EQ(a->attributes.current.derived[Derived::maxHitPoints], value);
        return a;
    }
};

TEST_F(ActorStats, HealthThresholds) {
    struct Case {
        int32_t perk;
        int32_t hitPoints;
        int32_t bits;
    };
    // With 30 hit points half is 15 and a fifth is 6, and both limits are exclusive: 14 and 5 set
    // their bits, 15 and 6 do not. The last row has 1 hit point but neither perk, so no bit is
    // set.
    const Case cases[] = {{Perks::adrenalineRush, 14, Actor::BELOW_HALF}, {Perks::adrenalineRush, 15, 0},
                          {Perks::dieHard, 5, Actor::BELOW_FIFTH},      {Perks::dieHard, 6, 0},
                          {Perks::toughness, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Perks::names[c.perk]) + " " + std::to_string(c.hitPoints));
        Actor* a = withMaxHitPoints(30, {c.perk});
        ASSERT_EQ(a->attributes.current.perks[c.perk], 1);
        a->status_.hitPoints = c.hitPoints;
        a->updateHealthThresholds();
        EXPECT_EQ(a->healthThresholds, c.bits);
        // The bits are mirrored as flags in the base block, from where a derivation can take them
        // up.
        const OTraits& flags = a->attributes.base.oTraits;
        EXPECT_EQ(flags[OTraits::doAdrenalineRush], (c.bits & Actor::BELOW_HALF) ? 1 : 0);
        EXPECT_EQ(flags[OTraits::doDieHard], (c.bits & Actor::BELOW_FIFTH) ? 1 : 0);
    }
    // A change brings the blocks up to date; an unchanged answer leaves them.
    Actor* a = withMaxHitPoints(30, {Perks::adrenalineRush});
    a->status_.hitPoints = 20;
    a->attributes.current.stats[Stats::luck] = 77;  // marks an un-derived block
    // 20 of 30 is not below half, so the bits stay 0 and nothing is derived; the marker 77
    // survives.
    a->updateHealthThresholds();
    EXPECT_EQ(a->attributes.current.stats[Stats::luck], 77);
    a->status_.hitPoints = 10;
    // 10 of 30 sets BELOW_HALF, and the derivation that follows overwrites the marker.
    a->updateHealthThresholds();
    EXPECT_NE(a->attributes.current.stats[Stats::luck], 77);
}

TEST_F(ActorStats, DeltasApplyAndRevert) {
    Actor* a = makeActor();
    for (int32_t& s : a->attributes.base.stats.values) s = 5;
    a->attributes.update();
    // Whole-block images catch a leftover in any field after the revert, not just in those the
    // delta names.
    const std::string before[4] = {rules_test::image(a->attributes.base), rules_test::image(a->attributes.derivedBase),
                                   rules_test::image(a->attributes.modifiers),
                                   rules_test::image(a->attributes.current)};
    Attributes delta;
    delta.temporaryEffect = true;
    delta.stats[Stats::strength] = 2;
    delta.derived.values[Derived::armorClass] = 5;
    delta.skills.values[Skills::steal] = 10;
    delta.chems.values[Chems::drunk] = 3;
    // Traits, other traits and perks are filled in as well to show that applying the delta passes
    // over them.
    delta.traits.values[Traits::age] = 40;
    delta.oTraits[OTraits::bruiser] = 1;
    delta.perks.ranks[Perks::toughness] = 2;

    a->applyDelta(delta);
    const Attributes& m = a->modifierAttributes();
    EXPECT_EQ(m.stats[Stats::strength], 2);
    EXPECT_EQ(m.derived[Derived::armorClass], 5);
    EXPECT_EQ(m.skills[Skills::steal], 10);
    EXPECT_EQ(m.chems[Chems::drunk], 3);
    EXPECT_EQ(m.traits[Traits::age], 0);
    EXPECT_EQ(m.oTraits[OTraits::bruiser], 0);
    EXPECT_EQ(m.perks[Perks::toughness], 0);
    EXPECT_EQ(a->currentAttributes().stats[Stats::strength], 7);
    EXPECT_EQ(a->baseAttributes().stats[Stats::strength], 5);

    a->revertDelta(delta);
    EXPECT_EQ(rules_test::image(a->attributes.base), before[0]);
    EXPECT_EQ(rules_test::image(a->attributes.derivedBase), before[1]);
    EXPECT_EQ(rules_test::image(a->attributes.modifiers), before[2]);
    EXPECT_EQ(rules_test::image(a->attributes.current), before[3]);

    // Permanent: the base block, visible at once.
    delta.temporaryEffect = false;
    // Strength goes from 5 to 7 in the base block itself and the modifiers stay at 0, so there is
    // no effect left over to expire.
    a->applyDelta(delta);
    EXPECT_EQ(a->baseAttributes().stats[Stats::strength], 7);
    EXPECT_EQ(a->currentAttributes().stats[Stats::strength], 7);
    EXPECT_EQ(a->modifierAttributes().stats[Stats::strength], 0);
    EXPECT_EQ(a->baseAttributes().traits[Traits::age], 0);
}

TEST_F(ActorStats, RandomStatusChange) {
    struct Case {
        int32_t healRate;
        int32_t low, high;
    };
    // A heal rate of 3 raises the range 10 to 20 by a fifth, to 12 to 24; a rate of 1 leaves it
    // alone.
    const Case cases[] = {{3, 12, 24}, {1, 10, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.healRate);
        Actor* a = makeActor();
        a->attributes.current.derived[Derived::healRate] = c.healRate;
        // A maximum far above the range keeps the clamp out of this part, so the hit points equal
        // the amount returned.
        a->attributes.current.derived[Derived::maxHitPoints] = 1000;
        int32_t lowest = 1000, highest = -1000;
        for (int32_t i = 0; i < 300; ++i) {
            a->status_.hitPoints = 0;
            // The generator is copied before the call, and replaying the same draw from the copy
            // gives the exact amount, cut to a whole number.
            const Random expected = world.randomState;
            const int32_t amount = a->randomStatusChange(10, 20, String("hitPoints"));
            Random replay = expected;
            EXPECT_EQ(amount, int32_t(replay.gaussian(float(c.low), float(c.high), 4.0f)));
            EXPECT_EQ(a->hitPoints(), amount);
            lowest = std::min(lowest, amount);
            highest = std::max(highest, amount);
        }
        EXPECT_GE(lowest, c.low);
        EXPECT_LE(highest, c.high);
        EXPECT_GT(highest, 15);
        // An amount above 20 can only come from the raised range, so this shows that the bonus was
        // really used.
        if (c.healRate == 3) {
            EXPECT_GT(highest, 20);
        }
    }
    // Clamped to the maximum, and the thresholds follow.
    Actor* a = withMaxHitPoints(30, {Perks::dieHard});
    a->status_.hitPoints = 25;
    // At least 10 on top of 25 passes 30, so the result is 30 whatever is drawn.
    a->randomStatusChange(10, 20, String("hitPoints"));
    EXPECT_EQ(a->hitPoints(), 30);
    // Equal ends make the change exact: 30 - 26 leaves 4, which is below the fifth of 30, 6.
    a->randomStatusChange(-26, -26, String("hitPoints"));
    EXPECT_EQ(a->hitPoints(), 4);
    EXPECT_EQ(a->healthThresholds, Actor::BELOW_FIFTH);
    // Other fields take no heal-rate bonus.
    a->randomStatusChange(10, 10, String("radPoints"));
    EXPECT_EQ(a->status().radPoints, 10);
}

TEST_F(ActorStats, SkillRollAndStatCheck) {
    Actor* a = makeActor();
    world.randomState.setSeed(0);
    // Pins the first margin drawn from seed 0; a change in the number or order of draws shows up
    // here.
    EXPECT_EQ(a->skillRoll(120, 10), 57);
    for (int32_t i = 0; i < 500; ++i) {
        const int32_t margin = a->skillRoll(120, 10);
        // 120 less 10 would be 110, yet margins stay within -4 to 95, the span of a chance held at
        // 95 less a draw of 0 to 99. Even a very high skill can fail.
        ASSERT_GE(margin, -4);
        ASSERT_LE(margin, 95);
    }
    a->attributes.current.stats[Stats::strength] = 4;
    const uint32_t seed = world.randomState.seed();
    EXPECT_FALSE(a->skillCheck(String("strength"), 5));
    EXPECT_EQ(world.randomState.seed(), seed);  // no draw below the minimum
    a->attributes.current.stats[Stats::strength] = 10;
    for (int32_t i = 0; i < 100; ++i) ASSERT_TRUE(a->skillCheck(String("strength"), 5));
    // The checks that passed did draw, unlike the one refused for a strength of 4 under the
    // minimum of 5.
    EXPECT_NE(world.randomState.seed(), seed);
}

TEST_F(ActorStats, AcceptsSkill) {
    struct Case {
        const char* what;
        int32_t hitPoints;
        bool injuredLimb, unconscious;
        const char* skill;
        bool accepted;
    };
    // Being dead outweighs an injury. An injured limb or unconsciousness is work for the doctor
    // alone, while lost hit points, 12 of 20, admit both healing skills; science is refused even
    // then.
    const Case cases[] = {
        {"dead, steal", 0, false, false, "steal", false},
        {"dead, doctor", 0, true, false, "doctor", false},
        {"steal", 20, false, false, "steal", true},
        {"doctor, injured limb", 20, true, false, "doctor", true},
        {"firstAid, injured limb", 20, true, false, "firstAid", false},
        {"doctor, unconscious", 20, false, true, "doctor", true},
        {"doctor, whole", 20, false, false, "doctor", false},
        {"firstAid, hurt", 12, false, false, "firstAid", true},
        {"doctor, hurt", 12, false, false, "doctor", true},
        {"science", 12, false, false, "science", false},
    };
    Actor* a = makeActor();
    a->attributes.current.derived[Derived::maxHitPoints] = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        a->status_.hitPoints = c.hitPoints;
        a->injured[7] = c.injuredLimb;
        a->unconscious = c.unconscious;
        EXPECT_EQ(a->acceptsSkill(String(c.skill)), c.accepted);
    }
}

TEST_F(ActorStats, ConditionQueries) {
    Actor* a = makeActor();
    Attributes& c = a->attributes.current;
    c.stats[Stats::endurance] = 5;
    struct Case {
        const char* what;
        int32_t chem, value;
        bool addicted, overdosed, drunk, withdrawal;
    };
    // The limits are exclusive, so 100 and 50 do not count yet and 101 and 51 do. An addiction
    // counts at any value but 0, which the row with -1 shows.
    const Case cases[] = {
        {"overdose at 100", Chems::overdose, 100, false, false, false, false},
        {"overdose at 101", Chems::overdose, 101, false, true, false, false},
        {"drunk at 50", Chems::drunk, 50, false, false, false, false},
        {"drunk at 51", Chems::drunk, 51, false, false, true, false},
        {"first addiction", Chems::korvexAddiction, 1, true, false, false, false},
        {"eighth addiction", Chems::tavrinAddiction, -1, true, false, false, false},
        {"withdrawal", Chems::withdrawal, 1, false, false, false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Cleared for each row, or an addiction from an earlier row would still be reported.
        for (int32_t& v : c.chems.values) v = 0;
        c.chems.values[k.chem] = k.value;
        EXPECT_EQ(a->isAddicted(), k.addicted);
        EXPECT_EQ(a->isOverdosed(), k.overdosed);
        EXPECT_EQ(a->isDrunk(), k.drunk);
        EXPECT_EQ(a->isInWithdrawal(), k.withdrawal);
    }
    a->status_.radLevel = 1;
    a->status_.poisonPoints = 1;
    EXPECT_TRUE(a->isIrradiated());
    EXPECT_TRUE(a->isPoisoned());
    c.traits[Traits::sex] = 1;
    EXPECT_TRUE(a->isFemale());
    EXPECT_FALSE(a->isMale());
    c.traits[Traits::experience] = 0;
    EXPECT_EQ(a->level(), Traits::levelForExperience(0));
}

TEST_F(ActorStats, NewCharacterDropsEffects) {
    Actor* a = makeActor();
    a->attributes.modifiers.stats[Stats::strength] = 3;
    // Starting a character over clears the modifiers, keeps that block marked as temporary and
    // sets the base age to 19, so the current strength equals the derived one again.
    a->recomputeStats();
    EXPECT_EQ(a->modifierAttributes().stats[Stats::strength], 0);
    EXPECT_TRUE(a->modifierAttributes().temporaryEffect);
    EXPECT_EQ(a->baseAttributes().traits[Traits::age], 19);
    EXPECT_EQ(a->currentAttributes().stats[Stats::strength], a->derivedBaseAttributes().stats[Stats::strength]);
}

}  // namespace
