#pragma once
// The movement tests' kit: a kit World with an empty map, blocks placed as
// tile objects, plain entities as movers, and a one-tick frame driver.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/model/world/world_test_kit.h"
#include "tools/path_routes.h"

namespace ai_test {

using world_test::TestEntity;

// A tile object with the box (map units) and tile flags; the map owns it.
inline MapObjectCore* addBlock(MapManager& map, const MapBox& box, uint16_t flags = 0) {
    return route_table::placeBlock(map, box, flags);
}

// A World over a map from -512 to 512 on x and z, its ticks run one per
// frame.
class MapWorldTest : public world_test::WorldTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.map.create(MapBox{-512, 0, -512, 512, 256, 512}));
        client.singleStep = 1;
    }
    // Runs one tick.
    void tick() {
        world_test::FixedClocks::realMs += 70;
        world.frame(world_test::FixedClocks::realMs, &client, nullptr);
    }
    // Whether the handle still names a live entity.
    bool alive(EntityHandle h) { return world.entityFromHandle(h) != world.nullEntity; }

    world_test::ScriptedClient client;
};

// A plain entity on the map, its box (map units) centred on its position
// (world units, the bottom centre).
inline TestEntity* placeMover(const Vec3& at, int32_t sx, int32_t sy, int32_t sz) {
    TestEntity* e = world_test::make<TestEntity>("mover");
    if (!e) return nullptr;
    e->bounds = MapBox{0, 0, 0, sx, sy, sz};
    e->centreOffset = Vec3{-float(sx) * 0.125f, 0.0f, -float(sz) * 0.125f};
    e->position = at;
    e->updateMapBounds();
    return e;
}

}  // namespace ai_test
