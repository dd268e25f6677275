#pragma once
// BufferedFile: a buffer in front of another File (native files, stored
// members of archives that are not in memory). Positions are its own: 0 is
// where the inner file stood when it was opened.
//
// Bookkeeping: while the buffer holds unwritten bytes the inner file stands
// at base + bufferStart; otherwise at base + bufferEnd.
#include <cstdint>
#include <vector>

#include "morvane/file/file.h"

class BufferedFile : public File {
public:
    BufferedFile() = default;
    ~BufferedFile() override;

    String className() const override { return String("BufferedFile"); }

    // Closes what was open, then takes a reference to inner. Fails for a null
    // inner file, a capacity below 1 or an inner file without a position.
    bool open(File* inner, int32_t capacity, int32_t startPosition = 0);
    // Flushes and releases the inner file; returns the flush result so that a
    // writer can tell whether its last bytes reached the store.
    int32_t close();
    bool isOpen() const { return inner_ != nullptr; }
    File* inner() const { return inner_; }

    // Seeks only move this file's position; the buffer follows on the next
    // read or write.
    int32_t seek(int32_t position) override;
    int32_t seekCur(int32_t delta) override;
    int32_t seekEnd(int32_t delta) override;
    // -1 when closed or when the inner file fails.
    int32_t read(void* buffer, int32_t count) override;
    // count, or -1 when closed or when the inner file refuses buffered bytes.
    int32_t write(const void* buffer, int32_t count) override;
    // The inner file's size; bytes still only in the buffer are not counted.
    int32_t size() override;
    int32_t tell() override { return inner_ ? position_ : -1; }
    // Writes pending bytes; afterwards the buffer holds nothing unwritten.
    int32_t flush() override;
    // Flushes, finishes the inner file and closes: -1 when either failed.
    int32_t finish() override;

private:
    bool writeBuffer();
    bool seekInner(int32_t position);

    File* inner_ = nullptr;
    std::vector<uint8_t> buffer_;
    int32_t bufferStart_ = 0;
    int32_t bufferEnd_ = 0;
    int32_t position_ = 0;
    int32_t base_ = 0;
    bool dirty_ = false;
};
