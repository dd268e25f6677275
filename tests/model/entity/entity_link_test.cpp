// Entity links in streams: plain handles, embedded entity images, the
// restore of owned entities while the World loads, inline classes, the
// editor's entity paths, copies of entities and the nesting bound.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "entity_file_util.h"
#include "model/entity/usable/overlay.h"

using namespace entity_file_test;
using estream_test::find;
using estream_test::Key;
using estream_test::key;
using estream_test::le16;
using estream_test::le32;
using estream_test::parse;

namespace {

// Works on bare records, one entity's keys without the "<entity>" header; save and load of the
// base fixture handle whole images. Tests write with record, look at single keys through keyOf and
// feed bytes back with read, so each half of a round trip can be checked alone.
class EntityLinkTest : public FileWorld {
protected:
    // embedOwned picks how links are written: false gives plain handles, true gives the images of
    // the entities owned. A failed write is reported as a test failure, yet the bytes written so
    // far are still returned.
    std::string record(Entity& e, bool embedOwned) {
        return entity_test::writtenBy([&](BOStream& out) { EXPECT_TRUE(EntityStream::writeBinary(e, out, embedOwned)); });
    }
    // The key of that name in a record, if it has one.
    std::optional<Key> keyOf(const std::string& bytes, const char* name) {
        const std::vector<Key> keys = parse(bytes);
        // k points into the local keys vector, so the key is copied into the optional before the
        // vector goes away.
        const Key* k = find(keys, name);
        return k ? std::optional<Key>(*k) : std::nullopt;
    }
    // Returns what readStruct returns, which is true even when single keys are malformed; callers
    // must look at the fields to learn what was taken. With skipInstance the plain links keep the
    // values they had.
    bool read(Entity& e, const std::string& bytes, bool embedOwned, bool skipInstance) {
        BIStream in(new StringFile(estream_test::stringOf(bytes)), Stream::Attach::adopt);
        EntityStream s;
        return s.readStruct(e, in, embedOwned, skipInstance);
    }
};


// A link key that is missing, of another kind or of the wrong length does not fail the record: the
// read succeeds and the handle becomes null. Only skipInstance keeps the old value.
TEST_F(EntityLinkTest, PlainLinksRead) {
    // Neither null nor equal to any handle the cases read, so a field that was reset can be told
    // from one left alone.
    const EntityHandle before(3, 5);
    // The bytes hold the index first, while the EntityHandle constructor takes the stamp first:
    // le16(9) + le16(2) is index 9, stamp 2, and so reads as EntityHandle(2, 9).
    const struct {
        const char* what;
        std::vector<Key> keys;
        bool skipInstance;
        EntityHandle expect;
    } cases[] = {
        {"index then stamp", {key("Trap", KindLink, le16(9) + le16(2))}, false, EntityHandle(2, 9)},
        {"missing key", {}, false, EntityHandle()},
        {"another kind", {key("Trap", KindText, le16(9) + le16(2))}, false, EntityHandle()},
        {"short key", {key("Trap", KindLink, le16(9) + "x")}, false, EntityHandle()},
        {"long key", {key("Trap", KindLink, le16(9) + le16(2) + "x")}, false, EntityHandle()},
        {"skipInstance leaves it", {key("Trap", KindLink, le16(9) + le16(2))}, true, before},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Crate* e = make<Crate>();
        e->trap = before;
        e->attached = before;
        EXPECT_TRUE(read(*e, estream_test::record(c.keys), false, c.skipInstance));
        EXPECT_EQ(e->trap, c.expect);
        // "Attached" has no key in any case: null, unless skipped.
        EXPECT_EQ(e->attached, c.skipInstance ? before : EntityHandle());
    }
}

// A plain link to the entity's own slot would make it own itself: the
// record reads as if the link named nobody, with a warning.
TEST_F(EntityLinkTest, APlainLinkToTheEntityItselfReadsAsNone) {
    Crate* e = make<Crate>();
    Crate* other = make<Crate>();
    // The second round is the control: the same record, naming another entity, must be taken as it
    // is and without a warning.
    for (EntityHandle named : {e->selfHandle, other->selfHandle}) {
        SCOPED_TRACE(named.index);
        const bool self = named == e->selfHandle;
        const std::string bytes = estream_test::record(
            {key("Trap", KindLink, le16(named.index) + le16(named.stamp)),
             key("Attached", KindLink, le16(named.index) + le16(named.stamp))});
        WarningCapture warnings;
        EXPECT_TRUE(read(*e, bytes, false, false));
        EXPECT_EQ(e->trap, self ? EntityHandle() : named);
        EXPECT_EQ(e->attached, self ? EntityHandle() : named);
        // Compared with self rather than just expected true, so the round that names the other
        // entity also fails if the warning appears.
        EXPECT_EQ(warnings.saw("link Trap of Crate: Object names the entity itself"), self) << warnings.text();
        EXPECT_FALSE(e->owns(e->selfHandle));
    }
}

// The form of a written link depends on embedOwned. Plain mode writes a key for a null handle too;
// embedding mode leaves the key out unless the entity is live and owned, and then stores the same
// bytes that saving it to a file gives.
TEST_F(EntityLinkTest, LinksWritten) {
    Crate* owner = make<Crate>();
    Crate* trap = make<Crate>();
    trap->displayName = "Mine";

    // Without embedOwned: kind 12, index then stamp, null included.
    for (EntityHandle h : {EntityHandle(), trap->selfHandle}) {
        owner->trap = h;
        const std::optional<Key> k = keyOf(record(*owner, false), "Trap");
        ASSERT_TRUE(k);
        EXPECT_EQ(k->kind, KindLink);
        EXPECT_EQ(k->data, le16(h.index) + le16(h.stamp));
    }
    // With embedOwned: nothing for a null, stale or disowned link ...
    owner->trap = EntityHandle();
    EXPECT_FALSE(keyOf(record(*owner, true), "Trap"));
    Holder* holder = make<Holder>();
    holder->item = trap->selfHandle;
    // The item field still holds a live handle, but collectHandles no longer reports it.
    // Ownership, not the mere handle, decides whether an image is written.
    holder->ownsItems = false;
    EXPECT_FALSE(keyOf(record(*holder, true), "Item"));
    Crate* gone = make<Crate>();
    owner->trap = gone->selfHandle;
    gone->destroy();
    EXPECT_FALSE(keyOf(record(*owner, true), "Trap"));
    // ... and the whole image of an owned one.
    owner->trap = trap->selfHandle;
    const std::optional<Key> k = keyOf(record(*owner, true), "Trap");
    ASSERT_TRUE(k);
    EXPECT_EQ(k->kind, KindText);
    const std::string image = save(trap->selfHandle);
    // The 4 extra bytes are the length that precedes the image text inside the key.
    EXPECT_EQ(k->size, image.size() + 4);
    EXPECT_EQ(k->data, estream_test::str(image));
    // Eight characters of "<entity>", a zero, the digit 2 and a zero make 11 bytes. The literal is
    // split in two because "\02" would be read as one octal escape.
    EXPECT_EQ(image.substr(0, 11), std::string("<entity>\0" "2\0", 11));
}

// While worldLoading is set, the plain links "Attached" and "Trap" are left out of a written
// record and passed over when reading one.
TEST_F(EntityLinkTest, LinksWhileTheWorldLoads) {
    Crate* e = make<Crate>();
    Crate* other = make<Crate>();
    e->attached = other->selfHandle;
    e->trap = other->selfHandle;
    std::vector<Key> keys;
    {
        ScopedFlag loading(EntityStream::worldLoading, true);
        keys = parse(record(*e, false));
    }
    // Neither written, nor counted: the count matches the keys.
    EXPECT_EQ(find(keys, "Attached"), nullptr);
    EXPECT_EQ(find(keys, "Trap"), nullptr);
    // Written with the flag off, so this record does hold both keys, each naming other. The
    // handles staying at (1, 1) below therefore shows that the keys were ignored, not that they
    // were absent.
    const std::string plain = record(*e, false);
    // Lasts to the end of the test body and is undone before TearDown, which expects worldLoading
    // to be false.
    ScopedFlag loading(EntityStream::worldLoading, true);
    e->attached = e->trap = EntityHandle(1, 1);
    EXPECT_TRUE(read(*e, plain, true, true));
    EXPECT_EQ(e->attached, EntityHandle(1, 1));
    EXPECT_EQ(e->trap, EntityHandle(1, 1));
}

// Uses a chain of owner, trap and inner so that an image within an image is covered. Reading it
// must build new entities at both levels, not link to the ones it was written from.
TEST_F(EntityLinkTest, EmbeddedImagesReplaceTheLinkedEntity) {
    Crate* owner = make<Crate>();
    Holder* trap = make<Holder>();
    Crate* inner = make<Crate>();
    inner->displayName = "Inner";
    trap->item = inner->selfHandle;
    trap->displayName = "Trap";
    owner->trap = trap->selfHandle;
    const std::string bytes = record(*owner, true);

    Crate* copy = make<Crate>();
    Crate* old = make<Crate>();
    copy->trap = old->selfHandle;
    // Taken while old is still alive, so its removal shows in the sum below.
    const size_t live = liveCount();
    ASSERT_TRUE(read(*copy, bytes, true, false));
    EXPECT_TRUE(old->deleted) << "the entity linked before goes";
    auto* made = dynamic_cast<Holder*>(entity(copy->trap));
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, trap);
    EXPECT_EQ(made->displayName, String("Trap"));
    Entity* madeInner = entity(made->item);
    ASSERT_NE(madeInner, nullptr);
    EXPECT_NE(madeInner, inner);
    EXPECT_EQ(madeInner->displayName, String("Inner"));
    // Two entities are made, the Holder and its inner Crate, and old goes: a net gain of one.
    EXPECT_EQ(liveCount(), live + 2 - 1);

