#pragma once
// The actors' packs of the benchmarks that write or show a carried
// inventory: stacks of distinct supplies, "supply0" of one, "supply1" of
// two, and so on.
#include <cstdint>

#include "model/entity/actor/actor.h"
#include "model/entity/usable/consumable.h"
#include "model/entity/usable/inventory.h"

namespace bench {

// Adds `stacks` supply stacks to the actor's pack, if it has one.
inline void packSupplies(Actor* actor, int32_t stacks) {
    auto* pack = dynamic_cast<Inventory*>(Actor::liveHandle(actor->inventory));
    for (int32_t s = 0; pack && s < stacks; ++s) {
        Consumable* stack = Consumable::create();
        stack->itemType.format("supply%d", s);
        stack->displayName = stack->itemType;
        stack->setQuantity(1 + s);
        EntityHandle into;
        const EntityHandle given = stack->selfHandle;
        pack->add(given, into, 1 + s);
        // The pack keeps a stack of its own when it copies one.
        if (into != given)
            if (Entity* left = Actor::liveHandle(given)) left->destroy();
    }
}

}  // namespace bench
