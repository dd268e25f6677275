// Drawing ZAR images into 32-bit and 16-bit targets: the blit state and the
// six span loops (three target layouts, each with and without corner
// shading). The mode is chosen once per call and every combination of mode,
// stipple and run type has its own inner loop, so the only per-pixel test
// left is the alpha test's threshold.
//
// The per-pixel loops (drawRun) define the arithmetic and draw every case.
// The 32-bit spans without stipple, nearly every sprite, tile and picture,
// also have vector kernels: four pixels at a time with SSE2 and, for the
// unshaded spans, eight with AVX2 where the processor has it (chosen at run
// time). They do the same integer arithmetic in other instructions, so
// every kernel set gives the same pixels; the tests compare them on every
// mode, layout and clip.
//
// Shading takes no division per pixel or per row: the light steps along a
// row by a fixed increment, the interpolation down the edges steps from row
// to row as a quotient and a remainder, and the quotient left per row is a
// multiplication by a reciprocal that is exact over its range.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define MV_ZAR_WIDE 1
#endif

#include "morvane/image/image_zar.h"
#include "morvane/time/profile.h"

// The kernels are small and called once per run: inlined into the row
// walk, the light lanes and constants stay in registers across runs.
#define MV_ZAR_INLINE inline __attribute__((always_inline))

uint8_t ZARBlit::alpha = 255;
bool ZARBlit::alphaTest = false;
uint8_t ZARBlit::alphaThreshold = 0;
bool ZARBlit::stipple = false;
bool ZARBlit::stippleParity = false;
bool ZARBlit::interlace = false;
bool ZARBlit::shade = false;
Color ZARBlit::cornerColours[4] = {};
const PaletteTable* ZARBlit::table = nullptr;
uint64_t ZARBlit::tableState = 0;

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
    table = nullptr;
    tableState = 0;
}

namespace {

enum class Mode { plain, test, blend };

// Data bytes per pixel of each run type.
constexpr uint32_t dataBytes[4] = {0, 1, 2, 1};

// Target layouts. Channel masks in the order blue, green, red. Blending
// works per channel field: ((s * a + d * (255 - a)) >> 8), truncated; the
// bits outside the three fields (the alpha byte of a 32-bit pixel) become 0.
struct Pixel32 {
    using Pixel = uint32_t;
    static constexpr uint32_t masks[3] = {0xFF, 0xFF00, 0xFF0000};
    static const uint32_t* words(const PaletteTable& t) { return t.spanWords32(); }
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
    static const uint16_t* words(const PaletteTable& t) { return t.spanWords16(); }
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

// ---- Corner shading ----

// The light of each channel (blue, green, red) in 8.8 fixed point at a
// column, and its step per column. Every light inside the shaded rectangle
// lies between two corner values: 0 to 255 * 256.
struct Light {
    int32_t level[3];
    int32_t step[3];

    void advance(uint32_t n) {
        for (int c = 0; c < 3; ++c) level[c] += step[c] * int32_t(n);
    }
};

// Quotients by a fixed divisor d of 1 to 65535, for numerators below 2^16:
// n / d = (n * m) >> 32 with m = ceil(2^32 / d). m exceeds 2^32 / d by e / d
// with e < d, so n * m overshoots n * 2^32 / d by n * e / d < 2^32 / d: less
// than the distance to the next whole quotient.
constexpr uint64_t reciprocal(uint64_t d) { return ((uint64_t(1) << 32) + d - 1) / d; }

// Reciprocals of the common sizes, so that a draw takes no division either.
constexpr uint32_t tabledReciprocals = 1024;
struct ReciprocalTable {
    uint64_t m[tabledReciprocals];
    constexpr ReciprocalTable() : m() {
        for (uint32_t d = 1; d < tabledReciprocals; ++d) m[d] = reciprocal(d);
    }
};
constexpr ReciprocalTable reciprocals;

inline uint64_t reciprocalOf(uint64_t d) { return d < tabledReciprocals ? reciprocals.m[d] : reciprocal(d); }

// The light at the first drawn column of each row, row after row, as the
// per-pixel formulas give it: down the edges
//     left = TL + ((BL - TL) * dy) / H, right = TR + ((BR - TR) * dy) / H
// (truncated toward zero), then step = ((right - left) * 256) / W. Every
// numerator is below 2^16 when H is at most 257 (every tile and sprite),
// and the quotients are products with reciprocals; taller rectangles step
// the edges from row to row as a quotient and a remainder instead. The
// step's numerator is always below 2^16, so it is 0 for W of 2^16 or more.
class RowLights {
public:
    RowLights() = default;
    // shadeRect is the source rectangle the caller asked for, src the part
    // drawn (inside it); the first row is src.top.
    RowLights(const Rect& shadeRect, const Rect& src, const Color corners[4])
        : height_(std::max<int64_t>(1, int64_t(shadeRect.bottom) - shadeRect.top)),
          width_(std::max<int64_t>(1, int64_t(shadeRect.right) - shadeRect.left)),
          column_(int64_t(src.left) - shadeRect.left),
          dy_(std::max<int64_t>(0, int64_t(src.top) - shadeRect.top)),
          small_(height_ <= 257) {
        for (int c = 0; c < 3; ++c) {
            auto channel = [c](const Color& k) -> int32_t { return c == 0 ? k.b : c == 1 ? k.g : k.r; };
            // Left edge from top-left to bottom-left, right edge from
            // top-right to bottom-right.
            edges_[0][c] = edge(channel(corners[0]), channel(corners[3]));
            edges_[1][c] = edge(channel(corners[1]), channel(corners[2]));
        }
        if (small_) heightReciprocal_ = reciprocalOf(uint64_t(height_));
        if (width_ < 65536) widthReciprocal_ = reciprocalOf(uint64_t(width_));
    }

    Light light() const {
        Light l;
        for (int c = 0; c < 3; ++c) {
            const int32_t left = edges_[0][c].value(small_, dy_, heightReciprocal_);
            const int32_t right = edges_[1][c].value(small_, dy_, heightReciprocal_);
            const int32_t n = (right - left) * 256;
            // widthReciprocal_ is 0 for the widths where every quotient is.
            int32_t step = int32_t((uint64_t(n < 0 ? -n : n) * widthReciprocal_) >> 32);
            if (n < 0) step = -step;
            l.step[c] = step;
            l.level[c] = int32_t(int64_t(left) * 256 + int64_t(step) * column_);
        }
        return l;
    }

