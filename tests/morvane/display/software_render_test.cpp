// The software renderer: tiles (variants and offsets, blend, corner
// lighting, quarters, fade), entity sprites (alpha, ghosts, tint, layer
// lighting), the smoothing options, boxes, text, hit tests and precaching,
// drawn into 32-bit and both 16-bit screens from tile and sprite files the
// tests write.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/morvane/display/render_test_util.h"
#include "morvane/render/render_options.h"
#include "tests/morvane/image/font_test_util.h"
#include "morvane/map/map_object.h"
#include "morvane/map/projection.h"
#include "morvane/render/render_cache.h"
#include "morvane/render/render_manager.h"
#include "morvane/render/software/software_render.h"
#include "support/warning_capture.h"

using namespace render_test;

namespace {

constexpr int32_t screenW = 96, screenH = 64;
// The view's offset: setView of a rectangle whose top-left is (-5, -3).
constexpr int32_t viewX = 5, viewY = 3;

// Tile numbers of the fixture map.
enum : uint16_t { tileVariants = 1, tileWide = 2, tileSolid = 3, tileMissing = 4, tileCount = 5 };

// Layer L of the sprite sets uses the pattern palette turned by 3L.
std::vector<Color> layerPalette(int32_t layer) {
    // Index i takes base colour (i + 3L) mod 16: on layer 1, index 15 wraps round to base colour
    // 2. Layer 0 keeps the palette unturned, so tests can look up its colours directly.
    std::vector<Color> base = patternPalette(), c;
    for (uint32_t i = 0; i < 16; ++i) c.push_back(base[(i + 3 * uint32_t(layer)) % 16]);
    return c;
}

// "sprites/man.spr". Set 0: 2 frames x 2 directions; frame f direction d
// has extents from (-4 + f, -10 + d), a 6 x 8 pattern on layer 0 at (0, 0),
// a 3 x 3 pattern on layer 1 at (2, 1), nothing on layer 2 and a 4 x 2
// pattern on layer 3 at (-1, 3). Set 1, for hit tests: layer 0 a 4 x 4
// transparent square at (0, 0), layer 1 an opaque one at (2, 2), layer 2 a
// half-transparent one at (10, 10).
std::string manFile() {
    RefPtr<Sprite> s(new Sprite("sprites/man.spr"));
    RefPtr<SpriteAnimation> walk(new SpriteAnimation);
    // The frames and directions are sized before the loop below reaches into them.
    walk->setFrameCount(2, 2);
    // Layer 2 gets a palette too although it has no picture, so a draw that skips it does so for
    // the missing picture.
    for (int32_t layer = 0; layer < 4; ++layer) walk->palette(layer)->setColors(layerPalette(layer));
    for (int32_t f = 0; f < 2; ++f)
        for (int32_t d = 0; d < 2; ++d) {
            // Only drawSpriteFrame adds this corner to the position. Frame 1, direction 0 gives
            // (-3, -10), the values checked in that test.
            walk->frame(f, d)->extents = Rect{-4 + f, -10 + d, 6, 0};
            // The first index 4f + d is 0, 1, 4 or 5, so each frame and direction has its own
            // picture and drawing the wrong one changes pixels.
            sprite_test::putLayer(walk.get(), f, d, 0, patternImage(6, 8, uint8_t(4 * f + d)).get(), 0, 0);
            sprite_test::putLayer(walk.get(), f, d, 1, patternImage(3, 3, 7).get(), 2, 1);
            sprite_test::putLayer(walk.get(), f, d, 3, patternImage(4, 2, 11).get(), -1, 3);
        }
    s->appendAnimationSet(walk.get());
    RefPtr<SpriteAnimation> hit(new SpriteAnimation);
    hit->setFrameCount(1, 1);
    sprite_test::fillPalettes(hit.get(), 4);
    // The squares of layers 0 and 1 overlap in columns and rows 2 and 3. Point (3, 3) is thus in
    // both, while (1, 1) is in the transparent one alone.
    sprite_test::putLayer(hit.get(), 0, 0, 0, sprite_test::layerImage(4, 4, 1, 0).get(), 0, 0);
    sprite_test::putLayer(hit.get(), 0, 0, 1, sprite_test::layerImage(4, 4, 1, 255).get(), 2, 2);
    sprite_test::putLayer(hit.get(), 0, 0, 2, sprite_test::layerImage(4, 4, 1, 128).get(), 10, 10);
    s->appendAnimationSet(hit.get());
    return sprite_test::writeSprite(s.get());
}

// Fills the corners by their named indices, so callers can give them clockwise from the top
// whatever the order of the array.
CornerLights cornerLights(Vec3 top, Vec3 right, Vec3 bottom, Vec3 left) {
    CornerLights l;
    l.corner[CornerLights::top] = top;
    l.corner[CornerLights::right] = right;
    l.corner[CornerLights::bottom] = bottom;
    l.corner[CornerLights::left] = left;
    return l;
}
CornerLights evenLights(float v) { return cornerLights(Vec3{v, v, v}, Vec3{v, v, v}, Vec3{v, v, v}, Vec3{v, v, v}); }

// Takes red, green, blue, while a Color is written blue first. Writing the expected values through
// this helper avoids swapped channels.
Color opaque(uint8_t r, uint8_t g, uint8_t b) { return Color{b, g, r, 255}; }

// Each test draws through a render attached to a map of generated files, then looks at the
// recorded blits or at the screen's pixels. SetUp writes the files before anything loads them, and
// useTarget builds the screen, display, render and context, each resting on the one before.
// Options are changed in flags between draws.
class SoftwareRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The manager is given the address of flags, so a test that changes a flag affects the
        // next draw without installing the options again.
        renderManager.setOptions(&flags);
        // These default lights are global and another test may have changed them. White makes a
        // draw without corner lights predictable.
        for (Vec3& c : defaultCornerLights.corner) c = Vec3::white;
        RefPtr<ImageZAR> a = patternImage(8, 6), b = patternImage(8, 6, 5), wide = patternImage(63, 20, 2);
        RefPtr<ImageZAR> solid = sprite_test::layerImage(4, 4, 1);
        data.write("tiles/variants.til", tileFile({a.get(), b.get()}, {Point{1, 2}, Point{3, -1}}, patternPalette()));
        data.write("tiles/wide.til", tileFile({wide.get()}, {Point{0, 0}}, patternPalette()));
        data.write("tiles/solid.til", tileFile({solid.get()}, {Point{0, 0}}, {Color::black, Color::white}));
        data.write("sprites/man.spr", manFile());
        // The names are added without loading the tiles. After the map's own entry 0 they become 1
        // to 4, matching the enum above, and tileCount is 5. The last file is never written, so
        // tileMissing has a name but no data.
        for (const char* n : {"tiles/variants.til", "tiles/wide.til", "tiles/solid.til", "tiles/missing.til"})
            map.tileNames.push_back(String(n));
        man = map.getSpriteIndex(String("sprites/man.spr"));
        ASSERT_EQ(man, 1);
        useTarget(Target::bits32);
    }
    // The map lets go of the render first. The options pointer must be cleared because flags dies
    // with the fixture, and the blit state is static, so anything left in it would reach the next
    // test.
    void TearDown() override {
        map.setRender(nullptr);
        render.reset();
        renderManager.setOptions(nullptr);
        ZARBlit::resetState();
    }

    // A new screen of the layout, with a render over it attached to the map.
    void useTarget(Target t) {
        // Detaches the previous render, if there is one, before its display and screen are
        // replaced.
        map.setRender(nullptr);
        screen = makeTarget(t, screenW, screenH);
        paintBackground(screen.get());
        display.reset(new MemoryDisplay(screen.get()));
        render.reset(device.createRender(display.get()));
        ASSERT_TRUE(render);
        // Adds (5, 3) to what is drawn: map position (0, 0) lands on screen pixel (5, 3).
        render->setView(Rect{-viewX, -viewY, screenW - viewX, screenH - viewY});
        map.setRender(render.get());
        RectList clip;
        clip.add(Rect{0, 0, screenW, screenH});
        context = std::make_unique<RecordingContext>(screen.get(), clip, Point{0, 0});
        // The render is handed a plain pointer while the fixture owns the context, so the context
        // has to live as long as draws are made through it.
        render->setDrawContext(context.get());
    }
    SoftwareRender* soft() { return static_cast<SoftwareRender*>(render.get()); }
    // Goes through the render's own cache, so the pictures returned are the very objects the
    // renderer draws and can be compared by address.
    TileData* tileData(uint16_t n) { return soft()->tileCache()->getTile(n); }
    SpriteAnimation* walk() { return soft()->spriteCache()->getAnimation(man, 0); }
    const std::vector<Blit>& blits() { return context->blits; }

    // The record keeps the address of the lights, so they must outlive the draw. Null asks for the
    // default lights.
    TileDrawRecord tile(uint16_t n, int32_t x, int32_t y, const CornerLights* l) {
        TileDrawRecord r;
        r.tile = n;
        r.x = x;
        r.y = y;
        r.cornerLights = l;
        return r;
    }
    // Leaves the corner lights null and the other fields at their defaults. drawSprite fills in
    // the lights itself, which is why the draw calls need a request they can change.
    SpriteDrawRequest sprite(uint16_t frame, uint16_t direction, int32_t x, int32_t y) {
        SpriteDrawRequest r;
        r.sprite = man;
        r.frame = frame;
        r.direction = direction;
        r.x = x;
        r.y = y;
        return r;
    }

    RenderOptions flags;  // installed in the render manager for each test
    DataFolder data;
    MapManager map;
    uint16_t man = 0;
    SoftwareRenderDevice device;
    RefPtr<Image> screen;
    RefPtr<MemoryDisplay> display;
    RefPtr<Render> render;
    std::unique_ptr<RecordingContext> context;
    const CornerLights white = evenLights(1.0f);
};

