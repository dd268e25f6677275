#pragma once
// A generated map for the renderer's benchmark and window tests: floor tile
// files (diamonds with soft edges, two variants each), a layered walker
// sprite file, and a frame of draw records that lays the floor out as an
// isometric grid, lit by a light that moves over it, with walkers standing
// on it. Everything is made by the engine's own writers.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "morvane/file/binary_stream.h"
#include "morvane/file/string_file.h"
#include "morvane/image/image_8gray.h"
#include "morvane/image/image_8pal.h"
#include "morvane/image/image_zar.h"
#include "morvane/map/map_manager.h"
#include "morvane/map/tile.h"
#include "morvane/render/render.h"
#include "morvane/sprite/sprite_data.h"
#include "tools/tile_file.h"
#include "tools/tool_files.h"

namespace demo_map {

// Floor pictures are 32 x 16 diamonds; the grid steps 16 across and 8 down.
constexpr int32_t tileWidth = 32, tileHeight = 16;
constexpr int32_t floorTypes = 4;
// Walker layers: a body, a head, hair and a team-coloured sash.
constexpr int32_t walkerFrames = 4, walkerDirections = 2;

inline constexpr Color rgb(uint8_t r, uint8_t g, uint8_t b) { return Color{b, g, r, 255}; }

// Base colours of the floor types (grass, earth, stone, rust) and of the
// walker's layers (coat, skin, hair, red sash).
inline Color floorColour(int32_t type) {
    static const Color c[floorTypes] = {rgb(90, 140, 60), rgb(150, 110, 70), rgb(150, 150, 150), rgb(170, 90, 40)};
    return c[type % floorTypes];
}
inline Color layerColour(int32_t layer) {
    static const Color c[4] = {rgb(70, 90, 160), rgb(230, 170, 120), rgb(60, 40, 30), rgb(220, 40, 40)};
    return c[layer & 3];
}

// 16 shades of a colour, from 60% to 100% of it.
inline std::vector<Color> shades(const Color& base) {
    std::vector<Color> out;
    for (int32_t i = 0; i < 16; ++i) {
        const int32_t f = 60 + i * 40 / 15;
        out.push_back(Color{uint8_t(base.b * f / 100), uint8_t(base.g * f / 100), uint8_t(base.r * f / 100), 255});
    }
    return out;
}

// A picture from a coverage function (0..255 per pixel) and an index function.
template <class Cover, class Index>
RefPtr<ImageZAR> picture(int32_t w, int32_t h, const std::vector<Color>& colours, Cover cover, Index index) {
    RefPtr<Palette> palette(new Palette);
    palette->setColors(colours);
    RefPtr<Image8Pal> indexed(Image8Pal::create(Size{w, h}, palette.get()));
    RefPtr<Image8Gray> alpha(Image8Gray::create(Size{w, h}));
    {
        PixelAccess a(indexed.get());
        PixelAccess b(alpha.get());
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                indexed->row(y)[x] = uint8_t(index(x, y) & 15);
                alpha->at(x, y) = uint8_t(cover(x, y));
            }
    }
    return RefPtr<ImageZAR>(ImageZAR::create(indexed.get(), alpha.get(), false));
}

// The diamond: opaque inside, half covered on its rim (one pixel wide
// across a row, as a smoothed edge is).
inline int32_t diamondCover(int32_t x, int32_t y) {
    const float d = std::fabs(x - 15.5f) / 16.0f + std::fabs(y - 7.5f) / 8.0f;
    return d <= 0.94f ? 255 : d <= 1.0f ? 128 : 0;
}
// An ellipse filling a w x h box, with a soft rim.
inline int32_t ellipseCover(int32_t x, int32_t y, int32_t w, int32_t h) {
    const float dx = (x + 0.5f - w * 0.5f) / (w * 0.5f), dy = (y + 0.5f - h * 0.5f) / (h * 0.5f);
    const float d = dx * dx + dy * dy;
    return d <= 0.75f ? 255 : d <= 1.0f ? 140 : 0;
}

using tool_files::bytesOf;
using tool_files::writeFile;

