/*
 * Maps a whole native file read-only and hands the view to the RamFile base, which then serves the
 * reads. The view, mapping and descriptor stay held until the destructor gives them back.
 */
#include "morvane/file/win32/win32_mmap_file.h"

#include "morvane/core/log.h"
#include "morvane/file/file_device.h"
#include "morvane/file/win32/win32_file_dev.h"
#include "platform/file_system.h"

Win32MmapFile::~Win32MmapFile() {
    if (view_) platform::unmapViewOfFile(view_, length_);
    if (mapping_) platform::closeFileMapping(mapping_);
    if (fd_ >= 0) {
        platform::fileClose(fd_);
        --Win32File::openCount;
    }
}

bool Win32MmapFile::open(int fd, uint32_t flags) {
    intptr_t handle = platform::osHandle(fd);
    if (handle == -1) {
        MV_WARNING("_getOsfhandle() failed");
        return false;
    }
    if (flags & FILE_WRITE) {
        MV_WARNING("Memory mapped write currently unsupported");
        return false;
    }
    platform::FileMapping* mapping = platform::createFileMapping(handle);
    if (!mapping) {
        MV_WARNING("Failed CreateFileMapping()");
        return false;
    }
    int64_t length = 0;
    const void* view = platform::mapViewOfFile(mapping, &length);
    if (!view) {
        platform::closeFileMapping(mapping);
        MV_WARNING("Failed MapViewOfFile()");
        return false;
    }
    // Nothing is stored until every step has succeeded, so after a failed first open the
    // destructor has nothing to close and the descriptor remains the caller's.
    mapping_ = mapping;
    view_ = view;
    length_ = length;
    fd_ = fd;
    RamFile::open(view, int32_t(length));
    return true;
}
