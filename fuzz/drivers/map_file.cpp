// Map files ("<mapManager>", versions 1 to 50) read by MapManager::load, as
// the World reads a mission's map. Whatever the bytes: the answer matches
// the stream's state (a region count that does not fit the stored box
// answers false with the stream good); the map's tables stay consistent
// and usable; a map that reads writes back (version 50) as a file that
// reads and writes back to the same bytes, unless it has no region grid,
// which save refuses; sized and unsized files give the
// same answer.
#include "fuzz/support/fuzz_driver.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"
#include "morvane/map/map_manager.h"
#include "morvane/map/map_region.h"
#include "morvane/map/map_search.h"
#include "tools/map_scene.h"

namespace fuzz_map_file {

namespace {

std::string saveBytes(MapManager& map) {
    auto* file = new StringFile;
    {
        BOStream out(file);
        FUZZ_CHECK(map.save(out, nullptr, 0, 200, 1000));
    }
    std::string s = contents(file);
    file->release();
    return s;
}

// Reads the map; checks what any outcome promises. Returns the outcome.
bool loadAndCheck(MapManager& map, File* file) {
    BIStream in(file, Stream::Attach::adopt);
    const bool ok = map.load(in, nullptr, 0, 200, 1000);
    FUZZ_CHECK(!ok || !in.fail());
    FUZZ_CHECK(map.tiles.size() == map.tileNames.size());
    FUZZ_CHECK(map.groupVisible.size() == map.groups.size());
    FUZZ_CHECK(map.namedGroups.size() == size_t(namedGroupCount));
    if (ok) {
        FUZZ_CHECK(!map.tiles.empty() && map.tiles[0]);
        const int64_t grid = int64_t(map.gridX1 - map.gridX0) * (map.gridZ1 - map.gridZ0) * (map.gridY1 - map.gridY0);
        FUZZ_CHECK(int64_t(map.regions.size()) == grid);
    }
    // Whatever was read is usable: a search over the stored box, the
    // groups of what it finds, a frame's tick.
    ListCollision s;
    s.includeKindA = s.includeKindB = 1;
    s.box = map.mapBox;
    s.begin();
    map.search(s);
    for (MapObjectCore* o : s.hits) {
        FUZZ_CHECK(o->isTileObject());
        map.getGroupState(o->group, true);
        map.getGroupState(o->namedGroup, false);
        map.setGroupState(o->group, 1, true, true);
    }
    map.tickGroupTimers();
    return ok;
}

}  // namespace

void run(const uint8_t* data, size_t size) {
    if (size > size_t(INT32_MAX)) return;
    QuietWarnings quiet;
    MapManager sized;
    auto* ram = new RamFile;
    ram->open(data, int32_t(size));
    const bool ok = loadAndCheck(sized, ram);

    MapManager unsized;
    FUZZ_CHECK(loadAndCheck(unsized, new UnsizedFile(data, size)) == ok);
    if (!ok) return;
    // A box without ground (no region grid) reads, but is refused on save.
    if (!sized.hasGrid()) {
        auto* file = new StringFile;
        {
            BOStream out(file);
            FUZZ_CHECK(!sized.save(out, nullptr, 0, 200, 1000));
        }
        file->release();
        return;
    }

    const std::string written = saveBytes(sized);
    MapManager again;
    FUZZ_CHECK(loadAndCheck(again, new StringFile(stringOf(written))));
    FUZZ_CHECK(saveBytes(again) == written);
}

std::vector<std::string> seeds() {
    std::vector<std::string> seeds;
    // Scenes in two regions, with built groups and named groups.
    {
        MapManager map;
        map.create(MapBox{0, 0, 0, 512, 0, 256});
        map_scene::addSceneTiles(map);
        map_scene::fillScenes(map, 2, 2, 0, 16);
        map.groups.resize(3);
        map.groups[0].name = String("Defualt Group");
        map.groups[1].children = {2};
        map.groups[2].otherList = {1};
        map.groupVisible.assign(3, 0);
        map.namedGroups[3].name = String("lights");
        const int32_t bounds[6] = {4, 128, 4, 2000, 128, 1000};
        map.setScaledBounds(bounds);
        seeds.push_back(saveBytes(map));
    }
    // A grid from column -1 with an object reaching into the next region,
    // no groups.
    {
        MapManager map;
        map.create(MapBox{-256, 0, 0, 256, 0, 256});
        map_scene::addSceneTiles(map);
        map.regionAt(-1, 0)->addObject(map_scene::tileObject(MapBox{-4, 0, 10, 4, 8, 14}, 2).release());
        seeds.push_back(saveBytes(map));
    }
    // One empty region and a tile table entry without a tile.
    {
        MapManager map;
        map.create(MapBox{0, 0, 0, 100, 0, 100});
        map.tileNames.push_back(String("tiles/gone.til"));
        map.tiles.push_back(nullptr);
        seeds.push_back(saveBytes(map));
    }
    return seeds;
}

}  // namespace fuzz_map_file
