// The path planner on small maps: routes worked out by hand from the
// search, smoothing and corner rules, slices and their budgets, cost
// propagation, walking, detours and the saved route.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ai_test_kit.h"
#include "model/entity/ai/path_planner.h"
#include "tools/path_routes.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"

using namespace ai_test;

namespace {

std::string show(const std::vector<Integer3>& cells) {
    std::string s;
    for (const Integer3& c : cells)
        s += "(" + std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.z) + ")";
    return s;
}

Integer3 shifted(const Integer3& c, const Integer3& by) { return {c.x + by.x, c.y + by.y, c.z + by.z}; }

class PlannerTest : public MapWorldTest {
protected:
    // A fresh map holding the blocks, shifted.
    void buildMap(const std::vector<MapBox>& blocks, const Integer3& by, uint16_t flags = 0) {
        ASSERT_TRUE(world.map.create(MapBox{-512, 0, -512, 512, 256, 512}));
        for (const MapBox& b : blocks) ASSERT_NE(route_table::placeBlock(world.map, b, flags, by), nullptr);
    }
    // A plain entity standing in the start cell, the mover whose own box
    // the probes must not see.
    TestEntity* moverAt(const Integer3& cell) {
        TestEntity* e = world_test::make<TestEntity>("walker");
        e->bounds = MapBox{0, 0, 0, route_table::moverSize.x, route_table::moverSize.y, route_table::moverSize.z};
        e->position = Vec3{float(cell.x) * 0.25f, float(cell.y) * 0.25f, float(cell.z) * 0.25f};
        e->updateMapBounds();
        return e;
    }
    static void finish(PathPlanner& p) {
        for (int i = 0; i < 1000 && !p.isDone(); ++i) p.search();
    }
};

