// The Physics entity: flags, integration, sweeps against map objects, the
// contact responses, its end, and a flight carried through a saved record.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "ai_test_kit.h"
#include "model/entity/ai/physics.h"
#include "model/entity/entity_registry.h"
#include "model/entity/estream.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"

using namespace ai_test;

namespace {

// A mover that keeps some of its speed at a contact.
class BouncyEntity : public TestEntity {
public:
    // Both arguments are ignored, so a contact on any face gives back the same share of the speed.
    float bounceFactor(int32_t, int32_t) override { return bounce; }
    // At 1.0 a head-on contact only changes the sign: 4.0 into a wall comes back out as -4.0.
    float bounce = 1.0f;
};

// Most tests here either step time through tick() or set world.tickTime and call think()
// themselves. The second way gives an exact dt, since a think covers the time since lastTime.
class PhysicsTest : public MapWorldTest {
protected:
    // A Physics entity throwing e with the velocity (knock-back flags unless
    // given), made at the World's tick time.
    Physics* launch(Entity& e, const Vec3& v, int32_t collide = 1, int32_t gravity = 1, int32_t stop = 0) {
        // The order of time matters to callers: setMotionFlags stamps lastTime and the next think
        // from world.tickTime, so the tick time has to be right before launch is called.
        Physics* p = Physics::create();
        EXPECT_NE(p, nullptr);
        p->setLinkedHandle(e.selfHandle);
        p->setMotion(v, Vec3(), 0.0f, Vec3(), 0, 0);
        p->setMotionFlags(collide, gravity, stop, 1, 1, 1);
        return p;
    }
    // Ticks until the handle goes stale (at most the count); the ticks run.
    int32_t runUntilGone(EntityHandle h, int32_t most) {
        // Returns the number of ticks run. A result equal to the limit does not tell whether the
        // entity ended on the last tick or is still there.
        int32_t n = 0;
        while (alive(h) && n < most) {
            tick();
            ++n;
        }
        return n;
    }
};

TEST_F(PhysicsTest, MotionFlagsTakeEachArgumentsLowestBitAndKeepTheHighBits) {
    struct Case {
        int32_t args[6];
        uint8_t before, after;
    };
    // The bits are collide 1, gravity 2, stop 4, fifth argument 8 and sixth 16, so launch's
    // defaults give 1 + 2 + 8 + 16 = 27. The top three bits (0xE0) come through unchanged, while
    // the low five are replaced, not merged: 0x1F becomes 0.
    const Case cases[] = {
        {{1, 1, 0, 1, 1, 1}, 0x00, 27},
        {{1, 1, 0, 1, 1, 1}, 0xE0, 0xE0 | 27},
        {{3, 2, 5, 0, 0, 1}, 0xFF, 0xE0 | 1 | 4 | 16},  // 2 has no lowest bit
        {{0, 0, 0, 1, 0, 0}, 0x1F, 0},                   // the fourth argument is ignored
    };
    Physics* p = Physics::create();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->motionFlags, 0);
    // A time other than 0 shows that setting the flags also restarts the clock: lastTime becomes
    // 2.0 and the next think comes 0.07 later.
    world.tickTime = 2.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.before));
        p->motionFlags = c.before;
        p->setMotionFlags(c.args[0], c.args[1], c.args[2], c.args[3], c.args[4], c.args[5]);
        EXPECT_EQ(p->motionFlags, c.after);
        EXPECT_EQ(p->lastTime, 2.0f);
        EXPECT_EQ(p->nextEngineThink, 2.0f + 0.07f);
    }
}

