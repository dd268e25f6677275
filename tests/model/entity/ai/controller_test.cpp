// The Controller with real actors: event sharing and the queue, target
// memory, member orders, the seven move types and the stream.
#include <gtest/gtest.h>

#include <cmath>

#include "brain_test_kit.h"
#include "tests/model/entity/estream_test_util.h"
#include "tests/model/entity/usable/usable_kit.h"
#include "model/entity/ai/game-event.h"
#include "model/entity/usable/waypoint.h"
#include "support/warning_capture.h"

namespace {

using brain_test::AIWorldTest;

// Shared ground for the Controller tests: `leader` is the raiders' Controller, so a test makes its
// group with member(raiders, ...) and the entities it reacts to with member(human, ...) or
// member(locals, ...).
class GroupTest : public AIWorldTest {
protected:
    // The base SetUp must run first: it puts the raiders in Controller mode, and controllerOf
    // reads the handle from that player. Stopping here on null keeps the tests from calling
    // through a null `leader`.
    void SetUp() override {
        AIWorldTest::SetUp();
        leader = controllerOf(raiders);
        ASSERT_NE(leader, nullptr);
    }
    // How many events each member's brain received, counted through the
    // brain's Highest Desire (a "seeTarget" leaves it above 0).
    static bool heard(Actor* a) { return brainOf(a)->highestDesire > 0.0f; }
    // Run this before posting. The desire level stays where an earlier event left it, so without
    // zeroing it heard() could answer for an old event.
    static void deafen(std::initializer_list<Actor*> actors) {
        for (Actor* a : actors) brainOf(a)->highestDesire = 0.0f;
    }
    // A null subject or other entity becomes an empty handle, so a test can post news that
    // concerns nobody else, such as "hearCombat" with no source.
    GameEvent event(const char* name, Actor* subject, Entity* other) {
        return GameEvent(name, subject ? subject->selfHandle : EntityHandle(),
                         other ? other->selfHandle : EntityHandle(), Vec3(), 1.0f);
    }

