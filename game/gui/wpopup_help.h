#pragma once
// The game's tool-tip: an opaque box the window manager shows as its
// help window. The manager sets its title to the tool-tip key of the window
// under the resting pointer (and to an empty title on the next input); the
// box turns the key into the help text, sizes itself to it and keeps
// itself on the screen.
#include "morvane/gui/wwindow.h"

class Style;
class WTextList;

class WPopupHelp : public WWindow {
public:
    static constexpr int32_t maxTextHeight = 450;
    static constexpr int32_t textWidth = 300;
    // Distance kept from the pointer.
    static constexpr int32_t pointerGap = 32;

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
    WTextList* textList_ = nullptr;
};
