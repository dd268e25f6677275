// The hit chance between two actors 20 units apart in a scene of walls,
// props and 100 actors, against one line search along the same segment
// (eye to eye) in the same run. The chance runs two block searches and four
// cover lines besides its arithmetic; the ratio says what those cost.
#include <cstdio>
#include <vector>

#include "bench/bench_util.h"
#include "model/core/attributes.h"
#include "model/core/combat.h"
#include "model/entity/entity.h"
#include "model/entity/usable/weapon_mode.h"
#include "model/world/world.h"
#include "morvane/map/map_search.h"
#include "tests/model/world/world_kit_core.h"
#include "tools/map_scene.h"

namespace bench_combat_chance {

// The crowd only: attacker and target are added besides, so the map holds 102 bodies.
constexpr int kActors = 100;

// Answers each of these queries with a fixed value, so every iteration of the benchmark asks about
// the same state. Only the weapon handle and the attributes are set from outside, and only for the
// attacker.
class Body : public Entity {
public:
    bool isActor() override { return true; }
    bool isAlive() override { return true; }
    bool isStanding() override { return true; }
    float actionPoints() override { return 10.0f; }
    ActionResult canUseItem(EntityHandle) override {
        ActionResult r;
        r.flags = 0;
        return r;
    }
    String currentAnimation() override { return String("Armed"); }
    EntityHandle activeWeapon() override { return weapon; }
    const Attributes& currentAttributes() const override { return attributes; }
    EntityHandle weapon;
    Attributes attributes;
};

// Its range of 40 is twice the distance between attacker and target, so the shot is well within
// reach.
class Gun : public Entity {
public:
    Gun() {
        mode.enable = 1;
        mode.spread = "None";
    }
    bool isWeapon() override { return true; }
    bool hasAmmo() override { return true; }
    const WeaponMode& currentMode() override { return mode; }
    float attackRange(EntityHandle) override { return 40.0f; }
    WeaponMode mode;
};

// Returns a pointer for setting up the entity, not for owning it. reset() has already run by then,
// so callers set bounds and position afterwards and finish with updateMapBounds().
template <class T>
T* add(World& world) {
    auto* e = new T();
    world.addEntity(e);
    e->reset();
    return e;
}

struct Scene {
    Scene() {
        theWorld = &world;
        world.clear();
        world.map.mapReady = 1;
        world.map.create(MapBox{0, 0, 0, 512, 64, 512});
        map_scene::addSceneTiles(world.map);
        map_scene::fillScenes(world.map, 32, 40, 0, 32);
        // A fixed seed, so each run places the crowd by the same sequence of numbers and results
        // can be compared between runs.
        map_scene::Lcg rng{77};
        for (int i = 0; i < kActors; ++i) {
            Body* b = add<Body>(world);
            b->bounds = MapBox{0, 0, 0, 4, 12, 4};
            b->position = Vec3(float(rng.next(120)) + 4.0f, 0.25f, float(rng.next(120)) + 4.0f);
            // Has to follow both the bounds and the position, as the map's record of the body is
            // made from them.
            b->updateMapBounds();
        }
        // Added before the attacker is armed, because the attacker refers to it by its handle.
        gun = add<Gun>(world);
        attacker = add<Body>(world);
        target = add<Body>(world);
        attacker->weapon = gun->selfHandle;
        attacker->attributes.skills[Skills::smallGuns] = 60;
        attacker->attributes.stats[Stats::perception] = 6;
        for (Body* b : {attacker, target}) b->bounds = MapBox{0, 0, 0, 4, 12, 4};
        // Only x differs: 70 - 50 gives the 20 units, and the line between the two runs along the
        // x axis.
        attacker->position = Vec3(50.0f, 0.25f, 50.0f);
        target->position = Vec3(70.0f, 0.25f, 50.0f);
        attacker->updateMapBounds();
        target->updateMapBounds();
    }
    // Runs while world is still whole, since members are destroyed after this body. The three
    // pointers below own nothing.
    ~Scene() { world_test::quietTeardown(world); }
    World world;
    Body* attacker = nullptr;
    Body* target = nullptr;
    Gun* gun = nullptr;
};

Scene& scene() {
    static Scene s;
    return s;
}

void hitChance(benchmark::State& state) {
    Scene& s = scene();
    int64_t sum = 0;
    for (auto _ : state) {
        // Summing the results and handing the sum to DoNotOptimize keeps the compiler from
        // dropping the call.
        sum += Combat::hitChance(*s.attacker, *s.target).rawChance;
        benchmark::DoNotOptimize(sum);
    }
}

// The baseline: one line search from eye to eye.
void lineSearch(benchmark::State& state) {
    Scene& s = scene();
    // Both end points are worked out before the loop, so the baseline times the search and not the
    // eye points.
    const Integer3 a = Combat::searchPoint(Combat::eyePoint(*s.attacker));
    const Integer3 b = Combat::searchPoint(Combat::eyePoint(*s.target));
    int64_t found = 0;
    for (auto _ : state) {
        // A new search each time, so nothing found in one iteration carries over to the next.
        LineSearch search;
        search.begin();
        search.boxMode = 0;
        // The ends may come in either order, hence min and max. The + 1 keeps a side from being
        // empty where both eyes agree: x from 200 to 280 gives 200 to 281, and a shared z of 200
        // gives 200 to 201.
        search.box = MapBox{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z),
                            std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1, std::max(a.z, b.z) + 1};
        search.segment = Line{a.x, a.y, a.z, b.x, b.y, b.z};
        s.world.map.search(search);
        found += search.found != nullptr;
        benchmark::DoNotOptimize(found);
    }
}

}  // namespace bench_combat_chance

ZEM_BENCH_PROGRAM(combat_chance)(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"lineSearch", lineSearch}, {"hitChance", hitChance}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        // In seconds, hence the factor 1e6. Without a time for hitChance nothing is printed;
        // without the baseline only the ratio is left out.
        const auto t = bench::median(times, "hitChance");
        if (!t) return;
        std::printf("Hit chance: %.2f us between two actors 20 units apart among %d actors (goal: < 50 us)", *t * 1e6,
                    kActors);
        if (const auto r = bench::ratio(times, "hitChance", "lineSearch")) std::printf(", %.1fx one line search", *r);
        std::printf("\n");
    });
}
