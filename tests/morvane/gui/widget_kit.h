#pragma once
// Widget tests: the GUI kit with the interface click recorded, a receiver
// that keeps what the widgets' callbacks deliver (and when), and input
// handed to the window manager at once, so that what a handler queued is
// still waiting until the test flushes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/morvane/gui/gui_kit.h"
#include "morvane/display/display_events.h"
#include "morvane/sound/sound_manager.h"

namespace gui_test {

struct PlayedSample {
    int32_t key;
    std::string name;
    bool loop;
    int32_t type;
};

// Keeps a copy of every event delivered to it, with the clock at delivery.
class Recorder : public EventHandler {
public:
    void take(Event* e) {
        events.emplace_back(e->clone());
        times.push_back(getTimeMs());
    }
    Callback callback() { return makeCallback(this, &Recorder::take); }
    // The delivered events of one class, in order.
    template <class T>
    std::vector<const T*> of() const {
        std::vector<const T*> out;
        for (const auto& e : events)
            if (auto* t = dynamic_cast<const T*>(e.get())) out.push_back(t);
        return out;
    }
    void clear() {
        events.clear();
        times.clear();
    }

    std::vector<std::unique_ptr<Event>> events;
    std::vector<int64_t> times;
};

template <class App>
class WidgetFixture : public GuiKitFixture<App> {
protected:
    void SetUp() override {
        GuiKitFixture<App>::SetUp();
        // The software cursor would cover what drawing tests look at.
        this->manager->setCursorVisible(false);
        SoundManager::playObserver = [this](int32_t key, const String& name, bool loop, int32_t type) {
            clicks.push_back(PlayedSample{key, std::string(name.c_str(), name.length()), loop, type});
        };
    }
    void TearDown() override {
        SoundManager::playObserver = nullptr;
        GuiKitFixture<App>::TearDown();
    }

    // Input as the display delivers it to the manager, handled at once.
    void press(int32_t x, int32_t y, uint8_t button = 1) {
        MousePressEvent e(getTimeMs(), button, 0, Point{x, y});
        this->manager->evtMousePress(&e);
    }
    void release(int32_t x, int32_t y, uint8_t button = 1) {
        MouseReleaseEvent e(getTimeMs(), button, 0, Point{x, y});
        this->manager->evtMouseRelease(&e);
    }
    void move(int32_t x, int32_t y) {
        MouseMoveEvent e(getTimeMs(), 0, Point{x, y});
        this->manager->evtMouseMove(&e);
    }
    void wheel(int32_t x, int32_t y, float delta) {
        MouseWheelEvent e(getTimeMs(), delta, 0, Point{x, y});
        this->manager->evtMouseWheel(&e);
    }
    // Every queued event delivered.
    static void flush() { flushEvents(); }
    // A press and a release at one point, then every queued event delivered.
    void click(int32_t x, int32_t y) {
        press(x, y);
        release(x, y);
        flush();
    }
    // Whether the dirty list holds anything (and empties it).
    bool takeDirty() {
        const bool any = !this->manager->dirtyList().isEmpty();
        this->manager->dirtyList().clear();
        return any;
    }
    // The whole screen redrawn into the display's image.
    void redrawAll() {
        this->manager->invalidate();
        this->manager->rootDraw();
    }

    std::vector<PlayedSample> clicks;
    Recorder recorder;
};
using WidgetTest = WidgetFixture<TestApplication>;

// The click every button press plays.
inline bool isInterfaceClick(const PlayedSample& s) {
    return s.key == 0 && s.name == "sound/menu.wav" && !s.loop && s.type == 0;
}

}  // namespace gui_test
