#pragma once
// The used-up items. A Consumable (chem, drug, drink, food) changes one
// condition value of its target at once and then runs up to three timed
// stages of statistic changes, followed by an addiction stage when the
// addiction roll came up; while it runs, the used item lives on as an effect
// linked to its target, listed among the target's active effects and woken
// by its alarm at the end of each stage. A SkillConsumable is a kit (first
// aid, doctor's bag, repair) with a number of uses; using it applies the
// skill the kit stands for through the target's own skill operation, which
// spends the uses.
//
// Stage lengths and alarms run on the World's 64-bit game clock in
// milliseconds, which stands while the game is turn-based.
#include <cstdint>

#include "model/entity/usable/collectable.h"

// One timed stage of a consumable: 0 to 2 primary, secondary and final,
// 3 the addiction stage.
struct ConsumableStage {
    bool enabled = true;
    // Added to the holder while the stage runs; taken back at its end only
    // when marked as a temporary effect, else it stays for good.
    Attributes effect;
    int32_t duration = 0;              // in units of durationType
    String durationType{"Minutes"};    // "Minutes"; any other text counts as hours

    // The stage's length in seconds: never negative, never overflowing.
    int64_t seconds() const;
};

class Consumable : public Collectable {
public:
    class ClassTypeConsumable : public Entity::ClassType {
    public:
        Entity* create(bool addToWorld) override;
        String name() const override { return String("Consumable"); }
        int32_t flags() const override { return 1; }
    };
    static ClassTypeConsumable classType;

    static constexpr int32_t stageCount = 4;
    static constexpr int32_t addictionStage = 3;
    // The optional-trait flag whose bearer cannot take consumables.
    static constexpr int32_t refusingTrait = 22;

    String effectedAttribute{"hitPoints"};  // "Effected Attribute": an ActorStatus name
    int32_t minimum = 0;                    // "Minimum"
    int32_t maximum = 0;                    // "Maximum"
    ConsumableStage stages[stageCount];
    int32_t chanceOfAddiction = 0;          // "ChanceOfAddiction", percent
    bool addicted = false;                  // "Addicted": the roll came up
    int32_t state = 0;                      // "State": the running stage

    Consumable();
    static Consumable* create();

    void stream(EntityStream& s) override;
    void reset() override;

    // The end of the running stage: takes a temporary effect back, then
    // starts the next enabled stage, the addiction stage, or ends the
    // effect (off the holder's list, destroyed).
    void onAlarm() override;
    String useVerb() override { return String("useOn"); }
    bool isUsedOnTarget() override { return true; }
    bool isConsumedOnUse() override { return true; }
    bool isUsableObject() override { return true; }
    ItemCategory itemCategory() override { return ItemCategory::Consumables; }
    // The immediate change, the addiction roll and the first stage. Flags
    // 0x80 with no actor or living entity on either side (nothing changes),
    // 0x40 (the item destroyed) for a user bearing the refusing trait.
    ActionResult use(EntityHandle user, EntityHandle target) override;
    // How well the item would serve the actor: 0.0 unless it changes the
    // value in question; the actor picks the highest.
    float healingValue(EntityHandle actor) override;
    float boostValue(EntityHandle actor) override;
    float radiationCureValue(EntityHandle actor) override;
    const ClassType& getClassType() const override { return classType; }

    // The addiction chance for the target: halved for the "flowerChild"
    // perk, doubled for "chemReliant", halved for "chemResistant", in that
    // order, truncating.
    int32_t addictionChance(const Attributes& target) const;

private:
    // (minimum + maximum) / 2, truncating toward zero.
    int32_t average() const { return int32_t((int64_t(minimum) + int64_t(maximum)) / 2); }
    void startStage(int32_t n);
    void setAlarmIn(int64_t seconds);
};

class SkillConsumable : public Collectable {
public:
    class ClassTypeSkillConsumable : public Entity::ClassType {
    public:
        Entity* create(bool addToWorld) override;
        String name() const override { return String("SkillConsumable"); }
        int32_t flags() const override { return 1; }
    };
    static ClassTypeSkillConsumable classType;

    int32_t numberOfUses = 1;   // "Number of uses"
    int32_t remainingUses = 1;  // "Remaining uses": never below 0

    SkillConsumable();
    static SkillConsumable* create();

    // The skill the kit stands for is its "Item Type", declared a second
    // time as "skillType": what a stream gives there is what the kit keeps.
    void stream(EntityStream& s) override;
    void reset() override;

    String useVerb() override { return String("useOn"); }
    bool isUsedOnTarget() override { return true; }
    bool isUsableObject() override { return true; }
    ItemCategory itemCategory() override { return ItemCategory::Consumables; }
    // The target's skill operation with this kit as the tool; 0x20 for a
    // user that is neither an actor nor alive.
    ActionResult use(EntityHandle user, EntityHandle target) override;
    // Spends one use ("itemUsedUp" once none is left); the holder destroys
    // a kit whose charges reach 0.
    ActionResult useSkillOn(const String& skill, EntityHandle user, EntityHandle tool) override;
    bool suitsSkill(const String& skill) override { return itemType == skill; }
    int32_t charges() override { return remainingUses; }
    int32_t maxCharges() override { return numberOfUses; }
    const ClassType& getClassType() const override { return classType; }
};
