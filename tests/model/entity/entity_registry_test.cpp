// The class registry: the forty descriptors in their order, creation by
// name, and the entity records of the World's entity section.
#include <gtest/gtest.h>

#include "tests/model/entity/entity_test_util.h"
#include "tests/model/entity/estream_test_util.h"
#include "model/entity/usable/overlay.h"
#include "morvane/file/ram_file.h"
#include "morvane/map/map_search.h"

using namespace entity_test;
using estream_test::le16;

namespace {

// An entity whose class the registry does not list.
struct Unlisted : Entity {
    // The descriptor answers with a name but is not in the registry's table, so writeEntityRef
    // finds no index for it. WriteEntityRef uses this to reach the failing branch with an entity
    // that is otherwise sound.
    struct Type : ClassType {
        String name() const override { return String("Unlisted"); }
    };
    static inline Type type;
    const ClassType& getClassType() const override { return type; }
};

// The position in the table is a number that gets stored: writeEntityRef puts it at the head of a
// record, so a plain Entity begins with le16(38). Moving or inserting a class changes what is
// written for those behind it.
TEST(EntityRegistry, FortyClassesInTheirOrder) {
    EntityRegistry& r = entityRegistry();
    // Fatal on purpose, since the loop below indexes classTypes with the numbers of the table.
    ASSERT_EQ(r.classTypes.size(), 40u);
    struct Case {
        const char* name;
        int32_t index;
        int32_t flags;
    };
    const Case cases[] = {
        {"BaseAI", 0, 6},        {"Controller", 1, 6},   {"Physics", 2, 0},       {"SentryAI", 3, 6},
        {"Actor", 4, 1},         {"Ambient", 5, 1},      {"Breakable", 6, 1},     {"CombatFX", 7, 0},
        {"Light", 8, 1},         {"Overlay", 9, 2},      {"Radiation", 10, 1},    {"Scenary", 11, 1},
        {"Sneak", 12, 2},        {"SpawnPoint", 13, 1},  {"Unusable", 14, 0},     {"WayPoint", 15, 1},
        {"Alarm", 16, 1},        {"Container", 17, 1},   {"Door", 18, 1},         {"Inventory", 19, 2},
        {"RotatingDoor", 20, 1}, {"Switch", 21, 1},      {"Usable", 22, 0},       {"Ammo", 23, 1},
        {"Armour", 24, 1},       {"Book", 25, 1},        {"Collectable", 26, 0},  {"Consumable", 27, 1},
        {"Geiger", 28, 1},       {"GenericItem", 29, 1}, {"Lorecube", 30, 1},     {"Keys", 31, 1},
        {"Lockpick", 32, 1},     {"SkillConsumable", 33, 1}, {"Trap", 34, 1},     {"TrapTrigger", 35, 1},
        {"VehicleWeapon", 36, 1}, {"Weapon", 37, 1},     {"Entity", 38, 0},       {"LinkHack", 39, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.findTypeIndex(String(c.name)), c.index);
        EXPECT_EQ(r.classTypes[size_t(c.index)]->name(), String(c.name));
        EXPECT_EQ(r.classTypes[size_t(c.index)]->flags(), c.flags);
    }
    // The lookup is exact. Other case, a trailing space and the empty name all give -1, and so
    // does "Scenery", because the registered spelling is "Scenary".
    for (const char* missing : {"actor", "ACTOR", "", "Entity ", "Scenery"}) {
        SCOPED_TRACE(missing);
        EXPECT_EQ(r.findTypeIndex(String(missing)), -1);
    }
    // classNames is a second table beside classTypes, filled in the same order. Reading a record
    // goes through the names, so they must be refreshed before any read.
    r.refreshNames();
    ASSERT_EQ(r.classNames.size(), 40u);
    EXPECT_EQ(r.classNames.front(), String("BaseAI"));
    EXPECT_EQ(r.classNames.back(), String("LinkHack"));
    // Compares addresses: the table points at each class's own static descriptor and not at a
    // copy.
    EXPECT_EQ(&Entity::classType, r.classTypes[38]);
    EXPECT_EQ(&Overlay::classType, r.classTypes[9]);
}

class Registry : public ::testing::Test {
protected:
    // The registry outlives a single test and ReadEntityRef swaps its names, so each test starts
    // from a refreshed table.
    void SetUp() override { entityRegistry().refreshNames(); }
    // The index of a registered class whose descriptor makes nothing yet;
    // -1 once every class is built.
    static int32_t pendingIndex() {
        const auto& types = entityRegistry().classTypes;
        for (size_t i = 0; i < types.size(); ++i) {
            // Created with false the object stays outside the World, so a plain delete is enough
            // to get rid of it.
            Entity* made = types[i]->create(false);
            if (!made) return int32_t(i);
            delete made;
        }
        return -1;
    }
    SpriteWorld scope;
};

TEST_F(Registry, CreationByName) {
    EntityRegistry& r = entityRegistry();
    // The check runs only while some class has no maker. With -1 it is skipped, as there is no
    // index to use.
    if (const int32_t pending = pendingIndex(); pending >= 0) {
        EXPECT_EQ(r.create(r.classNames[size_t(pending)], true), nullptr);  // not built yet
    }
    EXPECT_EQ(r.create(String("NoSuchClass"), false), nullptr);

    Entity* loose = r.create(String("Entity"), false);
    ASSERT_NE(loose, nullptr);
    // Index 0 together with a null handle is how an entity outside the World's table looks. Such
    // an entity belongs to the caller and is freed with delete.
    EXPECT_EQ(loose->tileIndex, 0);
    EXPECT_TRUE(loose->selfHandle.isNull());
    EXPECT_EQ(loose->name, String("No Name"));  // reset
    delete loose;

    // In the World the plain entity has its handle, so it can be deleted.
    Entity* placed = r.create(String("Entity"), true);
    ASSERT_NE(placed, nullptr);
    EXPECT_NE(placed->tileIndex, 0);
    EXPECT_EQ(placed->selfHandle, scope.world.handleOf(placed->tileIndex));
    // destroy() only marks the entity and queues it. The memory stays valid until flushDeletes,
    // which is why deleted can still be read on the next line.
    placed->destroy();
    EXPECT_TRUE(placed->deleted);

    Entity* overlay = r.create(String("Overlay"), false);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->className, String("Overlay"));
    EXPECT_EQ(overlay->tileIndex, 0);
    delete overlay;
    Entity* inWorld = r.create(String("Overlay"), true);
    ASSERT_NE(inWorld, nullptr);
    EXPECT_FALSE(inWorld->selfHandle.isNull());
    EXPECT_TRUE(inWorld->tileFlags & 0x1);
    scope.world.flushDeletes();
}

