#pragma once
// Generated map scenes for the map engine's tests and benchmarks: a floor of
// 8 x 8 tiles with walls, props and entities standing among them, as boxes
// in map units, and whole maps filled with them. The same seed gives the
// same scene with every standard library.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "morvane/map/map_manager.h"
#include "morvane/map/map_object.h"
#include "morvane/map/map_region.h"
#include "morvane/map/tile.h"

namespace map_scene {

enum class Kind { floor, wall, prop, entity };

struct Piece {
    Kind kind = Kind::floor;
    MapBox box;
};

struct Lcg {
    uint32_t state;
    uint32_t next(uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    }
};

// The picture rectangle of a box of the size, relative to its projected low
// corner, as a tile drawn to fit its box covers.
inline Rect boxPicture(int32_t w, int32_t h, int32_t d) {
    return Rect{-6 * d, -(3 * (w + d) + (15 * h + 1) / 2), 6 * w, 0};
}

// A tile of the box's size whose picture fits the box. Each side must be
// below 256: a tile keeps its size in bytes (route_table::placeBlock lays wider boxes as several).
inline RefPtr<Tile> boxTile(const MapBox& b, uint16_t flags = 0) {
    RefPtr<Tile> t(new Tile);
    t->flags = flags;
    t->size[0] = uint8_t(b.x1 - b.x0);
    t->size[1] = uint8_t(b.y1 - b.y0);
    t->size[2] = uint8_t(b.z1 - b.z0);
    t->slopeClass = Tile::computeSlopeClass(t->size[0], t->size[1], t->size[2]);
    const Rect r = boxPicture(b.x1 - b.x0, b.y1 - b.y0, b.z1 - b.z0);
    t->anchor = Point{-r.left, -r.top};
    t->imageSize = Size{r.width(), r.height()};
    return t;
}

// Pieces over the ground square from (x0, z0), `tiles` floor tiles a side:
// the floor, a wall every `wallStep` units along x and z with doorways,
// `props` props and `entities` entities 4 x 12 x 4 standing on the floor.
// Walls, props and entities do not intersect each other.
inline std::vector<Piece> scene(int32_t x0, int32_t z0, int32_t tiles, int32_t props, int32_t entities,
                                uint32_t seed, int32_t wallStep = 32) {
    std::vector<Piece> pieces;
    Lcg rng{seed};
    for (int32_t i = 0; i < tiles; ++i)
        for (int32_t j = 0; j < tiles; ++j)
            pieces.push_back({Kind::floor, {x0 + i * 8, 0, z0 + j * 8, x0 + i * 8 + 8, 1, z0 + j * 8 + 8}});
    const size_t standing = pieces.size();
    auto free = [&](const MapBox& b) {
        for (size_t k = standing; k < pieces.size(); ++k)
            if (pieces[k].box.overlaps(b)) return false;
        return true;
    };
    const int32_t side = tiles * 8;
    for (int32_t line = 16; line < side; line += wallStep)
        for (int32_t s = 0; s < side; s += 8) {
            if (rng.next(5) == 0) continue;  // a doorway
            const MapBox alongX{x0 + s, 1, z0 + line, x0 + s + 8, 25, z0 + line + 1};
            const MapBox alongZ{x0 + line, 1, z0 + s, x0 + line + 1, 25, z0 + s + 8};
            if (free(alongX)) pieces.push_back({Kind::wall, alongX});
            if (free(alongZ)) pieces.push_back({Kind::wall, alongZ});
        }
    for (int32_t placed = 0, tries = 0; placed < props && tries < props * 50; ++tries) {
        const int32_t x = x0 + int32_t(rng.next(uint32_t(side - 6))), z = z0 + int32_t(rng.next(uint32_t(side - 6)));
        const MapBox b{x, 1, z, x + 2 + int32_t(rng.next(5)), 3 + int32_t(rng.next(8)), z + 2 + int32_t(rng.next(5))};
        if (!free(b)) continue;
        pieces.push_back({Kind::prop, b});
        ++placed;
    }
    for (int32_t placed = 0, tries = 0; placed < entities && tries < entities * 50; ++tries) {
        const int32_t x = x0 + int32_t(rng.next(uint32_t(side - 4))), z = z0 + int32_t(rng.next(uint32_t(side - 4)));
        const MapBox b{x, 1, z, x + 4, 13, z + 4};
        if (!free(b)) continue;
        pieces.push_back({Kind::entity, b});
        ++placed;
    }
    return pieces;
}

// A placed tile object with the box, made by init from a tile of its size.
inline std::unique_ptr<MapObjectCore> tileObject(const MapBox& b, uint16_t tileIndex, uint16_t flags = 0) {
    auto o = std::make_unique<MapObjectCore>();
    RefPtr<Tile> t = boxTile(b, flags);
    o->init(tileIndex, t.get(), Integer3{b.x0, b.y0, b.z0}, 0, 0, 0);
    return o;
}

// An entity with the box, its picture fitting the box, standing at the
// middle of the box's floor (world units).
inline std::unique_ptr<MapEntity> entity(const MapBox& b) {
    auto e = std::make_unique<MapEntity>();
    e->bounds = b;
    e->spriteExtent = boxPicture(b.x1 - b.x0, b.y1 - b.y0, b.z1 - b.z0);
    e->updateScreenBox();
    e->position = Vec3{float(b.x0 + b.x1) * 0.125f, float(b.y0) * 0.25f, float(b.z0 + b.z1) * 0.125f};
    return e;
}

// The tile number of a piece's kind.
inline uint16_t tileOf(Kind k) { return uint16_t(1 + int(k)); }

// The name in the map's tile table of a piece kind's tile.
inline std::string tileName(Kind k) {
    static const char* const names[] = {"floor", "wall", "prop", "entity"};
    return std::string("tiles/scene_") + names[int(k)] + ".til";
}

// A tile of a kind's usual size: what the map's table holds for it (the
// pieces themselves keep their own boxes).
inline RefPtr<Tile> kindTile(Kind k) {
    static const MapBox sizes[] = {{0, 0, 0, 8, 1, 8}, {0, 0, 0, 8, 24, 1}, {0, 0, 0, 4, 6, 4}, {0, 0, 0, 4, 12, 4}};
    return boxTile(sizes[int(k)]);
}

// Enters the tiles of the floor, wall and prop kinds into the map's table
// at their numbers (the map holds only its empty entry 0 before).
inline void addSceneTiles(MapManager& map) {
    for (Kind k : {Kind::floor, Kind::wall, Kind::prop}) {
        map.tileNames.push_back(String(tileName(k).c_str()));
        map.tiles.push_back(kindTile(k).detach());
    }
}

// Fills every region of the map with a scene over its square (`tiles`
// floor tiles a side from its origin), seeded by the region's place in the
// grid. Entities are registered in the map and handed to `entities` when
// given, otherwise left out.
inline void fillScenes(MapManager& map, int32_t tiles, int32_t props, int32_t entitiesEach, int32_t wallStep,
                       std::vector<std::unique_ptr<MapEntity>>* entities = nullptr) {
    for (size_t i = 0; i < map.regions.size(); ++i) {
        MapRegion* region = map.regions[i];
        if (!region) continue;
        for (const Piece& p : scene(region->origin.x, region->origin.z, tiles, props, entities ? entitiesEach : 0,
                                    uint32_t(1 + i), wallStep)) {
            if (p.kind == Kind::entity) {
                entities->push_back(entity(p.box));
                map.setEntityFootprint(entities->back().get(), p.box);
            } else {
                region->addObject(tileObject(p.box, tileOf(p.kind)).release());
            }
        }
    }
}

}  // namespace map_scene
