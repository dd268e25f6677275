// The ".cam" file: its exact bytes, round trips through save and load, old
// versions, damaged and hostile files, and the text import.
#include <gtest/gtest.h>

#include <functional>

#include "campaign_test_kit.h"
#include "model/entity/link_hack.h"
#include "support/allocation_probe.h"
#include "support/declared_size_file.h"

// Kept at global scope, outside the namespaces, because C++ lets operator new and delete be
// replaced only there.
ZEM_ALLOCATION_PROBE_OPERATORS

namespace {

using namespace campaign_test;
using estream_test::f32;

// A campaign file assembled by hand, part by part, in the file's order; a
// test changes one part.
struct Parts {
    // The defaults spell out a campaign that nothing has been put into, so Parts().bytes() is also
    // the expected file of a fresh Campaign. A tag takes the length of its name plus 3 bytes, and
    // a string takes a 4-byte length plus its text.
    std::string header = tag("<campaign>", 4);
    std::string first = le32(0);
    std::string mission = str("");
    std::string second = le32(0);
    std::string clock = le64(0);
    std::string carried = le32(0);
    std::string vars = tag("varTableHeader", 1) + le32(0) + le32(0);
    std::string map = le32(0) + le32(0) + f32(50.0f) + f32(50.0f);
    std::string grid = le32(0) + le32(0);
    std::string further = le32(75);
    // No tile count is stored: rows times columns in the grid say how many records follow, so a 0
    // by 0 grid leaves this part empty.
    std::string tiles;
    // A one-byte flag; when it is 1 the picture's own bytes follow directly.
    std::string picture = std::string(1, '\0');
    std::string cores = le32(0);
    std::string specials = le32(0);
    std::string forces = le32(0);
    std::string landscapes = le32(0);

