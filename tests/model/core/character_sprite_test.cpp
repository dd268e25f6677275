// Character sprite names and the art and stance rules, from body, sex and
// armour words.
#include <gtest/gtest.h>

#include "model/core/character_sprite.h"
#include "rules_test_util.h"

namespace {

// Checks fileName row by row on exact strings. Some bodies take their file from the armour, as
// Zadide in Raider gives RaiderMale, and an armour with no file for the body falls back to a plain
// one: Power on Mutant gives Mutant.spr. Other bodies ignore sex and armour, so a female
// TribalLarge in Metal still gives TribalMaleLarge. The match is case-sensitive: "zem" yields an
// empty name where "ZEM" yields Power.spr.
TEST(CharacterSprite, FileNames) {
    struct Case {
        const char* sex;
        const char* body;
        const char* armour;
        const char* file;
    };
    const Case cases[] = {
        {"Female", "Raider", "Leather", "sprites/characters/LeatherFemale.spr"},
        {"Male", "Zadide", "Raider", "sprites/characters/RaiderMale.spr"},
        {"Male", "ZEM", "Power", "sprites/characters/Power.spr"},
        {"Male", "ZEM", "None", "sprites/characters/TribalMale.spr"},
        {"Female", "ZEM", "Skarn", "sprites/characters/TribalFemale.spr"},
        {"Male", "Tribal", "None", "sprites/characters/TribalMale.spr"},
        {"Thing", "Skarn", "Metal", "sprites/characters/Skarn.spr"},
        {"Thing", "Skarn", "Skarn", "sprites/characters/SkarnArmour.spr"},
        {"Thing", "Skarn", "Environmental", "sprites/characters/Environmental.spr"},
        {"Male", "Mutant", "Mutant", "sprites/characters/MutantArmour.spr"},
        {"Male", "Mutant", "Power", "sprites/characters/Mutant.spr"},
        {"Female", "TribalLarge", "Metal", "sprites/characters/TribalMaleLarge.spr"},
        {"Male", "RaiderHuge", "None", "sprites/characters/RaiderMaleHuge.spr"},
        {"Female", "ZadideHuge", "Power", "sprites/characters/ZadideFemaleNormal.spr"},
        {"Female", "ZEMElder", "None", "sprites/characters/ZEMElder.spr"},
        {"Female", "CitizenThin", "None", "sprites/characters/CitizenThinFemale.spr"},
        {"Male", "KessalZero", "None", "sprites/characters/KessalMale.spr"},
        {"Thing", "Dummy", "None", "sprites/characters/Dummy.spr"},
        {"Male", "Dog", "Leather", "sprites/critters/MutantDog.spr"},
        {"Male", "BDCSmall", "None", "sprites/critters/SDC.spr"},
        {"Male", "Oxlet", "None", "sprites/critters/TwoHeadedOxlet.spr"},
        {"Male", "Object", "None", ""},
        {"Male", "zem", "Power", ""},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message; EXPECT rather than ASSERT lets the remaining rows
        // run after a mismatch.
        SCOPED_TRACE(testing::Message() << c.sex << " " << c.body << " " << c.armour);
        EXPECT_EQ(CharacterSprite::fileName(c.sex, c.body, c.armour), c.file);
    }
}

TEST(CharacterSprite, ArtAndStances) {
    struct Case {
        const char* body;
        const char* item;
        const char* stance;
        bool art;
    };
    // Whether art exists depends on the body and item together, so neither word decides alone:
    // Mutant has a Rifle but no Pistol, CitizenAlpha the reverse. An empty item and "Unarmed" are
    // different words here: for Wolf the first has art and the second has none.
    const Case cases[] = {
        {"Mutant", "Pistol", "Stand", false},     {"Mutant", "Rifle", "Stand", true},
        {"Mutant", "Power", "Stand", false},      {"ZEM", "Knife", "Prone", false},
        {"RaiderHuge", "Minigun", "Prone", false}, {"ZEM", "Rifle", "Prone", true},
        {"ZEM", "Skarn", "Stand", false},         {"ZEM", "Power", "Crouch", true},
        {"Skarn", "Metal", "Stand", false},       {"Skarn", "Power", "Stand", true},
        {"CitizenAlpha", "Pistol", "Stand", true}, {"CitizenAlpha", "Rifle", "Stand", false},
        {"CitizenThin", "Pistol", "Stand", false}, {"HulloHacker", "Rocket", "Stand", true},
        {"ZadideHuge", "Leather", "Stand", false}, {"Dog", "None", "Stand", true},
        {"Wolf", "", "Prone", true},              {"Wolf", "Unarmed", "Prone", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.body << " " << c.item << " " << c.stance);
        EXPECT_EQ(CharacterSprite::hasArt(c.body, c.item, c.stance), c.art);
    }
    EXPECT_FALSE(CharacterSprite::hasStance("Wolf", "Stand"));
    EXPECT_FALSE(CharacterSprite::hasStance("BDCLarge", "Crouch"));
    EXPECT_FALSE(CharacterSprite::hasStance("ZEMScribe", "Crouch"));
    EXPECT_TRUE(CharacterSprite::hasStance("ZEMScribe", "Stand"));
    EXPECT_TRUE(CharacterSprite::hasStance("Mutant", "Prone"));
    EXPECT_TRUE(CharacterSprite::hasStance("Object", "Prone"));
}

TEST(CharacterSprite, RaceBaseStatsForwardsToTheGameData) {
    // ASSERT stops the test here if loading fails, since the lines below read the loaded tables.
    ASSERT_TRUE(rules_test::loadGameData());
    // Compares addresses, not values: the free function must return a reference to the very table
    // gameData holds, and a returned copy would fail even with equal numbers.
    EXPECT_EQ(&raceBaseStats(2), &gameData.getRaceBaseStats(2));
    EXPECT_EQ(raceBaseStats(2)[1][Stats::agility], 7);
}

}  // namespace
