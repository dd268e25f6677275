#pragma once
// The map view's kit over the play kit: the generated map of
// tools/map_view.h (floors, walls along x and z standing upright, roofs)
// in the play World's map, drawn by the software renderer on the kit's
// memory display, the map view filling the screen above the game bar, and
// the members placed on it.
#include <array>
#include <memory>

#include "game/gui/wgame_world.h"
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

class MapViewTest : public play_test::PlayTest {
protected:
    static constexpr int32_t viewWidth = 800, viewHeight = 472;

    void SetUp() override {
        play_test::PlayTest::SetUp();
        MapManager& map = world->map;
        map_view::writeFiles(play->kit->data.folder.path());
        for (int32_t k = 0; k < 4; ++k) tiles[size_t(k)] = map.addTile(String(map_view::kinds()[k].file));
        markKinds(map, tiles);
        const int32_t bounds[6] = {-512, 0, -512, 512, 0, 512};
        map.setScaledBounds(bounds);
        render = device.createRender(display.get());
        map.setRender(render);
        // Floors over [-96, 96) squared map units, a wall along x at z = 48.
        for (int32_t x = -96; x < 96; x += 8)
            for (int32_t z = -96; z < 96; z += 8) place(map_view::floorTile, x, 0, z);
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
        MapManager& map = world->map;
        MapRegion* region = map.regionAt(x >> 8, z >> 8);
        if (!region) return nullptr;
        const uint32_t index = tiles[size_t(kind - 1)];
        auto* o = new MapObjectCore();
        o->init(uint16_t(index), map.tiles[index], Integer3{x, y, z}, 0, 0, 0);
        region->addObject(o);
        return o;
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
