// Applying the options drives the application's display, the window
// manager and the sound manager: apart from the record, so that its other
// users link none of them.
#include "model/options/options.h"
#include "morvane/sound/sound_manager.h"
#include "morvane/window/window_manager.h"
#include "play/app/std_app.h"

void DisplayOptions::apply(StandardApplication& application) const {
    application.setDisplayMode(width, height, bpp);
    if (WWindowManager* manager = application.windowManager) {
        if (!manager->display()) return;
        manager->refresh();
        manager->setCursorMode(cursorMode);
    }
}

void DisplayOptions::apply() const {
    if (StandardApplication::running) apply(*StandardApplication::running);
}

void Options::apply(StandardApplication& application, SoundManager& manager) const {
    display.apply(application);
    sound.apply(manager);
}

void Options::apply() const {
    display.apply();
    sound.apply();
}
