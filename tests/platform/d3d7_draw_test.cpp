// The drawing side of the Direct3D stand-in: what its rasteriser puts into
// the target for the primitives, stage settings and blend states the
// renderer uses, and what validateDevice accepts.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/d3d_test_device.h"

using namespace platform;

namespace {

// The member order and sizes must match tlFormat, because drawPrimitive gets raw memory plus that
// format word: four floats of position, the colour, then one pair of texture coordinates, 28 bytes
// without padding.
struct TLVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
// The same layout without texture coordinates, 20 bytes, to be drawn only with flatFormat. Passing
// the other format would make the device step through the vertices at the wrong stride.
struct FlatVertex {
    float x, y, z, rhw;
    uint32_t colour;
};
constexpr uint32_t tlFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr uint32_t flatFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// A quad as a four-vertex strip: top-left, top-right, bottom-left, bottom-right.
std::vector<FlatVertex> flatQuad(float x0, float y0, float x1, float y1, uint32_t colour, float z = 0.5f) {
    // rhw is taken as the reciprocal of z, so the default 0.5 gives 2, and z must not be zero. As
    // a strip, the four corners make two triangles that share the diagonal from top-right to
    // bottom-left.
    return {{x0, y0, z, 1 / z, colour}, {x1, y0, z, 1 / z, colour}, {x0, y1, z, 1 / z, colour}, {x1, y1, z, 1 / z, colour}};
}
// Texture coordinates run from (0, 0) at the top-left to (u1, v1) at the bottom-right. All corners
// have the same rhw, so they vary linearly across the quad.
std::vector<TLVertex> texturedQuad(float x0, float y0, float x1, float y1, float u1, float v1, uint32_t colour) {
    return {{x0, y0, 0.5f, 2, colour, 0, 0}, {x1, y0, 0.5f, 2, colour, u1, 0}, {x0, y1, 0.5f, 2, colour, 0, v1},
            {x1, y1, 0.5f, 2, colour, u1, v1}};
}

// Passes the vertex colour and alpha through stage 0 unchanged, so a test can predict pixels from
// its vertices with no texture bound.
void selectDiffuse(Direct3DDevice* d) {
    d->setTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->setTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    d->setTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->setTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
}

// Takes both colour and alpha from the texture, so the vertex colour passed to texturedQuad has no
// effect on the result.
void selectTexture(Direct3DDevice* d) {
    d->setTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->setTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->setTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->setTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
}

TEST(D3DDraw, SharedEdgesAreCoveredOnceAndCentresDecideCoverage) {
    TestD3DDevice t;
    selectDiffuse(t.device);
    t.device->setRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    t.device->setRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    t.device->setRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    t.device->setRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    // Two quads sharing the edge x = 4.5 and four triangles around the
    // centre (2, 9): additive blending shows any pixel drawn twice.
    std::vector<FlatVertex> a = flatQuad(0.5f, 0.5f, 4.5f, 4.5f, 0xFF000001);
    std::vector<FlatVertex> b = flatQuad(4.5f, 0.5f, 8.5f, 4.5f, 0xFF000001);
    ASSERT_EQ(t.device->drawPrimitive(D3DPT_TRIANGLESTRIP, flatFormat, a.data(), 4, 0), DD_OK);
    ASSERT_EQ(t.device->drawPrimitive(D3DPT_TRIANGLESTRIP, flatFormat, b.data(), 4, 0), DD_OK);
    // The first rim vertex is repeated at the end to close the fan, so six vertices make four
    // triangles. Their spokes pass through pixel centres, and the pixel (2, 9) lies on the corner
    // of all four, yet must be drawn once.
    std::vector<FlatVertex> fan = {{2, 9, 0.5f, 2, 0xFF000001}, {0, 7, 0.5f, 2, 0xFF000001}, {4, 7, 0.5f, 2, 0xFF000001},
                                   {4, 11, 0.5f, 2, 0xFF000001}, {0, 11, 0.5f, 2, 0xFF000001}, {0, 7, 0.5f, 2, 0xFF000001}};
    ASSERT_EQ(t.device->drawPrimitive(D3DPT_TRIANGLEFAN, flatFormat, fan.data(), 6, 0), DD_OK);
    // The whole target is compared, not just the shapes, so a stray pixel outside them fails as
    // well.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Centres x = 1..8, y = 1..4; the diamond's square covers
            // x 0..3 and y 7..10 (left and top edges in, right and bottom out).
            bool inQuads = x >= 1 && x <= 8 && y >= 1 && y <= 4;
            bool inFan = x >= 0 && x <= 3 && y >= 7 && y <= 10;
            EXPECT_EQ(t.pixel(x, y), (inQuads || inFan) ? 1u : 0u) << x << "," << y;
        }
}

