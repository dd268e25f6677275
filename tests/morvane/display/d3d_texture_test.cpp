// Texture building: surface sizes under the device's rules, reduction when
// texture memory is short, the choice of format, shrinking, dithering,
// pre-multiplication, the packing of texels, font glyph textures and the
// rebuilding of textures after the display lost its surfaces.
#include <gtest/gtest.h>

#include "tests/morvane/display/d3d_test_util.h"
#include "morvane/display/directx7/dd7_texture.h"
#include "morvane/image/image_16.h"
#include "morvane/image/image_24.h"
#include "morvane/image/image_32.h"
#include "morvane/image/image_8gray.h"
#include "morvane/image/image_8pal.h"
#include "morvane/image/image_zar.h"
#include "platform/ddraw_palette.h"
#include "support/warning_capture.h"

using namespace platform;
using d3dtest::TestHost;

namespace {

// Builds textures from small blocks of 0xAARRGGBB words and reads the stored texels back to check
// size, format and content. A test sets the limits, the format list and the allowed states on its
// own TestHost before it asks for a texture, because those are what the build goes by. Shrinking,
// pre-multiplying and dithering are also run alone, as static functions on plain word arrays. The
// caller owns a returned texture and releases it, and counts of live surfaces show whether a
// failed or temporary build left something behind.
std::vector<uint32_t> block(int32_t w, int32_t h, uint32_t word) { return std::vector<uint32_t>(size_t(w) * size_t(h), word); }

// Narrow formats are masked to their own bit count, 0xFFFF for 16 bits, so whatever lies above the
// texel does not disturb a comparison. The test for 32 bits comes first because shifting a 32-bit
// value by 32 is undefined.
uint32_t texel(const DD7Texture* t, int32_t x, int32_t y) {
    const uint32_t bits = t->surface->pixelFormat().dwRGBBitCount;
    const uint32_t w = t->surface->pixel(x, y);
    return bits >= 32 ? w : w & ((1u << bits) - 1);
}

// Has the same channel widths as format565 with red and blue swapped, so the two tie in the format
// choice and can still be told apart by the red mask.
DD7TextureFormat bgr565() { return DD7TextureFormat::describe(rgbFormat(16, 0x1F, 0x7E0, 0xF800)); }

RefPtr<Image32> image32(int32_t w, int32_t h, std::function<uint32_t(int32_t, int32_t)> word) {
    RefPtr<Image32> image(Image32::create(w, h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) image->setWord(x, y, word(x, y));
    return image;
}

TEST(TextureBuilding, SurfaceSizesFollowTheDeviceRules) {
    // When made is false the size fields after it are not looked at. The width is that of the used
    // part after reduction, while sourceWidth stays that of the picture handed in.
    struct Case {
        const char* what;
        bool pow2, square;
        int32_t quality, maxWidth;
        int32_t w, h;
        uint32_t flags;
        bool made;
        int32_t surfaceW, surfaceH, reduction, width, sourceWidth;
        float edge;
    };
    // Reduction comes before rounding up: at quality 2, 256 by 200 becomes 64 by 50 and then a 64
    // by 64 surface. With a limit of 64, a width of 100 is halved once to 50, and 50 by 5 is
    // rounded up to 64 by 8. The exactSize flag forbids the halving, so the same picture then
    // gives no texture.
    const Case cases[] = {
        {"exact", false, false, 0, 2048, 100, 30, 0, true, 100, 30, 0, 100, 100, 0.0f},
        {"powers of two", true, false, 0, 2048, 100, 30, 0, true, 128, 32, 0, 100, 100, 0.0f},
        {"square", true, true, 0, 2048, 100, 30, 0, true, 128, 128, 0, 100, 100, 0.0f},
        {"quality 1", false, false, 1, 2048, 256, 256, 0, true, 128, 128, 1, 128, 256, 1.0f},
        {"quality 2 in powers of two", true, false, 2, 2048, 256, 200, 0, true, 64, 64, 2, 64, 256, 2.0f},
        {"too wide", true, false, 0, 64, 100, 10, 0, true, 64, 8, 1, 50, 100, 1.0f},
        {"too wide, exact size", true, false, 0, 64, 100, 10, DD7Direct3D::exactSize, false, 0, 0, 0, 0, 0, 0.0f},
        {"exact size ignores quality", false, false, 2, 2048, 40, 40, DD7Direct3D::exactSize, true, 40, 40, 0, 40, 40, 0.0f},
    };
    for (const Case& c : cases) {
        TestHost host;
        RenderState& rs = host.d3d.renderState;
        rs.powerOfTwoOnly = c.pow2;
        rs.squareOnly = c.square;
        rs.maxTextureWidth = c.maxWidth;
        rs.allowed[RenderState::gtexAddAlpha] = 1;
        host.quality = c.quality;
        std::vector<uint32_t> pixels = block(c.w, c.h, 0xFF808080u);
        // Counted before the build, so that a failed one can be seen to have released any surface
        // it created.
        const int before = liveDirectDrawSurfaces();
        DD7Texture* t = host.d3d.createTexture(pixels.data(), c.w, c.w, c.h, c.flags);
        ASSERT_EQ(t != nullptr, c.made) << c.what;
        if (!t) {
            EXPECT_EQ(liveDirectDrawSurfaces(), before) << c.what << ": no surface is left behind";
            continue;
        }
        EXPECT_EQ(t->surface->width(), c.surfaceW) << c.what;
        EXPECT_EQ(t->surface->height(), c.surfaceH) << c.what;
        EXPECT_EQ(t->reduction, c.reduction) << c.what;
        EXPECT_EQ(t->width, c.width) << c.what;
        EXPECT_EQ(t->sourceWidth, c.sourceWidth) << c.what;
        EXPECT_EQ(t->edgeOffset, c.edge) << c.what;
        EXPECT_FLOAT_EQ(t->uExtent, float(c.width) / float(c.surfaceW)) << c.what;
        // This is the share of the surface covered by one pixel of the original picture, not of
        // the reduced one. At quality 2 the surface is 64 wide, so the value is 1 / (64 << 2) = 1
        // / 256.
        EXPECT_FLOAT_EQ(t->sourceTexelU, 1.0f / float(c.surfaceW << c.reduction)) << c.what;
        EXPECT_EQ(t->buildFlags, c.flags);
        t->release();
    }
    // The worked example: u extent 100/128 and v extent 30/32.
    TestHost host;
    host.d3d.renderState.powerOfTwoOnly = 1;
    std::vector<uint32_t> pixels = block(100, 30, 0xFF000000u);
    DD7Texture* t = host.d3d.createTexture(pixels.data(), 100, 100, 30, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_FLOAT_EQ(t->uExtent, 100.0f / 128.0f);
    EXPECT_FLOAT_EQ(t->vExtent, 30.0f / 32.0f);
    // The count belongs to this new host, so the textures built in the loop are not in it.
    EXPECT_EQ(host.d3d.texturesMade, 1);
    t->release();
}

TEST(TextureBuilding, ShrinkingWeighsColoursByAlpha) {
    // With no alpha at all the weights add up to 0; the result is then 0 and no division takes
    // place.
    const uint32_t transparent[4] = {0, 0x00FFFFFF, 0, 0};
    EXPECT_EQ(DD7Direct3D::shrinkBlock(transparent, 2, 2, 2, 1), std::vector<uint32_t>{0u});
    // The alpha is the plain mean, 255 / 4 = 63 or 0x3F, but the colour stays full white because
    // the transparent pixels have no weight. Averaging colours evenly would give a dark fringe
    // around sprites.
    const uint32_t oneWhite[4] = {0xFFFFFFFFu, 0x00FF0000u, 0, 0};
    EXPECT_EQ(DD7Direct3D::shrinkBlock(oneWhite, 2, 2, 2, 1), std::vector<uint32_t>{0x3FFFFFFFu});
    // Half-transparent red beside opaque blue: the blue weighs twice.
    const uint32_t mixed[4] = {0x80FF0000u, 0xFF0000FFu, 0xFF0000FFu, 0x00000000u};
    // The alphas add up to 128 + 255 + 255 = 638, and a quarter of that is 159. Red is 255 * 128 /
    // 638 = 51 and blue 255 * 510 / 638 = 203, both rounded down.
    EXPECT_EQ(DD7Direct3D::shrinkBlock(mixed, 2, 2, 2, 1)[0],
              uint32_t((0x80 + 0xFF + 0xFF) >> 2) << 24 | uint32_t(0xFF * 0x80 / (0x80 + 0x1FE)) << 16 |
                  uint32_t(0xFF * 0x1FE / (0x80 + 0x1FE)));
    // Pixels beyond the last whole box are dropped.
    std::vector<uint32_t> odd = block(5, 3, 0xFF102030u);
    // With one halving, 5 by 3 gives 2 by 1: the fifth column and the third row are left out.
    EXPECT_EQ(DD7Direct3D::shrinkBlock(odd.data(), 5, 5, 3, 1).size(), 2u);
}

TEST(TextureBuilding, PremultiplyingNeedsMoreThanATenthTranslucent) {
    // 10 pixels of 100 stay; 13 of 110 (11%) turn black.
    std::vector<uint32_t> tenth = block(10, 10, 0xFFFF8040u);
    for (int i = 0; i < 10; ++i) tenth[size_t(i)] = 0x00FF8040u;
    const std::vector<uint32_t> before = tenth;
    // The threshold itself is not enough: exactly a tenth returns false and leaves the block
    // unchanged.
    EXPECT_FALSE(DD7Direct3D::premultiplyBlock(tenth.data(), 10, 10, 10));
    EXPECT_EQ(tenth, before);
    std::vector<uint32_t> more = block(11, 10, 0xFFFF8040u);
    // Twelve pixels are fully transparent and the one at index 11 is half covered, so both cases
    // can be checked in one block.
    for (int i = 0; i < 13; ++i) more[size_t(i)] = i == 11 ? 0x80FF8040u : 0x00FF8040u;
    EXPECT_TRUE(DD7Direct3D::premultiplyBlock(more.data(), 11, 11, 10));
    EXPECT_EQ(more[0], 0xFF000000u) << "a transparent pixel becomes opaque black";
    // A colour is multiplied by its alpha and divided by 256, rounding down: 255 * 128 / 256 = 127
    // or 0x7F, 0x80 becomes 0x40 and 0x40 becomes 0x20. The alpha is then set to 255.
    EXPECT_EQ(more[11], 0xFF7F4020u);
    EXPECT_EQ(more[50], 0xFFFE7F3Fu) << "opaque colours scale by 255/256";

    // createTexture pre-multiplies only when "gtex add alpha" is refused.
    for (bool additiveAlpha : {false, true}) {
        TestHost host;
        host.d3d.renderState.allowed[RenderState::gtexAddAlpha] = additiveAlpha;
        // Seven of 16 pixels are transparent, well over a tenth, so the allowed table alone
        // decides whether the block is pre-multiplied.
        RefPtr<Image32> sprite = image32(4, 4, [](int32_t x, int32_t y) {
            return (x == 0 || y == 0) ? 0x00000000u : 0xFFFF0000u;  // a transparent border, 7 of 16
        });
        RefPtr<ImageZAR> zar(ImageZAR::create(sprite.get(), true));
        DD7Texture* t = host.d3d.createZARTexture(zar.get());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->surface->pixelFormat().dwRGBAlphaBitMask, 0xFF000000u);
        EXPECT_EQ(texel(t, 0, 0), additiveAlpha ? 0x00000000u : 0xFF000000u);
        // Red falls from 255 to 254 in the pre-multiplied case, since even an opaque colour is
        // scaled by 255 / 256.
        EXPECT_EQ(texel(t, 2, 2), additiveAlpha ? 0xFFFF0000u : 0xFFFE0000u);
        t->release();
    }
}

TEST(TextureBuilding, FormatChoiceByChannelWidth) {
    // The red mask identifies the chosen format: 0xF00 is 4444, 0xF800 is 565, 0xFF0000 is 8888,
    // and 0x1F is the swapped 565.
    struct Case {
        const char* what;
        std::vector<DD7TextureFormat> formats;
        bool prefer16;
        uint32_t flags;
        uint32_t redMask;  // of the chosen format; 0 for none
    };
    using namespace d3dtest;
    // Where alpha is needed, 565 has none and the single bit of 1555 is not enough, so a list
    // holding just those two gives no texture. That is also why the 16-bit preference ends at
    // 4444. Among equally good formats the earlier entry in the list is kept, so the order in
    // which the display lists them matters.
    const Case cases[] = {
        {"alpha needed", {format565(), format4444()}, false, 0, 0xF00},
        {"alpha not needed, 8 bits aimed at", {format4444(), format565()}, false, DD7Direct3D::alphaNotNeeded, 0xF800},
        {"full colour", {format565(), format1555(), format4444(), format8888()}, false, 0, 0xFF0000},
        {"16-bit preference", {format565(), format1555(), format4444(), format8888()}, true, 0, 0xF00},
        {"4 bits asked for", {format8888(), format4444()}, false, DD7Direct3D::aim4Bits, 0xF00},
        {"equals: the first wins", {format565(), bgr565()}, false, DD7Direct3D::alphaNotNeeded, 0xF800},
        {"equals the other way", {bgr565(), format565()}, false, DD7Direct3D::alphaNotNeeded, 0x1F},
        {"only 1-bit alpha", {format565(), format1555()}, false, 0, 0},
    };
    for (const Case& c : cases) {
        TestHost host;
        host.rgb = c.formats;
        host.prefer16 = c.prefer16;
        host.d3d.renderState.allowed[RenderState::gtexAddAlpha] = 1;
        WarningCapture warnings;
        std::vector<uint32_t> pixels = block(2, 2, 0xFFFFFFFFu);
        DD7Texture* t = host.d3d.createTexture(pixels.data(), 2, 2, 2, c.flags | DD7Direct3D::noDither);
        if (!c.redMask) {
            EXPECT_EQ(t, nullptr) << c.what;
            EXPECT_TRUE(warnings.saw("Could not find format to create surface for ImageZAR")) << c.what;
            continue;
        }
        ASSERT_NE(t, nullptr) << c.what;
        EXPECT_EQ(t->surface->pixelFormat().dwRBitMask, c.redMask) << c.what;
        t->release();
    }
    // Palettised formats are never chosen.
    TestHost host;
    DDPIXELFORMAT p8;
    p8.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
    p8.dwRGBBitCount = 8;
    host.rgb = {DD7TextureFormat::describe(p8)};
    WarningCapture warnings;
    std::vector<uint32_t> pixels = block(2, 2, 0xFFFFFFFFu);
    // The alphaNotNeeded flag removes the lack of alpha as a reason for refusal, so the format is
    // turned down for being palettised.
    EXPECT_EQ(host.d3d.createTexture(pixels.data(), 2, 2, 2, DD7Direct3D::alphaNotNeeded), nullptr);
}

TEST(TextureBuilding, DitheringDiffusesWhatTruncationDrops) {
    // One row: 136 keeps its value and passes 7/16 of its low nibble on.
    std::vector<uint32_t> row = block(4, 2, 0xFF888888u);
    // The last three arguments are the numbers of low bits dropped per channel. The row becomes
    // 136, 140, 141, 142: the low nibbles 8, 12 and 13 pass on 4, 5 and 6 after rounding. The 13
    // and 14 left in its last two pixels are what the second row starts from.
    DD7Direct3D::ditherBlock(row.data(), 4, 4, 2, 4, 4, 4);
    EXPECT_EQ(row[0], 0xFF888888u);
    EXPECT_EQ(row[1] & 0xFF, 136u + (8 * 7 + 8) / 16);
    EXPECT_EQ(row[1] >> 24, 0xFFu) << "alpha is not dithered";
    // The second row runs right to left: its last pixel starts with what
    // the row above passed straight down (14 * 5/16) and from behind (13/16).
    EXPECT_EQ(row[7] & 0xFF, 141u);

    // Over a large block the mean stays where it was.
    std::vector<uint32_t> big = block(64, 64, 0xFF888888u);
    DD7Direct3D::ditherBlock(big.data(), 64, 64, 64, 4, 4, 4);
    double sum = 0;
    int low = 0, high = 0;
    for (uint32_t p : big) {
        // Truncation alone would turn every 136 into 128. Dithering has to produce a mix of 128
        // and 144 in about equal parts for the mean to stay at 136.
        const uint32_t stored = (p & 0xFF) & ~15u;  // what a 4-bit channel keeps
        sum += stored;
        low += stored == 0x80;
        high += stored == 0x90;
    }
    EXPECT_NEAR(sum / big.size(), 136.0, 1.5);
    EXPECT_GT(low, 0);
    EXPECT_GT(high, 0);

    // Errors above 47 are limited to 32.
    uint32_t pair[2] = {0xFF7F7F7Fu, 0xFF000000u};
    DD7Direct3D::ditherBlock(pair, 2, 2, 1, 7, 7, 7);
    EXPECT_EQ(pair[1] & 0xFF, 32u) << "7/16 of 127 is 56, limited to 32";
}

TEST(TextureBuilding, TexelsArePackedAndTheRestOfTheSurfaceCleared) {
    TestHost host;
    host.d3d.renderState.powerOfTwoOnly = 1;
    host.d3d.renderState.allowed[RenderState::gtexAddAlpha] = 1;
    std::vector<uint32_t> pixels = {0xFFFF8040u, 0x80123456u, 0x00FFFFFFu};
    host.rgb = {d3dtest::format4444()};
    // Without dithering the texels are exact: a 4444 channel keeps its high nibble, so 0x80123456
    // is stored as 0x8135. The third pixel is transparent but keeps its colour bits, giving
    // 0x0FFF. The surface is rounded up to 4 wide, and the spare texel must read 0 and not old
    // memory.
    DD7Texture* t = host.d3d.createTexture(pixels.data(), 3, 3, 1, DD7Direct3D::noDither);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->surface->width(), 4);
    EXPECT_EQ(texel(t, 0, 0), 0xFF84u);
    EXPECT_EQ(texel(t, 1, 0), 0x8135u);
    EXPECT_EQ(texel(t, 2, 0), 0x0FFFu);
    EXPECT_EQ(texel(t, 3, 0), 0u);
    t->release();
    host.rgb = {d3dtest::format565()};
    t = host.d3d.createTexture(pixels.data(), 3, 3, 1, DD7Direct3D::noDither | DD7Direct3D::alphaNotNeeded);
    ASSERT_NE(t, nullptr);
    // In 565, red 0xFF becomes 31 << 11, green 0x80 becomes 32 << 5 and blue 0x40 becomes 8,
    // together 0xFC08.
    EXPECT_EQ(texel(t, 0, 0), 0xFC08u);
    t->release();

    // A surface that cannot be locked gives no texture and leaves nothing.
    host.rgb = {d3dtest::format4444()};
    const int before = liveDirectDrawSurfaces();
    WarningCapture warnings;
    // The lock comes after the surface has been created, so the unchanged count below shows that
    // the failure path releases that surface.
    failDirectDrawCall(DDCall::Lock);
    EXPECT_EQ(host.d3d.createTexture(pixels.data(), 3, 3, 1, 0), nullptr);
    EXPECT_TRUE(warnings.saw("Could not lock surface for write"));
    EXPECT_EQ(liveDirectDrawSurfaces(), before);
}

TEST(TextureBuilding, ImagesChooseTheirFlagsByDepth) {
    TestHost host;
    host.d3d.renderState.allowed[RenderState::gtexAddAlpha] = 1;
    RefPtr<Image32> full = image32(3, 3, [](int32_t, int32_t) { return 0xFF203040u; });
    DD7Texture* t = host.d3d.createImageTexture(full.get());
    ASSERT_NE(t, nullptr);
    // A 32-bit picture may carry alpha, so alphaNotNeeded is absent and a format with a real alpha
    // channel is chosen.
    EXPECT_EQ(t->buildFlags, uint32_t(DD7Direct3D::exactSize));
    EXPECT_EQ(t->surface->pixelFormat().dwRBitMask, 0xFF0000u);
    EXPECT_EQ(texel(t, 1, 1), 0xFF203040u);
    t->release();
    // 24 bits: no alpha needed; 16 bits: aimed at 4 bits a channel too.
    RefPtr<Image> rgb24(Image24::create(Size{2, 2}));
    t = host.d3d.createImageTexture(rgb24.get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->buildFlags, uint32_t(DD7Direct3D::exactSize | DD7Direct3D::alphaNotNeeded));
    EXPECT_EQ(t->surface->pixelFormat().dwRBitMask, 0xFF0000u);
    t->release();
    RefPtr<Image> rgb16(Image16::create(PixelFormat::format565(), Size{2, 2}));
    t = host.d3d.createImageTexture(rgb16.get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->buildFlags,
              uint32_t(DD7Direct3D::exactSize | DD7Direct3D::alphaNotNeeded | DD7Direct3D::aim4Bits));
    // Aiming at 4 bits a channel favours 4444 even though 565 is on the list and would keep more
    // of the colour.
    EXPECT_EQ(t->surface->pixelFormat().dwRBitMask, 0xF00u);
    t->release();
    RefPtr<ImageZAR> zar(ImageZAR::create(full.get(), true));
    // The 0 must not be taken for a shallow picture: a test for 16 bits or fewer would otherwise
    // add aim4Bits and cost the ZAR its colour depth.
    t = host.d3d.createImageTexture(zar.get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->buildFlags, uint32_t(DD7Direct3D::exactSize)) << "a ZAR picture has 0 bits per pixel";
    t->release();
}

// A glyph sheet: the first row carries the boundary marks (magenta), the
// glyphs below it are filled with their index.
RefPtr<Image32> sheet(const std::vector<int32_t>& widths, int32_t height) {
    int32_t total = 0;
    for (int32_t w : widths) total += w;
    return image32(total, height, [&](int32_t x, int32_t y) {
        // Walks to the glyph that contains x; left ends as that glyph's first column. With widths
        // 3, 5 and 4, x = 7 gives left 3 and index 1, and as the last column of that glyph it
        // carries the mark. The walk stays inside the list because x is less than the sum of the
        // widths.
        int32_t left = 0, index = 0;
        while (x >= left + widths[size_t(index)]) left += widths[size_t(index++)];
        if (y == 0) return x == left + widths[size_t(index)] - 1 ? 0xFFFF00FFu : 0xFF000000u;
        // Glyph number in red and sheet row in blue, so a texel read back later tells which glyph
        // and which row it came from.
        return 0xFF000000u | uint32_t(index + 1) << 16 | uint32_t(y);
    });
}

TEST(TextureBuilding, FontGlyphsArePackedWithTheirRectangles) {
    TestHost host;
    // Three glyphs of widths 3, 5 and 4, 9 rows tall (8 of glyph).
    RefPtr<Image32> glyphs = sheet({3, 5, 4}, 9);
    std::vector<GlyphRect> rects;
    DD7Texture* t = host.d3d.createFontTexture(glyphs.get(), rects);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(rects.size(), 3u);
    // Cell 12 / 3 + 2 = 6; 27 / 1 > 6 ... needs 3 rows of cells: width 20.
    EXPECT_EQ(t->width, 20);
    // Rectangles leave a border of 1 and do not include the row of marks, so a sheet 9 tall gives
    // glyphs from 1 to 9. The next one starts one past the previous right edge: 4 + 1 = 5, then 5
    // + 5 + 1 = 11.
    EXPECT_EQ(rects[0].left, 1.0f);
    EXPECT_EQ(rects[0].top, 1.0f);
    EXPECT_EQ(rects[0].right, 4.0f);
    EXPECT_EQ(rects[0].bottom, 9.0f);
    EXPECT_EQ(rects[1].left, 5.0f) << "one blank column apart";
    EXPECT_EQ(rects[2].left, 11.0f);
    EXPECT_EQ(t->height, 1 + 9) << "the block ends one sheet height below the last row of glyphs";
    EXPECT_EQ(t->buildFlags, uint32_t(DD7Direct3D::exactSize | DD7Direct3D::noDither | DD7Direct3D::noPremultiply));
    // Glyph 2's first row below the marks lands at its rectangle's top-left.
    EXPECT_EQ(texel(t, 5, 1), 0xFF020001u);
    EXPECT_EQ(texel(t, 9, 8), 0xFF020008u);
    EXPECT_EQ(texel(t, 4, 1), 0u);
    ASSERT_NE(t->sourceImage, nullptr);
    // The kept source is the packed block, 20 wide, and not the sheet, which is 12 wide. A rebuild
    // from it therefore leaves the glyph rectangles valid.
    EXPECT_EQ(t->sourceImage->width(), 20);
    t->release();

    // A sheet without marks is one glyph as wide as the sheet.
    RefPtr<Image32> plain = image32(30, 6, [](int32_t, int32_t) { return 0xFF000000u; });
    rects.clear();
    t = host.d3d.createFontTexture(plain.get(), rects);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].right - rects[0].left, 30.0f);
    t->release();

    // A glyph far wider than the others still fits in the texture.
    RefPtr<Image32> wide = sheet({2, 100}, 4);
    rects.clear();
    t = host.d3d.createFontTexture(wide.get(), rects);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_LE(rects[1].right, float(t->width));
    t->release();
}

