/*
 * Runs a door as a small state machine whose state is the name of the sequence on show. Use,
 * scripts and the auto close start a move by setting the moving state and then calling onOpened or
 * onClosed, so passability changes as the move begins; onSequenceEnd settles it into the resting
 * state. Because those two hooks are virtual, the rotating door reuses the whole flow and changes
 * only the effect on the map, swapping between collision boxes that computeBoxes must have worked
 * out beforehand. After loading, postLoad relies on the fields stream has read to bring flags,
 * state and sequence into agreement.
 */
#include "model/entity/usable/door.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "model/core/messages.h"
#include "model/entity/usable/scenary.h"
#include "model/entity/usable/unusable.h"
#include "model/world/world-file.h"
#include "model/world/world.h"
#include "morvane/map/tile.h"
#include "morvane/sprite/sprite_data.h"

Door::ClassTypeDoor Door::classType;
RotatingDoor::ClassTypeRotatingDoor RotatingDoor::classType;

// ---- Door ----

Entity* Door::ClassTypeDoor::create(bool addToWorld) {
    // A bare object has only its member initialisers: soundType and stateName get their door
    // values from reset, stream or postLoad, not from the constructor.
    if (addToWorld) return Door::create();
    return new Door();
}

Door::Door() { className = "Door"; }

Door* Door::create() { return createInWorld<Door>(); }

void Door::reset() {
    Usable::reset();
    timeOpen = 10;
    isOpenFlag = openOutwards = isLockedFlag = isLockable = autoClose = canBreak = 0;
    chanceToUnlock = 0;
    renderFlags |= Scenary::alwaysLit;
    soundType = "woodenDoor";
    // Assigned directly, so unlike setState this selects no sequence.
    stateName = closed;
    passable = 0;
}

void Door::stream(EntityStream& s) {
    std::vector<String> sounds;
    if (s.mode == EntityStream::Describe || s.mode == EntityStream::Exchange)
        sounds = {String("woodenDoor"), String("metalDoor"), String("powerDoor")};
    s.beginClassGroup("Door");
    s.beginGroup("Door");
    constexpr int32_t both = InstanceField | ClassField;
    flagField(s, "Is Open", isOpenFlag, false, both);
    flagField(s, "Open Outwards", openOutwards, false, both);
    flagField(s, "Is Locked", isLockedFlag, false, both);
    s.field("Chance to Unlock", &chanceToUnlock, 0, KindInt, both);
    flagField(s, "Is Lockable", isLockable, false, both);
    flagField(s, "Auto Close", autoClose, false, both);
    s.field("Time Open", &timeOpen, 10, KindInt, both);
    flagField(s, "CanBreak", canBreak, false, ClassField);
    s.fieldChoice("Type of sounds", &soundType, String("woodenDoor"), sounds, 18 * int32_t(sounds.size()),
                  ClassField);
    if (changesEntity(s) && isLockedFlag) isLockable = 1;
    // A saved game keeps the state shown, so that a door saved while opening
    // or closing goes on from the same frame (and an opening one still
    // closes by itself when it ends). Mission and entity files rebuild the
    // state from "Is Open" and keep their bytes.
    const bool savedState = worldSavedGame && (s.mode == EntityStream::Read || s.mode == EntityStream::Write);
    if (savedState) s.fieldText("Door State", &stateName, String(closed), 0);
    Usable::stream(s);
    // Depends on stateName having been read above. A door at rest needs no stored frame, since
    // postLoad selects its sequence from the open flag.
    if (savedState && s.mode == EntityStream::Read && isMoving()) Unusable::restoreSequence(*this, s);
}

bool Door::isMoving() const { return stateName == opening || stateName == closing; }

void Door::postLoad() {
    Usable::postLoad();
    if (worldSavedGame && isMoving()) {
        // The stored sequence goes on; passability follows the state.
        if (stateName == opening)
            onOpened();
        else
            onClosed();
        // Leaving here skips setState, which would select the sequence again over the one stream
        // restored.
        return;
    }
    if (isOpenFlag) {
        stateName = opened;
        onOpened();
    } else {
        stateName = closed;
        onClosed();
    }
    setState(stateName);
}

void Door::setState(const String& name) {
    if (name == opened || name == opening || name == closed || name == closing) {
        stateName = name;
        // Only the sequence name carries the suffix: an outward door in "Opening" shows
        // "OpeningOut", while stateName stays "Opening" so that the comparisons elsewhere hold for
        // both swings.
        const char* suffix = name == closed ? "" : openOutwards ? "Out" : "In";
        selectSequence(name + suffix);
    } else if (name == "Death") {
        stateName = name;
        selectSequence(name);
    }
}

void Door::onOpened() {
    tileFlags |= TILE_SEARCH_KIND_A;
    passable = 1;
    isOpenFlag = 1;
}

