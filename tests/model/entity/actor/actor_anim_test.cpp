// The actor's sprite, actions, stance steps, sequence ends, getting up and
// body-state queries, on a floor with a sprite written at test time.
#include <gtest/gtest.h>

#include "actor_motion_kit.h"
#include "model/core/action_result.h"
#include "model/core/character_sprite.h"
#include "support/warning_capture.h"

namespace {

using actor_motion::ActorMotionTest;

using AnimTest = ActorMotionTest;

// The box height follows from the sprite's standing height and the selected stance. A sprite that
// cannot be loaded must leave the actor with its old one, not without any.
TEST_F(AnimTest, SpriteSelectionSetsTheBoxAndKeepsTheOldSpriteOnFailure) {
    Actor* a = standingActor();
    EXPECT_EQ(a->standHeight, 9);
    EXPECT_EQ(a->bounds.y1 - a->bounds.y0, 9);
    EXPECT_FLOAT_EQ(a->centreOffset.x, -0.25f);

    // Written directly, without a stance step: setSprite reads the selected stance to size the
    // box, and no sequence has to be played for it.
    a->selectedStance_ = 1;
    ASSERT_TRUE(a->setSprite(String("actor.spr")));
    EXPECT_EQ(a->bounds.y1 - a->bounds.y0, 5);  // round(9 x 0.5555556)
    a->selectedStance_ = 2;
    ASSERT_TRUE(a->setSprite(String("actor.spr")));
    EXPECT_EQ(a->bounds.y1 - a->bounds.y0, 2);  // round(9 x 0.2222222)
    a->selectedStance_ = 0;

    // The call succeeds because the old sprite is set again, so the return value does not tell
    // that the wanted file was missing. Only the sprite name and the warnings do.
    WarningCapture warnings;
    EXPECT_TRUE(a->setSprite(String("missing.spr")));  // the old one, set again
    EXPECT_EQ(a->spriteName, String("actor.spr"));
    // Counts the lines instead of just looking for one: setting the old sprite again must not
    // report the missing file a second time.
    int said = 0;
    for (const std::string& line : warnings.all()) said += line.find("is fucked: missing.spr") != std::string::npos;
    EXPECT_EQ(said, 1);
    EXPECT_TRUE(warnings.saw("The sprite selected for"));

    // The old sprite set again keeps the stance box: a crouching actor whose
    // new sprite is missing (a loaded game's race sprite) stays crouched.
    a->selectedStance_ = 1;
    // Gives the actor a crouched box before the failing call. The box must be worked out from the
    // standing height of 9 again; scaling the current height of 5 would shrink it further.
    ASSERT_TRUE(a->setSprite(String("actor.spr")));
    EXPECT_TRUE(a->setSprite(String("missing.spr")));
    EXPECT_EQ(a->bounds.y1 - a->bounds.y0, 5);
    EXPECT_EQ(a->standHeight, 9);
}

TEST_F(AnimTest, EmptyNameTakesTheCharacterSpriteFile) {
    Actor* a = standingActor();
    // With an empty name the file is chosen from the gender, the item type and "None", so the test
    // asks the same function for the name it has to write.
    const String expected = CharacterSprite::fileName(a->genderName(), a->itemType, String("None"));
    ASSERT_FALSE(expected.isEmpty());
    // This sprite is 12 high, not 9 like the fixture's, so the standing height proves that the new
    // file was really read.
    data.write(expected.c_str(), actor_motion::actorSpriteBytes(actor_motion::actorSequences(), 2, 12, 2));
    ASSERT_TRUE(a->setSprite(String()));
    EXPECT_EQ(a->spriteName, expected);
    EXPECT_EQ(a->standHeight, 12);
}

// A request for prone is carried out one step at a time: the first step starts at once,
// wantedStance keeps the goal, and the end of each sequence starts the next. The posture changes
// when a step starts, not when its sequence ends.
TEST_F(AnimTest, ProneFromStandingCrouchesFirstAndAppliesDeltasOnce) {
    Actor* a = standingActor();
    // A copy, while the later name for the current attributes is a reference. The differences
    // below therefore follow the actor as its stance changes.
    const Attributes before = a->attributes.current;
    a->requestStance(String("Prone"));
    EXPECT_EQ(a->sequenceName, String("StandCrouch"));
    EXPECT_EQ(a->posture, String("Crouch"));
    EXPECT_EQ(a->wantedStance, 2);
    EXPECT_EQ(a->selectedStance_, 0);
    EXPECT_EQ(a->bounds.y1 - a->bounds.y0, 5);
    const Attributes& now = a->attributes.current;
    EXPECT_EQ(now.derived[Derived::armorClass] - before.derived[Derived::armorClass], 2);
    EXPECT_EQ(now.skills[Skills::smallGuns] - before.skills[Skills::smallGuns], 5);
    EXPECT_EQ(now.skills[Skills::unarmed] - before.skills[Skills::unarmed], -30);

    finishSequence(*a);
    EXPECT_EQ(a->sequenceName, String("CrouchProne"));
    EXPECT_EQ(a->posture, String("Prone"));
    EXPECT_EQ(a->selectedStance_, 0);  // a request never changes it
    // 4 and not 6: the crouching bonus of 2 is taken away before the prone one is added.
    EXPECT_EQ(now.derived[Derived::armorClass] - before.derived[Derived::armorClass], 4);

    // Back up through "Crouch": every delta is taken away again.
    a->standUp(true);
    // One finished sequence is enough for two steps, since standUp has already started the first
    // and its end starts the second.
    finishSequence(*a);
    EXPECT_EQ(a->posture, String("Stand"));
    EXPECT_EQ(a->selectedStance_, 0);
    EXPECT_EQ(now.derived[Derived::armorClass], before.derived[Derived::armorClass]);
    EXPECT_EQ(now.skills[Skills::unarmed], before.skills[Skills::unarmed]);
}

// A step is taken only when the new footprint fits. A refused one must leave both the posture and
// the selected stance alone, or the actor would later try to reach a stance it cannot take.
TEST_F(AnimTest, AStepWhoseFootprintDoesNotFitIsNotTaken) {
    Actor* a = standingActor();
    a->canCrouch = 0;  // no crouched footprint at all
    a->lowerStance(true);
    EXPECT_EQ(a->posture, String("Stand"));
    EXPECT_EQ(a->selectedStance_, 0);

    // Crouched under a low ceiling: standing up does not fit.
    a->canCrouch = 1;
    a->lowerStance(true);
    ASSERT_EQ(a->posture, String("Crouch"));
    // The block hangs from height 10 to 12 above the actor. The crouched box of 5 units stays
    // clear of it, while the standing one of 9 would reach into it.
    route_table::placeBlock(world.map, MapBox{-8, 10, -8, 8, 12, 8});
    a->raiseStance(true);
    EXPECT_EQ(a->posture, String("Crouch"));
    EXPECT_EQ(a->selectedStance_, 1);
}

TEST_F(AnimTest, ChangePostureWithoutPointsInTurnsIsRefused) {
    Actor* a = standingActor();
    a->status_.actionPoints = 0.5f;
    // Set ahead to show the clean-up: a refused change puts the selected stance back to the one
    // the actor is really in, here from 2 to 0.
    a->selectedStance_ = 2;
    // In turns, a change that cannot be paid for is refused with badAP and an amount of -1.
    world.realTime = 0;
    const ActionResult r = a->changePosture(String("Prone"));
    EXPECT_EQ(r.flags, uint32_t(ActionResult::badAP));
    EXPECT_EQ(r.amount, -1);
    EXPECT_EQ(a->selectedStance_, 0);
    EXPECT_EQ(a->posture, String("Stand"));
    world.realTime = 1;
    EXPECT_EQ(a->changePosture(String("Stand")).flags, 0u);  // already there
}

// A sequence name is the posture followed by the action, so "Walk" while standing plays
// "StandWalk". When the sprite lacks that sequence the action is cleared too, so the actor counts
// as idle.
TEST_F(AnimTest, ActionsAndTheirFallbacks) {
    Actor* a = standingActor();
    a->playAnimation(String("Walk"), String());
    EXPECT_EQ(a->sequenceName, String("StandWalk"));
    // A missing sequence takes the plain posture one.
    a->playAnimation(String("Dance"), String());
    EXPECT_EQ(a->currentAction, String());
    EXPECT_EQ(a->sequenceName, String("Stand"));

    a->lowerStance(true);
    finishSequence(*a);
    a->lowerStance(true);
    finishSequence(*a);
    ASSERT_EQ(a->posture, String("Prone"));
    // There is no running while prone: the action becomes "Walk" and the running flag is cleared,
    // so flag and action agree.
    a->running = 1;
    a->playAnimation(String("Run"), String());
    EXPECT_EQ(a->currentAction, String("Walk"));
    EXPECT_EQ(a->sequenceName, String("ProneWalk"));
    EXPECT_EQ(a->running, 0);

    // Dead: nothing changes any more.
    Actor* d = standingActor(3.0f);
    // The second argument sets the posture as well, which gives the sequence "DeathDeath". From
    // then on a new action is ignored.
    d->playAnimation(String("Death"), String("Death"));
    EXPECT_EQ(d->posture, String("Death"));
    EXPECT_EQ(d->sequenceName, String("DeathDeath"));
    d->playAnimation(String("Walk"), String());
    EXPECT_EQ(d->currentAction, String("Death"));
    // The actor is marked for dying when the death sequence ends, not when it starts.
    finishSequence(*d);
    EXPECT_EQ(d->makeDead, 1);
    EXPECT_EQ(d->sequenceEnded, 1);
}

TEST_F(AnimTest, MagicOnALowTargetIsPlayedLowAndStoredPlain) {
    Actor* a = standingActor();
    Actor* low = standingActor(2.0f);
    // Four units high instead of nine makes the target low. The actor finds it through useTarget,
    // so that has to be set before the action is played.
    low->bounds.y1 = low->bounds.y0 + 4;
    a->useTarget = low->selfHandle;
    // The sprite has "StandMagiclow" but no "StandMagic", so playing the plain name would fall
    // back to "Stand" and fail the check.
    data.write("magic.spr", actor_motion::actorSpriteBytes({{"default", {0}}, {"StandMagiclow", {0, 1, 2}},
                                                            {"Stand", {0, -4}}}, 2, 9, 2));
    ASSERT_TRUE(a->setSprite(String("magic.spr")));
    a->playAnimation(String("Magic"), String());
    EXPECT_EQ(a->sequenceName, String("StandMagiclow"));
    EXPECT_EQ(a->currentAction, String("Magic"));
}

TEST_F(AnimTest, TurretWithoutItsSequencesEndsWithoutRecursion) {
    Actor* t = standingActor();
    // The item type and the armed flag lead into the turret's own fallback, which tries "Armed"
    // when an attack sequence is missing. As that is missing too, the search must end at the plain
    // posture instead of starting over.
    t->itemType = "GunTurret01";
    t->turretArmed = 1;
    t->playAnimation(String("Attack2"), String());  // neither it nor "Armed" exists
    EXPECT_EQ(t->currentAction, String());
    EXPECT_EQ(t->sequenceName, String("Stand"));
}

// Rounds and damage each have a threshold. Five acid rounds give "Riddled" at only 3 damage, while
// one round of 30 gives "Bighole"; three fire rounds for 19 reach neither. The bloody flag brings
// the special death even at 1 damage.
TEST_F(AnimTest, DeathTypes) {
    struct Case {
        int32_t rounds, damage;
        const char* type;
        bool bloody;
        const char* expected;
    };
    const Case cases[] = {
        {1, 5, "normal", false, ""},       {1, 25, "fire", false, "Fire"},
        {5, 3, "acid", false, "Riddled"},  {1, 20, "explode", false, "Explode"},
        {4, 1, "energy", false, "Cutinhalf"}, {1, 30, "electric", false, "Electrify"},
        {1, 30, "plasma", false, "Melt"},  {1, 30, "acid", false, "Bighole"},
        {1, 1, "plasma", true, "Melt"},    {3, 19, "fire", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.damage));
        EXPECT_EQ(Actor::chooseDeathType(c.rounds, c.damage, String(c.type), c.bloody), String(c.expected));
    }
}

