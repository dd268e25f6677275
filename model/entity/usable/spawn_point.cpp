/*
 * Creates spawn markers and keeps their Type text, streamed as a choice with "Single Player" as
 * the default in both stream and reset. Both also put the way point marker flags on the entity.
 */
#include "model/entity/usable/spawn_point.h"

#include <vector>

#include "model/entity/estream.h"
#include "model/entity/usable/waypoint.h"
#include "model/world/world.h"

SpawnPoint::ClassTypeSpawnPoint SpawnPoint::classType;

Entity* SpawnPoint::ClassTypeSpawnPoint::create(bool addToWorld) {
    if (addToWorld) return SpawnPoint::create();
    return new SpawnPoint();
}

SpawnPoint::SpawnPoint() { className = "SpawnPoint"; }

SpawnPoint* SpawnPoint::create() { return createInWorld<SpawnPoint>(); }

void SpawnPoint::stream(EntityStream& s) {
    s.beginClassGroup("Spawn Point");
    Entity::stream(s);
    // Added after Entity::stream, so a loaded marker has these bits whatever its stored flags
    // were.
    if (s.mode == EntityStream::Read || s.mode == EntityStream::Exchange) tileFlags |= WayPoint::markerTileFlags;
    s.beginGroup("SpawnPoint");
    // Only the editor shows the choices.
    std::vector<String> types;
    if (s.mode == EntityStream::Describe || s.mode == EntityStream::Exchange)
        types = {String("Single Player"), String("Multi Player"), String("Critter")};
    // Outside the two editor modes the list is empty and only the text itself is streamed.
    s.fieldChoice("Type", &type, String("Single Player"), types, 0, InstanceField | ClassField);
}

void SpawnPoint::reset() {
    Entity::reset();
    type = "Single Player";
    tileFlags |= WayPoint::markerTileFlags;
}
