/*
 * Turns the monotonic clock into a millisecond tick count, and reads the cycle counter from the
 * processor on x86 or from that same clock elsewhere.
 */
#include "platform/ticks.h"

#include <ctime>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace platform {
namespace {
uint64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}
}  // namespace

uint32_t getTickCount() { return uint32_t(monotonicNs() / 1000000u); }

uint64_t readCycleCounter() {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return monotonicNs();
#endif
}

}  // namespace platform
