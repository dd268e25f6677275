#pragma once
// The combat tests' kit: fighters, weapons and traps whose answers a test
// sets and which write down what the rules do to them, a stand-in for the
// projectile class that records every launched round, a World with a map
// that walls and see-through objects are placed on, and a replica of the
// World's generator for predicting draws.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "model/core/combat.h"
#include "model/core/messages.h"
#include "model/entity/entity_registry.h"
#include "model/entity/usable/weapon_mode.h"
#include "tests/model/world/class_stand_in.h"
#include "tests/model/world/world_test_kit.h"
#include "morvane/map/map_region.h"
#include "tools/map_scene.h"

namespace combat_test {

// An actor as the rules see it. Standing, "Armed", 10 action points, its
// item-use check passing; every condition clear.
class Fighter : public world_test::TestEntity {
public:
    Fighter() { actor = true; }

    // 0 stand, 1 crouch, 2 prone.
    int32_t stance = 0;
    String animation{"Armed"};
    bool climbing = false, moving = false, sneaking = false, fallen = false, unconscious = false;
    bool rightArm = false, leftArm = false, rightLeg = false, leftLeg = false;
    bool blind = false, winded = false, concussed = false, immobile = false;
    float points = 10.0f;
    uint32_t useFlags = 0;  // the item-use check's answer
    EntityHandle weapon;
    uint8_t hand = 0;
    // The answers of the critical-effect operations (flags; 0 took) and the
    // extra damage those that report one add.
    uint32_t injureFlags = 0, knockOutFlags = 0, dropFlags = 0, destroyFlags = 0, selfFlags = 0;
    int32_t extra = 0;

    std::vector<CombatMessage> taken;   // every message its damage intake received
    std::vector<CombatMessage> missed;  // every miss reaction
    std::vector<std::string> effects;   // the critical and fumble operations asked
    float paid = 0.0f;                  // sum of addActionPoints

    bool isStanding() override { return stance == 0; }
    bool isCrouching() override { return stance == 1; }
    bool isProne() override { return stance == 2; }
    bool isClimbing() override { return climbing; }
    bool isMovingAnimation() override { return moving; }
    String currentAnimation() override { return animation; }
    bool isConcealed() override { return sneaking; }
    bool isFallen() override { return fallen; }
    bool isUnconscious() override { return unconscious; }
    bool isCrippledRightArm(bool) override { return rightArm; }
    bool isCrippledLeftArm(bool) override { return leftArm; }
    bool isCrippledRightLeg(bool) override { return rightLeg; }
    bool isCrippledLeftLeg(bool) override { return leftLeg; }
    bool isBlind(bool) override { return blind; }
    bool isWinded(bool) override { return winded; }
    bool isConcussed(bool) override { return concussed; }
    bool isImmobile(bool) override { return immobile; }
    float actionPoints() override { return points; }
    void addActionPoints(float amount) override { paid += amount; }
    ActionResult canUseItem(EntityHandle) override { return result(useFlags); }
    EntityHandle activeWeapon() override { return weapon; }
    uint8_t activeHand() override { return hand; }
    // The luck check: one draw of 0 to 10, passing at most the luck.
    bool skillCheck(const String& stat, int32_t) override {
        const float u = theWorld->randomState.uniform(0.0f, 10.0f);
        effects.push_back("check " + std::string(stat.c_str()));
        return u <= float(attributes.stats.value(stat));
    }
    void takeDamage(CombatMessage& m) override { taken.push_back(m); }
    void onAttacked(const CombatMessage& m) override { missed.push_back(m); }

    ActionResult injure(int32_t location) override { return note("injure " + std::to_string(location), injureFlags); }
    ActionResult knockOut(int32_t, int32_t, int32_t) override { return note("knockOut", knockOutFlags); }
    ActionResult dropHand(int32_t h, EntityHandle&) override { return note("dropHand " + std::to_string(h), dropFlags); }
    ActionResult destroyHandWeapon(int32_t h, int32_t& damage) override {
        if (destroyFlags == 0) damage += extra;
        return note("destroyHandWeapon " + std::to_string(h), destroyFlags);
    }
    ActionResult hitSelf(int32_t& damage) override {
        if (selfFlags == 0) damage += extra;
        return note("hitSelf", selfFlags);
    }
    ActionResult criticalSelf(int32_t& damage) override {
        if (selfFlags == 0) damage += extra;
        return note("criticalSelf", selfFlags);
    }

    static ActionResult result(uint32_t flags) {
        ActionResult r;
        r.flags = flags;
        return r;
    }

private:
    ActionResult note(const std::string& what, uint32_t flags) {
        effects.push_back(what);
        return result(flags);
    }
};

// A weapon whose fire mode and answers the test sets: enabled single shot
// of "smallGuns", loaded, range 50, cost 4, 10 damage of type "normal".
class TestWeapon : public world_test::TestEntity {
public:
    TestWeapon() {
        alive = false;
        mode.enable = 1;
        mode.spread = "None";
    }
    WeaponMode mode;
    bool weapon = true, loaded = true, fires = true;
    int32_t cost = 4, low = 10, high = 10;
    float range = 50.0f, radius = 0.0f;
    String perk{"None"}, type{"normal"}, variant;
    EntityHandle magazine;  // what unloading gives

