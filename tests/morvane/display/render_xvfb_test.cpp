// The software renderer through the DirectDraw 7 display under a real X
// server: a virtual X server is started and this test program runs itself
// again as its client, which opens the display in an 800 x 600 window,
// draws a small generated map (a floor of lit tiles and walkers standing on
// it) into the screen image and presents it. X's own dump of the window
// must equal the same scene drawn into an image in memory, and show floor
// and walker colours. Fails, naming the package, where the virtual X server
// or the dump tool is not installed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "tests/morvane/display/dd7_test_util.h"
#include "tests/morvane/display/xvfb_util.h"
#include "morvane/core/application.h"
#include "morvane/core/rect_list.h"
#include "morvane/display/directx7/dd7_display.h"
#include "morvane/display/display_manager.h"
#include "morvane/display/draw_context.h"
#include "morvane/event/event_manager.h"
#include "morvane/file/file_manager.h"
#include "morvane/image/image_32.h"
#include "morvane/render/render_manager.h"
#include "morvane/render/software/software_render.h"
#include "platform/ddraw.h"
#include "platform/gdi.h"
#include "support/memory_display.h"
#include "support/temp_folder.h"
#include "tools/demo_map.h"

namespace {

using namespace xvfb;

const char* const mapWindowTitle = "Morvane map test.  v1.02, Dec 20 2000";
constexpr int32_t kSceneWidth = 800, kSceneHeight = 600;
const Color background{40, 24, 16, 255};

TEST(RenderXvfb, DrawsAMapIntoTheWindow) {
    runClientUnderX("RenderXvfbClient.*", "ZEM_RENDER_XVFB_RESULT", "zem_render_xvfb_", "map shown");
}

// A render over the screen image attached to the map, drawing the scene
// (or only its floor).
void drawMap(Render* render, MapManager& map, Image* screen, demo_map::Scene& scene, bool walkers = true) {
    map.setRender(render);
    RectList all;
    all.add(Rect{0, 0, screen->width(), screen->height()});
    DrawContext context(screen, all, Point{0, 0});
    {
        PixelAccess access(screen);
        screen->rect(Rect{0, 0, screen->width(), screen->height()}, background, true, nullptr);
    }
    render->setDrawContext(&context);
    for (const TileDrawRecord& t : scene.tiles) render->drawTile(t);
    if (walkers)
        for (SpriteDrawRequest& s : scene.sprites) render->drawSprite(s);
    render->setDrawContext(nullptr);
    map.setRender(nullptr);
}

TEST(RenderXvfbClient, DrawsPresentsAndCompares) {
    ClientEnvironment env;
    if (!clientEnvironment("ZEM_RENDER_XVFB_RESULT", &env)) GTEST_SKIP() << "run by RenderXvfb.DrawsAMapIntoTheWindow";
    appTitle = "Morvane map test";
    appVersion = "v1.02";
    appDate = "Dec 20 2000";
    createManager(eventManager);
    TempFolder folder;
    demo_map::writeFiles(folder.path());
    fileManager.setCreated(true);
    fileManager.setSearchPath(String(folder.path().c_str()));
    MapManager map;
    const uint16_t walker = demo_map::fillMap(map);
    ASSERT_NE(walker, 0);
    demo_map::Scene scene;
    demo_map::makeScene(scene, walker, 14, 12, kSceneWidth, kSceneHeight, 380.0f, 280.0f);

    Display* display = dtest::openDD7Display(kSceneWidth, kSceneHeight);
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(createManager(renderManager));
    Render* render = renderManager.createRender(display, hardwareRenderWanted());
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(render->device()->name(), String("software"));

    Image* screen = display->screenImage();
    ASSERT_EQ(screen->format().bitsPerPixel, 32);
    display->lockScreen();
    drawMap(render, map, screen, scene);
    display->unlockScreen();
    RectList all;
    all.add(Rect{0, 0, kSceneWidth, kSceneHeight});
    for (int i = 0; i < 10; ++i) {
        eventManager.processEvents();
        display->flush(all, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }

    // The same scene drawn into memory by a render of its own.
    RefPtr<Image32> expected(Image32::create(kSceneWidth, kSceneHeight));
    RefPtr<MemoryDisplay> memory(new MemoryDisplay(expected.get()));
    SoftwareRenderDevice device;
    RefPtr<Render> memoryRender(device.createRender(memory.get()));
    drawMap(memoryRender.get(), map, expected.get(), scene);
    RefPtr<Image32> floorOnly(Image32::create(kSceneWidth, kSceneHeight));
    RefPtr<MemoryDisplay> floorMemory(new MemoryDisplay(floorOnly.get()));
    RefPtr<Render> floorRender(device.createRender(floorMemory.get()));
    drawMap(floorRender.get(), map, floorOnly.get(), scene, false);

    Dump dump;
    ASSERT_NO_FATAL_FAILURE(
        dumpWindow(env, mapWindowTitle, std::string(env.result) + ".xwd", keepName("ZEM_RENDER_XVFB_KEEP"), &dump));
    ASSERT_EQ(dump.width, kSceneWidth);
    ASSERT_EQ(dump.height, kSceneHeight);
    int mismatches = 0, floor = 0, walkers = 0;
    for (int32_t y = 0; y < kSceneHeight; ++y)
        for (int32_t x = 0; x < kSceneWidth; ++x) {
            const uint32_t got = dump.rgb[size_t(y) * kSceneWidth + size_t(x)];
            const uint32_t want = expected->pixelAt(Point{x, y}).word() & 0xFFFFFF;
            if (got != want && mismatches++ < 5)
                ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << got << " instead of " << want;
            const uint32_t bare = floorOnly->pixelAt(Point{x, y}).word() & 0xFFFFFF;
            if (bare != (background.word() & 0xFFFFFF)) ++floor;
            if (got != bare) ++walkers;
        }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(floor, 40000) << "the floor shows";
    EXPECT_GT(walkers, 12 * 200) << "the walkers show";
    EXPECT_EQ(dump.rgb[5 * kSceneWidth + 5], background.word() & 0xFFFFFF) << "the background outside the floor";

    render->release();
    renderManager.releaseObjects();
    renderManager.setCreated(false);
    display->release();
    displayManager.releaseObjects();
    fileManager.setSearchPath(String());
    eventManager.destroy();
    if (!testing::Test::HasFailure()) std::ofstream(env.result) << "map shown\n";
}

}  // namespace
