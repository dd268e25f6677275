// One tick of 200 computer-led brains (four groups of 50) thinking with
// their target scans due, against the searches such a tick must make: for
// every brain the hostile nearest-actor search over its sight circle, a
// sight question for each enemy it finds, and the corpse search of its own
// team. 50 hostile squad members stand among walls and props.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/ai_scene.h"
#include "bench/bench_util.h"
#include "game/core/game_data.h"
#include "game/core/tables.h"
#include "game/entity/actor/actor.h"
#include "game/entity/ai/base_ai.h"
#include "game/entity/ai/controller.h"
#include "game/entity/entity_registry.h"
#include "game/world/world.h"
#include "morvane/string/dictionary.h"
#include "tools/map_scene.h"

namespace {

struct Scene {
    World world;
    std::vector<BaseAI*> brains;
    std::vector<Actor*> actors;  // the computer-led members

    Actor* actorAt(int32_t player, const MapBox& spot) { return bench::actorOnSpot(world, player, spot); }

    Scene() {
        theWorld = &world;
        world.clear();
        bench::readSoldierTable();
        const std::vector<MapBox> spots = bench::buildCoverMap(world, 7);
        world.players.resize(6);
        for (size_t p = 1; p < 6; ++p) world.players[p].team = uint16_t(p);
        world.players[1].setSquadMode();
        for (int32_t p = 2; p < 6; ++p) {
            world.players[size_t(p)].setControllerMode();
            world.currentRelations[1][p] = world.currentRelations[p][1] = -1;
        }
        size_t next = 0;
        for (int32_t i = 0; i < 50 && next < spots.size(); ++i) actorAt(1, spots[next++]);
        for (int32_t p = 2; p < 6; ++p)
            for (int32_t i = 0; i < 50 && next < spots.size(); ++i) {
                Actor* a = actorAt(p, spots[next++]);
                EntityHandle h = a->attached;
                auto* brain = dynamic_cast<BaseAI*>(world.entityFromHandle(h));
                brain->nature = "Soldier";
                brain->postLoad();
                actors.push_back(a);
                brains.push_back(brain);
            }
        for (int32_t p = 2; p < 6; ++p) {
            EntityHandle c = world.players[size_t(p)].controller;
            world.entityFromHandle(c)->regroup();
        }
        world.tickTime = 100.0f;
        world.gameMs = 100000;
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void BM_BrainTick(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        s.world.tickTime += 0.07f;
        s.world.gameMs += 70;
        for (BaseAI* b : s.brains) {
            b->retargetTime = -1.0f;
            b->think();
        }
    }
    state.counters["brains"] = double(s.brains.size());
}

// Baseline: the searches and sight questions of the scans alone.
void BM_ScanQueries(benchmark::State& state) {
    Scene& s = scene();
    size_t seen = 0;
    for (auto _ : state) {
        s.world.tickTime += 0.07f;
        for (Actor* a : s.actors) {
            const Tables::SightSphere sphere = Tables::perceptionSphere(*a);
            const NearestActorSearch hostile(a->selfHandle, sphere.centre, sphere.radius, true,
                                             NearestActorSearch::Hostile);
            for (EntityHandle e : hostile.found) seen += a->canSee(e);
            const NearestActorSearch bodies(a->selfHandle, sphere.centre, sphere.radius, false,
                                            NearestActorSearch::SameTeam);
            seen += bodies.found.size();
        }
    }
    benchmark::DoNotOptimize(seen);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"BM_BrainTick", BM_BrainTick, benchmark::kMillisecond},
                                                {"BM_ScanQueries", BM_ScanQueries, benchmark::kMillisecond}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        std::printf("%zu brains in four groups\n", scene().brains.size());
        if (const auto t = bench::median(times, "BM_BrainTick"))
            std::printf("one tick of every brain: %.3f ms (goal: under 10 ms)\n", *t * 1e3);
        if (const auto t = bench::median(times, "BM_ScanQueries"))
            std::printf("their searches alone: %.3f ms\n", *t * 1e3);
        if (auto r = bench::ratio(times, "BM_BrainTick", "BM_ScanQueries"))
            std::printf("brain tick / searches: %.2fx (goal: at most 1.5)\n", *r);
    });
}
