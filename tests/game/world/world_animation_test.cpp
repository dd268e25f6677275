// A World of animated entities over a few seconds of ticks: each steps its
// sprite's sequence program from its think while its facing turns, and
// the map's render passes draw what is left after each tick.
#include <gtest/gtest.h>

#include <functional>
#include <numbers>
#include <vector>

#include "game/world/world_test_kit.h"
#include "morvane/map/map_render_info.h"
#include "morvane/time/time_manager.h"
#include "support/stub_render.h"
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
    void TearDown() override { setTickSource(nullptr); }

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

}  // namespace
