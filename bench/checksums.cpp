// The cost of the checksum option: entityChecksums over the World of the
// tick benchmark (500 thinking actors and a few entities coming and going)
// against one tick of that World, in alternating rounds. Goal: the
// checksums of a batch frame cost under 10% of a tick.
#include <cstdio>
#include <vector>

#include "bench/bench_util.h"
#include "bench/world_tick_scene.h"

namespace {

using namespace world_tick;

void worldTick(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) s.world.frame(s.world.lastRealMs, &s.client, nullptr);
    if (s.thinkers.front()->sum == 0) state.SkipWithError("nothing thought");
}

void checksums(benchmark::State& state) {
    Scene& s = scene();
    std::vector<uint32_t> sums;
    for (auto _ : state) {
        sums.clear();
        s.world.entityChecksums(sums);
        benchmark::DoNotOptimize(sums.data());
    }
    if (sums.size() < size_t(kActors)) state.SkipWithError("too few checksums");
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"worldTick", worldTick}, {"checksums", checksums}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        const auto t = bench::median(times, "checksums");
        if (!t) return;
        std::printf("Checksums: %.1f us for %d actors", *t * 1e6, kActors);
        if (const auto r = bench::ratio(times, "checksums", "worldTick"))
            std::printf(", %.1f%% of a tick (goal: < 10%%)", *r * 100.0);
        std::printf("\n");
    });
}
