#pragma once
// The map view's kit over the play kit: the generated map of
// tools/map_view.h (floors, walls along x and z standing upright, roofs)
// in the play World's map, drawn by the software renderer on the kit's
// memory display, the map view filling the screen above the game bar, and
// the members placed on it.
#include <array>
#include <memory>
#include <string>

#include "play/gui/wgame_world.h"
#include "morvane/render/software/software_render.h"
#include "play_kit.h"
#include "tools/map_view.h"

namespace map_view_test {

// Marks the generated kinds as the view reads them: a floor kind on the
// floor (kind 3; the roof's mark 1 is a floor kind too) and the upright
// bit on the walls.
inline void markKinds(MapManager& map, const std::array<uint32_t, 4>& index) {
    for (int32_t k = 0; k < 4; ++k) {
        map.loadTile(index[size_t(k)]);
        Tile* t = map.tiles[index[size_t(k)]];
        if (!t) continue;
        if (k + 1 == map_view::floorTile) t->byteA = 3;
        if (k + 1 == map_view::wallXTile || k + 1 == map_view::wallZTile) t->flags |= 0x10;
    }
}

// The generated map in the play World's map: the tiles written into the
// World's folder (already on the search path) and added with their kinds
// marked, the bounds, and floors over [-96, 96) squared map units.
inline void buildMap(MapManager& map, const std::string& folder, std::array<uint32_t, 4>& tiles) {
    map_view::writeFiles(folder);
    for (int32_t k = 0; k < 4; ++k) tiles[size_t(k)] = map.addTile(String(map_view::kinds()[k].file));
    markKinds(map, tiles);
    const int32_t bounds[6] = {-512, 0, -512, 512, 0, 512};
    map.setScaledBounds(bounds);
}

// A tile of the generated kind (1 to 4) at a map point.
inline MapObjectCore* placeTile(MapManager& map, const std::array<uint32_t, 4>& tiles, int32_t kind, int32_t x,
                                int32_t y, int32_t z) {
    MapRegion* region = map.regionAt(x >> 8, z >> 8);
    if (!region) return nullptr;
    const uint32_t index = tiles[size_t(kind - 1)];
    auto* o = new MapObjectCore();
    o->init(uint16_t(index), map.tiles[index], Integer3{x, y, z}, 0, 0, 0);
    region->addObject(o);
    return o;
}

inline void placeFloor(MapManager& map, const std::array<uint32_t, 4>& tiles) {
    for (int32_t x = -96; x < 96; x += 8)
        for (int32_t z = -96; z < 96; z += 8) placeTile(map, tiles, map_view::floorTile, x, 0, z);
}

// The window point (view at the screen's top left) of the entity's last
// drawn picture nearest its middle where the picture is opaque enough to be
// picked; (-1, -1) when it was not drawn.
inline Point opaquePoint(Entity* e, Render* render) {
    if (!e->renderInfo) return Point{-1, -1};
    const Rect r = e->renderInfo->screenRect;
    const Point off = render->viewOffset();
    Point best{(r.left + r.right) / 2 + off.x, (r.top + r.bottom) / 2 + off.y};
    int64_t bestD = -1;
    for (int32_t y = 0; y < r.height(); ++y)
        for (int32_t x = 0; x < r.width(); ++x) {
            if (e->pickTest(render, Point{x, y}) <= MapRenderer::pickAlpha) continue;
            const int64_t dx = 2 * x - r.width(), dy = 2 * y - r.height();
            if (bestD >= 0 && dx * dx + dy * dy >= bestD) continue;
            bestD = dx * dx + dy * dy;
            best = Point{r.left + x + off.x, r.top + y + off.y};
        }
    return best;
}

// The map's pick set to the 2 x 2 pixels at the window point (view at the
// screen's top left), as the pointer resting there sets it in a frame.
inline void pickAt(World& world, Render* render, Point at) {
    const Point off = render->viewOffset();
    world.map.pickRect = Rect{at.x - off.x, at.y - off.y, at.x - off.x + 2, at.y - off.y + 2};
}

class MapViewTest : public play_test::PlayTest {
protected:
    static constexpr int32_t viewWidth = 800, viewHeight = 472;

    void SetUp() override {
        play_test::PlayTest::SetUp();
        MapManager& map = world->map;
        buildMap(map, play->kit->data.folder.path(), tiles);
        render = device.createRender(display.get());
        map.setRender(render);
        placeFloor(map, tiles);
        view = new WGameWorld(manager, &game->client, Rect{0, 0, viewWidth, viewHeight});
        view->setCamera(Vec3{0.0f, 0.0f, 0.0f});
    }
    void TearDown() override {
        if (world) world->map.setRender(nullptr);
        if (render) render->release();
        render = nullptr;
        play_test::PlayTest::TearDown();
    }

    MapObjectCore* place(int32_t kind, int32_t x, int32_t y, int32_t z) {
        return placeTile(world->map, tiles, kind, x, y, z);
    }
    // A living selected-or-not actor of the player at (x, z) (world units).
    Actor* member(float x, float z, bool selected = true, int32_t player = 1) {
        Actor* a = play->actor(player, x, z);
        if (a) a->selected = selected ? 1 : 0;
        return a;
    }
    // The view's pointer at a window point, with frames for the pick.
    void pointAt(const Point& p, uint16_t modifiers = 0) {
        view->onMouseMove(p, modifiers);
        frame();
        frame();
    }

    SoftwareRenderDevice device;
    Render* render = nullptr;
    WGameWorld* view = nullptr;
    std::array<uint32_t, 4> tiles{};
};

}  // namespace map_view_test
