// The World's entity table: slots of {entity, next free slot, stamp} with
// slot 0 holding the null entity, a free list through the unused slots, and
// the queue of deleted entities freed after the think pass. Resolution is an
// array access and one 16-bit comparison; allocation and freeing go through
// the free list in constant time.
#include <algorithm>
#include <cstdarg>

#include "model/entity/entity.h"
#include "model/world/world.h"
#include "morvane/core/log.h"

EntityHandle::EntityHandle(const Entity* entity) {
    if (!entity || !theWorld) return;
    *this = theWorld->handleOf(entity->tileIndex);
}

Entity* EntityHandle::getEntity() {
    if (!theWorld) {
        clear();
        return nullptr;
    }
    return theWorld->entityFromHandle(*this);
}

bool World::addEntity(Entity* entity) {
    if (!entity) return false;
    if (freeHead == 0) {
        const size_t n = entityTable.size();
        // 1000 slots, or twice as many when that is more; never past what
        // 16-bit indices reach.
        const size_t grown = std::min(maxSlots, 2 * n > 1000 ? 2 * n : size_t(1000));
        if (grown > n) {
            entityTable.resize(grown);
            for (size_t i = grown; i-- > n;) {
                entityTable[i] = EntitySlot{nullEntity, freeHead, 0};
                freeHead = uint16_t(i);
            }
        }
    }
    // An empty free list of a full table, or a free head a file set wrong.
    if (freeHead == 0 || freeHead >= entityTable.size()) {
        Log::reportTo(fatalLog, "game/world/world-entities", 0, "Invalid entity allocation index");
        return false;
    }
    const uint16_t index = freeHead;
    EntitySlot& slot = entityTable[index];
    entity->tileIndex = index;
    freeHead = slot.nextFree;
    slot.nextFree = 0;
    slot.entity = entity;
    return true;
}

void World::deleteEntity(EntityHandle& h) {
    if (h.index == 0 || h.index >= entityTable.size()) return;
    EntitySlot& slot = entityTable[h.index];
    if (slot.stamp != h.stamp || slot.entity == nullEntity || slot.entity->deleted) return;
    pendingDeletes.push_back(slot.entity);
    slot.entity->deleted = 1;
    ++slot.stamp;
}

void World::flushDeletes() {
    while (!pendingFreeSlots.empty()) {
        const uint16_t index = pendingFreeSlots.front();
        pendingFreeSlots.pop_front();
        if (index == 0 || index >= entityTable.size() || entityTable[index].entity != nullEntity) continue;
        // The stamp was stored as the freeing leaves it.
        entityTable[index].nextFree = freeHead;
        freeHead = index;
    }
    while (!pendingDeletes.empty()) {
        Entity* e = pendingDeletes.front();
        pendingDeletes.pop_front();
        freeEntity(e);
    }
}

void World::freeEntity(Entity* entity) {
    if (!entity || entity == nullEntity || entity->tileIndex == 0) return;
    const uint16_t index = entity->tileIndex;
    // Only the entity its slot holds: one made from a file and never added
    // has a slot number but no slot.
    if (index >= entityTable.size() || entityTable[index].entity != entity) return;
    // Deleted entities have left the map already; one that has not must not
    // stay listed in its regions once freed.
    map.removeEntity(entity);
    delete entity;
    EntitySlot& slot = entityTable[index];
    slot.entity = nullEntity;
    ++slot.stamp;
    slot.nextFree = freeHead;
    freeHead = index;
}

void World::resetNullEntity() {
    nullEntity->reset();
    nullEntity->className = "nullEntity";
    nullEntity->tileIndex = 0;
    nullEntity->deleted = 1;
    if (entityTable.empty()) entityTable.resize(1);
    entityTable[0] = EntitySlot{nullEntity, 0, 0};
}

void World::clearEntities() {
    freeHead = 0;
    pendingFreeSlots.clear();
    entityTable.resize(1);
    resetNullEntity();
}

void World::reportLeaks() {
    // Passes re-read the slot count: destroying may add entities.
    for (size_t i = 0; i < entityTable.size(); ++i) {
        Entity* e = entityTable[i].entity;
        if (e != nullEntity && e->isInUse()) e->destroy();
    }
    flushDeletes();
    for (size_t i = 0; i < entityTable.size(); ++i) {
        Entity* e = entityTable[i].entity;
        if (e == nullEntity) continue;
        e->destroy();
        // Still in memory until the flush below.
        print("Leak: %d x <%s> %s", std::max<int32_t>(1, e->quantity()), e->className.c_str(),
              e->displayName.c_str());
    }
    flushDeletes();
    // Slot 0 stays, so that an add before the next clear never hands out
    // index 0.
    clearEntities();
}

void World::collectLiveEntities(std::vector<EntityHandle>& out) const {
    for (size_t i = 1; i < entityTable.size(); ++i)
        if (entityTable[i].entity != nullEntity) out.push_back(handleOf(uint16_t(i)));
}

