#pragma once
// A generated map drawn by the map's own render passes, for the view's
// tests and benchmark: tile files whose pictures are the boxes they stand
// for (a floor, walls along x and z, roof slabs), a layered person sprite,
// a map of floors with roofed huts, entities that draw that sprite, point
// lights, and one frame of the map view (the passes, then the dirty part
// drawn into a screen image). Everything is made by the engine's own
// writers.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "morvane/core/rect_list.h"
#include "morvane/display/draw_context.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/string_file.h"
#include "morvane/image/image.h"
#include "morvane/image/image_zar.h"
#include "morvane/map/map_manager.h"
#include "morvane/map/map_region.h"
#include "morvane/map/map_render_info.h"
#include "morvane/map/tile.h"
#include "morvane/render/render.h"
#include "morvane/sprite/sprite_data.h"
#include "tools/demo_map.h"
#include "tools/map_scene.h"
#include "tools/tile_file.h"
#include "tools/tool_files.h"

namespace map_view {

using demo_map::rgb;

// The tile kinds, numbered in the map's table as listed (from 1).
struct Kind {
    const char* file;
    uint8_t size[3];
    Color colour;
    uint8_t byteA;  // 1: a roof
};
enum { floorTile = 1, wallXTile, wallZTile, roofTile };
inline const Kind* kinds() {
    static const Kind k[4] = {
        {"tiles/view_floor.til", {8, 1, 8}, rgb(90, 150, 60), 0},
        {"tiles/view_wall_x.til", {8, 24, 1}, rgb(160, 160, 170), 0},
        {"tiles/view_wall_z.til", {1, 24, 8}, rgb(160, 160, 170), 0},
        {"tiles/view_roof.til", {8, 2, 8}, rgb(190, 60, 40), 1},
    };
    return k;
}
inline const char* personFile() { return "sprites/view_person.spr"; }
const Color background = rgb(16, 24, 40);

// Which face of a box of size (w, h, d) a picture pixel shows, relative to
// the projected low corner: 3 top, 2 the face along x (z = z0), 1 the face
// along z (x = x0), 0 none.
inline int32_t boxFace(float px, float py, int32_t w, int32_t h, int32_t d) {
    auto at = [](float x, float y, float z) { return std::pair<float, float>{6 * (x - z), -3 * (x + z) - 7.5f * y}; };
    auto inside = [&](std::pair<float, float> q[4]) {
        int32_t sign = 0;
        for (int i = 0; i < 4; ++i) {
            const auto& a = q[i];
            const auto& b = q[(i + 1) % 4];
            const float cross = (b.first - a.first) * (py - a.second) - (b.second - a.second) * (px - a.first);
            const int32_t s = cross > 0 ? 1 : cross < 0 ? -1 : 0;
            if (s == 0) continue;
            if (sign == 0) sign = s;
            if (s != sign) return false;
        }
        return true;
    };
    const float W = float(w), H = float(h), D = float(d);
    std::pair<float, float> top[4] = {at(0, H, 0), at(W, H, 0), at(W, H, D), at(0, H, D)};
    std::pair<float, float> alongX[4] = {at(0, 0, 0), at(W, 0, 0), at(W, H, 0), at(0, H, 0)};
    std::pair<float, float> alongZ[4] = {at(0, 0, 0), at(0, 0, D), at(0, H, D), at(0, H, 0)};
    if (inside(top)) return 3;
    if (inside(alongX)) return 2;
    if (inside(alongZ)) return 1;
    return 0;
}

// The ".til" file of a kind: its "<tile>" record, sized and anchored as
// map_scene's box tiles are, and its picture.
inline std::string tileFile(const Kind& k) {
    const int32_t w = k.size[0], h = k.size[1], d = k.size[2];
    RefPtr<Tile> tile = map_scene::boxTile(MapBox{0, 0, 0, w, h, d});
    tile->byteA = k.byteA;
    const Rect r = map_scene::boxPicture(w, h, d);
    const std::vector<Color> colours = demo_map::shades(k.colour);
    auto face = [&](int32_t x, int32_t y) { return boxFace(float(x + r.left) + 0.5f, float(y + r.top) + 0.5f, w, h, d); };
    RefPtr<ImageZAR> image = demo_map::picture(
        r.width(), r.height(), colours, [&](int32_t x, int32_t y) { return face(x, y) ? 255 : 0; },
        [&](int32_t x, int32_t y) { return face(x, y) * 4 + ((x / 3 + y / 2) & 1); });
    RefPtr<TileData> data(new TileData(image.get(), Point{0, 0}));
    return tile_file::bytes(*tile, *data);
}

// The person: one frame, one direction, three layers (body, head, a
// sash), placed from the frame's top-left corner; the frame stands on its
// foot at (0, 0).
inline const Rect personExtent{-8, -36, 8, 0};

inline std::string personFileBytes() {
    RefPtr<Sprite> person(new Sprite(personFile()));
    RefPtr<SpriteAnimation> set(new SpriteAnimation);
    set->setFrameCount(1, 1);
    SpriteFrame* frame = set->frame(0, 0);
    frame->extents = personExtent;
    struct Part {
        int32_t layer, x, y, w, h;
    } parts[3] = {{0, 1, 8, 14, 28}, {1, 4, 0, 8, 9}, {3, 2, 18, 12, 4}};
    for (const Part& p : parts) {
        set->palette(p.layer)->setColors(demo_map::shades(demo_map::layerColour(p.layer)));
        RefPtr<ImageZAR> image = demo_map::picture(
            p.w, p.h, demo_map::shades(demo_map::layerColour(p.layer)),
            [&](int32_t x, int32_t y) { return demo_map::ellipseCover(x, y, p.w, p.h); },
            [](int32_t x, int32_t y) { return 15 - (x + y) % 5; });
        image->setPalette(set->palette(p.layer));
        frame->setLayer(p.layer, image.get(), p.x, p.y);
    }
    person->appendAnimationSet(set.get());
    RefPtr<StringFile> file(new StringFile);
    {
        BOStream out(file.get());
        person->write(out);
    }
    return tool_files::bytesOf(file.get());
}

// Writes the tile files and the person under the folder.
inline void writeFiles(const std::string& folder) {
    for (int32_t i = 0; i < 4; ++i) tool_files::writeFile(folder + "/" + kinds()[i].file, tileFile(kinds()[i]));
    tool_files::writeFile(folder + "/" + personFile(), personFileBytes());
}

// An entity showing the person: it fills the sprite fields of the record
// the render pass hands it, as the game's entities do.
class Person : public MapEntity {
public:
    explicit Person(uint16_t sprite_) : sprite(sprite_) { spriteExtent = personExtent; }
    void draw(Render* render, EntityDrawRecord& record) override {
        if (!sprite || record.outlinePass) return;
        record.sprite = sprite;
        render->drawSprite(record);
    }
    float pickTest(Render* render, const Point& point) override {
        SpriteDrawRequest r;
        r.sprite = sprite;
        return render->spriteHitTest(r, point);
    }
    uint16_t sprite = 0;
};

// A point light fading to nothing at its radius.
class Lamp : public MapEntity {
public:
    Vec3& lightAt(Vec3& out, const Vec3&, float d2) override {
        out = colour * std::max(0.0f, 1.0f - d2 / radius2);
        return out;
    }
    float lightRadiusSquared() const override { return radius2; }
    Vec3 colour{0.9f, 0.8f, 0.5f};
    float radius2 = 100.0f;
};

class Lamps : public MapLightManager {
public:
    void collectLights(Render*, std::vector<MapEntity*>& out, uint32_t) override {
        for (const auto& l : lamps) out.push_back(l.get());
    }
    std::vector<std::unique_ptr<Lamp>> lamps;
};

// A map and what stands on it.
struct Scene {
    MapManager map;
    std::vector<std::unique_ptr<Person>> people;
    Lamps lamps;
    uint16_t person = 0;

