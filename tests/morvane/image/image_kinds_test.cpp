// Pixel layouts of the image kinds, their row-wise operations and the
// conversions between kinds.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "image_test_util.h"
#include "morvane/image/image_16.h"
#include "morvane/image/image_24.h"
#include "morvane/image/image_32.h"
#include "morvane/image/image_8gray.h"
#include "morvane/image/image_8pal.h"

namespace {

// Four entries at indices 0 to 3. Entries 2 and 3 share the same red and differ only in alpha,
// which lets tests see whether a search looks at alpha, and indices from 4 up have no entry.
RefPtr<Palette> smallPalette() {
    RefPtr<Palette> p(new Palette);
    p->setColors({Color::black, Color::white, Color::red, Color{0, 0, 255, 128}});
    return p;
}

// Writes one colour into each kind of image and checks what reads back, which shows what the
// layout loses: alpha, low bits, hue or everything but the nearest palette entry.
TEST(ImageKinds, PixelWritesAndReads) {
    WarningCapture warnings;
    RefPtr<Palette> palette = smallPalette();
    struct Case {
        const char* name;
        std::function<Image*()> make;
        Color written;
        Color read;
        int bits;
    };
    // Color lists blue, green, red, alpha, so this is blue 1, green 2, red 3. Four different
    // values expose swapped channels.
    const Color c{1, 2, 3, 4};
    // 5-bit channels read back with their low three bits clear, so 255 becomes 248, and a 6-bit
    // green becomes 252. Pure red gives grey 255 * 54 >> 8 = 53, and white stays 255 because the
    // weights add up to 256. The last case writes exactly entry 3 of the palette but reads entry
    // 2, so the search ignores alpha and the earlier of two equal matches wins.
    const Case cases[] = {
        {"Image32", [] { return Image32::create(3, 2); }, c, c, 32},
        {"Image32 opaque", [] { return Image32::create(3, 2); }, Color::white, Color::white, 32},
        {"Image32Masked", [] { return Image32Masked::create(PixelFormat::format32(), Size{3, 2}); }, c,
         Color{1, 2, 3, 255}, 32},
        {"Image32Masked swapped", [] { return Image32Masked::create(PixelFormat(32, 0xFF, 0xFF00, 0xFF0000), Size{3, 2}); },
         Color{10, 20, 30, 40}, Color{10, 20, 30, 255}, 32},
        {"Image24", [] { return Image24::create(Size{3, 2}); }, c, Color{1, 2, 3, 255}, 24},
        {"Image24 white", [] { return Image24::create(Size{3, 2}); }, Color::white, Color::white, 24},
        {"Image16 565 white", [] { return Image16::create(PixelFormat::format565(), Size{3, 2}); }, Color::white,
         Color{248, 252, 248, 255}, 16},
        {"Image16 565 exact", [] { return Image16::create(PixelFormat::format565(), Size{3, 2}); }, Color{8, 4, 248, 0},
         Color{8, 4, 248, 255}, 16},
        {"Image16 555 white", [] { return Image16::create(PixelFormat::format555(), Size{3, 2}); }, Color::white,
         Color{248, 248, 248, 255}, 16},
        // Grey levels by (green 183 + red 54 + blue 19) >> 8.
        {"Image8Gray red", [] { return Image8Gray::create(3, 2); }, Color::red, Color{53, 53, 53, 255}, 8},
        {"Image8Gray green", [] { return Image8Gray::create(3, 2); }, Color::green, Color{182, 182, 182, 255}, 8},
        {"Image8Gray blue", [] { return Image8Gray::create(3, 2); }, Color::blue, Color{18, 18, 18, 255}, 8},
        {"Image8Gray white", [] { return Image8Gray::create(3, 2); }, Color::white, Color::white, 8},
        {"Image8Pal nearest", [&] { return Image8Pal::create(Size{3, 2}, palette.get()); }, Color{10, 10, 240, 255},
         Color::red, 8},
        // Reads return the entry with its own alpha.
        {"Image8Pal alpha", [&] { return Image8Pal::create(Size{3, 2}, palette.get()); }, Color{0, 0, 255, 128},
         Color::red, 8},
    };
    for (const Case& k : cases) {
        RefPtr<Image> image(k.make());
        ASSERT_TRUE(image) << k.name;
        EXPECT_EQ(image->format().bitsPerPixel, k.bits) << k.name;
        // Rows are three pixels wide and carry no padding: 24 bits give a stride of 9, not 12.
        EXPECT_EQ(image->stride(), k.bits / 8 * 3) << k.name;
        EXPECT_EQ(image->className(), "Image") << k.name;
        image->putPixel(Point{2, 1}, k.written, nullptr);
        EXPECT_EQ(image->pixelAt(Point{2, 1}), k.read) << k.name;
        // The neighbour stays untouched.
        Color before;
        image->getPixel(&before, Point{1, 1}, nullptr);
        image->putPixel(Point{2, 1}, k.written, nullptr);
        EXPECT_EQ(image->pixelAt(Point{1, 1}), before) << k.name;
    }
}

// Checks the memory itself rather than what getPixel makes of it, since code working on whole rows
// depends on the byte order.
TEST(ImageKinds, StoredBytes) {
    RefPtr<Image32Masked> masked(Image32Masked::create(PixelFormat::format32(), Size{2, 1}));
    masked->putPixel(Point{1, 0}, Color{1, 2, 3, 4}, nullptr);
    uint32_t w;
    // Pixel 1 begins at byte 4. Copying with memcpy reads the word without assumptions about
    // alignment or aliasing.
    std::memcpy(&w, masked->pixels() + 4, 4);
    // Blue is in the lowest byte, then green, then red. The top byte stays 0 although alpha 4 was
    // written, because this kind stores no alpha.
    EXPECT_EQ(w, 0x00030201u);

    RefPtr<Image24> rgb(Image24::create(Size{2, 1}));
    rgb->putPixel(Point{1, 0}, Color{1, 2, 3, 4}, nullptr);
    // At 3 bytes a pixel, pixel 1 occupies bytes 3 to 5, blue first and red last.
    EXPECT_EQ(rgb->pixels()[3], 1);
    EXPECT_EQ(rgb->pixels()[5], 3);
    EXPECT_EQ(rgb->pixels()[6], 0);  // the spare byte after the last pixel

    RefPtr<Image16> hi(Image16::create(PixelFormat::format565(), Size{2, 1}));
    hi->putPixel(Point{1, 0}, Color::red, nullptr);
    // Red 255 keeps its top five bits, 31, and shifted up by 11 they give 0xF800.
    EXPECT_EQ(hi->word(1, 0), 0xF800);
}

// The create functions report bad arguments by returning null with a warning, so callers have to
// check the result.
TEST(ImageKinds, CreateChecksFormatAndSize) {
    WarningCapture warnings;
    EXPECT_EQ(Image16::create(PixelFormat::format32(), Size{2, 2}), nullptr);
    EXPECT_EQ(Image32Masked::create(PixelFormat::format565(), Size{2, 2}), nullptr);
    EXPECT_EQ(warningsWith(warnings, "needs a"), 2);

    warnings.clear();
    // Negative width, negative height, one past the largest dimension, and a square of 400 million
    // pixels, which is refused even at one byte a pixel.
    const Size bad[] = {{-1, 4}, {4, -1}, {Image::maxDimension + 1, 1}, {20000, 20000}};
    for (const Size& s : bad) {
        EXPECT_EQ(Image32::create(s), nullptr) << s.width << "x" << s.height;
        EXPECT_EQ(Image8Gray::create(s), nullptr);
    }
    // Four sizes tried with two kinds give eight warnings. The first comes from the Image32 call
    // for -1 x 4, as checked next.
    EXPECT_EQ(warningsWith(warnings, "Image: bad size"), 8);
    EXPECT_EQ(warnings.all()[0].find("Image: bad size -1 x 4") != std::string::npos, true);

    // Empty images are valid.
    RefPtr<Image32> empty(Image32::create(0, 0));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), (Size{0, 0}));
}

