/*
 * Gives the brain its judgement of weapons, posture and ground, working on the Current Target,
 * which must be chosen before most of these methods are called. World positions become map boxes
 * in quarter units, the map collects what lies in them, and the helpers filter the hits.
 * rateWeapon feeds the choice of weapon and fire mode, while moveForAttack joins flankDirection,
 * findCoverSpot and the posture methods into a single move order, which the Controller may refuse.
 * The order of tests matters, since several of them draw from the World's shared generator.
 */
#include "model/entity/ai/base_ai_util.h"

#include <algorithm>
#include <cmath>

#include "model/core/character_sprite.h"
#include "model/core/combat_internal.h"
#include "model/core/tables.h"
#include "model/entity/actor/actor.h"
#include "model/entity/ai/base_ai.h"
#include "model/entity/usable/weapon_mode.h"
#include "model/entity/entity.h"
#include "model/net/commands.h"
#include "model/world/world-search.h"
#include "model/world/world.h"
#include "morvane/core/log.h"

// Collects what an area attack could touch, nearest to the attacker first. "Radius" searches the
// blast round the aim point. Other spreads use a ball that starts at the attacker: with range 17
// the radius is 20 and the centre 20 ahead, so it reaches 40 units along the aim.
SphereSearch findEntitiesInRadius(Entity& attacker, Entity& weapon, const Vec3& aim, const String& spread) {
    SphereSearch search;
    if (spread == "Radius") {
        search.centre = aim;
        search.radius = weapon.blastRadius();
    } else {
        search.radius = weapon.attackRange(attacker.selfHandle) + 3.0f;
        search.centre = attacker.position + (aim - attacker.position).normalized() * search.radius;
    }
    // Written as a negated test so that a radius that is not a number is refused along with a
    // negative one. The search then comes back without hits.
    if (!theWorld || !(search.radius >= 0.0f)) return search;
    // The map picks its cells by the box, so it must enclose the sphere.
    const Vec3& c = search.centre;
    const float r = search.radius;
    // Truncation goes toward zero, which can pull a corner inside the sphere: -2.3 becomes -9.2
    // and then -9. The extra unit makes it -10 and encloses it again.
    const auto low = [r](float v) { return clampToInt32(int64_t(truncToInt32((double(v) - r) * 4.0)) - 1); };
    const auto high = [r](float v) { return clampToInt32(int64_t(truncToInt32((double(v) + r) * 4.0)) + 1); };
    search.box = MapBox{low(c.x), low(c.y), low(c.z), high(c.x), high(c.y), high(c.z)};
    search.begin();
    theWorld->map.search(search);
    search.sortByDistance(attacker.position);
    return search;
}

// ---------------------------------------------------------------------------
// The brain's helpers: weapons, aim, posture, waypoint actions, probes,
// cover and attack positions.

