// The map view over the play kit: a real World on the generated map, the
// software renderer on the memory display, registry-made actors and the
// records read back at the local server.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "play/widgets/wmisc_gui.h"
#include "model/options/options.h"
#include "play/gui/wgame_main.h"
#include "play/gui/wpopup_line.h"
#include "play/gui/wtarget.h"
#include "morvane/core/log.h"
#include "morvane/sound/sound_manager.h"
#include "map_view_kit.h"
#include "support/warning_capture.h"
#include "tools/demo_data/marks.h"
#include "tools/demo_map.h"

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
    auto* root = new WGameMain(manager, &game->client);
    root->setMode(WGameMain::optionsMode);
    view->scrollTick(nullptr);
    EXPECT_TRUE(near(world->map.projection.origin, Vec3{}));
    root->setMode(WGameMain::skillMode);
    // The closed options window ends its pause of the World when deleted.
    manager->deleteWindows();
    view->scrollTick(nullptr);
    delete root;
    EXPECT_TRUE(near(world->map.projection.origin, Vec3{2 * r2, 0, 2 * r2}));
}

TEST_F(ViewCamera, TheCameraIsClampedToTheMapsBounds) {
    // Bounds (8, 8)-(300, 300) world units, as a map's bounds block gives them.
    const int32_t bounds[6] = {32, 0, 32, 1200, 0, 1200};
    world->map.setScaledBounds(bounds);
    struct Case {
        const char* name;
        Vec3 asked, kept;
    };
    const Case cases[] = {
        {"far outside on both axes, raised", Vec3{-50.0f, 3.0f, 500.0f}, Vec3{8.0f, 3.0f, 300.0f}},
        {"past the +x, -z corner", Vec3{500.0f, 0.0f, -500.0f}, Vec3{300.0f, 0.0f, 8.0f}},
        {"just past the -x edge", Vec3{7.9f, 1.0f, 100.0f}, Vec3{8.0f, 1.0f, 100.0f}},
        {"on the corner itself", Vec3{8.0f, 0.0f, 8.0f}, Vec3{8.0f, 0.0f, 8.0f}},
        {"inside, near an edge", Vec3{9.0f, 0.0f, 299.5f}, Vec3{9.0f, 0.0f, 299.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->setCamera(Vec3{150.0f, 0.0f, 150.0f});
        view->setCamera(c.asked);
        EXPECT_TRUE(near(world->map.projection.origin, c.kept));
    }
    // A step left from x 9 ends on the bound, not short of it.
    view->setCamera(Vec3{9.0f, 0.0f, 150.0f});
    view->setKeyScroll(WMapWindow::Left, true);  // -x, +z
    view->scrollTick(nullptr);
    EXPECT_TRUE(near(world->map.projection.origin, Vec3{8.0f, 0.0f, 150.0f + 2 * r2}));
    view->stopKeyScroll();
    // Bounds stored the wrong way round clamp the same.
    const int32_t swapped[6] = {1200, 0, 1200, 32, 0, 32};
    world->map.setScaledBounds(swapped);
    view->setCamera(Vec3{-50.0f, 3.0f, 500.0f});
    EXPECT_TRUE(near(world->map.projection.origin, Vec3{8.0f, 3.0f, 300.0f}));
}

// Where the map's corners fall in the window with the camera clamped to
// each: the corner's ground point, and a man's height above it, lie inside
// the view, so an actor standing there shows whole and can be clicked.
TEST_F(ViewCamera, EachCornerOfTheMapShowsWholeInTheView) {
    const int32_t bounds[6] = {0, 0, 0, 256, 0, 192};  // the Range's 64 x 48
    world->map.setScaledBounds(bounds);
    const Vec3 corners[4] = {{0.0f, 0.0f, 0.0f}, {64.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 48.0f}, {64.0f, 0.0f, 48.0f}};
    for (const Vec3& corner : corners) {
        SCOPED_TRACE(testing::Message() << corner.x << ", " << corner.z);
        view->setCamera(corner + Vec3{corner.x > 0 ? 40.0f : -40.0f, 0.25f, corner.z > 0 ? 40.0f : -40.0f});
        for (const float height : {0.0f, 2.0f}) {
            const Point at = view->worldToScreen(corner + Vec3{0.0f, height, 0.0f});
            EXPECT_GT(at.x, 40);
            EXPECT_LT(at.x, viewWidth - 40);
            EXPECT_GT(at.y, 40);
            EXPECT_LT(at.y, viewHeight - 40);
        }
    }
}

TEST_F(ViewCamera, AStepAgainstTheReachedEdgeChangesNothingWithTheListenerBehind) {
    view->setCamera(Vec3{500.0f, 7.0f, -500.0f});
    const Vec3 at = world->map.projection.origin;
    const Vec3 listener = soundManager.listener;
    EXPECT_TRUE(near(listener, at - WMapWindow::viewAxis * 5.0f));
    frame();
    takeDirty();
    soundManager.listener = Vec3{};
    view->setKeyScroll(WMapWindow::Right, true);  // +x, -z: both at their edges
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
    // Draws a frame of what changed (its pixels into `drawn` when given),
    // then the whole view again: how many pixels differ between the two, 0
    // when the partial redraw was right.
    size_t partialAgainstFull(std::vector<uint32_t>* drawn = nullptr) {
        frame();
        const std::vector<uint32_t> partial = pixels();
        manager->invalidate();
        frame();
        const std::vector<uint32_t> full = pixels();
        size_t differ = 0;
        for (size_t i = 0; i < full.size(); ++i) differ += partial[i] != full[i];
        if (drawn) *drawn = partial;
        return differ;
    }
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
    std::vector<uint32_t> scrolled;
    EXPECT_EQ(partialAgainstFull(&scrolled), 0u);
    EXPECT_NE(scrolled, before);
}

TEST_F(ViewPixels, AStepRedrawsChildrenUpperSiblingsAndTheCursorAtBothPlaces) {
    gameCursors.create();
    auto* child = new WWindow(view, Rect{10, 10, 60, 40});
    auto* hiddenChild = new WWindow(view, Rect{100, 100, 150, 140});
    hiddenChild->hide();
    auto* sibling = new WWindow(manager, Rect{700, 380, 780, 440});
    manager->setDefaultCursor(gameCursors.move.get());
    manager->setCursorVisible(true);
    move(300, 200);
    frame();
    redrawAll();
    const Rect cursor = manager->getCursorRect();
    ASSERT_FALSE(cursor.isEmpty());

    struct Case {
        const char* name;
        bool cursorShown;
    };
    for (const Case& c : {Case{"cursor shown", true}, Case{"cursor hidden", false}}) {
        SCOPED_TRACE(c.name);
        manager->setCursorVisible(c.cursorShown);
        frame();
        manager->dirtyList().clear();
        const int32_t ox = world->map.projection.offsetX, oy = world->map.projection.offsetY;
        view->setEdgeScroll(WMapWindow::Up, true);
        view->scrollTick(nullptr);
        view->setEdgeScroll(WMapWindow::Up, false);
        const int32_t sx = world->map.projection.offsetX - ox, sy = world->map.projection.offsetY - oy;
        ASSERT_TRUE(sx != 0 || sy != 0);
        const Rect area{0, 0, viewWidth, viewHeight};
        RectList expected;
        expected.add(area);
        expected.subtract(area.offsetBy(sx, sy));
        std::vector<Rect> moving = {child->rect(), sibling->rect()};
        if (c.cursorShown) moving.push_back(cursor);
        for (const Rect& r : moving) {
            expected.add(r.intersection(area));
            expected.add(r.offsetBy(sx, sy).intersection(area));
        }
        RectList got = manager->dirtyList(), missing = expected;
        got.subtractList(expected);
        missing.subtractList(manager->dirtyList());
        EXPECT_TRUE(got.isEmpty()) << "nothing else: not the hidden child";
        EXPECT_TRUE(missing.isEmpty());
    }
    manager->setCursorVisible(false);
    delete sibling;
}

// The software renderer answering as a renderer that redraws whole frames.
class WholeFrameRender : public SoftwareRender {
public:
    using SoftwareRender::SoftwareRender;
    bool mapPassFlag() override { return true; }
};

TEST_F(ViewPixels, AWholeFrameRendererRedrawsTheWholeWindow) {
    Render* whole = new WholeFrameRender(display.get(), &device);
    world->map.setRender(whole);
    render->release();
    render = whole;
    render->setViewCentred(Rect{0, 0, viewWidth, viewHeight});
    member(2.0f, 2.0f);
    frame();
    redrawAll();
    const Rect area{0, 0, viewWidth, viewHeight};
    auto wholeWindowDirty = [&] {
        RectList want;
        want.add(area);
        RectList got = manager->dirtyList(), missing = want;
        got.subtractList(want);
        missing.subtractList(manager->dirtyList());
        return got.isEmpty() && missing.isEmpty();
    };
    EXPECT_TRUE(wholeWindowDirty()) << "again after a draw";
    frame();
    EXPECT_TRUE(wholeWindowDirty()) << "after every frame's draw";

    // A step moves no pixels: the whole window is drawn afresh.
    manager->dirtyList().clear();
    const std::vector<uint32_t> before = pixels();
    view->setKeyScroll(WMapWindow::Up, true);
    view->scrollTick(nullptr);
    view->setKeyScroll(WMapWindow::Up, false);
    EXPECT_TRUE(wholeWindowDirty());
    EXPECT_EQ(pixels(), before);
    frame();
    EXPECT_NE(pixels(), before);
}

// The software renderer answering that it cannot draw.
class BlindRender : public SoftwareRender {
public:
    using SoftwareRender::SoftwareRender;
    bool canDraw() override { return drawable; }
    bool drawable = true;
};

TEST_F(ViewPixels, ARendererThatCannotDrawLeavesTheViewBlack) {
    auto* blind = new BlindRender(display.get(), &device);
    world->map.setRender(blind);
    render->release();
    render = blind;
    render->setViewCentred(Rect{0, 0, viewWidth, viewHeight});
    member(2.0f, 2.0f);
    frame();
    redrawAll();
    const uint32_t black = 0x000000FF;
    auto blackCount = [&] {
        size_t n = 0;
        for (uint32_t p : pixels()) n += p == black;
        return n;
    };
    const size_t all = size_t(viewWidth) * size_t(viewHeight);
    ASSERT_LT(blackCount(), all / 2) << "the map is drawn";
    blind->drawable = false;
    redrawAll();
    EXPECT_EQ(blackCount(), all);
    blind->drawable = true;
    redrawAll();
    EXPECT_LT(blackCount(), all / 2);
}

// The demo data's selection ring under a member walking across frames that
// redraw only what changed: the ring sits centred on the member's foot
// point, and the screen equals a full redraw after every step (the ring's
// old place is redrawn with the member's, so it leaves no trail).
TEST_F(ViewPixels, ASelectedWalkerLeavesNoTrailAndItsRingSitsOnItsFoot) {
    const demo_data::marks::Mark& ring = demo_data::marks::markList().front();
    ASSERT_STREQ(ring.file, "sprites/misc/circle.spr");
    demo_map::writeFile(play->kit->data.folder.path() + "/" + ring.file, demo_data::marks::markBytes(ring, 1));
    world->circleSprite = world->map.getSpriteIndex(String(ring.file));
    ASSERT_NE(world->map.sprite(world->circleSprite), nullptr);
    Actor* a = member(0.0f, 0.0f, false);
    ASSERT_NE(a, nullptr);
    frame();
    redrawAll();
    const std::vector<uint32_t> bare = pixels();

    // Where the ring shows: the pixels that change when the member is
    // selected (a redraw of its place), a box centred on its foot point.
    a->selected = 1;
    view->selectEntity(a->selfHandle, false);
    frame();
    const std::vector<uint32_t> marked = pixels();
    Rect box{viewWidth, viewHeight, 0, 0};
    for (int32_t y = 0; y < viewHeight; ++y)
        for (int32_t x = 0; x < viewWidth; ++x)
            if (bare[size_t(y) * viewWidth + size_t(x)] != marked[size_t(y) * viewWidth + size_t(x)])
                box = Rect{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                           std::max(box.bottom, y + 1)};
    ASSERT_FALSE(box.isEmpty()) << "the ring is drawn";
    const Point foot = world->map.projection.worldToScreen(a->position + a->centreOffset);
    const Point off = render->viewOffset();
    EXPECT_LE(std::abs(box.left + box.right - 2 * (foot.x + off.x)), 2) << box.left << ".." << box.right;
    EXPECT_LE(std::abs(box.top + box.bottom - 2 * (foot.y + off.y)), 2) << box.top << ".." << box.bottom;

    // Steps in each direction, each drawn by a partial redraw.
    const struct {
        float dx, dz;
    } steps[] = {{0.3f, 0.0f}, {0.3f, 0.0f}, {0.0f, 0.3f}, {0.0f, 0.3f}, {-0.3f, 0.0f}, {0.0f, -0.3f}, {-0.2f, -0.2f}};
    int32_t i = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(i++);
        a->position = Vec3(a->position.x + s.dx, a->position.y, a->position.z + s.dz);
        a->updateMapBounds();
        ++world->frames;  // the World's tick that moved it
        EXPECT_EQ(partialAgainstFull(), 0u);
    }
}

}  // namespace

