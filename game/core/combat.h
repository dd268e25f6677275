#pragma once
// Combat: the combat rule module. Every percentile roll of an attack or a
// skill ends here, so that every lockstep peer decides success, critical
// success and critical failure alike from the World's generator.
#include <cstdint>

#include "game/core/attributes.h"

class BIStream;
class BOStream;
class Entity;

// The packed answer of the attack check and of every hit chance: whether an
// attack can be made (failure bits 0) and how likely it is to hit. Five
// bytes on the wire and in files, written field by field.
struct AttackCheck {
    // Failure bits, in the order the combat refusal texts name them.
    enum : uint16_t {
        blocked = 0x1,
        targetDead = 0x2,
        badWeapon = 0x4,
        noAmmunition = 0x8,
        outOfRange = 0x10,
        badTarget = 0x20,
        badSequence = 0x40,
        notEnoughActionPoints = 0x80,
        badStatistics = 0x100,
        tooInjured = 0x200,
    };
    static constexpr int32_t packedSize = 5;

    uint8_t chance = 0;        // percent, 0 to 95
    int16_t rawChance = 0;     // the sum before clamping (its low 16 bits)
    uint16_t failureBits = 0;  // 0: the attack may be made

    // What an entity that cannot attack answers: no chance, refusal code
    // 0x00FF (bytes 00 00 00 FF 00), so no caller lets it attack.
    static constexpr AttackCheck refusal() { return AttackCheck{0, 0, 0x00FF}; }

    void write(BOStream& out) const;
    // The caller tests the stream.
    void read(BIStream& in);

    friend bool operator==(const AttackCheck&, const AttackCheck&) = default;
};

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
