// A World of animated entities over a few seconds of ticks: each steps its
// sprite's sequence program from its think while its facing turns, and
// the map's render passes draw what is left after each tick.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <functional>
#include <numbers>
#include <vector>

#include "tests/model/world/world_test_kit.h"
#include "morvane/core/rect_list.h"
#include "morvane/display/draw_context.h"
#include "morvane/image/image_32.h"
#include "morvane/map/map_region.h"
#include "morvane/map/map_render_info.h"
#include "morvane/render/software/software_render.h"
#include "morvane/time/time_manager.h"
#include "support/memory_display.h"
#include "support/stub_render.h"
#include "tests/morvane/display/dd7_test_util.h"
#include "tests/morvane/display/xvfb_util.h"
#include "morvane/core/application.h"
#include "morvane/display/display_manager.h"
#include "morvane/event/event_manager.h"
#include "morvane/render/render_manager.h"
#include "tools/entity_scene.h"

using namespace world_test;

namespace {

// What one think left: the tick, the frame and direction shown, whether the
// picture changed for the frame being prepared, and the next think's delay.
struct AnimStep {
    int32_t tick;
    uint16_t frame;
    int8_t rotation;
    bool changed;
    float delay;
};

// Steps its sequence; turns one eighth of a turn every think first.
class Walker : public Entity {
public:
    void think() override {
        if (turning) {
            ++facing;
            orientation.setRotationY(float(facing % 8) * (2.0f * std::numbers::pi_v<float> / 8.0f));
        }
        const int32_t before = changedFrame;
        changedFrame = 0;
        stepSequence();
        steps.push_back({theWorld->tick, animationFrame, animationRotation, changedFrame == theWorld->frames + 1,
                         nextEngineThink - theWorld->tickTime});
        if (changedFrame == 0) changedFrame = before;
        if (onThink) onThink();
    }
    bool turning = true;
    int32_t facing = 0;
    std::vector<AnimStep> steps;
    std::function<void()> onThink;
};

// Counts the sprites drawn per sprite number.
class CountingRender : public StubRender {
public:
    CountingRender() { setViewCentred(Rect{0, 0, 800, 600}); }
    RenderItem* drawSprite(SpriteDrawRequest& r) override {
        drawn.push_back(r);
        return nullptr;
    }
    bool mapPassFlag() override { return true; }
    std::vector<SpriteDrawRequest> drawn;
};

uint32_t& animTicks() {
    static uint32_t t = 0;
    return t;
}

class AnimatedWorld : public WorldTest {
protected:
    void SetUp() override {
        animTicks() = 1000;
        setTickSource([] { return animTicks(); });
        resetClock();
        entity_scene::writeFiles(kit.data.folder.path());
        ASSERT_TRUE(world.map.create(MapBox{0, 0, 0, 512, 256, 512}));
        world.map.projection.setOrigin(Vec3{20.0f, 0.0f, 20.0f});
        world.lastRealMs = FixedClocks::realMs;
    }
    void TearDown() override {
        // The entities go while the render the map's passes last used lives.
        destroyEntities(world);
        setTickSource(nullptr);
    }

    Walker* walker(const char* sequence, const Vec3& at) {
        Walker* w = make<Walker>();
        place(*w, at);
        EXPECT_TRUE(w->setSprite(String(entity_scene::walkerName())));
        EXPECT_TRUE(w->selectSequence(String(sequence)));
        w->steps.clear();
        return w;
    }
    // Real time moves on half a tick per frame; the passes draw after each.
    void run(uint64_t ms, const std::function<void()>& afterFrame = {}) {
        for (uint64_t t = 0; t < ms; t += 35) {
            FixedClocks::realMs += 35;
            world.frame(FixedClocks::realMs, &client, nullptr);
            animTicks() += 35;
            if (!passes) continue;
            render->drawn.clear();
            world.map.preRender(render.get(), nullptr, world.tick, nullptr, nullptr);
            DrawContext dc;
            render->setDrawContext(&dc);
            world.map.render(render.get(), nullptr);
            render->setDrawContext(nullptr);
            if (afterFrame) afterFrame();
        }
    }

