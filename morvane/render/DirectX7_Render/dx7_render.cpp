/*
 * Turns the engine's drawing calls into Direct3D quads and render items, building the textures
 * they need at first use. Tile and sprite textures live in two map-bound caches, named textures in
 * a map from name to texture, and glyphs in DD7Font records. Positions on the map are taken from
 * the middle of the view and shifted by the draw context's origin, which beginMapFrame also uses
 * for the region and the fade centre. One path differs: drawSpriteFrame copies pictures into a
 * draw context with palette lighting and uses no textures.
 */
#include "morvane/render/DirectX7_Render/dx7_render.h"

#include <cstdio>

#include "morvane/core/application.h"
#include "morvane/core/log.h"
#include "morvane/display/directx7/dd7_direct3d.h"
#include "morvane/display/directx7/dd7_renderlist.h"
#include "morvane/display/directx7/dd7_texture.h"
#include "morvane/display/display.h"
#include "morvane/font/font.h"
#include "morvane/format/format_manager.h"
#include "morvane/image/image.h"
#include "morvane/image/image_zar.h"
#include "morvane/map/map_object.h"
#include "morvane/map/projection.h"
#include "morvane/map/tile.h"
#include "morvane/render/DirectX7_Render/dx7_data_device.h"
#include "morvane/render/DirectX7_Render/dx7_font.h"
#include "morvane/sprite/sprite_data.h"

namespace {

// The negated test also sends NaN to 0, which a plain "scaled <= 0" would let through to the
// integer conversion. An input of 0.5 gives 127.5 and so 127.
uint32_t clampedByte(float v) {
    const float scaled = v * 255.0f;
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return uint32_t(scaled);
}

// 0xFFRRGGBB from three floats 0..1, each times 255, truncated and clamped.
uint32_t opaqueColour(const float c[3]) {
    // For example {1, 0.5, 0} gives 0xFFFF7F00.
    return 0xFF000000u | clampedByte(c[0]) << 16 | clampedByte(c[1]) << 8 | clampedByte(c[2]);
}

// Half the view's size, not its centre: a view from 100 to 740 across gives 320. The subtraction
// is done in 64 bits so that far-apart edges cannot overflow.
Point halfView(const Rect& view) {
    return Point{int32_t((int64_t(view.right) - view.left) / 2), int32_t((int64_t(view.bottom) - view.top) / 2)};
}

}  // namespace

DirectX7Render::DirectX7Render(Display* display, RenderDevice* device)
    : Render(device), display_(display), d3d_(dd7Direct3DOf(display)) {
    debugTrace("    begin DirectX7Render::DirectX7Render (create)\n");
    // Held until the end of the destructor, since the render's textures depend on the display.
    display_->addRef();
    // purge() deletes whatever the cache pointers hold, so they must already be null when this
    // body starts.
    purge();
    display_->setRender(this);
    // A sheet that fails to load leaves font_ null; queueText then answers null and draws nothing.
    font_ = loadFont(String("gui/font/zem_ui_black.png"));
    debugTrace("    end   DirectX7Render::DirectX7Render (created) ... render set\n");
}

DirectX7Render::~DirectX7Render() {
    debugTrace("    DirectX7Render::~DirectX7Render (deleted) ... render NULL\n");
    if (font_) font_->release();
    font_ = nullptr;
    for (auto& [engineFont, data] : attached_) {
        // A font that has been given another record since is left alone; the reference obtained in
        // drawString is released either way. The list holds plain font pointers, so the engine
        // fonts must still exist here.
        if (engineFont->renderData() == data) engineFont->setRenderData(nullptr);
        data->release();
    }
    attached_.clear();
    // Textures go before the display, whose DirectDraw object made their
    // surfaces; named textures go with the render.
    delete tileCache_;
    delete spriteCache_;
    tileCache_ = nullptr;
    spriteCache_ = nullptr;
    releaseTextures(-1);
    // The display must forget this render before the reference is dropped, as the display may not
    // outlive that release.
    display_->setRender(nullptr);
    display_->release();
}

