#pragma once
// Win32MmapFile: a whole native file mapped read-only, read as a RamFile.
#include <cstdint>

#include "morvane/file/ram_file.h"

namespace platform {
struct FileMapping;
}

class Win32MmapFile : public RamFile {
public:
    Win32MmapFile() = default;
    ~Win32MmapFile() override;

    String className() const override { return String("Win32MmapFile"); }

    // Maps the file behind the descriptor. On success the file owns the
    // descriptor; on failure it warns and leaves the descriptor to the caller.
    bool open(int fd, uint32_t flags);

private:
    int fd_ = -1;
    platform::FileMapping* mapping_ = nullptr;
    const void* view_ = nullptr;
    int64_t length_ = 0;
};