    ScriptedClient client;
    RefPtr<CountingRender> render{new CountingRender};
    bool passes = true;  // the passes run after each frame
};

TEST_F(AnimatedWorld, FramesDirectionsAndDelaysFollowTheProgram) {
    Walker* walk = walker("Walk", Vec3(20.0f, 0.0f, 20.0f));
    Walker* fidget = walker("Fidget", Vec3(22.0f, 0.0f, 20.0f));
    fidget->turning = false;
    run(3000);

    // Walk: frames 0 1 2 3 0 ... every 100 ms, which the 70 ms ticks meet
    // every second tick; the facing turns an eighth per think.
    ASSERT_GE(walk->steps.size(), 18u);
    for (size_t i = 0; i < walk->steps.size(); ++i) {
        SCOPED_TRACE(i);
        const AnimStep& s = walk->steps[i];
        EXPECT_EQ(s.frame, (i + 1) % 4) << "selection showed frame 0";
        EXPECT_EQ(s.rotation, int8_t((i + 1) % 8));
        EXPECT_TRUE(s.changed);
        EXPECT_NEAR(s.delay, 0.1f, 1e-5f);
        if (i > 0) {
            EXPECT_EQ(s.tick - walk->steps[i - 1].tick, 2);
        }
    }
    // Fidget: 3 after 200 ms, a 300 ms wait that shows nothing new, then
    // the program again from its start.
    ASSERT_GE(fidget->steps.size(), 6u);
    const struct {
        uint16_t frame;
        bool changed;
        float delay;
    } fidgetCycle[3] = {{3, true, 0.2f}, {3, false, 0.3f}, {0, true, 0.2f}};
    for (size_t i = 0; i < fidget->steps.size(); ++i) {
        SCOPED_TRACE(i);
        const AnimStep& s = fidget->steps[i];
        EXPECT_EQ(s.frame, fidgetCycle[i % 3].frame);
        EXPECT_EQ(s.changed, fidgetCycle[i % 3].changed);
        EXPECT_NEAR(s.delay, fidgetCycle[i % 3].delay, 1e-5f);
        EXPECT_EQ(s.rotation, 0);
    }
}

TEST_F(AnimatedWorld, DrawnFrameFollowsTheAnimation) {
    Walker* walk = walker("Walk", Vec3(20.0f, 0.0f, 20.0f));
    std::vector<uint16_t> drawnFrames;
    run(1000, [&] {
        ASSERT_EQ(render->drawn.size(), 1u);
        EXPECT_EQ(render->drawn[0].frame, walk->animationFrame);
        EXPECT_EQ(render->drawn[0].direction, uint16_t(walk->animationRotation));
        if (drawnFrames.empty() || drawnFrames.back() != render->drawn[0].frame)
            drawnFrames.push_back(render->drawn[0].frame);
    });
    EXPECT_EQ(drawnFrames, (std::vector<uint16_t>{0, 1, 2, 3, 0, 1, 2, 3}));
}

TEST_F(AnimatedWorld, EntityDeletedInATickIsNeverDrawnAgain) {
    Walker* a = walker("Walk", Vec3(18.0f, 0.0f, 20.0f));
    Walker* b = walker("Walk", Vec3(20.0f, 0.0f, 20.0f));
    Walker* c = walker("Fidget", Vec3(22.0f, 0.0f, 20.0f));
    run(300);
    EXPECT_EQ(render->drawn.size(), 3u);
    const EntityHandle gone = b->selfHandle;
    // a's fourth think from here takes b with it.
    int thinks = 0;
    a->onThink = [&] {
        if (++thinks == 4) {
            EntityHandle h = gone;
            h.getEntity()->destroy();
        }
    };
    bool deleted = false;
    size_t framesAfter = 0;
    run(2000, [&] {
        EntityHandle h = gone;
        if (!deleted && h.getEntity() == world.nullEntity) deleted = true;
        if (deleted) {
            ++framesAfter;
            EXPECT_EQ(render->drawn.size(), 2u);
        } else {
            EXPECT_EQ(render->drawn.size(), 3u);
        }
    });
    EXPECT_TRUE(deleted);
    EXPECT_GT(framesAfter, 20u);
    EXPECT_FALSE(c->steps.empty());
}

// The scene drawn through the software renderer into a 32-bit screen image:
// walkers on a floor, one selected, one sneaking, one fading in.
namespace visible {

struct Rgb {
    int r, g, b;
    int sum() const { return r + g + b; }
};

class SceneWalker : public Walker {
public:
    bool isAlive() override { return true; }
    bool isConcealed() override { return sneaking; }
    bool sneaking = false;
};

class VisibleScene : public AnimatedWorld {
protected:
    void SetUp() override {
        AnimatedWorld::SetUp();
        passes = false;
        MapManager& map = world.map;
        world.circleSprite = map.getSpriteIndex(String(entity_scene::circleName()));
        entity_scene::addFloor(map, 256);
        map.baseColour = Vec3{0.9f, 0.9f, 0.9f};
        map.sunColour = Vec3{0.1f, 0.1f, 0.1f};
        map.projection.setOrigin(Vec3{30.0f, 0.0f, 30.0f});
        map.focus = Vec3{-100.0f, 0.0f, -100.0f};
        screen = RefPtr<Image32>(Image32::create(800, 600));
        display = RefPtr<MemoryDisplay>(new MemoryDisplay(screen.get()));
        soft = RefPtr<Render>(device.createRender(display.get()));
        drawInto(soft.get(), screen.get());
    }
    void TearDown() override {
        world.map.setRender(nullptr);
        AnimatedWorld::TearDown();
    }
    void drawInto(Render* r, Image* image) {
        drawRender = r;
        target = image;
        world.map.setRender(r);
        r->setViewCentred(Rect{0, 0, 800, 600});
    }
    SceneWalker* walkerAt(const char* sequence, float x, float z) {
        SceneWalker* w = make<SceneWalker>();
        w->bounds = MapBox{0, 0, 0, 4, 12, 4};
        w->position = Vec3(x, 0.25f, z);
        EXPECT_TRUE(w->setSprite(String(entity_scene::walkerName())));
        w->updateMapBounds();
        EXPECT_TRUE(w->selectSequence(String(sequence)));
        return w;
    }
    // The whole view drawn again into the target through the render.
    void drawView() {
        MapManager& map = world.map;
        Render* soft = drawRender;
        Image* screen = target;
        map.preRender(soft, nullptr, world.tick, nullptr, nullptr);
        RectList clip;
        clip.add(Rect{0, 0, 800, 600});
        map.dirtyRects.clear();
        {
            PixelAccess access(screen);
            screen->rect(Rect{0, 0, 800, 600}, Color{0, 0, 0, 255}, true, nullptr);
        }
        DrawContext context(screen, clip, Point{0, 0});
        soft->setDrawContext(&context);
        soft->beginMapFrame();
        map.render(soft, nullptr);
        soft->endMapFrame();
        soft->setDrawContext(nullptr);
    }
    Point feet(const Entity& e) const {
        const Point p = world.map.projection.worldToScreen(e.position + e.centreOffset);
        return Point{p.x + drawRender->viewOffset().x, p.y + drawRender->viewOffset().y};
    }
    // 0xRRGGBB of a screen pixel: the target's, or the window dump's.
    std::function<uint32_t(const Point&)> reader = [this](const Point& p) { return target->pixelAt(p).word(); };
    Rgb pixel(const Point& p) const {
        const uint32_t w = reader(p);
        return Rgb{int(w >> 16 & 0xFF), int(w >> 8 & 0xFF), int(w & 0xFF)};
    }
    // Pixels of the box around a point (x0..x1, y0..y1 from it) that pass.
    template <class Test>
    int count(const Point& at, int x0, int y0, int x1, int y1, Test test) const {
        int n = 0;
        for (int y = at.y + y0; y < at.y + y1; ++y)
            for (int x = at.x + x0; x < at.x + x1; ++x) n += test(pixel(Point{x, y}));
        return n;
    }
    // The picture of an entity's body, for telling frames apart.
    std::vector<uint32_t> body(const Entity& e) const {
        std::vector<uint32_t> out;
        const Point f = feet(e);
        for (int y = f.y - 50; y < f.y + 2; ++y)
            for (int x = f.x - 14; x < f.x + 14; ++x) out.push_back(reader(Point{x, y}) & 0xFFFFFF);
        return out;
    }
    // The still walkers: plain, selected, sneaking and fading in (half way).
    struct Still {
        SceneWalker *plain, *selected, *sneaking, *fading;
    };
    Still stillWalkers() {
        Still w{walkerAt("default", 24.0f, 30.0f), walkerAt("default", 30.0f, 24.0f), walkerAt("default", 36.0f, 30.0f),
                walkerAt("default", 30.0f, 36.0f)};
        w.selected->selected = 1;
        w.sneaking->sneaking = true;
        for (SceneWalker* e : {w.plain, w.selected, w.sneaking, w.fading}) e->turning = false;
        return w;
    }
    // After a first view, in which the one fading in was seen at once.
    void startFade(SceneWalker* fading) {
        EXPECT_FALSE(fading->renderFlags & Entity::RENDER_FADE_IN) << "seen at once, it came in at full alpha";
        fading->renderFlags = Entity::RENDER_FADE_IN;
        ASSERT_NE(fading->renderInfo, nullptr);
        fading->renderInfo->alpha = 0.5f;
    }
    // Green ring pixels beside the selected one's feet, none by the plain
    // one's. The coat: blue on the plain one; the ghost colours are grey,
    // and the sneaking one's half alpha lets the green floor through, while
    // the one fading in is opaque.
    void checkStill(const Still& w) {
        const auto green = [](const Rgb& c) { return c.g > c.r + 60 && c.g > c.b + 60; };
        EXPECT_GT(count(feet(*w.selected), -13, -7, 13, 7, green), 10) << "the marker under the selected one";
        EXPECT_EQ(count(feet(*w.plain), -13, -7, 13, 7, green), 0);
        const auto coat = [&](const Entity& e, auto test) { return count(feet(e), -4, -20, 4, -4, test); };
        const auto blue = [](const Rgb& c) { return c.b > c.r + 40; };
        const auto grey = [](const Rgb& c) { return std::abs(c.r - c.g) < 12 && std::abs(c.g - c.b) < 12; };
        const auto greenish = [](const Rgb& c) { return c.g > c.r + 10 && c.g > c.b + 10; };
        EXPECT_GT(coat(*w.plain, blue), 80);
        EXPECT_EQ(coat(*w.sneaking, blue), 0);
        EXPECT_GT(coat(*w.sneaking, greenish), 80) << "the pale sneaking one, half seen";
        EXPECT_EQ(coat(*w.fading, blue), 0);
        EXPECT_GT(coat(*w.fading, grey), 80) << "fading in: opaque, its colours half way back";
        EXPECT_NE(body(*w.sneaking), body(*w.plain));
    }

