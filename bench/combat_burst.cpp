// One World tick in which a 20-round projectile burst arrives: each of the
// 20 projectiles lands, its area damage is dealt, its impact sprite starts
// and its impact light is loaded from its entity file, and the impact's
// sound events reach the effect. Beside it, in the same run, the 20
// Combat::areaDamage calls of the same messages alone. The goals: the tick
// under 4 ms (a quarter of a 60 Hz frame) and within three times the bare
// area damage.
//
// The burst is launched outside the timing, one step short of its target,
// and its projectiles are made due, as the World finds them when their next
// sequence step comes: the timed tick is the one in which every round
// arrives.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/scratch_data.h"
#include "model/core/combat.h"
#include "model/core/messages.h"
#include "model/entity/entity_registry.h"
#include "model/entity/usable/combat_fx.h"
#include "model/entity/usable/light.h"
#include "model/entity/usable/unusable.h"
#include "model/entity/usable/weapon.h"
#include "model/entity/usable/weapon_light.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/file_manager.h"
#include "morvane/file/string_file.h"
#include "tests/model/world/world_kit_core.h"
#include "tools/sprite_file.h"

namespace bench_combat_burst {

constexpr int32_t burstRounds = 20;
constexpr const char* shotSprite = "sprites/fx/bench_shot.spr";
constexpr const char* impactSprite = "sprites/fx/bench_impact.spr";

// A target that keeps what hit it, so both sides pay the same intake.
class Target : public Entity {
public:
    bool isAlive() override { return true; }
    void takeDamage(CombatMessage& m) override { amount += m.amount, ++hits; }
    int64_t amount = 0;
    int32_t hits = 0;
};

struct Scene : world_test::QuietWorld {
    bench::ScratchData data{"combat_burst"};
    Entity* shooter = nullptr;
    Target* target = nullptr;
    Weapon* gun = nullptr;

    Scene() {
        data.write(shotSprite, sprite_file::effectBytes({{"default", {0, 1, 2, 3}, 0, 0.0f, {1.5f, 1.5f, 1.5f, 1.5f}}}));
        data.write(impactSprite,
                   sprite_file::effectBytes({{"default", {0, 1, 2}, 0, 0.0f, {}}, {"floor", {0, 1, 2}, 0, 0.0f, {}}}));
        theWorld = &world;
        world.clear();
        world.map.mapReady = 1;
        world.map.create(MapBox{0, 0, 0, 512, 256, 512});

        // The plasma lights, written as the game's entity files.
        for (const char* file : {"Plasma.ent", "PlasmaImpact.ent"}) {
            Light* l = Light::create();
            l->radius = 3.0f;
            auto* bytes = new StringFile;
            {
                BOStream out(bytes);
                EntityRegistry::saveEntityFile(out, l->selfHandle);
            }
            data.write(std::string(WeaponLightFX::folder) + file, std::string(bytes->str().c_str(), bytes->str().length()));
            bytes->release();
            l->destroy();
        }
        world.flushDeletes();

        shooter = add(new Entity, Vec3(10.0f, 0.0f, 10.0f));
        target = static_cast<Target*>(add(new Target, Vec3(30.0f, 0.0f, 10.0f)));
        gun = Weapon::create();
        gun->calibreName = "9mm";
        gun->minimumDamage = 4;
        gun->maximumDamage = 12;
        gun->projectileSprite = shotSprite;
        gun->modes[0].enable = 1;
        gun->modes[0].lightFx = "SinglePlasma";
        gun->modes[0].impactFx = impactSprite;
        // A few ticks first, so the World's clock is past 0 (a think time of
        // 0 means none).
        while (world.tickTime <= 0.0f) tick();
    }
    Entity* add(Entity* e, const Vec3& at) {
        world.addEntity(e);
        e->reset();
        e->position = at;
        e->updateMapBounds();
        return e;
    }

    CombatMessage message(int32_t i) const {
        CombatMessage m;
        m.attacker = shooter->selfHandle;
        m.target = target->selfHandle;
        m.weapon = gun->selfHandle;
        m.aimPoint = Vec3(30.0f, 1.0f, 10.0f + 0.05f * float(i));
        m.origin = m.aimPoint - Vec3(1.0f, 0.0f, 0.0f);  // one step short
        m.location = i % 4;
        return m;
    }
    // Every round in flight, due to land in the next tick.
    void launch() {
        world.randomState.setSeed(0x5EED);
        for (int32_t i = 0; i < burstRounds; ++i) {
            CombatMessage m = message(i);
            CombatFX::create()->launch(m, false, false);
        }
        std::vector<EntityHandle> all;
        world.collectLiveEntities(all);
        for (EntityHandle h : all)
            if (auto* u = dynamic_cast<Unusable*>(world.entityFromHandle(h)); u && u->mode == Unusable::Flight)
                u->nextEngineThink = world.tickTime;
    }
    void tick() { world.frame(world.lastRealMs, &client, nullptr); }
    // The effects, sprites and lights of the last burst go.
    void clearEffects() {
        std::vector<EntityHandle> all;
        world.collectLiveEntities(all);
        for (EntityHandle h : all) {
            Entity* e = world.entityFromHandle(h);
            if (e->className == "CombatFX" || e->className == "Unusable" || e->className == "Light") e->destroy();
        }
        world.flushDeletes();
        target->hits = 0;
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void burstTick(benchmark::State& state) {
    Scene& s = scene();
    int32_t hits = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.clearEffects();
        s.launch();
        state.ResumeTiming();
        s.tick();
        hits = s.target->hits;
    }
    if (hits != burstRounds) state.SkipWithError("the burst did not arrive in one tick");
}

// The same tick with nothing arriving: what the World's frame costs alone.
void quietTick(benchmark::State& state) {
    Scene& s = scene();
    s.clearEffects();
    for (auto _ : state) s.tick();
}

// The baseline: the same 20 messages through Combat::areaDamage alone.
void areaDamageAlone(benchmark::State& state) {
    Scene& s = scene();
    std::vector<CombatMessage> messages;
    for (int32_t i = 0; i < burstRounds; ++i) messages.push_back(s.message(i));
    int32_t hits = 0;
    for (auto _ : state) {
        s.world.randomState.setSeed(0x5EED);
        hits = 0;
        for (const CombatMessage& m : messages) {
            CombatMessage copy = m;
            hits += Combat::areaDamage(copy, 1.0f);
        }
        benchmark::DoNotOptimize(hits);
    }
    if (hits != burstRounds) state.SkipWithError("not every round hit");
}

}  // namespace bench_combat_burst

ZEM_BENCH_PROGRAM(combat_burst)(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"areaDamageAlone", areaDamageAlone},
                                                {"quietTick", quietTick},
                                                {"burstTick", burstTick}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        const auto t = bench::median(times, "burstTick");
        if (!t) return;
        std::printf("Tick with a %d-round projectile burst arriving: %.1f us (goal: < 4000 us)", burstRounds,
                    *t * 1e6);
        if (const auto r = bench::ratio(times, "burstTick", "areaDamageAlone"))
            std::printf(", %.2fx the %d bare area damages (goal: < 3x)", *r, burstRounds);
        if (const auto q = bench::median(times, "quietTick")) std::printf(", a quiet tick %.1f us", *q * 1e6);
        std::printf("\n");
    });
}
