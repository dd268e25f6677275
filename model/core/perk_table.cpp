// The perk table: every row's name, ranks and level from the list in
// attributes.h, then the bonuses, skill and statistic requirements and race
// columns of the rows that have them. Rows not named below have no bonus
// and no requirement besides their ranks and level.
#include <array>

#include "model/core/attributes.h"

namespace {

using Table = std::array<PerkRow, Perks::count>;

// Members stand in Stats order, because designated initialisers must follow declaration order and
// minima copies them by position. A statistic left out of the braces stays 0.
struct Minima {
    int32_t st = 0, pe = 0, en = 0, ch = 0, in = 0, ag = 0, lk = 0;
};

// Keeps the pointer, not a copy of the text, so the name must outlive the table; string literals
// do.
constexpr void bonus(PerkRow& r, const char* name, int32_t amount) {
    r.bonusName = name;
    r.bonusAmount = amount;
}

// Sets all five skill fields on each call, so a second call for the same row replaces the first.
// Callers that name one skill leave the second at its defaults.
constexpr void skills(PerkRow& r, const char* first, int32_t firstValue, int32_t mode, const char* second = "",
                      int32_t secondValue = 0) {
    r.firstSkill = first;
    r.firstValue = firstValue;
    r.mode = mode;
    r.secondSkill = second;
    r.secondValue = secondValue;
}

// Statistic minima in Stats order; a negative m means below -m.
constexpr void minima(PerkRow& r, Minima m) {
    // {.pe = 5} becomes 0, 5, 0, 0, 0, 0, 0. All seven slots are written, so a row's limits belong
    // in one call: a second would reset the earlier ones to 0.
    const int32_t v[Stats::count] = {m.st, m.pe, m.en, m.ch, m.in, m.ag, m.lk};
    for (int32_t i = 0; i < Stats::count; ++i) r.statMinima[i] = v[i];
}

// Works in two passes: the list gives every row its name, ranks and level, then single rows get
// their extras. The helpers touch separate fields, so their order within a row does not matter.
constexpr Table buildTable() {
    Table t{};
#define ZEM_PERK_ROW(n, ranksValue, levelValue) \
    t[Perks::n].name = #n;                      \
    t[Perks::n].ranks = ranksValue;             \
    t[Perks::n].level = levelValue;
    // Each list entry expands to three assignments at index Perks::n, and #n turns the identifier
    // itself into the row's name, so renaming an entry also changes that text.
    ZEM_PERKS(ZEM_PERK_ROW)
#undef ZEM_PERK_ROW

    using P = Perks;
    minima(t[P::awareness], {.pe = 5});
    bonus(t[P::bonusHtHDamage], "meleeDamage", 2);
    minima(t[P::bonusHtHDamage], {.st = 6, .ag = 6});
    bonus(t[P::fasterHealing], "healRate", 2);
    minima(t[P::fasterHealing], {.en = 6});
    bonus(t[P::moreCriticals], "criticalChance", 5);
    minima(t[P::moreCriticals], {.lk = 6});
    t[P::moreCriticals].excludedRaces = "Mutant";
    bonus(t[P::radResistance], "radiationResist", 15);
    minima(t[P::radResistance], {.en = 6, .in = 4});
    t[P::radResistance].excludedRaces = "Skarn";
    bonus(t[P::toughness], "normalResist", 10);
    minima(t[P::toughness], {.en = 6, .lk = 6});
    bonus(t[P::strongBack], "maxCarryWeight", 50);
    minima(t[P::strongBack], {.st = 6, .en = 6});
    bonus(t[P::survivalist], "outdoorsman", 25);
    skills(t[P::survivalist], "outdoorsman", 40, 0);
    minima(t[P::survivalist], {.en = 6, .in = 6});
    skills(t[P::masterTrader], "barter", 75, 0);
    minima(t[P::masterTrader], {.ch = 7});
    t[P::masterTrader].excludedRaces = "Razorkin Dog";
    bonus(t[P::educated], "skillPerLevel", 5);
    minima(t[P::educated], {.in = 6});
    skills(t[P::silentDeath], "sneak", 80, 2, "unarmed", 80);
    minima(t[P::silentDeath], {.ag = 10});
    bonus(t[P::actionBoy], "maxActionPoints", 1);
    minima(t[P::actionBoy], {.ag = 5});
    bonus(t[P::dodger], "armorClass", 5);
    minima(t[P::dodger], {.ag = 6});
    bonus(t[P::snakeater], "poisonResist", 25);
    minima(t[P::snakeater], {.en = 3});
    skills(t[P::mrFixit], "repair", 40, 1, "science", 40);
    t[P::mrFixit].excludedRaces = "Razorkin Dog";
    skills(t[P::medic], "firstAid", 40, 1, "doctor", 40);
    skills(t[P::masterThief], "steal", 50, 2, "lockpick", 50);
    // Negative, so an upper limit: strength must be below 9, and 8 is the highest that fits.
    minima(t[P::heaveHo], {.st = -9});
    minima(t[P::adrenalineRush], {.st = -10});
    bonus(t[P::gambler], "gambling", 20);
    skills(t[P::gambler], "gambling", 50, 0);
    // The gain rows, each for its own statistic.
    for (int32_t i = 0; i < Stats::count; ++i) {
        // Needs the seven gain perks to be numbered consecutively from gainStrength in Stats
        // order; a perk inserted between them or a reordering would give bonuses to the wrong
        // rows.
        PerkRow& r = t[P::gainStrength + i];
        bonus(r, Stats::names[i], 1);
        // Sets just this statistic's slot, here to "below 10"; the other six keep the zeros from
        // the table's initialisation.
        r.statMinima[i] = -10;
    }
    bonus(t[P::harmless], "steal", 20);
    skills(t[P::harmless], "steal", 50, 0);
    t[P::harmless].excludedRaces = "Razorkin";
    bonus(t[P::negotiator], "barter", 20);
    skills(t[P::negotiator], "barter", 50, 2);
    bonus(t[P::packRat], "maxCarryWeight", 50);
    bonus(t[P::stuntMan], "pilot", 10);
    skills(t[P::stuntMan], "", 60, 0);
    minima(t[P::stuntMan], {.st = 6, .en = 6, .ag = 6});
    t[P::stuntMan].excludedRaces = "Razorkin Dog";
    t[P::drunkenMaster].excludedRaces = "RobotHumanoid";
    skills(t[P::stat], "firstAid", 75, 2, "doctor", 50);
    minima(t[P::stat], {.ag = 6});
    minima(t[P::radChild], {.en = 6});
    t[P::radChild].requiredRaces = "Skarn";
    skills(t[P::bonsai], "", 0, 2);
    // Endurance must be below 8, unlike the lower limits of the neighbouring rows.
    minima(t[P::toughHide], {.en = -8});
    t[P::toughHide].requiredRaces = "Mutant";
    minima(t[P::brutishHulk], {.st = 7});
    t[P::brutishHulk].requiredRaces = "Razorkin";
    minima(t[P::hideOfScars], {.en = 6});
    t[P::hideOfScars].requiredRaces = "Razorkin";
    return t;
}

// Built during compilation, so it is ready before any start-up code runs; everything buildTable
// calls must stay usable in constant expressions.
constexpr Table perkTable = buildTable();

}  // namespace

// Gives null for a negative index or for count and above, so callers must test the result.
// Otherwise the pointer leads into the constant table and stays valid for the whole run.
const PerkRow* Perks::row(int32_t index) {
    if (index < 0 || index >= count) return nullptr;
    return &perkTable[size_t(index)];
}
