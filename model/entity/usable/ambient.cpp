/*
 * Keeps a sound name and two radii for a placed sound and registers them with the sound manager
 * once loading is done. The entity's table index is the key for playing, stopping and removing, so
 * postLoad needs the entity to have its index already, and destroy uses the same one.
 */
#include "model/entity/usable/ambient.h"

#include <cmath>

#include "model/entity/estream.h"
#include "model/world/world.h"
#include "morvane/file/file_manager.h"
#include "morvane/sound/sound_manager.h"

Ambient::ClassTypeAmbient Ambient::classType;

namespace {

// NaN, infinity, zero and negatives become 0. The finite test is there for infinity, which would
// pass the comparison with zero.
float saneRadius(float r) { return std::isfinite(r) && r > 0.0f ? r : 0.0f; }

}  // namespace

Entity* Ambient::ClassTypeAmbient::create(bool addToWorld) {
    if (addToWorld) return Ambient::create();
    return new Ambient();
}

Ambient::Ambient() { className = "Ambient"; }

Ambient* Ambient::create() { return createInWorld<Ambient>(); }

void Ambient::stream(EntityStream& s) {
    Entity::stream(s);
    s.beginGroup("Ambient");
    // The radii go through locals so that values from a file or the editor are cleaned before they
    // reach the members; in other modes the members stay as they are.
    float near = minRadius, far = maxRadius;
    s.fieldSoundFile("Sound File", &soundFile, String(), ClassField);
    s.field("Min Radius", &near, 0.0f, KindFloat, ClassField);
    s.field("Max Radius", &far, 0.0f, KindFloat, ClassField);
    if (s.mode == EntityStream::Read || s.mode == EntityStream::Exchange) {
        minRadius = saneRadius(near);
        maxRadius = saneRadius(far);
    }
}

void Ambient::reset() {
    Entity::reset();
    setInternalName(String("Unnamed Ambient"));
    soundFile = String();
    minRadius = maxRadius = 0.0f;
}

void Ambient::postLoad() {
    Entity::postLoad();
    // A name from a file must stay inside the game data.
    if (soundFile.isEmpty() || !FileManager::isDataName(soundFile)) return;
    const int32_t key = selfHandle.index;
    soundManager.playSample3D(key, soundFile, position, Vec3(), minRadius, maxRadius, true, soundType);
    soundManager.stopSample(key);
}

void Ambient::destroy() {
    // Done before the base destroy, while the handle still gives the key. Index 0 is passed over.
    if (selfHandle.index != 0) soundManager.removeSample(selfHandle.index);
    Entity::destroy();
}
