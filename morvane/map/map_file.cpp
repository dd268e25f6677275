// The map's tile files: reading a tile of the table from its ".til" file,
// with the stand-in tiles that keep a map usable when a file is missing or
// damaged.
#include "morvane/core/log.h"
#include "morvane/map/map_manager.h"
#include "morvane/map/tile.h"

namespace {

const char* const noTileName = "tiles/SPECIAL_no_tile.til";
const char* const corruptTileName = "tiles/SPECIAL_corrupt_tile.til";

}  // namespace

bool MapManager::loadTile(uint32_t index) {
    if (index == 0 || index >= tiles.size()) return false;
    Tile*& entry = tiles[index];
    if (entry) entry->release();
    entry = nullptr;

    // A new tile read from the file the table names: 1 read, 0 opened but
    // not read (the entry stays null), -1 not opened.
    auto readEntry = [&]() {
        BIStream in = openTileFile(index);
        if (in.bad()) return -1;
        entry = new Tile();
        entry->read(in);
        if (!in.fail()) return 1;
        entry->release();
        entry = nullptr;
        return 0;
    };

    // A stand-in's name replaces the tile's, so the next save records it.
    int32_t result = readEntry();
    if (result < 0) {
        tileNames[index] = String(noTileName);
        result = readEntry();
    }
    if (result == 0) {
        tileNames[index] = String(corruptTileName);
        result = readEntry();
        // A damaged stand-in gives no tile at all: users then treat the
        // index as having none.
        if (result == 0) return false;
    }
    if (result > 0) return true;
    MV_WARNING("Tile file could not be opened");
    return false;
}
