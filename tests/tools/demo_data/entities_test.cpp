// The entity files of the build's set against the rules that read them:
// weapons spell their item types, calibres, ammunition types and light
// effects as the code's tables do and ask only for the weapon art the
// bodies carry; characters dress as bodies the set draws, hold what their
// table gives them and find their race's punch and kick files.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/text/language.h"
#include "tests/tools/demo_data/data_tour_entities.h"
#include "model/core/character_sprite.h"
#include "model/core/game_data.h"
#include "model/core/tables.h"
#include "support/demo_data.h"
#include "support/warning_capture.h"
#include "tools/demo_data/entities.h"
#include "tools/demo_data/sprite_names.h"

namespace {

using demo_data::entities::FileRow;

bool listed(const std::vector<String>& names, const String& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

class EntityFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(demo_data_test::haveSet()) << demo_data_test::missingSet();
        gameData.load();
        language.load(String("locale"));
        world = std::make_unique<data_tour::SetWorld>();
    }
    void TearDown() override {
        world.reset();
        gameData = GameData();
        language = Language();
    }
    // The file's entity in the World, or a failure.
    Entity* load(const FileRow& row) {
        Entity* e = data_tour::liveIn(world->world(), EntityRegistry::loadEntityFile(String(row.file.c_str())));
        EXPECT_NE(e, nullptr) << row.file;
        return e;
    }

    demo_data_test::MountedSet set;
    std::unique_ptr<data_tour::SetWorld> world;
};

TEST_F(EntityFiles, WeaponsSpellTheRulesNamesAndAskOnlyForTheArtTheBodiesCarry) {
    std::vector<String> calibres, variants, lights;
    Weapon::calibreNames(calibres);
    Tables::ammoTypeNames(variants);
    WeaponLightFX::names(lights);
    int32_t weapons = 0, modes = 0;
    for (const FileRow& row : demo_data::entities::files()) {
        if (row.className != "Weapon") continue;
        SCOPED_TRACE(row.file);
        auto* w = dynamic_cast<Weapon*>(load(row));
        ASSERT_NE(w, nullptr);
        ++weapons;
        const auto art = std::find_if(demo_data::sprite_names::weaponArt().begin(),
                                      demo_data::sprite_names::weaponArt().end(),
                                      [&](const auto& a) { return w->itemType == a.itemType; });
        ASSERT_NE(art, demo_data::sprite_names::weaponArt().end()) << w->itemType.c_str();
        EXPECT_TRUE(listed(calibres, w->calibreName)) << w->calibreName.c_str();
        EXPECT_NE(w->soundType(), String("None"));
        for (const WeaponMode& m : w->modes) {
            if (!m.enable) continue;
            ++modes;
            EXPECT_TRUE(std::any_of(art->animations.begin(), art->animations.end(),
                                    [&](const char* a) { return m.animationName == a; }))
                << m.animationName.c_str();
            EXPECT_TRUE(listed(lights, m.lightFx)) << m.lightFx.c_str();
        }
        // A weapon with a magazine comes loaded with rounds of its calibre.
        if (w->magazineCapacity > 0) {
            auto* ammo = dynamic_cast<Ammo*>(data_tour::liveIn(world->world(), w->magazine));
            ASSERT_NE(ammo, nullptr);
            EXPECT_EQ(ammo->calibreName, w->calibreName);
            EXPECT_EQ(ammo->quantity(), w->magazineCapacity);
            EXPECT_TRUE(listed(variants, ammo->variant)) << ammo->variant.c_str();
        }
    }
    EXPECT_GE(weapons, 16);  // ten weapons, three punches, three kicks
    EXPECT_GE(modes, 2 * 6 + 10);
}

TEST_F(EntityFiles, CharactersDressAsDrawnBodiesAndFindTheirPunchesAndKicks) {
    int32_t characters = 0;
    for (const FileRow& row : demo_data::entities::files()) {
        if (row.className != "Actor") continue;
        SCOPED_TRACE(row.file);
        auto* a = dynamic_cast<Actor*>(load(row));
        ASSERT_NE(a, nullptr);
        ++characters;
        EXPECT_EQ(std::string(language.getName(a->displayName).c_str()), row.name);
        Entity* armour = data_tour::liveIn(world->world(), a->equipped[Actor::Armour]);
        const String body =
            CharacterSprite::fileName(a->genderName(), a->itemType, armour ? armour->itemType : String("None"));
        EXPECT_TRUE(std::any_of(demo_data::sprite_names::bodies().begin(), demo_data::sprite_names::bodies().end(),
                                [&](const auto& b) { return body == b.file; }))
            << body.c_str();
        EXPECT_EQ(a->spriteName, body);
        WarningCapture warnings;
        a->loadUnarmedWeapons();
        EXPECT_NE(data_tour::liveIn(world->world(), a->unarmedSlot1), nullptr);
        EXPECT_NE(data_tour::liveIn(world->world(), a->unarmedSlot2), nullptr);
        EXPECT_EQ(warnings.count(), 0u) << warnings.text();
        // The campaign's foes come hurt in their files (a
        // placed character is loaded from its file again); all others whole.
        const int32_t most = a->attributes.current.derived[Derived::maxHitPoints];
        const bool hurt = row.file.find("RaiderChief") != std::string::npos ||
                          row.file.find("RaiderWounded") != std::string::npos ||
                          row.file.find("RaiderSleeper") != std::string::npos ||
                          row.file.find("SkarnScout") != std::string::npos ||
                          row.file.find("SkarnWarlord") != std::string::npos;
        EXPECT_GT(a->hitPoints(), 0);
        if (hurt)
            EXPECT_LE(a->hitPoints(), most * 2 / 5);
        else
            EXPECT_EQ(a->hitPoints(), most);
    }
    EXPECT_EQ(characters, 22);
}

}  // namespace
