// The set's text tables and rule tables, read back as the program reads
// them.
#include <gtest/gtest.h>

#include <set>

#include "common/language.h"
#include "game/core/attributes.h"
#include "game/core/game_data.h"
#include "game/world/world.h"
#include "data/layout_check.h"
#include "morvane/core/log.h"
#include "morvane/string/dictionary.h"
#include "support/demo_data.h"
#include "support/warning_capture.h"
#include "tools/demo_data/mission.h"
#include "tools/demo_data/tables.h"
#include "tools/demo_data/texts.h"

namespace {

using demo_data_test::MountedSet;

// One fixture serves all three suites through the aliases below. googletest takes the suite name
// from the alias, and it runs suites whose name ends in DeathTest before the others.
class SetTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so without the set each test
    // fails with this one message instead of a trail of missing files.
    void SetUp() override { ASSERT_TRUE(demo_data_test::haveSet()) << demo_data_test::missingSet(); }
    // The tests load into the global language object, so a fresh one is put back; otherwise the
    // texts of one test would still be found by the next.
    void TearDown() override { language = Language(); }
};

// Cuts at '\n' only, so a '\r' before it stays in the line: "a\r\nb\r\n" gives "a\r" and "b\r". A
// final newline adds no empty line, but a blank line in the middle comes out as an entry of its
// own.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        // An unterminated last line reaches to the end of the text; from then becomes size + 1,
        // which ends the loop.
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return out;
}

using TextsTest = SetTest;
using TextsDeathTest = SetTest;
using TablesTest = SetTest;

TEST_F(TextsTest, MainTablesEndWithTheSentinelAndHoldNoKeyTwice) {
    for (const demo_data::texts::TableFile& t : demo_data::texts::tableFiles()) {
        SCOPED_TRACE(t.name);
        const std::string text = demo_data_test::readText(demo_data_test::coreFolder() + "/locale/" + t.name);
        const std::vector<std::string> all = lines(text);
        // Has to be fatal, because back() on an empty vector is undefined.
        ASSERT_FALSE(all.empty());
        // Checks both directions: a table flagged with a sentinel must end in exactly this line,
        // and an unflagged one must not. The '\r' is part of the comparison, so the line needs its
        // CRLF ending.
        EXPECT_EQ(all.back() == "{sentinel} = {!}\r", t.sentinel);
        // One line per key: as many lines as the table has entries.
        Dictionary table;
        ASSERT_TRUE(table.parse(text.c_str(), uint32_t(text.size()), t.name.c_str()));
        // A repeated key leaves fewer entries than lines, and so does a blank line. The sentinel
        // line is among the lines counted, so it has to count as an entry too.
        EXPECT_EQ(table.size(), all.size());
    }
}

TEST_F(TextsTest, EveryDerivedRuleNameIsInTheLoadedTables) {
    MountedSet set;
    // Has to exist before the load, so that what the load itself warns about is counted.
    WarningCapture warnings;
    language.load(String("locale"));
    EXPECT_EQ(warnings.count(), 0u) << warnings.text();
    for (const char* file : {"game/stat.txt", "game/skill.txt", "game/race.txt", "game/trait.txt", "game/perk.txt",
                             "game/chems.txt", "game/misc.txt"}) {
        const auto keys = demo_data::texts::derivedKeys(file);
        // Without this, an empty key list would let the loop below pass with nothing compared.
        EXPECT_FALSE(keys.empty()) << file;
        for (const auto& [key, text] : keys) {
            // The keys of all seven files are looked up in the one statNames table, so two files
            // giving the same key different texts would fail here.
            EXPECT_EQ(language.statNames.Find(String(key.c_str())), String(text.c_str())) << key;
        }
    }
    // Spot checks of names the screens take from the rule tables.
    for (const char* key : {"name_smallGuns", "short_strength", "desc_awareness", "name_ZEM", "name_Dog",
                            "name_korvexAddiction", "short_maxHitPoints", "name_fastMetabolism", "stat_rate10",
                            "name_NoItem", "damage_energy"})
        EXPECT_TRUE(language.statNames.contains(String(key))) << key;
    EXPECT_EQ(language.statNames.Find(String("short_strength")), String("ST"));
    EXPECT_EQ(language.getErrorText(String("net_badMessage")).isEmpty(), false);
    // Being non-empty is not enough to prove a text was found: a lookup that handed back its own
    // key would pass that too, so this one is compared with the key.
    EXPECT_NE(language.getErrorText(String("net_sessionLost")), String("net_sessionLost"));
    EXPECT_EQ(language.guiText.Find(String("title")), String("zem"));
    // Every mission's name and description for the menus and the campaign.
    for (const demo_data::missions::MissionDef& m : demo_data::missions::missions()) {
        // The keys are built from the mission's name: "mission1" is looked up as
        // "mission_mission1" and "mission_mission1_desc".
        EXPECT_EQ(language.guiText.Find(String(("mission_" + m.name).c_str())), String(m.title.c_str())) << m.name;
        EXPECT_EQ(language.guiText.Find(String(("mission_" + m.name + "_desc").c_str())),
                  String(m.description.c_str()))
            << m.name;
    }
    // The aimed-shot dialog's label: the key's text runs on into a phrase.
    EXPECT_EQ(language.guiText.Find(String("misc_tthe")) + language.combatText.Find(String("CombatLocationHumanoid01")),
              String("At the head"));
}

