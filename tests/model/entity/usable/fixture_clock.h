#pragma once
// One World tick with the game clock set by the test, for the map fixtures
// that wake by their game-time alarms (sneak links, radiation areas).
#include "tests/model/world/world_test_kit.h"

namespace fixture_clock {

inline void tickAt(World& world, uint64_t ms) {
    world.gameMs = ms;
    world_test::ScriptedClient client;
    client.singleStep = 1;
    world.frame(world_test::FixedClocks::realMs, &client, nullptr);
}

}  // namespace fixture_clock
