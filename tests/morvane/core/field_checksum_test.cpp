// FieldChecksum against the ChecksumFile it stands in for: the same values
// written through a BOStream into a ChecksumFile give the same sums, at
// every point of every mix of field sizes, short and long writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "morvane/file/binary_stream.h"
#include "morvane/file/checksum_file.h"
#include "morvane/file/field_checksum.h"

namespace {

// Both sinks side by side; every write goes to both.
struct Pair {
    RefPtr<ChecksumFile> file{new ChecksumFile};
    BOStream stream{file.get()};
    FieldChecksum sum;

    template <class T>
    void put(T v) {
        stream << v;
        sum << v;
    }
    void write(const std::string& bytes) {
        stream.write(bytes.data(), int32_t(bytes.size()));
        sum.write(bytes.data(), int32_t(bytes.size()));
    }
};

std::string randomBytes(std::mt19937& rng, size_t n) {
    std::string s(n, 0);
    for (char& c : s) c = char(rng() & 0xFF);
    return s;
}

TEST(FieldChecksum, EqualsTheChecksumFileAfterEveryWrite) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        Pair p;
        // Long writes from every offset within a chunk, short ones of every
        // length, and all the typed values, in random order.
        for (int op = 0; op < 300; ++op) {
            switch (rng() % 12) {
            case 0: p.put(uint8_t(rng())); break;
            case 1: p.put(int8_t(rng())); break;
            case 2: p.put(bool(rng() & 1)); break;
            case 3: p.put(uint16_t(rng())); break;
            case 4: p.put(int16_t(rng())); break;
            case 5: p.put(uint32_t(rng())); break;
            case 6: p.put(int32_t(rng())); break;
            case 7: p.put(uint64_t(rng()) << 32 | rng()); break;
            case 8: p.put(float(int32_t(rng())) / 7.0f); break;
            case 9: p.put(double(rng()) / 3.0); break;
            case 10: p.put(String(randomBytes(rng, rng() % 40).c_str())); break;
            default: p.write(randomBytes(rng, rng() % 3 == 0 ? 300 + rng() % 900 : rng() % 40)); break;
            }
            ASSERT_EQ(p.sum.value(), p.file->value()) << "after op " << op << ", " << p.file->count() << " bytes";
        }
    }
}

TEST(FieldChecksum, SumsWrapAndStartOverOnReset) {
    // Every sum wraps many times over: long runs of 0xFF.
    for (size_t n : {15u, 16u, 17u, 255u, 256u, 4096u, 100001u}) {
        SCOPED_TRACE(n);
        Pair p;
        p.write(std::string(n, '\xFF'));
        EXPECT_EQ(p.sum.value(), p.file->value());
    }
    FieldChecksum sum;
    EXPECT_EQ(sum.value(), 0u);
    sum << uint32_t(0xDEADBEEF);
    sum.write(std::string(100, 'x').data(), 100);
    sum.reset();
    EXPECT_EQ(sum.value(), 0u);
    sum << uint8_t(1) << uint8_t(2) << uint8_t(3);
    EXPECT_EQ(sum.value(), 0x150F0A06u);  // ChecksumFile's own example
    sum.write("", 0);
    sum.write(nullptr, -1);
    EXPECT_EQ(sum.value(), 0x150F0A06u);
}

}  // namespace
