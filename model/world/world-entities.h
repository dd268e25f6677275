#pragma once
// One slot of the World's entity table. The table is a plain array of these:
// a handle resolves by indexing it and comparing one 16-bit stamp, and the
// free slots are chained through nextFree, so adding and freeing cost a few
// stores. The table itself, with its operations, lives in the World
// (model/world/world.h); its code is in world-entities.cpp.
#include <cstdint>

#include "model/world/entity_handle.h"

class Entity;

struct EntitySlot {
    // The slot's entity; a free slot points to the World's null entity.
    Entity* entity = nullptr;
    // The next free slot; 0 ends the free list, and an occupied slot holds 0.
    uint16_t nextFree = 0;
    // Bumped (wrapping) when the slot's entity is deleted and again when it
    // is freed; allocation leaves it as it is.
    uint16_t stamp = 0;
};
