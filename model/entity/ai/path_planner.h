#pragma once
// PathPlanner: the one route finder behind every walking order. A best-first
// search over map cells from the walker's cell to its goal, spread over
// slices of a fixed node budget so a long search costs a few ticks instead
// of one long one; then a straightening pass ("Path Smooth") and a reduction
// to the corner cells the walker steps between with stepAlong. It belongs to
// one walker and lives until the walker gets a new order; the corners and
// the walking state are saved inside the walker's record.
//
// Every lockstep peer must find the same route, so the search is integer
// only: the queue orders by g + h and then by the order entries were queued,
// the node index is ordered by cell, and nothing ordered by address, hashed
// or random decides anything. Cost propagation walks an explicit stack, so a
// long chain of nodes cannot exhaust the call stack. Walking is f32.
//
// The node sets live only while a search runs: a slice that ends the search
// hands them back. They go to a small per-thread store and the next search
// takes them as they are, capacity and index pages included, so starting a
// search (a click orders a whole squad) allocates nothing once warm. Nothing
// a search decides depends on where its storage came from.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "morvane/core/geometry.h"
#include "morvane/map/map_units.h"

class BIStream;
class BOStream;
class MapObjectCore;

// One searched cell. Owned by its planner's node pool.
struct PathNode {
    Integer3 cell;
    int32_t g = 0;               // cost from the start
    int32_t h = 0;               // heuristic to the goal
    PathNode* parent = nullptr;  // best known predecessor; null for the start
    // The nodes reached from this one, in the order they were reached, as a
    // chain through the planner's edge list (-1: none).
    int32_t firstChild = -1;
    int32_t lastChild = -1;
    uint8_t closed = 0;          // expanded (in closed) rather than waiting (in open)
};

// Finds a search node by its cell. A search touches a compact patch of the
// map, so the index is dense: pages of 16 x 16 cells of one height, found
// by (y, x >> 4, z >> 4) in an ordered map with the last page used kept at
// hand. It only answers lookups; nothing iterates it.
class PathNodeIndex {
public:
    PathNode* find(const Integer3& c);
    // The cell must not be indexed yet.
    void insert(const Integer3& c, PathNode* node);
    // Forgets every node; the pages are kept for the next search.
    void clear();

private:
    static constexpr int32_t shift = 4;
    static constexpr int32_t side = 1 << shift;
    using Page = std::array<PathNode*, size_t(side) * side>;
    struct PageKey {
        int32_t y, x, z;
        bool operator<(const PageKey& o) const {
            if (y != o.y) return y < o.y;
            if (x != o.x) return x < o.x;
            return z < o.z;
        }
        bool operator==(const PageKey&) const = default;
    };
    static PageKey keyOf(const Integer3& c) { return {c.y, c.x >> shift, c.z >> shift}; }
    static size_t slotOf(const Integer3& c) { return size_t(c.x & (side - 1)) * side + size_t(c.z & (side - 1)); }
    Page* page(const PageKey& key, bool make);

    std::map<PageKey, Page*> pages_;
    std::vector<std::unique_ptr<Page>> owned_;  // every page made, in use or spare
    size_t spare_ = 0;                          // owned_[spare_..] are free
    PageKey lastKey_{};
    Page* last_ = nullptr;
};

class PathPlanner {
public:
    // Tile flag of a climbable object (a ladder).
    static constexpr uint16_t climbableFlag = 0x10;
    // Budget and limit of a detour.
    static constexpr int32_t detourBudget = 750;

    // Orders cells by (y, x, z) as signed numbers: the order of the packed
    // 64-bit cell key wherever that key is sound, and sound everywhere.
    struct CellLess {
        bool operator()(const Integer3& a, const Integer3& b) const {
            if (a.y != b.y) return a.y < b.y;
            if (a.x != b.x) return a.x < b.x;
            return a.z < b.z;
        }
    };

