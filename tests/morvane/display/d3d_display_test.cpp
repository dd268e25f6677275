// The Direct3D renderer end to end: the build switch for Direct3D rendering
// on, the render manager makes the renderer for the DirectDraw 7 display,
// a generated map frame is drawn through it and presented in the window,
// and the picture is compared with the software renderer's picture of the
// same frame. A loss of the display's surfaces, and the rebuilding of its
// buffers, leave the next frame as it was.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include "tests/morvane/display/d3d_test_util.h"
#include "tests/morvane/display/dd7_test_util.h"
#include "tests/morvane/display/render_test_util.h"
#include "morvane/display/directx7/dd7_direct3d.h"
#include "morvane/display/directx7/dd7_display.h"
#include "morvane/display/directx7/dd7_display3d.h"
#include "morvane/display/directx7/dd7_texture.h"
#include "morvane/display/draw_context.h"
#include "morvane/file/string_file.h"
#include "morvane/format/format-bmp.h"
#include "morvane/format/format_manager.h"
#include "morvane/render/DirectX7_Render/dx7_data_device.h"
#include "morvane/render/DirectX7_Render/dx7_font.h"
#include "morvane/render/DirectX7_Render/dx7_render.h"
#include "morvane/render/render_manager.h"
#include "morvane/render/software/software_render.h"
#include "tools/demo_map.h"

using namespace platform;

namespace {

constexpr int32_t width = 800, height = 600;

// Saves a picture (0xAARRGGBB words) as a BMP in the folder.
void savePicture(const std::vector<uint32_t>& pixels, const std::string& folder, const std::string& name) {
    RefPtr<Image32> image(Image32::create(width, height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) image->setWord(x, y, pixels[size_t(y) * width + size_t(x)] | 0xFF000000u);
    RefPtr<StringFile> file(new StringFile);
    {
        BOStream out(file.get());
        BmpFormat::write(image.get(), out);
    }
    std::ofstream(folder + "/" + name, std::ios::binary)
        .write(file->str().data(), std::streamsize(file->str().length()));
}

// A new folder of its own under the tests' temporary folder, kept after the
// test for whoever looks into a failure.
std::string keptFolder() {
    std::string pattern = ::testing::TempDir() + "zem-d3d-frames-XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : ::testing::TempDir();
}

// The interface font: a space and '!' (a 3 x 5 block) in white.
std::string fontSheet() {
    RefPtr<Image32> sheet(Image32::create(7, 6));
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 7; ++x)
            sheet->setWord(x, y, y == 0 ? (x == 2 ? 0xFFFF00FFu : 0xFF000000u) : x < 3 ? 0xFF000000u : 0xFFFFFFFFu);
    RefPtr<StringFile> file(new StringFile);
    {
        BOStream out(file.get());
        BmpFormat::write(sheet.get(), out);
    }
    return std::string(file->str().data(), file->str().length());
}

// The demo scene with its positions taken from the view's centre, as the
// renderers take them after setViewCentred.
void makeScene(demo_map::Scene& scene, uint16_t walker) {
    demo_map::makeScene(scene, walker, 24, 40, width, height, 300.0f, 250.0f);
    for (TileDrawRecord& t : scene.tiles) {
        t.x -= width / 2;
        t.y -= height / 2;
    }
    for (SpriteDrawRequest& s : scene.sprites) {
        s.x -= width / 2;
        s.y -= height / 2;
    }
}

// One map frame as the map engine draws it.
void drawFrame(Render* render, Image* screen, demo_map::Scene& scene, bool text) {
    RectList clip;
    clip.add(Rect{0, 0, width, height});
    DrawContext* context = render->newDrawContext(screen, clip, Point{0, 0});
    render->setDrawContext(context);
    render->beginMapFrame();
    demo_map::drawScene(render, scene);
    if (text) {
        const float yellow[3] = {1.0f, 1.0f, 0.0f};
        render->drawText(context, nullptr, String("!!!"), Point{20, 30}, yellow);
    }
    render->endMapPass();
    render->endMapFrame();
    render->setDrawContext(nullptr);
    delete context;
}

class D3DDisplayTest : public dtest::DirectDrawTest {
protected:
    void SetUp() override {
        DirectDrawTest::SetUp();
        displaySwitches.direct3DRendering = 1;
        DirectDrawDriverConfig driver = dtest::plainDriver({16, 32});
        driver.devices3D = {hardwareDevice3D(dtest::guidOf(9), "hal")};
        setDirectDrawDrivers({driver});
        for (Vec3& c : defaultCornerLights.corner) c = Vec3::white;
        createManager(imageFormatManager);
        demo_map::writeFiles(data.folder.path());
        data.write("gui/font/zem_ui_black.png", fontSheet());

        savedBackEnds = renderManager.backEnds();
        renderManager.releaseObjects();
        RenderManager fresh;
        renderManager.setBackEnds(fresh.backEnds());
        renderManager.setCreated(false);
        ASSERT_TRUE(createManager(renderManager));

        ASSERT_TRUE(displayManager.create());
        display.reset(dynamic_cast<DD7Display*>(displayManager.selectDevice(String())));
        ASSERT_TRUE(display);
        ASSERT_TRUE(display->setMode(width, height, 0));
        ASSERT_NE(display->d3dDevice(), nullptr) << "the switch builds the Direct3D objects";
        render.reset(renderManager.createRender(display.get(), hardwareRenderWanted()));
        ASSERT_TRUE(render);
        ASSERT_EQ(render->device()->name(), String("DirectX7_Render"));
        render->setViewCentred(Rect{0, 0, width, height});
        walker = demo_map::fillMap(map);
        ASSERT_NE(walker, 0);
        map.setRender(render.get());
        makeScene(scene, walker);
    }
    void TearDown() override {
        map.setRender(nullptr);
        render.reset();
        display.reset();
        renderManager.releaseObjects();
        renderManager.setCreated(false);
        renderManager.setBackEnds(savedBackEnds);
        setDD7Direct3DHooks(nullptr);
        DirectDrawTest::TearDown();
    }

