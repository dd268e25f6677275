#pragma once
// Helpers shared by the event, time, key and profile tests.
#include <cstdio>
#include <string>

#include "morvane/core/log.h"
#include "morvane/event/event_manager.h"
#include "morvane/file/file.h"
#include "morvane/time/profile.h"
#include "morvane/time/time_manager.h"

namespace evtest {

// A File that keeps what is written.
class TextFile : public File {
public:
    int32_t read(void*, int32_t) override { return 0; }
    int32_t write(const void* buffer, int32_t count) override {
        if (count > 0) text.append(static_cast<const char*>(buffer), size_t(count));
        return count;
    }
    int32_t size() override { return int32_t(text.size()); }
    int32_t tell() override { return int32_t(text.size()); }
    std::string text;
};

// Sends the debug stream to standard error, where death tests read it.
class StderrFile : public File {
public:
    int32_t read(void*, int32_t) override { return 0; }
    int32_t write(const void* buffer, int32_t count) override {
        return count > 0 ? int32_t(std::fwrite(buffer, 1, size_t(count), stderr)) : 0;
    }
    int32_t size() override { return 0; }
    int32_t tell() override { return 0; }
};

inline void debugStreamToStderr() {
    File* f = new StderrFile();
    setDebugStream(f);
    f->release();
}

// The clock's tick count, driven by the test.
inline uint32_t& fakeTick() {
    static uint32_t tick = 0;
    return tick;
}
inline uint32_t readFakeTick() { return fakeTick(); }

// Drives the clock from fakeTick(), starting at the given tick count, and
// restores the system clock afterwards.
class DrivenClock {
public:
    explicit DrivenClock(uint32_t startTick = 1000) {
        fakeTick() = startTick;
        setTickSource(&readFakeTick);
        resetClock();
    }
    ~DrivenClock() {
        setTickSource(nullptr);
        resetClock();
    }
    void advance(uint32_t ms) { fakeTick() += ms; }
};

// The profiling counter, driven by the test.
inline uint64_t& fakeCounter() {
    static uint64_t counter = 0;
    return counter;
}
inline uint64_t readFakeCounter() { return fakeCounter(); }

class DrivenCounter {
public:
    DrivenCounter() {
        fakeCounter() = 0;
        setTimestampSource(&readFakeCounter);
    }
    ~DrivenCounter() { setTimestampSource(nullptr); }
    void advance(uint64_t cycles) { fakeCounter() += cycles; }
};

// The event manager created for a test and destroyed after it.
class ManagerScope {
public:
    ManagerScope() { createManager(eventManager); }
    ~ManagerScope() { eventManager.destroy(); }
};

}  // namespace evtest
