/*
 * Steers the group of entities that belongs to one player: it picks where each member walks, hands
 * events to their brains and keeps a shared memory of targets. The members are not stored here but
 * read from the player on each use. An event enters through onAIEvent, may update the target
 * memory, joins the queue in postEvent and goes out through deliverEvent, with communicateLevel
 * deciding who hears it. Changes to zone, tag or move type end in applyMoveType, so members are
 * set up again at once. stream() restores zones by name, and regroup() turns those names back into
 * the World's zones.
 */
#include "model/entity/ai/controller.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "model/core/game_data.h"
#include "model/entity/estream.h"
#include "model/world/world-file.h"
#include "model/world/world.h"
#include "morvane/core/log.h"

Controller::ClassTypeController Controller::classType;

namespace {

// Looks up its own copy of the handle, so the caller's handle stays as it was. theWorld is not
// tested here: callers must have done so before.
Entity* resolve(EntityHandle h) { return theWorld->entityFromHandle(h); }

// The second null test reads h after the lookup and so relies on the lookup clearing a handle
// whose entity is gone. h is a copy, so the caller's handle does not change.
bool isLiveHandle(EntityHandle h) {
    if (!theWorld || h.isNull()) return false;
    theWorld->entityFromHandle(h);
    return !h.isNull();
}

float distance(const Vec3& a, const Vec3& b) { return (a - b).length(); }
float distanceSquared(const Vec3& a, const Vec3& b) {
    const Vec3 d = a - b;
    return d.dot(d);
}

// The near-edge gap of the member towards the goal: G - (P - u x r), u the
// unit vector from G to P; zero for a zero goal.
Vec3 nearEdgeGap(Entity& member, const Vec3& goal) {
    // Callers thus see a gap of length 0, which they take as having arrived, when the goal is
    // zero.
    if (goal == Vec3()) return Vec3();
    // With the member at (11,0,0), the goal at (1,0,0) and a radius of 2, u is (1,0,0) and the
    // result (-8,0,0): the distance of 10 less the radius. Once the centre is closer to the goal
    // than the radius, the result points away from the goal.
    const Vec3 u = (member.position - goal).normalized();
    return goal - (member.position - u * footprintRadius(member));
}

// The gap between the two footprints along their centres, at least 0.001.
float footprintGap(Entity& a, Entity& b) {
    // Overlapping footprints make this negative; the floor keeps the gap positive, so squaring it
    // in memberTarget cannot turn a deep overlap into a large distance.
    const float d = distance(a.position, b.position) - (footprintRadius(a) + footprintRadius(b));
    return d < 0.001f ? 0.001f : d;
}

}  // namespace

// Adds the box's x and z extents and scales the sum by 1/16: a box of 16 by 16 gives 32 * 0.0625 =
// 2. The subtraction is done in 64 bits so that corners far apart cannot overflow. Height plays no
// part.
float footprintRadius(const Entity& e) {
    const MapBox& b = e.bounds;
    return float((int64_t(b.x1) - b.x0) + (int64_t(b.z1) - b.z0)) * 0.25f * 0.25f;
}

// Both corners at zero is the state reset() leaves the zones in, so it stands for a zone without a
// box.
bool isEmptyZoneBox(const Zone& z) { return z.boxMin == Vec3() && z.boxMax == Vec3(); }

// ---------------------------------------------------------------------------
// Life cycle

Entity* Controller::ClassTypeController::create(bool addToWorld) {
    // Only this branch goes through createInWorld; the other hands back a bare object that the
    // caller has to place or delete.
    if (addToWorld) return Controller::create();
    return new Controller();
}

Controller::Controller() { className = "Controller"; }

Controller* Controller::create() { return createInWorld<Controller>(); }

// These are the choices offered for "Controller Type" in stream(). The code compares move types as
// text, so a spelling changed here must change in every comparison too. The list is built once, on
// the first call.
const std::vector<String>& Controller::moveTypeNames() {
    static const std::vector<String> names{String("Deactivate"),    String("Waypoints"), String("RandomWaypoints"),
                                           String("Stationary"),    String("PerimeterZone"), String("Follow"),
                                           String("Flee")};
    return names;
}

