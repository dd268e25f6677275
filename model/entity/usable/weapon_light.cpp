/*
 * Holds the fixed table that ties a light effect's name to its muzzle, projectile and impact light
 * files, and the two ways into it. A lookup turns a name into a row index, and the list of names
 * feeds the choice list that WeaponMode::stream offers an editor.
 */
#include "model/entity/usable/weapon_light.h"

// The length is count from the header, so a new row needs count raised with it. Raising count
// alone would leave a last row of null pointers, which find and names would then read.
const WeaponLightFX::Row WeaponLightFX::rows[count] = {
    {"None", "", "", ""},
    {"SingleBulletSmall", "SingleMuzzleSmall.ent", "", ""},
    {"SingleBulletLarge", "SingleMuzzleLarge.ent", "", ""},
    {"BurstBullet", "BurstMuzzle.ent", "", ""},
    {"SingleLaser", "SingleLaser.ent", "Laser.ent", ""},
    {"BurstLaser", "BurstLaser.ent", "Laser.ent", ""},
    {"SinglePlasma", "SinglePlasma.ent", "Plasma.ent", "PlasmaImpact.ent"},
    {"BurstPlasma", "BurstPlasma.ent", "Plasma.ent", "PlasmaImpact.ent"},
    {"SingleElectric", "SingleElectric.ent", "Electric.ent", "ElectricImpact.ent"},
    {"BurstElectric", "BurstElectric.ent", "Electric.ent", "ElectricImpact.ent"},
    {"SingleGuass", "SingleGuass.ent", "Guass.ent", "GuassImpact.ent"},
    {"BurstGuass", "BurstGuass.ent", "Guass.ent", "GuassImpact.ent"},
    {"SmallGrenade", "", "", "SmallGrenade.ent"},
    {"LargeGrenade", "", "", "LargeGrenade.ent"},
    {"FireGrenade", "", "", "FireGrenade.ent"},
    {"ElectricGrenade", "", "", "ElectricGrenade.ent"},
    {"PlasmaGrenade", "", "", "PlasmaGrenade.ent"},
    {"Rocket", "LargeMuzzle.ent", "Rocket.ent", "LargeImpact.ent"},
    {"Tank", "LargeMuzzle.ent", "Rocket.ent", "LargeImpact.ent"},
    {"PunchGun", "PunchGun.ent", "", ""},
    {"CattleProd", "CattleProd.ent", "", ""},
    {"Flamer", "Flamer.ent", "Flame.ent", "FlameImpact.ent"},
};

// Scans from the top: "None" gives 0, "Flamer" gives 21.
int32_t WeaponLightFX::find(const String& name) {
    for (int32_t i = 0; i < count; ++i)
        if (name == rows[i].name) return i;
    return -1;
}

void WeaponLightFX::names(std::vector<String>& out) {
    for (const Row& r : rows) out.push_back(String(r.name));
}
