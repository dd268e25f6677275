// Render items and the direct tile drawing: the vertices, colours and
// render states they hand to the device, and what the rasteriser makes of
// them.
#include <gtest/gtest.h>

#include "tests/morvane/display/d3d_test_util.h"
#include "morvane/display/directx7/dd7_renderlist.h"
#include "morvane/display/directx7/dd7_texture.h"
#include "morvane/image/image_32.h"
#include "morvane/image/image_zar.h"
#include "morvane/render/DirectX7_Render/dx7_font.h"
#include "support/warning_capture.h"

using namespace platform;
using d3dtest::TestHost;

namespace {

// Tolerance in pixels for the line test, whose end points come out of cutting a line at the clip's
// edges; the other tests compare floats exactly or name a tolerance of their own.
constexpr float eps = 1e-4f;

// The row length passed is w itself, as the rows are packed without padding. The pixel vector dies
// on return, so the texture can't go on reading from it. The caller holds the returned reference
// and has to release it.
DD7Texture* solidTexture(TestHost& host, int32_t w, int32_t h, uint32_t word) {
    std::vector<uint32_t> pixels(size_t(w) * size_t(h), word);
    return host.d3d.createTexture(pixels.data(), w, w, h, DD7Direct3D::exactSize | DD7Direct3D::noDither);
}

// Names the corners in the order top, right, bottom, left, clockwise round the diamond. Values
// above 1 pass through unchanged, which the overbright tests need.
CornerLights lights(const Vec3& top, const Vec3& right, const Vec3& bottom, const Vec3& left) {
    CornerLights c;
    c.corner[CornerLights::top] = top;
    c.corner[CornerLights::right] = right;
    c.corner[CornerLights::bottom] = bottom;
    c.corner[CornerLights::left] = left;
    return c;
}

// Gives each test a 96 x 96 host with an open scene and an empty call log, so what a test reads
// back was sent by its own draws. Derived fixtures pass in the render states that the device is to
// refuse, or ask for a depth buffer.
class Items : public ::testing::Test {
protected:
    // The defaults let TEST_F construct the fixture without arguments; derived fixtures supply
    // their own through a constructor that takes none.
    explicit Items(bool depth = false, std::vector<int32_t> refused = {}) : host(96, 96, depth) {
        // The validator has to be in place before findAllowedStates, which settles the states the
        // drawing code may choose. It is set through a free function and not on the host, so it is
        // removed again straight afterwards.
        setDirect3DValidator(d3dtest::refuseStates(std::move(refused)));
        host.findAllowedStates();
        setDirect3DValidator(nullptr);
        host.openScene();
        // A global that outlives the host; without the reset a test could read the kind left by
        // the test before it.
        lastDrawKind = 0;
        // The states the tests look for are named ones numbered from 1, so starting at 0 means
        // that a state found in renderState.current afterwards was chosen by a draw.
        host.d3d.renderState.select(host.dev(), 0);
        // Drops what the set-up sent to the device; otherwise the counts and indices of the draws
        // would be off.
        host.dev()->clearCalls();
    }
    void TearDown() override { setDirect3DValidator(nullptr); }
    TestHost host;
};

// ---- Tiles

TEST_F(Items, TileInsideTheClipIsTwoFiveVertexStrips) {
    DD7Texture* t = solidTexture(host, 32, 16, 0xFFFFFFFFu);
    ASSERT_NE(t, nullptr);
    const float blend[3] = {0, 0, 0};
    // Four different corner colours let each vertex's diffuse tell which corner, or which mean of
    // two corners, it was taken from.
    const CornerLights l = lights(Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1), Vec3(1, 1, 1));
    host.d3d.drawTileQuad(t, Point{10, 20}, blend, 0.0f, l, false, Rect{0, 0, 96, 96});
    auto draws = host.draws();
    ASSERT_EQ(draws.size(), 2u);
    for (const D3DCall* c : draws) {
        EXPECT_EQ(c->kind, D3DCallKind::Draw);
        EXPECT_EQ(c->a, uint32_t(D3DPT_TRIANGLESTRIP));
        EXPECT_EQ(c->vertices.size(), 5u);
    }
    // The strip runs top left, top middle, left middle, bottom middle, bottom left. Its three
    // triangles fill the left half, and the second strip mirrors them on the right.
    const auto& left = draws[0]->vertices;
    // (x0, y0) mean of top and left; the middle column the top corner...
    EXPECT_FLOAT_EQ(left[0].x, 10.5f);
    EXPECT_FLOAT_EQ(left[0].y, 20.5f);
    // The mean of red and white is (1, 0.5, 0.5); 0.5 x 255 = 127.5 is truncated to 0x7F, not
    // rounded to 0x80.
    EXPECT_EQ(left[0].diffuse, 0xFFFF7F7Fu);
    EXPECT_FLOAT_EQ(left[1].x, 26.5f);
    EXPECT_EQ(left[1].diffuse, 0xFFFF0000u);
    EXPECT_FLOAT_EQ(left[1].u0, 0.5f);
    // Vertex 2 sits halfway down the left edge, where the diamond's left corner is, so it carries
    // that corner's white unmixed.
    EXPECT_EQ(left[2].diffuse, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(left[2].v0, 0.5f);
    EXPECT_EQ(left[3].diffuse, 0xFF0000FFu);
    EXPECT_FLOAT_EQ(left[4].y, 36.5f);
    const auto& right = draws[1]->vertices;
    EXPECT_FLOAT_EQ(right[0].x, 42.5f);
    // The tile's upper right is the mean of the red top and the green right corner.
    EXPECT_EQ(right[0].diffuse, 0xFF7F7F00u);
    EXPECT_EQ(right[2].diffuse, 0xFF00FF00u);
    EXPECT_FLOAT_EQ(right[4].u0, 1.0f);
    EXPECT_EQ(host.d3d.renderState.current, RenderState::gtexGA);
    EXPECT_EQ(lastDrawKind, 1);
    // In white light the tile covers exactly the 32 x 16 pixels from (11, 21).
    host.dev()->clear(0, nullptr, D3DCLEAR_TARGET, 0, 0, 0);
    const CornerLights white = lights(Vec3::white, Vec3::white, Vec3::white, Vec3::white);
    host.d3d.drawTileQuad(t, Point{10, 20}, blend, 0.0f, white, false, Rect{0, 0, 96, 96});
    // Pixel centres lie at whole numbers, so the span 10.5 to 42.5 holds columns 11 to 42 and 20.5
    // to 36.5 holds rows 21 to 36. The four black pixels checked below lie one step outside each
    // edge.
    EXPECT_EQ(host.pixel(11, 21), 0xFFFFFFu);
    EXPECT_EQ(host.pixel(42, 36), 0xFFFFFFu);
    EXPECT_EQ(host.pixel(10, 21), 0u);
    EXPECT_EQ(host.pixel(11, 20), 0u);
    EXPECT_EQ(host.pixel(43, 36), 0u);
    EXPECT_EQ(host.pixel(42, 37), 0u);

    // A second tile chooses no state again.
    host.dev()->clearCalls();
    // The previous tile left gtexGA selected and this one wants the same state, so no texture
    // stage call may appear in the log.
    host.d3d.drawTileQuad(t, Point{40, 40}, blend, 0.0f, l, false, Rect{0, 0, 96, 96});
    for (const D3DCall& c : host.dev()->calls()) EXPECT_NE(c.kind, D3DCallKind::StageState);
    t->release();
}

TEST_F(Items, TileTouchingTheClipGoesThroughClipping) {
    DD7Texture* t = solidTexture(host, 32, 16, 0xFFFFFFFFu);
    const float blend[3] = {0, 0, 0};
    const CornerLights l = lights(Vec3::white, Vec3::white, Vec3::white, Vec3::white);
    // x0 + W = 10.5 + 32 reaches past the clip's right edge at 42.
    host.d3d.drawTileQuad(t, Point{10, 20}, blend, 0.0f, l, false, Rect{0, 0, 42, 96});
    auto draws = host.draws();
    ASSERT_FALSE(draws.empty());
    for (const D3DCall* c : draws) EXPECT_EQ(c->kind, D3DCallKind::DrawIndexed);
    // Looks at vertices through the indices, since those are the ones that reach the screen.
    for (const D3DCall* c : draws)
        for (uint16_t i : c->indices) EXPECT_LE(c->vertices[i].x, 42.0f);
    // Row 28 is well inside the tile's rows 21 to 36, so the clip alone decides. Its right edge is
    // exclusive: column 41 is drawn and 42 is not.
    EXPECT_NE(host.pixel(41, 28), 0u);
    EXPECT_EQ(host.pixel(42, 28), 0u) << "nothing right of the clip";
    // Inside by a margin the tile is two strips again.
    host.dev()->clearCalls();
    host.d3d.drawTileQuad(t, Point{10, 20}, blend, 0.0f, l, false, Rect{0, 0, 43, 96});
    // The list fetched earlier describes the clipped tile from before clearCalls, so it has to be
    // fetched anew.
    draws = host.draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0]->kind, D3DCallKind::Draw);
    t->release();
}

