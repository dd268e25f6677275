// The mission and saved-game file: the version-52 writer and reader, the
// older layouts from the generator in tools/world_file.h, the save state,
// the entity section with its checks, the error texts, progress and safe
// saving.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "model/campaign/campaign.h"
#include "model/entity/entity_registry.h"
#include "model/text/language.h"
#include "tests/model/entity/entity_file_util.h"
#include "model/entity/usable/light.h"
#include "tests/model/world/world_test_kit.h"
#include "model/world/world-file.h"
#include "morvane/core/exception.h"
#include "morvane/gui/status.h"
#include "morvane/image/image_32.h"
#include "morvane/sound/sound_manager.h"
#include "support/failing_close_device.h"
#include "support/locale_fixture.h"
#include "support/unsized_file.h"
#include "support/warning_capture.h"
#include "tools/world_file.h"

namespace {

using world_test::make;
using world_test::place;

// A saveable entity with a value of its own; it counts its post-loads and,
// when it thinks, draws from the World's generator.
class FileCrate : public Entity {
public:
    static entity_file_test::TestType<FileCrate> type;
    int32_t value = 0;
    int32_t postLoads = 0;
    int32_t mapReadyAtPostLoad = -1;
    FileCrate() { className = "FileCrate"; }
    const ClassType& getClassType() const override { return type; }
    void stream(EntityStream& s) override {
        Entity::stream(s);
        s.field("Crate Value", &value, 0, KindInt, 0);
    }
    void postLoad() override {
        Entity::postLoad();
        ++postLoads;
        mapReadyAtPostLoad = theWorld->map.mapReady;
    }
    void think() override {
        value += int32_t(theWorld->randomState.uniform(0.0f, 100.0f));
        nextEngineThink = theWorld->tickTime + 0.07f;
    }
};
inline entity_file_test::TestType<FileCrate> FileCrate::type{"FileCrate", 0};

// Of a class the registry does not know: its record cannot be written.
class Unregistered : public Entity {
public:
    static entity_file_test::TestType<Unregistered> type;
    const ClassType& getClassType() const override { return type; }
};
inline entity_file_test::TestType<Unregistered> Unregistered::type{"Unregistered", 0};

class ProgressLog : public Status {
public:
    void setProgress(int32_t done, int32_t total) override {
        EXPECT_EQ(total, 1000);
        values.push_back(done);
    }
    std::vector<int32_t> values;
};

std::string textOf(const String& s) { return std::string(s.data(), s.length()); }

uint32_t u32InFile(const std::string& b, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The body of a version 50 to 52 file.
std::string bodyOfFile(const std::string& file) {
    const size_t at = 11;
    std::string out(u32InFile(file, at), '\0');
    uLongf size = uLongf(out.size());
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                         reinterpret_cast<const Bytef*>(file.data() + at + 4), uLong(file.size() - at - 4)),
              Z_OK);
    return out;
}

class WorldFileTest : public world_test::WorldTest {
protected:
    WorldFileTest() {
        const char* old = std::getenv("ZEM_USER_DIR");
        if (old) oldUser_ = old;
        hadUser_ = old != nullptr;
        user_ = kit.data.folder / "user";
        std::filesystem::create_directories(user_);
        setenv("ZEM_USER_DIR", user_.c_str(), 1);
        locale_fixture::writeLocale(kit.data, {{"errors/game.txt", errorTexts()}});
        kit.data.write("speech/m.txt", "{l1} = {Hello there}\n");
        client.setServer(new world_test::RecordingServer());
        client.server()->frameCounter = 41;
        client.server()->nextBatchFrame = 43;
    }
    ~WorldFileTest() override {
        if (hadUser_)
            setenv("ZEM_USER_DIR", oldUser_.c_str(), 1);
        else
            unsetenv("ZEM_USER_DIR");
    }

    static locale_fixture::Entries errorTexts() {
        locale_fixture::Entries e;
        for (const char* s : {"Open", "Header", "Body", "Mission", "Manager", "Entities", "Triggers", "Zones", "Players",
                              "Teams", "Timer", "Vars", "Align", "Speech"}) {
            e.emplace_back(std::string("mission_read") + s, std::string(s) + " of <file> at <num>");
            // A saved game's texts name no file: the player never sees a path.
            e.emplace_back(std::string("savegame_read") + s, std::string(s) + " of the saved game at <num>");
        }
        return e;
    }

    // Every section of the World filled with something of its own.
    void fill(World& w, bool withMinimap = true) {
        ASSERT_TRUE(w.map.create(MapBox{0, 0, 0, 512, 0, 512}));
        w.map.getProjection().setOrigin(Vec3(12.5f, 0.0f, 30.25f));
        a = make<FileCrate>("a");
        auto* b = make<FileCrate>("b");
        c = make<FileCrate>("c");
        a->value = 5;
        c->value = 7;
        place(*a, Vec3(10.0f, 0.0f, 10.0f));
        place(*c, Vec3(40.0f, 0.0f, 70.0f));
        EntityHandle hb = b->selfHandle;
        w.deleteEntity(hb);
        w.flushDeletes();  // an empty slot between two entities
        w.zones.clear();
        for (const char* name : {"north", "exit"}) {
            Zone z;
            z.name = name;
            z.boxMax = Vec3(20.0f, 4.0f, 20.0f);
            w.zones.push_back(z);
        }
        w.players.resize(5);
        for (size_t i = 2; i < w.players.size(); ++i) {
            w.players[i].sideName.format("Side %d", int(i));
            w.players[i].team = uint16_t(i);
        }
        w.teams[3].name = "Raiders";
        w.timers.start(String("clock"), 30, true);
        w.vars.set(String("door"), String("open"));
        w.targetRelations[1][2] = -5;
        w.currentRelations[2][1] = 7;
        SpeechNode node;
        node.name = "hello";
        node.nodeKind = 1;
        node.lines[0] = "l1";
        w.speechNodes.push_back(node);
        w.speechFile = "speech/m.txt";
        w.speechNames = {String("Bob")};
        w.speechLists = {{String("hi"), String("bye")}};
        MinimapObjective o;
        o.x = 3;
        o.y = 9;
        o.name = "exit";
        o.active = 1;
        w.objectives = {o, o};
        w.objectives[1].order = 1;
        w.combatants = {a->selfHandle, c->selfHandle};
        w.gameSeconds = 12.5f;
        w.tick = 180;
        w.frames = 200;
        w.seedBase = 77;
        w.randomState.setSeed(0xDEADBEEF);
        w.tickTime = 12.6f;
        w.gameMs = 12600;
        w.realTime = 0;
        w.criticalFailures = 1;
        w.turnIndex = 1;
        w.hourMark = 3600000;
        if (withMinimap) {
            RefPtr<Image32> picture(Image32::create(6, 4));
            for (int32_t y = 0; y < 4; ++y)
                for (int32_t x = 0; x < 6; ++x)
                    picture->writePixel(Point{x, y}, Color{uint8_t(40 * x), uint8_t(60 * y), 90, 255});
            w.minimap.reset(ImageZAR::create(picture.get(), false));
        }
    }

    std::string fileOf(World& w, bool savedGame = false, Status* progress = nullptr) {
        String bytes;
        EXPECT_TRUE(w.buildFile(bytes, progress, savedGame, &client));
        return textOf(bytes);
    }

    bool load(const std::string& bytes, bool savedGame = false, Status* progress = nullptr, bool readAll = true) {
        BIStream in(new StringFile(estream_test::stringOf(bytes)), Stream::Attach::adopt);
        worldSavedGame = savedGame;
        return world.load(in, readAll, progress, savedGame, &client);
    }

    // The message of the load's XMissionRead, or "none".
    std::string loadError(const std::string& bytes, bool savedGame = false) {
        try {
            load(bytes, savedGame);
        } catch (const XMissionRead& e) {
            return textOf(e.what());
        }
        return "none";
    }

    FileCrate* crate(uint16_t index) { return dynamic_cast<FileCrate*>(world.entityTable.at(index).entity); }

    entity_file_test::ScopedClass crateClass{FileCrate::type};
    world_test::ScriptedClient client;
    FileCrate* a = nullptr;
    FileCrate* c = nullptr;
    std::string user_;

private:
    std::string oldUser_;
    bool hadUser_ = false;
};

// ---------------------------------------------------------------------------
// Version 52

