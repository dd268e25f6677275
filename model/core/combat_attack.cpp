// The resolution of an attack by its fire mode, the damage of its hits and
// the critical hits and fumbles. The draw order is part of the rules: the
// critical-failure roll (and its four severity draws), then the fire mode's
// rolls in list order, each hit's critical roll and one draw per round.
#include <algorithm>
#include <cmath>
#include <vector>

#include "model/core/action_result.h"
#include "model/core/combat.h"
#include "model/core/combat_internal.h"
#include "model/core/messages.h"
#include "model/core/tables.h"
#include "model/entity/ai/base_ai_util.h"
#include "model/entity/entity.h"
#include "model/entity/entity_registry.h"
#include "model/entity/usable/weapon_mode.h"
#include "model/world/world.h"
#include "morvane/core/log.h"

using namespace combat_detail;

namespace {

// Drops the fraction toward zero, so -3.7 gives -3. NaN becomes 0 and huge values are pinned at
// 9.0e18 first, because casting a double that does not fit int64_t is undefined behaviour.
int64_t trunc64(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9.0e18) return INT64_C(9000000000000000000);
    if (v <= -9.0e18) return -INT64_C(9000000000000000000);
    return int64_t(v);
}

int64_t clamp64(int64_t v, int64_t lo, int64_t hi) { return std::min(std::max(v, lo), hi); }

// Both casts are unchecked, so the object passed in must really be an Entity.
Entity& entityOf(MapObjectCore* object) { return static_cast<Entity&>(static_cast<MapEntity&>(*object)); }