namespace {

// ---------------------------------------------------------------- selection

class ViewSelection : public MapViewTest {
protected:
    // The window point of the entity's drawn picture nearest its middle
    // where the picture is opaque enough to be picked.
    Point centreOf(Entity* e) {
        frame();
        return opaquePoint(e, render);
    }
    // Points at the entity: the pointer at its middle, and a 2 x 2 pick
    // there, which lists every object whose picture overlaps it (the
    // small test sprite's frames leave few opaque pixels for a point pick).
    Point hoverOn(Entity* e, uint16_t modifiers = 0) {
        const Point p = centreOf(e);
        view->onMouseMove(p, modifiers);
        map_view_test::pickAt(*world, render, p);
        frame();
        frame();
        return p;
    }
    // A drag of the left button from a to b with frames between, as the
    // manager delivers it.
    // baseOnly: the base window's release alone, without the click.
    void drag(const Point& a, const Point& b, uint16_t modifiers = 0, bool baseOnly = false) {
        view->onMousePress(a, 1, modifiers);
        view->onMouseMove(b, modifiers);
        frame();
        frame();
        if (baseOnly)
            view->WMapWindow::onMouseRelease(b, 1, modifiers);
        else
            view->onMouseRelease(b, 1, modifiers);
    }
    std::vector<uint32_t> checksums() {
        std::vector<uint32_t> out;
        world->entityChecksums(out);
        return out;
    }
};

TEST_F(ViewSelection, TheBandSelectsTheLivingOwnMembersInsideIt) {
    Actor* inside = member(0.0f, 0.0f, false);
    Actor* outside = member(-10.0f, 10.0f, true);
    Actor* enemy = member(1.5f, 1.5f, false, 2);
    Actor* dead = member(-1.5f, -1.5f, false);
    ASSERT_TRUE(inside && outside && enemy && dead);
    dead->status_.hitPoints = 0;
    const Point a = centreOf(inside), d = centreOf(dead), e = centreOf(enemy);
    const Rect area{std::min({a.x, d.x, e.x}) - 30, std::min({a.y, d.y, e.y}) - 30, std::max({a.x, d.x, e.x}) + 30,
                    std::max({a.y, d.y, e.y}) + 30};
    const std::vector<uint32_t> before = checksums();
    receivedRecords();
    drag(Point{area.left, area.top}, Point{area.right, area.bottom});
    EXPECT_EQ(inside->selected, 1);
    EXPECT_EQ(outside->selected, 0) << "deselected first";
    EXPECT_EQ(enemy->selected, 0);
    EXPECT_EQ(dead->selected, 0);
    // Shift toggles those inside and keeps the others.
    outside->selected = 1;
    drag(Point{area.left, area.top}, Point{area.right, area.bottom}, WGameWorld::shiftKey);
    EXPECT_EQ(inside->selected, 0);
    EXPECT_EQ(outside->selected, 1);
    EXPECT_EQ(checksums(), before);
    EXPECT_TRUE(receivedRecords().empty());
    // Turn-based play selects nothing.
    world->realTime = 0;
    drag(Point{area.left, area.top}, Point{area.right, area.bottom});
    EXPECT_EQ(inside->selected, 0);
    world->realTime = 1;
}

TEST_F(ViewSelection, ABandOf16By10SelectsAnd15By15IsAClick) {
    Actor* a = member(0.0f, 0.0f, false);
    ASSERT_TRUE(a);
    const Point c = centreOf(a);
    struct Case {
        int32_t w, h;
        bool selects;
    };
    for (const Case& k : {Case{16, 10, true}, Case{15, 15, false}, Case{10, 16, true}}) {
        SCOPED_TRACE(testing::Message() << k.w << " x " << k.h);
        a->selected = 0;
        drag(Point{c.x - k.w / 2, c.y - k.h / 2}, Point{c.x - k.w / 2 + k.w, c.y - k.h / 2 + k.h}, 0, true);
        EXPECT_EQ(a->selected, k.selects ? 1 : 0);
    }
}

TEST_F(ViewSelection, TheBandInvalidatesItsFourEdgesAndDrawsGreen) {
    frame();
    redrawAll();
    takeDirty();
    view->onMousePress(Point{100, 100}, 1, 0);
    view->onMouseMove(Point{160, 140}, 0);
    const Rect b = view->band();
    EXPECT_EQ(b, (Rect{100, 100, 160, 140}));
    RectList expected;
    for (const Rect& r : {Rect{159, 100, 160, 140}, Rect{100, 100, 101, 140}, Rect{100, 139, 160, 140},
                          Rect{100, 100, 160, 101}})
        expected.add(r);
    RectList got = manager->dirtyList();
    got.subtractList(expected);
    EXPECT_TRUE(got.isEmpty());
    manager->rootDraw();
    Image* screen = display->screenImage();
    EXPECT_EQ(screen->pixelAt(Point{100, 120}), WMapWindow::bandColour);
    EXPECT_EQ(screen->pixelAt(Point{130, 100}), WMapWindow::bandColour);
    EXPECT_NE(screen->pixelAt(Point{130, 120}), WMapWindow::bandColour);
    // The pointer is clamped to the window; a band of zero width is a line.
    view->onMouseMove(Point{-40, 2000}, 0);
    EXPECT_EQ(view->band(), (Rect{0, 100, 100, viewHeight}));
    view->onMouseMove(Point{100, 300}, 0);
    EXPECT_EQ(view->band(), (Rect{100, 100, 100, 300}));
    manager->rootDraw();
    EXPECT_EQ(screen->pixelAt(Point{100, 200}), WMapWindow::bandColour);
    view->onMouseRelease(Point{100, 300}, 1, 0);
    EXPECT_EQ(view->band(), (Rect{-1, -1, -1, -1}));
}

TEST_F(ViewSelection, QueriesAndSetters) {
    world->players.resize(3);
    Actor* a = member(0.0f, 0.0f, false);
    Actor* b = member(3.0f, 0.0f, false);
    Actor* enemy = member(6.0f, 0.0f, false, 2);
    ASSERT_TRUE(a && b && enemy);
    ASSERT_NE(view->getPlayer(), nullptr);
    EXPECT_EQ(view->getPlayer(), &world->players[1]);
    EXPECT_TRUE(view->getCurrentActor().isNull());
    b->selected = 1;
    EXPECT_EQ(view->getCurrentActor(), b->selfHandle);
    EXPECT_EQ(view->getSingleSelected(), b->selfHandle);
    EXPECT_FALSE(view->hasSeveralSelected());
    a->selected = 1;
    EXPECT_EQ(view->getCurrentActor(), a->selfHandle) << "the first in the list";
    EXPECT_TRUE(view->getSingleSelected().isNull());
    EXPECT_TRUE(view->hasSeveralSelected());
    a->status_.hitPoints = 0;
    EXPECT_EQ(view->getCurrentActor(), b->selfHandle) << "the dead do not count";
    EXPECT_FALSE(view->hasSeveralSelected());
    a->status_.hitPoints = 40;

    const std::vector<uint32_t> before = checksums();
    receivedRecords();
    view->selectEntity(a->selfHandle, false);
    EXPECT_EQ(a->selected, 1);
    EXPECT_EQ(b->selected, 0);
    view->selectEntity(b->selfHandle, true);
    EXPECT_EQ(a->selected + b->selected, 2);
    view->selectEntity(EntityHandle(), false);
    EXPECT_EQ(a->selected + b->selected, 2) << "null handle";
    world->realTime = 0;
    view->selectEntity(a->selfHandle, true);
    EXPECT_EQ(a->selected, 1) << "turn-based";
    view->setAccuracy(3);
    world->realTime = 1;
    EXPECT_EQ(checksums(), before);
    EXPECT_TRUE(receivedRecords().empty());

    view->setAccuracy(3);
    const std::vector<CommandRecord> sent = receivedRecords();
    ASSERT_EQ(sent.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(sent[i].type, 15);
        EXPECT_EQ(sent[i].value(), 3u);
    }
    EXPECT_EQ(sent[0].actor, a->selfHandle);
    EXPECT_EQ(sent[1].actor, b->selfHandle);

    view->setPlayer(&world->players[2]);
    EXPECT_EQ(view->getPlayer(), &world->players[2]);
    view->setPlayer(nullptr);
    EXPECT_EQ(view->getPlayer(), &world->players[1]);
}

TEST_F(ViewSelection, CentreOnNullWarnsAndStays) {
    const Vec3 at = world->map.projection.origin;
    view->centreOn(EntityHandle());
    EXPECT_EQ(world->map.projection.origin, at);
    Actor* a = member(5.0f, -3.0f);
    view->centreOn(a->selfHandle);
    EXPECT_EQ(world->map.projection.origin, a->position);
}

}  // namespace