TEST(D3DDraw, GouraudColoursAndFlatShading) {
    TestD3DDevice t;
    selectDiffuse(t.device);
    // Black on the left and full red on the right, ten pixels apart. The checks use even columns,
    // where the value is whole: x = 2 gives 51 (0x33) and x = 4 gives 102 (0x66).
    std::vector<FlatVertex> q = {{0, 0, 0.5f, 2, 0xFF000000}, {10, 0, 0.5f, 2, 0xFFFF0000},
                                 {0, 4, 0.5f, 2, 0xFF000000}, {10, 4, 0.5f, 2, 0xFFFF0000}};
    t.device->drawPrimitive(D3DPT_TRIANGLESTRIP, flatFormat, q.data(), 4, 0);
    // Red grows by 25.5 per pixel from x = 0.
    EXPECT_EQ(t.pixel(0, 1), 0x000000u);
    EXPECT_EQ(t.pixel(2, 1), 0x330000u);
    EXPECT_EQ(t.pixel(4, 1), 0x660000u);
    t.device->setRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT);
    // Three different corner colours, so any interpolation would show. Flat shading takes the
    // colour of the triangle's first vertex, and both pixels must be pure green, even halfway
    // towards the red corner.
    std::vector<FlatVertex> f = {{0, 8, 0.5f, 2, 0xFF00FF00}, {10, 8, 0.5f, 2, 0xFFFF0000}, {0, 12, 0.5f, 2, 0xFF0000FF}};
    t.device->drawPrimitive(D3DPT_TRIANGLELIST, flatFormat, f.data(), 3, 0);
    EXPECT_EQ(t.pixel(1, 9), 0x00FF00u);
    EXPECT_EQ(t.pixel(5, 8), 0x00FF00u);
}

TEST(D3DDraw, TexelsLandOnePerPixelWithHalfPixelOffset) {
    TestD3DDevice t;
    std::vector<uint32_t> words(16);
    // Each texel gets its own red and blue, so a shifted or swapped texel is noticed. Texel 5, for
    // example, is 0xFF50004B.
    for (uint32_t i = 0; i < 16; ++i) words[i] = 0xFF000000u | (i * 0x10 << 16) | (i * 0x0F);
    DirectDrawSurface* tex = t.texture(4, 4, rgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u), words);
    ASSERT_NE(tex, nullptr);
    selectTexture(t.device);
    t.device->setTexture(0, tex);
    // Both filters must give the same picture here. Pixel (3, 4) is half a pixel inside the
    // corner, so u = 0.5 / 4 = 0.125, which is texel position 0.5, the centre of texel 0. Exactly
    // at a centre, bilinear filtering gives the neighbours no weight.
    for (uint32_t filter : {uint32_t(D3DTFG_POINT), uint32_t(D3DTFG_LINEAR)}) {
        t.device->setTextureStageState(0, D3DTSS_MAGFILTER, filter);
        // The quad's corner at (2.5, 3.5) puts texel (0, 0) at pixel (3, 4).
        std::vector<TLVertex> q = texturedQuad(2.5f, 3.5f, 6.5f, 7.5f, 1, 1, 0xFFFFFFFF);
        t.device->drawPrimitive(D3DPT_TRIANGLESTRIP, tlFormat, q.data(), 4, 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(t.pixel(3 + x, 4 + y), words[y * 4 + x] & 0xFFFFFF) << filter;
        // The columns just left and right of the quad stay black: centre 2 lies before the edge at
        // 2.5 and centre 7 beyond the one at 6.5.
        EXPECT_EQ(t.pixel(2, 4), 0u);
        EXPECT_EQ(t.pixel(7, 4), 0u);
    }
    // Magnified two times, bilinear filtering blends neighbouring texels.
    t.device->setTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    t.device->setTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    std::vector<TLVertex> big = texturedQuad(-0.5f, 7.5f, 7.5f, 15.5f, 1, 1, 0xFFFFFFFF);
    t.device->drawPrimitive(D3DPT_TRIANGLESTRIP, tlFormat, big.data(), 4, 0);
    // Pixel (1, 8) samples at texel position (0.75, 0.25) - 0.5: a quarter
    // of texel 1 blended into texel 0, all in row 0.
    uint32_t blended = t.pixel(1, 8);
    // The same blend in integers with rounding: texel 0 has red 0 and texel 1 has 0x10, so (0 + 16
    // + 2) / 4 = 4.
    EXPECT_EQ(blended >> 16, uint32_t((0x00 * 3 + 0x10 + 2) / 4));
    tex->release();
}

