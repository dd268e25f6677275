// The Controller's move types: applying one builds the group's route and
// points every member at its first goal; the per-member steps below then
// move a member from record to record as it arrives.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "model/entity/ai/controller.h"
#include "model/world/world.h"
#include "morvane/core/log.h"
#include "morvane/map/map_object.h"
#include "morvane/map/map_search.h"
#include "morvane/string/dictionary.h"

namespace {

// Applying a move type clears the shared route, resets the squad and runs one setup step that
// fills the route, points members at their places or posts an event. A member is tied to the route
// by its waypoint index, -1 for none, and its goal is its home spot. Advancing chooses the next
// index and finding turns that index into a home spot, so they run in that order. An index outside
// the route sends the member back through the reset. Following is different: each refresh replaces
// the whole route with one record behind the target.
constexpr const char* source = "game/entity/ai/controller_types";

Entity* resolve(EntityHandle h) { return theWorld->entityFromHandle(h); }

// A whole token that is a 32-bit integer; anything else is dropped.
bool parseIndex(const String& token, int32_t& out) {
    const char* text = token.c_str();
    // strtoll turns an empty text into 0 with nothing left over, so without this test an empty
    // token would pass as index 0.
    if (!*text) return false;
    char* end = nullptr;
    // strtoll sets errno only on failure, so an old error left in it would reject a good number.
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    // A token such as "12a" fails because text remains after the digits, and 3000000000 fails on
    // the 32-bit range.
    if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
    out = int32_t(v);
    return true;
}

}  // namespace

void Controller::applyMoveType() {
    // The setup steps use theWorld without testing it themselves, so they depend on this check.
    if (playerIndex < 0 || !theWorld) return;
    // This comes before the setup because PerimeterZone takes its corners from the working zone
    // and Flee may copy it into the retreat zone.
    if (isEmptyZoneBox(working)) working = theWorld->findZone(String("Anywhere"));
    const std::vector<EntityHandle> squad = members();
    Vec3 sum;
    for (EntityHandle m : squad) sum += resolve(m)->position;
    meanPosition = squad.empty() ? Vec3() : sum * (1.0f / float(squad.size()));
    zoneCentre = (working.boxMin + working.boxMax) * 0.5f;
    waypoints.clear();
    // Members are reset before the setup, since the reset writes index -1 and would wipe out the
    // places that Stationary and PerimeterZone give them.
    for (EntityHandle m : squad) resetMember(m);
    if (controllerType == "Deactivate")
        setupDeactivate();
    else if (controllerType == "Waypoints")
        setupWaypoints();
    else if (controllerType == "RandomWaypoints")
        setupRandomWaypoints();
    else if (controllerType == "Stationary")
        setupStationary();
    else if (controllerType == "PerimeterZone")
        setupPerimeterZone();
    else if (controllerType == "Follow")
        setupFollow();
    else if (controllerType == "Flee")
        setupFlee();
    else
        say("Uknown moveType: %s", controllerType.c_str());
}

// Makes the member's own position its goal and drops its place on the route. Both advanceWaypoint
// and findWaypoint fall back on this when the route has nothing for the member.
bool Controller::resetMember(EntityHandle member) {
    if (!theWorld) return true;
    Entity* m = resolve(member);
    // Keeps the writes below off the World's shared null entity, which a handle may resolve to.
    const bool real = !member.isNull() && m != theWorld->nullEntity;
    if (real) {
        m->setHomeSpot(m->position);
        m->setWaypointIndex(-1);
    }
    // The jitter is drawn for every member, brain or not, so peers agree.
    const float jitter = theWorld->randomState.uniform(0.0f, 0.5f);
    EntityHandle brainHandle = m->attached;
    Entity* brain = resolve(brainHandle);
    if (real && !brainHandle.isNull()) {
        // The random offset spreads the squad's next thinks over different times: at tick time 100
        // a jitter of 0.3 gives 100.3.
        brain->nextEngineThink = theWorld->tickTime + jitter;
        brain->setWaitUntil(1.0f);
    }
    if (real && !m->isOnMap() && controllerType != "Deactivate") m->reactivate();
    return true;
}

void Controller::setupDeactivate() {
    for (EntityHandle m : members()) resolve(m)->deactivate();
}

void Controller::setupStationary() {
    for (EntityHandle m : members()) guardMember(m);
}

