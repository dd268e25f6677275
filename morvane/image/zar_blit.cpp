// Drawing ZAR images into 32-bit and 16-bit targets: the blit state and the
// six span loops (three target layouts, each with and without corner
// shading). The mode is chosen once per call and every combination of mode,
// stipple and run type has its own inner loop, so the only per-pixel test
// left is the alpha test's threshold. The common case, 32-bit spans without
// shading or stipple, runs through vector kernels of the same arithmetic.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define MV_ZAR_WIDE 1
#endif

#include "morvane/image/image_zar.h"
#include "morvane/time/profile.h"

uint8_t ZARBlit::alpha = 255;
bool ZARBlit::alphaTest = false;
uint8_t ZARBlit::alphaThreshold = 0;
bool ZARBlit::stipple = false;
bool ZARBlit::stippleParity = false;
bool ZARBlit::interlace = false;
bool ZARBlit::shade = false;
Color ZARBlit::cornerColours[4] = {};

void ZARBlit::setShade(const Color corners[4]) {
    for (int i = 0; i < 4; ++i) cornerColours[i] = corners[i];
    shade = true;
}

void ZARBlit::resetState() {
    alpha = 255;
    alphaThreshold = 0;
    alphaTest = false;
    stipple = false;
    stippleParity = false;
    interlace = false;
    shade = false;
}

namespace {

enum class Mode { plain, test, blend };

// Target layouts. Channel masks in the order blue, green, red. Blending
// works per channel field: ((s * a + d * (255 - a)) >> 8), truncated; the
// bits outside the three fields (the alpha byte of a 32-bit pixel) become 0.
struct Pixel32 {
    using Pixel = uint32_t;
    static constexpr uint32_t masks[3] = {0xFF, 0xFF00, 0xFF0000};
    static const std::vector<uint32_t>& words(const PaletteTable& t) { return t.words32; }
    static Pixel blend(Pixel s, Pixel d, uint32_t a) {
        // Red and blue side by side: each product stays below 1 << 16, so
        // neither carries into the other.
        const uint32_t na = 255 - a;
        const uint32_t rb = (((s & 0xFF00FF) * a + (d & 0xFF00FF) * na) >> 8) & 0xFF00FF;
        const uint32_t g = (((s & 0xFF00) * a + (d & 0xFF00) * na) >> 8) & 0xFF00;
        return rb | g;
    }
};

template <uint32_t Red, uint32_t Green, uint32_t Blue>
struct Pixel16 {
    using Pixel = uint16_t;
    static constexpr uint32_t masks[3] = {Blue, Green, Red};
    static const std::vector<uint16_t>& words(const PaletteTable& t) { return t.words16; }
    static Pixel blend(Pixel s, Pixel d, uint32_t a) {
        const uint32_t na = 255 - a;
        const uint32_t r = (((s & Red) * a + (d & Red) * na) >> 8) & Red;
        const uint32_t g = (((s & Green) * a + (d & Green) * na) >> 8) & Green;
        const uint32_t b = (((s & Blue) * a + (d & Blue) * na) >> 8) & Blue;
        return Pixel(r | g | b);
    }
};

using Pixel555 = Pixel16<0x7C00, 0x3E0, 0x1F>;
using Pixel565 = Pixel16<0xF800, 0x7E0, 0x1F>;

// The 32-bit spans without shading or stipple, the common case of every
// sprite and picture, four pixels at a time where the processor has SSE2.
// Channels are widened to 16 bits: s * a + d * (255 - a) is at most 65025,
// so the arithmetic is exactly the per-channel formula.
namespace fast32 {

#if defined(__SSE2__)
// Pixels are blended as pairs of 16-bit lanes: blue and red (the word AND
// 0x00FF00FF), green and alpha (the word >> 8 in each 16-bit lane). Every
// channel then sits in a lane of its own and s * a + d * (255 - a), at most
// 65025, is exactly the per-channel formula. The coverage of a pixel fills
// both 16-bit lanes of its 32-bit lane.
struct Split {
    __m128i blueRed, greenAlpha;
};

inline Split split(__m128i v) {
    return Split{_mm_and_si128(v, _mm_set1_epi32(0x00FF00FF)), _mm_srli_epi16(v, 8)};
}

// Blends four pixels (source already split) into d[0..3]; alpha bytes become 0.
inline void blend4(uint32_t* d, const Split& s, __m128i cover) {
    const __m128i inverse = _mm_sub_epi16(_mm_set1_epi16(255), cover);
    const Split t = split(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d)));
    const __m128i blueRed =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(s.blueRed, cover), _mm_mullo_epi16(t.blueRed, inverse)), 8);
    const __m128i green = _mm_and_si128(
        _mm_add_epi16(_mm_mullo_epi16(s.greenAlpha, cover), _mm_mullo_epi16(t.greenAlpha, inverse)),
        _mm_set1_epi32(0x0000FF00));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(blueRed, green));
}

