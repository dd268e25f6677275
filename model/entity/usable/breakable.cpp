/*
 * Runs two kinds of map entity: a target that takes hits until it breaks, and an area that doses
 * actors on a timer. A hit enters through takeDamage, which lowers the hit points and, once they
 * run out, calls breakApart for the death pose, the flat box and the search flag before the
 * message is posted. The area lives on nextGameThink: createParts or postLoad sets the first
 * alarm, and onAlarm searches the map, doses what it finds and sets the next one. Both kinds clean
 * the numbers that come from data after streaming them.
 */
#include "model/entity/usable/breakable.h"

#include <cmath>
#include <vector>

#include "model/core/game_data.h"
#include "model/core/messages.h"
#include "model/core/tables.h"
#include "model/entity/estream.h"
#include "model/entity/usable/unusable.h"
#include "model/entity/usable/waypoint.h"
#include "model/world/world-file.h"
#include "model/world/world-utils.h"
#include "model/world/world.h"
#include "morvane/map/map_search.h"
#include "morvane/map/map_units.h"
#include "morvane/map/tile.h"
#include "model/script/trigger_condition.h"

Breakable::ClassTypeBreakable Breakable::classType;
Radiation::ClassTypeRadiation Radiation::classType;

namespace {

bool changes(const EntityStream& s) { return s.mode == EntityStream::Read || s.mode == EntityStream::Exchange; }

// A radius from data: not a number reads as the fallback, below 0 as 0.
float saneRadius(float r, float fallback) {
    // This test has to come first: a NaN compares false with 0, so the line below would let it
    // through.
    if (!std::isfinite(r)) return fallback;
    return r < 0.0f ? 0.0f : r;
}

}  // namespace

// ---- Breakable ----

Entity* Breakable::ClassTypeBreakable::create(bool addToWorld) {
    if (addToWorld) return Breakable::create();
    return new Breakable();
}

Breakable::Breakable() { className = "Breakable"; }

Breakable* Breakable::create() { return createInWorld<Breakable>(); }

void Breakable::reset() {
    Entity::reset();
    itemType = "Object";
    attributes.traits[Traits::race] = gameData.getRaceIndex(String("Object"));
    minDamage = maxDamage = 0;
    baseDamage = "normal";
    specialDamage = "normal";
    variant = "None";
    radius = 0.0f;
}

void Breakable::stream(EntityStream& s) {
    const bool editor = s.mode == EntityStream::Describe || s.mode == EntityStream::Exchange;
    std::vector<String> bases, specials, variants;
    if (editor) {
        bases = {String("normal"), String("energy"), String("fire"), String("gas"), String("explode")};
        specials = {String("normal"), String("knockover"), String("poison"), String("radiation")};
        Tables::ammoTypeNames(variants);
    }
    s.beginGroup("Breakables");
    // The field works on a copy, so the member takes a new value only after saneRadius has checked
    // it and stays untouched in the modes that merely read it out.
    float r = radius;
    s.field("Damage Radius", &r, 0.0f, KindFloat, ClassField);
    if (changes(s)) radius = saneRadius(r, 0.0f);
    s.field("Min Damage", &minDamage, 0, KindInt, ClassField);
    s.field("Max Damage", &maxDamage, 0, KindInt, ClassField);
    s.fieldChoice("Damage Base Type", &baseDamage, String("normal"), bases, 0, ClassField);
    s.fieldChoice("Damage Special Type", &specialDamage, String("normal"), specials, 0, ClassField);
    s.fieldChoice("Ammo Variant", &variant, String("None"), variants, 0, ClassField);
    s.beginClassGroup("Attributes");
    s.fieldStruct("Attributes", &attributes, false);
    s.beginClassGroup("Current Attributes");
    s.fieldStruct("Current Attributes", &condition, false);
    Entity::stream(s);
    // A broken one lies at the last frame of "Death", not at a fresh default.
    Unusable::restoreSequence(*this, s);
}

void Breakable::takeDamage(CombatMessage& message) {
    // Besides ignoring the hit, this keeps breakApart from running twice on one entity. The
    // message is not posted either.
    if (!isAlive()) return;
    // The 64-bit subtraction is clamped, so an extreme amount cannot wrap round into a healthy
    // total. Hit points may end below 0: 10 less a hit of 25 leaves -15, which isAlive counts as
    // broken.
    condition.hitPoints = clampToInt32(int64_t(condition.hitPoints) - message.amount);
    // Breaking comes before the post, so whoever handles the message finds the entity already in
    // its broken state.
    if (!isAlive()) breakApart();
    message.post();
}