// The base class goes first, then the Controller's own fields get their defaults. Stationary,
// priority 0 and the levels of 10 match the defaults declared in stream(); a change to one needs
// the same change in the other.
void Controller::reset() {
    Entity::reset();
    targetMemory.clear();
    controllerType = "Stationary";
    moveTarget = String();
    priority = 0;
    working.boxMin = working.boxMax = Vec3();
    retreat.boxMin = retreat.boxMax = Vec3();
    aggressionLevel = 10;
    communicateLevel = 10;
    mobilityLevel = 10;
    startWaypoint.clear();
    followTarget.clear();
    waypoints.clear();
    eventQueue.clear();
    neverLeaveZone = 0;
    playerIndex = -1;
}

// The deleted test makes a second call harmless. The memory is emptied before the base class takes
// the entity down.
void Controller::destroy() {
    if (deleted) return;
    targetMemory.clear();
    Entity::destroy();
}

void Controller::stream(EntityStream& s) {
    // Only these two modes bring values in; in the others the function returns before the copies
    // are written back.
    const bool changes = s.mode == EntityStream::Read || s.mode == EntityStream::Exchange;
    constexpr int32_t designer = InstanceField | ClassField;
    // Declared on copies: saving and describing never change the Controller.
    Matrix3 placed = frame();
    String type = itemType, moveTypeValue = controllerType, tag = moveTarget;
    String workingName = working.name, retreatName = retreat.name;
    int32_t player = playerIndex, prio = priority, aggr = aggressionLevel, comm = communicateLevel,
            mob = mobilityLevel;
    float next = nextEngineThink;
    bool never = neverLeaveZone != 0;
    EntityHandle link = attached, start = startWaypoint, follow = followTarget;

    s.beginGroup("Controller");
    s.fieldFrame("frame", &placed, Matrix3(), 0);
    s.fieldText("Item Type", &type, String("None"), 0);
    s.field("Player Index", &player, 0, KindInt, designer);
    s.field("nextEngineThink", &next, 0.0f, KindFloat, 0);
    s.fieldEntityLink("Attached", &link, false);
    s.beginGroup("Movement");
    s.fieldChoice("Controller Type", &moveTypeValue, String("Stationary"), moveTypeNames(), 0, designer);
    s.fieldText("Move Target Tag", &tag, String(), designer);
    s.field("Move Type Priority", &prio, 0, KindInt, designer);
    s.fieldString("Working Zone", &workingName, String("Anywhere"), KindLocation, {}, 0, designer);
    s.fieldString("Retreat Zone", &retreatName, String("Nowhere"), KindLocation, {}, 0, designer);
    s.field("Never Leave Zone", &never, false, KindBool, designer);
    s.beginGroup("Behavior");
    s.field("Aggression", &aggr, 10, KindInt, designer);
    s.field("Communicate", &comm, 10, KindInt, designer);
    s.field("Mobility", &mob, 10, KindInt, designer);
    s.fieldEntityLink("Start Waypoint", &start, false);
    s.fieldEntityLink("Follow Target", &follow, false);
    // The running state goes only into saved games, and only when really reading or writing.
    // streamMemory works on the members directly, so it does not wait for the copying back below.
    if (worldSavedGame && (s.mode == EntityStream::Read || s.mode == EntityStream::Write)) streamMemory(s);
    if (!changes) return;

    orientation = placed;
    // The frame carries both rotation and place. The place moves to position, and orientation
    // keeps a zero translation so that it is not held twice.
    orientation.translation = Vec3();
    position = placed.translation;
    itemType = type;
    playerIndex = player;
    // A NaN or infinite think time would upset later time comparisons, so it becomes 0.
    nextEngineThink = std::isfinite(next) ? next : 0.0f;
    attached = link;
    controllerType = moveTypeValue;
    moveTarget = tag;
    priority = prio;
    working.name = workingName;
    retreat.name = retreatName;
    neverLeaveZone = never ? 1 : 0;
    aggressionLevel = aggr;
    communicateLevel = comm;
    mobilityLevel = mob;
    startWaypoint = start;
    followTarget = follow;
}

// False without a World or when playerIndex names no player, as with the -1 that reset() sets.
bool Controller::isInUse() {
    if (!theWorld) return false;
    const Player* p = theWorld->player(playerIndex);
    return p && p->isControllerMode();
}

// Returns a copy, so a loop over it stays valid even if handling one member changes the player's
// own list. Empty without a World or a player.
std::vector<EntityHandle> Controller::members() const {
    std::vector<EntityHandle> out;
    if (!theWorld) return out;
    if (const Player* p = theWorld->player(playerIndex)) out.assign(p->members.begin(), p->members.end());
    return out;
}

// ---------------------------------------------------------------------------
// A saved game's memory

