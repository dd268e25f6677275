#include "model/entity/usable/sneak.h"

#include <cmath>

#include "model/core/action_result.h"
#include "model/entity/ai/game-event.h"
#include "model/world/world-file.h"
#include "model/world/world-search.h"
#include "model/world/world.h"
#include "morvane/core/det_math.h"

Sneak::ClassTypeSneak Sneak::classType;

namespace {

constexpr float twoPi = 6.2831853f;
constexpr float pi = 3.14159265f;

// The heading of a horizontal direction in [0, 2 pi), measured from +z
// towards +x; a zero z component gives 0, pi/2 or 3 pi/2 by the sign of x.
float heading(float x, float z) {
    if (z == 0.0f) return x == 0.0f ? 0.0f : (x > 0.0f ? pi / 2.0f : 3.0f * pi / 2.0f);
    float a = dmath::atan2(x, z);
    if (a < 0.0f) a += twoPi;
    return a;
}

// Live entity of the handle, or null for a null or stale one.
Entity* live(EntityHandle h) {
    if (h.index == 0 || !theWorld) return nullptr;
    Entity* e = theWorld->entityFromHandle(h);
    return h.index == 0 ? nullptr : e;
}

// The distance from the observer to the near side of the sneaker's box.
float nearSideDistance(const Entity& observer, const Entity& sneaker) {
    Vec3 u = sneaker.position - observer.position;
    const float length = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
    u = length > 0.0f ? Vec3(u.x / length, u.y / length, u.z / length) : Vec3();
    const float r = float(int64_t(sneaker.bounds.x1) - sneaker.bounds.x0 + int64_t(sneaker.bounds.z1) -
                          sneaker.bounds.z0) *
                    0.25f * 0.25f;
    const Vec3 v = sneaker.position - Vec3(u.x * r, u.y * r, u.z * r) - observer.position;
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

}  // namespace

Entity* Sneak::ClassTypeSneak::create(bool addToWorld) {
    if (addToWorld) return Sneak::create();
    return new Sneak();
}

Sneak::Sneak() { className = "Sneak"; }

Sneak* Sneak::create() { return createInWorld<Sneak>(); }

void Sneak::postLoad() {
    Entity::postLoad();
    // A saved game's link keeps its stored test time, so the loaded game
    // tests when the saved one would have; a mission's tests at once.
    if (worldStartingSavedGame && nextGameThink != 0) return;
    if (theWorld) nextGameThink = theWorld->gameMs + 1;
}

void Sneak::createParts() {
    if (theWorld) nextGameThink = theWorld->gameMs + 1;
}

void Sneak::onAlarm() {
    if (!theWorld) return;
    if (!live(attached)) {
        // Nobody left to hide: the link would otherwise test for ever.
        destroy();
        return;
    }
    if (!detect()) {
        reportReason(attached, "revealed");
        destroy();
    }
    nextGameThink = theWorld->gameMs + testInterval;
}

float Sneak::detectionRange(Entity& observer, Entity& sneaker, float skill, float movement, float posture) {
    const float denominator = skill - 0.5f * float(observer.currentAttributes().skills[Skills::sneak]) + 100.0f;
    // A sneaker that far outclasses the observer is never noticed by range.
    if (!(denominator > 0.0f)) return 0.0f;
    const float p = 80.0f / denominator;
    float facing = 1.0f;
    if (observer.isControlled()) {
        const Vec3 f = observer.facing();
        const float a = heading(f.x, f.z);
        const float b = heading(sneaker.position.x - observer.position.x, sneaker.position.z - observer.position.z);
        float t = std::fabs(a - b);
        if (t > pi) t = twoPi - t;
        t *= 57.29578f;
        if (t > 60.0f) facing = 1.0f - (t - 60.0f) / 120.0f;
    }
    float base = float(observer.currentAttributes().stats[Stats::perception] + 4) * 3.0f;
    if (observer.isSleeping()) base *= 0.5f;
    return base * facing * p * movement * posture * 0.8f;
}

bool Sneak::detect() {
    Entity* sneaker = live(attached);
    if (!sneaker) return true;
    const Attributes& own = sneaker->currentAttributes();
    float skill = float(own.skills[Skills::sneak]);
    if (own.perks[Perks::ghost] != 0) skill *= 1.2f;
    float posture = 1.0f;
    if (sneaker->isCrouching()) posture = 0.8f;
    if (sneaker->isProne()) posture = 0.6f;
    float movement = 1.0f;
    if (sneaker->currentAnimation() == "Run" && own.perks[Perks::silentRunning] == 0) return false;
    if (sneaker->isMovingAnimation()) movement = 1.5f;

    const EntityHandle sneakerHandle = sneaker->selfHandle;
    NearestActorSearch search(sneakerHandle, sneaker->position, watchRadius, true, NearestActorSearch::NotAllied);
    for (EntityHandle h : search.found) {
        Entity* observer = live(h);
        if (!observer || observer->isFallen()) continue;
        if (sneaker->checkSightCache(h)) {
            const float range = detectionRange(*observer, *sneaker, skill, movement, posture);
            if (range > nearSideDistance(*observer, *sneaker)) {
                EntityHandle brainHandle = observer->attached;
                Entity* brain = theWorld->entityFromHandle(brainHandle);
                EntityHandle controllerHandle = brain->controller();
                theWorld->entityFromHandle(controllerHandle)
                    ->onAIEvent(GameEvent(String("hearCombat"), h, sneakerHandle, sneaker->position, 1.0f));
                return false;
            }
        }
        EntityHandle brainHandle = observer->attached;
        const EntityHandle target = theWorld->entityFromHandle(brainHandle)->currentTarget();
        if (target.stamp == sneakerHandle.stamp && target.index == sneakerHandle.index) return false;
    }
    return true;
}
