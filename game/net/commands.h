#pragma once
// CommandRecord: one player order as it travels from a window of the game
// to every peer: 30 packed little-endian bytes, the same in memory order on
// the wire and in replay files. Every peer executes the same records at the
// same world frame, so the record is read and written field by field and
// never cast onto bytes.
//
// Which handle and which value a type uses is fixed per type; the role
// accessors below name them, so that senders, the actor and the brains
// agree on one layout and no code reads the two handle fields by position.
#include <cstdint>

#include "game/world/entity_handle.h"
#include "morvane/core/geometry.h"

class BIStream;
class BOStream;

struct CommandRecord {
    static constexpr int32_t packedSize = 30;

    enum Type : uint16_t {
        Move = 0, Stop = 1, Attack = 2, PickUp = 3, Use = 4, Drop = 5, Equip = 6, Unequip = 7, Prone = 8,
        Crouch = 9, Stand = 10, SwapHands = 11, CycleWeaponMode = 12, EndTurn = 13, SentryMode = 14,
        SentryAccuracy = 15, AttackPoint = 16, Reload = 17, MoveItem = 18, TakeItem = 19, TakeAll = 20,
        UseSkill = 21, Talk = 22, Steal = 23, Plant = 24, SetTimer = 25, SetCounter = 26, WeaponOption = 28
    };
    // Flag bits with a meaning of their own.
    enum : int32_t { runBit = 0, noSentryBit = 1 };

    uint16_t type = 0;       // command type 0 to 28
    EntityHandle actor;      // the acting entity
    EntityHandle second;     // item, container or victim; or a 32-bit value
    Vec3 point;              // a map position, world units
    EntityHandle target;     // target, item or destination
    uint32_t flags = 0;      // bits 0 to 2 flags; bits 3 to 31 a 29-bit value

    // The flag bit (0 to 2) and the value the flags word carries.
    bool flag(int32_t bit) const { return (flags >> bit) & 1u; }
    uint32_t value() const { return flags >> 3; }
    // Keeps the flag bits; a value past 29 bits loses its high bits.
    void setValue(uint32_t v) { flags = (flags & 7u) | (v << 3); }
    void setFlag(int32_t bit, bool on) { flags = on ? flags | (1u << bit) : flags & ~(1u << bit); }
    // The second handle read as the 32-bit value some types carry there.
    uint32_t secondValue() const { return uint32_t(second.index) << 16 | second.stamp; }

    // ---- Roles by type ----
    // The item an order handles: the target field for pick up, drop, equip,
    // unequip and reload (and for a skill order the actor made from a use);
    // the second field for use, move item, take item, steal and plant. Null
    // for the other types; the setter leaves them as they are.
    EntityHandle item() const;
    void setItem(EntityHandle h);
    // The entity an order acts upon: the victim of an attack, steal or
    // plant, the entity used, the skill's target, whom to talk to, the
    // destination of a move item, the container of a take or take all, the
    // mine of a timer or counter. Null for the other types.
    EntityHandle subject() const;
    void setSubject(EntityHandle h);
    // The value read by its role: a count (pick up, drop, transfers), a
    // slot or hand (equip), a body location 0..8 (attack), an index into the
    // 18 skill names (use skill), a sentry mode or accuracy, seconds or a
    // frequency (mines).
    uint32_t count() const { return value(); }
    uint32_t slot() const { return value(); }
    uint32_t bodyLocation() const { return value(); }
    uint32_t skillIndex() const { return value(); }
    // Bit 0: a move, or the approach of an attack, pick up, use, skill or
    // talk, runs. Bit 1: an attack that must not go to a sentry.
    bool run() const { return flag(runBit); }
    bool keepFromSentry() const { return flag(noSentryBit); }

    // A record of the type for the acting entity, everything else zero.
    static CommandRecord make(uint16_t type, EntityHandle actor);

    // Handles are written stamp first, as the record lays them out. The
    // caller tests the stream.
    void write(BOStream& out) const;
    void read(BIStream& in);

    friend bool operator==(const CommandRecord&, const CommandRecord&) = default;
};
