/*
 * Turns marked-up text into wrapped lines and redraws them from their raw text. addText sets
 * measuring_ and calls layout until no characters remain, storing what each call took as one line.
 * drawScrolled and draw clear measuring_, load a line's starting colour and state into color and
 * state, and run its text through layout again with a context. At a "<" layout calls applyTag,
 * which changes color and state or leaves an image name with imagePending_ set. Both passes must
 * step through the characters alike, or the glyphs no longer fit the stored offset and width.
 */
#include "morvane/gui/text_format.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "morvane/core/geometry.h"
#include "morvane/display/draw_context.h"
#include "morvane/file/file_manager.h"
#include "morvane/font/font.h"
#include "morvane/format/format_manager.h"
#include "morvane/image/image.h"
#include "morvane/style/style_manager.h"

namespace {

// Glyphs are drawn one at a time; each code's one-character string is made
// once and shared, so drawing allocates nothing.
const String& oneChar(uint8_t c) {
    static String table[256];
    static bool made = false;
    if (!made) {
        for (int32_t i = 0; i < 256; ++i) {
            const char s = char(i);
            table[i] = String(&s, 1);
        }
        made = true;
    }
    return table[c];
}

// A piece of the text between two positions.
struct Piece {
    const char* chars;
    uint32_t length;

    bool is(const char* word) const {
        return std::strlen(word) == length && std::memcmp(chars, word, length) == 0;
    }
};

// A decimal integer as "%d" and atoi read it: leading blanks, a sign,
// digits up to the first other character. *end receives the characters
// read; no digits give 0 and *end 0. Kept on 64 bits, saturating long before
// overflow.
int64_t readInteger(const Piece& p, uint32_t* end) {
    uint32_t i = 0;
    while (i < p.length && (p.chars[i] == ' ' || p.chars[i] == '\t')) ++i;
    bool negative = false;
    if (i < p.length && (p.chars[i] == '+' || p.chars[i] == '-')) negative = p.chars[i++] == '-';
    const uint32_t digits = i;
    int64_t v = 0;
    // Digits past the limit are still stepped over, so *end lands behind the whole number although
    // the value has stopped growing.
    for (; i < p.length && p.chars[i] >= '0' && p.chars[i] <= '9'; ++i)
        if (v < (int64_t(1) << 40)) v = v * 10 + (p.chars[i] - '0');
    if (i == digits) {
        *end = 0;
        return 0;
    }
    *end = i;
    return negative ? -v : v;
}

// A decimal number with optional sign, fraction and exponent; 0 without one.
float readFloat(const Piece& p) {
    uint32_t i = 0;
    while (i < p.length && (p.chars[i] == ' ' || p.chars[i] == '\t')) ++i;
    // from_chars takes neither leading blanks nor a plus sign, so both are stepped over first.
    if (i < p.length && p.chars[i] == '+') ++i;
    float v = 0.0f;
    const std::from_chars_result r = std::from_chars(p.chars + i, p.chars + p.length, v);
    return r.ec == std::errc() ? v : 0.0f;
}

constexpr Color opaque(uint8_t r, uint8_t g, uint8_t b) { return Color{b, g, r, 255}; }

}  // namespace

TextFormat::TextFormat() { resetState(); }

// Caches the width of each character code for layout. Lines already held keep their old height,
// offset and width, while drawing them advances by the new widths.
void TextFormat::setFont(Font* font) {
    font_ = font;
    for (int32_t c = 0; c < 256; ++c) {
        Size s;
        widths_[c] = font ? font->charSize(&s, char(c))->width : 0;
    }
}

void TextFormat::clear() {
    totalHeight = 0;
    lines.clear();
    resetState();
    minOffset = 10000;
    maxRight = -1;
}

void TextFormat::resetState() {
    color = defaultColor;
    state = TextState();
}

// minOffset and maxRight are not narrowed: they go on covering lines that are gone.
void TextFormat::removeFirstLine() {
    if (lines.empty()) return;
    totalHeight -= lines.front().height + int32_t(lines.front().state.lineSpacing());
    lines.pop_front();
}

