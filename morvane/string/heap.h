#pragma once
// The engine's allocation entry points. The standard global operator new is
// kept as it is (containers rely on it throwing); these return null when the
// heap is exhausted, and their callers test for it.
#include <cstddef>

void* memoryAlloc(size_t size);
void memoryFree(void* p);
void* memoryRealloc(void* p, size_t size);
// Whether the allocation watcher allows a request of size bytes; for
// allocators that serve some requests from memory they already hold.
bool memoryAllowed(size_t size);

// Sees every request of memoryAlloc and memoryRealloc before it is served;
// answering false refuses it (the entry point returns null). Tests use it
// to bound what readers of outside data allocate. Null (the default): none.
using AllocationWatcher = bool (*)(size_t size);
void setAllocationWatcher(AllocationWatcher watcher);

class Heap {
public:
    virtual ~Heap() = default;
    virtual void* allocate(size_t size) = 0;
    virtual void free(void* p) = 0;
    virtual void* reallocate(void* p, size_t size) = 0;
};

class GlobalHeap : public Heap {
public:
    void* allocate(size_t size) override { return memoryAlloc(size); }
    void free(void* p) override { memoryFree(p); }
    void* reallocate(void* p, size_t size) override { return memoryRealloc(p, size); }
};

extern GlobalHeap globalHeap;
