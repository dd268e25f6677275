#include "model/entity/ai/path_planner.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "model/world/world-search.h"
#include "model/world/world.h"
#include "morvane/file/binary_stream.h"
#include "morvane/map/map_object.h"
#include "morvane/map/map_search.h"
#include "morvane/time/profile.h"

namespace {

Integer3 operator-(const Integer3& a, const Integer3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

int64_t lengthSquared(const Integer3& s) {
    return int64_t(s.x) * s.x + int64_t(s.y) * s.y + int64_t(s.z) * s.z;
}

// A step scaled by the integer quotient 1 / isqrt(|step|^2): a step whose
// integer length is 1 (|step|^2 of 1 to 3) stays, any longer one is zero.
Integer3 reduced(const Integer3& s) {
    const int64_t l = lengthSquared(s);
    return l >= 1 && l <= 3 ? s : Integer3{};
}

// The heap keeps the smallest (total, order) on top. A type rather than a
// function, so the heap's calls inline.
struct Later {
    bool operator()(const PathPlanner::QueueEntry& a, const PathPlanner::QueueEntry& b) const {
        return a.total != b.total ? a.total > b.total : a.order > b.order;
    }
};
constexpr Later later;

Vec3 worldOf(const Integer3& c) { return {float(c.x) * mapToWorld, float(c.y) * mapToWorld, float(c.z) * mapToWorld}; }

int32_t mapOf(float v) { return truncToInt32(double(v * worldToMap)); }

}  // namespace

PathNodeIndex::Page* PathNodeIndex::page(const PageKey& key, bool make) {
    if (last_ && key == lastKey_) return last_;
    auto found = pages_.find(key);
    Page* p = nullptr;
    if (found != pages_.end()) {
        p = found->second;
    } else {
        if (!make) return nullptr;
        // Filled below: made without clearing.
        if (spare_ == owned_.size()) owned_.push_back(std::unique_ptr<Page>(new Page));
        p = owned_[spare_++].get();
        p->fill(nullptr);
        pages_.emplace(key, p);
    }
    lastKey_ = key;
    last_ = p;
    return p;
}

PathNode* PathNodeIndex::find(const Integer3& c) {
    Page* p = page(keyOf(c), false);
    return p ? (*p)[slotOf(c)] : nullptr;
}

void PathNodeIndex::insert(const Integer3& c, PathNode* node) { (*page(keyOf(c), true))[slotOf(c)] = node; }

void PathNodeIndex::clear() {
    pages_.clear();
    spare_ = 0;
    last_ = nullptr;
}

PathPlanner::PathPlanner(const Integer3& start_, const Integer3& goal_, const Integer3& moverSize_,
                         MapObjectCore* mover_, int32_t budget, int32_t limit_, bool allowPartial_, float radius,
                         bool probeFlagA_, bool probeFlagB_)
    : goal(goal_), mover(mover_), allowPartial(allowPartial_), start(start_), moverSize(moverSize_), limit(limit_),
      probeFlagA(probeFlagA_), probeFlagB(probeFlagB_) {
    sliceBudget = std::min(budget, limit_);
    const int64_t r = truncToInt32(double(radius * 4.0f));
    radiusSq = clampToInt32(r * r);
    target_ = goal;
    current = corners.size();
    begin();
    search();
}

PathPlanner::PathPlanner(const Integer3& moverSize_, MapObjectCore* mover_, bool probeFlagA_)
    : mover(mover_), moverSize(moverSize_), probeFlagA(probeFlagA_) {}

PathPlanner::~PathPlanner() { release(); }

namespace {

// Spare search sets of this thread. A squad's worth covers a click ordering
// everyone at once; sets beyond it are freed.
constexpr size_t spareSetsKept = 32;

}  // namespace

void PathPlanner::SearchSets::clear() {
    nodes.clear();
    queue.clear();
    used = 0;
    edges.clear();
    stack.clear();
}

std::vector<std::unique_ptr<PathPlanner::SearchSets>>* PathPlanner::store() {
    // Planners held by objects that outlive the thread's own (a static
    // World) still end after the store: they free their sets themselves.
    thread_local bool gone = false;
    if (gone) return nullptr;
    struct Store {
        std::vector<std::unique_ptr<SearchSets>> sets;
        bool* gone;
        ~Store() { *gone = true; }
    };
    thread_local Store s{{}, &gone};
    return &s.sets;
}

std::unique_ptr<PathPlanner::SearchSets> PathPlanner::takeSets() {
    auto* spare = store();
    if (!spare || spare->empty()) return std::make_unique<SearchSets>();
    std::unique_ptr<SearchSets> sets = std::move(spare->back());
    spare->pop_back();
    return sets;
}

void PathPlanner::giveBack(std::unique_ptr<SearchSets> sets) {
    auto* spare = store();
    if (!spare || spare->size() >= spareSetsKept) return;
    sets->clear();
    spare->push_back(std::move(sets));
}

int32_t PathPlanner::heuristic(const Integer3& c) const {
    const int64_t dx = std::llabs(int64_t(c.x) - target_.x), dz = std::llabs(int64_t(c.z) - target_.z);
    const int64_t dy = std::llabs(int64_t(c.y) - target_.y);
    return clampToInt32(10 * (dx + dz + std::max<int64_t>(dy - 1, 0)));
}

int32_t PathPlanner::stepCost(const Integer3& from, const Integer3& to) {
    const bool xChanges = from.x != to.x, zChanges = from.z != to.z;
    return xChanges && zChanges ? 10 : xChanges || zChanges ? 8 : 1;
}

void PathPlanner::begin() {
    release();
    sets_ = takeSets();
    expandedTotal = 0;
    trapped = 0;
    noSmooth = 0;
    PathNode* s = makeNode(start, 0, nullptr);
    sets_->queue.push_back({s->g + s->h, queueOrder_++, s});
    done = 0;
}

void PathPlanner::release() {
    if (sets_) giveBack(std::move(sets_));
    openCount = closedCount = 0;
    queueOrder_ = 0;
}

PathNode* PathPlanner::makeNode(const Integer3& cell, int32_t g, PathNode* parent) {
    SearchSets& s = *sets_;
    if (s.used == s.chunks.size() * SearchSets::chunkSize)
        s.chunks.push_back(std::make_unique<PathNode[]>(SearchSets::chunkSize));
    PathNode& n = s.node(s.used++);
    n = PathNode{};
    n.cell = cell;
    n.g = g;
    n.h = heuristic(cell);
    n.parent = parent;
    s.nodes.insert(cell, &n);
    ++openCount;
    return &n;
}

void PathPlanner::addChild(PathNode* parent, PathNode* child) {
    std::vector<Edge>& edges = sets_->edges;
    const int32_t index = int32_t(edges.size());
    edges.push_back({child, -1});
    if (parent->lastChild < 0)
        parent->firstChild = index;
    else
        edges[size_t(parent->lastChild)].next = index;
    parent->lastChild = index;
}

void PathPlanner::propagate(PathNode* m) {
    // The recursion of the rule, unrolled: each frame walks one node's
    // children in list order; a child that takes the offer is walked before
    // its later siblings. A node's own g cannot drop while its frame is
    // open (every way back to it costs more), so the frame's g holds.
    auto& stack = sets_->stack;
    const std::vector<Edge>& edges = sets_->edges;
    stack.clear();
    stack.emplace_back(m, m->firstChild);
    while (!stack.empty()) {
        auto& [node, edge] = stack.back();
        if (edge < 0) {
            stack.pop_back();
            continue;
        }
        PathNode* k = edges[size_t(edge)].child;
        edge = edges[size_t(edge)].next;
        const int32_t offer = node->g + stepCost(node->cell, k->cell);
        if (offer < k->g) {
            k->g = offer;
            k->parent = node;
            stack.emplace_back(k, k->firstChild);
        }
    }
}

PathNode* PathPlanner::nearestClosed() const {
    // Smallest h, then the first cell in cell order: a total order, so the
    // walk's own order does not matter.
    const PathNode* best = nullptr;
    for (size_t i = 0; i < sets_->used; ++i)
        if (const PathNode& node = sets_->node(i); node.closed && (!best || node.h < best->h || (node.h == best->h && CellLess()(node.cell, best->cell))))
            best = &node;
    return const_cast<PathNode*>(best);
}

void PathPlanner::search() {
    if (done) return;
    std::vector<QueueEntry>& queue = sets_->queue;
    PathNodeIndex& nodes = sets_->nodes;
    int32_t created = 1;
    done = 1;
    for (;;) {
        if (queue.empty()) {
            if (allowPartial && closedCount > 0) buildRoute(nearestClosed());
            break;
        }
        std::pop_heap(queue.begin(), queue.end(), later);
        PathNode* n = queue.back().node;
        queue.pop_back();
        --openCount;
        n->closed = 1;
        ++closedCount;

        const Integer3 d = n->cell - target_;
        if (n->cell == target_ || lengthSquared(d) < int64_t(radiusSq)) {
            expandedTotal += created;
            buildRoute(n);
            break;
        }

        Integer3 usable[36];
        const int32_t count = probe(*n, usable);
        bool sliceOver = false;
        for (int32_t i = 0; i < count; ++i) {
            const Integer3& cell = usable[i];
            const int32_t g = n->g + stepCost(n->cell, cell);
            if (PathNode* m = nodes.find(cell)) {
                addChild(n, m);
                if (g < m->g) {
                    m->g = g;
                    m->parent = n;
                    propagate(m);
                }
                continue;
            }
            PathNode* fresh = makeNode(cell, g, n);
            queue.push_back({fresh->g + fresh->h, queueOrder_++, fresh});
            std::push_heap(queue.begin(), queue.end(), later);
            addChild(n, fresh);
            if (++created > sliceBudget) {
                expandedTotal += created;
                if (expandedTotal < limit) {
                    done = 0;
                    return;
                }
                if (allowPartial && closedCount > 0) buildRoute(nearestClosed());
                sliceOver = true;
                break;
            }
        }
        if (sliceOver) break;
        if (queue.empty() && closedCount == 1) {
            trapped = 1;
            break;
        }
    }
    release();
}

int32_t PathPlanner::probe(const PathNode& n, Integer3 out[36]) {
    const Integer3& c = n.cell;
    const MapBox box{c.x, c.y, c.z, clampToInt32(int64_t(c.x) + moverSize.x), clampToInt32(int64_t(c.y) + moverSize.y),
                     clampToInt32(int64_t(c.z) + moverSize.z)};
    // Carried items, open doors and kind-B objects never block a route;
    // actors and doors count in turn-based play; the walker's climbing flag
    // looks for ladders.
    DirSearch probe(box, mover, false, probeFlagB != 0, false, probeFlagA != 0);
    probe.standingSquad = squad_;
    probe.squadSpare = squadFrom_;
    if (theWorld) theWorld->map.search(probe);
    probe.blockedDirections();
    // Cell i lies at (i / 12 - 1, i % 12 / 3 - 2, i % 3 - 1) from the node.
    int32_t count = 0;
    for (int32_t i = 0; i < DirSearch::cellCount; ++i)
        if (probe.cells[i].open) out[count++] = Integer3{c.x + i / 12 - 1, c.y + i % 12 / 3 - 2, c.z + i % 3 - 1};
    return count;
}

void PathPlanner::buildRoute(PathNode* end) {
    cost = float(end->g / 7) * 0.25f;
    if (!corners.empty() && corners.front() == end->cell) corners.erase(corners.begin());
    std::vector<Integer3> route;  // the new corners, last first
    route.push_back(end->cell);
    if (!noSmooth && end->parent) smooth(end);
    Integer3 remembered;
    for (PathNode* p = end->parent; p; p = p->parent) {
        const Integer3 step = p->parent ? p->parent->cell - p->cell : remembered;
        if (step == remembered && lengthSquared(step) != 0) continue;
        route.push_back(p->cell);
        remembered = step;
    }
    corners.insert(corners.begin(), route.rbegin(), route.rend());
    if (corners.size() > 1) {
        current = 0;
        direction = directionToCurrent(worldOf(start));
    } else {
        current = corners.size();
    }
}

void PathPlanner::smooth(PathNode* end) {
    static Profile section("Path Smooth");
    ProfileScope timing(section);
    Integer3 prev;
    for (PathNode* p = end; p->parent; p = p->parent) {
        tryShortcut(p, prev);
        prev = reduced(p->parent->cell - p->cell);
    }
}

void PathPlanner::tryShortcut(PathNode* p, const Integer3& prev) {
    const Integer3& pc = p->cell;
    auto d = [&](const PathNode* x) { return reduced(x->cell - pc); };
    PathNode* a = p->parent;
    Integer3 dir = d(a);
    // Each round tests the direction of the round before, so a ends one
    // node beyond the first whose direction differs.
    while (dir == prev) {
        dir = d(a);
        a = a->parent;
        if (!a) return;
    }
    if (a->cell.z != pc.z) {
        while (a->cell.x != pc.x) {
            a = a->parent;
            if (!a) return;
            if (a->cell.z == pc.z) break;
        }
    }
    const Integer3& ac = a->cell;
    if (ac.y != pc.y) return;
    const int32_t x0 = std::min(ac.x, pc.x), x1 = std::max(ac.x, pc.x);
    const int32_t z0 = std::min(ac.z, pc.z), z1 = std::max(ac.z, pc.z);
    if (touches(MapBox{x0, pc.y, z0, x1 + moverSize.x, pc.y + moverSize.y, z1 + moverSize.z})) return;
    // Ground under every cell the shortcut crosses.
    if (ac.x == pc.x) {
        for (int32_t z = z0; z < z1; ++z)
            if (!touches(MapBox{x0, pc.y - 1, z, x1 + moverSize.x, pc.y, z + moverSize.z})) return;
    } else {
        for (int32_t x = x0; x < x1; ++x)
            if (!touches(MapBox{x, pc.y - 1, z0, x + moverSize.x, pc.y, z1 + moverSize.z})) return;
    }
    p->parent = a;
}

namespace {

// What a route may not cut a corner through: what the search itself steps
// round (tiles, and entities that are neither actors nor doors, such as a
// campfire) and, in a detour around the squad, its members standing in the
// way. A shortcut through an object the search avoided would walk the actor
// into it and leave it blocked there.
class RouteTouch : public MapSearch {
public:
    RouteTouch(int32_t squad, const MapBox& spare) : squad_(squad), spare_(spare) {}
    void visit(MapObjectCore* object) override {
        if (!object->isTileObject() && !obstacle(*object)) return;
        if (!candidate(*object)) return;
        done = 1;
    }

private:
    bool obstacle(MapObjectCore& object) const {
        Entity* entity = entityOf(object);
        if (!entity) return false;
        if (entity->isActor() || entity->countsAsAttacker() || entity->isDoor())
            return squadmateInTheWay(object, squad_, spare_);
        return true;
    }

