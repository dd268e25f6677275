/*
 * Judges attacks: whether one can be made, with what percent chance it hits the aimed target, an
 * entity off the aimed line or one inside a spray, and how a percentile roll becomes a success, a
 * failure or a critical. The attack checks start in checkWithCount, which sets failure bits and
 * counts what the line search met; the chance functions then sum their terms and finish clamps the
 * sum. Apart from sprays, a chance is worked out even when failure bits are set, so a caller has
 * to read both. Without theWorld the checks answer a refusal and rolls draw nothing. Searches
 * stamp entities and rolls advance the World's generator, so the order of calls matters.
 */
#include "model/core/combat.h"

#include <algorithm>
#include <cmath>

#include "model/core/combat_internal.h"
#include "model/options/options.h"
#include "model/core/tables.h"
#include "model/entity/entity.h"
#include "model/entity/usable/weapon_mode.h"
#include "model/world/world-search.h"
#include "model/world/world.h"
#include "morvane/core/det_math.h"
#include "morvane/core/log.h"
#include "morvane/file/binary_stream.h"
#include "morvane/map/map_search.h"

namespace {

// One draw of 1 to 100 on the World's generator.
int32_t skillPercentile(World& world) { return int32_t(world.randomState.draw() % 100) + 1; }

bool armsInjured(Entity& a, bool both) {
    const bool right = a.isCrippledRightArm(false), left = a.isCrippledLeftArm(false);
    return both ? right && left : right || left;
}

// The fire-arc limits by spread: a spray reaches a third of a half turn, a
// burst 0.19 of it, every other spread 0.14.
bool outsideArc(double f, const String& spread) {
    // Here f is a fraction of a half turn, as arcFraction gives it. At 0.25 a Spray is still
    // inside and a Burst outside; at 0.17 a Burst is inside and a spread of another name outside.
    if (f > 0.33) return true;
    if (f > 0.19 && spread != "Spray") return true;
    return f > 0.14 && spread != "Burst" && spread != "Spray";
}

// Clears the bit when on is false, so a second call replaces the first verdict instead of adding
// to it.
void setBit(AttackCheck& c, uint16_t bit, bool on) {
    c.failureBits = on ? uint16_t(c.failureBits | bit) : uint16_t(c.failureBits & ~bit);
}

int32_t clampInt(int64_t v, int64_t lo, int64_t hi) { return int32_t(std::min(std::max(v, lo), hi)); }

// trunc toward zero of a double that is finite by construction; saturates
// so that no conversion is ever undefined.
int64_t trunc64(double v) {
    // NaN fails both comparisons below and would reach the cast, so it is answered first. The
    // limits of 9.0e18 lie just inside the int64_t range, so what passes them converts exactly as
    // far as its whole part goes.
    if (std::isnan(v)) return 0;
    if (v >= 9.0e18) return INT64_C(9000000000000000000);
    if (v <= -9.0e18) return -INT64_C(9000000000000000000);
    return int64_t(v);
}

// With a cap of 95 a sum of 120 gives chance 95 and rawChance 120, and a sum of -30 gives chance 0
// and rawChance -30. rawChance keeps the low 16 bits, so a sum outside the int16_t range wraps
// there while chance stays right. The cap has to fit a uint8_t.
AttackCheck finish(int64_t sum, int64_t cap, uint16_t bits) {
    AttackCheck r;
    r.chance = uint8_t(sum >= cap ? cap : sum <= 0 ? 0 : sum);
    r.rawChance = int16_t(uint16_t(uint64_t(sum) & 0xFFFFu));
    r.failureBits = bits;
    return r;
}

// The terms the hit chance and the stray chance share, for attacker A, the
// entity E judged, aim point p and weapon W.
struct Terms {
    Entity& a;
    Entity& e;
    const Vec3& p;
    Entity& w;
    World& world;
    // Members are initialised in declaration order and this one calls a, so it has to stay below
    // a.
    const Attributes& at = a.currentAttributes();

    int32_t skill() const { return at.skills.value(w.currentMode().weaponSkill); }

