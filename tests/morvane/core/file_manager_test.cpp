/*
 * Checks how the file manager turns a search path into an ordered list of devices and sends names
 * through it. A name has its separators normalised and is then offered to the devices in order
 * until one serves it; folder devices match it without regard to letter case and keep it inside
 * their root or the user folder. The fixture gives each of its tests an own manager, scratch
 * folder and user folder, and the results are checked both through the manager and directly on the
 * disk. Further tests cover mapped files, listings, reference counts and the steps of a save by
 * rename.
 */
#include "morvane/file/file_manager.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "morvane/file/win32/win32_file_dev.h"
#include "morvane/file/zip_file_dev.h"
#include "platform/file_system.h"
#include "support/failing_close_device.h"
#include "support/temp_folder.h"
#include "support/warning_capture.h"
#include "support/zip_writer.h"

namespace {

// A result of 0 and a negative one both end the loop, so a read error shows up as missing text.
// The buffer is smaller than some of the test files, which therefore take several reads.
std::string readAll(File* f) {
    std::string out;
    char buf[300];
    int32_t n;
    while ((n = f->read(buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    return out;
}

// Reads a file opened through the manager; "" when it does not open.
std::string contents(FileManager& m, const char* name, uint32_t flags = FILE_READ) {
    File* f = m.open(String(name), flags);
    // A marker text stands for a name that does not open, because an empty string is what an
    // existing empty file gives.
    if (!f) return "<none>";
    std::string s = readAll(f);
    f->release();
    return s;
}

// In the zip format method 8 is deflate and 0 is stored, so callers choose by it whether the
// members are compressed.
std::string zipOf(std::initializer_list<std::pair<std::string, std::string>> members, uint16_t method = 8) {
    ZipWriter w;
    for (auto& m : members) w.add(m.first, m.second, method);
    return w.build();
}

// Every test gets a private manager, a scratch folder and a user folder.
class FileManagerTest : public ::testing::Test {
protected:
    // The order of these members matters: user builds its value from t, and destruction runs
    // backwards, so the manager lets go of its devices before the scratch folder object goes.
    TempFolder t;
    ScopedEnv user{"ZEM_USER_DIR", (t.path() + "/user").c_str()};
    FileManager m;
};

TEST(FileManagerPath, SplitJoinAndNormalize) {
    struct Split {
        const char* path;
        const char* folder;
        const char* base;
        const char* extension;
    } splits[] = {
        {"gui/def_style.cfg", "gui", "def_style", "cfg"},
        {"gui\\btn\\ok_up.zar", "gui\\btn", "ok_up", "zar"},
        {"name.", "(f)", "name", "(e)"},          // the dot is dropped, extension untouched
        {"my.dir/readme", "my.dir", "readme", "(e)"},  // a dot in the folder is no extension
        {"plain", "(f)", "plain", "(e)"},
        {"a.b.c", "(f)", "a.b", "c"},
        {"dir/", "dir", "", "(e)"},
        {"", "", "", ""},
    };
    for (const Split& s : splits) {
        // The markers show which outputs splitPath leaves alone. A path without a separator keeps
        // (f), one with no dot or nothing behind it keeps (e), and an empty path clears all three.
        String folder("(f)"), base("(b)"), extension("(e)");
        FileManager::splitPath(String(s.path), &folder, &base, &extension);
        EXPECT_STREQ(folder.c_str(), s.folder) << s.path;
        EXPECT_STREQ(base.c_str(), s.base) << s.path;
        EXPECT_STREQ(extension.c_str(), s.extension) << s.path;
    }
    String base;
    // A null pointer stands for a part the caller does not want.
    FileManager::splitPath(String("x/y.z"), nullptr, &base, nullptr);
    EXPECT_STREQ(base.c_str(), "y");

    // joinPath adds a slash or a dot only where one is needed: .cfg gets no second dot, a folder
    // that ends in a backslash keeps it, and an empty folder or extension adds no separator at
    // all.
    EXPECT_STREQ(FileManager::joinPath("gui", "def_style", "cfg").c_str(), "gui/def_style.cfg");
    EXPECT_STREQ(FileManager::joinPath("gui", "def_style", ".cfg").c_str(), "gui/def_style.cfg");
    EXPECT_STREQ(FileManager::joinPath("gui\\", "x", "").c_str(), "gui\\x");
    EXPECT_STREQ(FileManager::joinPath("", "x", "png").c_str(), "x.png");

    EXPECT_STREQ(FileManager::normalizePath("gui\\def_style.cfg").c_str(), "gui/def_style.cfg");
    // Two leading backslashes mark a network path and have to survive, while the later ones become
    // slashes. Letter case and dot-dot parts are not touched at this stage.
    EXPECT_STREQ(FileManager::normalizePath("\\\\server\\share\\x").c_str(), "\\\\server/share/x");
    EXPECT_STREQ(FileManager::normalizePath("\\x").c_str(), "/x");
    EXPECT_STREQ(FileManager::normalizePath("Mixed/Case/../x").c_str(), "Mixed/Case/../x");
}

// Messages name a user-folder file by its real place, the home folder as
// "~"; data names and host paths stay as they are.
TEST(FileManagerPath, ShownPathsAreTheUserFoldersRealOnes) {
    TempFolder home;
    // canonical resolves links in the scratch path, so that the text compared below is the real
    // place whatever the temporary folder is reached through.
    const std::string user = std::filesystem::canonical(home.path()).string() + "/share/zem";
    std::filesystem::create_directories(user + "/editor/triggers");
    ScopedEnv homeEnv("HOME", std::filesystem::canonical(home.path()).c_str());
    ScopedEnv userEnv("ZEM_USER_DIR", user.c_str());
    EXPECT_STREQ(FileManager::shownPath(String("/c:/editor/triggers/mine.trg")).c_str(),
                 "~/share/zem/editor/triggers/mine.trg");
    EXPECT_STREQ(FileManager::shownPath(String("/C:/editor/triggers/mine.trg")).c_str(),
                 "~/share/zem/editor/triggers/mine.trg");
    // Outside the home folder: the whole path.
    ScopedEnv otherHome("HOME", "/nonexistent-home");
    EXPECT_EQ(std::string(FileManager::shownPath(String("/c:/zem_log.txt")).c_str()), user + "/zem_log.txt");
    // These come back unchanged: a data name, a host path outside the user folder, an empty name,
    // and a bare drive with no separator behind it.
    for (const char* same : {"editor/triggers/mine.trg", "/srv/zem/x.trg", "", "/c:"})
        EXPECT_STREQ(FileManager::shownPath(String(same)).c_str(), same) << same;
}

TEST(FileManagerPath, DataNamesStayInsideTheirFolder) {
    // Only a whole path part equal to two dots is refused, so ..hidden/x passes while a/.. does
    // not. A leading separator of either kind is refused, and so is a colon, as in c:x and
    // x:stream.
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {
        {"maps/m1.mis", true},  {"gui\\btn\\ok.zar", true}, {"..hidden/x", true}, {"a/./b", true},
        {"", false},            {"/etc/passwd", false},     {"\\x", false},       {"../x", false},
        {"a/../../x", false},   {"a\\..\\x", false},        {"a/..", false},      {"c:/x", false},
        {"c:x", false},         {"x:stream", false},
    };
    for (const Case& c : cases) EXPECT_EQ(FileManager::isDataName(String(c.name)), c.ok) << c.name;
    String withNul("ok.txt?/../x");
    // Index 6 is the question mark. Once it is a NUL, code that reads a C string sees just ok.txt,
    // while the String still goes on with /../x, so the check has to cover the full length.
    withNul.writableData()[6] = 0;
    EXPECT_FALSE(FileManager::isDataName(withNul));
}

TEST_F(FileManagerTest, SearchPathMountsEachFolderThenItsArchives) {
    t.write("F1/a.zem", zipOf({{"shared.txt", "from F1 archive"}, {"only_zip.txt", "zip"}}));
    t.write("F1/loose.txt", "F1 loose");
    t.write("F1/Notes.ZEM", zipOf({{"notes.txt", "n"}}, 0));
    t.write("F2/shared.txt", "from F2 folder");
    t.write("F2/loose.txt", "F2 loose");
    t.write("F2/b.zem", zipOf({{"loose.txt", "F2 archive"}, {"deep/x.txt", "x"}}));
    // Semicolons separate the folders. F1 gets a closing slash added, while the backslash behind
    // F2 already closes it and is kept.
    m.setSearchPath(String((t.path() + "/F1;" + t.path() + "/F2\\").c_str()));

    ASSERT_EQ(m.folders().size(), 2u);
    EXPECT_EQ(m.folders()[0], String((t.path() + "/F1/").c_str()));
    EXPECT_EQ(m.folders()[1], String((t.path() + "/F2\\").c_str()));
    std::vector<FileDevice*> devices;
    m.getDevices(devices);
    // Two folders make four devices, since the archives of one folder share a single device placed
    // right behind it. a.zem and Notes.ZEM are both found, so the ending matches in either letter
    // case.
    ASSERT_EQ(devices.size(), 4u);
    EXPECT_STREQ(devices[0]->className().c_str(), "Win32FileDevice");
    EXPECT_STREQ(devices[1]->className().c_str(), "ZipFileDevice");
    EXPECT_STREQ(devices[2]->className().c_str(), "Win32FileDevice");
    EXPECT_STREQ(devices[3]->className().c_str(), "ZipFileDevice");
    // The casts here and below rely on the class names checked just above.
    EXPECT_STREQ(static_cast<Win32FileDevice*>(devices[2])->root().c_str(), (t.path() + "/F2\\").c_str());
    EXPECT_EQ(static_cast<ZipFileDevice*>(devices[1])->archiveCount(), 2u);

    EXPECT_EQ(contents(m, "shared.txt"), "from F1 archive");  // an archive of F1 beats the folder F2
    EXPECT_EQ(contents(m, "loose.txt"), "F1 loose");          // a loose file hides archives behind it
    EXPECT_EQ(contents(m, "DEEP\\X.TXT"), "x");
    EXPECT_EQ(contents(m, "notes.txt"), "n");
    EXPECT_EQ(contents(m, "missing.txt"), "<none>");

    // Archive members open but are never stat'ed or reported as existing.
    FileStat st;
    EXPECT_FALSE(m.exists(String("only_zip.txt")));
    EXPECT_FALSE(m.stat(String("only_zip.txt"), st));
    EXPECT_EQ(contents(m, "only_zip.txt"), "zip");
    EXPECT_TRUE(m.exists(String("loose.txt")));
    EXPECT_TRUE(m.stat(String("loose.txt"), st));
    EXPECT_EQ(st.flags, 0u);
    EXPECT_GT(st.modified, 0u);
}

TEST_F(FileManagerTest, EmptySearchPathMountsTheCurrentFolder) {
    t.write("here/in_cwd.txt", "cwd");
    // The current folder belongs to the whole process, so it is saved here and set back at the end
    // for the tests that follow.
    std::string old = std::filesystem::current_path();
    ASSERT_EQ(::chdir((t.path() + "/here").c_str()), 0);
    // No search path has been set on this manager, so creating it falls back to mounting the
    // folder just entered.
    ASSERT_TRUE(createManager(m));
    EXPECT_EQ(m.folders().size(), 1u);
    EXPECT_EQ(contents(m, "IN_CWD.TXT"), "cwd");

    // Relative folders hang below the current folder.
    t.write("here/core/c.txt", "core");
    m.setSearchPath(String("core"));
    std::vector<FileDevice*> devices;
    m.getDevices(devices);
    ASSERT_EQ(devices.size(), 1u);
    // A relative folder is joined to the current one when it is mounted, so the root is a full
    // path.
    EXPECT_STREQ(static_cast<Win32FileDevice*>(devices[0])->root().c_str(), (t.path() + "/here/core/").c_str());
    EXPECT_EQ(contents(m, "c.txt"), "core");
    ASSERT_EQ(::chdir(old.c_str()), 0);
}

TEST_F(FileManagerTest, LostCurrentFolderLeavesNoDevices) {
    std::filesystem::create_directories(t.path() + "/gone");
    std::string old = std::filesystem::current_path();
    ASSERT_EQ(::chdir((t.path() + "/gone").c_str()), 0);
    // Linux lets a process remove the folder it stands in; asking for the current folder then
    // fails, which is the state the next calls have to cope with.
    std::filesystem::remove(t.path() + "/gone");
    WarningCapture w;
    m.setSearchPath(String("core"));
    EXPECT_TRUE(w.saw("Could not locate current directory"));
    std::vector<FileDevice*> devices;
    m.getDevices(devices);
    EXPECT_TRUE(devices.empty());
    EXPECT_EQ(m.open(String("x"), FILE_READ), nullptr);
    EXPECT_FALSE(m.addCurrentDirectory());
    ASSERT_EQ(::chdir(old.c_str()), 0);
    // The earlier failure leaves nothing behind in the manager: back in a folder that exists, the
    // same call succeeds.
    EXPECT_TRUE(m.addCurrentDirectory());
}

TEST_F(FileManagerTest, MixedCaseAndBackslashNamesFindFolderFiles) {
    t.write("data/Gui/Def_Style.cfg", "style");
    m.setSearchPath(String((t.path() + "/data").c_str()));
    EXPECT_EQ(contents(m, "gui\\def_style.cfg"), "style");
    EXPECT_EQ(contents(m, "GUI/DEF_STYLE.CFG"), "style");
    EXPECT_TRUE(m.exists(String("gui\\DEF_style.cfg")));
    FileStat st;
    EXPECT_TRUE(m.stat(String("GUI"), st));
    // Flag 1 marks a folder. Plain files have 0, and the drive entries in the listing test have 4.
    EXPECT_EQ(st.flags, 1u);

    // Writing a name in another case replaces the existing file.
    File* f = m.open(String("GUI\\def_style.CFG"), FILE_WRITE);
    ASSERT_NE(f, nullptr);
    f->write("new", 3);
    f->release();
    EXPECT_EQ(t.read("data/Gui/Def_Style.cfg"), "new");
    // Names on a Linux disk usually differ by letter case, so a file created under the spelling
    // asked for would have needed a second folder called GUI.
    EXPECT_FALSE(std::filesystem::exists(t.path() + "/data/GUI"));

    // The existing folder is matched as Gui, and only the new last part takes the spelling given.
    EXPECT_TRUE(m.makeDirectory(String("gui/Sub")));
    EXPECT_TRUE(std::filesystem::is_directory(t.path() + "/data/Gui/Sub"));
    EXPECT_TRUE(m.remove(String("GUI/DEF_STYLE.cfg")));
    EXPECT_FALSE(m.exists(String("gui/def_style.cfg")));
}

TEST_F(FileManagerTest, OpenFlagsAndTheirFileKinds) {
    t.write("d/in.txt", "0123456789");
    m.setSearchPath(String((t.path() + "/d").c_str()));
    WarningCapture w;

    File* f = m.open(String("in.txt"), FILE_READ);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->className().c_str(), "BufferedFile");
    f->release();

    f = m.open(String("in.txt"), FILE_READ | FILE_MAPPED);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->className().c_str(), "Win32MmapFile");
    EXPECT_EQ(f->size(), 10);
    EXPECT_EQ(f->seek(4), 4);
    EXPECT_EQ(readAll(f), "456789");
    char c;
    EXPECT_EQ(f->write("x", 1), -1);  // the mapping is read-only
    EXPECT_EQ(f->read(&c, 1), 0);
    f->release();
    EXPECT_EQ(w.count(), 0u);

    // Each of the four flag words tried here is refused with a null result and one warning, which
    // takes the count from 0 to 4.
    EXPECT_EQ(m.open(String("in.txt"), 5), nullptr);
    EXPECT_TRUE(w.saw("warning: Bad open flags"));
    EXPECT_EQ(m.open(String("in.txt"), 0), nullptr);
    EXPECT_EQ(m.open(String("in.txt"), 8), nullptr);
    EXPECT_EQ(m.open(String("in.txt"), 16 | 1), nullptr);
    EXPECT_EQ(w.count(), 4u);

    // Mapped writing is refused and falls back to a buffered file.
    w.clear();
    f = m.open(String("out.txt"), FILE_WRITE | FILE_MAPPED);
    ASSERT_NE(f, nullptr);
    // The caller gets a working file and a warning instead of null, so code that asks for mapping
    // need not handle its absence.
    EXPECT_TRUE(w.saw("warning: Memory mapped write currently unsupported"));
    EXPECT_STREQ(f->className().c_str(), "BufferedFile");
    EXPECT_EQ(f->write("abc", 3), 3);
    f->release();
    EXPECT_EQ(t.read("d/out.txt"), "abc");

    f = m.open(String("out.txt"), FILE_APPEND);
    ASSERT_NE(f, nullptr);
    f->write("def", 3);
    f->release();
    // Append wins over write when both are given: the old text is not cut off, and abc grows by
    // def and then by g.
    f = m.open(String("out.txt"), FILE_APPEND | FILE_WRITE);
    ASSERT_NE(f, nullptr);
    f->write("g", 1);
    f->release();
    EXPECT_EQ(t.read("d/out.txt"), "abcdefg");

    // Read and write truncates, then reads back what it wrote.
    f = m.open(String("out.txt"), FILE_READ | FILE_WRITE);
    ASSERT_NE(f, nullptr);
    // The file held seven bytes before this open, so size 0 shows that they were dropped at once
    // and not at the first write.
    EXPECT_EQ(f->size(), 0);
    f->write("xyz", 3);
    f->flush();
    f->seek(0);
    EXPECT_EQ(readAll(f), "xyz");
    f->release();

    EXPECT_EQ(m.open(String("nothing.txt"), FILE_READ), nullptr);
    // A missing file gives null with the mapped flag too, since the buffered fallback cannot open
    // it either.
    EXPECT_EQ(m.open(String("nothing.txt"), FILE_READ | FILE_MAPPED), nullptr);
}

TEST_F(FileManagerTest, MappingFailuresWarnAndFallBackToBufferedReads) {
    t.write("d/in.txt", "mapped or not");
    t.write("d/empty.txt", "");
    m.setSearchPath(String((t.path() + "/d").c_str()));
    struct Case {
        platform::MapFault fault;
        const char* warning;
    } cases[] = {
        {platform::MapFault::handle, "_getOsfhandle() failed"},
        {platform::MapFault::mapping, "Failed CreateFileMapping()"},
        {platform::MapFault::view, "Failed MapViewOfFile()"},
    };
    // The count is shared by all native files of the process, so the checks compare with its value
    // at the start rather than with zero.
    int32_t openBefore = Win32File::openCount;
    for (const Case& c : cases) {
        WarningCapture w;
        platform::setMapFault(c.fault);
        File* f = m.open(String("in.txt"), FILE_READ | FILE_MAPPED);
        // The fault is cleared straight after the one open and before any check can leave the
        // test, so it cannot reach later opens.
        platform::setMapFault(platform::MapFault::none);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(w.saw(c.warning)) << c.warning;
        EXPECT_EQ(w.count(), 1u);
        EXPECT_STREQ(f->className().c_str(), "BufferedFile");
        EXPECT_EQ(readAll(f), "mapped or not");
        // Exactly one more file is open, so the failed mapping has not left a descriptor of its
        // own beside the one the fallback uses.
        EXPECT_EQ(Win32File::openCount, openBefore + 1);
        f->release();
        EXPECT_EQ(Win32File::openCount, openBefore);
    }
    WarningCapture w;
    File* f = m.open(String("empty.txt"), FILE_READ | FILE_MAPPED);
    ASSERT_NE(f, nullptr);
    // No fault is set here: a file of zero length cannot be mapped, so it takes the same way
    // through the warning to a buffered file, and must still open.
    EXPECT_TRUE(w.saw("Failed CreateFileMapping()"));
    EXPECT_EQ(f->size(), 0);
    f->release();
    f = m.open(String("in.txt"), FILE_READ | FILE_MAPPED);
    // A mapping that works counts as one open file as well, until its release.
    EXPECT_EQ(Win32File::openCount, openBefore + 1);
    f->release();
    EXPECT_EQ(Win32File::openCount, openBefore);
}

TEST_F(FileManagerTest, DriveNamesReachTheUserFolderFromAnyFolderDevice) {
    t.write("d/x.txt", "x");
    m.setSearchPath(String((t.path() + "/d").c_str()));
    // A leading slash and a drive letter name a place outside the data folder. The folder device
    // sends drive C to the folder given by ZEM_USER_DIR, here user inside the scratch folder.
    File* f = m.open(String("/c:/zem_log.txt"), FILE_WRITE);
    ASSERT_NE(f, nullptr);
    f->write("log", 3);
    f->release();
    EXPECT_EQ(t.read("user/zem_log.txt"), "log");
    // Backslashes, the capital drive letter and the capital file name all lead to the same file.
    EXPECT_EQ(contents(m, "\\C:\\ZEM_LOG.TXT"), "log");
    EXPECT_TRUE(m.exists(String("/c:/zem_log.txt")));
    // ".." stops at the drive's root.
    EXPECT_EQ(contents(m, "/c:/../../zem_log.txt"), "log");
    // Other drives do not exist.
    EXPECT_EQ(m.open(String("/d:/x.txt"), FILE_WRITE), nullptr);
}

TEST_F(FileManagerTest, NamesNeverLeaveTheFolderOrTheUserFolder) {
    t.write("outside.txt", "secret");
    t.write("data/in.txt", "in");
    m.setSearchPath(String((t.path() + "/data").c_str()));
    WarningCapture w;
    EXPECT_EQ(contents(m, "../outside.txt"), "<none>");
    EXPECT_TRUE(w.saw("outside the data and user folders"));
    // The first dot-dot only cancels sub; the second one climbs out of data, so the parts have to
    // be counted over the whole name.
    EXPECT_EQ(contents(m, "sub/../../outside.txt"), "<none>");
    EXPECT_EQ(m.open(String("../new.txt"), FILE_WRITE), nullptr);
    // The null result alone would not show whether a file had been created before the refusal, so
    // the disk is checked as well, here and after the remove below.
    EXPECT_FALSE(std::filesystem::exists(t.path() + "/new.txt"));
    EXPECT_FALSE(m.exists(String("../outside.txt")));
    EXPECT_FALSE(m.remove(String("../outside.txt")));
    EXPECT_TRUE(std::filesystem::exists(t.path() + "/outside.txt"));
    // An absolute host path is written with one more slash in front. t.path() starts with a slash
    // itself, so the name begins with two.
    EXPECT_EQ(contents(m, ("/" + t.path() + "/outside.txt").c_str()), "<none>");
    FolderInfo info;
    EXPECT_FALSE(m.getFolder(String(".."), info));

    // The absolute form of a name inside the folder is fine.
    EXPECT_EQ(contents(m, ("/" + t.path() + "/data/in.txt").c_str()), "in");
    // data holds no folder called sub, so the dots are worked out on the name alone; the host
    // would fail to step through the missing folder.
    EXPECT_EQ(contents(m, "sub/../in.txt"), "in");
}

TEST_F(FileManagerTest, ResolveAndMakeRelative) {
    t.write("data/gui/x.cfg", "x");
    t.write("data2/y.cfg", "y");
    m.setSearchPath(String((t.path() + "/data;" + t.path() + "/data2").c_str()));

    // resolve gives the absolute form, a slash and then the host path, which can be passed back to
    // the manager as a name.
    EXPECT_STREQ(m.resolve(String("gui/x.cfg")).c_str(), ("/" + t.path() + "/data/gui/x.cfg").c_str());
    // Found in the second folder: it answers first for an existing name.
    EXPECT_STREQ(m.resolve(String("y.cfg")).c_str(), ("/" + t.path() + "/data2/y.cfg").c_str());
    // Nowhere: the first folder answers.
    EXPECT_STREQ(m.resolve(String("none.cfg")).c_str(), ("/" + t.path() + "/data/none.cfg").c_str());
    // A drive name stays a drive name: the letter becomes a capital, but the path of the user
    // folder is not put in.
    EXPECT_STREQ(m.resolve(String("/c:/saves/")).c_str(), "/C:/saves/");

    EXPECT_STREQ(m.makeRelative(String("gui/x.cfg")).c_str(), "gui/x.cfg");
    // The root is matched without regard to letter case, as names are elsewhere, and each mounted
    // folder is tried, not just the first.
    EXPECT_STREQ(m.makeRelative(String(("/" + t.path() + "/DATA2/y.cfg").c_str())).c_str(), "y.cfg");
    // "data" is no root of "data2x", and a name under no root stays as it was.
    std::string other = "/" + t.path() + "/data2x/z";
    EXPECT_STREQ(m.makeRelative(String(other.c_str())).c_str(), other.c_str());

    // Without any device there is no root to add or take away, so both calls hand the name back as
    // it came.
    FileManager empty;
    EXPECT_STREQ(empty.resolve(String("a/b")).c_str(), "a/b");
    EXPECT_STREQ(empty.makeRelative(String("a/b")).c_str(), "a/b");
}

TEST_F(FileManagerTest, FolderListingsWithPatternsAndDrives) {
    t.write("a/one.txt", "1");
    t.write("a/Two.TXT", "2");
    t.write("a/three.png", "3");
    t.write("a/sub/inner.txt", "i");
    t.write("a/pack.zem", zipOf({{"member.txt", "m"}}));
    t.write("b/four.txt", "4");
    std::filesystem::create_directories(t.path() + "/b/sub");
    m.setSearchPath(String((t.path() + "/a;" + t.path() + "/b").c_str()));
    std::vector<FileDevice*> devices;
    m.getDevices(devices);
    // Folder a, the archive device for pack.zem, and folder b, which has no archive and so adds
    // one device only.
    ASSERT_EQ(devices.size(), 3u);

    FolderInfo txt;
    // The pattern ignores letter case, so Two.TXT matches. It applies to folders too, which is why
    // sub is left out and the folder list stays empty.
    ASSERT_TRUE(devices[0]->getFolder(String("."), txt, String("*.txt")));
    ASSERT_EQ(txt.names.size(), 2u);
    EXPECT_STREQ(txt.names[0].c_str(), "one.txt");
    EXPECT_STREQ(txt.names[1].c_str(), "Two.TXT");
    EXPECT_TRUE(txt.folders.empty());

    // The manager asks every device; archives list nothing.
    FolderInfo all;
    ASSERT_TRUE(m.getFolder(String("."), all));
    std::vector<std::string> names;
    for (const String& n : all.names) names.push_back(n.c_str());
    // The names of one device are sorted without regard to letter case, which puts Two.TXT behind
    // three.png. The lists are then joined in device order and not merged, so sub appears twice.
    EXPECT_EQ(names, (std::vector<std::string>{"one.txt", "pack.zem", "sub", "three.png", "Two.TXT", "four.txt", "sub"}));
    // entries runs parallel to names, so index 2 below is the first sub and index 0 is one.txt.
    ASSERT_EQ(all.entries.size(), all.names.size());
    EXPECT_EQ(all.entries[2].flags, 1u);
    EXPECT_EQ(all.entries[0].flags, 0u);
    ASSERT_EQ(all.folders.size(), 2u);

    FolderInfo sub;
    ASSERT_TRUE(m.getFolder(String("SUB"), sub));
    // The folder exists under both a and b, but the one in b is empty and adds no name.
    ASSERT_EQ(sub.names.size(), 1u);
    EXPECT_STREQ(sub.names[0].c_str(), "inner.txt");
    FolderInfo none;
    EXPECT_FALSE(m.getFolder(String("missing"), none));

    FolderInfo drives;
    // The root above all drives lists the drives themselves, and C: is the only one. It appears as
    // a name and as a folder, with flag 4 in its entry.
    ASSERT_TRUE(devices[0]->getFolder(String("/"), drives, String()));
    ASSERT_EQ(drives.names.size(), 1u);
    EXPECT_STREQ(drives.names[0].c_str(), "C:");
    EXPECT_STREQ(drives.folders[0].c_str(), "C:");
    EXPECT_EQ(drives.entries[0].flags, 4u);
    FolderInfo fromManager;
    ASSERT_TRUE(m.getFolder(String("\\"), fromManager));
    EXPECT_EQ(fromManager.names.size(), 2u);  // one per folder device
}

TEST_F(FileManagerTest, OpenFilesOutliveARemount) {
    t.write("d/mapped.zem", zipOf({{"stored.txt", std::string(5000, 's')}}, 0));
    t.write("d/packed.zem", zipOf({{"deflated.txt", std::string(7000, 'd')}}, 8));
    t.write("d/plain.txt", "plain");
    m.setSearchPath(String((t.path() + "/d").c_str()));
    File* stored = m.open(String("stored.txt"), FILE_READ);
    File* deflated = m.open(String("deflated.txt"), FILE_READ);
    File* plain = m.open(String("plain.txt"), FILE_READ);
    ASSERT_TRUE(stored && deflated && plain);
    // The remount drops the devices while three of their files are open, and the test has read
    // nothing through them so far. Each file therefore has to keep what it reads from alive by
    // itself, be it archive data or a descriptor.
    m.setSearchPath(String((t.path() + "/elsewhere").c_str()));
    EXPECT_EQ(m.open(String("stored.txt"), FILE_READ), nullptr);
    EXPECT_EQ(readAll(stored), std::string(5000, 's'));
    EXPECT_EQ(readAll(deflated), std::string(7000, 'd'));
    EXPECT_EQ(readAll(plain), "plain");
    stored->release();
    deflated->release();
    plain->release();
}

TEST_F(FileManagerTest, BadArchivesAreSkippedWithAWarning) {
    t.write("d/broken.zem", "this is not a zip archive at all");
    t.write("d/good.zem", zipOf({{"g.txt", "good"}}));
    WarningCapture w;
    m.setSearchPath(String((t.path() + "/d").c_str()));
    EXPECT_TRUE(w.saw("Skipped zip archive"));
    EXPECT_TRUE(w.saw("broken.zem"));
    // One bad archive must not take the others of its folder with it, so the member of good.zem
    // still opens.
    EXPECT_EQ(contents(m, "g.txt"), "good");
}

// Records the names it is asked for and serves none.
class SpyDevice : public FileDevice {
public:
    std::vector<std::string> asked;
    File* open(const String& name, uint32_t) override {
        asked.push_back(name.c_str());
        return nullptr;
    }
    bool exists(const String& name) override {
        asked.push_back(name.c_str());
        return false;
    }
};

TEST_F(FileManagerTest, DevicesAreAskedForNormalisedNamesInOrder) {
    SpyDevice* first = new SpyDevice;
    SpyDevice* second = new SpyDevice;
    m.addDevice(first);
    m.addDevice(second);
    EXPECT_EQ(m.open(String("gui\\def_style.cfg"), FILE_READ), nullptr);
    EXPECT_FALSE(m.exists(String("\\\\host\\share")));
    // Both names arrive with slashes, yet the two leading backslashes of the network path are
    // kept. Neither spy serves a name, so the second one must have been asked for the same two.
    EXPECT_EQ(first->asked, (std::vector<std::string>{"gui/def_style.cfg", "\\\\host/share"}));
    EXPECT_EQ(second->asked, first->asked);
    // addDevice takes a reference of its own, so the one from new is still the test's to give
    // back.
    first->release();
    second->release();
}

TEST_F(FileManagerTest, DevicesComeAndGoByReference) {
    FileDevice* a = new Win32FileDevice(String(t.path().c_str()));
    FileDevice* b = new FileDevice;
    m.addDevice(a);
    m.addDevice(b);
    m.addDevice(a);
    m.addDevice(nullptr);
    // One reference comes from new and two from the two additions, as a device may be listed
    // twice. The null pointer is ignored.
    EXPECT_EQ(a->refCount(), 3);
    std::vector<FileDevice*> devices;
    m.getDevices(devices);
    EXPECT_EQ(devices.size(), 3u);
    m.removeDevice(a);
    // removeDevice takes out both entries of a and drops both references, which leaves the test's
    // own. The pointers that getDevices filled in are borrowed and add none.
    EXPECT_EQ(a->refCount(), 1);
    devices.clear();
    m.getDevices(devices);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0], b);
    EXPECT_STREQ(b->className().c_str(), "FileDevice");
    // The base class serves nothing, so a derived device needs to override only what it supports.
    EXPECT_EQ(b->open(String("x"), FILE_READ), nullptr);
    a->release();
    b->release();
    EXPECT_STREQ(m.className().c_str(), "FileManager");
    // A root without a closing separator gets a slash, one that ends in a backslash is kept, and
    // an empty root stays empty instead of turning into the host's root folder.
    EXPECT_STREQ(Win32FileDevice(String("x")).root().c_str(), "x/");
    EXPECT_STREQ(Win32FileDevice(String("x\\")).root().c_str(), "x\\");
    EXPECT_STREQ(Win32FileDevice(String("")).root().c_str(), "");
}


