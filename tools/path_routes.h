#pragma once
// Small maps and the routes the path planner must find on them, each worked
// out by hand from the search, smoothing and corner rules (the probe order,
// the heuristic, the step costs, queue ties by order of queueing). The
// planner tests check every row, on the map as given and shifted into
// negative cells; the planner's fuzz driver checks them again in the clang
// build, so both compilers walk the same corners.
//
// Every map is built of blocks (map units); the mover is 1 x 4 x 1 and
// stands on the floor's top at height 4.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "morvane/map/map_manager.h"
#include "morvane/map/map_region.h"
#include "morvane/map/map_units.h"
#include "tools/map_scene.h"

namespace route_table {

inline constexpr Integer3 moverSize{1, 4, 1};

struct Route {
    const char* name;
    std::vector<MapBox> blocks;
    Integer3 start;
    Integer3 goal;
    float radius;
    std::vector<Integer3> corners;
    float cost;
    int32_t expanded;  // expandedTotal when the search ends
};

// Whether one tile object can take the box: a tile keeps its size in a
// byte a side, so a wider box would be cut short without a word.
inline bool fitsTile(const MapBox& box) {
    const auto fits = [](int64_t lo, int64_t hi) { return hi >= lo && hi - lo <= 255; };
    return fits(box.x0, box.x1) && fits(box.y0, box.y1) && fits(box.z0, box.z1);
}

// A tile object with the box (map units, shifted by `by` on x and z) and
// tile flags, in the region of its low corner (the map lists it in every
// region it reaches); the map owns it. A box wider than one tile on x or z
// is laid as tiles of at most 128 a side, as a map's floor is, and the
// first is answered. Null when a region is missing for a corner or the box
// is taller than one tile.
inline MapObjectCore* placeBlock(MapManager& map, MapBox box, uint16_t flags = 0, const Integer3& by = Integer3{}) {
    box.x0 += by.x, box.x1 += by.x, box.z0 += by.z, box.z1 += by.z;
    if (!fitsTile(box)) {
        constexpr int32_t piece = 128;
        if (!fitsTile(MapBox{0, box.y0, 0, 0, box.y1, 0})) return nullptr;
        MapObjectCore* first = nullptr;
        bool all = true;
        for (int64_t x = box.x0; x < box.x1; x += piece)
            for (int64_t z = box.z0; z < box.z1; z += piece) {
                const MapBox p{int32_t(x), box.y0, int32_t(z), int32_t(std::min<int64_t>(x + piece, box.x1)), box.y1,
                               int32_t(std::min<int64_t>(z + piece, box.z1))};
                MapObjectCore* o = placeBlock(map, p, flags);
                all = all && o;
                if (!first) first = o;
            }
        return all ? first : nullptr;
    }
    MapRegion* region = map.regionAt(box.x0 >> 8, box.z0 >> 8);
    if (!region) return nullptr;
    auto object = map_scene::tileObject(box, 1, flags);
    MapObjectCore* raw = object.get();
    region->addObject(object.release());
    return raw;
}

// The open floor: x and z from -32 to 32, top at 4.
inline MapBox floorBlock() { return MapBox{-32, 0, -32, 32, 4, 32}; }

inline const std::vector<Route>& routes() {
    static const std::vector<Route> table = {
        // The first pop is the goal: one corner, nothing to walk.
        {"goal is the start", {floorBlock()}, {0, 4, 0}, {0, 4, 0}, 0.0f, {{0, 4, 0}}, 0.0f, 1},
        // Two diagonal steps, g 20: the corner before the end and the end
        // (the start keeps the step remembered last and is skipped).
        {"two diagonal steps", {floorBlock()}, {0, 4, 0}, {2, 4, 2}, 0.0f, {{1, 4, 1}, {2, 4, 2}}, 0.5f, 14},
        // A floor strip along x, then one cell along z: no shortcut is
        // possible and the straight cells collapse into the turn.
        {"L-shaped strip",
         {{0, 0, 0, 4, 4, 1}, {3, 0, 1, 4, 4, 2}},
         {0, 4, 0},
         {3, 4, 1},
         0.0f,
         {{3, 4, 0}, {3, 4, 1}},
         1.0f,
         5},
        // Along x on open floor: smoothing joins (4) straight to (1), a
        // three-cell step, so (1) and (4) become corners of their own.
        {"straight run", {floorBlock()}, {0, 4, 0}, {5, 4, 0}, 0.0f, {{1, 4, 0}, {4, 4, 0}, {5, 4, 0}}, 1.25f, 21},
        // The same run over a trench one unit deep under x = 2: the walker
        // steps over it level (and looks into it once), but every shortcut
        // across it lacks ground one unit below.
        {"straight run over a trench",
         {{-32, 0, -32, 2, 4, 32}, {2, 0, -32, 3, 3, 32}, {3, 0, -32, 32, 4, 32}},
         {0, 4, 0},
         {5, 4, 0},
         0.0f,
         {{4, 4, 0}, {5, 4, 0}},
         1.25f,
         22},
        // A wall over (2, -1) and (2, 0): round its z = 1 end; no corner
        // is cut next to it.
        {"around a wall",
         {floorBlock(), {2, 4, -1, 3, 12, 1}},
         {0, 4, 0},
         {4, 4, 0},
         0.0f,
         {{1, 4, 1}, {3, 4, 1}, {4, 4, 0}},
         1.25f,
         21},
        // A one-unit step across the way at x = 2: up in place (cost 1),
        // across at height 5 (ground two below is enough to walk on), and
        // down in place at the goal column.
        {"step up and down",
         {floorBlock(), {2, 4, -32, 3, 5, 32}},
         {0, 4, 0},
         {4, 4, 0},
         0.0f,
         {{1, 4, 0}, {1, 5, 0}, {4, 5, 0}, {4, 4, 0}},
         1.0f,
         26},
        // Radius 1 (squared 16): the first cell closer than four cells,
        // three short of the goal, ends the search.
        {"radius 1", {floorBlock()}, {0, 4, 0}, {10, 4, 0}, 1.0f, {{3, 4, 0}, {6, 4, 0}, {7, 4, 0}}, 2.0f, 27},
    };
    return table;
}

}  // namespace route_table
