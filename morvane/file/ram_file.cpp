#include "morvane/file/ram_file.h"

#include <algorithm>
#include <cstring>

bool RamFile::open(const void* data, int32_t size) {
    if (size < 0 || (!data && size > 0)) return false;
    lookahead_ = -1;
    data_ = static_cast<const uint8_t*>(data);
    size_ = size;
    position_ = 0;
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
    position_ = position;
    return position_;
}

// Relative seeks add in 64 bits so that a huge delta cannot wrap into range.
static int32_t target(int32_t from, int32_t delta, int32_t size) {
    int64_t p = int64_t(from) + delta;
    return p < 0 || p > size ? -1 : int32_t(p);
}

int32_t RamFile::seekCur(int32_t delta) { return seek(target(position_, delta, size_)); }

int32_t RamFile::seekEnd(int32_t delta) { return seek(target(size_, delta, size_)); }

int32_t RamFile::read(void* buffer, int32_t count) {
    if (count <= 0) return 0;
    int32_t n = std::min(count, size_ - position_);
    if (n <= 0) return 0;
    std::memcpy(buffer, data_ + position_, size_t(n));
    position_ += n;
    return n;
}

int32_t RamFile::write(const void* buffer, int32_t count) {
    if (!writable_) return -1;
    if (count <= 0) return 0;
    int32_t n = std::min(count, size_ - position_);
    if (n <= 0) return 0;
    std::memcpy(const_cast<uint8_t*>(data_) + position_, buffer, size_t(n));
    position_ += n;
    return n;
}