    // A key that is no image leaves the link as it is.
    const EntityHandle kept = copy->trap;
    // The first text claims 5 bytes and the second 2 where 4 follow, so neither length fits. The
    // third is a plain handle key, which embedding mode does not take as an image, even though its
    // zeros would spell a null handle.
    for (const Key& bad : {key("Trap", KindText, le32(5) + "<ent"), key("Trap", KindText, le32(2) + "<ent"),
                           key("Trap", KindLink, le32(0))}) {
        EXPECT_TRUE(read(*copy, estream_test::record({bad}), true, false));
        EXPECT_EQ(copy->trap, kept);
    }
    // An image that cannot be made links null and leaves nothing behind.
    const size_t before = liveCount();
    // No class named "Nothing" is registered. Unlike a malformed key, a well-formed image that
    // cannot be made still removes the entity linked before.
    EXPECT_TRUE(read(*copy, estream_test::record({embedded("Trap", image("Nothing", {}))}), true, false));
    EXPECT_TRUE(copy->trap.isNull());
    // The Holder made above goes and takes its own inner Crate with it, hence two fewer.
    EXPECT_EQ(liveCount(), before - 2);
}

// Each case writes a holder file with one embedded item, then applies it through loadOverride to a
// live Holder that already owns an item. The live item is kept if its class matches the outcome,
// otherwise it is replaced; a file named by the image has the last word on class and name.
TEST_F(EntityLinkTest, RestoreWhileTheWorldLoads) {
    // The file of the item each case's image names, and the holder's file
    // with an embedded item of the case's class.
    Holder* fileItem = make<Holder>();
    fileItem->displayName = "From its file";
    data.write("entities/item.ent", save(fileItem->selfHandle));
    LinkHack* hack = static_cast<LinkHack*>(LinkHack::classType.create(true));
    // This file holds a LinkHack, so an image of class Holder that names it ends up as an entity
    // of another class than the image says.
    data.write("entities/hack.ent", save(hack->selfHandle));

    const struct {
        const char* what;
        Entity::ClassType* imageClass;
        const char* imagePath;
        bool sameEntity;
        const char* expectClass;
        const char* expectName;
        bool worldLoadingInside;
    } cases[] = {
        // The last read of the kept entity is its file's override.
        {"same class: kept, image then file", &Holder::type, "entities/item.ent", true, "Holder", "From its file", true},
        {"same class, no file: the image", &Holder::type, "", true, "Holder", "From the image", false},
        {"another class: made anew", &Crate::type, "", false, "Crate", "From the image", false},
        {"the file names another class", &Holder::type, "entities/hack.ent", false, "LinkHack", "", false},
        {"an inventory reads while loading", &TestInventory::type, "", false, "Inventory", "From the image", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Entity* imaged = c.imageClass->create(true);
        imaged->displayName = "From the image";
        // Set before the holder is saved, because the path travels inside the embedded image and
        // decides whether a file is applied after it.
        imaged->entPath = c.imagePath;
        Holder* source = make<Holder>();
        source->item = imaged->selfHandle;
        source->displayName = "Holder file";
        data.write("entities/holder.ent", save(source->selfHandle));
        // Both served only to produce the file. They must be gone before count is taken, or they
        // would blur the check for leftovers.
        imaged->destroy();
        source->destroy();

        Holder* live = make<Holder>();
        Holder* item = make<Holder>();
        item->displayName = "Before";
        // A value that neither the image nor the file was given, so finding it afterwards shows
        // that the item was updated in place.
        item->playerIndex = 3;
        live->item = item->selfHandle;
        live->entPath = "entities/holder.ent";
        const size_t count = liveCount();
        live->loadOverride();
        EXPECT_EQ(live->displayName, String("Holder file"));
        Entity* now = entity(live->item);
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now == item, c.sameEntity);
        EXPECT_EQ(item->deleted != 0, !c.sameEntity);
        EXPECT_EQ(now->getClassType().name(), String(c.expectClass));
        EXPECT_EQ(now->displayName, String(c.expectName));
        if (c.sameEntity) {
            EXPECT_EQ(item->playerIndex, 3) << "instance fields stay";
        }
        if (auto* h = dynamic_cast<Holder*>(now)) {
            // Holder starts with quantity 0 and changes it only in setQuantity, so 1 shows that
            // the restore called it, for a kept item and for a new one alike.
            EXPECT_EQ(h->quantity, 1);
        }
        // The log keeps the flags of the latest read only, since each read overwrites them. A
        // LinkHack is no Crate, so that case skips this check and its expected value goes unused.
        if (auto* crate = dynamic_cast<Crate*>(now)) {
            EXPECT_EQ(crate->log.worldLoading, c.worldLoadingInside);
        }
        // Loaded copies of files are not left behind.
        EXPECT_EQ(liveCount(), count);
        live->destroy();
    }
}

