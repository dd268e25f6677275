#include "model/entity/usable/light.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "model/world/world-file.h"
#include "model/world/world.h"
#include "morvane/core/det_math.h"
#include "morvane/map/tile.h"

Light::ClassTypeLight Light::classType;

Entity* Light::ClassTypeLight::create(bool addToWorld) {
    if (addToWorld) return Light::create();
    return new Light();
}

Light::Light() {
    className = "Light";
    refreshShading();
}

Light* Light::create() { return createInWorld<Light>(); }

void Light::refreshShading() {
    // A radius that reaches nothing, or no number, lights nothing.
    if (!(radius > 0.0f) || !std::isfinite(radius)) {
        radiusSquared = 0.0f;
        inverseRadiusSquared = 0.0f;
    } else {
        radiusSquared = radius * radius;
        inverseRadiusSquared = 1.0f / radiusSquared;
    }
    reach = radiusSquared > 0.0f ? radiusSquared : -std::numeric_limits<float>::infinity();
    refreshFlicker();
    rampSpan = Vec3(colour1.x - colour2.x, colour1.y - colour2.y, colour1.z - colour2.z);
    prepareCone();
}

void Light::refreshFlicker() {
    // Lights wider than flickerRadius ignore the string.
    const int32_t n = int32_t(std::min<uint32_t>(intensity.length(), INT32_MAX));
    flicker = 1.0f;
    if (n > 0 && radius <= flickerRadius) {
        const int32_t at = intensityPosition >= 0 && intensityPosition < n ? intensityPosition : 0;
        const int32_t letter = std::clamp<int32_t>(uint8_t(intensity.c_str()[at]), 'a', 'z');
        flicker = flickerFactors[size_t(letter - 'a')];
    }
}

void Light::stream(EntityStream& s) {
    const bool changes = s.mode == EntityStream::Read || s.mode == EntityStream::Exchange;
    s.beginClassGroup("Light");
    Entity::stream(s);
    if (changes) tileFlags |= TILE_SEARCH_KIND_A;
    s.beginGroup("Light");
    bool on = onOff != 0, night = nightOnly != 0, ramp = useColour2 != 0, cone = useArc != 0;
    s.field("On/Off switch", &on, true, KindBool, ClassField);
    s.field("Night Only", &night, false, KindBool, InstanceField);
    s.field("Radius (meters)", &radius, 2.0f, KindFloat, InstanceField | ClassField);
    s.field("Rate of change (ms)", &rate, 0, KindInt, InstanceField | ClassField);
    s.fieldColour("Color1", &colour1, Vec3(1.0f, 1.0f, 1.0f), InstanceField | ClassField);
    s.fieldChoice("Intensity string (a-z)", &intensity, String(), {}, 0, InstanceField | ClassField);
    s.field("Use Color2", &ramp, false, KindBool, ClassField);
    s.fieldColour("Color2", &colour2, Vec3(1.0f, 1.0f, 1.0f), ClassField);
    s.field("Use Arc", &cone, false, KindBool, InstanceField | ClassField);
    s.field("Arc (degrees)", &arc, 360, KindInt, InstanceField | ClassField);
    s.field("High Bound", &highBound, 0.0f, KindFloat, InstanceField);
    s.field("Low Bound", &lowBound, 0.0f, KindFloat, InstanceField);
    // A saved game keeps where a riding light sits on its carrier and the
    // letter its flicker shows (the time of the next letter is the think
    // time); every other read starts them afresh.
    const bool saved = worldSavedGame && (s.mode == EntityStream::Read || s.mode == EntityStream::Write);
    Matrix3 frame = attachFrame;
    int32_t letter = intensityPosition;
    bool once = flashOnce != 0;
    // Where a riding light was: it follows its carrier only when lights are
    // gathered for drawing, and it need not be on the map, whose record
    // alone would place it.
    Matrix3 riding;
    riding.translation = position;
    if (saved) {
        s.fieldFrame("Attach Frame", &frame, Matrix3(), 0);
        s.field("Intensity Position", &letter, 0, KindInt, 0);
        s.field("Flash Once", &once, false, KindBool, 0);
        if (!attached.isNull()) s.fieldFrame("Riding At", &riding, Matrix3(), 0);
    }
    // Writing, describing and dumping never change the light: a riding
    // light saved in flight stays where it rides.
    if (!changes) return;
    onOff = on ? 1 : 0;
    nightOnly = night ? 1 : 0;
    useColour2 = ramp ? 1 : 0;
    useArc = cone ? 1 : 0;
    if (!std::isfinite(radius)) radius = 2.0f;
    if (!std::isfinite(highBound)) highBound = 0.0f;
    if (!std::isfinite(lowBound)) lowBound = 0.0f;
    const bool finiteFrame = std::all_of(std::begin(frame.m), std::end(frame.m), [](float v) { return std::isfinite(v); }) &&
                             std::isfinite(frame.translation.x) && std::isfinite(frame.translation.y) &&
                             std::isfinite(frame.translation.z);
    if (saved) {
        attachFrame = finiteFrame ? frame : Matrix3();
        intensityPosition = letter;
        flashOnce = once ? 1 : 0;
        const Vec3 at = riding.translation;
        if (!attached.isNull() && std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z)) position = at;
    }
    refreshShading();
    // A copy: the lookup clears a handle it cannot resolve, and a World
    // being read may hold the carrier in a later slot, not read yet (the
    // null entity, found by a handle of stamp 0, the stamp of every slot
    // before it is read). postLoad finishes the link then.
    EntityHandle carrierHandle = attached;
    Entity* carrier = theWorld ? theWorld->entityFromHandle(carrierHandle) : nullptr;
    carrierPending_ = !attached.isNull() && (carrierHandle.isNull() || (theWorld && carrier == theWorld->nullEntity));
    attachedSprite = carrier ? carrier->spriteName : String();
    // A saved game keeps the position the light had (read above): moving it
    // here would make the loaded game differ from the one saved.
    if (!attached.isNull() && !saved && !carrierPending_) updateAttachment();
    alive = 1;
    attachedFlag = attached.isNull() ? 0 : 1;
    if (!saved) attachFrame = Matrix3();
    if (rate <= fastestRate) rate = fastestRate;
}

