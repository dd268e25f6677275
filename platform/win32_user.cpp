/*
 * Runs a Win32-style window and message system on top of SDL. Window classes, window records and
 * one message queue live in function-local statics shared by the whole file, with no locking.
 * peekMessage drains SDL's events: keys, text and mouse input become queued messages, while
 * geometry, activation and close events call the window procedure directly through sendMessage. A
 * procedure may destroy its own window during such a call, so code that goes on using a record
 * afterwards asks isLive first. A class must be registered before createWindowEx can use it.
 */
#include "platform/win32_user.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/ticks.h"

namespace platform {

const char* const IDC_ARROW = "arrow";

// A registered class. WindowRecord::cls points at one of these for as long as the window lives, so
// a record must not move or go away once it is stored.
struct ClassRecord {
    WNDCLASSEX wc;
    // Own copy of the class name; registerClassEx clears the pointer in wc so that nothing depends
    // on the caller's string.
    std::string name;
};

// The object behind an HWND: the handle is simply this record's address. createWindowEx allocates
// it and destroyWindow deletes it, after which the handle is only good for comparing.
struct WindowRecord {
    SDL_Window* sdl = nullptr;
    uint32_t sdlId = 0;
    const ClassRecord* cls = nullptr;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    intptr_t userData = 0;
    // The rectangle including the frame that frameOf computes. SDL is given the client area
    // instead, so conversions in both directions go through frameOf.
    RECT outer;  // screen coordinates
    bool desktop = false;
    bool visible = false;
    bool minimized = false;
    // A pending repaint. WM_PAINT is made up from this flag when asked for and is not stored in
    // the queue.
    bool invalid = false;
    bool erase = false;
    // What the last WM_SIZE and WM_MOVE told the procedure.
    bool reported = false;
    POINT reportedOrigin;
    int32_t reportedWidth = 0, reportedHeight = 0;
};

namespace {

// A deque because push_back leaves references to existing elements valid, which the cls pointers
// in the window records rely on; a vector could move the records as it grows.
std::deque<ClassRecord>& classes() {
    static std::deque<ClassRecord> c;
    return c;
}
// Live windows in order of creation. The front one also receives input that names no known window,
// see windowOf.
std::vector<WindowRecord*>& windows() {
    static std::vector<WindowRecord*> w;
    return w;
}
std::deque<MSG>& queue() {
    static std::deque<MSG> q;
    return q;
}
// The desktop is a static record kept out of windows(), with no SDL window and no class. isLive
// accepts it and isWindow does not, so it answers geometry queries but cannot be moved, sent
// messages or destroyed.
WindowRecord& desktopRecord() {
    static WindowRecord d = [] {
        WindowRecord r;
        r.desktop = true;
        r.visible = true;
        return r;
    }();
    return d;
}

// Null means that the pointer is hidden.
HCURSOR currentCursor = const_cast<char*>(IDC_ARROW);
bool applicationActive = false;
// Alt went down and no other key followed it yet: its release opens the menu.
bool altAlone = false;

// Starts SDL's video on first need, and returns at once when it is already running. The hints come
// before SDL_InitSubSystem so that they are in force when the video and event code starts.
bool ensureVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    // The program handles its own close requests; Ctrl+C keeps its usual
    // meaning instead of becoming a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Frames are drawn in memory and scaled by a software renderer already:
    // a window surface of the system's own (shared memory on X11) takes
    // them as they are, where a texture surface would send each frame
    // through OpenGL too, a software rasteriser's whole core on a machine
    // without graphics hardware. The environment's setting still wins.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

// Compares addresses without reading through w, so it can be asked about a record that has already
// been deleted.
bool isLive(HWND w) {
    if (!w) return false;
    if (w == &desktopRecord()) return true;
    auto& ws = windows();
    return std::find(ws.begin(), ws.end(), w) != ws.end();
}

// Thickness of the frame around the client area for a style: left, top,
// right, bottom.
RECT frameOf(uint32_t style, uint32_t exStyle) {
    int32_t border = 0;
    if (style & WS_THICKFRAME)
        border = 4;
    else if (style & (WS_BORDER | WS_DLGFRAME))
        border = 3;
    // WS_CAPTION covers more than one bit, so the whole mask has to match; a plain border shares a
    // bit with it but has no title bar.
    int32_t caption = (style & WS_CAPTION) == WS_CAPTION ? 19 : 0;
    int32_t edge = (exStyle & WS_EX_CLIENTEDGE) ? 2 : 0;
    return {border + edge, border + caption + edge, border + edge, border + edge};
}

bool isFramed(const WindowRecord* w) { return (w->style & (WS_CAPTION | WS_THICKFRAME)) != 0; }

// Shrinks the outer rectangle by the frame. An outer size smaller than its frame collapses to an
// empty client area, so widths and heights taken from the result are not negative.
RECT clientOnScreen(const WindowRecord* w) {
    RECT f = frameOf(w->style, w->exStyle);
    RECT c{w->outer.left + f.left, w->outer.top + f.top, w->outer.right - f.right, w->outer.bottom - f.bottom};
    if (c.right < c.left) c.right = c.left;
    if (c.bottom < c.top) c.bottom = c.top;
    return c;
}

uint32_t messageTime(uint32_t sdlTimestamp) {
    // Move the event's SDL time onto the tick clock, keeping its age. The two
    // clocks count whole milliseconds from starts a fraction of a millisecond
    // apart, so an age read off SDL's clock can be one more than the time
    // that passed on ours; one less never is. Taking one off therefore never
    // stamps an event before the tick count at its push, and never after
    // the tick count read here.
    uint32_t age = SDL_GetTicks() - sdlTimestamp;
    // The subtraction is unsigned: a stamp slightly ahead of SDL_GetTicks wraps to a huge age.
    // That, like an age over a minute, counts as happening now. An ordinary event stamped 4990 and
    // read at 5000 has age 10 and is dated 9 ms back.
    if (age > 60000) age = 0;
    if (age > 0) age -= 1;
    return getTickCount() - age;
}

// Appends without checking w. postMessage validates the handle first, and the converters pass a
// window that they have just looked up.
void post(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam, uint32_t time) {
    MSG m;
    m.hwnd = w;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = time;
    queue().push_back(m);
}

// Pushes the record's geometry to SDL.
void placeSdlWindow(WindowRecord* w) {
    if (!w->sdl) return;
    SDL_SetWindowBordered(w->sdl, (w->style & WS_CAPTION) == WS_CAPTION ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(w->sdl, (w->style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowAlwaysOnTop(w->sdl, (w->exStyle & WS_EX_TOPMOST) ? SDL_TRUE : SDL_FALSE);
    // SDL positions and sizes the client area, not the outer rectangle. It gets at least one pixel
    // each way, while the record keeps the real, possibly empty, size.
    RECT c = clientOnScreen(w);
    SDL_SetWindowPosition(w->sdl, c.left, c.top);
    SDL_SetWindowSize(w->sdl, std::max(1, c.right - c.left), std::max(1, c.bottom - c.top));
}

// Sends WM_SIZE and WM_MOVE for whatever changed since they were last sent.
void reportGeometry(WindowRecord* w) {
    // A minimized window keeps its last reported values; restoring it clears reported, so both
    // messages go out again even when nothing moved.
    if (w->minimized) return;
    RECT c = clientOnScreen(w);
    int32_t width = c.right - c.left, height = c.bottom - c.top;
    bool first = !w->reported;
    w->reported = true;
    if (first || width != w->reportedWidth || height != w->reportedHeight) {
        // Stored before sending, so that a WM_SIZE handler that calls setWindowPos compares
        // against the new size and does not get the same message again.
        w->reportedWidth = width;
        w->reportedHeight = height;
        sendMessage(w, WM_SIZE, SIZE_RESTORED, makeLParam(width, height));
        if (!isLive(w)) return;
        // Classes with either redraw style repaint the whole window on a size change, whichever
        // dimension changed.
        if (w->cls && (w->cls->wc.style & (CS_HREDRAW | CS_VREDRAW))) invalidateRect(w, nullptr, true);
    }
    if (first || c.left != w->reportedOrigin.x || c.top != w->reportedOrigin.y) {
        w->reportedOrigin = {c.left, c.top};
        sendMessage(w, WM_MOVE, 0, makeLParam(c.left, c.top));
    }
}

void setApplicationActive(bool active) {
    // Showing a window activates the application and SDL's focus event may then report the same
    // thing; this test lets one WM_ACTIVATEAPP through per change.
    if (active == applicationActive) return;
    applicationActive = active;
    // Loops over a copy because a handler may create or destroy windows, which would invalidate
    // iterators into the list. The isLive test then skips windows destroyed along the way.
    std::vector<WindowRecord*> ws = windows();
    for (WindowRecord* w : ws)
        if (isLive(w)) sendMessage(w, WM_ACTIVATEAPP, active ? 1 : 0, 0);
}

// With fallback, an event whose id matches no window goes to the oldest one, so keyboard and mouse
// input is not lost. Window events pass false, since applying them to another window would corrupt
// its state.
WindowRecord* windowOf(uint32_t sdlId, bool fallback) {
    for (WindowRecord* w : windows())
        if (w->sdlId == sdlId) return w;
    if (fallback && !windows().empty()) return windows().front();
    return nullptr;
}

// Buttons come from the caller's mask, but Shift and Ctrl are read from SDL at conversion time.
WPARAM mouseKeyState(uint32_t buttons) {
    WPARAM s = 0;
    if (buttons & SDL_BUTTON_LMASK) s |= MK_LBUTTON;
    if (buttons & SDL_BUTTON_RMASK) s |= MK_RBUTTON;
    if (buttons & SDL_BUTTON_MMASK) s |= MK_MBUTTON;
    SDL_Keymod mod = SDL_GetModState();
    if (mod & KMOD_SHIFT) s |= MK_SHIFT;
    if (mod & KMOD_CTRL) s |= MK_CONTROL;
    return s;
}

// Code 0 means that the key has no virtual key, and convertKey drops it.
struct VirtualKey {
    uint32_t code = 0;
    bool extended = false;
};

// The virtual key of a keypad key: its number with Num Lock on, otherwise
// the navigation key printed on it (not extended, unlike the separate block).
VirtualKey keypadKey(SDL_Scancode sc, bool numLock) {
    static const uint32_t navigation[10] = {vk::INSERT, vk::END,  vk::DOWN, vk::NEXT, vk::LEFT,
                                            12 /* clear */, vk::RIGHT, vk::HOME, vk::UP, vk::PRIOR};
    if (sc == SDL_SCANCODE_KP_PERIOD) return {numLock ? vk::DECIMAL : vk::DELETE_, false};
    // SDL numbers the keypad 1 to 9 and then 0, so zero is handled apart. Keypad 7 gives n = 7:
    // NUMPAD7 with Num Lock on, navigation[7], which is HOME, with it off.
    int n = sc == SDL_SCANCODE_KP_0 ? 0 : int(sc - SDL_SCANCODE_KP_1) + 1;
    return {numLock ? vk::NUMPAD0 + uint32_t(n) : navigation[n], false};
}

// Works from the most fixed meaning to the least: the keypad, keys known by position, function
// keys, then the symbol the layout gives, and at last the physical place. The extended flag
// separates keys that share a code, such as the two Enter keys.
VirtualKey virtualKeyOf(const SDL_Keysym& k) {
    SDL_Scancode sc = k.scancode;
    if ((sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_0) || sc == SDL_SCANCODE_KP_PERIOD)
        return keypadKey(sc, (k.mod & KMOD_NUM) != 0);
    switch (sc) {
    case SDL_SCANCODE_KP_DIVIDE: return {vk::DIVIDE, true};
    case SDL_SCANCODE_KP_MULTIPLY: return {vk::MULTIPLY, false};
    case SDL_SCANCODE_KP_MINUS: return {vk::SUBTRACT, false};
    case SDL_SCANCODE_KP_PLUS: return {vk::ADD, false};
    case SDL_SCANCODE_KP_ENTER: return {vk::RETURN, true};
    // Left shift and left control and alt come as the generic keys; the
    // right control and alt keys as the same keys flagged extended. Right
    // shift has a key of its own here so that it can be told apart.
    case SDL_SCANCODE_LSHIFT: return {vk::SHIFT, false};
    case SDL_SCANCODE_RSHIFT: return {vk::RSHIFT, false};
    case SDL_SCANCODE_LCTRL: return {vk::CONTROL, false};
    case SDL_SCANCODE_RCTRL: return {vk::CONTROL, true};
    case SDL_SCANCODE_LALT: return {vk::MENU, false};
    case SDL_SCANCODE_RALT: return {vk::MENU, true};
    case SDL_SCANCODE_LGUI: return {vk::LWIN, true};
    case SDL_SCANCODE_RGUI: return {vk::RWIN, true};
    case SDL_SCANCODE_APPLICATION: return {vk::APPS, true};
    case SDL_SCANCODE_INSERT: return {vk::INSERT, true};
    case SDL_SCANCODE_DELETE: return {vk::DELETE_, true};
    case SDL_SCANCODE_HOME: return {vk::HOME, true};
    case SDL_SCANCODE_END: return {vk::END, true};
    case SDL_SCANCODE_PAGEUP: return {vk::PRIOR, true};
    case SDL_SCANCODE_PAGEDOWN: return {vk::NEXT, true};
    case SDL_SCANCODE_LEFT: return {vk::LEFT, true};
    case SDL_SCANCODE_RIGHT: return {vk::RIGHT, true};
    case SDL_SCANCODE_UP: return {vk::UP, true};
    case SDL_SCANCODE_DOWN: return {vk::DOWN, true};
    case SDL_SCANCODE_NUMLOCKCLEAR: return {vk::NUMLOCK, true};
    case SDL_SCANCODE_PRINTSCREEN: return {vk::SNAPSHOT, true};
    case SDL_SCANCODE_SCROLLLOCK: return {vk::SCROLL, false};
    case SDL_SCANCODE_PAUSE: return {vk::PAUSE, false};
    case SDL_SCANCODE_CAPSLOCK: return {vk::CAPITAL, false};
    case SDL_SCANCODE_ESCAPE: return {vk::ESCAPE, false};
    case SDL_SCANCODE_BACKSPACE: return {vk::BACK, false};
    case SDL_SCANCODE_TAB: return {vk::TAB, false};
    case SDL_SCANCODE_RETURN: return {vk::RETURN, false};
    case SDL_SCANCODE_SPACE: return {vk::SPACE, false};
    default: break;
    }
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return {vk::F1 + uint32_t(sc - SDL_SCANCODE_F1), false};
    // Letters, digits and punctuation follow the keyboard layout, as virtual
    // keys do; keys the layout gives other symbols fall back to their place.
    SDL_Keycode sym = k.sym;
    // Letter keys use the capital's character code as virtual key. On a French layout the key in
    // the Q position has the symbol 'a' and becomes 'A'.
    if (sym >= 'a' && sym <= 'z') return {uint32_t(sym - 'a' + 'A'), false};
    if (sym >= '0' && sym <= '9') return {uint32_t(sym), false};
    switch (sym) {
    case SDLK_SEMICOLON: return {vk::OEM_1, false};
    case SDLK_EQUALS: return {vk::OEM_PLUS, false};
    case SDLK_COMMA: return {vk::OEM_COMMA, false};
    case SDLK_MINUS: return {vk::OEM_MINUS, false};
    case SDLK_PERIOD: return {vk::OEM_PERIOD, false};
    case SDLK_SLASH: return {vk::OEM_2, false};
    case SDLK_BACKQUOTE: return {vk::OEM_3, false};
    case SDLK_LEFTBRACKET: return {vk::OEM_4, false};
    case SDLK_BACKSLASH: return {vk::OEM_5, false};
    case SDLK_RIGHTBRACKET: return {vk::OEM_6, false};
    case SDLK_QUOTE: return {vk::OEM_7, false};
    default: break;
    }
    // Reached when the layout's symbol matched nothing above. The French 2 key, whose symbol is an
    // accented e, is found here by its place as '1' + 1 = '2'.
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return {uint32_t('A' + (sc - SDL_SCANCODE_A)), false};
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return {uint32_t('1' + (sc - SDL_SCANCODE_1)), false};
    // SDL places the scancode for 0 after the one for 9, so it falls outside the range computed
    // above.
    switch (sc) {
    case SDL_SCANCODE_0: return {'0', false};
    case SDL_SCANCODE_SEMICOLON: return {vk::OEM_1, false};
    case SDL_SCANCODE_EQUALS: return {vk::OEM_PLUS, false};
    case SDL_SCANCODE_COMMA: return {vk::OEM_COMMA, false};
    case SDL_SCANCODE_MINUS: return {vk::OEM_MINUS, false};
    case SDL_SCANCODE_PERIOD: return {vk::OEM_PERIOD, false};
    case SDL_SCANCODE_SLASH: return {vk::OEM_2, false};
    case SDL_SCANCODE_GRAVE: return {vk::OEM_3, false};
    case SDL_SCANCODE_LEFTBRACKET: return {vk::OEM_4, false};
    case SDL_SCANCODE_BACKSLASH: return {vk::OEM_5, false};
    case SDL_SCANCODE_RIGHTBRACKET: return {vk::OEM_6, false};
    case SDL_SCANCODE_APOSTROPHE: return {vk::OEM_7, false};
    default: return {};
    }
}

// Builds the key message and its lParam: repeat count 1 in the low word, the low byte of SDL's
// scancode from bit 16, then the flags. The text a key produces arrives separately through
// convertText.
void convertKey(const SDL_KeyboardEvent& e) {
    WindowRecord* w = windowOf(e.windowID, true);
    if (!w) return;
    VirtualKey key = virtualKeyOf(e.keysym);
    if (key.code == 0) return;
    bool down = e.type == SDL_KEYDOWN;
    bool altHeld = (e.keysym.mod & KMOD_ALT) != 0;
    bool isAlt = key.code == vk::MENU;
    // A release of Alt may come with the modifier already cleared, so the key itself is tested
    // too. F10 counts as a system key unless Ctrl is held.
    bool system = altHeld || isAlt || (key.code == vk::F10 && !(e.keysym.mod & KMOD_CTRL));
    LPARAM lp = 1 | (LPARAM(e.keysym.scancode & 0xFF) << 16);
    if (key.extended) lp |= KF_EXTENDED;
    if (altHeld) lp |= KF_ALTDOWN;
    // This flag says that the key was down before the message, which holds for auto-repeat and for
    // a release.
    if (!down || e.repeat) lp |= KF_REPEAT;
    if (!down) lp |= KF_UP;
    // Any fresh press decides the flag again: Alt sets it, another key clears it. Auto-repeat of a
    // held Alt leaves it alone, and defWindowProc consumes it on release.
    if (down && !e.repeat) altAlone = isAlt;
    uint32_t message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    post(w, message, key.code, lp, messageTime(e.timestamp));
}

// Posts one WM_CHAR per code point to the window, with '?' standing in for anything above 255,
// such as the euro sign.
void convertText(const SDL_TextInputEvent& e) {
    WindowRecord* w = windowOf(e.windowID, true);
    if (!w) return;
    // UTF-8 to code points; the narrow character messages carry Latin-1.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(e.text);
    while (*p) {
        uint32_t cp = *p;
        // The lead byte tells how many bytes follow, and the mask keeps its payload bits. For the
        // bytes C3 A9, extra is 1, C3 & 1F = 3, and 3 << 6 | 29 gives E9, an accented e.
        int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
        if (extra) cp &= 0x3F >> extra;
        ++p;
        // Stops at the first byte that is not a continuation. The terminating zero fails that
        // test, so a sequence cut short cannot run past the end of the text.
        for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i, ++p) cp = (cp << 6) | (*p & 0x3F);
        post(w, WM_CHAR, cp < 256 ? cp : '?', 1, messageTime(e.timestamp));
    }
}

void convertMouse(const SDL_Event& e) {
    switch (e.type) {
    case SDL_MOUSEMOTION: {
        WindowRecord* w = windowOf(e.motion.windowID, true);
        if (!w) return;
        RECT c = clientOnScreen(w);
        // Cursor choice is left to the procedure for positions inside the client area. It is sent
        // at once rather than queued, so the window may be gone afterwards. Positions outside
        // still produce WM_MOUSEMOVE below.
        if (e.motion.x >= 0 && e.motion.y >= 0 && e.motion.x < c.right - c.left && e.motion.y < c.bottom - c.top) {
            sendMessage(w, WM_SETCURSOR, WPARAM(uintptr_t(0)), makeLParam(HTCLIENT, WM_MOUSEMOVE));
            if (!isLive(w)) return;
        }
        post(w, WM_MOUSEMOVE, mouseKeyState(e.motion.state), makeLParam(e.motion.x, e.motion.y),
             messageTime(e.motion.timestamp));
        return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        WindowRecord* w = windowOf(e.button.windowID, true);
        if (!w) return;
        int which;
        switch (e.button.button) {
        case SDL_BUTTON_LEFT: which = 0; break;
        case SDL_BUTTON_RIGHT: which = 1; break;
        case SDL_BUTTON_MIDDLE: which = 2; break;
        default: return;
        }
        static const uint32_t downs[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
        static const uint32_t ups[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
        static const uint32_t doubles[3] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK};
        uint32_t message;
        // SDL counts clicks on and on, so even counts are double clicks and odd ones plain
        // presses: four quick clicks give down, double, down, double. Classes without CS_DBLCLKS
        // get plain presses throughout.
        if (e.type == SDL_MOUSEBUTTONUP)
            message = ups[which];
        else if (e.button.clicks >= 2 && e.button.clicks % 2 == 0 && w->cls && (w->cls->wc.style & CS_DBLCLKS))
            message = doubles[which];
        else
            message = downs[which];
        post(w, message, mouseKeyState(SDL_GetMouseState(nullptr, nullptr)), makeLParam(e.button.x, e.button.y),
             messageTime(e.button.timestamp));
        return;
    }
    case SDL_MOUSEWHEEL: {
        WindowRecord* w = windowOf(e.wheel.windowID, true);
        if (!w) return;
        // Prefers the fractional amount, which smooth wheels and touchpads report, and falls back
        // to whole notches when it is zero.
        float notches = e.wheel.preciseY != 0.0f ? e.wheel.preciseY : float(e.wheel.y);
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
        // With the Win32 WHEEL_DELTA of 120, half a notch gives 60. Movements that round to zero
        // are dropped rather than accumulated.
        int32_t delta = int32_t(std::lround(double(notches) * WHEEL_DELTA));
        if (delta == 0) return;
        // The wheel message gives the pointer in screen coordinates.
        RECT c = clientOnScreen(w);
        // The signed delta travels in the word above the key state. One notch towards the user is
        // -120, stored as FF88 through the 16-bit cast; without that cast the sign would spread
        // into higher bits.
        WPARAM wp = mouseKeyState(SDL_GetMouseState(nullptr, nullptr)) | (WPARAM(uint16_t(delta)) << 16);
        post(w, WM_MOUSEWHEEL, wp, makeLParam(c.left + e.wheel.mouseX, c.top + e.wheel.mouseY),
             messageTime(e.wheel.timestamp));
        return;
    }
    default: return;
    }
}

// Focus changes concern the application as a whole and are handled before the null check, so they
// count even if the window is unknown.
void convertWindowEvent(const SDL_WindowEvent& e) {
    WindowRecord* w = windowOf(e.windowID, false);
    switch (e.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED: setApplicationActive(true); return;
    case SDL_WINDOWEVENT_FOCUS_LOST: setApplicationActive(false); return;
    default: break;
    }
    if (!w) return;
    switch (e.event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED: invalidateRect(w, nullptr, true); break;
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        // Events may be stale (made by our own placing); the window's
        // present geometry is what counts.
        int x = 0, y = 0, width = 0, height = 0;
        SDL_GetWindowPosition(w->sdl, &x, &y);
        SDL_GetWindowSize(w->sdl, &width, &height);
        RECT f = frameOf(w->style, w->exStyle);
        // The reverse of clientOnScreen. With caption and thick frame, a 640 by 480 client area at
        // (100, 100) gives the outer rectangle {96, 77, 744, 584}.
        w->outer = {x - f.left, y - f.top, x + width + f.right, y + height + f.bottom};
        reportGeometry(w);
        break;
    }
    case SDL_WINDOWEVENT_MINIMIZED:
        // showWindow sets the flag itself when it minimizes, so SDL's later event does not send
        // WM_SIZE a second time.
        if (!w->minimized) {
            w->minimized = true;
            sendMessage(w, WM_SIZE, SIZE_MINIMIZED, 0);
        }
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        if (w->minimized) {
            w->minimized = false;
            w->reported = false;
            reportGeometry(w);
        }
        break;
    // Enters the same path as a system menu close: WM_SYSCOMMAND, then WM_CLOSE, then
    // destroyWindow. The procedure can step in at each message.
    case SDL_WINDOWEVENT_CLOSE: sendMessage(w, WM_SYSCOMMAND, SC_CLOSE, 0); break;
    default: break;
    }
}

// Conversion can run window procedures, and those may call peekMessage again; the buffers are
// therefore local, and a nested call works on its own.
void pumpSdlEvents() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    SDL_PumpEvents();
    // Take every waiting event in order; what is not for the windows goes
    // back, in its own order, for its own readers.
    std::vector<SDL_Event> pending(64);
    std::vector<SDL_Event> others;
    for (;;) {
        int n = SDL_PeepEvents(pending.data(), int(pending.size()), SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        if (n <= 0) break;
        for (int i = 0; i < n; ++i) {
            const SDL_Event& e = pending[size_t(i)];
            switch (e.type) {
            case SDL_WINDOWEVENT: convertWindowEvent(e.window); break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: convertKey(e.key); break;
            case SDL_TEXTINPUT: convertText(e.text); break;
            case SDL_MOUSEMOTION:
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            case SDL_MOUSEWHEEL: convertMouse(e); break;
            case SDL_QUIT: break;  // closing comes as the window's close message
            default: others.push_back(e); break;
            }
        }
    }
    // Put back only after the loop has emptied the queue; doing it inside would fetch the same
    // events again without end.
    for (SDL_Event& e : others) SDL_PeepEvents(&e, 1, SDL_ADDEVENT, 0, 0);
}

}  // namespace

// Refuses a missing name, a missing procedure or a name already taken. Names are therefore unique,
// which lets createWindowEx search without stopping at the first match.
bool registerClassEx(const WNDCLASSEX& wc) {
    if (!wc.lpszClassName || !wc.lpfnWndProc || isClassRegistered(wc.lpszClassName)) return false;
    ClassRecord r;
    r.wc = wc;
    r.name = wc.lpszClassName;
    r.wc.lpszClassName = nullptr;
    classes().push_back(r);
    return true;
}

bool isClassRegistered(const char* className) {
    if (!className) return false;
    for (const ClassRecord& c : classes())
        if (c.name == className) return true;
    return false;
}

// Returns null for an unregistered class or when SDL fails. A default x replaces y as well, and a
// default width replaces height as well, with 0.
HWND createWindowEx(uint32_t exStyle, const char* className, const char* title, uint32_t style, int32_t x,
                    int32_t y, int32_t width, int32_t height) {
    const ClassRecord* cls = nullptr;
    for (const ClassRecord& c : classes())
        if (className && c.name == className) cls = &c;
    if (!cls || !ensureVideo()) return nullptr;
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) width = height = 0;
    auto* w = new WindowRecord;
    w->cls = cls;
    w->style = style;
    w->exStyle = exStyle;
    w->outer = {x, y, x + std::max(0, width), y + std::max(0, height)};
    RECT c = clientOnScreen(w);
    // Created hidden, so that the WM_CREATE handler can still set it up before WS_VISIBLE brings
    // it on screen.
    uint32_t flags = SDL_WINDOW_HIDDEN;
    if ((style & WS_CAPTION) != WS_CAPTION) flags |= SDL_WINDOW_BORDERLESS;
    if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    w->sdl = SDL_CreateWindow(title ? title : "", c.left, c.top, std::max(1, c.right - c.left),
                              std::max(1, c.bottom - c.top), flags);
    if (!w->sdl) {
        delete w;
        return nullptr;
    }
    w->sdlId = SDL_GetWindowID(w->sdl);
    // Listed before WM_CREATE, because sendMessage ignores a handle that isLive cannot find.
    windows().push_back(w);
    sendMessage(w, WM_CREATE, 0, 0);
    if (style & WS_VISIBLE) showWindow(w, SW_SHOWNORMAL);
    return w;
}

bool destroyWindow(HWND w) {
    if (!isLive(w) || w->desktop) return false;
    // Sent while the window is still listed, so the handler can still query it and send it
    // messages.
    sendMessage(w, WM_DESTROY, 0, 0);
    auto& ws = windows();
    ws.erase(std::remove(ws.begin(), ws.end(), w), ws.end());
    auto& q = queue();
    // Queued messages hold the raw handle, which would dangle after the delete.
    q.erase(std::remove_if(q.begin(), q.end(), [w](const MSG& m) { return m.hwnd == w; }), q.end());
    // Drop the SDL events still waiting for it.
    uint32_t id = w->sdlId;
    SDL_PumpEvents();
    std::vector<SDL_Event> keep;
    SDL_Event e;
    // Left in SDL's queue, input for the dead window would fall back to another one in windowOf.
    // The type range also takes in events without a case below; they get id 0, which SDL does not
    // give to a window, and are kept.
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_MOUSEWHEEL) == 1) {
        uint32_t wid = e.type == SDL_WINDOWEVENT ? e.window.windowID
                       : (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) ? e.key.windowID
                       : e.type == SDL_TEXTINPUT ? e.text.windowID
                       : e.type == SDL_MOUSEMOTION ? e.motion.windowID
                       : (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) ? e.button.windowID
                       : e.type == SDL_MOUSEWHEEL ? e.wheel.windowID
                                                  : 0;
        if (wid != id) keep.push_back(e);
    }
    for (SDL_Event& k : keep) SDL_PeepEvents(&k, 1, SDL_ADDEVENT, 0, 0);
    SDL_DestroyWindow(w->sdl);
    delete w;
    // The next window shown then counts as a fresh activation and gets WM_ACTIVATEAPP.
    if (windows().empty()) applicationActive = false;
    return true;
}

