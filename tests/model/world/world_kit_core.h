#pragma once
// The part of the World test kit that needs no GoogleTest, so that the
// World benchmarks share it: ending a filled World quietly (teardown
// reports every entity still in the table as a leak, so the entities go
// first), a client under which every frame runs one tick, and the two
// together.
#include <cstddef>

#include "model/entity/entity.h"
#include "model/net/client.h"
#include "model/world/world.h"

namespace world_test {

// Destroys every entity in the World's table and frees them at once. The
// World must be theWorld.
inline void destroyEntities(World& world) {
    for (size_t i = 1; i < world.entityTable.size(); ++i) world.entityTable[i].entity->destroy();
    world.flushDeletes();
}

// Destroys every entity, then tears the World down, with the World as
// theWorld throughout; theWorld is null afterwards.
inline void quietTeardown(World& world) {
    theWorld = &world;
    destroyEntities(world);
    world.teardown();
    theWorld = nullptr;
}

// A started client whose batch has always arrived: each frame runs one
// tick.
class OneTickClient : public Client {
public:
    OneTickClient() {
        started = 1;
        singleStep = 1;
    }
    bool executeFrame() override { return true; }
};

// A World run frame by frame under a OneTickClient and ended quietly: the
// base of the benchmarks' scenes.
struct QuietWorld {
    QuietWorld() = default;
    QuietWorld(const QuietWorld&) = delete;
    QuietWorld& operator=(const QuietWorld&) = delete;
    ~QuietWorld() { quietTeardown(world); }

    World world;
    OneTickClient client;
};

}  // namespace world_test
