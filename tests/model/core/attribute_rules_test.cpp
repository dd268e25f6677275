// The statistic rules: deriving and combining blocks, caps and formulas,
// races and new characters, status limits, experience and levels, skill
// points and perks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/core/attribute_set.h"
#include "model/core/game_data.h"
#include "model/core/tables.h"
#include "rules_test_util.h"
#include "support/warning_capture.h"

using namespace rules_test;

namespace {

// Fixture for the tests that look up races. Those that need no race table, such as the skill
// prices and the perk ranks, use plain TEST instead.
class AttributeRules : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test goes on to look up "ZEM"
    // in tables that failed to load.
    void SetUp() override { ASSERT_TRUE(loadGameData()); }

    // A new "ZEM" character with the starting statistics of the fixture
    // (5 6 6 4 7 7 5, maxima 10), brought up to date.
    static AttributeSet zem() {
        // initForRace fills only the starting point; the tests read s.current, which is right only
        // after update has derived and combined the blocks. Any test that writes to base
        // afterwards must call update or setRace again before it reads current.
        AttributeSet s;
        s.initForRace("ZEM");
        s.update();
        return s;
    }
};

// Follows one character through the whole chain from base to current. The results mix two sources:
// of the 8 action points, for instance, combine adds 3 for agility 7 and the derived base supplies
// the other 5.
TEST_F(AttributeRules, WorkedCharacter) {
    const AttributeSet s = zem();
    const Attributes& c = s.current;
    struct Case {
        const char* name;
        int32_t value;
    };
    const Case cases[] = {
        {"maxCarryWeight", 150}, {"maxActionPoints", 8}, {"healRate", 2},      {"maxHitPoints", 32},
        {"criticalChance", 5},   {"radiationResist", 12}, {"poisonResist", 30}, {"armorClass", 7},
        {"meleeDamage", 1},      {"skillPerLevel", 19},  {"levelsPerPerk", 3},  {"smallGuns", 33},
        {"unarmed", 54},         {"firstAid", 56},       {"doctor", 13},        {"lockpick", 23},
        {"strength", 5},         {"agility", 7},         {"bigGuns", 14},       {"traps", 23},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The name is looked up in the derived values, then the skills, then the statistics. An
        // unknown name ends at the statistics and yields 0, and since no row expects 0, a misspelt
        // name fails instead of passing unnoticed.
        const int32_t value = Derived::indexOf(k.name) >= 0 ? c.derived.value(k.name)
                              : Skills::indexOf(k.name) >= 0 ? c.skills.value(k.name)
                                                             : c.stats.value(k.name);
        EXPECT_EQ(value, k.value);
    }
}

// The base starts out as filled() so that the zeros expected below come from initForRace clearing
// old values, not from a block that was blank to begin with.
TEST_F(AttributeRules, NewCharacters) {
    AttributeSet s;
    s.base = filled();
    s.initForRace("ZEM");
    const Attributes& b = s.base;
    EXPECT_EQ(b.traits[Traits::race], 0);
    EXPECT_EQ(b.traits[Traits::sex], 0);
    EXPECT_EQ(b.traits[Traits::age], 19);
    EXPECT_EQ(b.traits[Traits::statsAvailable], 5);
    EXPECT_EQ(b.traits[Traits::tagsAvailable], 3);
    EXPECT_EQ(b.traits[Traits::experience], 0);
    EXPECT_EQ(b.levSincePerk, 1);
    EXPECT_TRUE(b.temporaryEffect);
    EXPECT_EQ(b.stats[Stats::perception], 6);
    EXPECT_EQ(b.stats[Stats::charisma], 4);
    // Exactly one race flag may be set after the call; flags left over from the filled block would
    // show up here with their index.
    for (int32_t i = 0; i < OTraits::count; ++i) EXPECT_EQ(b.oTraits[i], i == OTraits::human ? 1 : 0) << i;
    EXPECT_EQ(b.skills[Skills::steal], 0);

    s.initForRace("Wolf");  // trait type "Dog"
    // The same set is initialised a second time. The new race must replace the first one
    // completely, with its own index, flag and starting statistics.
    EXPECT_EQ(s.base.traits[Traits::race], 42);
    EXPECT_EQ(s.base.oTraits[OTraits::dog], 1);
    EXPECT_EQ(s.base.stats[Stats::luck], 4);
}

