/*
 * Holds what one stack of rounds is and streams it ahead of the Collectable fields. The calibre
 * and variant names double as lookup keys for the blast factors that detonate multiplies, so a
 * changed spelling changes the damage. Other code reads the kind through the small getters.
 */
#include "model/entity/usable/ammo.h"

#include "model/core/tables.h"
#include "model/entity/usable/weapon.h"
#include "model/entity/usable/weapon_mode.h"
#include "model/world/world.h"
#include "morvane/map/map_units.h"

Ammo::ClassTypeAmmo Ammo::classType;

Entity* Ammo::ClassTypeAmmo::create(bool addToWorld) {
    if (addToWorld) return Ammo::create();
    return new Ammo();
}

Ammo::Ammo() { className = "Ammo"; }

Ammo* Ammo::create() { return createInWorld<Ammo>(); }

void Ammo::stream(EntityStream& s) {
    // The name lists serve the editor's choices, so they are gathered for Exchange and Describe
    // and stay empty in other modes.
    const bool editor = s.mode == EntityStream::Exchange || s.mode == EntityStream::Describe;
    std::vector<String> calibres, variants, bases, specials, sounds;
    if (editor) {
        Weapon::calibreNames(calibres);
        Tables::ammoTypeNames(variants);
        Weapon::baseDamageTypeNames(bases);
        Weapon::specialDamageTypeNames(specials);
        WeaponMode::impactSoundNames(sounds);
    }
    s.beginClassGroup("Ammo");
    s.beginGroup("Ammo");
    s.fieldChoice("Ammo Type", &calibreName, String("2mm EC"), calibres, 0, ClassField);
    s.fieldChoice("Ammo Variant", &variant, String("None"), variants, 0, ClassField);
    s.fieldChoice("Base Damage Type", &baseDamage, String("normal"), bases, 0, ClassField);
    s.fieldChoice("Special Damage Type", &specialDamage, String("normal"), specials, 0, ClassField);
    s.fieldString("Impact fx", &impactFx, String(), KindSprite, {}, 0, ClassField);
    s.fieldChoice("Impact Sound fx", &impactSoundFx, String("none"), sounds, 0, ClassField);
    // Folds the choice "none" into the empty string, the form reset also uses, so readers of the
    // field have one value for no sound.
    if (impactSoundFx == "none") impactSoundFx = String();
    Collectable::stream(s);
}

void Ammo::reset() {
    Collectable::reset();
    calibreName = "2mm EC";
    variant = "None";
    baseDamage = "normal";
    specialDamage = "normal";
    impactFx = String();
    impactSoundFx = String();
}

float Ammo::calibreFactor(const String& calibre) {
    // Compared exactly, first match; ".50mm" and "Chemical" name no calibre
    // of the list and are kept as the rules give them.
    static const struct {
        const char* name;
        float factor;
    } factors[] = {{"12 gauge", 2.0f},         {".50mm", 1.5f},   {"Flamer Fuel", 4.5f},
                   {"Chemical", 1.5f},         {"Rocket", 5.5f},  {"Small Energy Cell", 1.8f},
                   {"Large Energy Cell", 2.3f}};
    // The default calibre "2mm EC" has no row and so falls through to 1.0.
    for (const auto& row : factors)
        if (calibre == row.name) return row.factor;
    return 1.0f;
}

// The factors and the count are read before destroy, because the members must not be relied on
// afterwards. The product is truncated, not rounded: 10 "Rocket" rounds with a variant factor of 1
// give 55, but 5 "Small Energy Cell" rounds give 8, since 1.8 as a float lies just under 1.8 and
// the product just under 9.
int32_t Ammo::detonate() {
    const float f = calibreFactor(calibreName);
    const float v = Tables::ammoDamageFactor(variant);
    const int32_t rounds = count;
    destroy();
    // Count times two f32 factors, in double; a huge stack saturates.
    return truncToInt32(double(rounds) * double(f) * double(v));
}
