/*
 * Answers rule questions by name: a lookup walks a static table from the top, takes the first
 * exact match and hands the row's numbers to the caller. A name with no row falls back to a
 * neutral answer, such as row 0 or a factor of 1.0, so callers need no error path. The formulas
 * work from the actor's current attributes, modifiers included. The modifier records are built
 * once, on first use, and then shared by reference, so the record an actor applies is the same one
 * it later reverts.
 */
#include "model/core/tables.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "model/core/attributes.h"
#include "model/entity/entity.h"
#include "model/world/world.h"
#include "morvane/core/det_math.h"

namespace {

// Compares length as well as characters, and case counts. The literal must not be null, because
// the string_view is built by reading up to its terminator.
bool sameName(const String& a, const char* b) {
    return std::string_view(a.data(), a.length()) == std::string_view(b);
}

// x truncated toward zero, saturated at the 32-bit range (NaN gives 0).
int32_t truncated(double x) {
    // NaN fails both range tests below as well, so it has to be caught here; casting it to an
    // integer is undefined.
    if (!(x == x)) return 0;
    // Both limits are exact in a double. They are tested before the cast because converting a
    // value outside the int32_t range is undefined.
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return int32_t(x);
}

}  // namespace

namespace Tables {

// ---------------------------------------------------------------------------
// Action costs

using K = ActionTypes::Kind;

// The declared count must equal the number of rows written here. A larger count would leave
// trailing rows with a null name, which the name comparison cannot read.
const ActionType ActionTypes::rows[count] = {
    {1, K::HandToHand, "H2H (Jab)", 6},
    {1, K::HandToHand, "H2H (Kick)", 4},
    {1, K::HandToHand, "H2H (Punch)", 3},
    {1, K::HandToHand, "H2H (Side Kick)", 4},
    {1, K::HandToHand, "H2H Expensive (Jab)", 8},
    {1, K::HandToHand, "H2H Expensive (Punch)", 4},
    {1, K::HandToHand, "H2H Expensive (Side Kick)", 6},
    {1, K::Melee, "Melee Cheap", 3},
    {1, K::Melee, "Melee", 4},
    {1, K::Melee, "Melee Expensive", 5},
    {1, K::RangedBurst, "Ranged Burst", 5},
    {1, K::RangedBurst, "Ranged Spray", 6},
    {1, K::RangedSingle, "Ranged Single Cheap", 3},
    {1, K::RangedSingle, "Ranged Single", 4},
    {1, K::RangedSingle, "Ranged Single Expensive", 6},
    {1, K::RangedSingle, "Set Trap", 4},
    {1, K::Throw, "Throw", 3},
    {1, K::Throw, "Throw Expensive", 6},
    {0, K::None, "drop", 1},
    {0, K::None, "pickup", 1},
    {0, K::None, "moveItem", 1},
    {0, K::None, "reload", 2},
    {0, K::None, "useItem", 1},
    {0, K::None, "activate", 2},
    {0, K::Equipping, "equip", 1},
    {0, K::Equipping, "unEquip", 1},
    {0, K::None, "disembark", 2},
    {0, K::None, "embark", 2},
    {0, K::None, "driver", 4},
    {0, K::None, "getup", 2},
    {0, K::None, "stance", 1},
    {0, K::None, "targeted", 1},
    {2, K::None, "firstAid", 10},
    {2, K::None, "doctor", 15},
    {0, K::None, "sneak", 2},
    {0, K::None, "lockpick", 2},
    {0, K::None, "steal", 4},
    {0, K::None, "traps", 4},
    {2, K::None, "science", 10},
    {2, K::None, "repair", 15},
    {0, K::None, "barter", 2},
};

namespace {

// The pointer refers to the static table, so it stays valid for the whole run. Null means no such
// action, and callers test for it.
const ActionType* findAction(const String& name) {
    for (const ActionType& row : ActionTypes::rows)
        if (sameName(name, row.name)) return &row;
    return nullptr;
}

}  // namespace

// The adjustments are independent and add up. With both bonusRateofFire and steadyArm a
// RangedBurst row gets -2, so "Ranged Burst" drops from 5 to 3; fastShot leaves bursts alone.
int32_t ActionTypes::modifier(const ActionType& row, const Attributes& current) {
    const Perks& perks = current.perks;
    const int32_t kind = row.kind;
    int32_t m = 0;
    if (perks[Perks::bonusHtHAttacks] && (kind == HandToHand || kind == Melee)) m -= 1;
    if (perks[Perks::bonusRateofFire] && (kind == Throw || kind == RangedSingle || kind == RangedBurst)) m -= 1;
    if (perks[Perks::quickPockets] && kind == Equipping) m -= row.cost / 2;
    if (perks[Perks::steadyArm] && kind == RangedBurst) m -= 1;
    if (current.oTraits[OTraits::fastShot] && (kind == Throw || kind == RangedSingle)) m -= 1;
    if (current.oTraits[OTraits::race24]) m += 1;
    // Matched by name because group 2 also holds "science" and "repair", which get no reduction
    // here. Each point of the perk takes off two: at 3, "doctor" goes from 15 to 9.
    if ((sameName(String(row.name), "firstAid") || sameName(String(row.name), "doctor")) && perks[Perks::stat])
        m = wrapSub(m, wrapAdd(perks[Perks::stat], perks[Perks::stat]));
    return m;
}

// For example, "Throw" costs 3, and an actor with bonusRateofFire and fastShot pays 3 - 1 - 1 = 1.
int32_t ActionTypes::getCost(const String& action, const Entity& actor) {
    const ActionType* row = findAction(action);
    if (!row) {
        World::print("Tables::ActionTypes cannot find cost for action: %s", action.c_str());
        return 0;
    }
    return wrapAdd(row->cost, modifier(*row, actor.currentAttributes()));
}

// An unknown name gives false without the message getCost prints.
bool ActionTypes::isSkillAction(const String& action) {
    const ActionType* row = findAction(action);
    return row && row->group == 2;
}

// Appends without clearing, so entries the caller already has in the list stay in front.
void ActionTypes::attackActionNames(std::vector<String>& out) {
    for (const ActionType& row : rows)
        if (row.group == 1) out.push_back(String(row.name));
}

// ---------------------------------------------------------------------------
// Body locations

const BodyLocation bodyLocations[bodyLocationCount] = {
    {"", 0, 0},          {"Torso", 0, 3},     {"Head", 20, 10},   {"Eyes", 30, 30},      {"Right Arm", 15, 7},
    {"Left Arm", 15, 7}, {"Groin", 15, 8},    {"Left Leg", 10, 5}, {"Right Leg", 10, 5},
};

// The empty name matches row 0 too, so a result of 0 does not tell an untargeted attack from a
// misspelt location.
int32_t bodyLocationIndex(const String& name) {
    for (int32_t i = 0; i < bodyLocationCount; ++i)
        if (sameName(name, bodyLocations[i].name)) return i;
    return 0;
}

// An index of -1 gives the empty name of row 0, and 12 gives "Right Leg" from row 8.
String bodyLocationName(int32_t index) {
    return String(bodyLocations[std::clamp(index, 0, bodyLocationCount - 1)].name);
}

int32_t bodyLocationPenalty(const String& name) { return bodyLocations[bodyLocationIndex(name)].penalty; }

// This is where an untargeted attack and one at the torso differ: both have penalty 0, but the
// modifiers are 0 and 3.
int32_t bodyLocationCriticalModifier(const String& name) {
    return bodyLocations[bodyLocationIndex(name)].criticalModifier;
}

// The empty name of row 0 is included, so in a list that started empty each position equals the
// location's index.
void bodyLocationNames(std::vector<String>& out) {
    for (const BodyLocation& b : bodyLocations) out.push_back(String(b.name));
}

// Index 0 passes although its name is empty.
bool isValidBodyLocation(int32_t index) { return index >= 0 && index < bodyLocationCount; }

// ---------------------------------------------------------------------------
// Ammunition

const AmmoType ammoTypes[ammoTypeCount] = {
    {"None", 1.0f, 1.0f},      {"Ball", 0.9f, 1.2f},       {"Armour Piercing", 0.6f, 0.0f},
    {"Jacketed Hollow Point", 1.6f, 1.2f}, {"Full Metal Jacket", 1.0f, 0.8f}, {"Explosive", 1.8f, 1.2f},
    {"Large Explosive", 3.0f, 1.2f}, {"Composite", 1.0f, 0.2f}, {"Non-Lethal", 0.0f, 1.5f},
    {"Flame", 1.0f, 0.8f},     {"Refined", 1.5f, 0.6f},    {"Depleted Uranuim", 1.3f, 0.2f},
};

namespace {

const AmmoType* findAmmo(const String& name) {
    for (const AmmoType& a : ammoTypes)
        if (sameName(name, a.name)) return &a;
    return nullptr;
}

}  // namespace

void ammoTypeNames(std::vector<String>& out) {
    for (const AmmoType& a : ammoTypes) out.push_back(String(a.name));
}

// "None" has factor 1.0 as well, so an unknown type leaves the damage as it would be with no
// special ammunition.
float ammoDamageFactor(const String& name) {
    const AmmoType* a = findAmmo(name);
    return a ? a->damageFactor : 1.0f;
}

float ammoResistFactor(const String& name) {
    const AmmoType* a = findAmmo(name);
    return a ? a->resistFactor : 1.0f;
}

// ---------------------------------------------------------------------------
// Health bands and difficulty levels

String healthStatus(float fraction) {
    struct Band {
        const char* key;
        float lowest;
    };
    static constexpr Band bands[5] = {{"healthStatus0", 1.0f},
                                      {"healthStatus1", 0.66f},
                                      {"healthStatus2", 0.33f},
                                      {"healthStatus3", 0.0f},
                                      {"healthStatus4", 0.0f}};
    // Tested before the walk because the "healthStatus3" band also starts at 0.0 and would
    // otherwise claim a fraction of exactly 0.
    if (fraction <= 0.0f) return String(bands[4].key);
    // The bands run from highest to lowest, so the first limit reached decides. A fraction of 0.5
    // misses 1.0 and 0.66, reaches 0.33 and gives "healthStatus2"; anything above 1.0 gives
    // "healthStatus0".
    for (const Band& b : bands)
        if (b.lowest <= fraction) return String(b.key);
    // Only a NaN fraction falls through.
    return String(bands[4].key);
}

namespace {

// The position is the difficulty index. The size 9 is repeated in the two lookups below and has to
// change together with this array.
constexpr const char* difficulties[9] = {"None", "Simple", "Easy",   "Low",   "Average",
                                         "Medium", "Hard", "Severe", "Insane"};

}  // namespace

void difficultyNames(std::vector<String>& out) {
    for (const char* d : difficulties) out.push_back(String(d));
}

String difficultyName(int32_t index) {
    return String(index >= 0 && index < 9 ? difficulties[index] : difficulties[0]);
}

int32_t difficultyIndex(const String& name) {
    for (int32_t i = 0; i < 9; ++i)
        if (sameName(name, difficulties[i])) return i;
    return 0;
}

// ---------------------------------------------------------------------------
// Formulas

float throwRange(const Entity& actor) {
    const Attributes& a = actor.currentAttributes();
    // Summed in 64 bits so that extreme statistics cannot overflow. Strength 6 with one heaveHo
    // gives (6 + 2) x 2 + 10 = 26.
    const int64_t reach = (int64_t(a.stats[Stats::strength]) + 2 * int64_t(a.perks[Perks::heaveHo])) * 2 + 10;
    return float(reach);
}

// Perception 6 gives radius 17 and a centre 6.8 ahead. With a facing of length 1 the actor then
// perceives 23.8 forward but 10.2 behind.
SightSphere perceptionSphere(const Entity& actor) {
    SightSphere sphere;
    sphere.radius = float(actor.currentAttributes().stats[Stats::perception]) * 2.5f + 2.0f;
    const float ahead = 0.4f * sphere.radius;
    const Vec3 facing = actor.facing();
    sphere.centre = Vec3(actor.position.x + facing.x * ahead, actor.position.y + facing.y * ahead,
                         actor.position.z + facing.z * ahead);
    return sphere;
}

// ---------------------------------------------------------------------------
// Modifier records

namespace {

// The guns value goes to all three gun skills. Fields not set here keep what a default Attributes
// holds.
Attributes postureRecord(int32_t armour, int32_t guns, int32_t unarmed, int32_t melee) {
    Attributes a;
    a.derived[Derived::armorClass] = armour;
    a.skills[Skills::smallGuns] = guns;
    a.skills[Skills::bigGuns] = guns;
    a.skills[Skills::energyWeapons] = guns;
    a.skills[Skills::unarmed] = unarmed;
    a.skills[Skills::meleeWeapons] = melee;
    return a;
}

Attributes skillBonusRecord() {
    Attributes a;
    a.skills.addToAll(10);
    return a;
}

}  // namespace

const Attributes& crouchModifiers() {
    static const Attributes record = postureRecord(2, 5, -30, -20);
    return record;
}

// These values replace the crouch record rather than stack on it: the actor reverts crouching
// before applying this, so the gun bonus when prone is 15, not 20.
const Attributes& proneModifiers() {
    static const Attributes record = postureRecord(4, 15, -50, -50);
    return record;
}

const Attributes& lonerBonus() {
    static const Attributes record = skillBonusRecord();
    return record;
}

const Attributes& teamPlayerBonus() {
    static const Attributes record = skillBonusRecord();
    return record;
}

const Attributes& leaderBonus() {
    static const Attributes record = [] {
        Attributes a;
        a.stats[Stats::perception] = 1;
        a.derived[Derived::armorClass] = 10;
        return a;
    }();
    return record;
}

const Attributes& companionPenalty() {
    static const Attributes record = [] {
        Attributes a;
        a.stats[Stats::perception] = -2;
        return a;
    }();
    return record;
}

// ---------------------------------------------------------------------------
// Helpers nothing calls

float levelFactor(int32_t level) {
    // The world test guards the generator used below. At level 5 the function returns before
    // drawing, so the random sequence does not advance.
    if (level == 5 || !theWorld) return 1.0f;
    const float k = float(level - 5);
    const float f = 1.0f + theWorld->randomState.uniform(0.2f * k - 0.25f, 0.2f * k + 0.25f);
    // The band is 0.25 either side of 0.2 per level. Level 7 draws from 1.15 to 1.65; level 6
    // would span 0.95 to 1.45, and the clamp raises its low end to 1.0.
    return level > 5 ? std::max(f, 1.0f) : std::min(f, 1.0f);
}

// For x = 2 the power is about 2.297, giving 229. Results too large for 32 bits saturate in
// truncated.
int32_t power12(float x) { return truncated(dmath::pow(double(x), 1.2) * 100.0); }

int32_t power13(float x) { return truncated(dmath::pow(double(x), 1.3) * 20.0); }

}  // namespace Tables

// ---------------------------------------------------------------------------
// Attack sound classes

String WeaponClass::attackClass(const String& weapon, const String& mode) {
    // For these weapons the mode is ignored, so "knife" with mode "Throw" still gives "knifeHtH".
    for (const char* hth : {"powerFist", "ripper", "baton", "club", "prod", "knife"})
        if (sameName(weapon, hth)) return weapon + "HtH";
    if (sameName(weapon, "spear")) return weapon + (sameName(mode, "Throw") ? "Ranged" : "HtH");
    if (sameName(weapon, "throw")) return String("Throw");
    // Plain concatenation: an empty mode leaves the weapon name alone.
    return weapon + mode;
}
