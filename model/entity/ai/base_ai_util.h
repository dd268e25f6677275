#pragma once
// Helpers of the AI brains that the combat rules share: the area query that
// lists the entities a fire mode can reach. The brains' own helpers join
// this file with the AI.
#include "morvane/core/geometry.h"
#include "morvane/map/map_search.h"
#include "morvane/string/string.h"

class Entity;

// The entities a fire mode of the weapon can reach when the attacker aims
// at the point, nearest to the attacker first (equal distances keep the
// map's visiting order). For the spread "Radius" the sphere is the blast of
// the weapon's damage radius round the point; for any other spread it has
// the radius of the weapon's attack range + 3 and lies that far ahead of the
// attacker towards the point. The finished search is returned with its hits
// (entity map objects); nothing is searched without a World.
SphereSearch findEntitiesInRadius(Entity& attacker, Entity& weapon, const Vec3& aim, const String& spread);
