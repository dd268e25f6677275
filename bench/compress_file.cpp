// A 16 MiB compressed body written through BOStream + CompressFile and read
// through BIStream + UncompressFile, against zlib called directly on the same
// bytes with the same settings. Then a 10 MiB body read the way loaders read
// one, as 4-byte fields through a BIStream and whole through readAll, each
// against zlib's one-call uncompress of the same body. Prints (ours / zlib).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "bench/bench_util.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/compress_file.h"
#include "morvane/file/ram_file.h"

namespace bench_compress_file {

constexpr size_t kBodySize = 16u << 20;
// 16 MiB is exactly 256 such pieces. The piecewise loops below rely on this, as they move a full
// kPiece each time and would run past the end of a body that is not a multiple of it.
constexpr int32_t kPiece = 65536;  // what the body writers hand the stream at a time

// Record-like bytes: repeated words and numbers with noise, roughly as
// compressible as a saved world.
const std::vector<uint8_t>& body() {
    // Made once and shared, so every benchmark works on identical bytes.
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> d;
        d.reserve(kBodySize);
        // The standard fixes the output of mt19937 for a given seed, so the body is the same in
        // every run and on every platform.
        std::mt19937 rng(3);
        static const char* words[] = {"actor", "region", "<tile>", "door", "container", "trigger", "\x01\x00\x00\x00"};
        while (d.size() < kBodySize) {
            uint32_t r = rng();
            // A third of the draws add four noise bytes, the others a word. A draw of 9 gives
            // noise; 13 leaves 1 by 3 and 6 by 7, so it adds the last word.
            if (r % 3 == 0) {
                for (int i = 0; i < 4; ++i) d.push_back(uint8_t(rng()));
            } else {
                const char* w = words[r % 7];
                // The last word contains zero bytes, so measuring it as a string would give 1; its
                // length of 4 is stated instead.
                d.insert(d.end(), w, w + (r % 7 == 6 ? 4 : std::char_traits<char>::length(w)));
            }
        }
        // The last append can overshoot by up to 8 bytes ("container" with one byte to go), so the
        // surplus is cut off.
        d.resize(kBodySize);
        return d;
    }();
    return data;
}

// The first `size` bytes of body() as CompressFile writes them: count, then
// the zlib stream.
std::vector<uint8_t> compress(size_t size) {
    // Room for the worst case of zlib's output, plus 4 bytes for the count in front of it.
    std::vector<uint8_t> out(compressBound(uLong(size)) + 4);
    auto* target = new RamFile;
    target->openWritable(out.data(), int32_t(out.size()));
    writeCompressedBody(target, body().data(), int32_t(size));
    // The file writes into out's own memory, so out must keep its size until the body is written;
    // only then is it cut to the length reached.
    out.resize(size_t(target->tell()));
    target->release();
    return out;
}

// The reading benchmarks fetch this before their loops, so the compression is not part of their
// times.
const std::vector<uint8_t>& compressedBody() {
    static const std::vector<uint8_t> data = compress(kBodySize);
    return data;
}

void zlibWrite(benchmark::State& state) {
    const auto& in = body();
    std::vector<uint8_t> out(compressBound(uLong(kBodySize)));
    for (auto _ : state) {
        z_stream z{};
        // 15 window bits ask for the zlib header and trailer, not raw deflate data.
        deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
        z.next_in = const_cast<Bytef*>(in.data());
        z.avail_in = uInt(in.size());
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        // A single call with Z_FINISH returns Z_STREAM_END only if the whole output fits, which
        // the compressBound size of out provides for.
        if (deflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("deflate");
        benchmark::DoNotOptimize(z.total_out);
        deflateEnd(&z);
    }
    // Counts uncompressed bytes, as the other benchmarks here do for their bodies, so the rates of
    // each pair compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBodySize));
}

void compressFileWrite(benchmark::State& state) {
    const auto& in = body();
    std::vector<uint8_t> out(compressBound(uLong(kBodySize)) + 4);
    for (auto _ : state) {
        auto* target = new RamFile;
        target->openWritable(out.data(), int32_t(out.size()));
        auto* cf = new CompressFile;
        cf->open(target, UncompressFile::bodyBufferSize);
        {
            // Shared and not adopted: cf has to outlive the stream, because close() is called on
            // it after this block and its result is checked.
            BOStream s(cf, Stream::Attach::share);
            for (size_t at = 0; at < in.size(); at += kPiece) s.write(in.data() + at, kPiece);
            if (!s.good()) state.SkipWithError("write");
        }
        // Closing is inside the timed loop, as Z_FINISH is on the zlib side, so both pay for
        // ending the stream.
        if (cf->close() != 0) state.SkipWithError("close");
        cf->release();
        target->release();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBodySize));
}

void zlibRead(benchmark::State& state) {
    const auto& in = compressedBody();
    std::vector<uint8_t> out(kBodySize);
    for (auto _ : state) {
        z_stream z{};
        inflateInit2(&z, 15);
        // Skips the 4-byte count that stands before the zlib stream; zlib would reject it as a
        // header.
        z.next_in = const_cast<Bytef*>(in.data() + 4);
        z.avail_in = uInt(in.size() - 4);
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        if (inflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate");
        benchmark::DoNotOptimize(out.data());
        inflateEnd(&z);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBodySize));
}