// An Overlay in a link is treated as part of its owner: it is described as a class group and, in
// version-1 form, written as a struct key in place of an image.
TEST_F(EntityLinkTest, InlineClassesAreNestedRecordsOutsideTheEmbeddedModes) {
    Crate* e = make<Crate>();
    Overlay* overlay = Overlay::create();
    ASSERT_NE(overlay, nullptr);
    overlay->displayName = "Spark";
    e->trap = overlay->selfHandle;
    // The editor shows the overlay's record as part of its owner's.
    EntityStream describe;
    describe.describe(*e, {}, 0, false);
    int groups = 0;
    for (const EntityStreamField& r : describe.records)
        if (r.type == RecordClassGroup && r.name == "Overlay") ++groups;
    EXPECT_EQ(groups, 1);
    // A version-1 file carries it as a nested record, read back into the
    // overlay the owner holds.
    std::string bytes;
    {
        // Despite its name the flag also steers writing: with it set, record produces the nested
        // struct checked below.
        ScopedFlag v1(EntityRegistry::readingVersion1, true);
        bytes = record(*e, true);
    }
    const std::optional<Key> k = keyOf(bytes, "Trap");
    ASSERT_TRUE(k);
    EXPECT_EQ(k->kind, KindStruct);
    // Changed after the bytes were written, so that only a read into this same overlay can bring
    // "Spark" back.
    overlay->displayName = "Other";
    ScopedFlag v1(EntityRegistry::readingVersion1, true);
    EXPECT_TRUE(read(*e, bytes, true, false));
    EXPECT_EQ(e->trap, overlay->selfHandle);
    EXPECT_EQ(overlay->displayName, String("Spark"));
    // A stale link names nobody.
    overlay->destroy();
    EntityStream again;
    again.describe(*e, {}, 0, false);
    for (const EntityStreamField& r : again.records) EXPECT_NE(r.name, String("Overlay"));
}