TEST_F(WorldFileTest, MissionRoundTripsByteForByte) {
    fill(world);
    const std::string first = fileOf(world);
    ASSERT_EQ(first.substr(0, 11), std::string("<world>\0" "52\0", 11));
    const std::string body = bodyOfFile(first);
    // The generator arranges the writers' sections as the writer does.
    EXPECT_EQ(first, world_file::worldFile(world_file::sectionsOf(world, false, &client), 52, false));
    // After the map, the has-minimap byte and the "<zar>" record.
    const std::string map = world_file::sectionsOf(world, false, &client).map;
    ASSERT_EQ(body.substr(0, map.size()), map);
    EXPECT_EQ(body[map.size()], '\1');
    EXPECT_EQ(body.substr(map.size() + 1, 6), std::string("<zar>\0", 6));

    ASSERT_TRUE(world.save(String("missions/m.msn"), nullptr, false, nullptr));
    world.clear();
    ASSERT_TRUE(world.loadFile(String("missions/m.msn"), true, nullptr, false, nullptr));
    EXPECT_EQ(world.map.mapReady, 1);
    EXPECT_EQ(fileOf(world), first);
    ASSERT_NE(crate(1), nullptr);
    EXPECT_EQ(crate(1)->value, 5);
    EXPECT_EQ(crate(1)->postLoads, 1);
    EXPECT_EQ(crate(1)->mapReadyAtPostLoad, 0);  // set only once the file is read
    EXPECT_EQ(crate(1)->serial, 1);
    EXPECT_EQ(world.entityTable[2].entity, world.nullEntity);
    EXPECT_EQ(crate(3)->value, 7);
    EXPECT_EQ(world.zones.size(), 2u);
    ASSERT_EQ(world.players.size(), 5u);
    EXPECT_EQ(textOf(world.players[4].sideName), "Side 4");
    EXPECT_EQ(textOf(world.teams[3].name), "Raiders");
    EXPECT_EQ(textOf(world.speechTexts.Find(String("l1"))), "Hello there");
    EXPECT_EQ(world.targetRelations[1][2], -5);
    EXPECT_EQ(world.currentRelations[2][1], 7);
    EXPECT_EQ(world.objectives.size(), 2u);
    EXPECT_EQ(textOf(worldFileName), "missions/m.msn");
    EXPECT_FALSE(worldSavedGame);
}

// A filled World cleared holds nothing of its mission. A mission that names
// the speech file ".txt", as a cleared World does and saves, has no speech:
// reading it loads and prints nothing about speech.
TEST_F(WorldFileTest, AClearedWorldKeepsNoMissionAndLoadsNoSpeech) {
    fill(world);
    world.speechFile = ".txt";
    ASSERT_TRUE(world.save(String("missions/quiet.msn"), nullptr, false, nullptr));
    ASSERT_FALSE(world.zones.empty());
    ASSERT_FALSE(world.objectives.empty());
    ASSERT_NE(world.minimap.get(), nullptr);
    WarningCapture warnings;
    world.clear();
    EXPECT_TRUE(world.zones.empty());
    EXPECT_TRUE(world.objectives.empty());
    EXPECT_EQ(world.minimap.get(), nullptr);
    EXPECT_EQ(world.speechFile, String(".txt"));
    ASSERT_TRUE(world.loadFile(String("missions/quiet.msn"), true, nullptr, false, nullptr));
    EXPECT_EQ(world.speechFile, String(".txt"));
    EXPECT_EQ(world.speechTexts.Find(String("l1")), String());
    EXPECT_FALSE(warnings.saw("speech")) << warnings.text();
}

TEST_F(WorldFileTest, MissionWithoutMinimapWritesOneZeroAndReleasesThePicture) {
    fill(world, false);
    const std::string bytes = fileOf(world);
    const std::string body = bodyOfFile(bytes);
    const size_t mapSize = world_file::sectionsOf(world, false, &client).map.size();
    EXPECT_EQ(body[mapSize], '\0');
    EXPECT_EQ(body.substr(mapSize + 1, 14), std::string("<entity_file>\0", 14));
    world.minimap.reset(new ImageZAR());
    load(bytes);
    EXPECT_EQ(world.minimap.get(), nullptr);
    EXPECT_EQ(fileOf(world), bytes);
}

TEST_F(WorldFileTest, EntitySectionLayout) {
    fill(world);
    const std::string s = world_file::written([&](BOStream& o) { EXPECT_TRUE(world.writeEntities(o, nullptr)); });
    BIStream in(new StringFile(estream_test::stringOf(s)), Stream::Attach::adopt);
    TagHeader h;
    h.read(in);
    EXPECT_EQ(textOf(h.tag), "<entity_file>");
    EXPECT_EQ(h.version, 4);
    uint32_t names = 0;
    in >> names;
    ASSERT_EQ(names, entityRegistry().classTypes.size());
    String name;
    for (uint32_t i = 0; i < names; ++i) in >> name;
    EXPECT_EQ(textOf(name), "FileCrate");  // registered last
    uint16_t slots = 0, live = 0, head = 0;
    in >> slots >> live >> head;
    EXPECT_EQ(slots, world.entityTable.size());
    EXPECT_EQ(live, 2);
    EXPECT_EQ(head, world.freeHead);
    EXPECT_EQ(head, 2);  // the freed slot
    uint16_t next = 0, stamp = 0, index = 0;
    in >> next >> stamp >> index;  // slot 1: occupied
    EXPECT_EQ(next, 0);
    EXPECT_EQ(index, names - 1);
    const uint16_t storedNext = world.entityTable[2].nextFree;
    EXPECT_NE(storedNext, 0);
    EXPECT_TRUE(EntityStream::readBinary(*make<FileCrate>("scratch"), in, false));
    in >> next >> stamp >> index;  // slot 2: empty, stamp bumped twice
    EXPECT_EQ(next, storedNext);
    EXPECT_EQ(stamp, 2);
    EXPECT_EQ(index, 0xFFFF);
    // The table's last slot, then the count of slots waiting for a flush:
    // none.
    EXPECT_EQ(s.substr(s.size() - 2), std::string(2, '\0'));

    // A version-3 section, which ends with the table, reads the same table.
    std::string v3 = s.substr(0, s.size() - 2);
    const std::string four = world_file::header("<entity_file>", 4), three = world_file::header("<entity_file>", 3);
    ASSERT_EQ(v3.compare(0, four.size(), four), 0);
    v3.replace(0, four.size(), three);
    world.clear();
    BIStream old(new StringFile(estream_test::stringOf(v3)), Stream::Attach::adopt);
    ASSERT_TRUE(world.readEntities(old, false, nullptr));
    EXPECT_EQ(world.freeHead, 2);
    EXPECT_NE(dynamic_cast<FileCrate*>(world.entityTable[1].entity), nullptr);
}

TEST_F(WorldFileTest, EmptySlotsAndTheOneSlotTable) {
    fill(world);
    const std::string bytes = fileOf(world);
    load(bytes);
    EXPECT_EQ(world.entityTable[2].entity, world.nullEntity);
    EXPECT_EQ(world.entityTable[2].stamp, 2);
    EXPECT_EQ(world.freeHead, 2);

    // A cleared World has slot 0 only; its free head is whatever it holds.
    world.clear();
    world.freeHead = 0;
    const std::string s = world_file::written([&](BOStream& o) { world.writeEntities(o, nullptr); });
    world.freeHead = 9;
    BIStream in(new StringFile(estream_test::stringOf(s)), Stream::Attach::adopt);
    ASSERT_TRUE(world.readEntities(in, false, nullptr));
    EXPECT_EQ(world.entityTable.size(), 1u);
    EXPECT_EQ(world.freeHead, 0);
}

// An entity deleted and not yet freed is not saved: here a tagged crate
// hands its tag to a copy and goes, and the save must not bring it back as
// a second "gem". Its slot stays off the free list until the next flush, as
// in the running game: an entity made before that flush (a think's effect)
// takes the slot it takes there, and the flush leaves the same free list.
TEST_F(WorldFileTest, AnEntityDeletedAndNotYetFreedIsNotSavedAndItsSlotWaitsForTheFlush) {
    fill(world);
    FileCrate* gem = make<FileCrate>("gem");
    gem->tagName = "gem";
    world.addTag(String("gem"), gem->selfHandle);
    const EntityHandle copy = gem->duplicate();
    ASSERT_FALSE(copy.isNull());
    const uint16_t gone = gem->tileIndex;
    gem->destroy();
    ASSERT_EQ(world.entityTable[gone].entity, gem);  // pending, not freed
    const uint16_t headBefore = world.freeHead;
    ASSERT_NE(headBefore, gone);
    const std::string pending = fileOf(world);
    // Writing freed nothing.
    EXPECT_EQ(world.entityTable[gone].entity, gem);
    EXPECT_EQ(world.freeHead, headBefore);

    // What the running World does next: an entity made, then the flush, then
    // another entity.
    struct After {
        uint16_t made = 0, madeAfterFlush = 0;
        std::vector<uint16_t> freeList;
        uint16_t goneStamp = 0;
    };
    const auto carryOn = [&] {
        After out;
        out.made = make<FileCrate>("spark")->tileIndex;
        world.flushDeletes();
        for (uint16_t at = world.freeHead; at != 0 && out.freeList.size() < 8; at = world.entityTable[at].nextFree)
            out.freeList.push_back(at);
        out.goneStamp = world.entityTable[gone].stamp;
        out.madeAfterFlush = make<FileCrate>("ember")->tileIndex;
        return out;
    };
    const After live = carryOn();
    EXPECT_EQ(live.made, headBefore);
    EXPECT_EQ(live.madeAfterFlush, gone);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "loaded" : "loaded, saved again before the flush and loaded");
        ASSERT_TRUE(load(pending));
        if (round == 1) { ASSERT_TRUE(load(fileOf(world))); }
        EXPECT_EQ(world.entityTable[gone].entity, world.nullEntity);
        EXPECT_EQ(world.freeHead, headBefore);
        std::vector<EntityHandle> tagged;
        world.findByName(String("gem"), tagged);
        ASSERT_EQ(tagged.size(), 1u);
        EXPECT_EQ(tagged[0], copy);
        const After loaded = carryOn();
        EXPECT_EQ(loaded.made, live.made);
        EXPECT_EQ(loaded.freeList, live.freeList);
        EXPECT_EQ(loaded.goneStamp, live.goneStamp);
        EXPECT_EQ(loaded.madeAfterFlush, live.madeAfterFlush);
    }
}

