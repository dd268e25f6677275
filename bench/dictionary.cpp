// Dictionary parsing speed against a plain byte scan of the same text.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "morvane/core/log.h"
#include "morvane/string/dictionary.h"

namespace bench_dictionary {

// A dictionary file of about 8 MiB mixing every token kind, comments and
// CR LF line ends, as the style, rule and text tables do.
const std::string& generatedText() {
    static const std::string text = [] {
        std::string t;
        char line[256];
        for (int i = 0; t.size() < (8u << 20); ++i) {
            switch (i % 5) {
            case 0:
                std::snprintf(line, sizeof line, "game.option%d = %d\r\n", i, i * 7);
                break;
            case 1:
                std::snprintf(line, sizeof line,
                              "text_%d \"The %d quick \\\"brown\\\" foxes,\\tjump over the lazy dog.\"\r\n", i, i);
                break;
            case 2:
                std::snprintf(line, sizeof line,
                              "cursor_%d = {Cursor(\"gui/cursor%d\", Point(%d, %d))} // hot spot\r\n", i, i, i % 32,
                              i % 17);
                break;
            case 3:
                std::snprintf(line, sizeof line, "/* group %d: colours */\r\ncolor_%d = \"ColorVector(0.25,0.5,1)\"\r\n",
                              i, i);
                break;
            default:
                std::snprintf(line, sizeof line, "list_%d {alpha, beta; {gamma delta}, epsilon}\r\n", i);
                break;
            }
            t += line;
        }
        return t;
    }();
    return text;
}

int ignoreWarning(const char*) { return 0; }

void BM_DictionaryParse(benchmark::State& state) {
    const std::string& text = generatedText();
    Log::Output saved = warningLog.output();
    warningLog.setOutput(&ignoreWarning);
    for (auto _ : state) {
        Dictionary d;
        bool ok = d.parse(text.data(), uint32_t(text.size()), "bench.cfg");
        benchmark::DoNotOptimize(ok);
        if (!ok || d.size() == 0) state.SkipWithError("parse failed");
    }
    warningLog.setOutput(saved);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// Baseline: one pass over the same bytes counting line feeds.
void BM_ByteScan(benchmark::State& state) {
    const std::string& text = generatedText();
    for (auto _ : state) {
        benchmark::ClobberMemory();  // the text may have changed: scan it again
        const char* p = text.data();
        size_t lines = 0;
        for (size_t i = 0; i < text.size(); ++i) lines += p[i] == '\n';
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

}  // namespace bench_dictionary

ZEM_BENCH_PROGRAM(dictionary)(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"BM_DictionaryParse", BM_DictionaryParse, benchmark::kMillisecond},
                                                {"BM_ByteScan", BM_ByteScan, benchmark::kMillisecond}};
    // The usual table, then the parse speed as a ratio of the scan.
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        const auto parse = bench::median(times, "BM_DictionaryParse"), scan = bench::median(times, "BM_ByteScan");
        const auto r = bench::ratio(times, "BM_DictionaryParse", "BM_ByteScan");
        if (!parse || !scan || !r || *parse <= 0 || *scan <= 0) return;
        const double mb = double(generatedText().size()) / 1e6;
        std::printf("\nDictionary parse: %.1f MB/s; byte scan: %.1f MB/s; parse takes %.1fx the scan's time\n",
                    mb / *parse, mb / *scan, *r);
    });
}
