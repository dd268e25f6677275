// The generator's output and run: refused names, a failing job, a failed
// run leaving the previous set, the manifest, and the same bytes whatever
// the job count.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "morvane/file/file_manager.h"
#include "support/demo_data.h"
#include "support/temp_folder.h"
#include "tools/demo_data/families.h"
#include "tools/demo_data/generator.h"
#include "tools/demo_data/output.h"

namespace {

using demo_data::Family;
using demo_data::Job;
using demo_data::JobContext;
using demo_data_test::readText;

demo_data::RunReport runFamily(const std::string& dir, std::vector<Job> jobs, int32_t threads = 1) {
    demo_data::Output out(dir);
    const std::vector<Family> families = {{"test", [jobs](std::vector<Job>& list) { list = jobs; }}};
    return demo_data::runJobs(out, families, threads);
}

Job writer(const std::string& job, std::vector<std::string> names) {
    return {job, [names](JobContext& c) {
                for (const std::string& n : names) c.text(n, "x");
            }};
}

TEST(DemoDataOutput, RefusedNamesAndAThrowingJobFailTheRunNamingJobAndFile) {
    struct Case {
        const char* name;
        std::vector<Job> jobs;
        std::string error;  // a part of the run's error
    } cases[] = {
        {"written twice", {writer("a", {"gui/x.txt"}), writer("b", {"gui/y.txt", "gui/x.txt"})},
         "file gui/x.txt: written twice"},
        {"case twins", {writer("a", {"gui/Back/x.zar", "gui/back/X.zar"})}, "file gui/back/X.zar: differs only in letter case"},
        {"absolute", {writer("a", {"/etc/x"})}, "job a: file /etc/x: not a data name"},
        {"parent", {writer("a", {"gui/../../x"})}, "file gui/../../x: not a data name"},
        {"drive", {writer("a", {"c:x"})}, "file c:x: not a data name"},
        {"file over a folder", {writer("a", {"gui/x", "gui/x/y"})}, "file gui/x/y"},
        {"throws", {{"thrower", [](JobContext& c) {
                         c.text("ok.txt", "1");
                         c.setCurrentFile("next.txt");
                         throw std::runtime_error("out of paint");
                     }}},
         "job thrower: file next.txt: out of paint"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const demo_data::RunReport r = runFamily(dir.path(), c.jobs);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
    // The same names in one run on one job each are fine.
    TempFolder dir;
    EXPECT_TRUE(runFamily(dir.path(), {writer("a", {"a/x.txt"}), writer("b", {"b/x.txt"})}, 2).ok);
}

// A main-thread family runs on the caller's thread once the pool is done,
// with the file manager searching the set written so far; the search path
// is put back after, and a failing pool leaves it unrun.
TEST(DemoDataOutput, AMainThreadFamilyRunsAloneAfterThePoolOverTheSetWrittenSoFar) {
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::string> seen;
    auto pooled = [](std::vector<Job>& l) {
        for (int i = 0; i < 6; ++i) l.push_back(writer("p" + std::to_string(i), {"pool/" + std::to_string(i) + ".txt"}));
    };
    auto own = [&](std::vector<Job>& l) {
        l.push_back({"own", [&, caller](JobContext& c) {
                         seen.push_back(std::this_thread::get_id() == caller ? "caller" : "other thread");
                         for (int i = 0; i < 6; ++i)
                             if (!fileManager.exists(String(("pool/" + std::to_string(i) + ".txt").c_str())))
                                 seen.push_back("pool/" + std::to_string(i) + ".txt missing");
                         c.text("own.txt", "y");
                     }});
    };
    const String before("/nowhere/at/all");
    fileManager.setSearchPath(before);
    {
        TempFolder dir;
        demo_data::Output out(dir.path());
        // Listed first, it still runs last.
        const std::vector<Family> families = {{"own", own, true}, {"pool", pooled}};
        const demo_data::RunReport r = demo_data::runJobs(out, families, 4);
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(seen, std::vector<std::string>{"caller"});
        EXPECT_EQ(dir.read("own.txt"), "y");
        EXPECT_EQ(fileManager.searchPath(), before);
    }
    seen.clear();
    {
        TempFolder dir;
        demo_data::Output out(dir.path());
        const std::vector<Family> families = {{"pool", [](std::vector<Job>& l) { l = {writer("bad", {"/x"})}; }},
                                              {"own", own, true}};
        EXPECT_FALSE(demo_data::runJobs(out, families, 2).ok);
        EXPECT_TRUE(seen.empty());
    }
    fileManager.setSearchPath(String());
}

TEST(DemoDataOutput, TheManifestListsEveryFileSortedWithSizeAndCrc) {
    TempFolder dir;
    demo_data::Output out(dir.path());
    out.write("b/two.txt", "hello");
    out.write("a.txt", "");
    out.write("B/one.txt", std::string(70000, 'z'));
    EXPECT_EQ(out.manifestText(), "B/one.txt 70000 " + [] {
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08x", demo_data::crc32Of(std::string(70000, 'z')));
        return std::string(hex);
    }() + "\na.txt 0 00000000\nb/two.txt 5 3610a686\n");
    EXPECT_EQ(dir.read("b/two.txt"), "hello");
    EXPECT_EQ(out.totalBytes(), 70005u);
}

TEST(DemoDataOutput, AFailedRunLeavesThePreviousSetAndManifest) {
    TempFolder dir;
    ASSERT_TRUE(demo_data_test::generate(dir.path(), {"tables"}).ok);
    const std::string manifest = readText(dir / "manifest.txt");
    const std::string races = readText(dir / "core/tables/races.txt");
    ASSERT_FALSE(races.empty());
    // An unknown family fails before anything is written; a job that fails
    // after others wrote into the new set fails the run as a whole.
    std::vector<Family> table = demo_data::families();
    table.push_back({"bad", [](std::vector<Job>& l) { l = {writer("bad", {"tables/races.txt"})}; }});
    for (const std::vector<std::string>& only : {std::vector<std::string>{"no such family"},
                                                 std::vector<std::string>{"tables", "texts", "bad"}}) {
        demo_data::Options o;
        o.out = dir.path();
        o.only = only;
        o.families = &table;
        o.sheets = false;
        std::ostringstream log;
        const demo_data::RunReport r = demo_data::generate(o, log);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.empty());
    }
    EXPECT_EQ(readText(dir / "manifest.txt"), manifest);
    EXPECT_EQ(readText(dir / "core/tables/races.txt"), races);
    EXPECT_FALSE(std::filesystem::exists(dir / "core/locale"));
    EXPECT_FALSE(std::filesystem::exists(dir / "core.new"));
    EXPECT_FALSE(std::filesystem::exists(dir / "core.old"));
    // What an interrupted run left is cleared first.
    std::filesystem::create_directories(dir / "core.new/tables/races.txt");
    EXPECT_TRUE(demo_data_test::generate(dir.path(), {"tables"}).ok);
}

TEST(DemoDataOutput, ReportEndsWithThePhaseLine) {
    TempFolder dir;
    ASSERT_TRUE(demo_data_test::generate(dir.path(), {"tables", "texts"}).ok);
    const std::string report = readText(dir / "report.txt");
    const size_t last = report.rfind("phase data: ");
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(report.find('\n', last), report.size() - 1);
    EXPECT_NE(report.find("\ntables "), std::string::npos);
    EXPECT_NE(report.find("jobs: 1"), std::string::npos);
}

// families.txt names each file of the manifest once, under the family that
// wrote it; and a test's copy of some families from the build's set has the
// bytes generating them gives.
TEST(DemoDataOutput, TheFamiliesListMatchesTheManifestAndCopiesAsGenerated) {
    TempFolder dir;
    ASSERT_TRUE(demo_data_test::generate(dir.path(), {"tables", "texts"}).ok);
    std::istringstream manifest(readText(dir / "manifest.txt")), list(readText(dir / "families.txt"));
    std::set<std::string> written, listed;
    std::string name, size, crc, family;
    while (manifest >> name >> size >> crc) written.insert(name);
    while (list >> family >> name) {
        EXPECT_TRUE(listed.insert(name).second) << name << " listed twice";
        EXPECT_EQ(family == "tables", name.rfind("tables/", 0) == 0) << family << " " << name;
        EXPECT_TRUE(family == "tables" || family == "texts") << family;
    }
    EXPECT_FALSE(written.empty());
    EXPECT_EQ(listed, written);

    ASSERT_TRUE(demo_data_test::haveSet()) << demo_data_test::missingSet();
    TempFolder copied;
    const demo_data::RunReport r = demo_data_test::familiesOfSet(copied.path(), {"texts", "tables"});
    ASSERT_TRUE(r.ok) << r.error;
    for (const std::string& file : written)
        EXPECT_EQ(readText(copied / ("core/" + file)), readText(dir / ("core/" + file))) << file;
    // Nothing of another family comes along.
    EXPECT_FALSE(std::filesystem::exists(copied / "core/sprites"));
}

// This families with one job and with four equal the build's set.
TEST(DemoDataDeterminism, OneJobAndFourJobsGiveTheBuildsBytes) {
    ASSERT_TRUE(demo_data_test::haveSet()) << demo_data_test::missingSet();
    std::vector<std::string> families;
    for (const Family& f : demo_data::families()) families.push_back(f.name);
    TempFolder one, four;
    ASSERT_TRUE(demo_data_test::generate(one.path(), families, 1).ok);
    ASSERT_TRUE(demo_data_test::generate(four.path(), families, 4).ok);
    const std::string built = readText(demo_data_test::setFolder() + "/manifest.txt");
    const std::string m1 = readText(one / "manifest.txt");
    EXPECT_EQ(m1, readText(four / "manifest.txt"));
    EXPECT_EQ(m1, built);
    // The manifest's CRC covers the bytes; compare a file whole as well.
    EXPECT_EQ(readText(one / "core/locale/game/combat.txt"), readText(four / "core/locale/game/combat.txt"));
}

}  // namespace
