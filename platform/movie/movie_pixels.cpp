#include "platform/movie/movie_pixels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Copies are one loop per surface type over the clipped rows, simple enough
// for the compiler to vectorise. Change finding reads both pictures once,
// a tile row at a time, and only works pixel by pixel inside rows of tiles
// that differ.

namespace platform {

namespace {

uint32_t bytesPerPixel(uint32_t type) {
    switch (type) {
        case BINKSURFACE32: return 4;
        case BINKSURFACE555:
        case BINKSURFACE565: return 2;
        default: return 0;
    }
}

void store16(uint8_t* d, uint16_t v) { std::memcpy(d, &v, 2); }

// The top bits of each channel of 0xAARRGGBB, 5-6-5 or 5-5-5.
template <bool Green6>
uint32_t pack16(uint32_t p) {
    if constexpr (Green6) return ((p >> 8) & 0xF800) | ((p >> 5) & 0x7E0) | ((p >> 3) & 0x1F);
    return ((p >> 9) & 0x7C00) | ((p >> 6) & 0x3E0) | ((p >> 3) & 0x1F);
}

#if defined(__SSE2__)
template <bool Green6>
__m128i pack16x4(__m128i p) {
    const __m128i blue = _mm_and_si128(_mm_srli_epi32(p, 3), _mm_set1_epi32(0x1F));
    if constexpr (Green6)
        return _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 8), _mm_set1_epi32(0xF800)),
                                         _mm_and_si128(_mm_srli_epi32(p, 5), _mm_set1_epi32(0x7E0))),
                            blue);
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 9), _mm_set1_epi32(0x7C00)),
                                     _mm_and_si128(_mm_srli_epi32(p, 6), _mm_set1_epi32(0x3E0))),
                        blue);
}
#endif

// Eight pixels at a time where the processor has vectors, the same
// arithmetic as the scalar tail. The 32-bit lanes are narrowed with a signed
// saturating pack, so they are biased into its range and back.
template <bool Green6>
void row16(const uint32_t* s, uint8_t* d, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i bias = _mm_set1_epi32(0x8000);
    const __m128i unbias = _mm_set1_epi16(int16_t(0x8000));
    for (; i + 8 <= n; i += 8) {
        const __m128i a = _mm_sub_epi32(pack16x4<Green6>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i))), bias);
        const __m128i b =
            _mm_sub_epi32(pack16x4<Green6>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 4))), bias);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), _mm_xor_si128(_mm_packs_epi32(a, b), unbias));
    }
#endif
    for (; i < n; ++i) store16(d + 2 * i, uint16_t(pack16<Green6>(s[i])));
}

// Half-open boxes.
struct Box {
    int32_t x0, y0, x1, y1;
    int64_t area() const { return int64_t(x1 - x0) * (y1 - y0); }
};

Box unite(const Box& a, const Box& b) {
    return Box{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

constexpr uint32_t tileSize = 16;

// The bounding box of the differing pixels of one tile; false when none do.
bool tileChanges(const MoviePicture& before, const MoviePicture& after, uint32_t x0, uint32_t x1, uint32_t y0,
                 uint32_t y1, Box* box) {
    const size_t n = x1 - x0;
    size_t left = n, right = 0;
    uint32_t top = y1, bottom = y0;
    for (uint32_t y = y0; y < y1; ++y) {
        const uint32_t* a = before.row(y) + x0;
        const uint32_t* b = after.row(y) + x0;
        if (std::memcmp(a, b, n * 4) == 0) continue;
        size_t first = 0, last = n - 1;
        while (a[first] == b[first]) ++first;
        while (a[last] == b[last]) --last;
        left = std::min(left, first);
        right = std::max(right, last + 1);
        top = std::min(top, y);
        bottom = y + 1;
    }
    if (top == y1) return false;
    *box = Box{int32_t(x0 + left), int32_t(top), int32_t(x0 + right), int32_t(bottom)};
    return true;
}

// Merges boxes until at most `limit` remain: the pair whose union adds the
// least area first (ties: the earliest pair).
void mergeClosest(std::vector<Box>& boxes, size_t limit) {
    while (boxes.size() > limit) {
        size_t bi = 0, bj = 1;
        int64_t best = INT64_MAX;
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t j = i + 1; j < boxes.size(); ++j) {
                const int64_t cost = unite(boxes[i], boxes[j]).area() - boxes[i].area() - boxes[j].area();
                if (cost < best) {
                    best = cost;
                    bi = i;
                    bj = j;
                }
            }
        boxes[bi] = unite(boxes[bi], boxes[bj]);
        boxes.erase(boxes.begin() + ptrdiff_t(bj));
    }
}

}  // namespace

