// Trigger files: loading and saving a script of 500 triggers, each of two
// conditions (Variable, Timer) and three actions (Set Variable, Wait, Set
// Timer), against the bare work in the same run: zlib's inflate and the
// manager's read over the block in memory, and the manager's write and
// zlib's deflate. The file's own steps beyond it are the length checks, the
// whole-read into a fresh manager and the swap.
#include <zlib.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/variable_trigger.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"
#include "model/script/trigger_action.h"
#include "model/script/trigger_file.h"
#include "model/script/trigger_manager.h"

namespace bench_trigger_file {

// The load benchmarks compare this with the count read back, so a load that succeeds but drops
// triggers counts as a failure.
constexpr int kTriggers = 500;

using bench::numbered;

// The inputs are built once and shared by the four benchmarks: the script for both saves, the
// whole file for loadFile, its compressed part for bareLoad, and the raw block for sizing the
// buffers.
struct Scene {
    Scene() {
        for (int i = 0; i < kTriggers; ++i) {
            // Even triggers repeat and odd ones do not. Each sets the variable after the one it
            // asks about, wrapping at 50: trigger 49 tests var49 and sets var0 to "49".
            auto t = bench::variableTrigger(i, i % 2 == 0, numbered("var", (i + 1) % 50), numbered("", i));
            t->setName(numbered("trigger", i));
            auto w = std::make_unique<ActionWait>();
            w->duration = 2;
            auto s = std::make_unique<ActionSetTimer>();
            s->timer = numbered("timer", i % 20);
            // The trigger already holds its Set Variable action, so Wait and Set Timer come after
            // it.
            t->addProperty(std::move(w));
            t->addProperty(std::move(s));
            script.addTrigger(std::move(t));
        }
        buildTriggerFile(script, file);
        auto* out = new StringFile;
        {
            BOStream o(out);
            script.write(o);
        }
        // The bytes are copied out before the release below, as they are reached through `out`.
        block = std::string(out->str().data(), out->str().length());
        out->release();
        // The zlib stream starts after the file's first 8 bytes, so bareLoad can hand it straight
        // to uncompress.
        stream = std::string(file.data() + 8, file.length() - 8);
    }
    TriggerManager script;
    String file;
    std::string block, stream;
};

Scene& scene() {
    static Scene s;
    return s;
}

void loadFile(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        // A fresh manager for each pass, as in bareLoad, so that building and destroying it weighs
        // on both sides.
        TriggerManager m;
        if (!readTriggerBytes(s.file, m, String("bench.trg")) || m.triggerCount() != kTriggers)
            state.SkipWithError("the file did not load");
    }
}

void bareLoad(benchmark::State& state) {
    Scene& s = scene();
    // Sized to the uncompressed block and reused, so the loop does not pay for allocating it.
    std::string body(s.block.size(), '\0');
    for (auto _ : state) {
        // Reset on every pass: uncompress takes the buffer's capacity here and overwrites it with
        // the length produced.
        uLongf size = uLongf(body.size());
        if (uncompress(reinterpret_cast<Bytef*>(body.data()), &size, reinterpret_cast<const Bytef*>(s.stream.data()),
                       uLong(s.stream.size())) != Z_OK)
            state.SkipWithError("inflate");
        TriggerManager m;
        auto* file = new RamFile;
        file->open(body.data(), int32_t(size));
        // The stream adopts the file, so there is no release here, unlike the StringFile in
        // bareSave.
        BIStream in(file, Stream::Attach::adopt);
        if (!m.read(in) || m.triggerCount() != kTriggers) state.SkipWithError("read");
    }
}

void saveFile(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        String bytes;
        if (!buildTriggerFile(s.script, bytes)) state.SkipWithError("build");
        benchmark::DoNotOptimize(bytes.data());
    }
}

void bareSave(benchmark::State& state) {
    Scene& s = scene();
    // compressBound gives the worst-case size for a block of this length, so compress2 cannot run
    // out of room even if the data does not shrink.
    std::string out(compressBound(uLong(s.block.size())), '\0');
    for (auto _ : state) {
        auto* block = new StringFile;
        {
            BOStream o(block);
            s.script.write(o);
        }
        uLongf size = uLongf(out.size());
        if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                      reinterpret_cast<const Bytef*>(block->str().data()), uLong(block->str().length()),
                      Z_DEFAULT_COMPRESSION) != Z_OK)
            state.SkipWithError("deflate");
        block->release();
        benchmark::DoNotOptimize(out.data());
    }
}

}  // namespace bench_trigger_file

ZEM_BENCH_PROGRAM(trigger_file)(int argc, char** argv) {
    // This first call to scene() builds the shared inputs before the rounds start, which keeps
    // that work out of the timings.
    std::printf("a trigger file of %u bytes (block %zu bytes): %d triggers of 2 conditions and 3 actions\n",
                scene().file.length(), scene().block.size(), kTriggers);
    // The names must match the strings looked up below.
    const std::vector<bench::Member> members = {{"bareLoad", bareLoad, benchmark::kMillisecond},
                                                {"loadFile", loadFile, benchmark::kMillisecond},
                                                {"bareSave", bareSave, benchmark::kMillisecond},
                                                {"saveFile", saveFile, benchmark::kMillisecond}};
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        // The median is dereferenced untested, relying on a ratio existing only when loadFile was
        // timed. Medians are in seconds: 0.012 prints as 12.00 ms.
        if (const auto r = bench::ratio(times, "loadFile", "bareLoad"))
            std::printf("loadFile: %.2f ms a file, %.2fx the bare work (goals: 1.25x, 50 ms)\n",
                        *bench::median(times, "loadFile") * 1e3, *r);
        if (const auto r = bench::ratio(times, "saveFile", "bareSave"))
            std::printf("saveFile: %.2f ms a file, %.2fx the bare work (goal: 1.25x)\n",
                        *bench::median(times, "saveFile") * 1e3, *r);
    });
}
