// The game calendar, daylight, and the encounter rolls: weighted picks of
// entity names and the thinning of a spawned entity's items.
#include <gtest/gtest.h>

#include <limits>

#include "tests/model/world/draw_seeds.h"
#include "model/world/world-calendar.h"
#include "tests/model/world/world_test_kit.h"

using namespace world_test;

namespace {

constexpr uint64_t hourMs = 3600000;
constexpr uint64_t dayMs = 24 * hourMs;

TEST(GameTimeCalendar, SplitsAndDates) {
    struct Case {
        uint64_t ms;
        bool twelfth;
        int16_t day, hour, minute, second, millisecond;  // the split
        int16_t date, month, year, clock;                // toCalendar: day, month, year, hour
    };
    const Case cases[] = {
        {0, false, 0, 0, 0, 0, 0, 1, 1, 2197, 9},
        {15 * hourMs, false, 0, 15, 0, 0, 0, 2, 1, 2197, 0},
        {12 * 15 * hourMs, true, 0, 15, 0, 0, 0, 2, 1, 2197, 0},
        // 363 days and 15 hours: day 364 of the year at midnight.
        {363 * dayMs + 15 * hourMs, false, 363, 15, 0, 0, 0, 31, 12, 2197, 0},
        {364 * dayMs + 15 * hourMs, false, 364, 15, 0, 0, 0, 1, 1, 2198, 0},
        // 58 days: 1 March (February has 28 days).
        {58 * dayMs, false, 58, 0, 0, 0, 0, 28, 2, 2197, 9},
        {59 * dayMs, false, 59, 0, 0, 0, 0, 1, 3, 2197, 9},
        {dayMs + 2 * hourMs + 3 * 60000 + 4 * 1000 + 5, false, 1, 2, 3, 4, 5, 2, 1, 2197, 11},
        // The twelfth divides before splitting: 11 ms are 0.
        {11, true, 0, 0, 0, 0, 0, 1, 1, 2197, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        GameTime t(c.ms, c.twelfth);
        EXPECT_EQ(t.day, c.day);
        EXPECT_EQ(t.hour, c.hour);
        EXPECT_EQ(t.minute, c.minute);
        EXPECT_EQ(t.second, c.second);
        EXPECT_EQ(t.millisecond, c.millisecond);
        EXPECT_EQ(t.year, 0);
        EXPECT_EQ(t.month, 0);
        t.toCalendar();
        EXPECT_EQ(t.day, c.date);
        EXPECT_EQ(t.month, c.month);
        EXPECT_EQ(t.year, c.year);
        EXPECT_EQ(t.hour, c.clock);
        EXPECT_EQ(t.minute, c.minute);
        EXPECT_EQ(t.second, c.second);
        EXPECT_EQ(t.millisecond, c.millisecond);
    }
}

TEST(GameTimeCalendar, MillisecondsInvertTheSplit) {
    for (uint64_t ms : {uint64_t(0), uint64_t(1), uint64_t(86399999), 40 * dayMs + 17 * hourMs + 123456,
                        uint64_t(2000000000000)}) {
        SCOPED_TRACE(ms);
        EXPECT_EQ(GameTime(ms, false).toMilliseconds(), int64_t(ms));
    }
    // The fields, not the split, are counted: 25 hours are 90,000,000 ms.
    GameTime t(0, false);
    t.hour = 25;
    EXPECT_EQ(t.toMilliseconds(), 90000000);
}

TEST(GameTimeCalendar, DaylightHours) {
    struct Case {
        int16_t year, month, hour;
        bool day;
        int16_t sinceSunrise, untilSunset;
    };
    const Case cases[] = {
        // June: 16 hours, 4:00 to 20:00, both ends night.
        {2197, 6, 4, false, 0, 960},
        {2197, 6, 5, true, 60, 900},
        {2197, 6, 19, true, 900, 60},
        {2197, 6, 20, false, 960, 0},
        {2197, 6, 21, false, 1020, 0},
        {2197, 6, 3, false, 0, 1020},
        // December: 10 hours, 7:00 to 17:00.
        {2197, 12, 8, true, 60, 540},
        {2197, 12, 17, false, 600, 0},
        // Not a calendar yet: 12.5 hours, 5:45 to 18:15.
        {0, 0, 6, true, 15, 735},
        {0, 0, 18, true, 735, 15},
        {0, 0, 5, false, 0, 795},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << " " << c.hour << ":00");
        GameTime t(0, false);
        t.year = c.year;
        t.month = c.month;
        t.hour = c.hour;
        EXPECT_EQ(t.isDaytime(), c.day);
        EXPECT_EQ(t.isNight(), !c.day);
        EXPECT_EQ(t.minutesSinceSunrise(), c.sinceSunrise);
        EXPECT_EQ(t.minutesUntilSunset(), c.untilSunset);
    }
}

TEST(DaylightRules, TimeOfDayFlags) {
    struct Case {
        int16_t year, hour;
        uint16_t flags;
    };
    // Whole hours meet dawn and dusk only while the day is 12.5 hours long.
    const Case cases[] = {
        {0, 6, DaylightState::AfterDawn},  {0, 7, 0},    {0, 17, 0}, {0, 18, DaylightState::BeforeDusk},
        {0, 19, DaylightState::Night},     {0, 5, DaylightState::Night},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hour);
        GameTime t(0, false);
        t.year = c.year;
        t.hour = c.hour;
        EXPECT_EQ(DaylightState::timeOfDayFlags(t), c.flags);
    }
}

