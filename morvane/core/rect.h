#pragma once
// Integer geometry shared by rectangle lists, images and the displays.
// Rectangles include their left and top edges and exclude right and bottom.
#include <algorithm>
#include <cstdint>

struct Point {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int32_t width = 0;
    int32_t height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    bool isEmpty() const { return left >= right || top >= bottom; }
    bool contains(const Point& p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    // Touching edges do not overlap.
    bool overlaps(const Rect& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
    bool covers(const Rect& o) const { return o.left >= left && o.right <= right && o.top >= top && o.bottom <= bottom; }
    Rect intersection(const Rect& o) const {
        return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
    }
    Rect offsetBy(int32_t dx, int32_t dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    int64_t area() const { return int64_t(width()) * height(); }
    friend bool operator==(const Rect&, const Rect&) = default;
};
