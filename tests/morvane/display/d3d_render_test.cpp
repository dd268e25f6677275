// The Direct3D renderer over a stand-in display: its device's checks, tile
// textures per variant, precaching, hit tests, sprites, text and box
// colours, the named textures and the loss and rebuilding of textures.
#include <gtest/gtest.h>

#include "tests/morvane/display/d3d_test_util.h"
#include "tests/morvane/display/render_test_util.h"
#include "morvane/display/directx7/dd7_renderlist.h"
#include "morvane/display/directx7/dd7_texture.h"
#include "morvane/file/string_file.h"
#include "morvane/format/format-bmp.h"
#include "morvane/format/format_manager.h"
#include "morvane/map/map_manager.h"
#include "morvane/map/map_object.h"
#include "morvane/render/DirectX7_Render/dx7_data_device.h"
#include "morvane/render/DirectX7_Render/dx7_device.h"
#include "morvane/render/DirectX7_Render/dx7_font.h"
#include "morvane/render/DirectX7_Render/dx7_render.h"
#include "morvane/render/software/software_render.h"
#include "support/warning_capture.h"

using namespace platform;
using namespace render_test;
using d3dtest::TestHost;

namespace {

// The bytes of a 24-bit BMP of the image.
std::string bmpOf(Image* image) {
    // The inner block ends the stream's life before the text is read, so the copy below is taken
    // only when nothing can still be writing to the file.
    RefPtr<StringFile> file(new StringFile);
    {
        BOStream out(file.get());
        BmpFormat::write(image, out);
    }
    // The string is built from pointer and length because BMP data holds zero bytes, which would
    // end a plain C string early.
    return std::string(file->str().data(), file->str().length());
}

// The interface font's sheet: glyphs for space and '!' (3 and 4 wide).
std::string renderFontSheet() {
    RefPtr<Image32> sheet(Image32::create(7, 6));
    // The top row only marks widths: the magenta pixel at x = 2 is the last column of the first
    // glyph, so columns 0 to 2 give 3 and the remaining columns 3 to 6 give 4. The rows below are
    // solid white.
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 7; ++x)
            sheet->setWord(x, y, y == 0 ? (x == 2 ? 0xFFFF00FFu : 0xFF000000u) : 0xFFFFFFFFu);
    return bmpOf(sheet.get());
}

// "sprites/man.spr": one frame of one direction; layer 0 a 4 x 4
// transparent square, layer 2 a half-transparent one, layer 1 an opaque
// 2 x 2 one far away.
std::string renderManFile() {
    RefPtr<Sprite> s(new Sprite("sprites/man.spr"));
    RefPtr<SpriteAnimation> set(new SpriteAnimation);
    set->setFrameCount(1, 1);
    sprite_test::fillPalettes(set.get(), 4);
    // The last two numbers place a layer. Layer 0 covers 0 to 3 on both axes and layer 2 covers 1
    // to 4, so (2, 2) lies in both, while layer 1 covers only 20 and 21. The hit test depends on
    // these places.
    sprite_test::putLayer(set.get(), 0, 0, 0, sprite_test::layerImage(4, 4, 1, 0).get(), 0, 0);
    sprite_test::putLayer(set.get(), 0, 0, 1, sprite_test::layerImage(2, 2, 2, 255).get(), 20, 20);
    sprite_test::putLayer(set.get(), 0, 0, 2, sprite_test::layerImage(4, 4, 3, 128).get(), 1, 1);
    set->frame(0, 0)->extents = Rect{-2, -6, 4, 0};
    s->appendAnimationSet(set.get());
    return sprite_test::writeSprite(s.get());
}

