/*
 * Turns records into bytes and back, and feeds the same records to an editor and a text table,
 * from one schema: the field calls a record makes in its stream method. An entry operation sets
 * the mode and runs that method; nearly every field call ends in declare, which does the mode's
 * work for one field with the help of the FieldValue traits. Reading first builds a directory of
 * the keys and then looks fields up by name, so key order is free and a missing key means the
 * default. Writing counts keys in ordinal and stores that count ahead of them. The editor and
 * table modes use ordinal as a field's position instead, so the calls that list, change and print
 * fields must count alike. Links to other entities travel as raw handles, whole entity images or
 * nested records, depending on the mode and on program-wide flags.
 */
#include "model/entity/estream.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <utility>

#include "model/entity/entity.h"
#include "model/entity/entity_registry.h"
#include "model/world/world.h"
#include "morvane/core/log.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"
#include "morvane/file/text_stream.h"

// Every declaration runs through EntityStream::declare, which does what the
// stream's mode asks for one field. What differs between value types (how a
// value compares, how big its data is, how it is written and read, which
// slot of the editor's record holds it, what its table cell shows) lives in
// the FieldValue traits below, one specialisation per value type.

namespace {

constexpr char streamTag[] = "<esh>";
constexpr int32_t streamVersion = 1;
// The key for a record's private bytes. It follows the fields and is written even when the bytes
// are empty, so a directory holding nothing but this key still counts as a record without fields
// in readFields.
constexpr std::string_view blobKey = "esbin";
// One cell is a comma, a space and thirteen characters of value; writeCell cuts longer values and
// pads shorter ones with spaces.
constexpr int32_t cellWidth = 15;
constexpr char tableRule[] = "------------------------------------------------------\r\n\r\n";

// Bytes of a value inside a key of `size` bytes: every read takes what it
// needs from the budget first, so no count from the data can make a read
// run past its key.
class KeyBudget {
public:
    explicit KeyBudget(uint32_t size) : left_(size) {}
    // A refused take leaves the budget as it was. For a key of 10 bytes holding one string, the
    // length takes 4 and leaves 6; a length of 6 then brings it to 0, while a length of 7 is
    // refused before any byte of it is read.
    bool take(uint32_t n) {
        if (n > left_) return false;
        left_ -= n;
        return true;
    }
    uint32_t left() const { return left_; }

private:
    uint32_t left_;
};

// Reads n bytes into s. Large values are only allocated for as the bytes
// arrive when the input cannot tell how much it holds.
bool readBytes(BIStream& in, uint32_t n, String& s) {
    constexpr uint32_t chunk = 1u << 20;
    String bytes;
    // A length up to 1 MiB, or one the input is known to hold, is read in one call. Otherwise the
    // buffer grows by 1 MiB before each read, so a damaged length that claims far more than the
    // input has costs about one chunk beyond the real data before the failed read ends the loop.
    if (n <= chunk || in.bytesLeft() >= int64_t(n)) {
        if (n > 0) {
            bytes.resize(n, 0);
            in.read(bytes.writableData(), int32_t(n));
        }
    } else {
        for (uint32_t done = 0; done < n && !in.fail();) {
            const uint32_t step = std::min(chunk, n - done);
            bytes.resize(done + step, 0);
            in.read(bytes.writableData() + done, int32_t(step));
            done += step;
        }
    }
    // The bytes were gathered in a local String, so a failed read leaves the caller's value
    // untouched.
    if (in.fail()) return false;
    s = std::move(bytes);
    return true;
}

// A String inside a key: its length must fit in what is left of the key.
bool readString(BIStream& in, KeyBudget& budget, String& s) {
    uint32_t n = 0;
    // The four length bytes come out of the budget before they are read, and the length itself is
    // taken before readBytes allocates for it. Both must fit, or the string is refused.
    if (!budget.take(4)) return false;
    in >> n;
    if (in.fail() || !budget.take(n)) return false;
    return readBytes(in, n, s);
}

// The same layout readString expects: a 32-bit length, then the bytes with no terminator.
void writeString(BOStream& out, std::string_view s) {
    out << uint32_t(s.size());
    out.write(s.data(), int32_t(s.size()));
}

// The slot of the editor's record that holds a text kind, or null for a
// kind without one.
String* textSlot(EntityStreamField& r, int32_t kind) {
    switch (kind) {
    case KindText: return &r.text;
    case KindSprite: return &r.sprite;
    case KindChoice: return &r.choice;
    case KindEntityFile: return &r.entityFile;
    case KindImage: return &r.image;
    case KindUnit: return &r.unit;
    case KindLocation: return &r.location;
    case KindMissionFile: return &r.missionFile;
    case KindSoundFile: return &r.soundFile;
    default: return nullptr;
    }
}

// Shares the switch above. Constness is cast away just to form the address and comes back with the
// return type, so nothing is written through it here.
const String* textSlot(const EntityStreamField& r, int32_t kind) {
    return textSlot(const_cast<EntityStreamField&>(r), kind);
}

String formatted(const char* fmt, double v) {
    String s;
    s.format(fmt, v);
    return s;
}

// Kinds that do nothing in the text and column modes.
bool hasCell(int32_t kind) { return kind != KindStringPair && kind != KindModifier && kind != KindRandomRange; }

// Kinds written even when equal to their default.
bool alwaysWritten(int32_t kind) { return kind == KindStringPair || kind == KindModifier || kind == KindRandomRange; }

// Nesting of readStruct calls, restored on every way out.
class NestingScope {
public:
    // Holds a reference to the counter, which must outlive the scope.
    explicit NestingScope(int32_t& depth) : depth_(depth) { ++depth_; }
    ~NestingScope() { --depth_; }
    NestingScope(const NestingScope&) = delete;
    NestingScope& operator=(const NestingScope&) = delete;

private:
    int32_t& depth_;
};

// Per value type: equal (when a value is left out of a record), size and
// write (its data), fixedSize (0 for variable data), read (false unless the
// data fills its key exactly), toRecord / fromRecord (the editor's slot;
// false when the kind has none), cell (its table text) and appends (reading
// adds to the value the record holds).
template <class T>
struct FieldValue;

// The little-endian fields of a fixed-size value in a byte buffer: a value
// is read and written in one call on its stream.
class Packer {
public:
    // The caller owns the buffer and must size it for what it packs; there is no bounds check
    // here. Each call writes at the current position and moves on, so the order of chained calls
    // is the byte order of the format.
    explicit Packer(uint8_t* p) : p_(p) {}
    Packer& u8(uint8_t v) {
        *p_++ = v;
        return *this;
    }
    // The low byte goes first whatever the machine's own order: 0x1234 becomes 34 12. The wider
    // writers are built on this one and inherit the order.
    Packer& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    Packer& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
    Packer& i32(int32_t v) { return u32(uint32_t(v)); }
    // The bit pattern is copied instead of converted, so a float comes back exactly as it was, NaN
    // included.
    Packer& f32(float v) { return u32(std::bit_cast<uint32_t>(v)); }

private:
    uint8_t* p_;
};

class Unpacker {
public:
    explicit Unpacker(const uint8_t* p) : p_(p) {}
    uint8_t u8() { return *p_++; }
    uint16_t u16() {
        // The low half is read in a statement of its own because C++ does not fix the order in
        // which the two operands of an or are evaluated. With both reads in one expression the
        // halves could come out swapped.
        const uint16_t lo = u8();
        return uint16_t(lo | uint16_t(u8()) << 8);
    }
    uint32_t u32() {
        const uint32_t lo = u16();
        return lo | uint32_t(u16()) << 16;
    }
    int32_t i32() { return int32_t(u32()); }
    float f32() { return std::bit_cast<float>(u32()); }

private:
    const uint8_t* p_;
};

// The parts every fixed-size value shares; each value type gives pack and
// unpack.
template <class T, uint32_t Size>
struct FixedValue {
    // Size must equal the bytes that pack writes and unpack reads, since it sizes the local
    // buffers below and is also the exact key size declare demands. A type that wants a readable
    // table cell hides cell with its own version.
    static constexpr uint32_t fixedSize = Size;
    static constexpr bool appends = false;
    static bool equal(const T& a, const T& b) { return a == b; }
    static uint32_t size(const T&) { return Size; }
    static String cell(int32_t, const T&) { return String("###"); }
    static void write(BOStream& out, const T& v) {
        uint8_t bytes[Size];
        Packer p(bytes);
        FieldValue<T>::pack(p, v);
        out.write(bytes, int32_t(Size));
    }
    // The key size is ignored here because declare has already compared it with fixedSize. The
    // bytes land in a local buffer first, so a failed read does not change v.
    static bool read(BIStream& in, uint32_t, T& v) {
        uint8_t bytes[Size];
        in.read(bytes, int32_t(Size));
        if (in.fail()) return false;
        Unpacker u(bytes);
        FieldValue<T>::unpack(u, v);
        return true;
    }
};

template <>
struct FieldValue<bool> : FixedValue<bool, 1> {
    static void pack(Packer& p, bool v) { p.u8(v ? 1 : 0); }
    // Any non-zero byte reads as true, but true is written back as 1.
    static void unpack(Unpacker& u, bool& v) { v = u.u8() != 0; }
    static void toRecord(EntityStreamField& r, int32_t, bool v) { r.flag = v ? 1 : 0; }
    static bool fromRecord(const EntityStreamField& r, int32_t, bool& v) {
        v = r.flag != 0;
        return true;
    }
    static String cell(int32_t, bool v) { return String(v ? "true" : "false"); }
};

template <>
struct FieldValue<float> : FixedValue<float, 4> {
    static void pack(Packer& p, float v) { p.f32(v); }
    static void unpack(Unpacker& u, float& v) { v = u.f32(); }
    // From here on each toRecord and fromRecord pair must use the same slot of the editor's
    // record, or an edit would put back another value than the one shown.
    static void toRecord(EntityStreamField& r, int32_t, float v) { r.floatValue = v; }
    static bool fromRecord(const EntityStreamField& r, int32_t, float& v) {
        v = r.floatValue;
        return true;
    }
    static String cell(int32_t, float v) { return formatted("%f", double(v)); }
};

template <>
struct FieldValue<int32_t> : FixedValue<int32_t, 4> {
    static void pack(Packer& p, int32_t v) { p.i32(v); }
    static void unpack(Unpacker& u, int32_t& v) { v = u.i32(); }
    static void toRecord(EntityStreamField& r, int32_t, int32_t v) { r.intValue = v; }
    static bool fromRecord(const EntityStreamField& r, int32_t, int32_t& v) {
        v = r.intValue;
        return true;
    }
    static String cell(int32_t, int32_t v) {
        String s;
        s.format("%d", int(v));
        return s;
    }
};

template <>
struct FieldValue<Vec3> : FixedValue<Vec3, 12> {
    // Written float by float, which keeps the format free of any padding the struct may have. The
    // editor's side knows this type as a colour, whatever kind the field was declared with.
    static void pack(Packer& p, const Vec3& v) { p.f32(v.x).f32(v.y).f32(v.z); }
    static void unpack(Unpacker& u, Vec3& v) {
        v.x = u.f32();
        v.y = u.f32();
        v.z = u.f32();
    }
    static void toRecord(EntityStreamField& r, int32_t, const Vec3& v) { r.colour = v; }
    static bool fromRecord(const EntityStreamField& r, int32_t, Vec3& v) {
        v = r.colour;
        return true;
    }
};

template <>
struct FieldValue<ColourLayer> : FixedValue<ColourLayer, 20> {
    static void pack(Packer& p, const ColourLayer& v) {
        p.f32(v.red).f32(v.green).f32(v.blue).f32(v.strength).f32(v.desaturation);
    }
    static void unpack(Unpacker& u, ColourLayer& v) {
        v.red = u.f32();
        v.green = u.f32();
        v.blue = u.f32();
        v.strength = u.f32();
        v.desaturation = u.f32();
    }
    static void toRecord(EntityStreamField& r, int32_t, const ColourLayer& v) { r.layer = v; }
    static bool fromRecord(const EntityStreamField& r, int32_t, ColourLayer& v) {
        v = r.layer;
        return true;
    }
};

// The orientation's nine floats, then the position.
template <>
struct FieldValue<Matrix3> : FixedValue<Matrix3, 48> {
    static void pack(Packer& p, const Matrix3& v) {
        for (float f : v.m) p.f32(f);
        p.f32(v.translation.x).f32(v.translation.y).f32(v.translation.z);
    }
    static void unpack(Unpacker& u, Matrix3& v) {
        for (float& f : v.m) f = u.f32();
        v.translation.x = u.f32();
        v.translation.y = u.f32();
        v.translation.z = u.f32();
    }
    // A frame has no slot in the editor's record. Describing one gives a blank record with a name,
    // and an exchange leaves the value alone because fromRecord answers false.
    static void toRecord(EntityStreamField&, int32_t, const Matrix3&) {}
    static bool fromRecord(const EntityStreamField&, int32_t, Matrix3&) { return false; }
};

template <>
struct FieldValue<Rect> : FixedValue<Rect, 16> {
    static void pack(Packer& p, const Rect& v) { p.i32(v.left).i32(v.top).i32(v.right).i32(v.bottom); }
    static void unpack(Unpacker& u, Rect& v) {
        v.left = u.i32();
        v.top = u.i32();
        v.right = u.i32();
        v.bottom = u.i32();
    }
    // As with frames, the editor lists a rectangle by name but can neither show nor change it.
    static void toRecord(EntityStreamField&, int32_t, const Rect&) {}
    static bool fromRecord(const EntityStreamField&, int32_t, Rect&) { return false; }
};

template <>
struct FieldValue<StreamPlayer> : FixedValue<StreamPlayer, 2> {
    static void pack(Packer& p, const StreamPlayer& v) { p.u8(v.mode).u8(v.player); }
    static void unpack(Unpacker& u, StreamPlayer& v) {
        v.mode = u.u8();
        v.player = u.u8();
    }
    static void toRecord(EntityStreamField& r, int32_t, const StreamPlayer& v) { r.player = v; }
    static bool fromRecord(const EntityStreamField& r, int32_t, StreamPlayer& v) {
        v = r.player;
        return true;
    }
};

template <>
struct FieldValue<QualifiedNumber> : FixedValue<QualifiedNumber, 5> {
    // One mode byte and two 16-bit bounds make 5 bytes. The bounds are signed: -1 is stored as FF
    // FF, and the cast to int16_t in unpack makes it -1 again.
    static void pack(Packer& p, const QualifiedNumber& v) { p.u8(v.mode).u16(uint16_t(v.low)).u16(uint16_t(v.high)); }
    static void unpack(Unpacker& u, QualifiedNumber& v) {
        v.mode = u.u8();
        v.low = int16_t(u.u16());
        v.high = int16_t(u.u16());
    }
    static void toRecord(EntityStreamField& r, int32_t, const QualifiedNumber& v) { r.qualified = v; }
    static bool fromRecord(const EntityStreamField& r, int32_t, QualifiedNumber& v) {
        v = r.qualified;
        return true;
    }
};

template <>
struct FieldValue<StreamModifier> : FixedValue<StreamModifier, 5> {
    // The same five-byte layout as QualifiedNumber, but the bounds are unsigned, so FF FF reads
    // back as 65535.
    static void pack(Packer& p, const StreamModifier& v) { p.u8(v.mode).u16(v.low).u16(v.high); }
    static void unpack(Unpacker& u, StreamModifier& v) {
        v.mode = u.u8();
        v.low = u.u16();
        v.high = u.u16();
    }
    static void toRecord(EntityStreamField& r, int32_t, const StreamModifier& v) { r.modifier = v; }
    static bool fromRecord(const EntityStreamField& r, int32_t, StreamModifier& v) {
        v = r.modifier;
        return true;
    }
};

template <>
struct FieldValue<StreamRandomRange> : FixedValue<StreamRandomRange, 4> {
    static void pack(Packer& p, const StreamRandomRange& v) { p.u16(v.low).u16(v.high); }
    static void unpack(Unpacker& u, StreamRandomRange& v) {
        v.low = u.u16();
        v.high = u.u16();
    }
    static void toRecord(EntityStreamField& r, int32_t, const StreamRandomRange& v) { r.randomRange = v; }
    static bool fromRecord(const EntityStreamField& r, int32_t, StreamRandomRange& v) {
        v = r.randomRange;
        return true;
    }
};

template <>
struct FieldValue<String> {
    static constexpr uint32_t fixedSize = 0;
    static constexpr bool appends = false;
    static bool equal(const String& a, const String& b) { return a == b; }
    // Must equal what write puts out, because it becomes the key's size: four bytes of length and
    // the text, so "abc" gives 7.
    static uint32_t size(const String& v) { return v.length() + 4; }
    static void write(BOStream& out, const String& v) { out << v; }
    // The value fills its key exactly: a u32 length and that many bytes.
    static bool read(BIStream& in, uint32_t size, String& v) {
        KeyBudget budget(size);
        // Left-over bytes make the value invalid too. A key of 8 bytes holding a string of length
        // 3 uses only 7 of them, so the read answers false and declare stores the default.
        return readString(in, budget, v) && budget.left() == 0;
    }
    static void toRecord(EntityStreamField& r, int32_t kind, const String& v) {
        // A text kind without a slot is dropped without a word here; fromRecord reports the same
        // case as false, which keeps an exchange from emptying the value.
        if (String* slot = textSlot(r, kind)) *slot = v;
    }
    static bool fromRecord(const EntityStreamField& r, int32_t kind, String& v) {
        const String* slot = textSlot(r, kind);
        if (slot) v = *slot;
        return slot != nullptr;
    }
    static String cell(int32_t kind, const String& v) {
        // Text whose kind has no editor record type shows as the placeholder that the non-text
        // types use.
        return recordTypeOfKind(kind) != RecordBlank ? v : String("###");
    }
};

template <>
struct FieldValue<StreamPair> {
    static constexpr uint32_t fixedSize = 0;
    static constexpr bool appends = false;
    static bool equal(const StreamPair& a, const StreamPair& b) { return a == b; }
    static uint32_t size(const StreamPair& v) { return v.first.length() + v.second.length() + 8; }
    static void write(BOStream& out, const StreamPair& v) { out << v.first << v.second; }
    static bool read(BIStream& in, uint32_t size, StreamPair& v) {
        KeyBudget budget(size);
        // The first string may already be stored when the second one fails. That does no harm
        // because declare hands in a temporary and discards it on false.
        return readString(in, budget, v.first) && readString(in, budget, v.second) && budget.left() == 0;
    }
    static void toRecord(EntityStreamField& r, int32_t, const StreamPair& v) { r.pair = v; }
    static bool fromRecord(const EntityStreamField& r, int32_t, StreamPair& v) {
        v = r.pair;
        return true;
    }
    static String cell(int32_t, const StreamPair&) { return String("###"); }
};

template <>
struct FieldValue<std::vector<StreamChoice>> {
    using List = std::vector<StreamChoice>;
    static constexpr uint32_t fixedSize = 0;
    static constexpr bool appends = false;
    static bool equal(const List& a, const List& b) { return a == b; }
    static uint32_t size(const List& v) {
        uint32_t n = 4;
        // Two 32-bit numbers and the name's length field make 12 bytes an item, plus the name.
        // Items named "ab" and "c" give 4 + 14 + 13 = 31.
        for (const StreamChoice& c : v) n += 12 + c.name.length();
        return n;
    }
    static void write(BOStream& out, const List& v) {
        out << uint32_t(v.size());
        for (const StreamChoice& c : v) out << c.first << c.second << c.name;
    }
    // Items are kept as they arrive; a count that cannot fit the key (12
    // bytes an item at least) is refused before anything is read.
    static bool read(BIStream& in, uint32_t size, List& v) {
        KeyBudget budget(size);
        uint32_t n = 0;
        if (!budget.take(4)) return false;
        in >> n;
        // A key of 40 bytes has 36 left after the count, so it can hold three items at most and a
        // count of 4 is refused. Without this test a damaged count would be believed until the
        // budget ran out in the loop.
        if (in.fail() || n > budget.left() / 12) return false;
        v.clear();
        for (uint32_t i = 0; i < n; ++i) {
            StreamChoice c;
            if (!budget.take(8)) return false;
            in >> c.first >> c.second;
            if (in.fail() || !readString(in, budget, c.name)) return false;
            v.push_back(std::move(c));
        }
        return budget.left() == 0;
    }
    static void toRecord(EntityStreamField& r, int32_t, const List& v) { r.items = v; }
    static bool fromRecord(const EntityStreamField& r, int32_t, List& v) {
        v = r.items;
        return true;
    }
    static String cell(int32_t, const List&) { return String("###"); }
};

template <>
struct FieldValue<std::vector<EntityHandle>> {
    using List = std::vector<EntityHandle>;
    static constexpr uint32_t fixedSize = 0;
    static constexpr bool appends = true;
    static bool equal(const List& a, const List& b) { return a == b; }
    // An index and a stamp take four bytes together, after the count.
    static uint32_t size(const List& v) { return 4 + 4 * uint32_t(v.size()); }
    static void write(BOStream& out, const List& v) {
        out << uint32_t(v.size());
        for (const EntityHandle& h : v) out << h.index << h.stamp;
    }
    // Appends to the list the record holds; the count must fit the key.
    static bool read(BIStream& in, uint32_t size, List& v) {
        uint32_t n = 0;
        if (size < 4) return false;
        in >> n;
        if (in.fail() || size - 4 != 4 * n) return false;
        for (uint32_t i = 0; i < n && !in.fail(); ++i) {
            EntityHandle h;
            in >> h.index >> h.stamp;
            v.push_back(h);
        }
        return true;
    }
    static void toRecord(EntityStreamField&, int32_t, const List&) {}
    static bool fromRecord(const EntityStreamField&, int32_t, List&) { return false; }
    static String cell(int32_t, const List&) { return String("###"); }
};

}  // namespace

