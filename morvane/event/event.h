#pragma once
// Events, their receivers and the callbacks that bind the two.
//
// Every copy of a Callback registers itself with its target handler. A
// handler that dies nulls the target of each of them, so a callback held
// anywhere (a connection list, a queued event, a timer, a widget) never
// reaches a dead receiver.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

class EventHandler;

class Event {
public:
    virtual ~Event() = default;
    // The id its type got at registration.
    virtual int32_t typeId() const = 0;
    // A new heap copy of the same class.
    virtual Event* clone() const = 0;
    // Immediate events are delivered inside post instead of being queued.
    virtual bool isImmediate() const { return false; }

    // Appends a type and returns its id, the number of types before it. The
    // program's own types always hold the first ids (see event_types.h).
    // Names are not compared: registering a name twice gives two ids.
    static int32_t registerType(const char* name);
    // The number of registered types.
    static int32_t typeCount();
    // The name of a registered type, or null for an unknown id.
    static const char* typeName(int32_t id);

protected:
    Event() = default;
    Event(const Event&) = default;
    Event& operator=(const Event&) = default;
};

class Callback {
public:
    using Operation = void (EventHandler::*)(Event*);

    Callback() = default;
    Callback(EventHandler* target, Operation operation);
    Callback(const Callback& other);
    Callback& operator=(const Callback& other);
    ~Callback();

    EventHandler* target() const { return target_; }
    Operation operation() const { return operation_; }
    // Both a target and an operation: invoking it reaches someone.
    bool isBound() const { return target_ != nullptr && operation_ != nullptr; }
    // Calls the operation on the target. Only for bound callbacks.
    void invoke(Event* event) const { (target_->*operation_)(event); }
    // Hands the event to the event manager for this callback; nothing when
    // the target is gone. The caller keeps the event.
    void post(Event* event) const;

    // Same target and same operation (two empty operations are the same).
    bool operator==(const Callback& other) const {
        return target_ == other.target_ && operation_ == other.operation_;
    }

private:
    friend class EventHandler;
    EventHandler* target_ = nullptr;
    Operation operation_ = nullptr;
    // Where the target keeps this callback in its list.
    size_t slot_ = 0;
};

class EventHandler {
public:
    EventHandler() = default;
    // A copy is a new receiver: callbacks of the original stay with it.
    EventHandler(const EventHandler&) {}
    EventHandler& operator=(const EventHandler&) { return *this; }
    // Disconnects the handler from every event type and nulls the target of
    // every callback still bound to it.
    virtual ~EventHandler();

    void track(Callback* callback);
    void untrack(Callback* callback);
    // Callbacks bound to this handler, in no particular order: a callback
    // leaves in constant time (a list box's thousands of rows bind theirs
    // to one owner), the last one taking its place.
    const std::vector<Callback*>& trackedCallbacks() const { return callbacks_; }

private:
    std::vector<Callback*> callbacks_;
};

// Binds a handler and one of its operations taking an Event pointer.
template <class Target, class Owner>
Callback makeCallback(Target* target, void (Owner::*operation)(Event*)) {
    static_assert(std::is_base_of_v<Owner, Target>, "the operation must belong to the target's class");
    static_assert(std::is_base_of_v<EventHandler, Owner>, "callbacks bind event handlers");
    return Callback(static_cast<EventHandler*>(target), static_cast<Callback::Operation>(operation));
}
