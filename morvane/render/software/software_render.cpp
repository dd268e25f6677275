/*
 * Draws tiles, sprites, boxes and text with the CPU. A picture comes from a per-map cache, its
 * palette is adjusted for the light, useTable fetches the matching colour table, and the picture
 * is then copied into a draw context. The blit settings in ZARBlit are shared by all draws, so a
 * tile or sprite draw sets what it needs and calls resetState before it ends. Both caches exist
 * only after purge has run with a map set; until then tile and sprite calls draw nothing.
 */
#include "morvane/render/software/software_render.h"

#include <algorithm>

#include "morvane/core/log.h"
#include "morvane/display/display.h"
#include "morvane/display/draw_context.h"
#include "morvane/font/font.h"
#include "morvane/image/image_zar.h"
#include "morvane/map/map_manager.h"
#include "morvane/map/map_object.h"
#include "morvane/map/projection.h"
#include "morvane/map/tile.h"
#include "morvane/render/render_cache.h"
#include "morvane/render/render_manager.h"
#include "morvane/sprite/sprite_data.h"

namespace {

// A channel of a float colour as a byte: times 255, truncated, clamped
// (NaN gives 0).
uint8_t channelByte(float v) {
    // A light of 0.5 becomes 127.5 and is cut to 127; a light of 1.2 becomes 306 and is held at
    // 255 below.
    const float x = v * 255.0f;
    // Written as a negated test because every comparison with NaN is false, so NaN is caught here
    // before the cast.
    if (!(x > 0.0f)) return 0;
    return x >= 255.0f ? 255 : uint8_t(x);
}

// The order is reversed: z, the blue of a light, fills the first field of Color, and x, the red,
// the third.
Color opaqueColour(const Vec3& c) { return Color{channelByte(c.z), channelByte(c.y), channelByte(c.x), 255}; }

Vec3 mean(const Vec3& a, const Vec3& b) { return (a + b) * 0.5f; }

Vec3 mean(const CornerLights& l) {
    return (l.corner[CornerLights::top] + l.corner[CornerLights::right] + l.corner[CornerLights::bottom] +
            l.corner[CornerLights::left]) *
           0.25f;
}

// Screen positions come from map data: sums that leave the 32-bit range are
// held at its ends instead of wrapping.
Point offsetPoint(int64_t x, int64_t y) { return Point{clampToInt32(x), clampToInt32(y)}; }

// The frame a request names, or null when the animation, frame or direction
// is missing.
const SpriteFrame* requestedFrame(SoftwareSpriteCache* cache, const SpriteDrawRequest& request) {
    // The cache is null while no map is set, so the sprite calls end quietly here.
    if (!cache) return nullptr;
    SpriteAnimation* animation = cache->getAnimation(request.sprite, request.animation);
    return animation ? animation->frame(request.frame, request.direction) : nullptr;
}

}  // namespace

bool SoftwareRenderDevice::install(RenderManager& manager) {
    auto* device = new SoftwareRenderDevice();
    manager.addDevice(device);
    // Hands back the creator's reference now that the manager has been given the device.
    device->release();
    return true;
}

Render* SoftwareRenderDevice::createRender(Display* display) {
    // The constructor uses the display at once, so a null one has to be refused before it.
    if (!display || !display->screenImage()) {
        MV_WARNING("Cannot create a software render without a screen image");
        return nullptr;
    }
    return new SoftwareRender(display, this);
}

bool softwareRenderInit() { return SoftwareRenderDevice::install(renderManager); }

SoftwareRender::SoftwareRender(Display* display, RenderDevice* device) : Render(device), display_(display) {
    // Keeps the display alive as long as this render; the destructor gives the reference back.
    display_->addRef();
    if (Image* screen = display_->screenImage()) viewRect_ = Rect{0, 0, screen->width(), screen->height()};
    display_->setRender(nullptr);
}

SoftwareRender::~SoftwareRender() {
    // Has to come before release, which may destroy the display.
    display_->setRender(nullptr);
    display_->release();
    delete tileCache_;
    delete spriteCache_;
}

void SoftwareRender::purge() {
    delete tileCache_;
    delete spriteCache_;
    // Nulled before the map test, so that without a map later draws find null caches and return
    // instead of using deleted ones.
    tileCache_ = nullptr;
    spriteCache_ = nullptr;
    paletteTables_.clear();
    if (map_) {
        tileCache_ = new SoftwareTileCache(map_, 0, 0);
        spriteCache_ = new SoftwareSpriteCache(map_, 0, 0);
    }
}

