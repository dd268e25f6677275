// The squad of the title's first mission standing bunched (on its spawn
// hexagon, shoulder to shoulder against the outpost's fence), each member
// ordered to a point 10 m away, in turn and all at once, also after the
// game was saved and loaded: each arrives, or its blocked walk ends within
// 2 s of game time with a line in the log that names it. Nobody stands
// "walking" on the spot. Two rows against the fence, each member sent out
// through the row in front while it stands: open floor lies either side,
// so each walks around its squadmates and arrives.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/tools/demo_data/data_check.h"
#include "tests/tools/demo_data/data_tour_missions.h"
#include "model/entity/actor/actor.h"
#include "play/gui/wgame_world.h"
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
    Vec3 last{};
    int32_t lastProgress = 0;
};

enum class Formation { hexagon, fence, twoRows };

class BunchedSquad : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(demo_data_test::haveSet()) << demo_data_test::missingSet(); }

    // Orders each walker's move (through the client, as the map view does),
    // all at once or one after another, each let to settle; "" when every
    // one arrived or was told it cannot get through within 2 s of its last
    // step, else what went wrong.
    // With mustArrive, being told is not enough: each has to get there.
    static std::string walk(data_tour::Walk& play, std::vector<Walker> walkers, bool inTurn, bool mustArrive) {
        std::string failed;
        if (inTurn) {
            for (Walker& w : walkers) failed += settle(play, {w}, mustArrive);
        } else {
            failed = settle(play, walkers, mustArrive);
        }
        return failed;
    }

    static std::string settle(data_tour::Walk& play, std::vector<Walker> walkers, bool mustArrive) {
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
            if (mustArrive) failed += who + " stopped short of its point with open floor around; ";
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

    // As F7 does: the quick save's bytes into a fresh World.
    static void quickLoad(data_tour::MissionStart& run, std::unique_ptr<data_tour::Walk>& play,
                          const demo_data::walkthroughs::Walkthrough& nothing) {
        const std::string saved = play->savedGame();
        ASSERT_FALSE(saved.empty());
        play.reset();
        run.world.clear();
        play = std::make_unique<data_tour::Walk>(run.world, nothing);
        ASSERT_TRUE(play->loadSaved(saved));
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

    // Shoulder to shoulder with their backs to the outpost's fence.
    static void againstTheFence(const std::vector<Entity*>& members) {
        float x = 34.0f;
        for (Entity* m : members) {
            m->position = Vec3(x, m->position.y, 31.2f);
            m->updateMapBounds();
            x += 0.9f;
        }
    }

    // Three against the fence and three just in front of them, a hand's
    // breadth apart (a member's box is 1 m across): the back row first, so
    // that in turn each of it meets the front row standing.
    static void inTwoRows(const std::vector<Entity*>& members) {
        for (size_t i = 0; i < members.size(); ++i) {
            Entity* m = members[i];
            m->position = Vec3(34.0f + 1.2f * float(i % 3), m->position.y, i < 3 ? 31.2f : 30.0f);
            m->updateMapBounds();
        }
    }
};

TEST_F(BunchedSquad, EachMemberArrivesOrIsToldTheWayIsBlocked) {
    MountedSet set;
    Check check(set);
    for (const Formation formation : {Formation::hexagon, Formation::fence, Formation::twoRows})
        for (const bool inTurn : {true, false})
            for (const bool loaded : {false, true}) {
                const bool fence = formation != Formation::hexagon;
                const std::string name = std::string(formation == Formation::hexagon ? "on the hexagon"
                                                     : formation == Formation::fence ? "against the fence"
                                                                                      : "in two rows") +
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
                    if (formation == Formation::fence) againstTheFence(members);
                    if (formation == Formation::twoRows) inTwoRows(members);
                    for (int32_t i = 0; i < 3; ++i) play->tick();
                    if (loaded) {
                        quickLoad(run, play, nothing);
                        members = run.members(1);
                        ASSERT_EQ(members.size(), 6u);
                    }
                    std::vector<Walker> walkers;
                    if (fence) {
                        for (Entity* m : members) walkers.push_back({m, Vec3(m->position.x, m->position.y, 21.2f)});
                    } else {
                        walkers = acrossTheHexagon(members);
                    }
                    // In turn, the rows walk apart: everyone else stands.
                    const bool mustArrive = formation == Formation::twoRows && inTurn;
                    EXPECT_EQ(walk(*play, walkers, inTurn, mustArrive), "");
                });
            }
    EXPECT_TRUE(check.misses().empty()) << data_check::describe(check.misses());
}

