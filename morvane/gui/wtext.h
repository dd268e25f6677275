#pragma once
// Windows that show text. WText is a static caption: one string through the
// style's text painter, as it stands (no markup), transparent and never the
// mouse child. WTextList is a scrolling pane of marked-up text: it owns a
// TextFormat, lays whole texts or appended pieces out through it, draws the
// lines its scroll offset selects and keeps a scroll bar 11 pixels wide
// along its right edge. The game's message logs and help pages are
// WTextLists; its own captions derive from WText.
//
// A WTextList starts following: while it shows the end of its text, added
// text keeps the end in view; scrolling up stops that until the view
// reaches the end again.
#include <cstdint>

#include "morvane/gui/wwindow.h"

class TextFormat;
class WScrollBar;

class WText : public WWindow {
public:
    // In the style's console font and window text colour (the caption's
    // colour is the window colour, set with setColor).
    WText(WWindow* parent, const Rect& rect, const String& text, int32_t justification);
    WText(WWindow* parent, const Rect& rect, const String& text, Font* font, int32_t justification);

    void draw(DrawContext& dc) override;
    bool isTransparent() override { return true; }
    bool hitTest(const Point&) override { return false; }
    // Not owned; no redraw.
    void setFont(Font* font) override { textFont_ = font; }

    // Each redraws only on a change (texts compare case-sensitively).
    void setText(const String& text);
    void setJustification(int32_t justification);

    const String& text() const { return text_; }
    int32_t justification() const { return justification_; }
    Font* textFont() const { return textFont_; }

private:
    String text_;
    int32_t justification_ = 0;
    // Its own: the window's font field follows the parent on re-attachment.
    Font* textFont_ = nullptr;
};

class WTextList : public WWindow {
public:
    static constexpr int32_t barWidth = 11;
    // Pixels one wheel notch scrolls.
    static constexpr int32_t wheelStep = 30;

    // Empty, centred and following, laid out in the font (not owned) to the
    // pane's width less the bar's.
    WTextList(WWindow* parent, const Rect& rect, Font* font);
    // Deletes the formatter when it owns it; the bar goes with the children.
    ~WTextList() override;

    void draw(DrawContext& dc) override;
    bool isTransparent() override { return true; }
    // The formatter's font only; text already laid out keeps its lines.
    void setFont(Font* font) override;
    // Scrolls up by 30 pixels a notch; consumed.
    bool onMouseWheel(const Point& p, float delta, uint16_t modifiers) override;
    // The bar moves to the new right edge and text added later wraps to the
    // new width.
    void onResized() override;

    // Replaces the text; scroll mode 0 shows its top, any other keeps the
    // offset (a following list shows the end).
    void setText(const String& text, int32_t scrollMode);
    // Appends marked-up text; scroll mode as setText.
    void addText(const String& text, int32_t scrollMode);
    // The colour of text from here on; with the flag the bar takes it too.
    void setTextColor(const Vec3& color, bool alsoScrollBar);
    void setScrollOffset(int32_t pixels);
    // No redraw.
    void setCentered(bool centered) { centered_ = centered ? 1 : 0; }
    // The bar's ScrollEvents.
    void onScroll(Event* event);
    // Range, page and position of the bar from the text; the bar hidden when
    // there is nothing to scroll.
    void updateScroll();

    // Owners read the layout's extent and height, and end an open last line
    // through it before appending.
    TextFormat* format() const { return format_; }
    WScrollBar* scrollBar() const { return scrollBar_; }
    int32_t scrollOffset() const { return scrollOffset_; }
    // The offset at which the last line is at the bottom (0 for short text).
    int32_t scrollExtent() const;
    bool isCentered() const { return centered_ != 0; }
    bool isFollowing() const { return following_ != 0; }
    bool ownsFormat() const { return ownsFormat_ != 0; }
    // False hands the formatter to whoever reads format(): the list no
    // longer deletes it.
    void setOwnsFormat(bool owns) { ownsFormat_ = owns ? 1 : 0; }

private:
    WScrollBar* scrollBar_ = nullptr;
    uint8_t centered_ = 1;
    TextFormat* format_ = nullptr;
    int32_t scrollOffset_ = 0;
    uint8_t ownsFormat_ = 1;
    uint8_t following_ = 1;
};