MoviePicture::MoviePicture(uint32_t width, uint32_t height, uint32_t fill) {
    const size_t stride = (size_t(width) + 15) & ~size_t(15);
    const size_t bytes = stride * height * 4 + 64;
    pixels_ = static_cast<uint32_t*>(::operator new(bytes, std::align_val_t(64), std::nothrow));
    if (!pixels_) return;
    width_ = width;
    height_ = height;
    stride_ = stride;
    std::fill_n(pixels_, bytes / 4, fill);
}

MoviePicture::~MoviePicture() {
    if (pixels_) ::operator delete(pixels_, std::align_val_t(64));
}

void MoviePicture::swap(MoviePicture& other) noexcept {
    std::swap(pixels_, other.pixels_);
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    std::swap(stride_, other.stride_);
}

bool copyPicture(const MoviePicture& picture, void* dest, int32_t pitch, uint32_t destWidth, uint32_t destHeight,
                 int32_t x, int32_t y, uint32_t type) {
    const uint32_t bpp = bytesPerPixel(type);
    if (!bpp || !dest || picture.empty() || pitch < 0 || uint64_t(pitch) < uint64_t(destWidth) * bpp) return false;
    const uint32_t width = picture.width(), height = picture.height();
    const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(x) + width, destWidth);
    const int64_t y1 = std::min<int64_t>(int64_t(y) + height, destHeight);
    if (x0 >= x1 || y0 >= y1) return true;
    const size_t n = size_t(x1 - x0);
    for (int64_t dy = y0; dy < y1; ++dy) {
        const uint32_t* s = picture.row(uint32_t(dy - y)) + size_t(x0 - x);
        uint8_t* d = static_cast<uint8_t*>(dest) + size_t(dy) * size_t(pitch) + size_t(x0) * bpp;
        switch (type) {
            case BINKSURFACE32: std::memcpy(d, s, n * 4); break;
            case BINKSURFACE555: row16<false>(s, d, n); break;
            default: row16<true>(s, d, n); break;
        }
    }
    return true;
}

int32_t changedRects(const MoviePicture& before, const MoviePicture& after, BinkRect* out, int32_t maxRects) {
    const uint32_t width = after.width(), height = after.height();
    if (maxRects < 1 || width == 0 || height == 0 || before.width() != width || before.height() != height) return 0;
    // A run of changed tiles in one tile row, and the box it belongs to.
    struct Run {
        uint32_t tx0, tx1;
        size_t box;
    };
    std::vector<Box> boxes;
    std::vector<Run> above, here;
    for (uint32_t ty = 0; ty * tileSize < height; ++ty) {
        const uint32_t y0 = ty * tileSize, y1 = std::min(y0 + tileSize, height);
        here.clear();
        Box run{};
        uint32_t runStart = 0;
        bool inRun = false;
        auto closeRun = [&](uint32_t tx) {
            // A run spanning exactly the tiles of one in the row above
            // continues its box downwards.
            for (const Run& r : above)
                if (r.tx0 == runStart && r.tx1 == tx) {
                    boxes[r.box] = unite(boxes[r.box], run);
                    here.push_back(Run{runStart, tx, r.box});
                    return;
                }
            boxes.push_back(run);
            here.push_back(Run{runStart, tx, boxes.size() - 1});
        };
        for (uint32_t tx = 0; tx * tileSize < width; ++tx) {
            const uint32_t x0 = tx * tileSize, x1 = std::min(x0 + tileSize, width);
            Box box;
            if (tileChanges(before, after, x0, x1, y0, y1, &box)) {
                if (!inRun) {
                    run = box;
                    runStart = tx;
                    inRun = true;
                } else {
                    run = unite(run, box);
                }
            } else if (inRun) {
                closeRun(tx);
                inRun = false;
            }
        }
        if (inRun) closeRun((width + tileSize - 1) / tileSize);
        above.swap(here);
    }
    // Many scattered changes: first one box per horizontal band.
    constexpr size_t bands = 16;
    if (boxes.size() > 4 * bands) {
        std::vector<Box> banded;
        std::vector<int> bandOf(bands, -1);
        for (const Box& b : boxes) {
            const size_t band = size_t(uint64_t(b.y0) * bands / height);
            if (bandOf[band] < 0) {
                bandOf[band] = int(banded.size());
                banded.push_back(b);
            } else {
                banded[size_t(bandOf[band])] = unite(banded[size_t(bandOf[band])], b);
            }
        }
        boxes.swap(banded);
    }
    mergeClosest(boxes, size_t(maxRects));
    for (size_t i = 0; i < boxes.size(); ++i)
        out[i] = BinkRect{boxes[i].x0, boxes[i].y0, boxes[i].x1 - boxes[i].x0, boxes[i].y1 - boxes[i].y0};
    return int32_t(boxes.size());
}

}  // namespace platform
