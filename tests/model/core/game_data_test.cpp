// The game data files read from fixtures the tests write: the built-in race
// table, base statistics and hit locations, the unarmed tables, the AI
// table's lists and matrices, and the optional-trait availability records.
#include <gtest/gtest.h>

#include <string>

#include "model/core/game_data.h"
#include "morvane/string/dictionary.h"
#include "rules_test_util.h"
#include "support/warning_capture.h"

using namespace rules_test;

namespace {

// Copies the row's array into a vector so that EXPECT_EQ compares and prints whole rows. The tests
// compare with vectors of seven values, so they hold only while Stats::count is 7.
std::vector<int32_t> valuesOf(const Stats& s) { return std::vector<int32_t>(s.values, s.values + Stats::count); }

// Loads the default fixtures into the shared gameData before each test, because the plain GameData
// tests below load cut-down tables into the same object. A failed load in SetUp keeps the test
// body from running.
class GameDataTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(loadGameData()); }
};

TEST_F(GameDataTest, RaceTableLookups) {
    struct Case {
        const char* name;
        int32_t index;
    };
    // Names match by exact case: "ZEM" is 0 but "zem" is -1. "Object" at 44 is the last of the 45
    // races.
    const Case cases[] = {{"ZEM", 0},     {"Skarn", 1},  {"HulloHacker", 9}, {"Dog", 28},
                          {"Wolf", 42},   {"Object", 44}, {"zem", -1},       {"Mutant", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gameData.getRaceIndex(c.name), c.index);
    }
    EXPECT_EQ(gameData.raceNames.size(), 45u);
    EXPECT_EQ(gameData.getRaceType(18), "BDCSmall");
    EXPECT_EQ(gameData.getPhysicalType(31), "GiantRat");
    EXPECT_EQ(gameData.getTraitType(1), "Skarn");
    EXPECT_EQ(gameData.getTraitType(15), "Human");
    EXPECT_EQ(gameData.getTraitType(20), "HulloHacker");
    EXPECT_EQ(gameData.bodyTypes[20], "Humanoid");
    EXPECT_EQ(gameData.bodyTypes[19], "bdc");
    // Many races share one trait type, so a trait type can't be turned back into a race index. The
    // streamed index tells which race failed.
    for (int32_t i : {16, 17, 21, 27, 29, 30, 33, 41}) EXPECT_EQ(gameData.getTraitType(i), "HulloHacker") << i;
}

TEST_F(GameDataTest, InvalidRaceIndexesWarnAndAnswerDefaults) {
    // 45 is one past the last race, and -1 is what getRaceIndex answers for an unknown name, so an
    // unchecked lookup ends up here.
    for (int32_t bad : {45, -1}) {
        SCOPED_TRACE(bad);
        // A new capture for each index keeps the warnings of 45 from satisfying the checks for -1.
        // Each text names its own lookup, so one capture can serve all five.
        WarningCapture warnings;
        EXPECT_EQ(gameData.getTraitType(bad), "None");
        EXPECT_TRUE(warnings.saw("Invalid race index given to GameData::getTraitType"));
        EXPECT_EQ(gameData.getRaceType(bad), "Humanoid");
        EXPECT_TRUE(warnings.saw("Invalid race index given to GameData::getRaceType"));
        EXPECT_EQ(gameData.getPhysicalType(bad), "Humanoid");
        EXPECT_TRUE(warnings.saw("Invalid race index given to GameData::getPhysicalType"));
        for (const Stats& s : gameData.getRaceBaseStats(bad)) EXPECT_EQ(valuesOf(s), std::vector<int32_t>(7, 0));
        EXPECT_TRUE(warnings.saw("Invalid race index given to GameData::getRaceBaseStats"));
        EXPECT_EQ(gameData.getHitLocationMap(bad), HitLocationMap{});
        EXPECT_TRUE(warnings.saw("Invalid race index given to GameData::getHitLocationMap"));
    }
}

