/*
 * Checks how a tile's three sizes choose its slope class, and what a new tile holds.
 */
#include <gtest/gtest.h>

#include "morvane/map/tile.h"

namespace {

// Twice the width is still a block (16 against 8) and one more is a post. The 8, 2, 7 row is a
// wall although 2 * 2 < 7, because x and z differ.
TEST(Tile, SlopeClassFromSize) {
    struct Case {
        uint8_t x, y, z;
        int32_t slope;
    } cases[] = {
        {1, 1, 1, SLOPE_CUBE}, // the cube test comes before the flat one
        {0, 0, 0, SLOPE_CUBE},
        {8, 1, 8, SLOPE_FLAT},
        {8, 0, 2, SLOPE_FLAT},
        {8, 3, 8, SLOPE_FLAT}, // 2 * 3 < 8
        {8, 4, 8, SLOPE_BLOCK},
        {8, 16, 8, SLOPE_BLOCK},
        {8, 17, 8, SLOPE_POST},
        {2, 9, 2, SLOPE_POST},
        {8, 20, 4, SLOPE_WALL_X},
        {4, 20, 8, SLOPE_WALL_Z},
        {8, 2, 7, SLOPE_WALL_X},
        {200, 255, 200, SLOPE_BLOCK}, // 2 * 200 does not wrap in a byte
        {255, 127, 255, SLOPE_FLAT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Tile::computeSlopeClass(c.x, c.y, c.z), c.slope) << int(c.x) << "," << int(c.y) << "," << int(c.z);
    }
}

TEST(Tile, EmptyTile) {
    RefPtr<Tile> t(new Tile);
    EXPECT_EQ(t->refCount(), 1);
    EXPECT_EQ(t->flags, 0);
    // The sizes are joined with OR, so a single nonzero one fails the check.
    EXPECT_EQ(t->size[0] | t->size[1] | t->size[2], 0);
    EXPECT_EQ(t->memoryUsage(), 39u);
}

} // namespace
