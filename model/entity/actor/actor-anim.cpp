// The actor's sprite, its actions and stances, and the queries on its body.
//
// Two strings say what an actor shows: its posture and its current action.
// Every action selects the sequence posture + action (+ the weapon's class
// and fire-mode animation when the sprite has them), so a stance change
// plays "Stand" + "Crouch" and only then makes "Crouch" the posture. What
// follows a finished sequence (the next stance step, the next order, getting
// up, an idle breath) is decided in onSequenceEnd and getUp.
#include <cmath>

#include "model/core/action_result.h"
#include "model/core/character_sprite.h"
#include "model/core/messages.h"
#include "model/core/tables.h"
#include "model/entity/actor/actor.h"
#include "model/entity/entity_registry.h"
#include "model/entity/usable/weapon_mode.h"
#include "model/world/world-file.h"
#include "model/world/world.h"

namespace {

// Set while a gun turret runs its end-of-sequence reaction for a missing
// sequence: a second miss inside it takes the plain posture sequence
// instead of recursing without end.
bool turretFallbackRunning = false;

float tickNow() { return theWorld ? theWorld->tickTime : 0.0f; }

}  // namespace

// playAnimation uses this to decide whether an action becomes the new posture. The empty action is
// not a posture.
bool Actor::isPostureName(const String& name) {
    return name == "Stand" || name == "Crouch" || name == "Prone" || name == "Death";
}

// Any other text counts as prone, "Death" included.
int32_t Actor::stanceCode(const String& p) {
    if (p == "Stand") return 0;
    if (p == "Crouch") return 1;
    return 2;
}

// Adding 0.5 before the truncating cast rounds to the nearest unit: a standHeight of 36 gives 20
// crouched and 8 prone. Other stance codes get the full height.
int32_t Actor::stanceHeight(int32_t stance) const {
    if (stance == 1) return int32_t(float(standHeight) * 0.5555556f + 0.5f);
    if (stance == 2) return int32_t(float(standHeight) * 0.2222222f + 0.5f);
    return standHeight;
}

bool Actor::isTurretBody() const { return itemType == "GunTurret01" || itemType == "GunTurret02"; }

bool Actor::bleeds() {
    return itemType != "Dummy" && !isTurretBody() && CombatMessage::physicalType(*this) != "Object";
}

// Moves just the top of the box, so the feet stay where they are. A code outside 0..2 keeps the
// height but still refreshes the offset and, for a registered actor, the map bounds.
void Actor::applyStanceBox(int32_t stance) {
    const int32_t width = bounds.x1 - bounds.x0;
    const int32_t depth = bounds.z1 - bounds.z0;
    if (stance >= 0 && stance <= 2) bounds.y1 = bounds.y0 + stanceHeight(stance);
    centreOffset = Vec3(-float(width) * 0.25f * 0.5f, 0.0f, -float(depth) * 0.25f * 0.5f);
    if (isRegistered()) updateMapBounds();
}

bool Actor::setSprite(const String& requested) {
    // A copy, taken before the new sprite is tried, so that there is a name to fall back to.
    const String old = spriteName;
    String name = requested;
    if (name.isEmpty()) {
        // An empty request means the sprite is derived from gender, item type and worn armour,
        // with "None" standing in when no armour is worn.
        Entity* armour = liveHandle(equipped[Armour]);
        name = CharacterSprite::fileName(genderName(), itemType, armour ? armour->itemType : String("None"));
    }
    bool set = Entity::setSprite(name);
    if (!set) {
        if (name != old) World::print("The sprite selected for %s is fucked: %s", displayName.c_str(), name.c_str());
        set = Entity::setSprite(old);
    }
    // The old sprite set again takes the stance box too: a crouching actor
    // whose new sprite is missing must not stand up to the sprite's height.
    if (set) {
        // The standing height must be read before applyStanceBox lowers the top. In the other
        // order a crouching actor would record its crouched height as standHeight and shrink again
        // at the next stance change.
        standHeight = bounds.y1 - bounds.y0;
        applyStanceBox(selectedStance_);
    }
    return set;
}

