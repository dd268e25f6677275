/*
 * Covers a single tile: the shape class computed from its size, and its record in versions 6 to
 * 10. The versions share the same leading fields and differ in how the flags are stored at the
 * end; reading brings them all to one 16-bit value, and writing produces version 10 whatever was
 * read. The shape class is not stored, so reading has to work it out from the size. A record that
 * cannot be read in full must leave the tile untouched.
 */
#include <gtest/gtest.h>

#include "morvane/map/tile.h"
#include "map_test_util.h"
#include "support/warning_capture.h"

namespace {

TEST(Tile, SlopeClassFromSize) {
    // On a square base twice the height is compared with the side: 2 * 3 < 8 is flat and 2 * 4 is
    // not, while a height above twice the side, 17 over 8, is a post. A base with unequal sides
    // becomes a wall along the longer one, and {8, 2, 7} shows that this holds even where 2 * 2 <
    // 7. In {200, 255, 200} a doubled side wrapped to 144 would wrongly give a post.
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
    // A new tile starts with one reference, which the RefPtr takes over.
    EXPECT_EQ(t->refCount(), 1);
    EXPECT_EQ(t->flags, 0);
    EXPECT_EQ(t->size[0] | t->size[1] | t->size[2], 0);
    EXPECT_EQ(t->memoryUsage(), 39u);
}

} // namespace

