// Map searches through the region grid and its cells, against testing the
// same box or segment against every object of the map in one flat array.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/bench_util.h"
#include "morvane/map/map_manager.h"
#include "morvane/map/map_region.h"
#include "morvane/map/map_search.h"
#include "tools/map_scene.h"

namespace bench_map_search {

// 10 x 10 regions, each a floor of 8 x 8 tiles (32 a side) with walls every
// 64 units, 15 props and 5 entities: about 125,000 placed objects and 500
// entities.
struct World {
    MapManager map;
    // Owns the entities, while flat holds bare pointers to them. Growth of this vector moves the
    // pointers and not the entities, so those addresses stay good.
    std::vector<std::unique_ptr<MapEntity>> entities;
    std::vector<MapObjectCore*> flat;  // every object, for the baseline
    std::vector<MapBox> boxes;         // unit-sized queries
    std::vector<Line> segments;        // 256-unit lines of sight

    World() {
        map.create(MapBox{0, 0, 0, 2560, 0, 2560});
        for (int32_t column = 0; column < 10; ++column)
            for (int32_t row = 0; row < 10; ++row) {
                MapRegion* region = map.regionAt(column, row);
                // Region (3, 4) starts at x 768, z 1024 and takes seed 1 + 30 + 4 = 35. The seeds
                // run from 1 to 100 without repeats, so each region has its own and the map is the
                // same in every run.
                for (const map_scene::Piece& p :
                     map_scene::scene(column * 256, row * 256, 32, 15, 5, uint32_t(1 + column * 10 + row), 64)) {
                    if (p.kind == map_scene::Kind::entity) {
                        entities.push_back(map_scene::entity(p.box));
                        map.setEntityFootprint(entities.back().get(), p.box);
                        flat.push_back(entities.back().get());
                    } else {
                        // release() ends the ownership here: World never deletes the tile objects
                        // itself, and flat only borrows them.
                        MapObjectCore* o = map_scene::tileObject(p.box, map_scene::tileOf(p.kind)).release();
                        region->addObject(o);
                        flat.push_back(o);
                    }
                }
            }
        // A fixed seed gives every run the same queries, so times can be compared between runs.
        map_scene::Lcg rng{2024};
        for (int32_t i = 0; i < 1024; ++i) {
            const int32_t x = int32_t(rng.next(2540)), z = int32_t(rng.next(2540));
            boxes.push_back(MapBox{x, 0, z, x + 16, 16, z + 16});
            // Starting 256 units or more inside the low edges keeps a segment of that length from
            // leaving the map there, whichever way it points.
            const int32_t sx = 256 + int32_t(rng.next(2048)), sz = 256 + int32_t(rng.next(2048));
            // Tenths of a degree to radians: a draw of 900 gives a quarter turn, so the segment
            // runs 256 units along z and none along x.
            const double angle = double(rng.next(3600)) * 3.14159265358979 / 1800.0;
            segments.push_back(Line{sx, 6, sz, sx + int32_t(std::lround(256.0 * std::cos(angle))), 6,
                                    sz + int32_t(std::lround(256.0 * std::sin(angle)))});
        }
    }
};

World& world() {
    // Built at the first call. The benchmarks call this ahead of their timed loops, so the
    // building is not in their times.
    static World w;
    return w;
}

MapBox around(const Line& l) {
    // The 1 added to the upper sides gives a level segment some height: one at y 6 gets a box from
    // 6 to 7, not an empty one.
    return MapBox{std::min(l.x0, l.x1), std::min(l.y0, l.y1), std::min(l.z0, l.z1),
                  std::max(l.x0, l.x1) + 1, std::max(l.y0, l.y1) + 1, std::max(l.z0, l.z1) + 1};
}

void BM_BoxSearch(benchmark::State& state) {
    World& w = world();
    size_t i = 0, hits = 0;
    ListCollision s;
    for (auto _ : state) {
        // The search object is reused, so hits left from the last box would be counted again.
        s.hits.clear();
        // The mask wraps the index after 1023 back to 0. It works because there are 1024 queries,
        // a power of two, and must change with that number.
        s.box = w.boxes[i++ & 1023];
        s.begin();
        w.map.search(s);
        hits += s.hits.size();
    }
    benchmark::DoNotOptimize(hits);
    state.counters["hits"] = double(hits) / double(state.iterations());
}

// Baseline: the same box against every object.
void BM_BoxBruteForce(benchmark::State& state) {
    World& w = world();
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        const MapBox& box = w.boxes[i++ & 1023];
        for (const MapObjectCore* o : w.flat) hits += o->bounds.overlaps(box);
    }
    benchmark::DoNotOptimize(hits);
    state.counters["objects"] = double(w.flat.size());
}

void BM_LineSearch(benchmark::State& state) {
    World& w = world();
    size_t i = 0, found = 0;
    LineSearch s;
    s.boxMode = 0;
    for (auto _ : state) {
        // Without this reset, a segment that meets nothing would count the object found for an
        // earlier one.
        s.found = nullptr;
        s.segment = w.segments[i++ & 1023];
        s.box = around(s.segment);
        s.begin();
        w.map.search(s);
        found += s.found != nullptr;
    }
    benchmark::DoNotOptimize(found);
    state.counters["found"] = double(found) / double(state.iterations());
}

// Baseline: the same segment clipped to every object's box.
void BM_LineBruteForce(benchmark::State& state) {
    World& w = world();
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        const Line& segment = w.segments[i++ & 1023];
        // Every object is tested, with no stop at the first hit, so a segment can add many hits
        // here but at most one in BM_LineSearch.
        for (const MapObjectCore* o : w.flat) {
            // A fresh copy for each object, so every clip starts from the whole segment.
            Line l = segment;
            hits += !l.clipToBox(o->bounds).isEmpty();
        }
    }
    benchmark::DoNotOptimize(hits);
}

}  // namespace bench_map_search

ZEM_BENCH_PROGRAM(map_search)(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"BM_BoxSearch", BM_BoxSearch, benchmark::kNanosecond},
                                                {"BM_BoxBruteForce", BM_BoxBruteForce},
                                                {"BM_LineSearch", BM_LineSearch, benchmark::kNanosecond},
                                                {"BM_LineBruteForce", BM_LineBruteForce}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        std::printf("map of %zu objects and entities\n", world().flat.size());
        // Medians are in seconds, hence the 1e9 for nanoseconds. A result that is absent leaves
        // out its line.
        if (const auto box = bench::median(times, "BM_BoxSearch"))
            std::printf("unit-sized ListCollision box search: %.0f ns per call (goal: under 1 us)\n", *box * 1e9);
        if (auto r = bench::ratio(times, "BM_BoxSearch", "BM_BoxBruteForce"))
            std::printf("box search / brute force: %.5fx\n", *r);
        if (const auto line = bench::median(times, "BM_LineSearch"))
            std::printf("256-unit LineSearch: %.0f ns per call\n", *line * 1e9);
        if (auto r = bench::ratio(times, "BM_LineSearch", "BM_LineBruteForce"))
            std::printf("line search / brute force: %.5fx\n", *r);
    });
}
