// Entity files: the ".ent" layout, loading by path (the core-folder strip,
// the "entities" test, Windows names), saving (refusals, the atomic save by
// name), applying a file over a live entity, and the World's override pass.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "entity_file_util.h"
#include "morvane/file/file_manager.h"
#include "support/declared_size_file.h"
#include "support/failing_close_device.h"

using namespace entity_file_test;
using estream_test::key;
using estream_test::le32;

namespace {

// The tests save a live entity to bytes, alter the bytes or the file on disk, load them back and
// compare fields, warnings and the number of live entities. Stub devices mounted in the file
// manager stand in for a missing file, a wrong size or a failed write. Most comparisons go through
// a second save, so two entities count as equal when they write the same bytes.
class EntityFileTest : public FileWorld {};

LinkHack* makeLinkHack() { return static_cast<LinkHack*>(LinkHack::classType.create(true)); }

// A device that answers nothing and counts what it is asked to open.
class CountingDevice : public FileDevice {
public:
    std::vector<std::string> opened;
    File* open(const String& name, uint32_t) override {
        opened.push_back(name.c_str());
        return nullptr;
    }
};

// Holds the reference that `new` gave the device, so a test may pass a fresh device and forget it.
// The device leaves the manager before that reference is released, and the test may read it only
// while the mount lives.
class MountedDevice {
public:
    explicit MountedDevice(FileDevice* d) : device(d) { fileManager.addDevice(d); }
    ~MountedDevice() {
        fileManager.removeDevice(device);
        device->release();
    }
    FileDevice* device;
};

// Files whose every write fails, as on a full disk.
class FullDiskFile : public File {
public:
    int32_t read(void*, int32_t) override { return -1; }
    // Failing at the first write, not at open, makes the save discover the trouble after it has
    // already begun a file.
    int32_t write(const void*, int32_t) override { return -1; }
    int32_t size() override { return 0; }
    int32_t tell() override { return 0; }
    int32_t flush() override { return -1; }
};
class FullDisk : public FileDevice {
public:
    // Answers only opens for writing; a read gets null here and can still be served by another
    // device.
    File* open(const String&, uint32_t flags) override { return (flags & FILE_WRITE) ? new FullDiskFile : nullptr; }
};


// Checks the leading bytes against literals, so a change made to both the writer and the reader
// still shows up here.
TEST_F(EntityFileTest, LayoutOfAFileAndItsRoundTrip) {
    LinkHack* original = makeLinkHack();
    original->structTest.test = 77;
    original->invtest = {StreamChoice{String("knife"), 1, 2}};
    original->frameTest.translation = Vec3(1, 2, 3);
    const std::string bytes = save(original->selfHandle);
    // 11 bytes of header, a 4-byte little-endian length of 8, the 8 letters of the class name,
    // then an 8-byte record tag: 31 bytes in all. The last literal is split because "\01" would be
    // read as one octal escape instead of a zero and the digit 1. Explicit lengths keep the
    // embedded zeros.
    const std::string head = std::string("\x3C\x65\x6E\x74\x69\x74\x79\x3E\x00\x32\x00", 11) +
                             std::string("\x08\x00\x00\x00", 4) + "LinkHack" + std::string("<esh>\0" "1\0", 8);
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(bytes.substr(0, head.size()), head);

    data.write("entities/lh.ent", bytes);
    const EntityHandle h = EntityRegistry::loadEntityFile(String("entities/lh.ent"));
    auto* copy = static_cast<LinkHack*>(entity(h));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getClassType().name(), String("LinkHack"));
    EXPECT_NE(copy, original);
    // The loaded entity is a second one beside the original, with an id of its own.
    EXPECT_NE(copy->id, original->id);
    EXPECT_EQ(copy->fromFile, 1);
    EXPECT_EQ(copy->entPath, String("entities/lh.ent"));
    EXPECT_EQ(copy->structTest.test, 77);
    EXPECT_EQ(copy->invtest, original->invtest);
    EXPECT_EQ(copy->frameTest.translation, Vec3(1, 2, 3));
    // Equal bytes although the ids differ: the id is no part of what is saved.
    EXPECT_EQ(save(h), bytes);
}

