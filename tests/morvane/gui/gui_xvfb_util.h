#pragma once
// GUI scenarios under a real X server. One virtual X server serves every
// scenario of a test run: the server half (GuiXvfb.Scenarios) starts it and
// runs this program again as its client on every test of the suite
// GuiXvfbClient. Each client scenario opens the program's DirectDraw 7
// display in an 800 x 600 window over the generated GUI data, does its
// steps, compares X's dump of the window with what it expects, and adds one
// line to the result file when it passed. Later GUI issues add their
// scenarios as further GuiXvfbClient tests.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/morvane/display/dd7_test_util.h"
#include "tests/morvane/display/xvfb_util.h"
#include "tests/morvane/gui/gui_kit.h"
#include "tests/morvane/gui/gui_test_util.h"
#include "tests/morvane/gui/xdo_tool.h"
#include "morvane/core/application.h"
#include "morvane/display/directx7/dd7_display.h"
#include "morvane/display/display_manager.h"
#include "morvane/event/event_manager.h"
#include "platform/ddraw.h"
#include "platform/gdi.h"
#include "platform/win32_user.h"

namespace gui_xvfb {

inline const char* const resultVariable = "ZEM_GUI_XVFB_RESULT";
inline const char* const windowTitle = "Morvane GUI test.  v1.02, Dec 20 2000";
constexpr int32_t width = 800, height = 600;

// The client half's fixture: the generated data, the event manager, and
// the DirectDraw 7 display in its window. Skips unless run by the server.
class Scenario : public gui_test::GuiDataTest {
protected:
    void SetUp() override {
        if (!xvfb::clientEnvironment(resultVariable, &env)) GTEST_SKIP() << "run by GuiXvfb.Scenarios";
        GuiDataTest::SetUp();
        appTitle = "Morvane GUI test";
        appVersion = "v1.02";
        appDate = "Dec 20 2000";
        createManager(eventManager);
        display = dtest::openDD7Display(width, height);
        ASSERT_NE(display, nullptr);
        ASSERT_EQ(display->screenImage()->format().bitsPerPixel, 32);
    }
    void TearDown() override {
        if (!env.result) return;
        if (display) display->release();
        display = nullptr;
        displayManager.releaseObjects();
        eventManager.destroy();
        GuiDataTest::TearDown();
        if (!HasFailure())
            std::ofstream(env.result, std::ios::app)
                << testing::UnitTest::GetInstance()->current_test_info()->name() << " passed\n";
    }

public:
    // X's dump of the window.
    void dump(xvfb::Dump* out, const std::string& step) {
        ASSERT_NO_FATAL_FAILURE(xvfb::dumpWindow(env, windowTitle, std::string(env.result) + ".xwd",
                                                 xvfb::keepName("ZEM_GUI_XVFB_KEEP", step + ".xwd"), out));
        ASSERT_EQ(out->width, width);
        ASSERT_EQ(out->height, height);
    }

