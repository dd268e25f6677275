#pragma once
// The rule tables compiled into the game rather than read from files: the
// action-point cost of every action, the body locations an attack can aim
// at, the ammunition types, the health bands, the difficulty levels, the
// fixed modifier records of postures and companions, and a few small
// formulas. Each table is a static array whose rows and order are part of
// the rules; lookups compare exactly and take the first match.
//
// Rules that read a character take the entity itself: whoever holds a
// handle resolves it first (a stale handle resolves to the null entity,
// whose statistics are all zero).
#include <cstdint>
#include <vector>

#include "morvane/core/geometry.h"
#include "morvane/string/string.h"

class Attributes;
class Entity;

namespace Tables {

// One row of the action table.
struct ActionType {
    int32_t group;     // 1 attacks, 2 long skill actions, 0 the rest
    int32_t kind;      // the perk and trait adjustments that apply (below)
    const char* name;
    int32_t cost;      // base cost in action points
};

class ActionTypes {
public:
    // Modifier kinds.
    enum Kind : int32_t { None, HandToHand, Melee, Throw, RangedSingle, RangedBurst, Equipping };
    static constexpr int32_t count = 41;
    static const ActionType rows[count];

    // The base cost plus the actor's perk and trait modifiers; may end below
    // the base and below 1. An unknown action costs 0 and is reported
    // through World::print.
    static int32_t getCost(const String& action, const Entity& actor);
    // The adjustment alone, for a row and a current block.
    static int32_t modifier(const ActionType& row, const Attributes& current);
    // True for the long skill actions (group 2).
    static bool isSkillAction(const String& action);
    // Appends the 18 attack names (group 1) in table order.
    static void attackActionNames(std::vector<String>& out);
};

// Body locations: index 0 is the untargeted row with an empty name.
struct BodyLocation {
    const char* name;
    int32_t penalty;           // to-hit penalty
    int32_t criticalModifier;
};
constexpr int32_t bodyLocationCount = 9;
extern const BodyLocation bodyLocations[bodyLocationCount];

// Index of a name; 0 when unknown.
int32_t bodyLocationIndex(const String& name);
// Name of an index clamped to 0..8.
String bodyLocationName(int32_t index);
// The row's numbers; row 0 when the name is unknown.
int32_t bodyLocationPenalty(const String& name);
int32_t bodyLocationCriticalModifier(const String& name);
void bodyLocationNames(std::vector<String>& out);
// 0..8: a location the table has a row for.
bool isValidBodyLocation(int32_t index);

// Ammunition types and their damage and resistance factors.
struct AmmoType {
    const char* name;
    float damageFactor;
    float resistFactor;
};
constexpr int32_t ammoTypeCount = 12;
extern const AmmoType ammoTypes[ammoTypeCount];

void ammoTypeNames(std::vector<String>& out);
// 1.0 for an unknown name.
float ammoDamageFactor(const String& name);
float ammoResistFactor(const String& name);

// The text key of the health band of a fraction of maximum hit points:
// "healthStatus0" from 1.0, down to "healthStatus4" at 0 and below.
String healthStatus(float fraction);
// The condition text key of a dead actor.
inline constexpr const char* deadStatus = "healthStatusDead";

// Difficulty levels 0 "None" to 8 "Insane". Nothing in the game calls these.
void difficultyNames(std::vector<String>& out);
// "None" outside 0..8.
String difficultyName(int32_t index);
// 0 when unknown.
int32_t difficultyIndex(const String& name);

// How far the actor throws: (strength + 2 x heaveHo) x 2 + 10.
float throwRange(const Entity& actor);

// The circle an actor perceives: radius perception x 2.5 + 2, its centre
// 0.4 x radius ahead of the actor along its facing.
struct SightSphere {
    Vec3 centre;
    float radius = 0.0f;
};
SightSphere perceptionSphere(const Entity& actor);

// The weapon skills, "smallGuns" to "throwing", and an empty entry.
inline constexpr const char* combatSkillNames[7] = {"smallGuns",    "bigGuns",  "energyWeapons", "unarmed",
                                                    "meleeWeapons", "throwing", ""};

// The fixed modifier records the actor applies and removes as temporary
// deltas: postures and nearby companions.
const Attributes& crouchModifiers();
const Attributes& proneModifiers();
// The companion skill bonus, one record per case (identical contents).
const Attributes& lonerBonus();
const Attributes& teamPlayerBonus();
// The companion perception bonus and penalty.
const Attributes& leaderBonus();
const Attributes& companionPenalty();

// Three numeric helpers nothing in the game calls: a random factor about
// level 5 (1.0 at 5, at least 1.0 above it and at most 1.0 below it, drawn
// on the World's generator), and the integer parts of x^1.2 x 100 and
// x^1.3 x 20.
float levelFactor(int32_t level);
int32_t power12(float x);
int32_t power13(float x);

}  // namespace Tables

// The class of an attack for choosing its sounds.
class WeaponClass {
public:
    // Hand-to-hand weapons give weapon + "HtH", a thrown spear "spearRanged",
    // "throw" gives "Throw", anything else weapon + mode.
    static String attackClass(const String& weapon, const String& mode);
};
