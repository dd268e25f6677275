/*
 * Feeds made-up SDL input through the event manager and keeps what comes out for inspection. The
 * event builders fill a zeroed SDL_Event addressed to one window, deliver() queues a batch and
 * runs a single event step, and an EventRecorder that was connected beforehand stores copies to be
 * filtered by type. FatalCapture works apart from this, diverting the fatal log for as long as it
 * lives.
 */
#pragma once
// Helpers of the display tests: recording the engine's input and display
// events, capturing reports, pushing SDL input at a window.
#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "morvane/core/log.h"
#include "morvane/display/display_events.h"
#include "morvane/event/event_manager.h"
#include "morvane/event/event_types.h"
#include "morvane/event/key_events.h"
#include "morvane/render/render.h"
#include "platform/win32_user.h"
#include "support/warning_capture.h"
#include "support/stub_render.h"

namespace dtest {

// Collects fatal reports while alive, so that they do not end the test.
class FatalCapture {
public:
    // The lines are shared by all captures, so a new one starts by clearing them; nesting two
    // would lose what the outer one had collected.
    FatalCapture() : old_(fatalLog.output()) {
        lines().clear();
        fatalLog.setOutput(&collect);
    }
    ~FatalCapture() { fatalLog.setOutput(old_); }
    FatalCapture(const FatalCapture&) = delete;
    FatalCapture& operator=(const FatalCapture&) = delete;

    bool saw(const std::string& text) const {
        for (const std::string& l : lines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

private:
    // Static because the log calls a plain function, which has no object to store into.
    static std::vector<std::string>& lines() {
        static std::vector<std::string> l;
        return l;
    }
    static int collect(const char* line) {
        lines().emplace_back(line);
        return 0;
    }
    Log::Output old_;
};

// Every key, mouse and display event delivered, in order, as copies.
class EventRecorder : public EventHandler {
public:
    // The callbacks hold this object's address, so a recorder has to stay where it was built.
    EventRecorder() {
        const EventTypeIds& t = eventTypes();
        for (int32_t id : {t.keyPress, t.keyRelease, t.mouseMove, t.mousePress, t.mouseRelease, t.mouseDouble,
                           t.mouseWheel, t.displayClose, t.displayChange})
            EventManager::connect(makeCallback(this, &EventRecorder::onEvent), id);
    }
    // Stores a clone, since the delivered event belongs to the sender and may be gone after the
    // call.
    void onEvent(Event* e) { events.emplace_back(e->clone()); }

    // Matches by dynamic_cast, so events of classes derived from T are included. The pointers lead
    // into `events` and dangle after clear().
    template <class T>
    std::vector<const T*> all() const {
        std::vector<const T*> out;
        for (const auto& e : events)
            if (auto* t = dynamic_cast<const T*>(e.get())) out.push_back(t);
        return out;
    }
    template <class T>
    int count() const {
        return int(all<T>().size());
    }
    void clear() { events.clear(); }

    std::vector<std::unique_ptr<Event>> events;
};

inline SDL_Event keyEvent(platform::HWND window, bool down, SDL_Scancode sc, SDL_Keycode sym, uint16_t mod = 0,
                          uint8_t repeat = 0) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = platform::sdlWindowId(window);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
}

inline SDL_Event buttonEvent(platform::HWND window, bool down, uint8_t button, uint8_t clicks, int32_t x, int32_t y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = platform::sdlWindowId(window);
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = clicks;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// The whole-number field drops the fraction: 0.5 notches gives y = 0 and preciseY = 0.5, so code
// reading y alone sees no movement.
inline SDL_Event wheelEvent(platform::HWND window, float notches, int32_t x, int32_t y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = platform::sdlWindowId(window);
    e.wheel.y = int32_t(notches);
    e.wheel.preciseY = notches;
    e.wheel.mouseX = x;
    e.wheel.mouseY = y;
    return e;
}

inline SDL_Event windowEvent(platform::HWND window, uint8_t event, int32_t data1 = 0, int32_t data2 = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = platform::sdlWindowId(window);
    e.window.event = event;
    e.window.data1 = data1;
    e.window.data2 = data2;
    return e;
}

// Pushes the events and runs one event step of the frame.
inline void deliver(std::initializer_list<SDL_Event> events) {
    // Queues the whole batch before the step below, so the events are handled together. The loop
    // copies each one because SDL_PushEvent() wants a non-const pointer.
    for (SDL_Event e : events) SDL_PushEvent(&e);
    eventManager.processEvents();
}

using ::StubRender;

}  // namespace dtest