// A compatible image has the class and channel masks of its source but the size asked for. Copies
// between the two can then move rows unchanged.
TEST(ImageKinds, CreateCompatibleKeepsKindAndFormat) {
    WarningCapture warnings;
    RefPtr<Image16> i555(Image16::create(PixelFormat::format555(), Size{2, 2}));
    RefPtr<Image> c555(i555->createCompatible(Size{5, 3}));
    ASSERT_TRUE(c555);
    EXPECT_NE(dynamic_cast<Image16*>(c555.get()), nullptr);
    // 0x7C00 is the red mask of the 555 layout. A fallback to 565 would show 0xF800 here.
    EXPECT_EQ(c555->format().redMask, 0x7C00u);
    EXPECT_EQ(c555->size(), (Size{5, 3}));

    RefPtr<Image32Masked> masked(Image32Masked::create(PixelFormat(32, 0xFF, 0xFF00, 0xFF0000), Size{1, 1}));
    RefPtr<Image> cm(masked->createCompatible(Size{1, 1}));
    EXPECT_EQ(cm->format().redMask, 0xFFu);
    // A masked image must not turn into an Image32, which would treat the unused byte as alpha and
    // expect its own channel order.
    EXPECT_EQ(dynamic_cast<Image32*>(cm.get()), nullptr);

    // The temporary RefPtr frees the source image at the end of this statement, so the new image
    // must not depend on it.
    RefPtr<Image> c24(RefPtr<Image24>(Image24::create(Size{1, 1}))->createCompatible(Size{2, 2}));
    EXPECT_NE(dynamic_cast<Image24*>(c24.get()), nullptr);
    RefPtr<Image> cg(RefPtr<Image8Gray>(Image8Gray::create(1, 1))->createCompatible(Size{2, 2}));
    EXPECT_NE(dynamic_cast<Image8Gray*>(cg.get()), nullptr);
    RefPtr<Image> c32(RefPtr<Image32>(Image32::create(1, 1))->createCompatible(Size{2, 2}));
    EXPECT_NE(dynamic_cast<Image32*>(c32.get()), nullptr);
    EXPECT_EQ(warningsWith(warnings, "Performance issue"), 0);
}

