// The ZAR image: run encoding, the row walk, decoding, conversion of every
// image kind and the "<zar>" record.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "image_test_util.h"
#include "morvane/image/image_16.h"
#include "morvane/image/image_24.h"
#include "morvane/image/image_32.h"
#include "morvane/image/image_8gray.h"
#include "morvane/image/image_8pal.h"
#include "morvane/image/image_zar.h"
#include "zar_test_util.h"

namespace {

using zar_test::fromRecord;
using zar_test::readInto;
using zar_test::record;
using zar_test::recordOf;
using Bytes = std::vector<uint8_t>;

// An 8-bit grey image of one row holding the given bytes.
RefPtr<Image8Gray> greyRow(const Bytes& values) {
    RefPtr<Image8Gray> image(Image8Gray::create(int32_t(values.size()), 1));
    for (size_t x = 0; x < values.size(); ++x) image->at(int32_t(x), 0) = values[x];
    return image;
}

Bytes runsOf(ImageZAR* z) { return z->runData(); }

TEST(ZarEncode, LongOpaqueRowSplitsAt63) {
    Bytes values(100);
    for (size_t i = 0; i < values.size(); ++i) values[i] = uint8_t(i);
    RefPtr<Image8Gray> grey = greyRow(values);
    RefPtr<ImageZAR> z(new ImageZAR());
    ASSERT_TRUE(z->fromImage(grey.get(), nullptr));
    Bytes want{0xFD};
    want.insert(want.end(), values.begin(), values.begin() + 63);
    want.push_back(0x95);
    want.insert(want.end(), values.begin() + 63, values.end());
    EXPECT_EQ(runsOf(z.get()), want);
    EXPECT_EQ(z->rowOffsets(), (std::vector<uint32_t>{0, 102}));
    EXPECT_EQ(z->format().name, String("zar"));
    EXPECT_EQ(z->format().bitsPerPixel, 0);
    EXPECT_EQ(z->stride(), 0);
}

TEST(ZarEncode, AlphaDecidesTheRunKind) {
    // Alpha 25 is transparent, 26 and 229 translucent, 230 opaque. Index 50
    // is a grey of 50 on the grey ramp, too bright for a shadow.
    RefPtr<Image8Gray> index = greyRow({50, 50, 50, 50, 50, 50});
    RefPtr<Image8Gray> alpha = greyRow({0, 25, 26, 229, 230, 255});
    RefPtr<ImageZAR> z(new ImageZAR());
    ASSERT_TRUE(z->fromImage(index.get(), alpha.get()));
    EXPECT_EQ(runsOf(z.get()), (Bytes{0x08, 0x0A, 50, 26, 50, 229, 0x09, 50, 50}));

    const uint8_t wantAlpha[] = {0, 0, 26, 229, 255, 255};
    PixelAccess access(z.get());
    for (int32_t x = 0; x < 6; ++x) {
        Color c;
        z->readPixel(&c, Point{x, 0});
        EXPECT_EQ(c.a, wantAlpha[x]) << x;
        EXPECT_EQ(c.r, wantAlpha[x] ? 50 : 0) << x;
    }
}

TEST(ZarEncode, ShadowPixels) {
    // A lone shadow pixel: an empty translucent run opens the row.
    {
        RefPtr<Palette> palette(new Palette());
        palette->setColors({Color::white, Color{9, 9, 9, 255}});
        RefPtr<Image8Pal> index(Image8Pal::create(Size{1, 1}, palette.get()));
        index->row(0)[0] = 1;
        RefPtr<Image8Gray> alpha = greyRow({100});
        RefPtr<ImageZAR> z(new ImageZAR());
        ASSERT_TRUE(z->fromImage(index.get(), alpha.get()));
        EXPECT_EQ(runsOf(z.get()), (Bytes{0x02, 0x07, 100}));
        EXPECT_EQ(z->shadowIndex(), 1);
        EXPECT_EQ(z->pixelAt(Point{0, 0}), (Color{9, 9, 9, 100}));
    }
    // A channel of 10 is no shadow colour. The darkest shadow colour wins,
    // the first met on a tie; opaque pixels are never shadows.
    {
        RefPtr<Palette> palette(new Palette());
        palette->setColors({Color{10, 0, 0, 255}, Color{9, 9, 9, 255}, Color{3, 2, 1, 255}, Color{1, 2, 3, 255},
                            Color{0, 0, 0, 255}});
        RefPtr<Image8Pal> index(Image8Pal::create(Size{7, 1}, palette.get()));
        const uint8_t indices[] = {0, 1, 2, 3, 2, 4, 1};
        for (int32_t x = 0; x < 7; ++x) index->row(0)[x] = indices[x];
        RefPtr<Image8Gray> alpha = greyRow({100, 100, 100, 100, 100, 255, 100});
        RefPtr<ImageZAR> z(new ImageZAR());
        ASSERT_TRUE(z->fromImage(index.get(), alpha.get()));
        EXPECT_EQ(runsOf(z.get()), (Bytes{0x06, 0, 100, 0x13, 100, 100, 100, 100, 0x05, 4, 0x07, 100}));
        EXPECT_EQ(z->shadowIndex(), 2);
        // Every shadow pixel reads back in the shadow colour.
        EXPECT_EQ(z->pixelAt(Point{1, 0}), (Color{3, 2, 1, 100}));
        EXPECT_EQ(z->pixelAt(Point{0, 0}), (Color{10, 0, 0, 100}));
    }
    // Without shadow pixels the index stays 0.
    RefPtr<Image8Gray> index = greyRow({200, 200});
    RefPtr<ImageZAR> z(new ImageZAR());
    ASSERT_TRUE(z->fromImage(index.get(), greyRow({100, 100}).get()));
    EXPECT_EQ(z->shadowIndex(), 0);
}

// The runs a row gives, pixel by pixel as the format defines them: kinds by
// alpha (dark translucent colours are shadows), at most 63 to a run, the
// first run's kind from the first alpha alone.
Bytes referenceRuns(const Bytes& indices, const Bytes& alphas, const std::vector<Color>& colors) {
    auto kindOf = [&](size_t x) -> uint32_t {
        const uint8_t a = alphas[x];
        if (a <= 25) return ImageZAR::runTransparent;
        if (a >= 230) return ImageZAR::runOpaque;
        const Color& c = colors[indices[x]];
        return c.r < 10 && c.g < 10 && c.b < 10 ? ImageZAR::runShadow : ImageZAR::runTranslucent;
    };
    Bytes out;
    uint32_t kind = alphas[0] <= 25 ? ImageZAR::runTransparent : alphas[0] >= 230 ? ImageZAR::runOpaque : ImageZAR::runTranslucent;
    uint32_t length = 0;
    size_t runByte = out.size();
    out.push_back(0);
    for (size_t x = 0; x < indices.size(); ++x) {
        const uint32_t k = kindOf(x);
        if (k != kind || length == 63) {
            out[runByte] = uint8_t(length << 2 | kind);
            runByte = out.size();
            out.push_back(0);
            kind = k;
            length = 0;
        }
        if (k == ImageZAR::runOpaque || k == ImageZAR::runTranslucent) out.push_back(indices[x]);
        if (k == ImageZAR::runTranslucent || k == ImageZAR::runShadow) out.push_back(alphas[x]);
        ++length;
    }
    out[runByte] = uint8_t(length << 2 | kind);
    return out;
}

TEST(ZarEncode, RowsMatchAPixelByPixelEncoding) {
    // Stretches of every kind and of random lengths (across 63 and the
    // groups of four the encoder takes at once), alphas at each kind's edge,
    // rows of widths that are no multiple of four; the alphas both in place
    // in 32-bit pixels and as a separate image.
    std::mt19937 rng(31);
    std::vector<Color> colors(256);
    for (uint32_t i = 0; i < 256; ++i) colors[i] = i < 8 ? Color{uint8_t(i), 1, 2, 255} : Color{uint8_t(i), 40, 90, 255};
    RefPtr<Palette> palette(new Palette());
    palette->setColors(colors);
    // Mostly the values on either side of a kind's edge.
    const Bytes edges[3] = {{0, 25, 25}, {26, 229, 26}, {230, 255, 230}};
    for (const int32_t width : {1, 3, 4, 7, 64, 67, 201}) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        const int32_t height = 40;
        RefPtr<Image8Pal> index(Image8Pal::create(Size{width, height}, palette.get()));
        RefPtr<Image8Gray> alpha(Image8Gray::create(width, height));
        RefPtr<Image32> pixels(Image32::create(width, height));
        std::vector<Bytes> wanted;
        for (int32_t y = 0; y < height; ++y) {
            Bytes rowIndex(static_cast<size_t>(width)), rowAlpha(static_cast<size_t>(width));
            for (int32_t x = 0; x < width;) {
                const Bytes& kind = edges[rng() % 3];
                const int32_t longest = rng() % 2 ? 4 : 80;
                const int32_t stretch = std::min<int32_t>(width - x, 1 + int32_t(rng() % uint32_t(longest)));
                for (int32_t i = 0; i < stretch; ++i, ++x) {
                    rowAlpha[size_t(x)] = kind[rng() % 3];
                    rowIndex[size_t(x)] = uint8_t(rng() % 4 == 0 ? rng() % 8 : rng());
                }
            }
            for (int32_t x = 0; x < width; ++x) {
                index->row(y)[x] = rowIndex[size_t(x)];
                alpha->at(x, y) = rowAlpha[size_t(x)];
                const Color& c = colors[rowIndex[size_t(x)]];
                pixels->setWord(x, y, Color{c.b, c.g, c.r, rowAlpha[size_t(x)]}.word());
            }
            wanted.push_back(referenceRuns(rowIndex, rowAlpha, colors));
        }
        RefPtr<ImageZAR> separate(new ImageZAR());
        ASSERT_TRUE(separate->fromImage(index.get(), alpha.get()));
        RefPtr<ImageZAR> inPlace(new ImageZAR());
        ASSERT_TRUE(inPlace->fromImage(index.get(), pixels.get()));
        for (ImageZAR* z : {separate.get(), inPlace.get()})
            for (int32_t y = 0; y < height; ++y) {
                const Bytes& runs = z->runData();
                const Bytes got(runs.begin() + z->rowOffsets()[size_t(y)], runs.begin() + z->rowOffsets()[size_t(y) + 1]);
                EXPECT_EQ(got, wanted[size_t(y)]) << "row " << y << (z == inPlace.get() ? " (alpha in place)" : "");
            }
    }
}

