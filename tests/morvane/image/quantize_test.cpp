// Palette generation and quantising true-colour images to 256 colours.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>

#include "image_test_util.h"
#include "morvane/image/image_16.h"
#include "morvane/image/image_24.h"
#include "morvane/image/image_32.h"
#include "morvane/image/image_8pal.h"
#include "morvane/image/quantize.h"

namespace {

RefPtr<Image32> imageOf(const std::vector<Color>& pixels) {
    RefPtr<Image32> image(Image32::create(int32_t(pixels.size()), 1));
    for (int32_t x = 0; x < int32_t(pixels.size()); ++x) image->putPixel(Point{x, 0}, pixels[size_t(x)], nullptr);
    return image;
}

// 64 x 64 with red across, green down and blue along the diagonal: 4096
// distinct colours.
RefPtr<Image32> gradient() {
    RefPtr<Image32> image(Image32::create(64, 64));
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            image->putPixel(Point{x, y}, Color{uint8_t(128 + x - y), uint8_t(y * 4 + 2), uint8_t(x * 4 + 1), 255},
                            nullptr);
    return image;
}

TEST(Quantize, FewColoursAreKeptInScanOrder) {
    RefPtr<Image32> image = imageOf({Color::red, Color::red, Color{1, 2, 3, 255}, Color::red, Color::white});
    Palette out;
    EXPECT_EQ(image->createPalette(256, &out), 256);
    ASSERT_EQ(out.count(), 256u);
    EXPECT_EQ(out[0], Color::red);
    EXPECT_EQ(out[1], (Color{1, 2, 3, 255}));
    EXPECT_EQ(out[2], Color::white);
    for (uint32_t i = 3; i < 256; ++i) EXPECT_EQ(out[i], Color{}) << i;
}

TEST(Quantize, AlphaIsIgnored) {
    RefPtr<Image32> image = imageOf({Color{9, 8, 7, 0}, Color{9, 8, 7, 255}, Color{9, 8, 7, 30}});
    Quantize q;
    Palette* p = q.generatePalette(image.get(), 4);
    EXPECT_FALSE(q.overflow());
    EXPECT_EQ((*p)[0], (Color{9, 8, 7, 255}));
    EXPECT_EQ((*p)[1], Color{});
}

TEST(Quantize, MedianCutOnlyPastTheWantedCount) {
    std::vector<Color> colors;
    for (int i = 0; i < 257; ++i) colors.push_back(Color{uint8_t(i), uint8_t(i / 2), uint8_t(255 - i / 3), 255});
    RefPtr<Image32> many = imageOf(colors);
    // 256 distinct colours; a repeat does not count.
    colors.back() = colors.front();
    RefPtr<Image32> exact = imageOf(colors);

    Quantize q;
    Palette* p = q.generatePalette(exact.get(), 256);
    EXPECT_FALSE(q.overflow());
    for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ((*p)[i], colors[i]) << i;

    // These colours lie along a line through the histogram, in fewer cells
    // than entries: the cut runs out of boxes to split, and the entries past
    // the last box keep the distinct colours collected before the overflow.
    Quantize q2;
    Palette* cut = q2.generatePalette(many.get(), 256);
    EXPECT_TRUE(q2.overflow());
    const size_t boxes = q2.boxes().size();
    EXPECT_GT(boxes, 1u);
    EXPECT_LT(boxes, 256u);
    for (size_t i = boxes; i < 256; ++i) EXPECT_EQ((*cut)[uint32_t(i)], colors[i]) << i;
}

TEST(Quantize, SolidColourWithOneEntry) {
    RefPtr<Image32> image(Image32::create(5, 5));
    fillSolid(image.get(), Color{13, 200, 77, 255});
    Palette out;
    EXPECT_EQ(image->createPalette(1, &out), 1);
    ASSERT_EQ(out.count(), 1u);
    EXPECT_EQ(out[0], (Color{13, 200, 77, 255}));
}

TEST(Quantize, BoxColourIsTheWeightedMeanOfCellCentres) {
    // Two colours, one entry: the single box averages the cell centres
    // (red and green cells 4 wide, centre +2; blue cells 8 wide, centre +4),
    // weighted by pixel counts.
    RefPtr<Image32> image = imageOf({Color{0, 0, 0, 255}, Color{0, 0, 0, 255}, Color{0, 0, 0, 255},
                                     Color{64, 100, 40, 255}});
    Quantize q;
    Palette* p = q.generatePalette(image.get(), 1);
    EXPECT_TRUE(q.overflow());
    // blue (3*4 + 68 + 2) / 4 = 20, green (3*2 + 102 + 2) / 4 = 27, red (3*2 + 42 + 2) / 4 = 12.
    EXPECT_EQ((*p)[0], (Color{20, 27, 12, 255}));
}

TEST(Quantize, TiedExtentsSplitOnGreen) {
    // Red spans cells 0..59 (59 x 120) and green 0..30 (30 x 236): the same
    // weighted extent, 7080. Green is split at cell 15.
    const Color a{0, 0, 0, 255};
    const Color b{0, 120, 236, 255};
    const Color c{0, 120, 0, 255};
    RefPtr<Image32> image = imageOf({a, b, c});
    Quantize q;
    Palette* p = q.generatePalette(image.get(), 2);
    ASSERT_TRUE(q.overflow());
    ASSERT_EQ(q.boxes().size(), 2u);
    EXPECT_EQ(q.boxes()[0].greenMin, 0);
    EXPECT_EQ(q.boxes()[0].greenMax, 0);
    EXPECT_EQ(q.boxes()[1].greenMin, 30);
    EXPECT_EQ(q.boxes()[1].redMin, 0);
    EXPECT_EQ(q.boxes()[1].redMax, 59);
    EXPECT_EQ((*p)[0], (Color{4, 2, 2, 255}));
    EXPECT_EQ((*p)[1], (Color{4, 122, 120, 255}));
}

TEST(Quantize, ZeroColoursAndUnreadableImages) {
    RefPtr<Image32> image = imageOf({Color::red, Color::white});
    Palette out;
    out.setColors({Color::blue});
    EXPECT_EQ(image->createPalette(0, &out), 0);
    EXPECT_EQ(out.count(), 0u);

    RefPtr<SurfaceImage> lost(SurfaceImage::make(3, 3));
    fillSolid(lost.get(), Color::red);
    lost->lockable = false;
    EXPECT_EQ(lost->createPalette(4, &out), 4);
    ASSERT_EQ(out.count(), 4u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(out[i], Color{});
}

TEST(Quantize, CountingPathsAgree) {
    WarningCapture warnings;
    RefPtr<Image32> wide = gradient();
    RefPtr<Image24> rgb(Image24::create(Size{64, 64}));
    wide->copyTo(rgb.get(), Point{0, 0}, nullptr, nullptr);
    Palette fromWide, fromRgb, fromGeneric;
    wide->createPalette(256, &fromWide);
    rgb->createPalette(256, &fromRgb);
    EXPECT_EQ(warningsWith(warnings, "generatePalette"), 0);
    // The generic path reads through readPixel and says so.
    RefPtr<Image32Masked> masked(Image32Masked::create(PixelFormat(32, 0xFF, 0xFF00, 0xFF0000), Size{64, 64}));
    wide->Image::copyTo(masked.get(), Point{0, 0}, nullptr, nullptr);
    masked->createPalette(256, &fromGeneric);
    EXPECT_EQ(warningsWith(warnings, "Performance issue: unoptimized generatePalette()"), 1);
    EXPECT_EQ(fromWide.colors(), fromRgb.colors());
    EXPECT_EQ(fromWide.colors(), fromGeneric.colors());
}

TEST(Quantize, PaletteFromSeveralImages) {
    WarningCapture warnings;
    RefPtr<Image32> first = imageOf({Color::red, Color::white});
    RefPtr<Image24> second(Image24::create(Size{2, 1}));
    second->putPixel(Point{0, 0}, Color::blue, nullptr);
    second->putPixel(Point{1, 0}, Color::red, nullptr);
    Quantize q;
    Palette* p = q.generatePaletteFromList({first.get(), nullptr, second.get()}, 8);
    EXPECT_EQ(warningsWith(warnings, "Performance issue: unoptimized generatePalette(), image no: 2"), 1);
    EXPECT_EQ((*p)[0], Color::red);
    EXPECT_EQ((*p)[1], Color::white);
    EXPECT_EQ((*p)[2], Color::blue);
    EXPECT_EQ((*p)[3], Color{});
}

// 32-bit pictures are matched against the colours met without a histogram
// until the count overflows; the histogram is then made up for the pixels
// already met, also those of earlier pictures of a list. The palette must be
// the one the generic road (histogram counted at every pixel) makes.
TEST(Quantize, LateOverflowCountsEveryPixelOnce) {
    // A picture of `distinct` colours, each repeated over `run` pixels in
    // scan order, `offset` moving it into a part of the colour cube of its own.
    auto picture = [](int32_t w, int32_t h, uint32_t distinct, uint32_t run, uint32_t offset) {
        RefPtr<Image32> image(Image32::create(w, h));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t k = (uint32_t(y * w + x) / run) % distinct + offset;
                image->putPixel(Point{x, y}, Color{uint8_t(k * 37), uint8_t(k * 11 + k / 7), uint8_t(k * 3), 255},
                                nullptr);
            }
        return image;
    };
    auto generic = [](Image32* image) {
        RefPtr<Image32Masked> masked(
            Image32Masked::create(PixelFormat(32, 0xFF, 0xFF00, 0xFF0000), image->size()));
        image->Image::copyTo(masked.get(), Point{0, 0}, nullptr, nullptr);
        return masked;
    };
    struct Case {
        const char* name;
        std::vector<std::array<uint32_t, 5>> pictures;  // w, h, distinct colours, run, offset
    };
    const Case cases[] = {
        {"overflow mid-row", {{37, 20, 300, 2, 0}}},
        {"overflow at a row's last pixel", {{16, 20, 256, 1, 0}}},
        {"overflow at a row's first pixel", {{16, 20, 257, 1, 0}}},
        {"no overflow", {{40, 30, 200, 3, 0}}},
        {"second picture overflows", {{30, 10, 150, 1, 0}, {25, 12, 150, 2, 150}}},
        {"third picture overflows at its first pixel", {{20, 5, 100, 1, 0}, {20, 5, 156, 1, 100}, {9, 9, 20, 1, 300}}},
        {"overflowed before the last picture", {{30, 30, 400, 1, 0}, {8, 8, 64, 1, 500}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RefPtr<Image32>> direct;
        std::vector<RefPtr<Image32Masked>> slow;
        std::vector<Image*> directList, slowList;
        for (const auto& [w, h, distinct, run, offset] : c.pictures) {
            direct.push_back(picture(int32_t(w), int32_t(h), distinct, run, offset));
            slow.push_back(generic(direct.back().get()));
            directList.push_back(direct.back().get());
            slowList.push_back(slow.back().get());
        }
        WarningCapture warnings;
        Quantize fast, plain;
        const std::vector<Color> got = fast.generatePaletteFromList(directList, 256)->colors();
        EXPECT_EQ(got, plain.generatePaletteFromList(slowList, 256)->colors());
        // A mixed list: generic pictures after a 32-bit one still see its pixels.
        std::vector<Image*> mixed = directList;
        mixed.back() = slowList.back();
        Quantize mixedQuantize;
        EXPECT_EQ(mixedQuantize.generatePaletteFromList(mixed, 256)->colors(), got);
        EXPECT_EQ(fast.overflow(), plain.overflow());
    }
}

struct Errors {
    double meanPixel;   // mean absolute channel error per pixel
    double meanBlock;   // mean absolute channel error of 8 x 8 block averages
    int maxPixel;
};

Errors measure(Image* source, Image* result) {
    Errors e{0, 0, 0};
    long long pixelSum = 0;
    double blockSum = 0;
    for (int32_t by = 0; by < 64; by += 8) {
        for (int32_t bx = 0; bx < 64; bx += 8) {
            int sums[2][3] = {};
            for (int32_t y = by; y < by + 8; ++y) {
                for (int32_t x = bx; x < bx + 8; ++x) {
                    const Color a = source->pixelAt(Point{x, y});
                    const Color b = result->pixelAt(Point{x, y});
                    const int d[3] = {std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)};
                    for (int i = 0; i < 3; ++i) {
                        pixelSum += d[i];
                        e.maxPixel = std::max(e.maxPixel, d[i]);
                    }
                    sums[0][0] += a.r, sums[0][1] += a.g, sums[0][2] += a.b;
                    sums[1][0] += b.r, sums[1][1] += b.g, sums[1][2] += b.b;
                }
            }
            for (int i = 0; i < 3; ++i) blockSum += std::abs(sums[0][i] - sums[1][i]) / 64.0;
        }
    }
    e.meanPixel = double(pixelSum) / (64.0 * 64.0 * 3.0);
    e.meanBlock = blockSum / (64.0 * 3.0);
    return e;
}

TEST(Quantize, GradientTo256ColoursWithAndWithoutDithering) {
    WarningCapture warnings;
    RefPtr<Image32> source = gradient();
    RefPtr<Image8Pal> plain(source->quantize(false));
    RefPtr<Image8Pal> dithered(source->quantize(true));
    ASSERT_TRUE(plain && dithered);
    EXPECT_EQ(warningsWith(warnings, "findColor"), 0);
    ASSERT_EQ(plain->palette()->count(), 256u);
    ASSERT_EQ(dithered->palette()->count(), 256u);
    EXPECT_EQ(plain->palette()->colors(), dithered->palette()->colors());

    // 4096 colours in 256 boxes: no colour is far from its entry.
    const Errors p = measure(source.get(), plain.get());
    EXPECT_LT(p.meanPixel, 4.5);
    EXPECT_LE(p.maxPixel, 12);

    // Dithering trades per-pixel error for accurate area averages.
    const Errors d = measure(source.get(), dithered.get());
    EXPECT_LT(d.meanBlock, p.meanBlock * 0.6);
    EXPECT_LT(d.meanBlock, 0.4);

    // Generation and conversion are deterministic.
    RefPtr<Image8Pal> again(source->quantize(true));
    EXPECT_EQ(std::memcmp(again->pixels(), dithered->pixels(), 64 * 64), 0);
}


// An Image32 the dither does not recognise as one, so it takes the generic
// road through readPixel and writePixel.
class Opaque32 : public Image32 {
public:
    explicit Opaque32(Size size) : Image32(size) { allocatePixels(size_t(size.width) * size_t(size.height) * 4); }
};

TEST(Quantize, DirectDitherMatchesGenericRoad) {
    // Noise over every channel, a short palette (entries past its count
    // read as black), a clipped, offset copy and a palette so short that
    // the errors carried come near their largest.
    std::mt19937 rng(11);
    RefPtr<Image32> fast(Image32::create(Size{61, 23}));
    RefPtr<Image32> plain(new Opaque32(Size{61, 23}));
    for (int32_t y = 0; y < 23; ++y)
        for (int32_t x = 0; x < 61; ++x) {
            const uint32_t w = rng() | 0xff000000u;
            std::memcpy(fast->row(y) + x * 4, &w, 4);
            std::memcpy(plain->row(y) + x * 4, &w, 4);
        }
    struct Case {
        uint32_t entries;
        Rect source;
        Point at;
    };
    const Case cases[] = {{256, Rect{0, 0, 61, 23}, Point{0, 0}}, {40, Rect{0, 0, 61, 23}, Point{0, 0}},
                          {7, Rect{5, 3, 50, 20}, Point{9, 4}},
                          // Two entries: errors near their bound of a byte.
                          {2, Rect{0, 0, 61, 23}, Point{0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        RefPtr<Palette> palette(new Palette);
        std::vector<Color> colors;
        for (uint32_t i = 0; i < c.entries; ++i) colors.push_back(Color{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 255});
        palette->setColors(colors);
        RefPtr<Image8Pal> a(Image8Pal::create(Size{64, 32}, palette.get()));
        RefPtr<Image8Pal> b(Image8Pal::create(Size{64, 32}, palette.get()));
        ASSERT_TRUE(a && b);
        std::memset(a->row(0), 0, 64 * 32);
        std::memset(b->row(0), 0, 64 * 32);
        fast->ditherTo(a.get(), c.at, &c.source, nullptr);
        plain->ditherTo(b.get(), c.at, &c.source, nullptr);
        for (int32_t y = 0; y < 32; ++y) ASSERT_EQ(std::memcmp(a->row(y), b->row(y), 64), 0) << "row " << y;
    }
}

// Pictures of few colours. Each colour whose entry holds it exactly
// carries no error, so the dither must give every pixel its own entry; a
// colour the lookup cells give to a neighbouring entry starts the error
// arithmetic, which must go on as the generic road's does until the errors
// die out over flat areas.
TEST(Quantize, FewColourPicturesDitherAsTheGenericRoad) {
    constexpr int32_t W = 53, H = 31;
    // A 6 x 6 x 6 cube: 216 colours, none near another.
    auto cube = [](uint32_t i) {
        return Color{uint8_t(i % 6 * 51), uint8_t(i / 6 % 6 * 51), uint8_t(i / 36 % 6 * 51), 255};
    };
    // Blocks of cube colours with alpha noise (which the dither ignores).
    auto blocks = [&](int32_t x, int32_t y) {
        Color c = cube(uint32_t((x / 5) * 7 + (y / 3) * 13) % 216);
        c.a = uint8_t(x * 37 + y * 11);
        return c;
    };
    // Blocks, but a band of rows holds 40 greys one apart, several to a
    // lookup cell, so most go to a neighbour's entry and leave an error;
    // flat rows after it let the errors die out.
    auto band = [&](int32_t x, int32_t y) {
        if (y >= 6 && y < 9) {
            const uint8_t v = uint8_t(100 + (x * 7 + y * 3) % 40);
            return Color{v, v, v, 255};
        }
        if (y >= 9 && y < 20) return Color{102, 153, 51, 255};
        return blocks(x, y);
    };
    struct Case {
        const char* name;
        std::function<Color(int32_t, int32_t)> pixel;
        bool everyPixelExact;
    };
    const Case cases[] = {{"cube blocks", blocks, true}, {"colliding band", band, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefPtr<Image32> fast(Image32::create(Size{W, H}));
        RefPtr<Image32> plain(new Opaque32(Size{W, H}));
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                const uint32_t word = c.pixel(x, y).word();
                std::memcpy(fast->row(y) + x * 4, &word, 4);
                std::memcpy(plain->row(y) + x * 4, &word, 4);
            }
        RefPtr<Image8Pal> a(fast->quantize(true));
        ASSERT_TRUE(a);
        // The generic road into the same palette.
        RefPtr<Image8Pal> b(Image8Pal::create(Size{W, H}, a->palette()));
        ASSERT_TRUE(b);
        {
            LookupScope scope(b->palette());
            plain->ditherTo(b.get(), Point{0, 0}, nullptr, nullptr);
        }
        for (int32_t y = 0; y < H; ++y) ASSERT_EQ(std::memcmp(a->row(y), b->row(y), W), 0) << "row " << y;

        int32_t inexact = 0;
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                const Color want = c.pixel(x, y), got = (*a->palette())[a->row(y)[x]];
                inexact += got.r != want.r || got.g != want.g || got.b != want.b;
            }
        if (c.everyPixelExact)
            EXPECT_EQ(inexact, 0);
        else
            EXPECT_GT(inexact, 0);
        // Rows well after the band are flat or exact again.
        for (int32_t x = 0; x < W; ++x) EXPECT_EQ((*a->palette())[a->row(H - 1)[x]].word() & 0xFFFFFF,
                                                 c.pixel(x, H - 1).word() & 0xFFFFFF) << x;
    }
}

}  // namespace