TEST_F(FileManagerTest, RenameStaysInOneFolderOfTheDataOrUserFolders) {
    t.write("outside.txt", "secret");
    t.write("data/a.tmp", "new");
    t.write("data/A.TXT", "old");
    t.write("data/sub/b.txt", "b");
    m.setSearchPath(String((t.path() + "/data").c_str()));
    // Replaces the old file at once, found under another letter case and
    // with "\" separators.
    EXPECT_TRUE(m.rename(String("a.tmp"), String("a.txt")));
    EXPECT_EQ(contents(m, "A.TXT"), "new");
    // The source name is gone, and the new text sits in the file that was already there, which
    // keeps its spelling A.TXT.
    EXPECT_FALSE(m.exists(String("a.tmp")));
    EXPECT_TRUE(m.rename(String("SUB\\B.TXT"), String("sub\\c.txt")));
    EXPECT_EQ(t.read("data/sub/c.txt"), "b");

    const struct {
        const char* from;
        const char* to;
    } refused[] = {
        {"a.txt", "sub/a.txt"},        // another folder
        {"sub/c.txt", "c.txt"},        // another folder
        {"missing.txt", "x.txt"},      // nothing to rename
        {"a.txt", "../stolen.txt"},    // out of the data folder
        {"../outside.txt", "x.txt"},   // from outside it
        {"a.txt", "sub"},              // over a folder
        {"sub", "folder"},             // a folder
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        EXPECT_FALSE(m.rename(String(c.from), String(c.to)));
    }
    // A refused rename has to leave the disk as it was, not just return false, so the source, the
    // file outside and the target that must not appear are all checked.
    EXPECT_EQ(t.read("data/A.TXT"), "new");
    EXPECT_EQ(t.read("outside.txt"), "secret");
    EXPECT_FALSE(std::filesystem::exists(t.path() + "/stolen.txt"));

    // Drive C: is the user folder, writable from every folder device.
    File* f = m.open(String("/c:/save.tmp"), FILE_WRITE);
    ASSERT_NE(f, nullptr);
    f->write("s", 1);
    f->release();
    EXPECT_TRUE(m.rename(String("/c:/save.tmp"), String("/c:/save.sav")));
    EXPECT_EQ(t.read("user/save.sav"), "s");
}

