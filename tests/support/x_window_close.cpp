/*
 * Each call opens its own connection to the display and closes it before returning; only the error
 * flag outlives a call.
 */
#include "support/x_window_close.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdlib>

namespace x_window {

namespace {

// Xlib's default handler ends the process on an error; a window that has
// gone is an answer here, not a reason to end the test.
bool errorSeen = false;
int noteError(::Display*, XErrorEvent*) {
    errorSeen = true;
    return 0;
}

}  // namespace

bool requestClose(const std::string& display, const std::string& windowId) {
    ::Display* x = XOpenDisplay(display.c_str());
    if (!x) return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = ::Window(std::strtoull(windowId.c_str(), nullptr, 10));
    e.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(x, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    errorSeen = false;
    const auto previous = XSetErrorHandler(noteError);
    // An id that is not a number parses to 0, and then nothing is sent.
    const bool sent = e.xclient.window != 0 && XSendEvent(x, e.xclient.window, False, NoEventMask, &e) != 0;
    // XSendEvent only queues the request, so the error for a vanished window arrives during this
    // round trip, which must come before the previous handler returns.
    XSync(x, False);
    XSetErrorHandler(previous);
    XCloseDisplay(x);
    return sent && !errorSeen;
}

int numLockOn(const std::string& display) {
    ::Display* x = XOpenDisplay(display.c_str());
    if (!x) return -1;
    // The keymap decides which modifier bit Num Lock has; a mask of 0 means none, answered with -1
    // rather than off.
    const unsigned mask = XkbKeysymToModifiers(x, XK_Num_Lock);
    XkbStateRec state{};
    const bool read = mask != 0 && XkbGetState(x, XkbUseCoreKbd, &state) == Success;
    XCloseDisplay(x);
    if (!read) return -1;
    return (state.locked_mods & mask) != 0 ? 1 : 0;
}

}  // namespace x_window
