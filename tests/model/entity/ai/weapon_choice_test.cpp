// The brain's choices around a shot with real weapons and ammunition: the
// weapon rating, hands, pick-ups and fire modes, the called body location,
// and the posture changes before and after a shot.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "behaviour_kit.h"
#include "model/core/tables.h"

namespace {

using behaviour_test::BehaviourTest;
using behaviour_test::burstMode;
using behaviour_test::knifeMode;
using behaviour_test::Mode;
using behaviour_test::rifleMode;

class ChoiceTest : public BehaviourTest {
protected:
    void SetUp() override {
        BehaviourTest::SetUp();
        standOff(10.0f);
    }
    // A rifle with a single and a burst mode, 30 rounds in it.
    Weapon* burstRifle() { return weapon(behaviour_test::magazineMode, "9mm", 30, &burstMode); }
    // The raider at (x, 0), the foe at (x, z), a wall between them when
    // it is to be out of sight.
    void stage(float x, float z, bool hidden) {
        place(*body, x, 0.0f);
        place(*foe, x, z);
        if (hidden) wall(MapBox{int32_t(x * 4.0f) - 20, 4, 16, int32_t(x * 4.0f) + 20, 40, 20});
        world.sightCache = SightCache();
    }
    void crouch(Actor& a) {
        a.lowerStance(true);
        ASSERT_EQ(a.posture, "Crouch");
    }
};

TEST_F(ChoiceTest, RatingNeedsAUsableLoadableWeapon) {
    // A rifle without ammunition of its own: rated.
    const BaseAI::WeaponRating plain = brain->rateWeapon(body->activeWeapon());
    EXPECT_FALSE(plain.flags & AttackCheck::noAmmunition);
    EXPECT_GT(plain.chance, 0);
    // An empty magazine and nothing to load: unrated.
    Weapon* empty = weapon(behaviour_test::magazineMode, "9mm", 0);
    EXPECT_EQ(brain->rateWeapon(empty->selfHandle).flags, AttackCheck::noAmmunition);
    EXPECT_EQ(brain->rateWeapon(empty->selfHandle).chance, 0);
    // Rounds in the pack: rated again.
    pack(*body, rounds("9mm", 12), 12);
    EXPECT_FALSE(brain->rateWeapon(empty->selfHandle).flags & AttackCheck::noAmmunition);
    // Not a weapon at all.
    EXPECT_EQ(brain->rateWeapon(foe->selfHandle).flags, AttackCheck::noAmmunition);
}

TEST_F(ChoiceTest, AnUnarmedActorTakesTheFartherWeaponInItsOtherHand) {
    Weapon* fists = weapon(knifeMode);
    fists->itemType = "Unarmed";
    arm(*body, fists, Actor::Hand1);
    Weapon* rifle = weapon(rifleMode);
    body->equipped[Actor::Hand2] = rifle->selfHandle;
    EntityHandle chosen;
    brain->chooseFireMode(chosen);
    EXPECT_EQ(body->activeHand(), Actor::Hand2);
    EXPECT_EQ(chosen, rifle->selfHandle);
    // An unusable other weapon (empty, nothing to load) is never taken.
    Weapon* empty = weapon(behaviour_test::magazineMode, "9mm", 0);
    arm(*body, fists, Actor::Hand1);
    body->equipped[Actor::Hand2] = empty->selfHandle;
    brain->chooseFireMode(chosen);
    EXPECT_EQ(body->activeHand(), Actor::Hand1);
    EXPECT_EQ(chosen, fists->selfHandle);
}

TEST_F(ChoiceTest, AWeaponLyingWithinReachIsPickedUp) {
    Weapon* spare = weapon(rifleMode);
    ASSERT_TRUE(spare->setSprite(String("actor.spr")));  // a footprint on the map
    const EntityHandle lying = world.dropItem(spare->selfHandle, 1, Vec3(0.0f, 1.0f, 1.0f));
    ASSERT_FALSE(lying.isNull());
    EntityHandle found;
    brain->findWeaponToPickUp(found, body->contents());
    EXPECT_EQ(found, lying);
    EXPECT_EQ(body->pendingItem, lying);
}

TEST_F(ChoiceTest, AreaModesThatWasteRoundsOrStrikeFriendsGoSingle) {
    world.currentRelations[raiders][raiders] = 1;
    struct Case {
        const char* what;
        int32_t spare;    // rounds in the pack
        int32_t friends;  // raiders standing round the target
        const char* spread;
    };
    const Case cases[] = {
        {"enough rounds, only the enemy", 40, 0, "Burst"},
        {"fewer than 10 rounds to load", 5, 0, ""},
        {"friends in the line of fire", 40, 4, ""},
    };
    float ox = -100.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ox += 40.0f;
        Actor* shooter = raider(ox, 0.0f);
        shooter->itemType = "ZEM";
        Actor* target = member(human, ox, 10.0f);
        target->itemType = "ZEM";
        BaseAI* mind = brainOf(shooter);
        mind->target = target->selfHandle;
        Weapon* w = burstRifle();
        arm(*shooter, w);
        pack(*shooter, rounds("9mm", c.spare), c.spare);
        for (int32_t i = 0; i < c.friends; ++i) member(raiders, ox - 1.5f + float(i), 8.0f);
        EntityHandle chosen;
        mind->chooseFireMode(chosen);
        EXPECT_EQ(chosen, w->selfHandle);
        EXPECT_EQ(w->currentMode().spread, String(c.spread));
    }
}

