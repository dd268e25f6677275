/*
 * Loads the GUI's look from a dictionary file and paints captions, frames and fills with it. The
 * DefaultStyle constructor overwrites the built-in defaults with the values that read, then takes
 * its wallpaper, cursors and fonts, so the image format manager has to be created before it runs.
 * The frame painters describe themselves as a table of five colours, which drawFrame turns into an
 * interior and two rings of strips. With a wallpaper, colour comes from blending its one shared
 * palette, so a tint must be set before the tiles that use it. Styles are reference counted, and
 * the manager holds one reference for each list entry.
 */
#include "morvane/style/style_manager.h"

#include <algorithm>

#include "morvane/core/log.h"
#include "morvane/display/cursor.h"
#include "morvane/display/draw_context.h"
#include "morvane/file/text_stream.h"
#include "morvane/font/font_manager.h"
#include "morvane/format/format_manager.h"
#include "morvane/image/image.h"
#include "morvane/image/image_zar.h"
#include "morvane/string/dictionary.h"

namespace {

const char* const defaultStyleFile = "gui/def_style.cfg";

// Truncates instead of rounding: 0.5 gives 127.5 and so 127. Both ends are tested before the cast
// because converting an out-of-range float to an integer is undefined.
uint8_t channelByte(float v) {
    const float scaled = v * 255.0f;
    // NaN and negatives give 0; the comparison form keeps NaN out of the cast.
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return uint8_t(int32_t(scaled));
}

// Takes the pointer by reference so that the field itself becomes null and cannot be released
// twice.
void releaseFont(Font*& f) {
    if (f) f->release();
    f = nullptr;
}

void releaseCursor(Cursor*& c) {
    if (c) c->release();
    c = nullptr;
}

// Blanks skipped, then exactly these characters; otherwise the stream fails.
void expectWord(TIStream& in, const char* word) {
    if (in.fail()) return;
    in.skipWhitespace();
    // Reads with get, which lets no blank pass inside the word, and the match is case-sensitive.
    // The characters before a mismatch stay consumed.
    for (const char* w = word; *w; ++w) {
        if (in.get() != uint8_t(*w)) {
            in.setState(Stream::failBit);
            return;
        }
    }
}

// Blanks skipped, then this one character.
void expectChar(TIStream& in, char wanted) {
    if (in.fail()) return;
    char c = 0;
    in >> c;
    if (!in.fail() && c != wanted) in.setState(Stream::failBit);
}

// Parses into a copy and stores it only on success, so a colour that breaks off after one channel
// leaves the whole default in place.
void readColor(const Dictionary& dict, const char* key, Vec3& field) {
    TIStringStream in(dict.Find(key));
    Vec3 value = field;
    readColorVector(in, value);
    if (!in.fail()) field = value;
}

void readNumber(const Dictionary& dict, const char* key, float& field) {
    TIStringStream in(dict.Find(key));
    float value = 0.0f;
    in >> value;
    if (!in.fail()) field = value;
}

// The strips of a frame on (l, t, r, b), by ring.
struct Strips {
    // The number is the ring: 1 is the outermost pixel line, 2 the one just inside it.
    Rect l1, t1, r1, b1, l2, t2, r2, b2;
};

// Strips of a ring meet at the corners without overlapping. For (0, 0, 10, 10) the outer ring is
// left (0, 0, 1, 9), top (1, 0, 9, 1), right (9, 0, 10, 10) and bottom (0, 9, 9, 10): the right
// strip owns both right-hand corners, the bottom strip the lower left one. Very small rectangles
// give empty or inverted strips, which the painters must skip.
Strips stripsOf(const Rect& r) {
    const int32_t l = r.left, t = r.top, rr = r.right, b = r.bottom;
    return Strips{Rect{l, t, l + 1, b - 1},         Rect{l + 1, t, rr - 1, t + 1},
                  Rect{rr - 1, t, rr, b},           Rect{l, b - 1, rr - 1, b},
                  Rect{l + 1, t + 1, l + 2, b - 2}, Rect{l + 2, t + 1, rr - 2, t + 2},
                  Rect{rr - 2, t + 1, rr - 1, b - 1}, Rect{l + 1, b - 2, rr - 2, b - 1}};
}

}  // namespace

Color guiColor(const Vec3& color) {
    // Color's members are filled blue first, so z (blue) leads and x (red) comes third.
    return Color{channelByte(color.z), channelByte(color.y), channelByte(color.x), 255};
}

Vec3 guiColorVector(const Color& color) {
    return Vec3{float(color.r) * 0.003921569f, float(color.g) * 0.003921569f, float(color.b) * 0.003921569f};
}

