#pragma once
// MemoryFileDevice: named files held in memory, for drivers whose reader
// opens further files by name (includes) or writes a file to read it back.
// While a MountedFiles lives, the device is the file manager's only device.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "morvane/file/file_device.h"

class StringFile;

class MemoryFileDevice : public FileDevice {
public:
    ~MemoryFileDevice() override;

    String className() const override { return String("MemoryFileDevice"); }

    // The file name (as the file manager normalises it) and its bytes, which
    // stay the caller's and must outlive the device. With a declared size
    // (0 or more) the file claims that size whatever its bytes, as a member
    // of an archive may.
    void add(const String& name, const uint8_t* data, size_t size, int32_t declared = -1);

    // Reads serve the bytes; a write replaces the file with a new, empty one
    // whose bytes later reads see.
    File* open(const String& name, uint32_t flags) override;
    bool exists(const String& name) override;
    bool stat(const String& name, FileStat& out) override;

    // How many opens this device served.
    int32_t opened() const { return opened_; }

private:
    struct Entry {
        const uint8_t* data = nullptr;
        size_t size = 0;
        int32_t declared = -1;
        StringFile* written = nullptr;  // one reference, once written
    };
    std::map<String, Entry> files_;
    int32_t opened_ = 0;
};

class MountedFiles {
public:
    explicit MountedFiles(MemoryFileDevice* device);
    ~MountedFiles();
    MountedFiles(const MountedFiles&) = delete;
    MountedFiles& operator=(const MountedFiles&) = delete;

private:
    MemoryFileDevice* device_;
    std::vector<FileDevice*> saved_;
};
