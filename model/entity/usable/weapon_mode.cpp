/*
 * Describes how one fire mode is read, written and edited, through a single list of named fields
 * that serves each stream mode. The choice lists are filled only for the two editor modes. Flags
 * pass through local bools and go back to the record only when the stream can have changed them.
 * After the fields, numbers that are not finite and the sound name "none" are normalised, so users
 * of a mode need not handle either.
 */
#include "model/entity/usable/weapon_mode.h"

#include <cmath>

#include "model/core/tables.h"
#include "model/entity/usable/weapon_light.h"

namespace {

// Turns string literals into the String vector that fieldChoice takes, in the order given, which
// becomes the order of the choices.
std::vector<String> texts(std::initializer_list<const char*> names) {
    std::vector<String> out;
    for (const char* n : names) out.push_back(String(n));
    return out;
}

}  // namespace

// Adds to out without clearing it, so a caller that wants only this list passes an empty vector.
void WeaponMode::impactSoundNames(std::vector<String>& out) {
    for (String& name : texts({"none", "punch", "powerFist", "baton", "club", "prod", "knife", "ripper", "spear", "rock",
                  "molotovExplode", "grenadeExplode", "plasmaExplode", "empExplode", "tangelExplode", "smokeExplode",
                  "chemicalExplode", "flashExplode", "bulletHit", "pistolLaserHit", "pistolPlasmaHit", "spasm",
                  "spearGun", "laserHit", "plasmaHit", "empBigExplode", "minigunLaser", "rocketExplode"}))
        out.push_back(name);
}

namespace {

// A long list opens 18 pixels a row high.
int32_t listHeight(const std::vector<String>& choices) { return 18 * int32_t(choices.size()) + 5; }

}  // namespace

const WeaponMode& WeaponMode::defaultRecord() {
    static const WeaponMode record;
    return record;
}

void WeaponMode::stream(EntityStream& s) {
    // The choice lists only matter to the editor's modes; the others run
    // with empty lists.
    const bool editor = s.mode == EntityStream::Exchange || s.mode == EntityStream::Describe;
    // Declared outside the editor branch because the fieldChoice calls below take them in every
    // mode.
    std::vector<String> skills, animations, rangeClasses, spreads, costs, lights, sounds;
    if (editor) {
        skills = texts({"smallGuns", "bigGuns", "energyWeapons", "unarmed", "meleeWeapons", "throwing", ""});
        animations = texts({"Single", "Burst", "Throw", "Swing", "Slash", "Thrust", "One", "Two", "Three", "Four"});
        rangeClasses = texts({"Hand2Hand", "Melee", "Thrown", "Short", "Long", "Scoped"});
        spreads = texts({"None", "Straight", "Cone", "Burst", "Spray"});
        Tables::ActionTypes::attackActionNames(costs);
        WeaponLightFX::names(lights);
        impactSoundNames(sounds);
    }
    const bool changes = s.mode == EntityStream::Read || s.mode == EntityStream::Exchange;
    // The record keeps its flags as uint8_t, while the KindBool fields are handed the address of a
    // bool, so each flag travels through a local copy.
    bool enabled = enable != 0, callShot = canCallShot != 0, projectile = hasProjectile != 0;
    s.field("Enable this mode", &enabled, false, KindBool, ClassField);
    s.fieldText("Display Name", &displayName, String(), ClassField);
    s.fieldChoice("Weapon Skill", &weaponSkill, String("smallGuns"), skills, 0, ClassField);
    s.fieldChoice("Animation Name", &animationName, String("Single"), animations, 0, ClassField);
    s.fieldChoice("Range Class", &rangeClass, String("Hand2Hand"), rangeClasses, 0, ClassField);
    s.field("Maximum Range", &maximumRange, 1.0f, KindFloat, ClassField);
    s.fieldChoice("Spread (Arc)", &spread, String("None"), spreads, 0, ClassField);
    s.field("Accuracy Bonus", &accuracyBonus, 0, KindInt, ClassField);
    s.field("Damage Multiplier", &damageMultiplier, 1.0f, KindFloat, ClassField);
    s.field("Ammo Usage", &ammoUsage, 0, KindInt, ClassField);
    s.field("Can Call Shot", &callShot, false, KindBool, ClassField);
    s.field("Critical Chance", &criticalChance, 0, KindInt, ClassField);
    s.field("Knock Over Chance", &knockOverChance, 0, KindInt, ClassField);
    s.fieldChoice("Action Cost (type)", &actionCost, String("H2H (Jab)"), costs, editor ? listHeight(costs) : 0,
                  ClassField);
    s.fieldString("Impact fx", &impactFx, String(), KindSprite, {}, 0, ClassField);
    s.field("Has Projectile", &projectile, false, KindBool, ClassField);
    // The height is worked out from the filled list: 22 light names give 18 * 22 + 5 = 401.
    // Outside the editor modes the list is empty and 0 is passed.
    s.fieldChoice("Light FX", &lightFx, String("None"), lights, editor ? listHeight(lights) : 0, ClassField);
    // The default here is "none", the first row of the list, while the record itself holds empty
    // text for it; the last statement of this method makes that change.
    s.fieldChoice("Impact Sound FX", &impactSoundFx, String("none"), sounds, editor ? listHeight(sounds) : 0,
                  ClassField);
    if (changes) {
        // A factor or range from data that is no number reads as its default.
        if (!std::isfinite(maximumRange)) maximumRange = 1.0f;
        if (!std::isfinite(damageMultiplier)) damageMultiplier = 1.0f;
        // Copied back only after Read or Exchange, so writing or describing a mode leaves its flag
        // bytes as they were.
        enable = enabled ? 1 : 0;
        canCallShot = callShot ? 1 : 0;
        hasProjectile = projectile ? 1 : 0;
    }
    // A stored mode never keeps "none".
    if (impactSoundFx == "none") impactSoundFx = String();
}
