// Map editing: placing and moving objects, selection with duplicate
// removal, group numbers, the bounds mark and the map-wide checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "map_test_util.h"
#include "morvane/gui/status.h"
#include "morvane/map/map_manager.h"
#include "morvane/map/map_region.h"
#include "morvane/map/map_search.h"
#include "support/data_folder.h"

using namespace maptest;

namespace {

// A map over columns -2..0 and rows -1..0 whose tile 1 is a block 8 x 4 x 8.
class EditedMap : public ::testing::Test {
protected:
    void SetUp() override {
        data.write("tiles/block.til", tileFile(*sizedTile(8, 4, 8)));
        // Regions are 256 units wide, so x from -512 to 256 gives three columns and z from -256 to
        // 256 two rows, six regions in all.
        ASSERT_TRUE(map.create(MapBox{-512, 0, -256, 256, 0, 256}));
        ASSERT_EQ(map.addTile(String("tiles/block.til")), 1u);
    }
    // A stored record of tile 1 at the corner.
    static MapObjectCore stored(int32_t x, int32_t y, int32_t z, uint32_t id) {
        // The far corner stays zero because placeObject works it out from the tile's size.
        // Functions that match records by id do not need the true corner either, so many tests
        // pass 0, 0, 0.
        MapObjectCore s;
        s.tileIndex = 1;
        s.bounds = MapBox{x, y, z, 0, 0, 0};
        s.id = id;
        return s;
    }
    // Ids need not be unique: this gives the first match in region order, or null. Use count()
    // where duplicates matter.
    MapObjectCore* find(uint32_t id) {
        for (MapRegion* r : map.regions)
            for (MapObjectCore* o : r->objects)
                if (o->id == id) return o;
        return nullptr;
    }
    int32_t count(uint32_t id) {
        int32_t n = 0;
        for (MapRegion* r : map.regions)
            for (MapObjectCore* o : r->objects) n += o->id == id;
        return n;
    }

