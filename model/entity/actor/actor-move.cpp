// The actor's moves: planning a path, following it a step every tick,
// stepping aside or re-planning when blocked, climbing ladders, and being
// knocked down.
//
// The planner works in integer quarter units (a map coordinate x 4,
// truncated toward zero); the actor walks in f32 world units. Every random
// draw comes from the World's generator, one per movement tick whatever
// happens, so lockstep peers keep the same sequence of draws.
#include <algorithm>
#include <cmath>

#include "model/core/action_result.h"
#include "model/core/messages.h"
#include "model/entity/actor/actor-result.h"
#include "model/entity/actor/actor.h"
#include "model/entity/ai/physics.h"
#include "model/entity/entity_registry.h"
#include "model/world/world-search.h"
#include "model/world/world.h"
#include "morvane/core/det_math.h"
#include "morvane/core/log.h"
#include "morvane/map/map_search.h"

namespace {

Integer3 toQuarter(const Vec3& v) { return Integer3{int32_t(v.x * 4.0f), int32_t(v.y * 4.0f), int32_t(v.z * 4.0f)}; }

void face(Actor& a, const Vec3& direction) {
    if (direction.x == 0.0f && direction.y == 0.0f && direction.z == 0.0f) return;
    a.orientation.lookAt(direction.normalized());
    a.updateRotation();
}

}  // namespace

uint32_t Actor::integerRoot(uint32_t d2) {
    if (d2 <= 1) return d2;
    uint32_t b = d2 / 2;
    for (uint32_t c = (b + d2 / b) / 2; c < b; c = (b + d2 / b) / 2) b = c;
    return b;
}

MapObjectCore* Actor::touchAt(const Vec3& centre) {
    if (!theWorld) return nullptr;
    TouchSearch search;
    search.includeKindA = 0;
    search.includeKindB = 1;
    search.boxMode = 1;
    search.includeEntities = 1;
    const Integer3 at = toQuarter(centre);
    search.box = MapBox{at.x, at.y, at.z, at.x + (bounds.x1 - bounds.x0), at.y + (bounds.y1 - bounds.y0),
                        at.z + (bounds.z1 - bounds.z0)};
    visitStamp = search.begin();
    theWorld->map.search(search);
    return search.found;
}

bool Actor::hasPath() { return path && !path->isDone(); }

bool Actor::walksOnFreely() { return path && blockedCount == 0; }

float Actor::arrivalReach() const { return std::max(1.5f, routeRadius); }

bool Actor::walkingOnAhead(const Vec3& nextCentre) {
    const int32_t squad = detourSquad();
    if (squad < 0 || blockedWaits >= maxBlockedWaits || !path) return false;
    MapObjectCore* blocker = touchAt(nextCentre);
    Entity* const entity = blocker ? entityOf(*blocker) : nullptr;
    auto* mate = entity ? dynamic_cast<Actor*>(entity) : nullptr;
    if (!mate || mate == this || mate->playerIndex != squad || !mate->isAlive()) return false;
    // Where it is off to: along its route, to the goal of a route still
    // being searched, or to the point of a move order it has yet to start
    // (a squad sent off together sets off over a few ticks).
    Vec3 theirs;
    const Vec3 from = mate->position + mate->centreOffset;
    if (mate->path && mate->path->isDone() && !mate->path->atEnd()) {
        theirs = mate->path->directionToCurrent(from);
    } else if (mate->path && !mate->path->isDone()) {
        const Integer3 g = mate->path->goal;
        theirs = Vec3(float(g.x) * 0.25f, float(g.y) * 0.25f, float(g.z) * 0.25f) - from;
    } else {
        const auto order = std::find_if(mate->orders.begin(), mate->orders.end(),
                                        [](const Order& o) { return o.record.type == CommandRecord::Move; });
        if (order == mate->orders.end()) return false;
        theirs = order->record.point - mate->position;
    }
    const Vec3 mine = path->directionToCurrent(position + centreOffset);
    return mine.x * theirs.x + mine.z * theirs.z > 0.0f;
}

