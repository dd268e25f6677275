#pragma once
// The plain text windows of play:
// - WTextBox: a panel with a growing list of lines and a scroll bar that
//   follows the newest line while the view is at the bottom (the log
//   window's box), scrolled and shown in whole rows;
// - WCurrentTextBox: a transparent overlay of short-lived lines, each gone
//   after its own game-time duration or as soon as the lines no longer fit;
// - WMessageDisplay: the two together, the transient lines over the map and
//   a hidden history box of half the height.
#include <cstdint>
#include <list>
#include <vector>

#include "morvane/gui/wwindow.h"

class WScrollBar;

class WTextBox : public WWindow {
public:
    static constexpr int32_t barWidth = 16;
    static constexpr int32_t margin = 2;
    static constexpr int32_t textLeft = 10;
    static constexpr int32_t textTop = 5;
    // The text area's fill: near black.
    static constexpr Vec3 wellColour{16.0f / 255.0f, 16.0f / 255.0f, 16.0f / 255.0f};

    WTextBox(WWindow* parent, const Rect& rect);
    ~WTextBox() override;

    // The panel, then the visible lines clipped to the text area.
    void draw(DrawContext& dc) override;

    // Appends the line; a view at the bottom scrolls to show it, one the
    // user scrolled up stays where it is.
    void addLine(const String& line);
    // The bar's change target: redraws the box.
    void onScroll(Event* event);

    const std::vector<String>& lines() const { return lines_; }
    WScrollBar* scrollBar() const { return scrollBar_; }
    int32_t lineHeight() const { return lineHeight_; }
    // The whole rows the text area holds, and the first line shown: the
    // bar's position taken to the nearest row.
    int32_t rowsShown() const;
    int32_t firstShown() const;
    Font* textFont() const { return textFont_; }
    const Vec3& textColour() const { return textColour_; }

private:
    std::vector<String> lines_;
    WScrollBar* scrollBar_ = nullptr;
    Font* textFont_ = nullptr;
    Vec3 textColour_{0.0f, 0.0f, 0.0f};
    int32_t lineHeight_ = 3;
};

class WCurrentTextBox : public WWindow {
public:
    static constexpr int32_t textLeft = 10;
    static constexpr int32_t textTop = 5;

    WCurrentTextBox(WWindow* parent, const Rect& rect);
    ~WCurrentTextBox() override;

    // Each line at (10, i x line height + 5) in console green.
    void draw(DrawContext& dc) override;
    bool isTransparent() override { return true; }
    void onTick() override { purge(); }
    void onResized() override { purge(); }

    // Appends the text, to expire the duration (game seconds) from now.
    void addLine(const String& text, float duration);
    // Drops the oldest lines while the oldest has expired or the lines do
    // not fit; each goes to a WMessageDisplay parent's hook.
    void purge();

    const std::list<String>& lines() const { return lines_; }
    const std::list<float>& expiryTimes() const { return expiry_; }
    int32_t lineHeight() const { return lineHeight_; }
    Font* textFont() const { return textFont_; }

private:
    static float gameTime();

    std::list<String> lines_;
    std::list<float> expiry_;
    Font* textFont_ = nullptr;
    int32_t lineHeight_ = 3;
};

class WMessageDisplay : public WWindow {
public:
    // The current box over the whole display, the history box over its top
    // half, hidden.
    WMessageDisplay(WWindow* parent, const Rect& rect);
    ~WMessageDisplay() override;

    bool isTransparent() override { return true; }
    // Receives each line the current box drops; the display keeps none.
    virtual void onLineDropped(const String& line);

    WTextBox* historyBox() const { return history_; }
    WCurrentTextBox* currentBox() const { return current_; }

private:
    WTextBox* history_ = nullptr;
    WCurrentTextBox* current_ = nullptr;
};
