#pragma once
// FileDevice: one place files can come from (a folder, the archives of a
// folder), asked in turn by the FileManager. Every operation defaults to "not
// served".
#include <cstdint>
#include <vector>

#include "morvane/file/file.h"

// Open flags.
constexpr uint32_t FILE_READ = 1;
constexpr uint32_t FILE_WRITE = 2;
constexpr uint32_t FILE_APPEND = 4;
constexpr uint32_t FILE_MAPPED = 8;

struct FileStat {
    uint32_t flags = 0;  // bit 0: a folder; bit 1: not a regular file (a pipe, a socket, a device)
    uint32_t modified = 0;
    uint32_t accessed = 0;
    uint32_t created = 0;  // seconds since 1970-01-01 UTC
};

// A folder listing, filled by appending.
struct FolderInfo {
    std::vector<String> names;
    std::vector<FileStat> entries;  // one per name, same order
    std::vector<String> folders;    // the names that are folders or drives
};

class FileDevice : public Object {
public:
    String className() const override { return String("FileDevice"); }

    // A new File with one reference for the caller, or null.
    virtual File* open(const String& name, uint32_t flags) {
        (void)name;
        (void)flags;
        return nullptr;
    }
    virtual bool remove(const String& name) {
        (void)name;
        return false;
    }
    // Gives a file of this device a new name in the same folder, replacing
    // a file of that name at once.
    virtual bool rename(const String& from, const String& to) {
        (void)from;
        (void)to;
        return false;
    }
    virtual bool stat(const String& name, FileStat& out) {
        (void)name;
        (void)out;
        return false;
    }
    virtual bool makeDirectory(const String& name) {
        (void)name;
        return false;
    }
    virtual bool removeDirectory(const String& name) {
        (void)name;
        return false;
    }
    virtual bool getFolder(const String& folder, FolderInfo& out, const String& pattern) {
        (void)folder;
        (void)out;
        (void)pattern;
        return false;
    }
    virtual bool resolve(const String& name, String& out, bool mustExist) {
        (void)name;
        (void)out;
        (void)mustExist;
        return false;
    }
    virtual bool exists(const String& name) {
        (void)name;
        return false;
    }
};
