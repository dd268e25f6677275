// The Attack behaviour with real actors, weapons and cover: when it fires,
// how it moves instead by tactic and weapon, reloading and hand swaps, and
// what it does after a refused attack.
#include <gtest/gtest.h>

#include "behaviour_kit.h"
#include "model/entity/ai/game-event.h"
#include "model/entity/usable/consumable.h"

namespace {

using behaviour_test::BehaviourTest;
using behaviour_test::knifeMode;
using behaviour_test::magazineMode;
using behaviour_test::rifleMode;

class AttackStepTest : public BehaviourTest {
protected:
    void SetUp() override {
        BehaviourTest::SetUp();
        standOff(10.0f);
        brain->visibleEntities.push_back(foe->selfHandle);
        leader = controllerOf(raiders);
    }
    // The brain has the target in sight and fires on it when the step
    // starts an attack.
    bool fired() const { return body->currentAction == "Attack" && body->outgoingMessage.target == foe->selfHandle; }
    // A seen target long ago: the Controller no longer says combat starts.
    void calmController() {
        GameEvent seen("seeTarget", body->selfHandle, foe->selfHandle, foe->position, 1.0f);
        seen.time = 0;
        leader->eventQueue.push_back(seen);
    }

    Controller* leader = nullptr;
};

TEST_F(AttackStepTest, WithoutATargetItWaitsOnlyWhileCombatStarts) {
    brain->target.clear();
    brain->visibleEntities.clear();
    EXPECT_EQ(brain->attackStep(1.0f), 0.5f);
    calmController();
    EXPECT_EQ(brain->attackStep(1.0f), 0.0f);
}

TEST_F(AttackStepTest, FiresOrMovesByTacticProbeAndWeapon) {
    enum Move { None, Toward, Away, Side };
    struct Case {
        const char* what;
        const char* tactic;
        bool knife;
        float targetZ;
        bool cover;  // a block in front of the target (the probe holds)
        bool firstStrike;
        int32_t skill;  // 10 keeps the chance below 30
        bool fires;
        Move move;
    };
    const Case cases[] = {
        {"hold, probe holds: fires", "Hold", false, 10.0f, true, false, 80, true, None},
        {"hold, first strike within 5: backs off", "Hold", false, 4.5f, true, true, 80, false, Away},
        {"hold within 5 without the first strike: fires", "Hold", false, 4.5f, true, false, 80, true, None},
        {"retreat, first strike within 10: backs off", "Retreat", false, 8.0f, true, true, 80, false, Away},
        {"advance is never close: fires", "Advance", false, 4.5f, true, true, 80, true, None},
        {"advance out of range: advances", "Advance", false, 25.0f, false, false, 80, false, Toward},
        {"a knife out of reach: closes in", "Hold", true, 10.0f, true, false, 80, false, Toward},
        {"hold, a poor chance and no cover: fires from where it stands", "Hold", false, 16.0f, false, false, 10, true,
         None},
        {"flank, a poor chance behind cover: flanks", "Flank", false, 16.0f, true, false, 10, false, Side},
        {"flank, probe fails: fires", "Flank", false, 16.0f, false, false, 80, true, None},
    };
    float ox = -100.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ox += 22.0f;
        body->stopMoving(true);
        body->playAnimation(String("Breathe"), String());
        body->outgoingMessage = CombatMessage();
        place(*body, ox, 0.0f);
        place(*foe, ox, c.targetZ);
        if (c.cover) cover(ox - 0.5f, c.targetZ - 2.5f, ox + 0.5f, c.targetZ - 1.5f, 1.6f);
        world.sightCache = SightCache();
        arm(*body, weapon(c.knife ? knifeMode : rifleMode));
        skilled(*body, c.skill);
        brain->tacticName = c.tactic;
        brain->postLoad();
        brain->useCover = 0;
        brain->firstStrike = c.firstStrike ? 1 : 0;
        brain->engaged = 0;
        brain->goalPosition = Vec3();
        body->status_.actionPoints = 10.0f;
        const float v = brain->attackStep(1.0f);
        EXPECT_EQ(v, c.move == None ? 1.0f : brain->targetRating);
        EXPECT_EQ(fired(), c.fires);
        EXPECT_EQ(underWay(*body), c.move != None);
        if (c.move == None) continue;
        EXPECT_FALSE(brain->firstStrike);  // set off by the move
        // The walker faces where it goes.
        const Vec3 to = body->facing();
        if (c.move == Toward) {
            EXPECT_GT(to.z, 0.5f);
        } else if (c.move == Away) {
            EXPECT_LT(to.z, -0.5f);
        } else {
            EXPECT_GT(std::fabs(to.x), 0.3f);
        }
    }
}