    void next() {
        ++dy_;
        if (small_) return;
        for (auto& side : edges_)
            for (Edge& e : side) {
                e.whole += e.wholeStep;
                e.part += e.partStep;
                if (e.part >= height_) {
                    e.part -= height_;
                    ++e.whole;
                }
            }
    }

private:
    // From `start` toward start + sign * span; past the first row value =
    // start + sign * whole, whole = (span * dy) / H with remainder part.
    struct Edge {
        int32_t start = 0, sign = 1;
        int64_t span = 0;
        int64_t wholeStep = 0, partStep = 0;
        int64_t whole = 0, part = 0;
        int32_t value(bool small, int64_t dy, uint64_t reciprocal) const {
            if (small) return start + sign * int32_t((uint64_t(span * dy) * reciprocal) >> 32);
            return start + sign * int32_t(whole);
        }
    };

    Edge edge(int32_t from, int32_t to) const {
        Edge e;
        e.start = from;
        e.sign = to < from ? -1 : 1;
        e.span = to < from ? from - to : to - from;
        if (!small_) {
            // Two divisions per draw of a large rectangle, none per row.
            e.wholeStep = e.span / height_;
            e.partStep = e.span % height_;
            e.whole = e.span * dy_ / height_;
            e.part = e.span * dy_ % height_;
        }
        return e;
    }

    Edge edges_[2][3];
    int64_t height_ = 1, width_ = 1;
    int64_t column_ = 0, dy_ = 0;
    bool small_ = true;
    uint64_t heightReciprocal_ = 0, widthReciprocal_ = 0;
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

// ---- The per-pixel loops ----

// One run of n pixels, any layout and mode; `first` is 1 when the stipple
// skips the run's first pixel, `light` the light at the run's first column.
template <class F, bool Shade, Mode M, bool Stipple>
inline void drawRun(uint32_t type, typename F::Pixel* d, const uint8_t* p, uint32_t n, uint32_t first,
                    const typename F::Pixel* table, typename F::Pixel shadowEntry, uint32_t R, uint32_t threshold,
                    const Light& light) {
    using P = typename F::Pixel;
    constexpr uint32_t every = Stipple ? 2 : 1;
    Light l = light;
    if constexpr (Shade) l.advance(first);
    switch (type) {
    case ImageZAR::runOpaque:
        for (uint32_t i = first; i < n; i += every) {
            const P s = table[p[i]];
            if constexpr (Shade) {
                if constexpr (M == Mode::blend)
                    d[i] = shadeBlend<F>(s, l, d[i], R);
                else
                    d[i] = shadeWrite<F>(s, l);
                l.advance(every);
            } else {
                if constexpr (M == Mode::blend)
                    d[i] = F::blend(s, d[i], R);
                else
                    d[i] = s;
            }
        }
        break;
    case ImageZAR::runTranslucent:
        for (uint32_t i = first; i < n; i += every) {
            const P s = table[p[2 * i]];
            const uint32_t a = p[2 * i + 1];
            if constexpr (M == Mode::test) {
                if (a > threshold) {
                    if constexpr (Shade)
                        d[i] = shadeWrite<F>(s, l);
                    else
                        d[i] = s;
                }
            } else {
                const uint32_t cover = M == Mode::blend ? (a * R) >> 8 : a;
                if constexpr (Shade)
                    d[i] = shadeBlend<F>(s, l, d[i], cover);
                else
                    d[i] = F::blend(s, d[i], cover);
            }
            if constexpr (Shade) l.advance(every);
        }
        break;
    case ImageZAR::runShadow: {
        // The whole run takes the light of the column after it.
        Light after = light;
        if constexpr (Shade) after.advance(n);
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
        break;
    }
    default:
        break;
    }
}

// ---- Four pixels at a time: the unshaded 32-bit spans ----
// Channels are widened to 16 bits: s * a + d * (255 - a) is at most 65025,
// so the arithmetic is exactly the per-channel formula.
//
// A run of n >= 4 pixels is drawn in groups of four; its last four pixels
// are computed first, from the target as it was, and stored last, so a run
// of any length needs no per-pixel tail: the pixels that group shares with
// the one before it get the same values either way.
namespace fast32 {

#if defined(__SSE2__)
// Pixels are blended as pairs of 16-bit lanes: blue and red (the word AND
// 0x00FF00FF), green and alpha (the word >> 8 in each 16-bit lane). Every
// channel then sits in a lane of its own. The coverage of a pixel fills
// both 16-bit lanes of its 32-bit lane.
struct Split {
    __m128i blueRed, greenAlpha;
};

inline Split split(__m128i v) {
    return Split{_mm_and_si128(v, _mm_set1_epi32(0x00FF00FF)), _mm_srli_epi16(v, 8)};
}

// Four pixels (source already split) blended over d; alpha bytes become 0.
inline __m128i blend4(const Split& s, __m128i d, __m128i cover) {
    const __m128i inverse = _mm_sub_epi16(_mm_set1_epi16(255), cover);
    const Split t = split(d);
    const __m128i blueRed =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(s.blueRed, cover), _mm_mullo_epi16(t.blueRed, inverse)), 8);
    const __m128i green = _mm_and_si128(
        _mm_add_epi16(_mm_mullo_epi16(s.greenAlpha, cover), _mm_mullo_epi16(t.greenAlpha, inverse)),
        _mm_set1_epi32(0x0000FF00));
    return _mm_or_si128(blueRed, green);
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

inline __m128i load4(const uint32_t* d) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(d)); }
inline void store4(uint32_t* d, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v); }

// The s pixels where keep is all ones, the d pixels elsewhere.
inline __m128i select(__m128i keep, __m128i s, __m128i d) {
    return _mm_or_si128(_mm_and_si128(keep, s), _mm_andnot_si128(keep, d));
}

// Draws n >= 4 pixels: group(i, old) gives pixels i to i + 3 from the
// target's old ones.
template <class Group>
inline void byFours(uint32_t* d, uint32_t n, Group&& group) {
    const __m128i last = group(n - 4, load4(d + n - 4));
    for (uint32_t i = 0; i + 4 < n; i += 4) store4(d + i, group(i, load4(d + i)));
    store4(d + n - 4, last);
}

