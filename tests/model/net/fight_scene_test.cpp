// The fight scene (fight_scene.h) as the regression check of lockstep: the
// same scene twice in one process gives the same list line for line, and
// building the saved game every 100th tick changes nothing of what follows,
// and a game saved and loaded plays on as the game it was saved from.
// The scene itself is a fight that lasts: both sides hurt, the door, the
// chest, the trigger mine, the gunner's bursts and the turn-based stretch
// all happen.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "tests/model/net/fight_scene.h"
#include "morvane/file/checksum_file.h"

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
    int32_t firstFlight = -1;  // the first tick after which the gunner's rounds flew
    int32_t flightTicks = 0;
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
        if (scene.roundsInFlight() > 0) {
            if (r.firstFlight < 0) r.firstFlight = t;
            ++r.flightTicks;
        }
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

// The entity checksums as the World first computed them, kept here as the
// reference: each live entity's sync record streamed into a ChecksumFile
// whose sums start from 0.
std::vector<uint32_t> streamedChecksums(World& world) {
    RefPtr<ChecksumFile> sums(new ChecksumFile);
    BOStream stream(sums.get());
    std::vector<uint32_t> out;
    for (size_t i = 1; i < world.entityTable.size(); ++i) {
        Entity* e = world.entityTable[i].entity;
        if (e == world.nullEntity) continue;
        sums->setSeed(0);
        if (e->writeSyncState(stream)) out.push_back(sums->value());
    }
    return out;
}

