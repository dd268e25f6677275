#include "morvane/gui/wpicture.h"

#include "morvane/display/draw_context.h"
#include "morvane/gui/gui_image.h"
#include "morvane/image/image_zar.h"

namespace {

// A three-slice image along one axis: `along` is the image's length on it,
// `length` the window's. Pieces are source spans [from, to) drawn at `at`.
template <class Draw>
void drawSlices(int32_t along, int32_t cap, int32_t length, Draw draw) {
    draw(0, cap, 0);
    const int32_t middle = along - 2 * cap;
    // Without a middle there is nothing to repeat (and the walk would never
    // advance): the caps alone.
    if (middle > 0) {
        int32_t at = cap;
        for (; at + middle < length; at += middle) draw(cap, along - cap, at);
        // What remains before the right cap: the start of one more middle.
        if (length - at - cap > 0) draw(cap, length - at, at);
    }
    draw(along - cap, along, length - cap);
}

}  // namespace

// WPicture

WPicture::WPicture(WWindow* parent, const Rect& rect, const String& imageName)
    : WWindow(parent, rect), image_(cachedGuiImage(imageName)) {
    inputFlags |= stopsMouse;
}

WPicture::WPicture(WWindow* parent, const Point& position, const String& imageName)
    : WPicture(parent, Rect{}, imageName) {
    moveTo(position);
    if (image_) resize(image_->size());
}

WPicture::~WPicture() = default;

void WPicture::draw(DrawContext& dc) {
    if (!image_) return;
    dc.copyFrom(image_.get(), Point{(width() - image_->width()) / 2, (height() - image_->height()) / 2}, nullptr,
                nullptr);
}

// WTileWindow

WTileWindow::WTileWindow(WWindow* parent, const Rect& rect, const String& imageName)
    : WPicture(parent, rect, imageName) {}

WTileWindow::WTileWindow(WWindow* parent, const Point& position, const String& imageName)
    : WPicture(parent, position, imageName) {}

void WTileWindow::draw(DrawContext& dc) {
    if (image_) dc.tile(image_.get(), Rect{0, 0, width(), height()});
}

// Three-slice bars

WHorizTileWindow::WHorizTileWindow(WWindow* parent, const Point& position, int32_t width, int32_t capSize,
                                   const String& imageName)
    : WTileWindow(parent, position, imageName), capSize_(capSize) {
    resize(Size{width, image_ ? image_->height() : 0});
}

void WHorizTileWindow::draw(DrawContext& dc) {
    if (!image_) return;
    const int32_t ih = image_->height();
    drawSlices(image_->width(), capSize_, width(), [&](int32_t from, int32_t to, int32_t at) {
        const Rect source{from, 0, to, ih};
        dc.copyFrom(image_.get(), Point{at, 0}, &source, nullptr);
    });
}

WVertTileWindow::WVertTileWindow(WWindow* parent, const Point& position, int32_t height, int32_t capSize,
                                 const String& imageName)
    : WTileWindow(parent, position, imageName), capSize_(capSize) {
    resize(Size{image_ ? image_->width() : 0, height});
}

void WVertTileWindow::draw(DrawContext& dc) {
    if (!image_) return;
    const int32_t iw = image_->width();
    drawSlices(image_->height(), capSize_, height(), [&](int32_t from, int32_t to, int32_t at) {
        const Rect source{0, from, iw, to};
        dc.copyFrom(image_.get(), Point{0, at}, &source, nullptr);
    });
}
