#pragma once
// The game's standard application: start-up of the engine managers and the
// game's global objects in their fixed order, shut-down in reverse, the
// three frame steps of the main loop, the display-mode change and the
// screenshot key.
#include <cstdint>
#include <span>
#include <vector>

#include "morvane/core/refcount.h"
#include "morvane/event/event.h"
#include "morvane/string/string.h"
#include "morvane/window/window_application.h"

class Display;
class Render;
class WWindowManager;

class StandardApplication : public WindowApplication, public EventHandler {
public:
    // One row of start-up: what it runs, the debug line written after it,
    // and what its failure does.
    struct StartUpStep {
        enum class OnFailure : uint8_t {
            none,   // no failure path
            stop,   // init answers false at once
            fatal,  // the program ends (the display mode)
        };
        bool (*run)(StandardApplication& app);
        const char* doneLine;  // null: nothing written
        OnFailure onFailure;
    };
    // The 23 steps in order (step n is entry n - 1).
    static std::span<const StartUpStep> startUpSteps();
    // Test hook: the step of this number fails without running (0: none).
    // A step without a failure path is then skipped.
    static int32_t failingStep;

    // One step of shut-down: its name (for traces) and what it does.
    struct ShutDownStep {
        const char* name;
        void (*run)(StandardApplication& app);
    };
    // The eleven steps in order; every one runs whatever init reached.
    static std::span<const ShutDownStep> shutDownSteps();
    // Test hook: hears each shut-down step's name before it runs.
    static inline void (*shutDownObserver)(const char* name) = nullptr;

    // The newest application is the running one (StandardApplication::running).
    StandardApplication();
    // Deletes the window manager if shut-down has not.
    ~StandardApplication() override;

    // The start-up steps in order, each traced; false at the first failing
    // "stop" step.
    bool init() override;
    // Shuts down in eleven steps whatever init reached.
    void uninit() override;

    // Changes the display to the mode (bpp 0: windowed). True with nothing
    // done for the mode in use; false while a change is running, without a
    // display, or when the display refuses the mode (nothing changed).
    bool setDisplayMode(int32_t width, int32_t height, int32_t bpp);

    // "key press": taken and ignored.
    void onKeyPressIgnored(Event* event);
    // "key release" of code 6 (print screen) saves a screenshot.
    void onScreenshotKey(Event* event);
    // Writes the screen as a JPEG to the first free "fzem%04d.jpg" under
    // "/c:/screenshots/" (the user folder). False when nothing was written.
    bool saveScreenshot();
    // What a failed save met, in the player's words, from the system's
    // error number: no space, no permission, or the disk refused the file.
    static String saveFailureReason(int error);
    // The first "fzem%04d.<extension>" not in the listing, compared without
    // case; no upper bound.
    static String freeScreenshotName(const std::vector<String>& listing, const char* extension);
    static constexpr const char* screenshotFolder = "/c:/screenshots/";

    // The display and the render of the run; null until selected or made.
    RefPtr<Display> display;
    RefPtr<Render> renderer;
    uint8_t jpegQuality = 80;
    // Whether start-up read "zem.cfg" this run: only then does shut-down
    // write it, so a start-up that stopped earlier keeps the player's file.
    bool optionsRead = false;

    // Set while the window tree ticks: a modal loop opened from a tick runs
    // no window ticks until it ends.
    static inline bool processGuard = false;
    // Set while the display mode changes.
    static inline bool modeGuard = false;

    // The application of this run; null when none exists.
    static StandardApplication* running;
};
