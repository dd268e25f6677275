// The squad of the title's first mission standing bunched (on its spawn
// hexagon, shoulder to shoulder against the outpost's fence), each member
// ordered to a point 10 m away, in turn and all at once, also after the
// game was saved and loaded: each arrives, or its blocked walk ends within
// 2 s of game time with a line in the log that names it. Nobody stands
// "walking" on the spot.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "data/data_check.h"
#include "data/data_tour_missions.h"
#include "game/entity/actor/actor.h"
#include "tools/demo_data/mission.h"

namespace {

using data_check::Check;
using demo_data_test::MountedSet;

constexpr int32_t settleTicks = 400;
// 2 s of game time in ticks of 0.07 s.
constexpr int32_t twoSeconds = 29;

struct Walker {
    Entity* member;
    Vec3 target;
    Vec3 last;
    int32_t lastProgress = 0;
};

class BunchedSquad : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(demo_data_test::haveSet()) << demo_data_test::missingSet(); }

    // Orders each walker's move (through the client, as the map view does),
    // all at once or one after another, each let to settle; "" when every
    // one arrived or was told it cannot get through within 2 s of its last
    // step, else what went wrong.
    static std::string walk(data_tour::Walk& play, std::vector<Walker> walkers, bool inTurn) {
        std::string failed;
        if (inTurn) {
            for (Walker& w : walkers) failed += settle(play, {w});
        } else {
            failed = settle(play, walkers);
        }
        return failed;
    }

    static std::string settle(data_tour::Walk& play, std::vector<Walker> walkers) {
        World& world = *theWorld;
        for (Walker& w : walkers) {
            CommandRecord r = CommandRecord::make(CommandRecord::Move, w.member->selfHandle);
            r.point = w.target;
            play.client().sendCommand(r);
        }
        play.handler.calls.clear();
        // The tick each one set off and stopped (0: not yet).
        std::vector<int32_t> started(walkers.size(), 0), stopped(walkers.size(), 0);
        std::string failed;
        int32_t quiet = 0;
        for (int32_t t = 0; t < settleTicks && quiet < 10; ++t) {
            play.tick();
            bool all = true;
            for (size_t i = 0; i < walkers.size(); ++i) {
                Walker& w = walkers[i];
                Entity& m = *w.member;
                const bool walking = m.hasPath() || m.isMovingAnimation();
                if (!started[i]) {
                    if (walking) {
                        started[i] = world.tick;
                        w.last = m.position;
                        w.lastProgress = world.tick;
                    }
                    all = false;
                    continue;
                }
                if (stopped[i]) continue;
                const Vec3 moved = m.position - w.last;
                if (moved.x * moved.x + moved.z * moved.z > 1e-6f) {
                    w.last = m.position;
                    w.lastProgress = world.tick;
                }
                if (walking && world.tick - w.lastProgress <= twoSeconds) {
                    all = false;
                    continue;
                }
                stopped[i] = world.tick;
                if (walking) failed += std::string(m.displayName.c_str()) + " walks on the spot for more than 2 s; ";
            }
            quiet = all ? quiet + 1 : 0;
        }
        for (size_t i = 0; i < walkers.size(); ++i) {
            const Walker& w = walkers[i];
            Entity& m = *w.member;
            const std::string who = m.displayName.c_str();
            if (!started[i]) {
                failed += who + " never set off; ";
                continue;
            }
            if (!stopped[i]) {
                failed += who + " never settled; ";
                continue;
            }
            const Vec3 d = w.target - m.position;
            if (d.x * d.x + d.z * d.z <= 1.5f * 1.5f) continue;  // arrived
            bool told = false;
            for (const std::string& c : play.handler.calls)
                told = told || (c.rfind("logEntityMessage " + world_test::RecordingHandler::h(m.selfHandle), 0) == 0 &&
                                c.find("cannot get through") != std::string::npos);
            if (!told) failed += who + " stopped short of its point without a line; ";
            if (stopped[i] - w.lastProgress > twoSeconds)
                failed += who + "'s blocked walk took more than 2 s to end; ";
        }
        return failed;
    }

    // Each member to the point 10 m away straight through the hexagon's
    // middle: across its squadmates.
    static std::vector<Walker> acrossTheHexagon(const std::vector<Entity*>& members) {
        const auto spawn = demo_data::missions::mission1Squad;
        const Vec3 middle(float(spawn.x), 0.0f, float(spawn.z));
        std::vector<Walker> out;
        for (Entity* m : members) {
            Vec3 d = middle - m->position;
            d.y = 0.0f;
            const float n = std::sqrt(d.x * d.x + d.z * d.z);
            out.push_back({m, Vec3(m->position.x + d.x / n * 10.0f, m->position.y, m->position.z + d.z / n * 10.0f)});
        }
        return out;
    }

    // Shoulder to shoulder with their backs to the outpost's fence, each
    // ordered 10 m out into the open.
    static std::vector<Walker> againstTheFence(const std::vector<Entity*>& members) {
        std::vector<Walker> out;
        float x = 34.0f;
        for (Entity* m : members) {
            m->position = Vec3(x, m->position.y, 31.2f);
            m->updateMapBounds();
            out.push_back({m, Vec3(x, m->position.y, 21.2f)});
            x += 0.9f;
        }
        return out;
    }
};

TEST_F(BunchedSquad, EachMemberArrivesOrIsToldTheWayIsBlocked) {
    MountedSet set;
    Check check(set);
    for (const bool fence : {false, true})
        for (const bool inTurn : {true, false})
            for (const bool loaded : {false, true}) {
                const std::string name = std::string(fence ? "against the fence" : "on the hexagon") +
                                         (inTurn ? ", in turn" : ", all at once") + (loaded ? ", after a load" : "");
                SCOPED_TRACE(name);
                check.run(name, [&] {
                    DevicelessSound sound;
                    const auto& mission = *demo_data::missions::findMission("mission1");
                    data_tour::MissionStart run(mission, data_tour::squadSix());
                    ASSERT_TRUE(run.start({1}));
                    const demo_data::walkthroughs::Walkthrough nothing{"mission1", 1, {}, "World Map"};
                    auto play = std::make_unique<data_tour::Walk>(run.world, nothing);
                    for (int32_t i = 0; i < 3; ++i) play->tick();
                    std::vector<Entity*> members = run.members(1);
                    ASSERT_EQ(members.size(), 6u);
                    if (fence) (void)againstTheFence(members);
                    for (int32_t i = 0; i < 3; ++i) play->tick();
                    if (loaded) {
                        // As F7 does: the quick save's bytes into a fresh World.
                        const std::string saved = play->savedGame();
                        ASSERT_FALSE(saved.empty());
                        play.reset();
                        run.world.clear();
                        play = std::make_unique<data_tour::Walk>(run.world, nothing);
                        ASSERT_TRUE(play->loadSaved(saved));
                        members = run.members(1);
                        ASSERT_EQ(members.size(), 6u);
                    }
                    std::vector<Walker> walkers;
                    if (fence) {
                        for (Entity* m : members) walkers.push_back({m, Vec3(m->position.x, m->position.y, 21.2f)});
                    } else {
                        walkers = acrossTheHexagon(members);
                    }
                    EXPECT_EQ(walk(*play, walkers, inTurn), "");
                });
            }
    EXPECT_TRUE(check.misses().empty()) << data_check::describe(check.misses());
}

}  // namespace
