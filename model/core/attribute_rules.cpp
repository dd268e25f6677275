// The statistic rules of the Attributes family: deriving a block from the
// base block, combining the current block, the skill amounts, skill-point
// prices, perk requirements and taking a perk, and keeping a status within
// its limits. Every division truncates toward zero, as the stored figures
// always did.
#include <algorithm>
#include <string_view>

#include "model/core/attributes.h"
#include "model/core/character_sprite.h"
#include "model/core/game_data.h"

namespace {

using D = Derived;
using S = Skills;
using O = OTraits;

// Adds the same amount to several values of a record.
template <class R>
void addTo(R& record, std::initializer_list<int32_t> fields, int32_t amount) {
    // Goes through wrapAdd because a plain + that overflows a signed int is undefined. The fields
    // are indexes into the record, so a field listed twice would get the amount twice.
    for (int32_t f : fields) record[f] = wrapAdd(record[f], amount);
}

// Radiation and poison resistance are left out, so the doubling for race23 and the dieHard bonus,
// which loop over this list, do not touch them.
constexpr std::initializer_list<int32_t> resistances = {D::normalResist, D::energyResist, D::fireResist,
                                                        D::gasResist, D::explodeResist};

// A plain substring search: a word that is part of a longer name in the text also matches, and an
// empty word matches any text.
bool contains(const char* text, const String& word) {
    return std::string_view(text).find(std::string_view(word.data(), word.length())) != std::string_view::npos;
}

// A skill requirement: the skill above the value; an empty name holds.
bool skillHolds(const Skills& skills, const char* name, int32_t value) {
    // The comparison is strict, so a value of 50 needs a skill of 51. An unknown skill name reads
    // as 0 and fails against a value of 0 or more.
    return !*name || skills.value(String(name)) > value;
}

}  // namespace

// ---------------------------------------------------------------------------
// Deriving and combining

