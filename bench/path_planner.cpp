// The path planner on a generated map of 256 x 256 cells (a floor, walls
// every 32 cells with a gap in every stretch, scattered blocks), against a
// breadth-first flood over the same cells that asks the same direction probe
// of every cell it expands and marks visited cells in a flat array: the work
// any search over this map must do per cell, without the planner's choice of
// which cells to look at.
//
// - crossing: one request corner to corner, budget 400 and limit 12000 (the
//   largest an actor asks), run slice by slice until done, against the flood
//   of every reachable cell.
// - tick: 200 movers standing among the obstacles each start a request
//   across the map (one slice each: budget 400, limit 4000), against 200
//   floods from the same starts stopped after 400 cells.
#include <cstdio>
#include <deque>
#include <vector>

#include "bench/bench_util.h"
#include "model/entity/ai/path_planner.h"
#include "model/entity/entity.h"
#include "model/world/world-search.h"
#include "model/world/world.h"
#include "tests/model/world/world_kit_core.h"
#include "tools/path_routes.h"

namespace bench_path_planner {

constexpr int32_t kSide = 256;
constexpr int32_t kFloorTop = 1;
constexpr Integer3 kMover{4, 12, 4};
constexpr int kMovers = 200;

struct Lcg {
    uint32_t state;
    uint32_t next(uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    }
};

// A mover standing on the map; walkers never block each other in real time.
class Walker : public Entity {
public:
    bool isActor() override { return true; }
};

struct Scene {
    Scene() {
        theWorld = &world;
        world.clear();
        world.map.create(MapBox{0, 0, 0, kSide, 256, kSide});
        Lcg rng{12345};
        std::vector<MapBox> solid;
        for (int32_t x = 0; x < kSide; x += 8)
            for (int32_t z = 0; z < kSide; z += 8)
                route_table::placeBlock(world.map, MapBox{x, 0, z, x + 8, kFloorTop, z + 8});
        // Walls along both axes every 32 cells, each 32-cell stretch with an
        // 8-cell gap somewhere in it.
        for (int32_t line = 32; line < kSide; line += 32)
            for (int32_t s = 0; s < kSide; s += 32) {
                const int32_t gap = s + 4 + int32_t(rng.next(20));
                for (const auto& [a, b] : {std::pair{s, gap}, std::pair{gap + 8, s + 32}}) {
                    if (b <= a) continue;
                    solid.push_back(MapBox{a, kFloorTop, line, b, 25, line + 1});
                    solid.push_back(MapBox{line, kFloorTop, a, line + 1, 25, b});
                }
            }
        // Scattered blocks, off the walls' lines and clear of the corners.
        for (int placed = 0, tries = 0; placed < 600 && tries < 20000; ++tries) {
            const int32_t x = 8 + int32_t(rng.next(kSide - 20)), z = 8 + int32_t(rng.next(kSide - 20));
            const MapBox b{x, kFloorTop, z, x + 2 + int32_t(rng.next(4)), kFloorTop + 4 + int32_t(rng.next(8)),
                           z + 2 + int32_t(rng.next(4))};
            const MapBox margin{b.x0 - 5, 0, b.z0 - 5, b.x1 + 5, 64, b.z1 + 5};
            bool clear = true;
            for (const MapBox& o : solid) clear = clear && !o.overlaps(margin);
            if (!clear) continue;
            solid.push_back(b);
            ++placed;
        }
        for (const MapBox& b : solid) route_table::placeBlock(world.map, b);
        // Movers in free spots among the obstacles.
        for (int placed = 0, tries = 0; placed < kMovers && tries < 20000; ++tries) {
            const int32_t x = 4 + int32_t(rng.next(kSide - 12)), z = 4 + int32_t(rng.next(kSide - 12));
            const MapBox b{x, kFloorTop, z, x + kMover.x, kFloorTop + kMover.y, z + kMover.z};
            bool clear = true;
            for (const MapBox& o : solid) clear = clear && !o.overlaps(b);
            for (const Walker* w : movers) clear = clear && !w->bounds.overlaps(b);
            if (!clear) continue;
            auto* w = new Walker();
            world.addEntity(w);
            w->reset();
            w->bounds = MapBox{0, 0, 0, kMover.x, kMover.y, kMover.z};
            w->position = Vec3{float(x) * 0.25f, float(kFloorTop) * 0.25f, float(z) * 0.25f};
            w->updateMapBounds();
            movers.push_back(w);
            ++placed;
        }
        visited.assign(size_t(kSide) * kSide * 64, 0);
    }
    ~Scene() {
        world_test::quietTeardown(world);
    }

