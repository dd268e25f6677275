#pragma once
// The kit World without GoogleTest, shared by the World test kit and the
// programs that run test scenes (tests/model/net/fight_scene.h): the fixed
// clocks, every module global of the game model back at its start-up value,
// and a fresh, cleared World that is theWorld over a scratch data folder.
#include <cstdint>

#include "model/campaign/campaign.h"
#include "model/options/options.h"
#include "model/entity/ai/base_ai.h"
#include "model/entity/entity.h"
#include "model/entity/estream.h"
#include "model/world/world.h"
#include "tests/model/world/world_kit_core.h"
#include "model/campaign/after_game.h"
#include "model/script/interface_events.h"
#include "model/script/script_window.h"
#include "support/data_folder.h"

namespace world_test {

// The clocks a kit World reads: the wall clock (seeds a new World) and the
// real clock (a cleared World's frame timing). Tests move realMs.
struct FixedClocks {
    static inline uint64_t wallSeconds = 1000000;
    static inline uint64_t realMs = 5000;
    static uint64_t wall() { return wallSeconds; }
    static uint64_t real() { return realMs; }
};

// Every module global of the game model at its start-up value.
inline void resetModelGlobals() {
    World::resetGlobals();
    Entity::duplicating = false;
    EntityStream::worldLoading = false;
    BaseAI::debugDisabled = false;
    options.game = GameOptions();
    // A reset keeps the mission to play next; a test starts without one.
    campaign.reset();
    campaign.currentMission = String();
    resetInterfaceEvents();
    // What a scripted mission end leaves for the menus.
    queuedMovie = String();
    showDeathScreen = 0;
    showWinScreen = 0;
    ScriptWindow::current = nullptr;
    FixedClocks::wallSeconds = 1000000;
    FixedClocks::realMs = 5000;
}

// A cleared World that is theWorld while the kit lives, over a scratch data
// folder files can be written into. The map counts as loaded, so frames run.
class WorldKit {
public:
    WorldKit() : old_(theWorld) {
        resetModelGlobals();
        World::wallClockSeconds = &FixedClocks::wall;
        World::realClockMs = &FixedClocks::real;
        world = new World();
        theWorld = world;
        world->clear();
        world->map.mapReady = 1;
    }
    ~WorldKit() {
        if (theWorld == world) {
            quietTeardown(*world);  // what the test left goes without leak reports
            delete world;
        }
        theWorld = old_;
        resetModelGlobals();
    }
    WorldKit(const WorldKit&) = delete;
    WorldKit& operator=(const WorldKit&) = delete;

    ::DataFolder data;
    World* world = nullptr;

private:
    World* old_;
};

}  // namespace world_test
