// The brain's behaviours: a start test and a step for each demeanour. They
// act on the actor through its own operations, within the think; only the
// repair and the sneak start make command records, run at once by the
// actor, so every peer's brain makes the same record at the same moment.
#include <algorithm>
#include <cmath>

#include "model/core/attributes.h"
#include "model/core/combat.h"
#include "model/core/tables.h"
#include "model/entity/actor/actor.h"
#include "model/entity/ai/base_ai.h"
#include "model/net/commands.h"
#include "model/world/world-players.h"
#include "model/world/world.h"
#include "morvane/core/log.h"

namespace {

Entity* entityAt(EntityHandle h) { return theWorld->entityFromHandle(h); }
// Each call advances the generator the peers share, so adding, dropping or reordering a draw in a
// behaviour changes every decision that follows it.
float draw01() { return theWorld->randomState.uniform(0.0f, 1.0f); }
float gameTime() { return theWorld->tickTime; }

// The actor is walking or running to somewhere.
bool isUnderWay(Entity& body) { return body.hasPath() || body.isMovingAnimation(); }

// Turns a member function into the plain function pointer a Behaviour holds. The member is a
// template argument, so each instantiation is its own function and needs no stored state.
template <float (BaseAI::*Fn)(float)>
float call(BaseAI& brain, float a) {
    return (brain.*Fn)(a);
}

}  // namespace

// The indices are positions in the table's fixed order and must match it. Slots 6 and 7 are not
// touched here and keep whatever the caller put in them.
void BaseAI::registerDemeanourBehaviours(BehaviourTable& table) {
    table[0].start = &call<&BaseAI::attackStart>;
    table[0].step = &call<&BaseAI::attackStep>;
    table[1].start = &call<&BaseAI::fleeStart>;
    table[1].step = &call<&BaseAI::fleeStep>;
    table[2].start = &call<&BaseAI::coverStart>;
    table[2].step = &call<&BaseAI::coverStep>;
    table[3].start = &call<&BaseAI::wanderStart>;
    table[3].step = &call<&BaseAI::wanderStep>;
    table[4].start = &call<&BaseAI::assistHealStart>;
    table[4].step = &call<&BaseAI::assistHealStep>;
    table[5].start = &call<&BaseAI::eatCorpseStart>;
    table[5].step = &call<&BaseAI::eatCorpseStep>;
    table[8].start = &call<&BaseAI::triggerAlarmStart>;
    table[8].step = &call<&BaseAI::triggerAlarmStep>;
    table[9].start = &call<&BaseAI::investigateStart>;
    table[9].step = &call<&BaseAI::investigateStep>;
}

// ---------------------------------------------------------------------------
// Attack

float BaseAI::attackStart(float a) {
    if (!theWorld) return 0.0f;
    actor()->stopMoving(true);
    engaged = 0;
    selectTarget();
    EntityHandle weapon;
    chooseFireMode(weapon);
    return moveForAttack(AttackMove::Stay) * a;
}