bool isZero(const Vec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// The three entities of a message, stale handles cleared on reading.
struct Parties {
    // The references are bound once, from the handles the message holds at construction. Changing
    // m.target afterwards does not move them, so code that retargets a message works on a copy and
    // lets the callee build its own Parties.
    Entity& attacker;
    Entity& target;
    Entity& weapon;
    explicit Parties(World& world, CombatMessage& m)
        : attacker(resolve(world, m.attacker)), target(resolve(world, m.target)), weapon(resolve(world, m.weapon)) {}
};

// Hands one entity of a spreading fire mode its own message with its hits;
// answers whether it was struck. Nothing struck is a miss for its reaction.
bool deliver(CombatMessage& m, Entity& e, int32_t hits, float factor) {
    // The copy keeps one entity's target, aim point, critical bits and damage amount from leaking
    // into the message of the next.
    CombatMessage per = m;
    per.target = e.selfHandle;
    per.aimPoint = e.position;
    per.rounds = hits;
    // With no hits areaDamage is not called, so no critical or damage draws are made. With a blast
    // weapon it can still answer 0 when the burst strikes nobody, and that counts as a miss too.
    if (hits > 0 && Combat::areaDamage(per, factor) != 0) return true;
    e.onAttacked(m);
    return false;
}

// The hits of k percentile rolls against the chance.
int32_t rollHits(World& world, int64_t k, int64_t chance) {
    // A hit needs a roll strictly below the chance: at 40, a 39 hits and a 40 misses. All k rolls
    // are drawn even at chance 0, so the number of draws depends on k alone.
    int32_t hits = 0;
    for (int64_t i = 0; i < k; ++i)
        if (chance - percentile(world) > 0) ++hits;
    return hits;
}

// The burst and the spray: shares of the rounds by chance, the shooter's
// miss weight taking its own share of the misses.
void spreadAttack(World& world, CombatMessage& m, bool spray) {
    Parties p(world, m);
    if (!p.attacker.isAlive() || !p.weapon.isWeapon()) return;
    SphereSearch list = findEntitiesInRadius(p.attacker, p.weapon, m.aimPoint, String(spray ? "Spray" : "Burst"));
    const int64_t skill = p.attacker.currentAttributes().skills.value(p.weapon.currentMode().weaponSkill);
    // The miss weight joins the divisor of the shares. Skill 60 with two entities at 50 and 30
    // gives 40 + 50 + 30 = 120; of 10 rounds the first gets trunc(4.17 + 0.5) = 4, the second 3,
    // and the last 3 go to nobody.
    int64_t total = skill < 100 ? 100 - skill : 0;

    struct Pick {
        Entity* entity;
        int64_t chance;
    };
    // The chances are gathered before anything is rolled, because each share divides by the
    // complete total. The second pass then rolls in list order.
    std::vector<Pick> picks;
    const bool targetAlive = p.target.isAlive();
    for (MapObjectCore* hit : list.hits) {
        Entity& e = entityOf(hit);
        // Only the burst filters out the shooter here; a spray treats a listed shooter like anyone
        // else.
        if (!e.isAlive() || (!spray && &e == &p.attacker)) continue;
        AttackCheck r;
        // In a burst the living target gets the full aimed chance and bystanders the smaller stray
        // chance. When the target is not alive, everyone listed is rated with the aimed chance.
        if (spray) r = Combat::sprayHitChance(p.attacker, m.aimPoint, e, p.weapon);
        else if (!targetAlive || &e == &p.target) r = Combat::chanceToHit(p.attacker, e, m.aimPoint, p.weapon, String());
        else r = Combat::strayHitChance(p.attacker, m.aimPoint, e, p.weapon);
        if (r.failureBits) continue;
        picks.push_back({&e, r.chance});
        total += r.chance;
    }
    if (spray && total < 1) {
        m.rounds = 0;
        return;
    }
    int64_t remaining = m.rounds;
    bool struck = false;
    for (const Pick& pick : picks) {
        if (remaining < 1) break;
        // The cap applies to the share and the rolls but not to the total. A lone entity at 95
        // before a shooter of skill 100 gets trunc(70 * 10 / 95 + 0.5) = 7 of 10 rounds, each
        // rolled at 70.
        const int64_t c = std::min<int64_t>(pick.chance, 70);
        // A total of 0 (every chance 0, a shooter of skill 100 or more)
        // gives each entity one round instead of dividing by it.
        int64_t k = total == 0 ? 1 : trunc64(double(c) * double(m.rounds) / double(total) + 0.5);
        // Even a tiny share is worth one round, so the rounds can run out before the list does;
        // entities late in the list then get none. The check at the top of the loop ensures that
        // one round is left to give.
        k = std::max<int64_t>(std::min(k, remaining), 1);
        remaining -= k;
        if (deliver(m, *pick.entity, rollHits(world, k, c), 1.0f)) struck = true;
    }
    // The message must keep its full round count until here, since every share above is computed
    // from it.
    if (!struck) m.rounds = 0;
}

// The critical decision of a hit: a critical-chance roll (with the slayer's
// and the sniper's second chances), then the severity.
void criticalDecision(World& world, CombatMessage& m, Entity& a, Entity& w, Entity& t) {
    const WeaponMode& mode = w.currentMode();
    const Attributes& at = a.currentAttributes();
    const int32_t skill = at.skills.value(mode.weaponSkill);
    // A positive score is a critical hit, and its size later raises the severity. The percentile
    // is drawn even when the chance is 0, as it is for a target that is not an actor.
    int64_t score =
        Combat::criticalChance(a, w, t, mode.criticalChance, skill, Tables::bodyLocationName(m.location)) - percentile(world);
    if (score <= 0) {
        // The new score is drawn from 1 to 100 and so is positive: with this perk a failed roll in
        // a hand-to-hand mode still becomes a critical hit. The sniper's redraw below depends on a
        // luck check first.
        if (at.perks[Perks::slayer] && mode.rangeClass == "Hand2Hand") score = trunc64(uniform(world, 1.0, 100.0));
        if (at.perks[Perks::sniper] && (mode.rangeClass == "Long" || mode.rangeClass == "Scoped") &&
            a.skillCheck(String("luck"), 0))
            score = trunc64(uniform(world, 1.0, 100.0));
    }
    if (score <= 0) return;
    // A score of 10 draws the first part from 1 to 11 and adds 0 to 100, so 4.0 + 60.5 gives
    // severity 64. betterCriticals makes that 76, and only then does heavyHanded redraw between 1
    // and the result. Swapping the two perks would change the outcome for an attacker with both.
    const double first = uniform(world, 1.0, double(score + 1));
    int64_t severity = trunc64(first + uniform(world, 0.0, 100.0));
    if (at.perks[Perks::betterCriticals]) severity = trunc64(1.2 * double(severity));
    if (at.oTraits[OTraits::heavyHanded]) severity = trunc64(uniform(world, 1.0, double(severity)));
    Combat::criticalRoll(m.critical, m.location, int32_t(clamp64(severity, 1, 100)));
}

// Leaves a bit standing only when its effect took, so that the record ends up listing what
// happened. Hit effects are 16 bits wide and fumble effects 8, and a non-const reference cannot
// bind across widths, hence the two overloads.
void clearUnless(uint16_t& bits, uint16_t bit, bool took) {
    if (!took) bits = uint16_t(bits & ~bit);
}
void clearUnless(uint8_t& bits, uint8_t bit, bool took) {
    if (!took) bits = uint8_t(bits & ~bit);
}

// Bits 8 to 23 of the extra phrase bits carry the amount the appliers report.
void storeAmount(CriticalRecord& record, int32_t amount) {
    // The old amount is cleared before the new one is merged, and phrase bits outside the field
    // survive. An amount wider than the mask loses its high bits.
    record.extraEffects = (record.extraEffects & ~(CriticalRecord::extraCountMask << CriticalRecord::extraCountShift)) |
                          ((uint32_t(amount) & CriticalRecord::extraCountMask) << CriticalRecord::extraCountShift);
}

}  // namespace

