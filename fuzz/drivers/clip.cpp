// Saved clips read by MapManager::loadClip, with "tiles/a.til" on hand and
// a folder question that names a folder to search. Whatever the bytes: the
// read ends; a refused clip leaves the copy buffer as it was or empty; an
// accepted one holds only tiles of the table, and writes back as a clip
// that reads to the same records.
#include "fuzz/support/fuzz_driver.h"
#include "fuzz/support/memory_device.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/string_file.h"
#include "morvane/map/map_manager.h"
#include "morvane/map/tile.h"

namespace fuzz_clip {

namespace {

const std::string& tileBytes() {
    static const std::string bytes = [] {
        auto* file = new StringFile;
        {
            BOStream out(file);
            RefPtr<Tile> t(new Tile);
            t->size[0] = t->size[1] = t->size[2] = 2;
            t->write(out);
            RefPtr<TileData> data(new TileData());
            data->write(out);
        }
        std::string s = contents(file);
        file->release();
        return s;
    }();
    return bytes;
}

bool answerArt(WWindowManager*, String& path, const String&) {
    path = String("art/any.til");
    return true;
}

bool sameRecords(const MapManager::Records& a, const MapManager::Records& b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (a[k].tileIndex != b[k].tileIndex || !(a[k].bounds == b[k].bounds)) return false;
    return true;
}

}  // namespace

void run(const uint8_t* data, size_t size) {
    QuietWarnings quiet;
    auto* device = new MemoryFileDevice;
    device->add(String("in.clip"), data, size);
    const std::string& tile = tileBytes();
    device->add(String("tiles/a.til"), reinterpret_cast<const uint8_t*>(tile.data()), tile.size());
    MountedFiles mounted(device);
    MapManager::setClipFolderQuestion(&answerArt);

    MapManager map;
    map.create(MapBox{0, 0, 0, 256, 0, 256});
    map.addTile(String("tiles/a.til"));
    MapObjectCore sentinel;
    sentinel.tileIndex = 1;
    sentinel.bounds = MapBox{7, 7, 7, 0, 0, 0};
    map.clipboard = {sentinel};
    const bool ok = map.loadClip(String("in.clip"), nullptr);
    FUZZ_CHECK(map.tiles.size() == map.tileNames.size());
    if (!ok) {
        FUZZ_CHECK(map.clipboard.empty() || (map.clipboard.size() == 1 && map.clipboard[0].bounds == sentinel.bounds));
    } else {
        for (const MapObjectCore& r : map.clipboard) FUZZ_CHECK(r.tileIndex != 0 && r.tileIndex < map.tileNames.size());
        const MapManager::Records read = map.clipboard;
        FUZZ_CHECK(map.saveClip(String("out.clip")));
        FUZZ_CHECK(map.loadClip(String("out.clip"), nullptr));
        FUZZ_CHECK(sameRecords(map.clipboard, read));
    }
    MapManager::setClipFolderQuestion(nullptr);
    device->release();
}

std::vector<std::string> seeds() {
    return {
        "\"SavedClipV1.4\"\r\nInteger3( 10, 0, 20 ) \"tiles/a.til\"\r\nInteger3( -5, 3, 7 ) \"TILES/A.TIL\"\r\n",
        "SavedClipV1.3\nInteger3(1,2,3) \"old/tiles/a.til\"\n",
        "\"SavedClipV1.4\"\r\nInteger3( 1, 0, 1 ) \"x/b.til\"\r\n",
        "\"SavedClipV1.4\"\r\n",
    };
}

}  // namespace fuzz_clip