// Call this after the palette changes of a draw and before its copy, because the table is fetched
// for the palette as it stands now. Without a palette or a target image the blitter gets a null
// table and state 0.
void SoftwareRender::useTable(DrawContext* context, Image* image) {
    Palette* palette = image->palette();
    ZARBlit::table = palette && context->image ? paletteTables_.get(*palette, context->image->format()) : nullptr;
    ZARBlit::tableState = ZARBlit::table ? palette->stateId() : 0;
}

void SoftwareRender::drawTile(const TileDrawRecord& record) {
    if (!tileCache_ || !drawContext_) return;
    TileData* data = tileCache_->getTile(record.tile);
    if (!data || data->images.empty()) return;
    // The variant wraps around the number of images: with 4 images variant 6 picks image 2. The
    // empty test above keeps the modulo from dividing by zero. Offsets wrap by their own count,
    // which may differ.
    ImageZAR* image = data->images[record.variant % data->images.size()];
    if (!image) return;
    const Point offset = data->offsets.empty() ? Point{} : data->offsets[record.variant % data->offsets.size()];

    Palette* palette = image->palette();
    if (palette) {
        // The palette belongs to a cached picture that is drawn many times, so the adjustments of
        // its last draw must go before this record's blend is set.
        palette->resetAdjustments();
        palette->setBlend(record.blendColour, record.blendAmount);
    }
    ZARBlit::stipple = record.fade != 0;
    ZARBlit::stippleParity = true;
    if (!renderManager.options().aaTiles) {
        ZARBlit::alphaTest = true;
        ZARBlit::alphaThreshold = 128;
    }

    const CornerLights& lights = record.cornerLights ? *record.cornerLights : defaultCornerLights;
    const Vec3& top = lights.corner[CornerLights::top];
    const Vec3& right = lights.corner[CornerLights::right];
    const Vec3& bottom = lights.corner[CornerLights::bottom];
    const Vec3& left = lights.corner[CornerLights::left];
    // Widening the first term makes the whole sum 64-bit, so it cannot overflow before offsetPoint
    // clamps it.
    const Point p = offsetPoint(int64_t(record.x) + offset.x + viewOffset_.x,
                                int64_t(record.y) + offset.y + viewOffset_.y);

    // With corner lighting on, flat means four equal corners, so the top light alone can stand for
    // all; with it off the corners may differ and their mean is taken.
    const bool flat = !renderManager.options().cornerLighting || (top == right && top == bottom && top == left);
    if (flat) {
        // One light for the whole picture: a palette tint, no shading.
        if (palette) palette->setTint(renderManager.options().cornerLighting ? top : mean(lights));
        useTable(drawContext_, image);
        drawContext_->copyFrom(image, p, nullptr, nullptr);
    } else if (!record.quartered) {
        const Color shade[4] = {opaqueColour(top), opaqueColour(right), opaqueColour(bottom), opaqueColour(left)};
        ZARBlit::setShade(shade);
        useTable(drawContext_, image);
        drawContext_->copyFrom(image, p, nullptr, nullptr);
    } else {
        // Four quarters, each shaded between the diamond corners (the middles
        // of the picture's edges), the centre and the picture's own corners.
        const int32_t w = image->width(), h = image->height();
        // Halves round down, and the right and lower quarters run on to the full size: a width of
        // 79 is split into 39 and 40, so no column is lost or drawn twice.
        const int32_t hw = w / 2, hh = h / 2;
        const Color cTop = opaqueColour(top), cRight = opaqueColour(right), cBottom = opaqueColour(bottom),
                    cLeft = opaqueColour(left), cCentre = opaqueColour(mean(lights));
        const Color cTopLeft = opaqueColour(mean(top, left)), cTopRight = opaqueColour(mean(top, right)),
                    cBottomRight = opaqueColour(mean(right, bottom)),
                    cBottomLeft = opaqueColour(mean(bottom, left));
        struct Quarter {
            Rect source;
            Point at;
            Color shade[4];
        };
        // Each shade lists the quarter's own corners clockwise from its top left. For a picture of
        // 78 by 36 the second quarter takes columns 39 to 77 of rows 0 to 17 and is drawn 39
        // pixels right of p.
        const Quarter quarters[4] = {
            {Rect{0, 0, hw, hh}, p, {cTopLeft, cTop, cCentre, cLeft}},
            {Rect{hw, 0, w, hh}, offsetPoint(int64_t(p.x) + hw, p.y), {cTop, cTopRight, cRight, cCentre}},
            {Rect{hw, hh, w, h},
             offsetPoint(int64_t(p.x) + hw, int64_t(p.y) + hh),
             {cCentre, cRight, cBottomRight, cBottom}},
            {Rect{0, hh, hw, h}, offsetPoint(p.x, int64_t(p.y) + hh), {cLeft, cCentre, cBottom, cBottomLeft}},
        };
        // One table serves all four quarters, since only the shade changes between them and not
        // the palette.
        useTable(drawContext_, image);
        for (const Quarter& q : quarters) {
            ZARBlit::setShade(q.shade);
            drawContext_->copyFrom(image, q.at, &q.source, nullptr);
        }
    }
    // Puts the shared settings back, so this tile's stipple, alpha test or shade does not show in
    // the next picture drawn.
    ZARBlit::resetState();
}

