// The map file: the version-50 writer and its layout, round trips of a
// generated map, the older layouts from version 1, and damaged files.
// Everything goes through in-memory streams; tile files that old maps name
// are written at test time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "map_test_util.h"
#include "morvane/file/ram_file.h"
#include "morvane/gui/status.h"
#include "morvane/map/depth_sort.h"
#include "morvane/map/map_manager.h"
#include "morvane/map/map_region.h"
#include "morvane/map/map_search.h"
#include "support/data_folder.h"
#include "support/unsized_file.h"
#include "support/warning_capture.h"

using namespace maptest;

namespace {

// Keeps texts and progress pairs in call order, so a test can compare a whole run with one
// expected vector, repeats included.
class RecordingStatus : public Status {
public:
    void setText(const String& text) override { texts.push_back(std::string(text.c_str())); }
    void setProgress(int32_t done, int32_t total) override { progress.emplace_back(done, total); }
    std::vector<std::string> texts;
    std::vector<std::pair<int32_t, int32_t>> progress;
};

// A failed save is reported without stopping the test, and whatever was written is still returned.
std::string saved(MapManager& map, Status* status = nullptr) {
    Output o;
    EXPECT_TRUE(map.save(o.out, status, 0, 200, 1000));
    return o.bytes();
}

// Besides loading, this checks that the result and the stream agree. A load that returns false on
// a good stream would be reported here, so the test of a wrong region count calls load itself.
bool loaded(MapManager& map, const std::string& bytes, Status* status = nullptr) {
    BIStream in = inputOf(Bytes{bytes});
    const bool ok = map.load(in, status, 0, 200, 1000);
    EXPECT_EQ(ok, !in.fail());
    return ok;
}

// Objects are compared by their stored bytes, because a loaded object is a new one with a new id.
// The id is not part of these bytes.
std::string stored(const MapObjectCore& o) {
    Output out;
    o.writeStored(out.out);
    return out.bytes();
}

// A map of 3 x 2 regions whose grid starts at column -1: scenes in every
// region, objects reaching over region borders, groups with children and
// named groups. Regions are in the reader's order (by far depth).
void generate(MapManager& map) {
    // An ASSERT returns only from the function it stands in, which must return void. The calling
    // test goes on after a failure here.
    ASSERT_TRUE(map.create(MapBox{-256, 0, 0, 512, 0, 512}));
    map_scene::addSceneTiles(map);
    map_scene::fillScenes(map, 6, 4, 0, 16);
    const uint16_t wall = map_scene::tileOf(map_scene::Kind::wall);
    // High bounds are exclusive. The first box crosses x = 256, the second z = 256, and the third
    // crosses both x = 0 and z = 256, so it reaches four regions. The last ends exactly at the
    // grid edge, 512, and reaches no neighbour. Each is added to the region of its low corner; the
    // shift rounds down, so -10 >> 8 is column -1.
    for (const MapBox& b : {MapBox{250, 1, 100, 262, 25, 101}, MapBox{-10, 0, 250, -2, 1, 260},
                            MapBox{-4, 0, 252, 4, 1, 258}, MapBox{500, 0, 500, 512, 4, 512}})
        map.regionAt(b.x0 >> 8, b.z0 >> 8)->addObject(map_scene::tileObject(b, wall).release());
    // The counter runs on across regions. Groups take the values 0 to 2, which are the three
    // entries made below, while named group 3 goes to each fifth object and pvsGroup 2 to each
    // seventh.
    int32_t k = 0;
    for (MapRegion* r : map.regions)
        for (MapObjectCore* o : r->objects) {
            o->group = int16_t(k % 3);
            o->namedGroup = int16_t(k % 5 == 0 ? 3 : 0);
            o->pvsGroup = int16_t(k % 7 == 0 ? 2 : 0);
            ++k;
        }
    // Sorting comes after the last object is added. The round trip compares objects index by index
    // and the two files byte for byte, so the order in each region matters.
    for (MapRegion* r : map.regions) DepthSort::sortRegion(r->objects);

    map.baseColour = Vec3{0.25f, 0.5f, 0.75f};
    map.sunColour = Vec3{0.9f, 0.8f, 0.7f};
    // Bounds are given in quarter units: -1000 stands for -250 and 1996 for 499, the values the
    // round trip expects back.
    const int32_t bounds[6] = {-1000, 128, 20, 2040, 128, 1996};
    map.setScaledBounds(bounds);
    map.groups.resize(3);
    map.groups[0].name = String("Defualt Group");
    map.groups[1].name = String("g1");
    map.groups[1].children = {2};
    map.groups[2].name = String("g2");
    map.groups[2].otherList = {5, 6};
    map.groupVisible.assign(3, 0);
    map.namedGroups[3].name = String("lights");
    // Index 1023 is the last of the 1024 named groups, so a writer or reader that stops one short
    // loses this name.
    map.namedGroups[1023].name = String("last");
}

TEST(MapFile, RoundTripOfAGeneratedMap) {
    MapManager original;
    generate(original);
    const std::string first = saved(original);

    MapManager back;
    ASSERT_TRUE(loaded(back, first));
    const std::string second = saved(back);
    // A plain comparison keeps two binary strings out of the failure text and prints an offset
    // instead. The four-iterator mismatch stops at the shorter string, so files of different
    // lengths are fine here.
    EXPECT_TRUE(second == first) << "saved again byte for byte; first difference at "
                                 << std::mismatch(first.begin(), first.end(), second.begin(), second.end()).first -
                                        first.begin();

    EXPECT_EQ(back.tileNames, original.tileNames);
    ASSERT_EQ(back.tiles.size(), original.tiles.size());
    // Starts at 1 because entry 0 is the one with the empty name.
    for (size_t i = 1; i < back.tiles.size(); ++i) {
        ASSERT_NE(back.tiles[i], nullptr);
        EXPECT_TRUE(std::equal(back.tiles[i]->size, back.tiles[i]->size + 3, original.tiles[i]->size));
    }
    EXPECT_EQ(back.baseColour, original.baseColour);
    EXPECT_EQ(back.sunColour, original.sunColour);
    EXPECT_EQ(back.sunDirection, MapManager().sunDirection) << "the reader keeps its own";
    EXPECT_EQ(back.boundsRect.x0, -250.0f);
    EXPECT_EQ(back.boundsRect.z1, 499.0f);
    EXPECT_EQ(back.mapBox, original.mapBox) << "the stored box, not moved to the origin";
    EXPECT_EQ(back.gridX0, -1);

    ASSERT_EQ(back.regions.size(), original.regions.size());
    for (size_t i = 0; i < back.regions.size(); ++i) {
        const MapRegion::Objects& a = original.regions[i]->objects;
        const MapRegion::Objects& b = back.regions[i]->objects;
        EXPECT_EQ(back.regions[i]->origin, original.regions[i]->origin);
        ASSERT_EQ(a.size(), b.size()) << "region " << i;
        for (size_t k = 0; k < a.size(); ++k) {
            EXPECT_TRUE(stored(*b[k]) == stored(*a[k])) << "region " << i << ", object " << k;
            EXPECT_GT(b[k]->id, a.back()->id) << "new ids";
            EXPECT_EQ(b[k]->flags, MapObjectCore::FLAG_TILE_OBJECT);
        }
    }
    ASSERT_EQ(back.groups.size(), 3u);
    EXPECT_EQ(back.groups[1].children, (std::vector<uint32_t>{2}));
    EXPECT_EQ(back.groups[2].otherList, (std::vector<uint32_t>{5, 6}));
    EXPECT_EQ(back.namedGroups[3].name, String("lights"));
    EXPECT_EQ(back.namedGroups[1023].name, String("last"));
    EXPECT_TRUE(back.tickGroupTimers()) << "the first tick after loading reports a change";
}

TEST(MapFile, ObjectsAreFoundByBoxSearchesWhereTheyWere) {
    MapManager original;
    generate(original);
    MapManager back;
    ASSERT_TRUE(loaded(back, saved(original)));
    // Every object is found in every region its box reaches, including
    // those read before the region it started in: the region read later
    // keeps what its neighbours listed in its cells.
    int32_t crossing = 0;
    for (const MapRegion* r : original.regions)
        for (const MapObjectCore* o : r->objects) {
            const MapBox& b = o->bounds;
            // Taking 1 from the high bound keeps a box that ends at 256 out of column 1. The shift
            // also works below zero, where a division would round -10 / 256 up to column 0.
            for (int32_t column = b.x0 >> 8; column <= (b.x1 - 1) >> 8; ++column)
                for (int32_t row = b.z0 >> 8; row <= (b.z1 - 1) >> 8; ++row) {
                    // The search box is cut to one region. For the box from 250 to 262, the search
                    // in column 1 covers only 256 to 262, so a hit in the region the object
                    // started in cannot hide a missing entry in its neighbour.
                    ListCollision s;
                    s.includeKindA = s.includeKindB = 1;
                    s.box = MapBox{std::max(b.x0, column * 256), b.y0, std::max(b.z0, row * 256),
                                   std::min(b.x1, column * 256 + 256), b.y1, std::min(b.z1, row * 256 + 256)};
                    s.begin();
                    back.search(s);
                    const std::string want = stored(*o);
                    const bool found = std::any_of(s.hits.begin(), s.hits.end(),
                                                   [&](const MapObjectCore* h) { return stored(*h) == want; });
                    EXPECT_TRUE(found) << "object at " << b.x0 << ", " << b.z0 << " in region " << column << ", "
                                       << row;
                    // Adds one for each region other than the one that holds the low corner.
                    crossing += column != (b.x0 >> 8) || row != (b.z0 >> 8);
                }
        }
    // Keeps the test from passing with nothing to check. The boxes placed by generate alone give 1
    // + 1 + 3 = 5 crossings.
    EXPECT_GE(crossing, 4);
}

TEST(MapFile, Version50Layout) {
    MapManager map;
    ASSERT_TRUE(map.create(MapBox{0, 0, 0, 256, 0, 256}));
    map.baseColour = Vec3{0.1f, 0.2f, 0.3f};
    map.sunColour = Vec3{0.4f, 0.5f, 0.6f};
    map.sunDirection = Vec3{0.7f, -0.8f, 0.9f};
    map.boundsRect = MapBoundsRect{-10.3f, 2.6f, 100.9f, 200.1f};
    // The name and the tile are pushed together because the two tables share one index. No tile
    // file is needed this way.
    map.tileNames.push_back(String("tiles/a.til"));
    map.tiles.push_back(sizedTile(8, 4, 8).detach());
    const std::string bytes = saved(map);

    Bytes head;
    head.header("<mapManager>", 50);
    EXPECT_EQ(bytes.substr(0, 16), head.data);
    // Values are copied out rather than read through a cast pointer, since the 11-character tile
    // name leaves later offsets unaligned.
    auto f32 = [&](size_t at) {
        float v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    auto i32 = [&](size_t at) {
        int32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    // The header takes 16 bytes, three vectors of 12 bytes run from 16 to 52, and six bounds
    // values from 52 to 76, where the tile count stands.
    EXPECT_EQ(Vec3(f32(16), f32(20), f32(24)), map.baseColour);
    EXPECT_EQ(Vec3(f32(28), f32(32), f32(36)), map.sunColour);
    EXPECT_EQ(Vec3(f32(40), f32(44), f32(48)), map.sunDirection);
    // trunc(4 x) toward zero, 128 in the y places.
    EXPECT_EQ((std::vector<int32_t>{i32(52), i32(56), i32(60), i32(64), i32(68), i32(72)}),
              (std::vector<int32_t>{-41, 128, 10, 403, 128, 800}));
    EXPECT_EQ(i32(76), 2) << "tile count, entry 0 included";
    EXPECT_EQ(i32(80), 0) << "entry 0: the empty name";
    EXPECT_EQ(i32(84), 11);
    EXPECT_EQ(bytes.substr(88, 11), "tiles/a.til");
    // Tile and region records are compared with what their own write methods produce, so this test
    // fixes their place in the file and not their inner layout.
    Output tile;
    map.tiles[1]->write(tile.out);
    EXPECT_EQ(bytes.substr(99, tile.bytes().size()), tile.bytes());
    size_t at = 99 + tile.bytes().size();
    EXPECT_EQ(i32(at), 0) << "object total";
    // The box is stored as the low corner, then the high corner. It is 256 high although create
    // was given a height of 0.
    EXPECT_EQ((std::vector<int32_t>{i32(at + 4), i32(at + 8), i32(at + 12), i32(at + 16), i32(at + 20),
                                    i32(at + 24)}),
              (std::vector<int32_t>{0, 0, 0, 256, 256, 256}));
    EXPECT_EQ(i32(at + 28), 1) << "region count";
    Output region;
    map.regions[0]->write(region.out);
    EXPECT_EQ(bytes.substr(at + 32, region.bytes().size()), region.bytes());
    // With no groups the block is a group count of 4 bytes, a named count of 4 bytes and 1023
    // empty records of 12 bytes each: 8 + 12276 = 12284. Named group 0 has no record.
    EXPECT_EQ(bytes.size(), at + 32 + region.bytes().size() + 12284) << "the group block ends the record";

    MapManager back;
    // Differs from the direction in the file, so the check below shows that the stored direction
    // is read past and not taken over.
    back.sunDirection = Vec3{1.0f, 0.0f, 0.0f};
    ASSERT_TRUE(loaded(back, bytes));
    // Reading divides by 4, so what the truncation dropped stays lost: -10.3 was stored as -41 and
    // comes back as -10.25, and 100.9 as 403 and comes back as 100.75.
    EXPECT_EQ(back.boundsRect.x0, -10.25f);
    EXPECT_EQ(back.boundsRect.z0, 2.5f);
    EXPECT_EQ(back.boundsRect.x1, 100.75f);
    EXPECT_EQ(back.boundsRect.z1, 200.0f);
    EXPECT_EQ(back.sunDirection, Vec3(1.0f, 0.0f, 0.0f));
}

TEST(MapFile, EmptyTileEntriesAreWrittenAsEmptyRecords) {
    DataFolder data;
    MapManager map;
    ASSERT_TRUE(map.create(MapBox{0, 0, 0, 256, 0, 256}));
    // No tile file is written in this test, yet the name keeps its slot at index 1.
    map.addTile(String("tiles/missing.til"));
    map.tileNames.push_back(String("tiles/removed.til"));
    map.tiles.push_back(sizedTile(2, 2, 2).detach());
    // Removal clears the name but leaves the slot, so the count stays at 3. Objects name their
    // tiles by index, and closing the gap would shift the later ones.
    map.removeTile(2);
    MapManager back;
    ASSERT_TRUE(loaded(back, saved(map)));
    ASSERT_EQ(back.tiles.size(), 3u);
    EXPECT_EQ(back.tileNames[1], String("tiles/missing.til"));
    EXPECT_EQ(back.tileNames[2], String());
    EXPECT_EQ(back.tiles[1]->size[0], 0);
    EXPECT_EQ(back.tiles[2]->size[0], 0);
}

TEST(MapFile, ProgressAndStatus) {
    MapManager map;
    ASSERT_TRUE(map.create(MapBox{0, 0, 0, 768, 0, 256}));  // three regions
    map_scene::addSceneTiles(map);
    // One object in the first region, three in the last.
    map.regions[0]->addObject(map_scene::tileObject(MapBox{0, 0, 0, 8, 1, 8}, 1).release());
    for (int32_t i = 0; i < 3; ++i)
        map.regions[2]->addObject(map_scene::tileObject(MapBox{520 + 8 * i, 0, 0, 528 + 8 * i, 1, 8}, 1).release());
    RecordingStatus writing;
    const std::string bytes = saved(map, &writing);
    EXPECT_EQ(writing.texts, (std::vector<std::string>{"Writing..."}));
    // base 0 + written / total x range 200, out of 1000, after each region.
    EXPECT_EQ(writing.progress, (std::vector<std::pair<int32_t, int32_t>>{{50, 1000}, {50, 1000}, {200, 1000}}));

    RecordingStatus reading;
    MapManager back;
    ASSERT_TRUE(loaded(back, bytes, &reading));
    // The reader can report the same steps because the object total stands in the file ahead of
    // the regions.
    EXPECT_EQ(reading.progress, writing.progress);

    // No objects: complete at once, not 0 / 0.
    MapManager empty;
    ASSERT_TRUE(empty.create(MapBox{0, 0, 0, 256, 0, 256}));
    RecordingStatus none;
    saved(empty, &none);
    EXPECT_EQ(none.progress, (std::vector<std::pair<int32_t, int32_t>>{{200, 1000}}));
    // And without a status nothing is shown and nothing fails.
    Output o;
    EXPECT_TRUE(empty.save(o.out, nullptr, 0, 200, 1000));
}

// Older map files, written field by field from their layouts. Every file
// has tiles "tiles/a.til" and "tiles/b.til", a grid of two regions (the
// first a version-8 record with an object of tile 1, the second a
// version-2 record with an object of tile 2) and, from version 7, groups
// and a named group 3 "lights".
Bytes legacyMap(int32_t version) {
    Bytes b;
    b.header("<mapManager>", version);
    // Writes the bit pattern of each float through the integer writer. A numeric cast would turn
    // 0.2 into 0.
    auto f32s = [&b](float x, float y, float z) {
        for (float v : {x, y, z}) {
            uint32_t u;
            std::memcpy(&u, &v, 4);
            b.i32(int32_t(u));
        }
    };
    if (version >= 12) {
        f32s(0.2f, 0.3f, 0.4f);
        f32s(0.9f, 0.8f, 0.7f);
        f32s(1.0f, 2.0f, 3.0f);
    }
    if (version >= 18) b.i32s({-40, 128, 8, 1000, 128, 1020});
    // Three entries: the empty name as a bare length of 0, then two names of 11 characters.
    b.i32(3).i32(0).i32(11).u8({'t', 'i', 'l', 'e', 's', '/', 'a', '.', 't', 'i', 'l'});
    b.i32(11).u8({'t', 'i', 'l', 'e', 's', '/', 'b', '.', 't', 'i', 'l'});
    if (version >= 12) {
        Output tiles;
        sizedTile(8, 4, 8)->write(tiles.out);
        sizedTile(2, 9, 2)->write(tiles.out);
        b.data += tiles.bytes();
    }
    if (version >= 16) b.i32(2);
    b.i32s({0, 0, 0, 512, 0, 256}).i32(2);
    // Region (0, 0): version 8, one stored object.
    b.header("<region>", 8).i32(1);
    // The last 16-bit value, 3, is the object's named group, which the test reads back.
    b.u16(1).u16(0x20).i32s({10, 0, 20, 18, 4, 28}).i32s({-16, -40, 16, 2}).u16(0).u16(1).u16(0).u16(3).i32(0);
    // Region (256, 0): version 2, an object at offsets (4, 0, 6) of size (2, 9, 2).
    b.header("<region>", 2).i32(1);
    b.u16(2).u8({4, 0, 6}).u16(1).u8({0}).u8({2, 9, 2}).i32s({-8, -60, 8, 4});

    // Before version 8 a record is only a name, so an empty one takes 4 bytes. From version 8 the
    // two list counts follow, which makes it 12.
    auto record = [&b, version](const char* name, std::vector<uint32_t> children) {
        b.i32(int32_t(std::strlen(name)));
        for (const char* c = name; *c; ++c) b.u8({*c});
        if (version >= 8) {
            b.i32(int32_t(children.size()));
            for (uint32_t c : children) b.i32(int32_t(c));
            b.i32(0);
        }
    };
    // Numbering starts at 1, so "lights" is the third record and lands in named group 3.
    auto named = [&](int32_t count) {
        for (int32_t i = 1; i <= count; ++i) record(i == 3 ? "lights" : "", {});
    };
    if (version >= 17) {
        // From version 17 the count covers all the groups, the first included.
        b.i32(2);
        record("Defualt Group", {});
        record("g1", {});
        b.i32(1024);
        named(1023);
    } else if (version >= 15) {
        // In versions 15 and 16 the count leaves out the first group: 1 is stored and two records
        // follow. The named records also stop one short of the newer layout.
        b.i32(1);
        record("Defualt Group", {});
        record("g1", {});
        named(1022);
    } else if (version >= 7) {
        // Versions 7 to 14 hold a table of fixed size without a count. Its records fill the groups
        // from index 1, so 512 records give 513 groups and "g1", the second record, becomes group
        // 2.
        const int32_t records = version < 14 ? 512 : 1024;
        for (int32_t i = 0; i < records; ++i) record(i == 1 ? "g1" : "", {});
        if (version >= 10) named(version < 14 ? 510 : 1022);
    }
    return b;
}

TEST(MapFile, OlderVersionsLoadAsTheirLayoutsSay) {
    DataFolder data;
    // The sizes differ from those of the tiles stored inside newer files, 5 against 8 and 6
    // against 2, so the loaded size tells which source was used.
    data.write("tiles/a.til", tileFile(*sizedTile(5, 5, 5)));
    data.write("tiles/b.til", tileFile(*sizedTile(6, 2, 6)));
    const Vec3 oldBase{0.5f, 0.5f, 0.5f}, oldSun{1.0f, 1.0f, 1.0f};
    struct Case {
        int32_t version;
        bool colours;    // from 12
        bool bounds;     // from 18
        bool tileFiles;  // before 12
        size_t groups;
        const char* g1;  // name of the group read second
        bool named;      // named groups from 10
        int32_t total;   // object total for progress, from 16
    } cases[] = {
        {1, false, false, true, 0, "", false, 1},        {6, false, false, true, 0, "", false, 1},
        {7, false, false, true, 513, "g1", false, 1},    {11, false, false, true, 513, "g1", true, 1},
        {12, true, false, false, 513, "g1", true, 1},    {14, true, false, false, 1025, "g1", true, 1},
        {15, true, false, false, 2, "g1", true, 1},      {16, true, false, false, 2, "g1", true, 2},
        {17, true, false, false, 2, "g1", true, 2},      {18, true, true, false, 2, "g1", true, 2},
        {49, true, true, false, 2, "g1", true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version);
        MapManager map;
        // Marker values: bounds that a file does not hold must stay as they were, while the five
        // groups must be gone even when the version has none.
        map.boundsRect = MapBoundsRect{1.0f, 2.0f, 3.0f, 4.0f};
        map.groups.resize(5);
        RecordingStatus status;
        BIStream in = inputOf(legacyMap(c.version));
        ASSERT_TRUE(map.load(in, &status, 0, 200, 1000));
        // A field read with the wrong width, or skipped, would leave bytes over or run out of
        // them.
        EXPECT_EQ(in.bytesLeft(), 0);

        EXPECT_EQ(map.baseColour, c.colours ? Vec3(0.2f, 0.3f, 0.4f) : oldBase);
        EXPECT_EQ(map.sunColour, c.colours ? Vec3(0.9f, 0.8f, 0.7f) : oldSun);
        EXPECT_EQ(map.boundsRect.x0, c.bounds ? -10.0f : 1.0f);
        EXPECT_EQ(map.boundsRect.z1, c.bounds ? 255.0f : 4.0f);
        ASSERT_EQ(map.tiles.size(), 3u);
        EXPECT_EQ(map.tileNames[2], String("tiles/b.til"));
        EXPECT_EQ(map.tiles[1]->size[0], c.tileFiles ? 5 : 8);
        EXPECT_EQ(map.tiles[2]->size[0], c.tileFiles ? 6 : 2);

        ASSERT_EQ(map.regions.size(), 2u);
        ASSERT_EQ(map.regions[0]->objects.size(), 1u);
        ASSERT_EQ(map.regions[1]->objects.size(), 1u);
        const MapObjectCore& first = *map.regions[0]->objects[0];
        EXPECT_EQ(first.bounds, (MapBox{10, 0, 20, 18, 4, 28}));
        EXPECT_EQ(first.namedGroup, 3);
        // Offsets count from the region's origin: 256 + 4 = 260. The size comes from the record
        // and not from the tile, since tile 2 measures (6, 2, 6) in the versions that read tile
        // files.
        EXPECT_EQ(map.regions[1]->objects[0]->bounds, (MapBox{260, 0, 6, 262, 9, 8}));
        // Older layouts report the plain object count and leave the base, range and overall total
        // passed to load unused. Files before version 16 hold no object total, and 1 is used in
        // its place.
        EXPECT_EQ(status.progress, (std::vector<std::pair<int32_t, int32_t>>{{1, c.total}, {2, c.total}}));

        EXPECT_EQ(map.groups.size(), c.groups);
        EXPECT_EQ(map.groupVisible.size(), c.groups);
        if (c.groups) {
            // The fixed tables put "g1" at index 2, the counted layouts at index 1.
            EXPECT_EQ(map.getGroupName(c.groups == 2 ? 1 : 2, true), String(c.g1));
        }
        EXPECT_EQ(map.namedGroups.size(), 1024u);
        EXPECT_EQ(map.getGroupName(3, false), String(c.named ? "lights" : ""));
        EXPECT_EQ(map.tickGroupTimers(), c.groups > 0);
    }
}

TEST(MapFile, TheWorldsReaderCallsLoadLegacyAfterTheHeader) {
    MapManager map;
    BIStream in = inputOf(legacyMap(16));
    TagHeader header;
    header.read(in);
    ASSERT_TRUE(map.loadLegacy(header, in, nullptr));
    EXPECT_EQ(map.regions.size(), 2u);
    EXPECT_EQ(map.groups.size(), 2u);

    WarningCapture warnings;
    BIStream current = inputOf(legacyMap(16));
    header.read(current);
    // Only the header in memory changes; the bytes are still a version-16 file. The refusal
    // therefore rests on the header passed in, not on the stream.
    header.version = 50;  // not a legacy version
    EXPECT_FALSE(map.loadLegacy(header, current, nullptr));
    EXPECT_TRUE(current.fail());
    EXPECT_TRUE(warnings.saw("Unknown tile file type"));
}

TEST(MapFile, WrongHeadersAndGrids) {
    MapManager source;
    generate(source);
    const std::string good = saved(source);
    // Everything after the header comes from the good file, so only the header can cause the
    // refusal.
    auto withHeader = [&](const char* tag, int32_t version) {
        Bytes b;
        b.header(tag, version);
        return b.data + good.substr(16);
    };
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"version 51", withHeader("<mapManager>", 51)},
        {"version 0", withHeader("<mapManager>", 0)},
        {"another tag", withHeader("<region>", 50)},
        {"no bytes", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapManager map;
        // Filled exactly like the source, so saving it after the refused load must give the good
        // bytes again. This shows the header is checked before anything in the map is cleared.
        generate(map);
        WarningCapture warnings;
        BIStream in = inputOf(Bytes{c.bytes});
        EXPECT_FALSE(map.load(in, nullptr, 0, 200, 1000));
        EXPECT_TRUE(in.fail());
        EXPECT_TRUE(warnings.saw("Unknown tile file type"));
        EXPECT_TRUE(warnings.saw("map_file"));
        EXPECT_TRUE(saved(map) == good) << "the map keeps what it had";
    }

    // A region count that does not match the stored box: false, no message,
    // the stream still good.
    Output tail;
    tail.out << uint32_t(source.regions.size() + 1);
    std::string bytes = good;
    // The region count is the four bytes just before the first region's tag.
    const size_t countAt = bytes.find(std::string("<region>")) - 4;
    bytes.replace(countAt, 4, tail.bytes());
    MapManager map;
    WarningCapture warnings;
    BIStream in = inputOf(Bytes{bytes});
    EXPECT_FALSE(map.load(in, nullptr, 0, 200, 1000));
    EXPECT_FALSE(in.fail());
    EXPECT_EQ(warnings.count(), 0u);
}

// The bytes of a version-50 file up to the tile count, then what follows.
std::string headUpToTiles() {
    // Gives 76 bytes: the header, nine zero floats for the three vectors, and the six bounds
    // values.
    Bytes b;
    b.header("<mapManager>", 50);
    for (int i = 0; i < 9; ++i) b.i32(0);
    b.i32s({0, 128, 0, 0, 128, 0});
    return b.data;
}

TEST(MapFile, ClaimsOfHugeTablesFailWithoutAllocating) {
    Bytes oneTile = Bytes().i32(1).i32(0).i32(0);  // the empty name, object total 0
    Bytes hugeGrid;
    // The box spans 65535 columns and rows, and their product, 4294836225, still fits in 32
    // unsigned bits. Count and box agree, so comparing the two cannot reject this file.
    hugeGrid.i32s({-32768 * 256, 0, -32768 * 256, 32767 * 256, 0, 32767 * 256}).i32(int32_t(65535u * 65535u));
    // Forty valid empty regions let reading start before the bytes run out. A reader that makes
    // regions as it goes stays well under the limit of 100 checked below.
    for (int i = 0; i < 40; ++i) hugeGrid.header("<region>", 8).i32(0);
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"2^32 - 1 tile names", headUpToTiles() + Bytes().i32(-1).data},
        {"no tile names", headUpToTiles() + Bytes().i32(0).data},
        {"65535 x 65535 regions", headUpToTiles() + oneTile.data + hugeGrid.data},
    };
    for (const Case& c : cases) {
        // The unsized file covers readers that would judge a count only by the bytes left in the
        // file.
        for (bool sized : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.name << (sized ? ", sized" : ", unsized"));
            MapManager map;
            WarningCapture quiet;
            // The stream adopts the file, so nothing here deletes it.
            BIStream in(sized ? static_cast<File*>(new StringFile(Bytes{c.bytes}.str())) : new UnsizedFile(c.bytes),
                        Stream::Attach::adopt);
            EXPECT_FALSE(map.load(in, nullptr, 0, 200, 1000));
            EXPECT_TRUE(in.fail());
            EXPECT_LT(map.regions.size(), 100u);
        }
    }
}