// Adjusts the requested action to the actor's state, looks for its sequence under the present
// posture, and falls back when the sprite has none. The variant matters for "Death" alone.
void Actor::playAnimation(const String& action, const String& variant) {
    // Death is final: once it is the posture, later requests are ignored.
    if (posture == "Death") return;
    currentAction = action;
    sequenceHoldTime = 0.0f;
    // The posture changes before the lookup here, so the sequence is "Death" plus the variant, for
    // example "Death" + "Melt".
    if (action == "Death") {
        posture = "Death";
        currentAction = variant;
    }
    // Running in a low stance turns into walking, and the running flag is cleared to match.
    if (action == "Run" && (isCrouching() || isProne())) {
        currentAction = "Walk";
        running = 0;
    }
    if (action == "Magic" && isStanding()) {
        Entity* useOn = liveHandle(useTarget);
        // A use target takes precedence over a skill target. With neither, the "high" form plays.
        Entity* skillOn = liveHandle(skillTarget);
        bool low = false;
        // Corpses and boxes at most 4 high are worked on low down. The corpse test applies to the
        // use target alone.
        if (useOn) low = useOn->isCorpse() || useOn->bounds.y1 - useOn->bounds.y0 <= 4;
        else if (skillOn) low = skillOn->bounds.y1 - skillOn->bounds.y0 <= 4;
        currentAction = currentAction + (low ? "low" : "high");
    }

    Entity* weapon = liveHandle(activeWeapon());
    const String weaponType = weapon ? weapon->itemType : String();
    const String modeName = weapon ? weapon->currentMode().animationName : String();
    if (!setSequence(posture, currentAction, weaponType, modeName)) {
        if (isTurretBody() && !turretFallbackRunning) {
            turretFallbackRunning = true;
            // This can come back into playAnimation to start "Armed" or "Unarmed". The return
            // below then keeps this outer call from overwriting what the inner one set up.
            onSequenceEnd();
            turretFallbackRunning = false;
            return;
        }
        // A climb without a sequence is broken off, and the plain posture sequence is shown
        // instead.
        if (isClimbing()) stopMoving(false);
        currentAction = String();
        setSequence(posture, currentAction, weaponType, modeName);
    }
    // The suffix serves the lookup alone; getUp recognises the action by the bare name "Magic".
    if (currentAction == "Magichigh" || currentAction == "Magiclow") currentAction = "Magic";
    // Tests the requested action, not currentAction, which the fallback may have emptied. A stance
    // change therefore takes effect even when the sprite has no sequence for it.
    if (isPostureName(action)) posture = action;
}

// Callers swap the posture's modifier record before this. With keep set, the new stance also
// becomes the one the actor holds to; otherwise the step leaves wantedStance and selectedStance_
// alone.
void Actor::stepStance(const String& to, int32_t code, bool keep) {
    playAnimation(to, String());
    applyStanceBox(code);
    if (keep) wantedStance = selectedStance_ = code;
}

// Goes down one step. Room is checked before anything changes, so a refused step leaves posture,
// box and modifiers as they were; a prone actor stays prone.
void Actor::lowerStance(bool keep) {
    if (posture == "Stand") {
        if (!canCrouchAt(position, false)) return;
        applyDelta(Tables::crouchModifiers());
        stepStance(String("Crouch"), 1, keep);
    } else if (posture == "Crouch") {
        if (!canLieAt(position, false)) return;
        // One posture record is in force at a time. Leaving the crouch record on would corrupt the
        // statistics, since raiseStance later reverts just the prone one.
        revertDelta(Tables::crouchModifiers());
        applyDelta(Tables::proneModifiers());
        stepStance(String("Prone"), 2, keep);
    }
}

// The mirror of lowerStance, again one step with the room checked first.
void Actor::raiseStance(bool keep) {
    if (posture == "Prone") {
        if (!canCrouchAt(position, false)) return;
        revertDelta(Tables::proneModifiers());
        applyDelta(Tables::crouchModifiers());
        stepStance(String("Crouch"), 1, keep);
    } else if (posture == "Crouch") {
        if (!canStandAt(position, 0)) return;
        // Standing has no record of its own, so there is nothing to apply after the revert.
        revertDelta(Tables::crouchModifiers());
        stepStance(String("Stand"), 0, keep);
    }
}

