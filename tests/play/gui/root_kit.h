#pragma once
// What the tests of the window of play share: the root window's pictures
// beside the play kit's art, and the generated map of the map view's kit
// in a play World, drawn by the software renderer on a display.
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "front/menu_state.h"
#include "play/gui/wgame_main.h"
#include "model/world/world-file.h"
#include "model/script/interface_events.h"

#include "model/world/world.h"
#include "map_view_kit.h"
#include "morvane/display/draw_context.h"
#include "morvane/render/software/software_render.h"
#include "play_kit.h"
#include "tools/gui_data.h"
#include "tools/map_view.h"
#include "support/memory_display.h"

namespace root_test {

// The status icon, the pause picture, the game bar, the end-turn panel,
// the speech and tutorial boxes and the in-game menu, once per program.
inline void writeRootArt() {
    static const bool written = [] {
        const std::string folder = gui_test::dataFolder().path();
        gui_data::writeArtworkStarting(folder, {"gui/back/warningbox", "gui/back/pause", "gui/back/game_bar_long",
                                                "gui/back/end_combat", "gui/btn/endtrn_", "gui/btn/endcbt_",
                                                "gui/back/speech", "gui/back/tutor", "gui/back/menu"});
        return true;
    }();
    (void)written;
}

// The game bar's switches, toggles, squad buttons and accuracy popup, once
// per program.
inline void writeBarArt() {
    static const bool written = [] {
        gui_data::writeArtworkStarting(gui_test::dataFolder().path(),
                                       {"gui/btn/gbar_std_", "gui/btn/stand_", "gui/btn/crouch_", "gui/btn/prone_",
                                        "gui/btn/sentry", "gui/btn/map_", "gui/btn/text_", "gui/misc/ap_dot_",
                                        "gui/btn/squad_", "gui/back/accuracy"});
        return true;
    }();
    (void)written;
}

// A scene of play starts clean: the art written, the process-wide state
// of play, of the root window and of the interface events reset.
inline void resetPlayScene() {
    play_test::writePlayArt();
    writeRootArt();
    play_test::resetPlayState();
    WGameMain::resetProcessState();
    resetInterfaceEvents();
}

// The play's data mounted, and a user folder of its own as the program's;
// that folder.
inline std::string mountPlayScene(play_test::PlayWorld& play) {
    play.mount(gui_test::dataFolder().path());
    const std::string user = play.kit->data.folder.path() + "/user";
    std::filesystem::create_directories(user);
    setenv("ZEM_USER_DIR", user.c_str(), 1);
    return user;
}

// The window of play drawn afresh, whole, on a memory display of its size.
inline RefPtr<MemoryDisplay> drawnWhole(WGameMain* root, const Rect& screen) {
    RefPtr<MemoryDisplay> memory(new MemoryDisplay(screen.width(), screen.height()));
    RectList all;
    all.add(screen);
    DrawContext dc(memory->screenImage(), all, Point{0, 0});
    root->drawTree(dc);
    return memory;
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

// The root window over the map view's kit at 800 x 600 (or the size a
// subclass sets); the user folder under the kit's data folder.
class RootTest : public map_view_test::MapViewTest {
protected:
    void SetUp() override {
        MapViewTest::SetUp();
        root_test::writeRootArt();
        // The root window makes its own map view.
        delete view;
        view = nullptr;
        WGameMain::resetProcessState();
        resetInterfaceEvents();
        resetMenuState();
        user = play->kit->data.folder.path() + "/user";
        std::filesystem::create_directories(user);
        setenv("ZEM_USER_DIR", user.c_str(), 1);
        gui_test::dataFolder();
    }
    void TearDown() override {
        if (named_) worldFileName = oldWorldFile_;
        unsetenv("ZEM_USER_DIR");
        MapViewTest::TearDown();
        WGameMain::resetProcessState();
        resetInterfaceEvents();
        resetMenuState();
    }

    WGameMain* open() {
        root = new WGameMain(manager, &game->client);
        return root;
    }
    // Past the quick-save lockout of construction.
    void pastLockout() {
        gui_test::clockMs() += 150;
        frame();
    }
    // The records sent, their type-29 ones as (code, argument).
    std::vector<std::pair<uint32_t, uint32_t>> interfaceRecords(std::vector<CommandRecord>* all = nullptr) {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const CommandRecord& r : receivedRecords()) {
            if (all) all->push_back(r);
            if (r.type == CommandRecord::InterfaceEvent)
                out.emplace_back(InterfaceEvent::code(r.value()), InterfaceEvent::argument(r.value()));
        }
        return out;
    }
    std::string savePath() const { return user + "/user/save/quick_save.sav"; }
    // A quick save loads only when the mission it names is in the data: the
    // World's file name, a mission file of the kit's data, for saves to name.
    // The name goes back at the tear-down.
    void nameSavedMission() {
        if (!named_) oldWorldFile_ = worldFileName;
        named_ = true;
        // A quick load reads the whole save, the mission's map first: the
        // mission is this World's, written over the placeholder (which puts
        // it in the kit's data folder).
        play->kit->data.write("missions/root.mis", "a mission");
        if (world) world->save(String("missions/root.mis"), nullptr, false, nullptr);
        worldFileName = String("missions/root.mis");
    }

    WGameMain* root = nullptr;
    std::string user;

private:
    String oldWorldFile_;
    bool named_ = false;
};

}  // namespace root_test