// Checks both ends of the range that current statistics are held to. For ZEM the upper end is 12,
// two above the maxima of 10, and the lower end is 1. With keepUncapped the values pass through as
// they are, even 0.
TEST_F(AttributeRules, StatisticCaps) {
    struct Case {
        const char* race;
        int32_t value;
        bool keepUncapped;
        int32_t capped;
    };
    const Case cases[] = {
        {"ZEM", 15, false, 12},  {"ZEM", 12, false, 12}, {"ZEM", 7, false, 7}, {"Wolf", 9, false, 8},
        {"Wolf", 8, false, 8},   {"ZEM", 0, false, 1},   {"ZEM", -4, false, 1}, {"ZEM", 15, true, 15},
        {"ZEM", 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.race << " " << c.value << " " << c.keepUncapped);
        AttributeSet s;
        s.initForRace(c.race);
        // This has to come after initForRace, which would overwrite the statistics with those of
        // the race. setRace leaves base.stats alone, so 15 is still there when it brings current
        // up to date.
        for (int32_t& v : s.base.stats.values) v = c.value;
        s.setRace(c.race, c.keepUncapped);
        for (int32_t i = 0; i < Stats::count; ++i) EXPECT_EQ(s.current.stats[i], c.capped) << i;
    }
    // An invalid race caps every statistic at 1, with the warning.
    AttributeSet s = zem();
    // Written straight into base to get past the lookup by name; update then meets an index that
    // the race table does not hold.
    s.base.traits[Traits::race] = 45;
    // The capture has to exist before update runs, because the warning is raised during that call.
    WarningCapture warnings;
    s.update();
    EXPECT_TRUE(warnings.saw("Invalid race index given to GameData::getRaceBaseStats"));
    for (int32_t i = 0; i < Stats::count; ++i) EXPECT_EQ(s.current.stats[i], 1) << i;
    // An unknown race name gives index -1 the same way.
    s.setRace("Martian", false);
    // The failed lookup is stored as it is: setRace keeps -1 in base and still brings current up
    // to date, so strength ends at 1 as for index 45.
    EXPECT_EQ(s.base.traits[Traits::race], -1);
    EXPECT_EQ(s.current.stats[Stats::strength], 1);
}

// What combine adds to a derived base that holds only the given statistics
// (uncapped, so that the formulas see them as they are).
Attributes combined(std::vector<int32_t> stats, std::vector<int32_t> flags = {}, std::vector<int32_t> perks = {}) {
    // d plays the part of the derived base. Statistics that are not given stay 0, so {0, 0, 6}
    // sets endurance alone and the other formulas see zeros.
    Attributes d;
    for (size_t i = 0; i < stats.size(); ++i) d.stats[int32_t(i)] = stats[i];
    for (int32_t f : flags) d.oTraits[f] = 1;
    // The perks come as a flat list of index and rank, two entries at a time. The bound is written
    // i + 1 < size because size() - 1 would wrap to a huge unsigned number for an empty list.
    for (size_t i = 0; i + 1 < perks.size(); i += 2) d.perks[perks[i]] = perks[i + 1];
    Attributes c;
    // Empty modifiers and the uncapped flag leave d as the only source, so each value read from
    // the result is what the formulas made of it.
    c.combine(d, Attributes(), true);
    return c;
}