// Describing an entity numbers its records, and exchange uses such a number to change one of them.
// It passes over the whole schema, so the test checks that links at other numbers are not reloaded
// on the way.
TEST_F(EntityLinkTest, OwnedEntitiesShowAsTheirPathAndAreReplacedOnlyAtTheirOrdinal) {
    Crate* a = make<Crate>();
    a->displayName = "A";
    data.write("entities/a.ent", save(a->selfHandle));
    Holder* b = make<Holder>();
    b->displayName = "B";
    data.write("entities/b.ent", save(b->selfHandle));

    Holder* h = make<Holder>();
    h->item = EntityRegistry::loadEntityFile(String("entities/a.ent"));
    h->spare = EntityRegistry::loadEntityFile(String("entities/a.ent"));
    // Both links came from the same file, so without this change a needless reload of the spare
    // would leave no trace in its name.
    entity(h->spare)->displayName = "Spare, changed in play";
    EntityStream describe;
    describe.describe(*h, {}, 0, false);
    int32_t itemAt = -1, nameAt = -1;
    for (size_t i = 0; i < describe.records.size(); ++i) {
        if (describe.records[i].name == "Item") itemAt = int32_t(i);
        if (describe.records[i].name == "Display Name") nameAt = int32_t(i);
    }
    ASSERT_GE(itemAt, 0);
    EXPECT_EQ(describe.records[size_t(itemAt)].type, RecordEntityFile);
    EXPECT_EQ(describe.records[size_t(itemAt)].entityFile, String("entities/a.ent"));

    const EntityHandle item = h->item, spare = h->spare;
    EntityStreamField in, out;
    in.text = "Renamed";
    EntityStream other;
    // The new value goes in through in, and the value held before comes back in out, as the item
    // exchange below shows with "entities/a.ent".
    other.exchange(*h, nameAt, 0, &in, &out, false);
    EXPECT_EQ(h->displayName, String("Renamed"));
    EXPECT_EQ(h->item, item);
    EXPECT_EQ(h->spare, spare);
    EXPECT_EQ(entity(spare)->displayName, String("Spare, changed in play"));

    in.entityFile = "entities/b.ent";
    EntityStream at;
    at.exchange(*h, itemAt, 0, &in, &out, false);
    EXPECT_EQ(out.entityFile, String("entities/a.ent"));
    EXPECT_EQ(entity(item), nullptr);
    auto* loaded = dynamic_cast<Holder*>(entity(h->item));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->displayName, String("B"));
    EXPECT_EQ(loaded->quantity, 1);
    EXPECT_EQ(h->spare, spare);
    EXPECT_EQ(entity(spare)->displayName, String("Spare, changed in play"));
}