int32_t Actor::detourSquad() {
    // Computer players keep the plain rule: their fights are replayed and
    // checked as they were planned. In turns as in real time a player's
    // walker goes round its squadmates.
    if (!theWorld) return -1;
    const Player* owner = theWorld->player(playerIndex);
    return owner && owner->isSquadMode() ? playerIndex : -1;
}

float Actor::moveSpeedFactor() {
    float factor = float(attributes.current.derived[Derived::maxActionPoints] - 5) * 0.02f + 0.95f;
    if (isEncumbered()) {
        const float limit = float(attributes.current.derived[Derived::maxCarryWeight]);
        factor = factor - carriedWeight() / limit + 1.0f;
    }
    return factor;
}

bool Actor::isEncumbered() {
    // A load beyond the int range (stacks of absurd counts) saturates.
    return truncToInt32(double(carriedWeight())) > attributes.current.derived[Derived::maxCarryWeight];
}

float Actor::totalWeight() {
    float weight = 0.0f;
    if (Entity* holder = inventoryEntity(); holder && inventory.index != 0) weight += holder->totalWeight();
    for (EntityHandle h : equipped)
        if (Entity* item = liveHandle(h)) weight += item->totalWeight();
    return weight;
}

bool Actor::moveTo(const Vec3& point, bool run, float radius, float factor, int32_t) {
    running = run ? 1 : 0;
    if (!isAlive() || !theWorld) return false;
    if (point == position) {
        if (isMovingAnimation()) stopMoving(true);
        return false;
    }
    if (point.x == 0.0f && point.y == 0.0f && point.z == 0.0f) {
        MV_WARNING("Null destination given to AI");
        return false;
    }
    float arrival = radius - 0.25f;
    if (!(arrival > 0.0f)) arrival = 0.0f;
    if (canStandAt(point, 1)) factor *= 2.0f;
    int32_t budget = 400;
    if (Player* p = theWorld->player(playerIndex); p && p->controlMode() == Player::SquadMode) budget = 900;
    const float clamped = std::max(0.5f, std::min(factor, 3.0f));
    stopMoving(false);
    routeRadius = radius;

    const Integer3 start = toQuarter(position + centreOffset);
    const Integer3 goal = toQuarter(point + centreOffset);
    const Integer3 size{bounds.x1 - bounds.x0, bounds.y1 - bounds.y0, bounds.z1 - bounds.z0};
    const uint32_t dx = uint32_t(goal.x - start.x), dy = uint32_t(goal.y - start.y), dz = uint32_t(goal.z - start.z);
    const uint32_t s = integerRoot(dx * dx + dy * dy + dz * dz);
    const int32_t limit = std::max(500, int32_t(std::min<uint32_t>(18u * s, 4000u)));
    const int32_t searchLimit = int32_t(float(limit) * clamped);

    path = std::make_unique<PathPlanner>(start, goal, size, this, budget, searchLimit, true, arrival,
                                         canClimb != 0, theWorld->realTime == 0);

    if (isConcealed() && running && attributes.current.perks[Perks::silentRunning] == 0) {
        setSneaking(false);
        reportReason(selfHandle, "sneakRevealed");
    }

    if (path->isDone()) {
        if (path->atEnd() && path->isTrapped()) {
            stopMoving(true);
            shortStep(point);
            // Boxed in: the step is all it gets.
            const Vec3 d = point - position;
            if (d.x * d.x + d.z * d.z > arrivalReach() * arrivalReach()) sayWayBlocked();
        } else {
            beginFollowing();
        }
    } else {
        if (isMovingAnimation()) onSequenceEnd();
        if (!isClimbing()) face(*this, point - position);
    }
    return true;
}

void Actor::beginFollowing() {
    if (!path || !isAlive()) {
        stopMoving(true);
        return;
    }
    // At its end (a detour that found nothing, too), or a route that does
    // not reach the goal's level.
    if (path->atEnd() || std::abs(path->lastPoint().y - path->goal.y) > 10) {
        endWalk();
        return;
    }
    walkStep();
}

