// The World's zones, minimap objectives and trigger mines.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/model/entity/entity_test_util.h"
#include "tests/model/world/world_test_kit.h"
#include "morvane/file/ram_file.h"
#include "support/warning_capture.h"

using namespace world_test;
using entity_test::writtenBy;

namespace {

// Each test gets its own fixture object, so the bounds set in the constructor are in place before
// a test body builds its first Zone.
class Registries : public WorldTest {
protected:
    Registries() {
        // Playable rectangle (2, 3)..(40, 50) in world units.
        const int32_t box[6] = {8, 0, 12, 160, 256, 200};
        // The six values are quarter units, low corner first: 8 / 4 = 2, 12 / 4 = 3, 160 / 4 = 40
        // and 200 / 4 = 50. The height, 256 / 4 = 64, is the top that the whole-map zone has to
        // show.
        world.map.setScaledBounds(box);
    }
    // Hands back the record's own verdict, so a test can tell a refused or truncated read from a
    // good one.
    template <class Record>
    bool readRecord(Record& record, const std::string& bytes) {
        return world_test::readBytes(bytes, [&](BIStream& in) { return record.read(in); });
    }
    // Leaves name and referencePoint at their defaults. Passing inclusive 0 keeps the box but
    // reverses the answers of both containment tests.
    static Zone box(Vec3 lo, Vec3 hi, uint8_t inclusive = 1) {
        Zone z;
        z.boxMin = lo;
        z.boxMax = hi;
        z.inclusive = inclusive;
        return z;
    }
};

// A default Zone takes its place from the current map, without being handed one. It is a cube one
// world unit wide at the low corner, from (2, 0, 3) to (3, 1, 4).
TEST_F(Registries, DefaultZoneSitsAtTheMapsOriginCorner) {
    Zone z;
    EXPECT_EQ(std::string(z.name.c_str()), "New Zone");
    EXPECT_EQ(z.inclusive, 1);
    EXPECT_FLOAT_EQ(z.boxMin.x, 2.0f);
    EXPECT_FLOAT_EQ(z.boxMin.y, 0.0f);
    EXPECT_FLOAT_EQ(z.boxMin.z, 3.0f);
    EXPECT_FLOAT_EQ(z.boxMax.x, 3.0f);
    EXPECT_FLOAT_EQ(z.boxMax.y, 1.0f);
    EXPECT_FLOAT_EQ(z.boxMax.z, 4.0f);
}

// The x range is half open, 10 <= x < 20, so two zones that meet at x 20 do not both hold a point
// on that face.
TEST_F(Registries, PointTestIncludesLowerFacesOnly) {
    struct Case {
        const char* what;
        Vec3 p;
        bool in;
    };
    const Case cases[] = {
        {"lower x face", {10.0f, 5.0f, 5.0f}, true},
        {"upper x face", {20.0f, 5.0f, 5.0f}, false},
        {"lower y face", {15.0f, 0.0f, 5.0f}, true},
        {"upper z face", {15.0f, 5.0f, 10.0f}, false},
        {"inside", {15.0f, 5.0f, 5.0f}, true},
        {"below", {15.0f, -0.5f, 5.0f}, false},
    };
    const Zone in = box({10, 0, 0}, {20, 10, 10});
    // The reversal covers the faces too: the point at x 10 is outside this zone and the one at x
    // 20 is inside.
    const Zone out = box({10, 0, 0}, {20, 10, 10}, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(in.containsPoint(c.p), c.in);
        EXPECT_EQ(out.containsPoint(c.p), !c.in);
    }
}

TEST_F(Registries, EntityTestIsStrictOverlapOfTheScaledBox) {
    struct Case {
        const char* what;
        MapBox b;  // quarter units
        bool in;
    };
    // In quarter units the zone is x 40..80, y 0..40, z 0..40. A box ending at 40 only touches it,
    // while one ending at 41 overlaps. Overlap is enough: the entity need not fit inside, as the
    // spanning box shows.
    const Case cases[] = {
        {"ends at the lower x face", {20, 4, 4, 40, 8, 8}, false},
        {"one quarter past it", {20, 4, 4, 41, 8, 8}, true},
        {"starts at the upper x face", {80, 4, 4, 100, 8, 8}, false},
        {"spans the zone", {0, 0, 0, 200, 200, 200}, true},
        {"ends at the floor", {44, -8, 4, 48, 0, 8}, false},
    };
    const Zone in = box({10, 0, 0}, {20, 10, 10});
    const Zone out = box({10, 0, 0}, {20, 10, 10}, 0);
    TestEntity* e = make();
    ASSERT_NE(e, nullptr);
    const EntityHandle h(e);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One entity serves all cases, and nothing but its bounds is changed between them, so
        // containsEntity has to look at the box afresh on each call.
        e->bounds = c.b;
        EXPECT_EQ(in.containsEntity(h), c.in);
        EXPECT_EQ(out.containsEntity(h), !c.in);
    }
}