TEST(TextureBuilding, RestoringRebuildsFromTheSourceImageWithTheFirstFlags) {
    TestHost host;
    // With this state refused, pre-multiplying is on for ordinary pictures, so a rebuild that lost
    // the noPremultiply flag would change the texels compared below.
    host.d3d.renderState.allowed[RenderState::gtexAddAlpha] = 0;
    // A font: mostly transparent, so it would be pre-multiplied were it not
    // for its flags.
    RefPtr<Image32> glyphs = image32(8, 5, [](int32_t x, int32_t y) {
        return y == 0 ? 0xFF000000u : (x + y) % 3 ? 0x00FFFFFFu : 0xC0FFFFFFu;
    });
    std::vector<GlyphRect> rects;
    DD7Texture* font = host.d3d.createFontTexture(glyphs.get(), rects);
    ASSERT_NE(font, nullptr);
    std::vector<uint32_t> before;
    for (int32_t y = 0; y < font->surface->height(); ++y)
        for (int32_t x = 0; x < font->surface->width(); ++x) before.push_back(texel(font, x, y));
    // A value set by the texture's user, which has to be carried over to the rebuilt one.
    font->userValue = 7;
    EXPECT_EQ(host.d3d.restoreTexture(font), font) << "a texture with a surface stays";

    const int surfaces = liveDirectDrawSurfaces();
    // Puts the texture in the state it has after the display lost its surfaces: the record and its
    // source image remain, the surface is gone.
    font->releaseSurface();
    EXPECT_EQ(liveDirectDrawSurfaces(), surfaces - 1);
    // From here on the test uses the returned pointer alone and releases that one, as a caller
    // should replace its old pointer with the result.
    DD7Texture* rebuilt = host.d3d.restoreTexture(font);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->userValue, 7);
    EXPECT_EQ(rebuilt->buildFlags, uint32_t(DD7Direct3D::exactSize | DD7Direct3D::noDither | DD7Direct3D::noPremultiply));
    std::vector<uint32_t> after;
    for (int32_t y = 0; y < rebuilt->surface->height(); ++y)
        for (int32_t x = 0; x < rebuilt->surface->width(); ++x) after.push_back(texel(rebuilt, x, y));
    EXPECT_EQ(after, before) << "the rebuilt font is as straight as the first";
    rebuilt->release();

    // Without a source image there is nothing to rebuild from.
    std::vector<uint32_t> pixels = block(2, 2, 0xFFFFFFFFu);
    // Built from raw words, so the record has no image to keep.
    DD7Texture* plain = host.d3d.createTexture(pixels.data(), 2, 2, 2, 0);
    ASSERT_NE(plain, nullptr);
    plain->releaseSurface();
    EXPECT_EQ(host.d3d.restoreTexture(plain), nullptr);
    EXPECT_EQ(host.d3d.restoreTexture(nullptr), nullptr);
}

