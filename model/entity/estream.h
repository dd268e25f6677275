#pragma once
// The keyed entity stream. Every record the game saves, loads, shows in its
// property editor or dumps as a text table declares its fields once, in its
// schema (EntityStreamStruct::stream), as a sequence of field declarations on
// an EntityStream. The stream's mode decides what each declaration does, so
// one schema serves eight jobs: binary reading and writing of "<esh>"
// records, the state dump of the desynchronisation check, the editor's
// describe and exchange, and the text table's three modes.
//
// The binary record is keyed, not positional: each field is stored under its
// name with a kind code and a byte size, fields equal to their default are
// left out, and a missing, mistyped or damaged key costs its field its value
// and nothing else. The kinds, names, defaults and flags of every schema are
// therefore a file format and never change.
//
// Reading is bounded by the data: the key directory stops at the first key
// it cannot read, counts from the file are checked against the key's size
// before anything is allocated, and nested records nest at most 16 deep.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/entity/colour_layer.h"
#include "model/world/entity_handle.h"
#include "morvane/core/geometry.h"
#include "morvane/core/rect.h"
#include "morvane/string/string.h"

class BIStream;
class BOStream;
class TOStream;
class WWindow;
class Entity;
class EntityStream;

// Field kinds: stored with every key and used as the editor's widget
// selectors. Code 24 is reserved and never declared.
enum FieldKind : int32_t {
    KindBool = 1,
    KindFloat = 2,
    KindInt = 3,
    KindText = 4,
    KindColour = 5,
    KindColourLayer = 6,
    KindItemList = 7,
    KindSprite = 8,
    KindChoice = 9,
    KindEntityFile = 10,
    KindStruct = 11,
    KindLink = 12,
    KindFrame = 13,
    KindRect = 14,
    KindHandleList = 15,
    KindImage = 16,
    KindPlayer = 17,
    KindQualifiedNumber = 18,
    KindUnit = 19,
    KindStringPair = 20,
    KindLocation = 21,
    KindModifier = 22,
    KindRandomRange = 23,
    KindMissionFile = 25,
    KindSoundFile = 26,
};

// Field flags, the last argument of every declaration.
enum FieldFlags : int32_t {
    InstanceField = 1,  // belongs to the single entity; shown when instanceView is set
    ClassField = 2,     // belongs to the class; shown when instanceView is clear
    StateField = 4,     // part of the state dump
};

// One item of an item list (kind 7). Stored first, second, then the name.
struct StreamChoice {
    String name;
    int32_t first = 0;
    int32_t second = 0;

    friend bool operator==(const StreamChoice& a, const StreamChoice& b) {
        return a.first == b.first && a.second == b.second && a.name == b.name;
    }
};

// The two bytes of kind 17 that the editor's player picker edits.
struct StreamPlayer {
    uint8_t mode = 1;
    uint8_t player = 0;
    friend bool operator==(const StreamPlayer&, const StreamPlayer&) = default;
};

// Kind 20: two texts, always written.
struct StreamPair {
    String first;
    String second;
    friend bool operator==(const StreamPair& a, const StreamPair& b) {
        return a.first == b.first && a.second == b.second;
    }
};

// Kind 22: three values the editor's modifier window edits; the stream moves
// their bytes without reading meaning into them.
struct StreamModifier {
    uint8_t mode = 0;
    uint16_t low = 0;
    uint16_t high = 0;
    friend bool operator==(const StreamModifier&, const StreamModifier&) = default;
};

// Kind 23: two values the editor's random-range window edits.
struct StreamRandomRange {
    uint16_t low = 0;
    uint16_t high = 0;
    friend bool operator==(const StreamRandomRange&, const StreamRandomRange&) = default;
};

// A whole number drawn between two bounds and a comparison with it (kind
// 18, five bytes packed). Draws come from the generator the caller passes:
// game code passes the World's, which every lockstep peer reseeds alike.
struct QualifiedNumber {
    uint8_t mode = 0;  // 0 less than, 1 more than, 2 exactly
    int16_t low = 1;
    int16_t high = 1;

    // One uniform draw between the smaller and the larger bound (the larger
    // excluded, unless the two are equal), truncated toward zero.
    int32_t random(Random& rng) const;
    // Draws r as random does, then x < r, x > r or x == r by mode; any other
    // mode prints "invalid qualified number mode" and answers false.
    bool test(int32_t x, Random& rng) const;
    // "Less than 1", "More than 3-5", "Exactly 7"; empty for another mode.
    String describe() const;

