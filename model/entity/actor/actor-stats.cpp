// The actor's statistics and action points: the four blocks and the status,
// deltas, random status changes, checks and rolls, the action-point purse
// and the health thresholds that switch three perk effects.
#include <algorithm>
#include <cmath>

#include "model/core/tables.h"
#include "model/entity/actor/actor.h"
#include "model/world/world.h"

namespace {

// With no world loaded this counts as real time, so code past a !realTimePlay() test may use
// theWorld without checking it.
bool realTimePlay() { return !theWorld || theWorld->realTime != 0; }

// Adds a delta's Stats, Derived, Skills and Chems to the block it names (the
// modifiers for a temporary effect, else the base), or takes them away, then
// brings the current block up to date.
void shiftByDelta(AttributeSet& set, const Attributes& delta, bool add) {
    Attributes& block = delta.temporaryEffect ? set.modifiers : set.base;
    const auto shift = [add](auto& to, const auto& by) {
        if (add)
            to.add(by);
        else
            to.subtract(by);
    };
    // Only these four parts move. A delta's traits and perks are not applied here.
    shift(block.stats, delta.stats);
    shift(block.derived, delta.derived);
    shift(block.skills, delta.skills);
    shift(block.chems, delta.chems);
    if (delta.temporaryEffect)
        set.recombine();
    else
        set.update();
}

}  // namespace

// ---------------------------------------------------------------------------
// Blocks and deltas

void Actor::applyAttributes(const Attributes& record) {
    // Replaces the base block whole but leaves the modifiers, so temporary effects already running
    // are kept.
    attributes.base = record;
    attributes.update();
}

// Copies the values as given: nothing is clamped to the limits here and the health thresholds are
// not looked at again, unlike in randomStatusChange.
void Actor::setStatus(const ActorStatus& s) {
    status_.hitPoints = s.hitPoints;
    status_.bandageLevel = s.bandageLevel;
    status_.actionPoints = s.actionPoints;
    status_.radPoints = s.radPoints;
    status_.radLevel = s.radLevel;
    status_.poisonPoints = s.poisonPoints;
    status_.poisonLevel = s.poisonLevel;
}

void Actor::applyDelta(const Attributes& delta) { shiftByDelta(attributes, delta, true); }

// Undoes applyDelta only when given the same amounts and the same temporaryEffect, since that flag
// picks the block they are taken from.
void Actor::revertDelta(const Attributes& delta) { shiftByDelta(attributes, delta, false); }

void Actor::recomputeStats() {
    attributes.initForRace(itemType);
    // Temporary effects belong to the old character and are dropped. The flag is set again because
    // the assignment replaced the whole block.
    attributes.modifiers = Attributes();
    attributes.modifiers.temporaryEffect = true;
    // The new base block is derived at once, so the current block every
    // rule reads belongs to the new character.
    attributes.update();
}

int32_t Actor::randomStatusChange(int32_t low, int32_t high, const String& field) {
    const bool hitPointsField = field == "hitPoints";
    if (hitPointsField) {
        // Each point of heal rate above 1 widens both ends by 10 percent: at rate 3 the bonus is
        // 20, so 5 to 10 becomes 6 to 12. Negative ends are scaled too.
        const int32_t bonus = 10 * attributes.current.derived[Derived::healRate] - 10;
        if (bonus > 0) {
            low = int32_t(int64_t(low) + int64_t(low) * bonus / 100);
            high = int32_t(int64_t(high) + int64_t(high) * bonus / 100);
        }
    }
    int32_t amount = low;
    if (theWorld) {
        const float drawn = theWorld->randomState.gaussian(float(low), float(high), 4.0f);
        // The draw is clamped into the range; NaN cannot come out of it.
        amount = int32_t(std::trunc(drawn));
    }
    // Callers may pass the ends in either order, but std::clamp needs the lower one first.
    amount = std::clamp(amount, std::min(low, high), std::max(low, high));
    status_.add(field, float(amount));
    status_.clampToLimits(attributes.current);
    if (hitPointsField) updateHealthThresholds();
    // This is the amount drawn. The status may have changed by less, as it was clamped to the
    // actor's limits.
    return amount;
}

// ---------------------------------------------------------------------------
// Queries

int32_t Actor::level() { return Traits::levelForExperience(attributes.current.traits[Traits::experience]); }

bool Actor::isAddicted() {
    // Relies on the addictions having consecutive indices in Chems, both ends included.
    for (int32_t i = Chems::korvexAddiction; i <= Chems::tavrinAddiction; ++i)
        if (attributes.current.chems[i] != 0) return true;
    return false;
}

bool Actor::isOverdosed() {
    const Attributes& c = attributes.current;
    // With endurance 5 the limit is 100: 100 is still within it, 101 is an overdose.
    return int64_t(c.chems[Chems::overdose]) > int64_t(c.stats[Stats::endurance]) * 20;
}

bool Actor::isInWithdrawal() { return attributes.current.chems[Chems::withdrawal] > 0; }

bool Actor::isDrunk() {
    const Attributes& c = attributes.current;
    return int64_t(c.chems[Chems::drunk]) > int64_t(c.stats[Stats::endurance]) * 10;
}

bool Actor::skillCheck(const String& statistic, int32_t minimum) {
    const int32_t value = attributes.current.stats.value(statistic);
    // Failing the minimum returns before the draw, so it does not advance the world's random
    // state.
    if (value < minimum) return false;
    if (!theWorld) return false;
    const float r = theWorld->randomState.uniform(0.0f, 10.0f);
    return r <= float(value);
}