TEST_F(Items, TileLightBlendAndFade) {
    // The odd size serves the fade below: half of 180 puts the top middle vertex 90 pixels from
    // the first, and half of 4 puts the left middle one 2 pixels away.
    DD7Texture* t = solidTexture(host, 180, 4, 0xFFFFFFFFu);
    const float blend[3] = {1.0f, 0.5f, 0.0f};
    const CornerLights l = lights(Vec3(0.8f, 0.8f, 0.8f), Vec3(1, 1, 1), Vec3(2, 2, 2), Vec3(0, 0, 0));
    // The tile ends at 180.5, inside a clip of 200, so it stays two strips and the vertex numbers
    // of the first tile test hold. Vertex 1 is the top corner: 0.8 x 255 = 204 = 0xCC.
    host.d3d.drawTileQuad(t, Point{0, 0}, blend, 0.0f, l, false, Rect{0, 0, 200, 96});
    ASSERT_EQ(host.draws().size(), 2u);
    ASSERT_EQ(host.draws()[0]->vertices.size(), 5u);
    EXPECT_EQ(host.draws()[0]->vertices[1].diffuse, 0xFFCCCCCCu) << "amount 0: the light itself";
    EXPECT_EQ(host.draws()[0]->vertices[3].diffuse, 0xFFFFFFFFu) << "clamped to 1";
    host.dev()->clearCalls();
    host.d3d.drawTileQuad(t, Point{0, 0}, blend, 1.0f, l, false, Rect{0, 0, 200, 96});
    ASSERT_EQ(host.draws().size(), 2u);
    // The blend colour is (1, 0.5, 0): red stays 0.8, green becomes 0.4 x 255 = 102 = 0x66 and
    // blue goes to 0.
    EXPECT_EQ(host.draws()[0]->vertices[1].diffuse, 0xFFCC6600u) << "amount 1: the light times the blend colour";

    // Fade: alpha 0 at the fade centre, 255 from 90 pixels away.
    host.d3d.fadeCentreX = 0.5f;
    // The centre is put exactly on vertex 0, which lies at (0.5, 0.5). The expected alpha is the
    // squared distance times 0.031875, capped at 255: 90 x 90 gives about 258 and so 255, while 2
    // x 2 gives 0.1275 and so 0.
    host.d3d.fadeCentreY = 0.5f;
    host.dev()->clearCalls();
    host.d3d.drawTileQuad(t, Point{0, 0}, blend, 0.0f, l, true, Rect{0, 0, 200, 96});
    ASSERT_EQ(host.draws().size(), 2u);
    const auto& v = host.draws()[0]->vertices;
    EXPECT_EQ(v[0].diffuse >> 24, 0u);
    EXPECT_EQ(v[1].diffuse >> 24, 255u) << "(90, 0) away";
    EXPECT_EQ(v[2].diffuse >> 24, uint32_t(4.0f * 0.031875f)) << "(0, 2) away";
    t->release();
}

