#pragma once
// The game's standard application: start-up of the engine managers in their
// fixed order, and the three frame steps of the main loop.
#include <cstdint>

#include "morvane/core/application.h"
#include "morvane/event/event.h"

class WWindowManager;

class StandardApplication : public Application, public EventHandler {
public:
    // The newest application is the running one (StandardApplication::running).
    StandardApplication();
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

    // Changes the window manager's display to the mode; nothing when it is
    // the mode last set, or without a display. False when the display
    // refuses the mode.
    bool setDisplayMode(int32_t width, int32_t height, int32_t bpp);

    // The root of the window tree; owned, null until start-up creates it.
    WWindowManager* windowManager = nullptr;
    // The mode the display was last set to; all 0 before the first change.
    int32_t displayWidth = 0;
    int32_t displayHeight = 0;
    int32_t displayBpp = 0;

    // The application of this run; null when none exists.
    static StandardApplication* running;
};