// The compatible image gets a palette of its own, filled up to 256 entries, so that changing one
// image's colours does not alter the other's.
TEST(ImageKinds, PalettedCompatibleGetsA256EntryCopy) {
    RefPtr<Palette> palette(new Palette);
    std::vector<Color> sixteen;
    for (int i = 0; i < 16; ++i) sixteen.push_back(Color{uint8_t(i * 16), 0, 0, 255});
    palette->setColors(sixteen);
    // A tint other than the default is needed to show that the copy starts out white again and
    // does not inherit it.
    palette->setTint(Vec3::grey);
    RefPtr<Image8Pal> image(Image8Pal::create(Size{2, 2}, palette.get()));
    // One reference belongs to the local RefPtr and one to the image, so create() shares the
    // palette it is given instead of copying it.
    EXPECT_EQ(palette->refCount(), 2);
    RefPtr<Image> copy(image->createCompatible(Size{4, 4}));
    ASSERT_TRUE(copy);
    Palette* p = copy->palette();
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p, palette.get());
    ASSERT_EQ(p->count(), 256u);
    EXPECT_EQ((*p)[15], sixteen[15]);
    for (uint32_t i = 16; i < 256; ++i) EXPECT_EQ((*p)[i], Color{}) << i;
    EXPECT_EQ(p->tint(), Vec3::white);
}

TEST(ImageKinds, PalettedReadOfIndexWithoutEntry) {
    RefPtr<Palette> palette = smallPalette();
    RefPtr<Image8Pal> image(Image8Pal::create(Size{1, 1}, palette.get()));
    // The index is stored directly because putPixel would search the palette and could only choose
    // an existing entry. 200 lies beyond the four entries, and the read must give a default colour
    // instead of reaching past them.
    image->pixels()[0] = 200;
    EXPECT_EQ(image->pixelAt(Point{0, 0}), Color{});
}