// Draws from the World's generator as it is read, as a brain does for its
// first target scan.
class DrawingCrate : public FileCrate {
public:
    static entity_file_test::TestType<DrawingCrate> type;
    uint32_t drawn = 0;
    DrawingCrate() { className = "DrawingCrate"; }
    const ClassType& getClassType() const override { return type; }
    void postLoad() override {
        FileCrate::postLoad();
        drawn = theWorld->randomState.draw();
    }
};
inline entity_file_test::TestType<DrawingCrate> DrawingCrate::type{"DrawingCrate", 0};

// A mission reads alike whatever the generator held before the load, as in
// a new World: a previous mission, or the building of the scene, must not
// reach the entities' draws.
TEST_F(WorldFileTest, AMissionReadsAlikeWhateverTheGeneratorHeld) {
    entity_file_test::ScopedClass drawingClass{DrawingCrate::type};
    fill(world);
    const uint16_t at = make<DrawingCrate>("drawer")->tileIndex;
    const std::string mission = fileOf(world);
    struct Case {
        const char* name;
        uint32_t before;
    };
    const Case cases[] = {{"a new World's generator", 0}, {"after building a scene", 0xDEADBEEF}, {"after a mission", 257}};
    uint32_t drawn = 0, after = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.randomState.setSeed(c.before);
        ASSERT_TRUE(load(mission));
        auto* d = dynamic_cast<DrawingCrate*>(world.entityTable.at(at).entity);
        ASSERT_NE(d, nullptr);
        if (c.before == 0) {
            drawn = d->drawn, after = world.randomState.seed();
            continue;
        }
        EXPECT_EQ(d->drawn, drawn);
        EXPECT_EQ(world.randomState.seed(), after);
    }
}

TEST_F(WorldFileTest, OverridePassRunsForMissionsOnly) {
    // The entity file says 99; the copy stored in the World says 5.
    FileCrate* image = make<FileCrate>("image");
    image->value = 99;
    const std::string ent = world_file::written(
        [&](BOStream& o) { EXPECT_TRUE(EntityRegistry::saveEntityFile(o, image->selfHandle)); });
    kit.data.write("entities/crate.ent", ent);
    image->destroy();
    world.flushDeletes();
    fill(world);
    a->entPath = "entities/crate.ent";
    const std::string mission = fileOf(world);
    load(mission);
    EXPECT_EQ(crate(1)->value, 99);
    EXPECT_EQ(crate(3)->value, 7);

    worldFileName = "missions/m.msn";
    kit.data.write("missions/m.msn", mission);
    world.clear();
    fill(world);
    a->entPath = "entities/crate.ent";
    const std::string save = fileOf(world, true);
    load(save, true);
    EXPECT_EQ(crate(1)->value, 5);
}

TEST_F(WorldFileTest, FailedEntitiesHoldTheNullEntityAndAreReported) {
    fill(world);
    for (bool savedGame : {false, true}) {
        SCOPED_TRACE(savedGame);
        worldFileName = "missions/m.msn";
        kit.data.write("missions/m.msn", fileOf(world));
        std::string bytes = world_file::body(world_file::sectionsOf(world, savedGame, &client), 52, savedGame);
        // Slot 1's class index names no class.
        world_file::Sections s = world_file::sectionsOf(world, savedGame, &client);
        const size_t at = bytes.find(s.entities);
        ASSERT_NE(at, std::string::npos);
        // Locate slot 1 by its header: after names, three u16 and next/stamp.
        size_t p = 14 + 2;  // "<entity_file>\0" "3\0"
        const uint32_t names = u32InFile(s.entities, p);
        p += 4;
        for (uint32_t i = 0; i < names; ++i) p += 4 + u32InFile(s.entities, p);
        p += 6 + 4;  // slot count, live, head; slot 1's next and stamp
        bytes[at + p] = char(0xF0);
        bytes[at + p + 1] = char(0x00);  // index 240
        WarningCapture warnings;
        EXPECT_NO_THROW(load(world_file::container(52, bytes), savedGame));
        EXPECT_TRUE(warnings.saw("entity read failure"));
        EXPECT_EQ(world.entityTable[1].entity, world.nullEntity);
        world.clear();
        fill(world);
    }
}

// ---------------------------------------------------------------------------
// Saved games

TEST_F(WorldFileTest, SavedGameNamesItsMissionAndReadsOnlyItsMap) {
    // Mission M: its own entity with value 1 in slot 1, and a zone.
    world.map.create(MapBox{0, 0, 0, 512, 0, 512});
    make<FileCrate>("m")->value = 1;
    kit.data.write("missions/m.msn", fileOf(world));
    world.clear();
    ASSERT_TRUE(world.loadFile(String("missions/m.msn"), true, nullptr, false, nullptr));
    ASSERT_EQ(crate(1)->value, 1);

    world.clear();
    fill(world);  // the game as played: other entities
    client.setNextFrame(43);  // the first tick that waits for a batch
    worldFileName = "missions/m.msn";
    ASSERT_TRUE(world.save(String("/c:/save/s.sav"), nullptr, true, &client));
    const std::string saved = kit.data.folder.read("user/save/s.sav");
    const std::string body = bodyOfFile(saved);
    EXPECT_EQ(body.substr(0, 4 + 14), world_file::str("missions/m.msn"));
    EXPECT_FALSE(std::filesystem::exists(user_ + "/save/s.sav.tmp"));

    world.clear();
    world_test::FixedClocks::realMs = 987654;
    client.server()->nextBatchFrame = 1;
    ASSERT_TRUE(world.loadFile(String("/c:/save/s.sav"), true, nullptr, true, &client));
    EXPECT_EQ(crate(1)->value, 5);  // the save's, not M's
    EXPECT_EQ(crate(3)->value, 7);
    EXPECT_EQ(world.lastRealMs, 987654u);
    EXPECT_EQ(client.nextFrame, 43u);
    EXPECT_EQ(world.map.getProjection().origin.z, 30.25f);
    EXPECT_EQ(soundManager.listener.z, 30.25f);
    EXPECT_EQ(world.map.gridWidth(), 2);  // M's map
    EXPECT_TRUE(worldSavedGame);
    EXPECT_EQ(textOf(worldFileName), "missions/m.msn");
    // A later save records M again.
    EXPECT_EQ(bodyOfFile(fileOf(world, true)).substr(0, 18), world_file::str("missions/m.msn"));

    // A client without a local server cannot take the save's clock.
    world_test::ScriptedClient serverless;
    EXPECT_FALSE(world.loadFile(String("/c:/save/s.sav"), true, nullptr, true, &serverless));
}

