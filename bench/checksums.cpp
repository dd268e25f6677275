// The cost of the checksum option: entityChecksums of a World of 500 real
// actors against one tick of that same World, in alternating rounds. Goal:
// the checksums of a batch frame cost under 10% of a tick.
//
// The actors walk lanes across an open floor (think, sequence step, path
// following with its draws and blocking searches), so the tick is a tick of
// actors and the checksums are their sync records: a World of actors that
// only draw a number (the tick benchmark's) ticks in a few microseconds and
// makes any per-entity cost look huge. Further members tell where the
// time goes: the sync records written to a stream that keeps nothing and
// the old checksum of the same bytes (the road the checksums took before
// they were summed from the fields), and the new sums over those bytes in
// one piece per actor (the floor of the arithmetic, with no fields), and
// only reading those bytes (the floor of any checksum of these records).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/walker_scene.h"
#include "model/entity/actor/actor.h"
#include "model/net/client.h"
#include "model/net/recording.h"
#include "model/world/world.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/checksum_file.h"
#include "morvane/file/field_checksum.h"
#include "morvane/file/string_file.h"

namespace bench_checksums {

using bench::walkerCount;
using Scene = bench::WalkerScene;

Scene& scene() {
    static Scene s("checksums");
    return s;
}

void worldTick(benchmark::State& state) {
    Scene& s = scene();
    const int32_t before = s.world.tick;
    for (auto _ : state) {
        s.restartAfterWalk(state);
        s.world.frame(s.world.lastRealMs, &s.client, nullptr);
        ++s.ticks;
    }
    if (s.world.tick == before) state.SkipWithError("no tick ran");
}

void checksums(benchmark::State& state) {
    Scene& s = scene();
    std::vector<uint32_t> sums;
    for (auto _ : state) {
        sums.clear();
        s.world.entityChecksums(sums);
        benchmark::DoNotOptimize(sums.data());
    }
    if (sums.size() < size_t(walkerCount)) state.SkipWithError("too few checksums");
    state.counters["entities"] = double(sums.size());
}

// A tick as every game runs it: one in Client::recordedChecksumInterval
// (a batch frame every tick, the most there can be) also sums the
// checksums and keeps them in a recording, as the replay of every game does.
void tickRecordingChecksums(benchmark::State& state) {
    Scene& s = scene();
    Recording recording;
    uint32_t since = 0;
    const int32_t before = s.world.tick;
    for (auto _ : state) {
        s.restartAfterWalk(state);
        s.world.frame(s.world.lastRealMs, &s.client, nullptr);
        ++s.ticks;
        if (++since < Client::recordedChecksumInterval) continue;
        since = 0;
        ChecksumFrame frame;
        frame.frame = uint32_t(s.world.tick);
        s.world.entityChecksums(frame.checksums);
        recording.addChecksums(frame);
    }
    if (s.world.tick == before) state.SkipWithError("no tick ran");
    state.counters["frames"] = double(recording.checksumFrames.size());
}

// A file that takes every byte and keeps none.
class Sink : public File {
public:
    String className() const override { return String("Sink"); }
    int32_t read(void*, int32_t) override { return -1; }
    int32_t write(const void*, int32_t count) override { return count; }
    int32_t size() override { return 0; }
    int32_t tell() override { return 0; }
};

// The sync records alone, written to the sink.
void syncRecords(benchmark::State& state) {
    Scene& s = scene();
    RefPtr<Sink> sink(new Sink);
    BOStream out(sink.get());
    for (auto _ : state)
        for (Actor* a : s.actors) benchmark::DoNotOptimize(a->writeSyncState(out));
}

// The actors' sync records as one run of bytes, and where each record ends
// in it (when asked): the bytes the floor lines below read.
std::string recordBytes(Scene& s, std::vector<size_t>* ends = nullptr) {
    auto* file = new StringFile;
    {
        BOStream out(file, Stream::Attach::share);
        for (Actor* a : s.actors) {
            a->writeSyncState(out);
            if (ends) ends->push_back(size_t(file->str().length()));
        }
    }
    std::string bytes(file->str().data(), file->str().length());
    file->release();
    return bytes;
}

// The checksum alone, over the same bytes in one piece.
void checksumOfBytes(benchmark::State& state) {
    const std::string bytes = recordBytes(scene());
    RefPtr<ChecksumFile> sums(new ChecksumFile);
    for (auto _ : state) {
        sums->setSeed(0);
        sums->write(bytes.data(), int32_t(bytes.size()));
        benchmark::DoNotOptimize(sums->value());
    }
    state.counters["bytes"] = double(bytes.size());
}

// The new sums over the same bytes, record by record from one buffer: what
// the checksums cost with no field handling at all (reading 2.3 KB an actor
// and four vector additions per 16 bytes).
void fieldChecksumOfBytes(benchmark::State& state) {
    std::vector<size_t> ends;
    const std::string bytes = recordBytes(scene(), &ends);
    FieldChecksum sum;
    for (auto _ : state) {
        size_t begin = 0;
        for (size_t end : ends) {
            sum.reset();
            sum.write(bytes.data() + begin, int32_t(end - begin));
            benchmark::DoNotOptimize(sum.value());
            begin = end;
        }
    }
}

// Reading those bytes and nothing else (16 at a time, folded by XOR): the
// floor of any checksum of the records as they are.
void readBytes(benchmark::State& state) {
    const std::string bytes = recordBytes(scene());
    for (auto _ : state) {
        uint64_t fold[2] = {0, 0};
        for (size_t i = 0; i + 16 <= bytes.size(); i += 16) {
            uint64_t v[2];
            std::memcpy(v, bytes.data() + i, 16);
            fold[0] ^= v[0];
            fold[1] ^= v[1];
        }
        benchmark::DoNotOptimize(fold);
    }
}

}  // namespace bench_checksums

