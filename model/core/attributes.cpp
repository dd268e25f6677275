/*
 * Holds the storage side of the statistics: lookup by name, adding and subtracting of blocks, the
 * experience curve, and two ways of saving. Each part streams its values as keyed fields in a
 * group of its own, while Attributes can also write them as one binary record. In a saved game
 * Attributes::stream stores a flag in place of the keyed parts and the blob methods carry the
 * values, so the two must be used together. Name lookups go through one exact search, and the name
 * tables double as the field keys, so changing a name changes what stored files must contain.
 */
#include "model/core/attributes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "model/world/world.h"
#include "morvane/core/det_math.h"
#include "morvane/file/binary_stream.h"

namespace {

// Statistics are class data of a character: shown in the editor's class
// view and re-read when an entity file is applied over a placed entity.
constexpr int32_t fieldFlags = ClassField;

// Exact byte comparison, whatever the program's case rules.
bool sameName(const String& a, const char* b) {
    // Both sides are compared as views with their lengths, so a name that merely begins with the
    // other does not match.
    return std::string_view(a.data(), a.length()) == std::string_view(b);
}

// Returns the first match, so of several entries with the same name only the first can be reached;
// -1 means unknown. Callers test for it before indexing.
template <size_t N>
int32_t indexIn(const char* const (&names)[N], const String& name) {
    for (size_t i = 0; i < N; ++i)
        if (sameName(name, names[i])) return int32_t(i);
    return -1;
}

template <size_t N>
void addValues(int32_t (&to)[N], const int32_t (&from)[N]) {
    // Element by element through wrapAdd, as a plain signed overflow would be undefined. This
    // differs from combine, which saturates.
    for (size_t i = 0; i < N; ++i) to[i] = wrapAdd(to[i], from[i]);
}

template <size_t N>
void subtractValues(int32_t (&to)[N], const int32_t (&from)[N]) {
    for (size_t i = 0; i < N; ++i) to[i] = wrapSub(to[i], from[i]);
}

template <size_t N>
void differenceValues(int32_t (&out)[N], const int32_t (&a)[N], const int32_t (&b)[N]) {
    // Negative entries count as 0 on both sides before subtracting: 5 against -2 gives 5, and -3
    // against 4 gives -4.
    for (size_t i = 0; i < N; ++i) out[i] = wrapSub(std::max(a[i], 0), std::max(b[i], 0));
}

// Appends to out without clearing it, so the entries of several blocks can be gathered in one
// list.
template <size_t N>
void negativesOf(const char* const (&names)[N], const int32_t (&values)[N], std::vector<NamedValue>& out) {
    for (size_t i = 0; i < N; ++i)
        if (values[i] < 0) out.push_back(NamedValue{String(names[i]), values[i]});
}

template <size_t N>
void intFields(EntityStream& s, const char* const (&names)[N], int32_t (&values)[N]) {
    // The name is the stored key and 0 the default of every field in the array.
    for (size_t i = 0; i < N; ++i) s.field(names[i], &values[i], 0, KindInt, fieldFlags);
}

// A 0-or-1 byte declared as a bool field. The byte changes only when the
// declaration gave the field another truth value, so writing and showing a
// record never touch it.
void flagField(EntityStream& s, const char* name, uint8_t* flag) {
    // The field needs a bool, so the byte goes through a local copy. A byte of 5 stays 5 as long
    // as the field still says true.
    bool b = *flag != 0;
    s.field(name, &b, false, KindBool, fieldFlags);
    if (b != (*flag != 0)) *flag = b ? 1 : 0;
}

// Reads one i32 into v unless the input has failed; false once it has.
bool readValue(BIStream& in, int32_t& v) {
    // Read into a local first, so a failed read leaves v with its old value.
    int32_t read = 0;
    in >> read;
    if (in.fail()) return false;
    v = read;
    return true;
}

bool readByte(BIStream& in, uint8_t& v) {
    uint8_t read = 0;
    in >> read;
    if (in.fail()) return false;
    v = read;
    return true;
}

// Stops at the first failure. Elements read before it keep their new values and the rest their old
// ones, so a false result can leave the array half replaced.
template <size_t N>
bool readValues(BIStream& in, int32_t (&values)[N]) {
    for (int32_t& v : values)
        if (!readValue(in, v)) return false;
    return true;
}

// Stops like readValues, leaving the bytes after the failure untouched.
template <size_t N>
bool readBytes(BIStream& in, uint8_t (&bytes)[N]) {
    for (uint8_t& v : bytes)
        if (!readByte(in, v)) return false;
    return true;
}

// No count is written, so the array length is part of the record format: a longer or shorter array
// shifts everything stored after it.
template <size_t N>
void writeValues(BOStream& out, const int32_t (&values)[N]) {
    for (int32_t v : values) out << v;
}

template <size_t N>
void writeBytes(BOStream& out, const uint8_t (&bytes)[N]) {
    for (uint8_t v : bytes) out << v;
}

}  // namespace

