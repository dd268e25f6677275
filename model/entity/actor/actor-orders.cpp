// The orders that take time: attacks, pick-ups, uses, skills and talk are
// queued behind the approach moves and stance changes they need, started
// head first, and the effect of a use or a skill lands when its "Magic"
// sequence ends. A skill that costs more than the actor has keeps playing
// until its time is paid.
//
// Orders are checked again when they start: a target may have gone stale
// or out of reach while the actor walked.
#include <algorithm>

#include "model/core/action_result.h"
#include "model/core/character_sprite.h"
#include "model/core/combat.h"
#include "model/core/messages.h"
#include "model/core/tables.h"
#include "model/entity/actor/actor-result.h"
#include "model/entity/actor/actor.h"
#include "model/entity/usable/weapon_mode.h"
#include "model/world/world.h"

namespace {

using CR = CommandRecord;

// Builds a result with no reason key. With flags 0 it stands for "nothing to complain about", and
// startHeadOrder then reports nothing.
ActionResult outcome(uint32_t flags, EntityHandle thing = EntityHandle()) {
    return actor_result::refusal(flags, {}, thing);
}

// An index outside the table gives an empty name instead of reading past its end. The -1 that
// pendingCount holds between skills takes this path.
String skillName(int64_t index) {
    return index >= 0 && index < Skills::count ? String(Skills::names[index]) : String();
}

}  // namespace

// Measured from centre to centre: two footprints of 0.5 give 0.5 + 0.5 + 1.0 = 2.0. When a Move
// starts, moveTo takes its stop distance as the radius and aims 0.25 closer.
float Actor::approachDistance(const Entity& target) const {
    return Combat::footprintRadius(*this) + Combat::footprintRadius(target) + 1.0f;
}

// ---------------------------------------------------------------------------
// Queueing

namespace {

// A move toward the target, running as the order runs, unless the actor
// already reaches and sees it.
void approach(Actor& actor, const CommandRecord& order, Entity& target, float stopDistance) {
    if (&target == &actor) return;
    // Both tests must pass to skip the walk, because the start methods refuse a target that is
    // within reach but out of sight.
    if (actor.canReach(target.selfHandle) && actor.canSee(target.selfHandle)) return;
    CommandRecord move = CommandRecord::make(CR::Move, actor.selfHandle);
    // The walk heads for where the target stands at queueing time. If the target moves off
    // meanwhile, the reach and sight tests at the start of the order catch it.
    move.point = target.position;
    move.setFlag(CR::runBit, order.run());
    actor.enqueueMove(move, stopDistance);
}

}  // namespace

// Queues the attack, with an approach in front of it only for a short-range weapon whose victim is
// too far off. With any other weapon the actor attacks from where it stands.
void Actor::enqueueAttack(const CommandRecord& r) {
    if (!isAlive() || isClimbing()) return;
    if (unconscious != 0) {
        // A player's order to a member out cold is refused with its reason.
        if (Entity* mind = brain(); !mind || !mind->isAI()) {
            AttackCheck out{};
            out.failureBits = AttackCheck::tooInjured;
            CombatResultMessage(selfHandle, out).post();
        }
        return;
    }
    const EntityHandle target = r.subject();
    // The body location is capped at 8 while still unsigned, so a huge value cannot turn into a
    // negative index in the cast.
    if (theWorld && theWorld->realTime && !r.keepFromSentry())
        if (Entity* mind = brain(); mind && mind->isSentry())
            mind->setSentryTarget(target, Tables::bodyLocationName(int32_t(std::min<uint32_t>(r.bodyLocation(), 8))));
    Entity* victim = liveHandle(target);
    Entity* weapon = liveHandle(activeWeapon());
    if (victim && weapon) {
        const WeaponMode& mode = weapon->currentMode();
        if (mode.maximumRange > 0.5f && mode.maximumRange < 3.0f) {
            const float sizes = Combat::footprintRadius(*this) + Combat::footprintRadius(*victim);
            // The gap runs between the edges of the footprints, and the floor of 0.001 keeps
            // overlapping figures from giving a negative one. Centres 4.0 apart with footprints
            // adding up to 1.0 leave 3.0, so a weapon reaching 1.5 needs the walk.
            const float gap = std::max((victim->position - position).length() - sizes, 0.001f);
            if (gap > mode.maximumRange) {
                CommandRecord move = CommandRecord::make(CR::Move, selfHandle);
                move.point = victim->position;
                move.setFlag(CR::runBit, r.run());
                // Moves stop by centre distance, so the two footprints taken off for the gap are
                // added back here.
                enqueueMove(move, weapon->attackRange(selfHandle) + sizes);
            }
        }
        // This has to come before the push below, so that a stance change that gets queued stands
        // ahead of the attack.
        if (isProne() && !CharacterSprite::hasArt(itemType, weapon->itemType, posture)) orderPosture(CR::Crouch, false);
    }
    // The attack is queued even if the victim or the weapon did not resolve; attackIsHopeless lets
    // such an order through, and aimAt gives the answer when it starts.
    orders.push_back(Order{r, 0.0f});
}