// Adds one record for a living actor and points the member at it. Others add none and keep index
// -1, so with the second of three members dead, the first and third get records 0 and 1.
bool Controller::guardMember(EntityHandle member) {
    if (!theWorld) return false;
    Entity* m = resolve(member);
    if (!m->isActor() || !m->isAlive()) return false;
    WaypointRecord r;
    r.facing = m->facing();
    r.position = m->position;
    r.next = {-1};
    waypoints.push_back(r);
    m->setWaypointIndex(int32_t(waypoints.size() - 1));
    m->setHomeSpot(m->position);
    return true;
}

// Link tokens that are not integers are dropped, so "1", "x", "2" leave 1 and 2. A repeated number
// stays in the list and is picked more often by advanceWaypoint.
Controller::WaypointRecord Controller::makeWaypointRecord(EntityHandle waypoint) {
    WaypointRecord r;
    Entity* w = resolve(waypoint);
    r.position = w->position;
    r.waypoint = waypoint;
    std::vector<String> tokens;
    Dictionary::tokenize(w->nextWaypointList(), tokens);
    for (const String& t : tokens) {
        int32_t v = 0;
        if (parseIndex(t, v)) r.next.push_back(v);
    }
    return r;
}

void Controller::collectWaypoints(bool checked) {
    std::vector<EntityHandle> tagged;
    theWorld->findByName(moveTarget, tagged);
    if (tagged.empty()) {
        Log::reportTo(warningLog, source, __LINE__, "Controller: %d, has no waypoints", playerIndex);
        return;
    }
    // Links are positions in the route, so the records must stand in waypoint index order: indices
    // 2, 0, 1 are sorted to 0, 1, 2. The stable sort keeps equal indices in the order they were
    // found.
    if (checked) {
        std::vector<std::pair<int32_t, EntityHandle>> keyed;
        for (EntityHandle h : tagged) keyed.emplace_back(resolve(h)->waypointIndex(), h);
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < keyed.size(); ++i) tagged[i] = keyed[i].second;
    }
    for (EntityHandle h : tagged) {
        Entity* e = resolve(h);
        if (!e->isRegistered() || !e->isWayPoint()) {
            Log::reportTo(warningLog, source, __LINE__, "Object tagged: %s, is not a bound waypoint.",
                          moveTarget.c_str());
            continue;
        }
        // The position counts only accepted records. If the waypoint with index 1 is skipped, the
        // one with index 2 lands at position 1 and is reported.
        const int32_t i = int32_t(waypoints.size());
        waypoints.push_back(makeWaypointRecord(h));
        if (checked && e->waypointIndex() != i)
            Log::reportTo(warningLog, source, __LINE__, "Waypoint index: %d should be: %d, in list: %s",
                          e->waypointIndex(), i, moveTarget.c_str());
    }
    if (!checked) return;
    // Runs after the route is complete because links may point forward. A bad link is only
    // reported and stays in the record; a member that follows it is reset by findWaypoint.
    for (size_t k = 0; k < waypoints.size(); ++k)
        for (int32_t next : waypoints[k].next)
            if (next >= 0 && size_t(next) >= waypoints.size())
                Log::reportTo(warningLog, source, __LINE__, "Waypoint list %s, node: %d has an invalid next node",
                              moveTarget.c_str(), int32_t(k));
}

void Controller::setupWaypoints() { collectWaypoints(true); }

// Order and links need no check here, since advanceWaypoint draws from the whole route for this
// type.
void Controller::setupRandomWaypoints() { collectWaypoints(false); }

void Controller::setupPerimeterZone() {
    const float x0 = working.boxMin.x, z0 = working.boxMin.z, x1 = working.boxMax.x, z1 = working.boxMax.z;
    const float y = working.boxMax.y;
    const float xm = (x0 + x1) / 2.0f, zm = (z0 + z1) / 2.0f;
    const float corners[8][2] = {{x0, z1}, {xm, z1}, {x1, z1}, {x1, zm}, {x1, z0}, {xm, z0}, {x0, z0}, {x0, zm}};
    for (int32_t i = 0; i < 8; ++i) {
        WaypointRecord r;
        r.position = Vec3{corners[i][0], y, corners[i][1]};
        // The remainder closes the ring: record 7 leads back to record 0.
        r.next = {(i + 1) % 8};
        waypoints.push_back(r);
    }
    const std::vector<EntityHandle> squad = members();
    // The reset left each index at -1, so advancing picks the nearest record; findWaypoint then
    // makes that record the goal.
    for (EntityHandle m : squad) advanceWaypoint(m);
    for (EntityHandle m : squad) findWaypoint(m);
}

