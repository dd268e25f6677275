#include "morvane/map/line.h"

#include <array>

namespace {

using Point3 = std::array<int32_t, 3>;

// On every axis one end is at or above the low face and one below the high face.
bool spans(const Point3& p, const Point3& q, const Point3& low, const Point3& high) {
    for (int axis = 0; axis < 3; ++axis) {
        if (!(p[axis] >= low[axis] || q[axis] >= low[axis])) return false;
        if (!(p[axis] < high[axis] || q[axis] < high[axis])) return false;
    }
    return true;
}

// Moves a point onto the plane axis == value, interpolating its other two
// coordinates from the unclipped endpoint `from` along the segment's
// differences. Products are taken in 64 bits: map-wide segments would
// overflow 32-bit products.
void moveOnto(Point3& point, int axis, int32_t value, const Point3& from, const std::array<int64_t, 3>& d) {
    for (int other = 0; other < 3; ++other) {
        if (other == axis) continue;
        if (d[axis] == 0) {
            point[other] = 0;
        } else {
            int64_t along = int64_t(value) - from[axis];
            point[other] = clampToInt32(from[other] + along * d[other] / d[axis]);
        }
    }
    point[axis] = value;
}

} // namespace

Line& Line::clipToBox(const MapBox& box) {
    const Point3 P{x0, y0, z0};
    const Point3 Q{x1, y1, z1};
    const Point3 low{box.x0, box.y0, box.z0};
    const Point3 high{box.x1, box.y1, box.z1};
    const std::array<int64_t, 3> d{int64_t(x1) - x0, int64_t(y1) - y0, int64_t(z1) - z0};

    if (!spans(P, Q, low, high)) {
        *this = Line();
        return *this;
    }

    Point3 p = P;
    Point3 q = Q;
    for (int axis = 0; axis < 3; ++axis) {
        // The low face: each point interpolated from its own end.
        if (p[axis] < low[axis]) moveOnto(p, axis, low[axis], P, d);
        if (q[axis] < low[axis]) moveOnto(q, axis, low[axis], Q, d);
        // The high face, on the last inside value: each point interpolated
        // from the other end.
        int32_t last = clampToInt32(int64_t(high[axis]) - 1);
        if (p[axis] >= high[axis]) moveOnto(p, axis, last, Q, d);
        if (q[axis] >= high[axis]) moveOnto(q, axis, last, P, d);
    }

    if (!spans(p, q, low, high)) {
        *this = Line();
        return *this;
    }
    x0 = p[0];
    y0 = p[1];
    z0 = p[2];
    x1 = q[0];
    y1 = q[1];
    z1 = q[2];
    return *this;
}
