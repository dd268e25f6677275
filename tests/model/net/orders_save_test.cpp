// Orders in flight in a saved game: an order sent just before the save
// (pumped into the server's pending batch, or a frame earlier) runs at the same frame after the save state is read back
// into a fresh client and server as in the game that went on; a damaged
// block is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/model/entity/entity_test_util.h"
#include "tests/model/entity/estream_test_util.h"
#include "morvane/file/string_file.h"
#include "net_test_kit.h"

using namespace net_test;
using namespace world_test;

namespace {

class OrdersSaveTest : public WorldTest {
protected:
    OrdersSaveTest() {
        actor = make<CountingEntity>("a");
        actor->playerIndex = 1;
        world.map.mapReady = 1;
    }
    // The frame (tick) of each order the actor executed.
    std::vector<int32_t> runFrames(LocalGame& game, int32_t frames) {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < frames; ++i) {
            const size_t before = actor->executed.size();
            const int32_t tick = world.tick;
            game.frame();
            for (size_t k = before; k < actor->executed.size(); ++k) out.push_back(tick);
        }
        return out;
    }
    // Written as a save writes it: what the networks still carry is
    // received first (an order on its way to the server, a batch on its way
    // to the client), by the writing itself.
    std::string saveState(LocalGame& game) {
        return entity_test::writtenBy([&](BOStream& o) { EXPECT_TRUE(world.writeSaveState(o, &game.client)); });
    }

    void orderInFlight(int32_t framesAfterSend) {
        std::vector<int32_t> wentOn;
        std::string state;
        int32_t tickAtSave = 0;
        {
            LocalGame game(world);
            runFrames(game, 5);
            ASSERT_TRUE(game.client.sendOrder(actor->selfHandle, CommandRecord::Stop));
            runFrames(game, framesAfterSend);
            ASSERT_TRUE(actor->executed.empty());
            state = saveState(game);
            if (framesAfterSend == 0) {
                EXPECT_EQ(game.server().pendingBatch().count(), 1u);
            }
            tickAtSave = world.tick;
            wentOn = runFrames(game, 10);
        }
        ASSERT_EQ(wentOn.size(), 1u);
        world.tick = tickAtSave;
        actor->executed.clear();
        LocalGame fresh(world);
        BIStream in(new StringFile(estream_test::stringOf(state)), Stream::Attach::adopt);
        ASSERT_TRUE(world.readSaveState(in, &fresh.client));
        EXPECT_EQ(runFrames(fresh, 10), wentOn);
        ASSERT_EQ(actor->executed.size(), 1u);
        EXPECT_EQ(actor->executed[0].type, CommandRecord::Stop);
    }

    CountingEntity* actor = nullptr;
};

// The order is sent, the frames run, the state is saved; the game goes on
// 10 frames, then the state is read into a fresh client and server at the
// tick of the save and the same 10 frames run.
TEST_F(OrdersSaveTest, AnOrderPendingAtTheServerRunsAtItsFrameAfterLoading) { orderInFlight(0); }
TEST_F(OrdersSaveTest, AnOrderSentAFrameBeforeTheSaveRunsAtItsFrameAfterLoading) { orderInFlight(1); }
// Two frames on, the server has broadcast the order's batch and the client
// has not yet received it: the save receives it first.
TEST_F(OrdersSaveTest, AnOrderWhoseBatchIsOnItsWayRunsAtItsFrameAfterLoading) { orderInFlight(2); }

TEST_F(OrdersSaveTest, ADamagedOrdersBlockIsRefused) {
    LocalGame game(world);
    game.frame();
    ASSERT_TRUE(game.client.sendOrder(actor->selfHandle, CommandRecord::Stop));
    const std::string state = saveState(game);
    const size_t at = state.find("<orders>");
    ASSERT_NE(at, std::string::npos);
    const size_t counts = at + 11;  // the tag, its version, then the batch count
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"cut short", state.substr(0, state.size() - 5)},
        {"a batch count beyond the bytes", state.substr(0, counts) + le32(0x7FFFFFFF) + state.substr(counts + 4)},
        {"no server batch", state.substr(0, counts) + le32(0) + state.substr(counts + 4)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        LocalGame fresh(world);
        BIStream in(new StringFile(estream_test::stringOf(k.bytes)), Stream::Attach::adopt);
        EXPECT_FALSE(world.readSaveState(in, &fresh.client));
    }
}

}  // namespace