TEST(ZarEncode, Palettes) {
    // Fewer than 256 colours are padded with zero entries.
    RefPtr<Palette> palette(new Palette());
    std::vector<Color> sixteen;
    for (int i = 0; i < 16; ++i) sixteen.push_back(Color{uint8_t(i * 10), 1, 2, 255});
    palette->setColors(sixteen);
    palette->setTint(Vec3(0.5f, 0.5f, 0.5f));
    RefPtr<Image8Pal> index(Image8Pal::create(Size{2, 2}, palette.get()));
    RefPtr<ImageZAR> z(new ImageZAR());
    ASSERT_TRUE(z->fromImage(index.get(), nullptr));
    ASSERT_EQ(z->palette()->count(), 256u);
    EXPECT_EQ((*z->palette())[15], sixteen[15]);
    EXPECT_EQ((*z->palette())[16], Color{});
    EXPECT_EQ((*z->palette())[255], Color{});
    EXPECT_NE(z->palette(), palette.get());
    // Adjustments start at their defaults.
    EXPECT_EQ(z->palette()->tint(), Vec3::white);
    // Only opaque runs without an alpha image.
    for (int32_t y = 0; y < 2; ++y) EXPECT_EQ(z->runData()[z->rowOffsets()[y]], 0x09);

    // No palette colours: the grey ramp.
    RefPtr<ImageZAR> g(new ImageZAR());
    ASSERT_TRUE(g->fromImage(greyRow({7}).get(), nullptr));
    ASSERT_EQ(g->palette()->count(), 256u);
    EXPECT_EQ((*g->palette())[200], (Color{200, 200, 200, 255}));
}