// Refuses gtexGA, the state 7 of the comments below, so that translucent drawing has to take its
// other path.
class ItemsWithoutGtexGA : public Items {
protected:
    ItemsWithoutGtexGA() : Items(false, {RenderState::gtexGA}) {}
};

TEST_F(ItemsWithoutGtexGA, TranslucentTilesDrawPremultipliedAndAdditive) {
    DD7Texture* t = solidTexture(host, 8, 4, 0xFFFFFFFFu);
    const float blend[3] = {0, 0, 0};
    const CornerLights l = lights(Vec3(1, 0.5f, 0), Vec3::white, Vec3::white, Vec3::white);
    // Puts the tile nearly 1000 pixels from the fade centre. With gtexGA the distance rule would
    // give alpha 255 there; on this path 96 is expected instead.
    host.d3d.fadeCentreX = 1000;
    host.d3d.drawTileQuad(t, Point{2, 2}, blend, 0.0f, l, true, Rect{0, 0, 96, 96});
    // The fade alpha 96 is below 220 while state 7 is refused.
    const auto& v = host.draws()[0]->vertices;
    // Vertex 1 has the top corner's light, (255, 127, 0) in bytes. Multiplied by 96 and shifted
    // down by 8 it becomes (95, 47, 0), or 0x5F2F00.
    EXPECT_EQ(v[1].diffuse & 0xFFFFFF, uint32_t((255 * 96 >> 8) << 16 | (127 * 96 >> 8) << 8));
    EXPECT_EQ(host.d3d.renderState.current, RenderState::gtexA) << "back to the tile state afterwards";
    // The additive blend is over by the time the draw returns, as the state checked above shows,
    // so the call log has to be searched for it.
    bool additive = false;
    for (const D3DCall& c : host.dev()->calls())
        if (c.kind == D3DCallKind::RenderState && c.a == D3DRENDERSTATE_DESTBLEND && c.b == D3DBLEND_ONE) additive = true;
    EXPECT_TRUE(additive);
    t->release();
}

// A record carries packed corner colours in place of float lights and is drawn by a free function.
// The test builds its own host because it needs neither refused states nor a depth buffer.
TEST(TileQuadRecord, DrawsLikeATileWithItsOwnColours) {
    TestHost host(64, 64);
    host.findAllowedStates();
    host.openScene();
    lastDrawKind = 0;
    DD7Texture* t = solidTexture(host, 16, 8, 0xFFFFFFFFu);
    TileQuadRecord r;
    r.x = 4;
    r.y = 4;
    r.texture = t;
    // Entry 0 is the top corner, which lands in vertex 1. Its own alpha 0xFF is replaced by 0x60 =
    // 96, while the colour bytes pass through unmultiplied.
    r.corners[0] = 0xFF102030u;
    r.corners[3] = 0xFF000000u;
    r.clip = Rect{0, 0, 64, 64};
    r.fade = 1;
    host.dev()->clearCalls();
    drawTileQuadRecord(&host.d3d, r);
    const auto draws = host.draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0]->vertices[1].diffuse, 0x60102030u) << "fade makes the corner alphas 96";
    t->release();
}

// ---- Sprites

struct SpriteFixture {
    // Builds an animation of one frame with a single white layer, so a vertex colour shows the
    // light alone. The offset shifts the layer from the point at which the sprite is drawn.
    explicit SpriteFixture(TestHost& host, int32_t w = 8, int32_t h = 6, Point offset = Point{0, 0}) {
        set.reset(new SpriteAnimation);
        set->setFrameCount(1, 1);
        RefPtr<Image32> picture(Image32::create(w, h));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) picture->setWord(x, y, 0xFFFFFFFFu);
        RefPtr<ImageZAR> zar(ImageZAR::create(picture.get(), true));
        set->frame(0, 0)->setLayer(0, zar.get(), offset.x, offset.y);
        // The texture belongs to the host's Direct3D side, so the host has to outlive this
        // fixture.
        set->frame(0, 0)->layers[0].texture = host.d3d.createZARTexture(zar.get());
    }
    // Items still in the render list may hold the animation after this fixture has gone. The
    // texture pointer is therefore cleared as well as released, or the animation would be left
    // pointing at a released texture.
    ~SpriteFixture() {
        if (DD7Texture* t = set->frame(0, 0)->layers[0].texture) t->release();
        set->frame(0, 0)->layers[0].texture = nullptr;
    }
    SpriteFrame* frame() { return set->frame(0, 0); }
    RefPtr<SpriteAnimation> set;
};