    // The parts are joined without padding or offsets, so a part that changes its length moves
    // everything behind it. The fixed offsets used in the empty-grid test depend on this order.
    std::string bytes() const {
        return header + first + mission + second + clock + carried + vars + map + grid + further + tiles + picture +
               cores + specials + forces + landscapes;
    }
};

// A list on disk is a 4-byte count and then 4 bytes a value: values({}) is 4 bytes and values({7})
// is 8.
std::string values(std::vector<uint32_t> v) {
    std::string s = le32(uint32_t(v.size()));
    for (uint32_t x : v) s += le32(x);
    return s;
}

// The lists come in as one joined string, in the order force, special, landscape, so that a test
// can replace one of them with a damaged count. The closing zero byte says the tile has no
// picture.
std::string tileRecord(int32_t state, const std::string& lists) {
    return tag("<campaign_tile>", 1) + le32(uint32_t(state)) + lists + std::string(1, '\0');
}

// The body holds name, alignment, lowest and highest count, the member count with its file names,
// and then the weights as a list with a count of their own.
std::string forceRecord(const std::string& body) { return tag("<random_force>", 1) + body; }

// The record's inner bytes come from CoreMission's own writer, so comparisons built on this check
// where the record stands, not how it is laid out inside.
std::string missionRecord(const char* file) {
    CoreMission m;
    m.missionFile = file;
    return estream_test::written(m);
}

// A campaign with one of everything the file holds, small.
void fillSmall(Campaign& c) {
    c.currentMission = "missions/a.mis";
    c.carriedEntities.emplace_back(new StringFile(String("E")));
    c.rows = 1;
    c.columns = 1;
    c.coreMissions.emplace_back();
    c.coreMissions.back().missionFile = "missions/a.mis";
    c.specialMissions.emplace_back();
    c.randomForces.push_back(force("Rats", "critter", 1, 2, {{"entities/rat.ent", 3}}));
    c.landscapes.push_back(String("swamp"));
    // Comes last because it sizes the tiles from the grid and each tile's value lists from the
    // forces, special missions and landscapes added above.
    c.rebuildTiles();
}

// The same, part by part.
Parts smallParts() {
    Parts p;
    p.mission = str("missions/a.mis");
    p.carried = le32(1) + str("E");
    p.grid = le32(1) + le32(1);
    // One tile, with a single zero for the one force, the one special mission and the one
    // landscape.
    p.tiles = tileRecord(0, values({0}) + values({0}) + values({0}));
    p.cores = le32(1) + missionRecord("missions/a.mis");
    SpecialMission special;
    p.specials = le32(1) + estream_test::written(special);
    // The 1 after the two counts is the number of member files; values({3}) then repeats a count
    // of 1 before the weight.
    p.forces = le32(1) + forceRecord(str("Rats") + str("critter") + le32(1) + le32(2) + le32(1) +
                                     str("entities/rat.ent") + values({3}));
    p.landscapes = le32(1) + str("swamp");
    return p;
}

// A campaign with every kind of content: the map picture, tile pictures,
// both mission kinds, three forces, two landscapes, variables and two
// carried entities of the stream test entity, made in the kit's World.
void fillFull(Campaign& c) {
    // The values differ from the defaults and from one another, so a field that is skipped or
    // swapped with its neighbour shows in the round trip.
    c.currentMission = "missions/b.mis";
    c.firstInteger = -7;
    c.secondInteger = 11;
    // Needs more than 32 bits, so a clock cut to one word would not come back equal.
    c.gameClock = 0x123456789AULL;
    c.vars.set(String("bridge"), String("down"));
    c.vars.set(String("raiders"), String("12"));
    for (int i = 0; i < 2; ++i) {
        auto* e = static_cast<LinkHack*>(LinkHack::classType.create(true));
        e->test = 40 + i;
        e->sttest = i ? "second" : "first";
        e->invtest = {StreamChoice{String("entities/items/knife.ent"), 1, 0}};
        // Afterwards the campaign holds the entity as a file in carriedEntities; the round-trip
        // test reads the second of these back into a new entity.
        c.storeEntity(e->selfHandle);
    }
    c.mapIntegers[0] = 640;
    c.mapIntegers[1] = 480;
    c.mapFloats[0] = 12.5f;
    c.mapFloats[1] = -3.25f;
    c.furtherInteger = 60;
    c.randomForces.push_back(force("Raiders", "bad", 2, 5, {{"entities/raider.ent", 3}, {"entities/boss.ent", 1}}));
    c.randomForces.push_back(force("Dogs", "critter", 1, 3, {{"entities/dog.ent", 1}}));
    // A force without members is valid and puts two zero counts, members and weights, into the
    // file.
    c.randomForces.push_back(force("Traders", "good", 0, 1, {}));
    c.landscapes = {String("desert"), String("ruins")};
    const char* names[] = {"Town", "Mine", "Base"};
    for (int i = 0; i < 3; ++i) {
        CoreMission m;
        m.name = names[i];
        m.x = 100 * i;
        m.y = 50 + i;
        m.radius = 30 + i;
        // Multiples of 0.25 are exact in a float, so the loaded colour can be compared with plain
        // equality.
        m.colour = Vec3(0.25f * float(i), 0.5f, 1.0f);
        m.missionFile = String("missions/") + names[i] + ".mis";
        m.state = i;
        c.coreMissions.push_back(m);
    }
    for (int i = 0; i < 2; ++i) {
        SpecialMission m;
        m.name = i ? "Cave" : "Oasis";
        m.missionFile = i ? "missions/cave.mis" : "missions/oasis.mis";
        m.shouldMorph = i == 0;
        m.onceOnly = i == 0;
        c.specialMissions.push_back(m);
    }
    c.rows = 3;
    c.columns = 3;
    // The tiles have to exist before the loop fills them, and the grid and lists must be complete
    // before this call, which decides their sizes.
    c.rebuildTiles();
    for (size_t i = 0; i < c.tiles.size(); ++i) {
        CampaignTile& t = c.tiles[i];
        t.state = int32_t(i % 3);
        // The list lengths match the content above: three forces, two special missions and two
        // landscapes.
        t.forceValues = {int32_t(i), -1, 7};
        t.specialValues = {int32_t(i * 2), 0};
        t.landscapeValues = {3, int32_t(i)};
        // Tiles 0, 4 and 8 get a picture, with first arguments of 3, 4 and 5, so records with and
        // without pictures alternate and the pictures differ in size.
        if (i % 4 == 0) t.picture = tilePicture(3 + int32_t(i % 3), 2, int32_t(i));
    }
    c.mapPicture = mapPicture(7, 5);
}

// ---------------------------------------------------------------------------
// Exact bytes

TEST_F(CampaignTest, AFreshCampaignIs107Bytes) {
    // The 107 bytes are 13 for the header tag, 25 for the variables, 16 for the map values, 8 each
    // for the clock and the grid, 1 for the picture flag and nine further words of 4.
    Campaign c;
    const std::string bytes = fileOf(c);
    EXPECT_EQ(bytes.size(), 107u);
    EXPECT_EQ(bytes, Parts().bytes());
}

TEST_F(CampaignTest, RecordsHaveTheirExactLayout) {
    CampaignTile tile;
    tile.state = 1;
    auto* file = new StringFile;
    {
        // The stream ends with this block, before the bytes are looked at. The file outlives it
        // because the test holds its own reference until release().
        BOStream out(file);
        EXPECT_TRUE(tile.write(out));
    }
    EXPECT_EQ(bytesOf(file->str()), tileRecord(1, values({}) + values({}) + values({})));
    // 18 bytes of tag, 4 of state, three empty lists of 4 and the picture flag make 35.
    EXPECT_EQ(file->str().length(), 35u);
    file->release();

    Campaign c;
    fillSmall(c);
    EXPECT_EQ(fileOf(c), smallParts().bytes());
}

// Saves a full campaign, loads it into a new object after the first is destroyed, and saves again.
// Equal bytes at the end show that nothing was lost or reordered, including in fields that have no
// check of their own here.
TEST_F(CampaignTest, AFullCampaignRoundTripsByteForByte) {
    std::string first;
    {
        Campaign c;
        fillFull(c);
        // Pending deletions are carried out before the save, so what is written has to come from
        // the files the campaign carries.
        world.flushDeletes();
        ASSERT_EQ(c.carriedEntities.size(), 2u);
        ASSERT_TRUE(c.save(String("campaigns/full.cam")));
        first = dataFile("campaigns/full.cam");
        EXPECT_EQ(first, fileOf(c));
        // Saving goes through a ".tmp" file beside the target, which must be gone after a
        // successful save.
        EXPECT_FALSE(dataExists("campaigns/full.cam.tmp"));
    }  // destroyed holding pictures and carried files

    Campaign d;
    ASSERT_TRUE(d.load(String("campaigns/full.cam")));
    EXPECT_EQ(d.currentMission, String("missions/b.mis"));
    EXPECT_EQ(d.firstInteger, -7);
    EXPECT_EQ(d.gameClock, 0x123456789AULL);
    EXPECT_EQ(d.vars.get(String("raiders")), String("12"));
    EXPECT_EQ(d.mapFloats[1], -3.25f);
    ASSERT_TRUE(d.mapPicture);
    EXPECT_EQ(d.mapPicture->width(), 7);
    ASSERT_EQ(d.tiles.size(), 9u);
    // Only tile numbers divisible by 4 were given a picture, so 4 has one and 5 has none.
    EXPECT_TRUE(d.tiles[4].picture);
    EXPECT_FALSE(d.tiles[5].picture);
    EXPECT_EQ(d.tiles[5].forceValues, (std::vector<int32_t>{5, -1, 7}));
    // The picture's reader stopped at its end: the missions behind it whole.
    ASSERT_EQ(d.coreMissions.size(), 3u);
    EXPECT_EQ(d.coreMissions[2].name, String("Base"));
    EXPECT_EQ(d.coreMissions[2].state, 2);
    EXPECT_EQ(d.coreMissions[1].colour, Vec3(0.25f, 0.5f, 1.0f));
    ASSERT_EQ(d.specialMissions.size(), 2u);
    EXPECT_FALSE(d.specialMissions[1].onceOnly);
    ASSERT_EQ(d.randomForces.size(), 3u);
    // The result is an index, not a count: Traders is the third force.
    EXPECT_EQ(d.findRandomTable(String("Traders")), 2);
    EXPECT_EQ(d.randomForces[0].memberWeights, (std::vector<int32_t>{3, 1}));
    EXPECT_EQ(d.landscapes.size(), 2u);

    // The carried entities make their entities again.
    ASSERT_EQ(d.carriedEntities.size(), 2u);
    // The second carried file was made in the pass with i = 1, hence the 40 + 1 and "second"
    // expected below.
    BIStream in(d.carriedEntities[1].get());
    EntityHandle made = EntityRegistry::createFromStream(in);
    auto* back = dynamic_cast<LinkHack*>(world.entityFromHandle(made));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->test, 41);
    EXPECT_EQ(back->sttest, String("second"));