    // Declared before the map, so that the map is destroyed first.
    DataFolder data;
    MapManager map;
};

TEST_F(EditedMap, PlaceObjectOnNegativeColumns) {
    MapObjectCore s = stored(-20, 0, -30, 77);
    s.namedGroup = 3;
    s.tileFlags = 0x10;
    MapObjectCore* o = map.placeObject(s, Integer3{0, 0, 0}, false);
    ASSERT_NE(o, nullptr);
    MapRegion* region = map.regionAt(-1, -1);
    // -20 and -30 shifted right by 8 both give -1. Division by 256 would truncate to 0 and pick
    // the wrong region.
    ASSERT_EQ(region->objects.size(), 1u) << "the region of the corner by arithmetic shift";
    EXPECT_EQ(region->objects[0], o);
    // The corner plus the tile's 8 x 4 x 8.
    EXPECT_EQ(o->bounds, (MapBox{-20, 0, -30, -12, 4, -22}));
    EXPECT_EQ(o->id, 77u) << "the stored id is kept";
    EXPECT_EQ(o->namedGroup, 3);
    EXPECT_EQ(o->tileFlags, 0x10);
    EXPECT_FALSE(o->isSelected());
    TouchSearch hit;
    // A one-unit probe inside the block, which spans x -20..-12 and z -30..-22.
    hit.box = MapBox{-15, 0, -25, -14, 1, -24};
    hit.begin();
    map.search(hit);
    EXPECT_EQ(hit.found, o) << "listed in the cells a search walks";

    // With an offset, selected.
    MapObjectCore* p = map.placeObject(s, Integer3{-300, 0, 0}, true);
    ASSERT_NE(p, nullptr);
    // -20 - 300 = -320, which lies in column -2; the region is chosen after the offset is added.
    EXPECT_EQ(p->bounds.x0, -320);
    EXPECT_TRUE(p->isSelected());
    EXPECT_EQ(map.regionAt(-2, -1)->selectedCount, 1);
    // Corners outside the map box are refused.
    EXPECT_EQ(map.placeObject(stored(256, 0, 0, 5), Integer3{}, false), nullptr);
    // The map box was created with y from 0 to 0, yet other tests place objects at heights up to
    // 40, so height has a limit of its own and 256 is beyond it.
    EXPECT_EQ(map.placeObject(stored(0, 256, 0, 5), Integer3{}, false), nullptr);
    // One unit below the low x edge; together with x 256 above, this shows that the low edge
    // belongs to the map and the high edge does not.
    EXPECT_EQ(map.placeObject(stored(-513, 0, 0, 5), Integer3{}, false), nullptr);
}

TEST_F(EditedMap, MoveObjectsAcrossRegions) {
    map.placeObject(stored(-20, 0, -30, 77), Integer3{}, false);
    map.placeObject(stored(100, 0, 100, 78), Integer3{}, false);
    MapRegion::Records records{stored(-20, 0, -30, 77)};
    map.moveObjects(records, Integer3{40, 2, 50});
    EXPECT_EQ(records[0].bounds.x0, 20) << "the records follow the move";
    EXPECT_EQ(count(77), 1);
    // Looked up again by id, so the test does not depend on the object keeping its address when it
    // changes region.
    MapObjectCore* moved = find(77);
    ASSERT_NE(moved, nullptr);
    // The corner -20, 0, -30 plus 40, 2, 50 gives 20, 2, 20, which takes the object from region
    // (-1, -1) to (0, 0).
    EXPECT_EQ(moved->bounds, (MapBox{20, 2, 20, 28, 6, 28}));
    EXPECT_TRUE(moved->isSelected());
    EXPECT_TRUE(map.regionAt(-1, -1)->objects.empty());
    EXPECT_EQ(map.regionAt(0, 0)->selectedCount, 1);
    EXPECT_NE(find(78), nullptr) << "other objects stay";

    // The record's corner is not where object 78 stands: the id alone decides what is removed.
    map.removeObjects(MapRegion::Records{stored(0, 0, 0, 78)});
    EXPECT_EQ(find(78), nullptr);
}

TEST_F(EditedMap, SelectOnlyAndDuplicates) {
    // Two objects share id 500 (pasting keeps ids); 600 is selected.
    map.placeObject(stored(10, 0, 10, 500), Integer3{}, false);
    map.placeObject(stored(40, 0, 10, 500), Integer3{}, false);
    map.placeObject(stored(70, 0, 10, 600), Integer3{}, true);
    MapRegion* region = map.regionAt(0, 0);
    ASSERT_EQ(region->selectedCount, 1);

    // Both objects with id 500 become selected and 600 loses its selection, so the count goes from
    // 1 to 2.
    region->selectOnly(MapRegion::Records{stored(0, 0, 0, 500)});
    EXPECT_EQ(region->selectedCount, 2);
    for (MapObjectCore* o : region->objects) EXPECT_EQ(o->isSelected(), o->id == 500u);

    // Deselecting an object removes an unselected one of exactly its box.
    map.placeObject(stored(10, 0, 10, 700), Integer3{}, false);
    map.placeObject(stored(10, 0, 10, 701), Integer3{}, false);
    ASSERT_EQ(region->objects.size(), 5u);
    // The result counts changed objects, here the two with id 500. The one at x 10 shares its box
    // with 700 and 701 and costs one of them; the one at x 40 has no twin, so five objects become
    // four.
    EXPECT_EQ(region->selectByIds(MapRegion::Records{stored(0, 0, 0, 500)}, false, false), 2);
    EXPECT_EQ(region->selectedCount, 0);
    EXPECT_EQ(count(700), 0) << "the first duplicate in vector order goes";
    EXPECT_EQ(count(701), 1) << "only one";
    // The removed object is kept here as a record with its full box, not just its id.
    ASSERT_EQ(map.removedObjects.size(), 1u);
    EXPECT_EQ(map.removedObjects[0].id, 700u);
    EXPECT_EQ(map.removedObjects[0].bounds, (MapBox{10, 0, 10, 18, 4, 18}));
    EXPECT_EQ(region->objects.size(), 4u) << "compacted";

    // Toggling selects, toggling again deselects; set mode counts changes.
    region->toggleSelection(MapRegion::Records{stored(0, 0, 0, 600)});
    EXPECT_EQ(region->selectedCount, 1);
    // The object is already selected, so setting it again changes nothing and returns 0.
    EXPECT_EQ(region->selectByIds(MapRegion::Records{stored(0, 0, 0, 600)}, true, false), 0);
    region->toggleSelection(MapRegion::Records{stored(0, 0, 0, 600)});
    EXPECT_EQ(region->selectedCount, 0);

    // Selected objects are copied and removed.
    region->selectOnly(MapRegion::Records{stored(0, 0, 0, 500)});
    MapRegion::Records copies;
    region->copySelected(copies);
    EXPECT_EQ(copies.size(), 2u);
    region->removeSelected();
    EXPECT_EQ(count(500), 0);
    EXPECT_EQ(region->selectedCount, 0);
    TouchSearch gone;
    // Probes the old place of the second object 500. The first one's place at x 10 would not do,
    // since 701 still stands there.
    gone.box = MapBox{40, 0, 10, 48, 4, 18};
    gone.begin();
    map.search(gone);
    EXPECT_EQ(gone.found, nullptr) << "and leave their cells";
}

TEST_F(EditedMap, GroupNumbersAndTileFlagsOfTheSelection) {
    MapObjectCore* a = map.placeObject(stored(10, 0, 10, 1), Integer3{}, true);
    MapObjectCore* b = map.placeObject(stored(40, 0, 10, 2), Integer3{}, false);
    MapRegion* region = map.regionAt(0, 0);
    // The flag picks the field: true writes the dynamic group, false the named group. Object b is
    // not selected and keeps 0.
    region->setGroupOfSelected(9, true);
    region->setGroupOfSelected(4, false);
    EXPECT_EQ(a->group, 9);
    EXPECT_EQ(a->namedGroup, 4);
    EXPECT_EQ(b->group, 0);

    map.setSelectionTileFlags(0x120, true);
    EXPECT_EQ(a->tileFlags, 0x120);
    // Clearing takes away just the given bits: 0x120 without 0x20 leaves 0x100.
    map.setSelectionTileFlags(0x20, false);
    EXPECT_EQ(a->tileFlags, 0x100);
    EXPECT_EQ(b->tileFlags, 0);

    // With a last argument of false the match replaces the selection: b has group 0 and is
    // selected, while a has group 9 and is dropped. With true, as in the next call, matches are
    // added to it.
    region->selectByGroup(0, true, false);
    EXPECT_FALSE(a->isSelected());
    EXPECT_TRUE(b->isSelected());
    region->selectByGroup(9, true, true);
    EXPECT_TRUE(a->isSelected() && b->isSelected());
    EXPECT_EQ(region->selectedCount, 2);

    region->clearGroupNumber(9, true);
    region->clearGroupNumber(4, true);  // the dynamic group only
    EXPECT_EQ(a->group, 0);
    EXPECT_EQ(a->namedGroup, 4);
}

TEST_F(EditedMap, MarkOutsideObjects) {
    MapObjectCore* inside = map.placeObject(stored(10, 0, 10, 1), Integer3{}, false);
    MapObjectCore* across = map.placeObject(stored(96, 0, 10, 2), Integer3{}, false);
    MapObjectCore* below = map.placeObject(stored(10, 0, -4, 3), Integer3{}, false);
    // Set beforehand to show that marking also clears a flag that no longer applies.
    inside->tileFlags |= TILE_OUTSIDE_BOUNDS;
    const int32_t block[6] = {0, 128, 0, 100, 128, 100};  // map units, as the map file stores them
    map.setScaledBounds(block);
    // Bounds are stored divided by 4, so 100 map units become 25.
    EXPECT_EQ(map.boundsRect.x1, 25.0f);
    EXPECT_EQ(map.boundsRect.z0, 0.0f);
    ASSERT_NE(map.renderState, nullptr);
    // Zeroed so that the 1 checked below can come just from markOutsideObjects.
    map.renderState->relightAll = 0;
    map.markOutsideObjects();
    EXPECT_FALSE(inside->tileFlags & TILE_OUTSIDE_BOUNDS) << "cleared inside";
    EXPECT_TRUE(across->tileFlags & TILE_OUTSIDE_BOUNDS) << "x1 104 beyond 100";
    // Its z range of -4..4 crosses the low edge at 0: being partly outside is enough.
    EXPECT_TRUE(below->tileFlags & TILE_OUTSIDE_BOUNDS);
    EXPECT_EQ(map.renderState->relightAll, 1) << "the edge fade changed: relit";
}

// A status that notes what it was told and cancels after `cancelAfter`
// progress reports.
class NotingStatus : public Status {
public:
    void setText(const String& t) override { text = t; }
    void setProgress(int32_t done, int32_t total) override { progress.push_back({done, total}); }
    void setFraction(float f) override { fractions.push_back(f); }
    // Counts reports already made, so a limit of 1 cancels at the first question after the first
    // report. The default SIZE_MAX is never reached in practice.
    bool isCancelled() override { return progress.size() >= cancelAfter; }

