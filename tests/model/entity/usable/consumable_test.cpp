// Consumables and kits on real actors: the immediate change, the addiction
// roll and the timed stages, the value operations, the kits' uses; and the
// actor's item-use check with the equip effect it guards.
#include "tests/model/entity/usable/usable_kit.h"

namespace {

using namespace usable_test;

// Holds the builders that the chem tests share. They act through the fixture's World, so its
// clock, random generator and entity table are common to the items and actors of one test.
class ConsumableTest : public WorldTest {
protected:
    // The stages start switched off, so a test enables just the ones it needs. A chem used with
    // none enabled is destroyed by that use, which is why tests that inspect the item afterwards
    // enable one first.
    Consumable* chem(int32_t chance = 0) {
        auto* c = made<Consumable>("Consumable");
        c->displayName = "Jet";
        c->chanceOfAddiction = chance;
        for (ConsumableStage& s : c->stages) s.enabled = false;
        return c;
    }
    // An actor with the perk and traits the chem rules read.
    Actor* actorWithTraits(bool flowerChild, bool reliant, bool resistant) {
        Actor* a = actorWith();
        // The record is a copy of the base attributes, so setting flags in it does nothing until
        // applyAttributes hands it back to the actor.
        Attributes record = a->baseAttributes();
        record.perks[Perks::flowerChild] = flowerChild;
        record.oTraits[OTraits::chemReliant] = reliant;
        record.oTraits[OTraits::chemResistant] = resistant;
        a->applyAttributes(record);
        // These checks read the flags back from the current attributes, so a setup that never got
        // that far shows up here and not as a puzzling duration later.
        EXPECT_EQ(a->currentAttributes().oTraits[OTraits::chemResistant], resistant);
        EXPECT_EQ(a->currentAttributes().perks[Perks::flowerChild] != 0, flowerChild);
        return a;
    }
};

TEST_F(ConsumableTest, AddictionChanceByPerkAndTraits) {
    // The perk halves the chance, reliance doubles it and resistance halves it, in whole numbers.
    // The row with 5 pins the order: 5 doubled is 10, halved is 5, whereas halving first would
    // give 2 and then 4. The row with 7 and the perk shows the rounding down, 7 / 2 = 3.
    struct Case {
        int32_t chance;
        bool flowerChild, reliant, resistant;
        int32_t expected;
    } cases[] = {{100, false, false, false, 100}, {5, false, true, true, 5}, {3, true, true, true, 1},
                 {7, true, false, false, 3}, {7, false, true, false, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chance);
        Attributes target;
        target.perks[Perks::flowerChild] = c.flowerChild;
        target.oTraits[OTraits::chemReliant] = c.reliant;
        target.oTraits[OTraits::chemResistant] = c.resistant;
        EXPECT_EQ(chem(c.chance)->addictionChance(target), c.expected);
    }
}

// Replays stay in step only if a use consumes the same number of draws whatever its outcome, so
// even a chance of 0 must take its draw.
TEST_F(ConsumableTest, TheRollTakesOneDrawWhateverTheChance) {
    // A test target changes nothing and draws nothing itself.
    auto* target = world_test::make<world_test::TestActor>("target");
    for (int32_t chance : {0, 100}) {
        SCOPED_TRACE(chance);
        Consumable* c = chem(chance);
        // An enabled stage keeps the item in the World after the use, so its addicted flag can
        // still be read below.
        c->stages[1].enabled = true;
        world.randomState.setSeed(99);
        // A second generator with the same seed draws once. Equal seeds afterwards mean that the
        // use drew exactly once too.
        Random expected(99);
        expected.draw();
        const ActionResult r = c->use(target->selfHandle, target->selfHandle);
        EXPECT_EQ(world.randomState.seed(), expected.seed());
        EXPECT_EQ(r.flags, 0u);
        EXPECT_EQ(r.thing, c->selfHandle);
        EXPECT_EQ(c->addicted, chance == 100);
        EXPECT_EQ(r.reasonKey, chance == 100 ? "addicted" : "");
    }
}

TEST_F(ConsumableTest, StagesRunInOrderOnTheGameClock) {
    Actor* a = actorWith();
    world.gameMs = 10000;
    Consumable* c = chem();
    // Stage 0 stays off, so the use has to skip it and begin at stage 1. That stage lasts 2
    // minutes, 120000 ms, counted from a clock at 10000, so the alarm is due at 130000.
    c->stages[1] = ConsumableStage{true, Attributes(), 2, String("Minutes")};
    c->stages[2] = ConsumableStage{true, Attributes(), 1, String("Hours")};
    c->stages[1].effect.stats[Stats::strength] = 1;
    EXPECT_EQ(c->use(a->selfHandle, a->selfHandle).flags, 0u);
    EXPECT_EQ(c->state, 1);
    EXPECT_EQ(c->nextGameThink, 10000u + 120000u);
    // While a stage runs, the link goes both ways: the item is attached to the actor and the actor
    // lists the item among its effects. The strength point shows in the modifiers, not in the base
    // attributes.
    EXPECT_EQ(c->attached, a->selfHandle);
    EXPECT_EQ(a->effects, (std::vector<EntityHandle>{c->selfHandle}));
    EXPECT_EQ(a->modifierAttributes().stats[Stats::strength], 1);

    world.gameMs = 130000;
    // The alarm is called by hand, so the clock is first set to the due time. The next stage
    // counts from the clock at that moment: 130000 plus one hour of 3600000 ms.
    c->onAlarm();
    EXPECT_EQ(c->state, 2);
    EXPECT_EQ(c->nextGameThink, 130000u + 3600000u);
    // Stage 2 carries no attributes, so a zero here means the temporary effect of stage 1 was
    // taken back when that stage ended.
    EXPECT_EQ(a->modifierAttributes().stats[Stats::strength], 0);
    // The handle is kept because the next alarm ends the item. No enabled stage is left and the
    // chem is not addictive, so it is removed from the World and from the actor's effects. The
    // clock has not moved, so onAlarm itself does not check whether the time is up.
    const EntityHandle h = c->selfHandle;
    c->onAlarm();
    EXPECT_FALSE(liveEntity(h));
    EXPECT_TRUE(a->effects.empty());
}

TEST_F(ConsumableTest, ChemResistanceAndTheAddictionStageShortenStages) {
    world.gameMs = 1;
    Actor* resistant = actorWithTraits(false, false, true);
    Consumable* c = chem();
    // Three hours are 10800000 ms, and resistance halves them to 5400000, added to the clock's 1.
    c->stages[0] = ConsumableStage{true, Attributes(), 3, String("Hours")};
    c->use(resistant->selfHandle, resistant->selfHandle);
    EXPECT_EQ(c->nextGameThink, 1u + 5400000u);

    Actor* all = actorWithTraits(true, true, true);
    Consumable* addictive = chem(100);
    // The same three hours come out as 1350000 ms here, an eighth of 10800000, for an addicted
    // user with the perk and both traits. Stage 3 is the addiction stage, the only one enabled, so
    // the use goes straight to it.
    addictive->stages[3] = ConsumableStage{true, Attributes(), 3, String("Hours")};
    addictive->use(all->selfHandle, all->selfHandle);
    EXPECT_EQ(addictive->state, 3);
    EXPECT_EQ(addictive->nextGameThink, 1u + 1350000u);
    // Its end comes at the next alarm.
    const EntityHandle h = addictive->selfHandle;
    addictive->onAlarm();
    EXPECT_FALSE(liveEntity(h));
}

TEST_F(ConsumableTest, LastingStageEffectsStay) {
    Actor* a = actorWith();
    const int32_t strength = a->baseAttributes().stats[Stats::strength];
    Consumable* c = chem();
    c->stages[0].enabled = true;
    // A stage effect that is not temporary goes into the base attributes, so there is nothing to
    // take back when the stage ends, and the 2 points are still there after the alarm.
    c->stages[0].effect.temporaryEffect = false;
    c->stages[0].effect.stats[Stats::strength] = 2;
    c->use(a->selfHandle, a->selfHandle);
    EXPECT_EQ(a->baseAttributes().stats[Stats::strength], strength + 2);
    c->onAlarm();
    EXPECT_EQ(a->baseAttributes().stats[Stats::strength], strength + 2);
}

TEST_F(ConsumableTest, RefusedAndEmptyUses) {
    Actor* a = actorWith();
    a->status_.hitPoints = 1;
    // A user bearing trait flag 22 loses the item to no effect.
    Actor* refusing = actorWith();
    Attributes record = refusing->baseAttributes();
    record.oTraits[Consumable::refusingTrait] = 1;
    refusing->applyAttributes(record);
    Consumable* c = chem();
    c->stages[0].enabled = true;
    EntityHandle h = c->selfHandle;
    // The first handle is the user and the second the target. The refusal depends on the user's
    // trait, although the target is an ordinary actor, and the item is spent all the same.
    EXPECT_EQ(c->use(refusing->selfHandle, a->selfHandle).flags, uint32_t(ActionResult::doesNothing));
    EXPECT_FALSE(liveEntity(h));

    // Nobody alive on either side: nothing changes, nothing is drawn.
    auto* rock = world_test::make("rock");
    rock->alive = false;
    c = chem(100);
    c->stages[0].enabled = true;
    world.randomState.setSeed(5);
    // The refusal comes before the roll and before any attachment. The seed is still 5 and the
    // item still unattached, even with a chance of 100 and a stage ready to run.
    EXPECT_EQ(c->use(rock->selfHandle, rock->selfHandle).flags, uint32_t(ActionResult::invalidTarget));
    EXPECT_EQ(world.randomState.seed(), 5u);
    EXPECT_FALSE(c->addicted);
    EXPECT_TRUE(c->attached.isNull());

    // No stage: only the immediate change, and the item is gone.
    c = chem();
    // Equal bounds fix the amount at 5, and the maximum is raised to 100 so that an actor at 1 hit
    // point has room to gain it.
    c->minimum = c->maximum = 5;
    a->attributes.current.derived[Derived::maxHitPoints] = 100;
    h = c->selfHandle;
    EXPECT_EQ(c->use(a->selfHandle, a->selfHandle).flags, 0u);
    EXPECT_FALSE(liveEntity(h));
    EXPECT_GT(a->status_.hitPoints, 1);
    EXPECT_TRUE(a->effects.empty());
}

TEST_F(ConsumableTest, AStaleHolderStillEndsTheEffect) {
    Actor* a = actorWith();
    Consumable* c = chem();
    c->stages[0].enabled = true;
    c->use(a->selfHandle, a->selfHandle);
    // The handle now names no entity, as when the holder has gone. The alarm must cope with
    // finding no actor and still remove the item, or the chem would stay in the World with nobody
    // to act on.
    c->attached = EntityHandle(0x7777, 4000);
    const EntityHandle h = c->selfHandle;
    c->onAlarm();
    EXPECT_FALSE(liveEntity(h));
}

TEST_F(ConsumableTest, ValueOperations) {
    Actor* a = actorWith();
    a->attributes.current.derived[Derived::maxHitPoints] = 50;
    // The amount weighed is the mean of the bounds. For hit points, 10 to 20 gives 15, and (20 +
    // 15) / 50 = 0.7. For radiation, 10 against 20 points gives 0.5. An amount that overshoots
    // scores 0.9: 45 + 15 passes 50, and 10 exceeds 5. With no radiation, or a mean below zero as
    // for -4 to 2, the value is 0.
    struct Case {
        const char* attribute;
        int32_t minimum, maximum, hitPoints, radPoints;
        float healing, radiation;
    } cases[] = {
        {"hitPoints", 10, 20, 20, 0, 0.7f, 0.0f},  {"hitPoints", 10, 20, 45, 0, 0.9f, 0.0f},
        {"radPoints", 10, 10, 0, 20, 0.0f, 0.5f},  {"radPoints", 10, 10, 0, 10, 0.0f, 1.0f},
        {"radPoints", 10, 10, 0, 5, 0.0f, 0.9f},   {"radPoints", 10, 10, 0, 0, 0.0f, 0.0f},
        {"radPoints", -4, 2, 0, 30, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + " " + std::to_string(c.hitPoints) + " " + std::to_string(c.radPoints));
        Consumable* item = chem();
        item->effectedAttribute = c.attribute;
        item->minimum = c.minimum;
        item->maximum = c.maximum;
        a->status_.hitPoints = c.hitPoints;
        a->status_.radPoints = c.radPoints;
        // Both values are asked of each item, so a chem for one attribute must also score 0 for
        // the other.
        EXPECT_FLOAT_EQ(item->healingValue(a->selfHandle), c.healing);
        EXPECT_FLOAT_EQ(item->radiationCureValue(a->selfHandle), c.radiation);
    }
    // A maximum of zero would leave the healing fraction without a divisor, so the value has to
    // come out as plain 0.
    a->attributes.current.derived[Derived::maxHitPoints] = 0;
    Consumable* item = chem();
    EXPECT_EQ(item->healingValue(a->selfHandle), 0.0f);

    // Only a temporary gain in strength counts among these rows; a lasting gain, a charisma gain
    // and a loss give 0. Stage 0 is still switched off in this item, so boostValue reads its
    // effect without asking whether it is enabled.
    struct Boost {
        bool temporary;
        int32_t strength, charisma;
        float value;
    } boosts[] = {{true, 1, 0, 1.0f}, {false, 1, 0, 0.0f}, {true, 0, 5, 0.0f}, {true, -1, 0, 0.0f}};
    for (const Boost& b : boosts) {
        item->stages[0].effect.temporaryEffect = b.temporary;
        item->stages[0].effect.stats[Stats::strength] = b.strength;
        item->stages[0].effect.stats[Stats::charisma] = b.charisma;
        EXPECT_EQ(item->boostValue(a->selfHandle), b.value);
    }
}

TEST_F(ConsumableTest, RunningEffectSurvivesASave) {
    Actor* a = actorWith();
    world.gameMs = 500;
    // A chance of 100 on an actor without the chem traits makes the addiction certain, so the flag
    // is set before the item is saved.
    Consumable* c = chem(100);
    c->stages[0].enabled = true;
    c->stages[0].duration = 1;
    c->stages[3].enabled = true;
    c->use(a->selfHandle, a->selfHandle);
    auto* back = made<Consumable>("Consumable");
    ASSERT_TRUE(readRecord(*back, recordOf(*c, false), false));
    EXPECT_EQ(back->state, c->state);
    EXPECT_EQ(back->nextGameThink, c->nextGameThink);
    EXPECT_EQ(back->attached, a->selfHandle);
    EXPECT_TRUE(back->addicted);
    // Both go on to the addiction stage.
    c->onAlarm();
    back->onAlarm();
    EXPECT_EQ(c->state, 3);
    EXPECT_EQ(back->state, 3);
    EXPECT_EQ(back->nextGameThink, c->nextGameThink);
}

TEST_F(ConsumableTest, StateFromDataStaysWithinTheStages) {
    Consumable* c = chem();
    // The state picks a stage, so a number from a file that lies outside them is read as 0 and
    // cannot index past the array.
    c->state = 77;
    auto* back = made<Consumable>("Consumable");
    ASSERT_TRUE(readRecord(*back, recordOf(*c)));
    EXPECT_EQ(back->state, 0);
    c->state = 0;
    c->stages[0].duration = INT32_MAX;
    c->stages[0].durationType = "Hours";
    // The product is about 7.7 million million seconds, far beyond 32 bits, so it has to be
    // computed in 64 bits. A negative duration counts as 0 seconds, which keeps an alarm from
    // being set in the past.
    EXPECT_EQ(c->stages[0].seconds(), int64_t(INT32_MAX) * 3600);
    c->stages[0].duration = -5;
    EXPECT_EQ(c->stages[0].seconds(), 0);
}

// The World's own tick loop wakes the chem; turn-based play stops its clock.
class ConsumableClockTest : public WorldTest {
protected:
    void runTicks(int32_t n) {
        client.singleStep = 1;
        // The real time passed in is the last one the World saw, so no time elapses between frames
        // and the single-step setting is what makes the ticks run. It is cleared afterwards so
        // that later frames do not inherit it.
        for (int32_t i = 0; i < n; ++i) world.frame(world.lastRealMs, &client, &server);
        client.singleStep = 0;
    }
    world_test::ScriptedClient client;
    world_test::RecordingServer server;
};

// Both halves run the same 1200 ticks, enough for the one-minute stage, and differ only in
// realTime. The effect surviving the first half therefore shows that the game clock stood still,
// not that the ticks were too few.
TEST_F(ConsumableClockTest, StagesWaitWhileTheGameIsTurnBased) {
    Actor* a = actorWith();
    auto* c = made<Consumable>("Consumable");
    for (ConsumableStage& s : c->stages) s.enabled = false;
    c->stages[0] = ConsumableStage{true, Attributes(), 1, String("Minutes")};
    ASSERT_EQ(c->use(a->selfHandle, a->selfHandle).flags, 0u);
    const EntityHandle h = c->selfHandle;
    world.realTime = 0;
    runTicks(1200);  // over a minute of ticks
    EXPECT_TRUE(liveEntity(h));
    world.realTime = 1;
    runTicks(1200);
    EXPECT_FALSE(liveEntity(h));
    EXPECT_TRUE(a->effects.empty());
}

// ---------------------------------------------------------------------------
// Kits

class KitTest : public WorldTest {
protected:
    // The item type holds the name of the skill the kit serves, and the kit starts with all its
    // uses left.
    SkillConsumable* kit(const char* skill, int32_t uses) {
        auto* k = made<SkillConsumable>("SkillConsumable");
        k->itemType = skill;
        k->numberOfUses = k->remainingUses = uses;
        return k;
    }
};

// Writes both keys of a kit's skill with different values.
struct TwoSkillKeys : EntityStreamStruct {
    String itemType{"firstAid"}, skillType{"doctor"};
    void stream(EntityStream& s) override {
        s.fieldText("Item Type", &itemType, String(), 0);
        s.fieldChoice("skillType", &skillType, String(), {}, 0, 2);
    }
};

TEST_F(KitTest, RepairKitRunsTheRepairAndKeepsItsUses) {
    Actor* a = actorWith();
    // A very high skill and a fixed seed keep the repair from hanging on chance.
    a->attributes.current.skills[Skills::repair] = 300;
    SkillConsumable* k = kit("repair", 3);
    Collectable* rifle = stack("Rifle", 1);
    rifle->broken = 1;
    world.randomState.setSeed(7);
    const ActionResult r = k->use(a->selfHandle, rifle->selfHandle);
    EXPECT_EQ(r.reasonKey, "repair");
    EXPECT_EQ(rifle->broken, 0);
    // Repairing through use costs nothing from the count; the uses are spent by useSkillOn, tested
    // below.
    EXPECT_EQ(k->remainingUses, 3);
    EXPECT_TRUE(k->suitsSkill(String("repair")));
    EXPECT_FALSE(k->suitsSkill(String("doctor")));

    auto* ghost = world_test::make("ghost");
    ghost->alive = false;
    // A user that is not alive is refused before any repair is tried.
    EXPECT_EQ(k->use(ghost->selfHandle, rifle->selfHandle).flags, uint32_t(ActionResult::cannotDoThat));
}

TEST_F(KitTest, UsesCountDownToZeroAndStay) {
    SkillConsumable* k = kit("firstAid", 2);
    struct Step {
        int32_t left;
        // The message comes with the use that reaches zero, not the one after it. A further use
        // stays at 0, repeats the message and still returns no refusal flag, so the count cannot
        // turn negative.
        const char* key;
    } steps[] = {{1, ""}, {0, "itemUsedUp"}, {0, "itemUsedUp"}};
    for (const Step& s : steps) {
        // Null handles are enough for user and target, because the count belongs to the kit alone.
        const ActionResult r = k->useSkillOn(String("firstAid"), EntityHandle(), EntityHandle());
        EXPECT_EQ(r.flags, 0u);
        EXPECT_EQ(r.thing, k->selfHandle);
        EXPECT_EQ(k->charges(), s.left);
        EXPECT_EQ(r.reasonKey, s.key);
    }
    EXPECT_EQ(k->maxCharges(), 2);
}

TEST_F(KitTest, StreamsKeepTheSkillTypeAndNoNegativeUses) {
    SkillConsumable* k = kit("None", 1);
    TwoSkillKeys two;
    ASSERT_TRUE(readRecord(*k, recordOf(two, false)));
    // When both keys are present and disagree, the kit keeps the value of skillType.
    EXPECT_EQ(k->itemType, "doctor");

    SkillConsumable* spent = kit("doctor", 2);
    // A count below zero in the data is raised to 0 on reading, so a damaged record cannot give
    // the kit negative charges.
    spent->remainingUses = -1;
    SkillConsumable* back = kit("None", 1);
    ASSERT_TRUE(readRecord(*back, recordOf(*spent)));
    EXPECT_EQ(back->remainingUses, 0);
    EXPECT_EQ(back->itemType, "doctor");
}

// ---------------------------------------------------------------------------
// The actor's item-use check and the equip effect

// A weapon whose fire mode the test sets.
class TestWeapon : public Collectable {
public:
    bool isWeapon() override { return true; }
    const WeaponMode& currentMode() override { return mode; }
    WeaponMode mode;
};

class ItemUseTest : public WorldTest {
protected:
    // This initialiser runs when the fixture is constructed, before SetUp, so the actor relies on
    // what the WorldTest base has built by then.
    Actor* a = actorWith(5, 7);
};

TEST_F(ItemUseTest, RefusalsInOrder) {
    const int32_t strength = a->currentAttributes().stats[Stats::strength];
    // The first row breaks all three rules at once and each later row mends one of them, so the
    // key returned shows which check comes first: type, then requirements, then breakage. A
    // requirement equal to the actor's strength is met; one more is not.
    struct Case {
        const char* what;
        const char* itemType;
        int32_t requirement;
        bool broken;
        uint32_t flags;
        const char* key;
    } cases[] = {
        {"no art", "Mutant", strength + 1, true, 1, "itemNotAllowed"},
        {"short", "None", strength + 1, true, 1, "badRequirements"},
        {"broken", "None", strength, true, 1, "brokenItem"},
        {"usable", "None", strength, false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Collectable* item = stack("Armour", 1);
        item->itemType = c.itemType;
        item->requirements.stats[Stats::strength] = c.requirement;
        item->broken = c.broken;
        const ActionResult r = a->canUseItem(item->selfHandle);
        EXPECT_EQ(r.flags, c.flags);
        EXPECT_EQ(r.reasonKey, c.key);
        EXPECT_EQ(r.user, a->selfHandle);
        EXPECT_EQ(r.thing, item->selfHandle);
    }
}

TEST_F(ItemUseTest, BracingSteadiesAHeavyWeaponStanding) {
    Attributes record = a->baseAttributes();
    record.perks[Perks::bracing] = 1;
    a->applyAttributes(record);
    auto* w = new TestWeapon();
    ASSERT_TRUE(world.addEntity(w));
    // The type, requirement and mode are set after the reset, so it cannot overwrite them.
    w->reset();
    w->itemType = "None";
    // One point more than the actor has, so without the perk's allowance the weapon would be
    // refused.
    w->requirements.stats[Stats::strength] = a->currentAttributes().stats[Stats::strength] + 1;
    w->mode.weaponSkill = "bigGuns";
    EXPECT_EQ(a->canUseItem(w->selfHandle).flags, 0u);
    w->mode.weaponSkill = "smallGuns";
    EXPECT_EQ(a->canUseItem(w->selfHandle).reasonKey, "badRequirements");
    w->mode.weaponSkill = "energyWeapons";
    a->posture = "Crouch";
    EXPECT_EQ(a->canUseItem(w->selfHandle).reasonKey, "badRequirements");
}

TEST_F(ItemUseTest, EquipEffectAppliesOnceAndComesBack) {
    const int32_t baseAgility = a->baseAttributes().stats[Stats::agility];
    Collectable* ring = stack("Ring", 1);
    ring->itemType = "None";
    ring->effect.stats[Stats::strength] = 2;
    ring->onEquip(a->selfHandle, 0);
    // The second call must add nothing, or the bonus would be 4, and the second removal must take
    // nothing, or it would end at -2. The beenApplied flag records which state the item is in.
    ring->onEquip(a->selfHandle, 0);
    EXPECT_EQ(a->modifierAttributes().stats[Stats::strength], 2);
    ring->onUnequip(a->selfHandle);
    ring->onUnequip(a->selfHandle);
    EXPECT_EQ(a->modifierAttributes().stats[Stats::strength], 0);
    EXPECT_FALSE(ring->beenApplied);

    Collectable* charm = stack("Charm", 1);
    charm->itemType = "None";
    charm->effect.temporaryEffect = false;
    charm->effect.stats[Stats::agility] = 1;
    // The refused attempt must leave the item unmarked, or the following equip in place 1 would
    // count as already done and give nothing.
    charm->onEquip(a->selfHandle, Collectable::armourPlace);  // not armour: not in the armour place
    EXPECT_FALSE(charm->beenApplied);
    charm->onEquip(a->selfHandle, 1);
    // A lasting effect is added to the base attributes, unlike the ring's, which went into the
    // modifiers.
    EXPECT_EQ(a->baseAttributes().stats[Stats::agility], baseAgility + 1);

    Collectable* broken = stack("Broken", 1);
    broken->itemType = "None";
    broken->broken = 1;
    broken->effect.stats[Stats::strength] = 3;
    // A broken item can be put on, but its effect is withheld and it is not marked as applied.
    broken->onEquip(a->selfHandle, 0);
    EXPECT_FALSE(broken->beenApplied);
    EXPECT_EQ(a->modifierAttributes().stats[Stats::strength], 0);
}

}  // namespace
