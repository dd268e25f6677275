#pragma once
// Collectable: the base of every item a character can carry (rounds,
// weapons, armour, chems, kits, keys, traps). One entity is one stack: a
// count, the weight and value of one item, and what the item asks of and
// gives to whoever equips it.
//
// The class owns the stack rules the inventories, containers and actors rely
// on: splitting always makes a new entity (the old one is destroyed when it
// empties), merging moves items between two stacks of the same kind, and
// neither ever creates or loses an item. Holders therefore keep handles,
// never pointers, and expect a moved stack to come back under a new handle.
#include <cstdint>
#include <vector>

#include "model/core/attributes.h"
#include "model/entity/entity.h"

class Collectable : public Entity {
public:
    class ClassTypeCollectable : public Entity::ClassType {
    public:
        Entity* create(bool addToWorld) override;
        String name() const override { return String("Collectable"); }
        // Not placeable on its own: every concrete item class answers 1.
        int32_t flags() const override { return 0; }
    };
    static ClassTypeCollectable classType;

    // The largest count a stack may hold; merges stop short of it.
    static constexpr int32_t maxCount = INT32_MAX;
    // The equipment place of armour.
    static constexpr int32_t armourPlace = 2;

    bool unique = false;        // "Unique": never merges into anything
    bool canBeRemovedFlag = true;  // "CanBeRemoved"
    bool beenApplied = false;   // "BeenApplied": effect is on an actor now
    float weight = 0.0f;        // "Weight": of one item
    int32_t count = 1;          // "Count": items in the stack
    int32_t notCounted = 0;     // "NLCount": items that neither weigh nor show
    int32_t value = 0;          // "ValueBase"
    int32_t rankReq = 0;        // "RankReq"
    Attributes requirements;    // "Requirements": minimum primary statistics
    Attributes effect;          // "Effect": delta added to the wearer

    Collectable();

    // Made in the World's table, reset and with its parts made; null when
    // the table takes no more.
    static Collectable* create();

    void stream(EntityStream& s) override;
    void reset() override;

    bool isCollectable() override { return true; }
    // A copy of min(n, count) items under a new handle; this stack keeps the
    // rest and is destroyed when none are left. Null for n < 1 or an empty
    // stack, which then stays as it was.
    EntityHandle split(int32_t n) override;
    // Moves up to n items of the other stack into this one, at most as many
    // as keep this count within maxCount. False, moving nothing, for n < 1,
    // the stack itself, a stack that may not join this one, or one that
    // would not fit at all. The other stack is destroyed when emptied.
    bool merge(EntityHandle other, int32_t n) override;
    bool canStackWith(EntityHandle other) override;
    bool canBeRemoved() override { return canBeRemovedFlag; }
    void setCanBeRemoved(bool on) override { canBeRemovedFlag = on; }
    bool isUnique() override { return unique; }
    void setUnique(bool on) override { unique = on; }
    // Appends {statistic, shortfall} for each primary statistic the current
    // block holds less of than the requirement.
    void checkRequirements(const Attributes& current, std::vector<NamedValue>& unmet) override;
    // Adds the effect to the wearer once, when the wearer may use the item
    // and the place suits it (armour only in the armour place).
    void onEquip(EntityHandle wearer, int32_t place) override;
    // Takes an applied effect back.
    void onUnequip(EntityHandle wearer) override;
    int32_t quantity() override { return count; }
    int32_t nlCount() override { return notCounted; }
    int32_t valueBase() override { return value; }
    int32_t rankRequirement() override { return rankReq; }
    // The weight of the counted items: unit weight x max(count - nlCount, 0).
    float totalWeight() override;
    void setQuantity(int32_t n) override { count = n; }
    void setNlCount(int32_t n) override { notCounted = n; }
    // The repair: "repair" on a broken item rolls the user's repair skill.
    ActionResult useSkillOn(const String& skill, EntityHandle user, EntityHandle tool) override;
    bool acceptsSkill(const String& skill) override { return skill == "repair"; }
    const ClassType& getClassType() const override { return classType; }

protected:
    // Sets the map flag that keeps lying items out of the collision
    // searches; the schema does it only when it changes the record.
    void markItem();
};
