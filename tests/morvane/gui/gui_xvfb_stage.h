#pragma once
// The stage of the GUI scenarios under a real X server: a window manager
// over the program's display with frames that give X time to show them,
// input pushed into SDL's queue, and checks of X's dump against the back
// buffer and against a picture drawn in memory.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "tests/morvane/display/display_test_util.h"
#include "tests/morvane/gui/gui_kit.h"
#include "tests/morvane/gui/gui_xvfb_util.h"
#include "morvane/display/directx7/dd7_display.h"
#include "morvane/sound/sound_manager.h"
#include "morvane/time/time_manager.h"

namespace gui_xvfb {

// A plain style panel, the ground the widgets stand on.
class GroundPanel : public WWindow {
public:
    using WWindow::WWindow;
    void draw(DrawContext& dc) override { style()->drawPanel(dc, Rect{0, 0, width(), height()}, true); }
};

// The time manager for the life of a scenario (spinners, carets and popups
// run on its timers); it outlives the stage's windows.
struct Timers {
    Timers() : wasCreated(timeManager.isCreated()) {
        if (!wasCreated) createManager(timeManager);
    }
    ~Timers() {
        if (wasCreated) return;
        timeManager.destroy();
        timeManager.setCreated(false);
    }
    bool wasCreated;
};

// The steps every scenario shares: the manager over the program's display,
// frames that give X time to show them, input pushed into SDL's queue and a
// check of X's dump against the back buffer. App is the engine's test
// application here; the game's scenarios run on theirs.
template <class App = gui_test::TestApplication>
class StageOf {
public:
    StageOf(GuiXvfbClient& test, Display* display) : test_(test), display_(display) {
        EXPECT_TRUE(styleManager.createDefaultStyle(String()));
        style = styleManager.findStyle(String());
        manager = new WWindowManager(&app, nullptr);
        app.windowManager = manager;
        EXPECT_TRUE(manager->openDisplay(display));
        // The software cursor would cover what the checks look at.
        manager->setCursorVisible(false);
        window = static_cast<DD7Display*>(display)->window().handle();
        SoundManager::playObserver = [this](int32_t key, const String& name, bool loop, int32_t type) {
            clicks += key == 0 && name == String("sound/menu.wav") && !loop && type == 0 ? 1 : 100;
        };
    }
    ~StageOf() {
        SoundManager::playObserver = nullptr;
        delete manager;
        app.windowManager = nullptr;
        styleManager.removeStyle(style);
    }

    void frames(int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            app.then([] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
    }
    // X's dump can take the focus for a moment, and an inactive window drops
    // its input: each step gives the focus back first.
    void push(const std::vector<SDL_Event>& events) {
        std::vector<SDL_Event> all{dtest::windowEvent(window, SDL_WINDOWEVENT_FOCUS_GAINED)};
        all.insert(all.end(), events.begin(), events.end());
        app.then([all] {
            for (SDL_Event e : all) SDL_PushEvent(&e);
        });
        frames(3);
    }
    void run() {
        frames(3);
        app.runScript();
    }
    SDL_Event button(bool down, int32_t x, int32_t y, uint8_t clicks = 1) {
        return dtest::buttonEvent(window, down, SDL_BUTTON_LEFT, clicks, x, y);
    }
    // Letters and digits carry the symbols of a United States layout, the
    // other keys go by their place.
    SDL_Event key(bool down, SDL_Scancode scancode) {
        SDL_Keycode sym = SDL_SCANCODE_TO_KEYCODE(scancode);
        if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) sym = 'a' + (scancode - SDL_SCANCODE_A);
        if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) sym = '1' + (scancode - SDL_SCANCODE_1);
        if (scancode == SDL_SCANCODE_0) sym = '0';
        return dtest::keyEvent(window, down, scancode, sym);
    }
    // A press and a release of each key in turn.
    std::vector<SDL_Event> strokes(std::initializer_list<SDL_Scancode> scancodes) {
        std::vector<SDL_Event> out;
        for (SDL_Scancode sc : scancodes) {
            out.push_back(key(true, sc));
            out.push_back(key(false, sc));
        }
        return out;
    }

    // X's dump equals the back buffer, and inside `area` the picture in memory.
    void check(const std::string& step, Image* want, const Rect& area) {
        SCOPED_TRACE(step);
        xvfb::Dump shown;
        test_.dump(&shown, step);
        if (::testing::Test::HasFatalFailure()) return;
        EXPECT_EQ(GuiXvfbClient::mismatches(shown, display_->screenImage(), "against the back buffer"), 0);
        if (want) {
            EXPECT_EQ(GuiXvfbClient::mismatches(shown, want, "against the picture drawn in memory", area), 0);
        }
    }

    App app;
    WWindowManager* manager = nullptr;
    Style* style = nullptr;
    platform::HWND window{};
    int32_t clicks = 0;

private:
    GuiXvfbClient& test_;
    Display* display_;
};
using Stage = StageOf<>;

// A screen-sized picture in memory and a context over it.
struct Picture {
    Picture() : image(Image32::create(gui_xvfb::width, gui_xvfb::height)) {
        RectList all;
        all.add(Rect{0, 0, gui_xvfb::width, gui_xvfb::height});
        dc = DrawContext(image.get(), all, Point{0, 0});
    }
    // A context clipped to one screen rectangle.
    DrawContext clipped(const Rect& r) const {
        RectList clip;
        clip.add(r);
        return DrawContext(image.get(), clip, Point{0, 0});
    }
    RefPtr<Image32> image;
    DrawContext dc;
};

}  // namespace gui_xvfb