// ---------------------------------------------------------------------------
// Stats

int32_t Stats::indexOf(const String& name) { return indexIn(names, name); }

// An unknown name gives 0, which a caller cannot tell from a statistic that is 0.
int32_t Stats::value(const String& name) const {
    const int32_t i = indexOf(name);
    return i < 0 ? 0 : values[i];
}

// An unknown name is ignored without any sign to the caller.
void Stats::setValue(const String& name, int32_t v) {
    const int32_t i = indexOf(name);
    if (i >= 0) values[i] = v;
}

void Stats::add(const Stats& other) { addValues(values, other.values); }
void Stats::subtract(const Stats& other) { subtractValues(values, other.values); }

void Stats::difference(Stats& out, const Stats& a, const Stats& b) { differenceValues(out.values, a.values, b.values); }

// Lists the statistics below zero with their names, after whatever out already holds.
void Stats::negativeEntries(const Stats& stats, std::vector<NamedValue>& out) {
    negativesOf(names, stats.values, out);
}

int32_t Stats::screenCompare(const Stats&, const Stats&) { return -1; }

void Stats::stream(EntityStream& s) {
    s.beginGroup("Stats");
    intFields(s, names, values);
}

bool Stats::readDefaults() {
    std::fill(std::begin(values), std::end(values), 0);
    return true;
}

// ---------------------------------------------------------------------------
// Traits

int32_t Traits::indexOf(const String& name) { return indexIn(names, name); }

int32_t Traits::value(const String& name) const {
    const int32_t i = indexOf(name);
    return i < 0 ? 0 : values[i];
}

namespace {

// Experience needed for levels 1 to 15.
constexpr int32_t experienceTable[15] = {0,     1000,  2000,  4000,  7000,   10000,  15000, 20000,
                                         30000, 45000, 60000, 80000, 100000, 130000, 170000};
// Must equal the last entry of the table: the curve for higher levels starts from it, and
// levelForExperience uses it to choose between table and curve.
constexpr int32_t tableTop = 170000;
// Limits only the level that levelForExperience returns; experienceForLevel goes on computing
// figures beyond it.
constexpr int32_t highestLevel = 50;

}  // namespace

// Up to level 15 the figure comes from the table; above that it grows by a quarter a level and is
// cut to two significant digits. Level 16 gives 170000 * 1.25 = 212500, cut to 210000.
int32_t Traits::experienceForLevel(int32_t level) {
    if (level < 1) return 0;
    if (level <= 15) return experienceTable[level - 1];
    // The curve, rounded once to a float as the stored figure always was,
    // then cut to two significant digits in floats.
    const float v = float(double(tableTop) * dmath::pow(1.25, double(level - 15)));
    // A very high level overflows the float to infinity, which must be caught before the logarithm
    // and the division below.
    if (!std::isfinite(v)) return INT32_MAX;
    // The exponent of the second significant digit: for 212500 the logarithm is about 5.33, so e
    // is 4 and p is 10000. The division then gives 21.25, whose floor 21 restores 210000.
    const double e = std::floor(dmath::log10(double(v)) - 1.0);
    const float p = float(dmath::pow(10.0, e));
    const float cut = std::floor(v / p) * p;
    // Beyond about level 59 the figure passes the 32-bit range.
    if (!(cut < 2147483648.0f)) return INT32_MAX;
    return int32_t(cut);
}