// ---------------------------------------------------------------------------
// Resolution

void Combat::resolveAttack(CombatMessage& m, const String& spread) {
    if (!theWorld) {
        MV_WARNING("Combat::resolveAttack without a World");
        return;
    }
    World& world = *theWorld;
    // Does nothing unless the game is set to turns and still in real time.
    world.startCombat();
    // A message with no rounds or a negative count still fires one, and the upper bound limits the
    // per-round loops and their draws.
    m.rounds = int32_t(clamp64(m.rounds, 1, 500));
    Parties p(world, m);
    // Index 0 means no target, in which case the caller's aim point stands. The test must follow
    // the construction of Parties, which clears a stale handle.
    if (m.target.index != 0) m.aimPoint = p.target.position;

    const OTraits& traits = p.attacker.currentAttributes().oTraits;
    // The chance of a critical failure in percent: luck 5 gives trunc(3.5) = 3, luck 10 gives 1,
    // and luck 1 gives 5, clamped to 4. Jinxing by either side turns 1, 2, 3 and 4 into 5, 5, 6
    // and 8.
    int64_t f = clamp64(trunc64(6.0 - 0.5 * double(p.attacker.currentAttributes().stats[Stats::luck])), 1, 4);
    if (traits[OTraits::jinxed] || p.target.currentAttributes().oTraits[OTraits::jinxed] || traits[OTraits::race18])
        f = clamp64(2 * f, 5, 25);
    if (traits[OTraits::race30] && !traits[OTraits::race25]) f = 0;
    // Drawn for vehicles too, although they ignore the result, and also when the chance is 0, so
    // the generator advances the same way in each case.
    const int64_t margin = f - percentile(world);
    if (spread != "vehicle" && margin > 0) {
        // The first severity feeds the range of the second. With f = 3, 2.5 + 40.2 gives 42, and
        // the next draw then runs from 1 to 43. fumbleRoll ignores the result, but the four draws
        // must stay: without them every later random number of the fight would shift.
        const double a1 = uniform(world, 1.0, double(f + 1));
        const int64_t r1 = clamp64(trunc64(a1 + uniform(world, 0.0, 100.0)), 1, 100);
        const double a2 = uniform(world, 1.0, double(r1 + 1));
        const int64_t r2 = clamp64(trunc64(a2 + uniform(world, 0.0, 100.0)), 1, 100);
        fumbleRoll(m.critical, int32_t(r2), m.rounds > 0, p.weapon.itemType == "Unarmed");
        m.rounds = 0;
        return;
    }
    if (spread == "vehicle") vehicleAttack(m);
    else if (spread == "Burst") burstAttack(m);
    else if (spread == "Cone") coneAttack(m);
    else if (spread == "Spray") sprayAttack(m);
    else if (p.weapon.currentMode().hasProjectile) projectileAttack(m);
    else singleAttack(m);
}