TEST_F(EntityFileTest, VersionOneFilesSetTheFlagOnlyWhileTheyAreRead) {
    Crate* c = make<Crate>();
    c->displayName = "Old";
    std::string v1 = save(c->selfHandle);
    // Index 9 is the version digit, after the 8-byte tag and a zero; the rest of the version-2
    // bytes stay as they are.
    v1[9] = '1';
    const std::string damaged = v1.substr(0, v1.size() - 3);
    // Both earlier values are tried because a load that simply cleared the flag at its end would
    // pass with false and fail with true.
    for (bool previous : {false, true}) {
        for (bool good : {true, false}) {
            SCOPED_TRACE(std::string(previous ? "flag set before" : "flag clear before") + (good ? ", good" : ", cut"));
            // Puts the flag back at the end of each round, so one combination cannot leak into the
            // next.
            ScopedFlag before(EntityRegistry::readingVersion1, previous);
            const size_t live = liveCount();
            const EntityHandle h = load(good ? v1 : damaged);
            EXPECT_EQ(EntityRegistry::readingVersion1, previous);
            if (good) {
                auto* read = static_cast<Crate*>(entity(h));
                ASSERT_NE(read, nullptr);
                // The entity noted the flag during its own read; by now the static flag is back to
                // its previous value.
                EXPECT_TRUE(read->log.version1);
                EXPECT_EQ(read->displayName, String("Old"));
            } else {
                EXPECT_TRUE(h.isNull());
                // The entity was begun before the cut was met, so a failed load must also take it
                // out of the world again.
                EXPECT_EQ(liveCount(), live);
            }
        }
    }
    // A version-2 file leaves the flag as it finds it.
    auto* two = static_cast<Crate*>(entity(load(save(c->selfHandle))));
    ASSERT_NE(two, nullptr);
    EXPECT_FALSE(two->log.version1);
}

TEST_F(EntityFileTest, CorePathsAreStrippedOnceWithAWarning) {
    Crate* c = make<Crate>();
    data.write("entities/a/b.ent", save(c->selfHandle));
    WarningCapture w;
    const EntityHandle h = EntityRegistry::loadEntityFile(String("/c:/zem/core/entities/a/b.ent"));
    ASSERT_NE(entity(h), nullptr);
    EXPECT_EQ(entity(h)->entPath, String("entities/a/b.ent"));
    // Exactly one warning, so the strip neither repeats for the same load nor brings a second
    // complaint about the path.
    ASSERT_EQ(w.count(), 1u) << w.text();
    EXPECT_NE(w.all()[0].find("game/entity/entity_registry("), std::string::npos) << w.text();
    EXPECT_NE(w.all()[0].find("entPath being stripped: /c:/zem/core/entities/a/b.ent"), std::string::npos);
}

TEST_F(EntityFileTest, PathsOutsideEntitiesAreRefusedUnopened) {
    auto* counter = new CountingDevice;
    MountedDevice mounted(counter);
    // Near misses on purpose: a capital E, a step up out of the folder, a longer name that merely
    // begins with "entities", and a drive or root in front. The last two start with the core
    // folder, which does not excuse what follows it.
    const char* refused[] = {"stuff/b.ent",     "Entities/x.ent", "entities/../x.ent", "entitiesX/y.ent",
                             "/etc/x.ent",      "x.ent",          "c:/entities/x.ent", "/c:/zem/core/stuff/b.ent",
                             "/c:/zem/core/../../entities/x.ent"};
    for (const char* path : refused) {
        SCOPED_TRACE(path);
        WarningCapture w;
        const size_t live = liveCount();
        EXPECT_TRUE(EntityRegistry::loadEntityFile(String(path)).isNull());
        EXPECT_TRUE(w.saw("Invalid entity path: ")) << w.text();
        EXPECT_EQ(liveCount(), live);
    }
    // The message after << is evaluated only when the check fails, and then the list has an entry,
    // so front() is not called on an empty vector.
    EXPECT_TRUE(counter->opened.empty()) << counter->opened.front();
    // A path in "entities" is opened (and, missing here, reaches the counter).
    EXPECT_TRUE(EntityRegistry::loadEntityFile(String("entities/none.ent")).isNull());
    EXPECT_EQ(counter->opened.size(), 1u);
}

