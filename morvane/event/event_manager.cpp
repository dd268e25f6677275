#include "morvane/event/event_manager.h"

#include <algorithm>

#include "morvane/core/log.h"
#include "morvane/event/event_types.h"
#include "morvane/string/string.h"
#include "morvane/time/profile.h"

// Constant-initialised: usable by static initialisers of any file.
constinit EventManager eventManager;

namespace {

// One entry of a type's connection list. Dispatch walks a copy of the list,
// so an entry removed meanwhile is marked and skipped rather than reached.
struct Connection {
    explicit Connection(const Callback& cb) : callback(cb) {}
    Callback callback;
    bool connected = true;
};

struct EventType {
    explicit EventType(const char* typeName) : name(typeName) {}
    String name;
    std::vector<std::shared_ptr<Connection>> connections;
};

constinit std::vector<EventType*>* registry = nullptr;
constinit bool registryClosed = false;

int32_t appendType(const char* name) {
    registry->push_back(new EventType(name ? name : ""));
    return int32_t(registry->size() - 1);
}

// The registry, created at the first use with the program's own types in
// their fixed order. Null once static destruction has freed it.
std::vector<EventType*>* types() {
    if (!registry && !registryClosed) {
        registry = new std::vector<EventType*>();
        registry->reserve(200);
        registerProgramEventTypes(&appendType);
    }
    return registry;
}

EventType* typeFor(int32_t id) {
    std::vector<EventType*>* list = types();
    if (!list || id < 0 || size_t(id) >= list->size()) return nullptr;
    return (*list)[size_t(id)];
}

// Takes the matching entries out of a list; their callbacks unregister from
// their targets as the last holder lets go of them.
template <class Match>
void removeConnections(EventType& type, Match match) {
    auto& list = type.connections;
    auto keep = std::stable_partition(list.begin(), list.end(),
                                      [&](const std::shared_ptr<Connection>& c) { return !match(c->callback); });
    std::vector<std::shared_ptr<Connection>> removed(std::make_move_iterator(keep),
                                                     std::make_move_iterator(list.end()));
    list.erase(keep, list.end());
    for (auto& c : removed) c->connected = false;
}

struct RegistryCloser {
    ~RegistryCloser() {
        std::vector<EventType*>* list = registry;
        registry = nullptr;
        registryClosed = true;
        if (!list) return;
        for (EventType* type : *list) delete type;
        delete list;
    }
} registryCloser;

}  // namespace

// --- Event -------------------------------------------------------------------

int32_t Event::registerType(const char* name) {
    if (!types()) return -1;
    return appendType(name);
}

int32_t Event::typeCount() {
    std::vector<EventType*>* list = types();
    return list ? int32_t(list->size()) : 0;
}

const char* Event::typeName(int32_t id) {
    EventType* type = typeFor(id);
    return type ? type->name.c_str() : nullptr;
}

// --- Callback and EventHandler -------------------------------------------------

Callback::Callback(EventHandler* target, Operation operation) : target_(target), operation_(operation) {
    if (target_) target_->track(this);
}

Callback::Callback(const Callback& other) : target_(other.target_), operation_(other.operation_) {
    if (target_) target_->track(this);
}

Callback& Callback::operator=(const Callback& other) {
    if (this == &other) return *this;
    if (target_) target_->untrack(this);
    target_ = other.target_;
    operation_ = other.operation_;
    if (target_) target_->track(this);
    return *this;
}

Callback::~Callback() {
    if (target_) target_->untrack(this);
}

void Callback::post(Event* event) const {
    if (!target_) return;
    eventManager.post(*this, event);
}

EventHandler::~EventHandler() {
    // Take the connections out first, so no dead entries stay in the lists.
    EventManager::disconnectAll(this);
    for (auto it = callbacks_.rbegin(); it != callbacks_.rend(); ++it) (*it)->target_ = nullptr;
    callbacks_.clear();
}

void EventHandler::track(Callback* callback) {
    callback->slot_ = callbacks_.size();
    callbacks_.push_back(callback);
}

void EventHandler::untrack(Callback* callback) {
    const size_t i = callback->slot_;
    if (i >= callbacks_.size() || callbacks_[i] != callback) return;
    callbacks_[i] = callbacks_.back();
    callbacks_[i]->slot_ = i;
    callbacks_.pop_back();
}

// --- EventManager ----------------------------------------------------------