namespace {

constexpr const char* utilSource = "game/entity/ai/base_ai_util";

Entity* entityAt(EntityHandle h) { return theWorld->entityFromHandle(h); }
// An unchecked downcast, so the object must be an entity. Where a tile object is possible, as in
// useItemOn, isTileObject has to be asked first.
Entity& entityOfObject(MapObjectCore* object) { return static_cast<Entity&>(static_cast<MapEntity&>(*object)); }

float draw01() { return theWorld->randomState.uniform(0.0f, 1.0f); }

// A world coordinate in map units, truncated toward zero.
int32_t mapUnit(float v) { return truncToInt32(double(v) * 4.0); }
Integer3 mapPoint(const Vec3& p) { return Integer3{mapUnit(p.x), mapUnit(p.y), mapUnit(p.z)}; }

// Whether the segment crosses a placed map object (the cover the brain
// hides behind); the entity is passed over.
bool crossesCover(const Integer3& from, const Integer3& to, Entity* skip) {
    LineSearch search;
    const uint32_t stamp = search.begin();
    // Marking the entity with this search's stamp makes the map treat it as already visited, so it
    // cannot be reported as cover for itself.
    if (skip) skip->visitStamp = stamp;
    search.boxMode = 0;
    // The upper corners lie one unit further out, so a level or axis-parallel segment still has a
    // box with some thickness. Adding in 64 bits and clamping prevents overflow at the edge of the
    // range.
    search.box = MapBox{std::min(from.x, to.x), std::min(from.y, to.y), std::min(from.z, to.z),
                        clampToInt32(int64_t(std::max(from.x, to.x)) + 1),
                        clampToInt32(int64_t(std::max(from.y, to.y)) + 1),
                        clampToInt32(int64_t(std::max(from.z, to.z)) + 1)};
    search.segment = Line{from.x, from.y, from.z, to.x, to.y, to.z};
    theWorld->map.search(search);
    return search.found != nullptr;
}

// A box search (world units) round the points, its corners truncated.
MapBox worldBox(float x0, float y0, float z0, float x1, float y1, float z1) {
    return MapBox{mapUnit(x0), mapUnit(y0), mapUnit(z0), mapUnit(x1), mapUnit(y1), mapUnit(z1)};
}

// A sphere search round the centre, the box enclosing it; hits in the
// map's visiting order.
SphereSearch sphereAround(const Vec3& centre, float radius) {
    SphereSearch search;
    search.centre = centre;
    search.radius = radius;
    const auto low = [radius](float v) { return clampToInt32(int64_t(truncToInt32((double(v) - radius) * 4.0))); };
    const auto high = [radius](float v) {
        return clampToInt32(int64_t(truncToInt32((double(v) + radius) * 4.0)) + 1);
    };
    search.box = MapBox{low(centre.x), low(centre.y), low(centre.z), high(centre.x), high(centre.y), high(centre.z)};
    search.begin();
    theWorld->map.search(search);
    return search;
}

void turnTowards(Entity& body, const Vec3& direction) {
    // A zero vector has no direction to normalise, so the facing is kept.
    if (direction == Vec3()) return;
    body.orientation.lookAt(direction.normalized());
    body.updateRotation();
}

// Half the mean side in world units: the bounds count quarter units, so a box 4 by 4 gives 8 x
// 0.0625 = 0.5, half of its 1-unit side.
float footprintOf(Entity& e) {
    return float((int64_t(e.bounds.x1) - e.bounds.x0) + (int64_t(e.bounds.z1) - e.bounds.z0)) * 0.0625f;
}

using AttackMove = BaseAI::AttackMove;
// Stay and the two flanking kinds belong to neither this group nor the next, so findCoverSpot
// applies neither of its distance comparisons to them.
bool awayFromTarget(AttackMove kind) { return kind == AttackMove::FallBack || kind == AttackMove::BackAway; }
bool towardsTarget(AttackMove kind) { return kind == AttackMove::CloseIn || kind == AttackMove::Advance; }

}  // namespace

// Each early return hands back the initial rating, chance 0 with the noAmmunition bit, so callers
// need only that bit to recognise a weapon that cannot be used.
BaseAI::WeaponRating BaseAI::rateWeapon(EntityHandle weapon) {
    WeaponRating rating;
    if (!theWorld) return rating;
    Entity* w = entityAt(weapon);
    if (!w->isWeapon()) return rating;
    Entity* body = actor();
    if (body->canUseItem(weapon).flags != 0) return rating;
    // An empty weapon still counts if the actor carries ammunition for it. That is why the bit is
    // cleared below even when the check reports it.
    if (!w->hasAmmo() && entityAt(w->findAmmo(body->contents())) == theWorld->nullEntity) return rating;
    Entity* foe = entityAt(target);
    const AttackCheck check = Combat::chanceToHit(*body, *foe, foe->position, *w, String());
    rating.chance = check.chance;
    rating.flags = uint16_t(check.failureBits & ~uint16_t(AttackCheck::noAmmunition));
    return rating;
}

