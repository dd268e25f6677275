#pragma once
// Combat: the combat rule module. Every percentile roll of an attack or a
// skill ends here, so that every lockstep peer decides success, critical
// success and critical failure alike from the World's generator.
#include <cstdint>

#include "model/core/attributes.h"
#include "model/world/entity_handle.h"
#include "morvane/core/geometry.h"
#include "morvane/map/map_units.h"
#include "morvane/string/string.h"

class BOStream;
class Entity;
struct CombatMessage;
struct CriticalRecord;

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

    friend bool operator==(const AttackCheck&, const AttackCheck&) = default;
};

// The combat rule module: the attack check and the hit chances (pure
// queries of the entities, the map and the World), the resolution of an
// attack by its fire mode, the damage of each hit and the critical hits and
// fumbles. Entities are reached only through Entity operations, so actors,
// weapons, traps and effects plug in by overriding them. Every random number
// comes from the World's generator in the order the rules give, so every
// lockstep peer resolves the same fight; the arithmetic keeps the widths the
// rules give (32-bit positions and stored factors, products in double).
class Combat {
public:
    // The second half of a roll: draws d2 (1 to 100). A margin of 0 or more
    // succeeds, critically when d2 <= margin / 10 + bonus; a failure is
    // critical when d2 <= 1 - margin / 10 - bonus / 5 (jinxed and flag 18
    // double it within 5..25), unless flag 30 without flag 25 or the
    // World's critical-failure switch makes every failure plain. The margin
    // is kept.
    static RollResult rollResult(const Entity& actor, int32_t margin, int32_t bonus);

    // ---- Shared geometry (world units; map boxes in quarter units) ----
    // ((maxX - minX) + (maxZ - minZ)) / 16.
    static float footprintRadius(const Entity& e);
    // The sequences an attacker may be in when a busy attacker is not allowed.
    static bool isReadySequence(const String& name);
    // The position raised by 0.95 of the box height.
    static Vec3 eyePoint(const Entity& e);
    // Between the footprints' edges, at least 0.001; 0 when the positions
    // coincide.
    static float entityDistance(const Entity& a, const Entity& t);
    // From the edge of a's footprint to the point; 0 for the point (0, 0, 0),
    // which stands for "not set".
    static float pointDistance(const Entity& a, const Vec3& p);
    // A world point times 4, truncated toward zero.
    static Integer3 searchPoint(const Vec3& p);

    // ---- Hit chance ----
    // Whether the attacker can make the attack (failure bits 0) and why not;
    // chance and raw chance 0.
    static AttackCheck checkAttack(Entity& attacker, Entity& target, const Vec3& aim, Entity& weapon,
                                   const String& location, bool allowBusy, bool pointAttack);
    // The chance of one attack with the weapon's active mode, with the
    // check's failure bits and the fire-arc decision. A living target is
    // aimed at through its body, anything else through the aim point.
    static AttackCheck chanceToHit(Entity& attacker, Entity& target, const Vec3& aim, Entity& weapon,
                                   const String& location);
    // The interface's and the AI's query: the attacker's active weapon at
    // the target's position, no called location.
    static AttackCheck hitChance(Entity& attacker, Entity& target);
    // The chance that one bullet of a burst at the aim point strikes the
    // bystander (0 to 40).
    static AttackCheck strayHitChance(Entity& attacker, const Vec3& aim, Entity& bystander, Entity& weapon);
    // The chance of one spray bullet on the entity (0 to 70).
    static AttackCheck sprayHitChance(Entity& attacker, const Vec3& aim, Entity& entity, Entity& weapon);

    // ---- Resolution by fire mode ----
    // Rolls for a critical failure, then fires the mode the spread names.
    // On return the message's rounds are 0 when nothing was struck.
    static void resolveAttack(CombatMessage& message, const String& spread);
    static void vehicleAttack(CombatMessage& message);
    static void singleAttack(CombatMessage& message);
    static void projectileAttack(CombatMessage& message);
    static void burstAttack(CombatMessage& message);
    static void sprayAttack(CombatMessage& message);
    static void coneAttack(CombatMessage& message);
    // Applies the message's hits with the damage factor: a direct hit on its
    // target, or a blast round the aim point when the weapon has a damage
    // radius. The message's rounds when something was struck, else 0.
    static int32_t areaDamage(CombatMessage& message, float factor);

    // ---- Damage ----
    // Rolls the critical hit, then adds the damage of every round of the
    // message to its amount.
    static void resolveHit(CombatMessage& message, float factor);

    // ---- Critical hits and fumbles ----
    // Row by body location (9 is used only when passed), column by effect:
    // 0 BypassArmour, 1 DoubleDamage, 2 KnockOver, 3-6 Knockout, 7-8 MegaDamage.
    static constexpr int32_t criticalRows = 10;
    static constexpr int32_t criticalColumns = 9;
    static const uint8_t criticalWeights[criticalRows][criticalColumns];

    static int32_t criticalChance(Entity& attacker, Entity& weapon, Entity& target, int32_t modeChance,
                                  int32_t skill, const String& location);
    // Sets the critical-hit bit of the first column whose running weight
    // exceeds the severity; a severity at the row total sets two (a nested
    // roll in the upper half, then one below 49).
    static void criticalRoll(CriticalRecord& record, int32_t location, int32_t severity);
    // 2 with DoubleDamage, else 1; MegaDamage multiplies by u^3 x 100 + 3
    // (one draw).
    static int32_t criticalDamageFactor(const CriticalRecord& record);
    // Applies the critical-hit effects to the target, clearing the bits of
    // those that did not take; the amount they report.
    static int32_t applyCriticalEffects(CriticalRecord& record, EntityHandle target, int32_t location);
    // Applies the critical-failure effects to the attacker, likewise.
    static int32_t applyFumbleEffects(CriticalRecord& record, EntityHandle attacker);
    // The critical-failure effect roll. Nothing sets the fumble bits: it is
    // empty, so a critical failure is an attack that fires nothing.
    static void fumbleRoll(CriticalRecord& record, int32_t severity, bool fired, bool unarmed);
};
