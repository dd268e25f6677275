#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>

#include "file_fixtures.h"
#include "morvane/file/adler32.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/buffered_file.h"
#include "morvane/file/compress_file.h"
#include "morvane/file/string_file.h"
#include "support/declared_size_file.h"
#include "support/warning_capture.h"

namespace {

constexpr int32_t kBuffer = UncompressFile::bodyBufferSize;

// Compressible but not trivial: text-like runs with noise.
std::string sampleBody(size_t n, uint32_t seed = 1) {
    std::mt19937 rng(seed);
    std::string s;
    s.reserve(n);
    static const char* words[] = {"actor ", "region ", "<tile> ", "0 ", "12 ", "door ", "\x01\x02", "\xFF\xFE"};
    while (s.size() < n) {
        if (rng() % 4 == 0)
            s.push_back(char(rng()));
        else
            s += words[rng() % 8];
    }
    s.resize(n);
    return s;
}

std::string le32(uint32_t v) {
    std::string s(4, 0);
    for (int i = 0; i < 4; ++i) s[i] = char(v >> (8 * i));
    return s;
}

uint32_t readLe32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(s[at + i])) << (8 * i);
    return v;
}

// Compresses through CompressFile (written in pieces through a BOStream)
// and returns the whole target.
std::string compressHere(const std::string& body, const std::string& before = "") {
    auto* target = new StringFile;
    RefPtr<StringFile> hold(target);
    target->write(before.data(), int32_t(before.size()));
    auto* cf = new CompressFile;
    EXPECT_TRUE(cf->open(target, kBuffer));
    {
        BOStream out(cf, Stream::Attach::share);
        for (size_t at = 0; at < body.size(); at += 1000)
            out.write(body.data() + at, int32_t(std::min<size_t>(1000, body.size() - at)));
        EXPECT_TRUE(out.good());
    }
    EXPECT_EQ(cf->close(), 0);
    cf->release();
    return bytesOf(target->str());
}

// Inflates with zlib's own one-shot call.
bool zlibUncompress(const std::string& stream, std::string& out, size_t size) {
    out.assign(size, 0);
    uLongf len = uLongf(size);
    int r = uncompress(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(stream.data()),
                       uLong(stream.size()));
    out.resize(len);
    return r == Z_OK;
}

std::string zlibCompress(const std::string& body) {
    uLongf len = compressBound(uLong(body.size()));
    std::string out(len, 0);
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(body.data()),
                        uLong(body.size()), Z_DEFAULT_COMPRESSION),
              Z_OK);
    out.resize(len);
    return out;
}

// Reads a whole body here in pieces of the given size; a read of -1 (corrupt
// data) is told apart from the end of the data.
struct ReadBack {
    std::string data;
    int32_t declared = -1;
    bool failed = false;
};

ReadBack readHere(const std::string& file, size_t piece = 777) {
    auto* source = new StringFile(stringOf(file));
    RefPtr<StringFile> hold(source);
    ReadBack r;
    auto* uf = new UncompressFile;
    RefPtr<UncompressFile> uh(uf);
    if (!uf->open(source, kBuffer)) {
        r.failed = true;
        return r;
    }
    r.declared = uf->size();
    std::string buf(piece, 0);
    for (;;) {
        int32_t got = uf->read(buf.data(), int32_t(piece));
        if (got < 0) r.failed = true;
        if (got <= 0) break;
        r.data.append(buf.data(), size_t(got));
    }
    return r;
}

TEST(CompressFile, EmptyBodyIsCountAndACompleteStream) {
    const std::string file = compressHere("");
    ASSERT_GT(file.size(), 4u);
    EXPECT_EQ(file.substr(0, 4), std::string(4, '\0'));
    std::string out;
    EXPECT_TRUE(zlibUncompress(file.substr(4), out, 16));
    EXPECT_EQ(out, "");
    ReadBack r = readHere(file);
    EXPECT_EQ(r.data, "");
    EXPECT_EQ(r.declared, 0);
}

