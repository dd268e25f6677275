#pragma once
// The Direct3D renderer: draws the map's tiles, entity sprites, boxes and
// text through the Direct3D device of a DirectDraw 7 display. Tiles go
// straight to the display's tile drawing; everything else becomes a render
// item that draws itself at once or, for text, at the end of the frame.
// Textures come from its two caches and are built by the display.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "morvane/display/draw_context.h"
#include "morvane/map/map_manager.h"
#include "morvane/render/render.h"

class DD7Direct3D;
class DD7Font;
class DD7Texture;
class DirectX7SpriteCache;
class DirectX7TileCache;
class RenderItem_String;

class DirectX7Render : public Render {
public:
    // Attaches itself to the display and loads the interface font.
    DirectX7Render(Display* display, RenderDevice* device);
    ~DirectX7Render() override;
    DirectX7Render(const DirectX7Render&) = delete;
    DirectX7Render& operator=(const DirectX7Render&) = delete;

    void drawTile(const TileDrawRecord& tile) override;
    void precacheTiles(RenderProgress* progress) override;
    float tileAlphaAt(uint32_t tileNumber, const Point& p) override;
    RenderItem* drawSprite(SpriteDrawRequest& request) override;
    float spriteHitTest(const SpriteDrawRequest& request, const Point& p) override;
    RenderItem* drawBox3D(const MapObjectCore* object, const Projection& projection, const float colour[3]) override;
    // Text in the renderer's own interface font; `font` is not used.
    void drawText(DrawContext* context, Font* font, const String& text, const Point& at,
                  const float colour[3]) override;
    // Draws in software into the context, not through Direct3D.
    void drawSpriteFrame(DrawContext* context, SpriteDrawRequest& request) override;
    void purge() override;
    // True when the display has no depth buffer.
    bool mapPassFlag() override;
    void beginMapFrame() override;
    DrawContext* newDrawContext(Image* image, const RectList& clip, const Point& origin) override;

    // A font of the sheet in the file, or null.
    DD7Font* loadFont(const String& fileName);
    // Queues text in the interface font (colour 0xAARRGGBB; clip null: the
    // whole screen); null without the font.
    RenderItem_String* queueText(const String& text, const Point& position, uint32_t colour, const Rect* clip);

    // Around a display loss: drop the tile and sprite textures and the
    // surfaces of the others before; rebuild the others after (tile and
    // sprite textures are made again when drawn).
    void purgeTextures();
    void releaseSurfaces();
    void restoreTextures(Display* display);

    // Named textures. Flags of getTexture: 1 cached only, 2 reload. Group:
    // the user value the texture is tagged with.
    DD7Texture* getTexture(const String& name, int32_t flags, int32_t group);
    DD7Texture* setTexture(const String& name, Image* image, int32_t flags, int32_t group);
    // Group below 0: every texture; else those of the group.
    void releaseTextures(int32_t group);

    // Drawing operations for the other render item kinds (colours
    // 0xAARRGGBB; clip null: the view).
    void drawString(const Point& at, Font* font, const String& text, const Rect* clip);
    void drawLine(const Point& from, const Point& to, uint32_t colour, const Rect* clip, int32_t flags);
    void drawRect(const Rect& r, uint32_t colour, bool outline, const Rect* clip, int32_t flags);
    void drawFlatTriangle(const float points[3][3], const uint32_t colours[3], const Rect* clip, int32_t flags);

    Display* display() const { return display_; }
    DD7Direct3D* direct3D() const { return d3d_; }
    DD7Font* font() const { return font_; }
    DirectX7TileCache* tileCache() const { return tileCache_; }
    DirectX7SpriteCache* spriteCache() const { return spriteCache_; }
    const std::map<String, DD7Texture*, ExactNameLess>& namedTextures() const { return named_; }

private:
    // Textures of every variant of the tile that has a picture and no
    // texture yet.
    void makeTileTextures(uint16_t tile);
    // The draw context's origin, or the view's top-left without one.
    Point frameOrigin() const;
    Rect clipOrView(const Rect* clip) const { return clip ? *clip : viewRect_; }

    std::map<String, DD7Texture*, ExactNameLess> named_;
    // Fonts drawString attached a texture font to, with that font (one
    // reference each). Engine fonts live to the end of the program, longer
    // than any renderer.
    std::vector<std::pair<Font*, DD7Font*>> attached_;
    DD7Font* font_ = nullptr;
    Display* display_;
    DD7Direct3D* d3d_;
    DirectX7TileCache* tileCache_ = nullptr;
    DirectX7SpriteCache* spriteCache_ = nullptr;
};

// The renderer's draw context: a plain context that knows its render.
class DX7DrawContext : public DrawContext {
public:
    DX7DrawContext(Image* image, const RectList& clip, const Point& origin, DirectX7Render* render)
        : DrawContext(image, clip, origin), render(render) {}
    // Copies clip list, origin and image; keeps this context's render.
    void assign(const DrawContext& other) override { DrawContext::assign(other); }
    DrawContext* child(const Point& offset) override;
    DrawContext* clone() override;

    DirectX7Render* render;
};