namespace {

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Reads stop at the first index whose key is missing: a stored count is
// only as good as the keys the record holds.
int32_t heldCount(EntityStream& s, const char* countKey, int32_t count, size_t limit) {
    s.field(countKey, &count, 0, KindInt, 0);
    if (s.mode != EntityStream::Read) return count;
    // A count of 5000 in a record of 300 keys becomes 300, and a negative one becomes 0, so a
    // damaged record cannot cause a huge loop.
    return std::clamp(count, 0, int32_t(std::min(s.keys.size(), limit)));
}

}  // namespace

void Controller::streamMemory(EntityStream& s) {
    const bool reading = s.mode == EntityStream::Read;
    char key[48];
    // Builds keys such as "Event_3 Name" in the one shared buffer. Each call overwrites the last
    // key, so a result must be used before the next call.
    const auto named = [&key](const char* list, int32_t i, const char* part) {
        std::snprintf(key, sizeof key, "%s_%d %s", list, int(i), part);
        return key;
    };

    // The zones' boxes: a zone set by a script need not be one of the
    // World's, so its name alone would not bring it back.
    for (Zone* z : {&working, &retreat}) {
        const char* which = z == &working ? "Working" : "Retreat";
        Vec3 low = z->boxMin, high = z->boxMax;
        bool inclusive = z->inclusive != 0;
        s.field(named(which, 0, "Min"), &low, Vec3(), KindColour, 0);
        s.field(named(which, 0, "Max"), &high, Vec3(), KindColour, 0);
        s.field(named(which, 0, "Inclusive"), &inclusive, true, KindBool, 0);
        // Corners that are not finite leave the zone as it was, its inclusive flag included.
        if (reading && finite(low) && finite(high)) {
            z->boxMin = low;
            z->boxMax = high;
            z->inclusive = inclusive ? 1 : 0;
        }
    }

    // The event queue, oldest first.
    int32_t events = heldCount(s, "Event Count", int32_t(eventQueue.size()), maxQueuedEvents);
    // Cleared only after the count has been handled, because on writing the count comes from the
    // queue's own size.
    if (reading) eventQueue.clear();
    for (int32_t i = 0; i < events; ++i) {
        if (reading && !s.keys.find(named("Event", i, "Index"))) break;
        GameEvent e = reading ? GameEvent() : eventQueue[size_t(i)];
        // The 64-bit time is stored as two 32-bit halves: 4294967301 becomes hi 1 and lo 5.
        int32_t lo = int32_t(uint32_t(e.time)), hi = int32_t(uint32_t(e.time >> 32));
        s.fieldText(named("Event", i, "Name"), &e.name, String(), 0);
        // The index's default is one no event has: the key is always written.
        s.field(named("Event", i, "Index"), &e.index, -2, KindInt, 0);
        s.fieldEntityLink(named("Event", i, "Subject"), &e.subject, false);
        s.fieldEntityLink(named("Event", i, "Other"), &e.other, false);
        s.field(named("Event", i, "Position"), &e.position, Vec3(), KindColour, 0);
        s.field(named("Event", i, "Value"), &e.value, 0.0f, KindFloat, 0);
        s.field(named("Event", i, "TimeLo"), &lo, 0, KindInt, 0);
        s.field(named("Event", i, "TimeHi"), &hi, 0, KindInt, 0);
        if (!reading) continue;
        // The casts to uint32_t matter: a lo of -1 must come back as 0xFFFFFFFF, while sign
        // extension would fill the upper half with ones.
        e.time = uint64_t(uint32_t(hi)) << 32 | uint32_t(lo);
        // Skips just this event; unlike a missing key, it does not end the loop. The keys of the
        // later events are still read.
        if (!finite(e.position) || !std::isfinite(e.value)) continue;
        eventQueue.push_back(e);
    }

    // The remembered targets.
    int32_t targets = heldCount(s, "Target Count", int32_t(targetMemory.size()), maxTargets);
    if (reading) targetMemory.clear();
    for (int32_t i = 0; i < targets; ++i) {
        if (reading && !s.keys.find(named("Target", i, "Weight"))) break;
        // Works on a copy, so writing leaves the remembered target untouched.
        TargetMemory m = reading ? TargetMemory() : *targetMemory[size_t(i)];
        s.fieldEntityLink(named("Target", i, "Entity"), &m.target, false);
        // Weights are 0 to 10: the default -1 keeps the key always written.
        s.field(named("Target", i, "Weight"), &m.weight, -1.0f, KindFloat, 0);
        s.field(named("Target", i, "Position"), &m.lastPosition, Vec3(), KindColour, 0);
        if (reading && std::isfinite(m.weight) && finite(m.lastPosition))
            targetMemory.push_back(std::make_unique<TargetMemory>(m));
    }

    // The route the move type built; the members' places on it are theirs.
    int32_t records = heldCount(s, "Route Count", int32_t(waypoints.size()), size_t(0xFFFF));
    if (reading) waypoints.clear();
    for (int32_t i = 0; i < records; ++i) {
        if (reading && !s.keys.find(named("Route", i, "Size"))) break;
        WaypointRecord r = reading ? WaypointRecord() : waypoints[size_t(i)];
        String next;
        // The next indices travel as one text with single spaces: 4, 7 and 12 become "4 7 12".
        for (int32_t k : r.next) {
            char number[16];
            std::snprintf(number, sizeof number, next.isEmpty() ? "%d" : " %d", int(k));
            next += number;
        }
        s.field(named("Route", i, "Facing"), &r.facing, Vec3(), KindColour, 0);
        s.field(named("Route", i, "Position"), &r.position, Vec3(), KindColour, 0);
        s.fieldText(named("Route", i, "Next"), &next, String(), 0);
        // The count of next indices, never -1: the key is always written.
        int32_t size = int32_t(r.next.size());
        s.field(named("Route", i, "Size"), &size, -1, KindInt, 0);
        s.fieldEntityLink(named("Route", i, "Waypoint"), &r.waypoint, false);
        if (!reading) continue;
        r.next.clear();
        const char* text = next.c_str();
        while (*text) {
            char* end = nullptr;
            errno = 0;
            const long long v = std::strtoll(text, &end, 10);
            // Parsing ends at the first piece that is no number or does not fit 32 bits; the
            // indices read before it are kept. The end == text test also stops the loop at
            // trailing blanks, where strtoll makes no progress.
            if (end == text || errno != 0 || v < INT32_MIN || v > INT32_MAX) break;
            r.next.push_back(int32_t(v));
            text = end;
        }
        if (finite(r.facing) && finite(r.position)) waypoints.push_back(std::move(r));
    }
}

