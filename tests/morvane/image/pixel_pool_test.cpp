// PixelPool: freed large blocks come back zeroed to the same thread, within
// the pool's bounds, and the allocation watcher still sees every request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "morvane/image/image_32.h"
#include "morvane/image/pixel_pool.h"
#include "support/allocation_probe.h"

namespace {

class PixelPoolTest : public ::testing::Test {
protected:
    void SetUp() override { PixelPool::trim(); }
    void TearDown() override { PixelPool::trim(); }
};

constexpr size_t kBlock = size_t(256) << 10;

TEST_F(PixelPoolTest, FreedBlockComesBackZeroed) {
    size_t capacity = 0;
    uint8_t* first = PixelPool::take(kBlock, &capacity, true);
    ASSERT_TRUE(first);
    EXPECT_EQ(capacity, kBlock);
    std::memset(first, 0xAB, kBlock);
    PixelPool::give(first, capacity);
    EXPECT_EQ(PixelPool::keptBlocks(), 1u);
    EXPECT_EQ(PixelPool::keptBytes(), kBlock);

    // A slightly smaller request takes the same block, cleared over what it asked for.
    uint8_t* again = PixelPool::take(kBlock - 1000, &capacity, true);
    EXPECT_EQ(again, first);
    EXPECT_EQ(capacity, kBlock);
    EXPECT_TRUE(std::all_of(again, again + kBlock - 1000, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(PixelPool::keptBlocks(), 0u);
    PixelPool::give(again, capacity);
}

TEST_F(PixelPoolTest, OnlyFittingBlocksAreHandedOut) {
    size_t capacity = 0;
    uint8_t* big = PixelPool::take(4 * kBlock, &capacity, false);
    ASSERT_TRUE(big);
    PixelPool::give(big, capacity);
    // Too small for the block (it would waste more than a quarter), and too big.
    size_t other = 0;
    uint8_t* small = PixelPool::take(kBlock, &other, false);
    EXPECT_NE(small, big);
    uint8_t* larger = PixelPool::take(4 * kBlock + 1, &other, false);
    EXPECT_NE(larger, big);
    EXPECT_EQ(PixelPool::keptBlocks(), 1u);
    PixelPool::give(small, kBlock);
    PixelPool::give(larger, 4 * kBlock + 1);
}

TEST_F(PixelPoolTest, BoundsOnWhatIsKept) {
    // Small blocks are not kept.
    size_t capacity = 0;
    PixelPool::give(PixelPool::take(PixelPool::smallestKept - 1, &capacity, false), capacity);
    EXPECT_EQ(PixelPool::keptBlocks(), 0u);
    // Past the block count the oldest go.
    for (size_t i = 0; i < PixelPool::mostKeptBlocks + 3; ++i)
        PixelPool::give(PixelPool::take(kBlock + i * 4096, &capacity, false), capacity);
    EXPECT_EQ(PixelPool::keptBlocks(), PixelPool::mostKeptBlocks);
    // A block larger than the whole pool is never kept.
    PixelPool::trim();
    EXPECT_EQ(PixelPool::keptBytes(), 0u);
    uint8_t* huge = PixelPool::take(PixelPool::mostKeptBytes + 1, &capacity, false);
    ASSERT_TRUE(huge);
    PixelPool::give(huge, capacity);
    EXPECT_EQ(PixelPool::keptBlocks(), 0u);
}

TEST_F(PixelPoolTest, EachThreadKeepsItsOwn) {
    size_t capacity = 0;
    uint8_t* mine = PixelPool::take(kBlock, &capacity, false);
    std::thread other([mine, capacity] {
        PixelPool::give(mine, capacity);  // joins the other thread's pool, freed when it ends
        EXPECT_EQ(PixelPool::keptBlocks(), 1u);
    });
    other.join();
    EXPECT_EQ(PixelPool::keptBlocks(), 0u);
}

TEST_F(PixelPoolTest, WatcherSeesPooledRequests) {
    {
        RefPtr<Image32> warm(Image32::create(512, 512));
        ASSERT_TRUE(warm);
    }
    ASSERT_EQ(PixelPool::keptBlocks(), 1u);
    // The kept block would serve this image, but the watcher refuses the request.
    AllocationProbe probe(size_t(512) << 10);
    EXPECT_EQ(Image32::create(512, 512), nullptr);
    EXPECT_EQ(probe.largest(), size_t(512) * 512 * 4);
    EXPECT_EQ(PixelPool::keptBlocks(), 1u);
}

TEST_F(PixelPoolTest, ReusedImagePixelsStartCleared) {
    const uint8_t* used = nullptr;
    {
        RefPtr<Image32> dirty(Image32::create(300, 300));
        ASSERT_TRUE(dirty);
        std::memset(dirty->pixels(), 0x5A, size_t(300) * 300 * 4);
        used = dirty->pixels();
    }
    RefPtr<Image32> fresh(Image32::create(300, 300));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->pixels(), used);
    const uint8_t* p = fresh->pixels();
    EXPECT_TRUE(std::all_of(p, p + size_t(300) * 300 * 4, [](uint8_t b) { return b == 0; }));
}

}  // namespace
