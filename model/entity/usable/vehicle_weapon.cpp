/*
 * Runs a mounted weapon as a small state machine over three things: the playing sequence, the turn
 * under way and the shot that waits for it. aimAt and attack either prepare a shot at once or
 * start a turn and remember the request; think advances the turn, and its last step calls them
 * again. prepareShot fills combatInfo and starts "Attack", whose release hands that record to the
 * combat code and charges the attached entity. The record must therefore be complete before the
 * animation starts and stay untouched until the release.
 */
#include "model/entity/usable/vehicle_weapon.h"

#include <cmath>

#include "model/core/combat.h"
#include "model/core/tables.h"
#include "model/entity/usable/unusable.h"
#include "model/world/world.h"
#include "morvane/core/det_math.h"

VehicleWeapon::ClassTypeVehicleWeapon VehicleWeapon::classType;

namespace {

constexpr float pi = 3.1415927f;
constexpr float twoPi = 6.2831855f;

Entity& resolved(EntityHandle h) { return *h.getEntity(); }

// The angle between two headings, at most pi.
float angleBetween(float a, float b) {
    // Both headings lie in [0, 2 pi), so one fold is enough: 0.1 and 6.2 differ by 6.1, which
    // becomes about 0.18.
    float d = std::fabs(a - b);
    if (d > pi) d = twoPi - d;
    return d;
}

}  // namespace

Entity* VehicleWeapon::ClassTypeVehicleWeapon::create(bool addToWorld) {
    if (addToWorld) return VehicleWeapon::create();
    return new VehicleWeapon();
}

VehicleWeapon::VehicleWeapon() { className = "VehicleWeapon"; }

VehicleWeapon* VehicleWeapon::create() { return createInWorld<VehicleWeapon>(); }

float VehicleWeapon::heading(float dx, float dz) {
    // Zero points along +z and the heading grows towards +x, so (1, 0) gives pi/2 and (-1, 0)
    // gives 3 pi/2. A zero direction answers 0.
    if (dz == 0.0f) return dx == 0.0f ? 0.0f : dx < 0.0f ? 4.712389f : 1.5707964f;
    float h = float(dmath::atan2(double(dx), double(dz)));
    if (h < 0.0f) h += twoPi;
    // A tiny negative angle plus 2 pi can round to 2 pi itself, which would leave the half-open
    // range.
    if (h >= twoPi) h -= twoPi;
    return h;
}

void VehicleWeapon::stream(EntityStream& s) {
    const bool changes = s.mode == EntityStream::Read || s.mode == EntityStream::Exchange;
    s.beginClassGroup("Vehicle Weapon");
    s.fieldChoice("currentAction", &currentAction, String("Parked"), {}, 0, 0);
    // Reading restarts the animation; saving never changes the weapon.
    if (s.mode == EntityStream::Read) setAction(currentAction);
    s.field("destx", &destination.x, 0.0f, KindFloat, 0);
    s.field("desty", &destination.y, 0.0f, KindFloat, 0);
    s.field("destz", &destination.z, 0.0f, KindFloat, 0);
    bool reached = destReached != 0;
    s.field("destreached", &reached, true, KindBool, 0);
    s.fieldEntityLink("target", &target, false);
    s.field("targetLoc", &targetLoc, 0, KindInt, 0);
    if (changes) {
        destReached = reached ? 1 : 0;
        // A NaN destination would make the heading NaN, spoil the orientation and never pass the
        // arrival test in turnTowards, so the turn is dropped instead.
        if (!std::isfinite(destination.x) || !std::isfinite(destination.y) || !std::isfinite(destination.z)) {
            destination = Vec3();
            destReached = 1;
        }
    }
    Weapon::stream(s);
    // A turn saved half-way goes on from the exact heading.
    Unusable::restoreFacing(*this, s);
}

void VehicleWeapon::reset() {
    Weapon::reset();
    currentAction = "Parked";
    destination = Vec3();
    destReached = 1;
    target = EntityHandle();
    targetLoc = 0;
    pointAttackPending = 0;
    mapFlags |= renderFlag;
}

void VehicleWeapon::onSequenceEnd() {
    // A finished "Attack" falls back to rest here. While setAction is still selecting a sequence
    // the end is ignored, as that call settles the state itself.
    if (!settingAction_) setAction(String("Parked"));
}

void VehicleWeapon::think() {
    stepSequence();
    // Sequence events and a shot fired by the turn can delete the weapon, so it is tested after
    // both before more of its state is touched.
    if (deleted) return;
    turnTowards(destination);
    if (deleted) return;
    position = resolved(vehicle).position;
    updateMapBounds();
}

bool VehicleWeapon::moveTo(const Vec3& point, bool, float, float, int32_t) {
    destination = point;
    destReached = 0;
    return true;
}