// Style

Style::~Style() {
    if (wallpaper) wallpaper->release();
    wallpaper = nullptr;
    for (Font** f : {&normalFont, &consoleFont, &consoleOutlineFont, &consoleLargeFont, &liteFont, &mediumFont,
                     &largeFont, &tallThinFont})
        releaseFont(*f);
    releaseCursor(normalCursor);
    releaseCursor(caretCursor);
    releaseCursor(waitCursor);
}

Font* Style::findFont(const String& name) {
    return fontManager ? fontManager->findFont(name) : nullptr;
}

void Style::tintWallpaper(const Vec3& color) {
    // An image without a palette is left as it is, so its tiles ignore the requested colour.
    if (wallpaper && wallpaper->palette()) wallpaper->palette()->setBlend(color, wallpaperTint);
}

// DefaultStyle

DefaultStyle::DefaultStyle(const String& fileName) {
    Dictionary dict;
    dict.Load(fileName.isEmpty() ? String(defaultStyleFile) : fileName);

    readColor(dict, "color_textTBD", textTBD);
    readColor(dict, "color_buttonYellow", buttonYellow);
    readColor(dict, "color_buttonText", buttonText);
    readColor(dict, "color_panelLight", panelLight);
    readColor(dict, "color_panelFace", panelFace);
    readColor(dict, "color_panelShadow", panelShadow);
    readColor(dict, "color_panelDkShadow", panelDkShadow);
    readColor(dict, "color_titlebarFill", titlebarFill);
    readColor(dict, "color_titlebarText", titlebarText);
    readColor(dict, "color_windowFill", windowFill);
    readColor(dict, "color_windowText", windowText);
    readColor(dict, "color_selectionFill", selectionFill);
    readColor(dict, "color_selectionText", selectionText);
    readColor(dict, "color_zemText", zemText);
    readColor(dict, "color_consoleGreen", consoleGreen);
    readColor(dict, "color_consoleSelect", consoleSelect);

    readNumber(dict, "misc_wallpaperTint", wallpaperTint);
    readNumber(dict, "misc_blinkRate", blinkRate);
    readNumber(dict, "misc_repeatRate", repeatRate);
    readNumber(dict, "misc_actionDelay", actionDelay);

    // Kept without an addRef: this is the reference the destructor gives back. The cursors below
    // work the same way, since readCursor returns them with count 1.
    wallpaper = imageFormatManager.getImage(dict.Find("misc_wallpaper"));

    normalCursor = readCursor(dict.Find("cursor_normal"));
    caretCursor = readCursor(dict.Find("cursor_caret"));
    waitCursor = readCursor(dict.Find("cursor_wait"));

    struct FontKey {
        const char* key;
        Font** field;
    } const fontKeys[] = {{"font_normal", &normalFont},     {"font_console", &consoleFont},
                          {"font_consoleOutline", &consoleOutlineFont}, {"font_consoleLarge", &consoleLargeFont},
                          {"font_tallThin", &tallThinFont}, {"font_large", &largeFont},
                          {"font_medium", &mediumFont},     {"font_lite", &liteFont}};
    // Must stay after the other values, because without a font manager the constructor ends here.
    // The fonts then stay null, and drawText draws nothing unless its caller passes a font.
    if (!fontManager) return;
    for (const FontKey& k : fontKeys) *k.field = fontManager->createFont(k.key, dict.Find(k.key));
    // Gives the style its own reference to each font that was created, matching the releases in
    // the destructor.
    for (const FontKey& k : fontKeys)
        if (*k.field) (*k.field)->addRef();
}

DefaultStyle* DefaultStyle::create(const String& fileName) { return new DefaultStyle(fileName); }

void DefaultStyle::drawLine(DrawContext& dc, Font* font, int32_t x, int32_t y, const String& text) {
    dc.drawText(Point{x, y}, font, text, nullptr);
}

