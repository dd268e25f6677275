// The World's clock: frames turning real time into ticks, the client's
// gate, pausing, and the order and timing of a tick's steps.
#include <gtest/gtest.h>

#include <new>

#include "tests/model/world/world_test_kit.h"

using namespace world_test;

namespace {

class Clock : public WorldTest {
protected:
    // One frame at the real clock ms.
    void frameAt(uint64_t ms) { world.frame(ms, &client, &server); }
    // n ticks, one per frame.
    void runTicks(int32_t n) {
        client.singleStep = 1;
        for (int32_t i = 0; i < n; ++i) frameAt(world.lastRealMs);
        client.singleStep = 0;
    }
    ScriptedClient client;
    RecordingServer server;
};

TEST_F(Clock, GameMillisecondsPerTick) {
    struct Case {
        int32_t ticks;
        uint64_t gameMs;
    };
    // The first tick adds 69 (0.0001 to 0.07); float rounding of the stored
    // time takes a millisecond off now and then.
    const Case cases[] = {{1, 70}, {10, 697}, {1000, 69500}};
    int32_t done = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        runTicks(c.ticks - done);
        done = c.ticks;
        EXPECT_EQ(world.tick, c.ticks);
        EXPECT_EQ(world.gameMs, c.gameMs);
        EXPECT_EQ(world.tickTime, float(double(c.ticks) * double(world.tickLength)));
    }
    // Turn-based play stops the clock; ticks go on.
    world.realTime = 0;
    runTicks(5);
    EXPECT_EQ(world.gameMs, 69500u);
    EXPECT_EQ(world.tick, 1005);
}

TEST_F(Clock, HourlyCallsOneHourPerTick) {
    TestActor* a = make<TestActor>();
    TestEntity* other = make<TestEntity>();
    runTicks(51796);
    EXPECT_EQ(a->hours, 1);
    EXPECT_EQ(a->hourTick, 51795);
    EXPECT_EQ(a->hourGameMs, 3600027u);
    EXPECT_EQ(other->hours, 0);
    EXPECT_EQ(world.hourMark, World::hourMs);

    // A clock that jumped hours ahead catches up one hour per tick.
    world.gameMs += 5 * World::hourMs;
    runTicks(1);
    EXPECT_EQ(a->hours, 2);
    runTicks(1);
    EXPECT_EQ(a->hours, 3);
}

TEST_F(Clock, EveryTickStartsFromSeedBasePlusTick) {
    TestEntity* e = make<TestEntity>();
    std::vector<uint32_t> seeds;
    e->onThink = [&](TestEntity& self) {
        seeds.push_back(world.randomState.seed());
        world.randomState.draw();  // a draw does not carry into the next tick
        self.nextEngineThink = 1e-6f;
    };
    e->nextEngineThink = 1e-6f;
    world.seedBase = 1000;
    runTicks(3);
    EXPECT_EQ(seeds, (std::vector<uint32_t>{1000, 1001, 1002}));
}

TEST_F(Clock, WhichTicksRunPeriodicPurgeAndDrift) {
    TestActor* actor = make<TestActor>();
    TestEntity* plain = make<TestEntity>();
    struct Case {
        int32_t tick;
        bool periodic;
        bool purgeAndDrift;
    };
    const Case cases[] = {{0, true, false}, {1, false, true}, {200, false, false}, {201, true, true},
                          {2000, false, false}, {2001, true, true}};
    world.targetRelations[1][2] = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tick);
        world.tick = c.tick;
        world.tickTime = c.tick ? float(double(c.tick) * double(world.tickLength)) : 0.0001f;
        world.currentRelations[1][2] = 0;
        world.nextRelationDrift = 0;
        // Old enough to go at any purge from 100 s on; before that the time
        // alone keeps it, so the drift tells ticks 0 and 1 apart.
        world.sightCache.entries[7] = SightEntry{1, 0, 0, 0};
        const int32_t before = actor->periodic;
        runTicks(1);
        EXPECT_EQ(actor->periodic - before, c.periodic ? 1 : 0);
        EXPECT_EQ(world.currentRelations[1][2], c.purgeAndDrift ? 1 : 0);
        if (world.tickTime >= 100.0f) {
            EXPECT_EQ(world.sightCache.entries.count(7), c.purgeAndDrift ? 0u : 1u);
        }
    }
    EXPECT_FLOAT_EQ(actor->lastShare, 0.03f);
    EXPECT_EQ(plain->periodic, 0);
    // Turn-based play makes no periodic calls.
    world.realTime = 0;
    world.tick = 300;
    runTicks(1);
    EXPECT_EQ(actor->periodic, 3);
}