TEST(PlannerValues, HeuristicStepCostsAndRouteCost) {
    // A planner whose start is its goal never probes: it needs no map.
    const Integer3 goal{10, 4, -5};
    PathPlanner p(goal, goal, route_table::moverSize, nullptr, 400, 1000, false, 1.0f, false, false);
    EXPECT_EQ(p.radiusSq, 16);
    struct Case {
        Integer3 cell;
        int32_t h;
    };
    const Case cases[] = {
        {{10, 4, -5}, 0},   {{13, 4, -5}, 30},  {{10, 4, -1}, 40},  {{7, 4, -9}, 70},
        {{10, 5, -5}, 0},   {{10, 3, -5}, 0},   {{10, 7, -5}, 20},  {{12, 0, -5}, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(show({c.cell}));
        EXPECT_EQ(p.heuristic(c.cell), c.h);
    }
    EXPECT_EQ(PathPlanner::stepCost({0, 0, 0}, {1, 0, 1}), 10);
    EXPECT_EQ(PathPlanner::stepCost({0, 0, 0}, {-1, 0, 0}), 8);
    EXPECT_EQ(PathPlanner::stepCost({0, 0, 0}, {0, 0, 1}), 8);
    EXPECT_EQ(PathPlanner::stepCost({0, 0, 0}, {0, 1, 0}), 1);
    PathPlanner none(goal, goal, route_table::moverSize, nullptr, 400, 1000, false, 0.0f, false, false);
    EXPECT_EQ(none.radiusSq, 0);
    PathPlanner half(goal, goal, route_table::moverSize, nullptr, 400, 1000, false, 0.6f, false, false);
    EXPECT_EQ(half.radiusSq, 4);  // trunc(2.4) squared
}

// Every hand-worked route, on the map placed at positive cells and again
// far into negative ones.
TEST_F(PlannerTest, HandWorkedRoutes) {
    for (const Integer3 by : {Integer3{0, 0, 0}, Integer3{-300, 0, -260}}) {
        for (const route_table::Route& r : route_table::routes()) {
            SCOPED_TRACE(std::string(r.name) + " shifted by " + show({by}));
            buildMap(r.blocks, by);
            TestEntity* mover = moverAt(shifted(r.start, by));
            PathPlanner p(shifted(r.start, by), shifted(r.goal, by), route_table::moverSize, mover, 400, 4000,
                          false, r.radius, false, false);
            finish(p);
            ASSERT_TRUE(p.isDone());
            std::vector<Integer3> expected;
            for (const Integer3& c : r.corners) expected.push_back(shifted(c, by));
            EXPECT_EQ(show(p.corners), show(expected));
            EXPECT_EQ(p.getCost(), r.cost);
            EXPECT_EQ(p.expandedTotal, r.expanded);
            EXPECT_FALSE(p.isTrapped());
            EXPECT_EQ(p.atEnd(), r.corners.size() < 2);
            if (r.corners.size() > 1) {
                EXPECT_EQ(p.current, 0u);
            }
            EXPECT_EQ(p.nodeCount(), 0u);  // the finished search freed its nodes
            mover->destroy();
        }
    }
}

TEST_F(PlannerTest, TheMoversOwnBoxNeverBlocksItsFirstStep) {
    // The walker stands right before the step: its first move is up in
    // place, into the cell its own box fills. The step runs across the
    // whole floor, so there is no other way.
    buildMap({route_table::floorBlock(), {2, 4, -32, 3, 5, 32}}, {});
    TestEntity* mover = moverAt({1, 4, 0});
    PathPlanner p({1, 4, 0}, {4, 4, 0}, route_table::moverSize, mover, 400, 4000, false, 0.0f, false, false);
    ASSERT_TRUE(p.isDone());
    EXPECT_EQ(show(p.corners), show({{1, 5, 0}, {4, 5, 0}, {4, 4, 0}}));
    EXPECT_EQ(p.getCost(), 0.75f);  // g 26
    EXPECT_EQ(p.expandedTotal, 23);
}

TEST_F(PlannerTest, SlicesSpreadTheSearchAndTheLimitGivesThePartialRoute) {
    // Floor from -32 to 32, a pillar over (30, 0) and (31, 0); the goal is
    // off the floor. Nearest closed cells: (31, 4, -1) and (31, 4, 1), both
    // h 700; the first in cell order wins.
    const std::vector<MapBox> blocks{{-32, 0, -32, 32, 4, 32}, {30, 4, 0, 32, 12, 1}};
    for (bool partial : {true, false}) {
        SCOPED_TRACE(partial);
        buildMap(blocks, {});
        PathPlanner p({0, 4, 0}, {100, 4, 0}, route_table::moverSize, nullptr, 400, 1000, partial, 0.0f, false, false);
        EXPECT_FALSE(p.isDone());
        EXPECT_EQ(p.expandedTotal, 401);
        EXPECT_GT(p.nodeCount(), 400u);
        p.search();
        EXPECT_FALSE(p.isDone());
        EXPECT_EQ(p.expandedTotal, 802);
        p.search();
        ASSERT_TRUE(p.isDone());
        EXPECT_EQ(p.expandedTotal, 1203);
        EXPECT_EQ(p.nodeCount(), 0u);
        if (partial) {
            EXPECT_EQ(show({p.lastPoint()}), show({{31, 4, -1}}));
            EXPECT_FALSE(p.atEnd());
        } else {
            EXPECT_TRUE(p.corners.empty());
            EXPECT_TRUE(p.atEnd());
        }
    }
}

TEST_F(PlannerTest, AWalkAcrossAWideFloorRoundsABlockOrStopsAtTheLimit) {
    // A floor wider than one tile, laid as several (a tile keeps its size
    // in a byte a side: one tile once cut this floor to its low 192 units,
    // without the start or the goal, and walks ended at its edge),
    // a block across the way and a goal 22 units off, searched with a
    // walker's budget and half its limit, as a first flight asks. A block
    // the size of cover is rounded and the walk reaches its goal; before a
    // wall twice as wide the search reaches the limit and answers the
    // partial route to the closed cell nearest the goal.
    const MapBox floor{-480, 0, -480, 480, 4, 480};
    const Integer3 start{0, 4, 0}, goal{0, 4, 88};
    const int32_t limit = 18 * 88 / 2;
    struct Case {
        const char* name;
        MapBox block;
        bool reached;
    };
    const Case cases[] = {
        {"cover-sized block", {-8, 4, 40, 8, 16, 44}, true},
        {"wall too wide for the limit", {-16, 4, 40, 16, 16, 44}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(world.map.create(MapBox{-512, 0, -512, 512, 256, 512}));
        ASSERT_NE(route_table::placeBlock(world.map, floor), nullptr);
        EXPECT_EQ(route_table::placeBlock(world.map, MapBox{0, 0, 0, 8, 256, 8}), nullptr);  // taller than a tile
        ASSERT_NE(route_table::placeBlock(world.map, c.block), nullptr);
        PathPlanner p(start, goal, route_table::moverSize, nullptr, 400, limit, true, 0.0f, false, false);
        EXPECT_FALSE(p.isDone());
        p.search();
        ASSERT_TRUE(p.isDone());
        ASSERT_FALSE(p.corners.empty());
        const MapBox& w = c.block;
        if (c.reached) {
            EXPECT_LE(p.expandedTotal, limit);
            EXPECT_EQ(show({p.lastPoint()}), show({goal}));
        } else {
            EXPECT_GE(p.expandedTotal, limit);
            EXPECT_EQ(show({p.lastPoint()}), show({{0, 4, w.z0 - 1}}));  // right before the wall
        }
        // No corner inside the block; a walk that reached the goal passed
        // beside one of its ends.
        bool beside = false;
        for (const Integer3& k : p.corners) {
            SCOPED_TRACE(show({k}));
            const Integer3& m = route_table::moverSize;
            EXPECT_FALSE(k.x + m.x > w.x0 && k.x < w.x1 && k.z + m.z > w.z0 && k.z < w.z1);
            beside = beside || ((k.x + m.x <= w.x0 || k.x >= w.x1) && k.z >= w.z0 - m.z && k.z <= w.z1);
        }
        EXPECT_EQ(beside, c.reached) << show(p.corners);
    }
}

TEST_F(PlannerTest, AStartWithNoWayOutIsTrappedEvenWithPartialRoutes) {
    buildMap({{-8, 0, -8, 8, 4, 8}}, {});
    for (bool partial : {false, true}) {
        // Hanging in the air: no ground near, nothing below to step down to.
        PathPlanner p({0, 40, 0}, {5, 4, 0}, route_table::moverSize, nullptr, 400, 1000, partial, 0.0f, false, false);
        EXPECT_TRUE(p.isDone());
        EXPECT_TRUE(p.isTrapped());
        EXPECT_TRUE(p.corners.empty());
        EXPECT_TRUE(p.atEnd());
    }
}

TEST_F(PlannerTest, ACheaperOfferReparentsAClosedNodeAndItsChildren) {
    // A wall over (5, 1) to (5, 3), the goal (7, 2) behind it. The search
    // first reaches (3, 0) diagonally from (2, 1) (g 18 + 10 = 28) and
    // expands it; (4, 0) is then reached through (3, 1) (g 36). Expanding
    // (2, 0) (g 16) later offers (3, 0) g 24: it takes it and passes
    // 24 + 8 = 32 on to its child (4, 0). A first slice cut at the 33rd and
    // at the 34th new node shows the search just before and just after.
    const std::vector<MapBox> blocks{route_table::floorBlock(), {5, 4, 1, 6, 12, 4}};
    buildMap(blocks, {});
    auto node = [](PathPlanner& p, const Integer3& c) { return p.findNode(c); };
    PathPlanner before({0, 4, 0}, {7, 4, 2}, route_table::moverSize, nullptr, 33, 4000, false, 0.0f, false, false);
    PathNode* m = node(before, {3, 4, 0});
    PathNode* k = node(before, {4, 4, 0});
    ASSERT_TRUE(m && k);
    EXPECT_TRUE(m->closed);
    EXPECT_EQ(m->g, 28);
    EXPECT_EQ(show({m->parent->cell}), show({{2, 4, 1}}));
    EXPECT_EQ(k->g, 36);
    EXPECT_EQ(show({k->parent->cell}), show({{3, 4, 1}}));

    PathPlanner after({0, 4, 0}, {7, 4, 2}, route_table::moverSize, nullptr, 34, 4000, false, 0.0f, false, false);
    m = node(after, {3, 4, 0});
    k = node(after, {4, 4, 0});
    ASSERT_TRUE(m && k);
    EXPECT_EQ(m->g, 24);
    EXPECT_EQ(show({m->parent->cell}), show({{2, 4, 0}}));
    EXPECT_EQ(k->g, 32);
    EXPECT_EQ(k->parent, m);

    // The whole search walks through the cheaper cells; (2, 0) to (5, 0)
    // is one smoothed step.
    PathPlanner whole({0, 4, 0}, {7, 4, 2}, route_table::moverSize, nullptr, 400, 4000, false, 0.0f, false, false);
    ASSERT_TRUE(whole.isDone());
    EXPECT_EQ(show(whole.corners), show({{2, 4, 0}, {5, 4, 0}, {6, 4, 0}, {7, 4, 1}, {7, 4, 2}}));
    EXPECT_EQ(whole.getCost(), 2.25f);  // g 66
}

TEST_F(PlannerTest, TheSameRequestsGiveTheSameRoutesWhateverTheHeap) {
    struct Outcome {
        std::string corners;
        float cost;
        int32_t expanded;
    };
    auto runAll = [&] {
        std::vector<Outcome> out;
        for (const route_table::Route& r : route_table::routes()) {
            buildMap(r.blocks, {});
            PathPlanner p(r.start, r.goal, route_table::moverSize, nullptr, 400, 4000, false, r.radius, false, false);
            finish(p);
            out.push_back({show(p.corners), p.getCost(), p.expandedTotal});
        }
        return out;
    };
    const std::vector<Outcome> first = runAll();
    // Allocations of many sizes, freed in a scrambled order, between the runs.
    std::vector<std::unique_ptr<char[]>> churn;
    std::mt19937 rng(7);
    for (int i = 0; i < 2000; ++i) churn.emplace_back(new char[16 + rng() % 700]);
    for (size_t i = 0; i < churn.size(); i += 2) churn[i].reset();
    const std::vector<Outcome> second = runAll();
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].corners, second[i].corners);
        EXPECT_EQ(first[i].cost, second[i].cost);
        EXPECT_EQ(first[i].expanded, second[i].expanded);
    }
}

