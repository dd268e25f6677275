#pragma once
// Map searches: every spatial question about the map (what touches a box,
// what stands within a radius, what a line hits, what overlaps) is a visitor
// that the map hands the objects of the cells under its box or along its
// segment. An object can sit in many cells and regions, so each search
// carries a stamp from one program-wide counter and marks what it examined:
// no object is examined twice by one search, and no per-search set is kept.
// A search that has its answer sets `done` and the map stops at once.
//
// The game derives its own searches from MapSearch; the fields are public
// because callers fill them directly before running the search.
#include <cstdint>
#include <vector>

#include "morvane/core/geometry.h"
#include "morvane/map/line.h"
#include "morvane/map/map_units.h"

class MapObjectCore;

class MapSearch {
public:
    uint8_t includeKindA = 0; // 0: skip objects whose tileFlags have 0x1
    uint8_t includeKindB = 0; // 0: skip objects whose tileFlags have 0x4
    uint8_t done = 0;         // set by a search that has its answer
    // The map visits the cells and regions this box touches, so in segment
    // mode it must enclose the segment.
    MapBox box;
    Line segment;             // segment mode only
    uint32_t stamp = 0;
    uint8_t boxMode = 1;      // 1: candidates overlap box; 0: segment crosses them

    MapSearch() = default;
    virtual ~MapSearch() = default;

    // Called by the map for each candidate object in cell order.
    virtual void visit(MapObjectCore* object) = 0;

    // Readies the search for a run: done cleared, a new stamp taken (and
    // returned, to be written into an object that must not find itself).
    uint32_t begin() {
        done = 0;
        stamp = newStamp();
        return stamp;
    }

    // The program-wide stamp counter shared by searches, region queries and
    // depth ordering. It starts at 1 and each stamp is the incremented value,
    // so the first stamp is 2; 0 is skipped on wrapping, so a cleared object
    // (stamp 0) never matches.
    static uint32_t newStamp();
    // The last stamp handed out (1 before any).
    static uint32_t lastStamp();

protected:
    // The common candidate test: the include filter (a filtered object is
    // not stamped and may come again from another cell), then the stamp
    // (set when new), then the geometry. True on a hit.
    bool candidate(MapObjectCore& object);
    bool passesFilter(const MapObjectCore& object) const;
    // Box overlap in box mode; a non-empty clipped segment in segment mode.
    bool hitsGeometry(const MapObjectCore& object) const;
};

// Whether anything touches the box: the first hit ends the search.
class TouchSearch : public MapSearch {
public:
    uint8_t includeEntities = 0; // 0: placed tile objects only
    MapObjectCore* found = nullptr;

    void visit(MapObjectCore* object) override;
};

// Every object the box or segment meets, in visiting order.
class ListCollision : public MapSearch {
public:
    std::vector<MapObjectCore*> hits;
    uint8_t entitiesOnly = 0; // 1: skip placed tile objects

    void visit(MapObjectCore* object) override;
};

// The entities whose position lies within the radius of the centre. It
// ignores the include flags, the box mode and the segment; the box must
// still enclose the sphere, since the map chooses cells by it.
class SphereSearch : public MapSearch {
public:
    std::vector<MapObjectCore*> hits; // entity cores (MapEntity)
    Vec3 centre;                      // world units
    float radius = 0.0f;              // world units

    void visit(MapObjectCore* object) override;
    // Orders hits by the distance of their position from the point, nearest
    // first; equal distances keep their visiting order.
    void sortByDistance(const Vec3& point);
};

// Counts the objects overlapping a subject and marks both (flag bit 2).
class CheckIntersect : public MapSearch {
public:
    MapObjectCore* subject = nullptr;
    int32_t count = 0;

    void visit(MapObjectCore* object) override;
};

// The first object, in visiting order, that the segment (or box) meets.
// Without includeEntities entities are passed through and only placed tile
// objects stop the line. The first visited wins, not the nearest.
class LineSearch : public MapSearch {
public:
    MapObjectCore* found = nullptr;
    uint8_t includeEntities = 0;

    void visit(MapObjectCore* object) override;
};
