/*
 * Draws on an image in local coordinates, limited to a list of clip rectangles. The drawing
 * methods walk that list, have clipRegion turn each rectangle into an image region, and pass the
 * converted shape to the image together with that region. Nested areas get their own context from
 * child, and tile is built on copyFrom. Without an image, drawing does nothing and getPixel
 * answers black.
 */
#include "morvane/display/draw_context.h"

#include <algorithm>

#include "morvane/image/image.h"

namespace {
bool allZero(const Rect& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }
}  // namespace

DrawContext::DrawContext(Image* image, const RectList& clip, const Point& origin)
    : clip(clip), originX(origin.x), originY(origin.y), image(image) {}

void DrawContext::assign(const DrawContext& other) {
    clip = other.clip;
    originX = other.originX;
    originY = other.originY;
    image = other.image;
}

// Origin and clip move in opposite directions, so the child covers the same image pixels as its
// parent. With origin 100, a clip edge at 30 and an offset of 10, the child has origin 110 and the
// edge at 20: image column 130 both times.
DrawContext* DrawContext::child(const Point& offset) {
    return new DrawContext(image, clip.offsetCopy(Point{-offset.x, -offset.y}),
                           Point{originX + offset.x, originY + offset.y});
}

DrawContext* DrawContext::clone() { return new DrawContext(*this); }

// An all-zero rectangle stands for an empty one and is kept as such instead of being intersected.
// Two rectangles that do not meet give an inverted result, not a zero one: columns 0 to 10 against
// 20 to 30 become left 20, right 10.
Rect DrawContext::clipRegion(const Rect& clipRect, const Rect* extra) const {
    Rect region = toImage(clipRect);
    if (extra && !allZero(region)) {
        Rect e = toImage(*extra);
        if (allZero(e))
            region = Rect{};
        else
            region = Rect{std::max(region.left, e.left), std::max(region.top, e.top), std::min(region.right, e.right),
                          std::min(region.bottom, e.bottom)};
    }
    return region;
}

Color* DrawContext::getPixel(Color* out, const Point& p) {
    for (const Rect& r : clip) {
        if (!r.contains(p)) continue;
        // Leaves the loop for the black fallback, the same answer as for a point outside the clip.
        if (!image) break;
        Rect region = clipRegion(r, nullptr);
        return image->getPixel(out, toImage(p), &region);
    }
    *out = Color::black;
    return out;
}

void DrawContext::putPixel(const Point& p, const Color& c, const Rect* extra) {
    if (!image) return;
    for (const Rect& r : clip) {
        if (!r.contains(p)) continue;
        Rect region = clipRegion(r, extra);
        image->putPixel(toImage(p), c, &region);
        // Stopping at the first rectangle that holds the point means overlapping clip rectangles
        // cannot write the pixel twice.
        return;
    }
}

void DrawContext::drawText(const Point& at, Font* font, const String& text, const Rect* extra) {
    if (!image) return;
    // The text is drawn whole for each clip rectangle and just the region differs, so its layout
    // does not depend on how the clip is divided. The shape methods below work the same way.
    for (const Rect& r : clip) {
        Rect region = clipRegion(r, extra);
        image->drawText(toImage(at), font, text, &region);
    }
}

void DrawContext::line(const Point& a, const Point& b, const Color& c, const Rect* extra) {
    if (!image) return;
    for (const Rect& r : clip) {
        Rect region = clipRegion(r, extra);
        image->line(toImage(a), toImage(b), c, &region);
    }
}

void DrawContext::ellipse(const Rect& area, const Color& c, bool filled, const Rect* extra) {
    if (!image) return;
    for (const Rect& r : clip) {
        Rect region = clipRegion(r, extra);
        image->ellipse(toImage(area), c, filled, &region);
    }
}

void DrawContext::roundRect(const Rect& area, Size radii, const Color& c, bool filled, const Rect* extra,
                            bool noEdges) {
    if (!image) return;
    for (const Rect& r : clip) {
        Rect region = clipRegion(r, extra);
        image->roundRect(toImage(area), radii, c, filled, &region, noEdges);
    }
}

void DrawContext::rect(const Rect& area, const Color& c, bool filled, const Rect* extra) {
    if (!image) return;
    for (const Rect& r : clip) {
        Rect region = clipRegion(r, extra);
        image->rect(toImage(area), c, filled, &region);
    }
}

void DrawContext::copyFrom(Image* source, const Point& at, const Rect* sourceRect, const Rect* extra) {
    if (!image || !source) return;
    // No pixel lands outside this box; clip rectangles apart from it are
    // passed over without clipping the copy against each.
    const int64_t w = sourceRect ? int64_t(sourceRect->right) - sourceRect->left : source->width();
    const int64_t h = sourceRect ? int64_t(sourceRect->bottom) - sourceRect->top : source->height();
    for (const Rect& r : clip) {
        // Right and bottom edges are exclusive: a copy at x = 100 with w = 50 skips a clip
        // rectangle that starts at 150 but not one that starts at 149. The sums are made in 64
        // bits so that a large position plus a size cannot overflow.
        if (r.right <= at.x || r.bottom <= at.y || int64_t(r.left) >= at.x + w || int64_t(r.top) >= at.y + h) continue;
        Rect region = clipRegion(r, extra);
        source->copyTo(image, toImage(at), sourceRect, &region);
    }
}

void DrawContext::ditherFrom(Image* source, const Point& at, const Rect* sourceRect, const Rect* extra) {
    if (!image || !source) return;
    for (const Rect& r : clip) {
        Rect region = clipRegion(r, extra);
        source->ditherTo(image, toImage(at), sourceRect, &region);
    }
}

void DrawContext::tile(Image* source, const Rect& area) {
    if (!image || !source) return;
    const int64_t w = source->width(), h = source->height();
    // A zero size would divide by zero below and leave the loops without a step.
    if (w < 1 || h < 1) return;
    // Copies wholly outside the image draw nothing, so the walk is limited
    // to the part of the area on the image; the grid stays where it is.
    Rect b = bounds();
    int64_t left = std::max(area.left, b.left), top = std::max(area.top, b.top);
    int64_t right = std::min(area.right, b.right), bottom = std::min(area.bottom, b.bottom);
    // The first grid column and row that reach the area: the start advances
    // by whole tiles while the next one would still begin before it.
    int64_t x0 = -int64_t(originX), y0 = -int64_t(originY);
    // The grid starts at the image's corner, not the area's, so neighbouring areas and child
    // contexts continue one pattern. With x0 = 0, w = 32 and left = 100, the quotient is 99 / 32 =
    // 3 and x0 becomes 96, whose tile covers 100.
    if (left - x0 - w > 0) x0 += ((left - x0 - w + w - 1) / w) * w;
    if (top - y0 - h > 0) y0 += ((top - y0 - h + h - 1) / h) * h;
    // Passing the area as the extra clip cuts off tiles that stick out of it at any side.
    for (int64_t y = y0; y <= bottom; y += h)
        for (int64_t x = x0; x <= right; x += w) copyFrom(source, Point{int32_t(x), int32_t(y)}, nullptr, &area);
}

// The image's extent in local coordinates: origin 10 and width 640 give columns -10 to 630.
// Without an image the result has no width or height.
Rect DrawContext::bounds() const {
    if (!image) return Rect{-originX, -originY, -originX, -originY};
    return Rect{-originX, -originY, image->width() - originX, image->height() - originY};
}