// Peers and replays compare the checksums, so summing them from the fields
// keeps every value the streamed records gave, tick for tick.
TEST(FightScene, ChecksumsSummedFromTheFieldsAreThoseOfTheStreamedRecords) {
    Scene scene;
    scene.buildSaves = false;
    size_t most = 0;
    for (int32_t t = 0; t < kTicks; ++t) {
        scene.step();
        std::vector<uint32_t> sums;
        scene.world.entityChecksums(sums);
        ASSERT_EQ(sums, streamedChecksums(scene.world)) << "tick " << t;
        most = std::max(most, sums.size());
    }
    EXPECT_GT(most, size_t(20)) << "the scene's entities were summed";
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
    // The gunner's first burst is the attack ordered at tick 400: it flies
    // after its reaction delay and the attack sequence's release.
    EXPECT_GE(a.firstFlight, 400);
    EXPECT_LE(a.firstFlight, 420);
    EXPECT_GT(a.flightTicks, 100);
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

// A saved game built before the tick runs, with what the script keeps.
struct Saved {
    int32_t tick;
    std::string mission, game;
    Scene::ScriptState script;
};

// The reference run's lines up to the tick, the slots after it: what a
// difference is named with (run again only when one is found).
std::vector<std::string> referenceSlots(int32_t tick) {
    Scene scene;
    for (int32_t t = 0; t <= tick; ++t) scene.step();
    return scene.slots();
}

// The first slot whose line differs between the two lists, with its class
// and name from both.
std::string firstDifferingSlot(const std::vector<std::string>& played, const std::vector<std::string>& loaded) {
    for (size_t i = 0; i < std::max(played.size(), loaded.size()); ++i) {
        const std::string a = i < played.size() ? played[i] : "-", b = i < loaded.size() ? loaded[i] : "-";
        if (a != b) return "played " + a + "\n  loaded " + b;
    }
    return "no slot differs";
}

// One reference run; saved games built before a tick runs, each loaded
// into a fresh World through the real loader with the local game's client
// and played on 2,000 ticks: every line equals the reference's line for
// that tick, and a difference names the tick, the slot and the entity's
// class and name. The save of tick 1,100 is taken in turn-based combat, a
// round going on; that of tick 1,900 with the door opening and a batch
// broadcast but not yet received.
TEST(FightScene, ASavedGameLoadedPlaysOnAsTheGameItWasSavedFrom) {
    struct Case {
        int32_t tick, span;
    };
    const Case cases[] = {{400, 2000}, {1100, 2000}, {1900, 2000}};
    int32_t last = 0;
    for (const Case& c : cases) last = std::max(last, c.tick + c.span);
    std::vector<std::string> reference;
    std::vector<Saved> saves;
    {
        Scene scene;
        for (int32_t t = 0; t < last; ++t) {
            for (const Case& c : cases) {
                if (c.tick != t) continue;
                ASSERT_EQ(scene.world.tick, t);
                std::string mission = scene.writeMission();
                saves.push_back({t, std::move(mission), scene.savedGame(), scene.scriptState()});
                ASSERT_FALSE(saves.back().mission.empty());
                ASSERT_FALSE(saves.back().game.empty());
            }
            if (t == 1100) {
                EXPECT_EQ(scene.world.realTime, 0) << "the save of tick 1100 is taken in turn-based combat";
                EntityHandle on = scene.world.currentTurnEntity();
                auto* a = dynamic_cast<Actor*>(scene.world.entityFromHandle(on));
                ASSERT_NE(a, nullptr);
                EXPECT_LT(a->actionPoints(), a->maxActionPoints()) << "the combatant on turn has spent points";
            }
            if (t == 1900) {
                // Read after the save was built: building it pumped the
                // networks, so what is in flight is what the save holds.
                EXPECT_GT(scene.roundsInFlight(), 0) << "a burst is in flight at the save of tick 1900";
                EXPECT_EQ(scene.door->stateName, String("Opening"));
                EXPECT_GT(scene.ordersInFlight(), 0u) << "the order of tick 1899 is not yet executed";
            }
            reference.push_back(scene.step().text());
        }
    }
    ASSERT_EQ(saves.size(), std::size(cases));
    for (size_t k = 0; k < saves.size(); ++k) {
        const Saved& save = saves[k];
        SCOPED_TRACE("the saved game of tick " + std::to_string(save.tick));
        int32_t differs = -1;
        std::string line;
        std::vector<std::string> loadedSlots;
        {
            Scene scene;
            scene.useMission(save.mission);
            ASSERT_TRUE(scene.loadSaved(save.game, &save.script));
            ASSERT_EQ(scene.world.tick, save.tick);
            // Ruling 11 from the other side: the loaded game saves as the
            // game it was loaded from.
            EXPECT_TRUE(scene.savedGame() == save.game) << "the loaded World saves other bytes";
            for (int32_t t = save.tick; t < save.tick + cases[k].span; ++t) {
                line = scene.step().text();
                if (line == reference[size_t(t)]) continue;
                differs = t;
                loadedSlots = scene.slots();
                break;
            }
        }
        if (differs < 0) continue;
        ADD_FAILURE() << "tick " << differs << " differs:\n  played " << reference[size_t(differs)] << "\n  loaded " << line
                      << "\n  " << firstDifferingSlot(referenceSlots(differs), loadedSlots);
        return;
    }
}

}  // namespace

// The burst gunner fires at the start of each of his turns: every round
// lands within the flight time a round takes in real time, whoever's turn
// it is by then, and none hangs in the air.
TEST(FightScene, RoundsFiredInTurnsLandAsInRealTime) {
    Scene scene;
    int32_t run = 0, longestRealTime = 0, longestInTurns = 0, shots = 0;
    EntityHandle lastTurn;
    for (int32_t t = 0; t < Script::combatEnd; ++t) {
        scene.step();
        const bool turns = scene.world.realTime == 0;
        if (turns) {
            const EntityHandle on = scene.world.currentTurnEntity();
            if (on == scene.squad[2]->selfHandle && !(on == lastTurn)) {
                scene.client().sendAttack(on, scene.raiders[1]->selfHandle, false, 0, false);
                ++shots;
            }
            lastTurn = on;
        }
        run = scene.roundsInFlight() > 0 ? run + 1 : 0;
        int32_t& longest = turns ? longestInTurns : longestRealTime;
        longest = std::max(longest, run);
    }
    ASSERT_GT(longestRealTime, 0) << "the real-time burst of tick 400 flew";
    ASSERT_GT(shots, 1);
    EXPECT_GT(longestInTurns, 0) << "rounds flew in turns";
    EXPECT_LE(longestInTurns, 2 * longestRealTime);
    EXPECT_EQ(scene.roundsInFlight(), 0);
}