void Door::onClosed() {
    tileFlags &= ~uint32_t(TILE_SEARCH_KIND_A);
    isOpenFlag = 0;
    passable = 0;
}

void Door::onSequenceEnd() {
    if (stateName == opening) {
        onOpened();
        setState(String(opened));
        if (autoClose && theWorld) {
            // A negative time closes on the next tick.
            const int64_t due = int64_t(theWorld->gameMs) + int64_t(timeOpen) * 1000;
            nextGameThink = uint64_t(std::max<int64_t>(due, 1));
        }
    } else if (stateName == closing) {
        onClosed();
        setState(String(closed));
    }
}

// The open flag is tested again because the door may have been closed since the alarm was set. The
// lock is not asked, so a door locked while open still closes by itself.
void Door::onAlarm() {
    if (autoClose && isOpenFlag && canClose()) {
        setState(String(closing));
        onClosed();
    }
}

ActionResult Door::use(EntityHandle user, EntityHandle via) {
    Entity& actor = resolve(user);
    if (!actor.isActor()) return answer(ActionResult::invalidTarget);
    const bool bySwitch = resolve(via).isSwitch();
    if (!bySwitch && !actor.canReach(selfHandle)) return answer(ActionResult::refused, "badReachRange");
    // The unlocking's key stays in the answer of what follows.
    ReasonKey key;
    // Unlocking needs a Tag Name and a fully closed door. A switch skips both the reach and the
    // key test, and its "nowUnlocked" is then returned with the result of the opening below.
    if (!tagName.isEmpty() && isLockedFlag && stateName == closed) {
        if (!bySwitch && !keyInHand(actor)) {
            playSoundEvent(rattleSound);
            return answer(ActionResult::refused, "isLocked");
        }
        isLockedFlag = 0;
        key = "nowUnlocked";
        playSoundEvent(unlockedSound);
        // A key only unlocks; a switch goes on to open.
        if (!bySwitch) return answer(0, key);
    }
    if (isOpenFlag && stateName == opened) {
        // A door locked while open refuses to be shut by use, even for a user holding the key,
        // since the key test above covers only the closed state.
        if (isLockedFlag) {
            playSoundEvent(rattleSound);
            return answer(ActionResult::refused, "isLocked");
        }
        if (!canClose()) return answer(ActionResult::refused, "doorBlocked");
        setState(String(closing));
        onClosed();
        return answer(0, key);
    }
    if (!isLockedFlag) {
        // "Opening", "Closing" and the rest succeed unchanged.
        if (stateName != closed) return answer(0, key);
        if (!canOpen()) return answer(ActionResult::refused, "doorBlocked");
        setState(String(opening));
        onOpened();
        return answer(0, key);
    }
    // Reached by a locked door that is not fully open, for example a closed one with an empty Tag
    // Name, which neither key nor switch unlocks here.
    playSoundEvent(rattleSound);
    return answer(ActionResult::refused, "isLocked");
}

ActionResult Door::useSkillOn(const String& skill, EntityHandle user, EntityHandle) {
    // An unpickable door answers just like a skill that does not apply, before any sound or skill
    // test.
    if (skill != "lockpick" || chanceToUnlock == 0) return answer(ActionResult::doesNothing);
    return pickLock(resolve(user), chanceToUnlock, isLockable != 0, isLockedFlag, rattleSound, pickSound);
}

void Door::setScriptState(uint8_t state) {
    if (state == 0) {
        if (canClose() && (stateName == opened || stateName == opening)) {
            setState(String(closing));
            onClosed();
        }
    } else if (canOpen() && (stateName == closed || stateName == closing)) {
        // A move under way can be reversed: a script opening a "Closing" door goes straight to
        // "Opening". A door already open or opening is left alone, so its sequence does not
        // restart.
        setState(String(opening));
        onOpened();
    }
}

void Door::takeDamage(CombatMessage& message) {
    if (!canBreak || resolve(message.weapon).damageType() != "explode") return;
    setState(String("Death"));
    // Must come before the flag is set below, because Door::onClosed clears that same flag. The
    // wreck therefore counts as closed, with script state 0, although its tile flag lets actors
    // pass.
    onClosed();
    // The wreck lets everyone through.
    tileFlags |= TILE_SEARCH_KIND_A;
}

void Door::playSoundEvent(int32_t event) {
    const bool power = soundType == "powerDoor";
    switch (event) {
        case sequenceSoundEvent:
            // The destroy sound is tried only when playMotionSound reports that it played nothing;
            // a metal door then asks for "metalDoorDestroy".
            if (!playMotionSound(soundType, stateName) && stateName == "Death")
                playObjectSound(soundType + "Destroy", true);
            break;
        case rattleSound: playObjectSound(String(power ? "electronicLockRattle" : "lockRattle"), false); break;
        case unlockedSound: playObjectSound(String(power ? "electronicLockUnlocked" : "lockUnlocked"), false); break;
        case pickSound:
            if (!power) playObjectSound(String("lockPick"), false);
            break;
        case electronicPickSound:
            playObjectSound(String(power ? "electronicLockPick" : "lockElectronicPick"), false);
            break;
        default: break;
    }
}

