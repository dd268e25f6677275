// The AI at work tick by tick through the World's frames: two guards of a
// computer-led side walk their waypoint route with its pauses; a squad
// member in aggressive sentry mode steps into view, the guards turn to
// Attack on it and fire, and its sentry fires back. The same scene twice from one seed gives the same
// positions, actions, shots, hit points and generator states.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "behaviour_kit.h"
#include "game/entity/ai/sentry_ai.h"

namespace {

using behaviour_test::BehaviourTest;

// What one tick left: every fighter's position, action, posture and hit
// points, and the generator's state.
struct Frame {
    std::vector<Vec3> positions;
    std::vector<std::string> actions;
    std::vector<int32_t> hitPoints;
    std::vector<int32_t> shots;  // attacks each fighter started so far
    uint32_t seed = 0;
    std::string text() const {
        std::ostringstream s;
        for (size_t i = 0; i < positions.size(); ++i)
            s << positions[i].x << "," << positions[i].z << " " << actions[i] << " " << hitPoints[i] << " "
              << shots[i] << "; ";
        s << seed;
        return s.str();
    }
};

class PatrolScene : public BehaviourTest {
public:
    void SetUp() override {
        BehaviourTest::SetUp();
        // The shot leaves at the attack's release step.
        // A rest plays the posture once and then breathes, as real art
        // does: an actor is ready to fire only while it breathes, walks or
        // runs, so a looping rest would never let a guard shoot.
        auto seqs = actor_motion::actorSequences();
        for (auto& q : seqs)
            if (q.name == "Stand") q.steps = {0, 1, 2};
            else if (q.name == "StandAttack") q.steps = {0, -42, 1, 2};  // the shot leaves on frame one
        for (const char* s : {"StandMagiclow", "StandMagichigh", "StandPickup", "StandAttackUnarmedOne", "StandReload"})
            seqs.push_back({s, {0, 1, 2}});
        data.write("actor.spr", actor_motion::actorSpriteBytes(seqs, 2, 9, 2));
        world.realTime = 1;
        world.seedBase = 777;
        // The clock from its start, as the frames count it.
        world.tick = 0;
        world.tickTime = 0.0f;
        world.gameMs = 0;
        world.currentRelations[raiders][raiders] = world.targetRelations[raiders][raiders] = 1;
        // Beside the first waypoint (its marker takes room on the map).
        for (float x : {-6.0f, -4.0f}) {
            Actor* g = raider(x, 6.0f);
            g->status_.hitPoints = 30;
            setDerived(*g, Derived::maxHitPoints, 30);
            guards.push_back(g);
        }
        WayPoint* west = waypoint("route", 0, "1", -6.0f, 4.0f);
        WayPoint* east = waypoint("route", 1, "0", 6.0f, 4.0f);
        west->pauseTime = east->pauseTime = 3.0f;
        west->action = "Look Around";
        leader = controllerOf(raiders);
        leader->moveWaypoints(String("route"));
        // The intruder waits far away, out of every sight.
        intruder = member(human, 0.0f, -90.0f);
        intruder->itemType = "ZEM";
        skilled(*intruder);
        intruder->status_.hitPoints = 30;
        setDerived(*intruder, Derived::maxHitPoints, 30);
        arm(*intruder, weapon(behaviour_test::rifleMode));
        if (Entity* old = world.entityFromHandle(intruder->attached); old != world.nullEntity) old->destroy();
        sentry = SentryAI::create();
        sentry->attached = intruder->selfHandle;
        intruder->attached = sentry->selfHandle;
        sentry->setSentryMode(SentryAI::Aggressive);
    }
    void TearDown() override { BehaviourTest::TearDown(); }
    static BaseAI* mindOf(Actor* a) { return brainOf(a); }
    void TestBody() override {}

