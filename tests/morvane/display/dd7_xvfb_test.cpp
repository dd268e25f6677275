// The DirectDraw 7 display under a real X server: a virtual X server is
// started, this test program runs itself again as its client, opens the
// display in an 800 x 600 window on a 32-bit and on a 16-bit desktop, draws
// a pattern and presents it; X's own dump of the window must show exactly
// what the display presented, and the pattern's colours, with the window
// centred where it was placed. Fails, naming the package, where the virtual
// X server or the dump tool is not installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "tests/morvane/display/dd7_test_util.h"
#include "tests/morvane/display/xvfb_util.h"
#include "morvane/core/application.h"
#include "morvane/core/rect_list.h"
#include "morvane/display/directx7/dd7_display.h"
#include "morvane/display/display_manager.h"
#include "morvane/event/event_manager.h"
#include "morvane/image/image.h"
#include "platform/ddraw.h"
#include "platform/gdi.h"
#include "platform/win32_user.h"

namespace {

using namespace xvfb;

const char* const dd7WindowTitle = "Morvane DirectDraw test.  v1.02, Dec 20 2000";

TEST(DD7Xvfb, PresentsAPatternInAWindowAt32And16Bits) {
    runClientUnderX("DD7XvfbClient.*", "ZEM_DD7_XVFB_RESULT", "zem_dd7_xvfb_", "match 32 16");
}

// Background, four blocks of pure colour and a one-pixel grid.
void drawPattern(Image* screen) {
    PixelAccess access(screen);
    screen->rect(Rect{0, 0, 800, 600}, Color{0x40, 0x20, 0x10, 255}, true, nullptr);
    screen->rect(Rect{100, 100, 250, 200}, Color::red, true, nullptr);
    screen->rect(Rect{250, 100, 400, 200}, Color::green, true, nullptr);
    screen->rect(Rect{100, 200, 250, 300}, Color::blue, true, nullptr);
    screen->rect(Rect{250, 200, 400, 300}, Color::white, true, nullptr);
    for (int32_t x = 500; x < 760; x += 4) screen->line(Point{x, 50}, Point{x, 550}, Color::yellow, nullptr);
}

int channelGap(uint32_t a, uint32_t b) {
    int gap = 0;
    for (int s = 0; s <= 16; s += 8) gap = std::max(gap, std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)));
    return gap;
}

// Opens the display on a desktop of the depth, presents the pattern and
// compares X's dump of the window with the presented frame.
void presentAndCompare(const platform::DesktopFormat& desktop, const ClientEnvironment& env,
                       const std::string& dumpPath) {
    SCOPED_TRACE(desktop.bitsPerPixel);
    Display* display = dtest::openDD7Display(800, 600, desktop);
    ASSERT_NE(display, nullptr);
    Image* screen = display->screenImage();
    ASSERT_EQ(screen->format().bitsPerPixel, desktop.bitsPerPixel);
    drawPattern(screen);
    RectList all;
    all.add(Rect{0, 0, 800, 600});
    // A few frames: the window is mapped and exposed, then painted again.
    for (int i = 0; i < 10; ++i) {
        eventManager.processEvents();
        display->flush(all, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    auto* dd7 = static_cast<DD7Display*>(display);
    std::vector<uint32_t> presented;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(platform::presentedFrame(dd7->window().handle(), &presented, &w, &h));
    ASSERT_EQ(w, 800);
    ASSERT_EQ(h, 600);

    Dump dump;
    ASSERT_NO_FATAL_FAILURE(dumpWindow(env, dd7WindowTitle, dumpPath,
                                       keepName("ZEM_DD7_XVFB_KEEP", std::to_string(desktop.bitsPerPixel) + ".xwd"),
                                       &dump));
    ASSERT_EQ(dump.width, 800);
    ASSERT_EQ(dump.height, 600);
    // The window sits where it was placed, centred on the desktop as an
    // overlapped window, although it presented at once when it was made.
    platform::RECT outer{0, 0, 800, 600};
    platform::adjustWindowRectEx(&outer, platform::WS_OVERLAPPEDWINDOW, false, platform::WS_EX_OVERLAPPEDWINDOW);
    const int32_t left = (platform::desktopWidth() - (outer.right - outer.left)) / 2 - outer.left;
    const int32_t top = (platform::desktopHeight() - (outer.bottom - outer.top)) / 2 - outer.top;
    EXPECT_EQ(dump.x, left);
    EXPECT_EQ(dump.y, top);
    EXPECT_EQ(dd7->window().clientRectOnScreen().left, left);
    EXPECT_EQ(dd7->window().clientRectOnScreen().top, top);
    int mismatches = 0;
    for (int32_t y = 0; y < 600; ++y)
        for (int32_t x = 0; x < 800; ++x) {
            uint32_t want = presented[size_t(y) * 800 + size_t(x)] & 0xFFFFFF;
            uint32_t got = dump.rgb[size_t(y) * 800 + size_t(x)];
            if (got != want && mismatches++ < 5)
                ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << got << " instead of " << want;
        }
    EXPECT_EQ(mismatches, 0);
    // And it is the pattern, within what 16 bits can keep.
    const int slack = desktop.bitsPerPixel == 16 ? 8 : 0;
    EXPECT_LE(channelGap(dump.rgb[150 * 800 + 150], 0xFF0000), slack);
    EXPECT_LE(channelGap(dump.rgb[150 * 800 + 300], 0x00FF00), slack);
    EXPECT_LE(channelGap(dump.rgb[250 * 800 + 150], 0x0000FF), slack);
    EXPECT_LE(channelGap(dump.rgb[250 * 800 + 300], 0xFFFFFF), slack);
    EXPECT_LE(channelGap(dump.rgb[10 * 800 + 10], 0x102040), slack);
    EXPECT_LE(channelGap(dump.rgb[300 * 800 + 500], 0xFFFF00), slack);
    EXPECT_LE(channelGap(dump.rgb[300 * 800 + 501], 0x102040), slack);
    display->release();
    displayManager.releaseObjects();
}

TEST(DD7XvfbClient, PresentsAndComparesTheDumps) {
    ClientEnvironment env;
    if (!clientEnvironment("ZEM_DD7_XVFB_RESULT", &env))
        GTEST_SKIP() << "run by DD7Xvfb.PresentsAPatternInAWindowAt32And16Bits";
    appTitle = "Morvane DirectDraw test";
    appVersion = "v1.02";
    appDate = "Dec 20 2000";
    createManager(eventManager);
    std::string dumpPath = std::string(env.result) + ".xwd";
    presentAndCompare(platform::desktop32, env, dumpPath);
    bool ok32 = !testing::Test::HasFailure();
    presentAndCompare(platform::desktop565, env, dumpPath);
    bool ok16 = !testing::Test::HasFailure();
    platform::setDesktopFormat(platform::desktop32);
    eventManager.destroy();
    if (ok32 && ok16) std::ofstream(env.result) << "match 32 16\n";
}

}  // namespace
