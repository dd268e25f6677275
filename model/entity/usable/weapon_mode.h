#pragma once
// WeaponMode: one fire mode of a weapon: its range, spread, accuracy and
// damage factors, its ammunition use and action cost, and its effects. Users
// (the attack rules, the actors, the combat effects, the mission scripts)
// copy it by value. Entities that carry no weapon answer the process-wide
// default record, which holds the constructor values and is never changed.
// The constructor values differ from the stream defaults in "Range Class"
// and "Spread (Arc)": empty, not "Hand2Hand" and "None".
#include <cstdint>
#include <vector>

#include "model/entity/estream.h"
#include "morvane/string/string.h"

class WeaponMode : public EntityStreamStruct {
public:
    uint8_t enable = 0;               // "Enable this mode"
    String displayName;               // "Display Name"
    String weaponSkill{"smallGuns"};  // "Weapon Skill"
    String animationName{"Single"};   // "Animation Name"
    String rangeClass;                // "Range Class"
    float maximumRange = 1.0f;        // "Maximum Range"
    String spread;                    // "Spread (Arc)"
    int32_t accuracyBonus = 0;        // "Accuracy Bonus"
    float damageMultiplier = 1.0f;    // "Damage Multiplier"
    int32_t ammoUsage = 0;            // "Ammo Usage": rounds one attack uses
    String actionCost{"H2H (Jab)"};   // "Action Cost (type)"
    uint8_t canCallShot = 0;          // "Can Call Shot"
    int32_t criticalChance = 0;       // "Critical Chance"
    int32_t knockOverChance = 0;      // "Knock Over Chance"
    String impactFx;                  // "Impact fx": sprite of the impact effect
    String impactSoundFx;             // "Impact Sound FX"
    uint8_t hasProjectile = 0;        // "Has Projectile"
    String lightFx{"None"};           // "Light FX"

    // The schema of every weapon file's "Mode[%d]" records; "Action Cost
    // (type)" is declared after "Knock Over Chance" and "Impact Sound FX"
    // last. An impact sound "none" is kept as the empty text.
    void stream(EntityStream& s) override;

    // The shared record (constructor values) that entities without a
    // weapon answer; built on first use.
    static const WeaponMode& defaultRecord();
    // Appends the impact sound list ("none" first), which the ammunition's
    // record offers too.
    static void impactSoundNames(std::vector<String>& out);
};