TEST(ZarRows, SkipToColumn) {
    // Opaque 3, an empty translucent run, translucent 2, transparent 4, shadow 2.
    const Bytes runs{0x0D, 1, 2, 3, 0x02, 0x0A, 4, 40, 5, 50, 0x10, 0x0B, 60, 70};
    struct Case {
        int32_t column;
        size_t offset;
        uint32_t type, length;
    };
    const Case cases[] = {
        {0, 1, 1, 3},
        {2, 3, 1, 1},
        // The end of a run: the next run with its full length, here an empty one.
        {3, 5, 2, 0},
        {4, 8, 2, 1},
        {5, 11, 0, 4},
        {8, 11, 0, 1},
        {9, 12, 3, 2},
        {10, 13, 3, 1},
    };
    for (const Case& c : cases) {
        uint32_t type = 99, length = 99;
        const uint8_t* p = ImageZAR::skipToColumn(runs.data(), c.column, &type, &length);
        EXPECT_EQ(size_t(p - runs.data()), c.offset) << c.column;
        EXPECT_EQ(type, c.type) << c.column;
        EXPECT_EQ(length, c.length) << c.column;
    }

    // readPixel steps over the empty run.
    std::vector<Color> palette(256, Color{});
    for (int i = 0; i < 256; ++i) palette[i] = Color{uint8_t(i), uint8_t(i * 2), uint8_t(i * 3), 7};
    RefPtr<ImageZAR> z = fromRecord(record(4, 11, 1, &palette, 9, runs));
    ASSERT_TRUE(z);
    const Color want[] = {{1, 2, 3, 255}, {2, 4, 6, 255},   {3, 6, 9, 255},   {4, 8, 12, 40}, {5, 10, 15, 50}, {},
                          {},             {},               {},               {9, 18, 27, 60}, {9, 18, 27, 70}};
    for (int32_t x = 0; x < 11; ++x) EXPECT_EQ(z->pixelAt(Point{x, 0}), want[x]) << x;
    // Outside the image: transparent.
    EXPECT_EQ(z->pixelAt(Point{11, 0}), Color{});
    Color c;
    EXPECT_EQ(*z->readPixel(&c, Point{-1, 0}), Color{});
    EXPECT_EQ(*z->readPixel(&c, Point{0, 1}), Color{});
}

