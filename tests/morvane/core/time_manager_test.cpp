/*
 * Drives timers by hand with a fake tick count, so the moment they fire can be checked to the
 * millisecond. A test advances the clock and then processes events once, which makes one frame;
 * that step polls the time manager and delivers what is due to a Receiver, which logs the type and
 * time. A timer fires when the clock has moved past its due time, not on it. The tick count is 32
 * bits wide and wraps, while the time derived from it keeps growing.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "event_test_util.h"
#include "morvane/event/event_types.h"
#include "morvane/time/time_manager.h"

namespace {

using evtest::DrivenClock;
using evtest::ManagerScope;

TEST(Clock, StartsAtZeroAndFollowsTheTickCountAcrossItsWrap) {
    DrivenClock clock(0xFFFFFF00u);
    EXPECT_EQ(getTimeMs(), 0);
    clock.advance(0xF0);
    EXPECT_EQ(getTimeMs(), 0xF0);
    clock.advance(0x20);  // the tick count wraps to 0x10
    // 0xFFFFFF00 + 0xF0 + 0x20 passes 32 bits and leaves 0x10, while 0xF0 + 0x20 = 0x110 ms have
    // gone by.
    EXPECT_EQ(evtest::fakeTick(), 0x10u);
    EXPECT_EQ(getTimeMs(), 0x110);
    clock.advance(5);
    EXPECT_EQ(getTimeMs(), 0x115);
}

TEST(Clock, TimeStampsConvertOnTheSameClock) {
    DrivenClock clock(5000);
    clock.advance(700);
    ASSERT_EQ(getTimeMs(), 700);
    EXPECT_EQ(tickToTimeMs(5700), 700);  // the last reading
    EXPECT_EQ(tickToTimeMs(5690), 690);  // 10 ms before it
    // A stamp after the last reading is later in the same wrap period.
    EXPECT_EQ(tickToTimeMs(5720), 720);
}

TEST(Clock, TimeStampsNearTheWrapKeepTheirDistanceFromTheLastReading) {
    DrivenClock clock(0xFFFFFFF0u);
    // Stamped after a wrap the clock has not read yet: 0x20 ms later.
    EXPECT_EQ(tickToTimeMs(0x10), 0x20);
    clock.advance(0x30);  // now past the wrap, at tick 0x20
    // Tick 0x20 comes 0x26 after 0xFFFFFFFA modulo 2^32, so that stamp converts to 0x30 - 0x26 =
    // 0x0A.
    ASSERT_EQ(getTimeMs(), 0x30);
    // Stamped just before the wrap: earlier, not about 49 days later.
    EXPECT_EQ(tickToTimeMs(0xFFFFFFFAu), 0x0A);
    EXPECT_EQ(tickToTimeMs(0x20), 0x30);
}

// Counts deliveries of any event; the action runs after each.
struct Receiver : EventHandler {
    void onEvent(Event* e) {
        types.push_back(e->typeId());
        times.push_back(getTimeMs());
        if (action) action(e);
    }
    Callback cb() { return makeCallback(this, &Receiver::onEvent); }
    std::vector<int32_t> types;
    std::vector<int64_t> times;
    std::function<void(Event*)> action;
};

struct Note : Event {
    explicit Note(int v = 0, bool now = false) : value(v), immediate(now) {}
    int32_t typeId() const override {
        static const int32_t id = Event::registerType("timer test note");
        return id;
    }
    Event* clone() const override { return new Note(*this); }
    bool isImmediate() const override { return immediate; }
    int value;
    bool immediate;
};

// The members exist before SetUp() and are destroyed after TearDown(), so the time manager is
// created and destroyed while both are in place. Creating it without the event manager ends the
// program, as the last test shows.
class TimeManagerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(createManager(timeManager)); }
    void TearDown() override { timeManager.destroy(); }
    // One frame: the event step of the application loop.
    bool frame(uint32_t advanceMs = 0) {
        clock.advance(advanceMs);
        return eventManager.processEvents();
    }
    DrivenClock clock{0xFFFFFC00u};  // wraps 1024 ms in
    ManagerScope events;
};

TEST_F(TimeManagerTest, RegistersAsTheFirstDeviceAndLeavesOnDestroy) {
    std::vector<EventDevice*> devices;
    eventManager.getDevices(devices);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0], static_cast<EventDevice*>(&timeManager));
    EXPECT_EQ(static_cast<Object&>(timeManager).className(), String("EventDevice"));
    EXPECT_EQ(static_cast<ObjectManager&>(timeManager).className(), String("ObjectManager"));
    timeManager.destroy();
    eventManager.getDevices(devices);
    EXPECT_TRUE(devices.empty());
    EXPECT_EQ(timeManager.refCount(), 2);
    // Leaves a created manager for TearDown() to destroy.
    ASSERT_TRUE(createManager(timeManager));
}

TEST_F(TimeManagerTest, OneShotFiresOnlyWhenTheClockIsPastItsDueTime) {
    Receiver r;
    Note note(1);
    timeManager.addTimer(r.cb(), note, 100);
    EXPECT_FALSE(frame(100));  // exactly due: not yet
    EXPECT_TRUE(r.types.empty());
    EXPECT_TRUE(frame(1));
    ASSERT_EQ(r.types.size(), 1u);
    EXPECT_EQ(r.types[0], note.typeId());
    EXPECT_EQ(timeManager.oneShotCount(), 0u);
    EXPECT_FALSE(frame(1000));
    EXPECT_EQ(r.types.size(), 1u);
}

TEST_F(TimeManagerTest, OneShotTimersFireAcrossTheTickWrap) {
    Receiver r;
    Note note;
    frame(1000);  // 24 ms before the tick count wraps
    // Due at 1050, which is 26 ms past the wrap at 1024; the first frame beyond it runs at 1051.
    timeManager.addTimer(r.cb(), note, 50);
    frame(50);
    EXPECT_TRUE(r.types.empty());
    EXPECT_TRUE(frame(1));
    EXPECT_EQ(r.times, (std::vector<int64_t>{1051}));
}

TEST_F(TimeManagerTest, CancelledAndOrphanedOneShotsDeliverNothing) {
    Receiver r;
    auto* orphan = new Receiver();
    Note note;
    TimerHandle kept = timeManager.addTimer(r.cb(), note, 10);
    TimerHandle cancelled = timeManager.addTimer(r.cb(), note, 10);
    timeManager.addTimer(orphan->cb(), note, 10);
    EXPECT_NE(kept, cancelled);
    EXPECT_TRUE(timeManager.cancelTimer(cancelled));
    EXPECT_FALSE(timeManager.cancelTimer(cancelled));
    EXPECT_FALSE(timeManager.cancelTimer(0));
    delete orphan;
    // Of the three timers due at 10, one is cancelled and one has lost its receiver, so a single
    // delivery remains.
    EXPECT_TRUE(frame(11));
    EXPECT_EQ(r.types.size(), 1u);
    EXPECT_EQ(timeManager.oneShotCount(), 0u);  // the orphan's timer is gone too
    EXPECT_FALSE(timeManager.cancelTimer(kept));
}

TEST_F(TimeManagerTest, ImmediateOneShotDeliveriesMayAddAndCancelTimers) {
    Receiver r, other;
    Note now(1, true);
    Note later(2);
    TimerHandle victim = 0;
    // The first note is immediate, so this runs inside the poll while due timers are still being
    // worked through. The handle is captured by reference because victim is assigned after the
    // action is set.
    r.action = [&](Event*) {
        // Already due, but added during the poll: waits for the next one.
        timeManager.addTimer(other.cb(), later, -50);
        timeManager.cancelTimer(victim);
    };
    timeManager.addTimer(r.cb(), now, 10);
    victim = timeManager.addTimer(other.cb(), later, 10);
    EXPECT_TRUE(frame(11));
    EXPECT_EQ(r.types.size(), 1u);
    EXPECT_TRUE(other.types.empty());  // cancelled before its turn
    // What remains is the timer added by the action. Its due time is 11 - 50 = -39, so it fires on
    // the next poll without the clock moving.
    EXPECT_EQ(timeManager.oneShotCount(), 1u);
    r.action = nullptr;
    EXPECT_TRUE(frame());
    EXPECT_EQ(other.types.size(), 1u);
}

TEST_F(TimeManagerTest, PeriodicTimerTicksInTheSameFrameAndReArmsFromThatFrame) {
    Receiver r;
    PeriodicTimer timer(r.cb());
    timer.start(100);
    EXPECT_EQ(timer.nextDue, getTimeMs() + 100);
    EXPECT_FALSE(frame(100));  // exactly due
    EXPECT_TRUE(r.types.empty());
    frame(1);
    ASSERT_EQ(r.types.size(), 1u);
    EXPECT_EQ(r.types[0], eventTypes().timerTick);
    // It fired at 101, so the next due time is 101 + 100 = 201, not 200.
    EXPECT_EQ(timer.nextDue, 201);
    // 350 ms late: one tick, re-armed from the late frame.
    frame(450);
    EXPECT_EQ(r.types.size(), 2u);
    EXPECT_EQ(timer.nextDue, 551 + 100);
    EXPECT_EQ(timer.active, 1);
}

TEST_F(TimeManagerTest, StoppedTimerIsSkippedAndTimerClearedWhileArmedFiresOnceMore) {
    Receiver r, once;
    PeriodicTimer stopped(r.cb());
    stopped.start(10);
    stopped.stop();
    PeriodicTimer single(once.cb());
    single.start(10);
    // Clearing active directly, unlike stop(), leaves the timer armed for one last tick at 20,
    // after which it is reset and unlinked.
    single.active = 0;
    EXPECT_EQ(timeManager.periodicCount(), 2u);
    for (int i = 0; i < 5; ++i) frame(20);
    EXPECT_TRUE(r.types.empty());
    EXPECT_EQ(once.types.size(), 1u);
    EXPECT_EQ(single.interval, 0);
    EXPECT_EQ(single.nextDue, 0);
    EXPECT_EQ(timeManager.periodicCount(), 1u);  // the stopped one stays linked
}

TEST_F(TimeManagerTest, RestartKeepsOneEntryAndDestructionUnlinks) {
    Receiver r;
    {
        PeriodicTimer timer(r.cb());
        timer.start(10);
        timer.stop();
        timer.start(10);
        // A restart reuses the linked entry; a second entry would tick twice here.
        timer.start(20);
        EXPECT_EQ(timeManager.periodicCount(), 1u);
        frame(21);
        EXPECT_EQ(r.types.size(), 1u);
    }
    EXPECT_EQ(timeManager.periodicCount(), 0u);
    EXPECT_EQ(r.trackedCallbacks().size(), 0u);
}

TEST_F(TimeManagerTest, TickHandlerMayStopOrDestroyItsTimer) {
    Receiver r;
    auto* timer = new PeriodicTimer(r.cb());
    PeriodicTimer other(r.cb());
    timer->start(10);
    other.start(10);
    // The first tick deletes one timer and stops the other, yet the second delivery still arrives
    // because it was already queued. By then the pointer is null, which delete accepts.
    r.action = [&](Event*) {
        delete timer;
        timer = nullptr;
        other.stop();
    };
    // Both ticks were queued in the poll; the handlers run after it.
    frame(11);
    EXPECT_EQ(r.types.size(), 2u);
    EXPECT_EQ(timeManager.periodicCount(), 1u);
    frame(100);
    EXPECT_EQ(r.types.size(), 2u);
}

TEST_F(TimeManagerTest, PeriodicTimersKeepTheirIntervalAcrossTheTickWrap) {
    Receiver r;
    PeriodicTimer timer(r.cb());
    timer.start(300);
    // Frames fall at multiples of 151. Re-arming from 302 gives 602, which is met at 604, and so
    // on, so the ticks drift away from exact multiples of 300.
    for (int i = 0; i < 8; ++i) frame(151);
    // Ticks at 302, 604, 906 and 1208; the tick count wrapped at 1024.
    EXPECT_EQ(r.times, (std::vector<int64_t>{302, 604, 906, 1208}));
}

TEST(TimeManagerDeath, CreatingBeforeTheEventManagerIsFatal) {
    // The block runs in a child process, so clearing the created flag does not reach other tests.
    // Debug output goes to stderr because the pattern is matched against that stream.
    EXPECT_EXIT(
        {
            evtest::debugStreamToStderr();
            eventManager.setCreated(false);
            createManager(timeManager);
        },
        ::testing::ExitedWithCode(3), "time_manager\\(27\\): \\*\\*fatal error\\*\\*: eventManager not created");
}

}  // namespace