// Each formula is tested alone, by way of combined(), so that a wrong number points to one formula
// and not to the race or the derived base.
TEST_F(AttributeRules, DerivedFormulas) {
    using D = Derived;
    // healRate: max(0, (EN - 3) / 3).
    EXPECT_EQ(combined({0, 0, 2}).derived[D::healRate], 0);
    // Integer division drops the remainder: endurance 5 gives (5 - 3) / 3 = 0, and 6 is the first
    // value to give 1.
    EXPECT_EQ(combined({0, 0, 5}).derived[D::healRate], 0);
    EXPECT_EQ(combined({0, 0, 6}).derived[D::healRate], 1);
    // Agility is the sixth statistic, hence the five zeros in front of it.
    EXPECT_EQ(combined({0, 0, 0, 0, 0, 7}).derived[D::maxActionPoints], 3);
    // Strength 11 adds 5 and strength 5 adds nothing, so the melee damage of 1 in WorkedCharacter
    // comes from its derived base.
    EXPECT_EQ(combined({11}).derived[D::meleeDamage], 5);
    // The same strength with the race21 flag set yields 1 instead of 5.
    EXPECT_EQ(combined({11}, {OTraits::race21}).derived[D::meleeDamage], 1);
    EXPECT_EQ(combined({5}).derived[D::meleeDamage], 0);

    // These are the statistics of the ZEM character, and the three results equal those in
    // WorkedCharacter. A Human's derived base therefore adds nothing to them: 12 is twice
    // endurance 6, 30 is five times it, and 7 is the agility.
    const Attributes plain = combined({5, 6, 6, 4, 7, 7, 5});
    EXPECT_EQ(plain.derived[D::radiationResist], 12);
    EXPECT_EQ(plain.derived[D::poisonResist], 30);
    EXPECT_EQ(plain.derived[D::armorClass], 7);
    // The trait takes away what endurance gives to both resistances and must leave the armor class
    // alone.
    const Attributes fast = combined({5, 6, 6, 4, 7, 7, 5}, {OTraits::fastMetabolism});
    EXPECT_EQ(fast.derived[D::radiationResist], 0);
    EXPECT_EQ(fast.derived[D::poisonResist], 0);
    EXPECT_EQ(fast.derived[D::armorClass], 7);
    // The counterpart: here agility's share of the armor class goes and the resistances stay.
    const Attributes kamikaze = combined({5, 6, 6, 4, 7, 7, 5}, {OTraits::kamikaze});
    EXPECT_EQ(kamikaze.derived[D::armorClass], 0);
    EXPECT_EQ(kamikaze.derived[D::poisonResist], 30);

    // The perk switches with their ranks.
    const Attributes rush = combined({5}, {OTraits::doAdrenalineRush}, {Perks::adrenalineRush, 2});
    // Rank 2 adds 2 to strength 5. The rank counts only while the doAdrenalineRush flag is set, as
    // the next line shows with the flag left out.
    EXPECT_EQ(rush.stats[Stats::strength], 7);
    EXPECT_EQ(combined({5}, {}, {Perks::adrenalineRush, 2}).stats[Stats::strength], 5);
    // hthEvade: rank x unarmed / 8, unarmed as combined before this step.
    Attributes d;
    // With rank 1 and unarmed 30 the perk gives 30 / 8 = 3, the fraction dropped. Agility 2 adds
    // its own 2, so the armor class comes to 5.
    d.skills[Skills::unarmed] = 30;
    d.oTraits[OTraits::doHthEvade] = 1;
    d.perks[Perks::hthEvade] = 1;
    d.stats[Stats::agility] = 2;
    Attributes evade;
    evade.combine(d, Attributes(), true);
    EXPECT_EQ(evade.derived[D::armorClass], 2 + 30 / 8);
    // Rank 2 gives 20, which is 10 a rank, to each of the five damage resistances.
    const Attributes hard = combined({}, {OTraits::doDieHard}, {Perks::dieHard, 2});
    for (int32_t r : {D::normalResist, D::energyResist, D::fireResist, D::gasResist, D::explodeResist})
        EXPECT_EQ(hard.derived[r], 20) << r;
}

// Absurd values from a saved record stop at the ends of the int range,
// in every step of the combination, instead of wrapping round.
TEST_F(AttributeRules, CombineSaturatesAtTheIntRange) {
    using D = Derived;
    // d is the derived base and m the modifiers. Signed overflow is undefined in C++, so each sum
    // and product in combine has to be limited before it can leave the range, not checked
    // afterwards.
    Attributes d, m;
    // The sum INT32_MAX - 5 + 100 has to stop at INT32_MAX. The stopped value then feeds further
    // steps, such as the carry weight, which must stop as well.
    d.stats[Stats::strength] = INT32_MAX - 5;
    m.stats[Stats::strength] = 100;
    // No modifier touches endurance, so the sum itself fits; it is the poison resistance formula,
    // a multiple of endurance, that runs over.
    d.stats[Stats::endurance] = INT32_MAX - 5;
    d.stats[Stats::luck] = INT32_MIN + 5;
    m.stats[Stats::luck] = -100;
    // The modifiers hold nothing for this value. It is already one above the lower end, and luck,
    // itself stopped at INT32_MIN, pulls it the rest of the way.
    d.derived[D::criticalChance] = INT32_MIN + 1;
    d.derived[D::maxHitPoints] = INT32_MAX - 1;
    m.derived[D::maxHitPoints] = INT32_MAX;
    d.skills[Skills::steal] = INT32_MIN + 1;
    m.skills[Skills::steal] = INT32_MIN;
    d.chems[0] = INT32_MAX;
    m.chems[0] = 1;
    // Intelligence is at the limit before any formula runs, so the multiples made from it,
    // skillPerLevel and science, have to stop too.
    d.stats[Stats::intelligence] = INT32_MAX;
    d.oTraits[OTraits::doAdrenalineRush] = 1;
    // The perk step gets a strength that has already reached the limit, and its rank of 3 must not
    // push it over.
    d.perks[Perks::adrenalineRush] = 3;
    Attributes c;
    c.combine(d, m, true);
    EXPECT_EQ(c.stats[Stats::strength], INT32_MAX);
    EXPECT_EQ(c.stats[Stats::luck], INT32_MIN);
    EXPECT_EQ(c.derived[D::maxHitPoints], INT32_MAX);
    EXPECT_EQ(c.derived[D::maxCarryWeight], INT32_MAX);
    EXPECT_EQ(c.derived[D::poisonResist], INT32_MAX);
    EXPECT_EQ(c.derived[D::criticalChance], INT32_MIN);
    EXPECT_EQ(c.derived[D::skillPerLevel], INT32_MAX);
    EXPECT_EQ(c.chems[0], INT32_MAX);
    EXPECT_EQ(c.skills[Skills::steal], INT32_MIN);
    EXPECT_EQ(c.skills[Skills::science], INT32_MAX);  // 4 x intelligence
}

