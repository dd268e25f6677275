#pragma once
// Stand-in for ending the process and for the message queue's quit request.

namespace platform {

// Ends the process at once with the exit code: no exit handlers, no static
// destructors. Standard streams are flushed first so nothing written is lost.
[[noreturn]] void exitProcess(int code);

// Posts a quit request to the thread's message queue. The program has none
// outside its window, so this only records the exit code.
void postQuitMessage(int code);
int lastQuitMessage();

}  // namespace platform