void TextFormat::removeLastLine() {
    if (lines.empty()) return;
    totalHeight -= lines.back().height + int32_t(lines.back().state.lineSpacing());
    lines.pop_back();
}

// Splits the tag at its first colon. For "<tabwidth:8>" close is 11, the inside has 10 characters,
// the colon is at 8 and the value is "8". On false neither *pos nor the state has changed, and
// layout shows the "<" as a glyph.
bool TextFormat::applyTag(const char* chars, uint32_t* pos, uint32_t available) {
    const char* t = chars + *pos;
    if (available < 2 || t[1] == '<') return false;
    uint32_t close = 1;
    while (close < available && t[close] != '>') ++close;
    if (close >= available) return false;
    const Piece inside{t + 1, close - 1};
    uint32_t colon = 0;
    while (colon < inside.length && inside.chars[colon] != ':') ++colon;
    const Piece name{inside.chars, colon};
    const Piece value = colon < inside.length ? Piece{inside.chars + colon + 1, inside.length - colon - 1}
                                              : Piece{inside.chars + inside.length, 0};
    const bool hasValue = value.length > 0;

    struct Named {
        const char* name;
        Color color;
    };
    static const Named named[] = {{"Cw", opaque(255, 255, 255)}, {"Ck", opaque(0, 0, 0)},
                                  {"Cb", opaque(0, 0, 255)},     {"Cg", opaque(0, 255, 0)},
                                  {"Cc", opaque(0, 255, 255)},   {"Cr", opaque(255, 0, 0)},
                                  {"Cm", opaque(255, 0, 255)},   {"Cy", opaque(255, 255, 0)},
                                  // Orange: the mean of red and yellow as floats.
                                  {"Co", opaque(255, 127, 0)}};
    // The position in the table is the value setJustify stores.
    static const char* const justifications[] = {"Jl", "Jr", "Jc", "Jj"};

    if (name.is("tabwidth")) {
        if (!hasValue) return false;
        uint32_t end = 0;
        const int64_t n = readInteger(value, &end);
        // The field has four bits, so numbers outside 0..15 become 15. A value without digits
        // reads as 0, and tabs then leave the pen in place.
        state.setTabWidth(n < 0 || n > 15 ? 15 : uint32_t(n));
    } else if (name.is("default")) {
        resetState();
    } else if (name.is("L") || name.is("D")) {
        float a = hasValue ? readFloat(value) : 0.25f;
        if (name.is("D")) a = -a;
        color = guiColor(ColorVector::scaleBrightness(guiColorVector(color), a));
    } else if (name.is("C-")) {
        color = defaultColor;
    } else if (name.is("rgb")) {
        if (!hasValue) return false;
        // "%d,%d,%d": a number that does not read, and every one after it, is 0.
        int64_t c[3] = {0, 0, 0};
        Piece rest = value;
        for (int32_t i = 0; i < 3; ++i) {
            uint32_t end = 0;
            c[i] = readInteger(rest, &end);
            // "10,x,30" gives 10, 0, 0: the second number does not read, so the third is not
            // looked at.
            if (end == 0 || i == 2 || end >= rest.length || rest.chars[end] != ',') break;
            rest = Piece{rest.chars + end + 1, rest.length - end - 1};
        }
        // The casts keep the low 8 bits: 256 becomes 0 and -1 becomes 255.
        color = opaque(uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]));
    } else if (name.is("col")) {
        if (!hasValue) return false;
        uint32_t end = 0;
        color = Color::fromWord(uint32_t(readInteger(value, &end)));
    } else if (name.is("img")) {
        if (!hasValue) return false;
        imageName_ = String(value.chars, value.length);
        imagePending_ = 1;
        // The ">" becomes the image's slot.
        *pos += close;
        return true;
    } else if (name.is("b+") || name.is("b-")) {
        state.setHighlight(name.is("b+"));
    } else {
        bool known = false;
        for (const Named& n : named)
            if (name.is(n.name)) {
                color = n.color;
                known = true;
            }
        for (uint32_t j = 0; j < 4 && !known; ++j)
            if (name.is(justifications[j])) {
                state.setJustify(j);
                known = true;
            }
        if (!known) return false;
    }
    *pos += close + 1;
    return true;
}