TEST(ZarRows, RowTableMatchesTheEncoder) {
    RefPtr<Image32> image(Image32::create(70, 5));
    fillPattern(image.get());
    RefPtr<ImageZAR> z(ImageZAR::create(image.get(), false));
    ASSERT_TRUE(z);
    const std::vector<uint32_t> encoded = z->rowOffsets();
    ASSERT_EQ(encoded.size(), 6u);
    z->buildRowTable();
    EXPECT_EQ(z->rowOffsets(), encoded);
    EXPECT_EQ(encoded.back(), z->runData().size());
}

// Converts the image and reads every pixel back; the straight colours must
// survive and alpha be classed as the encoder classes it.
void expectRoundTrip(Image* source, ImageZAR* z, const std::function<Color(int32_t, int32_t, Color)>& expected) {
    ASSERT_TRUE(z);
    ASSERT_EQ(z->width(), source->width());
    ASSERT_EQ(z->height(), source->height());
    Image32* back = nullptr;
    z->createImage32WithAlpha(Rect{0, 0, z->width(), z->height()}, &back);
    ASSERT_TRUE(back);
    RefPtr<Image32> hold(back);
    for (int32_t y = 0; y < source->height(); ++y)
        for (int32_t x = 0; x < source->width(); ++x) {
            const Color want = expected(x, y, source->pixelAt(Point{x, y}));
            ASSERT_EQ(back->pixelAt(Point{x, y}), want) << x << "," << y;
            ASSERT_EQ(z->pixelAt(Point{x, y}), want) << x << "," << y;
        }
}

// Alpha as the encoder keeps it.
Color classed(int32_t, int32_t, Color c) {
    if (c.a <= 25) return Color{};
    if (c.a >= 230) c.a = 255;
    return c;
}