TEST_F(ChoiceTest, CalledShots) {
    Weapon* aimed = weapon(rifleMode);
    aimed->modes[0].canCallShot = 1;
    arm(*body, aimed);
    setStat(*body, Stats::intelligence, 1);  // never passes the check
    String location("unset");
    // Agility 4 or a chance below 50: an unaimed shot.
    setStat(*body, Stats::agility, 4);
    brain->chooseAimedLocation(location, 90);
    EXPECT_EQ(location, String());
    setStat(*body, Stats::agility, 6);
    brain->chooseAimedLocation(location, 49);
    EXPECT_EQ(location, String());
    // A clever actor passes the check and aims at nothing.
    setStat(*body, Stats::intelligence, 10);
    brain->chooseAimedLocation(location, 90);
    EXPECT_EQ(location, String());
    setStat(*body, Stats::intelligence, 1);
    // A weapon that cannot call shots.
    arm(*body, weapon(rifleMode));
    brain->chooseAimedLocation(location, 90);
    EXPECT_EQ(location, String());
    arm(*body, aimed);

    // The arms: far, against a longer weapon; the hand picks the side.
    place(*foe, 0.0f, 17.0f);
    Weapon* longer = weapon(Mode{.range = 40.0f});
    arm(*foe, longer, Actor::Hand1);
    brain->chooseAimedLocation(location, 60);
    EXPECT_EQ(location, String("Right Arm"));
    arm(*foe, longer, Actor::Hand2);
    brain->chooseAimedLocation(location, 60);
    EXPECT_EQ(location, String("Left Arm"));
    // The head wins over the arms.
    setStat(*body, Stats::agility, 9);
    brain->chooseAimedLocation(location, 90);
    EXPECT_TRUE(location == "Head" || location == "Eyes") << location.c_str();
    // The legs win over the head.
    body->status_.hitPoints = 1;
    brain->chooseAimedLocation(location, 90);
    EXPECT_TRUE(location == "Left Leg" || location == "Right Leg") << location.c_str();
    EXPECT_TRUE(aimed->targeted);

    // None applies: a random location 1 to 8, by name.
    body->status_.hitPoints = 10;
    setStat(*body, Stats::agility, 6);
    place(*foe, 0.0f, 10.0f);
    std::set<std::string> seen;
    for (int32_t i = 0; i < 200; ++i) {
        brain->chooseAimedLocation(location, 60);
        const int32_t index = Tables::bodyLocationIndex(location);
        EXPECT_GE(index, 1);
        EXPECT_LE(index, 8);
        seen.insert(location.c_str());
    }
    EXPECT_EQ(seen.size(), 8u);
}