TEST_F(AttackStepTest, ReloadsAndSwapsHandsOnAnEmptyWeapon) {
    // An empty rifle with rounds in the pack: the step reloads.
    Weapon* rifle = weapon(magazineMode, "9mm", 0);
    rifle->magazine = rounds("9mm", 0)->selfHandle;
    arm(*body, rifle);
    pack(*body, rounds("9mm", 12), 12);
    cover(-0.5f, 7.5f, 0.5f, 8.5f, 1.6f);
    body->playAnimation(String("Breathe"), String());
    EXPECT_EQ(brain->attackStep(1.0f), 1.0f);
    EXPECT_TRUE(body->activeWeaponReady());
    EXPECT_FALSE(fired());
    EXPECT_EQ(body->activeHand(), Actor::Hand1);
    // Nothing left to load: the other hand.
    Weapon* dry = weapon(magazineMode, "7mm", 0);
    dry->magazine = rounds("7mm", 0)->selfHandle;
    arm(*body, dry);
    body->equipped[Actor::Hand2] = weapon(rifleMode)->selfHandle;
    body->playAnimation(String("Breathe"), String());
    brain->busy = 0;
    EXPECT_EQ(brain->attackStep(1.0f), 1.0f);
    EXPECT_EQ(body->activeHand(), Actor::Hand2);
    EXPECT_TRUE(brain->busy);
}

TEST_F(AttackStepTest, ARefusedShotDucksAndRegainsPoints) {
    cover(-0.5f, 7.5f, 0.5f, 8.5f, 1.6f);
    body->playAnimation(String("Breathe"), String());
    body->status_.actionPoints = 0.0f;
    // The first strike with a refusal to fix ducks instead of shooting.
    brain->firstStrike = 1;
    EXPECT_EQ(brain->attackStep(1.0f), 1.0f);
    EXPECT_EQ(body->posture, String("Crouch"));
    EXPECT_FALSE(brain->firstStrike);
    EXPECT_FALSE(fired());
    EXPECT_EQ(body->actionPoints(), 0.0f);
    // Later the attack is asked for, refused for want of points: down a
    // step more and the timed regain.
    body->playAnimation(String("Breathe"), String());
    EXPECT_EQ(brain->attackStep(1.0f), 1.0f);
    EXPECT_FALSE(fired());
    EXPECT_EQ(body->posture, String("Prone"));
    EXPECT_GT(body->actionPoints(), 0.0f);
}

TEST_F(AttackStepTest, AFirstStrikeBadlyHurtSometimesPausesToHeal) {
    // A stimpak in the pack. Badly hurt, about three first strikes in ten
    // pause: no shot, the heal is ordered instead; a shot orders nothing.
    // Lightly hurt, the draw is never made and every strike fires.
    Consumable* stim = Consumable::create();
    stim->effectedAttribute = "hitPoints";
    stim->minimum = stim->maximum = 10;
    pack(*body, stim, 1);
    setDerived(*body, Derived::maxHitPoints, 30);
    struct Case {
        int32_t hitPoints;
        bool pauses;  // some strikes pause
    } const cases[] = {{10, true}, {20, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hitPoints);
        int32_t paused = 0;
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            world.randomState.setSeed(seed * 2654435761u);  // spread: small seeds draw small at first
            body->status_.hitPoints = c.hitPoints;
            body->status_.actionPoints = 10.0f;
            body->orders.clear();
            body->stopMoving(true);
            body->playAnimation(String("Breathe"), String());
            body->outgoingMessage = CombatMessage();
            brain->firstStrike = 1;
            brain->engaged = 0;
            brain->useCover = 0;
            EXPECT_EQ(brain->attackStep(1.0f), 1.0f);
            const bool healed = !body->orders.empty();
            EXPECT_NE(fired(), healed) << "seed " << seed;
            if (healed) ++paused;
        }
        if (c.pauses) {
            EXPECT_GT(paused, 4);
            EXPECT_LT(paused, 24);
        } else {
            EXPECT_EQ(paused, 0);
        }
    }
}

TEST_F(AttackStepTest, StartSneakingRunsTheSneakRecordOnlyWhenAllowed) {
    skilled(*body, 100);
    brain->useSneak = 0;
    EXPECT_FALSE(brain->startSneaking());
    EXPECT_FALSE(body->isConcealed());
    brain->useSneak = 1;
    EXPECT_TRUE(brain->startSneaking());
    EXPECT_TRUE(body->isConcealed());
    // Already hidden: nothing more to do.
    EXPECT_TRUE(brain->startSneaking());
}

TEST_F(AttackStepTest, StartClearsThePathAndRatesTheTarget) {
    body->moveTo(Vec3(0.0f, 1.0f, -20.0f), false, 0.0f, 1.0f, 0);
    ASSERT_TRUE(underWay(*body));
    brain->engaged = 1;
    brain->useCover = 0;
    const float v = brain->attackStart(1.0f);
    EXPECT_FALSE(brain->engaged);
    EXPECT_GT(v, 0.0f);
    EXPECT_EQ(v, brain->targetRating);
    EXPECT_EQ(brain->goalPosition, foe->position);
    // A dead target: nothing to start.
    foe->kill(String());
    EXPECT_EQ(brain->attackStart(1.0f), 0.0f);
}

}  // namespace