TEST_F(AttributeRules, RaceAndTraitsInTheDerivedBase) {
    using D = Derived;
    // A blank base, without race or traits, shows the constants that deriveFrom starts from: carry
    // weight 25, 4 levels a perk and 10 in traps. The later blocks are read against these.
    Attributes base;
    Attributes none;
    none.deriveFrom(base);
    EXPECT_EQ(none.derived[D::maxCarryWeight], 25);
    EXPECT_EQ(none.derived[D::levelsPerPerk], 4);
    EXPECT_EQ(none.skills[Skills::traps], 10);

    // Two race flags at once should not happen in play, but a block can hold them. The result
    // shows a Human's 15 hit points and 3 levels a perk, and no resistance.
    base.oTraits[OTraits::human] = 1;
    base.oTraits[OTraits::mutant] = 1;
    Attributes both;
    both.deriveFrom(base);
    EXPECT_EQ(both.derived[D::maxHitPoints], 15);
    EXPECT_EQ(both.derived[D::levelsPerPerk], 3);
    EXPECT_EQ(both.derived[D::normalResist], 0);
    EXPECT_EQ(both.derived[D::gasThresh], 0);

    Attributes traits;
    // The two traits act on the same skills, so only the net change is checked, as a difference
    // from the block without traits. That way the starting values of the skills need not be
    // repeated here.
    traits.oTraits[OTraits::gifted] = 1;
    traits.oTraits[OTraits::goodNatured] = 1;
    Attributes d;
    d.deriveFrom(traits);
    EXPECT_EQ(d.skills[Skills::smallGuns], none.skills[Skills::smallGuns] - 20);
    EXPECT_EQ(d.skills[Skills::firstAid], none.skills[Skills::firstAid] + 10);
    // The source block has luck 0. The 1 appears in the derived block only, as a trait's gain is
    // worked out anew each time and not written back to the base.
    EXPECT_EQ(d.stats[Stats::luck], 1);

    // With 99 levels to a perk, and levels that end at 50, levSincePerk cannot count far enough to
    // earn one by experience.
    Attributes thirty;
    thirty.oTraits[OTraits::race30] = 1;
    thirty.oTraits[OTraits::race23] = 1;
    Attributes t;
    t.deriveFrom(thirty);
    EXPECT_EQ(t.derived[D::levelsPerPerk], 99);
    EXPECT_EQ(t.derived[D::radiationResist], 100);
    EXPECT_EQ(t.derived[D::gasResist], 200);  // flag 23 doubles
}

// The modifiers block has the same type as the others, but combine takes only some of its parts.
// Ranks, flags and traits have to come from the derived base.
TEST_F(AttributeRules, ModifiersAddValuesButNotPerkRanks) {
    AttributeSet s = zem();
    // The image covers the whole block, so one comparison shows that none of the four entries
    // below reached current in any field.
    const std::string before = image(s.current);
    s.modifiers.perks[Perks::adrenalineRush] = 1;
    s.modifiers.perks[Perks::dieHard] = 3;
    // Flag and rank are both set in the modifiers. If combine read them from there, each damage
    // resistance would gain 30.
    s.modifiers.oTraits[OTraits::doDieHard] = 1;
    s.modifiers.traits[Traits::skillPoints] = 5;
    s.recombine();
    EXPECT_EQ(image(s.current), before);
    // The assignment replaces the whole modifiers block, so the ranks and flags set above are
    // gone. recombine is enough afterwards, since nothing that the derived base depends on has
    // changed.
    s.modifiers = Tables::crouchModifiers();
    s.recombine();
    // Crouching adds 2 to the armor class of 7 and takes 30 from the unarmed skill of 54.
    EXPECT_EQ(s.current.derived[Derived::armorClass], 9);
    EXPECT_EQ(s.current.skills[Skills::unarmed], 24);
}