// The table entries of four indices, or of the indices of four pairs.
inline __m128i entries4(const uint32_t* t, const uint8_t* p) {
    const uint32_t q = load32(p);
    return gather4(t, q & 0xFF, (q >> 8) & 0xFF, (q >> 16) & 0xFF, q >> 24);
}
inline __m128i pairEntries4(const uint32_t* t, const uint8_t* p) {
    const uint64_t q = load64(p);
    return gather4(t, uint32_t(q) & 0xFF, uint32_t(q >> 16) & 0xFF, uint32_t(q >> 32) & 0xFF, uint32_t(q >> 48) & 0xFF);
}
// The alphas of four pairs in 16-bit lanes 0 to 3: the odd bytes.
inline __m128i pairAlphas4(const uint8_t* p) {
    return _mm_srli_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), 8);
}
// Four alpha bytes in 16-bit lanes 0 to 3.
inline __m128i alphas4(const uint8_t* p) {
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(load32(p))), _mm_setzero_si128());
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

#if defined(__SSE2__)
inline void opaqueBlend(uint32_t* d, const uint8_t* p, uint32_t n, const uint32_t* t, uint32_t a) {
    if (n < 4) {
        for (uint32_t i = 0; i < n; ++i) d[i] = Pixel32::blend(t[p[i]], d[i], a);
        return;
    }
    const __m128i cover = _mm_set1_epi16(int16_t(a));
    byFours(d, n, [&](uint32_t i, __m128i old) { return blend4(split(entries4(t, p + i)), old, cover); });
}

// Translucent pairs (index, alpha) of a run of one to three pixels, the
// rims of small pictures: a pair of pixels, then one, each channel in a
// 16-bit lane, where s * a + d * (255 - a) stays below 2^16.
template <bool Scaled>
inline void translucentShort(uint32_t* d, const uint8_t* p, uint32_t n, const uint32_t* t, uint32_t r) {
    const __m128i zero = _mm_setzero_si128();
    // q holds (index, alpha) of one pixel or two in its low bytes.
    auto draw = [&](uint32_t* to, uint32_t q, bool two) {
        const __m128i s = _mm_unpacklo_epi8(
            _mm_unpacklo_epi32(_mm_cvtsi32_si128(int32_t(t[q & 0xFF])), _mm_cvtsi32_si128(int32_t(t[(q >> 16) & 0xFF]))),
            zero);
        // The alphas are the odd bytes; each then fills its pixel's four lanes.
        __m128i a = _mm_srli_epi16(_mm_cvtsi32_si128(int32_t(q)), 8);
        if (Scaled) a = scale(a, _mm_set1_epi16(int16_t(r)));
        a = _mm_unpacklo_epi16(a, a);
        a = _mm_unpacklo_epi32(a, a);
        const __m128i old = _mm_unpacklo_epi8(
            two ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(to)) : _mm_cvtsi32_si128(int32_t(to[0])), zero);
        const __m128i sum =
            _mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(old, _mm_sub_epi16(_mm_set1_epi16(255), a)));
        // The alpha byte comes out 0, as the per-pixel blend leaves it.
        const __m128i out = _mm_and_si128(_mm_packus_epi16(_mm_srli_epi16(sum, 8), zero), _mm_set1_epi32(0x00FFFFFF));
        if (two)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(to), out);
        else
            to[0] = uint32_t(_mm_cvtsi128_si32(out));
    };
    uint32_t i = 0;
    if (n >= 2) {
        draw(d, load32(p), true);
        i = 2;
    }
    if (i < n) draw(d + i, uint32_t(p[2 * i]) | uint32_t(p[2 * i + 1]) << 8, false);
}

// Translucent pairs (index, alpha); with Scaled the coverage is (alpha * r) >> 8.
template <bool Scaled>
inline void translucent(uint32_t* d, const uint8_t* p, uint32_t n, const uint32_t* t, uint32_t r) {
    if (n < 4) {
        translucentShort<Scaled>(d, p, n, t, r);
        return;
    }
    const __m128i rv = _mm_set1_epi16(int16_t(r));
    byFours(d, n, [&](uint32_t i, __m128i old) {
        __m128i a = pairAlphas4(p + 2 * i);
        if (Scaled) a = scale(a, rv);
        return blend4(split(pairEntries4(t, p + 2 * i)), old, coverOf(a));
    });
}

template <bool Scaled>
inline void shadow(uint32_t* d, const uint8_t* p, uint32_t n, uint32_t s, uint32_t r) {
    if (n < 4) {
        for (uint32_t i = 0; i < n; ++i) d[i] = Pixel32::blend(s, d[i], Scaled ? (p[i] * r) >> 8 : p[i]);
        return;
    }
    const Split sv = split(_mm_set1_epi32(int32_t(s)));
    const __m128i rv = _mm_set1_epi16(int16_t(r));
    byFours(d, n, [&](uint32_t i, __m128i old) {
        __m128i a = alphas4(p + i);
        if (Scaled) a = scale(a, rv);
        return blend4(sv, old, coverOf(a));
    });
}

// The alpha test: the entry written where the stored alpha is above the
// threshold, the target kept elsewhere.
inline void testTranslucent(uint32_t* d, const uint8_t* p, uint32_t n, const uint32_t* t, uint32_t threshold) {
    if (n < 4) {
        for (uint32_t i = 0; i < n; ++i)
            if (p[2 * i + 1] > threshold) d[i] = t[p[2 * i]];
        return;
    }
    const __m128i limit = _mm_set1_epi32(int32_t(threshold));
    byFours(d, n, [&](uint32_t i, __m128i old) {
        const __m128i a = _mm_unpacklo_epi16(pairAlphas4(p + 2 * i), _mm_setzero_si128());
        return select(_mm_cmpgt_epi32(a, limit), pairEntries4(t, p + 2 * i), old);
    });
}

inline void testShadow(uint32_t* d, const uint8_t* p, uint32_t n, uint32_t s, uint32_t threshold) {
    if (n < 4) {
        for (uint32_t i = 0; i < n; ++i)
            if (p[i] > threshold) d[i] = s;
        return;
    }
    const __m128i limit = _mm_set1_epi32(int32_t(threshold));
    const __m128i entry = _mm_set1_epi32(int32_t(s));
    byFours(d, n, [&](uint32_t i, __m128i old) {
        const __m128i a = _mm_unpacklo_epi16(alphas4(p + i), _mm_setzero_si128());
        return select(_mm_cmpgt_epi32(a, limit), entry, old);
    });
}

