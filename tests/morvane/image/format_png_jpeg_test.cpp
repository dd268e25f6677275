// PNG reading of every colour type and bit depth libpng writes, JPEG reading
// of baseline and progressive files, and the JPEG writer read back by
// libjpeg and by the reader here.
#include <gtest/gtest.h>

#include <cstdlib>

#include "format_fixtures.h"
#include "image_test_util.h"
#include "morvane/format/format-jpeg.h"
#include "morvane/format/format-png.h"
#include "morvane/gui/status.h"
#include "morvane/image/image_24.h"
#include "morvane/image/image_8gray.h"
#include "morvane/image/image_8pal.h"

namespace {

// A sample as the reader keeps it: 16 bits lose their low byte, lower depths
// keep their value unscaled.
uint8_t kept(const PngPicture& s, int32_t x, int32_t y, int32_t c) {
    const uint32_t v = pngSample(s, x, y, c);
    return uint8_t(s.depth == 16 ? v >> 8 : v);
}

// What a pixel of the described picture reads as through the image.
Color expectedPng(const PngPicture& s, int32_t x, int32_t y) {
    switch (s.colorType) {
    // Grey levels stay unscaled, so a set bit at depth 1 is expected as Color{1, 1, 1, 255} and
    // not as white.
    case PNG_COLOR_TYPE_GRAY: {
        const uint8_t g = kept(s, x, y, 0);
        return Color{g, g, g, 255};
    }
    case PNG_COLOR_TYPE_RGB:
        // Color lists blue, green, red, alpha, while PNG samples start with red, so channels are
        // picked 2, 1, 0.
        return Color{kept(s, x, y, 2), kept(s, x, y, 1), kept(s, x, y, 0), 255};
    case PNG_COLOR_TYPE_PALETTE:
        // The sample of a paletted picture is an index. The expected colour comes from the same
        // function the fixture offers for its palette, so no table is repeated here.
        return pngPaletteColor(int(kept(s, x, y, 0)));
    case PNG_COLOR_TYPE_GRAY_ALPHA: {
        const uint8_t g = kept(s, x, y, 0);
        return Color{g, g, g, kept(s, x, y, 1)};
    }
    default:
        return Color{kept(s, x, y, 2), kept(s, x, y, 1), kept(s, x, y, 0), kept(s, x, y, 3)};
    }
}

// Each case writes a picture with libpng, reads it through PngFormat and compares both the class
// of the image and its pixels with expectedPng. Grey with alpha has no kind of its own and is
// expected as Image32.
TEST(PngFormat, ReadsEveryColourTypeAndBitDepthExactly) {
    struct Case {
        int colorType;
        int depth;
        const char* kind;
    };
    const Case cases[] = {
        {PNG_COLOR_TYPE_GRAY, 1, "Image8Gray"},        {PNG_COLOR_TYPE_GRAY, 2, "Image8Gray"},
        {PNG_COLOR_TYPE_GRAY, 4, "Image8Gray"},        {PNG_COLOR_TYPE_GRAY, 8, "Image8Gray"},
        {PNG_COLOR_TYPE_GRAY, 16, "Image8Gray"},       {PNG_COLOR_TYPE_RGB, 8, "Image24"},
        {PNG_COLOR_TYPE_RGB, 16, "Image24"},           {PNG_COLOR_TYPE_PALETTE, 1, "Image8Pal"},
        {PNG_COLOR_TYPE_PALETTE, 2, "Image8Pal"},      {PNG_COLOR_TYPE_PALETTE, 4, "Image8Pal"},
        {PNG_COLOR_TYPE_PALETTE, 8, "Image8Pal"},      {PNG_COLOR_TYPE_GRAY_ALPHA, 8, "Image32"},
        {PNG_COLOR_TYPE_GRAY_ALPHA, 16, "Image32"},    {PNG_COLOR_TYPE_RGB_ALPHA, 8, "Image32"},
        {PNG_COLOR_TYPE_RGB_ALPHA, 16, "Image32"},
    };
    for (const Case& c : cases) {
        for (bool interlaced : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "type " << c.colorType << " depth " << c.depth << " interlaced " << interlaced);
            PngPicture s;
            // An odd width leaves the last byte of packed rows partly used: 13 pixels of 1 bit
            // take two bytes with three bits spare, and 13 of 4 bits take seven bytes with half a
            // byte spare.
            s.width = 13;
            s.height = 9;
            s.colorType = c.colorType;
            s.depth = c.depth;
            s.interlaced = interlaced;
            // Depth 1 gives 2 entries and depth 4 gives 16. At depth 16 the shift yields 65536, so
            // the size is held to the 256 entries PNG allows.
            s.paletteSize = std::min(256, 1 << c.depth);
            MemoryInput mem(makePng(s));
            PngFormat png;
            RefPtr<Image> image(png.read(mem.in()));
            ASSERT_TRUE(image);
            const std::string kind = c.kind;
            // The last branch takes every name not listed before it, so a case with a new kind
            // needs its own branch here or it is tested as Image32.
            const bool rightKind = kind == "Image8Gray" ? dynamic_cast<Image8Gray*>(image.get()) != nullptr
                                   : kind == "Image24"  ? dynamic_cast<Image24*>(image.get()) != nullptr
                                   : kind == "Image8Pal" ? dynamic_cast<Image8Pal*>(image.get()) != nullptr
                                                         : dynamic_cast<Image32*>(image.get()) != nullptr;
            EXPECT_TRUE(rightKind) << kind;
            ASSERT_EQ(image->width(), s.width);
            ASSERT_EQ(image->height(), s.height);
            for (int32_t y = 0; y < s.height; ++y)
                for (int32_t x = 0; x < s.width; ++x) ASSERT_EQ(image->pixelAt(Point{x, y}), expectedPng(s, x, y)) << x << "," << y;
        }
    }
}

