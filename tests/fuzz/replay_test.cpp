// Every fuzz driver over its seeds and over the inputs saved from earlier
// findings (fuzz/regressions/<driver>/), in this build and under the
// sanitizers. A driver that finds a broken promise aborts with the check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "fuzz/feed.h"
#include "fuzz/support/fuzz_driver.h"
#include "support/source_dir.h"

namespace {

namespace fs = std::filesystem;

const fs::path source = sourceDir();

std::vector<fs::path> savedInputs(const char* name) {
    std::vector<fs::path> out;
    const fs::path folder = source / "fuzz" / "regressions" / name;
    if (fs::is_directory(folder))
        for (const auto& e : fs::directory_iterator(folder))
            if (e.is_regular_file()) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

class FuzzReplay : public testing::TestWithParam<FuzzDriver> {
protected:
    QuietWarnings quiet_;
};

TEST_P(FuzzReplay, SeedsAndSavedFindingsPassTheDriver) {
    const FuzzDriver& d = GetParam();
    const std::vector<std::string> seeds = d.seeds();
    EXPECT_GE(seeds.size(), 3u) << "seeds should reach the reader's main paths and its failures";
    for (const std::string& seed : seeds) feed(d, seed);
    // Every prefix of the first seed: data cut off at each place a download can end.
    const std::string& first = seeds.front();
    for (size_t n = 0; n < first.size(); n += 1 + first.size() / 97) feed(d, first.substr(0, n));
    for (const fs::path& p : savedInputs(d.name)) {
        SCOPED_TRACE(p.string());
        std::ifstream in(p, std::ios::binary);
        feed(d, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, FuzzReplay, testing::ValuesIn(fuzzDrivers()),
                         [](const testing::TestParamInfo<FuzzDriver>& info) { return std::string(info.param.name); });

// A driver file that is not listed would get a fuzz target that aborts, and
// no replay here.
TEST(FuzzDrivers, EveryDriverFileIsListed) {
    std::set<std::string> files;
    for (const auto& e : fs::directory_iterator(source / "fuzz" / "drivers"))
        if (e.path().extension() == ".cpp") files.insert(e.path().stem().string());
    std::set<std::string> listed;
    for (const FuzzDriver& d : fuzzDrivers()) listed.insert(d.name);
    EXPECT_EQ(files, listed);
    for (const auto& e : fs::directory_iterator(source / "fuzz" / "regressions")) {
        if (e.is_directory()) {
            EXPECT_TRUE(listed.count(e.path().filename().string())) << e.path() << " belongs to no driver";
        }
    }
}

}  // namespace