TEST_F(Items, SpriteQuadsAreClippedWithTheirTextureCoordinates) {
    SpriteFixture sprite(host, 8, 6, Point{-2, 0});
    const CornerLights white = lights(Vec3::white, Vec3::white, Vec3::white, Vec3::white);
    // The constructor draws at once and the render list keeps the item, which is why the tests
    // create items with new and don't delete them. The pointer is good until the list is cleared.
    auto* item = new RenderItem_Sprite(&host.d3d, Point{12, 10}, sprite.set.get(), sprite.frame(), nullptr, 1.0f, false,
                                       &white, Rect{14, 0, 96, 96});
    EXPECT_STREQ(item->kindName(), "Sprite");
    EXPECT_EQ(sprite.set->refCount(), 2) << "the item holds the animation";
    const auto draws = host.draws();
    ASSERT_EQ(draws.size(), 1u);
    const auto& v = draws[0]->vertices;
    // The layer spans x 10..18; the clip starts at 14.
    EXPECT_FLOAT_EQ(v[0].x, 14.5f);
    // The layer starts at 12 - 2 = 10 and the clip cuts off 4 of its 8 texels, so u starts at 4/8.
    // The half pixel is added to the cut position and has no part in u.
    EXPECT_FLOAT_EQ(v[0].u0, 4.0f / 8.0f);
    EXPECT_FLOAT_EQ(v[3].x, 18.5f);
    EXPECT_FLOAT_EQ(v[3].u0, 1.0f);
    EXPECT_FLOAT_EQ(v[0].z, 0.001f);
    EXPECT_EQ(v[0].diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(lastDrawKind, 2);

    // A layer wholly outside the clip draws nothing.
    host.dev()->clearCalls();
    new RenderItem_Sprite(&host.d3d, Point{12, 10}, sprite.set.get(), sprite.frame(), nullptr, 1.0f, false, &white,
                          Rect{40, 0, 96, 96});
    EXPECT_TRUE(host.draws().empty());
    // Clearing the list releases the items and, with them, their references to the animation; the
    // fixture's own is the one that remains.
    host.d3d.renderList.clear();
    EXPECT_EQ(sprite.set->refCount(), 1);
}

TEST_F(Items, OverbrightSpritesGetAnAdditivePass) {
    SpriteFixture sprite(host);
    // Only red is above 1. The first pass shows it capped at 0xFF, with 0.25 x 255 = 63 = 0x3F for
    // blue; the second adds the missing 0.5 x 0.8 x 255 = 102 = 0x66 in red and nothing in the
    // other channels.
    const CornerLights bright = lights(Vec3(1.5f, 1.0f, 0.25f), Vec3::white, Vec3::white, Vec3::white);
    new RenderItem_Sprite(&host.d3d, Point{10, 10}, sprite.set.get(), sprite.frame(), nullptr, 0.8f, false, &bright,
                          Rect{0, 0, 96, 96});
    const auto draws = host.draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0]->vertices[0].diffuse, 0xCCFFFF3Fu) << "state 7: alpha 0.8, channels capped at 1";
    EXPECT_EQ(draws[1]->vertices[0].diffuse, 0xFF660000u) << "the excess 0.5 times alpha 0.8";
    EXPECT_EQ(host.d3d.renderState.current, RenderState::gtexAddAlpha);
}

// Takes away both additive texture states, so the light above 1 can't be added in a second pass.
class ItemsWithoutAdditive : public Items {
protected:
    ItemsWithoutAdditive() : Items(false, {RenderState::gtexAdd, RenderState::gtexAddAlpha}) {}
};

TEST_F(ItemsWithoutAdditive, OverbrightSpritesAreHalvedInstead) {
    SpriteFixture sprite(host);
    const CornerLights bright = lights(Vec3(1.5f, 1.0f, 0.25f), Vec3::white, Vec3::white, Vec3::white);
    new RenderItem_Sprite(&host.d3d, Point{10, 10}, sprite.set.get(), sprite.frame(), nullptr, 1.0f, false, &bright,
                          Rect{0, 0, 96, 96});
    const auto draws = host.draws();
    ASSERT_EQ(draws.size(), 1u) << "no second pass";
    // Green and blue are halved along with red, to 0x7F and 0x1F, which keeps the light's hue at
    // the cost of half its brightness.
    EXPECT_EQ(draws[0]->vertices[0].diffuse, 0xFFBF7F1Fu) << "min(1.5 x 0.5, 1) = 0.75";
}

TEST_F(Items, LayerLightsScaleTheLight) {
    SpriteFixture sprite(host);
    const CornerLights white = lights(Vec3::white, Vec3::white, Vec3::white, Vec3::white);
    // The first three numbers are L for red, green and blue and the fourth is k. Red is 0.5 x 0.5
    // + 0.5 = 0.75, and 0.75 x 255 truncates to 191 = 0xBF.
    const LayerLight layer[4] = {{0.5f, 1.0f, 0.0f, 0.5f, 0.0f}, {}, {}, {}};
    new RenderItem_Sprite(&host.d3d, Point{10, 10}, sprite.set.get(), sprite.frame(), layer, 1.0f, false, &white,
                          Rect{0, 0, 96, 96});
    // C x (L x k + 1 - k): 0.75, 1.0, 0.5.
    EXPECT_EQ(host.draws()[0]->vertices[0].diffuse, 0xFFBFFF7Fu);
}

