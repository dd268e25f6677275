#pragma once
// The Direct3D renderer's picture caches. The sprite cache is the software
// renderer's with the textures the renderer attaches to the frames' layers;
// the tile cache is the software renderer's with a pool from tile number to
// the textures of that tile's picture variants.
#include <cstdint>
#include <vector>

#include "morvane/render/hash_pool.h"
#include "morvane/render/render_cache.h"

class DD7Texture;
class SpriteAnimation;

// The textures of one tile, one element per picture variant (null until made).
struct TileTextureSet {
    std::vector<DD7Texture*> textures;
    uint32_t count = 0;
};

class DirectX7TileCache : public SoftwareTileCache {
public:
    static constexpr int32_t poolBuckets = 2087;

    DirectX7TileCache(MapManager* owner, uint32_t budget, uint32_t slotCount);
    // Releases every tile texture.
    ~DirectX7TileCache() override;

    // The tile's texture set, or null.
    TileTextureSet* textures(uint16_t tile) const;
    // Files a texture under its tile number and variant index (from the
    // texture), making the tile's set when it has none.
    void addTexture(DD7Texture* texture);
    // Releases every texture, frees every set and empties the pool; answers
    // the number of textures released.
    int32_t purgeTextures();

    HashPool& pool() { return pool_; }

private:
    HashPool pool_;
};

class DirectX7SpriteCache : public SoftwareSpriteCache {
public:
    DirectX7SpriteCache(MapManager* owner, uint32_t budget, uint32_t slotCount);
    // Releases the frame textures, then the animations.
    ~DirectX7SpriteCache() override;

    // Releases the frame textures of every animation held (the animations
    // stay); answers how many.
    int32_t purgeTextures();
    // Releases the textures of one animation's frames; answers how many.
    static int32_t releaseFrameTextures(SpriteAnimation* animation);

protected:
    // The software cache's loading; the animation then counts two bytes for
    // each pixel of its layer pictures.
    Object* create(uint32_t slot) override;
    void onRemove(const Entry& entry) override;
};
