#pragma once
// The GUI test kit for window tests without a window: a display that is an
// Image32 in memory (support/memory_display.h), an application whose loop runs
// the three frame steps with scripted input (modal loops run inside it, so
// their frames are scripted too), a clock the test drives, and the managers
// created in start-up order over the generated GUI data. Widget tests build
// on GuiKitTest.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <tuple>
#include <functional>
#include <memory>
#include <vector>

#include "tests/morvane/gui/gui_test_util.h"
#include "morvane/display/cursor.h"
#include "morvane/display/display.h"
#include "morvane/display/display_events.h"
#include "morvane/event/event_manager.h"
#include "morvane/event/key_events.h"
#include "morvane/time/time_manager.h"
#include "morvane/window/window_application.h"
#include "morvane/window/window_manager.h"
#include "support/memory_display.h"

namespace gui_test {

// The clock of the tests: milliseconds the test sets.
inline uint32_t& clockMs() {
    static uint32_t now = 0;
    return now;
}
inline uint32_t testTicks() { return clockMs(); }

// An application whose frames run scripted steps: before each frame's event
// step it runs the next step of the script, if any. Loops end when the
// script is used up (quit), so a test never hangs. Base is the engine's
// WindowApplication here (TestApplication); the game's tests put it over
// their StandardApplication (tests/play/app/play_gui_kit.h).
template <class Base>
class ScriptedApplication : public Base {
public:
    using Step = std::function<void()>;

    bool init() override { return true; }
    void uninit() override {}
    void processEvents() override {
        ++frames;
        clockMs() += msPerFrame;
        if (script.empty()) {
            this->quit();
        } else {
            Step step = std::move(script.front());
            script.pop_front();
            if (step) step();
        }
        Base::processEvents();
    }

    void process() override {
        ++processes;
        Base::process();
    }
    void render() override {
        ++renders;
        Base::render();
    }

    // Appends steps; an empty step is a frame without input.
    void then(Step step) { script.push_back(std::move(step)); }
    void idle(int32_t frameCount) {
        for (int32_t i = 0; i < frameCount; ++i) script.push_back(Step());
    }
    // Runs frames until the script is used up.
    void runScript() {
        this->quitFlag_ = 0;
        this->run();
        this->quitFlag_ = 0;
    }
    void clearQuit() { this->quitFlag_ = 0; }

    std::deque<Step> script;
    // Calls of the three frame steps (frames counts the event steps).
    int32_t frames = 0, processes = 0, renders = 0;
    uint32_t msPerFrame = 10;
};
using TestApplication = ScriptedApplication<WindowApplication>;

// A window that records its hooks and input in a shared log ("name:hook"),
// fills itself with its colour when opaque and outlines itself when
// transparent, and can consume what it receives.
class LogWindow : public WWindow {
public:
    LogWindow(WWindow* parent, const Rect& r, std::vector<std::string>* log, const char* label)
        : WWindow(parent, r), log_(log), label_(label) {
        if (log_) log_->push_back(label_ + ":constructed");
    }
    ~LogWindow() override {
        if (log_) log_->push_back(label_ + ":destroyed" + (parent() ? " attached" : ""));
    }

    void draw(DrawContext& dc) override {
        ++draws;
        dc.rect(Rect{0, 0, width(), height()}, guiColor(color()), !transparent, nullptr);
    }
    bool isTransparent() override { return transparent; }
    bool onMouseMove(const Point& p, uint16_t m) override { return note("move", p) || WWindow::onMouseMove(p, m); }
    bool onMousePress(const Point& p, uint8_t b, uint16_t m) override {
        return note("press", p) || WWindow::onMousePress(p, b, m);
    }
    bool onMouseRelease(const Point& p, uint8_t b, uint16_t m) override {
        return note("release", p) || WWindow::onMouseRelease(p, b, m);
    }
    bool onMouseDouble(const Point& p, uint8_t b, uint16_t m) override {
        return note("double", p) || WWindow::onMouseDouble(p, b, m);
    }
    bool onMouseWheel(const Point& p, float d, uint16_t m) override {
        return note("wheel", p) || WWindow::onMouseWheel(p, d, m);
    }
    bool onKeyPress(uint8_t key, uint8_t, uint16_t) override {
        log("key " + std::to_string(key));
        return consumeKeys;
    }
    bool onKeyRelease(uint8_t key, uint8_t, uint16_t) override {
        log("keyup " + std::to_string(key));
        return consumeKeys;
    }
    void onMouseEnter(const Point& p) override { log("enter " + at(p)); }
    void onMouseLeave() override { log("leave"); }
    void onFocusGained() override { log("focus"); }
    void onFocusLost() override { log("unfocus"); }
    void onAttached() override { log("attached"); }
    void onShow() override { log("show"); }
    void onHide() override { log("hide"); }
    void onTitleChanged() override { log("title"); }
    void onClose() override { log("close"); }
    void onDoModal() override { log("doModal"); }
    void onTick() override { ++ticks; }
    void onModalTick() override { ++modalTicks; }
    void onMove(const Point& o) override { log("move by " + at(o)); }
    void onParentMove(const Point& o) override { log("parent moved " + at(o)); }
    void onResize(const Size& s) override { log("resize " + std::to_string(s.width) + "x" + std::to_string(s.height)); }
    void onResized() override { log("resized"); }
    void onParentResize(const Size&) override { log("parent resize"); }
    void onParentResized(const Size&) override { log("parent resized"); }
    void onChildMove(const Point& o) override { log("child moved " + at(o)); }
    void onChildResize(const Size&) override { log("child resized"); }

    // A callback target that closes the window with the event's code.
    void closeFromCallback(Event*) { close(0x20); }

