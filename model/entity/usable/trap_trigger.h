#pragma once
// TrapTrigger: the hand-held remote detonator of Trigger Mines. It is a
// plain item (the Collectable's fields and record); fire sets off every
// armed Trigger Mine of a frequency through the World's trigger-mine list,
// whoever laid it. No command reaches fire yet, so using the item does
// nothing, as any item's default use.
#include "model/entity/usable/collectable.h"

class TrapTrigger : public Collectable {
public:
    class ClassTypeTrapTrigger : public Entity::ClassType {
    public:
        Entity* create(bool addToWorld) override;
        String name() const override { return String("TrapTrigger"); }
        int32_t flags() const override { return 1; }
    };
    static ClassTypeTrapTrigger classType;

    TrapTrigger();
    // In the World's table, reset; null when the table takes no more.
    static TrapTrigger* create();

    String useVerb() override { return String("trigger"); }
    bool isUsableObject() override { return true; }
    ItemCategory itemCategory() override { return ItemCategory::WeaponsAndGear; }
    // The cost of laying a trap.
    int32_t actionCost(EntityHandle actor) override;
    const ClassType& getClassType() const override { return classType; }

    virtual bool isTrapTrigger() { return true; }
    // What the World's trigger-mine list answers for the frequency; the user
    // is not consulted.
    virtual bool fire(EntityHandle user, int32_t frequency);
};
