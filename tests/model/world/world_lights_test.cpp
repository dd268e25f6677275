// The World's light list and the collection the map renderer asks for:
// which lights shine, the strict screen overlap; the tick's pass cleaning
// stale entries, moving riding lights and finishing lights whose carrier
// went, which drawing never does.
#include <gtest/gtest.h>

#include <algorithm>

#include "model/entity/usable/light.h"
#include "tests/model/world/world_test_kit.h"
#include "support/stub_render.h"

using namespace world_test;

namespace {

// A render whose view rectangle and offset the test sets directly.
class LightTestRender : public StubRender {
public:
    void set(const Rect& view, const Point& offset) {
        viewRect_ = view;
        viewOffset_ = offset;
    }
};

// A light made in the World's table; its reset enters it in the light list.
class TestLight : public Light {};

class WorldLights : public WorldTest {
protected:
    WorldLights() {
        world.map.projection.setOrigin(Vec3());
        render.set(Rect{-1000, -1000, 1000, 1000}, Point{0, 0});
    }
    ~WorldLights() override { render.setMap(nullptr); }
    TestLight* light(const Vec3& at, float radius = 1.0f) {
        TestLight* l = make<TestLight>("light");
        l->position = at;
        l->radius = radius;
        l->refreshShading();
        return l;
    }
    std::vector<MapEntity*> collect() {
        std::vector<MapEntity*> out{nullptr};  // emptied first
        world.collectLights(&render, out, 0);
        return out;
    }
    bool lit(Light* l) {
        const auto out = collect();
        return std::find(out.begin(), out.end(), static_cast<MapEntity*>(l)) != out.end();
    }

    LightTestRender render;
};

TEST_F(WorldLights, NightOnlyLightsFollowTheLightLevelAndOthersTheirSwitch) {
    struct Case {
        float level;
        uint8_t nightOnly, onOff;
        bool lit;
    } cases[] = {
        {0.8f, 1, 1, false}, {0.8f, 1, 0, false}, {0.79f, 1, 0, true}, {0.79f, 1, 1, true},
        {1.0f, 0, 1, true},  {1.0f, 0, 0, false}, {0.5f, 0, 0, false}, {0.5f, 0, 1, true},
    };
    TestLight* l = light(Vec3());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " night " << int(c.nightOnly) << " on " << int(c.onOff));
        world.lightLevel = c.level;
        l->nightOnly = c.nightOnly;
        l->onOff = c.onOff;
        EXPECT_EQ(lit(l), c.lit);
    }
    EXPECT_EQ(world.lights.size(), 1u);  // skipped lights stay listed
}

TEST_F(WorldLights, ProjectedBoundsMustOverlapTheViewStrictly) {
    // Radius 1 at the origin: a world unit is 24 pixels along x and z on
    // screen and 30 of height, so the box spans x -48..48 and y -54..54.
    struct Case {
        Rect view;
        Point offset;
        bool lit;
    } cases[] = {
        {{48, -100, 200, 100}, {0, 0}, false},   // touches the left edge
        {{47, -100, 200, 100}, {0, 0}, true},
        {{-200, -100, -48, 100}, {0, 0}, false}, // touches the right edge
        {{-200, -100, -47, 100}, {0, 0}, true},
        {{-100, 54, 100, 200}, {0, 0}, false},   // touches the top edge
        {{-100, 53, 100, 200}, {0, 0}, true},
        {{-100, -200, 100, -54}, {0, 0}, false}, // touches the bottom edge
        {{58, -100, 200, 100}, {10, 0}, false},  // shifted by the view offset
        {{57, -100, 200, 100}, {10, 0}, true},
        {{-100, 44, 100, 200}, {0, -10}, false},
        {{-100, 43, 100, 200}, {0, -10}, true},
    };
    TestLight* l = light(Vec3());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.view.left << "," << c.view.top << "," << c.view.right << ","
                                        << c.view.bottom << " shift " << c.offset.x << "," << c.offset.y);
        render.set(c.view, c.offset);
        EXPECT_EQ(lit(l), c.lit);
    }
}

TEST_F(WorldLights, StaleAndNonLightEntriesAreErasedByTheTick) {
    TestLight* kept = light(Vec3());
    TestLight* gone = light(Vec3());
    const EntityHandle goneHandle = gone->selfHandle;
    TestEntity* crate = make("crate");
    world.addLight(crate->selfHandle);
    gone->destroy();                // leaves the list
    world.addLight(goneHandle);     // a stale entry left behind
    ASSERT_EQ(world.lights.size(), 3u);

    // Drawing passes them over and changes nothing.
    EXPECT_EQ(collect(), (std::vector<MapEntity*>{kept}));
    EXPECT_EQ(world.lights.size(), 3u);
    world.tickLights();
    EXPECT_EQ(collect(), (std::vector<MapEntity*>{kept}));
    EXPECT_EQ(world.lights, (std::list<EntityHandle>{kept->selfHandle}));
    EXPECT_FALSE(crate->deleted);  // dropped from the list, not destroyed

    world.removeLight(goneHandle);  // already gone: nothing
    world.removeLight(kept->selfHandle);
    EXPECT_TRUE(world.lights.empty());
}