// ---- Tiles ----

TEST_F(SoftwareRenderTest, TileVariantAndOffsetBySelector) {
    // Two pictures with offsets (1, 2) and (3, -1), and a third offset
    // (-2, 4) beside them: pictures and offsets are chosen apart.
    tileData(tileVariants)->offsets.push_back(Point{-2, 4});
    // The selector is taken modulo 2 for the picture and modulo 3 for the offset. Selector 7 gives
    // picture 1 and offset 1, and 8 gives picture 0 and offset 2. The largest value is odd and
    // divisible by 3, so it gives picture 1 and offset 0; it also checks that the selector is
    // treated as unsigned.
    struct Case {
        uint32_t selector;
        int picture;
        Point offset;
    } cases[] = {{0, 0, {1, 2}}, {1, 1, {3, -1}}, {2, 0, {-2, 4}}, {7, 1, {3, -1}}, {8, 0, {-2, 4}},
                 {0xFFFFFFFFu, 1, {1, 2}}};
    for (const Case& c : cases) {
        context->blits.clear();
        TileDrawRecord r = tile(tileVariants, 20, 10, &white);
        r.variant = c.selector;
        render->drawTile(r);
        ASSERT_EQ(blits().size(), 1u) << c.selector;
        EXPECT_EQ(blits()[0].image, tileData(tileVariants)->images[size_t(c.picture)]) << c.selector;
        // For selector 0 this is (20 + 1 + 5, 10 + 2 + 3) = (26, 15): position, chosen offset,
        // view offset.
        EXPECT_EQ(blits()[0].at, (Point{20 + c.offset.x + viewX, 10 + c.offset.y + viewY})) << c.selector;
        EXPECT_FALSE(blits()[0].hasSource);
        // The blit state is shared by all copies, so each draw has to put it back or the next one
        // would inherit it.
        EXPECT_TRUE(blitStateIsReset());
    }
}

TEST_F(SoftwareRenderTest, TileBlendFadeAndSmoothing) {
    TileDrawRecord r = tile(tileVariants, 0, 0, &white);
    r.blendColour = Vec3{0.25f, 0.5f, 1.0f};
    r.blendAmount = 0.75f;
    render->drawTile(r);
    ASSERT_EQ(blits().size(), 1u);
    EXPECT_EQ(blits()[0].blendColour, (Vec3{0.25f, 0.5f, 1.0f}));
    EXPECT_EQ(blits()[0].blendAmount, 0.75f);
    EXPECT_FALSE(blits()[0].stipple);
    EXPECT_FALSE(blits()[0].alphaTest) << "smoothed tiles blend their edges";
    EXPECT_EQ(blits()[0].alpha, 255);

    // The next tile starts from a fresh palette: no blend left over.
    r.blendAmount = 0;
    // The blend colour stays in the record while the amount is 0, so it is the amount that decides
    // whether a tile is blended.
    r.fade = 1;
    flags.aaTiles = 0;
    render->drawTile(r);
    ASSERT_EQ(blits().size(), 2u);
    EXPECT_EQ(blits()[1].blendAmount, 0.0f);
    EXPECT_TRUE(blits()[1].stipple) << "a faded tile is stippled";
    EXPECT_TRUE(blits()[1].parity);
    EXPECT_TRUE(blits()[1].alphaTest);
    // Unsmoothed tiles are cut at 128, unlike sprites, which are cut at 0.
    EXPECT_EQ(blits()[1].threshold, 128);
    EXPECT_TRUE(blitStateIsReset());
}

TEST_F(SoftwareRenderTest, TileCornerLighting) {
    const CornerLights unequal = cornerLights(Vec3{1.5f, 0.5f, 0.0f}, Vec3{0.2f, 0.4f, 0.6f}, Vec3{-0.5f, 1.0f, 0.25f},
                                        Vec3{0.3f, 0.3f, 0.3f});
    // For red this is (1.5 + 0.2 - 0.5 + 0.3) / 4 = 0.375; green comes to 0.55 and blue to 0.2875.
    const Vec3 mean = (unequal.corner[0] + unequal.corner[1] + unequal.corner[2] + unequal.corner[3]) * 0.25f;

    // Corner lighting off: one mean light as the palette tint.
    flags.cornerLighting = 0;
    render->drawTile(tile(tileVariants, 0, 0, &unequal));
    ASSERT_EQ(blits().size(), 1u);
    EXPECT_FALSE(blits()[0].shade);
    EXPECT_EQ(blits()[0].tint, mean);

    // On, with four equal lights: the tint, and no shading.
    flags.cornerLighting = 1;
    // Equal corners would shade evenly anyway, so the cheaper tint must be chosen even with corner
    // lighting on.
    const CornerLights even = evenLights(0.6f);
    render->drawTile(tile(tileVariants, 0, 0, &even));
    ASSERT_EQ(blits().size(), 2u);
    EXPECT_FALSE(blits()[1].shade);
    EXPECT_EQ(blits()[1].tint, (Vec3{0.6f, 0.6f, 0.6f}));

    // On, unequal: shaded by the corners, clamped to bytes; the tint stays white.
    render->drawTile(tile(tileVariants, 0, 0, &unequal));
    ASSERT_EQ(blits().size(), 3u);
    // Lights become bytes by clamping to 0..1, multiplying by 255 and dropping the fraction: 1.5
    // gives 255, -0.5 gives 0, 0.5 gives 127 and 0.25 gives 63. The tile's corners map onto the
    // picture's clockwise, with the top corner at the top left.
    const Blit& b = blits()[2];
    EXPECT_TRUE(b.shade);
    EXPECT_EQ(b.tint, Vec3::white);
    EXPECT_EQ(b.corners[0], opaque(255, 127, 0)) << "top-left: the top corner";
    EXPECT_EQ(b.corners[1], opaque(51, 102, 153)) << "top-right: the right corner";
    EXPECT_EQ(b.corners[2], opaque(0, 255, 63)) << "bottom-right: the bottom corner";
    EXPECT_EQ(b.corners[3], opaque(76, 76, 76)) << "bottom-left: the left corner";
    EXPECT_TRUE(blitStateIsReset());

    // A tile drawn without corner lights takes the default (white) ones.
    render->drawTile(tile(tileVariants, 0, 0, nullptr));
    EXPECT_FALSE(blits().back().shade);
    EXPECT_EQ(blits().back().tint, Vec3::white);
}

