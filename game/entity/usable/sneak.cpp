/*
 * Creates Sneak entities and sets their next think one game millisecond past the World's clock,
 * both after creation and after loading.
 */
#include "game/entity/usable/sneak.h"

#include "game/world/world.h"

Sneak::ClassTypeSneak Sneak::classType;

Entity* Sneak::ClassTypeSneak::create(bool addToWorld) {
    if (addToWorld) return Sneak::create();
    return new Sneak();
}

Sneak::Sneak() { className = "Sneak"; }

Sneak* Sneak::create() {
    auto* sneak = new Sneak();
    // An entity the World refuses still belongs to this function, so it is deleted here.
    if (!theWorld || !theWorld->addEntity(sneak)) {
        delete sneak;
        return nullptr;
    }
    sneak->reset();
    sneak->createParts();
    return sneak;
}

void Sneak::postLoad() {
    Entity::postLoad();
    if (theWorld) nextGameThink = theWorld->gameMs + 1;
}

void Sneak::createParts() {
    if (theWorld) nextGameThink = theWorld->gameMs + 1;
}