void DefaultStyle::drawText(DrawContext& dc, Font* font, const Vec3& color, const Rect& rect, const String& text,
                            int32_t justification, bool underline) {
    if (!font) font = normalFont;
    if (!font) return;
    // The colour is set on the font object and not passed to drawLine, so this has to come before
    // any text is drawn.
    font->setColor(color);
    const int32_t fontHeight = font->height();
    const int32_t w = rect.width();

    // Single line, centred vertically: a font of height 12 in a rectangle 20 high starts 4 below
    // the top. Text that is too wide is neither wrapped nor shortened here.
    if (justification < 3 || justification > 5) {
        Size size;
        font->textSize(&size, text);
        int32_t x = rect.left;
        if (justification == 1)
            x += w - size.width;
        else if (justification == 2)
            x += (w - size.width) / 2;
        const int32_t y = rect.top + (rect.height() - fontHeight) / 2;
        drawLine(dc, font, x, y, text);
        if (underline)
            dc.line(Point{x, y + fontHeight}, Point{x + size.width, y + fontHeight}, guiColor(color), nullptr);
        // Wrapped text does not get this far, so underline has no effect for justifications 3 to
        // 5.
        return;
    }

    // Greedy wrapping by words. Runs of blanks in the text collapse to one, and lineWidth counts
    // the blank added after each word, including the last on the line.
    Size blank;
    font->charSize(&blank, ' ');
    auto lineX = [&](int32_t lineWidth) {
        if (justification == 4) return rect.left + (w - lineWidth);
        // Centred: the slack halves as a signed number, so a line wider than
        // the rectangle starts a little left of it.
        if (justification == 5) return rect.left + (w - lineWidth) / 2;
        return rect.left;
    };
    int32_t y = rect.top;
    String line;
    int32_t lineWidth = 0;
    const uint32_t n = text.length();
    uint32_t pos = 0;
    for (;;) {
        while (pos < n && text[pos] == ' ') ++pos;
        if (pos >= n) break;
        const uint32_t start = pos;
        int32_t wordWidth = 0;
        for (; pos < n && text[pos] != ' '; ++pos) {
            Size s;
            font->charSize(&s, text[pos]);
            wordWidth += s.width;
        }
        // Unsigned, so an empty or inverted rectangle never wraps.
        if (uint32_t(lineWidth + wordWidth) > uint32_t(w)) {
            // The word does not fit, so the finished line is drawn and the word starts the next
            // one. With a width of 100, a blank of 5 and words of 40, 40 and 30, lineWidth reaches
            // 90 after two words; 90 + 30 exceeds 100, so the third word opens a new line with
            // lineWidth 35.
            drawLine(dc, font, lineX(lineWidth), y, line);
            line = String(text, start, pos - start);
            line += ' ';
            lineWidth = wordWidth + blank.width;
            // Line spacing is the font height plus a quarter, in whole pixels: 12 gives 15.
            y += fontHeight + fontHeight / 4;
        } else {
            line.append(text, start, pos - start);
            line += ' ';
            lineWidth += wordWidth + blank.width;
        }
    }
    // The loop draws a line only when a following word overflows it, so the last one is still
    // pending here.
    drawLine(dc, font, lineX(lineWidth), y, line);
}

void DefaultStyle::paintArea(DrawContext& dc, const Rect& area, const Vec3& color) {
    if (area.isEmpty()) return;
    if (wallpaper) {
        tintWallpaper(color);
        dc.tile(wallpaper, area);
    } else {
        dc.rect(area, guiColor(color), true, nullptr);
    }
}

void DefaultStyle::drawFrame(DrawContext& dc, const Rect& rect, const Frame& frame, bool fill) {
    // Clears what an earlier painter left in the shared palette before this frame sets its own
    // tints.
    if (wallpaper && wallpaper->palette()) wallpaper->palette()->resetAdjustments();
    if (fill) paintArea(dc, frame.interior, *frame.colors[0]);
    const Strips s = stripsOf(rect);
    // Pair i takes colors[i + 1], so this order has to match the colour order of Frame: outer and
    // inner top-left, then outer and inner bottom-right.
    const Rect pairs[4][2] = {{s.l1, s.t1}, {s.l2, s.t2}, {s.r1, s.b1}, {s.r2, s.b2}};
    for (int32_t i = 0; i < 4; ++i) {
        const Vec3* c = frame.colors[i + 1];
        if (!c) continue;
        if (wallpaper) {
            // The two strips of a pair share one tint.
            tintWallpaper(*c);
            for (const Rect& area : pairs[i])
                if (!area.isEmpty()) dc.tile(wallpaper, area);
        } else {
            for (const Rect& area : pairs[i]) paintArea(dc, area, *c);
        }
    }
}

void DefaultStyle::drawField(DrawContext& dc, const Rect& r, bool fill) {
    const Frame f{Rect{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2},
                  {&windowFill, &panelShadow, &panelDkShadow, &panelLight, &panelFace}};
    drawFrame(dc, r, f, fill);
}

void DefaultStyle::drawDivider(DrawContext& dc, const Rect& r, bool fill) {
    const Frame f{Rect{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2},
                  {&panelFace, &panelShadow, &panelLight, &panelLight, &panelShadow}};
    drawFrame(dc, r, f, fill);
}

