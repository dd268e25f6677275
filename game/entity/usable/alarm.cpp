/*
 * Implements an alarm that an actor or a script can raise, which alerts the controller of the
 * player owning it. An actor's use raises it when the team relation is 0 or more and breaks it
 * otherwise. Once raised it ignores further use, and once broken it refuses use and script
 * changes.
 */
#include "game/entity/usable/alarm.h"

#include "game/entity/usable/scenary.h"
#include "game/world/world.h"

Alarm::ClassTypeAlarm Alarm::classType;

Entity* Alarm::ClassTypeAlarm::create(bool addToWorld) {
    if (addToWorld) return Alarm::create();
    return new Alarm();
}

Alarm::Alarm() { className = "Alarm"; }

Alarm* Alarm::create() { return createInWorld<Alarm>(); }

void Alarm::reset() {
    Usable::reset();
    renderFlags |= Scenary::alwaysLit;
    activated = 0;
}

void Alarm::stream(EntityStream& s) {
    s.beginClassGroup("Alarm");
    s.beginGroup("Alarm");
    flagField(s, "Activated", activated, false, 0);
    Usable::stream(s);
}

ActionResult Alarm::use(EntityHandle user, EntityHandle) {
    ActionResult r;
    r.thing = selfHandle;
    Entity& actor = resolve(user);
    if (!actor.isActor()) {
        r.flags = ActionResult::invalidTarget;
        return r;
    }
    if (activated) return r;  // does nothing
    if (isBroken()) {
        r.flags = ActionResult::refused;
        r.reasonKey = "brokenItem";
        return r;
    }
    r.flags = 0;
    if (theWorld->teamRelation(playerIndex, actor.playerIndex) >= 0) {
        activated = 1;
        wakeOwner();
    } else {
        setBroken();
        // Flags stay 0, so the key is a remark and not a refusal.
        r.reasonKey = "alarmBroke";
    }
    return r;
}

// Stricter than use: a relation of exactly 0 answers false here, though use would raise the alarm.
bool Alarm::canRaiseAlarm(EntityHandle actor) {
    if (activated || isBroken()) return false;
    return theWorld->teamRelation(playerIndex, resolve(actor).playerIndex) > 0;
}

void Alarm::setScriptState(uint8_t state) {
    const uint8_t raised = state != 0 ? 1 : 0;
    if (raised == activated || isBroken()) return;
    // Lowering the alarm only clears the flag; raising it also wakes the owner.
    activated = raised;
    if (raised) wakeOwner();
}

void Alarm::wakeOwner() {
    if (Player* owner = theWorld->player(playerIndex)) resolve(owner->controller).raiseAlarm(selfHandle);
}