TEST_F(GameDataTest, BaseStatisticsAndHitLocations) {
    const RaceBaseStats& human = gameData.getRaceBaseStats(0);
    EXPECT_EQ(valuesOf(human[0]), std::vector<int32_t>(7, 1));
    EXPECT_EQ(valuesOf(human[1]), (std::vector<int32_t>{5, 6, 6, 4, 7, 7, 5}));
    EXPECT_EQ(valuesOf(human[2]), std::vector<int32_t>(7, 10));
    // Every race of the trait type shares the rows.
    EXPECT_EQ(valuesOf(gameData.getRaceBaseStats(43)[1]), valuesOf(human[1]));
    // Blanks around the numbers are allowed.
    EXPECT_EQ(valuesOf(gameData.getRaceBaseStats(42)[0]), std::vector<int32_t>(7, 3));
    EXPECT_EQ(valuesOf(gameData.getRaceBaseStats(42)[2]), std::vector<int32_t>(7, 7));
    // A broken separator after the third value leaves the rest 0.
    const RaceBaseStats& skarn = gameData.getRaceBaseStats(1);
    // The break in the first row also costs the two rows after it: 1, 2, 3 survive, and reading
    // doesn't pick up again at the next row.
    EXPECT_EQ(valuesOf(skarn[0]), (std::vector<int32_t>{1, 2, 3, 0, 0, 0, 0}));
    EXPECT_EQ(valuesOf(skarn[1]), std::vector<int32_t>(7, 0));
    EXPECT_EQ(valuesOf(skarn[2]), std::vector<int32_t>(7, 0));
    // No key for the trait type: zeros.
    EXPECT_EQ(valuesOf(gameData.getRaceBaseStats(18)[1]), std::vector<int32_t>(7, 0));

    EXPECT_EQ(gameData.getHitLocationMap(0), (HitLocationMap{1, 2, 3, 4, 5, 6, 7, 8}));
    // A list shorter than the map fills it from the front and leaves the other places 0: three
    // numbers here, five zeros.
    EXPECT_EQ(gameData.getHitLocationMap(28), (HitLocationMap{8, 7, 6, 0, 0, 0, 0, 0}));
    EXPECT_EQ(gameData.getHitLocationMap(44), HitLocationMap{});
}

TEST(GameData, MissingHumanStatisticsGiveZeros) {
    // Leaving out the statistics isn't a load failure: the load still answers true, and the gap
    // shows only as zero rows.
    ASSERT_TRUE(loadGameData(aiTable, raceTable(false)));
    for (int32_t race = 0; race < GameData::raceCount; ++race) {
        if (!(gameData.traitTypes[size_t(race)] == "Human")) continue;
        for (const Stats& s : gameData.getRaceBaseStats(race)) EXPECT_EQ(valuesOf(s), std::vector<int32_t>(7, 0));
    }
}

TEST(GameData, MissingFilesAndEmptyTables) {
    {
        WarningCapture warnings;
        // A table that can't be found makes the load answer false. One that is found but lacks its
        // matrices or rows only warns, as the last block shows.
        EXPECT_FALSE(loadGameData("", raceTable()));
        EXPECT_TRUE(warnings.saw("Couldnt find file aitables.txt"));
    }
    {
        WarningCapture warnings;
        EXPECT_FALSE(loadGameData(aiTable, ""));
        EXPECT_TRUE(warnings.saw("Couldnt find file races.txt"));
    }
    {
        WarningCapture warnings;
        // Each text has a single list. The list is still read, so "B" gets index 1, while the
        // absent matrix answers -1 even for cell 0, 0.
        EXPECT_TRUE(loadGameData("natures = {A B}\n", "usable_races = {ZEM}\n"));
        EXPECT_TRUE(warnings.saw("GameData read in empty AI Table!"));
        EXPECT_TRUE(warnings.saw("GameData read in empty Table!"));
        EXPECT_EQ(gameData.getNatureIndex("B"), 1);
        EXPECT_EQ(gameData.getDemeanourEventWeight(0, 0), -1);
    }
}

TEST_F(GameDataTest, AITableListsAndMatrixCells) {
    EXPECT_EQ(gameData.getNatureIndex("Loner"), 2);
    EXPECT_EQ(gameData.getNatureIndex("loner"), -1);
    EXPECT_EQ(gameData.getEventIndex("Saw"), 1);
    EXPECT_EQ(gameData.getDemeanourIndex("Alert"), 1);
    EXPECT_EQ(gameData.startingDemeanours, (std::vector<int32_t>{0, 1}));
    struct Case {
        int32_t column, row, events, natures;
    };
    // Both matrices are asked for the same cell, column first, and each keeps to its own row
    // lengths: at column 1, row 2 the events row has ended and gives -1 while the natures row
    // still gives 60. Column 2, row 3 and negative positions lie outside both.
    const Case cases[] = {
        {0, 0, 1, 10}, {1, 1, 4, 40}, {0, 2, 5, 50}, {1, 2, -1, 60},  // the events matrix's last row is short
        {2, 0, -1, -1}, {-1, 0, -1, -1}, {0, 3, -1, -1}, {0, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.column << "," << c.row);
        EXPECT_EQ(gameData.getDemeanourEventWeight(c.column, c.row), c.events);
        EXPECT_EQ(gameData.getDemeanourNatureWeight(c.column, c.row), c.natures);
    }
}