TEST(TextureBuilding, TheTextureRecord) {
    TestHost host;
    std::vector<uint32_t> pixels = block(3, 5, 0xFFFFFFFFu);
    DD7Texture* t = host.d3d.createTexture(pixels.data(), 3, 3, 5, DD7Direct3D::exactSize);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->className(), String("DD7Texture"));
    EXPECT_EQ(t->memoryUsage(), 4u);
    EXPECT_EQ(t->edgeOffset, 0.0f);
    EXPECT_EQ(t->sourceWidth, t->width);
    // An exact texture is neither reduced nor given an edge offset, so the inverse height is
    // simply 1 / 5.
    EXPECT_FLOAT_EQ(t->inverseHeight, 0.2f);
    EXPECT_EQ(t->userValue, 0);
    t->release();
}

DD7TextureFormat paletted8() {
    DDPIXELFORMAT f;
    f.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
    f.dwRGBBitCount = 8;
    return DD7TextureFormat::describe(f);
}
// Each byte holds 4 bits of luminance in its low half and 4 bits of alpha in its high half.
DD7TextureFormat luminanceAlpha8() {
    DDPIXELFORMAT f;
    f.dwFlags = DDPF_LUMINANCE | DDPF_ALPHAPIXELS;
    f.dwRGBBitCount = 8;
    f.dwRBitMask = 0x0F;
    f.dwRGBAlphaBitMask = 0xF0;
    return DD7TextureFormat::describe(f);
}