TEST(ZarConvert, EveryKindRoundTrips) {
    WarningCapture warnings;  // the generic conversions report their slowness
    // 40 distinct colours, so the palette holds each exactly. Their channels
    // are multiples of 16 that 16-bit pixels keep, far enough apart that the
    // nearest-colour cache finds each one; the alpha runs through every class.
    auto colorAt = [](int32_t x, int32_t y) {
        const int32_t i = (x + y * 7) % 40;
        return Color{uint8_t(16 + 32 * ((i * 3) % 8)), uint8_t(32 * (i / 8)), uint8_t(32 * (i % 8)),
                     uint8_t((x * 37 + y * 11) % 256)};
    };
    const Size size{23, 9};

    // 32 bits with alpha, with and without exact alpha (the colours are
    // opaque wherever it matters, so unpremultiplying leaves them alone).
    for (bool exact : {false, true}) {
        RefPtr<Image32> image(Image32::create(size));
        {
            PixelAccess access(image.get());
            for (int32_t y = 0; y < size.height; ++y)
                for (int32_t x = 0; x < size.width; ++x) {
                    Color c = colorAt(x, y);
                    if (exact) c.a = c.a > 127 ? 255 : 0;
                    image->writePixel(Point{x, y}, c);
                }
        }
        RefPtr<ImageZAR> z(ImageZAR::create(image.get(), exact));
        SCOPED_TRACE(exact ? "exact alpha" : "alpha");
        if (exact)
            expectRoundTrip(image.get(), z.get(),
                            [&](int32_t x, int32_t y, Color c) { return colorAt(x, y).a > 127 ? c : Color{}; });
        else
            expectRoundTrip(image.get(), z.get(), classed);
    }

    // Images without alpha come back opaque.
    auto opaque = [](Color c) {
        c.a = 255;
        return c;
    };
    auto opaqueAt = [&](int32_t, int32_t, Color c) { return opaque(c); };
    RefPtr<Palette> palette(new Palette());
    std::vector<Color> colors;
    for (int i = 0; i < 40; ++i) colors.push_back(opaque(colorAt(i, 0)));
    palette->setColors(colors);
    const std::vector<std::pair<const char*, std::function<Image*()>>> kinds = {
        {"Image24", [&] { return Image24::create(size); }},
        {"Image16 565", [&] { return Image16::create(PixelFormat::format565(), size); }},
        {"Image16 555", [&] { return Image16::create(PixelFormat::format555(), size); }},
        {"Image8Gray", [&] { return Image8Gray::create(size); }},
        {"Image8Pal", [&] { return Image8Pal::create(size, palette.get()); }},
        {"Image32Masked", [&] { return Image32Masked::create(PixelFormat(32, 0xFF, 0xFF00, 0xFF0000), size); }},
    };
    for (const auto& [name, make] : kinds) {
        SCOPED_TRACE(name);
        RefPtr<Image> image(make());
        ASSERT_TRUE(image);
        {
            LookupScope scope(image->palette());
            PixelAccess access(image.get());
            for (int32_t y = 0; y < size.height; ++y)
                for (int32_t x = 0; x < size.width; ++x) image->writePixel(Point{x, y}, colorAt(x, y));
        }
        RefPtr<ImageZAR> z(ImageZAR::create(image.get(), false));
        expectRoundTrip(image.get(), z.get(), opaqueAt);
    }

    // A separate alpha image, also one that is not 8 bits.
    RefPtr<Image24> rgb(Image24::create(size));
    RefPtr<Image24> mask(Image24::create(size));
    {
        PixelAccess a(rgb.get()), b(mask.get());
        for (int32_t y = 0; y < size.height; ++y)
            for (int32_t x = 0; x < size.width; ++x) {
                rgb->writePixel(Point{x, y}, colorAt(x, y));
                const uint8_t v = colorAt(x, y).a;
                mask->writePixel(Point{x, y}, Color{v, v, v, 255});
            }
    }
    RefPtr<ImageZAR> z(ImageZAR::create(rgb.get(), mask.get(), false));
    expectRoundTrip(rgb.get(), z.get(), [&](int32_t x, int32_t y, Color c) {
        c.a = colorAt(x, y).a;
        return classed(x, y, c);
    });

    // Drawn back through copyTo, an opaque image reproduces itself.
    RefPtr<Image32> opaqueImage(Image32::create(size));
    {
        PixelAccess access(opaqueImage.get());
        for (int32_t y = 0; y < size.height; ++y)
            for (int32_t x = 0; x < size.width; ++x) opaqueImage->writePixel(Point{x, y}, opaque(colorAt(x, y)));
    }
    RefPtr<ImageZAR> oz(ImageZAR::create(opaqueImage.get(), false));
    ASSERT_TRUE(oz);
    zar_test::BlitStateGuard guard;
    RefPtr<Image> copy(oz->duplicate());
    ASSERT_TRUE(copy);
    for (int32_t y = 0; y < size.height; ++y)
        for (int32_t x = 0; x < size.width; ++x)
            ASSERT_EQ(copy->pixelAt(Point{x, y}), opaqueImage->pixelAt(Point{x, y})) << x << "," << y;
}

TEST(ZarConvert, ManyColoursStayClose) {
    // A gradient of 1024 colours goes through the median cut: the picture
    // keeps its shape within the quantiser's error, its alpha exactly.
    RefPtr<Image32> image(Image32::create(32, 32));
    {
        PixelAccess access(image.get());
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 32; ++x)
                image->writePixel(Point{x, y}, Color{uint8_t(x * 8), uint8_t(y * 8), 128, uint8_t(x < 16 ? 255 : 100)});
    }
    RefPtr<ImageZAR> z(ImageZAR::create(image.get(), false));
    ASSERT_TRUE(z);
    int64_t error = 0;
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            const Color a = image->pixelAt(Point{x, y}), b = z->pixelAt(Point{x, y});
            EXPECT_EQ(b.a, a.a);
            error += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
        }
    EXPECT_LT(error / (32 * 32 * 3), 8);
}