// Starts at most one step and stores the goal in wantedStance. From "Stand" to "Prone" this call
// plays the crouch, and onSequenceEnd sees the goal 2 and takes the second step. Names other than
// the three stances are ignored.
void Actor::requestStance(const String& name) {
    if (name == posture) return;
    if (name == "Prone") {
        wantedStance = 2;
        lowerStance(false);
    } else if (name == "Crouch") {
        wantedStance = 1;
        if (isProne()) raiseStance(false);
        else lowerStance(false);
    } else if (name == "Stand") {
        wantedStance = 0;
        raiseStance(false);
    }
}

// With keep set, standing is recorded as the chosen stance even if lack of room stopped the step.
void Actor::standUp(bool keep) {
    requestStance(String("Stand"));
    if (keep) wantedStance = selectedStance_ = 0;
}

ActionResult Actor::changePosture(const String& wanted) {
    ActionResult result;
    result.flags = 0;
    // Staying in the same posture costs nothing.
    if (posture == wanted) return result;
    if (payActionCost(wanted)) {
        requestStance(wanted);
        return result;
    }
    // Outside real time a change that cannot be paid for is dropped: selectedStance_ returns to
    // the present posture, so onSequenceEnd finds no difference to order again.
    if (theWorld && !theWorld->realTime) selectedStance_ = stanceCode(posture);
    result.flags = ActionResult::badAP;
    return result;
}

// Picks what follows in order of precedence: death, an unfinished stance change, a climb, the
// turret loop, a waiting order, a return to the selected stance, and last the idle choice in
// getUp.
void Actor::onSequenceEnd() {
    if (posture == "Death") {
        // A saved corpse replays its death while it loads; the mark it laid
        // when it died is in the saved game already.
        if (deathType.isEmpty() && bleeds() && !worldStartingSavedGame) {
            // The mark is skipped when the effect entity cannot be created; the actor is marked
            // dead either way.
            if (Entity* fx = entityRegistry().create(String("CombatFX"), true)) fx->spawnCorpseMark(selfHandle);
        }
        makeDead = 1;
        sequenceEnded = 1;
        return;
    }
    sequenceHoldTime = 0.0f;
    if (isPostureName(currentAction)) {
        // Crouch is the halfway stop between standing and prone, so this is where a two-step
        // change continues.
        if (currentAction == "Crouch" && wantedStance == 0) {
            raiseStance(false);
            return;
        }
        if (currentAction == "Crouch" && wantedStance == 2) {
            lowerStance(false);
            return;
        }
        // Emptied so that, if nothing else is waiting, getUp finds no action and starts a breath.
        currentAction = String();
    } else if (isClimbing()) {
        playAnimation(String("Climb"), String());
        return;
    } else if (isTurretBody()) {
        playAnimation(String(turretArmed ? "Armed" : "Unarmed"), String());
        return;
    }

    const int32_t code = stanceCode(posture);
    // A queued order starts here if its start time is not yet set and no path is being followed.
    // It comes before the stance correction below, which needs an empty queue.
    if (!orders.empty() && orderStartTime <= 0.0f && !hasPath()) {
        orderStartTime = 0.0f;
        startHeadOrder();
        return;
    }
    // Brings an idle actor back to its chosen stance: with selectedStance_ 1 and posture "Stand"
    // it orders a crouch.
    if (code != selectedStance_ && orders.empty() && isIdleAnimation() && mayActNow() && !path) {
        const uint16_t type = selectedStance_ == 0   ? CommandRecord::Stand
                              : selectedStance_ == 1 ? CommandRecord::Crouch
                                                     : CommandRecord::Prone;
        orderPosture(type, true);
        return;
    }
    getUp();
}