bool isWindow(HWND w) { return isLive(w) && !w->desktop; }

// Changes the record alone. A new style reaches SDL at the next setWindowPos, and until then the
// outer rectangle stays while the client area computed from it may change with the frame. An
// unknown index changes nothing and returns 0.
intptr_t setWindowLongPtr(HWND w, int index, intptr_t value) {
    if (!isWindow(w)) return 0;
    intptr_t old = getWindowLongPtr(w, index);
    switch (index) {
    case GWL_STYLE: w->style = uint32_t(value); break;
    case GWL_EXSTYLE: w->exStyle = uint32_t(value); break;
    case GWL_USERDATA: w->userData = value; break;
    default: return 0;
    }
    return old;
}

intptr_t getWindowLongPtr(HWND w, int index) {
    if (!isWindow(w)) return 0;
    switch (index) {
    case GWL_STYLE: return intptr_t(w->style);
    case GWL_EXSTYLE: return intptr_t(w->exStyle);
    case GWL_USERDATA: return w->userData;
    default: return 0;
    }
}

// Ignores the insert-after handle; whether the window stays on top comes from WS_EX_TOPMOST in
// placeSdlWindow.
bool setWindowPos(HWND w, HWND, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags) {
    if (!isWindow(w)) return false;
    if (!(flags & SWP_NOSIZE) && isFramed(w)) {
        MINMAXINFO info;
        info.ptMinTrackSize = {112, 27};
        info.ptMaxTrackSize = {desktopWidth() + 12, desktopHeight() + 12};
        // The handler edits info in place through the pointer in lParam, so the defaults above
        // stand for whatever it leaves alone.
        sendMessage(w, WM_GETMINMAXINFO, 0, LPARAM(&info));
        if (!isLive(w)) return false;
        // std::clamp needs its lower bound not above its upper one, so the minimum wins when the
        // limits conflict.
        width = std::clamp(width, info.ptMinTrackSize.x, std::max(info.ptMinTrackSize.x, info.ptMaxTrackSize.x));
        height = std::clamp(height, info.ptMinTrackSize.y, std::max(info.ptMinTrackSize.y, info.ptMaxTrackSize.y));
        // SDL's limit applies to the client area. The default height of 27 minus 23 at the top and
        // 4 at the bottom leaves 0, raised to 1. It is set before placeSdlWindow, since SDL holds
        // new sizes to it.
        RECT f = frameOf(w->style, w->exStyle);
        if (w->sdl)
            SDL_SetWindowMinimumSize(w->sdl, std::max(1, info.ptMinTrackSize.x - f.left - f.right),
                                     std::max(1, info.ptMinTrackSize.y - f.top - f.bottom));
    } else if (w->sdl) {
        SDL_SetWindowMinimumSize(w->sdl, 1, 1);
    }
    // Moving keeps the old size, and sizing then measures from the possibly new corner. {10, 10,
    // 110, 60} moved to (20, 20) becomes {20, 20, 120, 70}, and a size of 200 by 100 makes it {20,
    // 20, 220, 120}.
    if (!(flags & SWP_NOMOVE)) {
        int32_t ow = w->outer.right - w->outer.left, oh = w->outer.bottom - w->outer.top;
        w->outer = {x, y, x + ow, y + oh};
    }
    if (!(flags & SWP_NOSIZE)) {
        w->outer.right = w->outer.left + std::max(0, width);
        w->outer.bottom = w->outer.top + std::max(0, height);
    }
    placeSdlWindow(w);
    reportGeometry(w);
    return true;
}