inline std::string floorName(int32_t type) { return "tiles/floor_" + std::to_string(type) + ".til"; }
inline const char* walkerName() { return "sprites/walker.spr"; }

// Writes the floor tiles and the walker sprite under the folder.
inline void writeFiles(const std::string& folder) {
    for (int32_t type = 0; type < floorTypes; ++type) {
        const std::vector<Color> colours = shades(floorColour(type));
        RefPtr<Tile> tile(new Tile());
        tile->size[0] = tile->size[2] = 8;
        tile->size[1] = 1;
        std::vector<RefPtr<ImageZAR>> images;
        for (int32_t variant = 0; variant < 2; ++variant)
            images.push_back(picture(tileWidth, tileHeight, colours, diamondCover, [&](int32_t x, int32_t y) {
                return variant ? (x / 4 + y / 2) * 5 : (x * 3 + y * 7) / 4;
            }));
        const Point anchor{-tileWidth / 2, -tileHeight / 2};
        RefPtr<TileData> data = tile_file::tileData({images[0].get(), images[1].get()}, {anchor, anchor}, colours);
        writeFile(folder + "/" + floorName(type), tile_file::bytes(*tile, *data));
    }

    RefPtr<Sprite> walker(new Sprite(walkerName()));
    RefPtr<SpriteAnimation> set(new SpriteAnimation);
    set->setFrameCount(walkerFrames, walkerDirections);
    for (int32_t layer = 0; layer < 4; ++layer) set->palette(layer)->setColors(shades(layerColour(layer)));
    for (int32_t f = 0; f < walkerFrames; ++f)
        for (int32_t d = 0; d < walkerDirections; ++d) {
            SpriteFrame* frame = set->frame(f, d);
            frame->extents = Rect{-10, -40, 10, 0};
            struct Part {
                int32_t layer, x, y, w, h;
            } parts[4] = {{0, -8, -32 + f, 16, 30}, {1, -4, -40 + f, 8, 9}, {2, -4, -41 + f, 8, 4}, {3, -7 + d, -24, 14, 5}};
            for (const Part& p : parts) {
                RefPtr<ImageZAR> image = picture(
                    p.w, p.h, shades(layerColour(p.layer)),
                    [&](int32_t x, int32_t y) { return ellipseCover(x, y, p.w, p.h); },
                    [&](int32_t x, int32_t y) { return 15 - (x + y + f) % 6; });
                image->setPalette(set->palette(p.layer));
                frame->setLayer(p.layer, image.get(), p.x, p.y);
            }
        }
    walker->appendAnimationSet(set.get());
    RefPtr<StringFile> file(new StringFile);
    {
        BOStream out(file.get());
        walker->write(out);
    }
    writeFile(folder + "/" + walkerName(), bytesOf(file.get()));
}

// Enters the floor tiles (numbers 1 to floorTypes) and the walker into the
// map's tables; returns the walker's sprite number (0 when it did not read).
inline uint16_t fillMap(MapManager& map) {
    for (int32_t type = 0; type < floorTypes; ++type) map.tileNames.push_back(String(floorName(type).c_str()));
    return map.getSpriteIndex(String(walkerName()));
}

// One frame's draw records. The pointers inside the records point into the
// scene's own tables, so a scene is not copied.
struct Scene {
    Scene() = default;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    std::vector<TileDrawRecord> tiles;
    std::vector<CornerLights> tileLights;
    std::vector<SpriteDrawRequest> sprites;
    std::vector<CornerLights> spriteLights;
    std::vector<LayerLight> layerLights;  // four per sprite
};

// The light at a screen point: warm near the light's centre, dim and blue
// far from it.
inline Vec3 lightAt(float x, float y, float cx, float cy) {
    const float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) / 400.0f;
    const float k = d < 1.0f ? 1.0f - d : 0.0f;
    return Vec3{0.35f + 0.85f * k, 0.35f + 0.7f * k, 0.5f + 0.4f * k};
}

