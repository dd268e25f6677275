#pragma once
// WFrameWindow is a plain filled panel used as a container. WPopupFrame is
// a titled panel that folds up to its 17-pixel title bar and unfolds again:
// its title bar is a button over the whole bar (a click folds it, a click
// on the folded bar unfolds it), and its content goes into an inner body
// frame. A fixed popup frame does not fold and shows its title between
// dashes. The mission editor's tool bar puts its parameter groups in them.
#include <cstdint>

#include "morvane/gui/wwindow.h"

class WButton;
class WText;

class WFrameWindow : public WWindow {
public:
    WFrameWindow(WWindow* parent, const Rect& rect);

    // The panel face over the whole window.
    void draw(DrawContext& dc) override;
};

class WPopupFrame : public WWindow {
public:
    static constexpr int32_t titleHeight = 17;

    // The body spans (2, 17) to (width - 2, height - 19): it ends 19 pixels
    // above the bottom, not 2. A fixed frame shows "- title -" in yellow and
    // neither button.
    WPopupFrame(WWindow* parent, const Rect& rect, const String& title, bool fixed);

    void draw(DrawContext& dc) override;

    // Callback targets as well as calls: fold to the title bar (remembering
    // the height) and unfold to the remembered height; each does nothing
    // in the state it would give.
    void collapse(Event* event = nullptr);
    void expand(Event* event = nullptr);

    bool isCollapsed() const { return collapsed_ != 0; }
    bool isFixed() const { return fixed_ != 0; }
    int32_t savedHeight() const { return savedHeight_; }
    WFrameWindow* body() const { return body_; }
    WButton* collapseButton() const { return collapseButton_; }
    WButton* expandButton() const { return expandButton_; }
    // Only a fixed frame has one.
    WText* titleText() const { return titleText_; }

private:
    uint8_t collapsed_ = 0;
    int32_t savedHeight_ = 0;
    WButton* collapseButton_ = nullptr;
    WButton* expandButton_ = nullptr;
    WFrameWindow* body_ = nullptr;
    WText* titleText_ = nullptr;
    uint8_t fixed_ = 0;
};