void Actor::walkStep() {
    if (!path || isImmobile(false)) {
        if (isMovingAnimation()) getUp();
        return;
    }
    Vec3 direction = path->directionToCurrent(position + centreOffset);
    bool climbing = false;
    if (MapObjectCore* ladder = path->getClimbObject()) {
        const int32_t sx = ladder->bounds.x1 - ladder->bounds.x0;
        const int32_t sz = ladder->bounds.z1 - ladder->bounds.z0;
        face(*this, sx > sz ? Vec3(0.0f, 0.0f, 1.0f) : Vec3(1.0f, 0.0f, 0.0f));
        climbing = true;
        if (!isStanding() && !isPostureName(currentAction)) {
            orderPosture(CommandRecord::Stand, true);
            return;
        }
    }
    if (isPostureName(currentAction)) return;

    String action;
    if (climbing && direction.y != 0.0f) {
        posture = "Stand";
        wantedStance = 0;
        action = direction.y > 0.0f ? "Climbup" : "Climbdown";
    } else {
        if (!running) {
            if (selectedStance_ == 1 && !isCrouching()) {
                orderPosture(CommandRecord::Crouch, true);
                return;
            }
            if (selectedStance_ == 2 && !isProne()) {
                orderPosture(CommandRecord::Prone, true);
                return;
            }
        }
        action = running ? "Run" : "Walk";
        direction.y = 0.0f;
        face(*this, direction);
    }
    if (action != currentAction) playAnimation(action, String());
}

void Actor::updateMovement() {
    if (!isAlive() || !theWorld) return;
    if (path && !path->isDone()) return;
    if (isImmobile(false) && isMovingAnimation()) {
        stopMoving(true);
        return;
    }
    if (!mayActNow()) return;
    if (!path) {
        stopMoving(true);
        return;
    }
    if (path->atEnd()) {
        endWalk();
        return;
    }
    if (!isMovingAnimation()) {
        beginFollowing();
        if (!path) {
            stopMoving(true);
            return;
        }
    }

    // Bleeding: one draw on every movement tick, whatever the hit points.
    const uint32_t r = theWorld->randomState.draw() % 100;
    const int32_t maxHp = attributes.current.derived[Derived::maxHitPoints];
    const int32_t hp = status_.hitPoints;
    if (r <= 10 && (hp < maxHp / 10 || (hp < maxHp && hp <= 1)) && bleeds()) {
        if (Entity* fx = entityRegistry().create(String("CombatFX"), true)) {
            CombatMessage bleeding;
            bleeding.target = selfHandle;
            bleeding.rounds = 1;
            fx->spawnBloodPool(bleeding, true);
        }
    }

    float distance = 0.0f;
    if (!sequence.values.empty()) {
        const int32_t count = int32_t(sequence.values.size());
        const int32_t at = std::clamp(int32_t(sequenceFrame == 0xFFFF ? 0 : sequenceFrame) - 1, 0, count - 1);
        distance = sequence.values[size_t(at)];
    }
    distance *= moveSpeedFactor();
    if (running && actionPoints() >= 0.0f) distance *= 0.7f;
    // In turns the points pay for ground covered: a step the way refuses
    // (a blocked walk waiting, going round, or giving up) costs nothing.
    const float perPoint = (float(attributes.current.perks[Perks::bonusMove]) * 0.2f + 1.0f) * 1.5f;
    const float stepCost = std::fabs(distance / perPoint);
    if (attributes.current.perks[Perks::tunnelRat] != 0 && isProne()) distance *= 2.0f;
    if (!path) return;
    if (actionPoints() <= 0.0f) {
        if (theWorld->realTime) {
            if (running) {
                running = 0;
                playAnimation(String("Walk"), String());
            }
        } else {
            stopMoving(true);
            return;
        }
    }

    const Vec3 centre = position + centreOffset;
    const Vec3 nextCentre = path->stepAlong(centre, std::fabs(distance));
    if (!touchAt(nextCentre) || touchAt(centre)) {
        if (!theWorld->realTime && nextCentre != centre) addActionPoints(-stepCost);
        position = nextCentre - centreOffset;
        if (isRegistered()) updateMapBounds();
        blockedCount = 0;
        blockedWaits = 0;
        // The step that spent the last points is the walk's last.
        if (!theWorld->realTime && actionPoints() <= 0.0f) {
            stopMoving(true);
            return;
        }
        walkStep();
        return;
    }

    // Blocked.
    Entity* mind = brain();
    if (mind && mind->isAI()) {
        MapObjectCore* blocker = touchAt(nextCentre);
        if (mind->useItemOn(blocker)) return;
    }
    // A squadmate walking on ahead the same way clears the step in a
    // moment: the walker keeps behind it (two seconds at most) rather
    // than going round it or giving up, as a squad sent off together
    // would otherwise leave its back row standing.
    if (walkingOnAhead(nextCentre)) {
        ++blockedWaits;
        return;
    }
    ++blockedCount;
    if (blockedCount == 1) return;
    const Integer3 g = path->goal;
    const Vec3 goal(float(g.x) * 0.25f, float(g.y) * 0.25f, float(g.z) * 0.25f);
    // World units: the quarter-unit distance x 0.25.
    const float toGoal = (goal - nextCentre).length();
    if (toGoal < float(blockedCount - 1) || path->getClimbObject()) {
        endWalk();
        return;
    }
    // The walker's box where the blocking test put it: a squadmate it
    // already overlaps there is one it may step out of, not go around.
    const Integer3 at = toQuarter(centre);
    const MapBox here{at.x, at.y, at.z, at.x + (bounds.x1 - bounds.x0), at.y + (bounds.y1 - bounds.y0),
                      at.z + (bounds.z1 - bounds.z0)};
    path->detour(at, blockedCount, detourSquad(), here);
    if (blockedCount > 15) {
        endWalk();
        return;
    }
    const float cost = path->getCost();
    if (cost <= 10.0f || cost <= 3.0f * toGoal) nextEngineThink = theWorld->tickTime;
    else endWalk();
}

