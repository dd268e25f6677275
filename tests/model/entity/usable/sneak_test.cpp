// The sneak link: the detection test against real actors, brains and
// Controllers on a floor, and its clock through the World's frames.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/model/entity/ai/brain_test_kit.h"
#include "model/entity/ai/game-event.h"
#include "model/text/language.h"
#include "tests/model/entity/usable/fixture_clock.h"
#include "tests/model/entity/usable/usable_kit.h"
#include "model/entity/usable/sneak.h"
#include "support/locale_fixture.h"

namespace {

class SneakTest : public brain_test::AIWorldTest {
protected:
    usable_test::HeldItemsChecked heldItems{world};
    void SetUp() override {
        AIWorldTest::SetUp();
        observer = member(raiders, 0.0f, 0.0f);
        sneaker = member(human, 0.0f, 5.0f);
        ASSERT_TRUE(observer->isControlled());
        // The worked example: sneak 100 against perception 5 and sneak 50.
        sneaker->attributes.current.skills[Skills::sneak] = 100;
        observer->attributes.current.skills[Skills::sneak] = 50;
        observer->attributes.current.stats[Stats::perception] = 5;
        sneaker->setSneaking(true);
        link = dynamic_cast<Sneak*>(world.entityFromHandle(sneaker->sneakLink));
        ASSERT_NE(link, nullptr);
    }