// The fixture attaches one renderer to both a map and a fake display. The renderer is declared
// last, after the host, map and device it works with, so it would also be destroyed before them.
class DirectX7RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The corner lights are a global that sprite requests get pointed at, so they are set to
        // white before each test to keep lighting left by another test out.
        for (Vec3& c : defaultCornerLights.corner) c = Vec3::white;
        createManager(imageFormatManager);
        RefPtr<ImageZAR> a = patternImage(8, 6), b = solidImage(6, 4, Color::red), c = patternImage(4, 4, 3);
        // Three images but only two offsets: the third variant is left without one, and the tile
        // test expects it to read back as 0.
        data.write("tiles/three.til", tileFile({a.get(), b.get(), c.get()}, {Point{1, 2}, Point{3, -1}}, patternPalette()));
        data.write("sprites/man.spr", renderManFile());
        // The content is BMP although the name ends in .png. The two-glyph check on the renderer's
        // font shows that it has to load all the same.
        data.write("gui/font/zem_ui_black.png", renderFontSheet());
        RefPtr<Image32> picture(Image32::create(4, 4));
        data.write("pictures/a.bmp", bmpOf(picture.get()));
        data.write("pictures/b.bmp", bmpOf(picture.get()));
        // The tests draw the first name as tile 1 and the missing file as tile 2. Number 0 is
        // counted too, which is why precaching reports three tile numbers.
        map.tileNames.push_back(String("tiles/three.til"));
        map.tileNames.push_back(String("tiles/missing.til"));
        man = map.getSpriteIndex(String("sprites/man.spr"));
        ASSERT_EQ(man, 1);
        // The allowed states are found and the scene opened before the renderer is made, so a test
        // can draw at once without starting a frame.
        host.findAllowedStates();
        host.openScene();
        render.reset(device.createRender(&host.fake));
        ASSERT_TRUE(render);
        // The view is 96 x 96, so its centre is (48, 48). That is the 48 in the expected positions
        // below.
        render->setViewCentred(Rect{0, 0, 96, 96});
        // The tile and sprite caches come with the map: a renderer that was never attached to one
        // has no tile cache and draws neither tiles nor sprites.
        map.setRender(render.get());
        // Calls made during the setup are dropped, so the draws a test counts are its own.
        host.dev()->clearCalls();
    }
    void TearDown() override {
        // The map lets go of the renderer before the renderer is released, so it never holds a
        // pointer to a destroyed one. Both steps can be repeated, which matters for the test that
        // already did them itself.
        map.setRender(nullptr);
        render.reset();
    }
    DirectX7Render* dx7() { return static_cast<DirectX7Render*>(render.get()); }
    // Null until the tile has been drawn or precached, and null again after a purge. It needs a
    // renderer that is attached to the map.
    TileTextureSet* set(uint16_t tile) { return dx7()->tileCache()->textures(tile); }

    DataFolder data;
    MapManager map;
    uint16_t man = 0;
    TestHost host{96, 96, true};
    DirectX7RenderDevice device;
    RefPtr<Render> render;
};

TEST(DirectX7RenderDevice, RefusesOtherDisplays) {
    DirectX7RenderDevice device;
    EXPECT_EQ(device.name(), String("DirectX7_Render"));
    EXPECT_TRUE(device.isHardware());
    TestHost host;
    WarningCapture warnings;
    host.fake.name = String("gdiDisplay");
    EXPECT_EQ(device.createRender(&host.fake), nullptr);
    EXPECT_TRUE(warnings.saw("dx7_device.cpp"));
    EXPECT_TRUE(warnings.saw("Cannot create DX7 renderer with non dd7Display"));
    // The name is put right before the hardware flag is cleared, so the second refusal can only
    // come from the hardware check.
    host.fake.name = String("dd7Display");
    host.hardware = false;
    EXPECT_EQ(device.createRender(&host.fake), nullptr);
    EXPECT_TRUE(warnings.saw("Cannot create hardware renderer with non hardware display"));
    // A refused creation must leave the display untouched: neither attempt may have registered a
    // renderer with it.
    EXPECT_EQ(host.fake.setRenderCalls, 0);
}