TEST(D3DDraw, TextureFormatsDecodeToFullRangeChannels) {
    TestD3DDevice t;
    selectTexture(t.device);
    struct Case {
        DDPIXELFORMAT format;
        uint32_t word;
        uint32_t expected;  // 0xAARRGGBB
    };
    // One byte holds both channels: luminance in the low four bits and alpha in the high four. The
    // word 0xF5 thus gives alpha 0xFF and a luminance of 5, widened to 0x55 and copied to red,
    // green and blue.
    DDPIXELFORMAT luminance;
    luminance.dwFlags = DDPF_LUMINANCE | DDPF_ALPHAPIXELS;
    luminance.dwRGBBitCount = 8;
    luminance.dwRBitMask = 0x0F;
    luminance.dwRGBAlphaBitMask = 0xF0;
    // Narrow channels must widen to the full range, so their largest value becomes 0xFF and a
    // four-bit digit is doubled: 0x8F0A decodes to alpha 0x88, red 0xFF, green 0 and blue 0xAA. A
    // format without an alpha mask reads as opaque, as in the first case.
    const Case cases[] = {
        {rgbFormat(16, 0xF800, 0x7E0, 0x1F), 0xF81F, 0xFFFF00FF},
        {rgbFormat(16, 0xF00, 0xF0, 0xF, 0xF000), 0x8F0A, 0x88FF00AA},
        {rgbFormat(16, 0x7C00, 0x3E0, 0x1F, 0x8000), 0x03E0, 0x0000FF00},
        {luminance, 0xF5, 0xFF555555},
    };
    // Each case is drawn twice. With blending off the target shows the decoded colour alone; the
    // second draw brings in the alpha.
    t.device->setRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
    for (const Case& c : cases) {
        DirectDrawSurface* tex = t.texture(1, 1, c.format, {c.word});
        ASSERT_NE(tex, nullptr);
        t.device->setTexture(0, tex);
        // The alpha shows through blending onto black with SRCALPHA, ONE - SRCALPHA.
        std::vector<TLVertex> q = texturedQuad(0, 0, 2, 2, 1, 1, 0xFFFFFFFF);
        t.device->drawPrimitive(D3DPT_TRIANGLESTRIP, tlFormat, q.data(), 4, 0);
        EXPECT_EQ(t.pixel(0, 0), c.expected & 0xFFFFFF);
        t.device->clear(0, nullptr, D3DCLEAR_TARGET, 0, 0, 0);
        t.device->setRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
        t.device->setRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
        t.device->setRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO);
        t.device->drawPrimitive(D3DPT_TRIANGLESTRIP, tlFormat, q.data(), 4, 0);
        uint32_t a = c.expected >> 24;
        // With the destination factor ZERO, only the source's red times its alpha is left, rounded
        // to the nearest step. For the second case that is (255 * 136 + 127) / 255 = 136, or 0x88.
        EXPECT_EQ(t.pixel(0, 0) >> 16, (((c.expected >> 16) & 255) * a + 127) / 255);
        // Blending goes off again so that the next case's first draw shows its plain colour, and
        // the texture is unbound before the test gives up its reference.
        t.device->setRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
        t.device->setTexture(0, nullptr);
        tex->release();
    }
}