namespace {

// ---------------------------------------------------------------- orders

class ViewOrders : public ViewSelection {
protected:
    void SetUp() override {
        ViewSelection::SetUp();
        options.game.runMode = 0;
    }
    void TearDown() override {
        options.game.runMode = 0;
        ViewSelection::TearDown();
    }
    // A bare floor point of the window far from every actor, picked.
    Point floorPoint() {
        const Point p = view->worldToScreen(Vec3{-4.0f, 0.25f, -4.0f});
        pointAt(p);
        return p;
    }
    void expectMove(const CommandRecord& r, EntityHandle actor, const Vec3& to, uint32_t flags) {
        EXPECT_EQ(r.type, 0);
        EXPECT_EQ(r.actor, actor);
        EXPECT_TRUE(near(r.point, to, 1e-3f)) << r.point.x << " " << r.point.y << " " << r.point.z;
        EXPECT_EQ(r.flags & 7u, flags);
    }
};

// Each member of a group sent by a click goes out from the point on the
// side it stood from the group's centre, as far as the spawn's ring; one
// whose place a squadmate's already takes gets the ring's next free place:
// no two places closer than a body's width and a little.
TEST_F(ViewOrders, AGroupMovesToPlacesOfItsOwnAroundThePointOrInFormation) {
    Actor* a = member(-2.0f, 0.0f);
    Actor* b = member(2.0f, 0.0f);
    Actor* c = member(0.0f, 3.0f);
    ASSERT_TRUE(a && b && c);
    receivedRecords();
    const Vec3 centre = (a->position + b->position + c->position) * (1.0f / 3.0f);
    const Vec3 p{1.0f, 1.0f, -1.0f};
    view->groupMoveTo(p, 0);
    std::vector<CommandRecord> sent = receivedRecords();
    ASSERT_EQ(sent.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        Actor* m = i == 0 ? a : i == 1 ? b : c;
        const Vec3 d = m->position - centre;
        const Vec3 out = p + d * (World::squadRing / d.length());
        ASSERT_TRUE(m->canStandAt(out, 1));
        expectMove(sent[i], m->selfHandle, out, 0);
    }
    // Alt keeps the offsets, none longer than 0.5 x 3 + 2.
    view->groupMoveTo(p, WGameWorld::altKey | WGameWorld::runFlag | WGameWorld::ctrlKey);
    sent = receivedRecords();
    ASSERT_EQ(sent.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        Actor* m = i == 0 ? a : i == 1 ? b : c;
        Vec3 d = m->position - centre;
        if (d.length() > 3.5f) d = d * (3.5f / d.length());
        expectMove(sent[i], m->selfHandle, p + d, 7u);
    }
    // Two standing side by side on the same side of the centre would share
    // a place: the second takes the ring's first free one, and the third
    // (b) the next, none closer to another than 1.4.
    Actor* d = member(-2.0f, 0.3f);
    ASSERT_TRUE(d);
    c->selected = 0;
    receivedRecords();
    view->groupMoveTo(p, 0);
    sent = receivedRecords();
    ASSERT_EQ(sent.size(), 3u);
    const Vec3 middle = (a->position + b->position + d->position) * (1.0f / 3.0f);
    const Vec3 side = a->position - middle;
    expectMove(sent[0], a->selfHandle, p + side * (World::squadRing / side.length()), 0);
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = i + 1; j < 3; ++j) {
            const Vec3 gap = sent[i].point - sent[j].point;
            EXPECT_GE(std::sqrt(gap.x * gap.x + gap.z * gap.z), 1.4f) << i << " and " << j;
        }
    // One member alone, at the centre, goes to the point itself.
    b->selected = d->selected = 0;
    view->groupMoveTo(p, 0);
    sent = receivedRecords();
    ASSERT_EQ(sent.size(), 1u);
    expectMove(sent[0], a->selfHandle, p, 0);
}

// A click delivered in the frame of the move that brought the pointer
// there acts on what lies under the click, not on the last frame's pick.
TEST_F(ViewOrders, AClickInTheFrameOfAMoveActsWhereThePointerIs) {
    Actor* a = member(0.0f, 0.0f);
    Actor* b = member(4.0f, 0.0f, false);
    ASSERT_TRUE(a && b);
    // The frames before the click picked b, where the pointer was.
    hoverOn(b);
    ASSERT_EQ(view->hoveredEntity(), b->selfHandle);
    receivedRecords();
    const Point floor = view->worldToScreen(Vec3{-4.0f, 0.25f, -4.0f});
    view->onMouseMove(floor, 0);
    view->onMousePress(floor, 1, 0);
    view->onMouseRelease(floor, 1, 0);
    // A move to the floor clicked, not b selected.
    const std::vector<CommandRecord> sent = receivedRecords();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, 0);
    EXPECT_EQ(sent[0].actor, a->selfHandle);
    EXPECT_TRUE(near(sent[0].point, Vec3{-4.0f, 0.0f, -4.0f}, 1.0f));
    EXPECT_EQ(a->selected, 1);
    EXPECT_EQ(b->selected, 0);
}

TEST_F(ViewOrders, RunFlagByShiftDoubleClickAndRunMode) {
    Actor* a = member(0.0f, 0.0f);
    ASSERT_TRUE(a);
    const Point p = floorPoint();
    receivedRecords();
    struct Case {
        const char* name;
        int32_t runMode;
        uint16_t modifiers;
        bool doubleClick;
        bool crouch;
        bool runs;
    };
    const Case cases[] = {
        {"walk", 0, 0, false, false, false},
        {"shift runs", 0, WGameWorld::shiftKey, false, false, true},
        {"double click runs", 0, 0, true, false, true},
        {"run mode", 2, 0, false, false, true},
        {"run mode, shift walks", 2, WGameWorld::shiftKey, false, false, false},
        {"smart, standing", 1, 0, false, false, true},
        {"smart, crouching", 1, 0, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options.game.runMode = c.runMode;
        a->posture = String(c.crouch ? "Crouch" : "Stand");
        view->onClick(p, 1, c.modifiers, c.doubleClick);
        const std::vector<CommandRecord> sent = receivedRecords();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].type, 0);
        EXPECT_EQ(sent[0].flag(0), c.runs);
        const Point off = render->viewOffset();
        const Vec3 ground =
            world->map.projection.screenToWorldFloat(Point{p.x - off.x, p.y - off.y}, 0.25f);
        EXPECT_TRUE(near(sent[0].point, ground, 1e-3f)) << "the floor tile's top";
    }
    a->posture = String("Stand");
    // The release after a double click clicks nothing.
    options.game.runMode = 0;
    view->onMouseDouble(p, 1, 0);
    receivedRecords();
    view->onMouseRelease(p, 1, 0);
    EXPECT_TRUE(receivedRecords().empty());
}

