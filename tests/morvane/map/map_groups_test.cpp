// Object groups in play: popping with its timer, ticking, the named table,
// descendants, and the group block of the map file in each of its layouts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_test_util.h"
#include "morvane/map/map_groups.h"
#include "morvane/map/map_manager.h"

using namespace maptest;

namespace {

MapGroup group(const char* name, std::vector<uint32_t> children = {}) {
    MapGroup g;
    g.name = String(name);
    g.children = std::move(children);
    return g;
}

// A map whose built groups have the given children lists.
void setGroups(MapManager& map, const std::vector<std::vector<uint32_t>>& children) {
    map.groups.clear();
    for (size_t i = 0; i < children.size(); ++i)
        map.groups.push_back(group(i ? ("g" + std::to_string(i)).c_str() : "Defualt Group", children[i]));
    map.groupVisible.assign(children.size(), 0);
}

// Taking the whole table at once lets a test show which groups changed and also that the others
// did not.
std::vector<uint32_t> states(const MapManager& map) {
    std::vector<uint32_t> s;
    for (const MapGroup& g : map.groups) s.push_back(g.state);
    return s;
}
std::vector<int> timers(const MapManager& map) {
    std::vector<int> t;
    for (const MapGroup& g : map.groups) t.push_back(g.timer);
    return t;
}

TEST(MapGroups, ResetAndCreateLeaveNoGroupsAnd1024NamedOnes) {
    MapManager map;
    EXPECT_TRUE(map.groups.empty());
    EXPECT_EQ(map.namedGroups.size(), 1024u);
    setGroups(map, {{}, {}});
    // A marker in the named table: the count stays at 1024 either way, so only the vanished name
    // shows that create made the table new.
    map.namedGroups[3].name = String("doors");
    ASSERT_TRUE(map.create(MapBox{0, 0, 0, 256, 0, 256}));
    EXPECT_TRUE(map.groups.empty());
    EXPECT_TRUE(map.groupVisible.empty());
    ASSERT_EQ(map.namedGroups.size(), 1024u);
    EXPECT_TRUE(map.namedGroups[3].name.isEmpty());
    setGroups(map, {{}});
    map.reset();
    EXPECT_TRUE(map.groups.empty());
    EXPECT_EQ(map.namedGroups.size(), 1024u);
}

TEST(MapGroups, SetGroupStateNamedDynamicAndRecursive) {
    MapManager map;
    // 1 stands under 2 and 3; 3 under 4; 4 back under 1 (a cycle).
    setGroups(map, {{}, {2, 3}, {}, {4}, {1}, {}});

    // Named: only the state, no timer, no children.
    map.setGroupState(2, 1, false, true);
    EXPECT_EQ(map.getGroupState(2, false), 1u);
    EXPECT_EQ(map.namedGroups[2].timer, 0);
    EXPECT_EQ(states(map), (std::vector<uint32_t>{0, 0, 0, 0, 0, 0}));

    // Dynamic, not recursive: the group alone, for 200 frames.
    map.setGroupState(3, 1, true, false);
    EXPECT_EQ(states(map), (std::vector<uint32_t>{0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(timers(map), (std::vector<int>{0, 0, 0, 200, 0, 0}));

    // Recursive: the group and every group over it; the cycle back to 1
    // ends at a timer already at 200.
    map.groups[3].timer = 0;
    map.setGroupState(1, 1, true, true);
    EXPECT_EQ(states(map), (std::vector<uint32_t>{0, 1, 1, 1, 1, 0}));
    EXPECT_EQ(timers(map), (std::vector<int>{0, 200, 200, 200, 200, 0}));

    // A recursive call on a group popped this frame does nothing.
    map.groups[2].state = 0;
    map.setGroupState(1, 1, true, true);
    EXPECT_EQ(map.groups[2].state, 0u);
    map.setGroupState(1, 0, true, true);
    EXPECT_EQ(map.groups[1].state, 1u) << "a timer at 200 stops any recursive call";

    // Other states are stored as they are; the cycle ends here too.
    for (MapGroup& g : map.groups) g.timer = 3;
    map.setGroupState(1, 0, true, true);
    EXPECT_EQ(states(map), (std::vector<uint32_t>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(timers(map), (std::vector<int>{3, 3, 3, 3, 3, 3}));
    map.setGroupState(3, 7, true, false);
    EXPECT_EQ(map.groups[3].state, 7u);

    // Numbers outside the tables, and children naming them, change nothing.
    map.groups[5].children = {0x70005, 999};  // low 16 bits: 5 itself, then out of range
    map.setGroupState(5, 1, true, true);
    EXPECT_EQ(map.groups[5].state, 1u);
    map.setGroupState(-1, 1, true, true);
    // There are six groups, so 6 is the first number past the end, as 1024 is for the named table
    // below.
    map.setGroupState(6, 1, true, true);
    map.setGroupState(1024, 1, false, false);
    map.setGroupState(-1, 1, false, false);
}

TEST(MapGroups, TickRunsTheTimerDownAndReportsChanges) {
    MapManager map;
    setGroups(map, {{}, {2}, {}});
    EXPECT_FALSE(map.tickGroupTimers()) << "nothing popped";

    map.setGroupState(1, 1, true, true);
    // The tick compares each group's state with its previous state, so the pop is reported once.
    // The same tick already takes the timer from 200 to 199.
    EXPECT_TRUE(map.tickGroupTimers()) << "1 and 2 popped";
    EXPECT_EQ(timers(map), (std::vector<int>{0, 199, 199}));
    // Popped again every frame: no change, the timer back at 199.
    for (int frame = 0; frame < 5; ++frame) {
        // After a tick the timer is 199 and no longer blocks the call, so it goes back to 200 and
        // the next tick brings it to 199 again. A group popped every frame therefore never runs
        // out.
        map.setGroupState(1, 1, true, true);
        EXPECT_FALSE(map.tickGroupTimers());
    }
    EXPECT_EQ(timers(map), (std::vector<int>{0, 199, 199}));
    // Left alone, the groups stay popped 199 more ticks, then return.
    for (int tick = 0; tick < 199; ++tick) {
        ASSERT_FALSE(map.tickGroupTimers()) << "tick " << tick;
        ASSERT_EQ(map.groups[1].state, 1u);
    }
    EXPECT_TRUE(map.tickGroupTimers());
    EXPECT_EQ(states(map), (std::vector<uint32_t>{0, 0, 0}));
    // The previous state has caught up, so the return is reported only once.
    EXPECT_FALSE(map.tickGroupTimers());
}

TEST(MapGroups, GettersSettersAndNumbersOutOfRange) {
    MapManager map;
    setGroups(map, {{}, {}, {}});
    map.groups[1].state = 1;
    map.namedGroups[1023].state = 1;
    map.setGroupVisible(2, 1);
    map.setGroupName(2, String("roof"), true);
    map.setGroupName(1023, String("last"), false);

    EXPECT_EQ(map.getGroupState(1, true), 1u);
    EXPECT_EQ(map.getGroupState(1023, false), 1u);
    EXPECT_EQ(map.getGroupVisible(2), 1);
    EXPECT_EQ(map.getGroupName(2, true), String("roof"));
    EXPECT_EQ(map.getGroupName(1023, false), String("last"));
    // Below the table, just past its three groups, and a number too large for a signed 16-bit
    // value. Getters answer 0 or an empty string, and setters must neither write nor enlarge the
    // table.
    for (int32_t n : {-1, 3, 40000}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(map.getGroupState(n, true), 0u);
        EXPECT_EQ(map.getGroupVisible(n), 0);
        EXPECT_EQ(map.getGroupName(n, true), String());
        map.setGroupVisible(n, 1);
        map.setGroupName(n, String("x"), true);
    }
    // The named table has its own limit of 1024, whatever the number of built groups.
    EXPECT_EQ(map.getGroupState(1024, false), 0u);
    EXPECT_EQ(map.getGroupState(-5, false), 0u);
    EXPECT_EQ(map.groupVisible.size(), 3u);

    map.showAllGroups();
    EXPECT_EQ(map.groupVisible, (std::vector<int32_t>{1, 1, 1}));
    // The previous state has to be cleared along with the state. If it stayed at 1, the next tick
    // would see a difference and report a change that nobody made.
    map.groups[1].previousState = 1;
    map.namedGroups[5].previousState = 1;
    map.resetGroupStates();
    for (const MapGroup& g : map.groups) EXPECT_EQ(g.state + g.previousState, 0u);
    for (const MapGroup& g : map.namedGroups) EXPECT_EQ(g.state + g.previousState, 0u);
}

TEST(MapGroups, FindFreeNamedGroupNeverAnswersZero) {
    MapManager map;
    // With true the answer is -1 even on a new map whose named entries are all free.
    EXPECT_EQ(map.findFreeNamedGroup(true), -1);
    EXPECT_EQ(map.findFreeNamedGroup(false), 1) << "entry 0 is never handed out";
    map.namedGroups[1].name = String("a");
    map.namedGroups[2].name = String("b");
    EXPECT_EQ(map.findFreeNamedGroup(false), 3);
    for (size_t i = 1; i < 1024; ++i) map.namedGroups[i].name = String("n");
    // Entry 0 is now the only one without a name, so a search starting there would return 0
    // instead of -1.
    map.namedGroups[0].name = String();
    EXPECT_EQ(map.findFreeNamedGroup(false), -1);
    EXPECT_EQ(map.findFreeNamedGroup(true), -1);
}

TEST(MapGroups, IsDescendantFollowsChildrenAndEndsOnCycles) {
    MapManager map;
    // Groups 1, 2 and 4 form a ring, while 3 is a dead end and 5 stands apart. Asking for 5 under
    // 1 can end only if the walk remembers where it has been.
    setGroups(map, {{}, {2, 3}, {4}, {}, {1}, {}});
    struct Case {
        int32_t candidate, group;
        bool expected;
    } cases[] = {{2, 1, true}, {4, 1, true}, {3, 1, true}, {1, 1, true},  // through the cycle 1-2-4-1
                 {5, 1, false}, {1, 3, false}, {0, 1, false}, {2, 9, false}, {2, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.candidate << " over " << c.group);
        EXPECT_EQ(map.isDescendant(c.candidate, c.group), c.expected);
    }
}

TEST(MapGroups, BlockWithoutGroupsIs12284Bytes) {
    MapManager map;
    Output o;
    ASSERT_TRUE(map.writeGroups(o.out));
    // Two counts of 4 bytes, then 1023 records of 12 bytes: a name length and two list counts, all
    // zero. There are 1023 because named entry 0 is not stored.
    EXPECT_EQ(o.bytes().size(), 4u + 4u + 1023u * 12u);
    EXPECT_EQ(o.bytes().size(), 12284u);
    // The number of groups, 0, and then 1024 as a little-endian integer, 00 04 00 00. The length 8
    // must be passed, as the string would otherwise end at its first zero byte.
    EXPECT_EQ(o.bytes().substr(0, 8), std::string("\0\0\0\0\0\4\0\0", 8));
}

TEST(MapGroups, BlockRoundTripAndTheFirstTickAfterReading) {
    MapManager map;
    // The high bits of 0x10003 must survive the file, although setGroupState uses only the low 16
    // bits of a child.
    setGroups(map, {{}, {2, 0x10003}, {}});
    map.groups[2].otherList = {7, 8};
    map.groups[1].state = 1;
    map.groups[1].timer = 50;
    map.namedGroups[4].name = String("doors");
    map.namedGroups[1023].children = {1};
    Output o;
    ASSERT_TRUE(map.writeGroups(o.out));

    MapManager back;
    BIStream in = inputOf(Bytes{o.bytes()});
    ASSERT_TRUE(back.readGroups(in, 50));
    ASSERT_EQ(back.groups.size(), 3u);
    EXPECT_EQ(back.groupVisible, (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(back.groups[0].name, String("Defualt Group"));
    EXPECT_EQ(back.groups[1].children, (std::vector<uint32_t>{2, 0x10003}));
    EXPECT_EQ(back.groups[2].otherList, (std::vector<uint32_t>{7, 8}));
    EXPECT_EQ(back.namedGroups.size(), 1024u);
    EXPECT_EQ(back.namedGroups[4].name, String("doors"));
    EXPECT_EQ(back.namedGroups[1023].children, (std::vector<uint32_t>{1}));
    // State 1 and timer 50 of group 1 do not come back. Every group read starts closed, with a
    // previous state of 1 that forces one reported change on the first tick.
    for (const MapGroup& g : back.groups) {
        EXPECT_EQ(g.state, 0u);
        EXPECT_EQ(g.previousState, 1u);
        EXPECT_EQ(g.timer, 0);
    }
    EXPECT_TRUE(back.tickGroupTimers()) << "previous state 1 after reading";
    EXPECT_FALSE(back.tickGroupTimers());
}

// A group record of the block, as a map version stores it.
Bytes record(int32_t version, const char* name, std::vector<uint32_t> children = {}) {
    Bytes b;
    b.i32(int32_t(std::string(name).size())).text(name);
    b.data.pop_back();  // Strings carry no terminator
    // Below version 8 a record is the name alone. From 8 on the children follow, and then the
    // count of the other list, here always 0, so an empty record grows from 4 to 12 bytes.
    if (version >= 8) {
        b.i32(int32_t(children.size()));
        for (uint32_t c : children) b.i32(int32_t(c));
        b.i32(0);
    }
    return b;
}

TEST(MapGroups, OlderBlockLayouts) {
    struct Case {
        int32_t version;
        size_t groups;       // after reading
        size_t namedRead;    // named records in the block
        bool emptyGroupZero; // a group 0 pushed before the records
        bool counted;        // the block starts with a count c (c + 1 records)
    } cases[] = {
        {7, 513, 0, true, false},   {8, 513, 0, true, false},   {9, 513, 0, true, false},
        {10, 513, 510, true, false}, {13, 513, 510, true, false}, {14, 1025, 1022, true, false},
        {15, 4, 1022, false, true}, {16, 4, 1022, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Bytes b;
        // Without a count the number of records is fixed by the version: 512 up to version 13 and
        // 1024 in version 14. Group 0 is added without being read, which gives 513 and 1025
        // groups. With a count of 3 there are four records and group 0 is the first of them.
        const size_t records = c.counted ? 4 : c.groups - 1;
        if (c.counted) b.i32(3);
        for (size_t i = 0; i < records; ++i) b.append(record(c.version, i == 1 ? "g1" : "", {2}));
        // Named records begin at entry 1, so the second record belongs in namedGroups[2].
        for (size_t i = 1; i <= c.namedRead; ++i) b.append(record(c.version, i == 2 ? "second" : ""));
        MapManager map;
        BIStream in = inputOf(b);
        ASSERT_TRUE(map.readGroups(in, c.version));
        // A wrong number or size of records for the version would leave bytes over or run past the
        // end.
        EXPECT_EQ(in.bytesLeft(), 0) << "the whole block read";
        ASSERT_EQ(map.groups.size(), c.groups);
        EXPECT_EQ(map.groupVisible.size(), c.groups);
        EXPECT_EQ(map.namedGroups.size(), 1024u);
        // The name g1 is in the second record, which lands at index 2 behind an added group 0 and
        // at index 1 otherwise.
        const size_t g1 = c.emptyGroupZero ? 2 : 1;
        EXPECT_EQ(map.groups[g1].name, String("g1"));
        EXPECT_EQ(map.groups[g1].children, c.version >= 8 ? std::vector<uint32_t>{2} : std::vector<uint32_t>{});
        EXPECT_EQ(map.groups[g1].previousState, 1u);
        if (c.emptyGroupZero) {
            EXPECT_EQ(map.groups[0].previousState, 0u) << "not read";
        }
        EXPECT_EQ(map.namedGroups[2].name, String(c.namedRead ? "second" : ""));
    }
}

TEST(MapGroups, DamagedBlocksFailWithoutWildAllocations) {
    struct Case {
        const char* name;
        Bytes block;
    } cases[] = {
        {"2^32 - 1 groups", Bytes().i32(-1).i32(1024)},
        {"2^32 - 1 named groups", Bytes().i32(0).i32(-1)},
        {"2^32 - 1 children", Bytes().i32(1).i32(0).i32(-1)},
        {"a name running past the end", Bytes().i32(1).i32(200).text("abc")},
        {"cut in the named records", Bytes().i32(0).i32(1024).i32(0).i32(0)},
        {"no named count", Bytes().i32(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapManager map;
        BIStream in = inputOf(c.block);
        EXPECT_FALSE(map.readGroups(in, 50));
        EXPECT_TRUE(in.fail());
        // At most the group being read when the stream failed may remain, and the named table
        // keeps its full size, so lookups by number still work after a failed read.
        EXPECT_LE(map.groups.size(), 1u);
        EXPECT_EQ(map.namedGroups.size(), 1024u);
    }
    // A named count of 0 reads no records; one past 1024 reads and drops the extra.
    MapManager map;
    BIStream none = inputOf(Bytes().i32(0).i32(0));
    EXPECT_TRUE(map.readGroups(none, 50));
    EXPECT_EQ(map.namedGroups.size(), 1024u);
    Bytes big = Bytes().i32(0).i32(1026);
    // A count of 1026 stands for 1025 records, as entry 0 is left out. The last two, for entries
    // 1024 and 1025, have no place in the table but must still be read, or the stream would stand
    // in the middle of the block for whatever is read next.
    for (int i = 1; i < 1026; ++i) big.append(record(50, i == 1025 ? "extra" : ""));
    BIStream more = inputOf(big);
    EXPECT_TRUE(map.readGroups(more, 50));
    EXPECT_EQ(more.bytesLeft(), 0);
    EXPECT_EQ(map.namedGroups.size(), 1024u);
}

}  // namespace