// lightAt reads values derived from the fields; the light pass derives them
// again each frame, so fields set directly between frames (an editor, a
// script) reach the colour the renderer asks next.
TEST_F(WorldLights, FieldsSetBetweenFramesReachTheNextColours) {
    TestLight* l = light(Vec3(), 4.0f);
    const Vec3 p(1.0f, 0.0f, 0.0f);
    const auto colour = [&] {
        Vec3 out;
        return l->lightAt(out, p, 1.0f);
    };
    const Vec3 before = colour();
    EXPECT_GT(before.x, 0.0f);
    l->intensity = "z";                    // dark
    l->colour1 = Vec3(0.5f, 0.5f, 0.5f);
    l->radius = 2.0f;
    ASSERT_TRUE(lit(l));
    EXPECT_EQ(colour(), Vec3());
    l->intensity = "a";
    l->useArc = 1;
    l->arc = 90;
    l->orientation.setRow(2, Vec3(-1, 0, 0));  // facing away from the point
    ASSERT_TRUE(lit(l));
    EXPECT_EQ(colour(), Vec3());
    l->orientation.setRow(2, Vec3(1, 0, 0));  // the axis is read at each call
    const float a = 1.0f - 1.0f / 4.0f;
    EXPECT_EQ(colour(), Vec3(0.5f * a, 0.5f * a, 0.5f * a));
}

class WorldRidingLights : public WorldLights {
protected:
    void SetUp() override { ASSERT_TRUE(world.map.create(MapBox{0, 0, 0, 512, 256, 512})); }
    TestEntity* carrier(const Vec3& at) {
        TestEntity* c = make("carrier");
        place(*c, at);
        c->spriteName = "sprites/shot.spr";
        return c;
    }
};

TEST_F(WorldRidingLights, AFollowingLightMovesWithItsCarrier) {
    TestEntity* c = carrier(Vec3(5.0f, 0.0f, 5.0f));
    c->orientation.lookAt(Vec3(1.0f, 0.0f, 0.0f));
    TestLight* l = light(Vec3());
    l->setAttachFrame(Matrix3(Vec3(0.0f, 1.0f, 2.0f)));
    l->setLinkedHandle(c->selfHandle);
    EXPECT_EQ(std::string(l->attachedSprite.c_str()), "sprites/shot.spr");

    world.tickLights();
    EXPECT_TRUE(lit(l));
    EXPECT_EQ(l->position, Vec3(7.0f, 1.0f, 5.0f));  // two ahead along +x, one up
    EXPECT_EQ(l->facing(), Vec3(1.0f, 0.0f, 0.0f));

    c->position = Vec3(8.0f, 0.0f, 5.0f);
    c->updateMapBounds();
    // Drawing moves nothing: the light follows at the tick.
    EXPECT_TRUE(lit(l));
    EXPECT_EQ(l->position, Vec3(7.0f, 1.0f, 5.0f));
    world.tickLights();
    EXPECT_TRUE(lit(l));
    EXPECT_EQ(l->position, Vec3(10.0f, 1.0f, 5.0f));
    EXPECT_TRUE(l->alive);
    EXPECT_EQ(world.lights.size(), 1u);
}

TEST_F(WorldRidingLights, ALightWhoseCarrierWentIsPutOutAndDestroyedByTheTick) {
    enum How { Deleted, NeverPlaced, ChangedSprite, NullCarrier };
    for (How how : {Deleted, NeverPlaced, ChangedSprite, NullCarrier}) {
        SCOPED_TRACE(int(how));
        TestEntity* c = how == NeverPlaced ? make("loose") : carrier(Vec3(5.0f, 0.0f, 5.0f));
        TestLight* l = light(Vec3());
        l->nightOnly = 1;
        world.lightLevel = 0.5f;
        l->setLinkedHandle(how == NullCarrier ? EntityHandle() : c->selfHandle);
        world.tickLights();
        ASSERT_EQ(lit(l), how != NeverPlaced && how != NullCarrier);

        if (how == Deleted) c->destroy();
        if (how == ChangedSprite) c->spriteName = "sprites/impact.spr";
        world.tickLights();
        EXPECT_FALSE(lit(l));
        EXPECT_FALSE(l->onOff);
        EXPECT_FALSE(l->nightOnly);
        EXPECT_FALSE(l->alive);
        EXPECT_TRUE(l->deleted);
        EXPECT_TRUE(world.lights.empty());
        world.flushDeletes();
    }
}


// Lights whose carriers went are destroyed in slot order, whatever the
// order of the light list (a loaded game rebuilds it in slot order): the
// freed slots reach the free list in the same order, so the next entities
// made take the same slots.
TEST_F(WorldRidingLights, FinishedLightsAreDestroyedInSlotOrderWhateverTheListOrder) {
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        TestEntity* c = carrier(Vec3(5.0f, 0.0f, 5.0f));
        std::vector<TestLight*> ls;
        std::vector<uint16_t> slots;
        for (int i = 0; i < 3; ++i) {
            ls.push_back(light(Vec3()));
            ls.back()->setLinkedHandle(c->selfHandle);
            slots.push_back(ls.back()->selfHandle.index);
        }
        // The list in slot order, or against it.
        world.lights.sort([reversed](EntityHandle a, EntityHandle b) {
            return reversed ? a.index > b.index : a.index < b.index;
        });
        // The carrier turns into something else (a shot into its impact).
        c->spriteName = "sprites/impact.spr";
        world.tickLights();
        for (TestLight* l : ls) ASSERT_TRUE(l->deleted);
        c->destroy();
        world.flushDeletes();
        // Each freed slot goes to the head: the carrier's, then the lights'
        // from the last destroyed.
        std::vector<uint16_t> chain;
        for (uint16_t at = world.entityTable[world.freeHead].nextFree; at != 0 && chain.size() < 3;
             at = world.entityTable[at].nextFree)
            chain.push_back(at);
        std::sort(slots.rbegin(), slots.rend());
        EXPECT_EQ(chain, slots);
    }
}

}  // namespace