TEST_F(SoftwareRenderTest, QuarteredTileShadesEachQuarter) {
    // Nearly pure colours, so that a light used at the wrong corner of a quarter shows in the
    // bytes.
    const Vec3 top{1, 0, 0}, right{0, 1, 0}, bottom{0, 0, 1}, left{1, 1, 1};
    const CornerLights l = cornerLights(top, right, bottom, left);
    TileDrawRecord r = tile(tileWide, 10, 20, &l);
    r.quartered = 1;
    render->drawTile(r);
    // 63 x 20: split at column 31 and row 10.
    ASSERT_EQ(blits().size(), 4u);
    const Point p{10 + viewX, 20 + viewY};
    const Color T = opaque(255, 0, 0), R = opaque(0, 255, 0), B = opaque(0, 0, 255), L = opaque(255, 255, 255);
    // The centre is the mean of all four lights, 0.5 in each channel, hence 127. The outer corners
    // are means of two neighbours: top-left is (1, 0.5, 0.5) from top and left, hence (255, 127,
    // 127).
    const Color C = opaque(127, 127, 127), TL = opaque(255, 127, 127), TR = opaque(127, 127, 0),
                BR = opaque(0, 127, 127), BL = opaque(127, 127, 255);
    // The quarters run clockwise from the top left, and so do the four colours of each. Where two
    // quarters meet they carry the same colour, such as T and C between the first two, so the
    // shading joins without a seam.
    struct Want {
        Rect source;
        Point at;
        Color corners[4];
    } want[4] = {
        {Rect{0, 0, 31, 10}, p, {TL, T, C, L}},
        {Rect{31, 0, 63, 10}, Point{p.x + 31, p.y}, {T, TR, R, C}},
        {Rect{31, 10, 63, 20}, Point{p.x + 31, p.y + 10}, {C, R, BR, B}},
        {Rect{0, 10, 31, 20}, Point{p.x, p.y + 10}, {L, C, B, BL}},
    };
    for (int i = 0; i < 4; ++i) {
        const Blit& b = blits()[size_t(i)];
        EXPECT_TRUE(b.hasSource) << i;
        EXPECT_EQ(b.source, want[i].source) << i;
        EXPECT_EQ(b.at, want[i].at) << i;
        EXPECT_TRUE(b.shade) << i;
        for (int k = 0; k < 4; ++k) EXPECT_EQ(b.corners[k], want[i].corners[k]) << i << " corner " << k;
    }
    // The odd width is split at 63 / 2 = 31, and the right half takes the spare column.
    EXPECT_EQ(want[0].source.width(), 31);
    EXPECT_EQ(want[1].source.width(), 32);
    EXPECT_TRUE(blitStateIsReset());

    // The quartered flag means nothing to a flat-lit tile.
    r.cornerLights = &white;
    // The count goes from 4 to 5: one whole copy instead of four quarters.
    render->drawTile(r);
    EXPECT_EQ(blits().size(), 5u);
}

TEST_F(SoftwareRenderTest, MissingTilesDrawNothing) {
    WarningCapture warnings;
    // The value 77 is a marker. Had a draw set up the blit state and reset it before noticing the
    // missing tile, alpha would read 255 afterwards.
    ZARBlit::alpha = 77;  // untouched when nothing is drawn
    render->drawTile(tile(0, 0, 0, &white));
    render->drawTile(tile(tileMissing, 0, 0, &white));
    // tileCount is the first number past the table. The draw after it uses a tile that does exist,
    // but without a context.
    render->drawTile(tile(tileCount, 0, 0, &white));
    render->setDrawContext(nullptr);
    render->drawTile(tile(tileVariants, 0, 0, &white));
    EXPECT_TRUE(blits().empty());
    EXPECT_EQ(ZARBlit::alpha, 77);
    // Drawing passes over a missing tile silently, while tileAlphaAt warns about one.
    EXPECT_EQ(warnings.count(), 0u);
    ZARBlit::resetState();
}

// ---- Sprites ----

TEST_F(SoftwareRenderTest, SpriteAlphaGhostAndSmoothing) {
    // The expected byte is alpha times 256 with the fraction dropped, held to 0..255. 0.5 gives
    // 128, 0.9 gives 230 (230.4), 0.003 gives 0 (0.768) and 0.998 gives 255 (255.49). Multiplying
    // by 255 and rounding would give 1 and 254 for the last two. NaN must end as 0, since
    // converting it straight to an integer is undefined.
    struct Case {
        float alpha;
        uint8_t want;
    } cases[] = {{0.5f, 128}, {1.0f, 255}, {0.003f, 0}, {0.0f, 0}, {-1.0f, 0}, {0.9f, 230}, {0.998f, 255},
                 {2.0f, 255}, {NAN, 0}};
    for (const Case& c : cases) {
        context->blits.clear();
        SpriteDrawRequest r = sprite(0, 0, 30, 30);
        r.alpha = c.alpha;
        render->drawSprite(r);
        // The count is the same for alpha 0: an invisible sprite is still copied, layer by layer.
        ASSERT_EQ(blits().size(), 3u) << "layers 0, 1 and 3 have pictures";
        for (const Blit& b : blits()) {
            EXPECT_EQ(b.alpha, c.want) << c.alpha;
            EXPECT_FALSE(b.stipple);
            EXPECT_FALSE(b.alphaTest);
        }
        EXPECT_TRUE(blitStateIsReset());
    }

    context->blits.clear();
    // Without smoothing, sprites are tested against threshold 0, so a pixel with even a little
    // alpha is drawn opaque.
    flags.aaSprites = 0;
    SpriteDrawRequest r = sprite(0, 0, 30, 30);
    r.ghost = 1;
    // The parity picks which half of the checkerboard is drawn; the second draw below asks for the
    // other half.
    r.stippleParity = 1;
    render->drawSprite(r);
    ASSERT_EQ(blits().size(), 3u);
    EXPECT_TRUE(blits()[0].stipple);
    EXPECT_TRUE(blits()[0].parity);
    EXPECT_TRUE(blits()[0].alphaTest);
    EXPECT_EQ(blits()[0].threshold, 0);
    r.stippleParity = 0;
    render->drawSprite(r);
    EXPECT_FALSE(blits().back().parity);
    EXPECT_TRUE(blitStateIsReset());
}

