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
#include "game/entity/ai/path_planner.h"
#include "game/world/world.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"
#include "tools/path_routes.h"

namespace {

std::string recordOf(const PathPlanner& p) {
    auto* file = new StringFile;
    BOStream out(file, Stream::Attach::adopt);
    FUZZ_CHECK(p.write(out));
    return contents(file);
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

void fuzz_path_planner(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return;
    auto sized = emptyPlanner();
    auto* file = new RamFile;
    file->open(data, int32_t(size));
    BIStream in(file, Stream::Attach::adopt);
    const bool ok = sized->read(in);
    FUZZ_CHECK(file->tell() >= 0 && size_t(file->tell()) <= size);
    FUZZ_CHECK(ok == !in.fail());

    auto unsized = emptyPlanner();
    BIStream unsizedIn(new UnsizedFile(data, size), Stream::Attach::adopt);
    FUZZ_CHECK(unsized->read(unsizedIn) == ok);
    const std::string bytes = recordOf(*sized);
    FUZZ_CHECK(recordOf(*unsized) == bytes);
    FUZZ_CHECK(sound(*sized));
    if (!ok) {
        FUZZ_CHECK(sized->corners.empty() && sized->atEnd());
        return;
    }
    auto again = emptyPlanner();
    auto* back = new RamFile;
    back->open(bytes.data(), int32_t(bytes.size()));
    BIStream backIn(back, Stream::Attach::adopt);
    FUZZ_CHECK(again->read(backIn));
    FUZZ_CHECK(recordOf(*again) == bytes);
}

std::vector<std::string> seeds_path_planner() {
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