// Draws one run of n pixels.
template <Mode M>
inline void run(uint32_t type, uint32_t* d, const uint8_t* p, uint32_t n, const uint32_t* t, uint32_t shadowEntry,
                uint32_t r, uint32_t threshold) {
    switch (type) {
    case ImageZAR::runOpaque:
        if constexpr (M == Mode::blend)
            opaqueBlend(d, p, n, t, r);
        else
            opaqueWrite(d, p, n, t);
        break;
    case ImageZAR::runTranslucent:
        if constexpr (M == Mode::test)
            testTranslucent(d, p, n, t, threshold);
        else
            translucent<M == Mode::blend>(d, p, n, t, r);
        break;
    case ImageZAR::runShadow:
        if constexpr (M == Mode::test)
            testShadow(d, p, n, shadowEntry, threshold);
        else
            shadow<M == Mode::blend>(d, p, n, shadowEntry, r);
        break;
    default:
        break;
    }
}
#endif

}  // namespace fast32

// ---- Vector kernels of the shaded 32-bit spans ----
// Two pixels to a register, widened: blue, green, red and alpha each in a
// 16-bit lane, beside lanes of the same layout holding each channel's light
// (alpha lanes 0). Pairs rather than fours, because the table look-ups
// dominate either way and a pair wastes least on the short runs of
// anti-aliased rims. A shaded channel written is (s * L) >> 16, the high
// half of the 16-bit product.
//
// The shaded blend of the per-pixel loop works on the unmasked field
// ((s << k) * L) >> 16 (k = 0, 8, 16 for blue, green, red), which keeps k
// bits of the product below the field. With P = s * L = H * 65536 + F
// (H = (s * L) >> 16, F its low 16 bits) and the field's fraction
// f = F >> (16 - k) of k bits, the blended channel is
//     (P_k * a + d * (255 - a) << k) >> (8 + k),   P_k = H << k | f,
// which is exactly (H * a + d * (255 - a) + ((f << (16 - k)) * a >> 16)) >> 8:
// the fraction adds less than one whole step, and every sum stays below
// 2^16. So each lane needs only 16-bit products: H * a, d * (255 - a) and the
// high half of (F masked to its top k bits) * a.
namespace shade32 {

#if defined(__SSE2__)
using fast32::load32;

inline uint32_t load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Widens the two pixels in the low half; narrows back into it.
inline __m128i widen(__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
inline __m128i narrow(__m128i v) { return _mm_packus_epi16(v, v); }

inline __m128i entries(const uint32_t* t, uint32_t i0, uint32_t i1) {
    return _mm_unpacklo_epi32(_mm_cvtsi32_si128(int32_t(t[i0])), _mm_cvtsi32_si128(int32_t(t[i1])));
}

// Two pixels of the target, or one.
inline __m128i load(const uint32_t* d, bool two) {
    return two ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d)) : _mm_cvtsi32_si128(int32_t(d[0]));
}
inline void store(uint32_t* d, __m128i v, bool two) {
    if (two)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), v);
    else
        d[0] = uint32_t(_mm_cvtsi128_si32(v));
}

// Two values (16-bit lanes 0 and 1) each spread over its pixel's lanes.
inline __m128i spread(__m128i two) {
    const __m128i pairs = _mm_unpacklo_epi16(two, two);
    return _mm_unpacklo_epi32(pairs, pairs);
}

// A shaded source: the whole part H and the kept fraction of its product.
struct Shaded {
    __m128i whole, fraction;
};

inline Shaded shaded(__m128i s, __m128i light) {
    // The fraction bits kept: none of blue, 8 of green, 16 of red.
    const __m128i kept = _mm_set_epi16(0, -1, int16_t(0xFF00), 0, 0, -1, int16_t(0xFF00), 0);
    return Shaded{_mm_mulhi_epu16(s, light), _mm_and_si128(_mm_mullo_epi16(s, light), kept)};
}

// The blend of widened pixels; the alpha byte comes out 0.
inline __m128i blend(const Shaded& s, __m128i d, __m128i cover) {
    const __m128i inverse = _mm_sub_epi16(_mm_set1_epi16(255), cover);
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(s.whole, cover), _mm_mullo_epi16(d, inverse)),
                                      _mm_mulhi_epu16(s.fraction, cover));
    return _mm_and_si128(narrow(_mm_srli_epi16(sum, 8)), _mm_set1_epi32(0x00FFFFFF));
}

// The light of a row in pixel lanes: `pair` holds the light of the present
// column in pixel 0's lanes and of the next in pixel 1's, `step` the step
// per column. Lanes are 16 bits: the sums wrap, but every light drawn with
// lies in 0 to 65280, so the wrapped value is the light itself.
struct Lanes {
    __m128i pair = _mm_setzero_si128(), step = _mm_setzero_si128();

    Lanes() = default;
    Lanes(__m128i pair, __m128i step) : pair(pair), step(step) {}
    void advance(uint32_t n) { pair = _mm_add_epi16(pair, _mm_mullo_epi16(step, _mm_set1_epi16(int16_t(n)))); }
    // The light n columns on, in both pixels' lanes.
    __m128i at(uint32_t n) const {
        const __m128i v = _mm_add_epi16(pair, _mm_mullo_epi16(step, _mm_set1_epi16(int16_t(n))));
        return _mm_unpacklo_epi64(v, v);
    }
};

// The light of each row as Lanes, the three channels side by side in float
// lanes. It gives exactly the per-pixel loops' integers (RowLights): every
// quotient taken has a numerator of at most 2^24 in magnitude, so the
// numerator and divisor are exact floats, and the correctly rounded
// quotient q stays within |q| / 2^24 < 1 / divisor of the true one, nearer
// than any whole number it is not, so truncation gives the integer
// quotient. Edge numerators are (corner difference) * dy < 255 * H: rows
// up to 65536 qualify. Step numerators are below 2^16 for any width (a
// width that is not an exact float makes every quotient 0 either way), and
// the light at the first column, left * 256 + step * column, is a sum of
// integers below 2^16.
class RowLanes {
public:
    static bool fits(const Rect& shadeRect) { return int64_t(shadeRect.bottom) - shadeRect.top <= 65536; }

