/*
 * Checks how a map object gets its id, world box, sprite extents and screen box, and how it is
 * copied, linked to a render record and read from bytes. Objects are filled by init from a small
 * tile and compared with numbers worked out by hand. Ids come from one counter shared by the whole
 * process, so tests compare them with each other, and the one that needs the counter's absolute
 * values runs in its own process. Object and render record point at each other, so their lifetimes
 * matter. The later tests build records byte by byte and read them back.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "morvane/map/map_object.h"
#include "morvane/map/map_render_info.h"
#include "morvane/map/tile.h"
#include "map_test_util.h"

namespace {

// A tile 8 x 4 x 8 with a 48 x 64 picture anchored at (24, 40).
RefPtr<Tile> makeTile(uint16_t flags = 0) {
    RefPtr<Tile> t(new Tile);
    t->flags = flags;
    t->size[0] = 8;
    t->size[1] = 4;
    t->size[2] = 8;
    t->anchor = {24, 40};
    t->imageSize = {48, 64};
    return t;
}

// Exits 0 when the first two ids handed out are 1 and 2.
void takeFirstIds() {
    // Constructing an object takes nothing from the counter; init with a last argument of 0 draws
    // 1 and copyFrom draws 2. The function has to end in exit, because EXPECT_EXIT fails when its
    // statement returns.
    MapObjectCore first;
    first.init(1, nullptr, {}, 0, 0, 0);
    MapObjectCore second;
    second.copyFrom(first);
    std::exit(first.id == 1 && second.id == 2 ? 0 : 1);
}

TEST(MapObjectIds, FirstIdOfTheProcessIsOne) {
    // A fresh process, so that no other test has taken ids yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the test binary again for this one test, so the counter begins
    // anew; the fast style would fork and inherit ids already taken.
    EXPECT_EXIT(takeFirstIds(), ::testing::ExitedWithCode(0), "");
}

TEST(MapObject, CreatedCleared) {
    MapObjectCore o;
    EXPECT_EQ(o.id, 0u);
    EXPECT_EQ(o.tileIndex, 0);
    EXPECT_EQ(o.bounds, MapBox());
    EXPECT_EQ(o.renderInfo, nullptr);
    EXPECT_FALSE(o.isTileObject());
}

TEST(MapObject, InitFromTileComputesBoxExtentsAndScreenBox) {
    RefPtr<Tile> tile = makeTile(0x11);
    MapObjectCore o;
    // Stale values are planted in fields that init must reset; without them a field that init
    // forgot would pass by still holding its default 0.
    o.pvsGroup = 5;
    o.group = 6;
    o.lowerGroup = 7;
    o.drawOrder = 9;
    o.visitStamp = 44;
    o.flags = 0xFE;
    // The fourth argument ends up in namedGroup. The last argument 0 asks for a new id, and the
    // 0xFFFF in the fifth shows up in none of the fields checked below.
    o.init(3, tile.get(), {16, 8, 32}, 12, 0xFFFF, 0);
    EXPECT_EQ(o.tileIndex, 3);
    EXPECT_EQ(o.tileFlags, 0x11);
    EXPECT_EQ(o.flags, MapObjectCore::FLAG_TILE_OBJECT);
    EXPECT_EQ(o.bounds, (MapBox{16, 8, 32, 24, 12, 40}));
    // The anchor is the picture's zero point, so the extents run from -anchor to imageSize -
    // anchor: 48 - 24 = 24 and 64 - 40 = 24.
    EXPECT_EQ(o.spriteExtent, (Rect{-24, -40, 24, 24}));
    EXPECT_EQ(o.pvsGroup, 0);
    EXPECT_EQ(o.group, 0);
    EXPECT_EQ(o.lowerGroup, 0);
    EXPECT_EQ(o.namedGroup, 12);
    EXPECT_EQ(o.drawOrder, 0u);
    EXPECT_EQ(o.visitStamp, 0u);
    EXPECT_NE(o.id, 0u);
    // Low corner at screen (-96, -204): x = 6 * (16 - 32), y = -3 * 48 - 7.5 * 8.
    // Depths: trunc((48 - 12 * 0.8164966) * 8.164966) and
    // trunc((64 - 8 * 0.8164966) * 8.164966).
    EXPECT_EQ(o.screenBox, (ScreenBox{-120, -244, 311, -72, -180, 469}));

    MapObjectCore keep;
    keep.init(3, tile.get(), {0, 0, 0}, 0, 0, 1234);
    EXPECT_EQ(keep.id, 1234u);
}

TEST(MapObject, InitWithoutTileLeavesHighCornerAndScreenBox) {
    RefPtr<Tile> tile = makeTile(0x4);
    MapObjectCore o;
    o.init(2, tile.get(), {16, 8, 32}, 0, 0, 0);
    ScreenBox before = o.screenBox;
    // With no tile there is no size to add, so the low corner moves while the high corner stays.
    // The result is an inverted box, with x0 = 100 above x1 = 24.
    o.init(0, nullptr, {100, 0, 100}, 0, 0, 0);
    EXPECT_EQ(o.bounds, (MapBox{100, 0, 100, 24, 12, 40}));
    EXPECT_EQ(o.spriteExtent, (Rect{-24, -40, 24, 24}));
    EXPECT_EQ(o.screenBox, before);
    EXPECT_EQ(o.tileFlags, 0);
    EXPECT_EQ(o.flags, MapObjectCore::FLAG_TILE_OBJECT);
}

TEST(MapObject, DepthOrdersTopAboveBottom) {
    MapObjectCore o;
    o.bounds = {0, 0, 0, 0, 10, 0};
    o.updateScreenBox();
    // Same x + z: the near depth uses the top, so it is the smaller.
    EXPECT_EQ(o.screenBox.nearDepth, -66);
    // The near depth is (0 - 10 * 0.8164966) * 8.164966 = -66.67, cut to -66. The far depth uses
    // the bottom, y0 = 0, and so gives 0.
    EXPECT_EQ(o.screenBox.farDepth, 0);
    // Sub-unit float products truncate toward zero: -7.5 becomes -7.
    o.bounds = {0, 1, 0, 1, 2, 1};
    o.updateScreenBox();
    EXPECT_EQ(o.screenBox.nearY, -7);
}

TEST(MapObject, RefreshKeepsTheObjectsOwnBits) {
    struct Case {
        uint16_t object, tile, expected;
    } cases[] = {
        {0x0020, 0x0020, 0x0020}, // 0x20 from the tile
        {0x0020, 0x0001, 0x0021}, // the object's own 0x20 kept
        {0x0000, 0x0020, 0x0020},
        {0x0100, 0x0000, 0x0100}, // 0x100 always the object's
        {0x0000, 0x0100, 0x0000},
        {0x00FF, 0x0006, 0x0026}, // other bits come from the tile alone
    };
    // The rule behind the table is (tile & ~0x100) | (object & 0x120). For the last row that is
    // 0x06 | 0x20 = 0x26.
    for (const Case& c : cases) {
        RefPtr<Tile> tile = makeTile(c.tile);
        MapObjectCore o;
        o.init(1, tile.get(), {0, 0, 0}, 0, 0, 0);
        o.tileFlags = c.object;
        o.refreshFromTile(tile.get());
        EXPECT_EQ(o.tileFlags, c.expected) << std::hex << c.object << " " << c.tile;
    }

    RefPtr<Tile> small = makeTile();
    MapObjectCore o;
    o.init(1, small.get(), {16, 8, 32}, 0, 0, 0);
    RefPtr<Tile> big = makeTile();
    // The height and the anchor both feed derived values: y1 becomes 8 + 20 = 28 and the extents
    // end at 48 - 10 and 64 - 10.
    big->size[1] = 20;
    big->anchor = {10, 10};
    o.refreshFromTile(big.get());
    EXPECT_EQ(o.bounds, (MapBox{16, 8, 32, 24, 28, 40}));
    EXPECT_EQ(o.spriteExtent, (Rect{-10, -10, 38, 54}));
    EXPECT_EQ(o.screenBox.nearY, -204 - 10);

    MapBox before = o.bounds;
    o.refreshFromTile(nullptr);
    EXPECT_EQ(o.bounds, before);
}

TEST(MapObject, CopyFromMakesANewLiveObject) {
    RefPtr<Tile> tile = makeTile(0x180);
    MapObjectCore stored;
    stored.init(7, tile.get(), {16, 8, 32}, 3, 0, 0);
    stored.pvsGroup = 11;
    stored.group = 12;
    stored.lowerGroup = 13;
    stored.drawOrder = 99;
    // 0x0E lacks the lowest bit, yet the copy must come out as exactly 1, so flags are set afresh
    // rather than copied.
    stored.flags = 0x0E;
    stored.visitStamp = 5;
    MapRenderInfo info;
    info.object = &stored;
    stored.renderInfo = &info;

    MapObjectCore o;
    o.copyFrom(stored);
    EXPECT_EQ(o.tileIndex, 7);
    EXPECT_EQ(o.tileFlags, 0x180);
    EXPECT_EQ(o.bounds, stored.bounds);
    EXPECT_EQ(o.spriteExtent, stored.spriteExtent);
    EXPECT_EQ(o.pvsGroup, 11);
    EXPECT_EQ(o.group, 12);
    EXPECT_EQ(o.lowerGroup, 13);
    EXPECT_EQ(o.namedGroup, 3);
    EXPECT_EQ(o.drawOrder, 99u);
    EXPECT_EQ(o.flags, 1);
    EXPECT_EQ(o.renderInfo, nullptr);
    EXPECT_EQ(o.visitStamp, 0u);
    EXPECT_EQ(o.id, stored.id + 1);
    EXPECT_EQ(o.screenBox, stored.screenBox);
    // info is declared after stored and so is destroyed first; without this line stored's
    // destructor would write through a pointer to a dead record.
    stored.renderInfo = nullptr;
}

TEST(MapObject, AssignCopiesOnlyTheDetachedFields) {
    RefPtr<Tile> tile = makeTile(0x5);
    MapObjectCore src;
    src.init(4, tile.get(), {8, 0, 8}, 6, 0, 0);
    src.group = 2;

    MapObjectCore dst;
    dst.spriteExtent = {1, 2, 3, 4};
    dst.pvsGroup = 21;
    dst.lowerGroup = 22;
    dst.drawOrder = 23;
    dst.flags = 0x6;
    dst.assign(src);
    EXPECT_EQ(dst.tileIndex, 4);
    // Unlike copyFrom, assign takes over the source's id, so both objects then carry the same one.
    EXPECT_EQ(dst.id, src.id);
    EXPECT_EQ(dst.group, 2);
    EXPECT_EQ(dst.namedGroup, 6);
    EXPECT_EQ(dst.bounds, src.bounds);
    EXPECT_EQ(dst.tileFlags, 0x5);
    EXPECT_EQ(dst.spriteExtent, (Rect{1, 2, 3, 4}));
    EXPECT_EQ(dst.pvsGroup, 21);
    EXPECT_EQ(dst.lowerGroup, 22);
    EXPECT_EQ(dst.drawOrder, 23u);
    EXPECT_EQ(dst.flags, 0x6);
}

TEST(MapObject, RenderLinkIsCutByItsOwnObjectOnly) {
    MapRenderInfo info;
    {
        MapObjectCore o;
        o.init(1, nullptr, {}, 0, 0, 0);
        o.renderInfo = &info;
        info.object = &o;
        {
            // A full copy carries the link but must not cut the original's.
            MapObjectCore copy = o;
            EXPECT_EQ(copy.renderInfo, &info);
            EXPECT_EQ(copy.id, o.id);
        }
        // The copy's destructor ran at the brace above. It found info.object pointing at o rather
        // than at itself and left it alone.
        EXPECT_EQ(info.object, &o);
        o.clearLink();
        EXPECT_EQ(info.object, nullptr);
        // clearLink emptied the record's side and left o.renderInfo set, so restoring this one
        // pointer is enough to give the destructor at the closing brace a link to cut.
        info.object = &o;
    }
    EXPECT_EQ(info.object, nullptr);

    // Re-initialising or overwriting an object unlinks its record.
    MapRenderInfo second;
    MapObjectCore o;
    o.renderInfo = &second;
    second.object = &o;
    o.init(1, nullptr, {}, 0, 0, 0);
    EXPECT_EQ(second.object, nullptr);
    EXPECT_EQ(o.renderInfo, nullptr);

    o.renderInfo = &second;
    second.object = &o;
    MapObjectCore other;
    // Assignment has to cut the target's old link while it still knows the record, before the
    // source's empty pointer replaces it.
    o = other;
    EXPECT_EQ(second.object, nullptr);
}

struct LightEntity : MapEntity {
    Vec3& lightAt(Vec3& out, const Vec3&, float d2) override {
        out = Vec3(d2, 0, 0);
        return out;
    }
};

TEST(MapEntity, ConstructionAndDefaultLight) {
    MapEntity e;
    EXPECT_TRUE(e.name.isEmpty());
    EXPECT_EQ(e.id, 0u);
    EXPECT_FALSE(e.isTileObject());
    EXPECT_FALSE(e.isRegistered());
    e.mapFlags = 0xFF;
    e.resetFlags();
    EXPECT_EQ(e.mapFlags, 0xC0);

    Vec3 out(0, 0, 0);
    EXPECT_EQ(&e.lightAt(out, Vec3(1, 2, 3), 4.0f), &out);
    EXPECT_EQ(out, Vec3(1, 1, 1));
    LightEntity l;
    MapEntity& base = l;
    EXPECT_EQ(base.lightAt(out, Vec3(), 9.0f), Vec3(9, 0, 0));

    // The map keeps the address of the core part.
    MapObjectCore* core = e.core();
    EXPECT_EQ(static_cast<MapEntity*>(static_cast<MapObject*>(core)), &e);

    MapRenderInfo info;
    {
        MapEntity gone;
        gone.renderInfo = &info;
        info.object = gone.core();
    }
    EXPECT_EQ(info.object, nullptr);
}

} // namespace

namespace {

using maptest::Bytes;

// One object of a region record of versions 3 to 7.
Bytes fieldObject(int version) {
    Bytes b;
    // The fixed part is 2 + 1 + 24 + 16 = 43 bytes; with the rest a record takes 46 bytes in
    // version 3, 48 in 4, 52 in 5, 54 in 6 and 55 in 7.
    b.u16(9).u8({0x85}).i32s({16, 8, 32, 24, 12, 40}).i32s({-24, -40, 24, 24});
    if (version == 7) {
        b.u16(0xFFFE); // pvsGroup -2
    } else {
        b.u8({0x77}); // skipped
    }
    b.u16(3);
    if (version >= 4) b.u16(4);
    if (version >= 6) b.u16(5);
    if (version >= 5) b.i32(600);
    return b;
}

TEST(MapObjectRead, FieldByFieldVersions3To7) {
    struct Case {
        int version;
        int16_t pvs, lower, named;
        uint32_t drawOrder;
    } cases[] = {
        {3, 0, 0, 0, 0}, {4, 0, 4, 0, 0}, {5, 0, 4, 0, 600}, {6, 0, 4, 5, 600}, {7, -2, 4, 5, 600},
    };
    for (const Case& c : cases) {
        Bytes b = fieldObject(c.version);
        const int32_t size = int32_t(b.data.size());
        // A second record follows, so a read that takes too many bytes does not simply hit the
        // end, and tell() can show it.
        b.append(fieldObject(c.version));
        BIStream in = maptest::inputOf(b);
        MapObjectCore first, second;
        first.lowerGroup = 99;
        first.namedGroup = 99;
        first.drawOrder = 99;
        ASSERT_TRUE(first.read(in, {256, 0, 512}, c.version));
        EXPECT_EQ(in.tell(), size) << "version " << c.version;
        ASSERT_TRUE(second.read(in, {256, 0, 512}, c.version));
        EXPECT_EQ(second.id, first.id + 1);

        EXPECT_EQ(first.tileIndex, 9);
        EXPECT_EQ(first.tileFlags, 0x85);
        // Versions 3 and later store absolute boxes.
        EXPECT_EQ(first.bounds, (MapBox{16, 8, 32, 24, 12, 40}));
        EXPECT_EQ(first.spriteExtent, (Rect{-24, -40, 24, 24}));
        EXPECT_EQ(first.group, 3);
        EXPECT_EQ(first.pvsGroup, c.pvs) << "version " << c.version;
        EXPECT_EQ(first.lowerGroup, c.lower) << "version " << c.version;
        EXPECT_EQ(first.namedGroup, c.named) << "version " << c.version;
        EXPECT_EQ(first.drawOrder, c.drawOrder) << "version " << c.version;
        EXPECT_TRUE(first.isTileObject());
        EXPECT_EQ(first.visitStamp, 0u);
        EXPECT_EQ(first.screenBox, (ScreenBox{-120, -244, 311, -72, -180, 469}));
    }
}

TEST(MapObjectRead, RegionRelativeVersions1And2) {
    for (int version : {1, 2}) {
        Bytes b;
        b.u16(6).u8({10, 0, 20}).u16(7).u8({0xEE}).u8({8, 4, 8}).i32s({-1, -2, 3, 4});
        BIStream in = maptest::inputOf(b);
        MapObjectCore o;
        ASSERT_TRUE(o.read(in, {256, 0, 512}, version));
        EXPECT_EQ(in.tell(), int32_t(b.data.size()));
        EXPECT_EQ(o.tileIndex, 6);
        // The offsets count from the region origin (256, 0, 512): x0 = 256 + 10 = 266 and x1 = 266
        // + 8 = 274.
        EXPECT_EQ(o.bounds, (MapBox{266, 0, 532, 274, 4, 540}));
        EXPECT_EQ(o.group, 7);
        EXPECT_EQ(o.spriteExtent, (Rect{-1, -2, 3, 4}));
        EXPECT_EQ(o.tileFlags, 0);
        EXPECT_EQ(o.pvsGroup, 0);
        EXPECT_EQ(o.lowerGroup, 0);
        EXPECT_EQ(o.namedGroup, 0);
    }
}

TEST(MapObjectRead, ShortOrUnknownRecordsFail) {
    Bytes whole = fieldObject(7);
    Bytes cut{whole.data.substr(0, whole.data.size() - 1)};
    BIStream in = maptest::inputOf(cut);
    MapObjectCore o;
    EXPECT_FALSE(o.read(in, {}, 7));
    EXPECT_TRUE(in.fail());

    BIStream other = maptest::inputOf(whole);
    // Version 8 is refused here however many bytes there are; region records of that version hold
    // the form of writeStored instead.
    EXPECT_FALSE(o.read(other, {}, 8));
    EXPECT_TRUE(other.fail());
}

TEST(MapObjectStored, FiftySixBytesFieldByField) {
    RefPtr<Tile> tile = makeTile(0x1A5);
    MapObjectCore o;
    o.init(0x1234, tile.get(), {-16, 8, 70000}, 0, 0, 0);
    o.pvsGroup = -3;
    o.group = 300;
    o.lowerGroup = -1;
    o.namedGroup = 1023;
    o.drawOrder = 0xDEADBEEF;

    maptest::Output out;
    o.writeStored(out.out);
    ASSERT_TRUE(out.out.good());
    Bytes expected;
    // The sum is 2 + 2 + 24 + 16 + 8 + 4 = 56 bytes. The id, the object's own flags and the screen
    // box are not among them.
    expected.u16(0x1234).u16(0x1A5).i32s({-16, 8, 70000, -8, 12, 70008}).i32s({-24, -40, 24, 24});
    expected.u16(0xFFFD).u16(300).u16(0xFFFF).u16(1023).i32(int32_t(0xDEADBEEF));
    EXPECT_EQ(out.bytes().size(), size_t(MapObjectCore::storedSize));
    EXPECT_EQ(out.bytes(), expected.data);

    BIStream in = maptest::inputOf(expected);
    MapObjectCore stored;
    stored.readStored(in);
    EXPECT_TRUE(in.good());
    MapObjectCore live;
    live.copyFrom(stored);
    EXPECT_EQ(live.tileIndex, o.tileIndex);
    EXPECT_EQ(live.tileFlags, o.tileFlags);
    EXPECT_EQ(live.bounds, o.bounds);
    EXPECT_EQ(live.spriteExtent, o.spriteExtent);
    EXPECT_EQ(live.pvsGroup, -3);
    EXPECT_EQ(live.group, 300);
    EXPECT_EQ(live.lowerGroup, -1);
    EXPECT_EQ(live.namedGroup, 1023);
    EXPECT_EQ(live.drawOrder, 0xDEADBEEFu);
    // The screen box is not stored, so it has to be rebuilt from the box and the extents.
    EXPECT_EQ(live.screenBox, o.screenBox);
    EXPECT_NE(live.id, o.id);
}

} // namespace
