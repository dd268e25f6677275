#include "model/core/attribute_set.h"

#include <algorithm>

#include "model/core/character_sprite.h"
#include "model/core/game_data.h"

void AttributeSet::update() {
    derivedBase.deriveFrom(base);
    current.combine(derivedBase, modifiers, false);
}

void AttributeSet::recombine() { current.combine(derivedBase, modifiers, false); }

namespace {

// The race on a base block: its index, and the flag of its trait type. The
// race flags of an earlier race are cleared first: deriving applies only
// the first race flag set, so a kept Human flag would hide a new Skarn one.
void applyRace(Attributes& block, const String& raceName) {
    const int32_t race = gameData.getRaceIndex(raceName);
    block.traits[Traits::race] = race;
    for (int32_t i = OTraits::human; i <= OTraits::dog; ++i) block.oTraits[i] = 0;
    block.oTraits.setNamed(gameData.getTraitType(race), 1);
}

}  // namespace

void AttributeSet::setRace(const String& raceName, bool keepUncapped) {
    applyRace(base, raceName);
    derivedBase.deriveFrom(base);
    current.combine(derivedBase, modifiers, keepUncapped);
}

void AttributeSet::initForRace(const String& raceName) {
    base = Attributes();
    applyRace(base, raceName);
    base.stats = raceBaseStats(base.traits[Traits::race])[1];
    base.traits[Traits::sex] = 0;
    base.traits[Traits::age] = 19;
    base.traits[Traits::statsAvailable] = 5;
    base.traits[Traits::tagsAvailable] = 3;
    base.levSincePerk = 1;
}

bool AttributeSet::addExperience(int32_t amount, bool bonus) {
    if (amount < 1) return false;
    const int32_t swift = current.perks[Perks::swiftLearner];
    if (bonus && swift > 0) amount = wrapAdd(amount, int32_t(int64_t(amount) * swift * 5 / 100));
    int32_t& experience = base.traits[Traits::experience];
    const int32_t oldLevel = Traits::levelForExperience(experience);
    experience = wrapAdd(experience, amount);
    const int32_t newLevel = Traits::levelForExperience(experience);
    // The current block shows the award at once: left to the next update,
    // what reads it (the screens, gainLevel, quantities) would see the old
    // experience, and a saved game, whose current block is rebuilt when it
    // loads, would play on from other figures than the game it came from.
    if (newLevel == oldLevel) {
        update();
        return false;
    }
    base.goneUpLevel = true;
    int32_t hitPoints = derivedBase.stats[Stats::endurance] / 2 + 3;
    if (current.perks[Perks::brutishHulk] != 0) hitPoints *= 2;
    const int32_t lifegiver = current.perks[Perks::lifegiver];
    if (lifegiver > 0) hitPoints += 4 * lifegiver;
    for (int32_t level = oldLevel; level < newLevel; ++level) {
        // A perk is owed every levelsPerPerk levels; ">=" so that a count
        // already past a lowered period still owes one.
        base.levSincePerk += 1;
        if (base.levSincePerk >= current.derived[Derived::levelsPerPerk]) {
            base.levSincePerk = 0;
            base.traits[Traits::perksToTake] += 1;
        }
        base.traits[Traits::skillPoints] += current.derived[Derived::skillPerLevel];
        base.derived[Derived::maxHitPoints] += hitPoints;
    }
    update();
    return true;
}

int32_t AttributeSet::spendSkillPoints(int32_t skill, int32_t points) {
    if (skill < 0 || skill >= Skills::count) return points;
    // The skill as it stands without temporary effects, with the statistic
    // amounts and the tag bonus.
    Attributes t = base;
    t.combine(derivedBase, Attributes(), false);
    const bool tagged = base.skills.tags[skill] != 0;
    for (int32_t pass = 0; pass < 6; ++pass) {
        int32_t distance = 0;
        const int32_t price = Skills::pointCost(t.skills[skill], distance);
        if (distance < 1) break;
        int32_t n = points / price;
        if (n < 1) break;
        if (tagged) distance = (distance + 1) / 2;
        n = std::min(n, distance);
        const int32_t gain = tagged ? 2 * n : n;
        base.skills[skill] += gain;
        t.skills[skill] += gain;
        points -= price * n;
        base.traits[Traits::skillPoints] -= price * n;
    }
    return points;
}
