// Radiation, poison and the hourly change of an actor's hit points.
//
// Radiation and poison are points in the status. Radiation points fall into
// six levels whose statistic penalties sit in the modifiers as one temporary
// delta: a level change reverts the old row and applies the new one, so the
// modifiers never carry two rows or a stale one. Poison runs as a chain of
// alarms: each step costs a hit point, lowers the poison and, while any is
// left, sets the next alarm sooner the stronger the poison is.
#include <algorithm>
#include <cmath>

#include "model/core/action_result.h"
#include "model/entity/actor/actor.h"
#include "model/world/world.h"

namespace {

// Penalties of each radiation level: strength, perception, endurance,
// charisma, intelligence, agility, heal rate.
constexpr int32_t radiationRows[Actor::radiationLevels][7] = {
    {0, 0, 0, 0, 0, 0, 0},        {-1, 0, 0, 0, 0, 0, 0},         {-1, 0, 0, 0, 0, -1, -3},
    {-2, 0, -1, 0, 0, -2, -5},    {-4, -3, -3, -3, -1, -5, -10},  {-6, -5, -5, -5, -3, -6, -10},
};

const Attributes& radiationDelta(int32_t level) {
    static const auto table = [] {
        std::array<Attributes, Actor::radiationLevels> rows;
        const Stats::Index stats[] = {Stats::strength,     Stats::perception, Stats::endurance,
                                      Stats::charisma,     Stats::intelligence, Stats::agility};
        for (int32_t level = 0; level < Actor::radiationLevels; ++level) {
            Attributes& row = rows[size_t(level)];
            row.temporaryEffect = true;
            for (int32_t i = 0; i < 6; ++i) row.stats[stats[i]] = radiationRows[level][i];
            row.derived[Derived::healRate] = radiationRows[level][6];
        }
        return rows;
    }();
    return table[size_t(std::clamp(level, 0, Actor::radiationLevels - 1))];
}

// An intake reduced by a resistance: 50 halves it, 100 or more removes it.
// A loss is never reduced.
float resisted(float amount, int32_t resistance) {
    if (!(amount > 0.0f)) return amount;
    const float q = std::clamp(float(resistance) * 0.01f, 0.0f, 1.0f);
    return amount - amount * q;
}

// Points after a change, truncated toward zero, never below 0 and never
// past the 32-bit range.
int32_t pointsAfter(int32_t old, float amount) {
    const float sum = float(old) + amount;
    if (!(sum > 0.0f)) return 0;
    if (sum >= 2147483520.0f) return INT32_MAX;
    return int32_t(std::trunc(sum));
}

}  // namespace

int32_t Actor::radiationLevelFor(int32_t points) {
    if (points < 100) return 0;
    if (points < 200) return 1;
    if (points < 400) return 2;
    if (points < 600) return 3;
    if (points < 1000) return 4;
    return 5;
}

void Actor::addRadiation(float amount) {
    if (!std::isfinite(amount)) return;
    amount = resisted(amount, attributes.current.derived[Derived::radiationResist]);
    const int32_t old = status_.radPoints;
    status_.radPoints = pointsAfter(old, amount);
    if (status_.radPoints / 50 != old / 50) {
        ReasonKey key = "radFeelBetter";
        if (amount > 0.0f) key = (status_.radPoints & 1) ? ReasonKey("radAdded1") : ReasonKey("radAdded2");
        reportReason(selfHandle, key);
    }
    // The counter in the active hand clicks, else one in the other hand.
    Entity* counter = nullptr;
    for (uint8_t hand : {activeHand(), otherHand()}) {
        Entity* item = liveHandle(itemInSlot(hand));
        if (item && item->isGeiger() && item->isArmed()) {
            counter = item;
            break;
        }
    }
    if (counter) reportReason(selfHandle, amount > 5.0f ? ReasonKey("geigerClick2") : ReasonKey("geigerClick1"));
    updateRadiationLevel();
}

void Actor::updateRadiationLevel() {
    const int32_t level = radiationLevelFor(status_.radPoints);
    if (level == status_.radLevel) return;
    if (level > status_.radLevel) reportReason(selfHandle, "radDamage", EntityHandle(), level);
    removeRadiationLevel();
    applyRadiationLevel(level);
}

void Actor::applyRadiationLevel(int32_t level) {
    level = std::clamp(level, 0, radiationLevels - 1);
    applyDelta(radiationDelta(level));
    status_.radLevel = level;
}

void Actor::removeRadiationLevel() {
    revertDelta(radiationDelta(status_.radLevel));
    status_.radLevel = 0;
}

void Actor::addPoison(float amount) {
    if (!std::isfinite(amount)) return;
    amount = resisted(amount, attributes.current.derived[Derived::poisonResist]);
    status_.poisonPoints = pointsAfter(status_.poisonPoints, amount);
    if (status_.poisonPoints > 0) {
        nextPoisonThink = std::max<int64_t>((101 - int64_t(status_.poisonPoints)) * 500, 10000);
        if (theWorld) nextGameThink = theWorld->gameMs + uint64_t(nextPoisonThink);
    } else {
        nextPoisonThink = 0;
    }
    if (amount > 0.0f) reportReason(selfHandle, "poison");
    if (amount < -5.0f) reportReason(selfHandle, "feelBetter1");
}

void Actor::poisonStep() {
    addPoison(-2.0f);
    constexpr int32_t damage = 1;
    applyDamage(EntityHandle(), damage, 1, 0, String("normal"), Vec3());
    reportReason(selfHandle, "poisonDamage", EntityHandle(), damage);
}

void Actor::onAlarm() {
    if (status_.poisonPoints > 0) poisonStep();
}

void Actor::hourly() {
    // A corpse neither heals nor dies again.
    if (!isAlive()) return;
    const int64_t hp = int64_t(status_.hitPoints) + attributes.current.derived[Derived::healRate];
    status_.hitPoints = int32_t(std::clamp<int64_t>(hp, INT32_MIN, INT32_MAX));
    updateHealthThresholds();
    if (!isAlive()) die(EntityHandle(), 0, 0, String("normal"));
    status_.clampToLimits(attributes.current);
}