    friend bool operator==(const QualifiedNumber&, const QualifiedNumber&) = default;
};

// One property record of the editor: the record type (which widget the
// editor builds), the name and the value in the slot of the field's kind.
struct EntityStreamField {
    int32_t type = 0;
    String name;
    String label;                // always empty from the stream
    WWindow* widget = nullptr;   // the editor's; the stream never reads it
    uint8_t flag = 0;            // kind 1
    float floatValue = 0.0f;     // kind 2
    int32_t intValue = 0;        // kind 3
    Vec3 colour;                 // kind 5
    ColourLayer layer{0.0f, 0.0f, 0.0f, 0.0f, 0.0f};  // kind 6
    String text;                 // kind 4
    std::vector<StreamChoice> items;  // kind 7
    String sprite;               // kind 8
    String missionFile;          // kind 25
    String soundFile;            // kind 26
    String choice;               // kind 9
    int32_t listHeight = 0;      // kind 9: extra pixels below the drop-down list
    std::vector<String> allowed; // kind 9
    String entityFile;           // kind 10
    String image;                // kind 16
    StreamPlayer player;         // kind 17: {1, 0}
    QualifiedNumber qualified;   // kind 18: {0, 1, 1}
    String unit;                 // kind 19
    StreamPair pair{String("Alive"), String()};  // kind 20
    String location;             // kind 21
    StreamModifier modifier;     // kind 22
    StreamRandomRange randomRange;  // kind 23
};

// Record types the describe and column modes give, by what made them.
enum FieldRecordType : int32_t {
    RecordBlank = 0,
    RecordGroup = 1,
    RecordCheckBox = 2,
    RecordFloat = 3,
    RecordInt = 4,
    RecordText = 5,
    RecordColour = 6,
    // 7 and 8 come from no field kind; the editor's tool bar still knows them.
    RecordLabel = 7,          // a label without an editor
    RecordItemListKept = 8,   // an item list whose window keeps the list it was built with
    RecordItemList = 9,
    RecordColourLayer = 10,
    RecordSprite = 11,
    RecordChoice = 12,
    RecordEntityFile = 13,
    RecordClassGroup = 14,
    RecordImage = 15,
    RecordPlayer = 16,
    RecordQualifiedNumber = 17,
    RecordUnit = 18,
    RecordStringPair = 19,
    RecordLocation = 20,
    RecordModifier = 21,
    RecordRandomRange = 22,
    RecordMissionFile = 23,
    RecordSoundFile = 24,
};

// The record type of a field kind in the describe mode (0 for kinds without
// a widget of their own).
int32_t recordTypeOfKind(int32_t kind);

// The base of every streamable record. It has no data; a record overrides
// the schema and, when it keeps bytes no field describes, the blob pair.
class EntityStreamStruct {
public:
    virtual ~EntityStreamStruct() = default;

    // The schema: one declaration per field, in a fixed order.
    virtual void stream(EntityStream& s);
    // Private bytes, stored under the key "esbin" after the fields.
    virtual void writeBlob(BOStream& out);
    // Gets a stream over what writeBlob wrote: empty when the record held
    // none, positioned at 0 in every case.
    virtual void readBlob(BIStream& in);
    // Gives every field the schema declares the value that reading a record
    // without its keys gives, and answers true: reading then skips the
    // schema of a record that stores no field (a block left at its
    // defaults). Records whose schema does more than that answer false and
    // change nothing.
    virtual bool readDefaults() { return false; }
    // The entity this record is, or null: what it owns travels inside it.
    virtual Entity* streamedEntity() { return nullptr; }

    // The "esbin" key, run by the stream after the schema.
    void writeCustomBlob(EntityStream& s);
    void readCustomBlob(EntityStream& s);
};

// Where the stream found one key while reading.
struct StreamKey {
    int32_t kind = 0;
    int32_t reserved = 0;
    int32_t position = 0;  // absolute position of the key's size field
};

// The key directory of one record: each name found once, the first of a
// name winning. Names compare by their exact bytes, whatever the program's
// case rules. A record's names live in one buffer and are found by hashing,
// or name by name while the record has few keys (most records hold few:
// defaults are not written, and most look-ups miss), so reading a record
// allocates no node or String per key.
class StreamKeys {
public:
    StreamKeys() = default;
    StreamKeys(const StreamKeys&) = delete;
    StreamKeys& operator=(const StreamKeys&) = delete;
    // Hands its buffers on to the next directory read on this thread.
    ~StreamKeys();

