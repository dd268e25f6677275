#pragma once
// The engine runs on one thread. The lock type does nothing and the process
// starter only reports that threads are not supported.

class CriticalSection {
public:
    CriticalSection() = default;
    void enter() {}
    void leave() {}
};

// Reports the fatal error "Threads not supported"; never returns normally.
void* startProcess(void (*entry)(void*), void* argument, unsigned stackSize);

// Both answer null on this single-threaded engine; the profiler compares them.
void* currentThreadId();
void* mainThreadId();