// There is no hit roll. The knock-over bit is set before resolveHit, which may add a critical
// effect to it; alone it leaves the damage multiplier at 1.
void Combat::vehicleAttack(CombatMessage& m) {
    if (!theWorld) return;
    m.rounds = 1;
    m.critical.hitEffects |= CriticalRecord::knockOver;
    resolveHit(m, 1.0f);
    resolve(*theWorld, m.target).takeDamage(m);
}

void Combat::singleAttack(CombatMessage& m) {
    if (!theWorld) return;
    World& world = *theWorld;
    Parties p(world, m);
    // A shot at a bare point has nobody to roll against, so its rounds are shared out among the
    // entities found around the aim point.
    if (m.target.index == 0) {
        burstAttack(m);
        return;
    }
    const int32_t c = chanceToHit(p.attacker, p.target, m.aimPoint, p.weapon, Tables::bodyLocationName(m.location)).chance;
    // One roll decides for all rounds of the message together. It must be strictly below the
    // chance: at 60, a 59 hits and a 60 misses.
    if (c - percentile(world) > 0) {
        m.rounds = areaDamage(m, 1.0f);
    } else {
        m.rounds = 0;
        p.target.onAttacked(m);
    }
}

void Combat::projectileAttack(CombatMessage& m) {
    if (!theWorld) return;
    World& world = *theWorld;
    Parties p(world, m);
    const int64_t margin =
        int64_t(chanceToHit(p.attacker, p.target, m.aimPoint, p.weapon, Tables::bodyLocationName(m.location)).chance) -
        percentile(world);
    // An origin of (0, 0, 0) counts as not set, and the shot then starts at the shooter's eye.
    if (isZero(m.origin)) m.origin = eyePoint(p.attacker);
    // Every round flies with a collision check when something solid lies on
    // the line the attack check traced, so that it stops where it strikes.
    const bool lineBlocked = attackLine(world, p.attacker, p.target, m.aimPoint).blocked;
    // A roll equal to the chance hits here, unlike in singleAttack. The single roll covers every
    // round, but no damage is dealt in this method: each round leaves as its own CombatFX with its
    // own copy of the message.
    const bool hit = margin >= 0;
    const double dist = targetDistance(p.attacker, p.target, m.aimPoint);
    for (int32_t i = 0; i < m.rounds; ++i) {
        CombatMessage round = m;
        round.rounds = 1;
        if (!hit) {
            // A bullet that misses does nothing; a grenade bursts where it lands.
            if (p.weapon.blastRadius() == 0.0f) round.rounds = 0;
            // The worse the roll and the longer the shot, the wider the miss: failing by 20 at
            // distance 30 lands 6 units off, and 20 units is the limit. Each missed round takes
            // its own three draws, so the rounds scatter separately.
            const double deviation = std::min(double(-margin) * dist * 0.01, 20.0);
            const double u1 = fraction(world);
            const double u2 = fraction(world);
            const double len = std::sqrt(u2 * u2 + u1 * u1);
            double dx = len > 0.0 ? u2 / len : 0.0, dz = len > 0.0 ? u1 / len : 0.0;
            if (fraction(world) > 0.5) {
                dx = -dx;
                dz = -dz;
            }
            round.aimPoint = Vec3(float(double(m.aimPoint.x) + dx * deviation), m.aimPoint.y,
                                  float(double(m.aimPoint.z) + dz * deviation));
        }
        Entity* fx = entityRegistry().create(String("CombatFX"), true);
        // The scatter draws are already done at this point, so skipping the round leaves the
        // random sequence unchanged.
        if (!fx) {
            MV_WARNING("Combat::projectileAttack: no CombatFX could be made");
            continue;
        }
        fx->launch(round, lineBlocked, !hit);
    }
}

void Combat::burstAttack(CombatMessage& m) {
    if (theWorld) spreadAttack(*theWorld, m, false);
}

void Combat::sprayAttack(CombatMessage& m) {
    if (theWorld) spreadAttack(*theWorld, m, true);
}