TEST_F(DirectX7RenderTest, MadeForTheDisplayWithItsFont) {
    EXPECT_EQ(host.fake.lastRender, render.get());
    EXPECT_EQ(dx7()->direct3D(), &host.d3d);
    ASSERT_NE(dx7()->font(), nullptr);
    EXPECT_EQ(dx7()->font()->glyphs.size(), 2u);
    EXPECT_EQ(dx7()->font()->className(), String("DD7Font"));
    EXPECT_FALSE(render->mapPassFlag()) << "the display has a depth buffer";
    // The last argument of the host says whether there is a depth buffer. Without one the flag
    // turns true. The temporary renderer is released at the end of the next statement, while its
    // display still exists.
    TestHost flat(16, 16, false);
    EXPECT_TRUE(RefPtr<Render>(device.createRender(&flat.fake))->mapPassFlag());
}

TEST_F(DirectX7RenderTest, TilesGetATextureForEveryVariant) {
    TileDrawRecord r;
    r.tile = 1;
    r.x = 10;
    r.y = 20;
    r.variant = 7;
    // Textures are counted from here because others, such as the font's, may already have been
    // made during the setup.
    const int32_t made = host.d3d.texturesMade;
    render->drawTile(r);
    ASSERT_NE(set(1), nullptr);
    ASSERT_EQ(set(1)->count, 3u);
    // Drawing one variant makes the textures of all three, so a later draw with another selector
    // finds its texture ready.
    EXPECT_EQ(host.d3d.texturesMade, made + 3);
    for (int32_t j = 0; j < 3; ++j) {
        DD7Texture* t = set(1)->textures[size_t(j)];
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->tileNumber, 1);
        EXPECT_EQ(t->variantIndex, j);
        EXPECT_EQ(t->variantCount, 3);
    }
    // The offsets come from the tile file: (1, 2) for variant 0, and nothing was given for variant
    // 2.
    EXPECT_EQ(set(1)->textures[0]->offsetX, 1);
    EXPECT_EQ(set(1)->textures[2]->offsetY, 0);
    // Selector 7 of 3 variants: variant 1 at view centre + position + offset.
    DD7Texture* drawn = set(1)->textures[1];
    EXPECT_EQ(host.dev()->boundTexture(0), drawn->surface);
    const auto draws = host.draws();
    ASSERT_EQ(draws.size(), 2u);
    // The selector wraps, 7 mod 3 = 1, and variant 1 has the offset (3, -1). So x is 48 + 10 + 3 +
    // 0.5 = 61.5 and y is 48 + 20 - 1 + 0.5 = 67.5.
    EXPECT_FLOAT_EQ(draws[0]->vertices[0].x, 48 + 10 + 3 + 0.5f);
    EXPECT_FLOAT_EQ(draws[0]->vertices[0].y, 48 + 20 - 1 + 0.5f);
    render->drawTile(r);
    EXPECT_EQ(host.d3d.texturesMade, made + 3) << "drawn again from the pool";

    // A tile without data draws nothing.
    host.dev()->clearCalls();
    r.tile = 2;
    render->drawTile(r);
    EXPECT_TRUE(host.draws().empty());
}

TEST_F(DirectX7RenderTest, PrecachingReportsEveryTileNumberAndMakesTexturesOnce) {
    struct Progress : RenderProgress {
        std::vector<std::pair<int32_t, int32_t>> reports;
        void report(int32_t i, int32_t n) override { reports.emplace_back(i, n); }
    } progress;
    render->precacheTiles(&progress);
    // Progress goes by tile number, not by loaded tile: number 0 and the missing file are reported
    // too, and the total stays 3 throughout.
    EXPECT_EQ(progress.reports, (std::vector<std::pair<int32_t, int32_t>>{{0, 3}, {1, 3}, {2, 3}}));
    const int32_t made = host.d3d.texturesMade;
    render->precacheTiles(&progress);
    EXPECT_EQ(host.d3d.texturesMade, made);
    ASSERT_NE(set(1), nullptr);
}