// A device serving one file whose reported size is not its length: the
// reader takes the size as its first block only, and reads on to the end.
class MisreportingDevice : public FileDevice {
public:
    std::string bytes;
    int32_t reported = 0;
    File* open(const String& name, uint32_t flags) override {
        // & binds tighter than ||, so this refuses every open for writing and every other name.
        if (flags & FILE_WRITE || !(name == "entities/misreported.ent")) return nullptr;
        return new DeclaredSizeFile(bytes, reported);
    }
};

TEST_F(EntityFileTest, AFileIsReadToItsEndWhateverSizeItReports) {
    Crate* c = make<Crate>();
    // Long enough to need more than the first blocks when the size misleads.
    c->displayName = String(std::string(9000, 'n').c_str());
    auto* device = new MisreportingDevice;
    MountedDevice mounted(device);
    device->bytes = save(c->selfHandle);
    const int32_t length = int32_t(device->bytes.size());
    // Covers the true length, no size, a negative one, one byte too few or too many, and sizes far
    // past the end. Too small a size must not cut the file, and too large a one must not count as
    // a short read.
    for (int32_t reported : {length, 0, -1, 1, length - 1, length + 1, 5 * length, INT32_MAX}) {
        SCOPED_TRACE(reported);
        device->reported = reported;
        auto* read = static_cast<Crate*>(entity(EntityRegistry::loadEntityFile(String("entities/misreported.ent"))));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->displayName, c->displayName);
    }
}

TEST_F(EntityFileTest, FileImagesAreKeptOnlyWithinAScopeAndDroppedBySaving) {
    // "none" marks a failed read, which an empty string would not tell from an empty file.
    const auto read = [] {
        String bytes;
        return EntityRegistry::readFile(String("entities/kept.ent"), bytes) ? std::string(bytes.c_str()) : "none";
    };
    data.write("entities/kept.ent", "first");
    {
        EntityRegistry::FileImageScope outer;
        EXPECT_EQ(read(), "first");
        // Written straight to the folder, not through a save, so the registry has no notice of the
        // change and goes on giving "first".
        data.write("entities/kept.ent", "second");
        {
            EntityRegistry::FileImageScope inner;
            EXPECT_EQ(read(), "first");  // as read within the scope
        }
        EXPECT_EQ(read(), "first");  // an inner scope's end keeps them
        // A file missing when asked is not remembered as missing.
        String none;
        // The failed read happens inside the scope; if the miss were kept, the read after the file
        // appears would fail too.
        EXPECT_FALSE(EntityRegistry::readFile(String("entities/later.ent"), none));
        data.write("entities/later.ent", "later");
        EXPECT_TRUE(EntityRegistry::readFile(String("entities/later.ent"), none));
        EXPECT_EQ(std::string(none.c_str()), "later");
        // A save drops what was kept, whichever file it writes.
        Crate* c = make<Crate>();
        ASSERT_TRUE(EntityRegistry::saveEntityFileByName(String("entities/other.ent"), c->selfHandle));
        // "first" was dropped by the save of another file, so this read goes to the disk and finds
        // "second", which is now the kept image. That is why "third", written next, does not show
        // until the scope ends.
        EXPECT_EQ(read(), "second");
        data.write("entities/kept.ent", "third");
        EXPECT_EQ(read(), "second");
    }
    EXPECT_EQ(read(), "third");  // outside every scope, each read reads
    data.write("entities/kept.ent", "fourth");
    EXPECT_EQ(read(), "fourth");
}

