/*
 * Covers the program's entry: how the command line is split, how warnings and fatal errors are
 * routed, and what WinMain returns. installErrorHooks joins the warning log to both the message
 * history and the debug channel, and these are process-wide, so tests compare with earlier counts
 * or reset what they set. The fatal path ends the process and therefore runs as a death test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/gui/wlog.h"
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
        ASSERT_EQ(args.size(), c.args.size()) << (c.line ? c.line : "(null)");
        for (size_t i = 0; i < args.size(); ++i) EXPECT_EQ(args[i], c.args[i]);
    }
}

TEST(ErrorHooks, WarningsReachTheHistoryAndTheDebugChannel) {
    std::vector<std::string> debug;
    platform::setDebugOutputHook([&](const char* t) { debug.emplace_back(t); });
    installErrorHooks();
    // Other tests may have logged already, so the history is measured against this count.
    size_t before = WLog::messageHistory().size();
    Log::reportTo(warningLog, "F", 3, "seen");
    // The hook refers to the local vector and has to go before the vector does.
    platform::setDebugOutputHook({});
    ASSERT_EQ(WLog::messageHistory().size(), before + 1);
    EXPECT_EQ(WLog::messageHistory().back(), "F(3): warning: seen\n");
    ASSERT_EQ(debug.size(), 1u);
    EXPECT_EQ(debug[0], "F(3): warning: seen\n");
    EXPECT_EQ(getDebugStream()->refCount(), 1);  // the debug stream holds the only reference
}

TEST(ErrorHooksDeathTest, FatalAfterHooksEndsWithStatus3) {
    EXPECT_EXIT(
        {
            installErrorHooks();
            MV_FATAL("broken %s", "state");
        },
        ::testing::ExitedWithCode(fatalExitCode), "fatal error\\*\\*: broken state");
}

TEST(ErrorHooks, SecondFatalDuringTheFirstReturnsOne) {
    // Setting the guard by hand imitates a fatal error in progress; resetting it keeps later tests
    // unaffected.
    fatalGuardInstalled() = true;
    EXPECT_EQ(fatalErrorOutput("nested\n"), 1);
    resetFatalGuards();
}

TEST(WinMain, RunsTheGameAndReportsItsStatus) {
    // Start-up stops at the first step this build does not have.
    EXPECT_EQ(WinMain(nullptr, nullptr, "  -x  y", 1), 1);
    // The two arguments passed in are no longer held once WinMain returns.
    EXPECT_TRUE(programArguments.empty());
    EXPECT_NE(WLog::messageHistory().back().find(String("not built yet")), -1);
}

}  // namespace