// Maps a field's kind to the type the editor shows it as. Kinds not listed, such as KindRect,
// KindFrame and KindHandleList, come out as RecordBlank, and the String table cell relies on that
// to choose between the text and a placeholder.
int32_t recordTypeOfKind(int32_t kind) {
    switch (kind) {
    case KindBool: return RecordCheckBox;
    case KindFloat: return RecordFloat;
    case KindInt: return RecordInt;
    case KindText: return RecordText;
    case KindColour: return RecordColour;
    case KindColourLayer: return RecordColourLayer;
    case KindItemList: return RecordItemList;
    case KindSprite: return RecordSprite;
    case KindChoice: return RecordChoice;
    case KindEntityFile: return RecordEntityFile;
    case KindImage: return RecordImage;
    case KindPlayer: return RecordPlayer;
    case KindQualifiedNumber: return RecordQualifiedNumber;
    case KindUnit: return RecordUnit;
    case KindStringPair: return RecordStringPair;
    case KindLocation: return RecordLocation;
    case KindModifier: return RecordModifier;
    case KindRandomRange: return RecordRandomRange;
    case KindMissionFile: return RecordMissionFile;
    case KindSoundFile: return RecordSoundFile;
    default: return RecordBlank;
    }
}

// ---------------------------------------------------------------------------
// QualifiedNumber