    DirectX7Render* dx7() { return static_cast<DirectX7Render*>(render.get()); }
    DD7Direct3D* side() { return dd7Direct3DOf(*display); }

    // Draws a frame and presents it; the picture shown in the window.
    std::vector<uint32_t> present(bool text = false) {
        drawFrame(render.get(), display->screenImage(), scene, text);
        RectList dirty;
        dirty.add(Rect{0, 0, width, height});
        display->flush(dirty, nullptr);
        std::vector<uint32_t> shown;
        int32_t w = 0, h = 0;
        EXPECT_TRUE(presentedFrame(display->window().handle(), &shown, &w, &h));
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        return shown;
    }

    struct Releaser {
        void operator()(Object* o) const { o->release(); }
    };
    DataFolder data;
    RenderBackEnds savedBackEnds;
    std::unique_ptr<DD7Display, Releaser> display;
    RefPtr<Render> render;
    MapManager map;
    uint16_t walker = 0;
    demo_map::Scene scene;
};

TEST_F(D3DDisplayTest, TheDisplayIsSetUpForTheRenderer) {
    DD7Direct3D* d3d = side();
    ASSERT_NE(d3d, nullptr);
    EXPECT_EQ(dx7()->direct3D(), d3d);
    for (int32_t k = 1; k <= RenderState::stateCount; ++k) EXPECT_TRUE(d3d->renderState.isAllowed(k)) << k;
    EXPECT_NE(display->zBuffer(), nullptr);
    EXPECT_NE(display->checkerTexture(), nullptr);
    EXPECT_NE(display->blankTexture(), nullptr);
    EXPECT_FALSE(render->mapPassFlag());
    EXPECT_TRUE(display->is3DActive());
    EXPECT_FALSE(display->renderMismatch());
    ASSERT_NE(dx7()->font(), nullptr);
    EXPECT_EQ(display->projection().m[0][0], 2.0f * 256.0f / width);
}

TEST_F(D3DDisplayTest, AFrameMatchesTheSoftwareRenderersPicture) {
    const std::vector<uint32_t> hardware = present();

    // The software renderer draws the same frame into a screen in memory.
    RefPtr<Image32> screen(Image32::create(width, height));
    screen->rect(Rect{0, 0, width, height}, Color::black, true, nullptr);
    RefPtr<Display> memory(new MemoryDisplay(screen.get()));
    SoftwareRenderDevice softDevice;
    RefPtr<Render> soft(softDevice.createRender(memory.get()));
    soft->setViewCentred(Rect{0, 0, width, height});
    MapManager softMap;
    demo_map::fillMap(softMap);
    softMap.setRender(soft.get());
    drawFrame(soft.get(), screen.get(), scene, false);
    std::vector<uint32_t> software(size_t(width) * height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) software[size_t(y) * width + size_t(x)] = screen->word(x, y) | 0xFF000000u;
    softMap.setRender(nullptr);

    // The Direct3D path places its quads half a pixel in, so with the
    // device's whole-number pixel centres its picture sits one pixel right
    // of and below the software one. They light differently (vertex colours
    // between the diamond's corners against shaded palettes; no sprite
    // desaturation), so they are compared with a tolerance per pixel.
    int64_t drawn = 0, close = 0, far = 0;
    double total = 0;
    for (int32_t y = 1; y < height; ++y)
        for (int32_t x = 1; x < width; ++x) {
            const uint32_t h = hardware[size_t(y) * width + size_t(x)];
            const uint32_t s = software[size_t(y - 1) * width + size_t(x - 1)];
            if ((h & 0xFFFFFF) == 0 && (s & 0xFFFFFF) == 0) continue;
            ++drawn;
            int worst = 0;
            for (int shift = 0; shift < 24; shift += 8)
                worst = std::max(worst, std::abs(int((h >> shift) & 255) - int((s >> shift) & 255)));
            total += worst;
            close += worst <= 24;
            far += worst > 96;
        }
    ASSERT_GT(drawn, int64_t(width) * height / 4) << "the floor covers much of the screen";
    const double within = double(close) / double(drawn), mean = total / double(drawn);
    RecordProperty("within24", std::to_string(within));
    RecordProperty("meanDifference", std::to_string(mean));
    // Tolerance: at least 99.5% of the drawn pixels within 24 in every
    // channel, none beyond 96, and a mean of the largest channel difference
    // of at most 3. Without the one-pixel shift the mean is about 20. The
    // display is the primary display driver's, so no cursor mark is drawn
    // over the frame (a secondary display's would differ by far more).
    EXPECT_GE(within, 0.995) << "share of drawn pixels whose channels differ by at most 24";
    EXPECT_EQ(far, 0) << "pixels differing by more than 96";
    EXPECT_LE(mean, 3.0);
    if (HasFailure()) {
        const std::string folder = keptFolder();
        savePicture(hardware, folder, "d3d_frame.bmp");
        savePicture(software, folder, "software_frame.bmp");
        RecordProperty("frames", folder);
        std::printf("The two frames are kept in %s (d3d_frame.bmp, software_frame.bmp)\n", folder.c_str());
    }
}

TEST_F(D3DDisplayTest, ADisplayMadeBeforeTheRendererDrawsTheSameFrame) {
    const std::vector<uint32_t> first = present(true);
    // Everything again, the display first this time: it has its
    // capabilities, depth buffer and textures without the renderer.
    map.setRender(nullptr);
    render.reset();
    display.reset();
    renderManager.releaseObjects();
    renderManager.setCreated(false);
    setDD7Direct3DHooks(nullptr);
    displayManager.releaseObjects();
    ASSERT_TRUE(displayManager.create());
    display.reset(dynamic_cast<DD7Display*>(displayManager.selectDevice(String())));
    ASSERT_TRUE(display);
    ASSERT_TRUE(display->setMode(width, height, 0));
    EXPECT_NE(display->zBuffer(), nullptr);
    EXPECT_NE(display->blankTexture(), nullptr);
    EXPECT_NE(display->checkerTexture(), nullptr);

    ASSERT_TRUE(createManager(renderManager));
    render.reset(renderManager.createRender(display.get(), hardwareRenderWanted()));
    ASSERT_TRUE(render);
    render->setViewCentred(Rect{0, 0, width, height});
    map.setRender(render.get());
    EXPECT_FALSE(render->mapPassFlag());
    EXPECT_EQ(present(true), first) << "tiles, sprites and text as when the renderer came first";
}

TEST_F(D3DDisplayTest, TextIsDrawnOverTheFrame) {
    const std::vector<uint32_t> plain = present(false);
    const std::vector<uint32_t> withText = present(true);
    // "!!!" at (20, 30): three 4 x 5 glyphs, yellow, one pixel in.
    int32_t yellow = 0;
    for (int32_t y = 31; y < 36; ++y)
        for (int32_t x = 21; x < 33; ++x) yellow += (withText[size_t(y) * width + size_t(x)] & 0xFFFFFF) == 0xFFFF00;
    EXPECT_EQ(yellow, 12 * 5) << "every pixel of the three 4 x 5 glyphs";
    int32_t changed = 0;
    for (size_t i = 0; i < plain.size(); ++i) changed += plain[i] != withText[i];
    EXPECT_EQ(changed, yellow) << "nothing but the text changed";
}

TEST_F(D3DDisplayTest, LostSurfacesAndRebuiltBuffersLeaveTheFrameAsItWas) {
    const std::vector<uint32_t> first = present(true);
    DD7Direct3D* d3d = side();
    DD7Texture* fontTexture = dx7()->font()->texture;
    ASSERT_NE(dx7()->tileCache()->textures(1), nullptr);

    // Another program takes the screen: the display restores its surfaces
    // when it next draws; the managed textures stay.
    loseAllSurfaces();
    EXPECT_TRUE(display->canDraw());
    EXPECT_EQ(present(true), first);

    // The window is activated again: the buffers are rebuilt. Tile and
    // sprite textures go and come back when drawn; the font is rebuilt from
    // its sheet as it was first made.
    const int32_t made = d3d->texturesMade;
    ASSERT_TRUE(display->createBuffers());
    EXPECT_EQ(dd7Direct3DOf(*display), d3d) << "the display keeps its Direct3D side";
    EXPECT_EQ(dx7()->tileCache()->textures(1), nullptr);
    ASSERT_NE(dx7()->font()->texture, nullptr);
    EXPECT_NE(dx7()->font()->texture, fontTexture);
    EXPECT_EQ(dx7()->font()->texture->buildFlags, uint32_t(DD7Direct3D::exactSize | DD7Direct3D::noDither |
                                                            DD7Direct3D::noPremultiply));
    EXPECT_GT(d3d->texturesMade, made);
    EXPECT_EQ(present(true), first);
}

}  // namespace