    RowLanes(const Rect& shadeRect, const Rect& src, const Color corners[4]) {
        auto channels = [](const Color& k) { return _mm_setr_epi32(k.b, k.g, k.r, 0); };
        // Left edge from top-left to bottom-left, right edge from top-right
        // to bottom-right.
        top_[0] = channels(corners[0]);
        top_[1] = channels(corners[1]);
        span_[0] = _mm_cvtepi32_ps(_mm_sub_epi32(channels(corners[3]), top_[0]));
        span_[1] = _mm_cvtepi32_ps(_mm_sub_epi32(channels(corners[2]), top_[1]));
        height_ = _mm_set1_ps(float(int64_t(shadeRect.bottom) - shadeRect.top));
        width_ = _mm_set1_ps(float(int64_t(shadeRect.right) - shadeRect.left));
        column_ = _mm_set1_ps(float(int64_t(src.left) - shadeRect.left));
        dy_ = _mm_set1_ps(float(int64_t(src.top) - shadeRect.top));
    }

    Lanes lanes() const {
        const __m128i left = _mm_add_epi32(top_[0], _mm_cvttps_epi32(_mm_div_ps(_mm_mul_ps(span_[0], dy_), height_)));
        const __m128i right = _mm_add_epi32(top_[1], _mm_cvttps_epi32(_mm_div_ps(_mm_mul_ps(span_[1], dy_), height_)));
        const __m128i step =
            _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(_mm_slli_epi32(_mm_sub_epi32(right, left), 8)), width_));
        const __m128i level = _mm_cvttps_epi32(
            _mm_add_ps(_mm_cvtepi32_ps(_mm_slli_epi32(left, 8)), _mm_mul_ps(_mm_cvtepi32_ps(step), column_)));
        // The low 16 bits of each lane, sign-extended so that packing keeps them.
        auto low16 = [](__m128i v) { return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16); };
        const __m128i step16 = low16(step);
        return Lanes(_mm_packs_epi32(low16(level), low16(_mm_add_epi32(level, step))),
                     _mm_packs_epi32(step16, step16));
    }

    void next() { dy_ = _mm_add_ps(dy_, _mm_set1_ps(1.0f)); }

#if defined(MV_ZAR_WIDE)
    // The next `count` rows' lights, as lanes() and next() give them, two
    // rows at a time in the halves of 256-bit registers: the same operations
    // on the same values in every lane, in half the instructions.
    __attribute__((target("avx2"))) void rowsByTwos(uint32_t count, __m128i* pairs, __m128i* steps) {
        const __m256i top0 = _mm256_broadcastsi128_si256(top_[0]), top1 = _mm256_broadcastsi128_si256(top_[1]);
        const __m256 span0 = _mm256_set_m128(span_[0], span_[0]), span1 = _mm256_set_m128(span_[1], span_[1]);
        const __m256 height = _mm256_set_m128(height_, height_), width = _mm256_set_m128(width_, width_);
        const __m256 column = _mm256_set_m128(column_, column_);
        // Row k in the low half, row k + 1 in the high one.
        __m256 dy = _mm256_set_m128(_mm_add_ps(dy_, _mm_set1_ps(1.0f)), dy_);
        uint32_t i = 0;
        for (; i + 2 <= count; i += 2) {
            const __m256i left = _mm256_add_epi32(top0, _mm256_cvttps_epi32(_mm256_div_ps(_mm256_mul_ps(span0, dy), height)));
            const __m256i right =
                _mm256_add_epi32(top1, _mm256_cvttps_epi32(_mm256_div_ps(_mm256_mul_ps(span1, dy), height)));
            const __m256i step = _mm256_cvttps_epi32(
                _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_slli_epi32(_mm256_sub_epi32(right, left), 8)), width));
            const __m256i level = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_cvtepi32_ps(_mm256_slli_epi32(left, 8)),
                                                                    _mm256_mul_ps(_mm256_cvtepi32_ps(step), column)));
            const __m256i level16 = _mm256_srai_epi32(_mm256_slli_epi32(level, 16), 16);
            const __m256i next16 = _mm256_srai_epi32(_mm256_slli_epi32(_mm256_add_epi32(level, step), 16), 16);
            const __m256i step16 = _mm256_srai_epi32(_mm256_slli_epi32(step, 16), 16);
            // Packing works within halves: each half is one row's Lanes.
            const __m256i pair = _mm256_packs_epi32(level16, next16);
            const __m256i stepPair = _mm256_packs_epi32(step16, step16);
            pairs[i] = _mm256_castsi256_si128(pair);
            pairs[i + 1] = _mm256_extracti128_si256(pair, 1);
            steps[i] = _mm256_castsi256_si128(stepPair);
            steps[i + 1] = _mm256_extracti128_si256(stepPair, 1);
            dy = _mm256_add_ps(dy, _mm256_set1_ps(2.0f));
        }
        dy_ = _mm256_castps256_ps128(dy);
        for (; i < count; ++i) {
            const Lanes l = lanes();
            pairs[i] = l.pair;
            steps[i] = l.step;
            next();
        }
    }
#endif

private:
    __m128i top_[2];
    __m128 span_[2], height_, width_, column_, dy_;
};

// The rows' lights taken a batch at a time: each row's is a long chain of
// dependent steps (three divisions among them), but the rows do not depend
// on each other, so computing a batch together overlaps the chains.
class RowLaneBatches {
public:
    static constexpr uint32_t batch = 16;

    // `wide` when the processor has AVX2.
    RowLaneBatches(const Rect& shadeRect, const Rect& src, const Color corners[4], bool wide)
        : rows_(shadeRect, src, corners), left_(uint32_t(src.bottom - src.top)), wide_(wide) {}

    // The next row's light.
    Lanes next() {
        if (at_ == count_) {
            count_ = left_ < batch ? left_ : batch;
            left_ -= count_;
#if defined(MV_ZAR_WIDE)
            if (wide_)
                rows_.rowsByTwos(count_, pairs_, steps_);
            else
#endif
                for (uint32_t i = 0; i < count_; ++i) {
                    const Lanes l = rows_.lanes();
                    pairs_[i] = l.pair;
                    steps_[i] = l.step;
                    rows_.next();
                }
            at_ = 0;
        }
        const uint32_t i = at_++;
        return Lanes(pairs_[i], steps_[i]);
    }

private:
    RowLanes rows_;
    uint32_t left_;  // rows not yet computed
    [[maybe_unused]] bool wide_;
    uint32_t count_ = 0, at_ = 0;
    __m128i pairs_[batch], steps_[batch];  // written before they are read
};

