#include "morvane/render/render.h"

#include "morvane/display/draw_context.h"

CornerLights defaultCornerLights;

DrawContext* Render::newDrawContext(Image* image, const RectList& clip, const Point& origin) {
    return new DrawContext(image, clip, origin);
}

void Render::setViewCentred(const Rect& view) {
    viewRect_ = view;
    viewOffset_ = Point{int32_t((int64_t(view.right) - view.left) / 2), int32_t((int64_t(view.bottom) - view.top) / 2)};
    viewCentre_ = Point{int32_t(int64_t(view.left) + viewOffset_.x), int32_t(int64_t(view.top) + viewOffset_.y)};
}

void Render::setView(const Rect& view) {
    viewRect_ = view;
    viewOffset_ = Point{int32_t(-int64_t(view.left)), int32_t(-int64_t(view.top))};
    viewCentre_ = Point{0, 0};
}