// Returns whether the window was visible before, not whether the call worked. Commands other than
// hide and minimize show the window in its restored state.
bool showWindow(HWND w, int command) {
    if (!isWindow(w)) return false;
    bool wasVisible = w->visible;
    switch (command) {
    case SW_HIDE:
        SDL_HideWindow(w->sdl);
        w->visible = false;
        w->style &= ~WS_VISIBLE;
        break;
    case SW_MINIMIZE:
        SDL_MinimizeWindow(w->sdl);
        if (!w->minimized) {
            w->minimized = true;
            sendMessage(w, WM_SIZE, SIZE_MINIMIZED, 0);
        }
        break;
    default:
        SDL_ShowWindow(w->sdl);
        // X must take in the mapping, and the place and size given while the
        // window was hidden, before anything draws into it: a window surface
        // made first (a presentation at once) leaves the window in the
        // screen's corner. The events stay queued for the message pump.
        SDL_PumpEvents();
        w->visible = true;
        w->style |= WS_VISIBLE;
        if (w->minimized) {
            SDL_RestoreWindow(w->sdl);
            w->minimized = false;
            // Forces reportGeometry to send WM_SIZE and WM_MOVE although the size may equal the
            // one before minimizing.
            w->reported = false;
        }
        reportGeometry(w);
        if (!isLive(w)) return wasVisible;
        invalidateRect(w, nullptr, true);
        // Showing a window activates the application.
        setApplicationActive(true);
        break;
    }
    return wasVisible;
}

