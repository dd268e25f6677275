// The drawing primitives, written once on the raw pixel accessors. Kinds
// replace only the filled rectangle with row fills.
#include <algorithm>
#include <cstdint>

#include "morvane/core/log.h"
#include "morvane/core/rect_list.h"
#include "morvane/font/font.h"
#include "morvane/image/image.h"

namespace {

int32_t saturate(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// A rectangle from 64-bit edges; edges beyond the int32 range lie outside
// every image anyway.
Rect rect64(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    return Rect{saturate(left), saturate(top), saturate(right), saturate(bottom)};
}

}  // namespace

// A null font draws nothing and is not an error; the image is returned either way, so calls can be
// chained.
Image* Image::drawText(const Point& at, Font* font, const String& text, const Rect* clip) {
    // The font copies each glyph in itself, clipped by the same rectangle;
    // no lock or clip region is needed here.
    if (font) font->drawText(this, at, text, clip);
    return this;
}

// Treats r as half-open, right and bottom edges excluded, and cuts it to the image and the clip.
// An empty result or a failed lock returns before any pixel is touched.
Image* Image::rect(const Rect& r, const Color& c, bool filled, const Rect* clip) {
    const Rect region = fillRegion(r, clip);
    if (region.isEmpty()) return this;
    PixelAccess access(this);
    if (!access) return this;

    // The outline goes back in as four filled strips one pixel thick. Each later strip leaves out
    // the corners already covered, so from two by two pixels up a translucent colour is mixed only
    // once per pixel. A 4 by 3 outline takes 3 + 3 + 2 + 2 = 10 pixels.
    if (!filled) {
        // r is not empty here, so these edges cannot overflow.
        rect(Rect{r.left, r.top, r.left + 1, r.bottom}, c, true, clip);
        rect(Rect{r.left + 1, r.top, r.right, r.top + 1}, c, true, clip);
        rect(Rect{r.right - 1, r.top + 1, r.right, r.bottom}, c, true, clip);
        rect(Rect{r.left + 1, r.bottom - 1, r.right - 1, r.bottom}, c, true, clip);
        return this;
    }
    // Opaque colours are stored as given. mixOver would not do here: at alpha 255 it turns a
    // channel of 255 into 255 * 255 >> 8 = 254.
    if (c.a == 255) {
        MV_WARNING("Performance issue: unoptimized rect()");
        for (int32_t y = region.top; y < region.bottom; ++y)
            for (int32_t x = region.left; x < region.right; ++x) writePixel(Point{x, y}, c);
        return this;
    }
    for (int32_t y = region.top; y < region.bottom; ++y) {
        for (int32_t x = region.left; x < region.right; ++x) {
            Color old;
            writePixel(Point{x, y}, mixOver(c, *readPixel(&old, Point{x, y})));
        }
    }
    return this;
}

// Draws opaque whatever alpha the colour has. Horizontal and vertical lines become thin rectangles
// that leave out the end with the larger coordinate: (5, 2) to (5, 7) fills y 2 to 6, in either
// direction.
Image* Image::line(const Point& a, const Point& b, const Color& color, const Rect* clip) {
    Color c = color;
    c.a = 255;
    // Tested first, because the rectangles of the next two cases would be empty for a single
    // point.
    if (a.x == b.x && a.y == b.y) return rect(rect64(a.x, a.y, int64_t(a.x) + 1, int64_t(a.y) + 1), c, true, clip);
    if (a.x == b.x)
        return rect(rect64(a.x, std::min(a.y, b.y), int64_t(a.x) + 1, std::max(a.y, b.y)), c, true, clip);
    if (a.y == b.y)
        return rect(rect64(std::min(a.x, b.x), a.y, std::max(a.x, b.x), int64_t(a.y) + 1), c, true, clip);

    const Rect region = clipRegion(clip);
    if (region.isEmpty()) return this;
    Line2D seg{a.x, a.y, b.x, b.y};
    if (!clipLineToRect(seg, region)) return this;
    PixelAccess access(this);
    if (!access) return this;

    // Stepping along the longer side leaves no gaps. It is chosen after clipping, which may have
    // changed the segment's proportions.
    const bool xMajor = std::abs(int64_t(seg.x1) - seg.x0) >= std::abs(int64_t(seg.y1) - seg.y0);
    int64_t majorStart = xMajor ? seg.x0 : seg.y0, majorEnd = xMajor ? seg.x1 : seg.y1;
    int64_t minorStart = xMajor ? seg.y0 : seg.x0, minorEnd = xMajor ? seg.y1 : seg.x1;
    if (majorStart > majorEnd) {
        std::swap(majorStart, majorEnd);
        std::swap(minorStart, minorEnd);
    }
    // The minor coordinate runs in 16.16 fixed point. The + 1 keeps the divisor above 0 when
    // clipping leaves one pixel. From (0, 0) to (7, 2) the step is 131072 / 8 = 16384, a quarter
    // row, so columns 0 to 3 lie in row 0 and 4 to 7 in row 1.
    const int64_t step = ((minorEnd - minorStart) * 65536) / (majorEnd - majorStart + 1);
    int64_t m = minorStart * 65536;
    for (int64_t major = majorStart; major <= majorEnd; ++major, m += step) {
        const int64_t minor = m >> 16;
        const Point p = xMajor ? Point{int32_t(major), int32_t(minor)} : Point{int32_t(minor), int32_t(major)};
        // The clipped segment lies inside the region; the check keeps a
        // rounding slip from ever writing outside the image.
        if (region.contains(p)) writePixel(p, c);
    }
    return this;
}

Image* Image::ellipse(const Rect& r, const Color& c, bool filled, const Rect* clip) {
    const Size radii{int32_t((int64_t(r.right) - r.left) / 2), int32_t((int64_t(r.bottom) - r.top) / 2)};
    return roundRect(r, radii, c, filled, clip, false);
}

// Traces a quarter ellipse with integer midpoint steps and mirrors it into the four corners, then
// fills the middle or adds the straight edges. Radii are held between 0 and half the side, so
// opposite corners cannot cross. noEdges matters only for an outline.
Image* Image::roundRect(const Rect& r, Size radii, const Color& c, bool filled, const Rect* clip, bool noEdges) {
    if (r.isEmpty()) return this;
    const Rect region = clipRegion(clip);
    PixelAccess access(this);
    if (!access) return this;

    const int64_t left = r.left, top = r.top, right = r.right, bottom = r.bottom;
    const int64_t w = right - left, h = bottom - top;
    // Radii beyond the largest image side only make the corner loops longer.
    const int64_t rx = std::min<int64_t>(std::clamp<int64_t>(radii.width, 0, w / 2), maxDimension);
    const int64_t ry = std::min<int64_t>(std::clamp<int64_t>(radii.height, 0, h / 2), maxDimension);

    // Compares in 64 bits before narrowing, so the casts only see coordinates inside the region.
    auto plot = [&](int64_t x, int64_t y) {
        if (x < region.left || x >= region.right || y < region.top || y >= region.bottom) return;
        writePixel(Point{int32_t(x), int32_t(y)}, c);
    };
    auto corners = [&](int64_t dx, int64_t dy) {
        plot(left + dx - 1, top + dy - 1);
        plot(right - dx, top + dy - 1);
        plot(left + dx - 1, bottom - dy);
        plot(right - dx, bottom - dy);
    };
    auto spans = [&](int64_t dx, int64_t dy) {
        line(Point{saturate(left + dx - 1), saturate(top + dy - 1)}, Point{saturate(right - dx), saturate(top + dy - 1)},
             c, clip);
        line(Point{saturate(left + dx - 1), saturate(bottom - dy)}, Point{saturate(right - dx), saturate(bottom - dy)},
             c, clip);
    };

    // x and y are distances from the corner's centre, with px = 2 * b2 * x and py = 2 * a2 * y
    // kept in step; the sign of p tells whether the curve moves inward. Radii of 4 by 4 give the
    // top-left pixels (3, 0), (2, 1), (1, 1), (1, 2) and (0, 3).
    const int64_t a2 = rx * rx, b2 = ry * ry;
    int64_t x = 0, y = ry, px = 0, py = 2 * a2 * ry;
    int64_t p = a2 / 4 - a2 * ry + b2;
    while (px < py) {
        const int64_t dx = rx + 1 - x, dy = ry + 1 - y;
        if (!filled && x != 0) corners(dx, dy);
        // Several x can share a row in this flat part, so a filled shape draws the row only when y
        // is about to change, at its widest.
        if (p > 0) {
            if (filled) spans(dx, dy);
            y -= 1;
            py -= 2 * a2;
            p -= py;
        }
        x += 1;
        px += 2 * b2;
        p += px + b2;
    }
    // Re-bases p for the steep part, where y moves on each step and x only sometimes. Row y = 0 is
    // skipped there, since it belongs to the middle.
    p += ((a2 - b2) * 3 / 2 - py - px) / 2;
    while (y >= 0) {
        const int64_t dx = rx + 1 - x, dy = ry + 1 - y;
        if (y != 0) {
            if (filled)
                spans(dx, dy);
            else
                corners(dx, dy);
        }
        if (p < 0) {
            x += 1;
            px += 2 * b2;
            p += px;
        }
        y -= 1;
        py -= 2 * a2;
        p += a2 - py;
    }

    // With an odd width and full radius, the centre column has no mirror partner: for width 11 and
    // rx 5 the corners reach left + 4 and left + 6, and this sets left + 5.
    if ((w & 1) && rx == w / 2) {
        plot(left + rx, top);
        plot(left + rx, bottom - 1);
    }
    if ((h & 1) && ry == h / 2) {
        plot(left, top + ry);
        plot(right - 1, top + ry);
    }

    if (filled) {
        rect(rect64(left, top + ry, right, bottom - ry), c, true, clip);
    } else if (!noEdges) {
        auto edge = [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
            // line sorts its ends, so a reversed edge would still be drawn; full radii on an even
            // side give such an edge and must be skipped.
            if (x0 < x1 || y0 < y1)
                line(Point{saturate(x0), saturate(y0)}, Point{saturate(x1), saturate(y1)}, c, clip);
        };
        edge(left + rx, top, right - rx - 1, top);
        edge(left, top + ry, left, bottom - ry - 1);
        edge(left + rx, bottom - 1, right - rx - 1, bottom - 1);
        edge(right - 1, top + ry, right - 1, bottom - ry - 1);
    }
    return this;
}
