/*
 * Plays a named sequence once at a given frame and then removes the entity. attachOverlay guards
 * start against re-entry, start places the entity and picks the sequence, think steps it, and
 * onSequenceEnd clears isCurrent and destroys the overlay.
 */
#include "model/entity/usable/overlay.h"

#include "model/world/world.h"
#include "morvane/map/tile.h"

Overlay::ClassTypeOverlay Overlay::classType;

Entity* Overlay::ClassTypeOverlay::create(bool addToWorld) {
    if (addToWorld) return Overlay::create();
    return new Overlay();
}

Overlay::Overlay() { className = "Overlay"; }

Overlay* Overlay::create() { return createInWorld<Overlay>(); }

void Overlay::stream(EntityStream& s) {
    Entity::stream(s);
    // Set after the base fields are read, so the search flag holds whatever value was stored.
    if (s.mode == EntityStream::Read || s.mode == EntityStream::Exchange) tileFlags |= TILE_SEARCH_KIND_A;
    s.beginClassGroup("Overlay");
    bool current = isCurrent != 0;
    s.field("isCurrent", &current, false, KindBool, 0);
    if (s.mode == EntityStream::Read || s.mode == EntityStream::Exchange) isCurrent = current ? 1 : 0;
}

void Overlay::reset() {
    Entity::reset();
    tileFlags |= TILE_SEARCH_KIND_A;
    isCurrent = 0;
    flags |= FLAG_OVERLAY;
    renderFlags |= 0x2;
}

void Overlay::onSequenceEnd() {
    isCurrent = 0;
    destroy();
}

void Overlay::think() { stepSequence(); }

void Overlay::attachOverlay(const String& sprite, const String& sequenceName, const Matrix3& frame) {
    if (starting_) return;
    starting_ = 1;
    start(sprite, sequenceName, frame);
    starting_ = 0;
}

void Overlay::start(const String& sprite, const String& sequenceName, const Matrix3& frame) {
    orientation = frame;
    // The place is kept in position alone; orientation holds only the rotation.
    orientation.translation = Vec3();
    position = frame.translation;
    setSprite(sprite);
    String name = sequenceName;
    // A sequenceName of "Fire" selects "FireOverlay". When the sprite lacks it, the overlay is
    // destroyed and start must return without marking it current.
    name += "Overlay";
    if (!selectSequence(name)) {
        onSequenceEnd();
        return;
    }
    tileFlags |= TILE_SEARCH_KIND_A;
    isCurrent = 1;
    flags |= FLAG_OVERLAY;
    updateMapBounds();
}
