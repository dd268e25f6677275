#pragma once
// The window of play of the GUI pane benchmarks on a 1024 x 768 screen in
// memory: the GUI data with the benchmark's artwork, and a cleared World
// over a 512-unit map whose player 1 is the client's, in squad mode. The
// benchmark makes its actors, then opens `root` over the screen; the scene
// deletes it.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "bench/gui_screen.h"
#include "play/gui/wgame_main.h"
#include "model/net/client.h"
#include "model/world/world.h"
#include "morvane/time/time_manager.h"

namespace bench {

struct SquadScreen {
    static constexpr int32_t width = 1024, height = 768;

    // `artwork`: the pictures beyond the widget set's, by file name start.
    explicit SquadScreen(std::initializer_list<const char*> artwork)
        : data([artwork](const std::string& folder) { gui_data::writeArtworkStarting(folder, artwork); }) {
        createManager(timeManager);
        theWorld = &world;
        world.clear();
        world.map.create(MapBox{0, 0, 0, 512, 256, 512});
        world.players.resize(2);
        client.playerId = 1;
        world.players[1].playerId = 1;
        world.players[1].setSquadMode();
    }
    ~SquadScreen() {
        delete root;
        theWorld = nullptr;
    }
    SquadScreen(const SquadScreen&) = delete;
    SquadScreen& operator=(const SquadScreen&) = delete;

    GuiData data;
    EventScope events;
    MemoryScreen screen{width, height};
    World world;
    Client client;
    WGameMain* root = nullptr;
};

}  // namespace bench