TEST(D3DDraw, StagesModulateAndBlendingMixes) {
    TestD3DDevice t;
    DirectDrawSurface* tex = t.texture(1, 1, rgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u), {0x80FF8040u});
    t.device->setTexture(0, tex);
    t.device->setTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    t.device->setTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    t.device->setTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    t.device->setTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    t.device->setTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    t.device->setTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    // A blue background gives the destination term a visible share: only blue receives anything
    // from what was there before.
    t.device->clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 0, 0);
    t.device->setRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    t.device->setRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    t.device->setRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Texture (a 0x80, r 0xFF, g 0x80, b 0x40) times diffuse (a 0xFF,
    // r 0x80, g 0xFF, b 0xFF): (0x80, 0x80, 0x80, 0x40), then half over blue.
    std::vector<TLVertex> q = texturedQuad(0, 0, 4, 4, 1, 1, 0xFF80FFFF);
    t.device->drawPrimitive(D3DPT_TRIANGLESTRIP, tlFormat, q.data(), 4, 0);
    const int a = 0x80;
    // Repeats the blend equation with rounding, s * a + d * (255 - a). Red and green come to (128
    // * 128 + 127) / 255 = 64, and blue to (64 * 128 + 255 * 127 + 127) / 255 = 159, so the pixel
    // is 0x40409F.
    auto over = [&](int s, int d) { return uint32_t((s * a + d * (255 - a) + 127) / 255); };
    EXPECT_EQ(t.pixel(1, 1), (over(0x80, 0) << 16) | (over(0x80, 0) << 8) | over(0x40, 0xFF));
    // A second stage modulating the first by the texture factor.
    t.device->setRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
    // The factor is pure green, so multiplying stage 0's result 0x808040 by it leaves green alone
    // at 0x80. Blending is off, so the blue already in the target cannot show through.
    t.device->setRenderState(D3DRENDERSTATE_TEXTUREFACTOR, 0xFF00FF00);
    t.device->setTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    t.device->setTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    t.device->setTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    t.device->drawPrimitive(D3DPT_TRIANGLESTRIP, tlFormat, q.data(), 4, 0);
    EXPECT_EQ(t.pixel(1, 1), 0x008000u);
    tex->release();
}

TEST(D3DDraw, AlphaTestAndDepthTestDiscardPixels) {
    TestD3DDevice t(16, 16, true);
    selectDiffuse(t.device);
    t.device->setRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 1);
    // The comparison is strict. Alpha 0x81 equals the reference and is discarded, while 0x82
    // passes; the two quads sit on either side of that limit.
    t.device->setRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATER);
    t.device->setRenderState(D3DRENDERSTATE_ALPHAREF, 0x81);
    std::vector<FlatVertex> low = flatQuad(0, 0, 4, 4, 0x81FF0000);
    std::vector<FlatVertex> high = flatQuad(4, 0, 8, 4, 0x82FF0000);
    t.device->drawPrimitive(D3DPT_TRIANGLESTRIP, flatFormat, low.data(), 4, 0);
    t.device->drawPrimitive(D3DPT_TRIANGLESTRIP, flatFormat, high.data(), 4, 0);
    EXPECT_EQ(t.pixel(1, 1), 0u);
    EXPECT_EQ(t.pixel(5, 1), 0xFF0000u);

    t.device->setRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 0);
    // Clearing the colour removes the red quad, and a depth of 0.5 leaves room to draw both in
    // front of the background and behind it.
    t.device->clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 0.5f, 0);
    t.device->setRenderState(D3DRENDERSTATE_ZENABLE, 1);
    t.device->setRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESS);
    t.device->setRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
    // The order of the draws is the point. The near quad goes first and writes 0.25, so the later
    // one at 0.4 fails where they overlap (x 0..3) and passes beside it (x 4..7). Without depth
    // writes the second quad would cover the first.
    std::vector<FlatVertex> near = flatQuad(0, 8, 4, 12, 0xFF00FF00, 0.25f);
    std::vector<FlatVertex> far = flatQuad(0, 8, 8, 12, 0xFF0000FF, 0.4f);
    t.device->drawPrimitive(D3DPT_TRIANGLESTRIP, flatFormat, near.data(), 4, 0);
    t.device->drawPrimitive(D3DPT_TRIANGLESTRIP, flatFormat, far.data(), 4, 0);
    EXPECT_EQ(t.pixel(1, 9), 0x00FF00u);  // the nearer quad kept its pixels
    EXPECT_EQ(t.pixel(5, 9), 0x0000FFu);  // 0.4 is nearer than the cleared 0.5
    // This quad lies in rows nothing else has drawn to, so it is tested against the cleared depth
    // itself: 0.75 is not less than 0.5.
    std::vector<FlatVertex> behind = flatQuad(0, 12, 8, 16, 0xFFFFFFFF, 0.75f);
    t.device->drawPrimitive(D3DPT_TRIANGLESTRIP, flatFormat, behind.data(), 4, 0);
    EXPECT_EQ(t.pixel(2, 13), 0u);
}

