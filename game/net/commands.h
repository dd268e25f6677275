#pragma once
// CommandRecord: one player order as it travels from a window of the game
// to every peer: 30 packed little-endian bytes, the same in memory order on
// the wire and in replay files. Every peer executes the same records at the
// same world frame, so the record is read and written field by field and
// never cast onto bytes.
#include <cstdint>

#include "game/world/entity_handle.h"
#include "morvane/core/geometry.h"

class BIStream;
class BOStream;

struct CommandRecord {
    static constexpr int32_t packedSize = 30;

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

    // Handles are written stamp first, as the record lays them out. The
    // caller tests the stream.
    void write(BOStream& out) const;
    void read(BIStream& in);

    friend bool operator==(const CommandRecord&, const CommandRecord&) = default;
};