    void clear();
    // A copy of another directory (a kept file image's), buffers reused.
    void assign(const StreamKeys& other);
    // False (and nothing added) when the name is there already. size is
    // the size the key's size field holds.
    bool add(std::string_view name, const StreamKey& key, uint32_t size);
    // The key of the name, or null; size gets its data size.
    const StreamKey* find(std::string_view name, uint32_t* size = nullptr) const;
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    // False when no key's name starts with the name's first byte: most
    // look-ups miss, and this answers them before the name is measured.
    bool mayHold(const char* name) const {
        const auto c = static_cast<unsigned char>(name[0]);
        return (firstBytes_[c >> 6] >> (c & 63)) & 1;
    }

private:
    struct Entry {
        uint32_t nameAt = 0;
        uint32_t nameLength = 0;
        uint32_t hash = 0;
        uint32_t size = 0;
        StreamKey key;
    };
    std::string_view nameOf(const Entry& e) const { return {names_.data() + e.nameAt, e.nameLength}; }
    // The buffers of finished directories, kept for the next ones: a World
    // reads thousands of records, and each would otherwise allocate its three.
    struct Buffers {
        std::string names;
        std::vector<Entry> entries;
        std::vector<uint32_t> slots;
    };
    static std::vector<Buffers>& spareBuffers();
    // A finished directory's buffers, when this one has none yet.
    void takeBuffers();
    // Up to this many keys the directory has no hash table.
    static constexpr size_t smallDirectory = 16;
    // The index of the name's entry, or size() when it is not there.
    size_t linearFind(std::string_view name) const;
    // The slot holding the name, or the empty slot where it would go.
    size_t slotOf(std::string_view name, uint32_t hash) const;
    void rehash(size_t slotCount);

    std::string names_;
    std::vector<Entry> entries_;
    std::vector<uint32_t> slots_;  // entry index + 1; 0 is an empty slot
    mutable size_t next_ = 0;      // the entry after the last one found
    uint64_t firstBytes_[4] = {};  // a bit per first byte of the names held
};

// A stream is built on the caller's stack for one job. The entry operations
// set it up, run the record's schema and report; the schema's declarations
// read the mode and options below to decide what they do.
class EntityStream {
public:
    enum StreamMode : int32_t {
        Exchange = 0,
        Describe = 1,
        Read = 2,
        Write = 3,
        WriteState = 4,
        DumpText = 5,
        ToggleColumn = 6,
        ListColumns = 7,
    };

    // Keys and values larger than this are skipped unread.
    static constexpr uint32_t maxKeySize = 16000000;
    // Deepest nesting of records read from data.
    static constexpr int32_t maxNesting = 16;

    EntityStream() = default;
    EntityStream(const EntityStream&) = delete;
    EntityStream& operator=(const EntityStream&) = delete;

    // Binary reading and writing of one "<esh>" record. True when the
    // stream is neither failed nor bad afterwards.
    static bool readBinary(EntityStreamStruct& record, BIStream& in, bool embedOwned);
    static bool writeBinary(EntityStreamStruct& record, BOStream& out, bool embedOwned);

    // A record whose input lacks the "<esh>" tag reads as its defaults, and
    // still answers true unless the input failed. Afterwards the input
    // stands at the end of the last key.
    bool readStruct(EntityStreamStruct& record, BIStream& in, bool embedOwned, bool skipInstance);
    // The same over input whose record directory was read before, from the
    // same bytes, by readKeyDirectory, which stopped at directoryEnd: the
    // directory is copied instead of read again (a file image that makes
    // many entities).
    bool readStruct(EntityStreamStruct& record, BIStream& in, bool embedOwned, const StreamKeys& directory,
                    int32_t directoryEnd);
    // Any output will do: one that cannot seek back to the key count gets
    // the record built in memory first.
    bool writeStruct(EntityStreamStruct& record, BOStream& out, bool embedOwned);
    // Size and data of every field with StateField, then the whole "esbin"
    // key: a positional dump only the same schema can interpret.
    bool writeState(EntityStreamStruct& record, BOStream& out);
    // Fills keys from in; false when the input has no "<esh>" tag.
    bool readKeyDirectory();

