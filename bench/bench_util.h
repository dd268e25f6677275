#pragma once
// What the benchmark executables share: the usual console table, then a
// summary comparing our timings with the baselines measured in the same run.
#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// Seconds of real time per iteration of every benchmark that ran without
// error, by function name, followed by "/" and its arguments when it has
// any ("wheelStep/100").
using Times = std::map<std::string, double>;

// times[ours] / times[base]; nothing when either did not run.
inline std::optional<double> ratio(const Times& times, const std::string& ours, const std::string& base) {
    const auto o = times.find(ours), b = times.find(base);
    if (o == times.end() || b == times.end() || b->second <= 0) return std::nullopt;
    return o->second / b->second;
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
                times_[r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args)] =
                    r.real_accumulated_time / double(r.iterations);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        summary_(times_);
    }

private:
    Summary summary_;
    Times times_;
};

// The body of a benchmark's main: every registered benchmark through a
// RatioReporter with `summary`.
inline int runWithSummary(int argc, char** argv, RatioReporter::Summary summary) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(std::move(summary));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