// Paints at once by calling the procedure, ahead of anything queued, provided that the window is
// visible and marked invalid.
bool updateWindow(HWND w) {
    if (!isWindow(w)) return false;
    if (w->invalid && w->visible) sendMessage(w, WM_PAINT, 0, 0);
    return true;
}

bool adjustWindowRectEx(RECT* rect, uint32_t style, bool, uint32_t exStyle) {
    if (!rect) return false;
    // Grows a wanted client area to an outer one: {0, 0, 640, 480} with caption and thick frame
    // becomes {-4, -23, 644, 484}. The menu argument adds nothing.
    RECT f = frameOf(style, exStyle);
    rect->left -= f.left;
    rect->top -= f.top;
    rect->right += f.right;
    rect->bottom += f.bottom;
    return true;
}

bool getClientRect(HWND w, RECT* rect) {
    if (!isLive(w) || !rect) return false;
    if (w->desktop) {
        *rect = {0, 0, desktopWidth(), desktopHeight()};
        return true;
    }
    // The record keeps its normal outer rectangle while minimized, so the empty client area has to
    // be answered here.
    if (w->minimized) {
        *rect = {};
        return true;
    }
    RECT c = clientOnScreen(w);
    *rect = {0, 0, c.right - c.left, c.bottom - c.top};
    return true;
}