TEST(CompressFile, BodyExpandsWithZlibAndReadsBackHere) {
    const std::string body = sampleBody(300000);
    const std::string file = compressHere(body, "<world>");
    EXPECT_EQ(file.substr(0, 7), "<world>");
    EXPECT_EQ(readLe32(file, 7), body.size());
    EXPECT_LT(file.size(), body.size());

    std::string out;
    ASSERT_TRUE(zlibUncompress(file.substr(11), out, body.size()));
    EXPECT_EQ(out, body);

    ReadBack r = readHere(file.substr(7));
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.declared, int32_t(body.size()));
    EXPECT_EQ(r.data, body);
}

TEST(CompressFile, StreamsReadAndWriteRecordsThroughBodies) {
    auto* target = new StringFile;
    RefPtr<StringFile> hold(target);
    {
        auto* cf = new CompressFile;
        ASSERT_TRUE(cf->open(target, kBuffer));
        BOStream out(cf, Stream::Attach::adopt);
        TagHeader("<world>", 52).write(out);
        for (int32_t i = 0; i < 20000; ++i) out << i << String("entity") << 0.5f;
        EXPECT_TRUE(out.good());
        EXPECT_EQ(cf->flush(), 0);
    }
    target->seek(0);
    auto* uf = new UncompressFile;
    ASSERT_TRUE(uf->open(target, kBuffer));
    BIStream in(uf, Stream::Attach::adopt);
    TagHeader h;
    h.read(in);
    EXPECT_EQ(h.tag, "<world>");
    EXPECT_EQ(h.version, 52);
    bool same = true;
    for (int32_t i = 0; i < 20000 && same; ++i) {
        int32_t v;
        String s;
        float f;
        in >> v >> s >> f;
        same = v == i && s == "entity" && f == 0.5f;
    }
    EXPECT_TRUE(same);
    EXPECT_TRUE(in.good());
    uint8_t past;
    in >> past;
    EXPECT_EQ(in.state(), Stream::eofBit | Stream::failBit);
}

TEST(UncompressFile, ReadsABodyMadeByZlib) {
    const std::string body = sampleBody(100000, 7);
    ReadBack r = readHere(le32(uint32_t(body.size())) + zlibCompress(body), 4096);
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.data, body);
}

TEST(UncompressFile, ConcatenatedStreamsReadAsOneBody) {
    const std::string a = sampleBody(5000, 2), b = sampleBody(7000, 3), c = "tail";
    const std::string file = le32(uint32_t(a.size() + b.size() + c.size())) + zlibCompress(a) + zlibCompress(b) +
                             zlibCompress(c);
    // One read spans both joins.
    auto* source = new StringFile(stringOf(file));
    RefPtr<StringFile> hold(source);
    auto* uf = new UncompressFile;
    RefPtr<UncompressFile> uh(uf);
    ASSERT_TRUE(uf->open(source, 1024));
    BIStream in(uf);
    std::string all(a.size() + b.size() + c.size(), 0);
    in.read(all.data(), int32_t(all.size()));
    EXPECT_TRUE(in.good());
    EXPECT_EQ(all, a + b + c);
    char more;
    in.read(&more, 1);
    EXPECT_EQ(in.state(), Stream::eofBit | Stream::failBit);

    // Bytes after the last stream of a complete body are not taken for more.
    ReadBack r = readHere(le32(uint32_t(a.size())) + zlibCompress(a) + "trailing record");
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.data, a);
}

TEST(UncompressFile, CorruptDataFailsWithoutCrashing) {
    const std::string body = sampleBody(50000, 4);
    const std::string good = compressHere(body);

    std::string flipped = good;
    for (size_t i = 200; i < 260; ++i) flipped[i] = char(~flipped[i]);
    ReadBack r = readHere(flipped);
    EXPECT_TRUE(r.failed);
    EXPECT_LT(r.data.size(), body.size());

    ReadBack header = readHere(le32(10) + "not zlib at all");
    EXPECT_TRUE(header.failed);
    EXPECT_EQ(header.data, "");

    // Data that ends before the count fails the read, so that a reader
    // never takes the cut for the end of the body.
    WarningCapture warnings;
    ReadBack truncated = readHere(good.substr(0, good.size() / 2));
    EXPECT_TRUE(truncated.failed);
    EXPECT_LT(truncated.data.size(), body.size());
    EXPECT_EQ(truncated.data, body.substr(0, truncated.data.size()));
    EXPECT_TRUE(warnings.saw("Compressed body ends after")) << warnings.text();
    EXPECT_TRUE(warnings.saw("of its 50000 bytes"));

    ReadBack noCount = readHere("ab");
    EXPECT_TRUE(noCount.failed);

    // A corrupt body stays failed; the reader never hangs on it.
    auto* source = new StringFile(stringOf(flipped));
    RefPtr<StringFile> hold(source);
    UncompressFile uf;
    ASSERT_TRUE(uf.open(source, kBuffer));
    std::string buf(body.size(), 0);
    EXPECT_EQ(uf.read(buf.data(), int32_t(buf.size())), -1);
    EXPECT_EQ(uf.read(buf.data(), 10), -1);
}