void SoftwareRender::precacheTiles(RenderProgress* progress) {
    if (!map_ || !tileCache_) return;
    const uint32_t count = map_->tileCount();
    for (uint32_t n = 0; n < count; ++n) {
        // Called only to fill the cache; the result is ignored, so a tile without data does not
        // end the loop.
        tileCache_->getTile(uint16_t(n));
        if (progress) progress->report(int32_t(n), int32_t(count));
    }
}

float SoftwareRender::tileAlphaAt(uint32_t tileNumber, const Point& p) {
    if (!tileCache_) return 0.0f;
    TileData* data = tileCache_->getTile(uint16_t(tileNumber));
    if (!data) {
        MV_WARNING("Missing tile data");
        return 0.0f;
    }
    // Only the first image is asked, whichever variant the map draws there. An alpha of 128 comes
    // out as about 0.502.
    if (data->images.empty() || !data->images[0]) return 0.0f;
    Color c;
    return data->images[0]->getPixel(&c, p, nullptr)->a / 255.0f;
}

void SoftwareRender::drawLayers(DrawContext* context, SpriteDrawRequest& request, const SpriteFrame* frame,
                                const Point& at, bool frameOffset) {
    // This changes the caller's request, which keeps the pointer to the default lights after the
    // call.
    if (!request.cornerLights) request.cornerLights = &defaultCornerLights;
    Vec3 tint = mean(*request.cornerLights);
    // Each channel is held at twice full light on its own: a mean of (2.6, 1, 1) becomes (2, 1,
    // 1).
    tint = Vec3{std::min(tint.x, 2.0f), std::min(tint.y, 2.0f), std::min(tint.z, 2.0f)};
    // drawSprite passes false and drawSpriteFrame passes true. With the offset, a frame whose
    // extents start at -20 and that is drawn at x 100 has its layers placed from x 80.
    const Point base = frameOffset ? offsetPoint(int64_t(at.x) + frame->extents.left,
                                                 int64_t(at.y) + frame->extents.top)
                                   : at;
    for (int32_t i = 0; i < SpriteFrame::layerCount; ++i) {
        const SpriteLayer& layer = frame->layers[i];
        if (!layer.image) continue;
        if (Palette* palette = layer.image->palette()) {
            // The order matters: reset, then lighting and tint, and only then useTable, which
            // reads the palette as adjusted.
            palette->resetAdjustments();
            if (request.layerLights) {
                const LayerLight& l = request.layerLights[i];
                palette->setLighting(Vec3{l.red, l.green, l.blue}, l.strength, l.desaturation);
            }
            palette->setTint(tint);
        }
        useTable(context, layer.image);
        context->copyFrom(layer.image, offsetPoint(int64_t(base.x) + layer.x, int64_t(base.y) + layer.y), nullptr,
                          nullptr);
    }
}

// Draws at once, so there is no item to hand back: the answer is null after a successful draw as
// well as for a missing frame.
RenderItem* SoftwareRender::drawSprite(SpriteDrawRequest& request) {
    const SpriteFrame* frame = requestedFrame(spriteCache_, request);
    if (!frame || !drawContext_) return nullptr;
    ZARBlit::stipple = request.ghost != 0;
    ZARBlit::stippleParity = request.stippleParity != 0;
    const int32_t alpha = truncToInt(request.alpha * 256.0f);
    // The factor 256 makes an alpha of 0.5 exactly 128, while 1.0 gives 256 and must be held at
    // 255 to fit the byte; anything below 1 step becomes 0.
    ZARBlit::alpha = uint8_t(alpha >= 255 ? 255 : alpha < 1 ? 0 : alpha);
    if (!renderManager.options().aaSprites) {
        ZARBlit::alphaTest = true;
        ZARBlit::alphaThreshold = 0;
    }
    drawLayers(drawContext_, request, frame,
               offsetPoint(int64_t(request.x) + viewOffset_.x, int64_t(request.y) + viewOffset_.y), false);
    ZARBlit::resetState();
    return nullptr;
}