// The inverse of experienceForLevel: negative experience gives level 0, and 0 to 999 gives level
// 1. addExperience compares its results before and after an award, so both methods must agree on
// the thresholds.
int32_t Traits::levelForExperience(int64_t experience) {
    if (experience < 0) return 0;
    if (experience <= tableTop) {
        // The table rises, so the last entry reached decides: 4500 passes 0, 1000, 2000 and 4000
        // and gives level 4.
        int32_t level = 1;
        for (int32_t i = 0; i < 15; ++i)
            if (experienceTable[i] <= experience) level = i + 1;
        return level;
    }
    // Counts the whole steps of 1.25 above level 15 on the uncut curve.
    const double k = std::floor(dmath::log(double(experience) / double(tableTop)) / dmath::log(1.25));
    // Past level 50 the answer is 50 whatever k is; the bound keeps the
    // level arithmetic in range.
    if (k >= double(highestLevel)) return highestLevel;
    const int32_t steps = int32_t(k);
    // The stored thresholds are cut downward, so the next level may begin before the uncut curve
    // reaches it. At 211000, k is 0, yet the threshold of level 16 is 210000, so the level is 16;
    // at 200000 it stays 15.
    const int32_t level = experience >= experienceForLevel(16 + steps) ? 16 + steps : 15 + steps;
    return std::min(level, highestLevel);
}

void Traits::stream(EntityStream& s) {
    s.beginGroup("Traits");
    // Walks the indexes from experience to age, so the order of the trait indexes decides which
    // traits become fields. The race is not among them; the binary record does hold it, as it
    // writes the whole array.
    for (int32_t i = experience; i <= age; ++i) s.field(names[i], &values[i], 0, KindInt, fieldFlags);
    // "sex" travels as its text; another text than the three keeps the value.
    const int32_t old = values[sex];
    // A value other than 1 or 2 is shown with the first text.
    String text(old == 1 ? sexNames[1] : old == 2 ? sexNames[2] : sexNames[0]);
    // Kept so that an exchange can tell whether this field was the one edited.
    const String before = text;
    static const std::vector<String> choices{String(sexNames[0]), String(sexNames[1]), String(sexNames[2])};
    s.fieldChoice("sex", &text, String(sexNames[0]), choices, 0, fieldFlags);
    // Only reading maps the text back; an exchange of another field leaves
    // the text as it was and must not turn, say, 7 into 0.
    if (s.mode != EntityStream::Read && !(s.mode == EntityStream::Exchange && !sameName(text, before.c_str())))
        return;
    for (int32_t i = 0; i < 3; ++i)
        if (sameName(text, sexNames[i])) values[sex] = i;
}

// The race is not a field and stays.
bool Traits::readDefaults() {
    // The end of the range is exclusive, hence the + 1 to take in age.
    std::fill(values + experience, values + age + 1, 0);
    values[sex] = 0;
    return true;
}

// ---------------------------------------------------------------------------
// Derived

int32_t Derived::indexOf(const String& name) { return indexIn(names, name); }

int32_t Derived::value(const String& name) const {
    const int32_t i = indexOf(name);
    return i < 0 ? 0 : values[i];
}

void Derived::add(const Derived& other) { addValues(values, other.values); }
void Derived::subtract(const Derived& other) { subtractValues(values, other.values); }

void Derived::stream(EntityStream& s) {
    s.beginGroup("Derived");
    intFields(s, names, values);
}

bool Derived::readDefaults() {
    std::fill(std::begin(values), std::end(values), 0);
    return true;
}

// ---------------------------------------------------------------------------
// Skills

int32_t Skills::indexOf(const String& name) { return indexIn(names, name); }

int32_t Skills::value(const String& name) const {
    const int32_t i = indexOf(name);
    return i < 0 ? 0 : values[i];
}

void Skills::setValue(const String& name, int32_t v) {
    const int32_t i = indexOf(name);
    if (i >= 0) values[i] = v;
}