    // A request from start to goal (map units) for a mover of the size,
    // whose own map object (may be null) the probes ignore. Runs the first
    // slice of the search at once.
    PathPlanner(const Integer3& start, const Integer3& goal, const Integer3& moverSize, MapObjectCore* mover,
                int32_t budget, int32_t limit, bool allowPartial, float radius, bool probeFlagA, bool probeFlagB);
    // An empty, finished planner for read to fill.
    PathPlanner(const Integer3& moverSize, MapObjectCore* mover, bool probeFlagA);
    PathPlanner(const PathPlanner&) = delete;
    PathPlanner& operator=(const PathPlanner&) = delete;

    // One slice of the search: at most sliceBudget new nodes. Nothing once
    // the search is done.
    void search();
    // Plans around a blockage: drops the corners before the current one and
    // the next skip + 1, then searches from the start cell (budget and limit
    // 750, radius 0, no partial route) to the first corner left, or to the
    // goal when none is left, in slices as any search. Its route goes in
    // front of the corners left. A detour that finds nothing leaves the
    // planner at its end. Given a squad (a player index), it also goes
    // around that player's members standing in the way, except those the
    // walker's own box (walkerBox) overlaps, which it may step out of.
    void detour(const Integer3& start, int32_t skip, int32_t squad = -1, const MapBox& walkerBox = MapBox{});

    // The unit vector from p (world units) towards the current corner,
    // remembered as the direction; at the end, the remembered direction.
    // When the corner lies at another height, climbObject becomes the last
    // climbable object beside the walker.
    Vec3 directionToCurrent(const Vec3& p);
    // The point s further along the route from p; passing corners moves the
    // current corner on. At the end, p itself.
    Vec3 stepAlong(const Vec3& p, float s);

    bool atEnd() const { return current >= corners.size(); }
    // The current corner; (0, 0, 0) at the end.
    Integer3 currentPoint() const { return atEnd() ? Integer3{} : corners[current]; }
    // The last corner; (0, 0, 0) without corners.
    Integer3 lastPoint() const { return corners.empty() ? Integer3{} : corners.back(); }
    float getCost() const { return cost; }
    bool isDone() const { return done != 0; }
    bool isTrapped() const { return trapped != 0; }
    MapObjectCore* getClimbObject() const { return climbObject; }

    // The saved form: u32 corner count, the corners (3 x i32 each), the
    // direction (3 x f32), u32 current index (the count when at the end).
    // False when the stream failed.
    bool write(BOStream& out) const;
    // Replaces the route with a saved one; the planner is then done, with
    // no search, its goal the last corner. A record the bytes cannot hold
    // fails the stream and leaves the planner empty, done and at its end.
    bool read(BIStream& in);

    // A search still running, for saved games: the request, the route it
    // adds to (a detour's), the counters and the search sets with every
    // node in the order made, so the search goes on slice for slice as it
    // would have. False when the stream failed or no search runs.
    bool writeSearch(BOStream& out) const;
    // Replaces the planner with a saved running search. A record the bytes
    // cannot hold or whose nodes, links and queue do not hold together
    // fails the stream and leaves the planner empty, done and at its end.
    bool readSearch(BIStream& in);

    ~PathPlanner();

    // Nodes made by the running search (the pool), for tests and benchmarks.
    size_t nodeCount() const { return sets_ ? sets_->used : 0; }
    // The running search's node of the cell, or null.
    PathNode* findNode(const Integer3& c) { return sets_ ? sets_->nodes.find(c) : nullptr; }

