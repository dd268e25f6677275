/*
 * Exercises a device that serves the members of ZIP archives as readable files. Tests build
 * archives as byte strings, then hand them over either as memory or through a plain file object,
 * because the device reads the two by different routes that must give the same bytes. The usual
 * order is to add the archive, build the index, then look up or open members; names from an added
 * archive are not found until the index is built. Damaged, cut and lying archives check that bad
 * input ends in a refusal or a failed read. The last tests read archives made by standard tools
 * through the file manager.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>

#include "morvane/file/file_manager.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/unzip_file.h"
#include "morvane/file/zip_file_dev.h"
#include "support/source_dir.h"
#include "support/temp_folder.h"
#include "support/warning_capture.h"
#include "support/zip_writer.h"

namespace {

// An archive in memory that is not a RamFile, so the device takes the path
// of archives read through a file. It records the furthest byte read.
class BytesFile : public File {
public:
    explicit BytesFile(const std::string& bytes) : bytes_(bytes) {}
    int32_t seek(int32_t p) override {
        // The size itself is a valid position, the end of the file; one past it is refused and
        // leaves the position alone.
        if (p < 0 || p > int32_t(bytes_.size())) return -1;
        pos_ = p;
        return p;
    }
    int32_t read(void* buffer, int32_t n) override {
        // Cuts the request to what is left, so a read at the end gives 0, and a negative count is
        // also taken as 0.
        int32_t k = std::max(0, std::min(n, int32_t(bytes_.size()) - pos_));
        std::copy_n(bytes_.data() + pos_, k, static_cast<char*>(buffer));
        pos_ += k;
        // A high mark that seeking back does not lower. Tests set it to 0 themselves before the
        // reads they want to measure.
        furthest = std::max(furthest, pos_);
        return k;
    }
    int32_t write(const void*, int32_t) override { return -1; }
    int32_t size() override { return int32_t(bytes_.size()); }
    int32_t tell() override { return pos_; }
    int32_t furthest = 0;

private:
    std::string bytes_;
    int32_t pos_ = 0;
};

// An archive held in an exactly sized heap block, so that the sanitizers
// catch any read past its end.
class HeapArchive {
public:
    // An empty archive still gets a one-byte block, though the file is told its real size of 0.
    // The tests that cut archives short do pass empty strings.
    explicit HeapArchive(const std::string& bytes) : data_(new uint8_t[std::max<size_t>(bytes.size(), 1)]) {
        std::copy(bytes.begin(), bytes.end(), data_.get());
        file_ = new RamFile;
        file_->open(data_.get(), int32_t(bytes.size()));
    }
    // The destructor body runs before members are destroyed, so this reference to the file is
    // given up while the block it points into still exists.
    ~HeapArchive() { file_->release(); }
    RamFile* file() const { return file_; }

private:
    std::unique_ptr<uint8_t[]> data_;
    RamFile* file_;
};

// Collects a file until a read returns 0 or less. A failed read sets status to -1 and otherwise
// status is left untouched, so callers start it at 0. Bytes read before the failure are still
// returned.
std::string readInChunks(File* f, int* status = nullptr) {
    std::string out;
    char buf[333];
    // Bounds the loop for a file that never reports its end: 100000 rounds of 333 bytes stop after
    // about 33 MB.
    for (int guard = 0; guard < 100000; ++guard) {
        int32_t n = f->read(buf, sizeof buf);
        if (n < 0 && status) *status = -1;
        if (n <= 0) break;
        out.append(buf, size_t(n));
    }
    return out;
}

std::string memberText(ZipFileDevice& d, const char* name) {
    File* f = d.open(String(name), FILE_READ);
    // A marker instead of an empty string, so that a member that does not open can be told from
    // one that is empty.
    if (!f) return "<none>";
    std::string s = readInChunks(f);
    f->release();
    return s;
}

// The same length and seed give the same text each time, so a test can call this again for the
// expected bytes instead of keeping them.
std::string pseudoText(size_t n, uint32_t seed) {
    std::string s;
    std::mt19937 g(seed);
    const char* words[] = {"tile ", "sprite ", "map ", "region ", "actor ", "\n", "0123 "};
    while (s.size() < n) s += words[g() % 7];
    // The last word may run past n, so the text is cut to the exact length.
    s.resize(n);
    return s;
}

std::string sampleArchive() {
    ZipWriter w;
    // The backslash and the capital are deliberate: the index must hold this name as
    // maps/stored.txt.
    w.add("maps\\Stored.txt", "stored member bytes", 0);
    w.add("gui/packed.txt", pseudoText(3000, 1), 8);
    w.add("empty.txt", "", 0);
    w.comment = "sample";
    return w.build();
}

TEST(ZipDevice, FindsMembersWithoutRegardToCaseOrSeparator) {
    HeapArchive a(sampleArchive());
    ZipFileDevice d;
    ASSERT_TRUE(d.addArchive(a.file()));
    d.buildIndex();
    ASSERT_EQ(d.index().size(), 3u);
    ZipEntry* e = d.find(String("MAPS/STORED.TXT"));
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name.c_str(), "maps/stored.txt");
    // The hash is taken from the normalized name, so a lookup has to normalize the name it is
    // given before hashing it.
    EXPECT_EQ(e->hash, uint32_t(String("maps/stored.txt").hash()));
    EXPECT_EQ(memberText(d, "Maps\\Stored.TXT"), "stored member bytes");
    EXPECT_EQ(memberText(d, "GUI/PACKED.TXT"), pseudoText(3000, 1));
    EXPECT_EQ(memberText(d, "empty.txt"), "");
    // A name one letter short and the bare folder part must both miss: only a whole name matches.
    EXPECT_EQ(memberText(d, "maps/stored.tx"), "<none>");
    EXPECT_EQ(memberText(d, "maps"), "<none>");
    // The index is ordered by hash, and each entry knows its own place in it. Equal hashes may
    // stand side by side, hence the check for less or equal.
    for (size_t i = 1; i < d.index().size(); ++i) {
        EXPECT_LE(d.index()[i - 1]->hash, d.index()[i]->hash);
        EXPECT_EQ(d.index()[i]->position, int32_t(i));
    }

    // Only pure reads; nothing is listed, stat'ed or said to exist.
    EXPECT_EQ(d.open(String("empty.txt"), FILE_WRITE), nullptr);
    EXPECT_EQ(d.open(String("empty.txt"), FILE_READ | FILE_WRITE), nullptr);
    EXPECT_EQ(d.open(String("empty.txt"), FILE_READ | FILE_APPEND), nullptr);
    // Asking for a mapped file is still a pure read, so this flag is accepted where writing and
    // appending are not.
    File* mapped = d.open(String("empty.txt"), FILE_READ | FILE_MAPPED);
    ASSERT_NE(mapped, nullptr);
    mapped->release();
    FileStat st;
    FolderInfo info;
    String out;
    // The member opens for reading, yet the device denies that it exists, so a caller cannot use
    // this as a test before opening.
    EXPECT_FALSE(d.exists(String("empty.txt")));
    EXPECT_FALSE(d.stat(String("empty.txt"), st));
    EXPECT_FALSE(d.getFolder(String("."), info, String()));
    EXPECT_FALSE(d.resolve(String("empty.txt"), out, false));
    EXPECT_FALSE(d.remove(String("empty.txt")));
    EXPECT_FALSE(d.makeDirectory(String("x")));
    EXPECT_STREQ(d.className().c_str(), "ZipFileDevice");
}

TEST(ZipDevice, MappedAndUnmappedMembersReadTheSameBytes) {
    std::string bytes = sampleArchive();
    HeapArchive ram(bytes);
    BytesFile* plain = new BytesFile(bytes);
    ZipFileDevice mapped, unmapped;
    ASSERT_TRUE(mapped.addArchive(ram.file()));
    ASSERT_TRUE(unmapped.addArchive(plain));
    // The test drops its reference here and goes on reading through the device, which therefore
    // has to hold one of its own.
    plain->release();
    mapped.buildIndex();
    unmapped.buildIndex();

    // Names the class that open should return for each route. A stored member of an archive in
    // memory is a view of that memory, through a file it needs buffering, and a deflated one is
    // unpacked either way.
    struct Case {
        const char* name;
        const char* mappedKind;
        const char* unmappedKind;
    } cases[] = {{"maps/stored.txt", "RamFile", "BufferedFile"}, {"gui/packed.txt", "UnzipFile", "UnzipFile"}};
    for (const Case& c : cases) {
        File* m = mapped.open(String(c.name), FILE_READ);
        File* u = unmapped.open(String(c.name), FILE_READ);
        ASSERT_TRUE(m && u) << c.name;
        EXPECT_STREQ(m->className().c_str(), c.mappedKind);
        EXPECT_STREQ(u->className().c_str(), c.unmappedKind);
        int32_t size = int32_t(mapped.find(String(c.name))->uncompressedSize);
        EXPECT_EQ(m->size(), size);
        EXPECT_EQ(u->size(), size);
        // Interleaved reads of two members of one archive do not disturb each other.
        File* other = unmapped.open(String(c.name[0] == 'm' ? "gui/packed.txt" : "maps/stored.txt"), FILE_READ);
        std::string a, b;
        char buf[7];
        // Both members draw on the one archive file and its single position, so each must go back
        // to its own place before reading. Taking 7 bytes from one and 3 from the other keeps them
        // apart.
        for (int32_t n; (n = u->read(buf, 7)) > 0;) {
            // The bytes must be saved before the other member reads into the same buffer.
            a.append(buf, size_t(n));
            other->read(buf, 3);
        }
        b = readInChunks(m);
        EXPECT_EQ(a, b);
        EXPECT_EQ(int32_t(a.size()), size);
        other->release();
        m->release();
        u->release();
    }
}

TEST(ZipDevice, StoredMemberOfAMappedArchiveEndsExactlyAtItsSize) {
    HeapArchive a(sampleArchive());
    ZipFileDevice d;
    ASSERT_TRUE(d.addArchive(a.file()));
    d.buildIndex();
    File* f = d.open(String("maps/stored.txt"), FILE_READ);
    ASSERT_NE(f, nullptr);
    char buf[64];
    // The archive's memory goes on after this member, so the 64 bytes asked for must be cut to the
    // 19 of "stored member bytes".
    EXPECT_EQ(f->read(buf, 64), 19);
    EXPECT_EQ(f->read(buf, 64), 0);
    // Position 20 is one past the size of 19 and is refused. A deflated member behaves
    // differently: it goes as far as it can and returns that position.
    EXPECT_EQ(f->seek(20), -1);
    f->release();
}

TEST(ZipDevice, MembersOfAnUnmappedArchiveNeverReadPastTheirData) {
    ZipWriter w;
    w.add("a.raw", std::string(5000, 'a'), 0);
    w.add("b.txt", pseudoText(9000, 2), 8);
    w.add("c.raw", std::string(100, 'c'), 0);
    BytesFile* archive = new BytesFile(w.build());
    ZipFileDevice d;
    ASSERT_TRUE(d.addArchive(archive));
    d.buildIndex();
    for (const char* name : {"a.raw", "b.txt", "c.raw"}) {
        ZipEntry* e = d.find(String(name));
        ASSERT_NE(e, nullptr);
        File* f = d.openEntry(*e);
        ASSERT_NE(f, nullptr);
        // Adding the archive has already read the directory at its end, which would leave the mark
        // beyond the member's data. Resetting after the open leaves just the reads of the member
        // itself.
        archive->furthest = 0;
        std::string s = readInChunks(f);
        EXPECT_EQ(s.size(), e->uncompressedSize) << name;
        EXPECT_LE(archive->furthest, e->dataOffset + int32_t(e->compressedSize)) << name;
        // Shows that the reads really went through this file; without it the upper limit would
        // also hold if nothing had been read.
        EXPECT_GT(archive->furthest, e->dataOffset) << name;
        f->release();
    }
    archive->release();
}

// Inflate can still hold the rest of a long match after it took the last
// input byte; a small read at that moment must not end the member early.
TEST(ZipDevice, DeflatedMembersReadWholeInAnyPieceSize) {
    // Three single letters are followed by a long run, which deflate packs as matches that yield
    // many bytes from very little input.
    const std::string data = "abc" + std::string(5000, 'x');
    ZipWriter w;
    w.add("long.txt", data, 8);
    const std::string bytes = w.build();
    HeapArchive ram(bytes);
    BytesFile* plain = new BytesFile(bytes);
    ZipFileDevice mapped, unmapped;
    ASSERT_TRUE(mapped.addArchive(ram.file()));
    ASSERT_TRUE(unmapped.addArchive(plain));
    plain->release();
    mapped.buildIndex();
    unmapped.buildIndex();
    // Small pieces stop in the middle of a match, and 4096 is still less than the 5003 bytes of
    // the member, so even the largest piece needs more than one read.
    for (int32_t piece : {1, 2, 3, 7, 64, 4096}) {
        for (ZipFileDevice* d : {&mapped, &unmapped}) {
            File* f = d->open(String("long.txt"), FILE_READ);
            ASSERT_NE(f, nullptr);
            std::string out, buf(size_t(piece), 0);
            // A return of 0 before the end would stop this loop, so a member ended early shows up
            // as a shorter string.
            for (int32_t n; (n = f->read(buf.data(), piece)) > 0;) out.append(buf.data(), size_t(n));
            EXPECT_EQ(out, data) << "pieces of " << piece << (d == &mapped ? ", mapped" : ", unmapped");
            f->release();
        }
    }
}

TEST(ZipDevice, UnzipSeeksRestartBackwardsAndSkipForwards) {
    std::string text = pseudoText(200000, 3);
    ZipWriter w;
    w.add("big.txt", text, 8);
    std::string bytes = w.build();
    HeapArchive ram(bytes);
    BytesFile* plain = new BytesFile(bytes);
    for (File* archive : {static_cast<File*>(ram.file()), static_cast<File*>(plain)}) {
        ZipFileDevice d;
        ASSERT_TRUE(d.addArchive(archive));
        d.buildIndex();
        File* f = d.open(String("big.txt"), FILE_READ);
        ASSERT_NE(f, nullptr);
        char buf[100];
        ASSERT_EQ(f->read(buf, 100), 100);
        EXPECT_EQ(f->seek(0), 0);
        EXPECT_EQ(f->tell(), 0);
        ASSERT_EQ(f->read(buf, 100), 100);
        EXPECT_EQ(std::string(buf, 100), text.substr(0, 100));
        // Deflated data has no way to jump ahead, so the bytes from 100 up to 150000 have to be
        // unpacked and dropped on the way.
        EXPECT_EQ(f->seek(150000), 150000);
        ASSERT_EQ(f->read(buf, 100), 100);
        EXPECT_EQ(std::string(buf, 100), text.substr(150000, 100));
        // Going back from 150100 to 50 means unpacking from the start again and skipping 50 bytes.
        EXPECT_EQ(f->seek(50), 50);
        ASSERT_EQ(f->read(buf, 10), 10);
        EXPECT_EQ(std::string(buf, 10), text.substr(50, 10));
        EXPECT_EQ(f->seek(300000), 200000);  // as far as the member goes
        EXPECT_EQ(f->read(buf, 10), 0);
        EXPECT_EQ(f->seek(-1), -1);
        EXPECT_EQ(f->write("x", 1), -1);
        EXPECT_EQ(f->flush(), 0);
        f->release();
    }
    // Released after the loop because its second round uses this file; the device of each round is
    // gone by the end of that round.
    plain->release();
}

TEST(ZipDevice, UnzipFileOpenRules) {
    UnzipFile u;
    EXPECT_FALSE(u.open(nullptr, 10, 100, 10));
    HeapArchive a(std::string("xxxx"));
    EXPECT_FALSE(u.open(a.file(), 10, 0, 4));
    // With no successful open behind it, the object must answer reads and seeks with -1, and
    // nothing may be stored through the null buffer.
    EXPECT_EQ(u.read(nullptr, 1), -1);
    EXPECT_EQ(u.seek(0), -1);
}

TEST(ZipDevice, CorruptDeflateDataFailsTheRead) {
    ZipWriter w;
    ZipMemberSpec m;
    m.name = "bad.txt";
    m.data = pseudoText(500, 4);
    m.method = 8;
    w.members.push_back(m);
    // This is the first member, so its data starts after the 30 bytes of the fixed local header
    // and the 7 letters of its name, at byte 37.
    std::string bytes = w.build();
    // The first data byte 0xFF starts a block of the reserved type.
    bytes[30 + 7] = char(0xFF);
    HeapArchive a(bytes);
    ZipFileDevice d;
    ASSERT_TRUE(d.addArchive(a.file()));
    d.buildIndex();
    File* f = d.open(String("bad.txt"), FILE_READ);
    ASSERT_NE(f, nullptr);
    char buf[100];
    // The damage does not stop the member from opening; it comes to light when the data is
    // unpacked.
    EXPECT_EQ(f->read(buf, 100), -1);
    f->release();
}

TEST(ZipDevice, TheFirstArchiveAddedWinsAName) {
    ZipWriter first, second;
    first.add("same.txt", "first");
    first.add("one.txt", "1");
    // Differs from the first archive's name just in case, so the two collide once names are
    // normalized.
    second.add("SAME.TXT", "second");
    second.add("two.txt", "2");
    HeapArchive a(first.build()), b(second.build());
    ZipFileDevice d;
    ASSERT_TRUE(d.addArchive(a.file()));
    ASSERT_TRUE(d.addArchive(b.file()));
    d.buildIndex();
    EXPECT_EQ(memberText(d, "same.txt"), "first");
    // An archive whose name lost to an earlier one still counts, since its other members are
    // served.
    EXPECT_EQ(d.archiveCount(), 2u);

    // A later archive joins the index without losing the earlier members.
    ZipWriter third;
    third.add("same.txt", "third");
    third.add("three.txt", "3");
    HeapArchive c(third.build());
    ASSERT_TRUE(d.addArchive(c.file()));
    EXPECT_EQ(memberText(d, "three.txt"), "<none>");  // pending until indexed
    d.buildIndex();
    EXPECT_EQ(memberText(d, "three.txt"), "3");
    EXPECT_EQ(memberText(d, "one.txt"), "1");
    // Building the index again must keep the order in which archives were added, not let the
    // newest one take over the name.
    EXPECT_EQ(memberText(d, "same.txt"), "first");
}

// The end record takes 22 bytes, so the longest comment that still fits is 65535 - 22 = 65513.
// With 65514 the record starts 65536 bytes before the end, one byte too far to be found.
TEST(ZipDevice, EndRecordSearchCoversTheLast65535Bytes) {
    struct Case {
        size_t comment;
        bool found;
    } cases[] = {{0, true}, {100, true}, {65513, true}, {65514, false}, {65535, false}};
    for (const Case& c : cases) {
        ZipWriter w;
        w.add("m.txt", "m");
        w.comment = std::string(c.comment, 'c');
        HeapArchive a(w.build());
        ZipFileDevice d;
        EXPECT_EQ(d.addArchive(a.file()), c.found) << c.comment;
        if (!c.found) {
            // A refused archive must leave a reason behind for the caller to show.
            EXPECT_FALSE(d.lastError().isEmpty());
        }
    }
    // An end signature at the very start of the file does not count.
    HeapArchive lone(std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    ZipFileDevice d;
    // The record is complete, 4 + 18 = 22 bytes, so it is not refused for being short but for
    // starting at offset 0.
    EXPECT_EQ(ZipFileDevice::findEndRecord(lone.file()), -1);
    EXPECT_FALSE(d.addArchive(lone.file()));
}

TEST(ZipDevice, BytesInFrontOfTheZipDataMoveEveryOffset) {
    ZipWriter w;
    w.prefix = std::string(777, 'p');
    w.add("a.txt", "alpha", 0);
    w.add("b.txt", pseudoText(2000, 5), 8);
    HeapArchive a(w.build());
    ZipFileDevice d;
    ASSERT_TRUE(d.addArchive(a.file()));
    d.buildIndex();
    // A stored member shows a wrong shift directly as wrong text, while a deflated one would fail
    // to unpack. Both must come out right with 777 bytes in front.
    EXPECT_EQ(memberText(d, "a.txt"), "alpha");
    EXPECT_EQ(memberText(d, "b.txt"), pseudoText(2000, 5));
}

TEST(ZipDevice, RejectedArchivesAndMembers) {
    WarningCapture warnings;
    {  // several disks
        std::string bytes = sampleArchive();
        // Finds the end record by counting back its 22 bytes and the 6 letters of the comment
        // "sample". If sampleArchive changes its comment, the 6 must change too.
        size_t end = bytes.size() - 22 - 6;
        bytes[end + 4] = 1;
        HeapArchive a(bytes);
        ZipFileDevice d;
        EXPECT_FALSE(d.addArchive(a.file()));
        EXPECT_EQ(d.archiveCount(), 0u);
    }
    {  // a bad central header signature
        std::string bytes = sampleArchive();
        size_t dir = bytes.find(std::string("PK\x01\x02", 4));
        // Turns the last byte of the signature from 2 into 9, so the first directory entry is no
        // longer recognized.
        bytes[dir + 3] = 9;
        HeapArchive a(bytes);
        ZipFileDevice d;
        EXPECT_FALSE(d.addArchive(a.file()));
        // Indexing after a refusal must not bring in members of the refused archive.
        d.buildIndex();
        EXPECT_TRUE(d.index().empty());
    }
    // Refusing a whole archive is reported through the return value and the last error, not as a
    // warning.
    EXPECT_EQ(warnings.count(), 0u);

    // Method 12 warns once; later opens fail at once.
    ZipWriter w;
    w.add("bz.txt", "not really bzip2", 12);
    w.add("ok.txt", "ok", 0);
    ZipMemberSpec local;
    local.name = "mismatch.txt";
    local.data = "x";
    // Makes the local header name another method than the directory does, which must count as a
    // bad local header.
    local.localMethodOverride = 8;
    w.members.push_back(local);
    ZipMemberSpec descriptor;
    descriptor.name = "described.txt";
    descriptor.data = pseudoText(700, 6);
    descriptor.method = 8;
    // With a descriptor the sizes and CRC follow the data, so they have to come from the
    // directory. The extra field also moves the start of the data, so header plus name length is
    // not enough to find it.
    descriptor.dataDescriptor = true;
    descriptor.extra = "EXTRA";
    descriptor.comment = "member comment";
    w.members.push_back(descriptor);
    HeapArchive a(w.build());
    ZipFileDevice d;
    ASSERT_TRUE(d.addArchive(a.file()));
    d.buildIndex();
    EXPECT_EQ(memberText(d, "bz.txt"), "<none>");
    EXPECT_TRUE(warnings.saw("unsupported method 12"));
    // An offset of -1 marks the entry as unusable after the first failure, which is why the second
    // open adds no warning.
    EXPECT_EQ(d.find(String("bz.txt"))->dataOffset, -1);
    EXPECT_EQ(memberText(d, "bz.txt"), "<none>");
    EXPECT_EQ(warnings.count(), 1u);
    EXPECT_EQ(memberText(d, "mismatch.txt"), "<none>");
    EXPECT_TRUE(warnings.saw("mismatch.txt has a bad local header"));
    EXPECT_EQ(memberText(d, "ok.txt"), "ok");
    EXPECT_EQ(memberText(d, "described.txt"), pseudoText(700, 6));
}

TEST(ZipDevice, MembersThatDoNotLieInsideTheArchiveNeverOpen) {
    ZipWriter w;
    w.add("a.txt", "alpha", 0);
    w.add("b.txt", pseudoText(1000, 7), 8);
    std::string bytes = w.build();
    // In a directory entry the two sizes stand at offsets 20 and 24 and the local header's
    // position at 42. The first member's local header is at the start of the archive and repeats
    // the sizes at 18 and 22; both copies are changed alike so that the headers still agree and
    // the bounds check has to refuse the member.
    size_t dir = bytes.find(std::string("PK\x01\x02", 4));
    size_t second = bytes.find(std::string("PK\x01\x02", 4), dir + 1);
    // Writes the value lowest byte first, as ZIP headers store numbers: 1000000 is 0x0F4240 and
    // becomes 40 42 0F 00.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
    };
    // The stored member claims more bytes than the archive has; the deflated
    // one's local header lies past the end.
    for (size_t at : {dir + 20, dir + 24, size_t(18), size_t(22)}) put32(at, 1000000);
    // This offset is 15 below the largest 32-bit signed number, so adding the 30 bytes of a local
    // header to it would overflow. The bounds check has to cope with that.
    put32(second + 42, 0x7FFFFFF0);
    const std::string& broken = bytes;

    WarningCapture warnings;
    for (bool mapped : {true, false}) {
        HeapArchive ram(broken);
        BytesFile* plain = new BytesFile(broken);
        ZipFileDevice d;
        // The cast is needed because the two branches are pointers to unrelated classes with File
        // as their base.
        ASSERT_TRUE(d.addArchive(mapped ? static_cast<File*>(ram.file()) : plain));
        plain->release();
        d.buildIndex();
        // Drops what earlier steps and the previous round recorded, so the warnings checked below
        // come from these opens.
        warnings.clear();
        EXPECT_EQ(memberText(d, "a.txt"), "<none>");
        EXPECT_EQ(memberText(d, "b.txt"), "<none>");
        EXPECT_TRUE(warnings.saw("a.txt lies outside its archive"));
        EXPECT_TRUE(warnings.saw("b.txt lies outside its archive"));
    }
}

// Every member claims far more than its data holds: a few hundred bytes that
// would have readers allocate gigabytes.
std::string sizeBombArchive() {
    ZipWriter w;
    for (const char* name : {"tables/rules.cfg", "art/pic.zar", "sprites/man.spr", "tiles/a.til", "gui/colors.bin"}) {
        ZipMemberSpec m;
        m.name = name;
        m.data = std::string(64, 'a');
        m.method = 8;
        // The largest size a 32-bit signed number can hold. It passes a plain range check, so the
        // refusal must come from comparing it with the packed data.
        m.declaredSize = 0x7FFFFFFF;
        w.members.push_back(m);
    }
    return w.build();
}

TEST(ZipDevice, DeclaredSizesTheDataCannotHoldAreRefused) {
    const std::string bomb = sizeBombArchive();
    ASSERT_LT(bomb.size(), 1000u);
    struct Case {
        const char* name;
        uint16_t method;
        int64_t declared;
        const char* warning;  // null: it opens, and reading it whole fails
    };
    // 2147483647 still fits a signed 32-bit size but is more than the packed bytes could yield,
    // while 4294967295 does not fit at all. 5000 is believable, so that member opens and its lack
    // of data shows when it is read.
    const Case cases[] = {
        {"bomb.txt", 8, 0x7FFFFFFF, "bomb.txt declares 2147483647 bytes, more than its"},
        {"wide.txt", 8, 0xFFFFFFFF, "wide.txt declares 4294967295 bytes"},
        {"short.txt", 8, 5000, nullptr},
    };
    ZipWriter w;
    for (const Case& c : cases) {
        ZipMemberSpec m;
        m.name = c.name;
        m.data = std::string(4000, 'a');  // deflates to a few bytes
        m.method = c.method;
        m.declaredSize = c.declared;
        w.members.push_back(m);
    }
    const std::string bytes = w.build();
    WarningCapture warnings;
    for (bool mapped : {true, false}) {
        SCOPED_TRACE(mapped ? "mapped" : "through a file");
        HeapArchive ram(bytes);
        BytesFile* plain = new BytesFile(bytes);
        ZipFileDevice d;
        // The second argument is the name that warnings use for the archive.
        ASSERT_TRUE(d.addArchive(mapped ? static_cast<File*>(ram.file()) : plain, String("pack.zem")));
        plain->release();
        d.buildIndex();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            warnings.clear();
            File* f = d.open(String(c.name), FILE_READ);
            if (c.warning) {
                EXPECT_EQ(f, nullptr);
                EXPECT_TRUE(warnings.saw(c.warning)) << warnings.text();
                continue;
            }
            ASSERT_NE(f, nullptr);
            // The file reports the declared size, not what its data really gives, so callers
            // cannot take it as proof that the bytes are there.
            EXPECT_EQ(f->size(), int32_t(c.declared));
            int status = 0;
            const std::string got = readInChunks(f, &status);
            f->release();
            EXPECT_EQ(status, -1) << "data that ends before its declared size fails the read";
            // Only an upper limit: 4000 bytes are 12 chunks of 333 and a rest of 4, and that rest
            // may be lost with the read that fails.
            EXPECT_LE(got.size(), 4000u);
            EXPECT_TRUE(warnings.saw("short.txt in pack.zem ends after 4000 of its 5000 bytes")) << warnings.text();
        }
    }
    // The few hundred bytes that claim gigabytes open nothing.
    HeapArchive a(bomb);
    ZipFileDevice d;
    ASSERT_TRUE(d.addArchive(a.file()));
    d.buildIndex();
    warnings.clear();
    for (ZipEntry* e : d.index()) EXPECT_EQ(d.openEntry(*e), nullptr);
    // Every entry is refused with a warning of its own.
    EXPECT_EQ(warnings.count(), d.index().size());
}

TEST(ZipDevice, AMemberReadWholeMustMatchItsCrc) {
    const std::string text = pseudoText(3000, 4);
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(text.data()), uInt(text.size())));
    ZipWriter w;
    for (uint16_t method : {uint16_t(0), uint16_t(8)}) {
        ZipMemberSpec damaged;
        damaged.name = method ? "deflated.txt" : "stored.txt";
        damaged.data = text;
        damaged.method = method;
        // Flips one bit of the recorded checksum and leaves the data right, so nothing but the CRC
        // check can notice.
        damaged.crcOverride = crc ^ 0x10;
        w.members.push_back(damaged);
    }
    // Two intact members, one of each method, show that the check does not refuse good data.
    w.add("good.txt", text, 8);
    w.add("plain.txt", text, 0);
    // Empty members whose stored CRC-32 is not that of nothing.
    for (uint16_t method : {uint16_t(0), uint16_t(8)}) {
        ZipMemberSpec empty;
        empty.name = method ? "deflated-empty.txt" : "stored-empty.txt";
        empty.method = method;
        // The CRC-32 of no bytes is 0, so this value cannot be right for an empty member.
        empty.crcOverride = 0xBB8B70E0;
        w.members.push_back(empty);
    }
    const std::string bytes = w.build();
    WarningCapture warnings;
    for (bool mapped : {true, false}) {
        HeapArchive ram(bytes);
        BytesFile* plain = new BytesFile(bytes);
        ZipFileDevice d;
        ASSERT_TRUE(d.addArchive(mapped ? static_cast<File*>(ram.file()) : plain, String("data/pack.zem")));
        plain->release();
        d.buildIndex();
        for (const char* name : {"stored-empty.txt", "deflated-empty.txt"}) {
            SCOPED_TRACE(std::string(name) + (mapped ? " mapped" : " through a file"));
            warnings.clear();
            File* f = d.open(String(name), FILE_READ);
            ASSERT_NE(f, nullptr);
            char c;
            // An empty member is at its end from the start, so the first read already has to check
            // the CRC. An intact one would return 0 here.
            EXPECT_EQ(f->read(&c, 1), -1) << "read to its end at once";
            f->release();
            EXPECT_TRUE(warnings.saw(std::string(name) + " in data/pack.zem is damaged")) << warnings.text();
        }
        for (const char* name : {"stored.txt", "deflated.txt", "good.txt", "plain.txt"}) {
            SCOPED_TRACE(std::string(name) + (mapped ? " mapped" : " through a file"));
            // The damaged members are told by the first letter of their names, so a new name in
            // this list has to follow that rule.
            const bool bad = name[0] == 's' || name[0] == 'd';
            warnings.clear();
            // Only a part: nothing to check.
            File* f = d.open(String(name), FILE_READ);
            ASSERT_NE(f, nullptr);
            char head[100];
            // 100 of 3000 bytes are not enough to judge the CRC, so even a damaged member hands
            // them out without complaint.
            ASSERT_EQ(f->read(head, sizeof head), int32_t(sizeof head));
            EXPECT_EQ(std::string(head, sizeof head), text.substr(0, sizeof head));
            EXPECT_EQ(warnings.count(), 0u);
            // Whole, after a seek back to the start.
            ASSERT_EQ(f->seek(0), 0);
            // The first 100 bytes are now read a second time. The running CRC has to start over
            // with the seek, or the good members would fail as well.
            int status = 0;
            const std::string all = readInChunks(f, &status);
            f->release();
            EXPECT_EQ(status, bad ? -1 : 0);
            if (bad) {
                EXPECT_TRUE(warnings.saw(std::string(name) + " in data/pack.zem is damaged")) << warnings.text();
            } else {
                EXPECT_EQ(all, text);
                EXPECT_EQ(warnings.count(), 0u);
            }
        }
    }
}

// Opens and reads every member an archive lists; never more bytes than the
// directory promises. Returns how many members read in full.
int exerciseArchive(File* archive, const std::vector<ZipMemberSpec>& members) {
    ZipFileDevice d;
    // A refused archive counts as no member read, which lets callers compare counts without asking
    // why.
    if (!d.addArchive(archive)) return 0;
    d.buildIndex();
    int whole = 0;
    for (ZipEntry* e : d.index()) {
        File* f = d.openEntry(*e);
        if (!f) continue;
        int status = 0;
        std::string s = readInChunks(f, &status);
        EXPECT_LE(s.size(), e->uncompressedSize);
        if (status == 0 && s.size() == e->uncompressedSize) ++whole;
        // Reads again from the second byte, which makes the file restart after it has reached its
        // end or failed. The results are ignored, since an empty member has no position 1; the
        // point is to get through without a crash or an overread.
        f->seek(1);
        readInChunks(f);
        f->release();
    }
    // Opens by the names the archive was built with as well, because damage may have changed the
    // names in the index.
    for (const ZipMemberSpec& m : members) {
        File* f = d.open(String(m.name.c_str()), FILE_READ);
        if (f) {
            readInChunks(f);
            f->release();
        }
    }
    return whole;
}

// Both ways an archive is read: held in memory, and through a file.
int exerciseBoth(const std::string& bytes, const std::vector<ZipMemberSpec>& members) {
    HeapArchive ram(bytes);
    int whole = exerciseArchive(ram.file(), members);
    BytesFile* plain = new BytesFile(bytes);
    int throughFile = exerciseArchive(plain, members);
    plain->release();
    // Memory and file must agree on how many members are readable, whatever the damage.
    EXPECT_EQ(whole, throughFile);
    return whole;
}

// The writer here just collects the member descriptions; callers build the archive from them. The
// set covers a stored, a deflated and an empty deflated member.
std::vector<ZipMemberSpec> smallMembers() {
    ZipWriter w;
    w.add("s.txt", "stored text", 0);
    w.add("d.txt", pseudoText(400, 8), 8);
    w.add("e.txt", "", 8);
    return w.members;
}

TEST(ZipDevice, TruncatedArchivesNeverCrashOrOverread) {
    ZipWriter w;
    w.members = smallMembers();
    std::string whole = w.build();
    // These members come without an archive comment, so the end record is exactly the last 22
    // bytes.
    std::string endRecord = whole.substr(whole.size() - 22);
    // The directory's offset stands at byte 16 of the end record. Its two low bytes are enough for
    // an archive of this size.
    uint32_t dirStart = uint8_t(endRecord[16]) | uint8_t(endRecord[17]) << 8;
    std::string directory = whole.substr(dirStart, whole.size() - 22 - dirStart);
    WarningCapture quiet;
    int readInFull = 0;
    // Losing even the last byte spoils the end record, so every cut but the full length must give
    // 0 members, and the full length gives 3.
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        // Cut as it is, and cut with the end record put back after the cut.
        EXPECT_EQ(exerciseBoth(whole.substr(0, cut), w.members), cut == whole.size() ? 3 : 0);
        exerciseBoth(whole.substr(0, cut) + endRecord, w.members);
        // Member data cut short under an intact directory that follows it.
        if (cut <= dirStart) {
            // The directory now begins right at the cut, so its offset in the end record is
            // rewritten to match, lowest byte first.
            std::string moved = endRecord;
            for (int i = 0; i < 4; ++i) moved[16 + size_t(i)] = char((cut >> (8 * i)) & 0xFF);
            int n = exerciseBoth(whole.substr(0, cut) + directory + moved, w.members);
            readInFull += n;
            if (cut == dirStart) {
                // Cutting exactly where the directory starts removes nothing, so this puts the
                // whole archive together again.
                EXPECT_EQ(n, 3);
            }
        }
    }
    // The uncut case alone gives 3. More than that proves that members lying before a cut stay
    // readable, as the first one does when the cut falls in the second.
    EXPECT_GT(readInFull, 3);
}

TEST(ZipDevice, RandomByteFlipsNeverCrashOrOverread) {
    ZipWriter w;
    w.members = smallMembers();
    w.comment = "c";
    std::string whole = w.build();
    // A fixed seed makes each run try the same 3000 damaged archives, so a failure can be
    // repeated.
    std::mt19937 g(20240611);
    WarningCapture quiet;
    int readInFull = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = whole;
        int flips = 1 + int(g() % 4);
        // The value is between 1 and 255, never 0, so each flip really changes its byte.
        for (int i = 0; i < flips; ++i) bytes[g() % bytes.size()] ^= char(1 + g() % 255);
        readInFull += exerciseBoth(bytes, w.members);
    }
    // Most flips land in member data and leave the archive readable.
    EXPECT_GT(readInFull, 1000);
}

// The repository's tools folder (not from __FILE__, which a compiler cache
// with a base folder records relative to the build folder).
std::string toolsFolder() { return sourceDir() + "/tools"; }

// The folder is written both as Gui and as gui to check that lookups ignore case in names made by
// other tools. The names and contents must stay in step with expectSourceFolderMembers.
void writeSourceFolder(const TempFolder& t) {
    t.write("src/readme.txt", pseudoText(5000, 9));
    t.write("src/Gui/Back/title.raw", std::string(3000, '\x7f'));
    t.write("src/gui/cursors.cfg", "cursor = { }\n");
    t.write("src/empty.txt", "");
}

void expectSourceFolderMembers(const TempFolder& t, const std::string& archive) {
    FileManager m;
    // Moves the archive instead of copying it, so it is gone from its old place afterwards. The
    // mount folder must already exist, and the archive is in it by the time the search path is
    // set.
    std::filesystem::rename(archive, t.path() + "/mount/pack.zem");
    m.setSearchPath(String((t.path() + "/mount").c_str()));
    auto text = [&](const char* name) {
        File* f = m.open(String(name), FILE_READ);
        if (!f) return std::string("<none>");
        std::string s = readInChunks(f);
        f->release();
        return s;
    };
    EXPECT_EQ(text("README.TXT"), pseudoText(5000, 9));
    EXPECT_EQ(text("gui\\back\\title.raw"), std::string(3000, '\x7f'));
    EXPECT_EQ(text("GUI/CURSORS.CFG"), "cursor = { }\n");
    EXPECT_EQ(text("empty.txt"), "");
    // The file manager opens the member but does not report that it exists, just as the device
    // itself does.
    EXPECT_FALSE(m.exists(String("readme.txt")));
}

TEST(ZipStandardTools, PythonZipfileArchivesRead) {
    TempFolder t;
    writeSourceFolder(t);
    std::filesystem::create_directories(t.path() + "/mount");
    std::string cmd = "python3 '" + toolsFolder() + "/make_zip_fixture.py' '" + t.path() + "/made.zip' '" + t.path() + "/src'";
    // The script has to succeed before its archive is looked at; the command is shown if it does
    // not.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    expectSourceFolderMembers(t, t.path() + "/made.zip");
}

TEST(ZipStandardTools, InfoZipArchivesRead) {
    // A missing zip program fails this test instead of skipping it.
    ASSERT_EQ(std::system("command -v zip >/dev/null 2>&1"), 0) << "not installed: zip (zip)";
    // The first set of options lets zip compress, while -0 stores the files as they are, so both
    // methods are covered.
    for (const char* options : {"-q -r -X", "-q -r -X -0"}) {
        TempFolder t;
        writeSourceFolder(t);
        std::filesystem::create_directories(t.path() + "/mount");
        // Runs inside the source folder so that member names start below it; otherwise they would
        // carry a leading src/ and the lookups would miss.
        std::string cmd = "cd '" + t.path() + "/src' && zip " + options + " ../made.zip .";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        expectSourceFolderMembers(t, t.path() + "/made.zip");
    }
    // Written to a pipe: sizes and CRC follow the data.
    TempFolder t;
    writeSourceFolder(t);
    std::filesystem::create_directories(t.path() + "/mount");
    // The pipe to cat matters: zip cannot go back in a pipe to fill in the local headers, as it
    // could if its output went straight into a file.
    std::string cmd = "cd '" + t.path() + "/src' && zip -q -r - . | cat > ../made.zip";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    expectSourceFolderMembers(t, t.path() + "/made.zip");
}

}  // namespace
