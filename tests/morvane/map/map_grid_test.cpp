// The map's region grid, its spatial dispatch into regions and cells, and
// entity registration.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <utility>
#include <vector>

#include "map_test_util.h"
#include "morvane/map/map_manager.h"
#include "morvane/map/map_region.h"
#include "morvane/map/map_search.h"
#include "support/warning_capture.h"

using namespace maptest;

namespace {

// Records every object the map hands it, in order; done after `stopAfter`.
class Recorder : public MapSearch {
public:
    // Setting done is how a visitor stops the search from inside. With stopAfter at 1 the first
    // object ends it, while the default SIZE_MAX lets a search run over everything its box
    // reaches.
    void visit(MapObjectCore* object) override {
        seen.push_back(object);
        if (seen.size() >= stopAfter) done = 1;
    }
    std::vector<MapObjectCore*> seen;
    size_t stopAfter = SIZE_MAX;
};

// Adds a 1 x 1 x 1 tile object at the corner of the global cell (cx, cz).
MapObjectCore* addAtCell(MapManager& map, int32_t cx, int32_t cz) {
    // A cell is 8 units wide and a region 256, so cell 33 starts at x 264 and 264 >> 8 gives
    // region column 1. The shift rounds down for negative cells too: cell -1 starts at -8, which
    // lies in column -1. The cell must lie inside the created grid, because the region pointer is
    // used unchecked.
    const int32_t x = cx * 8, z = cz * 8;
    MapRegion* region = map.regionAt(x >> 8, z >> 8);
    // release() gives up the unique_ptr's hold on the object, so the test keeps only a plain
    // pointer and never frees it.
    MapObjectCore* o = map_scene::tileObject(MapBox{x, 0, z, x + 1, 1, z + 1}, 1).release();
    region->addObject(o);
    return o;
}

// Undoes addAtCell: the low corner divided by 8, rounded down, is the global cell again. It is
// exact only for objects that stay within one cell, as those of addAtCell do.
std::pair<int32_t, int32_t> cellOf(const MapObjectCore* o) { return {o->bounds.x0 >> 3, o->bounds.z0 >> 3}; }

// How often the object is listed in the cells of every region.
int32_t cellListings(const MapManager& map, const MapObjectCore* o) {
    // Counts listings, not cells or regions: an object over two cells gives 2, and one listed
    // twice in the same cell would also give 2. Only pointer values are compared, so the count
    // also works for an object that its region has already dropped.
    int32_t n = 0;
    for (const MapRegion* r : map.regions)
        for (int32_t cx = 0; cx < 32; ++cx)
            for (int32_t cz = 0; cz < 32; ++cz)
                if (const auto* list = r->cell(cx, cz)) n += int32_t(std::count(list->begin(), list->end(), o));
    return n;
}
// Looks at the regions' entity lists, which are separate from the cell lists. The entity tests
// check both, since a registration has to fill and clear them together.
int32_t entityListings(const MapManager& map, const MapEntity* e) {
    int32_t n = 0;
    for (const MapRegion* r : map.regions) n += int32_t(std::count(r->entities.begin(), r->entities.end(), e));
    return n;
}

TEST(MapManagerGrid, ConstructionValues) {
    MapManager map;
    EXPECT_EQ(map.focus, Vec3(-9999.0f, -9999.0f, -9999.0f));
    EXPECT_EQ(map.renderMode, 1);
    EXPECT_EQ(map.mapReady, 1);
    EXPECT_EQ(map.baseColour, Vec3(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(map.sunColour, Vec3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(map.sunDirection, Vec3(0.1812366f, -0.9665954f, 0.1812366f));
    EXPECT_TRUE(std::all_of(map.heightVisible.begin(), map.heightVisible.end(), [](uint8_t v) { return v == 0xFF; }));
    EXPECT_EQ(map.viewDirty, 1);
    // The box already has a size of 2560 by 2560 units, yet the grid below is empty and there are
    // no regions. They come only with create.
    EXPECT_EQ(map.mapBox, (MapBox{0, 0, 0, 2560, 0, 2560}));
    EXPECT_EQ(map.snapStep, 1);
    EXPECT_EQ(map.projection.a, 7.5f);
    EXPECT_EQ(map.projection.b, 3);
    EXPECT_EQ(map.getListenerPosition(), Vec3());
    EXPECT_TRUE(map.regions.empty());
    EXPECT_EQ(map.gridX1 - map.gridX0, 0);
    EXPECT_EQ(map.boundsRect.x1, 0.0f);
    EXPECT_NE(map.renderState, nullptr);
    EXPECT_GE(map.tiles.capacity(), 2000u);
    // Moving the projection's origin is enough to move the listener, with no call on the map in
    // between.
    map.projection.setOrigin(Vec3{3.0f, 1.0f, 2.0f});
    EXPECT_EQ(map.getListenerPosition(), Vec3(3.0f, 1.0f, 2.0f));
}

TEST(MapManagerGrid, SetBoundsCoversTheBoxWithRegions) {
    MapManager map;
    // Low edges round down and high edges round up to whole regions. In x, -10 gives column -1 and
    // 10 gives the exclusive end 1; in z, 300 gives row 1 and 513 gives end 3, since 512 is the
    // last value that would still end at 2. The height asked for, 5 to 9, is replaced by the
    // single layer 0 to 256.
    ASSERT_TRUE(map.setBounds(MapBox{-10, 5, 300, 10, 9, 513}));
    EXPECT_EQ(map.gridX0, -1);
    EXPECT_EQ(map.gridX1, 1);
    EXPECT_EQ(map.gridZ0, 1);
    EXPECT_EQ(map.gridZ1, 3);
    EXPECT_EQ(map.gridY0, 0);
    EXPECT_EQ(map.gridY1, 1);
    EXPECT_EQ(map.mapBox, (MapBox{-10, 0, 300, 10, 256, 513}));

    // A grid beyond 16-bit region numbers is refused and changes nothing.
    WarningCapture warnings;
    // Each refused box passes the 16-bit range on one side: 8388608 as the column end, -35157 as
    // the first column, and 32813 as the row end. The three entry points each give one warning,
    // which makes the count of 3 below.
    EXPECT_FALSE(map.setBounds(MapBox{0, 0, 0, INT32_MAX, 0, 10}));
    EXPECT_FALSE(map.create(MapBox{-9000000, 0, 0, 10, 0, 10}));
    EXPECT_FALSE(map.resize(MapBox{0, 0, 0, 10, 0, 8400000}));
    EXPECT_EQ(warnings.count(), 3u);
    EXPECT_TRUE(warnings.saw("too large for the region grid"));
    // The grid and box still hold the values of the earlier accepted call.
    EXPECT_EQ(map.gridX1, 1);
    EXPECT_EQ(map.mapBox.x1, 10);
}

TEST(MapManagerGrid, CreateRebuildAndResize) {
    MapManager map;
    // An extent of zero is refused in x or z, but not in y: the next call is accepted with y from
    // 0 to 0.
    EXPECT_FALSE(map.create(MapBox{0, 0, 0, 0, 0, 100})) << "no x extent";
    EXPECT_TRUE(map.regions.empty());

    ASSERT_TRUE(map.create(MapBox{-300, 0, 0, 200, 0, 256}));
    ASSERT_EQ(map.regions.size(), 3u);  // columns -2, -1, 0; row 0
    EXPECT_EQ(map.regionAt(-2, 0)->origin, (Integer3{-512, 0, 0}));
    EXPECT_EQ(map.regionAt(0, 0)->origin, (Integer3{0, 0, 0}));
    EXPECT_EQ(map.regionAt(1, 0), nullptr);
    EXPECT_EQ(map.regionAt(0, 1), nullptr);
    // This object lies wholly in column -1, the only column of the old grid that the resize below
    // keeps.
    MapObjectCore* kept = addAtCell(map, -1, 0);
    MapRegion* keptRegion = map.regionAt(-1, 0);
    // An object of column -2 reaching into column -1's cells.
    MapObjectCore* crossing = map_scene::tileObject(MapBox{-260, 0, 0, -250, 4, 8}, 1).release();
    map.regionAt(-2, 0)->addObject(crossing);
    ASSERT_EQ(cellListings(map, crossing), 2);

    // Resize to columns -1..1 and rows 0..1: the region of column -1 stays
    // with its object; the others are new and empty.
    ASSERT_TRUE(map.resize(MapBox{-10, 0, 0, 300, 0, 300}));
    ASSERT_EQ(map.regions.size(), 6u);
    // The same pointer is expected, not just an equal region: the region is moved to its new place
    // in the grid with its objects.
    EXPECT_EQ(map.regionAt(-1, 0), keptRegion);
    ASSERT_EQ(keptRegion->objects.size(), 1u);
    EXPECT_EQ(keptRegion->objects[0], kept);
    EXPECT_EQ(map.regionAt(-2, 0), nullptr);
    EXPECT_EQ(map.regionAt(1, 1)->origin, (Integer3{256, 0, 256}));
    EXPECT_TRUE(map.regionAt(1, 1)->objects.empty());
    TouchSearch s;
    s.box = kept->bounds;
    s.begin();
    map.search(s);
    EXPECT_EQ(s.found, kept) << "the kept region still lists it in its cells";
    // The region kept had listed an object it does not own. Unless the dropped region takes its
    // objects out of neighbouring cells first, a dangling pointer would stay there for the next
    // search to follow.
    EXPECT_EQ(cellListings(map, crossing), 0) << "a dropped region's object left the kept region's cells";

    // A resize without extent goes to create, which refuses it.
    EXPECT_FALSE(map.resize(MapBox{0, 0, 0, 10, 0, 0}));
    EXPECT_EQ(map.regions.size(), 6u);

    map.tileNames.push_back(String("tiles/x.til"));
    map.tiles.push_back(nullptr);
    // Unlike resize, rebuild keeps no region, so pointers taken earlier, such as kept and
    // keptRegion, must not be used from here on.
    ASSERT_TRUE(map.rebuild());
    EXPECT_EQ(map.regions.size(), 6u);
    EXPECT_NE(map.regionAt(-1, 0), nullptr);
    EXPECT_TRUE(map.regionAt(-1, 0)->objects.empty()) << "rebuild makes an empty map of the same size";
    EXPECT_EQ(map.tileNames.size(), 1u) << "with fresh tables";

    map.clearRegions();
    EXPECT_TRUE(map.regions.empty());
    EXPECT_EQ(map.regionAt(-1, 0), nullptr) << "the grid bounds stay, the regions are gone";
    Recorder nothing;
    nothing.box = MapBox{-256, 0, 0, 256, 10, 256};
    // The box still overlaps the grid's bounds, so the search has to cope with places in the grid
    // that have no region.
    map.search(nothing);
    EXPECT_TRUE(nothing.seen.empty());
}

TEST(MapManagerDispatch, RegionsAndCellsInOrder) {
    MapManager map;
    ASSERT_TRUE(map.create(MapBox{0, 0, 0, 768, 0, 768}));
    // Cells are global cell numbers (8 units); region (c, r) holds cells
    // 32c..32c+31 by 32r..32r+31.
    MapObjectCore* r00b = addAtCell(map, 1, 0);
    MapObjectCore* r00a = addAtCell(map, 0, 5);
    MapObjectCore* r01 = addAtCell(map, 3, 40);
    MapObjectCore* r10 = addAtCell(map, 33, 2);
    MapObjectCore* r22 = addAtCell(map, 70, 70);

    Recorder all;
    all.box = MapBox{0, 0, 0, 768, 4, 768};
    all.begin();
    map.search(all);
    EXPECT_EQ(all.seen, (std::vector<MapObjectCore*>{r00a, r00b, r01, r10, r22}))
        << "columns of regions, rows within; in a region cell columns, then rows";

    Recorder first;
    first.box = all.box;
    first.stopAfter = 1;
    first.begin();
    map.search(first);
    EXPECT_EQ(first.seen, (std::vector<MapObjectCore*>{r00a})) << "a done search visits nothing more";

    // A box ending on a region border does not reach the next region.
    MapObjectCore* border = addAtCell(map, 64, 1);  // x 512, region column 2
    // The high edge is exclusive. With x1 at 512 the last unit covered is 511, in region column 1;
    // 513 takes in unit 512, where the border object stands.
    for (int32_t x1 : {512, 513}) {
        SCOPED_TRACE(x1);
        Recorder edge;
        edge.box = MapBox{300, 0, 0, x1, 4, 16};
        edge.begin();
        map.search(edge);
        EXPECT_EQ(std::count(edge.seen.begin(), edge.seen.end(), border), x1 == 513 ? 1 : 0);
    }

    // Regions are skipped by height: the grid has one layer, 0 to 256.
    Recorder high;
    // The box starts at the height where the layer ends. Both ranges are half-open, so touching at
    // 256 is no overlap.
    high.box = MapBox{0, 256, 0, 768, 300, 768};
    map.search(high);
    EXPECT_TRUE(high.seen.empty());
}

// The low edge is rounded down to a cell and the high edge up, both relative to the region's
// origin, then held to 0 to 32. For the negative origin, -20 + 256 = 236 gives first column 29,
// and -12 + 256 = 244 gives the exclusive end 31.
TEST(MapRegionCells, CellRangeRule) {
    struct Case {
        const char* name;
        int32_t x0, z0, x1, z1;
        Integer3 origin;
        CellRange expected;
        bool empty;
    } cases[] = {
        {"whole region", 256, 0, 512, 256, {256, 0, 0}, {0, 0, 32, 32}, false},
        {"origin + 255 to + 257, this region", 511, 8, 513, 9, {256, 0, 0}, {31, 1, 32, 2}, false},
        {"origin + 255 to + 257, next region", 511, 8, 513, 9, {512, 0, 0}, {0, 1, 1, 2}, false},
        {"x1 - origin = -7 touches nothing", 200, 0, 249, 8, {256, 0, 0}, {}, true},
        {"from just before the origin", 251, 0, 259, 8, {256, 0, 0}, {0, 0, 1, 1}, false},
        {"starting at the far edge", 512, 0, 520, 8, {256, 0, 0}, {}, true},
        {"negative origin", -20, -30, -12, -22, {-256, 0, -256}, {29, 28, 31, 30}, false},
        {"huge box clamped", INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, {0, 0, 0}, {0, 0, 32, 32}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CellRange r = MapRegion::cellRange(c.x0, c.z0, c.x1, c.z1, c.origin);
        EXPECT_EQ(r.isEmpty(), c.empty);
        // An empty range is judged by isEmpty alone. Its indices are not compared, so callers
        // should not rely on particular values in it.
        if (!c.empty) {
            EXPECT_EQ(r.i0, c.expected.i0);
            EXPECT_EQ(r.j0, c.expected.j0);
            EXPECT_EQ(r.i1, c.expected.i1);
            EXPECT_EQ(r.j1, c.expected.j1);
        }
    }

    // A placed object across a region border is listed on both sides.
    MapManager map;
    ASSERT_TRUE(map.create(MapBox{0, 0, 0, 768, 0, 256}));
    MapObjectCore* o = map_scene::tileObject(MapBox{511, 0, 8, 513, 4, 9}, 1).release();
    // The object is given to one region only, yet the next region's cell lists it as well. Adding
    // works across the border, and so must removing.
    map.regionAt(1, 0)->addObject(o);
    ASSERT_NE(map.regionAt(1, 0)->cell(31, 1), nullptr);
    EXPECT_EQ(*map.regionAt(1, 0)->cell(31, 1), (std::vector<MapObjectCore*>{o}));
    ASSERT_NE(map.regionAt(2, 0)->cell(0, 1), nullptr);
    EXPECT_EQ(*map.regionAt(2, 0)->cell(0, 1), (std::vector<MapObjectCore*>{o}));
    EXPECT_EQ(cellListings(map, o), 2);
    map.removeObjectFromCells(o);
    EXPECT_EQ(cellListings(map, o), 0);
}

// The cells a segment search visits, against a model: per region the ground
// line clipped to its square, then each point (a, b0 + round-half-up of
// (a - a0) * dm / dM) along the longer axis; a line straight along an axis
// visits the search box's cells instead.
std::vector<std::pair<int32_t, int32_t>> modelCells(const MapManager& map, const MapSearch& s) {
    std::vector<std::pair<int32_t, int32_t>> cells;
    for (int32_t c = map.gridX0; c < map.gridX1; ++c)
        for (int32_t r = map.gridZ0; r < map.gridZ1; ++r) {
            const Integer3 o{c * 256, 0, r * 256};
            if (s.box.x0 >= o.x + 256 || o.x >= s.box.x1 || s.box.z0 >= o.z + 256 || o.z >= s.box.z1) continue;
            Line2D g{s.segment.x0, s.segment.z0, s.segment.x1, s.segment.z1};
            // The line is cut to the region first, so rounding starts anew at each region's
            // clipped end. A single walk over the whole line could round to other cells after a
            // border.
            if (!clipLineToRect(g, Rect{o.x, o.z, o.x + 256, o.z + 256})) continue;
            // The test looks at the clipped piece, not the whole line. It also ensures that the
            // longer axis has a length above zero, which the division by 2 * dM below needs.
            if (g.x0 == g.x1 || g.y0 == g.y1) {
                const CellRange range = MapRegion::cellRange(s.box.x0, s.box.z0, s.box.x1, s.box.z1, o);
                for (int32_t i = range.i0; i < range.i1; ++i)
                    for (int32_t j = range.j0; j < range.j1; ++j) cells.push_back({c * 32 + i, r * 32 + j});
                continue;
            }
            const bool alongX = std::abs(g.x1 - g.x0) >= std::abs(g.y1 - g.y0);
            int32_t a0 = alongX ? g.x0 : g.y0, b0 = alongX ? g.y0 : g.x0;
            int32_t a1 = alongX ? g.x1 : g.y1, b1 = alongX ? g.y1 : g.x1;
            // Both coordinates are swapped together so that a always rises. The direction matters,
            // since an exact half is rounded away from b0 and would go the other way when walked
            // from the other end.
            if (a0 > a1) {
                std::swap(a0, a1);
                std::swap(b0, b1);
            }
            const int64_t dM = a1 - a0, dm = std::abs(b1 - b0);
            for (int32_t a = a0; a <= a1; ++a) {
                // Adding dM before dividing by 2 * dM rounds to the nearest step. From (2, 5) to
                // (40, 20), dM is 38 and dm is 15: at a = 21 the exact offset is 7.5, and (570 +
                // 38) / 76 gives 8, so b is 13. The sign is applied afterwards, so a falling line
                // rounds the size of its step in the same way.
                const int32_t b = b0 + (b1 > b0 ? 1 : -1) * int32_t((2 * (a - a0) * dm + dM) / (2 * dM));
                const std::pair<int32_t, int32_t> cell =
                    alongX ? std::pair(a >> 3, b >> 3) : std::pair(b >> 3, a >> 3);
                // Up to eight neighbouring points fall into one cell, but the search visits a cell
                // once, so repeats are left out.
                if (std::find(cells.begin(), cells.end(), cell) == cells.end()) cells.push_back(cell);
            }
        }
    std::sort(cells.begin(), cells.end());
    return cells;
}

TEST(MapRegionSegment, BresenhamWalkVisitsTheCellsOfTheLine) {
    MapManager map;
    ASSERT_TRUE(map.create(MapBox{0, 0, 0, 768, 0, 768}));
    // One object for each of the 96 by 96 cells. Each is a single unit wide and thus listed in its
    // own cell only, which lets a visited object stand for a visited cell.
    for (int32_t cx = 0; cx < 96; ++cx)
        for (int32_t cz = 0; cz < 96; ++cz) addAtCell(map, cx, cz);

    struct Case {
        const char* name;
        Line segment;
    } cases[] = {
        {"shallow", {3, 1, 5, 700, 1, 90}},
        {"shallow, backwards", {700, 1, 90, 3, 1, 5}},
        {"steep", {10, 1, 3, 60, 1, 700}},
        {"steep, backwards", {60, 1, 700, 10, 1, 3}},
        {"diagonal", {5, 1, 5, 600, 1, 600}},
        {"falling across region borders", {20, 1, 700, 740, 1, 30}},
        {"short, inside one region", {100, 1, 100, 117, 1, 109}},
        {"equal x: box mode", {100, 1, 10, 100, 1, 700}},
        {"equal z: box mode", {10, 1, 300, 700, 1, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder s;
        s.boxMode = 0;
        s.segment = c.segment;
        // The high edges are exclusive, so 1 is added to take in the segment's last point. Without
        // it a segment of equal x or z would have a box of no width.
        s.box = MapBox{std::min(c.segment.x0, c.segment.x1), 0, std::min(c.segment.z0, c.segment.z1),
                       std::max(c.segment.x0, c.segment.x1) + 1, 2, std::max(c.segment.z0, c.segment.z1) + 1};
        s.begin();
        map.search(s);
        std::vector<std::pair<int32_t, int32_t>> got;
        for (MapObjectCore* o : s.seen) got.push_back(cellOf(o));
        // Sorting drops the order but not repeats, so a cell visited twice would still make the
        // lists differ.
        std::sort(got.begin(), got.end());
        const auto expected = modelCells(map, s);
        // Guards against a comparison of two empty or nearly empty lists, which would pass without
        // testing anything.
        EXPECT_GT(expected.size(), 2u);
        EXPECT_EQ(got, expected);
    }

    // The walk starts at the end with the smaller x and goes cell by cell.
    Recorder walk;
    walk.boxMode = 0;
    // Given from x 40 down to 2, but walked upwards from (2, 5). At x 8, z is 7, still in cell (1,
    // 0); at x 9 it rounds to 8 and enters (1, 1). At x 29 it reaches 16 and enters (3, 2).
    walk.segment = Line{40, 1, 20, 2, 1, 5};
    walk.box = MapBox{2, 0, 5, 41, 2, 21};
    map.search(walk);
    std::vector<std::pair<int32_t, int32_t>> order;
    for (MapObjectCore* o : walk.seen) order.push_back(cellOf(o));
    EXPECT_EQ(order, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 0}, {1, 1}, {2, 1}, {3, 1}, {3, 2}, {4, 2},
                                                             {5, 2}}));
}

TEST(MapManagerEntities, FootprintRegistrationAndRemoval) {
    MapManager map;
    ASSERT_TRUE(map.create(MapBox{0, 0, 0, 512, 0, 512}));
    auto e = entityObject(MapBox{250, 0, 10, 260, 12, 20});
    const MapBox box = e->bounds;
    // The footprint array holds the ground rectangle, with x1 at index 2 and z1 at index 3. From
    // 10 to 20 in z it covers cell rows 1 and 2, and in x one cell column on each side of the
    // border at 256.
    map.setEntityFootprint(e.get(), box);
    EXPECT_EQ(e->footprint[0], 250);
    EXPECT_EQ(e->footprint[3], 20);
    EXPECT_EQ(entityListings(map, e.get()), 2) << "in the two regions its footprint touches";
    EXPECT_EQ(cellListings(map, e.get()), 4);  // columns 31 and 0(next), rows 1 and 2

    map.setEntityFootprint(e.get(), box);
    EXPECT_EQ(entityListings(map, e.get()), 2) << "the same rectangle again changes nothing";
    EXPECT_EQ(cellListings(map, e.get()), 4);

    MapBox wider = box;
    // Ending at 265 instead of 260 passes the cell edge at 264 and adds a third column, so 3 by 2
    // cells list the entity. The old listings must go first, or the count would be 10.
    wider.x1 = 265;
    map.setEntityFootprint(e.get(), wider);
    EXPECT_EQ(e->footprint[2], 265);
    EXPECT_EQ(entityListings(map, e.get()), 2);
    EXPECT_EQ(cellListings(map, e.get()), 6) << "re-registered under the wider rectangle";
    TouchSearch s;
    s.includeEntities = 1;
    s.box = MapBox{257, 0, 12, 259, 4, 14};
    s.begin();
    map.search(s);
    EXPECT_EQ(s.found, e.get()) << "the core is what the cells list";

    // Listed twice in one region, it still leaves no pointer behind.
    map.regionAt(0, 0)->addEntity(e.get(), wider);
    EXPECT_EQ(entityListings(map, e.get()), 3);
    map.removeEntity(e.get());
    EXPECT_EQ(entityListings(map, e.get()), 0);
    EXPECT_EQ(cellListings(map, e.get()), 0);
    EXPECT_FALSE(e->isRegistered());
    map.removeEntity(e.get());  // not linked: nothing happens
}

// Entities overlapping in a cell are listed by tileIndex (the game's slot),
// whatever order they moved in: the first hit of a touch search and the
// region's list are the same in a game that went on and in one rebuilt from
// a save, which registers them in slot order. A placed tile keeps its place.
TEST(MapManagerEntities, OverlappingEntitiesAreListedByIndexWhateverOrderTheyMoved) {
    struct Case {
        const char* name;
        // The numbers are positions in es, not slots: position 0 has tileIndex 7, position 1 has 3
        // and position 2 has 12.
        std::vector<int> moves;  // which entity registers (again), in turn
    };
    const Case cases[] = {{"in slot order", {0, 1, 2}},
                          {"in reverse", {2, 1, 0}},
                          {"the lowest moving last", {1, 2, 0, 0}},
                          {"all again after", {0, 1, 2, 1, 0, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapManager map;
        ASSERT_TRUE(map.create(MapBox{0, 0, 0, 512, 0, 512}));
        MapObjectCore* tile = addAtCell(map, 1, 1);
        // Declared after the map, so the entities are destroyed before it at the end of each case.
        std::vector<std::unique_ptr<MapEntity>> es;
        for (uint16_t index : {7, 3, 12}) {
            es.push_back(entityObject(MapBox{8, 0, 8, 12, 4, 12}));
            es.back()->tileIndex = index;
        }
        for (size_t i = 0; i < c.moves.size(); ++i) {
            MapEntity& e = *es[size_t(c.moves[i])];
            // A step that changes the footprint, then back onto the cell.
            map.setEntityFootprint(&e, MapBox{8, 0, 8, 12 + int32_t(i % 2), 4, 12});
        }
        std::vector<uint16_t> listed;
        for (const MapEntity* e : map.regionAt(0, 0)->entities) listed.push_back(e->tileIndex);
        EXPECT_EQ(listed, (std::vector<uint16_t>{3, 7, 12}));
        const auto* cell = map.regionAt(0, 0)->cell(1, 1);
        ASSERT_NE(cell, nullptr);
        // The tile and three entities, each listed once however often it moved.
        ASSERT_EQ(cell->size(), 4u);
        EXPECT_EQ((*cell)[0], tile);
        EXPECT_EQ((*cell)[1]->tileIndex, 3);
        EXPECT_EQ((*cell)[3]->tileIndex, 12);
        TouchSearch s;
        s.includeEntities = 1;
        // The tile fills 8 to 9 in x and z and 0 to 1 in height, so it only touches this box and
        // cannot be the hit.
        s.box = MapBox{9, 1, 9, 10, 3, 10};
        s.begin();
        map.search(s);
        ASSERT_NE(s.found, nullptr);
        EXPECT_EQ(s.found->tileIndex, 3) << "the lowest slot is the first hit";
    }
}

}  // namespace
