/*
 * Hands the use of a pick over to its target: use checks the user, then returns whatever the
 * target's useSkillOn answers, so no roll is made here. The rest creates, resets and streams the
 * one field added to a Collectable.
 */
#include "model/entity/usable/lockpick.h"

#include "model/world/world.h"

Lockpick::ClassTypeLockpick Lockpick::classType;

Entity* Lockpick::ClassTypeLockpick::create(bool addToWorld) {
    if (addToWorld) return Lockpick::create();
    return new Lockpick();
}

Lockpick::Lockpick() { className = "Lockpick"; }

Lockpick* Lockpick::create() { return createInWorld<Lockpick>(); }

void Lockpick::stream(EntityStream& s) {
    s.beginGroup("Lockpick");
    s.field("Electronic", &electronic, false, KindBool, ClassField);
    Collectable::stream(s);
}

void Lockpick::reset() {
    Collectable::reset();
    // The same value stream passes as the field's default.
    electronic = false;
}

ActionResult Lockpick::use(EntityHandle user, EntityHandle target) {
    Entity* picker = user.getEntity();
    // Only a living actor has the skill the lock asks for.
    if (!picker || !picker->isActor() || !picker->isAlive()) {
        ActionResult out;
        out.flags = ActionResult::cannotDoThat;
        out.thing = selfHandle;
        return out;
    }
    return target.getEntity()->useSkillOn(String("lockpick"), user, selfHandle);
}