    Controller* leader = nullptr;
};

TEST_F(GroupTest, CommunicateChoosesWhoHears) {
    Actor* a = member(raiders, 0.0f);
    Actor* b = member(raiders, 10.0f);   // within 11 of the subject
    Actor* c = member(raiders, 30.0f);   // within 11 of the other entity
    Actor* d = member(raiders, -40.0f);  // far from both
    Actor* enemy = member(human, 38.0f);
    struct Case {
        const char* what;
        int32_t communicate;
        const char* name;
        bool a, b, c, d;
    };
    // At level 3 the distance to either entity counts: b is 10 from the subject, and c is 30 from
    // the subject but only 8 from the enemy at 38, so both hear. d at -40 is 40 and 78 away and
    // stays out. "overrideFlee" reaches all four even at level 0.
    const Case cases[] = {
        {"0: the subject only", 0, "seeTarget", true, false, false, false},
        {"3: within 11 units", 3, "seeTarget", true, true, true, false},
        {"10: everyone", 10, "seeTarget", true, true, true, true},
        {"overrideFlee reaches everyone", 0, "overrideFlee", true, true, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        leader->setCommunicate(k.communicate);
        // Each case starts with an empty queue and zeroed desires, so what is heard comes from
        // this post alone.
        leader->eventQueue.clear();
        deafen({a, b, c, d});
        leader->onAIEvent(event(k.name, a, enemy));
        EXPECT_EQ(heard(a), k.a);
        EXPECT_EQ(heard(b), k.b);
        EXPECT_EQ(heard(c), k.c);
        EXPECT_EQ(heard(d), k.d);
        // Delivery must leave the level as it was set, also for "overrideFlee", which goes to
        // everyone while the level is 0.
        EXPECT_EQ(leader->communicate(), k.communicate);
    }
    // A sleeping member hears only events about itself.
    leader->setCommunicate(10);
    // Level 10 would reach b, so its silence for the event about a comes from the sleep flag
    // alone. The same event with b as its subject still gets through.
    brainOf(b)->sleeping = 1;
    deafen({a, b});
    leader->onAIEvent(event("seeTarget", a, enemy));
    EXPECT_TRUE(heard(a));
    EXPECT_FALSE(heard(b));
    leader->onAIEvent(event("seeTarget", b, enemy));
    EXPECT_TRUE(heard(b));
}

// The level is held between 0 and 10 when it is set: 15 is stored as 10, -3 as 0, and 7 stays 7.
TEST_F(GroupTest, CommunicateIsClamped) {
    const std::pair<int32_t, int32_t> cases[] = {{15, 10}, {0, 0}, {-3, 0}, {7, 7}};
    for (auto [in, out] : cases) {
        leader->setCommunicate(in);
        EXPECT_EQ(leader->communicate(), out) << in;
    }
}

TEST_F(GroupTest, QueueKeepsThirtyEventsOfTheLastTwoMinutes) {
    Actor* a = member(raiders, 0.0f);
    // A fresh World's clock: the age test must not wrap.
    world.gameMs = 1;
    leader->onAIEvent(event("hearCombat", a, nullptr));
    EXPECT_EQ(leader->eventQueue.size(), 1u);
    // These thirty posts at times 2 to 31 follow the one at time 1, which makes 31. The limit of
    // thirty pushes out the oldest, so the front is now time 2.
    for (int i = 0; i < 30; ++i) {
        world.gameMs = 2 + uint64_t(i);
        leader->onAIEvent(event("hearCombat", a, nullptr));
    }
    ASSERT_EQ(leader->eventQueue.size(), 30u);
    EXPECT_EQ(leader->eventQueue.front().time, 2u);  // the first one went
    // 120000 ms later the old ones go at the next post.
    world.gameMs = 2 + 29 + 120001;
    // The clock stands at 120032 and the newest old event is from time 31, so it is 120001 ms old.
    // All thirty are past the limit and only this post is left.
    leader->onAIEvent(event("hearCombat", a, nullptr));
    EXPECT_EQ(leader->eventQueue.size(), 1u);
    // The same corpse twice and any trap are neither queued nor delivered.
    Actor* corpse = member(raiders, 2.0f);
    // Zero hit points make this member the dead body that the "seeCorpse" events below are about.
    corpse->status_.hitPoints = 0;
    leader->onAIEvent(event("seeCorpse", a, corpse));
    deafen({a});
    // A marker level: had either of the next two events been delivered, the brain's highest desire
    // would be expected to move off 0.25.
    brainOf(a)->highestDesire = 0.25f;
    leader->onAIEvent(event("seeCorpse", a, corpse));
    leader->onAIEvent(event("seeTrap", a, nullptr));
    // The two are the last "hearCombat" and the first "seeCorpse"; the repeated corpse and the
    // trap added nothing.
    EXPECT_EQ(leader->eventQueue.size(), 2u);
    EXPECT_FLOAT_EQ(brainOf(a)->highestDesire, 0.25f);
    // Listing by name; an unknown name lists the events of index -1.
    std::vector<GameEvent> listed;
    leader->eventsOfType(String("hearCombat"), listed);
    EXPECT_EQ(listed.size(), 1u);
    WarningCapture warnings;
    // `listed` still holds one event from the call before, so finding it empty afterwards also
    // shows that eventsOfType drops the list's old contents.
    leader->eventsOfType(String("seeUfo"), listed);
    EXPECT_TRUE(warnings.saw("Unknown event requested: seeUfo"));
    EXPECT_TRUE(listed.empty());
}

TEST_F(GroupTest, TargetMemoryWeights) {
    Actor* e = member(human, 5.0f);
    leader->rememberTarget(e->selfHandle, 5);
    // The second, lower value does not replace the first: the weight goes from 5 to 5.1, and the
    // rating is a tenth of it, 0.51.
    leader->rememberTarget(e->selfHandle, 3);
    EXPECT_FLOAT_EQ(leader->memberRating(e->selfHandle), 0.51f);
    Controller::TargetMemory m;
    struct Case {
        float weight, value, expected;
    };
    // A value below the weight nudges 5 up by 0.1 to 5.1, but leaves 9.5 and 9.95 where they are.
    // A value above it raises the weight, up to a cap of 10, so 12 over 8 gives 10.
    for (const Case& c : {Case{5, 3, 5.1f}, Case{9.5f, 3, 9.5f}, Case{8, 12, 10}, Case{9.95f, 9, 9.95f}}) {
        m.weight = c.weight;
        m.update(c.value, false);
        EXPECT_FLOAT_EQ(m.weight, c.expected) << c.weight << " " << c.value;
    }
    m.weight = 6;
    // With true the new value replaces the weight even when it is lower, so 6 becomes 2 instead of
    // 6.1.
    m.update(2, true);
    EXPECT_FLOAT_EQ(m.weight, 2);
}

// The memory works as a line: new records join at the back and trimming looks at the front. A
// front record of weight 10 is passed to the back instead of being dropped.
TEST_F(GroupTest, TargetMemoryTrimsToTen) {
    std::vector<Actor*> enemies;
    for (int i = 0; i < 12; ++i) enemies.push_back(member(human, 3.0f + float(i)));
    // Eleven records: the front (weight 1) goes.
    for (int i = 0; i < 11; ++i) leader->rememberTarget(enemies[size_t(i)]->selfHandle, i == 1 ? 10 : 1);
    ASSERT_EQ(leader->targetMemory.size(), 10u);
    // enemies[0] had weight 1 and was dropped, which leaves enemies[1], the one record of weight
    // 10, at the front for the next step.
    EXPECT_EQ(leader->targetMemory.front()->target, enemies[1]->selfHandle);
    // Weight 10 at the front moves to the back; the next one goes.
    leader->rememberTarget(enemies[11]->selfHandle, 1);
    ASSERT_EQ(leader->targetMemory.size(), 10u);
    // The newcomer made eleven again. enemies[1] went behind it, and enemies[2] with weight 1 was
    // dropped in its place.
    EXPECT_EQ(leader->targetMemory.back()->target, enemies[1]->selfHandle);
    // At most ten passes: eleven records of weight 10 stay eleven.
    leader->targetMemory.clear();
    for (int i = 0; i < 11; ++i) leader->rememberTarget(enemies[size_t(i)]->selfHandle, 10);
    // Each pass only turns the line by one here, since no record may be dropped. Without a limit
    // on the passes the trimming would never end, so the list may stay longer than ten.
    EXPECT_EQ(leader->targetMemory.size(), 11u);
}

TEST_F(GroupTest, CombatStartsWithFreshHostileNews) {
    Actor* a = member(raiders, 0.0f);
    Actor* e = member(human, 5.0f);
    leader->setAggression(10);
    leader->setMoveTypePriority(3);
    EXPECT_TRUE(leader->isCombatStarting());
    leader->onAIEvent(event("tookDamage", a, e));
    EXPECT_TRUE(leader->isCombatStarting());
    // The end of the window belongs to it: with aggression 10 and priority 3 the damage still
    // counts after exactly 25500 ms, and one millisecond later it no longer does.
    world.gameMs += 25500;
    EXPECT_TRUE(leader->isCombatStarting());
    world.gameMs += 1;
    EXPECT_FALSE(leader->isCombatStarting());
}

TEST_F(GroupTest, MemberTargetPrefersNearSeenAndLaterTies) {
    Actor* a = member(raiders, 0.0f);
    Actor* near1 = member(human, 0.0f, 6.0f);
    Actor* near2 = member(human, 0.0f, -6.0f);
    leader->rememberTarget(near1->selfHandle, 5);
    leader->rememberTarget(near2->selfHandle, 5);
    // Both enemies are 6 units away, in sight and of the same weight, so only the order of
    // remembering decides, and the later one wins.
    EXPECT_EQ(leader->memberTarget(a->selfHandle, true), near2->selfHandle);
    // Unseen counts 1000 more.
    wall(MapBox{-12, 0, -20, 12, 60, -16});
    // The wall is given in quarter units: it covers x -3 to 3 and z -5 to -4, between a at z 0 and
    // near2 at z -6. The cache is emptied so that a sight line stored before the wall went up
    // cannot answer for near2.
    world.sightCache = SightCache();
    EXPECT_EQ(leader->memberTarget(a->selfHandle, true), near1->selfHandle);
    // The memory is unchanged, yet with false as the second argument no target comes back.
    EXPECT_TRUE(leader->memberTarget(a->selfHandle, false).isNull());
}

TEST_F(GroupTest, PauseAtAWaypoint) {
    Actor* a = member(raiders, 0.0f);
    leader->setMoveType(String("PerimeterZone"));
    struct Case {
        int32_t mobility;
        float pause;
    };
    // On this move type the pause is twice what the mobility lacks to 10: mobility 5 gives (10 -
    // 5) * 2 = 10, and mobility 10 gives no pause at all.
    for (const Case& c : {Case{10, 0.0f}, Case{0, 20.0f}, Case{5, 10.0f}}) {
        leader->setMobility(c.mobility);
        EXPECT_FLOAT_EQ(leader->waypointPauseTime(a->selfHandle), c.pause) << c.mobility;
    }
    leader->setMoveType(String("Stationary"));
    // For a Stationary group the pause lies from 10 up to but not including 30. It is asked for
    // twenty times because one answer would say little about the range.
    for (int i = 0; i < 20; ++i) {
        const float p = leader->waypointPauseTime(a->selfHandle);
        EXPECT_GE(p, 10.0f);
        EXPECT_LT(p, 30.0f);
    }
}

TEST_F(GroupTest, NextDestinations) {
    Actor* a = member(raiders, 0.0f);
    Vec3 out;
    // Stationary: near its spot it stays.
    leader->setMoveType(String("Stationary"));
    EXPECT_EQ(leader->nextMoveDestination(a->selfHandle, out), 0.0f);
    EXPECT_EQ(out, a->position);
    a->setHomeSpot(Vec3(9.0f, 1.0f, 0.0f));
    // The home spot is now 9 units off, so the member is sent the whole way back with factor 1,
    // where it got 0 and its own position before.
    EXPECT_EQ(leader->nextMoveDestination(a->selfHandle, out), 1.0f);
    EXPECT_EQ(out, Vec3(9.0f, 1.0f, 0.0f));

    // A two-record route 12 units long: the member is sent along it.
    leader->setMoveType(String("PerimeterZone"));
    // This is a local copy, so shrinking its box leaves the World's "Anywhere" zone alone.
    Zone zone = world.findZone(String("Anywhere"));
    zone.boxMin = Vec3(-6.0f, 0.0f, -6.0f);
    zone.boxMax = Vec3(6.0f, 5.0f, 6.0f);
    leader->working = zone;
    struct Case {
        const char* what;
        int32_t mobility;
        Vec3 goal;
        float factor;
        float share;  // of the way to the goal
    };
    // Mobility 9 and 10 both give factor 1 and the full way; mobility 6 gives 0.6 and two thirds
    // of it. The last goal is 2.5 above the member, and then it is sent all the way although the
    // factor stays 0.6.
    const Case cases[] = {
        {"mobility 10", 10, Vec3(0.0f, 1.0f, 5.0f), 1.0f, 1.0f},
        {"mobility 9", 9, Vec3(0.0f, 1.0f, 5.0f), 1.0f, 1.0f},
        {"mobility 6 in the zone", 6, Vec3(0.0f, 1.0f, 5.0f), 0.6f, 2.0f / 3.0f},
        {"goal above", 6, Vec3(0.0f, 3.5f, 5.0f), 0.6f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        leader->setMobility(c.mobility);
        leader->waypoints.clear();
        leader->waypoints.push_back({Vec3(), c.goal, {0}, EntityHandle()});
        leader->waypoints.push_back({Vec3(), Vec3(0.0f, 1.0f, -5.0f), {0}, EntityHandle()});
        a->setWaypointIndex(0);
        // Index and home spot are set by hand to match the first record, because the route was
        // written straight into the list and no route call has assigned them.
        a->setHomeSpot(c.goal);
        const float factor = leader->nextMoveDestination(a->selfHandle, out);
        EXPECT_NEAR(factor, c.factor, 1e-6f);
        // The way is measured from the edge of the footprint that faces the goal, not from the
        // centre. With the goal 5 away and a footprint radius r, v is 5 - r long.
        const Vec3 v = c.goal - (a->position - (a->position - c.goal).normalized() * footprintRadius(*a));
        if (c.share == 1.0f) {
            EXPECT_EQ(out, c.goal);
        } else {
            // The shortened way starts at the centre again: two thirds of 5 - r from the member's
            // position, toward the goal.
            const Vec3 expected = a->position + v.normalized() * (v.length() * c.share);
            EXPECT_NEAR(out.x, expected.x, 1e-5f);
            EXPECT_NEAR(out.z, expected.z, 1e-5f);
        }
    }
}

TEST_F(GroupTest, FleeingAndMayMoveTo) {
    Actor* a = member(raiders, 0.0f);
    Actor* e = member(human, 5.0f);
    Vec3 out;
    leader->rememberTarget(e->selfHandle, 5);
    Zone zone = world.findZone(String("Anywhere"));
    zone.boxMin = Vec3(-50.0f, 0.0f, -50.0f);
    zone.boxMax = Vec3(50.0f, 10.0f, 50.0f);
    leader->working = zone;
    EXPECT_EQ(leader->fleeDestination(a->selfHandle, out), 1.0f);
    // The enemy stands at x 5, so away from it is toward negative x, and the limit of 20 units
    // ends the flight at -20, well inside the zone.
    EXPECT_NEAR(out.x, -20.0f, 1e-5f);  // away from the enemy, at most 20
    e->position = Vec3(270.0f, 1.0f, 0.0f);
    e->updateMapBounds();
    // The enemy is 270 away and 270 * 270 = 72900, above 70000, so there is nothing near enough to
    // flee from and the answer is 0.
    EXPECT_EQ(leader->fleeDestination(a->selfHandle, out), 0.0f);  // |W|^2 > 70000

    const MapBoundsRect& r = world.map.boundsRect;
    // The lower edge of the map bounds, -128, is part of the map and the upper edge, 128, is not.
    EXPECT_TRUE(leader->memberMayMoveTo(a->selfHandle, Vec3(r.x0, 1.0f, 0.0f)));
    EXPECT_FALSE(leader->memberMayMoveTo(a->selfHandle, Vec3(r.x1, 1.0f, 0.0f)));
    leader->neverLeaveZone = 1;
    leader->working.name = "Camp";
    leader->working.inclusive = 0;
    // With `inclusive` 0 the zone is what lies outside the box: the origin is refused and x 60,
    // beyond the edge at 50, is allowed. With `inclusive` 1 the origin is allowed.
    EXPECT_FALSE(leader->memberMayMoveTo(a->selfHandle, Vec3(0.0f, 1.0f, 0.0f)));
    EXPECT_TRUE(leader->memberMayMoveTo(a->selfHandle, Vec3(60.0f, 1.0f, 0.0f)));
    leader->working.inclusive = 1;
    EXPECT_TRUE(leader->memberMayMoveTo(a->selfHandle, Vec3(0.0f, 1.0f, 0.0f)));
    leader->neverLeaveZone = 0;
    leader->setMoveType(String("Stationary"));
    leader->setMoveTypePriority(9);
    // At priority 9 a Stationary member is refused even the spot where it already stands; at
    // priority 0 the same spot is allowed.
    EXPECT_FALSE(leader->memberMayMoveTo(a->selfHandle, Vec3(0.0f, 1.0f, 0.0f)));
    leader->setMoveTypePriority(0);
    EXPECT_TRUE(leader->memberMayMoveTo(a->selfHandle, Vec3(0.0f, 1.0f, 0.0f)));
    a->itemType = "GunTurret02";  // a gun turret goes nowhere
    EXPECT_FALSE(leader->memberMayMoveTo(a->selfHandle, Vec3(0.0f, 1.0f, 0.0f)));
}

// Levels read from a file can be anything: no expression over them
// overflows (the sanitizer build would stop here).
TEST_F(GroupTest, ExtremeLevelsDoNotOverflow) {
    Actor* a = member(raiders, 0.0f);
    Actor* e = member(human, 5.0f);
    leader->setMoveType(String("PerimeterZone"));
    // The fields are written directly, as a file would fill them. Going through setCommunicate,
    // for one, would turn INT32_MAX into 10 and the extreme would never reach the code.
    leader->aggressionLevel = INT32_MAX;
    leader->priority = INT32_MIN;
    leader->mobilityLevel = INT32_MIN;
    leader->communicateLevel = INT32_MAX;
    brainOf(a)->highestDesire = 0.0f;
    leader->onAIEvent(event("tookDamage", a, e));
    EXPECT_GT(brainOf(a)->highestDesire, 0.0f);  // the radius reaches it
    EXPECT_TRUE(leader->isCombatStarting());
    // The pause is (10 - mobility) * 2, here about 4.29e9 seconds. That does not fit in 32 bits,
    // so the sum has to be done in a wider type.
    EXPECT_GT(leader->waypointPauseTime(a->selfHandle), 4.0e9f);
    Vec3 out;
    leader->nextMoveDestination(a->selfHandle, out);
    EXPECT_TRUE(std::isfinite(out.x));
    leader->priority = INT32_MAX;
    BaseAI::Demeanour d;
    d.name = "Attack";
    d.baseLevel = 0.1f;
    d.level = 0.9f;
    d.lower(0.1f, leader->selfHandle, 1.0f);
    // The huge priority does not make the drop huge: the level falls by 1.4 times 0.1, from 0.9 to
    // 0.76.
    EXPECT_FLOAT_EQ(d.level, 0.9f - 1.4f * 0.1f);
    BaseAI* b = brainOf(a);
    b->pathAttempts = INT32_MAX;
    b->countPathAttempt();
    // The counter stops at its largest value instead of wrapping to a negative one.
    EXPECT_EQ(b->pathAttempts, INT32_MAX);
}

class RouteTest : public GroupTest {};

TEST_F(RouteTest, WaypointsAreSortedAndChecked) {
    member(raiders, 0.0f);
    waypoint("route", 3, "0 3", 10.0f, 0.0f);
    waypoint("route", 0, "1", 0.0f, 0.0f);
    waypoint("route", 1, "abc 3 99999999999", 5.0f, 0.0f);
    WarningCapture warnings;
    leader->moveWaypoints(String("route"));
    ASSERT_EQ(leader->waypoints.size(), 3u);
    // The records are sorted by index, 0, 1, 3, whatever the order of tagging. The one tagged
    // first, at x 10, therefore ends up last, at place 2, which is why its index 3 is reported.
    EXPECT_EQ(leader->waypoints[2].position.x, 10.0f);
    EXPECT_TRUE(warnings.saw("Waypoint index: 3 should be: 2, in list: route"));
    EXPECT_TRUE(warnings.saw("Waypoint list route, node: 2 has an invalid next node"));
    EXPECT_TRUE(warnings.saw("Waypoint list route, node: 1 has an invalid next node"));
    // "abc" and the number too large for an int32_t are left out. The 3 parses and stays in the
    // list, although with three records it is reported as invalid.
    EXPECT_EQ(leader->waypoints[1].next, std::vector<int32_t>{3});  // bad tokens dropped

    struct Case {
        const char* what;
        const char* tag;
        const char* said;
    };
    auto* plain = usable_test::made<Entity>("Entity");
    plain->tagName = "crate";
    world.addTag(String("crate"), plain->selfHandle);
    waypoint("loose", 0, "", 3.0f, 3.0f, false);
    const Case cases[] = {{"nothing tagged", "nowhere", "Controller: 2, has no waypoints"},
                          {"not a waypoint", "crate", "Object tagged: crate, is not a bound waypoint."},
                          {"not placed", "loose", "Object tagged: loose, is not a bound waypoint."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        warnings.clear();
        leader->moveWaypoints(String(c.tag));
        EXPECT_TRUE(warnings.saw(c.said)) << warnings.text();
        // A failed call also removes the route that was there before: the three records from the
        // first part are gone after the first case.
        EXPECT_TRUE(leader->waypoints.empty());
    }
}

TEST_F(RouteTest, RouteEndResetsThenReturnsToTheNearest) {
    Actor* a = member(raiders, 0.0f);
    waypoint("route", 0, "1", 0.0f, 0.0f);
    waypoint("route", 1, "-1", 20.0f, 0.0f);
    leader->moveWaypoints(String("route"));
    // Walked to record 1, the end of the route.
    a->setWaypointIndex(1);
    // The next list of record 1 is -1, so there is nowhere to go on to. The call still answers
    // true, but the index becomes -1 and the home spot becomes the place where the member stands.
    EXPECT_TRUE(leader->advanceWaypoint(a->selfHandle));
    EXPECT_EQ(a->waypointIndex(), -1);
    EXPECT_FALSE(leader->findWaypoint(a->selfHandle));
    EXPECT_EQ(a->homeSpot(), a->position);
    a->position = Vec3(18.0f, 1.0f, 0.0f);
    a->updateMapBounds();
    EXPECT_TRUE(leader->advanceWaypoint(a->selfHandle));
    // From x 18 record 1 is 2 units away and record 0 is 18, so a member without an index joins
    // the route again at record 1.
    EXPECT_EQ(a->waypointIndex(), 1);
}

TEST_F(RouteTest, WaypointAnswersAndTheNearestCorpse) {
    Actor* a = member(raiders, 0.0f);
    WayPoint* w = waypoint("post", 0, "", 6.0f, 0.0f);
    w->action = "Look Around";
    w->repeatAction = 1;
    w->pauseTime = 4.0f;
    w->orientation.setRotationY(1.0f);
    leader->moveWaypoints(String("post"));
    a->setWaypointIndex(0);
    EXPECT_EQ(std::string(leader->waypointAction(a->selfHandle).c_str()), "Look Around");
    EXPECT_TRUE(leader->waypointRepeatsAction(a->selfHandle));
    EXPECT_FLOAT_EQ(leader->waypointPauseTime(a->selfHandle), 4.0f);
    Vec3 facing;
    // Until `useDirection` is set, the waypoint's turned orientation is ignored and the member
    // keeps its own facing.
    leader->facingFor(a->selfHandle, facing);
    EXPECT_EQ(facing, a->facing());
    w->useDirection = 1;
    leader->facingFor(a->selfHandle, facing);
    EXPECT_EQ(facing, w->facing());
    // Index 5 is past the end of a one-record route; the answers are then an empty action and no
    // repeat.
    a->setWaypointIndex(5);
    EXPECT_EQ(std::string(leader->waypointAction(a->selfHandle).c_str()), "");
    EXPECT_FALSE(leader->waypointRepeatsAction(a->selfHandle));

    // The nearest queued corpse; the first of equal distances.
    Actor* far = member(raiders, 9.0f);
    Actor* near = member(raiders, -3.0f);
    Actor* tie = member(raiders, 3.0f);
    for (Actor* c : {far, near, tie}) {
        c->status_.hitPoints = 0;
        leader->onAIEvent(GameEvent("seeCorpse", a->selfHandle, c->selfHandle, c->position, 1.0f));
    }
    // near and tie are both 3 units from a, and the event about near was queued first, so it wins;
    // far is 9 away.
    EXPECT_EQ(leader->nearestCorpseEvent(a->selfHandle, String()), near->selfHandle);
    EXPECT_TRUE(leader->nearestCorpseEvent(a->selfHandle, String("gold")).isNull());
}

TEST_F(RouteTest, RandomWaypoints) {
    Actor* a = member(raiders, 0.0f);
    waypoint("one", 0, "", 5.0f, 0.0f);
    leader->moveRandomWaypoints(String("one"));
    for (int i = 0; i < 5; ++i) {
        // With a single record the member is sent to the same one again and the call still
        // succeeds, so the rule against repeats must not search for another for ever.
        EXPECT_TRUE(leader->advanceWaypoint(a->selfHandle));
        EXPECT_EQ(a->waypointIndex(), 0);
    }
    waypoint("two", 0, "", 5.0f, 0.0f);
    waypoint("two", 1, "", -5.0f, 0.0f);
    leader->moveRandomWaypoints(String("two"));
    int32_t last = a->waypointIndex();
    for (int i = 0; i < 6; ++i) {
        leader->advanceWaypoint(a->selfHandle);
        // The record just reached is never picked again, so with two records the member goes back
        // and forth.
        EXPECT_NE(a->waypointIndex(), last);
        last = a->waypointIndex();
    }
}

TEST_F(RouteTest, PerimeterStationaryDeactivateAndUnknown) {
    Actor* a = member(raiders, 0.0f);
    Actor* b = member(raiders, 4.0f);
    Zone zone = world.findZone(String("Anywhere"));
    zone.boxMin = Vec3(-10.0f, 0.0f, -20.0f);
    zone.boxMax = Vec3(10.0f, 3.0f, 20.0f);
    leader->setWorkingZone(zone);
    leader->movePerimeterZone();
    ASSERT_EQ(leader->waypoints.size(), 8u);
    // The eight points are the box's corners and the middles of its sides, from the corner of
    // least x and greatest z around and back. They lie at the top of the box, y 3, and the last
    // one leads to the first.
    const float xz[8][2] = {{-10, 20}, {0, 20}, {10, 20}, {10, 0}, {10, -20}, {0, -20}, {-10, -20}, {-10, 0}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(leader->waypoints[size_t(i)].position, Vec3(xz[i][0], 3.0f, xz[i][1])) << i;
        EXPECT_EQ(leader->waypoints[size_t(i)].next, std::vector<int32_t>{(i + 1) % 8});
    }
    EXPECT_GE(a->waypointIndex(), 0);

    leader->moveStationary();
    ASSERT_EQ(leader->waypoints.size(), 2u);
    // Stationary makes one record for each member, in member order, at the place where it stands.
    // A next index of -1 keeps it from moving on.
    EXPECT_EQ(b->waypointIndex(), 1);
    EXPECT_EQ(leader->waypoints[1].position, b->position);
    EXPECT_EQ(leader->waypoints[1].next, std::vector<int32_t>{-1});

    leader->moveDeactivate();
    EXPECT_FALSE(a->isOnMap());
    EXPECT_FALSE(b->isOnMap());
    leader->moveStationary();  // members come back
    EXPECT_TRUE(a->isOnMap());

    WarningCapture warnings;
    // The index is set to 1 first, so that the -1 below shows the unknown move type reset it.
    a->setWaypointIndex(1);
    leader->setMoveType(String("Patrol"));
    EXPECT_TRUE(warnings.saw("Controller: : Uknown moveType: Patrol"));
    EXPECT_TRUE(leader->waypoints.empty());
    EXPECT_EQ(a->waypointIndex(), -1);
}

TEST_F(RouteTest, FollowAndFlee) {
    Actor* a = member(raiders, 0.0f);
    Actor* chief = member(locals, 10.0f);
    chief->tagName = "chief";
    world.addTag(String("chief"), chief->selfHandle);
    leader->moveTarget = "chief";
    // An empty handle makes moveFollow look up its target by the tag in `moveTarget`.
    leader->moveFollow(EntityHandle());
    EXPECT_EQ(leader->followTarget, chief->selfHandle);
    EXPECT_TRUE(leader->refreshFollow(a->selfHandle));
    ASSERT_EQ(leader->waypoints.size(), 1u);
    const Vec3 behind = chief->position - chief->facing() * 1.5f;
    // The route of a following group is this one point, 1.5 units behind the target. refreshFollow
    // works it out from where the target is and makes it the member's home spot.
    EXPECT_EQ(leader->waypoints[0].position, behind);
    EXPECT_EQ(a->homeSpot(), behind);
    EXPECT_FLOAT_EQ(leader->arrivalRadius(a->selfHandle), 2.0f);

    Actor* other = member(locals, 12.0f);
    world.addTag(String("chief"), other->selfHandle);
    WarningCapture warnings;
    leader->moveFollow(EntityHandle());
    EXPECT_TRUE(warnings.saw("Too many entities with tag: chief"));
    // With two entities of the tag the call warns and keeps to the first one tagged.
    EXPECT_EQ(leader->followTarget, chief->selfHandle);

    Zone camp = world.findZone(String("Anywhere"));
    camp.name = "Camp";
    camp.boxMin = Vec3(-30.0f, 0.0f, -30.0f);
    camp.boxMax = Vec3(-20.0f, 5.0f, -20.0f);
    leader->setRetreatZone(camp);
    brainOf(a)->highestDesire = 0.0f;
    leader->moveFlee();
    EXPECT_EQ(std::string(leader->working.name.c_str()), "Camp");
    EXPECT_GT(brainOf(a)->highestDesire, 0.0f);  // the flee alert reached it
}

TEST_F(RouteTest, ArrivalRadiusFollowsTheLeg) {
    member(raiders, 0.0f);
    leader->setMoveType(String("Waypoints"));
    struct Case {
        float leg, radius;
    };
    // The radius is a third of the leg, held between 2 and 6: a leg of 12 gives 4, a leg of 3
    // would give 1 and is raised to 2, and a leg of 40 would give 13.3 and is cut to 6.
    for (const Case& c : {Case{6.0f, 2.0f}, Case{3.0f, 2.0f}, Case{12.0f, 4.0f}, Case{18.0f, 6.0f}, Case{40.0f, 6.0f}}) {
        leader->waypoints = {{Vec3(), Vec3(0, 1, 0), {1}, EntityHandle()}, {Vec3(), Vec3(c.leg, 1, 0), {0}, EntityHandle()}};
        theWorld->entityFromHandle(leader->members().front())->setWaypointIndex(1);
        EXPECT_FLOAT_EQ(leader->legLength(1), c.leg);
        EXPECT_NEAR(leader->arrivalRadius(leader->members().front()), c.radius, 1e-5f) << c.leg;
    }
}

TEST_F(RouteTest, HeightSnapPrefersPlainObjectsAndTheHighestTop) {
    Actor* a = member(raiders, 0.0f);
    Zone zone = world.findZone(String("Anywhere"));
    zone.boxMin.y = 0.0f;
    zone.boxMax.y = 4.0f;
    leader->working = zone;
    // A spot 0.5 above the floor where nothing stands: the member's height.
    Vec3 p(100.0f, 1.5f, 100.0f);
    wall(MapBox{392, 0, 392, 408, 5, 408});  // top 1.25 (plain)
    wall(MapBox{392, 0, 392, 408, 6, 408});  // top 1.5 (plain, higher)
    ASSERT_NE(route_table::placeBlock(world.map, MapBox{392, 0, 392, 408, 7, 408}, 0x1), nullptr);  // flagged
    leader->snapDestinationHeight(a->selfHandle, p);
    // The blocks cover 98 to 102 in x and z, with tops at 1.25, 1.5 and 1.75. The flagged one is
    // the highest but gives way to the plain ones, of which 1.5 is the higher.
    EXPECT_FLOAT_EQ(p.y, 1.5f);
    // More than one unit above or below: never snapped.
    Vec3 high(100.0f, 3.0f, 100.0f);
    leader->snapDestinationHeight(a->selfHandle, high);
    // The nearest top, 1.75, is 1.25 below this point and so out of reach.
    EXPECT_FLOAT_EQ(high.y, 3.0f);
}

TEST_F(GroupTest, StreamRoundTrip) {
    leader->controllerType = "Follow";
    leader->moveTarget = "chief";
    // The numbers written here and below all differ (4, 1, 3, 2, 7), so two fields read back in
    // the wrong order would show.
    leader->priority = 4;
    leader->working.name = "Camp";
    leader->retreat.name = "Cave";
    leader->neverLeaveZone = 1;
    leader->aggressionLevel = 3;
    leader->communicateLevel = 2;
    leader->mobilityLevel = 7;
    Actor* a = member(raiders, 2.0f);
    leader->followTarget = a->selfHandle;
    const uint32_t seed = world.randomState.seed();
    const std::string bytes = usable_test::recordOf(*leader, false);
    // Writing a record must draw no random number, or saving would change how the game goes on.
    EXPECT_EQ(world.randomState.seed(), seed);
    Controller* copy = Controller::create();
    ASSERT_TRUE(usable_test::readRecord(*copy, bytes, false));
    EXPECT_EQ(std::string(copy->controllerType.c_str()), "Follow");
    EXPECT_EQ(std::string(copy->moveTarget.c_str()), "chief");
    EXPECT_EQ(copy->priority, 4);
    EXPECT_EQ(std::string(copy->working.name.c_str()), "Camp");
    EXPECT_EQ(std::string(copy->retreat.name.c_str()), "Cave");
    EXPECT_EQ(copy->neverLeaveZone, 1);
    EXPECT_EQ(copy->aggressionLevel, 3);
    EXPECT_EQ(copy->communicateLevel, 2);
    EXPECT_EQ(copy->mobilityLevel, 7);
    EXPECT_EQ(copy->followTarget, a->selfHandle);
    EXPECT_EQ(copy->playerIndex, raiders);
    // The copy was read back with the raiders' player index, so it is taken out of the World again
    // and does not stay as a second Controller.
    copy->destroy();
}

// Two Worlds fed the same events and ticks draw the same numbers and reach
// the same levels, targets, queues, memories and goals.
TEST(GroupDeterminism, TwoWorldsAgree) {
    struct Outcome {
        uint32_t seed = 0;
        std::vector<float> levels;
        EntityHandle target;
        size_t queued = 0;
        std::vector<float> weights;
        std::vector<Vec3> goals;
        // The comparison covers every field, and the floats must be equal exactly, not nearly.
        bool operator==(const Outcome&) const = default;
    };
    // The fixture is used as a plain object, so that one test can build two Worlds. That is why it
    // needs an empty TestBody and why go() calls SetUp itself.
    class Run : public AIWorldTest {
    public:
        void TestBody() override {}
        Outcome go() {
            SetUp();
            Controller* leader = controllerOf(raiders);
            Actor* a = member(raiders, 0.0f);
            Actor* b = member(raiders, 3.0f);
            Actor* e = member(human, 9.0f);
            leader->movePerimeterZone();
            // The seed is set after the scene is built, so both runs start the loop at the same
            // point however many numbers the setup drew.
            world.randomState.setSeed(77);
            // Forty steps of half a second make 20 seconds, with damage posted at steps 0, 7, 14,
            // 21, 28 and 35. The brains think in a fixed order, because a different order could
            // draw the numbers differently.
            for (int i = 0; i < 40; ++i) {
                world.tickTime += 0.5f;
                world.gameMs += 500;
                if (i % 7 == 0)
                    leader->onAIEvent(GameEvent("tookDamage", a->selfHandle, e->selfHandle, e->position, 1.0f));
                brainOf(a)->think();
                brainOf(b)->think();
                Vec3 out;
                leader->nextMoveDestination(b->selfHandle, out);
            }
            Outcome o;
            o.seed = world.randomState.seed();
            for (auto& d : brainOf(a)->demeanours) o.levels.push_back(d->level);
            o.target = brainOf(a)->target;
            o.queued = leader->eventQueue.size();
            for (auto& m : leader->targetMemory) o.weights.push_back(m->weight);
            o.goals = {a->homeSpot(), b->homeSpot()};
            return o;
        }
    };
    Outcome first, second;
    {
        // Each run has its own block, so the first World and its table guards are gone before the
        // second is built. Only the copied Outcome outlives them.
        Run r;
        first = r.go();
    }
    {
        Run r;
        second = r.go();
    }
    EXPECT_TRUE(first == second);
    // Two empty outcomes would also be equal, so these checks make sure that the runs produced
    // levels and memories to compare.
    EXPECT_FALSE(first.levels.empty());
    EXPECT_FALSE(first.weights.empty());
}

}  // namespace
