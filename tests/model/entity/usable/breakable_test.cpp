// Breakables shot to pieces and radiation areas dosing actors, on a floor
// with real actors.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/model/entity/estream_test_util.h"
#include "tests/model/entity/usable/fixture_clock.h"
#include "tests/model/entity/usable/usable_kit.h"
#include "model/core/messages.h"
#include "tests/model/entity/actor/actor_motion_kit.h"
#include "model/entity/usable/breakable.h"
#include "model/world/world-utils.h"
#include "morvane/map/tile.h"
#include "model/script/trigger_condition.h"
#include "support/warning_capture.h"

namespace {

// Damages Breakable entities with combat messages and follows what changes when their hit points
// reach 0: pose, bounds, search flag, log and trigger answers. The last test turns to Radiation,
// which works by itself from world ticks, so it moves the clock instead of calling the area. The
// actor fixture beneath supplies the world and the actors; crate() and hit() supply the targets
// and blows.
class BreakableTest : public actor_motion::ActorMotionTest {
protected:
    void SetUp() override {
        ActorMotionTest::SetUp();
        // The two sequences serve the two states: "default" for a whole crate, "Death" for the one
        // shown once it breaks. The file must exist before crate() calls setSprite.
        data.write("crate.spr", actor_motion::actorSpriteBytes({{"default", {0, -4}}, {"Death", {0, 1, 2}}}, 4, 6, 4));
    }
    // Current hit points live in condition and the maximum in attributes, so crate(5, 10) starts
    // at half. The bounds are updated once position and sprite are set. The sprite check is an
    // EXPECT because a fatal assertion can't be used in a function that returns a value.
    Breakable* crate(int32_t hitPoints, int32_t maxHitPoints) {
        auto* b = usable_test::made<Breakable>("Breakable");
        b->position = Vec3(3.0f, 1.0f, 3.0f);
        EXPECT_TRUE(b->setSprite(String("crate.spr")));
        b->updateMapBounds();
        b->condition.hitPoints = hitPoints;
        b->attributes.derived[Derived::maxHitPoints] = maxHitPoints;
        return b;
    }
    static CombatMessage hit(int32_t amount) {
        CombatMessage m;
        m.amount = amount;
        return m;
    }
};

TEST_F(BreakableTest, ResetAndStreamDefaults) {
    auto* b = usable_test::made<Breakable>("Breakable");
    EXPECT_STREQ(b->itemType.c_str(), "Object");
    EXPECT_EQ(b->attributes.traits[Traits::race], gameData.getRaceIndex(String("Object")));
    EXPECT_STREQ(b->ammoVariant().c_str(), "None");
    b->minDamage = 3;
    b->maxDamage = 8;
    b->radius = 2.5f;
    b->baseDamage = "fire";
    b->condition.hitPoints = 12;
    auto* copy = usable_test::made<Breakable>("Breakable");
    ASSERT_TRUE(usable_test::readRecord(*copy, usable_test::recordOf(*b)));
    EXPECT_EQ(copy->damageMin(EntityHandle()), 3);
    EXPECT_EQ(copy->damageMax(EntityHandle()), 8);
    // The mean of 3 and 8 is 5.5 and comes out as the whole number 5.
    EXPECT_EQ(copy->averageDamage(), 5);
    EXPECT_EQ(copy->blastRadius(), 2.5f);
    EXPECT_STREQ(copy->damageType().c_str(), "fire");
    EXPECT_EQ(copy->status().hitPoints, 12);

    // A radius that is not a number reads as the reset value, below 0 as 0.
    for (float bad : {std::numeric_limits<float>::infinity(), -4.0f}) {
        // A record with this single key. The copy held 2.5 from the read above, so the first pass
        // also shows that the old radius is replaced.
        ASSERT_TRUE(usable_test::readRecord(
            *copy, estream_test::record({estream_test::key("Damage Radius", KindFloat, estream_test::f32(bad))})));
        EXPECT_EQ(copy->radius, 0.0f);
    }
}

TEST_F(BreakableTest, BreaksOnceAtZeroHitPoints) {
    Breakable* b = crate(5, 10);
    // Taken from the crate that survives. The second crate is built in the same way at the same
    // place, so this is its footprint before it breaks.
    const MapBox before = b->bounds;
    CombatMessage first = hit(4);
    b->takeDamage(first);
    EXPECT_TRUE(b->isAlive());
    EXPECT_EQ(b->tileFlags & TILE_SEARCH_KIND_A, 0);

    Breakable* other = crate(5, 10);
    // The exact boundary: 5 - 5 = 0 breaks it, while 5 - 4 = 1 above left the first crate whole.
    CombatMessage exact = hit(5);
    other->takeDamage(exact);
    EXPECT_FALSE(other->isAlive());
    EXPECT_STREQ(other->sequenceName.c_str(), "Death");
    EXPECT_EQ(other->bounds.y1, other->bounds.y0);  // flat
    EXPECT_EQ(other->bounds.x1 - other->bounds.x0, before.x1 - before.x0);
    // The offset is minus an eighth of the footprint on each axis; a width of 4 would give -0.5.
    EXPECT_EQ(other->centreOffset.x, -float(before.x1 - before.x0) * 0.125f);
    EXPECT_EQ(other->centreOffset.z, -float(before.z1 - before.z0) * 0.125f);
    EXPECT_EQ(other->tileFlags & TILE_SEARCH_KIND_A, TILE_SEARCH_KIND_A);  // searches pass it
    CombatMessage more = hit(5);
    other->takeDamage(more);
    // A further hit is ignored, so the count stays at 0 and does not fall to -5.
    EXPECT_EQ(other->condition.hitPoints, 0);
}

// Every hit, the breaking one too, goes to the combat log; a hit on what is
// already broken does not.
TEST_F(BreakableTest, HitsArePosted) {
    world_test::RecordingHandler handler;
    world.handler = &handler;
    Breakable* b = crate(5, 10);
    // Counts the log calls since the last use, then clears the list, so each answer covers one
    // hit. rfind with position 0 tests for a prefix only.
    auto logged = [&] {
        size_t n = 0;
        for (const std::string& c : handler.calls)
            if (c.rfind("logMessage ", 0) == 0 || c.rfind("logEntityMessage ", 0) == 0) ++n;
        handler.calls.clear();
        return n;
    };
    // 5 - 2 = 3 leaves it standing and 3 - 3 = 0 breaks it, so the breaking hit is the second
    // pass.
    for (int32_t amount : {2, 3}) {
        SCOPED_TRACE(amount);
        CombatMessage m = hit(amount);
        b->takeDamage(m);
        EXPECT_GT(logged(), 0u);
    }
    ASSERT_FALSE(b->isAlive());
    CombatMessage after = hit(1);
    b->takeDamage(after);
    EXPECT_EQ(logged(), 0u);
    // The handler is a local object; the world must let go of it before it is destroyed.
    world.handler = nullptr;
}

TEST_F(BreakableTest, TriggerQuantities) {
    Breakable* b = crate(30, 40);
    // A crate at (3, 1, 3) lies inside here and outside elsewhere. anywhere has no box set, and
    // its name is enough to match.
    Zone anywhere, elsewhere, here;
    anywhere.name = "Anywhere";
    elsewhere.name = "Elsewhere";
    elsewhere.boxMin = Vec3(100.0f, 0.0f, 100.0f);
    elsewhere.boxMax = Vec3(101.0f, 1.0f, 101.0f);
    here.name = "Here";
    here.boxMin = Vec3(-10.0f, -10.0f, -10.0f);
    here.boxMax = Vec3(10.0f, 10.0f, 10.0f);
    // hitPoints is answered as a percentage of the maximum, 30 of 40 being 75. An entity outside
    // the zone gives 0 for any quantity asked here.
    struct Case {
        const char* type;
        const char* quantity;
        const Zone* zone;
        int32_t answer;
    } cases[] = {
        {"Attribute", "hitPoints", &anywhere, 75}, {"Attribute", "hitPoints", &elsewhere, 0},
        {"Attribute", "hitPoints", &here, 75},     {"Attribute", "bandageLevel", &anywhere, 0},
        {"Alive", "", &anywhere, 1},               {"Alive", "", &elsewhere, 0},
        {"Deaths", "", &anywhere, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.quantity);
        EXPECT_EQ(b->getQuantity(QuantityType{String(c.type), String(c.quantity)}, *c.zone), c.answer);
    }
    // With a maximum of 0 there is no percentage to work out, and the answer is 0 although 30 hit
    // points remain.
    b->attributes.derived[Derived::maxHitPoints] = 0;
    EXPECT_EQ(b->getQuantity(QuantityType{String("Attribute"), String("hitPoints")}, anywhere), 0);
    CombatMessage kill = hit(100);
    b->takeDamage(kill);
    EXPECT_EQ(b->getQuantity(QuantityType{String("Deaths"), String()}, anywhere), 1);
    EXPECT_EQ(b->getQuantity(QuantityType{String("Alive"), String()}, anywhere), 0);

    // Created only now, so it catches the warning of this one query. An unknown type answers 0
    // instead of failing.
    WarningCapture warnings;
    EXPECT_EQ(b->getQuantity(QuantityType{String("Kills"), String()}, anywhere), 0);
    EXPECT_TRUE(warnings.saw("Unknown quantity type Kills"));
}

// An entity that counts its doses.
struct DoseCounter : Entity {
    int32_t doses = 0;
    // It counts as living, so being no Actor is what keeps it from being dosed.
    bool isAlive() override { return true; }
    void addRadiation(float) override { ++doses; }
};

TEST_F(BreakableTest, RadiationDosesLivingActorsEveryTenSeconds) {
    auto* area = usable_test::made<Radiation>("Radiation");
    EXPECT_EQ(area->radius, 10.0f);
    EXPECT_EQ(area->level, 1.0f);
    EXPECT_EQ(area->tileFlags & 0x1, 0x1);
    area->radius = 3.0f;
    area->level = 60.0f;
    area->position = Vec3(0.0f, 1.0f, 0.0f);
    // A new area plans its first think 1 ms after its creation; the ticks below are all counted
    // from this moment.
    const uint64_t created = area->nextGameThink - 1;
    EXPECT_EQ(created, world.gameMs);

    // With the radius at 3, this actor at 2.9 is just inside and the one at 8 is outside. The dead
    // actor and the counter stand 1 from the centre, so distance can't be what spares them.
    Actor* rim = standingActor(2.9f, 0.0f);
    Actor* dead = standingActor(0.0f, 1.0f);
    dead->status_.hitPoints = 0;
    Actor* outside = standingActor(8.0f, 0.0f);
    auto* thing = new DoseCounter();
    ASSERT_TRUE(world.addEntity(thing));
    thing->reset();
    thing->position = Vec3(-1.0f, 1.0f, 0.0f);
    thing->updateMapBounds();

    fixture_clock::tickAt(world, created + 1);
    EXPECT_GT(rim->status_.radPoints, 0);
    EXPECT_EQ(dead->status_.radPoints, 0);
    EXPECT_EQ(outside->status_.radPoints, 0);
    EXPECT_EQ(thing->doses, 0);
    const int32_t once = rim->status_.radPoints;
    // One millisecond short of the second dose: the first came at created + 1, so the next is due
    // at created + 1 + doseInterval.
    fixture_clock::tickAt(world, created + Radiation::doseInterval);
    EXPECT_EQ(rim->status_.radPoints, once);
    fixture_clock::tickAt(world, created + 1 + Radiation::doseInterval);
    EXPECT_GT(rim->status_.radPoints, once);

    // Read without keys: the stream defaults, unlike a new area.
    auto* read = usable_test::made<Radiation>("Radiation");
    ASSERT_TRUE(usable_test::readRecord(*read, estream_test::record({})));
    // The stream defaults are 1 and 10, where a new area has radius 10 and level 1.
    EXPECT_EQ(read->radius, 1.0f);
    EXPECT_EQ(read->level, 10.0f);
    // Cleared so that the time checked below can only come from postLoad, which plans the next
    // think 1 ms after the current game time.
    read->nextGameThink = 0;
    read->postLoad();
    EXPECT_EQ(read->nextGameThink, world.gameMs + 1);
}

}  // namespace
