/*
 * Runs written bytes through four chained 8-bit sums, so their order counts as well as their
 * values, while the split into writes does not.
 */
#include "morvane/file/checksum_file.h"

void ChecksumFile::setSeed(uint32_t seed) {
    s0_ = uint8_t(seed);
    s1_ = uint8_t(seed >> 8);
    s2_ = uint8_t(seed >> 16);
    s3_ = uint8_t(seed >> 24);
}

uint32_t ChecksumFile::value() const {
    return uint32_t(s0_) | uint32_t(s1_) << 8 | uint32_t(s2_) << 16 | uint32_t(s3_) << 24;
}

int32_t ChecksumFile::write(const void* buffer, int32_t count) {
    if (count <= 0) return 0;
    const auto* p = static_cast<const uint8_t*>(buffer);
    uint8_t s0 = s0_, s1 = s1_, s2 = s2_, s3 = s3_;
    for (int32_t i = 0; i < count; ++i) {
        // Each sum takes the one just updated: from seed 0, bytes 1 and 2 give 3, 4, 5, 6, so
        // value() is 0x06050403.
        s0 = uint8_t(s0 + p[i]);
        s1 = uint8_t(s1 + s0);
        s2 = uint8_t(s2 + s1);
        s3 = uint8_t(s3 + s2);
    }
    s0_ = s0, s1_ = s1, s2_ = s2, s3_ = s3;
    count_ += uint32_t(count);
    return count;
}
