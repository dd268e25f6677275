/*
 * Checks a waypoint entity in three steps: its fields as seen through the base entity interface, a
 * write and read back of its record, and a read from a record that lacks most keys. Each test
 * makes its own entity through the kit's registry helper, so no field values pass from one test to
 * the next. The record tests share one path: build the bytes, feed them to readRecord, then
 * compare the fields.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "entity/estream_test_util.h"
#include "entity/usable/usable_kit.h"
#include "game/entity/usable/waypoint.h"

namespace {

using WayPointTest = usable_test::WorldTest;

TEST_F(WayPointTest, RegistryMakesAMarkerThatAnswersItsFields) {
    auto* w = usable_test::made<WayPoint>("WayPoint");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->getClassType().flags(), 1);
    EXPECT_TRUE(w->isWayPoint());
    EXPECT_EQ(w->tileFlags & 0x1, 0x1);  // skipped by the map's searches
    w->pauseTime = 4.5f;
    w->index = 3;
    w->nextList = "4 5";
    w->action = "Look Around";
    w->repeatAction = 1;
    w->useDirection = 1;
    // Reading through the base reference proves that code knowing only Entity gets the values set
    // on w. 4.5 is exact in binary, so plain equality is enough.
    Entity& e = *w;
    EXPECT_EQ(e.waypointPause(), 4.5f);
    EXPECT_EQ(e.waypointIndex(), 3);
    EXPECT_STREQ(e.nextWaypointList().c_str(), "4 5");
    EXPECT_STREQ(e.waypointActionText().c_str(), "Look Around");
    EXPECT_TRUE(e.waypointRepeat());
    EXPECT_TRUE(e.waypointUseDirection());
    // Reset clears the route fields but keeps the index and the action.
    w->reset();
    EXPECT_EQ(w->pauseTime, 0.0f);
    EXPECT_STREQ(w->nextList.c_str(), "");
    EXPECT_FALSE(e.waypointRepeat());
    EXPECT_FALSE(e.waypointUseDirection());
    EXPECT_EQ(w->index, 3);
    EXPECT_STREQ(w->action.c_str(), "Look Around");
}

TEST_F(WayPointTest, RecordCarriesTheSixFieldsAfterTheEntityKeys) {
    auto* w = usable_test::made<WayPoint>("WayPoint");
    w->index = 2;
    w->nextList = "0 -1";
    w->pauseTime = 7.0f;
    w->action = "Open Door";
    w->repeatAction = 1;
    w->useDirection = 1;
    const std::string bytes = usable_test::recordOf(*w);
    std::vector<std::string> names;
    for (const auto& k : estream_test::parse(bytes)) names.push_back(k.name);
    const std::vector<std::string> own{"Waypoint Index", "Next Waypoint List", "Pause Time",
                                       "Action",         "Repeat Action",      "Use Direction"};
    // The search wants one unbroken run, so a reordered key or a new one between these six fails
    // the test.
    auto at = std::search(names.begin(), names.end(), own.begin(), own.end());
    ASSERT_NE(at, names.end());
    // The find stops at the run's start and returns it when nothing matches, so inequality means
    // "Item Type" came earlier.
    EXPECT_NE(std::find(names.begin(), at, std::string("Item Type")), at);

    auto* copy = usable_test::made<WayPoint>("WayPoint");
    ASSERT_TRUE(usable_test::readRecord(*copy, bytes));
    EXPECT_EQ(copy->index, 2);
    EXPECT_STREQ(copy->nextList.c_str(), "0 -1");
    EXPECT_EQ(copy->pauseTime, 7.0f);
    EXPECT_STREQ(copy->action.c_str(), "Open Door");
    EXPECT_EQ(copy->repeatAction, 1);
    EXPECT_EQ(copy->useDirection, 1);
    // Masking first lets other tile flags be set while still requiring every marker bit.
    EXPECT_EQ(copy->tileFlags & WayPoint::markerTileFlags, WayPoint::markerTileFlags);
}

// A record without the waypoint keys reads their defaults; a pause time
// that is not a number reads as 0.
TEST_F(WayPointTest, MissingKeysAndBadPauseReadAsDefaults) {
    using estream_test::key;
    auto* w = usable_test::made<WayPoint>("WayPoint");
    // Starting from 9 and "1" shows that the read overwrites old values when their keys are
    // absent.
    w->index = 9;
    w->nextList = "1";
    const std::string bytes = estream_test::record(
        {key("Pause Time", KindFloat, estream_test::f32(std::numeric_limits<float>::quiet_NaN()))});
    ASSERT_TRUE(usable_test::readRecord(*w, bytes));
    EXPECT_EQ(w->index, 0);
    EXPECT_STREQ(w->nextList.c_str(), "");
    EXPECT_EQ(w->pauseTime, 0.0f);
}

}  // namespace
