// Region records ("<region>", versions 1 to 8) and the region queries of the
// render passes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_test_util.h"
#include "morvane/map/map_manager.h"
#include "morvane/map/map_region.h"
#include "morvane/map/map_search.h"
#include "morvane/render/render.h"
#include "support/data_folder.h"
#include "support/warning_capture.h"
#include "support/stub_render.h"

using namespace maptest;

namespace {

// A map with the region at column 1, row 2 (origin (256, 0, 512)); tile 1
// is a block 8 x 4 x 8, tile 2 has no height.
class RegionRecords : public ::testing::Test {
protected:
    void SetUp() override {
        data.write("tiles/block.til", tileFile(*sizedTile(8, 4, 8)));
        data.write("tiles/flat.til", tileFile(*sizedTile(8, 0, 8)));
        // 768 units a side give 3 x 3 regions of 256, so column 1, row 2 starts at (256, 0, 512).
        ASSERT_TRUE(map.create(MapBox{0, 0, 0, 768, 0, 768}));
        map.addTile(String("tiles/block.til"));
        map.addTile(String("tiles/flat.til"));
        region = map.regionAt(1, 2);
    }
    bool readRegion(const Bytes& b) {
        BIStream in = inputOf(b);
        return region->read(in);
    }

    DataFolder data;
    MapManager map;
    MapRegion* region = nullptr;
};

// One object in the layout of a version from 1 to 7.
struct OldObject {
    uint16_t tile = 1;
    uint8_t flagsByte = 0x11;
    // The box is absolute and is written from version 3 on; versions 1 and 2 write offset and size
    // instead, which describe a different place.
    MapBox bounds{300, 0, 520, 308, 4, 528};
    uint8_t offset[3] = {10, 0, 20};
    uint8_t size[3] = {8, 4, 8};
    int32_t extent[4] = {-48, -60, 48, 0};
    int16_t pvsGroup = 3, group = 4, lowerGroup = 5, namedGroup = 6;
    uint32_t drawOrder = 7;