// Weapons lying about go first: the first usable one with a chance above 0 is picked up and ends
// the search, even if a carried one is better. The carried items are compared only when nothing
// was taken.
void BaseAI::findWeaponToPickUp(EntityHandle& out, const std::vector<EntityHandle>& items) {
    out.clear();
    Entity* body = actor();
    const SphereSearch around = sphereAround(body->position, footprintOf(*body) + 2.5f);
    for (MapObjectCore* hit : around.hits) {
        Entity& e = entityOfObject(hit);
        if (!e.isWeapon()) continue;
        const WeaponRating r = rateWeapon(e.selfHandle);
        if (r.chance > 0 && !(r.flags & AttackCheck::noAmmunition)) {
            body->pickup(e.selfHandle, std::max(e.quantity(), int32_t(1)));
            out = e.selfHandle;
            return;
        }
    }
    // Starting at -1 lets a usable weapon with chance 0 qualify. Equal chances go to the later
    // item: of 40, 60 and 60 the third is chosen.
    int32_t best = -1;
    for (EntityHandle h : items) {
        const WeaponRating r = rateWeapon(h);
        if (r.flags & AttackCheck::noAmmunition) continue;
        if (r.chance >= best) {
            best = r.chance;
            out = h;
        }
    }
}

void BaseAI::chooseFireMode(EntityHandle& chosen) {
    if (!theWorld) return;
    Entity* body = actor();
    const EntityHandle self = body->selfHandle;
    // The active weapon's own rating decides nothing: only the other hand's
    // is asked.
    const WeaponRating other = rateWeapon(body->otherHandWeapon());
    // The hands are swapped only when the active one is unarmed and the other holds something
    // usable.
    if (!(other.flags & AttackCheck::noAmmunition) && entityAt(body->activeWeapon())->isUnarmed()) {
        // The draw only when the other weapon does not reach beyond 5 units.
        if (entityAt(body->otherHandWeapon())->attackRange(self) > 5.0f || draw01() < 0.3f) body->swapHands();
    }
    const std::vector<EntityHandle> items = body->contents();
    EntityHandle found;
    findWeaponToPickUp(found, items);
    // Range decides here, not hit chance: the found weapon is equipped only if it reaches farther
    // than the active one, so equal range changes nothing.
    if (!found.isNull() && entityAt(found)->attackRange(self) > entityAt(body->activeWeapon())->attackRange(self)) {
        if (auto* a = dynamic_cast<Actor*>(body)) a->equipFromAnywhere(found, a->activeHand());
    }
    // Read again, because the swap or the equipping above may have changed the active weapon.
    Entity* w = entityAt(body->activeWeapon());
    chosen = w->selfHandle;
    // This already switches the weapon to its area mode; the rest decides whether to leave it
    // there or go back to single. A weapon without one needs no decision.
    if (!w->selectAreaMode()) return;
    // Fewer than 10 rounds to hand are too few for an area mode. The null entity stands in when no
    // ammunition is found.
    if (entityAt(w->findAmmo(items))->quantity() < 10) {
        w->selectSingleMode();
        return;
    }
    String spread = w->currentMode().spread;
    // A blast radius overrides the spread named by the mode, so an explosive weapon is judged by
    // everyone round the aim point.
    if (w->blastRadius() > 0.0f) spread = "Radius";
    if (!(spread == "Radius" || spread == "Burst" || spread == "Spray" || spread == "Cone")) return;
    Entity* foe = entityAt(target);
    const Vec3 aim = foe->position;
    const SphereSearch reach = findEntitiesInRadius(*body, *w, aim, spread);
    // Adds up who would be hit, weighted by relation and chance. An enemy at -5 with chance 60
    // adds 30 and a friend at 8 with chance 50 takes 40 away; the sum of -10 selects single mode.
    float score = 0.0f;
    for (MapObjectCore* hit : reach.hits) {
        Entity& e = entityOfObject(hit);
        if (!e.isAlive()) continue;
        const int32_t relation = body->relationTo(e.selfHandle);
        if (relation == 0) continue;
        AttackCheck h;
        // Each spread has its own hit rule. A blast, and a burst on its own target, use the
        // ordinary chance; others caught by a burst or a cone are rated as stray hits.
        if (spread == "Spray")
            h = Combat::sprayHitChance(*body, aim, e, *w);
        else if ((spread == "Burst" && &e == foe) || spread == "Radius")
            h = Combat::chanceToHit(*body, e, e.position, *w, String());
        else
            h = Combat::strayHitChance(*body, aim, e, *w);
        if (h.failureBits == 0) score = score - float(relation) * 0.1f * float(h.chance);
    }
    if (score < 0.0f) w->selectSingleMode();
}

