#include <gtest/gtest.h>

#include "morvane/event/event_manager.h"
#include "play/app/std_app.h"

namespace {

struct Ping : Event {
    explicit Ping(int n) : number(n) {}
    int32_t typeId() const override {
        static const int32_t id = Event::registerType("app test ping");
        return id;
    }
    Event* clone() const override { return new Ping(*this); }
    int number;
};

// An application that receives events as a handler.
class PingApp : public StandardApplication {
public:
    void onPing(Event* e) { received.push_back(static_cast<Ping*>(e)->number); }
    std::vector<int> received;
};

// Each poll posts a numbered ping to the application, and quits it at the
// third.
struct PingDevice : EventDevice {
    explicit PingDevice(PingApp& a) : app(a) {}
    bool processEvents() override {
        Ping ping(++polls);
        makeCallback(&app, &PingApp::onPing).post(&ping);
        if (polls == 3) app.quit();
        return true;
    }
    PingApp& app;
    int polls = 0;
};

TEST(StandardApplicationEvents, TheEventStepPollsDevicesAndDeliversToTheApplication) {
    createManager(eventManager);
    PingApp app;
    RefPtr<PingDevice> device(new PingDevice(app));
    eventManager.addDevice(device.get());
    app.run();
    // The ping posted by the poll that quit is still delivered in that step.
    EXPECT_EQ(app.received, (std::vector<int>{1, 2, 3}));
    eventManager.removeDevice(device.get());
    eventManager.destroy();
}

TEST(StandardApplicationEvents, DestroyingTheApplicationDropsItsQueuedEvents) {
    createManager(eventManager);
    auto* app = new PingApp();
    Ping ping(1);
    makeCallback(app, &PingApp::onPing).post(&ping);
    EventManager::connect(makeCallback(app, &PingApp::onPing), ping.typeId());
    delete app;
    EXPECT_EQ(EventManager::connectionCount(ping.typeId()), 0u);
    EXPECT_FALSE(eventManager.processEvents());
    eventManager.destroy();
}

}  // namespace
