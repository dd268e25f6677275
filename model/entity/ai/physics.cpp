/*
 * Flies an attached entity along a ballistic path and destroys itself once the flight is over.
 * think() measures the game time since schedule() last ran and hands it to step(), which
 * integrates once through advance() and then sweeps in passes: sweep() collects the map objects
 * inside sweptBox(), and boxHit() times the entry into each. Velocity carries over from one think
 * to the next, and lastTime marks where the next time slice begins, so whatever restarts a flight
 * has to call schedule(). A think that finds motionFlags at 0 returns without scheduling another.
 */
#include "model/entity/ai/physics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/world/world.h"
#include "morvane/map/map_search.h"

Physics::ClassTypePhysics Physics::classType;

namespace {

// Equal values, or the very same bits (a NaN left untouched is unchanged).
bool sameFloat(float a, float b) { return a == b || std::memcmp(&a, &b, sizeof a) == 0; }

// A streamed vector that is not finite reads as still.
Vec3 finiteOrZero(const Vec3& v) {
    // One bad component discards the whole vector, so the remaining axes cannot carry the entity
    // off alone.
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) ? v : Vec3();
}

float& axis(Vec3& v, int a) { return a == 0 ? v.x : a == 1 ? v.y : v.z; }
float axis(const Vec3& v, int a) { return a == 0 ? v.x : a == 1 ? v.y : v.z; }

// The twelve placement floats: the rotation rows and the position.
struct Placement {
    float values[12];
    explicit Placement(const Entity& e) {
        for (int i = 0; i < 9; ++i) values[i] = e.orientation.m[i];
        values[9] = e.position.x;
        values[10] = e.position.y;
        values[11] = e.position.z;
    }
    bool operator==(const Placement& o) const {
        for (int i = 0; i < 12; ++i)
            if (!sameFloat(values[i], o.values[i])) return false;
        return true;
    }
};

}  // namespace

Entity* Physics::ClassTypePhysics::create(bool addToWorld) {
    if (addToWorld) return Physics::create();
    return new Physics();
}

Physics::Physics() { className = "Physics"; }

Physics* Physics::create() {
    auto* physics = new Physics();
    if (!theWorld || !theWorld->addEntity(physics)) {
        // The World refused the object, so it is still owned here; reset() and createParts() wait
        // until it has been accepted.
        delete physics;
        return nullptr;
    }
    physics->reset();
    physics->createParts();
    return physics;
}

void Physics::stream(EntityStream& s) {
    Entity::stream(s);
    const bool changes = s.mode == EntityStream::Read || s.mode == EntityStream::Exchange;
    s.beginClassGroup("Physics");
    // Declared on copies, so writing leaves the live entity as it is.
    // Vectors travel as the stream's three-float kind.
    Vec3 v = velocity, a = acceleration;
    int32_t flagsValue = motionFlags;
    s.field("Velocity", &v, Vec3(), KindColour, 0);
    s.field("Acceleration", &a, Vec3(), KindColour, 0);
    s.field("Motion Flags", &flagsValue, 0, KindInt, 0);
    if (changes) {
        velocity = finiteOrZero(v);
        acceleration = finiteOrZero(a);
        // Just the low eight bits are kept: a streamed 259 becomes 3.
        motionFlags = uint8_t(flagsValue);
    }
}

void Physics::postLoad() {
    Entity::postLoad();
    // lastTime is not streamed, so without this the first step after loading would not measure its
    // time from the load.
    schedule();
}

void Physics::reset() {
    Entity::reset();
    motionFlags = 0;
    velocity = acceleration = spareVector = Vec3();
    spare = 0.0f;
    schedule();
}

void Physics::schedule() {
    if (!theWorld) return;
    lastTime = theWorld->tickTime;
    nextEngineThink = theWorld->tickTime + thinkDelay;
}

void Physics::setMotionFlags(int32_t collide, int32_t gravityOn, int32_t stopOnHit, int32_t, int32_t flag3,
                             int32_t flag4) {
    // Masking comes first, so an argument of 2 counts as off. With collide, gravityOn and flag4 at
    // 1 and the rest 0 the sum is 1 + 2 + 16 = 19.
    const int32_t low = (collide & 1) + 2 * (gravityOn & 1) + 4 * (stopOnHit & 1) + 8 * (flag3 & 1) + 16 * (flag4 & 1);
    motionFlags = uint8_t((motionFlags & 0xE0) | low);
    schedule();
}

// Touches neither the flags nor the clock: a throw also needs setMotionFlags(), since think() does
// nothing while the flags are 0.
void Physics::setMotion(const Vec3& v, const Vec3& a, float s, const Vec3& sv, int32_t, int32_t) {
    velocity = v;
    acceleration = a;
    spare = s;
    spareVector = sv;
}

