/*
 * Creates Scenary entities, in the World's table or outside it, and adds the always-lit bit after
 * each base reset.
 */
#include "model/entity/usable/scenary.h"

#include "model/world/world.h"

Scenary::ClassTypeScenary Scenary::classType;

Entity* Scenary::ClassTypeScenary::create(bool addToWorld) {
    if (addToWorld) return Scenary::create();
    return new Scenary();
}

Scenary::Scenary() { className = "Scenary"; }

Scenary* Scenary::create() { return createInWorld<Scenary>(); }

void Scenary::reset() {
    Entity::reset();
    renderFlags |= alwaysLit;
}