// Four coverages in 16-bit lanes 0 to 3, each widened to both lanes of its pixel.
inline __m128i coverOf(__m128i four) { return _mm_unpacklo_epi16(four, four); }

// (a * r) >> 8 in every lane; a and r are at most 255.
inline __m128i scale(__m128i a, __m128i r) { return _mm_srli_epi16(_mm_mullo_epi16(a, r), 8); }

inline __m128i gather4(const uint32_t* t, uint32_t i0, uint32_t i1, uint32_t i2, uint32_t i3) {
    return _mm_set_epi32(int32_t(t[i3]), int32_t(t[i2]), int32_t(t[i1]), int32_t(t[i0]));
}

inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
#endif

// One table load and one store per pixel; four indices are read at once.
inline void opaqueWrite(uint32_t* d, const uint8_t* p, uint32_t n, const uint32_t* t) {
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        uint32_t q;
        std::memcpy(&q, p + i, 4);
        d[i] = t[q & 0xFF];
        d[i + 1] = t[(q >> 8) & 0xFF];
        d[i + 2] = t[(q >> 16) & 0xFF];
        d[i + 3] = t[q >> 24];
    }
    for (; i < n; ++i) d[i] = t[p[i]];
}

inline void opaqueBlend(uint32_t* d, const uint8_t* p, uint32_t n, const uint32_t* t, uint32_t a) {
    uint32_t i = 0;
#if defined(__SSE2__)
    const __m128i cover = _mm_set1_epi16(int16_t(a));
    for (; i + 4 <= n; i += 4) {
        const uint32_t q = load32(p + i);
        blend4(d + i, split(gather4(t, q & 0xFF, (q >> 8) & 0xFF, (q >> 16) & 0xFF, q >> 24)), cover);
    }
#endif
    for (; i < n; ++i) d[i] = Pixel32::blend(t[p[i]], d[i], a);
}

// Translucent pairs (index, alpha); with Scaled the coverage is (alpha * r) >> 8.
template <bool Scaled>
inline void translucent(uint32_t* d, const uint8_t* p, uint32_t n, const uint32_t* t, uint32_t r) {
    uint32_t i = 0;
#if defined(__SSE2__)
    const __m128i rv = _mm_set1_epi16(int16_t(r));
    for (; i + 4 <= n; i += 4) {
        const uint8_t* q = p + 2 * i;
        const uint64_t pairs = load64(q);
        // The alphas are the odd bytes: the 16-bit lanes 0 to 3 shifted down.
        __m128i a = _mm_srli_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(q)), 8);
        if (Scaled) a = scale(a, rv);
        blend4(d + i, split(gather4(t, uint32_t(pairs) & 0xFF, uint32_t(pairs >> 16) & 0xFF,
                                    uint32_t(pairs >> 32) & 0xFF, uint32_t(pairs >> 48) & 0xFF)),
               coverOf(a));
    }
#endif
    for (; i < n; ++i) {
        const uint32_t a = p[2 * i + 1];
        d[i] = Pixel32::blend(t[p[2 * i]], d[i], Scaled ? (a * r) >> 8 : a);
    }
}

