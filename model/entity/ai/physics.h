#pragma once
// Physics: throws one other entity ballistically (an actor knocked down by a
// blow, a flying combat effect). It is a World entity that is never placed on
// the map; its "Attached" link names the entity it moves. Every think
// integrates velocity and gravity over the game time since the previous
// think, sweeps the moved entity's box through the map objects, stops it at
// the first contact and destroys itself on the first think that leaves the
// moved entity where it was. It never asks its entity anything but its
// bounce factor, so actors and effects alike can ride it.
//
// All arithmetic is f32 in one fixed order, so every lockstep peer throws an
// entity to the same spot. A flight survives a saved game: velocity,
// acceleration and the motion flags are streamed and the think is re-armed
// after loading.
#include <cstdint>

#include "model/entity/entity.h"
#include "morvane/core/geometry.h"
#include "morvane/map/map_units.h"

class Physics : public Entity {
public:
    class ClassTypePhysics : public Entity::ClassType {
    public:
        Entity* create(bool addToWorld) override;
        String name() const override { return String("Physics"); }
        // Made at run time only, never placed.
        int32_t flags() const override { return 0; }
    };
    static ClassTypePhysics classType;

    // Bits of motionFlags; bits 3 and 4 are stored only, 5 to 7 kept as set.
    enum : uint8_t {
        MOTION_COLLIDE = 0x1,      // stop at map objects
        MOTION_GRAVITY = 0x2,
        MOTION_STOP_ON_HIT = 0x4,  // zero the velocity along the contact normal instead of reflecting
    };

    static constexpr float gravity = 9.8f;     // world units per second squared, downward
    static constexpr float thinkDelay = 0.07f; // seconds between thinks
    static constexpr int32_t maxPasses = 3;    // contacts handled by one step

    // An axis-aligned box in world units, with the half width and half
    // depth of the moved entity it was made for (the contact corrections
    // use these, not the difference of the rounded faces).
    struct Box {
        Vec3 min;
        Vec3 max;
        float halfWidth = 0.0f;
        float halfDepth = 0.0f;
    };
    // The first contact of a sweep: entry time, contact position (the moved
    // entity's bottom centre) and the face normal of the object hit.
    struct Hit {
        float time = 0.0f;
        Vec3 contact;
        Vec3 normal;
    };

    Vec3 velocity;          // world units per second
    Vec3 acceleration;      // world units per second squared
    float spare = 0.0f;     // stored by setMotion, unused by the motion
    Vec3 spareVector;       // stored by setMotion, unused by the motion
    float lastTime = 0.0f;  // tick time of the previous think
    uint8_t motionFlags = 0; // the entity moves only while it is not 0

    Physics();

    // A Physics entity in the World's table, reset and with its parts made;
    // null when the table takes no more.
    static Physics* create();

    // Velocity, acceleration and motion flags after the Entity fields, so a
    // flight saved mid-air goes on after loading.
    void stream(EntityStream& s) override;
    // Re-arms the think from the loaded tick time.
    void postLoad() override;
    // Entity reset, everything still, then scheduled.
    void reset() override;
    void think() override;
    // Each argument's lowest bit: collide, gravity, stopOnHit, then bits 3
    // and 4 from flag3 and flag4; bits 5 to 7 keep their value. Scheduled.
    void setMotionFlags(int32_t collide, int32_t gravity, int32_t stopOnHit, int32_t ignored, int32_t flag3,
                        int32_t flag4) override;
    void setMotion(const Vec3& velocity, const Vec3& acceleration, float spare, const Vec3& spareVector, int32_t,
                   int32_t) override;
    const ClassType& getClassType() const override { return classType; }

    // lastTime = the tick time; the next think 0.07 s later.
    void schedule();
    // Moves the entity over dt seconds: integrate, then up to three swept
    // passes, each ending at a contact. The entity's position is written
    // only when it was asked to move.
    void step(Entity& moved, float dt);
    // velocity += acceleration (and gravity) x dt; the displacement with the
    // new velocity.
    Vec3 advance(float dt);

    // The moved entity's collision box at p (its bottom centre), sized by
    // its map box.
    static Box boxAt(const Entity& moved, const Vec3& p);
    // The map-unit box a sweep searches: A and A moved by d, truncated and
    // widened by one unit below and two above on every axis.
    static MapBox sweptBox(const Box& a, const Vec3& d);
    // The earliest contact in [0, dt) of A (at p, moving with v) with the
    // map objects in the swept box, the moved entity's own object excluded.
    static bool sweep(Entity& moved, const Box& a, const Vec3& p, const Vec3& v, const Vec3& d, float dt, Hit& hit);
    // Entry time of A moving with v into B, when it is not above best;
    // contact point and normal by the face hit. False when A never enters
    // B face first or enters later than best.
    static bool boxHit(const Box& a, const Vec3& p, const Vec3& v, const Box& b, float best, Hit& hit);
};