TEST(ImageKinds, Image32FilledRectFillsAndBlends) {
    RefPtr<Image32> image(Image32::create(4, 4));
    fillSolid(image.get(), Color{100, 100, 100, 255});
    WarningCapture warnings;
    // Right and bottom are exclusive, so this covers columns and rows 1 and 2 and leaves pixel 3,
    // 3 alone.
    image->rect(Rect{1, 1, 3, 3}, Color{200, 0, 50, 255}, true, nullptr);
    EXPECT_EQ(image->pixelAt(Point{1, 1}), (Color{200, 0, 50, 255}));
    EXPECT_EQ(image->pixelAt(Point{2, 2}), (Color{200, 0, 50, 255}));
    EXPECT_EQ(image->pixelAt(Point{3, 3}), (Color{100, 100, 100, 255}));
    // (new * a + old * (255 - a)) >> 8, alpha 255.
    image->rect(Rect{0, 0, 1, 4}, Color{200, 0, 50, 128}, true, nullptr);
    // For blue, (200 * 128 + 100 * 127) >> 8 = 38300 >> 8 = 149. Green gives 12700 >> 8 = 49 and
    // red 19100 >> 8 = 74.
    EXPECT_EQ(image->pixelAt(Point{0, 2}), (Color{149, 49, 74, 255}));
    EXPECT_EQ(warningsWith(warnings, "Performance"), 0);
}

TEST(ImageKinds, Image16FilledRectFillsAndBlends) {
    RefPtr<Image16> image(Image16::create(PixelFormat::format565(), Size{4, 4}));
    image->rect(Rect{0, 0, 4, 4}, Color::white, true, nullptr);
    EXPECT_EQ(image->word(3, 3), 0xFFFF);
    // Unpacked white is 248/252/248; blending toward black at alpha 128.
    image->rect(Rect{0, 0, 2, 2}, Color{0, 0, 0, 128}, true, nullptr);
    // Blue and red: 248 * 127 >> 8 = 123, which packing into five bits cuts to 120. Green: 252 *
    // 127 >> 8 = 125, cut to 124 by its six bits.
    EXPECT_EQ(image->pixelAt(Point{1, 1}), (Color{120, 124, 120, 255}));
    EXPECT_EQ(image->pixelAt(Point{2, 2}), (Color{248, 252, 248, 255}));
}

// Runs one patterned image through the conversions in turn. Later steps use earlier results, such
// as the 16-bit image that is widened again, so the order of the blocks matters.
TEST(ImageKinds, ConversionsBetweenKinds) {
    WarningCapture warnings;
    RefPtr<Image32> source(Image32::create(4, 3));
    fillPattern(source.get());

    // To 16 bits: the generic copy packs each pixel.
    RefPtr<Image16> hi(Image16::create(PixelFormat::format565(), Size{4, 3}));
    // The counter is shared by all images and stops at 100, after which the generic copy no longer
    // warns. Its value before the copy therefore decides whether a warning is expected, whatever
    // tests ran earlier.
    const int32_t before = Image::genericCopyWarnings();
    source->copyTo(hi.get(), Point{0, 0}, nullptr, nullptr);
    EXPECT_EQ(warningsWith(warnings, "unoptimized copyTo(4 x 3)"), before < 100 ? 1 : 0);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            const Color c = patternColor(x, y);
            // The pattern's low bits are lost in packing, three for blue and red and two for
            // green, and alpha reads as 255.
            EXPECT_EQ(hi->pixelAt(Point{x, y}),
                      (Color{uint8_t(c.b & 0xF8), uint8_t(c.g & 0xFC), uint8_t(c.r & 0xF8), 255}));
        }

    // 32 -> 24 -> 32 keeps the colour and makes it opaque.
    RefPtr<Image24> rgb(Image24::create(Size{4, 3}));
    source->copyTo(rgb.get(), Point{0, 0}, nullptr, nullptr);
    RefPtr<Image32> back(Image32::create(4, 3));
    rgb->copyTo(back.get(), Point{0, 0}, nullptr, nullptr);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            Color c = patternColor(x, y);
            c.a = 255;
            EXPECT_EQ(back->pixelAt(Point{x, y}), c);
        }

    // 32 -> grey, by the grey formula.
    RefPtr<Image8Gray> grey(source->createGrayscale());
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->at(3, 2), patternColor(3, 2).greyLevel());

    // 16 -> 32: the unpacked channels.
    RefPtr<Image32> widened(Image32::create(4, 3));
    hi->copyTo(widened.get(), Point{0, 0}, nullptr, nullptr);
    // Widening takes the channels as the 16-bit image reads them, so white would arrive as 248,
    // 252, 248 and not be stretched back to 255.
    EXPECT_EQ(widened->pixelAt(Point{1, 1}), hi->pixelAt(Point{1, 1}));

    // 32 -> 32 copies words, alpha included, without a warning.
    warnings.clear();
    // The capture was just cleared because the 16-bit copy above may have left a Performance
    // warning that would spoil the count of zero.
    RefPtr<Image32> copy(Image32::create(4, 3));
    source->copyTo(copy.get(), Point{0, 0}, nullptr, nullptr);
    EXPECT_EQ(copy->pixelAt(Point{2, 1}), patternColor(2, 1));
    EXPECT_EQ(warningsWith(warnings, "Performance"), 0);
}