    // The second carried file has just been read through by the stream above, and the save must
    // still write it whole.
    ASSERT_TRUE(d.save(String("campaigns/again.cam")));
    EXPECT_EQ(dataFile("campaigns/again.cam"), first);
}

TEST_F(CampaignTest, AVersion3FileHasNoClock) {
    Parts v4 = smallParts();
    Parts v3 = v4;
    v3.header = tag("<campaign>", 3);
    v3.clock.clear();
    Campaign c;
    // Set to something other than 0 so that the check shows the load resetting the clock, not
    // leaving it alone.
    c.gameClock = 99;
    ASSERT_TRUE(readBytes(c, v3.bytes()));
    EXPECT_EQ(c.gameClock, 0u);
    EXPECT_EQ(c.coreMissions.size(), 1u);
    // An old file is written back in the current version: the header says 4 and the clock appears
    // as eight zero bytes.
    EXPECT_EQ(fileOf(c), v4.bytes());

    c.gameClock = 1234;
    v4.clock = le64(1234);
    EXPECT_EQ(fileOf(c), v4.bytes());
}

// Tags are compared with case, and the right name is needed as well as an accepted version.
// Version 5 is read with the layout of version 4, while 2 is refused; version 3 has its own test
// above.
TEST_F(CampaignTest, HeadersAndVersions) {
    struct Case {
        std::string header;
        bool reads;
    };
    const Case cases[] = {
        {tag("<campaign>", 4), true}, {tag("<campaign>", 5), true},  {tag("<campaign>", 2), false},
        {tag("<Campaign>", 4), false}, {tag("<campaign_tile>", 4), false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.header);
        Parts p;
        p.header = k.header;
        Campaign c;
        EXPECT_EQ(readBytes(c, p.bytes()), k.reads);
    }
}

