#pragma once
// Ammo: a stack of rounds of one kind: a calibre, a variant, the damage
// types the rounds deal and the impact effect and sound they make. Stacks
// lie in inventories like any item; a weapon's loaded magazine is itself an
// Ammo entity that the weapon owns, made by duplicating a stack. Which
// stacks a weapon loads and when two stacks are the same kind is the
// weapon's and the stack rules' business: this class only answers.
#include "model/entity/usable/collectable.h"

class Ammo : public Collectable {
public:
    class ClassTypeAmmo : public Entity::ClassType {
    public:
        Entity* create(bool addToWorld) override;
        String name() const override { return String("Ammo"); }
        int32_t flags() const override { return 1; }
    };
    static ClassTypeAmmo classType;

    String calibreName{"2mm EC"};      // "Ammo Type"
    String variant{"None"};            // "Ammo Variant"
    String baseDamage{"normal"};       // "Base Damage Type"
    String specialDamage{"normal"};    // "Special Damage Type"
    String impactFx;                   // "Impact fx": sprite of the impact effect
    String impactSoundFx;              // "Impact Sound fx" ("none" is kept as "")

    Ammo();
    // In the World, reset and with its parts made; null when the table is full.
    static Ammo* create();

    void stream(EntityStream& s) override;
    void reset() override;

    ItemCategory itemCategory() override { return ItemCategory::WeaponsAndGear; }
    bool isExplosive() override { return !(baseDamage == "normal"); }
    // Destroys the stack and answers the blast of its rounds: count x the
    // calibre's factor x the variant's damage factor, truncated.
    int32_t detonate() override;
    String calibre() override { return calibreName; }
    String impactEntity() override { return impactFx; }
    String impactSound() override { return impactSoundFx; }
    String damageType() override { return baseDamage; }
    String secondaryDamageType() override { return specialDamage; }
    String ammoVariant() override { return variant; }
    const ClassType& getClassType() const override { return classType; }

    // The blast factor of a calibre; 1.0 for one the table lacks.
    static float calibreFactor(const String& calibre);
};