TEST_F(WorldFileTest, SaveStateFieldOrder) {
    fill(world);
    // Trigger mines in the reverse of their slot order: the order they fire.
    world.triggerMines = {c->selfHandle, a->selfHandle};
    world.players[1].pendingExperience = 62.5f;
    const std::string b = world_file::written([&](BOStream& o) { EXPECT_TRUE(world.writeSaveState(o, &client)); });
    BIStream in(new StringFile(estream_test::stringOf(b)), Stream::Attach::adopt);
    TagHeader h;
    h.read(in);
    EXPECT_EQ(textOf(h.tag), "<sgd>");
    EXPECT_EQ(h.version, 7);
    float gameSeconds, tickTime, refillRate, refillShare, vx, vy, vz;
    int32_t tick, frames, seedBase, realTime;
    uint32_t seed, combatants, names, lists, lines;
    uint64_t gameMs, hourMark;
    uint8_t critical, relight;
    uint16_t turn, index, stamp;
    in >> gameSeconds >> tick >> frames >> seedBase >> seed >> tickTime >> gameMs >> realTime >> critical >> turn >>
        refillRate >> refillShare >> hourMark >> combatants;
    EXPECT_EQ(gameSeconds, 12.5f);
    EXPECT_EQ(tick, 180);
    EXPECT_EQ(frames, 200);
    EXPECT_EQ(seedBase, 77);
    EXPECT_EQ(seed, 0xDEADBEEFu);
    EXPECT_EQ(tickTime, 12.6f);
    EXPECT_EQ(gameMs, 12600u);
    EXPECT_EQ(realTime, 0);
    EXPECT_EQ(critical, 1);
    EXPECT_EQ(turn, 1);
    EXPECT_EQ(refillRate, world.refillRate);
    EXPECT_EQ(refillShare, world.refillShare);
    EXPECT_EQ(hourMark, 3600000u);
    ASSERT_EQ(combatants, 2u);
    in >> index >> stamp;  // index first
    EXPECT_EQ(index, a->tileIndex);
    EXPECT_EQ(stamp, world.entityTable[a->tileIndex].stamp);
    in >> index >> stamp >> vx >> vy >> vz >> relight >> names;
    EXPECT_EQ(index, c->tileIndex);
    EXPECT_EQ(vx, 12.5f);
    EXPECT_EQ(vz, 30.25f);
    ASSERT_EQ(names, 1u);
    String text;
    in >> text >> lists >> lines;
    EXPECT_EQ(textOf(text), "Bob");
    EXPECT_EQ(lists, 1u);
    EXPECT_EQ(lines, 2u);
    in >> text >> text;
    EXPECT_EQ(textOf(text), "bye");
    uint32_t mines = 0;
    in >> mines;
    ASSERT_EQ(mines, 2u);
    in >> index >> stamp;
    EXPECT_EQ(EntityHandle(stamp, index), c->selfHandle);
    in >> index >> stamp;
    EXPECT_EQ(EntityHandle(stamp, index), a->selfHandle);
    uint8_t exitGrids = 9;
    in >> exitGrids;
    EXPECT_EQ(exitGrids, 0);
    // The next relation drift, every player's members and pending
    // experience, the sight cache.
    uint64_t drift = 0;
    uint32_t playerCount = 0;
    in >> drift >> playerCount;
    EXPECT_EQ(drift, world.nextRelationDrift);
    ASSERT_EQ(playerCount, world.players.size());
    for (const Player& p : world.players) {
        uint32_t n = 0;
        in >> n;
        ASSERT_EQ(n, p.members.size());
        for (const EntityHandle& h : p.members) {
            in >> index >> stamp;
            EXPECT_EQ(EntityHandle(stamp, index), h);
        }
        float pending = -1.0f;
        in >> pending;
        EXPECT_EQ(pending, p.pendingExperience);
    }
    uint32_t cached = 9;
    in >> cached;
    EXPECT_EQ(cached, world.sightCache.entries.size());
    for (uint32_t i = 0; i < cached; ++i) {
        uint32_t key = 0, until = 0;
        uint8_t open = 0;
        in >> key >> open >> until >> index >> stamp;
    }
    TagHeader clock;
    clock.read(in);
    EXPECT_EQ(textOf(clock.tag), "<SSG>");
    EXPECT_FALSE(in.fail());
}

TEST_F(WorldFileTest, OlderSaveStatesReadWhatTheyHave) {
    fill(world);
    const std::string full = world_file::written([&](BOStream& o) { world.writeSaveState(o, &client); });
    const std::string clockBlock = world_file::written([&](BOStream& o) { client.server()->writeClock(o); });
    // The header "<sgd>\0" "5\0", then the fields every version has.
    const size_t fixed = 8 + 6 * 4 + 8 + 4 + 1 + 2 + 2 * 4 + 8;
    const size_t combatantBytes = 4 + 2 * 4, viewBytes = 12;
    const std::string afterHeader = full.substr(8, fixed - 8);
    const std::string combatantPart = full.substr(fixed, combatantBytes);
    const std::string viewPart = full.substr(fixed + combatantBytes, viewBytes);
    const std::string relightPart = full.substr(fixed + combatantBytes + viewBytes, 1);
    struct Case {
        int32_t version;
        bool combatants, view;
    } cases[] = {{1, false, false}, {2, false, true}, {3, true, true}, {4, true, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.version);
        std::string b = world_file::header("<sgd>", k.version) + afterHeader;
        if (k.version >= 3) b += combatantPart;
        if (k.version >= 2) b += viewPart;
        if (k.version >= 4) b += relightPart;
        b += clockBlock;
        world.combatants.clear();
        world.speechNames.clear();
        world.map.getProjection().setOrigin(Vec3());
        world.tick = 0;
        BIStream in(new StringFile(estream_test::stringOf(b)), Stream::Attach::adopt);
        ASSERT_TRUE(world.readSaveState(in, &client));
        EXPECT_EQ(world.tick, 180);
        EXPECT_EQ(world.combatants.size(), k.combatants ? 2u : 0u);
        EXPECT_EQ(world.map.getProjection().origin.x, k.view ? 12.5f : 0.0f);
        EXPECT_TRUE(world.speechNames.empty());
    }
    // Version 6 reads the trigger-mine list back in its order; a count the
    // bytes left cannot hold fails before anything is sized.
    world.triggerMines = {c->selfHandle, a->selfHandle};
    const std::string withMines = world_file::written([&](BOStream& o) { world.writeSaveState(o, &client); });
    world.triggerMines.clear();
    {
        BIStream in(new StringFile(estream_test::stringOf(withMines)), Stream::Attach::adopt);
        ASSERT_TRUE(world.readSaveState(in, &client));
        EXPECT_EQ(world.triggerMines, (std::vector<EntityHandle>{c->selfHandle, a->selfHandle}));
    }
    std::string huge = withMines;
    const size_t countAt = huge.find("<SSG>") - 1 - 2 * 4 - 4;
    huge.replace(countAt, 4, std::string("\xff\xff\xff\x7f", 4));
    BIStream tooMany(new StringFile(estream_test::stringOf(huge)), Stream::Attach::adopt);
    EXPECT_FALSE(world.readSaveState(tooMany, &client));
    // A wrong "<SSG>" tag, or no local server, fails the save state.
    std::string wrong = full;
    wrong.replace(wrong.find("<SSG>"), 5, "<SSX>");
    BIStream bad(new StringFile(estream_test::stringOf(wrong)), Stream::Attach::adopt);
    EXPECT_FALSE(world.readSaveState(bad, &client));
    BIStream good(new StringFile(estream_test::stringOf(full)), Stream::Attach::adopt);
    world_test::ScriptedClient serverless;
    EXPECT_FALSE(world.readSaveState(good, &serverless));
}

// The exit-grids flag closes version 6: it survives a save and load as 0 or
// 1, and a version-6 block written before it (the clock's tag follows the
// trigger mines at once) or an older version reads it as off.
TEST_F(WorldFileTest, ExitGridsFlagClosesVersionSix) {
    fill(world);
    world.triggerMines = {c->selfHandle};
    // The clock and the orders in flight behind it.
    const std::string clockBlock = world_file::written([&](BOStream& o) {
        client.server()->writeClock(o);
        TagHeader(String("<orders>"), 1).write(o);
        client.server()->writePending(o);
        client.writeWaiting(o);
    });
    struct Case {
        const char* name;
        uint8_t flag;
        uint8_t expected;
        bool dropByte;  // a version-6 block ending before the flag
        int32_t version;
    } cases[] = {
        {"on", 1, 1, false, 6},
        {"off", 0, 0, false, 6},
        {"any nonzero is on", 200, 1, false, 6},
        {"block ends before the flag", 1, 0, true, 6},
        {"version 5", 1, 0, true, 5},
    };
    // What follows the flag: the drift time, the members and pending
    // experience, the sight cache.
    size_t extra = 8 + 4 + 4 + 13 * world.sightCache.entries.size();
    for (const Player& p : world.players) extra += 4 + 4 * p.members.size() + 4;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        world.exitGrids = k.flag;
        std::string b = world_file::written([&](BOStream& o) { EXPECT_TRUE(world.writeSaveState(o, &client)); });
        size_t clockAt = b.size() - clockBlock.size();
        ASSERT_EQ(b.substr(clockAt), clockBlock);
        // Blocks written before the fields after the flag end at the flag.
        b.erase(clockAt - extra, extra);
        clockAt -= extra;
        EXPECT_EQ(uint8_t(b[clockAt - 1]), k.flag ? 1 : 0);
        if (k.dropByte) b.erase(clockAt - 1, 1);
        // Version 5 ends with the speech log: less the mine count and one
        // mine (u16 index and stamp).
        if (k.version == 5) b = world_file::header("<sgd>", 5) + b.substr(8, clockAt - 1 - 4 - 4 - 8) + clockBlock;
        else b = world_file::header("<sgd>", 6) + b.substr(8);
        world.exitGrids = 7;
        world.triggerMines.clear();
        BIStream in(new StringFile(estream_test::stringOf(b)), Stream::Attach::adopt);
        ASSERT_TRUE(world.readSaveState(in, &client));
        EXPECT_EQ(world.exitGrids, k.expected);
        EXPECT_EQ(world.triggerMines.size(), k.version == 6 ? 1u : 0u);
    }
}