// One think of fighting: pick target and weapon, let a walk or reload finish, then either shoot
// through attackShot or move through moveForAttack. Results above 0 keep the behaviour running.
float BaseAI::attackStep(float a) {
    if (!theWorld) return 0.0f;
    // Without a target, 0 gives the behaviour up. While the Controller sees combat starting, 0.5
    // keeps it alive so the brain is ready when an enemy shows.
    if (!selectTarget()) return controllerEntity()->isCombatStarting() ? 0.5f : 0.0f;
    EntityHandle weapon;
    chooseFireMode(weapon);
    Entity* body = actor();
    Entity* foe = entityAt(target);
    const float r = entityAt(weapon)->attackRange(body->selfHandle);
    if (body->isMovingAnimation()) {
        pathAttempts = 0;
        if (!(goalPosition == Vec3())) {
            // goalPosition is where the target stood when moveForAttack planned this walk, so the
            // gap is how far the target has moved since.
            const Vec3 gap = goalPosition - foe->position;
            const float d2 = gap.x * gap.x + gap.y * gap.y + gap.z * gap.z;
            // The walk goes on while the target has moved less than 3 units and less than the
            // weapon's range. With range 20 the limit is 3 units; with range 2 a target that moved
            // 2.5 (6.25 against 4) causes a new plan.
            if (d2 < 9.0f && d2 < r * r) return a;
            return moveForAttack(AttackMove::Stay);
        }
    }
    // A path still being followed, or an actor unable to act, is waited out. The positive result
    // keeps the demeanour running without a new decision.
    if (body->hasPath() || !body->canAct()) return a;
    pathAttempts = 0;
    // An unready weapon takes the whole think. Reloading is tried first, and the hands are swapped
    // only when the reload reports a bad item or no ammunition left; the shot waits for a later
    // step.
    if (entityAt(weapon)->isWeapon() && !body->activeWeaponReady()) {
        const ActionResult loaded = body->reload();
        if (loaded.flags & (ActionResult::badItem | ActionResult::noAmmoLeft)) {
            body->swapHands();
            busy = 1;
        }
        return a;
    }
    const float e = edgeDistance(*body, *foe);
    bool close = false;
    // On a first strike with a weapon reaching beyond 5 units, the target counts as too close
    // under 5 units for Hold and under 10 for Retreat. At 8 units only Retreat backs away.
    if (tactic == 0) close = firstStrike && r > 5.0f && e < 5.0f;
    if (tactic == 2) close = firstStrike && r > 5.0f && e < 10.0f;
    const AttackCheck check = Combat::hitChance(*body, *foe);
    const int32_t c = check.chance;
    const uint16_t f = check.failureBits;
    // The probe is asked once, and only where the rules reach it.
    int32_t probed = -1;
    const auto probe = [&] {
        // The answer is kept in probed, so the tests below can ask again without another cover
        // computation.
        if (probed < 0) probed = probeTarget(target) ? 1 : 0;
        return probed == 1;
    };
    // The direct shot: a chance of at least 30, a positive probe, and either no refusal or one
    // that includes missing action points. Anything else goes on to the choice of a move.
    if ((f == 0 || (f & AttackCheck::notEnoughActionPoints)) && c >= 30 && probe() && !close) return attackShot(a, c, f);
    AttackMove kind = AttackMove::CloseIn;
    // A weapon with less than 5 units of range closes in whatever the tactic, so this test has to
    // come before the tactics are looked at.
    if (r < 5.0f) {
        kind = AttackMove::CloseIn;
    } else if (close) {
        kind = AttackMove::BackAway;
    } else {
        // A copy of the tactic, because an Advance that decides to hold is handled as Hold further
        // down without changing the setting itself.
        int32_t plan = tactic;
        if (plan == 1) {
            // Advance: on, unless it holds this time.
            if ((f & AttackCheck::outOfRange) || (firstStrike && draw01() < 0.8f))
                kind = AttackMove::Advance;
            else
                plan = 0;
        }
        if (plan == 2) {
            if (probe()) return attackShot(a, c, f);
            kind = AttackMove::FallBack;
        } else if (plan == 0) {
            if (probe()) return attackShot(a, c, f);
            kind = AttackMove::CloseIn;
        } else if (plan == 3) {
            // Flank reads the probe the other way round from Hold and Retreat: they shoot when it
            // is true, while Flank shoots when it is false and moves round the target when it is
            // true.
            if (!probe()) return attackShot(a, c, f);
            kind = firstStrike && draw01() < 0.8f ? AttackMove::FlankAtOnce : AttackMove::Flank;
        }
    }
    const float v = moveForAttack(kind) * a;
    body = actor();
    // A move that got going ends the first strike, which turns off the first-strike draws and the
    // too-close test for the steps that follow.
    if (isUnderWay(*body)) {
        firstStrike = 0;
        return v;
    }
    // Still idle means moveForAttack found no move worth making, so the actor shoots from where it
    // is. An actor busy with something else, such as standing up, is left to finish.
    if (body->isIdleAnimation()) return attackShot(a, c, f);
    return v;
}

