#pragma once
// The window's close request as a window manager's close button sends it,
// and the keyboard's Num Lock, for the process tests (apart from their
// sources: the X headers' names clash with the engine's).
#include <string>

namespace x_window {

// Sends the client message WM_PROTOCOLS with WM_DELETE_WINDOW to the window
// (its id in decimal) on the X display; false when the server or the window
// could not be reached.
bool requestClose(const std::string& display, const std::string& windowId);

// Whether Num Lock is locked on the X display's keyboard: 1 on, 0 off, -1
// when the server could not be asked.
int numLockOn(const std::string& display);

}  // namespace x_window
