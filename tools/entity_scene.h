#pragma once
// Fixtures of the entity drawing tests and benchmarks: a layered character
// sprite seen from 8 directions with "default", "Walk" and "Fidget"
// sequences, the selection marker "sprites/misc/circle.spr", and the tiles
// of the map view's generated map (a floor first) for a small map the
// entities stand on. Every
// picture is made by the engine's own writers; the walker's frames differ
// per frame and direction so a screen sample tells which one was drawn.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/demo_map.h"
#include "tools/map_view.h"

namespace entity_scene {

constexpr int32_t frames = 4, directions = 8;
// Frame f of direction d: a body whose height grows with f, a head that
// moves across with d.
inline int32_t bodyHeight(int32_t f) { return 24 + 2 * f; }
inline int32_t headX(int32_t d) { return -8 + 2 * d; }

inline const char* walkerName() { return "sprites/entity_walker.spr"; }
inline const char* circleName() { return "sprites/misc/circle.spr"; }

// The sequence programs: "default" stands on frame 0, "Walk" loops the four
// frames every 100 ms, "Fidget" shows 0 and 3 and waits 300 ms between,
// "Run" loops them at the default 66 ms, so a runner thinks every tick.
struct SequenceText {
    const char* name;
    std::vector<int16_t> steps;
};
inline const std::vector<SequenceText>& sequences() {
    static const std::vector<SequenceText> s = {
        {"default", {0}},
        {"Walk", {-3, 100, 0, 1, 2, 3, -4}},
        {"Fidget", {-3, 200, 0, 3, -2, 300, -4}},
        {"Run", {0, 1, 2, 3, -4}},
    };
    return s;
}

inline std::string spriteBytes(Sprite* sprite) {
    RefPtr<StringFile> file(new StringFile);
    {
        BOStream out(file.get());
        sprite->write(out);
    }
    return demo_map::bytesOf(file.get());
}

inline std::string walkerBytes() {
    using demo_map::layerColour;
    using demo_map::shades;
    RefPtr<Sprite> walker(new Sprite(walkerName()));
    walker->setBound(4, 12, 4);
    RefPtr<SpriteAnimation> set(new SpriteAnimation);
    set->setFrameCount(frames, directions);
    for (int32_t layer = 0; layer < 4; ++layer) set->palette(layer)->setColors(shades(layerColour(layer)));
    for (int32_t f = 0; f < frames; ++f)
        for (int32_t d = 0; d < directions; ++d) {
            SpriteFrame* frame = set->frame(f, d);
            frame->extents = Rect{-12, -40, 12, 0};
            struct Part {
                int32_t layer, x, y, w, h;
            } parts[4] = {{0, -8, -bodyHeight(f), 16, bodyHeight(f)},
                          {1, headX(d), -bodyHeight(f) - 9, 8, 9},
                          {2, headX(d), -bodyHeight(f) - 11, 8, 3},
                          {3, -7, -bodyHeight(f) / 2, 14, 4}};
            for (const Part& p : parts) {
                RefPtr<ImageZAR> image = demo_map::picture(
                    p.w, p.h, shades(layerColour(p.layer)), [](int32_t, int32_t) { return 255; },
                    [&](int32_t x, int32_t y) { return 15 - (x + y) % 4; });
                image->setPalette(set->palette(p.layer));
                // Layers are placed from the frame's top-left corner.
                frame->setLayer(p.layer, image.get(), p.x - frame->extents.left, p.y - frame->extents.top);
            }
        }
    walker->appendAnimationSet(set.get());
    for (const SequenceText& q : sequences())
        for (size_t i = 0; i < q.steps.size(); ++i) walker->setStep(String(q.name), int32_t(i), q.steps[i], 0);
    return spriteBytes(walker.get());
}

// A flat ring 24 x 12 around its origin, in the first layer only (the
// selection colour replaces that layer's colour when it is drawn).
inline std::string circleBytes() {
    RefPtr<Sprite> circle(new Sprite(circleName()));
    circle->setOrigin(Point{12, 6});
    RefPtr<SpriteAnimation> set(new SpriteAnimation);
    set->setFrameCount(1, 1);
    const std::vector<Color> white(16, Color{255, 255, 255, 255});
    set->palette(0)->setColors(white);
    SpriteFrame* frame = set->frame(0, 0);
    frame->extents = Rect{0, 0, 24, 12};
    RefPtr<ImageZAR> ring = demo_map::picture(
        24, 12, white,
        [](int32_t x, int32_t y) {
            const float dx = (x + 0.5f - 12.0f) / 12.0f, dy = (y + 0.5f - 6.0f) / 6.0f;
            const float d = dx * dx + dy * dy;
            return d <= 1.0f && d >= 0.45f ? 255 : 0;
        },
        [](int32_t, int32_t) { return 15; });
    ring->setPalette(set->palette(0));
    frame->setLayer(0, ring.get(), 0, 0);
    circle->appendAnimationSet(set.get());
    circle->setStep(String("default"), 0, 0, 0);
    return spriteBytes(circle.get());
}

// A floor of the map view's floor tiles over [0, size) x [0, size) map
// units (a multiple of 8) of a map whose tile table is still empty.
inline void addFloor(MapManager& map, int32_t size) {
    for (int32_t i = 0; i < 4; ++i) map.addTile(String(map_view::kinds()[i].file));
    for (int32_t x = 0; x < size; x += 8)
        for (int32_t z = 0; z < size; z += 8) {
            MapRegion* region = map.regionAt(x >> 8, z >> 8);
            if (!region) continue;
            auto* o = new MapObjectCore();
            o->init(map_view::floorTile, map.tiles[map_view::floorTile], Integer3{x, 0, z}, 0, 0, 0);
            region->addObject(o);
        }
}

// The walker, the marker and the map view's tiles under the folder.
inline void writeFiles(const std::string& folder) {
    map_view::writeFiles(folder);
    demo_map::writeFile(folder + "/" + walkerName(), walkerBytes());
    demo_map::writeFile(folder + "/" + circleName(), circleBytes());
}

}  // namespace entity_scene