void Light::reset() {
    Entity::reset();
    tileFlags |= TILE_SEARCH_KIND_A;
    name = "Light";
    onOff = 1;
    nightOnly = 0;
    radius = 2.0f;
    rate = 0;
    colour1 = Vec3(1.0f, 1.0f, 1.0f);
    intensity = String();
    useColour2 = 0;
    colour2 = Vec3(1.0f, 1.0f, 1.0f);
    useArc = 0;
    arc = 360;
    setSprite(String("sprites/misc/light.spr"));
    intensityPosition = 0;
    flashOnce = 0;
    carrierPending_ = 0;
    alive = 1;
    attachedFlag = attached.isNull() ? 0 : 1;
    refreshShading();
    if (attachedFlag) updateAttachment();
    attachFrame = Matrix3();
    Entity* carrier = theWorld ? theWorld->entityFromHandle(attached) : nullptr;
    attachedSprite = carrier ? carrier->spriteName : String();
    if (theWorld) {
        // A light reset twice stays listed once. One never listed has no
        // entry to find, and the walk would cost every new light (a burst's
        // impact flashes) the length of the list.
        if (listed) theWorld->removeLight(selfHandle);
        if (!selfHandle.isNull()) {
            theWorld->addLight(selfHandle);
            listed = 1;
        }
        nextEngineThink = theWorld->tickTime + 0.1f;
    }
}

void Light::destroy() {
    if (deleted) return;
    if (theWorld) theWorld->removeLight(selfHandle);
    Entity::destroy();
}

void Light::think() {
    const int32_t n = int32_t(std::min<size_t>(intensity.length(), INT32_MAX));
    if (flashOnce && (n == 0 || intensityPosition + 1 >= n || intensityPosition < 0)) {
        // The flash has shown its last letter: the tick's light pass ends it.
        goOut();
        return;
    }
    if (n > 0) {
        intensityPosition = intensityPosition + 1 >= n || intensityPosition < 0 ? 0 : intensityPosition + 1;
    }
    refreshFlicker();
    if (theWorld) nextEngineThink = theWorld->tickTime + float(rate) * 0.001f;
}

