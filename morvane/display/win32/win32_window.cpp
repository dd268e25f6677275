/*
 * Owns one native window and turns its messages into engine events. Messages arrive either from
 * the queue through processEvents, which keeps their time, or straight from the system through
 * windowProc, and both paths meet in handleMessage. From there keys and mouse go to the event
 * manager, while size, paint and display changes go to the attached display, which rebuilds or
 * repaints its buffers. Three pieces of state steer this: the style (full screen or not), the
 * active flag, without which no key or mouse event is sent, and the mode change guard, which holds
 * back rebuilding and repainting while the window itself is being changed.
 */
#include "morvane/display/win32/win32_window.h"

#include <algorithm>

#include "morvane/core/application.h"
#include "morvane/core/log.h"
#include "morvane/display/display_events.h"
#include "morvane/event/key_codes.h"
#include "morvane/event/key_events.h"
#include "morvane/render/render.h"
#include "morvane/time/profile.h"
#include "morvane/time/time_manager.h"
#include "platform/gdi.h"

using namespace platform;

String Win32WindowDisplay::preferredRenderName(bool) { return String("software"); }

// A missing device is refused as well as a hardware one.
bool Win32WindowDisplay::canUseRender(bool, RenderDevice* device) { return device && !device->isHardware(); }

namespace {

// Engine time of a message; messages sent straight to the window procedure
// carry no time and are taken as now.
int64_t eventTime(uint32_t time) { return time ? tickToTimeMs(time) : getTimeMs(); }

// Mouse positions are signed: a captured mouse left of or above the window,
// or a screen position on a monitor left of or above the primary one.
Point positionOf(LPARAM lParam) {
    // The cast to 16 bits restores the sign: a low word of 0xFFFB becomes -5, not 65531.
    return Point{int16_t(loWord(uintptr_t(lParam))), int16_t(hiWord(uintptr_t(lParam)))};
}

}  // namespace

Win32Window::Win32Window(const char* title) {
    if (title)
        title_ = title;
    else
        title_ = appTitle + ".  " + appVersion + ", " + appDate;
    eventManager.addDevice(this);
}

Win32Window::~Win32Window() {
    // Taken off the event manager first, so it no longer knows this object while the window is
    // being torn down.
    eventManager.removeDevice(this);
    destroyWindow();
}

bool Win32Window::processEvents() {
    static Profile profile("Win32Window::processEvents");
    ProfileScope section(profile);
    if (!window_) return false;
    bool any = false;
    MSG msg;
    // The window is tested again on each round, because handling a message can destroy it. The
    // filter on the handle leaves messages of other windows in the queue.
    while (window_ && peekMessage(&msg, window_, 0, 0, PM_REMOVE)) {
        any = true;
        translateMessage(&msg);
        // Called directly rather than dispatched by the system, so that the message's own time
        // gets through. The route by windowProc can only pass 0, which eventTime reads as now.
        handleMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam, msg.time);
    }
    return any;
}

LRESULT Win32Window::windowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    // The user data is empty until create stores the object there, so the messages sent while the
    // window is still being created get the default handling.
    auto* self = reinterpret_cast<Win32Window*>(getWindowLongPtr(window, GWL_USERDATA));
    if (!self) return defWindowProc(window, message, wParam, lParam);
    return self->handleMessage(window, message, wParam, lParam, 0);
}

bool Win32Window::create(Size clientSize, Win32WindowDisplay* display, int32_t style, bool hideSystemCursor) {
    // Creating, restyling and showing a window sends size and paint messages at once, from inside
    // those calls. The guard keeps them from reaching a display whose buffers do not fit yet, so
    // the caller has to build the buffers after this returns.
    ModeChangeGuard guard(*this);
    if (!isClassRegistered(windowClassName)) {
        WNDCLASSEX wc;
        // Without CS_DBLCLKS Windows would send plain button presses and the double click messages
        // would never come. The two redraw flags invalidate the whole client area when its width
        // or height changes.
        wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = &Win32Window::windowProc;
        wc.hIcon = loadIcon(nullptr, "0");
        wc.hCursor = loadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = getStockObject(DKGRAY_BRUSH);
        wc.lpszClassName = windowClassName;
        registerClassEx(wc);
    }
    // A window from an earlier call is kept and only gets the new display, cursor setting, style
    // and size.
    if (!window_) {
        window_ = createWindowEx(0, windowClassName, title_.c_str(), WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT);
        if (!window_) {
            MV_FATAL("failed to create window");
            return false;
        }
    }
    display_ = display;
    hideSystemCursor_ = hideSystemCursor ? 1 : 0;
    // Must come before applyStyle, whose messages find this object through the user data.
    setWindowLongPtr(window_, GWL_USERDATA, reinterpret_cast<intptr_t>(this));
    return applyStyle(style, clientSize);
}

