// The map's editing tools over small generated maps: whole-map selection,
// pasting with snapping, the registration checks and saved clips.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "map_test_util.h"
#include "morvane/map/map_manager.h"
#include "morvane/map/map_region.h"
#include "support/data_folder.h"
#include "support/warning_capture.h"

using namespace maptest;

namespace {

// A map over columns -1..1 and rows -1..1 whose tile 1, "tiles/a.til", is a
// block 4 x 2 x 4.
class ToolMap : public ::testing::Test {
protected:
    void SetUp() override {
        data.write("tiles/a.til", tileFile(*sizedTile(4, 2, 4)));
        ASSERT_TRUE(map.create(MapBox{-256, 0, -256, 512, 0, 512}));
        // record() uses tile 1 by default, so the fixture depends on this index; entry 0 is
        // already taken by the empty tile.
        ASSERT_EQ(map.addTile(String("tiles/a.til")), 1u);
    }
    static MapObjectCore record(int32_t x, int32_t y, int32_t z, uint16_t tile = 1) {
        MapObjectCore r;
        r.tileIndex = tile;
        // Only the low corner is filled in and the high corner stays zero, which is also the form
        // in which a clip record is read back.
        r.bounds = MapBox{x, y, z, 0, 0, 0};
        r.id = MapObjectCore::newId();
        return r;
    }
    MapObjectCore* place(int32_t x, int32_t y, int32_t z, int16_t group = 0) {
        // Placement can fail and give null, in which case no group is set; tests that need the
        // object must check the result.
        MapObjectCore* o = map.placeObject(record(x, y, z), Integer3{}, false);
        if (o) o->group = group;
        return o;
    }
    std::vector<MapObjectCore*> objects() const {
        std::vector<MapObjectCore*> all;
        // The order follows the map's regions and not the order of placing, so tests that compare
        // several corners sort them first.
        for (MapRegion* r : map.regions) r->appendObjects(all);
        return all;
    }
    std::vector<Integer3> corners(bool selectedOnly) const {
        std::vector<Integer3> out;
        for (MapObjectCore* o : objects())
            if (!selectedOnly || o->isSelected()) out.push_back(Integer3{o->bounds.x0, o->bounds.y0, o->bounds.z0});
        return out;
    }
    std::string read(const std::string& name) const {
        // Binary mode keeps the "\r\n" line ends as they are in the file, which the exact
        // comparison of saved clips relies on.
        std::ifstream in(data.folder / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Declared before the map, so the folder is destroyed after it and exists for the map's whole
    // life.
    DataFolder data;
    MapManager map;
};

TEST_F(ToolMap, PasteClipboardAtSnapsXAndZOffsets) {
    // The clipboard's lowest corner is (20, 2, 10), taken from two records.
    map.setClipboard({record(20, 4, 30), record(50, 2, 10)});
    struct Case {
        uint16_t step;
        Integer3 offset;  // point minus the lowest corner
        Integer3 moved;   // what the records move by
    };
    // For step 8 the offset goes to the nearest multiple: 13 / 8 = 1.6 gives 16, 5 gives 8 and 3
    // gives 0, with negative offsets mirrored. The y offset is never snapped. Steps 0 and 99 leave
    // the offset alone; with 99 as a real grid, 13 would have become 0.
    const Case cases[] = {
        {8, {13, 0, 0}, {16, 0, 0}},   {8, {-13, 0, 0}, {-16, 0, 0}}, {8, {3, 0, 0}, {0, 0, 0}},
        {8, {0, 0, 0}, {0, 0, 0}},     {8, {0, 13, -3}, {0, 13, 0}},  {8, {5, 0, 13}, {8, 0, 16}},
        {99, {13, 5, -13}, {13, 5, -13}}, {0, {13, 0, -7}, {13, 0, -7}}, {1, {-7, 0, 7}, {-7, 0, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.step << " offset " << c.offset.x << ", " << c.offset.y
                                        << ", " << c.offset.z);
        map.snapStep = c.step;
        // The point passed is the lowest corner of both records plus the offset. That corner takes
        // its y and z from one record and its x from the other, and both records move by the same
        // amount, so their arrangement is kept.
        map.pasteClipboardAt(map.clipboard, Integer3{20 + c.offset.x, 2 + c.offset.y, 10 + c.offset.z}, 1);
        std::vector<Integer3> got = corners(true);
        ASSERT_EQ(got.size(), 2u);
        std::sort(got.begin(), got.end(), [](const Integer3& a, const Integer3& b) { return a.x < b.x; });
        EXPECT_EQ(got[0], (Integer3{20 + c.moved.x, 4 + c.moved.y, 30 + c.moved.z}));
        EXPECT_EQ(got[1], (Integer3{50 + c.moved.x, 2 + c.moved.y, 10 + c.moved.z}));
        EXPECT_EQ(map.selectionCount(), 2) << "mode 1 pastes selected";
        // This clears the map for the next case, and it removes everything only because mode 1
        // left both pasted objects selected.
        map.deleteSelection();
        EXPECT_TRUE(objects().empty());
    }

    // Nothing for an empty clipboard, whatever the records.
    map.clipboard.clear();
    map.pasteClipboardAt({record(0, 0, 0)}, Integer3{10, 0, 10}, 0);
    EXPECT_TRUE(objects().empty());
}

TEST_F(ToolMap, SelectionAcrossRegionsMoveAndCopy) {
    // Group 2 in three regions, group 3 beside them.
    MapObjectCore* a = place(-100, 0, -100, 2);
    MapObjectCore* b = place(200, 0, 10, 2);
    MapObjectCore* c = place(300, 0, 300, 2);
    MapObjectCore* d = place(20, 0, 300, 3);
    ASSERT_TRUE(a && b && c && d);
    // The ids are noted now so that the copies can later be traced to b and c, the two objects
    // still selected at that point.
    const uint32_t ids[] = {a->id, b->id, c->id, d->id};

    // Selecting d first gives the next call something to drop: its last argument is false, so the
    // old selection is replaced.
    map.selectRecords({*d});
    map.selectGroup(2, true, false);
    EXPECT_EQ(map.selectionCount(), 3);
    EXPECT_TRUE(a->isSelected() && b->isSelected() && c->isSelected());
    EXPECT_FALSE(d->isSelected()) << "without keep the old selection goes";
    map.selectGroup(3, true, true);
    EXPECT_EQ(map.selectionCount(), 4);
    EXPECT_EQ(map.deselectRecords({*a, *d}), 2);
    EXPECT_EQ(map.selectionCount(), 2);

    MapManager::Records copies{record(0, 0, 0)};
    map.copySelection(copies);
    ASSERT_EQ(copies.size(), 3u) << "appended to what the vector held";
    for (size_t k = 1; k < copies.size(); ++k) {
        // A copied record must not carry the render data of the placed object it came from.
        EXPECT_EQ(copies[k].renderInfo, nullptr);
        EXPECT_TRUE(copies[k].id == ids[1] || copies[k].id == ids[2]);
    }

    // b crosses into the region of column 1.
    map.moveSelection(Integer3{100, 3, 0});
    EXPECT_EQ(map.selectionCount(), 2);
    std::vector<Integer3> moved = corners(true);
    std::sort(moved.begin(), moved.end(), [](const Integer3& p, const Integer3& q) { return p.x < q.x; });
    EXPECT_EQ(moved, (std::vector<Integer3>{{300, 3, 10}, {400, 3, 300}}));
    EXPECT_EQ(map.regionAt(0, 0)->objects.size(), 0u);
    EXPECT_EQ(map.regionAt(1, 0)->objects.size(), 1u);
    EXPECT_EQ(objects().size(), 4u);

    MapManager::Records cut;
    // Cutting both copies the selection out and removes it from the map, leaving a and d, which
    // had been deselected.
    map.cutSelection(cut);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(map.selectionCount(), 0);
    EXPECT_EQ(objects().size(), 2u);
}

// The message of a warning line, without its source prefix and line end.
std::vector<std::string> messages(const WarningCapture& w) {
    // Only trailing line ends are taken off here. Text in front of the message stays, so callers
    // compare with ends_with and can still look for the source name in the line.
    std::vector<std::string> out;
    for (std::string l : w.all()) {
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
        out.push_back(l);
    }
    return out;
}

TEST_F(ToolMap, RegistrationChecksReportWhatTheCellsListWrongly) {
    auto registered = entityObject(MapBox{10, 0, 10, 12, 4, 12});
    registered->id = 41;
    // Registers the entity with its region and the cells together, the consistent state in which
    // checkRegions has nothing to report.
    map.setEntityFootprint(registered.get(), registered->bounds);
    {
        WarningCapture w;
        map.checkRegions();
        EXPECT_EQ(w.count(), 0u) << w.text();
    }

    // Listed in two cells of region (0, 0) but registered with no region.
    auto unbound = entityObject(MapBox{100, 0, 100, 110, 4, 102});
    unbound->id = 42;
    MapRegion* region = map.regionAt(0, 0);
    // Filling the cells directly bypasses the region's own registration and so creates the
    // mismatch. Each check then writes two lines per listing cell, hence four lines for two cells.
    region->addToCells(unbound->core(), MapRegion::cellRange(100, 100, 110, 102, region->cellOrigin));
    {
        WarningCapture w;
        map.checkRegions();
        const std::vector<std::string> got = messages(w);
        ASSERT_EQ(got.size(), 4u) << w.text();
        for (size_t k = 0; k < got.size(); k += 2) {
            EXPECT_NE(got[k].find("map_groups"), std::string::npos) << got[k];
            EXPECT_TRUE(got[k].ends_with("Found entity in subRegion, but not in Region...")) << got[k];
            EXPECT_TRUE(got[k + 1].ends_with("...index is: 42")) << got[k + 1];
        }
    }
    {
        WarningCapture w;
        map.checkUnbound(unbound->core());
        const std::vector<std::string> got = messages(w);
        ASSERT_EQ(got.size(), 4u) << w.text();
        EXPECT_TRUE(got[0].ends_with("Found unbound object in subRegion")) << got[0];
        EXPECT_TRUE(got[1].ends_with("...index is: 42")) << got[1];
    }
    // The entities belong to this test body and are destroyed before the fixture's map, so their
    // pointers have to leave the cells and the region first. The range must be the one used for
    // adding, or a cell would keep its entry.
    region->removeFromCells(unbound->core(), MapRegion::cellRange(100, 100, 110, 102, region->cellOrigin), true);
    map.removeEntity(registered.get());
}

// Clips.

// The folder question of the tests: counts the questions and answers with
// the path set, or cancels when it is empty.
struct Question {
    static int& asked() {
        static int n = 0;
        return n;
    }
    static std::string& answer() {
        static std::string a;
        return a;
    }
    // The path arrives holding the suggested name and carries the chosen one back. On a cancel it
    // is left unchanged and false is returned.
    static bool ask(WWindowManager*, String& path, const String& title) {
        ++asked();
        EXPECT_EQ(std::string(path.c_str()), "tiles/.til");
        EXPECT_EQ(std::string(title.c_str()), "Find base search directory");
        if (answer().empty()) return false;
        path = String(answer().c_str());
        return true;
    }
};

class Clips : public ToolMap {
protected:
    void SetUp() override {
        ToolMap::SetUp();
        Question::asked() = 0;
        Question::answer().clear();
        MapManager::setClipFolderQuestion(&Question::ask);
    }
    // The hook is set on the class and not on one map, so it would otherwise stay installed for
    // tests that run later.
    void TearDown() override { MapManager::setClipFolderQuestion(nullptr); }
    // Loads the text as a clip into a fresh map whose table holds only
    // "tiles/a.til"; the clipboard held one record before.
    bool load(const std::string& text) {
        data.write("in.clip", text);
        // The seeded record shows what a failed load does to the clipboard: after an unknown
        // version tag it is still there, while errors further into the file leave the clipboard
        // empty.
        other.clipboard.clear();
        other.clipboard.push_back(record(1, 1, 1));
        return other.loadClip(String("in.clip"), nullptr);
    }
    // Not run by the framework, so a test that loads into the other map calls it first.
    void SetUpOther() {
        ASSERT_TRUE(other.create(MapBox{0, 0, 0, 256, 0, 256}));
        ASSERT_EQ(other.addTile(String("tiles/a.til")), 1u);
    }
    MapManager other;
};

TEST_F(Clips, SaveWritesTheVersionLineAndOneLinePerRecord) {
    MapObjectCore r = record(10, 0, 20);
    // Given a value other than zero to show that the group is not written: the saved line has only
    // the corner and the tile name, and the record read back has 0.
    r.namedGroup = 5;
    map.clipboard = {r};
    ASSERT_TRUE(map.saveClip(String("out.clip")));
    EXPECT_EQ(read("out.clip"), "\"SavedClipV1.4\"\r\nInteger3( 10, 0, 20 ) \"tiles/a.til\"\r\n");

    // Read back into a map without the tile: appended, corner kept, the
    // rest cleared.
    MapManager fresh;
    // The new map knows only entry 0, so loading the clip has to add the tile as index 1. The name
    // is found as a data file, so no folder question is asked.
    ASSERT_TRUE(fresh.create(MapBox{0, 0, 0, 256, 0, 256}));
    ASSERT_EQ(fresh.tileNames.size(), 1u);
    ASSERT_TRUE(fresh.loadClip(String("out.clip"), nullptr));
    ASSERT_EQ(fresh.tileNames.size(), 2u);
    EXPECT_EQ(std::string(fresh.tileNames[1].c_str()), "tiles/a.til");
    ASSERT_EQ(fresh.clipboard.size(), 1u);
    EXPECT_EQ(fresh.clipboard[0].tileIndex, 1u);
    EXPECT_EQ(fresh.clipboard[0].bounds, (MapBox{10, 0, 20, 0, 0, 0}));
    EXPECT_EQ(fresh.clipboard[0].namedGroup, 0);
    EXPECT_EQ(Question::asked(), 0);

    WarningCapture w;
    EXPECT_FALSE(map.saveClip(String("no/such/folder/x.clip")));
    EXPECT_TRUE(w.saw("Failed to open clip file (no/such/folder/x.clip) for write")) << w.text();
    EXPECT_FALSE(map.loadClip(String("missing.clip"), nullptr));
    EXPECT_TRUE(w.saw("Failed to open map file (missing.clip) for read")) << w.text();
}

TEST_F(Clips, ReadingCases) {
    SetUpOther();
    data.write("art/stone/walls/b.til", tileFile(*sizedTile(2, 2, 2)));
    data.write("art/stone/walls/c.til", tileFile(*sizedTile(3, 2, 3)));
    const std::string v4 = "\"SavedClipV1.4\"\r\n";
    struct Case {
        const char* name;
        std::string text;
        const char* answer;  // of the folder question; empty cancels
        bool result;
        std::vector<std::string> tiles;  // the clipboard's tile names; "keep": the old record
        int asked;
    };
    // The chosen file only supplies the folder to search: art/any.til does not exist, yet both
    // tiles are found below art, and one answer serves the whole clip. Version 1.3 names lose
    // their first four characters, so "old/tiles/a.til" becomes "tiles/a.til". A malformed line
    // also discards the good record before it, while an incomplete last line is ignored and the
    // load succeeds.
    const Case cases[] = {
        {"known tile", v4 + "Integer3( -3, 7, 9 ) \"TILES/A.TIL\"\r\n", "", true, {"tiles/a.til"}, 0},
        {"version 1.3 drops four characters", "SavedClipV1.3\nInteger3(1,2,3) \"old/tiles/a.til\"\n", "", true,
         {"tiles/a.til"}, 0},
        {"two unknown tiles found two folders down, one question",
         v4 + "Integer3( 1, 0, 1 ) \"x/b.til\"\r\nInteger3( 2, 0, 2 ) \"y/c.til\"\r\n", "art/any.til", true,
         {"art/stone/walls/b.til", "art/stone/walls/c.til"}, 1},
        {"cancelled question", v4 + "Integer3( 1, 0, 1 ) \"x/b.til\"\r\n", "", false, {}, 1},
        {"not found", v4 + "Integer3( 1, 0, 1 ) \"x/zzz.til\"\r\n", "art/any.til", false, {}, 1},
        {"a name leaving the folder is not a data name", v4 + "Integer3( 1, 0, 1 ) \"../b.til\"\r\n",
         "art/any.til", false, {}, 1},
        {"another version tag", "\"SavedClipV1.5\"\r\nInteger3( 1, 0, 1 ) \"tiles/a.til\"\r\n", "", false,
         {"keep"}, 0},
        {"only the version line", v4, "", true, {}, 0},
        {"malformed line", v4 + "Integer3( 1, 0, 1 ) \"tiles/a.til\"\r\nInteger3( 1, x, 1 ) \"tiles/a.til\"\r\n",
         "", false, {}, 0},
        {"missing comma", v4 + "Integer3( 1 0, 1 ) \"tiles/a.til\"\r\n", "", false, {}, 0},
        {"partial record at the end", v4 + "Integer3( 4, 0, 4 ) \"tiles/a.til\"\r\nInteger3( 1, 0", "", true,
         {"tiles/a.til"}, 0},
    };
    // The other map is shared by all cases, so tiles added by one remain known in the next. That
    // does not spoil the cancelled case, since "x/b.til" still differs from the stored
    // "art/stone/walls/b.til".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Question::asked() = 0;
        Question::answer() = c.answer;
        WarningCapture w;
        EXPECT_EQ(load(c.text), c.result);
        EXPECT_EQ(Question::asked(), c.asked);
        std::vector<std::string> got;
        for (const MapObjectCore& r : other.clipboard)
            got.push_back(r.bounds == MapBox{1, 1, 1, 0, 0, 0} ? "keep" : other.getTileName(r.tileIndex).c_str());
        EXPECT_EQ(got, c.tiles);
        if (std::string(c.name) == "not found") {
            EXPECT_TRUE(w.saw("failed to find file")) << w.text();
        }
    }
    // Tiles added while reading stay in the table.
    EXPECT_EQ(std::string(other.getTileName(other.findTileIndex(String("art/stone/walls/c.til"))).c_str()),
              "art/stone/walls/c.til");
}

TEST_F(Clips, FolderSearchEndsInLoopsAndReportsUnlistableFolders) {
    data.write("base/one/two/t.til", "x");
    // The first link leads back to base and the second to base/one, so a search that simply
    // followed folders would never finish. Looking for a name that does not exist is the harder
    // check, because no early match can end the walk.
    std::filesystem::create_directory_symlink(data.folder / "base", data.folder / "base/one/loop");
    std::filesystem::create_directory_symlink(data.folder / "base/one", data.folder / "base/one/two/back");
    EXPECT_EQ(std::string(MapManager::findFileInFolders(String("base"), String("t.til")).c_str()),
              "base/one/two/t.til");
    EXPECT_TRUE(MapManager::findFileInFolders(String("base"), String("none.til")).isEmpty());
    // The folders in the wanted name need not exist: the file is looked for by its last part,
    // t.til, below the given folder.
    EXPECT_EQ(std::string(MapManager::findTileFile(String("far/away/t.til"), String("base")).c_str()),
              "base/one/two/t.til");

    WarningCapture w;
    EXPECT_TRUE(MapManager::findFileInFolders(String("nowhere"), String("t.til")).isEmpty());
    EXPECT_TRUE(w.saw("could not get folder information")) << w.text();
}

TEST_F(Clips, DamagedClipsNeverHangOrReadOutOfBounds) {
    SetUpOther();
    const std::string clip = "\"SavedClipV1.4\"\r\nInteger3( 10, 0, 20 ) \"tiles/a.til\"\r\n"
                             "Integer3( -5, 3, 7 ) \"tiles/a.til\"\r\nInteger3( 0, 0, 0 ) \"tiles/a.til\"\r\n";
    // Cut at every byte: never more records than complete lines.
    for (size_t n = 0; n <= clip.size(); ++n) {
        SCOPED_TRACE(n);
        const std::string cut = clip.substr(0, n);
        const bool ok = load(cut);
        size_t lines = 0;
        // The pattern also matches the end of the version line, so the count is one higher than
        // the number of finished records. The bound therefore holds whether or not a last record
        // lacking its line end is accepted.
        for (size_t p = cut.find("\"\r\n"); p != std::string::npos; p = cut.find("\"\r\n", p + 1)) ++lines;
        if (ok) {
            EXPECT_LE(other.clipboard.size(), lines);
        }
    }
    // The fixed seed gives the same sequence on every run, so a failing clip can be reproduced.
    std::mt19937 random(7);
    for (int k = 0; k < 300; ++k) {
        std::string flipped = clip;
        // Flips change single bits and never the length. Two of the three may hit the same bit and
        // cancel each other out.
        for (int f = 0; f < 3; ++f) flipped[random() % flipped.size()] ^= char(1 << (random() % 8));
        // The folder answer is still empty from SetUp, so a tile name damaged into an unknown one
        // ends in a cancelled question and a failed load, not in a folder search.
        if (load(flipped)) {
            EXPECT_LE(other.clipboard.size(), 3u);
            for (const MapObjectCore& r : other.clipboard) EXPECT_LT(r.tileIndex, other.tileNames.size());
        }
    }
}

}  // namespace
