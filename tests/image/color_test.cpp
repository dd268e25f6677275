/*
 * Pins the exact integer and float results of colour packing, alpha recovery, brightness clamping
 * and pixel format conversion. The colour tests fix the byte order that the format tests then rely
 * on: a Color is listed blue, green, red, alpha, and its word is what the 32-bit format stores.
 * The format tests go from channel masks to shifts and losses, then to conversions there and back.
 * The cases share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "morvane/image/color.h"
#include "morvane/image/pixel_format.h"

namespace {

// The first byte lands in the lowest bits: 0x11 is blue and ends the word 0x44332211. Red is
// therefore 0xFFFF0000, with the opaque alpha on top.
TEST(Color, WordIsLittleEndianBlueGreenRedAlpha) {
    const Color c{0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(c.word(), 0x44332211u);
    EXPECT_EQ(Color::fromWord(0x44332211u), c);
    EXPECT_EQ(Color::red.word(), 0xFFFF0000u);
    EXPECT_EQ(Color::blue.word(), 0xFF0000FFu);
    EXPECT_EQ(Color::cyan.word(), 0xFF00FFFFu);
    EXPECT_EQ(Color::grey.word(), 0xFF7F7F7Fu);
}

// A channel of 200 cannot belong to an alpha of 100, so alpha rises to 200 first. Scaling by 256 /
// 200 then gives 256, capped to 255, and 128 and 64 for the others. The colour's own alpha byte
// becomes 255; the real alpha stays in the separate variable.
TEST(Color, UnpremultiplyRaisesAlphaToLargestChannel) {
    Color c{200, 100, 50, 0};
    uint8_t alpha = 100;
    Color::unpremultiply(&c, &alpha);
    EXPECT_EQ(alpha, 200);
    EXPECT_EQ(c, (Color{255, 128, 64, 255}));
}

// Alpha 0 has no scale to divide by, so the colour becomes black and the alpha stays 0.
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
    // 50 * 256 / 100 is 128 and 25 gives 64. Alpha stays 100 because no channel exceeds it, and
    // the stale 7 in the colour is replaced by 255.
    alpha = 100;
    Color::unpremultiply(&c, &alpha);
    EXPECT_EQ(alpha, 100);
    EXPECT_EQ(c, (Color{128, 64, 0, 255}));
}

// In the first case the 0.5 above 1 is split over the two channels in range, 0.25 each. In the
// second, +0.2 and -0.6 net to -0.4, which takes 0.5 to 0.1 and 1.2 to 0.8.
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
    // Halving and doubling are exact in binary floating point, so these two compare with plain
    // equality.
    EXPECT_EQ(ColorVector::scaleBrightness(Vec3(0.5f, 0.25f, 1.0f), -1.0f), Vec3(0.25f, 0.125f, 0.5f));
    EXPECT_EQ(ColorVector::scaleBrightness(Vec3(0.25f, 0.125f, 0.5f), 1.0f), Vec3(0.5f, 0.25f, 1.0f));
    // Doubling pushes red past 1; the excess brightens the other channels.
    const Vec3 r = ColorVector::scaleBrightness(Vec3(0.75f, 0.25f, 0.25f), 1.0f);
    // Doubling gives 1.5, 0.5, 0.5; the 0.5 over the limit is shared as 0.25 each.
    EXPECT_FLOAT_EQ(r.x, 1.0f);
    EXPECT_FLOAT_EQ(r.y, 0.75f);
    EXPECT_FLOAT_EQ(r.z, 0.75f);
}

// Loss is the number of low bits a channel gives up from 8: five bits of red lose 3, six bits of
// green lose 2.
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

    // One zero mask voids all three, so the format then writes 0 and reads opaque black.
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

// Reading back shifts left without filling the low bits, so five full bits give 31 * 8 = 248 and
// six give 63 * 4 = 252, not 255. In "565 lowest kept", 8, 4, 8 become a 1 in each field: 0x0800 +
// 0x0020 + 0x0001.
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
    // These masks are 8 bits wide too, but red and blue have changed places.
    EXPECT_FALSE(PixelFormat(32, 0xFF, 0xFF00, 0xFF0000).isStandard32());
    EXPECT_EQ(PixelFormat::format32().memoryUsage(), 152u);
}

}  // namespace