// Each kernel draws a run of n pixels two at a time, the last one alone
// when n is odd, from the run's light.

template <Mode M>
MV_ZAR_INLINE void opaque(uint32_t* d, const uint8_t* p, uint32_t n, const uint32_t* t, uint32_t r, const Lanes& lanes) {
    __m128i light = lanes.pair;
    const __m128i step = _mm_slli_epi16(lanes.step, 1), cover = _mm_set1_epi16(int16_t(r));
    auto draw = [&](uint32_t* to, __m128i s, bool two) {
        if constexpr (M == Mode::blend)
            store(to, blend(shaded(widen(s), light), widen(load(to, two)), cover), two);
        else
            store(to, narrow(_mm_mulhi_epu16(widen(s), light)), two);
    };
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        draw(d + i, entries(t, p[i], p[i + 1]), true);
        light = _mm_add_epi16(light, step);
        draw(d + i + 2, entries(t, p[i + 2], p[i + 3]), true);
        light = _mm_add_epi16(light, step);
    }
    if (i + 2 <= n) {
        draw(d + i, entries(t, p[i], p[i + 1]), true);
        light = _mm_add_epi16(light, step);
        i += 2;
    }
    if (i < n) draw(d + i, _mm_cvtsi32_si128(int32_t(t[p[i]])), false);
}

template <Mode M>
MV_ZAR_INLINE void translucent(uint32_t* d, const uint8_t* p, uint32_t n, const uint32_t* t, uint32_t r, uint32_t threshold,
                        const Lanes& lanes) {
    __m128i light = lanes.pair;
    const __m128i step = _mm_slli_epi16(lanes.step, 1), rv = _mm_set1_epi16(int16_t(r));
    const __m128i limit = _mm_set1_epi16(int16_t(threshold));
    // q holds (index, alpha) of one pixel or two in its low bytes.
    auto draw = [&](uint32_t* to, uint32_t q, bool two) {
        const __m128i s = widen(entries(t, q & 0xFF, (q >> 16) & 0xFF));
        // The alphas are the odd bytes: the 16-bit lanes 0 and 1 shifted down.
        __m128i a = _mm_srli_epi16(_mm_cvtsi32_si128(int32_t(q)), 8);
        const __m128i old = widen(load(to, two));
        if constexpr (M == Mode::test) {
            store(to, narrow(fast32::select(spread(_mm_cmpgt_epi16(a, limit)), _mm_mulhi_epu16(s, light), old)), two);
        } else {
            if constexpr (M == Mode::blend) a = fast32::scale(a, rv);
            store(to, blend(shaded(s, light), old, spread(a)), two);
        }
    };
    uint32_t i = 0;
    for (; i + 2 <= n; i += 2) {
        draw(d + i, load32(p + 2 * i), true);
        light = _mm_add_epi16(light, step);
    }
    if (i < n) draw(d + i, load16(p + 2 * i), false);
}

template <Mode M>
MV_ZAR_INLINE void shadow(uint32_t* d, const uint8_t* p, uint32_t n, uint32_t entry, uint32_t r, uint32_t threshold,
                   const Lanes& lanes) {
    if constexpr (M == Mode::test) {
        // Drawn unshaded, as the per-pixel loop does.
        fast32::testShadow(d, p, n, entry, threshold);
    } else {
        // One light for the run: that of the column after it.
        const Shaded s = shaded(widen(_mm_set1_epi32(int32_t(entry))), lanes.at(n));
        const __m128i rv = _mm_set1_epi16(int16_t(r));
        // q holds the alphas of one pixel or two.
        auto draw = [&](uint32_t* to, uint32_t q, bool two) {
            __m128i a = widen(_mm_cvtsi32_si128(int32_t(q)));
            if constexpr (M == Mode::blend) a = fast32::scale(a, rv);
            store(to, blend(s, widen(load(to, two)), spread(a)), two);
        };
        uint32_t i = 0;
        for (; i + 2 <= n; i += 2) draw(d + i, load16(p + i), true);
        if (i < n) draw(d + i, p[i], false);
    }
}

// Draws one run; answers the data bytes it took, so that the walk needs no
// second look at the type.
template <Mode M>
MV_ZAR_INLINE uint32_t run(uint32_t type, uint32_t* d, const uint8_t* p, uint32_t n, const uint32_t* t,
                           uint32_t shadowEntry, uint32_t r, uint32_t threshold, const Lanes& lanes) {
    switch (type) {
    case ImageZAR::runOpaque:
        opaque<M>(d, p, n, t, r, lanes);
        return n;
    case ImageZAR::runTranslucent:
        translucent<M>(d, p, n, t, r, threshold, lanes);
        return 2 * n;
    case ImageZAR::runShadow:
        shadow<M>(d, p, n, shadowEntry, r, threshold, lanes);
        return n;
    default:
        return 0;
    }
}
#endif

}  // namespace shade32

#if defined(MV_ZAR_WIDE)
// The unshaded kernels eight pixels at a time, for processors with AVX2;
// chosen at run time. The arithmetic is the same, so the pixels are
// identical. Runs shorter than eight, and the alpha test, take the
// four-pixel kernels, inlined here with the row's whole walk.
namespace wide {

#define MV_AVX2 __attribute__((target("avx2")))

struct Split {
    __m256i blueRed, greenAlpha;
};

MV_AVX2 inline Split split(__m256i v) {
    return Split{_mm256_and_si256(v, _mm256_set1_epi32(0x00FF00FF)), _mm256_srli_epi16(v, 8)};
}

MV_AVX2 inline __m256i blend8(const Split& s, __m256i d, __m256i cover) {
    const __m256i inverse = _mm256_sub_epi16(_mm256_set1_epi16(255), cover);
    const Split t = split(d);
    const __m256i blueRed = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(s.blueRed, cover), _mm256_mullo_epi16(t.blueRed, inverse)), 8);
    const __m256i green = _mm256_and_si256(
        _mm256_add_epi16(_mm256_mullo_epi16(s.greenAlpha, cover), _mm256_mullo_epi16(t.greenAlpha, inverse)),
        _mm256_set1_epi32(0x0000FF00));
    return _mm256_or_si256(blueRed, green);
}