int32_t QualifiedNumber::random(Random& rng) const {
    // The bounds may be stored in either order: low 10 and high 3 draw from 3 to 10. The drawn
    // float is then cut towards zero, so 4.9 gives 4 and -2.5 gives -2.
    const int16_t lo = std::min(low, high);
    const int16_t hi = std::max(low, high);
    return int32_t(rng.uniform(float(lo), float(hi)));
}

bool QualifiedNumber::test(int32_t x, Random& rng) const {
    // The bound is drawn anew on each call, so with two different bounds the same x can pass once
    // and fail the next time. The draw comes before the switch, so an invalid mode uses up a
    // random number as well.
    const int32_t r = random(rng);
    switch (mode) {
    case 0: return x < r;
    case 1: return x > r;
    case 2: return x == r;
    default:
        World::print("invalid qualified number mode");
        return false;
    }
}

String QualifiedNumber::describe() const {
    static const char* const words[3] = {"Less than", "More than", "Exactly"};
    String text;
    // Keeps the lookup in words within its three entries; any other mode gives an empty text. Mode
    // 0 with both bounds 5 reads "Less than 5", and mode 1 with 3 and 7 reads "More than 3-7". The
    // bounds are printed as stored, not sorted.
    if (mode > 2) return text;
    if (low == high)
        text.format("%s %d", words[mode], int(low));
    else
        text.format("%s %d-%d", words[mode], int(low), int(high));
    return text;
}

// ---------------------------------------------------------------------------
// StreamKeys

namespace {

// Mixes the length with the first and last eight bytes (overlapping for
// names shorter than 16): field names differ there, and a collision only
// costs a comparison. Whole-word loads only, so no byte is stored on the
// way.
uint32_t hashName(std::string_view name) {
    const size_t n = name.size();
    const char* p = name.data();
    uint64_t front = 0, back = 0;
    if (n >= 8) {
        std::memcpy(&front, p, 8);
        std::memcpy(&back, p + n - 8, 8);
    } else if (n >= 4) {
        // For four to seven bytes the two loads overlap: "Speed" gives "Spee" and "peed", so every
        // byte takes part.
        uint32_t a = 0, b = 0;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        front = uint64_t(a) | uint64_t(b) << 32;
    } else if (n > 0) {
        // Up to three bytes: the first, the middle and the last, which for a one-byte name are the
        // same byte three times. An empty name skips all branches and hashes to 0.
        front = uint64_t(uint8_t(p[0])) | uint64_t(uint8_t(p[n / 2])) << 8 | uint64_t(uint8_t(p[n - 1])) << 16;
    }
    // The length is mixed in so that names that agree at both ends but differ in length usually
    // hash apart. The loads use the machine's byte order, which is fine for a hash that lives in
    // memory and must not be stored in a file.
    uint64_t h = (front ^ (back * 0x9E3779B97F4A7C15ull) ^ n) * 0xFF51AFD7ED558CCDull;
    // slotOf looks at the low bits alone, so the upper half of the product is folded into them.
    return uint32_t(h >> 32) ^ uint32_t(h);
}

}  // namespace

StreamKeys::~StreamKeys() {
    // Hands the buffers on to the next directory built on this thread, since loading builds and
    // drops one directory after another. An object that never allocated has nothing to give, and
    // at most eight sets are kept. They are emptied first, because takeBuffers expects spares that
    // hold no entries.
    if (entries_.capacity() == 0) return;
    auto& spare = spareBuffers();
    if (spare.size() < 8) {
        clear();
        spare.push_back(Buffers{std::move(names_), std::move(entries_), std::move(slots_)});
    }
}

std::vector<StreamKeys::Buffers>& StreamKeys::spareBuffers() {
    // One list per thread, so no lock is needed. Buffers go to the list of the thread that
    // destroys the directory, which need not be the one that filled it.
    thread_local std::vector<Buffers> spare;
    return spare;
}

void StreamKeys::clear() {
    // Clearing keeps the capacity, so a reused directory need not allocate again. All five parts
    // must be reset together: the slots hold positions in entries_, and the entries hold offsets
    // into names_.
    names_.clear();
    entries_.clear();
    slots_.clear();
    next_ = 0;
    for (uint64_t& bits : firstBytes_) bits = 0;
}

// Copies the contents and leaves the other directory as it was, so one parsed directory can serve
// many reads. The search position starts again at the first key.
void StreamKeys::assign(const StreamKeys& other) {
    takeBuffers();
    names_ = other.names_;
    entries_ = other.entries_;
    slots_ = other.slots_;
    next_ = 0;
    std::copy(std::begin(other.firstBytes_), std::end(other.firstBytes_), std::begin(firstBytes_));
}

// Answers entries_.size() when the name is not there. Comparing lengths first spares most of the
// byte comparisons.
size_t StreamKeys::linearFind(std::string_view name) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].nameLength == name.size() && nameOf(entries_[i]) == name) return i;
    return entries_.size();
}

size_t StreamKeys::slotOf(std::string_view name, uint32_t hash) const {
    // The mask works only for a slot count that is a power of two, which rehash keeps by starting
    // at 64 and doubling. The result is either the slot holding the name or the empty slot where
    // it belongs, so callers test whether the slot is 0. The loop ends because the table has free
    // slots left; a full table would make a missing name probe for ever.
    const size_t mask = slots_.size() - 1;
    for (size_t s = hash & mask;; s = (s + 1) & mask) {
        const uint32_t e = slots_[s];
        if (e == 0) return s;
        // A slot stores the entry's index plus one, which leaves 0 to mean empty.
        const Entry& entry = entries_[e - 1];
        if (entry.hash == hash && nameOf(entry) == name) return s;
    }
}