bool getWindowRect(HWND w, RECT* rect) {
    if (!isLive(w) || !rect) return false;
    if (w->desktop) return getClientRect(w, rect);
    *rect = w->outer;
    return true;
}

bool clientToScreen(HWND w, POINT* p) {
    if (!isLive(w) || !p) return false;
    if (w->desktop) return true;
    RECT c = clientOnScreen(w);
    p->x += c.left;
    p->y += c.top;
    return true;
}

bool screenToClient(HWND w, POINT* p) {
    if (!isLive(w) || !p) return false;
    if (w->desktop) return true;
    RECT c = clientOnScreen(w);
    p->x -= c.left;
    p->y -= c.top;
    return true;
}

HWND getDesktopWindow() { return &desktopRecord(); }

// The rectangle is ignored and the whole window is marked. An erase request sticks until painted
// or validated, even if a later call passes false.
bool invalidateRect(HWND w, const RECT*, bool erase) {
    if (!isWindow(w)) return false;
    w->invalid = true;
    w->erase = w->erase || erase;
    return true;
}

bool validateRect(HWND w, const RECT*) {
    if (!isWindow(w)) return false;
    w->invalid = false;
    w->erase = false;
    return true;
}

// Only marks the window; painting waits for updateWindow or peekMessage, whatever the other flags
// say.
bool redrawWindow(HWND w, const RECT* rect, void*, uint32_t flags) {
    if (!isWindow(w)) return false;
    if (flags & (RDW_INVALIDATE | RDW_FRAME)) invalidateRect(w, rect, (flags & RDW_ERASE) != 0);
    return true;
}

