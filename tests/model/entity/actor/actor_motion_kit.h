#pragma once
// The kit of the actor animation, movement and think tests: the actor kit
// World over a scratch data folder, a floor block, and an actor sprite
// written by the sprite writer at test time with the posture, transition,
// action and fall sequences and per-step walking distances.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor_test_kit.h"
#include "model/core/tables.h"
#include "support/data_folder.h"
#include "tools/sprite_file.h"

namespace actor_motion {

// One sequence: its program and the distance walked per step.
using Seq = sprite_file::Sequence;

// The bytes of a sprite with a box of the size and the sequences.
inline std::string actorSpriteBytes(const std::vector<Seq>& seqs, uint8_t sx, uint8_t sy, uint8_t sz) {
    sprite_file::Recipe recipe;
    recipe.name = "actor";
    recipe.size[0] = sx, recipe.size[1] = sy, recipe.size[2] = sz;
    recipe.origin = Point{0, 0};
    recipe.frames = 4;
    recipe.sequences = seqs;
    return sprite_file::bytes(recipe);
}

// Every sequence the tests play: postures loop, transitions and actions run
// three frames and end; walking loops with 0.1 units a step, running 0.2.
inline std::vector<Seq> actorSequences() {
    std::vector<Seq> seqs = {{"default", {0, -4}}};
    const std::vector<int16_t> once = {0, 1, 2};
    const std::vector<int16_t> loop = {0, 1, 2, -4};
    for (const char* p : {"Stand", "Crouch", "Prone"}) {
        seqs.push_back({p, loop});
        seqs.push_back({.name = std::string(p) + "Walk", .steps = loop, .stepSize = 0.1f});
        seqs.push_back({std::string(p) + "Breathe", once});
    }
    seqs.push_back({.name = "StandRun", .steps = loop, .stepSize = 0.2f});
    for (const char* s : {"StandCrouch", "CrouchProne", "ProneCrouch", "CrouchStand", "StandClimbup",
                          "StandClimbdown", "StandClimb", "StandFallback", "StandFallforward", "StandFallenback",
                          "StandFallenforward", "StandGetupback", "StandGetupforward", "StandAttack", "StandMagic",
                          "StandDeath", "DeathDeath"})
        seqs.push_back({s, once});
    return seqs;
}

// An entity whose weight a test sets, worn to load an actor.
struct WeightEntity : Entity {
    float w = 0.0f;
    float totalWeight() override { return w; }
};

class ActorMotionTest : public actor_test::ActorWorldTest {
protected:
    void SetUp() override {
        ActorWorldTest::SetUp();
        data.write("actor.spr", actorSpriteBytes(actorSequences(), 2, 9, 2));
        floor = route_table::placeBlock(world.map, route_table::floorBlock());
        world.tickTime = 10.0f;
    }

    // A living actor standing on the floor at (x, z), showing the test
    // sprite, with full action points and room to crouch.
    Actor* standingActor(float x = 0.0f, float z = 0.0f, int32_t maxAp = 10) {
        Actor* a = livingActor(maxAp);
        setDerived(*a, Derived::maxActionPoints, maxAp);
        setDerived(*a, Derived::maxHitPoints, 10);
        setDerived(*a, Derived::maxCarryWeight, 100);
        EXPECT_EQ(a->attributes.current.derived[Derived::maxCarryWeight], 100);
        a->status_.actionPoints = float(maxAp);
        a->canCrouch = 1;
        a->position = Vec3(x, 1.0f, z);
        EXPECT_TRUE(a->setSprite(String("actor.spr")));
        a->updateMapBounds();
        return a;
    }

    // A weight the actor wears as armour, 0 until the test sets it.
    WeightEntity* wornWeight(Actor& a) {
        auto* item = new WeightEntity();
        EXPECT_TRUE(world.addEntity(item));
        item->reset();
        a.equipped[Actor::Armour] = item->selfHandle;
        return item;
    }

    // Changes the derived base block and recombines, so the change lasts
    // through the deltas the actor applies.
    template <class Fn>
    static void tune(Actor& a, Fn change) {
        change(a.attributes.derivedBase);
        a.attributes.recombine();
    }

    // A current derived value that lasts through recombination: the
    // derived base block is shifted by what the combination adds.
    static void setDerived(Actor& a, int32_t index, int32_t value) {
        a.attributes.recombine();
        a.attributes.derivedBase.derived[index] += value - a.attributes.current.derived[index];
        a.attributes.recombine();
    }

    // Runs the sequence to its end: steps until the action changes.
    static void finishSequence(Actor& a) {
        const String before = a.currentAction;
        for (int i = 0; i < 8 && a.currentAction == before; ++i) a.stepSequence();
    }

    DataFolder data;
    MapObjectCore* floor = nullptr;
};

}  // namespace actor_motion