TEST_F(Items, GhostsAreFaint) {
    SpriteFixture sprite(host);
    const CornerLights white = lights(Vec3::white, Vec3::white, Vec3::white, Vec3::white);
    // The flag after the opacity marks the ghost; the opacity itself is full, so the factor 0.3 is
    // the ghost's alone.
    new RenderItem_Sprite(&host.d3d, Point{10, 10}, sprite.set.get(), sprite.frame(), nullptr, 1.0f, true, &white,
                          Rect{0, 0, 96, 96});
    EXPECT_EQ(host.draws()[0]->vertices[0].diffuse >> 24, 76u) << "1.0 x 0.3 x 255, truncated";
}

// Adds a depth buffer and the checkerboard mask. The log is cleared a second time because the mask
// is made after the base fixture has cleared it.
class ItemsWithDepth : public Items {
protected:
    ItemsWithDepth() : Items(true) {
        host.makeMask();
        host.dev()->clearCalls();
    }
};

TEST_F(ItemsWithDepth, DualAlphaSpritesMaskTheirDepthInACheckerboard) {
    SpriteFixture sprite(host);
    const CornerLights white = lights(Vec3::white, Vec3::white, Vec3::white, Vec3::white);
    RectList all;
    all.add(Rect{0, 0, 96, 96});
    // The sprites below are drawn within a frame begun on the render list, which the plain sprite
    // tests do without.
    host.d3d.renderList.beginFrame(&host.d3d, all);
    // A ghost draws nothing at all in this mode.
    new RenderItem_Sprite(&host.d3d, Point{10, 10}, sprite.set.get(), sprite.frame(), nullptr, 1.0f, true, &white,
                          Rect{0, 0, 96, 96});
    EXPECT_TRUE(host.draws().empty());

    // An even and an odd column, to show both positions of the mask.
    for (int32_t x : {20, 41}) {
        host.dev()->clearCalls();
        new RenderItem_Sprite(&host.d3d, Point{x, 10}, sprite.set.get(), sprite.frame(), nullptr, 1.0f, false, &white,
                              Rect{0, 0, 96, 96});
        const auto draws = host.draws();
        // The first draw is the sprite's picture; the second, with two sets of texture
        // coordinates, is the pass for its depth.
        ASSERT_EQ(draws.size(), 2u);
        EXPECT_EQ(draws[1]->b, dualTexturedVertexFormat);
        const auto& v = draws[1]->vertices[0];
        EXPECT_FLOAT_EQ(v.x, float(x) - 0.5f);
        EXPECT_FLOAT_EQ(v.z, 0.005f);
        // The first coordinate set addresses the mask, 256 texels wide. Starting one texel in at
        // odd x keeps odd screen columns on odd mask columns, so the checkerboard stays fixed to
        // the screen wherever a sprite stands.
        EXPECT_FLOAT_EQ(v.u0, (x & 1) ? 1.0f / 256.0f : 0.0f) << "an odd x moves the mask a texel";
        EXPECT_FLOAT_EQ(v.u1, 0.0f);
    }
    // The mask pass has to put the device back: with depth writing, the alpha reference or the
    // second texture left on, the draws that follow would be affected.
    EXPECT_EQ(host.dev()->renderStateValue(D3DRENDERSTATE_ZWRITEENABLE), 0u);
    EXPECT_EQ(host.dev()->renderStateValue(D3DRENDERSTATE_ALPHAREF), 0u);
    EXPECT_EQ(host.dev()->boundTexture(1), nullptr);

    // A tile drawn over the sprite afterwards leaves every second sprite pixel.
    DD7Texture* floor = solidTexture(host, 40, 20, 0xFF0000FFu);
    const float blend[3] = {0, 0, 0};
    // The floor covers the whole first sprite and is drawn after it. Pixels where the mask let the
    // sprite write its depth keep the sprite; the others take the floor's blue.
    host.d3d.drawTileQuad(floor, Point{16, 8}, blend, 0.0f, white, false, Rect{0, 0, 96, 96});
    int white_ = 0, blue = 0;
    // These 6 x 4 = 24 pixels lie wholly inside the sprite at x 20, away from its edges, so a
    // checkerboard splits them evenly into 12 and 12.
    for (int32_t y = 12; y < 16; ++y)
        for (int32_t x = 22; x < 28; ++x) {
            const uint32_t p = host.pixel(x, y);
            white_ += p == 0xFFFFFFu;
            blue += p == 0x0000FFu;
        }
    EXPECT_EQ(white_, 12);
    EXPECT_EQ(blue, 12);
    floor->release();
}

// ---- Boxes, rectangles, triangles and lines