TEST_F(SoftwareRenderTest, SpriteTintLayersAndPositions) {
    SpriteDrawRequest r = sprite(1, 1, 30, 20);
    render->drawSprite(r);
    // The draw writes into the request it is given, so a request that is used again keeps these
    // lights until they are replaced.
    EXPECT_EQ(r.cornerLights, &defaultCornerLights) << "the request is given the default lights";
    ASSERT_EQ(blits().size(), 3u);
    const SpriteFrame* frame = walk()->frame(1, 1);
    // Layer 2 has no picture and makes no copy, so the third blit belongs to layer 3.
    const int layers[] = {0, 1, 3};
    for (int i = 0; i < 3; ++i) {
        const SpriteLayer& layer = frame->layers[layers[i]];
        EXPECT_EQ(blits()[size_t(i)].image, layer.image);
        // The position with the view offset and the layer's offset; the
        // frame's extents are not added.
        EXPECT_EQ(blits()[size_t(i)].at, (Point{30 + viewX + layer.x, 20 + viewY + layer.y}));
        EXPECT_EQ(blits()[size_t(i)].tint, Vec3::white);
        // Without layer lights the strength is 0 on every copied layer.
        EXPECT_EQ(blits()[size_t(i)].lightStrength, 0.0f);
    }

    // Bright corners are capped at 2 per channel; the mean is the tint.
    context->blits.clear();
    // Red averages 3 and comes out as 2, green is 0.4 / 4 = 0.1, and blue stays 1.
    const CornerLights bright = cornerLights(Vec3{3, 0, 1}, Vec3{3, 0, 1}, Vec3{3, 0.4f, 1}, Vec3{3, 0, 1});
    const LayerLight layerLights[4] = {
        {1.0f, 0.5f, 0.25f, 0.5f, 0.1f}, {0.2f, 0.3f, 0.4f, 1.0f, 0.0f}, {1, 1, 1, 1, 1}, {0.9f, 0.8f, 0.7f, 0.25f, 0.75f}};
    r.cornerLights = &bright;
    r.layerLights = layerLights;
    render->drawSprite(r);
    ASSERT_EQ(blits().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const Blit& b = blits()[size_t(i)];
        // Layer lights go by layer number and not by copy number. If the renderer counted copies,
        // the third blit would show layer 2's all-ones entry.
        const LayerLight& want = layerLights[layers[i]];
        EXPECT_EQ(b.tint, (Vec3{2.0f, 0.1f, 1.0f})) << i;
        EXPECT_EQ(b.lightColour, (Vec3{want.red, want.green, want.blue})) << i;
        EXPECT_EQ(b.lightStrength, want.strength) << i;
        EXPECT_EQ(b.desaturation, want.desaturation) << i;
    }
}

TEST_F(SoftwareRenderTest, SpriteFrameDrawsAtTheFrameWithoutViewOrAlpha) {
    RefPtr<Image> other(Image32::create(40, 40));
    RectList clip;
    clip.add(Rect{0, 0, 40, 40});
    RecordingContext target(other.get(), clip, Point{0, 0});
    SpriteDrawRequest r = sprite(1, 0, 12, 14);
    // Alpha and ghost are set only to show that drawSpriteFrame ignores them. The smoothing flag
    // below does apply, as the alpha test further down shows.
    r.alpha = 0.5f;
    r.ghost = 1;
    flags.aaSprites = 0;
    render->drawSpriteFrame(&target, r);
    EXPECT_TRUE(blits().empty()) << "the render's own context is not used";
    ASSERT_EQ(target.blits.size(), 3u);
    const SpriteFrame* frame = walk()->frame(1, 0);
    // Frame 1, direction 0: left is -4 + 1 and top is -10 + 0.
    EXPECT_EQ(frame->extents.left, -3);
    EXPECT_EQ(frame->extents.top, -10);
    const SpriteLayer& l3 = frame->layers[3];
    // The frame's corner is added and the view offset is not, giving (9, 4) before the layer's own
    // offset. drawSprite does the reverse.
    EXPECT_EQ(target.blits[2].at, (Point{12 - 3 + l3.x, 14 - 10 + l3.y}));
    for (const Blit& b : target.blits) {
        EXPECT_EQ(b.alpha, 255) << "alpha is not the frame's to set";
        EXPECT_FALSE(b.stipple);
        EXPECT_TRUE(b.alphaTest);
        EXPECT_EQ(b.threshold, 0);
    }
    EXPECT_EQ(r.cornerLights, &defaultCornerLights);
    EXPECT_TRUE(blitStateIsReset());
}

TEST_F(SoftwareRenderTest, MissingSpritesDrawNothing) {
    ZARBlit::alpha = 77;
    // Two frames and two directions exist, so index 2 is the first bad one for either. The
    // remaining cases are an animation past the two sets, the nameless sprite 0 and a sprite
    // number past the table.
    SpriteDrawRequest cases[] = {sprite(2, 0, 0, 0), sprite(0, 2, 0, 0), sprite(0, 0, 0, 0), sprite(0, 0, 0, 0),
                                 sprite(0, 0, 0, 0)};
    cases[2].animation = 2;
    cases[3].sprite = 0;
    cases[4].sprite = 9;
    for (SpriteDrawRequest& r : cases) {
        render->drawSprite(r);
        render->drawSpriteFrame(context.get(), r);
        // Still null, so the sprite is looked up before the default lights are filled in, and a
        // failed draw leaves the request as it was.
        EXPECT_EQ(r.cornerLights, nullptr);
    }
    EXPECT_TRUE(blits().empty());
    EXPECT_EQ(ZARBlit::alpha, 77);
    ZARBlit::resetState();
}

// ---- Pixels ----

// A scene with every kind of tile and sprite drawing, and its reference:
// the same pictures blitted directly under the state the renderer must set,
// with every value written out here.
void drawScene(Render* render, uint16_t man, RenderOptions& flags) {
    // Equal corners give a plain tint of 0.8, while the unequal set below brings in corner
    // shading, or its mean for the sprite.
    const CornerLights even = evenLights(0.8f);
    const CornerLights shaded = cornerLights(Vec3{1.0f, 0.2f, 0.2f}, Vec3{0.2f, 1.0f, 0.2f}, Vec3{0.2f, 0.2f, 1.0f},
                                       Vec3{0.9f, 0.9f, 0.1f});
    TileDrawRecord t;
    t.tile = tileVariants;
    t.x = 2;
    t.y = 1;
    t.blendColour = Vec3{0.2f, 0.6f, 1.0f};
    t.blendAmount = 0.4f;
    t.cornerLights = &even;
    render->drawTile(t);  // picture 0 at (2 + 1 + 5, 1 + 2 + 3)
    // The record is rebuilt for each tile, so no blend, variant or fade carries over from the one
    // before.
    t = TileDrawRecord{};
    t.tile = tileVariants;
    t.x = 15;
    t.y = 2;
    // With two pictures and two offsets, variant 3 selects number 1 of both.
    t.variant = 3;
    t.cornerLights = &shaded;
    render->drawTile(t);  // picture 1 at (15 + 3 + 5, 2 - 1 + 3), shaded
    t = TileDrawRecord{};
    t.tile = tileWide;
    t.x = 28;
    t.y = 0;
    t.quartered = 1;
    t.cornerLights = &shaded;
    render->drawTile(t);  // at (33, 3), four quarters
    t = TileDrawRecord{};
    t.tile = tileWide;
    t.x = 0;
    t.y = 24;
    t.fade = 1;
    t.cornerLights = &even;
    render->drawTile(t);  // at (5, 27), stippled
    // Turned off for this one tile and back on after it, so the caller's flags end as they began
    // and the scene can be drawn again.
    flags.aaTiles = 0;
    t = TileDrawRecord{};
    t.tile = tileVariants;
    t.x = 70;
    t.y = 24;
    t.cornerLights = &even;
    render->drawTile(t);  // picture 0 at (76, 29), cut at alpha 128
    flags.aaTiles = 1;

    const LayerLight layerLights[4] = {
        {1.0f, 0.5f, 0.25f, 0.5f, 0.1f}, {0.2f, 0.3f, 0.4f, 1.0f, 0.0f}, {1, 1, 1, 1, 1}, {0.9f, 0.8f, 0.7f, 0.25f, 0.75f}};
    SpriteDrawRequest s;
    s.sprite = man;
    s.frame = 1;
    s.direction = 0;
    s.x = 10;
    s.y = 45;
    // Becomes constant alpha 128 in the reference, which is 0.5 times 256.
    s.alpha = 0.5f;
    s.layerLights = layerLights;
    s.cornerLights = &shaded;
    render->drawSprite(s);  // at (15, 48)
    s = SpriteDrawRequest{};
    s.sprite = man;
    s.frame = 0;
    s.direction = 1;
    s.x = 40;
    s.y = 40;
    s.ghost = 1;
    s.stippleParity = 1;
    flags.aaSprites = 0;
    render->drawSprite(s);  // at (45, 43), stippled, cut at alpha 0
    flags.aaSprites = 1;
}

