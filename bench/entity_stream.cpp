// 5,000 "<esh>" records of a 25-field schema shaped like an entity's (texts,
// integers, floats, four five-float colour layers, a frame, a nested record)
// written into one stream and read back, against copying the same bytes
// through the binary streams record by record. Prints the time per record
// and the ratio to the copy; the goal is 5,000 records read in under 25 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/record_copy.h"
#include "model/entity/estream.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"

namespace bench_entity_stream {

// Times the entity stream's binary format on records that need no World. A record describes itself
// once, in stream(), and EntityStream::writeBinary and readBinary both work through that
// description. corpus() fills the records with varied values on its first call, writes them once
// and keeps the records, their bytes and the end of each. writeRecords must reproduce those bytes,
// readRecords must bring back the last record's name, and copyRecords moves the same bytes with no
// schema at all.
constexpr int kRecords = 5000;

// The nested record. Names and values are paired by index, so both arrays must keep the same
// length and order. The default passed for each field is 5, while the values themselves start at
// 0.
struct Stats : EntityStreamStruct {
    int32_t values[8] = {};
    void stream(EntityStream& s) override {
        static const char* names[8] = {"strength", "perception", "endurance", "charisma",
                                       "intelligence", "agility", "luck", "hitPoints"};
        for (int i = 0; i < 8; ++i) s.field(names[i], &values[i], 5, KindInt, ClassField | InstanceField);
    }
};

// The entity-like record: 24 fields and a nested record.
struct EntityLike : EntityStreamStruct {
    // The starting values of these members agree with the defaults that stream() passes ("Object",
    // "default", 66, 1.0), so change them in both places.
    String displayName = "Object", internalName, tagName, entPath, sprite, sequence = "default";
    Matrix3 frame;
    Rect imageRect;
    bool bound = false;
    int32_t playerIndex = 0, sequenceFrame = 0, sequenceDelay = 66, animationFrame = 0, animationRotation = 0;
    ColourLayer layers[4];
    float nextThink = 0.0f, scale = 1.0f;
    int32_t thinkLo = 0, thinkHi = 0;
    EntityHandle attached, trap;
    Stats stats;

    // The one description of the record for both directions: each call passes a field's name,
    // address and default, so a field added here is written and read alike.
    void stream(EntityStream& s) override {
        s.fieldText("Display Name", &displayName, "Object", ClassField | InstanceField);
        s.fieldText("Internal Name", &internalName, "", 0);
        s.fieldText("Tag Name", &tagName, "", InstanceField);
        s.fieldString("EntPath", &entPath, "", KindEntityFile, {}, 0, 0);
        s.fieldString("Sprite", &sprite, "", KindSprite, {}, 0, ClassField);
        s.fieldText("Sequence", &sequence, "default", 0);
        s.fieldFrame("frame", &frame, Matrix3(), 0);
        s.fieldRect("ImageRect", &imageRect, Rect(), 0);
        s.field("bound", &bound, false, KindBool, 0);
        s.field("Player Index", &playerIndex, 0, KindInt, InstanceField | ClassField);
        s.field("sequenceFrame", &sequenceFrame, 0, KindInt, 0);
        s.field("sequenceDelay", &sequenceDelay, 66, KindInt, 0);
        s.field("animationFrame", &animationFrame, 0, KindInt, 0);
        s.field("animationRotation", &animationRotation, 0, KindInt, 0);
        static const char* layerNames[4] = {"Base", "Skin", "Hair", "Team"};
        // Each layer is a field of its own, named by its place in layerNames, and not part of one
        // array field.
        for (int i = 0; i < 4; ++i) s.fieldColourLayer(layerNames[i], &layers[i], ColourLayer(), ClassField);
        s.field("Next Engine Think", &nextThink, 0.0f, KindFloat, 0);
        s.field("NextGameThinkLo", &thinkLo, 0, KindInt, 0);
        s.field("NextGameThinkHi", &thinkHi, 0, KindInt, 0);
        s.fieldEntityLink("Attached", &attached, false);
        s.fieldEntityLink("Trap", &trap, false);
        s.field("Scale", &scale, 1.0f, KindFloat, ClassField);
        s.fieldStruct("Stats", &stats, false);
    }

