// Zip archives: the central directory, then every member opened and read
// whole, as the file manager serves them to loaders. The archive is served
// twice, once in memory (members read in place) and once through a buffered
// file (members read through the archive's position); both must take or
// refuse the same archive and members and give the same bytes. A member
// opens only when its data can hold what it declares; no member may give
// more than it declares, one read whole either gives exactly its declared
// size and its stored CRC-32 or fails, and a stored member that reads gives
// exactly its bytes of the archive.
#include <zlib.h>

#include <algorithm>

#include "fuzz/support/fuzz_driver.h"
#include "morvane/file/buffered_file.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/unzip_file.h"
#include "morvane/file/zip_file_dev.h"
#include "tests/support/zip_writer.h"

namespace fuzz_zip_archive {

namespace {

constexpr size_t memberLimit = 1u << 20;
constexpr size_t archiveLimit = 16u << 20;

// Another spelling of a member name that must find the same member.
String otherSpelling(const String& name) {
    String s = name;
    s.toUpper();
    char* p = s.length() ? s.writableData() : nullptr;
    for (uint32_t i = 0; i < s.length(); ++i)
        if (p[i] == '/') p[i] = '\\';
    return s;
}

}  // namespace

void run(const uint8_t* data, size_t size) {
    if (size > size_t(INT32_MAX)) return;
    auto* mapped = new RamFile;
    mapped->open(data, int32_t(size));
    auto* plain = new RamFile;
    plain->open(data, int32_t(size));
    auto* buffered = new BufferedFile;
    FUZZ_CHECK(buffered->open(plain, 512));
    plain->release();

    auto* inMemory = new ZipFileDevice;
    auto* throughFile = new ZipFileDevice;
    const bool ok = inMemory->addArchive(mapped);
    FUZZ_CHECK(throughFile->addArchive(buffered) == ok);
    FUZZ_CHECK(ok == inMemory->lastError().isEmpty());
    mapped->release();
    buffered->release();
    inMemory->buildIndex();
    throughFile->buildIndex();

    const std::vector<ZipEntry*>& a = inMemory->index();
    const std::vector<ZipEntry*>& b = throughFile->index();
    FUZZ_CHECK(a.size() == b.size());
    // Every entry owns a 46-byte header of the archive.
    FUZZ_CHECK(a.size() * 46 <= size);
    size_t budget = archiveLimit;
    for (size_t i = 0; i < a.size() && budget > 0; ++i) {
        ZipEntry& ea = *a[i];
        ZipEntry& eb = *b[i];
        FUZZ_CHECK(ea.name == eb.name);
        FUZZ_CHECK(inMemory->find(otherSpelling(ea.name)) == inMemory->find(ea.name));

        File* fa = inMemory->openEntry(ea);
        File* fb = throughFile->openEntry(eb);
        FUZZ_CHECK((fa == nullptr) == (fb == nullptr));
        FUZZ_CHECK((fa == nullptr) == (ea.dataOffset < 0));
        if (!fa) continue;
        FUZZ_CHECK(fa->size() == int32_t(ea.uncompressedSize) && fb->size() == fa->size());
        FUZZ_CHECK(ea.method != 8 || ea.uncompressedSize <= maxInflatedSize(ea.compressedSize));

        bool failedA = false, failedB = false;
        const std::string bytesA = readWhole(fa, {4096}, memberLimit, failedA);
        const std::string bytesB = readWhole(fb, {1, 333, 65536}, memberLimit, failedB);
        budget -= std::min(budget, bytesA.size() + bytesB.size() + 1);
        FUZZ_CHECK(bytesA.size() <= ea.uncompressedSize && bytesB.size() <= ea.uncompressedSize);
        FUZZ_CHECK(failedA == failedB);
        if (!failedA) FUZZ_CHECK(bytesA == bytesB);
        if (ea.uncompressedSize <= memberLimit && !failedA) {
            FUZZ_CHECK(bytesA.size() == ea.uncompressedSize);
            FUZZ_CHECK(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytesA.data()), uInt(bytesA.size()))) ==
                       ea.crc32);
        }
        if (ea.method == 0 && !failedA)
            FUZZ_CHECK(bytesA == std::string(reinterpret_cast<const char*>(data) + ea.dataOffset, bytesA.size()));
        // Back at the start, the member gives its first bytes again.
        if (!failedA && !bytesA.empty()) {
            FUZZ_CHECK(fa->seek(0) == 0 && fb->seek(0) == 0);
            const size_t n = std::min<size_t>(bytesA.size(), 100);
            FUZZ_CHECK(readWhole(fa, {100}, n, failedA) == bytesA.substr(0, n));
            FUZZ_CHECK(readWhole(fb, {7}, n, failedB) == bytesA.substr(0, n));
        }
        fa->release();
        fb->release();
    }
    inMemory->release();
    throughFile->release();
}

std::vector<std::string> seeds() {
    std::string text;
    for (int i = 0; text.size() < 2000; ++i) text += "tile " + std::to_string(i) + " grass\n";
    std::vector<std::string> seeds;

    ZipWriter plain;
    plain.add("gui/cursors.cfg", "arrow 0 0\n");
    plain.add("Maps/Desert/Region.til", text, 8);
    plain.add("empty.txt", "");
    plain.add("sprites/", "");
    plain.comment = "made by the project";
    seeds.push_back(plain.build());

    ZipWriter odd;
    odd.prefix = "SFX stub in front of the zip data";
    odd.add("a.txt", text.substr(0, 300), 8);
    ZipMemberSpec described;
    described.name = "described.bin";
    described.data = text.substr(100, 500);
    described.method = 8;
    described.dataDescriptor = true;
    described.extra = std::string("\x55\x54\x05\x00\x01\x00\x00\x00\x00", 9);
    described.comment = "member comment";
    odd.members.push_back(described);
    ZipMemberSpec unknown;
    unknown.name = "unknown.method";
    unknown.data = "abc";
    unknown.method = 12;
    odd.members.push_back(unknown);
    ZipMemberSpec mismatch;
    mismatch.name = "mismatch.txt";
    mismatch.data = "local header disagrees";
    mismatch.localMethodOverride = 8;
    odd.members.push_back(mismatch);
    seeds.push_back(odd.build());

    seeds.push_back(ZipWriter().build());

    // Members whose headers say what their data is not: a size beyond what
    // the data can hold, one within it that the data does not reach, and
    // stored and deflated bytes that do not match their CRC-32.
    ZipWriter lying;
    auto member = [&](const char* name, uint16_t method, int64_t declared, int64_t crc) {
        ZipMemberSpec m;
        m.name = name;
        m.data = text.substr(0, 700);
        m.method = method;
        m.declaredSize = declared;
        m.crcOverride = crc;
        lying.members.push_back(m);
    };
    member("bomb.cfg", 8, 0x7FFFFFFF, -1);
    member("short.cfg", 8, 3000, -1);
    member("stored.crc", 0, -1, 0x12345678);
    member("deflated.crc", 8, -1, 0x12345678);
    seeds.push_back(lying.build());
    return seeds;
}

}  // namespace fuzz_zip_archive