// A copy gets its own id and its own copy of the trap, while name, path and fromFile carry over.
// Sharing the trap's handle would leave two owners for one entity.
TEST_F(EntityLinkTest, DuplicateCopiesWhatTheEntityOwns) {
    Crate* e = make<Crate>();
    Crate* trap = make<Crate>();
    trap->displayName = "Trap";
    e->trap = trap->selfHandle;
    e->displayName = "Original";
    e->tagName = "crate";
    e->fromFile = 1;
    e->entPath = "entities/crate.ent";
    const EntityHandle h = e->duplicate();
    auto* copy = dynamic_cast<Crate*>(entity(h));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, e);
    EXPECT_NE(copy->id, e->id);
    EXPECT_EQ(copy->displayName, String("Original"));
    EXPECT_EQ(copy->fromFile, 1);
    EXPECT_EQ(copy->entPath, String("entities/crate.ent"));
    Entity* copiedTrap = entity(copy->trap);
    ASSERT_NE(copiedTrap, nullptr);
    EXPECT_NE(copiedTrap, trap);
    EXPECT_EQ(copiedTrap->displayName, String("Trap"));
    std::vector<EntityHandle> tagged;
    // Only the copy is found: assigning tagName straight to the field of e did not make the World
    // know e by that name.
    world.findByName(String("crate"), tagged);
    EXPECT_EQ(tagged, (std::vector<EntityHandle>{copy->selfHandle}));

    // "EntPath" travels even while the World loads.
    {
        ScopedFlag loading(EntityStream::worldLoading, true);
        auto* again = dynamic_cast<Crate*>(entity(e->duplicate()));
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->entPath, String("entities/crate.ent"));
    }
    e->destroy();
    EXPECT_TRUE(e->duplicate().isNull());
}