bool drawMenuBar(HWND w) { return isWindow(w); }
HMENU getMenu(HWND) { return nullptr; }

// Returns the first queued message that passes both filters, leaving earlier ones that do not in
// place. A null window matches messages of any window, and a zero range matches any message.
bool peekMessage(MSG* msg, HWND w, uint32_t filterMin, uint32_t filterMax, uint32_t remove) {
    if (!msg) return false;
    pumpSdlEvents();
    auto matches = [&](const MSG& m) {
        if (w && m.hwnd != w) return false;
        if (filterMin == 0 && filterMax == 0) return true;
        return m.message >= filterMin && m.message <= filterMax;
    };
    auto& q = queue();
    for (auto it = q.begin(); it != q.end(); ++it) {
        if (!matches(*it)) continue;
        *msg = *it;
        // Erasing invalidates the deque's iterators, which is harmless because the loop is left at
        // once.
        if (remove & PM_REMOVE) q.erase(it);
        return true;
    }
    // Painting comes last, when nothing else is waiting.
    for (WindowRecord* r : windows()) {
        if (!r->invalid || !r->visible || r->minimized) continue;
        MSG m;
        m.hwnd = r;
        m.message = WM_PAINT;
        m.time = getTickCount();
        if (!matches(m)) continue;
        *msg = m;
        return true;
    }
    return false;
}