TEST(D3DDraw, SixteenBitTargetsAndClearRectangles) {
    TestD3DDevice t(8, 8, false, true);
    // The right and bottom sides are exclusive: the rectangle covers x 2..3 and y 2..4, so (3, 4)
    // is filled while (4, 4) and (2, 5) are not.
    D3DRECT r{2, 2, 4, 5};
    t.device->clear(1, &r, D3DCLEAR_TARGET, 0xFFFF8000, 0, 0);
    // pixel() gives the stored 16-bit word here. Red 0xFF shifts down to 31 and green 0x80 to 32,
    // so the word is 31 << 11 | 32 << 5 = 0xFC00.
    EXPECT_EQ(t.pixel(2, 2), 0xFC00u);  // 5-6-5: red 31, green 32
    EXPECT_EQ(t.pixel(3, 4), 0xFC00u);
    EXPECT_EQ(t.pixel(4, 4), 0u);
    EXPECT_EQ(t.pixel(2, 5), 0u);
    // Clearing depth without a depth surface fails and leaves the target.
    EXPECT_NE(t.device->clear(1, &r, D3DCLEAR_ZBUFFER, 0, 1, 0), DD_OK);
}

TEST(D3DDraw, LinesDrawTheirLastPixelOnlyWhenAsked) {
    TestD3DDevice t;
    selectDiffuse(t.device);
    // A line list takes the vertices in pairs: a horizontal line from x = 1 to 6 and a vertical
    // one from y = 4 to 9, so the rule for the end pixel is checked in both directions.
    std::vector<FlatVertex> l = {{1, 2, 0.01f, 100, 0xFFFFFFFF}, {6, 2, 0.01f, 100, 0xFFFFFFFF},
                                 {3, 4, 0.01f, 100, 0xFF00FF00}, {3, 9, 0.01f, 100, 0xFF00FF00}};
    t.device->setRenderState(D3DRENDERSTATE_LASTPIXEL, 0);
    t.device->drawPrimitive(D3DPT_LINELIST, flatFormat, l.data(), 4, 0);
    EXPECT_EQ(t.pixel(1, 2), 0xFFFFFFu);
    EXPECT_EQ(t.pixel(5, 2), 0xFFFFFFu);
    EXPECT_EQ(t.pixel(6, 2), 0u);
    EXPECT_EQ(t.pixel(3, 8), 0x00FF00u);
    EXPECT_EQ(t.pixel(3, 9), 0u);
    // The target is not cleared in between, so the end pixels must be checked as empty before this
    // second draw. After it, they are the only ones that can have changed.
    t.device->setRenderState(D3DRENDERSTATE_LASTPIXEL, 1);
    t.device->drawPrimitive(D3DPT_LINELIST, flatFormat, l.data(), 4, 0);
    EXPECT_EQ(t.pixel(6, 2), 0xFFFFFFu);
    EXPECT_EQ(t.pixel(3, 9), 0x00FF00u);
}

