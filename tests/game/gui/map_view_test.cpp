// The map view over the play kit: a real World on the generated map, the
// software renderer on the memory display, registry-made actors and the
// records read back at the local server.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/wmisc_gui.h"
#include "game/core/options.h"
#include "game/gui/wgame_main.h"
#include "game/gui/wpopup_line.h"
#include "game/gui/wtarget.h"
#include "morvane/sound/sound_manager.h"
#include "map_view_kit.h"

using namespace map_view_test;

namespace {

constexpr float r2 = 0.70710678f;

bool near(const Vec3& a, const Vec3& b, float eps = 1e-4f) {
    return std::fabs(a.x - b.x) < eps && std::fabs(a.y - b.y) < eps && std::fabs(a.z - b.z) < eps;
}


// ---------------------------------------------------------------- camera

using ViewCamera = MapViewTest;

TEST_F(ViewCamera, EachStepAddsTwiceTheVectorPerKeyAndEdgeFlag) {
    using D = WMapWindow::Direction;
    EXPECT_TRUE(near(view->direction(D::Up), Vec3{r2, 0, r2}));
    EXPECT_TRUE(near(view->direction(D::Down), Vec3{-r2, 0, -r2}));
    EXPECT_TRUE(near(view->direction(D::Left), Vec3{-r2, 0, r2}));
    EXPECT_TRUE(near(view->direction(D::Right), Vec3{r2, 0, -r2}));
    struct Case {
        const char* name;
        int32_t key, edge;  // a direction or -1
        Vec3 moved;
    };
    const Case cases[] = {
        {"up key", D::Up, -1, Vec3{2 * r2, 0, 2 * r2}},
        {"up key and top edge", D::Up, D::Up, Vec3{4 * r2, 0, 4 * r2}},
        {"left edge", -1, D::Left, Vec3{-2 * r2, 0, 2 * r2}},
        {"down key, right edge", D::Down, D::Right, Vec3{0, 0, -4 * r2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->setCamera(Vec3{0, 3.0f, 0});
        if (c.key >= 0) view->setKeyScroll(D(c.key), true);
        if (c.edge >= 0) view->setEdgeScroll(D(c.edge), true);
        EXPECT_EQ(view->scrollTimer().interval, WMapWindow::scrollIntervalMs);
        view->scrollTick(nullptr);
        EXPECT_TRUE(near(world->map.projection.origin, Vec3{0, 3.0f, 0} + c.moved));
        view->stopKeyScroll();
        for (int32_t d = 0; d < 4; ++d) view->setEdgeScroll(D(d), false);
        view->scrollTick(nullptr);  // the latched flags follow the keys
        EXPECT_FALSE(view->scrollTimer().isArmed());
    }
}

TEST_F(ViewCamera, ATapScrollsOneStepThenTheTimerStops) {
    view->setKeyScroll(WMapWindow::Right, true);
    view->setKeyScroll(WMapWindow::Right, false);  // released within 10 ms
    EXPECT_TRUE(view->scrollTimer().isArmed());
    EXPECT_EQ(view->latchedFlag(WMapWindow::Right), 1);
    for (int i = 0; i < 4; ++i) {  // 160 ms: the timer posts, the post arrives
        gui_test::clockMs() += 40;
        frame();
        flush();
    }
    EXPECT_TRUE(near(world->map.projection.origin, Vec3{2 * r2, 0, -2 * r2}));
    EXPECT_FALSE(view->scrollTimer().isArmed());
}

TEST_F(ViewCamera, NothingMovesWhilePausedBandedOrForbidden) {
    view->setKeyScroll(WMapWindow::Up, true);
    world->paused = 1;
    view->scrollTick(nullptr);
    world->paused = 0;
    EXPECT_TRUE(near(world->map.projection.origin, Vec3{}));
    view->onMousePress(Point{100, 100}, 1, 0);
    view->onMouseMove(Point{120, 110}, 0);
    view->scrollTick(nullptr);
    EXPECT_TRUE(near(world->map.projection.origin, Vec3{}));
    view->onMouseRelease(Point{120, 110}, 1, 0);
    WGameMain root(nullptr, Rect{0, 0, 10, 10});
    WGameMain::current() = &root;
    root.dialogMode = 3;
    view->scrollTick(nullptr);
    EXPECT_TRUE(near(world->map.projection.origin, Vec3{}));
    root.dialogMode = 11;
    view->scrollTick(nullptr);
    WGameMain::current() = nullptr;
    EXPECT_TRUE(near(world->map.projection.origin, Vec3{2 * r2, 0, 2 * r2}));
}

TEST_F(ViewCamera, ClampedToTheBoundsWithTheListenerBehind) {
    view->setCamera(Vec3{500.0f, 7.0f, -500.0f});
    const Vec3 at = world->map.projection.origin;
    EXPECT_TRUE(near(at, Vec3{128.0f, 7.0f, -128.0f}));
    const Vec3 listener = soundManager.listener;
    EXPECT_TRUE(near(listener, at - WMapWindow::viewAxis * 5.0f));
    // A step against the reached bound changes nothing and redraws nothing.
    frame();
    takeDirty();
    soundManager.listener = Vec3{};
    view->setKeyScroll(WMapWindow::Right, true);  // +x, -z: both at their bounds
    view->scrollTick(nullptr);
    EXPECT_TRUE(near(world->map.projection.origin, at));
    EXPECT_FALSE(takeDirty());
    EXPECT_TRUE(near(soundManager.listener, Vec3{}));
}

TEST_F(ViewCamera, ScrollCursorByEdges) {
    gameCursors.create();
    using D = WMapWindow::Direction;
    struct Case {
        std::vector<D> edges;
        int32_t cursor;  // -1 none
    };
    const Case cases[] = {
        {{D::Up, D::Left}, 0}, {{D::Up, D::Right}, 2}, {{D::Up}, 1},   {{D::Down, D::Left}, 6},
        {{D::Down, D::Right}, 4}, {{D::Down}, 5},      {{D::Left}, 7}, {{D::Right}, 3},
        {{}, -1},                 {{D::Up, D::Down}, 1}, {{D::Left, D::Right}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cursor << " from " << c.edges.size() << " edges");
        for (int32_t d = 0; d < 4; ++d) view->setEdgeScroll(D(d), false);
        for (D d : c.edges) view->setEdgeScroll(d, true);
        EXPECT_EQ(view->scrollCursor(), c.cursor < 0 ? nullptr : gameCursors.scroll[c.cursor].get());
    }
    view->onMousePress(Point{100, 100}, 1, 0);
    view->onMouseMove(Point{120, 110}, 0);
    EXPECT_EQ(view->scrollCursor(), nullptr) << "none while the band is large";
    view->onMouseRelease(Point{120, 110}, 1, 0);
}

}  // namespace

namespace {

// ---------------------------------------------------------------- pixel scroll

class ViewPixels : public MapViewTest {
protected:
    // The screen's pixels in the view.
    std::vector<uint32_t> pixels() {
        std::vector<uint32_t> out;
        Image* screen = display->screenImage();
        for (int32_t y = 0; y < viewHeight; ++y)
            for (int32_t x = 0; x < viewWidth; ++x) {
                const Color c = screen->pixelAt(Point{x, y});
                out.push_back(uint32_t(c.r) << 24 | uint32_t(c.g) << 16 | uint32_t(c.b) << 8 | c.a);
            }
        return out;
    }
};

TEST_F(ViewPixels, AStepMovesThePixelsAndRedrawsOnlyTheStrips) {
    place(map_view::wallXTile, 0, 1, 40);
    member(2.0f, 2.0f);
    frame();
    redrawAll();
    const std::vector<uint32_t> before = pixels();
    size_t lit = 0;
    for (uint32_t p : before) lit += (p >> 8) != 0;
    ASSERT_GT(lit, before.size() / 4) << "the map is drawn";

    world->map.dirtyRects.clear();
    world->map.dirtyRects.add(Rect{100, 100, 110, 110});
    manager->dirtyList().clear();
    manager->previousList().clear();
    const int32_t ox = world->map.projection.offsetX, oy = world->map.projection.offsetY;
    view->setKeyScroll(WMapWindow::Up, true);
    view->scrollTick(nullptr);
    view->setKeyScroll(WMapWindow::Up, false);
    const int32_t sx = world->map.projection.offsetX - ox, sy = world->map.projection.offsetY - oy;
    ASSERT_TRUE(sx != 0 || sy != 0);

    // The invalidated area: the exposed strips, and each child at both
    // places (the hidden popup lines count for nothing); the cursor is hidden.
    RectList expected;
    expected.add(Rect{0, 0, viewWidth, viewHeight});
    expected.subtract(Rect{0, 0, viewWidth, viewHeight}.offsetBy(sx, sy));
    RectList got = manager->dirtyList();
    RectList a = got, b = expected;
    a.subtractList(expected);
    b.subtractList(got);
    EXPECT_TRUE(a.isEmpty()) << "nothing beyond the strips";
    EXPECT_TRUE(b.isEmpty()) << "every strip";
    // The moved area is presented; the map's own dirty rectangles moved.
    const Rect moved = Rect{0, 0, viewWidth, viewHeight}.offsetBy(sx, sy).intersection(Rect{0, 0, viewWidth, viewHeight});
    bool presented = false;
    for (const Rect& r : manager->presentList()) presented = presented || r.covers(moved);
    EXPECT_TRUE(presented);
    ASSERT_FALSE(world->map.dirtyRects.isEmpty());
    EXPECT_EQ(*world->map.dirtyRects.begin(), (Rect{100 + sx, 100 + sy, 110 + sx, 110 + sy}));

    // The moved pixels and the redrawn strips give the full picture.
    // A frame: the passes at the new camera, then the draw.
    world->map.dirtyRects.clear();
    frame();
    const std::vector<uint32_t> scrolled = pixels();
    manager->invalidate();
    frame();
    const std::vector<uint32_t> full = pixels();
    size_t differ = 0;
    for (size_t i = 0; i < full.size(); ++i) differ += scrolled[i] != full[i];
    EXPECT_EQ(differ, 0u);
    EXPECT_NE(scrolled, before);
}

}  // namespace
