// The character screen open in play: one frame of the window of play (the
// screen's tick, the portrait timer's update of the six members and the
// redraw of what changed) with the review of a member whose character does
// not change, beside the same frame of the same window of play without the
// screen, in the same run; reported per frame and as the difference.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/gui_screen.h"
#include "model/core/game_data.h"
#include "model/entity/actor/actor.h"
#include "play/gui/wgame_main.h"
#include "model/net/client.h"
#include "model/world/world.h"
#include "morvane/time/time_manager.h"
#include "play/gui/wcharacter.h"

namespace bench_character_screen {

constexpr int32_t kWidth = 800, kHeight = 600;
const char* const memberNames[WCharacter::portraitCount] = {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot"};

// Members are built in declaration order, so the artwork is written before the screen, the World
// and the client come up. root is the exception: the constructor's body makes it last, when the
// World already holds the six members, and the destructor's body deletes it while everything it
// uses still stands.
struct Scene {
    bench::GuiData data{[](const std::string& folder) {
        gui_data::writeArtworkStarting(folder, {"gui/back/CharReview", "gui/back/game_bar_long", "gui/btn/",
                                                "gui/font/spin"});
        for (const char* name : memberNames)
            gui_data::writeArtwork(folder, gui_data::portraitArtwork(std::string("gui/char/") + name + ".zar", name,
                                                                     WPortrait::portraitWidth,
                                                                     WPortrait::portraitHeight));
    }};
    bench::EventScope events;
    bench::MemoryScreen screen{kWidth, kHeight};
    World world;
    Client client;
    WGameMain* root = nullptr;

    Scene() {
        createManager(timeManager);
        gameData.readBuiltInRaces();
        // Sized from the race names, so this has to follow the line that reads the races.
        gameData.baseStats.resize(gameData.raceNames.size());
        theWorld = &world;
        world.clear();
        world.map.create(MapBox{0, 0, 0, 256, 256, 256});
        // Players are addressed by id: the client plays as 1, so two slots are needed and slot 0
        // gets no members here.
        world.players.resize(2);
        client.playerId = 1;
        world.players[1].playerId = 1;
        for (int32_t i = 0; i < WCharacter::portraitCount; ++i) {
            Actor* a = Actor::create();
            a->displayName = String(memberNames[i]);
            a->attributes.initForRace(String("ZEM"));
            a->attributes.update();
            a->status_.hitPoints = 10;
            a->playerIndex = 1;
            a->selected = i == 0 ? 1 : 0;
            world.players[1].members.push_back(a->selfHandle);
        }
        root = new WGameMain(screen.manager, &client);
        // Three untimed frames run here, so that the first ticks and redraws of the new windows do
        // not fall in a timed loop.
        for (int i = 0; i < 3; ++i) frame();
    }
    ~Scene() {
        // The windows go first, while theWorld still points at a live World; screen, client and
        // world are destroyed only after this body.
        delete root;
        theWorld = nullptr;
    }

    // Null while the dialog slot is empty or holds another type, so callers must test the result.
    WCharacter* character() const { return dynamic_cast<WCharacter*>(root->dialogs().character); }
    // As the application's frame, the portrait timer's update with it.
    void frame() {
        screen.manager->deleteWindows();
        screen.manager->tick();
        // Asked after the tick, so a screen the tick opened or closed is taken as it now stands.
        // Without a screen the portrait update is left out, which makes it part of the measured
        // difference.
        if (WCharacter* c = character()) c->updatePortraits();
        screen.manager->refresh();
    }
    void setMode(int32_t mode) {
        // Both benchmarks share one scene, so either may find the mode the other left. Only a real
        // change costs the three settling frames.
        if (root->mode() == mode) return;
        root->setMode(mode);
        for (int i = 0; i < 3; ++i) frame();
    }
};

// Built at the first call, which both benchmarks make before their timed loop.
Scene& scene() {
    static Scene s;
    return s;
}

void BM_FrameWithoutScreen(benchmark::State& state) {
    Scene& s = scene();
    s.setMode(WGameMain::noDialog);
    for (auto _ : state) s.frame();
}

void BM_FrameWithScreen(benchmark::State& state) {
    Scene& s = scene();
    s.setMode(WGameMain::characterMode);
    // Without this check a screen that failed to open would be timed as a plain frame, and the
    // reported difference would be close to nothing.
    if (!s.character()) state.SkipWithError("the character screen did not open");
    for (auto _ : state) s.frame();
}

}  // namespace bench_character_screen

ZEM_BENCH_PROGRAM(character_screen)(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"BM_FrameWithoutScreen", BM_FrameWithoutScreen},
                                                {"BM_FrameWithScreen", BM_FrameWithScreen}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        const auto without = bench::median(times, "BM_FrameWithoutScreen");
        const auto with = bench::median(times, "BM_FrameWithScreen");
        // Medians are in seconds: 0.00004 without and 0.00009 with the screen print as 40.00 us
        // and 90.00 us, and the difference as 0.050 ms.
        if (without) std::printf("frame without the screen: %.2f us\n", *without * 1e6);
        if (with) std::printf("frame with the screen open: %.2f us\n", *with * 1e6);
        if (with && without)
            std::printf("the open screen adds %.3f ms a frame (goal: under 0.1 ms)\n", (*with - *without) * 1e3);
    });
}
