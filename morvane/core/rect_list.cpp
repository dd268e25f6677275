#include "morvane/core/rect_list.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

// In 64 bits: widths of far-apart edges do not fit 32.
int64_t areaOf(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return (int64_t(x1) - x0) * (int64_t(y1) - y0);
}

int64_t areaOf(const Rect& r) { return areaOf(r.left, r.top, r.right, r.bottom); }

}  // namespace

void RectList::add(const Rect& r) {
    if (r.isEmpty()) return;
    for (auto it = rects_.begin(); it != rects_.end();) {
        const Rect n = *it;

        if (r.covers(n)) {
            it = rects_.erase(it);
            continue;
        }

        if (r.overlaps(n)) {
            // Add the parts of r outside n; each may meet other rectangles.
            int32_t midTop = std::max(r.top, n.top), midBottom = std::min(r.bottom, n.bottom);
            if (r.left < n.left) add({r.left, midTop, n.left, midBottom});
            if (n.right < r.right) add({n.right, midTop, r.right, midBottom});
            if (r.top < n.top) add({r.left, r.top, r.right, n.top});
            if (n.bottom < r.bottom) add({r.left, n.bottom, r.right, r.bottom});
            return;
        }

        // Side merges, with n on either side of r: the joined rectangle
        // runs from the outer edge of one to the outer edge of the other.
        // A partial-height merge takes a strip off n and joins it to r; it
        // only applies while r's rows lie within n's, otherwise the joined
        // rectangle would cover rows nobody added.
        const bool nOnLeft = r.left == n.right;
        if (nOnLeft || r.right == n.left) {
            const int32_t left = nOnLeft ? n.left : r.left;
            const int32_t right = nOnLeft ? r.right : n.right;
            if (r.top == n.top && r.bottom == n.bottom) {
                rects_.erase(it);
                add({left, n.top, right, n.bottom});
                return;
            }
            if (r.top == n.top && r.bottom < n.bottom) {
                Rect c{left, r.top, right, r.bottom};
                if (areaOf(n) < areaOf(c)) {
                    rects_.erase(it);
                    add({n.left, r.bottom, n.right, n.bottom});
                    add(c);
                    return;
                }
            } else if (r.bottom == n.bottom && r.top > n.top) {
                Rect c{left, r.top, right, r.bottom};
                if (areaOf(n) < areaOf(c)) {
                    rects_.erase(it);
                    add({n.left, n.top, n.right, r.top});
                    add(c);
                    return;
                }
            }
        }

        // Vertical merges need both side edges equal.
        if (r.left == n.left && r.right == n.right) {
            if (r.top == n.bottom) {
                rects_.erase(it);
                add({n.left, n.top, n.right, r.bottom});
                return;
            }
            if (r.bottom == n.top) {
                rects_.erase(it);
                add({n.left, r.top, n.right, n.bottom});
                return;
            }
        }
        ++it;
    }
    rects_.push_back(r);
}

void RectList::addList(const RectList& other) {
    if (&other == this) return;  // adding a region to itself changes nothing
    for (const Rect& r : other.rects_) add(r);
}

void RectList::subtract(const Rect& s) {
    // An empty (or inverted) rectangle removes nothing; its edges would
    // otherwise cut bogus pieces.
    if (s.isEmpty()) return;
    // Pieces appended here lie outside s and are passed over.
    for (auto it = rects_.begin(); it != rects_.end();) {
        Rect& n = *it;
        if (!s.overlaps(n)) {
            ++it;
            continue;
        }
        if (s.covers(n)) {
            it = rects_.erase(it);
            continue;
        }
        if (s.left <= n.left && s.right >= n.right) {
            if (s.bottom >= n.bottom) {
                n.bottom = s.top;
            } else if (s.top <= n.top) {
                n.top = s.bottom;
            } else {
                rects_.push_back({n.left, n.top, n.right, s.top});
                n.top = s.bottom;
            }
        } else if (s.top <= n.top && s.bottom >= n.bottom) {
            if (s.right >= n.right) {
                n.right = s.left;
            } else if (s.left <= n.left) {
                n.left = s.right;
            } else {
                rects_.push_back({n.left, n.top, s.left, n.bottom});
                n.left = s.right;
            }
        } else {
            const Rect old = n;
            int32_t midTop = std::max(old.top, s.top), midBottom = std::min(old.bottom, s.bottom);
            if (old.left < s.left) rects_.push_back({old.left, midTop, s.left, midBottom});
            if (s.right < old.right) rects_.push_back({s.right, midTop, old.right, midBottom});
            if (old.top < s.top) rects_.push_back({old.left, old.top, old.right, s.top});
            if (s.bottom < old.bottom) rects_.push_back({old.left, s.bottom, old.right, old.bottom});
            it = rects_.erase(it);
            continue;
        }
        ++it;
    }
}

void RectList::subtractList(const RectList& other) {
    if (&other == this) {
        clear();
        return;
    }
    for (const Rect& r : other.rects_) subtract(r);
}