    // A map of columns x rows regions; the tile table from the written files
    // (the file manager must search their folder).
    void create(int32_t columns, int32_t rows) {
        map.create(MapBox{0, 0, 0, columns * 256, 0, rows * 256});
        for (int32_t i = 0; i < 4; ++i) map.addTile(String(kinds()[i].file));
        person = map.getSpriteIndex(String(personFile()));
    }
    MapObjectCore* place(uint16_t tile, int32_t x, int32_t y, int32_t z, int16_t group = 0) {
        MapRegion* region = map.regionAt(x >> 8, z >> 8);
        if (!region) return nullptr;
        auto* o = new MapObjectCore();
        o->init(tile, map.tiles[tile], Integer3{x, y, z}, 0, 0, 0);
        o->group = group;
        region->addObject(o);
        return o;
    }
    // Floor tiles over the square [x0, x1) x [z0, z1) (multiples of 8).
    void floor(int32_t x0, int32_t z0, int32_t x1, int32_t z1) {
        for (int32_t x = x0; x < x1; x += 8)
            for (int32_t z = z0; z < z1; z += 8) place(floorTile, x, 0, z);
    }
    // A hut over [x0, x0 + size) x [z0, z0 + size) (multiples of 8): walls
    // 24 high with a doorway in the front wall along x, and roof slabs on
    // them in a new group, which pops when the view's focus is inside.
    int16_t hut(int32_t x0, int32_t z0, int32_t size) {
        const int16_t group = int16_t(std::max<size_t>(map.groups.size(), 1));
        if (map.groups.empty()) {
            map.groups.resize(1);
            map.groups[0].name = String("Defualt Group");
        }
        map.groups.emplace_back();
        map.groups.back().name = String(("g" + std::to_string(group)).c_str());
        map.groupVisible.assign(map.groups.size(), 0);
        for (int32_t s = 0; s < size; s += 8) {
            if (s != size / 2 - 8 && s != size / 2) place(wallXTile, x0 + s, 1, z0);  // the doorway
            place(wallXTile, x0 + s, 1, z0 + size - 1);
            place(wallZTile, x0, 1, z0 + s);
            place(wallZTile, x0 + size - 1, 1, z0 + s);
        }
        for (int32_t x = x0; x < x0 + size; x += 8)
            for (int32_t z = z0; z < z0 + size; z += 8) place(roofTile, x, 25, z, group);
        return group;
    }
    Person* addPerson(const Vec3& at) {
        auto p = std::make_unique<Person>(person);
        p->position = at;
        const int32_t x = truncToInt32(at.x * 4), y = truncToInt32(at.y * 4), z = truncToInt32(at.z * 4);
        p->bounds = MapBox{x - 2, y, z - 2, x + 2, y + 12, z + 2};
        p->updateScreenBox();
        map.setEntityFootprint(p.get(), p->bounds);
        people.push_back(std::move(p));
        return people.back().get();
    }
    Lamp* addLamp(const Vec3& at, float radius) {
        lamps.lamps.push_back(std::make_unique<Lamp>());
        lamps.lamps.back()->position = at;
        lamps.lamps.back()->radius2 = radius * radius;
        return lamps.lamps.back().get();
    }
};

// One frame of the map view into the screen image: the pre-render pass,
// then the dirty part (or all of it) cleared and drawn in depth order.
inline void drawFrame(Scene& scene, Render* render, Image* screen, int32_t lightVersion, bool whole = false) {
    MapManager& map = scene.map;
    map.preRender(render, nullptr, lightVersion, &scene.lamps, nullptr);
    RectList clip;
    if (whole)
        clip.add(Rect{0, 0, screen->width(), screen->height()});
    else
        clip = map.dirtyRects;
    map.dirtyRects.clear();
    {
        PixelAccess access(screen);
        for (const Rect& r : clip) screen->rect(r, background, true, nullptr);
    }
    DrawContext context(screen, clip, Point{0, 0});
    render->setDrawContext(&context);
    render->beginMapFrame();
    map.render(render, nullptr);
    render->endMapFrame();
    render->setDrawContext(nullptr);
}

}  // namespace map_view
