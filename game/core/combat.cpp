/*
 * Turns percentile draws into roll results and streams AttackCheck field by field. Skills::roll
 * passes chance minus its draw as the margin to Combat::rollResult, which draws again to decide
 * whether the outcome is critical. The number and order of draws must match between lockstep
 * peers.
 */
#include "game/core/combat.h"

#include <algorithm>

#include "game/entity/entity.h"
#include "game/world/world.h"
#include "morvane/core/log.h"
#include "morvane/file/binary_stream.h"

namespace {

// One draw of 1 to 100 on the World's generator.
int32_t percentile(World& world) { return int32_t(world.randomState.draw() % 100) + 1; }

}  // namespace

void AttackCheck::write(BOStream& out) const { out << chance << rawChance << failureBits; }

void AttackCheck::read(BIStream& in) { in >> chance >> rawChance >> failureBits; }

RollResult Skills::roll(const Entity& actor, int32_t chance, int32_t criticalBonus) {
    if (!theWorld) {
        // Rolls belong to a running mission; without one nothing is drawn.
        MV_WARNING("Skills::roll without a World");
        return RollResult{-1, 0};
    }
    const int32_t d = percentile(*theWorld);
    // A draw of 96 to 100 fails however high the chance: chance 150 and draw 96 give margin 95 -
    // 96 = -1.
    if (chance > 95 && d > 95) chance = 95;
    return Combat::rollResult(actor, wrapSub(chance, d), criticalBonus);
}

RollResult Combat::rollResult(const Entity& actor, int32_t margin, int32_t bonus) {
    RollResult result;
    result.margin = margin;
    if (!theWorld) {
        MV_WARNING("Combat::rollResult without a World");
        return result;
    }
    // Drawn before any branch, so a roll takes the same number of draws whatever its outcome.
    const int32_t d2 = percentile(*theWorld);
    if (margin >= 0) {
        result.flags = RollResult::Success;
        if (d2 <= wrapAdd(margin / 10, bonus)) result.flags |= RollResult::Critical;
        return result;
    }
    const OTraits& traits = actor.currentAttributes().oTraits;
    if (traits[OTraits::race30] && !traits[OTraits::race25]) return result;
    if (!theWorld->criticalFailures) return result;
    // Margin -40 with bonus 10 gives 1 + 4 - 2 = 3, so a d2 of 1 to 3 is critical.
    int64_t h = 1 - margin / 10 - bonus / 5;
    if (traits[OTraits::jinxed] || traits[OTraits::race18]) h = std::max<int64_t>(5, std::min<int64_t>(2 * h, 25));
    if (d2 <= h) result.flags = RollResult::Critical;
    return result;
}
