// A walker's route search still running, as saved games keep it. Whatever
// the bytes: no read past them, the same answer from a sized and an unsized
// file, a refused record leaves the planner empty, finished and at its end,
// and an accepted one writes a record that reads back to itself and, kept
// small, searches on to an end over a small map.
#include <memory>

#include "fuzz/support/fuzz_driver.h"
#include "fuzz/support/record_io.h"
#include "model/entity/ai/path_planner.h"
#include "model/world/world.h"
#include "tools/path_routes.h"

namespace fuzz_path_search {

namespace {

using fuzz_records::readBoth;
using fuzz_records::written;

// The seeds' map: a floor with a pillar, the goal off the floor, so the
// searches run for several slices.
const MapBox floorBox{-32, 0, -32, 32, 4, 32}, pillar{30, 4, 0, 32, 12, 1};

// A World with the seeds' map, theWorld while it lives.
class Scene {
public:
    Scene() : old_(theWorld) {
        theWorld = &world;
        FUZZ_CHECK(world.map.create(MapBox{-512, 0, -512, 512, 256, 512}));
        for (const MapBox& b : {floorBox, pillar}) FUZZ_CHECK(route_table::placeBlock(world.map, b) != nullptr);
    }
    ~Scene() { theWorld = old_; }
    World world;

private:
    World* old_;
};

std::string searchOf(const PathPlanner& p) {
    return written([&](BOStream& out) { FUZZ_CHECK(p.writeSearch(out)); });
}

std::unique_ptr<PathPlanner> emptyPlanner() {
    return std::make_unique<PathPlanner>(route_table::moverSize, nullptr, false);
}

}  // namespace

void run(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return;
    std::unique_ptr<PathPlanner> read[2] = {emptyPlanner(), emptyPlanner()};
    const bool ok = readBoth(data, size, [&](BIStream& in, int k) {
        const bool accepted = read[k]->readSearch(in);
        FUZZ_CHECK(accepted == !in.fail());
        FUZZ_CHECK(accepted != read[k]->isDone());
        FUZZ_CHECK(read[k]->current <= read[k]->corners.size());
        return accepted;
    });
    if (!ok) {
        FUZZ_CHECK(read[0]->corners.empty() && read[0]->atEnd() && read[0]->nodeCount() == 0);
        return;
    }
    const std::string record = searchOf(*read[0]);
    auto again = emptyPlanner();
    FUZZ_CHECK(readBoth(fuzz_records::bytes(record), record.size(), [&](BIStream& in, int) { return again->readSearch(in); }));
    FUZZ_CHECK(searchOf(*again) == record);
    // Searched on over the seeds' map while the search stays small: each
    // node probes the map, and a record may ask for any limit.
    if (read[0]->limit > 1500 || read[0]->sliceBudget > 500) return;
    Scene scene;
    for (int i = 0; i < 50 && !read[0]->isDone(); ++i) read[0]->search();
    FUZZ_CHECK(read[0]->current <= read[0]->corners.size());
}

std::vector<std::string> seeds() {
    std::vector<std::string> seeds;
    Scene scene;
    for (bool partial : {true, false}) {
        PathPlanner p({0, 4, 0}, {100, 4, 0}, route_table::moverSize, nullptr, 400, 1000, partial, 0.0f, false, false);
        FUZZ_CHECK(!p.isDone());
        seeds.push_back(searchOf(p));
        p.search();
        FUZZ_CHECK(!p.isDone());
        seeds.push_back(searchOf(p));
    }
    // A short search saved after its first slice, with an arrival radius.
    PathPlanner near({-20, 4, -20}, {20, 4, 20}, route_table::moverSize, nullptr, 30, 1500, false, 2.0f, false, true);
    FUZZ_CHECK(!near.isDone());
    seeds.push_back(searchOf(near));
    return seeds;
}

}  // namespace fuzz_path_search