void StreamKeys::rehash(size_t slotCount) {
    // Drops the old table and places every entry afresh. The stored hashes must be filled in
    // before this runs, since placing an entry uses them.
    slots_.assign(slotCount, 0);
    for (size_t i = 0; i < entries_.size(); ++i)
        slots_[slotOf(nameOf(entries_[i]), entries_[i].hash)] = uint32_t(i + 1);
}

void StreamKeys::takeBuffers() {
    // Capacity serves as the sign that this object already has its buffers. The reserve at the end
    // makes it non-zero, so later calls return here at once.
    if (entries_.capacity() != 0) return;
    if (auto& spare = spareBuffers(); !spare.empty()) {
        names_ = std::move(spare.back().names);
        entries_ = std::move(spare.back().entries);
        slots_ = std::move(spare.back().slots);
        spare.pop_back();
    }
    names_.reserve(512);
    entries_.reserve(32);
}

bool StreamKeys::add(std::string_view name, const StreamKey& key, uint32_t size) {
    takeBuffers();
    const auto first = static_cast<unsigned char>(name.empty() ? 0 : name[0]);
    // A set of 256 bits marks the first bytes of the names added: "S" is 83, which is bit 19 of
    // word 1. Bits are only added until the next clear, so an unset bit proves that no name here
    // starts with that byte, while a set bit proves nothing. An empty name counts as byte 0.
    firstBytes_[first >> 6] |= uint64_t(1) << (first & 63);
    // A small directory is searched name by name; the hash table is built
    // once it grows past that.
    if (slots_.empty()) {
        // A name already present is refused and the first entry stays as it was, so of two keys
        // with one name the earlier one counts.
        if (linearFind(name) != entries_.size()) return false;
        // The hash stays 0 while the directory is small, because linearFind does not use it.
        entries_.push_back(Entry{uint32_t(names_.size()), uint32_t(name.size()), 0, size, key});
        names_.append(name);
        if (entries_.size() > smallDirectory) {
            // The change to a hash table: the hashes left at 0 must all be computed first, since
            // slotOf compares them before the names.
            for (Entry& e : entries_) e.hash = hashName(nameOf(e));
            rehash(64);
        }
        return true;
    }
    const uint32_t hash = hashName(name);
    size_t s = slotOf(name, hash);
    if (slots_[s] != 0) return false;
    // The entry is pushed before the table is checked, so a rehash places it along with the
    // others; otherwise its number goes into the free slot found above. With 64 slots the 33rd
    // entry makes 66 exceed 64, and the table doubles to 128.
    entries_.push_back(Entry{uint32_t(names_.size()), uint32_t(name.size()), hash, size, key});
    names_.append(name);
    // At most half full, so every probe ends at an empty slot.
    if (2 * entries_.size() > slots_.size())
        rehash(2 * slots_.size());
    else
        slots_[s] = uint32_t(entries_.size());
    return true;
}

const StreamKey* StreamKeys::find(std::string_view name, uint32_t* size) const {
    // The pointer returned points into entries_ and holds only until the directory is next
    // changed. Although const, a lookup moves the search position, so one directory must not be
    // searched by two threads at once.
    if (entries_.empty()) return nullptr;
    // Schemas ask for their keys in the order they wrote them: try the key
    // after the last one found before searching.
    size_t e = next_;
    if (e >= entries_.size() || entries_[e].nameLength != name.size() || nameOf(entries_[e]) != name) {
        if (slots_.empty()) {
            // Most keys a schema asks for hold their defaults and were not
            // written: a short directory answers by lengths, mostly.
            e = linearFind(name);
            if (e == entries_.size()) return nullptr;
        } else {
            const uint32_t slot = slots_[slotOf(name, hashName(name))];
            if (!slot) return nullptr;
            e = slot - 1;
        }
    }
    // A miss returns earlier and leaves this position alone, so fields that were not written do
    // not break the run. With keys A and C stored and A, B, C asked for, A sets the position to 1,
    // B misses, and C then matches at 1 without a search.
    next_ = e + 1;
    if (size) *size = entries_[e].size;
    return &entries_[e].key;
}

// ---------------------------------------------------------------------------
// EntityStreamStruct

void EntityStreamStruct::stream(EntityStream&) {}
// By default a record has no private bytes. Its key is written all the same, with an empty String.
void EntityStreamStruct::writeBlob(BOStream&) {}
void EntityStreamStruct::readBlob(BIStream&) {}

void EntityStreamStruct::writeCustomBlob(EntityStream& s) {
    auto* file = new StringFile;
    {
        // The blob is built in memory because its size stands ahead of it in the key. The inner
        // block ends the stream before the file's text is taken, so nothing is still held back in
        // the stream.
        BOStream blob(file);
        writeBlob(blob);
    }
    s.writeKeyHead(blobKey, KindStruct, file->str().length() + 4);
    *s.out << file->str();
    // writeStruct stores ordinal as the number of keys, and writeKeyHead does not raise it.
    // Whatever writes a key must do so, or readers would stop one key early.
    ++s.ordinal;
    file->release();
}

namespace {

// The input of a record without private bytes (most records), one per
// thread and reused; a blob reader that reads records of its own meanwhile
// gets a fresh one.
struct EmptyBlob {
    // Declared before the stream because the stream takes its address while being constructed, and
    // is destroyed before it.
    RamFile file;
    BIStream in{&file};
    bool busy = false;
};

void readEmptyBlob(EntityStreamStruct& record) {
    thread_local EmptyBlob empty;
    // A blob reader may read other records, which would come back here while the shared stream is
    // in use and reset it under the outer reader. Such inner calls get a stream of their own.
    if (empty.busy) {
        BIStream blob(new StringFile, Stream::Attach::adopt);
        record.readBlob(blob);
        return;
    }
    empty.busy = true;
    // An earlier reader that tried to read from the empty input may have left failure bits and a
    // position behind; both are reset so that each record sees a fresh, empty stream.
    empty.in.restoreState(0);
    empty.in.seek(0);
    record.readBlob(empty.in);
    empty.busy = false;
}

}  // namespace

void EntityStreamStruct::readCustomBlob(EntityStream& s) {
    String bytes;
    s.readStructBytes(blobKey, bytes);
    // A missing or damaged key looks the same as empty bytes, and readBlob still runs. A record
    // can therefore rely on the call to bring its private state to its defaults.
    if (bytes.isEmpty()) {
        readEmptyBlob(*this);
        return;
    }
    BIStream blob(new StringFile(bytes), Stream::Attach::adopt);
    readBlob(blob);
}

// ---------------------------------------------------------------------------
// Entry operations

bool EntityStream::readBinary(EntityStreamStruct& record, BIStream& in, bool embedOwned) {
    EntityStream s;
    return s.readStruct(record, in, embedOwned, false);
}

bool EntityStream::writeBinary(EntityStreamStruct& record, BOStream& out, bool embedOwned) {
    EntityStream s;
    return s.writeStruct(record, out, embedOwned);
}

void EntityStream::adoptOwner(EntityStreamStruct& record) {
    // A record that is no entity leaves the owner as it is, so parts nested in an entity report
    // and check links on behalf of that entity.
    if (Entity* e = record.streamedEntity()) owner = e;
}

bool EntityStream::readStruct(EntityStreamStruct& record, BIStream& input, bool embed, bool skip) {
    return readRecord(record, input, embed, skip, nullptr, 0);
}

bool EntityStream::readStruct(EntityStreamStruct& record, BIStream& input, bool embed, const StreamKeys& directory,
                              int32_t directoryEnd) {
    // The positions in the directory are absolute, so it fits only an input with the same bytes at
    // the same places as the one it was built from.
    return readRecord(record, input, embed, false, &directory, directoryEnd);
}

bool EntityStream::readRecord(EntityStreamStruct& record, BIStream& input, bool embed, bool skip,
                              const StreamKeys* directory, int32_t directoryEnd) {
    NestingScope depth(nesting_);
    adoptOwner(record);
    in = &input;
    embedOwned = embed;
    skipInstance = skip;
    mode = Read;
    int32_t end = directoryEnd;
    if (directory) {
        // Works on a copy, so the caller's directory can be handed to the next read as it is.
        keys.assign(*directory);
        input.seek(directoryEnd);
    } else {
        readKeyDirectory();
        // Where the directory stopped, even when it stopped at damage.
        end = input.tell();
    }
    // Fields seek to their keys in whatever order the schema asks, so the input may stand anywhere
    // afterwards. The seek below puts it behind the record, where the caller goes on reading; the
    // position is negative, and left alone, when it could not be told.
    readFields(record);
    if (end >= 0) input.seek(end);
    return !input.fail();
}

void EntityStream::readFields(EntityStreamStruct& record) {
    // A directory holding no key but the blob's gives every field its
    // default; fields an override load skips keep their values instead.
    const bool noField = keys.empty() || (keys.size() == 1 && keys.find(blobKey));
    // The order of the tests matters, since readDefaults changes the record and must run only when
    // no field is stored and none has to be kept. When it answers false, the schema runs and sets
    // each default itself.
    if (skipInstance || !noField || !record.readDefaults()) record.stream(*this);
    // Runs after the fields, so a blob reader finds them already set.
    record.readCustomBlob(*this);
}