// Covers two things the reader must not lose: 2-bit greys stay 0 to 3 instead of being stretched
// to 255, and a palette shorter than 256 entries is filled up so that every 8-bit index has an
// entry.
TEST(PngFormat, LowDepthGreyKeepsItsValuesAndShortPalettesArePadded) {
    PngPicture grey;
    grey.colorType = PNG_COLOR_TYPE_GRAY;
    grey.depth = 2;
    MemoryInput greyIn(makePng(grey));
    PngFormat png;
    RefPtr<Image> g(png.read(greyIn.in()));
    ASSERT_TRUE(g);
    // The cast is unchecked and relies on grey files being read as Image8Gray, which the test
    // above verifies by dynamic_cast.
    auto* g8 = static_cast<Image8Gray*>(g.get());
    // An image of nothing but zeros would also pass the upper bound below, so the largest 2-bit
    // value has to turn up at least once.
    bool sawThree = false;
    for (int32_t y = 0; y < grey.height; ++y)
        for (int32_t x = 0; x < grey.width; ++x) {
            EXPECT_LE(g8->at(x, y), 3);
            sawThree |= g8->at(x, y) == 3;
        }
    EXPECT_TRUE(sawThree);

    PngPicture pal;
    pal.colorType = PNG_COLOR_TYPE_PALETTE;
    pal.depth = 4;
    pal.paletteSize = 16;
    MemoryInput palIn(makePng(pal));
    RefPtr<Image> p(png.read(palIn.in()));
    ASSERT_TRUE(p);
    ASSERT_EQ(p->palette()->count(), 256u);
    for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ((*p->palette())[i], i < 16 ? pngPaletteColor(int(i)) : Color{}) << i;
}

