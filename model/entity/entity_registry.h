#pragma once
// EntityRegistry: the class descriptors of every entity class, in one fixed
// order. World files store a table of class names and refer to it from each
// entity record by a 16-bit index, so the order the classes register in is a
// file format: one explicit function registers all forty (C++ does not order
// static initialisers across files), the first time the registry is asked.
//
// The registry makes entities by class name (entity files, embedded entity
// images, the editor) and reads and writes the entity records of the World's
// entity section. A class name the registry does not hold fails the one
// entity that names it.
//
// Entity files (".ent", under "entities") hold one entity: the "<entity>"
// header, the class name and the record written with embedOwned, so the
// entities it owns travel inside it as whole entity images. Images nest, and
// every level makes World entities; a load is therefore all or nothing:
// whatever a failed load made is destroyed again, and nesting is bounded.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "model/entity/entity.h"
#include "morvane/map/map_manager.h"
#include "morvane/string/string.h"

class BIStream;
class BOStream;

class EntityRegistry {
public:
    // The descriptors in registration order; the static descriptors are not owned.
    std::vector<Entity::ClassType*> classTypes;
    // The class-name table of the World file being written or read.
    std::vector<String> classNames;
    // Class name (exact bytes) to registry index; built on the first lookup.
    std::map<String, int32_t, ExactNameLess> nameToIndex;

    // Appends the descriptor; answers the new count (its order number).
    int32_t registerClassType(Entity::ClassType* type);
    // classNames := the registered names, in order.
    void refreshNames();
    // The registry index of the class name, or -1 (names are case-sensitive).
    int32_t findTypeIndex(const String& name);
    // A new entity of the named class, or null for an unknown class or one
    // whose descriptor makes nothing.
    Entity* create(const String& className, bool addToWorld);

    // One slot of the World's entity section. A u16 class index (0xFFFF: no
    // entity, true) names an entry of classNames; the entity is made outside
    // the World's table, given the slot and a new map id, reset and read.
    // The caller owns what `entity` gets. On failure the entity is taken out
    // of the map and the name map and deleted; no slot is touched.
    bool readEntityRef(BIStream& in, Entity*& entity, int32_t slot);
    // FF FF for a null or stale handle (true unless the stream failed);
    // nothing and false for a class the registry lacks; else the class index
    // and the entity's record, answering whether they were written.
    bool writeEntityRef(BOStream& out, EntityHandle handle);

    // ---- Entity files ----
    // Reads an entity file from the stream and makes its entity in the
    // World, with a new map id, fromFile set and postLoad run. Null for a bad
    // header ("Invalid file format"), an unknown class, a damaged record or
    // a file nested deeper than maxImageDepth; nothing it made is left.
    static EntityHandle createFromStream(BIStream& in);
    // Opens the file by name (Windows rules: "\" and any letter case),
    // reads it whole and makes its entity, whose entPath becomes the path.
    // A path into the program's core folder ("/C:/zem/core/...") loses that
    // prefix with a warning; a path that is not a data name under
    // "entities" is refused, unopened, with "Invalid entity path: %s".
    static EntityHandle loadEntityFile(const String& path);
    // "<entity>" version 2, the class name, the record with embedOwned.
    // False, writing nothing, for a deleted entity, a stale or null handle
    // or a plain Entity (with the old warning); false when the stream fails.
    static bool saveEntityFile(BOStream& out, EntityHandle handle);
    // Writes a temporary file beside the path and renames it over the old
    // file only after a complete, flushed write: a failed save leaves the
    // previous file as it was.
    static bool saveEntityFileByName(const String& path, EntityHandle handle);

    // The whole file of that name, read into memory; false when it does
    // not open or cannot be read. While a FileImageScope lives, a file read
    // once is answered from memory again (the same bytes, shared).
    static bool readFile(const String& path, String& bytes);

    // While one lives, the images readFile reads are kept by path, so that a
    // burst whose twenty impacts load the same light file reads it once.
    // The World opens one for each tick and one for each load (every
    // character placed reads its race's punch and kick files): nothing
    // outside the game changes data files meanwhile, and
    // saveEntityFileByName drops the images.
    // Scopes nest; the images go when the outermost one ends.
    class FileImageScope {
    public:
        FileImageScope() { ++fileImageScopes_; }
        ~FileImageScope();
        FileImageScope(const FileImageScope&) = delete;
        FileImageScope& operator=(const FileImageScope&) = delete;
    };
    // "entities/..." for a path into the program's core folder: a path
    // whose characters 2 to 12 are ":/zem/core/" loses its first 13.
    static bool stripCorePath(String& path);
    // A data name (FileManager::isDataName) whose folder begins with
    // "entities" (letter case as written) and then ends or separates.
    static bool isEntityPath(const String& path);

