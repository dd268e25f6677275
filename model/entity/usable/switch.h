#pragma once
// Switch: a placed object that operates every other entity sharing its Tag
// Name, so a mission wires a switch to doors, traps or lights by giving them
// one tag. Each target applies its own rules to the use; the switch passes
// itself as the way the use came, which lets a locked door open for it.
// It shows "Opening"/"Opened" while on and "Closing"/"Closed" while off.
#include <cstdint>

#include "model/entity/usable/usable.h"

class Switch : public Usable {
public:
    class ClassTypeSwitch : public Entity::ClassType {
    public:
        Entity* create(bool addToWorld) override;
        String name() const override { return String("Switch"); }
        int32_t flags() const override { return 1; }
    };
    static ClassTypeSwitch classType;

    uint8_t on = 0;  // "On"

    Switch();
    // In the World's table, reset; null when the table takes no more.
    static Switch* create();

    void stream(EntityStream& s) override;
    void reset() override;
    // A load restarts every sequence: the switch shows where it rests,
    // "Opened" when on, else "Closed" (its default when the sprite lacks it).
    void postLoad() override;
    void onSequenceEnd() override;
    void think() override { stepSequence(); }
    bool isSwitch() override { return true; }
    // Uses every other entity under the tag with the same user, then flips.
    // A use that arrives while the switch is working its targets (two
    // switches wired to each other) answers "does nothing" and changes
    // nothing, so wiring never recurses.
    ActionResult use(EntityHandle user, EntityHandle via) override;
    const ClassType& getClassType() const override { return classType; }

private:
    uint8_t working_ = 0;  // set while the targets are being used
};
