// The campaign's data and operations: reset, the grid, the mission records,
// carried entities, the step to the next mission and the variables.
#include <gtest/gtest.h>

#include <functional>

#include "campaign_test_kit.h"
#include "model/entity/link_hack.h"

namespace {

using namespace campaign_test;

// ---------------------------------------------------------------------------
// The model

TEST_F(CampaignTest, ResetReturnsToTheEmptyCampaignAndKeepsTheCurrentMission) {
    Campaign c;
    // The reference count shows who still holds the file: 1 for this local pointer, 2 once the
    // list shares it, and 1 again after the reset has dropped the list's share.
    RefPtr<File> carried(new StringFile(String("image")));
    c.currentMission = "m2.mis";
    c.encounters.push_back(String("Raiders"));
    c.firstInteger = 3;
    c.secondInteger = 4;
    c.gameClock = 123456789;
    c.vars.set(String("door"), String("open"));
    c.carriedEntities.push_back(carried);
    EXPECT_EQ(carried->refCount(), 2);
    // The values set from here on differ from what reset leaves, so a field that reset skipped
    // would fail its check below.
    c.mapIntegers[0] = 5;
    c.mapIntegers[1] = 6;
    c.mapFloats[0] = 1.0f;
    c.mapFloats[1] = 2.0f;
    c.furtherInteger = 9;
    c.mapPicture = mapPicture(4, 3);
    c.randomForces.push_back(force("Raiders", "bad", 1, 2, {{"entities/a.ent", 1}}));
    c.coreMissions.emplace_back();
    c.specialMissions.emplace_back();
    c.landscapes.push_back(String("desert"));
    // rebuildTiles sizes the grid from rows and columns, so both are set first. 2 x 2 gives four
    // tiles, which makes tiles[1] a valid index.
    c.rows = 2;
    c.columns = 2;
    c.rebuildTiles();
    c.tiles[1].picture = tilePicture(3, 2, 1);

    c.reset();
    EXPECT_EQ(carried->refCount(), 1);  // released
    EXPECT_EQ(c.currentMission, String("m2.mis"));
    EXPECT_EQ(c.gameClock, 0u);
    EXPECT_EQ(c.firstInteger, 0);
    EXPECT_EQ(c.secondInteger, 0);
    EXPECT_EQ(c.mapIntegers[0], 0);
    EXPECT_EQ(c.mapIntegers[1], 0);
    // Reset does not simply zero the campaign: the two floats go back to 50 and furtherInteger to
    // 75, while the integers beside them go back to 0.
    EXPECT_EQ(c.mapFloats[0], 50.0f);
    EXPECT_EQ(c.mapFloats[1], 50.0f);
    EXPECT_EQ(c.furtherInteger, 75);
    EXPECT_EQ(c.rows, 0u);
    EXPECT_EQ(c.columns, 0u);
    EXPECT_TRUE(c.tiles.empty());
    EXPECT_FALSE(c.mapPicture);
    EXPECT_TRUE(c.vars.varNames.empty());
    EXPECT_TRUE(c.carriedEntities.empty());
    EXPECT_TRUE(c.encounters.empty());
    EXPECT_TRUE(c.coreMissions.empty());
    EXPECT_TRUE(c.specialMissions.empty());
    EXPECT_TRUE(c.randomForces.empty());
    EXPECT_TRUE(c.landscapes.empty());
}

TEST_F(CampaignTest, AFreshCampaignAnswersNo) {
    Campaign c;
    EXPECT_TRUE(c.hasNoCoreMissions());
    EXPECT_FALSE(c.hasEncounters());
    EXPECT_FALSE(c.hasCurrentMission());
    EXPECT_EQ(c.findCoreMission(String("Unknown")), nullptr);
    // With no forces the empty name is simply not found, and the answer is -1 rather than index 0.
    EXPECT_EQ(c.findRandomTable(String("")), -1);
    // With no rows and no columns even (0, 0) lies outside the grid. getTileState has to answer 0
    // there without indexing the empty tile list.
    for (int32_t r = -1; r <= 1; ++r)
        for (int32_t col = -1; col <= 1; ++col) EXPECT_EQ(c.getTileState(r, col), 0);
}

TEST_F(CampaignTest, SearchesAnswerTheFirstExactName) {
    Campaign c;
    // The repeated name sits at indices 1 and 2, so a search that kept the last match would answer
    // 2 instead of 1.
    for (const char* n : {"Rats", "Raiders", "Raiders"}) c.randomForces.push_back(force(n, "bad", 0, 1, {}));
    for (const char* n : {"Town", "Mine", "Mine"}) {
        c.coreMissions.emplace_back();
        c.coreMissions.back().name = n;
    }
    EXPECT_EQ(c.findRandomTable(String("Raiders")), 1);
    EXPECT_EQ(c.findRandomTable(String("raiders")), -1);
    // The answer is a pointer into the vector, compared by address. It holds only while the list
    // does not grow, because a reallocation moves the records.
    EXPECT_EQ(c.findCoreMission(String("Mine")), &c.coreMissions[1]);
    EXPECT_EQ(c.findCoreMission(String("mine")), nullptr);
    // Whatever no-case scope the caller has open.
    StringNoCase noCase;
    // noCase stays alive to the end of the test. If the searches followed that scope, these names
    // would match the entries at index 1.
    EXPECT_EQ(c.findRandomTable(String("RAIDERS")), -1);
    EXPECT_EQ(c.findCoreMission(String("MINE")), nullptr);
}

// ---------------------------------------------------------------------------
// The grid

// A 3 x 3 grid, all covered, with one force, two specials and a landscape.
Campaign& grid(Campaign& c) {
    // The lists are filled before rebuildTiles because each tile gets one value per list entry:
    // here one force value, two special values and one landscape value.
    c.randomForces.push_back(force("Rats", "critter", 0, 1, {}));
    c.specialMissions.resize(2);
    c.landscapes.push_back(String("hills"));
    c.rows = 3;
    c.columns = 3;
    c.rebuildTiles();
    return c;
}

// Writes the nine states as digits, row by row with a slash between rows, so a whole grid can be
// compared with one literal. The size is fixed at 3 x 3 to match grid().
std::string states(const Campaign& c) {
    std::string s;
    for (int32_t r = 0; r < 3; ++r) {
        // Adding to '0' gives a digit only for 0 to 9, which is enough because a state stays
        // within 0 to 2.
        for (int32_t col = 0; col < 3; ++col) s += char('0' + c.getTileState(r, col));
        if (r < 2) s += '/';
    }
    return s;
}

TEST_F(CampaignTest, TileOperations) {
    struct Case {
        const char* name;
        // Receives a campaign fresh from grid(), so every tile starts covered (0) and the expected
        // string shows the effect of these calls alone.
        std::function<void(Campaign&)> act;
        const char* states;  // rows 0, 1, 2 (each column 0, 1, 2)
    };
    const Case cases[] = {
        {"visit a corner", [](Campaign& c) { c.visitTile(0, 0); }, "210/110/000"},
        {"visit the middle", [](Campaign& c) { c.visitTile(1, 1); }, "111/121/111"},
        {"a visited neighbour stays visited",
         [](Campaign& c) {
             // A visit raises covered neighbours to 1 but must not lower a tile that is already 2.
             // Row 1 therefore reads 210, where the plain corner visit gives 110.
             c.setTileState(1, 0, 2);
             c.visitTile(0, 0);
         },
         "210/210/000"},
        {"set above the range", [](Campaign& c) { c.setTileState(2, 1, 7); }, "000/000/020"},
        {"set below the range",
         [](Campaign& c) {
             // Starting from 1 makes the clamp visible: -3 has to bring the tile down to 0. On a
             // covered tile an ignored call would look the same.
             c.setTileState(2, 1, 1);
             c.setTileState(2, 1, -3);
         },
         "000/000/000"},
        {"step down from covered", [](Campaign& c) { c.stepTileState(0, 2, false); }, "000/000/000"},
        {"step up twice then once more",
         [](Campaign& c) {
             // The steps go 0 to 1 to 2, and the third is held at 2.
             for (int i = 0; i < 3; ++i) c.stepTileState(0, 2, true);
         },
         "002/000/000"},
        {"step down from visited",
         [](Campaign& c) {
             c.setTileState(1, 2, 2);
             c.stepTileState(1, 2, false);
         },
         "000/001/000"},
        {"uncover leaves a visited tile",
         [](Campaign& c) {
             // Uncovering only lifts a covered tile to 1. The tile at (0, 1) keeps its 2 while (0,
             // 0) goes from 0 to 1, which gives 120 in the first row.
             c.setTileState(0, 1, 2);
             c.uncoverTile(0, 1);
             c.uncoverTile(0, 0);
         },
         "120/000/000"},
        {"outside the grid changes nothing",
         [](Campaign& c) {
             c.setTileState(-1, 0, 2);
             c.setTileState(3, 0, 2);
             // Row and column need separate bounds checks. In a flat list stored row by row, (0,
             // 3) would be index 3, which is the real tile (1, 0).
             c.setTileState(0, 3, 2);
             c.stepTileState(0, -1, true);
             c.uncoverTile(INT32_MAX, 0);
             // A visit reaches its neighbours even when its own tile is outside. From (-5, -5)
             // none of them is on the grid, whereas (-1, 1) in the next case touches row 0 and
             // uncovers its three tiles.
             c.visitTile(-5, -5);
             // One step past INT32_MAX does not fit in an int32_t, so the walk over the neighbours
             // must neither overflow nor come back onto the grid.
             c.visitTile(INT32_MAX, INT32_MAX);
         },
         "000/000/000"},
        {"visiting just outside uncovers the edge", [](Campaign& c) { c.visitTile(-1, 1); }, "111/000/000"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Campaign c;
        grid(c);
        k.act(c);
        EXPECT_EQ(states(c), k.states);
        // Reads just above and just below the grid still answer 0, whatever the case did.
        EXPECT_EQ(c.getTileState(-1, 0), 0);
        EXPECT_EQ(c.getTileState(3, 0), 0);
    }
}

TEST_F(CampaignTest, RebuildSizesEveryTileToTheLists) {
    Campaign c;
    grid(c);
    // One tile is given a state, a value and a picture, so that a rebuild which only resized the
    // lists and kept old contents would be caught.
    c.tiles[4].state = 2;
    c.tiles[4].forceValues[0] = 9;
    c.tiles[4].picture = tilePicture(2, 2, 3);
    c.mapPicture = mapPicture(2, 2);
    // A second force means each tile needs two force values. The lists change without touching the
    // tiles, so rebuildTiles has to be called afterwards.
    c.randomForces.push_back(force("Dogs", "critter", 0, 1, {}));
    c.rebuildTiles();
    ASSERT_EQ(c.tiles.size(), 9u);
    // Rebuilding drops the map picture as well as the tile pictures.
    EXPECT_FALSE(c.mapPicture);
    for (const CampaignTile& t : c.tiles) {
        EXPECT_EQ(t.state, 0);
        EXPECT_EQ(t.forceValues, std::vector<int32_t>(2, 0));
        EXPECT_EQ(t.specialValues, std::vector<int32_t>(2, 0));
        EXPECT_EQ(t.landscapeValues, std::vector<int32_t>(1, 0));
        EXPECT_FALSE(t.picture);
    }
}

TEST_F(CampaignTest, RemovingMissionsKeepsTheOthersInOrder) {
    Campaign c;
    for (const char* n : {"A", "B", "C"}) {
        c.coreMissions.emplace_back();
        c.coreMissions.back().name = n;
        c.specialMissions.emplace_back();
        c.specialMissions.back().name = n;
    }
    c.rows = 1;
    c.columns = 2;
    c.rebuildTiles();
    // The value at index i belongs to specialMissions[i]. Removing B at index 1 must therefore
    // also take the 20 out of each tile, or C would inherit B's value.
    for (CampaignTile& t : c.tiles) t.specialValues = {10, 20, 30};
    // The removal works on each tile's own length: here index 1 is the last entry, and {10} is
    // left.
    c.tiles[1].specialValues = {10, 20};  // a short list from a file

    // The argument points into the list itself. After the removal the later records have moved
    // down, so the same address now holds C and must not be taken for B.
    c.removeSpecialMission(&c.specialMissions[1]);
    ASSERT_EQ(c.specialMissions.size(), 2u);
    EXPECT_EQ(c.specialMissions[0].name, String("A"));
    EXPECT_EQ(c.specialMissions[1].name, String("C"));
    EXPECT_EQ(c.tiles[0].specialValues, (std::vector<int32_t>{10, 30}));
    EXPECT_EQ(c.tiles[1].specialValues, (std::vector<int32_t>{10}));

    c.removeCoreMission(&c.coreMissions[0]);
    ASSERT_EQ(c.coreMissions.size(), 2u);
    EXPECT_EQ(c.coreMissions[0].name, String("B"));
    EXPECT_EQ(c.coreMissions[1].name, String("C"));

    // Neither record is an element of the campaign's lists, so both calls find nothing to remove
    // and the sizes stay at 2.
    CoreMission stranger;
    SpecialMission other;
    c.removeCoreMission(&stranger);
    c.removeSpecialMission(&other);
    EXPECT_EQ(c.coreMissions.size(), 2u);
    EXPECT_EQ(c.specialMissions.size(), 2u);
}

// ---------------------------------------------------------------------------
// Mission records

TEST_F(CampaignTest, CoreMissionStateReadsOnlyTheExactNames) {
    // Three outcomes are told apart: an exact name sets its state, any other text leaves the state
    // as it was, and a record without the key gives the default 0.
    struct Case {
        const char* stored;  // null: no "State" key
        int32_t before;
        int32_t after;
    };
    const Case cases[] = {
        {"Visited", 1, 2}, {"UnCovered", 0, 1}, {"Covered", 2, 0},  {"visited", 1, 1},
        {"VISITED", 0, 0}, {"Uncovered", 2, 2}, {"", 1, 1},         {nullptr, 2, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.stored ? k.stored : "(no key)");
        // Without a State key the text still has to be non-empty, so that the Name field differs
        // from its default and gets written.
        String text = k.stored ? String(k.stored) : String("Covered");
        estream_test::Schema record([&](EntityStream& s) {
            s.fieldText("Name", &text, String(), ClassField);  // something to write
            // The default "x" matches none of the stored texts. A field equal to its default is
            // not written, so this makes sure the key is present even for the empty text.
            if (k.stored) s.fieldChoice("State", &text, String("x"), {}, 0, ClassField);
        });
        CoreMission m;
        m.state = k.before;
        ASSERT_TRUE(estream_test::readFrom(m, estream_test::written(record)));
        EXPECT_EQ(m.state, k.after);
    }
}

TEST_F(CampaignTest, MissionRecordsKeepTheSchemaDefaults) {
    const CoreMission fresh;
    EXPECT_EQ(fresh.name, String("Unknown"));
    EXPECT_EQ(fresh.radius, 50);
    EXPECT_EQ(fresh.colour, Vec3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(fresh.state, 0);
    const SpecialMission special;
    EXPECT_FALSE(special.shouldMorph);
    EXPECT_TRUE(special.onceOnly);

    // A record left at its defaults stores no field, and gives the defaults
    // back to whatever reads it.
    SpecialMission plain;
    const std::string bytes = estream_test::written(plain);
    SpecialMission changed;
    changed.name = "Other";
    changed.x = changed.y = 4;
    changed.radius = 7;
    changed.colour = Vec3(1.0f, 0.0f, 0.0f);
    changed.missionFile = "missions/x.mis";
    changed.shouldMorph = true;
    changed.onceOnly = false;
    // Reading has to put defaults into fields the record does not mention, not just skip them:
    // radius goes from 7 back to 50 and onceOnly from false back to true.
    ASSERT_TRUE(estream_test::readFrom(changed, bytes));
    EXPECT_EQ(changed.name, String("Unknown"));
    EXPECT_EQ(changed.x, 0);
    EXPECT_EQ(changed.radius, 50);
    EXPECT_EQ(changed.colour, Vec3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(changed.missionFile, String());
    EXPECT_FALSE(changed.shouldMorph);
    EXPECT_TRUE(changed.onceOnly);

    // Every key, under its name and kind, in the schema's order.
    CoreMission full;
    // Every field gets a value other than its default, since a default would be left out of the
    // record and its key would be absent from the list below.
    full.name = "Mine";
    full.x = 1;
    full.y = 2;
    full.colour = Vec3(0.5f, 0.5f, 0.5f);
    full.radius = 60;
    full.missionFile = "missions/mine.mis";
    full.state = 1;
    std::vector<std::pair<std::string, int32_t>> keys;
    for (const estream_test::Key& k : estream_test::parse(estream_test::written(full)))
        keys.emplace_back(k.name, k.kind);
    const std::vector<std::pair<std::string, int32_t>> want = {
        {"Name", KindText},   {"Loc x", KindInt},         {"Loc y", KindInt},     {"Color", KindColour},
        {"Radius", KindInt},  {"MissionFile", KindMissionFile}, {"State", KindChoice}, {"esbin", KindStruct}};
    // Comparing whole vectors checks names, kinds and order together, and also fails on an extra
    // or absent key.
    EXPECT_EQ(keys, want);
    CoreMission back;
    ASSERT_TRUE(estream_test::readFrom(back, estream_test::written(full)));
    EXPECT_EQ(back.name, full.name);
    EXPECT_EQ(back.y, 2);
    EXPECT_EQ(back.missionFile, full.missionFile);
    EXPECT_EQ(back.state, 1);
}

// ---------------------------------------------------------------------------
// Carried entities

class StoreEntity : public CampaignTest {
protected:
    static std::string imageOf(const RefPtr<File>& f) {
        // The cast is unchecked and relies on storeEntity having put a StringFile in the list.
        // Another kind of File there would make it undefined behaviour.
        return bytesOf(static_cast<StringFile*>(f.get())->str());
    }
    std::string saved(EntityHandle h) {
        // This function owns the reference the new file starts with and gives it back with
        // release() below. The inner scope ends the stream before the bytes are read.
        auto* file = new StringFile;
        {
            BOStream out(file);
            EXPECT_TRUE(EntityRegistry::saveEntityFile(out, h));
        }
        std::string bytes = bytesOf(file->str());
        file->release();
        return bytes;
    }
};

TEST_F(StoreEntity, AStoredActorLeavesTheWorld) {
    WarningCapture quiet;  // an actor without the rules' tables warns
    Entity* actor = entityRegistry().create(String("Actor"), true);
    ASSERT_NE(actor, nullptr);
    ASSERT_TRUE(actor->isActor());
    actor->displayName = "Rex";
    actor->tagName = "hero";
    const EntityHandle h = actor->selfHandle;
    // The comparison bytes have to be taken now, because after storeEntity the handle no longer
    // leads to the actor.
    const std::string before = saved(h);

    campaign.storeEntity(h);
    ASSERT_EQ(campaign.carriedEntities.size(), 1u);
    EXPECT_EQ(imageOf(campaign.carriedEntities[0]), before);
    EntityHandle stale = h;
    // A stale handle resolves to the world's nullEntity, not to a null pointer.
    EXPECT_EQ(world.entityFromHandle(stale), world.nullEntity);
    std::vector<EntityHandle> tagged;
    // The actor must be gone from the lookup by tag name as well as from the lookup by handle.
    world.findByName(String("hero"), tagged);
    EXPECT_TRUE(tagged.empty());

    // Stale now: nothing more is appended.
    campaign.storeEntity(h);
    campaign.storeEntity(EntityHandle());
    EXPECT_EQ(campaign.carriedEntities.size(), 1u);

    BIStream in(campaign.carriedEntities[0].get());
    // The original is out of the world, so the names checked below can only have come from the
    // stored bytes.
    EntityHandle back = EntityRegistry::createFromStream(in);
    Entity* e = world.entityFromHandle(back);
    ASSERT_TRUE(e->isActor());
    EXPECT_EQ(e->displayName, String("Rex"));
    EXPECT_EQ(e->tagName, String("hero"));
}

TEST_F(StoreEntity, AStoredImageLoadsBackIntoAnEqualEntity) {
    auto* e = static_cast<LinkHack*>(LinkHack::classType.create(true));
    ASSERT_NE(e, nullptr);
    e->test = 77;
    e->sttest = "carried";
    e->ctest = Vec3(0.1f, 0.2f, 0.3f);
    e->structTest.test = 5;
    const std::string before = saved(e->selfHandle);
    campaign.storeEntity(e->selfHandle);
    // After this flush the original is gone and e must not be used again. Everything below works
    // from the stored file.
    world.flushDeletes();
    EXPECT_EQ(world.liveEntityCount(), 0);
    ASSERT_EQ(campaign.carriedEntities.size(), 1u);

    BIStream in(campaign.carriedEntities[0].get());
    const EntityHandle back = EntityRegistry::createFromStream(in);
    ASSERT_FALSE(back.isNull());
    EntityHandle b = back;
    // The cast gives null if the stream produced another class, so this also checks that the class
    // itself was restored.
    auto* loaded = dynamic_cast<LinkHack*>(world.entityFromHandle(b));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->test, 77);
    EXPECT_EQ(loaded->structTest.test, 5);
    // Saving the loaded entity again must give the same bytes, which also covers saved fields that
    // are not checked one by one above.
    EXPECT_EQ(saved(back), before);
}

TEST_F(StoreEntity, AnEntityThatCannotBeWrittenStays) {
    // A plain entity has no class of its own to be saved as.
    world_test::TestEntity* e = world_test::make();
    ASSERT_NE(e, nullptr);
    WarningCapture warnings;
    campaign.storeEntity(e->selfHandle);
    EXPECT_TRUE(campaign.carriedEntities.empty());
    // The entity may be removed only once its image has been written. Here the write fails, so it
    // stays alive and its handle still resolves.
    EXPECT_FALSE(e->deleted);
    EntityHandle h = e->selfHandle;
    EXPECT_EQ(world.entityFromHandle(h), e);
}

TEST_F(StoreEntity, ClearingReleasesEveryFile) {
    RefPtr<File> kept(new StringFile(String("x")));
    campaign.carriedEntities.push_back(kept);
    for (int i = 0; i < 2; ++i) {
        Entity* actor = entityRegistry().create(String("Actor"), true);
        ASSERT_NE(actor, nullptr);
        campaign.storeEntity(actor->selfHandle);
    }
    ASSERT_EQ(campaign.carriedEntities.size(), 3u);
    // Index 1 is the first stored actor, since kept went in first. This copy brings the count to 2
    // and keeps the file alive so that its count can be read after the clear.
    RefPtr<File> stored = campaign.carriedEntities[1];
    EXPECT_EQ(stored->refCount(), 2);
    campaign.clearStoredEntities();
    EXPECT_TRUE(campaign.carriedEntities.empty());
    EXPECT_EQ(stored->refCount(), 1);
    EXPECT_EQ(kept->refCount(), 1);
}

// ---------------------------------------------------------------------------
// The step to the next mission

TEST_F(CampaignTest, NextMission) {
    struct Mission {
        const char* file;
        int32_t state;
    };
    // A current mission that is still set ends the step with true. Otherwise the first mission
    // whose file equals the played one becomes visited (2), and the first mission in list order
    // with state 1 becomes current.
    struct Case {
        const char* name;
        std::vector<Mission> missions;
        const char* current;  // after the game
        const char* played;
        // True has two meanings, told apart by the current mission: still set when the squad was
        // not sent on, empty when no uncovered mission is left.
        bool finished;
        const char* next;     // the current mission afterwards
        std::vector<int32_t> states;
    };
    const Case cases[] = {
        {"the squad was not sent on", {{"a.mis", 2}, {"b.mis", 1}}, "a.mis", "a.mis", true, "a.mis", {2, 1}},
        {"the next uncovered mission", {{"a.mis", 1}, {"b.mis", 1}, {"c.mis", 0}}, "", "a.mis", false, "b.mis",
         {2, 1, 0}},
        {"nothing left uncovered", {{"a.mis", 2}, {"b.mis", 1}, {"c.mis", 0}}, "", "b.mis", true, "", {2, 2, 0}},
        {"a played file that names no mission",
         {{"a.mis", 0}, {"b.mis", 1}, {"c.mis", 1}},
         "",
         "x.mis",
         false,
         "b.mis",
         {0, 1, 1}},
        {"equal files: the first in list order",
         {{"a.mis", 1}, {"a.mis", 1}, {"d.mis", 1}},
         "",
         "a.mis",
         false,
         "a.mis",
         {2, 1, 1}},
        {"names compare exactly", {{"A.mis", 1}}, "", "a.mis", false, "A.mis", {1}},
        {"no core missions", {}, "", "a.mis", true, "", {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Campaign c;
        for (const Mission& m : k.missions) {
            c.coreMissions.emplace_back();
            c.coreMissions.back().missionFile = m.file;
            c.coreMissions.back().state = m.state;
        }
        c.currentMission = k.current;
        EXPECT_EQ(c.nextMission(String(k.played)), k.finished);
        EXPECT_EQ(c.currentMission, String(k.next));
        std::vector<int32_t> states;
        for (const CoreMission& m : c.coreMissions) states.push_back(m.state);
        EXPECT_EQ(states, k.states);
    }
}

TEST_F(CampaignTest, ACampaignPlayedToItsEnd) {
    // A, then B (uncovered by A's script), then nothing: C stays covered.
    Campaign c;
    for (const char* f : {"a.mis", "b.mis", "c.mis"}) {
        c.coreMissions.emplace_back();
        c.coreMissions.back().missionFile = f;
    }
    c.coreMissions[0].state = 2;
    c.coreMissions[1].state = 1;
    EXPECT_FALSE(c.nextMission(String("a.mis")));
    EXPECT_EQ(c.currentMission, String("b.mis"));
    // nextMission left b.mis as the current mission. Without clearing it the next call would
    // answer true for that reason alone, and would say nothing about whether any mission was left.
    c.currentMission = String();  // B's ending sends the squad on
    EXPECT_TRUE(c.nextMission(String("b.mis")));
    EXPECT_EQ(c.coreMissions[1].state, 2);
    // A covered mission is never chosen, so C ends the campaign unplayed.
    EXPECT_EQ(c.coreMissions[2].state, 0);
}

// ---------------------------------------------------------------------------
// Variables

TEST_F(CampaignTest, VariablesOutliveTheWorldsClearButNotAReset) {
    // The campaign and the world each have their own variables. Clearing the world empties its
    // variables and timers, while the campaign's last until its own reset.
    campaign.vars.set(String("bridge"), String("down"));
    world.vars.set(String("door"), String("open"));
    world.timers.start(String("alarm"), 30, true);
    world.clear();
    EXPECT_EQ(campaign.vars.get(String("bridge")), String("down"));
    EXPECT_TRUE(world.vars.varNames.empty());
    EXPECT_TRUE(world.timers.timerNames.empty());
    campaign.reset();
    EXPECT_TRUE(campaign.vars.varNames.empty());
}

}  // namespace