// Within a FileImageScope every entity after the first made from a kept
// image starts at its fields, from the directory the first read found. Each
// must be the entity a full read makes, and an image with a fault must say
// so at every read, as a full read does.
TEST_F(EntityFileTest, EntitiesFromAKeptImageAreThoseOfAFullRead) {
    LinkHack* hack = makeLinkHack();
    hack->structTest.test = 77;
    hack->invtest = {StreamChoice{String("knife"), 1, 2}};
    hack->frameTest.translation = Vec3(1, 2, 3);
    Crate* c = make<Crate>();
    c->displayName = "Kept";
    const std::string crate = save(c->selfHandle);
    std::string v1 = crate;
    v1[9] = '1';
    const auto named = [](const char* text) { return key("Display Name", KindText, estream_test::str(text)); };
    // The bytes before the record, for cases that build a faulty record by hand.
    const std::string head = entityHeader() + estream_test::str("Crate");
    // The faulty images matter as much as the good ones: a directory kept from the first read must
    // not hide a repeated key, a count of 3 over a single key, or a cut. The wrong record tag is
    // padded to 8 bytes, as long as the real one, and is followed by a count of zero.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"nested records, an item list and a frame", save(hack->selfHandle)},
        {"version 1", v1},
        {"a key named twice", image("Crate", {named("First"), named("Second")})},
        {"a count past the keys", head + estream_test::record({named("Short")}, 3)},
        {"no record tag", head + "<xyz>" + std::string(3, '\0') + le32(0)},
        {"cut in the record", crate.substr(0, crate.size() - 1)},
        {"version 3", entityHeader(3) + crate.substr(11)},
    };
    // What one load leaves behind. The record stays "none" when nothing was made, so a failed load
    // can match only another failed load.
    struct Outcome {
        std::string record = "none";
        bool version1 = false;
        std::string warnings;
        size_t live = 0;
        bool operator==(const Outcome&) const = default;
    };
    // Hides the `load` that takes bytes: this one goes by path, since images are kept for files.
    const auto load = [&] {
        WarningCapture w;
        Outcome o;
        const EntityHandle h = EntityRegistry::loadEntityFile(String("entities/kept.ent"));
        if (Entity* e = entity(h)) {
            o.record = save(h);
            // The cases hold more than one class, so the cast may give null; the flag then stays
            // false in both outcomes.
            if (auto* read = dynamic_cast<Crate*>(e)) o.version1 = read->log.version1;
            e->destroy();
            // Destroying only marks the entity; flushing removes it, so each load ends at the same
            // live count and a leaked entity shows as a difference.
            world.flushDeletes();
        }
        o.warnings = w.text();
        o.live = liveCount();
        return o;
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        data.write("entities/kept.ent", k.bytes);
        // Loaded before any scope is open, so this is a full read to measure the others by.
        const Outcome full = load();
        EntityRegistry::FileImageScope kept;
        // The first pass reads the file and keeps its image, the next two start from what was
        // kept. Two of them show that using the image does not alter it.
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const Outcome again = load();
            EXPECT_EQ(again.record, full.record);
            EXPECT_EQ(again.version1, full.version1);
            EXPECT_EQ(again.warnings, full.warnings);
            EXPECT_EQ(again.live, full.live);
        }
    }
}

