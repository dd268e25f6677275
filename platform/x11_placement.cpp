/*
 * Compares the geometry the X server reports with the rectangle SDL gives, and sends a move only
 * when they differ. Each early return in placeWithoutManager leaves the window untouched, so the
 * requests at the end are reached only for an X11 window with no manager and a non-empty target.
 */
#include "platform/x11_placement.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace x11_placement {

namespace {

// Whether an EWMH window manager runs: the root window names its check
// window, and that window names itself.
bool managerRuns(::Display* x) {
    // True asks for an existing atom only: None means no client has ever created the name, so no
    // manager can have set it.
    const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW, &type, &format,
                                          &count, &after, &data) == Success &&
                       type == XA_WINDOW && format == 32 && count == 1;
    if (data) XFree(data);
    return found;
}

}  // namespace

bool placeWithoutManager(SDL_Window* window, bool fullscreen) {
    if (!window) return false;
    SDL_SysWMinfo info;
    // SDL checks this version before filling the structure, so it must be set first.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    ::Display* x = info.info.x11.display;
    const ::Window w = info.info.x11.window;
    if (!x || !w || managerRuns(x)) return false;
    SDL_Rect r{0, 0, 0, 0};
    if (fullscreen) {
        const int index = SDL_GetWindowDisplayIndex(window);
        if (index < 0 || SDL_GetDisplayBounds(index, &r) != 0) return false;
    } else {
        SDL_GetWindowPosition(window, &r.x, &r.y);
        SDL_GetWindowSize(window, &r.w, &r.h);
    }
    if (r.w <= 0 || r.h <= 0) return false;
    XWindowAttributes now;
    // When the attributes cannot be read, the move is made anyway.
    if (XGetWindowAttributes(x, w, &now) && now.x == r.x && now.y == r.y && now.width == r.w && now.height == r.h)
        return false;
    XMoveResizeWindow(x, w, r.x, r.y, unsigned(r.w), unsigned(r.h));
    if (fullscreen) XRaiseWindow(x, w);
    // Waits until the server has processed the requests, so the new geometry holds on return.
    XSync(x, False);
    return true;
}

}  // namespace x11_placement
