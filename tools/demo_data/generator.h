#pragma once
// Running the generator: the families' jobs on N threads into DIR/core.new,
// which replaces DIR/core (with DIR/manifest.txt and DIR/report.txt) only
// when every job succeeded, then the contact sheets.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "tools/demo_data/families.h"

namespace demo_data {

struct Options {
    std::string out;
    // 0: one per processor present.
    int32_t jobs = 0;
    // Empty: every family.
    std::vector<std::string> only;
    bool sheets = true;
    // The families to choose from: null for the table (tests give their own).
    const std::vector<Family>* families = nullptr;
};

// What one family took.
struct FamilyReport {
    std::string name;
    uint64_t files = 0;
    uint64_t bytes = 0;
    double wallSeconds = 0;
    double cpuSeconds = 0;
    // Every file the family wrote, sorted.
    std::vector<std::string> names;
};

struct RunReport {
    bool ok = false;
    // The first failure: "job J: file F: why".
    std::string error;
    std::vector<FamilyReport> families;
    int32_t jobs = 0;
    double wallSeconds = 0;
    double cpuSeconds = 0;
    uint64_t files = 0;
    uint64_t bytes = 0;
};

// Runs the jobs into output on threads threads; every job runs even after a
// failure is seen only when already started (no new job starts after one).
RunReport runJobs(Output& output, const std::vector<Family>& families, int32_t threads);

// The whole run. On success the report's text goes to DIR/report.txt and
// to log, and the families' files to DIR/families.txt; on failure the
// report's error names the job and the file.
RunReport generate(const Options& options, std::ostream& log);

// report.txt's text; its last line is "phase data: S s, cpu C s".
std::string reportText(const RunReport& report);

// families.txt's text: "family file" a line, the families in the table's
// order, each one's files sorted. A test that needs a few families' files
// copies them from the build's set by it rather than generating them.
std::string familiesText(const RunReport& report);

// The families named (every family for an empty list); false and the
// unknown name in unknown when one is not in the table.
bool selectFamilies(const std::vector<std::string>& names, std::vector<Family>& out, std::string* unknown,
                    const std::vector<Family>& from = families());

}  // namespace demo_data
