/*
 * Pins down the byte format of the binary streams and how they behave when data or room runs out.
 * Values are written through a BOStream into a file in memory, and the bytes are compared with
 * literals or read back through a BIStream. Failure cases look at the state bits together with the
 * value left in the target and often the file position, since a failed stream has to yield zeros
 * and move no further. The rest covers sharing of the underlying file, positions around a peeked
 * byte, and copying whole files.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "file_fixtures.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/compress_file.h"
#include "morvane/file/string_file.h"
#include "support/allocation_probe.h"
#include "support/lying_archive.h"
#include "support/warning_capture.h"

namespace {

// A writer over a fresh StringFile and a reader over given bytes.
struct Out {
    // The stream adopts the reference that new created, so nothing here releases the file and the
    // pointer is good only as long as the stream holds it. It must stay declared before the
    // stream, which is initialised from it.
    StringFile* file = new StringFile;
    BOStream s{file, Stream::Attach::adopt};
    std::string bytes() const { return bytesOf(file->str()); }
};

// Same ownership and member order as in Out: the file is created first, then adopted by the
// stream.
struct In {
    explicit In(const std::string& bytes) : file(new StringFile(stringOf(bytes))), s(file, Stream::Attach::adopt) {}
    StringFile* file;
    BIStream s;
};

TEST(TagHeader, WritesTagNulVersionNul) {
    Out out;
    TagHeader("<zar>", 4).write(out.s);
    // Five tag characters, a NUL, the version as the text digit 4 (0x34) and a NUL make 8 bytes.
    // The length is given because the literal contains NULs.
    EXPECT_EQ(out.bytes(), std::string("\x3C\x7A\x61\x72\x3E\x00\x34\x00", 8));
    TagHeader("<world>", 52).write(out.s);
    EXPECT_TRUE(out.s.good());

    In in(out.bytes());
    TagHeader h;
    h.read(in.s);
    EXPECT_EQ(h.tag, "<zar>");
    EXPECT_EQ(h.version, 4);
    h.read(in.s);
    EXPECT_EQ(h.tag, "<world>");
    EXPECT_EQ(h.version, 52);
    EXPECT_TRUE(in.s.good());
}

TEST(TagHeader, MalformedHeaders) {
    struct Case {
        std::string bytes;
        // Null stands for 499 'x' characters, the longest tag accepted; a literal that long would
        // be unreadable in the table.
        const char* tag;
        int32_t version;
        // An overlong tag or version comes back as "" or 0 with the state still 0, so a caller has
        // to look at the values. Only data running out sets bits.
        uint32_t state;
    } cases[] = {
        {std::string("<a>\0" "1000\0", 9), "<a>", 0, 0},            // version too long
        {std::string("<a>\0" "999\0", 8), "<a>", 999, 0},
        {std::string(500, 'x') + std::string("\0" "1\0", 3), "", 0, 0},  // no 0 within 500
        {std::string(499, 'x') + std::string("\0" "7\0", 3), nullptr, 7, 0},
        {"", "", 0, Stream::eofBit | Stream::failBit},               // end of the data
        {"<za", "<za", 0, Stream::eofBit | Stream::failBit},          // cut inside the tag
        {std::string("<a>\0" "3", 5), "<a>", 3, Stream::eofBit | Stream::failBit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 12));
        In in(c.bytes);
        // Starts with values no case expects, so a field that read leaves untouched shows up.
        TagHeader h("stale", 99);
        h.read(in.s);
        EXPECT_EQ(h.tag, c.tag ? String(c.tag) : String(std::string(499, 'x').c_str()));
        EXPECT_EQ(h.version, c.version);
        EXPECT_EQ(in.s.state(), c.state);
    }
}

TEST(BinaryStream, TypedValuesAreLittleEndianFieldByField) {
    Out out;
    out.s << true << 'A' << int8_t(-1) << uint8_t(0x80) << int16_t(-2) << uint16_t(0xBEEF) << int32_t(-3)
          << uint32_t(0x11223344) << int64_t(-4) << uint64_t(0x0102030405060708ull) << 1.0f << -2.0;
    // The sum names each field's width in order, 44 bytes with no padding. The literal is split
    // because a hex escape would otherwise swallow a following hex digit: "\x01A" is a single
    // escape.
    const std::string want = std::string("\x01" "A" "\xFF" "\x80" "\xFE\xFF" "\xEF\xBE" "\xFD\xFF\xFF\xFF"
                                         "\x44\x33\x22\x11" "\xFC\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
                                         "\x08\x07\x06\x05\x04\x03\x02\x01" "\x00\x00\x80\x3F"
                                         "\x00\x00\x00\x00\x00\x00\x00\xC0",
                                         1 + 1 + 1 + 1 + 2 + 2 + 4 + 4 + 8 + 8 + 4 + 8);
    EXPECT_EQ(out.bytes(), want);

    In in(want);
    bool b = false;
    char c = 0;
    int8_t i8 = 0;
    uint8_t u8 = 0;
    int16_t i16 = 0;
    uint16_t u16 = 0;
    int32_t i32 = 0;
    uint32_t u32 = 0;
    int64_t i64 = 0;
    uint64_t u64 = 0;
    float f = 0;
    double d = 0;
    in.s >> b >> c >> i8 >> u8 >> i16 >> u16 >> i32 >> u32 >> i64 >> u64 >> f >> d;
    EXPECT_TRUE(in.s.good());
    EXPECT_EQ(b, true);
    EXPECT_EQ(c, 'A');
    EXPECT_EQ(i8, -1);
    EXPECT_EQ(u8, 0x80);
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(u16, 0xBEEF);
    EXPECT_EQ(i32, -3);
    EXPECT_EQ(u32, 0x11223344u);
    EXPECT_EQ(i64, -4);
    EXPECT_EQ(u64, 0x0102030405060708ull);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(d, -2.0);

    // A long double is read from 8 bytes, as a double, whatever its size on the platform.
    In ld(std::string("\x00\x00\x00\x00\x00\x00\xF8\x3F", 8));
    long double x = 0;
    ld.s >> x;
    EXPECT_EQ(x, 1.5L);
}

TEST(BinaryStream, StringsAreLengthAndCharacters) {
    Out out;
    out.s << String("") << String("hi") << "raw";
    // Each string is a 4-byte little-endian length and its characters, without a closing NUL: 4 +
    // 0, 4 + 2 and 4 + 3 bytes. A plain literal is written like a String.
    EXPECT_EQ(out.bytes(), std::string("\0\0\0\0" "\x02\0\0\0hi" "\x03\0\0\0raw", 4 + 6 + 7));

    In in(out.bytes());
    String a("x"), b, c;
    in.s >> a >> b >> c;
    EXPECT_EQ(a, "");
    EXPECT_EQ(b, "hi");
    EXPECT_EQ(c, "raw");
    EXPECT_TRUE(in.s.good());
}

// A record in a member whose archive declares more than it holds, and in a
// compressed body whose count does: the bytes left that readers bound their
// counts by are only a claim, and the data running out fails the stream
// with a warning, not the look of a clean end.
TEST(BinaryStream, DeclaredSizesAreOnlyClaims) {
    // The record takes 4 + (4 + 6) + 4 = 18 bytes and announces 4000 values, but only 30 bytes
    // follow, so 48 exist in all.
    Out record;
    record.s << uint32_t(7) << String("region") << uint32_t(4000);
    const std::string bytes = record.bytes() + std::string(30, 'x');

    auto* body = new StringFile;
    ASSERT_TRUE(writeCompressedBody(body, bytes.data(), int32_t(bytes.size())));
    std::string bodyBytes = bytesOf(body->str());
    body->release();
    // Byte 1 of the little-endian count was 0, as 48 fits in byte 0; 0x40 there gives 16384 + 48 =
    // 16432, the size the warning quotes.
    bodyBytes[1] = char(0x40);  // the count now says 16384 + what it was

    // Declares 48 + 5000 = 5048 bytes.
    LyingArchive archive(bytes, uint32_t(bytes.size()) + 5000);
    struct Case {
        const char* what;
        std::function<File*()> open;
        const char* warning;
    } cases[] = {
        {"archive member", [&] { return archive.open(); }, "member.bin in lying.zem ends after 48 of its 5048 bytes"},
        {"compressed body",
         [&] {
             // The caller's stream adopts this object. The source is released after open, so from
             // then on the UncompressFile's own reference keeps it alive.
             auto* uf = new UncompressFile;
             auto* source = new StringFile(stringOf(bodyBytes));
             EXPECT_TRUE(uf->open(source, 4096));
             source->release();
             return uf;
         },
         "Compressed body ends after 48 of its 16432 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WarningCapture warnings;
        // Set up before the file is opened, so the total covers opening it as well as the growing
        // vector.
        AllocationProbe probe;
        BIStream in(c.open(), Stream::Attach::adopt);
        EXPECT_GT(in.bytesLeft(), int64_t(bytes.size()));
        uint32_t n = 0, count = 0;
        String name;
        in >> n >> name >> count;
        ASSERT_TRUE(in.good());
        // The usual bound check passes, because bytesLeft believes the claim: 5048 - 18 = 5030 for
        // the archive member, well above 4000. Only reading on can expose the lie.
        EXPECT_LE(int64_t(count), in.bytesLeft());
        // As a reader would: grow as values arrive, until the data ends.
        std::vector<uint8_t> values;
        for (uint32_t i = 0; i < count && in.good(); ++i) {
            uint8_t v = 0;
            in >> v;
            // The extractor still stores 0 when it fails, so without this check a 31st value would
            // be added.
            if (in.good()) values.push_back(v);
        }
        EXPECT_TRUE(in.fail());
        EXPECT_EQ(values.size(), 30u);  // every byte that was there
        EXPECT_LT(probe.total(), size_t(1) << 20);
        EXPECT_TRUE(warnings.saw(c.warning)) << warnings.text();
    }
}

TEST(BinaryStream, StringLengthLimit) {
    // 65535 is the longest string the reader accepts; the next case is one longer.
    std::string longest(65535, 'z');
    longest[100] = '\0';  // characters are bytes, NULs included
    Out out;
    out.s << stringOf(longest);
    In ok(out.bytes());
    String s;
    ok.s >> s;
    EXPECT_TRUE(ok.s.good());
    EXPECT_EQ(bytesOf(s), longest);

    // The length bytes say 65536. With 70000 characters behind them, the refusal can only come
    // from the limit, hence failBit without eofBit.
    In tooLong(std::string("\x00\x00\x01\x00", 4) + std::string(70000, 'q'));
    String keep("unchanged");
    tooLong.s >> keep;
    EXPECT_EQ(keep, "unchanged");
    EXPECT_EQ(tooLong.s.state(), Stream::failBit);
    EXPECT_EQ(tooLong.file->tell(), 4);  // nothing consumed beyond the length

    // Five characters are promised and three are there. Unlike a refused length, which leaves the
    // target alone, a cut string empties it.
    In cut(std::string("\x05\0\0\0abc", 7));
    String t("old");
    cut.s >> t;
    EXPECT_EQ(t, "");
    EXPECT_EQ(cut.s.state(), Stream::eofBit | Stream::failBit);
}

TEST(BinaryStream, EveryExtractorYieldsZeroAfterAFailure) {
    // The failure comes from a refused string length; plenty of bytes remain.
    In in(std::string("\xFF\xFF\xFF\xFF", 4) + std::string(64, '\x7F'));
    String s("x");
    in.s >> s;
    ASSERT_EQ(in.s.state(), Stream::failBit);

    // All start nonzero, so a zero afterwards proves that the extractor wrote it.
    bool b = true;
    char c = 1;
    int8_t i8 = 1;
    uint8_t u8 = 1;
    int16_t i16 = 1;
    uint16_t u16 = 1;
    int32_t i32 = 1;
    uint32_t u32 = 1;
    int64_t i64 = 1;
    uint64_t u64 = 1;
    float f = 1;
    double d = 1;
    long double ld = 1;
    String str("y");
    in.s >> b >> c >> i8 >> u8 >> i16 >> u16 >> i32 >> u32 >> i64 >> u64 >> f >> d >> ld >> str;
    EXPECT_EQ(b, false);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(i8, 0);
    EXPECT_EQ(u8, 0);
    EXPECT_EQ(i16, 0);
    EXPECT_EQ(u16, 0);
    EXPECT_EQ(i32, 0);
    EXPECT_EQ(u32, 0u);
    EXPECT_EQ(i64, 0);
    EXPECT_EQ(u64, 0u);
    EXPECT_EQ(f, 0);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(ld, 0);
    EXPECT_EQ(str, "");
    EXPECT_EQ(in.s.gcount(), 0);
    EXPECT_EQ(in.s.peek(), -1);
    EXPECT_EQ(in.file->tell(), 4);  // nothing read after the failure
    EXPECT_EQ(in.s.state(), Stream::failBit);
}

TEST(BinaryStream, ShortReadsAndWrites) {
    // Three of the four bytes needed: gcount reports the 3 that were read, but the value becomes 0
    // instead of a partial number.
    In in(std::string("\x01\x02\x03", 3));
    int32_t v = 7;
    in.s >> v;
    EXPECT_EQ(v, 0);
    EXPECT_EQ(in.s.gcount(), 3);
    EXPECT_EQ(in.s.state(), Stream::eofBit | Stream::failBit);

    char block[6];
    auto* ram = new RamFile;
    ASSERT_TRUE(ram->openWritable(block, 6));
    BOStream out(ram, Stream::Attach::adopt);
    out << uint32_t(1);
    EXPECT_TRUE(out.good());
    // Only 2 of the 6 bytes are left for this 4-byte value. They are filled, which is why the
    // position is 6 below, and the short write sets both bits.
    out << uint32_t(2);
    EXPECT_EQ(out.state(), Stream::failBit | Stream::badBit);
    out << uint8_t(3);  // a failed stream writes nothing more
    EXPECT_EQ(ram->tell(), 6);
    EXPECT_TRUE(out.fail());
}

TEST(BinaryStream, WithoutABuffer) {
    BIStream in;
    EXPECT_EQ(in.state(), Stream::badBit);
    // Even asking for the position counts as a failure without a file, and adds failBit.
    EXPECT_EQ(in.tell(), -1);
    EXPECT_EQ(in.state(), Stream::badBit | Stream::failBit);
    uint32_t v = 5;
    in >> v;
    EXPECT_EQ(v, 0u);

    BOStream out(nullptr);
    out << uint8_t(1);
    EXPECT_EQ(out.state(), Stream::badBit | Stream::failBit);
    out.seek(0);
    EXPECT_TRUE(out.fail());
}

TEST(BinaryStream, InitResetsAndCopiesShareTheFile) {
    auto* file = new StringFile(String("abcd"));
    RefPtr<StringFile> hold(file);
    BIStream in(file);
    // One reference is held by the RefPtr and one by the stream, which shares by default.
    EXPECT_EQ(file->refCount(), 2);
    {
        BIStream copy(in);
        EXPECT_EQ(file->refCount(), 3);
        uint8_t c;
        copy >> c;  // one File, one position
        EXPECT_EQ(c, 'a');
    }
    EXPECT_EQ(file->refCount(), 2);
    uint8_t c;
    in >> c;
    EXPECT_EQ(c, 'b');
    in.setWidth(5);
    in.setState(Stream::failBit);
    // Attaching the same file again swaps one reference for another, so the count stays 2, while
    // state, width and precision return to their defaults.
    in.init(file, Stream::Attach::share);
    EXPECT_EQ(in.state(), 0u);
    EXPECT_EQ(in.width(), 0);
    EXPECT_EQ(in.precision(), 6);
    EXPECT_EQ(file->refCount(), 2);
    in.init(nullptr, Stream::Attach::share);
    EXPECT_EQ(in.state(), Stream::badBit);
    EXPECT_EQ(file->refCount(), 1);
}

TEST(BinaryStream, PositionsCountAPeekedByteAsUnread) {
    In in("0123456789");
    uint8_t c;
    in.s >> c;
    EXPECT_EQ(in.s.peek(), '1');
    EXPECT_EQ(in.s.tell(), 1);
    in.s >> c;
    EXPECT_EQ(c, '1');
    EXPECT_EQ(in.s.peek(), '2');
    // The position is 2, with '2' peeked but unread, so this lands on 4. Counting the peeked byte
    // as read would give '5'.
    in.s.seekCur(2);
    in.s >> c;
    EXPECT_EQ(c, '4');
    in.s.seekEnd(-1);
    in.s >> c;
    EXPECT_EQ(c, '9');
    // A negative target is refused with failBit alone.
    in.s.seek(-1);
    EXPECT_EQ(in.s.state(), Stream::failBit);
}

TEST(BinaryStream, CopiesBetweenFiles) {
    auto* source = new StringFile(String("payload"));
    RefPtr<StringFile> hold(source);
    Out out;
    // A File operand is copied as bare contents, with no length in front as a String would have.
    out.s << uint8_t('>') << static_cast<File*>(source);
    EXPECT_EQ(out.bytes(), ">payload");

    In in("rest of it");
    uint8_t skip;
    in.s >> skip;
    auto* target = new StringFile;
    RefPtr<StringFile> th(target);
    // Copies from the stream's current position to the end, so the byte already taken is not in
    // the target.
    in.s >> static_cast<File*>(target);
    EXPECT_EQ(target->str(), "est of it");
}

}  // namespace