TEST(ZarConvert, AlphaReadInPlaceMatchesAnAlphaImage) {
    // A plain 32-bit picture is encoded with its alpha bytes read in place;
    // the runs must be those of the road through a separate alpha image:
    // many colours (dithered), every run kind, shadows, runs past 63.
    RefPtr<Image32> image(Image32::create(150, 40));
    {
        PixelAccess access(image.get());
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 150; ++x) {
                const uint8_t a = x < 70 ? 255 : uint8_t((x * 13 + y * 7) % 256);
                const bool dark = (x + y) % 9 == 0;
                image->writePixel(Point{x, y}, dark ? Color{2, 3, 1, a} : Color{uint8_t(x), uint8_t(y * 6), uint8_t(x ^ y), a});
            }
    }
    RefPtr<ImageZAR> inPlace(ImageZAR::create(image.get(), false));
    RefPtr<Image8Gray> alpha(image->createAlpha());
    RefPtr<ImageZAR> separate(ImageZAR::create(image.get(), alpha.get(), false));
    ASSERT_TRUE(inPlace);
    ASSERT_TRUE(separate);
    EXPECT_EQ(runsOf(inPlace.get()), runsOf(separate.get()));
    EXPECT_EQ(inPlace->rowOffsets(), separate->rowOffsets());
    EXPECT_EQ(inPlace->shadowIndex(), separate->shadowIndex());
    EXPECT_EQ(inPlace->palette()->colors(), separate->palette()->colors());
}

// An 8-bit image whose pixels cannot be reached, as a lost surface.
class LockedGrey : public Image8Gray {
public:
    static LockedGrey* make(int32_t w, int32_t h) {
        auto* image = new LockedGrey(Size{w, h});
        image->allocatePixels(size_t(w) * size_t(h));
        return image;
    }
    bool lock() override { return false; }

private:
    explicit LockedGrey(Size s) : Image8Gray(s) {}
};

TEST(ZarConvert, FailuresGiveNull) {
    RefPtr<Image32> image(Image32::create(4, 4));
    RefPtr<Image8Gray> small(Image8Gray::create(3, 4));
    EXPECT_FALSE(ImageZAR::create(image.get(), small.get(), false));
    EXPECT_FALSE(ImageZAR::create(nullptr, false));
    RefPtr<Image32> empty(Image32::create(0, 0));
    ASSERT_TRUE(empty);
    EXPECT_FALSE(ImageZAR::create(empty.get(), false));
    RefPtr<LockedGrey> locked(LockedGrey::make(2, 2));
    EXPECT_FALSE(ImageZAR::create(locked.get(), false));

    // The converting operations leave a 0 x 0 image behind on failure.
    RefPtr<ImageZAR> z(ImageZAR::create(image.get(), false));
    ASSERT_TRUE(z);
    EXPECT_FALSE(z->convertFrom(image.get(), small.get(), false));
    EXPECT_EQ(z->size(), (Size{0, 0}));
    EXPECT_TRUE(z->runData().empty());
    EXPECT_FALSE(z->fromImage(image.get(), nullptr));
}

TEST(ZarConvert, AreasAndPalettedSplit) {
    std::vector<Color> palette(256);
    for (int i = 0; i < 256; ++i) palette[i] = Color{uint8_t(i), 0, uint8_t(255 - i), 255};
    // Row 0: opaque 1,2 | translucent (3, 90) | shadow 40 ; row 1: transparent 2 | opaque 4 5
    const Bytes runs{0x09, 1, 2, 0x06, 3, 90, 0x07, 40, 0x08, 0x09, 4, 5};
    RefPtr<ImageZAR> z = fromRecord(record(4, 4, 2, &palette, 7, runs));
    ASSERT_TRUE(z);

    // An area reaching past the image: the outside is transparent.
    Image32* out = nullptr;
    z->createImage32WithAlpha(Rect{1, -1, 6, 2}, &out);
    ASSERT_TRUE(out);
    RefPtr<Image32> area(out);
    ASSERT_EQ(area->size(), (Size{5, 3}));
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(area->pixelAt(Point{x, 0}), Color{}) << x;
    EXPECT_EQ(area->pixelAt(Point{0, 1}), (Color{2, 0, 253, 255}));
    EXPECT_EQ(area->pixelAt(Point{1, 1}), (Color{3, 0, 252, 90}));
    EXPECT_EQ(area->pixelAt(Point{2, 1}), (Color{7, 0, 248, 40}));
    EXPECT_EQ(area->pixelAt(Point{3, 1}), Color{});
    EXPECT_EQ(area->pixelAt(Point{0, 2}), Color{});
    EXPECT_EQ(area->pixelAt(Point{1, 2}), (Color{4, 0, 251, 255}));

    Image8Pal* indices = nullptr;
    Image8Gray* alpha = nullptr;
    z->copyToPaletted(Rect{0, 0, 4, 2}, &indices, &alpha);
    ASSERT_TRUE(indices && alpha);
    RefPtr<Image8Pal> holdIndices(indices);
    RefPtr<Image8Gray> holdAlpha(alpha);
    const uint8_t wantIndex[2][4] = {{1, 2, 3, 7}, {0, 0, 4, 5}};
    const uint8_t wantAlpha[2][4] = {{255, 255, 90, 40}, {0, 0, 255, 255}};
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            EXPECT_EQ(indices->at(x, y), wantIndex[y][x]) << x << "," << y;
            EXPECT_EQ(alpha->at(x, y), wantAlpha[y][x]) << x << "," << y;
        }
    EXPECT_EQ(indices->palette()->colors(), z->palette()->colors());
    EXPECT_NE(indices->palette(), z->palette());
}

