// The batch file processor: what it collects, in which order, and how a
// run stops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/text/file_processor.h"
#include "morvane/gui/status.h"
#include "support/data_folder.h"
#include "support/warning_capture.h"

namespace {

// Keeps the order of p.files, so comparing the result with a list checks the order as well as the
// paths.
std::vector<std::string> names(const FileProcessor& p) {
    std::vector<std::string> out;
    for (const String& s : p.files) out.emplace_back(s.c_str());
    return out;
}

// A dialog that writes down what it is shown and cancels after a count of
// progress steps.
class RecordingStatus : public Status {
public:
    void setText(const String& t) override { text = t.c_str(); }
    void setProgress(int32_t done, int32_t total) override { progress.emplace_back(done, total); }
    // At cancelAfter 0 it never cancels. Otherwise it turns true once that many setProgress calls
    // are recorded and stays true.
    bool isCancelled() override { return cancelAfter > 0 && int32_t(progress.size()) >= cancelAfter; }
    std::string text;
    std::vector<std::pair<int32_t, int32_t>> progress;
    int32_t cancelAfter = 0;
};

// A device that lists one more subfolder under "entities", which nothing
// can list.
class GhostFolderDevice : public FileDevice {
public:
    // Answers for "entities" alone. A recursive walk that follows the listed ghost then asks for
    // "entities/ghost" and gets false, which is the failure the test needs.
    bool getFolder(const String& folder, FolderInfo& out, const String&) override {
        if (folder != "entities") return false;
        out.names.push_back(String("ghost"));
        out.entries.emplace_back();
        out.folders.push_back(String("ghost"));
        return true;
    }
};

class FileProcessorTest : public ::testing::Test {
protected:
    void SetUp() override {
        data.write("entities/door.ent", "d");
        data.write("entities/README", "r");
        data.write("entities/notes.txt", "n");
        data.write("entities/sub/crate.ENT", "c");
        data.write("entities/sub/deeper/rat.ent", "r");
    }
    DataFolder data;
};

TEST_F(FileProcessorTest, PatternsMatchExtensionsWithoutRegardToCase) {
    struct Case {
        const char* pattern;
        bool recursive;
        std::vector<std::string> files;
    } cases[] = {
        {"ENT", false, {"entities/door.ent"}},
        {"ent", true, {"entities/door.ent", "entities/sub/crate.ENT", "entities/sub/deeper/rat.ent"}},
        {"txt", true, {"entities/notes.txt"}},
        {"zzz", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(names(FileProcessor(String("entities"), String(c.pattern), c.recursive)), c.files);
    }
    // Only "*" takes the file without extension; the folder's own files come
    // before its subfolders'.
    const std::vector<std::string> all = names(FileProcessor(String("entities"), String("*"), true));
    // Has to be an ASSERT, because the checks below index elements 3 and 4.
    ASSERT_EQ(all.size(), 5u);
    // Searched for rather than indexed: the order among the folder's own three files is left open,
    // while the two from subfolders must come last.
    EXPECT_NE(std::find(all.begin(), all.end(), "entities/README"), all.end());
    EXPECT_EQ(all[3], "entities/sub/crate.ENT");
    EXPECT_EQ(all[4], "entities/sub/deeper/rat.ent");
}

TEST_F(FileProcessorTest, AFolderThatCannotBeListedWarnsAndTheOthersAreCollected) {
    auto* ghost = new GhostFolderDevice;
    fileManager.addDevice(ghost);
    // Gives up the test's own reference. The pointer is used again in removeDevice, so it relies
    // on the manager's reference until then.
    ghost->release();
    WarningCapture w;
    const std::vector<std::string> found = names(FileProcessor(String("entities"), String("ent"), true));
    // Taken out before the checks, since fileManager outlives this test and the ghost would show
    // up in later listings of "entities".
    fileManager.removeDevice(ghost);
    EXPECT_TRUE(w.saw("getFolder failed"));
    EXPECT_EQ(found.size(), 3u);
    // Without this the ghost's warning would still satisfy the second check for the same text.
    w.clear();
    EXPECT_TRUE(FileProcessor(String("nowhere"), String("*"), true).files.empty());
    EXPECT_TRUE(w.saw("getFolder failed"));
}

TEST_F(FileProcessorTest, RunStopsOnCancelOrOnFalse) {
    for (int i = 0; i < 3; ++i) data.write("entities/extra" + std::to_string(i) + ".ent", "x");
    const FileProcessor p(String("entities"), String("ent"), false);
    // door.ent and the three extras; the .ent files in subfolders stay out because the search
    // isn't recursive.
    ASSERT_EQ(p.files.size(), 4u);
    std::vector<std::string> done;
    RecordingStatus dialog;
    dialog.cancelAfter = 3;
    // The callback returns true through the comma operator, so only the dialog can end this run:
    // three of the four files are handled and the last progress is (3, 4).
    p.run([&](const String& path) { return done.emplace_back(path.c_str()), true; }, dialog);
    EXPECT_EQ(dialog.text, "Processing File");
    EXPECT_EQ(done.size(), 3u);
    EXPECT_EQ(dialog.progress.back(), std::make_pair(3, 4));

    RecordingStatus plain;
    done.clear();
    // Returns false on the second path. That file still counts in the progress, which ends at (2,
    // 4).
    p.run([&](const String& path) { return done.emplace_back(path.c_str()), done.size() < 2; }, plain);
    EXPECT_EQ(done.size(), 2u);
    EXPECT_EQ(plain.progress, (std::vector<std::pair<int32_t, int32_t>>{{1, 4}, {2, 4}}));
}

}  // namespace
