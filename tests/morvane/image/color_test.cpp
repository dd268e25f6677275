/*
 * Checks colours in their packed, floating-point and pixel-format forms, then in text and binary
 * streams. Bytes go in as blue, green, red, alpha, and that order carries through the packed
 * words, the format conversions and the streamed lists. The conversion and text tests walk tables
 * of inputs with worked-out results, so a new edge case is one more row. The stream tests write
 * into a memory file, rewind it and read it back, or feed it hand-made bytes that claim more than
 * they hold. No test depends on another's state.
 */
#include <gtest/gtest.h>

#include <string>

#include "morvane/image/color.h"
#include "morvane/image/pixel_format.h"

namespace {

// The first initialiser is blue and lands in the lowest byte, so 0x11 ends the word and alpha 0x44
// leads it. The named colours confirm the order: red sets bits 16 to 23.
TEST(Color, WordIsLittleEndianBlueGreenRedAlpha) {
    const Color c{0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(c.word(), 0x44332211u);
    EXPECT_EQ(Color::fromWord(0x44332211u), c);
    EXPECT_EQ(Color::red.word(), 0xFFFF0000u);
    EXPECT_EQ(Color::blue.word(), 0xFF0000FFu);
    EXPECT_EQ(Color::cyan.word(), 0xFF00FFFFu);
    EXPECT_EQ(Color::grey.word(), 0xFF7F7F7Fu);
}

// A channel above alpha is no valid premultiplied value, so alpha first rises from 100 to 200. The
// channels then scale by 256 / 200: 200 gives 256, held at 255, 100 gives 128 and 50 gives 64.
TEST(Color, UnpremultiplyRaisesAlphaToLargestChannel) {
    Color c{200, 100, 50, 0};
    uint8_t alpha = 100;
    Color::unpremultiply(&c, &alpha);
    EXPECT_EQ(alpha, 200);
    EXPECT_EQ(c, (Color{255, 128, 64, 255}));
}

// Alpha 0 is not raised to the largest channel, 30 here; the colour turns black and alpha stays 0,
// which also keeps the scaling from dividing by zero.
TEST(Color, UnpremultiplyEdgeAlphas) {
    Color c{10, 20, 30, 40};
    uint8_t alpha = 0;
    Color::unpremultiply(&c, &alpha);
    EXPECT_EQ(c, Color::black);
    EXPECT_EQ(alpha, 0);

    // Alpha 255 keeps the whole word, its own alpha byte included.
    c = Color{10, 20, 30, 40};
    alpha = 255;
    Color::unpremultiply(&c, &alpha);
    EXPECT_EQ(c, (Color{10, 20, 30, 40}));

    // Channels below alpha scale up by 256 / alpha.
    c = Color{50, 25, 0, 7};
    alpha = 100;
    // 50 * 256 / 100 is 128 and 25 gives 64. The colour's own alpha byte, 7, plays no part and
    // comes out as 255.
    Color::unpremultiply(&c, &alpha);
    EXPECT_EQ(alpha, 100);
    EXPECT_EQ(c, (Color{128, 64, 0, 255}));
}

// In the first case red is 0.5 too high, and each other channel takes half of that, 0.25. With all
// three too high or too low there is nothing left to share with, so they just end at the limit.
TEST(ColorVector, ClampSharesExcessOverChannels) {
    struct Case {
        Vec3 in, out;
    };
    const Case cases[] = {
        {{1.5f, 0.5f, 0.5f}, {1.0f, 0.75f, 0.75f}},
        {{1.2f, -0.6f, 0.5f}, {0.8f, 0.0f, 0.1f}},
        {{2.0f, 2.0f, 2.0f}, {1.0f, 1.0f, 1.0f}},
        {{-1.0f, -2.0f, -0.5f}, {0.0f, 0.0f, 0.0f}},
        {{0.25f, 0.5f, 1.0f}, {0.25f, 0.5f, 1.0f}},
        // Two channels below zero darken the third.
        {{-0.2f, -0.2f, 0.9f}, {0.0f, 0.0f, 0.5f}},
    };
    for (const Case& c : cases) {
        const Vec3 r = ColorVector::clampColor(c.in);
        EXPECT_NEAR(r.x, c.out.x, 1e-6f) << c.in.x << "," << c.in.y << "," << c.in.z;
        EXPECT_NEAR(r.y, c.out.y, 1e-6f);
        EXPECT_NEAR(r.z, c.out.z, 1e-6f);
    }
}

TEST(ColorVector, ScaleBrightness) {
    // An amount of -1 halves the channels and 1 doubles them. These values are exact binary
    // fractions, so plain equality holds.
    EXPECT_EQ(ColorVector::scaleBrightness(Vec3(0.5f, 0.25f, 1.0f), -1.0f), Vec3(0.25f, 0.125f, 0.5f));
    EXPECT_EQ(ColorVector::scaleBrightness(Vec3(0.25f, 0.125f, 0.5f), 1.0f), Vec3(0.5f, 0.25f, 1.0f));
    // Doubling pushes red past 1; the excess brightens the other channels.
    const Vec3 r = ColorVector::scaleBrightness(Vec3(0.75f, 0.25f, 0.25f), 1.0f);
    // 0.75 doubles to 1.5; the 0.5 over the limit is split in two, and 0.25 doubled plus 0.25
    // makes 0.75.
    EXPECT_FLOAT_EQ(r.x, 1.0f);
    EXPECT_FLOAT_EQ(r.y, 0.75f);
    EXPECT_FLOAT_EQ(r.z, 0.75f);
}

// A shift is the position of the mask's lowest bit, and a loss is 8 less the mask's width. Red
// 0xF800 is five bits from bit 11: shift 11, loss 3; green has six bits and so loses 2.
TEST(PixelFormat, MasksGiveShiftsAndLosses) {
    PixelFormat f = PixelFormat::format565();
    EXPECT_EQ(f.redShift, 11);
    EXPECT_EQ(f.greenShift, 5);
    EXPECT_EQ(f.blueShift, 0);
    EXPECT_EQ(f.redLoss, 3);
    EXPECT_EQ(f.greenLoss, 2);
    EXPECT_EQ(f.blueLoss, 3);

    const PixelFormat f32 = PixelFormat::format32();
    EXPECT_EQ(f32.redShift, 16);
    EXPECT_EQ(f32.redLoss, 0);

    // One empty mask clears all three, along with the shifts left from 5-6-5. Every colour then
    // packs to 0 and every pixel reads as opaque black.
    f.setMasks(0xF800, 0, 0x1F);
    EXPECT_EQ(f.redMask, 0u);
    EXPECT_EQ(f.blueMask, 0u);
    EXPECT_EQ(f.redShift, 0);
    EXPECT_EQ(f.fromColor(Color::white), 0u);
    EXPECT_EQ(f.toColor(0xFFFF), (Color{0, 0, 0, 255}));

    // A channel wider than 8 bits has no loss rather than a negative one.
    PixelFormat wide(32, 0x3FF00000, 0xFFC00, 0x3FF);
    EXPECT_EQ(wide.redLoss, 0);
    EXPECT_EQ(wide.redShift, 20);
}

// Packing cuts the low bits and unpacking shifts back without filling them, so full 5-bit channels
// return as 31 << 3 = 248 and 6-bit green as 63 << 2 = 252. Formats that store no alpha answer 255
// for it.
TEST(PixelFormat, ConversionsAtChannelExtremes) {
    struct Case {
        const char* name;
        PixelFormat format;
        Color color;
        uint32_t pixel;  // fromColor(color)
        Color back;      // toColor(pixel)
    };
    const Case cases[] = {
        {"32 white", PixelFormat::format32(), Color::white, 0xFFFFFFFFu, Color::white},
        {"32 keeps alpha", PixelFormat::format32(), Color{0, 0, 255, 0}, 0x00FF0000u, Color{0, 0, 255, 0}},
        {"565 white", PixelFormat::format565(), Color::white, 0xFFFFu, Color{248, 252, 248, 255}},
        {"565 black", PixelFormat::format565(), Color{0, 0, 0, 0}, 0u, Color{0, 0, 0, 255}},
        {"565 red", PixelFormat::format565(), Color::red, 0xF800u, Color{0, 0, 248, 255}},
        {"565 green", PixelFormat::format565(), Color::green, 0x07E0u, Color{0, 252, 0, 255}},
        {"565 blue", PixelFormat::format565(), Color::blue, 0x001Fu, Color{248, 0, 0, 255}},
        {"565 low bits lost", PixelFormat::format565(), Color{7, 3, 7, 255}, 0u, Color{0, 0, 0, 255}},
        {"565 lowest kept", PixelFormat::format565(), Color{8, 4, 8, 255}, 0x0821u, Color{8, 4, 8, 255}},
        {"555 white", PixelFormat::format555(), Color::white, 0x7FFFu, Color{248, 248, 248, 255}},
        {"555 red", PixelFormat::format555(), Color::red, 0x7C00u, Color{0, 0, 248, 255}},
        {"555 green", PixelFormat::format555(), Color::green, 0x03E0u, Color{0, 248, 0, 255}},
        {"555 blue", PixelFormat::format555(), Color::blue, 0x001Fu, Color{248, 0, 0, 255}},
        {"24 white", PixelFormat::format24(), Color::white, 0xFFFFFFu, Color::white},
        {"24 drops alpha", PixelFormat::format24(), Color{1, 2, 3, 4}, 0x030201u, Color{1, 2, 3, 255}},
        {"8 passes the word", PixelFormat::format8(), Color{1, 2, 3, 4}, 0x04030201u, Color{1, 2, 3, 4}},
        {"zar passes the word", PixelFormat::formatZAR(), Color::white, 0xFFFFFFFFu, Color::white},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.format.fromColor(c.color), c.pixel) << c.name;
        // Unpacking starts from the table's pixel, not from the result above, so a fault in one
        // direction cannot cancel out a fault in the other.
        EXPECT_EQ(c.format.toColor(c.pixel), c.back) << c.name;
    }
    // The 24-bit reader ignores the top byte; 5-5-5 ignores bit 15.
    EXPECT_EQ(PixelFormat::format24().toColor(0xAB000000u), (Color{0, 0, 0, 255}));
    EXPECT_EQ(PixelFormat::format555().toColor(0x8000u), (Color{0, 0, 0, 255}));
}

TEST(PixelFormat, NamesAndDepths) {
    EXPECT_TRUE(PixelFormat::formatZAR().isZAR());
    EXPECT_EQ(PixelFormat::formatZAR().bitsPerPixel, 0);
    EXPECT_FALSE(PixelFormat::format32().isZAR());
    EXPECT_TRUE(PixelFormat::format32().name.isEmpty());
    EXPECT_TRUE(PixelFormat::format32().isStandard32());
    // The depth alone does not make the standard format: the same 32 bits with red and blue
    // swapped are refused.
    EXPECT_FALSE(PixelFormat(32, 0xFF, 0xFF00, 0xFF0000).isStandard32());
    EXPECT_EQ(PixelFormat::format32().memoryUsage(), 152u);
}

}  // namespace

