// The fire-mode record: its schema's order, the editor's choice lists, the
// stored form and the impact sound "none".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/model/entity/estream_test_util.h"
#include "model/entity/usable/weapon_light.h"
#include "model/entity/usable/weapon_mode.h"

namespace {

// Checks a WeaponMode from three sides: the field list it describes to the editor, the bytes it is
// stored as, and the light table that is searched by name. The first test runs describe() on a
// stream and reads the resulting records. The second writes a filled mode and reads it into a new
// one, then reads a record holding a single key to see what the other fields become. The third
// needs no WeaponMode, only the static rows of WeaponLightFX.
TEST(WeaponModeRecord, DeclaredOrderAndChoiceLists) {
    WeaponMode mode;
    EntityStream describe;
    describe.describe(mode, {}, 0, false);
    std::vector<std::string> names;
    // These point into describe.records, so nothing may be described into the stream after they
    // are set.
    const EntityStreamField* light = nullptr;
    const EntityStreamField* sound = nullptr;
    const EntityStreamField* skill = nullptr;
    for (const EntityStreamField& r : describe.records) {
        // Unnamed records and "esbin" are left out, so the comparison below covers the named
        // fields in declared order.
        if (r.name.length() == 0 || r.name == "esbin") continue;
        names.push_back(r.name.c_str());
        if (r.name == "Light FX") light = &r;
        if (r.name == "Impact Sound FX") sound = &r;
        if (r.name == "Weapon Skill") skill = &r;
    }
    const std::vector<std::string> expected = {
        "Enable this mode", "Display Name",     "Weapon Skill",      "Animation Name",     "Range Class",
        "Maximum Range",    "Spread (Arc)",     "Accuracy Bonus",    "Damage Multiplier",  "Ammo Usage",
        "Can Call Shot",    "Critical Chance",  "Knock Over Chance", "Action Cost (type)", "Impact fx",
        "Has Projectile",   "Light FX",         "Impact Sound FX"};
    EXPECT_EQ(names, expected);
    ASSERT_TRUE(light && sound && skill);
    EXPECT_EQ(light->allowed.size(), 22u);
    // A drop-down is 18 per choice plus 5, here 18 * 22 + 5 = 401.
    EXPECT_EQ(light->listHeight, 18 * 22 + 5);
    EXPECT_EQ(sound->allowed.size(), 28u);
    EXPECT_EQ(sound->listHeight, 18 * 28 + 5);
    ASSERT_EQ(skill->allowed.size(), 7u);
    EXPECT_EQ(skill->allowed[6], String());
    // The skill list has seven choices, the last one empty, yet its height stays 0 and does not
    // follow the 18-per-row formula.
    EXPECT_EQ(skill->listHeight, 0);
}

TEST(WeaponModeRecord, StoredAndReadBack) {
    WeaponMode mode;
    mode.enable = 1;
    mode.displayName = "Aimed";
    mode.weaponSkill = "energyWeapons";
    mode.animationName = "Burst";
    mode.rangeClass = "Scoped";
    // 42.5 and 1.25 are exact in binary, so the float comparisons after reading can ask for
    // equality.
    mode.maximumRange = 42.5f;
    mode.spread = "Spray";
    mode.accuracyBonus = -12;
    mode.damageMultiplier = 1.25f;
    mode.ammoUsage = 6;
    mode.actionCost = "Burst";
    mode.canCallShot = 1;
    mode.criticalChance = 7;
    mode.knockOverChance = 9;
    mode.impactFx = "sprites/fx/spark.spr";
    mode.impactSoundFx = "laserHit";
    mode.hasProjectile = 1;
    mode.lightFx = "BurstLaser";
    const std::string bytes = estream_test::written(mode);
    // Reading goes into a new object, so a value that was not stored cannot pass by being left
    // over.
    WeaponMode back;
    ASSERT_TRUE(estream_test::readFrom(back, bytes));
    EXPECT_EQ(back.enable, 1);
    EXPECT_EQ(back.displayName, mode.displayName);
    EXPECT_EQ(back.weaponSkill, mode.weaponSkill);
    EXPECT_EQ(back.animationName, mode.animationName);
    EXPECT_EQ(back.rangeClass, mode.rangeClass);
    EXPECT_EQ(back.maximumRange, 42.5f);
    EXPECT_EQ(back.spread, mode.spread);
    EXPECT_EQ(back.accuracyBonus, -12);
    EXPECT_EQ(back.damageMultiplier, 1.25f);
    EXPECT_EQ(back.ammoUsage, 6);
    EXPECT_EQ(back.actionCost, mode.actionCost);
    EXPECT_EQ(back.canCallShot, 1);
    EXPECT_EQ(back.criticalChance, 7);
    EXPECT_EQ(back.knockOverChance, 9);
    EXPECT_EQ(back.impactFx, mode.impactFx);
    EXPECT_EQ(back.impactSoundFx, mode.impactSoundFx);
    EXPECT_EQ(back.hasProjectile, 1);
    EXPECT_EQ(back.lightFx, mode.lightFx);

    // An empty record reads the stream defaults, and "none" is kept empty.
    WeaponMode fresh;
    // The record has just one key, so the other fields get what reading gives an absent key.
    ASSERT_TRUE(estream_test::readFrom(fresh, estream_test::record({estream_test::key(
                                                  "Impact Sound FX", KindChoice, estream_test::str("none"))})));
    EXPECT_EQ(fresh.impactSoundFx, String());
    EXPECT_EQ(fresh.rangeClass, String("Hand2Hand"));
    EXPECT_EQ(fresh.spread, String("None"));
    EXPECT_EQ(fresh.enable, 0);
    // The constructor's values differ where the record says so.
    EXPECT_EQ(WeaponMode::defaultRecord().rangeClass, String());
    EXPECT_EQ(WeaponMode::defaultRecord().spread, String());
}

TEST(WeaponModeRecord, LightTable) {
    EXPECT_EQ(WeaponLightFX::find(String("None")), 0);
    EXPECT_EQ(WeaponLightFX::find(String("Flamer")), 21);
    // A miss answers -1, and upper and lower case count as different.
    EXPECT_EQ(WeaponLightFX::find(String("flamer")), -1);
    EXPECT_STREQ(WeaponLightFX::rows[6].impact, "PlasmaImpact.ent");
}

}  // namespace