    void append(Bytes& b, int32_t version) const {
        b.u16(tile);
        if (version <= 2) {
            b.u8({offset[0], offset[1], offset[2]}).u16(uint16_t(group)).u8({0xEE}).u8({size[0], size[1], size[2]});
            b.i32s({extent[0], extent[1], extent[2], extent[3]});
            return;
        }
        b.u8({flagsByte}).i32s({bounds.x0, bounds.y0, bounds.z0, bounds.x1, bounds.y1, bounds.z1});
        b.i32s({extent[0], extent[1], extent[2], extent[3]});
        // Version 7 stores pvsGroup in two bytes where versions 3 to 6 have a single byte whose
        // value is skipped.
        if (version == 7)
            b.u16(uint16_t(pvsGroup));
        else
            b.u8({0xEE});
        b.u16(uint16_t(group));
        if (version >= 4) b.u16(uint16_t(lowerGroup));
        if (version >= 6) b.u16(uint16_t(namedGroup));
        if (version >= 5) b.i32(int32_t(drawOrder));
    }
};

Bytes oldRecord(int32_t version, const std::vector<OldObject>& objects) {
    Bytes b;
    // The tag with its zero takes 9 bytes and the version digit with its zero 2, so the count
    // begins at byte 11 and the first object at byte 15.
    b.header("<region>", version).i32(int32_t(objects.size()));
    for (const OldObject& o : objects) o.append(b, version);
    return b;
}

TEST_F(RegionRecords, Version8WritesFiftySixBytesPerObjectAndReadsBack) {
    // release gives up ownership and addObject hands the object to the region; a and b remain
    // usable as plain pointers for as long as the region holds them.
    MapObjectCore* a = map_scene::tileObject(MapBox{300, 0, 520, 308, 4, 528}, 1).release();
    a->group = 2;
    a->namedGroup = 9;
    a->drawOrder = 5;
    // The selection lives in flags, which the 56 bytes leave out, so the copy must come back
    // unselected.
    a->flags |= MapObjectCore::FLAG_SELECTED;
    MapObjectCore* b = map_scene::tileObject(MapBox{400, 8, 600, 408, 12, 608}, 2).release();
    region->addObject(a);
    region->addObject(b);

    Output out;
    region->write(out.out);
    const std::string bytes = out.bytes();
    ASSERT_EQ(bytes.size(), 15u + 56u * 2);
    EXPECT_EQ(bytes.substr(0, 11), std::string("<region>\0" "8\0", 11));
    EXPECT_EQ(bytes.substr(11, 4), std::string("\2\0\0\0", 4));
    Output first;
    a->writeStored(first.out);
    EXPECT_EQ(bytes.substr(15, 56), first.bytes());

    MapManager other;
    ASSERT_TRUE(other.create(MapBox{0, 0, 0, 768, 0, 768}));
    MapRegion* copy = other.regionAt(1, 2);
    BIStream in = inputOf(Bytes{bytes});
    ASSERT_TRUE(copy->read(in));
    ASSERT_EQ(copy->objects.size(), 2u) << "an object of an empty tile is kept in version 8";
    for (const MapObjectCore* o : copy->objects) {
        // Reading may reorder the objects, so each is matched with its original by tile index, not
        // by position.
        const MapObjectCore* original = o->tileIndex == 1 ? a : b;
        Output x, y;
        o->writeStored(x.out);
        original->writeStored(y.out);
        EXPECT_EQ(x.bytes(), y.bytes());
        EXPECT_NE(o->id, original->id) << "a new id";
        EXPECT_EQ(o->flags, MapObjectCore::FLAG_TILE_OBJECT) << "not selected";
    }
    EXPECT_EQ(copy->selectedCount, 0);
    // a has the far depth (308 + 528) * 8.164966 = 6825 and b (408 + 608 - 8 * 0.8164966) *
    // 8.164966 = 8242, so b comes first although a was written first.
    EXPECT_GE(copy->objects[0]->screenBox.farDepth, copy->objects[1]->screenBox.farDepth) << "far depth first";
    TouchSearch s;
    // The box lies well inside a, with x from 301 to 302 in a's 300 to 308, so the search must
    // meet a if the read registered it.
    s.box = MapBox{301, 1, 521, 302, 2, 522};
    s.begin();
    other.search(s);
    EXPECT_NE(s.found, nullptr) << "registered in the cells";
}

TEST_F(RegionRecords, OlderVersionsFieldByField) {
    const OldObject o;
    for (int32_t version = 1; version <= 7; ++version) {
        SCOPED_TRACE(version);
        // The same region is read again for each version, so the size of 1 also shows that a read
        // replaces the old contents.
        ASSERT_TRUE(readRegion(oldRecord(version, {o})));
        ASSERT_EQ(region->objects.size(), 1u);
        const MapObjectCore& r = *region->objects[0];
        EXPECT_EQ(r.tileIndex, 1);
        EXPECT_TRUE(r.isTileObject());
        if (version <= 2) {
            // Offsets from the region's origin (256, 0, 512) and sizes.
            EXPECT_EQ(r.bounds, (MapBox{266, 0, 532, 274, 4, 540}));
            EXPECT_EQ(r.tileFlags, 0);
        } else {
            EXPECT_EQ(r.bounds, o.bounds);
            EXPECT_EQ(r.tileFlags, 0x11);
        }
        EXPECT_EQ(r.spriteExtent, (Rect{-48, -60, 48, 0}));
        EXPECT_EQ(r.group, 4);
        EXPECT_EQ(r.pvsGroup, version == 7 ? 3 : 0);
        EXPECT_EQ(r.lowerGroup, version >= 4 ? 5 : 0);
        EXPECT_EQ(r.namedGroup, version >= 6 ? 6 : 0);
        EXPECT_EQ(r.drawOrder, version >= 5 ? 7u : 0u);
    }
}

TEST_F(RegionRecords, OldRecordsDropObjectsOfEmptyTiles) {
    OldObject flat;
    // The flat object still has the default box, 4 units high, so what drops it is the height of
    // its tile and not its own box.
    flat.tile = 2;
    OldObject none;
    none.tile = 0;
    ASSERT_TRUE(readRegion(oldRecord(6, {OldObject(), flat, none, OldObject()})));
    EXPECT_EQ(region->objects.size(), 2u);
    for (const MapObjectCore* o : region->objects) EXPECT_EQ(o->tileIndex, 1);
}

TEST_F(RegionRecords, RefusedHeadersCountsAndDamage) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool warned;
    } cases[] = {
        {"version 0", Bytes().header("<region>", 0).i32(0), true},
        {"version 9", Bytes().header("<region>", 9).i32(0), true},
        {"another tag", Bytes().header("<regions>", 8).i32(0), true},
        {"2^32 - 1 objects", Bytes().header("<region>", 8).i32(-1).append(Bytes().i32s({1, 2, 3})), false},
        {"more objects than bytes (version 3)", oldRecord(3, {OldObject(), OldObject()}).append(Bytes()), false},
    };
    // The last case claims one object more than it holds.
    cases[4].bytes.data[11] = 3;
    // Byte 11 is the low byte of the count, changed from 2 to 3. Two whole objects are there, yet
    // the region must end up empty: a count that the remaining bytes cannot hold refuses the
    // record as a whole.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An object is put in beforehand in each round, since a refused read must still leave the
        // region empty.
        region->addObject(map_scene::tileObject(MapBox{300, 0, 520, 301, 1, 521}, 1).release());
        WarningCapture warnings;
        BIStream in = inputOf(c.bytes);
        EXPECT_FALSE(region->read(in));
        EXPECT_TRUE(in.fail());
        EXPECT_TRUE(region->objects.empty()) << "nothing read, the old contents gone";
        EXPECT_EQ(warnings.saw("Unknown tile file type"), c.warned);
        EXPECT_EQ(warnings.saw("map_region"), c.warned);
    }
}