    RefPtr<Image32> screen;
    RefPtr<MemoryDisplay> display;
    SoftwareRenderDevice device;
    RefPtr<Render> soft;
    Render* drawRender = nullptr;
    Image* target = nullptr;
};

TEST_F(VisibleScene, MarkerGhostAndAnimationOnScreen) {
    const Still still = stillWalkers();
    SceneWalker* fading = still.fading;
    SceneWalker* walking = walkerAt("Walk", 30.0f, 30.0f);
    drawView();
    startFade(fading);
    drawView();
    EXPECT_TRUE(fading->renderFlags & Entity::RENDER_FADE_IN);
    checkStill(still);

    // Frames change as the World ticks; the drawn picture with them.
    std::vector<std::vector<uint32_t>> pictures;
    std::vector<uint16_t> frames;
    for (int i = 0; i < 6; ++i) {
        run(140);
        drawView();
        pictures.push_back(body(*walking));
        frames.push_back(walking->animationFrame);
    }
    for (size_t i = 1; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(frames[i], frames[i - 1]);
        EXPECT_NE(pictures[i], pictures[i - 1]) << "another frame or direction on screen";
    }
    EXPECT_FALSE(fading->renderFlags & Entity::RENDER_FADE_IN) << "faded in at full alpha";
}

// The same scene under a virtual X server through the DirectDraw 7
// display (this program run again as the server's client), the window
// dumped and sampled the same way.
constexpr const char* sceneTitle = "Morvane entity scene test.  v1.02, Dec 20 2000";

TEST(VisibleSceneXvfb, DrawsTheEntitiesIntoTheWindow) {
    xvfb::runClientUnderX("VisibleSceneXvfbClient.*", "ZEM_ENTITY_SCENE_XVFB_RESULT", "zem_entity_scene_xvfb_",
                          "scene shown");
}

using VisibleSceneXvfbClient = VisibleScene;

TEST_F(VisibleSceneXvfbClient, DrawsPresentsAndSamples) {
    xvfb::ClientEnvironment env;
    if (!xvfb::clientEnvironment("ZEM_ENTITY_SCENE_XVFB_RESULT", &env)) GTEST_SKIP() << "run by VisibleSceneXvfb";
    appTitle = "Morvane entity scene test";
    appVersion = "v1.02";
    appDate = "Dec 20 2000";
    createManager(eventManager);
    Display* window = dtest::openDD7Display(800, 600);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(createManager(renderManager));
    Render* render = renderManager.createRender(window, hardwareRenderWanted());
    ASSERT_NE(render, nullptr);
    ASSERT_EQ(window->screenImage()->format().bitsPerPixel, 32);
    drawInto(render, window->screenImage());

    const Still still = stillWalkers();
    window->lockScreen();
    drawView();
    startFade(still.fading);
    drawView();
    window->unlockScreen();
    RectList all;
    all.add(Rect{0, 0, 800, 600});
    for (int i = 0; i < 6; ++i) {
        eventManager.processEvents();
        window->flush(all, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    xvfb::Dump dump;
    ASSERT_NO_FATAL_FAILURE(xvfb::dumpWindow(env, sceneTitle, std::string(env.result) + ".xwd",
                                             xvfb::keepName("ZEM_ENTITY_SCENE_XVFB_KEEP"), &dump));
    ASSERT_EQ(dump.width, 800);
    ASSERT_EQ(dump.height, 600);
    reader = [&](const Point& p) { return dump.rgb[size_t(p.y) * 800 + size_t(p.x)]; };
    checkStill(still);

    world.map.setRender(nullptr);
    destroyEntities(world);
    render->release();
    renderManager.releaseObjects();
    renderManager.setCreated(false);
    window->release();
    displayManager.releaseObjects();
    eventManager.destroy();
    if (!testing::Test::HasFailure()) std::ofstream(env.result) << "scene shown\n";
}

}  // namespace visible

}  // namespace