TEST_F(Registry, WriteEntityRef) {
    EntityRegistry& r = entityRegistry();
    Entity* e = addToWorld();
    e->displayName = "Crate";
    auto* unlisted = addToWorld<Unlisted>();
    Entity* gone = addToWorld();
    // The handle is copied before destroy(), so it still names the slot of an entity that no
    // longer answers.
    EntityHandle stale = gone->selfHandle;
    gone->destroy();
    struct Case {
        const char* what;
        EntityHandle handle;
        bool ok;
        std::string start;  // the bytes written begin so
    };
    // A null and a stale handle both succeed and write the same two-byte marker, so a link to a
    // vanished entity is read back as no entity. An unregistered class is a failure and must leave
    // the stream untouched.
    const Case cases[] = {
        {"null", EntityHandle(), true, "\xFF\xFF"},
        {"stale", stale, true, "\xFF\xFF"},
        {"unregistered class", unlisted->selfHandle, false, ""},
        {"plain entity", e->selfHandle, true, le16(38) + "<esh>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool ok = false;
        const std::string bytes = writtenBy([&](BOStream& out) { ok = r.writeEntityRef(out, c.handle); });
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(bytes.substr(0, c.start.size()), c.start);
        // The prefix comparison alone would accept trailing bytes after the marker, and with an
        // empty prefix it would accept anything. The two size checks close those gaps.
        if (c.start.size() == 2) {
            EXPECT_EQ(bytes.size(), 2u);
        }
        if (c.start.empty()) {
            EXPECT_TRUE(bytes.empty());
        }
    }
    // A stream that takes nothing.
    const char readOnly[8] = {};
    auto* file = new RamFile;
    file->open(readOnly, int32_t(sizeof readOnly));
    BOStream out(file, Stream::Attach::adopt);
    EXPECT_FALSE(r.writeEntityRef(out, e->selfHandle));
    scope.world.flushDeletes();
}

// Reads one record from memory. The slot becomes the tileIndex of the entity made, and its handle
// is built from it, but the World's table is not filled in.
bool readRef(const std::string& bytes, Entity*& entity, int32_t slot) {
    auto* file = new RamFile;
    file->open(bytes.data(), int32_t(bytes.size()));
    BIStream in(file, Stream::Attach::adopt);
    return entityRegistry().readEntityRef(in, entity, slot);
}

TEST_F(Registry, ReadEntityRef) {
    EntityRegistry& r = entityRegistry();
    Entity* source = addToWorld();
    source->displayName = "Barrel";
    source->tagName = "b1";
    const std::string record = writtenBy([&](BOStream& out) { EXPECT_TRUE(r.writeEntityRef(out, source->selfHandle)); });

    // Starts as a real pointer, so the null marker has to clear it actively for the check to pass.
    Entity* got = source;
    EXPECT_TRUE(readRef("\xFF\xFF", got, 5));
    EXPECT_EQ(got, nullptr);
    // The table's size is the first index beyond its end.
    EXPECT_FALSE(readRef(le16(uint16_t(r.classNames.size())), got, 5));
    if (const int32_t pending = pendingIndex(); pending >= 0) {  // a class not built yet
        EXPECT_FALSE(readRef(le16(uint16_t(pending)) + record.substr(2), got, 5));
    }
    EXPECT_FALSE(readRef("", got, 5));
    // One byte, 0x26, is the low half of 38, the index of Entity. Only the missing second byte
    // makes it fail.
    EXPECT_FALSE(readRef("\x26", got, 5));
    EXPECT_EQ(got, nullptr);

    // Draws an id just before the read. A larger one afterwards shows that the entity got a new id
    // and did not take one from the record.
    const uint32_t idBefore = MapObjectCore::newId();
    ASSERT_TRUE(readRef(record, got, 7));
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->tileIndex, 7);
    EXPECT_EQ(got->selfHandle, scope.world.handleOf(7));
    EXPECT_GT(got->id, idBefore);
    EXPECT_EQ(got->displayName, String("Barrel"));
    EXPECT_EQ(got->tagName, String("b1"));
    EXPECT_EQ(got->className, String("Entity"));
    // Made outside the table: slot 7 still holds what it held.
    EXPECT_NE(scope.world.entityTable[7].entity, got);
    delete got;

    // A class-name table from the file that names a class the registry lacks.
    const std::vector<String> saved = r.classNames;
    // The index is resolved in two steps, number to name in classNames and then name to class in
    // the registry. Here 0 gives "Nope", which no class has, and 1 gives "Entity", though its own
    // index is 38. The substr(2) drops the index that was written with the record.
    r.classNames = {String("Nope"), String("Entity")};
    EXPECT_FALSE(readRef(le16(0) + record.substr(2), got, 7));
    ASSERT_TRUE(readRef(le16(1) + record.substr(2), got, 7));
    delete got;
    r.classNames = saved;
}

