#pragma once
// Weapon: a carried item an actor wields: up to six fire modes, a loaded
// magazine, a damage range, damage types and the names of its projectile
// sprite and sounds. The attack rules, the actors, the AI, the combat
// effects and the hand widgets read a weapon only through the weapon
// operations of Entity, so the class answers them all here.
//
// The magazine is an Ammo entity the weapon owns (destroyed and streamed
// with it), made by duplicating a stack and kept by count. Rounds only ever
// move between stacks and magazines: a reload takes from a holder's stack,
// an unload gives them back to the holder's inventory.
//
// The fire modes are read two ways on purpose: the rules that price, range
// and damage a shot read the raw index "Mode" (which may point at a
// disabled mode), while the use label and aimed shots go through
// currentMode, which answers the shared reload mode for a disabled one.
#include <cstdint>
#include <vector>

#include "model/core/attributes.h"
#include "model/entity/usable/collectable.h"
#include "model/entity/usable/weapon_mode.h"

class Weapon : public Collectable {
public:
    class ClassTypeWeapon : public Entity::ClassType {
    public:
        Entity* create(bool addToWorld) override;
        String name() const override { return String("Weapon"); }
        int32_t flags() const override { return 1; }
    };
    static ClassTypeWeapon classType;

    static constexpr int32_t maxModes = 6;

    EntityHandle magazine;                       // "Ammo": owned Ammo entity
    int32_t magazineCapacity = 0;                // "Magazine capacity"
    String projectileSprite;                     // "Projectile sprite name"
    String calibreName{"None"};                  // "Type of ammo"
    String perk{"None"};                         // "Weapon Perk"
    String defaultBaseDamageType{"normal"};      // "Default Base Damage Type"
    String defaultSpecialDamageType{"normal"};   // "Default Special Damage Type"
    String defaultAmmoVariant{"None"};           // "Default Ammo Variant"
    Attributes modifiers;                        // "Modifiers": edited and saved, read by nothing
    int32_t minimumDamage = 1;                   // "Minimum Damage"
    int32_t maximumDamage = 1;                   // "MaximumDamage"
    float damageRadius = 0.0f;                   // "Damage radius": blast radius
    WeaponMode modes[maxModes];                  // "Mode[0]" .. "Mode[5]"
    int32_t mode = 0;                            // "Mode": raw index, 0..5
    uint8_t targeted = 0;                        // "Targeted": aimed shots on
    String soundTypeName{"None"};                // "Sound Type"

    Weapon();
    // In the World, reset and with its parts made; null when the table is full.
    static Weapon* create();

    void stream(EntityStream& s) override;
    void reset() override;

    // ---- Lists of the editor, shared with the ammunition ----
    // The calibre list ("Type of ammo"), 20 rows, "None" first.
    static void calibreNames(std::vector<String>& out);
    static void baseDamageTypeNames(std::vector<String>& out);
    static void specialDamageTypeNames(std::vector<String>& out);

    // The mode the raw index names (enabled or not); "Mode" never leaves 0..5.
    const WeaponMode& rawMode() const { return modes[mode >= 0 && mode < maxModes ? mode : 0]; }

    String soundType() override { return soundTypeName; }
    String useVerb() override;
    bool isUsedOnTarget() override { return true; }
    bool isWeapon() override { return true; }
    bool isUnarmed() override { return itemType == "Unarmed"; }
    ItemCategory itemCategory() override { return ItemCategory::WeaponsAndGear; }
    // Equipping loads from the holder's items; unequipping gives the rounds back.
    void onEquip(EntityHandle holder, int32_t place) override;
    void onUnequip(EntityHandle holder) override;
    // The stack's weight and the magazine's.
    float totalWeight() override;

    int32_t damageMin(EntityHandle attacker) override { return damage(minimumDamage, attacker); }
    int32_t damageMax(EntityHandle attacker) override { return damage(maximumDamage, attacker); }
    void selectMode(int32_t n) override;
    int32_t modeCount() override;
    const WeaponMode& currentMode() override;
    void stepMode(bool backwards) override;
    bool setTargeted(bool on) override;
    bool canTarget() override { return currentMode().canCallShot != 0; }
    bool isTargeted() override { return targeted != 0 && currentMode().canCallShot != 0; }
    bool consumeAmmo() override;
    bool hasAmmo() override;
    bool isExplosive() override { return magazineCapacity == 0 && !(defaultBaseDamageType == "normal"); }
    // Destroys the weapon and answers its blast.
    int32_t detonate() override;
    int32_t actionCost(EntityHandle actor) override;
    // Rounds moved from the holder's stack into the magazine.
    int32_t loadAmmo(EntityHandle holder, EntityHandle stack) override;
    // The magazine as it was; null when there was none or it was empty
    // (an empty one is destroyed). Into the holder: the rounds join its
    // inventory and the magazine handle goes stale.
    EntityHandle unloadAmmo(EntityHandle holder, bool intoHolder) override;
    String calibre() override { return calibreName; }
    String weaponPerk() override { return perk; }
    float blastRadius() override { return damageRadius; }
    String impactEntity() override;
    String impactSound() override;
    String trailEntity() override { return projectileSprite; }
    String damageType() override;
    String secondaryDamageType() override;
    String ammoVariant() override;
    int32_t charges() override;
    int32_t maxCharges() override { return magazineCapacity; }
    // The first stack of the list this weapon can load now; null for none.
    EntityHandle findAmmo(const std::vector<EntityHandle>& items) override;
    float rangeForClass() override;
    float attackRange(EntityHandle attacker) override;
    int32_t averageDamage() override;
    bool selectAreaMode() override;
    bool selectSingleMode() override;
    bool selectAffordableMode(int32_t points, EntityHandle actor) override;
    void collectHandles(std::vector<EntityHandle>& out) override;
    // Type 12 steps the fire mode (flag bit 0: backwards); type 28 switches
    // aimed shots (value not 0: on). Other types are ignored.
    void executeCommand(const CommandRecord& record) override;
    const ClassType& getClassType() const override { return classType; }

    // The magazine, or null (a stale handle is cleared).
    Entity* magazineEntity();

    // The shared mode a weapon without an enabled current mode answers:
    // constructor values, named and priced "reload".
    static const WeaponMode& reloadMode();

private:
    int32_t damage(int32_t base, EntityHandle attacker);
};
