// One tick in which 100 computer-led brains enter Attack at once (the
// start and the first step: target, weapon and fire-mode choice, the
// probe, flank and cover searches and the attack position), against the
// hit-chance queries those brains make, alone. 50 hostile squad members
// stand among walls and props, which are the cover.
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "bench/ai_scene.h"
#include "bench/bench_util.h"
#include "model/core/combat.h"
#include "model/entity/actor/actor.h"
#include "model/entity/ai/base_ai.h"
#include "model/world/world.h"

namespace bench_ai_attack {

struct Scene {
    World world;
    std::vector<BaseAI*> brains;
    std::vector<Actor*> raiders;
    std::vector<Actor*> squad;

    // An actor with a rifle of range 25 in its hand.
    Actor* actorAt(int32_t player, const MapBox& spot) {
        Actor* a = bench::actorOnSpot(world, player, spot);
        bench::giveRifle(*a);
        return a;
    }

    Scene() {
        theWorld = &world;
        world.clear();
        bench::readSoldierTable();
        const std::vector<MapBox> spots = bench::buildCoverMap(world, 11);
        world.players.resize(3);
        world.players[1].team = 1;
        world.players[1].setSquadMode();
        world.players[2].team = 2;
        world.players[2].setControllerMode();
        world.currentRelations[1][2] = world.currentRelations[2][1] = -1;
        world.realTime = 1;
        size_t next = 0;
        for (int32_t i = 0; i < 50 && next < spots.size(); ++i) squad.push_back(actorAt(1, spots[next++]));
        for (int32_t i = 0; i < 100 && next < spots.size(); ++i) {
            Actor* a = actorAt(2, spots[next++]);
            EntityHandle h = a->attached;
            auto* brain = dynamic_cast<BaseAI*>(world.entityFromHandle(h));
            brain->nature = "Soldier";
            brain->postLoad();
            raiders.push_back(a);
            brains.push_back(brain);
        }
        EntityHandle c = world.players[2].controller;
        world.entityFromHandle(c)->regroup();
        world.tickTime = 100.0f;
        world.gameMs = 100000;
        // Each brain fights the nearest squad member.
        for (size_t i = 0; i < raiders.size(); ++i) {
            float best = std::numeric_limits<float>::max();
            for (Actor* s : squad) {
                const float d = (s->position - raiders[i]->position).length();
                if (d < best) {
                    best = d;
                    brains[i]->target = s->selfHandle;
                }
            }
        }
    }
    // Back to the moment before the brains enter Attack.
    void rewind() {
        for (size_t i = 0; i < brains.size(); ++i) {
            raiders[i]->stopMoving(true);
            raiders[i]->outgoingMessage = CombatMessage();
            raiders[i]->currentAction = String();
            BaseAI& b = *brains[i];
            b.firstStrike = 1;
            b.engaged = 0;
            b.pathAttempts = 0;
            b.visibleEntities.assign(1, b.target);
        }
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void BM_EnterAttack(benchmark::State& state) {
    Scene& s = scene();
    float sum = 0.0f;
    for (auto _ : state) {
        state.PauseTiming();
        s.rewind();
        state.ResumeTiming();
        for (BaseAI* b : s.brains) {
            sum += b->attackStart(1.0f);
            sum += b->attackStep(1.0f);
        }
    }
    benchmark::DoNotOptimize(sum);
    state.counters["brains"] = double(s.brains.size());
}

// Baseline: the hit-chance queries of the same brains, alone.
void BM_HitChances(benchmark::State& state) {
    Scene& s = scene();
    int32_t sum = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < s.brains.size(); ++i) {
            EntityHandle t = s.brains[i]->target;
            Entity* target = s.world.entityFromHandle(t);
            sum += Combat::hitChance(*s.raiders[i], *target).chance;
        }
    }
    benchmark::DoNotOptimize(sum);
}

}  // namespace bench_ai_attack

ZEM_BENCH_PROGRAM(ai_attack)(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"BM_EnterAttack", BM_EnterAttack, benchmark::kMillisecond},
                                                {"BM_HitChances", BM_HitChances, benchmark::kMillisecond}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        std::printf("%zu brains entering Attack\n", scene().brains.size());
        if (const auto t = bench::median(times, "BM_EnterAttack"))
            std::printf("one tick of every brain entering Attack: %.3f ms (goal: under 30 ms)\n", *t * 1e3);
        if (const auto t = bench::median(times, "BM_HitChances"))
            std::printf("their hit-chance queries alone: %.3f ms\n", *t * 1e3);
        if (auto r = bench::ratio(times, "BM_EnterAttack", "BM_HitChances"))
            std::printf("entering Attack / hit chances: %.2fx\n", *r);
    });
}