TEST_F(EntityLinkTest, ImagesNestAtMostSixteenDeep) {
    std::string level = image("Crate", {});
    // One image to start with and 16 wraps make 17 levels, one more than the bound.
    for (int i = 1; i < 17; ++i) level = image("Crate", {embedded("Trap", level)});
    const size_t live = liveCount();
    WarningCapture w;
    // The load as a whole succeeds; only the innermost image is refused, and the link to it stays
    // null. That leaves 16 entities.
    const EntityHandle top = load(level);
    ASSERT_NE(entity(top), nullptr);
    EXPECT_EQ(liveCount(), live + 16);
    EXPECT_TRUE(w.saw("entity image Trap of Crate: Object is nested deeper than 16 images")) << w.text();
    Entity* e = entity(top);
    int depth = 1;
    while (Entity* next = entity(e->trap)) e = next, ++depth;
    EXPECT_EQ(depth, 16);
    // A chain of 16 images loads whole.
    const std::string sixteen = image("Crate", {});
    std::string chain = sixteen;
    // Fifteen wraps around the first image give exactly 16, the deepest chain that loads without
    // loss.
    for (int i = 1; i < 16; ++i) chain = image("Crate", {embedded("Trap", chain)});
    const size_t before = liveCount();
    ASSERT_NE(entity(load(chain)), nullptr);
    EXPECT_EQ(liveCount(), before + 16);
}

// Writes down how often each file is opened while it is mounted ahead of
// the other devices (it opens nothing itself: every name reaches them).
class EntityFileOpenings : public FileDevice {
public:
    // Devices are asked in the order they were added, so the others are taken off and put back
    // behind this one in their old order. The extra reference keeps each alive while it is
    // unmounted.
    EntityFileOpenings() {
        std::vector<FileDevice*> others;
        fileManager.getDevices(others);
        for (FileDevice* d : others) {
            d->addRef();
            fileManager.removeDevice(d);
        }
        fileManager.addDevice(this);
        for (FileDevice* d : others) {
            fileManager.addDevice(d);
            d->release();
        }
    }
    File* open(const String& name, uint32_t) override {
        // Counts are kept under the name exactly as asked for, upper and lower case included;
        // returning null lets the search go on to the next device.
        ++opened[name.c_str()];
        return nullptr;
    }
    std::map<std::string, int> opened;
};