// Reports a key press but posts no WM_CHAR, since characters already arrive from SDL's text input
// through convertText.
bool translateMessage(const MSG* msg) {
    return msg && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN);
}

// A null window is accepted; such a message is found only by a peekMessage that does not filter by
// window.
bool postMessage(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (w && !isWindow(w)) return false;
    post(w, message, wParam, lParam, getTickCount());
    return true;
}

// Calls the procedure directly and returns its result. On return w may have been deleted, so
// callers must check isLive before touching the record again.
LRESULT sendMessage(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (!isWindow(w) || !w->cls) return 0;
    return w->cls->wc.lpfnWndProc(w, message, wParam, lParam);
}

LRESULT defWindowProc(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (!isWindow(w)) return 0;
    switch (message) {
    case WM_PAINT:
        if (w->erase) {
            // Cleared before the erase message goes out, so a procedure that paints again from
            // inside it does not erase twice.
            w->erase = false;
            sendMessage(w, WM_ERASEBKGND, 0, 0);
            if (!isLive(w)) return 0;
        }
        // Without this, peekMessage would keep returning WM_PAINT for a window whose procedure
        // leaves painting to this default.
        w->invalid = false;
        return 0;
    case WM_CLOSE: destroyWindow(w); return 0;
    case WM_SETCURSOR:
        if (loWord(uintptr_t(lParam)) == HTCLIENT) {
            // A class without a cursor passes null here, which hides the pointer over its client
            // area.
            setCursor(w->cls ? w->cls->wc.hCursor : nullptr);
            return 1;
        }
        return 0;
    case WM_SYSKEYDOWN:
        if (wParam == vk::F4 && (lParam & KF_ALTDOWN)) sendMessage(w, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SYSKEYUP:
        if (wParam == vk::MENU && altAlone) {
            altAlone = false;
            sendMessage(w, WM_SYSCOMMAND, SC_KEYMENU, 0);
        }
        return 0;
    case WM_SYSCOMMAND:
        // Win32 reserves the low four bits of the command for the system, so they are masked off
        // before comparing.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: sendMessage(w, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: showWindow(w, SW_MINIMIZE); break;
        default: break;
        }
        return 0;
    default: return 0;
    }
}

