// The mission script's cost per World tick: the World of the world tick
// benchmark (500 thinking actors) with 500 repeating polled triggers
// (interval 1.0; a Variable condition over 50 mission variables and a Timer
// condition over 20 timers; a Set Variable action), against the same World
// without a script. One iteration is a whole 15-tick poll cycle, so the
// figure per tick is the cycle's average; the polling tick alone is timed
// by running only the script's pass with every trigger due.
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/bench_util.h"
#include "bench/world_tick_scene.h"
#include "game/entity/entity.h"
#include "game/world/world.h"
#include "script/trigger_action.h"
#include "script/trigger_condition.h"
#include "script/trigger_manager.h"
#include "tests/game/world/world_kit_core.h"

namespace {

using world_tick::kActors;
constexpr int kTriggers = 500;
constexpr int kCycle = 15;

using world_tick::Thinker;

String numbered(const char* stem, int i) {
    String s;
    s.format("%s%d", stem, i);
    return s;
}

struct Scene : world_test::QuietWorld {
    Scene() {
        theWorld = &world;
        world.clear();
        world.map.mapReady = 1;
        for (int i = 0; i < kActors; ++i) {
            auto* t = new Thinker();
            world.addEntity(t);
            t->reset();
            t->nextEngineThink = 0.0001f;
        }
        for (int i = 0; i < 50; ++i) world.vars.set(numbered("var", i), String("x"));
        for (int i = 0; i < 20; ++i) world.timers.start(numbered("timer", i), 1000000000, true);  // never runs out
        for (int i = 0; i < kTriggers; ++i) {
            auto t = std::make_unique<Trigger>();
            t->setRepeating(true);
            auto v = std::make_unique<ConditionVariable>();
            v->variable = numbered("var", i % 50);
            v->value = String("x");
            auto c = std::make_unique<ConditionTimer>();
            c->timer = numbered("timer", i % 20);
            c->number = QualifiedNumber{1, 0, 0};
            auto a = std::make_unique<ActionSetVariable>();
            a->variable = numbered("var", i % 50);
            a->value = String("x");
            t->addProperty(std::move(v));
            t->addProperty(std::move(c));
            t->addProperty(std::move(a));
            script.push_back(std::move(t));
        }
    }
    // Hands the script to the World, or takes it back.
    void attach() {
        for (auto& t : script) world.triggers.addTrigger(std::move(t));
        script.clear();
    }
    void detach() {
        for (Trigger* t : world.triggers.getTriggers()) script.push_back(world.triggers.removeTrigger(t));
    }
    std::vector<std::unique_ptr<Trigger>> script;
};

Scene& scene() {
    static Scene s;
    return s;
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

}  // namespace

int main(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"plainCycle", plainCycle},
                                                {"scriptCycle", scriptCycle},
                                                {"emptyPass", emptyPass},
                                                {"pollingPass", pollingPass}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        const auto plain = bench::median(times, "plainCycle");
        const auto script = bench::median(times, "scriptCycle");
        const auto poll = bench::median(times, "pollingPass");
        const auto empty = bench::median(times, "emptyPass");
        if (!plain || !script || !poll || !empty) return;
        std::printf("Script of %d polled triggers: +%.1f us per tick over a %d-tick cycle (goal: < 100 us), "
                    "%.2fx the tick without a script; the polling pass %.1f us (goal: < 1000 us)\n",
                    kTriggers, (*script - *plain) / kCycle * 1e6, kCycle, *script / *plain, (*poll - *empty) * 1e6);
    });
}
