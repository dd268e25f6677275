#pragma once
// A render that draws nothing: the base of the tests' renders, which
// override only what they watch.
#include "morvane/render/render.h"

class StubRender : public Render {
public:
    StubRender() : Render(nullptr) {}
    using Render::Render;
    void drawTile(const TileDrawRecord&) override {}
    void precacheTiles(RenderProgress*) override {}
    float tileAlphaAt(uint32_t, const Point&) override { return 0.0f; }
    RenderItem* drawSprite(SpriteDrawRequest&) override { return nullptr; }
    float spriteHitTest(const SpriteDrawRequest&, const Point&) override { return 0.0f; }
    RenderItem* drawBox3D(const MapObjectCore*, const Projection&, const float*) override { return nullptr; }
    void drawText(DrawContext*, Font*, const String&, const Point&, const float*) override {}
    void drawSpriteFrame(DrawContext*, SpriteDrawRequest&) override {}
    void purge() override {}
};
