#pragma once
// The engine clock and the timers fired on it once a frame.
//
// The clock counts milliseconds from program start on 64 bits, so the 32-bit
// tick count it reads may wrap without anyone noticing.
#include <cstdint>
#include <memory>
#include <vector>

#include "morvane/core/object_manager.h"
#include "morvane/event/event.h"
#include "morvane/event/event_manager.h"

// The clock in milliseconds.
int64_t getTimeMs();
// A 32-bit tick count (a message time stamp) on the same clock. A stamp
// within 2^31 ms after the last clock reading is taken as later in the same
// wrap period, one within 2^31 ms before it as earlier.
int64_t tickToTimeMs(uint32_t tick);

// Where the clock reads its 32-bit millisecond tick count. Null restores the
// system tick count. Tests drive the clock with their own.
using TickSource = uint32_t (*)();
void setTickSource(TickSource source);
// Starts the clock again at 0 from the source's current tick count.
void resetClock();

// Posted by periodic timers.
class TimerTickEvent : public Event {
public:
    int32_t typeId() const override;
    Event* clone() const override { return new TimerTickEvent(*this); }
};

// A repeating timer embedded in its owner (a window or widget). Started, it
// posts a TimerTickEvent to its callback each time its interval has passed.
class PeriodicTimer {
public:
    PeriodicTimer() = default;
    explicit PeriodicTimer(const Callback& cb) : callback(cb) {}
    PeriodicTimer(const PeriodicTimer&) = delete;
    PeriodicTimer& operator=(const PeriodicTimer&) = delete;
    // Unlinks the timer from the time manager.
    ~PeriodicTimer();

    // Arms the timer: active, due the interval from now; links it into the
    // time manager's list unless it is there already.
    void start(int32_t intervalMs);
    // Disarms it; the entry stays in the list and is skipped.
    void stop();
    bool isArmed() const { return interval != 0; }

    // Cleared while armed: the timer fires once more, then unlinks.
    uint8_t active = 0;
    int32_t interval = 0;
    int64_t nextDue = 0;
    Callback callback;
};

// Identifies a one-shot timer; never reused, 0 is none.
using TimerHandle = uint64_t;

class TimeManager : public EventDevice, public ObjectManager {
public:
    TimeManager();
    // Deletes the one-shot timers; the periodic ones belong to their owners.
    ~TimeManager() override;

    // Registers with the event manager, which must exist first (fatal).
    bool create() override;
    // Leaves the event manager and drops the one-shot timers.
    void destroy() override;

    // Fires every due timer once: one-shot timers deliver their event,
    // periodic ones post a tick. A timer is due when the clock is strictly
    // later than its due time. True when a one-shot timer fired.
    bool processEvents() override;

    // A one-shot timer that delivers a clone of the event to the callback
    // once the delay has passed.
    TimerHandle addTimer(Callback callback, const Event& event, int32_t delayMs);
    // Removes a pending one-shot timer undelivered; false when it is not
    // pending.
    bool cancelTimer(TimerHandle handle);

    // The periodic list, used by PeriodicTimer.
    void addPeriodic(PeriodicTimer* timer);
    void removePeriodic(PeriodicTimer* timer);

    size_t oneShotCount() const { return oneShots_.size(); }
    size_t periodicCount() const { return periodic_.size(); }

private:
    struct OneShot {
        OneShot(TimerHandle h, const Callback& cb, Event* clone, int64_t dueMs)
            : handle(h), callback(cb), event(clone), due(dueMs) {}
        OneShot(const OneShot&) = delete;
        OneShot& operator=(const OneShot&) = delete;
        ~OneShot() { delete event; }
        TimerHandle handle;
        Callback callback;
        Event* event;
        int64_t due;
    };

    void dropOneShots();

    std::vector<std::unique_ptr<OneShot>> oneShots_;
    std::vector<PeriodicTimer*> periodic_;
    TimerHandle nextHandle_ = 1;
};

extern TimeManager timeManager;
