#include "support/x_window_close.h"

#include <X11/Xlib.h>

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
    const bool sent = e.xclient.window != 0 && XSendEvent(x, e.xclient.window, False, NoEventMask, &e) != 0;
    XSync(x, False);
    XSetErrorHandler(previous);
    XCloseDisplay(x);
    return sent && !errorSeen;
}

}  // namespace x_window