TEST_F(Items, BoxesAreTwelveTranslucentLines) {
    Projection p;
    // The box is x0, y0, z0, x1, y1, z1, so vertex 3, checked below as (2, 0, 1), is the corner
    // (x1, y0, z1).
    const float box[6] = {0, 0, 0, 2, 3, 1};
    auto* item = new RenderItem_Box3D(&host.d3d, box, 0xFF00FF00u, Point{40, 40}, p, Rect{0, 0, 96, 96});
    EXPECT_EQ(item->colour, 0x8000FF00u) << "alpha 128 after drawing, whatever was given";
    const auto draws = host.draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->a, uint32_t(D3DPT_LINELIST));
    // Twelve edges with two ends each, sent in a single indexed draw.
    EXPECT_EQ(draws[0]->indices.size(), 24u);
    const Vec3 corner = p.projectFine(Vec3(2, 0, 1));
    // The projected corner is moved by the given screen point alone; lines get no half pixel,
    // unlike the tile and sprite quads.
    EXPECT_FLOAT_EQ(draws[0]->vertices[3].x, corner.x + 40);
    EXPECT_FLOAT_EQ(draws[0]->vertices[3].y, corner.y + 40);
    EXPECT_EQ(host.d3d.renderState.current, RenderState::shadeFAlpha);
    EXPECT_EQ(lastDrawKind, 4);
}

TEST_F(Items, HighlightBracketsPulse) {
    Projection p;
    const float box[6] = {0, 0, 0, 2, 2, 2};
    // The phase is a static member shared by all highlight boxes, and each one drawn moves it on.
    // It is set here so that the result doesn't depend on boxes drawn earlier.
    RenderItem_HiliteBox::phase = 0;
    // Wide enough to cut nothing, so the triangles and their vertex order come through the
    // clipping unchanged.
    const Rect everywhere{-1000, -1000, 1000, 1000};
    new RenderItem_HiliteBox(&host.d3d, 1.0f, box, 0xFFFFFF00u, Point{48, 48}, p, everywhere);
    EXPECT_NEAR(RenderItem_HiliteBox::phase, M_PI / 64, 1e-12);
    EXPECT_EQ(host.d3d.renderState.current, RenderState::shadeAdd);
    // Both brackets as fans of the strip's clipped triangles; the third and
    // fifth vertices black under the additive state.
    const auto draws = host.draws();
    // Two brackets of four triangles each, with one draw per triangle.
    ASSERT_EQ(draws.size(), 8u);
    // Black adds nothing under the additive state, so the bracket fades out towards this vertex.
    EXPECT_EQ(draws[0]->vertices[2].diffuse, 0u);
    // The first bracket's corner B is the projection of (x0 - s, y1, z1 + s).
    const Vec3 b = p.projectPoint(Vec3(-1, 2, 3));
    EXPECT_FLOAT_EQ(draws[0]->vertices[1].x, b.x + 48);
    EXPECT_EQ(draws[0]->vertices[0].diffuse, 0xFFFFFF00u);
    RenderItem_HiliteBox::phase = 2 * M_PI;
    new RenderItem_HiliteBox(&host.d3d, 1.0f, box, 0xFFFFFF00u, Point{48, 48}, p, everywhere);
    EXPECT_NEAR(RenderItem_HiliteBox::phase, M_PI / 64, 1e-9) << "the phase wraps";
}

// Refuses the additive and the flat alpha shading states for the plain shapes, and gtexGA for the
// textured ones in the second half of the test.
class ItemsWithoutShadeAddOrFAlpha : public Items {
protected:
    ItemsWithoutShadeAddOrFAlpha() : Items(false, {RenderState::shadeAdd, RenderState::shadeFAlpha, RenderState::gtexGA}) {}
};

TEST_F(ItemsWithoutShadeAddOrFAlpha, FallbacksAdjustTheColours) {
    auto* rect = new RenderItem_FlatRect(&host.d3d, Rect{2, 2, 10, 10}, 0xC0FF0000u, 2, Rect{0, 0, 96, 96});
    // The rectangle halves its alpha, 0xC0 to 0x60, and leaves the colour bytes; the triangle
    // below does the reverse.
    EXPECT_EQ(rect->colour, 0x60FF0000u) << "additive falls back to vertex alpha at half";
    EXPECT_EQ(host.d3d.renderState.current, RenderState::shadeVAlpha);
    const float pts[3][3] = {{20, 20, 0.5f}, {40, 20, 0.5f}, {20, 40, 0.5f}};
    const uint32_t cols[3] = {0xFFFF8040u, 0xFF000000u, 0x80FFFFFFu};
    host.dev()->clearCalls();
    new RenderItem_FlatTrig(&host.d3d, pts, cols, 2, Rect{0, 0, 96, 96});
    EXPECT_EQ(host.draws()[0]->vertices[0].diffuse, 0xFF7F4020u) << "colour bytes halved, alpha kept";
    EXPECT_EQ(host.draws()[0]->vertices[2].diffuse, 0x807F7F7Fu);
    // The third number of a point is its depth, and rhw is its reciprocal: 1 / 0.5 = 2.
    EXPECT_FLOAT_EQ(host.draws()[0]->vertices[0].rhw, 2.0f);

    // A texture rectangle below alpha 220 without state 7: pre-multiplied, additive.
    DD7Texture* t = solidTexture(host, 8, 8, 0xFFFFFFFFu);
    host.dev()->clearCalls();
    auto* tr = new RenderItem_TextureRect(&host.d3d, Rect{50, 50, 58, 58}, 0x80FF0000u, t, nullptr, 0, Rect{0, 0, 96, 96});
    // Alpha 128 is folded into the colour, 255 x 128 >> 8 = 127 = 0x7F, and the alpha itself
    // becomes 0xFF so that it isn't applied twice.
    EXPECT_EQ(tr->colour, 0xFF7F0000u);
    EXPECT_EQ(host.d3d.renderState.current, RenderState::gtexAddAlpha);
    EXPECT_FLOAT_EQ(host.draws()[0]->vertices[3].u0, 8.0f * 1.0f / 8.0f);
    // A triangle is judged by the sum of its three alphas: 255 + 255 + 128 = 638 is below 660 = 3
    // x 220, although two of the vertices are opaque. The third vertex's white is scaled by its
    // own alpha to 0x7F.
    const uint32_t tcols[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0x80FFFFFFu};
    host.dev()->clearCalls();
    new RenderItem_TextureTrig(&host.d3d, pts, tcols, t, nullptr, 0, Rect{0, 0, 96, 96});
    EXPECT_EQ(host.draws()[0]->vertices[2].diffuse, 0xFF7F7F7Fu) << "alphas summing below 660";
    t->release();
}