TEST_F(DirectX7RenderTest, TileAlphaAndSpriteHits) {
    EXPECT_FLOAT_EQ(render->tileAlphaAt(1, Point{0, 0}), 1.0f);
    EXPECT_FLOAT_EQ(render->tileAlphaAt(1, Point{2, 0}), 0.0f);
    WarningCapture warnings;
    // A tile without data answers 0, the same as a transparent pixel. Only the warning tells the
    // two apart.
    EXPECT_EQ(render->tileAlphaAt(2, Point{0, 0}), 0.0f);
    EXPECT_TRUE(warnings.saw("Missing tile data"));

    SpriteDrawRequest s;
    s.sprite = man;
    // Transparent layer 0 also covers this point but must not hide layer 2, so the answer is 128 /
    // 255, about 0.5. The next two points hit the opaque layer 1 and no layer at all.
    EXPECT_FLOAT_EQ(render->spriteHitTest(s, Point{2, 2}), 128.0f / 255.0f) << "layer 0 transparent, layer 2 at 128";
    EXPECT_FLOAT_EQ(render->spriteHitTest(s, Point{21, 21}), 1.0f);
    EXPECT_EQ(render->spriteHitTest(s, Point{10, 10}), 0.0f);
    // The sprite has a single frame, so frame 1 is out of range and misses even where frame 0 was
    // hit.
    s.frame = 1;
    EXPECT_EQ(render->spriteHitTest(s, Point{2, 2}), 0.0f);
}

TEST_F(DirectX7RenderTest, SpritesBecomeItemsWithTheirLayersTextured) {
    SpriteDrawRequest s;
    s.sprite = man;
    s.frame = 1;
    EXPECT_EQ(render->drawSprite(s), nullptr) << "frame out of range";
    EXPECT_EQ(s.cornerLights, nullptr) << "and the request unchanged";
    s.frame = 0;
    s.x = -10;
    s.y = 4;
    RenderItem* item = render->drawSprite(s);
    ASSERT_NE(item, nullptr);
    // The request is changed in place: missing corner lights are replaced by the global default,
    // but only once the frame has been accepted.
    EXPECT_EQ(s.cornerLights, &defaultCornerLights);
    auto* sprite = static_cast<RenderItem_Sprite*>(item);
    EXPECT_EQ(sprite->x, 48 - 10);
    EXPECT_EQ(sprite->clip, (Rect{0, 0, 96, 96}));
    SpriteAnimation* set = dx7()->spriteCache()->getAnimation(man, 0);
    // Even the fully transparent layer 0 gets a texture. What decides is whether the layer has an
    // image, so layer 3, which was never filled, stays null.
    for (int32_t l : {0, 1, 2}) EXPECT_NE(set->frame(0, 0)->layers[l].texture, nullptr) << l;
    EXPECT_EQ(set->frame(0, 0)->layers[3].texture, nullptr);
    // The layers hold 16 + 4 + 16 = 36 pixels, so the usage must be above 72, two for each pixel.
    // It is a lower bound, not an exact size.
    EXPECT_GT(set->memoryUsage(), uint32_t(2 * (16 + 4 + 16)));
}