// The experience a turn-based combat's kills earned is handed out when the
// combat ends: a game saved before then owes it after loading. A version-6
// block (the members without it) owes nothing; a value no kills add up to
// fails the save state.
TEST_F(WorldFileTest, PendingExperienceSurvivesASavedGame) {
    fill(world);
    worldFileName = "missions/m.msn";
    kit.data.write("missions/m.msn", fileOf(world));
    world.players[1].pendingExperience = 62.5f;
    world.players[3].pendingExperience = 25.0f;
    load(fileOf(world, true), true);
    ASSERT_EQ(world.players.size(), 5u);
    const float expected[] = {0.0f, 62.5f, 0.0f, 25.0f, 0.0f};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(world.players[i].pendingExperience, expected[i]) << i;

    // Version 6: the same block less each player's four bytes.
    const std::string full = world_file::written([&](BOStream& o) { EXPECT_TRUE(world.writeSaveState(o, &client)); });
    BIStream probe(new StringFile(estream_test::stringOf(full)), Stream::Attach::adopt);
    ASSERT_TRUE(world.readSaveState(probe, &client));
    std::string old = world_file::header("<sgd>", 6) + full.substr(8);
    size_t at = old.find("<SSG>") - 4 - 13 * world.sightCache.entries.size();
    for (size_t i = world.players.size(); i-- > 0;) {
        at -= 4;
        old.erase(at, 4);
        at -= 4 * world.players[i].members.size() + 4;
    }
    BIStream six(new StringFile(estream_test::stringOf(old)), Stream::Attach::adopt);
    ASSERT_TRUE(world.readSaveState(six, &client));
    EXPECT_EQ(world.loadedMembers.size(), world.players.size());
    EXPECT_TRUE(world.loadedPending.empty());

    for (const float bad : {-1.0f, std::nanf(""), 3.0e9f, INFINITY}) {
        SCOPED_TRACE(bad);
        world.players[4].pendingExperience = bad;
        const std::string b = world_file::written([&](BOStream& o) { world.writeSaveState(o, &client); });
        BIStream in(new StringFile(estream_test::stringOf(b)), Stream::Attach::adopt);
        EXPECT_FALSE(world.readSaveState(in, &client));
    }
}

// A game saved inside a campaign carries the campaign after the orders in
// flight; reading it keeps the image for the game start and leaves the
// running campaign alone. Outside a campaign nothing is added, so the
// block reads as older saves do, and a damaged campaign fails the read.
TEST_F(WorldFileTest, ASavedGameCarriesTheCampaignItWasPlayedIn) {
    fill(world);
    struct Reset {
        ~Reset() {
            campaign.reset();
            campaign.currentMission = String();
        }
    } reset;
    const auto saved = [&] {
        return world_file::written([&](BOStream& o) { EXPECT_TRUE(world.writeSaveState(o, &client)); });
    };
    const auto readBack = [&](const std::string& bytes) {
        BIStream in(new StringFile(estream_test::stringOf(bytes)), Stream::Attach::adopt);
        return world.readSaveState(in, &client);
    };
    campaign.coreMissions.resize(3);
    campaign.coreMissions[0].missionFile = String("missions/one.mis");
    campaign.coreMissions[0].state = 2;
    campaign.coreMissions[1].missionFile = String("missions/two.mis");
    campaign.coreMissions[1].state = 1;
    campaign.currentMission = String("missions/two.mis");
    campaign.gameClock = 777;
    const std::string inCampaign = saved();

    campaign.reset();
    campaign.currentMission = String();
    ASSERT_TRUE(readBack(inCampaign));
    EXPECT_TRUE(campaign.hasNoCoreMissions()) << "reading replaced the running campaign";
    ASSERT_FALSE(world.savedCampaign.isEmpty());
    Campaign carried;
    BIStream image(new StringFile(world.savedCampaign), Stream::Attach::adopt);
    ASSERT_TRUE(carried.read(image));
    EXPECT_EQ(carried.currentMission, String("missions/two.mis"));
    ASSERT_EQ(carried.coreMissions.size(), 3u);
    EXPECT_EQ(carried.coreMissions[0].state, 2);
    EXPECT_EQ(carried.coreMissions[1].state, 1);
    EXPECT_EQ(carried.gameClock, 777u);

    // Outside a campaign (none loaded, or a game that leaves it out) the
    // block is the one older saves have, and reads as no campaign.
    const std::string single = saved();
    ASSERT_TRUE(readBack(single));
    EXPECT_TRUE(world.savedCampaign.isEmpty());
    EXPECT_EQ(inCampaign.substr(0, single.size()), single);
    campaign.coreMissions.resize(1);
    world.withoutCampaign = 1;
    EXPECT_EQ(saved(), single);
    world.withoutCampaign = 0;

    // A campaign cut short or damaged fails the saved game.
    EXPECT_FALSE(readBack(inCampaign.substr(0, inCampaign.size() - 3)));
    std::string damaged = inCampaign;
    damaged[single.size() + std::string("<campaign>").size() + 1] = '1';  // version 1
    EXPECT_FALSE(readBack(damaged));

    // A load's trial read, which has no client, checks the campaign too: a
    // damaged one must be refused before the running game closes.
    ScopedFlag trial(worldTrialRead, true);
    for (const auto& [bytes, reads] : {std::pair{inCampaign, true}, {damaged, false}}) {
        BIStream in(new StringFile(estream_test::stringOf(bytes)), Stream::Attach::adopt);
        EXPECT_EQ(world.readSaveState(in, nullptr), reads);
    }
}

TEST_F(WorldFileTest, ReloadedSaveRunsOnAsThePlayedWorld) {
    fill(world);
    a->nextEngineThink = world.tickTime + 0.07f;
    c->nextEngineThink = world.tickTime + 0.14f;
    worldFileName = "missions/m.msn";
    kit.data.write("missions/m.msn", fileOf(world));
    const std::string save = fileOf(world, true);

    auto run = [&](World& w, int32_t ticks) {
        std::vector<std::vector<uint32_t>> sums;
        std::vector<uint32_t> seeds;
        uint64_t now = world_test::FixedClocks::realMs;
        w.map.mapReady = 1;
        w.lastRealMs = now;
        for (int32_t i = 0; i < ticks; ++i) {
            now += 70;
            w.frame(now, &client, nullptr);
            sums.emplace_back();
            w.entityChecksums(sums.back());
            seeds.push_back(w.randomState.seed());
        }
        return std::make_pair(sums, seeds);
    };
    client.lastBatch = INT64_MAX;
    const auto played = run(world, 12);
    const int32_t playedA = crate(1)->value;
    load(save, true);
    const auto reloaded = run(world, 12);
    EXPECT_EQ(reloaded.first, played.first);
    EXPECT_EQ(reloaded.second, played.second);
    EXPECT_EQ(crate(1)->value, playedA);
    EXPECT_NE(playedA, 5);
}

// A riding light read before its carrier (a lower slot; the carrier's slot
// never reused, so its handle's stamp is the 0 every slot has before it is
// read) still rides on it after loading: it neither goes out at the next
// tick nor plays on otherwise than the World it was saved from.
TEST_F(WorldFileTest, ARidingLightReadBeforeItsCarrierRidesOnAfterLoading) {
    fill(world);
    Light* light = Light::create();
    light->rate = 100;  // as a light file's read leaves it (at least the fastest rate)
    FileCrate* carrier = make<FileCrate>("carrier");
    ASSERT_LT(light->tileIndex, carrier->tileIndex);
    ASSERT_EQ(carrier->selfHandle.stamp, 0);
    place(*carrier, Vec3(30.0f, 0.0f, 30.0f));
    carrier->spriteName = "sprites/shot.spr";
    light->setAttachFrame(Matrix3(Vec3(0.0f, 1.0f, 0.0f)));
    light->setLinkedHandle(carrier->selfHandle);
    world.tickLights();
    ASSERT_TRUE(light->alive);
    const uint16_t lightSlot = light->tileIndex;
    worldFileName = "missions/m.msn";
    kit.data.write("missions/m.msn", fileOf(world));
    const std::string save = fileOf(world, true);

    auto run = [&](World& w, int32_t ticks) {
        std::vector<std::vector<uint32_t>> sums;
        uint64_t now = world_test::FixedClocks::realMs;
        w.map.mapReady = 1;
        w.lastRealMs = now;
        for (int32_t i = 0; i < ticks; ++i) {
            now += 70;
            w.frame(now, &client, nullptr);
            sums.emplace_back();
            w.entityChecksums(sums.back());
        }
        return sums;
    };
    client.lastBatch = INT64_MAX;
    const auto played = run(world, 4);
    ASSERT_TRUE(light->alive);
    ASSERT_TRUE(load(save, true));
    auto* loaded = dynamic_cast<Light*>(world.entityTable[lightSlot].entity);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(std::string(loaded->attachedSprite.c_str()), "sprites/shot.spr");
    EXPECT_EQ(run(world, 4), played);
    // Still in its slot, so neither freed nor deleted.
    ASSERT_EQ(world.entityTable[lightSlot].entity, loaded);
    EXPECT_FALSE(loaded->deleted);
    EXPECT_TRUE(loaded->alive);
}