void Combat::coneAttack(CombatMessage& m) {
    if (!theWorld) return;
    World& world = *theWorld;
    Parties p(world, m);
    if (!p.attacker.isAlive() || !p.weapon.isWeapon()) return;
    SphereSearch list = findEntitiesInRadius(p.attacker, p.weapon, m.aimPoint, String("Cone"));
    // The range sets how the damage factor falls with distance. With a range of 20 it is 2.5 at
    // the shooter, 1.5 at 10 units and 0.5 at 20.
    const double range = p.weapon.attackRange(p.attacker.selfHandle);
    bool struck = false;
    for (MapObjectCore* hit : list.hits) {
        Entity& e = entityOf(hit);
        if (!e.isAlive()) continue;
        // The cone reaches over crouching and prone friends beside the shooter.
        if (&e != &p.target && p.attacker.relationTo(e.selfHandle) > 0 && !e.isStanding()) {
            const double d = entityDistance(p.attacker, e);
            // The distance is compared squared, so the limit is about 2.45 units between the
            // footprints' edges.
            if (d * d < 6.0) continue;
        }
        const AttackCheck r = chanceToHit(p.attacker, e, m.aimPoint, p.weapon, String());
        if (r.failureBits) continue;
        // Everyone in the cone faces all the rounds, whereas a burst or spray divides them up.
        const int32_t hits = rollHits(world, m.rounds, r.chance);
        // Without a range the factor is the floor the damage rules clamp to.
        const float factor = range > 0.0 ? float(2.5 - 2.0 * length(p.attacker.position, e.position) / range) : 0.2f;
        if (deliver(m, e, hits, factor)) struck = true;
    }
    if (!struck) m.rounds = 0;
}

int32_t Combat::areaDamage(CombatMessage& m, float factor) {
    if (!theWorld) return 0;
    World& world = *theWorld;
    Parties p(world, m);
    const float radius = p.weapon.blastRadius();
    // No hit roll is made on this path, so the caller must already have rolled. The negated
    // comparison also sends a NaN radius here.
    if (!(radius > 0.0f)) {
        if (m.rounds < 1) return 0;
        resolveHit(m, factor);
        p.target.takeDamage(m);
        return m.rounds;
    }
    SphereSearch list = findEntitiesInRadius(p.attacker, p.weapon, m.aimPoint, String("Radius"));
    bool struck = false;
    for (MapObjectCore* hit : list.hits) {
        Entity& e = entityOf(hit);
        // Traps are not alive, yet the blast sets off the armed explosive ones.
        const bool trap = e.isTrap() && e.isArmed() && e.isExplosive();
        if (!e.isAlive() && !trap) continue;
        // Whoever is cut off from the burst is spared before any roll, so cover also changes how
        // many numbers are drawn.
        if (scanLine(world, searchPoint(m.aimPoint), searchPoint(eyePoint(e)), &e, nullptr).blocked) continue;
        if (trap) {
            // An armed explosive trap goes off about one time in five. It does not count as
            // struck, so a blast that reaches only traps still returns 0.
            if (fraction(world) > 0.8) e.explode();
            continue;
        }
        CombatMessage per = m;
        per.target = e.selfHandle;
        // The floor on the distance caps the factor near the centre. With radius 5 it is 1.16 at
        // 0.2 units or closer, 0.7 at half the radius and 0.2 at the edge.
        const double dist = std::max(length(m.aimPoint, e.position), 0.2);
        const float falloff = float(1.2 - dist / double(radius));
        const int32_t c = chanceToHit(p.attacker, e, m.aimPoint, p.weapon, String()).chance;
        // A roll equal to the chance hits. A miss still goes through takeDamage, with amount 0 and
        // one round.
        if (int64_t(c) - percentile(world) < 0) {
            per.amount = 0;
            per.rounds = 1;
        } else {
            resolveHit(per, float(double(falloff) * double(factor)));
            struck = true;
        }
        // Halved after all other factors, and the integer division drops the remainder: 7 becomes
        // 3.
        if (e.currentAttributes().perks[Perks::hitTheDeck]) per.amount /= 2;
        e.takeDamage(per);
    }
    return struck ? m.rounds : 0;
}