// Walks the characters with penX as the pen and n as the number of glyphs and images placed.
// Measuring finds the line's end and fills in the line; drawing goes over the characters measuring
// took. *consumed is written while measuring only, so a drawing caller passes it as 0.
bool TextFormat::layout(TextLine& line, const char* chars, uint32_t* consumed, uint32_t* remaining,
                        DrawContext* dc) {
    if (!font_) return false;
    const bool measure = measuring_ != 0;
    // A line that follows a wrap drops its leading blanks; one after a line feed keeps them as
    // indentation.
    bool skipSpaces = !state.hardBreak();
    bool hotKey = false;
    const int32_t fontHeight = font_->height();
    // Stored before any tag is read, because drawing starts from these values and reads the same
    // tags again.
    if (measure) {
        line.height = fontHeight;
        line.width = 0;
        line.glyphCount = 0;
        line.color = color;
        line.state = state;
    }
    state.setHardBreak(false);
    state.setLastLine(true);
    if (!chars) return false;

    const uint32_t length = *remaining;
    const int64_t wrap = int64_t(wrapWidth);
    int32_t penX = 0, n = 0;
    bool haveBreak = false;
    uint32_t breakPos = 0;
    int32_t breakX = 0, breakN = 0;
    bool wrapped = false;
    uint32_t taken = 0;
    float step = 0.0f;
    uint32_t pos = 0;

    while (pos < length) {
        const uint32_t itemStart = pos;
        uint8_t c = uint8_t(chars[pos]);
        bool image = false;
        if (c == '<') {
            if (pos + 1 < length && chars[pos + 1] == '<') {
                ++pos;  // "<<": the second one is the glyph
            } else if (applyTag(chars, &pos, length - pos)) {
                // A tag without an image takes no room. When applyTag refuses, c is still "<" and
                // is placed as a glyph.
                if (!imagePending_) continue;
                image = true;  // pos stands on the image tag's ">"
            }
        } else if (c == '~') {
            // A tilde as the last character has nothing to mark: dropped.
            if (++pos >= length) break;
            c = uint8_t(chars[pos]);
            // "~~" gives a plain tilde. The marked character is placed as it is, so "~<" starts no
            // tag.
            hotKey = c != '~';
        } else if (c == ' ') {
            if (skipSpaces) {
                ++pos;
                continue;
            }
            // The break is the first blank of a run, so blanks before a wrapped word do not count
            // in the line's width.
            if (measure && (pos == 0 || chars[pos - 1] != ' ')) {
                haveBreak = true;
                breakPos = pos;
                breakX = penX;
                breakN = n;
            }
        } else if (c == '\t') {
            // Left-justified text goes to the next stop: with a step of 40, a pen at 40 moves to
            // 80 and one at 95 to 120. Wrapping is not tested here but at the next glyph.
            const int32_t tabStep = glyphWidth(' ') * int32_t(state.tabWidth());
            // A step of 0 leaves the pen where it is.
            if (tabStep > 0) penX = state.justify() == 0 ? (penX / tabStep + 1) * tabStep : penX + tabStep;
            ++pos;
            continue;
        } else if (c == '\n') {
            ++pos;
            state.setHardBreak(true);
            break;
        } else if (c == '\r') {
            ++pos;
            continue;
        }

        // Place the glyph or the image.
        RefPtr<Image> picture;
        if (image && FileManager::isDataName(imageName_)) picture.reset(imageFormatManager.loadImage(imageName_));
        const int32_t advance = image ? (picture ? picture->width() + 1 : 0) : glyphWidth(c);
        if (measure) {
            // The line's state was copied before its tags were read; without this a "<Jc>" ahead
            // of the first glyph would miss its own line.
            if (n == 0) line.state.setJustify(state.justify());
            penX += advance;
            const int32_t height = image ? (picture ? picture->height() : 0) : fontHeight;
            // The pen must stay below the wrap width: at 20 with glyphs 5 wide, three fit and the
            // fourth wraps, as it brings the pen to 20.
            if (penX >= wrap) {
                state.setLastLine(false);
                // The next line reads the image tag again; a flag left set would make layout take
                // a plain tag for an image.
                imagePending_ = 0;
                wrapped = true;
                // In "ab cd" with the same widths the "c" wraps. The line falls back to the blank
                // at 2, with width 10 and 2 glyphs; the next line starts at that blank and drops
                // it.
                if (haveBreak) {
                    taken = breakPos;
                    penX = breakX;
                    n = breakN;
                } else if (n == 0) {
                    // The line's first item stays on it, however wide.
                    taken = pos + 1;
                    n = 1;
                    line.height = std::max(line.height, height);
                } else {
                    // itemStart is where the item's markup begins, so a "~", "<<" or image tag
                    // moves to the next line with its item.
                    taken = itemStart;
                    penX -= advance;
                }
                break;
            }
            line.height = std::max(line.height, height);
            if (image) imagePending_ = 0;
        } else {
            if (n == 0) {
                if (state.justify() == 3) {
                    // The slack is shared among the gaps: 20 spare pixels and 5 glyphs give 5 per
                    // gap. A single glyph has no gap to divide by.
                    step = line.glyphCount >= 2 && !line.state.lastLine()
                               ? float(wrap - line.width) / float(line.glyphCount - 1)
                               : 0.0f;
                } else {
                    // Added to the pen, so tabs before the first glyph indent
                    // the drawn line as they did the measured one.
                    penX += line.offset;
                }
            } else if (state.justify() == 3) {
                // Taking the difference of two truncated totals keeps rounding errors from adding
                // up: a step of 2.5 widens the gaps by 2, 3, 2, 3.
                penX += int32_t(float(n) * step) - int32_t(float(n - 1) * step);
            }
            if (image) {
                if (picture && dc)
                    dc->copyFrom(picture.get(), Point{originX_ + penX, originY_ + line.height - picture->height()},
                                 nullptr, nullptr);
                imagePending_ = 0;
            } else if (dc) {
                font_->setColor(hotKey || state.highlight() ? Vec3{1.0f, 1.0f, 0.0f} : guiColorVector(color));
                dc->drawText(Point{originX_ + penX, originY_ + line.height - fontHeight}, font_, oneChar(c),
                             nullptr);
            }
            penX += advance;
        }
        ++pos;
        ++n;
        hotKey = false;
        skipSpaces = false;
    }

    if (measure) {
        if (!wrapped) taken = pos;
        // Tabs and an oversized first item can carry the pen past the wrap width; cutting the
        // width here keeps the slack from going negative.
        line.width = int32_t(std::min<int64_t>(penX, wrap));
        line.glyphCount = n;
        line.state.setLastLine(state.lastLine());
        const int64_t slack = wrap - line.width;
        switch (line.state.justify()) {
        case 1:
            line.offset = int32_t(slack);
            break;
        case 2:
            line.offset = int32_t(slack / 2);
            break;
        default:
            line.offset = 0;
            break;
        }
        minOffset = std::min(minOffset, line.offset);
        const int64_t right = line.state.justify() == 3 ? wrap : int64_t(line.offset) + line.width;
        maxRight = int32_t(std::max<int64_t>(maxRight, right));
        *consumed = taken;
    }
    *remaining -= *consumed;
    return true;
}