    // A breadth-first flood from the cell over every cell the probe opens,
    // at most `most` cells expanded; answers how many were.
    int32_t flood(const Integer3& start, MapObjectCore* self, int32_t most) {
        ++generation;
        queue.clear();
        auto mark = [&](const Integer3& c) {
            if (c.x < 0 || c.z < 0 || c.y < 0 || c.x >= kSide || c.z >= kSide || c.y >= 64) return false;
            uint32_t& v = visited[(size_t(c.y) * kSide + size_t(c.x)) * kSide + size_t(c.z)];
            if (v == generation) return false;
            v = generation;
            return true;
        };
        mark(start);
        queue.push_back(start);
        int32_t expanded = 0;
        while (!queue.empty() && expanded < most) {
            const Integer3 c = queue.front();
            queue.pop_front();
            ++expanded;
            DirSearch probe(MapBox{c.x, c.y, c.z, c.x + kMover.x, c.y + kMover.y, c.z + kMover.z}, self, false, false,
                            false, false);
            world.map.search(probe);
            probe.blockedDirections();
            for (int32_t i = 0; i < DirSearch::cellCount; ++i) {
                if (!probe.cells[i].open) continue;
                const Integer3 n{c.x + i / 12 - 1, c.y + i % 12 / 3 - 2, c.z + i % 3 - 1};
                if (mark(n)) queue.push_back(n);
            }
        }
        return expanded;
    }

    World world;
    std::vector<Walker*> movers;
    std::vector<uint32_t> visited;
    uint32_t generation = 0;
    std::deque<Integer3> queue;
    int32_t crossingNodes = 0;
    int32_t crossingCorners = 0;
    int32_t floodCells = 0;
    int64_t tickExpanded = 0;
    int64_t tickRequests = 0;
};

Scene& scene() {
    static Scene s;
    return s;
}

const Integer3 kFrom{2, kFloorTop, 2};
const Integer3 kTo{kSide - 8, kFloorTop, kSide - 8};

void crossing(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        PathPlanner p(kFrom, kTo, kMover, nullptr, 400, 12000, true, 0.0f, false, false);
        while (!p.isDone()) p.search();
        s.crossingNodes = p.expandedTotal;
        s.crossingCorners = int32_t(p.corners.size());
        if (p.corners.empty() || !(p.lastPoint() == kTo)) state.SkipWithError("no route across the map");
    }
}

void crossingFlood(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) s.floodCells = s.flood(kFrom, nullptr, 1 << 30);
}

Integer3 cellOf(const Walker& w) { return Integer3{w.bounds.x0, w.bounds.y0, w.bounds.z0}; }

// Each mover heads for the point mirrored through the map's centre.
Integer3 targetOf(const Integer3& c) { return Integer3{kSide - kMover.x - c.x, c.y, kSide - kMover.z - c.z}; }

void tick(benchmark::State& state) {
    Scene& s = scene();
    int64_t nodes = 0;
    for (auto _ : state) {
        for (Walker* w : s.movers) {
            const Integer3 c = cellOf(*w);
            PathPlanner p(c, targetOf(c), kMover, w, 400, 4000, true, 0.0f, false, false);
            nodes += p.expandedTotal;
            s.tickExpanded += p.closedCount;
            ++s.tickRequests;
            benchmark::DoNotOptimize(p.done);
        }
    }
    state.counters["movers"] = double(s.movers.size());
    if (nodes == 0) state.SkipWithError("nothing searched");
}

void tickFlood(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state)
        for (Walker* w : s.movers) benchmark::DoNotOptimize(s.flood(cellOf(*w), w, 400));
}

}  // namespace bench_path_planner

ZEM_BENCH_PROGRAM(path_planner)(int argc, char** argv) {
    const std::vector<bench::Member> members = {
        {"crossingFlood", crossingFlood, benchmark::kMillisecond},
        {"crossing", crossing, benchmark::kMillisecond},
        {"tickFlood", tickFlood, benchmark::kMillisecond},
        {"tick", tick, benchmark::kMillisecond},
    };
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        const Scene& s = scene();
        if (const auto t = bench::median(times, "crossing")) {
            std::printf("Crossing: %.2f ms, %d nodes, %d corners (goal: < 10 ms)", *t * 1e3, s.crossingNodes,
                        s.crossingCorners);
            if (const auto r = bench::ratio(times, "crossing", "crossingFlood"))
                std::printf(", %.3fx the flood of %d cells (goal: <= 0.2x)", *r, s.floodCells);
            std::printf("\n");
        }
        if (const auto t = bench::median(times, "tick")) {
            std::printf("Tick of %zu requests: %.2f ms, %.0f cells probed per request (goal: < 25 ms)", s.movers.size(),
                        *t * 1e3, s.tickRequests ? double(s.tickExpanded) / double(s.tickRequests) : 0.0);
            if (const auto r = bench::ratio(times, "tick", "tickFlood"))
                std::printf(", %.2fx the floods of 400 cells (goal: <= 2x)", *r);
            std::printf("\n");
        }
    });
}