TEST_F(FileManagerTest, SavesByRenameReplaceTheTargetOnlyWhenEveryStepSucceeded) {
    t.write("data/kept.txt", "previous");
    m.setSearchPath(String((t.path() + "/data").c_str()));
    // Builds a writer that stores text and reports success only when bytes went out and succeeds
    // is true, so a failure can be reported after a write that worked. Only the pointer is
    // captured, so the text has to outlive the save.
    const auto writing = [](const char* text, bool succeeds) {
        return [text, succeeds](File& f) { return f.write(text, int32_t(std::strlen(text))) > 0 && succeeds; };
    };
    const int32_t open = Win32File::openCount;
    using Result = FileManager::SaveResult;

    // The writer reports a failure: the target stays.
    EXPECT_EQ(m.saveByRename(String("kept.txt"), writing("half", false)), Result::notWritten);
    // Every byte written, but the close fails.
    std::vector<FileDevice*> devices;
    m.getDevices(devices);
    ASSERT_FALSE(devices.empty());
    {
        FileManager failing;
        // The wrapper stands in front of the real folder device and lets the bytes through, so the
        // close is the step that fails. The save has to treat this like a failed write.
        auto* device = new FailingCloseDevice(devices.front());
        failing.addDevice(device);
        // The manager holds its own reference, so device stays valid for the check below until
        // failing goes out of scope.
        device->release();
        EXPECT_EQ(failing.saveByRename(String("kept.txt"), writing("unsynced", true)), Result::notWritten);
        // This shows that the file was really written, and that the save did not give up at an
        // earlier step.
        EXPECT_EQ(device->writtenFiles, 1);
    }
    EXPECT_EQ(t.read("data/kept.txt"), "previous");
    // The save writes to the target's name with .tmp added, and a failed save has to remove that
    // file again.
    EXPECT_FALSE(std::filesystem::exists(t.path() + "/data/kept.txt.tmp"));

    // Every step succeeds: the target is replaced and no descriptor stays open.
    EXPECT_EQ(m.saveByRename(String("kept.txt"), writing("new", true)), Result::saved);
    EXPECT_EQ(t.read("data/kept.txt"), "new");
    EXPECT_FALSE(std::filesystem::exists(t.path() + "/data/kept.txt.tmp"));
    EXPECT_EQ(Win32File::openCount, open);

    // Past a limit on the size of files (as `ulimit -f` sets, its signal
    // ignored as the program does): the write fails with EFBIG, the
    // temporary file goes, the target stays.
    {
        const std::string big(64 * 1024, 'b');
        rlimit before{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
        // By default SIGXFSZ ends the process when a write passes the limit. With the signal
        // ignored, the write returns an error instead.
        const auto oldAction = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = before;
        // Only the soft limit goes down to 4096 bytes, against a text of 65536. The hard limit
        // stays as it was, so the old value can be set again without special rights.
        limited.rlim_cur = 4096;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        // The limit holds for the whole process, the test program's own output files included, so
        // the results are kept in locals and checked only after the limit and the signal are
        // restored.
        const Result result = m.saveByRename(String("kept.txt"), writing(big.c_str(), true));
        const int error = m.lastSaveError();
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldAction);
        EXPECT_EQ(result, Result::notWritten);
        EXPECT_EQ(error, EFBIG) << std::strerror(error);
        EXPECT_EQ(t.read("data/kept.txt"), "new");
        EXPECT_FALSE(std::filesystem::exists(t.path() + "/data/kept.txt.tmp"));
        EXPECT_EQ(Win32File::openCount, open);
    }

    // A missing folder is made only when asked for.
    EXPECT_EQ(m.saveByRename(String("sub/x.txt"), writing("x", true)), Result::notOpened);
    EXPECT_EQ(m.saveByRename(String("sub/x.txt"), writing("x", true), true), Result::saved);
    EXPECT_EQ(t.read("data/sub/x.txt"), "x");
}

TEST_F(FileManagerTest, FinishingANativeFileSyncsAndClosesIt) {
    m.setSearchPath(String(t.path().c_str()));
    const int32_t open = Win32File::openCount;
    File* f = m.open(String("n.txt"), FILE_WRITE);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->write("abc", 3), 3);
    EXPECT_EQ(Win32File::openCount, open + 1);
    EXPECT_EQ(f->finish(), 0);
    // finish gives up the descriptor itself, before the object is released, so a caller can learn
    // of a sync or close error while it still holds the file.
    EXPECT_EQ(Win32File::openCount, open);
    EXPECT_EQ(t.read("n.txt"), "abc");
    // Closed: nothing more goes through it.
    EXPECT_EQ(f->write("d", 1), -1);
    EXPECT_EQ(f->finish(), -1);
    // The object outlives its descriptor and still needs its release, which must not write
    // anything more.
    f->release();
    EXPECT_EQ(t.read("n.txt"), "abc");
}

}  // namespace