// The location stays empty, meaning an unaimed shot, unless each early test is passed. The rules
// after them run from weakest to strongest, a later one replacing what an earlier one wrote.
void BaseAI::chooseAimedLocation(String& out, int32_t chance) {
    out = String();
    if (!theWorld) return;
    Entity* body = actor();
    const int32_t agility = body->currentAttributes().stats[Stats::agility];
    if (agility < 5 || chance < 50) return;
    if (body->skillCheck(String("intelligence"), 5)) return;
    Entity* w = entityAt(body->activeWeapon());
    if (!w->setTargeted(true)) return;
    // An aimed shot may cost more than the actor has. Turn-based play then switches the weapon
    // back to unaimed, while real time leaves the setting on.
    if (body->actionPoints() < float(w->actionCost(body->selfHandle))) {
        if (!theWorld->realTime) w->setTargeted(false);
        return;
    }
    Entity* foe = entityAt(target);
    Entity* foeWeapon = entityAt(foe->activeWeapon());
    const float e = edgeDistance(*body, *foe);
    // A distant enemy with the longer reach is shot in the arm of its active hand, where hand 0 is
    // the right.
    if (e > 15.0f && foeWeapon->attackRange(foe->selfHandle) > w->attackRange(body->selfHandle))
        out = foe->activeHand() == 0 ? "Right Arm" : "Left Arm";
    if ((agility > 8 || e < 2.0f) && chance > 80) out = draw01() >= 0.5f ? "Head" : "Eyes";
    // A foe whose average damage exceeds the actor's hit points is aimed at in the legs, even if
    // the head or eyes were chosen just before.
    if (foeWeapon->averageDamage() > body->hitPoints()) out = draw01() >= 0.5f ? "Left Leg" : "Right Leg";
    // No rule applied, so a location is drawn; the cast drops the fraction, so 3.7 means location
    // 3.
    if (out.isEmpty()) out = Tables::bodyLocationName(int32_t(theWorld->randomState.uniform(1.0f, 9.0f)));
}

// distance is the length of the planned walk, or 0 when there is none. Melee weapons, a dead or
// near target and walks over 5 units make the actor stand. The caller should then end its step, as
// the order it meant to give has not been given.
bool BaseAI::adjustPosture(float distance) {
    if (!theWorld) return false;
    auto* body = dynamic_cast<Actor*>(actor());
    if (!body || body->isStanding()) return false;
    Entity* foe = entityAt(target);
    const bool melee = entityAt(body->activeWeapon())->attackRange(body->selfHandle) < 5.0f;
    if (melee || !foe->isAlive() || edgeDistance(*body, *foe) <= 5.0f || distance > 5.0f) {
        body->standUp(true);
        return true;
    }
    // Short walks are made low. Past this line the actor stays put, and stands only if it cannot
    // see the target and its action points are full.
    if (distance > 0.0f) return false;
    if (body->canSee(target)) return false;
    if (body->actionPoints() < body->maxActionPoints()) return false;
    body->standUp(true);
    return true;
}

