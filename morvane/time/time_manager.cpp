#include "morvane/time/time_manager.h"

#include <algorithm>

#include "morvane/core/log.h"
#include "morvane/event/event_types.h"
#include "morvane/time/profile.h"
#include "platform/ticks.h"

namespace {

struct Clock {
    uint32_t lastTick = 0;
    int64_t offset = 0;
    bool started = false;
};
constinit Clock engineClock;
constinit TickSource tickSource = &platform::getTickCount;

void startClockIfNeeded() {
    if (!engineClock.started) resetClock();
}

// The clock reads 0 from static initialisation on.
[[maybe_unused]] const bool clockStarted = (startClockIfNeeded(), true);

// Periodic timers may outlive the manager at static destruction.
constinit bool managerAlive = false;

}  // namespace

void setTickSource(TickSource source) { tickSource = source ? source : &platform::getTickCount; }

void resetClock() {
    engineClock.lastTick = tickSource();
    engineClock.offset = -int64_t(engineClock.lastTick);
    engineClock.started = true;
}

int64_t getTimeMs() {
    startClockIfNeeded();
    uint32_t t = tickSource();
    if (t < engineClock.lastTick) engineClock.offset += int64_t(1) << 32;
    engineClock.lastTick = t;
    return engineClock.offset + int64_t(t);
}

int64_t tickToTimeMs(uint32_t tick) {
    startClockIfNeeded();
    // The stamp's distance from the last reading, the short way round the
    // 32-bit circle: a stamp just after a reading (or just after a wrap that
    // the clock has not read yet) is later, not about 49 days earlier.
    int32_t delta = int32_t(tick - engineClock.lastTick);
    return engineClock.offset + int64_t(engineClock.lastTick) + delta;
}

int32_t TimerTickEvent::typeId() const { return eventTypes().timerTick; }

// --- PeriodicTimer -----------------------------------------------------------

PeriodicTimer::~PeriodicTimer() {
    if (managerAlive) timeManager.removePeriodic(this);
}

void PeriodicTimer::start(int32_t intervalMs) {
    active = 1;
    interval = intervalMs;
    nextDue = getTimeMs() + intervalMs;
    timeManager.addPeriodic(this);
}

void PeriodicTimer::stop() {
    active = 0;
    interval = 0;
    nextDue = 0;
}

// --- TimeManager -------------------------------------------------------------

TimeManager timeManager;

// A static object handed to the event manager by reference: starting at 2,
// no release deletes it.
TimeManager::TimeManager() : EventDevice(2) { managerAlive = true; }

TimeManager::~TimeManager() {
    if (this == &timeManager) managerAlive = false;
    dropOneShots();
}

bool TimeManager::create() {
    if (!eventManager.isCreated()) {
        Log::reportTo(fatalLog, "time_manager", 27, "eventManager not created");
        return false;
    }
    eventManager.addDevice(this);
    return true;
}

void TimeManager::destroy() {
    eventManager.removeDevice(this);
    dropOneShots();
    setCreated(false);
}

void TimeManager::dropOneShots() {
    // Moved out first: deleting an event may run code that adds timers.
    std::vector<std::unique_ptr<OneShot>> dropped;
    dropped.swap(oneShots_);
}

TimerHandle TimeManager::addTimer(Callback callback, const Event& event, int32_t delayMs) {
    Event* clone = event.clone();
    if (!clone) return 0;
    TimerHandle handle = nextHandle_++;
    oneShots_.push_back(std::make_unique<OneShot>(handle, callback, clone, getTimeMs() + delayMs));
    return handle;
}

bool TimeManager::cancelTimer(TimerHandle handle) {
    auto it = std::find_if(oneShots_.begin(), oneShots_.end(),
                           [handle](const std::unique_ptr<OneShot>& r) { return r->handle == handle; });
    if (it == oneShots_.end()) return false;
    std::unique_ptr<OneShot> record = std::move(*it);
    oneShots_.erase(it);
    return true;
}

void TimeManager::addPeriodic(PeriodicTimer* timer) {
    if (!timer) return;
    // One entry per timer: restarting a linked timer only re-arms it.
    if (std::find(periodic_.begin(), periodic_.end(), timer) == periodic_.end()) periodic_.push_back(timer);
}

void TimeManager::removePeriodic(PeriodicTimer* timer) {
    periodic_.erase(std::remove(periodic_.begin(), periodic_.end(), timer), periodic_.end());
}

bool TimeManager::processEvents() {
    static Profile profile("Timers");
    ProfileScope section(profile);
    const int64_t now = getTimeMs();
    bool fired = false;

    // One-shot timers. Delivering an immediate event may add or cancel
    // timers, so each due record is looked up afresh; records added during
    // this poll wait for the next one.
    const TimerHandle lastEligible = nextHandle_;
    for (;;) {
        auto it = std::find_if(oneShots_.begin(), oneShots_.end(), [&](const std::unique_ptr<OneShot>& r) {
            return r->handle < lastEligible && now > r->due;
        });
        if (it == oneShots_.end()) break;
        std::unique_ptr<OneShot> record = std::move(*it);
        oneShots_.erase(it);
        record->callback.post(record->event);
        fired = true;
    }

    // Periodic timers: a tick is queued, never delivered here, so the list
    // does not change under the walk. Late timers fire once and re-arm from
    // the current time.
    TimerTickEvent tick;
    for (size_t i = 0; i < periodic_.size();) {
        PeriodicTimer* timer = periodic_[i];
        if (timer->interval == 0 || now <= timer->nextDue) {
            ++i;
            continue;
        }
        timer->callback.post(&tick);
        if (i >= periodic_.size() || periodic_[i] != timer) continue;
        if (timer->active) {
            timer->nextDue = getTimeMs() + timer->interval;
            ++i;
        } else {
            timer->stop();
            periodic_.erase(periodic_.begin() + std::ptrdiff_t(i));
        }
    }
    return fired;
}