int32_t TextFormat::addText(const char* chars, uint32_t length) {
    // The text ends at a NUL, as the Strings that keep the lines do.
    if (chars) length = uint32_t(strnlen(chars, length));
    if (!chars || length == 0 || wrapWidth < 5) return 0;
    measuring_ = 1;
    const size_t before = lines.size();

    // Declared outside the block below because p may point into it until the loop ends.
    String joined;
    const char* p = chars;
    uint32_t remaining = length;
    TextLine* current = nullptr;
    if (!state.hardBreak() && !lines.empty()) {
        // The open last line goes on with the new text.
        TextLine& last = lines.back();
        // The open line is measured again from its start, so it gets back the colour and state it
        // began with, and its height leaves the total until the loop adds it again.
        color = last.color;
        state = last.state;
        totalHeight -= last.height + int32_t(last.state.lineSpacing());
        // Raw text joins raw text: "<C" from one call, shown as glyphs at first, and "r>" from the
        // next are now read as one tag.
        joined = last.text;
        joined.append(String(chars, length));
        p = joined.c_str();
        remaining = joined.length();
        current = &last;
    }
    while (remaining > 0) {
        if (!current) {
            lines.emplace_back();
            current = &lines.back();
        }
        uint32_t consumed = 0;
        if (!layout(*current, p, &consumed, &remaining, nullptr)) break;
        totalHeight += current->height + int32_t(state.lineSpacing());
        // A kept leading blank followed by a word that is too wide breaks the line at position 0.
        // One character is taken anyway, or the loop would not end.
        if (consumed == 0) {
            consumed = 1;
            --remaining;
        }
        current->text = String(p, consumed);
        p += consumed;
        current = nullptr;
    }
    if (maxLines != 0)
        while (lines.size() > maxLines) removeFirstLine();
    // Counted after the limit has removed lines: the result can be 0 although lines were added,
    // and negative after maxLines was lowered.
    return int32_t(int64_t(lines.size()) - int64_t(before));
}