    // Pixels of the dump inside the area (the whole window by default) that
    // differ from the image (colour only), with a few of them reported.
    static int32_t mismatches(const xvfb::Dump& d, Image* image, const char* what,
                              const Rect& area = Rect{0, 0, width, height}) {
        int32_t count = 0;
        for (int32_t y = std::max(area.top, 0); y < std::min(area.bottom, height); ++y)
            for (int32_t x = std::max(area.left, 0); x < std::min(area.right, width); ++x) {
                const uint32_t got = d.rgb[size_t(y) * width + size_t(x)];
                const uint32_t want = image->pixelAt(Point{x, y}).word() & 0xFFFFFF;
                if (got != want && count++ < 5)
                    ADD_FAILURE() << what << " at " << x << "," << y << ": " << std::hex << got << " instead of "
                                  << want;
            }
        return count;
    }

protected:
    // Presents the whole screen image for a few frames, so that the window
    // is mapped, exposed and painted.
    void presentAll() {
        RectList all;
        all.add(Rect{0, 0, width, height});
        for (int i = 0; i < 8; ++i) {
            eventManager.processEvents();
            display->flush(all, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    }

    xvfb::ClientEnvironment env;
    Display* display = nullptr;
};

// A pointer move in the program's window, with or without the left button
// held.
inline SDL_Event motionEvent(platform::HWND window, int32_t x, int32_t y, bool buttonDown) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = platform::sdlWindowId(window);
    e.motion.state = buttonDown ? SDL_BUTTON_LMASK : 0;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

// The server half: every client scenario in one client run.
inline void runScenarios() {
    const std::string missing = xvfb::missingPackages({"Xvfb", "xwd"});
    ASSERT_TRUE(missing.empty()) << "not installed: " << missing;
    const std::string server = xvfb::findProgram("Xvfb"), xwd = xvfb::findProgram("xwd");
    xvfb::VirtualX x(server);
    ASSERT_FALSE(x.display().empty()) << "the virtual X server did not start";
    const std::string result = testing::TempDir() + "zem_gui_xvfb_" + std::to_string(getpid());
    std::remove(result.c_str());
    const int status = xvfb::runProgram({xvfb::selfPath(), "--gtest_filter=GuiXvfbClient.*"},
                                        {"DISPLAY=" + x.display(), "SDL_VIDEODRIVER=x11",
                                         std::string(resultVariable) + "=" + result, "ZEM_XWD=" + xwd,
                                         "ASAN_OPTIONS=detect_leaks=0"},
                                        300);
    EXPECT_EQ(status, 0) << "a scenario failed; run with ZEM_GUI_XVFB_KEEP=/some/prefix to keep the dumps";
    std::ifstream in(result);
    int32_t passed = 0;
    for (std::string line; std::getline(in, line);) {
        std::printf("  %s\n", line.c_str());
        ++passed;
    }
    EXPECT_GT(passed, 0) << "no scenario ran";
    std::remove(result.c_str());
}

// Real X input: xdotool aimed at the program's window by its X id. Each
// step is a step of the application's script: it runs xdotool to its end
// (ending it by its process id when it hangs), then the script runs the
// program's frames, so that the input reaches the program through X and
// SDL as a person's would, inside modal loops too.
class XdoDriver {
public:
    static constexpr int32_t framesPerStep = 4;
    static constexpr int32_t timeoutSeconds = 10;

    // The window's X id is found by its title, which the scenarios' window
    // alone carries (X's headers cannot join the engine's, whose names
    // they share).
    // Its steps go into the script of the application's frames (a
    // gui_test::ScriptedApplication).
    template <class App>
    explicit XdoDriver(App& app)
        : then_([&app](std::function<void()> step) { app.then(std::move(step)); }), window_(windowTitle) {}
    // xdotool is installed and the window is an X window; why not, when not.
    bool available() const { return window_.available(); }
    std::string whyUnavailable() const { return window_.whyUnavailable(); }
    const std::string& windowId() const { return window_.windowId(); }

    // The pointer to a point of the window.
    void mouseMove(int32_t x, int32_t y) { step(xdo::Window::mouseMove(window_.windowId(), x, y)); }
    void mouseDown(int32_t button = 1) { step(xdo::Window::mouseDown(button)); }
    void mouseUp(int32_t button = 1) { step(xdo::Window::mouseUp(button)); }
    void click(int32_t button = 1) { step(xdo::Window::click(button)); }
    void doubleClick(int32_t button = 1) { step(xdo::Window::doubleClick(button)); }
    // A drag with the first button: pressed at `from`, moved 30 pixels
    // right in three steps (past any drag threshold), released at `to`.
    void drag(const Point& from, const Point& to) {
        mouseMove(from.x, from.y);
        mouseDown();
        for (int32_t dx : {10, 20, 30}) mouseMove(from.x + dx, from.y);
        mouseMove(to.x, to.y);
        mouseUp();
    }
    // Keys by their X names ("Return", "ctrl+c"), to the focused window.
    void key(const std::string& keys) { step(xdo::Window::key(keys)); }
    // Several keys in one xdotool run: all of them wait in X's queue when
    // the program's next frame reads its input.
    void keys(const std::vector<std::string>& names) {
        std::vector<std::string> action{"key"};
        action.insert(action.end(), names.begin(), names.end());
        step(action);
    }
    void keyDown(const std::string& keys) { step(xdo::Window::keyDown(keys)); }
    void keyUp(const std::string& keys) { step(xdo::Window::keyUp(keys)); }
    void type(const std::string& text) { step(xdo::Window::type(text)); }

    // The exit status of every run so far, in order (-1: did not start or
    // was ended).
    std::vector<int> statuses;

private:
    // X's dump can take the focus for a moment: each step gives the window
    // the focus first.
    void step(const std::vector<std::string>& action) {
        then_([this, action] { statuses.push_back(window_.run(action, timeoutSeconds)); });
        for (int32_t i = 0; i < framesPerStep; ++i) then_([] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
    }

    std::function<void(std::function<void()>)> then_;
    xdo::Window window_;
};

}  // namespace gui_xvfb

// The fixture of every client scenario, in whichever file it is written.
class GuiXvfbClient : public gui_xvfb::Scenario {};