template <bool Scaled>
inline void shadow(uint32_t* d, const uint8_t* p, uint32_t n, uint32_t s, uint32_t r) {
    uint32_t i = 0;
#if defined(__SSE2__)
    const Split sv = split(_mm_set1_epi32(int32_t(s)));
    const __m128i rv = _mm_set1_epi16(int16_t(r));
    for (; i + 4 <= n; i += 4) {
        __m128i a = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(load32(p + i))), _mm_setzero_si128());
        if (Scaled) a = scale(a, rv);
        blend4(d + i, sv, coverOf(a));
    }
#endif
    for (; i < n; ++i) d[i] = Pixel32::blend(s, d[i], Scaled ? (p[i] * r) >> 8 : p[i]);
}

// Draws one run through the kernels; false for the cases they leave to the
// general loop (the alpha test's translucent and shadow runs).
template <Mode M>
inline bool run(uint32_t type, uint32_t* d, const uint8_t*& p, uint32_t n, const uint32_t* t, uint32_t shadowEntry,
                uint32_t r) {
    switch (type) {
    case ImageZAR::runTransparent:
        return true;
    case ImageZAR::runOpaque:
        if constexpr (M == Mode::blend)
            opaqueBlend(d, p, n, t, r);
        else
            opaqueWrite(d, p, n, t);
        p += n;
        return true;
    case ImageZAR::runTranslucent:
        if constexpr (M == Mode::test) return false;
        translucent<M == Mode::blend>(d, p, n, t, r);
        p += 2 * n;
        return true;
    default:
        if constexpr (M == Mode::test) return false;
        shadow<M == Mode::blend>(d, p, n, shadowEntry, r);
        p += n;
        return true;
    }
}

}  // namespace fast32

#if defined(MV_ZAR_WIDE)
// The same kernels eight pixels at a time, for processors with AVX2; chosen
// at run time. The arithmetic is the same, so the pixels are identical.
namespace wide {

#define MV_AVX2 __attribute__((target("avx2")))

struct Split {
    __m256i blueRed, greenAlpha;
};

MV_AVX2 inline Split split(__m256i v) {
    return Split{_mm256_and_si256(v, _mm256_set1_epi32(0x00FF00FF)), _mm256_srli_epi16(v, 8)};
}

MV_AVX2 inline void blend8(uint32_t* d, const Split& s, __m256i cover) {
    const __m256i inverse = _mm256_sub_epi16(_mm256_set1_epi16(255), cover);
    const Split t = split(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(d)));
    const __m256i blueRed = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(s.blueRed, cover), _mm256_mullo_epi16(t.blueRed, inverse)), 8);
    const __m256i green = _mm256_and_si256(
        _mm256_add_epi16(_mm256_mullo_epi16(s.greenAlpha, cover), _mm256_mullo_epi16(t.greenAlpha, inverse)),
        _mm256_set1_epi32(0x0000FF00));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_or_si256(blueRed, green));
}

// Eight coverages, one per 32-bit lane, widened to both 16-bit lanes.
MV_AVX2 inline __m256i coverOf(__m256i a) { return _mm256_or_si256(a, _mm256_slli_epi32(a, 16)); }

MV_AVX2 inline __m256i scale(__m256i a, __m256i r) { return _mm256_srli_epi32(_mm256_mullo_epi16(a, r), 8); }

// Eight bytes as eight 32-bit lanes.
MV_AVX2 inline __m256i bytes8(const uint8_t* p) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

MV_AVX2 inline __m256i gather8(const uint32_t* t, __m256i indices) {
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(t), indices, 4);
}

MV_AVX2 void opaqueWrite(uint32_t* d, const uint8_t* p, uint32_t n, const uint32_t* t) {
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), gather8(t, bytes8(p + i)));
    _mm256_zeroupper();  // the narrow tail is plain SSE
    fast32::opaqueWrite(d + i, p + i, n - i, t);
}

MV_AVX2 void opaqueBlend(uint32_t* d, const uint8_t* p, uint32_t n, const uint32_t* t, uint32_t a) {
    uint32_t i = 0;
    const __m256i cover = _mm256_set1_epi16(int16_t(a));
    for (; i + 8 <= n; i += 8) blend8(d + i, split(gather8(t, bytes8(p + i))), cover);
    _mm256_zeroupper();  // the narrow tail is plain SSE
    fast32::opaqueBlend(d + i, p + i, n - i, t, a);
}