// Loads damaged bytes, then uses what was read: searches, the group
// getters and a save must all work on whatever is left.
void loadDamaged(const std::string& bytes, bool expectFailure) {
    MapManager map;
    auto* ram = new RamFile;
    ram->open(bytes.data(), int32_t(bytes.size()));
    BIStream in(ram, Stream::Attach::adopt);
    const bool ok = map.load(in, nullptr, 0, 200, 1000);
    if (expectFailure) {
        EXPECT_FALSE(ok);
    }
    // Checked in one direction only, because a region count that does not match the box returns
    // false on a good stream.
    if (ok) {
        EXPECT_FALSE(in.fail());
    }
    // These sizes must agree after a failed load as well, since the tables are used in parallel.
    EXPECT_EQ(map.tiles.size(), map.tileNames.size());
    EXPECT_EQ(map.namedGroups.size(), 1024u);
    EXPECT_EQ(map.groupVisible.size(), map.groups.size());
    ListCollision s;
    s.includeKindA = s.includeKindB = 1;
    s.box = map.mapBox;
    s.begin();
    map.search(s);
    // Group numbers come from the damaged bytes and may lie outside the group table, so the getter
    // has to cope with them.
    for (MapObjectCore* o : s.hits) map.getGroupState(o->group, true);
    map.tickGroupTimers();
    Output again;
    // The result is ignored; the save only has to run to its end on what is left.
    map.save(again.out, nullptr, 0, 200, 1000);
}