#include "morvane/file/binary_stream.h"
#include "morvane/file/string_file.h"
#include "morvane/file/text_stream.h"

namespace {

// "Color" takes channels of 0 to 255 and scales them by about 1 / 255; "ColorVector" takes them as
// they are, without clamping 1.5 or -1. Spaces may surround the numbers and lead the text, but not
// part the name from its bracket.
TEST(ColorVector, ReadsBothTextForms) {
    struct Case {
        const char* text;
        bool ok;
        Vec3 want;
    };
    // No case reads a 9, so a channel still at 9 was never written.
    const Vec3 start(9.0f, 9.0f, 9.0f);
    const Case cases[] = {
        {"Color(255,128,0)", true, {1.0f, 128 * 0.003921569f, 0.0f}},
        {"ColorVector(0.5, 1.5,-1)", true, {0.5f, 1.5f, -1.0f}},
        {"  Color( 10 , 20 ,30 )", true, {10 * 0.003921569f, 20 * 0.003921569f, 30 * 0.003921569f}},
        {"Colour(1,2,3)", false, start},
        {"Color (1,2,3)", false, start},
        {"ColorVectorX(1,2,3)", false, start},
        // The channels read before the fault stay.
        {"Color(255;2,3)", false, {1.0f, 9.0f, 9.0f}},
        {"ColorVector(0.25,0.5", false, {0.25f, 0.5f, 9.0f}},
        {"Color(1,2,3", false, {1 * 0.003921569f, 2 * 0.003921569f, 3 * 0.003921569f}},
        {"", false, start},
    };
    for (const Case& c : cases) {
        TIStringStream in{String(c.text)};
        Vec3 v = start;
        readColorVector(in, v);
        // The vector cannot tell success from failure: without the closing bracket all three
        // channels are set and the stream still fails.
        EXPECT_EQ(!in.fail(), c.ok) << c.text;
        EXPECT_EQ(v, c.want) << c.text;
    }
}

TEST(ColorStreams, ColorListAndPixelFormatRoundTrip) {
    RefPtr<StringFile> file(new StringFile);
    {
        BOStream out(file.get());
        out << std::vector<Color>{Color{1, 2, 3, 4}, Color::white};
        PixelFormat::format555().write(out);
        ASSERT_TRUE(out.good());
    }
    const String& bytes = file->str();
    ASSERT_GE(bytes.length(), 12u);
    // The list is a little-endian 32-bit count followed by four bytes a colour. Both strings get
    // an explicit length because the count's zero bytes would otherwise end them early.
    EXPECT_EQ(std::string(bytes.c_str(), 12), std::string("\x02\0\0\0\x01\x02\x03\x04\xff\xff\xff\xff", 12));

    // Writing left the position at the end, so reading needs it set back first.
    file->seek(0);
    BIStream in(file.get());
    std::vector<Color> colors;
    PixelFormat format;
    in >> colors;
    format.read(in);
    ASSERT_FALSE(in.fail());
    EXPECT_EQ(colors, (std::vector<Color>{Color{1, 2, 3, 4}, Color::white}));
    EXPECT_EQ(format.bitsPerPixel, 16);
    EXPECT_EQ(format.redMask, 0x7C00u);
    EXPECT_EQ(format.redShift, 10);
    EXPECT_EQ(format.greenLoss, 3);
}

// The bytes e8 03 00 00 are 1000, while the eight that follow make two colours. A refused list
// must leave the vector's old content alone.
TEST(ColorStreams, CountBeyondTheDataFails) {
    // Claims 1000 colours but holds two.
    RefPtr<StringFile> file(new StringFile(String("\xe8\x03\0\0\x01\x02\x03\x04\x05\x06\x07\x08", 12)));
    BIStream in(file.get());
    std::vector<Color> colors{Color::red};
    in >> colors;
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(colors, std::vector<Color>{Color::red});

    // The largest count, at four bytes a colour, does not fit in 32 bits, so a size worked out in
    // that width would wrap.
    RefPtr<StringFile> huge(new StringFile(String("\xff\xff\xff\xff", 4)));
    BIStream in2(huge.get());
    in2 >> colors;
    EXPECT_TRUE(in2.fail());
    EXPECT_EQ(colors.size(), 1u);
}

}  // namespace
