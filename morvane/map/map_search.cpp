/*
 * Decides, object by object, whether what the map hands over counts as a hit, and records it. Most
 * visitors go through one shared test of filter, stamp and geometry; the sphere search does its
 * own stamping and measures distance instead. Searches for a single answer stop the walk by
 * setting done, while the others gather hits or a count. Starting a new run clears neither found,
 * hits nor count, so a reused search still holds its earlier results.
 */
#include "morvane/map/map_search.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "morvane/map/map_object.h"
#include "morvane/map/tile.h"

namespace {

uint32_t stampCounter = 1;

// Distance of a world position from a point, in f32 as the searches take it.
float distanceBetween(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

const MapEntity& entityOf(const MapObjectCore& core) { return static_cast<const MapEntity&>(core); }

} // namespace

uint32_t MapSearch::newStamp() {
    // After 4294967295 the increment gives 0, and the second one makes the stamp 1.
    if (++stampCounter == 0) ++stampCounter;
    return stampCounter;
}

uint32_t MapSearch::lastStamp() { return stampCounter; }

// An object with both flags needs both includes set.
bool MapSearch::passesFilter(const MapObjectCore& object) const {
    if (!includeKindA && (object.tileFlags & TILE_SEARCH_KIND_A)) return false;
    if (!includeKindB && (object.tileFlags & TILE_SEARCH_KIND_B)) return false;
    return true;
}

bool MapSearch::hitsGeometry(const MapObjectCore& object) const {
    if (boxMode) return object.bounds.overlaps(box);
    // Clipping works on a copy, so the next object is tested against the whole segment.
    Line clipped = segment;
    return !clipped.clipToBox(object.bounds).isEmpty();
}

bool MapSearch::candidate(MapObjectCore& object) {
    if (!passesFilter(object)) return false;
    if (object.visitStamp == stamp) return false;
    object.visitStamp = stamp;
    return hitsGeometry(object);
}

void TouchSearch::visit(MapObjectCore* object) {
    if (!includeEntities && !object->isTileObject()) return;
    if (!candidate(*object)) return;
    found = object;
    done = 1;
}

void ListCollision::visit(MapObjectCore* object) {
    if (entitiesOnly && object->isTileObject()) return;
    if (candidate(*object)) hits.push_back(object);
}

void SphereSearch::visit(MapObjectCore* object) {
    if (object->visitStamp == stamp) return;
    object->visitStamp = stamp;
    // Must precede entityOf, whose unchecked cast holds only for entities.
    if (object->isTileObject()) return;
    // The limit is inclusive: offsets 3, 0, 4 give distance 5, a hit at radius 5.
    if (distanceBetween(entityOf(*object).position, centre) <= radius) hits.push_back(object);
}

void SphereSearch::sortByDistance(const Vec3& point) {
    // Each key computed once; a stable sort keeps equal distances in
    // visiting order, the same on every peer.
    std::vector<std::pair<float, MapObjectCore*>> keyed;
    keyed.reserve(hits.size());
    for (MapObjectCore* hit : hits) keyed.emplace_back(distanceBetween(entityOf(*hit).position, point), hit);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i) hits[i] = keyed[i].second;
}

// The subject must carry this run's stamp beforehand, or it can count itself. The overlap flags
// are only set here, not cleared.
void CheckIntersect::visit(MapObjectCore* object) {
    if (!candidate(*object)) return;
    ++count;
    if (subject) subject->flags |= MapObjectCore::FLAG_OVERLAP;
    object->flags |= MapObjectCore::FLAG_OVERLAP;
}

void LineSearch::visit(MapObjectCore* object) {
    if (!candidate(*object)) return;
    if (!includeEntities && !object->isTileObject()) return;
    found = object;
    done = 1;
}