namespace {

using maptest::Bytes;

// The common part: size (8, 20, 4), anchor (24, -40), picture 48 x 64,
// byteA 1, byteB 0xAB.
Bytes tileRecord(int version) {
    // These fields take 3 + 16 + 2 = 21 bytes after the header; callers append the flag bytes that
    // fit the version.
    Bytes b;
    b.header("<tile>", version).u8({8, 20, 4}).i32s({24, -40, 48, 64}).u8({1, 0xAB});
    return b;
}

void expectCommonFields(const Tile& t) {
    EXPECT_EQ(t.size[0], 8);
    EXPECT_EQ(t.size[1], 20);
    EXPECT_EQ(t.size[2], 4);
    EXPECT_EQ(t.anchor, (Point{24, -40}));
    EXPECT_EQ(t.imageSize, (Size{48, 64}));
    EXPECT_EQ(t.byteA, 1);
    EXPECT_EQ(t.byteB, 0xAB);
    // Derived from the size (8, 20, 4), as the record has no field for it.
    EXPECT_EQ(t.slopeClass, SLOPE_WALL_X);
}

TEST(TileRecord, ReadsVersions6To10) {
    // Version 6 takes flag bits 0 and 1 from its second and fourth bytes, version 7 from its
    // second and third. Version 8 uses its second byte whole, version 9 its only byte, and version
    // 10 two bytes with the low one first, so 0x81, 0x03 gives 0x381.
    struct Case {
        int version;
        std::initializer_list<int> tail;
        uint16_t flags;
    } cases[] = {
        // Only bit 0 of the old flag bytes counts; the unused bytes are dropped.
        {6, {0xFF, 0x01, 0xFF, 0x01}, 0x3},
        {6, {0x00, 0xFE, 0x00, 0x03}, 0x2},
        {7, {0xFF, 0x01, 0x01}, 0x3},
        {7, {0x00, 0x03, 0x02}, 0x1},
        {8, {0xFF, 0x85}, 0x85},
        {9, {0x24}, 0x24},
        {10, {0x81, 0x03}, 0x381},
    };
    for (const Case& c : cases) {
        Bytes b = tileRecord(c.version).u8(c.tail);
        const int32_t recordEnd = int32_t(b.data.size());
        b.u8({0x5A}); // what follows the record stays unread
        BIStream in = maptest::inputOf(b);
        RefPtr<Tile> t(new Tile);
        // All bits are set beforehand, so any that read() failed to replace would show, such as
        // the high byte in versions with one flag byte.
        t->flags = 0xFFFF;
        EXPECT_EQ(t->read(in), c.version);
        EXPECT_TRUE(in.good());
        EXPECT_EQ(t->flags, c.flags) << "version " << c.version;
        expectCommonFields(*t);
        EXPECT_EQ(in.tell(), recordEnd) << "version " << c.version;
    }
}

TEST(TileRecord, BytesAfterTheHeaderPerVersion) {
    // The 21 common bytes plus 4, 3, 2, 1 and 2 bytes for the flags.
    const int expected[] = {25, 24, 23, 22, 23};
    for (int version = 6; version <= 10; ++version) {
        // Six spare bytes are more than any version needs, so the position shows what was read,
        // not where the data ended.
        Bytes b = tileRecord(version).u8({0, 0, 0, 0, 0, 0});
        BIStream in = maptest::inputOf(b);
        RefPtr<Tile> t(new Tile);
        ASSERT_EQ(t->read(in), version);
        int32_t headerSize = 9; // "<tile>", 0, digit(s), 0
        if (version == 10) headerSize = 10;
        EXPECT_EQ(in.tell() - headerSize, expected[version - 6]) << "version " << version;
    }
}

TEST(TileRecord, Version10WritesBackByteForByte) {
    Bytes b = tileRecord(10).u8({0x3F, 0x02});
    BIStream in = maptest::inputOf(b);
    RefPtr<Tile> t(new Tile);
    ASSERT_EQ(t->read(in), 10);
    maptest::Output o;
    t->write(o.out);
    EXPECT_TRUE(o.out.good());
    EXPECT_EQ(o.bytes(), b.data);
}

TEST(TileRecord, OlderVersionsAreWrittenAs10) {
    Bytes b = tileRecord(7).u8({0, 1, 1});
    BIStream in = maptest::inputOf(b);
    RefPtr<Tile> t(new Tile);
    ASSERT_EQ(t->read(in), 7);
    maptest::Output o;
    t->write(o.out);
    // The version 7 bytes 0, 1, 1 become the flags 0x3, written as two bytes.
    EXPECT_EQ(o.bytes(), tileRecord(10).u16(0x3).data);

    BIStream again = maptest::inputOf(Bytes{o.bytes()});
    RefPtr<Tile> copy(new Tile);
    EXPECT_EQ(copy->read(again), 10);
    EXPECT_EQ(copy->flags, 0x3);
    expectCommonFields(*copy);
}

TEST(TileRecord, BadRecordsFailAndLeaveTheTile) {
    Bytes wrongTag;
    wrongTag.header("<tiles>", 10).u8({8, 20, 4}).i32s({24, -40, 48, 64}).u8({1, 0xAB}).u16(0);
    Bytes truncated = tileRecord(10);
    // Everything up to the last byte is valid, so this case catches a read that stores fields
    // before it knows the record is complete.
    truncated.u8({0x01}); // one byte of the two flag bytes
    const Bytes cases[] = {
        tileRecord(5).u8({0, 0, 0, 0, 0}),
        tileRecord(11).u8({0, 0}),
        wrongTag,
        truncated,
        Bytes().header("<tile>", 10), // header only
        Bytes{std::string("<tile")},  // no terminator
        Bytes(),
    };
    for (const Bytes& c : cases) {
        WarningCapture warnings;
        BIStream in = maptest::inputOf(c);
        RefPtr<Tile> t(new Tile);
        // Values that no record here holds, so a partial store would be noticed.
        t->flags = 0x1234;
        t->size[1] = 77;
        EXPECT_EQ(t->read(in), -1);
        EXPECT_TRUE(in.fail());
        EXPECT_TRUE(warnings.saw("warning: Unknown tile file type"));
        EXPECT_EQ(t->flags, 0x1234);
        EXPECT_EQ(t->size[1], 77);
        EXPECT_EQ(t->anchor, Point());
    }
}

} // namespace
