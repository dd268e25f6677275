#pragma once
// AllocationProbe: while one lives, every operator new request and every
// request of the engine's heap (memoryAlloc, where image pixels come from)
// is watched: the largest request and the total of all requests are kept,
// and a request that takes the total above the cap is refused (operator new
// throws std::bad_alloc, the heap answers null), so a reader that sizes its
// buffers from a false count fails its test at once instead of taking the
// machine's memory (also when it does so in many modest pieces).
//
// The replacement operators must be defined once per test executable: put
// ZEM_ALLOCATION_PROBE_OPERATORS in one of its source files.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "morvane/string/heap.h"

namespace allocation_probe {
inline std::atomic<bool> armed{false};
inline std::atomic<size_t> cap{0};
inline std::atomic<size_t> largest{0};
inline std::atomic<size_t> total{0};

// Counts a request; false when it takes the total above the cap.
inline bool admit(size_t n) {
    if (!armed.load(std::memory_order_relaxed)) return true;
    size_t seen = largest.load(std::memory_order_relaxed);
    while (n > seen && !largest.compare_exchange_weak(seen, n)) {
    }
    const size_t sum = total.fetch_add(n) + n;
    return n <= cap.load(std::memory_order_relaxed) && sum <= cap.load(std::memory_order_relaxed);
}

inline void* allocate(size_t n) {
    if (!admit(n)) throw std::bad_alloc();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace allocation_probe

class AllocationProbe {
public:
    explicit AllocationProbe(size_t capBytes = size_t(64) << 20) {
        allocation_probe::largest = 0;
        allocation_probe::total = 0;
        allocation_probe::cap = capBytes;
        allocation_probe::armed = true;
        setAllocationWatcher(&allocation_probe::admit);
    }
    ~AllocationProbe() {
        allocation_probe::armed = false;
        setAllocationWatcher(nullptr);
    }
    AllocationProbe(const AllocationProbe&) = delete;
    AllocationProbe& operator=(const AllocationProbe&) = delete;

    // The largest single request since the probe was made, and the sum of
    // all of them (frees are not subtracted).
    size_t largest() const { return allocation_probe::largest; }
    size_t total() const { return allocation_probe::total; }
};

// Not inlined: where a unity source also holds the callers, the compiler
// would otherwise see memory from operator new reach free() and warn.
#define ZEM_ALLOCATION_PROBE_OPERATORS                                                              \
    __attribute__((noinline)) void* operator new(size_t n) { return allocation_probe::allocate(n); } \
    __attribute__((noinline)) void* operator new[](size_t n) { return allocation_probe::allocate(n); } \
    __attribute__((noinline)) void* operator new(size_t n, const std::nothrow_t&) noexcept {         \
        try {                                                                                       \
            return allocation_probe::allocate(n);                                                   \
        } catch (...) {                                                                             \
            return nullptr;                                                                         \
        }                                                                                           \
    }                                                                                               \
    __attribute__((noinline)) void* operator new[](size_t n, const std::nothrow_t& t) noexcept {    \
        return operator new(n, t);                                                                  \
    }                                                                                               \
    __attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }              \
    __attribute__((noinline)) void operator delete[](void* p) noexcept { std::free(p); }            \
    __attribute__((noinline)) void operator delete(void* p, size_t) noexcept { std::free(p); }      \
    __attribute__((noinline)) void operator delete[](void* p, size_t) noexcept { std::free(p); }
