#pragma once
// Door: a placed usable object that blocks movement while closed and lets
// actors through while open. It can be locked (opened by a key in hand, by
// a switch wired to it or by picking the lock), closes by itself after a
// delay when asked to, and a breakable one is blown open by explosives.
// Its state is the name of the sequence it shows ("Closed", "Opening",
// "Opened", "Closing", "Death"), shown with an "In" or "Out" suffix by the
// way it swings; it is passable (map flag bit 0) from the moment it starts
// opening until it starts closing.
//
// RotatingDoor: a door that never becomes passable: opening swings its
// collision box aside (inwards or outwards), closing swings it back.
#include <cstdint>

#include "model/entity/usable/usable.h"

class Door : public Usable {
public:
    class ClassTypeDoor : public Entity::ClassType {
    public:
        Entity* create(bool addToWorld) override;
        String name() const override { return String("Door"); }
        int32_t flags() const override { return 1; }
    };
    static ClassTypeDoor classType;

    // The sound events of playSoundEvent besides the sequence's own.
    enum SoundEvent : int32_t { rattleSound = 0, unlockedSound = 1, pickSound = 2, electronicPickSound = 3 };

    uint8_t isOpenFlag = 0;      // "Is Open"
    uint8_t openOutwards = 0;    // "Open Outwards"
    uint8_t isLockedFlag = 0;    // "Is Locked"
    uint8_t isLockable = 0;      // "Is Lockable"; forced on a locked door
    int32_t chanceToUnlock = 0;  // "Chance to Unlock": subtracted from the picker's skill; 0 cannot be picked
    uint8_t autoClose = 0;       // "Auto Close"
    int32_t timeOpen = 10;       // "Time Open", seconds
    uint8_t canBreak = 0;        // "CanBreak"
    String soundType;            // "Type of sounds": "woodenDoor", "metalDoor" or "powerDoor"
    String stateName;            // "Door State" in saved games; otherwise rebuilt from "Is Open"
    uint8_t passable = 0;        // the script state; not stored

    Door();
    // In the World's table, reset; null when the table takes no more.
    static Door* create();

    void stream(EntityStream& s) override;
    void postLoad() override;
    void reset() override;
    void onSequenceEnd() override;
    void think() override { stepSequence(); }
    // The auto close.
    void onAlarm() override;
    void playSoundEvent(int32_t event) override;
    bool isDoor() override { return true; }
    // The door's checks in order: an actor user, reach (a switch needs
    // none), the key, then open, close or nothing by the state.
    ActionResult use(EntityHandle user, EntityHandle via) override;
    String currentAnimation() override { return stateName; }
    // Lock picking; the tool is not read.
    ActionResult useSkillOn(const String& skill, EntityHandle user, EntityHandle tool) override;
    bool acceptsSkill(const String& skill) override { return skill == "lockpick"; }
    // Only explosive damage, only on a breakable door.
    void takeDamage(CombatMessage& message) override;
    bool isOpen() override { return isOpenFlag != 0; }
    bool isClosed() override { return isOpenFlag == 0; }
    bool isLocked() override { return isLockedFlag != 0; }
    // 0 closes, anything else opens; the lock is not consulted.
    void setScriptState(uint8_t state) override;
    uint8_t scriptState() override { return passable; }
    const ClassType& getClassType() const override { return classType; }

    // Shows a state: "Opened", "Opening", "Closed", "Closing" (with the
    // swing suffix but for "Closed") or "Death"; other names change nothing.
    void setState(const String& name);
    // "Opening" or "Closing".
    bool isMoving() const;
    virtual bool canClose() { return true; }
    virtual bool canOpen() { return true; }
    // Passable and open from now on.
    virtual void onOpened();
    // Blocking and closed from now on.
    virtual void onClosed();
};

class RotatingDoor : public Door {
public:
    class ClassTypeRotatingDoor : public Entity::ClassType {
    public:
        Entity* create(bool addToWorld) override;
        String name() const override { return String("RotatingDoor"); }
        int32_t flags() const override { return 1; }
    };
    static ClassTypeRotatingDoor classType;

    // Map boxes in cells, recomputed from the sprite's footprint and the
    // rotation; never stored.
    MapBox closedBox, openInBox, openOutBox;

    RotatingDoor();
    static RotatingDoor* create();

    void stream(EntityStream& s) override;
    void reset() override { Door::reset(); }
    void onRotated() override { computeBoxes(); }
    const ClassType& getClassType() const override { return classType; }
    bool canClose() override { return true; }
    bool canOpen() override { return true; }
    // The box swung inwards or outwards, re-entered in the map.
    void onOpened() override;
    // The closed box, re-entered in the map.
    void onClosed() override;

    // The three boxes from the sprite's footprint and the rotation, then
    // the box of the current state. Nothing without the sprite.
    void computeBoxes();

private:
    void takeBox(const MapBox& box);
};