// The list read returns colour and alpha as separate images: an RGB file gives one image, and
// files with alpha give the colour first and an Image8Gray mask second.
TEST(PngFormat, ListReadSplitsColourAndAlpha) {
    for (int type : {PNG_COLOR_TYPE_RGB_ALPHA, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB}) {
        PngPicture s;
        s.colorType = type;
        MemoryInput mem(makePng(s));
        PngFormat png;
        std::vector<Image*> list{nullptr};  // emptied first
        const uint32_t n = png.readList(mem.in(), list);
        ASSERT_EQ(n, type == PNG_COLOR_TYPE_RGB ? 1u : 2u);
        ASSERT_EQ(list.size(), n);
        if (type == PNG_COLOR_TYPE_RGB_ALPHA) {
            EXPECT_NE(dynamic_cast<Image24*>(list[0]), nullptr);
        }
        if (type == PNG_COLOR_TYPE_GRAY_ALPHA) {
            EXPECT_NE(dynamic_cast<Image8Gray*>(list[0]), nullptr);
        }
        for (int32_t y = 0; y < s.height; ++y) {
            for (int32_t x = 0; x < s.width; ++x) {
                // The expected pixel is taken apart the same way: its alpha is set aside for the
                // mask, and the colour image must read as opaque.
                Color c = expectedPng(s, x, y);
                const uint8_t a = c.a;
                c.a = 255;
                EXPECT_EQ(list[0]->pixelAt(Point{x, y}), c);
                if (n == 2) {
                    EXPECT_EQ(static_cast<Image8Gray*>(list[1])->at(x, y), a);
                }
            }
        }
        // The list holds plain pointers, so the references it received are given back by hand. The
        // reads elsewhere hand theirs to a RefPtr.
        for (Image* i : list) i->release();
    }
}

// Every damaged file must give null and exactly one warning, however late the damage is found, so
// a partly decoded image is never returned.
TEST(PngFormat, DamagedFilesGiveNullWithAWarning) {
    PngPicture s;
    s.width = 40;
    s.height = 30;
    const std::string good = makePng(s);
    std::string badCrc = good;
    // Flipping bits with XOR changes the byte whatever it held, which a plain assignment would not
    // guarantee.
    badCrc[good.size() / 2] ^= 0x55;  // inside the image data
    std::string hugeHeader = good;
    // The width is stored big-endian in bytes 16 to 19. Byte 19 keeps the low byte of 40, which is
    // 0x28, so the header now declares 0x7F28 = 32552 pixels.
    hugeHeader[16] = 0;
    hugeHeader[17] = 0;
    hugeHeader[18] = 0x7F;  // 32512 wide, the CRC no longer matches either
    // The cuts fall at different stages. 8 bytes are the signature alone, 40 bytes end 7 bytes
    // past the 33 of signature and header chunk, 20 bytes less removes the 12-byte end chunk and 8
    // bytes before it, and 1 byte less only breaks the CRC of the end chunk.
    const std::string cases[] = {good.substr(0, 8), good.substr(0, 40), good.substr(0, good.size() - 20),
                                 good.substr(0, good.size() - 1), badCrc, hugeHeader};
    for (const std::string& bytes : cases) {
        // A new capture for each file keeps the count of one below from including warnings of
        // earlier cases.
        WarningCapture warnings;
        MemoryInput mem(bytes);
        PngFormat png;
        EXPECT_EQ(png.read(mem.in()), nullptr);
        EXPECT_EQ(warningsWith(warnings, "PngFormat: cannot read png file"), 1);
    }
}

