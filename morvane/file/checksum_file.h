#pragma once
// ChecksumFile: a write-only sink folding every byte into four cascaded
// 8-bit sums; peers compare the resulting words to detect divergence.
#include <cstdint>

#include "morvane/file/file.h"

class ChecksumFile : public File {
public:
    explicit ChecksumFile(uint32_t seed = 0) { setSeed(seed); }

    String className() const override { return String("ChecksumFile"); }

    // The sums start from the seed's bytes, lowest first; the count stays.
    void setSeed(uint32_t seed);
    // s0 in the low byte, then s1, s2, s3.
    uint32_t value() const;
    uint32_t count() const { return count_; }

    int32_t seek(int32_t) override { return -1; }
    int32_t seekCur(int32_t) override { return -1; }
    int32_t seekEnd(int32_t) override { return -1; }
    int32_t read(void*, int32_t) override { return -1; }
    int32_t write(const void* buffer, int32_t count) override;
    int32_t size() override { return int32_t(count_); }
    int32_t tell() override { return int32_t(count_); }

private:
    uint8_t s0_ = 0, s1_ = 0, s2_ = 0, s3_ = 0;
    uint32_t count_ = 0;
};
