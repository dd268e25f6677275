#pragma once
// The isometric projection between map or world positions and screen pixels.
// With a = 7.5 and b = 3 one map unit along x moves a point 6 pixels right
// and 3 up, one map unit of height 7.5 up; a world unit is four times that.
#include <cstdint>

#include "morvane/core/geometry.h"
#include "morvane/core/rect.h"
#include "morvane/map/map_units.h"

class Projection {
public:
    // Field order is part of the render items' copy of the record.
    float a = 7.5f;             // height factor
    int32_t b = 3;              // ground factor
    float negHalfInvB = 0.0f;   // -1 / (2b)
    float negEighthInvB = 0.0f; // -1 / (8b)
    float fourA = 0.0f;
    float fourB = 0.0f;
    Vec3 origin;                // world point the view is centred on
    int32_t offsetX = 0;        // screen offset added to every projected point
    int32_t offsetY = 0;

    Projection() { reset(); }

    // The view-independent instance whose factors the map objects use for
    // their screen boxes.
    static Projection& shared();

    void reset();
    void init(float a, int32_t b);
    // Offsets become minus the origin's projection, each rounded down to an
    // even number, so the origin lands on screen (0, 0) or one pixel past it.
    void setOrigin(const Vec3& world);

    // World units to truncated screen pixels.
    Point worldToScreen(const Vec3& world) const;
    // Map units to truncated screen pixels.
    Point worldToScreenFine(const Integer3& map) const;
    // World units to screen pixels without truncation; z is 0.
    Vec3 projectPoint(const Vec3& world) const;
    // Map units (as floats) to screen pixels without truncation; z is 0.
    Vec3 projectFine(const Vec3& map) const;
    // Inverse of worldToScreenFine on the plane at the given height (map units).
    Integer3 screenToWorld(const Point& screen, int32_t height) const;
    // Inverse of projectPoint on the plane at the given height (world units).
    Vec3 screenToWorldFloat(const Point& screen, float height) const;
    // The camera kept on the ground inside x0..x1, z0..z1 (world units,
    // either way round), y kept: at a bound the map's edge runs through the
    // view's middle, so what stands at the edge shows whole.
    static Vec3 cameraWithin(const Vec3& camera, float x0, float z0, float x1, float z1);
};
