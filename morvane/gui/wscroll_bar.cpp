/*
 * Turns arrow clicks, track presses and thumb drags into an integer position, and posts the
 * changes to the owner. The state is held twice: position_ is the value asked for, and
 * shownPosition_ is the float the thumb is placed from. Data runs two ways: setPosition clamps a
 * position and derives the thumb from it through updateThumb, while a drag moves the thumb and
 * derives the position from it through applyThumb. WScrollBar lays out the arrows and the scroller
 * and turns arrow clicks into setPosition calls.
 */
#include "morvane/gui/wscroll_bar.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "morvane/display/draw_context.h"
#include "morvane/event/event_types.h"
#include "morvane/gui/wbutton.h"
#include "morvane/style/style_manager.h"
#include "morvane/gui/mouse_button.h"

namespace {
constexpr int32_t minimumThumb = 20;
}  // namespace

int32_t ScrollEvent::typeId() const { return eventTypes().scroll; }

int32_t wheelScrolled(int32_t offset, float delta, int32_t step) {
    // The limits are tested before the cast, since converting an out-of-range double to int32_t is
    // undefined. Offset 100, delta 1 and step 30 give 70. The first test is negated so that NaN
    // also ends at INT32_MIN.
    const double v = double(float(offset) - delta * float(step));
    if (!(v > -2147483648.0)) return INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    return int32_t(v);
}

// WScroller

WScroller::WScroller(WWindow* parent, const Rect& rect, const Callback& changeCallback)
    : WWindow(parent, rect),
      changeCallback_(changeCallback),
      pageTimer_(makeCallback(this, &WScroller::onPageRepeat)),
      glideTimer_(makeCallback(this, &WScroller::onGlide)) {
    timeManager.addPeriodic(&pageTimer_);
    timeManager.addPeriodic(&glideTimer_);
    updateThumb();
}

WScroller::~WScroller() = default;

int32_t WScroller::page() const { return std::max(std::min(pageSize_, range()), 1); }
// One less than the page, so an arrow leaves part of the old view in sight. Page 10 and step 1
// give an arrow step of 1 and a page step of 9; with page 1 both are 1.
int32_t WScroller::arrowStep() const { return std::max(std::min(step_, page() - 1), 1); }
int32_t WScroller::pageStep() const { return std::max(page() - arrowStep(), 1); }

void WScroller::post(int32_t p) {
    ScrollEvent e(this, p);
    changeCallback_.post(&e);
}

void WScroller::setPosition(int32_t p, bool) {
    const int32_t old = int32_t(shownPosition_);
    // The minimum is applied last, so it wins when the page is larger than the range. With 0..100
    // and page 10 the highest position is 90.
    p = std::max(minimum_, std::min(p, hi() - page()));
    position_ = p;
    shownPosition_ = float(p);
    updateThumb();
    if (old != int32_t(shownPosition_)) post(p);
}

void WScroller::setMinimum(int32_t v) {
    // A minimum above the maximum makes hi() equal the minimum, so the range is 0 and the position
    // lands on the minimum.
    minimum_ = v;
    setPosition(position_);
}

void WScroller::setMaximum(int32_t v) {
    maximum_ = v;
    setPosition(position_);
}

void WScroller::setPageSize(int32_t v) {
    pageSize_ = v;
    updateThumb();
}

int32_t WScroller::thumbTopFor(float shown) const {
    // Needs range() > page(), or the divisor is zero; callers check noScroll_ first.
    return int32_t((shown - float(minimum_)) / float(range() - page()) * float(height() - thumbHeight_));
}

void WScroller::updateThumb() {
    const int32_t h = height();
    noScroll_ = range() <= page() ? 1 : 0;
    if (noScroll_) {
        thumbHeight_ = h;
        thumbTop_ = 0;
    } else {
        // The floor keeps a long range's thumb large enough to grab: page 10 of 100 on a height of
        // 100 gives 10, raised to 20.
        thumbHeight_ = int32_t(std::max(float(page()) / float(range()) * float(h), float(minimumThumb)));
        thumbTop_ = thumbTopFor(shownPosition_);
    }
    invalidate();
}

void WScroller::applyThumb() {
    const int32_t t = track();
    // With no track the thumb cannot move (and the division has no meaning).
    if (t <= 0) return;
    thumbTop_ = std::max(std::min(thumbTop_, t), 0);
    const int32_t old = int32_t(shownPosition_);
    // The inverse of thumbTopFor: thumb top 90 on a track of 180, with 0..100 and page 10, gives
    // 45. The thumb is not recomputed from the truncated position, so it stays under the pointer.
    position_ = int32_t(float(thumbTop_) / float(t) * float(range() - page()) + float(minimum_));
    shownPosition_ = float(position_);
    if (old != position_ && notifyWhileDragging) post(position_);
    invalidate();
}