TEST_F(DirectX7RenderTest, TextAndBoxColours) {
    const float orange[3] = {1.0f, 0.5f, 0.0f};
    render->drawText(nullptr, nullptr, String("!"), Point{3, 4}, orange);
    RenderList& list = host.d3d.renderList;
    ASSERT_EQ(list.count, 1);
    auto* text = static_cast<RenderItem_String*>(list.first);
    // Channels are scaled by 255 and truncated: 0.5 gives 127.5 and so 0x7F, not 0x80. Alpha is
    // full.
    EXPECT_EQ(text->colour, 0xFFFF7F00u);
    EXPECT_EQ(text->clip, (Rect{0, 0, 96, 96}));
    // Beyond the range the colour is clamped, not wrapped.
    const float wild[3] = {1.5f, -0.2f, 0.5f};
    render->drawText(nullptr, nullptr, String("!"), Point{3, 4}, wild);
    EXPECT_EQ(static_cast<RenderItem_String*>(list.last)->colour, 0xFFFF007Fu);

    MapObjectCore object;
    object.bounds = MapBox{0, 0, 0, 4, 4, 4};
    // Without a draw context there is no item and the answer is null, so callers must check the
    // result.
    EXPECT_EQ(render->drawBox3D(&object, Projection(), wild), nullptr) << "only within a frame";
    RectList clip;
    clip.add(Rect{0, 0, 96, 96});
    DrawContext* context = render->newDrawContext(host.screen, clip, Point{0, 0});
    render->setDrawContext(context);
    auto* box = static_cast<RenderItem_Box3D*>(render->drawBox3D(&object, Projection(), wild));
    ASSERT_NE(box, nullptr);
    // The same clamped colour as the text, but with alpha 0x80, as boxes are drawn half
    // transparent.
    EXPECT_EQ(box->colour, 0x80FF007Fu);
    EXPECT_EQ(box->offsetX, 48.0f);
    // The context belongs to the test, so it is detached from the renderer before it is deleted.
    render->setDrawContext(nullptr);
    delete context;
}

TEST_F(DirectX7RenderTest, FramesBeginOverTheContextsRegion) {
    // The setup left a scene open. It is ended here so that the check below proves that
    // beginMapFrame opened one itself.
    host.endScene();
    RectList clip;
    clip.add(Rect{0, 0, 20, 10});
    DrawContext* context = render->newDrawContext(host.screen, clip, Point{5, 6});
    EXPECT_NE(dynamic_cast<DX7DrawContext*>(context), nullptr);
    DrawContext* child = context->child(Point{1, 1});
    // A child is of the renderer's own context type and keeps the same renderer. The caller owns
    // it and deletes it.
    EXPECT_EQ(static_cast<DX7DrawContext*>(child)->render, render.get());
    delete child;
    render->setDrawContext(context);
    renderFocus = Point{7, -3};
    render->beginMapFrame();
    EXPECT_TRUE(host.dev()->inScene()) << "a frame before the first presentation opens the scene";
    EXPECT_EQ(host.region.size(), 1u);
    // The clip is relative to the context's origin: {0, 0, 20, 10} moved by (5, 6) is {5, 6, 25,
    // 16}.
    EXPECT_EQ(host.region.front(), (Rect{5, 6, 25, 16}));
    // The fade centre adds origin, focus and view centre: 5 + 7 + 48 = 60 across and 6 - 3 + 48 =
    // 51 down.
    EXPECT_EQ(host.d3d.fadeCentreX, 5.0f + 7 + 48);
    EXPECT_EQ(host.d3d.fadeCentreY, 6.0f - 3 + 48);
    // The focus is a global, so it is put back to zero for the tests that follow.
    renderFocus = Point{};
    render->setDrawContext(nullptr);
    delete context;
}

TEST_F(DirectX7RenderTest, PurgeWithoutAMapLeavesNoCaches) {
    map.setRender(nullptr);
    // This second renderer is never given to the map, so it has no caches. Each call below must
    // then come back empty instead of reaching for one.
    RefPtr<Render> bare(device.createRender(&host.fake));
    EXPECT_EQ(static_cast<DirectX7Render*>(bare.get())->tileCache(), nullptr);
    TileDrawRecord r;
    r.tile = 1;
    bare->drawTile(r);
    EXPECT_EQ(bare->tileAlphaAt(1, Point{0, 0}), 0.0f);
    SpriteDrawRequest s;
    s.sprite = 1;
    EXPECT_EQ(bare->drawSprite(s), nullptr);
    EXPECT_TRUE(host.draws().empty());
}