// The pictures come from the render's own caches, but the palette adjustments, blit state and
// positions are set here by hand. The copies must keep the order of drawScene: the second sprite
// starts at row 43, over the stippled tile that covers rows 27 to 46, and so depends on what lies
// beneath it.
void referenceScene(Image* target, SoftwareRender* soft, uint16_t man) {
    // The origin is (0, 0), so the points below are screen positions with the view offset already
    // added.
    DrawContext dc = wholeContext(target);
    TileData* variants = soft->tileCache()->getTile(tileVariants);
    TileData* wide = soft->tileCache()->getTile(tileWide);
    auto shadeOf = [](Color tl, Color tr, Color br, Color bl) {
        const Color c[4] = {tl, tr, br, bl};
        ZARBlit::setShade(c);
    };
    // The palettes belong to cached pictures and still hold the renderer's last adjustments, or
    // those of an earlier copy here. Each copy therefore starts by clearing them.
    auto plainPalette = [](Image* image) {
        image->palette()->resetAdjustments();
        return image->palette();
    };
    // The corner lights of the shaded tiles as bytes: 1.0 -> 255, 0.2 -> 51,
    // 0.9 -> 229 and 0.1 -> 25.
    const Color T = opaque(255, 51, 51), R = opaque(51, 255, 51), B = opaque(51, 51, 255), L = opaque(229, 229, 25);

    ImageZAR* a = variants->images[0];
    plainPalette(a)->setBlend(Vec3{0.2f, 0.6f, 1.0f}, 0.4f);
    a->palette()->setTint(Vec3{0.8f, 0.8f, 0.8f});
    dc.copyFrom(a, Point{8, 6}, nullptr, nullptr);
    ZARBlit::resetState();

    ImageZAR* b = variants->images[1];
    plainPalette(b);
    shadeOf(T, R, B, L);
    dc.copyFrom(b, Point{23, 4}, nullptr, nullptr);
    ZARBlit::resetState();

    ImageZAR* w = wide->images[0];
    plainPalette(w);
    // The quarters' lights: the centre is the mean of the four, (0.575,
    // 0.575, 0.375); each outer corner the mean of its two neighbours, such
    // as top-left (0.95, 0.55, 0.15) of the top and the left.
    const Color C = opaque(146, 146, 95);
    // Top-right is the mean of the top and right lights, (0.6, 0.6, 0.2), which makes 153, 153 and
    // 51 as bytes.
    const Color TL = opaque(242, 140, 38), TR = opaque(153, 153, 51), BR = opaque(51, 153, 153),
                BL = opaque(140, 140, 140);
    shadeOf(TL, T, C, L);
    // The 63 x 20 picture is split at column 31 and row 10, so the right-hand pieces go to x = 33
    // + 31 = 64 and the lower ones to y = 3 + 10 = 13.
    Rect q0{0, 0, 31, 10}, q1{31, 0, 63, 10}, q2{31, 10, 63, 20}, q3{0, 10, 31, 20};
    dc.copyFrom(w, Point{33, 3}, &q0, nullptr);
    shadeOf(T, TR, R, C);
    dc.copyFrom(w, Point{64, 3}, &q1, nullptr);
    shadeOf(C, R, BR, B);
    dc.copyFrom(w, Point{64, 13}, &q2, nullptr);
    shadeOf(L, C, B, BL);
    dc.copyFrom(w, Point{33, 13}, &q3, nullptr);
    ZARBlit::resetState();

    // The same picture again, so the palette has to be cleared before the new tint. The lights are
    // equal here and no shade is set.
    plainPalette(w)->setTint(Vec3{0.8f, 0.8f, 0.8f});
    ZARBlit::stipple = true;
    ZARBlit::stippleParity = true;
    dc.copyFrom(w, Point{5, 27}, nullptr, nullptr);
    ZARBlit::resetState();

    plainPalette(a)->setTint(Vec3{0.8f, 0.8f, 0.8f});
    // Stands for the tile drawn with smoothing off: pixels of alpha 128 or less are cut and the
    // others are drawn opaque.
    ZARBlit::alphaTest = true;
    ZARBlit::alphaThreshold = 128;
    dc.copyFrom(a, Point{76, 29}, nullptr, nullptr);
    ZARBlit::resetState();

    SpriteAnimation* walk = soft->spriteCache()->getAnimation(man, 0);
    const LayerLight layerLights[4] = {
        {1.0f, 0.5f, 0.25f, 0.5f, 0.1f}, {0.2f, 0.3f, 0.4f, 1.0f, 0.0f}, {1, 1, 1, 1, 1}, {0.9f, 0.8f, 0.7f, 0.25f, 0.75f}};
    // Sprites are not shaded by corner. They take the mean of the four lights, here (0.575, 0.575,
    // 0.375), as a tint.
    const Vec3 shadedMean = (Vec3{1.0f, 0.2f, 0.2f} + Vec3{0.2f, 1.0f, 0.2f} + Vec3{0.2f, 0.2f, 1.0f} +
                             Vec3{0.9f, 0.9f, 0.1f}) *
                            0.25f;
    // Set once for all three layers, as the copies themselves leave the blit state alone.
    ZARBlit::alpha = 128;
    for (int layer : {0, 1, 3}) {
        const SpriteLayer& l = walk->frame(1, 0)->layers[layer];
        const LayerLight& ll = layerLights[layer];
        // The palette is cleared first, then takes the layer's own light, and the tint is added
        // last; clearing later would lose the lighting.
        plainPalette(l.image)->setLighting(Vec3{ll.red, ll.green, ll.blue}, ll.strength, ll.desaturation);
        l.image->palette()->setTint(shadedMean);
        dc.copyFrom(l.image, Point{15 + l.x, 48 + l.y}, nullptr, nullptr);
    }
    ZARBlit::resetState();
    ZARBlit::stipple = true;
    ZARBlit::stippleParity = true;
    ZARBlit::alphaTest = true;
    ZARBlit::alphaThreshold = 0;
    for (int layer : {0, 1, 3}) {
        const SpriteLayer& l = walk->frame(0, 1)->layers[layer];
        // This request had no corner lights, so the default white ones apply.
        plainPalette(l.image)->setTint(Vec3::white);
        dc.copyFrom(l.image, Point{45 + l.x, 43 + l.y}, nullptr, nullptr);
    }
    ZARBlit::resetState();
}