TEST(TextureBuilding, PalettedTexturesCarryTheirPalette) {
    for (bool alphaPalettes : {true, false}) {
        TestHost host;
        host.rgb = {d3dtest::format565(), paletted8()};
        host.d3d.renderState.paletteAlpha = alphaPalettes;
        host.d3d.renderState.powerOfTwoOnly = 1;
        // The fields run blue, green, red, alpha: the first colour is red at half alpha, the
        // second opaque blue.
        const Color colours[2] = {Color{0, 0, 255, 128}, Color{255, 0, 0, 255}};
        const uint8_t indices[6] = {0, 1, 0, 1, 1, 0};
        // After the indices come the row length, the width and height, and the index 7 that fills
        // the spare column, since 3 is rounded up to 4.
        DD7Texture* t = host.d3d.createPalettedTexture(colours, 2, indices, 3, 3, 2, 7, 0);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->surface->width(), 4);
        EXPECT_EQ(t->surface->pixel(2, 1) & 0xFF, 0u);
        EXPECT_EQ(t->surface->pixel(3, 0) & 0xFF, 7u) << "the rest of a row is the fill index";
        DirectDrawPalette* palette = nullptr;
        ASSERT_EQ(t->surface->getPalette(&palette), DD_OK);
        // The two values differ in the bit 0x400, present just when the device takes alpha
        // palettes. The entry's flag byte then carries the colour's alpha, 128, and is 0
        // otherwise.
        EXPECT_EQ(palette->caps(), alphaPalettes ? 0x444u : 0x44u);
        EXPECT_EQ(palette->entry(0).peRed, 255);
        EXPECT_EQ(palette->entry(0).peFlags, alphaPalettes ? 128 : 0);
        // Entry 2 is the first one past the two colours handed in; entries beyond the given count
        // are filled as well and not left undefined.
        EXPECT_EQ(palette->entry(2).peGreen, 255);
        EXPECT_EQ(palette->entry(2).peFlags, 255);
        palette->release();

        // Drawn through the device, the texels take the palette's colours.
        host.openScene();
        // Pixel centres lie on whole numbers in Direct3D 7, so edges at -0.5 and 3.5 cover pixels
        // 0 to 3 and match the four texels one to one. Pixel 0 samples u = 0.125, the middle of
        // texel 0.
        TexturedVertex quad[4] = {{-0.5f, -0.5f, 0.5f, 2, 0xFFFFFFFFu, 0, 0},
                                  {3.5f, -0.5f, 0.5f, 2, 0xFFFFFFFFu, 1, 0},
                                  {-0.5f, 1.5f, 0.5f, 2, 0xFFFFFFFFu, 0, 1},
                                  {3.5f, 1.5f, 0.5f, 2, 0xFFFFFFFFu, 1, 1}};
        RenderState::apply(host.dev(), RenderState::tex);
        // Point sampling keeps neighbouring palette colours from being blended, which the exact
        // comparisons below depend on.
        host.dev()->setTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
        host.dev()->setTexture(0, t->surface);
        host.dev()->drawPrimitive(D3DPT_TRIANGLESTRIP, texturedVertexFormat, quad, 4, 0);
        EXPECT_EQ(host.pixel(0, 0), 0xFF0000u);
        EXPECT_EQ(host.pixel(1, 0), 0x0000FFu);
        // Unbound before the release, so the device does not go on holding a texture the test has
        // finished with.
        host.dev()->setTexture(0, nullptr);
        t->release();
    }
    // Without a palettised format there is none.
    TestHost host;
    const uint8_t index = 0;
    WarningCapture warnings;
    EXPECT_EQ(host.d3d.createPalettedTexture(nullptr, 0, &index, 1, 1, 1, 0, 0), nullptr);
    // Besides the refused build, this shows that the palettes of the textures released in the loop
    // are gone too.
    EXPECT_EQ(liveDirectDrawPalettes(), 0);
}

