/*
 * Checks the program's entry code without opening a window: gameMain is run with argument lists
 * that end early, and its status, its output and the options it leaves are compared. The crash
 * log, the game hooks and the loop's pace are called directly. The options, the message history,
 * the hooks and the file manager belong to the whole process, so a test that changes them has to
 * clean up. The tests of --help and of unknown options, for instance, expect no warning hook,
 * which holds only because the hook test removes its own.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "play/gui/developer_keys.h"
#include "play/gui/wlog.h"
#include "model/options/options.h"
#include "front/main.h"
#include "morvane/core/log.h"
#include "morvane/file/file_manager.h"
#include "morvane/event/event_manager.h"
#include "morvane/map/map_manager.h"
#include "morvane/render/render_manager.h"
#include "support/capture_file.h"
#include "support/temp_folder.h"

namespace {

TEST(CrashLog, QuotesEachEntrySkipsEmptyOnesAndDropsOneLineFeed) {
    auto& history = WLog::messageHistory();
    // auto drops the reference, so this is a copy that survives the assignment below.
    auto saved = history;
    history = {String("a(1): warning: x\n"), String(""), String("two\n\n"), String("plain")};
    CaptureFile out;
    writeCrashLog(out);
    history = saved;
    // Four entries give three lines: the empty one leaves no pair of quotes behind, and "two"
    // loses one of its two line feeds and keeps the other inside the quotes. Each line ends in CR
    // LF.
    EXPECT_EQ(out.text, "\"a(1): warning: x\"\r\n\"two\n\"\r\n\"plain\"\r\n");
}

TEST(CrashLog, GoesToTheUserFolderThroughTheFileManager) {
    TempFolder t;
    // The log is expected under this folder, although the search path set below names the folder
    // above it.
    ScopedEnv user("ZEM_USER_DIR", (t.path() + "/user").c_str());
    auto& history = WLog::messageHistory();
    auto saved = history;
    history = {String("x(2): warning: lost\n")};
    fileManager.setSearchPath(String(t.path().c_str()));
    writeCrashLog();
    EXPECT_EQ(t.read("user/zem_log.txt"), "\"x(2): warning: lost\"\r\n");

    // With no device to open it, the log goes to standard error, said so.
    fileManager.releaseObjects();
    testing::internal::CaptureStderr();
    writeCrashLog();
    std::string err = testing::internal::GetCapturedStderr();
    history = saved;
    // After the notice come the same bytes the file would have held, CR LF included.
    EXPECT_EQ(err, "zem: the crash log could not be written; it follows\n\"x(2): warning: lost\"\r\n");
}

TEST(Options, Defaults) {
    const Options fresh;
    EXPECT_EQ(fresh.name, String("Unnamed"));
    EXPECT_EQ(fresh.mapRendering, 0);
    // The sum is 3 when each of the three switches is on with the value 1.
    EXPECT_EQ(fresh.render.aaSprites + fresh.render.aaTiles + fresh.render.cornerLighting, 3);
}

TEST(GameHooks, WarningsReachTheHistoryRenderersReadTheOptionsAndMapsAskForClipFolders) {
    // Cleared first, so that a question found afterwards can only come from installGameHooks.
    MapManager::setClipFolderQuestion(nullptr);
    installGameHooks();
    EXPECT_NE(MapManager::clipFolderQuestion(), nullptr);
    // The history may already hold lines from earlier tests, so growth by one is checked and not a
    // fixed size.
    size_t before = WLog::messageHistory().size();
    ASSERT_NE(warningLineHook(), nullptr);
    warningLineHook()("F(3): warning: seen\n");
    ASSERT_EQ(WLog::messageHistory().size(), before + 1);
    EXPECT_EQ(WLog::messageHistory().back(), "F(3): warning: seen\n");

    // Changing the value both ways after the hooks are in place shows that the renderer reads the
    // live options and not a copy taken at installation.
    options.render.aaTiles = 0;
    EXPECT_EQ(renderManager.options().aaTiles, 0);
    options.render.aaTiles = 1;
    EXPECT_EQ(renderManager.options().aaTiles, 1);
    // Left in place, the hooks would reach into later tests, some of which expect
    // warningLineHook() to be null.
    setWarningLineHook(nullptr);
    renderManager.setOptions(nullptr);
    MapManager::setClipFolderQuestion(nullptr);
}

TEST(GameMain, HelpPrintsTheOptionsAndStartsNothing) {
    std::vector<String> args{String("exeName"), String("--help")};
    const bool filesBefore = fileManager.isCreated(), eventsBefore = eventManager.isCreated();
    testing::internal::CaptureStdout();
    EXPECT_EQ(gameMain(args), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    // Asked for, the usage goes to standard output with status 0; after an unknown option it goes
    // to standard error with status 2.
    EXPECT_EQ(out.rfind("usage: zem", 0), 0u) << out;
    // Walks the option table itself, so an option added there is checked without a change here.
    for (const CommandLineOption& o : commandLineOptions()) EXPECT_NE(out.find(o.name), std::string::npos) << o.name;
    EXPECT_EQ(fileManager.isCreated(), filesBefore);
    EXPECT_EQ(eventManager.isCreated(), eventsBefore);
    EXPECT_EQ(warningLineHook(), nullptr);
    EXPECT_EQ(StandardApplication::running, nullptr);
}

TEST(GameMain, PortAndChecksumsSetTheNetworkOptionsOrStopWithTheirError) {
    struct Case {
        std::vector<const char*> words;
        int status;          // -1: goes on to --help (0)
        int32_t port;
        uint8_t checksums;
        const char* error;   // the start of standard error
        // The defaults let a row that names no log leave these out; the option must then be empty
        // after the run.
        const char* checksumLog = "";
        const char* commandLog = "";
    };
    // Accepted rows end in --help, so the run stops with status 0 once the options are set. The
    // port rows sit on both edges of the range: 65535 is kept, 0 and 65536 are refused, and 12ab
    // is refused whole and not read as 12. A checksum log turns the checksums on by itself,
    // without --checksums.
    const Case cases[] = {
        {{"--port", "31000", "--checksums", "--help"}, 0, 31000, 1, ""},
        {{"--port", "65535", "--help"}, 0, 65535, 0, ""},
        {{"--port", "0"}, 2, 0, 0, "zem: --port needs a number from 1 to 65535, not 0\n"},
        {{"--port", "65536"}, 2, 0, 0, "zem: --port needs a number from 1 to 65535, not 65536\n"},
        {{"--port", "12ab"}, 2, 0, 0, "zem: --port needs a number from 1 to 65535, not 12ab\n"},
        {{"--port"}, 2, 0, 0, "zem: --port needs a value (N)\n"},
        {{"--checksum-log", "frames.txt", "--help"}, 0, 0, 1, "", "frames.txt"},
        {{"--checksum-log", "../frames.txt"}, 2, 0, 0,
         "zem: --checksum-log needs a file name inside the user folder, not ../frames.txt\n"},
        {{"--checksum-log", "/abs/frames.txt"}, 2, 0, 0,
         "zem: --checksum-log needs a file name inside the user folder, not /abs/frames.txt\n"},
        {{"--checksum-log"}, 2, 0, 0, "zem: --checksum-log needs a value (NAME)\n"},
        // The order trace turns no checksums on.
        {{"--command-log", "orders.txt", "--help"}, 0, 0, 0, "", "", "orders.txt"},
        {{"--command-log", "../orders.txt"}, 2, 0, 0,
         "zem: --command-log needs a file name inside the user folder, not ../orders.txt\n"},
        {{"--command-log"}, 2, 0, 0, "zem: --command-log needs a value (NAME)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.size() > 1 ? c.words[1] : c.words[0]);
        // Refused rows expect 0 and empty names, so without this reset the 31000 of the first row
        // would still be there and fail them.
        options.network.commandLinePort = 0;
        options.network.checksums = 0;
        options.network.checksumLog = String();
        options.network.commandLog = String();
        std::vector<String> args{String("exeName")};
        for (const char* w : c.words) args.push_back(String(w));
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        EXPECT_EQ(gameMain(args), c.status);
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.rfind(c.error, 0), 0u) << err;
        EXPECT_EQ(options.network.commandLinePort, c.port);
        EXPECT_EQ(options.network.checksums, c.checksums);
        EXPECT_STREQ(options.network.checksumLog.c_str(), c.checksumLog);
        EXPECT_STREQ(options.network.commandLog.c_str(), c.commandLog);
        EXPECT_EQ(StandardApplication::running, nullptr);
    }
    options.network.commandLinePort = 0;
    options.network.checksums = 0;
    options.network.checksumLog = String();
    options.network.commandLog = String();
}

TEST(GameMain, TheLoopsPaceIsTheFrameRateGivenOrSixtyWithAWarning) {
    struct Case {
        const char* rate;
        int64_t period;
        bool warned;
    };
    // The periods are microseconds rounded to the nearest: 1000000 / 60 gives 16667, 1000000 / 240
    // gives 4167. An unset or empty rate takes the default silently. Anything outside 1 to 240,
    // with trailing letters or too long for a 64-bit integer takes the same default with a
    // warning.
    for (const Case& c : {Case{nullptr, 16667, false}, Case{"", 16667, false}, Case{"20", 50000, false},
                          Case{"1", 1000000, false}, Case{"240", 4167, false}, Case{"0", 16667, true},
                          Case{"241", 16667, true}, Case{"-5", 16667, true}, Case{"20fps", 16667, true},
                          Case{"99999999999999999999", 16667, true}}) {
        SCOPED_TRACE(c.rate ? c.rate : "(unset)");
        char* text = nullptr;
        size_t length = 0;
        // A stream that writes to memory lets the warning be read back without touching the real
        // standard error.
        FILE* err = open_memstream(&text, &length);
        ASSERT_NE(err, nullptr);
        EXPECT_EQ(loopPeriod(c.rate, err).count(), c.period);
        // The stream must be closed before text and length are read: open_memstream brings them up
        // to date only on a flush or a close.
        std::fclose(err);
        const std::string said(text, length);
        // The buffer belongs to the caller once the stream is closed; the string above already
        // holds its own copy.
        std::free(text);
        EXPECT_EQ(!said.empty(), c.warned) << said;
        if (c.warned) {
            EXPECT_NE(said.find("ZEM_FRAME_RATE"), std::string::npos) << said;
        }
    }
}

TEST(GameMain, AnUnknownOptionIsNamedWithTheUsageAndStartsNothing) {
    // Only the exact spellings count: help without its dashes and the short -h are as unknown as
    // --bogus.
    for (const char* word : {"--bogus", "help", "-h", ""}) {
        SCOPED_TRACE(word);
        // Good options before it change nothing: the unknown one still ends the run.
        std::vector<String> args{String("exeName"), String("--checksums"), String(word)};
        const bool filesBefore = fileManager.isCreated(), eventsBefore = eventManager.isCreated();
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        EXPECT_EQ(gameMain(args), 2);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        // An empty word would leave the usual message naming nothing, so it has a sentence of its
        // own.
        const std::string said = *word ? std::string("zem: unknown option ") + word : "zem: an empty argument is no option";
        EXPECT_EQ(err.rfind(said + "\n", 0), 0u) << err;
        EXPECT_NE(err.find("usage: zem"), std::string::npos);
        EXPECT_TRUE(out.empty());
        // Nothing started: no manager, no hooks, no window.
        EXPECT_EQ(fileManager.isCreated(), filesBefore);
        EXPECT_EQ(eventManager.isCreated(), eventsBefore);
        EXPECT_EQ(warningLineHook(), nullptr);
        EXPECT_EQ(StandardApplication::running, nullptr);
    }
    // The runs above passed --checksums, so the option is cleared for the tests that follow.
    options.network.checksums = 0;
}

// The replay check takes a file's name and nothing that acts on a window
// or a network game: each refusal one line, status 2, before anything
// starts or any file is read.
TEST(GameMain, TheReplayCheckRefusesAnEmptyNameAndOptionsOfTheWindow) {
    const char* mission = "campaigns/missions/demo/mission1.mis";
    const char* together = "cannot go with --replay and --headless: the replay check opens no window and plays no "
                           "network game\n";
    // The offending option is caught before the pair as well as after it, and the pair itself may
    // come in either order. In the row with both --command-log and --checksums, the message names
    // --command-log. The last row shows that --headless alone is refused as well.
    const struct {
        std::vector<const char*> words;
        std::string said;
    } cases[] = {
        {{"--replay", "", "--headless"}, "zem: --replay needs the name of a replay file, not an empty one\n"},
        {{"--editor", mission, "--replay", "x.rep", "--headless"}, std::string("zem: --editor ") + together},
        {{"--replay", "x.rep", "--headless", "--port", "31000"}, std::string("zem: --port ") + together},
        {{"--headless", "--replay", "x.rep", "--command-log", "c.txt", "--checksums"},
         std::string("zem: --command-log ") + together},
        {{"--headless"}, "zem: --replay FILE and --headless go together\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        std::vector<String> args{String("exeName")};
        for (const char* w : c.words) args.push_back(String(w));
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        EXPECT_EQ(gameMain(args), 2);
        EXPECT_TRUE(testing::internal::GetCapturedStdout().empty());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.rfind(c.said, 0), 0u) << err;
        EXPECT_EQ(StandardApplication::running, nullptr);
    }
    // The rows passed a mission, a port, a log name and checksums, so the mission and the whole
    // network block go back to their defaults.
    editorMission() = String();
    options.network = NetworkOptions();
}

}  // namespace