TEST_F(RegionRecords, TruncatedAndCorruptedRecordsFailCleanly) {
    Output out;
    {
        MapRegion source(&map, Integer3{256, 0, 512});
        // source is a second region over the same square; pushing straight into its list keeps its
        // objects out of the map's cells.
        source.objects.push_back(map_scene::tileObject(MapBox{300, 0, 520, 308, 4, 528}, 1).release());
        source.objects.push_back(map_scene::tileObject(MapBox{310, 0, 530, 318, 4, 538}, 1).release());
        source.write(out.out);
    }
    std::vector<Bytes> records{Bytes{out.bytes()}, oldRecord(7, {OldObject(), OldObject()}),
                               oldRecord(2, {OldObject(), OldObject()})};
    for (const Bytes& record : records) {
        // Each possible cut is tried, from no bytes at all to one short of the whole. The last
        // byte belongs to the second object, so at most one can be complete.
        for (size_t cut = 0; cut < record.data.size(); ++cut) {
            Bytes part{record.data.substr(0, cut)};
            WarningCapture quiet;
            EXPECT_FALSE(readRegion(part)) << cut;
            EXPECT_LE(region->objects.size(), 1u);
        }
        EXPECT_TRUE(readRegion(record));
        EXPECT_EQ(region->objects.size(), 2u);
    }
    // A fixed seed makes the damage the same in each run, so a failure can be repeated.
    uint32_t seed = 7;
    for (int32_t k = 0; k < 600; ++k) {
        Bytes damaged = records[size_t(k) % records.size()];
        for (int32_t f = 0; f < 3; ++f) {
            seed = seed * 1664525u + 1013904223u;
            // The position comes from the upper bits, as the lowest bits of such a generator
            // repeat quickly. 1 + x % 255 gives 1 to 255, never 0, so each step changes a byte.
            damaged.data[(seed >> 8) % damaged.data.size()] ^= char(1 + (seed >> 24) % 255);
        }
        WarningCapture quiet;
        // The result is ignored: damage in a coordinate, say, can leave a record that still reads.
        readRegion(damaged);
        EXPECT_LE(region->objects.size(), 2u);
        // Whatever was read is registered consistently: a search over the
        // region's square finds no freed object.
        ListCollision s;
        s.includeKindA = s.includeKindB = 1;
        s.box = MapBox{256, 0, 512, 512, 256, 768};
        s.begin();
        map.search(s);
        EXPECT_LE(s.hits.size(), region->objects.size());
    }
}

// A render that only has a view.
class ViewRender : public StubRender {
public:
    void place(const Rect& view, const Point& offset) {
        viewRect_ = view;
        viewOffset_ = offset;
    }
};

