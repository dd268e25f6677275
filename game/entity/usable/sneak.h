#pragma once
// Sneak: the link that keeps an actor hidden. While an actor holds a live
// handle to its Sneak entity it counts as sneaking, so ending the sneak is
// destroying this entity: a stale link needs no message to the actor. The
// entity is made only by its actor (never placed, stored inside its owner),
// linked to it through "Attached", and wakes by its alarm to test whether
// anyone notices the sneaker; that periodic test comes with the traps and
// sneaking rules.
#include "game/entity/entity.h"

class Sneak : public Entity {
public:
    class ClassTypeSneak : public Entity::ClassType {
    public:
        Entity* create(bool addToWorld) override;
        String name() const override { return String("Sneak"); }
        // Made by its actor only and stored inside its owner's record.
        int32_t flags() const override { return 2; }
    };
    static ClassTypeSneak classType;

    Sneak();

    // In the World: added to the table, reset, its first alarm one game
    // millisecond away; null when the table takes no more.
    static Sneak* create();

    // Re-arms the alarm after loading.
    void postLoad() override;
    // Arms the first alarm.
    void createParts() override;
    const ClassType& getClassType() const override { return classType; }
};