TEST_F(DirectX7RenderTest, NamedTexturesByGroup) {
    // The second argument chooses the lookup: 1 only looks in the cache, 0 loads on a miss, 2
    // loads again. The third is the group, kept as userValue.
    EXPECT_EQ(dx7()->getTexture(String("pictures/a.bmp"), 1, 0), nullptr) << "cached only";
    EXPECT_TRUE(dx7()->namedTextures().empty());
    DD7Texture* a = dx7()->getTexture(String("pictures/a.bmp"), 0, 3);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->userValue, 3);
    EXPECT_NE(a->sourceImage, nullptr);
    EXPECT_EQ(dx7()->getTexture(String("pictures/a.bmp"), 0, 3), a);
    // From here on the test no longer uses the old pointer, since a reload need not give back the
    // same texture.
    DD7Texture* again = dx7()->getTexture(String("pictures/a.bmp"), 2, 3);
    ASSERT_NE(again, nullptr) << "reloaded";
    EXPECT_EQ(dx7()->getTexture(String("pictures/missing.bmp"), 0, 3), nullptr);
    RefPtr<Image32> image(Image32::create(2, 2));
    ASSERT_NE(dx7()->setTexture(String("made"), image.get(), 0, 4), nullptr);
    dx7()->getTexture(String("pictures/b.bmp"), 0, 3);
    // The three are a.bmp, "made" and b.bmp. The missing file left no entry behind, and the reload
    // replaced its entry instead of adding one.
    EXPECT_EQ(dx7()->namedTextures().size(), 3u);
    // Group 3 holds both pictures, so only "made" of group 4 survives. The later call with -1
    // releases whatever group is left.
    dx7()->releaseTextures(3);
    ASSERT_EQ(dx7()->namedTextures().size(), 1u);
    EXPECT_EQ(dx7()->namedTextures().begin()->first, String("made"));
    dx7()->releaseTextures(-1);
    EXPECT_TRUE(dx7()->namedTextures().empty());
}

TEST_F(DirectX7RenderTest, TexturesAreDroppedAndRebuiltAroundADisplayLoss) {
    TileDrawRecord r;
    r.tile = 1;
    render->drawTile(r);
    SpriteDrawRequest s;
    s.sprite = man;
    render->drawSprite(s);
    RefPtr<Image32> image(Image32::create(2, 2));
    dx7()->setTexture(String("made"), image.get(), 0, 4);
    DD7Texture* fontTexture = dx7()->font()->texture;
    ASSERT_NE(fontTexture, nullptr);

    // What the display does before it destroys its buffers...
    dx7()->purgeTextures();
    dx7()->releaseSurfaces();
    EXPECT_EQ(set(1), nullptr) << "tile textures go";
    SpriteAnimation* animation = dx7()->spriteCache()->getAnimation(man, 0);
    EXPECT_EQ(animation->frame(0, 0)->layers[0].texture, nullptr) << "sprite textures go";
    EXPECT_EQ(dx7()->font()->texture->surface, nullptr) << "the font keeps its record without a surface";
    EXPECT_EQ(dx7()->namedTextures().at(String("made"))->surface, nullptr);

    // ...and after it rebuilt them.
    dx7()->restoreTextures(&host.fake);
    ASSERT_NE(dx7()->font()->texture, nullptr);
    EXPECT_NE(dx7()->font()->texture->surface, nullptr);
    // The texture is looked up again by name rather than through an older pointer, as rebuilding
    // may replace the record. The group must survive it.
    DD7Texture* made = dx7()->namedTextures().at(String("made"));
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made->surface, nullptr);
    EXPECT_EQ(made->userValue, 4);
    // Tiles and sprites are made again when drawn.
    render->drawTile(r);
    EXPECT_NE(set(1), nullptr);
    render->drawSprite(s);
    EXPECT_NE(animation->frame(0, 0)->layers[0].texture, nullptr);
}