    void log(const std::string& what) {
        if (log_) log_->push_back(label_ + ":" + what);
    }
    static std::string at(const Point& p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

    bool transparent = false;
    bool consumeMouse = false;
    bool consumeKeys = false;
    int32_t draws = 0, ticks = 0, modalTicks = 0;

private:
    bool note(const char* what, const Point& p) {
        log(std::string(what) + " " + at(p));
        return consumeMouse;
    }
    std::vector<std::string>* log_;
    std::string label_;
};

// An engine string as a standard one, for comparisons.
inline std::string stdString(const String& s) { return std::string(s.c_str(), s.length()); }

// Log entries that contain the text, in order.
inline std::vector<std::string> entries(const std::vector<std::string>& log, const std::string& text) {
    std::vector<std::string> out;
    for (const std::string& l : log)
        if (l.find(text) != std::string::npos) out.push_back(l);
    return out;
}

// The rectangles of a list, in a stable order for comparisons.
inline std::vector<Rect> rectsOf(const RectList& list) {
    std::vector<Rect> out(list.begin(), list.end());
    std::sort(out.begin(), out.end(), [](const Rect& a, const Rect& b) {
        return std::tie(a.top, a.left, a.bottom, a.right) < std::tie(b.top, b.left, b.bottom, b.right);
    });
    return out;
}

// The area of a list as a set of pixels, for comparisons that do not
// depend on how the list cut it into rectangles.
inline std::vector<Point> pixelsOf(const RectList& list) {
    std::vector<Point> out;
    for (const Rect& r : list)
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x) out.push_back(Point{x, y});
    std::sort(out.begin(), out.end(), [](const Point& a, const Point& b) { return std::tie(a.y, a.x) < std::tie(b.y, b.x); });
    return out;
}

// The centre of a window on the screen, where a click on it aims.
inline Point centreOf(WWindow* w) {
    const Point p = w->getScreenPosition();
    return Point{p.x + w->width() / 2, p.y + w->height() / 2};
}

// Input as the display's window posts it; delivered at the next flush of
// the event queue.
inline void postMouseMove(int32_t x, int32_t y, uint16_t modifiers = 0) {
    MouseMoveEvent e(getTimeMs(), modifiers, Point{x, y});
    eventManager.dispatch(e);
}
inline void postMousePress(int32_t x, int32_t y, uint8_t button = 1, uint16_t modifiers = 0) {
    MousePressEvent e(getTimeMs(), button, modifiers, Point{x, y});
    eventManager.dispatch(e);
}
inline void postMouseRelease(int32_t x, int32_t y, uint8_t button = 1, uint16_t modifiers = 0) {
    MouseReleaseEvent e(getTimeMs(), button, modifiers, Point{x, y});
    eventManager.dispatch(e);
}
inline void postMouseDouble(int32_t x, int32_t y, uint8_t button = 1) {
    MouseDoubleEvent e(getTimeMs(), button, 0, Point{x, y});
    eventManager.dispatch(e);
}
inline void postMouseWheel(int32_t x, int32_t y, float delta) {
    MouseWheelEvent e(getTimeMs(), delta, 0, Point{x, y});
    eventManager.dispatch(e);
}
inline void postKeyPress(uint8_t key, uint8_t character = 0, uint16_t modifiers = 0) {
    KeyPressEvent e(character, key, modifiers, getTimeMs());
    eventManager.dispatch(e);
}
inline void postKeyRelease(uint8_t key, uint8_t character = 0, uint16_t modifiers = 0) {
    KeyReleaseEvent e(character, key, modifiers, getTimeMs());
    eventManager.dispatch(e);
}
// Delivers everything queued.
inline void flushEvents() {
    for (int i = 0; i < 8 && eventManager.queuedCount() > 0; ++i) eventManager.processEvents();
}

// The managers in start-up order over the generated data (event, time,
// image formats, fonts, the default style), a memory display, a test
// application (App, a ScriptedApplication) and a window manager over them
// with the display open.
template <class App>
class GuiKitFixture : public GuiDataTest {
protected:
    void SetUp() override {
        GuiDataTest::SetUp();
        clockMs() = 0;
        setTickSource(&testTicks);
        resetClock();
        createManager(eventManager);
        timeManagerWasCreated_ = timeManager.isCreated();
        if (!timeManagerWasCreated_) createManager(timeManager);
        ASSERT_TRUE(styleManager.createDefaultStyle(String()));
        style = styleManager.findStyle(String());
        display = RefPtr<MemoryDisplay>(new MemoryDisplay(displaySize.width, displaySize.height));
        app = std::make_unique<App>();
        manager = new WWindowManager(app.get(), nullptr);
        app->windowManager = manager;
        ASSERT_TRUE(manager->openDisplay(display.get()));
    }
    void TearDown() override {
        app.reset();  // deletes the manager and its windows
        manager = nullptr;
        display.reset();
        if (style) styleManager.removeStyle(style);
        style = nullptr;
        if (!timeManagerWasCreated_) {
            timeManager.destroy();
            timeManager.setCreated(false);
        }
        eventManager.destroy();
        setTickSource(nullptr);
        GuiDataTest::TearDown();
    }

    // One frame of the application's steps, without the script.
    void frame() {
        clockMs() += app->msPerFrame;
        app->WindowApplication::processEvents();
        app->process();
        app->render();
    }

    // Set by a fixture's constructor for a larger screen.
    Size displaySize{320, 240};
    Style* style = nullptr;
    RefPtr<MemoryDisplay> display;
    std::unique_ptr<App> app;
    WWindowManager* manager = nullptr;

private:
    bool timeManagerWasCreated_ = false;
};
using GuiKitTest = GuiKitFixture<TestApplication>;

}  // namespace gui_test
