/*
 * Checks the drawing order of map objects, first pair by pair through compare, then for whole
 * lists through order, sortRegion and number. Scenes are built from Shape descriptions, and a
 * Scene owns the objects while the lists under test hold plain pointers to them. The fixed scenes
 * pin down exact orders. The generated ones check properties instead: a floor tile comes before a
 * walker on it, and sorting ends with the same set of objects even where the order is cyclic.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "map_test_util.h"
#include "morvane/map/depth_sort.h"
#include "morvane/map/map_search.h"

using namespace maptest;

namespace {

// One object of a scene: a placed tile or an entity, with the fields the
// depth order reads.
struct Shape {
    bool entity = false;
    MapBox box;
    // 0 means no number: compare then goes by geometry, even if the other object has one.
    uint32_t drawOrder = 0;
    bool overlay = false;
    uint16_t tile = 1;
};

// Owns the objects of a scene (entities and tiles need different deletes).
class Scene {
public:
    // Builds the object and returns a pointer that stays valid as long as the Scene, since growing
    // a vector of unique_ptr moves the owners and not the objects. The entity helper takes just a
    // box, so its tile index is set afterwards.
    MapObjectCore* add(const Shape& s) {
        MapObjectCore* o;
        if (s.entity) {
            entities_.push_back(entityObject(s.box));
            o = entities_.back().get();
            o->tileIndex = s.tile;
        } else {
            tiles_.push_back(tileObject(s.box, s.tile));
            o = tiles_.back().get();
        }
        o->drawOrder = s.drawOrder;
        if (s.overlay) o->flags |= MapObjectCore::FLAG_OVERLAY;
        all.push_back(o);
        return o;
    }
    // In order of adding, not owning; tests copy it as the list to sort.
    std::vector<MapObjectCore*> all;

private:
    std::vector<std::unique_ptr<MapObjectCore>> tiles_;
    std::vector<std::unique_ptr<MapEntity>> entities_;
};

// The arguments are not in field order: the draw number comes last here but third in Shape.
Shape tile(MapBox b, uint16_t index = 1, uint32_t number = 0) { return Shape{false, b, number, false, index}; }
Shape entity(MapBox b, bool overlay = false) { return Shape{true, b, 0, overlay, 1}; }

// Gives list.size() for an object that is not in the list, so a missing object would count as
// later than all others.
size_t indexOf(const std::vector<MapObjectCore*>& list, const MapObjectCore* o) {
    return size_t(std::find(list.begin(), list.end(), o) - list.begin());
}

// True from compare means that a may be drawn before b. Greater x or z lies further behind and
// greater y is higher, so a tile at x 8..16 goes before the cube at x 0..8, and the cube before a
// tile at y 4..8. Objects apart on screen give true both ways round, so compare is not a strict
// ordering fit for std::sort.
TEST(DepthSort, CompareRules) {
    const MapBox cube{0, 0, 0, 8, 4, 8};
    struct Case {
        const char* name;
        Shape a, b;
        bool relaxed;
        bool expected;
    } cases[] = {
        // Draw numbers settle the order outright, whatever the boxes say.
        {"numbers 5 before 9", tile({0, 0, 8, 8, 4, 16}, 1, 5), tile(cube, 1, 9), false, true},
        {"numbers 9 after 5", tile({0, 0, 8, 8, 4, 16}, 1, 9), tile(cube, 1, 5), false, false},
        {"one number only: geometry", tile({8, 0, 0, 16, 4, 8}, 1, 9), tile(cube), false, true},
        // An entity wholly above the other.
        {"entity b stands on a", tile({0, 0, 0, 8, 1, 8}), entity({2, 1, 2, 6, 13, 6}), false, true},
        {"entity a stands on b", entity({8, 1, 0, 12, 13, 4}), tile({0, 0, 0, 8, 1, 8}), false, false},
        {"relaxed: the entity rule is skipped", entity({8, 1, 0, 12, 13, 4}), tile({0, 0, 0, 8, 1, 8}), true,
         true},
        // Apart on screen: always true, even where b lies behind a.
        {"screens apart", tile(cube), tile({100, 0, 0, 108, 4, 8}), false, true},
        {"screens apart, reversed", tile({100, 0, 0, 108, 4, 8}), tile(cube), false, true},
        // Wholly behind or below.
        {"a behind on x", tile({8, 0, 0, 16, 4, 8}), tile(cube), false, true},
        {"a below b", tile(cube), tile({0, 4, 0, 8, 8, 8}), false, true},
        {"a behind on z", tile({0, 0, 8, 8, 4, 16}), tile(cube), false, true},
        {"b behind on x", tile(cube), tile({8, 0, 0, 16, 4, 8}), false, false},
        {"b below a", tile({0, 4, 0, 8, 8, 8}), tile(cube), false, false},
        {"b behind on z", tile(cube), tile({0, 0, 8, 8, 4, 16}), false, false},
        // Intersecting boxes.
        {"intersecting, relaxed", tile({0, 0, 0, 8, 8, 8}), tile(cube), true, true},
        {"lower top first", tile(cube), tile({0, 0, 0, 8, 8, 8}), false, true},
        {"higher top later", tile({0, 0, 0, 8, 8, 8}), tile(cube), false, false},
        {"equal tops: larger near depth first", tile({2, 0, 0, 10, 4, 8}), tile(cube), false, true},
        {"equal tops: smaller near depth later", tile(cube), tile({2, 0, 0, 10, 4, 8}), false, false},
        {"equal depths: placed before entity", tile(cube), entity(cube), false, true},
        {"equal depths: entity after placed", entity(cube), tile(cube), false, false},
        {"same kind: overlay later", entity(cube), entity(cube, true), false, true},
        {"same kind: overlay first is false", entity(cube, true), entity(cube), false, false},
        {"tile index 3 before 5", tile(cube, 3), tile(cube, 5), false, true},
        {"tile index 5 after 3", tile(cube, 5), tile(cube, 3), false, false},
        {"equal tile index", tile(cube, 3), tile(cube, 3), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        MapObjectCore* a = s.add(c.a);
        MapObjectCore* b = s.add(c.b);
        EXPECT_EQ(DepthSort::compare(*a, *b, c.relaxed), c.expected);
    }
}

TEST(DepthSort, NumbersFirstThenGeometry) {
    // The tile numbered 9 lies behind the one numbered 5, yet 5 is drawn
    // first; the entity standing on 5 is placed by geometry, after both.
    for (int perm = 0; perm < 6; ++perm) {
        SCOPED_TRACE(perm);
        Scene s;
        MapObjectCore* nine = s.add(tile({0, 0, 8, 8, 4, 16}, 1, 9));
        MapObjectCore* five = s.add(tile({0, 0, 0, 8, 4, 8}, 1, 5));
        MapObjectCore* walker = s.add(entity({2, 4, 2, 6, 16, 6}));
        ASSERT_LT(nine->screenBox.nearDepth, five->screenBox.farDepth) << "the depth ranges overlap";
        std::vector<MapObjectCore*> list = s.all;
        // next_permutation compares addresses, so the first order is arbitrary, but it wraps round
        // after the last one. Taking 0 to 5 steps therefore visits all six orders of three objects
        // from any start.
        for (int k = 0; k < perm; ++k) std::next_permutation(list.begin(), list.end());
        DepthSort::order(list);
        EXPECT_EQ(list, (std::vector<MapObjectCore*>{five, nine, walker}));
    }
}

TEST(DepthSort, OrderRepairsTheFarDepthSort) {
    struct Case {
        const char* name;
        Shape first, second;  // expected drawing order; given reversed
    } cases[] = {
        // The entity's far depth is larger than the tile's, so the far-depth
        // sort puts it first and the repair must move the tile before it.
        {"entity standing on a floor tile", tile({0, 0, 0, 8, 1, 8}), entity({4, 1, 4, 10, 13, 10})},
        {"equal boxes by tile index", tile({0, 0, 0, 8, 4, 8}, 3), tile({0, 0, 0, 8, 4, 8}, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        MapObjectCore* first = s.add(c.first);
        MapObjectCore* second = s.add(c.second);
        // Starts in the wrong order, so an order() that left the list alone would fail.
        std::vector<MapObjectCore*> list{second, first};
        DepthSort::order(list);
        EXPECT_EQ(list, (std::vector<MapObjectCore*>{first, second}));
    }
}

TEST(DepthSort, BlockerScanGoesOnUntilTheMark) {
    // A roof plank over everything; a raised slab under it; a block under
    // the slab; a tile above the plank, apart in depth from slab and block.
    // Once the slab has moved before the plank, the block still has to be
    // found behind the tile that lies apart from the slab.
    Scene s;
    MapObjectCore* plank = s.add(tile({0, 5, 0, 24, 6, 24}));
    MapObjectCore* high = s.add(tile({10, 6, 10, 18, 7, 18}));
    MapObjectCore* slab = s.add(tile({0, 4, 0, 8, 5, 8}));
    MapObjectCore* block = s.add(tile({0, 0, 0, 4, 4, 4}));
    // A precondition of the scene: if the two overlapped in depth, the scan would not have to pass
    // an object lying apart from the slab to reach the block.
    ASSERT_GE(high->screenBox.nearDepth, slab->screenBox.farDepth) << "high and slab are apart in depth";
    std::vector<MapObjectCore*> list = s.all;
    DepthSort::order(list);
    EXPECT_EQ(list, (std::vector<MapObjectCore*>{block, slab, plank, high}));
}

// The boxes touch without intersecting, each pair settled by another axis: a starts at x 10 where
// b ends, b starts at z 5 where c ends, and c ends at y 10 where a starts. No order can satisfy
// all three, so the test asks just that order() returns and keeps every object.
TEST(DepthSort, CycleOfThreeEnds) {
    Scene s;
    MapObjectCore* a = s.add(tile({10, 10, 0, 20, 20, 10}));
    MapObjectCore* b = s.add(tile({0, 0, 5, 10, 20, 20}));
    MapObjectCore* c = s.add(tile({5, 0, 0, 15, 10, 5}));
    // a before b before c before a, and never the other way round.
    ASSERT_TRUE(DepthSort::compare(*a, *b, false) && DepthSort::compare(*b, *c, false) &&
                DepthSort::compare(*c, *a, false));
    ASSERT_FALSE(DepthSort::compare(*b, *a, false) || DepthSort::compare(*c, *b, false) ||
                 DepthSort::compare(*a, *c, false));
    for (int perm = 0; perm < 6; ++perm) {
        SCOPED_TRACE(perm);
        std::vector<MapObjectCore*> list = s.all;
        for (int k = 0; k < perm; ++k) std::next_permutation(list.begin(), list.end());
        DepthSort::order(list);
        std::vector<MapObjectCore*> sorted = list, expected = s.all;
        // Sorted by address, the lists are equal only if no object was lost or doubled.
        std::sort(sorted.begin(), sorted.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted, expected);
    }
}

// The stamp counter shared with map searches rises by exactly one even when there is nothing to
// sort.
TEST(DepthSort, EmptyListTakesOneStamp) {
    std::vector<MapObjectCore*> list;
    const uint32_t before = MapSearch::lastStamp();
    DepthSort::order(list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(MapSearch::lastStamp(), before + 1);
}

TEST(DepthSort, NumberAndSortRegion) {
    Scene s;
    MapObjectCore* floor = s.add(tile({0, 0, 0, 8, 1, 8}));
    MapObjectCore* back = s.add(tile({8, 0, 8, 16, 1, 16}));
    MapObjectCore* walker = s.add(entity({4, 1, 4, 10, 13, 10}));

    std::vector<MapObjectCore*> region{floor, walker, back};
    // sortRegion goes by falling far depth alone, without the repair order() makes, so the walker
    // still precedes the floor it stands on.
    DepthSort::sortRegion(region);
    ASSERT_EQ(region, (std::vector<MapObjectCore*>{back, walker, floor}));
    for (size_t i = 1; i < region.size(); ++i)
        EXPECT_GT(region[i - 1]->screenBox.farDepth, region[i]->screenBox.farDepth);

    std::vector<MapObjectCore*> list{walker, floor, back};
    DepthSort::number(list);
    // Numbers start at 1 because 0 stands for an object without one.
    for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i]->drawOrder, i + 1);
    EXPECT_LT(indexOf(list, floor), indexOf(list, walker));
    // Numbered, the same objects keep that order from any start.
    std::vector<MapObjectCore*> again{back, walker, floor};
    DepthSort::order(again);
    EXPECT_EQ(again, list);
}

// A small generator that gives the same scenes with every standard library.
struct Lcg {
    uint32_t state;
    // Gives 0 to n - 1; n must not be 0. The state wraps modulo 2^32, and the low 8 bits are
    // dropped because in such a generator they repeat after short periods.
    uint32_t next(uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    }
};

// Strict comparisons, so boxes that just share an edge do not overlap. Pairs apart on screen may
// be drawn in either order, which is why the floor test leaves them out.
bool screensOverlap(const MapObjectCore& a, const MapObjectCore& b) {
    const ScreenBox &p = a.screenBox, &q = b.screenBox;
    return q.nearX < p.farX && p.nearX < q.farX && q.nearY < p.farY && p.nearY < q.farY;
}

TEST(DepthSortProperty, EntitiesComeAfterTheFloorTheyStandOn) {
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        Lcg rng{seed};
        Scene s;
        const int32_t grid = 3 + int32_t(rng.next(6));
        std::vector<MapObjectCore*> floor, walkers;
        for (int32_t i = 0; i < grid; ++i)
            for (int32_t j = 0; j < grid; ++j) floor.push_back(s.add(tile({i * 8, 0, j * 8, i * 8 + 8, 1, j * 8 + 8})));
        // Walkers 4 x 12 x 4 anywhere on the floor, straddling tiles, none
        // intersecting another.
        const uint32_t count = rng.next(uint32_t(grid * grid * 2));
        for (uint32_t k = 0; k < count; ++k) {
            // The range keeps walkers on the floor: with grid 3 the floor ends at 24, x is at most
            // 20 and x + 4 at most 24. Separate initializers also fix that x is drawn before z,
            // which function arguments would not.
            const int32_t x = int32_t(rng.next(uint32_t(grid * 8 - 3))), z = int32_t(rng.next(uint32_t(grid * 8 - 3)));
            const MapBox box{x, 1, z, x + 4, 13, z + 4};
            if (std::none_of(walkers.begin(), walkers.end(), [&](MapObjectCore* w) { return w->bounds.overlaps(box); }))
                walkers.push_back(s.add(entity(box)));
        }
        std::vector<MapObjectCore*> list = s.all;
        // A hand-written shuffle, since the result of std::shuffle differs between standard
        // libraries and a seed would no longer name one scene.
        for (size_t i = list.size(); i > 1; --i) std::swap(list[i - 1], list[rng.next(uint32_t(i))]);
        DepthSort::order(list);
        for (MapObjectCore* w : walkers)
            for (MapObjectCore* t : floor) {
                // Height needs no test: every walker starts at y 1, the top of every floor tile.
                // Straddling walkers stand on up to four tiles.
                const bool standsOn = w->bounds.x0 < t->bounds.x1 && t->bounds.x0 < w->bounds.x1 &&
                                      w->bounds.z0 < t->bounds.z1 && t->bounds.z0 < w->bounds.z1;
                if (standsOn && screensOverlap(*w, *t)) {
                    EXPECT_LT(indexOf(list, t), indexOf(list, w));
                }
            }
    }
}

// Random boxes may intersect or form cycles, so no particular order can be expected, just
// termination and an unchanged set of objects.
TEST(DepthSortProperty, CyclicScenesEndWithAPermutation) {
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(seed);
        Lcg rng{seed};
        Scene s;
        const uint32_t count = 1 + rng.next(40);
        for (uint32_t k = 0; k < count; ++k) {
            Shape shape;
            shape.entity = rng.next(3) == 0;
            const int32_t x = int32_t(rng.next(40)), y = int32_t(rng.next(20)), z = int32_t(rng.next(40));
            // A braced list is evaluated from left to right, so the draws keep their order with
            // every compiler. Adding 1 keeps each side at least 1 long.
            shape.box = {x, y, z, x + 1 + int32_t(rng.next(24)), y + 1 + int32_t(rng.next(24)),
                        z + 1 + int32_t(rng.next(24))};
            // About a quarter of the objects get a number from 1 to 10, so equal numbers and pairs
            // with a single number both occur.
            shape.drawOrder = rng.next(4) == 0 ? 1 + rng.next(10) : 0;
            shape.overlay = rng.next(5) == 0;
            shape.tile = uint16_t(rng.next(4));
            s.add(shape);
        }
        std::vector<MapObjectCore*> list = s.all;
        DepthSort::order(list);
        std::sort(list.begin(), list.end());
        std::vector<MapObjectCore*> expected = s.all;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(list, expected);
    }
}

}  // namespace