// ---------------------------------------------------------------------------
// The group

void Controller::regroup() {
    if (!theWorld) return;
    const std::vector<EntityHandle> squad = members();
    // Runs over a copy of the list. Each member is reset and gets this Controller set on its
    // brain.
    for (EntityHandle m : squad) addMember(m);
    // It stands where its first member stands (the null entity for none).
    Entity* first = resolve(squad.empty() ? EntityHandle() : squad.front());
    position = first->position;
    orientation = first->orientation;
    // Replaces the whole zone, box included, by the one the World finds under the same name. This
    // comes before applyMoveType, so that the move type is applied with the fresh zones.
    working = theWorld->findZone(working.name);
    retreat = theWorld->findZone(retreat.name);
    applyMoveType();
}

// Resets the member, links its brain to this Controller, then starts it according to the move
// type. "Follow" and "Flee" need no step here; they are worked out when a destination is asked
// for. The result is true even without a World.
bool Controller::addMember(EntityHandle member) {
    if (!theWorld) return true;
    resetMember(member);
    Entity* m = resolve(member);
    EntityHandle brainHandle = m->attached;
    Entity* brain = resolve(brainHandle);
    if (!brainHandle.isNull()) brain->setController(selfHandle);
    if (controllerType == "Deactivate") {
        m->deactivate();
    } else if (controllerType == "Stationary") {
        guardMember(member);
    } else if (controllerType == "Waypoints" || controllerType == "RandomWaypoints" ||
               controllerType == "PerimeterZone") {
        // The order counts: the member first moves on along the route, then findWaypoint works
        // from that new state.
        advanceWaypoint(member);
        findWaypoint(member);
    }
    return true;
}

// Mirrors addMember: the member is reset and its brain gets the null handle as its controller. The
// player's list of members is not touched here.
bool Controller::removeMember(EntityHandle member) {
    if (!theWorld) return true;
    resetMember(member);
    EntityHandle brainHandle = resolve(member)->attached;
    Entity* brain = resolve(brainHandle);
    if (!brainHandle.isNull()) brain->setController(EntityHandle());
    return true;
}

// Takes the zone as given, without a lookup by name, which is why streamMemory saves the boxes
// too.
void Controller::setWorkingZone(const Zone& z) {
    working = z;
    applyMoveType();
}