void RectList::clip(const Rect& r) {
    if (r.isEmpty()) {
        clear();
        return;
    }
    for (auto it = rects_.begin(); it != rects_.end();) {
        if (!r.overlaps(*it)) {
            it = rects_.erase(it);
        } else {
            *it = it->intersection(r);
            ++it;
        }
    }
}

void RectList::intersect(const RectList& other) {
    std::list<Rect> result;
    for (const Rect& o : other.rects_) {
        for (const Rect& n : rects_) {
            if (n.overlaps(o)) result.push_back(n.intersection(o));
        }
    }
    rects_ = std::move(result);
}

bool RectList::intersects(const Rect& r) const {
    if (r.isEmpty()) return false;
    return std::any_of(rects_.begin(), rects_.end(), [&](const Rect& n) { return n.overlaps(r); });
}

void RectList::offset(int32_t dx, int32_t dy) {
    for (Rect& n : rects_) n = n.offsetBy(dx, dy);
}

RectList RectList::clippedCopy(const Rect& r) const {
    RectList copy;
    if (r.isEmpty()) return copy;
    for (const Rect& n : rects_)
        if (r.overlaps(n)) copy.rects_.push_back(n.intersection(r));
    return copy;
}

RectList RectList::offsetCopy(const Point& p) const {
    RectList copy(*this);
    copy.offset(p.x, p.y);
    return copy;
}

namespace {

bool outside(const Line2D& l, const Rect& r) {
    return (l.x0 < r.left && l.x1 < r.left) || (l.y0 < r.top && l.y1 < r.top) ||
           (l.x0 >= r.right && l.x1 >= r.right) || (l.y0 >= r.bottom && l.y1 >= r.bottom);
}

bool inside(int32_t x, int32_t y, const Rect& r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// base + num * d / den with the product taken first and the quotient
// truncated toward zero; in 64 bits so that no step overflows.
int32_t along(int32_t base, int64_t num, int64_t d, int64_t den) {
    if (den == 0) return 0;
    return int32_t(base + num * d / den);
}

}  // namespace

bool clipLineToRect(Line2D& line, const Rect& r) {
    if (r.isEmpty() || outside(line, r)) {
        line = Line2D();
        return false;
    }
    // Every clipped coordinate comes from the input end points; the tests
    // see the coordinates clipped so far.
    const Line2D in = line;
    const int64_t dx = int64_t(in.x1) - in.x0;
    const int64_t dy = int64_t(in.y1) - in.y0;
    const int64_t right = int64_t(r.right) - 1, bottom = int64_t(r.bottom) - 1;
    Line2D& l = line;

    if (l.x0 < r.left) {
        l.y0 = along(in.y0, int64_t(r.left) - in.x0, dy, dx);
        l.x0 = r.left;
    }
    if (l.x1 < r.left) {
        l.y1 = along(in.y1, int64_t(r.left) - in.x1, dy, dx);
        l.x1 = r.left;
    }
    if (l.x0 >= r.right) {
        l.y0 = along(in.y1, right - in.x1, dy, dx);
        l.x0 = int32_t(right);
    }
    if (l.x1 >= r.right) {
        l.y1 = along(in.y0, right - in.x0, dy, dx);
        l.x1 = int32_t(right);
    }
    if (l.y0 < r.top) {
        l.x0 = along(in.x0, int64_t(r.top) - in.y0, dx, dy);
        l.y0 = r.top;
    }
    if (l.y1 < r.top) {
        l.x1 = along(in.x1, int64_t(r.top) - in.y1, dx, dy);
        l.y1 = r.top;
    }
    if (l.y0 >= r.bottom) {
        l.x0 = along(in.x1, bottom - in.y1, dx, dy);
        l.y0 = int32_t(bottom);
    }
    if (l.y1 >= r.bottom) {
        l.x1 = along(in.x0, bottom - in.y0, dx, dy);
        l.y1 = int32_t(bottom);
    }

    // A line passing beside a corner clips to points outside r; drawers
    // index pixels by these end points, so anything not inside is dropped.
    if (outside(l, r) || !inside(l.x0, l.y0, r) || !inside(l.x1, l.y1, r)) {
        line = Line2D();
        return false;
    }
    return true;
}

void RectList::coalesce(int64_t slack) {
    if (rects_.size() < 2) return;
    std::vector<Rect> joined(rects_.begin(), rects_.end());
    for (bool again = true; again;) {
        again = false;
        for (size_t i = 0; i < joined.size(); ++i)
            for (size_t j = i + 1; j < joined.size();) {
                const Rect& a = joined[i];
                const Rect& b = joined[j];
                const Rect box{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                               std::max(a.bottom, b.bottom)};
                if (areaOf(box) - areaOf(a) - areaOf(b) > slack) {
                    ++j;
                    continue;
                }
                joined[i] = box;
                joined.erase(joined.begin() + std::ptrdiff_t(j));
                again = true;
                j = i + 1;
            }
    }
    // Boxes may now overlap one another: adding them makes the list
    // disjoint again.
    rects_.clear();
    for (const Rect& r : joined) add(r);
}
