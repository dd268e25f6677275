// The set's text tables and rule tables, read back as the program reads
// them.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "model/text/language.h"
#include "model/core/attributes.h"
#include "model/core/game_data.h"
#include "model/core/tables.h"
#include "model/world/world.h"
#include "tests/tools/demo_data/layout_check.h"
#include "morvane/core/log.h"
#include "morvane/string/dictionary.h"
#include "support/demo_data.h"
#include "support/warning_capture.h"
#include "tools/demo_data/mission.h"
#include "tools/demo_data/tables.h"
#include "tools/demo_data/texts.h"

namespace {

using demo_data_test::MountedSet;

// The three aliases below give this one fixture several suite names. The suite whose name ends in
// DeathTest is run by GoogleTest ahead of the ordinary ones, before other tests can start threads.
class SetTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so without the set a test
    // fails with the one message and never reaches its reads.
    void SetUp() override { ASSERT_TRUE(demo_data_test::haveSet()) << demo_data_test::missingSet(); }
    // The tests load into the global language. Putting a fresh object there keeps the tables of
    // one test from satisfying or upsetting the next.
    void TearDown() override { language = Language(); }
};

// Cuts at '\n' only, so a '\r' stays on the end of its line. A final newline adds no empty line,
// but a blank line in the middle is kept: "a\r\n\r\nb" gives "a\r", "\r" and "b". Empty text gives
// no lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        // A last line without a newline runs to the end of the text. The step past it then puts
        // from at size + 1, which ends the loop.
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
        ASSERT_FALSE(all.empty());
        // Checked both ways: a table marked as having the sentinel must end with it, and one not
        // marked must not. The '\r' is part of the comparison because lines() leaves it on, so the
        // line ending is checked as well.
        EXPECT_EQ(all.back() == "{sentinel} = {!}\r", t.sentinel);
        // One line per key: as many lines as the table has entries.
        Dictionary table;
        ASSERT_TRUE(table.parse(text.c_str(), uint32_t(text.size()), t.name.c_str()));
        // The sentinel's line is in the count too. A blank line, or any other line that makes no
        // entry, would leave the table smaller than the number of lines.
        EXPECT_EQ(table.size(), all.size());
    }
}

TEST_F(TextsTest, EveryDerivedRuleNameIsInTheLoadedTables) {
    MountedSet set;
    // Has to exist before the load, or the warnings the load gives would go uncounted.
    WarningCapture warnings;
    language.load(String("locale"));
    EXPECT_EQ(warnings.count(), 0u) << warnings.text();
    for (const char* file : {"game/stat.txt", "game/skill.txt", "game/race.txt", "game/trait.txt", "game/perk.txt",
                             "game/chems.txt", "game/misc.txt"}) {
        const auto keys = demo_data::texts::derivedKeys(file);
        // With an empty list the loop below would pass without comparing anything.
        EXPECT_FALSE(keys.empty()) << file;
        for (const auto& [key, text] : keys) {
            EXPECT_EQ(language.statNames.Find(String(key.c_str())), String(text.c_str())) << key;
        }
    }
    // Spot checks of names the screens take from the rule tables.
    for (const char* key : {"name_smallGuns", "short_strength", "desc_awareness", "name_ZEM", "name_Dog",
                            "name_korvexAddiction", "short_maxHitPoints", "name_fastMetabolism", "stat_rate10",
                            "name_NoItem", "damage_energy"})
        EXPECT_TRUE(language.statNames.contains(String(key))) << key;
    EXPECT_EQ(language.statNames.Find(String("short_strength")), String("ST"));
    // These two go through getErrorText instead of a table: one text must not be empty, the other
    // must differ from its own key, so a lookup that merely hands the key back fails.
    EXPECT_EQ(language.getErrorText(String("net_badMessage")).isEmpty(), false);
    EXPECT_NE(language.getErrorText(String("net_sessionLost")), String("net_sessionLost"));
    EXPECT_EQ(language.guiText.Find(String("title")), String("zem"));
    // Every mission's name and description for the menus and the campaign.
    for (const demo_data::missions::MissionDef& m : demo_data::missions::missions()) {
        // The keys are built from the mission's name: "mission_" + name for the title, and the
        // same with "_desc" added for the description.
        EXPECT_EQ(language.guiText.Find(String(("mission_" + m.name).c_str())), String(m.title.c_str())) << m.name;
        EXPECT_EQ(language.guiText.Find(String(("mission_" + m.name + "_desc").c_str())),
                  String(m.description.c_str()))
            << m.name;
    }
    // The aimed-shot dialog's label: the key's text runs on into a phrase.
    EXPECT_EQ(language.guiText.Find(String("misc_tthe")) + language.combatText.Find(String("CombatLocationHumanoid02")),
              String("At the head"));
}