// setRace has to clear the old race flag as well as set the new one. With both left set,
// deriveFrom would apply them together, as in the test with the Human and Mutant flags.
TEST_F(AttributeRules, ReRacingReplacesTheRaceFlag) {
    AttributeSet s = zem();
    // A copy, taken before setRace derives the block again; a reference would compare the new
    // values with themselves.
    const Attributes human = s.derivedBase;
    s.setRace("Skarn", false);
    EXPECT_EQ(s.base.traits[Traits::race], 1);
    EXPECT_EQ(s.base.oTraits[OTraits::human], 0);
    EXPECT_EQ(s.base.oTraits[OTraits::skarn], 1);
    EXPECT_EQ(s.derivedBase.derived[Derived::maxHitPoints], 10);
    EXPECT_EQ(s.derivedBase.derived[Derived::radiationResist], 40);
    EXPECT_EQ(s.derivedBase.derived[Derived::poisonResist], 10);
    EXPECT_EQ(s.derivedBase.derived[Derived::levelsPerPerk], human.derived[Derived::levelsPerPerk] + 1);
    // An optional trait stays.
    s.base.oTraits[OTraits::jinxed] = 1;
    s.setRace("ZEM", false);
    EXPECT_EQ(s.base.oTraits[OTraits::jinxed], 1);
    EXPECT_EQ(s.base.oTraits[OTraits::skarn], 0);
    // Back at a Human's 15 after the Skarn's 10. The block is derived from the base each time, so
    // bonuses do not pile up with repeated changes of race.
    EXPECT_EQ(s.derivedBase.derived[Derived::maxHitPoints], 15);
}

// Hit points and action points are limited by the current block, here 32 and 8. The table also
// fixes which values have a lower end: a bandage level of -1 becomes 0, while negative hit points,
// action points and radiation stay.
TEST_F(AttributeRules, StatusLimits) {
    AttributeSet s = zem();  // maxHitPoints 32, maxActionPoints 8
    struct Case {
        int32_t hp, bandage;
        float ap;
        int32_t rad, poisonPoints, poisonLevel;
        int32_t hpAfter, bandageAfter;
        float apAfter;
        int32_t radAfter;
    };
    // The rows are all too high, all negative, and all within the limits. Radiation 5 in the last
    // row is the highest level that is kept.
    const Case cases[] = {
        {40, 5, 9.5f, 7, 99, 9, 32, 3, 8.0f, 5},
        {-3, -1, -2.0f, -4, -5, -6, -3, 0, -2.0f, -4},
        {10, 2, 3.5f, 5, 1, 1, 10, 2, 3.5f, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hp);
        ActorStatus st;
        st.hitPoints = c.hp;
        st.bandageLevel = c.bandage;
        st.actionPoints = c.ap;
        st.radLevel = c.rad;
        // Radiation points and both poison values have no limit here and must come through
        // unchanged, however large or negative.
        st.radPoints = 1234;
        st.poisonPoints = c.poisonPoints;
        st.poisonLevel = c.poisonLevel;
        st.clampToLimits(s.current);
        EXPECT_EQ(st.hitPoints, c.hpAfter);
        EXPECT_EQ(st.bandageLevel, c.bandageAfter);
        // Comparing floats exactly is sound because 8, -2 and 3.5 all have exact binary forms.
        EXPECT_EQ(st.actionPoints, c.apAfter);
        EXPECT_EQ(st.radLevel, c.radAfter);
        EXPECT_EQ(st.radPoints, 1234);
        EXPECT_EQ(st.poisonPoints, c.poisonPoints);
        EXPECT_EQ(st.poisonLevel, c.poisonLevel);
    }
}