TEST(ImageKinds, GreyCopiesRowsOnlyIntoGrey) {
    WarningCapture warnings;
    RefPtr<Image8Gray> grey(Image8Gray::create(3, 3));
    // Pixel values are 20 times the index, from 0 to 160, so each pixel can be recognised after a
    // copy.
    for (int i = 0; i < 9; ++i) grey->pixels()[i] = uint8_t(i * 20);
    RefPtr<Image8Gray> other(Image8Gray::create(3, 3));
    // Placed at 1, 1, only the upper left 2 x 2 pixels fit and the rest is clipped. Target pixel
    // 2, 2 receives source pixel 1, 1, which is index 4 and so 80.
    grey->copyTo(other.get(), Point{1, 1}, nullptr, nullptr);
    EXPECT_EQ(other->at(1, 1), 0);
    EXPECT_EQ(other->at(2, 2), 80);
    EXPECT_EQ(warningsWith(warnings, "copyTo"), 0);

    // An 8-bit target with a palette takes the generic path through findColor.
    const int32_t before = Image::genericCopyWarnings();
    RefPtr<Palette> palette(new Palette);
    // In a grey ramp the index equals the level, so the nearest entry for grey 160 is entry 160
    // and the stored indices can be compared with the source values.
    palette->setGreyscale();
    RefPtr<Image8Pal> paletted(Image8Pal::create(Size{3, 3}, palette.get()));
    grey->copyTo(paletted.get(), Point{0, 0}, nullptr, nullptr);
    // The count rises by one per copy and not per pixel, and stays at 100 once it gets there.
    EXPECT_EQ(Image::genericCopyWarnings(), std::min(before + 1, 100));
    // The generic path searches the palette anew for every pixel, which makes nine calls for a 3 x
    // 3 image.
    EXPECT_EQ(warningsWith(warnings, "call to findColor()"), 9);
    EXPECT_EQ(paletted->at(2, 2), 160);
    EXPECT_EQ(paletted->at(1, 0), 20);
}

// A pixel counts as content only if its value is above the threshold. The test relies on a new
// grey image starting out as zeros.
TEST(ImageKinds, GreyCropRectUsesGreyValues) {
    RefPtr<Image8Gray> grey(Image8Gray::create(6, 5));
    grey->at(2, 1) = 50;
    grey->at(4, 3) = 10;
    Rect r;
    // Threshold 9 admits both pixels, 2, 1 and 4, 3, and the exclusive right and bottom edges make
    // it 5 and 4.
    EXPECT_EQ(*grey->findOptimalCropRect(&r, 9), (Rect{2, 1, 5, 4}));
    // The pixel of value 10 is not above 10, so the rectangle shrinks to the single pixel of value
    // 50.
    EXPECT_EQ(*grey->findOptimalCropRect(&r, 10), (Rect{2, 1, 3, 2}));
    // With no pixel above the threshold the result is inverted, left 5 past right 1 and top 4 past
    // bottom 1. Callers have to test for this before using it as an area.
    EXPECT_EQ(*grey->findOptimalCropRect(&r, 50), (Rect{5, 4, 1, 1}));
}

