// The server's frame clock and its "<SSG>" block.
#include <gtest/gtest.h>

#include "tests/model/entity/entity_test_util.h"
#include "tests/model/world/world_test_kit.h"
#include "morvane/file/ram_file.h"

using namespace world_test;

namespace {

// Drives the server's clock by hand and checks when frames fall and batches go out, then writes
// that state to bytes and reads it back. Ticks add time to an accumulator, frames fall due every
// 0.07 s, and every second frame hands out a batch. A reset starts the count again at batch frame
// 1.
TEST(ServerClock, PacesBatchesEveryTwoFrames) {
    RecordingServer server;
    server.started = 0;
    server.tick(5.0f);
    EXPECT_EQ(server.timeAccumulator, 0.0f);
    EXPECT_EQ(server.frameCounter, 0);

    server.started = 1;
    // Frames fall due at 0 and 0.07 s, so the counter reaches 2 and only frame 1 sends a batch.
    server.tick(1.0f);  // counts 0.1 s
    EXPECT_FLOAT_EQ(server.timeAccumulator, 0.1f);
    EXPECT_EQ(server.frameCounter, 2);
    EXPECT_EQ(server.batches, (std::vector<std::pair<int32_t, int32_t>>{{1, 3}}));
    server.tick(0.05f);  // past 0.14 s
    EXPECT_EQ(server.frameCounter, 3);
    EXPECT_EQ(server.batches, (std::vector<std::pair<int32_t, int32_t>>{{1, 3}, {3, 5}}));
    EXPECT_FLOAT_EQ(server.frameLength, 0.07f);
    EXPECT_FLOAT_EQ(server.nextFrameTime, 0.21f);
    server.resetClock();
    EXPECT_EQ(server.frameCounter, 0);
    EXPECT_EQ(server.nextBatchFrame, 1);
}

TEST(ServerClock, BlockRoundTripAndWrongTag) {
    Server a;
    a.timeAccumulator = 1.5f;
    a.frameLength = 0.07f;
    a.nextFrameTime = 1.54f;
    a.frameCounter = 22;
    a.nextBatchFrame = 23;
    const std::string bytes = entity_test::writtenBy([&](BOStream& o) { EXPECT_TRUE(a.writeClock(o)); });
    EXPECT_EQ(bytes.size(), 6u + 2u + 20u);
    auto read = [](Server& s, const std::string& b) {
        auto* file = new RamFile;
        file->open(b.data(), int32_t(b.size()));
        BIStream in(file);
        const int32_t next = s.readClock(in);
        file->release();
        return next;
    };
    Server b;
    EXPECT_EQ(read(b, bytes), 23);
    EXPECT_EQ(b.frameCounter, 22);
    EXPECT_FLOAT_EQ(b.nextFrameTime, 1.54f);
    Server c;
    c.frameCounter = 4;
    std::string wrong = bytes;
    wrong[1] = 'X';
    EXPECT_EQ(read(c, wrong), 0);
    // Twenty bytes leave only 12 of the 20 that follow the first 8, and the counter must survive
    // this failed read.
    EXPECT_EQ(read(c, bytes.substr(0, 20)), 0);  // cut short
    EXPECT_EQ(c.frameCounter, 4);
}

}  // namespace