    // The entity named by the attacker's vehicle link moves.
    bool vehicleMoving() {
        // The lookup takes its handle by reference, so it works on a copy that is then written
        // back. The index is tested after the lookup: a handle that comes out with index 0 counts
        // as no moving vehicle.
        EntityHandle h = a.vehicle;
        Entity& v = combat_detail::resolve(world, h);
        a.vehicle = h;
        return h.index != 0 && v.isMovingAnimation();
    }
    int32_t height() const {
        // One point for each three units the attacker is above the aim point: 10 units give 3, 90
        // or more give 30, and an attacker below gets 0. The factor is a hair above one third, so
        // exact multiples of three are not cut to the point below.
        return clampInt(trunc64((double(a.position.y) - double(p.y)) * double(0.33333334f)), 0, 30);
    }
    int32_t cover() {
        // Nearer than three units the point that coverAgainst aims its lines at would lie beyond
        // the attacker, so cover counts as none and its four searches are spared.
        if (!e.isAlive() || combat_detail::length(a.position, e.position) < 3.0) return 0;
        return combat_detail::coverAgainst(world, e, a.position);
    }
    int32_t size() const {
        const MapBox& b = e.bounds;
        // Bounds are in quarter units, so 81 is a count of quarter-unit cells: a box of 4 by 4 by
        // 6 has 96 and earns 15, one of 4 by 4 by 5 has 80 and earns nothing.
        const int64_t volume = (int64_t(b.y1) - b.y0) * (int64_t(b.x1) - b.x0) * (int64_t(b.z1) - b.z0);
        return volume > 81 ? 15 : 0;
    }
    int32_t darkness() const {
        // The flag on either side is enough to cancel the darkness term.
        if (at.oTraits[16] || e.currentAttributes().oTraits[16]) return 0;
        if (w.weaponPerk() == "Night Scope") return 0;
        // A rank of nightVision counts as 0.2 more light: a level of 0.5 gives 25, and with one
        // rank 0.7 gives 10. The sum is rounded to float but compared with double limits, and the
        // floats nearest 0.4, 0.6 and 0.8 lie slightly above them, so a light exactly at a limit
        // falls in the brighter band.
        const float light = float(double(world.lightLevel) + 0.2 * at.perks[Perks::nightVision]);
        if (double(light) <= 0.4) return 40;
        if (double(light) <= 0.6) return 25;
        if (double(light) <= 0.8) return 10;
        return 0;
    }
    int32_t difficulty() const {
        // The adjustments of 0.2, -0.2 and -0.5 become 8, -8 and -20 points, with the sign turned
        // when the sides are swapped.
        return int32_t(trunc64(40.0 * double(combat_detail::difficultyAdjustment(world, a, e))));
    }
    // The blinded and winded part of the attacker's state, after the arms.
    int32_t attackerCondition() const {
        int32_t p = 0;
        if (a.isBlind(false)) p += 50;
        // Winded and concussed together still count 30 once, so the result is at most 80.
        if (a.isWinded(false) || a.isConcussed(false)) p += 30;
        return p;
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// Shared helpers of the rule files

namespace combat_detail {

double fraction(World& world) { return double(world.randomState.draw()) * double(Random::factor); }

double uniform(World& world, double a, double b) { return a + (b - a) * fraction(world); }

int32_t percentile(World& world) { return int32_t(uniform(world, 0.0, 100.0)); }

// The pointer is dereferenced as it comes, so the lookup has to yield an entity for whatever
// handle is passed; vehicleMoving resolves before it looks at the index.
Entity& resolve(World& world, EntityHandle& handle) { return *world.entityFromHandle(handle); }

double length(const Vec3& a, const Vec3& b) {
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y, dz = double(a.z) - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

LineOfFire scanLine(World& world, const Integer3& from, const Integer3& to, Entity* skipA, Entity* skipB) {
    BlockSearch search;
    const uint32_t stamp = search.begin();
    // The two ends of the line carry this search's stamp before it runs, which is how they are
    // left out of it. The stamp comes from begin, so the order begin, stamp, search has to hold.
    if (skipA) skipA->visitStamp = stamp;
    if (skipB) skipB->visitStamp = stamp;
    search.boxMode = 0;
    // The 1 is added in 64 bits and clamped back, so an end point at INT32_MAX does not overflow.
    const int32_t bx = clampToInt32(int64_t(to.x) + 1), by = clampToInt32(int64_t(to.y) + 1),
                  bz = clampToInt32(int64_t(to.z) + 1);
    search.box = MapBox{std::min(from.x, bx), std::min(from.y, by), std::min(from.z, bz),
                        std::max(from.x, bx), std::max(from.y, by), std::max(from.z, bz)};
    search.segment = Line{from.x, from.y, from.z, to.x, to.y, to.z};
    world.map.search(search);
    return LineOfFire{search.found != 0, search.counter};
}

// Runs four lines from the target's box to one point near it and scores how many are crossed. The
// integer division gives 0, 7, 15, 22 or 30 for none to four crossed lines.
int32_t coverAgainst(World& world, Entity& target, const Vec3& from) {
    // Q: three units from the target towards the other point.
    const double dx = double(from.x) - target.position.x, dy = double(from.y) - target.position.y,
                 dz = double(from.z) - target.position.z;
    const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Written as a negation so that a NaN length is caught along with zero, before the divisions
    // by len.
    if (!(len > 0.0)) return 0;
    const Integer3 q{truncToInt32((double(target.position.x) + 3.0 * dx / len) * 4.0),
                     truncToInt32((double(target.position.y) + 3.0 * dy / len) * 4.0),
                     truncToInt32((double(target.position.z) + 3.0 * dz / len) * 4.0)};
    const MapBox& b = target.bounds;
    const int32_t cx = int32_t((int64_t(b.x0) + b.x1) / 2), cz = int32_t((int64_t(b.z0) + b.z1) / 2);
    const int32_t h = int32_t((int64_t(b.y1) - b.y0) / 3);
    // Two starts lie at the foot of the box, one quarter unit outside it, and two on its centre
    // line at one and two thirds of its height: a box from y 0 to 6 has h 2 and starts at 2 and 4.
    const Integer3 starts[4] = {
        {clampToInt32(int64_t(b.x0) - 1), b.y0, clampToInt32(int64_t(b.z0) - 1)},
        {clampToInt32(int64_t(b.x1) + 1), b.y0, clampToInt32(int64_t(b.z0) - 1)},
        {cx, clampToInt32(int64_t(b.y0) + h), cz},
        {cx, clampToInt32(int64_t(b.y0) + 2 * int64_t(h)), cz},
    };
    int32_t crossed = 0;
    for (const Integer3& s : starts) {
        LineSearch search;
        // Each line is a search of its own with a new stamp, so the target is stamped again in
        // every pass; otherwise its own box could count as its cover.
        target.visitStamp = search.begin();
        search.boxMode = 0;
        search.box = MapBox{std::min(s.x, q.x), std::min(s.y, q.y), std::min(s.z, q.z),
                            clampToInt32(int64_t(std::max(s.x, q.x)) + 1), clampToInt32(int64_t(std::max(s.y, q.y)) + 1),
                            clampToInt32(int64_t(std::max(s.z, q.z)) + 1)};
        search.segment = Line{s.x, s.y, s.z, q.x, q.y, q.z};
        world.map.search(search);
        if (search.found) ++crossed;
    }
    return crossed * 30 / 4;
}

// Measures the angle at a between the directions to b and c as a fraction of a half turn: 0 when
// they agree, 0.5 at a right angle, 1 when they are opposite.
double arcFraction(const Vec3& a, const Vec3& b, const Vec3& c) {
    const double ux = double(b.x) - a.x, uy = double(b.y) - a.y, uz = double(b.z) - a.z;
    const double vx = double(c.x) - a.x, vy = double(c.y) - a.y, vz = double(c.z) - a.z;
    const double lu = std::sqrt(ux * ux + uy * uy + uz * uz), lv = std::sqrt(vx * vx + vy * vy + vz * vz);
    // A point that coincides with a has no direction and is treated as straight ahead, which also
    // keeps the division below from dividing by zero.
    if (lu == 0.0 || lv == 0.0) return 0.0;
    const double cosine = (ux * vx + uy * vy + uz * vz) / (lu * lv);
    // acos is defined from -1 to 1; a cosine that rounding pushes outside, or NaN, answers 0.
    if (!(cosine >= -1.0 && cosine <= 1.0)) return 0.0;
    return std::fabs(dmath::acos(cosine)) / 3.14159265358979323846;
}

// Compares the target's facing with the direction from attacker to target; less than a quarter
// turn between them means the target looks away. Facing along +x at x 5 with the attacker at x 0
// gives cosine 1, angle 0 and true.
bool fromBehind(const Entity& attacker, const Entity& target) {
    const Vec3 facing = target.facing();
    const double dx = double(target.position.x) - attacker.position.x,
                 dy = double(target.position.y) - attacker.position.y,
                 dz = double(target.position.z) - attacker.position.z;
    const double lf = std::sqrt(double(facing.x) * facing.x + double(facing.y) * facing.y + double(facing.z) * facing.z);
    const double ld = std::sqrt(dx * dx + dy * dy + dz * dz);
    const double cosine = (facing.x * dx + facing.y * dy + facing.z * dz) / (lf * ld);
    // A zero facing or a shared position divides 0 by 0; the NaN fails this range test and counts
    // as from behind.
    if (!(cosine >= -1.0 && cosine <= 1.0)) return true;
    return dmath::acos(cosine) < 3.14159265358979323846 / 2.0;
}

float targetDistance(Entity& attacker, Entity& target, const Vec3& aim) {
    // A living target is measured between the two footprints; anything else is measured to the aim
    // point, not to its own position.
    return target.isAlive() ? Combat::entityDistance(attacker, target) : Combat::pointDistance(attacker, aim);
}

float difficultyAdjustment(World& world, const Entity& attacker, const Entity& target) {
    float d = 0.0f;
    switch (options.game.difficulty) {
    case 0: d = 0.2f; break;
    case 2: d = -0.2f; break;
    case 3: d = -0.5f; break;
    default: break;
    }
    const Player* pa = world.player(attacker.playerIndex);
    const Player* pt = world.player(target.playerIndex);
    // An adjustment needs both players and one side in squad mode against the other in controller
    // mode; other pairings give 0. The table above is written for the squad side attacking, so the
    // opposite case turns the sign.
    if (!pa || !pt) return 0.0f;
    if (pa->isSquadMode() && pt->isControllerMode()) return d;
    if (pa->isControllerMode() && pt->isSquadMode()) return -d;
    return 0.0f;
}

}  // namespace combat_detail

using namespace combat_detail;

// ---------------------------------------------------------------------------
// The attack check record and skill rolls

void AttackCheck::write(BOStream& out) const { out << chance << rawChance << failureBits; }

int32_t Skills::clampChance(int64_t chance) {
    return int32_t(std::clamp<int64_t>(chance, int64_t(INT32_MIN) + 100, INT32_MAX));
}

RollResult Skills::roll(const Entity& actor, int64_t wideChance, int32_t criticalBonus) {
    if (!theWorld) {
        // Rolls belong to a running mission; without one nothing is drawn.
        MV_WARNING("Skills::roll without a World");
        // A margin of -1 without flags reads as an ordinary failure.
        return RollResult{-1, 0};
    }
    int32_t chance = clampChance(wideChance);
    const int32_t d = skillPercentile(*theWorld);
    // With chance 120 a draw of 97 lowers the chance to 95 and leaves a margin of -2, a failure; a
    // draw of 90 leaves the chance alone and gives a margin of 30.
    if (chance > 95 && d > 95) chance = 95;
    return Combat::rollResult(actor, wrapSub(chance, d), criticalBonus);
}

RollResult Combat::rollResult(const Entity& actor, int32_t margin, int32_t bonus) {
    RollResult result;
    result.margin = margin;
    if (!theWorld) {
        MV_WARNING("Combat::rollResult without a World");
        return result;
    }
    // Drawn before the outcome is looked at, so the early returns below advance the generator as
    // far as the other paths do.
    const int32_t d2 = skillPercentile(*theWorld);
    if (margin >= 0) {
        result.flags = RollResult::Success;
        // A margin of 35 with a bonus of 5 is critical on a draw of 8 or less, 3 from the margin
        // and 5 from the bonus.
        if (d2 <= wrapAdd(margin / 10, bonus)) result.flags |= RollResult::Critical;
        return result;
    }
    const OTraits& traits = actor.currentAttributes().oTraits;
    // An actor with race30 but not race25 cannot fail critically, and the World's switch below
    // rules it out for everyone.
    if (traits[OTraits::race30] && !traits[OTraits::race25]) return result;
    if (!theWorld->criticalFailures) return result;
    // The margin is negative here, so a worse miss raises h while a bonus lowers it: margin -30
    // and bonus 5 give 1 + 3 - 1 = 3. With jinxed or race18 it is doubled to 6 and held between 5
    // and 25, so such an actor has at least 5 draws in 100 that fail critically.
    int64_t h = 1 - margin / 10 - bonus / 5;
    if (traits[OTraits::jinxed] || traits[OTraits::race18]) h = std::max<int64_t>(5, std::min<int64_t>(2 * h, 25));
    if (d2 <= h) result.flags = RollResult::Critical;
    return result;
}

// ---------------------------------------------------------------------------
// Geometry

float Combat::footprintRadius(const Entity& e) {
    const MapBox& b = e.bounds;
    // One 0.25 turns quarter units into units, the other makes the sum of two sides the average
    // half side: a footprint of 4 by 4 gives a radius of 0.5.
    return float(double((int64_t(b.x1) - b.x0) + (int64_t(b.z1) - b.z0)) * 0.25 * 0.25);
}

Vec3 Combat::eyePoint(const Entity& e) {
    Vec3 eye = e.position;
    // The eyes are at 0.95 of the box height above the position: a box 8 quarter units high is 2
    // units, which adds 1.9.
    eye.y = float(double(eye.y) + double(int64_t(e.bounds.y1) - e.bounds.y0) * 0.25 * 0.95);
    return eye;
}

bool Combat::isReadySequence(const String& name) {
    static const char* const ready[] = {"Armed", "Fidget", "Breathe", "Run", "Walk"};
    for (const char* r : ready)
        if (name == r) return true;
    return false;
}

float Combat::entityDistance(const Entity& a, const Entity& t) {
    const double c = length(t.position, a.position);
    // Exactly 0 is answered for coinciding positions alone; footprints that touch or overlap give
    // 0.001, so the result is never negative. Centres 3 apart with radii of 0.5 each give 2.
    if (c == 0.0) return 0.0f;
    const double d = c - footprintRadius(a) - footprintRadius(t);
    return d <= 0.001 ? 0.001f : float(d);
}

float Combat::pointDistance(const Entity& a, const Vec3& p) {
    // An aim point of exactly 0, 0, 0 counts as distance 0 wherever the entity is. For other
    // points the absolute value keeps one inside the footprint from going negative: 0.2 from the
    // centre of a radius of 0.5 gives 0.3.
    if (p.x == 0.0f && p.y == 0.0f && p.z == 0.0f) return 0.0f;
    return float(std::fabs(length(a.position, p) - footprintRadius(a)));
}

Integer3 Combat::searchPoint(const Vec3& p) {
    // Map boxes and search lines are in quarter units, so a position is scaled by 4 and cut toward
    // zero: 1.3 becomes 5.
    return Integer3{truncToInt32(double(p.x) * 4.0), truncToInt32(double(p.y) * 4.0), truncToInt32(double(p.z) * 4.0)};
}

// ---------------------------------------------------------------------------
// The attack check and the hit chances

namespace {

// The check, with the count of the block search for the obstruction term.
AttackCheck checkWithCount(World& world, Entity& a, Entity& t, const Vec3& p, Entity& w, bool allowBusy,
                           bool pointAttack, int32_t* count) {
    const bool alive = t.isAlive();
    const float d = alive ? Combat::entityDistance(a, t) : Combat::pointDistance(a, p);
    // Scanned even for a point attack, where the blocked result is ignored, because the chance
    // functions need the count.
    const LineOfFire line = attackLine(world, a, t, p);
    if (count) *count = line.count;

    AttackCheck c;
    const WeaponMode& mode = w.currentMode();
    setBit(c, AttackCheck::blocked, !pointAttack && line.blocked);
    // Only what lived is dead: a chest, a door or an item on the ground is no
    // target at all (the player read "already dead" of a chest).
    const bool lifeless = !pointAttack && !alive;
    setBit(c, AttackCheck::targetDead, lifeless && t.isActor());
    setBit(c, AttackCheck::badWeapon, !w.isWeapon() || !mode.enable || a.canUseItem(w.selfHandle).flags != 0);
    setBit(c, AttackCheck::noAmmunition, !w.hasAmmo());
    // A cost equal to the points left is allowed, as is a distance equal to the range further
    // down.
    setBit(c, AttackCheck::notEnoughActionPoints, double(float(w.actionCost(a.selfHandle))) > double(a.actionPoints()));
    // A lifeless thing that is no actor is reported here and a lifeless actor as targetDead, so
    // the two bits separate the cases. A point attack sets neither for lack of life.
    setBit(c, AttackCheck::badTarget, &t == &a || &t == &w || (lifeless && !t.isActor()));
    // allowBusy waives the test of the current animation but not the one for climbing. The chance
    // functions pass true, so a chance can be shown in the middle of another animation.
    setBit(c, AttackCheck::badSequence, a.isClimbing() || (!allowBusy && !Combat::isReadySequence(a.currentAnimation())));
    setBit(c, AttackCheck::outOfRange, double(w.attackRange(a.selfHandle)) < double(d));
    // One crippled arm does not forbid the attack; chanceToHit charges 20 points for it instead.
    setBit(c, AttackCheck::tooInjured, armsInjured(a, true) || a.isUnconscious());
    return c;
}

}  // namespace

LineOfFire combat_detail::attackLine(World& world, Entity& a, Entity& t, const Vec3& p) {
    const Integer3 from = Combat::searchPoint(Combat::eyePoint(a));
    // A living target is aimed at its eyes, anything else 0.25 above the aim point, which is one
    // step in search coordinates.
    const Integer3 to =
        Combat::searchPoint(t.isAlive() ? Combat::eyePoint(t) : Vec3(p.x, float(double(p.y) + 0.25), p.z));
    return scanLine(world, from, to, &a, &t);
}

AttackCheck Combat::checkAttack(Entity& attacker, Entity& target, const Vec3& aim, Entity& weapon,
                                const String& /*location*/, bool allowBusy, bool pointAttack) {
    if (!theWorld) return AttackCheck::refusal();
    return checkWithCount(*theWorld, attacker, target, aim, weapon, allowBusy, pointAttack, nullptr);
}

AttackCheck Combat::chanceToHit(Entity& a, Entity& t, const Vec3& p, Entity& w, const String& location) {
    if (!theWorld) return AttackCheck::refusal();
    World& world = *theWorld;
    const bool alive = t.isAlive();
    int32_t count = 0;
    // A target that is not alive is checked as a point attack, so neither a blocked line nor its
    // lack of life sets a failure bit here.
    AttackCheck check = checkWithCount(world, a, t, p, w, true, !alive, &count);
    const WeaponMode& mode = w.currentMode();
    // The arc is tested only while the bit is clear, since setBit with a false verdict would erase
    // an outOfRange found by the check.
    if (!(check.failureBits & AttackCheck::outOfRange))
        setBit(check, AttackCheck::outOfRange, outsideArc(arcFraction(a.position, t.position, p), mode.spread));

    Terms terms{a, t, p, w, world};
    const Attributes& at = terms.at;
    // The limits below apply to this scaled distance, so r below 6 means less than 4 units.
    const double r = 1.5 * double(targetDistance(a, t, p));

    // Perception 6 with the factor 2 reaches 12, so an r of 15 costs 4 * 3 = 12 points; a
    // sharpshooter rank counts as two points of perception. Long and Scoped weapons reach further,
    // but inside 6 and 10 their factor is 0 and the whole of r is charged: a Long weapon at r 5
    // loses 20.
    double m = 2.0;
    if (mode.rangeClass == "Long") m = r < 6.0 ? 0.0 : 4.0;
    else if (mode.rangeClass == "Scoped") m = r < 10.0 ? 0.0 : 5.0;
    const double reach = m * (double(at.stats[Stats::perception]) + 2.0 * double(at.perks[Perks::sharpshooter]));
    const int64_t range = std::max<int64_t>(0, trunc64(4.0 * (r - reach)));
    // Four counted obstructions already reach the limit of 20.
    const int64_t obstruction = std::min<int64_t>(5 * int64_t(count), 20);
    const int64_t trait = at.oTraits[24] ? 15 : 0;
    const int64_t vehicle = terms.vehicleMoving() && !at.perks[Perks::gunner] ? 10 : 0;
    const int64_t height = terms.height();
    const int64_t cover = terms.cover();
    const int64_t accuracy = mode.accuracyBonus;
    const int64_t armour = alive ? 15 : t.currentAttributes().derived[Derived::armorClass];
    const int64_t prone = r < 2.0 && t.isProne() ? 20 : 0;
    const int64_t locationPenalty = Tables::bodyLocationPenalty(location);
    const int64_t size = terms.size();
    const int64_t darkness = terms.darkness();

    int64_t targetState = 0;
    // Immobility replaces the crippled-leg amount rather than adding to it, while winded or
    // concussed adds 10 once to either, so a target's state gives at most 50.
    if (t.isImmobile(false)) targetState = 40;
    else if (t.isCrippledRightLeg(false) || t.isCrippledLeftLeg(false)) targetState = 20;
    if (t.isWinded(false) || t.isConcussed(false)) targetState += 10;

    if (a.isImmobile(false)) a.say("Immobile attacker not allowed?!");
    const int64_t attackerState = (armsInjured(a, false) ? 20 : 0) + terms.attackerCondition();
    const int64_t difficulty = terms.difficulty();
    const int64_t close = r < 5.0 ? 30 : 0;

    // The terms are summed in 64 bits, so large skills or bonuses from data cannot overflow before
    // finish caps the chance at 95.
    const int64_t sum = close - attackerState - darkness - locationPenalty - armour - cover - vehicle - obstruction -
                        range + difficulty + targetState + size + prone + accuracy + height + trait + terms.skill();
    return finish(sum, 95, check.failureBits);
}

AttackCheck Combat::hitChance(Entity& attacker, Entity& target) {
    if (!theWorld) return AttackCheck::refusal();
    EntityHandle h = attacker.activeWeapon();
    Entity& weapon = resolve(*theWorld, h);
    // Aiming at the target's own position makes the arc 0, so the spread never puts the target out
    // of range here.
    return chanceToHit(attacker, target, target.position, weapon, String());
}

AttackCheck Combat::strayHitChance(Entity& a, const Vec3& p, Entity& b, Entity& w) {
    if (!theWorld) return AttackCheck::refusal();
    World& world = *theWorld;
    const bool alive = b.isAlive();
    int32_t count = 0;
    AttackCheck check = checkWithCount(world, a, b, p, w, true, !alive, &count);
    const WeaponMode& mode = w.currentMode();

    // The shortfall from 100 is charged instead of the skill being added: a skill of 80 costs 20,
    // and one above 100 earns points.
    const int64_t skillGap = 100 - int64_t(a.currentAttributes().skills.value(mode.weaponSkill));
    const double l = double(targetDistance(a, b, p));
    const double d = length(a.position, p);
    // l is the distance to the entity judged, d the distance to the aim point and f the arc
    // between the two directions.
    const double f = arcFraction(a.position, b.position, p);
    if (!(check.failureBits & AttackCheck::outOfRange))
        setBit(check, AttackCheck::outOfRange, outsideArc(f, mode.spread));
    // Spares an entity with a positive relation that is not standing, when it is about as far off
    // as the aim point and nearer than the square root of 6, about 2.45 units. Marking it
    // outOfRange is how it is left out.
    if (std::fabs(l - d) < 3.0 && a.relationTo(b.selfHandle) > 0 && !b.isStanding()) {
        const double e = Combat::entityDistance(a, b);
        if (e * e < 6.0) setBit(check, AttackCheck::outOfRange, true);
    }
    // An aim at the attacker's own position has no line to spread along.
    if (!(check.failureBits & AttackCheck::outOfRange) && (2.0 * d < l || d == 0.0))
        setBit(check, AttackCheck::outOfRange, true);
    int64_t line = 0;
    if (d > 0.0) {
        // An entity 15 away with the aim at 10 has ratio 0.5, and f 0.1 then gives 49 points. One
        // no farther than the aim takes ratio 1, and within 2 units the ratio is not used. The
        // enclosing test on d keeps this from dividing by zero.
        const double ratio = l > d ? (l - d) / d : 1.0;
        line = l > 2.0 ? trunc64(100.0 * (1.0 - f * f) * ratio) : trunc64(100.0 * (1.0 - f));
    }

    Terms terms{a, b, p, w, world};
    const Attributes& at = terms.at;
    const int64_t obstruction = std::min<int64_t>(5 * int64_t(count), 20);
    const int64_t trait = at.oTraits[24] ? 15 : 0;
    const int64_t vehicle = terms.vehicleMoving() ? 15 : 0;
    const int64_t accuracy = mode.accuracyBonus;
    const int64_t armour = b.currentAttributes().derived[Derived::armorClass];
    const int64_t prone = l < 2.0 && b.isProne() ? 20 : 0;
    const int64_t attackerState =
        (armsInjured(a, true) ? 80 : armsInjured(a, false) ? 20 : 0) + terms.attackerCondition();
    const int64_t close = l < 5.0 ? 30 : 0;

    const int64_t sum = close - Tables::bodyLocationPenalty(String()) - prone - armour - accuracy - terms.cover() - vehicle -
                        trait - obstruction - skillGap + terms.difficulty() + attackerState + terms.darkness() +
                        terms.size() + terms.height() + line;
    // An entity that was not aimed at is hit with at most 40 percent, against 95 for the target
    // itself.
    return finish(sum, 40, check.failureBits);
}

AttackCheck Combat::sprayHitChance(Entity& a, const Vec3& p, Entity& e, Entity& w) {
    if (!theWorld) return AttackCheck::refusal();
    AttackCheck check = checkWithCount(*theWorld, a, e, p, w, true, !e.isAlive(), nullptr);
    const double f = arcFraction(a.position, e.position, p);
    const double dist = Combat::entityDistance(a, e);
    if (a.relationTo(e.selfHandle) > 0 && !e.isStanding() && dist * dist < 6.0)
        setBit(check, AttackCheck::outOfRange, true);
    // The limit is the Spray arc whatever the weapon's spread says. As in the other chance
    // functions, a bit already set has to be kept.
    if (!(check.failureBits & AttackCheck::outOfRange)) setBit(check, AttackCheck::outOfRange, f > 0.33);
    // Unlike the other chance functions this one answers a chance of 0 as soon as any failure bit
    // is set.
    if (check.failureBits) return AttackCheck{0, 0, check.failureBits};
    // Runs the check a second time, and the bits returned are the ones from that run, whose arc
    // test does follow the weapon's spread.
    AttackCheck r = chanceToHit(a, e, p, w, String());
    // Only chance is lowered to 70; rawChance still holds the sum before any cap.
    if (r.chance > 70) r.chance = 70;
    return r;
}
