#pragma once
// The render interfaces: a Render draws the map (tiles, entity sprites,
// boxes, text) into the screen; a RenderDevice makes one kind of Render for
// a display. The argument records of the drawing operations are filled by
// the map engine and read the same way by every renderer.
//
// The map library calls a Render through this header alone and does not
// link the display library that holds the renderers. Render therefore
// defines every operation it does not leave to its renderers here, inline:
// with no key function its type information is emitted wherever it is used,
// the map's checked calls included.
#include <cstdint>

#include "morvane/core/geometry.h"
#include "morvane/core/rect.h"
#include "morvane/core/refcount.h"
#include "morvane/display/draw_context.h"
#include "morvane/string/string.h"

class Display;
class DrawContext;
class Font;
class Image;
class MapManager;
class MapObjectCore;
class Projection;
class RectList;
class RenderDevice;
class RenderItem;
struct LayerLight;

// Four light colours (red, green, blue) at the corners of a tile or sprite.
struct CornerLights {
    enum { top = 0, right = 1, bottom = 2, left = 3 };
    Vec3 corner[4];
};
// Used by sprite drawing when a request carries no lights; white once the
// render manager is created.
extern CornerLights defaultCornerLights;

// The screen position of the view's focus, written by the map's pre-render
// pass every frame (and kept with the map, which writes it); the Direct3D
// renderer centres the fade of see-through tiles on it.
extern Point renderFocus;

// One placed tile to draw, filled by the map's render pass.
struct TileDrawRecord {
    uint16_t tile = 0;
    // Screen position before the render's view offset.
    int32_t x = 0;
    int32_t y = 0;
    // The tile is blended toward this colour by the amount (0..1).
    Vec3 blendColour;
    float blendAmount = 0.0f;
    // The light at the tile's four corners.
    const CornerLights* cornerLights = nullptr;
    // Shade the four quarters of the picture separately.
    uint8_t quartered = 0;
    // Picks the picture variant: selector modulo the variant count.
    uint32_t variant = 0;
    // See-through: stippled in software, faded in hardware.
    uint8_t fade = 0;
};

// One entity sprite frame to draw or test, filled by its caller.
struct SpriteDrawRequest {
    uint16_t sprite = 0;     // the map's sprite number
    uint16_t animation = 0;  // animation set of the sprite
    uint16_t frame = 0;      // frame of the set
    uint16_t direction = 0;  // direction of the frame
    // Four, one per layer, or null for no per-layer lighting.
    const LayerLight* layerLights = nullptr;
    // Screen position before the render's view offset.
    int32_t x = 0;
    int32_t y = 0;
    // Null: drawing points it at defaultCornerLights.
    const CornerLights* cornerLights = nullptr;
    float alpha = 1.0f;  // 1 opaque
    // Drawn as a ghost: stippled in software, faint in hardware.
    uint8_t ghost = 0;
    // Which half of the checkerboard a stippled sprite keeps.
    uint8_t stippleParity = 0;
};

// Told of each step of a long preparation.
class RenderProgress {
public:
    virtual ~RenderProgress() = default;
    virtual void report(int32_t index, int32_t count) = 0;
};

class Render : public Object {
public:
    explicit Render(RenderDevice* device) : device_(device) {}
    String className() const override { return String("Render"); }

    virtual void drawTile(const TileDrawRecord& tile) = 0;
    // Builds the cached form of every tile type of the map, reporting each.
    virtual void precacheTiles(RenderProgress* progress) = 0;
    // Alpha (0..1) of the tile's first image at a point of it.
    virtual float tileAlphaAt(uint32_t tileNumber, const Point& p) = 0;
    // The hardware renderer answers the render item it queued; others null.
    virtual RenderItem* drawSprite(SpriteDrawRequest& request) = 0;
    // Opacity of the sprite frame at a screen point: the first layer with a
    // visible pixel there decides; 0 when none has one.
    virtual float spriteHitTest(const SpriteDrawRequest& request, const Point& p) = 0;
    virtual RenderItem* drawBox3D(const MapObjectCore* object, const Projection& projection,
                                  const float colour[3]) = 0;
    // Text in the font (whose colour is set to red, green, blue 0..1).
    virtual void drawText(DrawContext* context, Font* font, const String& text, const Point& at,
                          const float colour[3]) = 0;
    virtual void drawSpriteFrame(DrawContext* context, SpriteDrawRequest& request) = 0;
    // Drops and rebuilds the image caches (the map changed).
    virtual void purge() = 0;
    virtual void endMapPass() {}
    // How the map's render pass walks its objects: every visible one (true)
    // or only those touching the context's clip rectangles (false).
    virtual bool mapPassFlag() { return false; }
    // Whether the render can draw the map this frame; the map view is left
    // black when it cannot.
    virtual bool canDraw() { return true; }
    virtual void beginMapFrame() {}
    virtual void endMapFrame() {}
    virtual DrawContext* newDrawContext(Image* image, const RectList& clip, const Point& origin) {
        return new DrawContext(image, clip, origin);
    }
    // View rectangle with the offset at its centre.
    virtual void setViewCentred(const Rect& view) {
        viewRect_ = view;
        viewOffset_ =
            Point{int32_t((int64_t(view.right) - view.left) / 2), int32_t((int64_t(view.bottom) - view.top) / 2)};
        viewCentre_ = Point{int32_t(int64_t(view.left) + viewOffset_.x), int32_t(int64_t(view.top) + viewOffset_.y)};
    }
    // View rectangle with the offset at minus its top-left corner.
    virtual void setView(const Rect& view) {
        viewRect_ = view;
        viewOffset_ = Point{int32_t(-int64_t(view.left)), int32_t(-int64_t(view.top))};
        viewCentre_ = Point{0, 0};
    }

    RenderDevice* device() const { return device_; }
    const Rect& viewRect() const { return viewRect_; }
    const Point& viewOffset() const { return viewOffset_; }
    const Point& viewCentre() const { return viewCentre_; }
    // The context of the frame being drawn, set by the map's view around a
    // frame; none between frames.
    DrawContext* drawContext() const { return drawContext_; }
    void setDrawContext(DrawContext* context) {
        drawContext_ = context;
        drawClip_ = context ? &context->clip : nullptr;
    }
    // The clip list of that context (what is dirty), or null: the map's
    // render pass reads it without reaching into the context.
    const RectList* drawClip() const { return drawClip_; }
    // The map this render draws, stored by the map itself.
    MapManager* map() const { return map_; }
    void setMap(MapManager* map) { map_ = map; }

protected:
    RenderDevice* device_ = nullptr;
    Rect viewRect_;
    Point viewOffset_;
    Point viewCentre_;
    DrawContext* drawContext_ = nullptr;
    const RectList* drawClip_ = nullptr;
    MapManager* map_ = nullptr;
};

class RenderDevice : public Object {
public:
    String className() const override { return String("RenderDevice"); }
    // A new render for the display, or null when the display is unsuitable.
    virtual Render* createRender(Display* display) = 0;
    virtual bool isHardware() { return false; }
    virtual String name() = 0;
};