EntityHandle World::findBySerial(int32_t serial) const {
    for (size_t i = 1; i < entityTable.size(); ++i) {
        const Entity* e = entityTable[i].entity;
        if (e != nullEntity && !e->deleted && e->serial == serial) return handleOf(uint16_t(i));
    }
    return EntityHandle();
}

int32_t World::liveEntityCount() const {
    int32_t n = 0;
    for (size_t i = 1; i < entityTable.size(); ++i) n += entityTable[i].entity != nullEntity;
    return n;
}

void World::collectUnheldItems(std::vector<EntityHandle>& out) {
    std::vector<uint8_t> held(entityTable.size(), 0);
    std::vector<EntityHandle> carried;
    for (size_t i = 1; i < entityTable.size(); ++i) {
        Entity* e = entityTable[i].entity;
        if (e == nullEntity || e->deleted) continue;
        carried.clear();
        e->collectCarried(carried);
        for (EntityHandle h : carried)
            if (h.index < held.size() && h == handleOf(h.index)) held[h.index] = 1;
    }
    for (size_t i = 1; i < entityTable.size(); ++i) {
        Entity* e = entityTable[i].entity;
        if (e == nullEntity || e->deleted || held[i] || !e->isCollectable() || e->isRegistered()) continue;
        out.push_back(handleOf(uint16_t(i)));
    }
}

void World::reportUnheldItems() {
    std::vector<EntityHandle> lost;
    collectUnheldItems(lost);
    for (EntityHandle h : lost) {
        Entity& e = *entityTable[h.index].entity;
        Log::reportTo(warningLog, "game/world/world-entities", 0, "item %d. %s (%s) x %d is held by nobody",
                      int32_t(h.index), e.className.c_str(), e.displayName.c_str(), int32_t(e.quantity()));
        ++unheldItemReports;
    }
}

int32_t World::unreachableCount() {
    for (const EntitySlot& slot : entityTable) slot.entity->reachable = 0;
    for (size_t i = 1; i < entityTable.size(); ++i) {
        Entity* e = entityTable[i].entity;
        if (e != nullEntity && e->isInUse()) e->markReachable();
    }
    int32_t n = 0;
    for (size_t i = 1; i < entityTable.size(); ++i) {
        const Entity* e = entityTable[i].entity;
        n += e != nullEntity && !e->reachable;
    }
    return n;
}

namespace {

void reportLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void reportLine(const char* fmt, ...) {
    String text;
    va_list args;
    va_start(args, fmt);
    text.vformat(fmt, args);
    va_end(args);
    Log::reportTo(warningLog, "game/world/world-entities", 0, "%s", text.c_str());
}

// "%d. %s (%s) %s": index, class, shown name (a Controller's: its player's),
// then the count, the destroyed mark and the entity path.
void reportEntity(World& world, size_t index, Entity& e) {
    String name = e.displayName;
    if (e.isController())
        if (const Player* p = world.player(e.playerIndex)) name = p->sideName;
    String remark;
    if (e.quantity() > 1) remark.format("x %d ", e.quantity());
    if (e.deleted) remark += "- *destroyed* ";
    remark += e.entPath;
    reportLine("%d. %s (%s) %s", int32_t(index), e.className.c_str(), name.c_str(), remark.c_str());
}

}  // namespace

void World::printEntities() {
    reportLine("=== printing entities ===");
    for (size_t i = 1; i < entityTable.size(); ++i)
        if (entityTable[i].entity != nullEntity) reportEntity(*this, i, *entityTable[i].entity);
    reportLine("=========================");
}

void World::listLeaked(const char* heading, bool destroy) {
    unreachableCount();
    reportLine("%s", heading);
    for (size_t i = 1; i < entityTable.size(); ++i) {
        Entity* e = entityTable[i].entity;
        if (e == nullEntity || e->reachable) continue;
        reportEntity(*this, i, *e);
        if (destroy) e->destroy();
    }
    reportLine("=========================");
}

void World::printLeakedEntities() { listLeaked("=== printing leaked entities ===", false); }
void World::deleteLeakedEntities() { listLeaked("=== deleting leaked entities ===", true); }

void World::resetEntities() {
    reportLeaks();
    clearEntities();
    for (Player& p : players)
        if (p.isControllerMode()) {
            p.disable();
            p.setControllerMode();
        }
}

void World::applyEntityOverrides(const std::function<void()>& eachDone) {
    const bool wasLoading = EntityStream::worldLoading;
    EntityStream::worldLoading = true;
    const size_t count = entityTable.size();
    for (size_t i = 1; i < count && i < entityTable.size(); ++i) {
        Entity* e = entityTable[i].entity;
        if (!e || e == nullEntity || e->deleted) continue;
        e->loadOverride();
        if (eachDone) eachDone();
    }
    EntityStream::worldLoading = wasLoading;
}