TEST_F(PhysicsTest, OneThinkFromRestFallsWithTheNewVelocity) {
    TestEntity* e = placeMover({1.0f, 10.0f, 1.0f}, 4, 8, 4);
    world.tickTime = 0.0f;
    Physics* p = launch(*e, Vec3());
    world.tickTime = 0.07f;
    p->think();
    // The velocity is updated first and the position then moves by the new value. With the old
    // velocity of 0 the entity would not have moved in this step, and a think that moves nothing
    // ends the flight.
    const float vy = -9.8f * 0.07f;
    EXPECT_EQ(p->velocity.y, vy);
    EXPECT_FLOAT_EQ(vy, -0.686f);
    EXPECT_EQ(e->position.y, 10.0f + vy * 0.07f);
    EXPECT_FLOAT_EQ(vy * 0.07f, -0.04802f);
    EXPECT_EQ(e->position.x, 1.0f);
    // Map units are quarters of a world unit and the fraction is cut: 9.95198 x 4 = 39.8 gives 39.
    EXPECT_EQ(e->bounds.y0, int32_t((10.0f + vy * 0.07f) * 4.0f));  // the footprint follows
    EXPECT_TRUE(alive(p->selfHandle));
    EXPECT_EQ(p->nextEngineThink, 0.07f + 0.07f);
}

