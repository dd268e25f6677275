/*
 * Creates, resets and streams the plain usable object and gives derived objects helpers for locks,
 * keys and sounds. The helpers keep no lock state of their own: difficulty, lock flag and sound
 * events come from the caller, and pickLock turns the caller's flag in place. It draws through
 * lockpickRoll, plays the matching event and wraps the outcome with answer. playMotionSound only
 * builds a name and leaves the path check to playObjectSound.
 */
#include "model/entity/usable/usable.h"

#include <algorithm>

#include "model/entity/usable/scenary.h"
#include "model/world/world.h"
#include "morvane/file/file_manager.h"
#include "morvane/sound/sound_manager.h"

Usable::ClassTypeUsable Usable::classType;

Entity* Usable::ClassTypeUsable::create(bool addToWorld) {
    if (addToWorld) return Usable::create();
    return new Usable();
}

Usable::Usable() { className = "Usable"; }

Usable* Usable::create() { return createInWorld<Usable>(); }

void Usable::reset() {
    Entity::reset();
    reusable = 1;
}

void Usable::stream(EntityStream& s) {
    Entity::stream(s);
    s.beginGroup("Re-Usable");
    flagField(s, "Is Reuseable", reusable, true, ClassField);
}

void Usable::flagField(EntityStream& s, const char* key, uint8_t& flag, bool def, int32_t flags) {
    // The stream works on a copy, so a writing or describing pass cannot alter the live flag, not
    // even to turn a raw 2 into 1.
    bool value = flag != 0;
    s.field(key, &value, def, KindBool, flags);
    if (changesEntity(s)) flag = value ? 1 : 0;
}

ActionResult Usable::answer(uint32_t flags, ReasonKey key) const {
    ActionResult r;
    r.flags = flags;
    r.thing = selfHandle;
    r.reasonKey = key;
    return r;
}

Entity& Usable::resolve(EntityHandle h) { return *theWorld->entityFromHandle(h); }

bool Usable::keyInHand(Entity& user) {
    // Without this test an untagged object would accept a held item whose tag is empty too.
    if (tagName.isEmpty()) return false;
    for (int32_t place : {0, 1})
        if (resolve(user.itemInSlot(place)).getTagName() == tagName) return true;
    return false;
}

RollResult Usable::lockpickRoll(Entity& user, int32_t difficulty) {
    // Widened before subtracting, so an extreme difficulty from data cannot overflow. Skill 60
    // against difficulty 25 rolls at 35.
    return Skills::roll(user, int64_t(user.currentAttributes().skills[Skills::lockpick]) - difficulty, 0);
}

ActionResult Usable::pickLock(Entity& user, int32_t difficulty, bool lockable, uint8_t& locked, int32_t rattleEvent,
                              int32_t pickEvent) {
    // The roll comes first: a lock that cannot be picked still draws.
    const RollResult roll = lockpickRoll(user, difficulty);
    if (!lockable) return answer(ActionResult::cannotDoThat);
    if (!roll.success()) {
        playSoundEvent(rattleEvent);
        return answer(ActionResult::refused, "lockpickFail");
    }
    playSoundEvent(pickEvent);
    // The key is chosen from the old state, before the flag turns: a locked object answers
    // "lockpickUnlocked" and ends with 0.
    const ReasonKey key = locked ? ReasonKey("lockpickUnlocked") : ReasonKey("lockpickLocked");
    locked = locked ? 0 : 1;
    return answer(0, key);
}

void Usable::playObjectSound(const String& name, bool keyed) {
    const String file = String("sound/") + name + ".wav";
    // The check runs on the finished path, so a name from data that leaves the data folders is
    // dropped before the sound manager sees it.
    if (name.isEmpty() || !FileManager::isDataName(file)) return;
    const int32_t key = keyed ? int32_t(selfHandle.index) : 0;
    soundManager.playSample3D(key, file, position, Vec3(), 0.0f, 0.0f, false, 2);
}

bool Usable::playMotionSound(const String& soundType, const String& state) {
    if (state == opening)
        playObjectSound(soundType + "Open", true);
    else if (state == closing)
        playObjectSound(soundType + "Shut", true);
    else
        return false;
    return true;
}