// Chooses the next sequence from the action that just ended. A breath and a held posture
// alternate: an empty action starts "Breathe", and the end of "Breathe" reaches the last branch,
// which empties the action again.
void Actor::getUp() {
    ActionResult result;
    result.flags = 0;
    const float now = tickNow();
    // The default next think; branches that keep the actor down longer overwrite it.
    nextEngineThink = now + 0.25f;
    const auto holdIdle = [&] {
        playAnimation(String(), String());
        // Set after playAnimation, which resets the hold time to 0. With 8 action points the
        // posture is held for 1.6 beyond now.
        sequenceHoldTime = actionPoints() * 0.2f + now;
    };

    if (currentAction.isEmpty()) {
        playAnimation(String("Breathe"), String());
        sequenceDelay = uint16_t(sequenceDelay + int32_t(2.0f * actionPoints()));
    } else if (currentAction == "Magic") {
        // A skill still owed its time plays on without a report; a skill
        // that completed keeps the next think it set.
        const bool skill = liveHandle(skillTarget) != nullptr;
        if (!finishMagic(result)) return;
        const float next = nextEngineThink;
        // The actor may no longer be alive at this point, and a dead one must not go back to an
        // idle posture.
        if (isAlive()) holdIdle();
        if (skill) nextEngineThink = next;
    } else if (currentAction == "Fallback") {
        // The state is tested first, so an unconscious actor is not charged for getting up.
        if (!isAsleepOrUnconscious() && payActionCost(String("getup"))) {
            playAnimation(String("Getupback"), String());
        } else {
            playAnimation(String("Fallenback"), String());
            nextEngineThink = unconsciousTime + now;
        }
    } else if (currentAction == "Fallforward") {
        if (!payActionCost(String("getup"))) return;
        if (isAsleepOrUnconscious()) {
            playAnimation(String("Fallenforward"), String());
            nextEngineThink = unconsciousTime + now;
        } else {
            playAnimation(String("Getupforward"), String());
        }
    } else if (currentAction == "Fallenback" || currentAction == "Fallenforward") {
        // An unconsciousTime of -1 keeps the actor down with no attempt to rise here.
        if (unconsciousTime == -1.0f) return;
        if (isSleeping()) return;
        // An actor that cannot pay stays down, with the next think already set 0.25 ahead.
        if (!payActionCost(String("getup"))) return;
        unconscious = 0;
        unconsciousTime = 0.0f;
        playAnimation(String(currentAction == "Fallenback" ? "Getupback" : "Getupforward"), String());
    } else {
        holdIdle();
    }
    // Reports when there is a flag or a reason to show; the early returns above skip it.
    if (result.flags != 0 || !result.reasonKey.isEmpty()) result.report(selfHandle);
}

// Not a pure query: a refusal for one of these states also stops the movement under way. Past that
// test, only idle, moving and climbing animations allow acting.
bool Actor::canAct() {
    if (currentAction == "Attack" || currentAction == "Death" || currentAction == "Fallenback" ||
        currentAction == "Fallenforward" || posture == "Death" || isImmobile(false)) {
        stopMoving(false);
        return false;
    }
    return isIdleAnimation() || isMovingAnimation() || currentAction == "Climb";
}

// Stricter than isImmobile: one crippled leg, or an injury to torso or groin, is enough to prevent
// a start.
bool Actor::canStartMove() {
    return canAct() && actionPoints() > 0.0f && !isCrippledRightLeg(false) && !isCrippledLeftLeg(false) &&
           !isWinded(false) && !isEncumbered();
}

bool Actor::isHumanoid() { return CombatMessage::physicalType(*this) == "Humanoid"; }

// Sneaking is carried by a separate "Sneak" entity. The two hold each other's handles, and
// switching off destroys that entity through sneakLink.
void Actor::setSneaking(bool on) {
    if (on == isConcealed()) return;
    if (on) {
        Entity* sneak = entityRegistry().create(String("Sneak"), true);
        sneakLink = sneak ? sneak->selfHandle : EntityHandle();
        if (sneak) sneak->setLinkedHandle(selfHandle);
        return;
    }
    renderFlags |= RENDER_FADE_IN;
    if (Entity* sneak = liveHandle(sneakLink)) sneak->destroy();
}