TEST_F(Clock, OneTickRunsItsStepsInOrder) {
    std::vector<std::string> trace;
    TestActor* a = make<TestActor>("A");
    TestEntity* b = make<TestEntity>("B");
    a->trace = b->trace = &trace;
    a->nextEngineThink = b->nextEngineThink = 0.01f;
    // Tick 3: periodic (a multiple of 3), purge and drift (not of 200).
    world.tick = 3;
    world.tickTime = 0.21f;
    world.gameMs = World::hourMs + 5;
    a->nextGameThink = world.gameMs;
    world.sightCache.entries[9] = SightEntry{1, 0, 0, 0};
    world.tickTime = 150.0f;  // old enough for the purge
    world.currentRelations[3][4] = -1;
    world.nextRelationDrift = 0;
    a->onThink = [&](TestEntity&) {
        EntityHandle hb = b->selfHandle;
        world.deleteEntity(hb);
        trace.push_back("cache " + std::to_string(world.sightCache.entries.size()) + " relation " +
                        std::to_string(world.currentRelations[3][4]));
        world.nullEntity->playerIndex = 6;
    };
    runTicks(1);
    EXPECT_EQ(trace, (std::vector<std::string>{"A periodic", "A hourly", "A think", "cache 1 relation -1", "A alarm",
                                                "B think", "B freed"}));
    EXPECT_TRUE(world.sightCache.entries.empty());
    EXPECT_EQ(world.currentRelations[3][4], 0);
    EXPECT_EQ(world.nullEntity->className, String("nullEntity"));
    EXPECT_EQ(world.nullEntity->playerIndex, 0);
    a->trace = nullptr;
}

TEST_F(Clock, ThinkPassSchedulesAndVisitsNewcomers) {
    TestEntity* due = make<TestEntity>();
    TestEntity* later = make<TestEntity>();
    TestEntity* alarmed = make<TestEntity>();
    due->nextEngineThink = world.tickTime;  // equal to the tick time: due
    later->nextEngineThink = 0.5f;
    alarmed->nextGameThink = world.gameMs;
    float seenNext = -1.0f;
    TestEntity* newcomer = nullptr;
    due->onThink = [&](TestEntity& self) {
        seenNext = self.nextEngineThink;
        newcomer = make<TestEntity>();
        newcomer->nextEngineThink = 0.0001f;
    };
    runTicks(1);
    EXPECT_EQ(due->thinks, 1);
    EXPECT_EQ(seenNext, 0.0f);  // cleared before think
    EXPECT_EQ(due->nextEngineThink, 0.0f);
    EXPECT_EQ(later->thinks, 0);
    ASSERT_NE(newcomer, nullptr);
    EXPECT_GT(newcomer->tileIndex, due->tileIndex);
    EXPECT_EQ(newcomer->thinks, 1);  // in the pass that made it
    EXPECT_EQ(alarmed->alarms, 1);
    EXPECT_EQ(alarmed->nextGameThink, 0u);
    runTicks(10);
    EXPECT_EQ(due->thinks, 1);
    EXPECT_EQ(alarmed->alarms, 1);
    EXPECT_EQ(later->thinks, 1);
}

TEST_F(Clock, FrameTiming) {
    // 250 ms in one frame counts the maximum step.
    frameAt(5250);
    EXPECT_FLOAT_EQ(world.gameSeconds, 0.1f);
    EXPECT_EQ(world.lastRealMs, 5250u);
    EXPECT_EQ(world.frames, 1);
    EXPECT_EQ(world.tick, 2);  // tick times 0.0001 and 0.07 lie below 0.1
    ASSERT_EQ(server.ticks.size(), 1u);
    EXPECT_FLOAT_EQ(server.ticks[0], 0.1f);

    // Catching up counts twice the time.
    client.speedUp = 1;
    frameAt(5300);
    EXPECT_FLOAT_EQ(world.gameSeconds, 0.2f);
    client.speedUp = 0;

    // A frame whose batch is missing: the real time is spent, the server's
    // clock moves once, the World's not at all.
    client.lastBatch = world.tick - 1;
    const float seconds = world.gameSeconds;
    const int32_t tick = world.tick, frames = world.frames;
    frameAt(5340);
    EXPECT_EQ(world.lastRealMs, 5340u);
    EXPECT_EQ(server.ticks.size(), 3u);
    EXPECT_FLOAT_EQ(server.ticks.back(), 0.04f);
    EXPECT_EQ(world.gameSeconds, seconds);
    EXPECT_EQ(world.tick, tick);
    EXPECT_EQ(world.frames, frames);

    // Single step: one tick per frame whatever the time says.
    client.lastBatch = INT64_MAX;
    client.singleStep = 1;
    frameAt(5340);
    EXPECT_EQ(world.tick, tick + 1);
    frameAt(5440);
    EXPECT_EQ(world.tick, tick + 2);
}

TEST(ClockRates, SteadyFrameRates) {
    struct Case {
        int32_t fps;
        int32_t frameCount;
        float gameSeconds;
    };
    // Ten seconds of real time each; 5 frames a second count 0.1 s each.
    const Case cases[] = {{60, 600, 10.0f}, {5, 50, 5.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fps);
        WorldKit kit;
        World& w = *kit.world;
        ScriptedClient client;
        int32_t framesWithTicks = 0;
        for (int32_t i = 1; i <= c.frameCount; ++i) {
            const int32_t before = w.tick;
            w.frame(FixedClocks::realMs + uint64_t(i) * 1000 / uint64_t(c.fps), &client, nullptr);
            framesWithTicks += w.tick != before;
        }
        EXPECT_NEAR(w.gameSeconds, c.gameSeconds, 0.01f);
        // A tick every 0.07 s of game time, the first at once.
        EXPECT_NEAR(w.tick, int32_t(c.gameSeconds / 0.07f) + 1, 1);
        if (c.fps == 60) {
            EXPECT_NEAR(double(framesWithTicks) / c.frameCount, 0.25, 0.02);
        }
    }
}