TEST_F(PlannerTest, StorageLeftByEarlierSearchesChangesNoRoute) {
    // Searches hand their storage on: each route runs while one search is
    // still open and just after one abandoned mid-search gave back its
    // grown, unfinished sets; the hand-worked results must hold.
    for (const route_table::Route& r : route_table::routes()) {
        SCOPED_TRACE(r.name);
        // The other searches cross a floor of their own, far from the route.
        std::vector<MapBox> blocks = r.blocks;
        blocks.push_back({200, 0, 200, 455, 4, 455});  // one tile over four regions
        buildMap(blocks, {});
        const Integer3 from{210, 4, 210}, to{470, 4, 470};
        PathPlanner open(from, to, route_table::moverSize, nullptr, 100, 100000, false, 0.0f, false, false);
        auto abandoned =
            std::make_unique<PathPlanner>(Integer3{212, 4, 212}, to, route_table::moverSize, nullptr, 200, 100000, true, 0.0f, false, false);
        ASSERT_FALSE(open.isDone());
        ASSERT_FALSE(abandoned->isDone());
        ASSERT_GT(abandoned->nodeCount(), 200u);
        abandoned.reset();
        PathPlanner p(r.start, r.goal, route_table::moverSize, nullptr, 400, 4000, false, r.radius, false, false);
        finish(p);
        EXPECT_EQ(show(p.corners), show(r.corners));
        EXPECT_EQ(p.getCost(), r.cost);
        EXPECT_EQ(p.expandedTotal, r.expanded);
        // The open search goes on with its own nodes untouched.
        EXPECT_NE(open.findNode(from), nullptr);
        open.search();
        EXPECT_EQ(open.expandedTotal, 202);
    }
}

