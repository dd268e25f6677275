#pragma once
// The look of the GUI. A Style is the one shared set of colours, fonts,
// cursors, timings and the optional wallpaper that every window reads
// directly, plus the painters that draw captions, frames and fills. The
// only style is DefaultStyle, read from a dictionary file whose missing or
// unreadable values fall back to built-in defaults; the StyleManager keeps
// the styles by name for the window manager to find.
//
// GUI colours are three floats 0..1 (red, green, blue). Drawing turns each
// into a byte the same way everywhere: times 255, truncated toward zero,
// clamped to 0..255, alpha 255 (guiColor).
#include <cstdint>
#include <vector>

#include "morvane/core/geometry.h"
#include "morvane/core/object_manager.h"
#include "morvane/core/rect.h"
#include "morvane/core/refcount.h"
#include "morvane/image/color.h"
#include "morvane/string/string.h"

class Cursor;
class DrawContext;
class Font;
class Image;

// A GUI colour as drawn: channels times 255, truncated, clamped; opaque.
Color guiColor(const Vec3& color);
// A drawing colour as a GUI colour: each byte times 0.003921569.
Vec3 guiColorVector(const Color& color);

class Style : public Object {
public:
    Style() = default;
    // Releases the wallpaper, the eight fonts and the three cursors.
    ~Style() override;
    Style(const Style&) = delete;
    Style& operator=(const Style&) = delete;

    String className() const override { return String("Style"); }

    // The first font of the font manager's list with this name; null if none.
    virtual Font* findFont(const String& name);
    // One caption, or wrapped lines (justification 3 left, 4 right, 5
    // centred) inside the rectangle; 1 right-aligns and 2 centres a single
    // line, anything else left-aligns it. A null font is the normal font.
    virtual void drawText(DrawContext& dc, Font* font, const Vec3& color, const Rect& rect, const String& text,
                          int32_t justification, bool underline) = 0;
    // Frames of two rings of 1-pixel strips, interior painted when `fill`.
    virtual void drawField(DrawContext& dc, const Rect& rect, bool fill) = 0;
    virtual void drawDivider(DrawContext& dc, const Rect& rect, bool fill) = 0;
    virtual void drawButtonDown(DrawContext& dc, const Rect& rect, bool fill) = 0;
    virtual void drawPanel(DrawContext& dc, const Rect& rect, bool fill) = 0;
    virtual void drawButtonUp(DrawContext& dc, const Rect& rect, bool fill) = 0;
    // The rectangle in the colour, only when `fill`.
    virtual void fillRect(DrawContext& dc, const Rect& rect, const Vec3& color, bool fill) = 0;
    virtual String styleName() const = 0;

    // Blends the wallpaper's palette toward the colour by the wallpaper tint.
    void tintWallpaper(const Vec3& color);

    // Read directly by the widgets. Fonts, cursors and the wallpaper each
    // hold one reference of the style's; any may be null.
    float blinkRate = 0.5f;
    float actionDelay = 0.4f;
    float repeatRate = 0.1f;
    Font* normalFont = nullptr;
    Font* consoleFont = nullptr;
    Font* consoleOutlineFont = nullptr;
    Font* consoleLargeFont = nullptr;
    Font* liteFont = nullptr;
    Font* mediumFont = nullptr;
    Font* largeFont = nullptr;
    Font* tallThinFont = nullptr;
    Cursor* normalCursor = nullptr;
    Cursor* caretCursor = nullptr;
    Cursor* waitCursor = nullptr;
    Vec3 textTBD{1.0f, 0.0f, 0.0f};
    Vec3 buttonYellow = byteColor(196, 160, 40);
    Vec3 zemText{1.0f, 1.0f, 1.0f};
    Vec3 consoleGreen = byteColor(60, 248, 0);
    Vec3 consoleSelect = byteColor(252, 252, 124);
    Vec3 panelLight = byteColor(128, 128, 128);
    Vec3 panelFace = byteColor(64, 64, 64);
    Vec3 panelShadow = byteColor(32, 32, 32);
    Vec3 panelDkShadow{0.0f, 0.0f, 0.0f};
    Vec3 buttonText = byteColor(60, 248, 0);
    // No key sets it; it starts black.
    Vec3 spare{0.0f, 0.0f, 0.0f};
    Vec3 titlebarFill{0.0f, 1.0f, 0.0f};
    Vec3 titlebarText{0.0f, 0.0f, 0.0f};
    Vec3 windowFill{0.0f, 0.0f, 0.0f};
    Vec3 windowText = byteColor(196, 196, 196);
    Vec3 selectionFill{0.0f, 1.0f, 0.0f};
    Vec3 selectionText{0.0f, 0.0f, 0.0f};
    Image* wallpaper = nullptr;
    float wallpaperTint = 0.7f;

