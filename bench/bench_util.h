#pragma once
// What the benchmark executables share: the usual console table, then a
// summary comparing our timings with the baselines measured in the same run.
//
// A shared machine's load changes while a benchmark runs, so a baseline
// measured a minute after our side would skew the ratio. Each executable
// therefore lists its members (ours and the baselines) once, and they run in
// alternating rounds: every member once in list order, then again, and so
// on. A ratio is taken within each round, between neighbours in time, and
// the summary reports the median over the rounds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// Seconds of real time per iteration of every benchmark that ran without
// error, by function name followed by "/" and its arguments when it has
// any ("wheelStep/100"), one entry per round in the order they ran.
using Times = std::map<std::string, std::vector<double>>;

inline std::optional<double> median(std::vector<double> values) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The median time of one member over its rounds; nothing when it did not run.
inline std::optional<double> median(const Times& times, const std::string& name) {
    const auto t = times.find(name);
    return t == times.end() ? std::nullopt : median(t->second);
}

// The median over the rounds of times[ours] / times[base] taken within the
// same round; nothing when either did not run.
inline std::optional<double> ratio(const Times& times, const std::string& ours, const std::string& base) {
    const auto o = times.find(ours), b = times.find(base);
    if (o == times.end() || b == times.end()) return std::nullopt;
    std::vector<double> ratios;
    for (size_t i = 0; i < std::min(o->second.size(), b->second.size()); ++i)
        if (b->second[i] > 0) ratios.push_back(o->second[i] / b->second[i]);
    return median(std::move(ratios));
}

// Console output, then `summary` of the times once every benchmark ran.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    using Summary = std::function<void(const Times&)>;
    explicit RatioReporter(Summary summary) : summary_(std::move(summary)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred && r.iterations > 0)
                times_[r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args)].push_back(
                    r.real_accumulated_time / double(r.iterations));
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        summary_(times_);
    }
    const Times& times() const { return times_; }

private:
    Summary summary_;
    Times times_;
};

// One benchmark of an executable: ours or a baseline. minTime is per round.
struct Member {
    const char* name;
    void (*run)(benchmark::State&);
    benchmark::TimeUnit unit = benchmark::kMicrosecond;
    double minTime = 0.5;
};

constexpr int defaultRounds = 5;

// Registers `rounds` rounds of the members, each round every member in list
// order, so that ours and its baseline run next to each other in time.
inline void registerRounds(const std::vector<Member>& members, int rounds) {
    for (int round = 0; round < rounds; ++round)
        for (const Member& m : members)
            benchmark::RegisterBenchmark(m.name, m.run)->Unit(m.unit)->MinTime(m.minTime);
}

// Takes "--rounds=N" (N from 1) out of the arguments; defaultRounds without it.
inline int takeRounds(int& argc, char** argv) {
    int rounds = defaultRounds;
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strncmp(argv[i], "--rounds=", 9) == 0) {
            rounds = std::max(1, std::atoi(argv[i] + 9));
            continue;
        }
        argv[kept++] = argv[i];
    }
    argc = kept;
    return rounds;
}

// The body of a benchmark's main: the members in alternating rounds
// ("--rounds=N", default 5) through a RatioReporter with `summary`.
inline int runRounds(int argc, char** argv, const std::vector<Member>& members, RatioReporter::Summary summary) {
    const int rounds = takeRounds(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    registerRounds(members, rounds);
    RatioReporter reporter(std::move(summary));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

// The benchmark programs: every bench/NAME.cpp is one, and they all live in
// one executable (bench/main/bench_main.cpp) reached as bench_NAME, so the
// game's headers are parsed once per unity group and the whole links once.
using Program = int (*)(int argc, char** argv);
inline std::map<std::string, Program>& programs() {
    static std::map<std::string, Program> all;
    return all;
}
inline bool addProgram(const char* name, Program program) {
    programs().emplace(name, program);
    return true;
}

}  // namespace bench

// Opens the definition of program NAME's main, in the namespace bench_NAME
// that holds the rest of its file:
//   ZEM_BENCH_PROGRAM(traps)(int argc, char** argv) { ... }
#define ZEM_BENCH_PROGRAM(name)                                                          \
    namespace bench_##name {                                                             \
    int program(int argc, char** argv);                                                  \
    [[maybe_unused]] const bool programAdded = ::bench::addProgram(#name, &program);     \
    }                                                                                    \
    int bench_##name::program