ZEM_BENCH_PROGRAM(checksums)(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"worldTick", worldTick},
                                                {"tickRecordingChecksums", tickRecordingChecksums},
                                                {"checksums", checksums},
                                                {"syncRecords", syncRecords},
                                                {"checksumOfBytes", checksumOfBytes},
                                                {"fieldChecksumOfBytes", fieldChecksumOfBytes},
                                                {"readBytes", readBytes}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        const auto t = bench::median(times, "checksums");
        if (!t) return;
        std::printf("Checksums: %.1f us for %d walking actors", *t * 1e6, walkerCount);
        if (const auto r = bench::ratio(times, "checksums", "worldTick"))
            std::printf(", %.1f%% of a tick (goal: < 10%%)", *r * 100.0);
        std::printf("\n");
        // Every game records the checksums of one batch frame in
        // Client::recordedChecksumInterval: their share of a tick at most (a
        // batch frame every tick) is that part of the above; measured, the
        // ticks that also record them.
        if (const auto r = bench::ratio(times, "checksums", "worldTick"))
            std::printf("Recorded in every game, one frame in %u: %.2f%% of a tick (goal: < 2%%)",
                        unsigned(Client::recordedChecksumInterval), *r * 100.0 / Client::recordedChecksumInterval);
        if (const auto r = bench::ratio(times, "tickRecordingChecksums", "worldTick"))
            std::printf("; measured, such ticks take %.1f%% of a plain tick", *r * 100.0);
        std::printf("\n");
        const auto tick = bench::median(times, "worldTick"), records = bench::median(times, "syncRecords"),
                   crc = bench::median(times, "checksumOfBytes"), lanes = bench::median(times, "fieldChecksumOfBytes");
        if (tick && records && crc)
            std::printf("Tick %.1f us; through a stream, the sync records %.1f us and the checksum of their bytes %.1f us\n",
                        *tick * 1e6, *records * 1e6, *crc * 1e6);
        if (tick && lanes)
            std::printf("The actors' record bytes alone, summed in one piece each: %.1f us, %.1f%% of a tick\n",
                        *lanes * 1e6, *lanes / *tick * 100.0);
        if (const auto read = bench::median(times, "readBytes"); tick && read)
            std::printf("Only reading those bytes: %.1f us, %.1f%% of a tick\n", *read * 1e6, *read / *tick * 100.0);
    });
}