// The list may hold duplicate names, and the search from the front decides which one wins. A miss
// is not an error: the caller gets a zone covering the playable bounds.
TEST_F(Registries, FindZoneMatchesExactlyAndFallsBackToTheWholeMap) {
    Zone a = box({1, 1, 1}, {2, 2, 2});
    a.name = String("Yard");
    Zone b = box({5, 5, 5}, {6, 6, 6});
    b.name = String("Yard");
    world.zones.push_back(a);
    world.zones.push_back(b);

    EXPECT_FLOAT_EQ(world.findZone(String("Yard")).boxMin.x, 1.0f);  // the front one

    // No listed zone has any of these names; "yard" differs from "Yard" in case alone. The result
    // is named "Anywhere" whatever was asked for, so callers can't expect their own spelling back.
    for (const char* name : {"anywhere", "Anywhere", "yard"}) {
        SCOPED_TRACE(name);
        const Zone z = world.findZone(String(name));
        EXPECT_EQ(std::string(z.name.c_str()), "Anywhere");
        EXPECT_FLOAT_EQ(z.boxMin.x, 2.0f);
        EXPECT_FLOAT_EQ(z.boxMin.y, 0.0f);
        EXPECT_FLOAT_EQ(z.boxMin.z, 3.0f);
        EXPECT_FLOAT_EQ(z.boxMax.x, 40.0f);
        EXPECT_FLOAT_EQ(z.boxMax.y, 64.0f);
        EXPECT_FLOAT_EQ(z.boxMax.z, 50.0f);
        EXPECT_EQ(z.inclusive, 1);
    }
}

TEST_F(Registries, ZoneRecordRoundTripsAndRefusesOtherTags) {
    Zone z = box({1.5f, 2, 3}, {4, 5.25f, 6});
    z.referencePoint = Vec3{7, 8, 9};
    z.name = String("Gate");
    const std::string bytes = writtenBy([&](BOStream& out) { EXPECT_TRUE(z.write(out)); });

    Zone back;
    back.inclusive = 0;  // not stored: kept
    ASSERT_TRUE(readRecord(back, bytes));
    EXPECT_EQ(std::string(back.name.c_str()), "Gate");
    EXPECT_FLOAT_EQ(back.boxMin.x, 1.5f);
    EXPECT_FLOAT_EQ(back.boxMax.y, 5.25f);
    EXPECT_FLOAT_EQ(back.boxMax.z, 6.0f);
    EXPECT_FLOAT_EQ(back.referencePoint.z, 9.0f);
    EXPECT_EQ(back.inclusive, 0);

    std::string wrong = bytes;
    // Damages the tag and leaves the rest intact. The read must fail before it assigns a field,
    // which the kept default name shows.
    wrong[1] = 'W';
    Zone untouched;
    EXPECT_FALSE(readRecord(untouched, wrong));
    EXPECT_EQ(std::string(untouched.name.c_str()), "New Zone");

    // Tries every proper prefix, from empty to one byte short. Each gets a fresh Zone, so nothing
    // from an earlier partial read carries over.
    for (size_t n = 0; n < bytes.size(); ++n) {
        Zone cut;
        EXPECT_FALSE(readRecord(cut, bytes.substr(0, n))) << n;
    }
}

TEST_F(Registries, ObjectiveRecordVersionsAndTag) {
    MinimapObjective o;
    o.x = -12;
    o.y = 340;
    o.name = String("Radio");
    o.kind = 2;
    o.active = 1;
    o.order = 3;
    const std::string bytes = writtenBy([&](BOStream& out) { EXPECT_TRUE(o.write(out)); });
    MinimapObjective back;
    ASSERT_TRUE(readRecord(back, bytes));
    EXPECT_EQ(back.x, -12);
    EXPECT_EQ(back.y, 340);
    EXPECT_EQ(std::string(back.name.c_str()), "Radio");
    EXPECT_EQ(back.kind, 2);
    EXPECT_EQ(back.active, 1);
    EXPECT_EQ(back.order, 3);

    // Version 1: the same fields without the order.
    const std::string v1 = writtenBy([&](BOStream& out) {
        TagHeader(String("<mnob>"), 1).write(out);
        // The fields are positional: the second number is y (5) and the last is active (1), as
        // checked below.
        out << int32_t(4) << int32_t(5) << String("Old") << int32_t(0) << int32_t(1);
    });
    MinimapObjective old;
    // A non-zero start shows that reading version 1 resets the order to 0, unlike a zone's
    // inclusive flag, which keeps its old value when it is not stored.
    old.order = 9;
    ASSERT_TRUE(readRecord(old, v1));
    EXPECT_EQ(old.y, 5);
    EXPECT_EQ(old.active, 1);
    EXPECT_EQ(old.order, 0);

    // The capture has to exist before the read that is expected to warn.
    WarningCapture w;
    std::string wrong = bytes;
    wrong[1] = 'x';
    MinimapObjective bad;
    EXPECT_FALSE(readRecord(bad, wrong));
    EXPECT_TRUE(w.saw("invalid inavlid minimap objective"));

    for (size_t n = 0; n < bytes.size(); ++n) {
        MinimapObjective cut;
        EXPECT_FALSE(readRecord(cut, bytes.substr(0, n))) << n;
    }
}

