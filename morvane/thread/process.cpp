/*
 * Refuses to start threads by reporting a fatal error, and gives null for both thread ids.
 */
#include "morvane/thread/process.h"

#include "morvane/core/log.h"

void* startProcess(void (*)(void*), void*, unsigned) {
    currentLog = &fatalLog;
    fatalLog.setSource("process", 18);
    currentLog->report("Threads not supported");
    return nullptr;
}

void* currentThreadId() { return nullptr; }
void* mainThreadId() { return nullptr; }