    bool isWeapon() override { return weapon; }
    const WeaponMode& currentMode() override { return mode; }
    bool hasAmmo() override { return loaded; }
    bool consumeAmmo() override { return fires; }
    int32_t actionCost(EntityHandle) override { return cost; }
    float attackRange(EntityHandle) override { return range; }
    float blastRadius() override { return radius; }
    int32_t damageMin(EntityHandle) override { return low; }
    int32_t damageMax(EntityHandle) override { return high; }
    String weaponPerk() override { return perk; }
    String damageType() override { return type; }
    String ammoVariant() override { return variant; }
    EntityHandle unloadAmmo(EntityHandle, bool) override { return magazine; }
};

// An armed explosive trap, not alive, counting its explosions.
class TestTrap : public world_test::TestEntity {
public:
    TestTrap() { alive = false; }
    int32_t explosions = 0, damaged = 0;
    void takeDamage(CombatMessage&) override { ++damaged; }
    bool isTrap() override { return true; }
    bool isArmed() override { return true; }
    bool isExplosive() override { return true; }
    void explode() override { ++explosions; }
};

// Stands in for the projectile class while it lives: each round launched
// makes one of its entities, which records the message.
class LaunchRecorder {
public:
    struct Launch {
        CombatMessage message;
        bool lineBlocked;
        bool missed;
    };
    class Round : public Entity {
    public:
        void launch(CombatMessage& m, bool lineBlocked, bool missed) override {
            current->launches.push_back({m, lineBlocked, missed});
        }
    };

    LaunchRecorder() : standIn_("CombatFX") { current = this; }
    ~LaunchRecorder() { current = nullptr; }
    LaunchRecorder(const LaunchRecorder&) = delete;
    LaunchRecorder& operator=(const LaunchRecorder&) = delete;

    std::vector<Launch> launches;
    static inline LaunchRecorder* current = nullptr;

private:
    world_test::ClassStandIn<Round> standIn_;
};

// The World's generator replayed: the rules' fraction, uniform and
// percentile on a copy of a state.
struct Draws {
    Random random;
    explicit Draws(uint32_t seed) : random(seed) {}
    double fraction() { return double(random.draw()) * double(Random::factor); }
    double uniform(double a, double b) { return a + (b - a) * fraction(); }
    int32_t percentile() { return int32_t(uniform(0.0, 100.0)); }
    // The state after n more draws.
    uint32_t after(int32_t n) {
        for (int32_t i = 0; i < n; ++i) random.draw();
        return random.seed();
    }
};

// The first seed from `from` whose draws the predicate accepts.
inline uint32_t findSeed(const std::function<bool(Draws&)>& accept, uint32_t from = 1) {
    for (uint32_t s = from; s < from + 1000000; ++s) {
        Draws d(s);
        if (accept(d)) return s;
    }
    ADD_FAILURE() << "no seed found";
    return from;
}

// A World with a map over (-128, -128)..(128, 128) world units. Players 1
// (squad mode, team 1) and 2 (Controller mode, team 2); the light full.
class CombatWorld : public world_test::WorldTest {
public:
    void SetUp() override {
        ASSERT_TRUE(world.map.create(MapBox{-512, 0, -512, 512, 256, 512}));
        world.players.resize(3);
        world.players[1].team = 1;
        world.players[2].team = 2;
        world.players[1].setSquadMode();
        world.players[2].setControllerMode();
        world.resetRelations();
        world.lightLevel = 1.0f;
    }

    // A fighter with a 4 x 8 x 4 box (footprint radius 0.5, eyes 1.9 up)
    // of player 1 at the point.
    template <class T = Fighter>
    T* at(const Vec3& p, const MapBox& box = MapBox{0, 0, 0, 4, 8, 4}) {
        T* e = world_test::make<T>("f");
        e->playerIndex = 1;
        e->bounds = box;
        e->position = p;
        e->updateMapBounds();
        return e;
    }
    TestWeapon* weapon() {
        TestWeapon* w = world_test::make<TestWeapon>("w");
        return w;
    }
    // A placed map object with the box; flags 0x8 make it see-through.
    MapObjectCore* object(const MapBox& b, uint16_t flags = 0) {
        MapRegion* region = world.map.regionAt(b.x0 >> 8, b.z0 >> 8);
        EXPECT_NE(region, nullptr);
        MapObjectCore* o = map_scene::tileObject(b, 1, flags).release();
        region->addObject(o);
        return o;
    }
    // A message of the attacker with the weapon at the target.
    static CombatMessage message(Entity& a, Entity* t, Entity& w, int32_t rounds = 1) {
        CombatMessage m;
        m.attacker = a.selfHandle;
        if (t) {
            m.target = t->selfHandle;
            m.aimPoint = t->position;
        }
        m.weapon = w.selfHandle;
        m.rounds = rounds;
        return m;
    }
};

// The duel the attack and chance tests start from: attacker A at
// (10, 0, 10) with smallGuns 50 and perception 10, target T (an actor) 10
// units along x (entity distance 9), and A's weapon W.
class DuelScene : public CombatWorld {
public:
    void SetUp() override {
        CombatWorld::SetUp();
        a = at(Vec3(10.0f, 0.0f, 10.0f));
        t = at(Vec3(20.0f, 0.0f, 10.0f));
        w = weapon();
        a->weapon = w->selfHandle;
        a->attributes.skills[Skills::smallGuns] = 50;
        a->attributes.stats[Stats::perception] = 10;
    }
    void seed(uint32_t s) { theWorld->randomState.setSeed(s); }
    uint32_t state() const { return theWorld->randomState.seed(); }

    Fighter* a = nullptr;
    Fighter* t = nullptr;
    TestWeapon* w = nullptr;
};

// A scene of a fixture made outside its test, for table cases that each
// need a World of their own; the caller runs SetUp.
template <class Scene>
class Fresh : public Scene {
public:
    void TestBody() override {}
};

}  // namespace combat_test
