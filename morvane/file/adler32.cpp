#include "morvane/file/adler32.h"

#include <emmintrin.h>

namespace {

constexpr uint32_t kBase = 65521;
// The most bytes whose sums cannot overflow 32 bits before a reduction.
constexpr size_t kMaxRun = 5552;

}  // namespace

uint32_t adler32Update(uint32_t adler, const uint8_t* data, size_t n) {
    uint32_t a = adler & 0xffff, b = adler >> 16;
    const __m128i zero = _mm_setzero_si128();
    // Weights of the 16 bytes of a step in the second sum: 16 for the first
    // byte down to 1 for the last.
    const __m128i weightsLo = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i weightsHi = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    while (n >= 16) {
        const size_t steps = (n < kMaxRun ? n : kMaxRun) / 16;
        // Per step: the byte sum (two lanes from psadbw), the sum of the
        // byte sums before it, and the weighted bytes.
        __m128i sums = zero, before = zero, weighted = zero;
        for (size_t s = 0; s < steps; ++s) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
            before = _mm_add_epi32(before, sums);
            sums = _mm_add_epi32(sums, _mm_sad_epu8(bytes, zero));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(bytes, zero), weightsLo));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(bytes, zero), weightsHi));
            data += 16;
        }
        alignas(16) uint32_t s[4], p[4], w[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(s), sums);
        _mm_store_si128(reinterpret_cast<__m128i*>(p), before);
        _mm_store_si128(reinterpret_cast<__m128i*>(w), weighted);
        const uint64_t bytes = uint64_t(steps) * 16;
        const uint64_t byteSum = uint64_t(s[0]) + s[2];
        const uint64_t second = uint64_t(b) + bytes * a + 16 * (uint64_t(p[0]) + p[2]) + uint64_t(w[0]) + w[1] + w[2] + w[3];
        a = uint32_t((a + byteSum) % kBase);
        b = uint32_t(second % kBase);
        n -= size_t(bytes);
    }
    for (size_t i = 0; i < n; ++i) {
        a += data[i];
        b += a;
    }
    return (b % kBase) << 16 | (a % kBase);
}
