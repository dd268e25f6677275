// The actor's experience and levels. The rules of experience, skill points
// and perks live in the attribute set; what follows here is what a level
// means for an actor in the game: the level-up sound for its player, hit
// points rescaled to the new maximum, its unarmed weapons reloaded, and, for
// a computer-led character, its points spent and perks chosen on its own.
//
// A character placed with a "Level" is raised to it on every load by a
// generator seeded with its map identifier alone, so the same mission gives
// the same character on every machine and every load.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "model/entity/actor/actor.h"
#include "model/world/world.h"

namespace {

// Share of each level's skill points a placed character keeps back for the
// one drawn skill at the end, percent.
constexpr int32_t heldBackPercent = 20;
// The most perks one advance takes: a perk count from a damaged file must
// not keep the load drawing for ever.
constexpr int32_t maxPerksPerAdvance = 1000;

// The highest level experience reaches; levels set above it raise no further.
int32_t highestLevel() { return Traits::levelForExperience(std::numeric_limits<int32_t>::max()); }

}  // namespace

bool Actor::gainExperience(int32_t amount) {
    const int32_t oldMax = attributes.current.derived[Derived::maxHitPoints];
    if (!attributes.addExperience(amount, true)) return false;
    levelGained(oldMax);
    return true;
}

void Actor::gainLevel() {
    const int32_t experience = attributes.current.traits[Traits::experience];
    const int64_t missing =
        int64_t(Traits::experienceForLevel(Traits::levelForExperience(experience) + 1)) - experience;
    if (missing < 1 || missing > std::numeric_limits<int32_t>::max()) return;
    const int32_t oldMax = attributes.current.derived[Derived::maxHitPoints];
    if (attributes.addExperience(int32_t(missing), false)) levelGained(oldMax);
}

void Actor::levelGained(int32_t oldMaxHitPoints) {
    if (theWorld && theWorld->handler)
        theWorld->handler->playSound(theWorld->player(playerIndex), String("sound/levelup.wav"));
    // A maximum of 0 has nothing to scale from: the hit points stay.
    if (oldMaxHitPoints > 0) {
        const int64_t scaled =
            int64_t(attributes.current.derived[Derived::maxHitPoints]) * status_.hitPoints / oldMaxHitPoints;
        status_.hitPoints = int32_t(std::clamp<int64_t>(scaled, std::numeric_limits<int32_t>::min(),
                                                        std::numeric_limits<int32_t>::max()));
    }
    loadUnarmedWeapons();
    if (theWorld && isControlled()) autoAdvance(theWorld->randomState);
}

void Actor::autoAdvance(Random& g) {
    Attributes& base = attributes.base;
    const int32_t level = Traits::levelForExperience(base.traits[Traits::experience]);

    const Skills& skills = attributes.current.skills;
    int32_t skill = -1;
    for (int32_t i = 0; i < Skills::count; ++i)
        if (skills.tags[i] != 0 && (skill < 0 || skills[i] < skills[skill])) skill = i;
    if (skill < 0) skill = int32_t(g.draw() % uint32_t(Skills::count));
    attributes.spendSkillPoints(skill, base.traits[Traits::skillPoints]);
    attributes.update();

    if (base.traits[Traits::perksToTake] <= 0) return;
    std::vector<int32_t> allowed;
    for (int32_t perk = 0; perk < Perks::count; ++perk)
        if (attributes.canTakePerk(perk, level)) allowed.push_back(perk);
    if (allowed.empty()) return;
    // The list stays whole: a perk drawn again takes a further rank.
    for (int32_t taken = 0; base.traits[Traits::perksToTake] > 0 && taken < maxPerksPerAdvance; ++taken) {
        Perks::add(base, allowed[g.draw() % uint32_t(allowed.size())]);
        base.traits[Traits::perksToTake] -= 1;
    }
    attributes.update();
}

void Actor::raiseToSetLevel() {
    if (level_ <= 0) return;
    Random g(id);
    Attributes& base = attributes.base;
    int32_t held = 0;
    const int32_t last = std::min(level_, highestLevel());
    for (int32_t i = 1; i <= last; ++i) {
        const int32_t experience = base.traits[Traits::experience];
        const int32_t needed = Traits::experienceForLevel(i);
        int32_t gained = 0;
        if (needed > experience) {
            const int32_t before = base.traits[Traits::skillPoints];
            if (!attributes.addExperience(needed - experience, false)) return;
            gained = base.traits[Traits::skillPoints] - before;
        }
        const int32_t hold = int32_t(int64_t(gained) * heldBackPercent / 100);
        base.traits[Traits::skillPoints] -= hold;
        held += hold;
        autoAdvance(g);
    }
    base.traits[Traits::skillPoints] += held;
    attributes.spendSkillPoints(int32_t(g.draw() % uint32_t(Skills::count)), base.traits[Traits::skillPoints]);
    attributes.update();
    status_.hitPoints = attributes.current.derived[Derived::maxHitPoints];
    levelGained(status_.hitPoints);
}