TEST_F(CampaignTest, AnEmptyGridReadsThePictureFlagNext) {
    Campaign c;
    c.mapPicture = mapPicture(5, 4);
    c.coreMissions.emplace_back();
    c.coreMissions.back().name = "After";
    const std::string bytes = fileOf(c);
    // Offset 78 is the sum of what stands before the grid: 13 + 4 + 4 + 4 + 8 + 4 + 25 + 16. With
    // no tiles in between, the grid and the further integer take 12 bytes and the picture flag is
    // at 90.
    ASSERT_EQ(bytes.substr(78, 12), le32(0) + le32(0) + le32(75));
    EXPECT_EQ(bytes[90], 1);
    // "BM" is the signature that opens a Windows bitmap, so the image follows its flag with
    // nothing in between.
    EXPECT_EQ(bytes.substr(91, 2), "BM");

    Campaign d;
    ASSERT_TRUE(readBytes(d, bytes));
    EXPECT_TRUE(d.tiles.empty());
    ASSERT_TRUE(d.mapPicture);
    EXPECT_EQ(d.mapPicture->width(), 5);
    EXPECT_EQ(d.mapPicture->height(), 4);
    // The mission stands behind the picture, so it comes out right only if the picture's reader
    // consumed exactly its own bytes.
    ASSERT_EQ(d.coreMissions.size(), 1u);
    EXPECT_EQ(d.coreMissions[0].name, String("After"));
}

// ---------------------------------------------------------------------------
// Loading and saving

TEST_F(CampaignTest, AForceRecordWithAnotherTagLoadsNothing) {
    Parts p = smallParts();
    // Skips the 4-byte count and the 17-byte tag, 14 letters plus 3. The replacement differs in
    // one letter and keeps the length, so the rest of the file stays where it was.
    p.forces = le32(1) + tag("<random_forcf>", 1) + p.forces.substr(4 + 17);
    writeData("campaigns/bad.cam", p.bytes());
    // The file names missions/a.mis near its start, long before the bad tag, so this shows whether
    // that name is taken over too early.
    campaign.currentMission = "missions/before.mis";
    WarningCapture warnings;
    EXPECT_FALSE(campaign.load(String("campaigns/bad.cam")));
    EXPECT_TRUE(warnings.saw("Failed to read campaign file (campaigns/bad.cam)"));
    // The missions, tiles and carried entity stand ahead of the forces and were intact in the
    // file, yet none of them may remain after the failure.
    EXPECT_TRUE(campaign.hasNoCoreMissions());
    EXPECT_TRUE(campaign.specialMissions.empty());
    EXPECT_TRUE(campaign.randomForces.empty());
    EXPECT_TRUE(campaign.tiles.empty());
    EXPECT_TRUE(campaign.carriedEntities.empty());
    EXPECT_EQ(campaign.rows, 0u);
    // The mission to play stays the one from before the failed read.
    EXPECT_EQ(campaign.currentMission, String("missions/before.mis"));

    // The same file with the right tag loads.
    writeData("campaigns/good.cam", smallParts().bytes());
    EXPECT_TRUE(campaign.load(String("campaigns/good.cam")));
    EXPECT_EQ(campaign.currentMission, String("missions/a.mis"));
    EXPECT_EQ(campaign.randomForces.size(), 1u);
}

// A failed open is milder than a failed read: the campaign keeps its contents here, whereas a file
// that opens and then turns out damaged leaves it empty.
TEST_F(CampaignTest, AFileThatDoesNotOpenChangesNothing) {
    fillSmall(campaign);
    WarningCapture warnings;
    EXPECT_FALSE(campaign.load(String("campaigns/missing.cam")));
    EXPECT_TRUE(warnings.saw("Failed to open file (campaigns/missing.cam) for read"));
    EXPECT_EQ(campaign.coreMissions.size(), 1u);
    EXPECT_EQ(campaign.carriedEntities.size(), 1u);
    EXPECT_EQ(campaign.tiles.size(), 1u);
}

