// Skill rolls and their critical outcomes on the World's generator, and the
// skill amounts the statistics give.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "model/core/combat.h"
#include "rules_test_util.h"

using namespace rules_test;

namespace {

int32_t percentile(Random& r) { return int32_t(r.draw() % 100) + 1; }

// A generator state whose next draws are d (and d2, unless it is 0).
uint32_t stateFor(int32_t d, int32_t d2 = 0) {
    for (uint32_t s = 0;; ++s) {
        Random r(s * 2654435761u);
        if (percentile(r) == d && (d2 == 0 || percentile(r) == d2)) return s * 2654435761u;
    }
}

class SkillRolls : public ::testing::Test {
protected:
    ScopedWorld w;
    rules_test::TestEntity actor;
    void SetUp() override { w.world.criticalFailures = 1; }
    RollResult roll(uint32_t state, int32_t chance, int32_t bonus) {
        w.world.randomState.setSeed(state);
        return Skills::roll(actor, chance, bonus);
    }
};

TEST_F(SkillRolls, FromStateZero) {
    Random r(0);
    EXPECT_EQ(percentile(r), 39);
    EXPECT_EQ(percentile(r), 20);
    const RollResult result = roll(0, 50, 0);
    EXPECT_EQ(result.margin, 11);
    EXPECT_TRUE(result.success());
    EXPECT_FALSE(result.critical());
    EXPECT_EQ(w.world.randomState.seed(), 505908858u);  // two draws, no more
}

TEST_F(SkillRolls, SuccessesAndTheirCriticals) {
    struct Case {
        int32_t chance, d, d2, bonus;
        int32_t margin;
        bool success, critical;
    };
    const Case cases[] = {
        {120, 96, 2, 0, -1, false, false},  // above 95 counts as 95
        {120, 100, 1, 0, -5, false, true},  // d2 1 <= h 1: a critical failure
        {120, 95, 2, 0, 25, true, true},    // critical when d2 <= 25 / 10 + bonus
        {120, 95, 3, 0, 25, true, false},
        {120, 95, 3, 1, 25, true, true},
        {95, 96, 50, 0, -1, false, false},  // a chance of 95 is not raised or cut
        {50, 50, 4, 4, 0, true, true},      // margin 0 succeeds; critical when d2 <= bonus
        {50, 50, 4, 3, 0, true, false},
        {50, 50, 1, 0, 0, true, false},
        {10, 5, 100, 120, 5, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chance << " d " << c.d << " d2 " << c.d2 << " bonus " << c.bonus);
        const RollResult r = roll(stateFor(c.d, c.d2), c.chance, c.bonus);
        EXPECT_EQ(r.margin, c.margin);
        EXPECT_EQ(r.success(), c.success);
        EXPECT_EQ(r.critical(), c.critical);
    }
}

TEST_F(SkillRolls, CriticalFailures) {
    struct Case {
        int32_t margin, bonus, d2;
        std::vector<int32_t> flags;
        bool worldSwitch;
        bool critical;
    };
    const Case cases[] = {
        {-25, 0, 3, {}, true, true},  // h = 1 + 2 = 3
        {-25, 0, 4, {}, true, false},
        {-25, 0, 6, {OTraits::jinxed}, true, true},  // jinxed doubles: 6
        {-25, 0, 7, {OTraits::jinxed}, true, false},
        {-25, 0, 6, {OTraits::race18}, true, true},
        {-25, 0, 1, {}, false, false},  // the World's switch clear: plain
        {-25, 0, 1, {OTraits::race30}, true, false},
        {-25, 0, 1, {OTraits::race30, OTraits::race25}, true, true},
        {-1, 10, 1, {}, true, false},  // h = 1 - 0 - 2 = -1: never
        {-1, 10, 5, {OTraits::jinxed}, true, true},  // at least 5
        {-1, 10, 6, {OTraits::jinxed}, true, false},
        {-200, 0, 25, {OTraits::jinxed}, true, true},  // at most 25
        {-200, 0, 26, {OTraits::jinxed}, true, false},
        {-200, 0, 21, {}, true, true},  // h = 21
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.margin << " bonus " << c.bonus << " d2 " << c.d2);
        rules_test::TestEntity who;
        for (int32_t f : c.flags) who.current.oTraits[f] = 1;
        w.world.criticalFailures = c.worldSwitch;
        const uint32_t state = stateFor(c.d2);
        w.world.randomState.setSeed(state);
        const RollResult r = Combat::rollResult(who, c.margin, c.bonus);
        EXPECT_EQ(r.margin, c.margin);
        EXPECT_FALSE(r.success());
        EXPECT_EQ(r.critical(), c.critical);
        Random one(state);
        one.draw();
        EXPECT_EQ(w.world.randomState.seed(), one.seed());  // one draw
    }
}

TEST_F(SkillRolls, ChancesAtTheEndsOfTheRangeNeverWrap) {
    // Callers work chances out in 64 bits (skill - difficulty, both from
    // files); the roll takes every one alike: a hopeless chance fails on
    // every draw, a certain one succeeds on every draw up to 95.
    struct Case {
        int64_t chance;
        bool certain;
    };
    const Case cases[] = {
        {INT32_MIN, false},          {int64_t(INT32_MIN) + 99, false}, {int64_t(INT32_MIN) - 5, false},
        {INT64_MIN, false},          {-1000000000000, false},          {INT32_MAX, true},
        {int64_t(INT32_MAX) + 1, true}, {INT64_MAX, true},
    };
    std::vector<uint32_t> states(101);
    for (int32_t d = 1; d <= 100; ++d) states[size_t(d)] = stateFor(d);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chance);
        for (int32_t d = 1; d <= 100; ++d) {
            SCOPED_TRACE(d);
            w.world.randomState.setSeed(states[size_t(d)]);
            const RollResult result = Skills::roll(actor, c.chance, 0);
            EXPECT_EQ(result.success(), c.certain && d <= 95);
            EXPECT_EQ(result.margin < 0, !result.success());
        }
    }
    EXPECT_EQ(Skills::clampChance(INT64_MIN), int32_t(INT32_MIN) + 100);
    EXPECT_EQ(Skills::clampChance(-7), -7);
    EXPECT_EQ(Skills::clampChance(INT64_MAX), INT32_MAX);
}

TEST(SkillAmounts, FromTheStatisticsAndTags) {
    Skills s;
    s[Skills::unarmed] = 30;
    s.tags[Skills::unarmed] = 1;
    Stats st;
    st[Stats::agility] = 6;
    st[Stats::strength] = 5;
    s.addStatAmounts(st);
    EXPECT_EQ(s[Skills::unarmed], 72);

    // ST 1, PE 2, EN 3, CH 4, IN 5, AG 6, LK 7.
    Stats distinct;
    for (int32_t i = 0; i < Stats::count; ++i) distinct[i] = i + 1;
    Skills t;
    t.tags[Skills::barter] = 1;
    t.addStatAmounts(distinct);
    const int32_t expected[Skills::count] = {24, 12, 12, 14, 14, 24, 14, 7, 18, 8, 18, 8, 20, 15, 16, 36, 31, 16};
    for (int32_t i = 0; i < Skills::count; ++i) EXPECT_EQ(t[i], expected[i]) << Skills::names[i];
}

}  // namespace
