// The damage intake, death and critical effects of real actors hit with
// real weapons and ammunition through the combat rules: hit points, the
// posted and stored messages, what the brain and its controller hear,
// relations, blood, bodies, credits and every critical effect.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "actor_damage_kit.h"
#include "tests/model/world/draw_seeds.h"

namespace {

using actor_damage::DamageTest;
using actor_damage::ListeningController;
using actor_damage::RecordingBrain;
using world_test::RecordingHandler;

// Two actors face each other across teams 1 and 2: the shooter at x -3, z 4, and the victim at the
// kit's default place with 40 hit points. The relation starts at -5 both ways; tests that need
// another one overwrite it.
class IntakeTest : public DamageTest {
protected:
    void SetUp() override {
        DamageTest::SetUp();
        // The texts nest: the amount text replaces <amount_string> and the number replaces
        // <amount>, so 5 damage logs as "hit for 5 points" and 0 as "hit for no damage". The tests
        // match these results literally, so a change here must be made in them too.
        language.combatText.insert(String("CombatHitTarget"), String("hit for <amount_string>"));
        language.combatText.insert(String("CombatCriticalHitTarget"), String("critical for <amount_string>"));
        language.combatText.insert(String("CombatAmountMultipleDamage"), String("<amount> points"));
        language.combatText.insert(String("CombatAmountNoDamage"), String("no damage"));
        shooter = fighter(1, -3.0f, 4.0f);
        victim = fighter(2);
        pistol = gun();
        hostile(-5);
    }
    // The relation both ways between the squad's team and the other side's.
    void hostile(int8_t r) {
        // The table is indexed by both teams and the two directions are separate entries, so both
        // must be written.
        world.currentRelations[1][2] = r;
        world.currentRelations[2][1] = r;
    }
    int32_t logged(const std::string& text) {
        int32_t n = 0;
        // rfind with position 0 is a starts-with test. The space added after the text makes it end
        // at an argument boundary, and the true or false result is summed as 1 or 0.
        for (const std::string& c : handler.calls) n += c.rfind("logMessage " + text + " ", 0) == 0;
        return n;
    }
    ListeningController* leadVictim() {
        ListeningController* lead = world_test::make<ListeningController>("lead");
        // The controller hears the events of the brain it leads, so it must be hung in before the
        // hit under test.
        brainOf(*victim).leader = EntityHandle(lead);
        return lead;
    }

