/*
 * Makes entities from class names and from binary streams, and writes them back. A class name
 * leads through the type table to a ClassType that creates the entity, and EntityStream then reads
 * or writes its fields. Loading an entity file runs from path checks, through a guard against
 * files that include themselves, to the file's bytes, which may come from a kept image, and ends
 * in makeEntity. Nested loads share static state: the chain of open files, the image depth, the
 * handles made so far and the kept images, unwound by scope objects. Types have to be registered
 * before the first lookup by name.
 */
#include "model/entity/entity_registry.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "model/entity/actor/actor.h"
#include "model/entity/ai/base_ai.h"
#include "model/entity/ai/controller.h"
#include "model/entity/ai/physics.h"
#include "model/entity/ai/sentry_ai.h"
#include "model/entity/usable/alarm.h"
#include "model/entity/usable/ambient.h"
#include "model/entity/usable/ammo.h"
#include "model/entity/usable/armour.h"
#include "model/entity/usable/book.h"
#include "model/entity/usable/breakable.h"
#include "model/entity/usable/collectable.h"
#include "model/entity/usable/combat_fx.h"
#include "model/entity/usable/consumable.h"
#include "model/entity/usable/container.h"
#include "model/entity/usable/door.h"
#include "model/entity/usable/geiger.h"
#include "model/entity/usable/generic_item.h"
#include "model/entity/usable/inventory.h"
#include "model/entity/usable/light.h"
#include "model/entity/usable/lockpick.h"
#include "model/entity/usable/lorecube.h"
#include "model/entity/usable/overlay.h"
#include "model/entity/usable/scenary.h"
#include "model/entity/usable/sneak.h"
#include "model/entity/usable/spawn_point.h"
#include "model/entity/usable/switch.h"
#include "model/entity/usable/trap.h"
#include "model/entity/usable/trap_trigger.h"
#include "model/entity/usable/unusable.h"
#include "model/entity/usable/usable.h"
#include "model/entity/usable/vehicle_weapon.h"
#include "model/entity/usable/waypoint.h"
#include "model/entity/usable/weapon.h"
#include "model/entity/link_hack.h"
#include "model/world/world.h"
#include "morvane/core/log.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/file_manager.h"
#include "morvane/file/string_file.h"

void registerEntityClasses(EntityRegistry& registry) {
    // The order is the class-name table of every World file: append only.
    Entity::ClassType* const order[] = {
        &BaseAI::classType, &Controller::classType, &Physics::classType, &SentryAI::classType, &Actor::classType, &Ambient::classType,
        &Breakable::classType,  &CombatFX::classType,        &Light::classType,       &Overlay::classType, &Radiation::classType, &Scenary::classType,
        &Sneak::classType, &SpawnPoint::classType,      &Unusable::classType,    &WayPoint::classType,      &Alarm::classType,         &Container::classType,
        &Door::classType, &Inventory::classType, &RotatingDoor::classType, &Switch::classType, &Usable::classType,        &Ammo::classType,
        &Armour::classType, &Book::classType, &Collectable::classType, &Consumable::classType, &Geiger::classType, &GenericItem::classType,
        &Lorecube::classType, &Keys::classType, &Lockpick::classType, &SkillConsumable::classType, &Trap::classType, &TrapTrigger::classType,
        &VehicleWeapon::classType, &Weapon::classType,       &Entity::classType, &LinkHack::classType,
    };
    // BaseAI gets index 0 and LinkHack, the last, index 39; writeEntityRef puts these indices into
    // its records.
    for (Entity::ClassType* type : order) registry.registerClassType(type);
}

EntityRegistry& entityRegistry() {
    // The initialiser runs once, on first use, so a caller gets the table already filled.
    // Registration works on r and not through entityRegistry(), which would re-enter the
    // initialiser still running.
    static EntityRegistry registry = [] {
        EntityRegistry r;
        registerEntityClasses(r);
        return r;
    }();
    return registry;
}

// Returns the count after the append, so the first type yields 1, while findTypeIndex counts from
// 0.
int32_t EntityRegistry::registerClassType(Entity::ClassType* type) {
    classTypes.push_back(type);
    return int32_t(classTypes.size());
}

// Fills classNames in registration order. That table is what readEntityRef uses to turn a stored
// number into a name.
void EntityRegistry::refreshNames() {
    classNames.resize(classTypes.size());
    for (size_t i = 0; i < classTypes.size(); ++i) classNames[i] = classTypes[i]->name();
}