TEST(ImageKinds, ExtractAlphaSplitsColourAndMask) {
    RefPtr<Image32> image(Image32::create(4, 1));
    image->putPixel(Point{0, 0}, Color{10, 200, 30, 100}, nullptr);
    image->putPixel(Point{1, 0}, Color{10, 20, 30, 240}, nullptr);
    image->putPixel(Point{2, 0}, Color{10, 20, 30, 20}, nullptr);
    image->putPixel(Point{3, 0}, Color{10, 20, 30, 26}, nullptr);
    // The call returns the mask and also rewrites the source image in place. The mask value is the
    // larger of alpha and the brightest channel, and the colour is scaled up to make good for it.
    RefPtr<Image8Gray> alpha(image->extractAlpha());
    ASSERT_TRUE(alpha);
    // Green 200 exceeds alpha 100, so the mask gets 200. Scaling by 256 / 200 turns blue 10 into
    // 12 and red 30 into 38, while green would reach 256 and is held at 255.
    EXPECT_EQ(alpha->at(0, 0), 200);
    EXPECT_EQ(image->pixelAt(Point{0, 0}), (Color{12, 255, 38, 255}));
    // Near-opaque counts as opaque and keeps the colour word unchanged.
    EXPECT_EQ(alpha->at(1, 0), 255);
    EXPECT_EQ(image->pixelAt(Point{1, 0}), (Color{10, 20, 30, 240}));
    // Alpha 20 counts as fully transparent, so the mask gets 0 and the colour is dropped to black.
    EXPECT_EQ(alpha->at(2, 0), 0);
    EXPECT_EQ(image->pixelAt(Point{2, 0}), Color::black);
    // Alpha 26 is kept and the colour scaled by 256 / max(26, 30).
    EXPECT_EQ(alpha->at(3, 0), 30);
    // The factor is 256 / 30: 10 becomes 85, 20 becomes 170, and 30 would become 256 and is held
    // at 255.
    EXPECT_EQ(image->pixelAt(Point{3, 0}), (Color{85, 170, 255, 255}));
}

TEST(ImageKinds, ReplaceAlphaTakesGreyLevels) {
    WarningCapture warnings;
    RefPtr<Image32> image(Image32::create(3, 2));
    fillSolid(image.get(), Color{1, 2, 3, 255});
    RefPtr<Image8Gray> grey(Image8Gray::create(3, 2));
    // Only one grey pixel is set. The others keep their initial 0, so the rest of the image must
    // become fully transparent with its colour intact.
    grey->at(2, 1) = 77;
    image->replaceAlpha(grey.get());
    EXPECT_EQ(image->pixelAt(Point{2, 1}), (Color{1, 2, 3, 77}));
    EXPECT_EQ(image->pixelAt(Point{0, 0}), (Color{1, 2, 3, 0}));
    EXPECT_EQ(warningsWith(warnings, "incredibly slow version of replaceAlpha()"), 1);

    RefPtr<Image8Gray> wrong(Image8Gray::create(2, 2));
    // A mask of another size is refused as a whole with a warning, and the alpha set before stays
    // in place.
    image->replaceAlpha(wrong.get());
    EXPECT_EQ(warningsWith(warnings, "cannot replace alpha, grayscale is wrong size"), 1);
    EXPECT_EQ(image->pixelAt(Point{2, 1}), (Color{1, 2, 3, 77}));
}

