// The actor profile's developer key in play: Ctrl+Shift+F12 inspects the
// entity under the map view's pointer, or over bare floor the brain-led
// actor nearest the current one (the current actor when no brain weighs
// demeanours), and keeps one profile that it retargets; and the menus' F12 opens
// no plot window in play.
#include <gtest/gtest.h>

#include <vector>

#include "map_view_kit.h"
#include "tests/model/entity/ai/ai_table.h"
#include "model/entity/ai/base_ai.h"
#include "morvane/event/key_codes.h"
#include "root_kit.h"
#include "editor/wactor_profile.h"
#include "front/wgrapher.h"

namespace {

constexpr uint16_t profileKeys = WGameWorld::ctrlKey | WGameWorld::shiftKey;

class ProfileKey : public root_test::RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        resetInspectedEntity();
    }
    void TearDown() override {
        resetInspectedEntity();
        RootTest::TearDown();
    }
    // The pointer over the entity's drawn picture, with a small pick there.
    void hoverOn(Entity* e) {
        WGameWorld* view = root->mapView();
        frame();
        const Point at = map_view_test::opaquePoint(e, render);
        view->onMouseMove(at, 0);
        map_view_test::pickAt(*world, render, at);
        frame();
        frame();
    }
    // The actor's brain bound to a nature of the kit's AI table, so it
    // weighs demeanours.
    bool bindBrain(Actor* a) {
        auto* brain = dynamic_cast<BaseAI*>(world->entityFromHandle(a->attached));
        if (!brain) return false;
        brain->nature = "Soldier";
        brain->postLoad();
        std::vector<DemeanourLevel> levels;
        a->listDemeanours(levels);
        return !levels.empty();
    }
    template <class T>
    std::vector<T*> windowsOf() {
        std::vector<T*> out;
        for (WWindow* c = root->firstChild(); c; c = c->nextSibling())
            if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
        return out;
    }
};

TEST_F(ProfileKey, InspectsTheHoveredActorOrTheCurrentOneAndRetargetsOneProfile) {
    const brain_test::AITableGuard table;
    Actor* own = member(0.0f, 0.0f);
    Actor* guard = member(0.0f, 4.0f, false, 2);
    Actor* other = member(5.0f, -4.0f, false, 2);
    ASSERT_TRUE(own && guard && other);
    open();
    hoverOn(guard);
    ASSERT_EQ(root->mapView()->hoveredEntity(), guard->selfHandle);
    EXPECT_TRUE(root->onKeyRelease(key::f12, 0, profileKeys));
    EXPECT_EQ(inspectedEntity(), guard->selfHandle);
    ASSERT_EQ(windowsOf<WActorProfile>().size(), 1u);
    WActorProfile* profile = windowsOf<WActorProfile>()[0];

    // Another window on top; the key over another actor brings the one
    // profile back to the front and retargets it.
    auto* cover = new WWindow(root, Rect{0, 0, 10, 10});
    hoverOn(other);
    ASSERT_EQ(root->mapView()->hoveredEntity(), other->selfHandle);
    EXPECT_TRUE(root->onKeyRelease(key::f12, 0, profileKeys));
    EXPECT_EQ(inspectedEntity(), other->selfHandle);
    EXPECT_EQ(windowsOf<WActorProfile>(), (std::vector<WActorProfile*>{profile}));
    EXPECT_EQ(root->lastChild(), profile);
    delete cover;

    // Over bare floor, no brain weighing demeanours: the current actor.
    root->mapView()->onMouseMove(Point{5, 5}, 0);
    world->map.pickRect = Rect{};
    frame();
    frame();
    ASSERT_TRUE(root->mapView()->hoveredEntity().isNull());
    EXPECT_TRUE(root->onKeyRelease(key::f12, 0, profileKeys));
    EXPECT_EQ(inspectedEntity(), own->selfHandle);

    // Brains bound to a nature weigh demeanours (the own member's sentry
    // brain weighs none): the brain-led actor nearest the current one, and
    // the profile lists its demeanours on its next update.
    ASSERT_TRUE(bindBrain(other));
    EXPECT_TRUE(root->onKeyRelease(key::f12, 0, profileKeys));
    EXPECT_EQ(inspectedEntity(), other->selfHandle);
    ASSERT_TRUE(bindBrain(guard));
    EXPECT_TRUE(root->onKeyRelease(key::f12, 0, profileKeys));
    EXPECT_EQ(inspectedEntity(), guard->selfHandle);
    profile->onTimer(nullptr);
    std::vector<DemeanourLevel> levels;
    guard->listDemeanours(levels);
    ASSERT_FALSE(levels.empty());
    EXPECT_EQ(profile->list()->items().size(), levels.size());
    EXPECT_EQ(profile->values().front().first, levels.front().name);
    // A dead one is passed over.
    guard->status_.hitPoints = 0;
    ASSERT_FALSE(guard->isAlive());
    EXPECT_TRUE(root->onKeyRelease(key::f12, 0, profileKeys));
    EXPECT_EQ(inspectedEntity(), other->selfHandle);
    guard->status_.hitPoints = 40;

    // Other modifier sets neither pick nor open a profile.
    profile->close(closeCancel);
    frame();
    resetInspectedEntity();
    hoverOn(guard);
    const uint16_t others[] = {0, WGameWorld::ctrlKey, WGameWorld::shiftKey, profileKeys | WGameWorld::altKey,
                               WGameWorld::ctrlKey | WGameWorld::altKey};
    for (uint16_t m : others) {
        SCOPED_TRACE(m);
        root->onKeyRelease(key::f12, 0, m);
        EXPECT_TRUE(inspectedEntity().isNull());
        EXPECT_TRUE(windowsOf<WActorProfile>().empty());
    }
}

TEST_F(ProfileKey, F12InPlayOpensNoPlotWindow) {
    open();
    root->onKeyRelease(key::f12, 0, 0);
    frame();
    EXPECT_TRUE(windowsOf<WGrapher>().empty());
    for (WWindow* w = manager->firstChild(); w; w = w->nextSibling()) EXPECT_EQ(dynamic_cast<WGrapher*>(w), nullptr);
}

}  // namespace
