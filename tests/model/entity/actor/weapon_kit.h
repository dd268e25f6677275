#pragma once
// Weapons and rounds made field by field for the fight tests: a weapon with
// one fire mode (or two) of the range class, range, rounds a shot, spread,
// cost, animation, projectile and muzzle light a test gives, stacks of
// rounds of a calibre, and packing them into an actor.
#include <string>

#include "model/entity/actor/actor.h"
#include "model/entity/usable/ammo.h"
#include "model/entity/usable/weapon.h"

namespace weapon_kit {

struct Mode {
    const char* rangeClass = "Long";
    float range = 20.0f;
    int32_t usage = 1;
    const char* spread = "";
    const char* cost = "Ranged Single";
    const char* animation = "Single";
    bool projectile = false;
    const char* light = "None";
};

inline void setMode(WeaponMode& mode, const Mode& m) {
    mode.enable = 1;
    mode.rangeClass = m.rangeClass;
    mode.maximumRange = m.range;
    mode.ammoUsage = m.usage;
    mode.spread = m.spread;
    mode.actionCost = m.cost;
    mode.animationName = m.animation;
    mode.hasProjectile = m.projectile ? 1 : 0;
    mode.lightFx = m.light;
}

// A stack of rounds of the calibre.
inline Ammo* rounds(const char* calibre, int32_t n) {
    Ammo* a = Ammo::create();
    a->itemType = a->displayName = calibre;
    a->calibreName = calibre;
    a->setQuantity(n);
    return a;
}

// Puts count of the item into the actor's pack; false when refused.
[[nodiscard]] inline bool pack(Actor& a, Entity* item, int32_t count) {
    EntityHandle stack;
    return a.addToInventory(item->selfHandle, stack, count, 0).flags == 0u;
}

// A weapon of damage 5 with the mode (and a second one when given); with a
// calibre it has a magazine of the capacity holding the loaded rounds.
inline Weapon* weapon(const Mode& m, const char* calibre = "None", int32_t loaded = 0, int32_t capacity = 12,
                      const Mode* second = nullptr) {
    Weapon* w = Weapon::create();
    w->displayName = "Weapon";
    w->calibreName = calibre;
    w->magazineCapacity = std::string(calibre) == "None" ? 0 : capacity;
    w->minimumDamage = w->maximumDamage = 5;
    setMode(w->modes[0], m);
    if (second) setMode(w->modes[1], *second);
    if (loaded > 0) w->magazine = rounds(calibre, loaded)->selfHandle;
    return w;
}

}  // namespace weapon_kit
