#include "morvane/map/depth_sort.h"

#include <algorithm>
#include <utility>

#include "morvane/map/map_object.h"
#include "morvane/map/map_search.h"

// The repair pass compares each object with the ones after it whose depth
// ranges overlap its own, so it reads the same few fields of many objects
// many times. order() therefore copies those fields into one contiguous
// array, kept in step with the pointer list through every swap, and runs the
// scan and the comparison on that copy. The public compare and findBlocker
// make the same copies on the fly, so they answer exactly as the pass does.
// The visit stamps stay on the objects themselves: a list may
// hold an object twice, and the cycle test must then see one stamp.

namespace {

// What the order reads of an object, laid out for the comparison.
struct Key {
    int32_t nearDepth, farDepth;
    int32_t x0, y0, z0, x1, y1, z1;
    int32_t nearX, nearY, farX, farY;
    uint32_t drawOrder;
    // The last ties of intersecting boxes, as one number: entity after
    // placed, overlay after not, then tile index.
    uint32_t tie;
    bool entity;

    explicit Key(const MapObjectCore& o)
        : nearDepth(o.screenBox.nearDepth), farDepth(o.screenBox.farDepth), x0(o.bounds.x0), y0(o.bounds.y0),
          z0(o.bounds.z0), x1(o.bounds.x1), y1(o.bounds.y1), z1(o.bounds.z1), nearX(o.screenBox.nearX),
          nearY(o.screenBox.nearY), farX(o.screenBox.farX), farY(o.screenBox.farY), drawOrder(o.drawOrder),
          tie(uint32_t(!o.isTileObject()) << 17 | uint32_t((o.flags & MapObjectCore::FLAG_OVERLAY) != 0) << 16 |
              o.tileIndex),
          entity(!o.isTileObject()) {}
};

// The rules in order, the first that decides wins:
//  1. both numbered: by number;
//  2. (strict only) an entity wholly above the other is drawn after it;
//  3. apart on screen: true;
//  4. a wholly behind or below b: true; 5. b wholly behind or below a: false;
//  6. intersecting: relaxed true, else lower top, larger near depth, placed
//     before entity, overlay last, smaller tile index.
// The conditions are computed and then combined, without a branch per rule:
// the scan calls this hundreds of thousands of times a frame on data whose
// outcome a branch predictor cannot guess.
[[gnu::always_inline]] inline bool mustDrawBefore(const Key& a, const Key& b, bool relaxed) {
    if (a.drawOrder != 0 && b.drawOrder != 0) return a.drawOrder < b.drawOrder;
    const bool strict = !relaxed;
    const bool bAbove = strict & b.entity & (b.y0 >= a.y1);
    const bool aAbove = strict & a.entity & (a.y0 >= b.y1);
    const bool apart = !((b.nearX < a.farX) & (a.nearX < b.farX) & (b.nearY < a.farY) & (a.nearY < b.farY));
    // Most pairs close in depth lie apart on screen: the one branch that a
    // predictor gets right.
    if (apart) return bAbove | !aAbove;
    const bool aBehind = (a.x0 >= b.x1) | (b.y0 >= a.y1) | (a.z0 >= b.z1);
    const bool bBehind = (b.x0 >= a.x1) | (a.y0 >= b.y1) | (b.z0 >= a.z1);
    const bool tieFirst =
        (a.y1 < b.y1) |
        ((a.y1 == b.y1) & ((a.nearDepth > b.nearDepth) | ((a.nearDepth == b.nearDepth) & (a.tie < b.tie))));
    return bAbove | ((!aAbove) & (aBehind | ((!bBehind) & (relaxed | tieFirst))));
}

bool depthRangesOverlap(const Key& a, const Key& b) { return b.nearDepth < a.farDepth && a.nearDepth < b.farDepth; }

// get(i) gives the record at position i of a list of n.
template <class Get>
size_t scanForBlocker(size_t n, const Get& get, size_t p, size_t mark, bool relaxed) {
    const Key at = get(p);
    bool markPassed = p >= mark;
    for (size_t r = p + 1; r < n; ++r) {
        if (r == mark) markPassed = true;
        const Key& other = get(r);
        if (depthRangesOverlap(at, other)) {
            if (!mustDrawBefore(at, other, relaxed)) return r;
        } else if (markPassed) {
            break;
        }
    }
    return n;
}

// Further back first. A stable sort: equal depths keep their input order, so
// every peer and every standard library gives the same list.
void sortByFarDepth(DepthSort::List& list) {
    std::stable_sort(list.begin(), list.end(), [](const MapObjectCore* a, const MapObjectCore* b) {
        return a->screenBox.farDepth > b->screenBox.farDepth;
    });
}

} // namespace

bool DepthSort::compare(const MapObjectCore& a, const MapObjectCore& b, bool relaxed) {
    return mustDrawBefore(Key(a), Key(b), relaxed);
}

size_t DepthSort::findBlocker(const List& list, size_t p, size_t mark, bool relaxed) {
    return scanForBlocker(
        list.size(), [&list](size_t i) { return Key(*list[i]); }, p, mark, relaxed);
}

void DepthSort::order(List& list) {
    sortByFarDepth(list);
    std::vector<Key> keys;
    keys.reserve(list.size());
    for (const MapObjectCore* o : list) keys.emplace_back(*o);
    const auto key = [&keys](size_t i) -> const Key& { return keys[i]; };

    uint32_t stamp = MapSearch::newStamp();
    size_t p = 0;
    size_t mark = 0;
    bool relaxed = false;
    while (p < list.size()) {
        const size_t r = scanForBlocker(list.size(), key, p, mark, relaxed);
        if (r == list.size()) {
            stamp = MapSearch::newStamp();
            ++p;
            relaxed = false;
            continue;
        }
        mark = std::max(mark, r);
        list[p]->visitStamp = stamp;
        std::swap(list[p], list[r]);
        std::swap(keys[p], keys[r]);
        if (list[p]->visitStamp != stamp) continue;
        // The blocker was moved out of this place before: a cycle. Relax the
        // comparison once; a second cycle gives up on this place.
        stamp = MapSearch::newStamp();
        if (!relaxed) {
            relaxed = true;
        } else {
            ++p;
            relaxed = false;
        }
    }
}

void DepthSort::number(List& list) {
    order(list);
    uint32_t n = 0;
    for (MapObjectCore* o : list) o->drawOrder = ++n;
}

void DepthSort::sortRegion(List& list) { sortByFarDepth(list); }
