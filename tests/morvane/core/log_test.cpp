/*
 * Checks the exact text and return values of the log channels, then the debug stream's splitting
 * and reference counting. The fixture points both channels at a function that stores lines in a
 * shared vector, so a test reports first and reads the vector afterwards. The other tests do
 * without the fixture and undo their own changes to global state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morvane/core/log.h"
#include "platform/debug_output.h"

namespace {

std::vector<std::string> captured;
int capture(const char* line) {
    captured.emplace_back(line);
    // An arbitrary value that lets a test see the output's result come back through reportTo.
    return 7;
}

// Swaps a channel's output for the capture for the lifetime of the fixture.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        captured.clear();
        // The old outputs are saved before the swap, or TearDown would put the capture back.
        savedWarning_ = warningLog.output();
        savedFatal_ = fatalLog.output();
        warningLog.setOutput(&capture);
        fatalLog.setOutput(&capture);
    }
    void TearDown() override {
        warningLog.setOutput(savedWarning_);
        fatalLog.setOutput(savedFatal_);
    }
    Log::Output savedWarning_{}, savedFatal_{};
};

TEST_F(LogTest, ExactLines) {
    EXPECT_EQ(Log::reportTo(warningLog, "F", 27, "M"), 7);
    EXPECT_EQ(currentLog, &warningLog);
    Log::reportTo(fatalLog, "F", 27, "M %d", 5);
    ASSERT_EQ(captured.size(), 2u);
    EXPECT_EQ(captured[0], "F(27): warning: M\n");
    EXPECT_EQ(captured[1], "F(27): **fatal error**: M 5\n");
}

TEST_F(LogTest, MacroReportsFileAndLine) {
    // This has to stay directly above the macro, as the expected line number is this one plus one.
    int line = __LINE__ + 1;
    MV_WARNING("value %s", "x");
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0], "log_test.cpp(" + std::to_string(line) + "): warning: value x\n");
}

TEST_F(LogTest, LongMessagesAreCutTo999Characters) {
    // The prefix takes 15 characters, so 15 + 1200 + 1 = 1216 are cut to 999 and 984 of the m's
    // remain.
    std::string message(1200, 'm');
    Log::reportTo(warningLog, "F", 1, "%s", message.c_str());
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].size(), 999u);
    EXPECT_EQ(captured[0].substr(0, 15), "F(1): warning: ");
    EXPECT_EQ(captured[0].back(), 'm');  // the line feed was cut too
}

TEST_F(LogTest, ChannelWithoutOutputSwallowsReports) {
    warningLog.setOutput(nullptr);
    EXPECT_EQ(Log::reportTo(warningLog, "F", 1, "gone"), 0);
    EXPECT_TRUE(captured.empty());
}

TEST(DebugStream, Win32StreamSplitsLongWrites) {
    std::vector<std::string> calls;
    platform::setDebugOutputHook([&](const char* text) { calls.emplace_back(text); });
    Win32DebugStream stream;
    // These sizes sit on either side of the limit: 1023 characters go out in one call, 1024 in one
    // call per character.
    std::string a(1023, 'a'), b(1024, 'b');
    EXPECT_EQ(stream.write(a.data(), 1023), 1023);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], a);
    calls.clear();
    EXPECT_EQ(stream.write(b.data(), 1024), 1024);
    EXPECT_EQ(calls.size(), 1024u);
    EXPECT_EQ(calls[0], "b");
    // The hook refers to the local vector, so it is cleared before that goes out of scope.
    platform::setDebugOutputHook({});
    EXPECT_EQ(stream.size(), -1);
    EXPECT_EQ(stream.seek(0), -1);
    EXPECT_EQ(stream.className(), "File");
}

TEST(DebugStream, SetDebugStreamCountsReferences) {
    File* original = getDebugStream();
    auto* mine = new Win32DebugStream;
    setDebugStream(mine);
    // One reference from new and one taken by setDebugStream.
    EXPECT_EQ(mine->refCount(), 2);
    mine->addRef();
    setDebugStream(original);
    EXPECT_EQ(mine->refCount(), 2);
    mine->release();
    mine->release();
    EXPECT_EQ(getDebugStream(), original);
}

TEST(LogDeathTest, FatalBeforeHooksEndsWithStatus3) {
    EXPECT_EXIT(MV_FATAL("boom %d", 1), ::testing::ExitedWithCode(fatalExitCode), "");
}

TEST(LogDeathTest, DefaultFatalGuardReturnsOneOnReentry) {
    // Setting the guard by hand imitates a fatal error raised during another, so the call returns
    // instead of ending the process.
    fatalGuardDefault() = true;
    EXPECT_EQ(Log::printFatal("again\n"), 1);
    resetFatalGuards();
}

}  // namespace
