/*
 * Drives short-lived sprite entities that either fly to a destination or play an animation in
 * place a counted number of times or in a loop. A caller sets one up through startFlight or
 * showEffect; after that think steps the animation and, for a flight, moves it by the speed stored
 * with the current animation frame. Arrival, a collision and an unplayable effect all lead to
 * onSequenceEnd, which replays the sequence or tells the attached owner and destroys the entity.
 * Saved records go through stream, which repairs bad values before the animation state is
 * restored.
 */
#include "model/entity/usable/unusable.h"

#include <algorithm>
#include <cmath>

#include "model/world/world.h"
#include "morvane/file/file_manager.h"
#include "morvane/map/map_search.h"
#include "morvane/map/tile.h"
#include "morvane/sprite/sprite_data.h"

Unusable::ClassTypeUnusable Unusable::classType;

namespace {

// Only in these modes may streaming have overwritten members, so only then are they checked again.
bool changesRecord(const EntityStream& s) { return s.mode == EntityStream::Read || s.mode == EntityStream::Exchange; }

// The unit vector from a to b in f32; zero when they coincide.
Vec3 unitTowards(const Vec3& a, const Vec3& b) {
    const Vec3 d(b.x - a.x, b.y - a.y, b.z - a.z);
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Written as a negated comparison so that a NaN length also yields the zero vector instead of
    // spreading through the division.
    if (!(length > 0.0f)) return Vec3();
    return Vec3(d.x / length, d.y / length, d.z / length);
}

float distance(const Vec3& a, const Vec3& b) {
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The quarter-unit cell of a world point.
Integer3 cellOf(const Vec3& p) {
    // Four cells span one unit, so a coordinate of 1.3 scales to 5.2 and lands in cell 5.
    return Integer3{truncToInt32(double(p.x * 4.0f)), truncToInt32(double(p.y * 4.0f)), truncToInt32(double(p.z * 4.0f))};
}

}  // namespace

Entity* Unusable::ClassTypeUnusable::create(bool addToWorld) {
    if (addToWorld) return Unusable::create();
    return new Unusable();
}

Unusable::Unusable() { className = "Unusable"; }

Unusable* Unusable::create() { return createInWorld<Unusable>(); }

void Unusable::setDataSprite(Entity& e, const String& name) {
    e.spriteName = name;
    if (FileManager::isDataName(name)) {
        e.setSprite(name);
    } else {
        // The name is kept even when it is no data name, but the index is cleared so the previous
        // picture does not linger.
        e.spriteIndex = 0;
    }
}

void Unusable::restoreSequence(Entity& e, EntityStream& s) {
    if (s.mode != EntityStream::Read) return;
    int32_t index = 0, position = 0, delay = Entity::defaultSequenceDelay, frame = 0;
    float think = 0.0f;
    s.field("sequenceIndex", &index, 0, KindInt, 0);
    s.field("sequenceFrame", &position, 0, KindInt, 0);
    s.field("sequenceDelay", &delay, Entity::defaultSequenceDelay, KindInt, 0);
    s.field("animationFrame", &frame, 0, KindInt, 0);
    s.field("Next Engine Think", &think, 0.0f, KindFloat, 0);
    // The sprite must already be in place, so this runs after the base record. An index the sprite
    // lacks leaves the current sequence alone, while the counters below are still taken over.
    if (Sprite* sprite = e.sprite(); sprite && index >= 0 && index < sprite->animationCount()) {
        e.sequenceIndex = uint16_t(index);
        e.sequence = sprite->getAnimation(uint16_t(index));
        e.sequenceName = e.sequence.name;
    }
    e.sequenceFrame = uint16_t(position);
    e.sequenceDelay = uint16_t(delay);
    e.animationFrame = uint16_t(frame);
    e.nextEngineThink = std::isfinite(think) ? think : 0.0f;
}

void Unusable::restoreFacing(Entity& e, EntityStream& s) {
    if (s.mode != EntityStream::Read) return;
    Matrix3 placed = e.frame();
    s.fieldFrame("frame", &placed, Matrix3(), 0);
    // Every value is checked before the first row is written, so a single NaN or infinity leaves
    // the old facing whole.
    for (float v : placed.m)
        if (!std::isfinite(v)) return;
    for (int i = 0; i < 3; ++i) e.orientation.setRow(i, placed.row(i));
}

void Unusable::stream(EntityStream& s) {
    Entity::stream(s);
    // Set again after the base record, as in reset, so the flag holds whatever the record
    // contained.
    if (changesRecord(s)) tileFlags |= TILE_SEARCH_KIND_A;
    s.field("Mode", &mode, int32_t(Counted), KindInt, 0);
    s.field("Destination", &destination, Vec3(), KindColour, 0);
    s.field("Repeats", &repeatsLeft, 0, KindInt, 0);
    int32_t collision = collisionCheck;
    s.field("Collision", &collision, 0, KindInt, 0);
    int32_t effect = effectShown;
    s.field("Effect", &effect, 0, KindInt, 0);
    if (changesRecord(s)) {
        collisionCheck = collision != 0 ? 1 : 0;
        effectShown = effect != 0 ? 1 : 0;
        // An unknown mode falls back to Counted, which ends by itself once its repeats are used
        // up.
        if (mode < Flight || mode > Looped) mode = Counted;
        if (repeatsLeft < 0) repeatsLeft = 0;
        // Falling back to the current position leaves a flight no distance to cover, so its next
        // move ends it.
        if (!std::isfinite(destination.x) || !std::isfinite(destination.y) || !std::isfinite(destination.z))
            destination = position;
    }
    restoreSequence(*this, s);
}

void Unusable::reset() {
    Entity::reset();
    tileFlags |= TILE_SEARCH_KIND_A;
    mode = Counted;
    destination = Vec3();
    repeatsLeft = 0;
    collisionCheck = 0;
    effectShown = 0;
    replaying_ = 0;
}

void Unusable::onSequenceEnd() {
    if (deleted) return;
    // While replaying_ is set, an end reported from inside selectSequence skips this branch and
    // goes on to the ending below, so a replay cannot recurse.
    if (!replaying_ && (mode == Looped || (mode == Counted && repeatsLeft != 0))) {
        if (mode == Counted) --repeatsLeft;
        replaying_ = 1;
        selectSequence(sequenceName);
        replaying_ = 0;
        return;
    }
    Entity* owner = attached.isNull() ? nullptr : theWorld->entityFromHandle(attached);
    if (mode == Flight) {
        // The owner gets the position where the shot stopped, which can differ from destination.
        if (owner) owner->arrive(position);
    } else if (owner) {
        owner->flightEnded();
    }
    destroy();
}

void Unusable::think() {
    stepSequence();
    // stepSequence comes first because it may end and delete the entity, which must then not move.
    if (mode == Flight && !deleted) updateMovement();
}

void Unusable::playSoundEvent(int32_t event) {
    if (attached.isNull() || !theWorld) return;
    if (Entity* owner = theWorld->entityFromHandle(attached)) owner->playSoundEvent(event);
}

void Unusable::updateMovement() {
    if (deleted) return;
    const std::vector<float>& steps = sequence.values;
    const int32_t n = int32_t(std::min<size_t>(steps.size(), INT32_MAX));
    float v = 0.0f;
    if (n > 0) {
        // Frames count from 1 here, and both ends are clamped: with four steps, frame 3 reads
        // entry 2, frame 9 reads entry 3, and frame 0 reads entry 0.
        int32_t i = std::min<int32_t>(int32_t(sequenceFrame) - 1, n - 1);
        if (i <= 0) i = 0;
        v = steps[size_t(i)];
    }
    if (!(v > 0.0f) || !std::isfinite(v)) {
        // A sprite without a usable speed would never land its shot: the
        // flight ends at its destination.
        say("No step size in sprite.");
        position = destination;
        if (isRegistered()) updateMapBounds();
        onSequenceEnd();
        return;
    }
    const Vec3 u = unitTowards(position, destination);
    const Vec3 delta(u.x * v, u.y * v, u.z * v);
    // The last partial step is not taken: with 0.3 left and a step of 0.5, the flight ends where
    // it is.
    if (distance(position, destination) < v) {
        onSequenceEnd();
        return;
    }
    const Vec3 next(position.x + delta.x, position.y + delta.y, position.z + delta.z);
    if (collisionCheck && theWorld) {
        const Integer3 a = cellOf(position), b = cellOf(next);
        LineSearch search;
        visitStamp = search.begin();
        search.includeEntities = 1;
        search.boxMode = 0;
        // Widened to 64 bits so that adding 1 to the largest cell number cannot overflow before
        // the clamp.
        const auto low = [](int32_t p, int32_t q) { return std::min<int64_t>(p, int64_t(q) + 1); };
        const auto high = [](int32_t p, int32_t q) { return std::max<int64_t>(p, int64_t(q) + 1); };
        search.box = MapBox{clampToInt32(low(a.x, b.x)),  clampToInt32(low(a.y, b.y)),  clampToInt32(low(a.z, b.z)),
                            clampToInt32(high(a.x, b.x)), clampToInt32(high(a.y, b.y)), clampToInt32(high(a.z, b.z))};
        search.segment = Line{a.x, a.y, a.z, b.x, b.y, b.z};
        theWorld->map.search(search);
        if (search.found) {
            // A hit backs off one step from the place before this move: at x 10 with a step of
            // 0.5, the shot ends at 9.5.
            position = Vec3(position.x - delta.x, position.y - delta.y, position.z - delta.z);
            if (isRegistered()) updateMapBounds();
            onSequenceEnd();
            return;
        }
    }
    position = next;
    if (isRegistered()) updateMapBounds();
}

void Unusable::startFlight(const Matrix3& frame, const String& sprite, const Vec3& to, int32_t flag) {
    spriteName = sprite;
    displayName = "Projectile";
    mode = Flight;
    destination = to;
    collisionCheck = flag != 0 ? 1 : 0;
    orientation = frame;
    // The frame's translation is carried by position alone, so orientation keeps none.
    orientation.translation = Vec3();
    position = frame.translation;
    if (isRegistered()) updateMapBounds();
    setDataSprite(*this, sprite);
    updateMapBounds();
    const Vec3 u = unitTowards(position, destination);
    // The shot starts one unit along its path; if start and destination coincide, the direction is
    // zero and it stays put.
    position = Vec3(position.x + u.x, position.y + u.y, position.z + u.z);
}

void Unusable::showEffect(const Matrix3& frame, const String& sprite, const String& name, int32_t count) {
    mode = count != 0 ? Counted : Looped;
    effectShown = 1;
    displayName = String("Effect ") + sprite;
    orientation = frame;
    orientation.translation = Vec3();
    position = frame.translation;
    // The first play is not a repeat: a count of 3 stores 2 and plays three times, while a
    // negative count plays once.
    repeatsLeft = count > 1 ? count - 1 : 0;
    setDataSprite(*this, sprite);
    // Stored before the selection because onSequenceEnd replays by this name.
    sequenceName = name;
    if (isRegistered()) updateMapBounds();
    if (!selectSequence(name) && !deleted) {
        // No picture, or no such sequence in it: nothing would ever step
        // the effect to its end, and it would stay (with its owner and the
        // light riding on it) for ever. It ends at once, played or not.
        repeatsLeft = 0;
        onSequenceEnd();
        return;
    }
    // Selecting the sequence may already have ended the effect, hence the check.
    if (!deleted) updateMapBounds();
}
