/*
 * Decides whether a player may give an order by resolving the acting handle in the World and
 * comparing its owner's player id. Two weapon orders name the weapon as their actor, so for them
 * the entity table is searched for an undeleted actor of that player who has the item.
 */
#include "model/net/ownership.h"

#include "model/entity/entity.h"
#include "model/net/commands.h"
#include "model/world/world.h"

bool entityOwnedBy(World& world, EntityHandle entity, uint32_t playerId) {
    if (playerId == 0 || entity.index == 0) return false;
    Entity* e = world.entityFromHandle(entity);
    if (!e || e == world.nullEntity || e->deleted) return false;
    const Player* owner = world.player(e->playerIndex);
    return owner && owner->playerId == playerId;
}

namespace {

// A living actor of the player that holds the item.
bool heldBy(World& world, EntityHandle item, uint32_t playerId) {
    if (item.index == 0 || world.entityFromHandle(item) == world.nullEntity) return false;
    // Index 0 belongs to the null handle, so the search starts at 1; slots may also be empty or
    // hold deleted entities.
    for (size_t i = 1; i < world.entityTable.size(); ++i) {
        Entity* e = world.entityTable[i].entity;
        if (!e || e == world.nullEntity || e->deleted || !e->isActor()) continue;
        if (!entityOwnedBy(world, world.handleOf(uint16_t(i)), playerId)) continue;
        if (e->hasItem(item)) return true;
    }
    return false;
}

}  // namespace

bool recordOwnedBy(World& world, const CommandRecord& record, uint32_t playerId) {
    if (record.type == CommandRecord::CycleWeaponMode || record.type == CommandRecord::WeaponOption)
        return heldBy(world, record.actor, playerId);
    return entityOwnedBy(world, record.actor, playerId);
}