TEST_F(AnimTest, AfterAnAttackTheActorQueuesItsOwnPosture) {
    Actor* a = standingActor();
    // The selected stance now differs from the posture, which is still standing. The attack leaves
    // that open, and it is settled only once the actor is idle again.
    a->selectedStance_ = 1;
    a->playAnimation(String("Attack"), String());
    finishSequence(*a);  // the attack ends: the actor is idle, held
    ASSERT_EQ(a->currentAction, String());
    a->onSequenceEnd();  // its posture sequence ends
    EXPECT_TRUE(a->orders.empty());  // started at once
    EXPECT_EQ(a->posture, String("Crouch"));
    EXPECT_EQ(a->sequenceName, String("StandCrouch"));
    EXPECT_LT(a->actionPoints(), 10.0f);  // paid as a posture change
}

TEST_F(AnimTest, FallsAndGettingUp) {
    Actor* a = standingActor();
    // Without points for "getup" a forward fall does nothing more.
    a->status_.actionPoints = 0.5f;
    a->playAnimation(String("Fallforward"), String());
    // getUp is called directly for each step here, so the chain of fall, lying, rising and idling
    // can be followed without playing the sequences.
    a->getUp();
    EXPECT_EQ(a->currentAction, String("Fallforward"));

    // Knocked out for good: down it stays.
    a->status_.actionPoints = 10.0f;
    a->unconscious = 1;
    a->unconsciousTime = -1.0f;
    a->playAnimation(String("Fallback"), String());
    a->getUp();
    EXPECT_EQ(a->currentAction, String("Fallenback"));
    // Repeated calls must change nothing while the actor is out, or it would rise after enough
    // sequence ends.
    for (int i = 0; i < 3; ++i) a->getUp();
    EXPECT_EQ(a->currentAction, String("Fallenback"));
    EXPECT_TRUE(a->isImmobile(true));

    // Woken: it gets up and is idle afterwards.
    a->unconscious = 0;
    a->unconsciousTime = 0.0f;
    a->getUp();
    EXPECT_EQ(a->currentAction, String("Getupback"));
    a->getUp();
    EXPECT_EQ(a->currentAction, String());
    // The idle hold lasts a fifth of a second for each action point left, so 10 points would hold
    // it for 2 seconds from the current tick.
    EXPECT_FLOAT_EQ(a->sequenceHoldTime, a->actionPoints() * 0.2f + world.tickTime);

    // Idle: a breath, slowed by trunc(2 x AP) milliseconds a frame.
    a->status_.actionPoints = 3.7f;
    // 3.7 points doubled are 7.4, cut to 7 milliseconds on top of the default delay.
    a->getUp();
    EXPECT_EQ(a->currentAction, String("Breathe"));
    EXPECT_EQ(a->sequenceDelay, Entity::defaultSequenceDelay + 7);
}

