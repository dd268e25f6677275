// The ".cam" campaign file, its "<campaign_tile>" and "<random_force>"
// records, and the dictionary text a campaign can be built from.
//
// Every count in the file is checked against the bytes left before anything
// is sized from it, and every name that later opens a file must be a data
// name: a custom campaign comes from anyone.
#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "model/campaign/campaign.h"
#include "morvane/core/log.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/file_manager.h"
#include "morvane/file/string_file.h"
#include "morvane/format/format-bmp.h"
#include "morvane/format/format_manager.h"
#include "morvane/image/image.h"
#include "morvane/image/image_zar.h"
#include "morvane/string/dictionary.h"

namespace {

constexpr char source[] = "campaign/campaign";
constexpr char campaignTag[] = "<campaign>";
constexpr char tileTag[] = "<campaign_tile>";
constexpr char forceTag[] = "<random_force>";
// Has to stay a single digit, because readHeader turns it into one character.
constexpr int32_t recordVersion = 1;
// The smallest "<esh>" record a writer gives: its header and key count.
constexpr int64_t smallestStream = 12;
// Lists are sized ahead up to this many entries, and grow past it as their
// entries arrive.
constexpr uint32_t reserveLimit = 4096;

// Compares the whole length and the case: "False" does not match "false", and a text with a zero
// byte inside matches none of the names used here.
bool sameName(const String& a, const char* b) {
    return std::string_view(a.data(), a.length()) == std::string_view(b);
}

// Whether count items of at least `each` bytes can still follow; warns with
// the field's name when they cannot, and fails the stream.
bool countFits(BIStream& in, uint64_t count, int64_t each, const char* field) {
    if (in.mayHold(count, each)) return true;
    Log::reportTo(warningLog, source, 0, "campaign: damaged count of %s (%llu)", field,
                  static_cast<unsigned long long>(count));
    // Failing the stream as well as returning false stops callers that look at the stream's state
    // alone.
    in.setState(Stream::failBit);
    return false;
}

// A counted list of i32 values.
bool readValues(BIStream& in, std::vector<int32_t>& values, const char* field) {
    uint32_t n = 0;
    in >> n;
    // The count is tested against 4 bytes a value before the old list is touched, so a damaged
    // count leaves the list as it was.
    if (in.fail() || !countFits(in, n, 4, field)) return false;
    values.clear();
    // A size may only be declared (an archive member's): the list grows as
    // its values arrive.
    values.reserve(std::min<uint32_t>(n, reserveLimit));
    for (uint32_t i = 0; i < n && !in.fail(); ++i) {
        int32_t v = 0;
        in >> v;
        values.push_back(v);
    }
    return !in.fail();
}

// Builds the value byte by byte, so it works for any alignment and byte order: 10 27 00 00 in
// hexadecimal gives 0x2710, which is 10000.
uint32_t littleEndian32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A counted list of i32 values the file holds in memory, taken in place (a
// large grid is mostly these); false, consuming nothing, when they are not
// all held.
bool takeHeldValues(File* f, std::vector<int32_t>& values) {
    // The count is only looked at here. Should a later test fail, it is still unread and
    // readValues can start again from it.
    const uint8_t* p = f->peekHeld(4);
    if (!p) return false;
    const uint32_t n = littleEndian32(p);
    // Keeps 4 + 4 * n within an int32_t: the largest n let through is 536870910, which makes
    // 2147483644 bytes. Larger counts are left to readValues, which warns about damaged ones.
    if (n > (uint32_t(INT32_MAX) - 4) / 4) return false;
    // Takes the count and its values in one piece. The list is resized after this succeeds, so its
    // size is backed by bytes that are really there.
    p = f->takeHeld(int32_t(4 + 4 * n));
    if (!p) return false;
    values.resize(n);
    if constexpr (std::endian::native == std::endian::little) {
        if (n) std::memcpy(values.data(), p + 4, size_t(n) * 4);
    } else {
        for (uint32_t i = 0; i < n; ++i) values[i] = int32_t(littleEndian32(p + 4 + 4 * i));
    }
    return true;
}

// The count and then the values, the layout that readValues and takeHeldValues expect.
void writeValues(BOStream& out, const std::vector<int32_t>& values) {
    out << uint32_t(values.size());
    for (int32_t v : values) out << v;
}

// A String that a reader can take back: longer ones fail the write.
bool putString(BOStream& out, const String& s) {
    // The limit is the reader's own, so a text that could not be loaded again stops the save
    // instead of producing a file that fails later.
    if (s.length() > BIStream::maxStringLength) {
        out.setState(Stream::failBit);
        return false;
    }
    out << s;
    return !out.fail();
}

// A name that becomes a file name: empty (none) or a data name.
bool fileNameOk(const String& name) {
    if (name.isEmpty() || FileManager::isDataName(name)) return true;
    Log::reportTo(warningLog, source, 0, "campaign: bad file name %s", name.c_str());
    return false;
}

// Whether a record opens with the tag. The header every writer gives (the
// tag with `version`) is taken in place; any other goes through TagHeader,
// and only its tag counts.
bool readHeader(BIStream& in, const char* tag, int32_t version) {
    // Holds the tag, its zero, the version digit and another zero, so a tag may have at most 29
    // characters. "<campaign_tile>" has 15 and makes 18 bytes, with the digit at index 16.
    char usual[32];
    const size_t tagLength = std::strlen(tag);
    std::memcpy(usual, tag, tagLength + 1);
    usual[tagLength + 1] = char('0' + version);
    usual[tagLength + 2] = 0;
    const int32_t usualLength = int32_t(tagLength + 3);
    if (File* f = in.good() ? in.buffer() : nullptr) {
        // Looks before taking: when the bytes differ, nothing has been consumed and TagHeader
        // reads the header from its beginning.
        const uint8_t* p = f->peekHeld(usualLength);
        if (p && std::memcmp(p, usual, size_t(usualLength)) == 0) {
            f->takeHeld(usualLength);
            return true;
        }
    }
    TagHeader header;
    header.read(in);
    return !in.fail() && sameName(header.tag, tag);
}

}  // namespace

// ---------------------------------------------------------------------------
// Records

bool CampaignTile::read(BIStream& in) {
    if (!readHeader(in, tileTag, recordVersion)) {
        // A wrong tag can be read without any stream error, so the failure has to be set by hand
        // for callers that test the stream.
        in.setState(Stream::failBit);
        return false;
    }
    File* held = in.buffer();
    // The four bytes are taken straight from the file's memory when it holds them; otherwise the
    // stream reads them. Both ways leave the position just behind the state.
    if (const uint8_t* p = held && in.good() ? held->takeHeld(4) : nullptr)
        state = int32_t(littleEndian32(p));
    else
        in >> state;
    if (in.fail()) return false;
    // The order here is the order in the file, and write puts the lists out in the same one.
    const std::pair<std::vector<int32_t>*, const char*> lists[] = {{&forceValues, "tile per-force values"},
                                                                   {&specialValues, "tile per-special values"},
                                                                   {&landscapeValues, "tile per-landscape values"}};
    // Each list is tried in place first. A refusal there consumes nothing, so readValues finds the
    // same count and either reads the values one by one or reports the damage.
    for (const auto& [list, field] : lists)
        if (!(held && in.good() && takeHeldValues(held, *list)) && !readValues(in, *list, field)) return false;
    uint8_t hasPicture = 0;
    in >> hasPicture;
    // A tile read a second time must not keep its old picture. The new one is stored after it has
    // been read without a failure, and any flag other than 1 means that no picture follows.
    picture.reset();
    if (!in.fail() && hasPicture == 1) {
        RefPtr<ImageZAR> image(new ImageZAR);
        image->read(in);
        if (!in.fail()) picture = std::move(image);
    }
    return !in.fail() && !in.bad();
}

// Must keep step with read, field by field: state, three lists, then the flag, which is 1 exactly
// when a picture follows it.
bool CampaignTile::write(BOStream& out) const {
    TagHeader(String(tileTag), recordVersion).write(out);
    out << state;
    writeValues(out, forceValues);
    writeValues(out, specialValues);
    writeValues(out, landscapeValues);
    out << uint8_t(picture ? 1 : 0);
    if (picture) picture->write(out);
    return !out.fail() && !out.bad();
}

// The members come as two separate lists, each with its own count: first the file names, then the
// weights.
bool RandomForce::read(BIStream& in) {
    if (!readHeader(in, forceTag, recordVersion)) {
        in.setState(Stream::failBit);
        return false;
    }
    in >> name >> alignment >> minCount >> maxCount;
    uint32_t n = 0;
    in >> n;
    // A name takes 4 bytes or more even when it is empty, so this bounds the count without knowing
    // the names' lengths.
    if (in.fail() || !countFits(in, n, 4, "force members")) return false;
    memberFiles.clear();
    memberFiles.reserve(std::min<uint32_t>(n, reserveLimit));
    for (uint32_t i = 0; i < n && !in.fail(); ++i) {
        String file;
        in >> file;
        memberFiles.push_back(file);
    }
    return !in.fail() && readValues(in, memberWeights, "force weights") && !in.bad();
}

bool RandomForce::write(BOStream& out) const {
    TagHeader(String(forceTag), recordVersion).write(out);
    // The two texts go first and stop the write at once when one is too long for a reader.
    if (!putString(out, name) || !putString(out, alignment)) return false;
    out << minCount << maxCount << uint32_t(memberFiles.size());
    for (const String& f : memberFiles)
        if (!putString(out, f)) return false;
    writeValues(out, memberWeights);
    return !out.fail() && !out.bad();
}

// ---------------------------------------------------------------------------
// The file

bool Campaign::load(const String& fileName) {
    File* file = fileManager.open(fileName, FILE_READ);
    if (!file) {
        Log::reportTo(warningLog, source, 0, "Failed to open file (%s) for read", fileName.c_str());
        return false;
    }
    // The stream takes over the file, so neither way out of this method releases it.
    BIStream in(file, Stream::Attach::adopt);
    if (read(in)) return true;
    Log::reportTo(warningLog, source, 0, "Failed to read campaign file (%s)", fileName.c_str());
    return false;
}

bool Campaign::save(const String& fileName) {
    // Built whole first: a campaign that cannot be written touches no file.
    auto* built = new StringFile;
    bool ok;
    {
        // The inner block ends the stream before the bytes are fetched, so everything written has
        // reached the StringFile by then.
        BOStream out(built);
        ok = write(out);
    }
    // Copied out before the release, after which the StringFile may be gone.
    const String bytes = built->str();
    built->release();
    if (!ok) {
        Log::reportTo(warningLog, source, 0, "Failed Campaign Write");
        return false;
    }
    // The bytes go to a neighbouring file that takes the real name at the end. A full disk or a
    // short write therefore leaves the earlier campaign file as it was.
    const String temporary = fileName + ".tmp";
    File* file = fileManager.open(temporary, FILE_WRITE);
    if (!file) {
        // The first attempt may fail because the folder does not exist yet, so the folder is made
        // and the open tried once more.
        String folder;
        FileManager::splitPath(fileName, &folder, nullptr, nullptr);
        if (!folder.isEmpty()) fileManager.makeDirectory(folder);
        file = fileManager.open(temporary, FILE_WRITE);
    }
    if (!file) {
        Log::reportTo(warningLog, source, 0, "Failed to open file (%s) for write", fileName.c_str());
        return false;
    }
    // Fewer bytes written than asked for counts as a failure, even without an error code.
    ok = file->write(bytes.data(), int32_t(bytes.length())) == int32_t(bytes.length());
    // flush stands before ok in the condition so that it runs even after a short write.
    ok = file->flush() >= 0 && ok;
    // Let go before the rename, so that the file is not still held here while its name changes.
    file->release();
    if (ok && fileManager.rename(temporary, fileName)) return true;
    // Reached when the write, the flush or the rename failed; the half-made file is not left
    // behind.
    fileManager.remove(temporary);
    Log::reportTo(warningLog, source, 0, "Failed Campaign Write");
    return false;
}

bool Campaign::read(BIStream& in) {
    // Kept aside because reset clears the campaign, and a failed load has to give this value back.
    const String before = currentMission;
    reset();
    String mission;
    if (readFields(in, mission)) {
        // readFields hands the mission over separately, so currentMission takes the new name once
        // the whole file, file names included, has passed.
        currentMission = mission;
        return true;
    }
    // Never half of a file: the lists go, and the mission to play stays the
    // one from before.
    reset();
    currentMission = before;
    // readFields can refuse contents that the stream itself read without trouble, such as a wrong
    // tag or a bad file name. The bit makes that visible to whoever holds the stream.
    if (!in.fail()) in.setState(Stream::failBit);
    return false;
}

// Reads in the exact order that write uses. Each list grows as its entries arrive, so a false
// return leaves the campaign partly filled; read clears it then, and this method should not be
// called without that step.
bool Campaign::readFields(BIStream& in, String& mission) {
    TagHeader header;
    header.read(in);
    if (in.fail() || !sameName(header.tag, campaignTag) || header.version < oldestVersion) return false;
    in >> firstInteger >> mission >> secondInteger;
    // Files up to version 3 have no clock; for them gameClock keeps what reset gave it.
    if (header.version > 3) {
        int64_t clock = 0;
        in >> clock;
        gameClock = uint64_t(clock);
    }
    uint32_t n = 0;
    in >> n;
    if (in.fail() || !countFits(in, n, 4, "carried entities")) return false;
    for (uint32_t i = 0; i < n; ++i) {
        String image;
        in >> image;
        if (in.fail()) return false;
        // An entity file is stored as one text holding its bytes, and becomes a file in memory
        // again here.
        carriedEntities.emplace_back(new StringFile(image));
    }
    if (!vars.read(in)) return false;
    in >> mapIntegers[0] >> mapIntegers[1] >> mapFloats[0] >> mapFloats[1] >> rows >> columns >> furtherInteger;
    if (in.fail()) return false;

    // The lists are still empty, so the tiles' vectors take the lengths
    // their records give. Tiles are added as they arrive.
    const uint64_t cells = uint64_t(rows) * columns;
    // The product is formed in 64 bits: 65536 by 65536 is 4294967296, which 32 bits would wrap to
    // 0 and let past this limit.
    if (cells > maxTiles) {
        Log::reportTo(warningLog, source, 0, "campaign: damaged count of tiles (%u x %u)", unsigned(rows),
                      unsigned(columns));
        return false;
    }
    // A second bound beside maxTiles: even an allowed grid is refused when the bytes left could
    // not hold that many of the smallest tile records.
    if (!countFits(in, cells, CampaignTile::smallestRecord, "tiles")) return false;
    freeTiles();
    tiles.clear();
    // At most 1024 tiles are reserved ahead; a larger grid grows as its records really arrive.
    tiles.reserve(size_t(std::min<uint64_t>(cells, 1024)));
    for (uint64_t i = 0; i < cells; ++i) {
        tiles.emplace_back();
        if (!tiles.back().read(in)) return false;
    }

    uint8_t hasPicture = 0;
    in >> hasPicture;
    if (in.fail()) return false;
    if (hasPicture == 1) {
        // With the flag set the picture is required, so one that cannot be decoded fails the whole
        // load.
        mapPicture.reset(imageFormatManager.readImage(in));
        if (!mapPicture || in.fail()) return false;
    }

    in >> n;
    if (in.fail() || !countFits(in, n, smallestStream, "core missions")) return false;
    for (uint32_t i = 0; i < n; ++i) {
        coreMissions.emplace_back();
        if (!EntityStream::readBinary(coreMissions.back(), in, false)) return false;
    }
    in >> n;
    if (in.fail() || !countFits(in, n, smallestStream, "special missions")) return false;
    for (uint32_t i = 0; i < n; ++i) {
        specialMissions.emplace_back();
        if (!EntityStream::readBinary(specialMissions.back(), in, false)) return false;
    }
    in >> n;
    if (in.fail() || !countFits(in, n, RandomForce::smallestRecord, "random forces")) return false;
    for (uint32_t i = 0; i < n; ++i) {
        randomForces.emplace_back();
        if (!randomForces.back().read(in)) return false;
    }
    in >> n;
    if (in.fail() || !countFits(in, n, 4, "landscapes")) return false;
    for (uint32_t i = 0; i < n && !in.fail(); ++i) {
        String name;
        in >> name;
        landscapes.push_back(name);
    }
    if (in.fail() || in.bad()) return false;

    // Names that become file names.
    if (!fileNameOk(mission)) return false;
    for (const CoreMission& m : coreMissions)
        if (!fileNameOk(m.missionFile)) return false;
    for (const SpecialMission& m : specialMissions)
        if (!fileNameOk(m.missionFile)) return false;
    for (const RandomForce& f : randomForces)
        for (const String& member : f.memberFiles)
            if (!fileNameOk(member)) return false;
    return true;
}

// A false return can come after part of the campaign has gone out, which is why save writes into
// memory first. Every step has its counterpart in readFields, and the two must change together.
bool Campaign::write(BOStream& out) {
    TagHeader(String(campaignTag), fileVersion).write(out);
    out << firstInteger;
    if (!putString(out, currentMission)) return false;
    // The clock is written whatever the version says, while readFields takes it from version 4 on;
    // fileVersion therefore has to stay above 3.
    out << secondInteger << int64_t(gameClock) << uint32_t(carriedEntities.size());
    for (const RefPtr<File>& f : carriedEntities) {
        // Entity files opened by the squad set-up are not images to copy.
        auto* image = dynamic_cast<StringFile*>(f.get());
        if (!image || !putString(out, image->str())) return false;
    }
    if (!vars.write(out) || out.fail()) return false;
    out << mapIntegers[0] << mapIntegers[1] << mapFloats[0] << mapFloats[1] << rows << columns << furtherInteger;
    // The number of tiles is not stored: the reader works it out from rows and columns. A grid of
    // another size would shift everything after it, so it is refused here.
    if (uint64_t(rows) * columns != tiles.size()) return false;
    for (const CampaignTile& t : tiles)
        if (!t.write(out)) return false;
    out << uint8_t(mapPicture ? 1 : 0);
    // A result of 0 from the picture writer means failure, and the save stops there.
    if (mapPicture && BmpFormat::write(mapPicture.get(), out) == 0) return false;

    out << uint32_t(coreMissions.size());
    for (CoreMission& m : coreMissions)
        if (!EntityStream::writeBinary(m, out, false)) return false;
    out << uint32_t(specialMissions.size());
    for (SpecialMission& m : specialMissions)
        if (!EntityStream::writeBinary(m, out, false)) return false;
    out << uint32_t(randomForces.size());
    for (const RandomForce& f : randomForces)
        if (!f.write(out)) return false;
    out << uint32_t(landscapes.size());
    for (const String& l : landscapes)
        if (!putString(out, l)) return false;
    return !out.fail() && !out.bad();
}

// ---------------------------------------------------------------------------
// The text source

namespace {

// What "%d" takes from the front of a text (blanks, a sign, digits), held to
// the int32 range; false when no digit comes.
bool leadingInt(const String& text, int32_t& out) {
    // The text "  -12abc" gives -12: blanks are skipped, the sign is noted and reading stops at
    // the first character that is no digit.
    const char* s = text.c_str();
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\f' || *s == '\v') ++s;
    const bool negative = *s == '-';
    if (*s == '-' || *s == '+') ++s;
    // out is not touched on this way out, so a caller's starting value stays in force.
    if (*s < '0' || *s > '9') return false;
    int64_t v = 0;
    // Held at 2147483648 after each digit, so the next v * 10 cannot overflow 64 bits however long
    // the number is. The one step above INT32_MAX is needed for the smallest negative value.
    for (; *s >= '0' && *s <= '9'; ++s) v = std::min<int64_t>(v * 10 + (*s - '0'), int64_t(INT32_MAX) + 1);
    v = negative ? -v : v;
    // 2147483648 becomes 2147483647 here, while -2147483648 fits and stays as it is.
    out = int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    return true;
}

// A text without a number counts as 0 and so gives 5; "40" gives 40 and "300" gives 250.
int32_t radiusOf(const String& text) {
    int32_t r = 0;
    leadingInt(text, r);
    return std::clamp(r, 5, 250);
}

}  // namespace

// Fails when the dictionary cannot be loaded, and changes nothing in that case. Bad entries do not
// fail the import: they are dropped, or left empty for the random forces. Fields that the text
// does not describe keep their values.
bool Campaign::importText(const String& fileName) {
    Dictionary text;
    if (!text.Load(fileName)) {
        Log::reportTo(warningLog, source, 0, "Couldnt find file");
        return false;
    }
    std::vector<String> cores, specials, randoms, parts;
    // Cores, specials and randoms go to local lists for further splitting; the landscapes are
    // plain names and go straight into the member.
    Dictionary::tokenize(text.Find(String("cores")), cores);
    Dictionary::tokenize(text.Find(String("specials")), specials);
    Dictionary::tokenize(text.Find(String("landscapes")), landscapes);
    Dictionary::tokenize(text.Find(String("randoms")), randoms);

    coreMissions.clear();
    for (const String& token : cores) {
        // split fills parts anew for each token and returns their number; parts beyond the fourth
        // are ignored.
        if (token.split(";", parts) < 4) {
            Log::reportTo(warningLog, source, 0, "bad core mission format");
            continue;
        }
        if (!fileNameOk(parts[0])) continue;
        CoreMission m;
        m.missionFile = parts[0];
        m.name = parts[1];
        m.radius = radiusOf(parts[2]);
        // The token "m1;Fort;40;visited" gets state 2 and radius 40. Any word other than the two
        // named here gives state 0.
        m.state = sameName(parts[3], "uncovered") ? 1 : sameName(parts[3], "visited") ? 2 : 0;
        // The first mission accepted becomes the one to play, not the first one listed. When none
        // is accepted, currentMission stays unchanged.
        if (coreMissions.empty()) currentMission = m.missionFile;
        coreMissions.push_back(m);
    }

    specialMissions.clear();
    for (const String& token : specials) {
        if (token.split(";", parts) < 5) {
            Log::reportTo(warningLog, source, 0, "bad special mission format");
            continue;
        }
        if (!fileNameOk(parts[0])) continue;
        SpecialMission m;
        m.missionFile = parts[0];
        m.name = parts[1];
        m.radius = radiusOf(parts[2]);
        // Exactly "false" switches the flag off; every other text, "False" and an empty one
        // included, leaves it on. The next flag follows the same rule.
        m.shouldMorph = !sameName(parts[3], "false");
        m.onceOnly = !sameName(parts[4], "false");
        specialMissions.push_back(m);
    }

    // One force for each token, made ahead, so a force keeps the index of its token even when
    // others before it are rejected. The missions above close up instead.
    randomForces.assign(randoms.size(), RandomForce());
    std::vector<String> entries;
    for (size_t i = 0; i < randoms.size(); ++i) {
        Dictionary::tokenize(randoms[i], entries);
        // leadingInt fills both from the head entry, which needs exactly four parts, a minimum of
        // at least 0 and a maximum of at least 1.
        int32_t low = -1, high = 0;
        // A force whose first entry is not a valid head stays empty.
        if (entries.empty() || entries[0].split(";", parts) != 4 || !leadingInt(parts[2], low) ||
            !leadingInt(parts[3], high) || low < 0 || high < 1)
            continue;
        RandomForce& force = randomForces[i];
        force.name = parts[0];
        force.alignment = parts[1];
        // An unknown alignment is reported but kept; the force is still used.
        if (!sameName(parts[1], "bad") && !sameName(parts[1], "good") && !sameName(parts[1], "critter"))
            Log::reportTo(warningLog, source, 0, "random.txt: do not recognise %s as an alignment type",
                          parts[1].c_str());
        force.minCount = low;
        force.maxCount = high;
        // Entry 0 was the head, so the members start at 1.
        for (size_t k = 1; k < entries.size(); ++k) {
            int32_t weight = 0;
            if (entries[k].split(";", parts) != 2 || !leadingInt(parts[1], weight) || weight <= 0 ||
                !fileNameOk(parts[0]))
                continue;
            // Name and weight are added together or not at all, so equal indexes in the two lists
            // belong to the same member. "a;3" adds a with weight 3; "a;0" and "a" add nothing.
            force.memberFiles.push_back(parts[0]);
            force.memberWeights.push_back(weight);
        }
    }

    // The values in a tile are counted by the lists just replaced, so they start again at 0 in the
    // new lengths. The state and picture of each tile stay.
    for (CampaignTile& t : tiles) {
        t.forceValues.assign(randomForces.size(), 0);
        t.specialValues.assign(specialMissions.size(), 0);
        t.landscapeValues.assign(landscapes.size(), 0);
    }
    return true;
}
