// The attacking actor's side of combat: the attack checks, starting an
// attack on an entity or a point, its release at the sequence's release
// step, reloading, the noise a fight makes for hostile ears nearby, the
// dodge of a missed actor and the test that decides whether a sneaker stays
// hidden.
//
// An attack lives in the outgoing message from its start to its release;
// the action points are paid at the release, when the shot is resolved. The
// release draws only what the combat rules, the fumble and the muzzle
// light's load draw; the dodge and the hiding test draw once each, in the
// order written here, so lockstep peers agree.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "model/core/action_result.h"
#include "model/core/attributes.h"
#include "model/core/combat.h"
#include "model/core/messages.h"
#include "model/core/tables.h"
#include "model/entity/actor/actor-result.h"
#include "model/entity/actor/actor.h"
#include "model/entity/ai/game-event.h"
#include "model/entity/entity_registry.h"
#include "model/entity/usable/weapon_light.h"
#include "model/entity/usable/weapon_mode.h"
#include "model/world/world-search.h"
#include "model/world/world.h"
#include "morvane/core/det_math.h"
#include "morvane/map/map_object.h"
#include "morvane/map/map_search.h"

namespace {

// Map units to world units wherever a box size enters a position.
constexpr float heightScale = 1.0f / 4.0f;

Entity& entityOf(EntityHandle h) { return *theWorld->entityFromHandle(h); }

using actor_result::refusal;

// The entities of the map whose position lies within r of the centre; the
// box runs from trunc(4 (c - r)) to trunc(4 (c + r)) + 1 on each axis.
void searchSphere(const Vec3& centre, float r, std::vector<Entity*>& out) {
    SphereSearch search;
    search.centre = centre;
    search.radius = r;
    const auto low = [r](float c) { return truncToInt32((double(c) - r) * 4.0); };
    const auto high = [r](float c) { return clampToInt32(int64_t(truncToInt32((double(c) + r) * 4.0)) + 1); };
    search.box = MapBox{low(centre.x), low(centre.y), low(centre.z), high(centre.x), high(centre.y), high(centre.z)};
    search.begin();
    theWorld->map.search(search);
    for (MapObjectCore* hit : search.hits) {
        if (hit->isTileObject()) continue;
        out.push_back(static_cast<Entity*>(static_cast<MapEntity*>(hit)));
    }
}

// A heading on the ground plane: atan2 (x, z) in [0, 2 pi).
double groundAngle(const Vec3& v) {
    double a = dmath::atan2(double(v.x), double(v.z));
    if (a < 0.0) a += 2.0 * std::numbers::pi;
    return a;
}

// How much of its sight an observer turns on the sneaker: 1 within 60
// degrees of its facing, falling to 0 straight behind it.
float facingFactor(const Vec3& facing, const Vec3& toActor) {
    double diff = std::fabs(groundAngle(facing) - groundAngle(toActor));
    if (diff > std::numbers::pi) diff = 2.0 * std::numbers::pi - diff;
    const float degrees = float(diff) * 57.29578f;
    return degrees > 60.0f ? 1.0f - (degrees - 60.0f) / 120.0f : 1.0f;
}

// The noise factor of an order for the hiding test; false when the order
// settles it without a test (hidden says which way).
bool orderNoise(Actor& actor, const CommandRecord& order, float& noise, bool& hidden) {
    const Attributes& mine = actor.currentAttributes();
    switch (order.type) {
        case 0:
            hidden = !order.flag(0) || mine.perks[Perks::silentRunning] != 0;
            return false;
        case 2:
        case 16: {
            const String& range = entityOf(actor.activeWeapon()).currentMode().rangeClass;
            if (!(range == "Hand2Hand" || range == "Thrown" || range == "Melee")) {
                hidden = false;
                return false;
            }
            noise = 2.0f;
            return true;
        }
        case 3:
        case 5: noise = 1.2f; return true;
        case 4:
        case 21: noise = order.value() == uint32_t(Skills::sneak) ? 1.0f : 1.33f; return true;
        case 6:
        case 7:
        case 17: noise = 1.1f; return true;
        default: noise = 1.0f; return true;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Checks and starting an attack

AttackCheck Actor::checkAttackOn(EntityHandle target) {
    Entity& t = entityOf(target);
    return Combat::checkAttack(*this, t, t.position, entityOf(activeWeapon()), String(), false, false);
}

AttackCheck Actor::checkAttackAt(const Vec3& point) {
    return Combat::checkAttack(*this, *theWorld->nullEntity, point, entityOf(activeWeapon()), String(), false, true);
}

void Actor::facePoint(const Vec3& point) {
    if (point == position) return;
    orientation.lookAt((point - position).normalized());
    updateRotation();
}

void Actor::startAttack(EntityHandle target, const Vec3& aim, int32_t location) {
    outgoingMessage = CombatMessage();
    outgoingMessage.attacker = selfHandle;
    outgoingMessage.target = target;
    outgoingMessage.weapon = activeWeapon();
    outgoingMessage.location = location;
    outgoingMessage.aimPoint = aim;
    Entity& weapon = entityOf(outgoingMessage.weapon);
    outgoingMessage.rounds = std::min(weapon.charges(), weapon.currentMode().ammoUsage);
    playAnimation(String("Attack"), String());
}

AttackCheck Actor::aimAt(EntityHandle target, int32_t location) {
    ActionResult use = canUseItem(activeWeapon());
    if (use.flags != 0 || !use.reasonKey.isEmpty()) {
        use.report(selfHandle);
        return AttackCheck();
    }
    const AttackCheck check = checkAttackOn(target);
    if (check.failureBits & AttackCheck::badSequence) return AttackCheck();
    stopMoving(true);
    if (check.failureBits != 0) return check;
    Entity& t = entityOf(target);
    facePoint(t.position);
    Vec3 aim = t.position;
    aim.y += float(int64_t(t.bounds.y1) - t.bounds.y0) * heightScale * 0.5f;
    startAttack(target, aim, location);
    return check;
}

AttackCheck Actor::attack(const Vec3& point) {
    stopMoving(true);
    const AttackCheck check = checkAttackAt(point);
    if (check.failureBits != 0) return check;
    facePoint(point);
    startAttack(EntityHandle(), Vec3(point.x, point.y + 0.5f, point.z), Tables::bodyLocationIndex(String()));
    return check;
}

// ---------------------------------------------------------------------------
// The release

void Actor::onSequenceRelease(const Integer3& offset) {
    if (!liveHandle(outgoingMessage.attacker)) return;
    // Every line of the shot, then the experience and the end of combat
    // its kills bring.
    const World::OutcomeHold told;
    CombatMessage& m = outgoingMessage;
    if (liveHandle(m.target)) faceEntity(m.target);

    // Where the shot leaves: the offset turned with the shown direction, or
    // with the orientation for an actor without a map sprite.
    const Vec3 local(float(offset.x) * heightScale, float(offset.y) * heightScale, float(offset.z) * heightScale);
    Matrix3 frame = orientation;
    if (spriteIndex != 0) {
        const Sprite* s = sprite();
        const int32_t directions = s ? s->directionCount(sequence.animationSet) : 0;
        const double turn = directions > 0 ? double(animationRotation) / directions : 0.0;
        frame.setRotationY(float(2.0 * std::numbers::pi * turn));
        frame.translation = position;
    }
    m.origin = frame.transform(local);

    Entity& weapon = entityOf(m.weapon);
    const WeaponMode& mode = weapon.currentMode();
    Combat::resolveAttack(m, mode.spread);
    addActionPoints(-float(weapon.actionCost(selfHandle)));
    broadcastCombatNoise(m);

    if (isConcealed()) {
        CommandRecord order;
        order.type = CommandRecord::Attack;
        order.actor = selfHandle;
        order.second = m.target;
        if (!staysHidden(order) || entityOf(m.target).isAlive()) {
            setSneaking(false);
            reportReason(selfHandle, "sneakRevealed");
        }
    }

    const bool fumbled = m.critical.fumbleEffects != 0;
    if (fumbled) {
        const int32_t harm = Combat::applyFumbleEffects(m.critical, selfHandle);
        applyDamage(selfHandle, 1, harm, 0, weapon.damageType(), -facing());
        m.post();
    } else {
        if (m.rounds <= 0) m.post();
        weapon.consumeAmmo();
    }

    const int32_t light = WeaponLightFX::find(mode.lightFx);
    if (light >= 0 && *WeaponLightFX::rows[light].muzzle) {
        const EntityHandle h =
            EntityRegistry::loadEntityFile(String(WeaponLightFX::folder) + WeaponLightFX::rows[light].muzzle);
        if (Entity* flash = liveHandle(h)) {
            flash->setLinkedHandle(selfHandle);
            // It rides on the shooter, who never changes sprite: without
            // this it would stay lit on the shooter for ever.
            flash->setFlashOnce();
            Matrix3 attach;
            attach.setIdentity(Vec3(0.0f, 0.0f, 1.5f));
            flash->setAttachFrame(attach);
        }
    }

    // A thrown weapon leaves the hand, which takes the next from the pack.
    if (mode.hasProjectile && mode.animationName == "Throw" && weapon.isWeapon() &&
        !(m.critical.fumbleEffects & CriticalRecord::fumble)) {
        EntityHandle thrown;
        const bool second = m.weapon == equipped[Hand2];
        takeFromHand(second ? 1 : 0, thrown);
        Entity* taken = liveHandle(thrown);
        if (taken && fumbled && taken->isExplosive()) {
            taken->destroy();
        } else if (taken && taken->blastRadius() > 0.0f && !taken->isRegistered()) {
            // An explosive whose burst already ended (a flight that ended at
            // once went off while it was still in the hand) is spent: no
            // effect carries it any more to destroy it.
            std::vector<EntityHandle> unheld;
            theWorld->collectUnheldItems(unheld);
            if (std::find(unheld.begin(), unheld.end(), thrown) != unheld.end()) taken->destroy();
        }
    }

    // Shooting at an ally turns its side against the squad.
    Entity* target = liveHandle(m.target);
    if (target && isAlliedTo(m.target) && !target->isAlwaysFriend()) {
        const Player* mine = theWorld->player(playerIndex);
        const Player* theirs = theWorld->player(target->playerIndex);
        if (mine && theirs && mine->isSquadMode() && theirs->isControllerMode())
            theWorld->worsenRelation(playerIndex, target->playerIndex, 5);
    }
}

// ---------------------------------------------------------------------------
// Reloading

ActionResult Actor::reload() {
    Entity& weapon = entityOf(activeWeapon());
    if (!weapon.isWeapon()) return refusal(ActionResult::badItem);
    if (weapon.calibre() == "None") return refusal(0);
    const int32_t cost = Tables::ActionTypes::getCost(String("reload"), *this);
    if (float(cost) > actionPoints()) return refusal(ActionResult::badAP);
    Entity* pack = inventoryEntity();
    const EntityHandle ammo = weapon.findAmmo(pack ? pack->contents() : std::vector<EntityHandle>());
    if (!liveHandle(ammo)) {
        playSoundEvent(2);
        return refusal(ActionResult::noAmmoLeft);
    }
    // Named, as its text names it ("<thing> is already loaded."): without
    // the weapon the line failed its token check and never reached the log.
    if (weapon.loadAmmo(selfHandle, ammo) <= 0) return refusal(ActionResult::refused, "weaponFull", weapon.selfHandle);
    addActionPoints(-float(cost));
    return refusal(0);
}

bool Actor::activeWeaponReady() { return entityOf(activeWeapon()).hasAmmo(); }

// ---------------------------------------------------------------------------
// Noise and evasion

void Actor::broadcastCombatNoise(const CombatMessage& message) {
    Entity& attacker = entityOf(message.attacker);
    Entity& weapon = entityOf(message.weapon);
    const float r = std::clamp(weapon.attackRange(message.attacker), 5.0f, 20.0f);

    std::vector<Entity*> heard;
    searchSphere(attacker.position, r, heard);

    const Vec3& aim = message.aimPoint;
    if (!(aim == Vec3())) {
        Entity& target = entityOf(message.target);
        const float pull = Combat::footprintRadius(target);
        const Vec3 nearPoint = target.position + (aim - target.position).normalized() * pull;
        if ((aim - nearPoint).length() > r && message.rounds > 0) searchSphere(aim, r, heard);
    }

    for (Entity* listener : heard) {
        if (listener->deleted || !listener->isActor()) continue;
        Entity& mind = entityOf(listener->attached);
        if (&mind == listener || !mind.isAI()) continue;
        if (!listener->isHostileTo(message.attacker)) continue;
        const Tables::SightSphere sphere = Tables::perceptionSphere(*listener);
        const Vec3 d = aim - sphere.centre;
        if (d.x * d.x + d.y * d.y + d.z * d.z > sphere.radius * sphere.radius) continue;
        const bool seesAttacker = listener->canSee(message.attacker);
        if (!seesAttacker && !listener->canSee(message.target)) continue;
        const Vec3& where = seesAttacker ? attacker.position : entityOf(message.target).position;
        deliverGameEvent(listener->selfHandle,
                         GameEvent(String("hearCombat"), listener->selfHandle, message.attacker, where, 1.0f));
    }
}

void Actor::onAttacked(const CombatMessage& message) {
    deliverGameEvent(selfHandle, GameEvent(String("hearCombat"), selfHandle, message.attacker, position, 1.0f));
    if (!isIdleAnimation()) return;
    const float u = float(theWorld->randomState.draw()) * Random::factor;
    playAnimation(String(u > 0.5f ? "DodgeOne" : "DodgeTwo"), String());
}

// ---------------------------------------------------------------------------
// Staying hidden

bool Actor::staysHidden(const CommandRecord& order) {
    const Attributes& mine = attributes.current;
    const int32_t sneak = mine.skills[Skills::sneak];
    const float base = float(sneak) * (mine.perks[Perks::ghost] != 0 ? 1.2f : 1.0f);
    const float posture = isCrouching() ? 0.8f : isProne() ? 0.6f : 1.0f;
    float noise = 1.0f;
    bool settled = true;
    if (!orderNoise(*this, order, noise, settled)) return settled;

    const float pull = Combat::footprintRadius(*this);
    NearestActorSearch observers(selfHandle, position, 30.0f, true, NearestActorSearch::NotAllied);
    bool counted = false;
    for (EntityHandle h : observers.found) {
        Entity* observer = liveHandle(h);
        if (!observer || observer->isUnconscious()) continue;
        if (checkSightCache(h)) {
            counted = true;
            const Attributes& theirs = observer->currentAttributes();
            const float denominator = base - 0.5f * float(theirs.skills[Skills::sneak]) + 100.0f;
            // A sneaker this far beyond the observer's skill is not noticed
            // by its range at all.
            if (denominator > 0.0f) {
                const float skillFactor = 80.0f / denominator;
                float turned = 1.0f;
                if (observer->isControlled()) turned = facingFactor(observer->facing(), position - observer->position);
                float sight = float(theirs.stats[Stats::perception] + 4) * 3.0f;
                if (observer->isSleeping()) sight *= 0.5f;
                const float range = sight * turned * skillFactor * noise * posture * 0.8f;
                const Vec3 away = observer->position - position;
                const Vec3 pulled = position + away.normalized() * pull;
                const float distance = away == Vec3() ? 0.0f : (observer->position - pulled).length();
                if (range > distance) return false;
            }
        }
        if (entityOf(observer->attached).currentTarget() == selfHandle) return false;
    }
    if (!counted) return true;
    return Skills::roll(*this, sneak, 0).success();
}