    // The fields, in their order.
    uint8_t done = 1;
    Integer3 goal;
    int32_t radiusSq = 0;
    int32_t expandedTotal = 0;
    int32_t sliceBudget = 0;
    MapObjectCore* mover = nullptr;
    Vec3 direction;
    float cost = 0.0f;
    std::vector<Integer3> corners;
    size_t current = 0;  // corners.size(): at the end
    // open and closed share one index by cell (in the search sets); a
    // node's closed flag tells which set holds it, and the counts are kept
    // here.
    int32_t openCount = 0;
    int32_t closedCount = 0;
    // An open entry of the queue, a binary heap on (g + h as queued, queue
    // order).
    struct QueueEntry {
        int32_t total;
        uint32_t order;
        PathNode* node;
    };
    uint8_t allowPartial = 0;
    Integer3 start;
    Integer3 moverSize;
    int32_t limit = 0;
    uint8_t noSmooth = 0;
    uint8_t probeFlagA = 0;
    uint8_t probeFlagB = 0;
    MapObjectCore* climbObject = nullptr;
    uint8_t trapped = 0;

    // h of a cell towards the search's target: 10 x (|dx| + |dz| +
    // max(|dy| - 1, 0)); one level of height is free.
    int32_t heuristic(const Integer3& c) const;
    // 10 when x and z both change, 8 when one does, 1 for a pure height step.
    static int32_t stepCost(const Integer3& from, const Integer3& to);

private:
    struct Edge {
        PathNode* child;
        int32_t next;
    };
    // What a running search owns. Nodes live in fixed chunks so their
    // addresses hold while the pool grows; clearing keeps every chunk and
    // every vector's capacity for the next search.
    struct SearchSets {
        static constexpr size_t chunkSize = 256;
        PathNodeIndex nodes;
        std::vector<QueueEntry> queue;
        std::vector<std::unique_ptr<PathNode[]>> chunks;
        size_t used = 0;  // nodes made, in the order made
        std::vector<Edge> edges;
        std::vector<std::pair<PathNode*, int32_t>> stack;  // propagation: node, next edge
        PathNode& node(size_t i) { return chunks[i / chunkSize][i % chunkSize]; }
        const PathNode& node(size_t i) const { return chunks[i / chunkSize][i % chunkSize]; }
        void clear();
    };
    // Sets from the thread's store (or new ones), cleared.
    static std::unique_ptr<SearchSets> takeSets();
    static void giveBack(std::unique_ptr<SearchSets> sets);
    // The thread's spare sets; null once the thread is tearing them down.
    static std::vector<std::unique_ptr<SearchSets>>* store();

    // The node's place in the order made; -1 for null.
    int32_t indexOf(const PathNode* node) const;
    // readSearch's checks, on sets already filled: every link in range,
    // child lists running forwards, parents without a cycle, one node a
    // cell, the queue a heap of the open nodes.
    bool searchHoldsTogether() const;

    // Starts a search from the start cell with the request fields set.
    void begin();
    // Frees the search sets.
    void release();
    // No search, no route: empty and finished, as a refused record leaves it.
    void clearRoute();
    PathNode* makeNode(const Integer3& cell, int32_t g, PathNode* parent);
    void addChild(PathNode* parent, PathNode* child);
    // Offers each child of m, depth first in list order, the cost through
    // it; a child that takes it passes its own lower cost on.
    void propagate(PathNode* m);
    // The closed node of smallest h, the first in cell order among equals.
    PathNode* nearestClosed() const;
    // The neighbour cells the mover can step into from the node, in probe
    // order (at most 36); answers how many.
    int32_t probe(const PathNode& n, Integer3 out[36]);
    void buildRoute(PathNode* end);
    void smooth(PathNode* end);
    void tryShortcut(PathNode* p, const Integer3& prev);
    // Whether anything lies in the box: tile objects, and during a detour
    // around a squad its members standing in the way.
    bool touches(const MapBox& box) const;

    Integer3 target_;         // what the search heads for: the goal, or a detour's corner
    // The squad a detour goes around (-1: none) and the walker's box then.
    int32_t squad_ = -1;
    MapBox squadFrom_{};
    uint32_t queueOrder_ = 0; // order of the next queue entry
    std::unique_ptr<SearchSets> sets_;  // null while no search runs
};