void VehicleWeapon::turnTowards(const Vec3& point) {
    if (destReached) return;
    const float h = ownHeading();
    const float t = heading(point.x - position.x, point.z - position.z);
    float d = t - h;
    if (d > pi)
        d -= twoPi;
    else if (d < -pi)
        d += twoPi;
    // The difference is first folded to the shorter way round, then limited. From 6.2 towards 0.1
    // it is -6.1, folded to about 0.18 and cut to 0.087; the heading becomes about 6.287 and wraps
    // to 0.004.
    d = std::clamp(d, -turnStep, turnStep);
    float turned = h + d;
    while (turned < 0.0f) turned += twoPi;
    while (turned >= twoPi) turned -= twoPi;
    orientation.fromEuler(Vec3(0.0f, turned, 0.0f));
    // Arrival means exact equality of the two floats; otherwise the turn stays open and the next
    // think steps again.
    if (turned != t) return;
    // Closed before the waiting attack runs, because aimAt or attack may start a new turn through
    // moveTo, which setting this afterwards would cancel.
    destReached = 1;
    // The lookup runs on a copy, so the member is not changed by it. A live target goes before a
    // waiting point attack.
    EntityHandle aimed = target;
    if (!aimed.isNull() && aimed.getEntity() && !aimed.isNull())
        aimAt(target, targetLoc);
    else if (pointAttackPending)
        attack(point);
}

bool VehicleWeapon::mustTurnTo(const Vec3& point) {
    const float wanted = heading(point.x - position.x, point.z - position.z);
    const float h = ownHeading();
    // With an arc of about 0.26, a point 0.2 off the heading is fired at without turning, while
    // one 0.5 off starts a turn.
    if (h == wanted || angleBetween(h, wanted) < fireArc) return false;
    moveTo(point, false, 0.0f, 0.0f, 0);
    return true;
}

void VehicleWeapon::prepareShot(EntityHandle at, int32_t location, const Vec3& point) {
    combatInfo = CombatMessage();
    combatInfo.attacker = resolved(vehicle).driver();
    combatInfo.target = at;
    combatInfo.weapon = selfHandle;
    combatInfo.location = location;
    combatInfo.rounds = currentMode().ammoUsage;
    combatInfo.aimPoint = point;
    setAction(String("Attack"));
}

AttackCheck VehicleWeapon::aimAt(EntityHandle at, int32_t location) {
    const Vec3 point = resolved(at).position;
    // The turn aims at where the target stood when it began. If the target has since left the arc,
    // the repeated call from turnTowards starts another turn.
    if (mustTurnTo(point)) {
        target = at;
        targetLoc = location;
        return AttackCheck{};
    }
    target = EntityHandle();
    targetLoc = 0;
    const AttackCheck check = resolved(attached).checkAttackOn(at);
    if (check.failureBits == 0) prepareShot(at, location, point);
    return check;
}

AttackCheck VehicleWeapon::attack(const Vec3& point) {
    if (mustTurnTo(point)) {
        pointAttackPending = 1;
        return AttackCheck{};
    }
    pointAttackPending = 0;
    const AttackCheck check = resolved(attached).checkAttackAt(point);
    if (check.failureBits == 0) prepareShot(EntityHandle(), Tables::bodyLocationIndex(String()), point);
    return check;
}

void VehicleWeapon::onSequenceRelease(const Integer3& offset) {
    EntityHandle attacker = combatInfo.attacker;
    Entity* a = attacker.isNull() ? nullptr : attacker.getEntity();
    // combatInfo is not streamed, so an "Attack" restarted by reading a save can arrive here
    // without an attacker and must not fire.
    if (!a || attacker.isNull() || a->deleted) {
        say("onSequenceRelease called with no combat info set.");
        return;
    }
    if (!hasAmmo()) return;
    // The release offset counts quarter units in the weapon's own frame: an x of 4 is one unit
    // along its local x axis.
    combatInfo.origin =
        frame().transform(Vec3(float(offset.x) * 0.25f, float(offset.y) * 0.25f, float(offset.z) * 0.25f));
    Combat::resolveAttack(combatInfo, resolved(combatInfo.weapon).currentMode().spread);
    const int32_t cost = actionCost(attached);
    resolved(attached).addActionPoints(-float(cost));
}

void VehicleWeapon::setAction(const String& name) {
    settingAction_ = 1;
    // name may refer to currentAction itself, as it does when stream calls this, so it is not read
    // again once that member is assigned.
    if (selectSequence(name)) {
        currentAction = name;
    } else {
        selectSequence(String("Parked"));
        currentAction = "Parked";
    }
    settingAction_ = 0;
}
