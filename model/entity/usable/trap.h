#pragma once
// Trap: the carried item that becomes a mine or a booby trap once laid. One
// class covers six kinds, named by the item type ("Trap Type"): Pressure and
// Proximity Mines watch for non-allies near them, a Trigger Mine waits for a
// remote frequency, a Timer Mine for its detonation time, an Item Trap sits
// on an object until somebody handles it carelessly, and a Deadboy goes off
// when taken from a dead wearer. While carried it is an ordinary stacking
// item; laying arms it where it lies, disarming turns it back into an item.
//
// Every random draw comes from the World's generator in a fixed order, so
// lockstep peers agree on every blast. A blast collects the traps it reaches
// and sets them off only after this trap has disarmed itself, so no trap
// goes off twice in one chain.
#include <cstdint>

#include "model/entity/usable/collectable.h"

struct CombatMessage;

class Trap : public Collectable {
public:
    class ClassTypeTrap : public Entity::ClassType {
    public:
        Entity* create(bool addToWorld) override;
        String name() const override { return String("Trap"); }
        int32_t flags() const override { return 1; }
    };
    static ClassTypeTrap classType;

    // Tick seconds between two watches with a non-ally near, and without.
    static constexpr float alertDelay = 0.25f;
    static constexpr float idleDelay = 1.25f;
    // Tick seconds between two discovery rolls.
    static constexpr float discoveryInterval = 3.0f;
    static constexpr const char* blastLight = "entities/lights/weapons/SmallGrenade.ent";

    int32_t skillRoll = 0;          // "Skill Roll": margin of the laying roll
    EntityHandle owner;             // "Owner": who laid, timed or wore it
    EntityHandle holder;            // "Holder": who carries it, or what it sits on
    uint8_t activated = 0;          // "Activated": armed
    uint8_t hidden = 0;             // "Hidden": not yet discovered
    int64_t detonationTime = -1;    // "Detonation Time", game ms; 0 or less none
    float frequencyValue = 0.0f;    // "Frequency"
    float lastDiscovery = 0.0f;     // tick seconds of the last discovery roll; saved games keep it
    uint8_t reusable = 0;           // "Reusable"
    int32_t difficulty = 0;         // "Difficulty"
    float proximityRange = 1.0f;    // "Proximity Range"; never below 1
    int32_t criticalChance = 3;     // "Critical Chance", percent
    int32_t minDamage = 1;          // "Min Damage"
    int32_t maxDamage = 1;          // "Max Damage"
    String baseDamage;              // "Damage Base Type"
    String specialDamage;           // "Damage Special Type"
    String variant;                 // "Ammo Variant"
    float radius = 1.5f;            // "Damage Radius"
    String impactFx;                // "Impact FX": sprite of the blast effect

    Trap();
    // In the World's table, reset; null when the table takes no more.
    static Trap* create();

    void stream(EntityStream& s) override;
    void postLoad() override;
    void reset() override;
    // The proximity watch of Pressure and Proximity Mines.
    void think() override;
    // The Timer Mine's clock.
    void onAlarm() override;
    String useVerb() override;
    bool isUsedOnTarget() override { return !activated && itemType == "Item Trap"; }
    bool isTimerMine() override { return !activated && itemType == "Timer Mine"; }
    bool isTriggerMine() override { return !activated && itemType == "Trigger Mine"; }
    bool isCollectable() override { return !(activated && isRegistered()); }
    bool isConsumedOnUse() override { return true; }
    bool isUsableObject() override { return !activated && itemType != "Deadboy"; }
    bool isTrap() override { return true; }
    ItemCategory itemCategory() override { return ItemCategory::WeaponsAndGear; }
    // Lays or arms the trap: the laid one is what left the user.
    ActionResult use(EntityHandle user, EntityHandle target) override;
    void onEquip(EntityHandle wearer, int32_t place) override;
    void onUnequip(EntityHandle wearer) override;
    void onStored(EntityHandle h) override { holder = h; }
    void onUnstored(EntityHandle) override { holder = EntityHandle(); }
    // A hidden trap is invisible to non-allies.
    bool isConcealed() override { return hidden != 0; }
    // "science" reads a Trigger Mine's frequency, "traps" disarms.
    ActionResult useSkillOn(const String& skill, EntityHandle user, EntityHandle tool) override;
    int32_t damageMin(EntityHandle) override { return minDamage; }
    int32_t damageMax(EntityHandle) override { return maxDamage; }
    bool isExplosive() override { return baseDamage != "normal"; }
    int32_t detonate() override;
    int32_t actionCost(EntityHandle actor) override;
    float blastRadius() override { return radius; }
    String damageType() override { return baseDamage; }
    String secondaryDamageType() override { return specialDamage; }
    String ammoVariant() override { return variant; }
    int32_t averageDamage() override { return int32_t((int64_t(minDamage) + maxDamage) / 2); }
    bool isArmed() override { return activated != 0; }
    int32_t frequency() override;
    void setTimer(EntityHandle user, float seconds) override;
    void setCounter(EntityHandle user, int32_t frequency) override;
    void explode() override;
    bool triggerOnUse(EntityHandle user) override;
    void arm(EntityHandle owner, EntityHandle holder) override;
    void disarm() override;
    const ClassType& getClassType() const override { return classType; }

    // The disarming roll of "traps": flags 0x02 when it set the trap off,
    // 0x01 "trapFailDisarm" for another side's failure, else "trapDisarm".
    ActionResult tryDisarm(EntityHandle user);
    // The blast message for one victim: location, critical and damage.
    void fillBlastMessage(CombatMessage& message, Entity& victim);

private:
    // The user's frame, then fresh map bounds.
    void takeFrame(const Matrix3& frame);
    // Redrawn and relit at the next frame.
    void touch();
};
