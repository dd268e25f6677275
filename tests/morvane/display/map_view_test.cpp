// The map drawn by its own render passes through the software renderer:
// a floor, a roofed hut, a lamp and people, first into a 32-bit screen image
// in memory, then under a virtual X server through the DirectDraw 7 display
// (this program run again as the server's client). Pixel samples show the
// roof, the floor under it once the focus stands inside the hut, and a floor
// brighter by the lamp than away from it.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tests/morvane/display/dd7_test_util.h"
#include "tests/morvane/display/xvfb_util.h"
#include "morvane/core/application.h"
#include "morvane/display/directx7/dd7_display.h"
#include "morvane/display/display_manager.h"
#include "morvane/event/event_manager.h"
#include "morvane/file/file_manager.h"
#include "morvane/image/image_32.h"
#include "morvane/render/render_manager.h"
#include "morvane/render/software/software_render.h"
#include "platform/ddraw.h"
#include "platform/gdi.h"
#include "support/data_folder.h"
#include "support/memory_display.h"
#include "tools/map_view.h"

namespace mapview_test {

constexpr int32_t viewWidth = 800, viewHeight = 600;
const char* const viewTitle = "Morvane map view test.  v1.02, Dec 20 2000";

// The hut stands over (24..36)^2 world units, its door in the wall at z 24;
// the lamp lights the floor by the hut's left corner; the view is centred
// on the hut.
void build(map_view::Scene& scene) {
    scene.create(1, 1);
    scene.floor(0, 0, 256, 256);
    scene.hut(96, 96, 48);
    scene.addLamp(Vec3{21.0f, 1.0f, 37.0f}, 5.0f);
    scene.addPerson(Vec3{18.0f, 0.25f, 30.0f});
    scene.addPerson(Vec3{42.0f, 0.25f, 33.0f});
    scene.addPerson(Vec3{27.0f, 0.25f, 27.0f});
    MapManager& map = scene.map;
    map.baseColour = Vec3{0.3f, 0.3f, 0.35f};
    map.sunColour = Vec3{0.2f, 0.2f, 0.2f};
    map.projection.setOrigin(Vec3{30.0f, 0.0f, 30.0f});
    map.focus = Vec3{-100.0f, 0.0f, -100.0f};
}

// Where a world point shows in the view.
Point onScreen(const MapManager& map, const Render& render, const Vec3& world) {
    const Point p = map.projection.worldToScreen(world);
    return Point{p.x + render.viewOffset().x, p.y + render.viewOffset().y};
}

// The inside floor near the hut's back wall, which the roof hides on screen.
const Vec3 insideFloor{34.0f, 0.25f, 33.0f};
// Floor by the lamp and floor away from it, both outside the hut.
const Vec3 litFloor{22.0f, 0.25f, 36.0f};
const Vec3 darkFloor{40.0f, 0.25f, 26.0f};

struct Rgb {
    int r, g, b;
};
Rgb rgbOf(uint32_t word) { return Rgb{int(word >> 16 & 0xFF), int(word >> 8 & 0xFF), int(word & 0xFF)}; }
bool isRoof(const Rgb& c) { return c.r > c.g + 40 && c.r > c.b + 40; }
bool isFloor(const Rgb& c) { return c.g > c.r + 10 && c.g > c.b + 10; }

// The three samples of a frame, given how to read a pixel (0xRRGGBB).
template <class Pixel>
void checkSamples(const MapManager& map, const Render& render, bool popped, Pixel pixel) {
    const Rgb inside = rgbOf(pixel(onScreen(map, render, insideFloor)));
    if (popped) {
        EXPECT_TRUE(isFloor(inside)) << "the floor inside the hut: " << inside.r << "," << inside.g << "," << inside.b;
    } else {
        EXPECT_TRUE(isRoof(inside)) << "the roof: " << inside.r << "," << inside.g << "," << inside.b;
    }
    const Rgb lit = rgbOf(pixel(onScreen(map, render, litFloor)));
    const Rgb dark = rgbOf(pixel(onScreen(map, render, darkFloor)));
    EXPECT_TRUE(isFloor(lit) && isFloor(dark));
    EXPECT_GT(lit.g, dark.g + 40) << "lit by the lamp: " << lit.g << " against " << dark.g;
    EXPECT_GT(lit.r, dark.r + 30);
}

// Draws the frames of the test into the screen through the render: the
// whole view with the focus away from the hut, then the focus inside it.
// `shown` runs after each frame with whether the roof is popped.
template <class Shown>
void drawFrames(map_view::Scene& scene, Render* render, Image* screen, Shown shown) {
    scene.map.setRender(render);
    render->setViewCentred(Rect{0, 0, viewWidth, viewHeight});
    map_view::drawFrame(scene, render, screen, 1, true);
    shown(false);
    scene.map.focus = Vec3{30.0f, 0.25f, 30.0f};
    map_view::drawFrame(scene, render, screen, 2);
    shown(true);
    scene.map.setRender(nullptr);
}

TEST(MapView, TheHutItsRoofAndTheLampInAScreenImage) {
    DataFolder data;
    map_view::writeFiles(data.folder.path());
    map_view::Scene scene;
    build(scene);
    ASSERT_NE(scene.person, 0);
    RefPtr<Image32> screen(Image32::create(viewWidth, viewHeight));
    RefPtr<MemoryDisplay> display(new MemoryDisplay(screen.get()));
    SoftwareRenderDevice device;
    RefPtr<Render> render(device.createRender(display.get()));
    ASSERT_TRUE(render);
    drawFrames(scene, render.get(), screen.get(), [&](bool popped) {
        SCOPED_TRACE(popped ? "focus inside" : "focus away");
        EXPECT_EQ(scene.map.getGroupState(1, true), popped ? 1u : 0u);
        checkSamples(scene.map, *render, popped,
                     [&](const Point& p) { return screen->pixelAt(p).word() & 0xFFFFFF; });
        // The people show: their sash's red is on screen near their feet.
        const Point feet = onScreen(scene.map, *render, scene.people[0]->position);
        int sash = 0;
        for (int32_t y = feet.y - 36; y < feet.y; ++y)
            for (int32_t x = feet.x - 8; x < feet.x + 8; ++x) sash += isRoof(rgbOf(screen->pixelAt(Point{x, y}).word()));
        EXPECT_GT(sash, 10) << "a person's red sash";
    });
}

TEST(MapViewXvfb, DrawsTheHutIntoTheWindow) {
    xvfb::runClientUnderX("MapViewXvfbClient.*", "ZEM_MAP_VIEW_XVFB_RESULT", "zem_map_view_xvfb_", "view shown");
}

TEST(MapViewXvfbClient, DrawsPresentsAndSamples) {
    xvfb::ClientEnvironment env;
    if (!xvfb::clientEnvironment("ZEM_MAP_VIEW_XVFB_RESULT", &env)) GTEST_SKIP() << "run by MapViewXvfb";
    appTitle = "Morvane map view test";
    appVersion = "v1.02";
    appDate = "Dec 20 2000";
    createManager(eventManager);
    DataFolder data;
    map_view::writeFiles(data.folder.path());

    Display* display = dtest::openDD7Display(viewWidth, viewHeight);
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(createManager(renderManager));
    Render* render = renderManager.createRender(display, hardwareRenderWanted());
    ASSERT_NE(render, nullptr);
    Image* screen = display->screenImage();
    ASSERT_EQ(screen->format().bitsPerPixel, 32);

    // The same frames drawn into memory, to compare the window with.
    map_view::Scene memoryScene;
    build(memoryScene);
    RefPtr<Image32> memory(Image32::create(viewWidth, viewHeight));
    RefPtr<MemoryDisplay> memoryDisplay(new MemoryDisplay(memory.get()));
    SoftwareRenderDevice device;
    RefPtr<Render> memoryRender(device.createRender(memoryDisplay.get()));
    std::vector<std::vector<uint32_t>> expected;
    drawFrames(memoryScene, memoryRender.get(), memory.get(), [&](bool) {
        expected.emplace_back();
        for (int32_t y = 0; y < viewHeight; ++y)
            for (int32_t x = 0; x < viewWidth; ++x) expected.back().push_back(memory->pixelAt(Point{x, y}).word() & 0xFFFFFF);
    });

    map_view::Scene scene;
    build(scene);
    size_t frame = 0;
    display->lockScreen();
    drawFrames(scene, render, screen, [&](bool popped) {
        SCOPED_TRACE(popped ? "focus inside" : "focus away");
        display->unlockScreen();
        RectList all;
        all.add(Rect{0, 0, viewWidth, viewHeight});
        for (int i = 0; i < 6; ++i) {
            eventManager.processEvents();
            display->flush(all, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        xvfb::Dump dump;
        ASSERT_NO_FATAL_FAILURE(xvfb::dumpWindow(env, viewTitle, std::string(env.result) + ".xwd",
                                                 xvfb::keepName("ZEM_MAP_VIEW_XVFB_KEEP", std::to_string(frame)), &dump));
        ASSERT_EQ(dump.width, viewWidth);
        ASSERT_EQ(dump.height, viewHeight);
        int mismatches = 0;
        for (size_t i = 0; i < dump.rgb.size(); ++i)
            if (dump.rgb[i] != expected[frame][i] && mismatches++ < 5)
                ADD_FAILURE() << "at " << i % viewWidth << "," << i / viewWidth << ": " << std::hex << dump.rgb[i]
                              << " instead of " << expected[frame][i];
        EXPECT_EQ(mismatches, 0);
        checkSamples(scene.map, *render, popped,
                     [&](const Point& p) { return dump.rgb[size_t(p.y) * viewWidth + size_t(p.x)]; });
        ++frame;
        display->lockScreen();
    });
    display->unlockScreen();

    render->release();
    renderManager.releaseObjects();
    renderManager.setCreated(false);
    display->release();
    displayManager.releaseObjects();
    eventManager.destroy();
    if (!testing::Test::HasFailure()) std::ofstream(env.result) << "view shown\n";
}

}  // namespace mapview_test
