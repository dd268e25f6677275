#pragma once
// Units of the map: boxes, cells and search boxes are integer map units; game
// positions are float world units of four map units each. y is the height,
// x and z span the ground.
#include <cmath>
#include <cstdint>
#include <limits>

// Map units to world units.
constexpr float mapToWorld = 0.25f;
// World units to map units (truncated toward zero by the caller).
constexpr float worldToMap = 4.0f;

// An integer point in map units.
struct Integer3 {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    friend bool operator==(const Integer3&, const Integer3&) = default;
};

// A half-open box in map units: a point is inside when low <= value < high
// on every axis.
struct MapBox {
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t z0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t z1 = 0;

    // Each low corner strictly below the other's high corner on every axis.
    bool overlaps(const MapBox& o) const {
        return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1 && z0 < o.z1 && o.z0 < z1;
    }
    friend bool operator==(const MapBox&, const MapBox&) = default;
};

// Float to integer, truncating toward zero. Positions can come from files and
// peers, so values beyond the 32-bit range are clamped and NaN gives 0 rather
// than leaving the conversion undefined.
inline int32_t truncToInt32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

inline int32_t clampToInt32(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}