    // Puts the near side of the sneaker d units from the observer along +z.
    void sneakerAt(float d, float x = 0.0f) {
        const MapBox& b = sneaker->bounds;
        const float r = float((b.x1 - b.x0) + (b.z1 - b.z0)) * 0.0625f;
        sneaker->position = Vec3(x, 1.0f, d + r);
        sneaker->updateMapBounds();
    }
    std::vector<GameEvent>& events() { return controllerOf(raiders)->eventQueue; }
    bool noticedAt(float d) {
        sneakerAt(d);
        events().clear();
        return !link->detect();
    }

public:
    Actor* observer = nullptr;
    Actor* sneaker = nullptr;
    Sneak* link = nullptr;
};

// Each factor against the worked example's range of 9.874: the observer
// notices just inside the range and not just beyond it.
TEST_F(SneakTest, RangeFactors) {
    struct Case {
        const char* name;
        void (*setUp)(Actor& sneaker, Actor& observer);
        float range;
    } cases[] = {
        {"facing", [](Actor&, Actor&) {}, 9.874f},
        {"turned 90 degrees", [](Actor&, Actor& o) { o.orientation.lookAt(Vec3(1.0f, 0.0f, 0.0f)); }, 7.406f},
        {"crouching", [](Actor& s, Actor&) { s.posture = "Crouch"; }, 7.899f},
        {"prone", [](Actor& s, Actor&) { s.posture = "Prone"; }, 5.924f},
        {"walking", [](Actor& s, Actor&) { s.currentAction = "Walk"; }, 14.811f},
        {"running silently",
         [](Actor& s, Actor&) {
             s.currentAction = "Run";
             s.attributes.current.perks[Perks::silentRunning] = 1;
         },
         14.811f},
        {"ghost", [](Actor& s, Actor&) { s.attributes.current.perks[Perks::ghost] = 1; }, 8.862f},
        {"sleeping observer", [](Actor&, Actor& o) { brainOf(&o)->sleeping = 1; }, 4.937f},
        {"no Controller sees all around",
         [](Actor&, Actor& o) {
             brainOf(&o)->setController(EntityHandle());
             o.orientation.lookAt(Vec3(0.0f, 0.0f, -1.0f));
         },
         9.874f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EntityHandle controller = brainOf(observer)->controller();
        c.setUp(*sneaker, *observer);
        EXPECT_TRUE(noticedAt(c.range - 0.02f));
        EXPECT_FALSE(noticedAt(c.range + 0.02f));
        sneaker->posture = "Stand";
        sneaker->currentAction = "Stand";
        sneaker->attributes.current.perks = Perks();
        brainOf(observer)->sleeping = 0;
        brainOf(observer)->setController(controller);
        observer->orientation = Matrix3();
    }
}

// The worked example's event: to the observer's Controller, the observer as
// subject, the sneaker as other, at the sneaker's position, value 1.
TEST_F(SneakTest, NoticingRaisesOneHearCombatEvent) {
    Actor* second = member(raiders, 0.5f, 0.0f);
    second->attributes.current.stats[Stats::perception] = 5;
    ASSERT_TRUE(noticedAt(9.86f));
    ASSERT_EQ(events().size(), 1u);
    const GameEvent& e = events().front();
    EXPECT_EQ(e.name, String("hearCombat"));
    EXPECT_EQ(e.subject, observer->selfHandle);
    EXPECT_EQ(e.other, sneaker->selfHandle);
    EXPECT_EQ(e.position.z, sneaker->position.z);
    EXPECT_EQ(e.value, 1.0f);
    EXPECT_FALSE(noticedAt(9.88f));
    EXPECT_TRUE(events().empty());
}

// Cases where nobody notices by range, and the two ways to be revealed
// without an event.
TEST_F(SneakTest, NeverNoticedAndRevealedWithoutEvent) {
    struct Case {
        const char* name;
        void (*setUp)(SneakTest& t);
        float distance;
        bool revealed;
    } cases[] = {
        {"facing away", [](SneakTest& t) { t.observer->orientation.lookAt(Vec3(0.0f, 0.0f, -1.0f)); }, 0.5f, false},
        {"zero denominator", [](SneakTest& t) { t.observer->attributes.current.skills[Skills::sneak] = 400; }, 0.5f,
         false},
        {"negative denominator", [](SneakTest& t) { t.observer->attributes.current.skills[Skills::sneak] = 500; },
         0.5f, false},
        {"knocked down, targeting the sneaker",
         [](SneakTest& t) {
             t.observer->currentAction = "Fallenback";
             brainOf(t.observer)->target = t.sneaker->selfHandle;
         },
         0.5f, false},
        {"ally",
         [](SneakTest&) { theWorld->currentRelations[human][raiders] = theWorld->currentRelations[raiders][human] = 1; },
         0.5f, false},
        {"30 units away", [](SneakTest& t) { t.observer->attributes.current.stats[Stats::perception] = 1000; }, 30.0f,
         false},
        {"running without silentRunning", [](SneakTest& t) { t.sneaker->currentAction = "Run"; }, 25.0f, true},
        {"target of the observer's brain", [](SneakTest& t) { brainOf(t.observer)->target = t.sneaker->selfHandle; },
         20.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp(*this);
        EXPECT_EQ(noticedAt(c.distance), c.revealed);
        EXPECT_TRUE(events().empty());
        observer->orientation = Matrix3();
        observer->attributes.current.skills[Skills::sneak] = 50;
        observer->attributes.current.stats[Stats::perception] = 5;
        observer->currentAction = "Stand";
        world.currentRelations[human][raiders] = world.currentRelations[raiders][human] = -1;
        brainOf(observer)->target = EntityHandle();
        sneaker->currentAction = "Stand";
    }
}

class SneakClockTest : public SneakTest {
protected:
    void SetUp() override {
        SneakTest::SetUp();
        world.handler = &handler;
        locale_fixture::writeLocale(data, {{"game/reason.txt", {{"ent_revealed", "spotted"}}}});
        language.load(String("locale"));
        sneakerAt(20.0f);  // hidden
    }
    void TearDown() override {
        language = Language();
        world.handler = nullptr;
    }
    void tickAt(uint64_t ms) { fixture_clock::tickAt(world, ms); }
    bool linked() { return world.entityFromHandle(sneaker->sneakLink) == link && sneaker->isConcealed(); }
    bool spotted() {
        return std::any_of(handler.calls.begin(), handler.calls.end(),
                           [](const std::string& c) { return c.find("spotted") != std::string::npos; });
    }
    world_test::RecordingHandler handler;
};

// Tests run 1 ms after creation, then every 5000 ms; a revealed sneaker is
// told and its link is gone; sneaking again makes a new link due 1 ms later.
TEST_F(SneakClockTest, TestsOnItsClockAndEndsWhenRevealed) {
    const uint64_t created = link->nextGameThink - 1;
    EXPECT_EQ(link->nextGameThink, world.gameMs + 1);
    tickAt(created + 1);
    EXPECT_EQ(link->nextGameThink, created + 1 + Sneak::testInterval);
    sneakerAt(1.0f);  // would be noticed now, but the next test is not due
    tickAt(created + Sneak::testInterval);
    EXPECT_TRUE(linked());
    tickAt(created + 1 + Sneak::testInterval);
    EXPECT_TRUE(spotted());
    EXPECT_FALSE(sneaker->isConcealed());
    sneaker->setSneaking(true);
    Entity* again = world.entityFromHandle(sneaker->sneakLink);
    ASSERT_NE(again, world.nullEntity);
    EXPECT_EQ(again->nextGameThink, world.gameMs + 1);
}

// After a load the next test is due at once; a link whose sneaker is gone
// ends at its next test.
TEST_F(SneakClockTest, LoadRearmsAndAStaleLinkEnds) {
    link->nextGameThink = world.gameMs + 40000;
    link->postLoad();
    EXPECT_EQ(link->nextGameThink, world.gameMs + 1);
    const EntityHandle self = link->selfHandle;
    sneaker->destroy();
    tickAt(world.gameMs + 1);
    EntityHandle h = self;
    EXPECT_EQ(world.entityFromHandle(h), world.nullEntity);
}

}  // namespace
