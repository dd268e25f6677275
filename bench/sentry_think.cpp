// One tick of 200 squad members in aggressive sentry mode with their scans
// due, among 100 hostile actors and a few walls, against the queries such a
// tick cannot do without: for every member the hostile nearest-actor search
// of radius 100 and a sight question for each enemy it lists. Every member
// finds a target in reach, checks its weapon and the hit chance and starts
// an attack; each round puts the members at ease again (outside the timing)
// so every tick aims alike. Goal: under 10 ms per tick.
#include <cstdio>
#include <vector>

#include "bench/bench_util.h"
#include "bench/fight_scene.h"
#include "model/entity/actor/actor.h"
#include "model/entity/ai/sentry_ai.h"
#include "model/world/world-search.h"
#include "model/world/world.h"
#include "tools/path_routes.h"

namespace bench_sentry_think {

constexpr int32_t memberCount = 200;
constexpr int32_t hostileCount = 100;

struct Scene {
    bench::FightGround ground{{"default", "Stand", "StandBreathe", "StandAttack"}};
    World& world = ground.world;
    std::vector<Actor*> members;
    std::vector<SentryAI*> sentries;

    Scene() {
        world.tickTime = 10.0f;
        route_table::placeBlock(world.map, MapBox{-160, 0, -40, 160, 4, 240});
        const Vec3 ahead(0.0f, 0.0f, 1.0f);
        // The squad in a 20 x 10 block, the enemies in a 10 x 10 block 6
        // units ahead, walls between them hiding some of the pairs.
        for (int32_t i = 0; i < memberCount; ++i) {
            Actor* a = soldier(1, Vec3(float(i % 20) * 2.0f - 20.0f, 1.0f, float(i / 20) * 2.0f), ahead);
            a->equipped[Actor::Hand1] = bench::FightGround::pistol(40.0f)->selfHandle;
            members.push_back(a);
        }
        for (int32_t i = 0; i < hostileCount; ++i)
            soldier(2, Vec3(float(i % 10) * 2.0f - 10.0f, 1.0f, 24.0f + float(i / 10) * 2.0f), -ahead);
        for (int32_t w = 0; w < 4; ++w)
            route_table::placeBlock(world.map, MapBox{-80 + w * 40, 4, 84, -64 + w * 40, 24, 88});
        world.players[1].sortMembers();
        for (Actor* a : members) {
            EntityHandle h = a->attached;
            auto* sentry = dynamic_cast<SentryAI*>(world.entityFromHandle(h));
            if (!sentry) continue;
            sentry->setSentryMode(SentryAI::Aggressive);
            sentries.push_back(sentry);
        }
    }
    // A soldier with a sure aim.
    Actor* soldier(int32_t player, const Vec3& at, const Vec3& facing) {
        Actor* a = ground.soldier(player, at, facing);
        a->attributes.current.skills[Skills::smallGuns] = 250;
        return a;
    }
    // The members at ease and their scans due, as at the start of a tick.
    void atEase() {
        for (Actor* a : members) a->playAnimation(String("Breathe"), String());
        for (SentryAI* s : sentries) s->scanTime = -1.0f;
    }
    void tick() {
        world.tickTime += 0.07f;
        for (SentryAI* s : sentries) s->think();
    }
    int32_t attacking() const {
        int32_t n = 0;
        for (Actor* a : members) n += a->currentAction == "Attack";
        return n;
    }
};

Scene& scene() {
    static Scene s;
    static const bool reported = [] {
        s.atEase();
        s.tick();
        std::printf("%zu sentries among %d enemies: %d of them start an attack in one tick\n", s.sentries.size(),
                    hostileCount, s.attacking());
        return true;
    }();
    (void)reported;
    return s;
}

void sentryTick(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        state.PauseTiming();
        s.atEase();
        state.ResumeTiming();
        s.tick();
    }
    state.counters["sentries"] = double(s.sentries.size());
}

// Baseline: the searches and sight questions of the scans alone.
void scanQueries(benchmark::State& state) {
    Scene& s = scene();
    size_t seen = 0;
    for (auto _ : state) {
        s.world.tickTime += 0.07f;
        for (Actor* a : s.members) {
            const NearestActorSearch hostile(a->selfHandle, a->position, SentryAI::scanRadius, true,
                                             NearestActorSearch::Hostile);
            for (EntityHandle e : hostile.found) seen += a->canSee(e);
        }
    }
    benchmark::DoNotOptimize(seen);
}

}  // namespace bench_sentry_think

ZEM_BENCH_PROGRAM(sentry_think)(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"sentryTick", sentryTick, benchmark::kMillisecond},
                                                {"scanQueries", scanQueries, benchmark::kMillisecond}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        if (const auto t = bench::median(times, "sentryTick"))
            std::printf("one tick of %d sentries scanning and aiming: %.3f ms (goal: under 10 ms)\n", memberCount,
                        *t * 1e3);
        if (const auto t = bench::median(times, "scanQueries"))
            std::printf("their searches and sight questions alone: %.3f ms\n", *t * 1e3);
        if (auto r = bench::ratio(times, "sentryTick", "scanQueries"))
            std::printf("sentry tick / queries: %.2fx\n", *r);
    });
}