// Two entity files whose owned images name each other's file: applying
// one (as the override pass of a mission load does, with its image scope)
// restores the other, which would apply the first again, and so on. Each
// is loaded once on the chain; the loop is refused with one warning.
TEST_F(EntityLinkTest, FilesThatOwnEachOtherLoadOncePerChain) {
    // Builds the bytes of a Holder file whose embedded item names itemPath as its own file. The
    // entities used are destroyed again, so only the bytes remain.
    const auto fileOwning = [&](const char* name, const char* itemPath) {
        Holder* item = make<Holder>();
        item->displayName = "Item";
        item->entPath = itemPath;
        Holder* owner = make<Holder>();
        owner->displayName = name;
        owner->item = item->selfHandle;
        const std::string bytes = save(owner->selfHandle);
        owner->destroy();
        return bytes;
    };
    // The path is spelled "B.ent" here while the file is "b.ent", so the loop must be recognised
    // even though the spelling differs in case.
    data.write("entities/a.ent", fileOwning("A", "entities/B.ent"));
    data.write("entities/b.ent", fileOwning("B", "entities/a.ent"));
    world.flushDeletes();
    auto* openings = new EntityFileOpenings;
    Holder* live = make<Holder>();
    live->entPath = "entities/a.ent";
    const size_t count = liveCount();
    WarningCapture warnings;
    {
        EntityRegistry::FileImageScope images;
        live->loadOverride();
    }
    // Unmounted before the checks, but the test's own reference keeps the object alive until the
    // counts have been read; release must come after them.
    fileManager.removeDevice(openings);
    EXPECT_EQ(live->displayName, String("A"));
    EXPECT_EQ(openings->opened["entities/a.ent"], 1);
    EXPECT_EQ(openings->opened["entities/B.ent"], 1);
    openings->release();
    const std::string text = warnings.text();
    size_t loops = 0;
    for (size_t at = text.find("includes itself"); at != std::string::npos; at = text.find("includes itself", at + 1))
        ++loops;
    EXPECT_EQ(loops, 1u) << text;
    EXPECT_TRUE(warnings.saw("entities/a.ent -> entities/b.ent -> entities/a.ent")) << text;
    EXPECT_FALSE(warnings.saw("nested deeper")) << text;
    // The live entity owns the item restored from A's image, which owns
    // the one restored from B's; no copy made on the way is left behind.
    auto* item = dynamic_cast<Holder*>(entity(live->item));
    ASSERT_NE(item, nullptr);
    EXPECT_NE(entity(item->item), nullptr);
    // The live Holder is already in count; the item from A's image and the one from B's make the
    // two more.
    EXPECT_EQ(liveCount(), count + 2);
}

// Images cut short at several places must load as null and take back the entities made before the
// failure, owned ones included. The full image is loaded last to show that the cuts alone caused
// it.
TEST_F(EntityLinkTest, AFailedLoadLeavesNothing) {
    // Owned images that load, then a record that fails after them.
    Holder* h = make<Holder>();
    Crate* item = make<Crate>();
    Holder* spare = make<Holder>();
    spare->item = make<Crate>()->selfHandle;
    h->item = item->selfHandle;
    h->spare = spare->selfHandle;
    const std::string good = save(h->selfHandle);
    const size_t live = liveCount();
    // The cuts lose just the last byte, half of the image, or all but its first 40 bytes, so the
    // failure comes after different amounts of work.
    for (size_t cut : {good.size() - 1, good.size() / 2, size_t(40)}) {
        SCOPED_TRACE(cut);
        EXPECT_TRUE(load(good.substr(0, cut)).isNull());
        world.flushDeletes();
        EXPECT_EQ(liveCount(), live);
    }
    ASSERT_NE(entity(load(good)), nullptr);
    // The Holder, its item, its spare and the spare's own item make four.
    EXPECT_EQ(liveCount(), live + 4);
}

}  // namespace
