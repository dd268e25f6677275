/*
 * Builds a font's glyph texture and keeps the one reference to it through surface loss and
 * rebuilding.
 */
#include "morvane/render/DirectX7_Render/dx7_font.h"

#include "morvane/display/directx7/dd7_texture.h"

DD7Font* DD7Font::create(DD7Direct3D* display, Image* sheet) {
    if (!display || !sheet) return nullptr;
    DD7Font* font = new DD7Font();
    font->texture = display->createFontTexture(sheet, font->glyphs);
    if (!font->texture) {
        font->release();
        return nullptr;
    }
    return font;
}

DD7Font::~DD7Font() {
    if (texture) texture->release();
}

void DD7Font::releaseSurface() {
    if (texture) texture->releaseSurface();
}

void DD7Font::restoreTexture(Display* display) {
    DD7Direct3D* d3d = dd7Direct3DOf(display);
    if (!texture || !d3d) return;
    // The font goes on with whatever pointer comes back, so copies of the old one must not be
    // kept.
    texture = d3d->restoreTexture(texture);
}