void uncompressFileRead(benchmark::State& state) {
    const auto& in = compressedBody();
    std::vector<uint8_t> out(kBodySize);
    for (auto _ : state) {
        auto* source = new RamFile;
        source->open(in.data(), int32_t(in.size()));
        auto* uf = new UncompressFile;
        uf->open(source, UncompressFile::bodyBufferSize);
        // uf holds the source from open() on, so the local reference can go at once. The stream in
        // turn adopts uf, which is why uf has no release() here.
        source->release();
        BIStream s(uf, Stream::Attach::adopt);
        for (size_t at = 0; at < out.size(); at += kPiece) s.read(out.data() + at, kPiece);
        if (!s.good()) state.SkipWithError("read");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBodySize));
}

// The 10 MiB body of the field reads: the first kFieldBody bytes of body().
constexpr size_t kFieldBody = 10u << 20;

// A zlib stream of its own, since the front part of compressedBody() would lack the end of its
// stream and uncompress would fail on it.
const std::vector<uint8_t>& fieldBody() {
    static const std::vector<uint8_t> data = compress(kFieldBody);
    return data;
}

void zlibUncompress(benchmark::State& state) {
    const auto& in = fieldBody();
    std::vector<uint8_t> out(kFieldBody);
    for (auto _ : state) {
        // Goes in as the room in out and comes back as the bytes written, so it must be set again
        // for each call.
        uLongf length = uLongf(out.size());
        // Z_OK alone would also accept a shorter body, so the length is compared too.
        if (uncompress(out.data(), &length, in.data() + 4, uLong(in.size() - 4)) != Z_OK || length != kFieldBody)
            state.SkipWithError("uncompress");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFieldBody));
}

void fieldReads(benchmark::State& state) {
    const auto& in = fieldBody();
    for (auto _ : state) {
        auto* source = new RamFile;
        source->open(in.data(), int32_t(in.size()));
        auto* uf = new UncompressFile;
        uf->open(source, UncompressFile::bodyBufferSize);
        source->release();
        BIStream s(uf, Stream::Attach::adopt);
        uint32_t sum = 0, field = 0;
        // 10 MiB in steps of 4 makes 2,621,440 extractions per iteration, so the cost of a single
        // >> dominates this benchmark. The sum may wrap, which is defined for unsigned numbers; it
        // only keeps the reads in use.
        for (size_t at = 0; at < kFieldBody; at += 4) {
            s >> field;
            sum += field;
        }
        // Checked once after the loop, so the check adds nothing to the cost of a field.
        if (!s.good()) state.SkipWithError("read");
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFieldBody));
}

void readAll(benchmark::State& state) {
    const auto& in = fieldBody();
    for (auto _ : state) {
        auto* source = new RamFile;
        source->open(in.data(), int32_t(in.size()));
        auto* uf = new UncompressFile;
        uf->open(source, UncompressFile::bodyBufferSize);
        source->release();
        // A new String per iteration, so its allocation is part of the time, while zlibUncompress
        // fills one buffer made before its loop.
        String all;
        if (!uf->readAll(all, uint32_t(kFieldBody)) || all.length() != kFieldBody) state.SkipWithError("readAll");
        benchmark::DoNotOptimize(all.c_str());
        // No stream adopts uf here, so it is released by hand.
        uf->release();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFieldBody));
}

}  // namespace bench_compress_file

ZEM_BENCH_PROGRAM(compress_file)(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"compressFileWrite", compressFileWrite, benchmark::kMillisecond, 1.0},
                                                {"zlibWrite", zlibWrite, benchmark::kMillisecond, 1.0},
                                                {"uncompressFileRead", uncompressFileRead, benchmark::kMillisecond, 0.5},
                                                {"zlibRead", zlibRead, benchmark::kMillisecond, 0.5},
                                                {"fieldReads", fieldReads, benchmark::kMillisecond, 0.5},
                                                {"zlibUncompress", zlibUncompress, benchmark::kMillisecond, 0.5},
                                                {"readAll", readAll, benchmark::kMillisecond, 0.5}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        // The names must match those in members above, as the times are looked up by them.
        // zlibUncompress is the base of two rows. Each ratio is ours over zlib: 21 ms against 20
        // ms prints 1.050x.
        for (const auto& [what, ours, base] : {std::tuple{"write", "compressFileWrite", "zlibWrite"},
                                               std::tuple{"read", "uncompressFileRead", "zlibRead"},
                                               std::tuple{"4-byte fields", "fieldReads", "zlibUncompress"},
                                               std::tuple{"readAll", "readAll", "zlibUncompress"}})
            if (auto r = bench::ratio(times, ours, base))
                std::printf("%s: CompressFile/UncompressFile vs zlib direct = %.3fx\n", what, *r);
    });
}