// A tag must match exactly one entity to change the target; with no match or several, the earlier
// target stays. The route remains empty until refreshFollow builds it.
void Controller::setupFollow() {
    if (moveTarget.isEmpty() && !followTarget.isNull()) return;
    std::vector<EntityHandle> tagged;
    theWorld->findByName(moveTarget, tagged);
    if (tagged.size() == 1)
        followTarget = tagged.front();
    else if (tagged.empty())
        Log::reportTo(warningLog, source, __LINE__, "No entities with tag: %s", moveTarget.c_str());
    else
        Log::reportTo(warningLog, source, __LINE__, "Too many entities with tag: %s", moveTarget.c_str());
}

void Controller::setupFlee() {
    // Both zones end up the same. A set retreat zone overwrites the working zone, so later move
    // types use it too.
    if (!isEmptyZoneBox(retreat))
        working = retreat;
    else
        retreat = working;
    const GameEvent flee(String("overrideFlee"), EntityHandle(), EntityHandle(), Vec3(), 1.0f);
    onAIEvent(flee);
}

bool Controller::refreshFollow(EntityHandle member) {
    if (!theWorld) return false;
    Entity* t = resolve(followTarget);
    if (!t->isRegistered()) return false;
    waypoints.clear();
    WaypointRecord r;
    // The goal lies 1.5 behind the target: at x = 10, facing along +x with a unit vector, it is x
    // = 8.5.
    r.position = t->position - t->facing() * 1.5f;
    r.next = {-1};
    waypoints.push_back(r);
    Entity* m = resolve(member);
    m->setWaypointIndex(0);
    m->setHomeSpot(r.position);
    return true;
}

// Sets only the index; the home spot waits for findWaypoint. On the linked route the result tells
// whether the index changed, so losing the route with -1 also counts as a change.
bool Controller::advanceWaypoint(EntityHandle member) {
    if (!theWorld) return false;
    if (waypoints.empty()) {
        resetMember(member);
        return false;
    }
    Entity* m = resolve(member);
    const int32_t n = int32_t(waypoints.size());
    if (controllerType == "RandomWaypoints") {
        int32_t k = int32_t(theWorld->randomState.draw() % uint32_t(n));
        // Avoids staying on the same record: with 4 records, a member on 3 whose draw gives 3 goes
        // to 0. A single record can only repeat.
        if (k == m->waypointIndex()) k = (k + 1) % n;
        m->setWaypointIndex(k);
        return true;
    }
    const int32_t i = m->waypointIndex();
    if (i < 0) {
        m->setWaypointIndex(nearestWaypoint(member));
        return true;
    }
    int32_t j = -1;
    if (i < n && !waypoints[size_t(i)].next.empty()) {
        const std::vector<int32_t>& list = waypoints[size_t(i)].next;
        const float size = float(list.size());
        int32_t pick = int32_t(theWorld->randomState.uniform(0.0f, size));
        // Truncating the draw gives the list position, so 2.4 of three links picks position 2. The
        // limit covers a draw equal to the list size, which would read past the end.
        pick = std::min(pick, int32_t(list.size()) - 1);
        j = list[size_t(pick)];
    }
    m->setWaypointIndex(j);
    return j != i;
}

bool Controller::findWaypoint(EntityHandle member) {
    if (!theWorld) return false;
    Entity* m = resolve(member);
    if (!m->isActor()) {
        say("Non actor passed into findWaypoint");
        return false;
    }
    const int32_t i = m->waypointIndex();
    if (i >= 0 && size_t(i) < waypoints.size()) {
        m->setHomeSpot(waypoints[size_t(i)].position);
        return true;
    }
    resetMember(member);
    return false;
}

// Compares squared distances, height included, which gives the same order without a square root.
// On a tie the lower index wins.
int32_t Controller::nearestWaypoint(EntityHandle member) {
    if (!theWorld || waypoints.empty()) return 0;
    const Vec3 at = resolve(member)->position;
    int32_t best = 0;
    float bestD = 0.0f;
    for (size_t k = 0; k < waypoints.size(); ++k) {
        const Vec3 d = waypoints[k].position - at;
        const float d2 = d.dot(d);
        if (k == 0 || d2 < bestD) {
            bestD = d2;
            best = int32_t(k);
        }
    }
    return best;
}

