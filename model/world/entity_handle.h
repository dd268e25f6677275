#pragma once
// EntityHandle: how game code names an entity across ticks. It is the
// entity's slot in the World's table plus the stamp that slot held when the
// handle was made; deleting an entity bumps the stamp, so every handle to it
// goes stale at once and no pointer is ever left dangling. Handles are plain
// values, stored in entities, players, command records and files.
#include <cstdint>

class Entity;

struct EntityHandle {
    // Low half of the 32-bit value, then the high half. Streams store the
    // index first and the stamp second.
    uint16_t stamp = 0;
    uint16_t index = 0;

    constexpr EntityHandle() = default;
    constexpr EntityHandle(uint16_t stamp_, uint16_t index_) : stamp(stamp_), index(index_) {}
    // The entity's slot with the stamp that slot holds now; (0, 0) for null.
    // An entity deleted but not yet freed is named again.
    explicit EntityHandle(const Entity* entity);

    // The entity in the World's table, or the null entity when the handle
    // is stale, null or out of range; a stale handle is then cleared to
    // (0, 0). Null only while no World exists.
    Entity* getEntity();

    // (0, 0) names the null entity.
    constexpr bool isNull() const { return stamp == 0 && index == 0; }
    constexpr void clear() { stamp = 0, index = 0; }
    constexpr uint32_t value() const { return uint32_t(index) << 16 | stamp; }

    friend constexpr bool operator==(const EntityHandle&, const EntityHandle&) = default;
};