// Without a draw context the view's own top left corner serves as the origin, so tiles and sprites
// can be placed in both cases.
Point DirectX7Render::frameOrigin() const {
    if (drawContext_) return Point{drawContext_->originX, drawContext_->originY};
    return Point{viewRect_.left, viewRect_.top};
}

// ---- Tiles

void DirectX7Render::makeTileTextures(uint16_t tile) {
    if (!tileCache_ || !d3d_) return;
    TileData* data = tileCache_->getTile(tile);
    if (!data) return;
    // Every picture counts towards n, including null ones, so that variant numbers match picture
    // indices and gaps stay null in the set.
    const int32_t n = int32_t(data->images.size());
    for (int32_t j = 0; j < n; ++j) {
        ImageZAR* image = data->images[size_t(j)];
        if (!image) continue;
        // A variant that already has its texture keeps it.
        if (TileTextureSet* set = tileCache_->textures(tile);
            set && uint32_t(j) < set->count && set->textures[size_t(j)])
            continue;
        // Adjustments left on the palette by earlier drawing must not be in force when the texture
        // is built.
        if (Palette* p = image->palette()) p->resetAdjustments();
        // Offsets are reused in turn when there are fewer of them than pictures: with 2 offsets,
        // picture 3 takes offset 1.
        const Point offset = data->offsets.empty() ? Point{0, 0} : data->offsets[size_t(j) % data->offsets.size()];
        DD7Texture* texture = d3d_->createZARTexture(image);
        if (!texture) continue;
        texture->offsetX = offset.x;
        texture->offsetY = offset.y;
        // addTexture files by these three fields, so they are set before the call. The reference
        // passes to the cache there, and the texture is not touched afterwards.
        texture->tileNumber = tile;
        texture->variantIndex = j;
        texture->variantCount = n;
        tileCache_->addTexture(texture);
    }
}

void DirectX7Render::drawTile(const TileDrawRecord& record) {
    if (!tileCache_ || !d3d_) return;
    // The variant wraps round the set's size, so variant 7 of 3 picks slot 1. The count is tested
    // first because a remainder by zero is undefined.
    auto selected = [&]() -> DD7Texture* {
        TileTextureSet* set = tileCache_->textures(record.tile);
        if (!set || !set->count) return nullptr;
        return set->textures[size_t(record.variant % set->count)];
    };
    DD7Texture* texture = selected();
    if (!texture) {
        // A miss builds all the missing variants of the tile, not just the one asked for. If the
        // second lookup fails too, the tile is skipped, and the next draw tries again.
        makeTileTextures(record.tile);
        texture = selected();
        if (!texture) return;
    }
    const Point half = halfView(viewRect_), origin = frameOrigin();
    // In a 640 by 480 view with origin (10, 0), a record at (-32, 16) and a texture offset of (0,
    // -8) land at (298, 248).
    const Point at{half.x + origin.x + record.x + texture->offsetX, half.y + origin.y + record.y + texture->offsetY};
    const float blend[3] = {record.blendColour.x, record.blendColour.y, record.blendColour.z};
    d3d_->drawTileQuad(texture, at, blend, record.blendAmount,
                       record.cornerLights ? *record.cornerLights : defaultCornerLights, record.fade != 0, viewRect_);
}

void DirectX7Render::precacheTiles(RenderProgress* progress) {
    if (!map_ || !tileCache_) return;
    const int32_t n = int32_t(map_->tileCount());
    for (int32_t t = 0; t < n; ++t) {
        makeTileTextures(uint16_t(t));
        // Reports run from 0 to n - 1, after each tile is done, so the last one is one short of
        // the total.
        if (progress) progress->report(t, n);
    }
}

