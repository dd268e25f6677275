/*
 * Drives the window manager and event manager through the steps of a frame, and tracks which
 * application is running and which display mode was last set. The frame steps and setDisplayMode()
 * check for a null windowManager, so they can be called before one exists.
 */
#include "std_app.h"

#include "morvane/core/log.h"
#include "morvane/display/display.h"
#include "morvane/event/event_manager.h"
#include "morvane/window/window_manager.h"

StandardApplication* StandardApplication::running = nullptr;

StandardApplication::StandardApplication() { running = this; }

StandardApplication::~StandardApplication() {
    // The windows go while running still points here, so their destructors can reach it. It is
    // then cleared only if no newer application has replaced it.
    delete windowManager;
    if (running == this) running = nullptr;
}

bool StandardApplication::setDisplayMode(int32_t width, int32_t height, int32_t bpp) {
    Display* display = windowManager ? windowManager->display() : nullptr;
    if (!display) return false;
    if (width == displayWidth && height == displayHeight && bpp == displayBpp) return true;
    // A refused mode leaves the stored one unchanged, so asking for it again tries the display
    // again.
    if (!display->setMode(width, height, bpp)) return false;
    displayWidth = width;
    displayHeight = height;
    displayBpp = bpp;
    return true;
}

void StandardApplication::processEvents() {
    if (windowManager) windowManager->deleteWindows();
    eventManager.processEvents();
}

void StandardApplication::process() {
    if (windowManager) windowManager->tick();
}

void StandardApplication::render() {
    if (windowManager && windowManager->display() && windowManager->display()->canDraw()) windowManager->refresh();
}

bool StandardApplication::init() {
    debugTrace("StandardApplication::init()\n");
    appVersion = "v1.02";
    appDate = "Dec 20 2000";
    // Start-up step 1 creates the World and the Campaign, which this build
    // does not have yet.
    MV_WARNING("Start-up failed: step 1 (create the World and the Campaign) is not built yet");
    return false;
}

void StandardApplication::uninit() { debugTrace("StandardApplication::uninit()\n"); }