// The dialog's label, the chance it shows, the location the attack sends
// and the hit line all go by the rules' row number; the phrase of number N
// must name that row's part for every kind of body, and the picture's
// marker of N must lie on it.
TEST_F(TextsTest, EveryKindsLocationPhraseNamesTheRulesRowOfItsNumber) {
    MountedSet set;
    language.load(String("locale"));
    GameData data;
    ASSERT_TRUE(data.load());
    // What a beast or a thing has in the place of each row's part.
    const std::map<std::string, std::set<std::string>> standIns = {
        {"Torso", {"the shell", "the flank", "the back", "the middle"}},
        {"Head", {"the top"}},
        {"Eyes", {"a weak spot"}},
        {"Right Arm", {"the front legs", "the forelegs", "the front paws", "the right side"}},
        {"Left Arm", {"the front legs", "the forelegs", "the front paws", "the left side"}},
        {"Groin", {"the belly", "the base"}},
        {"Left Leg", {"the back legs", "the hind legs", "the left edge"}},
        {"Right Leg", {"the back legs", "the hind legs", "the right edge"}},
    };
    // Several races can share a physical type. Its phrases and markers belong to the type, so each
    // type is gone through once, and the set is used again at the end to see which were reached.
    std::set<std::string> kinds;
    for (int32_t race = 0; race < GameData::raceCount; ++race) {
        const HitLocationMap& offered = data.getHitLocationMap(race);
        // This skip comes before the type is recorded. If it came after, a race without locations
        // could use up its type, and a later race of that type with a body would go unchecked.
        if (offered == HitLocationMap{}) continue;  // no body to aim at
        const std::string type = data.getPhysicalType(race).c_str();
        if (!kinds.insert(type).second) continue;
        SCOPED_TRACE(type);
        // Row 0 is no place to aim at: offered locations start at 1, as does the loop over phrases
        // and markers below.
        for (int32_t l : offered) {
            EXPECT_GE(l, 1);
            EXPECT_LT(l, Tables::bodyLocationCount);
        }
        Dictionary markers;
        ASSERT_TRUE(markers.Load(("gui/target/" + type + ".txt").c_str()));
        // Phrase to the point first seen with it, for this kind only. Two rows may share a phrase,
        // as both arms of a beast may be "the front legs".
        std::map<std::string, std::string> markerOf;
        for (int32_t n = 1; n < Tables::bodyLocationCount; ++n) {
            const std::string row = Tables::bodyLocationName(n).c_str();
            SCOPED_TRACE(row);
            // The key is the type, a zero and the row number: row 2 of Humanoid is
            // "CombatLocationHumanoid02". The zero is fixed text, so this form suits one-digit
            // rows.
            const std::string phrase =
                language.combatText.Find(String(("CombatLocation" + type + "0" + std::to_string(n)).c_str())).c_str();
            // The plain phrase for the row, in lower case: "Right Arm" becomes "the right arm".
            std::string own = "the " + row;
            // Through unsigned char, because tolower is undefined for a negative char value.
            for (char& c : own) c = char(std::tolower(static_cast<unsigned char>(c)));
            if (type == "Humanoid")
                EXPECT_EQ(phrase, own);
            else
                EXPECT_TRUE(phrase == own || standIns.at(row).count(phrase)) << phrase;
            // One phrase, one point: a pair shown once is marked once.
            const std::string point = markers.Find(String(std::to_string(n).c_str())).c_str();
            EXPECT_FALSE(point.empty());
            // emplace leaves an existing entry alone, so for a phrase met before, at->second is
            // still the earlier row's point and the next line compares the two. For a new phrase
            // it compares the point with itself.
            const auto [at, fresh] = markerOf.emplace(phrase, point);
            EXPECT_EQ(at->second, point) << phrase;
            // The reverse rule: two different phrases may not share a point, or the picture could
            // not tell them apart.
            for (const auto& [other, where] : markerOf)
                if (other != phrase) {
                    EXPECT_NE(where, point) << phrase << " and " << other;
                }
        }
        if (type != "Humanoid") continue;
        // The figure faces the player: the head on top, the legs lowest, the
        // right limbs on the picture's left.
        auto at = [&](int32_t n) {
            // A marker's text is two whole numbers, x then y, with white space between them.
            int x = 0, y = 0;
            std::istringstream(markers.Find(String(std::to_string(n).c_str())).c_str()) >> x >> y;
            return std::pair<int, int>{x, y};
        };
        // y grows downwards, so a smaller y is higher in the picture. Row 2 must be above all the
        // others, and the rows other than 7 and 8 must be above row 7. The comparisons are strict,
        // so equal heights fail.
        for (int32_t n = 1; n < Tables::bodyLocationCount; ++n) {
            if (n != 2) {
                EXPECT_LT(at(2).second, at(n).second) << n;
            }
            if (n != 7 && n != 8) {
                EXPECT_LT(at(n).second, at(7).second) << n;
            }
        }
        EXPECT_LT(at(4).first, at(5).first);
        EXPECT_LT(at(8).first, at(7).first);
    }
    // Every kind the races name is checked, beasts and things included.
    for (const char* kind : {"Humanoid", "Cockroach", "Dog", "GiantRat", "Oxlet", "Object"})
        EXPECT_TRUE(kinds.count(kind)) << kind;
}

