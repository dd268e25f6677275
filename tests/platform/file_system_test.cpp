/*
 * Exercises name lookup, wildcard search, descriptors and file mappings on real files in a
 * temporary folder. Names go in with either separator, any letter case or a C: drive, and the
 * tests check which host file they reach, often through std::filesystem so that the lookup does
 * not vouch for itself. The folder cache, the environment variables and the mapping fault are
 * process-wide state, so tests set them before the calls that depend on them. The expectations
 * about letter case need a host file system that tells upper from lower case.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>

#include "support/temp_folder.h"

namespace {

using namespace platform;

// Reads in pieces of up to 256 bytes until the end. A read error also ends the loop, so a failure
// shows as text that is too short rather than as an error. Appending by count keeps zero bytes.
std::string readAll(int fd) {
    std::string out;
    char buf[256];
    int32_t n;
    while ((n = fileRead(fd, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    return out;
}

// The rules differ from shell patterns: "*.*" also takes a name without a dot, "read.*" takes
// plain "read" but not "readme", and "*." takes names that have no extension. "?" stands for one
// character here, so "x12.til" fails "x?.til". "abcbc" against "a*bc" needs the star to try again:
// stopping at the first "bc" would leave "bc" over.
TEST(FileSystemPattern, WildcardsFollowTheDataSystemsRules) {
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    } cases[] = {
        {"base.zem", "*.zem", true},   {"BASE.ZEM", "*.zem", true},     {"base.zemx", "*.zem", false},
        {"base.zip", "*.zem", false},  {"readme", "*.*", true},         {"a.b.c", "*.*", true},
        {"readme", "*", true},         {"readme", "read.*", false},     {"read", "read.*", true},
        {"read.me", "read.*", true},   {"noext", "*.", true},           {"has.ext", "*.", false},
        {"x1.til", "x?.til", true},    {"x12.til", "x?.til", false},    {"abc", "a*c", true},
        {"abcbc", "a*bc", true},       {"ab", "a*bc", false},           {".hidden", "*.*", true},
    };
    for (const Case& c : cases) EXPECT_EQ(matchPattern(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

TEST(FileSystemNames, BothSeparatorsAndAnyLetterCaseFindAFile) {
    TempFolder t;
    t.write("Data/Sub Dir/File.TXT", "hello");
    // The first spelling is exact, the second differs in case, and the third in case and
    // separators; all three must reach the same five-byte file.
    for (const char* rel : {"Data/Sub Dir/File.TXT", "data/sub dir/file.txt", "DATA\\SUB DIR\\FILE.txt"}) {
        std::string name = t.path() + "/" + rel;
        int fd = fileOpen(name.c_str(), OPEN_RDONLY, 0);
        ASSERT_GE(fd, 0) << rel;
        EXPECT_EQ(readAll(fd), "hello");
        fileClose(fd);
        EXPECT_TRUE(fileExists(name.c_str())) << rel;
        FileInfo info;
        EXPECT_TRUE(fileStat(name.c_str(), info));
        EXPECT_FALSE(info.folder);
        EXPECT_EQ(info.size, 5);
    }
    EXPECT_FALSE(fileExists((t.path() + "/data/other.txt").c_str()));
    // A folder is no file to open.
    EXPECT_LT(fileOpen((t.path() + "/data").c_str(), OPEN_RDONLY, 0), 0);
}

// Only a regular file opens: a named pipe with no writer (or, to write, no
// reader), a device and a socket are refused at once with ENXIO, never
// waited on, and stat tells them apart from files and folders.
TEST(FileSystemNames, WhatIsNoRegularFileIsRefusedAtOnce) {
    TempFolder t;
    const std::string pipe = t.path() + "/pipe.sav";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The devices and the pipe run through both modes. A plain blocking open of the pipe would
    // hang the test here, since nobody holds its other end.
    for (const std::string& name : {pipe, std::string("/dev/null"), std::string("/dev/urandom")})
        for (int flags : {OPEN_RDONLY, OPEN_WRONLY | OPEN_CREAT | OPEN_TRUNC}) {
            SCOPED_TRACE(name + (flags == OPEN_RDONLY ? " to read" : " to write"));
            // Cleared first, so that an ENXIO left by an earlier round cannot pass for this one.
            errno = 0;
            EXPECT_LT(fileOpen(name.c_str(), flags, 0600), 0);
            EXPECT_EQ(errno, ENXIO);
        }
    FileInfo info;
    // Stat succeeds on the pipe although opening it is refused, so a caller can ask what a name is
    // without opening it.
    ASSERT_TRUE(fileStat(pipe.c_str(), info));
    EXPECT_TRUE(info.special);
    EXPECT_FALSE(info.folder);
    t.write("plain.sav", "x");
    ASSERT_TRUE(fileStat((t.path() + "/plain.sav").c_str(), info));
    EXPECT_FALSE(info.special);
    ASSERT_TRUE(fileStat(t.path().c_str(), info));
    EXPECT_FALSE(info.special);
    // A regular file still reads and blocks as files do.
    const int fd = fileOpen((t.path() + "/plain.sav").c_str(), OPEN_RDONLY, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(readAll(fd), "x");
    fileClose(fd);
}

TEST(FileSystemNames, RepeatedLookupsReadEachFolderOnceAndSeeNewFiles) {
    TempFolder t;
    t.write("Lib/Item.dat", "1");
    // Starts from an empty cache, so the first lookup below has to read the folders and the
    // repeats can be measured against it.
    clearFolderCache();
    std::string mixed = t.path() + "/lib/item.DAT";
    ASSERT_TRUE(fileExists(mixed.c_str()));
    // Taken after the first lookup has filled the cache. The twenty repeats must leave the counter
    // unchanged.
    uint64_t reads = folderReads();
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(fileExists(mixed.c_str()));
    EXPECT_EQ(folderReads(), reads);

    // Made through the stand-in: the folder's listing is dropped at once.
    int fd = fileOpen((t.path() + "/lib/New.dat").c_str(), OPEN_WRONLY | OPEN_CREAT | OPEN_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    fileClose(fd);
    // The new file was asked for under "lib" but must land in the existing "Lib", not in a second
    // folder beside it.
    EXPECT_TRUE(std::filesystem::exists(t.path() + "/Lib/New.dat"));
    EXPECT_TRUE(fileExists((t.path() + "/LIB/NEW.DAT").c_str()));
    // Made behind its back: a miss looks again.
    t.write("Lib/Outside.dat", "2");
    // The cached listing does not have this name yet, so a miss may not be answered from the cache
    // alone.
    EXPECT_TRUE(fileExists((t.path() + "/lib/outside.dat").c_str()));
    // Removed through the stand-in.
    EXPECT_TRUE(fileRemove((t.path() + "/LIB/new.dat").c_str()));
    // A stale listing would still report the removed file, so removal has to drop it just as
    // creation does.
    EXPECT_FALSE(fileExists((t.path() + "/lib/new.dat").c_str()));
}

TEST(FileSystemNames, CreatingMatchesExistingFoldersAndFiles) {
    TempFolder t;
    t.write("Save/Game.sav", "old");
    // Creating with another spelling must find and overwrite Game.sav. Taking the name literally
    // would leave two saves that differ only in case.
    int fd = fileOpen((t.path() + "/save/game.sav").c_str(), OPEN_WRONLY | OPEN_CREAT | OPEN_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    fileWrite(fd, "new", 3);
    fileClose(fd);
    EXPECT_EQ(t.read("Save/Game.sav"), "new");
    EXPECT_FALSE(std::filesystem::exists(t.path() + "/save"));
    // The existing parent is matched in any case, while the new last part keeps the spelling it
    // was given.
    EXPECT_TRUE(makeFolder((t.path() + "/SAVE/Slots").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(t.path() + "/Save/Slots"));
    EXPECT_TRUE(removeFolder((t.path() + "/save/slots").c_str()));
    EXPECT_FALSE(std::filesystem::exists(t.path() + "/Save/Slots"));
}

TEST(FileSystemDrive, DriveCIsTheUserFolderAndNothingClimbsOutOfIt) {
    TempFolder t;
    ScopedEnv env("ZEM_USER_DIR", (t.path() + "/user").c_str());
    EXPECT_EQ(userFolder(), t.path() + "/user");
    // The test has made neither the user folder nor Logs, so the open must create the missing
    // folders on the way.
    int fd = fileOpen("c:\\Logs\\zem_log.txt", OPEN_WRONLY | OPEN_CREAT | OPEN_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    fileWrite(fd, "x", 1);
    fileClose(fd);
    EXPECT_EQ(t.read("user/Logs/zem_log.txt"), "x");

    std::string path;
    // Going up from the root of the drive stays at the root: both ".." steps are swallowed and the
    // name lands directly in the user folder.
    ASSERT_TRUE(hostPath("C:/../../escape.txt", path));
    EXPECT_EQ(path, t.path() + "/user/escape.txt");
    // C: is the one drive with a folder behind it, so another letter fails both here and on
    // opening.
    EXPECT_FALSE(hostPath("d:/x.txt", path));
    EXPECT_LT(fileOpen("d:/x.txt", OPEN_RDONLY, 0), 0);

    std::string full;
    ASSERT_TRUE(fullPath("c:/Logs/../zem_log.txt", full));
    EXPECT_EQ(full, "C:/zem_log.txt");
    // The opposite direction: a host path inside the user folder comes back as a C: path, and its
    // trailing slash is kept.
    ASSERT_TRUE(fullPath((t.path() + "/user/Logs/").c_str(), full));
    EXPECT_EQ(full, "C:/Logs/");
    // Outside the user folder the host path stays. "." is dropped, "x" is cancelled by "..", and
    // the backslash counts as a separator, which leaves /other/y.
    ASSERT_TRUE(fullPath((t.path() + "/other/./x/..\\y").c_str(), full));
    EXPECT_EQ(full, t.path() + "/other/y");

    auto drives = logicalDrives();
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0], "C:\\");
    EXPECT_EQ(driveKind("C:\\"), DriveKind::fixed);
    EXPECT_EQ(driveKind("Q:\\"), DriveKind::unknown);
}

TEST(FileSystemDrive, TheUserFolderIsFoundWritableOrNotWithTheReason) {
    TempFolder t;
    {
        // Both levels, "new" and "user", are missing, so the check has to create nested folders.
        ScopedEnv env("ZEM_USER_DIR", (t.path() + "/new/user").c_str());
        std::string why;
        EXPECT_TRUE(platform::userFolderWritable(why)) << why;
        // Made where missing, and the scratch file gone again.
        EXPECT_TRUE(std::filesystem::is_directory(t.path() + "/new/user"));
        EXPECT_TRUE(std::filesystem::is_empty(t.path() + "/new/user"));
    }
    // Below a plain file no folder can be made, whoever runs the test.
    t.write("file", "x");
    ScopedEnv env("ZEM_USER_DIR", (t.path() + "/file/user").c_str());
    std::string why;
    EXPECT_FALSE(platform::userFolderWritable(why));
    // A failure must come with a reason for the caller to show.
    EXPECT_FALSE(why.empty());
}

// The order of choice is ZEM_USER_DIR, then XDG_DATA_HOME, then HOME. The first is taken as it
// stands, as the drive test shows; the others get "zem" or ".local/share/zem" added. The answer
// changes within this one test, so the folder cannot be worked out once and kept.
TEST(FileSystemDrive, UserFolderFollowsTheEnvironment) {
    ScopedEnv own("ZEM_USER_DIR", nullptr);
    {
        // Held in its own block so that this value is gone before the same variable is set again
        // below.
        ScopedEnv xdg("XDG_DATA_HOME", "/srv/data");
        EXPECT_EQ(userFolder(), "/srv/data/zem");
    }
    ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", "/home/player");
    EXPECT_EQ(userFolder(), "/home/player/.local/share/zem");
}

TEST(FileSystemFolder, ListsMatchesInCaseFoldedOrderWithTheirKinds) {
    TempFolder t;
    t.write("pak/b.zem", "b");
    t.write("pak/A.ZEM", "a");
    t.write("pak/c.zemx", "c");
    t.write("pak/readme", "r");
    std::filesystem::create_directories(t.path() + "/pak/Folder.zem");
    std::vector<FolderEntry> found;
    ASSERT_TRUE(findFiles((t.path() + "/PAK").c_str(), "*.zem", found));
    ASSERT_EQ(found.size(), 3u);
    // Plain byte order would put "Folder.zem" before "b.zem", since capitals sort first; folding
    // the case gives A, b, F. "c.zemx" stays out because the whole extension has to match.
    EXPECT_EQ(found[0].name, "A.ZEM");
    EXPECT_EQ(found[1].name, "b.zem");
    EXPECT_EQ(found[2].name, "Folder.zem");
    EXPECT_TRUE(found[2].info.folder);
    EXPECT_FALSE(found[0].info.folder);
    EXPECT_GT(found[0].info.modified, 0);

    found.clear();
    ASSERT_TRUE(findFiles((t.path() + "/pak").c_str(), "*.*", found));
    // The four files and the folder; "." and ".." are not among them.
    EXPECT_EQ(found.size(), 5u);
    found.clear();
    // Nothing matching and a missing folder both give false, so the result alone does not tell
    // them apart.
    EXPECT_FALSE(findFiles((t.path() + "/pak").c_str(), "*.png", found));
    EXPECT_FALSE(findFiles((t.path() + "/none").c_str(), "*.*", found));

    // An empty folder: listed, with nothing in it, by a pattern that takes
    // "." as the system's search does; any other pattern finds nothing.
    std::filesystem::create_directories(t.path() + "/empty");
    for (const char* pattern : {"*.*", "*", "*."}) {
        SCOPED_TRACE(pattern);
        EXPECT_TRUE(findFiles((t.path() + "/empty").c_str(), pattern, found));
        EXPECT_TRUE(found.empty());
    }
    EXPECT_FALSE(findFiles((t.path() + "/empty").c_str(), "*.zem", found));
}

TEST(FileSystemDescriptor, ReadWriteSeekAndLength) {
    TempFolder t;
    std::string name = t.path() + "/f.bin";
    int fd = fileOpen(name.c_str(), OPEN_RDWR | OPEN_CREAT | OPEN_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fileWrite(fd, "abcdef", 6), 6);
    // The length is right before the file is committed or closed.
    EXPECT_EQ(fileLength(fd), 6);
    EXPECT_EQ(fileSeek(fd, 2, SEEK_FROM_START), 2);
    char c[2];
    EXPECT_EQ(fileRead(fd, c, 2), 2);
    EXPECT_EQ(std::string(c, 2), "cd");
    // One before the end of six bytes is position 5.
    EXPECT_EQ(fileSeek(fd, -1, SEEK_FROM_END), 5);
    // From position 5, ten back would be -5. A position before the start is refused with -1.
    EXPECT_EQ(fileSeek(fd, -10, SEEK_FROM_CURRENT), -1);
    EXPECT_EQ(fileCommit(fd), 0);
    fileClose(fd);
    // The mode passed at creation reaches the file: its owner can read and write, and group and
    // others get nothing.
    EXPECT_EQ((std::filesystem::status(name).permissions() & std::filesystem::perms::all),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(FileSystemMapping, MapsWholeFilesAndFailsWhereAsked) {
    TempFolder t;
    std::string name = t.write("m.bin", "mapped bytes");
    int fd = fileOpen(name.c_str(), OPEN_RDONLY, 0);
    ASSERT_GE(fd, 0);
    FileMapping* m = createFileMapping(osHandle(fd));
    ASSERT_NE(m, nullptr);
    int64_t length = 0;
    const void* view = mapViewOfFile(m, &length);
    ASSERT_NE(view, nullptr);
    // The mapped bytes carry no terminating zero, so the string is built from the length that
    // mapViewOfFile reports.
    EXPECT_EQ(std::string(static_cast<const char*>(view), size_t(length)), "mapped bytes");
    unmapViewOfFile(view, length);
    closeFileMapping(m);

    // Each fault breaks one stage of the chain from descriptor to handle to mapping to view, so a
    // caller's handling of every stage can be tested.
    setMapFault(MapFault::handle);
    EXPECT_EQ(osHandle(fd), -1);
    setMapFault(MapFault::mapping);
    EXPECT_EQ(createFileMapping(osHandle(fd)), nullptr);
    setMapFault(MapFault::view);
    m = createFileMapping(osHandle(fd));
    // With the view fault the mapping itself still succeeds, so it has to be closed even though no
    // view came of it.
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(mapViewOfFile(m, &length), nullptr);
    closeFileMapping(m);
    // The fault stays set until changed and would break later mappings. With it off, the -1 below
    // comes from the closed descriptor.
    setMapFault(MapFault::none);
    fileClose(fd);
    EXPECT_EQ(osHandle(fd), -1);

    // An empty file has nothing to map.
    std::string empty = t.write("empty.bin", "");
    fd = fileOpen(empty.c_str(), OPEN_RDONLY, 0);
    EXPECT_EQ(createFileMapping(osHandle(fd)), nullptr);
    fileClose(fd);
}

TEST(FileSystemFolder, CurrentFolderIsAbsolute) {
    std::string cwd;
    ASSERT_TRUE(currentFolder(cwd));
    ASSERT_FALSE(cwd.empty());
    // The answer is a host path from the root, not a C: path.
    EXPECT_EQ(cwd[0], '/');
}

}  // namespace
