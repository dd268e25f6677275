/*
 * Checks that benchmark figures come from comparing two sides round by round, and that the runs
 * are ordered to make this fair. The first test feeds fixed times to bench::ratio(); the second
 * registers real benchmarks, runs them through a reporter that notes their order, and takes a
 * ratio from the collected times.
 */
#include "bench/bench_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(BenchRatio, IsTheMedianOfRatiosWithinEachRound) {
    struct Case {
        const char* what;
        std::vector<double> ours, base;
        double want;
    };
    // In the first case the ratios per round are 2, 2, 0.2, 2, 2, with median 2, whereas dividing
    // the two medians would give 2 / 10 = 0.2. The even count averages the middle pair, (3 + 5) /
    // 2 = 4.
    const Case cases[] = {
        // The load rose for the last three rounds: ours and base slowed alike.
        {"load change", {2, 2, 2, 20, 20}, {1, 1, 10, 10, 10}, 2.0},
        // One disturbed round does not decide the figure, wherever it falls.
        {"outlier last", {1, 2, 10}, {1, 1, 1}, 2.0},
        {"even count", {1, 3, 5, 7}, {1, 1, 1, 1}, 4.0},
        // Rounds that ran on one side only are left out.
        {"uneven", {3, 3, 100}, {1, 1}, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bench::Times times = {{"ours", c.ours}, {"base", c.base}};
        const auto r = bench::ratio(times, "ours", "base");
        ASSERT_TRUE(r);
        EXPECT_DOUBLE_EQ(*r, c.want);
    }
    // There is no ratio when one side has no times, nor when the only base time is 0.
    EXPECT_FALSE(bench::ratio({{"ours", {1.0}}}, "ours", "base"));
    EXPECT_FALSE(bench::ratio({{"ours", {1.0}}, {"base", {0.0}}}, "ours", "base"));
}

// Records the order in which the runs arrive.
class OrderReporter : public bench::RatioReporter {
public:
    OrderReporter() : RatioReporter([](const bench::Times&) {}) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        RatioReporter::ReportRuns(runs);
        for (const Run& r : runs) order.push_back(r.run_name.function_name);
    }
    std::vector<std::string> order;
};

void spin(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(state.iterations());
}

TEST(BenchRounds, OursAndTheBaselineAlternate) {
    int argc = 3;
    char name[] = "bench", rounds[] = "--rounds=3", other[] = "--benchmark_filter=.";
    char* argv[] = {name, rounds, other};
    // takeRounds() removes its own option from argv and lowers argc, leaving the other arguments
    // in place.
    ASSERT_EQ(bench::takeRounds(argc, argv), 3);
    ASSERT_EQ(argc, 2);
    EXPECT_STREQ(argv[1], "--benchmark_filter=.");

    // The benchmark registry is global to the process, so it is cleared before and after to keep
    // other registrations out of the expected order.
    benchmark::ClearRegisteredBenchmarks();
    bench::registerRounds({{"ours", spin, benchmark::kNanosecond, 0.001}, {"base", spin, benchmark::kNanosecond, 0.001}},
                          3);
    OrderReporter reporter;
    testing::internal::CaptureStdout();
    benchmark::RunSpecifiedBenchmarks(&reporter);
    testing::internal::GetCapturedStdout();
    benchmark::ClearRegisteredBenchmarks();
    EXPECT_EQ(reporter.order, (std::vector<std::string>{"ours", "base", "ours", "base", "ours", "base"}));
    EXPECT_EQ(reporter.times().at("ours").size(), 3u);
    EXPECT_TRUE(bench::ratio(reporter.times(), "ours", "base"));
}

}  // namespace