// Runs the fixture once for each screen layout. SetUp prepares a 32-bit screen, and the test then
// switches to the layout it was given.
class SoftwareRenderPixels : public SoftwareRenderTest, public ::testing::WithParamInterface<Target> {};

TEST_P(SoftwareRenderPixels, SceneMatchesItsReference) {
    useTarget(GetParam());
    // Taken after the background is painted, so the later count finds only pixels that the scene
    // changed.
    const std::vector<Color> before = pixelsOf(screen.get());
    drawScene(render.get(), man, flags);
    EXPECT_TRUE(blitStateIsReset());
    const std::vector<Color> drawn = pixelsOf(screen.get());

    // The reference uses the same layout and background, so any rounding to 16-bit colours falls
    // on both sides alike and the pixels can be compared exactly.
    RefPtr<Image> expected = makeTarget(GetParam(), screenW, screenH);
    paintBackground(expected.get());
    referenceScene(expected.get(), soft(), man);
    const std::vector<Color> want = pixelsOf(expected.get());
    int differing = 0, changed = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        // The counter moves only on a mismatch. The first five are reported one by one, and the
        // rest just add to the total.
        if (drawn[i] != want[i] && differing++ < 5)
            ADD_FAILURE() << "pixel " << i % screenW << "," << i / screenW << " differs";
        if (drawn[i] != before[i]) ++changed;
    }
    EXPECT_EQ(differing, 0);
    // The screen has 96 x 64 = 6144 pixels. Without this check, two scenes that both drew nothing
    // would agree.
    EXPECT_GT(changed, 1500) << "the scene covers a good part of the screen";
}

// The generated names end in bits32, bits565 and bits555.
INSTANTIATE_TEST_SUITE_P(Targets, SoftwareRenderPixels,
                         ::testing::Values(Target::bits32, Target::bits565, Target::bits555),
                         [](const auto& info) { return std::string("bits") + targetName(info.param); });

TEST_F(SoftwareRenderTest, KeepsPaletteTablesFromFrameToFrame) {
    drawScene(render.get(), man, flags);
    const size_t tables = soft()->paletteTables().tableCount();
    EXPECT_GE(tables, 5u) << "tiles and sprite layers under their lights";
    const std::vector<Color> once = pixelsOf(screen.get());
    // Blended pixels depend on what is under them, so the second frame needs the same starting
    // background to come out equal.
    paintBackground(screen.get());
    drawScene(render.get(), man, flags);
    // The second scene uses the same palettes under the same lights, so each table it needs is
    // already there.
    EXPECT_EQ(soft()->paletteTables().tableCount(), tables) << "the second frame builds none";
    EXPECT_EQ(pixelsOf(screen.get()), once);
    EXPECT_EQ(ZARBlit::table, nullptr) << "no table is left for later draws";
    // The layers' palettes were never asked to rebuild their own tables.
    for (int32_t layer : {0, 1, 3}) EXPECT_EQ(walk()->frame(1, 0)->layers[layer].image->palette()->tableCount(), 0u);
    render->purge();
    // A purge throws away the tables along with the caches, since they were made for pictures that
    // are about to go.
    EXPECT_EQ(soft()->paletteTables().tableCount(), 0u);
}

TEST_F(SoftwareRenderTest, BlendTintAndThresholdValues) {
    // A white 4 x 4 tile blended fully toward red under a 0.5 light.
    const CornerLights half = evenLights(0.5f);
    TileDrawRecord r = tile(tileSolid, 0, 0, &half);
    r.blendColour = Vec3{1, 0, 0};
    r.blendAmount = 1.0f;
    render->drawTile(r);
    // The full blend turns white into pure red, and the 0.5 light then gives 127.5, cut to 127.
    // The blend comes before the light.
    EXPECT_EQ(screen->pixelAt(Point{viewX, viewY}), opaque(127, 0, 0));
    EXPECT_EQ(screen->pixelAt(Point{viewX + 3, viewY + 3}), opaque(127, 0, 0));
    // Halfway to blue under white light.
    r.x = 10;
    r.blendColour = Vec3{0, 0, 1};
    r.blendAmount = 0.5f;
    r.cornerLights = &white;
    render->drawTile(r);
    // Halfway from white to blue leaves blue at 255 and brings red and green to 127.
    EXPECT_EQ(screen->pixelAt(Point{10 + viewX, viewY}), opaque(127, 127, 255));

    // Faded: only target pixels where x + y + 1 is even are drawn.
    const Color at25 = screen->pixelAt(Point{25, 3}), at26 = screen->pixelAt(Point{26, 3});
    r.x = 20;
    r.blendAmount = 0;
    r.fade = 1;
    render->drawTile(r);  // at (25, 3)
    // 25 + 3 + 1 = 29 is odd, so this pixel is skipped. Its neighbours (26, 3) and (25, 4) both
    // give 30 and are drawn.
    EXPECT_EQ(screen->pixelAt(Point{25, 3}), at25);
    // Makes sure the background was not white already, as the next check would then prove nothing.
    EXPECT_NE(at26, Color::white);
    EXPECT_EQ(screen->pixelAt(Point{26, 3}), Color::white);
    EXPECT_EQ(screen->pixelAt(Point{25, 4}), Color::white);

    // The pattern's row 0: alpha 128 at x = 3, 129 at x = 4, 1 at x = 5.
    const std::vector<Color> pal = patternPalette();
    const Point p{40 + 1 + viewX, 30 + 2 + viewY};  // picture 0 with its offset (1, 2)
    auto bgAt = [&](int dx) { return screen->pixelAt(Point{p.x + dx, p.y}); };
    // bgAt reads the screen as it is at the moment of the call, so these values have to be saved
    // before the tile is drawn.
    const Color before3 = bgAt(3), before5 = bgAt(5);
    flags.aaTiles = 0;
    render->drawTile(tile(tileVariants, 40, 30, &white));
    EXPECT_EQ(bgAt(3), before3) << "alpha 128 is cut";
    // Only alpha above the threshold passes, so 129 is drawn where 128 is not. A pixel that passes
    // is copied whole and not blended.
    EXPECT_EQ(bgAt(4), pal[4]) << "alpha 129 is drawn opaque";
    EXPECT_EQ(bgAt(5), before5);
    EXPECT_EQ(bgAt(0), pal[0]);

    // Smoothed, the same pixels blend instead.
    flags.aaTiles = 1;
    // Twenty pixels further right, where the picture lands on background that the cut tile has not
    // touched.
    const Point q{60 + 1 + viewX, 30 + 2 + viewY};
    const Color under3 = screen->pixelAt(Point{q.x + 3, q.y});
    render->drawTile(tile(tileVariants, 60, 30, &white));
    const Color got3 = screen->pixelAt(Point{q.x + 3, q.y});
    EXPECT_NE(got3, under3);
    EXPECT_NE(got3, pal[3]);
    // The weights are the alpha and 255 minus the alpha, 128 and 127, and the sum is shifted down
    // by 8 bits.
    EXPECT_EQ(got3.r, uint8_t((pal[3].r * 128 + under3.r * 127) >> 8));

    // Sprites cut at alpha 0 when not smoothed: layer 0's (1, 2), of alpha
    // 64, is drawn opaque.
    flags.aaSprites = 0;
    SpriteDrawRequest s = sprite(0, 0, 10, 40);
    render->drawSprite(s);
    const SpriteLayer& l0 = walk()->frame(0, 0)->layers[0];
    // The pixel is in column 1, row 2 of layer 0. Layer 1 starts at column 2 and layer 3 at row 3,
    // so nothing else covers it. Its palette index is (1 + 3 * 2) mod 16 = 7.
    const Point sp{10 + viewX + l0.x + 1, 40 + viewY + l0.y + 2};
    EXPECT_EQ(screen->pixelAt(sp), layerPalette(0)[7]);
    // Smoothed, it blends.
    flags.aaSprites = 1;
    const Color under = screen->pixelAt(Point{sp.x + 20, sp.y});
    s.x += 20;
    render->drawSprite(s);
    // Alpha 64 leaves a weight of 255 - 64 = 191 for the background.
    EXPECT_EQ(screen->pixelAt(Point{sp.x + 20, sp.y}).g, uint8_t((layerPalette(0)[7].g * 64 + under.g * 191) >> 8));
}

