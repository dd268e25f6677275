#pragma once
// The behaviour tests' kit: the brain kit's World, players, floor and AI
// table with the real behaviours in the table (not the recorders), real
// weapons made field by field, cover blocks put on the map as placed map
// objects, and readers of where an actor was sent.
#include <gtest/gtest.h>

#include "brain_test_kit.h"
#include "tests/model/entity/actor/weapon_kit.h"
#include "model/entity/ai/path_planner.h"
#include "model/entity/usable/ammo.h"
#include "model/entity/usable/weapon.h"

namespace behaviour_test {

using weapon_kit::Mode;

// Spends no rounds, so it is always ready.
inline const Mode rifleMode{.usage = 0};
// Spends one round a shot.
inline const Mode magazineMode{};
inline const Mode knifeMode{.rangeClass = "Hand2Hand", .range = 1.5f, .usage = 0, .cost = "Melee", .animation = "Slash"};
inline const Mode burstMode{.usage = 3, .spread = "Burst", .cost = "Ranged Burst", .animation = "Burst"};

class BehaviourTest : public brain_test::AIWorldTest {
protected:
    void SetUp() override {
        AIWorldTest::SetUp();
        // The work, pick-up and unarmed sequences the behaviours play.
        auto seqs = actor_motion::actorSequences();
        for (const char* s : {"StandMagiclow", "StandMagichigh", "CrouchMagic", "ProneMagic", "StandPickup",
                              "StandAttackUnarmedOne", "CrouchAttack", "ProneAttack", "StandReload"})
            seqs.push_back({s, {0, 1, 2}});
        data.write("actor.spr", actor_motion::actorSpriteBytes(seqs, 2, 9, 2));
        // The real behaviours in every row (the recorders come out again
        // when the kit's guard ends).
        BaseAI::registerBehaviours(BaseAI::behaviourTable());
        world.realTime = 1;
        world.randomState.setSeed(4242);
    }

    // A weapon with the mode (a second mode when given); with a calibre it
    // has a magazine of 30 holding the loaded rounds.
    static Weapon* weapon(const Mode& m, const char* calibre = "None", int32_t loaded = 0,
                          const Mode* second = nullptr) {
        Weapon* w = weapon_kit::weapon(m, calibre, loaded, 30, second);
        w->itemType = "Gun";
        return w;
    }
    static Ammo* rounds(const char* calibre, int32_t n) { return weapon_kit::rounds(calibre, n); }
    static void pack(Actor& a, Entity* item, int32_t count) { ASSERT_TRUE(weapon_kit::pack(a, item, count)); }
    // The weapon in the hand, made active.
    static void arm(Actor& a, Weapon* w, int32_t hand = Actor::Hand1) {
        a.equipped[size_t(hand)] = w->selfHandle;
        a.currentHand = uint8_t(hand);
    }

    // Every skill at the value, lasting through recombination.
    static void skilled(Actor& a, int32_t value = 80) {
        a.attributes.recombine();
        for (int32_t i = 0; i < Skills::count; ++i)
            a.attributes.derivedBase.skills[i] += value - a.attributes.current.skills[i];
        a.attributes.recombine();
    }

    // A skilled raider of the Soldier nature with a rifle (a body with art
    // for every weapon), and its brain aimed at the target.
    Actor* raider(float x, float z, Actor* aimedAt = nullptr) {
        Actor* a = member(raiders, x, z);
        a->itemType = "ZEM";
        skilled(*a);
        arm(*a, weapon(rifleMode));
        if (aimedAt) {
            brainOf(a)->target = aimedAt->selfHandle;
            brainOf(a)->targetRating = 0.9f;
        }
        return a;
    }

    // A cover block: a placed map object over the world box (x, z from and
    // to, top at the height), standing on the floor.
    void cover(float x0, float z0, float x1, float z1, float top = 3.0f) {
        wall(MapBox{int32_t(x0 * 4.0f), 4, int32_t(z0 * 4.0f), int32_t(x1 * 4.0f), int32_t(top * 4.0f),
                    int32_t(z1 * 4.0f)});
    }

    static void place(Actor& a, float x, float z) {
        a.position = Vec3(x, 1.0f, z);
        a.updateMapBounds();
    }

    // Where the actor's last move was sent (its goal in world units, as
    // the move put it in quarter units), or (0, 0, 0) without one.
    static Vec3 sentTo(Actor& a) {
        if (!a.path) return Vec3();
        const Integer3& g = a.path->goal;
        return Vec3(float(g.x) * 0.25f - a.centreOffset.x, float(g.y) * 0.25f - a.centreOffset.y,
                    float(g.z) * 0.25f - a.centreOffset.z);
    }
    static bool underWay(Actor& a) { return a.hasPath() || a.isMovingAnimation(); }

    // A human foe up the z axis and a raider at the origin whose brain
    // aims at it.
    void standOff(float foeZ) {
        foe = member(human, 0.0f, foeZ);
        foe->itemType = "ZEM";
        body = raider(0.0f, 0.0f, foe);
        brain = brainOf(body);
    }

    Actor* foe = nullptr;
    Actor* body = nullptr;
    BaseAI* brain = nullptr;
};

}  // namespace behaviour_test