TEST_F(DirectX7RenderTest, SpriteFramesDrawInSoftwareLikeTheSoftwareRenderer) {
    // Both images start with the same background, so any difference at the end comes from the
    // sprite blending of the two renderers.
    RefPtr<Image> mine(Image32::create(40, 40)), theirs(Image32::create(40, 40));
    paintBackground(mine.get());
    paintBackground(theirs.get());
    SpriteDrawRequest s;
    s.sprite = man;
    s.x = 10;
    s.y = 12;
    DrawContext a = wholeContext(mine.get());
    render->drawSpriteFrame(&a, s);
    EXPECT_EQ(s.cornerLights, &defaultCornerLights);

    SoftwareRenderDevice softDevice;
    RefPtr<MemoryDisplay> memory(new MemoryDisplay(theirs.get()));
    RefPtr<Render> soft(softDevice.createRender(memory.get()));
    // The map has to be switched to the software renderer before it draws, and back again at the
    // end, before that renderer is released at the close of the test.
    map.setRender(soft.get());
    SpriteDrawRequest t;
    t.sprite = man;
    t.x = 10;
    t.y = 12;
    DrawContext b = wholeContext(theirs.get());
    soft->drawSpriteFrame(&b, t);
    EXPECT_EQ(pixelsOf(mine.get()), pixelsOf(theirs.get()));
    map.setRender(render.get());
}

TEST_F(DirectX7RenderTest, TheOtherDrawingOperationsMakeTheirItems) {
    dx7()->drawLine(Point{0, 0}, Point{10, 10}, 0xFFFFFFFFu, nullptr, 0);
    // Items drawn at once are put at the front of the drawn list, so its head is the item just
    // made.
    EXPECT_STREQ(host.d3d.renderList.drawn->kindName(), "FlatLine");
    host.dev()->clearCalls();
    dx7()->drawRect(Rect{10, 10, 20, 20}, 0xFFFFFFFFu, true, nullptr, 0);
    EXPECT_EQ(host.draws().size(), 4u) << "an outline is four lines";
    // The second of the four lines starts on the right side, at x = 20.
    EXPECT_EQ(host.draws()[1]->vertices[0].x, 20.0f);
    dx7()->drawRect(Rect{10, 10, 20, 20}, 0xFFFFFFFFu, false, nullptr, 0);
    EXPECT_STREQ(host.d3d.renderList.drawn->kindName(), "FlatRect");
    const float pts[3][3] = {{1, 1, 0.5f}, {9, 1, 0.5f}, {1, 9, 0.5f}};
    const uint32_t cols[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    dx7()->drawFlatTriangle(pts, cols, nullptr, 0);
    EXPECT_STREQ(host.d3d.renderList.drawn->kindName(), "FlatTrig");

    // Text in an engine font gets the font's own texture, made once.
    struct PlainFont : public Font {
        Image* sheet() const override { return nullptr; }
        int32_t height() const override { return 5; }
        Size* charSize(Size* out, char) const override { return out; }
        Size* textSize(Size* out, const String&) const override { return out; }
        int32_t drawChar(Image*, const Point& p, char, const Rect*) override { return p.x; }
        int32_t drawText(Image*, const Point& p, const String&, const Rect*) override { return p.x; }
        void setColor(const Vec3& c) override { colour = c; }
        Vec3 getColor() const override { return colour; }
        String name() const override { return String("plain"); }
        String fileName() const override { return String("gui/font/zem_ui_black.png"); }
        FontRenderData* renderData() const override { return data; }
        void setRenderData(FontRenderData* d) override { data = d; }
        Vec3 colour{0.0f, 1.0f, 2.0f};
        FontRenderData* data = nullptr;
    } font;
    dx7()->drawString(Point{1, 2}, &font, String("!"), nullptr);
    ASSERT_NE(font.data, nullptr);
    // The font's colour (0, 1, 2) is clamped like any other, so the 2 becomes 0xFF and the result
    // is 0xFF00FFFF.
    EXPECT_EQ(static_cast<RenderItem_String*>(host.d3d.renderList.last)->colour, 0xFF00FFFFu);
    FontRenderData* first = font.data;
    dx7()->drawString(Point{1, 2}, &font, String("!"), nullptr);
    EXPECT_EQ(font.data, first);
    // The renderer owns what it attached and takes it back when it goes.
    host.d3d.renderList.clear();
    map.setRender(nullptr);
    render.reset();
    EXPECT_EQ(font.data, nullptr);
}

}  // namespace
