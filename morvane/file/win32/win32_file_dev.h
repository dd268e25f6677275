#pragma once
// The folder device and the native file behind it.
#include <cstdint>

#include "morvane/file/file_device.h"

// A folder of the search path. Names are relative to the root; a name that
// starts with "/" or "\" is absolute and loses that character ("/c:/x" is
// "c:/x", drive C: being the user's writable folder). Whatever a name says,
// the device only touches its own folder tree and the user folder.
class Win32FileDevice : public FileDevice {
public:
    // A non-empty root that does not end in a separator gets "/".
    explicit Win32FileDevice(const String& root);

    String className() const override { return String("Win32FileDevice"); }

    // Flags without the mapping bit: 1 read, 2 write (create, truncate),
    // 3 read and write (create, truncate), 4 or 6 append; others warn "Bad
    // open flags". With the mapping bit a read-only mapping is tried first.
    File* open(const String& name, uint32_t flags) override;
    bool remove(const String& name) override;
    // Within one folder only; both names must be reachable.
    bool rename(const String& from, const String& to) override;
    bool stat(const String& name, FileStat& out) override;
    bool makeDirectory(const String& name) override;
    bool removeDirectory(const String& name) override;
    // "/" or "\" lists the drives; otherwise the entries of the folder that
    // match the pattern ("*.*" when empty).
    bool getFolder(const String& folder, FolderInfo& out, const String& pattern) override;
    // "/" + the full path of the name.
    bool resolve(const String& name, String& out, bool mustExist) override;
    bool exists(const String& name) override;

    const String& root() const { return root_; }
    // Root + name, or an absolute name without its first character.
    String nativeName(const String& name) const;

private:
    // True when the native name lies under the root or in the user folder.
    bool reachable(const String& native) const;

    String root_;
};

// A native file: a descriptor with the system's read, write, seek and commit.
class Win32File : public File {
public:
    // Owns the descriptor from here on.
    explicit Win32File(int fd) : fd_(fd) {}
    ~Win32File() override;

    String className() const override { return String("Win32File"); }

    int32_t seek(int32_t position) override;
    int32_t seekCur(int32_t delta) override;
    int32_t seekEnd(int32_t delta) override;
    int32_t read(void* buffer, int32_t count) override;
    int32_t write(const void* buffer, int32_t count) override;
    int32_t size() override;
    int32_t tell() override;
    int32_t flush() override;
    // Syncs the written data to disk and closes the descriptor.
    int32_t finish() override;

    int descriptor() const { return fd_; }

    // Native descriptors open right now, over every device.
    static int32_t openCount;

private:
    int fd_;
};