// One leg or the torso alone does not stop the actor; both legs, or torso and groin together, make
// it immobile.
TEST_F(AnimTest, BodyStateQueries) {
    Actor* a = standingActor();
    enum { torso = 1, head = 2, eyes = 3, rArm = 4, lArm = 5, groin = 6, lLeg = 7, rLeg = 8 };
    struct Case {
        std::vector<int> injured;
        bool ignores;  // trait 22
        const char* expect;  // rLeg lLeg rArm lArm blind winded concussed immobile, honour false then true
    };
    const Case cases[] = {
        {{}, false, "00000000/00000000"},
        {{rLeg}, false, "10000000/10000000"},
        {{rLeg, lLeg}, false, "11000001/11000001"},
        {{rLeg, lLeg}, true, "00000000/11000001"},
        {{eyes, head, rArm, lArm}, false, "00111010/00111010"},
        {{torso}, false, "00000100/00000100"},
        {{torso, groin}, false, "00000101/00000101"},
        {{torso, groin}, true, "00000000/00000101"},
    };
    for (const Case& c : cases) {
        // The same actor serves all cases, so the injuries of the case before have to be cleared
        // first.
        a->injured.fill(0);
        for (int i : c.injured) a->injured[size_t(i)] = 1;
        a->attributes.current.oTraits[OTraits::ignoresInjuries] = c.ignores ? 1 : 0;
        std::string got;
        // With false, the trait hides the injuries from the answers; with true, they are reported
        // in spite of it. For an actor without the trait both halves are the same.
        for (bool honour : {false, true}) {
            if (honour) got += "/";
            // The calls stand in the order of the digits in the expected strings, so a query added
            // or moved here changes what each digit means.
            for (bool b : {a->isCrippledRightLeg(honour), a->isCrippledLeftLeg(honour), a->isCrippledRightArm(honour),
                           a->isCrippledLeftArm(honour), a->isBlind(honour), a->isWinded(honour),
                           a->isConcussed(honour), a->isImmobile(honour)})
                got += b ? "1" : "0";
        }
        SCOPED_TRACE(c.expect);
        EXPECT_EQ(got, c.expect);
    }
}

