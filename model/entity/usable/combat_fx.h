#pragma once
// CombatFX: the short-lived entity that carries the visible and audible
// side of an attack: a projectile's or a thrown weapon's flight, the impact
// effect with its light and sound, blood squirts and blood pools. It draws
// nothing itself: each picture is an Unusable sprite it makes and that
// follows it, and each light is loaded from a light file of the weapon light
// table. It keeps a copy of the attack's CombatMessage, and when a shot lands
// it runs the area damage and logs a miss. Nobody keeps its handle: it ends
// itself when its work is done.
//
// A shot saved in flight still lands after loading: the state, destination
// and combat message travel in the record's private blob.
#include <cstdint>

#include "model/core/messages.h"
#include "model/entity/entity.h"

class CombatFX : public Entity {
public:
    class ClassTypeCombatFX : public Entity::ClassType {
    public:
        Entity* create(bool addToWorld) override;
        String name() const override { return String("CombatFX"); }
        int32_t flags() const override { return 0; }
    };
    static ClassTypeCombatFX classType;

    enum State : int32_t { ThrownFlight = 1, ProjectileFlight = 2, Impact = 3, FadingPool = 4, CorpsePool = 5 };

    static constexpr const char* bloodSquirtSprite = "sprites/impactfx/bloodsquirt.spr";
    static constexpr const char* bloodPoolSprite = "sprites/impactfx/Blood Pool.spr";
    // The sequence sound event on which an impact plays its sound.
    static constexpr int32_t impactSoundEvent = -44;

    int32_t state = Impact;
    CombatMessage combatInfo;  // copy of the attack
    Vec3 destination;          // where the flight ends
    // 1 when the shot missed its target as it left: its miss is told as
    // it lands, before whatever its burst then hurts.
    uint8_t missedTarget = 0;

    CombatFX();
    // In the World, reset and with its parts made; null when the table is full.
    static CombatFX* create();

    void stream(EntityStream& s) override;
    void writeBlob(BOStream& out) override;
    void readBlob(BIStream& in) override;
    void reset() override;
    void onSequenceEnd() override;
    void think() override;
    // The impact sound of an explosion, at event -44 of the impact sequence.
    void playSoundEvent(int32_t event) override;
    bool isEffect() override { return true; }
    // Starts the shot's flight from the message's start point.
    void launch(CombatMessage& message, bool lineBlocked, bool missed) override;
    // Shows the impact effect of the message's weapon, with its light.
    void impact(const CombatMessage& message) override;
    // The flight reached the point: damage, miss message, impact or landing.
    void arrive(const Vec3& point) override;
    void flightEnded() override;
    void bleed(const CombatMessage& message) override;
    void spawnBloodPool(const CombatMessage& message, bool onTarget) override;
    void spawnCorpseMark(EntityHandle body) override;
    // A throw in flight carries the thrown weapon until it lands; a thrown
    // explosive (see spentThrow) stays carried through its burst.
    void collectCarried(std::vector<EntityHandle>& out) override;
    // Ends the effect, and with the last effect of a burst the thrown
    // explosive it spent.
    void destroy() override;
    const ClassType& getClassType() const override { return classType; }

    // Where a hit shows on the message's target: facing along the shot, on
    // the far side of the target, at the height of the called location.
    static Matrix3 hitTransform(const CombatMessage& message);

private:
    // The new effect sprite, linked to this effect; null when none can be made.
    Entity* makeSprite();
    // Loads the light file of a weapon light row's cell and rides it on the
    // carrier at the frame; nothing for an empty cell or a missing file.
    static void attachLight(const char* file, Entity& carrier, const Matrix3& frame);
    // The lighting flags and the colour of a pool under the body.
    void takeLooksOf(Entity& body);
    void fadeStep();
    // The attack's weapon when it is a thrown explosive out of every hand,
    // pack and map place: the thrown unit itself, which no effect may
    // leave behind (it left the hand at the release and never lands).
    Entity* spentThrow();
};
