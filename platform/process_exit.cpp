/*
 * One variable holds the posted code, -1 before the first post; _exit itself flushes no stdio
 * buffers.
 */
#include "platform/process_exit.h"

#include <cstdio>
#include <unistd.h>

namespace platform {
namespace {
int quitCode = -1;
}

void exitProcess(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(code);
}

void postQuitMessage(int code) { quitCode = code; }
int lastQuitMessage() { return quitCode; }

}  // namespace platform