TEST_F(Items, RectanglesAndTrianglesChooseTheirStatesByFlags) {
    // Flag value 0 asks for opaque drawing, 1 for vertex alpha and 2 for additive; with no state
    // refused each gets its first choice.
    struct Case {
        int32_t flags;
        int32_t state;
    } cases[] = {{0, RenderState::shade}, {1, RenderState::shadeVAlpha}, {2, RenderState::shadeAdd}};
    for (const Case& c : cases) {
        new RenderItem_FlatRect(&host.d3d, Rect{2, 2, 10, 10}, 0xFF00FF00u, c.flags, Rect{0, 0, 96, 96});
        EXPECT_EQ(host.d3d.renderState.current, c.state) << c.flags;
    }
    host.dev()->clearCalls();
    new RenderItem_FlatRect(&host.d3d, Rect{2, 2, 10, 10}, 0xFF00FF00u, 0, Rect{20, 20, 30, 30});
    EXPECT_TRUE(host.draws().empty()) << "clipped away";
    // Texel coordinates in texture pixels.
    DD7Texture* t = solidTexture(host, 16, 8, 0xFFFFFFFFu);
    const float pts[3][3] = {{20, 20, 0.25f}, {40, 20, 0.25f}, {20, 40, 0.25f}};
    const uint32_t cols[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    // Pairs of u and v in texels, which the item divides by the texture's size: 16 / 16 and 8 / 8
    // both give 1.
    const float texels[6] = {0, 0, 16, 0, 0, 8};
    host.dev()->clearCalls();
    auto* trig = new RenderItem_TextureTrig(&host.d3d, pts, cols, t, texels, 0, Rect{0, 0, 96, 96});
    EXPECT_FLOAT_EQ(trig->uv[1][0], 1.0f);
    EXPECT_FLOAT_EQ(trig->uv[2][1], 1.0f);
    EXPECT_FLOAT_EQ(host.draws()[0]->vertices[0].rhw, 4.0f);
    EXPECT_EQ(host.d3d.renderState.current, RenderState::gtexGA);
    t->release();
}

TEST_F(Items, LinesAreCutToTheClip) {
    // The cases are a diagonal cut at both ends, a level line, one wholly before the clip, one
    // above it whose columns are inside, a clip of no width, and an upright line. Level and
    // upright lines have no extent along one axis, where a cut by slope would divide by zero.
    struct Case {
        Point from, to;
        Rect clip;
        bool drawn;
        float x0, y0, x1, y1;
    } cases[] = {
        {{0, 0}, {40, 40}, {10, 10, 30, 30}, true, 10, 10, 30, 30},
        {{5, 20}, {50, 20}, {10, 10, 30, 30}, true, 10, 20, 30, 20},
        {{0, 0}, {5, 5}, {10, 10, 30, 30}, false, 0, 0, 0, 0},
        {{12, 0}, {20, 5}, {10, 10, 30, 30}, false, 0, 0, 0, 0},
        {{12, 12}, {20, 20}, {10, 10, 10, 30}, false, 0, 0, 0, 0},
        {{20, 0}, {20, 50}, {10, 10, 30, 30}, true, 20, 10, 20, 30},
    };
    for (const Case& c : cases) {
        host.dev()->clearCalls();
        new RenderItem_FlatLine(&host.d3d, c.from, c.to, 0xFFFFFFFFu, 0, c.clip);
        const auto draws = host.draws();
        ASSERT_EQ(draws.size(), c.drawn ? 1u : 0u) << c.from.x << "," << c.from.y;
        // A rejected line leaves no draw to look at, so the reading of its vertices is skipped.
        if (!c.drawn) continue;
        const auto& v = draws[0]->vertices;
        EXPECT_NEAR(v[0].x, c.x0, eps);
        EXPECT_NEAR(v[0].y, c.y0, eps);
        EXPECT_NEAR(v[1].x, c.x1, eps);
        EXPECT_NEAR(v[1].y, c.y1, eps);
        EXPECT_FLOAT_EQ(v[0].rhw, 0.01f);
    }
    EXPECT_EQ(lastDrawKind, 9);
}

// ---- Text

// A font of three glyphs: space (4 wide), '!' (3 wide) and '"' (5 wide).
DD7Font* testFont(TestHost& host) {
    // The widths add up to the sheet's 12 columns.
    const int32_t widths[3] = {4, 3, 5};
    RefPtr<Image32> sheet(Image32::create(12, 7));
    for (int32_t x = 0, g = 0, left = 0; x < 12; ++x) {
        // On reaching the first column of the next glyph, moves left there and counts g on. The
        // magenta marks in the top row thus fall on columns 3, 6 and 11, the last of each glyph; g
        // stops at 2, within the array.
        if (x >= left + widths[g]) left += widths[g++];
        for (int32_t y = 0; y < 7; ++y)
            sheet->setWord(x, y, y == 0 ? (x == left + widths[g] - 1 ? 0xFFFF00FFu : 0xFF000000u) : 0xFFFFFFFFu);
    }
    return DD7Font::create(&host.d3d, sheet.get());
}

TEST_F(Items, TextIsQueuedAndDrawnAfterTheGeometry) {
    RefPtr<DD7Font> font(testFont(host));
    ASSERT_TRUE(font);
    ASSERT_EQ(font->glyphs.size(), 3u);
    // Text first, then a rectangle over the same place: the text still ends on top.
    new RenderItem_String(&host.d3d, font.get(), Point{10, 10}, 0xFFFF0000u, String("!\t\""), Rect{0, 0, 96, 96});
    EXPECT_TRUE(host.draws().empty());
    // The rectangle draws at once while the text waits for the flush. This host has no depth
    // buffer, so drawing order alone decides which ends on top.
    new RenderItem_FlatRect(&host.d3d, Rect{0, 0, 40, 40}, 0xFF00FF00u, 0, Rect{0, 0, 96, 96});
    host.dev()->clearCalls();
    host.d3d.renderList.flush(&host.d3d);
    const auto draws = host.draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->a, uint32_t(D3DPT_TRIANGLELIST));
    const auto& v = draws[0]->vertices;
    // Two triangles, hence six vertices, for each glyph.
    ASSERT_EQ(v.size(), 12u) << "two glyphs; the tab only moves the pen";
    EXPECT_FLOAT_EQ(v[0].x, 10.5f);
    EXPECT_FLOAT_EQ(v[6].x, 10.5f + 3 + 8) << "the second glyph after the first and 8 pixels";
    EXPECT_FLOAT_EQ(v[0].z, 0.0001f);
    EXPECT_EQ(lastDrawKind, 10);
    EXPECT_EQ(host.pixel(12, 12), 0xFF0000u);
    // The first glyph covers columns 11 to 13 and the second starts at 22, so column 15 lies in
    // the tab's gap and shows the rectangle.
    EXPECT_EQ(host.pixel(15, 12), 0x00FF00u) << "no glyph over the tab";
    EXPECT_EQ(host.pixel(22, 12), 0xFF0000u);
}

