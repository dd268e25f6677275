#pragma once
// The game's standard application: start-up of the engine managers in their
// fixed order, and the three frame steps of the main loop.
#include "morvane/core/application.h"
#include "morvane/event/event.h"

class WWindowManager;

class StandardApplication : public Application, public EventHandler {
public:
    StandardApplication() = default;
    // Deletes the window manager if shut-down has not.
    ~StandardApplication() override;

    // The window manager deletes the windows closed in earlier frames, then
    // the event devices are polled and the queued events delivered.
    void processEvents() override;
    // Ticks the window tree.
    void process() override;
    // Redraws the window tree when the display can draw.
    void render() override;
    // Creates the managers in order; the first failing step ends start-up.
    bool init() override;
    void uninit() override;

    // The root of the window tree; owned, null until start-up creates it.
    WWindowManager* windowManager = nullptr;
};
