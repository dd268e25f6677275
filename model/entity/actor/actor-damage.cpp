// What happens to an actor that is hurt: the damage intake of an attack,
// trap or blast, the critical effects that injure it, knock it down or out
// or break what it holds, its death, its corpse and its killer's credit.
//
// takeDamage keeps the message as it arrived (the log shows what the
// attacker dealt) and changes only the caller's copy: critical extra damage,
// the stunt-man reduction and a knock-over while climbing. applyDamage is
// the one path that lowers hit points; a death follows inside it. Every
// draw comes from the World's generator in the order written here, so
// lockstep peers end each fight with the same bodies.
#include <algorithm>
#include <cmath>

#include "model/core/action_result.h"
#include "model/core/combat.h"
#include "model/core/game_data.h"
#include "model/core/messages.h"
#include "model/options/options.h"
#include "model/entity/actor/actor-result.h"
#include "model/entity/actor/actor.h"
#include "model/entity/ai/game-event.h"
#include "model/entity/entity_registry.h"
#include "model/world/world.h"
#include "morvane/core/det_math.h"

namespace {

// The next 15-bit draw of the World's generator as a fraction below 1.
float draw15() { return float(theWorld->randomState.draw()) * Random::factor; }

float uniform(float low, float high) { return theWorld->randomState.uniform(low, high); }

// The entity a handle names, or the World's null entity for a stale one.
Entity& entityOf(EntityHandle h) { return *theWorld->entityFromHandle(h); }

// The player of a real entity; the null entity has none.
Player* playerOf(Entity& e) { return &e == theWorld->nullEntity ? nullptr : theWorld->player(e.playerIndex); }

int32_t teamOf(Entity& e) {
    const Player* p = playerOf(e);
    return p ? int32_t(p->team) : 0;
}

// A squad's blow on a Controller-led side: what makes relations sour and,
// on easy difficulty, hits harder.
bool squadHitsController(Entity& offender, Entity& victim) {
    const Player* by = playerOf(offender);
    const Player* on = playerOf(victim);
    return by && on && by->isSquadMode() && on->isControllerMode();
}

int32_t saturated(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Truncated toward zero into the 32-bit range; NaN gives 0.
int32_t truncated(double v) {
    if (!(v == v)) return 0;
    return int32_t(std::clamp(std::trunc(v), double(INT32_MIN), double(INT32_MAX)));
}

using actor_result::done;
using actor_result::refusal;

}  // namespace

// ---------------------------------------------------------------------------
// Damage intake

void Actor::takeDamage(CombatMessage& message) {
    if (!theWorld || !isAlive()) return;
    World& world = *theWorld;
    // The hit and death lines come first, then what the death brings.
    const World::OutcomeHold told;
    receivedMessage = message;

    Entity& attacker = entityOf(message.attacker);
    Entity& weapon = entityOf(message.weapon);
    const bool weaponResponsible = weapon.countsAsAttacker();
    const EntityHandle responsibleHandle = weaponResponsible ? message.weapon : message.attacker;
    Entity& responsible = weaponResponsible ? weapon : attacker;

    message.amount = saturated(int64_t(message.amount) +
                               Combat::applyCriticalEffects(message.critical, selfHandle, message.location));

    if (teamOf(responsible) != teamOf(*this)) {
        Entity* mind = brain();
        if (Entity* listener = mind ? liveHandle(mind->controller()) : nullptr) {
            const GameEvent hurt(String("tookDamage"), selfHandle, responsibleHandle, responsible.position, 1.0f);
            listener->onAIEvent(hurt);
        }
        attackDirection = attacker.position - position;
        attackDirection.y = 0.0f;
        if (mind && isControlled()) mind->nextEngineThink = world.tickTime;
        if (mind && isHostileTo(responsibleHandle)) mind->onSentryDamage(responsibleHandle);
    }

    if (!isAlwaysFriend() && squadHitsController(attacker, *this) && playerOf(responsible))
        world.worsenRelation(responsible.playerIndex, playerIndex, 2);

    const uint16_t knocks = CriticalRecord::knockOver | CriticalRecord::knockout;
    if (attributes.current.perks[Perks::stuntMan] != 0 &&
        ((message.critical.hitEffects & knocks) || (weapon.damageType() == "explode" && message.amount > 15)))
        message.amount = truncated(double(message.amount) * 0.75);

    applyDamage(message.attacker, message.rounds, message.amount, message.location, weapon.damageType(),
                (position - message.origin).normalized());

    const String special = weapon.secondaryDamageType();
    if (special == "radiation") addRadiation(float(message.amount));
    else if (special == "posion") addPoison(float(message.amount));

    if (isClimbing()) {
        MapObjectCore* object = &weapon == world.nullEntity ? nullptr : weapon.core();
        knockBack(object, (position - message.aimPoint).normalized());
        message.critical.hitEffects |= CriticalRecord::knockOver;
    } else if (message.critical.hitEffects & knocks) {
        knockDown((position - message.origin).normalized(), message.amount,
                  (message.critical.hitEffects & CriticalRecord::knockout) != 0, false);
    } else if (message.rounds > 0 && !isFallen() && !isTurretBody()) {
        playAnimation(String("Recoil"), String());
    }

    receivedMessage.post();

    Player* own = world.player(playerIndex);
    if (own && own->human && world.handler) world.handler->markEntity(own, message.attacker, selfHandle);
}

void Actor::applyDamage(EntityHandle attacker, int32_t rounds, int32_t damage, int32_t, const String& type,
                        const Vec3&) {
    if (!theWorld || !isAlive() || damage == 0) return;
    if (options.game.difficulty == 0 && squadHitsController(entityOf(attacker), *this))
        damage = saturated(int64_t(damage) * 150 / 100);

    status_.hitPoints = saturated(int64_t(status_.hitPoints) - damage);
    updateHealthThresholds();
    if (isConcealed() && damage > attributes.current.skills[Skills::sneak] / 10) setSneaking(false);
    if (!isAlive()) die(attacker, rounds, damage, type);

    if (!bleeds()) return;
    if (Entity* fx = entityRegistry().create(String("CombatFX"), true)) fx->bleed(receivedMessage);
    const double drops = dmath::log(double(damage) * 0.5);
    const int32_t count = drops >= 1.0 ? int32_t(std::min(drops, 10.0)) : 1;
    for (int32_t i = 0; i < count; ++i) {
        if (Entity* fx = entityRegistry().create(String("CombatFX"), true)) fx->spawnBloodPool(receivedMessage, false);
    }
}

// ---------------------------------------------------------------------------
// Death

void Actor::die(EntityHandle killer, int32_t rounds, int32_t damage, const String& type) {
    if (!theWorld) return;
    World& world = *theWorld;
    Entity& by = entityOf(killer);
    const bool bloody = by.currentAttributes().oTraits[OTraits::bloodyMess] != 0;
    deathType = chooseDeathType(rounds, damage, type, bloody);
    playAnimation(String("Death"), deathType);
    playSoundEvent(0);
    becomeCorpse();
    selected = 0;

    // A fumble that kills its own actor earns nobody anything.
    if (&by != this) {
        if (Player* side = playerOf(by)) {
            side->addKillExperience(selfHandle);
            side->killPositions.push_back(position);
        }
        by.recordKill(selfHandle);
        if (!isAlwaysFriend() && squadHitsController(by, *this)) world.worsenRelation(by.playerIndex, playerIndex, 3);
    }
    world.combatMayEnd();
}

void Actor::becomeCorpse() {
    const int32_t width = bounds.x1 - bounds.x0;
    const int32_t depth = bounds.z1 - bounds.z0;
    centreOffset = Vec3(-float(width) * 0.125f, 0.0f, -float(depth) * 0.125f);
    bounds.y1 = bounds.y0;
    if (isRegistered()) updateMapBounds();

    // Searches pass over the body unless they ask for such objects. A body
    // on show stays in view for everyone; one not seen yet shows once seen.
    tileFlags |= 0x1;
    const bool shown = (mapFlags & 0x18) != 0;
    mapFlags = uint8_t((mapFlags & ~0x0C) | (shown ? 0x08 : 0x04));

    if (isConcealed()) setSneaking(false);

    // Stacks move whole, so no part of one is left in no holder.
    for (int32_t hand : {int32_t(Hand1), int32_t(Hand2)}) {
        EntityHandle stored;
        unequipToInventory(hand, stored);
    }
    if (deathType == "Melt" || deathType == "Electrify") {
        for (EntityHandle item : contents()) {
            Entity* e = liveHandle(item);
            EntityHandle placed;
            if (e) dropItem(item, placed, std::max(e->quantity(), 1));
        }
    }

    if (Player* own = theWorld ? theWorld->player(playerIndex) : nullptr) own->deathPositions.push_back(position);
}

void Actor::kill(const String& variant) {
    if (!isAlive()) return;
    status_.hitPoints = 0;
    deathType = variant;
    playAnimation(String("Death"), variant);
    becomeCorpse();
}

void Actor::recordKill(EntityHandle victim) {
    Entity* body = liveHandle(victim);
    if (!body || !body->isActor()) return;
    killPositions.push_back(body->position);
    const int32_t race = gameData.getRaceIndex(body->raceName());
    if (race >= 0) {
        if (size_t(race) >= killsPerRace.size()) killsPerRace.resize(size_t(race) + 1, 0);
        ++killsPerRace[size_t(race)];
    }
    if (attributes.current.oTraits[OTraits::ignoresInjuries] != 0)
        addActionPoints(std::min(2.0f + float(body->level()) * 0.333333f, 10.0f));
}

int32_t Actor::killsByRace(std::vector<int32_t>& out) {
    out = killsPerRace;
    return int32_t(out.size());
}

void Actor::resetCombatMessages() {
    receivedMessage = CombatMessage();
    outgoingMessage = CombatMessage();
}

// ---------------------------------------------------------------------------
// Critical effects

ActionResult Actor::injure(int32_t location) {
    if (location < 0 || location >= injuredCount) return refusal(ActionResult::refused, "badLocation");
    if (injured[size_t(location)]) return refusal(ActionResult::refused, "alreadyDone");
    injured[size_t(location)] = 1;
    return done();
}

ActionResult Actor::knockOut(int32_t, int32_t forced, int32_t untilWoken) {
    const int32_t rank = attributes.current.perks[Perks::boneHead];
    if (!forced && rank > 0 && theWorld && draw15() > 0.5f / float(rank)) return refusal(ActionResult::doesNothing);
    unconscious = 1;
    unconsciousTime = untilWoken ? -1.0f : 20.0f;
    return done();
}

ActionResult Actor::knockDown(const Vec3& direction, int32_t amount, bool knockout, bool forced) {
    if (!forced && attributes.current.perks[Perks::stonewall] > 0 && theWorld && draw15() > 0.5f)
        return refusal(ActionResult::doesNothing);
    stopMoving(false);

    const Vec3 along = direction.normalized();
    const float cosine = facing().normalized().dot(along);
    const float angle = (cosine >= -1.0f && cosine <= 1.0f) ? dmath::acos(cosine) * 57.29578f : 0.0f;
    const bool fromFront = angle > 90.0f;
    if (along != Vec3()) {
        orientation.lookAt(fromFront ? -along : along);
        updateRotation();
    }
    playAnimation(String(fromFront ? "Fallback" : "Fallforward"), String());

    unconscious = knockout ? 1 : 0;
    unconsciousTime = knockout ? float(amount) : 0.0f;
    if (!forced && attributes.current.perks[Perks::quickRecovery] > 0) unconsciousTime = unconsciousTime * 0.5f;
    return done();
}

void Actor::wakeUp() {
    if (!unconscious || !theWorld) return;
    unconsciousTime = uniform(0.0f, 4.0f);
    getUp();
}

ActionResult Actor::hitSelf(int32_t& extraDamage) { return harmSelf(extraDamage, false); }

ActionResult Actor::criticalSelf(int32_t& extraDamage) { return harmSelf(extraDamage, true); }

ActionResult Actor::harmSelf(int32_t& extraDamage, bool critical) {
    if (!theWorld) return refusal(ActionResult::doesNothing);
    const EntityHandle weaponHandle = activeWeapon();
    Entity& weapon = entityOf(weaponHandle);
    const int32_t least = weapon.damageMin(selfHandle);
    const int32_t most = weapon.damageMax(selfHandle);
    const int32_t rounds = int32_t(uniform(1.0f, float(std::max(weapon.charges(), 1))));
    if (&weapon == theWorld->nullEntity || least == 0 || most == 0 || !weapon.isWeapon() || !weapon.consumeAmmo()) {
        const float fallback = critical ? uniform(6.0f, 15.0f) : uniform(3.0f, 10.0f);
        extraDamage = saturated(int64_t(extraDamage) + int32_t(fallback));
        return done();
    }
    CombatMessage hit = selfHit(weaponHandle, rounds, uniform(float(least), float(most)));
    if (critical) {
        const int32_t spread = int32_t(uniform(1.0f, 100.0f)) + 1;
        const float first = uniform(0.0f, 100.0f);
        int32_t roll = int32_t(first + uniform(1.0f, float(spread)));
        const Attributes& own = attributes.current;
        if (own.perks[Perks::betterCriticals] != 0) roll = int32_t(float(roll) * 1.2f);
        if (own.oTraits[OTraits::heavyHanded] != 0) roll = int32_t(uniform(1.0f, float(roll)));
        roll = std::clamp(roll, 1, 100);
        Combat::criticalRoll(hit.critical, 0, roll);
        hit.amount = saturated(int64_t(hit.amount) * Combat::criticalDamageFactor(hit.critical));
    }
    takeDamage(hit);
    return done();
}

CombatMessage Actor::selfHit(EntityHandle weapon, int32_t rounds, float perRound) {
    CombatMessage hit;
    const Vec3 ahead = facing().normalized();
    hit.attacker = hit.target = selfHandle;
    hit.weapon = weapon;
    hit.origin = position + 2.0f * ahead;
    hit.aimPoint = position + ahead;
    hit.amount = truncated(double(perRound * float(rounds)));
    hit.rounds = rounds;
    hit.location = 0;
    return hit;
}

ActionResult Actor::dropHand(int32_t hand, EntityHandle& item) {
    // An empty hand drops nothing: the effect did not take.
    if (hand < Hand1 || hand > Hand2 || !liveHandle(equipped[size_t(hand)])) return refusal(ActionResult::badItem);
    return dropEquipped(hand, item);
}

ActionResult Actor::destroyHandWeapon(int32_t hand, int32_t& extraDamage) {
    const EntityHandle itemHandle = itemInSlot(hand);
    Entity* item = liveHandle(itemHandle);
    if (!item) return refusal(ActionResult::badItem);
    if (!item->setBroken()) return refusal(ActionResult::refused, "alreadyDone");

    // The rounds come out before the item hears it is unequipped: a weapon
    // hands its rounds back to the holder's pack then, and loaded
    // explosives would never go off. What explodes is used up (detonate
    // destroys it), so the blast leaves no entity behind.
    int64_t blast = 0;
    if (item->isWeapon()) {
        Entity* ammo = liveHandle(item->unloadAmmo(selfHandle, false));
        if (ammo && ammo->isExplosive()) blast += ammo->detonate();
    }
    item->onUnequip(selfHandle);
    const bool itemExplodes = item->isExplosive();
    if (itemExplodes) {
        EntityHandle removed;
        unequip(hand, removed);
    }
    // The impact is shown while the item still lives: the effect reads its
    // impact picture from it.
    const String type = item->damageType();
    if ((blast > 0 || itemExplodes) && type != "normal" && type != "energy") {
        receivedMessage.weapon = itemHandle;
        if (Entity* fx = entityRegistry().create(String("CombatFX"), true)) fx->impact(receivedMessage);
    }
    if (itemExplodes) blast += item->detonate();
    extraDamage = saturated(int64_t(extraDamage) + blast);
    return done();
}
