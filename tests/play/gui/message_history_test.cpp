// The message history: warnings from the real reporter, the open log
// window's box, and the crash log that writes them out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "play/gui/wlog.h"
#include "play/gui/wtext_box.h"
#include "front/main.h"
#include "morvane/core/log.h"
#include "morvane/file/file.h"
#include "morvane/main/winmain.h"
#include "play_kit.h"
#include "support/capture_file.h"

using namespace play_test;

namespace {

// The program's reporter for the test: its warning output and the game's
// hook into the history; the history as it was comes back afterwards.
class MessageHistory : public PlayTest {
protected:
    void SetUp() override {
        // The base fixture is set up first. The output, the hook and a copy of the history are
        // then saved before the lines below change them; saved any later, TearDown would put the
        // test's own values back.
        PlayTest::SetUp();
        savedOutput_ = warningLog.output();
        savedHook_ = warningLineHook();
        savedHistory_ = WLog::messageHistory();
        // Only the live list is emptied, since savedHistory_ already holds its own copy. The tests
        // can then compare whole lists from the first entry.
        WLog::messageHistory().clear();
        warningLog.setOutput(&warningOutput);
        installGameHooks();
    }
    void TearDown() override {
        warningLog.setOutput(savedOutput_);
        setWarningLineHook(savedHook_);
        WLog::messageHistory() = savedHistory_;
        PlayTest::TearDown();
    }
    static std::vector<std::string> history() {
        std::vector<std::string> out;
        for (const String& s : WLog::messageHistory()) out.push_back(gui_test::stdString(s));
        return out;
    }

private:
    Log::Output savedOutput_ = nullptr;
    WarningLineHook savedHook_ = nullptr;
    std::vector<String> savedHistory_;
};

TEST_F(MessageHistory, WarningsAreKeptInOrderAndReachTheOpenLogsBox) {
    Log::reportTo(warningLog, "map", 12, "%s %d", "first", 1);
    Log::reportTo(warningLog, "world", 340, "second");
    EXPECT_EQ(history(), (std::vector<std::string>{"map(12): warning: first 1\n", "world(340): warning: second\n"}));

    // The box is made after two warnings and gets just the third: making a box the current one
    // does not replay the history into it.
    auto* box = new WTextBox(manager, Rect{0, 0, 300, 200});
    WLog::currentTextBox() = box;
    Log::reportTo(warningLog, "net", 7, "third");
    ASSERT_EQ(box->lines().size(), 1u);
    EXPECT_EQ(gui_test::stdString(box->lines()[0]), "net(7): warning: third\n");

    // With no current box the fourth warning still enters the history, while the old box stays at
    // one line.
    WLog::currentTextBox() = nullptr;
    Log::reportTo(warningLog, "gui", 99, "fourth");
    EXPECT_EQ(box->lines().size(), 1u);
    const std::vector<std::string> all{"map(12): warning: first 1\n", "world(340): warning: second\n",
                                       "net(7): warning: third\n", "gui(99): warning: fourth\n"};
    EXPECT_EQ(history(), all);

    CaptureFile out;
    writeCrashLog(out);
    std::string expected;
    // The crash log drops a line's closing newline, quotes the rest and ends it with CR LF, so
    // "third\n" at a line's end becomes "third" inside the quotes.
    for (const std::string& line : all) expected += "\"" + line.substr(0, line.size() - 1) + "\"\r\n";
    EXPECT_EQ(out.text, expected);
}

}  // namespace