float DirectX7Render::tileAlphaAt(uint32_t tileNumber, const Point& p) {
    if (!tileCache_) return 0.0f;
    TileData* data = tileCache_->getTile(uint16_t(tileNumber));
    if (!data) {
        MV_WARNING("Missing tile data");
        return 0.0f;
    }
    // The first variant stands for the whole tile here, and p is a pixel of that picture, without
    // the tile's offset.
    if (data->images.empty() || !data->images[0]) return 0.0f;
    Color c;
    data->images[0]->getPixel(&c, p, nullptr);
    return float(c.a) / 255.0f;
}

// ---- Sprites

RenderItem* DirectX7Render::drawSprite(SpriteDrawRequest& request) {
    if (!spriteCache_ || !d3d_) return nullptr;
    SpriteAnimation* animation = spriteCache_->getAnimation(request.sprite, request.animation);
    if (!animation) return nullptr;
    SpriteFrame* frame = animation->frame(request.frame, request.direction);
    if (!frame) return nullptr;
    // This writes into the caller's request, which keeps pointing at the default lights after the
    // call.
    if (!request.cornerLights) request.cornerLights = &defaultCornerLights;
    for (SpriteLayer& layer : frame->layers) {
        // A layer's texture is built once and reused until the cache drops it. A layer whose
        // texture could not be made is tried again at the next draw.
        if (!layer.image || layer.texture) continue;
        if (Palette* p = layer.image->palette()) {
            p->resetAdjustments();
            // The texture is shared by all later draws of the frame, so it is built under fixed
            // white lighting. The light of this particular draw travels in the render item
            // instead.
            p->setLighting(Vec3::white, 1.0f, 0.3f);
        }
        layer.texture = d3d_->createZARTexture(layer.image);
    }
    const Point half = halfView(viewRect_), origin = frameOrigin();
    // The item gets the frame by pointer, so a purge of the caches must not come between queueing
    // it and drawing it.
    return new RenderItem_Sprite(d3d_, Point{request.x + origin.x + half.x, request.y + origin.y + half.y}, animation,
                                 frame, request.layerLights, request.alpha, request.ghost != 0, request.cornerLights,
                                 viewRect_);
}

float DirectX7Render::spriteHitTest(const SpriteDrawRequest& request, const Point& p) {
    if (!spriteCache_) return 0.0f;
    SpriteAnimation* animation = spriteCache_->getAnimation(request.sprite, request.animation);
    if (!animation) return 0.0f;
    const SpriteFrame* frame = animation->frame(request.frame, request.direction);
    if (!frame) return 0.0f;
    for (const SpriteLayer& layer : frame->layers) {
        if (!layer.image) continue;
        Color c;
        // The point is moved into the layer's own pixels: (40, 30) on a layer at (12, 10) reads
        // pixel (28, 20). The request's x and y play no part, so p must already be relative to the
        // frame.
        layer.image->getPixel(&c, Point{p.x - layer.x, p.y - layer.y}, nullptr);
        // The first layer in array order with any opacity decides the answer, even if a later one
        // is more opaque.
        if (c.a > 0) return float(c.a) / 255.0f;
    }
    return 0.0f;
}

