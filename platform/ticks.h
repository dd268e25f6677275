#pragma once
// Stand-ins for the system's millisecond tick count and the processor's
// cycle counter.
#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary start, truncated to 32 bits, so it wraps
// about every 49.7 days like the system tick count.
uint32_t getTickCount();

// A free-running high-resolution counter: the time-stamp counter where the
// processor has one, otherwise nanoseconds of the monotonic clock.
uint64_t readCycleCounter();

}  // namespace platform