TEST_F(RegionRecords, VisibleTilesAgainstTheView) {
    map.projection.setOrigin(Vec3{70.0f, 0.0f, 130.0f});
    MapObjectCore* o = map_scene::tileObject(MapBox{300, 0, 520, 308, 4, 528}, 1).release();
    // Its low corner projects to (-1440, -3720) against (-1320, -2460) for o, far above the views
    // tried below, so it must not be listed.
    MapObjectCore* far = map_scene::tileObject(MapBox{500, 0, 740, 508, 4, 748}, 1).release();
    region->addObject(o);
    region->addObject(far);
    // The screen box moves by the projection's offset and the view's.
    const ScreenBox& s = o->screenBox;
    const Point viewOffset{7, -3};
    const Point d{map.projection.offsetX + viewOffset.x, map.projection.offsetY + viewOffset.y};
    struct Case {
        const char* name;
        Rect view;
        bool shown;
    } cases[] = {
        {"covering", {s.nearX + d.x - 5, s.nearY + d.y - 5, s.farX + d.x + 5, s.farY + d.y + 5}, true},
        {"touching its right edge", {s.farX + d.x, s.nearY + d.y, s.farX + d.x + 10, s.farY + d.y}, false},
        {"one pixel in", {s.farX + d.x - 1, s.nearY + d.y, s.farX + d.x + 10, s.farY + d.y}, true},
        {"touching its top edge", {s.nearX + d.x, s.nearY + d.y - 10, s.farX + d.x, s.nearY + d.y}, false},
        {"one pixel in at the top", {s.nearX + d.x, s.nearY + d.y - 10, s.farX + d.x, s.nearY + d.y + 1}, true},
    };
    RefPtr<ViewRender> render(new ViewRender);
    // Edges that merely touch do not overlap: with the box's right edge at 100, a view beginning
    // at 100 misses it and one beginning at 99 shows it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        render->place(c.view, viewOffset);
        MapRegion::Objects out;
        region->getVisibleTiles(*render, out);
        EXPECT_EQ(out, c.shown ? MapRegion::Objects{o} : MapRegion::Objects{});
    }
}

TEST_F(RegionRecords, VisibleEntitiesOncePerFrameWithTheirRoof) {
    // Roof tiles (byteA 1) under an entity standing at height 24.
    data.write("tiles/roof.til", tileFile(*sizedTile(8, 4, 8, 1)));
    data.write("tiles/beam.til", tileFile(*sizedTile(8, 1, 8, 0)));
    const uint16_t roof = uint16_t(map.addTile(String("tiles/roof.til")));
    const uint16_t beam = uint16_t(map.addTile(String("tiles/beam.til")));
    struct Piece {
        int32_t y;
        uint16_t tile;
        int16_t group;
    } pieces[] = {{0, roof, 3}, {10, roof, 7}, {20, roof, 9}, {20, roof, 10}, {22, beam, 11}};
    // The entity's feet are at 24. The beam at 22 is the nearest piece below but has byteA 0, so
    // it does not count as a roof. Of the two roofs at 20 the first added wins, which gives group
    // 9.
    for (const Piece& p : pieces) {
        MapObjectCore* o = map_scene::tileObject(MapBox{300, p.y, 520, 308, p.y + 4, 528}, p.tile).release();
        o->group = p.group;
        region->addObject(o);
    }

    auto walker = entityObject(MapBox{302, 24, 522, 306, 36, 526});
    walker->spriteExtent = Rect{-10, -40, 10, 0};
    walker->centreOffset = Vec3{0.0f, 0.5f, 0.0f};
    auto hidden = entityObject(MapBox{310, 0, 522, 314, 12, 526});
    hidden->hidden = 1;
    auto away = entityObject(MapBox{700, 0, 700, 704, 12, 704});
    // The walker straddles the border into region (2, 2).
    MapBox wide = walker->bounds;
    // Region (2, 2) begins at x = 512, so a footprint ending at 520 is registered in both regions,
    // while the entity's own bounds stay as they are.
    wide.x1 = 520;
    map.setEntityFootprint(walker.get(), wide);
    map.setEntityFootprint(hidden.get(), hidden->bounds);
    map.setEntityFootprint(away.get(), away->bounds);

    // A view just around the walker's picture, whose projected point is `at`.
    const Point at = map.projection.worldToScreen(walker->position + walker->centreOffset);
    RefPtr<ViewRender> render(new ViewRender);
    // The picture's top left corner is at (at.x - 10, at.y - 40), so this view covers just 5 x 5
    // pixels of it.
    render->place(Rect{at.x - 15, at.y - 45, at.x - 5, at.y - 35}, Point{0, 0});
    MapRegion::Objects out;
    // The walker is met in both regions and once more in the second; the stamp 41 kept in it lets
    // just the first meeting list it.
    for (MapRegion* r : {region, map.regionAt(2, 2), map.regionAt(2, 2)}) r->getVisibleEntities(*render, out, 41);
    ASSERT_EQ(out.size(), 1u) << "once per frame stamp, hidden and off-screen entities skipped";
    EXPECT_EQ(out[0], walker->core());
    EXPECT_EQ(walker->group, 9) << "the highest roof at its feet; the first found of equal height";
    map.regionAt(2, 2)->getVisibleEntities(*render, out, 42);
    EXPECT_EQ(out.size(), 2u) << "a new frame lists it again";

    render->place(Rect{at.x + 10, at.y - 45, at.x + 30, at.y}, Point{0, 0});  // right edge of the picture
    // The stamp is reset so that an empty list can come from the view alone.
    walker->visibleStamp = 0;
    out.clear();
    region->getVisibleEntities(*render, out, 43);
    EXPECT_TRUE(out.empty()) << "off the view";
    // The entities belong to this test and the map outlives them, so they have to be taken off
    // before they are destroyed.
    map.removeEntity(walker.get());
    map.removeEntity(hidden.get());
    map.removeEntity(away.get());
}