// A record cut anywhere fails and leaves the World's table, tags and map as
// they were.
TEST_F(Registry, CutRecordsLeaveNoTrace) {
    ASSERT_TRUE(scope.world.map.create(MapBox{0, 0, 0, 512, 256, 512}));
    EntityRegistry& r = entityRegistry();
    SpriteRecipe recipe;
    recipe.sequences = {{"default", {0}}};
    scope.writeSprite("box.spr", recipe);
    Entity* source = addToWorld();
    ASSERT_TRUE(source->setSprite(String("box.spr")));
    source->position = Vec3(10.0f, 0.0f, 10.0f);
    source->tagName = "t";
    source->updateMapBounds();
    // Taken while the source is on the map and has a tag, so that reading it back touches the map
    // and the tag names, the places where a failed read could leave something behind.
    const std::string record = writtenBy([&](BOStream& out) { EXPECT_TRUE(r.writeEntityRef(out, source->selfHandle)); });
    // The source goes before the table is copied. From here on the map and the tag names are
    // empty, and any hit comes from a failed read.
    source->destroy();
    scope.world.flushDeletes();
    const std::vector<World::EntitySlot> table = scope.world.entityTable;
    auto mapHits = [&] {
        ListCollision search;
        search.box = MapBox{0, 0, 0, 512, 256, 512};
        search.begin();
        scope.world.map.search(search);
        return search.hits.size();
    };
    // Runs from the empty record to one byte short. The full length is left out, since that one
    // must succeed.
    for (size_t cut = 0; cut < record.size(); ++cut) {
        SCOPED_TRACE(cut);
        Entity* got = nullptr;
        EXPECT_FALSE(readRef(record.substr(0, cut), got, 3));
        EXPECT_EQ(got, nullptr);
        EXPECT_EQ(mapHits(), 0u);
        EXPECT_TRUE(scope.world.tagNames.empty());
        ASSERT_EQ(scope.world.entityTable.size(), table.size());
        for (size_t i = 0; i < table.size(); ++i)
            ASSERT_TRUE(scope.world.entityTable[i].entity == table[i].entity &&
                        scope.world.entityTable[i].stamp == table[i].stamp &&
                        scope.world.entityTable[i].nextFree == table[i].nextFree);
    }
    Entity* whole = nullptr;
    ASSERT_TRUE(readRef(record, whole, 3));
    EXPECT_TRUE(whole->isRegistered());
    EXPECT_EQ(mapHits(), 1u);
    // The entity is on the map but not in the table. It is taken off first, so that the map keeps
    // no pointer to freed memory.
    scope.world.map.removeEntity(whole);
    delete whole;
}

}  // namespace