TEST_F(SoftwareRenderTest, SpriteAlphaBlendsHalfway) {
    // The top left pixel of layer 0, which the other layers do not reach, so a single blend
    // explains the result.
    const Point p{viewX + 20, viewY + 20};
    const Color under = screen->pixelAt(p);
    SpriteDrawRequest s = sprite(0, 0, 20, 20);
    s.alpha = 0.5f;
    render->drawSprite(s);
    // Layer 0's (0, 0): palette index 0, alpha 255, at constant alpha 128.
    const Color src = layerPalette(0)[0];
    const Color got = screen->pixelAt(p);
    EXPECT_EQ(got.r, uint8_t((src.r * 128 + under.r * 127) >> 8));
    EXPECT_EQ(got.g, uint8_t((src.g * 128 + under.g * 127) >> 8));
    EXPECT_EQ(got.b, uint8_t((src.b * 128 + under.b * 127) >> 8));
}

// ---- Boxes and text ----

TEST_F(SoftwareRenderTest, BoxDrawsHiddenEdgesDimThenTheRestBright) {
    // Moves map position (0, 0) to screen pixel (48, 50), so that the projected box falls on the
    // screen.
    render->setView(Rect{-48, -50, screenW - 48, screenH - 50});
    MapObjectCore object;
    object.bounds = MapBox{2, 0, 1, 6, 3, 5};
    const Projection projection;
    const float colour[3] = {1.0f, 0.5f, 2.0f};
    render->drawBox3D(&object, projection, colour);
    // The box is made of lines, which do not go through copyFrom and so are not recorded. It has
    // to be compared by pixels.
    EXPECT_TRUE(blits().empty());

    RefPtr<Image> expected(Image32::create(screenW, screenH));
    paintBackground(expected.get());
    DrawContext dc = wholeContext(expected.get());
    // Each argument picks the low or high side of the box along one axis: at(1, 0, 1) is the
    // corner (6, 0, 5). The view offset is added after projection.
    auto at = [&](int i, int j, int k) {
        const Point s = projection.worldToScreenFine(Integer3{i ? 6 : 2, j ? 3 : 0, k ? 5 : 1});
        return Point{s.x + 48, s.y + 50};
    };
    // The dim colour is about 0.45 of the given one: 1.0 gives 114, 0.5 gives 57 and 2.0 gives
    // 229. The blue value of 2.0 is scaled before it is clamped; clamped first, it would give 114
    // as well. The bright colour clamps it to 255.
    const Color dim = opaque(114, 57, 229), bright = opaque(255, 127, 255);
    // The three hidden edges meet at corner (6, 0, 5). They must be drawn first, so that the nine
    // bright edges cover them wherever they cross.
    dc.line(at(1, 0, 1), at(0, 0, 1), dim, nullptr);
    dc.line(at(1, 0, 1), at(1, 1, 1), dim, nullptr);
    dc.line(at(1, 0, 1), at(1, 0, 0), dim, nullptr);
    const int edges[9][6] = {{0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 1, 0},
                             {1, 0, 0, 1, 1, 0}, {0, 0, 1, 0, 1, 1}, {0, 1, 0, 1, 1, 0},
                             {0, 1, 1, 0, 1, 0}, {1, 1, 0, 1, 1, 1}, {1, 1, 1, 0, 1, 1}};
    for (const auto& e : edges) dc.line(at(e[0], e[1], e[2]), at(e[3], e[4], e[5]), bright, nullptr);
    EXPECT_EQ(pixelsOf(screen.get()), pixelsOf(expected.get()));

    int dimCount = 0, brightCount = 0;
    for (const Color& c : pixelsOf(screen.get())) {
        // Adds one for each match. Both colours must survive in the picture, or the comparison
        // above would not show that two kinds of edge were drawn.
        dimCount += c == dim;
        brightCount += c == bright;
    }
    EXPECT_GT(dimCount, 10);
    EXPECT_GT(brightCount, 40);

    // Nothing without a box or a context.
    render->drawBox3D(nullptr, projection, colour);
    render->setDrawContext(nullptr);
    render->drawBox3D(&object, projection, colour);
}

