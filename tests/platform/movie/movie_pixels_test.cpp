// Copying decoded pictures into screen memory and finding what changed, each
// against a per-pixel model.
#include "platform/movie/movie_pixels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

using namespace platform;

namespace {

// A picture of the words, row by row.
MoviePicture pictureOf(const std::vector<uint32_t>& words, uint32_t w, uint32_t h) {
    // Rows are copied one at a time through row(y), so nothing here depends on how the picture
    // spaces its rows in memory.
    MoviePicture p(w, h, 0);
    for (uint32_t y = 0; y < h; ++y) std::memcpy(p.row(y), &words[size_t(y) * w], w * 4);
    return p;
}

// The 16-bit layouts keep the top bits of each channel.
uint32_t packed(uint32_t p, uint32_t type) {
    // For 0xFF8040 the 565 layout gives 31 << 11 | 32 << 5 | 8 = 0xFC08, and 555 gives 31 << 10 |
    // 16 << 5 | 8 = 0x7E08. Both drop the top byte, while 32-bit pixels keep it.
    const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    if (type == BINKSURFACE555) return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
    if (type == BINKSURFACE565) return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
    return p;
}

TEST(MoviePixels, CopiesAreClippedToTheDestination) {
    struct Case {
        const char* name;
        int32_t x, y;
        uint32_t destWidth, destHeight;
    };
    // Positions are for a picture of 21 by 5. At x = -21 its last column falls on -1, and at y = 9
    // its first row is just below a destination 9 high, so both cases test the exact edge.
    const Case cases[] = {
        {"inside", 2, 3, 30, 9},          {"left and top cut", -3, -3, 30, 9},
        {"right and bottom cut", 20, 7, 30, 9}, {"larger than the destination", -1, -2, 12, 3},
        {"all left of it", -21, 0, 30, 9}, {"all below it", 0, 9, 30, 9},
    };
    // Rows long enough for the vector loop and a scalar tail.
    const uint32_t w = 21, h = 5;
    std::vector<uint32_t> picture(w * h);
    // Each step moves every channel by 10 to 12, more than the 8 levels a 5-bit channel merges, so
    // a copy shifted by one column shows in the 16-bit layouts too. Later sums outgrow 24 bits,
    // but the carry disappears under the 0xFF.
    for (uint32_t i = 0; i < picture.size(); ++i) picture[i] = 0xFF000000u | (i * 0x0A0B0Cu + 0x123456u);
    const MoviePicture source = pictureOf(picture, w, h);
    for (const Case& c : cases) {
        for (uint32_t type : {BINKSURFACE32, BINKSURFACE555, BINKSURFACE565}) {
            SCOPED_TRACE(testing::Message() << c.name << ", type " << type);
            const uint32_t bpp = type == BINKSURFACE32 ? 4 : 2;
            // Rows wider than the destination: the padding must stay as it was.
            const int32_t pitch = int32_t(c.destWidth * bpp + 6);
            std::vector<uint8_t> dest(size_t(pitch) * c.destHeight, 0xEE);
            // A copy that lies wholly outside the destination still succeeds; it just writes
            // nothing.
            ASSERT_TRUE(copyPicture(source, dest.data(), pitch, c.destWidth, c.destHeight, c.x, c.y, type));
            // The scan runs on into the padding. At width 30, a 32-bit row of 126 bytes holds 31
            // whole pixels and a 16-bit row of 66 bytes holds 33; those from 30 on must still read
            // 0xEE.
            for (uint32_t y = 0; y < c.destHeight; ++y)
                for (uint32_t x = 0; x < uint32_t(pitch) / bpp; ++x) {
                    // Signed 64-bit values are needed here: in unsigned arithmetic a pixel left of
                    // or above the picture would wrap to a large number instead of going negative.
                    const int64_t sx = int64_t(x) - c.x, sy = int64_t(y) - c.y;
                    const bool covered = x < c.destWidth && sx >= 0 && sx < w && sy >= 0 && sy < h;
                    uint32_t got = 0;
                    // A pitch of 126 is no multiple of 4, so rows may start unaligned and pixels
                    // are read with memcpy.
                    std::memcpy(&got, &dest[size_t(y) * size_t(pitch) + x * bpp], bpp);
                    const uint32_t want =
                        covered ? packed(picture[size_t(sy) * w + size_t(sx)], type) : (bpp == 4 ? 0xEEEEEEEEu : 0xEEEEu);
                    ASSERT_EQ(got, want) << "at " << x << "," << y;
                }
        }
    }
}

TEST(MoviePixels, RefusedCopiesWriteNothing) {
    // Each call has one thing wrong. Four 32-bit pixels need 16 bytes a row, so a pitch of 12 is
    // too short, and -16 is long enough but negative. One comparison at the end covers all five
    // calls.
    const MoviePicture picture(2, 2, 0xFFFFFFFFu);
    std::vector<uint32_t> dest(16, 7);
    EXPECT_FALSE(copyPicture(picture, dest.data(), 16, 4, 4, 0, 0, 4));  // unknown type
    EXPECT_FALSE(copyPicture(picture, dest.data(), 12, 4, 4, 0, 0, BINKSURFACE32));  // rows too narrow
    EXPECT_FALSE(copyPicture(picture, dest.data(), -16, 4, 4, 0, 0, BINKSURFACE32));
    EXPECT_FALSE(copyPicture(picture, nullptr, 16, 4, 4, 0, 0, BINKSURFACE32));
    EXPECT_FALSE(copyPicture(MoviePicture(), dest.data(), 16, 4, 4, 0, 0, BINKSURFACE32));
    EXPECT_EQ(dest, std::vector<uint32_t>(16, 7));
}

struct Box {
    uint32_t x, y, w, h;
};

// Checks the rectangles against the pixels that differ: each differing pixel
// covered, every rectangle inside the picture, no more than allowed.
void expectCover(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, uint32_t w, uint32_t h,
                 const BinkRect* rects, int32_t n, int32_t limit) {
    // The count is checked first because the loops below read that many rectangles. A failed
    // ASSERT leaves this helper only; the calling test goes on.
    ASSERT_LE(n, limit);
    for (int32_t i = 0; i < n; ++i) {
        const BinkRect& r = rects[i];
        ASSERT_TRUE(r.left >= 0 && r.top >= 0 && r.width > 0 && r.height > 0 && uint32_t(r.left + r.width) <= w &&
                    uint32_t(r.top + r.height) <= h)
            << "rectangle " << i;
    }
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            if (a[size_t(y) * w + x] == b[size_t(y) * w + x]) continue;
            bool covered = false;
            for (int32_t i = 0; i < n; ++i)
                covered = covered || (int32_t(x) >= rects[i].left && int32_t(x) < rects[i].left + rects[i].width &&
                                      int32_t(y) >= rects[i].top && int32_t(y) < rects[i].top + rects[i].height);
            ASSERT_TRUE(covered) << "changed pixel " << x << "," << y << " not covered";
        }
}

