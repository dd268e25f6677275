// The blocking search, the direction probe, the nearest-actor query and the
// distance order.
#include "model/world/world-search.h"

#include <cstdlib>
#include <limits>

#include "model/entity/entity.h"
#include "model/world/world.h"
#include "morvane/map/map_object.h"
#include "morvane/map/tile.h"

namespace {

// A thin object (a ladder, a plank) that an entity centred on it climbs.
constexpr uint16_t thinFlag = 0x10;
// Seen through (glass, fences): never blocks a line of sight.
constexpr uint16_t seeThroughFlag = 0x8;

// Boxes come from entity positions, which files and peers set: widening
// one must not overflow.
int32_t shifted(int32_t v, int32_t by) { return clampToInt32(int64_t(v) + by); }

// The sum is taken in 64 bits, so two edges near the end of the int32 range cannot overflow.
// Division truncates toward zero: edges 0 and 3 give 1, edges -3 and 0 give -1.
int64_t centre(int32_t low, int32_t high) { return (int64_t(low) + high) / 2; }

// No root is taken: squares keep the order of the distances, and the radius test compares against
// a squared radius.
float squaredDistance(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

}  // namespace

// The casts are unchecked, so isTileObject has to be asked first; a tile's object read as an
// Entity would be read as the wrong type.
Entity* entityOf(MapObjectCore& object) {
    return object.isTileObject() ? nullptr : &static_cast<Entity&>(static_cast<MapEntity&>(object));
}

// ---------------------------------------------------------------------------
// Blocking search

void BlockSearch::visit(MapObjectCore* object) {
    if (!candidate(*object)) return;
    // An object with either flag skips the blocking test and goes straight to the counter.
    if (!(object->tileFlags & (TILE_SEARCH_KIND_B | seeThroughFlag))) {
        Entity* entity = entityOf(*object);
        // A tile's object has no entity and therefore blocks like a wall; an entity blocks unless
        // it is an actor or counts as an attacker.
        if (!entity || (!entity->isActor() && !entity->countsAsAttacker())) {
            found = 1;
            done = 1;
            return;
        }
    }
    ++counter;
}

// ---------------------------------------------------------------------------
// Direction probe

bool squadmateInTheWay(MapObjectCore& object, int32_t squad, const MapBox& spare) {
    Entity* entity = entityOf(object);
    // The squad >= 0 test comes first because -1 means nobody: without it, an actor whose
    // playerIndex is -1 would match.
    return squad >= 0 && entity && entity->isActor() && entity->playerIndex == squad && !entity->walksOnFreely() &&
           !object.bounds.overlaps(spare);
}

DirSearch::DirSearch(const MapBox& e, MapObjectCore* self, bool includeA, bool countAll_, bool includeB,
                     bool detectThin_)
    : countAll(countAll_), detectThin(detectThin_) {
    includeKindA = includeA;
    includeKindB = includeB;
    // One search box has to cover all 36 probe positions. For y 10 to 17 it spans 8 to 19, while
    // the cells reach from 8 (dy -2) up to 18 (dy 1).
    box = MapBox{shifted(e.x0, -1), shifted(e.y0, -2), shifted(e.z0, -1),
                 shifted(e.x1, 1),  shifted(e.y1, 2),  shifted(e.z1, 1)};
    boxMode = 1;
    if (self) self->visitStamp = begin();
    else begin();
    reference = MapBox{shifted(e.x0, -1), e.y0, shifted(e.z0, -1), shifted(e.x1, 1), shifted(e.y1, 2), shifted(e.z1, 1)};
    // Each shifted edge once: the planner makes one of these per cell it
    // expands.
    int32_t x0[3], x1[3], y0[4], y1[4], z0[3], z1[3];
    // Offsets become array indexes by adding 1 on x and z, and by adding 2 on y, where the rows
    // start at -2.
    for (int32_t d = -1; d <= 1; ++d) {
        x0[d + 1] = shifted(e.x0, d), x1[d + 1] = shifted(e.x1, d);
        z0[d + 1] = shifted(e.z0, d), z1[d + 1] = shifted(e.z1, d);
    }
    for (int32_t d = -2; d <= 1; ++d) y0[d + 2] = shifted(e.y0, d), y1[d + 2] = shifted(e.y1, d);
    // Cells are laid out by dx, then dy, then dz: cell (0, -2, 0) has index 12 + 0 + 1 = 13 and
    // cell (0, 0, 0) has index 12 + 6 + 1 = 19.
    for (int32_t dx = -1; dx <= 1; ++dx)
        for (int32_t dy = -2; dy <= 1; ++dy)
            for (int32_t dz = -1; dz <= 1; ++dz)
                cell(dx, dy, dz).box =
                    MapBox{x0[dx + 1], y0[dy + 2], z0[dz + 1], x1[dx + 1], y1[dy + 2], z1[dz + 1]};
}

void DirSearch::visit(MapObjectCore* object) {
    if (!candidate(*object)) return;
    Entity* entity = entityOf(*object);
    const bool actorLike = entity && (entity->isActor() || entity->countsAsAttacker());
    // Without countAll, actors, attackers and doors are dropped, except squadmates in the way.
    // standingSquad and squadSpare must therefore be set between construction and the map search;
    // left at -1, standingSquad spares nobody's members from being dropped.
    if (!countAll && entity && (actorLike || entity->isDoor())) {
        if (!squadmateInTheWay(*object, standingSquad, squadSpare)) return;
    }

    const MapBox& b = object->bounds;
    // Objects only below the entity can be ground, never an obstacle.
    const int32_t topRow = b.overlaps(reference) ? 1 : -1;
    // Actors and attackers can fill a cell but give no footing, so a neighbour above one does not
    // open on its account.
    const uint8_t solid = !(object->tileFlags & (TILE_SEARCH_KIND_A | TILE_OUTSIDE_BOUNDS)) && !actorLike;
    const bool thin = detectThin && (object->tileFlags & thinFlag);
    // Equal extents count as long along z.
    const bool longAlongX = int64_t(b.x1) - b.x0 > int64_t(b.z1) - b.z0;
    for (int32_t dx = -1; dx <= 1; ++dx)
        for (int32_t dy = -2; dy <= topRow; ++dy)
            for (int32_t dz = -1; dz <= 1; ++dz) {
                Cell& c = cell(dx, dy, dz);
                // The first object keeps the cell. A later one changes neither its solid flag nor,
                // through that cell, the thin test, so the result depends on the visiting order.
                if (c.occupied || !b.overlaps(c.box)) continue;
                c.occupied = 1;
                c.object = object;
                c.solid = solid;
                if (dy == -1 || dy == 0) groundNear = 1;
                // One centred thin object is enough; the flag then stays set for the rest of the
                // search.
                if (!thin || centredOnThin) continue;
                // A thin object counts only for the cell across its long
                // axis: centred means within a unit of it along that axis.
                if (longAlongX && dx == 0 && dz == 1)
                    centredOnThin = std::llabs(centre(c.box.x0, c.box.x1) - centre(b.x0, b.x1)) <= 1;
                else if (!longAlongX && dx == 1 && dz == 0)
                    centredOnThin = std::llabs(centre(c.box.z0, c.box.z1) - centre(b.z0, b.z1)) <= 1;
            }
}

// Works from the filled cells alone, so the map search must have finished. Straight and diagonal
// cells are opened first and diagonals closed afterwards; the other order would let the loop
// reopen them.
void DirSearch::blockedDirections() {
    const Cell& under = cell(0, -2, 0);
    // occupied is tested before the object is read, because an empty cell's object is null.
    const bool thinUnder = centredOnThin && under.occupied && (under.object->tileFlags & thinFlag);
    Cell& down = cell(0, -1, 0);
    // A step down needs the cell one unit below free and something met two units below, or a
    // ladder to hold; a deeper drop stays closed.
    down.open = !down.occupied && (under.occupied || centredOnThin);

    Cell& up = cell(0, 1, 0);
    for (int32_t dx = -1; dx <= 1; ++dx)
        for (int32_t dz = -1; dz <= 1; ++dz) {
            if (dx == 0 && dz == 0) continue;
            Cell& level = cell(dx, 0, dz);
            // Without groundNear the entity has nothing beside or just beneath it, and no sideways
            // step opens.
            if (groundNear && !level.occupied && !level.open) {
                const Cell& below = cell(dx, -1, dz);
                const Cell& below2 = cell(dx, -2, dz);
                level.open = (below.occupied && below.solid) || (below2.occupied && below2.solid) || thinUnder;
            }
            // Up a ladder, or up onto a neighbouring step with room above it.
            if (!up.occupied && !up.open)
                up.open = centredOnThin || (!cell(dx, 1, dz).occupied && down.occupied && level.occupied);
        }

    // No cutting of corners: a diagonal needs both of its sides open.
    auto closeBeside = [this](int32_t sx, int32_t sz, int32_t ax, int32_t az, int32_t bx, int32_t bz) {
        // A closed side shuts the two diagonals next to it: with (-1, 0) closed, (-1, -1) and (-1,
        // 1) close too. The sides themselves are not changed, so the four calls may run in any
        // order.
        if (cell(sx, 0, sz).open) return;
        cell(ax, 0, az).open = 0;
        cell(bx, 0, bz).open = 0;
    };
    closeBeside(-1, 0, -1, -1, -1, 1);
    closeBeside(0, 1, -1, 1, 1, 1);
    closeBeside(0, -1, -1, -1, 1, -1);
    closeBeside(1, 0, 1, -1, 1, 1);

    // The lowest index wins: (-1, 0, 0) is 7, down is 16 and up is 22, so a free step toward -x is
    // reported before either.
    firstOpen = cellCount;
    for (int32_t i = 0; i < cellCount; ++i)
        if (cells[i].open) {
            firstOpen = i;
            break;
        }
}

// ---------------------------------------------------------------------------
// Nearest actors

NearestActorSearch::NearestActorSearch(EntityHandle self, const Vec3& at, float radius, bool living, int32_t kind)
    : radiusSquared(radius * radius),
      origin(at),
      bestDistanceSquared(std::numeric_limits<float>::max()),
      livingOnly(living) {
    // Logged before the early returns, so a search that finds nothing for want of an asker is
    // recorded as well.
    if (QueryLog::active) QueryLog::active->searches.push_back({self, at, radius, living, kind});
    if (!theWorld || self.index == 0) return;
    Entity* asker = theWorld->entityFromHandle(self);
    // entityFromHandle clears a stale handle, so the index is tested again before asker is used.
    // self is a copy; the caller's handle keeps its value.
    if (self.index == 0) return;
    const Player* own = theWorld->player(asker->playerIndex);
    if (!own) return;
    ownPlayer = asker->playerIndex;
    ownTeam = own->team;

    for (size_t p = 0; p < theWorld->players.size(); ++p) {
        const Player& player = theWorld->players[p];
        if (player.isDisabled() || !visits(int32_t(p), kind)) continue;
        for (EntityHandle member : player.members) {
            Entity* e = theWorld->entityFromHandle(member);
            if (member.index == 0 || !e->isRegistered() || (livingOnly && !e->isAlive())) continue;
            const float d = squaredDistance(e->position, origin);
            // The strict comparison keeps the earlier member on a tie. The radius plays no part:
            // with radius 5 and a sole member 8 away, nearest is set and found stays empty.
            if (d < bestDistanceSquared) {
                bestDistanceSquared = d;
                nearest = member;
            }
            // A member exactly on the radius is left out: at radius 5 and distance 5, 25 < 25 is
            // false.
            if (radiusSquared == 0.0f || d < radiusSquared) found.push_back(member);
        }
    }
}

QueryLog* QueryLog::active = nullptr;

bool NearestActorSearch::visits(int32_t player, int32_t kind) const {
    switch (kind) {
        // The relation read is the asking team's toward the other. An unknown team gives 0, which
        // NotAllied accepts and Hostile does not.
        case Hostile: return theWorld->teamRelation(ownPlayer, player) < 0;
        case SameTeam: return theWorld->players[size_t(player)].team == ownTeam;
        case OwnPlayer: return player == ownPlayer;
        case NotAllied: return theWorld->teamRelation(ownPlayer, player) <= 0;
        case Everyone: return true;
        default: return false;
    }
}

// ---------------------------------------------------------------------------
// Distance order

bool World::nearerOf(const Vec3& point, EntityHandle a, EntityHandle b) {
    // Equal distances give false both ways, as a sort's comparison needs. Both handles should name
    // existing entities, since the results are used untested.
    return squaredDistance(entityFromHandle(a)->position, point) < squaredDistance(entityFromHandle(b)->position, point);
}