// An empty result means an ordinary death. Damage 12 from 2 rounds stays ordinary even for
// "explode" unless bloody is set; damage 25 of an unlisted type gives "Bighole" with 2 rounds and
// "Riddled" with 5.
String Actor::chooseDeathType(int32_t roundsHit, int32_t damage, const String& type, bool bloody) {
    if (damage < 20 && roundsHit < 4 && !bloody) return String();
    if (type == "explode") return String("Explode");
    if (type == "energy") return String("Cutinhalf");
    if (type == "electric") return String("Electrify");
    if (type == "plasma") return String("Melt");
    if (type == "fire") return String("Fire");
    return String(roundsHit < 4 ? "Bighole" : "Riddled");
}

// ---- Body state ----

namespace {
// Body locations of the injury flags.
enum : int32_t { torso = 1, head = 2, eyes = 3, rightArm = 4, leftArm = 5, groin = 6, leftLeg = 7, rightLeg = 8 };
}  // namespace

// With honour true the injury counts regardless; with false the ignoresInjuries trait hides it.
// The macro reads actor members, so it works just inside Actor's methods and is undefined again
// after them.
#define ZEM_INJURY(honour, location) \
    ((!(honour) && attributes.current.oTraits[OTraits::ignoresInjuries] != 0) ? false : injured[location] != 0)

bool Actor::isCrippledRightLeg(bool honour) { return ZEM_INJURY(honour, rightLeg); }
bool Actor::isCrippledLeftLeg(bool honour) { return ZEM_INJURY(honour, leftLeg); }
bool Actor::isCrippledRightArm(bool honour) { return ZEM_INJURY(honour, rightArm); }
bool Actor::isCrippledLeftArm(bool honour) { return ZEM_INJURY(honour, leftArm); }
bool Actor::isBlind(bool honour) { return ZEM_INJURY(honour, eyes); }
// Either injury is enough here, while isImmobile asks for both.
bool Actor::isWinded(bool honour) { return ZEM_INJURY(honour, torso) || ZEM_INJURY(honour, groin); }
bool Actor::isConcussed(bool honour) { return ZEM_INJURY(honour, head); }

bool Actor::isImmobile(bool honour) {
    if (!isAlive() || unconscious != 0 || isFallen()) return true;
    if (isCrippledRightLeg(honour) && isCrippledLeftLeg(honour)) return true;
    if (ZEM_INJURY(honour, torso) && ZEM_INJURY(honour, groin)) return true;
    // The limit is a quarter above the maximum: with 200 the actor still moves at 250 and is
    // immobile beyond it.
    return carriedWeight() > 1.25f * float(attributes.current.derived[Derived::maxCarryWeight]);
}

#undef ZEM_INJURY

// The two get-up sequences count as fallen, so the actor stays immobile until it is back on its
// feet.
bool Actor::isFallen() {
    return currentAction == "Fallenforward" || currentAction == "Fallenback" || currentAction == "Fallforward" ||
           currentAction == "Fallback" || currentAction == "Getupforward" || currentAction == "Getupback";
}

// A run stamped at 5000 counts up to 14999 and no longer at 15000.
bool Actor::ranRecently() {
    const int64_t now = theWorld ? int64_t(theWorld->gameMs) : 0;
    return now - timeSinceRun < 10000;
}

bool Actor::isAsleepOrUnconscious() { return isSleeping() || unconscious != 0; }

String Actor::conditionText() {
    // A body is named for what it is, not as the last of the wounded.
    if (!isAlive()) return String(Tables::deadStatus);
    const int32_t maxHp = attributes.current.derived[Derived::maxHitPoints];
    // Without a maximum the actor counts as spent rather than dividing by 0.
    if (maxHp <= 0) return Tables::healthStatus(0.0f);
    // Converted to float before dividing, since integer division would drop the fraction: 20 of 60
    // gives 0.333 and "healthStatus2".
    return Tables::healthStatus(float(status_.hitPoints) / float(maxHp));
}