// ---------------------------------------------------------------------------
// Damage

void Combat::resolveHit(CombatMessage& m, float factor) {
    if (!theWorld) return;
    World& world = *theWorld;
    Parties p(world, m);
    Entity& a = p.attacker;
    Entity& t = p.target;
    Entity& w = p.weapon;
    if (factor >= 2.5f) factor = 2.5f;
    // Written as a negation so that a NaN factor also ends at 0.2.
    if (!(factor > 0.2f)) factor = 0.2f;
    const float lo = float(trunc64(double(w.damageMin(a.selfHandle)) * double(factor)));
    const float hi = float(trunc64(double(w.damageMax(a.selfHandle)) * double(factor)));
    const String variant = w.ammoVariant();
    const float df = Tables::ammoDamageFactor(variant), rf = Tables::ammoResistFactor(variant);
    float mult = df;

    // Cover weakens only blasts, and only for a living target at least 3 units from the aim point.
    // A cover value of 20 leaves 0.6 of the damage.
    float cf = 1.0f;
    if (w.blastRadius() > 0.0f && t.isAlive() && length(m.aimPoint, t.position) >= 3.0)
        cf = float(1.0 - double(0.02f) * double(coverAgainst(world, t, m.aimPoint)));

    // Must come before the bits are read below, because it sets them, and before the damage loop,
    // because its draws come first.
    criticalDecision(world, m, a, w, t);
    uint16_t& bits = m.critical.hitEffects;
    // A prone or crouching target closer than 2 units loses its armour even without a critical
    // roll.
    if ((t.isProne() || t.isCrouching()) && !(bits & CriticalRecord::bypassArmour) &&
        targetDistance(a, t, m.aimPoint) < 2.0f)
        bits |= CriticalRecord::bypassArmour;

    const Attributes& tt = t.currentAttributes();
    const String type = w.damageType();
    int64_t thresh = tt.derived.value(type + "Thresh");
    int64_t resist = tt.derived.value(type + "Resist");
    const WeaponMode& mode = w.currentMode();
    const Attributes& at = a.currentAttributes();
    // This doubling multiplies with the critical factor applied next, so together with
    // DoubleDamage the result is fourfold.
    if (mode.weaponSkill == "unarmed" && a.isConcealed() && at.perks[Perks::silentDeath] && fromBehind(a, t))
        mult = float(double(mult) * 2.0);
    if (bits) {
        if (bits & CriticalRecord::bypassArmour) thresh = resist = 0;
        mult = float(double(mult) * double(criticalDamageFactor(m.critical)));
    }

    // The threshold term is rounded to 32 bits once; the resistance term is not.
    const float threshTerm = float(double(thresh) * double(rf));
    // Damage already in the message is kept, and the percentage bonuses after the loop apply to it
    // as well.
    int64_t damage = m.amount;
    for (int32_t i = 0; i < m.rounds; ++i) {
        // Each step truncates, so their order matters. A raw 20 with multiplier 2 is 40; threshold
        // 4 leaves 36, and resistance 25 at resist factor 1 leaves 27. A round that armour stops
        // adds nothing and cannot reduce the total.
        const double raw = std::trunc(uniform(world, lo, hi));
        const int64_t d1 = trunc64(raw * double(mult));
        const int64_t d2 = trunc64(double(d1) - double(threshTerm));
        const int64_t d3 = trunc64(double(d2) - double(resist) * double(d2) * double(rf) * double(0.01f));
        const int64_t d4 = trunc64(double(d3) * double(cf));
        if (d4 > 0) damage += d4;
    }
    // A flat 5 per message, not per round, given even when armour stopped every round.
    if (at.perks[Perks::livingAnatomy] && tt.traits[Traits::race] >= 0) damage += 5;
    // The float 0.01 lies slightly below 0.01, so a bonus of 10 on 100 damage gives 109. A double
    // literal here would change results.
    damage = trunc64((1.0 + double(0.01f) * double(at.derived[Derived::bonusDamage])) * double(damage));
    const float d = difficultyAdjustment(world, a, t);
    if (d != 0.0f) damage = trunc64((1.0 + double(d)) * double(damage));
    m.amount = int32_t(clamp64(damage, INT32_MIN, INT32_MAX));
}