int32_t EntityRegistry::findTypeIndex(const String& name) {
    // The name map is built once, on the first lookup; a type registered after that is not found
    // by name. If two types share a name, emplace keeps the earlier one.
    if (!namesBuilt_) {
        namesBuilt_ = true;
        for (size_t i = 0; i < classTypes.size(); ++i) nameToIndex.emplace(classTypes[i]->name(), int32_t(i));
    }
    auto found = nameToIndex.find(name);
    return found == nameToIndex.end() ? -1 : found->second;
}

Entity* EntityRegistry::create(const String& className, bool addToWorld) {
    const int32_t index = findTypeIndex(className);
    return index < 0 ? nullptr : classTypes[size_t(index)]->create(addToWorld);
}

// Reads a class number and then the entity's record. The number indexes classNames, and the name
// found there is looked up again, so a table in another order than classTypes still leads to the
// right type. True with a null entity means the record says there is none; false means the read
// failed.
bool EntityRegistry::readEntityRef(BIStream& in, Entity*& entity, int32_t slot) {
    entity = nullptr;
    uint16_t n = 0;
    in >> n;
    if (in.fail()) return false;
    // 0xFFFF marks an empty reference and has no record after it. The test comes before the range
    // check, which would otherwise refuse it.
    if (n == 0xFFFF) return true;
    if (n >= classNames.size() || slot < 0 || slot > 0xFFFF) return false;
    const int32_t index = findTypeIndex(classNames[n]);
    if (index < 0) return false;
    Entity* e = classTypes[size_t(index)]->create(false);
    if (!e) return false;
    e->tileIndex = uint16_t(slot);
    // Reset and the new id come before the read, so what the record holds is applied on top of
    // them.
    e->reset();
    e->id = MapObjectCore::newId();
    if (EntityStream::readBinary(*e, in, false)) {
        entity = e;
        return true;
    }
    // The entity was never in the table: it leaves the map and the name map
    // and goes, and the slot stays as it was.
    if (theWorld) {
        theWorld->map.removeEntity(e);
        theWorld->eraseName(e->tagName, e->selfHandle);
    }
    delete e;
    return false;
}

// Counterpart of readEntityRef. The number written is an index into classTypes, so it reads back
// correctly when classNames has the same order, as refreshNames leaves it.
bool EntityRegistry::writeEntityRef(BOStream& out, EntityHandle handle) {
    Entity* e = handle.getEntity();
    if (!e || handle.isNull()) {
        out << uint16_t(0xFFFF);
        return !out.fail();
    }
    const int32_t index = findTypeIndex(e->getClassType().name());
    if (index < 0) return false;
    out << uint16_t(index);
    if (out.fail()) return false;
    return EntityStream::writeBinary(*e, out, false);
}

// ---------------------------------------------------------------------------
// Entity files

namespace {

constexpr char entityTag[] = "<entity>";
// createFromImage accepts versions 1 up to this one; saveEntityFile writes this one.
constexpr int32_t entityVersion = 2;
constexpr char registrySource[] = "game/entity/entity_registry";
// The program's own core data folder, as full paths into it are written.
constexpr char corePrefix[] = ":/zem/core/";
// Two characters, a slash and one of any kind, then the 11 of corePrefix.
constexpr uint32_t corePrefixLength = 13;

// A file read to its end into memory; it grows as the bytes arrive, so a
// file that lies about its size costs nothing. The first block is the size
// the file reports (up to the largest block) and one byte to see the end:
// an entity file, a few hundred bytes, costs one small block, not a large
// one that the allocator hands back to the system each time it is freed.
bool readWhole(File* file, String& out) {
    constexpr uint32_t limit = EntityStream::maxKeySize * 4u;
    constexpr uint32_t largestBlock = 1u << 16;
    const int32_t reported = file->size();
    // With a reported size of 300 the block is 301: one read can take all 300 bytes, and the next
    // asks for the spare byte, gets 0 and ends the loop without growing the buffer.
    uint32_t block = reported > 0 ? std::min(uint32_t(reported), largestBlock) + 1 : 4096;
    String bytes;
    uint32_t used = 0;
    for (;;) {
        if (used == bytes.length()) {
            bytes.resize(used + block, 0);
            // Later blocks double, from at least 4096 up to 65536 bytes: after a first block of
            // 301 come 4096, 8192 and so on.
            block = std::min(std::max(block * 2, 4096u), largestBlock);
        }
        const int32_t got = file->read(bytes.writableData() + used, int32_t(bytes.length() - used));
        if (got < 0) return false;
        used += uint32_t(got);
        if (got == 0) break;
        if (used > limit) return false;
    }
    // Drops the unread tail of the last block, so the length is exactly what the file delivered.
    bytes.resize(used, 0);
    out = std::move(bytes);
    return true;
}

// A stream over bytes in memory, holding its own copy of the text.
BIStream* memoryStream(const String& bytes) { return new BIStream(new StringFile(bytes), Stream::Attach::adopt); }

// The entity the handle names in the World's table, or null.
Entity* liveEntity(EntityHandle h) {
    // The index is tested on both sides of getEntity, on this function's own copy, so a change to
    // it there counts as no entity and doesn't reach the caller's handle.
    if (h.index == 0 || !theWorld) return nullptr;
    Entity* e = h.getEntity();
    return h.index == 0 || !e || e->deleted ? nullptr : e;
}

}  // namespace