// An unknown name counts as not tagged.
bool Skills::isTagged(const String& name) const {
    const int32_t i = indexOf(name);
    return i >= 0 && tags[i] != 0;
}

void Skills::setTagged(const String& name, bool tagged) {
    const int32_t i = indexOf(name);
    if (i >= 0) tags[i] = tagged ? 1 : 0;
}

// Only the values are added. Tags stay with the block that owns them, so a temporary effect cannot
// tag a skill.
void Skills::add(const Skills& other) { addValues(values, other.values); }
void Skills::subtract(const Skills& other) { subtractValues(values, other.values); }

void Skills::addToAll(int32_t amount) {
    for (int32_t& v : values) v = wrapAdd(v, amount);
}

void Skills::negativeEntries(const Skills& skills, std::vector<NamedValue>& out) {
    negativesOf(names, skills.values, out);
}

void Skills::stream(EntityStream& s) {
    s.beginGroup("Skills");
    intFields(s, names, values);
    // Tags go in a group of their own under separate key names, apart from the skill values.
    s.beginGroup("Tag Skills");
    for (int32_t i = 0; i < count; ++i) flagField(s, tagNames[i], &tags[i]);
}

bool Skills::readDefaults() {
    std::fill(std::begin(values), std::end(values), 0);
    std::fill(std::begin(tags), std::end(tags), uint8_t(0));
    return true;
}

// ---------------------------------------------------------------------------
// OTraits

int32_t OTraits::indexOf(const String& name) { return indexIn(names, name); }

// For a name shared by several flags this reports the first one only.
int32_t OTraits::value(const String& name) const {
    const int32_t i = indexOf(name);
    return i < 0 ? 0 : flags[i];
}

// Sets every flag with the name, where value reads just the first. A name that matches none
// changes nothing, so a race whose trait type is not listed here ends up with no flag.
void OTraits::setNamed(const String& name, uint8_t value) {
    for (int32_t i = 0; i < count; ++i)
        if (sameName(name, names[i])) flags[i] = value;
}

// Two picks in all, counted over the first choosable flags; later ones do not use up a pick. The
// result goes negative when more than two are set.
int32_t OTraits::picksLeft() const {
    int32_t chosen = 0;
    for (int32_t i = 0; i < choosable; ++i)
        if (flags[i]) ++chosen;
    return 2 - chosen;
}

void OTraits::stream(EntityStream& s) {
    s.beginGroup("Optional Traits");
    // The flags named "Hullo" share one key, and a reader gives all of them
    // the first "Hullo" key it finds, set only when some flag was. A writer
    // therefore stores that key once: the same record reads back, and no
    // file holds the same key twice.
    const bool writing = s.mode == EntityStream::Write || s.mode == EntityStream::WriteState;
    // Remembers across the loop that the shared key is out, so later flags of that name are
    // skipped when writing.
    bool hulloWritten = false;
    for (int32_t i = 0; i < count; ++i) {
        const bool shared = std::string_view(names[i]) == "Hullo";
        if (writing && shared) {
            if (hulloWritten) continue;
            hulloWritten = true;
            uint8_t any = 0;
            // The search can start at i, because this is the first flag with the shared name and
            // the others can only follow it.
            for (int32_t j = i; j < count; ++j)
                if (flags[j] && std::string_view(names[j]) == "Hullo") any = 1;
            bool b = any != 0;
            s.field(names[i], &b, false, KindBool, fieldFlags);
            continue;
        }
        // In the other modes each flag is handled by itself, those with the shared name included.
        flagField(s, names[i], &flags[i]);
    }
}

bool OTraits::readDefaults() {
    std::fill(std::begin(flags), std::end(flags), uint8_t(0));
    return true;
}

// ---------------------------------------------------------------------------
// Perks (the table lives in perk_table.cpp)

int32_t Perks::indexOf(const String& name) { return indexIn(names, name); }

int32_t Perks::value(const String& name) const {
    const int32_t i = indexOf(name);
    return i < 0 ? 0 : ranks[i];
}

void Perks::stream(EntityStream& s) {
    s.beginGroup("Perks");
    intFields(s, names, ranks);
}

