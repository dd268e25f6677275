#pragma once
// Font: the abstract bitmap font that images draw text with. Glyph sheets,
// the concrete fonts and the font manager build on this interface.
#include <cstdint>

#include "morvane/core/geometry.h"
#include "morvane/core/rect.h"
#include "morvane/core/refcount.h"
#include "morvane/string/string.h"

class Display;
class Image;

// A hardware renderer's record of a font: the glyph texture it built from
// the font's sheet. The font only keeps the pointer; the renderer owns the
// record. Across a display loss the font manager has every record drop its
// texture's surface and rebuild it afterwards.
class FontRenderData : public Object {
public:
    // Releases the texture's surface, if it has one, and forgets it.
    virtual void releaseSurface() = 0;
    // Replaces the texture, if there is one, by the display's rebuilt copy.
    virtual void restoreTexture(Display* display) = 0;
};

class Font : public Object {
public:
    String className() const override { return String("Font"); }

    // The sheet the font was cut from, when the font keeps it (no reference).
    virtual Image* sheet() const = 0;
    virtual int32_t height() const = 0;
    // The glyph's width and height; 0 x 0 for a character without a glyph.
    virtual Size* charSize(Size* out, char c) const = 0;
    // Width: the sum of the glyph widths (characters without a glyph add 0);
    // height: the font's height.
    virtual Size* textSize(Size* out, const String& text) const = 0;
    // Draws one glyph with its cell's top-left corner at `position`, tinted
    // by the font colour; returns the x after it. Without a glyph nothing is
    // drawn and the pen stays.
    virtual int32_t drawChar(Image* target, const Point& position, char c, const Rect* clip) = 0;
    // Draws each character of the text in turn, edge to edge, the first with
    // its cell's top-left corner at `position`. `clip` is in the target's
    // coordinates (null: no clipping) and is handed unchanged to every glyph
    // blit. Returns the x after the last glyph.
    virtual int32_t drawText(Image* target, const Point& position, const String& text, const Rect* clip) = 0;
    // The tint of every glyph.
    virtual void setColor(const Vec3& color) = 0;
    virtual Vec3 getColor() const = 0;
    // Spare hooks for the renderers; they do nothing.
    virtual void hook1(int32_t) {}
    virtual void hook2(int32_t) {}
    virtual String name() const = 0;
    virtual String fileName() const = 0;
    // The renderer's record, null until a renderer stores one.
    virtual FontRenderData* renderData() const { return nullptr; }
    virtual void setRenderData(FontRenderData*) {}
};
