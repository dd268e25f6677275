// The attacking actor's two per-shot costs in a firefight, each against
// the map search it cannot do without, in the same run:
// - the release of one pistol shot (resolution, pay, the noise told to
//   100 hostile brain-led listeners within 20 units) against one
//   SphereSearch of radius 20 over the same scene; goal under 0.5 ms;
// - the hiding test of a sneaker with 50 observers, all of them counted
//   (each has its back turned, so none reveals it and the final roll is
//   drawn) against the NearestActorSearch alone; goal under 0.2 ms.
//
// Every release starts from the same generator state and the same started
// attack (set up outside the timing), so each iteration fires the same shot.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/bench_util.h"
#include "bench/fight_scene.h"
#include "model/core/combat.h"
#include "model/entity/actor/actor.h"
#include "model/entity/ai/game-event.h"
#include "model/entity/usable/ammo.h"
#include "model/entity/usable/weapon.h"
#include "model/world/world-search.h"
#include "model/world/world.h"
#include "morvane/map/map_search.h"

namespace bench_actor_attack {

constexpr int32_t listenerCount = 100;
constexpr int32_t observerCount = 50;
constexpr float noiseRadius = 20.0f;

// What a group controller does with an event, reduced to counting it.
class Ear : public Entity {
public:
    void onAIEvent(const GameEvent&) override { ++events; }
    int64_t events = 0;
};

struct Scene {
    bench::FightGround ground{{"default", "Stand", "StandBreathe", "StandAttack", "StandRecoil", "StandDodgeOne",
                               "StandDodgeTwo", "StandFallback", "StandFallforward", "DeathDeath"}};
    World& world = ground.world;
    Actor* shooter = nullptr;
    Actor* target = nullptr;
    Actor* sneaker = nullptr;
    Weapon* pistol = nullptr;
    Ear* ear = nullptr;
    CommandRecord pickup;
    std::vector<EntityHandle> standing;  // the scene's own entities, by index
    static bool byIndex(EntityHandle a, EntityHandle b) { return a.index < b.index; }

    Scene() {
        world.tickTime = 10.0f;

        ear = new Ear;
        world.addEntity(ear);
        ear->reset();

        pistol = bench::FightGround::pistol();
        shooter = soldier(1, Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f));
        shooter->equipped[Actor::Hand1] = pistol->selfHandle;
        target = soldier(2, Vec3(0.0f, 1.0f, 8.0f), Vec3(0.0f, 0.0f, -1.0f));
        // A ring of listeners within the noise radius, all facing the fight.
        for (int32_t i = 0; i < listenerCount; ++i) {
            const float angle = float(i) * 0.0628318f;
            const float d = 4.0f + float(i % 15);
            const Vec3 at(std::sin(angle) * d, 1.0f, std::cos(angle) * d);
            soldier(2, at, (Vec3(0.0f, 1.0f, 4.0f) - at).normalized());
        }

        // The sneaker stands far from the fight, its observers' backs to it.
        sneaker = soldier(1, Vec3(200.0f, 1.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f));
        sneaker->attributes.current.skills[Skills::sneak] = 60;
        for (int32_t i = 0; i < observerCount; ++i) {
            const float angle = float(i) * 0.1256637f;
            const float d = 6.0f + float(i % 20);
            const Vec3 offset(std::sin(angle) * d, 0.0f, std::cos(angle) * d);
            soldier(2, sneaker->position + offset, offset.normalized());
        }
        pickup.type = 3;
        world.collectLiveEntities(standing);
    }
    // A soldier whose brain tells the ear what it hears.
    Actor* soldier(int32_t player, const Vec3& at, const Vec3& facing) {
        Actor* a = ground.soldier(player, at, facing);
        if (Entity* brain = world.entityFromHandle(a->attached); brain != world.nullEntity)
            brain->setController(ear->selfHandle);
        return a;
    }

    // The started attack every timed release fires; what the last shot left
    // (blood, impacts) is cleared away first, so the table never fills.
    void startShot() {
        std::vector<EntityHandle> live;
        world.collectLiveEntities(live);
        for (EntityHandle h : live) {
            Entity* e = world.entityFromHandle(h);
            if (!e->deleted && !std::binary_search(standing.begin(), standing.end(), h, byIndex)) e->destroy();
        }
        world.flushDeletes();
        world.randomState.setSeed(0x9E3779B9u);
        shooter->status_.actionPoints = 10.0f;
        target->status_.hitPoints = 1000;
        world.entityFromHandle(pistol->magazine)->setQuantity(12);
        shooter->playAnimation(String("Breathe"), String());
        if (shooter->aimAt(target->selfHandle, 0).failureBits != 0) std::printf("The shot was refused\n");
    }
};

Scene& scene() {
    static Scene s;
    static const bool reported = [] {
        s.startShot();
        const int64_t before = s.ear->events;
        s.shooter->onSequenceRelease(Integer3{0, 4, 2});
        const uint32_t seed = s.world.randomState.seed();
        s.world.randomState.setSeed(seed);
        const bool hidden = s.sneaker->staysHidden(s.pickup);
        std::printf("One shot tells %lld listeners; the sneaker %s its %d observers\n",
                    static_cast<long long>(s.ear->events - before), hidden ? "stays hidden from" : "is seen by",
                    observerCount);
        return true;
    }();
    (void)reported;
    return s;
}

void release(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        state.PauseTiming();
        s.startShot();
        state.ResumeTiming();
        s.shooter->onSequenceRelease(Integer3{0, 4, 2});
    }
}

// The baseline: the radius-20 search the noise makes round the shooter.
void sphereSearch(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        SphereSearch search;
        search.centre = s.shooter->position;
        search.radius = noiseRadius;
        const Vec3& c = search.centre;
        search.box = MapBox{int32_t((c.x - noiseRadius) * 4.0f), int32_t((c.y - noiseRadius) * 4.0f),
                            int32_t((c.z - noiseRadius) * 4.0f), int32_t((c.x + noiseRadius) * 4.0f) + 1,
                            int32_t((c.y + noiseRadius) * 4.0f) + 1, int32_t((c.z + noiseRadius) * 4.0f) + 1};
        search.begin();
        s.world.map.search(search);
        benchmark::DoNotOptimize(search.hits.data());
    }
}

void staysHidden(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) benchmark::DoNotOptimize(s.sneaker->staysHidden(s.pickup));
}

// The baseline: the observers' search alone.
void observerSearch(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        NearestActorSearch search(s.sneaker->selfHandle, s.sneaker->position, 30.0f, true,
                                  NearestActorSearch::NotAllied);
        benchmark::DoNotOptimize(search.found.data());
    }
}

}  // namespace bench_actor_attack

ZEM_BENCH_PROGRAM(actor_attack)(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"sphereSearch", sphereSearch},
                                                {"release", release},
                                                {"observerSearch", observerSearch},
                                                {"staysHidden", staysHidden}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        if (const auto t = bench::median(times, "release")) {
            std::printf("Release of one pistol shot, %d listeners: %.1f us (goal: < 500 us)", listenerCount, *t * 1e6);
            if (const auto r = bench::ratio(times, "release", "sphereSearch"))
                std::printf(", %.1fx one radius-20 sphere search", *r);
            std::printf("\n");
        }
        if (const auto t = bench::median(times, "staysHidden")) {
            std::printf("Hiding test, %d observers: %.1f us (goal: < 200 us)", observerCount, *t * 1e6);
            if (const auto r = bench::ratio(times, "staysHidden", "observerSearch"))
                std::printf(", %.1fx the observer search alone", *r);
            std::printf("\n");
        }
    });
}