// Faces the target, allows for healing, ducking or standing up first, then fires with aimAt and
// repositions if the shot is refused. Each path returns a, so Attack keeps running whatever became
// of the shot.
float BaseAI::attackShot(float a, int32_t c, uint16_t f) {
    Entity* body = actor();
    Entity* foe = entityAt(target);
    // Equal positions leave no direction to normalise, so the actor then keeps the way it faces.
    if (!(foe->position == body->position)) {
        body->orientation.lookAt((foe->position - body->position).normalized());
        body->updateRotation();
    }
    if (firstStrike) {
        // The draw is made only past half injury, and the healing value is asked for only when the
        // draw is under 0.3. A value above 0 takes the place of the shot.
        if (body->injuryLevel() > 0.5f && draw01() < 0.3f && body->bestHealingValue() > 0.0f) return a;
        // When the early check refused the shot for something other than a blocked line or a bad
        // sequence, the actor goes down a posture instead and the first strike is over.
        if (f != 0 && !(f & (AttackCheck::blocked | AttackCheck::badSequence)) && duck()) {
            firstStrike = 0;
            return a;
        }
    }
    // An engaged actor with a blocked line and a chance under 10 holds its fire, except in
    // Advance, which still tries the shot.
    if (engaged && (f & AttackCheck::blocked) && c < 10 && tactic != 1) {
        firstStrike = 0;
        thinkRate = 1.5f;
        return a;
    }
    // Distance 0 means no walk is planned. If the actor had to stand up, that uses this step and
    // the shot comes in a later one.
    if (adjustPosture(0.0f)) {
        firstStrike = 0;
        return a;
    }
    const Vec3 gap = foe->position - body->position;
    // A concealed actor with a chance under 50 waits while the target is within 5 units (25 is the
    // square), centre to centre.
    if (body->isConcealed() && c < 50 && gap.x * gap.x + gap.y * gap.y + gap.z * gap.z < 25.0f) return a;
    String location;
    chooseAimedLocation(location, c);
    // The real shot. Its own refusal bits count from here on, since c and f were worked out before
    // the turn and before a body location was chosen.
    const uint16_t f2 = body->aimAt(target, Tables::bodyLocationIndex(location)).failureBits;
    // An accepted shot leaves the first strike on when the draw is under 0.8; a refused one clears
    // it without a draw.
    firstStrike = f2 == 0 && draw01() < 0.8f;
    if (engaged || f2 == 0) return a;
    // After a refusal, standing up is tried first and ducking only if that changed nothing. Either
    // one replaces a move and brings a call for 20 action points.
    if (adjustPosture(0.0f) || duck()) {
        body->regainActionPoints(20.0f);
        return a;
    }
    if (tactic == 2) {
        moveForAttack(AttackMove::BackAway);
    } else {
        moveForAttack(AttackMove::Advance);
        body = actor();
        // Advance may find nowhere to go. An actor left idle with no path then backs away, so it
        // does not keep repeating a refused shot from the same spot.
        if (body->isIdleAnimation() && !body->hasPath()) moveForAttack(AttackMove::BackAway);
    }
    return a;
}

// ---------------------------------------------------------------------------
// MoveFlee

float BaseAI::fleeStart(float a) {
    if (!theWorld) return 0.0f;
    Entity* body = actor();
    Entity* leader = controllerEntity();
    if (body->isMovingAnimation() || body->hasPath()) body->stopMoving(true);
    // Unless the Move Type is "Flee", the injury must reach a tenth of the aggression: with
    // aggression 7 an actor at 0.5 injury stays (0.7 > 0.5).
    if (!(leader->moveType() == "Flee") && float(leader->aggression()) * 0.1f > body->injuryLevel()) return 0.0f;
    if (!body->canAct()) return 0.5f;
    Vec3 point;
    const float f = leader->fleeDestination(attached, point);
    const float result = a * f;
    // A rating of exactly 1 from the Controller is enough by itself. Any lower one needs a living
    // target to flee from and a result other than 0.
    if (f != 1.0f) {
        selectTarget();
        if (!entityAt(target)->isAlive() || result == 0.0f) return 0.0f;
    }
    if (!fleeStarted) {
        draw01();  // drawn and not used, as every peer does
        if (body->isHumanoid()) {
            fleeStarted = 1;
            thinkRate = 0.5f;
            return 0.5f;
        }
    }
    if (!leader->memberMayMoveTo(attached, point)) return 0.0f;
    countPathAttempt();
    // Integer halving raises the fourth argument on every second attempt: attempt 1 passes 0,
    // attempts 2 and 3 pass 1.
    body->moveTo(point, true, 1.0f, float(pathAttempts / 2), 0);
    fleeStarted = 0;
    return result;
}