// Measures from the record just before k in route order, whatever links the member really
// followed. For k = 0 of 8 that is record 7. The fallback of 5 covers an index off the route or a
// previous record without links.
float Controller::legLength(int32_t k) {
    const int32_t n = int32_t(waypoints.size());
    if (k < 0 || k >= n) return 5.0f;
    const WaypointRecord& p = waypoints[size_t((n + k - 1) % n)];
    if (p.next.empty()) return 5.0f;
    return (p.position - waypoints[size_t(k)].position).length();
}

// One third of the leg, held between 2 and 6: a leg of 9 gives 3, 30 gives 6 and 5 gives 2. With
// fewer than two records there is no leg, so the zone's width plus depth stands in, except for
// Follow, which ends at 2.
float Controller::arrivalRadius(EntityHandle member) {
    float a;
    if (waypoints.size() < 2)
        a = controllerType == "Follow" ? 2.0f
                                       : (working.boxMax.x - working.boxMin.x) + (working.boxMax.z - working.boxMin.z);
    else
        a = legLength(theWorld ? resolve(member)->waypointIndex() : -1);
    const float r = std::min(a * (1.0f / 3.0f), 6.0f);
    return r <= 2.0f ? 2.0f : r;
}

float Controller::zoneFleeDistance(EntityHandle member, const Zone& zone) {
    if (isEmptyZoneBox(zone) || !theWorld) return 0.0f;
    const Vec3 at = resolve(member)->position;
    // Inside the box this is the distance to the nearest side: in 0..10 by 0..10, a member at (3,
    // 5) gets 3. Outside, the smallest value is negative and its size is the largest overshoot, so
    // (12, 5) gets 2.
    const float m = std::min({zone.boxMax.x - at.x, zone.boxMax.z - at.z, at.x - zone.boxMin.x, at.z - zone.boxMin.z});
    return std::fabs(m);
}

// Changes only the height, and only when the point is within 1 of the member's height and the
// member cannot already stand there.
void Controller::snapDestinationHeight(EntityHandle member, Vec3& point) {
    if (!theWorld) return;
    Entity* m = resolve(member);
    if (std::fabs(m->position.y - point.y) > 1.0f || m->canStandAt(point, 1)) return;
    // Converting a double beyond the int32 range is undefined in C++, so the value is cut toward
    // zero and held at the limits first.
    const auto unit = [](double v) {
        const double t = std::trunc(v);
        return t >= 2147483647.0 ? INT32_MAX : t <= -2147483648.0 ? INT32_MIN : int32_t(t);
    };
    // Map boxes use four units per world unit, so a shifted x of 2.6 becomes 10; the last line
    // multiplies by 0.25 to go back.
    const int32_t x = unit(4.0 * double(point.x + centreOffset.x));
    const int32_t z = unit(4.0 * double(point.z + centreOffset.z));
    const int32_t y0 = unit(4.0 * double(working.boxMin.y));
    const MapBox& b = m->bounds;
    const int64_t sx = int64_t(b.x1) - b.x0, sy = int64_t(b.y1) - b.y0, sz = int64_t(b.z1) - b.z0;
    const int64_t height = unit(double(working.boxMax.y - working.boxMin.y) + double(sy));
    const auto clamp32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    ListCollision search;
    search.boxMode = 1;
    search.includeKindA = 1;
    // The column has the member's footprint and starts 6 map units, or 1.5 world units, below the
    // bottom of the working zone.
    search.box = MapBox{x, clamp32(int64_t(y0) - 6), z, clamp32(x + sx), clamp32(int64_t(y0) - 6 + height),
                        clamp32(z + sz)};
    m->visitStamp = search.begin();  // the member never finds itself
    theWorld->map.search(search);
    if (search.hits.empty()) {
        point.y = m->position.y;
        return;
    }
    MapObjectCore* chosen = nullptr;
    bool chosenPlain = false;
    for (MapObjectCore* o : search.hits) {
        const bool plain = (o->tileFlags & 0x201) == 0;
        // An object with neither 0x201 flag bit beats a flagged one whatever their heights; among
        // equals the higher top wins. Plain tops of 8 and 12 beside a flagged 40 give 12, a height
        // of 3.
        if (!chosen || (plain && !chosenPlain) || (plain == chosenPlain && o->bounds.y1 > chosen->bounds.y1)) {
            chosen = o;
            chosenPlain = plain;
        }
    }
    point.y = float(chosen->bounds.y1) * 0.25f;
}
