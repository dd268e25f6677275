// The built-in rule tables: action costs with their perk and trait
// modifiers, body locations, ammunition, health bands, difficulty levels,
// the small formulas, the modifier records and the perk table's rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "model/core/tables.h"
#include "rules_test_util.h"
#include "support/warning_capture.h"

using namespace rules_test;

namespace {

// Copies the project's String list into std::string, so that a whole list can be compared with an
// expected one in a single check that shows both on failure.
std::vector<std::string> strings(const std::vector<String>& list) {
    std::vector<std::string> out;
    for (const String& s : list) out.emplace_back(s.c_str());
    return out;
}

// Each case sets up one actor and asks for the cost of one action. "Ranged Burst" costs 5 plain
// and 3 with bonusRateofFire and steadyArm together, so both reductions must add up. Cases with a
// perk that does not apply pin the unreduced cost.
TEST(ActionTypes, CostsWithPerkAndTraitModifiers) {
    struct Case {
        const char* action;
        std::vector<int32_t> perks;  // ranks of 1 unless stat
        int32_t statRank;
        bool fastShot;
        int32_t cost;
    };
    const Case cases[] = {
        {"Ranged Burst", {}, 0, false, 5},
        {"Ranged Burst", {Perks::bonusRateofFire, Perks::steadyArm}, 0, false, 3},
        {"Ranged Spray", {Perks::steadyArm}, 0, false, 5},
        {"Ranged Single", {Perks::steadyArm}, 0, false, 4},  // steadyArm only for bursts
        {"equip", {Perks::quickPockets}, 0, false, 1},       // 1 - 1 / 2
        {"unEquip", {}, 0, false, 1},
        {"Throw Expensive", {Perks::bonusRateofFire}, 0, true, 4},
        {"Set Trap", {}, 0, true, 3},
        {"H2H (Jab)", {Perks::bonusHtHAttacks}, 0, false, 5},
        {"Melee Expensive", {Perks::bonusHtHAttacks, Perks::bonusRateofFire}, 0, false, 4},
        {"doctor", {}, 2, false, 11},
        {"firstAid", {}, 1, false, 8},
        {"science", {}, 3, false, 10},  // stat helps only firstAid and doctor
        {"barter", {}, 0, false, 2},
        {"driver", {}, 0, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // A fresh actor for each case: perks are only set here and not cleared, so a shared one
        // would carry one case's reductions into the next.
        rules_test::TestEntity actor;
        for (int32_t p : c.perks) actor.current.perks[p] = 1;
        // Set after the loop over the perks, so the rank given by the case is the one that counts,
        // whatever the perk list holds.
        actor.current.perks[Perks::stat] = c.statRank;
        actor.current.oTraits[OTraits::fastShot] = c.fastShot;
        EXPECT_EQ(Tables::ActionTypes::getCost(c.action, actor), c.cost);
    }
}

// Compared with the table's own costs instead of fixed numbers, so changing a row's cost does not
// break this test. The unmarked actor also shows that without modifiers the row's cost is charged
// as it stands.
TEST(ActionTypes, FlagTwentyFourAddsOneToEveryAction) {
    rules_test::TestEntity plain, marked;
    marked.current.oTraits[24] = 1;
    for (const Tables::ActionType& row : Tables::ActionTypes::rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Tables::ActionTypes::getCost(row.name, plain), row.cost);
        EXPECT_EQ(Tables::ActionTypes::getCost(row.name, marked), row.cost + 1);
    }
}

// The result 0 alone cannot tell a misspelt action from a free one; the warning is what shows the
// mistake. A trailing blank is enough to miss, because names are not trimmed.
TEST(ActionTypes, UnknownActionsCostNothingAndAreReported) {
    rules_test::TestEntity actor;
    WarningCapture warnings;
    EXPECT_EQ(Tables::ActionTypes::getCost("fly", actor), 0);
    EXPECT_TRUE(warnings.saw("Tables::ActionTypes cannot find cost for action: fly"));
    EXPECT_EQ(Tables::ActionTypes::getCost("drop ", actor), 0);  // exact names only
}

// The lists are compared in order, so a new attack row, or one moved among the others, needs the
// expected list changed at the same place.
TEST(ActionTypes, AttackNamesAndSkillActions) {
    std::vector<String> names;
    Tables::ActionTypes::attackActionNames(names);
    EXPECT_EQ(strings(names),
              (std::vector<std::string>{"H2H (Jab)", "H2H (Kick)", "H2H (Punch)", "H2H (Side Kick)",
                                        "H2H Expensive (Jab)", "H2H Expensive (Punch)", "H2H Expensive (Side Kick)",
                                        "Melee Cheap", "Melee", "Melee Expensive", "Ranged Burst", "Ranged Spray",
                                        "Ranged Single Cheap", "Ranged Single", "Ranged Single Expensive",
                                        "Set Trap", "Throw", "Throw Expensive"}));
    // Gathered by walking the table, so it also catches a row that wrongly counts as a skill
    // action. "barter" has a cost but is not in the list.
    std::vector<std::string> skillActions;
    for (const Tables::ActionType& row : Tables::ActionTypes::rows)
        if (Tables::ActionTypes::isSkillAction(row.name)) skillActions.emplace_back(row.name);
    EXPECT_EQ(skillActions, (std::vector<std::string>{"firstAid", "doctor", "science", "repair"}));
    EXPECT_FALSE(Tables::ActionTypes::isSkillAction("unknown"));
    // Pins a row by its position: a row inserted anywhere before it shifts "barter" away from 40.
    EXPECT_STREQ(Tables::ActionTypes::rows[40].name, "barter");
}

// The two ends of the range behave differently: an index of 9 still gives "Right Leg", although
// isValidBodyLocation refuses it, while a negative index gives the empty name.
TEST(Tables, BodyLocations) {
    EXPECT_EQ(Tables::bodyLocationName(9), "Right Leg");
    EXPECT_EQ(Tables::bodyLocationName(-3), "");
    EXPECT_EQ(Tables::bodyLocationName(3), "Eyes");
    struct Case {
        const char* name;
        int32_t index, penalty, critical;
    };
    // Names are case sensitive: "Head" gives 2, 20 and 10, but "head" gives three zeros, as the
    // empty name does. Since 0 is itself a valid location, checking the returned index does not
    // reveal an unknown name.
    const Case cases[] = {{"Head", 2, 20, 10}, {"Eyes", 3, 30, 30},  {"Torso", 1, 0, 3},
                          {"Groin", 6, 15, 8}, {"Left Leg", 7, 10, 5}, {"head", 0, 0, 0}, {"", 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Tables::bodyLocationIndex(c.name), c.index);
        EXPECT_EQ(Tables::bodyLocationPenalty(c.name), c.penalty);
        EXPECT_EQ(Tables::bodyLocationCriticalModifier(c.name), c.critical);
    }
    std::vector<String> names;
    Tables::bodyLocationNames(names);
    EXPECT_EQ(names.size(), 9u);
    // The valid indices are 0 to 8, matching the nine names. INT32_MIN covers a negative value at
    // the far end of the type, where arithmetic before the check could overflow.
    const std::pair<int32_t, bool> validity[] = {{0, true}, {8, true}, {-1, false}, {9, false}, {INT32_MIN, false}};
    for (const auto& [index, valid] : validity) {
        SCOPED_TRACE(index);
        EXPECT_EQ(Tables::isValidBodyLocation(index), valid);
    }
}

TEST(Tables, AmmunitionFactors) {
    struct Case {
        const char* name;
        float damage, resist;
    };
    // Names are matched letter for letter, and one that is not in the table gives the factor 1 for
    // both damage and resistance, so it changes nothing when multiplied in. A factor of 0, as for
    // "Non-Lethal" damage, is a real entry and not a sign of failure.
    const Case cases[] = {{"Armour Piercing", 0.6f, 0.0f}, {"Depleted Uranuim", 1.3f, 0.2f},
                          {"Non-Lethal", 0.0f, 1.5f},      {"Large Explosive", 3.0f, 1.2f},
                          {"Depleted Uranium", 1.0f, 1.0f}, {"", 1.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Tables::ammoDamageFactor(c.name), c.damage);
        EXPECT_EQ(Tables::ammoResistFactor(c.name), c.resist);
    }
    std::vector<String> names;
    Tables::ammoTypeNames(names);
    // Stops the test when the count is wrong, since the next check reads the first element.
    ASSERT_EQ(names.size(), 12u);
    EXPECT_EQ(names[0], "None");
}

TEST(Tables, HealthBandsAndDifficulty) {
    struct Case {
        float fraction;
        const char* key;
    };
    // The cases sit on the edges: 0.66 is still in band 1 and 0.33 still in band 2. Fractions
    // above 1 share band 0, and zero or less gives band 4. NaN, for which every ordered comparison
    // is false, must also end in band 4.
    const Case cases[] = {{1.0f, "healthStatus0"}, {1.5f, "healthStatus0"},  {0.99f, "healthStatus1"},
                          {0.66f, "healthStatus1"}, {0.5f, "healthStatus2"},  {0.33f, "healthStatus2"},
                          {0.2f, "healthStatus3"},  {0.0f, "healthStatus4"},  {-0.2f, "healthStatus4"},
                          {std::nanf(""), "healthStatus4"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        EXPECT_EQ(Tables::healthStatus(c.fraction), c.key);
    }
    // 8 is the highest level; an index on either side of the range gives "None". In the other
    // direction an unknown name gives index 0, so the two lookups do not undo each other for bad
    // input.
    EXPECT_EQ(Tables::difficultyName(8), "Insane");
    EXPECT_EQ(Tables::difficultyName(9), "None");
    EXPECT_EQ(Tables::difficultyName(-1), "None");
    EXPECT_EQ(Tables::difficultyIndex("Hard"), 6);
    EXPECT_EQ(Tables::difficultyIndex("Impossible"), 0);
    std::vector<String> names;
    Tables::difficultyNames(names);
    EXPECT_EQ(names.size(), 9u);
}

// Both formulas read the actor's current values directly. The strength part counts two points for
// each heaveHo rank, so two ranks turn a strength of 6 into 10 before doubling.
TEST(Tables, ThrowRangeAndPerceptionSphere) {
    rules_test::TestEntity actor;
    actor.current.stats[Stats::strength] = 6;
    actor.current.perks[Perks::heaveHo] = 2;
    EXPECT_EQ(Tables::throwRange(actor), 30.0f);  // (6 + 4) x 2 + 10
    actor.current.stats[Stats::perception] = 6;
    actor.position = Vec3(10.0f, 1.0f, 20.0f);
    // Facing along negative z shows the direction of the shift: the sphere's centre lies 0.4 radii
    // ahead of the actor, here 6.8 units, which takes z from 20 to 13.2 and leaves x and y alone.
    actor.orientation.lookAt(Vec3(0.0f, 0.0f, -1.0f));
    const Tables::SightSphere s = Tables::perceptionSphere(actor);
    EXPECT_EQ(s.radius, 17.0f);
    EXPECT_FLOAT_EQ(s.centre.x, 10.0f);
    EXPECT_FLOAT_EQ(s.centre.y, 1.0f);
    EXPECT_FLOAT_EQ(s.centre.z, 20.0f - 0.4f * 17.0f);
    // The null entity's statistics are all zero.
    rules_test::TestEntity nobody;
    // With zero strength and no perk ranks only the constant part of each formula is left: a throw
    // of 10 units and a sight radius of 2.
    EXPECT_EQ(Tables::throwRange(nobody), 10.0f);
    EXPECT_EQ(Tables::perceptionSphere(nobody).radius, 2.0f);
}

TEST(Tables, AttackClasses) {
    struct Case {
        const char* weapon;
        const char* mode;
        const char* cls;
    };
    // Certain lower-case weapon names get a fixed class, and for "spear" the mode decides between
    // ranged and hand to hand. Other names are joined to the mode, as "pistol" and "Single" give
    // "pistolSingle". "Club" with a capital is not recognised as "club" and is joined as well.
    const Case cases[] = {{"club", "Swing", "clubHtH"},     {"knife", "Throw", "knifeHtH"},
                          {"spear", "Throw", "spearRanged"}, {"spear", "Thrust", "spearHtH"},
                          {"throw", "Single", "Throw"},      {"pistol", "Single", "pistolSingle"},
                          {"Club", "Swing", "ClubSwing"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weapon);
        EXPECT_EQ(WeaponClass::attackClass(c.weapon, c.mode), c.cls);
    }
}

// These records hold the full change from standing, not the change from the stance before. Prone
// gives armour class 4 in all, not 4 on top of the crouching 2, so whoever applies prone must
// first take the crouching record away.
TEST(Tables, ModifierRecordsAndCombatSkills) {
    const Attributes& crouch = Tables::crouchModifiers();
    const Attributes& prone = Tables::proneModifiers();
    EXPECT_TRUE(crouch.temporaryEffect);
    EXPECT_EQ(crouch.derived[Derived::armorClass], 2);
    EXPECT_EQ(prone.derived[Derived::armorClass], 4);
    for (int32_t s : {Skills::smallGuns, Skills::bigGuns, Skills::energyWeapons}) {
        EXPECT_EQ(crouch.skills[s], 5);
        EXPECT_EQ(prone.skills[s], 15);
    }
    EXPECT_EQ(crouch.skills[Skills::unarmed], -30);
    EXPECT_EQ(crouch.skills[Skills::meleeWeapons], -20);
    EXPECT_EQ(prone.skills[Skills::unarmed], -50);
    EXPECT_EQ(prone.skills[Skills::meleeWeapons], -50);
    // A skill the stance does not touch stays at 0, so the record changes only what it names.
    EXPECT_EQ(crouch.skills[Skills::steal], 0);
    // Both bonuses must reach the whole skill array, so a newly added skill needs its 10 in each
    // record too.
    for (int32_t s = 0; s < Skills::count; ++s) {
        EXPECT_EQ(Tables::lonerBonus().skills[s], 10);
        EXPECT_EQ(Tables::teamPlayerBonus().skills[s], 10);
    }
    EXPECT_EQ(Tables::leaderBonus().stats[Stats::perception], 1);
    EXPECT_EQ(Tables::leaderBonus().derived[Derived::armorClass], 10);
    EXPECT_EQ(Tables::companionPenalty().stats[Stats::perception], -2);
    EXPECT_EQ(Tables::companionPenalty().derived[Derived::armorClass], 0);
    // The combat skills are the first six skills in the same order, so an index into one list also
    // fits the other. The empty name after them marks the end of the list.
    for (int i = 0; i < 6; ++i) EXPECT_STREQ(Tables::combatSkillNames[i], Skills::names[i]);
    EXPECT_STREQ(Tables::combatSkillNames[6], "");
}

TEST(Tables, NumericHelpers) {
    // The level factor draws from the World's random state, so a World has to exist before the
    // first call.
    ScopedWorld w;
    w.world.randomState.setSeed(12345);
    EXPECT_EQ(Tables::levelFactor(5), 1.0f);
    EXPECT_EQ(w.world.randomState.seed(), 12345u);  // no draw at level 5
    // The multiplier spreads the 200 seeds over a wider range than counting up by one. Each pass
    // sets the seed again, so a failing pass can be repeated on its own.
    for (uint32_t seed = 0; seed < 200; ++seed) {
        w.world.randomState.setSeed(seed * 7919u);
        // Level 8 is three above the neutral 5 and gives 1.6 give or take 0.25; level 2 mirrors it
        // around 0.4. One level away the same spread could cross 1, so levels 6 and 4 are checked
        // for staying on their own side of it.
        const float up = Tables::levelFactor(8);
        EXPECT_GE(up, 1.35f);
        EXPECT_LT(up, 1.85f);
        EXPECT_GE(Tables::levelFactor(6), 1.0f);
        EXPECT_LE(Tables::levelFactor(4), 1.0f);
        const float down = Tables::levelFactor(2);
        // The lower bound is reached by float arithmetic, so a result a rounding error below 0.15
        // is accepted.
        EXPECT_GE(down, 0.15f - 1e-6f);
        EXPECT_LT(down, 0.65f);
    }
    // The power is multiplied by 100 and cut, not rounded: 229.7 gives 229.
    EXPECT_EQ(Tables::power12(2.0f), 229);  // 2^1.2 = 2.297...
    EXPECT_EQ(Tables::power13(2.0f), 49);   // 2^1.3 x 20 = 49.2...
    EXPECT_EQ(Tables::power12(0.0f), 0);
    EXPECT_EQ(Tables::power13(-1.0f), 0);  // no real power: 0
}

// Copies of chosen rows with all their columns, so a value slipped into a neighbouring column
// shows up. The seven minima follow the order of the statistics: gainStrength has its entry first,
// gainAgility sixth and gainLuck last. Negative entries are compared with their sign.
TEST(PerkTable, RowsTheRulesRead) {
    struct Case {
        int32_t index;
        const char* name;
        int32_t ranks, level;
        const char* bonus;
        int32_t amount;
        const char* first;
        int32_t firstValue, mode;
        const char* second;
        int32_t secondValue;
        std::vector<int32_t> minima;
        const char* excluded;
        const char* required;
    };
    const Case cases[] = {
        {0, "awareness", 1, 3, "", 0, "", 0, 0, "", 0, {0, 5, 0, 0, 0, 0, 0}, "", ""},
        {1, "bonusHtHAttacks", 1, 15, "", 0, "", 0, 0, "", 0, {0, 0, 0, 0, 0, 0, 0}, "", ""},
        {14, "survivalist", -1, 3, "outdoorsman", 25, "outdoorsman", 40, 0, "", 0, {0, 0, 6, 0, 6, 0, 0}, "", ""},
        {15, "masterTrader", -1, 12, "", 0, "barter", 75, 0, "", 0, {0, 0, 0, 7, 0, 0, 0}, "Razorkin Dog", ""},
        {22, "silentDeath", 1, 18, "", 0, "sneak", 80, 2, "unarmed", 80, {0, 0, 0, 0, 0, 10, 0}, "", ""},
        {27, "mrFixit", 1, 12, "", 0, "repair", 40, 1, "science", 40, {0, 0, 0, 0, 0, 0, 0}, "Razorkin Dog", ""},
        {30, "heaveHo", 3, 6, "", 0, "", 0, 0, "", 0, {-9, 0, 0, 0, 0, 0, 0}, "", ""},
        {48, "gainStrength", 1, 12, "strength", 1, "", 0, 0, "", 0, {-10, 0, 0, 0, 0, 0, 0}, "", ""},
        {53, "gainAgility", 1, 12, "agility", 1, "", 0, 0, "", 0, {0, 0, 0, 0, 0, -10, 0}, "", ""},
        {54, "gainLuck", 1, 12, "luck", 1, "", 0, 0, "", 0, {0, 0, 0, 0, 0, 0, -10}, "", ""},
        {60, "negotiator", 1, 6, "barter", 20, "barter", 50, 2, "", 0, {0, 0, 0, 0, 0, 0, 0}, "", ""},
        {68, "stuntMan", 1, 6, "pilot", 10, "", 60, 0, "", 0, {6, 0, 6, 0, 0, 6, 0}, "Razorkin Dog", ""},
        {85, "drunkenMaster", -1, 3, "", 0, "", 0, 0, "", 0, {0, 0, 0, 0, 0, 0, 0}, "RobotHumanoid", ""},
        {87, "radChild", -1, 3, "", 0, "", 0, 0, "", 0, {0, 0, 6, 0, 0, 0, 0}, "", "Skarn"},
        {89, "bonsai", -1, 12, "", 0, "", 0, 2, "", 0, {0, 0, 0, 0, 0, 0, 0}, "", ""},
        {92, "toughHide", 1, 12, "", 0, "", 0, 0, "", 0, {0, 0, -8, 0, 0, 0, 0}, "", "Mutant"},
        {96, "hideOfScars", 1, 10, "", 0, "", 0, 0, "", 0, {0, 0, 6, 0, 0, 0, 0}, "", "Razorkin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PerkRow* r = Perks::row(c.index);
        // The checks below read through the pointer, so a missing row ends the test here.
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->name, c.name);
        EXPECT_EQ(r->ranks, c.ranks);
        EXPECT_EQ(r->level, c.level);
        EXPECT_STREQ(r->bonusName, c.bonus);
        EXPECT_EQ(r->bonusAmount, c.amount);
        EXPECT_STREQ(r->firstSkill, c.first);
        EXPECT_EQ(r->firstValue, c.firstValue);
        EXPECT_EQ(r->mode, c.mode);
        EXPECT_STREQ(r->secondSkill, c.second);
        EXPECT_EQ(r->secondValue, c.secondValue);
        // Copies the row's seven minima into a vector, so they are compared as a whole and a
        // failure prints them all.
        EXPECT_EQ(std::vector<int32_t>(r->statMinima, r->statMinima + 7), c.minima);
        EXPECT_STREQ(r->excludedRaces, c.excluded);
        EXPECT_STREQ(r->requiredRaces, c.required);
    }
    // Every bonus names a value that addNamed reaches.
    for (int32_t i = 0; i < Perks::count; ++i) {
        const PerkRow* r = Perks::row(i);
        // A row with an empty bonus name grants no named bonus, so there is nothing to try.
        if (!*r->bonusName) continue;
        // Adds 1 under the row's name to an empty record and compares it with an untouched one. A
        // misspelt bonus name would leave both the same, which is how this loop finds it.
        Attributes a;
        a.addNamed(r->bonusName, 1);
        EXPECT_NE(image(a), image(Attributes())) << r->name;
    }
}

}  // namespace