TEST_F(ViewOrders, RightClicksFireAtTheGroundOrReloadOrAttack) {
    Duel d = duel(50);
    ASSERT_TRUE(d.shooter && d.target);
    d.shooter->selected = 1;
    const Point ground = floorPoint();
    receivedRecords();
    view->onClick(ground, 2, 0, false);
    std::vector<CommandRecord> sent = receivedRecords();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, 16);
    EXPECT_EQ(sent[0].actor, d.shooter->selfHandle);
    const MapBox& b = world->map.pickedObjects.back()->bounds;
    EXPECT_TRUE(near(sent[0].point, Vec3{float(b.x0 + b.x1) * 0.125f, float(b.y0 + b.y1) * 0.125f,
                                         float(b.z0 + b.z1) * 0.125f}));
    // A melee mode does nothing.
    d.weapon->modes[0].displayName = String("Melee");
    view->onClick(ground, 2, 0, false);
    EXPECT_TRUE(receivedRecords().empty());
    d.weapon->modes[0].displayName = String();

    // On a hostile: type 2 with value 0, Ctrl in bit 1.
    const Point enemy = hoverOn(d.target, WGameWorld::ctrlKey);
    ASSERT_EQ(view->hoveredEntity(), d.target->selfHandle);
    view->onClick(enemy, 2, WGameWorld::ctrlKey, false);
    sent = receivedRecords();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, 2);
    EXPECT_EQ(sent[0].second, d.target->selfHandle);
    EXPECT_EQ(sent[0].value(), 0u);
    EXPECT_TRUE(sent[0].flag(1));

    // The aimed-shot option opens one dialog and sends nothing.
    d.weapon->targeted = 1;
    d.weapon->modes[0].canCallShot = 1;
    view->onClick(enemy, 2, WGameWorld::ctrlKey, false);
    EXPECT_TRUE(receivedRecords().empty());
    ASSERT_NE(WTarget::current(), nullptr);
    EXPECT_EQ(WTarget::current()->target(), d.target->selfHandle);
    d.weapon->targeted = 0;

    // An empty weapon reloads with a null item.
    Weapon* empty = weapon_kit::weapon(weapon_kit::Mode{}, "9mm", 0);
    d.shooter->equipped[Actor::Hand1] = empty->selfHandle;
    view->onClick(enemy, 2, 0, false);
    sent = receivedRecords();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, 17);
    EXPECT_TRUE(sent[0].target.isNull());
}

// A right-click on a wall or a prop of the map still fires at its point,
// and the log says that scenery takes no harm; the ground says nothing.
TEST_F(ViewOrders, AShotAtSceneryIsLoggedAsHarmingNothing) {
    struct LogHandler : WorldHandler {
        std::vector<std::string> lines;
        void logMessage(const String& text, int32_t, uint32_t) override { lines.push_back(text.c_str()); }
    } log;
    world->handler = &log;
    language.guiText.insert(String(WGameWorld::sceneryUnharmedKey), String("scenery"));
    Duel d = duel(50);
    ASSERT_TRUE(d.shooter && d.target);
    d.shooter->selected = 1;
    const Point ground = floorPoint();
    Tile* tile = world->map.tiles[world->map.pickedObjects.back()->tileIndex];
    ASSERT_NE(tile, nullptr);
    const uint8_t floorKind = tile->byteA;
    receivedRecords();
    view->onClick(ground, 2, 0, false);
    EXPECT_EQ(receivedRecords().size(), 1u);
    EXPECT_TRUE(log.lines.empty());
    tile->byteA = 0;  // a wall or a prop, as the set's crates are
    view->onClick(ground, 2, WGameWorld::ctrlKey, false);
    EXPECT_EQ(receivedRecords().size(), 1u);
    EXPECT_EQ(log.lines, std::vector<std::string>{"scenery"});
    // Nothing fired (a melee mode), nothing said.
    d.weapon->modes[0].displayName = String("Melee");
    view->onClick(ground, 2, 0, false);
    EXPECT_EQ(log.lines.size(), 1u);
    tile->byteA = floorKind;
    world->handler = nullptr;
}

TEST_F(ViewOrders, TargetModesWheelAndSkillNames) {
    Actor* a = member(0.0f, 0.0f);
    Actor* b = member(2.0f, 0.0f);
    Actor* other = member(0.0f, 4.0f, false, 2);
    ASSERT_TRUE(a && b && other);
    a->attributes.current.skills.setValue(String("lockpick"), 10);
    b->attributes.current.skills.setValue(String("lockpick"), 30);
    const Point at = hoverOn(other);
    receivedRecords();
    view->useSkill(1);
    EXPECT_TRUE(view->skillTargetMode());
    view->onClick(at, 1, 0, false);
    std::vector<CommandRecord> sent = receivedRecords();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, 21);
    EXPECT_EQ(sent[0].actor, b->selfHandle) << "the highest value";
    EXPECT_EQ(sent[0].second, other->selfHandle);
    EXPECT_EQ(sent[0].value(), uint32_t(Skills::indexOf(String("lockpick"))));
    EXPECT_FALSE(view->skillTargetMode());
    // A click elsewhere cancels either mode.
    view->armItemTarget();
    const Point ground = floorPoint();
    view->onClick(ground, 1, 0, false);
    EXPECT_FALSE(view->itemTargetMode());
    EXPECT_TRUE(receivedRecords().empty());

    struct Name {
        int32_t n;
        const char* name;
    };
    for (const Name& c : {Name{-1, "sneak"}, Name{0, "sneak"}, Name{1, "lockpick"}, Name{2, "steal"}, Name{3, "traps"},
                          Name{4, "firstAid"}, Name{5, "doctor"}, Name{6, "science"}, Name{7, "repair"},
                          Name{9, "repair"}})
        EXPECT_EQ(WGameWorld::skillUseName(c.n), String(c.name)) << c.n;

    // The wheel cycles the current actor's weapon mode.
    Weapon* w = weapon_kit::weapon(weapon_kit::Mode{}, "9mm", 6);
    a->equipped[Actor::Hand1] = w->selfHandle;
    view->onMouseWheel(ground, 1.0f, 0);
    view->onMouseWheel(ground, 0.0f, 0);
    sent = receivedRecords();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].type, 12);
    EXPECT_EQ(sent[0].actor, w->selfHandle);
    EXPECT_FALSE(sent[0].flag(0));
    EXPECT_TRUE(sent[1].flag(0));
}

TEST_F(ViewOrders, DoubleClickOnAMemberSelectsThoseWithinTen) {
    Actor* a = member(0.0f, 0.0f, false);
    Actor* near1 = member(6.0f, 6.0f, false);
    Actor* far1 = member(-8.0f, -8.0f, true);
    ASSERT_TRUE(a && near1 && far1);
    const Point at = hoverOn(a);
    ASSERT_EQ(view->hoveredEntity(), a->selfHandle);
    const std::vector<uint32_t> before = checksums();
    view->onMouseDouble(at, 1, 0);
    EXPECT_EQ(a->selected, 1);
    EXPECT_EQ(near1->selected, 1);
    EXPECT_EQ(far1->selected, 0);
    EXPECT_EQ(checksums(), before);
    view->onMouseRelease(at, 1, 0);
    EXPECT_TRUE(receivedRecords().empty());
}

}  // namespace

