#include "morvane/file/string_file.h"

#include <algorithm>
#include <cstring>

int32_t StringFile::seek(int32_t position) {
    if (position < 0) return -1;
    position_ = position;
    return position_;
}

static int32_t sum(int32_t a, int32_t b) {
    int64_t p = int64_t(a) + b;
    return p < 0 || p > INT32_MAX ? -1 : int32_t(p);
}

int32_t StringFile::seekCur(int32_t delta) { return seek(sum(position_, delta)); }

int32_t StringFile::seekEnd(int32_t delta) { return seek(sum(size(), delta)); }

int32_t StringFile::read(void* buffer, int32_t count) {
    if (count <= 0) return 0;
    int32_t n = std::min(count, size() - position_);
    if (n <= 0) return 0;
    std::memcpy(buffer, text_.c_str() + position_, size_t(n));
    position_ += n;
    return n;
}

int32_t StringFile::write(const void* buffer, int32_t count) {
    if (count <= 0) return 0;
    if (int64_t(position_) + count > INT32_MAX) return -1;
    const uint32_t end = uint32_t(position_) + uint32_t(count);
    if (text_.length() < end) text_.resize(end, 0);
    char* chars = text_.writableData();
    std::memcpy(chars + position_, buffer, size_t(count));
    position_ = int32_t(end);
    return count;
}