bool WScroller::onMousePress(const Point& p, uint8_t button, uint16_t) {
    if (button != leftButton) return true;
    if (p.y < thumbTop_) {
        if (!holdsMouseCapture()) setPosition(position_ - pageStep());
    } else if (p.y >= thumbTop_ + thumbHeight_) {
        if (!holdsMouseCapture()) setPosition(position_ + pageStep());
    } else {
        dragging_ = 1;
        // Keeps the grabbed point of the thumb under the pointer in onMouseMove.
        grabOffset_ = p.y - thumbTop_;
    }
    // Every press, not only a grab: the release compares with it, and a
    // stale value would post a position the owner already has.
    dragStartPosition_ = int32_t(shownPosition_);
    takeMouseCapture();
    return true;
}

bool WScroller::onMouseMove(const Point& p, uint16_t) {
    if (holdsMouseCapture() && dragging_ && track() > 0) {
        thumbTop_ = p.y - grabOffset_;
        applyThumb();
    }
    return true;
}

bool WScroller::onMouseRelease(const Point&, uint8_t, uint16_t) {
    if (!holdsMouseCapture()) return true;
    dragging_ = 0;
    dropMouseCapture();
    if (dragStartPosition_ != int32_t(shownPosition_)) post(int32_t(shownPosition_));
    return true;
}

void WScroller::onPageRepeat(Event*) {
    if (!holdsMouseCapture() || noScroll_) return;
    // Measured from position_, so repeating stops once the thumb's target place reaches the
    // pointer.
    const int32_t top = thumbTopFor(float(position_));
    const int32_t y = mousePosition().y;
    if (y < top)
        setPosition(position_ - pageStep());
    else if (y >= top + thumbHeight_)
        setPosition(position_ + pageStep());
}

void WScroller::onGlide(Event*) {
    const float target = float(position_);
    if (shownPosition_ == target) return;
    const float diff = target - shownPosition_;
    // Covers a tenth of the distance, at least half a unit, and never overshoots: 20 away moves 2,
    // 3 away moves 0.5, and 0.2 away moves 0.2 and lands exactly.
    float move = diff * 0.1f;
    if (std::fabs(move) < 0.5f) move = diff < 0.0f ? -0.5f : 0.5f;
    if (std::fabs(move) > std::fabs(diff)) move = diff;
    const int32_t old = int32_t(shownPosition_);
    shownPosition_ += move;
    updateThumb();
    if (int32_t(shownPosition_) != old) post(int32_t(shownPosition_));
}

void WScroller::draw(DrawContext& dc) {
    if (noScroll_ && !alwaysShow) return;
    const Vec3 k = color();
    const Vec3 thumbColor = k * 0.6f;
    const Rect thumb{2, thumbTop_ + 2, width() - 2, thumbTop_ + thumbHeight_ - 2};
    dc.rect(thumb, guiColor(thumbColor), true, nullptr);
    dc.rect(thumb, guiColor(thumbColor * 0.5f), false, nullptr);
    dc.rect(Rect{0, 0, width(), height()}, guiColor(k * 0.25f), false, nullptr);
}

// WScrollBar

WScrollBar::WScrollBar(WWindow* parent, const Rect& rect, const Callback& scrollCallback) : WWindow(parent, rect) {
    const int32_t w = width(), h = height();
    upButton_ = new WImageButton(this, Point{0, 0}, makeCallback(this, &WScrollBar::onUpArrow),
                                 String("gui/btn/scrollu_up"), String("gui/btn/scrollu_dn"), true);
    downButton_ = new WImageButton(this, Point{0, h - w}, makeCallback(this, &WScrollBar::onDownArrow),
                                   String("gui/btn/scrolld_up"), String("gui/btn/scrolld_dn"), true);
    scroller_ = new WScroller(this, Rect{0, w, w, h - w}, scrollCallback);
    // Comes last because setColor uses all three children.
    setColor(style() ? style()->consoleGreen : Vec3::white);
}

void WScrollBar::setColor(const Vec3& color) {
    WWindow::setColor(color);
    upButton_->setColor(color);
    downButton_->setColor(color);
    scroller_->setColor(color);
}

void WScrollBar::onResized() {
    const int32_t w = width(), h = height();
    upButton_->setRect(Rect{0, 0, w, w});
    downButton_->setRect(Rect{0, h - w, w, h});
    scroller_->setRect(Rect{0, w, w, h - w});
}

void WScrollBar::onUpArrow(Event*) {
    // Skipped during a drag, where the next mouse move would set the position from the pointer
    // again.
    if (!scroller_->holdsMouseCapture()) scroller_->setPosition(scroller_->position() - scroller_->arrowStep());
}

void WScrollBar::onDownArrow(Event*) {
    if (!scroller_->holdsMouseCapture()) scroller_->setPosition(scroller_->position() + scroller_->arrowStep());
}

bool WScrollBar::shouldShow() const { return !(scroller_->noScroll() && !scroller_->alwaysShow); }