namespace {

// ---------------------------------------------------------------- hover and cursors

class ViewHover : public ViewSelection {
protected:
    void makeHostile() {
        world->players[1].team = 1;
        world->players[2].team = 2;
        world->currentRelations[1][2] = world->currentRelations[2][1] = -10;
    }
    std::string lineText(WPopupLine* l) { return std::string(l->text().c_str(), l->text().length()); }
};

TEST_F(ViewHover, NameAndChanceLines) {
    Duel d = duel(50);
    ASSERT_TRUE(d.shooter && d.target);
    d.shooter->selected = 1;
    d.target->displayName = String("Raider");
    language.characterText.insert(String("name_Raider"), String("The Raider"));
    language.guiText.insert(String("healthStatus0"), String("Unhurt"));

    // A non-hostile actor: no chance line unless Ctrl, then the friendly hover.
    const Point at = hoverOn(d.target);
    ASSERT_EQ(view->hoveredEntity(), d.target->selfHandle);
    EXPECT_TRUE(view->entityHover());
    EXPECT_FALSE(view->attackHover());
    EXPECT_FALSE(view->chanceLine()->isVisible());
    ASSERT_TRUE(view->nameLine()->isVisible());
    EXPECT_EQ(lineText(view->nameLine()), "The Raider\nUnhurt");
    hoverOn(d.target, WGameWorld::ctrlKey);
    EXPECT_TRUE(view->friendlyAttackHover());
    EXPECT_TRUE(view->attackHover());
    EXPECT_TRUE(view->chanceLine()->isVisible());
    EXPECT_EQ(lineText(view->chanceLine()), "50%");

    // A hostile one shows the chance; two selected members "--%".
    makeHostile();
    hoverOn(d.target);
    EXPECT_TRUE(view->attackHover());
    EXPECT_FALSE(view->friendlyAttackHover());
    EXPECT_EQ(lineText(view->chanceLine()), "50%");
    {
        // At rest, both lines stay as they are: their place is not redrawn.
        const Point origin = view->getScreenPosition();
        const Rect name = view->nameLine()->rect().offsetBy(origin.x, origin.y);
        const Rect chance = view->chanceLine()->rect().offsetBy(origin.x, origin.y);
        manager->tick();
        EXPECT_FALSE(manager->dirtyList().intersects(name));
        EXPECT_FALSE(manager->dirtyList().intersects(chance));
        EXPECT_TRUE(view->nameLine()->isVisible() && view->chanceLine()->isVisible());
        manager->rootDraw();
    }
    Actor* second = member(-3.0f, -3.0f);
    ASSERT_TRUE(second);
    hoverOn(d.target);
    EXPECT_EQ(lineText(view->chanceLine()), "--%");
    second->selected = 0;
    // In a target mode the line is empty.
    view->armItemTarget();
    hoverOn(d.target);
    EXPECT_EQ(lineText(view->chanceLine()), "");
    view->cancelTargetMode();

    // A refusal with a weapon in hand: "R" for no ammunition, in red.
    Weapon* empty = weapon_kit::weapon(weapon_kit::Mode{}, "9mm", 0);
    d.shooter->equipped[Actor::Hand1] = empty->selfHandle;
    ASSERT_NE(Combat::hitChance(*d.shooter, *d.target).failureBits & 0x08, 0);
    hoverOn(d.target);
    EXPECT_EQ(lineText(view->chanceLine()), "R");
    d.shooter->equipped[Actor::Hand1] = d.weapon->selfHandle;

    // Over bare floor nothing is hovered and the chance line hides.
    const Point ground = view->worldToScreen(Vec3{-4.0f, 0.25f, -4.0f});
    pointAt(ground);
    EXPECT_TRUE(view->hoveredEntity().isNull());
    EXPECT_FALSE(view->chanceLine()->isVisible());
    (void)at;
}

TEST_F(ViewHover, LabelsKeepOffTheOtherActorsPictures) {
    Duel d = duel(50);
    ASSERT_TRUE(d.shooter && d.target);
    d.shooter->selected = 1;
    makeHostile();
    d.target->displayName = String("Raider");
    language.characterText.insert(String("name_Raider"), String("The Raider"));
    language.guiText.insert(String("healthStatus0"), String("Unhurt"));
    auto picture = [&](Entity* e) {
        const Point off = render->viewOffset();
        return e->renderInfo ? e->renderInfo->screenRect.offsetBy(off.x, off.y) : Rect{};
    };
    // Alone: the name centred under the feet, the chance beside the
    // pointer (below and right of it where the name line leaves room).
    const Point at = hoverOn(d.target);
    ASSERT_TRUE(view->nameLine()->isVisible() && view->chanceLine()->isVisible());
    const Point feet = view->worldToScreen(d.target->position + d.target->centreOffset);
    const Rect name = view->nameLine()->rect();
    EXPECT_EQ(name.top, feet.y);
    EXPECT_LE(std::abs((name.left + name.right) / 2 - feet.x), 1);
    const Rect chance = view->chanceLine()->rect();
    EXPECT_TRUE(chance.left == at.x + 16 || chance.right == at.x - 16);
    EXPECT_TRUE(chance.top == at.y + 16 || chance.bottom == at.y - 16);
    EXPECT_FALSE(chance.overlaps(name));

    // Another character standing where both lines were: they move off it,
    // and off each other.
    for (const Vec3& place : {Vec3{-1.2f, 0.0f, 4.8f}, Vec3{0.5f, 0.0f, 5.5f}}) {
        SCOPED_TRACE(place.x);
        Actor* other = play->actor(2, place.x, place.z);
        ASSERT_TRUE(other);
        hoverOn(d.target);
        const Rect body = picture(other);
        ASSERT_EQ(view->hoveredEntity(), d.target->selfHandle);
        ASSERT_FALSE(body.isEmpty());
        EXPECT_FALSE(view->nameLine()->rect().overlaps(body)) << "name line on the other's picture";
        EXPECT_FALSE(view->chanceLine()->rect().overlaps(body)) << "chance line on the other's picture";
        EXPECT_FALSE(view->chanceLine()->rect().overlaps(view->nameLine()->rect()));
        other->position = Vec3{40.0f, 0.0f, 40.0f};
        other->updateMapBounds();
    }

    // Standing at the view's left edge, then at its right: the name line
    // is drawn whole inside the view, not cut at the edge.
    const Vec3 home = d.target->position;
    for (const float side : {-1.0f, 1.0f}) {
        SCOPED_TRACE(side < 0 ? "left edge" : "right edge");
        Vec3 place = home;
        for (float s = 0.0f; s < 80.0f; s += 0.25f) {
            place = home + Vec3{side * s, 0.0f, -side * s};
            const int32_t x = view->worldToScreen(place + d.target->centreOffset).x;
            if (side < 0 ? x < 12 : x > view->width() - 12) break;
        }
        d.target->position = place;
        d.target->updateMapBounds();
        hoverOn(d.target);
        ASSERT_EQ(view->hoveredEntity(), d.target->selfHandle);
        ASSERT_TRUE(view->nameLine()->isVisible());
        // Centred under the feet it would cross the edge.
        const int32_t feetX = view->worldToScreen(place + d.target->centreOffset).x;
        const int32_t half = view->nameLine()->width() / 2;
        ASSERT_TRUE(side < 0 ? feetX - half < 0 : feetX + half > view->width()) << feetX;
        for (WPopupLine* line : {view->nameLine(), view->chanceLine()}) {
            if (!line->isVisible()) continue;
            const Rect r = line->rect();
            EXPECT_TRUE(r.left >= 0 && r.right <= view->width() && r.top >= 0 && r.bottom <= view->height())
                << lineText(line) << ": " << r.left << "," << r.top << " " << r.right << "," << r.bottom;
        }
    }
}

// The name line follows the entity's no-label mark alone: the map's
// passes set and clear their dim bit in the entity's map flags every frame.
TEST_F(ViewHover, TheNameLineFollowsTheNoLabelMarkNotTheDimBit) {
    Duel d = duel(50);
    ASSERT_TRUE(d.shooter);
    d.shooter->selected = 1;
    // Within the shooter's near sight; the cached line of sight decides
    // between a full (1) and a dim (2) view of it.
    d.shooter->attributes.current.stats[Stats::perception] = 5;
    d.target = play->actor(2, 2.0f, 0.0f);
    ASSERT_TRUE(d.target);
    d.target->displayName = String("Raider");
    language.characterText.insert(String("name_Raider"), String("The Raider"));
    language.guiText.insert(String("healthStatus0"), String("Unhurt"));
    auto lineOfSight = [&](bool clear) {
        SightEntry& e = *world->sightCache.entries.tryEmplace(SightCache::pairKey(d.shooter->selfHandle, d.target->selfHandle)).first;
        const bool shooterLow = d.shooter->selfHandle.index <= d.target->selfHandle.index;
        e.stampLow = shooterLow ? d.shooter->selfHandle.stamp : d.target->selfHandle.stamp;
        e.stampHigh = shooterLow ? d.target->selfHandle.stamp : d.shooter->selfHandle.stamp;
        e.validUntil = 0xFFFFFFFFu;
        e.unblocked = clear ? 1 : 0;
    };
    constexpr uint8_t dimBit = 0x20;
    struct Case {
        const char* name;
        bool clearSight;
        bool noLabel;
        bool named;
    };
    const Case cases[] = {
        {"dimly seen, labelled", false, false, true},
        {"dimly seen, no label", false, true, false},
        {"fully seen, no label", true, true, false},
        {"fully seen, labelled", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lineOfSight(c.clearSight);
        d.target->noLabel = c.noLabel ? 1 : 0;
        view->nameLine()->hide();
        hoverOn(d.target);
        ASSERT_EQ(view->hoveredEntity(), d.target->selfHandle);
        ASSERT_EQ((d.target->mapFlags & dimBit) != 0, !c.clearSight) << "the passes' dim bit";
        EXPECT_TRUE(view->entityHover());
        EXPECT_EQ(view->nameLine()->isVisible(), c.named);
        if (c.named) {
            EXPECT_EQ(lineText(view->nameLine()), "The Raider\nUnhurt");
        }
        EXPECT_EQ(d.target->noLabel, c.noLabel ? 1 : 0) << "the frames leave the mark alone";
    }
    // The line shown for a labelled entity goes once the entity under the
    // pointer has none.
    d.target->noLabel = 0;
    hoverOn(d.target);
    ASSERT_TRUE(view->nameLine()->isVisible());
    d.target->noLabel = 1;
    for (int i = 0; i < 5; ++i) {
        gui_test::clockMs() += 40;
        frame();
        flush();
    }
    EXPECT_EQ(view->hoveredEntity(), d.target->selfHandle);
    EXPECT_FALSE(view->nameLine()->isVisible());
}

// The pointer leaving the map view for a window above it or for none at
// all takes the hovered entity's name line with it.
// The window of play made again over the World (a quick load): the map's
// pick rectangle, left by the view before, names nothing until the
// pointer moves.
TEST_F(ViewHover, ANewViewHoversNothingUntilThePointerMoves) {
    Duel d = duel(50);
    ASSERT_TRUE(d.shooter);
    d.target->displayName = String("Raider");
    language.characterText.insert(String("name_Raider"), String("The Raider"));
    const Point at = centreOf(d.target);
    map_view_test::pickAt(*world, render, at);
    frame();
    frame();
    ASSERT_EQ(view->hoveredEntity(), d.target->selfHandle);
    delete view;
    view = new WGameWorld(manager, &game->client, Rect{0, 0, viewWidth, viewHeight});
    view->setCamera(Vec3{0.0f, 0.0f, 0.0f});
    frame();
    frame();
    EXPECT_TRUE(view->hoveredEntity().isNull());
    EXPECT_FALSE(view->nameLine()->isVisible());
    view->onMouseMove(at, 0);
    map_view_test::pickAt(*world, render, at);
    frame();
    frame();
    EXPECT_EQ(view->hoveredEntity(), d.target->selfHandle);
}

TEST_F(ViewHover, TheNameLineGoesWhenThePointerLeavesTheView) {
    Duel d = duel(50);
    ASSERT_TRUE(d.shooter);
    d.target->displayName = String("Raider");
    language.characterText.insert(String("name_Raider"), String("The Raider"));
    auto* bar = new WWindow(manager, Rect{0, 400, viewWidth, viewHeight});
    const Point below{400, viewHeight + 40}, overBar{400, 440};
    for (const Point& away : {overBar, below}) {
        SCOPED_TRACE(away.y);
        // Over the target through the manager, which routes to the view.
        const Point at = centreOf(d.target);
        ASSERT_LT(at.y, 400);
        manager->mouseMove(at, 0);
        map_view_test::pickAt(*world, render, at);
        frame();
        frame();
        ASSERT_EQ(view->hoveredEntity(), d.target->selfHandle);
        ASSERT_TRUE(view->nameLine()->isVisible());
        manager->mouseMove(away, 0);
        for (int i = 0; i < 5; ++i) {
            gui_test::clockMs() += 40;
            frame();
            flush();
        }
        EXPECT_TRUE(view->hoveredEntity().isNull());
        EXPECT_FALSE(view->nameLine()->isVisible());
    }
    delete bar;
}

TEST_F(ViewHover, TheCursorSaysWhatAClickWillDo) {
    gameCursors.create();
    ASSERT_NE(gameCursors.move.get(), nullptr);
    Duel d = duel(50);
    ASSERT_TRUE(d.shooter && d.target);
    d.shooter->selected = 1;
    Actor* own = member(-3.0f, 3.0f, false);
    Actor* dead = member(3.0f, -3.0f, false, 2);
    ASSERT_TRUE(own && dead);
    dead->status_.hitPoints = 0;
    auto cursorOver = [&](Entity* e, uint16_t modifiers = 0) {
        hoverOn(e, modifiers);
        view->updateCursor();
        return view->cursor();
    };
    EXPECT_EQ(cursorOver(d.target), gameCursors.use.get()) << "non-hostile, no Ctrl";
    EXPECT_EQ(cursorOver(d.target, WGameWorld::ctrlKey), gameCursors.attackFriendly.get());
    makeHostile();
    EXPECT_EQ(cursorOver(d.target), gameCursors.attack.get());
    EXPECT_EQ(cursorOver(own), gameCursors.select.get());
    world->realTime = 0;
    EXPECT_EQ(cursorOver(own), gameCursors.cancelUse.get()) << "turn-based";
    world->realTime = 1;
    EXPECT_EQ(cursorOver(dead), gameCursors.use.get());
    view->armItemTarget();
    EXPECT_EQ(cursorOver(dead), gameCursors.skill.get());
    pointAt(view->worldToScreen(Vec3{-4.0f, 0.25f, -4.0f}));
    view->updateCursor();
    EXPECT_EQ(view->cursor(), gameCursors.cancelUse.get());
    view->cancelTargetMode();
    EXPECT_EQ(view->cursor(), gameCursors.move.get());
    // A tile marked not walkable (0x02) under the pointer.
    ASSERT_FALSE(world->map.pickedObjects.empty());
    for (MapObjectCore* o : world->map.pickedObjects) o->tileFlags |= 0x02;
    view->updateCursor();
    EXPECT_EQ(view->cursor(), gameCursors.moveBad.get());
    view->onMousePress(Point{100, 100}, 1, 0);
    view->onMouseMove(Point{130, 105}, 0);
    view->updateCursor();
    EXPECT_EQ(view->cursor(), gameCursors.drag.get());
    view->onMouseRelease(Point{130, 105}, 1, 0);
}

}  // namespace

namespace {

// ---------------------------------------------------------------- stale state

using ViewStale = ViewHover;

TEST_F(ViewStale, ClicksOnEntitiesDeletedInTheSameFrame) {
    Duel d = duel(50);
    ASSERT_TRUE(d.shooter && d.target);
    d.shooter->selected = 1;
    makeHostile();
    const Point at = hoverOn(d.target);
    ASSERT_EQ(view->hoveredEntity(), d.target->selfHandle);
    receivedRecords();
    EntityHandle gone = d.target->selfHandle;
    world->deleteEntity(gone);
    world->flushDeletes();
    // The hover still names it: its handle is stale, the click falls to the ground.
    view->onClick(at, 1, 0, false);
    view->onClick(at, 2, 0, false);
    view->onMouseDouble(at, 1, 0);
    for (const CommandRecord& r : receivedRecords()) EXPECT_NE(r.second, gone);
    frame();
    EXPECT_TRUE(view->hoveredEntity().isNull());
}

TEST_F(ViewStale, TheWorldGoesWhileTheViewIsShown) {
    Actor* a = member(0.0f, 0.0f);
    ASSERT_TRUE(a);
    hoverOn(a);
    ASSERT_NE(view->getPlayer(), nullptr);
    world->clear();
    frame();
    EXPECT_TRUE(view->getCurrentActor().isNull());
    endWorld();
    frame();
    redrawAll();
    EXPECT_EQ(view->getPlayer(), nullptr);
    view->onClick(Point{400, 200}, 1, 0, false);
    view->onMouseWheel(Point{400, 200}, 1.0f, 0);
    view->setCamera(Vec3{1.0f, 0.0f, 1.0f});
    view->centreOn(EntityHandle());
}

}  // namespace

namespace {

using ViewOrderCalls = ViewOrders;

TEST_F(ViewOrderCalls, TalkUseSneakAndSelectionOrders) {
    Actor* near1 = member(0.0f, 0.0f);
    Actor* nearer = member(4.0f, 0.0f);
    Actor* speaker = member(6.0f, 0.0f, false, 2);
    Actor* corpse = member(-4.0f, 0.0f, false, 2);
    ASSERT_TRUE(near1 && nearer && speaker && corpse);
    corpse->status_.hitPoints = 0;
    receivedRecords();

    // The nearest selected member within 100 units talks.
    speaker->speechNodeName = String("Greeting");
    view->talkTo(speaker->selfHandle, 0);
    std::vector<CommandRecord> sent = receivedRecords();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, 22);
    EXPECT_EQ(sent[0].actor, nearer->selfHandle);
    EXPECT_EQ(sent[0].second, speaker->selfHandle);
    speaker->position = Vec3{200.0f, 1.0f, 0.0f};
    view->talkTo(speaker->selfHandle, 0);
    EXPECT_TRUE(receivedRecords().empty()) << "beyond 100 units";

