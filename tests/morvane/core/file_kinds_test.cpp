/*
 * Checks the file kinds behind the File interface: blocks of memory, Strings, checksums and a
 * buffer over another file. The memory kinds are also read and written through binary streams,
 * which have to agree with the file about its position. The buffered tests use RecordingFile as
 * the inner file, so they can see when bytes really leave the buffer, in what sizes, and what
 * happens once the inner file is full.
 */
#include <gtest/gtest.h>

#include <string>

#include "file_fixtures.h"
#include "morvane/core/refcount.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/buffered_file.h"
#include "morvane/file/checksum_file.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"

namespace {

const char kDigits[] = "0123456789";

TEST(FileLookahead, PeekGetNextSkipShareOneHeldCharacter) {
    RamFile f;
    ASSERT_TRUE(f.open(kDigits, 10));
    EXPECT_EQ(f.peekc(), '0');
    EXPECT_EQ(f.peekc(), '0');  // not consumed
    EXPECT_EQ(f.tell(), 1);     // but the file stands past it
    EXPECT_EQ(f.getc(), '0');
    EXPECT_EQ(f.nextc(), '2');  // drops '1', holds '2'
    f.skipc();                  // drops the held '2'
    EXPECT_EQ(f.getc(), '3');
    f.skipc();  // nothing held: reads and drops '4'
    EXPECT_EQ(f.readc(), '5');

    char buf[4];
    EXPECT_EQ(f.peekc(), '6');
    EXPECT_EQ(f.readn(buf, 4), 4);  // the held '6', then three from the file
    EXPECT_EQ(std::string(buf, 4), "6789");
    EXPECT_EQ(f.getc(), -1);
    EXPECT_EQ(f.peekc(), -1);
}

TEST(FileLookahead, PutcOfMinusOneWritesNothing) {
    RecordingFile f;
    // getc gives -1 at the end of a file, so its result can go straight to putc without adding a
    // stray 0xFF byte.
    EXPECT_EQ(f.putc(-1), 0);
    EXPECT_TRUE(f.writes.empty());
    // 0x141 & 0xFF is 0x41, the letter A. Success is reported as 0, not as the character written.
    EXPECT_EQ(f.putc(0x141), 0);  // low byte only
    EXPECT_EQ(f.data, "A");
    RecordingFile full(0);
    EXPECT_EQ(full.putc('x'), -1);
}

TEST(FilePrintf, CutsAt2047Characters) {
    RecordingFile f;
    std::string long3000(3000, 'q');
    // The result counts the characters kept after the cut, unlike snprintf, which would report
    // 3000.
    EXPECT_EQ(f.printf("%s", long3000.c_str()), 2047);
    EXPECT_EQ(f.data, std::string(2047, 'q'));
    EXPECT_EQ(f.printf("%d-%s", 7, "x"), 3);
}

TEST(RamFile, SeeksStayInsideTheBlock) {
    RamFile f;
    ASSERT_TRUE(f.open(kDigits, 10));
    EXPECT_EQ(f.className(), "RamFile");
    // The position just behind the last byte is valid, so ten bytes allow 0 to 10, and a read at
    // 10 gives 0 rather than an error.
    EXPECT_EQ(f.seek(10), 10);
    char c;
    EXPECT_EQ(f.read(&c, 1), 0);
    EXPECT_EQ(f.seek(3), 3);
    EXPECT_EQ(f.seek(11), -1);
    EXPECT_EQ(f.tell(), 3);  // a refused position keeps the old one
    EXPECT_EQ(f.seek(-1), -1);
    EXPECT_EQ(f.seekCur(2), 5);
    // Position 5 plus INT32_MAX does not fit in 32 bits, so the move has to be refused without a
    // signed overflow.
    EXPECT_EQ(f.seekCur(INT32_MAX), -1);
    EXPECT_EQ(f.seekEnd(-4), 6);
    EXPECT_EQ(f.seekEnd(1), -1);
    EXPECT_EQ(f.tell(), 6);
    char buf[8];
    EXPECT_EQ(f.read(buf, 8), 4);
    EXPECT_EQ(std::string(buf, 4), "6789");
}

TEST(RamFile, WritesOnlyWhenWritableAndNeverGrows) {
    char block[4] = {'a', 'b', 'c', 'd'};
    RamFile ro;
    ASSERT_TRUE(ro.open(block, 4));
    EXPECT_EQ(ro.write("zz", 2), -1);
    EXPECT_EQ(std::string(block, 4), "abcd");

    RamFile rw;
    ASSERT_TRUE(rw.openWritable(block, 4));
    rw.seek(2);
    // From position 2 only two of the four bytes are left: X and Y are stored, Z is dropped and
    // the result is 2.
    EXPECT_EQ(rw.write("XYZ", 3), 2);
    EXPECT_EQ(std::string(block, 4), "abXY");
    // A full block gives 0; the -1 above is for a block that was opened for reading only.
    EXPECT_EQ(rw.write("Q", 1), 0);
    EXPECT_EQ(rw.size(), 4);
    EXPECT_FALSE(rw.open(nullptr, 5));
}

TEST(StringFile, WritePastTheEndFillsWithZeros) {
    String original("ab");
    StringFile f(original);
    // A position past the end is accepted here, unlike in RamFile. The write at 4 then turns bytes
    // 2 and 3 into zeros and makes the size 5.
    EXPECT_EQ(f.seek(4), 4);
    EXPECT_EQ(f.write("x", 1), 1);
    EXPECT_EQ(bytesOf(f.str()), std::string("ab\0\0x", 5));
    EXPECT_EQ(f.size(), 5);
    EXPECT_EQ(original, "ab");  // the shared String was copied before the write
}

TEST(StringFile, ReadsAndSeeks) {
    StringFile f(String("hello"));
    EXPECT_EQ(f.seek(-1), -1);
    EXPECT_EQ(f.tell(), 0);
    EXPECT_EQ(f.seekEnd(-2), 3);
    char buf[8];
    EXPECT_EQ(f.read(buf, 8), 2);
    EXPECT_EQ(std::string(buf, 2), "lo");
    EXPECT_EQ(f.seek(9), 9);
    EXPECT_EQ(f.read(buf, 1), 0);
    // From 9 a move by -10 would land at -1, so it is refused and the position stays at 9, which
    // the next move by -9 relies on to reach 0.
    EXPECT_EQ(f.seekCur(-10), -1);
    EXPECT_EQ(f.seekCur(-9), 0);
    EXPECT_EQ(f.write("J", 1), 1);
    EXPECT_EQ(f.str(), "Jello");
}

// The memory files hand their bytes to the streams' inline readers: what
// those take must move the file's own position, and a write or a seek
// afterwards must land where the reads stopped, even when a write moves the
// characters.
TEST(MemoryFiles, InlineReadsMoveThePositionWritesAndSeeksSee) {
    char block[10];
    std::memcpy(block, kDigits, 10);
    RamFile ram;
    ASSERT_TRUE(ram.openWritable(block, 10));
    auto* text = new StringFile(String("0123456789"));
    for (File* f : {static_cast<File*>(&ram), static_cast<File*>(text)}) {
        SCOPED_TRACE(f->className().c_str());
        BIStream in(f);
        uint32_t word = 0;
        in >> word;
        // The stream reads little-endian: the characters 0x30 to 0x33 arrive with the first one in
        // the lowest byte.
        EXPECT_EQ(word, 0x33323130u);
        EXPECT_EQ(f->tell(), 4);
        EXPECT_EQ(in.tell(), 4);
        ASSERT_EQ(f->write("ab", 2), 2);
        uint8_t c = 0;
        in >> c;
        EXPECT_EQ(c, '6');
        // The position is 7 after reading the 6, so three back is 4, where the two written letters
        // start.
        EXPECT_EQ(f->seekCur(-3), 4);
        uint16_t pair = 0;
        in >> pair;
        EXPECT_EQ(pair, 'a' | 'b' << 8);
        in.seek(9);
        in >> c;
        EXPECT_EQ(c, '9');
        in >> c;
        EXPECT_TRUE(in.fail());
        EXPECT_EQ(f->tell(), 10);
    }
    // Growing the String moves its characters; reading goes on from the
    // same position in the new ones.
    text->seek(8);
    // Both streams work through the one position that text holds. Writing 100 bytes from 10 leaves
    // it at 110, so the reader has to seek back to 8, where two old digits meet the new bytes.
    BIStream in(text);
    BOStream out(text);
    out.seek(10);
    for (int i = 0; i < 100; ++i) out << uint8_t('x');
    in.seek(8);
    uint32_t word = 0;
    in >> word;
    EXPECT_EQ(word, uint32_t('8' | '9' << 8 | 'x' << 16 | 'x' << 24));
    EXPECT_EQ(text->tell(), 12);
    EXPECT_EQ(bytesOf(text->str()).substr(0, 8), "0123ab67");
    text->release();
}

// Closed forms of the four cascaded sums after n bytes of value b from a
// zero seed: b*C(n,1), b*C(n+1,2), b*C(n+2,3), b*C(n+3,4), modulo 256.
uint32_t cascadedSums(uint64_t n, uint64_t b) {
    // The divisions are exact only while the products stay within 64 bits. For n = 300 and b = 255
    // the largest product is about 2.1e12, far below that limit.
    uint64_t s0 = b * n, s1 = b * n * (n + 1) / 2, s2 = b * n * (n + 1) * (n + 2) / 6,
             s3 = b * n * (n + 1) * (n + 2) * (n + 3) / 24;
    return uint32_t(s0 & 255) | uint32_t(s1 & 255) << 8 | uint32_t(s2 & 255) << 16 | uint32_t(s3 & 255) << 24;
}

TEST(ChecksumFile, ValueAndCount) {
    ChecksumFile f(0);
    const uint8_t bytes[] = {1, 2, 3};
    EXPECT_EQ(f.write(bytes, 3), 3);
    // Each sum adds up the one before it. For 1, 2, 3 the running values are 1, 3, 6, then 1, 4,
    // 10, then 1, 5, 15, then 1, 6, 21, and the last ones, 6, 10, 15 and 21, are packed from the
    // lowest byte up.
    EXPECT_EQ(f.value(), 0x150F0A06u);
    EXPECT_EQ(f.count(), 3u);
    EXPECT_EQ(f.size(), 3);
    EXPECT_EQ(f.tell(), 3);

    f.setSeed(0x44332211u);
    EXPECT_EQ(f.value(), 0x44332211u);
    EXPECT_EQ(f.count(), 3u);  // the seed leaves the count alone

    ChecksumFile wrap;
    std::string ff(300, '\xFF');
    wrap.write(ff.data(), 300);
    // 300 bytes of 255 add up to 76500, so even the first sum wraps many times within its eight
    // bits.
    EXPECT_EQ(wrap.value(), cascadedSums(300, 255));
    EXPECT_EQ(wrap.count(), 300u);

    ChecksumFile text;
    text.write("checksum me", 11);
    // String::checksum has to give the same sums as the file, so a text can be compared whichever
    // way it was summed.
    EXPECT_EQ(text.value(), String("checksum me").checksum());
}

TEST(ChecksumFile, IsWriteOnly) {
    ChecksumFile f;
    char c;
    EXPECT_EQ(f.read(&c, 1), -1);
    EXPECT_EQ(f.seek(0), -1);
    // Even a move by zero is refused; the position is to be had from tell().
    EXPECT_EQ(f.seekCur(0), -1);
    EXPECT_EQ(f.seekEnd(0), -1);
    EXPECT_EQ(f.flush(), 0);
    // A stream over it checksums what a record writes.
    ChecksumFile* sink = new ChecksumFile;
    // With adopt the stream takes over the one reference to sink, so the test does not release it
    // and may use it only while out lives.
    BOStream out(sink, Stream::Attach::adopt);
    out << uint8_t(1) << uint8_t(2) << uint8_t(3);
    EXPECT_EQ(sink->value(), 0x150F0A06u);
}

std::string pattern(size_t n) {
    std::string s(n, 0);
    // i * 7 alone repeats every 256 bytes. The i / 251 term shifts later stretches, so data from
    // the wrong offset shows up: s[0] is 0 but s[256] is 1.
    for (size_t i = 0; i < n; ++i) s[i] = char((i * 7 + i / 251) & 0xFF);
    return s;
}

TEST(BufferedFile, SequentialWritesReachTheInnerFileInWholeBuffers) {
    auto* inner = new RecordingFile;
    RefPtr<RecordingFile> hold(inner);
    const std::string data = pattern(10000);
    {
        auto* f = new BufferedFile;
        ASSERT_TRUE(f->open(inner, 4096));
        EXPECT_EQ(f->write(data.data(), 10000), 10000);
        // Two full buffers make 8192 bytes; the other 1808 wait for the flush.
        EXPECT_EQ(inner->writes, (std::vector<int32_t>{4096, 4096}));
        EXPECT_EQ(f->tell(), 10000);
        EXPECT_EQ(f->flush(), 0);
        EXPECT_EQ(inner->writes, (std::vector<int32_t>{4096, 4096, 1808}));
        // The flushed bytes are not written again by a later flush or close.
        EXPECT_EQ(f->flush(), 0);
        EXPECT_EQ(f->close(), 0);
        f->release();
    }
    EXPECT_EQ(inner->writes.size(), 3u);
    EXPECT_EQ(inner->data, data);
    // The buffered file has given back the reference it took in open, which leaves hold as the one
    // owner.
    EXPECT_EQ(inner->refCount(), 1);
}

TEST(BufferedFile, ClosingFlushesTheRest) {
    auto* inner = new RecordingFile;
    RefPtr<RecordingFile> hold(inner);
    auto* f = new BufferedFile;
    ASSERT_TRUE(f->open(inner, 64));
    f->write("tail", 4);
    EXPECT_TRUE(inner->writes.empty());
    // No flush or close comes first, so the last release has to write out the four waiting bytes.
    f->release();
    EXPECT_EQ(inner->data, "tail");
}

TEST(BufferedFile, AFullDiskIsReportedByWriteFlushAndStream) {
    // The buffer spills while writing: the write itself reports it.
    {
        // The first 4096 bytes fit; the second buffer finds room for 904 only, and this short
        // write must reach the stream as failBit and badBit.
        auto* inner = new RecordingFile(5000);
        RefPtr<RecordingFile> hold(inner);
        auto* f = new BufferedFile;
        ASSERT_TRUE(f->open(inner, 4096));
        BOStream out(f, Stream::Attach::adopt);
        const std::string data = pattern(10000);
        out.write(data.data(), 10000);
        EXPECT_EQ(out.state(), Stream::failBit | Stream::badBit);
        EXPECT_EQ(f->flush(), -1);
        EXPECT_EQ(f->close(), -1);
    }
    // Everything fitted in the buffer: the flush reports it.
    {
        auto* inner = new RecordingFile(10);
        RefPtr<RecordingFile> hold(inner);
        auto* f = new BufferedFile;
        ASSERT_TRUE(f->open(inner, 4096));
        // The write only fills the buffer and so reports all 16 bytes. The flush then gets 10 of
        // them out and fails on the other 6.
        EXPECT_EQ(f->write("0123456789abcdef", 16), 16);
        EXPECT_EQ(f->flush(), -1);
        EXPECT_EQ(inner->data, "0123456789");
        // The bytes that did go out are not repeated on a retry.
        EXPECT_EQ(f->flush(), -1);
        EXPECT_EQ(inner->data, "0123456789");
        f->release();
    }
}

TEST(BufferedFile, ReadsSequentiallyAndByJumps) {
    auto* inner = new RecordingFile;
    RefPtr<RecordingFile> hold(inner);
    inner->data = "HEADER" + pattern(20000);
    inner->seek(6);  // position 0 of the buffered file is 6 in the inner file
    auto* f = new BufferedFile;
    RefPtr<BufferedFile> fh(f);
    ASSERT_TRUE(f->open(inner, 1000));
    const std::string want = pattern(20000);

    std::string got(2500, 0);
    EXPECT_EQ(f->read(got.data(), 2500), 2500);
    EXPECT_EQ(got, want.substr(0, 2500));
    // Each fill asks for a whole buffer, so 2500 bytes take three reads and leave 500 bytes held.
    EXPECT_EQ(inner->reads, (std::vector<int32_t>{1000, 1000, 1000}));

    EXPECT_EQ(f->seek(15000), 15000);
    EXPECT_EQ(f->read(got.data(), 100), 100);
    EXPECT_EQ(got.substr(0, 100), want.substr(15000, 100));
    const size_t innerReads = inner->reads.size();
    EXPECT_EQ(f->seek(15500), 15500);  // inside the held buffer: no inner read
    EXPECT_EQ(f->read(got.data(), 10), 10);
    EXPECT_EQ(got.substr(0, 10), want.substr(15500, 10));
    EXPECT_EQ(inner->reads.size(), innerReads);
    EXPECT_EQ(f->seek(2100), 2100);
    EXPECT_EQ(f->read(got.data(), 10), 10);
    EXPECT_EQ(got.substr(0, 10), want.substr(2100, 10));

    EXPECT_EQ(f->seek(19990), 19990);
    EXPECT_EQ(f->read(got.data(), 100), 10);
    EXPECT_EQ(f->read(got.data(), 100), 0);
}

TEST(BufferedFile, WrittenBytesReadBackBeforeAndAfterTheyLeaveTheBuffer) {
    auto* inner = new RecordingFile;
    RefPtr<RecordingFile> hold(inner);
    auto* f = new BufferedFile;
    RefPtr<BufferedFile> fh(f);
    ASSERT_TRUE(f->open(inner, 16));
    f->write("abcdefghij", 10);
    f->seek(2);
    char buf[8];
    // These bytes were written just before, so the read has to find them whether or not they have
    // reached inner yet.
    EXPECT_EQ(f->read(buf, 8), 8);
    EXPECT_EQ(std::string(buf, 8), "cdefghij");
    f->seek(4);
    f->write("XY", 2);
    f->seek(0);
    EXPECT_EQ(f->read(buf, 8), 8);
    EXPECT_EQ(std::string(buf, 8), "abcdXYgh");
    EXPECT_EQ(f->close(), 0);
    EXPECT_EQ(inner->data, "abcdXYghij");
}

TEST(BufferedFile, ClosedOrBadlyOpened) {
    BufferedFile f;
    char c;
    EXPECT_EQ(f.read(&c, 1), -1);
    EXPECT_EQ(f.write(&c, 1), -1);
    EXPECT_EQ(f.seek(0), -1);
    EXPECT_EQ(f.seekCur(0), -1);
    EXPECT_EQ(f.seekEnd(0), -1);
    EXPECT_EQ(f.size(), -1);
    EXPECT_EQ(f.flush(), -1);
    EXPECT_FALSE(f.open(nullptr, 16));
    auto* inner = new RecordingFile;
    RefPtr<RecordingFile> hold(inner);
    EXPECT_FALSE(f.open(inner, 0));
    // A refused open must not keep a reference to inner, or the caller's release would not free
    // it.
    EXPECT_EQ(inner->refCount(), 1);
}

}  // namespace
