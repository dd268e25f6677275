#pragma once
// Light: a point light placed on the map or riding on another entity (a
// muzzle flash on a shooter, a glow on a projectile, an impact flash), with
// an optional cone, a colour ramp from the centre to the rim, a flicker
// pattern written as letters and day/night and script switching.
//
// The World keeps every light in its list (a light enters it at reset and
// leaves it when destroyed) and, each time the map renderer asks which
// lights touch the view, moves riding lights with their carriers, finishes
// the ones whose carrier is gone and culls the rest by their bounds; the
// renderer then asks lightAt at each point it lights within the squared
// radius. A riding light dies with its carrier: a carrier that is deleted,
// leaves the map or changes its sprite puts it out.
#include <cstdint>

#include "game/entity/entity.h"

class Light : public Entity {
public:
    class ClassTypeLight : public Entity::ClassType {
    public:
        Entity* create(bool addToWorld) override;
        String name() const override { return String("Light"); }
        int32_t flags() const override { return 1; }
    };
    static ClassTypeLight classType;

    // A stored rate faster than this reads as this (milliseconds).
    static constexpr int32_t fastestRate = 66;
    // Above this radius the flicker string is ignored.
    static constexpr float flickerRadius = 5.0f;

    // The frame relative to the carrier; identity at position 0.
    Matrix3 attachFrame;
    uint8_t onOff = 1;         // "On/Off switch": lit (ignored while nightOnly)
    uint8_t nightOnly = 0;     // "Night Only": lit exactly while the World is darker than 0.8
    float radius = 2.0f;       // "Radius (meters)": reach in world units
    int32_t rate = 0;          // "Rate of change (ms)": between two letters of the intensity string
    Vec3 colour1{1.0f, 1.0f, 1.0f};  // "Color1": at the centre
    String intensity;          // "Intensity string (a-z)": 'a' full to 'z' dark
    uint8_t useColour2 = 0;    // "Use Color2": ramp towards colour2 at the rim
    Vec3 colour2{1.0f, 1.0f, 1.0f};  // "Color2"
    uint8_t useArc = 0;        // "Use Arc": a cone along the third row of the orientation
    int32_t arc = 360;         // "Arc (degrees)": full cone angle
    float highBound = 0.0f;    // "High Bound": above 0, nothing higher than y + highBound is lit
    float lowBound = 0.0f;     // "Low Bound": above 0, nothing lower than y - lowBound is lit
    uint8_t alive = 1;         // cleared when the carrier is gone; the World then destroys the light
    uint8_t attachedFlag = 0;  // rides on the entity of the "Attached" link
    float radiusSquared = 4.0f;
    float inverseRadiusSquared = 0.25f;  // 0 when the radius lights nothing
    int32_t intensityPosition = 0;       // the current letter
    // The carrier's sprite when the light was attached: a carrier that
    // changes into something else (a projectile into its impact) puts it out.
    String attachedSprite;

    Light();
    // In the World, reset (and so in its light list); null when the table is full.
    static Light* create();

    void stream(EntityStream& s) override;
    void reset() override;
    // Leaves the World's light list first.
    void destroy() override;
    // One letter of the flicker; the next think after the rate.
    void think() override;
    // The colour the light casts on a point at the squared distance.
    Vec3& lightAt(Vec3& out, const Vec3& point, float distanceSquared) override;

    // Box of the light's reach: position minus and plus the radius.
    void getBounds(Vec3& low, Vec3& high) const;
    // Moves the light with its carrier (the attach frame taken through the
    // carrier's frame); a carrier that is gone, off the map or showing
    // another sprite puts the light out (goOut).
    void updateAttachment();
    // Switch, night-only and alive flags all cleared.
    void goOut();
    // The squared radius and its inverse from the radius.
    void deriveRadius();

    void setAttachFrame(const Matrix3& frame) override { attachFrame = frame; }
    // Rides on the entity from now on and remembers its sprite.
    void setLinkedHandle(EntityHandle handle) override;
    bool isLight() override { return true; }
    void setScriptState(uint8_t on) override { onOff = on ? 1 : 0; }
    uint8_t scriptState() override { return onOff; }
    float lightRadiusSquared() const override { return radiusSquared; }
    const ClassType& getClassType() const override { return classType; }
};