template <bool Scaled>
MV_AVX2 void translucent(uint32_t* d, const uint8_t* p, uint32_t n, const uint32_t* t, uint32_t r) {
    uint32_t i = 0;
    const __m256i rv = _mm256_set1_epi32(int32_t(r));
    for (; i + 8 <= n; i += 8) {
        // Eight (index, alpha) pairs, one per 32-bit lane.
        const __m256i pairs = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i)));
        __m256i a = _mm256_srli_epi32(pairs, 8);
        if (Scaled) a = scale(a, rv);
        const __m256i indices = _mm256_and_si256(pairs, _mm256_set1_epi32(0xFF));
        blend8(d + i, split(gather8(t, indices)), coverOf(a));
    }
    _mm256_zeroupper();  // the narrow tail is plain SSE
    fast32::translucent<Scaled>(d + i, p + 2 * i, n - i, t, r);
}

template <bool Scaled>
MV_AVX2 void shadow(uint32_t* d, const uint8_t* p, uint32_t n, uint32_t s, uint32_t r) {
    uint32_t i = 0;
    const Split sv = split(_mm256_set1_epi32(int32_t(s)));
    const __m256i rv = _mm256_set1_epi32(int32_t(r));
    for (; i + 8 <= n; i += 8) {
        __m256i a = bytes8(p + i);
        if (Scaled) a = scale(a, rv);
        blend8(d + i, sv, coverOf(a));
    }
    _mm256_zeroupper();  // the narrow tail is plain SSE
    fast32::shadow<Scaled>(d + i, p + i, n - i, s, r);
}

template <Mode M>
MV_AVX2 bool run(uint32_t type, uint32_t* d, const uint8_t*& p, uint32_t n, const uint32_t* t, uint32_t shadowEntry,
                 uint32_t r) {
    switch (type) {
    case ImageZAR::runTransparent:
        return true;
    case ImageZAR::runOpaque:
        if constexpr (M == Mode::blend)
            opaqueBlend(d, p, n, t, r);
        else
            opaqueWrite(d, p, n, t);
        p += n;
        return true;
    case ImageZAR::runTranslucent:
        if constexpr (M == Mode::test) return false;
        translucent<M == Mode::blend>(d, p, n, t, r);
        p += 2 * n;
        return true;
    default:
        if constexpr (M == Mode::test) return false;
        shadow<M == Mode::blend>(d, p, n, shadowEntry, r);
        p += n;
        return true;
    }
}

#undef MV_AVX2

}  // namespace wide
#endif

// Whether the wide kernels may run: the processor has them and nothing
// switched them off.
bool wideAllowed = true;

bool wideSpans() {
#if defined(MV_ZAR_WIDE)
    static const bool available = __builtin_cpu_supports("avx2");
    return available && wideAllowed;
#else
    return false;
#endif
}

// Corner shading: the light of each channel in 8.8 fixed point at the walk's
// column, and its step per column.
struct Light {
    int32_t level[3];
    int32_t step[3];

    void advance(uint32_t n) {
        for (int c = 0; c < 3; ++c) level[c] += step[c] * int32_t(n);
    }
    Light at(uint32_t i) const {
        Light l = *this;
        l.advance(i);
        return l;
    }
};

// A shaded source field is ((S & m) * L) >> 16, unmasked, so that its bits
// below the field take part in a blend; a write keeps only the field.
template <class F>
typename F::Pixel shadeWrite(typename F::Pixel s, const Light& l) {
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        const uint32_t m = F::masks[c];
        out |= uint32_t((uint64_t(s & m) * uint32_t(l.level[c])) >> 16) & m;
    }
    return typename F::Pixel(out);
}

