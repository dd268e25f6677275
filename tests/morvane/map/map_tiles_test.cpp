// The map's tile table: loading tiles with their stand-ins, empty tiles,
// removal and compaction. Tile files are written at test time into a
// scratch folder the file manager searches.
#include <gtest/gtest.h>

#include <string>

#include "map_test_util.h"
#include "morvane/map/map_manager.h"
#include "morvane/map/map_region.h"
#include "support/data_folder.h"
#include "support/warning_capture.h"

using namespace maptest;

namespace {

// These names have to equal the ones loadTile falls back to, since the test both writes files
// under them and expects them in the name table afterwards.
const char* const noTile = "tiles/SPECIAL_no_tile.til";
const char* const corruptTile = "tiles/SPECIAL_corrupt_tile.til";

TEST(MapTiles, LoadTileFallsBackToTheStandIns) {
    enum File { missing, good, junk };
    struct Case {
        const char* name;
        File tile, noTileFile, corruptFile;
        bool result;
        const char* finalName;
        int32_t width;  // x size of the tile read (which file it came from)
        bool warned;
    } cases[] = {
        {"the tile's own file", good, good, good, true, "tiles/wall.til", 5, false},
        {"missing: the no-tile stand-in", missing, good, good, true, noTile, 6, false},
        {"missing, no stand-in", missing, missing, good, false, noTile, 0, true},
        {"unreadable: the corrupt-tile stand-in", junk, good, good, true, corruptTile, 7, false},
        {"unreadable, no stand-in", junk, good, missing, false, corruptTile, 0, true},
        {"unreadable, unreadable stand-in", junk, good, junk, false, corruptTile, 0, false},
        {"missing, unreadable no-tile stand-in", missing, junk, good, true, corruptTile, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataFolder data;
        // A missing file is simply not written. The widths 5, 6 and 7 differ so that the size of
        // the loaded tile tells which of the three files it was read from.
        auto put = [&](const char* name, File f, int32_t width) {
            if (f == good) data.write(name, tileFile(*sizedTile(width, 2, 3)));
            if (f == junk) data.write(name, "not a tile file");
        };
        put("tiles/wall.til", c.tile, 5);
        put(noTile, c.noTileFile, 6);
        put(corruptTile, c.corruptFile, 7);
        MapManager map;
        // Names and tiles are parallel tables and must grow together. Entry 0 already exists in a
        // new map, so this pair becomes index 1.
        map.tileNames.push_back(String("tiles/wall.til"));
        map.tiles.push_back(nullptr);
        WarningCapture warnings;
        EXPECT_EQ(map.loadTile(1), c.result);
        // The table entry takes the name of the last file tried, even when loading fails. With a
        // missing tile and a junk no-tile file the chain goes on to the corrupt-tile file, giving
        // width 7.
        EXPECT_EQ(map.tileNames[1], String(c.finalName));
        if (c.result) {
            ASSERT_NE(map.tiles[1], nullptr);
            EXPECT_EQ(map.tiles[1]->size[0], c.width);
        } else {
            EXPECT_EQ(map.tiles[1], nullptr);
        }
        EXPECT_EQ(warnings.saw("Tile file could not be opened"), c.warned);
        EXPECT_EQ(warnings.saw("map_file"), c.warned) << "reported as the map file's";
    }
    // A new map has only entry 0, which loadTile refuses, and index 5 lies outside the table.
    MapManager map;
    EXPECT_FALSE(map.loadTile(0));
    EXPECT_FALSE(map.loadTile(5));
}

TEST(MapTiles, IsTileEmptyAndRemoveTile) {
    DataFolder data;
    data.write("tiles/a.til", tileFile(*sizedTile(8, 4, 8)));
    // One zero dimension, here y, is enough for a loaded tile to count as empty.
    data.write("tiles/flat.til", tileFile(*sizedTile(8, 0, 8)));
    MapManager map;
    map.addTile(String("tiles/a.til"));
    map.addTile(String("tiles/flat.til"));
    map.tileNames.push_back(String("tiles/later.til"));  // not loaded yet
    map.tiles.push_back(nullptr);
    data.write("tiles/later.til", tileFile(*sizedTile(1, 1, 1)));
    {
        WarningCapture quiet;
        EXPECT_TRUE(map.isTileEmpty(0));
        EXPECT_FALSE(map.isTileEmpty(1));
        EXPECT_TRUE(map.isTileEmpty(2)) << "a zero size";
        EXPECT_FALSE(map.isTileEmpty(3)) << "loaded when needed";
        EXPECT_NE(map.tiles[3], nullptr);
        EXPECT_TRUE(map.isTileEmpty(4)) << "outside the table";
        // The entry is blanked in place and not erased: slot 1 still exists afterwards, with a
        // null tile and an empty name.
        map.removeTile(1);
        EXPECT_EQ(map.tiles[1], nullptr);
        EXPECT_TRUE(map.tileNames[1].isEmpty());
        EXPECT_TRUE(map.isTileEmpty(1)) << "no file: cannot be loaded";
        map.removeTile(0);
        EXPECT_NE(map.tiles[0], nullptr) << "entry 0 stays";
    }
}

TEST(MapTiles, CompactTilesKeepsTheUsedTilesAndRenumbers) {
    DataFolder data;
    MapManager map;
    ASSERT_TRUE(map.create(MapBox{0, 0, 0, 512, 0, 256}));
    // Each tile is as wide as its number, so a size read after the renumbering still tells which
    // file it came from.
    for (int32_t i = 1; i <= 8; ++i) {
        const std::string name = "tiles/t" + std::to_string(i) + ".til";
        data.write(name, tileFile(*sizedTile(i, 2, 2)));
        map.addTile(String(name.c_str()));
    }
    ASSERT_EQ(map.tileNames.size(), 9u);
    // Objects made from tiles 3 and 7, their boxes from a stale size that
    // the compaction's refresh corrects.
    MapObjectCore* three = map_scene::tileObject(MapBox{0, 0, 0, 1, 1, 1}, 3).release();
    // Placed at x 300 to fall in column 1, so that compaction has to renumber objects in more than
    // one region. The refresh turns its x1 from 301 into 300 + 7 = 307.
    MapObjectCore* seven = map_scene::tileObject(MapBox{300, 0, 0, 301, 1, 1}, 7).release();
    MapObjectCore* stray = map_scene::tileObject(MapBox{20, 0, 0, 21, 1, 1}, 40).release();
    map.regionAt(0, 0)->addObject(three);
    map.regionAt(1, 0)->addObject(seven);
    map.regionAt(0, 0)->addObject(stray);

    // Used tiles keep their relative order behind the empty entry 0, so 3 becomes 1 and 7 becomes
    // 2. The stray index 40 is beyond the 9 entries and becomes 0, without adding an entry to the
    // table.
    map.compactTiles();
    ASSERT_EQ(map.tileNames.size(), 3u);
    EXPECT_TRUE(map.tileNames[0].isEmpty());
    EXPECT_EQ(map.tileNames[1], String("tiles/t3.til"));
    EXPECT_EQ(map.tileNames[2], String("tiles/t7.til"));
    EXPECT_EQ(three->tileIndex, 1);
    EXPECT_EQ(seven->tileIndex, 2);
    EXPECT_EQ(stray->tileIndex, 0) << "an index outside the table counts as no tile";
    EXPECT_EQ(map.tiles[0], nullptr);
    ASSERT_NE(map.tiles[1], nullptr) << "reloaded for the objects using it";
    EXPECT_EQ(map.tiles[1]->size[0], 3);
    EXPECT_EQ(three->bounds.x1, 3) << "refreshed from its tile";
    EXPECT_EQ(seven->bounds.x1, 307);
}

}  // namespace