    // Set while a version-1 entity file is read: links then travel as
    // nested records. Saved and restored around every such read.
    static inline bool readingVersion1 = false;

    // Entity images (and files applied over entities) nest at most this deep.
    static constexpr int32_t maxImageDepth = 16;
    // Images being read or written right now, the running one included.
    static int32_t imageDepth() { return imageDepth_; }

    // One level of image nesting for the life of the object; entered()
    // is false (and the level not taken) when it would be too deep.
    class ImageLevel {
    public:
        ImageLevel();
        ~ImageLevel();
        ImageLevel(const ImageLevel&) = delete;
        ImageLevel& operator=(const ImageLevel&) = delete;
        bool entered() const { return entered_; }

    private:
        bool entered_;
    };

    // One entity file on the chain of files being loaded, for the life of
    // the object: a file whose entities own images of other files, which
    // are applied in turn, may come back to itself. A path already on the
    // chain (letter case and separators aside) is not entered: entered()
    // is false and the loop is reported once, each path of it named.
    class FileChain {
    public:
        explicit FileChain(const String& path);
        ~FileChain();
        FileChain(const FileChain&) = delete;
        FileChain& operator=(const FileChain&) = delete;
        bool entered() const { return entered_; }

    private:
        bool entered_;
    };

    // What a load made: entities created while one lives are destroyed
    // again when it is not committed, so a failed load leaves the World's
    // table as it was. Loads nest; an inner commit hands what it made on
    // to the outer load.
    class LoadScope {
    public:
        LoadScope();
        ~LoadScope();
        LoadScope(const LoadScope&) = delete;
        LoadScope& operator=(const LoadScope&) = delete;
        void commit() { committed_ = true; }

    private:
        size_t mark_;
        bool committed_ = false;
    };
    // Records an entity a load made (nothing outside a LoadScope).
    static void noteCreated(EntityHandle handle);

private:
    bool namesBuilt_ = false;
    static inline int32_t imageDepth_ = 0;
    static inline int32_t openScopes_ = 0;
    static inline int32_t fileImageScopes_ = 0;
    static std::vector<EntityHandle>& created();
    // The paths being loaded, outermost first, in FileChain's comparison form.
    static std::vector<String>& fileChain();
    // The loops reported since the chain was last empty.
    static std::vector<String>& reportedLoops();
    // A file kept while a FileImageScope lives: its bytes and, once an
    // entity was made from them, what making it read before the fields (the
    // header, the class and the record's key directory), so that the next
    // entity made from the image starts at its fields.
    struct FileImage {
        String bytes;
        bool parsed = false;  // an entity was made from the bytes
        // Set when that entity's record read cleanly and held every key once.
        std::unique_ptr<StreamKeys> directory;
        int32_t classIndex = -1;
        int32_t version = 0;
        int32_t recordAt = 0;  // where the record's "<esh>" tag starts
        int32_t directoryEnd = 0;
    };
    static std::map<String, FileImage, ExactNameLess>& fileImages();
    // readFile, with image set to the kept entry (null when nothing is
    // kept: no scope, or the table full).
    static bool readImage(const String& path, String& bytes, FileImage*& image);
    // createFromStream; with learn, the image the bytes are, which keeps
    // what the read parsed.
    static EntityHandle createFromImage(BIStream& in, FileImage* learn);
    // What createFromStream does once the header named the class: the
    // record read from in, or with the parsed image's directory.
    static EntityHandle makeEntity(int32_t classIndex, int32_t version, BIStream& in, const FileImage* parsed,
                                   FileImage* learn);
    // Keeps the directory a clean read of the image's record found.
    static void learnDirectory(FileImage& image, const StreamKeys& keys, int32_t directoryEnd);
};

// Restores a program-wide flag on every way out of a scope.
class ScopedFlag {
public:
    ScopedFlag(bool& flag, bool value) : flag_(flag), old_(flag) { flag = value; }
    ~ScopedFlag() { flag_ = old_; }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
    bool& flag_;
    bool old_;
};

// The process-wide registry, with every class registered.
EntityRegistry& entityRegistry();

// Registers the forty entity classes in their fixed order.
void registerEntityClasses(EntityRegistry& registry);
