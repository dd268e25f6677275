#include "morvane/string/heap.h"

#include <cstdlib>

void* memoryAlloc(size_t size) { return std::malloc(size ? size : 1); }
void* memoryAllocZeroed(size_t size) { return std::calloc(size ? size : 1, 1); }
void memoryFree(void* p) { std::free(p); }
void* memoryRealloc(void* p, size_t size) { return std::realloc(p, size ? size : 1); }

GlobalHeap globalHeap;