// Needs no set, so it is a plain TEST. The cases fix where a word starts: a run of capitals stays
// together up to the capital that begins the next word ("ZEMScribe" gives "ZEM Scribe"), while
// "HtH" is kept whole.
TEST(DemoDataTexts, DerivedNamesSplitIdentifiersIntoWords) {
    struct Case {
        const char* id;
        const char* words;
    } cases[] = {{"smallGuns", "Small Guns"},         {"luck", "Luck"},
                 {"bonusHtHAttacks", "Bonus HtH Attacks"}, {"ZEMScribe", "ZEM Scribe"},
                 {"BDCSmall", "BDC Small"},           {"Dog", "Dog"}};
    for (const Case& c : cases) EXPECT_EQ(demo_data::texts::words(c.id), c.words) << c.id;
}

// The numbers a text states, as written (signs dropped).
std::set<int32_t> numbersIn(const std::string& text) {
    // A set, so a number stated twice counts once. Anything but a digit separates: "-10% to 25"
    // gives 10 and 25, and "1.5" gives 1 and 5.
    std::set<int32_t> out;
    for (size_t i = 0; i < text.size();) {
        if (!std::isdigit(uint8_t(text[i]))) {
            ++i;
            continue;
        }
        // Takes the whole run of digits: for "25", v is 2 and then 25. i is left on the first
        // character after the run.
        int32_t v = 0;
        while (i < text.size() && std::isdigit(uint8_t(text[i]))) v = v * 10 + (text[i++] - '0');
        out.insert(v);
    }
    return out;
}

