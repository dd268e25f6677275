// What the renderers use of the map: its tile table and tile files, its
// sprite table, and attaching a render to it.
#include <gtest/gtest.h>

#include "tests/morvane/display/render_test_util.h"
#include "morvane/render/render_cache.h"
#include "morvane/render/software/software_render.h"
#include "support/stub_render.h"
#include "support/warning_capture.h"

using namespace render_test;

namespace {

// A render that only counts its purges and notes its map at each.
class CountingRender : public StubRender {
public:
    // Counts through a pointer because the test reads the result after the render is gone. A
    // counter kept only inside the object could not be read then.
    ~CountingRender() override { ++*deaths; }
    // Notes the map as it stands during the purge, so a null entry means the render was detached
    // before it was purged.
    void purge() override { purgedWith.push_back(map()); }

    std::vector<MapManager*> purgedWith;
    // Points at the object's own field until a test redirects it, so the destructor has somewhere
    // valid to count even when nobody asks.
    int* deaths = &ownDeaths;
    int ownDeaths = 0;
};

TEST(MapTables, TileNamesAndFiles) {
    DataFolder data;
    RefPtr<ImageZAR> image = patternImage(4, 4);
    data.write("tiles/Wall.til", tileFile({image.get()}, {}, patternPalette()));
    MapManager map;
    // A new map already holds entry 0, with an empty name and a tile that is not null. The first
    // added tile is therefore number 1, and 0 can stand for "not found" in the lookups below.
    ASSERT_EQ(map.tileNames.size(), 1u);
    EXPECT_TRUE(map.tileNames[0].isEmpty());
    ASSERT_EQ(map.tiles.size(), 1u);
    EXPECT_NE(map.tiles[0], nullptr);

    EXPECT_EQ(map.addTile(String("tiles/Wall.til")), 1u);
    ASSERT_NE(map.tiles[1], nullptr) << "the tile's record is read";
    EXPECT_EQ(map.tiles[1]->size[0], 8);
    // The missing file still takes number 2, so names and tiles stay parallel and later tiles keep
    // their numbers.
    EXPECT_EQ(map.addTile(String("tiles/none.til")), 2u);
    EXPECT_EQ(map.tiles[2], nullptr) << "a file that does not open leaves the entry empty";

    EXPECT_EQ(map.findTileIndex(String("TILES/wall.TIL")), 1) << "names compare ignoring case";
    EXPECT_EQ(map.findTileIndex(String("tiles/other.til")), 0);
    EXPECT_EQ(map.getTileName(1), String("tiles/Wall.til"));
    EXPECT_EQ(map.getTileName(0x10001), String("tiles/Wall.til")) << "the low 16 bits of the index";
    // Three entries exist, 0 to 2, so 3 is the first number past the end and gives an empty name.
    EXPECT_TRUE(map.getTileName(3).isEmpty());
    EXPECT_EQ(map.tileCount(), 3u);

    BIStream good = map.openTileFile(1);
    EXPECT_TRUE(good.good());
    RefPtr<Tile> t(new Tile());
    t->read(good);
    EXPECT_FALSE(good.fail());
    EXPECT_TRUE(map.openTileFile(2).fail());
    EXPECT_TRUE(map.openTileFile(0).fail()) << "tile 0 has no file";
    EXPECT_TRUE(map.openTileFile(7).fail());
    // Names from map data never leave the search path.
    data.write("secret.til", tileFile({image.get()}, {}, patternPalette()));
    // Pushed straight into the names, this becomes entry 3. The file it leads to was just written,
    // so the failure comes from the name and not from a missing file.
    map.tileNames.push_back(String("tiles/../secret.til"));
    EXPECT_TRUE(map.openTileFile(3).fail());
}

TEST(MapTables, SpriteIndices) {
    DataFolder data;
    RefPtr<Sprite> s(new Sprite("x"));
    RefPtr<SpriteAnimation> set(new SpriteAnimation);
    s->appendAnimationSet(set.get());
    data.write("sprites/a.spr", sprite_test::writeSprite(s.get()));
    data.write("sprites/junk.spr", "not a sprite");

    MapManager map;
    // As with tiles, entry 0 is a nameless sprite that is there from the start, which lets
    // getSpriteIndex return 0 for failure.
    ASSERT_EQ(map.sprites.size(), 1u);
    ASSERT_NE(map.sprite(0), nullptr);
    EXPECT_TRUE(map.sprite(0)->name().isEmpty());

    EXPECT_EQ(map.getSpriteIndex(String("sprites/a.spr")), 1);
    EXPECT_EQ(map.sprite(1)->name(), String("sprites/a.spr"));
    EXPECT_EQ(map.sprite(1)->animationSetCount(), 1);
    // A repeated lookup returns the same entry instead of adding a second one.
    EXPECT_EQ(map.getSpriteIndex(String("sprites/a.spr")), 1);
    // Names compare with letter case: another spelling is another entry
    // (the folder still finds the file).
    EXPECT_EQ(map.getSpriteIndex(String("sprites/A.spr")), 2);
    EXPECT_EQ(map.getSpriteIndex(String("sprites/junk.spr")), 0);
    // A name that failed is not tried again, even once its file exists.
    EXPECT_EQ(map.getSpriteIndex(String("sprites/late.spr")), 0);
    data.write("sprites/late.spr", sprite_test::writeSprite(s.get()));
    EXPECT_EQ(map.getSpriteIndex(String("sprites/late.spr")), 0);
    // Entry 0 and the two spellings of the good file. Neither failed name has left an entry
    // behind.
    EXPECT_EQ(map.sprites.size(), 3u);
    EXPECT_EQ(map.sprite(5), nullptr);
}

TEST(MapTables, SetRenderHoldsPointsAndPurges) {
    int firstDeaths = 0, secondDeaths = 0;
    // Held by plain pointer with a count of one that belongs to the test, and given back by the
    // release calls at the end.
    auto* first = new CountingRender;
    first->deaths = &firstDeaths;
    auto* second = new CountingRender;
    second->deaths = &secondDeaths;
    {
        MapManager map;
        map.setRender(first);
        // One reference is the test's and one is the map's.
        EXPECT_EQ(first->refCount(), 2);
        EXPECT_EQ(map.render(), first);
        EXPECT_EQ(first->map(), &map);
        ASSERT_EQ(first->purgedWith.size(), 1u);
        EXPECT_EQ(first->purgedWith[0], &map) << "purged after it points at the map";

        map.setRender(second);
        EXPECT_EQ(first->refCount(), 1);
        EXPECT_EQ(first->map(), nullptr) << "the old render forgets the map";
        // The purge comes after the map pointer is cleared, so the render sees that it has no map
        // while it drops its caches.
        EXPECT_EQ(first->purgedWith.back(), nullptr);
        EXPECT_EQ(second->map(), &map);

        map.reset();  // the tables change: the render rebuilds its caches
        EXPECT_EQ(second->purgedWith.back(), &map);
    }
    // The map went; the render, still held elsewhere, no longer points at it.
    EXPECT_EQ(secondDeaths, 0);
    EXPECT_EQ(second->refCount(), 1);
    EXPECT_EQ(second->map(), nullptr);
    EXPECT_EQ(second->purgedWith.back(), nullptr);
    // These are the last references, so each release destroys its render. The counters live
    // outside the block and can still be read.
    first->release();
    second->release();
    EXPECT_EQ(firstDeaths, 1);
    EXPECT_EQ(secondDeaths, 1);
}

TEST(MapTables, SoftwareRenderOutlivingItsMapDropsItsCaches) {
    DataFolder data;
    RefPtr<ImageZAR> image = patternImage(4, 4);
    data.write("tiles/a.til", tileFile({image.get()}, {}, patternPalette()));
    RefPtr<Image> screen(Image32::create(16, 16));
    RefPtr<MemoryDisplay> display(new MemoryDisplay(screen.get()));
    SoftwareRenderDevice device;
    RefPtr<Render> render(device.createRender(display.get()));
    auto* soft = static_cast<SoftwareRender*>(render.get());
    EXPECT_EQ(soft->tileCache(), nullptr) << "no caches before a map";
    {
        MapManager map;
        map.addTile(String("tiles/a.til"));
        map.setRender(render.get());
        ASSERT_NE(soft->tileCache(), nullptr);
        EXPECT_EQ(soft->tileCache()->owner(), &map);
        // Loads a tile, so the cache holds something built from the map when the map is destroyed
        // at the end of this block.
        EXPECT_NE(soft->tileCache()->getTile(1), nullptr);
    }
    EXPECT_EQ(soft->tileCache(), nullptr);
    EXPECT_EQ(soft->spriteCache(), nullptr);
    DrawContext dc = wholeContext(screen.get());
    // With a context set, drawTile cannot stop for want of one; it has to notice that the tile
    // cache is gone.
    render->setDrawContext(&dc);
    TileDrawRecord tile;
    tile.tile = 1;
    render->drawTile(tile);  // draws nothing, touches no freed map
    render->precacheTiles(nullptr);
    EXPECT_EQ(render->tileAlphaAt(1, Point{0, 0}), 0.0f);
}

}  // namespace
