/*
 * Serves a caller's memory block as a file by moving one pointer. After open or openWritable has
 * set the held range, seek, read and write only move heldAt_ between data_ and heldEnd_. Opening
 * copies nothing, so the block must outlive its use here.
 */
#include "morvane/file/ram_file.h"

#include <algorithm>
#include <cstring>

bool RamFile::open(const void* data, int32_t size) {
    // A refused open changes nothing, so a block opened earlier stays in place; null is accepted
    // only with size 0.
    if (size < 0 || (!data && size > 0)) return false;
    lookahead_ = -1;
    data_ = static_cast<const uint8_t*>(data);
    size_ = size;
    // The position is heldAt_ within the block: readers take from it inline.
    heldAt_ = data_;
    heldEnd_ = data_ + size;
    writable_ = false;
    return true;
}

bool RamFile::openWritable(void* data, int32_t size) {
    if (!open(data, size)) return false;
    writable_ = true;
    return true;
}

int32_t RamFile::seek(int32_t position) {
    if (position < 0 || position > size_) return -1;
    heldAt_ = data_ + position;
    return position;
}

// Relative seeks add in 64 bits so that a huge delta cannot wrap into range.
static int32_t target(int32_t from, int32_t delta, int32_t size) {
    int64_t p = int64_t(from) + delta;
    return p < 0 || p > size ? -1 : int32_t(p);
}

// An out-of-range target arrives as -1, which seek refuses without moving.
int32_t RamFile::seekCur(int32_t delta) { return seek(target(tell(), delta, size_)); }

int32_t RamFile::seekEnd(int32_t delta) { return seek(target(size_, delta, size_)); }

int32_t RamFile::read(void* buffer, int32_t count) {
    if (count <= 0) return 0;
    // With 3 bytes left, a request for 10 gives 3; at the end it gives 0.
    const int32_t n = std::min<int64_t>(count, heldEnd_ - heldAt_);
    if (n <= 0) return 0;
    std::memcpy(buffer, heldAt_, size_t(n));
    heldAt_ += n;
    return n;
}

int32_t RamFile::write(const void* buffer, int32_t count) {
    if (!writable_) return -1;
    if (count <= 0) return 0;
    const int32_t n = std::min<int64_t>(count, heldEnd_ - heldAt_);
    if (n <= 0) return 0;
    // Only openWritable sets writable_, and it takes a non-const block, so the const may be cast
    // off.
    std::memcpy(const_cast<uint8_t*>(heldAt_), buffer, size_t(n));
    heldAt_ += n;
    return n;
}
