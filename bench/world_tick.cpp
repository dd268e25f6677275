// One World tick with 500 actors that think every tick while a few entities
// come and go, against a plain loop calling the same think on the same 500
// entities held in a vector. The difference is what the World adds per
// entity: the table walk, the due tests, the periodic calls, the flush and
// the null-entity reset.
#include <cstdio>
#include <deque>
#include <vector>

#include "bench/bench_util.h"
#include "game/entity/entity.h"
#include "game/world/world.h"
#include "tests/game/world/world_kit_core.h"

namespace {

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

struct Scene : world_test::QuietWorld {
    Scene() {
        theWorld = &world;
        world.clear();
        world.map.mapReady = 1;
        for (int i = 0; i < kActors; ++i) {
            auto* t = new Thinker();
            world.addEntity(t);
            t->reset();
            t->nextEngineThink = 0.0001f;
            thinkers.push_back(t);
        }
        auto* s = new Spawner();
        world.addEntity(s);
        s->reset();
        s->nextEngineThink = 0.0001f;
    }
    std::vector<Thinker*> thinkers;
};

Scene& scene() {
    static Scene s;
    return s;
}

void worldTick(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) s.world.frame(s.world.lastRealMs, &s.client, nullptr);
    if (s.thinkers.front()->sum == 0) state.SkipWithError("nothing thought");
}

// The baseline: the same thinks through the same virtual call, in a vector.
void plainLoop(benchmark::State& state) {
    Scene& s = scene();
    std::vector<Entity*> entities(s.thinkers.begin(), s.thinkers.end());
    for (auto _ : state) {
        for (Entity* e : entities) e->think();
        benchmark::ClobberMemory();
    }
}


}  // namespace

int main(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"plainLoop", plainLoop}, {"worldTick", worldTick}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        const auto t = bench::median(times, "worldTick");
        if (!t) return;
        std::printf("World tick: %.1f us for %d thinking actors and %d entities made and deleted (goal: < 1000 us)",
                    *t * 1e6, kActors, kChurn);
        if (const auto r = bench::ratio(times, "worldTick", "plainLoop")) std::printf(", %.2fx the plain loop", *r);
        std::printf("\n");
    });
}
