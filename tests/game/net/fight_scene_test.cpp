// The fight scene (fight_scene.h) as the regression check of lockstep: the
// same scene twice in one process gives the same list line for line, and
// building the saved game every 100th tick changes nothing of what follows.
// The scene itself is a fight that lasts: both sides hurt, the door, the
// chest, the trigger mine and the turn-based stretch all happen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/net/fight_scene.h"

namespace {

using fight_scene::Line;
using fight_scene::Scene;
using fight_scene::Script;

// Past the turn-based stretch.
constexpr int32_t kTicks = Script::combatEnd + 200;

struct SceneRun {
    std::vector<Line> lines;
    bool turnBased = false;   // some tick ran in turn-based combat
    bool doorOpened = false;  // the door stood open at some tick
    std::string doorAtEnd, chestAtEnd;
    int32_t squadHurt = 0, raidersHurt = 0;
    int32_t lampSteps = 0;  // ticks whose flicker letter differed from the last
    size_t mines = 0;
};

SceneRun play(bool buildSaves) {
    SceneRun r;
    Scene scene;
    scene.buildSaves = buildSaves;
    int32_t letter = scene.lamp->intensityPosition;
    for (int32_t t = 0; t < kTicks; ++t) {
        r.lines.push_back(scene.step());
        r.turnBased |= scene.world.realTime == 0;
        r.doorOpened |= scene.door->isOpen();
        if (scene.lamp->intensityPosition != letter) ++r.lampSteps;
        letter = scene.lamp->intensityPosition;
    }
    r.doorAtEnd = scene.door->stateName.c_str();
    r.chestAtEnd = scene.chest->stateName.c_str();
    for (Actor* a : scene.squad) r.squadHurt += a->status_.hitPoints < 1000;
    for (Actor* a : scene.raiders) r.raidersHurt += a->status_.hitPoints < 1000;
    r.mines = scene.world.triggerMines.size();
    return r;
}

// The run that builds its saves, shared by the two tests.
const SceneRun& savingRun() {
    static const SceneRun r = play(true);
    return r;
}

TEST(FightScene, TheSameSceneTwiceGivesTheSameList) {
    const SceneRun& a = savingRun();
    const SceneRun b = play(true);
    ASSERT_EQ(a.lines.size(), size_t(kTicks));
    ASSERT_EQ(b.lines.size(), a.lines.size());
    for (size_t i = 0; i < a.lines.size(); ++i) {
        ASSERT_EQ(a.lines[i].tick, int32_t(i)) << "the World stalled";
        ASSERT_EQ(b.lines[i].text(), a.lines[i].text()) << "first differing tick " << i;
    }
    // The game clock and the generator went on every tick; the saved game
    // was built.
    EXPECT_GT(a.lines.back().gameMs, a.lines.front().gameMs + uint64_t(kTicks) * 60);
    EXPECT_TRUE(a.lines[100].saved);
    EXPECT_NE(a.lines[100].save, a.lines[200].save);

    // What the scene promises happened.
    EXPECT_TRUE(a.turnBased);
    EXPECT_EQ(a.lines.back().gameMs - a.lines[a.lines.size() - 2].gameMs, 70u) << "back in real time";
    EXPECT_TRUE(a.doorOpened);
    EXPECT_EQ(a.doorAtEnd, "Closed") << "the door closes by itself";
    EXPECT_EQ(a.chestAtEnd, "Opened");
    EXPECT_GE(a.squadHurt, 1);
    EXPECT_GE(a.raidersHurt, 1);
    EXPECT_GT(a.lampSteps, 10);
    EXPECT_EQ(a.mines, 0u) << "the trigger mine went off";
}

// Ruling 11: writing never changes an entity, so a run that builds its saved
// game every 100th tick plays as one that never does.
TEST(FightScene, BuildingTheSavedGameChangesNothing) {
    const SceneRun& a = savingRun();
    const SceneRun b = play(false);
    ASSERT_EQ(b.lines.size(), a.lines.size());
    for (size_t i = 0; i < a.lines.size(); ++i) {
        Line l = a.lines[i];
        l.saved = false;
        l.save = 0;
        ASSERT_EQ(b.lines[i].text(), l.text()) << "first differing tick " << i;
    }
}

}  // namespace