    int32_t squad_;
    MapBox spare_;
};

}  // namespace

bool PathPlanner::touches(const MapBox& box) const {
    if (!theWorld) return false;
    RouteTouch search(squad_, squadFrom_);
    search.boxMode = 1;
    search.box = box;
    const uint32_t stamp = search.begin();
    if (mover) mover->visitStamp = stamp;
    theWorld->map.search(search);
    return search.done != 0;
}

void PathPlanner::detour(const Integer3& from, int32_t skip, int32_t squad, const MapBox& walkerBox) {
    const size_t first = std::min(corners.size(), current);
    const size_t dropped = std::min(corners.size() - first, size_t(std::max(skip, 0)) + 1);
    corners.erase(corners.begin(), corners.begin() + std::ptrdiff_t(first + dropped));
    current = corners.size();
    start = from;
    target_ = corners.empty() ? goal : corners.front();
    sliceBudget = limit = detourBudget;
    radiusSq = 0;
    allowPartial = 0;
    squad_ = squad;
    squadFrom_ = walkerBox;
    begin();
    search();
    // Its budget is one slice: the search is over, and later ones plan as
    // before.
    squad_ = -1;
}

Vec3 PathPlanner::directionToCurrent(const Vec3& p) {
    if (atEnd()) return direction;
    direction = worldOf(corners[current]) - p;
    climbObject = nullptr;
    if (direction.y != 0.0f && theWorld) {
        const int32_t x = mapOf(p.x), y = mapOf(p.y), z = mapOf(p.z);
        ListCollision search;
        search.boxMode = 1;
        search.box = MapBox{clampToInt32(int64_t(x) - 1), y, clampToInt32(int64_t(z) - 1),
                            clampToInt32(int64_t(x) + moverSize.x + 1), clampToInt32(int64_t(y) + moverSize.y),
                            clampToInt32(int64_t(z) + moverSize.z + 1)};
        const uint32_t stamp = search.begin();
        if (mover) mover->visitStamp = stamp;
        theWorld->map.search(search);
        for (MapObjectCore* o : search.hits)
            if (o->tileFlags & climbableFlag) climbObject = o;
    }
    return direction.normalized();
}

Vec3 PathPlanner::stepAlong(const Vec3& from, float distance) {
    Vec3 p = from;
    float s = distance;
    while (!atEnd()) {
        const Vec3 q = p + directionToCurrent(p) * s;
        const Vec3 c = worldOf(corners[current]);
        const Vec3 toCorner = p - c;
        if (!(s * s >= toCorner.dot(toCorner))) return q;
        ++current;
        s = s - toCorner.length();
        p = c;
    }
    return p;
}

bool PathPlanner::write(BOStream& out) const {
    out << uint32_t(corners.size());
    for (const Integer3& c : corners) out << c.x << c.y << c.z;
    out << direction.x << direction.y << direction.z;
    out << uint32_t(std::min(current, corners.size()));
    return !out.fail();
}

void PathPlanner::clearRoute() {
    release();
    corners.clear();
    current = 0;
    done = 1;
    trapped = 0;
    climbObject = nullptr;
    direction = Vec3();
}

bool PathPlanner::read(BIStream& in) {
    clearRoute();
    goal = Integer3{};
    uint32_t n = 0;
    in >> n;
    // Each corner takes 12 bytes and the direction and index 16 more.
    const int64_t left = in.bytesLeft();
    if (in.fail() || (left >= 0 && (left < 16 || uint64_t(n) > uint64_t(left - 16) / 12))) {
        in.setState(Stream::failBit);
        return false;
    }
    std::vector<Integer3> loaded;
    for (uint32_t i = 0; i < n && !in.fail(); ++i) {
        Integer3 c;
        in >> c.x >> c.y >> c.z;
        loaded.push_back(c);
    }
    Vec3 dir;
    uint32_t index = 0;
    in >> dir.x >> dir.y >> dir.z >> index;
    if (in.fail()) return false;
    corners = std::move(loaded);
    direction = std::isfinite(dir.x) && std::isfinite(dir.y) && std::isfinite(dir.z) ? dir : Vec3();
    current = std::min(size_t(index), corners.size());
    goal = lastPoint();
    target_ = goal;
    return true;
}

namespace {

// The saved running search's record version.
constexpr uint8_t searchVersion = 1;
// Bytes a node, an edge and a queue entry take in it.
constexpr int64_t nodeBytes = 8 * 4 + 1, edgeBytes = 2 * 4, entryBytes = 3 * 4;
// Costs stay far from overflow: a search's g and h are a few hundred
// thousand at most.
constexpr int32_t costBound = 1 << 28;
// A search stops at its limit (at most some ten thousand nodes) plus one
// slice; each node has at most 36 children.
constexpr uint32_t maxSearchNodes = 1u << 20, maxSearchEdges = 36u * maxSearchNodes;

void writeCell(BOStream& out, const Integer3& c) { out << c.x << c.y << c.z; }
void readCell(BIStream& in, Integer3& c) { in >> c.x >> c.y >> c.z; }

// Cells the search subtracts and steps from: far inside the int range
// (a map is some thousands of cells across).
constexpr int32_t cellBound = 1 << 28;
// A walker's box, in cells: a few a side.
constexpr int32_t maxMoverSize = 1 << 12;
// Whether `to` is a cell a probe from `from` offers: one step in x and z,
// two down or one up.
bool probedFrom(const Integer3& from, const Integer3& to) {
    const int32_t dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
    return dx >= -1 && dx <= 1 && dy >= -2 && dy <= 1 && dz >= -1 && dz <= 1;
}
bool cellInRange(const Integer3& c) {
    const auto in = [](int32_t v) { return v >= -cellBound && v <= cellBound; };
    return in(c.x) && in(c.y) && in(c.z);
}

// Whether a count of records of the size fits in what the stream has left
// and under the bound (a stream of unknown length is read record by record
// until it fails).
bool fits(BIStream& in, uint32_t count, int64_t size, uint32_t bound) {
    const int64_t left = in.bytesLeft();
    return !in.fail() && count <= bound && (left < 0 || int64_t(count) <= left / size);
}

}  // namespace

int32_t PathPlanner::indexOf(const PathNode* node) const {
    if (!node || !sets_) return -1;
    const std::less<const PathNode*> before;
    for (size_t c = 0; c < sets_->chunks.size(); ++c) {
        const PathNode* first = sets_->chunks[c].get();
        if (!before(node, first) && before(node, first + SearchSets::chunkSize))
            return int32_t(c * SearchSets::chunkSize + size_t(node - first));
    }
    return -1;
}

bool PathPlanner::writeSearch(BOStream& out) const {
    if (done || !sets_) return false;
    const SearchSets& s = *sets_;
    out << searchVersion;
    writeCell(out, goal);
    writeCell(out, start);
    writeCell(out, target_);
    writeCell(out, moverSize);
    out << radiusSq << expandedTotal << sliceBudget << limit << allowPartial << noSmooth << probeFlagA << probeFlagB;
    out << cost << direction.x << direction.y << direction.z << queueOrder_;
    out << uint32_t(corners.size());
    for (const Integer3& c : corners) writeCell(out, c);
    out << uint32_t(std::min(current, corners.size()));
    out << uint32_t(s.used);
    for (size_t i = 0; i < s.used; ++i) {
        const PathNode& n = s.node(i);
        writeCell(out, n.cell);
        out << n.g << n.h << indexOf(n.parent) << n.firstChild << n.lastChild << n.closed;
    }
    out << uint32_t(s.edges.size());
    for (const Edge& e : s.edges) out << indexOf(e.child) << e.next;
    out << uint32_t(s.queue.size());
    for (const QueueEntry& q : s.queue) out << q.total << q.order << indexOf(q.node);
    return !out.fail();
}

bool PathPlanner::readSearch(BIStream& in) {
    clearRoute();
    const auto refuse = [&] {
        clearRoute();
        in.setState(Stream::failBit);
        return false;
    };
    uint8_t version = 0;
    in >> version;
    if (in.fail() || version != searchVersion) return refuse();
    Integer3 goal_, start_, target, size;
    readCell(in, goal_);
    readCell(in, start_);
    readCell(in, target);
    readCell(in, size);
    int32_t radius = 0, expanded = 0, slice = 0, limit_ = 0;
    uint8_t partial = 0, smooth = 0, flagA = 0, flagB = 0;
    in >> radius >> expanded >> slice >> limit_ >> partial >> smooth >> flagA >> flagB;
    float cost_ = 0.0f;
    Vec3 dir;
    uint32_t order = 0, cornerCount = 0;
    in >> cost_ >> dir.x >> dir.y >> dir.z >> order >> cornerCount;
    if (!fits(in, cornerCount, 12, maxSearchNodes)) return refuse();
    std::vector<Integer3> route;
    for (uint32_t i = 0; i < cornerCount && !in.fail(); ++i) readCell(in, route.emplace_back());
    uint32_t index = 0, nodeCount = 0;
    in >> index >> nodeCount;
    if (!fits(in, nodeCount, nodeBytes, maxSearchNodes) || nodeCount == 0 || index > cornerCount || !std::isfinite(cost_) ||
        !std::isfinite(dir.x) || !std::isfinite(dir.y) || !std::isfinite(dir.z) || !cellInRange(goal_) ||
        !cellInRange(start_) || !cellInRange(target) || !std::all_of(route.begin(), route.end(), cellInRange) ||
        std::min({size.x, size.y, size.z}) < 0 || std::max({size.x, size.y, size.z}) > maxMoverSize)
        return refuse();

    sets_ = takeSets();
    SearchSets& s = *sets_;
    std::vector<int32_t> parents(nodeCount);
    for (uint32_t i = 0; i < nodeCount && !in.fail(); ++i) {
        if (s.used == s.chunks.size() * SearchSets::chunkSize)
            s.chunks.push_back(std::make_unique<PathNode[]>(SearchSets::chunkSize));
        PathNode& n = s.node(s.used++);
        n = PathNode{};
        readCell(in, n.cell);
        in >> n.g >> n.h >> parents[i] >> n.firstChild >> n.lastChild >> n.closed;
    }
    uint32_t edgeCount = 0;
    in >> edgeCount;
    if (in.fail() || s.used != nodeCount || !fits(in, edgeCount, edgeBytes, maxSearchEdges)) return refuse();
    std::vector<int32_t> children;
    for (uint32_t i = 0; i < edgeCount && !in.fail(); ++i) {
        Edge& e = s.edges.emplace_back();
        in >> children.emplace_back() >> e.next;
    }
    uint32_t queued = 0;
    in >> queued;
    if (!fits(in, queued, entryBytes, nodeCount)) return refuse();
    std::vector<int32_t> entries;
    for (uint32_t i = 0; i < queued && !in.fail(); ++i) {
        QueueEntry& q = s.queue.emplace_back();
        in >> q.total >> q.order >> entries.emplace_back();
    }
    if (in.fail()) return refuse();

    // Indices to nodes, each checked before it is followed.
    const auto at = [&](int32_t i) { return i >= 0 && uint32_t(i) < nodeCount ? &s.node(size_t(i)) : nullptr; };
    for (uint32_t i = 0; i < nodeCount; ++i) {
        PathNode& n = s.node(i);
        n.parent = at(parents[i]);
        if (parents[i] != -1 && !n.parent) return refuse();
    }
    for (uint32_t i = 0; i < edgeCount; ++i)
        if (!(s.edges[i].child = at(children[i]))) return refuse();
    for (uint32_t i = 0; i < queued; ++i)
        if (!(s.queue[i].node = at(entries[i]))) return refuse();

    goal = goal_;
    start = start_;
    target_ = target;
    moverSize = size;
    radiusSq = radius;
    expandedTotal = expanded;
    sliceBudget = slice;
    limit = limit_;
    allowPartial = partial != 0;
    noSmooth = smooth != 0;
    probeFlagA = flagA != 0;
    probeFlagB = flagB != 0;
    cost = cost_;
    direction = dir;
    queueOrder_ = order;
    corners = std::move(route);
    current = index;
    if (!searchHoldsTogether()) return refuse();
    closedCount = 0;
    for (size_t i = 0; i < s.used; ++i) closedCount += s.node(i).closed;
    openCount = int32_t(s.used) - closedCount;
    done = 0;
    return true;
}

bool PathPlanner::searchHoldsTogether() const {
    SearchSets& s = *sets_;
    const int32_t edgeCount = int32_t(s.edges.size());
    for (int32_t i = 0; i < edgeCount; ++i) {
        const int32_t next = s.edges[size_t(i)].next;
        // Children are appended: a list runs forwards, so it ends.
        if (next != -1 && (next <= i || next >= edgeCount)) return false;
    }
    size_t open = 0;
    for (size_t i = 0; i < s.used; ++i) {
        PathNode& n = s.node(i);
        if (n.g < 0 || n.g > costBound || n.h < 0 || n.h > costBound || n.closed > 1 || !cellInRange(n.cell))
            return false;
        open += n.closed == 0;
        const bool none = n.firstChild == -1 && n.lastChild == -1;
        if (!none && (n.firstChild < 0 || n.firstChild > n.lastChild || n.lastChild >= edgeCount ||
                      s.edges[size_t(n.lastChild)].next != -1))
            return false;
        if (s.nodes.find(n.cell)) return false;
        s.nodes.insert(n.cell, &n);
    }
    // Every link joins a node to a cell its probe offers, as the search
    // makes them (a far one would send smoothing over the whole span), and
    // each edge is in one child list.
    std::vector<uint8_t> listed(s.edges.size(), 0);
    for (size_t i = 0; i < s.used; ++i) {
        const PathNode& n = s.node(i);
        if (n.parent && !probedFrom(n.parent->cell, n.cell)) return false;
        for (int32_t e = n.firstChild; e != -1; e = s.edges[size_t(e)].next) {
            if (listed[size_t(e)] || !probedFrom(n.cell, s.edges[size_t(e)].child->cell)) return false;
            listed[size_t(e)] = 1;
        }
    }
    // Parents lead back to a root: each walk stops at a node already known
    // to, or at a root; a walk that meets itself is a cycle.
    std::vector<uint8_t> state(s.used, 0);  // 0 unseen, 1 on the walk, 2 reaches a root
    std::vector<size_t> walk;
    for (size_t i = 0; i < s.used; ++i) {
        walk.clear();
        for (size_t k = i;;) {
            if (state[k] == 2) break;
            if (state[k] == 1) return false;
            state[k] = 1;
            walk.push_back(k);
            const int32_t p = indexOf(s.node(k).parent);
            if (p < 0) break;
            k = size_t(p);
        }
        for (size_t k : walk) state[k] = 2;
    }
    // The queue holds each open node once and is a heap.
    if (s.queue.size() != open) return false;
    std::vector<uint8_t> queued(s.used, 0);
    for (const QueueEntry& q : s.queue) {
        const size_t k = size_t(indexOf(q.node));
        if (q.node->closed || queued[k]) return false;
        queued[k] = 1;
    }
    return std::is_heap(s.queue.begin(), s.queue.end(), later);
}