template <class F>
typename F::Pixel shadeBlend(typename F::Pixel s, const Light& l, typename F::Pixel d, uint32_t a) {
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        const uint32_t m = F::masks[c];
        const uint64_t shaded = (uint64_t(s & m) * uint32_t(l.level[c])) >> 16;
        out |= uint32_t(((shaded * a + uint64_t(d & m) * (255 - a)) >> 8) & m);
    }
    return typename F::Pixel(out);
}

#if defined(__SSE2__)
// Opaque 32-bit pixels shaded by the light stepping along the run, four at
// a time. A shaded channel is (c * level) >> 16 with c at most 255 and the
// level at most 255 * 256: exactly the high half of a 16-bit product, so
// the result is that of shadeWrite. The alpha byte becomes 0, as there.
inline void shadedOpaque32(uint32_t* d, const uint8_t* p, uint32_t n, const uint32_t* t, const Light& light) {
    uint32_t i = 0;
    if (n >= 4) {
        auto lane = [](int32_t v) { return int16_t(uint16_t(uint32_t(v))); };
        const Light& l = light;
        // Lanes per pixel: blue and red levels; green level and 0 (alpha).
        __m128i blueRed = _mm_set_epi16(lane(l.level[2] + 3 * l.step[2]), lane(l.level[0] + 3 * l.step[0]),
                                        lane(l.level[2] + 2 * l.step[2]), lane(l.level[0] + 2 * l.step[0]),
                                        lane(l.level[2] + l.step[2]), lane(l.level[0] + l.step[0]),
                                        lane(l.level[2]), lane(l.level[0]));
        __m128i green = _mm_set_epi16(0, lane(l.level[1] + 3 * l.step[1]), 0, lane(l.level[1] + 2 * l.step[1]), 0,
                                      lane(l.level[1] + l.step[1]), 0, lane(l.level[1]));
        const __m128i blueRedStep = _mm_set_epi16(lane(4 * l.step[2]), lane(4 * l.step[0]), lane(4 * l.step[2]),
                                                  lane(4 * l.step[0]), lane(4 * l.step[2]), lane(4 * l.step[0]),
                                                  lane(4 * l.step[2]), lane(4 * l.step[0]));
        const __m128i greenStep = _mm_set_epi16(0, lane(4 * l.step[1]), 0, lane(4 * l.step[1]), 0,
                                                lane(4 * l.step[1]), 0, lane(4 * l.step[1]));
        const __m128i low = _mm_set1_epi32(0x00FF00FF);
        for (; i + 4 <= n; i += 4) {
            const uint32_t q = fast32::load32(p + i);
            const __m128i s = fast32::gather4(t, q & 0xFF, (q >> 8) & 0xFF, (q >> 16) & 0xFF, q >> 24);
            const __m128i br = _mm_mulhi_epu16(_mm_and_si128(s, low), blueRed);
            const __m128i g = _mm_mulhi_epu16(_mm_and_si128(_mm_srli_epi32(s, 8), low), green);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_or_si128(br, _mm_slli_epi32(g, 8)));
            blueRed = _mm_add_epi16(blueRed, blueRedStep);
            green = _mm_add_epi16(green, greenStep);
        }
    }
    for (; i < n; ++i) d[i] = shadeWrite<Pixel32>(t[p[i]], light.at(i));
}
#endif

// Everything one draw needs, read once from the image, the target and the
// blit state.
struct SpanJob {
    const uint8_t* runData;
    const uint32_t* rowOffsets;
    size_t rows;  // rows with a validated entry
    Rect src;     // the part of the image drawn
    Rect shadeRect;
    Point dst;  // where src's top-left lands
    uint8_t* pixels;
    ptrdiff_t stride;
    const void* table;  // 256 packed target pixels
    uint8_t shadowIndex;
    uint32_t alpha;
    uint32_t threshold;
    bool interlace;
    bool stippleParity;
    bool wide;  // eight pixels at a time
    Color corners[4];
};