// The tests write perk ranks into current, where addExperience looks for them, and then read the
// award back from base, where it is stored.
TEST_F(AttributeRules, Experience) {
    AttributeSet s = zem();
    const std::string before = image(s.base);
    // An award of zero or less is refused before anything is written, so it can neither take
    // experience away nor start an update.
    EXPECT_FALSE(s.addExperience(0, true));
    EXPECT_FALSE(s.addExperience(-5, true));
    EXPECT_EQ(image(s.base), before);

    struct Swift {
        int32_t rank, award, gained;
    };
    // Each rank of swiftLearner adds 5 percent, with the fraction dropped: rank 3 turns 100 into
    // 115, but rank 1 on 10 gives 0.5 and so nothing.
    for (const Swift& c : {Swift{3, 100, 115}, Swift{1, 10, 10}, Swift{0, 100, 100}}) {
        AttributeSet t = zem();
        // Set after zem() has run update, because another update would build current from the base
        // again and lose the rank.
        t.current.perks[Perks::swiftLearner] = c.rank;
        EXPECT_FALSE(t.addExperience(c.award, true));
        EXPECT_EQ(t.base.traits[Traits::experience], c.gained);
        // No level, yet the current block shows the award at once.
        EXPECT_EQ(t.current.traits[Traits::experience], c.gained);
        // 115 is short of the 1000 that level 2 needs, so the flag stays down.
        EXPECT_FALSE(t.base.goneUpLevel);
    }
    AttributeSet noBonus = zem();
    noBonus.current.perks[Perks::swiftLearner] = 3;
    // The second argument decides whether swiftLearner applies. With false, rank 3 still gives the
    // plain 100 and not 115.
    noBonus.addExperience(100, false);
    EXPECT_EQ(noBonus.base.traits[Traits::experience], 100);

    // Two levels at once (1 to 3): endurance 6 gives 6 hit points a level,
    // skillPerLevel 19 a level, and a perk at the third level counted.
    struct Case {
        int32_t brutishHulk, lifegiver;
        int32_t hitPoints;
    };
    // Per level, brutishHulk doubles the endurance share and lifegiver adds 4 a rank after that.
    // The last row shows the order: (6 x 2 + 4) x 2 levels = 32, where doubling last would give
    // 40.
    for (const Case& c : {Case{0, 0, 12}, Case{1, 0, 24}, Case{0, 2, 28}, Case{1, 1, 32}}) {
        SCOPED_TRACE(testing::Message() << c.brutishHulk << " " << c.lifegiver);
        AttributeSet t = zem();
        t.current.perks[Perks::brutishHulk] = c.brutishHulk;
        t.current.perks[Perks::lifegiver] = c.lifegiver;
        // 2500 passes two level thresholds in one call, so the gains have to be applied once for
        // each level and not once for each award.
        EXPECT_TRUE(t.addExperience(2500, false));
        EXPECT_EQ(Traits::levelForExperience(t.base.traits[Traits::experience]), 3);
        EXPECT_TRUE(t.base.goneUpLevel);
        // Two levels at 19 points each.
        EXPECT_EQ(t.base.traits[Traits::skillPoints], 38);
        // The gain is stored in the base's own derived block, which is why it survives later
        // updates and is added to the 32 that the rules give.
        EXPECT_EQ(t.base.derived[Derived::maxHitPoints], c.hitPoints);
        EXPECT_EQ(t.base.levSincePerk, 0);  // 1 -> 2 -> 3 = levelsPerPerk -> 0
        EXPECT_EQ(t.base.traits[Traits::perksToTake], 1);
        // update ran: the current block shows the new hit points.
        EXPECT_EQ(t.current.derived[Derived::maxHitPoints], 32 + c.hitPoints);
    }
}