TEST(DaylightRules, LevelAndColoursByFlags) {
    using D = DaylightState;
    struct Case {
        uint16_t flags;
        float level;
        float r, g, b;  // the sun's colour, times 255
        float ambient;  // share of it
    };
    const Case cases[] = {
        {D::Night | (3 << 1), 0.5f, 100, 100, 175, 0.7f},
        {D::Night, 0.2f, 40, 40, 70, 0.7f},
        {D::Night | D::WeatherA | (1 << 1), 0.2f, 45, 45, 78.75f, 0.85f},
        // Clamped: the night's 0.2 less three weather bits.
        {D::Night | D::WeatherA | D::WeatherB | D::WeatherC, 0.1f, 30, 30, 52.5f, 0.85f},
        {D::Sunrise, 0.8f, 84, 85, 69, 0.7f},
        {D::AfterDawn, 1.0f, 150, 150, 130, 0.7f},
        {D::BeforeDusk | D::WeatherB, 0.9f, 165, 158, 113, 0.7f},
        {D::Sunset | D::WeatherC, 0.7f, 80, 68, 52, 0.7f},
        {D::Sunrise | D::Sunset | D::WeatherA, 0.5f, 63, 63.75f, 51.75f, 0.85f},
        {0, 1.0f, 240, 240, 240, 0.7f},
        {D::WeatherA, 0.9f, 180, 180, 180, 0.85f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_NEAR(D::levelFor(c.flags), c.level, 1e-6f);
        const Vec3 sun = D::sunColourFor(c.flags);
        EXPECT_NEAR(sun.x * 255.0f, c.r, 1e-4f);
        EXPECT_NEAR(sun.y * 255.0f, c.g, 1e-4f);
        EXPECT_NEAR(sun.z * 255.0f, c.b, 1e-4f);
        EXPECT_EQ(D::ambientShare(c.flags), c.ambient);
    }
}

TEST(DaylightState, UpdateAndApplyAtAMoonlitNight) {
    // Whole days 3 (phase 3) at 22:00 on 4 January 2197 (4 x 1 x 2197 is a
    // multiple of 4: no weather), counted in twelfths.
    const float t = float(12 * (3 * dayMs + 13 * hourMs));
    DaylightState d;
    EXPECT_TRUE(d.update(t));
    EXPECT_EQ(d.lightFlags, DaylightState::Night | (3 << 1));
    EXPECT_EQ(d.moonPhase(), 3);
    EXPECT_FLOAT_EQ(d.daylightLevel, 0.5f);
    EXPECT_FALSE(d.update(t));

    MapManager map;
    DaylightState fresh;
    fresh.apply(t, map);
    EXPECT_EQ(map.sunColour, Vec3(100.0f / 255.0f, 100.0f / 255.0f, 175.0f / 255.0f));
    EXPECT_EQ(map.baseColour, map.sunColour * 0.7f);
    // No change of flags: the map keeps what it has.
    map.setPrimaryLight(Vec3(1.0f, 0.0f, 0.0f));
    fresh.apply(t, map);
    EXPECT_EQ(map.baseColour, Vec3(1.0f, 0.0f, 0.0f));
}

TEST(DaylightState, WeatherByDate) {
    struct Case {
        uint64_t days;  // whole calendar days since 1 January
        uint16_t weather;
    };
    // 2197 leaves 1 modulo 4, so day x month decides in January.
    const Case cases[] = {{0, DaylightState::WeatherA},
                          {1, DaylightState::WeatherB},
                          {2, DaylightState::WeatherC},
                          {3, 0},
                          // 1 February: 1 x 2 x 2197.
                          {31, DaylightState::WeatherB}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days);
        DaylightState d;
        // Noon: full day in winter.
        d.update(float(12 * (c.days * dayMs + 3 * hourMs)));
        EXPECT_EQ(d.lightFlags & 0x380, c.weather);
        EXPECT_EQ(d.lightFlags & DaylightState::Night, 0);
        EXPECT_EQ(d.moonPhase(), int32_t(c.days % 4));
    }
    // Readings below 0 or not numbers count as 0.
    DaylightState negative, nan;
    negative.update(-5000.0f);
    nan.update(std::numeric_limits<float>::quiet_NaN());
    DaylightState zero;
    zero.update(0.0f);
    EXPECT_EQ(negative.lightFlags, zero.lightFlags);
    EXPECT_EQ(nan.lightFlags, zero.lightFlags);
}

