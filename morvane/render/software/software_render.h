#pragma once
// The software renderer: draws the map's tiles and entity sprites with the
// CPU, blitting their ZAR pictures into the current draw context through the
// span loops, lit by palette adjustment and, for tiles, by the light at the
// four corners; boxes are drawn as lines. It works on every display.
#include "morvane/render/render.h"
#include "morvane/render/render_cache.h"

class RenderManager;
struct SpriteFrame;

class SoftwareRenderDevice : public RenderDevice {
public:
    // Registers one device with the manager; true.
    static bool install(RenderManager& manager);

    // A new render for the display; null, with a warning, for a display
    // without a screen image to draw into.
    Render* createRender(Display* display) override;
    bool isHardware() override { return false; }
    String name() override { return String("software"); }
};

// The render manager's software back-end: installs the device with the
// global render manager.
bool softwareRenderInit();

class SoftwareRender : public Render {
public:
    // The display must have a screen image; the view becomes its size.
    SoftwareRender(Display* display, RenderDevice* device);
    ~SoftwareRender() override;
    SoftwareRender(const SoftwareRender&) = delete;
    SoftwareRender& operator=(const SoftwareRender&) = delete;

    void drawTile(const TileDrawRecord& tile) override;
    void precacheTiles(RenderProgress* progress) override;
    float tileAlphaAt(uint32_t tileNumber, const Point& p) override;
    RenderItem* drawSprite(SpriteDrawRequest& request) override;
    float spriteHitTest(const SpriteDrawRequest& request, const Point& p) override;
    RenderItem* drawBox3D(const MapObjectCore* object, const Projection& projection,
                          const float colour[3]) override;
    void drawText(DrawContext* context, Font* font, const String& text, const Point& at,
                  const float colour[3]) override;
    void drawSpriteFrame(DrawContext* context, SpriteDrawRequest& request) override;
    // Drops both caches and the palette tables and, with a map, makes new
    // empty caches for it.
    void purge() override;

    Display* display() const { return display_; }
    SoftwareTileCache* tileCache() const { return tileCache_; }
    SoftwareSpriteCache* spriteCache() const { return spriteCache_; }
    const PaletteTableCache& paletteTables() const { return paletteTables_; }

private:
    // The layers of the frame into the context at the point (moved by the
    // frame's top-left when asked), each lit by its layer light and tinted by
    // the request's mean corner light.
    void drawLayers(DrawContext* context, SpriteDrawRequest& request, const SpriteFrame* frame, const Point& at,
                    bool frameOffset);
    // Hands the blitter the table of the image's palette as now adjusted,
    // for the context's target, from the kept tables.
    void useTable(DrawContext* context, Image* image);

    Display* display_;
    SoftwareTileCache* tileCache_ = nullptr;
    SoftwareSpriteCache* spriteCache_ = nullptr;
    PaletteTableCache paletteTables_;
};
