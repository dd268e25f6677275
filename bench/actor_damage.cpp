// One 10-round burst ("Burst" through Combat::resolveAttack) into a group
// of 8 actors, each hit taken through the actors' whole damage intake
// (critical effects, events, relations, blood, a death and its credits),
// against the same burst into 8 bodies whose damage intake only records the
// message, in the same run. The difference is what the intake costs; the
// goal is the whole burst under 1 ms, so that automatic fire into a crowd
// never stalls a tick.
//
// Both sides start every burst from the same generator state and the same
// healthy group (restored outside the timing), so each iteration resolves
// the same fight.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/fight_scene.h"
#include "model/text/language.h"
#include "model/core/combat.h"
#include "model/core/messages.h"
#include "model/entity/actor/actor.h"
#include "model/entity/usable/weapon.h"
#include "model/world/world.h"
#include "morvane/file/file_manager.h"
#include "tools/sprite_file.h"

namespace bench_actor_damage {

constexpr int32_t groupSize = 8;
constexpr int32_t burstRounds = 10;

// The baseline's bodies: what the combat rules ask of a standing target,
// and a damage intake that only keeps the message.
class Body : public Entity {
public:
    bool isActor() override { return true; }
    bool isAlive() override { return true; }
    bool isStanding() override { return true; }
    float actionPoints() override { return 10.0f; }
    String currentAnimation() override { return String("Armed"); }
    const Attributes& currentAttributes() const override { return attributes; }
    void takeDamage(CombatMessage& m) override { taken.push_back(m); }
    Attributes attributes;
    std::vector<CombatMessage> taken;
};

struct Scene {
    // The soldiers play a hit and a death.
    bench::FightGround ground{{"default", "Stand", "StandRecoil", "StandFallback", "StandFallforward", "DeathDeath"}};
    World& world = ground.world;
    Actor* shooter = nullptr;
    Weapon* gun = nullptr;
    std::vector<Actor*> actors;
    std::vector<Body*> bodies;
    uint32_t seed = 0;

    Scene() {
        // The blood pictures the effects load, so they load as in the game.
        for (const char* name : {"Blood Pool.spr", "bloodsquirt.spr"})
            ground.copySoldier(std::string("sprites/impactfx/") + name);
        for (const char* key : {"CombatHitTarget", "CombatCriticalHitTarget", "CombatHitTargetLocation"})
            language.combatText.insert(String(key), String("<attacker> hits <target> for <amount_string>"));
        language.combatText.insert(String("CombatAmountMultipleDamage"), String("<amount> points"));
        language.combatText.insert(String("CombatAmountSingleDamage"), String("1 point"));
        language.combatText.insert(String("CombatAmountNoDamage"), String("no damage"));

        gun = Weapon::create();
        gun->itemType = gun->displayName = "Rifle";
        WeaponMode& mode = gun->modes[0];
        mode.enable = 1;
        mode.spread = "Burst";
        mode.maximumRange = 30.0f;
        mode.criticalChance = 30;
        gun->minimumDamage = 3;
        gun->maximumDamage = 9;

        shooter = soldier(1, Vec3(10.0f, 1.0f, 20.0f));
        // Without the race tables the rules would derive nothing: the
        // shooter's skill and eyes are set on its current block.
        shooter->attributes.current.skills[Skills::smallGuns] = 80;
        shooter->attributes.current.stats[Stats::perception] = 8;
        shooter->attributes.current.stats[Stats::luck] = 5;
        shooter->equipped[Actor::Hand1] = EntityHandle(gun);
        for (int32_t i = 0; i < groupSize; ++i) {
            const Vec3 at(24.0f + float(i % 4) * 1.5f, 1.0f, 18.0f + float(i / 4) * 2.0f);
            actors.push_back(soldier(2, at));
            Body* b = new Body;
            world.addEntity(b);
            b->reset();
            b->bounds = MapBox{0, 0, 0, 2, 9, 2};
            b->position = at + Vec3(0.0f, 0.0f, 40.0f);
            b->updateMapBounds();
            bodies.push_back(b);
        }
        // A seed whose burst kills someone, so every timed burst has a death.
        // Small seeds all start with a draw near 0 (a critical failure):
        // the candidates are spread over the whole range.
        for (uint32_t i = 1; i < 200; ++i) {
            seed = i * 0x9E3779B9u;
            burstIntoActors();
            bool died = false;
            for (Actor* a : actors) died = died || !a->isAlive();
            restore();
            if (died) break;
        }
        burstIntoBodies();
        size_t hits = 0;
        for (Body* b : bodies) hits += b->taken.size();
        restore();
        std::printf("Seed %08x: the burst kills an actor and hits %zu recording bodies\n", seed, hits);
    }
    Actor* soldier(int32_t player, const Vec3& at) {
        Actor* a = Actor::create();
        a->displayName = "Soldier";
        a->playerIndex = player;
        a->attributes.derivedBase.derived[Derived::maxActionPoints] = 10;
        a->attributes.derivedBase.derived[Derived::maxHitPoints] = 12;
        a->attributes.recombine();
        a->status_.hitPoints = 12;
        a->status_.actionPoints = 10.0f;
        a->position = at;
        a->setSprite(String("soldier.spr"));
        a->updateMapBounds();
        return a;
    }

