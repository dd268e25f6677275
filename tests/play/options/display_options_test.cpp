// Applying the "display." options: the application changes the mode only
// when it differs, then the window manager refreshes and takes the cursor
// mode.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "model/options/options.h"
#include "tests/play/app/play_gui_kit.h"

namespace {

using namespace gui_test;

using DisplayOptionsTest = PlayKitTest;

TEST_F(DisplayOptionsTest, ChangesTheModeOnceThenRefreshesAndTakesTheCursorMode) {
    RefPtr<MemoryDisplay> modes(new MemoryDisplay(320, 240));
    manager->closeDisplay();
    ASSERT_TRUE(manager->openDisplay(modes.get()));
    DisplayOptions o;
    o.width = 1024;
    o.height = 768;
    o.bpp = 16;
    o.cursorMode = "software";
    const size_t flushes = modes->flushes.size();
    o.apply(*app);
    o.apply();  // the running application: the same, and the mode is current
    EXPECT_EQ(modes->modeCalls, (std::vector<std::tuple<int32_t, int32_t, int32_t>>{{1024, 768, 16}}));
    EXPECT_EQ(manager->cursorMode(), String("software"));
    EXPECT_GT(modes->flushes.size(), flushes);
    o.bpp = 32;
    o.cursorMode = "threaded";
    o.apply(*app);
    EXPECT_EQ(modes->modeCalls.back(), std::make_tuple(1024, 768, 32));
    EXPECT_EQ(manager->cursorMode(), String("threaded"));
    manager->closeDisplay();
}

}  // namespace