// Remembers the cursor even before video has started, but touches SDL only once it is running.
// Only shown or hidden matters; the cursor's shape is not set.
HCURSOR setCursor(HCURSOR cursor) {
    HCURSOR old = currentCursor;
    currentCursor = cursor;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(cursor ? SDL_ENABLE : SDL_DISABLE);
    return old;
}

bool isCursorShown() { return currentCursor != nullptr; }

HCURSOR loadCursor(HINSTANCE, const char* name) {
    // Matches the arrow by address or by text. Other names give null, which setCursor takes as
    // hiding the pointer.
    return name == IDC_ARROW || (name && std::strcmp(name, IDC_ARROW) == 0) ? const_cast<char*>(IDC_ARROW) : nullptr;
}

HICON loadIcon(HINSTANCE, const char* name) {
    static const char icon[] = "icon";
    return name ? const_cast<char*>(icon) : nullptr;
}

void* getStockObject(int index) {
    // Gives each index from 0 to 4 a distinct address to serve as a handle. The memory is static,
    // so callers must not free it.
    static int brushes[5];
    return index >= 0 && index < 5 ? &brushes[index] : nullptr;
}

int32_t desktopWidth() {
    SDL_DisplayMode m;
    // Measures the first display, starting video if needed. On failure the result is 0, which
    // makes setWindowPos's default maximum width 12; its std::max then falls back to the minimum
    // of 112.
    if (ensureVideo() && SDL_GetDesktopDisplayMode(0, &m) == 0) return m.w;
    return 0;
}

int32_t desktopHeight() {
    SDL_DisplayMode m;
    if (ensureVideo() && SDL_GetDesktopDisplayMode(0, &m) == 0) return m.h;
    return 0;
}

SDL_Window* sdlWindow(HWND w) { return isWindow(w) ? w->sdl : nullptr; }
uint32_t sdlWindowId(HWND w) { return isWindow(w) ? w->sdlId : 0; }
int windowCount() { return int(windows().size()); }
// Indices follow creation order and shift down when an earlier window is destroyed; out of range
// gives null.
HWND windowAt(int index) { return index >= 0 && index < windowCount() ? windows()[size_t(index)] : nullptr; }

}  // namespace platform