// ---------------------------------------------------------------------------
// The saved route

std::string recordOf(const PathPlanner& p) {
    auto* file = new StringFile;
    BOStream out(file, Stream::Attach::adopt);
    EXPECT_TRUE(p.write(out));
    return std::string(file->str().c_str(), file->str().length());
}

struct Reader {
    explicit Reader(const std::string& b) : bytes(b) {
        auto* file = new RamFile;
        file->open(bytes.data(), int32_t(bytes.size()));
        in = BIStream(file, Stream::Attach::adopt);
    }
    std::string bytes;
    BIStream in;
};

// A finished planner holding the corners, the current one at the index.
std::unique_ptr<PathPlanner> plannerWith(const std::vector<Integer3>& corners, uint32_t index,
                                         const Vec3& direction = Vec3()) {
    auto p = std::make_unique<PathPlanner>(route_table::moverSize, nullptr, false);
    p->corners = corners;
    p->current = index;
    p->direction = direction;
    return p;
}

TEST(PlannerRecord, ThreeCornersWriteFiftySixBytesAndReadBack) {
    auto p = plannerWith({{1, -2, 3}, {-40000, 5, 6}, {7, 8, 70000}}, 1, Vec3{0.5f, -1.0f, 2.0f});
    const std::string bytes = recordOf(*p);
    ASSERT_EQ(bytes.size(), 56u);
    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    auto f32 = [&](size_t at) {
        float v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    EXPECT_EQ(u32(0), 3u);
    EXPECT_EQ(int32_t(u32(4)), 1);
    EXPECT_EQ(int32_t(u32(8)), -2);
    EXPECT_EQ(int32_t(u32(16)), -40000);
    EXPECT_EQ(int32_t(u32(36)), 70000);
    EXPECT_EQ(f32(40), 0.5f);
    EXPECT_EQ(f32(44), -1.0f);
    EXPECT_EQ(f32(48), 2.0f);
    EXPECT_EQ(u32(52), 1u);

    PathPlanner back(route_table::moverSize, nullptr, false);
    Reader r(bytes);
    ASSERT_TRUE(back.read(r.in));
    EXPECT_EQ(show(back.corners), show(p->corners));
    EXPECT_EQ(back.current, 1u);
    EXPECT_EQ(back.direction, (Vec3{0.5f, -1.0f, 2.0f}));
    EXPECT_TRUE(back.isDone());
    EXPECT_EQ(show({back.goal}), show({{7, 8, 70000}}));
    EXPECT_EQ(recordOf(back), bytes);
}

TEST(PlannerRecord, AnArrivedPlannerStaysArrivedAndStrangeValuesReadSafely) {
    auto arrived = plannerWith({{1, 2, 3}, {4, 5, 6}}, 2);
    const std::string bytes = recordOf(*arrived);
    uint32_t index;
    std::memcpy(&index, bytes.data() + bytes.size() - 4, 4);
    EXPECT_EQ(index, 2u);
    PathPlanner back(route_table::moverSize, nullptr, false);
    Reader r(bytes);
    ASSERT_TRUE(back.read(r.in));
    EXPECT_TRUE(back.atEnd());
    EXPECT_EQ(show({back.lastPoint()}), show({{4, 5, 6}}));

    // An index past the end reads as the end; a direction that is not
    // finite reads still; no corners gives the goal (0, 0, 0).
    std::string odd = bytes;
    const uint32_t far = 99;
    std::memcpy(odd.data() + odd.size() - 4, &far, 4);
    const float inf = std::numeric_limits<float>::infinity();
    std::memcpy(odd.data() + 4 + 24 + 4, &inf, 4);
    Reader r2(odd);
    ASSERT_TRUE(back.read(r2.in));
    EXPECT_TRUE(back.atEnd());
    EXPECT_EQ(back.direction, Vec3());
    Reader r3(recordOf(*plannerWith({}, 0)));
    ASSERT_TRUE(back.read(r3.in));
    EXPECT_EQ(show({back.goal}), show({{0, 0, 0}}));
    EXPECT_TRUE(back.atEnd());
}

TEST(PlannerRecord, DamagedRecordsFailCleanly) {
    const std::string bytes = recordOf(*plannerWith({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, 1, Vec3{1.0f, 0.0f, 0.0f}));
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        auto p = plannerWith({{9, 9, 9}}, 0);
        Reader r(bytes.substr(0, cut));
        EXPECT_FALSE(p->read(r.in));
        EXPECT_TRUE(r.in.fail());
        EXPECT_TRUE(p->corners.empty());
        EXPECT_TRUE(p->isDone());
        EXPECT_TRUE(p->atEnd());
    }
    // A count no record could hold fails before anything is sized.
    std::string huge = bytes;
    const uint32_t most = 0xFFFFFFFFu;
    std::memcpy(huge.data(), &most, 4);
    auto p = plannerWith({}, 0);
    Reader r(huge);
    EXPECT_FALSE(p->read(r.in));
    EXPECT_TRUE(p->corners.empty());
    // Random flips never break the planner's own state.
    std::mt19937 rng(11);
    for (int i = 0; i < 2000; ++i) {
        std::string flipped = bytes;
        for (int k = 0; k < 3; ++k) flipped[rng() % flipped.size()] ^= char(1 << (rng() % 8));
        Reader fr(flipped);
        auto q = plannerWith({}, 0);
        q->read(fr.in);
        EXPECT_LE(q->current, q->corners.size());
        EXPECT_TRUE(std::isfinite(q->direction.x) && std::isfinite(q->direction.y) && std::isfinite(q->direction.z));
    }
}

// ---------------------------------------------------------------------------
// The saved running search

std::string searchOf(const PathPlanner& p) {
    auto* file = new StringFile;
    BOStream out(file, Stream::Attach::adopt);
    EXPECT_TRUE(p.writeSearch(out));
    return std::string(file->str().c_str(), file->str().length());
}

// A search read back between slices goes on as the one it was saved from,
// on the map as it is now: a wall put up behind its frontier after the save
// is not seen by the cells it already searched (a search started afresh
// finds no way through it). A detour's search never spans slices (its
// budget is its limit).
TEST_F(PlannerTest, ASearchReadBackBetweenSlicesGoesOnAsTheOneItWasSavedFrom) {
    buildMap({{-32, 0, -32, 32, 4, 32}}, {});
    PathPlanner p({0, 4, 0}, {20, 4, 0}, route_table::moverSize, nullptr, 60, 4000, false, 0.0f, false, false);
    ASSERT_FALSE(p.isDone());
    const std::string bytes = searchOf(p);
    PathPlanner back(route_table::moverSize, nullptr, false);
    Reader r(bytes);
    ASSERT_TRUE(back.readSearch(r.in));
    EXPECT_FALSE(back.isDone());
    EXPECT_EQ(back.nodeCount(), p.nodeCount());
    EXPECT_EQ(searchOf(back), bytes);

    ASSERT_NE(route_table::placeBlock(world.map, MapBox{4, 4, -32, 6, 40, 32}), nullptr);
    finish(p);
    finish(back);
    ASSERT_TRUE(back.isDone());
    EXPECT_FALSE(p.corners.empty());
    EXPECT_EQ(show(back.corners), show(p.corners));
    EXPECT_EQ(back.getCost(), p.getCost());
    EXPECT_EQ(back.expandedTotal, p.expandedTotal);
    EXPECT_EQ(back.current, p.current);
    EXPECT_EQ(show({back.goal}), show({p.goal}));

    PathPlanner fresh({0, 4, 0}, {20, 4, 0}, route_table::moverSize, nullptr, 60, 4000, false, 0.0f, false, false);
    finish(fresh);
    EXPECT_TRUE(fresh.corners.empty());
}

TEST_F(PlannerTest, DamagedSearchRecordsFailCleanly) {
    buildMap({{-32, 0, -32, 32, 4, 32}}, {});
    PathPlanner p({0, 4, 0}, {20, 4, 0}, route_table::moverSize, nullptr, 60, 4000, false, 0.0f, false, false);
    ASSERT_FALSE(p.isDone());
    const std::string bytes = searchOf(p);
    // The layout: version, four cells, four counters, four flags, cost,
    // direction, queue order; the corners (none) and the current index;
    // the nodes (cell, g, h, parent, first and last child, closed flag), the
    // edges (child, next), the queue (total, order, node).
    constexpr size_t nodesAt = 1 + 48 + 16 + 4 + 16 + 4 + 4 + 4 + 4, nodeSize = 33;
    const auto u32At = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    const uint32_t nodes = u32At(nodesAt - 4);
    ASSERT_GT(nodes, 2u);
    const size_t edgesAt = nodesAt + nodes * nodeSize + 4;
    const uint32_t edges = u32At(edgesAt - 4);
    ASSERT_GT(edges, 2u);
    const size_t queueAt = edgesAt + edges * 8 + 4;
    ASSERT_EQ(bytes.size(), queueAt + u32At(queueAt - 4) * 12);
    // Node 0 is the start: closed, the parent of node 1.
    ASSERT_EQ(u32At(nodesAt + nodeSize + 20), 0u);
    ASSERT_EQ(uint8_t(bytes[nodesAt + 32]), 1);

    struct Case {
        const char* what;
        size_t at;
        std::vector<uint8_t> put;
    };
    const auto le = [](int32_t v) {
        return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(uint32_t(v) >> 24)};
    };
    const Case cases[] = {
        {"another version", 0, {2}},
        {"a target beyond any map", 1 + 24, le(2147483644)},
        {"a walker of no size a map holds", 1 + 36, le(1 << 20)},
        {"no nodes", nodesAt - 4, le(0)},
        {"a parent cycle", nodesAt + 20, le(1)},
        {"a parent past the nodes", nodesAt + nodeSize + 20, le(int32_t(nodes))},
        {"two nodes of one cell", nodesAt + nodeSize, std::vector<uint8_t>(bytes.begin() + nodesAt, bytes.begin() + nodesAt + 12)},
        {"a negative cost", nodesAt + nodeSize + 12, le(-5)},
        {"a child list running backwards", edgesAt + 8 + 4, le(0)},
        {"a child past the nodes", edgesAt, le(int32_t(nodes) + 7)},
        {"a child no probe offers", nodesAt + nodeSize, le(9)},
        {"a closed node queued", queueAt + 8, le(0)},
        {"a queue that is no heap", queueAt, le(1 << 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string damaged = bytes;
        std::memcpy(damaged.data() + c.at, c.put.data(), c.put.size());
        ASSERT_NE(damaged, bytes);
        PathPlanner q(route_table::moverSize, nullptr, false);
        Reader r(damaged);
        EXPECT_FALSE(q.readSearch(r.in));
        EXPECT_TRUE(r.in.fail());
        EXPECT_TRUE(q.isDone());
        EXPECT_TRUE(q.atEnd());
        EXPECT_EQ(q.nodeCount(), 0u);
    }
    for (size_t cut = 0; cut < bytes.size(); cut += 7) {
        SCOPED_TRACE(cut);
        PathPlanner q(route_table::moverSize, nullptr, false);
        Reader r(bytes.substr(0, cut));
        EXPECT_FALSE(q.readSearch(r.in));
        EXPECT_TRUE(q.isDone());
    }
    // Random flips: whatever reads back searches to its end.
    std::mt19937 rng(5);
    for (int i = 0; i < 300; ++i) {
        std::string flipped = bytes;
        for (int k = 0; k < 3; ++k) flipped[rng() % flipped.size()] ^= char(1 << (rng() % 8));
        PathPlanner q(route_table::moverSize, nullptr, false);
        Reader r(flipped);
        if (q.readSearch(r.in)) finish(q);
        EXPECT_LE(q.current, q.corners.size());
    }
}

// ---------------------------------------------------------------------------
// Walking

TEST_F(PlannerTest, StepAlongCarriesTheDistancePastCorners) {
    // Corners at (1, 0, 0), (1, 0, 2) and (3, 0, 2) in world units.
    auto p = plannerWith({{4, 0, 0}, {4, 0, 8}, {12, 0, 8}}, 0);
    struct Step {
        Vec3 from;
        float distance;
        Vec3 to;
        size_t current;
    };
    const Step steps[] = {
        {{0.0f, 0.0f, 0.0f}, 0.5f, {0.5f, 0.0f, 0.0f}, 0},
        {{0.5f, 0.0f, 0.0f}, 1.0f, {1.0f, 0.0f, 0.5f}, 1},
        {{1.0f, 0.0f, 0.5f}, 3.0f, {2.5f, 0.0f, 2.0f}, 2},
        {{2.5f, 0.0f, 2.0f}, 0.5f, {3.0f, 0.0f, 2.0f}, 3},  // exactly onto the last corner
        {{3.0f, 0.0f, 2.0f}, 4.0f, {3.0f, 0.0f, 2.0f}, 3},  // at the end: the point
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.current);
        EXPECT_EQ(p->stepAlong(s.from, s.distance), s.to);
        EXPECT_EQ(p->current, s.current);
    }
    EXPECT_TRUE(p->atEnd());
    EXPECT_EQ(show({p->currentPoint()}), show({{0, 0, 0}}));
    // At the end the last direction stands, as it was stored.
    EXPECT_EQ(p->directionToCurrent(Vec3{9.0f, 9.0f, 9.0f}), (Vec3{0.5f, 0.0f, 0.0f}));
}

TEST_F(PlannerTest, AClimbTowardsACornerAtAnotherHeightNamesTheLadder) {
    buildMap({}, {});
    // The walker at (1, 1, 1): its probe box is x 3..6, y 4..8, z 3..6.
    MapObjectCore* ladder = addBlock(world.map, MapBox{5, 0, 4, 6, 12, 5}, PathPlanner::climbableFlag);
    addBlock(world.map, MapBox{3, 0, 3, 4, 12, 4});  // a plain post, found after nothing
    addBlock(world.map, MapBox{20, 0, 20, 21, 12, 21}, PathPlanner::climbableFlag);  // out of reach
    auto p = plannerWith({{4, 12, 4}, {8, 4, 4}}, 0);
    const Vec3 up = p->directionToCurrent(Vec3{1.0f, 1.0f, 1.0f});
    EXPECT_EQ(up, (Vec3{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(p->getClimbObject(), ladder);
    p->current = 1;
    const Vec3 level = p->directionToCurrent(Vec3{1.0f, 1.0f, 1.0f});
    EXPECT_EQ(level, (Vec3{1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(p->getClimbObject(), nullptr);
}

// ---------------------------------------------------------------------------
// Detours

TEST_F(PlannerTest, ADetourReplacesTheBlockedCornersAndKeepsTheRest) {
    buildMap({{-32, 0, -32, 32, 4, 32}}, {});
    const std::vector<Integer3> six{{-4, 4, 0}, {-2, 4, 0}, {8, 4, 8}, {9, 4, 9}, {2, 4, 2}, {5, 4, 2}};
    auto p = plannerWith(six, 2);
    p->goal = six.back();
    p->detour({0, 4, 0}, 1);
    finish(*p);
    // Corners 0 to 3 gone; the detour to corner 4 is the two diagonal steps.
    EXPECT_EQ(show(p->corners), show({{1, 4, 1}, {2, 4, 2}, {5, 4, 2}}));
    EXPECT_EQ(p->current, 0u);
    EXPECT_EQ(p->getCost(), 0.5f);
    EXPECT_EQ(show({p->goal}), show({{5, 4, 2}}));

    // A corner hanging in the air cannot be reached: the planner ends.
    auto q = plannerWith({{1, 4, 0}, {3, 40, 3}, {5, 4, 5}}, 0);
    q->goal = {5, 4, 5};
    q->detour({0, 4, 0}, 0);
    finish(*q);
    EXPECT_TRUE(q->isDone());
    EXPECT_TRUE(q->atEnd());
}

}  // namespace