TEST(D3DDraw, CullingFollowsWinding) {
    TestD3DDevice t;
    selectDiffuse(t.device);
    // Clockwise on screen (y down): right, then down-left.
    std::vector<FlatVertex> cw = {{0, 0, 0.5f, 2, 0xFFFFFFFF}, {8, 0, 0.5f, 2, 0xFFFFFFFF}, {0, 8, 0.5f, 2, 0xFFFFFFFF}};
    // Swapping the last two vertices reverses the winding but covers the same area, so pixel (1,
    // 1) serves to check both triangles.
    std::vector<FlatVertex> ccw = {cw[0], cw[2], cw[1]};
    struct Case {
        uint32_t mode;
        bool cwDrawn, ccwDrawn;
    } cases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_CW, false, true}, {D3DCULL_CCW, true, false}};
    // The mode names the winding that is thrown away, so D3DCULL_CW leaves the counter-clockwise
    // triangle. The target is cleared before each draw; otherwise the pixel from the previous one
    // would hide a culled triangle.
    for (const Case& c : cases) {
        t.device->setRenderState(D3DRENDERSTATE_CULLMODE, c.mode);
        t.device->clear(0, nullptr, D3DCLEAR_TARGET, 0, 0, 0);
        t.device->drawPrimitive(D3DPT_TRIANGLELIST, flatFormat, cw.data(), 3, 0);
        EXPECT_EQ(t.pixel(1, 1) != 0, c.cwDrawn) << c.mode;
        t.device->clear(0, nullptr, D3DCLEAR_TARGET, 0, 0, 0);
        t.device->drawPrimitive(D3DPT_TRIANGLELIST, flatFormat, ccw.data(), 3, 0);
        EXPECT_EQ(t.pixel(1, 1) != 0, c.ccwDrawn) << c.mode;
    }
}

TEST(D3DDraw, IndexedDrawsAndTheirRecord) {
    TestD3DDevice t;
    selectDiffuse(t.device);
    std::vector<FlatVertex> v = flatQuad(0, 0, 4, 4, 0xFF123456);
    // flatQuad orders its corners for a strip, whereas a fan has to go round the outline. Swapping
    // the last two indices gives top-left, top-right, bottom-right, bottom-left.
    uint16_t fan[] = {0, 1, 3, 2};
    // Drops the calls recorded while the device was being set up, so the draw below is the only
    // entry in the record.
    t.device->clearCalls();
    ASSERT_EQ(t.device->drawIndexedPrimitive(D3DPT_TRIANGLEFAN, flatFormat, v.data(), 4, fan, 4, 0), DD_OK);
    EXPECT_EQ(t.pixel(0, 0), 0x123456u);
    EXPECT_EQ(t.pixel(3, 3), 0x123456u);
    ASSERT_EQ(t.device->calls().size(), 1u);
    const D3DCall& c = t.device->calls()[0];
    EXPECT_EQ(c.kind, D3DCallKind::DrawIndexed);
    EXPECT_EQ(c.a, uint32_t(D3DPT_TRIANGLEFAN));
    EXPECT_EQ(c.vertices.size(), 4u);
    EXPECT_EQ(c.indices, (std::vector<uint16_t>{0, 1, 3, 2}));
    // The record keeps the vertices in their own order, not in index order: entry 3 is the
    // bottom-right corner, with x = 4, although the fan uses it third.
    EXPECT_EQ(c.vertices[3].x, 4.0f);
    // An index past the vertices is refused.
    uint16_t bad[] = {0, 1, 4};
    // Four vertices allow indices 0 to 3, so 4 is the first one out of range.
    EXPECT_EQ(t.device->drawIndexedPrimitive(D3DPT_TRIANGLELIST, flatFormat, v.data(), 4, bad, 3, 0), DDERR_INVALIDPARAMS);
    // Outside a scene nothing is drawn.
    t.device->endScene();
    std::vector<FlatVertex> w = flatQuad(8, 8, 12, 12, 0xFFFFFFFF);
    EXPECT_NE(t.device->drawPrimitive(D3DPT_TRIANGLESTRIP, flatFormat, w.data(), 4, 0), DD_OK);
    EXPECT_EQ(t.pixel(9, 9), 0u);
}