void DefaultStyle::drawPanel(DrawContext& dc, const Rect& r, bool fill) {
    const Frame f{Rect{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2},
                  {&panelFace, &panelFace, &panelLight, &panelDkShadow, &panelShadow}};
    drawFrame(dc, r, f, fill);
}

void DefaultStyle::drawButtonUp(DrawContext& dc, const Rect& r, bool fill) {
    // The inner top-left strips are absent (the null colour), so the interior starts one pixel in
    // on those sides to cover their place, and two pixels in on the others.
    const Frame f{Rect{r.left + 1, r.top + 1, r.right - 2, r.bottom - 2},
                  {&panelFace, &panelLight, nullptr, &panelDkShadow, &panelShadow}};
    drawFrame(dc, r, f, fill);
}

void DefaultStyle::drawButtonDown(DrawContext& dc, const Rect& r, bool fill) {
    if (wallpaper && wallpaper->palette()) wallpaper->palette()->resetAdjustments();
    // Inset by one pixel only, since a pressed button has just the outer ring.
    if (fill) paintArea(dc, Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, panelFace);
    if (!wallpaper) {
        if (!r.isEmpty()) dc.rect(r, guiColor(panelDkShadow), false, nullptr);
        return;
    }
    // Needed again after the fill, because paintArea left the palette tinted with panelFace.
    tintWallpaper(panelDkShadow);
    const Strips s = stripsOf(r);
    for (const Rect& area : {s.l1, s.t1, s.r1, s.b1})
        if (!area.isEmpty()) dc.tile(wallpaper, area);
}

void DefaultStyle::fillRect(DrawContext& dc, const Rect& rect, const Vec3& color, bool fill) {
    if (wallpaper && wallpaper->palette()) wallpaper->palette()->resetAdjustments();
    if (fill) paintArea(dc, rect, color);
}

// readCursor

Cursor* readCursor(const String& value) {
    TIStringStream in(value);
    // Once a step fails, the later ones do nothing, so a single test after the last parenthesis
    // covers the whole parse. Text behind that parenthesis is not looked at.
    expectWord(in, "Cursor");
    expectChar(in, '(');
    String name;
    if (!in.fail()) in.readToken(name);
    expectChar(in, ',');
    expectWord(in, "Point");
    expectChar(in, '(');
    int32_t x = 0, y = 0;
    if (!in.fail()) in >> x;
    expectChar(in, ',');
    if (!in.fail()) in >> y;
    expectChar(in, ')');
    expectChar(in, ')');
    if (in.fail()) return nullptr;
    RefPtr<ImageZAR> image(imageFormatManager.getImage(name));
    if (!image) return nullptr;
    return new Cursor(image.get(), Color::black, Point{x, y});
}

// StyleManager

StyleManager styleManager;

StyleManager::~StyleManager() {
    for (Style* s : styles_) s->release();
    styles_.clear();
}

void StyleManager::addStyle(Style* style) {
    if (!style) return;
    // Adding the same style twice makes two entries with a reference each; removeStyle drops both.
    style->addRef();
    styles_.push_back(style);
}

void StyleManager::removeStyle(Style* style) {
    for (auto it = styles_.begin(); it != styles_.end();) {
        if (*it == style) {
            it = styles_.erase(it);
            // Each entry holds its own reference, so the style outlives this call while duplicates
            // remain. After the last release the pointer is only compared, not followed.
            style->release();
        } else {
            ++it;
        }
    }
}

// Replaces the contents of out with plain pointers and adds no references, so a caller that keeps
// one must retain it.
void StyleManager::getStyles(std::vector<Style*>& out) const { out = styles_; }

bool StyleManager::createDefaultStyle(const String& fileName) {
    if (!imageFormatManager.isCreated()) {
        Log::reportTo(fatalLog, "morvane/style/style_manager", 32, "imageFormatManager not created");
        return false;
    }
    DefaultStyle* style = DefaultStyle::create(fileName);
    addStyle(style);
    // The new style starts with count 1 and addStyle makes it 2; dropping the creator's reference
    // leaves the manager as the owner. A second call appends another style of the same name, and
    // findStyle keeps returning the earlier one.
    style->release();
    return true;
}

Style* StyleManager::findStyle(const String& name) const {
    if (name.isEmpty()) return styles_.empty() ? nullptr : styles_.front();
    for (Style* s : styles_)
        if (s->styleName() == name) return s;
    return nullptr;
}
