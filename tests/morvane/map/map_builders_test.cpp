// The group builder and the potentially-visible-set builder over small
// generated maps whose tile files are written at test time.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "map_test_util.h"
#include "morvane/gui/status.h"
#include "morvane/map/depth_sort.h"
#include "morvane/map/map_manager.h"
#include "morvane/map/map_region.h"
#include "support/data_folder.h"
#include "support/stub_render.h"

using namespace maptest;

namespace {

// Every text, in order.
class TextLog : public Status {
public:
    void setText(const String& text) override { texts.push_back(text.c_str()); }
    std::vector<std::string> texts;
};

// Tile alphas from a table, the same at every pixel of a tile.
class AlphaRender : public StubRender {
public:
    float tileAlphaAt(uint32_t tile, const Point&) override {
        const auto found = alpha.find(tile);
        return found == alpha.end() ? 0.0f : found->second;
    }
    std::map<uint32_t, float> alpha;
};

// A map of 2 x 2 regions whose tiles are: 1 a 2 x 2 block (footprint 4),
// 2 a 3 x 1 bar (footprint 3), 3 an 8 x 8 slab, 4 a 16 x 16 slab.
class BuiltMap : public ::testing::Test {
protected:
    enum : uint16_t { block = 1, bar = 2, slab = 3, roof = 4 };
    void SetUp() override {
        data.write("tiles/block.til", tileFile(*sizedTile(2, 2, 2)));
        data.write("tiles/bar.til", tileFile(*sizedTile(3, 1, 1)));
        data.write("tiles/slab.til", tileFile(*sizedTile(8, 1, 8)));
        data.write("tiles/roof.til", tileFile(*sizedTile(16, 1, 16)));
        ASSERT_TRUE(map.create(MapBox{0, 0, 0, 512, 0, 512}));
        for (const char* name : {"tiles/block.til", "tiles/bar.til", "tiles/slab.til", "tiles/roof.til"})
            map.addTile(String(name));
        ASSERT_EQ(map.tileNames.size(), 5u);
    }
    MapObjectCore* place(uint16_t tile, int32_t x, int32_t y, int32_t z) {
        MapObjectCore r;
        r.tileIndex = tile;
        r.bounds = MapBox{x, y, z, 0, 0, 0};
        MapObjectCore* o = map.placeObject(r, Integer3{}, false);
        EXPECT_NE(o, nullptr);
        return o;
    }
    void clearObjects() {
        for (MapRegion* r : map.regions) r->clearObjects();
    }

