#pragma once
// TextFormat lays marked-up text out in wrapped lines and draws them: the
// text of help pages, message boxes and message logs. Tags in angle
// brackets change the colour, justification, tab width and highlighting
// from that point on or place an image; a "~" marks the next character as a
// hot key.
//
// One routine, layout(), serves two passes. The measuring pass runs once as
// text is added: it breaks the text into lines and keeps per line its raw
// text (tags included), height, width, glyph count and the colour and state
// it starts with. The drawing pass runs on every redraw: it restores a
// line's starting colour and state and reads the raw text again. So a
// redraw costs only the visible lines, and lines carry no glyph list.
//
// Tags: <tabwidth:n> <default> <L[:a]> <D[:a]> <C-> <Cw> <Ck> <Cb> <Cg> <Cc>
// <Cr> <Cm> <Cy> <Co> <Jl> <Jr> <Jc> <Jj> <b+> <b-> <rgb:r,g,b> <col:n>
// <img:name>; "<<" is a literal "<", and anything else in brackets is shown
// as it stands.
#include <cstdint>
#include <list>

#include "morvane/core/rect.h"
#include "morvane/image/color.h"
#include "morvane/string/string.h"

class DrawContext;
class Font;

// The formatter's state word: bit fields, lowest first.
class TextState {
public:
    // Hard break, line spacing 1, tab width 5, left, last line.
    static constexpr uint32_t initial = 0x2283;

    constexpr TextState() = default;
    constexpr explicit TextState(uint32_t word) : word_(word) {}

    uint32_t word() const { return word_; }
    // The previous line ended with a line feed.
    bool hardBreak() const { return field(0, 1) != 0; }
    // Pixels added below each line's height.
    uint32_t lineSpacing() const { return field(1, 6); }
    // Tab stops in space-glyph widths, 0..15.
    uint32_t tabWidth() const { return field(7, 4); }
    // 0 left, 1 right, 2 centred, 3 justified.
    uint32_t justify() const { return field(11, 2); }
    // The line ended at a line feed or the end of the text, not by wrapping.
    bool lastLine() const { return field(13, 1) != 0; }
    // Glyphs are drawn in the highlight colour.
    bool highlight() const { return field(14, 1) != 0; }

    void setHardBreak(bool v) { setField(0, 1, v ? 1 : 0); }
    void setLineSpacing(uint32_t v) { setField(1, 6, v); }
    void setTabWidth(uint32_t v) { setField(7, 4, v); }
    void setJustify(uint32_t v) { setField(11, 2, v); }
    void setLastLine(bool v) { setField(13, 1, v ? 1 : 0); }
    void setHighlight(bool v) { setField(14, 1, v ? 1 : 0); }

    friend bool operator==(const TextState&, const TextState&) = default;

private:
    uint32_t field(uint32_t shift, uint32_t bits) const { return word_ >> shift & ((1u << bits) - 1); }
    void setField(uint32_t shift, uint32_t bits, uint32_t v) {
        const uint32_t mask = ((1u << bits) - 1) << shift;
        word_ = (word_ & ~mask) | (v << shift & mask);
    }

    uint32_t word_ = initial;
};

// One laid-out line.
struct TextLine {
    // The raw characters the line consumed: tags, skipped leading blanks and
    // the ending line feed included.
    String text;
    // The tallest of the font and the images on the line (not cut to 8 bits).
    int32_t height = 0;
    // Horizontal offset from the justification.
    int32_t offset = 0;
    // Measured width, at most the wrap width.
    int32_t width = 0;
    // Glyphs and images placed (tags, tabs and skipped blanks do not count).
    int32_t glyphCount = 0;
    // In effect at the start of the line; the state's justification is the
    // one its first glyph found and its last-line bit the one its end set.
    Color color;
    TextState state;
};

class TextFormat {
public:
    // No font, no lines, wrap width 20, white default colour, initial state.
    TextFormat();
    TextFormat(const TextFormat&) = delete;
    TextFormat& operator=(const TextFormat&) = delete;

    // The font of measuring and drawing; not owned, and nothing is measured
    // again. No text is laid out without one.
    void setFont(Font* font);
    Font* font() const { return font_; }

    // No lines, height 0, initial state and colour, and a new extent
    // (minOffset 10000, maxRight -1).
    void clear();
    // Colour back to the default colour, state to its initial word.
    void resetState();
    // Appends marked-up text (length characters, or up to a NUL before
    // them; it need not end in a NUL) and lays it out. A last line not ended by a line feed is laid out
    // again together with the new text. The change in the number of lines;
    // 0 and nothing done for no text or a wrap width below 5.
    int32_t addText(const char* chars, uint32_t length);
    int32_t addText(const String& text) { return addText(text.c_str(), text.length()); }
    // The colour from this point of the text on: at the start of a fresh
    // line it becomes the default colour as well; inside a line it is added
    // as a "<col:n>" tag.
    void setColor(const Color& color);

    // The lines that fall into a window `visibleHeight` pixels high, starting
    // `scroll` pixels down the text, drawn with the origin at the window's top.
    void drawScrolled(DrawContext& dc, const Point& origin, int32_t scroll, int32_t visibleHeight);
    // Lines first..end-1 one under the other from the origin.
    void draw(DrawContext& dc, const Point& origin, uint32_t first, uint32_t end);

    void removeFirstLine();
    void removeLastLine();

    // One line of either pass, from chars with *remaining characters left:
    // *consumed receives the characters the line takes (measuring) and
    // *remaining drops by them. False without a font or text.
    bool layout(TextLine& line, const char* chars, uint32_t* consumed, uint32_t* remaining, DrawContext* dc);
    // Reads the tag at chars[*pos] ("<"), `available` characters from there;
    // true when it was taken whole, with *pos past it (on the ">" of an
    // image tag, which becomes the image's slot).
    bool applyTag(const char* chars, uint32_t* pos, uint32_t available);

    // Owned by the formatter, oldest first.
    std::list<TextLine> lines;
    Color color;
    TextState state;
    // The horizontal extent measured since the last clear: the text covers
    // the columns from minOffset to maxRight.
    int32_t minOffset = 10000;
    int32_t maxRight = -1;
    // 0: no limit; older lines go first.
    uint32_t maxLines = 0;
    uint32_t wrapWidth = 20;
    // The sum over all lines of height + line spacing.
    int32_t totalHeight = 0;
    Color defaultColor = Color::white;

    bool measuring() const { return measuring_ != 0; }

private:
    // Width of a glyph of the font.
    int32_t glyphWidth(uint8_t c) const { return widths_[c]; }
    // The width the image of the last image tag takes (0 when it does not
    // load); draws it at the pen when a context is given.
    int32_t placeImage(DrawContext* dc, int32_t penX, const TextLine& line);

    uint8_t measuring_ = 0;
    int32_t originX_ = 0;
    int32_t originY_ = 0;
    uint8_t imagePending_ = 0;
    String imageName_;
    Font* font_ = nullptr;
    // Glyph widths of the font, by character code.
    int32_t widths_[256] = {};
};
