// The mission script's cost per World tick: the World of the world tick
// benchmark (500 thinking actors) with 500 repeating polled triggers
// (interval 1.0; a Variable condition over 50 mission variables and a Timer
// condition over 20 timers; a Set Variable action), against the same World
// without a script. One iteration is a whole 15-tick poll cycle, so the
// figure per tick is the cycle's average; the polling tick alone is timed
// by running only the script's pass with every trigger due.
//
// A second World measures the conditions that look across squads: two
// players of 10 living members on a map, a wall between them, and 100
// triggers, half Can See from one player to the other (nobody sees, so
// every pair is asked) and half Quantity - Player "Alive" at a zone, all
// due in the timed tick, against the same tick without the triggers.
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/bench_util.h"
#include "bench/variable_trigger.h"
#include "bench/world_tick_scene.h"
#include "model/entity/entity.h"
#include "model/world/world.h"
#include "model/script/trigger_action.h"
#include "model/script/trigger_condition.h"
#include "model/script/trigger_manager.h"
#include "tests/model/world/world_kit_core.h"
#include "tools/path_routes.h"

namespace bench_trigger_tick {

constexpr int kTriggers = 500;
constexpr int kCycle = 15;

using bench::numbered;

// A World whose script is handed to it for the timed rounds and taken back
// for the baseline's.
struct ScriptedWorld : world_test::QuietWorld {
    void attach() {
        for (auto& t : script) world.triggers.addTrigger(std::move(t));
        script.clear();
    }
    void detach() {
        for (Trigger* t : world.triggers.getTriggers()) script.push_back(world.triggers.removeTrigger(t));
    }
    std::vector<std::unique_ptr<Trigger>> script;
};

struct Scene : ScriptedWorld {
    Scene() {
        world_tick::addThinkers(world);
        for (int i = 0; i < 50; ++i) world.vars.set(numbered("var", i), String("x"));
        for (int i = 0; i < 20; ++i) world.timers.start(numbered("timer", i), 1000000000, true);  // never runs out
        for (int i = 0; i < kTriggers; ++i)
            script.push_back(bench::variableTrigger(i, true, numbered("var", i % 50), String("x")));
    }
};

Scene& scene() {
    static Scene s;
    theWorld = &s.world;
    return s;
}

constexpr int kSquadTriggers = 100;
constexpr int kMembers = 10;

class Member : public Entity {
public:
    bool isActor() override { return true; }
    bool isAlive() override { return true; }
};

struct SquadScene : ScriptedWorld {
    SquadScene() {
        theWorld = &world;
        world.clear();
        world.map.mapReady = 1;
        world.map.create(MapBox{-512, 0, -512, 512, 256, 512});
        route_table::placeBlock(world.map, MapBox{-128, 0, -128, 128, 4, 128});
        route_table::placeBlock(world.map, MapBox{-4, 4, -128, 4, 40, 128});  // the wall at x 0
        world.players.resize(3);
        for (int p = 1; p <= 2; ++p)
            for (int i = 0; i < kMembers; ++i) {
                auto* m = new Member();
                world.addEntity(m);
                m->reset();
                m->playerIndex = p;
                m->bounds = MapBox{0, 0, 0, 2, 6, 2};
                m->position = Vec3(p == 1 ? -10.0f : 10.0f, 1.0f, float(i * 2 - kMembers));
                m->updateMapBounds();
                world.players[size_t(p)].members.push_back(m->selfHandle);
            }
        Zone yard;
        yard.name = String("yard");
        yard.boxMin = Vec3(20.0f, 0.0f, 20.0f);
        yard.boxMax = Vec3(30.0f, 8.0f, 30.0f);
        world.zones.push_back(yard);
        for (int i = 0; i < kSquadTriggers; ++i) {
            auto t = std::make_unique<Trigger>();
            t->setRepeating(true);
            if (i % 2) {
                auto c = std::make_unique<ConditionCanSee>();
                c->seers.player = 1;
                c->seen.player = 2;
                t->addProperty(std::move(c));
            } else {
                auto c = std::make_unique<ConditionQuantityCheckPlayer>();
                c->players.player = uint8_t(1 + i / 2 % 2);
                c->check.has = QualifiedNumber{1, 0, 0};
                c->check.type = QuantityType{String("Alive"), String()};
                c->check.location = String("yard");
                t->addProperty(std::move(c));
            }
            auto a = std::make_unique<ActionSetVariable>();
            a->variable = String("never");
            a->value = String("x");
            t->addProperty(std::move(a));
            script.push_back(std::move(t));
        }
    }
};

SquadScene& squadScene() {
    static SquadScene s;
    theWorld = &s.world;
    return s;
}

// One tick with every trigger of the squad script due, or the same tick
// without the script.
void squadTick(benchmark::State& state) {
    SquadScene& s = squadScene();
    s.attach();
    for (auto _ : state) {
        for (Trigger* t : s.world.triggers.getTriggers()) t->nextCheck = 0.0f;
        s.world.frame(s.world.lastRealMs, &s.client, nullptr);
    }
    if (s.world.vars.get(String("never")) == String("x")) state.SkipWithError("a condition held");
    s.detach();
}

void plainSquadTick(benchmark::State& state) {
    SquadScene& s = squadScene();
    for (auto _ : state) s.world.frame(s.world.lastRealMs, &s.client, nullptr);
}

void cycle(Scene& s) {
    for (int i = 0; i < kCycle; ++i) s.world.frame(s.world.lastRealMs, &s.client, nullptr);
}

void plainCycle(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) cycle(s);
}

void scriptCycle(benchmark::State& state) {
    Scene& s = scene();
    s.attach();
    for (auto _ : state) cycle(s);
    if (s.world.triggers.getTriggers().front()->fireCount == 0) state.SkipWithError("nothing fired");
    s.detach();
}

// The script's pass alone with every trigger due to poll.
void pollingPass(benchmark::State& state) {
    Scene& s = scene();
    s.attach();
    for (auto _ : state) {
        for (Trigger* t : s.world.triggers.getTriggers()) t->nextCheck = 0.0f;
        s.world.triggers.update();
    }
    s.detach();
}

void emptyPass(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) s.world.triggers.update();
}

}  // namespace bench_trigger_tick

ZEM_BENCH_PROGRAM(trigger_tick)(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"plainCycle", plainCycle},
                                                {"scriptCycle", scriptCycle},
                                                {"emptyPass", emptyPass},
                                                {"pollingPass", pollingPass},
                                                {"plainSquadTick", plainSquadTick},
                                                {"squadTick", squadTick}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        const auto plain = bench::median(times, "plainCycle");
        const auto script = bench::median(times, "scriptCycle");
        const auto poll = bench::median(times, "pollingPass");
        const auto empty = bench::median(times, "emptyPass");
        const auto squadPlain = bench::median(times, "plainSquadTick");
        const auto squad = bench::median(times, "squadTick");
        if (squadPlain && squad)
            std::printf("%d squad conditions (Can See and Quantity - Player) polling in one tick: +%.1f us "
                        "(goal: < 2000 us), %.2fx the tick without them\n",
                        kSquadTriggers, (*squad - *squadPlain) * 1e6, *squad / *squadPlain);
        if (!plain || !script || !poll || !empty) return;
        std::printf("Script of %d polled triggers: +%.1f us per tick over a %d-tick cycle (goal: < 100 us), "
                    "%.2fx the tick without a script; the polling pass %.1f us (goal: < 1000 us)\n",
                    kTriggers, (*script - *plain) / kCycle * 1e6, kCycle, *script / *plain, (*poll - *empty) * 1e6);
    });
}