float BaseAI::fleeStep(float a) {
    if (!theWorld) return 0.0f;
    Entity* body = actor();
    if (body->isMovingAnimation()) {
        // Seeing the actor move sets the flag again, so when it next stands idle fleeStart plans
        // the following leg straight away.
        fleeStarted = 1;
        return a;
    }
    if (body->hasPath()) return a;
    if (!body->isIdleAnimation()) return a;
    if (fleeStarted) return fleeStart(a);
    // Idle with the flag clear means the ordered move never got going; the actor crouches where
    // there is room and the flight stays alive at 0.5.
    if (body->isStanding() && body->canCrouchAt(body->position, false)) body->lowerStance(true);
    return 0.5f;
}

// ---------------------------------------------------------------------------
// MoveCover

float BaseAI::coverStart(float a) {
    if (!theWorld) return 0.0f;
    Entity* body = actor();
    if (body->currentAttributes().stats[Stats::agility] < 4) return 0.0f;
    selectTarget();
    Entity* foe = entityAt(target);
    if (!foe->isAlive() || targetRating < 0.3f) return 0.0f;
    if (entityAt(body->activeWeapon())->attackRange(body->selfHandle) < 5.0f) return 0.0f;
    // Cover is sought only at middle distance: below 0.3 the target is too far for it to matter,
    // above 0.9 it is too near.
    const float near = proximity(target);
    if (near < 0.3f || near > 0.9f) return 0.0f;
    body->stopMoving(true);
    const Vec3 mid = (body->position + foe->position) * 0.5f;
    const float half = (foe->position - body->position).length() * 0.5f;
    const float y = body->position.y;
    // A square centred between the two and as wide as their distance, from the actor's height to 2
    // above. With the actor at x 0 and the target at x 20, both at z 0, it spans x 0 to 20 and z
    // -10 to 10.
    const float box[6] = {mid.x - half, y, mid.z - half, mid.x + half, y + 2.0f, mid.z + half};
    Vec3 spot;
    findCoverSpot(spot, box, AttackMove::Stay);
    if (spot == Vec3() || !controllerEntity()->memberMayMoveTo(attached, spot)) return 0.0f;
    body->moveTo(spot, true, 0.5f, float(pathAttempts / 2), 0);
    return a;
}

float BaseAI::coverStep(float a) {
    if (!theWorld) return 0.0f;
    selectTarget();
    // Cover is only worth having while the enemy lives.
    if (!entityAt(target)->isAlive()) return 0.0f;
    Entity* body = actor();
    if (!isUnderWay(*body)) {
        // The walk is over, so the actor goes down a posture if it can and the 0 ends the
        // behaviour.
        duck();
        return 0.0f;
    }
    pathAttempts = 0;
    return a;
}

// ---------------------------------------------------------------------------
// MoveWander