// A trap armed as a trigger mine; exploding disarms it (leaving the list),
// unless it is told to stay.
class TestMine : public TestEntity {
public:
    bool isArmed() override { return armed; }
    int32_t frequency() override { return freq; }
    // Runs from inside fireTriggerMines and may shrink the list that call is working through, so
    // the firing code must cope with entries leaving under it.
    void explode() override {
        ++explosions;
        if (booms) booms->push_back(std::string(displayName.c_str()) + " explode");
        if (!staysArmed) {
            armed = false;
            theWorld->removeTriggerMine(EntityHandle(this));
        }
    }
    bool armed = true;
    bool staysArmed = false;
    // Compared with the fired frequency; a mine left at 0 is not set off, even by firing 0.
    int32_t freq = 0;
    int32_t explosions = 0;
    std::vector<std::string>* booms = nullptr;  // must outlive the explosions only
};

TestMine* mine(World& world, const char* name, int32_t freq) {
    TestMine* m = make<TestMine>(name);
    m->freq = freq;
    world.addTriggerMine(EntityHandle(m));
    return m;
}

// Adding a listed mine drops its old entry and appends a new one, so a, b becomes b, a and the
// size stays 2.
TEST_F(Registries, AddingAMineTwiceKeepsOneEntry) {
    TestMine* a = mine(world, "a", 5);
    TestMine* b = mine(world, "b", 5);
    world.addTriggerMine(EntityHandle(a));
    ASSERT_EQ(world.triggerMines.size(), 2u);
    EXPECT_EQ(world.triggerMines[0], EntityHandle(b));  // re-added: moved to the end
    EXPECT_EQ(world.triggerMines[1], EntityHandle(a));
    world.removeTriggerMine(EntityHandle(b));
    // Removing a mine that is no longer listed changes nothing: a is still there afterwards.
    world.removeTriggerMine(EntityHandle(b));
    ASSERT_EQ(world.triggerMines.size(), 1u);
}

TEST_F(Registries, FiringExplodesTheMinesOfTheFrequency) {
    std::vector<std::string> trace;
    TestMine* a = mine(world, "a", 5);
    TestMine* b = mine(world, "b", 7);
    TestMine* c = mine(world, "c", 5);
    TestMine* zero = mine(world, "zero", 0);
    for (TestMine* m : {a, b, c, zero}) m->booms = &trace;

    // Firing 0 reports false although a mine with frequency 0 is listed and armed.
    EXPECT_FALSE(world.fireTriggerMines(0));
    EXPECT_EQ(zero->explosions, 0);
    EXPECT_FALSE(world.fireTriggerMines(9));

    EXPECT_TRUE(world.fireTriggerMines(5));
    EXPECT_EQ(trace, (std::vector<std::string>{"a explode", "c explode"}));
    EXPECT_EQ(b->explosions, 0);
    // The mines that went off took themselves out of the list; the others keep their relative
    // order.
    EXPECT_EQ(world.triggerMines, (std::vector<EntityHandle>{EntityHandle(b), EntityHandle(zero)}));
    EXPECT_FALSE(world.fireTriggerMines(5));
    // The trace is a local of this test while the mines are not, so they let go of it before it is
    // destroyed.
    for (TestMine* m : {a, b, c, zero}) m->booms = nullptr;
}

// The firing pass also cleans the list. Three bad entries go, though the call sets nothing off and
// returns false, and only the armed mine of another frequency stays.
TEST_F(Registries, FiringDropsStaleAndDisarmedEntries) {
    TestMine* gone = mine(world, "gone", 5);
    TestMine* idle = mine(world, "idle", 5);
    TestMine* live = mine(world, "live", 7);
    idle->armed = false;  // disarmed without leaving the list
    gone->destroy();
    world.flushDeletes();
    world.triggerMines.push_back(EntityHandle());  // the null entity

    EXPECT_FALSE(world.fireTriggerMines(5));
    EXPECT_EQ(idle->explosions, 0);
    EXPECT_EQ(world.triggerMines, std::vector<EntityHandle>{EntityHandle(live)});
}

TEST_F(Registries, AMineThatStaysListedFiresOnce) {
    TestMine* stubborn = mine(world, "stubborn", 5);
    // An entry still listed after exploding must not be picked up again in the same call;
    // repeating until no match is left would never end here.
    stubborn->staysArmed = true;
    TestMine* other = mine(world, "other", 5);
    EXPECT_TRUE(world.fireTriggerMines(5));
    EXPECT_EQ(stubborn->explosions, 1);
    EXPECT_EQ(other->explosions, 1);
    EXPECT_EQ(world.triggerMines, std::vector<EntityHandle>{EntityHandle(stubborn)});
    // The next call fires it again.
    EXPECT_TRUE(world.fireTriggerMines(5));
    EXPECT_EQ(stubborn->explosions, 2);
}

}  // namespace