TEST(ZarRecord, HeaderAndByteForByteRoundTrip) {
    std::vector<Color> palette(256);
    for (int i = 0; i < 256; ++i) palette[i] = Color{uint8_t(i), uint8_t(i ^ 0x55), uint8_t(i * 3), uint8_t(i)};
    const Bytes runs{0x09, 1, 2, 0x06, 3, 90, 0x07, 40, 0x08, 0x09, 4, 5};
    const std::string bytes = record(4, 4, 2, &palette, 7, runs);
    EXPECT_EQ(bytes.substr(0, 8), std::string("<zar>\0" "4\0", 8));
    RefPtr<ImageZAR> z = fromRecord(bytes);
    ASSERT_TRUE(z);
    EXPECT_EQ(z->size(), (Size{4, 2}));
    EXPECT_EQ(z->shadowIndex(), 7);
    EXPECT_EQ(z->runData(), runs);
    EXPECT_TRUE(z->rowOffsets().empty());
    EXPECT_EQ(z->format().name, String("zar"));
    bool ok = false;
    EXPECT_EQ(recordOf(z.get(), &ok), bytes);
    EXPECT_TRUE(ok);

    // An encoded image survives a write and a read unchanged.
    RefPtr<Image32> image(Image32::create(9, 5));
    fillPattern(image.get());
    RefPtr<ImageZAR> encoded(ImageZAR::create(image.get(), false));
    ASSERT_TRUE(encoded);
    const std::string once = recordOf(encoded.get());
    RefPtr<ImageZAR> again = fromRecord(once);
    ASSERT_TRUE(again);
    EXPECT_EQ(recordOf(again.get()), once);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 9; ++x) EXPECT_EQ(again->pixelAt(Point{x, y}), encoded->pixelAt(Point{x, y}));

    // A file that cannot tell its size reads the same.
    RefPtr<ImageZAR> unsized = fromRecord(bytes, false);
    ASSERT_TRUE(unsized);
    EXPECT_EQ(recordOf(unsized.get()), bytes);
}

TEST(ZarRecord, Versions) {
    std::vector<Color> palette(3, Color{1, 2, 3, 4});
    const Bytes runs{0x05, 2};
    for (int32_t version : {2, 3}) {
        // No shadow byte: the image reads with shadowIndex 0 and is
        // written back as version 4 with the byte.
        RefPtr<ImageZAR> z = fromRecord(record(version, 1, 1, &palette, 0, runs));
        ASSERT_TRUE(z) << version;
        EXPECT_EQ(z->shadowIndex(), 0);
        EXPECT_EQ(z->pixelAt(Point{0, 0}), (Color{1, 2, 3, 255}));
        EXPECT_EQ(recordOf(z.get()), record(4, 1, 1, &palette, 0, runs));
    }
    for (int32_t version : {0, 1, 5, 10}) {
        WarningCapture warnings;
        RefPtr<ImageZAR> z = fromRecord(record(4, 2, 1, &palette, 0, Bytes{0x09, 0, 0}));
        ASSERT_TRUE(z);
        EXPECT_FALSE(readInto(z.get(), record(version, 1, 1, &palette, 0, runs))) << version;
        EXPECT_EQ(warningsWith(warnings, "warning: Unknown zar file type"), 1) << version;
        // The image keeps what it held.
        EXPECT_EQ(z->size(), (Size{2, 1}));
    }
    WarningCapture warnings;
    std::string wrongTag = record(4, 1, 1, &palette, 0, runs);
    wrongTag[1] = 'Z';
    EXPECT_FALSE(fromRecord(wrongTag));
    EXPECT_EQ(warningsWith(warnings, "Unknown zar file type"), 1);
}

