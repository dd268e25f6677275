// Players' control modes, the blocking search and the sight cache.
#include <algorithm>
#include <cmath>

#include "game/entity/entity.h"
#include "game/entity/entity_registry.h"
#include "game/world/world.h"
#include "morvane/map/tile.h"

// ---------------------------------------------------------------------------
// Players

void Player::setControlMode(int32_t m) {
    if (m == mode || m < 0 || m > 3) return;
    if (m == ControllerMode) {
        Entity* made = entityRegistry().create(String("Controller"), true);
        controller = EntityHandle(made);
        if (made && theWorld) {
            // The player's position in the World's list.
            for (size_t i = 0; i < theWorld->players.size(); ++i)
                if (&theWorld->players[i] == this) made->playerIndex = int32_t(i);
        }
    }
    mode = m;
}

// ---------------------------------------------------------------------------
// Blocking search

void BlockSearch::visit(MapObjectCore* object) {
    if (!candidate(*object)) return;
    if (!(object->tileFlags & (TILE_SEARCH_KIND_B | 0x8))) {
        if (object->isTileObject()) {
            found = 1;
            done = 1;
            return;
        }
        // Every map entity of the game is an Entity.
        Entity& e = static_cast<Entity&>(static_cast<MapEntity&>(*object));
        if (!e.isActor() && !e.countsAsAttacker()) {
            found = 1;
            done = 1;
            return;
        }
    }
    ++counter;
}

// ---------------------------------------------------------------------------
// Sight cache

uint32_t SightCache::pairKey(EntityHandle a, EntityHandle b) {
    const uint16_t lo = std::min(a.index, b.index), hi = std::max(a.index, b.index);
    return uint32_t(lo) << 16 | hi;
}

namespace {

// The eye: the position raised by 0.95 of the box height (map units to world).
Vec3 eyeOf(const Entity& e) {
    Vec3 eye = e.position;
    eye.y += 0.95f * 0.25f * float(int64_t(e.bounds.y1) - e.bounds.y0);
    return eye;
}

Integer3 mapPoint(const Vec3& v) {
    return Integer3{truncToInt32(double(v.x) * 4.0), truncToInt32(double(v.y) * 4.0), truncToInt32(double(v.z) * 4.0)};
}

}  // namespace

void SightCache::compute(Entry& e, uint32_t t, Entity& a, Entity& b) {
    e.validUntil = t + 2;
    const Vec3 eyeA = eyeOf(a);
    const float dx = b.position.x - eyeA.x, dy = b.position.y - eyeA.y, dz = b.position.z - eyeA.z;
    if (std::sqrt(dx * dx + dy * dy + dz * dz) > 100.0f) {
        e.unblocked = 0;
        return;
    }
    const Integer3 pa = mapPoint(eyeA), pb = mapPoint(eyeOf(b));
    BlockSearch search;
    const uint32_t stamp = search.begin();
    a.visitStamp = stamp;
    b.visitStamp = stamp;
    search.boxMode = 0;
    const int32_t bx = clampToInt32(int64_t(pb.x) + 1), by = clampToInt32(int64_t(pb.y) + 1),
                  bz = clampToInt32(int64_t(pb.z) + 1);
    search.box = MapBox{std::min(pa.x, bx), std::min(pa.y, by), std::min(pa.z, bz),
                        std::max(pa.x, bx), std::max(pa.y, by), std::max(pa.z, bz)};
    search.segment = Line{pa.x, pa.y, pa.z, pb.x, pb.y, pb.z};
    if (theWorld) theWorld->map.search(search);
    e.unblocked = search.found ? 0 : 1;
}

bool SightCache::query(float time, EntityHandle a, EntityHandle b) {
    if (!theWorld || a.index == 0 || b.index == 0) return false;
    EntityHandle ha = a, hb = b;
    Entity* ea = theWorld->entityFromHandle(ha);
    Entity* eb = theWorld->entityFromHandle(hb);
    if (ha.index == 0 || hb.index == 0) return false;
    const uint32_t t = uint32_t(truncToInt32(double(time) + 0.5));
    const uint16_t stampLow = a.index <= b.index ? a.stamp : b.stamp;
    const uint16_t stampHigh = a.index <= b.index ? b.stamp : a.stamp;
    auto [it, inserted] = entries.try_emplace(pairKey(a, b));
    Entry& e = it->second;
    // A pair whose slots changed hands since the entry was made is a new pair.
    if (inserted || t > e.validUntil || e.stampLow != stampLow || e.stampHigh != stampHigh) {
        e.stampLow = stampLow;
        e.stampHigh = stampHigh;
        compute(e, t, *ea, *eb);
    }
    return e.unblocked != 0;
}
