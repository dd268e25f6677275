#pragma once
// A file whose size() is only what some header declared, as a lying archive
// member or compressed body reports it: far more than its bytes, or -1 when
// it cannot tell. Reads serve the real bytes and then end. Readers must
// bound what they allocate by the bytes that arrive, never by size().
#include <algorithm>
#include <cstdint>
#include <string>

#include "morvane/file/file.h"

class DeclaredSizeFile : public File {
public:
    DeclaredSizeFile(std::string bytes, int32_t declared) : bytes_(std::move(bytes)), declared_(declared) {}

    int32_t seek(int32_t p) override {
        if (p < 0 || p > int32_t(bytes_.size())) return -1;
        pos_ = p;
        return p;
    }
    int32_t read(void* buffer, int32_t n) override {
        const int32_t k = std::max(0, std::min(n, int32_t(bytes_.size()) - pos_));
        std::copy_n(bytes_.data() + pos_, k, static_cast<char*>(buffer));
        pos_ += k;
        return k;
    }
    int32_t write(const void*, int32_t) override { return -1; }
    int32_t size() override { return declared_; }
    int32_t tell() override { return pos_; }

private:
    std::string bytes_;
    int32_t declared_;
    int32_t pos_ = 0;
};
