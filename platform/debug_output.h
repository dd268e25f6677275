#pragma once
// Stand-in for the system debug-output channel: text goes to standard error.
#include <functional>

namespace platform {

// Sends one piece of text to the debug channel (stderr).
void outputDebugString(const char* text);

// Test hook: called with every piece of text, once per call, instead of
// writing to stderr. Pass an empty function to restore stderr output.
void setDebugOutputHook(std::function<void(const char*)> hook);

}  // namespace platform
