/*
 * Feeds made-up SDL events and window messages to a Win32Window backed by a fake display, then
 * checks the events, modifier bits and display calls that come out. The fixture sets up the global
 * event manager before it creates the window and destroys it after the window is gone. A typical
 * test hands input to deliver, reads the results from the recorder, and compares the window's
 * state with the fake's counters. Held keys and the application texts are global, so they are
 * cleared or restored around the tests that touch them. Resize tests queue results in the fake to
 * choose which buffer build fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "tests/morvane/display/display_test_util.h"
#include "morvane/core/application.h"
#include "morvane/display/win32/win32_window.h"
#include "morvane/event/key_codes.h"
#include "morvane/time/time_manager.h"

using namespace platform;
using dtest::deliver;

namespace {

// A display that only counts what the window asks of it.
class FakeDisplay : public Win32WindowDisplay {
public:
    // These stubs give fixed answers. isFullscreen stays false even in the full-screen test, where
    // the style passed to create is what makes the difference.
    void destroy() override {}
    bool setModeRecord(const DisplayMode&) override { return false; }
    bool setMode(int32_t, int32_t, int32_t) override { return false; }
    void getModes(std::vector<const DisplayMode*>&) override {}
    Image* screenImage() override { return nullptr; }
    bool canDraw() override { return false; }
    void flush(const RectList&, const RectList*) override {}
    bool isPageFlipping() override { return false; }
    bool isFullscreen() override { return false; }
    void lockScreen() override {}
    void unlockScreen() override {}
    // Counts the call before choosing its answer, so failed builds are counted too. Queued answers
    // are used from the front, and once the queue is empty a build succeeds: {false, true} fails
    // the first call and passes the second and later ones.
    bool createBuffers() override {
        ++builds;
        if (results.empty()) return true;
        bool r = results.front();
        results.pop_front();
        return r;
    }
    void flipToGDI() override { ++flips; }
    void repaint() override { ++repaints; }

    int builds = 0, flips = 0, repaints = 0;
    // Answers for the coming createBuffers calls, oldest first. Tests assign the whole queue,
    // which also drops answers left from an earlier step.
    std::deque<bool> results;
};

// Gives each test a fresh 800 x 600 window with an empty recorder. If create fails, the ASSERT in
// SetUp skips the test body, but TearDown still runs.
class Win32WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        createManager(eventManager);
        // The key table is global, so a key that another test left down would otherwise still read
        // as held here.
        clearKeysDown();
        ASSERT_TRUE(window.create(Size{800, 600}, &display, Win32Window::styleOverlapped, true));
        // Whatever the window's showing produced.
        eventManager.processEvents();
        // Has to follow processEvents: events still queued at this point would reach the recorder
        // later and upset the exact counts in the tests.
        recorder.clear();
    }
    void TearDown() override {
        // The native window goes first, while the event manager it reports to still exists.
        window.destroyWindow();
        clearKeysDown();
        eventManager.destroy();
    }

    // The key press and release a key gives, checked for one code and the
    // modifier bits the press carries.
    void expectKey(SDL_Scancode sc, SDL_Keycode sym, uint16_t mod, uint8_t code, uint16_t pressBits) {
        // The table test calls this many times over, and the checks for exactly one press and one
        // release need an empty recorder each time.
        recorder.clear();
        deliver({dtest::keyEvent(window.handle(), true, sc, sym, mod),
                 dtest::keyEvent(window.handle(), false, sc, sym, mod)});
        auto presses = recorder.all<KeyPressEvent>();
        auto releases = recorder.all<KeyReleaseEvent>();
        // A failed ASSERT leaves this helper, not the calling test, so the remaining keys are
        // still tried. It also guards the [0] lookups below.
        ASSERT_EQ(presses.size(), 1u) << "scancode " << sc;
        ASSERT_EQ(releases.size(), 1u) << "scancode " << sc;
        EXPECT_EQ(presses[0]->keyCode, code) << "scancode " << sc << " mod " << mod;
        EXPECT_EQ(releases[0]->keyCode, code) << "scancode " << sc;
        // The side, extended and repeat bits; not the either-side summaries or the locks.
        const uint16_t own = uint16_t(~(modifier::shift | modifier::control | modifier::alt | modifier::capsLock |
                                        modifier::numLock));
        // Right Alt, for example, sets 0x1140. Masking out the 0x0040 summary bit leaves 0x1100,
        // which is the 0x0100 | ext of its table row.
        EXPECT_EQ(presses[0]->modifiers & own, pressBits) << "scancode " << sc;
        // A release clears what the key set, the repeat bit included.
        EXPECT_EQ(window.modifiers() & ~0x0600, 0) << "scancode " << sc;
    }

    // Declared before the window, so it is destroyed after it and the pointer given to create
    // stays valid for the window's whole life.
    FakeDisplay display;
    Win32Window window{"test window"};
    dtest::EventRecorder recorder;
};

TEST_F(Win32WindowTest, CreatesAClassedCentredWindowHeldToTheMinimumSize) {
    EXPECT_TRUE(isClassRegistered(Win32Window::windowClassName));
    EXPECT_EQ(SDL_GetWindowTitle(sdlWindow(window.handle())), std::string("test window"));
    Rect client = window.clientRectOnScreen();
    EXPECT_EQ(client.width(), 800);
    EXPECT_EQ(client.height(), 600);
    RECT outer;
    getWindowRect(window.handle(), &outer);
    // Centring uses the outer width, frame included. With a 1920 wide desktop and an 816 wide
    // window, left is (1920 - 816) / 2 = 552; on an 800 wide desktop the result would be -8, which
    // is held to 0.
    EXPECT_EQ(outer.left, std::max(0, (desktopWidth() - (outer.right - outer.left)) / 2));
    EXPECT_TRUE(window.isActive());
    // Creation happens under the mode-change guard: the display was not asked
    // to build buffers for the passing sizes.
    EXPECT_EQ(display.builds, 0);
    EXPECT_FALSE(window.isGuarded());

    // A smaller window is held to an 800 x 600 client area.
    window.create(Size{320, 200}, &display, Win32Window::styleOverlapped, true);
    // Both dimensions are raised. The minimum does not apply to the full-screen style: a later
    // test creates that at 640 x 480 and gets exactly that size.
    client = window.clientRectOnScreen();
    EXPECT_EQ(client.width(), 800);
    EXPECT_EQ(client.height(), 600);
}

TEST(Win32WindowTitle, DefaultTitleIsMadeOfTheApplicationTexts) {
    // These texts are globals shared by the whole program, so the old values are put back at the
    // end.
    String savedTitle = appTitle, savedVersion = appVersion, savedDate = appDate;
    appTitle = "Game";
    appVersion = "v1.02";
    appDate = "Dec 20 2000";
    {
        // No title is passed, so the window composes one from the texts, which therefore have to
        // be set first. It is never created on screen.
        Win32Window w;
        // The parts are joined as title, full stop, two spaces, version, comma, date. The Xvfb
        // test finds its window by a title of this same form, so a change here breaks that search
        // too.
        EXPECT_STREQ(w.title().c_str(), "Game.  v1.02, Dec 20 2000");
    }
    appTitle = savedTitle;
    appVersion = savedVersion;
    appDate = savedDate;
}

// Runs each row through expectKey. Keys that share a meaning must stay distinct: Page Up gives 28
// with the extended bit, keypad 9 gives 153 without it.
TEST_F(Win32WindowTest, EveryListedKeyGivesItsCode) {
    struct Case {
        SDL_Scancode sc;
        SDL_Keycode sym;
        // SDL modifier state placed in the event. The table uses it to switch Num Lock on, which
        // must not change the code: keypad period gives 154 either way.
        uint16_t mod;
        uint8_t code;
        uint16_t bits;  // modifier bits seen on the press
    };
    const uint16_t ext = modifier::extended;
    std::vector<Case> cases = {
        {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0, 8, 0},
        {SDL_SCANCODE_TAB, SDLK_TAB, 0, 9, 0},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, 0, 10, 0},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0, 155, ext},
        {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, 0, 16, 0x0002},
        {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, 0, 17, 0x0004},
        {SDL_SCANCODE_LCTRL, SDLK_LCTRL, 0, 18, 0x0010},
        {SDL_SCANCODE_RCTRL, SDLK_RCTRL, 0, 19, 0x0020 | ext},
        {SDL_SCANCODE_LALT, SDLK_LALT, 0, 20, 0x0080},
        {SDL_SCANCODE_RALT, SDLK_RALT, 0, 21, 0x0100 | ext},
        {SDL_SCANCODE_PAUSE, SDLK_PAUSE, 0, 7, 0},
        {SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, 0, 12, 0},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, 11, 0},
        {SDL_SCANCODE_SPACE, SDLK_SPACE, 0, 32, 0},
        {SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, 0, 6, ext},
        // The navigation block (extended) and the keypad without Num Lock.
        {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, 0, 28, ext},
        {SDL_SCANCODE_KP_9, SDLK_KP_9, 0, 153, 0},
        {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, 0, 29, ext},
        {SDL_SCANCODE_KP_3, SDLK_KP_3, 0, 147, 0},
        {SDL_SCANCODE_END, SDLK_END, 0, 31, ext},
        {SDL_SCANCODE_KP_1, SDLK_KP_1, 0, 145, 0},
        {SDL_SCANCODE_HOME, SDLK_HOME, 0, 30, ext},
        {SDL_SCANCODE_KP_7, SDLK_KP_7, 0, 151, 0},
        {SDL_SCANCODE_LEFT, SDLK_LEFT, 0, 24, ext},
        {SDL_SCANCODE_KP_4, SDLK_KP_4, 0, 148, 0},
        {SDL_SCANCODE_UP, SDLK_UP, 0, 26, ext},
        {SDL_SCANCODE_KP_8, SDLK_KP_8, 0, 152, 0},
        {SDL_SCANCODE_RIGHT, SDLK_RIGHT, 0, 25, ext},
        {SDL_SCANCODE_KP_6, SDLK_KP_6, 0, 150, 0},
        {SDL_SCANCODE_DOWN, SDLK_DOWN, 0, 27, ext},
        {SDL_SCANCODE_KP_2, SDLK_KP_2, 0, 146, 0},
        {SDL_SCANCODE_INSERT, SDLK_INSERT, 0, 13, ext},
        {SDL_SCANCODE_KP_0, SDLK_KP_0, 0, 144, 0},
        {SDL_SCANCODE_DELETE, SDLK_DELETE, 0, 14, ext},
        {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, 0, 154, 0},
        {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, KMOD_NUM, 154, 0},
        {SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY, 0, 157, 0},
        {SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, 0, 159, 0},
        {SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, 0, 158, 0},
        {SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, 0, 156, ext},
        {SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, 0, 33, ext},
        {SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, 0, 59, 0},
        {SDL_SCANCODE_EQUALS, SDLK_EQUALS, 0, 61, 0},
        {SDL_SCANCODE_COMMA, SDLK_COMMA, 0, 44, 0},
        {SDL_SCANCODE_MINUS, SDLK_MINUS, 0, 45, 0},
        {SDL_SCANCODE_PERIOD, SDLK_PERIOD, 0, 46, 0},
        {SDL_SCANCODE_SLASH, SDLK_SLASH, 0, 47, 0},
        {SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, 0, 96, 0},
        {SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, 0, 91, 0},
        {SDL_SCANCODE_BACKSLASH, SDLK_BACKSLASH, 0, 92, 0},
        {SDL_SCANCODE_RIGHTBRACKET, SDLK_RIGHTBRACKET, 0, 93, 0},
        {SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, 0, 39, 0},
    };
    // SDL numbers the letter scancodes in a row from A. The key symbol is lower case but the
    // expected code is the upper-case letter: i = 2 sends 'c' and expects 67.
    for (int i = 0; i < 26; ++i)
        cases.push_back({SDL_Scancode(SDL_SCANCODE_A + i), SDL_Keycode('a' + i), 0, uint8_t('A' + i), 0});
    for (int i = 0; i < 10; ++i) {
        // SDL places 0 after 9 in its scancodes, so 0 needs its own case. For i = 3 the sum is
        // SDL_SCANCODE_1 + 2, which is the 3 key.
        SDL_Scancode digit = i == 0 ? SDL_SCANCODE_0 : SDL_Scancode(SDL_SCANCODE_1 + i - 1);
        cases.push_back({digit, SDL_Keycode('0' + i), 0, uint8_t('0' + i), 0});
        SDL_Scancode pad = i == 0 ? SDL_SCANCODE_KP_0 : SDL_Scancode(SDL_SCANCODE_KP_1 + i - 1);
        // Every pad digit is sent with the symbol of keypad 0, so the code has to come from the
        // scancode: i = 7 must still give 151, the same as keypad 7 without Num Lock.
        cases.push_back({pad, SDL_Keycode(SDLK_KP_0), KMOD_NUM, uint8_t(144 + i), 0});
    }
    // F1 to F12 are consecutive in SDL, giving codes 129 to 140.
    for (int i = 0; i < 12; ++i)
        cases.push_back({SDL_Scancode(SDL_SCANCODE_F1 + i), SDL_Keycode(SDLK_F1 + i), 0, uint8_t(129 + i), 0});
    for (const Case& c : cases) expectKey(c.sc, c.sym, c.mod, c.code, c.bits);
}

TEST_F(Win32WindowTest, ModifiersCharactersAndRepeatTravelWithTheKeys) {
    // Shift goes down and stays down, then A is pressed, then A again with the repeat flag set.
    // The symbol is lower case throughout, so the 'A' expected below comes from the held Shift.
    deliver({dtest::keyEvent(window.handle(), true, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT),
             dtest::keyEvent(window.handle(), true, SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT),
             dtest::keyEvent(window.handle(), true, SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, 1)});
    auto presses = recorder.all<KeyPressEvent>();
    ASSERT_EQ(presses.size(), 3u);
    EXPECT_EQ(presses[1]->character, 'A');
    // 0x0002 is the left Shift and 0x0001 the either-side summary. The repeated press below adds
    // 0x2000 to these.
    EXPECT_EQ(presses[1]->modifiers, 0x0003);
    EXPECT_EQ(presses[2]->modifiers, 0x2003);
    EXPECT_TRUE(keysDown[key::lshift]);
    // Releases carry the character too, and clear the repeat bit.
    deliver({dtest::keyEvent(window.handle(), false, SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT),
             dtest::keyEvent(window.handle(), false, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, 0)});
    auto releases = recorder.all<KeyReleaseEvent>();
    ASSERT_EQ(releases.size(), 2u);
    EXPECT_EQ(releases[0]->character, 'A');
    // Shift is still held when A comes up, so its two bits remain and just the repeat bit has
    // gone.
    EXPECT_EQ(releases[0]->modifiers, 0x0003);
    EXPECT_EQ(releases[1]->modifiers, 0);

    // Right Alt: its own bit, the summary bit and the extended bit, all
    // cleared again by its release.
    recorder.clear();
    deliver({dtest::keyEvent(window.handle(), true, SDL_SCANCODE_RALT, SDLK_RALT, KMOD_RALT)});
    EXPECT_EQ(window.modifiers(), 0x0100 | 0x0040 | 0x1000);
    deliver({dtest::keyEvent(window.handle(), false, SDL_SCANCODE_RALT, SDLK_RALT, 0)});
    EXPECT_EQ(window.modifiers(), 0);

    // Times are on the engine clock.
    int64_t before = getTimeMs();
    recorder.clear();
    deliver({dtest::keyEvent(window.handle(), true, SDL_SCANCODE_B, SDLK_b)});
    auto b = recorder.all<KeyPressEvent>();
    ASSERT_EQ(b.size(), 1u);
    // The stamp may lie up to 5 ms before the reading taken ahead of the press, but the upper
    // bound has no slack: an event stamped in the future fails.
    EXPECT_GE(b[0]->time, before - 5);
    EXPECT_LE(b[0]->time, getTimeMs());
}

TEST_F(Win32WindowTest, LosingTheKeyboardForgetsHeldKeys) {
    deliver({dtest::keyEvent(window.handle(), true, SDL_SCANCODE_LCTRL, SDLK_LCTRL),
             dtest::keyEvent(window.handle(), true, SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK)});
    ASSERT_TRUE(keysDown[key::lcontrol]);
    // 0x0218 is Caps Lock (0x0200) with the left Control bit (0x0010) and its summary (0x0008).
    // Losing the focus must drop the last two and keep the first.
    ASSERT_EQ(window.modifiers() & 0x0218, 0x0218);
    deliver({dtest::windowEvent(window.handle(), SDL_WINDOWEVENT_FOCUS_LOST)});
    EXPECT_FALSE(keysDown[key::lcontrol]);
    EXPECT_FALSE(keysDown[key::caps]);
    // The lock stays; the held control key does not.
    EXPECT_EQ(window.modifiers(), modifier::capsLock);
    deliver({dtest::windowEvent(window.handle(), SDL_WINDOWEVENT_FOCUS_GAINED)});
}

TEST_F(Win32WindowTest, MouseButtonsDoubleClicksAndWheel) {
    HWND w = window.handle();
    deliver({dtest::buttonEvent(w, true, SDL_BUTTON_LEFT, 1, 10, 20), dtest::buttonEvent(w, false, SDL_BUTTON_LEFT, 1, 10, 20),
             dtest::buttonEvent(w, true, SDL_BUTTON_LEFT, 2, 10, 20), dtest::buttonEvent(w, false, SDL_BUTTON_LEFT, 2, 10, 20)});
    // Press, release, then for the second click a press and the double click.
    ASSERT_EQ(recorder.events.size(), 5u);
    EXPECT_NE(dynamic_cast<MousePressEvent*>(recorder.events[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<MouseReleaseEvent*>(recorder.events[1].get()), nullptr);
    auto* second = dynamic_cast<MousePressEvent*>(recorder.events[2].get());
    auto* dbl = dynamic_cast<MouseDoubleEvent*>(recorder.events[3].get());
    ASSERT_NE(second, nullptr);
    ASSERT_NE(dbl, nullptr);
    EXPECT_EQ(dbl->button, 1);
    EXPECT_EQ(dbl->position, (Point{10, 20}));
    EXPECT_NE(dynamic_cast<MouseReleaseEvent*>(recorder.events[4].get()), nullptr);

    recorder.clear();
    deliver({dtest::buttonEvent(w, true, SDL_BUTTON_MIDDLE, 1, -4, -9), dtest::buttonEvent(w, true, SDL_BUTTON_RIGHT, 1, 1, 1)});
    auto presses = recorder.all<MousePressEvent>();
    ASSERT_EQ(presses.size(), 2u);
    // The numbering differs from SDL's, which has middle as 2 and right as 3. Here right is 2 and
    // middle is 3.
    EXPECT_EQ(presses[0]->button, 3);
    // Outside the window (the mouse is captured): negative, not 65532.
    EXPECT_EQ(presses[0]->position, (Point{-4, -9}));
    EXPECT_EQ(presses[1]->button, 2);

    recorder.clear();
    // Win32 wheel messages carry screen coordinates, unlike button messages, so the position has
    // to be converted back. The -5 checks that a negative coordinate survives the round trip.
    deliver({dtest::wheelEvent(w, 1.0f, 30, 40), dtest::wheelEvent(w, -1.0f, 30, 40), dtest::wheelEvent(w, 3.0f, -5, 2)});
    auto wheels = recorder.all<MouseWheelEvent>();
    ASSERT_EQ(wheels.size(), 3u);
    EXPECT_NEAR(wheels[0]->delta, 1.0f, 1e-5);
    EXPECT_NEAR(wheels[1]->delta, -1.0f, 1e-5);
    EXPECT_NEAR(wheels[2]->delta, 3.0f, 1e-5);
    // Back in client coordinates.
    EXPECT_EQ(wheels[0]->position, (Point{30, 40}));
    EXPECT_EQ(wheels[2]->position, (Point{-5, 2}));

    // Mouse motion, with the cursor hidden over the client area.
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    // The event is built by hand from zeroes, so it must name the window it belongs to.
    motion.motion.windowID = sdlWindowId(w);
    motion.motion.x = 7;
    motion.motion.y = 8;
    recorder.clear();
    // Starts from a visible arrow, so that the hidden cursor found at the end is the work of the
    // motion event.
    setCursor(loadCursor(nullptr, IDC_ARROW));
    deliver({motion});
    auto moves = recorder.all<MouseMoveEvent>();
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0]->position, (Point{7, 8}));
    EXPECT_FALSE(isCursorShown());
}

// A close request is just reported, with the display it concerns. Destroying the window is left to
// whoever handles the event.
TEST_F(Win32WindowTest, ClosingDispatchesDisplayCloseAndKeepsTheWindow) {
    deliver({dtest::windowEvent(window.handle(), SDL_WINDOWEVENT_CLOSE)});
    auto closes = recorder.all<DisplayCloseEvent>();
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0]->display, &display);
    EXPECT_TRUE(isWindow(window.handle()));
}

TEST_F(Win32WindowTest, AMinimisedWindowIsInactiveAndSendsNoInput) {
    showWindow(window.handle(), SW_MINIMIZE);
    EXPECT_FALSE(window.isActive());
    // Still the last size while minimised.
    EXPECT_EQ(window.clientRectOnScreen().width(), 800);
    deliver({dtest::keyEvent(window.handle(), true, SDL_SCANCODE_A, SDLK_a),
             dtest::buttonEvent(window.handle(), true, SDL_BUTTON_LEFT, 1, 1, 1)});
    EXPECT_TRUE(recorder.events.empty());
    // Restoring must make the window active again without a new create.
    showWindow(window.handle(), SW_RESTORE);
    EXPECT_TRUE(window.isActive());
}

TEST_F(Win32WindowTest, ResizingRebuildsAndFallsBackToTheLastGoodSize) {
    // A user resize that the display can follow.
    window.noteBuffersBuilt();
    // Resizes the SDL window itself, while the event on the next line tells the window about it.
    // Both carry the same size, so the SDL size read back at the end of the test is meaningful.
    SDL_SetWindowSize(sdlWindow(window.handle()), 900, 700);
    deliver({dtest::windowEvent(window.handle(), SDL_WINDOWEVENT_SIZE_CHANGED, 900, 700)});
    EXPECT_EQ(display.builds, 1);
    EXPECT_EQ(window.lastGoodClientRect().width(), 900);

    // One that it cannot: the window goes back to 900 x 700 and builds again.
    WarningCapture warnings;
    display.results = {false, true};
    SDL_SetWindowSize(sdlWindow(window.handle()), 1000, 740);
    deliver({dtest::windowEvent(window.handle(), SDL_WINDOWEVENT_SIZE_CHANGED, 1000, 740)});
    // One build from the first resize, one that fails at 1000 x 740, and one that succeeds back at
    // 900 x 700.
    EXPECT_EQ(display.builds, 3);
    EXPECT_TRUE(warnings.saw("recreateBuffers failed - retry last good size"));
    EXPECT_EQ(window.clientRectOnScreen().width(), 900);
    EXPECT_EQ(window.clientRectOnScreen().height(), 700);
    int w = 0, h = 0;
    // Asks SDL directly, to show that the fallback resized the actual window and not just the
    // rectangle it remembers.
    SDL_GetWindowSize(sdlWindow(window.handle()), &w, &h);
    EXPECT_EQ(w, 900);
}

TEST_F(Win32WindowTest, ResizingThatFailsTwiceIsFatal) {
    window.noteBuffersBuilt();
    WarningCapture warnings;
    dtest::FatalCapture fatal;
    // The first false fails the new size and the second fails the retry at the last good size,
    // after which nothing is left to fall back to.
    display.results = {false, false};
    SDL_SetWindowSize(sdlWindow(window.handle()), 1000, 740);
    deliver({dtest::windowEvent(window.handle(), SDL_WINDOWEVENT_SIZE_CHANGED, 1000, 740)});
    EXPECT_TRUE(fatal.saw("recreateBuffers utterly failed"));
    // A desktop change that cannot be followed is fatal as well.
    display.results = {false};
    // For this message the first parameter is the new colour depth in bits per pixel. A single
    // queued failure is enough to be fatal here, where a resize needs two.
    sendMessage(window.handle(), WM_DISPLAYCHANGE, 16, 0);
    EXPECT_TRUE(fatal.saw("Could not create display buffers"));
}

TEST_F(Win32WindowTest, PaintingAndSuspensionDriveTheDisplay) {
    int before = display.repaints;
    // The last argument asks for the background to be erased as well, which accounts for the
    // second repaint.
    invalidateRect(window.handle(), nullptr, true);
    eventManager.processEvents();
    // The paint message and the background erase it brings each repaint.
    EXPECT_EQ(display.repaints, before + 2);

    // Suspensions nest: two calls here need two resumes before the window is active again.
    window.suspend(true);
    window.suspend(true);
    EXPECT_FALSE(window.isActive());
    window.suspend(false);
    EXPECT_FALSE(window.isActive());
    // Read again after the first resume, so the one repaint expected below belongs to the resume
    // that ends the suspension.
    before = display.repaints;
    window.suspend(false);
    EXPECT_TRUE(window.isActive());
    EXPECT_EQ(display.repaints, before + 1);
    window.suspend(false);  // nothing left to resume
    // The surplus resume must not take the count below zero, or the next suspend would merely
    // bring it back to zero and have no effect.
    EXPECT_EQ(window.suspendCount(), 0);
    // Windowed, the desktop never needs to be shown.
    EXPECT_EQ(display.flips, 0);
}

TEST_F(Win32WindowTest, FullScreenReactsToActivationAndTheAltMenu) {
    window.create(Size{640, 480}, &display, Win32Window::styleFullscreen, true);
    RECT outer;
    getWindowRect(window.handle(), &outer);
    EXPECT_EQ(outer.left, 0);
    EXPECT_EQ(outer.right, 640);
    EXPECT_EQ(getWindowLongPtr(window.handle(), GWL_EXSTYLE) & WS_EX_TOPMOST, intptr_t(WS_EX_TOPMOST));

    // Taken after create, so the check below counts just the build caused by losing and regaining
    // activation.
    int builds = display.builds;
    sendMessage(window.handle(), WM_ACTIVATEAPP, 0, 0);
    EXPECT_FALSE(window.isActive());
    sendMessage(window.handle(), WM_ACTIVATEAPP, 1, 0);
    EXPECT_TRUE(window.isActive());
    EXPECT_EQ(display.builds, builds + 1);

    // Menu mode cancelled: suspended until Alt comes up.
    sendMessage(window.handle(), WM_CANCELMODE, 0, 0);
    // This counter runs from the start of the test, so a value of 1 also shows that the
    // deactivation above flipped nothing.
    EXPECT_EQ(display.flips, 1);
    EXPECT_TRUE(window.isAltMenuPending());
    EXPECT_FALSE(window.isActive());
    sendMessage(window.handle(), WM_SYSKEYUP, vk::MENU, KF_REPEAT | KF_UP);
    EXPECT_FALSE(window.isAltMenuPending());
    EXPECT_TRUE(window.isActive());
    EXPECT_EQ(sendMessage(window.handle(), WM_SYSCOMMAND, SC_MONITORPOWER, 0), 1);
    EXPECT_EQ(sendMessage(window.handle(), WM_SYSCOMMAND, SC_KEYMENU, 0), 0);
}

TEST_F(Win32WindowTest, TheWindowIsPolledAsAnEventDevice) {
    std::vector<EventDevice*> devices;
    eventManager.getDevices(devices);
    EXPECT_NE(std::find(devices.begin(), devices.end(), &window), devices.end());
    // SetUp drained the queue, so there is nothing to handle and the result is false. With a key
    // pushed it becomes true.
    EXPECT_FALSE(window.processEvents());
    SDL_Event e = dtest::keyEvent(window.handle(), true, SDL_SCANCODE_Q, SDLK_q);
    // Goes through SDL's own queue instead of deliver, because the window's polling is what is
    // under test.
    SDL_PushEvent(&e);
    EXPECT_TRUE(window.processEvents());
    {
        // Constructing a window is enough to register it as a device, without create, and leaving
        // this scope must remove it again.
        Win32Window other("other");
        eventManager.getDevices(devices);
        EXPECT_EQ(std::count(devices.begin(), devices.end(), &other), 1);
    }
    eventManager.getDevices(devices);
    EXPECT_EQ(std::count(devices.begin(), devices.end(), &window), 1);
    // The same vector is passed to getDevices three times, so a size of 1 also shows that each
    // call replaces the old contents instead of adding to them.
    EXPECT_EQ(devices.size(), size_t(1));
}

}  // namespace
