#pragma once
// A file over bytes that cannot tell its size or position, as streamed
// sources cannot: readers must then grow what they fill as bytes arrive
// instead of trusting a stored count.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "morvane/file/file.h"

class UnsizedFile : public File {
public:
    explicit UnsizedFile(std::string bytes) : bytes_(std::move(bytes)) {}
    int32_t read(void* buffer, int32_t count) override {
        const size_t n = std::min(size_t(std::max(count, 0)), bytes_.size() - at_);
        if (n) std::memcpy(buffer, bytes_.data() + at_, n);
        at_ += n;
        return int32_t(n);
    }
    int32_t write(const void*, int32_t) override { return -1; }
    int32_t size() override { return -1; }
    int32_t tell() override { return -1; }

private:
    std::string bytes_;
    size_t at_ = 0;
};