float BaseAI::wanderStart(float a) {
    if (!theWorld) return 0.0f;
    // Sneaking comes first because the sneak command runs at once, and isConcealed below decides
    // between walking and running.
    startSneaking();
    Entity* body = actor();
    Entity* leader = controllerEntity();
    // A follower is not stopped, since wanderStep calls this in the middle of a walk to take up a
    // newer destination.
    if (!(leader->moveType() == "Follow")) body->stopMoving(true);
    target.clear();
    if (!body->canAct()) return a;
    if (gameTime() < waitUntil) {
        runAction(false);
        return a;
    }
    // -1 marks that no wait is set, which is how wanderStep recognises the next arrival.
    waitUntil = -1.0f;
    Vec3 point = body->position;
    const float v = leader->nextMoveDestination(attached, point) * a;
    if (v != 0.0f && !(point == body->position)) {
        // Turn-based movement runs even when concealed. In real time the actor runs when
        // unconcealed with v above 7, or whenever the Move Type Priority is above 8.
        bool run = (!body->isConcealed() && v > 7.0f) || !theWorld->realTime;
        if (theWorld->realTime && leader->moveTypePriority() > 8) run = true;
        // It may stop short by a fifth of the way, at most 5 units: 2 for a walk of 10, 5 for a
        // walk of 40.
        const float stop = std::min((point - body->position).length() * 0.2f, 5.0f);
        if (adjustPosture(0.0f)) return a;
        if (!leader->memberMayMoveTo(attached, point)) return 0.0f;
        countPathAttempt();
        body->moveTo(point, run, stop, float(pathAttempts / 2), 0);
        return v;
    }
    body->stopMoving(true);
    return 0.1f;
}

float BaseAI::wanderStep(float a) {
    if (!theWorld) return 0.0f;
    Entity* body = actor();
    if (body->hasPath()) return a;
    if (body->isMovingAnimation()) {
        pathAttempts = 0;
        // Followers plan again while walking, because what they follow may have moved. waitUntil
        // is -1 during a leg, so the time test passes.
        if (controllerEntity()->moveType() == "Follow" && gameTime() > waitUntil) return wanderStart(a);
        return a;
    }
    if (!body->canAct()) return a;
    // The first step after arriving sets the pause and runs the waypoint's action. The time stored
    // here keeps later steps from treating the same stop as another arrival.
    if (waitUntil == -1.0f) {
        waitUntil = gameTime() + controllerEntity()->waypointPauseTime(attached);
        runAction(true);
    }
    if (actor()->isIdleAnimation()) return wanderStart(a);
    return a;
}

// ---------------------------------------------------------------------------
// MiscAssistHeal

float BaseAI::assistHealStart(float) {
    if (!(nature == "RepairBot")) {
        Log::reportTo(warningLog, "game/entity/ai/base_ai_dem", __LINE__,
                      "AI: Non reapir bot attempting to call assist heal");
        return 0.0f;
    }
    if (!theWorld) return 0.0f;
    const int32_t owner = actor()->playerIndex;
    // The patient is the first member of the actor's own player. The index is checked first, and
    // without a valid owner the target stays as it was.
    if (owner >= 0 && size_t(owner) < theWorld->players.size()) target = theWorld->players[size_t(owner)].getMember(0);
    return 1.0f;
}

float BaseAI::assistHealStep(float) {
    if (!theWorld) return 0.0f;
    Entity* body = actor();
    // The repair is ordered only from rest, so one use has ended before the next begins.
    if (isUnderWay(*body) || !body->isIdleAnimation()) return 1.0f;
    // Hit points above the maximum (a boost) are no injury either.
    if (!(entityAt(target)->injuryLevel() > 0.0f)) return 1.0f;
    useOwnSkill(target, "repair");
    return 1.0f;
}

// ---------------------------------------------------------------------------
// MiscEatCorpse and MiscInvestigate

float BaseAI::startErrand(float, const String& tag) {
    if (!theWorld) return 0.0f;
    Entity* body = actor();
    Entity* leader = controllerEntity();
    secondaryTarget = leader->nearestCorpseEvent(attached, tag);
    Entity* subject = entityAt(secondaryTarget);
    if (subject == theWorld->nullEntity) return 0.0f;
    body->stopMoving(true);
    target.clear();
    if (!leader->memberMayMoveTo(attached, subject->position)) return 0.0f;
    // The stopping distance is both footprints plus 1 unit. Boxes of 4 by 4 and 8 by 4 map units
    // give 20 x 0.0625 + 1 = 2.25. The 64-bit sums keep extreme bounds from overflowing.
    const float stop = float((int64_t(body->bounds.x1) - body->bounds.x0) + (int64_t(body->bounds.z1) - body->bounds.z0) +
                             (int64_t(subject->bounds.x1) - subject->bounds.x0) +
                             (int64_t(subject->bounds.z1) - subject->bounds.z0)) *
                           0.0625f +
                       1.0f;
    body->moveTo(subject->position, !body->isConcealed(), stop, 0.5f, 0);
    if (!body->isStanding())
        if (auto* walker = dynamic_cast<Actor*>(body)) walker->standUp(true);
    return 1.0f;
}

