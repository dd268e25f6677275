#pragma once
// The event manager: per-type connection lists, immediate and deferred
// delivery, and the devices it polls once a frame.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "morvane/core/object_manager.h"
#include "morvane/event/event.h"

// Something polled once a frame: the time manager, the window's message
// pump, the sound manager.
class EventDevice : public Object {
public:
    EventDevice() = default;
    explicit EventDevice(int32_t initialCount) : Object(initialCount) {}
    String className() const override { return String("EventDevice"); }
    // Polls the device; true when it did anything.
    virtual bool processEvents() = 0;
};

// One deferred delivery: a registered copy of the callback and a clone of
// the event, which the record owns.
struct QueuedEvent {
    QueuedEvent(const Callback& cb, Event* clone) : callback(cb), event(clone) {}
    QueuedEvent(const QueuedEvent&) = delete;
    QueuedEvent& operator=(const QueuedEvent&) = delete;
    ~QueuedEvent() { delete event; }

    Callback callback;
    Event* event;
};

class EventManager : public ObjectManager {
public:
    // Flushing n queued events delivers at most this many before the rest
    // waits for the next frame.
    static constexpr size_t flushBudget(size_t queued) { return 2 * queued + 40; }

    EventManager() = default;
    ~EventManager() override;

    String className() const override { return String("EventManager"); }
    bool create() override;
    // Drops every queued event undelivered.
    void destroy() override;

    // Appends the device to the polled list, holding a reference; null is
    // ignored.
    virtual void addDevice(EventDevice* device);
    // Removes every occurrence of the device, releasing one reference each.
    virtual void removeDevice(EventDevice* device);
    // The devices in polling order.
    virtual void getDevices(std::vector<EventDevice*>& devices) const;

    // Connection lists live in the type registry, not in the manager, so
    // these work from static initialisation to static destruction.
    // connect ignores ids never registered and callbacks without a target.
    static void connect(Callback callback, int32_t typeId);
    // Removes every entry equal to the callback.
    static void disconnect(Callback callback, int32_t typeId);
    static void disconnectTarget(EventHandler* target, int32_t typeId);
    static void disconnectAll(EventHandler* target);
    // Number of callbacks connected to a type (0 for unknown ids).
    static size_t connectionCount(int32_t typeId);

    // Posts the event to every callback of its type, in connection order.
    // The caller keeps the event.
    void dispatch(Event& event);
    // Immediate events are delivered now; others are queued as a clone with a
    // copy of the callback. The caller keeps the event.
    void post(Callback callback, Event* event);

    // The event step of a frame: polls every device in registration order,
    // then flushes the queue. True when a device or a delivery did anything.
    bool processEvents();
    // Delivers queued events within the flush budget; true when one was
    // delivered.
    bool _flushEvents();

    size_t queuedCount() const { return queue_.size() - head_; }

private:
    bool isDevice(const EventDevice* device) const;
    void dropQueue();

    // First-in first-out: records before head_ have been taken off.
    std::vector<std::unique_ptr<QueuedEvent>> queue_;
    size_t head_ = 0;
};

extern EventManager eventManager;
