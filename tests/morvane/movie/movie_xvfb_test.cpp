// A movie frame presented through the DirectDraw 7 display under a real X
// server: a virtual X server is started, this test program runs itself
// again as its client, plays a movie into an 800 x 600 window on a 32-bit
// desktop and presents the rectangles the player handed over; X's own dump
// of the window must show the source frame, centred. Fails, naming the
// package, where the virtual X server or the dump tool is not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "tests/morvane/display/dd7_test_util.h"
#include "tests/morvane/display/xvfb_util.h"
#include "morvane/core/application.h"
#include "morvane/display/display_manager.h"
#include "morvane/event/event_manager.h"
#include "tests/morvane/movie/movie_player_fixture.h"
#include "platform/ddraw.h"
#include "platform/gdi.h"

namespace {

using namespace xvfb;

const char* const windowTitle = "Morvane movie test.  v1.03, Jan 11 2001";

TEST(MovieXvfb, AFrameOnTheScreenIsTheSourceFrame) {
    runClientUnderX("MovieXvfbClient.*", "ZEM_MOVIE_XVFB_RESULT", "zem_movie_xvfb_", "match");
}

using MovieXvfbClient = movie_test::MoviePlayerTest;

TEST_F(MovieXvfbClient, PresentsAFrameAndComparesTheDump) {
    ClientEnvironment env;
    if (!clientEnvironment("ZEM_MOVIE_XVFB_RESULT", &env))
        GTEST_SKIP() << "run by MovieXvfb.AFrameOnTheScreenIsTheSourceFrame";
    appTitle = "Morvane movie test";
    appVersion = "v1.03";
    appDate = "Jan 11 2001";
    createManager(eventManager);
    Display* display = dtest::openDD7Display(800, 600);
    ASSERT_NE(display, nullptr);

    const movie_fixtures::Movie m = movie_fixtures::patternMovie(movie_fixtures::Codec::lossless, 96, 64, 3);
    writeMovie("movie/shown.bik", m);
    ASSERT_TRUE(player.play(display, list({"movie/shown.bik"})));
    step(&window);
    step(&window);  // the second frame, drawn over the first
    RectList dirty;
    for (const std::vector<Rect>& call : window.calls)
        for (const Rect& r : call) dirty.add(r);
    // A few frames: the window is mapped and exposed, then painted again.
    for (int i = 0; i < 10; ++i) {
        eventManager.processEvents();
        display->flush(dirty, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    Dump dump;
    ASSERT_NO_FATAL_FAILURE(
        dumpWindow(env, windowTitle, std::string(env.result) + ".xwd", keepName("ZEM_MOVIE_XVFB_KEEP", ".xwd"), &dump));
    ASSERT_EQ(dump.width, 800);
    ASSERT_EQ(dump.height, 600);
    int mismatches = 0;
    const movie_fixtures::Picture& source = m.frames[1];
    for (uint32_t y = 0; y < source.height; ++y)
        for (uint32_t x = 0; x < source.width; ++x) {
            const uint32_t got = dump.rgb[size_t(y + 268) * 800 + x + 352];
            if (got != source.at(x, y) && mismatches++ < 5)
                ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << got << " instead of " << source.at(x, y);
        }
    EXPECT_EQ(mismatches, 0);
    player.close();
    display->release();
    displayManager.releaseObjects();
    eventManager.destroy();
    if (mismatches == 0 && !testing::Test::HasFailure()) std::ofstream(env.result) << "match\n";
}

}  // namespace