void Actor::enqueuePickup(const CommandRecord& r) {
    if (!isAlive() || unconscious != 0 || isClimbing()) return;
    Entity* item = liveHandle(r.item());
    if (!item) return;
    approach(*this, r, *item, approachDistance(*item));
    orders.push_back(Order{r, 0.0f});
}

// Tests what can be known before walking and returns that answer; a refusal leaves the queue
// untouched. Without a live item the target itself must be something usable, an actor or a corpse.
// With one, canUseItem decides and the target may be absent.
ActionResult Actor::enqueueUse(const CommandRecord& r) {
    if (!isAlive() || unconscious != 0 || isClimbing()) return outcome(ActionResult::cannotDoThat);
    Entity* target = liveHandle(r.subject());
    ActionResult test = outcome(0, r.item());
    if (!liveHandle(r.item())) {
        if (!target || !(target->isUsableObject() || target->isActor() || target->isCorpse()))
            return outcome(ActionResult::doesNothing, r.subject());
    } else {
        test = canUseItem(r.item());
        if (test.flags != 0) return test;
    }
    if (target) approach(*this, r, *target, approachDistance(*target));
    orders.push_back(Order{r, 0.0f});
    return test;
}

// A zero result means only that the order was queued. The target, the skill and the cost are
// judged in startSkill, whose refusal is reported from startHeadOrder.
ActionResult Actor::enqueueSkill(const CommandRecord& r) {
    if (!isAlive() || unconscious != 0 || isClimbing()) return outcome(ActionResult::cannotDoThat);
    if (Entity* target = liveHandle(r.subject())) approach(*this, r, *target, approachDistance(*target));
    orders.push_back(Order{r, 0.0f});
    return outcome(0);
}

ActionResult Actor::enqueueTalk(const CommandRecord& r) {
    if (!isAlive() || unconscious != 0 || isClimbing()) return outcome(ActionResult::cannotDoThat);
    if (Entity* target = liveHandle(r.subject())) approach(*this, r, *target, approachDistance(*target));
    orders.push_back(Order{r, 0.0f});
    return outcome(0);
}

// ---------------------------------------------------------------------------
// Starting

void Actor::startHeadOrder() {
    // Cleared before the order runs, since attackWaitsForHold sets it again when it puts an attack
    // back.
    orderStartTime = 0.0f;
    if (orders.empty()) {
        getUp();
        return;
    }
    // The head is copied out before the erase because r refers into it for the rest of the method,
    // while the calls below may add to the queue or put the order back.
    const Order head = orders.front();
    orders.erase(orders.begin());
    const CommandRecord& r = head.record;
    ActionResult result = outcome(0);
    AttackCheck check{};
    switch (r.type) {
        case CR::Move: moveTo(r.point, r.run(), head.stopDistance, 1.0f, 0); break;
        case CR::Attack:
            // Leaves at once, past the reports and the closing getUp: the order is either back at
            // the head of the queue or already refused with its own message.
            if (attackWaitsForHold(head)) return;
            if (attackIsHopeless(r)) {
                result = outcome(ActionResult::refused, r.subject());
                result.reasonKey = "noChance";
                getUp();
                break;
            }
            check = aimAt(r.subject(), int32_t(r.bodyLocation()));
            break;
        case CR::PickUp: result = pickup(r.item(), int32_t(r.count())); break;
        case CR::Use: result = startUse(r); break;
        case CR::Prone: result = changePosture(String("Prone")); break;
        case CR::Crouch: result = changePosture(String("Crouch")); break;
        case CR::Stand: result = changePosture(String("Stand")); break;
        case CR::UseSkill: result = startSkill(r); break;
        case CR::Talk: result = startTalk(r); break;
        default: getUp(); break;
    }
    // At most one of the two is sent. A reason key counts even when the flags are zero.
    if (result.flags != 0 || !result.reasonKey.isEmpty()) result.report(selfHandle);
    else if (check.failureBits != 0) CombatResultMessage(selfHandle, check).post();
    if (nextEngineThink == 0.0f) getUp();
}

