// The game's direction probe around an actor in a dense scene, against the
// engine's TouchSearch and ListCollision over the same search box; and a
// sight question answered from the sight cache, against the same question
// computed afresh (one BlockSearch along the eye line).
#include <cstdio>
#include <vector>

#include "bench/bench_util.h"
#include "model/entity/entity.h"
#include "model/world/world.h"
#include "tools/map_scene.h"

namespace bench_world_search {

class Body : public Entity {
public:
    bool isActor() override { return true; }
};

// 2 x 2 regions, each a floor of 32 x 32 tiles with walls every 32 units
// and 60 props; 50 actors 4 x 12 x 4 stand among them.
struct Scene {
    World world;
    std::vector<Body*> actors;

    Scene() {
        theWorld = &world;
        world.clear();
        world.map.create(MapBox{0, 0, 0, 512, 256, 512});
        for (int32_t column = 0; column < 2; ++column)
            for (int32_t row = 0; row < 2; ++row) {
                MapRegion* region = world.map.regionAt(column, row);
                for (const map_scene::Piece& p : map_scene::scene(column * 256, row * 256, 32, 60, 13,
                                                                  uint32_t(7 + column * 2 + row), 32)) {
                    if (p.kind != map_scene::Kind::entity) {
                        region->addObject(map_scene::tileObject(p.box, map_scene::tileOf(p.kind)).release());
                    } else if (actors.size() < 50) {
                        auto* b = new Body();
                        world.addEntity(b);
                        b->reset();
                        b->bounds = MapBox{0, 0, 0, 4, 12, 4};
                        b->position = Vec3(float(p.box.x0) * 0.25f, float(p.box.y0) * 0.25f, float(p.box.z0) * 0.25f);
                        b->updateMapBounds();
                        actors.push_back(b);
                    }
                }
            }
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

MapBox probeBox(const MapBox& e) { return MapBox{e.x0 - 1, e.y0 - 2, e.z0 - 1, e.x1 + 1, e.y1 + 2, e.z1 + 1}; }

void BM_DirSearch(benchmark::State& state) {
    Scene& s = scene();
    size_t i = 0, open = 0;
    for (auto _ : state) {
        Body* a = s.actors[i++ % s.actors.size()];
        DirSearch probe(a->bounds, a, false, false, false, true);
        s.world.map.search(probe);
        probe.blockedDirections();
        open += probe.firstOpen < DirSearch::cellCount;
    }
    benchmark::DoNotOptimize(open);
    state.counters["withOpenCell"] = double(open) / double(state.iterations());
}

// Baseline: whether anything at all touches the same box.
void BM_TouchSearch(benchmark::State& state) {
    Scene& s = scene();
    size_t i = 0, found = 0;
    TouchSearch t;
    t.includeEntities = 1;
    for (auto _ : state) {
        Body* a = s.actors[i++ % s.actors.size()];
        t.found = nullptr;
        t.box = probeBox(a->bounds);
        a->visitStamp = t.begin();
        s.world.map.search(t);
        found += t.found != nullptr;
    }
    benchmark::DoNotOptimize(found);
}

// Baseline: every object the same box meets.
void BM_ListCollision(benchmark::State& state) {
    Scene& s = scene();
    size_t i = 0, hits = 0;
    ListCollision l;
    for (auto _ : state) {
        Body* a = s.actors[i++ % s.actors.size()];
        l.hits.clear();
        l.box = probeBox(a->bounds);
        a->visitStamp = l.begin();
        s.world.map.search(l);
        hits += l.hits.size();
    }
    benchmark::DoNotOptimize(hits);
    state.counters["hits"] = double(hits) / double(state.iterations());
}

// Pairs of actors in turn; the time stays, so every answer after the first
// round comes from the cache.
void BM_SightCached(benchmark::State& state) {
    Scene& s = scene();
    s.world.sightCache.entries.clear();
    size_t i = 0, seen = 0;
    const size_t n = s.actors.size();
    for (auto _ : state) {
        const size_t k = i++ % (n * n);
        seen += s.world.sightCache.query(10.0f, s.actors[k / n]->selfHandle, s.actors[k % n]->selfHandle);
    }
    benchmark::DoNotOptimize(seen);
}

// The same pairs, each asked three seconds after its entry was made: every
// answer is computed again.
void BM_SightComputed(benchmark::State& state) {
    Scene& s = scene();
    s.world.sightCache.entries.clear();
    size_t i = 0, seen = 0;
    const size_t n = s.actors.size();
    for (auto _ : state) {
        const size_t k = i % (n * n);
        const float time = 10.0f + 3.0f * float(i++ / (n * n));
        seen += s.world.sightCache.query(time, s.actors[k / n]->selfHandle, s.actors[k % n]->selfHandle);
    }
    benchmark::DoNotOptimize(seen);
    state.counters["seen"] = double(seen) / double(state.iterations());
}

}  // namespace bench_world_search

ZEM_BENCH_PROGRAM(world_search)(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"BM_DirSearch", BM_DirSearch, benchmark::kNanosecond},
                                                {"BM_TouchSearch", BM_TouchSearch, benchmark::kNanosecond},
                                                {"BM_ListCollision", BM_ListCollision, benchmark::kNanosecond},
                                                {"BM_SightCached", BM_SightCached, benchmark::kNanosecond},
                                                {"BM_SightComputed", BM_SightComputed, benchmark::kNanosecond}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        std::printf("%zu actors among walls and props\n", scene().actors.size());
        if (const auto t = bench::median(times, "BM_DirSearch"))
            std::printf("direction probe with blockedDirections: %.0f ns per call (goal: under 20 us)\n", *t * 1e9);
        if (auto r = bench::ratio(times, "BM_DirSearch", "BM_TouchSearch"))
            std::printf("direction probe / TouchSearch over its box: %.2fx\n", *r);
        if (auto r = bench::ratio(times, "BM_DirSearch", "BM_ListCollision"))
            std::printf("direction probe / ListCollision over its box: %.2fx\n", *r);
        if (const auto c = bench::median(times, "BM_SightCached"))
            std::printf("sight query from the cache: %.0f ns per call\n", *c * 1e9);
        if (const auto c = bench::median(times, "BM_SightComputed"))
            std::printf("sight query computed: %.0f ns per call\n", *c * 1e9);
        if (auto r = bench::ratio(times, "BM_SightCached", "BM_SightComputed"))
            std::printf("cached / computed: %.3fx\n", *r);
    });
}
