#pragma once
// What the combat rule files share and nobody else needs: the World's draws
// as the rules take them, the map searches of an attack line and of cover,
// and the small entity tests several rules repeat.
#include <cstdint>

#include "model/core/combat.h"
#include "model/entity/entity.h"
#include "model/world/world.h"

namespace combat_detail {

// A fraction in [0, 1): the next 15-bit draw times the generator's factor.
double fraction(World& world);
// a + (b - a) x u, in double.
double uniform(World& world, double a, double b);
// trunc(uniform(0, 100)): 0 to 99.
int32_t percentile(World& world);

// A block search along the segment between two map-search points: blocked
// when a solid object crosses it, count the actors and see-through objects
// crossed before that. The given entities are passed over.
struct LineOfFire {
    bool blocked = false;
    int32_t count = 0;
};
LineOfFire scanLine(World& world, const Integer3& from, const Integer3& to, Entity* skipA, Entity* skipB);
// The line of the attack check: from the attacker's eye to a living
// target's eye, else to a quarter unit above the aim point.
LineOfFire attackLine(World& world, Entity& attacker, Entity& target, const Vec3& aim);

// The cover of a target against a point: the four sight lines from its box
// to the point three units from it towards `from`, as a count of crossed
// lines times 30 / 4 (0, 7, 15, 22 or 30).
int32_t coverAgainst(World& world, Entity& target, const Vec3& from);

// f = |angle| / pi between the directions from a to b and from a to c; 0
// for a zero direction or a cosine outside -1..1.
double arcFraction(const Vec3& a, const Vec3& b, const Vec3& c);
// Whether the strike comes from behind the target: the angle between its
// facing and the direction from the attacker to it is below 90 degrees (a
// cosine outside -1..1 counts as 0 degrees).
bool fromBehind(const Entity& attacker, const Entity& target);
// |a - b| in double.
double length(const Vec3& a, const Vec3& b);

// The distance the rules measure a target by: the entity distance for a
// living target, else the attacker's distance to the aim point.
float targetDistance(Entity& attacker, Entity& target, const Vec3& aim);

// The difficulty adjustment d of "game.difficulty" (0.2, -0.2, -0.5 or 0),
// signed for the pair: +d for a squad-mode attacker against a
// Controller-mode target, -d the other way round, else 0.
float difficultyAdjustment(World& world, const Entity& attacker, const Entity& target);

// The entity of a handle, the null entity for a stale or null one (the
// handle is cleared then).
Entity& resolve(World& world, EntityHandle& handle);

}  // namespace combat_detail
