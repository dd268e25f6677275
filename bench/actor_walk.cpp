// Actors walking: one World tick of 500 actors following planned paths on an
// open floor (think, sequence step, updateMovement with its random draw and
// blocking search) against 500 TouchSearches of the same boxes; and one
// updateMovement step against the planner's stepAlong plus one TouchSearch,
// the two things it cannot do without.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/walker_scene.h"
#include "model/entity/actor/actor.h"
#include "model/world/world.h"
#include "morvane/map/map_search.h"

namespace bench_actor_walk {

using bench::walkerCount;

struct Scene : bench::WalkerScene {
    Scene() : WalkerScene("actor_walk", 10.0f) {}

    // One tick: every actor whose think has come thinks.
    void runTick() {
        for (Actor* a : actors)
            if (a->nextEngineThink <= world.tickTime) a->think();
        world.tickTime += 0.07f;
        world.gameMs += 70;
        ++ticks;
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void BM_WalkTick(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        s.restartAfterWalk(state);
        s.runTick();
    }
}

// Baseline: one TouchSearch at each actor's box.
void BM_TouchSearches(benchmark::State& state) {
    Scene& s = scene();
    size_t found = 0;
    TouchSearch t;
    t.includeKindB = 1;
    t.includeEntities = 1;
    for (auto _ : state) {
        for (Actor* a : s.actors) {
            t.found = nullptr;
            t.box = a->bounds;
            a->visitStamp = t.begin();
            s.world.map.search(t);
            found += t.found != nullptr;
        }
    }
    benchmark::DoNotOptimize(found);
}

// One actor's movement step, round the actors.
void BM_UpdateMovement(benchmark::State& state) {
    Scene& s = scene();
    size_t i = 0;
    for (auto _ : state) {
        Actor* a = s.actors[i++ % s.actors.size()];
        if (!a->path) {
            state.PauseTiming();
            s.restart();
            state.ResumeTiming();
        }
        a->updateMovement();
    }
}

// Baseline: the planner's step along a path and one TouchSearch.
void BM_StepAndTouch(benchmark::State& state) {
    Scene& s = scene();
    Actor* a = s.actors.front();
    std::unique_ptr<PathPlanner> route;
    Vec3 p;
    TouchSearch t;
    t.includeKindB = 1;
    t.includeEntities = 1;
    size_t found = 0;
    for (auto _ : state) {
        if (!route || route->atEnd()) {
            state.PauseTiming();
            p = a->position + a->centreOffset;
            route = std::make_unique<PathPlanner>(Integer3{int32_t(p.x * 4), int32_t(p.y * 4), int32_t(p.z * 4)},
                                                  Integer3{int32_t(p.x * 4) + 100, int32_t(p.y * 4), int32_t(p.z * 4)},
                                                  Integer3{2, 9, 2}, a, 900, 4000, true, 0.0f, false, false);
            while (!route->isDone()) route->search();
            state.ResumeTiming();
        }
        p = route->stepAlong(p, 0.105f);
        t.found = nullptr;
        t.box = MapBox{int32_t(p.x * 4), int32_t(p.y * 4), int32_t(p.z * 4), int32_t(p.x * 4) + 2,
                       int32_t(p.y * 4) + 9, int32_t(p.z * 4) + 2};
        a->visitStamp = t.begin();
        s.world.map.search(t);
        found += t.found != nullptr;
    }
    benchmark::DoNotOptimize(found);
}

}  // namespace bench_actor_walk

ZEM_BENCH_PROGRAM(actor_walk)(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"BM_WalkTick", BM_WalkTick, benchmark::kMicrosecond},
                                                {"BM_TouchSearches", BM_TouchSearches, benchmark::kMicrosecond},
                                                {"BM_UpdateMovement", BM_UpdateMovement, benchmark::kNanosecond},
                                                {"BM_StepAndTouch", BM_StepAndTouch, benchmark::kNanosecond}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        if (const auto t = bench::median(times, "BM_WalkTick"))
            std::printf("tick of %d walking actors: %.3f ms (goal: under 2 ms)\n", walkerCount, *t * 1e3);
        if (const auto t = bench::median(times, "BM_TouchSearches"))
            std::printf("%d TouchSearches of their boxes: %.3f ms\n", walkerCount, *t * 1e3);
        if (auto r = bench::ratio(times, "BM_WalkTick", "BM_TouchSearches"))
            std::printf("walking tick / TouchSearches: %.2fx\n", *r);
        if (auto r = bench::ratio(times, "BM_UpdateMovement", "BM_StepAndTouch"))
            std::printf("updateMovement / (stepAlong + TouchSearch): %.2fx\n", *r);
    });
}