// ---------------------------------------------------------------------------
// Encounter rolls

class EncounterRolls : public WorldTest {
protected:
    RandomForce& force(const char* name, int32_t minCount, int32_t maxCount,
                       std::vector<std::pair<const char*, int32_t>> members) {
        RandomForce f;
        f.name = name;
        f.minCount = minCount;
        f.maxCount = maxCount;
        for (auto& [file, weight] : members) {
            f.memberFiles.push_back(String(file));
            f.memberWeights.push_back(weight);
        }
        campaign.randomForces.push_back(f);
        return campaign.randomForces.back();
    }
    void seed(const std::vector<WantedDraw>& draws) {
        std::optional<uint32_t> s = seedForDraws(draws);
        ASSERT_TRUE(s.has_value());
        world.randomState.setSeed(*s);
    }
    std::vector<std::string> pick(const char* table) {
        std::vector<String> out;
        pickEncounterNames(String(table), out);
        std::vector<std::string> names;
        for (const String& s : out) names.push_back(s.c_str());
        return names;
    }
};

TEST_F(EncounterRolls, WeightsDecideThePick) {
    force("Pair", 1, 1, {{"a.ent", 1}, {"b.ent", 3}});
    struct Case {
        uint32_t d;
        const char* name;
    };
    const Case cases[] = {{0, "a.ent"}, {1, "b.ent"}, {2, "b.ent"}, {3, "b.ent"}, {4, "a.ent"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        // The count's draw, then one pick.
        seed({{32768, 0}, {32768, c.d}});
        EXPECT_EQ(pick("Pair"), std::vector<std::string>{c.name});
    }
}

TEST_F(EncounterRolls, CountBetweenMinimumAndMaximum) {
    force("Range", 2, 6, {{"a.ent", 1}});
    force("Backwards", 1, 0, {{"a.ent", 1}});
    struct Case {
        const char* table;
        uint32_t r;
        size_t count;
    };
    const Case cases[] = {{"Range", 0, 2},    {"Range", 8191, 2},    {"Range", 8192, 3},
                          {"Range", 32767, 5}, {"Backwards", 0, 1}, {"Backwards", 16384, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.table << " " << c.r);
        seed({{32768, c.r}});
        EXPECT_EQ(pick(c.table).size(), c.count);
    }
}

TEST_F(EncounterRolls, NothingToPick) {
    force("Zero", 3, 3, {{"a.ent", 0}, {"b.ent", 0}});
    force("Empty", 3, 3, {});
    force("None", 0, 0, {{"a.ent", 5}});
    for (const char* table : {"Zero", "Empty", "None", "Unknown", "zero"}) {
        SCOPED_TRACE(table);
        EXPECT_TRUE(pick(table).empty());
    }
    // Large weights are summed whole: 70000, whose low 16 bits (4464)
    // would make the draw 32767 pick the first entry.
    force("Large", 1, 1, {{"a.ent", 10000}, {"b.ent", 60000}});
    seed({{32768, 0}, {32768, 32767}});
    EXPECT_EQ(pick("Large"), std::vector<std::string>{"b.ent"});
}

// An entity holding items; items are stacks whose count setQuantity sets.
class ItemHolder : public TestEntity {
public:
    std::vector<EntityHandle> contents() override { return items; }
    std::vector<EntityHandle> items;
};
class RoundsStack : public TestEntity {
public:
    void setQuantity(int32_t n) override { count = n; }
};

TEST_F(EncounterRolls, ThinningKeepsShrinksAndDestroys) {
    struct Case {
        uint32_t m;
        int32_t count;
        int32_t left;  // -1: destroyed
    };
    // keep = 40 throughout.
    const Case cases[] = {{35, 10, 3}, {41, 10, -1}, {40, 10, 4}, {0, 10, -1}, {5, 1, 1}, {5, 19, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "m " << c.m << " count " << c.count);
        ItemHolder* h = make<ItemHolder>();
        RoundsStack* item = make<RoundsStack>();
        item->count = c.count;
        h->items.push_back(item->selfHandle);
        seed({{100, 40}, {100, c.m}});
        thinOutItems(h->selfHandle);
        EXPECT_EQ(item->deleted != 0, c.left < 0);
        if (c.left >= 0) {
            EXPECT_EQ(item->count, c.left);
        }
        world.flushDeletes();
    }
}

TEST_F(EncounterRolls, ThinningDrawsOncePerListedItem) {
    // Three items, the middle one gone already: it still takes its draw.
    ItemHolder* h = make<ItemHolder>();
    RoundsStack* a = make<RoundsStack>();
    RoundsStack* gone = make<RoundsStack>();
    RoundsStack* c = make<RoundsStack>();
    a->count = c->count = 10;
    h->items = {a->selfHandle, gone->selfHandle, c->selfHandle};
    gone->destroy();
    world.flushDeletes();
    // keep 50; the first and last items keep some, while the gone item's
    // draw would have destroyed the last one had it gone to it.
    std::vector<uint32_t> m;
    std::optional<uint32_t> s = seedWhere(50, 3, [&](const std::vector<uint32_t>& d) {
        m = {d[0] % 100, d[1] % 100, d[2] % 100};
        return m[0] >= 10 && m[0] <= 50 && m[1] > 50 && m[2] >= 10 && m[2] <= 50;
    });
    ASSERT_TRUE(s.has_value());
    world.randomState.setSeed(*s);
    thinOutItems(h->selfHandle);
    EXPECT_EQ(a->count, int32_t(10 * m[0] / 100));
    EXPECT_EQ(c->count, int32_t(10 * m[2] / 100));
    EXPECT_FALSE(a->deleted);
    EXPECT_FALSE(c->deleted);
}

}  // namespace
