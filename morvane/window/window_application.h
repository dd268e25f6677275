#pragma once
// An application whose frames run a window tree: the engine's window tests
// run on it, and the game's application builds its start-up and shut-down
// on it.
#include "morvane/core/application.h"

class WWindowManager;

class WindowApplication : public Application {
public:
    // Deletes the window manager, and with it its windows.
    ~WindowApplication() override;

    // The window manager deletes the windows closed in earlier frames, then
    // the event devices are polled and the queued events delivered.
    void processEvents() override;
    // Ticks the window tree.
    void process() override;
    // Redraws the window tree when the display can draw.
    void render() override;

    // The root of the window tree; owned, null until made.
    WWindowManager* windowManager = nullptr;
};
