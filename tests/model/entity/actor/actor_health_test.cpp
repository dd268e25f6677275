// Radiation, poison and the hourly change on real actors: the reason keys
// each change reports, the level rows in the statistics, the poison alarm
// chain and who the hourly change heals, kills or leaves alone.
#include <gtest/gtest.h>

#include "actor_damage_kit.h"

namespace {

using actor_damage::DamageTest;
using actor_damage::TestCounter;

class HealthTest : public DamageTest {
protected:
    void SetUp() override {
        DamageTest::SetUp();
        watchReasons({"radAdded1", "radAdded2", "radFeelBetter", "radDamage", "geigerClick1", "geigerClick2",
                      "poison", "feelBetter1", "poisonDamage"});
        a = patient();
    }
    // A fighter with 8 in every statistic, no resistances and no healing.
    Actor* patient() {
        Actor* x = fighter(1);
        for (int32_t i = 0; i < Stats::count; ++i) x->attributes.base.stats[i] = 8;
        x->attributes.update();
        for (Derived::Index d : {Derived::radiationResist, Derived::poisonResist, Derived::healRate})
            setDerived(*x, d, 0);
        setDerived(*x, Derived::maxHitPoints, 40);
        return x;
    }
    using Row = std::array<int32_t, 7>;
    // The actor's temporary strength ... agility and heal rate changes (the
    // derived statistics of the current block follow the statistics too).
    Row statsOf(const Actor& actor) const {
        const Attributes& c = actor.attributes.modifiers;
        return {c.stats[Stats::strength],     c.stats[Stats::perception], c.stats[Stats::endurance],
                c.stats[Stats::charisma],     c.stats[Stats::intelligence], c.stats[Stats::agility],
                c.derived[Derived::healRate]};
    }
    static Row minus(Row x, Row y) {
        for (size_t i = 0; i < x.size(); ++i) x[i] -= y[i];
        return x;
    }
    Actor* a = nullptr;
};

TEST_F(HealthTest, RadiationBandsLevelsAndTheirRows) {
    struct Case {
        int32_t from;
        float amount;
        int32_t resist;
        int32_t points, level;
        std::vector<std::string> reasons;
        Row change;  // from the row of the starting level
    };
    const Case cases[] = {
        {95, 10.0f, 0, 105, 1, {"radAdded1", "radDamage"}, {-1, 0, 0, 0, 0, 0, 0}},
        {95, 11.0f, 0, 106, 1, {"radAdded2", "radDamage"}, {-1, 0, 0, 0, 0, 0, 0}},
        {1000, -10.0f, 0, 990, 4, {"radFeelBetter"}, {2, 2, 2, 2, 2, 1, 0}},
        {120, 20.0f, 0, 140, 1, {}, {0, 0, 0, 0, 0, 0, 0}},        // no band crossed
        {90, 40.0f, 100, 90, 0, {}, {0, 0, 0, 0, 0, 0, 0}},        // fully resisted
        {90, 40.0f, 150, 90, 0, {}, {0, 0, 0, 0, 0, 0, 0}},        // above 100 counts as 100
        {90, 40.0f, 50, 110, 1, {"radAdded2", "radDamage"}, {-1, 0, 0, 0, 0, 0, 0}},  // halved
        {150, -40.0f, 100, 110, 1, {"radFeelBetter"}, {0, 0, 0, 0, 0, 0, 0}},        // loss not resisted
        {30, -99.0f, 0, 0, 0, {}, {0, 0, 0, 0, 0, 0, 0}},          // never below 0, no band left
        {199, 450.9f, 0, 649, 4, {"radAdded1", "radDamage"}, {-3, -3, -3, -3, -1, -5, -10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        SCOPED_TRACE(c.amount);
        Actor* x = patient();
        setDerived(*x, Derived::radiationResist, c.resist);
        x->status_.radPoints = c.from;
        x->applyRadiationLevel(Actor::radiationLevelFor(c.from));
        const Row before = statsOf(*x);
        handler.calls.clear();
        x->addRadiation(c.amount);
        EXPECT_EQ(x->status_.radPoints, c.points);
        EXPECT_EQ(x->status_.radLevel, c.level);
        EXPECT_EQ(reasonsFor(*x), c.reasons);
        EXPECT_EQ(minus(statsOf(*x), before), c.change);
        // Back to 0: every row is gone again.
        x->addRadiation(-100000.0f);
        EXPECT_EQ(x->status_.radLevel, 0);
        x->removeRadiationLevel();
    }
}

TEST_F(HealthTest, LevelFiveRowAndItsRemovalLeaveNothingBehind) {
    const Row clean = statsOf(*a);
    const int32_t strength = a->attributes.current.stats[Stats::strength];
    a->addRadiation(1200.0f);
    EXPECT_EQ(a->attributes.current.stats[Stats::strength], strength - 6);
    EXPECT_EQ(a->status_.radLevel, 5);
    EXPECT_EQ(minus(statsOf(*a), clean), (Row{-6, -5, -5, -5, -3, -6, -10}));
    a->addRadiation(-1200.0f);
    EXPECT_EQ(a->status_.radLevel, 0);
    EXPECT_EQ(statsOf(*a), clean);
    EXPECT_EQ(a->attributes.current.stats[Stats::strength], strength);
}

TEST_F(HealthTest, GeigerCounterInEitherHandClicks) {
    struct Case {
        int32_t hand;
        bool on;
        float amount;
        const char* click;  // null: silent
    };
    const Case cases[] = {
        {Actor::Hand1, true, 5.0f, "geigerClick1"},  {Actor::Hand1, true, 5.5f, "geigerClick2"},
        {Actor::Hand2, true, 3.0f, "geigerClick1"},  {Actor::Hand2, true, 6.0f, "geigerClick2"},
        {Actor::Hand1, false, 6.0f, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hand);
        SCOPED_TRACE(c.amount);
        Actor* x = patient();
        TestCounter* counter = world_test::make<TestCounter>("counter");
        counter->on = c.on;
        x->equipped[size_t(c.hand)] = EntityHandle(counter);
        handler.calls.clear();
        x->addRadiation(c.amount);
        std::vector<std::string> expected;
        if (c.click) expected.push_back(c.click);
        EXPECT_EQ(reasonsFor(*x), expected);
    }
}

TEST_F(HealthTest, PoisonSetsTheAlarmByStrength) {
    world.gameMs = 100000;
    a->addPoison(30.0f);
    EXPECT_EQ(a->status_.poisonPoints, 30);
    EXPECT_EQ(a->nextPoisonThink, 35500);
    EXPECT_EQ(a->nextGameThink, 135500u);
    EXPECT_EQ(reasonsFor(*a), std::vector<std::string>{"poison"});

    a->addPoison(60.0f);  // 90 points: the shortest interval
    EXPECT_EQ(a->nextPoisonThink, 10000);
    EXPECT_EQ(a->nextGameThink, 110000u);

    handler.calls.clear();
    a->addPoison(-10.0f);
    EXPECT_EQ(a->status_.poisonPoints, 80);
    EXPECT_EQ(reasonsFor(*a), std::vector<std::string>{"feelBetter1"});

    Actor* tough = patient();
    setDerived(*tough, Derived::poisonResist, 50);
    tough->addPoison(30.0f);
    EXPECT_EQ(tough->status_.poisonPoints, 15);
}

TEST_F(HealthTest, LastPoisonStepClearsThePoisonAndEndsTheChain) {
    world.gameMs = 5000;
    a->status_.poisonPoints = 1;
    a->nextGameThink = 0;
    handler.calls.clear();
    a->onAlarm();
    EXPECT_EQ(a->status_.poisonPoints, 0);
    EXPECT_EQ(a->nextPoisonThink, 0);
    EXPECT_EQ(a->nextGameThink, 0u);  // no further alarm
    EXPECT_EQ(a->status_.hitPoints, 39);
    EXPECT_EQ(reasonsFor(*a), std::vector<std::string>{"poisonDamage"});

    // A stronger poison goes on: the step sets the next alarm.
    a->status_.poisonPoints = 41;
    a->onAlarm();
    EXPECT_EQ(a->status_.poisonPoints, 39);
    EXPECT_EQ(a->nextGameThink, 5000u + 31000u);
    EXPECT_EQ(a->status_.hitPoints, 38);
}

TEST_F(HealthTest, AlarmWithoutPoisonDoesNothing) {
    a->nextGameThink = 0;
    handler.calls.clear();
    a->onAlarm();
    EXPECT_EQ(a->status_.hitPoints, 40);
    EXPECT_EQ(a->nextGameThink, 0u);
    EXPECT_TRUE(handler.calls.empty());
}

TEST_F(HealthTest, PoisonToDeathThroughTheWorldsAlarms) {
    a->status_.hitPoints = 2;
    world.gameMs = 1000;
    a->addPoison(100.0f);
    int32_t steps = 0;
    while (a->isAlive() && steps < 10) {
        world.gameMs = a->nextGameThink;
        a->nextGameThink = 0;
        a->onAlarm();
        ++steps;
    }
    EXPECT_EQ(steps, 2);
    EXPECT_FALSE(a->isAlive());
    EXPECT_EQ(a->posture, String("Death"));
    EXPECT_EQ(world.players[1].deathPositions.size(), 1u);
}

TEST_F(HealthTest, HourlyHealsTheLivingKillsOnceAndLeavesCorpses) {
    setDerived(*a, Derived::healRate, 3);
    a->status_.hitPoints = 30;
    a->hourly();
    EXPECT_EQ(a->status_.hitPoints, 33);
    a->status_.hitPoints = 39;
    a->hourly();
    EXPECT_EQ(a->status_.hitPoints, 40);  // never above the maximum

    Actor* sick = patient();
    setDerived(*sick, Derived::healRate, -3);
    sick->status_.hitPoints = 2;
    sick->hourly();
    EXPECT_FALSE(sick->isAlive());
    EXPECT_EQ(world.players[1].deathPositions.size(), 1u);
    for (int i = 0; i < 3; ++i) sick->hourly();
    EXPECT_EQ(sick->status_.hitPoints, -1);
    EXPECT_EQ(world.players[1].deathPositions.size(), 1u);  // died once

    Actor* corpse = patient();
    setDerived(*corpse, Derived::healRate, 5);
    corpse->kill(String());
    corpse->hourly();
    EXPECT_EQ(corpse->status_.hitPoints, 0);
}

// A campaign mission starts with the clock hours into the campaign: those
// hours passed before the mission, and the start must not replay them as
// healing (one hourly call per tick until the mark caught up). The next
// whole hour still heals once.
TEST_F(HealthTest, AMissionStartReplaysNoCampaignHourAsHealing) {
    world_test::ScriptedClient client;
    world_test::RecordingServer server;
    const auto runTicks = [&](int32_t n) {
        client.singleStep = 1;
        for (int32_t i = 0; i < n; ++i) world.frame(world.lastRealMs, &client, &server);
        client.singleStep = 0;
    };
    constexpr uint64_t hour = World::hourMs;
    // The clock of ticks as a World that ran them has it.
    world.tickTime = float(double(world.tick) * double(world.tickLength));
    // 20 ticks take 1.4 s: the clocks end the mission's first ticks within
    // their hour.
    for (const uint64_t clock : {uint64_t(1), hour - 5000, hour, 5 * hour + 10 * 60000, 4000 * hour + 59 * 60000}) {
        SCOPED_TRACE(clock);
        world.gameMs = clock;
        world.hourMark = 0;
        setDerived(*a, Derived::healRate, 5);
        a->status_.hitPoints = 9;
        ASSERT_TRUE(world.startMission());
        runTicks(20);
        EXPECT_EQ(a->status_.hitPoints, 9);
        world.gameMs = (clock / hour + 1) * hour;
        runTicks(3);
        EXPECT_EQ(a->status_.hitPoints, 14);
    }
    // A saved game keeps the mark it was saved with: its hours are owed.
    world.gameMs = 3 * hour + 5;
    world.hourMark = 2 * hour;
    a->status_.hitPoints = 9;
    worldSavedGame = true;  // the start ends it
    ASSERT_TRUE(world.startMission());
    runTicks(3);
    EXPECT_EQ(a->status_.hitPoints, 14);
}

}  // namespace