TEST_F(Clock, PausingNests) {
    world.pause(true);
    world.pause(true);
    world.pause(false);
    EXPECT_TRUE(world.paused);
    frameAt(9000);
    EXPECT_EQ(world.lastRealMs, 5000u);  // paused frames leave the clock alone
    EXPECT_EQ(world.frames, 0);
    world.pause(false);
    EXPECT_FALSE(world.paused);
    // The first frame after a pause counts at most the maximum step.
    frameAt(9000);
    EXPECT_FLOAT_EQ(world.gameSeconds, 0.1f);

    // A release without a pause leaves the depth at 0: the next pause pauses.
    world.pause(false);
    EXPECT_EQ(world.pauseDepth, 0);
    EXPECT_FALSE(world.paused);
    world.pause(true);
    EXPECT_TRUE(world.paused);
    EXPECT_EQ(world.pauseDepth, 1);
    world.clearPaused();
    EXPECT_FALSE(world.paused);
    world.setPaused();
    EXPECT_TRUE(world.paused);
}

// A window's pause is released only into the World it paused: a later
// World made at the freed one's address (a load, a new mission) keeps its
// own pauses, and the stale holder does not see it as its World.
TEST(WorldPauses, AHolderReleasesOnlyIntoTheWorldItPaused) {
    World* const saved = theWorld;
    void* place = ::operator new(sizeof(World));
    World* first = new (place) World();
    theWorld = first;
    WorldPause stale, other;
    stale.take(*first);
    stale.take(*first);  // one pause per holder
    EXPECT_EQ(first->pauseDepth, 1);
    EXPECT_EQ(stale.world(), first);
    const uint64_t firstSerial = first->serial();
    first->~World();
    World* second = new (place) World();
    theWorld = second;
    ASSERT_EQ(static_cast<void*>(second), place);
    EXPECT_GT(second->serial(), firstSerial);
    EXPECT_EQ(stale.world(), nullptr);
    EXPECT_TRUE(stale.held());
    other.take(*second);
    stale.release();
    EXPECT_FALSE(stale.held());
    EXPECT_TRUE(second->paused);
    EXPECT_EQ(second->pauseDepth, 1);
    other.release();
    EXPECT_FALSE(second->paused);
    EXPECT_EQ(second->pauseDepth, 0);
    // Without a World a release only forgets.
    other.take(*second);
    theWorld = nullptr;
    other.release();
    EXPECT_FALSE(other.held());
    EXPECT_EQ(second->pauseDepth, 1);
    second->~World();
    ::operator delete(place);
    theWorld = saved;
}

// theWorld left naming a deleted World (a holder that swapped it out and
// put it back after the World went): the pause neither reads it nor
// releases into it. The sanitizer build reports the read this guards.
TEST(WorldPauses, AHolderNeverReadsADeletedWorld) {
    World* const saved = theWorld;
    auto* gone = new World();
    theWorld = gone;
    WorldPause pause;
    pause.take(*gone);
    ASSERT_EQ(pause.world(), gone);
    theWorld = nullptr;
    delete gone;
    theWorld = gone;  // dangling from here on: only compared, never read
    EXPECT_EQ(pause.world(), nullptr);
    pause.release();
    EXPECT_FALSE(pause.held());
    theWorld = saved;
}

TEST_F(Clock, NothingRunsWithoutAMapOrAGame) {
    world.map.mapReady = 0;
    frameAt(5100);
    EXPECT_EQ(world.lastRealMs, 5000u);
    EXPECT_TRUE(server.ticks.empty());
    world.map.mapReady = 1;
    frameAt(5100);
    EXPECT_EQ(world.frames, 1);
    world.frame(5200, nullptr, nullptr);
    EXPECT_EQ(world.frames, 1);
    EXPECT_EQ(world.lastRealMs, 5200u);
}

// The real client without batches: the ticks before its next frame run
// without one, then the World waits.
TEST_F(Clock, ClientWithoutBatchesStallsAtItsNextFrame) {
    Client real;
    world.frame(5100, &real, nullptr);
    EXPECT_EQ(world.tick, 0);  // not started
    real.started = 1;
    for (uint64_t ms = 5200; ms < 6000; ms += 100) world.frame(ms, &real, nullptr);
    EXPECT_EQ(world.tick, 1);
    real.setNextFrame(4);
    for (uint64_t ms = 6000; ms < 7000; ms += 100) world.frame(ms, &real, nullptr);
    EXPECT_EQ(world.tick, 4);
    EXPECT_FALSE(real.speedUp);
    // The client owns its local server.
    real.setServer(new RecordingServer);
    EXPECT_NE(real.server(), nullptr);
}

}  // namespace
