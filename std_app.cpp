#include "std_app.h"

#include "morvane/core/log.h"
#include "morvane/event/event_manager.h"

void StandardApplication::processEvents() {
    // The window manager's input preparation joins here once it exists.
    eventManager.processEvents();
}
void StandardApplication::process() {}
void StandardApplication::render() {}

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