void Actor::endWalk() {
    bool shortOfGoal = false;
    if (path) {
        const Integer3 g = path->goal;
        const Vec3 goal(float(g.x) * 0.25f, float(g.y) * 0.25f, float(g.z) * 0.25f);
        const Vec3 d = goal - (position + centreOffset);
        shortOfGoal = d.x * d.x + d.z * d.z > arrivalReach() * arrivalReach();
    }
    stopMoving(true);
    if (shortOfGoal && isAlive()) sayWayBlocked();
}

void Actor::sayWayBlocked() { actor_result::refusal(ActionResult::refused, "wayBlocked").report(selfHandle); }

void Actor::shortStep(const Vec3& destination) {
    MapObjectCore* touched = touchAt(position + centreOffset);
    if (touched && !touched->isTileObject()) {
        auto* other = static_cast<Entity*>(static_cast<MapEntity*>(touched));
        if (other->isActor() || other->isDoor()) return;
    }
    const Vec3 towards = destination - position;
    const Vec3 step = towards.length() > 0.0f ? towards.normalized() * 0.25f : Vec3();
    const Vec3 next = position + step;
    if (touched && (touched->tileFlags & PathPlanner::climbableFlag))
        if (step.y != 0.0f) playAnimation(String(step.y > 0.0f ? "Climbup" : "Climbdown"), String());
    if (!isMovingAnimation()) playAnimation(String("Walk"), String());
    if (!(next == position)) face(*this, step);
    position = next;
    if (isRegistered()) updateMapBounds();
}

float Actor::knockBack(MapObjectCore*, const Vec3& push) {
    stopMoving(false);
    const Vec3 facingNow = facing();
    const float lengths = facingNow.length() * push.length();
    float angle = 0.0f;
    if (lengths > 0.0f) {
        const float c = facingNow.dot(push) / lengths;
        if (c >= -1.0f && c <= 1.0f) angle = dmath::acos(c) * 57.29578f;
    }
    if (angle > 90.0f) {
        face(*this, -push);
        playAnimation(String("Fallback"), String());
    } else {
        face(*this, push);
        playAnimation(String("Fallforward"), String());
    }
    unconsciousTime = 1.5f;
    if (Physics* physics = Physics::create()) {
        physics->setInternalName(String("Actor Physics"));
        physics->setLinkedHandle(selfHandle);
        physics->setMotion(Vec3(), Vec3(), 0.0f, Vec3(), 0, 0);
        physics->setMotionFlags(1, 1, 0, 1, 1, 1);
    }
    return 0.0f;
}
