#pragma once
// The minimap's kit over the play kit: the markers' artwork in the GUI data,
// flat tile kinds of the map view's generated tiles with a chosen kind
// byte, and the picture drawn in memory straight from the minimap's rules
// (footprints, tinted markers, the view outline, the scan lines) from the
// World's own objects, without the minimap's search.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/play/widgets/game_widget_kit.h"
#include "model/entity/entity.h"
#include "play/gui/wmap_window.h"
#include "play/gui/wminimap.h"
#include "model/world/world.h"
#include "tests/morvane/gui/gui_kit.h"
#include "morvane/gui/gui_image.h"
#include "morvane/image/image_32.h"
#include "morvane/map/map_region.h"
#include "morvane/map/tile.h"
#include "morvane/render/render.h"
#include "tools/gui_data.h"
#include "tools/map_view.h"
#include "tools/tool_files.h"

namespace minimap_test {

// The three markers in the GUI kit's data folder, once per program.
inline void writeMarkerArt() {
    static const bool written = [] {
        const std::string folder = gui_test::dataFolder().path();
        gui_data::writeArtworkStarting(folder, {"gui/misc/mmap/"});
        return true;
    }();
    (void)written;
}

// A flat 8 x 1 x 8 tile whose record has the kind byte, written into the
// folder (on the search path) and added to the map's table, loaded.
inline uint32_t addFlatKind(MapManager& map, const std::string& folder, uint8_t kind) {
    static std::vector<std::string> names;
    names.push_back("tiles/minimap_kind" + std::to_string(kind) + ".til");
    const map_view::Kind k{names.back().c_str(), {8, 1, 8}, map_view::rgb(120, 120, 120), kind};
    tool_files::writeFile(folder + "/" + k.file, map_view::tileFile(k));
    const uint32_t index = map.addTile(String(k.file));
    map.loadTile(index);
    return index;
}

// A placed tile object of the table's index with its low corner at the point.
inline MapObjectCore* placeAt(MapManager& map, uint32_t index, int32_t x, int32_t y, int32_t z) {
    MapRegion* region = map.regionAt(x >> 8, z >> 8);
    if (!region) return nullptr;
    auto* o = new MapObjectCore();
    o->init(uint16_t(index), map.tiles[index], Integer3{x, y, z}, 0, 0, 0);
    region->addObject(o);
    return o;
}

// What the picture should show, from the rules alone.
struct Rules {
    Size size{214, 100};
    float scale = 0.5f;
    Integer3 centre;
    EntityHandle reference;

