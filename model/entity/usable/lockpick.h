#pragma once
// Lockpick: used on a door or container, it asks the target to be picked
// with the user's "lockpick" skill; the lock makes the roll and answers.
// The electronic flag is kept for the data; no rule reads it.
#include <cstdint>

#include "model/entity/usable/collectable.h"

class Lockpick : public Collectable {
public:
    class ClassTypeLockpick : public Entity::ClassType {
    public:
        Entity* create(bool addToWorld) override;
        String name() const override { return String("Lockpick"); }
        int32_t flags() const override { return 1; }
    };
    static ClassTypeLockpick classType;

    bool electronic = false;  // "Electronic"

    Lockpick();
    static Lockpick* create();

    void stream(EntityStream& s) override;
    void reset() override;

    String useVerb() override { return String("useOn"); }
    bool isUsedOnTarget() override { return true; }
    bool isUsableObject() override { return true; }
    ItemCategory itemCategory() override { return ItemCategory::Consumables; }
    // The target's "lockpick" skill use with this pick as the tool; 0x20,
    // the target untouched, unless the user is a living actor.
    ActionResult use(EntityHandle user, EntityHandle target) override;
    bool suitsSkill(const String& skill) override { return skill == "lockpick"; }
    const ClassType& getClassType() const override { return classType; }
};
