// The "<attribs>" record of saved games, read alone and as the blob of a
// statistics record read under the saved-game flag. Whatever the bytes: no
// read past them, and whatever was read writes and reads back unchanged.
#include "fuzz/support/fuzz_driver.h"
#include "model/core/attributes.h"
#include "model/world/world.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"

namespace fuzz_attributes_record {

namespace {

// Sets the global saved-game flag for a block and puts the previous value back, so one run cannot
// change how the next one reads.
class SavedGameScope {
public:
    SavedGameScope() : old_(worldSavedGame) { worldSavedGame = true; }
    ~SavedGameScope() { worldSavedGame = old_; }

private:
    bool old_;
};

// The stream adopts the file, so there is no release here; the returned bytes are taken while the
// stream still exists.
std::string recordOf(const Attributes& a) {
    auto* file = new StringFile;
    BOStream out(file, Stream::Attach::adopt);
    a.writeRecord(out);
    return contents(file);
}

// The record and the values that travel only as keys.
std::string imageOf(const Attributes& a) {
    return recordOf(a) + char(a.temporaryEffect) + std::to_string(a.levSincePerk) + char(a.goneUpLevel);
}

void readRecord(Attributes& a, const uint8_t* data, size_t size) {
    auto* file = new RamFile;
    file->open(data, int32_t(size));
    BIStream in(file, Stream::Attach::adopt);
    a.readRecord(in);
    // The stream is still in scope, so the file it adopted can be asked for its position. Running
    // out of input is no failure, only a position outside the data is.
    FUZZ_CHECK(file->tell() >= 0 && size_t(file->tell()) <= size);
}

std::string keyed(Attributes& a) {
    auto* file = new StringFile;
    BOStream out(file, Stream::Attach::adopt);
    FUZZ_CHECK(EntityStream::writeBinary(a, out, false));
    return contents(file);
}

void readKeyed(Attributes& a, const uint8_t* data, size_t size) {
    auto* file = new RamFile;
    file->open(data, int32_t(size));
    BIStream in(file, Stream::Attach::adopt);
    // The result is ignored: a refused record still leaves values in the object, and run checks
    // that those survive a round trip.
    EntityStream::readBinary(a, in, false);
    FUZZ_CHECK(file->tell() >= 0 && size_t(file->tell()) <= size);
}

}  // namespace

// Both round trips compare what was read with its rewritten form, not with the input, which may be
// cut short or malformed. The second compares images, as the plain record lacks some keyed values.
void run(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return;
    SavedGameScope saving;

    Attributes record;
    readRecord(record, data, size);
    const std::string bytes = recordOf(record);
    Attributes again;
    readRecord(again, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    FUZZ_CHECK(recordOf(again) == bytes);

    Attributes stored;
    readKeyed(stored, data, size);
    const std::string written = keyed(stored);
    Attributes back;
    readKeyed(back, reinterpret_cast<const uint8_t*>(written.data()), written.size());
    FUZZ_CHECK(imageOf(back) == imageOf(stored));
}

std::vector<std::string> seeds() {
    std::vector<std::string> seeds;
    Attributes full;
    int32_t v = 1;
    // v runs on through the loops, so neighbouring stats differ: 1, 2, 3 and so on.
    for (int32_t& x : full.stats.values) x = v++;
    for (int32_t& x : full.skills.values) x = v++ * 3;
    for (uint8_t& t : full.skills.tags) t = uint8_t(v++ & 1);
    for (uint8_t& f : full.oTraits.flags) f = uint8_t(v++ % 3 == 0);
    for (int32_t& r : full.perks.ranks) r = v++ % 4;
    full.levSincePerk = 2;
    seeds.push_back(recordOf(full));
    // Version 1: no tag bytes.
    std::string v1 = recordOf(full);
    // The tag takes bytes 0 to 8 and its zero byte 9, which puts the version digit at 10 and the
    // first field at 12.
    v1[10] = '1';
    // The tag bytes start at 12 + 28 + 40 + 96 + 72 = 248; 18 of them go.
    v1.erase(12 + 28 + 40 + 96 + 72, 18);
    seeds.push_back(v1);
    seeds.push_back(recordOf(Attributes()));
    // Needed only for the keyed seed, whose attribute blob depends on the flag.
    SavedGameScope saving;
    seeds.push_back(keyed(full));
    return seeds;
}

}  // namespace fuzz_attributes_record
