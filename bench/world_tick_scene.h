#pragma once
// The World of the tick benchmarks: 500 actors that think every tick and
// draw from the World's generator, and a spawner that deletes the oldest
// few short-lived entities and makes as many each tick.
#include <deque>
#include <vector>

#include "model/entity/entity.h"
#include "model/world/world.h"
#include "tests/model/world/world_kit_core.h"

namespace world_tick {

constexpr int kActors = 500;
constexpr int kChurn = 5;  // entities added and deleted per tick

// An actor whose think draws from the World's generator and asks to think
// again next tick.
class Thinker : public Entity {
public:
    bool isActor() override { return true; }
    void think() override {
        sum += theWorld->randomState.draw();
        nextEngineThink = 0.0001f;
    }
    void regainActionPoints(float share) override { points += share; }
    uint64_t sum = 0;
    float points = 0.0f;
};

// Each tick deletes the oldest few short-lived entities and makes as many.
class Spawner : public Entity {
public:
    void think() override {
        for (int i = 0; i < kChurn && !live.empty(); ++i) {
            EntityHandle h = live.front();
            live.pop_front();
            theWorld->deleteEntity(h);
        }
        for (int i = 0; i < kChurn; ++i) {
            auto* e = new Entity();
            if (!theWorld->addEntity(e)) {
                delete e;
                continue;
            }
            e->reset();
            live.push_back(e->selfHandle);
        }
        nextEngineThink = 0.0001f;
    }
    std::deque<EntityHandle> live;
};

// The World made current and cleared, with kActors thinkers due at its
// first tick.
inline std::vector<Thinker*> addThinkers(World& world) {
    theWorld = &world;
    world.clear();
    world.map.mapReady = 1;
    std::vector<Thinker*> thinkers;
    for (int i = 0; i < kActors; ++i) {
        auto* t = new Thinker();
        world.addEntity(t);
        t->reset();
        t->nextEngineThink = 0.0001f;
        thinkers.push_back(t);
    }
    return thinkers;
}

struct Scene : world_test::QuietWorld {
    Scene() {
        thinkers = addThinkers(world);
        auto* s = new Spawner();
        world.addEntity(s);
        s->reset();
        s->nextEngineThink = 0.0001f;
    }
    std::vector<Thinker*> thinkers;
};

inline Scene& scene() {
    static Scene s;
    return s;
}

}  // namespace world_tick