// Without its check value the stream never ends, and inflate may still hold
// the rest of a long match when the source runs dry: every piece size must
// get the same bytes out of it.
TEST(UncompressFile, PieceSizeNeverChangesWhatATruncatedBodyGives) {
    const std::string body = "abc" + std::string(5000, 'x');
    const std::string whole = compressHere(body);
    const std::string cut = whole.substr(0, whole.size() - 4);
    for (size_t piece : {1, 2, 3, 7, 777, 65536}) {
        ReadBack r = readHere(cut, piece);
        EXPECT_FALSE(r.failed) << piece;
        EXPECT_EQ(r.data, body) << "pieces of " << piece;
    }
}

TEST(UncompressFile, RandomDamageIsCaughtOrHarmless) {
    const std::string body = sampleBody(20000, 5);
    const std::string good = compressHere(body);
    std::mt19937 rng(11);
    int caught = 0;
    for (int round = 0; round < 300; ++round) {
        std::string bad = good;
        const int edits = 1 + int(rng() % 8);
        for (int e = 0; e < edits; ++e) bad[4 + rng() % (bad.size() - 4)] = char(rng());
        if (rng() % 3 == 0) bad.resize(4 + rng() % (bad.size() - 4));
        auto* source = new StringFile(stringOf(bad));
        RefPtr<StringFile> hold(source);
        UncompressFile uf;
        ASSERT_TRUE(uf.open(source, 1 + int32_t(rng() % kBuffer)));
        String all("stale");
        // A whole body is only ever the one written: zlib's checksum and the
        // count stand behind it.
        if (uf.readAll(all, 1u << 20)) {
            EXPECT_TRUE(bytesOf(all) == body) << "round " << round;
        } else {
            ++caught;
            EXPECT_EQ(all, "");
        }
    }
    EXPECT_GT(caught, 250);
}

// Our Adler-32 against zlib's: lengths around the vector step and the
// reduction run, unaligned starts, a running value carried in, and bytes of
// 255 that make the sums largest.
TEST(UncompressFile, Adler32MatchesZlib) {
    std::mt19937 rng(5);
    std::string random(40000, 0), high(40000, '\xff');
    for (char& c : random) c = char(rng());
    for (const std::string* bytes : {&random, &high})
        for (size_t n : {0, 1, 15, 16, 17, 255, 5551, 5552, 5553, 5568, 11104, 11105, 39990})
            for (size_t at : {0, 3})
                for (uint32_t seed : {1u, 0xfff0fff0u}) {
                    SCOPED_TRACE(testing::Message() << "n " << n << " at " << at << " seed " << seed);
                    const auto* p = reinterpret_cast<const uint8_t*>(bytes->data()) + at;
                    EXPECT_EQ(adler32Update(seed, p, n), uint32_t(adler32(seed, p, uInt(n))));
                }
}

// The check value closing each stream is verified here, not by zlib: a wrong
// byte in any of them fails the body, however the input pieces cut it.
TEST(UncompressFile, EveryCheckValueByteIsChecked) {
    const std::string a = sampleBody(3000, 8), b = sampleBody(2000, 9);
    const std::string first = zlibCompress(a), second = zlibCompress(b);
    const std::string good = le32(uint32_t(a.size() + b.size())) + first + second;
    auto readAllWith = [](const std::string& file, int32_t inputSize) {
        auto* source = new StringFile(stringOf(file));
        RefPtr<StringFile> hold(source);
        UncompressFile uf;
        EXPECT_TRUE(uf.open(source, inputSize));
        String all;
        return uf.readAll(all, 1u << 20) ? bytesOf(all) : std::string("failed");
    };
    for (int32_t inputSize : {1, 2, 3, 5, 7, 64, 1000, kBuffer}) {
        SCOPED_TRACE(testing::Message() << "input pieces of " << inputSize);
        EXPECT_EQ(readAllWith(good, inputSize), a + b);
        for (size_t end : {4 + first.size(), good.size()})
            for (size_t back = 1; back <= 4; ++back) {
                std::string bad = good;
                bad[end - back] = char(bad[end - back] ^ 0x10);
                EXPECT_EQ(readAllWith(bad, inputSize), "failed") << "byte " << end - back;
            }
    }
}