// ---------------------------------------------------------------------------
// Older layouts

TEST_F(WorldFileTest, Versions51And50ReadTheirLayouts) {
    fill(world);
    const std::string current = fileOf(world);
    const world_file::Sections s = world_file::sectionsOf(world, false, &client);
    for (int32_t version : {51, 50}) {
        SCOPED_TRACE(version);
        world.clear();
        load(world_file::worldFile(s, version, false));
        EXPECT_EQ(fileOf(world), current);
    }
    // And a saved game of version 50 takes its minimap after the objectives.
    worldFileName = "missions/m.msn";
    kit.data.write("missions/m.msn", current);
    load(world_file::worldFile(world_file::sectionsOf(world, true, &client), 50, true), true);
    EXPECT_NE(world.minimap.get(), nullptr);
    EXPECT_EQ(crate(3)->value, 7);
}

TEST_F(WorldFileTest, LegacyVersionsReadWhatTheTableSays) {
    fill(world);
    worldFileName = "missions/m.msn";
    world.targetRelations[4][4] = 2;
    world.currentRelations[4][4] = 3;
    const world_file::Sections s = world_file::sectionsOf(world, false, &client);
    std::vector<int32_t> versions;
    for (int32_t v = 1; v <= 25; ++v) versions.push_back(v);
    versions.push_back(49);
    for (int32_t v : versions) {
        SCOPED_TRACE(v);
        world.clear();
        world.zones.clear();
        world.objectives.clear();
        world.minimap.reset();
        ASSERT_NO_THROW(load(world_file::worldFile(s, v, false)));
        EXPECT_EQ(world.map.gridWidth(), v <= 11 ? 1 : 2);
        if (v >= 9 && v <= 24) {
            EXPECT_EQ(world.map.boundsRect.x0, -10.0f);
            EXPECT_EQ(world.map.boundsRect.z1, 255.0f);
        }
        const bool entities = v >= 11;
        EXPECT_EQ(world.liveEntityCount(), entities ? 2 : 0);
        if (entities) {
            EXPECT_EQ(crate(1)->postLoads, 1);
        }
        EXPECT_EQ(world.zones.size(), v >= 14 ? 2u : 0u);
        // 32 records without a count in 15 to 23; a count from 24.
        EXPECT_EQ(world.players.size(), v < 15 ? 2u : v <= 23 ? 32u : 5u);
        if (v >= 15) {
            EXPECT_EQ(textOf(world.players[4].sideName), "Side 4");
            EXPECT_EQ(textOf(world.teams[3].name), "Raiders");
        }
        EXPECT_EQ(world.timers.indexOf(String("clock")), v >= 16 ? 0 : -1);
        // The target matrix: stored from 22, else the default.
        EXPECT_EQ(world.targetRelations[1][2], v >= 22 ? -5 : 0);
        EXPECT_EQ(world.targetRelations[4][4], v >= 22 ? 2 : 10);
        EXPECT_EQ(world.targetRelations[0][0], 0);
        // The current one: stored from 22, else a copy of the target.
        EXPECT_EQ(world.currentRelations[2][1], v >= 22 ? 7 : 0);
        EXPECT_EQ(world.currentRelations[4][4], v >= 22 ? 3 : 10);
        EXPECT_EQ(world.speechNodes.size(), v >= 18 ? 1u : 0u);
        EXPECT_EQ(textOf(world.speechFile), v >= 19 ? "speech/m.txt" : ".txt");
        EXPECT_EQ(world.objectives.size(), v >= 23 ? 2u : 0u);
        EXPECT_EQ(world.minimap.get() != nullptr, v >= 23);
    }
}

TEST_F(WorldFileTest, LegacySavedGameLoadsItsMissionFirst) {
    fill(world);
    worldFileName = "missions/m.msn";
    kit.data.write("missions/m.msn", fileOf(world));
    const world_file::Sections s = world_file::sectionsOf(world, true, &client);
    for (int32_t v : {10, 24, 49}) {
        SCOPED_TRACE(v);
        world.clear();
        ASSERT_TRUE(world.loadFile(String("missions/m.msn"), false, nullptr, false, nullptr));
        kit.data.write("missions/old.sav", world_file::worldFile(s, v, true));
        ASSERT_TRUE(world.loadFile(String("missions/old.sav"), true, nullptr, true, &client));
        EXPECT_EQ(world.tick, 180);
        EXPECT_EQ(world.liveEntityCount(), v >= 11 ? 2 : 0);
        EXPECT_EQ(textOf(worldFileName), "missions/m.msn");
    }
}

// ---------------------------------------------------------------------------
// Errors

TEST_F(WorldFileTest, HeaderAndSectionErrors) {
    fill(world);
    const world_file::Sections s = world_file::sectionsOf(world, false, &client);
    const std::string good = world_file::body(s, 52, false);
    // The body with one section replaced.
    auto with = [&](const std::string& section, const std::string& replacement) {
        std::string b = good;
        const size_t at = b.find(section);
        EXPECT_NE(at, std::string::npos);
        b.replace(at, section.size(), replacement);
        return world_file::container(52, b);
    };
    struct Case {
        const char* name;
        std::string bytes;
        const char* text;
    } cases[] = {
        {"version 53", world_file::header("<world>", 53) + world_file::u32(0), "Header of at <num>"},
        {"other tag", world_file::header("<wrld>", 52) + world_file::u32(0), "Header of at <num>"},
        {"length short", [&] {
             std::string f = world_file::container(52, good);
             f[11] = char(f[11] - 1);
             return f;
         }(), "Body of at <num>"},
        {"body damaged", [&] {
             std::string f = world_file::container(52, good);
             f[f.size() / 2] = char(f[f.size() / 2] ^ 0x5A);
             return f;
         }(), "Body of at <num>"},
        {"length huge", world_file::header("<world>", 52) + world_file::u32(0x7FFFFFFF) + std::string(64, 'x'),
         "Header of at <num>"},
        {"map", with(s.map, "<mapManager>\0"), "Manager of at <num>"},
        {"entities", with(s.entities, world_file::header("<entity_fil>", 3)), "Entities of at <num>"},
        {"zones", with(s.zones, world_file::u32(0x10000000)), "Zones of at <num>"},
        {"timers", with(s.timers, world_file::header("timerTable", 2)), "Timer of at <num>"},
        {"vars", with(s.vars, world_file::header("varTable", 2)), "Vars of at <num>"},
        {"speech", with(s.speech, world_file::header("<speech>", 1)), "Speech of at <num>"},
        {"speech file", with(s.speechFile, world_file::str("/etc/passwd")), "Speech of at <num>"},
        {"triggers", world_file::container(52, good.substr(0, good.size() - s.triggers.size())),
         "Triggers of at <num>"},
        {"align", world_file::container(52, good.substr(0, good.find(s.vars) + s.vars.size() + 40)),
         "Align of at <num>"},
    };
    WarningCapture quiet;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        worldFileName = "m";
        EXPECT_EQ(loadError(k.bytes), k.text);
    }
    // The record of the player at position 3, and of team 4, fail with
    // their index.
    world_file::Sections broken = s;
    broken.players[3].replace(0, 8, "<Plyer>\0");
    worldFileName = "m";
    EXPECT_EQ(loadError(world_file::worldFile(broken, 52, false)), "Players of at 3");
    // So does a control mode outside the four a player has.
    broken = s;
    std::string& third = broken.players[2];
    const size_t nameLength = size_t(uint8_t(third[11])) | size_t(uint8_t(third[12])) << 8;
    third.replace(11 + 4 + nameLength, 4, world_file::u32(9));
    EXPECT_EQ(loadError(world_file::worldFile(broken, 52, false)), "Players of at 2");
    broken = s;
    size_t team4 = 0;
    for (int32_t t = 0; t <= 4; ++t) team4 = broken.teams.find("<Team>", t == 0 ? 0 : team4 + 1);
    broken.teams.replace(team4, 6, "<Tean>");
    EXPECT_EQ(loadError(world_file::worldFile(broken, 52, false)), "Teams of at 4");
    // A player count the bytes cannot hold is refused before anything is made.
    broken = s;
    broken.players.clear();
    std::string block = world_file::body(broken, 52, false);
    const size_t countAt = block.find(s.zones) + s.zones.size();
    block.replace(countAt, 4, world_file::u32(0x40000000));
    EXPECT_EQ(loadError(world_file::container(52, block)), "Players of at 0");
    // An unopenable file names itself.
    try {
        world.loadFile(String("missions/none.msn"), true, nullptr, false, nullptr);
        ADD_FAILURE();
    } catch (const XMissionRead& e) {
        EXPECT_EQ(textOf(e.what()), "Open of at <num>");
    }
    // A saved game naming a mission outside the search path: its own text, no path.
    worldFileName = "x";
    EXPECT_EQ(loadError(world_file::container(52, world_file::str("../m.msn")), true),
              "Open of the saved game at <num>");
    WarningCapture warnings;
    EXPECT_EQ(textOf(World::missionReadError(String("Players"), String("f.msn"), 3)), "Players of at 3");
    // The player reads no path: a mission with a title is named by it, the
    // log line keeps the file and the entry.
    EXPECT_TRUE(warnings.saw("Players of at 3 (f.msn, entry 3)"));
    language.guiText.insert(String("mission_f"), String("The Far Field"));
    EXPECT_EQ(textOf(World::missionReadError(String("Open"), String("missions/F.msn"), -1)),
              "Open of \"The Far Field\" at <num>");
    EXPECT_TRUE(warnings.saw("(missions/F.msn)"));
}