// The light at the first drawn column of image row y: the corners are
// interpolated down the left and right edges, then across.
Light rowLight(const SpanJob& job, int32_t y) {
    const int64_t x0 = job.shadeRect.left, y0 = job.shadeRect.top;
    const int64_t w = int64_t(job.shadeRect.right) - x0, h = int64_t(job.shadeRect.bottom) - y0;
    const int64_t dy = y - y0;
    Light light;
    // Every picture is far smaller than 2^23 pixels a side, where the
    // quotients fit 32-bit division (much the cheaper, once per row and
    // channel); the wide one gives the same results for any rectangle.
    const bool narrow = w < (int64_t(1) << 23) && h < (int64_t(1) << 23);
    for (int c = 0; c < 3; ++c) {
        auto channel = [c](const Color& k) -> int64_t { return c == 0 ? k.b : c == 1 ? k.g : k.r; };
        const int64_t tl = channel(job.corners[0]), tr = channel(job.corners[1]);
        const int64_t br = channel(job.corners[2]), bl = channel(job.corners[3]);
        int64_t left, right, step;
        if (narrow) {
            left = tl + int32_t((bl - tl) * dy) / int32_t(h);
            right = tr + int32_t((br - tr) * dy) / int32_t(h);
            step = int32_t(right * 256 - left * 256) / int32_t(w);
        } else {
            left = tl + ((bl - tl) * dy) / h;
            right = tr + ((br - tr) * dy) / h;
            step = (right * 256 - left * 256) / w;
        }
        light.step[c] = int32_t(step);
        light.level[c] = int32_t(left * 256 + step * (job.src.left - x0));
    }
    return light;
}

// One run of n pixels by the general loop, any layout and mode; p is left
// after the run's data.
template <class F, bool Shade, Mode M, bool Stipple>
inline void drawRun(uint32_t type, typename F::Pixel* d, const uint8_t*& p, uint32_t n, uint32_t first,
                    const typename F::Pixel* table, typename F::Pixel shadowEntry, uint32_t R, uint32_t threshold,
                    const Light& light) {
    using P = typename F::Pixel;
    constexpr uint32_t every = Stipple ? 2 : 1;
    switch (type) {
    case ImageZAR::runOpaque:
        for (uint32_t i = first; i < n; i += every) {
            const P s = table[p[i]];
            if constexpr (Shade) {
                if constexpr (M == Mode::blend)
                    d[i] = shadeBlend<F>(s, light.at(i), d[i], R);
                else
                    d[i] = shadeWrite<F>(s, light.at(i));
            } else {
                if constexpr (M == Mode::blend)
                    d[i] = F::blend(s, d[i], R);
                else
                    d[i] = s;
            }
        }
        p += n;
        break;
    case ImageZAR::runTranslucent:
        for (uint32_t i = first; i < n; i += every) {
            const P s = table[p[2 * i]];
            const uint32_t a = p[2 * i + 1];
            if constexpr (M == Mode::test) {
                if (a > threshold) {
                    if constexpr (Shade)
                        d[i] = shadeWrite<F>(s, light.at(i));
                    else
                        d[i] = s;
                }
            } else {
                const uint32_t cover = M == Mode::blend ? (a * R) >> 8 : a;
                if constexpr (Shade)
                    d[i] = shadeBlend<F>(s, light.at(i), d[i], cover);
                else
                    d[i] = F::blend(s, d[i], cover);
            }
        }
        p += 2 * n;
        break;
    case ImageZAR::runShadow: {
        // The whole run takes the light of the column after it.
        Light after{};
        if constexpr (Shade) after = light.at(n);
        for (uint32_t i = first; i < n; i += every) {
            const uint32_t a = p[i];
            if constexpr (M == Mode::test) {
                if (a > threshold) d[i] = shadowEntry;
            } else {
                const uint32_t cover = M == Mode::blend ? (a * R) >> 8 : a;
                if constexpr (Shade)
                    d[i] = shadeBlend<F>(shadowEntry, after, d[i], cover);
                else
                    d[i] = F::blend(shadowEntry, d[i], cover);
            }
        }
        p += n;
        break;
    }
    default:
        break;
    }
}