TEST(UncompressFile, ACountTheDataCannotHoldIsRefused) {
    const std::string body = sampleBody(3000, 6);
    const std::string z = zlibCompress(body);
    WarningCapture warnings;
    struct Case {
        uint32_t count;
        bool opens;
    } cases[] = {{0xFFFFFFF0u, false}, {0x7FFFFFFFu, false}, {uint32_t(z.size() * 1032 + 1024), true}, {3000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        warnings.clear();
        auto* source = new StringFile(stringOf(le32(c.count) + z));
        RefPtr<StringFile> hold(source);
        UncompressFile uf;
        EXPECT_EQ(uf.open(source, kBuffer), c.opens);
        EXPECT_EQ(warnings.saw("Compressed body declares " + std::to_string(c.count) + " bytes, more than its " +
                               std::to_string(z.size()) + " bytes of data can hold"),
                  !c.opens)
            << warnings.text();
    }
    // A source that cannot tell its size cannot bound the count; the data
    // still ends the read.
    auto* unsized = new DeclaredSizeFile(le32(0x7FFFFFFFu) + z, -1);
    RefPtr<DeclaredSizeFile> holdUnsized(unsized);
    UncompressFile uf;
    ASSERT_TRUE(uf.open(unsized, kBuffer));
    String all("stale");
    EXPECT_FALSE(uf.readAll(all, 0xFFFFFFFFu));
    EXPECT_EQ(all, "");
}

TEST(UncompressFile, ReadAllIsBoundedByDataNotByTheCount) {
    const std::string body = sampleBody(3000, 6);
    String all("stale");
    UncompressFile uf;

    auto* honest = new StringFile(stringOf(le32(3000) + zlibCompress(body)));
    RefPtr<StringFile> hold2(honest);
    ASSERT_TRUE(uf.open(honest, kBuffer));
    EXPECT_FALSE(uf.readAll(all, 2999));  // longer than the caller allows
    EXPECT_EQ(all, "");
    EXPECT_TRUE(uf.reset());
    EXPECT_TRUE(uf.readAll(all, 3000));
    EXPECT_TRUE(bytesOf(all) == body);
}

TEST(UncompressFile, ReadAllWantsTheWholeDeclaredBody) {
    const std::string body = sampleBody(30000, 12);
    const std::string z = zlibCompress(body);
    struct Case {
        std::string file;
        bool ok;
    } cases[] = {
        {le32(30000) + z, true},
        {le32(30000) + z.substr(0, z.size() - 1), false},  // cut inside the checksum
        {le32(30000) + z.substr(0, z.size() / 2), false},  // cut in the data
        {le32(30001) + z, false},                          // count larger than the data
        {le32(29999) + z, false},                          // count smaller than the data
    };
    for (const Case& c : cases) {
        auto* source = new StringFile(stringOf(c.file));
        RefPtr<StringFile> hold(source);
        UncompressFile uf;
        ASSERT_TRUE(uf.open(source, kBuffer));
        String all;
        EXPECT_EQ(uf.readAll(all, 1u << 20), c.ok);
        EXPECT_TRUE(bytesOf(all) == (c.ok ? body : ""));
    }
}

TEST(UncompressFile, SeeksRestartOrSkip) {
    const std::string body = sampleBody(200000, 8);
    auto* source = new StringFile(stringOf("HDR" + compressHere(body)));
    RefPtr<StringFile> hold(source);
    source->seek(3);
    UncompressFile uf;
    ASSERT_TRUE(uf.open(source, 4096));
    char buf[16];
    EXPECT_EQ(uf.seek(150000), 150000);
    EXPECT_EQ(uf.read(buf, 16), 16);
    EXPECT_EQ(std::string(buf, 16), body.substr(150000, 16));
    EXPECT_EQ(uf.seek(10), 10);  // backwards: from the body start again
    EXPECT_EQ(uf.tell(), 10);
    EXPECT_EQ(uf.read(buf, 16), 16);
    EXPECT_EQ(std::string(buf, 16), body.substr(10, 16));
    EXPECT_EQ(uf.seek(500000), 200000);  // past the end: what could be produced
    EXPECT_EQ(uf.seek(-1), -1);
    EXPECT_TRUE(uf.reset());
    EXPECT_EQ(uf.read(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), body.substr(0, 4));
    EXPECT_EQ(uf.write(buf, 1), -1);
    EXPECT_EQ(uf.flush(), 0);
}

// Small reads come from bytes inflated ahead: fields, seeks inside and
// outside of what is held, and large reads past it must all land on the
// body's own bytes.
TEST(UncompressFile, FieldReadsAndSeeksThroughTheReadAheadAgree) {
    const std::string body = sampleBody(300000, 9);
    auto* source = new StringFile(stringOf(compressHere(body)));
    RefPtr<StringFile> hold(source);
    auto* uf = new UncompressFile;
    RefPtr<UncompressFile> uh(uf);
    ASSERT_TRUE(uf->open(source, 1000));
    BIStream in(uf);
    for (size_t at = 0; at < 100000; at += 4) {
        uint32_t v = 0;
        in >> v;
        ASSERT_EQ(v, readLe32(body, at)) << at;
    }
    // A character looked at ahead comes before the held bytes.
    EXPECT_EQ(in.peek(), int32_t(uint8_t(body[100000])));
    uint32_t v = 0;
    in >> v;
    EXPECT_EQ(v, readLe32(body, 100000));
    struct Step {
        int32_t seek, read;
    } steps[] = {
        {99990, 8},      // back, inside what is held
        {70000, 16},     // back, before it: from the start again
        {70100, 200000}, // forward inside, then a read larger than the buffer
        {299000, 5000},  // a read that meets the end
        {1, 3},
    };
    std::string buf;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.seek);
        ASSERT_EQ(uf->seek(s.seek), s.seek);
        buf.assign(size_t(s.read), 0);
        const int32_t want = int32_t(std::min<size_t>(size_t(s.read), body.size() - size_t(s.seek)));
        ASSERT_EQ(uf->read(buf.data(), s.read), want);
        EXPECT_EQ(buf.substr(0, size_t(want)), body.substr(size_t(s.seek), size_t(want)));
        EXPECT_EQ(uf->tell(), s.seek + want);
    }
}