void Breakable::breakApart() {
    selectSequence(String("Death"));
    // Bounds count quarter units, hence the 0.25; the 0.5 takes half the width. A box 8 cells wide
    // in x gives an x offset of -1.0. The subtraction is done in 64 bits so that extreme bounds do
    // not overflow.
    centreOffset = Vec3(-float(int64_t(bounds.x1) - bounds.x0) * 0.25f * 0.5f, 0.0f,
                        -float(int64_t(bounds.z1) - bounds.z0) * 0.25f * 0.5f);
    bounds.y1 = bounds.y0;
    if (isRegistered()) updateMapBounds();
    tileFlags |= TILE_SEARCH_KIND_A;
}

int32_t Breakable::getQuantity(const QuantityType& query, const Zone& zone) {
    // This answer does not look at the zone, unlike the two queries below: a broken entity counts
    // as a death wherever it lies.
    if (query.type == "Deaths") return isAlive() ? 0 : 1;
    if (query.type == "Alive") return isAlive() && zone.admits(selfHandle) ? 1 : 0;
    if (query.type == "Attribute") {
        if (!zone.admits(selfHandle)) return 0;
        if (query.quantity == "hitPoints") {
            const int32_t most = attributes.derived[Derived::maxHitPoints];
            // A record without a maximum has no share to give.
            if (most <= 0) return 0;
            // Hit points are answered as a percentage of the maximum, cut to a whole number: 15 of
            // 40 is 37.5 and gives 37. Other attributes come back as their plain value.
            return truncToInt32(double(condition.hitPoints) / double(most) * 100.0);
        }
        return truncToInt32(condition.value(query.quantity));
    }
    say("Unknown quantity type %s", query.type.c_str());
    return 0;
}

// ---- Radiation ----

Entity* Radiation::ClassTypeRadiation::create(bool addToWorld) {
    if (addToWorld) return Radiation::create();
    return new Radiation();
}

Radiation::Radiation() { className = "Radiation"; }

Radiation* Radiation::create() { return createInWorld<Radiation>(); }

void Radiation::stream(EntityStream& s) {
    s.beginClassGroup("Radiation");
    s.beginGroup("Radiation");
    float r = radius, l = level;
    s.field("Radius", &r, 1.0f, KindFloat, ClassField);
    s.field("RadiationLevel", &l, 10.0f, KindFloat, ClassField);
    if (changes(s)) {
        radius = saneRadius(r, 10.0f);
        level = std::isfinite(l) ? l : 1.0f;
    }
    Entity::stream(s);
    if (changes(s)) tileFlags |= TILE_SEARCH_KIND_A;
}

void Radiation::reset() {
    Entity::reset();
    radius = 10.0f;
    level = 1.0f;
    tileFlags |= WayPoint::markerTileFlags;
}

void Radiation::createParts() {
    // One millisecond ahead of the clock makes the alarm due almost at once. Without this first
    // time nothing here would start the cycle, since onAlarm sets just the following one.
    if (theWorld) nextGameThink = theWorld->gameMs + 1;
}

void Radiation::postLoad() {
    Entity::postLoad();
    // A saved game's area keeps its stored dose time (a reload would
    // otherwise dose at once); a mission's area doses at once.
    if (worldStartingSavedGame && nextGameThink != 0) return;
    if (theWorld) nextGameThink = theWorld->gameMs + 1;
}

void Radiation::onAlarm() {
    if (!theWorld) return;
    SphereSearch search;
    search.centre = position;
    search.radius = radius;
    // The box is in quarter units, like the bounds. The high sides get one more cell for what
    // truncation cuts off: x = 10 with radius 2.5 spans 30 to 51. Adding it in 64 bits and
    // clamping keeps a huge radius from overflowing.
    search.box = MapBox{truncToInt32((double(position.x) - radius) * 4.0), truncToInt32((double(position.y) - radius) * 4.0),
                        truncToInt32((double(position.z) - radius) * 4.0),
                        clampToInt32(int64_t(truncToInt32((double(position.x) + radius) * 4.0)) + 1),
                        clampToInt32(int64_t(truncToInt32((double(position.y) + radius) * 4.0)) + 1),
                        clampToInt32(int64_t(truncToInt32((double(position.z) + radius) * 4.0)) + 1)};
    search.begin();
    theWorld->map.search(search);
    // Handles first: a dose may change what the map holds.
    std::vector<EntityHandle> found;
    // Tile objects must be skipped before the casts, which are valid only for entities.
    for (MapObjectCore* hit : search.hits) {
        if (hit->isTileObject()) continue;
        found.push_back(static_cast<Entity&>(static_cast<MapEntity&>(*hit)).selfHandle);
    }
    for (EntityHandle h : found) {
        if (h.index == 0) continue;
        // The handle is resolved at the moment of its own dose, since an earlier dose in this loop
        // may have deleted the entity.
        Entity* e = theWorld->entityFromHandle(h);
        if (h.index != 0 && !e->deleted && e->isAlive() && e->isActor()) e->addRadiation(level);
    }
    // Counted from the present time, not from when this alarm was due, so a late alarm shifts the
    // later doses instead of bunching them.
    nextGameThink = theWorld->gameMs + doseInterval;
}