    // A default given in bytes: each divided by 255 as a float.
    static Vec3 byteColor(int32_t r, int32_t g, int32_t b) {
        return Vec3{float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f};
    }
};

// The style of "gui/def_style.cfg" (or another file of the same keys).
class DefaultStyle : public Style {
public:
    // Reads the file; an empty name is "gui/def_style.cfg". Values that are
    // missing or do not read keep their defaults (cursors and the wallpaper
    // none). Fonts come from the font manager, named by their keys.
    explicit DefaultStyle(const String& fileName);
    // The factory the style manager uses; count 1, the caller's.
    static DefaultStyle* create(const String& fileName);

    void drawText(DrawContext& dc, Font* font, const Vec3& color, const Rect& rect, const String& text,
                  int32_t justification, bool underline) override;
    void drawField(DrawContext& dc, const Rect& rect, bool fill) override;
    void drawDivider(DrawContext& dc, const Rect& rect, bool fill) override;
    void drawButtonDown(DrawContext& dc, const Rect& rect, bool fill) override;
    void drawPanel(DrawContext& dc, const Rect& rect, bool fill) override;
    void drawButtonUp(DrawContext& dc, const Rect& rect, bool fill) override;
    void fillRect(DrawContext& dc, const Rect& rect, const Vec3& color, bool fill) override;
    String styleName() const override { return String("defaultStyle"); }

private:
    // Colours of the frame painters' parts: the interior, the outer and
    // inner top-left strips, the outer and inner bottom-right strips. A null
    // entry paints nothing there.
    struct Frame {
        Rect interior;
        const Vec3* colors[5];
    };
    void drawFrame(DrawContext& dc, const Rect& rect, const Frame& frame, bool fill);
    // The area in the colour: a fill, or the tinted wallpaper tiled over it.
    void paintArea(DrawContext& dc, const Rect& area, const Vec3& color);
    void drawLine(DrawContext& dc, Font* font, int32_t x, int32_t y, const String& text);
};

// A cursor value: Cursor(name, Point(x, y)), the name in double quotes or
// followed by a blank. A new cursor (count 1, the caller's) with the image
// of that name, opaque black and the hot spot; null when the text does not
// read or the image does not load.
Cursor* readCursor(const String& value);

// The styles that exist, in the order they were added; one reference each.
class StyleManager : public ObjectManager {
public:
    StyleManager() = default;
    // Releases every style.
    ~StyleManager() override;

    String className() const override { return String("StyleManager"); }
    // Nothing to set up: the style comes with createDefaultStyle.
    bool create() override { return true; }
    void destroy() override {}
    // Null is ignored; otherwise the style is retained and appended.
    virtual void addStyle(Style* style);
    // Releases and removes every entry of the style.
    virtual void removeStyle(Style* style);
    virtual void getStyles(std::vector<Style*>& out) const;

    // Reads a DefaultStyle from the file (empty: "gui/def_style.cfg") and
    // adds it. Fatal, and false, before the image format manager exists.
    bool createDefaultStyle(const String& fileName);
    // The first style when the name is empty, else the first whose
    // styleName equals it; null if none.
    Style* findStyle(const String& name) const;

private:
    std::vector<Style*> styles_;
};

extern StyleManager styleManager;