template <class F, bool Shade, Mode M, bool Stipple>
void drawSpans(const SpanJob& job) {
    using P = typename F::Pixel;
    const P* table = static_cast<const P*>(job.table);
    const P shadowEntry = table[job.shadowIndex];
    const uint32_t width = uint32_t(job.src.right - job.src.left);
    const uint32_t threshold = job.threshold;
    const uint32_t xParity = (uint32_t(job.dst.x) & 1) ^ uint32_t(job.stippleParity);
    uint32_t yParity = uint32_t(job.dst.y) & 1;

    for (int32_t y = job.src.top, ty = job.dst.y; y < job.src.bottom; ++y, ++ty, yParity ^= 1) {
        // A row that did not validate draws as transparent.
        if (size_t(y) >= job.rows) continue;
        const uint32_t R = job.interlace && !yParity ? (job.alpha * 100) >> 8 : job.alpha;
        P* d = reinterpret_cast<P*>(job.pixels + ptrdiff_t(ty) * job.stride) + job.dst.x;
        uint32_t phase = xParity == yParity;  // 1 when the next pixel is drawn
        Light light{};
        if constexpr (Shade) light = rowLight(job, y);

        uint32_t type = 0, length = 0;
        const uint8_t* p = ImageZAR::skipToColumn(job.runData + job.rowOffsets[y], job.src.left, &type, &length);
        uint32_t remaining = width;
        for (;;) {
            const uint32_t n = length < remaining ? length : remaining;
            remaining -= n;
            const uint32_t first = Stipple ? phase ^ 1 : 0;
            bool done = false;
            if constexpr (std::is_same_v<F, Pixel32> && !Shade && !Stipple) {
#if defined(MV_ZAR_WIDE)
                if (job.wide)
                    done = wide::run<M>(type, d, p, n, table, shadowEntry, R);
                else
#endif
                    done = fast32::run<M>(type, d, p, n, table, shadowEntry, R);
            }
#if defined(__SSE2__)
            if constexpr (std::is_same_v<F, Pixel32> && Shade && !Stipple && M == Mode::plain) {
                if (type == ImageZAR::runOpaque) {
                    shadedOpaque32(d, p, n, table, light);
                    p += n;
                    done = true;
                }
            }
#endif
            if (!done) drawRun<F, Shade, M, Stipple>(type, d, p, n, first, table, shadowEntry, R, threshold, light);
            d += n;
            if constexpr (Shade) light.advance(n);
            if constexpr (Stipple) phase ^= n & 1;
            if (remaining == 0) break;
            const uint32_t run = *p++;
            type = run & 3;
            length = run >> 2;
        }
    }
}

template <class F, bool Shade, Mode M>
void drawSpans(const SpanJob& job, bool stipple) {
    if (stipple)
        drawSpans<F, Shade, M, true>(job);
    else
        drawSpans<F, Shade, M, false>(job);
}

// The common frame of the six loops: the palette's table for the target,
// the state read once, the mode chosen once.
template <class F, bool Shade>
void pixelLoop(ImageZAR* image, const Rect& srcClip, const Rect& srcRect, Image* target, const Rect& dstClip) {
    using P = typename F::Pixel;
    Palette* palette = image->palette();
    palette->rebuild(target->format());
    const PaletteTable* current = palette->currentTable();
    if (!current) return;
    const std::vector<P>& words = F::words(*current);
    if (words.empty()) return;
    // Indices past a short palette draw as entry 0.
    P padded[256];
    const P* table = words.data();
    if (words.size() < 256) {
        std::copy(words.begin(), words.end(), padded);
        std::fill(padded + words.size(), padded + 256, words[0]);
        table = padded;
    }

    const std::vector<uint32_t>& offsets = image->rowOffsets();
    SpanJob job{};
    job.runData = image->runData().data();
    job.rowOffsets = offsets.data();
    job.rows = offsets.empty() ? 0 : offsets.size() - 1;
    job.src = srcClip;
    job.shadeRect = srcRect;
    job.dst = Point{dstClip.left, dstClip.top};
    job.pixels = target->pixels();
    job.stride = target->stride();
    job.table = table;
    job.shadowIndex = image->shadowIndex();
    job.alpha = ZARBlit::alpha;
    job.threshold = ZARBlit::alphaThreshold;
    job.interlace = ZARBlit::interlace;
    job.stippleParity = ZARBlit::stippleParity;
    job.wide = wideSpans();
    for (int i = 0; i < 4; ++i) job.corners[i] = ZARBlit::cornerColours[i];

    const bool stipple = ZARBlit::stipple;
    if (job.alpha != 255 || job.interlace)
        drawSpans<F, Shade, Mode::blend>(job, stipple);
    else if (ZARBlit::alphaTest)
        drawSpans<F, Shade, Mode::test>(job, stipple);
    else
        drawSpans<F, Shade, Mode::plain>(job, stipple);
}