TEST(D3DDraw, ValidationChecksCapabilitiesThenTheScript) {
    Direct3DDeviceConfig config = hardwareDevice3D(testDeviceGuid(), "Test HAL");
    // The device is narrowed to one texture stage, two destination factors, a single alpha
    // comparison and no MODULATE2X. Each step below breaks one of these limits and then puts the
    // state back, so that every failure has just one cause.
    config.desc.wMaxTextureBlendStages = 1;
    config.desc.dpcTriCaps.dwDestBlendCaps = D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_INVSRCALPHA;
    config.desc.dpcTriCaps.dwAlphaCmpCaps = D3DPCMPCAPS_ALWAYS;
    config.desc.dwTextureOpCaps = D3DTEXOPCAPS_ALL & ~D3DTEXOPCAPS_MODULATE2X;
    TestD3DDevice t(8, 8, false, false, config);
    // The odd starting value shows that the call writes the count itself: 1 on success and 0 after
    // a refusal.
    uint32_t passes = 9;
    EXPECT_EQ(t.device->validateDevice(&passes), DD_OK);
    EXPECT_EQ(passes, 1u);
    // The destination factor matters only once blending is on. ONE is not among the two factors
    // allowed above, while INVSRCALPHA is.
    t.device->setRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    t.device->setRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    EXPECT_EQ(t.device->validateDevice(&passes), D3DERR_UNSUPPORTEDFACTORVALUE);
    EXPECT_EQ(passes, 0u);
    t.device->setRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    EXPECT_EQ(t.device->validateDevice(&passes), DD_OK);
    t.device->setRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 1);
    // Only ALWAYS was granted for the alpha comparison, so GREATER is refused while the alpha test
    // is on. Turning the test off is enough to clear this; the comparison itself stays set.
    t.device->setRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATER);
    EXPECT_NE(t.device->validateDevice(&passes), DD_OK);
    t.device->setRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 0);
    t.device->setTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
    EXPECT_EQ(t.device->validateDevice(&passes), D3DERR_UNSUPPORTEDCOLOROPERATION);
    t.device->setTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    // Enabling stage 1 asks for two stages where the device has one. Disabling it again brings the
    // setup back within the limit.
    t.device->setTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    EXPECT_EQ(t.device->validateDevice(&passes), D3DERR_TOOMANYOPERATIONS);
    t.device->setTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);

    // The script has the last word once the capabilities allow the states.
    int asked = 0;
    // The validator is installed outside the device and holds a reference to the local counter, so
    // it has to be removed before this test ends.
    setDirect3DValidator([&](const Direct3DDrawing& d) {
        ++asked;
        return d.renderStateValue(D3DRENDERSTATE_SRCBLEND) == D3DBLEND_SRCALPHA ? D3DERR_CONFLICTINGRENDERSTATE : DD_OK;
    });
    EXPECT_EQ(t.device->validateDevice(&passes), DD_OK);
    t.device->setRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    EXPECT_EQ(t.device->validateDevice(&passes), D3DERR_CONFLICTINGRENDERSTATE);
    // The script ran for both calls, the accepted and the refused one. Both had to pass the
    // capability checks first.
    EXPECT_EQ(asked, 2);
    setDirect3DValidator(nullptr);
    EXPECT_EQ(t.device->validateDevice(&passes), DD_OK);
}

TEST(D3DDraw, TexturesAreHeldWhileBound) {
    TestD3DDevice t;
    DirectDrawSurface* tex = t.texture(2, 2, rgbFormat(32, 0xFF0000, 0xFF00, 0xFF), {1, 2, 3, 4});
    // Counted while the test still holds its own reference. Binding keeps the surface alive, so
    // the release leaves the count as it was, and only unbinding, which drops the last reference,
    // lowers it by one.
    const int before = liveDirectDrawSurfaces();
    t.device->setTexture(1, tex);
    tex->release();
    EXPECT_EQ(liveDirectDrawSurfaces(), before);
    EXPECT_EQ(t.device->boundTexture(1), tex);
    t.device->setTexture(1, nullptr);
    EXPECT_EQ(liveDirectDrawSurfaces(), before - 1);
    // Only texture surfaces may be bound.
    EXPECT_NE(t.device->setTexture(0, t.target), DD_OK);
}

}  // namespace
