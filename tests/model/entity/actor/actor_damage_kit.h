#pragma once
// The kit of the damage, death and health tests: the motion kit's floor and
// sprite (with a "Recoil" sequence), a brain and a group controller that
// write down what the actor tells them, a stand-in for the combat effect
// class that writes down every blood and impact effect asked of it, and the
// reason keys reported for the actor, read back from the notices of a
// recording handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor_motion_kit.h"
#include "weapon_kit.h"
#include "model/text/language.h"
#include "model/core/messages.h"
#include "model/options/options.h"
#include "model/entity/ai/game-event.h"
#include "model/entity/usable/ammo.h"
#include "model/entity/usable/weapon.h"
#include "tests/model/world/class_stand_in.h"

namespace actor_damage {

using world_test::RecordingHandler;
using world_test::TestEntity;

// Under a test class name: never the Controller or SentryAI classes.
class ListeningController : public TestEntity {
public:
    ListeningController() { className = "TestListener"; }
    void onAIEvent(const GameEvent& e) override { events.push_back(e); }
    std::vector<GameEvent> events;
};

class RecordingBrain : public TestEntity {
public:
    RecordingBrain() { className = "TestBrain"; }
    EntityHandle controller() override { return leader; }
    void onSentryDamage(EntityHandle attacker) override { attackers.push_back(attacker); }
    EntityHandle leader;
    std::vector<EntityHandle> attackers;
};

// A radiation counter as the actor sees one: the counter query and its
// switch.
class TestCounter : public TestEntity {
public:
    TestCounter() { alive = false; }
    bool isGeiger() override { return true; }
    bool isArmed() override { return on; }
    bool on = true;
};

// Stands in for the combat effect class while it lives: each effect made
// writes "bleed", "pool" or "impact <weapon handle>" to the log and stays in
// the World (the tests count them).
class EffectRecorder {
public:
    class Effect : public Entity {
    public:
        void bleed(const CombatMessage& m) override { current->note("bleed", m); }
        void spawnBloodPool(const CombatMessage& m, bool onTarget) override {
            current->note(onTarget ? "pool on target" : "pool", m);
        }
        void impact(const CombatMessage& m) override { current->note("impact " + RecordingHandler::h(m.weapon), m); }
    };

    EffectRecorder() : standIn_("CombatFX") { current = this; }
    ~EffectRecorder() { current = nullptr; }
    EffectRecorder(const EffectRecorder&) = delete;
    EffectRecorder& operator=(const EffectRecorder&) = delete;

    int32_t count(const std::string& what) const {
        int32_t n = 0;
        for (const std::string& s : log) n += s == what;
        return n;
    }

    std::vector<std::string> log;
    std::vector<int32_t> amounts;  // the message's amount each effect saw
    static inline EffectRecorder* current = nullptr;

private:
    void note(const std::string& what, const CombatMessage& m) {
        log.push_back(what);
        amounts.push_back(m.amount);
    }
    world_test::ClassStandIn<Effect> standIn_;
};

class DamageTest : public actor_motion::ActorMotionTest {
protected:
    void SetUp() override {
        ActorMotionTest::SetUp();
        auto seqs = actor_motion::actorSequences();
        seqs.push_back({"StandRecoil", {0, 1, 2}});
        seqs.push_back({"DeathExplode", {0, 1, 2}});
        data.write("actor.spr", actor_motion::actorSpriteBytes(seqs, 2, 9, 2));
        world.handler = &handler;
        // Two sides: 1 the squad (team 1), 2 a Controller-led side (team 2).
        world.players.resize(3);
        world.players[1].team = 1;
        world.players[1].mode = Player::SquadMode;
        world.players[2].team = 2;
        world.players[2].mode = Player::ControllerMode;
        world.randomState.setSeed(12345);
        world.realTime = 1;
    }
    void TearDown() override {
        language.reasonText.clear();
        language.combatText.clear();
        world.handler = nullptr;
    }

