#pragma once
// What the tests of the window of play share: the root window's pictures
// beside the play kit's art, and the generated map of the map view's kit
// in a play World, drawn by the software renderer on a display.
#include <array>
#include <string>

#include "game/world/world.h"
#include "map_view_kit.h"
#include "morvane/render/software/software_render.h"
#include "play_kit.h"
#include "tools/gui_data.h"
#include "tools/map_view.h"

namespace root_test {

// The status icon, the pause picture, the game bar and the end-turn panel,
// once per program.
inline void writeRootArt() {
    static const bool written = [] {
        const std::string folder = gui_test::dataFolder().path();
        for (const gui_data::Artwork& a : gui_data::programArtwork())
            for (const char* name : {"gui/back/warningbox", "gui/back/pause", "gui/back/game_bar_long",
                                     "gui/back/end_combat", "gui/btn/endtrn_", "gui/btn/endcbt_"})
                if (a.file.rfind(name, 0) == 0) game_widget_test::writeArtwork(folder, a);
        return true;
    }();
    (void)written;
}

// The map view kit's map in the World: floors over [-96, 96) squared map
// units, the render made for the display. The caller releases the render
// (after taking it off the map).
inline Render* buildMap(play_test::PlayWorld& play, Display* display, SoftwareRenderDevice& device) {
    World& world = *play.world;
    MapManager& map = world.map;
    map_view::writeFiles(play.kit->data.folder.path());
    std::array<uint32_t, 4> tiles{};
    for (int32_t k = 0; k < 4; ++k) tiles[size_t(k)] = map.addTile(String(map_view::kinds()[k].file));
    map_view_test::markKinds(map, tiles);
    const int32_t bounds[6] = {-512, 0, -512, 512, 0, 512};
    map.setScaledBounds(bounds);
    Render* render = device.createRender(display);
    map.setRender(render);
    const uint32_t floor = tiles[size_t(map_view::floorTile - 1)];
    for (int32_t x = -96; x < 96; x += 8)
        for (int32_t z = -96; z < 96; z += 8) {
            MapRegion* region = map.regionAt(x >> 8, z >> 8);
            if (!region) continue;
            auto* o = new MapObjectCore();
            o->init(uint16_t(floor), map.tiles[floor], Integer3{x, 0, z}, 0, 0, 0);
            region->addObject(o);
        }
    return render;
}

}  // namespace root_test