EventManager::~EventManager() { dropQueue(); }

bool EventManager::create() { return true; }

void EventManager::destroy() {
    dropQueue();
    setCreated(false);
}

void EventManager::dropQueue() {
    // Moved out first: deleting an event may run code that posts again.
    std::vector<std::unique_ptr<QueuedEvent>> dropped;
    dropped.swap(queue_);
    head_ = 0;
}

void EventManager::addDevice(EventDevice* device) {
    if (!device) return;
    addObject(device);
}

void EventManager::removeDevice(EventDevice* device) {
    if (!device) return;
    while (removeObject(device)) {
    }
}

void EventManager::getDevices(std::vector<EventDevice*>& devices) const {
    devices.resize(objects_.size());
    for (size_t i = 0; i < objects_.size(); ++i) devices[i] = static_cast<EventDevice*>(objects_[i]);
}

bool EventManager::isDevice(const EventDevice* device) const {
    return std::find(objects_.begin(), objects_.end(), static_cast<const Object*>(device)) != objects_.end();
}

void EventManager::connect(Callback callback, int32_t typeId) {
    EventType* type = typeFor(typeId);
    if (!type || !callback.target()) return;
    type->connections.push_back(std::make_shared<Connection>(callback));
}

void EventManager::disconnect(Callback callback, int32_t typeId) {
    if (EventType* type = typeFor(typeId))
        removeConnections(*type, [&](const Callback& c) { return c == callback; });
}

void EventManager::disconnectTarget(EventHandler* target, int32_t typeId) {
    if (EventType* type = typeFor(typeId))
        removeConnections(*type, [&](const Callback& c) { return c.target() == target; });
}

void EventManager::disconnectAll(EventHandler* target) {
    if (!registry) return;
    for (EventType* type : *registry)
        removeConnections(*type, [&](const Callback& c) { return c.target() == target; });
}

size_t EventManager::connectionCount(int32_t typeId) {
    EventType* type = typeFor(typeId);
    return type ? type->connections.size() : 0;
}

void EventManager::dispatch(Event& event) {
    EventType* type = typeFor(event.typeId());
    if (!type || type->connections.empty()) return;
    // Immediate deliveries may connect and disconnect while we walk.
    std::vector<std::shared_ptr<Connection>> snapshot = type->connections;
    for (const auto& connection : snapshot)
        if (connection->connected) connection->callback.post(&event);
}

void EventManager::post(Callback callback, Event* event) {
    if (!event || !callback.target()) return;
    if (event->isImmediate()) {
        if (callback.isBound()) callback.invoke(event);
        return;
    }
    Event* clone = event->clone();
    if (!clone) return;
    queue_.push_back(std::make_unique<QueuedEvent>(callback, clone));
}

bool EventManager::processEvents() {
    static Profile profile("EventManager::processEvents()");
    ProfileScope section(profile);

    // A device may add or remove devices (itself or others) while polled:
    // walk a counted copy and skip those no longer registered.
    std::vector<RefPtr<EventDevice>> devices;
    devices.reserve(objects_.size());
    for (Object* o : objects_) devices.push_back(RefPtr<EventDevice>::share(static_cast<EventDevice*>(o)));

    bool active = false;
    for (auto& device : devices)
        if (isDevice(device.get()) && device->processEvents()) active = true;
    if (_flushEvents()) active = true;
    return active;
}

bool EventManager::_flushEvents() {
    static Profile profile("EventManager::_flushEvents()");
    ProfileScope section(profile);

    size_t budget = flushBudget(queuedCount());
    bool delivered = false;
    while (budget > 0 && queuedCount() > 0) {
        // Taken off before delivery: the receiver may flush again (a modal
        // loop) or drop the whole queue.
        std::unique_ptr<QueuedEvent> record = std::move(queue_[head_++]);
        if (head_ == queue_.size()) {
            queue_.clear();
            head_ = 0;
        } else if (head_ >= 64 && head_ * 2 >= queue_.size()) {
            queue_.erase(queue_.begin(), queue_.begin() + std::ptrdiff_t(head_));
            head_ = 0;
        }
        if (record->callback.isBound()) {
            record->callback.invoke(record->event);
            delivered = true;
        }
        record.reset();
        --budget;
    }
    if (budget == 0) Log::reportTo(warningLog, "event_manager", 293, "Something nasty in the defered list is spamming");
    return delivered;
}
