/*
 * Exercises the event queue, the connection tables and the device polling behind the global
 * eventManager. Tests feed it value-carrying events, either through dispatch, which reaches the
 * connections of a type, or by posting on one callback. Handlers append name and value to a shared
 * log, so a single comparison checks who was reached, how often and in what order. Queued events
 * wait for a flush, while immediate ones run inside the call. A ManagerScope opens each test that
 * uses the manager, and leaving it empties the queue. A count of live events exposes clones that
 * were not freed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "event_test_util.h"
#include "support/warning_capture.h"
#include "morvane/event/event_manager.h"
#include "morvane/event/event_types.h"

namespace {

using evtest::ManagerScope;

// The function-local static registers on the first call and returns the same id from then on. The
// id therefore depends on which test runs first, so tests call this function and do not assume a
// number.
int32_t testType() {
    static const int32_t id = Event::registerType("test event");
    return id;
}
int32_t immediateType() {
    static const int32_t id = Event::registerType("test immediate");
    return id;
}

// Counts its own instances, so a test can tell whether the queue still holds clones. The copy
// constructor has to count too: the destructor decrements for each object, and an implicit copy
// would drive the total below zero.
struct TestEvent : Event {
    explicit TestEvent(int v = 0) : value(v) { ++live; }
    TestEvent(const TestEvent& o) : Event(o), value(o.value) { ++live; }
    ~TestEvent() override { --live; }
    int32_t typeId() const override { return testType(); }
    Event* clone() const override { return new TestEvent(*this); }
    int value;
    static inline int live = 0;
};

// Shares the value and the live count with its base but takes the immediate path. It overrides
// clone as well, because the inherited one would produce a plain, queueable TestEvent.
struct ImmediateEvent : TestEvent {
    using TestEvent::TestEvent;
    int32_t typeId() const override { return immediateType(); }
    Event* clone() const override { return new ImmediateEvent(*this); }
    bool isImmediate() const override { return true; }
};

// Records what it receives; `action`, when set, runs on every delivery.
struct Recorder : EventHandler {
    // The log is held by reference, so it must outlive the recorder; tests declare it first for
    // that reason.
    Recorder(std::vector<std::string>& l, std::string n) : log(l), name(std::move(n)) {}
    // The cast is unchecked, so only TestEvent or a type derived from it may be sent here. Logging
    // comes before the action, and no member is touched after the action returns, which lets an
    // action delete this recorder.
    void onEvent(Event* e) {
        log.push_back(name + ":" + std::to_string(static_cast<TestEvent*>(e)->value));
        if (action) action(e);
    }
    // A second operation on the same target, with its own mark in the log, to show that callbacks
    // differ by operation and not just by target.
    void onOther(Event* e) { log.push_back(name + "/other:" + std::to_string(static_cast<TestEvent*>(e)->value)); }
    // Builds a fresh callback on each call. Equality depends on target and operation, so a later
    // result can still be used to disconnect an earlier one.
    Callback cb() { return makeCallback(this, &Recorder::onEvent); }
    std::vector<std::string>& log;
    std::string name;
    std::function<void(Event*)> action;
};

using Seen = std::vector<std::string>;

TEST(EventTypes, ProgramTypesHoldTheFirstIdsInTheirFixedOrder) {
    const char* expected[] = {"IIMouse",         "IIDragDrop",     "player change",   "number change",
                              "random change",   "modifier change", "type change",    "toolbar param changed",
                              "window event",    "button press",   "checkbox change", "key press",
                              "key release",     "groupbox change", "scroll",         "text change",
                              "slider changed",  "color changed",  "timer tick",      "dirty changed",
                              "display change",  "display close",  "mouse move",      "mouse press",
                              "mouse release",   "mouse double",   "mouse wheel"};
    // Registering a type of the test first must not move the program's ids.
    int32_t first = testType();
    // The program's types take ids 0 to 26, so 27 is the lowest a test can get. It may be higher
    // if another test registered a type before this one.
    EXPECT_GE(first, 27);
    for (int32_t i = 0; i < 27; ++i) EXPECT_STREQ(Event::typeName(i), expected[i]) << i;
    const EventTypeIds& ids = eventTypes();
    EXPECT_EQ(ids.iiMouse, 0);
    EXPECT_EQ(ids.toolbarParamChanged, 7);
    EXPECT_EQ(ids.keyPress, 11);
    EXPECT_EQ(ids.keyRelease, 12);
    EXPECT_EQ(ids.timerTick, 18);
    EXPECT_EQ(ids.displayChange, 20);
    EXPECT_EQ(ids.mouseWheel, 26);
    // Valid ids run from 0 to typeCount() - 1; the values just outside both ends give a null name.
    EXPECT_EQ(Event::typeName(-1), nullptr);
    EXPECT_EQ(Event::typeName(Event::typeCount()), nullptr);
}

// Names are labels, not keys: each registration takes the next free id, even when the name already
// belongs to a program type.
TEST(EventTypes, RegisteringANameTwiceGivesTwoIds) {
    int32_t a = Event::registerType("twice");
    int32_t b = Event::registerType("twice");
    EXPECT_NE(a, b);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(Event::typeCount(), b + 1);
    EXPECT_NE(Event::registerType("key press"), eventTypes().keyPress);
}

TEST(EventManager, DispatchQueuesForEveryConnectionAndFlushDeliversInOrder) {
    ManagerScope scope;
    Seen log;
    Recorder a(log, "a"), b(log, "b");
    EventManager::connect(a.cb(), testType());
    EventManager::connect(b.cb(), testType());
    EventManager::connect(makeCallback(&a, &Recorder::onOther), testType());

    TestEvent e(7);
    eventManager.dispatch(e);
    EXPECT_TRUE(log.empty());
    // One dispatch makes one queue entry per connection, so handler a, connected with two
    // operations, accounts for two of the three.
    EXPECT_EQ(eventManager.queuedCount(), 3u);
    EXPECT_TRUE(eventManager.processEvents());
    EXPECT_EQ(log, (Seen{"a:7", "b:7", "a/other:7"}));
    // Nothing left, nothing to do.
    EXPECT_FALSE(eventManager.processEvents());
}

TEST(EventManager, UnknownTypesAndEmptyCallbacksAreIgnored) {
    ManagerScope scope;
    Seen log;
    Recorder a(log, "a");
    EventManager::connect(a.cb(), -1);
    // typeCount() is the first id not yet handed out, so this probes the upper bound exactly as -1
    // probes the lower.
    EventManager::connect(a.cb(), Event::typeCount());
    EventManager::connect(Callback(), testType());
    EXPECT_EQ(EventManager::connectionCount(testType()), 0u);
    EXPECT_EQ(a.trackedCallbacks().size(), 0u);

    struct Stray : TestEvent {
        int32_t typeId() const override { return 100000; }
    } stray;
    eventManager.dispatch(stray);
    // No connection: nothing queued, nothing cloned.
    TestEvent plain(1);
    // Taken after plain is built, so the baseline already includes it and only a leftover clone
    // could change the count.
    int liveBefore = TestEvent::live;
    eventManager.dispatch(plain);
    EXPECT_EQ(TestEvent::live, liveBefore);
    EXPECT_EQ(eventManager.queuedCount(), 0u);
}

TEST(EventManager, DisconnectRemovesEqualEntriesTargetsAndAll) {
    ManagerScope scope;
    Seen log;
    Recorder a(log, "a"), b(log, "b");
    int32_t t = testType(), u = immediateType();
    EventManager::connect(a.cb(), t);
    EventManager::connect(a.cb(), t);
    EventManager::connect(makeCallback(&a, &Recorder::onOther), t);
    EventManager::connect(b.cb(), t);
    EventManager::connect(b.cb(), u);

    // Type t has four connections here: a twice, a's other operation, and b. Removing two leaves
    // two.
    EventManager::disconnect(a.cb(), t);  // both copies, not the other operation
    EXPECT_EQ(EventManager::connectionCount(t), 2u);
    TestEvent e(1);
    eventManager.dispatch(e);
    eventManager.processEvents();
    EXPECT_EQ(log, (Seen{"a/other:1", "b:1"}));

    // Matches on the target alone, so a's remaining connection goes whatever its operation.
    // disconnectAll goes further and covers all types, which is why b's entry under u disappears
    // too.
    EventManager::disconnectTarget(&a, t);
    EXPECT_EQ(EventManager::connectionCount(t), 1u);
    EventManager::disconnectAll(&b);
    EXPECT_EQ(EventManager::connectionCount(t), 0u);
    EXPECT_EQ(EventManager::connectionCount(u), 0u);
    // The removed copies no longer register with their targets.
    EXPECT_EQ(a.trackedCallbacks().size(), 0u);
    EXPECT_EQ(b.trackedCallbacks().size(), 0u);
}

TEST(EventManager, ImmediateEventIsDeliveredInsidePostAndNeverQueued) {
    ManagerScope scope;
    Seen log;
    Recorder a(log, "a");
    EventManager::connect(a.cb(), immediateType());
    ImmediateEvent e(5);
    int liveBefore = TestEvent::live;
    eventManager.dispatch(e);
    EXPECT_EQ(log, (Seen{"a:5"}));
    // The baseline includes e itself, so equality means that no clone outlives the dispatch.
    EXPECT_EQ(TestEvent::live, liveBefore);
    EXPECT_EQ(eventManager.queuedCount(), 0u);
    EXPECT_FALSE(eventManager.processEvents());
    EXPECT_EQ(log.size(), 1u);

    // An immediate event to a callback without an operation reaches nobody.
    a.cb().post(&e);
    Callback(&a, nullptr).post(&e);
    EXPECT_EQ(log.size(), 2u);
}

// With n events queued at the start, the budget is 2n + 40 deliveries. Reaching it stops the flush
// and warns, even if the queue has just run empty; the rest stays queued.
TEST(EventManager, FlushStopsAtItsBudgetOfTwiceTheQueuePlusForty) {
    struct Case {
        // Ten initial events plus one per re-post give the total: 10 + 49 = 59 stays under the
        // budget, 10 + 50 = 60 meets it. At 1000 every delivery puts one back, so ten remain when
        // the flush stops.
        int repostWhileBelow;  // deliveries after which the handler stops re-posting
        int deliveries;
        bool warned;
        size_t left;
    };
    // Ten queued events give a budget of 60 deliveries.
    const Case cases[] = {
        {1000, 60, true, 10},  // endless re-posting
        {50, 60, true, 0},     // the 60th delivery empties the queue: still warned
        {49, 59, false, 0},    // done within the budget, including events queued meanwhile
    };
    for (const Case& c : cases) {
        ManagerScope scope;
        // Created anew for each case, so a warning from one row cannot satisfy or spoil the next.
        WarningCapture warnings;
        Seen log;
        Recorder a(log, "a");
        int delivered = 0;
        a.action = [&](Event*) {
            if (++delivered <= c.repostWhileBelow) {
                // This event dies at the end of the block, long before its delivery, so the queue
                // has to work on a clone.
                TestEvent again(delivered);
                a.cb().post(&again);
            }
        };
        for (int i = 0; i < 10; ++i) {
            TestEvent e(i);
            a.cb().post(&e);
        }
        EXPECT_TRUE(eventManager._flushEvents());
        EXPECT_EQ(delivered, c.deliveries) << c.repostWhileBelow;
        EXPECT_EQ(eventManager.queuedCount(), c.left) << c.repostWhileBelow;
        EXPECT_EQ(warnings.text(),
                  c.warned ? "event_manager(293): warning: Something nasty in the defered list is spamming\n" : "")
            << c.repostWhileBelow;
    }
    // The first case leaves ten events undelivered; their clones must be gone once its scope has
    // closed.
    EXPECT_EQ(TestEvent::live, 0);
}

TEST(EventManager, ProcessEventsIsTrueWhenOnlyAQueuedEventWasDelivered) {
    ManagerScope scope;
    Seen log;
    Recorder a(log, "a");
    TestEvent e(3);
    a.cb().post(&e);
    // No device is registered, so the true result can only come from the flush.
    EXPECT_TRUE(eventManager.processEvents());
    EXPECT_EQ(log, (Seen{"a:3"}));
}

TEST(EventManager, HandlerDestroyedWhileQueuedReceivesNothing) {
    ManagerScope scope;
    Seen log;
    auto* gone = new Recorder(log, "gone");
    Recorder stays(log, "stays");
    TestEvent e(1);
    gone->cb().post(&e);
    stays.cb().post(&e);
    delete gone;
    // Deleting the handler does not shorten the queue. Its entry stays, with a callback that has
    // lost its target, and is discarded when the flush reaches it.
    EXPECT_EQ(eventManager.queuedCount(), 2u);
    EXPECT_TRUE(eventManager.processEvents());
    EXPECT_EQ(log, (Seen{"stays:1"}));
    EXPECT_EQ(TestEvent::live, 1);  // only `e`: the dropped record freed its clone
}

TEST(EventManager, HandlerDestroyedByAnEarlierDeliveryOfTheSameFlushIsSkipped) {
    ManagerScope scope;
    Seen log;
    Recorder killer(log, "killer");
    auto* victim = new Recorder(log, "victim");
    killer.action = [&](Event*) {
        delete victim;
        victim = nullptr;
    };
    TestEvent e(2);
    // Order matters: the killer is posted first, so the victim is already gone when its own entry
    // comes up in the same flush.
    killer.cb().post(&e);
    victim->cb().post(&e);
    eventManager.processEvents();
    EXPECT_EQ(log, (Seen{"killer:2"}));
    EXPECT_EQ(eventManager.queuedCount(), 0u);
}

TEST(EventManager, HandlerMayDeleteItselfDuringDelivery) {
    ManagerScope scope;
    Seen log;
    auto* self = new Recorder(log, "self");
    EventManager::connect(self->cb(), testType());
    // The pointer is captured by value, as the recorder that owns this function is destroyed by
    // the call.
    self->action = [self](Event*) { delete self; };
    TestEvent e(4);
    eventManager.dispatch(e);
    // Leaves a second entry for the same handler in the queue. The first delivery deletes the
    // handler, so this one must be dropped.
    eventManager.dispatch(e);
    eventManager.processEvents();
    EXPECT_EQ(log, (Seen{"self:4"}));
    EXPECT_EQ(EventManager::connectionCount(testType()), 0u);
}

TEST(EventManager, DestroyedHandlerLeavesNoConnectionsAndNullsHeldCallbacks) {
    ManagerScope scope;
    Seen log;
    auto* h = new Recorder(log, "h");
    EventManager::connect(h->cb(), testType());
    EventManager::connect(h->cb(), immediateType());
    Callback held = h->cb();
    Callback copy = held;
    EXPECT_EQ(h->trackedCallbacks().size(), 4u);  // two connections, two held
    delete h;
    EXPECT_EQ(EventManager::connectionCount(testType()), 0u);
    EXPECT_EQ(EventManager::connectionCount(immediateType()), 0u);
    EXPECT_EQ(held.target(), nullptr);
    EXPECT_EQ(copy.target(), nullptr);
    ImmediateEvent now(1);
    TestEvent later(1);
    // Neither path may follow the nulled target: the immediate event is not delivered and the
    // ordinary one is not even queued.
    held.post(&now);
    held.post(&later);
    EXPECT_EQ(eventManager.queuedCount(), 0u);
    EXPECT_TRUE(log.empty());
}

TEST(EventManager, CallbackCopiesAndAssignmentsRegisterWithTheirTarget) {
    Seen log;
    Recorder a(log, "a"), b(log, "b");
    {
        Callback c1 = a.cb();
        Callback c2 = c1;
        EXPECT_EQ(a.trackedCallbacks().size(), 2u);
        EXPECT_TRUE(c1 == c2);
        // Assignment must leave a's list and join b's, otherwise a's destructor would later null a
        // callback that no longer points to it.
        c2 = b.cb();
        EXPECT_EQ(a.trackedCallbacks().size(), 1u);
        EXPECT_EQ(b.trackedCallbacks().size(), 1u);
        EXPECT_FALSE(c1 == c2);
        Callback& same = c2;  // self-assignment through an alias
        // Must leave exactly one registration: unregistering without registering again would give
        // zero, and registering twice would give two.
        c2 = same;
        EXPECT_EQ(b.trackedCallbacks().size(), 1u);
        EXPECT_TRUE(Callback() == Callback());
        EXPECT_FALSE(a.cb() == makeCallback(&a, &Recorder::onOther));
    }
    EXPECT_EQ(a.trackedCallbacks().size(), 0u);
    EXPECT_EQ(b.trackedCallbacks().size(), 0u);
}

// Callbacks leave their target's list in any order; the target's death
// reaches exactly those still bound.
TEST(EventManager, CallbacksLeaveInAnyOrder) {
    Seen log;
    auto a = std::make_unique<Recorder>(log, "a");
    std::vector<std::unique_ptr<Callback>> held;
    for (int i = 0; i < 60; ++i) held.push_back(std::make_unique<Callback>(a->cb()));
    // Every third from the front, then every fourth of the rest from the back.
    for (size_t i = 0; i < held.size(); i += 3) held[i].reset();
    // Fifteen indices leave remainder 1 when divided by 4, but 9, 21, 33, 45 and 57 are already
    // empty, so ten more go and 30 callbacks stay bound.
    for (size_t i = held.size(); i-- > 0;)
        if (held[i] && i % 4 == 1) held[i].reset();
    std::set<const Callback*> alive, tracked;
    for (const auto& c : held)
        if (c) alive.insert(c.get());
    for (const Callback* c : a->trackedCallbacks()) tracked.insert(c);
    EXPECT_EQ(tracked, alive);
    // The set comparison would hide a callback listed twice; the size check catches it.
    EXPECT_EQ(a->trackedCallbacks().size(), alive.size());
    a.reset();
    for (const auto& c : held) {
        if (c) {
            EXPECT_EQ(c->target(), nullptr);
        }
    }
}

// Handler a runs first and changes the list being walked. Removed b and deleted c are no longer
// reached, while the newly connected one has to wait for the next dispatch.
TEST(EventManager, ConnectionsChangedDuringAnImmediateDispatchTakeEffectAtOnce) {
    ManagerScope scope;
    Seen log;
    Recorder a(log, "a"), b(log, "b"), late(log, "late");
    auto* c = new Recorder(log, "c");
    a.action = [&](Event*) {
        EventManager::disconnect(b.cb(), immediateType());
        EventManager::connect(late.cb(), immediateType());
        delete c;
        c = nullptr;
    };
    EventManager::connect(a.cb(), immediateType());
    EventManager::connect(b.cb(), immediateType());
    EventManager::connect(c->cb(), immediateType());
    ImmediateEvent e(1);
    eventManager.dispatch(e);
    EXPECT_EQ(log, (Seen{"a:1"}));
    // Without this, the second dispatch would connect the late handler once more.
    a.action = nullptr;
    log.clear();
    eventManager.dispatch(e);
    EXPECT_EQ(log, (Seen{"a:1", "late:1"}));
}

TEST(EventManager, NestedFlushFromADeliveryDeliversEachEventOnce) {
    ManagerScope scope;
    Seen log;
    Recorder a(log, "a");
    bool nested = false;
    a.action = [&](Event* e) {
        // A modal loop run from inside a delivery flushes the same queue.
        if (static_cast<TestEvent*>(e)->value == 1 && !nested) {
            nested = true;
            // Delivers 2, 3 and 4 while event 1 is still being handled. Event 1 must have left the
            // queue before its handler ran, or it would appear again here, and the outer flush
            // must cope with finding nothing left.
            eventManager.processEvents();
        }
    };
    for (int i = 1; i <= 4; ++i) {
        TestEvent e(i);
        a.cb().post(&e);
    }
    eventManager.processEvents();
    EXPECT_EQ(log, (Seen{"a:1", "a:2", "a:3", "a:4"}));
}

TEST(EventManager, DestroyDropsQueuedEventsAndTheirCallbacks) {
    Seen log;
    // Lives outside the scope so its callback list can still be inspected after the queue is
    // dropped.
    Recorder a(log, "a");
    {
        ManagerScope scope;
        TestEvent e(1);
        a.cb().post(&e);
        a.cb().post(&e);
        EXPECT_EQ(a.trackedCallbacks().size(), 2u);
    }
    EXPECT_EQ(eventManager.queuedCount(), 0u);
    EXPECT_EQ(a.trackedCallbacks().size(), 0u);
    EXPECT_EQ(TestEvent::live, 0);
    EXPECT_TRUE(log.empty());
}

// A handler whose EventHandler part is not at the start of the object.
struct Payload {
    virtual ~Payload() = default;
    int filler[5] = {};
};
// Payload comes first, so the EventHandler address differs from the object's. The callback has to
// convert between the two, or onEvent would run with a wrong this pointer and miss the received
// field.
struct SecondBase : Payload, EventHandler {
    void onEvent(Event* e) { received += static_cast<TestEvent*>(e)->value; }
    int received = 0;
};

TEST(EventManager, CallbackReachesAHandlerThatIsASecondBase) {
    ManagerScope scope;
    SecondBase h;
    EventManager::connect(makeCallback(&h, &SecondBase::onEvent), testType());
    TestEvent e(9);
    eventManager.dispatch(e);
    eventManager.processEvents();
    EXPECT_EQ(h.received, 9);
}

// --- devices -----------------------------------------------------------------

struct Device : EventDevice {
    Device(Seen& l, std::string n, bool r = false) : log(l), name(std::move(n)), result(r) {}
    bool processEvents() override {
        log.push_back(name);
        // The action may unregister this very device, yet result is read afterwards, so the object
        // must stay alive until the poll returns.
        if (action) action();
        return result;
    }
    Seen& log;
    std::string name;
    bool result;
    std::function<void()> action;
};

// Devices are polled first, so an event posted by d2 is delivered in the same processEvents call.
// The return value is true if a device reported work or an event was delivered.
TEST(EventDevices, PolledInRegistrationOrderBeforeTheFlush) {
    ManagerScope scope;
    Seen log;
    RefPtr<Device> d1(new Device(log, "d1")), d2(new Device(log, "d2"));
    Recorder r(log, "r");
    d2->action = [&] {
        TestEvent e(1);
        r.cb().post(&e);
    };
    eventManager.addDevice(d1.get());
    eventManager.addDevice(nullptr);
    eventManager.addDevice(d2.get());
    // Filled with nulls on purpose: getDevices must replace the old contents, not append to them.
    // The null device added above must not show up either.
    std::vector<EventDevice*> devices{nullptr, nullptr, nullptr, nullptr};
    eventManager.getDevices(devices);
    EXPECT_EQ(devices, (std::vector<EventDevice*>{d1.get(), d2.get()}));
    EXPECT_EQ(d1->className(), String("EventDevice"));

    EXPECT_TRUE(eventManager.processEvents());  // only the delivery did something
    EXPECT_EQ(log, (Seen{"d1", "d2", "r:1"}));
    log.clear();
    d2->action = nullptr;
    EXPECT_FALSE(eventManager.processEvents());
    d1->result = true;
    EXPECT_TRUE(eventManager.processEvents());

    // The log is destroyed before the scope, so a device left registered would outlive the log it
    // refers to.
    eventManager.removeDevice(d1.get());
    eventManager.removeDevice(d2.get());
}

TEST(EventDevices, RemoveDropsEveryOccurrenceAndItsReferences) {
    ManagerScope scope;
    Seen log;
    RefPtr<Device> d(new Device(log, "d"));
    eventManager.addDevice(d.get());
    eventManager.addDevice(d.get());
    // One reference belongs to the RefPtr and one to each of the two registrations.
    EXPECT_EQ(d->refCount(), 3);
    eventManager.processEvents();
    EXPECT_EQ(log, (Seen{"d", "d"}));
    eventManager.removeDevice(d.get());
    EXPECT_EQ(d->refCount(), 1);
    std::vector<EventDevice*> devices;
    eventManager.getDevices(devices);
    EXPECT_TRUE(devices.empty());
}

TEST(EventDevices, ADeviceMayRemoveItselfAndOthersOrAddOneWhilePolled) {
    ManagerScope scope;
    Seen log;
    auto* first = new Device(log, "first");
    auto* second = new Device(log, "second");
    auto* added = new Device(log, "added");
    eventManager.addDevice(first);
    eventManager.addDevice(second);
    first->action = [&] {
        eventManager.removeDevice(first);
        eventManager.removeDevice(second);
        eventManager.addDevice(added);
    };
    // The manager holds the only references now.
    first->release();
    second->release();
    eventManager.processEvents();
    // The second device was removed before its turn and the added one is not polled until the next
    // pass.
    EXPECT_EQ(log, (Seen{"first"}));
    log.clear();
    eventManager.processEvents();
    EXPECT_EQ(log, (Seen{"added"}));
    eventManager.removeDevice(added);
    // The creator's reference to this one was kept until now, so the pointer remained valid
    // through removeDevice.
    added->release();
}

}  // namespace