TEST_F(SoftwareRenderTest, TextTakesTheColourAndTheContext) {
    RefPtr<AntiFont> font = font_test::cutFont(font_test::asciiSheet('Z'));
    RefPtr<Image> expected(Image32::create(screenW, screenH));
    paintBackground(expected.get());
    font->setColor(Vec3{1.0f, 0.0f, 0.0f});
    // Drawn straight into the image at (12, 9), which is the position (10, 8) used below plus the
    // context's origin (2, 1).
    font->drawText(expected.get(), Point{12, 9}, String("HELLO"), nullptr);

    // Takes the red away again, so the text matches only if drawText sets the colour itself.
    font->setColor(Vec3::white);
    RefPtr<Image> other(Image32::create(screenW, screenH));
    paintBackground(other.get());
    RectList clip;
    // The clip is given in the context's own coordinates. With the origin at (2, 1) it must start
    // at (-2, -1) to cover the whole image.
    clip.add(Rect{-2, -1, screenW - 2, screenH - 1});
    DrawContext dc(other.get(), clip, Point{2, 1});
    const float red[3] = {1.0f, 0.0f, 0.0f};
    render->drawText(&dc, font.get(), String("HELLO"), Point{10, 8}, red);
    // The colour stays on the font after the draw, so whoever uses the font next has to set its
    // own.
    EXPECT_EQ(font->getColor(), (Vec3{1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(pixelsOf(other.get()), pixelsOf(expected.get()));
    EXPECT_NE(pixelsOf(other.get()), pixelsOf(screen.get())) << "the text shows";
    // A missing context or a missing font makes the call do nothing.
    render->drawText(nullptr, font.get(), String("X"), Point{}, red);
    render->drawText(&dc, nullptr, String("X"), Point{}, red);
}

// ---- Queries ----

TEST_F(SoftwareRenderTest, SpriteHitTest) {
    SpriteDrawRequest r;
    r.sprite = man;
    r.animation = 1;
    EXPECT_FLOAT_EQ(render->spriteHitTest(r, Point{3, 3}), 1.0f) << "transparent layer 0 over opaque layer 1";
    EXPECT_FLOAT_EQ(render->spriteHitTest(r, Point{1, 1}), 0.0f) << "only the transparent layer";
    // Alpha 128 comes back as 128 / 255, about 0.502.
    EXPECT_NEAR(render->spriteHitTest(r, Point{11, 11}), 0.502f, 0.001f);
    EXPECT_FLOAT_EQ(render->spriteHitTest(r, Point{30, 30}), 0.0f);
    // A point left of the picture must be turned away before it is used as an index into the
    // pixels.
    EXPECT_FLOAT_EQ(render->spriteHitTest(r, Point{-1, 0}), 0.0f);
    r.frame = 1;
    EXPECT_FLOAT_EQ(render->spriteHitTest(r, Point{3, 3}), 0.0f) << "no such frame";
    r.frame = 0;
    r.sprite = 7;
    EXPECT_FLOAT_EQ(render->spriteHitTest(r, Point{3, 3}), 0.0f);
}

TEST_F(SoftwareRenderTest, TileAlphaAt) {
    WarningCapture warnings;
    // The first picture, without variant or offset: row 0 alphas 255, 255,
    // 0, 128.
    EXPECT_FLOAT_EQ(render->tileAlphaAt(tileVariants, Point{0, 0}), 1.0f);
    EXPECT_FLOAT_EQ(render->tileAlphaAt(tileVariants, Point{2, 0}), 0.0f);
    EXPECT_NEAR(render->tileAlphaAt(tileVariants, Point{3, 0}), 128 / 255.0f, 1e-6f);
    // The picture is 8 pixels wide, so column 8 is the first one outside it.
    EXPECT_FLOAT_EQ(render->tileAlphaAt(tileVariants, Point{8, 0}), 0.0f) << "outside the picture";
    EXPECT_EQ(warnings.count(), 0u);
    EXPECT_FLOAT_EQ(render->tileAlphaAt(tileMissing, Point{0, 0}), 0.0f);
    EXPECT_TRUE(warnings.saw("warning: Missing tile data"));
}

// Keeps each report in order of arrival, so the test can check the sequence as well as the count.
struct Progress : RenderProgress {
    void report(int32_t index, int32_t count) override { reports.emplace_back(index, count); }
    std::vector<std::pair<int32_t, int32_t>> reports;
};

TEST_F(SoftwareRenderTest, PrecacheLoadsEveryTileAndReportsEach) {
    Progress progress;
    render->precacheTiles(&progress);
    ASSERT_EQ(progress.reports.size(), size_t(tileCount));
    // The reports run from 0 to 4 with a total of 5. The nameless tile 0 and the missing tile are
    // reported too, though neither ends up in the cache.
    for (int32_t n = 0; n < tileCount; ++n) EXPECT_EQ(progress.reports[size_t(n)], std::make_pair(n, int32_t(tileCount)));
    SoftwareTileCache* cache = soft()->tileCache();
    EXPECT_FALSE(cache->holds(0));
    EXPECT_TRUE(cache->holds(tileVariants));
    EXPECT_TRUE(cache->holds(tileWide));
    EXPECT_TRUE(cache->holds(tileSolid));
    EXPECT_FALSE(cache->holds(tileMissing));
    render->precacheTiles(nullptr);  // no progress object

    // Without a map there is nothing to precache.
    map.setRender(nullptr);
    Progress none;
    render->precacheTiles(&none);
    EXPECT_TRUE(none.reports.empty());
}

// ---- Options ----

TEST(RenderOptions, KeysAndDefaults) {
    // Nothing has been installed in this manager, so it must answer with default options in which
    // every flag is on.
    const RenderManager manager;
    const RenderOptions& r = manager.options();
    EXPECT_EQ(std::string(RenderOptions::aaSpritesKey), "render.aaSprites");
    EXPECT_EQ(std::string(RenderOptions::aaTilesKey), "render.aaTiles");
    for (uint8_t flag : {r.aaSprites, r.aaTiles, r.cornerLighting, r.mapBaseColour, r.tileShadows}) EXPECT_EQ(flag, 1);
    RenderOptions changed;
    changed.aaTiles = changed.cornerLighting = changed.tileShadows = 0;
    changed.setDefaults();
    // All three flags were cleared first, so a sum of 3 means that setDefaults has put each one
    // back to 1.
    EXPECT_EQ(changed.aaTiles + changed.cornerLighting + changed.tileShadows, 3);
}

// ---- Device and life cycle ----

TEST(SoftwareRenderDevice, RegistersAndMakesRenders) {
    RenderManager manager;
    EXPECT_TRUE(SoftwareRenderDevice::install(manager));
    std::vector<RenderDevice*> devices;
    manager.getDevices(devices);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0]->name(), String("software"));
    EXPECT_FALSE(devices[0]->isHardware());
    EXPECT_EQ(devices[0]->className(), String("RenderDevice"));
    EXPECT_EQ(devices[0]->refCount(), 1) << "the manager holds the only reference";

    RefPtr<Image> screen(Image32::create(40, 30));
    RefPtr<MemoryDisplay> display(new MemoryDisplay(screen.get()));
    Render* render = manager.createRender(display.get(), false);
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(render->className(), String("Render"));
    EXPECT_EQ(render->device(), devices[0]);
    EXPECT_EQ(render->viewRect(), (Rect{0, 0, 40, 30}));
    // One reference is the test's and one is the render's, which keeps the display alive for as
    // long as the render exists.
    EXPECT_EQ(display->refCount(), 2);
    EXPECT_EQ(display->setRenderCalls, 1);
    EXPECT_EQ(display->lastRender, nullptr) << "no display has a software render attached";
    render->release();
    EXPECT_EQ(display->refCount(), 1);
    // Destroying the render calls setRender on the display once more, after the first call made at
    // creation.
    EXPECT_EQ(display->setRenderCalls, 2);

    // A display without a screen image gets no render.
    WarningCapture warnings;
    RefPtr<MemoryDisplay> blind(new MemoryDisplay(nullptr));
    EXPECT_EQ(manager.createRender(blind.get(), false), nullptr);
    EXPECT_TRUE(warnings.saw("warning: Cannot create a software render without a screen image"));
    // The failed creation has not kept a reference to the display.
    EXPECT_EQ(blind->refCount(), 1);
    manager.releaseObjects();
}

TEST(SoftwareRenderDevice, TheRenderManagerInstallsIt) {
    RenderManager fresh;
    EXPECT_EQ(fresh.backEnds().software, &softwareRenderInit) << "a render manager knows the software device";
    // The global manager, which other tests point elsewhere.
    const RenderBackEnds saved = renderManager.backEnds();
    // Gives the global manager the standard devices for this test. The saved set goes back at the
    // end, because other tests share this manager.
    renderManager.setBackEnds(fresh.backEnds());
    WarningCapture warnings;
    ASSERT_TRUE(createManager(renderManager)) << "the software device registers";
    std::vector<RenderDevice*> devices;
    renderManager.getDevices(devices);
    // The Direct3D device registers first, the software device after it.
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0]->name(), String("DirectX7_Render"));
    EXPECT_EQ(devices[1]->name(), String("software"));
    EXPECT_EQ(defaultCornerLights.corner[CornerLights::left], Vec3::white);

    RefPtr<Image> screen(Image32::create(8, 8));
    RefPtr<MemoryDisplay> display(new MemoryDisplay(screen.get()));
    RefPtr<Render> render(renderManager.createRender(display.get(), false));
    EXPECT_TRUE(render);
    // The render goes before the manager lets go of the devices, one of which made it.
    render.reset();
    renderManager.releaseObjects();
    renderManager.setCreated(false);
    renderManager.setBackEnds(saved);
}

}  // namespace
