// Painter's ordering of a typical view against sorting the same objects by
// far depth alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/bench_util.h"
#include "morvane/map/depth_sort.h"
#include "tools/map_scene.h"

namespace bench_depth_sort {

// 2,000 objects of one view: a floor of 8 x 8 tiles (24 a side), 203
// walls, 721 props and 500 entities standing among them, shuffled.
struct View {
    // The two owning vectors keep the objects alive while `list` holds plain pointers to them.
    // Each object is allocated on its own, so growing these vectors does not move it.
    std::vector<std::unique_ptr<MapObjectCore>> tiles;
    std::vector<std::unique_ptr<MapEntity>> entities;
    std::vector<MapObjectCore*> list;

    View() {
        for (const map_scene::Piece& p : map_scene::scene(0, 0, 24, 721, 500, 7)) {
            if (p.kind == map_scene::Kind::entity) {
                entities.push_back(map_scene::entity(p.box));
                list.push_back(entities.back().get());
            } else {
                tiles.push_back(map_scene::tileObject(p.box, map_scene::tileOf(p.kind)));
                list.push_back(tiles.back().get());
            }
        }
        // A Fisher-Yates shuffle from a fixed seed gives the same order in each run. `rng.next(i)`
        // has to stay below i for the swap to remain inside the list.
        map_scene::Lcg rng{99};
        for (size_t i = list.size(); i > 1; --i) std::swap(list[i - 1], list[rng.next(uint32_t(i))]);
    }
};

const View& view() {
    static const View v;
    return v;
}

void BM_DepthSortOrder(benchmark::State& state) {
    std::vector<MapObjectCore*> list;
    for (auto _ : state) {
        // Sorting happens in place, so each round must start from the shuffled order again. The
        // copy is timed in both benchmarks, and `list` lives outside the loop to reuse its
        // storage.
        list = view().list;
        DepthSort::order(list);
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["objects"] = double(view().list.size());
}

// Baseline: the first step alone, a stable sort by far depth.
void BM_FarDepthSort(benchmark::State& state) {
    std::vector<MapObjectCore*> list;
    for (auto _ : state) {
        list = view().list;
        std::stable_sort(list.begin(), list.end(), [](const MapObjectCore* a, const MapObjectCore* b) {
            // Larger depths go first, which puts the farthest object at the front. Objects of
            // equal depth keep their shuffled order because the sort is stable.
            return a->screenBox.farDepth > b->screenBox.farDepth;
        });
        benchmark::DoNotOptimize(list.data());
    }
}

}  // namespace bench_depth_sort

ZEM_BENCH_PROGRAM(depth_sort)(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"BM_DepthSortOrder", BM_DepthSortOrder},
                                                {"BM_FarDepthSort", BM_FarDepthSort}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        // Medians are in seconds: 0.0015 prints as 1.500 ms. A benchmark without a median prints
        // nothing.
        if (const auto order = bench::median(times, "BM_DepthSortOrder"))
            std::printf("DepthSort::order of %zu objects: %.3f ms per call (goal: under 2 ms)\n", view().list.size(),
                        *order * 1e3);
        if (auto r = bench::ratio(times, "BM_DepthSortOrder", "BM_FarDepthSort"))
            std::printf("order / far-depth sort alone: %.2fx\n", *r);
    });
}
