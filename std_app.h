#pragma once
// The game's standard application: start-up of the engine managers in their
// fixed order, and the three frame steps of the main loop.
#include "morvane/core/application.h"
#include "morvane/event/event.h"

class StandardApplication : public Application, public EventHandler {
public:
    // Polls the event devices and delivers the queued events.
    void processEvents() override;
    void process() override;
    void render() override;
    // Creates the managers in order; the first failing step ends start-up.
    bool init() override;
    void uninit() override;
};
