/*
 * Sleeps for real between two readings of the millisecond clock and the cycle counter.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/ticks.h"

TEST(PlatformTicks, TickCountCountsMillisecondsAndTheCounterAdvances) {
    uint32_t t0 = platform::getTickCount();
    uint64_t c0 = platform::readCycleCounter();
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    uint32_t elapsed = platform::getTickCount() - t0;  // modulo 2^32, as the clock reads it
    // A clock of whole milliseconds can show 24 for 25 slept.
    EXPECT_GE(elapsed, 24u);
    EXPECT_LT(elapsed, 60000u);
    EXPECT_GT(platform::readCycleCounter(), c0);
}
