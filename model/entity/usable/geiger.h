#pragma once
// Geiger: a counter that reports only through the result of its use.
// It is switched on and off from the holder's active hand;
// while on and held in either hand it makes the holder's radiation intake
// click. Being on is not stored (a loaded counter starts off) and keeps it
// out of stacks. Putting it away switches it off.
#include <cstdint>

#include "model/entity/usable/collectable.h"

class Geiger : public Collectable {
public:
    class ClassTypeGeiger : public Entity::ClassType {
    public:
        Entity* create(bool addToWorld) override;
        String name() const override { return String("Geiger"); }
        int32_t flags() const override { return 1; }
    };
    static ClassTypeGeiger classType;

    // Radiation points up to which switching on reports the slow click.
    static constexpr int32_t slowClickLimit = 5;

    bool on = false;  // switched on; not streamed

    Geiger();
    static Geiger* create();

    void reset() override;

    String useVerb() override { return String("use"); }
    bool isUsableObject() override { return true; }
    bool isGeiger() override { return true; }
    ItemCategory itemCategory() override { return ItemCategory::Miscellaneous; }
    // Toggles the counter in the user's active hand: "geigerClick1" or
    // "geigerClick2" by the user's radiation when it goes on, flags 0x01
    // "itemOff" when it goes off. Flags 0x01 "itemNotAllowed" (unchanged)
    // outside the active hand, 0x80 for a user that is neither an actor nor
    // alive.
    ActionResult use(EntityHandle user, EntityHandle target) override;
    // Off when an actor puts it away, and its effect taken back.
    void onUnequip(EntityHandle holder) override;
    // The cost of "activate" for the actor.
    int32_t actionCost(EntityHandle actor) override;
    bool isArmed() override { return on; }
    const ClassType& getClassType() const override { return classType; }
};
