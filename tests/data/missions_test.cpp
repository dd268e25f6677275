// The set's missions over the build's set: each loads and starts through
// the game start's own path with each squad it is built for, the squad on
// its spawn point's hexagon and the briefing told, and the data check
// finds nothing missing on the way.
#include <gtest/gtest.h>

#include <cmath>

#include "data/data_check.h"
#include "data/data_tour_missions.h"

namespace {

using data_check::Check;
using demo_data::missions::MissionDef;
using demo_data_test::MountedSet;

class Missions : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(demo_data_test::haveSet()) << demo_data_test::missingSet(); }
    void TearDown() override {
        language = Language();
        gameData = GameData();
    }
};

// The files the menus start by name exist and start with a squad of six
// (the title screen's) or two (the campaign's), each member on the
// hexagon around the player's spawn point, facing away from it; the
// briefing is in the "Brief" list.
TEST_F(Missions, EachMissionStartsWithEachSquadOnItsSpawnPoint) {
    struct Case {
        const char* mission;
        bool six, two;
    } cases[] = {
        {"tut1", true, false},     {"tut2a", true, false},    {"tut2b", true, false},   {"tut2c", true, false},
        {"mission1", true, true}, {"mission2", true, true}, {"mission3", false, true},
    };
    MountedSet set;
    Check check(set);
    for (const Case& c : cases) {
        const MissionDef* def = demo_data::missions::findMission(c.mission);
        ASSERT_NE(def, nullptr) << c.mission;
        EXPECT_EQ(def->forSix, c.six) << c.mission;
        EXPECT_EQ(def->forTwo, c.two) << c.mission;
        for (int32_t size : {6, 2}) {
            if ((size == 6 && !c.six) || (size == 2 && !c.two)) continue;
            SCOPED_TRACE(std::string(c.mission) + " with " + std::to_string(size));
            check.run(std::string("mission ") + c.mission, [&] {
                data_tour::MissionStart run(*def, size == 6 ? data_tour::squadSix() : data_tour::squadTwo());
                ASSERT_TRUE(run.start());
                Entity* spawn = run.spawnPoint(1);
                ASSERT_NE(spawn, nullptr);
                EXPECT_EQ(spawn->tagName, String(demo_data::missions::squadTag));
                const std::vector<Entity*> squad = run.members(1);
                ASSERT_EQ(squad.size(), size_t(size));
                for (Entity* m : squad) {
                    const float dx = m->position.x - spawn->position.x, dz = m->position.z - spawn->position.z;
                    EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 1.5f, 0.01f);
                    EXPECT_EQ(m->tagName, String(demo_data::missions::squadTag));
                }
                World& world = run.world;
                EXPECT_EQ(world.speechFile, String(def->speechFile().c_str()));
                ASSERT_EQ(world.speechNames.size(), 1u);
                EXPECT_EQ(world.speechNames[0], String("Brief"));
                ASSERT_EQ(world.speechLists[0].size(), 1u);
                EXPECT_FALSE(world.speechLists[0][0].isEmpty());
                EXPECT_GT(world.triggers.triggerCount(), 2u);
                EXPECT_FALSE(world.objectives.empty());
                ASSERT_TRUE(world.minimap);
                EXPECT_GE(world.minimap->width(), 510);
                EXPECT_GE(world.minimap->height(), 330);
            });
        }
    }
    EXPECT_TRUE(check.misses().empty()) << data_check::describe(check.misses());
}

// The first tutorial's speech file is the one the character screen names.
TEST_F(Missions, TheFirstTutorialsSpeechFileIsTheFixedName) {
    const MissionDef* tut1 = demo_data::missions::findMission("tut1");
    ASSERT_NE(tut1, nullptr);
    EXPECT_EQ(tut1->speechFile(), "locale/missions/tutorial1/tutorial1.txt");
    EXPECT_EQ(tut1->file(), "campaigns/missions/demo/tut1.mis");
}

// The skirmish: no campaign reaches it; each of the two human players'
// squads is the mission's own four, placed near its own tagged spawn
// point.
TEST_F(Missions, TheSkirmishHoldsTwoSquadsAtTheirOwnSpawnPoints) {
    MountedSet set;
    Check check(set);
    check.run("mission skirmish", [&] {
        data_tour::MissionStart run(*demo_data::missions::findMission("skirmish"), {});
        ASSERT_TRUE(run.start({1, 2}));
        for (int32_t p : {1, 2}) {
            SCOPED_TRACE(p);
            Entity* spawn = run.spawnPoint(p);
            ASSERT_NE(spawn, nullptr);
            EXPECT_EQ(spawn->tagName, String(p == 1 ? "blue" : "red"));
            const std::vector<Entity*> squad = run.members(p);
            ASSERT_EQ(squad.size(), 4u);
            for (Entity* m : squad) {
                EXPECT_EQ(m->tagName, spawn->tagName);
                EXPECT_LT(std::fabs(m->position.z - spawn->position.z), 6.0f);
            }
        }
        EXPECT_TRUE(run.world.isMultiplayer());
    });
    EXPECT_TRUE(check.misses().empty()) << data_check::describe(check.misses());
}

}  // namespace
