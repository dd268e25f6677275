#pragma once
// RamFile: a fixed block of memory that belongs to whoever supplied it (a
// mapped file, a stored archive member, a buffer a loader filled). The block
// never grows; destroying the file only forgets it. Its bytes are the held
// bytes of File, so the binary streams read them inline.
#include <cstdint>

#include "morvane/file/file.h"

class RamFile : public File {
public:
    RamFile() = default;

    String className() const override { return String("RamFile"); }

    // Read-only: writes are refused, so a mapping without write access can
    // never be written through.
    bool open(const void* data, int32_t size);
    // Writes copy into the block up to its end.
    bool openWritable(void* data, int32_t size);

    // Refuses positions outside [0, size] and keeps the old position then.
    int32_t seek(int32_t position) override;
    int32_t seekCur(int32_t delta) override;
    int32_t seekEnd(int32_t delta) override;
    int32_t read(void* buffer, int32_t count) override;
    int32_t write(const void* buffer, int32_t count) override;
    int32_t size() override { return size_; }
    int32_t tell() override { return int32_t(heldAt_ - data_); }

    const uint8_t* data() const { return data_; }
    bool writable() const { return writable_; }

private:
    const uint8_t* data_ = nullptr;
    int32_t size_ = 0;
    bool writable_ = false;
};