void Controller::setMoveTargetTag(const String& tag) {
    moveTarget = tag;
    applyMoveType();
}

// Levels outside 0 to 10 are pulled to the nearer end: 15 becomes 10. postEvent gives the two ends
// meanings of their own.
void Controller::setCommunicate(int32_t v) { communicateLevel = std::clamp(v, 0, 10); }

void Controller::setMoveType(const String& type) {
    controllerType = type;
    applyMoveType();
}

// The tag is set first, because setMoveType runs applyMoveType at once and that must find the new
// tag in place.
void Controller::moveWaypoints(const String& tag) {
    moveTarget = tag;
    setMoveType(String("Waypoints"));
}

void Controller::moveRandomWaypoints(const String& tag) {
    moveTarget = tag;
    setMoveType(String("RandomWaypoints"));
}

// Wakes every member whatever the handle passed in; no event is queued.
void Controller::raiseAlarm(EntityHandle) {
    for (EntityHandle m : members()) wakeMember(m);
}

bool Controller::wakeMember(EntityHandle member) {
    if (!theWorld) return true;
    EntityHandle brainHandle = resolve(member)->attached;
    Entity* brain = resolve(brainHandle);
    if (!brainHandle.isNull()) brain->setSleeping(false);
    return true;
}

// ---------------------------------------------------------------------------
// Events

void Controller::onAIEvent(const GameEvent& e) {
    if (!theWorld) return;
    if (e.name == "seeTrap") return;
    // Keeps a body lying in view from filling the queue with one event per sighting.
    if (e.name == "seeCorpse" && hasEventAbout(e.other)) return;
    if (resolve(e.other)->isAlive()) {
        // Truncated toward zero, saturating.
        const double v = std::trunc(double(e.value));
        const int32_t value = !(v == v) ? 0 : v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN
                                                                                                : int32_t(v);
        // Only living entities are entered; a dead or missing one still has its event posted
        // below.
        rememberTarget(e.other, value);
    }
    // postEvent reads the level from the field, so "overrideFlee" raises it to 10 for this one
    // post to reach the whole squad, and the old level is put back afterwards.
    const int32_t kept = communicateLevel;
    if (e.name == "overrideFlee") communicateLevel = 10;
    postEvent(e, e.subject, e.other);
    communicateLevel = kept;
}

// A queued event of whatever name counts, as long as its other entity is this one. A null handle
// never matches, so events without another entity are not taken for repeats.
bool Controller::hasEventAbout(EntityHandle other) const {
    if (!isLiveHandle(other)) return false;
    for (const GameEvent& q : eventQueue)
        if (q.other == other) return true;
    return false;
}

void Controller::postEvent(const GameEvent& e, EntityHandle subject, EntityHandle other) {
    eventQueue.push_back(e);
    const int64_t now = int64_t(theWorld ? theWorld->gameMs : 0);
    // Signed ages: in a mission's first two minutes now - 120000 is below 0.
    size_t drop = 0;
    // Drops from the front while too many events remain or the oldest is past its age. It stops at
    // the first one that fits and so relies on the queue being oldest first. With now at 200000
    // and a limit of 120000, an event from 50000 goes and one from 90000 stays.
    while (drop < eventQueue.size()) {
        const bool fits = eventQueue.size() - drop <= maxQueuedEvents;
        if (fits && now - int64_t(eventQueue[drop].time) <= maxEventAgeMs) break;
        ++drop;
    }
    eventQueue.erase(eventQueue.begin(), eventQueue.begin() + std::ptrdiff_t(drop));
    // The trim took the new event too: nothing to hand out.
    if (eventQueue.empty() || !theWorld) return;
    // A copy, because a brain may react by posting another event, which can move or drop the
    // queue's elements during delivery.
    const GameEvent posted = eventQueue.back();
    const int32_t n = communicateLevel;
    if (n == 0) {
        deliverEvent(subject, posted);
        return;
    }
    const std::vector<EntityHandle> squad = members();
    if (n == 10) {
        for (EntityHandle m : squad) deliverEvent(m, posted);
        return;
    }
    // For levels between the ends the reach is n * n + 2: 11 for level 3, 83 for level 9. A member
    // hears the event if it is that close to either entity. The product is taken in 64 bits
    // because stream() does not clamp the level.
    const float q = float(int64_t(n) * n + 2);
    const Vec3 subjectAt = resolve(subject)->position;
    const Vec3 otherAt = resolve(other)->position;
    for (EntityHandle m : squad) {
        const Vec3 at = resolve(m)->position;
        if (distance(at, subjectAt) < q || distance(at, otherAt) < q) deliverEvent(m, posted);
    }
}

