#pragma once
// Breakable: a map object that can be shot to pieces. It keeps character
// attributes and hit points as an actor does, so the combat rules treat it
// as any target; when its hit points run out it plays "Death" and lies flat,
// no longer blocking searches. It also carries damage figures for code that
// reads an entity as a damage source.
//
// Radiation: an invisible area that doses every living actor within its
// radius every ten seconds of game time.
#include <cstdint>

#include "model/core/attributes.h"
#include "model/entity/entity.h"

class Breakable : public Entity {
public:
    class ClassTypeBreakable : public Entity::ClassType {
    public:
        Entity* create(bool addToWorld) override;
        String name() const override { return String("Breakable"); }
        int32_t flags() const override { return 1; }
    };
    static ClassTypeBreakable classType;

    Attributes attributes;          // "Attributes"; its derived maxHitPoints bounds the hit points
    ActorStatus condition;          // "Current Attributes": holds hitPoints
    int32_t minDamage = 0;          // "Min Damage"
    int32_t maxDamage = 0;          // "Max Damage"
    String baseDamage;              // "Damage Base Type"
    String specialDamage;           // "Damage Special Type"
    String variant;                 // "Ammo Variant"
    float radius = 0.0f;            // "Damage Radius"

    Breakable();
    // In the World's table, reset; null when the table takes no more.
    static Breakable* create();

    void stream(EntityStream& s) override;
    void reset() override;
    void think() override { stepSequence(); }
    bool isAlive() override { return condition.hitPoints > 0; }
    // The hit lowers the hit points (breaking it at 0) and is posted; a
    // broken one takes nothing.
    void takeDamage(CombatMessage& message) override;
    const Attributes& currentAttributes() const override { return attributes; }
    const ActorStatus& status() const override { return condition; }
    int32_t damageMin(EntityHandle) override { return minDamage; }
    int32_t damageMax(EntityHandle) override { return maxDamage; }
    float blastRadius() override { return radius; }
    String damageType() override { return baseDamage; }
    String secondaryDamageType() override { return specialDamage; }
    String ammoVariant() override { return variant; }
    int32_t averageDamage() override { return int32_t((int64_t(minDamage) + maxDamage) / 2); }
    // "Deaths", "Alive" and "Attribute" for the mission triggers.
    int32_t getQuantity(const QuantityType& query, const Zone& zone) override;
    const ClassType& getClassType() const override { return classType; }

private:
    // "Death", the box centred on the position and flat, out of the searches.
    void breakApart();
};

class Radiation : public Entity {
public:
    class ClassTypeRadiation : public Entity::ClassType {
    public:
        Entity* create(bool addToWorld) override;
        String name() const override { return String("Radiation"); }
        int32_t flags() const override { return 1; }
    };
    static ClassTypeRadiation classType;

    // Game milliseconds between two doses.
    static constexpr uint64_t doseInterval = 10000;

    float radius = 10.0f;  // "Radius", world units
    float level = 1.0f;    // "RadiationLevel": each dose

    Radiation();
    // In the World's table, reset, its first dose one game millisecond
    // away; null when the table takes no more.
    static Radiation* create();

    void stream(EntityStream& s) override;
    void reset() override;
    void createParts() override;
    void postLoad() override;
    // Doses every living actor within the radius, then waits 10 s.
    void onAlarm() override;
    const ClassType& getClassType() const override { return classType; }
};
