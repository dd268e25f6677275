#pragma once
// An integer segment in map units, clipped to half-open boxes by every
// segment test of the map.
#include <cstdint>

#include "morvane/map/map_units.h"

struct Line {
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t z0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t z1 = 0;

    // Six zeros: the segment misses.
    bool isEmpty() const { return x0 == 0 && y0 == 0 && z0 == 0 && x1 == 0 && y1 == 0 && z1 == 0; }

    // Clips in place to the part inside the box; six zeros when it misses.
    // A point moved onto a face is interpolated on the unclipped segment, so
    // a point beyond two faces ends on the one clipped last (x, y, z order).
    Line& clipToBox(const MapBox& box);

    friend bool operator==(const Line&, const Line&) = default;
};
