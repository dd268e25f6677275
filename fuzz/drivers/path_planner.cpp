// The saved route of a walker's path planner, inside the walker's record of
// saved games. Whatever the bytes: no read past them, the same answer from a
// sized and an unsized file, a refused record leaves the planner empty,
// finished and at its end, and an accepted one writes and reads back to the
// same bytes. The seeds also run the hand-worked route table
// (tools/path_routes.h) and check every route, so whichever compiler builds
// the fuzz targets finds the same corners as the unit tests' build.
#include <cmath>
#include <memory>

#include "fuzz/support/fuzz_driver.h"
#include "fuzz/support/record_io.h"
#include "model/entity/ai/path_planner.h"
#include "model/world/world.h"
#include "tools/path_routes.h"

namespace fuzz_path_planner {

namespace {

using fuzz_records::bytes;
using fuzz_records::readBoth;
using fuzz_records::written;

std::string recordOf(const PathPlanner& p) {
    return written([&](BOStream& out) { FUZZ_CHECK(p.write(out)); });
}

std::unique_ptr<PathPlanner> emptyPlanner() {
    return std::make_unique<PathPlanner>(route_table::moverSize, nullptr, false);
}

bool sound(const PathPlanner& p) {
    return p.isDone() && p.current <= p.corners.size() && std::isfinite(p.direction.x) &&
           std::isfinite(p.direction.y) && std::isfinite(p.direction.z);
}

// A World with an empty map, theWorld while it lives.
class Scene {
public:
    Scene() : old_(theWorld) { theWorld = &world; }
    ~Scene() { theWorld = old_; }
    World world;

private:
    World* old_;
};

}  // namespace

void run(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return;
    std::unique_ptr<PathPlanner> read[2] = {emptyPlanner(), emptyPlanner()};
    // The answer and what the planner holds afterwards, from either file.
    const auto [ok, record] = readBoth(data, size, [&](BIStream& in, int k) {
        const bool accepted = read[k]->read(in);
        FUZZ_CHECK(accepted == !in.fail());
        FUZZ_CHECK(sound(*read[k]));
        return std::pair{accepted, recordOf(*read[k])};
    });
    if (!ok) {
        FUZZ_CHECK(read[0]->corners.empty() && read[0]->atEnd());
        return;
    }
    auto again = emptyPlanner();
    FUZZ_CHECK(readBoth(bytes(record), record.size(), [&](BIStream& in, int) { return again->read(in); }));
    FUZZ_CHECK(recordOf(*again) == record);
}

std::vector<std::string> seeds() {
    std::vector<std::string> seeds;
    Scene scene;
    for (const route_table::Route& r : route_table::routes()) {
        FUZZ_CHECK(scene.world.map.create(MapBox{-512, 0, -512, 512, 256, 512}));
        for (const MapBox& b : r.blocks) FUZZ_CHECK(route_table::placeBlock(scene.world.map, b) != nullptr);
        PathPlanner p(r.start, r.goal, route_table::moverSize, nullptr, 400, 4000, false, r.radius, false, false);
        FUZZ_CHECK(p.isDone());
        FUZZ_CHECK(p.corners == r.corners);
        FUZZ_CHECK(p.getCost() == r.cost);
        FUZZ_CHECK(p.expandedTotal == r.expanded);
        seeds.push_back(recordOf(p));
    }
    // An arrived route (index n) and no route at all.
    auto arrived = emptyPlanner();
    arrived->corners = {{1, 2, 3}, {-4, 5, -6}};
    arrived->current = 2;
    seeds.push_back(recordOf(*arrived));
    seeds.push_back(recordOf(*emptyPlanner()));
    return seeds;
}

}  // namespace fuzz_path_planner