TEST(ImageKinds, CreateAlphaFastAndGenericAgree) {
    WarningCapture warnings;
    RefPtr<Image32> image(Image32::create(5, 4));
    fillPattern(image.get());
    RefPtr<Image8Gray> fast(image->createAlpha());
    EXPECT_EQ(warningsWith(warnings, "Performance"), 0);
    // The qualified name bypasses the virtual call and runs the base class version, so the fast
    // one can be checked against it.
    RefPtr<Image8Gray> generic(image->Image::createAlpha());
    EXPECT_EQ(warningsWith(warnings, "Performance issue: unoptimized createAlpha()"), 1);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            EXPECT_EQ(fast->at(x, y), patternColor(x, y).a);
            EXPECT_EQ(generic->at(x, y), fast->at(x, y));
        }
}

// Sets up one case per column of a single row. The call changes both the layers and the total in
// place, so each column checks what is left in all of them.
TEST(ImageKinds, ResolveLayers) {
    RefPtr<Image8Gray> total(Image8Gray::create(4, 1));
    RefPtr<Image8Gray> a(Image8Gray::create(4, 1));
    RefPtr<Image8Gray> b(Image8Gray::create(4, 1));
    // Column 0: no total clears the layers.
    a->at(0, 0) = 9;
    // Column 1: a full layer hides the earlier one and takes the total.
    total->at(1, 0) = 100;
    a->at(1, 0) = 40;
    b->at(1, 0) = 255;
    // Column 2: a weak first layer gets a share of the total.
    total->at(2, 0) = 200;
    a->at(2, 0) = 100;
    b->at(2, 0) = 50;
    // Column 3: a strong first layer takes the whole total.
    total->at(3, 0) = 120;
    b->at(3, 0) = 110;
    // The vector only borrows the layers, which the RefPtrs keep alive. Its order counts, because
    // a full layer hides those before it.
    std::vector<Image8Gray*> layers{a.get(), b.get()};
    total->resolveLayers(layers);
    EXPECT_EQ(a->at(0, 0), 0);
    EXPECT_EQ(a->at(1, 0), 0);
    EXPECT_EQ(b->at(1, 0), 255);
    EXPECT_EQ(total->at(1, 0), 0);
    // The first layer becomes 200 * 100 >> 8 = 78, while the second layer and the total stay as
    // they were.
    EXPECT_EQ(a->at(2, 0), (200 * 100) >> 8);
    EXPECT_EQ(b->at(2, 0), 50);
    EXPECT_EQ(total->at(2, 0), 200);
    // The layer is raised from 110 to the total of 120, which leaves nothing in the total.
    EXPECT_EQ(b->at(3, 0), 120);
    EXPECT_EQ(total->at(3, 0), 0);
}

// The fatal line goes to the debug stream; a copy on stderr lets the death
// test see it before the reporter ends the process.
int fatalToStderr(const char* line) {
    // EXPECT_EXIT matches its pattern against stderr only, so the text has to be written there
    // before printFatal takes over.
    std::fputs(line, stderr);
    return Log::printFatal(line);
}

// Bad layers end the process instead of returning an error. The DeathTest suffix makes GoogleTest
// run this suite ahead of the ordinary ones.
TEST(ImageKindsDeathTest, ResolveLayersStopsOnBadLayers) {
    RefPtr<Image8Gray> total(Image8Gray::create(2, 2));
    RefPtr<Image8Gray> wrong(Image8Gray::create(3, 2));
    std::vector<Image8Gray*> missing{nullptr};
    std::vector<Image8Gray*> mismatched{wrong.get()};
    // The statement runs in a child process, so the changed log output does not reach other tests.
    // The output has to be set before resolveLayers runs, and the outer parentheses keep the comma
    // from splitting the macro arguments.
    EXPECT_EXIT((fatalLog.setOutput(&fatalToStderr), total->resolveLayers(missing)),
                testing::ExitedWithCode(fatalExitCode), "fatal error.*An alpha image does not exist");
    EXPECT_EXIT((fatalLog.setOutput(&fatalToStderr), total->resolveLayers(mismatched)),
                testing::ExitedWithCode(fatalExitCode),
                "One of the alpha images was not the same size as the standard image");
}

}  // namespace
