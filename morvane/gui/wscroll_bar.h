#pragma once
// WScroller is a vertical track with a draggable thumb holding an integer
// position within a range; WScrollBar puts an up and a down arrow button
// above and below one. The list box and the scrolling text pane keep a
// scroll bar along their right edge.
//
// Every position change reaches the owner as a ScrollEvent posted to the
// event queue, so the owner sees it one flush later; an owner that moves its
// own content sets the position back with setPosition, which posts only
// when the position really changes. The owner also shows and hides the bar
// (shouldShow) after changing the range or the page.
#include <cstdint>

#include "morvane/gui/wwindow.h"
#include "morvane/time/time_manager.h"

class WImageButton;
class WScroller;

// The offset of a pane after the wheel turned `delta` notches (positive
// turns scroll up) at `step` pixels a notch: truncated toward zero and kept
// within 32 bits.
int32_t wheelScrolled(int32_t offset, float delta, int32_t step);

// Of type "scroll": the scroller and its new position.
class ScrollEvent : public Event {
public:
    ScrollEvent(WScroller* scroller, int32_t newPosition) : source(scroller), position(newPosition) {}
    int32_t typeId() const override;
    Event* clone() const override { return new ScrollEvent(*this); }

    WScroller* source;
    int32_t position;
};

class WScroller : public WWindow {
public:
    // Position 0 in 0..100, page 10, step 1; the page and glide timers idle
    // in the time manager's list.
    WScroller(WWindow* parent, const Rect& rect, const Callback& changeCallback);
    ~WScroller() override;

    void draw(DrawContext& dc) override;
    bool isTransparent() override { return true; }
    // Left presses page (above or below the thumb) or grab the thumb; every
    // press captures the mouse until the next release.
    bool onMouseMove(const Point& p, uint16_t modifiers) override;
    bool onMousePress(const Point& p, uint8_t button, uint16_t modifiers) override;
    bool onMouseRelease(const Point& p, uint8_t button, uint16_t modifiers) override;
    void onResized() override { updateThumb(); }

    // Clamps to minimum..hi - page and posts a ScrollEvent when the position
    // as shown changes. The flag has no effect.
    void setPosition(int32_t p, bool flag = false);
    // Each then clamps the position again.
    void setMinimum(int32_t v);
    void setMaximum(int32_t v);
    void setStep(int32_t v) { step_ = v; }
    // The position is clamped again only by the next setPosition.
    void setPageSize(int32_t v);
    // The thumb from the range, the page and the shown position.
    void updateThumb();
    // The position from the thumb during a drag.
    void applyThumb();
    // Timer targets; nothing in the engine arms their timers.
    void onPageRepeat(Event* event);
    void onGlide(Event* event);

    // The values the input works with.
    int32_t hi() const { return maximum_ > minimum_ ? maximum_ : minimum_; }
    int32_t range() const { return hi() - minimum_; }
    // The visible amount: the page size within 1..range.
    int32_t page() const;
    int32_t arrowStep() const;
    int32_t pageStep() const;
    int32_t track() const { return height() - thumbHeight_; }

    int32_t position() const { return position_; }
    int32_t step() const { return step_; }
    int32_t minimum() const { return minimum_; }
    int32_t maximum() const { return maximum_; }
    int32_t pageSize() const { return pageSize_; }
    bool noScroll() const { return noScroll_ != 0; }
    bool isDragging() const { return dragging_ != 0; }
    int32_t thumbTop() const { return thumbTop_; }
    int32_t thumbHeight() const { return thumbHeight_; }
    float shownPosition() const { return shownPosition_; }

    // Draw the track even when there is nothing to scroll.
    bool alwaysShow = false;
    // A thumb drag posts on every move, not only at the release.
    bool notifyWhileDragging = true;

private:
    void post(int32_t p);
    int32_t thumbTopFor(float shown) const;

    Callback changeCallback_;
    PeriodicTimer pageTimer_;
    PeriodicTimer glideTimer_;
    int32_t position_ = 0;
    int32_t step_ = 1;
    int32_t minimum_ = 0;
    int32_t maximum_ = 100;
    int32_t pageSize_ = 10;
    uint8_t noScroll_ = 0;
    uint8_t dragging_ = 0;
    int32_t grabOffset_ = 0;
    int32_t thumbTop_ = 0;
    int32_t thumbHeight_ = 0;
    int32_t dragStartPosition_ = 0;
    float shownPosition_ = 0.0f;
};

class WScrollBar : public WWindow {
public:
    // The arrows (images "gui/btn/scrollu_*" and "gui/btn/scrolld_*") at the
    // top and the bottom with their images' size, the scroller between them
    // with the scroll callback, all in the style's console green. A resize
    // lays them out as squares of the bar's width.
    WScrollBar(WWindow* parent, const Rect& rect, const Callback& scrollCallback);

    bool isTransparent() override { return true; }
    // The bar, both arrows and the scroller take the colour.
    void setColor(const Vec3& color) override;
    void onResized() override;

    // Arrow targets: one arrow step, unless the scroller holds the mouse.
    void onUpArrow(Event* event);
    void onDownArrow(Event* event);

    // Owners show the bar unless there is nothing to scroll and the track
    // is not always shown.
    bool shouldShow() const;

    WScroller* scroller() const { return scroller_; }
    WImageButton* upButton() const { return upButton_; }
    WImageButton* downButton() const { return downButton_; }

private:
    WScroller* scroller_ = nullptr;
    WImageButton* upButton_ = nullptr;
    WImageButton* downButton_ = nullptr;
};