    Actor* shooter = nullptr;
    Actor* victim = nullptr;
    Weapon* pistol = nullptr;
};

TEST_F(IntakeTest, ACorpseTakesNothing) {
    ListeningController* lead = leadVictim();
    victim->kill(String());
    // Killing the victim makes calls of its own. They are cleared here, so that whatever is found
    // afterwards would come from takeDamage.
    handler.calls.clear();
    CombatMessage m = hit(*shooter, *victim, pistol, 5);
    victim->takeDamage(m);
    EXPECT_EQ(victim->status_.hitPoints, 0);
    // Still the initial 0: a corpse returns before the message is stored.
    EXPECT_EQ(victim->receivedMessage.amount, 0);
    EXPECT_TRUE(handler.calls.empty());
    EXPECT_TRUE(lead->events.empty());
    EXPECT_TRUE(effects.log.empty());
}

TEST_F(IntakeTest, CriticalExtraDamageHurtsWhileTheMessagesKeepTheAmount) {
    Weapon* held = grenade(10);
    // The handle is taken now because the hit destroys the grenade, and the impact entry is looked
    // up by this handle afterwards.
    const EntityHandle heldHandle(held);
    victim->equipped[Actor::Hand1] = heldHandle;
    CombatMessage m = hit(*shooter, *victim, pistol, 5);
    m.critical.hitEffects = CriticalRecord::weaponDamage;
    victim->takeDamage(m);
    // The shot's 5 and the grenade's 10 are both lost: 40 - 15 = 25.
    EXPECT_EQ(victim->status_.hitPoints, 25);
    // The stored copy and the logged text show the 5 that was shot. The extra 10 from the broken
    // weapon reaches only the hit points and the caller's message.
    EXPECT_EQ(victim->receivedMessage.amount, 5);
    EXPECT_EQ(m.amount, 15);  // the caller's message carries the extra
    EXPECT_EQ(logged("critical for 5 points"), 1);
    EXPECT_EQ(effects.count("impact " + RecordingHandler::h(heldHandle)), 1);
    EXPECT_EQ(countOf("Weapon"), 1);  // the grenade went off: only the pistol is left

    // A second hit overwrites the stored message.
    CombatMessage again = hit(*shooter, *victim, pistol, 3);
    victim->takeDamage(again);
    EXPECT_EQ(victim->receivedMessage.amount, 3);
    // The critical flags are replaced along with the amount, so nothing of the first hit lingers.
    EXPECT_EQ(victim->receivedMessage.critical.hitEffects, 0);
}

TEST_F(IntakeTest, ZeroDamageStillPostsRaisesAndKnocksDown) {
    ListeningController* lead = leadVictim();
    CombatMessage m = hit(*shooter, *victim, pistol, 0);
    // The critical effect does not depend on the amount: the victim falls although no hit points
    // are lost.
    m.critical.hitEffects = CriticalRecord::knockOver;
    victim->takeDamage(m);
    EXPECT_EQ(victim->status_.hitPoints, 40);
    EXPECT_EQ(logged("critical for no damage"), 1);
    EXPECT_EQ(lead->events.size(), 1u);
    EXPECT_TRUE(victim->isFallen());
    EXPECT_TRUE(effects.log.empty());  // no wound, no blood
}

TEST_F(IntakeTest, TheBrainsControllerHearsOfAHitFromAnotherTeam) {
    ListeningController* lead = leadVictim();
    world.tickTime = 42.0f;
    // The next think lies well after the tick time of 42, so finding 42 afterwards proves that the
    // hit brought it forward.
    brainOf(*victim).nextEngineThink = 99.0f;
    CombatMessage m = hit(*shooter, *victim, pistol, 5);
    victim->takeDamage(m);
    ASSERT_EQ(lead->events.size(), 1u);
    const GameEvent& e = lead->events[0];
    EXPECT_EQ(e.name, String("tookDamage"));
    EXPECT_EQ(e.subject, EntityHandle(victim));
    EXPECT_EQ(e.other, EntityHandle(shooter));
    // The event carries the place the shot came from, not the place of the actor that was hit.
    EXPECT_EQ(e.position, shooter->position);
    EXPECT_EQ(e.value, 1.0f);
    // The direction runs from the victim to the attacker and is not normalized: its length here is
    // 5.
    EXPECT_EQ(victim->attackDirection, Vec3(-3.0f, 0.0f, 4.0f));
    EXPECT_EQ(brainOf(*victim).nextEngineThink, 42.0f);  // thinks this tick
    EXPECT_EQ(brainOf(*victim).attackers, std::vector<EntityHandle>{EntityHandle(shooter)});

    // A team mate's hit raises nothing and leaves the direction.
    Actor* mate = fighter(2, 5.0f, 5.0f);
    // The mate stands at x 5, z 5, so had this hit been taken into account the stored direction
    // would have changed visibly.
    CombatMessage friendly = hit(*mate, *victim, pistol, 5);
    victim->takeDamage(friendly);
    EXPECT_EQ(lead->events.size(), 1u);
    EXPECT_EQ(victim->attackDirection, Vec3(-3.0f, 0.0f, 4.0f));

    // Without a live controller the brain keeps its think time; a neutral
    // side is not told to the sentry.
    brainOf(*victim).leader = EntityHandle();
    brainOf(*victim).nextEngineThink = 99.0f;
    hostile(0);
    CombatMessage neutral = hit(*shooter, *victim, pistol, 1);
    victim->takeDamage(neutral);
    EXPECT_EQ(brainOf(*victim).nextEngineThink, 99.0f);
    EXPECT_EQ(brainOf(*victim).attackers.size(), 1u);
}

TEST_F(IntakeTest, StuntManTakesAQuarterOffBlastsAndFalls) {
    struct Case {
        int32_t perk;
        const char* type;
        uint16_t critical;
        int32_t amount, lost;
    };
    // The quarter comes off for a blast or a knockOver, given the perk and an amount above 15.
    // Fifteen points are thus lost in two ways: 20 is cut to 15, while 15 itself passes uncut.
    const Case cases[] = {
        {1, "explode", 0, 20, 15},
        {1, "explode", 0, 15, 15},  // only above 15
        {1, "normal", CriticalRecord::knockOver, 20, 15},
        {1, "normal", 0, 20, 20},
        {0, "explode", 0, 20, 20},
        {1, "explode", 0, 21, 15},  // trunc(15.75)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        SCOPED_TRACE(c.type);
        // Each row gets a fresh actor, since perks and lost hit points would carry over to the
        // next one.
        Actor* x = fighter(2);
        x->attributes.base.perks[Perks::stuntMan] = c.perk;
        x->attributes.update();
        // The maximum is pinned after update(), so that the recomputed attributes cannot shift the
        // 40 from which the loss is counted.
        setDerived(*x, Derived::maxHitPoints, 40);
        CombatMessage m = hit(*shooter, *x, gun(c.type), c.amount);
        m.critical.hitEffects = c.critical;
        x->takeDamage(m);
        EXPECT_EQ(40 - x->status_.hitPoints, c.lost);
    }
}

TEST_F(IntakeTest, SpecialDamageTypesAddRadiationOrPoison) {
    for (Actor* x : {victim, fighter(2)}) {
        // With the resistances at 0 the whole amount arrives, so the points gained can be compared
        // with the damage directly.
        setDerived(*x, Derived::radiationResist, 0);
        setDerived(*x, Derived::poisonResist, 0);
    }
    CombatMessage glow = hit(*shooter, *victim, gun("normal", "radiation"), 7);
    victim->takeDamage(glow);
    EXPECT_EQ(victim->status_.radPoints, 7);
    EXPECT_EQ(victim->status_.poisonPoints, 0);

    // A second actor takes the other type, so each of the two can also be checked for having
    // gained none of the opposite points.
    Actor* other = fighter(2);
    setDerived(*other, Derived::poisonResist, 0);
    // The string is matched as it is spelt: with "posion" the 6 damage become 6 poison points. It
    // has to stay identical to the key the intake looks for.
    CombatMessage sting = hit(*shooter, *other, gun("normal", "posion"), 6);
    other->takeDamage(sting);
    EXPECT_EQ(other->status_.poisonPoints, 6);
    EXPECT_EQ(other->status_.radPoints, 0);
}

TEST_F(IntakeTest, Reactions) {
    // Climbing: thrown off the ladder, and the caller sees KnockOver.
    victim->currentAction = "Climb";
    CombatMessage m = hit(*shooter, *victim, pistol, 1);
    victim->takeDamage(m);
    // takeDamage writes the fall into the caller's message, while the stored copy keeps the flags
    // as they came in. Code that needs to know of the fall must look at the message it passed.
    EXPECT_NE(m.critical.hitEffects & CriticalRecord::knockOver, 0);
    EXPECT_EQ(victim->receivedMessage.critical.hitEffects, 0);

    struct Case {
        const char* action;
        const char* race;
        int32_t rounds;
        bool recoils;
    };
    // A recoil takes at least one round, an actor that is not already lying down, and a race that
    // can flinch. Each false row breaks just one of these conditions.
    const Case cases[] = {
        {"", "ZEM", 1, true},
        {"", "ZEM", 0, false},
        {"Fallenback", "ZEM", 1, false},
        {"", "GunTurret01", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        SCOPED_TRACE(c.race);
        Actor* x = fighter(2);
        x->currentAction = c.action;
        x->itemType = c.race;
        CombatMessage shot = hit(*shooter, *x, pistol, 1);
        // The rounds are set by hand: the second row tests a hit that brings no round at all.
        shot.rounds = c.rounds;
        x->takeDamage(shot);
        EXPECT_EQ(x->currentAction == "Recoil", c.recoils);
    }
}

TEST_F(IntakeTest, AHumanPlayersHandlerMarksTheAttacker) {
    // Player 2 is the victim's, so it is the side being hit that must be human for the mark to
    // appear.
    world.players[2].human = 1;
    // The hit names a controller in place of a weapon. The mark must still go to the shooter, not
    // to the trap it used.
    ListeningController* trap = world_test::make<ListeningController>("trap");
    CombatMessage m = hit(*shooter, *victim, trap, 1);
    victim->takeDamage(m);
    int32_t marks = 0;
    for (const std::string& c : handler.calls) {
        if (c.rfind("markEntity", 0) == 0) {
            ++marks;
            EXPECT_EQ(c, "markEntity " + RecordingHandler::h(EntityHandle(shooter)));
        }
    }
    EXPECT_EQ(marks, 1);
    world.players[2].human = 0;
    handler.calls.clear();
    CombatMessage again = hit(*shooter, *victim, pistol, 1);
    victim->takeDamage(again);
    // rfind gives 0 only when the call begins with markEntity, so any other result means that this
    // call is no mark.
    for (const std::string& c : handler.calls) EXPECT_NE(c.rfind("markEntity", 0), 0u);
}

TEST_F(IntakeTest, RelationsSourAfterAHitAndAKill) {
    // A friendly start leaves room to see the relation drop; from the fixture's -5 the steps would
    // be harder to tell apart.
    world.setTeamRelation(8, 2, 1);
    CombatMessage m = hit(*shooter, *victim, pistol, 5);
    victim->takeDamage(m);
    EXPECT_EQ(world.teamRelation(2, 1), 2);  // 8 halves to 4, less 2
    CombatMessage fatal = hit(*shooter, *victim, pistol, 100);
    victim->takeDamage(fatal);
    EXPECT_FALSE(victim->isAlive());
    EXPECT_EQ(world.teamRelation(2, 1), -3);  // a hit (2) and a kill (3)

    Actor* friendOf = fighter(2);
    // The flag belongs to the actor hit. With it set, neither the hit nor the kill moves the
    // relation, although 100 damage against 40 hit points is fatal.
    friendOf->alwaysFriend = 1;
    world.setTeamRelation(8, 2, 1);
    CombatMessage spared = hit(*shooter, *friendOf, pistol, 100);
    friendOf->takeDamage(spared);
    EXPECT_FALSE(friendOf->isAlive());
    EXPECT_EQ(world.teamRelation(2, 1), 8);

    // The other way round, a Controller-led side hitting the squad, does
    // not sour the relation.
    Actor* member = fighter(1);
    Actor* hitter = fighter(2);
    int8_t before[World::teamCount][World::teamCount];
    // The whole table is copied, so a change between any two teams would show, not just one
    // between teams 1 and 2.
    std::memcpy(before, world.currentRelations, sizeof before);
    CombatMessage back = hit(*hitter, *member, pistol, 5);
    member->takeDamage(back);
    EXPECT_EQ(std::memcmp(before, world.currentRelations, sizeof before), 0);
}

// ---- applyDamage ----

TEST_F(IntakeTest, EasyDifficultyHitsControllerLedActorsHarder) {
    options.game.difficulty = 0;
    // On difficulty 0 a damage of 7 costs the victim 10 points, 40 to 30, while the squad's
    // shooter loses just the 7 below. On difficulty 1 the victim also pays 7, which takes it from
    // 30 to 23.
    victim->applyDamage(EntityHandle(shooter), 1, 7, 0, String("normal"), Vec3());
    EXPECT_EQ(victim->status_.hitPoints, 30);
    shooter->applyDamage(EntityHandle(victim), 1, 7, 0, String("normal"), Vec3());
    EXPECT_EQ(shooter->status_.hitPoints, 33);
    options.game.difficulty = 1;
    victim->applyDamage(EntityHandle(shooter), 1, 7, 0, String("normal"), Vec3());
    EXPECT_EQ(victim->status_.hitPoints, 23);
}

TEST_F(IntakeTest, AHardEnoughHitEndsTheSneak) {
    // The missing difference is added to the base so that the current skill lands on 45 whatever
    // the actor started with: from 30, for example, 15 would be added. recombine() carries it over
    // to the current value.
    victim->attributes.derivedBase.skills[Skills::sneak] += 45 - victim->attributes.current.skills[Skills::sneak];
    victim->attributes.recombine();
    ASSERT_EQ(victim->attributes.current.skills[Skills::sneak], 45);
    victim->setSneaking(true);
    ASSERT_TRUE(victim->isConcealed());
    // At a skill of 45 a hit of 4 stays within what the sneaker can bear, and the 5 below does
    // not.
    victim->applyDamage(EntityHandle(shooter), 1, 4, 0, String("normal"), Vec3());
    EXPECT_TRUE(victim->isConcealed());
    victim->applyDamage(EntityHandle(shooter), 1, 5, 0, String("normal"), Vec3());
    EXPECT_FALSE(victim->isConcealed());
}

// Bodies without blood (a dummy, a turret, anything of the "Object" type)
// break leaving none.
TEST_F(IntakeTest, BloodDropsGrowWithTheDamage) {
    struct Case {
        int32_t damage;
        const char* race;
        int32_t spurts, drops;
    };
    // The pools grow much more slowly than the damage: 15 leaves 2, 100 leaves 3 and a million
    // leaves 10. The spurt stays a single one however hard the hit is, and no damage means
    // neither.
    const Case cases[] = {
        {1, "ZEM", 1, 1},      {2, "ZEM", 1, 1},    {15, "ZEM", 1, 2},      {100, "ZEM", 1, 3},
        {1000000, "ZEM", 1, 10}, {15, "Dummy", 0, 0}, {0, "ZEM", 0, 0}, {15, "GunTurret01", 0, 0},
        {15, "Object", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        SCOPED_TRACE(c.race);
        Actor* x = fighter(2);
        x->itemType = c.race;
        // A name missing from the race table gives a negative index, which must not be written
        // into the trait. Such an actor keeps the race it was made with and differs by its
        // itemType alone.
        if (const int32_t race = gameData.getRaceIndex(String(c.race)); race >= 0)
            x->attributes.current.traits[Traits::race] = race;
        // The log is shared by all rows, so it is emptied just before the hit that is counted.
        effects.log.clear();
        x->applyDamage(EntityHandle(shooter), 1, c.damage, 0, String("normal"), Vec3());
        EXPECT_EQ(effects.count("bleed"), c.spurts);
        EXPECT_EQ(effects.count("pool"), c.drops);
    }
}

// ---- Death ----

class DeathTest : public IntakeTest {};

TEST_F(DeathTest, TheBodyLiesFlatWithItsHandsEmptiedIntoItsPack) {
    Weapon* held = gun();
    EntityHandle displaced;
    // The gun goes in through equip() and not by writing the slot, so that the hand and the
    // actor's belongings agree when death moves it to the pack.
    ASSERT_EQ(victim->equip(EntityHandle(held), displaced, Actor::Hand1).flags, 0u);
    victim->selected = 1;
    victim->mapFlags |= 0x10;
    // A copy, because die() changes the bounds in place: the height collapses to zero while the
    // width has to stay.
    const MapBox box = victim->bounds;
    // die() is called directly, without any damage, so only its own work on the body is seen here.
    victim->die(EntityHandle(shooter), 1, 5, String("normal"));

    EXPECT_EQ(victim->posture, String("Death"));
    EXPECT_TRUE(victim->deathType.isEmpty());
    EXPECT_EQ(victim->centreOffset, Vec3(-0.25f, 0.0f, -0.25f));
    EXPECT_EQ(victim->bounds.y1, victim->bounds.y0);
    EXPECT_EQ(victim->bounds.x1 - victim->bounds.x0, box.x1 - box.x0);
    EXPECT_NE(victim->tileFlags & 0x1, 0);
    // Of the two bits under the mask 0x0C, 0x08 must be set and 0x04 clear; the other map flags do
    // not matter to this check.
    EXPECT_EQ(victim->mapFlags & 0x0C, 0x08);
    EXPECT_EQ(victim->selected, 0);
    EXPECT_EQ(victim->equipped[Actor::Hand1], EntityHandle());
    EXPECT_EQ(packOf(*victim), std::vector<std::string>{"Weapon"});
    EXPECT_EQ(onGround("Weapon", victim->position), 0);
    EXPECT_EQ(world.players[2].deathPositions, std::vector<Vec3>{victim->position});
}

TEST_F(DeathTest, BloodyKillersPickTheViolentDeathAndMeltingLeavesNothingToLoot) {
    // The trait sits on the killer, not on the one who dies. The calm actor below is killed in the
    // same way by someone without it and gets an empty death type.
    shooter->attributes.base.oTraits[OTraits::bloodyMess] = 1;
    shooter->attributes.update();
    Weapon* held = gun();
    EntityHandle displaced;
    ASSERT_EQ(victim->equip(EntityHandle(held), displaced, Actor::Hand1).flags, 0u);
    Ammo* spare = rockets(4);
    EntityHandle stack;
    ASSERT_EQ(victim->addToInventory(EntityHandle(spare), stack, 4, 0).flags, 0u);

    victim->die(EntityHandle(shooter), 1, 5, String("plasma"));
    // The first check ties die() to the shared choice of death type, and the next pins the name
    // itself, so a change to that choice is noticed as well.
    EXPECT_EQ(victim->deathType, Actor::chooseDeathType(1, 5, String("plasma"), true));
    EXPECT_EQ(victim->deathType, String("Melt"));
    // Both the gun from the hand and the ammunition from the pack end up on the ground, since a
    // melted body keeps nothing.
    EXPECT_TRUE(victim->contents().empty());
    EXPECT_EQ(onGround("Weapon", victim->position), 1);
    EXPECT_EQ(onGround("Ammo", victim->position), 1);
    Actor* calm = fighter(2);
    calm->die(EntityHandle(fighter(1)), 1, 5, String("plasma"));
    EXPECT_TRUE(calm->deathType.isEmpty());
}

// An actor that writes down its sound events.
class HeardActor : public Actor {
public:
    // The event number is only written down and the base class is not called, so the test sees
    // which sounds were asked for and in what order.
    void playSoundEvent(int32_t event) override { sounds.push_back(event); }
    std::vector<int32_t> sounds;
};

TEST_F(DeathTest, DeathPlaysTheVariantWithSoundEventZero) {
    // fighter() makes plain actors, so this one is set up by hand. It has to enter the world
    // before the reset, and the sprite must load for the death action to be checked.
    auto* a = new HeardActor;
    ASSERT_TRUE(world.addEntity(a));
    a->reset();
    a->position = Vec3(2.0f, 1.0f, 2.0f);
    ASSERT_TRUE(a->setSprite(String("actor.spr")));
    // With 5 hit points left, the 30 of the blast are certain to kill.
    a->status_.hitPoints = 5;
    a->applyDamage(EntityHandle(shooter), 5, 30, 0, String("explode"), Vec3());
    EXPECT_EQ(a->sounds, std::vector<int32_t>{0});
    EXPECT_EQ(a->posture, String("Death"));
    EXPECT_EQ(a->deathType, String("Explode"));
    EXPECT_EQ(a->currentAction, String("Explode"));
}

TEST_F(DeathTest, TheKillerIsCreditedAndCombatMayEnd) {
    world.realTime = 0;
    // The victim is the only combatant, so its death leaves nobody to fight and the fight can end
    // within the same call.
    world.combatants = {EntityHandle(victim)};
    shooter->attributes.base.oTraits[OTraits::ignoresInjuries] = 1;
    shooter->attributes.update();
    // A maximum of 20 with none left gives the reward room: the 10 points it can reach at most are
    // not cut short by the actor's own maximum.
    setDerived(*shooter, Derived::maxActionPoints, 20);
    shooter->status_.actionPoints = 0.0f;
    victim->attributes.base.traits[Traits::experience] = 1000;
    victim->attributes.update();
    // The level is read before the kill, because the reward is worked out from it below.
    const int32_t level = victim->level();

    CombatMessage fatal = hit(*shooter, *victim, pistol, 100);
    victim->takeDamage(fatal);
    EXPECT_FALSE(victim->isAlive());
    EXPECT_EQ(world.players[1].killPositions, std::vector<Vec3>{victim->position});
    EXPECT_EQ(world.players[2].deathPositions, std::vector<Vec3>{victim->position});
    EXPECT_EQ(shooter->killPositions, std::vector<Vec3>{victim->position});
    std::vector<int32_t> kills;
    // The list gets one entry per known race, so a race index can be used on it directly.
    ASSERT_EQ(shooter->killsByRace(kills), int32_t(gameData.raceNames.size()));
    const int32_t race = gameData.getRaceIndex(victim->itemType);
    ASSERT_GE(race, 0);
    EXPECT_EQ(kills[size_t(race)], 1);
    // The kill gives 2 action points and a third of a point per level of the victim, at most 10.
    // Level 3 gives about 3, and level 30 would give 12 but stops at 10.
    EXPECT_FLOAT_EQ(shooter->status_.actionPoints, std::min(2.0f + float(level) * 0.333333f, 10.0f));
    // tryEndCombat ran: the fight is over and the experience handed out.
    EXPECT_TRUE(world.combatants.empty());
    EXPECT_EQ(world.realTime, 1);
    EXPECT_EQ(world.players[1].pendingExperience, 0.0f);
}

TEST_F(DeathTest, AFumbleThatKillsItsOwnActorCreditsNothing) {
    Weapon* cannon = gun();
    cannon->modes[0].enable = 1;
    // With the least and the greatest damage equal, the roll has no say and the shot takes all 40
    // hit points.
    cannon->minimumDamage = cannon->maximumDamage = 100;
    shooter->equipped[Actor::Hand1] = EntityHandle(cannon);
    victim->equipped[Actor::Hand1] = EntityHandle(cannon);
    world.setTeamRelation(8, 2, 1);
    // A Controller-led actor of the squad's team would be credited by its
    // own player were it not itself.
    victim->playerIndex = 2;
    int32_t extra = 0;
    EXPECT_EQ(victim->hitSelf(extra).flags, 0u);
    EXPECT_FALSE(victim->isAlive());
    // The shot went through the normal intake and was paid there. Nothing is left over for the
    // caller to add.
    EXPECT_EQ(extra, 0);
    EXPECT_TRUE(victim->killPositions.empty());
    EXPECT_TRUE(world.players[2].killPositions.empty());
    std::vector<int32_t> kills;
    victim->killsByRace(kills);
    for (int32_t k : kills) EXPECT_EQ(k, 0);
    EXPECT_EQ(world.teamRelation(2, 1), 8);
    // The death itself is still noted for the actor's side; only the credit and the souring are
    // left out.
    EXPECT_EQ(world.players[2].deathPositions.size(), 1u);
}

TEST_F(DeathTest, KillCreditsNobody) {
    world.setTeamRelation(8, 2, 1);
    // The argument becomes the death type, and with no killer named there is no one to credit and
    // no relation to change.
    victim->kill(String("Electrify"));
    EXPECT_FALSE(victim->isAlive());
    EXPECT_EQ(victim->deathType, String("Electrify"));
    EXPECT_TRUE(world.players[1].killPositions.empty());
    EXPECT_EQ(world.players[2].deathPositions.size(), 1u);
    EXPECT_EQ(world.teamRelation(2, 1), 8);
    victim->kill(String());  // a corpse is not killed again
    EXPECT_EQ(world.players[2].deathPositions.size(), 1u);
}

TEST_F(DeathTest, RecordKillIgnoresRacesOutsideTheTable) {
    Actor* odd = fighter(2);
    odd->itemType = "NoSuchRace";
    std::vector<int32_t> before;
    shooter->killsByRace(before);
    shooter->recordKill(EntityHandle(odd));
    // The list starts with three wrong values, which shows that killsByRace replaces both size and
    // contents instead of adding to what it is given.
    std::vector<int32_t> after(3, 7);
    EXPECT_EQ(shooter->killsByRace(after), int32_t(before.size()));
    EXPECT_EQ(after, before);
    // The place of the kill is kept even though no race can be counted for it.
    EXPECT_EQ(shooter->killPositions.size(), 1u);
}

// ---- Critical effects ----

class CriticalTest : public IntakeTest {
protected:
    // The next World draw is d (a 15-bit value).
    void pinDraw(uint32_t d) { world.randomState.setSeed(world_test::seedBefore(d << 16)); }
};

TEST_F(CriticalTest, Injuries) {
    struct Case {
        int32_t location;
        uint32_t flags;
        const char* key;
    };
    // The rows share one victim and their order matters: location 0 must be injured once before
    // the second try can be refused. Locations 0 and 8 are accepted, -1 and 9 are not.
    const Case cases[] = {{9, 0x1, "badLocation"}, {-1, 0x1, "badLocation"}, {0, 0, ""},
                          {0, 0x1, "alreadyDone"},  {8, 0, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        const ActionResult r = victim->injure(c.location);
        EXPECT_EQ(r.flags, c.flags);
        EXPECT_EQ(r.reasonKey, String(c.key));
    }
    EXPECT_EQ(victim->injured[0], 1);
    EXPECT_TRUE(victim->isCrippledRightLeg(true));
}

TEST_F(CriticalTest, KnockOutAgainstBoneHead) {
    struct Case {
        int32_t rank;
        uint32_t draw;  // 15-bit; resisted above 0.5 / rank
        int32_t forced, untilWoken;
        uint32_t flags;
        float time;
    };
    // At rank 1 the limit is 0.5: a draw of 16000 is about 0.49 and knocks out, 17000 is about
    // 0.52 and is resisted. At rank 2 it is 0.25, which falls between 8000 and 9000. A forced
    // knockout ignores the draw, and one that lasts until woken stores -1 as its time.
    const Case cases[] = {
        {1, 16000, 0, 0, 0x0, 20.0f},  {1, 17000, 0, 0, 0x40, 0.0f}, {2, 8000, 0, 0, 0x0, 20.0f},
        {2, 9000, 0, 0, 0x40, 0.0f},   {2, 9000, 1, 0, 0x0, 20.0f},  {0, 30000, 0, 1, 0x0, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rank);
        SCOPED_TRACE(c.draw);
        Actor* x = fighter(2);
        x->attributes.base.perks[Perks::boneHead] = c.rank;
        x->attributes.update();
        pinDraw(c.draw);
        // Read after the pin, so that a difference later can only come from a draw made by
        // knockOut itself.
        const uint32_t seed = world.randomState.seed();
        EXPECT_EQ(x->knockOut(0, c.forced, c.untilWoken).flags, c.flags);
        EXPECT_EQ(x->unconscious, c.flags == 0 ? 1 : 0);
        EXPECT_EQ(x->unconsciousTime, c.time);
        // A draw only when the perk can resist.
        EXPECT_EQ(world.randomState.seed() != seed, c.rank > 0 && c.forced == 0);
    }
}

TEST_F(CriticalTest, KnockDownFallsAwayFromTheBlow) {
    struct Case {
        int32_t stonewall, quickRecovery;
        uint32_t draw;
        bool knockout;
        Vec3 blow;  // the actor faces +z
        uint32_t flags;
        const char* fall;
        float time;
    };
    // The blow is the direction in which it pushes. quickRecovery halves the 12 to 6, and without
    // a knockout the actor falls but the time stays 0. stonewall at rank 1 splits the draws at one
    // half, as boneHead does above.
    const Case cases[] = {
        {0, 1, 0, true, Vec3(0, 0, -1), 0x0, "Fallback", 6.0f},     // from the front
        {0, 0, 0, true, Vec3(0, 0, 1), 0x0, "Fallforward", 12.0f},  // from behind
        {0, 0, 0, false, Vec3(1, 0, 0), 0x0, "Fallforward", 0.0f},  // 90 degrees: forward
        {1, 0, 17000, true, Vec3(0, 0, -1), 0x40, "", 0.0f},        // resisted
        {1, 0, 16000, true, Vec3(0, 0, -1), 0x0, "Fallback", 12.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fall);
        SCOPED_TRACE(c.draw);
        Actor* x = fighter(2);
        x->attributes.base.perks[Perks::stonewall] = c.stonewall;
        x->attributes.base.perks[Perks::quickRecovery] = c.quickRecovery;
        x->attributes.update();
        x->orientation.lookAt(Vec3(0, 0, 1));
        pinDraw(c.draw);
        EXPECT_EQ(x->knockDown(c.blow, 12, c.knockout, false).flags, c.flags);
        EXPECT_EQ(x->currentAction, String(c.fall));
        EXPECT_EQ(x->unconsciousTime, c.time);
        if (c.flags == 0) {
            // The actor is turned so that the fall goes along the blow: on its back it faces the
            // blow, on its front it faces away. The comparison uses std::string because two
            // literals would otherwise be compared by address.
            const Vec3 facing = c.fall == std::string("Fallback") ? -c.blow : c.blow;
            EXPECT_NEAR(x->facing().dot(facing), 1.0f, 1e-5f);
        }
    }
}

TEST_F(CriticalTest, WakeUpDrawsTheTimeAndGetsUp) {
    victim->knockDown(Vec3(0, 0, -1), 30, true, true);
    // No animation runs in the test, so the lying pose that follows the fall is set by hand;
    // getting up starts from it.
    victim->currentAction = "Fallenback";
    victim->status_.actionPoints = 0.0f;  // cannot pay for getting up yet
    pinDraw(16384);
    victim->wakeUp();
    // The time is drawn from 0 to 4, and the middle draw of 16384 gives about 2. It replaces the
    // 30 of the knockdown even while the actor cannot yet afford to rise.
    EXPECT_FLOAT_EQ(victim->unconsciousTime, 16384.0f * Random::factor * 4.0f);
    EXPECT_EQ(victim->currentAction, String("Fallenback"));

    victim->status_.actionPoints = 10.0f;
    victim->wakeUp();
    EXPECT_EQ(victim->currentAction, String("Getupback"));
    EXPECT_EQ(victim->unconscious, 0);

    const uint32_t seed = world.randomState.seed();
    victim->wakeUp();  // awake: nothing drawn
    EXPECT_EQ(world.randomState.seed(), seed);
}

TEST_F(CriticalTest, DropHandLaysTheWeaponAtTheFeet) {
    Weapon* held = gun();
    EntityHandle displaced, dropped;
    ASSERT_EQ(victim->equip(EntityHandle(held), displaced, Actor::Hand2).flags, 0u);
    EXPECT_EQ(victim->dropHand(Actor::Hand2, dropped).flags, 0u);
    EXPECT_EQ(victim->equipped[Actor::Hand2], EntityHandle());
    EXPECT_EQ(onGround("Weapon", victim->position), 1);
    EXPECT_EQ(victim->dropHand(Actor::Hand2, dropped).flags, uint32_t(ActionResult::badItem));
    // A slot that is no hand is refused in the same way as an empty hand.
    EXPECT_EQ(victim->dropHand(5, dropped).flags, uint32_t(ActionResult::badItem));
}

TEST_F(CriticalTest, BreakingTheHandWeapon) {
    // An explosive weapon loaded with explosive rounds: both blasts.
    Weapon* bomb = grenade(10);
    const EntityHandle bombHandle(bomb);
    Ammo* load = rockets(3);
    bomb->magazine = EntityHandle(load);
    // A twin stack of 3 rounds is set off just to learn the size of its blast. It is used up by
    // that, so the count of Ammo below can still come down to 0.
    const int32_t roundsBlast = rockets(3)->detonate();
    // A blast of 0 would let the sum below pass even if the loaded rounds were ignored.
    ASSERT_GT(roundsBlast, 0);
    victim->equipped[Actor::Hand1] = EntityHandle(bomb);
    // Starting from 2 shows that the damage is added to what the caller already has and does not
    // replace it.
    int32_t extra = 2;
    EXPECT_EQ(victim->destroyHandWeapon(Actor::Hand1, extra).flags, 0u);
    EXPECT_EQ(extra, 2 + 10 + roundsBlast);
    // Both blasts share a single impact, which is reported under the weapon and not under its
    // rounds.
    EXPECT_EQ(effects.log, std::vector<std::string>{"impact " + RecordingHandler::h(bombHandle)});
    EXPECT_EQ(countOf("Ammo"), 0);
    EXPECT_EQ(countOf("Weapon"), 1);  // the pistol only
    EXPECT_EQ(victim->equipped[Actor::Hand1], EntityHandle());

    // A plain gun breaks in the hand; a second break is refused.
    Weapon* plain = gun();
    victim->equipped[Actor::Hand2] = EntityHandle(plain);
    effects.log.clear();
    extra = 0;
    EXPECT_EQ(victim->destroyHandWeapon(Actor::Hand2, extra).flags, 0u);
    EXPECT_EQ(extra, 0);
    EXPECT_TRUE(plain->isBroken());
    // Unlike the bomb, a broken gun stays equipped, which is why the second try finds it and
    // answers alreadyDone, while the emptied Hand1 answers badItem.
    EXPECT_EQ(victim->equipped[Actor::Hand2], EntityHandle(plain));
    EXPECT_TRUE(effects.log.empty());
    const ActionResult again = victim->destroyHandWeapon(Actor::Hand2, extra);
    EXPECT_EQ(again.flags, 0x1u);
    EXPECT_EQ(again.reasonKey, String("alreadyDone"));
    EXPECT_EQ(victim->destroyHandWeapon(Actor::Hand1, extra).flags, uint32_t(ActionResult::badItem));
}

TEST_F(CriticalTest, SelfHarmFallbacksWithoutAUsableWeapon) {
    struct Case {
        bool critical;
        float low, high;
    };
    // The victim holds nothing, so the harm is drawn from a fixed range: 3 to 10 for a plain
    // fumble and 6 to 15 for a critical one, each cut to a whole number below the upper end.
    for (const Case& c : {Case{false, 3.0f, 10.0f}, Case{true, 6.0f, 15.0f}}) {
        for (uint32_t seed : {1u, 77u, 123456u, 0xDEADBEEFu}) {
            SCOPED_TRACE(c.critical);
            SCOPED_TRACE(seed);
            world.randomState.setSeed(seed);
            Random replica(seed);
            // The result is fixed at 1, yet the call still uses up a draw. Without it the replica
            // would be one step behind and the damage below would differ.
            replica.uniform(1.0f, 1.0f);  // the rounds come first
            const int32_t expected = int32_t(replica.uniform(c.low, c.high));
            int32_t extra = 1;
            const ActionResult r = c.critical ? victim->criticalSelf(extra) : victim->hitSelf(extra);
            EXPECT_EQ(r.flags, 0u);
            EXPECT_EQ(extra, 1 + expected);
            EXPECT_GE(expected, int32_t(c.low));
            EXPECT_LT(expected, int32_t(c.high));
            // Equal states at the end prove that the call made the same number of draws as the
            // replica, no more and no fewer.
            EXPECT_EQ(world.randomState.seed(), replica.seed());
        }
    }
    // Without a weapon the harm is only reported through extra; taking it off the hit points is
    // left to the caller.
    EXPECT_EQ(victim->status_.hitPoints, 40);
}

TEST_F(CriticalTest, SelfHitsGoThroughTheIntakeWithTheCriticalsFactor) {
    Weapon* held = gun();
    // The mode must be enabled for the gun to count as usable; otherwise the fallback range of the
    // test above would apply.
    held->modes[0].enable = 1;
    held->minimumDamage = held->maximumDamage = 4;
    victim->equipped[Actor::Hand1] = EntityHandle(held);
    int32_t extra = 0;
    EXPECT_EQ(victim->hitSelf(extra).flags, 0u);
    EXPECT_EQ(extra, 0);
    EXPECT_EQ(victim->status_.hitPoints, 36);
    const CombatMessage& plain = victim->receivedMessage;
    EXPECT_EQ(plain.attacker, EntityHandle(victim));
    EXPECT_EQ(plain.target, EntityHandle(victim));
    EXPECT_EQ(plain.weapon, EntityHandle(held));
    EXPECT_EQ(plain.rounds, 1);
    // A shot at oneself has no distance, so its origin is placed 2 units ahead of the actor, along
    // its facing.
    EXPECT_EQ(plain.origin, victim->position + 2.0f * victim->facing().normalized());

    for (uint32_t seed : {5u, 99u, 4242u}) {
        SCOPED_TRACE(seed);
        Actor* x = fighter(2);
        x->equipped[Actor::Hand1] = EntityHandle(held);
        world.randomState.setSeed(seed);
        EXPECT_EQ(x->criticalSelf(extra).flags, 0u);
        const CombatMessage& m = x->receivedMessage;
        EXPECT_NE(m.critical.hitEffects, 0);  // the roll always picks an effect
        const uint16_t mega = CriticalRecord::megaDamage;
        if (!(m.critical.hitEffects & mega)) {
            // The gun does a fixed 4, so doubleDamage has to give 8 and other effects leave it at
            // 4. With megaDamage the amount is at least three times 4, hence the 12 below.
            EXPECT_EQ(m.amount, (m.critical.hitEffects & CriticalRecord::doubleDamage) ? 8 : 4);
        } else {
            EXPECT_GE(m.amount, 12);
        }
    }
    EXPECT_EQ(extra, 0);
}

}  // namespace

namespace {

// Six actors of two sides trading bursts through the combat rules: what a
// lockstep peer must reproduce.
class FightTest : public DamageTest {
protected:
    // All that two fights are compared by. The seed is the strictest part: it differs as soon as
    // one fight makes an extra draw, even if the visible results happen to agree.
    struct Outcome {
        std::vector<int32_t> hitPoints;
        std::vector<std::string> deathTypes;  // "-" for the living
        std::vector<std::string> log;
        uint32_t seed = 0;
    };

    Weapon* burstGun() {
        Weapon* w = gun();
        WeaponMode& mode = w->modes[0];
        mode.enable = 1;
        mode.spread = "Burst";
        mode.maximumRange = 30.0f;
        mode.criticalChance = 20;
        w->minimumDamage = 2;
        // The spread from 2 to 6 makes the damage depend on the random draws, so a difference in
        // their order can show up in the hit points.
        w->maximumDamage = 6;
        return w;
    }

    // z0 shifts the whole field along z; distances and directions between the six stay the same.
    Outcome fight(float z0) {
        world.randomState.setSeed(2024);
        handler.calls.clear();
        std::vector<Actor*> six;
        for (int32_t i = 0; i < 6; ++i) {
            // The sides alternate over two rows of three. Actor 4, for example, belongs to player
            // 1 and stands at x 4, z z0 + 6.
            Actor* a = fighter(1 + i % 2, float(i % 3) * 4.0f, z0 + float(i / 3) * 6.0f);
            setDerived(*a, Derived::maxHitPoints, 30);
            // Lowering the maximum is not relied on to lower the current points, so both are set
            // to 30.
            a->status_.hitPoints = 30;
            a->attributes.derivedBase.skills[Skills::smallGuns] += 70 - a->attributes.current.skills[Skills::smallGuns];
            a->attributes.recombine();
            a->equipped[Actor::Hand1] = EntityHandle(burstGun());
            six.push_back(a);
        }
        for (int32_t round = 0; round < 4; ++round) {
            for (size_t i = 0; i < six.size(); ++i) {
                Actor* shooter = six[i];
                if (!shooter->isAlive()) continue;
                Actor* target = nullptr;
                // The search starts with the next actor and wraps around. Actor 4 looks at 5
                // first, passes over its own side's 0 and then tries 1, so the choice needs no
                // random draw and repeats exactly.
                for (size_t k = 1; k < six.size() && !target; ++k) {
                    Actor* c = six[(i + k) % six.size()];
                    if (c->playerIndex != shooter->playerIndex && c->isAlive()) target = c;
                }
                if (!target) continue;
                // A new message for each attack, since the intake writes critical flags and extra
                // damage back into the one it is given.
                CombatMessage m;
                m.attacker = EntityHandle(shooter);
                m.target = EntityHandle(target);
                m.weapon = shooter->equipped[Actor::Hand1];
                m.origin = shooter->position;
                m.rounds = 10;
                Combat::resolveAttack(m, String("Burst"));
            }
        }
        Outcome out;
        for (Actor* a : six) {
            out.hitPoints.push_back(a->status_.hitPoints);
            out.deathTypes.push_back(a->isAlive() ? "-" : a->deathType.c_str());
            a->deactivate();  // out of the next fight's way
        }
        // Only the message lines are kept. Other recorded calls can carry entity handles, and the
        // second fight is fought by different entities.
        for (const std::string& c : handler.calls)
            if (c.rfind("logMessage", 0) == 0) out.log.push_back(c);
        // Taken last, after the final shot, so that it covers the draws of the whole fight.
        out.seed = world.randomState.seed();
        return out;
    }
};

TEST_F(FightTest, TheSameFightTwiceEndsTheSame) {
    // The fixture derives from DamageTest and not from IntakeTest, so the combat texts have to be
    // put in here. They carry the amounts into the log, which makes the comparison of the logs a
    // sharp one.
    language.combatText.insert(String("CombatHitTarget"), String("hit for <amount_string>"));
    language.combatText.insert(String("CombatCriticalHitTarget"), String("critical for <amount_string>"));
    language.combatText.insert(String("CombatMissTarget"), String("missed"));
    language.combatText.insert(String("CombatAmountMultipleDamage"), String("<amount> points"));
    language.combatText.insert(String("CombatAmountSingleDamage"), String("1 point"));
    language.combatText.insert(String("CombatAmountNoDamage"), String("no damage"));
    const Outcome first = fight(0.0f);
    // At z 40 the nearest new fighter is 34 away from the last row of the first fight, beyond the
    // guns' range of 30.
    const Outcome second = fight(40.0f);
    EXPECT_EQ(first.hitPoints, second.hitPoints);
    EXPECT_EQ(first.deathTypes, second.deathTypes);
    EXPECT_EQ(first.log, second.log);
    EXPECT_EQ(first.seed, second.seed);
    // The fight was a real one: blood was shed and someone died.
    int32_t hurt = 0, dead = 0;
    for (size_t i = 0; i < first.hitPoints.size(); ++i) {
        hurt += first.hitPoints[i] < 30;
        dead += first.deathTypes[i] != "-";
    }
    // These limits guard the test itself: two fights in which nobody hit anything would also be
    // equal.
    EXPECT_GE(hurt, 3);
    EXPECT_GE(dead, 1);
    EXPECT_GE(first.log.size(), 6u);
}

}  // namespace
