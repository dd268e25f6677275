// ZAR records are outside input: truncated, corrupted and inconsistent ones
// must fail cleanly or draw what is sound, and never read or write out of
// bounds (run these under the sanitizers).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image_test_util.h"
#include "morvane/image/image_16.h"
#include "morvane/image/image_32.h"
#include "morvane/image/image_8gray.h"
#include "morvane/image/image_8pal.h"
#include "morvane/image/image_zar.h"
#include "zar_test_util.h"

namespace {

using zar_test::BlitStateGuard;
using zar_test::fromRecord;
using zar_test::readInto;
using zar_test::record;
using Bytes = std::vector<uint8_t>;

std::vector<Color> rampPalette(size_t n) {
    std::vector<Color> p(n);
    for (size_t i = 0; i < n; ++i) p[i] = Color{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 255};
    return p;
}

// A small picture with every run type over 3 rows of 6.
const Bytes kRuns{0x09, 1, 2, 0x06, 3, 90, 0x07, 40, 0x04, 0x02, 0x07, 10,  // row 0
                  0x11, 5,    6, 7,    8,  0x0B, 20,   30,                   // row 1
                  0x19, 9,    9, 9,    9,  9,    9};                         // row 2

TEST(ZarMalformed, TruncatedAtEveryByte) {
    WarningCapture warnings;
    const std::vector<Color> palette = rampPalette(6);
    for (int32_t version : {3, 4}) {
        const std::string full = record(version, 6, 3, &palette, 4, kRuns);
        for (bool sized : {true, false}) {
            for (size_t n = 0; n < full.size(); ++n) {
                RefPtr<ImageZAR> z(new ImageZAR());
                EXPECT_FALSE(readInto(z.get(), full.substr(0, n), sized)) << "version " << version << ", " << n;
                // Nothing half-read is kept.
                EXPECT_EQ(z->size(), (Size{0, 0}));
                EXPECT_TRUE(z->runData().empty());
            }
            RefPtr<ImageZAR> z = fromRecord(full, sized);
            ASSERT_TRUE(z);
            EXPECT_EQ(z->runData(), kRuns);
        }
    }
}

TEST(ZarMalformed, CountsBeyondTheData) {
    WarningCapture warnings;
    const std::vector<Color> palette = rampPalette(6);
    std::string bytes = record(4, 6, 3, &palette, 4, kRuns);
    // The run count sits just before the runs; the palette count after the flag.
    const size_t runCount = bytes.size() - kRuns.size() - 4;
    const size_t paletteCount = 8 + 8 + 1;
    for (size_t at : {runCount, paletteCount})
        for (uint32_t count : {0x7FFFFFFFu, 0xFFFFFFFFu, 0x10000000u}) {
            std::string bad = bytes;
            for (int i = 0; i < 4; ++i) bad[at + i] = char(count >> (8 * i));
            for (bool sized : {true, false}) EXPECT_FALSE(fromRecord(bad, sized)) << at << " " << count;
        }
}

TEST(ZarMalformed, RowsThatDoNotFit) {
    const std::vector<Color> palette = rampPalette(16);
    BlitStateGuard guard;
    struct Case {
        const char* name;
        Bytes runs;
        int32_t goodRows;
        const char* warning;
    };
    const Case cases[] = {
        // Row 1 adds up to 5 of 4 pixels.
        {"overrun", {0x11, 1, 2, 3, 4, 0x09, 1, 2, 0x0D, 1, 2, 3, 0x11, 1, 2, 3, 4}, 1, "ZAR run went past edge of image"},
        // A single run longer than the row.
        {"long run", {0x15, 1, 2, 3, 4, 5}, 0, "ZAR run went past edge of image"},
        // The data ends inside row 1's run.
        {"truncated data", {0x11, 1, 2, 3, 4, 0x11, 1, 2}, 1, "ZAR run data ends before the last row"},
        // The data ends after row 1.
        {"missing row", {0x11, 1, 2, 3, 4, 0x12, 1, 9, 2, 9, 3, 9, 4, 9}, 2, "ZAR run data ends before the last row"},
        // Only empty runs: no row ever completes.
        {"empty runs", Bytes(40, 0x02), 0, "ZAR run data ends before the last row"},
        {"no data", {}, 0, "ZAR run data ends before the last row"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WarningCapture warnings;
        RefPtr<ImageZAR> z = fromRecord(record(4, 4, 3, &palette, 0, c.runs));
        ASSERT_TRUE(z);
        for (int32_t y = 0; y < 3; ++y) EXPECT_EQ(z->rowValid(y), y < c.goodRows) << y;
        // Reported once, when the table is built.
        EXPECT_EQ(warningsWith(warnings, std::string("warning: ") + c.warning), 1);

        RefPtr<Image32> target(Image32::create(6, 5));
        fillSolid(target.get(), Color{1, 1, 1, 1});
        z->copyTo(target.get(), Point{1, 1}, nullptr, nullptr);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 4; ++x) {
                const Color drawn = target->pixelAt(Point{x + 1, y + 1});
                const Color read = z->pixelAt(Point{x, y});
                if (y < c.goodRows) {
                    EXPECT_NE(drawn, (Color{1, 1, 1, 1})) << x << "," << y;
                    EXPECT_NE(read, Color{}) << x << "," << y;
                } else {
                    // Rows that do not fit are transparent.
                    EXPECT_EQ(drawn, (Color{1, 1, 1, 1})) << x << "," << y;
                    EXPECT_EQ(read, Color{}) << x << "," << y;
                }
            }
        EXPECT_EQ(warningsWith(warnings, "warning: "), 1);
    }
}

// Numbers for the corruption runs, the same on every machine.
struct Lcg {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    uint32_t below(uint32_t n) { return next() % n; }
};

// Exercises every reader of a picture that read successfully; the drawing
// must stay inside its destination rectangle.
void exercise(ImageZAR* z, Lcg& rng) {
    const int32_t w = std::min(z->width(), 40), h = std::min(z->height(), 40);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) z->pixelAt(Point{x, y});
    Image32* area = nullptr;
    z->createImage32WithAlpha(Rect{-2, -1, w + 3, h + 2}, &area);
    if (area) area->release();
    Image8Pal* indices = nullptr;
    Image8Gray* alpha = nullptr;
    z->copyToPaletted(Rect{-1, -2, w + 2, h + 1}, &indices, &alpha);
    if (indices) indices->release();
    if (alpha) alpha->release();