// ---- RotatingDoor ----

Entity* RotatingDoor::ClassTypeRotatingDoor::create(bool addToWorld) {
    if (addToWorld) return RotatingDoor::create();
    return new RotatingDoor();
}

RotatingDoor::RotatingDoor() { className = "RotatingDoor"; }

RotatingDoor* RotatingDoor::create() { return createInWorld<RotatingDoor>(); }

void RotatingDoor::stream(EntityStream& s) {
    s.beginClassGroup("RotatingDoor");
    s.beginGroup("RotatingDoor");
    Door::stream(s);
    // Has to follow Door::stream, as the boxes depend on the open flag and swing direction it
    // reads.
    if (changesEntity(s)) computeBoxes();
}

void RotatingDoor::computeBoxes() {
    const Sprite* picture = sprite();
    if (!picture) return;
    const uint8_t* size = picture->bound();
    int32_t sx = size[0], sz = size[2];
    const int32_t sy = size[1];
    centreOffset = Vec3(-0.5f * float(sx) * worldScale, 0.0f, -0.5f * float(sz) * worldScale);
    const int32_t r = animationRotation;
    const bool odd = (r & 1) != 0;
    // A quarter turn exchanges the footprint's x and z. The exchange of sx and sz lasts for the
    // rest of the method, while centreOffset is exchanged only around updateMapBounds and then put
    // back.
    if (odd) {
        std::swap(sx, sz);
        std::swap(centreOffset.x, centreOffset.z);
    }
    bounds.x1 = clampToInt32(int64_t(bounds.x0) + sx);
    bounds.y1 = clampToInt32(int64_t(bounds.y0) + sy);
    bounds.z1 = clampToInt32(int64_t(bounds.z0) + sz);
    updateMapBounds();
    if (odd) std::swap(centreOffset.x, centreOffset.z);
    closedBox = bounds;
    const MapBox c = closedBox;
    openInBox = openOutBox = c;
    const auto minus = [](int32_t a, int32_t b) { return clampToInt32(int64_t(a) - b); };
    const auto plus = [](int32_t a, int32_t b) { return clampToInt32(int64_t(a) + b); };
    // With rotation 0, sx 4, sz 1 and a closed box of x 20 to 24, z 10 to 11, the inward box is x
    // 20 to 21, z 6 to 11 and the outward one x 20 to 21, z 10 to 15. Other rotations hinge on
    // another corner; a value outside 0 to 3 leaves both open boxes equal to the closed one.
    switch (r) {
        case 0:
            openInBox.z0 = minus(c.z0, sx), openInBox.x1 = plus(c.x0, sz);
            openOutBox.x1 = plus(c.x0, sz), openOutBox.z1 = plus(c.z1, sx);
            break;
        case 1:
            openInBox.x0 = minus(c.x0, sz), openInBox.z0 = minus(c.z1, sx);
            openOutBox.z0 = minus(c.z1, sx), openOutBox.x1 = plus(c.x1, sz);
            break;
        case 2:
            openInBox.x0 = minus(c.x1, sz), openInBox.z1 = plus(c.z1, sx);
            openOutBox.x0 = minus(c.x1, sz), openOutBox.z0 = minus(c.z0, sx);
            break;
        case 3:
            openInBox.x1 = plus(c.x1, sz), openInBox.z1 = plus(c.z0, sx);
            openOutBox.x0 = minus(c.x0, sz), openOutBox.z1 = plus(c.z0, sx);
            break;
        default: break;
    }
    // Enters the box for the current state at once, so turning an open door moves its swung box
    // too.
    if (isOpenFlag)
        onOpened();
    else
        onClosed();
}

void RotatingDoor::takeBox(const MapBox& box) {
    // Boxes never computed (no sprite) leave the map box alone.
    if (box.x0 == box.x1 && box.z0 == box.z1) return;
    bounds = box;
    updateScreenBox();
    // Without a World only the door's own boxes change; there is no map footprint to replace.
    if (theWorld) {
        theWorld->map.setEntityFootprint(this, bounds);
        changedFrame = theWorld->frames + 1;
    }
}

// Does not call Door::onOpened, so the tile's search flag stays as it was and the way is cleared
// by moving the box alone. Here passable serves only as the script state.
void RotatingDoor::onOpened() {
    takeBox(openOutwards ? openOutBox : openInBox);
    passable = 1;
    isOpenFlag = 1;
}

void RotatingDoor::onClosed() {
    takeBox(closedBox);
    isOpenFlag = 0;
    passable = 0;
}
