#pragma once
// VehicleWeapon: a weapon mounted on a vehicle: a turret that rides along
// with the entity it sits on (the vehicle link), turns towards its aim at
// most five degrees a think, plays its own "Attack" animation and resolves
// the shot when the animation releases it. It keeps its own combat record
// and makes the entity it is attached to (the "Attached" link) check and pay
// for its attacks. Everything else is the Weapon's behaviour.
//
// No class answers a driver yet, so the record's attacker stays null and a
// release ends with its message; a vehicle that names its driver makes the
// rest work unchanged.
#include <cstdint>

#include "model/core/messages.h"
#include "model/entity/usable/weapon.h"

class VehicleWeapon : public Weapon {
public:
    class ClassTypeVehicleWeapon : public Entity::ClassType {
    public:
        Entity* create(bool addToWorld) override;
        String name() const override { return String("VehicleWeapon"); }
        int32_t flags() const override { return 1; }
    };
    static ClassTypeVehicleWeapon classType;

    // Turn per think and the widest angle that fires without turning.
    static constexpr float turnStep = 0.08726646f;
    static constexpr float fireArc = 0.261799f;
    // The render flag bit actors set too.
    static constexpr uint8_t renderFlag = 0x02;

    String currentAction{"Parked"};  // "currentAction": the sequence playing
    Vec3 destination;                // "destx", "desty", "destz": the point to face
    uint8_t destReached = 1;         // "destreached": no turn under way
    CombatMessage combatInfo;        // the shot being prepared; not stored
    EntityHandle target;             // "target": fired at once the turn ends
    int32_t targetLoc = 0;           // "targetLoc": its called body location
    uint8_t pointAttackPending = 0;  // a shot at destination waits for the turn

    VehicleWeapon();
    static VehicleWeapon* create();

    void stream(EntityStream& s) override;
    void reset() override;
    void onSequenceEnd() override;
    // Animates, turns one step and follows the vehicle.
    void think() override;
    bool isVehicleWeapon() override { return true; }
    // Sets the point to face and starts the turn.
    bool moveTo(const Vec3& point, bool run, float radius, float factor, int32_t) override;
    // Fires when facing the target within 15 degrees, else turns first and
    // answers zeros; a refused check comes back unchanged.
    AttackCheck aimAt(EntityHandle target, int32_t location) override;
    AttackCheck attack(const Vec3& point) override;
    // The release of the "Attack" sequence resolves the prepared shot.
    void onSequenceRelease(const Integer3& offset) override;
    const ClassType& getClassType() const override { return classType; }

    // One turn step towards the point; the step that ends the turn fires a
    // waiting attack.
    void turnTowards(const Vec3& point);
    // Plays the named sequence, else "Parked".
    void setAction(const String& name);

    // The heading of a ground direction, in [0, 2 pi); and the weapon's own.
    static float heading(float dx, float dz);
    float ownHeading() const { return heading(orientation.m[6], orientation.m[8]); }

private:
    // Starts a turn towards the point unless the weapon faces it within
    // the firing arc; true when it turns.
    bool mustTurnTo(const Vec3& point);
    // The shot's record, then the "Attack" animation.
    void prepareShot(EntityHandle at, int32_t location, const Vec3& point);
    // Set while setAction runs, so that a sequence that ends at once does
    // not restart itself without end.
    uint8_t settingAction_ = 0;
};