TEST_F(CampaignTest, LoadingReplacesTheVariables) {
    campaign.vars.set(String("first"), String("1"));
    ASSERT_TRUE(campaign.save(String("campaigns/one.cam")));
    campaign.vars.clear();
    campaign.vars.set(String("second"), String("2"));
    campaign.vars.set(String("third"), String("3"));
    ASSERT_TRUE(campaign.save(String("campaigns/two.cam")));

    ASSERT_TRUE(campaign.load(String("campaigns/one.cam")));
    // Comparing the whole list of names proves that second and third are gone, not merely that
    // first is back.
    EXPECT_EQ(campaign.vars.varNames, std::vector<String>{String("first")});
    ASSERT_TRUE(campaign.load(String("campaigns/two.cam")));
    EXPECT_EQ(campaign.vars.varNames, (std::vector<String>{String("second"), String("third")}));
    EXPECT_EQ(campaign.vars.get(String("third")), String("3"));
}

TEST_F(CampaignTest, ACampaignThatCannotBeWrittenKeepsTheOldFile) {
    fillSmall(campaign);
    ASSERT_TRUE(campaign.save(String("campaigns/c.cam")));
    const std::string old = dataFile("campaigns/c.cam");

    struct Case {
        const char* name;
        std::function<void(Campaign&)> spoil;
    };
    // Each case breaks one thing in an otherwise good campaign. The entity image is one byte over
    // what 16 bits can count, and rows = 2 asks for two tiles where one exists.
    const Case cases[] = {
        {"an entity image above 65535 bytes",
         [](Campaign& c) { c.carriedEntities.emplace_back(new StringFile(String(std::string(65536, 'x').c_str()))); }},
        {"an entity file that is not an image in memory",
         [this](Campaign& c) {
             writeData("entities/e.ent", "E");
             // This file comes from disk, not from a StringFile, and the save is expected to
             // refuse it.
             c.carriedEntities.emplace_back(fileManager.open(String("entities/e.ent"), FILE_READ));
         }},
        {"tiles that do not match the grid", [](Campaign& c) { c.rows = 2; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Campaign c;
        fillSmall(c);
        k.spoil(c);
        // Catches a failed open of entities/e.ent, which would leave an empty entry and make the
        // save fail for a different reason.
        ASSERT_TRUE(c.carriedEntities.back());
        WarningCapture warnings;
        EXPECT_FALSE(c.save(String("campaigns/c.cam")));
        EXPECT_TRUE(warnings.saw("Failed Campaign Write"));
        // The old file keeps its bytes because the new ones go to the ".tmp" file first, and that
        // file is removed when the write fails.
        EXPECT_EQ(dataFile("campaigns/c.cam"), old);
        EXPECT_FALSE(dataExists("campaigns/c.cam.tmp"));
    }
    // An image of exactly 65535 bytes is written and read back.
    Campaign big;
    // The largest accepted size, one byte below the first case above.
    big.carriedEntities.emplace_back(new StringFile(String(std::string(65535, 'y').c_str())));
    ASSERT_TRUE(big.save(String("campaigns/c.cam")));
    ASSERT_TRUE(campaign.load(String("campaigns/c.cam")));
    ASSERT_EQ(campaign.carriedEntities.size(), 1u);
    EXPECT_EQ(static_cast<StringFile*>(campaign.carriedEntities[0].get())->str().length(), 65535u);
}

TEST_F(CampaignTest, ASaveThatCannotOpenItsFileWarns) {
    // Writing x makes taken.cam.tmp a folder, so the save cannot open its temporary file under
    // that name. The warning names the file that was asked for, not the temporary one.
    writeData("campaigns/taken.cam.tmp/x", "a folder in the way");
    WarningCapture warnings;
    EXPECT_FALSE(campaign.save(String("campaigns/taken.cam")));
    EXPECT_TRUE(warnings.saw("Failed to open file (campaigns/taken.cam) for write"));
}

// ---------------------------------------------------------------------------
// Damaged and hostile files

TEST_F(CampaignTest, DamagedFilesFailBeforeAnythingIsSized) {
    // As a signed number this is negative, and as an unsigned one above two thousand million, so
    // it tests the count check under either reading.
    const std::string huge = le32(0x80000000u);
    // All 70,000 bytes are really present, so the length itself has to be refused, not a shortage
    // of data.
    const std::string longText = le32(70000) + std::string(70000, 'x');
    struct Case {
        const char* name;
        std::function<void(Parts&)> damage;
        const char* warning;  // besides the load's own; empty: none
    };
    // The grid cases aim at the multiplication. 1025 * 1024 is just over the cap of 1024 * 1024;
    // 65536 * 65536 wraps to 0 in 32 bits; 0x10001 * 0xFFFF is 0xFFFFFFFF, which is -1 when
    // signed. A grid exactly at the cap fails because the file has too few bytes for that many
    // tiles.
    const Case cases[] = {
        {"carried entities", [&](Parts& p) { p.carried = huge; }, "damaged count of carried entities"},
        {"a carried entity of 70,000 bytes", [&](Parts& p) { p.carried = le32(1) + longText; }, ""},
        {"a current mission of 70,000 bytes", [&](Parts& p) { p.mission = longText; }, ""},
        {"variables", [&](Parts& p) { p.vars = tag("varTableHeader", 1) + huge + le32(0); }, ""},
        {"tiles above the cap", [](Parts& p) { p.grid = le32(1025) + le32(1024); }, "damaged count of tiles"},
        {"tiles past 32 bits", [](Parts& p) { p.grid = le32(65536) + le32(65536); }, "damaged count of tiles"},
        {"tiles past 32 bits, odd", [](Parts& p) { p.grid = le32(0x10001) + le32(0xFFFF); }, "damaged count of tiles"},
        {"tiles at the cap, few bytes", [](Parts& p) { p.grid = le32(1024) + le32(1024); }, "damaged count of tiles"},
        {"tile per-force values",
         [&](Parts& p) { p.tiles = tileRecord(0, huge + values({}) + values({})); },
         "damaged count of tile per-force values"},
        {"tile per-special values",
         [&](Parts& p) { p.tiles = tileRecord(0, values({}) + huge + values({})); },
         "damaged count of tile per-special values"},
        {"tile per-landscape values",
         [&](Parts& p) { p.tiles = tileRecord(0, values({}) + values({}) + huge); },
         "damaged count of tile per-landscape values"},
        {"core missions", [&](Parts& p) { p.cores = huge; }, "damaged count of core missions"},
        {"special missions", [&](Parts& p) { p.specials = huge; }, "damaged count of special missions"},
        {"random forces", [&](Parts& p) { p.forces = huge; }, "damaged count of random forces"},
        {"force members",
         [&](Parts& p) { p.forces = le32(1) + forceRecord(str("R") + str("bad") + le32(0) + le32(1) + huge); },
         "damaged count of force members"},
        {"force weights",
         [&](Parts& p) {
             // No members and then a huge weight count: the weights carry a count of their own, so
             // it needs a check separate from the members' one.
             p.forces = le32(1) + forceRecord(str("R") + str("bad") + le32(0) + le32(1) + le32(0) + huge);
         },
         "damaged count of force weights"},
        {"landscapes", [&](Parts& p) { p.landscapes = huge; }, "damaged count of landscapes"},
        {"a picture flag without a picture", [](Parts& p) { p.picture = std::string(1, '\1'); }, ""},
        {"a tile picture flag without a picture",
         [](Parts& p) { p.tiles = p.tiles.substr(0, p.tiles.size() - 1) + '\1'; },
         ""},
        {"current mission /etc/passwd", [](Parts& p) { p.mission = str("/etc/passwd"); },
         "campaign: bad file name /etc/passwd"},
        {"core mission ../x", [](Parts& p) { p.cores = le32(1) + missionRecord("../x"); },
         "campaign: bad file name ../x"},
        {"special mission c:/x",
         [](Parts& p) {
             // The writer lets this name through, so it reaches the file and it is the reader that
             // turns it down.
             SpecialMission m;
             m.missionFile = "c:/x";
             p.specials = le32(1) + estream_test::written(m);
         },
         "campaign: bad file name c:/x"},
        {"force member /etc/passwd",
         [](Parts& p) {
             // Counts and weight are in order here, which leaves the member's file name as the one
             // thing to object to.
             p.forces = le32(1) + forceRecord(str("R") + str("bad") + le32(0) + le32(1) + le32(1) +
                                              str("/etc/passwd") + values({1}));
         },
         "campaign: bad file name /etc/passwd"},
    };
    // Undamaged, the parts load.
    writeData("campaigns/damaged.cam", smallParts().bytes());
    ASSERT_TRUE(campaign.load(String("campaigns/damaged.cam")));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Parts p = smallParts();
        k.damage(p);
        writeData("campaigns/damaged.cam", p.bytes());
        // Filled again in each round, so the empty lists checked below show that the failed load
        // cleared them.
        fillSmall(campaign);
        campaign.currentMission = "missions/before.mis";
        WarningCapture warnings;
        bool loaded;
        size_t largest;
        {
            // The probe lives in a block around the load alone, so largest is the load's own
            // biggest allocation and not one from building the test data. It must stay under 256
            // KiB whatever the counts claim.
            AllocationProbe probe(size_t(4) << 20);
            loaded = campaign.load(String("campaigns/damaged.cam"));
            largest = probe.largest();
        }
        EXPECT_FALSE(loaded);
        EXPECT_LT(largest, size_t(256) << 10);
        EXPECT_TRUE(warnings.saw("Failed to read campaign file (campaigns/damaged.cam)")) << warnings.text();
        // An empty string marks cases in which just the load's general warning is required.
        if (*k.warning) {
            EXPECT_TRUE(warnings.saw(k.warning)) << warnings.text();
        }
        EXPECT_TRUE(campaign.hasNoCoreMissions());
        EXPECT_TRUE(campaign.carriedEntities.empty());
        EXPECT_TRUE(campaign.tiles.empty());
        EXPECT_TRUE(campaign.randomForces.empty());
        EXPECT_TRUE(campaign.landscapes.empty());
        EXPECT_FALSE(campaign.mapPicture);
        EXPECT_EQ(campaign.currentMission, String("missions/before.mis"));

        // From a file that claims 2 GiB (or cannot tell), the counts pass and
        // the data runs out: still nothing large is made.
        for (int32_t claimed : {INT32_MAX, -1}) {
            SCOPED_TRACE(claimed);
            Campaign c;
            // The file is created in place and adopted by the stream, so there is no release()
            // here.
            BIStream in(new DeclaredSizeFile(p.bytes(), claimed), Stream::Attach::adopt);
            AllocationProbe probe(size_t(16) << 20);
            EXPECT_FALSE(c.read(in));
            // With a believable declared size the count check cannot help, so this limit requires
            // the lists to grow with the data that arrives and not with the count.
            EXPECT_LT(probe.largest(), size_t(256) << 10);
        }
    }
}

TEST_F(CampaignTest, AFileCutAnywhereReadsNothing) {
    Campaign c;
    fillFull(c);
    const std::string bytes = fileOf(c);
    // The whole file is read first, so each failure in the loop comes from the cut and not from
    // the contents.
    ASSERT_TRUE(readBytes(c, bytes));
    WarningCapture quiet;
    // Takes each shorter length, from nothing up to all but the last byte. The full campaign
    // matters here because the cuts then also fall inside pictures, carried entities and value
    // lists.
    for (size_t n = 0; n < bytes.size(); ++n) {
        // A new campaign for each length, so nothing left by an earlier cut can hide or cause a
        // failure.
        Campaign d;
        d.currentMission = "missions/before.mis";
        ASSERT_FALSE(readBytes(d, bytes.substr(0, n))) << n;
        ASSERT_TRUE(d.coreMissions.empty() && d.tiles.empty() && d.carriedEntities.empty() && !d.mapPicture) << n;
        ASSERT_EQ(d.currentMission, String("missions/before.mis")) << n;
    }
}

// ---------------------------------------------------------------------------
// The text source

const char importText[] =
    "cores = { \"missions/m.mis;Name;400;visited\" \"missions/n.mis;N;1;Covered\" \"a;b;c\"\n"
    "          \"../x;Escape;50;uncovered\" \"missions/o.mis;O;abc;uncovered\" }\n"
    "specials = { \"missions/s.mis;S;100;true;false\" \"missions/t.mis;T;3;false\"\n"
    "             \"missions/u.mis;U;20;no;yes\" }\n"
    "landscapes = { desert hills }\n"
    "randoms = { { \"raiders;evil;1;3\" \"entities/a.ent;5\" \"entities/b.ent;0\" \"entities/c.ent;2;9\"\n"
    "              \"entities/d.ent;-1\" \"entities/e.ent;x\" \"/etc/passwd;4\" \"entities/f.ent;2\" }\n"
    "            { \"empty;bad;-1;3\" \"entities/g.ent;4\" }\n"
    "            { \"dogs;critter;0;1\" }\n"
    "            { \"short;good;1\" \"entities/h.ent;1\" } }\n";

// Imports a text in which good and bad entries are mixed and checks that a bad one is dropped or
// blanked with the rest intact. The campaign starts with old missions and tiles, to show that the
// lists are replaced and not added to.
TEST_F(CampaignTest, ImportBuildsTheListsFromText) {
    writeData("campaigns/demo.txt", importText);
    campaign.rows = 2;
    campaign.columns = 1;
    campaign.rebuildTiles();
    campaign.tiles[1].state = 2;
    // Six values and one value fit none of the imported lists, so the tile has to be resized as
    // well as cleared.
    campaign.tiles[1].forceValues = {4, 4, 4, 4, 4, 4};
    campaign.tiles[1].landscapeValues = {9};
    // These two blank missions must disappear: the counts of 3 and 2 below leave no room for them.
    campaign.coreMissions.emplace_back();
    campaign.specialMissions.emplace_back();
    WarningCapture warnings;
    ASSERT_TRUE(campaign.importText(String("campaigns/demo.txt")));

    ASSERT_EQ(campaign.coreMissions.size(), 3u);
    const CoreMission& m = campaign.coreMissions[0];
    EXPECT_EQ(m.missionFile, String("missions/m.mis"));
    EXPECT_EQ(m.name, String("Name"));
    // The text says 400; radii are held between 5 and 250, so the second mission's 1 becomes 5.
    EXPECT_EQ(m.radius, 250);
    EXPECT_EQ(m.state, 2);
    // The first imported core mission becomes the one to play.
    EXPECT_EQ(campaign.currentMission, String("missions/m.mis"));
    EXPECT_EQ(campaign.coreMissions[1].radius, 5);
    EXPECT_EQ(campaign.coreMissions[1].state, 0);  // "Covered" is not "covered"
    EXPECT_EQ(campaign.coreMissions[2].radius, 5);  // no number
    EXPECT_EQ(campaign.coreMissions[2].state, 1);
    // "a;b;c" has three fields where four are needed. It is dropped, as is the entry that points
    // outside the data folder, which leaves three of five.
    EXPECT_TRUE(warnings.saw("bad core mission format"));
    EXPECT_TRUE(warnings.saw("campaign: bad file name ../x"));

    ASSERT_EQ(campaign.specialMissions.size(), 2u);
    EXPECT_EQ(campaign.specialMissions[0].radius, 100);
    EXPECT_TRUE(campaign.specialMissions[0].shouldMorph);
    EXPECT_FALSE(campaign.specialMissions[0].onceOnly);
    EXPECT_EQ(campaign.specialMissions[1].missionFile, String("missions/u.mis"));
    // The text says "no" here and the flag still comes out true; of the words in this text,
    // "false" alone turns a flag off.
    EXPECT_TRUE(campaign.specialMissions[1].shouldMorph);
    EXPECT_TRUE(campaign.specialMissions[1].onceOnly);
    // missions/t.mis has four fields instead of five, so the second entry in the list is
    // missions/u.mis.
    EXPECT_TRUE(warnings.saw("bad special mission format"));

    EXPECT_EQ(campaign.landscapes, (std::vector<String>{String("desert"), String("hills")}));

    // Four blocks give four forces, the two bad ones included. They stay as blank entries, so the
    // positions of the others do not move.
    ASSERT_EQ(campaign.randomForces.size(), 4u);
    const RandomForce& raiders = campaign.randomForces[0];
    EXPECT_EQ(raiders.name, String("raiders"));
    EXPECT_EQ(raiders.alignment, String("evil"));
    // An unknown alignment is kept as written and draws a warning; it does not cost the force its
    // place.
    EXPECT_TRUE(warnings.saw("random.txt: do not recognise evil as an alignment type"));
    EXPECT_EQ(raiders.minCount, 1);
    EXPECT_EQ(raiders.maxCount, 3);
    // Two of seven members remain. Weights of 0, -1 and x are refused, as are the entry with a
    // third field and the absolute path. Files and weights are dropped together, so the two lists
    // stay in step.
    EXPECT_EQ(raiders.memberFiles, (std::vector<String>{String("entities/a.ent"), String("entities/f.ent")}));
    EXPECT_EQ(raiders.memberWeights, (std::vector<int32_t>{5, 2}));
    // The force at 1 has a lowest count of -1, and the one at 3 has three fields in its heading
    // instead of four.
    for (size_t i : {size_t(1), size_t(3)}) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(campaign.randomForces[i].name.isEmpty());
        EXPECT_TRUE(campaign.randomForces[i].memberFiles.empty());
    }
    // A force with no members and a lowest count of 0 is accepted, and it keeps index 2 because
    // the blank force ahead of it still counts.
    EXPECT_EQ(campaign.randomForces[2].name, String("dogs"));
    EXPECT_EQ(campaign.findRandomTable(String("dogs")), 2);

    // The tiles follow the new lists, zeroed; their states stay.
    for (const CampaignTile& t : campaign.tiles) {
        // Four values for four forces, blank ones included, so that a force's index also finds its
        // value in a tile.
        EXPECT_EQ(t.forceValues, std::vector<int32_t>(4, 0));
        EXPECT_EQ(t.specialValues, std::vector<int32_t>(2, 0));
        EXPECT_EQ(t.landscapeValues, std::vector<int32_t>(2, 0));
    }
    EXPECT_EQ(campaign.tiles[1].state, 2);
}

// The file is looked for before anything is cleared, so the missions, forces, landscapes and the
// mission to play all survive a wrong path.
TEST_F(CampaignTest, ImportFromAMissingFileChangesNothing) {
    fillSmall(campaign);
    WarningCapture warnings;
    EXPECT_FALSE(campaign.importText(String("campaigns/none.txt")));
    EXPECT_TRUE(warnings.saw("Couldnt find file"));
    EXPECT_EQ(campaign.coreMissions.size(), 1u);
    EXPECT_EQ(campaign.randomForces.size(), 1u);
    EXPECT_EQ(campaign.landscapes.size(), 1u);
    EXPECT_EQ(campaign.currentMission, String("missions/a.mis"));
}

}  // namespace