TEST_F(GameDataTest, UnarmedEntitiesFollowTheRunOfTheRacesRows) {
    ASSERT_EQ(gameData.punchEntities.size(), 3u);
    EXPECT_EQ(gameData.punchEntities[1], "entities/claw.ent");
    // punch and kick are the entity indexes expected from the two tables, or -1 where the race has
    // no usable row. The level isn't set directly but follows from the experience.
    struct Case {
        const char* race;
        int32_t experience, unarmed, strength, agility;
        int32_t punch, kick;
    };
    const Case cases[] = {
        // Race 2 ("Tribal"): level 4 takes the first row, level 5 the
        // second; in the kick table a race-3 row ends the run first.
        {"Tribal", 6999, 0, 0, 0, 0, 0},  // level 4
        {"Tribal", 7000, 0, 0, 0, 1, 0},  // level 5
        // Race 4 ("Raider"): the second row needs unarmed 40, strength 6,
        // agility 8, each at least.
        {"Raider", 0, 40, 6, 8, 2, -1},
        {"Raider", 0, 39, 6, 8, 0, -1},
        {"Raider", 0, 40, 6, 7, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.race << " " << c.experience << " " << c.unarmed);
        TestEntity actor;
        actor.race = c.race;
        actor.current.traits[Traits::experience] = c.experience;
        actor.current.skills[Skills::unarmed] = c.unarmed;
        actor.current.stats[Stats::strength] = c.strength;
        actor.current.stats[Stats::agility] = c.agility;
        WarningCapture warnings;
        EXPECT_EQ(gameData.getPunchEntity(actor), c.punch);
        EXPECT_EQ(gameData.getKickEntity(actor), c.kick);
        // The text can name Raider outright because only the Raider cases expect -1. A case of
        // another race without a kick row would need its own name here. The punch lookup finds a
        // row in all the cases, so the warning comes from the kick lookup.
        if (c.kick < 0) {
            EXPECT_TRUE(warnings.saw("Unable to find race Raider, in unarmed table"));
        }
    }
}

TEST_F(GameDataTest, UnarmedWarnings) {
    // One actor goes through three failures in turn: no race set, a race missing from the race
    // table, and a known race without a usable row. All answer -1, so the warning text is what
    // tells them apart.
    TestEntity actor;
    actor.displayName = "Bob";
    WarningCapture warnings;
    EXPECT_EQ(gameData.getPunchEntity(actor), -1);
    EXPECT_TRUE(warnings.saw("No race set for entity:Bob"));
    actor.race = "Martian";
    EXPECT_EQ(gameData.getPunchEntity(actor), -1);
    EXPECT_TRUE(warnings.saw("Unable to find race Martian, in race table. Entity:Bob"));
    // Race 7 has only a row of two numbers, which is never read.
    actor.race = "Zadide";
    EXPECT_EQ(gameData.getPunchEntity(actor), -1);
    EXPECT_TRUE(warnings.saw("Unable to find race Zadide, in unarmed table"));
}

TEST_F(GameDataTest, OptionalTraitAvailability) {
    using O = OTraits;
    struct Case {
        const char* type;
        std::vector<int32_t> cleared;
        std::vector<int32_t> set;
    };
    // The lists hold only the differences from the common rule that traits below 16 are available
    // and the others aren't. For "Mutant", 19 and 20 become available while 16 to 18 stay 0.
    const Case cases[] = {
        {"Skarn", {O::fastMetabolism, O::bruiser, O::heavyHanded}, {16, 17, 18}},
        {"Mutant", {O::smallFrame, O::finesse}, {19, 20}},
        {"Razorkin", {O::fastShot, O::goodNatured}, {21, 22}},
        {"Secret",
         {O::fastMetabolism, O::goodNatured, O::chemReliant, O::chemResistant, O::nightPerson, O::skilled, O::gifted},
         {23, 24, 25, 26}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const OTraits* choices = GameData::traitChoices(c.type);
        ASSERT_NE(choices, nullptr);
        for (int32_t i = 0; i < O::count; ++i) {
            // Start from the common rule, then take away the cleared traits, then add the set
            // ones. The order matters: an index in both lists would end up available.
            bool expected = i < 16;
            for (int32_t k : c.cleared) expected = expected && i != k;
            for (int32_t k : c.set) expected = expected || i == k;
            EXPECT_EQ((*choices)[i], expected ? 1 : 0) << i;
        }
    }
    // "Human" is a valid trait type but has no record, so callers must check for null before
    // reading the choices.
    EXPECT_EQ(GameData::traitChoices("Human"), nullptr);
}

}  // namespace