TEST_F(ChoiceTest, PostureBeforeAShot) {
    struct Case {
        const char* what;
        bool crouched;
        bool knife;
        float targetZ;
        bool wall;   // the target out of sight
        float ap;    // the actor's action points (10 is full)
        float distance;
        bool stands;
    };
    const Case cases[] = {
        {"standing: nothing to do", false, false, 10.0f, false, 10.0f, 0.0f, false},
        {"a melee weapon", true, true, 10.0f, false, 10.0f, 0.0f, true},
        {"the target within 5", true, false, 4.0f, false, 10.0f, 0.0f, true},
        {"a walk of more than 5", true, false, 10.0f, false, 10.0f, 6.0f, true},
        {"a walk of 5 or less", true, false, 10.0f, false, 10.0f, 5.0f, false},
        {"a shot at a target in sight", true, false, 10.0f, false, 10.0f, 0.0f, false},
        {"out of sight with every point", true, false, 10.0f, true, 10.0f, 0.0f, true},
        {"out of sight with points spent", true, false, 10.0f, true, 1.0f, 0.0f, false},
    };
    float ox = -100.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ox += 25.0f;
        stage(ox, c.targetZ, c.wall);
        body->standUp(true);
        body->posture = "Stand";
        if (c.crouched) crouch(*body);
        arm(*body, weapon(c.knife ? knifeMode : rifleMode));
        body->status_.actionPoints = c.ap;
        EXPECT_EQ(brain->adjustPosture(c.distance), c.stands);
        EXPECT_EQ(body->selectedStance(), c.crouched && !c.stands ? 1 : 0);
    }
    // A dead target: up.
    place(*body, 0.0f, 0.0f);
    place(*foe, 0.0f, 10.0f);
    arm(*body, weapon(rifleMode));
    body->standUp(true);
    body->posture = "Stand";
    crouch(*body);
    foe->kill(String());
    EXPECT_TRUE(brain->adjustPosture(0.0f));
}

TEST_F(ChoiceTest, DuckingInARangedFight) {
    struct Case {
        const char* what;
        const char* posture;
        bool knife;
        float targetZ;
        bool wall;
        bool room;
        const char* after;  // the posture after, "" when it did not duck
    };
    const Case cases[] = {
        {"standing: crouches", "Stand", false, 10.0f, false, true, "Crouch"},
        {"crouching: lies down", "Crouch", false, 10.0f, false, true, "Prone"},
        {"prone: no lower", "Prone", false, 10.0f, false, true, ""},
        {"a melee weapon", "Stand", true, 10.0f, false, true, ""},
        {"the target within 5", "Stand", false, 4.0f, false, true, ""},
        {"out of sight", "Stand", false, 10.0f, true, true, ""},
        {"no room to crouch", "Stand", false, 10.0f, false, false, ""},
    };
    float ox = -100.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ox += 25.0f;
        stage(ox, c.targetZ, c.wall);
        body->canCrouch = 1;
        body->posture = "Stand";
        while (!(body->posture == c.posture)) body->lowerStance(true);
        body->canCrouch = c.room ? 1 : 0;
        arm(*body, weapon(c.knife ? knifeMode : rifleMode));
        const bool ducked = brain->duck();
        EXPECT_EQ(ducked, *c.after != 0);
        if (ducked) {
            EXPECT_EQ(body->posture, String(c.after));
        }
    }
    // A dead target: no.
    place(*body, 0.0f, 0.0f);
    body->canCrouch = 1;
    body->posture = "Stand";
    place(*foe, 0.0f, 10.0f);
    foe->kill(String());
    EXPECT_FALSE(brain->duck());
}

}  // namespace
