/*
 * Passes each frame stage on to the window manager when there is one. Windows queued for deletion
 * go before events are delivered, and drawing is skipped while the display cannot draw.
 */
#include "morvane/window/window_application.h"

#include "morvane/display/display.h"
#include "morvane/event/event_manager.h"
#include "morvane/window/window_manager.h"

WindowApplication::~WindowApplication() { delete windowManager; }

void WindowApplication::processEvents() {
    if (windowManager) windowManager->deleteWindows();
    eventManager.processEvents();
}

void WindowApplication::process() {
    if (windowManager) windowManager->tick();
}

void WindowApplication::render() {
    if (windowManager && windowManager->display() && windowManager->display()->canDraw()) windowManager->refresh();
}
