/*
 * Checks how a command line is split into arguments, where warnings and fatal errors go once the
 * error hooks are installed, and what WinMain returns. The hooks and the fatal guard are
 * process-wide state, so the tests put back the line hook, the debug hook and the guard after
 * changing them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morvane/core/application.h"
#include "morvane/core/log.h"
#include "morvane/main/winmain.h"
#include "platform/debug_output.h"

namespace {

TEST(CommandLine, SplitsAtBlanksOnly) {
    struct Case {
        const char* line;
        std::vector<const char*> args;
    };
    const Case cases[] = {
        {"", {"exeName"}},
        {"   ", {"exeName"}},
        {nullptr, {"exeName"}},
        {"  a   b ", {"exeName", "a", "b"}},
        {"a\tb", {"exeName", "a\tb"}},
        {"\"c:\\my dir\\x\"", {"exeName", "\"c:\\my", "dir\\x\""}},
        {"one", {"exeName", "one"}},
    };
    for (const Case& c : cases) {
        std::vector<String> args = splitCommandLine(c.line);
        // The sizes must match before the loop indexes both lists. The null line is replaced by a
        // text because streaming a null char pointer is undefined.
        ASSERT_EQ(args.size(), c.args.size()) << (c.line ? c.line : "(null)");
        for (size_t i = 0; i < args.size(); ++i) EXPECT_EQ(args[i], c.args[i]);
    }
}

// The hook lambda captures nothing, so the lines it receives go to static storage, which the test
// clears before use.
std::vector<std::string>& hookedLines() {
    static std::vector<std::string> lines;
    return lines;
}

TEST(ErrorHooks, WarningsReachTheLineHookAndTheDebugChannel) {
    std::vector<std::string> debug;
    platform::setDebugOutputHook([&](const char* t) { debug.emplace_back(t); });
    installErrorHooks();
    WarningLineHook saved = warningLineHook();
    setWarningLineHook([](const char* line) { hookedLines().emplace_back(line); });
    hookedLines().clear();
    Log::reportTo(warningLog, "F", 3, "seen");
    // With no line hook the second warning still reaches the debug channel, hence one hooked line
    // but two debug lines.
    setWarningLineHook(nullptr);
    Log::reportTo(warningLog, "F", 4, "no hook");
    setWarningLineHook(saved);
    platform::setDebugOutputHook({});
    ASSERT_EQ(hookedLines().size(), 1u);
    EXPECT_EQ(hookedLines()[0], "F(3): warning: seen\n");
    ASSERT_EQ(debug.size(), 2u);
    EXPECT_EQ(debug[0], "F(3): warning: seen\n");
    EXPECT_EQ(debug[1], "F(4): warning: no hook\n");
    EXPECT_EQ(getDebugStream()->refCount(), 1);  // the debug stream holds the only reference
}

// EXPECT_EXIT runs the block in a child process, so its exit does not end the test program.
TEST(ErrorHooksDeathTest, FatalAfterHooksEndsWithStatus3) {
    EXPECT_EXIT(
        {
            installErrorHooks();
            MV_FATAL("broken %s", "state");
        },
        ::testing::ExitedWithCode(fatalExitCode), "fatal error\\*\\*: broken state");
}

TEST(ErrorHooks, SecondFatalDuringTheFirstReturnsOne) {
    // Stands for a fatal error already in progress. The reset below keeps later fatal errors from
    // counting as nested.
    fatalGuardInstalled() = true;
    EXPECT_EQ(fatalErrorOutput("nested\n"), 1);
    resetFatalGuards();
}

TEST(WinMain, RunsTheGameAndReportsItsStatus) {
    // The split arguments reach the game's main function, which refuses the
    // first unknown one before anything starts.
    testing::internal::CaptureStderr();
    EXPECT_EQ(WinMain(nullptr, nullptr, "  -x  y", 1), 2);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("zem: unknown option -x\n", 0), 0u) << err;
    EXPECT_TRUE(programArguments.empty());
}

}  // namespace
