// One World tick with 500 actors that think every tick while a few entities
// come and go, against a plain loop calling the same think on the same 500
// entities held in a vector. The difference is what the World adds per
// entity: the table walk, the due tests, the periodic calls, the flush and
// the null-entity reset.
#include <cstdio>
#include <vector>

#include "bench/bench_util.h"
#include "bench/world_tick_scene.h"

namespace bench_world_tick {
using namespace world_tick;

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


}  // namespace bench_world_tick

ZEM_BENCH_PROGRAM(world_tick)(int argc, char** argv) {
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