// Returns the margin, not a yes or no. Chance 80 with penalty 10 and a draw of 30 gives 40. The
// limit stops at 95, so draws of 96 to 99 give a negative result however high the chance.
int32_t Actor::skillRoll(int32_t chance, int32_t penalty) {
    const int64_t limit = std::min<int64_t>(int64_t(chance) - penalty, 95);
    const int64_t r = theWorld ? int64_t(theWorld->randomState.draw() % 100) : 0;
    return int32_t(std::max<int64_t>(limit - r, INT32_MIN));
}

bool Actor::acceptsSkill(const String& skill) {
    if (!isAlive()) return false;
    if (skill == "steal") return true;
    const bool hurt = status_.hitPoints < attributes.current.derived[Derived::maxHitPoints];
    if (skill == "doctor") {
        if (hurt || unconscious) return true;
        return std::any_of(injured.begin(), injured.end(), [](uint8_t f) { return f != 0; });
    }
    if (skill == "firstAid") return hurt;
    return false;
}

// ---------------------------------------------------------------------------
// Action points

void Actor::addActionPoints(float amount) {
    const float maximum = maxActionPoints();
    float& ap = status_.actionPoints;
    ap = ap + amount;
    // The comparisons are negated so that NaN is caught as well: a NaN sum becomes the maximum,
    // and a NaN maximum ends as 0 on the next line.
    if (!(ap < maximum)) ap = maximum;
    if (!(ap > 0.0f)) ap = 0.0f;
    if (ap < 0.05f) ap = 0.0f;
}

// A negative share is a plain number of points to take away, a positive one a fraction of the
// maximum to give back.
void Actor::regainActionPoints(float share) {
    const float maximum = maxActionPoints();
    float& ap = status_.actionPoints;
    if (share < 0.0f) {
        ap = std::clamp(ap + share, 0.0f, std::max(maximum, 0.0f));
        return;
    }
    if (!realTimePlay() && share > 0.0f) return;
    if (isMovingAnimation()) return;
    // While the skill's target lives, regained points go to the debt instead of the purse: with a
    // maximum of 10, a share of 0.1 takes 1 off it.
    if (timeDebt > 0.0f && liveHandle(skillTarget)) {
        timeDebt = timeDebt - maximum * share;
        return;
    }
    if (!(ap < maximum)) return;
    ap = std::clamp(ap + maximum * share, 0.0f, std::max(maximum, 0.0f));
}

void Actor::refillActionPoints(bool fill) {
    if (realTimePlay()) {
        status_.actionPoints = fill ? maxActionPoints() : 0.0f;
        return;
    }
    if (!fill) {
        status_.actionPoints = 0.0f;
        return;
    }
    if (unconsciousTime > 0.0f) {
        // The unconscious actor loses this turn and wakes.
        unconsciousTime = 0.0f;
        // The points are not refilled and stay as they were.
        return;
    }
    status_.actionPoints = maxActionPoints();
}

bool Actor::payActionCost(const String& action) {
    float& ap = status_.actionPoints;
    // Less than one whole point refuses every action, even one that would cost nothing.
    if (ap < 1.0f) return false;
    const bool postureChange = action == "Prone" || action == "Crouch" || action == "Stand";
    int32_t cost = Tables::ActionTypes::getCost(postureChange ? String("stance") : action, *this);
    if (postureChange && !realTimePlay()) cost = 2;
    // Going between prone and standing costs double, so 4 points in turn-based play.
    if ((isStanding() && action == "Prone") || (isProne() && action == "Stand")) cost *= 2;
    if (Tables::ActionTypes::isSkillAction(action)) {
        // The debt is paid once: what is paid here is no longer owed.
        if (!(timeDebt > ap)) {
            ap = ap - timeDebt;
            timeDebt = 0.0f;
        } else {
            timeDebt = timeDebt - ap;
            ap = 0.0f;
            if (!realTimePlay()) theWorld->nextTurn();
        }
        return true;
    }
    if (float(cost) > ap) return false;
    addActionPoints(-float(cost));
    return true;
}

void Actor::updateHealthThresholds() {
    const Attributes& c = attributes.current;
    const int32_t hp = status_.hitPoints;
    const int64_t maxHp = c.derived[Derived::maxHitPoints];
    int32_t bits = 0;
    // The limit is rounded down: with a maximum of 45 it is 22, so 21 hit points set the bit and
    // 22 do not.
    if (c.perks[Perks::adrenalineRush] != 0 && hp < maxHp * 50 / 100) bits |= BELOW_HALF;
    if (c.perks[Perks::dieHard] != 0 && hp < maxHp * 20 / 100) bits |= BELOW_FIFTH;
    if (c.perks[Perks::hthEvade] != 0) {
        Entity* first = liveHandle(itemInSlot(Hand1));
        Entity* second = liveHandle(itemInSlot(Hand2));
        // Both slots must hold a live unarmed weapon; an empty slot does not count as a bare hand.
        if (first && second && first->isUnarmed() && second->isUnarmed()) bits |= BARE_HANDED;
    }
    // The last bits are remembered so that the attributes are derived again only when a threshold
    // is crossed.
    if (bits == healthThresholds) return;
    healthThresholds = bits;
    // The flags go into the base block, so update() must follow for the current block to take them
    // up.
    OTraits& flags = attributes.base.oTraits;
    flags[OTraits::doAdrenalineRush] = (bits & BELOW_HALF) ? 1 : 0;
    flags[OTraits::doDieHard] = (bits & BELOW_FIFTH) ? 1 : 0;
    flags[OTraits::doHthEvade] = (bits & BARE_HANDED) ? 1 : 0;
    attributes.update();
}
