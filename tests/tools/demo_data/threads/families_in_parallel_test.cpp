// The generator's pool runs the families' jobs on several threads at once.
// The ThreadSanitizer build (scripts/test --tsan) runs this test alone: any
// state the jobs share unguarded (the count of String's shared empty text,
// the reporter's channel and source line) fails it there.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "morvane/core/log.h"
#include "support/temp_folder.h"
#include "support/warning_capture.h"
#include "tools/demo_data/families.h"
#include "tools/demo_data/generator.h"
#include "tools/demo_data/output.h"

namespace {

using demo_data::Family;
using demo_data::Job;
using demo_data::JobContext;

constexpr int32_t threads = 4, warningsPerJob = 100;

// One job a thread, each warning from two source lines once all of them have
// started: every warning must reach the output whole, naming its own line.
std::atomic<int32_t> warnersStarted{0};
std::atomic<int32_t> evenLine{0}, oddLine{0};
void warnAlternately(JobContext& context) {
    ++warnersStarted;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (warnersStarted.load() < threads && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
    for (int32_t k = 0; k < warningsPerJob; ++k) {
        if (k % 2 == 0) {
            evenLine.store(__LINE__ + 1, std::memory_order_relaxed);
            MV_WARNING("%s even %d", context.jobName().c_str(), k);
        } else {
            oddLine.store(__LINE__ + 1, std::memory_order_relaxed);
            MV_WARNING("%s odd %d", context.jobName().c_str(), k);
        }
    }
}

// A family's first jobs: each family's code on the pool beside the others,
// in a fraction of the whole set's time under ThreadSanitizer.
Family firstJobs(const Family& family) {
    return {family.name, [family](std::vector<Job>& jobs) {
                family.jobs(jobs);
                if (jobs.size() > 3) jobs.erase(jobs.begin() + 3, jobs.end());
            }};
}

TEST(DataGenerator, FamiliesRunInParallelWithoutARace) {
    // The warners first, so that each thread of the pool takes one.
    std::vector<Family> chosen = {{"warnings", [](std::vector<Job>& jobs) {
                                       for (int32_t j = 0; j < threads; ++j)
                                           jobs.push_back({"warner" + std::to_string(j), warnAlternately});
                                   }}};
    for (const Family& f : demo_data::families())
        if (!f.mainThread) chosen.push_back(firstJobs(f));
    WarningCapture warnings;
    TempFolder dir;
    demo_data::Output output(dir.path());
    const demo_data::RunReport report = demo_data::runJobs(output, chosen, threads);
    ASSERT_TRUE(report.ok) << report.error;
    EXPECT_EQ(warnersStarted.load(), threads);
    for (const demo_data::FamilyReport& f : report.families) {
        if (f.name == "warnings") continue;
        EXPECT_GT(f.files, 0u) << f.name;
    }

    std::multiset<std::string> expected, seen;
    for (int32_t j = 0; j < threads; ++j)
        for (int32_t k = 0; k < warningsPerJob; ++k) {
            const bool even = k % 2 == 0;
            expected.insert(std::string("families_in_parallel_test.cpp(") + std::to_string((even ? evenLine : oddLine).load()) +
                            "): warning: warner" + std::to_string(j) + (even ? " even " : " odd ") +
                            std::to_string(k) + "\n");
        }
    for (const std::string& line : warnings.all())
        if (line.find(": warning: warner") != std::string::npos) seen.insert(line);
    EXPECT_EQ(seen, expected);
}

}  // namespace