// Goes down one posture per call, standing to crouching and crouching to prone, so two calls can
// take a standing actor to the ground. It needs a ranged weapon, a visible living target at least
// 5 units away and room for the lower posture.
bool BaseAI::duck() {
    if (!theWorld) return false;
    auto* body = dynamic_cast<Actor*>(actor());
    if (!body || body->posture == "Prone") return false;
    Entity* foe = entityAt(target);
    if (!foe->isAlive()) return false;
    if (entityAt(body->activeWeapon())->attackRange(body->selfHandle) < 5.0f) return false;
    if (body->isStanding() && !body->canCrouchAt(body->position, false)) return false;
    if (body->posture == "Crouch" && !body->canLieAt(body->position, false)) return false;
    if (edgeDistance(*body, *foe) < 5.0f || !body->canSee(target)) return false;
    body->lowerPosture(true);
    return true;
}

void BaseAI::findDoorNear(EntityHandle& out) {
    out.clear();
    if (!theWorld) return;
    // Takes the first door in the map's visiting order within 3 units, which need not be the
    // nearest one.
    const SphereSearch around = sphereAround(actor()->position, 3.0f);
    for (MapObjectCore* hit : around.hits) {
        Entity& e = entityOfObject(hit);
        if (e.isDoor()) {
            out = e.selfHandle;
            return;
        }
    }
}

void BaseAI::entityNear(EntityHandle& out, const Vec3& point) {
    out.clear();
    if (!theWorld) return;
    // moveForAttack uses this to see whether a destination is already taken by a comrade. The
    // actor being the nearest itself counts as free ground.
    const NearestActorSearch near(attached, point, 5.0f, true, NearestActorSearch::OwnPlayer);
    if (!near.found.empty() && near.nearest != attached) out = near.nearest;
}

void BaseAI::findAlarm(EntityHandle& out) {
    out.clear();
    if (!theWorld) return;
    const SphereSearch around = sphereAround(actor()->position, 50.0f);
    for (MapObjectCore* hit : around.hits) {
        Entity& e = entityOfObject(hit);
        // The first alarm in visiting order that this actor can raise is taken, so a nearer one
        // may be passed over.
        if (e.isAlarm() && e.canRaiseAlarm(attached)) {
            out = e.selfHandle;
            return;
        }
    }
}

void BaseAI::runAction(bool arrived) {
    if (!theWorld) return;
    Entity* body = actor();
    Entity* leader = controllerEntity();
    // The turn is made only on arrival and before the idle test, so the actor faces the right way
    // even when the waypoint has no action.
    if (arrived) {
        Vec3 direction;
        leader->facingFor(attached, direction);
        turnTowards(*body, direction);
    }
    const String action = leader->waypointAction(attached);
    // An action starts only from idle, so it does not cut off one still playing.
    if (action.isEmpty() || !body->isIdleAnimation()) return;
    // During the pause that follows, wanderStart calls this again, and only waypoints marked as
    // repeating go on.
    if (!arrived && !leader->waypointRepeatsAction(attached)) return;
    if (action == "Look Around") {
        // Two statements fix the order of the draws, x before z. As arguments of a single call
        // their order would be up to the compiler, and peers could turn different ways.
        const float x = theWorld->randomState.uniform(-1.0f, 1.0f);
        const float z = theWorld->randomState.uniform(-1.0f, 1.0f);
        turnTowards(*body, Vec3(x, 0.0f, z));
    } else if (action == "Magic Low") {
        body->playAnimation(String(body->isStanding() ? "Magiclow" : "Magic"), String());
    } else if (action == "Magic High") {
        body->playAnimation(String(body->isStanding() ? "Magichigh" : "Magic"), String());
    } else if (action == "Punch") {
        if (body->isStanding()) {
            body->resetCombatMessages();
            body->selectSequence(String("StandAttackUnarmedOne"));
        }
    } else if (action == "Open Door" || action == "Close Door") {
        const bool open = action == "Open Door";
        EntityHandle door;
        findDoorNear(door);
        Entity* d = entityAt(door);
        if (door.isNull()) {
            Log::reportTo(warningLog, utilSource, __LINE__, open ? "AI Couldnt find door to open"
                                                                 : "AI Couldnt find door to close");
        } else if (open ? !d->isOpen() && !d->isLocked() : !d->isClosed()) {
            // Reached only when there is something to do: opening needs a door neither open nor
            // locked, closing one that is not yet closed.
            body->orderItemUse(EntityHandle(), door, 0);
        }
    } else if (!(action == "None")) {
        Log::reportTo(warningLog, utilSource, __LINE__, "Could not find AI Action: %s", action.c_str());
    }
}

