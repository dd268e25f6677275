// The real thing under X: a virtual X server is started, this test program
// runs itself again as a client of it, opens the GDI display's window, draws
// a pattern through a draw context, and compares a dump of the window that X
// itself makes (found by its title) with what it drew. Fails, naming the
// package, where the virtual X server or the dump tool is not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "morvane/core/application.h"
#include "morvane/core/rect_list.h"
#include "morvane/display/draw_context.h"
#include "morvane/display/win32/win32_display.h"
#include "morvane/event/event_manager.h"
#include "morvane/image/image_32.h"
#include "tests/morvane/display/xvfb_util.h"

namespace {

using namespace xvfb;

const char* const windowTitle = "Morvane test.  v1.02, Dec 20 2000";

TEST(XvfbWindow, TheWindowShowsWhatWasDrawn) {
    runClientUnderX("XvfbClient.DrawsAndComparesTheDump", "ZEM_XVFB_RESULT", "zem_xvfb_result_", "match");
}

// The pattern: a background, four coloured blocks, a tiled checker and a
// diagonal line, all through draw contexts (the blocks through a child).
void drawPattern(Display* display) {
    Image* screen = display->screenImage();
    RectList all;
    all.add(Rect{0, 0, screen->width(), screen->height()});
    std::unique_ptr<DrawContext> dc(display->newDrawContext(screen, all, Point{0, 0}));
    display->lockScreen();
    dc->rect(Rect{0, 0, screen->width(), screen->height()}, Color{96, 32, 16, 255}, true, nullptr);
    std::unique_ptr<DrawContext> blocks(dc->child(Point{100, 100}));
    blocks->rect(Rect{0, 0, 150, 100}, Color::red, true, nullptr);
    blocks->rect(Rect{150, 0, 300, 100}, Color::green, true, nullptr);
    blocks->rect(Rect{0, 100, 150, 200}, Color::blue, true, nullptr);
    blocks->rect(Rect{150, 100, 300, 200}, Color::white, true, nullptr);
    Image32* checker = Image32::create(8, 8);
    checker->rect(Rect{0, 0, 8, 8}, Color::yellow, true, nullptr);
    checker->rect(Rect{0, 0, 4, 4}, Color::black, true, nullptr);
    checker->rect(Rect{4, 4, 8, 8}, Color::black, true, nullptr);
    dc->tile(checker, Rect{500, 50, 760, 330});
    checker->release();
    dc->line(Point{20, 580}, Point{780, 360}, Color::cyan, nullptr);
    display->unlockScreen();
}

TEST(XvfbClient, DrawsAndComparesTheDump) {
    ClientEnvironment env;
    if (!clientEnvironment("ZEM_XVFB_RESULT", &env)) GTEST_SKIP() << "run by XvfbWindow.TheWindowShowsWhatWasDrawn";
    appTitle = "Morvane test";
    appVersion = "v1.02";
    appDate = "Dec 20 2000";
    createManager(eventManager);
    auto* display = new Win32Display;
    ASSERT_TRUE(display->setMode(800, 600, 0));
    drawPattern(display);
    // A few frames: the window is mapped, exposed and painted.
    for (int i = 0; i < 10; ++i) {
        eventManager.processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    display->repaint();

    Dump dump;
    ASSERT_NO_FATAL_FAILURE(
        dumpWindow(env, windowTitle, std::string(env.result) + ".xwd", keepName("ZEM_XVFB_KEEP"), &dump));
    ASSERT_EQ(dump.width, 800);
    ASSERT_EQ(dump.height, 600);
    Image* screen = display->screenImage();
    int mismatches = 0;
    for (int32_t y = 0; y < 600; ++y)
        for (int32_t x = 0; x < 800; ++x) {
            Color c = screen->pixelAt(Point{x, y});
            uint32_t want = uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
            if (dump.rgb[size_t(y) * 800 + x] != want && mismatches++ < 5)
                ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << dump.rgb[size_t(y) * 800 + x]
                              << " instead of " << want;
        }
    EXPECT_EQ(mismatches, 0);
    // The pattern really is on screen, not just equal to an empty image.
    EXPECT_EQ(dump.rgb[size_t(150) * 800 + 150], 0xFF0000u);
    EXPECT_EQ(dump.rgb[size_t(250) * 800 + 350], 0xFFFFFFu);
    EXPECT_EQ(dump.rgb[size_t(10) * 800 + 10], 0x102060u);
    display->release();
    eventManager.destroy();
    if (!HasFailure()) std::ofstream(env.result) << "match\n";
}

}  // namespace
