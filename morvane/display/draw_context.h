#pragma once
// A drawing target: an image, an origin and a list of clip rectangles.
// Every operation is moved by the origin and issued once per clip
// rectangle, clipped to it (and to an optional extra rectangle) by the
// image operation itself. A child context moves the origin for a nested
// window and changes only the coordinate frame.
#include <cstdint>

#include "morvane/core/rect.h"
#include "morvane/core/rect_list.h"
#include "morvane/image/color.h"
#include "morvane/string/string.h"

class Font;
class Image;

class DrawContext {
public:
    DrawContext() = default;
    // Takes no reference on the image, which must outlive the context.
    DrawContext(Image* image, const RectList& clip, const Point& origin);
    DrawContext(const DrawContext&) = default;
    DrawContext& operator=(const DrawContext&) = default;
    virtual ~DrawContext() = default;

    // Copies clip list, origin and image.
    virtual void assign(const DrawContext& other);
    // A new context (the caller's) on the same image: origin moved by the
    // offset, clip rectangles moved back by it, so they cover the same pixels.
    virtual DrawContext* child(const Point& offset);
    virtual DrawContext* clone();
    // The pixel at p if p lies in a clip rectangle, else opaque black.
    virtual Color* getPixel(Color* out, const Point& p);
    // Written through the first clip rectangle that holds p only.
    virtual void putPixel(const Point& p, const Color& c, const Rect* extra);
    virtual void drawText(const Point& at, Font* font, const String& text, const Rect* extra);
    virtual void line(const Point& a, const Point& b, const Color& c, const Rect* extra);
    virtual void ellipse(const Rect& r, const Color& c, bool filled, const Rect* extra);
    virtual void roundRect(const Rect& r, Size radii, const Color& c, bool filled, const Rect* extra,
                           bool noEdges);
    virtual void rect(const Rect& r, const Color& c, bool filled, const Rect* extra);
    // The source image copied into this context's image at `at`.
    virtual void copyFrom(Image* source, const Point& at, const Rect* sourceRect, const Rect* extra);
    virtual void ditherFrom(Image* source, const Point& at, const Rect* sourceRect, const Rect* extra);
    // Fills the area with copies of the source laid on a grid aligned to the
    // image's own (0, 0). A source without pixels draws nothing.
    virtual void tile(Image* source, const Rect& area);
    // The whole image in context coordinates.
    virtual Rect bounds() const;

    // The image clip of one clip rectangle, in image coordinates: the
    // rectangle and the extra clip moved by the origin and intersected. An
    // all-zero extra clip makes the region all zero (nothing).
    Rect clipRegion(const Rect& clipRect, const Rect* extra) const;
    Point toImage(const Point& p) const { return Point{p.x + originX, p.y + originY}; }
    Rect toImage(const Rect& r) const { return r.offsetBy(originX, originY); }

    // Clip rectangles in the context's own coordinates.
    RectList clip;
    // Image coordinates of the context's (0, 0).
    int32_t originX = 0;
    int32_t originY = 0;
    // The target; not owned.
    Image* image = nullptr;
};