bool BaseAI::useItemOn(MapObjectCore* blocking) {
    // Tile objects are turned away before the cast below, which is valid only for entities.
    if (!theWorld || !blocking || blocking->isTileObject()) return false;
    Entity& door = entityOfObject(blocking);
    auto* body = dynamic_cast<Actor*>(actor());
    if (!body || !door.isDoor() || !door.isClosed() || !body->canReach(door.selfHandle) || door.isLocked())
        return false;
    // The order is given only if the actor's sprite has a "Magic" stance.
    if (!CharacterSprite::hasStance(body->itemType, String("Magic"))) return false;
    // The walk stops only if the use was accepted; otherwise the actor carries on with its path.
    if (body->orderItemUse(EntityHandle(), door.selfHandle, 0).flags == 0) body->stopMoving(true);
    return false;
}

// ---------------------------------------------------------------------------
// Probes, cover and attack positions

bool BaseAI::probeTarget(EntityHandle e) {
    if (!theWorld) return false;
    // Asking about the actor itself means asking about its Current Target.
    if (e == attached) e = target;
    Entity* body = actor();
    Entity* subject = entityAt(e);
    // Within 3 units cover is not considered and the answer is no, the same as for a dead subject.
    if (!subject->isAlive() || (subject->position - body->position).length() < 3.0f) return false;
    return combat_detail::coverAgainst(*theWorld, *subject, body->position) > 0;
}

// dir must come in at unit length, since the probe below takes 3 times it as 3 units. Kinds that
// neither retreat nor flank leave it unchanged, and so does a flank with all three directions
// blocked.
void BaseAI::flankDirection(AttackMove kind, Vec3& dir) {
    if (awayFromTarget(kind)) {
        dir = -dir;
        return;
    }
    if (!(kind == AttackMove::Flank || kind == AttackMove::FlankAtOnce) || !theWorld) return;
    Entity* body = actor();
    Entity* foe = entityAt(target);
    const Vec3 v = -dir;
    Matrix3 turn;
    // 0.5236 radians is 30 degrees. The candidates are straight back towards the actor, 30 degrees
    // off that line, and the exact opposite of the second, which lies beyond the target.
    turn.rotateY(0.5236f);
    const Vec3 w = turn.rotate(v);
    const Vec3 candidates[3] = {v, w, -w};
    const Vec3 from = foe->position + Vec3(0.0f, 0.3f, 0.0f);
    for (const Vec3& c : candidates) {
        // The probe starts inside the target, so the target has to be skipped or it would block
        // each direction.
        if (crossesCover(mapPoint(from), mapPoint(from + c * 3.0f), foe)) continue;
        const float d = edgeDistance(*body, *foe);
        // A point at the present distance from the target along the free direction. With the actor
        // at 0, the target 20 along x and a distance of 19, the second candidate gives a point
        // about 3.5 along x and 9.5 to the side, so the actor sets off mostly sideways.
        const Vec3 q = foe->position + c * d;
        dir = (q - body->position).normalized();
        return;
    }
}