// A sleeping member hears only events of which it is itself the subject. A member without a brain
// is passed over.
void Controller::deliverEvent(EntityHandle member, const GameEvent& e) {
    if (!theWorld) return;
    Entity* m = resolve(member);
    if (m->isSleeping() && !(member == e.subject)) return;
    EntityHandle brainHandle = m->attached;
    Entity* brain = resolve(brainHandle);
    if (!brainHandle.isNull()) brain->onAIEvent(e);
}

void Controller::eventsOfType(const String& name, std::vector<GameEvent>& out) {
    const int32_t index = gameData.getEventIndex(name);
    if (index < 0)
        Log::reportTo(warningLog, "game/entity/ai/game-event", __LINE__, "Unknown event requested: %s", name.c_str());
    // The list is emptied first, so the result replaces what the caller had in it. Matches come
    // out oldest first.
    out.clear();
    for (const GameEvent& e : eventQueue)
        if (e.index == index) out.push_back(e);
}

// ---------------------------------------------------------------------------
// Target memory

void Controller::TargetMemory::update(float value, bool lowering) {
    float w;
    if (lowering) {
        w = std::min(weight, value);
    } else {
        const float old = weight;
        w = std::max(weight, value);
        // A repeat that is no stronger still nudges the weight up: 5 with a value of 3 becomes
        // 5.1, while a value of 7 sets it to 7. The nudging ends once the weight reaches 9, and a
        // weight of 0 is not nudged, since 0 < 0 * 1.5 fails.
        if (value <= old && old < 9.0f && old < w * 1.5f) w = old + 0.1f;
    }
    weight = std::min(w, 10.0f);
    if (theWorld) lastPosition = resolve(target)->position;
}

// Keeps one record per entity: a known one is raised through update(), a new one goes to the back
// with the value as its weight.
void Controller::rememberTarget(EntityHandle e, int32_t value) {
    auto found = std::find_if(targetMemory.begin(), targetMemory.end(),
                              [&](const std::unique_ptr<TargetMemory>& m) { return m->target == e; });
    if (found == targetMemory.end()) {
        auto record = std::make_unique<TargetMemory>();
        record->target = e;
        record->weight = float(value);
        record->lastPosition = theWorld ? resolve(e)->position : Vec3();
        targetMemory.push_back(std::move(record));
    } else {
        (*found)->update(float(value), false);
    }
    // Takes records from the front, the oldest first, but a weight of exactly 10 sends one to the
    // back instead of dropping it. If all stand at 10 the loop would never end, hence the bound of
    // 10 passes; the list may then stay over its limit.
    for (int pass = 0; pass < 10 && targetMemory.size() > maxTargets; ++pass) {
        std::unique_ptr<TargetMemory> front = std::move(targetMemory.front());
        targetMemory.erase(targetMemory.begin());
        if (front->weight == 10.0f) targetMemory.push_back(std::move(front));
    }
}

// Scales the weight to a tenth, so 7 gives 0.7. An entity not remembered rates 0.1, the same as
// one of weight 1.
float Controller::memberRating(EntityHandle e) {
    for (const auto& m : targetMemory)
        if (m->target == e) return m->weight * 0.1f;
    return 0.1f;
}

// Picks the remembered entity with the lowest score, living or dead as wantAlive asks, and skips
// concealed ones. Null when none qualifies.
EntityHandle Controller::memberTarget(EntityHandle member, bool wantAlive) {
    if (!theWorld) return EntityHandle();
    float best = 3.4028235e38f;
    EntityHandle result;
    Entity* m = resolve(member);
    for (const auto& record : targetMemory) {
        const EntityHandle h = record->target;
        Entity* e = resolve(h);
        if (e->isAlive() != wantAlive || e->isConcealed()) continue;
        float score = 0.0f;
        if (!(m->position == e->position)) {
            const float d = footprintGap(*m, *e);
            score = d * d;
        }
        // Being out of sight costs 1000 on a squared gap: a visible target at gap 30 (900) beats a
        // hidden one at gap 5 (1025), but one at gap 33 (1089) does not.
        if (!m->canSee(h)) score += 1000.0f;
        // With <=, the later record wins a tie.
        if (score <= best) {
            best = score;
            result = h;
        }
    }
    return result;
}