// Tells whether a player's attack is valid but has a chance of exactly zero, so that it is refused
// before aimAt is called. AI actors, dead or vanished targets and a missing weapon all give false
// and go on to the normal attack check.
bool Actor::attackIsHopeless(const CommandRecord& r) {
    Entity* mind = brain();
    if (mind && mind->isAI()) return false;
    Entity* target = liveHandle(r.subject());
    if (!target || !target->isAlive()) return false;
    Entity* weapon = liveHandle(activeWeapon());
    if (!weapon) return false;
    const AttackCheck rated = Combat::chanceToHit(*this, *target, target->position, *weapon,
                                                  Tables::bodyLocationName(int32_t(r.bodyLocation())));
    // A refusal of the attack check says its own reason.
    return rated.failureBits == 0 && rated.chance == 0;
}

// True means the caller must not start the attack now. An actor run by the AI never waits here.
bool Actor::attackWaitsForHold(const Order& head) {
    Entity* mind = brain();
    if ((mind && mind->isAI()) || !isAlive() || !theWorld) return false;
    if (isAsleepOrUnconscious()) {
        // Nothing it could wait for soon: the player is told why.
        AttackCheck out{};
        out.failureBits = AttackCheck::tooInjured;
        CombatResultMessage(selfHandle, out).post();
        return true;
    }
    if (isClimbing() || (!currentAction.isEmpty() && !Combat::isReadySequence(currentAnimation()))) {
        // Mid-action the attack check would drop the order without a word.
        // It waits at the head of the queue instead, looked at again each
        // tick: the action ends by itself (a shot, a recoil, a fall and the
        // getting up the actor's own sequence ends bring). A new order
        // replaces it as any order does, so nothing piles up.
        orders.insert(orders.begin(), head);
        // Due again one tick later: at time 10.0 with ticks of 0.1 the order is looked at again at
        // 10.1.
        orderStartTime = theWorld->tickTime + theWorld->tickLength;
        return true;
    }
    // A non-empty action that got this far is a ready sequence, from which the attack may start
    // directly.
    if (!currentAction.isEmpty()) return false;
    // Here the end of the wait is known, so the order sleeps until then instead of being tried
    // every tick.
    if (sequenceHoldTime > theWorld->tickTime) {
        orders.insert(orders.begin(), head);
        orderStartTime = sequenceHoldTime;
        return true;
    }
    // The hold is over but its sequence still shows: the actor stands
    // ready, as the end of that sequence would leave it.
    playAnimation(String("Breathe"), String());
    return false;
}

