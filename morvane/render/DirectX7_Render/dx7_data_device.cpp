/*
 * Ties Direct3D textures to the map pictures they were made from, so that they are released when
 * the pictures go. Tile textures sit in a pool of sets keyed by tile number, while sprite textures
 * hang on the layers of the cached animations themselves. In both places a held pointer stands for
 * one reference, and releasing it is paired with clearing or deleting the place that held it. The
 * render fills both on demand, so a purge costs no more than rebuilding textures at the next draw.
 */
#include "morvane/render/DirectX7_Render/dx7_data_device.h"

#include <cstdio>

#include "morvane/core/application.h"
#include "morvane/core/log.h"
#include "morvane/display/directx7/dd7_texture.h"
#include "morvane/image/image_zar.h"
#include "morvane/sprite/sprite_data.h"

// ---- Tiles

DirectX7TileCache::DirectX7TileCache(MapManager* owner, uint32_t budget, uint32_t slotCount)
    : SoftwareTileCache(owner, budget, slotCount) {
    pool_.init(poolBuckets);
}

// The pool holds plain untyped pointers, so the sets and their references are given up before the
// pool itself is freed.
DirectX7TileCache::~DirectX7TileCache() {
    purgeTextures();
    pool_.free();
}

TileTextureSet* DirectX7TileCache::textures(uint16_t tile) const { return static_cast<TileTextureSet*>(pool_.find(tile)); }

void DirectX7TileCache::addTexture(DD7Texture* texture) {
    if (!texture) return;
    // The cache takes over the caller's reference; a texture it cannot file
    // is released.
    if (texture->variantIndex < 0 || texture->variantIndex >= texture->variantCount) {
        texture->release();
        return;
    }
    const uint32_t tile = uint32_t(texture->tileNumber);
    if (TileTextureSet* set = static_cast<TileTextureSet*>(pool_.find(tile))) {
        // A set keeps the size it got from its first texture. With a count of 3, a later texture
        // with index 3 is released, even if its own variantCount is larger.
        if (uint32_t(texture->variantIndex) >= set->count) {
            texture->release();
            return;
        }
        // A texture already filed for the variant gives way to the new one.
        DD7Texture*& slot = set->textures[size_t(texture->variantIndex)];
        // Filing the pointer that is already in the slot must not release it, because the slot
        // goes on using it.
        if (slot && slot != texture) slot->release();
        slot = texture;
        return;
    }
    TileTextureSet* set = new TileTextureSet;
    set->count = uint32_t(texture->variantCount);
    set->textures.assign(set->count, nullptr);
    set->textures[size_t(texture->variantIndex)] = texture;
    const int32_t added = pool_.add(tile, set);
    if (added < 0) MV_WARNING("could not add Texture to cache");
    // Whatever the reason the pool did not take the set, the caller has already given up its
    // reference. The texture may be gone after this call, so callers look it up again with
    // textures().
    if (added <= 0) {
        delete set;
        texture->release();
    }
}

int32_t DirectX7TileCache::purgeTextures() {
    int32_t released = 0;
    for (int32_t b = 0; b < pool_.bucketCount(); ++b)
        for (HashPool::Node* n = pool_.chain(uint32_t(b)); n; n = n->next) {
            TileTextureSet* set = static_cast<TileTextureSet*>(n->value);
            if (!set) continue;
            for (DD7Texture* t : set->textures)
                if (t) {
                    t->release();
                    ++released;
                }
            delete set;
            // The nodes stay linked until flush(), so the walk can still follow next. Clearing the
            // value keeps them from pointing at a deleted set meanwhile.
            n->value = nullptr;
        }
    pool_.flush();
    return released;
}

// ---- Sprites

DirectX7SpriteCache::DirectX7SpriteCache(MapManager* owner, uint32_t budget, uint32_t slotCount)
    : SoftwareSpriteCache(owner, budget, slotCount) {}

// This has to happen here: once the base destructor runs, virtual calls no longer reach this
// class's onRemove.
DirectX7SpriteCache::~DirectX7SpriteCache() { purgeTextures(); }

int32_t DirectX7SpriteCache::releaseFrameTextures(SpriteAnimation* animation) {
    int32_t released = 0;
    if (!animation) return 0;
    for (int32_t f = 0; f < animation->frameCount(); ++f)
        for (int32_t d = 0; d < animation->directionCount(); ++d) {
            SpriteFrame* frame = animation->frame(f, d);
            if (!frame) continue;
            for (SpriteLayer& layer : frame->layers)
                if (layer.texture) {
                    layer.texture->release();
                    // A null pointer marks the layer as having no texture. A second call then
                    // counts nothing, and drawSprite knows to build a new one.
                    layer.texture = nullptr;
                    ++released;
                }
        }
    return released;
}

int32_t DirectX7SpriteCache::purgeTextures() {
    int32_t released = 0;
    for (uint32_t slot : recency()) released += releaseFrameTextures(static_cast<SpriteAnimation*>(peek(slot)));
    char text[64];
    std::snprintf(text, sizeof text, "    deleted %d sprite textures\n", released);
    debugTrace(text);
    return released;
}

// Loads through the software cache, then sets the animation's memory use from its pictures. A 64
// by 32 layer adds 4096 bytes. The sum is kept in 64 bits and capped at UINT32_MAX, so a huge
// animation cannot wrap round to a small figure.
Object* DirectX7SpriteCache::create(uint32_t slot) {
    Object* item = SoftwareSpriteCache::create(slot);
    SpriteAnimation* animation = static_cast<SpriteAnimation*>(item);
    if (!animation) return nullptr;
    uint64_t bytes = sizeof(SpriteAnimation);
    for (int32_t f = 0; f < animation->frameCount(); ++f)
        for (int32_t d = 0; d < animation->directionCount(); ++d)
            if (const SpriteFrame* frame = animation->frame(f, d))
                for (const SpriteLayer& layer : frame->layers)
                    if (layer.image) bytes += uint64_t(layer.image->width()) * uint64_t(layer.image->height()) * 2;
    animation->setMemoryUsage(bytes > UINT32_MAX ? UINT32_MAX : uint32_t(bytes));
    return animation;
}

// Runs for an entry leaving the cache, while its item can still be reached. An entry without an
// item counts as 0 textures.
void DirectX7SpriteCache::onRemove(const Entry& entry) {
    const int32_t released = releaseFrameTextures(static_cast<SpriteAnimation*>(entry.item));
    char text[80];
    std::snprintf(text, sizeof text, "DirectX7SpriteCache::onRemove deleted %d textures\n", released);
    debugTrace(text);
}