TEST(SkillPoints, PricesByBand) {
    struct Case {
        int32_t value, price, distance;
    };
    // The distance counts the points up to the next price band: 124 costs 2 with 1 to go, and 125
    // starts the band at 3 with 25 to go. From 300 on the price is 1000 and the distance 0, as
    // there is no further band.
    const Case cases[] = {{-20, 1, 120}, {0, 1, 100},  {99, 1, 1},   {100, 2, 25}, {124, 2, 1},
                          {125, 3, 25},  {150, 4, 25}, {175, 5, 25}, {199, 5, 1},  {200, 6, 100},
                          {299, 6, 1},   {300, 1000, 0}, {5000, 1000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // A value that no row expects, so a call that fails to write the distance is noticed, also
        // where the answer is 0.
        int32_t distance = -7;
        EXPECT_EQ(Skills::pointCost(c.value, distance), c.price);
        EXPECT_EQ(distance, c.distance);
        EXPECT_EQ(Skills::pointCost(c.value), c.price);
    }
}

TEST_F(AttributeRules, SpendingSkillPoints) {
    struct Case {
        bool tagged;
        int32_t start, points;
        int32_t end, left;
    };
    // Each row crosses or touches a price band. In the last one 5000 points would pay the price of
    // 1000 five times, yet nothing is bought: at 300 the distance is 0 and buying ends.
    const Case cases[] = {
        {false, 98, 5, 101, 1},  // 2 points to 100, then 2 for 101
        {true, 99, 1, 101, 0},   // a tagged skill gains 2 a purchase
        {false, 120, 1, 120, 1}, // the price is 2
        {true, 122, 8, 128, 1},  // 2 purchases of 2 (distance 3 halves up to 2), then 1 of 3
        {false, 300, 5000, 300, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.points << " " << c.tagged);
        AttributeSet s = zem();
        // The tag has to be in place before the update, so that whatever it does to the skill is
        // already in current when the base is adjusted to reach the starting value.
        s.base.skills.tags[Skills::science] = c.tagged;
        s.base.traits[Traits::skillPoints] = c.points;
        s.update();
        // Set the base so that the skill stands at start without modifiers.
        s.base.skills[Skills::science] += c.start - s.current.skills[Skills::science];
        s.modifiers.skills[Skills::science] = 40;  // temporary effects do not count
        // Now current stands 40 above the start. Prices must still follow the value without
        // modifiers: 98 + 40 = 138 would cost 3 a purchase instead of 1.
        s.update();
        const int32_t baseBefore = s.base.skills[Skills::science];
        EXPECT_EQ(s.spendSkillPoints(Skills::science, c.points), c.left);
        // Compared as a difference, because the base value differs from the skill's total by what
        // the race, tags and statistics add.
        EXPECT_EQ(s.base.skills[Skills::science] - baseBefore, c.end - c.start);
        EXPECT_EQ(s.base.traits[Traits::skillPoints], c.left);
    }
    AttributeSet s = zem();
    const std::string before = image(s.base);
    // The valid indices are 0 to 17. Outside them all points are handed back and the base is not
    // written to.
    EXPECT_EQ(s.spendSkillPoints(-1, 7), 7);
    EXPECT_EQ(s.spendSkillPoints(18, 7), 7);
    EXPECT_EQ(image(s.base), before);
}

TEST_F(AttributeRules, PerkRequirements) {
    struct Case {
        const char* what;
        int32_t perk;
        const char* race;
        int32_t level;
        std::vector<std::pair<int32_t, int32_t>> stats;   // {index, value}
        std::vector<std::pair<int32_t, int32_t>> skills;  // {index, value}
        int32_t rank;
        bool allowed;
    };
    // Most rows sit on either side of a limit. Levels and lower limits on statistics include the
    // limit itself, so awareness passes at perception 5, while skills must exceed theirs: 41
    // passes for mrFixit and 40 does not.
    const Case cases[] = {
        {"awareness at rank 0", Perks::awareness, "ZEM", 3, {{Stats::perception, 5}}, {}, 0, true},
        {"awareness taken", Perks::awareness, "ZEM", 3, {{Stats::perception, 5}}, {}, 1, false},
        {"awareness below perception 5", Perks::awareness, "ZEM", 3, {{Stats::perception, 4}}, {}, 0, false},
        {"awareness below its level", Perks::awareness, "ZEM", 2, {{Stats::perception, 5}}, {}, 0, false},
        {"never offered", Perks::nightVision, "ZEM", 50, {}, {}, 0, false},
        {"heaveHo at strength 8", Perks::heaveHo, "ZEM", 6, {{Stats::strength, 8}}, {}, 0, true},
        {"heaveHo at strength 9", Perks::heaveHo, "ZEM", 6, {{Stats::strength, 9}}, {}, 0, false},
        {"heaveHo at its third rank", Perks::heaveHo, "ZEM", 6, {{Stats::strength, 1}}, {}, 2, true},
        {"mrFixit, repair alone", Perks::mrFixit, "ZEM", 12, {}, {{Skills::repair, 41}}, 0, true},
        {"mrFixit, science alone", Perks::mrFixit, "ZEM", 12, {}, {{Skills::science, 41}}, 0, true},
        {"mrFixit at 40 and 40", Perks::mrFixit, "ZEM", 12, {}, {{Skills::repair, 40}, {Skills::science, 40}}, 0,
         false},
        {"mrFixit for a Dog", Perks::mrFixit, "Wolf", 12, {}, {{Skills::repair, 41}}, 0, false},
        {"masterThief, one skill", Perks::masterThief, "ZEM", 12, {}, {{Skills::steal, 51}}, 0, false},
        {"masterThief, both", Perks::masterThief, "ZEM", 12, {}, {{Skills::steal, 51}, {Skills::lockpick, 51}}, 0,
         true},
        {"negotiator, barter alone", Perks::negotiator, "ZEM", 6, {}, {{Skills::barter, 51}}, 0, true},
        {"negotiator at barter 50", Perks::negotiator, "ZEM", 6, {}, {{Skills::barter, 50}}, 0, false},
        {"stuntMan, no first skill", Perks::stuntMan, "ZEM", 6,
         {{Stats::strength, 6}, {Stats::endurance, 6}, {Stats::agility, 6}}, {}, 0, true},
        {"radChild, a Skarn", Perks::radChild, "Skarn", 50, {{Stats::endurance, 9}}, {}, 0, false},
        {"toughHide, not a Mutant", Perks::toughHide, "ZEM", 12, {{Stats::endurance, 5}}, {}, 0, false},
        {"moreCriticals, excluded Mutant, a Human", Perks::moreCriticals, "ZEM", 6, {{Stats::luck, 6}}, {}, 0, true},
        {"radResistance, excluded for Skarn", Perks::radResistance, "Skarn", 6,
         {{Stats::endurance, 6}, {Stats::intelligence, 4}}, {}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A blank block leaves everything a row does not list at 0, so a row that is allowed names
        // all that the perk asks for.
        Attributes block;
        block.traits[Traits::race] = gameData.getRaceIndex(c.race);
        for (auto [i, v] : c.stats) block.stats[i] = v;
        for (auto [i, v] : c.skills) block.skills[i] = v;
        // The rank already held; a perk whose ranks are used up is refused even if all else fits.
        block.perks[c.perk] = c.rank;
        EXPECT_EQ(block.canTakePerk(c.perk, c.level), c.allowed);
        AttributeSet set;
        // Only current is filled and the base stays blank, which shows that the set judges by its
        // current block.
        set.current = block;
        EXPECT_EQ(set.canTakePerk(c.perk, c.level), c.allowed);
    }
    Attributes any;
    // Perk indices run from 0 to 97. Both neighbours are refused before any row is looked up, even
    // at level 99.
    EXPECT_FALSE(any.canTakePerk(-1, 99));
    EXPECT_FALSE(any.canTakePerk(98, 99));

    // A required race holds when the trait type is in the text.
    gameData.traitTypes[9] = "Razorkin";
    // The block stores only the race index; the trait type is found through gameData when
    // canTakePerk runs. That is why changing the table entry for race 9 is enough to make this
    // character a Razorkin.
    Attributes razorkin;
    razorkin.traits[Traits::race] = 9;
    razorkin.stats[Stats::strength] = 7;
    EXPECT_TRUE(razorkin.canTakePerk(Perks::brutishHulk, 8));
    EXPECT_FALSE(razorkin.canTakePerk(Perks::mrFixit, 12));  // excluded "Razorkin Dog"
    // Same strength and level with race 0, so the refusal can only come from the race.
    razorkin.traits[Traits::race] = 0;
    EXPECT_FALSE(razorkin.canTakePerk(Perks::brutishHulk, 8));
}

TEST(Perks, TakingARank) {
    using D = Derived;
    using S = Skills;
    struct Case {
        int32_t perk;
        std::vector<std::pair<const char*, int32_t>> changes;
    };
    // The changes are complete lists, so what is absent matters too: hideOfScars leaves fireResist
    // alone, and awareness changes nothing except its own rank.
    const Case cases[] = {
        {Perks::mrFixit, {{"repair", 10}, {"science", 10}}},
        {Perks::medic, {{"firstAid", 10}, {"doctor", 10}}},
        {Perks::thief, {{"sneak", 10}, {"lockpick", 10}, {"steal", 10}, {"traps", 10}}},
        {Perks::masterThief, {{"lockpick", 15}, {"steal", 15}}},
        {Perks::tag, {{"tagsAvailable", 1}}},
        {Perks::toughHide,
         {{"armorClass", 15}, {"normalResist", 10}, {"energyResist", 10}, {"fireResist", 10}, {"gasResist", 10},
          {"explodeResist", 10}, {"radiationResist", 10}, {"poisonResist", 10}}},
        {Perks::hideOfScars,
         {{"normalResist", 15}, {"energyResist", 15}, {"gasResist", 15}, {"explodeResist", 15},
          {"radiationResist", 15}, {"poisonResist", 15}}},
        {Perks::educated, {{"skillPerLevel", 5}}},
        {Perks::gainLuck, {{"luck", 1}}},
        {Perks::gambler, {{"gambling", 20}}},
        {Perks::awareness, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Perks::names[c.perk]);
        Attributes block = filled();
        // The expected block starts as a copy and gets only the listed changes. Comparing whole
        // images then catches a perk that alters anything else.
        Attributes expected = block;
        expected.perks[c.perk] += 1;
        for (auto [name, amount] : c.changes) {
            // Names are tried as traits, statistics and skills, and what is left is taken as a
            // derived value without a check. A name in the table above must therefore exist, or
            // the index would be -1.
            if (Traits::indexOf(name) >= 0) expected.traits[Traits::indexOf(name)] += amount;
            else if (Stats::indexOf(name) >= 0) expected.stats[Stats::indexOf(name)] += amount;
            else if (S::indexOf(name) >= 0) expected.skills[S::indexOf(name)] += amount;
            else expected.derived[D::indexOf(name)] += amount;
        }
        Perks::add(block, c.perk);
        EXPECT_EQ(image(block), image(expected));
    }
    Attributes block = filled();
    const std::string before = image(block);
    // Indices outside 0 to 97 must leave the block as it was, including the ranks, where a write
    // would land outside the array.
    Perks::add(block, 98);
    Perks::add(block, -1);
    EXPECT_EQ(image(block), before);
}

}  // namespace
