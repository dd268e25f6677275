// Compressed file bodies (a 4-byte count and a zlib stream), as mission,
// saved-game and replay loaders read them: whole through readAll, and in
// pieces with seeks through a stream. A body opens only when the bytes
// behind its count could expand to it; both ways must agree, a body taken
// as whole must hold exactly the count it declares, data that ends before
// the count fails the read, and whatever the writer makes of the input must
// read back as the input.
#include <algorithm>

#include "fuzz/support/fuzz_driver.h"
#include "morvane/file/buffered_file.h"
#include "morvane/file/compress_file.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"
#include "morvane/file/unzip_file.h"

namespace fuzz_compressed_body {

namespace {

// Above any seed's body and beyond readAll's first steps, far below what
// would make a run slow (every run inflates the body four times).
constexpr uint32_t limit = 1u << 20;

uint32_t countOf(const uint8_t* data) {
    return uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
}

// Whether a body of these bytes opens: its count, and a count no larger
// than what the bytes behind it can expand to.
bool opens(const uint8_t* data, size_t size) {
    return size >= 4 && countOf(data) <= maxInflatedSize(size - 4);
}

// readAll's verdict and bytes; the body must open.
bool readAllOf(File* source, std::string& out) {
    auto* body = new UncompressFile;
    FUZZ_CHECK(body->open(source, UncompressFile::bodyBufferSize));
    String all("unchanged");
    const bool ok = body->readAll(all, limit);
    FUZZ_CHECK(ok ? all.length() == body->declaredSize() : all.isEmpty());
    out = bytesOf(all);
    body->release();
    return ok;
}

}  // namespace

void run(const uint8_t* data, size_t size) {
    if (size > size_t(INT32_MAX)) return;
    auto* ram = new RamFile;
    ram->open(data, int32_t(size));
    {
        auto* body = new UncompressFile;
        FUZZ_CHECK(body->open(ram, UncompressFile::bodyBufferSize) == opens(data, size));
        body->release();
    }
    if (!opens(data, size)) {
        ram->release();
        return;
    }

    ram->seek(0);
    std::string all;
    const bool whole = readAllOf(ram, all);

    // In pieces, through a small buffer in front of the bytes.
    ram->seek(0);
    auto* buffered = new BufferedFile;
    FUZZ_CHECK(buffered->open(ram, 1 + int32_t(size % 61)));
    auto* body = new UncompressFile;
    FUZZ_CHECK(body->open(buffered, 1 + int32_t(size % 4099)));
    bool failed = false;
    const std::string pieces = readWhole(body, {1, 7, 300, 4096, 65536}, limit, failed);
    if (!failed) FUZZ_CHECK(body->tell() == int32_t(pieces.size()));
    // Data that ends before the count fails; it never looks like the end.
    if (!failed && countOf(data) <= limit) FUZZ_CHECK(pieces.size() >= countOf(data));
    if (whole) {
        FUZZ_CHECK(!failed && pieces == all);
        // Forward and backward seeks land where asked and read the same bytes.
        const int32_t half = int32_t(all.size() / 2);
        FUZZ_CHECK(body->seek(half) == half);
        FUZZ_CHECK(readWhole(body, {513}, limit, failed) == all.substr(size_t(half)) && !failed);
        FUZZ_CHECK(body->seek(0) == 0);
        const std::string head = readWhole(body, {64}, 64, failed);
        FUZZ_CHECK(!failed && head == all.substr(0, head.size()) && head.size() == std::min<size_t>(all.size(), 64));
    }
    body->release();
    buffered->release();
    ram->release();

    // Whatever the writer makes of these bytes reads back as them.
    auto* target = new StringFile;
    FUZZ_CHECK(writeCompressedBody(target, data, int32_t(size)));
    target->seek(0);
    std::string back;
    FUZZ_CHECK(readAllOf(target, back) && back == std::string(reinterpret_cast<const char*>(data), size));
    target->release();
}

std::vector<std::string> seeds() {
    auto body = [](const std::string& plain) {
        auto* target = new StringFile;
        writeCompressedBody(target, plain.data(), int32_t(plain.size()));
        std::string bytes = contents(target);
        target->release();
        return bytes;
    };
    std::string text;
    for (int i = 0; text.size() < 3000; ++i) text += "actor " + std::to_string(i * 7919 % 1000) + " region <tile>\n";
    std::vector<std::string> seeds = {body(""), body(text), body(std::string(300000, '\0'))};
    // Two streams behind one count, as a body written in two parts reads.
    const std::string a = body(text.substr(0, 1000)), b = body(text.substr(1000));
    std::string two = a.substr(4) + b.substr(4);
    const uint32_t count = uint32_t(text.size());
    two.insert(0, std::string{char(count), char(count >> 8), char(count >> 16), char(count >> 24)});
    seeds.push_back(two);
    // Damaged: a flipped byte, a cut stream, a count that lies.
    std::string flipped = seeds[1];
    flipped[flipped.size() / 2] ^= 0x55;
    seeds.push_back(flipped);
    seeds.push_back(seeds[1].substr(0, seeds[1].size() * 2 / 3));
    std::string lying = seeds[1];
    lying[3] = '\x7F';
    seeds.push_back(lying);
    // A count its data could hold but does not: the read must fail.
    std::string claims = seeds[1];
    claims[1] = char(uint8_t(claims[1]) + 8);
    seeds.push_back(claims);
    return seeds;
}

}  // namespace fuzz_compressed_body
