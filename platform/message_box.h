#pragma once
// Stand-in for the system's modal message box.
#include <cstdint>

namespace platform {

constexpr uint32_t MB_OK = 0x0;

// Shows a modal box with the given text and caption and waits until it is
// closed. Uses SDL's message box when a display is reachable; otherwise the
// text goes to stderr. Returns true when a box was shown.
bool messageBox(const char* text, const char* caption, uint32_t flags);

// True when a real display is available for windows and boxes.
bool displayAvailable();

}  // namespace platform
