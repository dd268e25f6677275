/*
 * Forwards the remote detonator's two actions, its cost to the action table and its firing to the
 * World; without a World it costs 0 and fires nothing.
 */
#include "model/entity/usable/trap_trigger.h"

#include "model/core/tables.h"
#include "model/world/world.h"

TrapTrigger::ClassTypeTrapTrigger TrapTrigger::classType;

Entity* TrapTrigger::ClassTypeTrapTrigger::create(bool addToWorld) {
    // With addToWorld false the object never enters the World's table.
    if (addToWorld) return TrapTrigger::create();
    return new TrapTrigger();
}

TrapTrigger::TrapTrigger() { className = "TrapTrigger"; }

TrapTrigger* TrapTrigger::create() { return createInWorld<TrapTrigger>(); }

int32_t TrapTrigger::actionCost(EntityHandle actor) {
    if (!theWorld) return 0;
    return Tables::ActionTypes::getCost(String("Set Trap"), *theWorld->entityFromHandle(actor));
}

bool TrapTrigger::fire(EntityHandle, int32_t frequency) { return theWorld && theWorld->fireTriggerMines(frequency); }
