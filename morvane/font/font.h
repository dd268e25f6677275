#pragma once
// Font: the abstract bitmap font that images draw text with. Glyph sheets,
// the concrete fonts and the font manager build on this interface.
#include <cstdint>

#include "morvane/core/rect.h"
#include "morvane/core/refcount.h"
#include "morvane/string/string.h"

class Image;

class Font : public Object {
public:
    String className() const override { return String("Font"); }

    // Draws each character of the text in turn, edge to edge, the first with
    // its cell's top-left corner at `position`. `clip` is in the target's
    // coordinates (null: no clipping) and is handed unchanged to every glyph
    // blit. Returns the x after the last glyph.
    virtual int32_t drawText(Image* target, const Point& position, const String& text, const Rect* clip) = 0;
};