    // A corpse is used with a null item; a living stranger is not.
    view->useEntity(corpse->selfHandle, 0);
    view->useEntity(speaker->selfHandle, 0);
    sent = receivedRecords();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, 4);
    EXPECT_EQ(sent[0].target, corpse->selfHandle);
    EXPECT_TRUE(sent[0].second.isNull());

    // Sneak: only the walking member when one already sneaks; both otherwise.
    const uint32_t sneak = uint32_t(Skills::indexOf(String("sneak")));
    view->useSkill(0);
    sent = receivedRecords();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].value(), sneak);
    EXPECT_FALSE(view->skillTargetMode());
    near1->sneakLink = speaker->selfHandle;
    ASSERT_TRUE(near1->isConcealed());
    view->useSkill(-1);
    sent = receivedRecords();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, 21);
    EXPECT_EQ(sent[0].actor, nearer->selfHandle);
    near1->sneakLink = EntityHandle();

    view->orderSelection(9);
    view->setSentryMode(2);
    world->realTime = 0;
    view->setSentryMode(1);
    world->realTime = 1;
    sent = receivedRecords();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].type, 9);
    EXPECT_EQ(sent[1].type, 9);
    EXPECT_EQ(sent[2].type, 14);
    EXPECT_EQ(sent[2].value(), 2u);
}

}  // namespace

namespace {

using ViewClicks = ViewHover;

TEST_F(ViewClicks, ALeftClickOnAnOwnMemberSelectsItInRealTimeOnly) {
    Actor* a = member(0.0f, 0.0f, true);
    Actor* b = member(-6.0f, 6.0f, false);
    ASSERT_TRUE(a && b);
    const Point at = hoverOn(b);
    ASSERT_EQ(view->hoveredEntity(), b->selfHandle);
    receivedRecords();
    const std::vector<uint32_t> before = checksums();
    struct Case {
        const char* name;
        bool realTime;
        uint16_t modifiers;
        uint8_t aAfter, bAfter;
    };
    const Case cases[] = {
        {"turn-based: nothing", false, 0, 1, 0},
        {"selects it alone", true, 0, 0, 1},
        {"shift toggles it off", true, WGameWorld::shiftKey, 0, 0},
        {"shift toggles it on", true, WGameWorld::shiftKey, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world->realTime = c.realTime ? 1 : 0;
        view->onClick(at, 1, c.modifiers, false);
        EXPECT_EQ(a->selected, c.aAfter);
        EXPECT_EQ(b->selected, c.bAfter);
    }
    world->realTime = 1;
    EXPECT_EQ(checksums(), before);
    EXPECT_TRUE(receivedRecords().empty());
}

TEST_F(ViewClicks, SeveralMembersAttackWithTheAimedOptionAndTheEmptyOneReloads) {
    Duel d = duel(50);
    ASSERT_TRUE(d.shooter && d.target);
    makeHostile();
    d.shooter->selected = 1;
    Actor* second = member(2.0f, 0.0f);
    Actor* empty = member(-2.0f, 0.0f);
    ASSERT_TRUE(second && empty);
    Weapon* aimed = weapon_kit::weapon(weapon_kit::Mode{}, "9mm", 6);
    aimed->targeted = 1;
    aimed->modes[0].canCallShot = 1;
    second->equipped[Actor::Hand1] = aimed->selfHandle;
    empty->equipped[Actor::Hand1] = weapon_kit::weapon(weapon_kit::Mode{}, "9mm", 0)->selfHandle;
    receivedRecords();
    view->attackEntity(d.target->selfHandle, 0);
    const std::vector<CommandRecord> sent = receivedRecords();
    EXPECT_EQ(WTarget::current(), nullptr) << "no dialog for several";
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].type, 2);
    EXPECT_EQ(sent[0].actor, d.shooter->selfHandle);
    EXPECT_EQ(sent[0].value(), 0u);
    EXPECT_EQ(sent[1].type, 2);
    EXPECT_EQ(sent[1].actor, second->selfHandle);
    EXPECT_EQ(sent[1].value(), 1u) << "the aimed-shot option as the value";
    EXPECT_EQ(sent[2].type, 17);
    EXPECT_EQ(sent[2].actor, empty->selfHandle);
    EXPECT_TRUE(sent[2].target.isNull());
}

}  // namespace