namespace {

// The angle in degrees between the light's axis and the way to the point,
// as the cone compares it: in double, then narrowed. No direction (the
// light's own point, a zero axis) counts as on the axis, and so does a
// cosine that rounding put past -1 or 1.
float exactConeAngle(const Vec3& position, const Matrix3& orientation, const Vec3& p) {
    const double dx = double(p.x) - position.x, dy = double(p.y) - position.y, dz = double(p.z) - position.z;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    double nx = 0.0, ny = 0.0, nz = 0.0;
    if (length > 0.0) nx = dx / length, ny = dy / length, nz = dz / length;
    const Vec3 axis = orientation.row(2);
    const double nLength = std::sqrt(nx * nx + ny * ny + nz * nz);
    const double aLength = std::sqrt(double(axis.x) * axis.x + double(axis.y) * axis.y + double(axis.z) * axis.z);
    const double k = (nx * axis.x + ny * axis.y + nz * axis.z) / (nLength * aLength);
    return (k >= -1.0 && k <= 1.0) ? float(dmath::acos(k) * 180.0 / std::numbers::pi) : 0.0f;
}

// The float cosine below differs from the exact one by well under 1e-6; a
// band ten times wider around the cone's cosine leaves every decision
// outside it the exact test's own (an angle 1e-5 radians inside the cone is
// still more than ten float steps of degrees inside it).
constexpr double coneGuard = 1e-5;

}  // namespace

void Light::prepareCone() {
    const float half = float(arc) * 0.5f;
    // The largest angle the exact test can find: a cone at least this wide
    // holds every point and one below 0 none, whatever the float estimate.
    static const float widest = float(dmath::acos(-1.0) * 180.0 / std::numbers::pi);
    constexpr float infinity = std::numeric_limits<float>::infinity();
    if (half >= widest) {
        coneInside = -infinity;
        coneOutside = coneFloor = infinity;
    } else if (half < 0.0f) {
        coneInside = coneOutside = infinity;
        coneFloor = -infinity;
    } else {
        const double c = dmath::cos(double(half) * std::numbers::pi / 180.0);
        const auto signedSquare = [](double t) { return float(t * std::fabs(t)); };
        coneInside = signedSquare(c + coneGuard);
        coneOutside = signedSquare(c - coneGuard);
        coneFloor = signedSquare(-1.0 + coneGuard);
    }
}

Vec3& Light::lightAtNearRim(Vec3& out, const Vec3& p, float d2) {
    return shade(out, withinReach(p, d2) && exactlyInsideCone(p), d2);
}

bool Light::exactlyInsideCone(const Vec3& p) const {
    return exactConeAngle(position, orientation, p) <= float(arc) * 0.5f;
}

void Light::getBounds(Vec3& low, Vec3& high) const {
    low = Vec3(position.x - radius, position.y - radius, position.z - radius);
    high = Vec3(position.x + radius, position.y + radius, position.z + radius);
}

void Light::postLoad() {
    Entity::postLoad();
    if (!carrierPending_) return;
    carrierPending_ = 0;
    EntityHandle h = attached;
    Entity* carrier = theWorld ? theWorld->entityFromHandle(h) : nullptr;
    if (!carrier || h.isNull() || carrier == theWorld->nullEntity) {
        // Nobody carries it: it stays where it stands.
        attached.clear();
        attachedFlag = 0;
        attachedSprite = String();
        return;
    }
    attachedSprite = carrier->spriteName;
    if (!worldStartingSavedGame) updateAttachment();
}

void Light::setLinkedHandle(EntityHandle handle) {
    Entity::setLinkedHandle(handle);
    attachedFlag = 1;
    attachedSprite = theWorld ? theWorld->entityFromHandle(handle)->spriteName : String();
}

void Light::goOut() {
    onOff = 0;
    nightOnly = 0;
    alive = 0;
}

void Light::updateAttachment() {
    EntityHandle h = attached;
    Entity* carrier = theWorld ? theWorld->entityFromHandle(h) : nullptr;
    if (!carrier || h.index == 0 || carrier->deleted || !carrier->isRegistered()) {
        goOut();
        return;
    }
    const Matrix3 at = carrier->frame();
    for (int i = 0; i < 3; ++i) orientation.setRow(i, carrier->orientation.rotate(attachFrame.row(i)));
    position = at.transform(attachFrame.translation);
    if (isRegistered()) updateMapBounds();
    if (!(carrier->spriteName == attachedSprite)) goOut();
}