void Physics::think() {
    if (motionFlags == 0 || deleted || !theWorld) return;
    EntityHandle h = attached;
    Entity* moved = h.isNull() ? nullptr : theWorld->entityFromHandle(h);
    if (!moved || moved == theWorld->nullEntity) {
        // The thrown entity is gone: so is the throw.
        destroy();
        return;
    }
    // Elapsed time, not thinkDelay: a think due at 10.07 that runs at 10.10 integrates the full
    // 0.10 s.
    const float dt = theWorld->tickTime - lastTime;
    const Placement before(*moved);
    step(*moved, dt);
    // A displacement too small to alter the float position also ends the flight. So does rest:
    // with MOTION_STOP_ON_HIT, an entity falling straight down onto a face it already touches hits
    // at time 0 and keeps its position.
    if (Placement(*moved) == before)
        destroy();
    else
        schedule();
}

Vec3 Physics::advance(float dt) {
    velocity.x += acceleration.x * dt;
    // From rest with gravity alone, 0.07 s gives a velocity of -0.686 and, as the new velocity is
    // used, a drop of about 0.048.
    velocity.y += ((motionFlags & MOTION_GRAVITY) ? acceleration.y - gravity : acceleration.y) * dt;
    velocity.z += acceleration.z * dt;
    return velocity * dt;
}

void Physics::step(Entity& moved, float dt) {
    Vec3 d = advance(dt);
    const bool onMap = moved.isRegistered();
    Vec3 target = moved.position;
    bool moving = false;
    // A NaN displacement fails this test too, so the entity stays put and think() ends the flight.
    // Motion still left after the last pass is dropped, leaving the entity at its last contact.
    for (int pass = 0; pass < maxPasses && d.dot(d) > 0.0f; ++pass) {
        moving = true;
        const Vec3 p = moved.position;
        target = p + d;
        Hit hit;
        if (!(motionFlags & MOTION_COLLIDE) || !sweep(moved, boxAt(moved, p), p, velocity, d, dt, hit)) {
            d = Vec3();
            continue;
        }
        target = hit.contact;
        const float t = hit.time;
        Vec3 left = t < dt - t ? velocity * (dt - 2.0f * t) : Vec3();
        // Scales all three axes, so a bounce also slows the slide along the face.
        const float factor = moved.bounceFactor(0, 0);
        velocity *= factor;
        left *= factor;
        if (left.dot(left) > 0.0f) {
            for (int a = 0; a < 3; ++a) {
                const float n = axis(hit.normal, a);
                if (n == 0.0f) continue;
                float& va = axis(velocity, a);
                float& la = axis(left, a);
                if (motionFlags & MOTION_STOP_ON_HIT) {
                    va = la = 0.0f;
                } else if (n > 0.0f) {
                    // The sign is forced rather than flipped, so a component already leaving the
                    // face is not turned back into it. With normal +1, -2 becomes 2 and 2 stays 2.
                    va = std::fabs(va);
                    la = std::fabs(la);
                } else {
                    va = -std::fabs(va);
                    la = -std::fabs(la);
                }
            }
        }
        moved.position = hit.contact;
        if (onMap) moved.updateMapBounds();
        d = left;
    }
    if (!moving) return;
    moved.position = target;
    if (onMap) moved.updateMapBounds();
}

Physics::Box Physics::boxAt(const Entity& moved, const Vec3& p) {
    const MapBox& b = moved.bounds;
    // Four map units make one world unit, and x and z are halved around the centre: a box 4 units
    // wide and 8 high gives hx 0.5 and hy 2.
    const float hx = float(b.x1 - b.x0) * 0.25f * 0.5f;
    const float hz = float(b.z1 - b.z0) * 0.25f * 0.5f;
    const float hy = float(b.y1 - b.y0) * 0.25f;
    return Box{{p.x - hx, p.y, p.z - hz}, {p.x + hx, p.y + hy, p.z + hz}, hx, hz};
}

MapBox Physics::sweptBox(const Box& a, const Vec3& d) {
    const Vec3 lo{std::min(a.min.x, a.min.x + d.x), std::min(a.min.y, a.min.y + d.y), std::min(a.min.z, a.min.z + d.z)};
    const Vec3 hi{std::max(a.max.x, a.max.x + d.x), std::max(a.max.y, a.max.y + d.y), std::max(a.max.z, a.max.z + d.z)};
    // Truncation goes toward zero, which raises negative values; the extra unit below makes up for
    // it. The 64-bit type keeps the margins from overflowing before the clamp.
    auto unit = [](float v) { return int64_t(truncToInt32(double(v * worldToMap))); };
    return MapBox{clampToInt32(unit(lo.x) - 1), clampToInt32(unit(lo.y) - 1), clampToInt32(unit(lo.z) - 1),
                  clampToInt32(unit(hi.x) + 2), clampToInt32(unit(hi.y) + 2), clampToInt32(unit(hi.z) + 2)};
}

