#pragma once
// Regions as lists of pairwise disjoint, non-empty rectangles: the clip
// regions of draw contexts and the dirty areas of displays and windows.
#include <cstddef>
#include <cstdint>
#include <list>

#include "morvane/core/rect.h"

class RectList {
public:
    using const_iterator = std::list<Rect>::const_iterator;

    RectList() = default;
    RectList(const RectList&) = default;
    RectList(RectList&&) noexcept = default;
    RectList& operator=(const RectList&) = default;
    RectList& operator=(RectList&&) noexcept = default;

    // Adds the area of r: rectangles r covers are dropped, r is cut around
    // those it overlaps, and neighbours sharing a whole edge are merged.
    void add(const Rect& r);
    void addList(const RectList& other);
    // Removes the area of s, splitting the rectangles it cuts.
    void subtract(const Rect& s);
    void subtractList(const RectList& other);
    // Keeps only the area inside r.
    void clip(const Rect& r);
    // Replaces the list by its intersection with other.
    void intersect(const RectList& other);
    bool intersects(const Rect& r) const;
    void offset(int32_t dx, int32_t dy);
    // Joins rectangles into their bounding box wherever that box covers at
    // most `slack` pixels neither of them holds, until no pair joins. The
    // region only grows: for a redraw, whose cost per rectangle (every
    // drawing clipped against each) outweighs a few pixels drawn again.
    void coalesce(int64_t slack);
    RectList offsetCopy(const Point& p) const;
    // The list as clip(r) leaves it, built from the rectangles r meets only.
    RectList clippedCopy(const Rect& r) const;

    void clear() { rects_.clear(); }
    bool isEmpty() const { return rects_.empty(); }
    size_t size() const { return rects_.size(); }
    const_iterator begin() const { return rects_.begin(); }
    const_iterator end() const { return rects_.end(); }
    const Rect& front() const { return rects_.front(); }

private:
    std::list<Rect> rects_;
};

// A segment between two end points, both included.
struct Line2D {
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
    friend bool operator==(const Line2D&, const Line2D&) = default;
};

// Clips the line in place to r (right and bottom edges outside). A visible
// line ends with both end points inside r and the result is true; otherwise
// the line becomes (0, 0, 0, 0) and the result is false.
bool clipLineToRect(Line2D& line, const Rect& r);