// Picks the tile object nearest to the actor that passes the filters and returns the spot on the
// side away from the target. A zero vector means none, so callers must compare with Vec3() before
// using it.
void BaseAI::findCoverSpot(Vec3& out, const float box[6], AttackMove kind) {
    out = Vec3();
    if (!theWorld) return;
    Entity* body = actor();
    Entity* foe = entityAt(target);
    ListCollision search;
    body->visitStamp = search.begin();
    search.box = worldBox(box[0], box[1], box[2], box[3], box[4], box[5]);
    theWorld->map.search(search);
    const float e = edgeDistance(*body, *foe);
    MapObjectCore* best = nullptr;
    float bestScore = 0.0f;
    for (MapObjectCore* object : search.hits) {
        if (!object->isTileObject()) continue;
        const MapBox& b = object->bounds;
        // The centre in world units: the two bounds are halved and then divided by 4, which makes
        // 0.125.
        const Vec3 c(float((int64_t(b.x0) + b.x1)) * 0.125f, float((int64_t(b.y0) + b.y1)) * 0.125f,
                     float((int64_t(b.z0) + b.z1)) * 0.125f);
        const float a = (c - body->position).length();
        const float bt = (c - foe->position).length();
        // The top has to rise at least 0.3 units above the actor's own height to count as cover.
        if (float(b.y1) * 0.25f < body->position.y + 0.3f) continue;
        // Cover too near the target is dropped, as is cover that would change the distance by less
        // than 3. At distance 20, cover 18 from the target fails; cover at 15 passes except for
        // FallBack, which wants 16.
        if (bt < (kind == AttackMove::FallBack ? 16.0f : 11.0f) || std::fabs(e - bt) < 3.0f) continue;
        // Closing in rejects cover farther from the actor than the target is; falling back rejects
        // cover that is nearer than the target.
        if (towardsTarget(kind) && a > e) continue;
        if (awayFromTarget(kind) && e > a) continue;
        const float score = 5.0f / a;
        if (!best || score > bestScore) {
            best = object;
            bestScore = score;
        }
    }
    if (!best) return;
    const MapBox& b = best->bounds;
    // Points from the target to the actor, so its signs pick the side of the box that faces away
    // from the target.
    const Vec3 u = (body->position - foe->position).normalized();
    const float s = float((int64_t(body->bounds.x1) - body->bounds.x0) + (int64_t(body->bounds.z1) - body->bounds.z0)) *
                    0.0625f;
    Vec3 spot(float(u.x > 0.0f ? b.x1 : b.x0) * 0.25f, float(b.y0) * 0.25f, float(u.z > 0.0f ? b.z1 : b.z0) * 0.25f);
    // When the line runs more than twice as far along one axis, the middle of that side replaces
    // the corner. A direction of (0.95, 0, 0.3) gives the x1 face at the middle of z.
    if (std::fabs(u.x) > 2.0f * std::fabs(u.z)) spot.z = float((int64_t(b.z0) + b.z1)) * 0.125f;
    if (std::fabs(u.z) > 2.0f * std::fabs(u.x)) spot.x = float((int64_t(b.x0) + b.x1)) * 0.125f;
    // Moved out by the actor's footprint, so that it stands beside the object and not inside it.
    out = spot + u * s;
}