namespace {

using ViewNames = ViewHover;

TEST_F(ViewNames, AwarenessAddsHitPointsAndTheItem) {
    Duel d = duel(50);
    ASSERT_TRUE(d.shooter && d.target);
    d.shooter->selected = 1;
    makeHostile();
    d.target->displayName = String("Raider");
    language.characterText.insert(String("name_Raider"), String("The Raider"));
    language.guiText.insert(String("healthStatus0"), String("Unhurt"));
    Weapon* carried = weapon_kit::weapon(weapon_kit::Mode{}, "9mm", 6);
    carried->displayName = String("Pistol");
    language.itemText.insert(String("name_Pistol"), String("A pistol"));
    d.target->equipped[Actor::Hand1] = carried->selfHandle;

    hoverOn(d.target);
    EXPECT_EQ(lineText(view->nameLine()), "The Raider\nUnhurt");
    d.shooter->attributes.current.perks[Perks::indexOf(String("awareness"))] = 1;
    hoverOn(d.target);
    EXPECT_EQ(lineText(view->nameLine()), "The Raider\nUnhurt\nHit Points: 40\nA pistol");
    // The anchor: the screen point of the position plus the extent.
    const Point anchor = view->worldToScreen(d.target->position + d.target->centreOffset);
    const Rect r = view->nameLine()->rect();
    EXPECT_LE(r.left, anchor.x);
    EXPECT_GE(r.right, anchor.x);
}

}  // namespace

namespace {

// ---------------------------------------------------------------- more rows

std::vector<std::string> mapViewWarnings;
int captureMapViewWarning(const char* line) {
    mapViewWarnings.emplace_back(line);
    return 0;
}

class ViewRows : public ViewHover {
protected:
    void SetUp() override {
        ViewHover::SetUp();
        options.game.runMode = 0;
    }
    // An entity of the class on the floor at (x, z), drawn with the actor
    // sprite so that it can be picked.
    Entity* thing(const char* className, float x, float z) {
        Entity* e = entityRegistry().create(String(className), true);
        if (!e) return nullptr;
        e->position = Vec3(x, 1.0f, z);
        e->setSprite(String("actor.spr"));
        e->updateMapBounds();
        return e;
    }
    Point floorPoint() {
        const Point p = view->worldToScreen(Vec3{-4.0f, 0.25f, -4.0f});
        pointAt(p);
        return p;
    }
    Vec3 rayAt(const Point& p, float y) {
        const Point off = render->viewOffset();
        return world->map.projection.screenToWorldFloat(Point{p.x - off.x, p.y - off.y}, y);
    }
};

TEST_F(ViewRows, TheChanceLineColourHalvedByARefusedCheckAndXInRed) {
    Duel d = duel(50);
    ASSERT_TRUE(d.shooter && d.target);
    d.shooter->selected = 1;
    makeHostile();
    const float range = d.weapon->modes[0].maximumRange;
    struct Case {
        const char* name;
        const char* sequence;  // a ready one lets the attack check pass
        float actionPoints;
        float range;
        const char* text;  // null: the chance as "%d%%"
        Color colour;
    };
    const Case cases[] = {
        {"the check passes", "Armed", 10.0f, range, nullptr, gui_test::rgb(255, 255, 255)},
        {"the check refuses: a busy sequence", "Attack", 10.0f, range, nullptr, gui_test::rgb(127, 127, 127)},
        {"the check refuses: no action points (0x80)", "Armed", 0.0f, range, nullptr, gui_test::rgb(127, 127, 127)},
        {"out of range: a refusal with a weapon", "Armed", 10.0f, 1.0f, "X", gui_test::rgb(255, 0, 0)},
        // Down, it attacks nobody: the rules are not asked every frame.
        {"knocked down", "Fallenback", 10.0f, range, "X", gui_test::rgb(255, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d.shooter->currentAction = String(c.sequence);
        d.shooter->status_.actionPoints = c.actionPoints;
        d.weapon->modes[0].maximumRange = c.range;
        {
            WarningCapture warnings;
            hoverOn(d.target);
            EXPECT_FALSE(warnings.saw("Immobile attacker")) << warnings.text();
        }
        ASSERT_TRUE(view->chanceLine()->isVisible());
        const AttackCheck hit = Combat::hitChance(*d.shooter, *d.target);
        const std::string expected = c.text ? c.text : std::to_string(hit.chance) + "%";
        EXPECT_EQ(lineText(view->chanceLine()), expected);
        EXPECT_EQ(view->chanceLine()->colour(), c.colour);
    }
    // Against a non-hostile actor with Ctrl: the console green, halved by
    // a refused check.
    world->currentRelations[1][2] = world->currentRelations[2][1] = 0;
    d.weapon->modes[0].maximumRange = range;
    d.shooter->currentAction = String("Armed");
    hoverOn(d.target, WGameWorld::ctrlKey);
    const Color green = view->chanceLine()->colour();
    EXPECT_GT(green.g, green.r);
    EXPECT_GT(green.g, green.b);
    d.shooter->currentAction = String("Attack");
    hoverOn(d.target, WGameWorld::ctrlKey);
    EXPECT_EQ(view->chanceLine()->colour(), (Color{uint8_t(green.b / 2), uint8_t(green.g / 2), uint8_t(green.r / 2), 255}));
}

// An enemy standing in a doorway: the door's frame (here a chest) is drawn
// over him, but a click there is meant for him: he is the hovered entity,
// and the click attacks. Not hostile, the top-most entity stays the one
// hovered.
TEST_F(ViewRows, AnEnemyInADoorwayIsWhatThePointerIsOver) {
    Duel d = duel(50);
    ASSERT_TRUE(d.shooter && d.target);
    d.shooter->selected = 1;
    Entity* door = thing("Container", d.target->position.x, d.target->position.z - 0.2f);
    ASSERT_TRUE(door);
    d.target->mapFlags |= 0x08;  // seen, as a man in an open doorway is
    const Point at = centreOf(d.target);
    const auto over = [&] {
        view->onMouseMove(at, 0);
        map_view_test::pickAt(*world, render, at);
        frame();
        frame();
    };
    over();
    std::vector<Entity*> picked;
    for (MapObjectCore* o : world->map.pickedObjects)
        if (!o->isTileObject()) picked.push_back(static_cast<Entity*>(static_cast<MapEntity*>(o)));
    ASSERT_EQ(picked.size(), 2u) << "both under the pointer";
    ASSERT_EQ(picked.back(), door) << "the door drawn over him";
    EXPECT_EQ(view->hoveredEntity(), door->selfHandle);
    makeHostile();
    over();
    EXPECT_EQ(view->hoveredEntity(), d.target->selfHandle);
    EXPECT_TRUE(view->attackHover());
}

TEST_F(ViewRows, ASpeakerShowsTheSpeechCursorAndTheFirstOfTwoEqualMembersTalks) {
    gameCursors.create();
    Actor* first = member(-3.0f, 0.0f);
    Actor* second = member(3.0f, 0.0f);
    Actor* speaker = member(0.0f, 5.0f, false, 2);
    ASSERT_TRUE(first && second && speaker);
    speaker->speechNodeName = String("Greeting");
    const Point at = hoverOn(speaker);
    ASSERT_EQ(view->hoveredEntity(), speaker->selfHandle);
    view->updateCursor();
    EXPECT_EQ(view->cursor(), gameCursors.speech.get());
    receivedRecords();
    view->onClick(at, 1, 0, false);
    std::vector<CommandRecord> sent = receivedRecords();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, 22);
    EXPECT_EQ(sent[0].actor, first->selfHandle) << "the first on a tie";
    // "None" is nobody to talk to: the speaker is used instead (a living
    // stranger, so nothing goes out).
    speaker->speechNodeName = String("None");
    view->updateCursor();
    EXPECT_EQ(view->cursor(), gameCursors.use.get());
    view->onClick(at, 1, 0, false);
    EXPECT_TRUE(receivedRecords().empty());
}

TEST_F(ViewRows, AnEffectGetsNoHoverNoLabelAndTheClickMoves) {
    gameCursors.create();
    Actor* a = member(-6.0f, -6.0f);
    Entity* effect = thing("Unusable", 0.0f, 0.0f);
    ASSERT_TRUE(a && effect);
    ASSERT_TRUE(effect->isEffect());
    const Point at = hoverOn(effect);
    ASSERT_EQ(view->hoveredEntity(), effect->selfHandle);
    EXPECT_FALSE(view->entityHover());
    EXPECT_FALSE(view->nameLine()->isVisible());
    view->updateCursor();
    EXPECT_EQ(view->cursor(), gameCursors.move.get());
    receivedRecords();
    view->onClick(at, 1, 0, false);
    const std::vector<CommandRecord> sent = receivedRecords();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, 0);
}

TEST_F(ViewRows, ACollectableIsPickedUpAndAnItemIsUsedOnATarget) {
    Duel d = duel(50);
    ASSERT_TRUE(d.shooter && d.target);
    d.shooter->selected = 1;
    Entity* loot = thing("GenericItem", 4.0f, -3.0f);
    Entity* kit = entityRegistry().create(String("Consumable"), true);
    ASSERT_TRUE(loot && kit);
    ASSERT_TRUE(loot->isCollectable() && !loot->isVehicleWeapon());

    // A collectable: type 3, count 0.
    Point at = hoverOn(loot);
    ASSERT_EQ(view->hoveredEntity(), loot->selfHandle);
    receivedRecords();
    view->onClick(at, 1, WGameWorld::shiftKey, false);
    std::vector<CommandRecord> sent = receivedRecords();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, 3);
    EXPECT_EQ(sent[0].actor, d.shooter->selfHandle);
    EXPECT_EQ(sent[0].target, loot->selfHandle);
    EXPECT_EQ(sent[0].value(), 0u);
    EXPECT_TRUE(sent[0].flag(0)) << "Shift runs";

