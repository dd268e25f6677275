/*
 * Ties a light to a carrier entity. Linking records the carrier's sprite name, and each update
 * takes the carrier's frame to recompute orientation, position and map bounds, or puts the light
 * out once the carrier is gone or its sprite name differs from the recorded one.
 */
#include "game/entity/usable/light.h"

#include "game/world/world.h"

Light::Light() { className = "Light"; }

void Light::getBounds(Vec3& low, Vec3& high) const {
    low = Vec3(position.x - radius, position.y - radius, position.z - radius);
    high = Vec3(position.x + radius, position.y + radius, position.z + radius);
}

void Light::setLinkedHandle(EntityHandle handle) {
    Entity::setLinkedHandle(handle);
    attachedFlag = 1;
    attachedSprite = theWorld ? theWorld->entityFromHandle(handle)->spriteName : String();
}

void Light::goOut() {
    onOff = 0;
    nightOnly = 0;
    alive = 0;
}

void Light::updateAttachment() {
    EntityHandle h = attached;
    Entity* carrier = theWorld ? theWorld->entityFromHandle(h) : nullptr;
    if (!carrier || h.index == 0 || carrier->deleted || !carrier->isRegistered()) {
        goOut();
        return;
    }
    const Matrix3 at = carrier->frame();
    for (int i = 0; i < 3; ++i) orientation.setRow(i, carrier->orientation.rotate(attachFrame.row(i)));
    position = at.transform(attachFrame.translation);
    if (isRegistered()) updateMapBounds();
    // Tested after the move, so a light put out here already stands at the carrier's latest
    // position.
    if (!(carrier->spriteName == attachedSprite)) goOut();
}
