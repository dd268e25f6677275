// The World's construction, clearing, teardown and replacement, its team
// relations, the drift toward the target relations and the sight purge.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/model/entity/entity_test_util.h"
#include "tests/model/world/world_test_kit.h"
#include "morvane/render/render.h"
#include "support/warning_capture.h"
#include "support/stub_render.h"

using namespace world_test;

namespace {

// Tests that drive a World directly through its public fields and check the exact values each
// operation leaves. The fixture tests work on a world that is already cleared, so they overwrite
// fields first and then call clear, driftRelations, purgeSightCache or teardown. The LifecycleEnd
// tests build a WorldKit of their own because they delete or replace the World that is theWorld,
// and the kit's destructor acts on whichever World is current at the end. Time comes from
// FixedClocks and from gameMs, so nothing here waits on a real clock.
class Lifecycle : public WorldTest {};

// Builds a second World beside the fixture's and never clears it, so these are the constructor's
// values alone. Some differ from what clear leaves: there are no players yet, for example, where a
// cleared World has two.
TEST_F(Lifecycle, ConstructedValues) {
    FixedClocks::wallSeconds = 1234567;
    World fresh;
    EXPECT_FLOAT_EQ(fresh.maxStep, 0.1f);
    EXPECT_FLOAT_EQ(fresh.tickLength, 0.07f);
    EXPECT_FLOAT_EQ(fresh.refillPeriod, 7.0f);
    EXPECT_EQ(fresh.batchInterval, 2);
    EXPECT_EQ(fresh.relationDriftPeriod, 30000);
    EXPECT_FLOAT_EQ(fresh.refillRate, 1.0f / 7.0f);
    EXPECT_FLOAT_EQ(fresh.refillShare, 0.03f);
    EXPECT_EQ(fresh.periodicInterval, 3);
    EXPECT_FLOAT_EQ(fresh.lightLevel, 1.0f);
    EXPECT_EQ(fresh.realTime, 1);
    // The seed is one multiply-and-add step on the wall clock in 32-bit unsigned arithmetic, which
    // wraps: 1234567 gives 264215918382, kept as 2222913326. The u suffixes make the expected
    // value wrap the same way.
    EXPECT_EQ(fresh.randomState.seed(), 1234567u * 214013u + 2531011u);
    EXPECT_TRUE(fresh.players.empty());
    EXPECT_TRUE(fresh.speechFile.isEmpty());
    // Before clear, team 0 is in use and unnamed; clear turns both round, naming it "No Team" and
    // marking it not in use.
    EXPECT_EQ(fresh.teams[0].inUse, 1);
    EXPECT_TRUE(fresh.teams[0].name.isEmpty());
    EXPECT_EQ(fresh.handler, nullptr);
    EXPECT_EQ(fresh.triggers.triggerCount(), 0u);
}

TEST_F(Lifecycle, TheMapAsksItsWorld) {
    // The map holds its world as a MapWorld pointer, so the World's address is converted to that
    // base before comparing.
    ASSERT_EQ(world.map.world, static_cast<MapWorld*>(&world));
    world.frames = 41;
    EXPECT_EQ(world.map.world->frameCount(), 41);
    // A changed entity records the next frame, which the passes redraw.
    TestEntity* e = make<TestEntity>();
    e->updateMapBounds();
    EXPECT_EQ(e->changedFrame, 42);
    // The viewer's sight: a player without members sees nothing.
    EXPECT_EQ(world.map.world->canSeeEntity(&world.players[1], *e), 0);
}

TEST_F(Lifecycle, ClearedValues) {
    // Scribble over what clear must restore.
    FixedClocks::realMs = 777;
    world.gameMs = 99999;
    world.tick = 50;
    world.frames = 9;
    world.seedBase = 4;
    world.gameSeconds = 3.5f;
    world.hourMark = 12;
    world.pause(true);
    world.players.resize(5);
    world.vars.set(String("a"), String("b"));
    world.timers.start(String("t"), 5, true);
    campaign.vars.set(String("c"), String("d"));
    world.speechNodes.emplace_back();
    world.speechFile = "mission.txt";
    world.speechNames.push_back(String("Ann"));
    world.speechLists.emplace_back();
    world.zones.emplace_back();
    world.objectives.emplace_back();
    world.minimap.reset(new ImageZAR());
    world.combatants.push_back(EntityHandle(3, 1));
    world.turnIndex = 1;
    world.realTime = 0;
    world.exitGrids = 1;
    world.triggerMines.push_back(EntityHandle(4, 1));
    world.lights.push_back(EntityHandle(5, 1));
    make<TestEntity>();
    world.clear();

    // The frame timing restarts from the real clock, which was set to 777 above, so the first
    // frame after a clear measures no time from the old mission.
    EXPECT_EQ(world.lastRealMs, 777u);
    EXPECT_EQ(world.gameMs, 1u);
    EXPECT_EQ(world.tickTime, 0.0001f);
    EXPECT_EQ(world.tick, 0);
    EXPECT_EQ(world.frames, 0);
    EXPECT_EQ(world.seedBase, 0);
    EXPECT_EQ(world.gameSeconds, 0.0f);
    EXPECT_EQ(world.hourMark, 0u);
    EXPECT_FALSE(world.paused);
    EXPECT_EQ(world.pauseDepth, 0);
    // Only slot 0 is left, which stands for the null entity; the entity made just before clear is
    // gone from the table.
    EXPECT_EQ(world.entityTable.size(), 1u);
    EXPECT_EQ(world.map.mapReady, 0);  // no mission is loaded yet

    ASSERT_EQ(world.players.size(), 2u);
    EXPECT_EQ(world.players[0].sideName, String("Scenery"));
    EXPECT_TRUE(world.players[0].isDisabled());
    EXPECT_EQ(world.players[1].sideName, String("Human"));
    EXPECT_TRUE(world.players[1].isSquadMode());

    EXPECT_EQ(world.teams[0].name, String("No Team"));
    EXPECT_EQ(world.teams[0].inUse, 0);
    for (int32_t t = 1; t < World::teamCount; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(world.teams[t].name, String(("Team " + std::to_string(t)).c_str()));
        EXPECT_EQ(world.teams[t].inUse, 1);
    }
    for (int32_t a = 0; a < World::teamCount; ++a)
        for (int32_t b = 0; b < World::teamCount; ++b) {
            // A team stands at 10 toward itself and at 0 toward every other. Team 0 is the
            // exception, with 0 even toward itself.
            const int8_t want = a == b && a != 0 ? 10 : 0;
            EXPECT_EQ(world.currentRelations[a][b], want) << a << "," << b;
            EXPECT_EQ(world.targetRelations[a][b], want) << a << "," << b;
        }
    // The first drift is due one full period after the restarted game clock: 1 + 30000.
    EXPECT_EQ(world.nextRelationDrift, 30001u);

    EXPECT_TRUE(world.vars.varNames.empty());
    EXPECT_TRUE(world.timers.timerNames.empty());
    // The campaign's variables last for the whole campaign.
    EXPECT_EQ(campaign.vars.get(String("c")), String("d"));
    EXPECT_TRUE(world.speechNodes.empty());
    EXPECT_EQ(world.speechFile, String(".txt"));
    EXPECT_TRUE(world.speechNames.empty());
    EXPECT_TRUE(world.speechLists.empty());

    // Nothing of the old mission's zones, objectives, minimap or combat.
    EXPECT_TRUE(world.zones.empty());
    EXPECT_TRUE(world.objectives.empty());
    EXPECT_EQ(world.minimap.get(), nullptr);
    EXPECT_TRUE(world.combatants.empty());
    EXPECT_EQ(world.turnIndex, 0);
    EXPECT_EQ(world.realTime, 1);
    EXPECT_EQ(world.exitGrids, 0);
    EXPECT_TRUE(world.triggerMines.empty());
    EXPECT_TRUE(world.lights.empty());

    // ".txt" names no speech file: loading it reads and prints nothing.
    WarningCapture warnings;
    world.loadSpeechFile(String());
    EXPECT_FALSE(warnings.saw("speech")) << warnings.text();
}

// Arguments are player indexes, while the matrix is indexed by the players' team numbers, here
// index plus one. Between a squad and a Controller the write lands in the Controller's row
// whichever way round they are given: players 0 and 1 are teams 1 and 2, and both orders write
// cell [2][1]. Two squads write the first one's row.
TEST_F(Lifecycle, TeamRelations) {
    world.players.resize(3);
    world.players[0].team = 1;
    world.players[1].team = 2;
    world.players[2].team = 3;
    world.players[0].mode = Player::SquadMode;
    world.players[1].mode = Player::ControllerMode;
    world.players[2].mode = Player::SquadMode;
    struct Case {
        const char* what;
        int32_t a, b;
        int32_t row, column;  // the cell written; -1: none
    };
    const Case cases[] = {
        {"squad toward Controller: b's row", 0, 1, 2, 1},
        {"two squads: a's row", 0, 2, 1, 3},
        {"Controller toward squad: a's row", 1, 0, 2, 1},
        {"no such player", 0, 3, -1, -1},
        {"negative index", -1, 0, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int8_t before[World::teamCount][World::teamCount];
        std::memcpy(before, world.currentRelations, sizeof before);
        world.setTeamRelation(-7, c.a, c.b);
        // The whole matrix is compared, so a write to a second cell, such as the mirrored one,
        // fails too. With row and column -1 no cell matches, and everything must be unchanged.
        for (int32_t r = 0; r < World::teamCount; ++r)
            for (int32_t k = 0; k < World::teamCount; ++k)
                EXPECT_EQ(world.currentRelations[r][k], r == c.row && k == c.column ? -7 : before[r][k]);
        // Puts the matrix back so that each case starts from the same values; the first and third
        // cases write the same cell.
        std::memcpy(world.currentRelations, before, sizeof before);
    }
    world.currentRelations[1][2] = 4;
    // Reading takes the first player's row with no regard to mode: players 0 and 1 read cell
    // [1][2], whereas setting the same pair above wrote [2][1].
    EXPECT_EQ(world.teamRelation(0, 1), 4);
    EXPECT_EQ(world.teamRelation(-1, 1), 0);
    // With three players, index 3 is one past the end; an index out of range on either side reads
    // as neutral 0.
    EXPECT_EQ(world.teamRelation(3, 1), 0);
    EXPECT_EQ(world.teamRelation(1, 3), 0);
}

TEST_F(Lifecycle, RelationsDriftWithTheGameClock) {
    world.targetRelations[2][5] = 3;
    world.currentRelations[2][5] = -5;
    world.currentRelations[4][6] = 2;  // its target is 0
    int32_t passes = 0;
    std::vector<int32_t> seen;
    // The limit of 20 ends the loop should the relation never reach its target, so a failure shows
    // up in the pass count instead of hanging.
    while (world.currentRelations[2][5] != 3 && passes < 20) {
        // While the game clock stands, no pass is due however often asked.
        for (int i = 0; i < 3; ++i) world.driftRelations(1);
        // Recorded before the clock moves, so the list shows the value each pass starts from. The
        // final 3 is therefore missing from it.
        seen.push_back(world.currentRelations[2][5]);
        // The clock goes from 1 to 30001, exactly the due time, so a pass is due at equality and
        // not only beyond it.
        world.gameMs += 30000;
        world.driftRelations(1);
        ++passes;
    }
    // From -5 to 3 is a gap of 8, closed by one each pass.
    EXPECT_EQ(passes, 8);
    EXPECT_EQ(seen, (std::vector<int32_t>{-5, -4, -3, -2, -1, 0, 1, 2}));
    // Reached its target after two passes and stayed there for the other six, so a settled
    // relation does not swing past.
    EXPECT_EQ(world.currentRelations[4][6], 0);
    EXPECT_EQ(world.currentRelations[1][1], 10);  // equal to its target
    EXPECT_EQ(world.nextRelationDrift, world.gameMs + 30000);
    // A larger step closes the gap in one pass, never overshooting.
    world.currentRelations[2][5] = -5;
    world.gameMs += 30000;
    world.driftRelations(100);
    EXPECT_EQ(world.currentRelations[2][5], 3);
}

TEST_F(Lifecycle, SightPurgeKeepsEntriesFor100Seconds) {
    struct Case {
        float time;
        bool kept;
    };
    // The first entry is stamped 12, so it is 99.9 seconds old at 111.9 and stays, and exactly 100
    // at 112 and goes. The entry stamped 69990 lies ahead of the clock in the first three cases,
    // and being newer than the given time does not remove it.
    const Case cases[] = {{12.0f, true}, {111.9f, true}, {112.0f, false}, {70000.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        world.sightCache.entries.clear();
        world.sightCache.entries[1] = SightEntry{1, 12, 0, 0};
        // An entry made at 18 hours of play: kept, since the clock is not
        // wrapped at 65536 seconds.
        world.sightCache.entries[2] = SightEntry{1, 69990, 0, 0};
        world.purgeSightCache(c.time);
        EXPECT_EQ(world.sightCache.entries.count(1), c.kept ? 1u : 0u);
        EXPECT_EQ(world.sightCache.entries.count(2), 1u);
    }
}

TEST_F(Lifecycle, TeardownDestroysEverythingAndReportsLeaks) {
    WarningCapture warnings;
    // The text queue is static and outlives a World, so it is emptied first to make the count
    // below cover this teardown alone.
    World::textQueue().clear();
    ASSERT_TRUE(world.map.create(MapBox{-512, 0, -512, 512, 256, 512}));
    TestEntity* placed = make<TestEntity>("Placed");
    place(*placed, Vec3(5.0f, 0.0f, 5.0f));
    TestEntity* held = make<TestEntity>("Held");
    ASSERT_TRUE(placed->setTrap(held->selfHandle));  // owned: goes with its holder
    TestEntity* loose = make<TestEntity>("Loose");
    loose->className = "Crate";
    TestEntity* pending = make<TestEntity>("Pending");
    EntityHandle h = pending->selfHandle;
    // Only queues the entity; no flushDeletes follows, so teardown has to deal with a deletion
    // still pending.
    world.deleteEntity(h);
    world.teardown();
    // One line for four entities: the placed one, the one it holds and the one queued for deletion
    // are no leaks. Only the loose one, which nothing holds, is reported.
    EXPECT_EQ(World::textQueue().size(), 1u);
    ASSERT_FALSE(World::textQueue().empty());
    EXPECT_EQ(World::textQueue().front().text, String("Leak: 1 x <Crate> Loose"));
    EXPECT_TRUE(warnings.saw("Leak: 1 x <Crate> Loose"));
    EXPECT_EQ(world.entityTable.size(), 1u);
    EXPECT_EQ(world.entityTable[0].entity, world.nullEntity);
    EXPECT_TRUE(world.pendingDeletes.empty());
    EXPECT_EQ(world.map.mapReady, 0);
    // Slot 0 stays: the next add gets index 1.
    EXPECT_EQ(make<TestEntity>()->tileIndex, 1);
}

// A count of 0 is reported as 1. Each case makes another entity in the same World and still finds
// a single line, so an entity reported once is not reported again by the next call.
TEST_F(Lifecycle, LeakCountIsTheStackCountAtLeastOne) {
    struct Case {
        int32_t count;
        const char* line;
    };
    const Case cases[] = {{0, "Leak: 1 x <Entity> L"}, {1, "Leak: 1 x <Entity> L"}, {7, "Leak: 7 x <Entity> L"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        World::textQueue().clear();
        make<TestEntity>("L")->count = c.count;
        world.reportLeaks();
        ASSERT_EQ(World::textQueue().size(), 1u);
        EXPECT_EQ(World::textQueue().front().text, String(c.line));
    }
}

// A World deleted without teardown destroys what its table holds, those
// still queued for deletion included (the sanitizers check nothing leaks).
TEST(LifecycleEnd, DeletingWithoutTeardownFreesTheTable) {
    WorldKit kit;
    World* w = kit.world;
    int32_t freed = 0;
    struct Counted : TestEntity {
        int32_t* freed = nullptr;
        ~Counted() override { ++*freed; }
    };
    for (int i = 0; i < 3; ++i) make<Counted>()->freed = &freed;
    Counted* queued = make<Counted>();
    queued->freed = &freed;
    EntityHandle h = queued->selfHandle;
    w->deleteEntity(h);
    // Deleting the World also sets theWorld to null. The kit's destructor relies on that: it finds
    // theWorld different from its own pointer and does not delete the World a second time.
    delete w;
    EXPECT_EQ(theWorld, nullptr);
    // Three entities from the table and the one queued, each destroyed exactly once; a double
    // deletion would raise the count.
    EXPECT_EQ(freed, 4);
}

TEST(LifecycleEnd, RecreateKeepsTheRender) {
    World::recreate();  // no World: nothing
    EXPECT_EQ(theWorld, nullptr);
    WorldKit kit;
    auto* render = new StubRender;
    kit.world->map.setRender(render);
    // The test gives up its own reference once the map has the render, so from here the render
    // lives by the reference the map holds, which must carry over to the new World.
    render->release();
    make<TestEntity>();
    World::recreate();
    ASSERT_NE(theWorld, nullptr);
    EXPECT_EQ(theWorld->map.render(), render);
    // The entity made above did not come along, and the two players show that the new World has
    // already been cleared.
    EXPECT_EQ(theWorld->entityTable.size(), 1u);
    EXPECT_EQ(theWorld->players.size(), 2u);
    // The kit deletes the World that is theWorld now.
    kit.world = theWorld;
}

TEST_F(Lifecycle, ResetRandomFindsTheSelectionMarker) {
    entity_test::SpriteRecipe recipe;
    kit.data.write("sprites/misc/circle.spr", entity_test::spriteBytes(recipe));
    // Another sprite name is looked up first so that the marker does not get the first index,
    // which lets the check against 0 below tell a found marker from an unset one.
    world.map.getSpriteIndex(String("sprites/other.spr"));
    world.randomState.setSeed(99);
    EXPECT_TRUE(world.resetRandom());
    EXPECT_EQ(world.randomState.seed(), 0u);
    EXPECT_NE(world.circleSprite, 0);
    EXPECT_EQ(world.circleSprite, world.map.getSpriteIndex(String("sprites/misc/circle.spr")));
    EXPECT_TRUE(world.acceptAll(PlayerInfo()));
}

}  // namespace
