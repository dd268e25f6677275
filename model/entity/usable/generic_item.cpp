/*
 * Supplies the creation code for plain carried items and for keys, which add only the forwarding
 * of their use to a target.
 */
#include "model/entity/usable/generic_item.h"

#include "model/world/world.h"

GenericItem::ClassTypeGenericItem GenericItem::classType;
Keys::ClassTypeKeys Keys::classType;

Entity* GenericItem::ClassTypeGenericItem::create(bool addToWorld) {
    if (addToWorld) return GenericItem::create();
    return new GenericItem();
}

GenericItem::GenericItem() { className = "GenericItem"; }

GenericItem* GenericItem::create() { return createInWorld<GenericItem>(); }

Entity* Keys::ClassTypeKeys::create(bool addToWorld) {
    if (addToWorld) return Keys::create();
    return new Keys();
}

Keys::Keys() { className = "Keys"; }

Keys* Keys::create() { return createInWorld<Keys>(); }

// Holding the key is not checked here. Door::use reads its via argument only to ask whether it is
// a switch, and does its own reach and key tests.
ActionResult Keys::use(EntityHandle user, EntityHandle target) {
    // A stale target resolves to the null entity, whose use does nothing.
    return target.getEntity()->use(user, selfHandle);
}