void DirectX7Render::drawSpriteFrame(DrawContext* context, SpriteDrawRequest& request) {
    if (!context || !spriteCache_) return;
    SpriteAnimation* animation = spriteCache_->getAnimation(request.sprite, request.animation);
    if (!animation) return;
    SpriteFrame* frame = animation->frame(request.frame, request.direction);
    if (!frame) return;
    if (!request.cornerLights) request.cornerLights = &defaultCornerLights;
    Vec3 sum;
    for (const Vec3& c : request.cornerLights->corner) sum = Vec3(sum.x + c.x, sum.y + c.y, sum.z + c.z);
    // Multiplying by 0.25 gives the mean of four corners. Reds of 1, 1, 3 and 3 give 2, and
    // brighter corners are held at that limit.
    const Vec3 average(std::min(sum.x * 0.25f, 2.0f), std::min(sum.y * 0.25f, 2.0f), std::min(sum.z * 0.25f, 2.0f));
    const Point base{request.x + frame->extents.left, request.y + frame->extents.top};
    for (int32_t l = 0; l < SpriteFrame::layerCount; ++l) {
        SpriteLayer& layer = frame->layers[l];
        if (!layer.image) continue;
        if (Palette* p = layer.image->palette()) {
            // The palette still carries the settings of its last use, so each layer starts from a
            // reset. Without layer lights the tint alone is applied.
            p->resetAdjustments();
            if (request.layerLights) {
                // Lights are matched to layers by index, so the request's array needs an entry for
                // every layer that has a picture.
                const LayerLight& L = request.layerLights[l];
                p->setLighting(Vec3(L.red, L.green, L.blue), L.strength, L.desaturation);
            }
            p->setTint(average);
        }
        context->copyFrom(layer.image, Point{base.x + layer.x, base.y + layer.y}, nullptr, nullptr);
    }
    ZARBlit::resetState();
}

// ---- Boxes and text

RenderItem* DirectX7Render::drawBox3D(const MapObjectCore* object, const Projection& projection,
                                      const float colour[3]) {
    // The box is clipped to the draw context's bounds, hence nothing can be queued without a
    // context.
    if (!object || !drawContext_ || !d3d_) return nullptr;
    const MapBox& b = object->bounds;
    const float box[6] = {float(b.x0), float(b.y0), float(b.z0), float(b.x1), float(b.y1), float(b.z1)};
    return new RenderItem_Box3D(d3d_, box, opaqueColour(colour), halfView(viewRect_), projection,
                                drawContext_->bounds());
}

void DirectX7Render::drawText(DrawContext* context, Font*, const String& text, const Point& at, const float colour[3]) {
    // The font argument is ignored: the text is drawn with the render's own font_. A null context
    // leaves the position as given.
    const Point origin = context ? Point{context->originX, context->originY} : Point{0, 0};
    // Colours beyond 0..1 are clamped rather than wrapped into other colours.
    queueText(text, Point{at.x + origin.x, at.y + origin.y}, opaqueColour(colour), nullptr);
}

RenderItem_String* DirectX7Render::queueText(const String& text, const Point& position, uint32_t colour,
                                             const Rect* clip) {
    if (!font_ || !d3d_) return nullptr;
    Rect area;
    if (clip) {
        // An explicit clip wins, then the whole screen image. With neither, the area stays as
        // Rect's default constructor leaves it.
        area = *clip;
    } else if (Image* screen = display_->screenImage()) {
        area = Rect{0, 0, screen->width(), screen->height()};
    }
    return new RenderItem_String(d3d_, font_, position, colour, text, area);
}

DD7Font* DirectX7Render::loadFont(const String& fileName) {
    if (!d3d_) return nullptr;
    Image* image = imageFormatManager.loadImage(fileName);
    if (!image) return nullptr;
    DD7Font* font = DD7Font::create(d3d_, image);
    // The sheet is released whether or not the font was made. The caller owns the font it gets.
    image->release();
    return font;
}

// ---- Frames and caches

void DirectX7Render::purge() {
    debugTrace("    DirectX7Render::purge ... destroy and recreate image caches\n");
    delete tileCache_;
    delete spriteCache_;
    tileCache_ = nullptr;
    spriteCache_ = nullptr;
    // The caches are tied to one map, so they are rebuilt empty for the current one, or stay null
    // without a map. The drawing methods test for null because of this.
    if (map_) {
        tileCache_ = new DirectX7TileCache(map_, 0, map_->tileCount());
        spriteCache_ = new DirectX7SpriteCache(map_, 0, 10000);
    }
}

// True when there is no depth buffer to rely on, which includes having no Direct3D side at all.
bool DirectX7Render::mapPassFlag() { return !d3d_ || !d3d_->host().hasDepthBuffer(); }