namespace {

// The header every writer gives: the tag, its 0, the version "1" and its 0.
constexpr char usualHeader[8] = {'<', 'e', 's', 'h', '>', 0, '1', 0};
static_assert(sizeof streamTag == 6 && streamVersion == 1, "usualHeader spells the tag and the version");

// What a writer gives for a record whose fields all hold their defaults:
// the header, one key, and that key the empty blob.
constexpr char fieldlessRecord[33] = {'<', 'e', 's', 'h', '>', 0, '1', 0,  1, 0, 0, 0, 5, 0, 0, 0, 'e',
                                      's', 'b', 'i', 'n', KindStruct, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0};

}  // namespace

bool EntityStream::readHeader() {
    // The quick way compares the header in bytes the file already holds. Nothing is consumed
    // unless all of them match, so the general reader below starts from the same position.
    if (File* f = in->good() ? in->buffer() : nullptr) {
        const uint8_t* p = f->peekHeld(int32_t(sizeof usualHeader));
        if (p && std::memcmp(p, usualHeader, sizeof usualHeader) == 0) {
            f->takeHeld(int32_t(sizeof usualHeader));
            return true;
        }
    }
    TagHeader header;
    header.read(*in);
    // Only the tag decides here; the version was read but is not compared.
    return !in->fail() && header.tag == streamTag;
}

bool EntityStream::readKeyDirectory() {
    // Emptied before the header is looked at, so a bad header leaves no keys of an earlier record
    // and every lookup misses.
    keys.clear();
    if (!readHeader()) return false;
    readKeys();
    return true;
}

// A key is a 32-bit name length, the name, a 32-bit kind, a 32-bit size and the data, so 12 bytes
// and the name stand before the data. The stored position is that of the size field: for a key at
// 100 with a five-letter name the kind is at 109, the size at 113 and the data at 117, and
// position is 113. Only heads are read here; the data waits until a field asks for it.
void EntityStream::readKeys() {
    uint32_t count = 0;
    // For a record read in place even the count must lie within the record's bytes. Otherwise it
    // would be taken from whatever follows in the outer record.
    if (limit_ >= 0 && in->tell() + 4 > limit_) in->setState(Stream::eofBit | Stream::failBit);
    *in >> count;
    // Where the input ends, when it can tell (or the record's bytes, read in
    // place): a key whose data runs past it is cut off, and the directory
    // ends there as it would at a short read. Positions follow from what
    // was read, so they need no queries.
    int64_t at = in->fail() ? -1 : in->tell();
    const int64_t left = at < 0 || limit_ >= 0 ? -1 : in->bytesLeft();
    // With the input at 12 and 100 bytes left the limit is 112. An input that cannot tell its
    // length gets the largest position an int32_t can hold, because that is how positions are
    // stored.
    const int64_t limit = limit_ >= 0 ? limit_ : left < 0 ? int64_t(INT32_MAX) : at + left;
    uint32_t i = 0;
    // Keys wholly within bytes the input holds in memory are taken from
    // there; the loop below reads the rest, and meets any damage.
    const File* f = in->fail() || at >= limit || limit - at > INT32_MAX ? nullptr : in->buffer();
    if (const uint8_t* held = f ? f->peekHeld(int32_t(limit - at)) : nullptr) {
        const int64_t first = at;
        for (; i < count; ++i) {
            const uint8_t* p = held + (at - first);
            // The length may be read only once 12 bytes are known to be there, and the kind and
            // size only once the name is known to fit. A break leaves both i and at on the key in
            // question, so the loop below takes up that same key and reports the damage.
            if (limit - at < 12) break;
            const uint32_t length = Unpacker(p).u32();
            if (length > BIStream::maxStringLength || at + 12 + length > limit) break;
            Unpacker tail(p + 4 + length);
            const int32_t kind = tail.i32();
            const uint32_t size = tail.u32();
            const int64_t position = at + 8 + length;
            const int64_t end = position + 4 + size;
            if (end > limit) break;
            const std::string_view name(reinterpret_cast<const char*>(p + 4), length);
            if (!keys.add(name, StreamKey{kind, 0, int32_t(position)}, size))
                World::print("duplicate key %s in entity stream", std::string(name).c_str());
            // Advances past a duplicate as well, so its data is skipped and the keys after it are
            // still found.
            at = end;
        }
        // Peeking does not move the input, so it is brought to the first key not taken from
        // memory.
        in->seek(int32_t(at));
    }
    // One buffer for the names of every directory read on this thread: the
    // loop below never runs inside itself.
    thread_local std::string name;
    for (; i < count && !in->fail(); ++i) {
        uint32_t length = 0;
        int32_t kind = 0;
        uint32_t size = 0;
        *in >> length;
        // As long a name as a String can be.
        if (in->fail() || length > BIStream::maxStringLength || at + 12 + length > limit) {
            // A length that cannot be right is treated like an input that ended, and the record's
            // read then answers false. Testing it before the resize below keeps a damaged length
            // from causing a huge allocation.
            in->setState(Stream::eofBit | Stream::failBit);
            break;
        }
        // The name, the kind and the size in one read.
        name.resize(length + 8);
        in->read(name.data(), int32_t(length + 8));
        if (in->fail()) break;
        Unpacker tail(reinterpret_cast<const uint8_t*>(name.data()) + length);
        kind = tail.i32();
        size = tail.u32();
        // The buffer also held the kind and the size, which must be cut off before it serves as
        // the name.
        name.resize(length);
        const int64_t position = at + 8 + length;
        const int64_t end = position + 4 + size;
        if (end > limit) {
            in->setState(Stream::eofBit | Stream::failBit);
            break;
        }
        // Steps over the data without reading it.
        in->seek(int32_t(end));
        at = end;
        if (!keys.add(name, StreamKey{kind, 0, int32_t(position)}, size))
            World::print("duplicate key %s in entity stream", name.c_str());
    }
}

bool EntityStream::writeStruct(EntityStreamStruct& record, BOStream& output, bool embed) {
    adoptOwner(record);
    embedOwned = embed;
    mode = Write;
    ordinal = 0;
    TagHeader(streamTag, streamVersion).write(output);
    // The key count is patched in once the keys are out. An output that
    // cannot seek back (a compressed body) gets the keys built in memory and
    // copied after their count.
    File* file = output.buffer();
    // Seeking back one byte and forward again proves that the output can return to the count. The
    // header has been written by now, so a usable position is above 0.
    const int32_t countAt = output.good() && file ? file->tell() : -1;
    const bool direct = countAt > 0 && file->seek(countAt - 1) == countAt - 1 && file->seek(countAt) == countAt;
    if (direct) {
        out = &output;
        // Holds the place of the count, which is not known until the schema and the blob have run.
        output << uint32_t(0);
        record.stream(*this);
        record.writeCustomBlob(*this);
        const int32_t end = output.tell();
        output.seek(countAt);
        output << uint32_t(ordinal);
        // Returns behind the last key; without this the next write would run over the keys.
        output.seek(end);
    } else {
        auto* keysFile = new StringFile;
        {
            BOStream body(keysFile);
            // Every write of the schema goes through out, so pointing it at the memory stream
            // redirects the whole record.
            out = &body;
            record.stream(*this);
            record.writeCustomBlob(*this);
            // A failure in the memory stream is carried over to the real output, or an incomplete
            // record would be reported as written.
            if (body.fail()) output.setState(Stream::failBit | Stream::badBit);
        }
        // The memory stream is gone, so out must point at the real output again before anything
        // else is written.
        out = &output;
        output << uint32_t(ordinal);
        output.write(keysFile->str().data(), int32_t(keysFile->str().length()));
        keysFile->release();
    }
    return !output.fail();
}

// Writes neither header nor count. Each field flagged StateField gives its size and data without a
// name, nested records give nothing, and the blob follows with its usual key head, so readStruct
// cannot read the result.
bool EntityStream::writeState(EntityStreamStruct& record, BOStream& output) {
    adoptOwner(record);
    out = &output;
    mode = WriteState;
    ordinal = 0;
    record.stream(*this);
    record.writeCustomBlob(*this);
    return !output.fail();
}

void EntityStream::describe(EntityStreamStruct& record, const std::vector<EntityStreamField>& from,
                            int32_t firstOrdinal, bool view) {
    adoptOwner(record);
    mode = Describe;
    // recordAt keeps what lies before the ordinal it fills, so a description can be added to an
    // existing list: with ten records passed in and a first ordinal of 10, the first visible field
    // becomes record 10.
    records = from;
    ordinal = std::max(firstOrdinal, 0);
    instanceView = view;
    record.stream(*this);
}

void EntityStream::exchange(EntityStreamStruct& record, int32_t targetOrdinal, int32_t firstOrdinal,
                            const EntityStreamField* incoming, EntityStreamField* outgoing, bool view) {
    adoptOwner(record);
    // Fields are found by counting, so the first ordinal and the view must be those of the
    // describe call that showed them, or the target would name another field. Without incoming
    // values the current ones are just copied out.
    mode = Exchange;
    target = targetOrdinal;
    ordinal = std::max(firstOrdinal, 0);
    newValues = incoming;
    oldValues = outgoing;
    instanceView = view;
    record.stream(*this);
}

void EntityStream::listColumns(EntityStreamStruct& record, std::vector<bool>* bits,
                               const std::vector<EntityStreamField>& from, int32_t firstOrdinal) {
    adoptOwner(record);
    // Fills the record list with the possible columns and clears their selection. The class view
    // is forced, as in the two calls below, so all three number the columns in the same way.
    mode = ListColumns;
    columns = bits;
    records = from;
    ordinal = std::max(firstOrdinal, 0);
    instanceView = false;
    record.stream(*this);
}

void EntityStream::toggleColumn(EntityStreamStruct& record, std::vector<bool>* bits, int32_t targetOrdinal,
                                int32_t firstOrdinal) {
    adoptOwner(record);
    mode = ToggleColumn;
    columns = bits;
    target = targetOrdinal;
    ordinal = std::max(firstOrdinal, 0);
    instanceView = false;
    record.stream(*this);
}