    // Fills the record from its number alone, so the corpus is the same in every run.
    // sequenceDelay, scale, thinkHi and trap are left at their defaults, which gives the schema
    // both changed and unchanged fields to handle.
    void vary(int i) {
        displayName.format("Guard %d", i);
        internalName.format("guard_%d", i % 37);
        tagName.format("squad%d_member", i % 6);
        entPath = "entities/actors/guard.ent";
        sprite = "sprites/actors/human_male";
        sequence = i % 3 ? "walk" : "default";
        // Rows of 200: record 4999 gets x = 199 * 1.5 = 298.5 and z = 24 * 2.25 = 54.
        frame.setIdentity(Vec3(float(i % 200) * 1.5f, 0.0f, float(i / 200) * 2.25f));
        imageRect = Rect{-24, -80, 24, 8};
        bound = true;
        playerIndex = i % 4;
        sequenceFrame = i % 11;
        animationFrame = i % 7;
        animationRotation = i % 8;
        for (int l = 0; l < 4; ++l) layers[l] = ColourLayer{0.5f + 0.01f * float(l), 0.75f, float(i % 10) * 0.1f, 0.0f, 0.25f};
        nextThink = float(i) * 0.07f;
        thinkLo = i * 1000;
        // The handle is made up from the record number, as no entities exist here. Both halves fit
        // 16 bits, since the largest is 5000.
        attached = EntityHandle(uint16_t(i), uint16_t(i + 1));
        // Eight digits in a row, wrapping at 10: record 7 gets 7, 8, 9, 0, 1, 2, 3, 4.
        for (int v = 0; v < 8; ++v) stats.values[v] = (i + v) % 10;
    }
};

// The records stay beside their bytes because writeRecords needs them as its source and
// readRecords as its reference.
struct Corpus {
    std::vector<EntityLike> records = std::vector<EntityLike>(kRecords);
    std::string bytes;
    std::vector<int32_t> ends;  // where each record ends
};

// The local static is built once, on the first call. The program makes that call in its first
// printf, before the rounds start.
const Corpus& corpus() {
    static const Corpus c = [] {
        Corpus c;
        auto* file = new StringFile;
        {
            // The stream has its own block, so it ends before the bytes are taken and the file is
            // released.
            BOStream out(file);
            for (int i = 0; i < kRecords; ++i) {
                c.records[size_t(i)].vary(i);
                EntityStream::writeBinary(c.records[size_t(i)], out, false);
                c.ends.push_back(out.tell());
            }
        }
        // Pointer and length are passed together because binary records can contain zero bytes,
        // which would end a C string.
        c.bytes.assign(file->str().data(), file->str().length());
        file->release();
        return c;
    }();
    return c;
}

// Both sides write into memory that is already there: growing a file's
// memory costs the same page faults whatever is written into it.
void writeRecords(benchmark::State& state) {
    Corpus& c = const_cast<Corpus&>(corpus());
    // Exactly the corpus size, allocated once outside the timed loop. Each round opens a new file
    // over it and starts again at the front.
    std::vector<char> target(c.bytes.size());
    for (auto _ : state) {
        auto* file = new RamFile;
        file->openWritable(target.data(), int32_t(target.size()));
        BOStream out(file, Stream::Attach::adopt);
        for (EntityLike& r : c.records)
            if (!EntityStream::writeBinary(r, out, false)) state.SkipWithError("write failed");
    }
    // Compared once after the loop, so the check costs no measured time and covers what the last
    // round left.
    if (std::string(target.data(), target.size()) != c.bytes) state.SkipWithError("written bytes differ");
}

// The records to read into are made once and reused, so their construction is not timed and later
// rounds read over the values of the round before.
void readRecords(benchmark::State& state) {
    const Corpus& c = corpus();
    std::vector<EntityLike> read(kRecords);
    for (auto _ : state) {
        auto* file = new RamFile;
        file->open(c.bytes.data(), int32_t(c.bytes.size()));
        BIStream in(file, Stream::Attach::adopt);
        for (EntityLike& r : read)
            if (!EntityStream::readBinary(r, in, false)) state.SkipWithError("read failed");
        // Keeps the compiler from treating the results as unused and dropping work.
        benchmark::DoNotOptimize(read.data());
    }
    // A record that was never filled would still be called "Object", while the last one of the
    // corpus is "Guard 4999".
    if (read.back().displayName != c.records.back().displayName) state.SkipWithError("read values differ");
}

// The baseline: the same bytes, record by record, out of one binary stream
// and into another.
void copyRecords(benchmark::State& state) {
    const auto& c = corpus();
    bench::copyRecordBytes(state, c.bytes, c.ends);
}

}  // namespace bench_entity_stream

ZEM_BENCH_PROGRAM(entity_stream)(int argc, char** argv) {
    std::printf("%d records, %zu bytes (%zu a record)\n", kRecords, corpus().bytes.size(),
                corpus().bytes.size() / kRecords);
    const std::vector<bench::Member> members = {{"writeRecords", writeRecords, benchmark::kMillisecond, 1.0},
                                                {"readRecords", readRecords, benchmark::kMillisecond, 1.0},
                                                {"copyRecords", copyRecords, benchmark::kMillisecond, 1.0}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        for (const char* what : {"writeRecords", "readRecords"}) {
            // Medians are in seconds, so the goal of 25 ms for 5,000 records would print as 25.00
            // ms and 5.00 us a record.
            const auto t = bench::median(times, what);
            if (!t) continue;
            std::printf("%s: %.2f ms for %d records, %.2f us a record", what, *t * 1e3, kRecords, *t * 1e6 / kRecords);
            if (const auto r = bench::ratio(times, what, "copyRecords")) std::printf(", %.1fx the byte copy", *r);
            std::printf("\n");
        }
    });
}