TEST_F(EntityFileTest, BadHeadersAndWindowsNames) {
    Crate* c = make<Crate>();
    std::string bytes = save(c->selfHandle);
    data.write("entities/Sub/Box.ent", bytes);
    // Both the separators and the letter case differ from the file on disk, yet it is found, and
    // the entity keeps the path as it was asked for.
    const EntityHandle h = EntityRegistry::loadEntityFile(String("entities\\sub\\BOX.ENT"));
    ASSERT_NE(entity(h), nullptr);
    EXPECT_EQ(entity(h)->entPath, String("entities\\sub\\BOX.ENT"));

    // A registered class whose descriptor makes nothing yet, while one is
    // left; a plain unknown name once every class is built.
    std::string pending = "Nothing";
    // Takes the first class that makes nothing. If every class makes something, `pending` stays
    // "Nothing" and its case repeats the unknown class.
    for (Entity::ClassType* type : entityRegistry().classTypes)
        if (Entity* made = type->create(false); made == nullptr) {
            pending = type->name().c_str();
            break;
        } else {
            // Made with false, the entity is deleted directly here instead of being destroyed
            // through the world.
            delete made;
        }
    // Offsets in a saved Crate: 11 bytes of header, 4 of name length and 5 of "Crate", so the
    // record starts at 15 + 5 = 20, and a cut at 16 leaves one letter of the name. Only faults in
    // the header give the format warning; later ones fail without it.
    const struct {
        const char* what;
        std::string bytes;
        bool warns;
    } bad[] = {
        {"version 3", entityHeader(3) + bytes.substr(11), true},
        {"another tag", "<entitx>" + bytes.substr(8), true},
        {"cut in the header", bytes.substr(0, 6), true},
        {"unknown class", entityHeader() + estream_test::str("Nothing") + bytes.substr(15 + 5), false},
        {"class not built", entityHeader() + estream_test::str(pending.c_str()) + bytes.substr(15 + 5), false},
        {"cut in the class name", bytes.substr(0, 16), false},
        {"cut in the record", bytes.substr(0, bytes.size() - 1), false},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.what);
        data.write("entities/bad.ent", b.bytes);
        WarningCapture w;
        const size_t live = liveCount();
        EXPECT_TRUE(EntityRegistry::loadEntityFile(String("entities/bad.ent")).isNull());
        EXPECT_EQ(w.saw("Invalid file format"), b.warns) << w.text();
        EXPECT_EQ(liveCount(), live);
    }
}

TEST_F(EntityFileTest, RefusedSavesWriteNothing) {
    Entity* plain = Entity::constructInWorld();
    Crate* gone = make<Crate>();
    const EntityHandle stale = gone->selfHandle;
    gone->destroy();
    // A null handle, one whose entity has been destroyed, and a live plain Entity, which is
    // refused with the same warning.
    const EntityHandle cases[] = {EntityHandle(), stale, plain->selfHandle};
    for (EntityHandle h : cases) {
        SCOPED_TRACE(h.value());
        WarningCapture w;
        std::string bytes = entity_test::writtenBy([&](BOStream& out) { EXPECT_FALSE(EntityRegistry::saveEntityFile(out, h)); });
        EXPECT_TRUE(bytes.empty());
        EXPECT_TRUE(w.saw("Trying to save null entity")) << w.text();
        EXPECT_FALSE(EntityRegistry::saveEntityFileByName(String("entities/none.ent"), h));
        // The refusal comes before any file is made, so not even an empty one is left.
        EXPECT_FALSE(fileManager.exists(String("entities/none.ent")));
    }
}