bool EntityStream::dumpText(EntityStreamStruct& record, std::vector<bool>* bits, TOStream& output,
                            int32_t firstOrdinal, bool names) {
    adoptOwner(record);
    // Prints one row: the selected columns' names or their values. The first ordinal has to match
    // the one used when the columns were listed, since the selection is kept by position.
    mode = DumpText;
    columns = bits;
    text = &output;
    ordinal = std::max(firstOrdinal, 0);
    namesRow = names;
    instanceView = false;
    record.stream(*this);
    // A call from the first column ends the row; nested records run through
    // runNested and never get here, so a record that opens with a nested
    // one still makes one line.
    if (firstOrdinal <= 0) {
        output << "\r\n";
        if (names) output << tableRule;
    }
    return !output.fail();
}

// ---------------------------------------------------------------------------
// Helpers of the modes

bool EntityStream::visible(int32_t flags) const {
    return instanceView ? (flags & InstanceField) != 0 : (flags & ClassField) != 0;
}

bool EntityStream::openKey(std::string_view name, int32_t kind, int32_t& dataStart, uint32_t& size) {
    // The directory holds the size the key's size field holds.
    const StreamKey* key = keys.find(name, &size);
    // A key of the right name but another kind counts as missing, which lets a field change its
    // kind and fall back to its default for old data. On success the input stands at the first
    // data byte.
    if (!key || key->kind != kind) return false;
    dataStart = key->position + 4;
    in->seek(dataStart);
    // The directory made sure the key's data lies within the input.
    if (size > maxKeySize) {
        // A key too large to accept is stepped over as a whole, and the field is treated as
        // missing.
        in->seek(int32_t(dataStart + int64_t(size)));
        return false;
    }
    return !in->fail();
}

void EntityStream::readStructBytes(std::string_view name, String& bytes) {
    int32_t start = 0;
    uint32_t size = 0;
    // A missing key leaves bytes alone, so callers pass in an empty String and test it afterwards.
    if (!openKey(name, KindStruct, start, size)) return;
    // The bytes may stop short of the key's end; a length that runs past it
    // gives nothing.
    KeyBudget budget(size);
    String read;
    if (readString(*in, budget, read)) bytes = std::move(read);
    // Goes to the key's end whether or not the string filled it.
    in->seek(start + int32_t(size));
}

void EntityStream::writeKeyHead(std::string_view name, int32_t kind, uint32_t size) {
    // Name, kind and size in one write for the usual short names.
    uint8_t head[140];
    // The three 32-bit numbers take 12 of the 140 bytes, so names up to 128 bytes go out in one
    // write. Longer ones take the slower way and give the same bytes.
    if (name.size() > sizeof head - 12) {
        writeString(*out, name);
        *out << kind << size;
        return;
    }
    Packer p(head);
    p.u32(uint32_t(name.size()));
    std::memcpy(head + 4, name.data(), name.size());
    // A second packer is needed because the copy of the name did not move the first one.
    Packer(head + 4 + name.size()).i32(kind).u32(size);
    out->write(head, int32_t(name.size() + 12));
}

EntityStreamField& EntityStream::recordAt(int32_t at) {
    // The resize also cuts off anything beyond this ordinal, so old records do not survive behind
    // the new ones. The reference holds until the next call, which may move the list.
    records.resize(size_t(at) + 1);
    EntityStreamField& r = records[size_t(at)];
    r = EntityStreamField();
    return r;
}

bool EntityStream::columnSelected() const {
    return columns && ordinal >= 0 && size_t(ordinal) < columns->size() && (*columns)[size_t(ordinal)];
}

void EntityStream::writeCell(const String& value) {
    char cell[cellWidth];
    std::memset(cell, ' ', sizeof cell);
    cell[0] = ',';
    // Writes at most 13 characters after the comma and space: "true" is padded with blanks, while
    // "ApplicationIcon" comes out as "ApplicationIc". A value that fills the cell touches the next
    // cell's comma.
    std::memcpy(cell + 2, value.data(), std::min<size_t>(value.length(), cellWidth - 2));
    text->write(cell, cellWidth);
}

void EntityStream::tableStep(const char* name, const String* value) {
    switch (mode) {
    case DumpText:
        if (columnSelected()) writeCell(namesRow || !value ? String(name) : *value);
        break;
    case ToggleColumn:
        if (ordinal == target && columns && ordinal >= 0) {
            // New places start as false, so toggling a column beyond the end of the list selects
            // it.
            if (columns->size() <= size_t(ordinal)) columns->resize(size_t(ordinal) + 1);
            (*columns)[size_t(ordinal)] = !(*columns)[size_t(ordinal)];
        }
        break;
    case ListColumns: {
        if (columns && ordinal >= 0) {
            // Growing or shrinking to just this column and clearing it drops any selection made
            // before, from this column on.
            columns->resize(size_t(ordinal) + 1);
            (*columns)[size_t(ordinal)] = false;
        }
        EntityStreamField& r = recordAt(ordinal);
        r.type = RecordCheckBox;
        r.name = name;
        break;
    }
    default: break;
    }
    // Every column counts, selected or not, which keeps its number the same in all three table
    // modes.
    ++ordinal;
}

void EntityStream::runNested(EntityStreamStruct& record) {
    EntityStream inner;
    inner.mode = mode;
    inner.target = target;
    inner.newValues = newValues;
    inner.oldValues = oldValues;
    // The record list is moved into the inner stream and back below, so nested fields add to the
    // same list. The ordinal passes through likewise: a nested record with three fields entered at
    // 4 lets the outer one go on at 7.
    inner.records = std::move(records);
    inner.instanceView = instanceView;
    inner.ordinal = ordinal;
    inner.columns = columns;
    inner.text = text;
    inner.namesRow = namesRow;
    inner.embedOwned = embedOwned;
    inner.owner = owner;
    // Comes after the owner was copied: a nested entity becomes the owner of its own fields, while
    // a plain part keeps the outer one.
    inner.adoptOwner(record);
    record.stream(inner);
    ordinal = inner.ordinal;
    records = std::move(inner.records);
}

// ---------------------------------------------------------------------------
// The common declaration

template <class T>
void EntityStream::declare(const char* name, T* value, const T& def, int32_t kind, int32_t flags) {
    using V = FieldValue<T>;
    switch (mode) {
    case Exchange:
        // Fields outside the current view return without counting, here and in Describe, so both
        // modes number the visible fields alike.
        if (!visible(flags)) return;
        if (ordinal == target) {
            T incoming{};
            // The new value is taken out before the old one is stored, so the exchange works even
            // if both pointers name the same record. A kind without a slot leaves the value
            // unchanged.
            const bool has = newValues && V::fromRecord(*newValues, kind, incoming);
            if (oldValues) V::toRecord(*oldValues, kind, *value);
            if (has) *value = std::move(incoming);
        }
        ++ordinal;
        return;
    case Describe: {
        if (!visible(flags)) return;
        EntityStreamField& r = recordAt(ordinal);
        r.type = recordTypeOfKind(kind);
        r.name = name;
        V::toRecord(r, kind, *value);
        ++ordinal;
        return;
    }
    case Read: {
        // An override load keeps the instance fields the record already has; item lists are the
        // exception and are still read.
        if (skipInstance && (flags & InstanceField) && kind != KindItemList) return;
        int32_t start = 0;
        uint32_t size = 0;
        if (!keys.mayHold(name) || !openKey(name, kind, start, size)) {
            *value = def;
            return;
        }
        const int32_t end = start + int32_t(size);
        T read{};
        // Types that append start from the current value, so what they read is added to it. They
        // too fall back to the default when the key is missing or damaged.
        if constexpr (V::appends) read = *value;
        // A read that succeeds has used the key's data exactly.
        if ((V::fixedSize != 0 && size != V::fixedSize) || !V::read(*in, size, read) || in->fail()) {
            // One damaged value costs just that field: the input moves to the key's end, the
            // partly read temporary is dropped and the field takes its default.
            in->seek(end);
            *value = def;
            return;
        }
        *value = std::move(read);
        return;
    }
    case Write:
        // A value equal to its default is left out, and reading supplies the default in force at
        // that time. Changing a default in a schema therefore changes what existing files give for
        // such fields.
        if (!alwaysWritten(kind) && V::equal(*value, def)) return;
        writeKeyHead(name, kind, V::size(*value));
        // Must put out exactly the number of bytes announced in the key head, since readers find
        // the next key by that size.
        V::write(*out, *value);
        ++ordinal;
        return;
    case WriteState:
        if (!(flags & StateField)) return;
        *out << V::size(*value);
        V::write(*out, *value);
        return;
    case DumpText:
    case ToggleColumn:
    case ListColumns:
        // The table modes count every field that has a cell and do not look at its view flags, so
        // their ordinals can differ from those of Describe and Exchange.
        if (!hasCell(kind)) return;
        if (mode == DumpText && columnSelected() && !namesRow) {
            const String cell = V::cell(kind, *value);
            tableStep(name, &cell);
        } else {
            tableStep(name, nullptr);
        }
        return;
    default: return;
    }
}

// ---------------------------------------------------------------------------
// Declarations

