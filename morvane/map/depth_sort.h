#pragma once
// Painter's order for the isometric map. One depth key cannot order boxes of
// different sizes and heights that overlap on screen, so the order is made in
// two steps: a sort by far depth, then a repair pass that moves any object
// that must be drawn before another to the front, comparing the two 3D boxes
// pair by pair. Cycles (A before B before C before A) are broken with the
// visit stamps of the map searches: an object coming back to the same place
// switches the comparison to a relaxed mode, and a second cycle moves on.
// Placed tiles may carry a stored draw number that settles their order.
#include <cstddef>
#include <vector>

class MapObjectCore;

class DepthSort {
public:
    using List = std::vector<MapObjectCore*>;

    // Whether a must be drawn before b. The relaxed mode drops the "stands
    // wholly above" rules and lets intersecting boxes keep their order.
    static bool compare(const MapObjectCore& a, const MapObjectCore& b, bool relaxed);
    // The first object after p whose depth range overlaps p's and that must
    // be drawn before it, or list.size(). The scan ends at the first object
    // past the mark whose depth range does not overlap.
    static size_t findBlocker(const List& list, size_t p, size_t mark, bool relaxed);
    // Puts the list in drawing order, first to last. Writes only visitStamp;
    // always takes at least one stamp.
    static void order(List& list);
    // order, then drawOrder = 1, 2, 3 ... along the list.
    static void number(List& list);
    // By far depth only, largest first; equal depths keep their order.
    static void sortRegion(List& list);
};