// JPEG is lossy, so the reader is held to libjpeg's decoding pixel for pixel, and only the
// distance from the encoded source gets a tolerance.
TEST(JpegFormat, ReadsBaselineAndProgressiveFilesAsLibjpegDecodesThem) {
    for (bool progressive : {false, true}) {
        JpegPicture s;
        s.progressive = progressive;
        const std::string bytes = makeJpeg(s);
        JpegDecoded reference;
        ASSERT_TRUE(decodeJpeg(bytes, reference));
        JpegFormat jpeg;
        ASSERT_TRUE(jpeg.matches(reinterpret_cast<const uint8_t*>(bytes.data())));
        MemoryInput mem(bytes);
        RefPtr<Image> image(jpeg.read(mem.in()));
        ASSERT_TRUE(image);
        ASSERT_NE(dynamic_cast<Image24*>(image.get()), nullptr);
        ASSERT_EQ(image->width(), s.width);
        ASSERT_EQ(image->height(), s.height);
        const std::vector<uint8_t> source = jpegSource(s);
        int worst = 0;
        for (int32_t y = 0; y < s.height; ++y) {
            for (int32_t x = 0; x < s.width; ++x) {
                const uint8_t* ref = &reference.pixels[size_t(y * s.width + x) * 3];
                // The parentheses around Color are needed because the preprocessor would otherwise
                // split the macro arguments at the commas inside the braces.
                ASSERT_EQ(image->pixelAt(Point{x, y}), (Color{ref[2], ref[1], ref[0], 255})) << x << "," << y;
                // Only the red channel is measured against the source. The exact comparison above
                // covers all three channels of the decoded picture.
                worst = std::max(worst, std::abs(int(ref[0]) - int(source[size_t(y * s.width + x) * 3])));
            }
        }
        EXPECT_LE(worst, 24);  // and close to what was encoded
    }
}

// A greyscale file gives null without a warning, unlike the broken files of the next test, so
// callers can tell an unsupported file from a damaged one only by the log.
TEST(JpegFormat, GreyscaleIsRefusedSilentlyAndExifOnlyIsNotRecognised) {
    JpegPicture s;
    s.components = 1;
    MemoryInput mem(makeJpeg(s));
    WarningCapture warnings;
    JpegFormat jpeg;
    EXPECT_EQ(jpeg.read(mem.in()), nullptr);
    EXPECT_TRUE(warnings.all().empty());

    std::string exif = makeJpeg(JpegPicture{});
    // Byte 3 completes the first marker after the start of image. 0xE1 makes it APP1, the segment
    // Exif uses, and matches() must then decline the file.
    exif[3] = char(0xE1);
    EXPECT_FALSE(jpeg.matches(reinterpret_cast<const uint8_t*>(exif.data())));
}

TEST(JpegFormat, TruncatedOrCorruptFilesGiveNullWithAWarning) {
    const std::string good = makeJpeg(JpegPicture{});
    // A Huffman table whose code counts add up to more than it holds.
    std::string badTable = good;
    // FF C4 marks a Huffman table. Two length bytes and one table id byte follow, so offset 5 is
    // the number of 1-bit codes, and 255 of them cannot exist where at most two can.
    const size_t dht = good.find("\xFF\xC4");
    ASSERT_NE(dht, std::string::npos);
    badTable[dht + 5] = char(0xFF);
    // Entropy data overwritten: the decoder meets codes that do not exist or
    // runs out of data for the last blocks.
    std::string garbled = good;
    // The last two bytes are left alone, so the file still ends in its end marker and the fault
    // lies in the coded data only.
    for (size_t i = good.size() / 2; i < good.size() - 2; ++i) garbled[i] = char(0xD9);
    // Dropping just the last two bytes removes the end marker. libjpeg's stock sources supply one
    // and merely warn, but the reader has to refuse such a file.
    const std::string cases[] = {good.substr(0, 200), good.substr(0, good.size() - 2), good.substr(0, 4), badTable,
                                 garbled};
    for (const std::string& bytes : cases) {
        WarningCapture warnings;
        MemoryInput mem(bytes);
        JpegFormat jpeg;
        EXPECT_EQ(jpeg.read(mem.in()), nullptr);
        EXPECT_EQ(warningsWith(warnings, "JpegFormat: cannot read jpeg file"), 1);
    }
}

// Keeps each reported fraction in order, so the test can check the number of reports as well as
// the first and last value.
class CountingStatus : public Status {
public:
    void setFraction(float f) override { fractions.push_back(f); }
    std::vector<float> fractions;
};

