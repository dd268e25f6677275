#pragma once
// A short line of text floating over the map view: what an entity says, a
// combat message over its target, the name under the pointer, or a status
// line in the lower left corner. The map view owns and places these; the
// popup lays its text out, sizes itself to it, and hides or closes itself
// when its timers fire.
#include <cstdint>

#include "morvane/image/color.h"
#include "morvane/gui/wwindow.h"
#include "morvane/time/time_manager.h"

class WTextList;

class WPopupLine : public WWindow {
public:
    static constexpr int32_t layoutWidth = 300;
    // Gap of a left-justified line from the parent's left and bottom edges.
    static constexpr int32_t cornerLeft = 10;
    static constexpr int32_t cornerBottom = 5;

    // Hidden, with both timers idle; never takes the mouse.
    explicit WPopupLine(WWindow* parent);
    // Unlinks both timers, so nothing fires for a deleted popup.
    ~WPopupLine() override;

    void draw(DrawContext&) override {}
    bool isTransparent() override { return true; }

    // Lays the text out (every call, even for the same text), sizes the
    // popup to it, places it and shows it; cancels a pending hide. A
    // left-justified line sits in the parent's lower left corner, a centred
    // one centred on the position's x with its top at the position's y.
    void setText(const String& text, const Point& position, const Color& colour, bool leftJustified);
    // For an owner that places a line every frame: when the popup shows
    // exactly this (text, colour, justification and position of the last
    // setText) it only cancels a pending hide and answers true, leaving the
    // layout and the screen as they are; otherwise false, and the owner
    // calls setText.
    bool keepShowing(const String& text, const Point& position, const Color& colour, bool leftJustified);
    // Hides the popup after the delay, unless a hide is already pending.
    void startHide(int32_t delayMs);
    // Closes the popup (cancel) after the time.
    void setLife(int32_t ms);

    // The hide timer's target.
    void onHideEnd(Event* event);

    // The markup of a text: the justification, the colour, the text.
    static String markup(const String& text, const Color& colour, bool leftJustified);
    // The colour as the markup's signed decimal word: alpha x 2^24 + red x
    // 2^16 + green x 2^8 + blue.
    static int32_t colourWord(const Color& colour);

    const String& text() const { return text_; }
    // The colour of the last setText.
    const Color& colour() const { return colour_; }
    WTextList* textList() const { return textList_; }
    const PeriodicTimer& lifeTimer() const { return lifeTimer_; }
    const PeriodicTimer& hideTimer() const { return hideTimer_; }

    // Game-time milliseconds at which the owner lets the popup go; the
    // popup itself never reads it.
    int32_t expiryTime = 0;

private:
    PeriodicTimer lifeTimer_;
    PeriodicTimer hideTimer_;
    String text_;
    Color colour_{};
    Point position_{};
    bool leftJustified_ = false;
    WTextList* textList_ = nullptr;
};