// Eight coverages, one per 32-bit lane, widened to both 16-bit lanes.
MV_AVX2 inline __m256i coverOf(__m256i a) { return _mm256_or_si256(a, _mm256_slli_epi32(a, 16)); }

MV_AVX2 inline __m256i scale(__m256i a, __m256i r) { return _mm256_srli_epi32(_mm256_mullo_epi16(a, r), 8); }

// Eight bytes as eight 32-bit lanes.
MV_AVX2 inline __m256i bytes8(const uint8_t* p) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

MV_AVX2 inline __m256i load8(const uint32_t* d) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d)); }
MV_AVX2 inline void store8(uint32_t* d, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), v); }

// Eight table entries by the indices in bytes 0, k, 2k, ... of q0 and q1.
// Loads and inserts rather than the gather instruction, which on some
// processors costs more than the eight loads it saves.
template <int K>
MV_AVX2 inline __m256i gather8(const uint32_t* t, uint64_t q0, uint64_t q1) {
    auto entry = [t](uint64_t q, int i) { return int32_t(t[(q >> (8 * K * i)) & 0xFF]); };
    __m128i low = _mm_cvtsi32_si128(entry(q0, 0));
    low = _mm_insert_epi32(low, entry(q0, 1), 1);
    low = _mm_insert_epi32(low, entry(q0, 2), 2);
    low = _mm_insert_epi32(low, entry(q0, 3), 3);
    __m128i high = _mm_cvtsi32_si128(entry(q1, 0));
    high = _mm_insert_epi32(high, entry(q1, 1), 1);
    high = _mm_insert_epi32(high, entry(q1, 2), 2);
    high = _mm_insert_epi32(high, entry(q1, 3), 3);
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

MV_AVX2 inline __m256i entries8(const uint32_t* t, const uint8_t* p) {
    const uint64_t q = fast32::load64(p);
    return gather8<1>(t, q, q >> 32);
}
MV_AVX2 inline __m256i pairEntries8(const uint32_t* t, const uint8_t* p) {
    return gather8<2>(t, fast32::load64(p), fast32::load64(p + 8));
}

// Draws n >= 8 pixels as fast32::byFours does, eight at a time.
template <class Group>
MV_AVX2 inline void byEights(uint32_t* d, uint32_t n, Group&& group) {
    const __m256i last = group(n - 8, load8(d + n - 8));
    for (uint32_t i = 0; i + 8 < n; i += 8) store8(d + i, group(i, load8(d + i)));
    store8(d + n - 8, last);
}

template <Mode M>
MV_AVX2 inline void run(uint32_t type, uint32_t* d, const uint8_t* p, uint32_t n, const uint32_t* t,
                        uint32_t shadowEntry, uint32_t r, uint32_t threshold) {
    if (n < 8 || M == Mode::test || type == ImageZAR::runTransparent) {
        fast32::run<M>(type, d, p, n, t, shadowEntry, r, threshold);
        return;
    }
    constexpr bool scaled = M == Mode::blend;
    const __m256i rv = _mm256_set1_epi32(int32_t(r));
    switch (type) {
    case ImageZAR::runOpaque:
        if constexpr (M == Mode::blend) {
            const __m256i cover = _mm256_set1_epi16(int16_t(r));
            byEights(d, n, [&](uint32_t i, __m256i old) MV_AVX2 { return blend8(split(entries8(t, p + i)), old, cover); });
        } else {
            // Plain writes read nothing back: the last eight may simply overlap.
            for (uint32_t i = 0; i + 8 < n; i += 8) store8(d + i, entries8(t, p + i));
            store8(d + n - 8, entries8(t, p + n - 8));
        }
        break;
    case ImageZAR::runTranslucent:
        byEights(d, n, [&](uint32_t i, __m256i old) MV_AVX2 {
            // Eight (index, alpha) pairs, one per 32-bit lane.
            __m256i a = _mm256_srli_epi32(
                _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i))), 8);
            if (scaled) a = scale(a, rv);
            return blend8(split(pairEntries8(t, p + 2 * i)), old, coverOf(a));
        });
        break;
    default: {
        const Split s = split(_mm256_set1_epi32(int32_t(shadowEntry)));
        byEights(d, n, [&](uint32_t i, __m256i old) MV_AVX2 {
            __m256i a = bytes8(p + i);
            if (scaled) a = scale(a, rv);
            return blend8(s, old, coverOf(a));
        });
        break;
    }
    }
}

// One row from the run the walk stands in, every run through the kernels
// above, inlined here.
template <Mode M>
MV_AVX2 void row(uint32_t* d, const uint8_t* p, uint32_t type, uint32_t length, uint32_t remaining,
                 const uint32_t* table, uint32_t shadowEntry, uint32_t r, uint32_t threshold) {
    for (;;) {
        const uint32_t n = length < remaining ? length : remaining;
        remaining -= n;
        run<M>(type, d, p, n, table, shadowEntry, r, threshold);
        p += dataBytes[type] * n;
        d += n;
        if (remaining == 0) break;
        const uint32_t next = *p++;
        type = next & 3;
        length = next >> 2;
    }
}

#undef MV_AVX2

}  // namespace wide
#endif

// ---- Choosing the kernels ----

ZARKernels widestAvailable() {
#if defined(MV_ZAR_WIDE)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return ZARKernels::avx2;
#endif
#if defined(__SSE2__)
    return ZARKernels::sse2;
#else
    return ZARKernels::scalar;
#endif
}

ZARKernels allowedKernels = ZARKernels::avx2;

ZARKernels kernelsInUse() { return std::min(allowedKernels, widestAvailable()); }

// ---- The row walk ----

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
    ZARKernels kernels;
    Color corners[4];
};

