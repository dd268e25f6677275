// Orders over a long single-player game through the program's lockstep path
// (the Client, its local Server and the World on the in-process network):
// orders sent at uneven moments, frames of uneven length (stalls beyond
// the World's longest step among them), pauses, and saves whose state is
// read back into a fresh client and server, as a quick load does. After
// every order the test asserts that it was carried out: the actor executed
// exactly that record, at a tick of the World, within a bounded number of
// frames. The normal suite plays two minutes of game time;
// ZEM_SOAK_MINUTES asks for more (the full run is fifteen).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/model/entity/entity_test_util.h"
#include "tests/model/entity/estream_test_util.h"
#include "morvane/file/string_file.h"
#include "net_test_kit.h"

using namespace net_test;
using namespace world_test;

namespace {

class OrdersSoakTest : public WorldTest {
protected:
    OrdersSoakTest() {
        actor = make<CountingEntity>("a");
        actor->playerIndex = 1;
        world.map.mapReady = 1;
    }

    // A small generator of the test's own: the same run every time.
    uint32_t next() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    }

    static double minutes() {
        const char* asked = std::getenv("ZEM_SOAK_MINUTES");
        const double m = asked ? std::atof(asked) : 0.0;
        return m > 0 ? m : 2.0;
    }

    std::string saveState(LocalGame& game) {
        return entity_test::writtenBy([&](BOStream& o) { EXPECT_TRUE(world.writeSaveState(o, &game.client)); });
    }

    CountingEntity* actor = nullptr;
    uint32_t seed = 12345;
};

TEST_F(OrdersSoakTest, EveryOrderIsCarriedOutThroughPausesSavesAndLoads) {
    const double gameSecondsWanted = minutes() * 60.0;
    auto game = std::make_unique<LocalGame>(world);
    const uint16_t types[] = {CommandRecord::Stop, CommandRecord::Crouch, CommandRecord::Stand, CommandRecord::Prone};
    int32_t orders = 0, saves = 0, loads = 0, pauses = 0, stalls = 0;
    std::string saved;
    int32_t savedTick = -1;
    while (world.gameSeconds < gameSecondsWanted) {
        // Some play before the next order: frames of 10 to 200 ms, now and
        // then a stall of a second or more.
        const uint32_t frames = 1 + next() % 40;
        for (uint32_t f = 0; f < frames; ++f) {
            uint64_t ms = 10 + next() % 190;
            if (next() % 200 == 0) {
                ms = 1000 + next() % 3000;
                ++stalls;
            }
            game->frame(ms);
        }
        const uint32_t what = next() % 20;
        if (what == 0) {
            // A pause (the in-game menu, a dialog): the World holds still
            // however long it lasts, and runs on afterwards.
            ++pauses;
            const int32_t before = world.tick;
            world.pause(true);
            for (int i = 0; i < 30; ++i) game->frame(70);
            ASSERT_EQ(world.tick, before) << "the World ran while paused";
            world.pause(false);
        } else if (what == 1) {
            // A quick save: its state kept, the game goes on.
            saved = saveState(*game);
            savedTick = world.tick;
            ++saves;
        } else if (what == 2 && savedTick >= 0) {
            // A quick load: a fresh client and server read the saved state.
            game.reset();
            game = std::make_unique<LocalGame>(world);
            BIStream in(new StringFile(estream_test::stringOf(saved)), Stream::Attach::adopt);
            ASSERT_TRUE(world.readSaveState(in, &game->client)) << "load " << loads;
            ASSERT_EQ(world.tick, savedTick);
            ++loads;
        }

        // The order, and its execution within a second of play.
        const uint16_t type = types[next() % 4];
        const size_t before = actor->executed.size();
        ASSERT_TRUE(game->client.sendOrder(actor->selfHandle, type));
        ++orders;
        int32_t waited = 0;
        while (actor->executed.size() == before && waited < 15) {
            game->frame(70);
            ++waited;
        }
        ASSERT_EQ(actor->executed.size(), before + 1)
            << "order " << orders << " (type " << type << ") was not carried out within " << waited
            << " frames at tick " << world.tick << "; the client waits for frame " << game->client.nextFrame
            << " with " << game->client.receivedBatches().size() << " batches, after " << saves << " saves, "
            << loads << " loads, " << pauses << " pauses";
        EXPECT_EQ(actor->executed.back().type, type);
    }
    std::printf("[ soak     ] %.0f s of game time, %d ticks: %d orders, %d saves, %d loads, %d pauses, %d stalls\n",
                double(world.gameSeconds), world.tick, orders, saves, loads, pauses, stalls);
    EXPECT_GT(loads, 0);
    EXPECT_GT(pauses, 0);
}

}  // namespace
