/*
 * Implements a hand-held counter whose reading is the reason key returned by use. The single on
 * flag links the methods: use flips it, while reset and an actor's unequipping clear it.
 */
#include "model/entity/usable/geiger.h"

#include "model/core/tables.h"
#include "model/world/world.h"

Geiger::ClassTypeGeiger Geiger::classType;

Entity* Geiger::ClassTypeGeiger::create(bool addToWorld) {
    if (addToWorld) return Geiger::create();
    return new Geiger();
}

Geiger::Geiger() { className = "Geiger"; }

Geiger* Geiger::create() { return createInWorld<Geiger>(); }

void Geiger::reset() {
    Collectable::reset();
    on = false;
}

ActionResult Geiger::use(EntityHandle user, EntityHandle /*target*/) {
    ActionResult out;
    out.flags = 0;
    out.thing = selfHandle;
    Entity* holder = user.getEntity();
    // Rejected only when both tests fail, so a living holder that is not an actor may still use
    // it.
    if (!holder || (!holder->isActor() && !holder->isAlive())) {
        out.flags = ActionResult::invalidTarget;
        return out;
    }
    if (holder->itemInSlot(holder->activeHand()) != selfHandle) {
        out.flags = ActionResult::refused;
        out.reasonKey = "itemNotAllowed";
        return out;
    }
    if (!on) {
        // The limit itself counts as slow: 5 points give "geigerClick1", 6 give "geigerClick2".
        out.reasonKey = holder->status().radPoints <= slowClickLimit ? ReasonKey("geigerClick1") : ReasonKey("geigerClick2");
    } else {
        // Switching off succeeds although it is flagged as refused; the flag is still flipped
        // below.
        out.flags = ActionResult::refused;
        out.reasonKey = "itemOff";
    }
    on = !on;
    return out;
}

void Geiger::onUnequip(EntityHandle holder) {
    Entity* e = holder.getEntity();
    if (!e || !e->isActor()) return;
    on = false;
    // Unlike a bare switch-off, an effect the counter gave goes with it.
    Collectable::onUnequip(holder);
}

int32_t Geiger::actionCost(EntityHandle actor) {
    Entity* e = actor.getEntity();
    return e ? Tables::ActionTypes::getCost(String("activate"), *e) : 0;
}