using SpanLoop = void (*)(ImageZAR*, const Rect&, const Rect&, Image*, const Rect&);

// Each of the six loops is a profile section of its own, named after it.
template <const char* Name, class F, bool Shade>
void profiledLoop(ImageZAR* image, const Rect& srcClip, const Rect& srcRect, Image* target, const Rect& dstClip) {
    static Profile section(Name);
    ProfileScope scope(section);
    pixelLoop<F, Shade>(image, srcClip, srcRect, target, dstClip);
}

constexpr char loop32[] = "ImageZARPixelLoop32";
constexpr char loop32Shade[] = "ImageZARPixelLoop32Shade";
constexpr char loop555[] = "ImageZARPixelLoop16_555";
constexpr char loop555Shade[] = "ImageZARPixelLoop16Shade_555";
constexpr char loop565[] = "ImageZARPixelLoop16_565";
constexpr char loop565Shade[] = "ImageZARPixelLoop16Shade_565";

// The loop pair chosen for the last target format, so that consecutive
// draws into the same kind of target skip the choice.
struct LoopChoice {
    bool valid = false;
    PixelFormat format;
    SpanLoop plain = nullptr;
    SpanLoop shaded = nullptr;
};

bool sameLayout(const PixelFormat& a, const PixelFormat& b) {
    return a.bitsPerPixel == b.bitsPerPixel && a.redMask == b.redMask && a.greenMask == b.greenMask &&
           a.blueMask == b.blueMask;
}

bool chooseLoops(const PixelFormat& format, LoopChoice& chosen) {
    if (chosen.valid && sameLayout(chosen.format, format)) return true;
    LoopChoice next;
    if (format.bitsPerPixel == 32) {
        next.plain = profiledLoop<loop32, Pixel32, false>;
        next.shaded = profiledLoop<loop32Shade, Pixel32, true>;
    } else if (format.bitsPerPixel == 16 && format.redMask == 0x7C00 && format.greenMask == 0x3E0 &&
               format.blueMask == 0x1F) {
        next.plain = profiledLoop<loop555, Pixel555, false>;
        next.shaded = profiledLoop<loop555Shade, Pixel555, true>;
    } else if (format.bitsPerPixel == 16 && format.redMask == 0xF800 && format.greenMask == 0x7E0 &&
               format.blueMask == 0x1F) {
        next.plain = profiledLoop<loop565, Pixel565, false>;
        next.shaded = profiledLoop<loop565Shade, Pixel565, true>;
    } else {
        return false;
    }
    next.valid = true;
    next.format = format;
    chosen = next;
    return true;
}

}  // namespace

void setZARWideSpans(bool allowed) { wideAllowed = allowed; }

void ImageZAR::copyTo(Image* target, const Point& at, const Rect* src, const Rect* clip) {
    if (!palette_ || !target) return;
    Rect srcClip, dstClip;
    if (!clipCopyRects(target, at, src, clip, srcClip, dstClip)) return;
    const Rect srcRect = src ? *src : Rect{0, 0, width_, height_};

    PixelAccess targetAccess(target);
    if (!targetAccess) return;
    PixelAccess selfAccess(this);
    static Profile section("ImageZAR::copyTo");
    ProfileScope scope(section);
    if (!target->pixels()) return;

    static LoopChoice chosen;
    if (!chooseLoops(target->format(), chosen)) return;
    ensureRowTable();
    (ZARBlit::shade ? chosen.shaded : chosen.plain)(this, srcClip, srcRect, target, dstClip);
}