TEST(ZarRecord, WithoutPalette) {
    // hasPalette 0: no palette bytes and no shadow byte; the palette is empty
    // and an opaque pixel reads as transparent black.
    const std::string bytes = record(4, 2, 1, nullptr, 0, Bytes{0x09, 5, 6});
    EXPECT_EQ(bytes.size(), 8u + 8 + 1 + 4 + 3);
    RefPtr<ImageZAR> z = fromRecord(bytes);
    ASSERT_TRUE(z);
    ASSERT_TRUE(z->palette());
    EXPECT_EQ(z->palette()->count(), 0u);
    EXPECT_EQ(z->pixelAt(Point{0, 0}), Color{});

    zar_test::BlitStateGuard guard;
    RefPtr<Image32> target(Image32::create(2, 1));
    fillSolid(target.get(), Color{9, 9, 9, 9});
    z->copyTo(target.get(), Point{0, 0}, nullptr, nullptr);
    EXPECT_EQ(target->pixelAt(Point{0, 0}), (Color{9, 9, 9, 9}));
}

TEST(ZarRecord, Sizes) {
    std::vector<Color> palette(2, Color{});
    for (auto [w, h] : {std::pair{0, 1}, {1, 0}, {-5, 3}, {3, -1}, {40000, 1}}) {
        WarningCapture warnings;
        EXPECT_FALSE(fromRecord(record(4, w, h, &palette, 0, Bytes{0x04})));
        EXPECT_EQ(warningsWith(warnings, "warning: Incorrect image size"), 1) << w << "x" << h;
    }
    // Writing an empty image stops after the header and the sizes.
    WarningCapture warnings;
    RefPtr<ImageZAR> empty(new ImageZAR());
    bool ok = true;
    const std::string bytes = recordOf(empty.get(), &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(bytes, std::string("<zar>\0" "4\0\0\0\0\0\0\0\0\0", 16));
    EXPECT_EQ(warningsWith(warnings, "warning: Incorrect image size"), 1);
}

TEST(ZarRecord, MemoryUsage) {
    std::vector<Color> palette(256);
    RefPtr<ImageZAR> z = fromRecord(record(4, 1, 1, &palette, 0, Bytes(5000, 0)));
    ASSERT_TRUE(z);
    EXPECT_EQ(z->memoryUsage(), 5000u + 16 + 1024 + PixelFormat().memoryUsage() + sizeof(Palette));
    EXPECT_EQ(ImageZAR().memoryUsage(), 16u + PixelFormat().memoryUsage());
}

TEST(ZarRecord, Lists) {
    std::vector<Color> palette(4, Color{1, 1, 1, 1});
    std::vector<ImageZAR*> list{fromRecord(record(4, 1, 1, &palette, 0, Bytes{0x05, 1})).detach(),
                                fromRecord(record(4, 2, 1, &palette, 2, Bytes{0x08})).detach()};
    auto* file = new StringFile();
    {
        BOStream out(file, Stream::Attach::share);
        ImageZAR::writeList(out, list);
        EXPECT_FALSE(out.fail());
    }
    const std::string bytes(file->str().data(), file->str().length());
    file->release();

    // Into a longer list: the extra entry goes; into an empty one: new images.
    for (size_t start : {3u, 0u}) {
        std::vector<ImageZAR*> read;
        for (size_t i = 0; i < start; ++i) read.push_back(new ImageZAR());
        auto* ram = new RamFile();
        ram->open(bytes.data(), int32_t(bytes.size()));
        BIStream in(ram, Stream::Attach::adopt);
        ImageZAR::readList(in, read);
        EXPECT_FALSE(in.fail());
        ASSERT_EQ(read.size(), 2u);
        for (size_t i = 0; i < 2; ++i) EXPECT_EQ(recordOf(read[i]), recordOf(list[i]));
        for (ImageZAR* z : read) z->release();
    }

    // A count the data cannot hold fails without growing the list.
    std::string huge;
    zar_test::putU32(huge, 0xFFFFFFFFu);
    huge += bytes.substr(4);
    std::vector<ImageZAR*> read;
    auto* ram = new RamFile();
    ram->open(huge.data(), int32_t(huge.size()));
    BIStream in(ram, Stream::Attach::adopt);
    ImageZAR::readList(in, read);
    EXPECT_TRUE(in.fail());
    EXPECT_TRUE(read.empty());
    for (ImageZAR* z : list) z->release();
}

}  // namespace
