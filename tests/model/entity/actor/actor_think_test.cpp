// The actor's think, its nearby-companion check, the move and posture
// orders of its queue, and lockstep agreement of walking actors.
#include <gtest/gtest.h>

#include "actor_motion_kit.h"
#include "model/world/world-players.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/string_file.h"
#include "support/warning_capture.h"

#include <functional>

namespace {

using actor_motion::ActorMotionTest;

// Fixture for one actor's think, called directly rather than through world frames, so a case sets
// the clocks, turn order and posture itself and then looks at what a single call changed.
class ThinkTest : public ActorMotionTest {
protected:
    // Turn-based play with the actors in this order, the first to act.
    void turns(std::vector<Actor*> order) {
        // realTime 0 means turn-based play. The combatants are kept as handles, and turnIndex 0
        // gives the turn to the first actor in the order.
        world.realTime = 0;
        world.combatants.clear();
        for (Actor* a : order) world.combatants.push_back(a->selfHandle);
        world.turnIndex = 0;
    }
    // A statistic as the blocks the deltas change hold it (the current
    // block caps it by race).
    static int32_t applied(Actor& a, int32_t stat) {
        // Base plus modifiers shows the whole of a delta, where the capped current block could
        // hide part of it.
        return a.attributes.base.stats[stat] + a.attributes.modifiers.stats[stat];
    }
};

// The turn ends on think when too few points are left, unless a motion is still under way. Idle at
// 0.6 gives up the turn but idle at 1.0 keeps it, while walking at 0.6 and falling at 0 keep it
// too.
TEST_F(ThinkTest, TurnEndsWhenPointsRunOut) {
    struct Case {
        const char* what;
        float ap;
        const char* action;
        bool ends;
    };
    // Lying down without the points to get up (the unconscious wake on
    // their turn with none), the turn would never end otherwise.
    const Case cases[] = {{"idle at 0.6", 0.6f, "", true},     {"idle at 1.0", 1.0f, "", false},
                          {"walking", 0.6f, "Walk", false},     {"climbing", 0.6f, "Climb", true},
                          {"on its back at 0", 0.0f, "Fallenback", true},
                          {"on its face at 0.6", 0.6f, "Fallenforward", true},
                          {"on its back at 1.0", 1.0f, "Fallenback", false},
                          {"falling", 0.0f, "Fallback", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Actor* a = standingActor();
        Actor* b = standingActor(3.0f);
        turns({a, b});
        // The actor's own turn end is for actors without a brain.
        EntityHandle mind = a->attached;
        // The brain goes and its handle is cleared, so that the actor's own turn-end rule is the
        // one at work.
        mind.getEntity()->destroy();
        a->attached.clear();
        // Only the action's name is written and no animation is played, which is enough for think
        // to tell the cases apart.
        a->currentAction = c.action;
        a->status_.actionPoints = c.ap;
        a->think();
        // The second combatant matters here: an ended turn passes to b, so the current entity then
        // differs from a.
        EXPECT_EQ(world.currentTurnEntity() != a->selfHandle, c.ends);
        a->destroy();
        b->destroy();
    }
}

// It is a's turn when b thinks, so b has no say in the turn. Its think copies the posture it is
// really in, stance 1 for "Crouch", into both the selected and the wanted stance.
TEST_F(ThinkTest, WhileAnotherActsTheSelectedStanceFollowsThePosture) {
    Actor* a = standingActor();
    Actor* b = standingActor(3.0f);
    b->lowerStance(false);
    ASSERT_EQ(b->posture, String("Crouch"));
    turns({a, b});
    b->think();
    EXPECT_EQ(b->selectedStance_, 1);
    EXPECT_EQ(b->wantedStance, 1);
}

TEST_F(ThinkTest, HeldSequenceAndRunClock) {
    Actor* a = standingActor();
    // A hold time still ahead of the tick time keeps the sequence on its frame. The actor must go
    // on thinking meanwhile, so the next think is set 0.066 s later.
    a->sequenceHoldTime = world.tickTime + 5.0f;
    a->sequenceDelay = Entity::defaultSequenceDelay;
    const uint16_t frame = a->sequenceFrame;
    a->think();
    EXPECT_FLOAT_EQ(a->nextEngineThink, world.tickTime + 0.066f);
    EXPECT_EQ(a->sequenceFrame, frame);

    world.gameMs = 4321;
    a->playAnimation(String("Run"), String());
    a->think();
    // While "Run" plays, think stamps the current game time here.
    EXPECT_EQ(a->timeSinceRun, 4321);
}

TEST_F(ThinkTest, CompanionCheckRunsEveryTenSeconds) {
    Actor* a = standingActor();
    a->playerIndex = 1;
    // The pair 9.9 and 10.1 brackets the reach of the check: the leader counts at the first
    // distance and no longer at the second.
    Actor* lead = standingActor(9.9f);
    lead->playerIndex = 1;
    tune(*lead, [](Attributes& b) { b.perks[Perks::leader] = 1; });
    const int32_t perception = applied(*a, Stats::perception);
    world.gameMs = 100;
    a->think();  // Next Check 0: checks now
    // The next check is the game time of this one plus 10000 ms: 100 + 10000 = 10100.
    EXPECT_EQ(a->nextCheck, 10100);
    EXPECT_EQ(applied(*a, Stats::perception), perception + 1);
    lead->position.x = 10.1f;
    // The position was written directly, so the map bounds have to be brought up to date by hand.
    lead->updateMapBounds();
    world.gameMs = 10099;
    a->think();
    // At 10099 the check is not yet due, so the leader still counts although it is already too far
    // off.
    EXPECT_EQ(a->leader, 1);
    world.gameMs = 10100;
    a->think();
    EXPECT_EQ(a->leader, 0);
    EXPECT_EQ(applied(*a, Stats::perception), perception);
}

// The modifiers are deltas added to the actor's blocks, so the actor must remember what it has
// been given. A repeated update may add nothing, and an update without the companions must take
// back exactly what was added.
TEST_F(ThinkTest, CompanionModifiers) {
    struct Case {
        const char* what;
        int32_t player;  // of the companion; the actor's is 1
        bool leader, dead, vatSkin, two;
        int32_t perception, armour;  // changes
    };
    const Case cases[] = {
        {"a leader", 1, true, false, false, false, 1, 10},
        {"two leaders count once", 1, true, false, false, true, 1, 10},
        {"a dead leader", 1, true, true, false, false, 0, 0},
        {"another player's leader", 2, true, false, false, false, 0, 0},
        {"a troubling companion", 1, false, false, true, false, -2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Actor* a = standingActor();
        a->playerIndex = 1;
        std::vector<Actor*> mates;
        for (int n = 0; n < (c.two ? 2 : 1); ++n) {
            Actor* m = standingActor(3.0f + float(n));
            m->playerIndex = c.player;
            // No hit points makes the companion dead while it still stands within reach.
            if (c.dead) m->status_.hitPoints = 0;
            tune(*m, [&](Attributes& b) {
                b.perks[Perks::leader] = c.leader ? 1 : 0;
                b.oTraits[OTraits::vatSkin] = c.vatSkin ? 1 : 0;
            });
            mates.push_back(m);
        }
        const int32_t perception = applied(*a, Stats::perception);
        const int32_t armour = a->attributes.current.derived[Derived::armorClass];
        a->updateCompanions();
        a->updateCompanions();  // nothing applied twice
        EXPECT_EQ(applied(*a, Stats::perception) - perception, c.perception);
        EXPECT_EQ(a->attributes.current.derived[Derived::armorClass] - armour, c.armour);
        for (Actor* m : mates) m->destroy();
        a->updateCompanions();
        EXPECT_EQ(applied(*a, Stats::perception), perception);
        a->destroy();
    }
}

// Each perk is worth 10 points of the skill, one when alone and the other in company. A change of
// company must take one bonus away as it gives the other: the total stays at alone + 10, never +
// 20, and only the two flags show which perk is in force.
TEST_F(ThinkTest, LonerAndTeamPlayerFollowCompany) {
    Actor* a = standingActor();
    a->playerIndex = 1;
    tune(*a, [](Attributes& b) {
        b.perks[Perks::loner] = 1;
        b.perks[Perks::teamPlayer] = 1;
    });
    const auto skill = [&] { return a->attributes.base.skills[Skills::smallGuns] + a->attributes.modifiers.skills[Skills::smallGuns]; };
    const int32_t alone = skill();
    a->updateCompanions();
    EXPECT_EQ(a->loner, 1);
    EXPECT_EQ(a->team, 0);
    EXPECT_EQ(skill(), alone + 10);
    Actor* mate = standingActor(2.0f);
    mate->playerIndex = 1;
    a->updateCompanions();
    EXPECT_EQ(a->loner, 0);
    EXPECT_EQ(a->team, 1);
    EXPECT_EQ(skill(), alone + 10);
    mate->destroy();
    a->updateCompanions();
    EXPECT_EQ(a->loner, 1);
    EXPECT_EQ(a->team, 0);
    EXPECT_EQ(skill(), alone + 10);
}

TEST_F(ThinkTest, DelayedOrderStart) {
    Actor* a = standingActor();
    CommandRecord crouch;
    crouch.type = 9;
    a->enqueuePosture(crouch);
    a->orderStartTime = 0.0f;
    a->think();
    EXPECT_EQ(a->orders.size(), 1u);  // 0 starts nothing
    // A start time already past makes think start the head order. The posture order finishes at
    // once and leaves the queue, and the time returns to 0 so that nothing starts again.
    a->orderStartTime = world.tickTime - 1.0f;
    a->think();
    EXPECT_TRUE(a->orders.empty());
    EXPECT_EQ(a->posture, String("Crouch"));
    EXPECT_EQ(a->orderStartTime, 0.0f);
}

TEST_F(ThinkTest, BrainSearchesOverBudgetSayHowManyNodes) {
    struct Brain : Entity {
        // This answer is what makes the attached entity count as a brain.
        bool isAI() override { return true; }
    };
    auto* mind = new Brain();
    ASSERT_TRUE(world.addEntity(mind));
    mind->reset();
    Actor* a = standingActor(-7.0f, -7.0f);
    a->attached = mind->selfHandle;
    // Far across the wide open floor: the search spans several thinks.
    for (int32_t x = -512; x < 512; x += 128)
        for (int32_t z = -512; z < 512; z += 128) route_table::placeBlock(world.map, MapBox{x, 0, z, x + 128, 4, z + 128});
    // A long fence across the way: the search floods round its end.
    for (int32_t z = -512; z < 384; z += 128) route_table::placeBlock(world.map, MapBox{40, 4, z, 44, 40, z + 128});
    // Four map units make one world unit. The fence stands at x 10 to 11 and reaches z 96, so a
    // path from (-7, -7) to (60, 60) has to go round beyond z 96.
    a->moveTo(Vec3(60.0f, 1.0f, 60.0f), false, 0.0f, 3.0f, 0);
    ASSERT_NE(a->path, nullptr);
    WarningCapture warnings;
    for (int i = 0; i < 40 && a->path && !a->path->isDone(); ++i) a->think();
    // The path may already be gone once the search is over, so a null path counts as finished too.
    ASSERT_TRUE(!a->path || a->path->isDone());
    // The empty waypoint list and node -1 belong to a path that has not begun to be followed.
    EXPECT_TRUE(warnings.saw("used ") && warnings.saw(" nodes. Waypoints: , Headed to Node: -1"));
}

TEST_F(ThinkTest, OrderQueue) {
    CommandRecord run;
    run.type = 0;
    run.point = Vec3(3.0f, 1.0f, 0.0f);
    run.setFlag(0, true);
    const auto types = [](Actor& a) {
        std::vector<int> t;
        for (const Actor::Order& o : a.orders) t.push_back(o.record.type);
        return t;
    };
    // Real time: stand, move, back to the selected crouch.
    Actor* a = standingActor();
    // Passing true also records crouch as the selected stance, and that is why the move below is
    // wrapped in posture orders.
    a->lowerStance(true);
    ASSERT_EQ(a->selectedStance_, 1);
    a->enqueueMove(run);
    // Type 10 stands the actor up, 0 is the move and 9 crouches again.
    EXPECT_EQ(types(*a), (std::vector<int>{10, 0, 9}));
    a->clearOrders(false);
    // Turn-based: the move alone.
    world.realTime = 0;
    a->enqueueMove(run);
    EXPECT_EQ(types(*a), (std::vector<int>{0}));
    world.realTime = 1;

    a->useTarget = a->selfHandle;
    a->pendingCount = 3;
    a->clearOrders(false);
    // Clearing with false empties the queue but keeps the use target; with true the target is
    // dropped as well and the pending count goes to -1.
    EXPECT_EQ(a->useTarget, a->selfHandle);
    a->enqueueMove(run);
    a->clearOrders(true);
    EXPECT_TRUE(a->orders.empty());
    EXPECT_EQ(a->useTarget, EntityHandle());
    EXPECT_EQ(a->pendingCount, -1);

    // An empty queue: the start only gets the actor up.
    a->currentAction = String();
    a->startHeadOrder();
    EXPECT_EQ(a->currentAction, String("Breathe"));

    // standUp (keep) from prone: through "Crouch" to "Stand".
    Actor* p = standingActor(3.0f);
    p->lowerStance(true);
    // Each lowering goes down one posture, and its sequence has to finish before the next one is
    // asked for.
    finishSequence(*p);
    p->lowerStance(true);
    finishSequence(*p);
    ASSERT_EQ(p->posture, String("Prone"));
    p->standUp(true);
    EXPECT_EQ(p->selectedStance_, 0);
    EXPECT_EQ(p->sequenceName, String("ProneCrouch"));
    finishSequence(*p);
    EXPECT_EQ(p->sequenceName, String("CrouchStand"));
    // The posture already reads "Stand" while the last sequence is still playing.
    EXPECT_EQ(p->posture, String("Stand"));
}

TEST_F(ThinkTest, AMoveOrderGetsThere) {
    Actor* a = standingActor();
    CommandRecord go;
    go.type = 0;
    go.point = Vec3(4.0f, 1.0f, 2.0f);
    a->enqueueMove(go);
    a->startHeadOrder();
    // The path is dropped on arrival, which ends the loop; the limit of 200 thinks keeps a stuck
    // actor from hanging the test.
    for (int i = 0; i < 200 && a->path; ++i) a->think();
    EXPECT_EQ(a->path, nullptr);
    EXPECT_LT((a->position - go.point).length(), 0.3f);
    EXPECT_FALSE(a->isMovingAnimation());
}

// 20 actors crossing each other's paths for 500 ticks in a fresh World:
// the sync records and positions after every tick.
std::vector<std::string> walkAndRecord(const std::function<Actor*(float, float)>& make) {
    world_test::WorldKit kit;
    World& world = *kit.world;
    kit.data.write("actor.spr", actor_motion::actorSpriteBytes(actor_motion::actorSequences(), 2, 9, 2));
    EXPECT_TRUE(world.map.create(MapBox{-512, 0, -512, 512, 256, 512}));
    route_table::placeBlock(world.map, route_table::floorBlock());
    world.tickTime = 10.0f;
    // A fixed seed gives both runs the same random numbers.
    world.randomState.setSeed(77);
    std::vector<Actor*> actors;
    // A grid of five columns and four rows: actor 7 starts at x = -6 + 2 * 3 = 0 and z = -6 + 1 *
    // 4 = -2.
    for (int i = 0; i < 20; ++i) actors.push_back(make(-6.0f + float(i % 5) * 3.0f, -6.0f + float(i / 5) * 4.0f));
    for (int i = 0; i < 20; ++i) {
        Actor* a = actors[size_t(i)];
        // The goal is the start mirrored through the middle and shifted by 0.5, so (-6, -6) heads
        // for (6.5, 6.5) and the routes cross.
        a->moveTo(Vec3(-a->position.x + 0.5f, 1.0f, -a->position.z + 0.5f), i % 3 == 0, 0.0f, 1.0f, 0);
    }
    std::vector<std::string> records;
    for (int t = 0; t < 500; ++t) {
        for (Actor* a : actors)
            if (a->nextEngineThink <= world.tickTime) a->think();
        world.tickTime += 0.07f;
        // Both clocks advance together, 0.07 s being 70 ms.
        world.gameMs += 70;
        auto* file = new StringFile;
        {
            // The inner block ends the stream before the file's contents are read.
            BOStream out(file);
            for (Actor* a : actors) {
                a->writeSyncState(out);
                out << a->position.x << a->position.y << a->position.z;
            }
        }
        // The length is passed because the records are binary and may hold zero bytes. The bytes
        // are copied before the file is released.
        records.emplace_back(file->str().data(), file->str().length());
        file->release();
    }
    return records;
}

TEST_F(ThinkTest, WalkersAgreeTickByTick) {
    const auto make = [this](float x, float z) { return standingActor(x, z); };
    const std::vector<std::string> first = walkAndRecord(make);
    const std::vector<std::string> second = walkAndRecord(make);
    ASSERT_EQ(first.size(), 500u);
    ASSERT_EQ(first.size(), second.size());
    // Stopping at the first difference names the tick where the runs part; later ones would only
    // follow from it.
    for (size_t t = 0; t < first.size(); ++t) ASSERT_EQ(first[t], second[t]) << "tick " << t;
    EXPECT_NE(first.front(), first.back());  // they did walk
}

}  // namespace