// Starts a use in one of three ways: a kit is turned into a skill order, the actor's own vehicle
// is used at once, and anything else is remembered until finishMagic carries it out.
ActionResult Actor::startUse(const CommandRecord& r) {
    const EntityHandle targetHandle = r.subject(), itemHandle = r.item();
    Entity* target = liveHandle(targetHandle);
    Entity* item = liveHandle(itemHandle);
    if (target && target != this) faceEntity(targetHandle);
    // A kit serves the skill of its own kind: the use becomes that skill,
    // which completes when its "Magic" ends, like any skill order.
    if (item && item->suitsSkill(item->itemType)) {
        const int32_t index = Skills::indexOf(item->itemType);
        // A kit whose type is not in the skill table falls through to the plain use below.
        if (index >= 0) {
            CommandRecord skill = CommandRecord::make(CR::UseSkill, selfHandle);
            skill.setSubject(targetHandle);
            skill.setItem(itemHandle);
            skill.setValue(uint32_t(index));
            skill.setFlag(CR::runBit, r.run());
            return startSkill(skill);
        }
    }
    if (target && target != this && (!canReach(targetHandle) || !canSee(targetHandle))) {
        getUp();
        return outcome(ActionResult::badReachRange, targetHandle);
    }
    if (!payActionCost(String("activate"))) {
        // Handles left from an earlier use would otherwise be carried out by the next "Magic" that
        // ends.
        useTarget.clear();
        useItem.clear();
        getUp();
        return outcome(ActionResult::badAP, itemHandle);
    }
    if (isMovingAnimation()) stopMoving(true);
    // The vehicle gets its use right here, so both handles are cleared; finishMagic then finds no
    // target and does not use it a second time.
    if (targetHandle == vehicle) {
        EntityHandle ridden = targetHandle;
        if (Entity* e = ridden.getEntity()) e->use(selfHandle, itemHandle);
        useTarget.clear();
        useItem.clear();
    } else {
        useTarget = targetHandle;
        useItem = itemHandle;
    }
    playAnimation(String("Magic"), String());
    return outcome(0);
}

// Sneaking is switched here and now. Any other skill is only prepared: skillTarget, pendingItem,
// pendingCount and timeDebt carry it through the "Magic" sequence to completeSkillUse.
ActionResult Actor::startSkill(const CommandRecord& r) {
    const String name = skillName(int64_t(r.skillIndex()));
    if (name == "sneak") {
        if (theWorld) changedFrame = theWorld->frames + 1;
        ActionResult result = outcome(0);
        // The same order switches sneaking on and off. Leaving it skips payActionCost; entering
        // calls it before staysHidden is asked, and an actor on the run is refused.
        if (liveHandle(sneakLink)) {
            setSneaking(false);
        } else if (!payActionCost(name)) {
            result.flags = ActionResult::badAP;
        } else if (staysHidden(r) && !(running && isMovingAnimation())) {
            setSneaking(true);
        } else {
            result.flags = ActionResult::cannotDoThat;
        }
        // Scripts hear of the attempt whatever came of it, with the actor as both user and target.
        if (enableScriptEvents && theWorld) theWorld->triggers.skillUsed(selfHandle, selfHandle, name);
        return result;
    }

    const EntityHandle targetHandle = r.subject();
    Entity* target = liveHandle(targetHandle);
    if (!target || (target != this && (!canReach(targetHandle) || !canSee(targetHandle)))) {
        getUp();
        return outcome(ActionResult::cannotDoThat, targetHandle);
    }
    faceEntity(targetHandle);
    skillTarget = targetHandle;
    pendingCount = int32_t(r.skillIndex());
    // The order's item only when the actor holds it and it suits the
    // skill; otherwise a hand's that suits.
    const auto suits = [&](EntityHandle h) {
        Entity* e = liveHandle(h);
        return e && e->suitsSkill(name);
    };
    // Emptied first, so that an item from an earlier skill is not handed on when nothing suits
    // this one.
    pendingItem.clear();
    if (suits(r.item()) && hasItem(r.item())) pendingItem = r.item();
    else if (suits(activeWeapon())) pendingItem = activeWeapon();
    else if (suits(itemInSlot(otherHand()))) pendingItem = itemInSlot(otherHand());

    // Undoes the preparation above. The target is copied before it is cleared because the result
    // still has to name it.
    const auto abandon = [this](uint32_t flags) {
        const EntityHandle on = skillTarget;
        skillTarget.clear();
        pendingItem.clear();
        pendingCount = -1;
        getUp();
        return outcome(flags, on);
    };
    // "traps" is let through because completeSkillUse may apply it to the trap attached to the
    // target, not to the target itself.
    if (!target->acceptsSkill(name) && name != "traps") return abandon(ActionResult::doesNothing);
    timeDebt = Tables::ActionTypes::isSkillAction(name) ? float(Tables::ActionTypes::getCost(name, *this)) : 0.0f;
    if (!payActionCost(name)) {
        // A debt left standing would make finishMagic take a later skill for unpaid.
        timeDebt = 0.0f;
        return abandon(ActionResult::badAP);
    }
    playAnimation(String("Magic"), String());
    return outcome(0);
}