    // A non-weapon item used on targets, by the attack of a right click:
    // type 4 to an ally, to anyone else only with Ctrl.
    d.shooter->equipped[Actor::Hand1] = kit->selfHandle;
    world->players[1].team = 1;
    world->players[2].team = 2;
    struct Case {
        const char* name;
        int8_t relation;
        uint16_t modifiers;
        bool sends;
    };
    const Case cases[] = {
        {"an ally", 10, 0, true},
        {"a neutral", 0, 0, false},
        {"a hostile", -10, 0, false},
        {"a neutral with Ctrl", 0, WGameWorld::ctrlKey, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world->currentRelations[1][2] = world->currentRelations[2][1] = c.relation;
        at = hoverOn(d.target, c.modifiers);
        ASSERT_EQ(view->hoveredEntity(), d.target->selfHandle);
        view->onClick(at, 2, c.modifiers, false);
        sent = receivedRecords();
        ASSERT_EQ(sent.size(), c.sends ? 1u : 0u);
        if (!c.sends) continue;
        EXPECT_EQ(sent[0].type, 4);
        EXPECT_EQ(sent[0].actor, d.shooter->selfHandle);
        EXPECT_EQ(sent[0].target, d.target->selfHandle);
        EXPECT_EQ(sent[0].second, kit->selfHandle);
    }
    world->currentRelations[1][2] = world->currentRelations[2][1] = 0;

    // The item target mode: type 4 with the active item when it is usable.
    at = hoverOn(d.target);
    view->armItemTarget();
    view->onClick(at, 1, 0, false);
    sent = receivedRecords();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, 4);
    EXPECT_EQ(sent[0].target, d.target->selfHandle);
    EXPECT_EQ(sent[0].second, kit->selfHandle);
    EXPECT_FALSE(view->itemTargetMode());
    d.shooter->equipped[Actor::Hand1] = EntityHandle();
    view->armItemTarget();
    view->onClick(at, 1, 0, false);
    EXPECT_TRUE(receivedRecords().empty()) << "no usable item in hand";
    EXPECT_FALSE(view->itemTargetMode());
}

TEST_F(ViewRows, NoTileAnEmptyPickListOrALargeBandSendNothing) {
    Actor* a = member(0.0f, 0.0f);
    Actor* stranger = member(6.0f, 0.0f, false, 2);
    ASSERT_TRUE(a && stranger);
    receivedRecords();
    // Ctrl moves whatever is hovered.
    Point at = hoverOn(stranger, WGameWorld::ctrlKey);
    ASSERT_EQ(view->hoveredEntity(), stranger->selfHandle);
    view->onClick(at, 1, WGameWorld::ctrlKey, false);
    std::vector<CommandRecord> sent = receivedRecords();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, 0);
    // The same pick without its tiles: no ground point.
    auto& picked = world->map.pickedObjects;
    picked.erase(std::remove_if(picked.begin(), picked.end(), [](MapObjectCore* o) { return o->isTileObject(); }),
                 picked.end());
    ASSERT_FALSE(picked.empty());
    EXPECT_EQ(view->pickGroundPoint(at), WGameWorld::noPoint);
    EXPECT_EQ(view->pickGroundPointNear(at), WGameWorld::noPoint);
    view->moveToPoint(at, 0);
    view->moveToPoint(at, WGameWorld::ctrlKey);
    view->onClick(at, 1, WGameWorld::ctrlKey, false);
    EXPECT_TRUE(receivedRecords().empty());
    // An empty pick list: neither button does anything.
    at = floorPoint();
    picked.clear();
    view->onClick(at, 1, 0, false);
    view->onClick(at, 2, 0, false);
    EXPECT_TRUE(receivedRecords().empty());
    // A large band: the release selects, the click sends nothing.
    at = floorPoint();
    view->onMousePress(at, 1, 0);
    view->onMouseMove(Point{at.x + 30, at.y + 20}, 0);
    frame();
    view->onClick(Point{at.x + 30, at.y + 20}, 1, 0, false);
    view->onClick(Point{at.x + 30, at.y + 20}, 2, 0, false);
    view->onMouseRelease(Point{at.x + 30, at.y + 20}, 1, 0);
    EXPECT_TRUE(receivedRecords().empty());
}

TEST_F(ViewRows, AMemberThatCannotStandThereGoesToThePoint) {
    Actor* a = member(-2.0f, 0.0f);
    Actor* b = member(2.0f, 0.0f);
    ASSERT_TRUE(a && b);
    receivedRecords();
    // Off every floor the unit steps have no support.
    const Vec3 p{100.0f, 1.0f, 100.0f};
    ASSERT_FALSE(a->canStandAt(p + Vec3{-1.0f, 0.0f, 0.0f}, 1));
    ASSERT_FALSE(b->canStandAt(p + Vec3{1.0f, 0.0f, 0.0f}, 1));
    view->groupMoveTo(p, 0);
    const std::vector<CommandRecord> sent = receivedRecords();
    ASSERT_EQ(sent.size(), 2u);
    for (const CommandRecord& r : sent) {
        EXPECT_EQ(r.type, 0);
        EXPECT_TRUE(near(r.point, p)) << r.point.x << " " << r.point.z;
    }
}

// The ground pick over a pick list laid out by hand (bottom first, the
// top-most last), at one pointer position.
TEST_F(ViewRows, TheGroundPickMeetsAnUprightWallAndCtrlTakesTheNearestLevel) {
    Actor* a = member(-10.0f, -10.0f);
    ASSERT_TRUE(a);
    const Point p{400, 200};
    const float half = float(a->bounds.z1 - a->bounds.z0) * 0.5f;
    MapObjectCore* floor = place(map_view::floorTile, 200, 0, 200);
    ASSERT_TRUE(floor && floor->isTileObject());
    auto& picked = world->map.pickedObjects;
    for (int32_t kind : {map_view::wallXTile, map_view::wallZTile}) {
        SCOPED_TRACE(kind);
        MapObjectCore* wall = place(kind, 208, 0, 208);
        ASSERT_TRUE(wall);
        const MapBox& b = wall->bounds;
        ASSERT_NE(b.z1 - b.z0, b.x1 - b.x0);
        // The wall first from the top: its mid height, on its low face.
        picked = {floor, wall};
        Vec3 expected = rayAt(p, float(b.y0 + b.y1) * 0.5f * 0.25f);
        if (b.z1 - b.z0 < b.x1 - b.x0)
            expected.z = (float(b.z0) - half) * 0.25f;
        else
            expected.x = (float(b.x0) - half) * 0.25f;
        EXPECT_TRUE(near(view->pickGroundPoint(p), expected, 1e-3f));
        // The floor first: its top.
        picked = {wall, floor};
        EXPECT_TRUE(near(view->pickGroundPoint(p), rayAt(p, float(floor->bounds.y1) * 0.25f), 1e-3f));
    }

    // Ctrl: floor levels scored by their distance from the actor's foot.
    const int32_t foot = a->bounds.y0;
    const int32_t thick = floor->bounds.y1 - floor->bounds.y0;
    auto floorTopAt = [&](int32_t top) { return place(map_view::floorTile, 200, top - thick, 200); };
    struct Case {
        const char* name;
        int32_t below, above;  // floor tops relative to the foot
        int32_t chosen;        // 0: none
    };
    const Case cases[] = {
        {"the nearer one below", -8, 40, -8},
        {"the nearer one above", -40, 8, 8},
        {"a tie: the upper one", -16, 16, 16},
        {"256 or more away: none", -256, 300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapObjectCore* lower = floorTopAt(foot + c.below);
        MapObjectCore* upper = floorTopAt(foot + c.above);
        ASSERT_TRUE(lower && upper);
        ASSERT_EQ(lower->bounds.y1, foot + c.below);
        for (bool upperOnTop : {true, false}) {
            picked = upperOnTop ? std::vector<MapObjectCore*>{lower, upper} : std::vector<MapObjectCore*>{upper, lower};
            const Vec3 got = view->pickGroundPointNear(p);
            if (c.chosen == 0)
                EXPECT_EQ(got, WGameWorld::noPoint);
            else
                EXPECT_TRUE(near(got, rayAt(p, float(foot + c.chosen) * 0.25f), 1e-3f)) << upperOnTop;
        }
    }
}

TEST_F(ViewRows, CentreOnNullSaysSo) {
    const Log::Output saved = warningLog.output();
    mapViewWarnings.clear();
    warningLog.setOutput(&captureMapViewWarning);
    view->centreOn(EntityHandle());
    warningLog.setOutput(saved);
    ASSERT_EQ(mapViewWarnings.size(), 1u);
    EXPECT_NE(mapViewWarnings[0].find("warning: Tried to center camera on null entity"), std::string::npos)
        << mapViewWarnings[0];
}

}  // namespace