// A written file is decoded twice, by libjpeg and by the reader. The first result is compared
// loosely with the source, the second exactly with the first.
TEST(JpegFormat, WrittenFilesReadBackThroughLibjpegAndTheReader) {
    // Neither 19 nor 11 is a multiple of the 8-pixel block, so the writer also has to deal with
    // partial blocks at the right and bottom edges.
    RefPtr<Image32> truecolour(Image32::create(19, 11));
    {
        // The access covers the direct pixel writes and ends with this block, before the image
        // goes to the writer.
        PixelAccess access(truecolour.get());
        for (int32_t y = 0; y < 11; ++y)
            for (int32_t x = 0; x < 19; ++x)
                truecolour->writePixel(Point{x, y}, Color{uint8_t(x * 10), uint8_t(100 + y * 5), uint8_t(200 - x * 5), 7});
    }
    RefPtr<Palette> palette(new Palette);
    palette->setColors({Color{10, 200, 30, 255}, Color{250, 20, 90, 255}});
    // One colour per 16 x 16 block, so that subsampled colour does not blur
    // one into the other but at the seam.
    RefPtr<Image8Pal> paletted(Image8Pal::create(Size{32, 16}, palette.get()));
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 32; ++x) paletted->row(y)[x] = uint8_t(x >= 16);

    for (Image* source : {static_cast<Image*>(truecolour.get()), static_cast<Image*>(paletted.get())}) {
        CountingStatus status;
        MemoryOutput mem;
        const int32_t written = JpegFormat::write(source, mem.out(), 95, &status);
        const std::string bytes = mem.bytes();
        ASSERT_EQ(written, int32_t(bytes.size()));
        // Progress is reported once per row: 11 rows give 1/11 first and 1 last.
        ASSERT_EQ(status.fractions.size(), size_t(source->height()));
        EXPECT_FLOAT_EQ(status.fractions.front(), 1.0f / float(source->height()));
        EXPECT_FLOAT_EQ(status.fractions.back(), 1.0f);

        JpegDecoded reference;
        ASSERT_TRUE(decodeJpeg(bytes, reference));
        ASSERT_EQ(reference.width, source->width());
        ASSERT_EQ(reference.height, source->height());
        ASSERT_EQ(reference.components, 3);
        JpegFormat jpeg;
        ASSERT_TRUE(jpeg.matches(reinterpret_cast<const uint8_t*>(bytes.data())));
        MemoryInput in(bytes);
        RefPtr<Image> back(jpeg.read(in.in()));
        ASSERT_TRUE(back);
        for (int32_t y = 0; y < source->height(); ++y) {
            for (int32_t x = 0; x < source->width(); ++x) {
                const Color c = source->pixelAt(Point{x, y});
                const uint8_t* ref = &reference.pixels[size_t(y * source->width() + x) * 3];
                // Columns 15 and 16 touch the seam between the two colours, where subsampled
                // colour mixes, so neither comparison is made there.
                if (source == paletted.get() && (x == 15 || x == 16)) continue;
                EXPECT_NEAR(ref[0], c.r, 12) << x << "," << y;
                EXPECT_NEAR(ref[1], c.g, 12);
                EXPECT_NEAR(ref[2], c.b, 12);
                ASSERT_EQ(back->pixelAt(Point{x, y}), (Color{ref[2], ref[1], ref[0], 255}));
            }
        }
    }
}

TEST(JpegFormat, WriterReportsWhatItCannotWrite) {
    RefPtr<Image32> empty(Image32::create(0, 0));
    ASSERT_TRUE(empty);
    WarningCapture warnings;
    MemoryOutput mem;
    // An image of size 0 x 0 is valid in itself but has nothing to encode, so the writer returns 0
    // bytes and warns.
    EXPECT_EQ(JpegFormat::write(empty.get(), mem.out(), 70, nullptr), 0);
    EXPECT_EQ(warningsWith(warnings, "JpegFormat: cannot write jpeg file"), 1);

    SurfaceImage* lost = SurfaceImage::make(4, 4);
    lost->lockable = false;
    // The holder takes over the reference from make(), so the plain pointer stays usable until the
    // end of the test.
    RefPtr<Image> holder(lost);
    EXPECT_EQ(JpegFormat::write(lost, mem.out(), 70, nullptr), 0);
}

}  // namespace