// Adds to what out already holds, so callers can gather from several comparisons. Sizes go in
// without sign, to match numbersIn, and equal values add nothing: going from 5 to 3 adds 2, not -2
// or 0.
void addDifferences(std::set<int32_t>& out, const Attributes& a, const Attributes& b) {
    auto add = [&out](int32_t x, int32_t y) {
        if (x != y) out.insert(std::abs(x - y));
    };
    for (int32_t i = 0; i < Stats::count; ++i) add(a.stats[i], b.stats[i]);
    for (int32_t i = 0; i < Traits::count; ++i) add(a.traits[i], b.traits[i]);
    for (int32_t i = 0; i < Derived::count; ++i) add(a.derived[i], b.derived[i]);
    for (int32_t i = 0; i < Skills::count; ++i) add(a.skills[i], b.skills[i]);
    // Action modifiers are worked out from a whole record and not stored in it, so they are
    // compared through the function for each action row.
    for (const Tables::ActionType& row : Tables::ActionTypes::rows)
        add(Tables::ActionTypes::modifier(row, a), Tables::ActionTypes::modifier(row, b));
}

// Starts from a new record, so the result depends on base alone. The callers derive a blank record
// and a changed one this way and take the differences, which leaves just the effect of the change.
Attributes derivedFrom(const Attributes& base) {
    Attributes d;
    d.deriveFrom(base);
    return d;
}

