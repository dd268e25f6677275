#pragma once
// Combat: the combat rule module. Every percentile roll of an attack or a
// skill ends here, so that every lockstep peer decides success, critical
// success and critical failure alike from the World's generator.
#include <cstdint>

#include "game/core/attributes.h"

class Entity;

class Combat {
public:
    // The second half of a roll: draws d2 (1 to 100). A margin of 0 or more
    // succeeds, critically when d2 <= margin / 10 + bonus; a failure is
    // critical when d2 <= 1 - margin / 10 - bonus / 5 (jinxed and flag 18
    // double it within 5..25), unless flag 30 without flag 25 or the
    // World's critical-failure switch makes every failure plain. The margin
    // is kept.
    static RollResult rollResult(const Entity& actor, int32_t margin, int32_t bonus);
};
