// "<esh>" entity stream records, read over a test schema with one field of
// every kind and nested records. Whatever the bytes: the same answer from a
// block of exactly the input and from a growable file (which would let a
// careless reader seek past the end), the input left within the data, and
// whatever was read writes and reads back to the same bytes.
#include "fuzz/support/fuzz_driver.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"
#include "tests/model/entity/stream_test_record.h"

namespace fuzz_entity_stream {

namespace {

using estream_test::TestRecord;

struct ReadResult {
    bool ok = false;
    int32_t position = -1;
};

ReadResult readInto(TestRecord& record, File* file) {
    BIStream in(file, Stream::Attach::adopt);
    ReadResult r;
    r.ok = EntityStream::readBinary(record, in, false);
    r.position = file->tell();
    return r;
}

std::string written(TestRecord& record) {
    auto* file = new StringFile;
    BOStream out(file, Stream::Attach::adopt);
    FUZZ_CHECK(EntityStream::writeBinary(record, out, false));
    return contents(file);
}

}  // namespace

void run(const uint8_t* data, size_t size) {
    if (size > (1u << 24)) return;
    auto* block = new RamFile;
    block->open(data, int32_t(size));
    TestRecord fromBlock;
    const ReadResult a = readInto(fromBlock, block);

    TestRecord fromString;
    const ReadResult b = readInto(fromString, new StringFile(stringOf(std::string(reinterpret_cast<const char*>(data), size))));
    FUZZ_CHECK(a.ok == b.ok && a.position == b.position);
    FUZZ_CHECK(a.position >= 0 && size_t(a.position) <= size);

    const std::string bytes = written(fromBlock);
    FUZZ_CHECK(written(fromString) == bytes);

    TestRecord again;
    auto* copy = new RamFile;
    copy->open(bytes.data(), int32_t(bytes.size()));
    const ReadResult c = readInto(again, copy);
    FUZZ_CHECK(c.ok && size_t(c.position) == bytes.size());
    FUZZ_CHECK(written(again) == bytes);
}

std::vector<std::string> seeds() {
    std::vector<std::string> seeds;
    TestRecord fresh;
    seeds.push_back(written(fresh));
    TestRecord full;
    full.fillAll();
    seeds.push_back(written(full));
    // Long values and a blob past the 16-bit lengths.
    full.text = String(std::string(70000, 't').c_str());
    full.blob.resize(100000, 'b');
    seeds.push_back(written(full));
    // Keys out of schema order and an unknown key: written by a record whose
    // schema declares the test record's fields backwards.
    struct Backwards : EntityStreamStruct {
        TestRecord& r;
        explicit Backwards(TestRecord& record) : r(record) {}
        void stream(EntityStream& s) override {
            s.field("unknown", &r.count, 0, KindInt, ClassField);
            s.fieldString("location", &r.location, String(), KindLocation, {}, 0, ClassField);
            s.fieldItemList("items", &r.items, {}, ClassField);
            s.fieldStruct("nested", &r.nested, false);
            s.field("flag", &r.flag, true, KindBool, ClassField);
        }
    };
    TestRecord some;
    some.fillAll();
    Backwards backwards(some);
    auto* file = new StringFile;
    {
        BOStream out(file);
        FUZZ_CHECK(EntityStream::writeBinary(backwards, out, false));
    }
    seeds.push_back(contents(file));
    file->release();
    return seeds;
}

}  // namespace fuzz_entity_stream