void Attributes::deriveFrom(const Attributes& base) {
    *this = base;

    // These amounts go on top of what the base block already holds, such as the hit points gained
    // by levels. Since the copy above starts afresh from the base, deriving again does not add
    // them twice.
    derived[D::maxCarryWeight] += 25;
    derived[D::maxActionPoints] += 5;
    derived[D::healRate] += 1;
    derived[D::meleeDamage] += 1;
    derived[D::skillPerLevel] += 5;
    // With nothing in the base block this gives a perk every 4 levels. The race and trait steps
    // below then shift it: a human gets 3, a skilled human 4 again, a dog 2.
    derived[D::levelsPerPerk] += 4;
    skills[S::smallGuns] += 5;
    skills[S::unarmed] += 30;
    skills[S::meleeWeapons] += 20;
    skills[S::firstAid] += 30;
    skills[S::lockpick] += 10;
    skills[S::traps] += 10;

    // The first race flag set, in this order.
    if (oTraits[O::human]) {
        derived[D::maxHitPoints] += 15;
        derived[D::levelsPerPerk] -= 1;
    } else if (oTraits[O::skarn]) {
        derived[D::maxHitPoints] += 10;
        derived[D::radiationResist] += 40;
        derived[D::poisonResist] += 10;
    } else if (oTraits[O::mutant]) {
        derived[D::maxHitPoints] += 25;
        derived[D::normalResist] += 25;
        derived[D::energyResist] += 10;
        derived[D::fireResist] += 15;
        derived[D::gasResist] += 30;
        derived[D::explodeResist] += 10;
        derived[D::normalThresh] += 5;
        derived[D::energyThresh] += 2;
        derived[D::fireThresh] += 5;
        derived[D::gasThresh] += 5;
        derived[D::explodeThresh] += 3;
        derived[D::radiationResist] += 20;
        derived[D::poisonResist] += 20;
    } else if (oTraits[O::race31]) {
        derived[D::maxHitPoints] += 30;
        derived[D::normalResist] += 15;
        derived[D::energyResist] += 10;
        derived[D::gasResist] += 25;
        derived[D::explodeResist] += 10;
        derived[D::normalThresh] += 5;
        derived[D::energyThresh] += 3;
        derived[D::gasThresh] += 5;
        derived[D::explodeThresh] += 2;
        derived[D::radiationResist] += 10;
    } else if (oTraits[O::race30]) {
        derived[D::skillPerLevel] += 5;
        derived[D::normalResist] += 50;
        derived[D::energyResist] += 15;
        derived[D::fireResist] += 55;
        derived[D::gasResist] += 100;
        derived[D::explodeResist] += 15;
        derived[D::normalThresh] += 16;
        derived[D::energyThresh] += 4;
        derived[D::fireThresh] += 20;
        derived[D::explodeThresh] += 4;
        // Assigned, not added, so whatever the base block held here is dropped. The traits below
        // still act on the result: skilled makes it 100, race18 makes it 98.
        derived[D::levelsPerPerk] = 99;
        // Replaces the base figure too, but is no ceiling: race16 can still add 35, and combine
        // adds twice the endurance unless fastMetabolism is set.
        derived[D::radiationResist] = 100;
        derived[D::poisonResist] = 100;
    } else if (oTraits[O::dog]) {
        derived[D::maxHitPoints] += 8;
        derived[D::levelsPerPerk] -= 2;
    }

    // The optional traits, in this order.
    if (oTraits[O::bruiser]) {
        // Raised before combine runs, so the extra strength also feeds carry weight, hit points,
        // melee damage and two skills there, and counts against the racial cap.
        stats[Stats::strength] += 2;
        derived[D::maxActionPoints] -= 2;
    }
    if (oTraits[O::fastMetabolism]) derived[D::healRate] += 2;
    if (oTraits[O::smallFrame]) {
        derived[D::maxCarryWeight] -= 50;
        stats[Stats::agility] += 1;
    }
    if (oTraits[O::finesse]) {
        derived[D::criticalChance] += 10;
        derived[D::bonusDamage] -= 25;
    }
    if (oTraits[O::kamikaze]) derived[D::bonusDamage] += 25;
    if (oTraits[O::heavyHanded]) derived[D::meleeDamage] += 4;
    if (oTraits[O::goodNatured]) {
        addTo(skills, {S::smallGuns, S::bigGuns, S::energyWeapons, S::unarmed, S::meleeWeapons, S::throwing}, -10);
        addTo(skills, {S::firstAid, S::doctor, S::barter}, 20);
    }
    if (oTraits[O::skilled]) {
        derived[D::skillPerLevel] += 5;
        derived[D::levelsPerPerk] += 1;
    }
    if (oTraits[O::gifted]) {
        // Each statistic rises by one while each skill loses 10. Combine then wins part of it
        // back, as the statistic amounts of the skills are worked out from the raised figures.
        for (int32_t& v : stats.values) v = wrapAdd(v, 1);
        skills.addToAll(-10);
        // Cancels the fixed 5 given above, leaving the intelligence share that combine adds: with
        // intelligence 6 and nothing else in the block, 12 points a level.
        derived[D::skillPerLevel] -= 5;
    }
    if (oTraits[O::race16]) derived[D::radiationResist] += 35;
    if (oTraits[O::race17]) {
        addTo(skills, {S::science, S::repair, S::lockpick}, 20);
        stats[Stats::perception] -= 1;
    }
    if (oTraits[O::race18]) derived[D::levelsPerPerk] -= 1;
    if (oTraits[O::race19]) derived[D::armorClass] += 10;
    if (oTraits[O::race20]) addTo(skills, {S::repair, S::traps, S::lockpick, S::science, S::doctor, S::firstAid}, -10);
    if (oTraits[O::race21]) stats[Stats::intelligence] += 2;
    // Must follow the race branch, since it doubles what the race has given: a mutant's normal
    // resistance of 25 becomes 50, on top of a base of 0.
    if (oTraits[O::race23])
        for (int32_t r : resistances) derived[r] = wrapAdd(derived[r], derived[r]);
    if (oTraits[O::race26]) stats[Stats::agility] -= 2;
}