    MapBox view() const {
        const int32_t hx = int32_t(float(size.width / 2) / scale), hz = int32_t(float(size.height / 2) / scale);
        return MapBox{centre.x - hx, centre.y - 1, centre.z - hz, centre.x + hx, centre.y + 5, centre.z + hz};
    }
    // px0 = trunc((min x - x0) s), px1 = trunc((max x - min x) s + px0),
    // one wider when equal; rows the same way, counted from the bottom.
    Rect footprint(const MapBox& b) const {
        const MapBox v = view();
        const int32_t px0 = int32_t(float(b.x0 - v.x0) * scale);
        int32_t px1 = int32_t(float(b.x1 - b.x0) * scale + float(px0));
        if (px1 == px0) ++px1;
        const int32_t pz0 = int32_t(float(b.z0 - v.z0) * scale);
        int32_t pz1 = int32_t(float(b.z1 - b.z0) * scale + float(pz0));
        if (pz1 == pz0) ++pz1;
        return Rect{px0, size.height - pz1, px1, size.height - pz0};
    }
    static Point middle(const Rect& r) { return Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    // A map point on the picture (x, z), as footprints, rings and clicks
    // place it.
    Point pixel(int32_t x, int32_t z) const {
        const MapBox v = view();
        return Point{int32_t(float(x - v.x0) * scale), size.height - int32_t(float(z - v.z0) * scale)};
    }
    static bool overlaps(const MapBox& a, const MapBox& b) {
        return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1 && a.z0 < b.z1 && b.z0 < a.z1;
    }
    static Color tileColour(uint8_t kind) {
        if (kind == 0) return Color::green;
        if (kind == 3) return Color::yellow;
        return Color{0, 100, 0, 255};
    }
    // The marker's tint, or false when the actor is not drawn.
    bool tint(World& world, Entity& e, Vec3& out) const {
        if (!e.isActor() || !e.isAlive()) return false;
        out = Vec3{1.0f, 1.0f, 1.0f};
        if (e.relationTo(reference) > 0) return true;
        if (e.isConcealed()) return false;
        EntityHandle r = reference;
        Entity* self = world.entityFromHandle(r);
        Player* p = r.isNull() ? nullptr : world.player(self->playerIndex);
        const int32_t seen = p ? p->canSeeEntity(e.selfHandle, true) : 0;
        if (seen == 1 && e.relationTo(reference) < 0) out = Vec3{1.0f, 0.0f, 0.0f};
        if (seen == 2) out = Vec3{0.5f, 0.5f, 0.5f};
        return seen == 1 || seen == 2;
    }

    // The picture: black; every placed tile of the viewed floor by kind,
    // lowest top first; every living actor standing over the view box by
    // what the reference actor's side knows, on or off the floor; the map
    // view's screen rectangle at the centre's height in blue; even rows
    // darkened.
    RefPtr<Image32> picture(World& world, WMapWindow& mapView) const {
        RefPtr<Image32> out(Image32::create(size));
        out->rect(Rect{0, 0, size.width, size.height}, Color::black, true, nullptr);
        MapManager& map = world.map;
        const MapBox v = view();
        // Lowest top first: seen from above the taller tile shows.
        std::vector<MapObjectCore*> shown;
        for (int32_t col = map.gridX0; col < map.gridX1; ++col)
            for (int32_t row = map.gridZ0; row < map.gridZ1; ++row) {
                MapRegion* region = map.regionAt(col, row);
                if (!region) continue;
                for (MapObjectCore* o : region->objects)
                    if (o->isTileObject() && !(o->tileFlags & 0x1) && overlaps(o->bounds, v)) shown.push_back(o);
            }
        std::stable_sort(shown.begin(), shown.end(),
                         [](const MapObjectCore* a, const MapObjectCore* b) { return a->bounds.y1 < b->bounds.y1; });
        for (MapObjectCore* o : shown) {
            const Tile* t = o->tileIndex < map.tiles.size() ? map.tiles[o->tileIndex] : nullptr;
            const uint8_t kind = t ? t->byteA : 0;
            if (kind != 1) out->rect(footprint(o->bounds), tileColour(kind), true, nullptr);
        }
        RefPtr<ImageZAR> on = cachedGuiImage(String("gui/misc/mmap/circle1"));
        RefPtr<ImageZAR> off = cachedGuiImage(String("gui/misc/mmap/circle5"));
        for (const auto& slot : world.entityTable) {
            Entity* e = slot.entity;
            if (!e || e == world.nullEntity) continue;
            const MapBox& b = e->bounds;
            if (!(b.x0 < v.x1 && v.x0 < b.x1 && b.z0 < v.z1 && v.z0 < b.z1)) continue;
            Vec3 colour;
            if (!tint(world, *e, colour)) continue;
            ImageZAR* marker = (overlaps(b, v) ? on : off).get();
            marker->palette()->setTint(colour);
            const Point c = middle(footprint(b));
            marker->copyTo(out.get(), Point{c.x - marker->width() / 2, c.y - marker->height() / 2}, nullptr, nullptr);
            marker->palette()->setTint(Vec3{1.0f, 1.0f, 1.0f});
        }
        // The outline: the view's corners on the plane at the centre's
        // height, x to the right and z up from the picture's middle.
        Point off2{0, 0};
        if (Render* r = map.render()) off2 = r->viewOffset();
        auto corner = [&](int32_t x, int32_t y) {
            const Integer3 p = map.projection.screenToWorld(Point{x - off2.x, y - off2.y}, centre.y);
            return Point{int32_t(float(p.x - centre.x) * scale + float(size.width / 2)),
                         int32_t(float(size.height / 2) - float(p.z - centre.z) * scale)};
        };
        const int32_t w = mapView.width(), h = mapView.height();
        const Point corners[4] = {corner(0, 0), corner(0, h), corner(w, h), corner(w, 0)};
        for (int32_t i = 0; i < 4; ++i) out->line(corners[i], corners[(i + 1) % 4], WMinimap::outlineColour, nullptr);
        for (int32_t y = 0; y < size.height; y += 2)
            out->rect(Rect{0, y, size.width, y + 1}, Color{0, 0, 0, 100}, true, nullptr);
        return out;
    }
};

// Pixels of two images of one size that differ, with the first few named.
inline int32_t differences(Image* got, Image* want, std::string* first = nullptr) {
    int32_t n = 0;
    for (int32_t y = 0; y < want->height(); ++y)
        for (int32_t x = 0; x < want->width(); ++x) {
            const Color a = got->pixelAt(Point{x, y}), b = want->pixelAt(Point{x, y});
            if (a.r == b.r && a.g == b.g && a.b == b.b) continue;
            if (first && n < 4)
                *first += "(" + std::to_string(x) + "," + std::to_string(y) + ") " + std::to_string(a.r) + "/" +
                          std::to_string(a.g) + "/" + std::to_string(a.b) + " want " + std::to_string(b.r) + "/" +
                          std::to_string(b.g) + "/" + std::to_string(b.b) + "; ";
            ++n;
        }
    return n;
}

}  // namespace minimap_test