// Needs no mounted set, hence no fixture. A run of capitals stays together up to the one that
// begins the next word (ZEMScribe gives ZEM Scribe), the first letter is raised, and HtH stays
// whole although its case changes inside.
TEST(DemoDataTexts, DerivedNamesSplitIdentifiersIntoWords) {
    struct Case {
        const char* id;
        const char* words;
    } cases[] = {{"smallGuns", "Small Guns"},         {"luck", "Luck"},
                 {"bonusHtHAttacks", "Bonus HtH Attacks"}, {"ZEMScribe", "ZEM Scribe"},
                 {"BDCSmall", "BDC Small"},           {"Dog", "Dog"}};
    for (const Case& c : cases) EXPECT_EQ(demo_data::texts::words(c.id), c.words) << c.id;
}

// EXPECT_EXIT matches its pattern against the child's stderr, so the line is written there before
// the usual fatal output gets it.
int fatalToStderr(const char* line) {
    std::fputs(line, stderr);
    return Log::printFatal(line);
}

// Whatever a damaged mission, saved game or campaign makes the program say,
// the player reads words: no token left unreplaced, no path, no data name.
TEST_F(TextsTest, LoadFailureMessagesHoldNoTokenNorDataName) {
    MountedSet set;
    WarningCapture warnings;
    language.load(String("locale"));
    std::vector<std::string> shown;
    for (const char* section : {"Open", "Header", "Body", "Mission", "Align", "Entities", "Manager", "Players",
                                "Speech", "Teams", "Timer", "Triggers", "Vars", "Zones"})
        for (const char* file : {"campaigns/missions/demo/mission1.mis", "missions/unknown.mis",
                                 "/c:/user/save/quick_save.sav"})
            for (int32_t index : {-1, 7}) {
                // A mission names no other mission: "Mission" is a saved game's only.
                if (std::string(section) != "Mission")
                    shown.push_back(World::missionReadError(String(section), String(file), index, false).c_str());
                shown.push_back(World::missionReadError(String(section), String(file), index, true).c_str());
            }
    for (const char* key : {"savegame_missing", "campaign_failedload", "campaign_nostandard", "mission_start",
                            "mission_connect", "mission_players", "mission_spawn", "mission_spawnpl"})
        shown.push_back(language.getErrorText(String(key)).c_str());
    // 170 texts in all: 14 sections x 3 files x 2 indices make 84 for a saved game, 13 x 3 x 2
    // make 78 for a mission, and 8 come from the error table.
    for (const std::string& text : shown) {
        SCOPED_TRACE(text);
        EXPECT_EQ(text.find_first_of("<>"), std::string::npos);
        EXPECT_EQ(text.find("_read"), std::string::npos) << "a key, not its text";
        std::string why;
        EXPECT_FALSE(layout_check::looksInternal(text, &why)) << why;
    }
    // A mission of the data is named by its title.
    EXPECT_NE(std::string(World::missionReadError(String("Open"), String("campaigns/missions/demo/mission1.mis"), -1)
                              .c_str())
                  .find("\"The Raider Outpost\""),
              std::string::npos);
}