// Every description of the rules' names in the written set: none a stub
// ("Lockpick: a skill."), each at least twelve words, and each number it
// states one the rules hold for that name (the perk table's row and what a
// rank gives, what a trait or a race changes on a blank record, the race
// table the set writes, what a point of a statistic feeds, a skill's start,
// tag bonus and action cost); the texts of the other rules state none.
TEST_F(TextsTest, RuleDescriptionsAreRealAndStateOnlyTheRulesNumbers) {
    MountedSet set;
    language.load(String("locale"));
    GameData races;
    ASSERT_TRUE(races.load());
    std::map<std::string, int32_t> perFile;
    for (const char* file : {"game/stat.txt", "game/skill.txt", "game/race.txt", "game/trait.txt", "game/perk.txt",
                             "game/chems.txt", "game/misc.txt"}) {
        Dictionary table;
        // The file is loaded by itself to learn which keys it holds, because the rules to check
        // against depend on the file. The text itself is then read from the loaded language, as
        // the program gets it.
        ASSERT_TRUE(table.Load(String((std::string("locale/") + file).c_str()))) << file;
        std::vector<String> keys;
        table.keys(keys);
        for (const String& k : keys) {
            const std::string key(k.data(), k.length());
            // rfind with position 0 looks at the start of the key only, so this means "begins with
            // desc_".
            if (key.rfind("desc_", 0) != 0 || key == "desc_noammo") continue;  // "NO AMMO" is a label
            ++perFile[file];
            const std::string id = key.substr(5);
            const std::string text(language.statNames.Find(k).c_str());
            SCOPED_TRACE(key + " = " + text);
            const std::string name(language.statNames.Find(String(("name_" + id).c_str())).c_str());
            EXPECT_NE(text.rfind(name + ": a", 0), 0u) << "a stub";
            // A word starts at a character that is not a space and has a space or nothing before
            // it, so double spaces add no words: "Fires  a gun" counts three.
            int32_t words = 0;
            for (size_t i = 0; i < text.size(); ++i)
                words += text[i] != ' ' && (i == 0 || text[i - 1] == ' ');
            EXPECT_GE(words, 12);

            // The numbers this description may state. For the chems and misc files no branch below
            // fills it, so their texts may hold no digits at all.
            std::set<int32_t> rules;
            if (const int32_t perk = Perks::indexOf(String(id.c_str())); perk >= 0 && std::string(file) == "game/perk.txt") {
                const PerkRow& row = *Perks::row(perk);
                // A perk with no ranks adds nothing from its row and need not name a level.
                if (row.ranks > 0) {
                    rules.insert({row.level, row.ranks, row.firstValue, row.secondValue});
                    // Minima can be negative, while numbersIn drops signs, so the size is what has
                    // to match.
                    for (int32_t m : row.statMinima) rules.insert(std::abs(m));
                    EXPECT_TRUE(numbersIn(text).count(row.level)) << "names no level";
                }
                // One rank added to a blank record; whatever then differs from a blank record is
                // what the rank gives.
                Attributes ranked;
                Perks::add(ranked, perk);
                addDifferences(rules, Attributes(), ranked);
            } else if (std::string(file) == "game/trait.txt") {
                // Both records are derived before they are compared, so changes the trait makes
                // through the derivation count too, along with those to plain values.
                Attributes with;
                with.oTraits[OTraits::indexOf(String(id.c_str()))] = 1;
                addDifferences(rules, derivedFrom(Attributes()), derivedFrom(with));
                // Traits are checked in both directions: the text must state each of these
                // changes, and the check at the end forbids other numbers.
                for (int32_t v : rules) EXPECT_TRUE(numbersIn(text).count(v)) << "leaves out " << v;
            } else if (std::string(file) == "game/race.txt") {
                const int32_t race = races.getRaceIndex(String(id.c_str()));
                ASSERT_GE(race, 0);
                for (const Stats& row : races.getRaceBaseStats(race))
                    for (int32_t v : row.values) rules.insert(v);
                // The third record holds the race's maxima. They must be stated, apart from zeros;
                // numbers from the other records are allowed but not demanded.
                for (int32_t v : races.getRaceBaseStats(race)[2].values)
                    if (v != 0) {
                        EXPECT_TRUE(numbersIn(text).count(v)) << "leaves out the maximum " << v;
                    }
                Attributes with;
                // A race also acts through a trait of its own type, so its effect is measured in
                // the same way as for the trait file.
                with.oTraits.setNamed(races.getTraitType(race), 1);
                addDifferences(rules, derivedFrom(Attributes()), derivedFrom(with));
            } else if (std::string(file) == "game/stat.txt") {
                const int32_t stat = Stats::indexOf(String(id.c_str()));
                ASSERT_GE(stat, 0);
                // Steps through each neighbouring pair from 1 and 2 up to 9 and 10. A value that
                // rises only at some points, as halves rounded down do, would be missed by a
                // single pair.
                for (int32_t v = 1; v < 10; ++v) {
                    Attributes lower, higher, a, b;
                    lower.stats[stat] = v;
                    higher.stats[stat] = v + 1;
                    a.combine(derivedFrom(lower), Attributes(), true);
                    b.combine(derivedFrom(higher), Attributes(), true);
                    addDifferences(rules, a, b);
                }
            } else if (std::string(file) == "game/skill.txt") {
                const int32_t skill = Skills::indexOf(String(id.c_str()));
                ASSERT_GE(skill, 0);
                rules.insert(derivedFrom(Attributes()).skills[skill]);
                // One point in a single statistic at a time, so the amount read for the skill is
                // what that statistic alone gives per point.
                for (int32_t st = 0; st < Stats::count; ++st) {
                    Stats one;
                    one[st] = 1;
                    Skills amounts;
                    amounts.addStatAmounts(one);
                    rules.insert(amounts[skill]);
                }
                // Tagged, with a blank Stats, so that the tag bonus is not mixed with amounts from
                // statistics. The text must name this number.
                Skills tagged;
                tagged.tags[skill] = 1;
                tagged.addStatAmounts(Stats());
                rules.insert(tagged[skill]);
                EXPECT_TRUE(numbersIn(text).count(tagged[skill])) << "names no tag bonus";
                for (const Tables::ActionType& row : Tables::ActionTypes::rows)
                    if (id == row.name) rules.insert(row.cost);
            }
            // Numbers are matched by value alone: one that happens to equal another rule number of
            // the same name passes too.
            for (int32_t v : numbersIn(text)) EXPECT_TRUE(rules.count(v)) << v << " is no number of its rules";
        }
    }
    // The loop sees only descriptions that exist. These counts catch a name whose description is
    // absent from its file.
    EXPECT_EQ(perFile["game/stat.txt"], Stats::count);
    EXPECT_EQ(perFile["game/skill.txt"], Skills::count);
    EXPECT_EQ(perFile["game/perk.txt"], Perks::count);
    EXPECT_EQ(perFile["game/trait.txt"], 16);
    EXPECT_EQ(perFile["game/race.txt"], 22);
    // The character traits, derived statistics, conditions and the screen's
    // own lines.
    EXPECT_EQ(perFile["game/misc.txt"], int32_t(Traits::count) + int32_t(Derived::count) + 7 + 26);
}