// Damage past the bytes asked for does not fail a read that stops before
// it, though the buffer has inflated up to it; reads that reach it fail.
// Here a good stream is followed, behind one count, by bytes that are no
// stream at all.
TEST(UncompressFile, BytesBeforeDamageServeAndTheDamageFails) {
    const std::string good = sampleBody(1000, 10);
    const std::string file = le32(3000) + zlibCompress(good) + "\x13not a stream at all";
    auto* source = new StringFile(stringOf(file));
    RefPtr<StringFile> hold(source);
    UncompressFile uf;
    ASSERT_TRUE(uf.open(source, kBuffer));
    char buf[100];
    std::string all;
    int32_t got = 0;
    while ((got = uf.read(buf, 100)) == 100) all.append(buf, 100);
    EXPECT_EQ(got, -1);
    EXPECT_EQ(all, good);
    EXPECT_EQ(uf.read(buf, 1), -1);
    // Backwards inside what was inflated, the good bytes read as before.
    EXPECT_EQ(uf.seek(8), 8);
    ASSERT_EQ(uf.read(buf, 8), 8);
    EXPECT_EQ(std::string(buf, 8), good.substr(8, 8));
}

TEST(CompressFile, SeekPadsForwardOnly) {
    auto* target = new StringFile;
    RefPtr<StringFile> hold(target);
    auto* cf = new CompressFile;
    RefPtr<CompressFile> ch(cf);
    ASSERT_TRUE(cf->open(target, 16));  // a small buffer makes the pieces show
    cf->write("ab", 2);
    EXPECT_EQ(cf->seek(cf->tell() + 10), 12);
    EXPECT_EQ(cf->seek(11), -1);
    EXPECT_EQ(cf->seekCur(3), 15);
    cf->write("z", 1);
    EXPECT_EQ(cf->size(), 16);
    char c;
    EXPECT_EQ(cf->read(&c, 1), -1);
    EXPECT_EQ(cf->close(), 0);
    std::string out;
    ASSERT_TRUE(zlibUncompress(bytesOf(target->str()).substr(4), out, 16));
    EXPECT_EQ(out, std::string("ab") + std::string(13, '\0') + "z");
}