bool Perks::readDefaults() {
    std::fill(std::begin(ranks), std::end(ranks), 0);
    return true;
}

// ---------------------------------------------------------------------------
// Chems

int32_t Chems::indexOf(const String& name) { return indexIn(names, name); }

void Chems::add(const Chems& other) { addValues(values, other.values); }
void Chems::subtract(const Chems& other) { subtractValues(values, other.values); }

void Chems::stream(EntityStream& s) {
    s.beginGroup("Chems");
    intFields(s, names, values);
}

bool Chems::readDefaults() {
    std::fill(std::begin(values), std::end(values), 0);
    return true;
}

// ---------------------------------------------------------------------------
// Attributes

const Attributes& Attributes::defaultRecord() {
    // Built once, on the first call, and shared by all callers through a const reference.
    static const Attributes record;
    return record;
}

// Searches statistics, skills, traits, derived values and chems in that order and changes only the
// first match, so a name found in two groups reaches the earlier one. Perks and optional traits
// are not searched, and an unknown name does nothing. Perks::add applies its row bonus this way.
void Attributes::addNamed(const String& name, int32_t amount) {
    if (int32_t i = Stats::indexOf(name); i >= 0) {
        stats[i] = wrapAdd(stats[i], amount);
    } else if ((i = Skills::indexOf(name)) >= 0) {
        skills[i] = wrapAdd(skills[i], amount);
    } else if ((i = Traits::indexOf(name)) >= 0) {
        traits[i] = wrapAdd(traits[i], amount);
    } else if ((i = Derived::indexOf(name)) >= 0) {
        derived[i] = wrapAdd(derived[i], amount);
    } else if ((i = Chems::indexOf(name)) >= 0) {
        chems[i] = wrapAdd(chems[i], amount);
    }
}

// The order of these writes is the format, and readRecord must follow it step by step.
// temporaryEffect, goneUpLevel and levSincePerk are not in the record; the stream method stores
// them as fields.
void Attributes::writeRecord(BOStream& out) const {
    TagHeader(String(recordTag), recordVersion).write(out);
    writeValues(out, stats.values);
    writeValues(out, traits.values);
    writeValues(out, derived.values);
    writeValues(out, skills.values);
    writeBytes(out, skills.tags);
    writeBytes(out, oTraits.flags);
    writeValues(out, perks.ranks);
    writeValues(out, chems.values);
}

void Attributes::readRecord(BIStream& in) {
    // An input already at its end leaves the block as it is, without trying for a header.
    if (in.peek() < 0) return;
    TagHeader header;
    header.read(in);
    // A header with another tag ends the read before any value is changed, though the header
    // itself has been consumed.
    if (in.fail() || !sameName(header.tag, recordTag)) return;
    // A failure here or below keeps what was read so far: a record that ends within the skills
    // still replaces statistics, traits and derived values.
    if (!readValues(in, stats.values) || !readValues(in, traits.values) || !readValues(in, derived.values) ||
        !readValues(in, skills.values))
        return;
    // Version 1 records hold no tags. Reading them anyway would take the optional trait bytes for
    // tags and shift the rest, so the present tags are kept instead.
    if (header.version > 1 && !readBytes(in, skills.tags)) return;
    if (!readBytes(in, oTraits.flags) || !readValues(in, perks.ranks)) return;
    // The result can be ignored, as nothing follows the chems in the record.
    readValues(in, chems.values);
}

void Attributes::stream(EntityStream& s) {
    s.beginGroup("Attributes");
    s.field("Temporary Effect", &temporaryEffect, true, KindBool, fieldFlags);
    s.field("goneUpLevel", &goneUpLevel, false, KindBool, fieldFlags);
    s.field("levSincePerk", &levSincePerk, 0, KindInt, fieldFlags);
    if (worldSavedGame) {
        // Written as 1; read as stored, so that a record written without the
        // flag still reads its keyed parts.
        bool binary = true;
        s.field("Binary", &binary, false, KindBool, fieldFlags);
        // When reading or writing a saved game, the values travel in the blob, so the keyed parts
        // are left out. Exchange and Describe go on, since they work on the fields themselves.
        if (binary && s.mode != EntityStream::Exchange && s.mode != EntityStream::Describe) return;
    }
    s.fieldStruct("Stats", &stats, false);
    s.fieldStruct("Traits", &traits, false);
    s.fieldStruct("DerivedStats", &derived, false);
    s.fieldStruct("Skills", &skills, false);
    s.fieldStruct("OTraits", &oTraits, false);
    s.fieldStruct("Perks", &perks, false);
    s.fieldStruct("Chems", &chems, false);
}