// A grid x grid floor centred across a width x height screen and `walkers`
// walkers standing on it, lit by a light at (lightX, lightY).
inline void makeScene(Scene& scene, uint16_t walker, int32_t grid, int32_t walkers, int32_t width, int32_t height,
                      float lightX, float lightY) {
    scene.tiles.clear();
    scene.tileLights.clear();
    scene.sprites.clear();
    scene.spriteLights.clear();
    scene.layerLights.clear();
    scene.tileLights.reserve(size_t(grid) * size_t(grid));
    const int32_t originX = width / 2, originY = height / 2 - (grid - 1) * tileHeight / 2;
    for (int32_t j = 0; j < grid; ++j)
        for (int32_t i = 0; i < grid; ++i) {
            TileDrawRecord t;
            t.tile = uint16_t(1 + (i * 3 + j * 5) / 7 % floorTypes);
            t.x = originX + (i - j) * tileWidth / 2;
            t.y = originY + (i + j) * tileHeight / 2;
            t.variant = uint32_t(i * 7 + j * 13);
            CornerLights l;
            l.corner[CornerLights::top] = lightAt(float(t.x), float(t.y - tileHeight / 2), lightX, lightY);
            l.corner[CornerLights::right] = lightAt(float(t.x + tileWidth / 2), float(t.y), lightX, lightY);
            l.corner[CornerLights::bottom] = lightAt(float(t.x), float(t.y + tileHeight / 2), lightX, lightY);
            l.corner[CornerLights::left] = lightAt(float(t.x - tileWidth / 2), float(t.y), lightX, lightY);
            scene.tileLights.push_back(l);
            scene.tiles.push_back(t);
        }
    for (size_t k = 0; k < scene.tiles.size(); ++k) scene.tiles[k].cornerLights = &scene.tileLights[k];

    scene.spriteLights.reserve(size_t(walkers));
    scene.layerLights.reserve(size_t(walkers) * 4);
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 214013u + 2531011u;
        return (seed >> 16 & 0x7FFF) % n;
    };
    for (int32_t k = 0; k < walkers; ++k) {
        SpriteDrawRequest s;
        s.sprite = walker;
        s.frame = uint16_t(next(walkerFrames));
        s.direction = uint16_t(next(walkerDirections));
        // On a tile of the floor, wholly on the screen where one can be found.
        for (int tries = 0; tries < 50; ++tries) {
            const TileDrawRecord& t = scene.tiles[next(uint32_t(scene.tiles.size()))];
            s.x = t.x + int32_t(next(9)) - 4;
            s.y = t.y + int32_t(next(5)) - 2;
            if (s.x >= 20 && s.x < width - 20 && s.y >= 45 && s.y < height) break;
        }
        scene.sprites.push_back(s);
    }
    // Back to front: the lower a walker stands on the screen, the later.
    std::stable_sort(scene.sprites.begin(), scene.sprites.end(),
                     [](const SpriteDrawRequest& a, const SpriteDrawRequest& b) { return a.y < b.y; });
    for (size_t k = 0; k < scene.sprites.size(); ++k) {
        SpriteDrawRequest& s = scene.sprites[k];
        const Vec3 l = lightAt(float(s.x), float(s.y), lightX, lightY);
        CornerLights c;
        for (Vec3& v : c.corner) v = l;
        scene.spriteLights.push_back(c);
        const float team = float(k % 3) / 2.0f;
        scene.layerLights.push_back(LayerLight{1.0f, 1.0f, 1.0f, 0.0f, 0.0f});
        scene.layerLights.push_back(LayerLight{1.0f, 0.85f, 0.7f, 0.5f, 0.2f});
        scene.layerLights.push_back(LayerLight{0.9f, 0.7f, 0.3f, 0.8f, 0.5f});
        scene.layerLights.push_back(LayerLight{team, 1.0f - team, 0.5f, 1.0f, 0.0f});
    }
    for (size_t k = 0; k < scene.sprites.size(); ++k) {
        scene.sprites[k].cornerLights = &scene.spriteLights[k];
        scene.sprites[k].layerLights = &scene.layerLights[k * 4];
    }
}

// Draws the floor, then the walkers from back to front.
inline void drawScene(Render* render, Scene& scene) {
    for (const TileDrawRecord& t : scene.tiles) render->drawTile(t);
    for (SpriteDrawRequest& s : scene.sprites) render->drawSprite(s);
}

}  // namespace demo_map