    // Editor and table modes, numbering fields from the first ordinal (0 at
    // least). describe and listColumns start from a copy of the caller's
    // records; the caller copies `records` back afterwards.
    void describe(EntityStreamStruct& record, const std::vector<EntityStreamField>& records, int32_t firstOrdinal,
                  bool instanceView);
    // The field whose ordinal is target puts its value into oldValues and
    // takes the one in newValues.
    void exchange(EntityStreamStruct& record, int32_t target, int32_t firstOrdinal, const EntityStreamField* newValues,
                  EntityStreamField* oldValues, bool instanceView);
    // Clears every column and gives a check-box record per column.
    void listColumns(EntityStreamStruct& record, std::vector<bool>* columns,
                     const std::vector<EntityStreamField>& records, int32_t firstOrdinal);
    // Flips the bit of one column, growing the vector to reach it.
    void toggleColumn(EntityStreamStruct& record, std::vector<bool>* columns, int32_t target, int32_t firstOrdinal);
    // One row of the text table: the selected columns' values (or names with
    // namesRow), 15 characters a cell. A call with first ordinal 0 ends the
    // row, and a names row also gets the dashed rule.
    bool dumpText(EntityStreamStruct& record, std::vector<bool>* columns, TOStream& text, int32_t firstOrdinal,
                  bool namesRow);

    // Field declarations. The value points at the record's member; flags
    // are FieldFlags. Each declaration is only ever given its own kind.
    void field(const char* name, bool* value, bool def, int32_t kind, int32_t flags);
    void field(const char* name, float* value, float def, int32_t kind, int32_t flags);
    void field(const char* name, int32_t* value, int32_t def, int32_t kind, int32_t flags);
    void field(const char* name, Vec3* value, const Vec3& def, int32_t kind, int32_t flags);
    void field(const char* name, std::vector<StreamChoice>* value, const std::vector<StreamChoice>& def, int32_t kind,
               int32_t flags);
    void field(const char* name, std::vector<EntityHandle>* value, const std::vector<EntityHandle>& def, int32_t kind,
               int32_t flags);
    void field(const char* name, StreamPlayer* value, const StreamPlayer& def, int32_t kind, int32_t flags);
    void field(const char* name, QualifiedNumber* value, const QualifiedNumber& def, int32_t kind, int32_t flags);

    // The text kinds (4, 8, 9, 10, 16, 19, 21, 25, 26); the allowed values
    // and the list height serve kind 9 only.
    void fieldString(const char* name, String* value, const String& def, int32_t kind,
                     const std::vector<String>& allowed, int32_t listHeight, int32_t flags);
    void fieldChoice(const char* name, String* value, const String& def, const std::vector<String>& allowed,
                     int32_t listHeight, int32_t flags);
    void fieldImage(const char* name, String* value, const String& def, int32_t flags);

    // Declarations that only fix the kind.
    void fieldText(const char* name, String* value, const String& def, int32_t flags);
    void fieldSoundFile(const char* name, String* value, const String& def, int32_t flags);
    void fieldColour(const char* name, Vec3* value, const Vec3& def, int32_t flags);
    void fieldItemList(const char* name, std::vector<StreamChoice>* value, std::vector<StreamChoice> def,
                       int32_t flags);
    void fieldColourLayer(const char* name, ColourLayer* value, const ColourLayer& def, int32_t flags);
    void fieldRect(const char* name, Rect* value, const Rect& def, int32_t flags);
    void fieldFrame(const char* name, Matrix3* value, const Matrix3& def, int32_t flags);
    void fieldHandleList(const char* name, std::vector<EntityHandle>* value, std::vector<EntityHandle> def,
                         int32_t flags);

    // Always written; nothing in the text and column modes.
    void fieldStringPair(const char* name, StreamPair* value, const StreamPair& def, int32_t flags);
    void fieldModifier(const char* name, StreamModifier* value, const StreamModifier& def, int32_t flags);
    void fieldRandomRange(const char* name, StreamRandomRange* value, const StreamRandomRange& def, int32_t flags);

    // A nested record, stored as one kind-11 key holding a whole stream of
    // its own. hidden keeps it out of the editor, not out of files.
    void fieldStruct(const char* name, EntityStreamStruct* record, bool hidden);