// Walks the drawn rows: row(d, p, type, length, R, yParity) draws one,
// from the run the walk stands in (its type, the pixels left in it) at p,
// into the target row from d, at row alpha R.
template <class P, class Row>
inline void walkRows(const SpanJob& job, Row&& row) {
    const uint32_t width = uint32_t(job.src.right - job.src.left);
    uint32_t yParity = uint32_t(job.dst.y) & 1;
    for (int32_t y = job.src.top, ty = job.dst.y; y < job.src.bottom; ++y, ++ty, yParity ^= 1) {
        // The rows after the first that did not validate draw as transparent.
        if (size_t(y) >= job.rows) break;
        const uint32_t R = job.interlace && !yParity ? (job.alpha * 100) >> 8 : job.alpha;
        P* d = reinterpret_cast<P*>(job.pixels + ptrdiff_t(ty) * job.stride) + job.dst.x;
        // Pictures are drawn a few rows apart in memory, scattered over the
        // target: ask for the target row three ahead while this one is drawn
        // (two ahead measured slower on the map frame).
        if (y + 3 < job.src.bottom) {
            const uintptr_t ahead = reinterpret_cast<uintptr_t>(d) + uintptr_t(3 * job.stride);
            const uintptr_t last = ahead + width * sizeof(P) - 1;
            __builtin_prefetch(reinterpret_cast<const void*>(ahead), 1);
            __builtin_prefetch(reinterpret_cast<const void*>(last), 1);
            for (uintptr_t line = (ahead | 63) + 1; line < (last & ~uintptr_t(63)); line += 64)
                __builtin_prefetch(reinterpret_cast<const void*>(line), 1);
        }
        uint32_t type, length;
        const uint8_t* p = job.runData + job.rowOffsets[y];
        if (job.src.left == 0) {
            const uint32_t run = *p++;
            type = run & 3;
            length = run >> 2;
        } else {
            p = ImageZAR::skipToColumn(p, job.src.left, &type, &length);
        }
        row(d, p, type, length, R, yParity);
    }
}

#if defined(__SSE2__)
// The 32-bit spans without stipple through the vector kernels.
template <bool Shade, Mode M>
void vectorSpans32(const SpanJob& job) {
    const uint32_t* table = static_cast<const uint32_t*>(job.table);
    const uint32_t shadowEntry = table[job.shadowIndex];
    const uint32_t width = uint32_t(job.src.right - job.src.left);
    struct NoLights {
        NoLights(const Rect&, const Rect&, const Color*, bool) {}
    };
    [[maybe_unused]] std::conditional_t<Shade, shade32::RowLaneBatches, NoLights> lights(
        job.shadeRect, job.src, job.corners, job.kernels == ZARKernels::avx2);
    walkRows<uint32_t>(job, [&](uint32_t* d, const uint8_t* p, uint32_t type, uint32_t length, uint32_t R, uint32_t) {
#if defined(MV_ZAR_WIDE)
        if (!Shade && job.kernels == ZARKernels::avx2 && width >= 64) {
            wide::row<M>(d, p, type, length, width, table, shadowEntry, R, job.threshold);
            return;
        }
#endif
        [[maybe_unused]] shade32::Lanes lanes;
        if constexpr (Shade) lanes = lights.next();
        uint32_t remaining = width;
        for (;;) {
            const uint32_t n = length < remaining ? length : remaining;
            remaining -= n;
            if constexpr (Shade) {
                p += shade32::run<M>(type, d, p, n, table, shadowEntry, R, job.threshold, lanes);
                if (remaining == 0) break;
                lanes.advance(n);
            } else {
                fast32::run<M>(type, d, p, n, table, shadowEntry, R, job.threshold);
                p += dataBytes[type] * n;
                if (remaining == 0) break;
            }
            d += n;
            const uint32_t run = *p++;
            type = run & 3;
            length = run >> 2;
        }
    });
}
#endif

template <class F, bool Shade, Mode M, bool Stipple>
void drawSpans(const SpanJob& job) {
#if defined(__SSE2__)
    if constexpr (std::is_same_v<F, Pixel32> && !Stipple) {
        if (job.kernels != ZARKernels::scalar && (!Shade || shade32::RowLanes::fits(job.shadeRect))) {
            vectorSpans32<Shade, M>(job);
            return;
        }
    }
#endif
    using P = typename F::Pixel;
    const P* table = static_cast<const P*>(job.table);
    const P shadowEntry = table[job.shadowIndex];
    const uint32_t width = uint32_t(job.src.right - job.src.left);
    const uint32_t xParity = (uint32_t(job.dst.x) & 1) ^ uint32_t(job.stippleParity);
    [[maybe_unused]] RowLights lights;
    if constexpr (Shade) lights = RowLights(job.shadeRect, job.src, job.corners);

    walkRows<P>(job, [&](P* d, const uint8_t* p, uint32_t type, uint32_t length, uint32_t R, uint32_t yParity) {
        Light light{};
        if constexpr (Shade) {
            light = lights.light();
            lights.next();
        }
        uint32_t phase = xParity == yParity;  // 1 when the next pixel is drawn
        uint32_t remaining = width;
        for (;;) {
            const uint32_t n = length < remaining ? length : remaining;
            remaining -= n;
            const uint32_t first = Stipple ? phase ^ 1 : 0;
            drawRun<F, Shade, M, Stipple>(type, d, p, n, first, table, shadowEntry, R, job.threshold, light);
            p += dataBytes[type] * n;
            d += n;
            if constexpr (Shade) light.advance(n);
            if constexpr (Stipple) phase ^= n & 1;
            if (remaining == 0) break;
            const uint32_t run = *p++;
            type = run & 3;
            length = run >> 2;
        }
    });
}

template <class F, bool Shade, Mode M>
void drawSpans(const SpanJob& job, bool stipple) {
    if (stipple)
        drawSpans<F, Shade, M, true>(job);
    else
        drawSpans<F, Shade, M, false>(job);
}

// The common frame of the six loops: the table for the target, the state
// read once, the mode chosen once.
template <class F, bool Shade>
void pixelLoop(ImageZAR* image, const Rect& srcClip, const Rect& srcRect, Image* target, const Rect& dstClip) {
    using P = typename F::Pixel;
    Palette* palette = image->palette();
    const PaletteTable* chosen = ZARBlit::table;
    const bool current = chosen && ZARBlit::tableState != 0 && ZARBlit::tableState == palette->stateId() &&
                         chosen->packs(target->format());
    if (!current && (!chosen || !chosen->builtFor(*palette, target->format()))) {
        palette->rebuild(target->format());
        chosen = palette->currentTable();
    }
    if (!chosen) return;
    const P* table = F::words(*chosen);
    if (!table) return;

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
    job.kernels = kernelsInUse();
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

ZARKernels setZARKernels(ZARKernels widest) {
    allowedKernels = widest;
    return kernelsInUse();
}

ZARKernels zarKernels() { return kernelsInUse(); }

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