    const PixelFormat formats[] = {PixelFormat::format32(), PixelFormat::format565(), PixelFormat::format555()};
    const PixelFormat& f = formats[rng.below(3)];
    RefPtr<Image> target(f.bitsPerPixel == 32 ? static_cast<Image*>(Image32::create(24, 16))
                                              : static_cast<Image*>(Image16::create(f, Size{24, 16})));
    fillPattern(target.get());
    std::vector<Color> before;
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 24; ++x) before.push_back(target->pixelAt(Point{x, y}));

    ZARBlit::resetState();
    ZARBlit::alpha = rng.below(2) ? 255 : uint8_t(rng.below(256));
    ZARBlit::alphaTest = rng.below(2);
    ZARBlit::alphaThreshold = uint8_t(rng.below(256));
    ZARBlit::stipple = rng.below(2);
    ZARBlit::stippleParity = rng.below(2);
    ZARBlit::interlace = rng.below(4) == 0;
    if (rng.below(2)) {
        const Color corners[4] = {Color::white, Color::red, Color{uint8_t(rng.below(256)), 3, 200, 0}, Color::black};
        ZARBlit::setShade(corners);
    }
    const Point at{int32_t(rng.below(30)) - 8, int32_t(rng.below(20)) - 6};
    const Rect src{int32_t(rng.below(6)) - 2, int32_t(rng.below(6)) - 2, int32_t(rng.below(12)) + 1,
                   int32_t(rng.below(8)) + 1};
    const Rect clip{int32_t(rng.below(12)), int32_t(rng.below(8)), int32_t(rng.below(14)) + 10,
                    int32_t(rng.below(10)) + 6};
    const bool useSrc = rng.below(2), useClip = rng.below(2);
    z->copyTo(target.get(), at, useSrc ? &src : nullptr, useClip ? &clip : nullptr);

    // Where the picture may land: its rectangle, moved to `at`, inside the clip.
    Rect s = useSrc ? src : Rect{0, 0, z->width(), z->height()};
    Rect reach = s.intersection(Rect{0, 0, z->width(), z->height()})
                     .offsetBy(at.x - s.left, at.y - s.top)
                     .intersection(Rect{0, 0, 24, 16});
    if (useClip) reach = reach.intersection(clip);
    size_t i = 0;
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 24; ++x, ++i) {
            if (reach.contains(Point{x, y})) continue;
            ASSERT_EQ(target->pixelAt(Point{x, y}), before[i]) << x << "," << y;
        }
}

TEST(ZarMalformed, RandomCorruption) {
    WarningCapture warnings;
    BlitStateGuard guard;
    const std::vector<Color> palette = rampPalette(200);
    const std::vector<Color> shortPalette = rampPalette(3);
    const std::string sources[] = {record(4, 6, 3, &palette, 4, kRuns), record(4, 6, 3, &shortPalette, 250, kRuns),
                                   record(2, 6, 3, &shortPalette, 0, kRuns)};
    Lcg rng{12345};
    int read = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = sources[rng.below(3)];
        const uint32_t flips = 1 + rng.below(4);
        for (uint32_t f = 0; f < flips; ++f) {
            // Mostly the runs and the sizes, where the damage is subtle.
            size_t at = rng.below(3) ? bytes.size() - 1 - rng.below(uint32_t(kRuns.size())) : rng.below(uint32_t(bytes.size()));
            bytes[at] = char(bytes[at] ^ (1 + rng.below(255)));
        }
        if (rng.below(8) == 0) bytes.resize(rng.below(uint32_t(bytes.size())));
        RefPtr<ImageZAR> z = fromRecord(bytes, rng.below(2));
        if (!z) continue;
        ++read;
        exercise(z.get(), rng);
        if (HasFatalFailure()) return;
    }
    // Most damaged records still read; their runs are what must be survived.
    EXPECT_GT(read, 1000);
}

}  // namespace