bool Physics::sweep(Entity& moved, const Box& a, const Vec3& p, const Vec3& v, const Vec3& d, float dt, Hit& hit) {
    if (!theWorld) return false;
    ListCollision search;
    search.boxMode = 1;
    search.box = sweptBox(a, d);
    // Has to precede the search: the fresh stamp marks the moved entity as already visited, so it
    // cannot hit itself.
    moved.visitStamp = search.begin();
    theWorld->map.search(search);
    bool found = false;
    for (MapObjectCore* object : search.hits) {
        const MapBox& ob = object->bounds;
        const Box b{{float(ob.x0) * mapToWorld, float(ob.y0) * mapToWorld, float(ob.z0) * mapToWorld},
                    {float(ob.x1) * mapToWorld, float(ob.y1) * mapToWorld, float(ob.z1) * mapToWorld}};
        Hit candidate;
        // The best time so far is the limit, and a tie passes, so of two objects entered at once
        // the later in search order wins.
        if (!boxHit(a, p, v, b, found ? hit.time : dt, candidate)) continue;
        // A contact at exactly dt is left to the next think.
        if (candidate.time < 0.0f || candidate.time >= dt) continue;
        hit = candidate;
        found = true;
    }
    return found;
}

bool Physics::boxHit(const Box& a, const Vec3& p, const Vec3& v, const Box& b, float best, Hit& hit) {
    float times[3];
    bool counts[3] = {false, false, false};
    for (int ax = 0; ax < 3; ++ax) {
        const float va = axis(v, ax);
        if (va == 0.0f) continue;
        // Gap between the facing sides over speed: a.max 1, b.min 3 and speed 4 give 0.5. A side
        // already passed gives a negative time and is skipped below.
        const float t = va > 0.0f ? (axis(b.min, ax) - axis(a.max, ax)) / va : (axis(b.max, ax) - axis(a.min, ax)) / va;
        if (!(t >= 0.0f)) continue;
        bool overlaps = true;
        for (int other = 0; other < 3 && overlaps; ++other) {
            if (other == ax) continue;
            const float move = axis(v, other) * t;
            // Both other axes are shifted to where A is at time t. The comparisons are strict, so
            // boxes that merely touch along an edge do not collide.
            overlaps = axis(a.max, other) + move > axis(b.min, other) && axis(a.min, other) + move < axis(b.max, other);
        }
        if (!overlaps) continue;
        times[ax] = t;
        counts[ax] = true;
    }
    bool any = false;
    float t = 0.0f;
    for (int ax = 0; ax < 3; ++ax) {
        if (counts[ax] && (!any || times[ax] < t)) {
            t = times[ax];
            any = true;
        }
    }
    if (!any || t > best) return false;

    // The face, in a fixed order when two axes enter at the same time.
    const bool ex = counts[0] && times[0] == t, ey = counts[1] && times[1] == t, ez = counts[2] && times[2] == t;
    Vec3 c = p + v * t;
    Vec3 n;
    // Y is tested first, then x, then z, so a corner struck on y and x together counts as a
    // landing.
    if (ey && v.y < 0.0f) {
        n = {0.0f, 1.0f, 0.0f};
        c.y = b.max.y;
    } else if (ey && v.y > 0.0f) {
        n = {0.0f, -1.0f, 0.0f};
        // The position is the bottom centre, so a hit from below subtracts A's whole height.
        c.y = b.min.y - (a.max.y - a.min.y);
    } else if (ex && v.x > 0.0f) {
        n = {-1.0f, 0.0f, 0.0f};
        c.x = b.min.x - a.halfWidth;
    } else if (ex && v.x < 0.0f) {
        n = {1.0f, 0.0f, 0.0f};
        c.x = b.max.x + a.halfWidth;
    } else if (ez && v.z < 0.0f) {
        n = {0.0f, 0.0f, 1.0f};
        c.z = b.max.z + a.halfDepth;
    } else {
        // Just z with positive speed is left here, because an axis counts only when its velocity
        // is not 0.
        n = {0.0f, 0.0f, -1.0f};
        c.z = b.min.z - a.halfDepth;
    }
    hit.time = t;
    hit.contact = c;
    hit.normal = n;
    return true;
}