// Measures from centre to centre, without footprints. A filter that is not empty leaves only
// corpses holding an item of that name; null when none is left.
EntityHandle Controller::nearestCorpseEvent(EntityHandle member, const String& filter) {
    if (!theWorld) return EntityHandle();
    std::vector<GameEvent> corpses;
    eventsOfType(String("seeCorpse"), corpses);
    float best = 3.4028235e38f;
    EntityHandle kept;
    const Vec3 at = resolve(member)->position;
    for (const GameEvent& e : corpses) {
        Entity* corpse = resolve(e.other);
        if (!filter.empty() && !corpse->hasItemNamed(filter)) continue;
        const float d2 = distanceSquared(corpse->position, at);
        // The strict < keeps the older event when two corpses are equally near.
        if (d2 < best) {
            best = d2;
            kept = e.other;
        }
    }
    return kept;
}

// Goes from the newest event back, and the first fitting one with a living other entity decides
// alone. With no such event the answer is true.
bool Controller::isCombatStarting() {
    if (!theWorld) return true;
    for (auto it = eventQueue.rbegin(); it != eventQueue.rend(); ++it) {
        if (!(it->name == "tookDamage" || it->name == "seeTarget" || it->name == "hearCombat")) continue;
        if (!resolve(it->other)->isAlive()) continue;
        const int64_t age = int64_t(theWorld->gameMs) - int64_t(it->time);
        // Aggression 10 with priority 0 allows 20 * 1500 = 30000 ms; aggression 2 with priority 8
        // allows 4 * 1500 = 6000 ms.
        const int64_t limit = (int64_t(aggressionLevel) - priority + 10) * 1500;
        return age <= limit;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Per-member answers

float Controller::waypointPauseTime(EntityHandle member) {
    // Each call draws a new random number, so a caller that needs a steady pause must keep the
    // value.
    if (controllerType == "Stationary") return theWorld ? theWorld->randomState.uniform(10.0f, 30.0f) : 10.0f;
    // Mobility 10 gives 0 and mobility 4 gives 12. This serves a member without a valid waypoint
    // and a waypoint whose own pause is 0.
    const float fallback = float(20 - 2 * int64_t(mobilityLevel));
    if (!theWorld) return fallback;
    const int32_t i = resolve(member)->waypointIndex();
    if (i < 0 || size_t(i) >= waypoints.size()) return fallback;
    const float p = resolve(waypoints[size_t(i)].waypoint)->waypointPause();
    return p != 0.0f ? p : fallback;
}

// Empty text when the member's index lies outside the route, which can happen after the route has
// been rebuilt shorter.
String Controller::waypointAction(EntityHandle member) {
    if (!theWorld) return String();
    const int32_t i = resolve(member)->waypointIndex();
    if (i < 0 || size_t(i) >= waypoints.size()) return String();
    return resolve(waypoints[size_t(i)].waypoint)->waypointActionText();
}

bool Controller::waypointRepeatsAction(EntityHandle member) {
    if (!theWorld) return false;
    const int32_t i = resolve(member)->waypointIndex();
    if (i < 0 || size_t(i) >= waypoints.size()) return false;
    return resolve(waypoints[size_t(i)].waypoint)->waypointRepeat();
}

// A waypoint that uses its direction comes first, then the facing stored in the route for
// "Stationary", then the way the member already faces. Without a World direction is left as it
// was.
void Controller::facingFor(EntityHandle member, Vec3& direction) {
    if (!theWorld) return;
    Entity* m = resolve(member);
    const int32_t i = m->waypointIndex();
    if (i < 0 || size_t(i) >= waypoints.size()) {
        direction = m->facing();
        return;
    }
    const WaypointRecord& r = waypoints[size_t(i)];
    Entity* w = resolve(r.waypoint);
    if (w->waypointUseDirection())
        direction = w->facing();
    else if (controllerType == "Stationary")
        direction = r.facing;
    else
        direction = m->facing();
}

// Writes the next point to out. A result of 0 means stay, with out at the member's own position;
// otherwise it is 1, a tenth of the mobility, or 10 for a follower left behind.
float Controller::nextMoveDestination(EntityHandle member, Vec3& out) {
    if (!theWorld) return 0.0f;
    Entity* m = resolve(member);
    if (controllerType == "Stationary") {
        const Vec3 goal = m->homeSpot();
        const Vec3 v = nearEdgeGap(*m, goal);
        // Compares the squared gap, so a guard returns to its spot only from more than about 1.41
        // away and does not shuffle over small offsets.
        if (v.dot(v) > 2.0f) {
            out = goal;
            return 1.0f;
        }
        out = m->position;
        return 0.0f;
    }
    if (waypoints.empty()) resetMember(member);
    bool lagging = false;
    if (controllerType == "Follow") {
        if (refreshFollow(member)) {
            // Lagging means a gap of more than 5 between the footprints, compared as squares.
            const float g = footprintGap(*m, *resolve(followTarget));
            lagging = g * g > 25.0f;
        }
        findWaypoint(member);
    }
    Vec3 goal = m->homeSpot();
    Vec3 v = nearEdgeGap(*m, goal);
    const float radius = arrivalRadius(member);
    if (v.length() < radius) {
        // Moves on by at most one waypoint per call. The goal and gap must be read again, as the
        // old ones belong to the waypoint just reached; if the new one is also within the radius,
        // the member stays for now.
        if (advanceWaypoint(member)) {
            findWaypoint(member);
            goal = m->homeSpot();
            v = nearEdgeGap(*m, goal);
        }
        if (v.length() < radius) {
            out = m->position;
            return 0.0f;
        }
    }
    const float mobility = float(mobilityLevel);
    // A goal more than 1 higher or lower is passed on whole, without the shortened step below.
    if (std::fabs(v.y) > 1.0f) {
        out = goal;
        return 0.1f * mobility;
    }
    const float d = v.length();
    // Inside the working zone the step shrinks with mobility: a gap of 12 at mobility 6 gives 8.
    // Outside it the full gap is used, so a member heads back without short stages.
    const float step = working.containsEntity(member) ? d * mobility / 9.0f : d;
    if (d < 3.0f || mobilityLevel > 8) {
        out = goal;
        return 1.0f;
    }
    // The early return above leaves d at 3 or more here, so the division cannot meet zero.
    out = m->position + (v * (1.0f / d)) * std::min(d, step);
    snapDestinationHeight(member, out);
    return lagging ? 10.0f : 0.1f * mobility;
}

// Runs straight away from the best living target. out is zeroed first, so a result of 0 comes with
// a zero point and not with an old destination.
float Controller::fleeDestination(EntityHandle member, Vec3& out) {
    out = Vec3();
    if (!theWorld) return 0.0f;
    const float b = zoneFleeDistance(member, working);
    const EntityHandle t = memberTarget(member, true);
    if (!isLiveHandle(t)) return 0.0f;
    Entity* m = resolve(member);
    const float d = footprintGap(*m, *resolve(t));
    const Vec3 w = (m->position - resolve(t)->position).normalized() * d;
    // Beyond a gap of about 264 the target is far enough away and there is no need to flee.
    if (w.dot(w) > 70000.0f) return 0.0f;
    // The step is the zone's flee distance, at most 20. From a target at (0,0,0), a member at
    // (6,0,8) with b = 30 goes along (0.6,0,0.8) to (18,0,24). The height is then set level before
    // it is snapped.
    out = m->position + w.normalized() * std::min(b, 20.0f);
    out.y = m->position.y;
    snapDestinationHeight(member, out);
    return 1.0f;
}

// Tests run from the member to the map to the zone, and the first failure refuses the move.
bool Controller::memberMayMoveTo(EntityHandle member, const Vec3& point) {
    if (!theWorld) return false;
    // A stationary group of priority 9 or more holds its place whatever the point.
    if (priority > 8 && controllerType == "Stationary") return false;
    if (resolve(member)->isTurret()) return false;
    const MapBoundsRect& r = theWorld->map.boundsRect;
    // The lower edges belong to the map and the upper ones do not, so neighbouring areas never
    // share a point. A NaN coordinate fails these comparisons and is refused.
    if (!(point.x >= r.x0 && point.x < r.x1 && point.z >= r.z0 && point.z < r.z1)) return false;
    // "Anywhere" is recognised by its name, since its box need not cover the map.
    if (!neverLeaveZone || working.name == "Anywhere") return true;
    const bool inside = point.x >= working.boxMin.x && point.x < working.boxMax.x && point.y >= working.boxMin.y &&
                        point.y < working.boxMax.y && point.z >= working.boxMin.z && point.z < working.boxMax.z;
    // A zone that is not inclusive works the other way round: the member must keep out of the box.
    return working.inclusive ? inside : !inside;
}