    // A link to another entity; owned marks an entity this one owns. While
    // worldLoading is set, links that are not owned are left alone in every
    // mode, and reading restores an owned entity from its embedded image
    // and its entity file. With embedOwned (outside version-1 files) an
    // owned, live entity travels as a whole entity image (kind 4) and is
    // made anew from it; without, the link is a plain handle (kind 12,
    // index then stamp, always written; a damaged or missing key reads as
    // the null handle). Elsewhere an entity of an inline class (descriptor
    // flag 2) shows as a nested record of this name.
    void fieldEntityLink(const char* name, EntityHandle* value, bool owned);
    // A link to an entity this one owns. Reading and writing: a link, owned
    // while worldLoading is set (when an InstanceField one is skipped), and
    // a restored entity is given a quantity of 1. Elsewhere, when visible,
    // the linked entity's entity path (kind 10); an exchange at this field
    // replaces the entity by the file the new path names.
    void fieldOwnedEntity(const char* name, EntityHandle* value, int32_t flags);

    // Headings of the editor's records (type 1 and type 14).
    void beginGroup(const char* name);
    void beginClassGroup(const char* name);

    // Set while entity files are applied over a loaded World's entities;
    // whoever sets it restores it.
    static inline bool worldLoading = false;

    // State, in the order the stream's jobs use it.
    StreamKeys keys;
    std::vector<EntityStreamField> records;
    const EntityStreamField* newValues = nullptr;
    EntityStreamField* oldValues = nullptr;
    int32_t target = 0;
    BIStream* in = nullptr;
    BOStream* out = nullptr;
    TOStream* text = nullptr;
    bool embedOwned = false;
    bool skipInstance = false;
    bool instanceView = false;
    int32_t ordinal = 0;
    int32_t mode = Read;
    std::vector<bool>* columns = nullptr;
    bool namesRow = false;
    // The entity whose record runs (nested records keep their entity's):
    // what it owns travels inside it. Null for records of no entity.
    Entity* owner = nullptr;

private:
    friend class EntityStreamStruct;

    template <class T>
    void declare(const char* name, T* value, const T& def, int32_t kind, int32_t flags);
    bool visible(int32_t flags) const;
    // Seeks to the key of name when it is stored with the kind and reads its
    // size; false when the key is missing, of another kind or over
    // maxKeySize (the input then stands at the key's end).
    bool openKey(std::string_view name, int32_t kind, int32_t& dataStart, uint32_t& size);
    // The record's tag and version, taken in one step when the input holds
    // the usual ones; false without the "<esh>" tag.
    bool readHeader();
    // The key count and the keys after the header.
    void readKeys();
    // The schema and the blob of a record whose directory is read.
    void readFields(EntityStreamStruct& record);
    // Reads the nested record stored under the name straight from this
    // stream's input, bounded by its key: no copy of its bytes, no stream
    // of its own. False (nothing read) for the cases fieldStruct reads from
    // a copy: an unusual header, a record nested too deep.
    bool readNestedInPlace(const char* name, EntityStreamStruct& record);
    // The bytes of a kind-11 key (a nested record or the blob), or nothing.
    void readStructBytes(std::string_view name, String& bytes);
    void writeKeyHead(std::string_view name, int32_t kind, uint32_t size);
    // Runs the schema of a nested record in this stream's editor or table
    // mode, continuing this stream's ordinals and records.
    void runNested(EntityStreamStruct& record);
    void heading(const char* name, int32_t type);
    // A fresh record at the ordinal, dropping the records after it.
    EntityStreamField& recordAt(int32_t at);
    // The text and column modes' work for one column: value is the cell of
    // a selected column in a values row, null otherwise.
    void tableStep(const char* name, const String* value);
    bool columnSelected() const;
    void writeCell(const String& value);
    // The ways of fieldEntityLink, one per case of its order of tests.
    void restoreOwned(const char* name, EntityHandle& value);
    void readImage(const char* name, EntityHandle& value);
    void writeImage(const char* name, EntityHandle& value);
    void linkAsNested(const char* name, EntityHandle& value);
    // The String of a kind-4 key that holds exactly one (an entity image).
    bool readImageKey(const char* name, String& image);
    // The record of the entity, as this stream's owner while it runs.
    void adoptOwner(EntityStreamStruct& record);
    // Both readStructs: with a directory, it is copied instead of read.
    bool readRecord(EntityStreamStruct& record, BIStream& in, bool embedOwned, bool skipInstance,
                    const StreamKeys* directory, int32_t directoryEnd);

    // readStructs running, nested records and embedded images included.
    static inline int32_t nesting_ = 0;
    // Where the record's bytes end in the input when it is read in place
    // inside its parent's; -1 reads to the input's end.
    int64_t limit_ = -1;
};
