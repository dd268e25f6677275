/*
 * Paints a colour or tiled picture, a single picture, and a bar filled to a fraction. Setters
 * store new state and call invalidate(); draw() later paints from it. Tiling works on grid lines
 * in window coordinates: firstLine() finds where the grid enters the window, skipTo() moves on to
 * the area being redrawn, and the loops copy one picture per cell.
 */
#include "morvane/gui/wbackground.h"

#include <algorithm>

#include "morvane/display/draw_context.h"
#include "morvane/format/format_manager.h"
#include "morvane/image/image_zar.h"
#include "morvane/style/style_manager.h"

namespace {

// A grid through `start` with cells `step` long: the first line whose cell
// reaches 0 (start itself when it lies right of 0).
int64_t firstLine(int64_t start, int64_t step) {
    // With start -250 and step 100 this adds 249 / 100 = 2 steps and gives -50. The -1 keeps a
    // cell that ends exactly at 0: -200 becomes -100, not 0.
    if (start + step < 0) start += ((-start - 1) / step) * step;
    return start;
}

// The first grid line whose cell reaches `from`.
int64_t skipTo(int64_t line, int64_t step, int64_t from) {
    if (line + step <= from) line += ((from - line) / step) * step;
    return line;
}

}  // namespace

// WBackground

WBackground::WBackground(WWindow* parent, const Rect& rect, Image* image)
    : WWindow(parent, rect), image_(RefPtr<Image>::share(image)) {
    color = guiColor(style() ? style()->panelFace : Vec3{});
    inputFlags |= mouseTransparent;
}

WBackground::~WBackground() = default;

void WBackground::draw(DrawContext& dc) {
    if (!image_) {
        if (Style* s = style()) s->fillRect(dc, Rect{0, 0, width(), height()}, guiColorVector(color), true);
        return;
    }
    const int64_t iw = image_->width(), ih = image_->height();
    // firstLine() and skipTo() divide by these sizes and the loops advance by them, so zero must
    // not get past here.
    if (iw <= 0 || ih <= 0) return;
    // In window coordinates the screen's 0 lies at -originX. 64 bits keep the negation and the
    // loop steps from overflowing.
    const int64_t x0 = alignToWindow ? 0 : firstLine(-int64_t(dc.originX), iw);
    const int64_t y0 = alignToWindow ? 0 : firstLine(-int64_t(dc.originY), ih);
    // Only the copies that reach the part being redrawn.
    Rect reach{0, 0, 0, 0};
    for (const Rect& r : dc.clip) {
        // An empty reach stands for nothing collected yet, so empty clip rectangles are left out
        // of the union.
        if (r.isEmpty()) continue;
        reach = reach.isEmpty() ? r
                                : Rect{std::min(reach.left, r.left), std::min(reach.top, r.top),
                                       std::max(reach.right, r.right), std::max(reach.bottom, r.bottom)};
    }
    reach = reach.intersection(Rect{0, 0, width() + 1, height() + 1});
    if (reach.isEmpty()) return;
    for (int64_t y = skipTo(y0, ih, reach.top); y <= height() && y < reach.bottom; y += ih)
        for (int64_t x = skipTo(x0, iw, reach.left); x <= width() && x < reach.right; x += iw)
            dc.copyFrom(image_.get(), Point{int32_t(x), int32_t(y)}, nullptr, nullptr);
}

// WAnimation

WAnimation::WAnimation(WWindow* parent, const Rect& rect, const String& imageName) : WWindow(parent, rect) {
    setImageByName(imageName);
}

WAnimation::~WAnimation() = default;

void WAnimation::draw(DrawContext& dc) {
    if (image_) dc.copyFrom(image_.get(), Point{0, 0}, nullptr, nullptr);
}

void WAnimation::setImageByName(const String& name) {
    RefPtr<Image> loaded(name.isEmpty() ? nullptr : imageFormatManager.loadImage(name));
    if (loaded)
        if (RefPtr<ImageZAR> copy{ImageZAR::create(loaded.get(), true)}) image_ = copy;
    invalidate();
}

void WAnimation::setImage(Image* image) {
    if (image)
        if (RefPtr<ImageZAR> copy{ImageZAR::create(image, true)}) image_ = copy;
    invalidate();
}

void WAnimation::setImageShared(ImageZAR* image) {
    image_ = RefPtr<ImageZAR>::share(image);
    invalidate();
}

// WProgressBar

WProgressBar::WProgressBar(WWindow* parent, const Rect& rect) : WWindow(parent, rect) {}

void WProgressBar::draw(DrawContext& dc) {
    Style* s = style();
    if (!s) return;
    s->drawField(dc, Rect{0, 0, width(), height()}, true);
    // An empty panel would still paint its one-pixel strips.
    if (fillWidth_ > 0) s->drawPanel(dc, Rect{2, 2, fillWidth_ + 2, height() - 2}, true);
}

void WProgressBar::setProgress(float fraction) {
    // Written as a negated comparison because NaN fails every ordering test and so lands on 0
    // here.
    if (!(fraction > 0.0f)) fraction = 0.0f;
    if (fraction > 1.0f) fraction = 1.0f;
    const int32_t inside = width() - 4;
    // A bar 104 wide has 100 pixels inside; 0.5 fills 50, which draw() paints from 2 to 52.
    const int32_t fill = inside > 0 ? int32_t(float(inside) * fraction) : 0;
    if (fill == fillWidth_) return;
    fillWidth_ = fill;
    invalidate();
}
