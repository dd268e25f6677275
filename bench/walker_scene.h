#pragma once
// The World of the benchmarks whose actors walk: 500 actors in 20 lanes of
// 25 on an open floor, each with its path planned 30 units along +x, and
// the way back to the lanes' starts before anybody arrives.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "bench/open_floor.h"
#include "bench/race_tables.h"
#include "bench/scratch_data.h"
#include "bench/walker_sprite.h"
#include "model/core/game_data.h"
#include "model/entity/actor/actor.h"
#include "model/world/world.h"
#include "tests/model/world/world_kit_core.h"

namespace bench {

constexpr int32_t walkerCount = 500;
constexpr int32_t ticksPerWalk = 250;  // shorter than a walk: nobody arrives

struct WalkerScene : world_test::QuietWorld {
    ScratchData data;
    std::vector<Actor*> actors;
    std::vector<Vec3> starts;
    int32_t ticks = 0;  // run since the last restart

    // `scratch` names the scratch folder; `tickTime`, when given, sets the
    // cleared World's clock before the actors are made, as their first
    // thinks are timed from it.
    explicit WalkerScene(const char* scratch, std::optional<float> tickTime = std::nullopt) : data(scratch) {
        readRaceTables();
        data.write("walker.spr", walkerSprite("walker", {"default", "Stand"}, {"StandWalk"}));
        openFloor(world);
        if (tickTime) world.tickTime = *tickTime;
        for (int32_t i = 0; i < walkerCount; ++i) {
            Actor* a = Actor::create();
            a->status_.hitPoints = 10;
            a->attributes.derivedBase.derived[Derived::maxActionPoints] = 10;
            a->attributes.derivedBase.derived[Derived::maxHitPoints] = 10;
            a->attributes.derivedBase.derived[Derived::maxCarryWeight] = 100;
            a->attributes.recombine();
            a->status_.actionPoints = 10.0f;
            a->position = Vec3(4.0f + float(i % 25) * 3.0f, 1.0f, 4.0f + float(i / 25) * 1.2f);
            a->setSprite(String("walker.spr"));
            a->updateMapBounds();
            actors.push_back(a);
            starts.push_back(a->position);
        }
        restart();
    }

    // Everyone back to the start of its lane, its path planned.
    void restart() {
        for (size_t i = 0; i < actors.size(); ++i) {
            Actor* a = actors[i];
            a->position = starts[i];
            a->updateMapBounds();
            a->moveTo(starts[i] + Vec3(30.0f, 0.0f, 0.0f), false, 0.0f, 3.0f, 0);
            while (a->path && !a->path->isDone()) a->path->search();
        }
        ticks = 0;
    }

    // The restart, outside the timing, once a walk's ticks have run.
    void restartAfterWalk(benchmark::State& state) {
        if (ticks < ticksPerWalk) return;
        state.PauseTiming();
        restart();
        state.ResumeTiming();
    }
};

}  // namespace bench
