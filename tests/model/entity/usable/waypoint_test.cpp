/*
 * Checks route markers, scenery and spawn points: objects are made by name through the registry,
 * asked through their base class, then written to a record and read back into a second object.
 * Comparing the second object with the first shows whether a field survives storage. Records built
 * by hand cover states the round trips do not, such as missing keys, a pause that is not a number
 * and an older key. The tests share a world fixture but no objects, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/model/entity/estream_test_util.h"
#include "tests/model/entity/usable/usable_kit.h"
#include "model/entity/usable/scenary.h"
#include "model/entity/usable/spawn_point.h"
#include "model/entity/usable/waypoint.h"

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
    // The fields are set on the concrete type and read through the base reference, so this passes
    // only if the base class's virtual answers are overridden and backed by those same fields.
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
    // Only the key names are kept, in stream order, because the checks below concern order and not
    // values.
    std::vector<std::string> names;
    for (const auto& k : estream_test::parse(bytes)) names.push_back(k.name);
    const std::vector<std::string> own{"Waypoint Index", "Next Waypoint List", "Pause Time",
                                       "Action",         "Repeat Action",      "Use Direction"};
    // std::search needs the six names side by side and in this order. A renamed, moved or
    // interleaved key makes it return end, which the assertion catches before the iterator is
    // used.
    auto at = std::search(names.begin(), names.end(), own.begin(), own.end());
    ASSERT_NE(at, names.end());
    // The search covers only the names before the waypoint's run and returns its end, at, when
    // nothing is found. Being unequal to at therefore proves that the entity's own key was written
    // earlier.
    EXPECT_NE(std::find(names.begin(), at, std::string("Item Type")), at);

    auto* copy = usable_test::made<WayPoint>("WayPoint");
    ASSERT_TRUE(usable_test::readRecord(*copy, bytes));
    EXPECT_EQ(copy->index, 2);
    EXPECT_STREQ(copy->nextList.c_str(), "0 -1");
    EXPECT_EQ(copy->pauseTime, 7.0f);
    EXPECT_STREQ(copy->action.c_str(), "Open Door");
    EXPECT_EQ(copy->repeatAction, 1);
    EXPECT_EQ(copy->useDirection, 1);
    // Masking first lets other tile flags be set freely; only the marker bits have to survive on
    // the copy.
    EXPECT_EQ(copy->tileFlags & WayPoint::markerTileFlags, WayPoint::markerTileFlags);
}

// A record without the waypoint keys reads their defaults, and the list
// falls back to the waypoint's own index; a pause time that is not a number
// reads as 0.
TEST_F(WayPointTest, MissingKeysAndBadPauseReadAsDefaults) {
    using estream_test::key;
    auto* w = usable_test::made<WayPoint>("WayPoint");
    // The index and list start with values the record does not mention, so the reader must
    // overwrite them with defaults. Leaving absent fields alone would keep 9 and "1" and fail.
    w->index = 9;
    w->nextList = "1";
    const std::string bytes = estream_test::record(
        {key("Pause Time", KindFloat, estream_test::f32(std::numeric_limits<float>::quiet_NaN()))});
    ASSERT_TRUE(usable_test::readRecord(*w, bytes));
    EXPECT_EQ(w->index, 0);
    // The fallback uses the index after reading, which is 0, and not the old 9. The list therefore
    // has to be settled after the index.
    EXPECT_STREQ(w->nextList.c_str(), "0");
    EXPECT_EQ(w->pauseTime, 0.0f);
}

TEST_F(WayPointTest, ConstructedWithIndexZeroAndNoAction) {
    // Built directly, without the registry, so these values come from the constructor alone.
    WayPoint w;
    EXPECT_EQ(w.waypointIndex(), 0);
    EXPECT_STREQ(w.waypointActionText().c_str(), "");
}

// Older files name one successor under "Next Waypoint"; a list, when
// present, wins over it.
TEST_F(WayPointTest, OlderNextWaypointKeyFillsAnEmptyList) {
    using estream_test::key;
    // With only the index 3 the list becomes "3", the waypoint itself. Adding the older key 7
    // gives "7", and an explicit "1 2" is kept even though 7 is also present.
    struct Case {
        const char* name;
        std::vector<estream_test::Key> keys;
        const char* list;
    } cases[] = {
        {"older key only", {key("Waypoint Index", KindInt, estream_test::le32(3)), key("Next Waypoint", KindInt, estream_test::le32(7))}, "7"},
        {"older key absent", {key("Waypoint Index", KindInt, estream_test::le32(3))}, "3"},
        {"list wins",
         {key("Next Waypoint List", KindText, estream_test::str("1 2")), key("Next Waypoint", KindInt, estream_test::le32(7))},
         "1 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new waypoint for each case keeps one case's list from passing as the answer of the
        // next.
        auto* w = usable_test::made<WayPoint>("WayPoint");
        ASSERT_TRUE(usable_test::readRecord(*w, estream_test::record(c.keys)));
        EXPECT_STREQ(w->nextWaypointList().c_str(), c.list);
    }
}

// Waypoints of one tag share a colour: the low three bytes of the tag's
// hash, high byte as red. "ab" hashes to 97 x 32 + 98 = 3202 = 0x000C82.
TEST_F(WayPointTest, TagTintsTheWaypointOnReading) {
    struct Case {
        const char* tag;
        // The three bytes of 0x000C82 are 0x00, 0x0C and 0x82, that is 0, 12 and 130, each divided
        // by 255 to give red, green and blue.
        Vec3 tint;
    } cases[] = {{"ab", Vec3(0.0f, 12.0f / 255.0f, 130.0f / 255.0f)}, {"", Vec3()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        auto* w = usable_test::made<WayPoint>("WayPoint");
        w->tagName = c.tag;
        const std::string bytes = usable_test::recordOf(*w);
        // The copy is never given the tag here, so its colour has to come from the tag carried in
        // the record.
        auto* copy = usable_test::made<WayPoint>("WayPoint");
        ASSERT_TRUE(usable_test::readRecord(*copy, bytes));
        // The comparison has no tolerance: changing how a byte becomes a fraction can fail here
        // even if the colour looks the same.
        EXPECT_EQ(copy->tintColour.x, c.tint.x);
        EXPECT_EQ(copy->tintColour.y, c.tint.y);
        EXPECT_EQ(copy->tintColour.z, c.tint.z);
        EXPECT_EQ(copy->tintAmount, 0.75f);
    }
}

TEST_F(WayPointTest, ScenaryIsAlwaysLitScenery) {
    auto* s = usable_test::made<Scenary>("Scenary");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getClassType().flags(), 1);
    EXPECT_EQ(s->renderFlags & 0x8, 0x8);
    EXPECT_FALSE(s->isSpawnPoint());
}

TEST_F(WayPointTest, SpawnPointIsAMarkerWithAType) {
    auto* p = usable_test::made<SpawnPoint>("SpawnPoint");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->isSpawnPoint());
    EXPECT_STREQ(p->type.c_str(), "Single Player");
    EXPECT_EQ(p->tileFlags & WayPoint::markerTileFlags, WayPoint::markerTileFlags);

    // A value other than the default "Single Player" shows that the type was really stored and
    // read.
    p->type = "Critter";
    auto* copy = usable_test::made<SpawnPoint>("SpawnPoint");
    ASSERT_TRUE(usable_test::readRecord(*copy, usable_test::recordOf(*p)));
    EXPECT_STREQ(copy->type.c_str(), "Critter");

    // The editor gets the three choices; the game's other modes build none.
    EntityStream describe;
    describe.describe(*p, {}, 0, true);
    auto type = std::find_if(describe.records.begin(), describe.records.end(),
                             [](const EntityStreamField& f) { return f.name == "Type"; });
    ASSERT_NE(type, describe.records.end());
    // The vectors are compared whole, so the order of the choices matters as well as their text.
    EXPECT_EQ(type->allowed, (std::vector<String>{String("Single Player"), String("Multi Player"), String("Critter")}));
}

}  // namespace