TEST_F(WorldFileTest, PlayersFromAnUnsizedStreamGrowAsRecordsArrive) {
    // A count no stream could hold, then two records, from a file that
    // cannot tell its size: the two are read, then the missing third fails
    // without the list ever being sized from the count.
    fill(world);
    const world_file::Sections s = world_file::sectionsOf(world, false, &client);
    ASSERT_GE(s.players.size(), 2u);
    BIStream in(new UnsizedFile(world_file::u32(0xFFFFFFFFu) + s.players[0] + s.players[1]), Stream::Attach::adopt);
    worldFileName = "m";
    WarningCapture quiet;
    try {
        readPlayerSection(world, in);
        ADD_FAILURE() << "a missing record must fail";
    } catch (const XMissionRead& e) {
        EXPECT_EQ(textOf(e.what()), "Players of at 2");
    }
    ASSERT_EQ(world.players.size(), 3u);
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(world_file::record(world.players[i]), s.players[i]) << i;
}

TEST_F(WorldFileTest, EntitySectionRefusals) {
    fill(world);
    const std::string good = world_file::written([&](BOStream& o) { world.writeEntities(o, nullptr); });
    size_t p = 16;
    const uint32_t names = u32InFile(good, p);
    p += 4;
    for (uint32_t i = 0; i < names; ++i) p += 4 + u32InFile(good, p);
    const size_t slotsAt = p, headAt = p + 4, slot1 = p + 6;
    const uint16_t slots = uint16_t(world.entityTable.size());
    auto put16 = [](std::string b, size_t at, uint16_t v) {
        b[at] = char(v & 0xFF);
        b[at + 1] = char(v >> 8);
        return b;
    };
    // Slot 2 is the free head; its link runs on through the free slots.
    const size_t slot2 = [&] {
        BIStream in(new StringFile(estream_test::stringOf(good)), Stream::Attach::adopt);
        std::string skip(slot1 + 6, '\0');
        in.read(skip.data(), int32_t(skip.size()));
        make<FileCrate>("scratch");  // a sink for the record
        Entity* sink = world.entityTable[2].entity;
        EXPECT_TRUE(EntityStream::readBinary(*sink, in, false));
        const size_t at = size_t(in.tell());
        sink->destroy();
        world.flushDeletes();
        return at;
    }();
    const auto waiting = [&](std::vector<uint16_t> listed) {
        std::string b = put16(good.substr(0, good.size() - 2) + std::string(2, '\0'), good.size() - 2, uint16_t(listed.size()));
        for (uint16_t i : listed) b += put16(std::string(2, '\0'), 0, i);
        return b;
    };
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"no slot", put16(good, slotsAt, 0)},
        {"head out of range", put16(good, headAt, slots)},
        {"head on an entity", put16(good, headAt, 1)},
        {"link on an entity", put16(good, slot2, 3)},
        {"link out of range", put16(good, slot2, 0xFFF0)},
        {"cycle", put16(good, slot2, 2)},
        {"cut", good.substr(0, good.size() - 3)},
        // The slots waiting for a flush, which close the section.
        {"waiting on an entity", waiting({1})},
        {"waiting on the free list", waiting({2})},
        {"waiting slot 0", waiting({0})},
        {"waiting out of range", waiting({slots})},
        {"waiting past the end", good.substr(0, good.size() - 2) + put16(std::string(2, '\0'), 0, 3)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        world.clear();
        BIStream in(new StringFile(estream_test::stringOf(k.bytes)), Stream::Attach::adopt);
        EXPECT_FALSE(world.readEntities(in, false, nullptr));
        // What was read stays usable: the free list reaches only empty slots.
        for (uint16_t at = world.freeHead; at != 0; at = world.entityTable[at].nextFree)
            ASSERT_EQ(world.entityTable[at].entity, world.nullEntity);
        EXPECT_TRUE(world.pendingFreeSlots.empty());
        EXPECT_NE(make<FileCrate>("after"), nullptr);
    }
}

// ---------------------------------------------------------------------------
// Progress

TEST_F(WorldFileTest, ProgressOutOfThousand) {
    fill(world);
    make<FileCrate>("d");
    make<FileCrate>("e");  // four live entities
    auto after = [](const std::vector<int32_t>& v, size_t n) { return std::vector<int32_t>(v.end() - n, v.end()); };
    ProgressLog writing;
    const std::string mission = fileOf(world, false, &writing);
    EXPECT_EQ(after(writing.values, 4), (std::vector<int32_t>{400, 600, 800, 1000}));
    ProgressLog reading;
    load(mission, false, &reading);
    EXPECT_EQ(after(reading.values, 8), (std::vector<int32_t>{300, 400, 500, 600, 700, 800, 900, 1000}));

    worldFileName = "missions/m.msn";
    kit.data.write("missions/m.msn", mission);
    const std::string save = fileOf(world, true);
    ProgressLog savedGame;
    load(save, true, &savedGame);
    EXPECT_EQ(after(savedGame.values, 4), (std::vector<int32_t>{400, 600, 800, 1000}));

    // No live entity: complete at once.
    world.clear();
    ProgressLog empty;
    world_file::written([&](BOStream& o) { world.writeEntities(o, &empty); });
    EXPECT_EQ(empty.values, (std::vector<int32_t>{1000}));
}

// ---------------------------------------------------------------------------
// Safe saving

// A file device over one folder that refuses writes once `budget` bytes
// went through it; renames and removes pass through.
class BudgetDevice : public FileDevice {
public:
    explicit BudgetDevice(int64_t budget) : budget_(budget) {}
    File* open(const String& name, uint32_t flags) override {
        File* f = inner_->open(name, flags);
        if (!f || !(flags & FILE_WRITE)) return f;
        return new Limited(f, budget_);
    }
    bool rename(const String& from, const String& to) override { return inner_->rename(from, to); }
    bool remove(const String& name) override { return inner_->remove(name); }
    void attach(FileDevice* inner) { inner_ = inner; }

private:
    class Limited : public File {
    public:
        Limited(File* inner, int64_t& budget) : inner_(inner), budget_(budget) {}
        ~Limited() override { inner_->release(); }
        int32_t read(void*, int32_t) override { return -1; }
        int32_t write(const void* b, int32_t n) override {
            const int32_t allowed = int32_t(std::min<int64_t>(n, std::max<int64_t>(budget_, 0)));
            budget_ -= allowed;
            const int32_t w = allowed > 0 ? inner_->write(b, allowed) : 0;
            return w < n ? (w > 0 ? w : -1) : w;
        }
        int32_t size() override { return inner_->size(); }
        int32_t tell() override { return inner_->tell(); }
        int32_t flush() override { return inner_->flush(); }

    private:
        File* inner_;
        int64_t& budget_;
    };
    FileDevice* inner_ = nullptr;
    int64_t budget_;
};

