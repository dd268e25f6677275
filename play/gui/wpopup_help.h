#pragma once
// The game's tool-tip: an opaque box the window manager shows as its
// help window. The manager sets its title to the tool-tip key of the window
// under the resting pointer (and to an empty title on the next input); the
// box turns the key into the help text, sizes itself to it and keeps
// itself on the screen, off the hovered window's neighbours where it can.
#include "morvane/gui/wwindow.h"

class Style;
class WTextList;

class WPopupHelp : public WWindow {
public:
    static constexpr int32_t maxTextHeight = 450;
    static constexpr int32_t textWidth = 300;
    // Distance kept from the pointer.
    static constexpr int32_t pointerGap = 32;
    // Distance kept from the hovered window when the tip goes beside it.
    static constexpr int32_t sideGap = 4;

    // Hidden, with its text list in the style's console font and green.
    explicit WPopupHelp(Style* style);
    ~WPopupHelp() override;

    // Opaque black, outlined in green at alpha 200.
    void draw(DrawContext& dc) override;
    bool isTransparent() override { return true; }
    void onShow() override {}
    void onTitleChanged() override;

    WTextList* textList() const { return textList_; }

private:
    // The tip's top left on the screen: `wanted` (below the pointer, or
    // above it near the screen's bottom) kept inside the screen, unless the
    // tip would cover a neighbour of the window under the pointer (the
    // button below it); then above, below, right of or left of that window
    // where it covers neither, else `wanted` after all.
    Point place(WWindow& screen, const Point& pointer, const Point& wanted) const;

    WTextList* textList_ = nullptr;
};