    // The group as it stood before the burst: alive, standing, unhurt.
    void restore() {
        for (Actor* a : actors) {
            a->status_.hitPoints = 12;
            a->posture = "Stand";
            a->currentAction = String();
            a->deathType = String();
            a->makeDead = 0;
            a->unconscious = 0;
            a->unconsciousTime = 0.0f;
            a->injured.fill(0);
            a->tileFlags &= uint16_t(~0x1);
            a->setSprite(String("soldier.spr"));
            a->updateMapBounds();
        }
        // The burst's effects (blood, impacts) go, as they would over the
        // following seconds of play, so the World does not grow from burst
        // to burst.
        std::vector<EntityHandle> all;
        world.collectLiveEntities(all);
        for (EntityHandle h : all) {
            Entity* e = world.entityFromHandle(h);
            if (e->isEffect() || e->className == "Unusable") e->destroy();
        }
        world.flushDeletes();
        for (Body* b : bodies) b->taken.clear();
        world.players[1].killPositions.clear();
        world.players[2].deathPositions.clear();
        shooter->killPositions.clear();
        world.currentRelations[2][1] = -5;
    }

    void burst(Entity& target) {
        world.randomState.setSeed(seed);
        CombatMessage m;
        m.attacker = EntityHandle(shooter);
        m.target = EntityHandle(&target);
        m.weapon = EntityHandle(gun);
        m.origin = shooter->position;
        m.rounds = burstRounds;
        Combat::resolveAttack(m, String("Burst"));
    }
    void burstIntoActors() { burst(*actors[0]); }
    void burstIntoBodies() {
        shooter->position = Vec3(10.0f, 1.0f, 60.0f);
        burst(*bodies[0]);
        shooter->position = Vec3(10.0f, 1.0f, 20.0f);
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

// One burst per iteration; the group is restored outside the timing.
template <void (Scene::*burst)()>
void timedBursts(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        (s.*burst)();
        state.PauseTiming();
        s.restore();
        state.ResumeTiming();
    }
}

void burstIntoActors(benchmark::State& state) { timedBursts<&Scene::burstIntoActors>(state); }

// The baseline: the same burst into bodies that only record what hit them.
void burstIntoRecorders(benchmark::State& state) { timedBursts<&Scene::burstIntoBodies>(state); }

}  // namespace bench_actor_damage

ZEM_BENCH_PROGRAM(actor_damage)(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"burstIntoRecorders", burstIntoRecorders},
                                                {"burstIntoActors", burstIntoActors}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        const auto t = bench::median(times, "burstIntoActors");
        if (!t) return;
        std::printf("Burst of %d rounds into %d actors with their damage intake: %.1f us (goal: < 1000 us)",
                    burstRounds, groupSize, *t * 1e6);
        if (const auto r = bench::ratio(times, "burstIntoActors", "burstIntoRecorders"))
            std::printf(", %.1fx the burst into recording bodies", *r);
        std::printf("\n");
    });
}