TEST_F(TextsDeathTest, AMainTableCutOneLineShortIsFatal) {
    for (const char* name : {"gui/gui_text.txt", "game/weapon.txt"}) {
        SCOPED_TRACE(name);
        std::string text = demo_data_test::readText(demo_data_test::coreFolder() + "/locale/" + name);
        // Keeps size() - 2 below from wrapping around.
        ASSERT_GT(text.size(), 2u);
        // The search starts before the final newline, so it finds the one that ends the line
        // above, and everything after that goes. "a\r\nb\r\n" has 6 characters: the search from 4
        // finds 2, and erasing from 3 leaves "a\r\n".
        text.erase(text.rfind('\n', text.size() - 2) + 1);
        // Declared before the set, so the folder is removed only after the set is unmounted.
        TempFolder before;
        before.write(std::string("locale/") + name, text);
        MountedSet set({before.path()});
        // The comma expression runs in the death test's child process, so the parent's fatal log
        // keeps its output.
        EXPECT_EXIT((fatalLog.setOutput(&fatalToStderr), language.load(String("locale"))),
                    testing::ExitedWithCode(fatalExitCode), std::string("Failed to parse: ") + name);
    }
}

TEST_F(TablesTest, GameDataLoadsWithoutEmptyTableWarnings) {
    MountedSet set;
    WarningCapture warnings;
    GameData data;
    ASSERT_TRUE(data.load());
    EXPECT_FALSE(warnings.saw("GameData read in empty")) << warnings.text();
    EXPECT_EQ(warnings.count(), 0u) << warnings.text();

    // One row per event and per nature, one column per demeanour.
    EXPECT_EQ(data.demeanoursVersusEvents.size(), data.events.size());
    EXPECT_EQ(data.demeanoursVersusNatures.size(), data.natures.size());
    // The width matters to strongest() below: a column number is only a demeanour index if the row
    // has one column per demeanour.
    for (const auto& row : data.demeanoursVersusEvents) EXPECT_EQ(row.size(), data.demeanours.size());
    for (const auto& row : data.demeanoursVersusNatures) EXPECT_EQ(row.size(), data.demeanours.size());
    EXPECT_EQ(data.demeanours.size(), 10u);
    EXPECT_EQ(data.startingDemeanours.size(), 10u);
    EXPECT_GE(data.getNatureIndex(String("Default")), 0);

    // A hurt brain flees, one that sees a target attacks, an idle one wanders.
    const int32_t attack = data.getDemeanourIndex(String("Attack"));
    const int32_t flee = data.getDemeanourIndex(String("MoveFlee"));
    const int32_t wander = data.getDemeanourIndex(String("MoveWander"));
    // Gives the column of the largest weight, the first one on a tie: {0, 5, 5} gives 1. The
    // result is never negative, so it can only equal a demeanour whose lookup gave a valid index.
    auto strongest = [&](const std::vector<int32_t>& row) {
        return int32_t(std::max_element(row.begin(), row.end()) - row.begin());
    };
    EXPECT_EQ(strongest(data.demeanoursVersusEvents[size_t(data.getEventIndex(String("tookDamage")))]), flee);
    EXPECT_EQ(strongest(data.demeanoursVersusEvents[size_t(data.getEventIndex(String("seeTarget")))]), attack);
    EXPECT_EQ(strongest(data.startingDemeanours), wander);

    // Every race the set's characters use: base statistics, hit locations,
    // punch and kick rows.
    for (const std::string& name : demo_data::tables::playableRaces()) {
        SCOPED_TRACE(name);
        const int32_t race = data.getRaceIndex(String(name.c_str()));
        // Fatal, because the index is used for the statistics and hit locations below.
        ASSERT_GE(race, 0);
        for (const Stats& record : data.getRaceBaseStats(race))
            for (int32_t v : record.values) EXPECT_GT(v, 0);
        for (int32_t v : data.getHitLocationMap(race)) EXPECT_GT(v, 0);
        for (const auto* table : {&data.punchTable, &data.kickTable}) {
            bool found = false;
            for (const auto& row : *table) {
                // The size is tested first, so row[0] is not read from an empty row. Column 0
                // holds the race and column 1 an index into the list of punch or kick entities.
                if (row.size() != 6 || row[0] != race) continue;
                found = true;
                EXPECT_GE(row[1], 0);
                // The bound follows the table being walked: punch rows index punchEntities, kick
                // rows kickEntities.
                EXPECT_LT(size_t(row[1]), (table == &data.punchTable ? data.punchEntities : data.kickEntities).size());
            }
            // Asked per table, so a race with punch rows but no kick row still fails.
            EXPECT_TRUE(found);
        }
    }
    for (const String& race : data.usableRaces) EXPECT_GE(data.getRaceIndex(race), 0) << race.c_str();
}

}  // namespace
