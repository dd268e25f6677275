#pragma once
// The ground of the actor fight benchmarks: a scratch data folder holding a
// soldier sprite (2 x 9 x 2, one three-frame sequence per name given), the
// search path on it, and a World over an empty map with two hostile sides:
// player 1 a squad (team 1), player 2 Controller-led (team 2).
#include <filesystem>
#include <initializer_list>
#include <string>

#include "game/world/world.h"
#include "bench/scratch_data.h"
#include "tools/sprite_file.h"

namespace bench {

struct FightGround {
    ScratchData data{"zem_fight"};
    World world;

    explicit FightGround(std::initializer_list<const char*> sequences) {
        sprite_file::Recipe recipe;
        recipe.name = "soldier";
        recipe.size[0] = 2, recipe.size[1] = 9, recipe.size[2] = 2;
        recipe.frames = 4;
        for (const char* name : sequences) recipe.sequences.push_back({name, {0, 1, 2}});
        data.write("soldier.spr", sprite_file::bytes(recipe));
        theWorld = &world;
        world.clear();
        world.map.mapReady = 1;
        world.map.create(MapBox{-512, 0, -512, 512, 256, 512});
        world.players.resize(3);
        world.players[1].team = 1;
        world.players[1].setSquadMode();
        world.players[2].team = 2;
        world.players[2].mode = Player::ControllerMode;
        world.currentRelations[1][2] = world.currentRelations[2][1] = -5;
    }
    // The soldier sprite again at a path below the folder (a stand-in picture).
    void copySoldier(const std::string& to) {
        const std::filesystem::path folder(data.path());
        std::filesystem::create_directories((folder / to).parent_path());
        std::filesystem::copy_file(folder / "soldier.spr", folder / to);
    }
    FightGround(const FightGround&) = delete;
    FightGround& operator=(const FightGround&) = delete;
};

}  // namespace bench
