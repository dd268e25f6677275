/*
 * Drives the window layer with synthetic SDL events and direct calls, and checks the Win32-style
 * messages that result. Messages arrive by two paths: sent ones go straight to recordingProc,
 * which logs them in the shared vector, while queued ones are collected by pump, which returns
 * them without dispatching. A test that wants a queued message handled therefore passes it to
 * defWindowProc itself. SetUp gives each test a new window, an emptied queue and an empty log.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "platform/ticks.h"
#include "platform/win32_user.h"

using namespace platform;

namespace {

struct Seen {
    uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
};
constexpr uint32_t WM_USER_TEST = 0x0401;
// In order of arrival. A pointer carried in lParam is kept as a bare number and must not be
// followed after the call.
std::vector<Seen> sent;
// When true, recordingProc swallows WM_CLOSE and the window survives; when false, the message goes
// on to the default handling.
bool handleClose = false;

// Logs before it handles, so messages sent from within the default handling come after the one
// that caused them.
LRESULT recordingProc(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
    sent.push_back({message, wParam, lParam});
    if (message == WM_GETMINMAXINFO) {
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {300, 200};
        return 0;
    }
    if (message == WM_CLOSE && handleClose) return 0;
    return defWindowProc(w, message, wParam, lParam);
}

class Win32UserTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The class stays registered between tests, as TearDown destroys only the window.
        if (!isClassRegistered("testClass")) {
            WNDCLASSEX wc;
            wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
            wc.lpfnWndProc = &recordingProc;
            wc.hCursor = loadCursor(nullptr, IDC_ARROW);
            wc.lpszClassName = "testClass";
            ASSERT_TRUE(registerClassEx(wc));
        }
        sent.clear();
        handleClose = false;
        window = createWindowEx(0, "testClass", "test", WS_POPUP, 0, 0, 0, 0);
        ASSERT_NE(window, nullptr);
        MSG m;
        // The loop relies on no paint being pending, since WM_PAINT comes back until validated;
        // the window is still 0 by 0 and has not been shown.
        while (peekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
        sent.clear();
    }
    void TearDown() override {
        // A test may already have closed its window.
        if (isWindow(window)) destroyWindow(window);
    }

    // Pushes an SDL event at the window and takes the messages it becomes.
    std::vector<MSG> pump(SDL_Event e) {
        SDL_PushEvent(&e);
        std::vector<MSG> out;
        MSG m;
        while (peekMessage(&m, window, 0, 0, PM_REMOVE)) {
            // Without validating, the same paint would be handed out again and the loop would not
            // end. Paints are left out of the result, so tests can count the other messages
            // exactly.
            if (m.message == WM_PAINT) {
                validateRect(window, nullptr);
                continue;
            }
            out.push_back(m);
        }
        return out;
    }
    // The modifier state travels in the event itself, so a test passes mod instead of pushing a
    // press of the modifier key. A nonzero repeat marks an auto-repeated press.
    SDL_Event key(bool down, SDL_Scancode sc, SDL_Keycode sym, uint16_t mod = 0, uint8_t repeat = 0) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = sdlWindowId(window);
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat;
        e.key.keysym.scancode = sc;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        return e;
    }

    HWND window = nullptr;
};

TEST_F(Win32UserTest, PlacingSendsSizeAndMoveAtOnceAndHoldsFramedWindowsToTheirMinimum) {
    setWindowLongPtr(window, GWL_STYLE, WS_OVERLAPPEDWINDOW);
    RECT outer{0, 0, 640, 480};
    // Grows the wanted client area by the frame, so left and top turn negative and the outer size
    // is the difference of the edges.
    adjustWindowRectEx(&outer, WS_OVERLAPPEDWINDOW, false, 0);
    ASSERT_TRUE(setWindowPos(window, nullptr, 40, 30, outer.right - outer.left, outer.bottom - outer.top,
                             SWP_NOZORDER | SWP_NOACTIVATE));
    // Sent during the call, before it returns: the minimum query, then size
    // and move of the client area.
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[0].message, uint32_t(WM_GETMINMAXINFO));
    RECT client;
    getClientRect(window, &client);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    EXPECT_EQ(sent[1].message, uint32_t(WM_SIZE));
    EXPECT_EQ(sent[1].lParam, makeLParam(640, 480));
    EXPECT_EQ(sent[2].message, uint32_t(WM_MOVE));
    POINT origin{0, 0};
    clientToScreen(window, &origin);
    EXPECT_EQ(sent[2].lParam, makeLParam(origin.x, origin.y));
    // The outer edge is at 40 and outer.left is minus the frame's width: with a frame of 8, the
    // client area would start at 48.
    EXPECT_EQ(origin.x, 40 - outer.left);

    // Smaller than the minimum tracking size the procedure gave.
    sent.clear();
    // SWP_NOMOVE makes the call ignore the position 0, 0. The limit applies to the outer size,
    // hence getWindowRect below.
    setWindowPos(window, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER);
    RECT r;
    getWindowRect(window, &r);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(r.bottom - r.top, 200);
}

TEST_F(Win32UserTest, KeysBecomeVirtualKeysWithExtendedRepeatAndAltBits) {
    setWindowPos(window, nullptr, 0, 0, 200, 100, SWP_NOZORDER);
    // The extended flag tells apart keys that share a virtual key: keypad 7 without Num Lock and
    // the Home key both give HOME, but only the latter sets it.
    struct Case {
        SDL_Scancode sc;
        SDL_Keycode sym;
        uint16_t mod;
        uint32_t vkey;
        bool extended;
    };
    const Case cases[] = {
        {SDL_SCANCODE_A, SDLK_a, 0, 'A', false},
        {SDL_SCANCODE_7, SDLK_7, 0, '7', false},
        {SDL_SCANCODE_KP_7, SDLK_KP_7, 0, vk::HOME, false},           // Num Lock off
        {SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NUM, vk::NUMPAD0 + 7, false},
        {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, 0, vk::DELETE_, false},
        {SDL_SCANCODE_HOME, SDLK_HOME, 0, vk::HOME, true},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0, vk::RETURN, true},
        {SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, 0, vk::DIVIDE, true},
        {SDL_SCANCODE_RCTRL, SDLK_RCTRL, 0, vk::CONTROL, true},
        {SDL_SCANCODE_LCTRL, SDLK_LCTRL, 0, vk::CONTROL, false},
        {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, 0, vk::RSHIFT, false},
        {SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, 0, vk::OEM_1, false},
        {SDL_SCANCODE_F12, SDLK_F12, 0, vk::F12, false},
    };
    for (const Case& c : cases) {
        auto down = pump(key(true, c.sc, c.sym, c.mod));
        ASSERT_EQ(down.size(), 1u) << c.sc;
        EXPECT_EQ(down[0].message, uint32_t(WM_KEYDOWN)) << c.sc;
        EXPECT_EQ(down[0].wParam, c.vkey) << c.sc;
        EXPECT_EQ((down[0].lParam & KF_EXTENDED) != 0, c.extended) << c.sc;
        // A fresh press has neither bit: KF_REPEAT would say the key was already down, KF_UP that
        // it is a release.
        EXPECT_EQ(down[0].lParam & (KF_REPEAT | KF_UP), 0) << c.sc;
        auto up = pump(key(false, c.sc, c.sym, c.mod));
        ASSERT_EQ(up.size(), 1u);
        EXPECT_EQ(up[0].message, uint32_t(WM_KEYUP));
        // A release always says the key was down before.
        EXPECT_EQ(up[0].lParam & (KF_REPEAT | KF_UP), KF_REPEAT | KF_UP);
    }
    auto repeated = pump(key(true, SDL_SCANCODE_A, SDLK_a, 0, 1));
    ASSERT_EQ(repeated.size(), 1u);
    EXPECT_NE(repeated[0].lParam & KF_REPEAT, 0);

    // Right Alt, and keys typed while Alt is held, are system keys.
    auto alt = pump(key(true, SDL_SCANCODE_RALT, SDLK_RALT, KMOD_RALT));
    ASSERT_EQ(alt.size(), 1u);
    EXPECT_EQ(alt[0].message, uint32_t(WM_SYSKEYDOWN));
    EXPECT_EQ(alt[0].wParam, vk::MENU);
    EXPECT_NE(alt[0].lParam & KF_EXTENDED, 0);
    // No Alt press comes before this; the modifier in the event is enough to make it a system key.
    auto withAlt = pump(key(true, SDL_SCANCODE_X, SDLK_x, KMOD_LALT));
    ASSERT_EQ(withAlt.size(), 1u);
    EXPECT_EQ(withAlt[0].message, uint32_t(WM_SYSKEYDOWN));
    EXPECT_NE(withAlt[0].lParam & KF_ALTDOWN, 0);
}

TEST_F(Win32UserTest, MessageTimesComeFromTheTickCount) {
    uint32_t before = getTickCount();
    auto msgs = pump(key(true, SDL_SCANCODE_B, SDLK_b));
    uint32_t after = getTickCount();
    ASSERT_EQ(msgs.size(), 1u);
    // Unsigned differences survive a wrap of the count: with before at 0xFFFFFFFE, a time of 1 and
    // after at 3, this compares 3 with 5. A time earlier than before would become huge and fail.
    EXPECT_LE(msgs[0].time - before, after - before);
}

TEST_F(Win32UserTest, MouseButtonsDoubleClicksAndWheel) {
    setWindowPos(window, nullptr, 50, 60, 200, 100, SWP_NOZORDER);
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = sdlWindowId(window);
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.clicks = 2;
    e.button.x = -3;  // captured outside the window
    e.button.y = 7;
    auto dbl = pump(e);
    ASSERT_EQ(dbl.size(), 1u);
    EXPECT_EQ(dbl[0].message, uint32_t(WM_RBUTTONDBLCLK));
    // Each coordinate is a 16-bit half of lParam, so -3 is held as 0xFFFD and needs the cast to
    // regain its sign.
    EXPECT_EQ(int16_t(loWord(uintptr_t(dbl[0].lParam))), -3);
    EXPECT_EQ(int16_t(hiWord(uintptr_t(dbl[0].lParam))), 7);
    // SDL goes on counting clicks, but a third one is an ordinary press again, not another double
    // click.
    e.button.clicks = 3;
    auto third = pump(e);
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(third[0].message, uint32_t(WM_RBUTTONDOWN));

    SDL_Event w{};
    w.type = SDL_MOUSEWHEEL;
    w.wheel.windowID = sdlWindowId(window);
    w.wheel.y = -1;
    w.wheel.preciseY = -1.0f;
    // Relative to the window, which stands at 50, 60, so the message should carry 60, 80.
    w.wheel.mouseX = 10;
    w.wheel.mouseY = 20;
    auto wheel = pump(w);
    ASSERT_EQ(wheel.size(), 1u);
    EXPECT_EQ(wheel[0].message, uint32_t(WM_MOUSEWHEEL));
    EXPECT_EQ(int16_t(hiWord(wheel[0].wParam)), -WHEEL_DELTA);
    // Screen coordinates.
    EXPECT_EQ(int16_t(loWord(uintptr_t(wheel[0].lParam))), 60);
    EXPECT_EQ(int16_t(hiWord(uintptr_t(wheel[0].lParam))), 80);
}

TEST_F(Win32UserTest, MotionAsksForTheCursorFirst) {
    setWindowPos(window, nullptr, 0, 0, 200, 100, SWP_NOZORDER);
    // Hidden first, so that the cursor showing later is the work of the WM_SETCURSOR handling.
    setCursor(nullptr);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = sdlWindowId(window);
    e.motion.x = 5;
    e.motion.y = 6;
    // Drops what placing the window sent, so that the count below covers the motion alone.
    sent.clear();
    auto msgs = pump(e);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].message, uint32_t(WM_SETCURSOR));
    EXPECT_EQ(loWord(uintptr_t(sent[0].lParam)), HTCLIENT);
    // The default handling shows the class cursor again.
    EXPECT_TRUE(isCursorShown());
    // WM_SETCURSOR was sent rather than queued, so pump returns just the move.
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].message, uint32_t(WM_MOUSEMOVE));
}

TEST_F(Win32UserTest, CloseGoesThroughTheProcedureAndAltF4ClosesToo) {
    setWindowPos(window, nullptr, 0, 0, 200, 100, SWP_NOZORDER);
    handleClose = true;
    sent.clear();
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    e.window.windowID = sdlWindowId(window);
    // The returned messages are not needed, as the close request is checked in the log of sent
    // ones.
    pump(e);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].message, uint32_t(WM_SYSCOMMAND));
    EXPECT_EQ(sent[1].message, uint32_t(WM_CLOSE));
    EXPECT_TRUE(isWindow(window));

    // Unhandled, the default closes the window.
    handleClose = false;
    auto msgs = pump(key(true, SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT));
    ASSERT_EQ(msgs.size(), 1u);
    defWindowProc(window, msgs[0].message, msgs[0].wParam, msgs[0].lParam);
    EXPECT_FALSE(isWindow(window));
}

TEST_F(Win32UserTest, PaintIsHandedOutLastUntilValidated) {
    setWindowPos(window, nullptr, 0, 0, 200, 100, SWP_NOZORDER);
    showWindow(window, SW_SHOWNORMAL);
    postMessage(window, WM_USER_TEST, 0, 0);
    // Read directly, because pump would validate the paint and leave it out.
    MSG m;
    ASSERT_TRUE(peekMessage(&m, window, 0, 0, PM_REMOVE));
    // Posted after the window was shown, yet it comes out before the paint.
    EXPECT_EQ(m.message, WM_USER_TEST);
    ASSERT_TRUE(peekMessage(&m, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, uint32_t(WM_PAINT));
    // Still there until the default handling validates, erasing first.
    ASSERT_TRUE(peekMessage(&m, window, 0, 0, PM_REMOVE));
    sent.clear();
    defWindowProc(window, WM_PAINT, 0, 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].message, uint32_t(WM_ERASEBKGND));
    EXPECT_FALSE(peekMessage(&m, window, 0, 0, PM_REMOVE));
}

TEST_F(Win32UserTest, MinimisingEmptiesTheClientRectangle) {
    setWindowPos(window, nullptr, 0, 0, 200, 100, SWP_NOZORDER);
    showWindow(window, SW_MINIMIZE);
    ASSERT_FALSE(sent.empty());
    // Looks only at the last message, so others may precede it.
    EXPECT_EQ(sent.back().message, uint32_t(WM_SIZE));
    EXPECT_EQ(sent.back().wParam, SIZE_MINIMIZED);
    RECT r;
    getClientRect(window, &r);
    EXPECT_EQ(r.right, 0);
    EXPECT_EQ(r.bottom, 0);
}

}  // namespace
