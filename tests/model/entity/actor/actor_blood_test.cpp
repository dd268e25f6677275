// Blood on real actors: the trail a badly hurt walker leaves, drawn on its
// movement ticks, and the corpse mark a finished death lays.
#include <gtest/gtest.h>

#include "actor_motion_kit.h"
#include "model/entity/usable/combat_fx.h"

namespace {

using actor_motion::ActorMotionTest;

class BloodTest : public ActorMotionTest {
protected:
    // The live combat effects of the state lying under or on the actor.
    int32_t effects(const Actor& a, int32_t state) {
        std::vector<EntityHandle> all;
        world.collectLiveEntities(all);
        int32_t n = 0;
        for (EntityHandle h : all) {
            auto* fx = dynamic_cast<CombatFX*>(h.getEntity());
            if (fx && !fx->deleted && fx->state == state && fx->attached == a.selfHandle) ++n;
        }
        return n;
    }
};

TEST_F(BloodTest, AWalkerBelowATenthOfItsHitPointsBleedsOnTheDrawsThatSaySo) {
    for (int32_t hp : {100, 9}) {
        SCOPED_TRACE(hp);
        Actor* a = standingActor(0.0f, 0.0f, 1000);
        setDerived(*a, Derived::maxHitPoints, 100);
        a->status_.hitPoints = hp;
        int32_t expected = 0, ticks = 0;
        for (int i = 0; i < 1000; ++i) {
            if (!a->path) {
                a->position = Vec3(0.0f, 1.0f, 0.0f);
                a->updateMapBounds();
                ASSERT_TRUE(a->moveTo(Vec3(1.5f, 1.0f, 0.0f), false, 0.0f, 1.0f, 0));
            }
            Random next = world.randomState;
            const uint32_t seed = next.seed();
            const bool low = next.draw() % 100 <= 10;
            const int32_t before = effects(*a, CombatFX::FadingPool);
            a->updateMovement();
            // Only a tick that moves draws (one draw, then the pool's own).
            const bool bleeds = low && world.randomState.seed() != seed;
            ticks += world.randomState.seed() != seed;
            const int32_t made = effects(*a, CombatFX::FadingPool) - before;
            if (hp < 10 && bleeds) ++expected;
            ASSERT_EQ(made, hp < 10 && bleeds ? 1 : 0) << "tick " << i;
        }
        EXPECT_GE(ticks, 400);  // half the ticks walk, the others plan
        if (hp < 10) {
            EXPECT_GT(expected, 20);  // about one walking tick in nine bleeds
        }
        a->destroy();
    }
}

TEST_F(BloodTest, AFinishedDeathLaysOneCorpseMark) {
    struct Case {
        const char* name;
        const char* deathType;
        const char* race;
        int32_t marks;
    } cases[] = {{"plain death", "", "Human", 1}, {"death type set", "Fire", "Human", 0}, {"dummy", "", "Dummy", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actor* a = standingActor();
        a->status_.hitPoints = 0;
        a->posture = "Death";
        a->deathType = c.deathType;
        a->itemType = c.race;
        a->onSequenceEnd();
        EXPECT_EQ(effects(*a, CombatFX::CorpsePool), c.marks);
    }
}

}  // namespace