TEST(MapFile, CutAndFlippedFilesFailCleanly) {
    MapManager source;
    ASSERT_TRUE(source.create(MapBox{0, 0, 0, 512, 0, 256}));
    map_scene::addSceneTiles(source);
    map_scene::fillScenes(source, 2, 1, 0, 16);
    source.groups.resize(2);
    source.groups[1].children = {0};
    source.groupVisible.assign(2, 0);
    const std::string bytes = saved(source);
    WarningCapture quiet;
    // Every byte up to the first named groups; through the 1023 named
    // records, which all have one layout, every 97th byte and the end.
    const size_t named = bytes.size() - 1023 * 12 + 2 * 12;
    // The loop stops before the full length, so each file passed on is really cut and must fail.
    // The last 40 bytes or so are again stepped one at a time.
    for (size_t cut = 0; cut < bytes.size(); cut += cut < named || cut + 40 > bytes.size() ? 1 : 97)
        loadDamaged(bytes.substr(0, cut), true);

    // The fixed seed repeats the same damage in each run, so a failing round can be reproduced.
    map_scene::Lcg rng{77};
    for (int round = 0; round < 200; ++round) {
        std::string damaged = bytes;
        const int flips = 1 + int(rng.next(4));
        // Most flips land before the named groups, where the structure is.
        for (int f = 0; f < flips; ++f) damaged[rng.next(uint32_t(bytes.size() - 12000))] ^= char(1 << rng.next(8));
        loadDamaged(damaged, false);
    }
}

}  // namespace