// EXPECT_EXIT matches its pattern against the child's stderr, so the line is written there before
// it goes on to the usual fatal printer, whose result is returned.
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
    // Messages are gathered first and checked together below: 14 sections, 3 paths and 2 indexes
    // give 84 for saved games and 78 for missions, which leave out one section, and 8 plain error
    // texts make 170.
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
    for (const std::string& text : shown) {
        SCOPED_TRACE(text);
        // Angle brackets enclose the tokens a message has filled in, so one left over means a
        // token was not replaced.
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
        // Keeps size() - 2 below from wrapping round on a very short text.
        ASSERT_GT(text.size(), 2u);
        // The search starts before the final newline and so finds the end of the line before the
        // last. In "a\r\nb\r\n" it starts at 4, finds the newline at 2 and erases from 3, leaving
        // "a\r\n". If there is no earlier newline, npos + 1 is 0 and the text becomes empty.
        text.erase(text.rfind('\n', text.size() - 2) + 1);
        TempFolder before;
        // Written under the same relative path as the real table, so that the load meets the cut
        // copy in its place.
        before.write(std::string("locale/") + name, text);
        MountedSet set({before.path()});
        // The statement runs in a child process, so neither the changed log output nor the
        // half-done load reaches this one. The extra parentheses keep the comma expression a
        // single macro argument.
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
    for (const auto& row : data.demeanoursVersusEvents) EXPECT_EQ(row.size(), data.demeanours.size());
    for (const auto& row : data.demeanoursVersusNatures) EXPECT_EQ(row.size(), data.demeanours.size());
    EXPECT_EQ(data.demeanours.size(), 10u);
    EXPECT_EQ(data.startingDemeanours.size(), 10u);
    EXPECT_GE(data.getNatureIndex(String("Default")), 0);

    // A hurt brain flees, one that sees a target attacks, an idle one wanders.
    const int32_t attack = data.getDemeanourIndex(String("Attack"));
    const int32_t flee = data.getDemeanourIndex(String("MoveFlee"));
    const int32_t wander = data.getDemeanourIndex(String("MoveWander"));
    // Gives the column of the largest value, which is the demeanour's index. With equal values
    // max_element takes the first, so a tie goes to the lower index.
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
        ASSERT_GE(race, 0);
        for (const Stats& record : data.getRaceBaseStats(race))
            for (int32_t v : record.values) EXPECT_GT(v, 0);
        for (int32_t v : data.getHitLocationMap(race)) EXPECT_GT(v, 0);
        // Pointers, so that the address can tell further down which list of entities a row's index
        // belongs to.
        for (const auto* table : {&data.punchTable, &data.kickTable}) {
            bool found = false;
            for (const auto& row : *table) {
                // Rows of another width or for another race are passed over. In the rest, the
                // first column is the race and the second an index into the punch or kick
                // entities, which must be in range.
                if (row.size() != 6 || row[0] != race) continue;
                found = true;
                EXPECT_GE(row[1], 0);
                EXPECT_LT(size_t(row[1]), (table == &data.punchTable ? data.punchEntities : data.kickEntities).size());
            }
            // Without this, a race with no matching row would pass, since the checks inside the
            // loop would never run.
            EXPECT_TRUE(found);
        }
    }
    for (const String& race : data.usableRaces) EXPECT_GE(data.getRaceIndex(race), 0) << race.c_str();
}

}  // namespace