// Inside a line the change has to be part of the text: drawing and reopening the line both start
// from its stored colour, so a bare assignment to color would be lost.
void TextFormat::setColor(const Color& c) {
    if (state.hardBreak()) {
        color = c;
        defaultColor = c;
        return;
    }
    String tag;
    // A word with its top bit set is written as a negative number, 0xFF000000 as -16777216;
    // applyTag's conversion to unsigned restores it.
    tag.format("<col:%d>", int32_t(c.word()));
    addText(tag);
}

void TextFormat::drawScrolled(DrawContext& dc, const Point& origin, int32_t scroll, int32_t visibleHeight) {
    if (lines.empty() || wrapWidth < 5) return;
    measuring_ = 0;
    // Between calls color and state belong to the place where the next text is appended; drawing
    // borrows them and puts them back at the end.
    const Color savedColor = color;
    const TextState savedState = state;
    int32_t running = 0;
    auto it = lines.begin();
    for (; it != lines.end(); ++it) {
        // Stored heights are enough to pass over lines above the window: at 17 pixels a line and a
        // scroll of 40, the sums 17, 34 and 51 stop at the third.
        running += it->height + int32_t(it->state.lineSpacing());
        if (running >= scroll) break;
    }
    if (it != lines.end()) {
        int32_t y = running - it->height - scroll;
        for (; it != lines.end(); ++it) {
            color = it->color;
            state = it->state;
            originX_ = origin.x;
            originY_ = origin.y + y;
            uint32_t consumed = 0, remaining = it->text.length();
            if (!layout(*it, it->text.c_str(), &consumed, &remaining, &dc)) break;
            y += it->height + int32_t(state.lineSpacing());
            if (y > visibleHeight) break;
        }
    }
    color = savedColor;
    state = savedState;
}

void TextFormat::draw(DrawContext& dc, const Point& origin, uint32_t first, uint32_t end) {
    measuring_ = 0;
    const Color savedColor = color;
    const TextState savedState = state;
    // Lines before first are counted but take no room, so line first is drawn at the origin.
    originY_ = origin.y;
    uint32_t index = 0;
    for (auto it = lines.begin(); it != lines.end() && index < end; ++it, ++index) {
        if (index < first) continue;
        color = it->color;
        state = it->state;
        originX_ = origin.x;
        uint32_t consumed = 0, remaining = it->text.length();
        if (!layout(*it, it->text.c_str(), &consumed, &remaining, &dc)) break;
        originY_ += it->height + int32_t(state.lineSpacing());
    }
    color = savedColor;
    state = savedState;
}
