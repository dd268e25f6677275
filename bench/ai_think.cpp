// One tick of 200 computer-led brains (four groups of 50) thinking with
// their target scans due, against the nearest-actor searches and sight
// questions those brains made, replayed alone. 50 hostile squad members
// stand among walls and props. Between ticks the other entities think as in
// a World tick, so bodies walk the paths their brains ordered (untimed: it
// is the actors' work, reported beside as bodies_ms); the baseline's queries
// are recorded from whole ticks of the same scene through QueryLog.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/ai_scene.h"
#include "bench/bench_util.h"
#include "bench/scratch_data.h"
#include "bench/walker_sprite.h"
#include "model/entity/actor/actor.h"
#include "model/entity/ai/base_ai.h"
#include "model/entity/ai/controller.h"
#include "model/world/world.h"
#include "model/world/world-search.h"

namespace bench_ai_think {

struct Scene {
    bench::ScratchData data{"ai_think"};
    World world;
    std::vector<BaseAI*> brains;
    std::vector<Actor*> actors;  // the computer-led members

    // A soldier wearing the sprite with a rifle of range 25 in its hand; the
    // squad's are sturdy enough to stand through every round of the bench.
    Actor* actorAt(int32_t player, const MapBox& spot) {
        Actor* a = bench::actorOnSpot(world, player, spot);
        a->setSprite(String("soldier.spr"));
        a->updateMapBounds();
        if (player == 1) a->status_.hitPoints = 1000000;
        bench::giveRifle(*a);
        return a;
    }

    Scene() {
        data.write("soldier.spr", bench::walkerSprite("soldier", {"default", "Stand", "StandBreathe", "Breathe"},
                                                       {"StandRun", "StandWalk"}));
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

// The tick's clock, as the World's frame moves it.
void advanceClock(World& world) {
    world.tickTime += 0.07f;
    world.gameMs += 70;
}

// What a World tick does besides the brains' thinks: every other entity
// that is due thinks (the actors walk the paths their brains ordered and
// run their animations), in table order. Answers its seconds.
double tickBodies(World& world) {
    const auto begun = std::chrono::steady_clock::now();
    for (size_t i = 1; i < world.entityTable.size(); ++i) {
        Entity* e = world.entityTable[i].entity;
        if (e == world.nullEntity || e->isAI()) continue;
        if (e->nextEngineThink != 0.0f && e->nextEngineThink <= world.tickTime) {
            e->nextEngineThink = 0.0f;
            e->think();
        }
    }
    world.flushDeletes();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
}

// Every brain thinks with its target scan due.
void thinkBrains(Scene& s) {
    for (BaseAI* b : s.brains) {
        b->retargetTime = -1.0f;
        b->nextEngineThink = 0.0f;
        b->think();
    }
}

// The queries of recorded ticks, replayed one tick per iteration.
struct Recording {
    std::vector<QueryLog> ticks;
    size_t next = 0;
};

// Whole ticks of the scene (bodies, then brains) with the searches and sight
// questions of the brains' part recorded, one log per tick.
Recording recordTicks(Scene& s, size_t count) {
    Recording r;
    r.ticks.resize(count);
    for (QueryLog& log : r.ticks) {
        advanceClock(s.world);
        tickBodies(s.world);
        QueryLog::active = &log;
        thinkBrains(s);
        QueryLog::active = nullptr;
    }
    return r;
}

void BM_BrainTick(benchmark::State& state) {
    Scene& s = scene();
    double bodies = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        advanceClock(s.world);
        bodies += tickBodies(s.world);
        state.ResumeTiming();
        thinkBrains(s);
    }
    state.counters["brains"] = double(s.brains.size());
    state.counters["bodies_ms"] = bodies * 1e3 / double(std::max<int64_t>(state.iterations(), 1));
}

// Baseline: the searches and sight questions the brains made in ten whole
// ticks of the same scene, recorded just before, replayed alone with their
// arguments and in their order, one tick's worth per iteration.
void BM_ScanQueries(benchmark::State& state) {
    Scene& s = scene();
    Recording r = recordTicks(s, 10);
    size_t searches = 0, sights = 0;
    for (const QueryLog& log : r.ticks) {
        searches += log.searches.size();
        sights += log.sights.size();
    }
    size_t found = 0;
    for (auto _ : state) {
        advanceClock(s.world);
        const QueryLog& log = r.ticks[r.next];
        r.next = (r.next + 1) % r.ticks.size();
        for (const QueryLog::Search& q : log.searches) {
            const NearestActorSearch search(q.self, q.origin, q.radius, q.livingOnly, q.kind);
            found += search.found.size();
        }
        for (const QueryLog::Sight& q : log.sights) {
            EntityHandle v = q.viewer;
            Entity* viewer = s.world.entityFromHandle(v);
            switch (q.kind) {
                case QueryLog::SightKind::Far: found += size_t(viewer->visibility(q.target, false)); break;
                case QueryLog::SightKind::Near: found += size_t(viewer->visibility(q.target, true)); break;
                case QueryLog::SightKind::CacheOnly: found += viewer->checkSightCache(q.target); break;
            }
        }
    }
    benchmark::DoNotOptimize(found);
    state.counters["searches"] = double(searches) / double(r.ticks.size());
    state.counters["sights"] = double(sights) / double(r.ticks.size());
}

}  // namespace bench_ai_think

ZEM_BENCH_PROGRAM(ai_think)(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"BM_BrainTick", BM_BrainTick, benchmark::kMillisecond},
                                                {"BM_ScanQueries", BM_ScanQueries, benchmark::kMillisecond}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        std::printf("%zu brains in four groups\n", scene().brains.size());
        // What the scene came to: the brains' behaviours and their bodies' walks.
        std::map<std::string, int> behaviours;
        int walking = 0;
        for (BaseAI* b : scene().brains) {
            behaviours[b->currentDemeanour.c_str()]++;
            walking += b->actor()->hasPath();
        }
        std::printf("at the end:");
        for (const auto& [name, n] : behaviours) std::printf(" %s %d,", name.c_str(), n);
        std::printf(" %d walking a path\n", walking);
        if (const auto t = bench::median(times, "BM_BrainTick"))
            std::printf("one tick of every brain: %.3f ms (goal: under 10 ms)\n", *t * 1e3);
        if (const auto t = bench::median(times, "BM_ScanQueries"))
            std::printf("their searches alone: %.3f ms\n", *t * 1e3);
        if (auto r = bench::ratio(times, "BM_BrainTick", "BM_ScanQueries"))
            std::printf("brain tick / searches: %.2fx (goal: at most 1.5)\n", *r);
    });
}
