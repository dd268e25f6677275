// The text tables of a locale folder: the sentinel test, the fallbacks of
// the lookups, the first-wins merged tables and the word filter.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/text/language.h"
#include "morvane/core/exception.h"
#include "morvane/core/log.h"
#include "support/locale_fixture.h"
#include "support/warning_capture.h"

namespace {

using locale_fixture::table;
using locale_fixture::writeLocale;

class LanguageTest : public ::testing::Test {
protected:
    // language is shared by all the tests here, so both the filter switch and the loaded tables
    // are put back for the next one.
    void TearDown() override {
        language.setWordFilter(false);
        language = Language();
    }
    DataFolder data;
    // Declared after data because its initializer reads data's folder path.
    ScopedEnv user{"ZEM_USER_DIR", (data.folder.path() + "/user").c_str()};
};

using LanguageDeathTest = LanguageTest;

// EXPECT_EXIT matches its pattern against the child's stderr, so the line is copied there before
// Log::printFatal handles it.
int fatalLineToStderr(const char* line) {
    std::fputs(line, stderr);
    return Log::printFatal(line);
}

// The DeathTest suffix of the suite name makes googletest run this suite ahead of the ordinary
// ones.
TEST_F(LanguageDeathTest, AMainTableWithoutItsSentinelIsFatal) {
    writeLocale(data, {{"gui/gui_text.txt", {{"ok", "OK"}}}});
    language.load(String("locale"));
    EXPECT_EQ(language.guiText.Find(String("ok")), String("OK"));
    EXPECT_EQ(language.path(String("gui/x.txt")), String("locale/gui/x.txt"));
    // A leading slash in the argument doesn't double the separator, and an empty argument stays
    // empty instead of naming the folder itself.
    EXPECT_EQ(language.path(String("/x.txt")), String("locale/x.txt"));
    EXPECT_EQ(language.path(String()), String());

    // The same file cut before its last entry, and a later table missing.
    data.write("locale/gui/gui_text.txt", table({{"ok", "OK"}}, false));
    // The whole comma expression runs in the death test's child process, so the changed log output
    // and the aborted load don't reach this process.
    EXPECT_EXIT((fatalLog.setOutput(&fatalLineToStderr), language.load(String("locale"))),
                testing::ExitedWithCode(fatalExitCode), "Failed to parse: gui/gui_text.txt");
    // Makes gui_text.txt whole again; otherwise the load would already fail there and never report
    // weapon.txt.
    writeLocale(data);
    data.remove("locale/game/weapon.txt");
    EXPECT_EXIT((fatalLog.setOutput(&fatalLineToStderr), language.load(String("locale"))),
                testing::ExitedWithCode(fatalExitCode), "Failed to parse: game/weapon.txt");
}

TEST_F(LanguageTest, LookupsFallBackAsEachTableSays) {
    writeLocale(data, {{"game/characters.txt", {{"name_rat", "Rat"}, {"desc_rat", "A rat."}}},
                       {"errors/generic.txt", {{"noDisk", "generic text"}}},
                       {"errors/game.txt", {{"noDisk", "game text"}, {"noMap", "no map"}}}});
    language.load(String("locale"));
    EXPECT_EQ(language.getName(String("rat")), String("Rat"));
    EXPECT_EQ(language.getDesc(String("rat")), String("A rat."));
    // A missing name falls back to the key itself, a missing description to an empty string.
    EXPECT_EQ(language.getName(String("dog")), String("dog"));
    EXPECT_EQ(language.getDesc(String("dog")), String());
    // "noDisk" stands in both files, and errors/generic.txt wins over errors/game.txt.
    EXPECT_EQ(language.getErrorText(String("noDisk")), String("generic text"));
    EXPECT_EQ(language.getErrorText(String("noMap")), String("no map"));
    EXPECT_EQ(language.getErrorText(String("unknown")), String("unknown"));
    // The exception's message serves as the lookup key.
    EXPECT_EQ(language.errorText(Exception(String("noMap"))), String("no map"));
    // The error files are read on each request.
    data.write("locale/errors/network.txt", table({{"noMap", "network text"}}, false));
    // No load() in between, yet the new text is found, and it wins over the "no map" still in
    // errors/game.txt. The file was written without a sentinel, so error files don't need one.
    EXPECT_EQ(language.getErrorText(String("noMap")), String("network text"));
}

TEST_F(LanguageTest, StatisticNamesKeepTheFirstFilesDefinition) {
    writeLocale(data, {{"game/stat.txt", {{"strength", "Strength"}}},
                       {"game/skill.txt", {{"strength", "hidden"}, {"lockpick", "Lockpick"}}},
                       {"game/misc.txt", {{"lockpick", "hidden too"}, {"misc", "Misc"}}}});
    language.load(String("locale"));
    EXPECT_EQ(language.statNames.Find(String("strength")), String("Strength"));
    EXPECT_EQ(language.statNames.Find(String("lockpick")), String("Lockpick"));
    EXPECT_EQ(language.statNames.Find(String("misc")), String("Misc"));
    // The three files hold five entries; the second "strength" and the second "lockpick" are
    // dropped, which leaves strength, lockpick and misc.
    EXPECT_EQ(language.statNames.size(), 3u);
}

TEST_F(LanguageTest, MissingOptionalFilesOnlyLeaveThoseTablesShort) {
    writeLocale(data);
    WarningCapture w;
    language.load(String("locale"));
    EXPECT_EQ(language.statNames.size(), 0u);
    EXPECT_EQ(language.badWords.size(), 0u);
    // With no error file to read, the lookup ends at its last fallback, the key.
    EXPECT_EQ(language.getErrorText(String("noDisk")), String("noDisk"));
    // The sentinel stays in the table as an ordinary entry, so finding it shows that the main
    // table was loaded to its end.
    EXPECT_EQ(language.guiText.Find(String("sentinel")), String("!"));
}

TEST_F(LanguageTest, TheWordFilterCoversOnlyTheFilteredTables) {
    writeLocale(data, {{"gui/gui_text.txt", {{"greet", "hello darn world"}}},
                       {"gui/help_text.txt", {{"greet", "hello darn world"}}},
                       {"game/stat.txt", {{"greet", "darn"}}},
                       {"game/badwords.txt", {{"darn", "****"}}}});
    language.setWordFilter(true);
    language.load(String("locale"));
    // Only the listed word is replaced; the text around it stays as it was.
    EXPECT_EQ(language.guiText.Find(String("greet")), String("hello **** world"));
    EXPECT_EQ(language.statNames.Find(String("greet")), String("****"));
    EXPECT_EQ(language.helpText.Find(String("greet")), String("hello darn world"));
    language.setWordFilter(false);
    // The plain text is back without another load, so the filter must not destroy the loaded text.
    EXPECT_EQ(language.guiText.Find(String("greet")), String("hello darn world"));
    // A reload keeps the switch, and each load counts.
    const uint32_t before = language.generation();
    language.setWordFilter(true);
    language.load(String("locale"));
    EXPECT_EQ(language.guiText.Find(String("greet")), String("hello **** world"));
    // Between the two readings lie one switch of the filter and one load, so an increase of
    // exactly 1 means that the switch alone doesn't count.
    EXPECT_EQ(language.generation(), before + 1);
}

TEST_F(LanguageTest, ExportWritesPlainPagesIntoTheUserFolderOnly) {
    Dictionary pages;
    pages.insert(String("name_pistol"), String("Pistol"));
    pages.insert(String("desc_pistol"), String("Small."));
    pages.insert(String("name_../escape"), String("x"));
    pages.insert(String("other"), String("y"));
    WarningCapture w;
    // Four entries give one page: name_pistol and desc_pistol share a file, "../escape" is refused
    // because it would leave the folder, and "other" has no name_ prefix.
    EXPECT_EQ(language.exportPages(pages), 1);
    EXPECT_TRUE(w.saw("Page name refused: ../escape"));
    File* f = fileManager.open(String("/c:/gui/viz/pistol.txt"), FILE_READ);
    ASSERT_NE(f, nullptr);
    char buffer[64] = {};
    const int32_t n = f->read(buffer, sizeof buffer);
    f->release();
    // A failed or empty read gives n <= 0 and is compared as an empty string. The page is two
    // quoted lines with CR LF between them and none at the end.
    EXPECT_EQ(std::string(buffer, size_t(n > 0 ? n : 0)), "\"Pistol\"\r\n\"Small.\"");
    // The same bytes read straight from disk show that the "/c:/" path led into the folder set by
    // ZEM_USER_DIR.
    EXPECT_EQ(data.folder.read("user/gui/viz/pistol.txt"), "\"Pistol\"\r\n\"Small.\"");
}

}  // namespace
