/*
 * Collects the entities in a sphere derived from an attack, sorted by distance from the attacker.
 * A "Radius" spread centres the sphere on the aim point; otherwise its centre lies one radius from
 * the attacker toward the aim. Without a World the map is not searched.
 */
#include "game/entity/ai/base_ai_util.h"

#include <algorithm>

#include "game/entity/entity.h"
#include "game/world/world.h"

SphereSearch findEntitiesInRadius(Entity& attacker, Entity& weapon, const Vec3& aim, const String& spread) {
    SphereSearch search;
    if (spread == "Radius") {
        search.centre = aim;
        search.radius = weapon.blastRadius();
    } else {
        search.radius = weapon.attackRange(attacker.selfHandle) + 3.0f;
        search.centre = attacker.position + (aim - attacker.position).normalized() * search.radius;
    }
    // The negated test also stops a NaN radius.
    if (!theWorld || !(search.radius >= 0.0f)) return search;
    // The map picks its cells by the box, so it must enclose the sphere.
    const Vec3& c = search.centre;
    const float r = search.radius;
    // Four box units per world unit, with one spare against truncation: centre 10 and radius 2
    // give 31 to 49.
    const auto low = [r](float v) { return clampToInt32(int64_t(truncToInt32((double(v) - r) * 4.0)) - 1); };
    const auto high = [r](float v) { return clampToInt32(int64_t(truncToInt32((double(v) + r) * 4.0)) + 1); };
    search.box = MapBox{low(c.x), low(c.y), low(c.z), high(c.x), high(c.y), high(c.z)};
    search.begin();
    theWorld->map.search(search);
    search.sortByDistance(attacker.position);
    return search;
}