// A level past the limit is refused and not counted, and the destructor gives back only what was
// counted. Callers must test entered() before going on.
EntityRegistry::ImageLevel::ImageLevel() : entered_(imageDepth_ < maxImageDepth) {
    if (entered_) ++imageDepth_;
}

EntityRegistry::ImageLevel::~ImageLevel() {
    if (entered_) --imageDepth_;
}

std::vector<String>& EntityRegistry::fileChain() {
    static std::vector<String> paths;
    return paths;
}

// Adds the path to the chain of files being loaded, unless it is there already. Since the key is
// normalised, "entities/A" and "entities\a" are the same file.
EntityRegistry::FileChain::FileChain(const String& path) : entered_(false) {
    // Data names match without regard to letter case or separator.
    String key = path;
    for (uint32_t i = 0; i < key.length(); ++i) {
        char& c = key.writableData()[i];
        if (c == '\\') c = '/';
        else if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    std::vector<String>& chain = fileChain();
    for (size_t i = 0; i < chain.size(); ++i) {
        if (!(chain[i] == key)) continue;
        String loop;
        // The text starts at the earlier occurrence, not at the outermost file: with x, a, b open
        // and a met again it reads "a -> b -> a".
        for (size_t k = i; k < chain.size(); ++k) loop += chain[k] + " -> ";
        loop += key;
        // A loop met again within the same outermost load (restoring an
        // owned entity both loads and applies its file) is reported once.
        std::vector<String>& reported = reportedLoops();
        if (std::find(reported.begin(), reported.end(), loop) == reported.end()) {
            reported.push_back(loop);
            Log::reportTo(warningLog, registrySource, 0, "entity file %s includes itself: %s", path.c_str(),
                          loop.c_str());
        }
        // entered_ stays false, so the destructor leaves the chain alone and loadEntityFile gives
        // up on this file.
        return;
    }
    chain.push_back(key);
    entered_ = true;
}

EntityRegistry::FileChain::~FileChain() {
    if (!entered_) return;
    // Links are locals of nested loads and end in reverse order, so the last entry is this link's
    // own.
    fileChain().pop_back();
    if (fileChain().empty()) reportedLoops().clear();
}

std::vector<String>& EntityRegistry::reportedLoops() {
    static std::vector<String> loops;
    return loops;
}

std::vector<EntityHandle>& EntityRegistry::created() {
    static std::vector<EntityHandle> handles;
    return handles;
}

EntityRegistry::LoadScope::LoadScope() : mark_(created().size()) { ++openScopes_; }

// Without a commit, what was made since mark_ is destroyed. A committed inner scope leaves its
// handles in the list, so that an outer load failing later can still undo them; only the outermost
// commit forgets them.
EntityRegistry::LoadScope::~LoadScope() {
    --openScopes_;
    std::vector<EntityHandle>& made = created();
    if (!committed_) {
        // Newest first: an owner goes after what it made for itself.
        while (made.size() > mark_) {
            const EntityHandle h = made.back();
            // The handle leaves the list before destroy runs, so the list no longer names an
            // entity that is going away. An entity already gone is skipped by liveEntity.
            made.pop_back();
            if (Entity* e = liveEntity(h)) e->destroy();
        }
    } else if (openScopes_ == 0) {
        made.resize(mark_);
    }
}

// Outside a load scope nothing is recorded, as no scope would ever clear the list.
void EntityRegistry::noteCreated(EntityHandle handle) {
    if (openScopes_ > 0) created().push_back(handle);
}

std::map<String, EntityRegistry::FileImage, ExactNameLess>& EntityRegistry::fileImages() {
    static std::map<String, FileImage, ExactNameLess> images;
    return images;
}

EntityRegistry::FileImageScope::~FileImageScope() {
    // Images live as long as the outermost scope; an inner one ending leaves them in place.
    if (--fileImageScopes_ == 0) fileImages().clear();
}

bool EntityRegistry::readFile(const String& path, String& bytes) {
    FileImage* image = nullptr;
    return readImage(path, bytes, image);
}

// Gives the file's bytes, and in image the kept entry they belong to. The image is null when no
// scope is open or the table is full; the read itself can still succeed then.
bool EntityRegistry::readImage(const String& path, String& bytes, FileImage*& image) {
    // A tick reads a handful of files; a run of distinct ones is not kept
    // past this many.
    constexpr size_t mostImages = 64;
    image = nullptr;
    auto& images = fileImages();
    if (fileImageScopes_ > 0) {
        if (const auto kept = images.find(path); kept != images.end()) {
            image = &kept->second;
            bytes = image->bytes;
            return true;
        }
    }
    File* file = fileManager.open(path, FILE_READ);
    if (!file) return false;
    const bool read = readWhole(file, bytes);
    file->release();
    if (read && fileImageScopes_ > 0 && images.size() < mostImages) {
        // Map nodes don't move, so this pointer stays good while nested loads add other images.
        // Clearing the map ends it.
        image = &images[path];
        image->bytes = bytes;
    }
    return read;
}

// Cuts a full path down to a data name: "/c:/zem/core/entities/x" becomes "entities/x". The second
// character can be anything. On false the path is unchanged.
bool EntityRegistry::stripCorePath(String& path) {
    if (path.length() < corePrefixLength || path[0] != '/') return false;
    if (std::memcmp(path.data() + 2, corePrefix, corePrefixLength - 2) != 0) return false;
    path = path.substr(corePrefixLength);
    return true;
}

bool EntityRegistry::isEntityPath(const String& path) {
    if (!FileManager::isDataName(path)) return false;
    String folder;
    FileManager::splitPath(path, &folder, nullptr, nullptr);
    // The folder must be "entities" itself or lie below it. The separator check keeps out a name
    // like "entitiesold", and the comparison is case-sensitive.
    if (folder.length() < 8 || std::memcmp(folder.data(), "entities", 8) != 0) return false;
    return folder.length() == 8 || folder[8] == '/' || folder[8] == '\\';
}

EntityHandle EntityRegistry::createFromStream(BIStream& in) { return createFromImage(in, nullptr); }

EntityHandle EntityRegistry::createFromImage(BIStream& in, FileImage* learn) {
    TagHeader header;
    header.read(in);
    if (in.fail() || header.tag != entityTag || header.version < 1 || header.version > entityVersion) {
        World::print("Invalid file format");
        return EntityHandle();
    }
    String className;
    in >> className;
    if (in.fail()) return EntityHandle();
    const int32_t index = entityRegistry().findTypeIndex(className);
    if (index < 0) return EntityHandle();
    if (learn) {
        learn->classIndex = index;
        learn->version = header.version;
        // The record starts right after the class name; learnDirectory comes back here to read its
        // header again.
        learn->recordAt = in.tell();
    }
    return makeEntity(index, header.version, in, nullptr, learn);
}

EntityHandle EntityRegistry::makeEntity(int32_t index, int32_t version, BIStream& in, const FileImage* parsed,
                                        FileImage* learn) {
    EntityRegistry& registry = entityRegistry();
    Entity::ClassType& type = *registry.classTypes[size_t(index)];
    // Guards against records nested inside records, which the file chain can't see because no new
    // file is opened.
    ImageLevel level;
    if (!level.entered()) {
        Log::reportTo(warningLog, registrySource, 0, "entity image of %s is nested deeper than %d images",
                      type.name().c_str(), int(maxImageDepth));
        return EntityHandle();
    }
    LoadScope scope;
    Entity* e = type.create(true);
    if (!e) return EntityHandle();
    // Noted before the record is read, so that entities made during the read stand later in the
    // list and are destroyed first if this load fails.
    noteCreated(e->selfHandle);
    e->id = MapObjectCore::newId();
    bool ok;
    {
        // Version 1 raises the flag for this read; any other version keeps the value of the
        // enclosing read. The block ends before postLoad runs.
        ScopedFlag version1(readingVersion1, version == 1 ? true : readingVersion1);
        EntityStream s;
        ok = parsed ? s.readStruct(*e, in, true, *parsed->directory, parsed->directoryEnd)
                    : s.readStruct(*e, in, true, false);
        if (ok && learn) learnDirectory(*learn, s.keys, in.tell());
    }
    // The read can succeed and still leave the entity deleted. Returning here without a commit
    // makes the scope destroy what was made.
    if (!ok || e->deleted) return EntityHandle();
    e->fromFile = 1;
    e->postLoad();
    scope.commit();
    return e->selfHandle;
}

void EntityRegistry::learnDirectory(FileImage& image, const StreamKeys& keys, int32_t directoryEnd) {
    // Only a directory the record holds whole is kept: one that stopped at
    // damage, or held a name twice (which every read reports), is read in
    // full each time, so that each read says what is wrong.
    BIStream probe(new StringFile(image.bytes), Stream::Attach::adopt);
    probe.seek(image.recordAt);
    TagHeader header;
    header.read(probe);
    uint32_t count = 0;
    probe >> count;
    // The count stored in the record is compared with the number of keys read. If it says 12 and
    // 11 were kept, the directory is not learned.
    if (probe.fail() || directoryEnd < 0 || count != keys.size()) return;
    image.directory = std::make_unique<StreamKeys>();
    image.directory->assign(keys);
    image.directoryEnd = directoryEnd;
}

// Loads one entity from a data file, or returns a null handle. With a kept directory the class,
// version and keys come from the image and createFromImage is skipped.
EntityHandle EntityRegistry::loadEntityFile(const String& name) {
    if (name.isEmpty()) return EntityHandle();
    String path = name;
    if (stripCorePath(path)) Log::reportTo(warningLog, registrySource, 0, "entPath being stripped: %s", name.c_str());
    if (!isEntityPath(path)) {
        Log::reportTo(warningLog, registrySource, 0, "Invalid entity path: %s", path.c_str());
        return EntityHandle();
    }
    FileChain link(path);
    if (!link.entered()) return EntityHandle();
    String bytes;
    FileImage* image = nullptr;
    if (!readImage(path, bytes, image)) return EntityHandle();
    std::unique_ptr<BIStream> in(memoryStream(bytes));
    EntityHandle h;
    if (image && image->directory) {
        // Made from the kept image's parse: the fields are all that is read.
        h = makeEntity(image->classIndex, image->version, *in, image, nullptr);
    } else {
        // The first entity made from a kept image learns its parse.
        FileImage* learn = image && !image->parsed ? image : nullptr;
        // Set before the attempt, so a file whose directory can't be kept is tried once and then
        // read in full each time.
        if (learn) learn->parsed = true;
        h = createFromImage(*in, learn);
    }
    // A failed load gives a null handle, so only a live entity gets the path, in its stripped form
    // but with its letter case kept.
    if (Entity* e = liveEntity(h)) e->entPath = path;
    return h;
}

bool EntityRegistry::saveEntityFile(BOStream& out, EntityHandle handle) {
    Entity* e = liveEntity(handle);
    if (!e || e->getClassType().name() == "Entity") {
        Log::reportTo(warningLog, registrySource, 0, "Trying to save null entity ** your file will now be corrupted");
        return false;
    }
    // Saving and loading count on the same depth, so a record nested too deeply is refused on the
    // way out as well. Nothing has been written at this point.
    ImageLevel level;
    if (!level.entered()) {
        Log::reportTo(warningLog, registrySource, 0, "entity image of %s: %s is nested deeper than %d images",
                      e->className.c_str(), e->displayName.c_str(), int(maxImageDepth));
        return false;
    }
    TagHeader(String(entityTag), entityVersion).write(out);
    out << e->getClassType().name();
    if (out.fail()) return false;
    return EntityStream::writeBinary(*e, out, true);
}

bool EntityRegistry::saveEntityFileByName(const String& path, EntityHandle handle) {
    // Tested before the file is touched, so a dead handle never starts a save under this path.
    if (!liveEntity(handle)) {
        BOStream nowhere;  // the refusal warns and writes nothing
        return saveEntityFile(nowhere, handle);
    }
    const FileManager::SaveResult saved = fileManager.saveByRename(path, [&](File& file) {
        BOStream out(&file);
        // Both results count: the stream may have failed even though the entity was written
        // without complaint.
        return saveEntityFile(out, handle) && !out.fail();
    });
    // Whatever the name spells, no kept image outlives a write.
    fileImages().clear();
    return saved == FileManager::SaveResult::saved;
}