// ---------------------------------------------------------------------------
// Critical hits and fumbles

const uint8_t Combat::criticalWeights[criticalRows][criticalColumns] = {
    {25, 30, 30, 0, 0, 0, 8, 0, 2},     // "" (untargeted)
    {21, 23, 25, 10, 5, 5, 5, 5, 2},    // "Torso"
    {26, 27, 15, 15, 0, 0, 15, 0, 2},   // "Head"
    {26, 30, 5, 20, 0, 0, 15, 0, 4},    // "Eyes"
    {21, 12, 5, 15, 20, 10, 0, 15, 2},  // "Right Arm"
    {21, 12, 5, 15, 10, 20, 0, 15, 2},  // "Left Arm"
    {26, 39, 15, 15, 0, 0, 0, 0, 4},    // "Groin"
    {21, 17, 45, 15, 0, 0, 0, 0, 2},    // "Left Leg"
    {21, 17, 45, 15, 0, 0, 0, 0, 2},    // "Right Leg"
    {0, 0, 0, 35, 0, 0, 35, 0, 31},     // passed only as 9
};

int32_t Combat::criticalChance(Entity& a, Entity& w, Entity& t, int32_t modeChance, int32_t skill,
                               const String& location) {
    if (!t.isActor()) return 0;
    int64_t c = int64_t(a.currentAttributes().derived[Derived::criticalChance]) +
                Tables::bodyLocationCriticalModifier(location) + modeChance;
    if (t.isProne() && w.attackRange(a.selfHandle) < 3.0f) c += 5;
    if (fromBehind(a, t)) c += 2;
    if (a.isConcealed()) c += 5;
    // Only full tens above 100 count: skill 135 adds 3.
    if (skill > 100) c += (int64_t(skill) - 100) / 10;
    return int32_t(clamp64(c, INT32_MIN, INT32_MAX));
}

void Combat::criticalRoll(CriticalRecord& record, int32_t location, int32_t severity) {
    if (location < 0 || location > 9) {
        World::print("Invalid Body Location passed into critical roll");
        return;
    }
    static constexpr uint16_t effects[criticalColumns] = {
        CriticalRecord::bypassArmour, CriticalRecord::doubleDamage, CriticalRecord::knockOver,
        CriticalRecord::knockout,     CriticalRecord::knockout,     CriticalRecord::knockout,
        CriticalRecord::knockout,     CriticalRecord::megaDamage,   CriticalRecord::megaDamage};
    const uint8_t* row = criticalWeights[location];
    const auto walk = [&](int32_t s) {
        int32_t sum = 0;
        for (int32_t c = 0; c < criticalColumns; ++c) {
            sum += row[c];
            // Severity 50 on the Torso row passes 21 and 44 and stops at 69, KnockOver. A column
            // of weight 0 does not raise the sum, so it cannot be picked.
            if (sum > s) {
                record.hitEffects |= effects[c];
                return true;
            }
        }
        return false;
    };
    if (walk(severity) || !theWorld) return;
    // The untargeted row totals 95, so severities 95 to 100 come here, while Torso totals 101 and
    // does not reach this with 100. Drawing at most total - 1 makes the nested walk succeed, which
    // ends the recursion. Both rolls may pick the same effect, leaving one bit set.
    int32_t total = 0;
    for (int32_t c = 0; c < criticalColumns; ++c) total += row[c];
    // A severity at the row total: one effect from the upper half, one below 49.
    criticalRoll(record, location, int32_t(trunc64(uniform(*theWorld, 50.0, double(total - 1)))));
    walk(int32_t(trunc64(uniform(*theWorld, 1.0, 49.0))));
}

int32_t Combat::criticalDamageFactor(const CriticalRecord& record) {
    int64_t f = (record.hitEffects & CriticalRecord::doubleDamage) ? 2 : 1;
    if ((record.hitEffects & CriticalRecord::megaDamage) && theWorld) {
        // The cube keeps most factors low: u = 0.5 gives trunc(15.5) = 15, or 31 with
        // DoubleDamage. The number is drawn only when MegaDamage is set.
        const double u = fraction(*theWorld);
        f = trunc64((u * u * u * 100.0 + 3.0) * double(f));
    }
    return int32_t(f);
}