// Writes only under the same worldSavedGame condition that makes the stream method leave out the
// keyed parts; otherwise the values would be stored twice or not at all.
void Attributes::writeBlob(BOStream& out) {
    if (worldSavedGame) writeRecord(out);
}

// Tests the same flag as writeBlob, so outside a saved game nothing is taken from the input.
void Attributes::readBlob(BIStream& in) {
    if (worldSavedGame) readRecord(in);
}

// ---------------------------------------------------------------------------
// ActorStatus

const ActorStatus& ActorStatus::defaultRecord() {
    static const ActorStatus record;
    return record;
}

// Appends the names to out and does not clear it first.
void ActorStatus::fieldNames(std::vector<String>& out) {
    for (const char* n : names) out.push_back(String(n));
}

namespace {

// The integer field of a status name, or null for "actionPoints" and
// unknown names.
template <class S>
auto* intFieldOf(S& status, const String& name) {
    using P = decltype(&status.hitPoints);
    // The slots follow the order of ActorStatus::names, and the null one holds the place of
    // actionPoints, which is a float. P takes its constness from the status, so a const status
    // yields pointers that cannot write.
    const P fields[7] = {&status.hitPoints, &status.bandageLevel, nullptr,          &status.radPoints,
                         &status.radLevel,  &status.poisonPoints, &status.poisonLevel};
    const int32_t i = indexIn(ActorStatus::names, name);
    return i < 0 ? P(nullptr) : fields[i];
}

// A float truncated toward zero, saturated at the 32-bit range (NaN gives 0).
int32_t truncated(float f) {
    // NaN is the one value that differs from itself.
    if (!(f == f)) return 0;
    // The bound is 2 to the 31st because INT32_MAX has no exact float. Converting a float outside
    // the int range is undefined, so both ends are caught before the cast.
    if (f >= 2147483648.0f) return INT32_MAX;
    if (f < -2147483648.0f) return INT32_MIN;
    return int32_t(f);
}

}  // namespace

// Action points are tested first because intFieldOf gives null for them; an unknown name gives 0.
double ActorStatus::value(const String& name) const {
    if (sameName(name, "actionPoints")) return double(actionPoints);
    const int32_t* field = intFieldOf(*this, name);
    return field ? double(*field) : 0.0;
}

// Action points keep their fractions, while the integer fields take the amount cut toward zero:
// 2.7 adds 2, -2.7 takes 2 away and 0.5 changes nothing. No limit is applied here; that is the
// work of clampToLimits.
void ActorStatus::add(const String& name, float amount) {
    if (sameName(name, "actionPoints")) {
        actionPoints += amount;
        return;
    }
    if (int32_t* field = intFieldOf(*this, name)) *field = wrapAdd(*field, truncated(amount));
}

void ActorStatus::stream(EntityStream& s) {
    s.beginGroup("ActorStatus");
    s.field("hitPoints", &hitPoints, 0, KindInt, fieldFlags);
    s.field("bandageLevel", &bandageLevel, 0, KindInt, fieldFlags);
    // The only float among these fields, so it needs its own kind and a float default.
    s.field("actionPoints", &actionPoints, 0.0f, KindFloat, fieldFlags);
    s.field("radPoints", &radPoints, 0, KindInt, fieldFlags);
    s.field("radLevel", &radLevel, 0, KindInt, fieldFlags);
    s.field("poisonPoints", &poisonPoints, 0, KindInt, fieldFlags);
    s.field("poisonLevel", &poisonLevel, 0, KindInt, fieldFlags);
}
