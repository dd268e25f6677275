#pragma once
// Sneak: the link that keeps an actor hidden. While an actor holds a live
// handle to its Sneak entity it counts as sneaking, so ending the sneak is
// destroying this entity: a stale link needs no message to the actor. The
// entity is made only by its actor (never placed, stored inside its owner),
// linked to it through "Attached", and wakes by its alarm every five seconds
// of game time to test whether a nearby non-ally notices the sneaker. The
// test reads sight from the World's sight cache, so it does no line work.
#include "model/entity/entity.h"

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

    // Game milliseconds between two tests.
    static constexpr uint64_t testInterval = 5000;
    // Observers farther than this (world units) never notice.
    static constexpr float watchRadius = 30.0f;

    Sneak();

    // In the World: added to the table, reset, its first alarm one game
    // millisecond away; null when the table takes no more.
    static Sneak* create();

    // Re-arms the alarm after loading.
    void postLoad() override;
    // Arms the first alarm.
    void createParts() override;
    // The periodic test: "revealed" for the sneaker and the link ends when
    // someone notices it; a link whose sneaker is gone ends too.
    void onAlarm() override;
    const ClassType& getClassType() const override { return classType; }

    // True while the sneaker stays hidden. The only change it makes is the
    // "hearCombat" event to the controller of the observer that noticed.
    virtual bool detect();

    // The detection range of one observer against a sneaker of skill S (perks
    // applied), with the sneaker's movement and posture factors.
    static float detectionRange(Entity& observer, Entity& sneaker, float skill, float movement, float posture);
};