// Both weight limits are exclusive: 125 still lets the actor move and 126 does not.
TEST_F(AnimTest, WeightRunningAndHealthBands) {
    Actor* a = standingActor();
    actor_motion::WeightEntity* item = wornWeight(*a);
    item->w = 126.0f;
    EXPECT_TRUE(a->isImmobile(true));
    EXPECT_TRUE(a->isEncumbered());
    item->w = 125.0f;
    EXPECT_FALSE(a->isImmobile(true));
    item->w = 100.9f;  // truncated to 100: not above the limit
    EXPECT_FALSE(a->isEncumbered());

    world.gameMs = 20000;
    // A run counts as recent for less than 10000 milliseconds of game time, so 9999 is still
    // recent and exactly 10000 is not.
    a->timeSinceRun = 20000 - 9999;
    EXPECT_TRUE(a->ranRecently());
    a->timeSinceRun = 20000 - 10000;
    EXPECT_FALSE(a->ranRecently());

    for (int32_t hp : {10, 5, 1}) {
        a->status_.hitPoints = hp;
        EXPECT_EQ(a->conditionText(), Tables::healthStatus(float(hp) / 10.0f));
    }
    // The dead are named dead, never "near death".
    a->status_.hitPoints = 0;
    // A fraction of 0 would give the last health band, so the dead have to be told apart before
    // the bands are asked.
    EXPECT_EQ(a->conditionText(), Tables::deadStatus);
    a->status_.hitPoints = 10;
}