TEST(CompressFile, FlushFinishesTheBody) {
    auto* target = new StringFile;
    RefPtr<StringFile> hold(target);
    auto* cf = new CompressFile;
    RefPtr<CompressFile> ch(cf);
    ASSERT_TRUE(cf->open(target, kBuffer));
    EXPECT_EQ(cf->write("payload", 7), 7);
    EXPECT_EQ(cf->flush(), 0);
    const String once = target->str();
    EXPECT_EQ(cf->write("more", 4), -1);  // the stream is finished
    EXPECT_EQ(cf->flush(), 0);           // adds nothing, patches the same count
    EXPECT_EQ(target->str(), once);
    EXPECT_EQ(readLe32(bytesOf(once), 0), 7u);
    EXPECT_EQ(target->tell(), int32_t(once.length()));  // back at the end
}

TEST(CompressFile, AFullTargetIsNeverASuccess) {
    const std::string body = sampleBody(400000, 9);
    // Refused while writing: the write comes up short, flush and close fail.
    {
        auto* target = new RecordingFile(20000);
        RefPtr<RecordingFile> hold(target);
        auto* cf = new CompressFile;
        RefPtr<CompressFile> ch(cf);
        ASSERT_TRUE(cf->open(target, 4096));
        BOStream out(cf);
        out.write(body.data(), int32_t(body.size()));
        EXPECT_EQ(out.state(), Stream::failBit | Stream::badBit);
        EXPECT_EQ(cf->write("x", 1), -1);
        EXPECT_EQ(cf->flush(), -1);
        EXPECT_EQ(cf->close(), -1);
    }
    // Refused only at the final flush, behind a buffered file: still reported.
    {
        auto* disk = new RecordingFile(100);
        RefPtr<RecordingFile> dh(disk);
        auto* buffered = new BufferedFile;
        ASSERT_TRUE(buffered->open(disk, 4096));
        RefPtr<BufferedFile> bh(buffered);
        auto* cf = new CompressFile;
        RefPtr<CompressFile> ch(cf);
        ASSERT_TRUE(cf->open(buffered, kBuffer));
        EXPECT_EQ(cf->write(body.data(), 2000), 2000);
        EXPECT_EQ(cf->close(), -1);
    }
    {
        auto* disk = new RecordingFile(3);
        RefPtr<RecordingFile> dh(disk);
        EXPECT_FALSE(writeCompressedBody(disk, "abc", 3));  // not even the count fits
        auto* roomy = new RecordingFile;
        RefPtr<RecordingFile> rh(roomy);
        EXPECT_TRUE(writeCompressedBody(roomy, body.data(), int32_t(body.size())));
        ReadBack r = readHere(roomy->data);
        EXPECT_EQ(r.data, body);
    }
}

TEST(CompressFile, OpenFailures) {
    CompressFile cf;
    EXPECT_FALSE(cf.open(nullptr, kBuffer));
    auto* target = new StringFile;
    RefPtr<StringFile> hold(target);
    EXPECT_FALSE(cf.open(target, 0));
    EXPECT_EQ(target->refCount(), 1);
    EXPECT_EQ(cf.write("a", 1), -1);
    EXPECT_EQ(cf.flush(), -1);
    EXPECT_EQ(cf.close(), 0);
    UncompressFile uf;
    EXPECT_FALSE(uf.open(nullptr, kBuffer));
    char c;
    EXPECT_EQ(uf.read(&c, 1), -1);
    EXPECT_EQ(uf.seek(0), -1);
    EXPECT_EQ(cf.className(), "CompressFile");
    EXPECT_EQ(uf.className(), "UncompressFile");
}

}  // namespace
