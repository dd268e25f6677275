#pragma once
// Who may order an entity: peers are not trusted, so the server batches a
// record only when its acting entity belongs to the sender, and a client
// asks the same question of its own units.
#include <cstdint>

#include "model/world/entity_handle.h"

class World;
struct CommandRecord;

// Whether the entity belongs to the player with that network id: its
// player index names one of the World's players and that player's id is
// the id. A stale or null handle belongs to nobody; id 0 owns nothing.
bool entityOwnedBy(World& world, EntityHandle entity, uint32_t playerId);

// Whether the sender with that player id may send the record: the acting
// entity is its own; for the weapon records (types 12 and 28) the actor
// holding the weapon, equipped or carried, is its own. Interface events
// (type 29) are not judged here.
bool recordOwnedBy(World& world, const CommandRecord& record, uint32_t playerId);
