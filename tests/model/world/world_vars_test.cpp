// The mission scripts' variables and timers, and their blocks.
#include <gtest/gtest.h>

#include <limits>

#include "tests/model/entity/entity_test_util.h"
#include "tests/model/world/world_test_kit.h"
#include "morvane/file/ram_file.h"
#include "support/warning_capture.h"

using namespace world_test;
using entity_test::writtenBy;

namespace {

// Drives a World's variable table and timer table directly, without running a tick. Timer values
// follow world.gameMs, which advance moves by hand, so the expected milliseconds are exact. For
// the blocks, writtenBy turns a table into bytes and readFrom feeds bytes to a table's read and
// passes on whether it accepted them. The later tests assemble blocks from header, u32, str and
// f32 instead, to reach the older timer version and the refusals.
class Vars : public WorldTest {
protected:
    // Reads the bytes with a reader (a bool member of the table).
    template <class Table>
    bool readFrom(Table& table, const std::string& bytes) {
        return world_test::readBytes(bytes, [&](BIStream& in) { return table.read(in); });
    }
    void advance(uint64_t seconds) { world.gameMs += seconds * 1000; }
};

TEST_F(Vars, NamesIgnoreCase) {
    WorldVars& v = world.vars;
    v.set(String("Door"), String("open"));
    EXPECT_EQ(v.get(String("DOOR")), String("open"));
    v.set(String("door"), String("shut"));
    // The second set found the entry under another spelling and replaced its value; the name keeps
    // the spelling of the first set.
    EXPECT_EQ(v.varNames.size(), 1u);
    EXPECT_EQ(v.get(String("Door")), String("shut"));
    EXPECT_EQ(std::string(v.varNames[0].c_str()), "Door");
    // An unknown name reads as empty text, so get alone can't tell it from a variable set to
    // empty.
    EXPECT_TRUE(v.get(String("window")).isEmpty());
    // Values keep their case.
    v.set(String("Key"), String("MiXed"));
    EXPECT_EQ(std::string(v.get(String("key")).c_str()), "MiXed");
}

TEST_F(Vars, TimersCountTheGameClock) {
    WorldTimers& t = world.timers;
    t.start(String("Bomb"), 30, true);
    // start takes seconds, value answers milliseconds.
    EXPECT_EQ(t.value(String("bomb")), 30000u);
    advance(20);
    EXPECT_EQ(t.value(String("Bomb")), 10000u);
    advance(20);
    // A countdown runs on past zero. 30 s less 40 s is -10000 ms, which the unsigned result holds
    // as 2^64 - 10000; the cast on the next line gives the signed value back.
    EXPECT_EQ(t.value(String("Bomb")), std::numeric_limits<uint64_t>::max() - 10000 + 1);
    EXPECT_EQ(int64_t(t.value(String("Bomb"))), -10000);

    t.start(String("Watch"), 0, false);
    advance(5);
    t.stop(String("Watch"));
    EXPECT_EQ(t.value(String("Watch")), 5000u);
    advance(60);
    EXPECT_EQ(t.value(String("Watch")), 5000u);
    // resume answers 1 here and -1 for a name it doesn't know, as checked at the end of this test.
    EXPECT_EQ(t.resume(String("Watch")), 1);
    advance(1);
    EXPECT_EQ(t.value(String("Watch")), 6000u);
    // Resuming a running timer leaves it be.
    t.resume(String("Watch"));
    EXPECT_EQ(t.value(String("Watch")), 6000u);

    // A stopped countdown resumes from what was left.
    t.stop(String("Bomb"));
    t.start(String("Fuse"), 10, true);
    advance(4);
    t.stop(String("Fuse"));
    advance(100);
    t.resume(String("Fuse"));
    advance(1);
    // 10 s less the 4 s before the stop leaves 6 s; the 100 s spent stopped don't count, and 1 s
    // after resuming leaves 5000 ms.
    EXPECT_EQ(t.value(String("Fuse")), 5000u);

    EXPECT_EQ(t.resume(String("nothing")), -1);
    // An unknown timer reads 0, the same as one standing at zero; indexOf tells them apart.
    EXPECT_EQ(t.value(String("nothing")), 0u);
    EXPECT_EQ(t.indexOf(String("nothing")), -1);
}

TEST_F(Vars, StopCreatesAndStartKeepsShown) {
    WorldTimers& t = world.timers;
    // Stopping an unknown name adds a timer: stopped, counting up, hidden and at zero.
    t.stop(String("Late"));
    // Asserted, because the lines below index the parallel lists at 0.
    ASSERT_EQ(t.indexOf(String("late")), 0);
    EXPECT_EQ(t.timerStopped[0], 1);
    EXPECT_EQ(t.timerCountsDown[0], 0);
    EXPECT_EQ(t.timerShown[0], 0);
    EXPECT_EQ(t.value(String("Late")), 0u);

    t.show(String("Late"), true);
    // Reuses the entry despite the other spelling: the stop is lifted and the direction changes,
    // but the shown flag survives.
    t.start(String("LATE"), 7, true);
    EXPECT_EQ(t.timerNames.size(), 1u);
    EXPECT_EQ(t.timerStopped[0], 0);
    EXPECT_EQ(t.timerShown[0], 1);
    EXPECT_EQ(t.value(String("late")), 7000u);

    WarningCapture w;
    // Unlike stop, show adds nothing for an unknown name; it only warns.
    t.show(String("Missing"), true);
    EXPECT_TRUE(w.saw("game/world/world-utils"));
    EXPECT_TRUE(w.saw("showTimer(): timer does not exist"));
    EXPECT_EQ(t.timerNames.size(), 1u);
}

TEST_F(Vars, BlocksRoundTripByteForByte) {
    world.vars.set(String("Door"), String("open"));
    world.vars.set(String("Count"), String("3"));
    const std::string vars = writtenBy([&](BOStream& o) { EXPECT_TRUE(world.vars.write(o)); });
    WorldVars v2;
    ASSERT_TRUE(readFrom(v2, vars));
    EXPECT_EQ(writtenBy([&](BOStream& o) { v2.write(o); }), vars);
    // The layout: tag, version, then the two counted lists.
    EXPECT_EQ(vars.substr(0, 17), std::string("varTableHeader\0" "1\0", 17));
    // The header takes 17 bytes: 14 letters and a NUL, then "1" and a NUL. The count of names
    // follows as a little-endian 32-bit 2.
    EXPECT_EQ(vars.substr(17, 4), std::string("\2\0\0\0", 4));

    // A runs down hidden while B is stopped, counts up and is shown, so the two differ in every
    // flag.
    WorldTimers& t = world.timers;
    t.start(String("A"), 3, true);
    t.stop(String("B"));
    t.show(String("B"), true);
    const std::string timers = writtenBy([&](BOStream& o) { EXPECT_TRUE(t.write(o)); });
    WorldTimers t2;
    ASSERT_TRUE(readFrom(t2, timers));
    EXPECT_EQ(writtenBy([&](BOStream& o) { t2.write(o); }), timers);
    EXPECT_EQ(t2.timerShown, (std::vector<int32_t>{0, 1}));
    // The literal is split because "\02" would be read as a single octal escape, and the length is
    // given because the text holds NULs.
    EXPECT_EQ(timers.substr(0, 19), std::string("timerTableHeader\0" "2\0", 19));
}

// Builds a block by hand.
std::string header(const char* tag, int version) {
    return writtenBy([&](BOStream& o) { TagHeader(String(tag), version).write(o); });
}
// The parameter type fixes the width written: a count or flag must go out as 32 bits for the
// hand-built blocks to line up.
std::string u32(uint32_t v) { return writtenBy([&](BOStream& o) { o << v; }); }
std::string str(const char* s) { return writtenBy([&](BOStream& o) { o << String(s); }); }
std::string f32(float v) { return writtenBy([&](BOStream& o) { o << v; }); }

TEST_F(Vars, VersionOneTimersAreConverted) {
    // Version 1 holds names, times as float seconds, count-down flags and shown flags, each list
    // with its own count. It has no stopped list, so both timers come out running; 2.5 s becomes
    // 2500 ms and the negative time becomes 0.
    const std::string block = header("timerTableHeader", 1) + u32(2) + str("Go") + str("Stop") + u32(2) + f32(2.5f) +
                              f32(-1.0f) + u32(2) + u32(1) + u32(0) + u32(2) + u32(0) + u32(1);
    WorldTimers t;
    ASSERT_TRUE(readFrom(t, block));
    EXPECT_EQ(t.timerTimes, (std::vector<uint64_t>{2500, 0}));
    EXPECT_EQ(t.timerCountsDown, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(t.timerStopped, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(t.timerShown, (std::vector<int32_t>{0, 1}));
}

TEST_F(Vars, RefusedBlocksChangeNothing) {
    const std::string v1 = header("varTableHeader", 1);
    const std::string t2 = header("timerTableHeader", 2);
    const std::string t1 = header("timerTableHeader", 1);
    struct Case {
        const char* what;
        bool timers;
        std::string bytes;
    };
    // The first case is an otherwise valid empty table, so only its tag can refuse it. In the
    // version 2 "counts differ" case, times come before names and one flag list is empty while the
    // others hold one entry. The huge counts claim far more entries than the bytes that follow
    // could hold.
    const Case cases[] = {
        {"vars: wrong tag", false, header("varTable", 1) + u32(0) + u32(0)},
        {"vars: counts differ", false, v1 + u32(1) + str("a") + u32(0)},
        {"vars: count beyond the bytes", false, v1 + u32(0x7FFFFFFF) + str("a")},
        {"vars: cut short", false, v1 + u32(2) + str("a")},
        {"timers: wrong tag", true, header("<timers>", 2) + u32(0)},
        {"timers: counts differ", true, t2 + u32(1) + writtenBy([](BOStream& o) { o << uint64_t(5); }) + u32(1) +
                                           str("a") + u32(1) + u32(0) + u32(0) + u32(1) + u32(0)},
        {"timers: count beyond the bytes", true, t2 + u32(0x10000000) + u32(0)},
        {"timers v1: fewer times than names", true,
         t1 + u32(2) + str("a") + str("b") + u32(1) + f32(1.0f) + u32(1) + u32(0) + u32(1) + u32(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both tables are refilled for each case, so that nothing left by one case can hide a
        // change made by the next.
        world.vars.clear();
        world.vars.set(String("keep"), String("me"));
        world.timers.clear();
        world.timers.stop(String("keep"));
        const bool ok = c.timers ? readFrom(world.timers, c.bytes) : readFrom(world.vars, c.bytes);
        EXPECT_FALSE(ok);
        EXPECT_EQ(world.vars.get(String("keep")), String("me"));
        EXPECT_EQ(world.timers.indexOf(String("keep")), 0);
        // Finding "keep" isn't enough: a refused read could still have appended entries behind it.
        EXPECT_EQ(world.timers.timerNames.size(), 1u);
    }
}

}  // namespace