// Sends the actor somewhere better, or leaves it where it is. With a living target the Target
// Rating comes back in both cases, so a caller has to look at the actor's path and animation to
// learn whether it moved, as attackStep does.
float BaseAI::moveForAttack(AttackMove kind) {
    if (!theWorld) return 0.0f;
    Entity* foe = entityAt(target);
    if (!foe->isAlive()) return 0.0f;
    Entity* body = actor();
    if (firstStrike && kind == AttackMove::Stay) {
        // The draw comes before the item test, so it is used up even when the actor has no boost
        // item.
        if (draw01() < 0.2f && body->hasBoostItem() > 0.0f) {
            body->bestBoostValue();
            return targetRating;
        }
    }
    const float r = entityAt(body->activeWeapon())->attackRange(body->selfHandle);
    const float e = edgeDistance(*body, *foe);
    Vec3 dir = (foe->position - body->position).normalized() * e;
    // attackStep later compares this with the target's position to decide whether the walk still
    // makes sense.
    goalPosition = foe->position;
    if (r - e < 0.0f) {
        if (towardsTarget(kind) || r < 5.0f) {
            // The point where the target comes into range, used only to ask the Controller. With
            // range 2 and distance 12 it lies 10 units ahead; the order itself goes to the target
            // with the range as stopping distance.
            const Vec3 dest = body->position + dir.normalized() * (e - r);
            if (!controllerEntity()->memberMayMoveTo(attached, dest)) {
                body->stopMoving(true);
                return targetRating;
            }
            if (adjustPosture((body->position - foe->position).length())) return targetRating;
            body->moveTo(foe->position, !body->isConcealed(), r, 1.5f, 0);
            return targetRating;
        }
        // Out of range, with a ranged weapon and no wish to close in, a positive probe makes the
        // actor go down by up to two postures and regain action points instead of walking.
        if (probeTarget(target)) {
            if (!duck()) return targetRating;
            duck();
            body->regainActionPoints(20.0f);
            return targetRating;
        }
    }
    // The direction was scaled by the distance above, and flankDirection needs it at unit length.
    dir = dir.normalized();
    flankDirection(kind, dir);
    float step = 10.0f;
    if (!awayFromTarget(kind)) {
        // Moves that do not retreat stay 5 units short of the target and cover at most 10:
        // distance 12 gives 7, distance 30 gives 10, and distance 4 gives -1, so there is no move.
        step = std::min(e - 5.0f, 10.0f);
        if (step < 0.0f) return targetRating;
    }
    Vec3 dest = body->position + dir * step;
    bool covered = false;
    // The search is centred on the planned destination and widens with the distance: at 12 units
    // it reaches 10 to each side. Cover found there replaces the destination.
    if (useCover && e > 10.0f) {
        const float half = e - 2.0f;
        const float y = body->position.y;
        const float box[6] = {dest.x - half, y, dest.z - half, dest.x + half, y + 2.0f, dest.z + half};
        Vec3 spot;
        findCoverSpot(spot, box, kind);
        if (!(spot == Vec3())) {
            dest = spot;
            covered = true;
        }
    }
    // The plain moves go to cover or nowhere.
    if (!covered && (kind == AttackMove::Stay || kind == AttackMove::CloseIn || kind == AttackMove::FallBack))
        return targetRating;
    if (!controllerEntity()->memberMayMoveTo(attached, dest)) return targetRating;
    EntityHandle other;
    entityNear(other, dest);
    // A comrade at or near the destination cancels the move, so two members do not head for one
    // spot.
    if (!other.isNull()) return targetRating;
    const float distance = (dest - body->position).length();
    if (distance < 1.0f) return targetRating;
    // A walk of more than 5 units needs the actor upright. Standing up uses this call, and the
    // walk is left to a later one.
    if (adjustPosture(distance)) return targetRating;
    body->stopMoving(false);
    countPathAttempt();
    // The fourth argument grows by a quarter with each counted attempt: 0.25 on the first, 1.0 on
    // the fourth.
    body->moveTo(dest, !body->isConcealed(), 0.0f, float(pathAttempts) * 0.25f, 0);
    return targetRating;
}

// ---------------------------------------------------------------------------
// Skill uses of the brain's own

void BaseAI::useOwnSkill(EntityHandle subject, const char* skill) {
    CommandRecord record = CommandRecord::make(CommandRecord::UseSkill, attached);
    record.setSubject(subject);
    record.setValue(uint32_t(Skills::indexOf(String(skill))));
    if (auto* body = dynamic_cast<Actor*>(actor())) body->executeOwnCommand(record);
}

bool BaseAI::startSneaking() {
    if (!useSneak || !theWorld) return false;
    Entity* body = actor();
    if (body->isConcealed()) return true;
    useOwnSkill(attached, "sneak");
    // The command may fail, so the answer is read from the actor's state afterwards and not
    // assumed.
    return actor()->isConcealed();
}