void EntityStream::field(const char* name, bool* value, bool def, int32_t kind, int32_t flags) {
    declare(name, value, def, kind, flags);
}
void EntityStream::field(const char* name, float* value, float def, int32_t kind, int32_t flags) {
    declare(name, value, def, kind, flags);
}
void EntityStream::field(const char* name, int32_t* value, int32_t def, int32_t kind, int32_t flags) {
    declare(name, value, def, kind, flags);
}
void EntityStream::field(const char* name, Vec3* value, const Vec3& def, int32_t kind, int32_t flags) {
    declare(name, value, def, kind, flags);
}
void EntityStream::field(const char* name, std::vector<StreamChoice>* value, const std::vector<StreamChoice>& def,
                         int32_t kind, int32_t flags) {
    declare(name, value, def, kind, flags);
}
void EntityStream::field(const char* name, std::vector<EntityHandle>* value, const std::vector<EntityHandle>& def,
                         int32_t kind, int32_t flags) {
    declare(name, value, def, kind, flags);
}
void EntityStream::field(const char* name, StreamPlayer* value, const StreamPlayer& def, int32_t kind,
                         int32_t flags) {
    declare(name, value, def, kind, flags);
}
void EntityStream::field(const char* name, QualifiedNumber* value, const QualifiedNumber& def, int32_t kind,
                         int32_t flags) {
    declare(name, value, def, kind, flags);
}

void EntityStream::fieldString(const char* name, String* value, const String& def, int32_t kind,
                               const std::vector<String>& allowed, int32_t listHeight, int32_t flags) {
    declare(name, value, def, kind, flags);
    // declare has just raised ordinal, so the record it made is the one before. The visibility
    // test is repeated because a hidden field made no record, and the list of choices would land
    // on another field.
    if (mode == Describe && kind == KindChoice && visible(flags)) {
        EntityStreamField& r = records[size_t(ordinal) - 1];
        r.allowed = allowed;
        r.listHeight = listHeight;
    }
}

void EntityStream::fieldChoice(const char* name, String* value, const String& def,
                               const std::vector<String>& allowed, int32_t listHeight, int32_t flags) {
    fieldString(name, value, def, KindChoice, allowed, listHeight, flags);
}

void EntityStream::fieldImage(const char* name, String* value, const String& def, int32_t flags) {
    declare(name, value, def, KindImage, flags);
}

void EntityStream::fieldText(const char* name, String* value, const String& def, int32_t flags) {
    declare(name, value, def, KindText, flags);
}

void EntityStream::fieldSoundFile(const char* name, String* value, const String& def, int32_t flags) {
    declare(name, value, def, KindSoundFile, flags);
}

void EntityStream::fieldColour(const char* name, Vec3* value, const Vec3& def, int32_t flags) {
    declare(name, value, def, KindColour, flags);
}

void EntityStream::fieldItemList(const char* name, std::vector<StreamChoice>* value, std::vector<StreamChoice> def,
                                 int32_t flags) {
    declare(name, value, def, KindItemList, flags);
}

void EntityStream::fieldColourLayer(const char* name, ColourLayer* value, const ColourLayer& def, int32_t flags) {
    declare(name, value, def, KindColourLayer, flags);
}

void EntityStream::fieldRect(const char* name, Rect* value, const Rect& def, int32_t flags) {
    declare(name, value, def, KindRect, flags);
}

void EntityStream::fieldFrame(const char* name, Matrix3* value, const Matrix3& def, int32_t flags) {
    declare(name, value, def, KindFrame, flags);
}

void EntityStream::fieldHandleList(const char* name, std::vector<EntityHandle>* value,
                                   std::vector<EntityHandle> def, int32_t flags) {
    declare(name, value, def, KindHandleList, flags);
}

void EntityStream::fieldStringPair(const char* name, StreamPair* value, const StreamPair& def, int32_t flags) {
    declare(name, value, def, KindStringPair, flags);
}

void EntityStream::fieldModifier(const char* name, StreamModifier* value, const StreamModifier& def,
                                 int32_t flags) {
    declare(name, value, def, KindModifier, flags);
}

void EntityStream::fieldRandomRange(const char* name, StreamRandomRange* value, const StreamRandomRange& def,
                                    int32_t flags) {
    declare(name, value, def, KindRandomRange, flags);
}

void EntityStream::fieldStruct(const char* name, EntityStreamStruct* record, bool hidden) {
    // A null record takes no key and no ordinal, so it must be null or present alike in the calls
    // whose ordinals are to match.
    if (!record) return;
    switch (mode) {
    case Exchange:
    case Describe:
        // Hidden records are left out by Describe and Exchange alike, which keeps their numbering
        // equal. The table modes below do not look at this flag.
        if (!hidden) runNested(*record);
        return;
    case DumpText:
    case ToggleColumn:
    case ListColumns:
        runNested(*record);
        return;
    case Read: {
        // Tried first because it needs no copy of the bytes. It answers false when the record has
        // to be read from a copy, which the rest of this case does.
        if (readNestedInPlace(name, *record)) return;
        String bytes;
        if (keys.mayHold(name)) readStructBytes(name, bytes);
        // This read would be nested one deeper than the running readStructs.
        if (nesting_ > maxNesting && !bytes.isEmpty()) {
            MV_WARNING("nested record %s is deeper than %d records in entity stream", name, int(maxNesting));
            bytes = String();
        }
        BIStream nestedIn(new StringFile(bytes), Stream::Attach::adopt);
        EntityStream inner;
        inner.owner = owner;
        // With no bytes the header cannot be read, the directory stays empty and the nested fields
        // take their defaults. Passing skipInstance on lets an override load keep instance fields
        // at this level too.
        inner.readStruct(*record, nestedIn, embedOwned, skipInstance);
        return;
    }
    case Write: {
        auto* file = new StringFile;
        {
            BOStream nestedOut(file);
            EntityStream inner;
            inner.owner = owner;
            // The inner failure happens in a memory stream, so it has to be passed to the real
            // output or the loss would go unnoticed.
            if (!inner.writeStruct(*record, nestedOut, embedOwned)) out->setState(Stream::failBit | Stream::badBit);
        }
        writeKeyHead(name, KindStruct, file->str().length() + 4);
        *out << file->str();
        ++ordinal;
        file->release();
        return;
    }
    default: return;
    }
}

bool EntityStream::readNestedInPlace(const char* name, EntityStreamStruct& record) {
    if (nesting_ > maxNesting || !in->good()) return false;
    // The key holds a String of the record's bytes. A missing or damaged key
    // and an empty String all read as the defaults, as from no bytes.
    int32_t start = 0;
    uint32_t size = 0;
    uint32_t length = 0;
    const bool stored = keys.mayHold(name) && openKey(name, KindStruct, start, size);
    if (stored && size >= 4) {
        *in >> length;
        // A length beyond the key's own bytes is damage, and counts as an empty record.
        if (length > size - 4) length = 0;
        if (length != 0) {
            // Any other header goes the way of a copy, which bounds its
            // reading by the record's bytes.
            const File* f = in->buffer();
            const uint8_t* head = f ? f->peekHeld(int32_t(sizeof usualHeader)) : nullptr;
            if (length < sizeof usualHeader || !head || std::memcmp(head, usualHeader, sizeof usualHeader) != 0) {
                in->seek(start);
                return false;
            }
            // A record of defaults only, as most statistics parts are.
            if (length == sizeof fieldlessRecord && f->peekHeld(int32_t(length)) &&
                std::memcmp(head, fieldlessRecord, sizeof fieldlessRecord) == 0)
                length = 0;
        }
    }
    // A record that stores no field needs no stream when it can take its
    // defaults at once; an override load keeps its instance fields instead.
    if (length == 0 && !skipInstance && record.readDefaults()) {
        readEmptyBlob(record);
        if (stored) in->seek(start + int32_t(size));
        return true;
    }
    EntityStream inner;
    inner.owner = owner;
    NestingScope depth(nesting_);
    inner.adoptOwner(record);
    inner.in = in;
    inner.embedOwned = embedOwned;
    inner.skipInstance = skipInstance;
    inner.mode = Read;
    if (length != 0) {
        in->buffer()->takeHeld(int32_t(sizeof usualHeader));
        // The record's bytes begin after the String's four length bytes: data starting at 200 with
        // a length of 50 gives a limit of 254. readKeys then treats any key that runs past it as
        // cut off, although the outer input goes on.
        inner.limit_ = int64_t(start) + 4 + length;
        // Damage in the directory fails the record's reading, and only its.
        inner.readKeys();
    }
    // Without stored bytes the inner directory is empty, so this sets defaults, or keeps instance
    // fields during an override load.
    inner.readFields(record);
    // Clears a failure the nested record caused, so the outer record can go on at the key's end.
    // No earlier failure is lost, because the method does not start unless the input is good.
    in->restoreState(0);
    if (stored) in->seek(start + int32_t(size));
    return true;
}

// ---------------------------------------------------------------------------
// Entity links

namespace {

constexpr char entityTag[] = "<entity>";

// The entity a handle names in the World's table (not the null entity, not
// a deleted one), or null.
Entity* linkedEntity(EntityHandle h) {
    if (h.index == 0 || !theWorld) return nullptr;
    Entity* e = h.getEntity();
    // The handle is a copy, so whatever the lookup does to it, the caller's own handle stays as it
    // was. That is why callers clear their handles themselves.
    return h.index == 0 || !e || e->deleted ? nullptr : e;
}

void destroyLinked(EntityHandle& value) {
    if (Entity* e = linkedEntity(value)) e->destroy();
    // Cleared even when the handle named nobody, so the link is null afterwards in every case.
    value.clear();
}

}  // namespace

bool EntityStream::readImageKey(const char* name, String& image) {
    int32_t start = 0;
    uint32_t size = 0;
    if (!openKey(name, KindText, start, size)) return false;
    KeyBudget budget(size);
    String bytes;
    // One String that fills the key exactly.
    const bool ok = readString(*in, budget, bytes) && budget.left() == 0 && !in->fail();
    // The input goes to the key's end whether or not the image was good, and the caller's String
    // changes only on success.
    in->seek(start + int32_t(size));
    if (ok) image = std::move(bytes);
    return ok;
}

