#pragma once
// Alarm: a placed object a friendly actor raises to wake the computer-led
// group of the player who owns it (its "Player Index"); a hostile actor who
// uses it breaks it instead, for good. Mission scripts raise and clear it
// through the object script state; the AI asks canRaiseAlarm before it
// sends an actor to it.
#include <cstdint>

#include "model/entity/usable/usable.h"

class Alarm : public Usable {
public:
    class ClassTypeAlarm : public Entity::ClassType {
    public:
        Entity* create(bool addToWorld) override;
        String name() const override { return String("Alarm"); }
        int32_t flags() const override { return 1; }
    };
    static ClassTypeAlarm classType;

    uint8_t activated = 0;  // "Activated"

    Alarm();
    // In the World's table, reset; null when the table takes no more.
    static Alarm* create();

    void stream(EntityStream& s) override;
    void reset() override;
    bool isAlarm() override { return true; }
    // No reach test: a friend (or a neutral) raises it, an enemy breaks it.
    ActionResult use(EntityHandle user, EntityHandle via) override;
    // Whether the actor is an ally of the owner and the alarm can still go.
    bool canRaiseAlarm(EntityHandle actor) override;
    // Any state but 0 raises (and wakes the owner's group), 0 only clears;
    // a broken alarm, or one already in that state, changes nothing.
    void setScriptState(uint8_t state) override;
    uint8_t scriptState() override { return activated; }
    const ClassType& getClassType() const override { return classType; }

private:
    // The owner's Controller reacts; nobody without a valid owner.
    void wakeOwner();
};
