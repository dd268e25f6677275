#pragma once
// The ground of the walking benchmarks: the World made current and cleared
// over a 128 x 128 unit map, floored with 32-unit tiles so that every path
// search finds its footing everywhere.
#include "model/world/world.h"
#include "tools/map_scene.h"

namespace bench {

inline void openFloor(World& world) {
    theWorld = &world;
    world.clear();
    world.map.mapReady = 1;
    world.map.create(MapBox{0, 0, 0, 512, 256, 512});
    for (int32_t x = 0; x < 512; x += 128)
        for (int32_t z = 0; z < 512; z += 128)
            world.map.regionAt(x >> 8, z >> 8)
                ->addObject(map_scene::tileObject(MapBox{x, 0, z, x + 128, 4, z + 128}, 1).release());
}

}  // namespace bench