TEST_F(PhysicsTest, LandsOnTheTopOfAnObjectAndEndsOnTheNextThink) {
    addBlock(world.map, MapBox{-16, 0, -16, 16, 4, 16});  // top at 1.0
    TestEntity* e = placeMover({0.25f, 3.0f, -0.5f}, 4, 8, 4);
    Physics* p = launch(*e, Vec3());
    // The loop runs on past the end of p, so it watches this copy of the handle.
    const EntityHandle h = p->selfHandle;
    float lastY = e->position.y;
    int32_t landedAt = -1, goneAt = -1;
    // The limit of 200 ticks only keeps a flight that never lands from hanging the test; the loop
    // normally leaves once the handle is stale.
    for (int32_t i = 0; i < 200 && goneAt < 0; ++i) {
        tick();
        if (!alive(h)) goneAt = i;
        if (landedAt < 0 && e->position.y == 1.0f) landedAt = i;
        // Until the landing the height may stay the same, on a tick without a think, but must not
        // rise.
        if (landedAt < 0) {
            EXPECT_LE(e->position.y, lastY);
        }
        lastY = e->position.y;
    }
    ASSERT_GE(landedAt, 0);
    EXPECT_EQ(e->position, (Vec3{0.25f, 1.0f, -0.5f}));
    EXPECT_EQ(e->bounds.y0, 4);
    // Thinks come every tick or every other: the next one after the landing
    // finds nothing moved.
    EXPECT_GT(goneAt, landedAt);
    EXPECT_LE(goneAt, landedAt + 2);

    // The contact itself: the top face, normal up.
    e->position = {0.25f, 1.5f, -0.5f};
    Physics::Hit hit;
    const Vec3 v{0.0f, -2.0f, 0.0f};
    // The feet are 0.5 above the top at speed 2, so they meet it at 0.5 / 2 = 0.25. The full step
    // of v x 0.5 would carry them down to 0.5, well inside the block.
    ASSERT_TRUE(Physics::sweep(*e, Physics::boxAt(*e, e->position), e->position, v, v * 0.5f, 0.5f, hit));
    EXPECT_EQ(hit.time, 0.25f);
    EXPECT_EQ(hit.normal, (Vec3{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(hit.contact, (Vec3{0.25f, 1.0f, -0.5f}));
}

TEST_F(PhysicsTest, StopOnHitStopsAtAWallWhereReflectionTurnsBack) {
    addBlock(world.map, MapBox{8, 0, -16, 12, 40, 16});  // wall face at x = 2.0
    struct Case {
        int32_t stop;
        float endX, endVx;
    };
    // Half width 0.5: contact at x = 1.5 after t = 0.5 / 4 = 0.125 of
    // dt = 0.5; left over (0.5 - 0.25) x 4 = 1.0 back out, or nothing.
    const Case cases[] = {{1, 1.5f, 0.0f}, {0, 0.5f, -4.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stop);
        // A new ball for each case, because the think moves it and the second case must start from
        // x = 1.0 again.
        auto* e = world_test::make<BouncyEntity>("ball");
        e->bounds = MapBox{0, 0, 0, 4, 4, 4};
        e->centreOffset = {-0.5f, 0.0f, -0.5f};
        e->position = {1.0f, 2.0f, 0.0f};
        e->updateMapBounds();
        world.tickTime = 10.0f;
        // Gravity is off so that y stays at exactly 2.0 and the whole vectors can be compared. The
        // launch at 10.0 and the think at 10.5 give dt = 0.5 without rounding.
        Physics* p = launch(*e, Vec3{4.0f, 0.0f, 0.0f}, 1, 0, c.stop);
        world.tickTime = 10.5f;
        p->think();
        EXPECT_EQ(e->position, (Vec3{c.endX, 2.0f, 0.0f}));
        EXPECT_EQ(p->velocity, (Vec3{c.endVx, 0.0f, 0.0f}));
        p->destroy();
        e->destroy();
    }
}

TEST_F(PhysicsTest, TheEarliestEntryBeforeTheEndOfTheStepWins) {
    TestEntity* e = placeMover({0.5f, 0.0f, 0.5f}, 4, 4, 4);  // box 0..1 on x and z, 0..1 high
    // One step moves the box 1.0, taking its front face from x = 1.0 to 2.0. A wall at 1.25 is met
    // after 0.25 / 2 = 0.125; one at 2.0 is met just at dt, which no longer counts.
    const Vec3 v{2.0f, 0.0f, 0.0f};
    const float dt = 0.5f;
    struct Case {
        const char* name;
        std::vector<MapBox> walls;  // low x faces at 1.25 (t 0.125), 1.5 (t 0.25) or 2.0 (t = dt)
        bool hit;
        float time;
    };
    // The first two cases hold the same walls in opposite order, so the result cannot depend on
    // which object is looked at first. The last wall starts at z = 1.0, where the box's side ends:
    // shared faces are no hit.
    const Case cases[] = {
        {"near then far", {{5, 0, 0, 6, 4, 4}, {6, 0, 0, 7, 4, 4}}, true, 0.125f},
        {"far then near", {{6, 0, 0, 7, 4, 4}, {5, 0, 0, 6, 4, 4}}, true, 0.125f},
        {"one further", {{6, 0, 0, 7, 4, 4}}, true, 0.25f},
        {"at dt only", {{8, 0, 0, 9, 4, 4}}, false, 0.0f},
        {"beside the path", {{5, 0, 4, 6, 4, 8}}, false, 0.0f},
    };
    int32_t lane = 0;
    for (const Case& c : cases) {
        // The walls of earlier cases stay in the map, and without separate lanes a later sweep
        // would run into them.
        SCOPED_TRACE(c.name);
        // Each case in its own lane along z, 16 units from the last.
        const int32_t dz = 16 * lane++;
        // dz is in map units, so it is scaled by 0.25 here: one lane is 4.0 world units wide.
        e->position.z = 0.5f + float(dz) * 0.25f;
        e->updateMapBounds();
        for (MapBox w : c.walls) {
            w.z0 += dz;
            w.z1 += dz;
            addBlock(world.map, w);
        }
        Physics::Hit hit;
        const bool found = Physics::sweep(*e, Physics::boxAt(*e, e->position), e->position, v, v * dt, dt, hit);
        ASSERT_EQ(found, c.hit);
        if (!found) continue;
        EXPECT_EQ(hit.time, c.time);
        EXPECT_EQ(hit.normal, (Vec3{-1.0f, 0.0f, 0.0f}));
        // The contact is where the entity's own position is at that moment, not the point where
        // the surfaces touch: 0.5 + 2.0 x 0.125 = 0.75, while the front face is at 1.25.
        EXPECT_EQ(hit.contact.x, 0.5f + 2.0f * c.time);
    }
}

TEST_F(PhysicsTest, BoxHitTakesTheFaceInOrderAndRefusesLaterThanTheBest) {
    // The position p is the middle of this box's bottom, 0.5 from each side face and 2.0 below the
    // top. The contacts below are p carried along to the moment of entry.
    const Physics::Box a{{0.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 1.0f}, 0.5f, 0.5f};
    const Vec3 p{0.5f, 0.0f, 0.5f};
    const Physics::Box b{{2.0f, -1.0f, -1.0f}, {3.0f, 3.0f, 2.0f}};
    Physics::Hit hit;
    // Enters the low-x face at t = 0.5.
    ASSERT_TRUE(Physics::boxHit(a, p, {2.0f, 0.0f, 0.0f}, b, 1.0f, hit));
    EXPECT_EQ(hit.time, 0.5f);
    EXPECT_EQ(hit.contact, (Vec3{1.5f, 0.0f, 0.5f}));
    // The same entry at 0.5 is refused because the limit is now 0.25.
    EXPECT_FALSE(Physics::boxHit(a, p, {2.0f, 0.0f, 0.0f}, b, 0.25f, hit));
    // Moving -z: the high-z face, the box's depth in front of it.
    const Physics::Box behind{{-1.0f, -1.0f, -3.0f}, {2.0f, 3.0f, -1.0f}};
    // The low-z face travels from 0.0 to -1.0 at speed 2, which takes 0.5. In that time p.z goes
    // from 0.5 to -0.5.
    ASSERT_TRUE(Physics::boxHit(a, p, {0.0f, 0.0f, -2.0f}, behind, 1.0f, hit));
    EXPECT_EQ(hit.normal, (Vec3{0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(hit.contact, (Vec3{0.5f, 0.0f, -0.5f}));
    // Moving up into a ceiling: the head stops at its bottom.
    const Physics::Box ceiling{{-1.0f, 3.0f, -1.0f}, {2.0f, 4.0f, 2.0f}};
    // The head at 2.0 has 1.0 to go to the ceiling at 3.0. The contact still gives the feet, so y
    // is 3.0 less the height of 2.0.
    ASSERT_TRUE(Physics::boxHit(a, p, {0.0f, 2.0f, 0.0f}, ceiling, 1.0f, hit));
    EXPECT_EQ(hit.normal, (Vec3{0.0f, -1.0f, 0.0f}));
    EXPECT_EQ(hit.contact.y, 1.0f);
    // Moving away, or only grazing a face, never enters.
    EXPECT_FALSE(Physics::boxHit(a, p, {-2.0f, 0.0f, 0.0f}, b, 1.0f, hit));
    // This box begins at y = 2.0, exactly where the moving box ends, so they share a plane but no
    // volume.
    const Physics::Box touching{{2.0f, 2.0f, -1.0f}, {3.0f, 3.0f, 2.0f}};
    EXPECT_FALSE(Physics::boxHit(a, p, {2.0f, 0.0f, 0.0f}, touching, 1.0f, hit));
}

TEST_F(PhysicsTest, TheSweptBoxIsWidenedInMapUnits) {
    struct Case {
        Physics::Box a;
        Vec3 d;
        MapBox expected;
    };
    // The box is stretched along the move, turned into quarter units and cut, then widened by 1 at
    // the low side and 2 at the high side. In the first case x runs from 0.5 to 1.5 + 1.0 = 2.5,
    // which is 2 to 10, and becomes 1 to 12.
    const Case cases[] = {
        {{{0.5f, 1.0f, 0.25f}, {1.5f, 3.0f, 0.75f}}, {1.0f, -0.5f, 0.0f}, {1, 1, 0, 12, 14, 5}},
        // Truncation toward zero below 0: -2.4 gives -2, then -3.
        {{{-0.6f, 0.0f, -1.1f}, {0.4f, 1.0f, -0.1f}}, {0.0f, 0.0f, 0.0f}, {-3, -1, -5, 3, 6, 2}},
    };
    for (const Case& c : cases) EXPECT_EQ(Physics::sweptBox(c.a, c.d), c.expected);
}

TEST_F(PhysicsTest, EndsWhenNothingMovesOrTheEntityIsGone) {
    // dt = 0: two thinks in one tick move nothing.
    TestEntity* e = placeMover({0.0f, 5.0f, 0.0f}, 4, 8, 4);
    world.tickTime = 3.0f;
    // Launched and run at the same time 3.0, so even a speed of 1.0 covers no distance, and that
    // alone ends the flight.
    Physics* still = launch(*e, Vec3{1.0f, 0.0f, 0.0f});
    still->think();
    EXPECT_FALSE(alive(still->selfHandle));
    EXPECT_EQ(e->position, (Vec3{0.0f, 5.0f, 0.0f}));

    // A stale attached handle.
    TestEntity* doomed = placeMover({0.0f, 5.0f, 4.0f}, 4, 8, 4);
    Physics* orphan = launch(*doomed, Vec3{1.0f, 0.0f, 0.0f});
    doomed->destroy();
    // Time moves on here so that dt is not 0; otherwise the entity would end for lack of movement
    // and the stale handle would prove nothing.
    world.tickTime = 3.07f;
    orphan->think();
    EXPECT_FALSE(alive(orphan->selfHandle));
}

TEST_F(PhysicsTest, WithoutFlagsItNeverMovesAndNeverEnds) {
    TestEntity* e = placeMover({0.0f, 5.0f, 0.0f}, 4, 8, 4);
    Physics* p = Physics::create();
    p->setLinkedHandle(e->selfHandle);
    // setMotionFlags is left out on purpose: the flags keep the 0 they were created with, and a
    // stored velocity alone must neither move the entity nor end the flight.
    p->setMotion(Vec3{3.0f, 1.0f, 0.0f}, Vec3(), 0.0f, Vec3(), 0, 0);
    const EntityHandle h = p->selfHandle;
    for (int i = 0; i < 30; ++i) tick();
    EXPECT_TRUE(alive(h));
    EXPECT_EQ(e->position, (Vec3{0.0f, 5.0f, 0.0f}));
}

// The records of the entities in the first slots, written through the
// keyed stream in slot order.
std::string writeRecords(World& w, int32_t slots) {
    // The stream adopts the file and owns it from here on, so nothing deletes it. The text has to
    // be copied out while the stream still lives.
    auto* file = new StringFile;
    BOStream out(file, Stream::Attach::adopt);
    for (int32_t i = 1; i <= slots; ++i) {
        EntityHandle h = w.handleOf(uint16_t(i));
        EXPECT_TRUE(EntityStream::writeBinary(*w.entityFromHandle(h), out, false));
    }
    // The length is passed along because the records are binary and may hold zero bytes, at which
    // a plain C string would end.
    return std::string(file->str().c_str(), file->str().length());
}

// A stream over the bytes, which must outlive it.
BIStream inputOf(const std::string& bytes) {
    auto* file = new RamFile;
    file->open(bytes.data(), int32_t(bytes.size()));
    return BIStream(file, Stream::Attach::adopt);
}

TEST_F(PhysicsTest, AFlightReadIntoAFreshWorldLandsWhereItWouldHave) {
    const MapBox floor{-16, 0, -16, 16, 4, 16};
    addBlock(world.map, floor);
    TestEntity* e = placeMover({0.5f, 6.0f, 0.0f}, 4, 8, 4);
    Physics* p = launch(*e, Vec3{0.0f, 2.0f, 0.0f});
    // The slots matter twice: writeRecords takes slots 1 and 2, and the reading below expects the
    // mover's record before that of the Physics entity.
    ASSERT_EQ(e->selfHandle.index, 1);
    ASSERT_EQ(p->selfHandle.index, 2);
    for (int i = 0; i < 4; ++i) tick();
    ASSERT_TRUE(alive(p->selfHandle));
    ASSERT_GT(e->position.y, 1.0f);
    // Records, tick and time are taken at the same moment, before the original flies on, so that
    // the fresh world can resume from exactly here.
    const std::string saved = writeRecords(world, 2);
    const int32_t savedTick = world.tick;
    const float savedTime = world.tickTime;

    // The same flight without the save.
    runUntilGone(p->selfHandle, 200);
    const Vec3 landed = e->position;
    ASSERT_EQ(landed.y, 1.0f);

    world_test::WorldKit fresh;
    World& w = *fresh.world;
    ASSERT_TRUE(w.map.create(MapBox{-512, 0, -512, 512, 256, 512}));
    addBlock(w.map, floor);
    // The record holds absolute times. With a clock starting elsewhere, the first step after
    // loading would have a different length and the landing could differ.
    w.tick = savedTick;
    w.tickTime = savedTime;
    auto* mover = new TestEntity();
    auto* physics = static_cast<Physics*>(Physics::classType.create(false));
    BIStream in = inputOf(saved);
    // The mover goes in first to get the same slot as before; the saved attached handle must find
    // it there, as checked below.
    for (Entity* loaded : {static_cast<Entity*>(mover), static_cast<Entity*>(physics)}) {
        ASSERT_TRUE(w.addEntity(loaded));
        loaded->reset();
        ASSERT_TRUE(EntityStream::readBinary(*loaded, in, false));
    }
    // The mover's box size comes from its sprite, which a plain entity lacks.
    mover->bounds = MapBox{0, 0, 0, 4, 8, 4};
    mover->updateMapBounds();
    mover->postLoad();
    physics->postLoad();
    EXPECT_EQ(physics->motionFlags, 27);
    EXPECT_EQ(physics->nextEngineThink, savedTime + 0.07f);
    world_test::ScriptedClient freshClient;
    freshClient.singleStep = 1;
    EXPECT_EQ(physics->attached, mover->selfHandle);
    const EntityHandle h = physics->selfHandle;
    auto flying = [&] {
        // Asks the fresh world, where a stale handle yields the null entity.
        EntityHandle copy = h;
        return w.entityFromHandle(copy) != w.nullEntity;
    };
    for (int i = 0; i < 200 && flying(); ++i) {
        // 70 ms of real time is one tick of 0.07.
        world_test::FixedClocks::realMs += 70;
        w.frame(world_test::FixedClocks::realMs, &freshClient, nullptr);
    }
    EXPECT_FALSE(flying());
    // An exact comparison: the record must carry the flight without rounding.
    EXPECT_EQ(mover->position, landed);
}

TEST_F(PhysicsTest, WritingLeavesTheFlightAsItWasAndDamagedVectorsReadStill) {
    TestEntity* e = placeMover({0.0f, 5.0f, 0.0f}, 4, 8, 4);
    Physics* p = launch(*e, Vec3{1.0f, 2.0f, 3.0f});
    p->acceleration = {0.0f, 0.5f, 0.0f};
    (void)writeRecords(world, 2);
    EXPECT_EQ(p->velocity, (Vec3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(p->motionFlags, 27);

    // A damaged vector is read as zero as a whole, and the fields next to it keep their values, as
    // the acceleration shows.
    p->velocity = {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f};
    const std::string saved = writeRecords(world, 2);
    auto* copy = static_cast<Physics*>(Physics::classType.create(false));
    copy->reset();
    BIStream in = inputOf(saved);
    // The stream has no way here to skip a record, so the mover's is read back into the mover to
    // reach the second one.
    ASSERT_TRUE(EntityStream::readBinary(*e, in, false));
    ASSERT_TRUE(EntityStream::readBinary(*copy, in, false));
    EXPECT_EQ(copy->velocity, Vec3());
    EXPECT_EQ(copy->acceleration, (Vec3{0.0f, 0.5f, 0.0f}));
    // The copy was never added to a world, so it is deleted directly instead of destroyed.
    delete copy;
}

TEST(PhysicsRegistry, TheRegistrySlotMakesPhysics) {
    EntityRegistry& r = entityRegistry();
    // The position in the registry is fixed by this test, not just the presence of the name; the
    // next line relies on it as an index.
    ASSERT_EQ(r.findTypeIndex(String("Physics")), 2);
    Entity* made = r.classTypes[2]->create(false);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->className, String("Physics"));
    EXPECT_EQ(&made->getClassType(), &Physics::classType);
    EXPECT_EQ(Physics::classType.flags(), 0);
    delete made;
}

}  // namespace