// Talk has no "Magic" phase: the conversation opens within this call. An actor may be its own
// target, which skips the reach test and the turn.
ActionResult Actor::startTalk(const CommandRecord& r) {
    const EntityHandle targetHandle = r.subject();
    Entity* target = liveHandle(targetHandle);
    if (!target || (target != this && (!canReach(targetHandle) || !canSee(targetHandle))))
        return outcome(ActionResult::cannotDoThat, targetHandle);
    setSneaking(false);
    if (target != this) faceEntity(targetHandle);
    getUp();
    if (theWorld) theWorld->talkTo(selfHandle, targetHandle);
    return outcome(0);
}

// ---------------------------------------------------------------------------
// The end of "Magic"

bool Actor::finishMagic(ActionResult& result) {
    // A pending skill goes before a pending use. The return value is false while the skill still
    // owes time, since "Magic" has been started again and the action is not over; completeSkillUse
    // zeroes the debt once the skill is done.
    if (liveHandle(skillTarget)) {
        result = completeSkillUse();
        return !(timeDebt > 0.0f);
    }
    if (Entity* target = liveHandle(useTarget)) {
        // A corpse is opened for looting whatever item the order named; with no handler nothing
        // opens.
        if (target->isCorpse()) {
            if (theWorld && theWorld->handler) theWorld->handler->openLoot(selfHandle, useTarget);
        } else {
            result = carryOutUse(useItem, useTarget);
        }
    }
    // Cleared even when the target has vanished, so the use is dropped and not tried again.
    useTarget.clear();
    useItem.clear();
    return true;
}

ActionResult Actor::completeSkillUse() {
    // With a cost of 6 and 4 points the sequence plays again and every pending field is kept. At
    // the first end with 6 points or more the skill takes effect.
    if (timeDebt > 0.0f && actionPoints() < timeDebt) {
        playAnimation(String("Magic"), String());
        return outcome(0);
    }
    const String name = skillName(pendingCount);
    // The handle is followed without a test, so a caller must have found skillTarget live first,
    // as finishMagic does.
    Entity& target = *skillTarget.getEntity();
    const bool scripted = enableScriptEvents != 0 && theWorld;
    ActionResult result = outcome(0, skillTarget);
    // Stealing only opens its window here; unlike the other branches it raises no script event.
    if (name == "steal") {
        if (!target.isActor()) result.flags = ActionResult::doesNothing;
        else if (theWorld && theWorld->handler) theWorld->handler->openSteal(selfHandle, skillTarget);
    } else if (name == "traps" && target.hasTrap()) {
        // The local copy still names the trap for the script event if the skill changes the
        // target's own trap handle.
        EntityHandle trapHandle = target.trap;
        result = trapHandle.getEntity()->useSkillOn(name, selfHandle, pendingItem);
        if (scripted) theWorld->triggers.skillUsed(selfHandle, trapHandle, name);
    } else {
        result = target.useSkillOn(name, selfHandle, pendingItem);
        if (scripted) theWorld->triggers.skillUsed(selfHandle, skillTarget, name);
    }
    // The debt is charged only after the effect, and is zero for skills that are not timed. The
    // fields below are cleared last because the calls above still read them.
    addActionPoints(-timeDebt);
    skillTarget.clear();
    pendingItem.clear();
    pendingCount = -1;
    timeDebt = 0.0f;
    playAnimation(String(), String());
    // The pause grows with the points left after the charge, 0.2 for each: 5 points at time 20.0
    // give 21.0.
    if (theWorld) nextEngineThink = theWorld->tickTime + actionPoints() * 0.2f;
    return result;
}

// Sneaking outranks a skill in progress. With neither, pendingCount is -1 and the name comes back
// empty.
String Actor::currentSkillName() {
    if (liveHandle(sneakLink)) return String("sneak");
    return skillName(pendingCount);
}