namespace {

// The data files cut at every byte and flipped at random: loading ends with
// the tables as far as they were read, and every lookup stays in bounds.
TEST(GameData, DamagedFilesReadWithinBounds) {
    const std::string files[2] = {aiTable, raceTable()};
    // A fixed start value gives the same damaged inputs on each run, so a failure can be repeated.
    // Both files draw from this one sequence, so changing the first text or the number of draws
    // also changes the damage done to the second.
    uint32_t state = 12345;
    auto next = [&] { return state = state * 1103515245u + 12345u; };
    TestEntity actor;
    // These values meet the second Raider row of the fixture (unarmed 40, strength 6, agility 8),
    // so the lookups can get past a race's first row.
    actor.current.skills[Skills::unarmed] = 50;
    actor.current.stats[Stats::strength] = 6;
    actor.current.stats[Stats::agility] = 8;
    // Held for the whole test but not queried: the damaged inputs may warn, and those warnings
    // aren't what is checked.
    WarningCapture quiet;
    for (int which = 0; which < 2; ++which) {
        const std::string& text = files[which];
        std::vector<std::string> inputs;
        // The bound is inclusive, so the inputs run from no bytes at all to the undamaged text.
        for (size_t cut = 0; cut <= text.size(); ++cut) inputs.push_back(text.substr(0, cut));
        for (int i = 0; i < 300; ++i) {
            std::string flipped = text;
            // Up to three bytes change, since a position can be drawn twice. The shift takes the
            // new byte from higher bits, because the lowest bits of such a generator repeat after
            // few draws.
            for (int k = 0; k < 3; ++k) flipped[next() % flipped.size()] = char(next() >> 8);
            inputs.push_back(flipped);
        }
        for (const std::string& input : inputs) {
            // Parsing directly, without loadGameData, lets the readers run on whatever was parsed.
            // The table and data are new for each input, so nothing carries over from the one
            // before and the shared gameData stays untouched.
            Dictionary table;
            table.parse(input.data(), uint32_t(input.size()), which ? "races.txt" : "aitable.txt");
            GameData data;
            if (which) {
                data.readRaceTable(table);
                ASSERT_EQ(data.baseStats.size(), 45u);
                // Steps of four keep the run short but still take in race 4, which has several
                // punch rows, and 44, the last index.
                for (int32_t race = 0; race < 45; race += 4) {
                    actor.race = data.raceNames[size_t(race)];
                    // -1, or the entity index of one of the race's rows.
                    const int32_t punch = data.getPunchEntity(actor);
                    bool found = punch == -1;
                    // Rows under six numbers don't count as a source, just as the lookup skips
                    // them. The size test must come first, as it guards the reads of row[0] and
                    // row[1].
                    for (const std::vector<int32_t>& row : data.punchTable)
                        found = found || (row.size() >= 6 && row[0] == race && row[1] == punch);
                    EXPECT_TRUE(found) << punch;
                }
            } else {
                data.readAITable(table);
                // The ranges reach past the undamaged matrix, three rows of at most two columns,
                // on all sides.
                for (int32_t row = -1; row < 5; ++row)
                    for (int32_t column = -1; column < 4; ++column) {
                        const int32_t w = data.getDemeanourEventWeight(column, row);
                        // Only negative positions and rows past the end have a known answer. How
                        // long a damaged row is depends on the input, so for other cells the call
                        // itself is the test and its value isn't checked.
                        if (row < 0 || column < 0 || size_t(row) >= data.demeanoursVersusEvents.size()) {
                            EXPECT_EQ(w, -1);
                        }
                    }
            }
        }
    }
}

}  // namespace
