/*
 * Serves the engine's heap requests through malloc, realloc and free, first asking the installed
 * watcher, which can refuse a request by its size.
 */
#include "morvane/string/heap.h"

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<AllocationWatcher> watcher{nullptr};

bool allowed(size_t size) {
    const AllocationWatcher w = watcher.load(std::memory_order_relaxed);
    return !w || w(size);
}
}  // namespace

void setAllocationWatcher(AllocationWatcher w) { watcher.store(w); }

// Zero bytes becomes one, since malloc(0) may return null.
void* memoryAlloc(size_t size) { return allowed(size) ? std::malloc(size ? size : 1) : nullptr; }
void memoryFree(void* p) { std::free(p); }
bool memoryAllowed(size_t size) { return allowed(size); }
void* memoryRealloc(void* p, size_t size) { return allowed(size) ? std::realloc(p, size ? size : 1) : nullptr; }

GlobalHeap globalHeap;