TEST_F(WorldFileTest, FailedSavesKeepThePreviousFile) {
    fill(world);
    worldFileName = "missions/m.msn";
    ASSERT_TRUE(world.save(String("/c:/save/s.sav"), nullptr, true, &client));
    const std::string previous = kit.data.folder.read("user/save/s.sav");
    ASSERT_FALSE(previous.empty());
    auto unchanged = [&] {
        EXPECT_EQ(kit.data.folder.read("user/save/s.sav"), previous);
        EXPECT_FALSE(std::filesystem::exists(user_ + "/save/s.sav.tmp"));
    };
    world.tick = 999;

    // A section that cannot be written: an entity of no registered class.
    Unregistered* odd = make<Unregistered>("odd");
    EXPECT_FALSE(world.save(String("/c:/save/s.sav"), nullptr, true, &client));
    unchanged();
    odd->destroy();
    world.flushDeletes();

    // Without a local server nothing is written at all.
    world_test::ScriptedClient serverless;
    EXPECT_FALSE(world.save(String("/c:/save/s.sav"), nullptr, true, &serverless));
    EXPECT_FALSE(world.save(String("/c:/save/new.sav"), nullptr, true, nullptr));
    EXPECT_FALSE(std::filesystem::exists(user_ + "/save/new.sav"));
    unchanged();

    // Saved games go only into the user folder.
    EXPECT_FALSE(world.save(String("save/s.sav"), nullptr, true, &client));
    EXPECT_FALSE(world.save(String("/c:/../s.sav"), nullptr, true, &client));

    // The disk refuses a write part way.
    std::vector<FileDevice*> devices;
    fileManager.getDevices(devices);
    ASSERT_FALSE(devices.empty());
    for (int64_t budget : {int64_t(0), int64_t(10), int64_t(previous.size() / 2)}) {
        SCOPED_TRACE(budget);
        auto* device = new BudgetDevice(budget);
        device->attach(devices.front());
        for (FileDevice* d : devices) d->addRef();
        for (FileDevice* d : devices) fileManager.removeDevice(d);
        fileManager.addDevice(device);
        for (FileDevice* d : devices) fileManager.addDevice(d);
        const bool saved = world.save(String("/c:/save/s.sav"), nullptr, true, &client);
        fileManager.removeDevice(device);
        for (FileDevice* d : devices) {
            fileManager.removeDevice(d);
        }
        for (FileDevice* d : devices) {
            fileManager.addDevice(d);
            d->release();
        }
        device->release();
        EXPECT_FALSE(saved);
        unchanged();
    }

    // Every byte written, but the close fails: a saved game and a mission.
    kit.data.write("missions/kept.msn", "the previous mission");
    {
        auto* failing = new FailingCloseDevice(FirstDevice::front());
        FirstDevice first(failing);
        WarningCapture warned;
        EXPECT_FALSE(world.save(String("/c:/save/s.sav"), nullptr, true, &client));
        EXPECT_FALSE(world.save(String("missions/kept.msn"), nullptr, false, nullptr));
        EXPECT_EQ(failing->writtenFiles, 2);
        EXPECT_TRUE(warned.saw("Failed to write file (/c:/save/s.sav)")) << warned.text();
        EXPECT_TRUE(warned.saw("Failed to write file (missions/kept.msn)")) << warned.text();
    }
    unchanged();
    EXPECT_EQ(kit.data.folder.read("missions/kept.msn"), "the previous mission");
    EXPECT_FALSE(std::filesystem::exists(kit.data.folder / "missions/kept.msn.tmp"));
}

// A World whose map was never made (or was cleared) would write a box
// without its regions: a file that cannot be read back. Both kinds of
// file are refused with a warning and nothing is written; a made map
// saves and its mission reads back.
TEST_F(WorldFileTest, AWorldWithoutItsMapIsNotSaved) {
    struct Case {
        const char* map;
        bool savedGame;
        bool saved;
    };
    const Case cases[] = {{"never made", false, false}, {"never made", true, false}, {"cleared", false, false},
                          {"cleared", true, false},     {"made", false, true},       {"made", true, true}};
    int32_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.map) + (c.savedGame ? " saved game" : " mission"));
        world.clear();
        if (std::string(c.map) == "never made") {
            make<FileCrate>("a")->value = 3;
        } else {
            fill(world);
            if (std::string(c.map) == "cleared") world.map.reset();
        }
        worldFileName = "missions/m.msn";
        const std::string name = c.savedGame ? "/c:/save/s" + std::to_string(n) + ".sav"
                                             : "missions/w" + std::to_string(n) + ".msn";
        const std::string onDisk = c.savedGame ? "user/save/s" + std::to_string(n) + ".sav" : name;
        ++n;
        WarningCapture warned;
        EXPECT_EQ(world.save(String(name.c_str()), nullptr, c.savedGame, &client), c.saved);
        EXPECT_EQ(std::filesystem::exists(kit.data.folder / onDisk), c.saved);
        if (!c.saved) { EXPECT_TRUE(warned.saw("the World has no map")) << warned.text(); }
        if (c.saved && !c.savedGame) {
            const std::string bytes = kit.data.folder.read(onDisk);
            EXPECT_TRUE(load(bytes));
            EXPECT_TRUE(world.map.hasGrid());
            ASSERT_NE(crate(1), nullptr);
            EXPECT_EQ(crate(1)->value, 5);
        }
    }
}

// ---------------------------------------------------------------------------
// Damaged files

TEST_F(WorldFileTest, CutAndFlippedFilesThrowTheReadersException) {
    fill(world);
    const world_file::Sections s = world_file::sectionsOf(world, false, &client);
    const std::string body = world_file::body(s, 52, false);
    WarningCapture quiet;
    uint32_t rng = 12345;
    auto next = [&rng] { return rng = rng * 1103515245u + 12345u; };
    auto attempt = [&](const std::string& bytes) {
        try {
            load(bytes);
        } catch (const XMissionRead&) {
        }
    };
    // Cut bodies in a correct container reach every section's reader.
    for (size_t n = 0; n < body.size(); n += 1 + n / 64) {
        worldFileName = "m";
        EXPECT_NE(loadError(world_file::container(52, body.substr(0, n))), "none") << n;
    }
    const std::string file = world_file::container(52, body);
    for (size_t n = 0; n < file.size(); ++n) EXPECT_NE(loadError(file.substr(0, n)), "none") << n;
    // A cut saved game throws, or fails its save state (false).
    worldFileName = "missions/m.msn";
    kit.data.write("missions/m.msn", file);
    const std::string saveBody = world_file::body(world_file::sectionsOf(world, true, &client), 52, true);
    for (size_t n = 0; n < saveBody.size(); n += 1 + n / 64) {
        bool loaded = false;
        try {
            loaded = load(world_file::container(52, saveBody.substr(0, n)), true);
        } catch (const XMissionRead&) {
        }
        EXPECT_FALSE(loaded) << n;
    }
    for (int32_t i = 0; i < 300; ++i) {
        std::string b = body;
        for (int32_t k = 0; k < 4; ++k) b[next() % b.size()] ^= char(1 + next() % 255);
        attempt(world_file::container(52, b));
        attempt(world_file::container(20 + int32_t(next() % 30), b));
    }
}


std::vector<std::pair<uint32_t, SightEntry>> sortedCache(World& w) {
    std::vector<std::pair<uint32_t, SightEntry>> out;
    for (const SightTable::Slot& s : w.sightCache.entries) out.emplace_back(s.first, s.second);
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

bool sameEntries(const std::vector<std::pair<uint32_t, SightEntry>>& a,
                 const std::vector<std::pair<uint32_t, SightEntry>>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const SightEntry &x = a[i].second, &y = b[i].second;
        if (a[i].first != b[i].first || x.unblocked != y.unblocked || x.validUntil != y.validUntil ||
            x.stampLow != y.stampLow || x.stampHigh != y.stampHigh)
            return false;
    }
    return true;
}

// The sight cache reads back entry for entry (key, answer, expiry, both
// stamps), whatever order the table held them in; a version-6 block that
// ends at the exit-grids flag reads as an empty cache and no saved members.
TEST_F(WorldFileTest, SightCacheReadsBackEntryForEntry) {
    fill(world);
    for (uint16_t i = 1; i < 90; ++i)
        world.sightCache.entries[SightCache::pairKey(EntityHandle(1, i), EntityHandle(2, uint16_t(i * 7 % 300 + 1)))] =
            SightEntry{uint8_t(i & 1), 1000u + i, uint16_t(i), uint16_t(3 * i)};
    const auto before = sortedCache(world);
    ASSERT_EQ(before.size(), world.sightCache.entries.size());
    const std::string b = world_file::written([&](BOStream& o) { EXPECT_TRUE(world.writeSaveState(o, &client)); });
    world.sightCache.entries.clear();
    world.sightCache.entries[7] = SightEntry{1, 5, 0, 0};  // replaced by the file's
    BIStream in(new StringFile(estream_test::stringOf(b)), Stream::Attach::adopt);
    ASSERT_TRUE(world.readSaveState(in, &client));
    EXPECT_TRUE(sameEntries(sortedCache(world), before));

    // The same block cut after the flag: no cache, no members to restore.
    const size_t clockAt = b.find("<SSG>");
    ASSERT_NE(clockAt, std::string::npos);
    const size_t extra = 8 + 4 + 4 + 13 * before.size() + [&] {
        size_t n = 0;
        for (const Player& p : world.players) n += 4 + 4 * p.members.size() + 4;
        return n;
    }();
    const std::string cut = world_file::header("<sgd>", 6) + b.substr(8, clockAt - extra - 8) + b.substr(clockAt);
    BIStream older(new StringFile(estream_test::stringOf(cut)), Stream::Attach::adopt);
    ASSERT_TRUE(world.readSaveState(older, &client));
    EXPECT_TRUE(world.sightCache.entries.empty());
    EXPECT_TRUE(world.loadedMembers.empty());
}

}  // namespace
