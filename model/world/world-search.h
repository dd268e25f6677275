#pragma once
// The game's own questions about the map and its squads.
//
// BlockSearch answers whether anything solid lies in a box or on a segment:
// the sight cache runs it along the line between two eyes.
//
// DirSearch probes the 36 positions one map unit around a moving entity in
// a single map search and tells the path planner which of them the entity
// can step into: each probe cell keeps the first object found in it, so
// every object is tested once and every cell is filled once. The rules for
// stepping (ground under the neighbour, a step up, ladders, no cutting of
// corners) are applied afterwards by blockedDirections, on the cells alone.
//
// NearestActorSearch collects the squad members of chosen players near a
// point. It walks the players' squads rather than the map: the squads are
// short and already in a fixed order, so the answer is the same on every
// peer without sorting.
#include <cstdint>
#include <vector>

#include "model/world/entity_handle.h"
#include "morvane/core/geometry.h"
#include "morvane/map/map_search.h"

// Actors and the entities that carry damage never block; objects with tile
// flag 0x4 or 0x8 are seen through, and only counted.
class BlockSearch : public MapSearch {
public:
    uint8_t found = 0;    // something blocks; the search stops there
    int32_t counter = 0;  // what it passed through
    void visit(MapObjectCore* object) override;
};

class Entity;

// The game's entity a map object is, or null for a tile's object (every map
// entity of the game is an Entity).
Entity* entityOf(MapObjectCore& object);

// Whether the map object is a member of the squad (a player index, -1:
// none) standing in a walker's way: not walking on freely, and not one the
// spared box (the walker's own) overlaps.
bool squadmateInTheWay(MapObjectCore& object, int32_t squad, const MapBox& spare);

class DirSearch : public MapSearch {
public:
    static constexpr int32_t cellCount = 36;

    // One probe position: the entity's box moved by (dx, dy, dz).
    struct Cell {
        MapBox box;
        uint8_t occupied = 0;  // an object overlaps it
        uint8_t open = 0;      // the entity can step into it
        uint8_t solid = 0;     // its object can be stood on
        MapObjectCore* object = nullptr;  // the first object found in it
    };

    // dx and dz in -1..1, dy in -2..1.
    static constexpr int32_t cellIndex(int32_t dx, int32_t dy, int32_t dz) {
        return (dx + 1) * 12 + (dy + 2) * 3 + (dz + 1);
    }

    // Readies the probe around the box: a fresh stamp, also given to the
    // entity's own object (when not null) so the entity does not find
    // itself. includeA and includeB take objects with tile flags 0x1 and
    // 0x4; countAll lets actors, attackers and doors fill cells; detectThin
    // looks for a thin object (a ladder) the entity stands centred on.
    DirSearch(const MapBox& entityBox, MapObjectCore* self, bool includeA, bool countAll, bool includeB,
              bool detectThin);

    void visit(MapObjectCore* object) override;
    // After the map ran the search: the open flags and firstOpen.
    void blockedDirections();

    Cell& cell(int32_t dx, int32_t dy, int32_t dz) { return cells[cellIndex(dx, dy, dz)]; }
    const Cell& cell(int32_t dx, int32_t dy, int32_t dz) const { return cells[cellIndex(dx, dy, dz)]; }

    Cell cells[cellCount];
    // The entity's box widened by 1 on x and z and reaching from its y0 to
    // y1 + 2: objects beside or above it fill every row, objects only below
    // it fill the two lower rows.
    MapBox reference;
    uint8_t groundNear = 0;     // something fills a cell of row dy -1 or 0
    uint8_t countAll = 0;
    uint8_t centredOnThin = 0;  // the entity stands centred on a thin object ahead
    uint8_t detectThin = 0;
    // Without countAll, the members of this player that stand in the way
    // (not walking on freely) still fill cells; -1: nobody's.
    int32_t standingSquad = -1;
    // Squadmates overlapping this box (the walker's own) are not counted.
    MapBox squadSpare{};
    int32_t firstOpen = cellCount;  // the first open cell's index; cellCount when none
};

// The members of the players of one relation to the asking entity's player,
// in player order and squad order, that stand on the map (and live, when
// asked) within a radius of a point; and the nearest of them whatever the
// radius. Runs at once on construction.
class NearestActorSearch {
public:
    // Which players are visited, relative to the asking entity's player.
    enum Kind : int32_t { Hostile = 0, SameTeam = 1, OwnPlayer = 2, NotAllied = 3, Everyone = 4 };

    // Radius 0 sets no limit. A stale or null asker, or one whose player
    // index names no player, finds nothing; any other kind visits nobody.
    NearestActorSearch(EntityHandle self, const Vec3& origin, float radius, bool livingOnly, int32_t kind);

    std::vector<EntityHandle> found;  // within the radius, in visiting order
    EntityHandle nearest;             // of every member visited; null when none
    float radiusSquared = 0.0f;
    Vec3 origin;
    int32_t ownTeam = 0;
    int32_t ownPlayer = 0;
    float bestDistanceSquared;
    uint8_t livingOnly = 0;

private:
    bool visits(int32_t player, int32_t kind) const;
};

// While `active` points at a log, every nearest-actor search and every sight
// question is appended to it with its arguments, so a benchmark can replay
// exactly the queries a tick of the game made. Null in the game.
struct QueryLog {
    struct Search {
        EntityHandle self;
        Vec3 origin;
        float radius = 0.0f;
        bool livingOnly = false;
        int32_t kind = 0;
    };
    // Entity::visibility (near or not), or the bare sight-cache question.
    enum class SightKind : uint8_t { Far, Near, CacheOnly };
    struct Sight {
        EntityHandle viewer;
        EntityHandle target;
        SightKind kind = SightKind::Far;
    };
    std::vector<Search> searches;
    std::vector<Sight> sights;

    static QueryLog* active;
};