TEST_F(Items, LongTextIsCutAndClippedGlyphsAreSkippedWhole) {
    RefPtr<DD7Font> font(testFont(host));
    std::string many(6000, '!');
    // 6000 glyphs of 3 pixels reach 18000, far inside this clip, so it is the character limit that
    // cuts the text and not the clipping.
    new RenderItem_String(&host.d3d, font.get(), Point{0, 10}, 0xFFFFFFFFu, String(many.c_str()), Rect{0, 0, 100000, 96});
    host.d3d.renderList.flush(&host.d3d);
    ASSERT_EQ(host.draws().size(), 1u);
    EXPECT_EQ(host.draws()[0]->vertices.size(), size_t(RenderItem_String::maxCharacters) * 6);

    // Glyphs wholly right of the clip are skipped, one crossing it is drawn whole.
    host.dev()->clearCalls();
    new RenderItem_String(&host.d3d, font.get(), Point{0, 10}, 0xFFFFFFFFu, String("!!!!"), Rect{0, 0, 5, 96});
    host.d3d.renderList.flush(&host.d3d);
    ASSERT_EQ(host.draws().size(), 1u);
    // The count also shows that the earlier flush emptied the queue; otherwise the long text would
    // be drawn again here.
    EXPECT_EQ(host.draws()[0]->vertices.size(), 12u) << "pens at 0 and 3 start inside, 6 and 9 beyond";
    // Text wholly below the clip draws nothing.
    host.dev()->clearCalls();
    new RenderItem_String(&host.d3d, font.get(), Point{0, 100}, 0xFFFFFFFFu, String("!"), Rect{0, 0, 96, 96});
    host.d3d.renderList.flush(&host.d3d);
    EXPECT_TRUE(host.draws().empty());
}

TEST_F(Items, TextWithoutItsFontSurfaceDrawsNothing) {
    RefPtr<DD7Font> font(testFont(host));
    // Stands for a font that has lost its surface: the item can still be made and queued, and the
    // flush has to pass over it without drawing.
    font->releaseSurface();
    new RenderItem_String(&host.d3d, font.get(), Point{0, 10}, 0xFFFFFFFFu, String("!"), Rect{0, 0, 96, 96});
    host.d3d.renderList.flush(&host.d3d);
    EXPECT_TRUE(host.draws().empty());
    // The font object stays the same across the loss, so text made after the restore uses the same
    // pointer.
    font->restoreTexture(&host.fake);
    ASSERT_NE(font->texture, nullptr);
    EXPECT_NE(font->texture->surface, nullptr);
    new RenderItem_String(&host.d3d, font.get(), Point{0, 10}, 0xFFFFFFFFu, String("!"), Rect{0, 0, 96, 96});
    host.d3d.renderList.flush(&host.d3d);
    EXPECT_EQ(host.draws().size(), 1u);
}

}  // namespace