TEST(TextureBuilding, AlphaTexturesKeepTheHighNibble) {
    TestHost host;
    host.luminance = {luminanceAlpha8()};
    host.d3d.renderState.powerOfTwoOnly = 1;
    // The low half of a value is cut off and not rounded: 0x8C is stored as 0x80 and 0x0F as 0.
    // The luminance bits stay 0.
    const uint8_t alpha[3] = {0xFF, 0x8C, 0x0F};
    DD7Texture* t = host.d3d.createAlphaTexture(alpha, 3, 3, 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->surface->pixel(0, 0) & 0xFF, 0xF0u);
    EXPECT_EQ(t->surface->pixel(1, 0) & 0xFF, 0x80u);
    EXPECT_EQ(t->surface->pixel(2, 0) & 0xFF, 0x00u);
    EXPECT_EQ(t->surface->pixel(3, 0) & 0xFF, 0x00u) << "rows padded with 0";
    t->release();
}

TEST(TextureBuilding, ZARPicturesAsPalettedTextures) {
    TestHost host;
    host.rgb = {d3dtest::format565(), paletted8()};
    host.luminance = {luminanceAlpha8()};
    host.d3d.renderState.paletteAlpha = 1;
    // Index 0 black and transparent, 1 dark (r + g + b = 12) and half
    // covered, 2 white and opaque.
    RefPtr<Palette> palette(new Palette);
    palette->setColors({Color{0, 0, 0, 255}, Color{4, 4, 4, 255}, Color{255, 255, 255, 255}});
    RefPtr<Image8Pal> indexed(Image8Pal::create(Size{3, 2}, palette.get()));
    RefPtr<Image8Gray> mask(Image8Gray::create(Size{3, 2}));
    // The three colours pair with three degrees of cover: index 0 is fully transparent, index 1
    // has a mean cover of 129, and index 2 is opaque.
    const uint8_t pick[6] = {0, 1, 2, 1, 2, 2}, cover[6] = {0, 128, 255, 130, 255, 255};
    for (int32_t i = 0; i < 6; ++i) {
        indexed->row(i / 3)[i % 3] = pick[i];
        mask->at(i % 3, i / 3) = cover[i];
    }
    RefPtr<ImageZAR> zar(ImageZAR::create(indexed.get(), mask.get(), false));
    ASSERT_TRUE(zar);

    const int surfaces = liveDirectDrawSurfaces();
    DD7Texture* t = host.d3d.createZARPalettedTexture(zar.get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(liveDirectDrawSurfaces(), surfaces + 1) << "the alpha texture is made and let go";
    t->release();

    t = host.d3d.createZARKeyedTexture(zar.get());
    ASSERT_NE(t, nullptr);
    DirectDrawPalette* p = nullptr;
    ASSERT_EQ(t->surface->getPalette(&p), DD_OK);
    // The transparent pixels' entry has the lowest mean alpha of the dark
    // ones and becomes the fill index.
    const uint8_t key = uint8_t(t->surface->pixel(0, 0) & 0xFF);
    EXPECT_EQ(p->entry(key).peFlags, 0);
    EXPECT_EQ(int(p->entry(key).peRed) + p->entry(key).peGreen + p->entry(key).peBlue, 0);
    const uint8_t opaque = uint8_t(t->surface->pixel(2, 0) & 0xFF);
    EXPECT_EQ(p->entry(opaque).peFlags, 255);
    // Asking the surface for its palette adds a reference, which is returned here before the
    // texture goes.
    p->release();
    t->release();
}

}  // namespace
