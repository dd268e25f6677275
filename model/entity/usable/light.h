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
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "model/entity/entity.h"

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
    // A flash (a muzzle light): its flicker plays once, then it goes out and
    // the World destroys it; without a flicker it lasts until its first
    // think. Map lights flicker for ever.
    uint8_t flashOnce = 0;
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
    // Finishes a link whose carrier was read after the light.
    void postLoad() override;
    void reset() override;
    // Leaves the World's light list first.
    void destroy() override;
    // One letter of the flicker; the next think after the rate.
    void think() override;
    // The colour the light casts on a point at the squared distance. Final
    // and defined below, so that a caller holding a Light has it inline.
    Vec3& lightAt(Vec3& out, const Vec3& point, float distanceSquared) final;

    // Box of the light's reach: position minus and plus the radius.
    void getBounds(Vec3& low, Vec3& high) const;
    // Moves the light with its carrier (the attach frame taken through the
    // carrier's frame); a carrier that is gone, off the map or showing
    // another sprite puts the light out (goOut).
    void updateAttachment();
    // Switch, night-only and alive flags all cleared.
    void goOut();
    // Makes the light a flash (flashOnce).
    void setFlashOnce() override { flashOnce = 1; }
    // Derives from the fields what lightAt reads, so that a colour query
    // pays only for the point: the squared radius and its inverse, the
    // brightness of the current flicker letter, the ramp's span and the
    // cone's thresholds. Reading, reset and think call it (think for the
    // flicker alone), and so does the World's light pass each frame before
    // the renderer asks; code that sets the fields directly calls it after.
    void refreshShading();

    void setAttachFrame(const Matrix3& frame) override { attachFrame = frame; }
    // Rides on the entity from now on and remembers its sprite.
    void setLinkedHandle(EntityHandle handle) override;
    bool isLight() override { return true; }
    void setScriptState(uint8_t on) override { onOff = on ? 1 : 0; }
    uint8_t scriptState() override { return onOff; }
    float lightRadiusSquared() const override { return radiusSquared; }
    const ClassType& getClassType() const override { return classType; }

private:
    // Read with a carrier handle that did not resolve yet.
    uint8_t carrierPending_ = 0;
    // The brightness of each letter 'a'..'z': 1 - 0.04 per letter past 'a',
    // within 0..1.
    static constexpr std::array<float, 26> flickerFactors = [] {
        std::array<float, 26> f{};
        for (int32_t i = 0; i < 26; ++i) f[size_t(i)] = std::clamp(1.0f - float(i) * 0.04f, 0.0f, 1.0f);
        return f;
    }();
    // The flicker letter's brightness alone (think moves only the letter).
    void refreshFlicker();
    // The cone's thresholds for the arc.
    void prepareCone();
    // Within the radius and the height bounds.
    bool withinReach(const Vec3& point, float distanceSquared) const;
    // The colour of a point once whether it is lit is known.
    Vec3& shade(Vec3& out, bool lit, float distanceSquared) const;
    // lightAt for a point the float cone test leaves to the exact angle: out
    // of line, so that the common path calls nothing.
    Vec3& lightAtNearRim(Vec3& out, const Vec3& point, float distanceSquared);
    // The angle itself, in double, narrowed to degrees: the rule's own test.
    bool exactlyInsideCone(const Vec3& point) const;

    uint8_t listed = 0;  // reset has entered the light in a World's light list

    // Derived by refreshShading.
    float reach = 0.0f;    // the squared radius, or below every distance when it lights nothing
    float flicker = 1.0f;  // the current letter's brightness, 1 without a flicker
    Vec3 rampSpan;         // colour1 - colour2
    // Signed squares (c * |c|) of the thresholds on the float cosine.
    float coneInside = 1.0f;   // a cosine at least this is inside
    float coneOutside = 1.0f;  // one at most this (and above coneFloor) is outside
    float coneFloor = -1.0f;
};

[[gnu::always_inline]] inline Vec3& Light::shade(Vec3& out, bool lit, float d2) const {
    // The colour is made whatever the tests answered, so that the lighting
    // pass's mix of lit and dark points costs no mispredicted branches; a
    // dark point then answers black. The products keep the order of the
    // rule (ramp, flicker, fall-off): a flicker of 1 changes no bit.
    const float a = 1.0f - d2 * inverseRadiusSquared;
    Vec3 base = colour1;
    if (useColour2) base = Vec3(colour2.x + rampSpan.x * a, colour2.y + rampSpan.y * a, colour2.z + rampSpan.z * a);
    base = Vec3(base.x * flicker, base.y * flicker, base.z * flicker);
    // Masked on the bits: a select the compiler keeps free of branches.
    const uint32_t mask = 0u - uint32_t(lit);
    const auto keep = [mask](float v) { return std::bit_cast<float>(std::bit_cast<uint32_t>(v) & mask); };
    out = Vec3(keep(base.x * a), keep(base.y * a), keep(base.z * a));
    return out;
}

[[gnu::always_inline]] inline bool Light::withinReach(const Vec3& p, float d2) const {
    bool lit = d2 <= reach;
    if (highBound > 0.0f) lit &= !(p.y > position.y + highBound);
    if (lowBound > 0.0f) lit &= !(p.y < position.y - lowBound);
    return lit;
}

[[gnu::always_inline]] inline Vec3& Light::lightAt(Vec3& out, const Vec3& p, float d2) {
    bool lit = withinReach(p, d2);
    if (useArc) {
        // The cosine in float, against the cone's cosine: a point clearly
        // inside or clearly outside is decided here, without a branch on the
        // answer; one near the rim, near the back of the axis (where rounding
        // past -1 counts as on the axis), or with a length too small or too
        // large for float goes to the exact angle. Each compare
        // dot >= t * sqrt(q) is made on signed squares,
        // dot * |dot| >= t * |t| * q (the signed square keeps order), so that
        // no square root is taken: its rounding moves the answer far less
        // than the guard band.
        const float dx = p.x - position.x, dy = p.y - position.y, dz = p.z - position.z;
        const Vec3 axis = orientation.row(2);
        const float dd = dx * dx + dy * dy + dz * dz;
        const float aa = axis.x * axis.x + axis.y * axis.y + axis.z * axis.z;
        const float q = dd * aa;
        const float dot = dx * axis.x + dy * axis.y + dz * axis.z;
        const float dot2 = dot * std::fabs(dot);
        const bool inside = dot2 >= coneInside * q;
        const bool outside = (dot2 <= coneOutside * q) & (dot2 > coneFloor * q);
        const bool decided = (inside | outside) & (q >= 1e-20f) & (q <= 1e20f);
        if (!decided) [[unlikely]]
            return lightAtNearRim(out, p, d2);
        lit &= inside;
    }
    return shade(out, lit, d2);
}