TEST_F(EntityFileTest, SavingByNameReplacesTheFileOnlyAfterACompleteWrite) {
    Crate* c = make<Crate>();
    c->displayName = "First";
    std::filesystem::create_directories(data.folder / "entities");
    ASSERT_TRUE(EntityRegistry::saveEntityFileByName(String("entities/c.ent"), c->selfHandle));
    const std::string first = data.folder.read("entities/c.ent");
    EXPECT_EQ(first, save(c->selfHandle));
    c->displayName = "Second";
    ASSERT_TRUE(EntityRegistry::saveEntityFileByName(String("entities/c.ent"), c->selfHandle));
    const std::string second = data.folder.read("entities/c.ent");
    EXPECT_EQ(second, save(c->selfHandle));
    // The bytes go to a file beside the target, which takes the target's name once complete; none
    // may be left over.
    EXPECT_FALSE(std::filesystem::exists(data.folder / "entities/c.ent.tmp"));

    c->displayName = "Third";
    {
        // A full disk: the device before the folder takes every write and fails it.
        auto* full = new FullDisk;
        std::vector<FileDevice*> devices;
        fileManager.getDevices(devices);
        // Devices are taken off and added again to put the failing one in front. The extra
        // reference keeps each alive while the manager does not hold it, and is released once it
        // is back in the list.
        for (FileDevice* d : devices) d->addRef();
        for (FileDevice* d : devices) fileManager.removeDevice(d);
        fileManager.addDevice(full);
        for (FileDevice* d : devices) {
            fileManager.addDevice(d);
            d->release();
        }
        EXPECT_FALSE(EntityRegistry::saveEntityFileByName(String("entities/c.ent"), c->selfHandle));
        fileManager.removeDevice(full);
        full->release();
    }
    // The earlier save survives whole: the failure hit the new bytes, not the file they were to
    // replace.
    EXPECT_EQ(data.folder.read("entities/c.ent"), second);
    {
        // Every byte written, but the close fails.
        auto* failing = new FailingCloseDevice(FirstDevice::front());
        FirstDevice first(failing);
        EXPECT_FALSE(EntityRegistry::saveEntityFileByName(String("entities/c.ent"), c->selfHandle));
        // Proves the save got as far as a file in this device, so the refusal above came from the
        // close and not from an earlier step.
        EXPECT_EQ(failing->writtenFiles, 1);
    }
    EXPECT_EQ(data.folder.read("entities/c.ent"), second);
    EXPECT_FALSE(std::filesystem::exists(data.folder / "entities/c.ent.tmp"));
    // Root ignores the permission bits, so the save would succeed there and the check would fail
    // for no fault of the code.
    if (::geteuid() != 0) {
        // A folder the program may not write into (the owner can, root too).
        ::chmod((data.folder / "entities").c_str(), 0555);
        // With no right to create a file in the folder, the save must fail and not fall back to
        // writing over the target itself.
        EXPECT_FALSE(EntityRegistry::saveEntityFileByName(String("entities/c.ent"), c->selfHandle));
        ::chmod((data.folder / "entities").c_str(), 0755);
        EXPECT_EQ(data.folder.read("entities/c.ent"), second);
    }
}

TEST_F(EntityFileTest, OverrideTakesClassFieldsAndKeepsInstanceFields) {
    Crate* source = make<Crate>();
    source->displayName = "Fresh";
    source->itemType = "Wood";
    // From here the source gets values unlike the live entity's, so an instance field wrongly
    // taken from the file would show. The think time is the exception: it is a class field, and
    // 9.0 must replace 5.0.
    source->tagName = "fileTag";
    source->playerIndex = 4;
    source->broken = 1;
    source->nextEngineThink = 9.0f;
    source->entPath = "entities/from/file.ent";
    data.write("entities/crate.ent", save(source->selfHandle));

    Crate* live = make<Crate>();
    live->displayName = "Stale";
    live->itemType = "Metal";
    // The source never sets a name, so this value must give way to the default, not survive
    // because the file is silent.
    live->name = "kept?";
    live->tagName = "mine";
    live->playerIndex = 2;
    live->broken = 0;
    live->animationRotation = 3;
    live->nextEngineThink = 5.0f;
    // The core-folder form makes the override strip the path before it opens the file.
    live->entPath = "/c:/zem/core/entities/crate.ent";
    WarningCapture w;
    live->loadOverride();
    EXPECT_EQ(live->entPath, String("entities/crate.ent")) << "\"EntPath\" is not read";
    EXPECT_TRUE(w.saw("entPath being stripped: /c:/zem/core/entities/crate.ent"));
    EXPECT_EQ(live->fromFile, 1);
    // The entity saw the world-loading flag set while its fields were being read.
    EXPECT_TRUE(live->log.worldLoading);
    // Class fields: the file's value, or the default when the file lacks it.
    EXPECT_EQ(live->displayName, String("Fresh"));
    EXPECT_EQ(live->itemType, String("Wood"));
    EXPECT_EQ(live->name, String("No Name"));
    EXPECT_EQ(live->nextEngineThink, 9.0f);
    // Instance fields keep the entity's own.
    EXPECT_EQ(live->tagName, String("mine"));
    EXPECT_EQ(live->playerIndex, 2);
    EXPECT_EQ(live->broken, 0);
    EXPECT_EQ(live->animationRotation, 3);
}

