#pragma once
// The Direct3D renderer's font: every glyph of a font sheet packed into one
// texture, with the place of each glyph in it. It is also the render record
// the renderer attaches to an engine font, so that the font manager can
// have its texture dropped and rebuilt across a display loss.
#include <vector>

#include "morvane/display/directx7/dd7_direct3d.h"
#include "morvane/font/font.h"

class DD7Texture;
class Image;

class DD7Font : public FontRenderData {
public:
    // A new font (count 1) from the sheet, or null when its texture cannot
    // be made.
    static DD7Font* create(DD7Direct3D* display, Image* sheet);
    // Releases the texture.
    ~DD7Font() override;

    String className() const override { return String("DD7Font"); }
    uint32_t memoryUsage() const override { return 4; }
    void releaseSurface() override;
    void restoreTexture(Display* display) override;

    // Owned (one reference).
    DD7Texture* texture = nullptr;
    // One per character from 32 (space) on.
    std::vector<GlyphRect> glyphs;

private:
    DD7Font() = default;
};