    DataFolder data;
    MapManager map;
};

TEST_F(BuiltMap, GroupsJoinLargeTilesOneUnitApartOnALayer) {
    struct Case {
        const char* name;
        uint16_t tile;
        Integer3 first, second;
        size_t groupCount;  // with group 0
        int16_t firstGroup, secondGroup;
    };
    const Case cases[] = {
        {"one unit apart", block, {0, 0, 0}, {3, 0, 0}, 2, 1, 1},
        {"touching across a region edge", block, {254, 0, 0}, {256, 0, 0}, 2, 1, 1},
        {"two units apart", block, {0, 0, 0}, {4, 0, 0}, 3, 1, 2},
        {"two units apart on z", block, {0, 0, 0}, {0, 0, 4}, 3, 1, 2},
        {"footprint 3 never groups", bar, {0, 0, 0}, {3, 0, 0}, 1, 0, 0},
        {"another layer", block, {0, 0, 0}, {0, 1, 0}, 3, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearObjects();
        MapObjectCore* a = place(c.tile, c.first.x, c.first.y, c.first.z);
        MapObjectCore* b = place(c.tile, c.second.x, c.second.y, c.second.z);
        ASSERT_TRUE(a && b);
        TextLog status;
        map.buildGroups(&status);
        EXPECT_EQ(status.texts, std::vector<std::string>{"Building Groups"});
        ASSERT_EQ(map.groups.size(), c.groupCount);
        EXPECT_EQ(map.groupVisible.size(), c.groupCount);
        EXPECT_EQ(std::string(map.groups[0].name.c_str()), "Defualt Group");
        for (size_t g = 1; g < map.groups.size(); ++g)
            EXPECT_EQ(std::string(map.groups[g].name.c_str()), "g" + std::to_string(g));
        EXPECT_EQ(a->group, c.firstGroup);
        EXPECT_EQ(b->group, c.secondGroup);
    }
}

TEST_F(BuiltMap, LowerGroupsAndChildren) {
    // A floor at layer 0, an upper floor at layer 10 over it, a bar on the
    // upper floor and a block on the floor beside, out from under it.
    MapObjectCore* floor = place(slab, 0, 0, 0);
    MapObjectCore* upper = place(slab, 0, 10, 0);
    MapObjectCore* onUpper = place(bar, 2, 20, 2);
    MapObjectCore* beside = place(block, 40, 0, 40);
    // A lower rectangle that an earlier one already covers adds no child.
    MapObjectCore* top = place(slab, 0, 30, 0);
    ASSERT_TRUE(floor && upper && onUpper && beside && top);
    map.buildGroups(nullptr);
    ASSERT_EQ(map.groups.size(), 5u);
    EXPECT_EQ(floor->group, 1);
    EXPECT_EQ(beside->group, 2);
    EXPECT_EQ(upper->group, 3);
    EXPECT_EQ(top->group, 4);
    EXPECT_EQ(onUpper->group, 3) << "the highest rectangle at or below it";

    EXPECT_EQ(floor->lowerGroup, 0);
    EXPECT_EQ(upper->lowerGroup, 1) << "the floor under its centre";
    EXPECT_EQ(onUpper->lowerGroup, 1) << "the first rectangle below, of another group";
    EXPECT_EQ(top->lowerGroup, 1);

    // The floor's rectangle is the first of all; it gets its children too.
    EXPECT_EQ(map.groups[1].children, (std::vector<uint32_t>{3}));
    EXPECT_EQ(map.groups[2].children, (std::vector<uint32_t>{}));
    EXPECT_EQ(map.groups[3].children, (std::vector<uint32_t>{4}));
    EXPECT_TRUE(map.groups[4].children.empty());
}

class VisibleSets : public BuiltMap {
protected:
    // The pvsGroup every object gets, after marking each with 99.
    void build() {
        for (MapRegion* r : map.regions)
            for (MapObjectCore* o : r->objects) o->pvsGroup = 99;
        map.buildPVS(&render, &status);
    }
    static bool screenOverlap(const MapObjectCore& a, const MapObjectCore& b) {
        return Rect{a.screenBox.nearX, a.screenBox.nearY, a.screenBox.farX, a.screenBox.farY}.overlaps(
            Rect{b.screenBox.nearX, b.screenBox.nearY, b.screenBox.farX, b.screenBox.farY});
    }

    AlphaRender render;
    TextLog status;
};

TEST_F(VisibleSets, RoofsHideWhatStandsUnderThem) {
    MapObjectCore* u = place(block, 20, 0, 20);
    MapObjectCore* low = place(roof, 14, 4, 14);
    ASSERT_TRUE(u && low);
    ASSERT_TRUE(screenOverlap(*u, *low));
    DepthSort::List order{low, u};
    DepthSort::order(order);
    ASSERT_EQ(order.back(), low) << "the roof is the frontmost";

    // A see-through roof: visible without popping; the frontmost object is
    // examined too.
    render.alpha = {{block, 1.0f}, {roof, 0.0f}};
    build();
    EXPECT_EQ(u->pvsGroup, 0);
    EXPECT_EQ(low->pvsGroup, 0);
    EXPECT_EQ(status.texts,
              (std::vector<std::string>{"Building Groups", "Building PVS Phase 1", "Building PVS Phase 2"}));

    // An opaque roof must pop.
    render.alpha = {{block, 1.0f}, {roof, 1.0f}};
    build();
    EXPECT_EQ(u->pvsGroup, low->group);
    EXPECT_NE(low->group, u->group);
    EXPECT_EQ(low->pvsGroup, 0);
    EXPECT_EQ(map.getGroupState(low->group, true), MapGroup::normal) << "the builder's popping is undone";

    // Half covered stays visible: 0.35 is below 0.4.
    render.alpha = {{block, 1.0f}, {roof, 0.35f}};
    build();
    EXPECT_EQ(u->pvsGroup, 0);
}

TEST_F(VisibleSets, HiddenUnderEveryRoofGetsTheLastPopped) {
    MapObjectCore* u = place(block, 20, 0, 20);
    MapObjectCore* low = place(roof, 14, 4, 14);
    MapObjectCore* high = place(slab, 16, 6, 16);
    ASSERT_TRUE(u && low && high);
    ASSERT_TRUE(screenOverlap(*u, *low) && screenOverlap(*u, *high));
    map.buildGroups(nullptr);
    ASSERT_TRUE(u->group != low->group && low->group != high->group && u->group != high->group);

    DepthSort::List order{high, u, low};
    DepthSort::order(order);
    ASSERT_EQ(order, (DepthSort::List{u, low, high}));
    // Only the high one hides it: popping that one reveals it.
    render.alpha = {{block, 1.0f}, {roof, 0.0f}, {slab, 1.0f}};
    build();
    EXPECT_EQ(u->pvsGroup, high->group);

    // Both hide it: the higher pops first, the lower last.
    render.alpha = {{block, 1.0f}, {roof, 1.0f}, {slab, 1.0f}};
    build();
    EXPECT_EQ(u->pvsGroup, low->group);

    // A picture with no opaque pixel is never seen: every group pops.
    render.alpha = {{block, 0.0f}, {roof, 0.0f}, {slab, 0.0f}};
    build();
    EXPECT_EQ(u->pvsGroup, low->group);
}

}  // namespace