// The squad as it stands at the start, all selected and sent by one click
// on a floor point, to the places the map view gives a selection: each
// sets off and arrives.
TEST_F(BunchedSquad, TheWholeSquadSentByOneClickArrives) {
    MountedSet set;
    Check check(set);
    for (const bool loaded : {false, true})
        check.run(loaded ? "sent by one click after a load" : "sent by one click", [&] {
            DevicelessSound sound;
            data_tour::MissionStart run(*demo_data::missions::findMission("mission1"), data_tour::squadSix());
            ASSERT_TRUE(run.start({1}));
            const demo_data::walkthroughs::Walkthrough nothing{"mission1", 1, {}, "World Map"};
            auto play = std::make_unique<data_tour::Walk>(run.world, nothing);
            for (int32_t i = 0; i < 3; ++i) play->tick();
            if (loaded) quickLoad(run, play, nothing);
            const std::vector<Entity*> members = run.members(1);
            ASSERT_EQ(members.size(), 6u);
            const auto floor = demo_data::missions::mission1Floor[0];
            const Vec3 point(float(floor.x), members[0]->position.y, float(floor.z));
            const std::vector<Vec3> places = groupPlaces(point, members, false);
            std::vector<Walker> walkers;
            for (size_t i = 0; i < members.size(); ++i) walkers.push_back({members[i], places[i]});
            EXPECT_EQ(walk(*play, walkers, false, true), "");
        });
    EXPECT_TRUE(check.misses().empty()) << data_check::describe(check.misses());
}

// Dace alone, from where the mission starts him, to points just past the
// campfire and on along the outpost's fence: the planner's route goes round
// the campfire (an entity, not a tile), so he arrives each time instead of
// walking into it and stopping there blocked.
TEST_F(BunchedSquad, DaceWalksFromHisStartPastTheCampfireToTheWall) {
    MountedSet set;
    Check check(set);
    const Vec3 points[] = {{33.0f, 0.0f, 23.5f}, {34.0f, 0.0f, 24.0f}, {35.0f, 0.0f, 24.5f},
                           {30.0f, 0.0f, 31.0f}, {40.0f, 0.0f, 31.0f}, {48.0f, 0.0f, 31.0f}};
    for (const Vec3& point : points)
        check.run("to (" + std::to_string(point.x) + ", " + std::to_string(point.z) + ")", [&] {
            DevicelessSound sound;
            data_tour::MissionStart run(*demo_data::missions::findMission("mission1"), data_tour::squadSix());
            ASSERT_TRUE(run.start({1}));
            const demo_data::walkthroughs::Walkthrough nothing{"mission1", 1, {}, "World Map"};
            data_tour::Walk play(run.world, nothing);
            for (int32_t i = 0; i < 3; ++i) play.tick();
            const std::vector<Entity*> members = run.members(1);
            ASSERT_EQ(members.size(), 6u);
            Entity* dace = members[2];
            ASSERT_EQ(std::string(dace->displayName.c_str()), "zemSMG");  // Dace Marrow
            EXPECT_EQ(walk(play, {{dace, Vec3(point.x, dace->position.y, point.z)}}, true, true), "");
        });
    EXPECT_TRUE(check.misses().empty()) << data_check::describe(check.misses());
}

}  // namespace