// Gives the window its frame, size and place for a style. The size asked for is that of the client
// area; in full screen there is no frame, so it is the size of the whole window.
bool Win32Window::applyStyle(int32_t style, Size clientSize) {
    if (!window_) return false;
    style_ = style;
    uint32_t ws, ex;
    int32_t x, y, width, height;
    if (style == styleFullscreen) {
        ws = WS_POPUP | WS_VISIBLE;
        ex = WS_EX_TOPMOST;
        x = y = 0;
        width = clientSize.width;
        height = clientSize.height;
    } else {
        if (style == styleCaptioned) {
            ws = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
            ex = 0;
        } else {
            ws = WS_OVERLAPPEDWINDOW;
            ex = WS_EX_OVERLAPPEDWINDOW;
        }
        // Starts as the client rectangle and grows by the frame: with 8 pixels on each side, 0 to
        // 800 becomes -8 to 808, a width of 816.
        RECT outer{0, 0, clientSize.width, clientSize.height};
        adjustWindowRectEx(&outer, ws, getMenu(window_) != nullptr, ex);
        width = outer.right - outer.left;
        height = outer.bottom - outer.top;
        HDC desktop = getDC(getDesktopWindow());
        int32_t desktopW = getDeviceCaps(desktop, HORZRES), desktopH = getDeviceCaps(desktop, VERTRES);
        releaseDC(getDesktopWindow(), desktop);
        // Centred on the desktop: 816 on a desktop of 1920 starts at 552. A window larger than the
        // desktop starts at 0, so its top left corner and caption stay in reach.
        x = std::max(0, (desktopW - width) / 2);
        y = std::max(0, (desktopH - height) / 2);
    }
    setWindowLongPtr(window_, GWL_EXSTYLE, intptr_t(ex));
    setWindowLongPtr(window_, GWL_STYLE, intptr_t(ws));
    setWindowPos(window_, nullptr, x, y, width, height, SWP_NOACTIVATE | SWP_NOZORDER);
    // The windowed styles written above lack WS_VISIBLE, so this call is what brings the window
    // up.
    showWindow(window_, SW_SHOWNORMAL);
    updateWindow(window_);
    // Called for its side effect of refreshing clientRect_.
    clientRectOnScreen();
    return true;
}