// Draws into a context of the caller's choice at the plain request position, without the view
// offset. The request's ghost, stipple parity and alpha are not looked at here.
void SoftwareRender::drawSpriteFrame(DrawContext* context, SpriteDrawRequest& request) {
    const SpriteFrame* frame = requestedFrame(spriteCache_, request);
    if (!frame || !context) return;
    if (!renderManager.options().aaSprites) {
        ZARBlit::alphaTest = true;
        ZARBlit::alphaThreshold = 0;
    }
    drawLayers(context, request, frame, Point{request.x, request.y}, true);
    ZARBlit::resetState();
}

// Asks the layers in drawing order and answers with the alpha of the first that is not clear at
// the point. The point is relative to the sprite's position: for a layer at (10, 5), point (14, 9)
// tests its pixel (4, 4).
float SoftwareRender::spriteHitTest(const SpriteDrawRequest& request, const Point& p) {
    const SpriteFrame* frame = requestedFrame(spriteCache_, request);
    if (!frame) return 0.0f;
    for (const SpriteLayer& layer : frame->layers) {
        if (!layer.image) continue;
        Color c;
        layer.image->getPixel(&c, offsetPoint(int64_t(p.x) - layer.x, int64_t(p.y) - layer.y), nullptr);
        if (c.a != 0) return c.a / 255.0f;
    }
    return 0.0f;
}

RenderItem* SoftwareRender::drawBox3D(const MapObjectCore* object, const Projection& projection,
                                      const float colour[3]) {
    if (!object || !drawContext_) return nullptr;
    const Vec3 c{colour[0], colour[1], colour[2]};
    const Color bright = opaqueColour(c);
    // The hidden edges get 45 percent of the colour at alpha 128: a white box has channels of 114
    // there.
    const Color dim{channelByte(c.z * 0.45f), channelByte(c.y * 0.45f), channelByte(c.x * 0.45f), 128};
    const MapBox& b = object->bounds;
    // corner(i, j, k): x0 or x1, y0 or y1, z0 or z1.
    auto corner = [&](int i, int j, int k) {
        const Point s = projection.worldToScreenFine(Integer3{i ? b.x1 : b.x0, j ? b.y1 : b.y0, k ? b.z1 : b.z0});
        return offsetPoint(int64_t(s.x) + viewOffset_.x, int64_t(s.y) + viewOffset_.y);
    };
    // The three edges meeting at the far low corner (x1, y0, z1) are hidden
    // behind the box: drawn first, dim.
    const Point hidden = corner(1, 0, 1);
    drawContext_->line(hidden, corner(0, 0, 1), dim, nullptr);
    drawContext_->line(hidden, corner(1, 1, 1), dim, nullptr);
    drawContext_->line(hidden, corner(1, 0, 0), dim, nullptr);
    // Each row holds two corners as i, j, k triples: {0, 0, 0, 1, 0, 0} runs from (x0, y0, z0) to
    // (x1, y0, z0). Together with the three hidden ones these nine make the box's twelve edges.
    const int edges[9][6] = {
        {0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 0, 1},                      // low face
        {0, 1, 0, 1, 1, 0}, {1, 1, 0, 1, 1, 1}, {1, 1, 1, 0, 1, 1}, {0, 1, 1, 0, 1, 0},  // high face
        {0, 0, 0, 0, 1, 0}, {1, 0, 0, 1, 1, 0}, {0, 0, 1, 0, 1, 1},  // uprights
    };
    // Drawn last, so a bright edge covers a dim one where they cross on the screen.
    for (const auto& e : edges) drawContext_->line(corner(e[0], e[1], e[2]), corner(e[3], e[4], e[5]), bright, nullptr);
    return nullptr;
}

void SoftwareRender::drawText(DrawContext* context, Font* font, const String& text, const Point& at,
                              const float colour[3]) {
    if (!context || !font) return;
    // The colour is set on the font itself, so it is not limited to this one call. The text
    // position is used as given, without the view offset.
    font->setColor(Vec3{colour[0], colour[1], colour[2]});
    context->drawText(at, font, text, nullptr);
}