    // One tick through the World's frame.
    void tick() {
        client.singleStep = 1;
        world.frame(world.lastRealMs, &client, nullptr);
        client.singleStep = 0;
    }
    Frame snapshot() {
        Frame f;
        const std::vector<Actor*> all = fighters();
        for (size_t i = 0; i < all.size(); ++i) {
            Actor* a = all[i];
            // An attack starts when the action turns to "Attack".
            if (a->currentAction == "Attack" && lastActions[i] != "Attack") ++shots[i];
            lastActions[i] = a->currentAction.c_str();
            f.positions.push_back(a->position);
            f.actions.push_back(a->currentAction.c_str());
            f.hitPoints.push_back(a->hitPoints());
            f.shots.push_back(shots[i]);
        }
        f.seed = world.randomState.seed();
        return f;
    }
    std::vector<Actor*> fighters() { return {guards[0], guards[1], intruder}; }

    // The scene: the patrol alone, then the intruder walks into view.
    std::vector<Frame> play(int32_t patrolTicks, int32_t fightTicks) {
        std::vector<Frame> frames;
        for (int32_t i = 0; i < patrolTicks; ++i) {
            tick();
            frames.push_back(snapshot());
        }
        place(*intruder, 0.0f, -6.0f);
        for (int32_t i = 0; i < fightTicks; ++i) {
            tick();
            frames.push_back(snapshot());
            for (Actor* g : guards)
                if (BaseAI* mind = brainOf(g); mind && mind->target == intruder->selfHandle) noticed = true;
        }
        return frames;
    }

    std::vector<Actor*> guards;
    Actor* intruder = nullptr;
    SentryAI* sentry = nullptr;
    Controller* leader = nullptr;
    bool noticed = false;  // a guard's brain chose the intruder as its target
    std::vector<int32_t> shots = std::vector<int32_t>(3, 0);
    std::vector<std::string> lastActions = std::vector<std::string>(3);
    world_test::ScriptedClient client;
};

constexpr int32_t patrolTicks = 400;
constexpr int32_t fightTicks = 300;

TEST(PatrolSceneTest, GuardsPatrolTurnOnTheIntruderAndRunTheSameTwice) {
    std::vector<Frame> first, second;
    {
        PatrolScene scene;
        scene.SetUp();
        first = scene.play(patrolTicks, fightTicks);
        // The patrol: each guard walks along the route and pauses at its
        // ends.
        for (size_t g = 0; g < 2; ++g) {
            SCOPED_TRACE(g);
            float low = 1e9f, high = -1e9f;
            int32_t still = 0, longestStill = 0;
            for (int32_t i = 1; i < patrolTicks; ++i) {
                const Vec3& p = first[size_t(i)].positions[g];
                low = std::min(low, p.x);
                high = std::max(high, p.x);
                still = p == first[size_t(i) - 1].positions[g] ? still + 1 : 0;
                longestStill = std::max(longestStill, still);
                EXPECT_NEAR(p.z, 5.0f, 1.5f);
            }
            EXPECT_GT(high - low, 8.0f);
            EXPECT_GT(longestStill, 20);  // more than a second and a half
        }
        // The intruder in view: both guards turn to Attack, and one chose it.
        for (Actor* g : scene.guards) EXPECT_EQ(PatrolScene::mindOf(g)->currentDemeanour, String("Attack"));
        EXPECT_TRUE(scene.noticed);
        // The fight: both guards fire and hit, and the intruder's sentry
        // fires back and hits a guard.
        const Frame& last = first.back();
        EXPECT_GT(last.shots[0], 0);
        EXPECT_GT(last.shots[1], 0);
        EXPECT_GT(last.shots[2], 0);
        EXPECT_LT(last.hitPoints[2], 30);
        EXPECT_LT(std::min(last.hitPoints[0], last.hitPoints[1]), 30);
        scene.TearDown();
    }
    {
        PatrolScene scene;
        scene.SetUp();
        second = scene.play(patrolTicks, fightTicks);
        scene.TearDown();
    }
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i].text(), second[i].text()) << "tick " << i;
}

}  // namespace