TEST_F(EntityFileTest, OverrideFailuresChangeOnlyFromFileAndThePath) {
    // A sound file of another class, so only the type check can refuse it.
    Holder* other = make<Holder>();
    data.write("entities/holder.ent", save(other->selfHandle));
    data.write("entities/v3.ent", entityHeader(3) + save(other->selfHandle).substr(11));
    auto* counter = new CountingDevice;
    MountedDevice mounted(counter);
    const struct {
        const char* path;
        const char* warning;
    } cases[] = {
        {"entities/holder.ent", "entity 'Before' should be type Crate, exiting override"},
        {"entities/missing.ent", "Crate: Before: File does not exist: entities/missing.ent"},
        {"entities/v3.ent", "Crate: Before: Invalid file format: entities/v3.ent"},
        {"stuff/x.ent", "Crate: Before: Invalid entity path: stuff/x.ent"},
        {"entities/../../x.ent", "Invalid entity path: entities/../../x.ent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Crate* e = make<Crate>();
        e->displayName = "Before";
        e->itemType = "Metal";
        e->entPath = c.path;
        // Taken after the path is set and before the override; the same bytes afterwards show that
        // a refused file left no field half applied.
        const std::string before = save(e->selfHandle);
        WarningCapture w;
        e->loadOverride();
        EXPECT_TRUE(w.saw(c.warning)) << w.text();
        // Set even when the override fails, so the flag tells that a path was tried, not that the
        // file was applied.
        EXPECT_EQ(e->fromFile, 1);
        EXPECT_EQ(e->entPath, String(c.path));
        EXPECT_EQ(e->itemType, String("Metal"));
        EXPECT_EQ(save(e->selfHandle), before);
    }
    // The counter sees only what no earlier device served. The holder and version-3 files were
    // found in the folder, and the two bad paths were refused before any open, which leaves the
    // missing file.
    EXPECT_EQ(counter->opened, std::vector<std::string>{"entities/missing.ent"});
    // Nothing at all for an empty path.
    Crate* e = make<Crate>();
    e->loadOverride();
    EXPECT_EQ(e->fromFile, 0);
}

TEST_F(EntityFileTest, TheWorldsOverridePassReachesEveryLiveEntity) {
    Crate* source = make<Crate>();
    source->displayName = "Current";
    data.write("entities/crate.ent", save(source->selfHandle));
    std::vector<Crate*> crates;
    for (int i = 0; i < 3; ++i) {
        crates.push_back(make<Crate>());
        crates.back()->displayName = "Mission copy";
        crates.back()->entPath = "entities/crate.ent";
    }
    // Destroyed but not flushed, so the object can still be read below; the pass must skip it
    // although its path is good.
    crates[1]->destroy();
    world.applyEntityOverrides();
    // The flag is set only for the pass; left on, it would mark later reads as part of a world
    // load.
    EXPECT_FALSE(EntityStream::worldLoading);
    EXPECT_EQ(crates[0]->displayName, String("Current"));
    EXPECT_EQ(crates[1]->displayName, String("Mission copy"));
    EXPECT_EQ(crates[2]->displayName, String("Current"));
    // The source has no path of its own, so the pass leaves it alone.
    EXPECT_EQ(source->fromFile, 0);
}

}  // namespace