void EntityStream::fieldEntityLink(const char* name, EntityHandle* value, bool owned) {
    // While the World loads, links that are not owned are left out altogether, and owned ones are
    // restored into the entities already there. Otherwise embedOwned chooses: whole images with
    // it, a bare handle without it. Version 1 files and the editor and table modes fall through to
    // the nested form at the end.
    if (worldLoading && !owned) return;
    if (mode == Read && worldLoading) {
        restoreOwned(name, *value);
        return;
    }
    if (mode == Read || mode == Write) {
        if (embedOwned && !EntityRegistry::readingVersion1) {
            if (mode == Read)
                readImage(name, *value);
            else
                writeImage(name, *value);
            return;
        }
        if (!embedOwned) {
            if (mode == Write) {
                // Unlike a plain field, a link is written even when it is null.
                writeKeyHead(name, KindLink, 4);
                *out << value->index << value->stamp;
                ++ordinal;
                return;
            }
            // An override load keeps the links the entity already has.
            if (skipInstance) return;
            int32_t start = 0;
            uint32_t size = 0;
            // A missing key leaves this fresh handle to be stored below, so the field does not
            // keep what it held before; a key of the wrong size clears it.
            EntityHandle h;
            if (openKey(name, KindLink, start, size)) {
                if (size == 4) *in >> h.index >> h.stamp;
                if (size != 4 || in->fail()) h.clear();
                in->seek(start + int32_t(size));
            }
            // A record never links its own entity: one that named itself in
            // a slot would own itself, and whatever destroyed it, or took
            // the record over, would free it under the loader holding it.
            if (owner && !h.isNull() && h == owner->selfHandle) {
                Log::reportTo(warningLog, "game/entity/estream", 0, "link %s of %s: %s names the entity itself",
                              name, owner->className.c_str(), owner->displayName.c_str());
                h.clear();
            }
            *value = h;
            return;
        }
    }
    linkAsNested(name, *value);
}

void EntityStream::writeImage(const char* name, EntityHandle& value) {
    Entity* linked = linkedEntity(value);
    // A link that names nobody, or an entity the owner does not own, writes no key at all.
    // readImage then finds none and leaves the field as it was.
    if (!linked || !owner || !owner->owns(value)) return;
    auto* file = new StringFile;
    bool ok;
    {
        BOStream image(file);
        // The image is a complete entity file, so whatever the linked entity owns is written
        // through this same method one level further down.
        ok = EntityRegistry::saveEntityFile(image, value) && !image.fail();
    }
    if (ok) {
        writeKeyHead(name, KindText, file->str().length() + 4);
        *out << file->str();
        ++ordinal;
    } else {
        // An owned entity that cannot be saved would be lost without a word.
        out->setState(Stream::failBit | Stream::badBit);
    }
    file->release();
}

void EntityStream::readImage(const char* name, EntityHandle& value) {
    String image;
    if (!readImageKey(name, image)) return;
    // The old entity goes before the new one is made. From here on every failure, an image nested
    // too deep included, leaves the link null instead of bringing the old entity back.
    destroyLinked(value);
    // Only compares the depth and takes no level itself, so with 16 images already open the next
    // one is refused.
    if (EntityRegistry::imageDepth() >= EntityRegistry::maxImageDepth) {
        MV_WARNING("entity image %s of %s: %s is nested deeper than %d images", name,
                   owner ? owner->className.c_str() : "", owner ? owner->displayName.c_str() : "",
                   int(EntityRegistry::maxImageDepth));
        return;
    }
    BIStream imageIn(new StringFile(image), Stream::Attach::adopt);
    value = EntityRegistry::createFromStream(imageIn);
}

void EntityStream::restoreOwned(const char* name, EntityHandle& value) {
    String image;
    if (!readImageKey(name, image)) return;
    // Takes a level until the method returns, which covers the nested record and the file loads
    // below. A refusal leaves the link and its entity as they were.
    EntityRegistry::ImageLevel level;
    if (!level.entered()) {
        MV_WARNING("entity image %s of %s: %s is nested deeper than %d images", name,
                   owner ? owner->className.c_str() : "", owner ? owner->displayName.c_str() : "",
                   int(EntityRegistry::maxImageDepth));
        return;
    }
    EntityRegistry& registry = entityRegistry();
    BIStream imageIn(new StringFile(image), Stream::Attach::adopt);
    TagHeader header;
    header.read(imageIn);
    Entity* linked = linkedEntity(value);
    if (imageIn.fail() || header.tag != entityTag || header.version < 1 || header.version > 2) {
        Log::reportTo(warningLog, "game/entity/estream", 0, "Invalid file format");
        // With an unreadable image the entity's own file is the fallback. The present entity is
        // replaced only when that load gave a living one.
        const EntityHandle loaded = EntityRegistry::loadEntityFile(linked ? linked->entPath : String());
        if (linkedEntity(loaded)) {
            destroyLinked(value);
            value = loaded;
        }
        return;
    }
    String className;
    imageIn >> className;
    const int32_t index = imageIn.fail() ? -1 : registry.findTypeIndex(className);
    // The entity already linked is kept and read over when its class matches the image. Otherwise
    // it is destroyed and a new one of the image's class is made in the World.
    if (!linked || linked->getClassType().name() != className) {
        // An unknown class is a failed creation: the link ends null.
        destroyLinked(value);
        linked = index < 0 ? nullptr : registry.classTypes[size_t(index)]->create(true);
        if (!linked) return;
        value = linked->selfHandle;
        // Reports the new entity to the running load, so that it is destroyed again if that load
        // fails.
        EntityRegistry::noteCreated(value);
    }
    {
        // An inventory merges what it reads into what it holds, which only
        // the loading World's rules do.
        ScopedFlag loading(worldLoading, linked->getClassType().name() == "Inventory");
        EntityStream image;
        image.readStruct(*linked, imageIn, true, true);
    }
    // Reading a record can end with the entity deleted, and nothing below may touch it then.
    if (linked->deleted) {
        value.clear();
        return;
    }
    const String path = linked->entPath;
    // An entity is made from the file to see which class the file holds now. If it differs, that
    // entity takes the link; if it agrees or nothing loads, the present entity stays and gets
    // loadOverride. The one from the file has then served its purpose and is destroyed.
    const EntityHandle loaded = EntityRegistry::loadEntityFile(path);
    Entity* fromFile = linkedEntity(loaded);
    if (fromFile && fromFile->getClassType().name() != linked->getClassType().name()) {
        destroyLinked(value);
        value = loaded;
        return;
    }
    linked->loadOverride();
    if (fromFile) fromFile->destroy();
}

void EntityStream::linkAsNested(const char* name, EntityHandle& value) {
    // A stale link names nobody; it is not cleared here, since describing
    // or dumping a record never changes it.
    Entity* linked = linkedEntity(value);
    // No entity is made here, so reading a version 1 record fills only an entity the link already
    // names. A class whose flags lack the bit of value 2 is passed over.
    if (linked && (linked->getClassType().flags() & 2)) fieldStruct(name, linked, false);
}

void EntityStream::fieldOwnedEntity(const char* name, EntityHandle* value, int32_t flags) {
    if (mode == Read || mode == Write) {
        if (!worldLoading) {
            // With owned false the link is handled by embedOwned alone, as a handle or as an
            // image. During a World load the same argument would skip it, hence the other branch.
            fieldEntityLink(name, value, false);
        } else if (!(flags & InstanceField)) {
            fieldEntityLink(name, value, true);
            // Writing never changes an entity.
            if (mode == Read)
                if (Entity* e = linkedEntity(*value)) e->setQuantity(1);
        }
        return;
    }
    if (visible(flags)) {
        Entity* linked = linkedEntity(*value);
        String path = linked ? linked->entPath : String();
        // Worked out before the path is declared, because declaring it raises ordinal past the
        // target.
        const bool targeted = mode == Exchange && ordinal == target;
        // The editor sees an owned entity as the path of its file. The path is a local copy, so an
        // exchange changes this String, and the entity is replaced from it afterwards.
        fieldString(name, &path, String(), KindEntityFile, {}, 0, flags);
        // Only the field the editor changed is replaced: the others keep
        // their entities and whatever state they have.
        if (targeted) {
            // An empty path ends here, with the old entity destroyed and the link null.
            destroyLinked(*value);
            if (!path.isEmpty()) {
                *value = EntityRegistry::loadEntityFile(path);
                if (Entity* e = linkedEntity(*value)) e->setQuantity(1);
            }
        }
    }
    // The linked entity's own fields follow its path in the numbering. This comes last so that it
    // runs through the new entity when one has just been loaded.
    fieldEntityLink(name, value, true);
}

void EntityStream::beginGroup(const char* name) { heading(name, RecordGroup); }

void EntityStream::beginClassGroup(const char* name) { heading(name, RecordClassGroup); }

void EntityStream::heading(const char* name, int32_t type) {
    // Headings belong to the class view and take no number in the instance view.
    if (instanceView) return;
    switch (mode) {
    case Describe:
    case ListColumns: {
        EntityStreamField& r = recordAt(ordinal);
        r.type = type;
        r.name = name;
        ++ordinal;
        return;
    }
    // A heading has nothing to change or print here, but it must count, or every field after it
    // would be off by one from the lists that show it. The modes that read and write records
    // ignore headings.
    case Exchange:
    case DumpText:
    case ToggleColumn: ++ordinal; return;
    default: return;
    }
}