void DirectX7Render::beginMapFrame() {
    if (!drawContext_ || !d3d_) return;
    const Point origin{drawContext_->originX, drawContext_->originY};
    // The display opens its scene when it presents; before the first
    // presentation with this renderer none is open yet.
    if (!d3d_->host().sceneOpen()) d3d_->host().beginScene();
    d3d_->host().setRenderRegion(origin, drawContext_->clip);
    const Point half = halfView(viewRect_);
    // The same sum of origin, half view and position as in drawTile, so the fade centre and the
    // tiles share one coordinate system.
    d3d_->fadeCentreX = float(origin.x + renderFocus.x + half.x);
    d3d_->fadeCentreY = float(origin.y + renderFocus.y + half.y);
}

DrawContext* DirectX7Render::newDrawContext(Image* image, const RectList& clip, const Point& origin) {
    return new DX7DrawContext(image, clip, origin, this);
}

// Empties the textures but keeps the caches and their loaded pictures, unlike purge(). Named and
// font textures are not touched.
void DirectX7Render::purgeTextures() {
    debugTrace("    DirectX7Render::purgeTextures\n");
    if (tileCache_) {
        const int32_t released = tileCache_->purgeTextures();
        char text[64];
        std::snprintf(text, sizeof text, "    deleted %d tile textures\n", released);
        debugTrace(text);
    }
    if (spriteCache_) spriteCache_->purgeTextures();
}

// First half of a pair with restoreTextures: surfaces go but the texture objects stay, so there is
// something to rebuild from. Tile and sprite textures are left to purgeTextures, and fonts in
// attached_ are not covered here.
void DirectX7Render::releaseSurfaces() {
    if (font_ && font_->texture) font_->texture->releaseSurface();
    for (auto& [name, texture] : named_)
        if (texture) {
            texture->releaseSurface();
            texture->releaseAuxiliarySurface();
        }
}

void DirectX7Render::restoreTextures(Display* display) {
    DD7Direct3D* d3d = dd7Direct3DOf(display);
    if (!d3d) return;
    if (font_ && font_->texture) font_->texture = d3d->restoreTexture(font_->texture);
    // The loop variable is a reference, so the map entry takes the new pointer. If that is null,
    // getTexture treats the name as not loaded.
    for (auto& [name, texture] : named_)
        if (texture) texture = d3d->restoreTexture(texture);
}

// ---- Named textures

DD7Texture* DirectX7Render::getTexture(const String& name, int32_t flags, int32_t group) {
    auto it = named_.find(name);
    if (it != named_.end() && it->second) {
        // Flag 2 drops the held texture and loads it afresh, flag 1 forbids loading. Both together
        // therefore release the texture and answer null. The map keeps the reference, so callers
        // must not release the result.
        if (!(flags & 2)) return it->second;
        it->second->release();
        it->second = nullptr;
    }
    if ((flags & 1) || !d3d_) return nullptr;
    Image* image = imageFormatManager.loadImage(name);
    if (!image) return nullptr;
    DD7Texture* texture = d3d_->createImageTexture(image);
    if (!texture) {
        image->release();
        return nullptr;
    }
    // From here the texture answers for the loaded image's reference, which is why this path has
    // no release while the failure path above does.
    texture->adoptSourceImage(image);
    texture->userValue = group;
    named_[name] = texture;
    return texture;
}

DD7Texture* DirectX7Render::setTexture(const String& name, Image* image, int32_t flags, int32_t group) {
    auto it = named_.find(name);
    if (it != named_.end() && it->second) {
        // The old texture goes before the new image is even checked, so passing a null image is a
        // way to drop a name.
        it->second->release();
        it->second = nullptr;
    }
    if (!image || !d3d_) return nullptr;
    // Flag 4 asks for the ZAR path but counts only when the image really has that format; the test
    // also guards the cast to ImageZAR.
    DD7Texture* texture = (flags & 4) && image->format().isZAR() ? d3d_->createZARTexture(static_cast<ImageZAR*>(image))
                                                                 : d3d_->createImageTexture(image);
    if (!texture) return nullptr;
    texture->setSourceImage(image);
    texture->userValue = group;
    named_[name] = texture;
    return texture;
}