TEST_F(RegionRecords, GroupQueries) {
    MapObjectCore* big = map_scene::tileObject(MapBox{300, 2, 520, 308, 4, 528}, 1).release();
    MapObjectCore* small = map_scene::tileObject(MapBox{320, 2, 520, 321, 4, 523}, 1).release();
    MapObjectCore* shown = map_scene::tileObject(MapBox{330, 0, 520, 338, 2, 528}, 1).release();
    region->addObject(big);
    region->addObject(small);
    region->addObject(shown);
    small->tileFlags |= TILE_NEVER_DRAWN;
    // Tile 1 is 8 x 8 on the ground: big and small both count as large by
    // their tile; only objects on heights 0 to 255 without 0x40 take part.
    shown->tileFlags |= TILE_NO_POP;
    std::vector<RectList> byHeight(256);
    // small is marked as never drawn and still gives a rectangle at height 2; shown is left out at
    // height 0 by its flag.
    region->addGroundRects(byHeight);
    EXPECT_EQ(byHeight[2].size(), 2u);
    EXPECT_TRUE(byHeight[0].isEmpty());

    MapRegion::Objects drawn;
    region->collectShown(drawn);
    EXPECT_EQ(drawn.size(), 2u);

    const std::vector<GroupRect> rects{{290, 500, 400, 600, 0, 4}, {290, 500, 310, 600, 2, 6},
                                       {0, 0, 10, 10, 0, 8}};
    // Each row reads as x0, z0, x1, z1, height, group. big at height 2 matches the first two rows,
    // takes 6 from the later one and keeps 4 as the lower group. shown starts at x = 330, beyond
    // 310, so it gets 4 alone.
    region->assignGroups(rects);
    EXPECT_EQ(big->group, 6) << "the last rectangle at or below it that overlaps it";
    EXPECT_EQ(big->lowerGroup, 4) << "the first rectangle under its centre of another group";
    EXPECT_EQ(shown->group, 4);
    EXPECT_EQ(shown->lowerGroup, 0);
    big->bounds.y0 = 1;
    // At height 1 the rectangle at height 2 is above big, so 4 is the last match and no second
    // group is left beneath; the earlier lowerGroup of 4 must go back to 0.
    region->assignGroups(rects);
    EXPECT_EQ(big->group, 4);
    EXPECT_EQ(big->lowerGroup, 0) << "a lower group lies more than one unit below";

    auto walker = entityObject(MapBox{302, 0, 522, 306, 12, 526});
    map.setEntityFootprint(walker.get(), walker->bounds);
    MapRegion::Objects cores, cellObjects;
    region->collectEntities(cores, cellObjects);
    EXPECT_EQ(cores, (MapRegion::Objects{walker->core()}));
    // The footprint touches two cells, so the cell list holds the walker twice while cores holds
    // it once.
    EXPECT_EQ(cellObjects, (MapRegion::Objects{walker->core(), walker->core()})) << "once per cell";
    map.removeEntity(walker.get());
}

}  // namespace