int32_t Combat::applyCriticalEffects(CriticalRecord& record, EntityHandle target, int32_t location) {
    if (!record.hitEffects || !theWorld) return 0;
    Entity& t = resolve(*theWorld, target);
    uint16_t& bits = record.hitEffects;
    int32_t amount = 0;
    // Nothing is knocked down here; the bit is only withdrawn when the target is already down.
    if (bits & CriticalRecord::knockOver) clearUnless(bits, CriticalRecord::knockOver, !t.isFallen());
    bool injured = false;
    if (bits & CriticalRecord::noText) {
        injured = t.injure(location).flags == 0;
        clearUnless(bits, CriticalRecord::noText, injured);
    }
    EntityHandle dropped;
    if (bits & CriticalRecord::dropWeapon) clearUnless(bits, CriticalRecord::dropWeapon, t.dropHand(1, dropped).flags == 0);
    if (bits & CriticalRecord::dropWeaponToo)
        clearUnless(bits, CriticalRecord::dropWeaponToo, t.dropHand(0, dropped).flags == 0);
    if (bits & CriticalRecord::knockout) clearUnless(bits, CriticalRecord::knockout, t.knockOut(0, 0, 0).flags == 0);
    if (bits & CriticalRecord::weaponDamage)
        clearUnless(bits, CriticalRecord::weaponDamage, t.destroyHandWeapon(t.activeHand(), amount).flags == 0);
    storeAmount(record, amount);
    // An injury names the location itself: the other extra phrases give way.
    if (injured) record.extraEffects &= ~uint32_t(0xFE);
    return amount;
}

int32_t Combat::applyFumbleEffects(CriticalRecord& record, EntityHandle attacker) {
    if (!record.fumbleEffects || !theWorld) return 0;
    World& world = *theWorld;
    Entity& a = resolve(world, attacker);
    // The weapon is looked up once, before any effect runs, so the ammunition effects act on the
    // weapon held at the start.
    EntityHandle weaponHandle = a.activeWeapon();
    Entity& w = resolve(world, weaponHandle);
    uint8_t& bits = record.fumbleEffects;
    int32_t amount = 0;
    if (bits & CriticalRecord::loseAmmo) clearUnless(bits, CriticalRecord::loseAmmo, w.consumeAmmo());
    if (bits & CriticalRecord::dropAmmo) {
        EntityHandle ammoHandle = w.unloadAmmo(a.selfHandle, false);
        Entity& ammo = resolve(world, ammoHandle);
        const int32_t count = ammoHandle.index != 0 ? ammo.quantity() : 0;
        // Without an ammunition entity, or with an empty one, nothing falls to the ground and the
        // bit is withdrawn.
        if (count == 0) clearUnless(bits, CriticalRecord::dropAmmo, false);
        else world.dropItem(ammoHandle, count, a.position);
    }
    // This effect has no failure case, so its bit stays set.
    if (bits & CriticalRecord::loseAP) a.addActionPoints(-100.0f);
    EntityHandle dropped;
    if (bits & CriticalRecord::fumbleDropWeapon)
        clearUnless(bits, CriticalRecord::fumbleDropWeapon, a.dropHand(a.activeHand(), dropped).flags == 0);
    if (bits & CriticalRecord::hitSelf) clearUnless(bits, CriticalRecord::hitSelf, a.hitSelf(amount).flags == 0);
    if (bits & CriticalRecord::fumbleWeaponDamage)
        clearUnless(bits, CriticalRecord::fumbleWeaponDamage, a.destroyHandWeapon(a.activeHand(), amount).flags == 0);
    if (bits & CriticalRecord::criticalSelf)
        clearUnless(bits, CriticalRecord::criticalSelf, a.criticalSelf(amount).flags == 0);
    storeAmount(record, amount);
    return amount;
}

void Combat::fumbleRoll(CriticalRecord& /*record*/, int32_t /*severity*/, bool /*fired*/, bool /*unarmed*/) {}