float BaseAI::eatCorpseStart(float a) { return startErrand(a, itemTag); }

float BaseAI::eatCorpseStep(float a) {
    if (!theWorld) return 0.0f;
    Entity* body = actor();
    // A living enemy rated above 0.2 interrupts the meal only if the actor is hurt; an unhurt one
    // carries on.
    if (selectTarget() && entityAt(target)->isAlive() && targetRating > 0.2f && body->injuryLevel() > 0.0f) return 0.0f;
    auto* walker = dynamic_cast<Actor*>(body);
    if (walker && !walker->isStanding()) walker->standUp(true);
    // Asked on every step, walking or not, so a corpse that is gone ends the errand and a
    // different one starts it afresh.
    const EntityHandle offered = controllerEntity()->nearestCorpseEvent(attached, itemTag);
    if (entityAt(offered) == theWorld->nullEntity) return 0.0f;
    if (!(offered == secondaryTarget)) return eatCorpseStart(a);
    if (isUnderWay(*body) || !body->isIdleAnimation()) return 1.0f;
    // The walk ended out of reach, so the errand starts again.
    if (!body->canReach(secondaryTarget)) return eatCorpseStart(a);
    if (workStarted) return 1.0f;
    body->playAnimation(String("Magiclow"), String());
    workStarted = 1;
    if (walker) walker->useOn(secondaryTarget);
    return 0.0f;
}

float BaseAI::investigateStart(float a) { return startErrand(a, String()); }

float BaseAI::investigateStep(float) {
    if (!theWorld) return 0.0f;
    Entity* body = actor();
    if (selectTarget() && entityAt(target)->isAlive() && targetRating > 0.2f) return 0.0f;
    auto* walker = dynamic_cast<Actor*>(body);
    if (walker && !walker->isStanding()) walker->standUp(true);
    if (isUnderWay(*body) || !body->isIdleAnimation()) return 1.0f;
    Entity* subject = entityAt(secondaryTarget);
    // The search radius grows with the Highest Desire: 0.5 allows 25 units, and anything farther
    // ends the behaviour.
    if ((subject->position - body->position).length() > highestDesire * 50.0f) return 0.0f;
    // The first idle step at the spot plays the animation; the next idle one goes on to follow the
    // subject's heading.
    if (!workStarted) {
        body->playAnimation(String("Magiclow"), String());
        workStarted = 1;
        return 1.0f;
    }
    auto* mover = dynamic_cast<Actor*>(subject);
    const Vec3 h = mover ? mover->heading() : Vec3();
    if (h == Vec3()) return 0.0f;
    // Ten units ahead of the subject along its heading. The height is set before the Controller is
    // asked, so it judges the point the actor will really walk to.
    Vec3 q = subject->position + h.normalized() * 10.0f;
    Entity* leader = controllerEntity();
    leader->snapDestinationHeight(attached, q);
    if (!leader->memberMayMoveTo(attached, q)) return 0.0f;
    body->moveTo(q, false, 3.0f, 0.5f, 0);
    return 1.0f;
}

// ---------------------------------------------------------------------------
// MiscTriggerAlarm

float BaseAI::triggerAlarmStart(float) {
    if (!theWorld) return 0.0f;
    EntityHandle alarm;
    findAlarm(alarm);
    if (alarm.isNull()) return 0.0f;
    // The behaviour is entered only if the use order was accepted; triggerAlarmStep then lasts as
    // long as the actor is under way.
    return actor()->orderItemUse(EntityHandle(), alarm, 1).flags == 0 ? 1.0f : 0.0f;
}

float BaseAI::triggerAlarmStep(float) {
    if (!theWorld) return 0.0f;
    return isUnderWay(*actor()) ? 1.0f : 0.0f;
}