void Win32Window::resizeClient(Size clientSize) {
    if (!window_) return;
    RECT outer{0, 0, clientSize.width, clientSize.height};
    // The frame is worked out from the styles the window has now, so it fits whichever style was
    // applied last. The position is left alone.
    adjustWindowRectEx(&outer, uint32_t(getWindowLongPtr(window_, GWL_STYLE)), getMenu(window_) != nullptr,
                       uint32_t(getWindowLongPtr(window_, GWL_EXSTYLE)));
    setWindowPos(window_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Window::destroyWindow() {
    if (!window_) return;
    HWND w = window_;
    // Cleared before the system call, which sends further messages: handleMessage then sees no
    // window and leaves them to the default procedure. It also makes a second call harmless.
    window_ = nullptr;
    platform::destroyWindow(w);
}

Rect Win32Window::clientRectOnScreen() {
    if (window_) {
        RECT r;
        getClientRect(window_, &r);
        POINT topLeft{r.left, r.top}, bottomRight{r.right, r.bottom};
        clientToScreen(window_, &topLeft);
        clientToScreen(window_, &bottomRight);
        Rect c{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
        // A minimized window has an empty client area. The last real rectangle is kept then, so
        // that buffers are not sized to nothing.
        if (!c.isEmpty()) clientRect_ = c;
    }
    return clientRect_;
}

LRESULT Win32Window::handleMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, uint32_t time) {
    // Covers the time when the window is being created or destroyed and window_ does not hold its
    // handle.
    if (!window_ || window != window_) return defWindowProc(window, message, wParam, lParam);
    const bool fullscreen = style_ == styleFullscreen;
    switch (message) {
    case WM_MOVE:
        if (!fullscreen) onMove();
        break;
    case WM_SIZE:
        // Minimizing only stops input and drawing; the buffers stay as they are. On restore the
        // window is made active first, then the buffers are rebuilt for the new size.
        if (wParam == SIZE_MINIMIZED) {
            setActive(false);
        } else {
            if (!active_) setActive(true);
            if (!fullscreen) onResize();
        }
        break;
    case WM_PAINT:
        // The break matters: the default procedure validates the painted area, and without that
        // Windows would keep sending WM_PAINT.
        if (!fullscreen) onPaint();
        break;
    case WM_ERASEBKGND:
        if (!fullscreen) onPaint();
        // Says that the background is done, so the class's grey brush is not painted over the
        // picture.
        return 1;
    case WM_CLOSE: {
        DisplayCloseEvent e(display_);
        eventManager.dispatch(e);
        // Returning here keeps the default procedure from destroying the window; what follows is
        // up to the listeners of the event.
        return 0;
    }
    case WM_DESTROY: return 0;
    case WM_ACTIVATEAPP:
        // Keys released while another program has the keyboard are never
        // seen: forget every key held down.
        if (wParam == 0) clearKeysDown(&modifiers_);
        // A window in one of the other styles stays active when the user switches programs. Full
        // screen goes inactive, and builds its buffers anew when the program comes back.
        if (fullscreen) {
            setActive(wParam != 0);
            if (wParam != 0 && !modeChangeGuard_ && display_ && !display_->createBuffers())
                MV_FATAL("Could not create display buffers");
        }
        break;
    case WM_CANCELMODE:
        if (fullscreen) {
            // The suspension begun here lasts until the Alt key is released, in the WM_SYSKEYUP
            // case below.
            altMenuPending_ = 1;
            suspend(true);
        }
        break;
    case WM_SETCURSOR:
        // Only the client area hides the cursor; over the frame the default procedure still shows
        // the sizing arrows. Returning 1 stops it from setting a cursor again.
        if (loWord(uintptr_t(lParam)) == HTCLIENT && hideSystemCursor_) {
            setCursor(nullptr);
            return 1;
        }
        break;
    case WM_GETMINMAXINFO: {
        // The smallest client area the user can drag to is 800 by 600; the frame is added because
        // the limit applies to the whole window.
        RECT outer{0, 0, 800, 600};
        adjustWindowRectEx(&outer, uint32_t(getWindowLongPtr(window, GWL_STYLE)), getMenu(window) != nullptr,
                           uint32_t(getWindowLongPtr(window, GWL_EXSTYLE)));
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {outer.right - outer.left, outer.bottom - outer.top};
        break;
    }
    case WM_DISPLAYCHANGE:
        // The desktop's depth may have changed and the buffers are made in its format, so they are
        // rebuilt even if the size is the same.
        if (!fullscreen && !modeChangeGuard_ && display_ && !display_->createBuffers())
            MV_FATAL("Could not create display buffers");
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: postKeyEvent(uint32_t(wParam), true, time, lParam); break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        if (wParam == vk::MENU && altMenuPending_) {
            // Resumes before the key is posted, since postKeyEvent drops keys while the window is
            // inactive and the release of Alt would be lost.
            suspend(false);
            altMenuPending_ = 0;
        }
        postKeyEvent(uint32_t(wParam), false, time, lParam);
        break;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits itself, so they are masked off: 0xF012, sent when the
        // caption is dragged, becomes 0xF010, SC_MOVE.
        switch (wParam & 0xFFF0) {
        case SC_SIZE:
        case SC_MOVE:
        case SC_MAXIMIZE:
        case SC_SCREENSAVE:
        case SC_MONITORPOWER:
            // Swallowed, so a full screen window can't be moved or resized and the screen saver
            // and monitor power saving do not start.
            if (fullscreen) return 1;
            break;
        // Swallowed in each style; otherwise pressing Alt would open the window menu and hold up
        // the program in the menu's own loop.
        case SC_KEYMENU: return 0;
        default: break;
        }
        break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    case WM_MOUSEWHEEL: dispatchMouse(message, wParam, lParam, time); break;
    default: break;
    }
    return defWindowProc(window, message, wParam, lParam);
}

void Win32Window::dispatchMouse(uint32_t message, WPARAM wParam, LPARAM lParam, uint32_t time) {
    if (!active_) return;
    const int64_t t = eventTime(time);
    Point at = positionOf(lParam);
    switch (message) {
    case WM_MOUSEMOVE: {
        MouseMoveEvent e(t, modifiers_, at);
        eventManager.dispatch(e);
        return;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
        uint8_t button = message == WM_LBUTTONDOWN ? 1 : message == WM_RBUTTONDOWN ? 2 : 3;
        MousePressEvent e(t, button, modifiers_, at);
        eventManager.dispatch(e);
        return;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
        uint8_t button = message == WM_LBUTTONUP ? 1 : message == WM_RBUTTONUP ? 2 : 3;
        MouseReleaseEvent e(t, button, modifiers_, at);
        eventManager.dispatch(e);
        return;
    }
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK: {
        // The second click is a press too, then the double click.
        uint8_t button = message == WM_LBUTTONDBLCLK ? 1 : message == WM_RBUTTONDBLCLK ? 2 : 3;
        // Windows sends the double click message in place of the second press, so without this
        // event a listener would see two releases but one press. Both events carry the same time.
        MousePressEvent press(t, button, modifiers_, at);
        eventManager.dispatch(press);
        MouseDoubleEvent dbl(t, button, modifiers_, at);
        eventManager.dispatch(dbl);
        return;
    }
    case WM_MOUSEWHEEL: {
        POINT p{at.x, at.y};
        // Unlike the other mouse messages, the wheel reports its position in screen coordinates.
        screenToClient(window_, &p);
        // The high word is signed and one notch is 120, so the factor makes notches: 120 gives 1.0
        // and -240 gives -2.0.
        float delta = float(int16_t(hiWord(wParam))) * 0.008333334f;
        MouseWheelEvent e(t, delta, modifiers_, Point{p.x, p.y});
        eventManager.dispatch(e);
        return;
    }
    default: return;
    }
}

// Maps a virtual key to the engine's key code together with the modifier bits it stands for, which
// postKeyEvent sets on a press and clears on a release. A press and its release therefore have to
// yield the same bits. A key not listed keeps the code a new KeyCode starts with.
Win32Window::KeyCode Win32Window::keyCode(uint32_t virtualKey, LPARAM lParam) {
    KeyCode k;
    if (lParam & KF_REPEAT) k.bits = modifier::repeated;
    if (lParam & KF_EXTENDED) {
        k.bits |= modifier::extended;
        // Windows uses one virtual key for two physical ones, and the extended flag tells them
        // apart: the Enter of the keypad, the right Ctrl and Alt, and the separate cursor block.
        // Other extended keys, such as the keypad's divide, drop through to the common tables and
        // keep the extended bit.
        switch (virtualKey) {
        case vk::RETURN: k.code = key::npenter; return k;
        case vk::SHIFT:
        case vk::LSHIFT:
            k.code = key::rshift;
            k.bits |= modifier::rshift;
            return k;
        case vk::CONTROL:
        case vk::LCONTROL:
            k.code = key::rcontrol;
            k.bits |= modifier::rcontrol;
            return k;
        case vk::MENU:
        case vk::LMENU:
            k.code = key::ralt;
            k.bits |= modifier::ralt;
            return k;
        case vk::PRIOR: k.code = key::pgup; return k;
        case vk::NEXT: k.code = key::pgdn; return k;
        case vk::END: k.code = key::end; return k;
        case vk::HOME: k.code = key::home; return k;
        case vk::LEFT: k.code = key::left; return k;
        case vk::UP: k.code = key::up; return k;
        case vk::RIGHT: k.code = key::right; return k;
        case vk::DOWN: k.code = key::down; return k;
        case vk::INSERT: k.code = key::insert; return k;
        case vk::DELETE_: k.code = key::del; return k;
        default: break;
        }
    }
    // Virtual keys for digits and letters equal their ASCII codes, so the A key gives 65 with or
    // without Shift.
    if ((virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z')) {
        k.code = uint8_t(virtualKey);
        return k;
    }
    if (virtualKey >= vk::NUMPAD0 && virtualKey <= vk::NUMPAD0 + 9) {
        // The ten keypad digits are consecutive on both sides: NUMPAD0 + 7 becomes key::numpad0 +
        // 7.
        k.code = uint8_t(key::numpad0 + (virtualKey - vk::NUMPAD0));
        return k;
    }
    if (virtualKey >= vk::F1 && virtualKey <= vk::F12) {
        k.code = uint8_t(key::f1 + (virtualKey - vk::F1));
        return k;
    }
    switch (virtualKey) {
    case vk::BACK: k.code = key::back; break;
    case vk::TAB: k.code = key::tab; break;
    case vk::RETURN: k.code = key::ret; break;
    case vk::SHIFT:
    case vk::LSHIFT:
        k.code = key::lshift;
        k.bits |= modifier::lshift;
        break;
    case vk::RSHIFT:
        k.code = key::rshift;
        k.bits |= modifier::rshift;
        break;
    case vk::CONTROL:
    case vk::LCONTROL:
        k.code = key::lcontrol;
        k.bits |= modifier::lcontrol;
        break;
    case vk::RCONTROL:
        k.code = key::rcontrol;
        k.bits |= modifier::rcontrol;
        break;
    case vk::MENU:
    case vk::LMENU:
        k.code = key::lalt;
        k.bits |= modifier::lalt;
        break;
    case vk::RMENU:
        k.code = key::ralt;
        k.bits |= modifier::ralt;
        break;
    case vk::PAUSE: k.code = key::pause; break;
    case vk::CAPITAL: k.code = key::caps; break;
    case vk::ESCAPE: k.code = key::escape; break;
    case vk::SPACE: k.code = key::space; break;
    case vk::SNAPSHOT: k.code = key::printscr; break;
    // The navigation keys from here to INSERT get this far only without the extended flag, which
    // means the keypad with Num Lock off. The separate cursor block was answered above with codes
    // such as key::pgup.
    case vk::PRIOR: k.code = 153; break;
    case vk::NEXT: k.code = 147; break;
    case vk::END: k.code = 145; break;
    case vk::HOME: k.code = 151; break;
    case vk::LEFT: k.code = 148; break;
    case vk::UP: k.code = 152; break;
    case vk::RIGHT: k.code = 150; break;
    case vk::DOWN: k.code = 146; break;
    case vk::INSERT: k.code = 144; break;
    // Without the extended flag Delete is the keypad's decimal key with Num Lock off, hence the
    // shared code.
    case vk::DELETE_:
    case vk::DECIMAL: k.code = key::decimal; break;
    case vk::MULTIPLY: k.code = key::multiply; break;
    case vk::ADD: k.code = key::add; break;
    case vk::SUBTRACT: k.code = key::subtract; break;
    case vk::DIVIDE: k.code = key::divide; break;
    case vk::NUMLOCK: k.code = key::numlock; break;
    case vk::OEM_1: k.code = key::semicolon; break;
    case vk::OEM_PLUS: k.code = key::equals; break;
    case vk::OEM_COMMA: k.code = key::comma; break;
    case vk::OEM_MINUS: k.code = key::minus; break;
    case vk::OEM_PERIOD: k.code = key::period; break;
    case vk::OEM_2: k.code = key::slash; break;
    case vk::OEM_3: k.code = key::grave; break;
    case vk::OEM_4: k.code = key::lbracket; break;
    case vk::OEM_5: k.code = key::backslash; break;
    case vk::OEM_6: k.code = key::rbracket; break;
    case vk::OEM_7: k.code = key::apostrophe; break;
    default: break;
    }
    return k;
}

void Win32Window::postKeyEvent(uint32_t virtualKey, bool pressed, uint32_t time, LPARAM lParam) {
    // While inactive the modifiers are not updated either. Those held when the program loses the
    // keyboard are forgotten by the WM_ACTIVATEAPP case.
    if (!active_) return;
    KeyCode k = keyCode(virtualKey, lParam);
    const int64_t t = eventTime(time);
    if (pressed) {
        // The modifiers change before the event is made, so a press of left Shift already carries
        // the lshift bit, and its release no longer does.
        modifiers_ = uint16_t(modifiers_ | k.bits);
        uint8_t character = translateKey(k.code, 1, modifiers_);
        KeyPressEvent e(character, k.code, modifiers_, t);
        eventManager.dispatch(e);
    } else {
        modifiers_ = uint16_t(modifiers_ & ~k.bits);
        uint8_t character = translateKey(k.code, 0, modifiers_);
        KeyReleaseEvent e(character, k.code, modifiers_, t);
        eventManager.dispatch(e);
    }
}

void Win32Window::onPaint() {
    if (!modeChangeGuard_ && style_ != styleFullscreen && display_) display_->repaint();
}

// Fits the buffers to the new client area. If that fails, the window is put back to the last size
// that worked and the buffers are tried once more; a second failure is fatal.
void Win32Window::onResize() {
    if (modeChangeGuard_ || style_ == styleFullscreen || !display_) return;
    if (display_->createBuffers()) {
        noteBuffersBuilt();
        return;
    }
    MV_WARNING("recreateBuffers failed - retry last good size");
    // True only once a size has been noted; an empty rectangle offers nothing to go back to.
    if (lastGoodClientRect_.left < lastGoodClientRect_.right) {
        // Back to the size the buffers last fitted, window and all.
        Rect failed = clientRect_;
        // createBuffers reads the rectangle from the window again, but falls back on this one if
        // the window's client area is empty.
        clientRect_ = lastGoodClientRect_;
        {
            // resizeClient sends WM_SIZE from inside the call, which would enter onResize again.
            // The inner block ends the guard before the buffers are built.
            ModeChangeGuard guard(*this);
            resizeClient(Size{lastGoodClientRect_.width(), lastGoodClientRect_.height()});
        }
        if (display_->createBuffers()) {
            noteBuffersBuilt();
            return;
        }
        clientRect_ = failed;
    }
    // The program never carries on without a screen to draw to.
    MV_FATAL("recreateBuffers utterly failed");
}

// Only the stored screen position changes; the buffers depend on the size alone.
void Win32Window::onMove() { clientRectOnScreen(); }

void Win32Window::setActive(bool active) {
    // Only the change from active to inactive asks for a repaint of the client area; setting the
    // same state again does not.
    if (active_ && !active && window_) invalidateRect(window_, nullptr, true);
    active_ = active ? 1 : 0;
}

// Suspensions nest, and only the outermost pair acts: after two calls with true, the first call
// with false merely counts down and the second resumes.
void Win32Window::suspend(bool suspending) {
    if (suspending) {
        if (suspendCount_++ > 0) return;
        setActive(false);
        if (style_ == styleFullscreen && !modeChangeGuard_ && display_) {
            // The GDI surface has to be showing before the menu bar and frame are redrawn, as
            // those are drawn by GDI.
            display_->flipToGDI();
            drawMenuBar(window_);
            redrawWindow(window_, nullptr, nullptr, RDW_FRAME);
        }
        if (window_) invalidateRect(window_, nullptr, true);
        return;
    }
    // A resume without a suspend is ignored, so the count never drops below zero.
    if (suspendCount_ == 0) return;
    if (--suspendCount_ > 0) return;
    if (window_) invalidateRect(window_, nullptr, true);
    if (!modeChangeGuard_ && display_) display_->repaint();
    setActive(true);
}
