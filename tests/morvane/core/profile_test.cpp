/*
 * Tests the profiler against a counter that is advanced by hand, so charged clocks and whole
 * reports can be compared exactly. Sections are started and stopped directly or through a scope
 * object, and the time between goes to the section on top of the running stack. The fixture
 * switches profiling on before a test and back off after it. Since sections of the whole program
 * share one list, tests that compare a full report first hide the others.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "event_test_util.h"
#include "morvane/core/application.h"
#include "morvane/file/file_manager.h"
#include "morvane/time/profile.h"
#include "support/temp_folder.h"

namespace {

using evtest::DrivenCounter;
using evtest::TextFile;

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override { Profile::enable(); }
    // Tests leave the switch at different counts, so it is lowered until it reaches zero. A
    // section still running here would carry over into the next test.
    void TearDown() override {
        while (Profile::enableCount() > 0) Profile::disable();
        ASSERT_EQ(Profile::runningCount(), 0u);
    }
    DrivenCounter counter;
};

// Hides every section other than the test's own while alive.
class OnlySections {
public:
    // The list also holds the program's own sections, such as the application loop, which would
    // add rows and change the percentages.
    OnlySections(std::initializer_list<const Profile*> keep) {
        std::vector<Profile*> all;
        Profile::sortedSections(all);
        for (Profile* p : all)
            if (std::find(keep.begin(), keep.end(), p) == keep.end()) {
                p->hidden = 1;
                hidden_.push_back(p);
            }
    }
    // The stored pointers are used once more here, so the sections must outlive this object. Tests
    // declare them first, which destroys them last.
    ~OnlySections() {
        for (Profile* p : hidden_) p->hidden = 0;
    }

private:
    std::vector<Profile*> hidden_;
};

// Starting b pauses the charge to a: a gets 30 + 50 = 80 and b gets its own 100.
TEST_F(ProfileTest, NestedSectionsAreChargedTheirExclusiveTime) {
    Profile a("A"), b("B");
    a.start();
    counter.advance(30);
    b.start();
    counter.advance(100);
    b.stop();
    counter.advance(50);
    a.stop();
    EXPECT_EQ(a.clocks, 80u);
    EXPECT_EQ(b.clocks, 100u);
    EXPECT_EQ(Profile::runningCount(), 0u);
}

TEST_F(ProfileTest, TheSwitchCountsEnablesAndDisables) {
    EXPECT_EQ(profilingOn, 1);
    // SetUp made the count one. This pair takes it to two and back, so profiling stays on until
    // the unmatched disable below.
    Profile::enable();
    Profile::disable();
    EXPECT_EQ(profilingOn, 1);
    Profile::disable();
    EXPECT_EQ(profilingOn, 0);

    Profile a("A");
    {
        // A scope entered while profiling is off starts nothing, so the 10 ticks are charged to no
        // section.
        ProfileScope scope(a);
        counter.advance(10);
        EXPECT_EQ(Profile::runningCount(), 0u);
    }
    EXPECT_EQ(a.clocks, 0u);
}

TEST_F(ProfileTest, ScopesStopWhatTheyStartedEvenWhenTheSwitchChanges) {
    Profile a("A"), off("off");
    // The section's own flag keeps it from starting even though the global switch is on.
    off.enabled = 0;
    {
        ProfileScope scope(a);
        ProfileScope skipped(off);
        EXPECT_EQ(Profile::runningCount(), 1u);
        counter.advance(7);
        // The scope remembers that it started a, so a is still stopped at the closing brace. If
        // the destructor asked the switch instead, a would stay on the stack.
        Profile::disable();
    }
    EXPECT_EQ(Profile::runningCount(), 0u);
    EXPECT_EQ(a.clocks, 7u);
    EXPECT_EQ(off.clocks, 0u);

    // Switched on inside a scope that did not start: nothing to stop.
    Profile b("B");
    {
        ProfileScope scope(b);
        Profile::enable();
    }
    EXPECT_EQ(Profile::runningCount(), 0u);
}

TEST_F(ProfileTest, ResetAndAverage) {
    Profile a("A"), b("B");
    a.start();
    counter.advance(40);
    Profile::reset();  // the running section restarts now
    // The 40 ticks before the reset are dropped, which leaves these 10.
    counter.advance(10);
    a.stop();
    EXPECT_EQ(a.clocks, 10u);

    a.clocks = 11;
    b.averaged = 4;
    b.clocks = 7;
    // The new average is half the sum of the old one and the clocks, rounded down: (0 + 11) / 2 =
    // 5 and (4 + 7) / 2 = 5. The clocks then start again from zero.
    Profile::average();
    EXPECT_EQ(a.averaged, 5u);
    EXPECT_EQ(b.averaged, 5u);
    EXPECT_EQ(a.clocks, 0u);
    EXPECT_EQ(b.clocks, 0u);
}

TEST_F(ProfileTest, ReportListsVisibleSectionsLargestFirst) {
    // The second argument creates gamma hidden. Its 5000 clocks would otherwise lead the list and
    // swamp the total.
    Profile alpha("Alpha"), beta("Beta"), gamma("Gamma", true), running("Running");
    OnlySections only{&alpha, &beta, &running};
    alpha.clocks = 300;
    beta.clocks = 100;
    gamma.clocks = 5000;
    running.start();
    counter.advance(400);  // charged by the report itself
    TextFile file;
    // The section is still running, so the report has to charge its 400 ticks before sorting. The
    // total is 400 + 300 + 100 = 800, which gives 50, 37.5 and 12.5 percent.
    EXPECT_TRUE(Profile::report(file));
    running.stop();
    EXPECT_EQ(file.text,
              "\n--------------------Morvane Profiling Report:--------------------\n"
              "    %     |   clocks         |  name\n"
              "         -|-                -|- \n"
              "  50.00%  |            400   |  Running\n"
              "  37.50%  |            300   |  Alpha\n"
              "  12.50%  |            100   |  Beta\n"
              "         -|-                -|- \n"
              " 100.00%  |            800   |  Total\n"
              "-----------------------------------------------------------------\n\n");
    // The report stores the share as a fraction, not as the percentage it prints.
    EXPECT_FLOAT_EQ(alpha.share, 0.375f);
    EXPECT_EQ(gamma.share, 0.0f);  // hidden: not written
}

TEST_F(ProfileTest, EmptyReportAndEqualSections) {
    Profile a("A"), b("B");
    {
        // With no section to list, the total is zero, yet its row must still read 100.00%.
        OnlySections none{};
        TextFile file;
        Profile::report(file);
        EXPECT_EQ(file.text,
                  "\n--------------------Morvane Profiling Report:--------------------\n"
                  "    %     |   clocks         |  name\n"
                  "         -|-                -|- \n"
                  "         -|-                -|- \n"
                  " 100.00%  |              0   |  Total\n"
                  "-----------------------------------------------------------------\n\n");
    }
    OnlySections only{&a, &b};
    // A tie must neither drop a section nor list one twice. Which of the two comes first is left
    // open.
    a.clocks = b.clocks = 5;
    std::vector<Profile*> sorted;
    Profile::sortedSections(sorted);
    ASSERT_EQ(sorted.size(), 2u);
    EXPECT_NE(sorted[0], sorted[1]);
}

Profile& fileSection() {
    // Being static, the section stays in the program's list after the first call, so later tests
    // can find it there as well.
    static Profile p("Written");
    return p;
}
File* openText(const char*) { return new TextFile(); }
File* openNothing(const char*) { return nullptr; }

TEST_F(ProfileTest, WriteReportByNameGoesWhereTheNameSays) {
    // The program's opener is the file manager's: the report lands in the
    // search path's folder under its name.
    TempFolder t;
    fileManager.setSearchPath(String(t.path().c_str()));
    fileSection().clocks = 3;
    EXPECT_TRUE(Profile::writeReport("profile.txt"));
    EXPECT_NE(t.read("profile.txt").find("Morvane Profiling Report"), std::string::npos);
    EXPECT_NE(t.read("profile.txt").find("|  Written\n"), std::string::npos);
    fileManager.releaseObjects();
    EXPECT_FALSE(Profile::writeReport("profile.txt"));  // no device to open it
}

TEST_F(ProfileTest, WriteReportByNameGoesThroughTheFileOpener) {
    Profile::setReportFileOpener(&openNothing);
    // An opener that yields no file makes the call return false.
    EXPECT_FALSE(Profile::writeReport("profile.txt"));
    Profile::setReportFileOpener(&openText);
    EXPECT_TRUE(Profile::writeReport("profile.txt"));
    Profile::setReportFileOpener(nullptr);

    // The File form writes and releases.
    auto* file = new TextFile();
    // The call gives up one reference, so this second one keeps the file alive for reading its
    // text and count afterwards.
    file->addRef();
    fileSection().clocks = 1;
    EXPECT_TRUE(Profile::writeReport(file));
    EXPECT_NE(file->text.find("|  Written\n"), std::string::npos);
    EXPECT_EQ(file->refCount(), 1);
    file->release();
    EXPECT_FALSE(Profile::writeReport(static_cast<File*>(nullptr)));
}

// Runs a given number of frames, each step costing a few counter ticks.
class CountingApp : public Application {
public:
    explicit CountingApp(int frames) : frames_(frames) {}
    void processEvents() override { evtest::fakeCounter() += 3; }
    void process() override { evtest::fakeCounter() += 4; }
    void render() override {
        evtest::fakeCounter() += 5;
        // The number of frames must be at least one: starting from zero, the count would step to
        // -1 and miss this test.
        if (--frames_ == 0) quit();
    }
    bool init() override { return true; }
    void uninit() override {}

private:
    int frames_;
};

TEST_F(ProfileTest, ApplicationLoopIsASection) {
    CountingApp app(10);
    app.run();
    EXPECT_EQ(Profile::runningCount(), 0u);
    std::vector<Profile*> sections;
    Profile::sortedSections(sections);
    auto it = std::find_if(sections.begin(), sections.end(),
                           [](Profile* p) { return std::string(p->name.c_str()) == "Application::loop"; });
    ASSERT_NE(it, sections.end());
    // A frame costs 3 + 4 + 5 = 12 ticks, so ten frames make 120.
    EXPECT_EQ((*it)->clocks, 120u);
}

TEST(ProfileDeath, StoppingOutOfOrderIsFatal) {
    // The block runs in a child process, so its exit spares the other tests. The pattern is
    // matched against that process's stderr, which is why the debug stream is sent there first.
    EXPECT_EXIT(
        {
            evtest::debugStreamToStderr();
            Profile a("A");
            Profile b("B");
            a.start();
            b.start();
            a.stop();
        },
        ::testing::ExitedWithCode(3),
        "profile\\(137\\): \\*\\*fatal error\\*\\*: Profile::stop\\(\\) called in incorrect order for A \\(B was on "
        "stack instead\\)");
}

// Here the stack is empty, which is reported differently from finding another section on top.
TEST(ProfileDeath, StoppingWithNothingRunningIsFatal) {
    EXPECT_EXIT(
        {
            evtest::debugStreamToStderr();
            Profile a("A");
            a.stop();
        },
        ::testing::ExitedWithCode(3), "profile\\(39\\): \\*\\*fatal error\\*\\*: unmatched Profile::stop\\(\\) after Profile::start\\(\\)");
}

}  // namespace
