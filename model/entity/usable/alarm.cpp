/*
 * An alarm is a flag that a user or a script can raise, with the owning player's controller told
 * each time it goes from clear to raised. The broken state from the base class blocks both routes.
 * Team relation between owner and actor decides whether a use raises the alarm or breaks it.
 */
#include "model/entity/usable/alarm.h"

#include "model/entity/usable/scenary.h"
#include "model/world/world.h"

Alarm::ClassTypeAlarm Alarm::classType;

Entity* Alarm::ClassTypeAlarm::create(bool addToWorld) {
    if (addToWorld) return Alarm::create();
    return new Alarm();
}

Alarm::Alarm() { className = "Alarm"; }

Alarm* Alarm::create() { return createInWorld<Alarm>(); }

void Alarm::reset() {
    Usable::reset();
    // Added after the base reset, so it joins whatever flags that leaves.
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
    Entity& actor = resolve(user);
    if (!actor.isActor()) return answer(ActionResult::invalidTarget);
    // Tested before the team relation, so even an enemy cannot break an alarm that is already
    // raised.
    if (activated) return answer(ActionResult::doesNothing);
    if (isBroken()) return answer(ActionResult::refused, "brokenItem");
    if (theWorld->teamRelation(playerIndex, actor.playerIndex) < 0) {
        // An enemy breaks it: a remark, not a refusal.
        setBroken();
        return answer(0, "alarmBroke");
    }
    // Set before the owner is told, so the controller's reaction already finds the alarm raised.
    activated = 1;
    wakeOwner();
    return answer(0);
}

bool Alarm::canRaiseAlarm(EntityHandle actor) {
    if (activated || isBroken()) return false;
    // Stricter than use: at relation 0 a neutral actor gets false here, though use would let it
    // raise the alarm.
    return theWorld->teamRelation(playerIndex, resolve(actor).playerIndex) > 0;
}

void Alarm::setScriptState(uint8_t state) {
    // Any non-zero state is folded to 1 so the comparison with activated works: state 7 on a
    // raised alarm changes nothing and wakes nobody again.
    const uint8_t raised = state != 0 ? 1 : 0;
    if (raised == activated || isBroken()) return;
    activated = raised;
    if (raised) wakeOwner();
}

void Alarm::wakeOwner() {
    if (Player* owner = theWorld->player(playerIndex)) resolve(owner->controller).raiseAlarm(selfHandle);
}