    // A living actor of the player with 40 of 40 hit points and its own
    // recording brain.
    Actor* fighter(int32_t player, float x = 0.0f, float z = 0.0f) {
        Actor* a = standingActor(x, z);
        setDerived(*a, Derived::maxHitPoints, 40);
        a->status_.hitPoints = 40;
        a->playerIndex = player;
        RecordingBrain* brain = world_test::make<RecordingBrain>("brain");
        EntityHandle old = a->attached;
        if (Entity* e = world.entityFromHandle(old); e != world.nullEntity) e->destroy();
        a->attached = EntityHandle(brain);
        brains.push_back(brain);
        return a;
    }
    RecordingBrain& brainOf(Actor& a) { return *dynamic_cast<RecordingBrain*>(world.entityFromHandle(a.attached)); }

    // A single-shot firearm without ammunition of its own: damage type and
    // special type as given.
    Weapon* gun(const char* type = "normal", const char* special = "normal") {
        Weapon* w = Weapon::create();
        w->itemType = w->displayName = "Pistol";  // never stacks with the rounds
        w->defaultBaseDamageType = type;
        w->defaultSpecialDamageType = special;
        w->minimumDamage = w->maximumDamage = 5;
        return w;
    }
    // A hand grenade: explosive, blast (radius x 0.5 + 1) x its maximum.
    Weapon* grenade(int32_t blast) {
        Weapon* w = gun("explode");
        w->maximumDamage = blast;
        return w;
    }
    // A stack of explosive rounds.
    Ammo* rockets(int32_t count) {
        Ammo* a = Ammo::create();
        a->itemType = a->displayName = "Rockets";
        a->baseDamage = "explode";
        a->calibreName = "Rocket";
        a->setQuantity(count);
        return a;
    }

    // A stack of rounds of the calibre.
    static Ammo* rounds(const char* calibre, int32_t n) { return weapon_kit::rounds(calibre, n); }
    // Puts count of the item into the actor's pack.
    static void pack(Actor& a, Entity* item, int32_t count) { ASSERT_TRUE(weapon_kit::pack(a, item, count)); }

    CombatMessage hit(Actor& by, Actor& on, Entity* weapon, int32_t amount) {
        CombatMessage m;
        m.attacker = EntityHandle(&by);
        m.target = EntityHandle(&on);
        m.weapon = weapon ? EntityHandle(weapon) : EntityHandle();
        m.origin = by.position;
        m.aimPoint = on.position;
        m.amount = amount;
        m.rounds = 1;
        return m;
    }

    // The reason keys reported for the actor, in order: each key's notice
    // text is the key itself.
    void watchReasons(std::initializer_list<const char*> keys) {
        for (const char* k : keys) language.reasonText.insert(String("ent_") + k, String(k));
    }
    std::vector<std::string> reasonsFor(Actor& a) {
        std::vector<std::string> keys;
        const std::string head = "entityNotice " + RecordingHandler::h(EntityHandle(&a)) + " ";
        for (const std::string& c : handler.calls) {
            if (c.rfind(head, 0) != 0) continue;
            const std::string rest = c.substr(head.size());
            keys.push_back(rest.substr(0, rest.find(' ')));
        }
        return keys;
    }

    int32_t countOf(const char* className) {
        // Entities destroyed this tick still hold slots: count the live ones.
        std::vector<EntityHandle> all;
        world.collectLiveEntities(all);
        int32_t n = 0;
        for (EntityHandle h : all) {
            Entity* e = world.entityFromHandle(h);
            n += !e->deleted && e->className == className;
        }
        return n;
    }

    // Live entities of the class put down at the point (moving a stack
    // makes a new entity of it, so tests look by class and place; items
    // without a sprite have no footprint to register on the map).
    int32_t onGround(const char* className, const Vec3& at) {
        std::vector<EntityHandle> all;
        world.collectLiveEntities(all);
        int32_t n = 0;
        for (EntityHandle h : all) {
            Entity* e = world.entityFromHandle(h);
            n += !e->deleted && e->className == className && e->position == at;
        }
        return n;
    }
    // The class names of the actor's pack, in order.
    std::vector<std::string> packOf(Actor& a) {
        std::vector<std::string> names;
        for (EntityHandle h : a.contents()) names.push_back(world.entityFromHandle(h)->className.c_str());
        return names;
    }

    RecordingHandler handler;
    EffectRecorder effects;
    std::vector<RecordingBrain*> brains;
};

}  // namespace actor_damage
