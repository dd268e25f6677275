#pragma once
// Stand-in for the kernel's file services: descriptor I/O, stat, folder search
// with wildcards, drives, the current folder and read-only file mapping.
//
// Names follow the rules of the file system the data was written for:
// - "\" and "/" both separate;
// - letter case does not matter: when a name does not exist as written, each
//   element is matched without regard to case (ASCII letters), against a
//   per-folder listing cache;
// - "C:" is the one drive; it is the user's writable folder ($ZEM_USER_DIR, else
//   $XDG_DATA_HOME/zem, else ~/.local/share/zem). Other drive letters name
//   nothing;
// - a name starting with "/" is a host path; any other name is relative to the
//   current folder; "." and ".." are applied to the text, before any lookup.
// Paths handed back (full paths, the current folder) use "/" and show places
// inside the user folder as "C:/...".
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Open flags of fileOpen.
constexpr int OPEN_RDONLY = 0x0;
constexpr int OPEN_WRONLY = 0x1;
constexpr int OPEN_RDWR = 0x2;
constexpr int OPEN_APPEND = 0x8;
constexpr int OPEN_CREAT = 0x100;
constexpr int OPEN_TRUNC = 0x200;
constexpr int OPEN_BINARY = 0x8000;
// Permission bits of fileOpen.
constexpr int PERMIT_READ = 0400;
constexpr int PERMIT_WRITE = 0200;

// Seek origins.
constexpr int SEEK_FROM_START = 0;
constexpr int SEEK_FROM_CURRENT = 1;
constexpr int SEEK_FROM_END = 2;

// Descriptor I/O. Each returns -1 on failure.
int fileOpen(const char* name, int flags, int permission);
int fileClose(int fd);
int32_t fileRead(int fd, void* buffer, uint32_t count);
int32_t fileWrite(int fd, const void* buffer, uint32_t count);
int64_t fileSeek(int fd, int64_t offset, int origin);
int64_t fileLength(int fd);
// Pushes written data to the disk.
int fileCommit(int fd);

// What stat and the folder search report; times in seconds since 1970 UTC.
struct FileInfo {
    bool folder = false;
    // Neither a folder nor a regular file: a named pipe, a socket, a device.
    // fileOpen refuses one (ENXIO) rather than wait on it.
    bool special = false;
    int64_t size = 0;
    int64_t modified = 0;
    int64_t accessed = 0;
    int64_t created = 0;
};

bool fileStat(const char* name, FileInfo& info);
bool fileExists(const char* name);
bool fileRemove(const char* name);
// Renames a file within its folder, replacing a file of the new name at
// once (POSIX rename), then syncs the folder to disk. False when the two
// names lie in different folders, the file does not exist, either name is a
// folder, or the folder could not be synced (the rename stands then).
bool fileRename(const char* from, const char* to);
bool makeFolder(const char* name);
bool removeFolder(const char* name);

// The absolute form of a name, worked out from its text alone ("." and ".."
// applied, separators made "/"). False for a drive other than C:.
bool fullPath(const char* name, std::string& out);
// The process's current folder, in the same form.
bool currentFolder(std::string& out);

// Folder search: every entry of the folder whose name matches the pattern
// ("*" any run, "?" one character, no regard to case; a pattern ending in
// ".*" also matches names without a dot, one ending in "." only those).
// "." and ".." are never listed. Entries come in the order of their
// upper-cased names, then of their bytes. False when the folder cannot be
// read or nothing matches; "." and ".." count as matches, so a pattern that
// takes them ("*", "*.*") lists an empty folder as empty.
struct FolderEntry {
    std::string name;
    FileInfo info;
};
bool findFiles(const char* folder, const char* pattern, std::vector<FolderEntry>& out);
bool matchPattern(const char* name, const char* pattern);

// Drives: root strings such as "C:\" and their kinds.
enum class DriveKind { unknown, removable, fixed, remote, cdrom, ramdisk };
std::vector<std::string> logicalDrives();
DriveKind driveKind(const char* root);

// The folder drive C: stands for, as a host path without a trailing "/".
std::string userFolder();
// Whether a file can be made in the user folder (made first where missing):
// creates and removes a scratch file. False with the system's reason.
bool userFolderWritable(std::string& why);

// The host path a name stands for, letter case matched against what exists.
// For a name to be created, the missing last element keeps its case. False
// when the name cannot stand for a host path (an unknown drive).
bool hostPath(const char* name, std::string& out, bool forCreate = false);

// Read-only mapping of a whole file.
struct FileMapping;
// The system handle behind a descriptor, or -1.
intptr_t osHandle(int fd);
// Null when the file cannot be mapped (for instance when it is empty).
FileMapping* createFileMapping(intptr_t handle);
// The view and its length; null on failure.
const void* mapViewOfFile(FileMapping* mapping, int64_t* length);
void unmapViewOfFile(const void* view, int64_t length);
void closeFileMapping(FileMapping* mapping);

// Test hook: make one step of mapping fail until reset with none.
enum class MapFault { none, handle, mapping, view };
void setMapFault(MapFault fault);

// Test hooks on the listing cache.
uint64_t folderReads();
void clearFolderCache();

}  // namespace platform
