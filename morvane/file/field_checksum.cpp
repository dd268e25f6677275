#include "morvane/file/field_checksum.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The byte cascade s0 += b, s1 += s0, s2 += s1, s3 += s2 from all zeros
// leaves in s_r the sum of C(k + r, r) * b over the bytes, k being the
// number of bytes after b. With chunks of W bytes, a byte at lane t of a
// chunk with K whole chunks after it has k = W * K + u, u = W - 1 - t.
//
// Each lane runs the same cascade over its bytes of successive chunks, so
// after the chunks lane level i holds A_i[t] = sum of C(K + i, i) * byte.
// C(W * K + u + r, r) is a polynomial of degree r in K, so it is a fixed
// combination sum_i alpha[r][i][u] * C(K + i, i) of that basis, and
//     s_r = sum over t and i <= r of alpha[r][i][u] * A_i[t].
// Everything is taken modulo 256, which the lanes' wrapping additions and
// products keep: the sums are linear with integer weights.
namespace {

constexpr uint32_t W = FieldChecksum::chunk;

// C(n, r) for any integer n (n (n - 1) ... (n - r + 1) / r!), r <= 3.
constexpr int64_t binomial(int64_t n, int r) {
    int64_t product = 1;
    for (int k = 0; k < r; ++k) product *= n - k;
    constexpr int64_t factorial[4] = {1, 1, 2, 6};
    return product / factorial[r];
}

// alpha[r][i][t] modulo 256, for lane t. The basis at K = -1, -2, -3, -4
// is triangular with diagonal +-1: C(K + i, i) is 0 there for i >= -K.
struct Weights {
    uint8_t alpha[4][4][W] = {};
};

constexpr Weights makeWeights() {
    Weights w;
    for (int r = 0; r < 4; ++r)
        for (uint32_t t = 0; t < W; ++t) {
            const int64_t u = int64_t(W) - 1 - t;
            auto f = [r, u](int64_t K) { return binomial(int64_t(W) * K + u + r, r); };
            int64_t a[4] = {};
            a[0] = f(-1);
            a[1] = a[0] - f(-2);
            a[2] = f(-3) - a[0] + 2 * a[1];
            a[3] = a[0] - 3 * a[1] + 3 * a[2] - f(-4);
            for (int i = 0; i <= r; ++i) w.alpha[r][i][t] = uint8_t(a[i] & 0xFF);
        }
    return w;
}

constexpr Weights weights = makeWeights();

using Lanes = FieldChecksum::Lanes;

inline Lanes loadLanes(const uint8_t* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The sum of the 16 lanes, modulo 256.
inline uint8_t laneSum(Lanes v) {
#if defined(__SSE2__)
    __m128i bytes;
    std::memcpy(&bytes, &v, sizeof bytes);
    const __m128i sums = _mm_sad_epu8(bytes, _mm_setzero_si128());
    return uint8_t(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
#else
    uint8_t s = 0;
    for (uint32_t t = 0; t < W; ++t) s = uint8_t(s + v[t]);
    return s;
#endif
}

}  // namespace

uint32_t FieldChecksum::value() const {
    uint8_t s[4];
    for (int r = 0; r < 4; ++r) {
        Lanes total{};
        for (int i = 0; i <= r; ++i) total += loadLanes(weights.alpha[r][i]) * lanes_[i];
        s[r] = laneSum(total);
    }
    for (uint32_t k = 0; k < held_; ++k) {
        s[0] = uint8_t(s[0] + uint8_t(partial_ >> (8 * k)));
        s[1] = uint8_t(s[1] + s[0]);
        s[2] = uint8_t(s[2] + s[1]);
        s[3] = uint8_t(s[3] + s[2]);
    }
    return uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16 | uint32_t(s[3]) << 24;
}

void FieldChecksum::writeLong(const uint8_t* p, uint32_t n) {
    // n is a chunk or more. The held bytes and the first of p make one.
    const uint32_t take = chunk - held_;
    addChunk(partial_ | loadChunk(p) << (8 * held_));
    p += take;
    n -= take;
    Lanes a0 = lanes_[0], a1 = lanes_[1], a2 = lanes_[2], a3 = lanes_[3];
    for (; n >= chunk; p += chunk, n -= chunk) {
        a0 += loadLanes(p);
        a1 += a0;
        a2 += a1;
        a3 += a2;
    }
    lanes_[0] = a0, lanes_[1] = a1, lanes_[2] = a2, lanes_[3] = a3;
    // The last n bytes: the top of the chunk that ends with them.
    held_ = n;
    partial_ = n ? loadChunk(p + n - chunk) >> (8 * (chunk - n)) : 0;
}