namespace {

// The combination saturates: absurd values from a saved record stop at the
// ends of the int range instead of wrapping round to the other end.
int32_t saturate(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The sum is made in 64 bits and only then cut to the int range, so the addition itself cannot
// overflow for the amounts passed in here.
void addSaturated(int32_t& to, int64_t amount) { to = saturate(int64_t(to) + amount); }

// Both arrays share the one N, so blocks of different lengths do not compile.
template <size_t N>
void addAllSaturated(int32_t (&to)[N], const int32_t (&from)[N]) {
    for (size_t i = 0; i < N; ++i) addSaturated(to[i], from[i]);
}

}  // namespace

// Perks, traits, optional traits and tags come from d alone; m adds only to statistics, derived
// values, skills and chems. The order matters: statistics are summed, then capped, and only then
// feed the derived values and skills.
void Attributes::combine(const Attributes& d, const Attributes& m, bool keepUncapped) {
    *this = d;
    // Reads the intelligence of d, before the modifiers are added, so a temporary change of
    // intelligence does not alter the skill points of a level.
    addSaturated(derived[D::skillPerLevel], 2 * int64_t(d.stats[Stats::intelligence]));
    addAllSaturated(stats.values, m.stats.values);
    addAllSaturated(derived.values, m.derived.values);
    addAllSaturated(skills.values, m.skills.values);
    addAllSaturated(chems.values, m.chems.values);
    // Added before the cap, so the rush cannot lift strength past the racial limit unless
    // keepUncapped is set.
    if (oTraits[O::doAdrenalineRush]) addSaturated(stats[Stats::strength], perks[Perks::adrenalineRush]);

    if (!keepUncapped) {
        const Stats& maxima = raceBaseStats(traits[Traits::race])[2];
        for (int32_t i = 0; i < Stats::count; ++i) {
            // The cap is 120 % of the racial maximum, truncated: a maximum of 10 allows 12, and
            // one of 7 allows 8.
            const int32_t cap = int32_t(int64_t(maxima[i]) * 120 / 100);
            // The lower bound is applied last, so a statistic ends at 1 or more whatever the cap
            // is. With keepUncapped neither bound holds and zero or negative statistics pass on.
            stats[i] = std::max(1, std::min(stats[i], cap));
        }
    }

    // Read after the cap and held in 64 bits, so products such as 25 * st cannot overflow before
    // they are saturated.
    const int64_t st = stats[Stats::strength];
    const int64_t en = stats[Stats::endurance];
    const int64_t ag = stats[Stats::agility];
    addSaturated(derived[D::maxCarryWeight], 25 * st);
    addSaturated(derived[D::criticalChance], stats[Stats::luck]);
    addSaturated(derived[D::maxActionPoints], ag / 2);
    // Endurance 8 gives 5 / 3 = 1 and anything below 6 gives 0; the max keeps a low endurance from
    // reducing the rate.
    addSaturated(derived[D::healRate], std::max<int64_t>(0, (en - 3) / 3));
    addSaturated(derived[D::maxHitPoints], st + 2 * en);
    // With fastMetabolism the endurance share is lost, but flat amounts from race, base or
    // modifiers stay.
    if (!oTraits[O::fastMetabolism]) {
        addSaturated(derived[D::radiationResist], 2 * en);
        addSaturated(derived[D::poisonResist], 5 * en);
    }
    if (!oTraits[O::kamikaze]) addSaturated(derived[D::armorClass], ag);
    // Uses the unarmed skill before addStatAmounts runs below, so the strength and agility share
    // and the tag bonus do not count. Multiplying first keeps precision: 2 ranks at skill 60 give
    // 120 / 8 = 15.
    if (oTraits[O::doHthEvade]) addSaturated(derived[D::armorClass], int64_t(perks[Perks::hthEvade]) * skills[S::unarmed] / 8);
    // Strength counts only above 6, or above 10 for race21: strength 8 gives 2 in the first case
    // and 0 in the second.
    addSaturated(derived[D::meleeDamage], std::max<int64_t>(0, st - (oTraits[O::race21] ? 10 : 6)));
    if (oTraits[O::doDieHard])
        for (int32_t r : resistances) addSaturated(derived[r], 10 * int64_t(perks[Perks::dieHard]));

    // Comes last so that it sees the final statistics. It adds to the values in place, so it must
    // run once per combination.
    skills.addStatAmounts(stats);
}

void Skills::addStatAmounts(const Stats& s) {
    const int64_t st = s[Stats::strength], pe = s[Stats::perception], en = s[Stats::endurance],
                  ch = s[Stats::charisma], in = s[Stats::intelligence], ag = s[Stats::agility], lk = s[Stats::luck];
    // The rows are matched to the skills by position alone, so their order must follow the skill
    // indexes.
    const int64_t amounts[count] = {
        4 * ag,             // smallGuns
        2 * ag,             // bigGuns
        2 * ag,             // energyWeapons
        2 * (st + ag),      // unarmed
        2 * (st + ag),      // meleeWeapons
        4 * ag,             // throwing
        2 * (pe + in),      // firstAid
        pe + in,            // doctor
        3 * ag,             // sneak
        pe + ag,            // lockpick
        3 * ag,             // steal
        pe + ag,            // traps
        4 * in,             // science
        3 * in,             // repair
        2 * (pe + ag),      // pilot
        4 * ch,             // barter
        3 * lk + 2 * in,    // gambling
        2 * (en + in),      // outdoorsman
    };
    for (int32_t i = 0; i < count; ++i) {
        addSaturated(values[i], amounts[i]);
        // The tag bonus is a flat 20 added at each combination; it is not kept in the base block's
        // values.
        if (tags[i]) addSaturated(values[i], 20);
    }
}

// ---------------------------------------------------------------------------
// Skill points and perks

int32_t Skills::pointCost(int32_t v) {
    int32_t distance = 0;
    return pointCost(v, distance);
}

// Gives the price of one point at value v and, in distance, how many points remain to the end of
// that price band. The bands are half open: 99 costs 1, 100 costs 2, and 110 gives price 2 with
// distance 15.
int32_t Skills::pointCost(int32_t v, int32_t& distance) {
    struct Band {
        int32_t end, price;
    };
    static constexpr Band bands[] = {{100, 1}, {125, 2}, {150, 3}, {175, 4}, {200, 5}, {300, 6}};
    for (const Band& b : bands) {
        if (v < b.end) {
            // Worked out in 64 bits, as a very negative v lies further from 100 than an int can
            // hold.
            distance = int32_t(int64_t(b.end) - v > INT32_MAX ? INT32_MAX : b.end - int64_t(v));
            return b.price;
        }
    }
    // From 300 on the distance of 0 is what stops spendSkillPoints; it breaks off before the price
    // of 1000 is used.
    distance = 0;
    return 1000;
}

bool Attributes::canTakePerk(int32_t index, int32_t level) const {
    const PerkRow* row = Perks::row(index);
    // The missing row must be tested first, since the rank test reads it. A perk already at its
    // full number of ranks is refused.
    if (!row || perks[index] >= row->ranks) return false;
    if (row->level > level) return false;
    const bool first = skillHolds(skills, row->firstSkill, row->firstValue);
    const bool second = skillHolds(skills, row->secondSkill, row->secondValue);
    // Mode 1 wants either skill, mode 2 both, and any other mode looks at the first alone. An
    // empty name counts as met, so in mode 1 it satisfies the pair by itself.
    const bool skillsHold = row->mode == 1 ? first || second : row->mode == 2 ? first && second : first;
    if (!skillsHold) return false;
    for (int32_t i = 0; i < Stats::count; ++i) {
        const int32_t m = row->statMinima[i];
        // A positive entry is a minimum and a negative one an upper bound: 5 asks for at least 5,
        // -5 for 4 or less, and 0 asks nothing.
        if (m > 0 && stats[i] < m) return false;
        if (m < 0 && !(stats[i] < -m)) return false;
    }
    if (!*row->excludedRaces && !*row->requiredRaces) return true;
    const String traitType = gameData.getTraitType(traits[Traits::race]);
    // Exclusion is tested first, so a race named in both lists is refused.
    if (*row->excludedRaces && contains(row->excludedRaces, traitType)) return false;
    if (*row->requiredRaces && !contains(row->requiredRaces, traitType)) return false;
    return true;
}

// Adds one rank and its one-time bonuses to the block. It does not test the requirements or the
// rank limit, so canTakePerk has to be asked beforehand, and blocks built from this one must be
// rebuilt afterwards.
void Perks::add(Attributes& block, int32_t index) {
    const PerkRow* row = Perks::row(index);
    if (!row) return;
    block.perks[index] = wrapAdd(block.perks[index], 1);
    if (*row->bonusName && row->bonusAmount != 0) block.addNamed(String(row->bonusName), row->bonusAmount);
    Skills& s = block.skills;
    Derived& d = block.derived;
    // Effects that one named bonus cannot express. They come in addition to the row's own bonus
    // and are given again with each rank taken.
    switch (index) {
    case mrFixit: addTo(s, {S::repair, S::science}, 10); break;
    case medic: addTo(s, {S::firstAid, S::doctor}, 10); break;
    case thief: addTo(s, {S::sneak, S::lockpick, S::steal, S::traps}, 10); break;
    case masterThief: addTo(s, {S::lockpick, S::steal}, 15); break;
    case tag: block.traits[Traits::tagsAvailable] += 1; break;
    case toughHide:
        d[D::armorClass] += 15;
        addTo(d, {D::normalResist, D::energyResist, D::fireResist, D::gasResist, D::explodeResist, D::radiationResist,
                  D::poisonResist},
              10);
        break;
    // Unlike toughHide, this perk leaves fire resistance and armor class alone.
    case hideOfScars:
        addTo(d, {D::normalResist, D::energyResist, D::gasResist, D::explodeResist, D::radiationResist,
                  D::poisonResist},
              15);
        break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// ActorStatus

void ActorStatus::clampToLimits(const Attributes& current) {
    // Only an upper bound: hit points at or below zero stay as they are, and a raised maximum does
    // not refill them.
    hitPoints = std::min(hitPoints, current.derived[D::maxHitPoints]);
    // The one field held at both ends, 0 to 3; radLevel below is limited only from above.
    bandageLevel = std::max(0, std::min(bandageLevel, 3));
    actionPoints = std::min(actionPoints, float(current.derived[D::maxActionPoints]));
    radLevel = std::min(radLevel, 5);
}
