#pragma once
// The actor tests' kit: a kit World over an empty map with the game data
// loaded from the rules fixtures, and actors made in it as the game makes
// them (through the registry's "Actor" slot).
#include <gtest/gtest.h>

#include "model/core/game_data.h"
#include "model/entity/actor/actor.h"
#include "model/entity/entity_registry.h"
#include "tests/model/core/rules_test_util.h"
#include "tests/model/world/world_test_kit.h"
#include "tools/path_routes.h"

namespace actor_test {

class ActorWorldTest : public world_test::WorldTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(rules_test::loadGameData());
        ASSERT_TRUE(world.map.create(MapBox{-512, 0, -512, 512, 256, 512}));
    }
    // An actor made in the World through the registry.
    Actor* makeActor() {
        Entity* e = entityRegistry().create(String("Actor"), true);
        auto* actor = dynamic_cast<Actor*>(e);
        EXPECT_NE(actor, nullptr);
        return actor;
    }
    // A living actor with the action-point maximum in its current block.
    Actor* livingActor(int32_t maxAp = 10) {
        Actor* a = makeActor();
        a->status_.hitPoints = 10;
        a->attributes.current.derived[Derived::maxActionPoints] = maxAp;
        return a;
    }
    bool alive(EntityHandle h) { return world.entityFromHandle(h) != world.nullEntity; }
};

}  // namespace actor_test