// Overlaps are counted twice, so with full cover the total equals the changed area only when the
// rectangles are tight and do not overlap.
int64_t areaOf(const BinkRect* rects, int32_t n) {
    int64_t a = 0;
    for (int32_t i = 0; i < n; ++i) a += int64_t(rects[i].width) * rects[i].height;
    return a;
}

TEST(MoviePixels, ChangedRectanglesHugTheChanges) {
    struct Case {
        const char* name;
        uint32_t w, h;
        std::vector<Box> changes;
        int32_t rects;    // expected count
        int64_t area;     // expected total area
    };
    // The areas are those of the changed boxes alone: 30 * 40 = 1200 across tiles, 7 * 4 = 28 in
    // the corner, 16 + 100 = 116 for the two apart. Rounding out to tiles or joining the distant
    // pair would fail.
    const Case cases[] = {
        {"nothing", 40, 30, {}, 0, 0},
        {"one pixel", 40, 30, {{17, 5, 1, 1}}, 1, 1},
        {"a box across tiles", 100, 70, {{10, 20, 30, 40}}, 1, 1200},
        {"the bottom right corner of an odd size", 37, 29, {{30, 25, 7, 4}}, 1, 28},
        {"two far apart", 200, 200, {{0, 0, 4, 4}, {190, 190, 10, 10}}, 2, 116},
        {"everything", 33, 17, {{0, 0, 33, 17}}, 1, 561},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> a(size_t(c.w) * c.h, 0xFF102030u), b = a;
        // The mask flips the lowest bit of each colour channel, so a difference of a single level
        // must already count as a change.
        for (const Box& box : c.changes)
            for (uint32_t y = box.y; y < box.y + box.h; ++y)
                for (uint32_t x = box.x; x < box.x + box.w; ++x) b[size_t(y) * c.w + x] ^= 0x10101u;
        BinkRect rects[maxMovieRects];
        const int32_t n = changedRects(pictureOf(a, c.w, c.h), pictureOf(b, c.w, c.h), rects, maxMovieRects);
        expectCover(a, b, c.w, c.h, rects, n, maxMovieRects);
        EXPECT_EQ(n, c.rects);
        EXPECT_EQ(areaOf(rects, n), c.area);
    }
}

TEST(MoviePixels, ScatteredChangesMergeIntoFewRectangles) {
    // The fixed seed makes each run see the same pictures, so a failing round can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        const uint32_t w = 1 + random() % 150, h = 1 + random() % 110;
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << w << " x " << h);
        std::vector<uint32_t> a(size_t(w) * h);
        for (uint32_t& p : a) p = random();
        std::vector<uint32_t> b = a;
        const uint32_t changes = random() % 200;
        // Only the 24 colour bits are flipped. Two flips can hit the same bit and cancel, which is
        // why the empty result is decided by comparing a with b and not by the number of changes.
        for (uint32_t i = 0; i < changes; ++i) b[random() % b.size()] ^= 1u << (random() % 24);
        // The limit runs from 1 to maxMovieRects. At 1, all the scattered changes have to fit in a
        // single rectangle.
        const int32_t limit = 1 + int32_t(random() % maxMovieRects);
        BinkRect rects[maxMovieRects];
        const int32_t n = changedRects(pictureOf(a, w, h), pictureOf(b, w, h), rects, limit);
        expectCover(a, b, w, h, rects, n, limit);
        if (a == b) {
            EXPECT_EQ(n, 0);
        }
    }
}

}  // namespace