    String text;
    std::vector<std::pair<int32_t, int32_t>> progress;
    std::vector<float> fractions;
    size_t cancelAfter = SIZE_MAX;
};

TEST_F(EditedMap, CheckAllRegionsAndSortObjects) {
    // An overlapping pair in region (-2, -1), a single object in (-1, -1)
    // and an overlapping pair in (0, 0).
    map.placeObject(stored(-500, 0, -200, 1), Integer3{}, false);
    map.placeObject(stored(-496, 0, -196, 2), Integer3{}, false);
    map.placeObject(stored(-100, 0, -100, 3), Integer3{}, false);
    map.placeObject(stored(100, 0, 100, 4), Integer3{}, false);
    map.placeObject(stored(100, 2, 100, 5), Integer3{}, false);
    EXPECT_TRUE(find(1)->flags & MapObjectCore::FLAG_OVERLAP) << "marked when placed";
    EXPECT_FALSE(find(3)->flags & MapObjectCore::FLAG_OVERLAP);

    NotingStatus all;
    // Counts overlapping objects, not pairs: 1, 2, 4 and 5.
    EXPECT_EQ(map.checkAllRegions(all), 4);
    EXPECT_EQ(all.text, String("Checking Regions"));
    ASSERT_EQ(all.progress.size(), map.regions.size());
    // The second report says that one of the six regions is done.
    EXPECT_EQ(all.progress[1], (std::pair<int32_t, int32_t>{1, 6}));

    NotingStatus cancelled;
    cancelled.cancelAfter = 1;
    // Just objects 1 and 2 are counted, because their region comes first and the pair in (0, 0) is
    // never reached.
    EXPECT_EQ(map.checkAllRegions(cancelled), 2) << "stops after the first region";
    EXPECT_EQ(cancelled.progress.size(), 1u);

    NotingStatus sorting;
    map.sortObjects(sorting);
    EXPECT_EQ(sorting.text, String("Sorting..."));
    EXPECT_EQ(sorting.fractions.size(), map.regions.size());
    std::vector<uint32_t> numbers;
    for (uint32_t id = 1; id <= 5; ++id) numbers.push_back(find(id)->drawOrder);
    std::sort(numbers.begin(), numbers.end());
    // Sorted, the numbers must be exactly 1 to 5, so numbering runs on across regions without gaps
    // or repeats.
    EXPECT_EQ(numbers, (std::vector<uint32_t>{1, 2, 3, 4, 5}));
    EXPECT_LT(find(4)->drawOrder, find(5)->drawOrder) << "the lower of the pair first";
}

TEST_F(EditedMap, RemoveMissingTileObjectsAndCollect) {
    data.write("tiles/flat.til", tileFile(*sizedTile(8, 0, 8)));
    ASSERT_EQ(map.addTile(String("tiles/flat.til")), 2u);
    map.placeObject(stored(10, 0, 10, 1), Integer3{}, false);
    MapObjectCore flat = stored(40, 0, 10, 2);
    flat.tileIndex = 2;
    map.placeObject(flat, Integer3{}, false);
    MapObjectCore unknown = stored(70, 0, 10, 3);
    // Only tile indices 1 and 2 have been added, so 9 names no tile.
    unknown.tileIndex = 9;
    map.placeObject(unknown, Integer3{}, false);
    map.placeObject(stored(100, 40, 10, 4), Integer3{}, false);

    // Indexed by the height of the object's base, which hides object 4 at y 40 from collecting.
    map.heightVisible[40] = 0;
    MapRegion::Records shown;
    EXPECT_EQ(map.regionAt(0, 0)->collectAll(shown), 3) << "height 40 hidden";
    shown.clear();
    // Object 1 lies inside the box and object 3 starts at x 70, beyond it. The flat one is within
    // it on x and z, but a box of zero height overlaps nothing.
    EXPECT_EQ(map.regionAt(0, 0)->collectInBox(MapBox{0, 0, 0, 50, 10, 50}, shown), 1) << "the flat one has no height";
    EXPECT_EQ(shown[0].id, 1u);
    EXPECT_EQ(map.regionAt(-2, -1)->collectInBox(MapBox{0, 0, 0, 50, 10, 50}, shown), 0) << "too far away";

    // Objects 2 and 3 make up the two removed, so object 4 stays: a hidden height does not count
    // as a missing tile.
    EXPECT_EQ(map.removeMissingTileObjects(), 2);
    EXPECT_NE(find(1), nullptr);
    EXPECT_EQ(find(2), nullptr) << "empty tile";
    EXPECT_EQ(find(3), nullptr) << "no tile file";
}

}  // namespace
