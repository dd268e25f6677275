// Speed at the edges of a mission. Clearing a World of 5000 entities of
// which 2000 carry one shared tag (a mission's guards, say), against
// clearing the same World with no tags: every entity erases its tag from
// the World's index as it goes. And 200 blood squirts whose sprite file is
// missing, against 200 whose sprite is there: after the first look-up the
// missing one must cost no disk look-up. Goals: the tags add under 25 % to
// the clear, the missing sprite costs within 1.1 times the present one.
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/bench_util.h"
#include "bench/scratch_data.h"
#include "model/core/messages.h"
#include "model/entity/entity.h"
#include "model/entity/entity_registry.h"
#include "model/entity/usable/combat_fx.h"
#include "model/world/world.h"
#include "morvane/core/log.h"
#include "tests/model/world/world_kit_core.h"
#include "tools/sprite_file.h"

namespace bench_world_clear {

constexpr int32_t kEntities = 5000, kTagged = 2000, kEffects = 200;

int dropWarning(const char*) { return 0; }

// Warnings off for the run: a clear names what it meets, a missing sprite
// is reported where it is looked up.
struct Quiet {
    Quiet() : old(warningLog.output()) { warningLog.setOutput(&dropWarning); }
    ~Quiet() { warningLog.setOutput(old); }
    Log::Output old;
};

Quiet& quiet() {
    static Quiet q;
    return q;
}

// A World to fill and clear again and again.
struct ClearScene : world_test::QuietWorld {
    ClearScene() {
        quiet();
        theWorld = &world;
        world.clear();
    }
    void fill(bool tagged) {
        theWorld = &world;
        world.map.create(MapBox{0, 0, 0, 1024, 256, 1024});
        for (int32_t i = 0; i < kEntities; ++i) {
            Entity* e = Entity::constructInWorld();
            e->bounds = MapBox{0, 0, 0, 2, 2, 2};
            e->position = Vec3(float(i % 250), 0.0f, float(i / 250) * 12.0f);
            e->updateMapBounds();
            if (tagged && i % 5 < 2) {
                e->tagName = "guard";
                world.addEntityName(e->tagName, e->selfHandle);
            }
        }
    }
};

ClearScene& clearScene() {
    static ClearScene s;
    return s;
}

void clearWorld(benchmark::State& state, bool tagged) {
    ClearScene& s = clearScene();
    for (auto _ : state) {
        state.PauseTiming();
        s.fill(tagged);
        state.ResumeTiming();
        s.world.clear();
    }
    if (s.world.liveEntityCount() != 0 || !s.world.tagNames.empty()) state.SkipWithError("entities left");
}

void clearTagged(benchmark::State& state) { clearWorld(state, true); }
void clearUntagged(benchmark::State& state) { clearWorld(state, false); }

// A World of its own over a data folder with or without the blood sprite,
// an attacker and a target.
struct EffectScene : world_test::QuietWorld {
    explicit EffectScene(bool withSprite) : data(withSprite ? "bench_blood_present" : "bench_blood_missing") {
        quiet();
        if (withSprite)
            data.write(CombatFX::bloodSquirtSprite, sprite_file::effectBytes({{"default", {0, -4}}}));
        theWorld = &world;
        world.clear();
        world.map.create(MapBox{-512, 0, -512, 512, 256, 512});
        for (Entity** e : {&attacker, &target}) {
            *e = Entity::constructInWorld();
            (*e)->bounds = MapBox{0, 0, 0, 4, 8, 4};
            (*e)->updateMapBounds();
        }
        target->position = Vec3(5.0f, 0.0f, 0.0f);
        target->updateMapBounds();
        message.attacker = attacker->selfHandle;
        message.target = target->selfHandle;
        message.rounds = 1;
        message.location = 1;
    }
    // 200 squirts shown and gone again.
    void squirts() {
        for (int32_t i = 0; i < kEffects; ++i) entityRegistry().create(String("CombatFX"), true)->bleed(message);
        // The effects and the sprites they made go; the two fighters stay.
        std::vector<EntityHandle> live;
        world.collectLiveEntities(live);
        for (EntityHandle h : live)
            if (!(h == attacker->selfHandle) && !(h == target->selfHandle)) world.entityFromHandle(h)->destroy();
        world.flushDeletes();
    }

    bench::ScratchData data;
    Entity* attacker = nullptr;
    Entity* target = nullptr;
    CombatMessage message;
};

// One scene at a time: each owns the file manager's search path.
EffectScene& effectScene(bool withSprite) {
    static std::unique_ptr<EffectScene> scene;
    static bool present = false;
    if (!scene || present != withSprite) {
        scene.reset();
        scene = std::make_unique<EffectScene>(withSprite);
        present = withSprite;
        scene->squirts();  // the first look-up
    }
    theWorld = &scene->world;
    return *scene;
}

void bloodMissing(benchmark::State& state) {
    EffectScene& s = effectScene(false);
    for (auto _ : state) s.squirts();
    if (s.world.map.getSpriteIndex(String(CombatFX::bloodSquirtSprite)) != 0) state.SkipWithError("sprite found");
}

void bloodPresent(benchmark::State& state) {
    EffectScene& s = effectScene(true);
    for (auto _ : state) s.squirts();
    if (s.world.map.getSpriteIndex(String(CombatFX::bloodSquirtSprite)) == 0) state.SkipWithError("sprite missing");
}

}  // namespace bench_world_clear

ZEM_BENCH_PROGRAM(world_clear)(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"clearUntagged", clearUntagged, benchmark::kMillisecond},
                                                {"clearTagged", clearTagged, benchmark::kMillisecond},
                                                {"bloodPresent", bloodPresent, benchmark::kMicrosecond},
                                                {"bloodMissing", bloodMissing, benchmark::kMicrosecond}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        const auto tagged = bench::median(times, "clearTagged"), missing = bench::median(times, "bloodMissing");
        if (!tagged || !missing) return;
        std::printf("Clear of %d entities with %d tagged: %.2f ms", kEntities, kTagged, *tagged * 1e3);
        if (const auto r = bench::ratio(times, "clearTagged", "clearUntagged"))
            std::printf(" (%.2fx untagged, goal < 1.25x)", *r);
        std::printf("; %d blood squirts, sprite missing: %.1f us", kEffects, *missing * 1e6);
        if (const auto r = bench::ratio(times, "bloodMissing", "bloodPresent"))
            std::printf(" (%.2fx present, goal <= 1.1x)", *r);
        std::printf("\n");
    });
}