void DirectX7Render::releaseTextures(int32_t group) {
    if (group < 0) {
        for (auto& [name, texture] : named_)
            if (texture) texture->release();
        named_.clear();
        return;
    }
    // Entries with a null texture, left behind by getTexture or setTexture, are removed on the way
    // whatever their group. The iterator moves on by erase or by ++, not by both.
    for (auto it = named_.begin(); it != named_.end();) {
        if (it->second && it->second->userValue == group) {
            it->second->release();
            it->second = nullptr;
        }
        if (!it->second)
            it = named_.erase(it);
        else
            ++it;
    }
}

// ---- The other item kinds

void DirectX7Render::drawString(const Point& at, Font* font, const String& text, const Rect* clip) {
    if (!font || !d3d_) return;
    // The cast is null both when the font has no record and when its record is of another kind; in
    // either case a DD7Font is loaded and attached. Later calls find it and skip the load.
    DD7Font* data = dynamic_cast<DD7Font*>(font->renderData());
    if (!data) {
        data = loadFont(font->fileName());
        if (!data) return;
        font->setRenderData(data);
        // Remembered so that the destructor can detach the record and release it.
        attached_.emplace_back(font, data);
    }
    const Vec3 c = font->getColor();
    const float colour[3] = {c.x, c.y, c.z};
    // The position is used as given, with no context origin added as drawText does.
    new RenderItem_String(d3d_, data, at, opaqueColour(colour), text, clipOrView(clip));
}

void DirectX7Render::drawLine(const Point& from, const Point& to, uint32_t colour, const Rect* clip, int32_t flags) {
    if (d3d_) new RenderItem_FlatLine(d3d_, from, to, colour, flags, clipOrView(clip));
}

void DirectX7Render::drawRect(const Rect& r, uint32_t colour, bool outline, const Rect* clip, int32_t flags) {
    if (!d3d_) return;
    const Rect c = clipOrView(clip);
    if (!outline) {
        new RenderItem_FlatRect(d3d_, r, colour, flags, c);
        return;
    }
    // Each line starts where the previous one ended, so the four close the outline, running along
    // the top, down the right, back along the bottom and up the left.
    new RenderItem_FlatLine(d3d_, Point{r.left, r.top}, Point{r.right, r.top}, colour, flags, c);
    new RenderItem_FlatLine(d3d_, Point{r.right, r.top}, Point{r.right, r.bottom}, colour, flags, c);
    new RenderItem_FlatLine(d3d_, Point{r.right, r.bottom}, Point{r.left, r.bottom}, colour, flags, c);
    new RenderItem_FlatLine(d3d_, Point{r.left, r.bottom}, Point{r.left, r.top}, colour, flags, c);
}

void DirectX7Render::drawFlatTriangle(const float points[3][3], const uint32_t colours[3], const Rect* clip,
                                      int32_t flags) {
    if (d3d_) new RenderItem_FlatTrig(d3d_, points, colours, flags, clipOrView(clip));
}

// ---- Draw context

DrawContext* DX7DrawContext::child(const Point& offset) {
    // The clip moves against the offset so that it stays in place on the image. With origin 100
    // and offset 20 the child's origin is 120, and a clip edge at 0 becomes -20, which is still
    // 100.
    return new DX7DrawContext(image, clip.offsetCopy(Point{-offset.x, -offset.y}),
                              Point{originX + offset.x, originY + offset.y}, render);
}

DrawContext* DX7DrawContext::clone() { return new DX7DrawContext(*this); }