// Concealment is a separate entity that the actor reaches through sneakLink. It is attached to the
// actor and due to think one millisecond of game time later. Ending it also makes the actor fade
// back in.
TEST_F(AnimTest, SneakingMakesAndEndsTheSneakLink) {
    Actor* a = standingActor();
    a->setSneaking(true);
    ASSERT_TRUE(a->isConcealed());
    Entity* sneak = world.entityFromHandle(a->sneakLink);
    EXPECT_EQ(sneak->className, String("Sneak"));
    EXPECT_EQ(sneak->attached, a->selfHandle);
    EXPECT_EQ(sneak->nextGameThink, world.gameMs + 1);
    a->setSneaking(false);
    EXPECT_FALSE(a->isConcealed());
    EXPECT_TRUE(a->renderFlags & Entity::RENDER_FADE_IN);
}

// The sneak belongs to its actor: destroyed with it, not left over in the
// table until the World's teardown reports it as a leak.
TEST_F(AnimTest, AnActorDestroyedWhileSneakingTakesItsSneakWithIt) {
    Actor* a = standingActor();
    a->setSneaking(true);
    // The handle is copied out before the actor is destroyed, since its own field must not be read
    // afterwards. Lookups go through a second copy, which leaves this one as it was for the last
    // check.
    const EntityHandle sneak = a->sneakLink;
    EntityHandle probe = sneak;
    ASSERT_EQ(world.entityFromHandle(probe)->className, String("Sneak"));
    EXPECT_TRUE(a->owns(sneak));
    a->destroy();
    // Destroyed entities are removed when the deletes are flushed, so the handle is looked up
    // after that. A handle to something gone gives the null entity, not a null pointer.
    world.flushDeletes();
    probe = sneak;
    EXPECT_EQ(world.entityFromHandle(probe), world.nullEntity);
}

}  // namespace
