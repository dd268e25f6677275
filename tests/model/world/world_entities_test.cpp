// The World's entity table and handles, its tag index, entity texts, team
// relations, control modes and sight cache.
#include <gtest/gtest.h>

#include <map>

#include "tests/model/entity/entity_test_util.h"
#include "support/warning_capture.h"

using namespace entity_test;

namespace {

// Exercises the World's slot table and what is built on it: entities are added, named through
// handles, deleted and flushed, and the checks read the World's own fields as well as its answers.
// Deletion runs in two steps, a mark and queue first and the freeing at the flush, and the slot's
// stamp moves at both, which is what turns old handles stale. The tag index and the sight cache
// are driven with the same handles. Text posting, team relations and player modes are tested apart
// from that. Each test gets its own World from the scope member.
class WorldTable : public ::testing::Test {
protected:
    WorldScope scope;
    // Bound to the scope's World, so it must be declared after scope: members are initialised in
    // declaration order.
    World& world = scope.world;
};

TEST_F(WorldTable, TableGrowsTo1000ThenDoubles) {
    EXPECT_EQ(world.entityTable.size(), 1u);
    EXPECT_EQ(world.entityTable[0].entity, world.nullEntity);
    std::vector<Entity*> made;
    // With the null entity in slot 0, 999 more fill the 1000 slots exactly, and the next one has
    // to make the table grow.
    for (int i = 0; i < 999; ++i) {
        made.push_back(new Entity());
        ASSERT_TRUE(world.addEntity(made.back()));
        if (i == 0) {
            EXPECT_EQ(made[0]->tileIndex, 1);
            EXPECT_EQ(world.entityTable.size(), 1000u);
        }
    }
    EXPECT_EQ(made.back()->tileIndex, 999);
    // A head of 0 means that no slot is free; it cannot be mistaken for a real one, since slot 0
    // belongs to the null entity.
    EXPECT_EQ(world.freeHead, 0);
    auto* next = new Entity();
    ASSERT_TRUE(world.addEntity(next));
    EXPECT_EQ(next->tileIndex, 1000);
    EXPECT_EQ(world.entityTable.size(), 2000u);
    EXPECT_FALSE(world.addEntity(nullptr));
}

TEST_F(WorldTable, HandlesGoStaleOnDeletion) {
    Entity* e = addToWorld();
    const EntityHandle h = e->selfHandle;
    // A handle made from the entity takes the slot's current stamp, so it equals the one stored at
    // insertion.
    EXPECT_EQ(EntityHandle(e), h);
    EntityHandle copy = h;
    EXPECT_EQ(copy.getEntity(), e);

    world.deleteEntity(copy);
    // Only marked and queued so far: the object stays readable through e until flushDeletes.
    EXPECT_TRUE(e->deleted);
    EXPECT_EQ(copy, h);  // the caller's handle is left alone
    EntityHandle kept = h;
    EXPECT_EQ(kept.getEntity(), world.nullEntity);
    // Resolving a stale handle also clears the handle itself, which is why the tests resolve
    // copies and keep h for later comparison.
    EXPECT_TRUE(kept.isNull());
    // Made afresh from the entity, a handle names it until the flush.
    EntityHandle again(e);
    EXPECT_EQ(again.getEntity(), e);
    // The first of two steps, taken at the delete. The cast brings the sum, which is computed as
    // int, back to the 16 bits in which stamps wrap.
    EXPECT_EQ(world.entityTable[h.index].stamp, uint16_t(h.stamp + 1));

    // Deleting again, or through a stale handle, queues nothing more.
    world.deleteEntity(again);
    EntityHandle staleCopy = h;
    world.deleteEntity(staleCopy);
    EXPECT_EQ(world.pendingDeletes.size(), 1u);

    world.flushDeletes();
    // The flush steps the stamp again, so handles made between delete and flush (h.stamp + 1) go
    // stale just as the older ones do.
    EXPECT_EQ(world.entityTable[h.index].stamp, uint16_t(h.stamp + 2));
    EXPECT_EQ(world.entityTable[h.index].entity, world.nullEntity);
    EXPECT_EQ(world.freeHead, h.index);
    Entity* reused = addToWorld();
    EXPECT_EQ(reused->tileIndex, h.index);
    // The newcomer takes the stamp as the flush left it. With h at stamp 0, the handle made before
    // the flush had 1 and the new entity has 2, so neither old handle can name it.
    EXPECT_EQ(reused->selfHandle.stamp, uint16_t(h.stamp + 2));
}

TEST_F(WorldTable, ResolutionOfOddHandles) {
    Entity* e = addToWorld();
    struct Case {
        const char* what;
        EntityHandle handle;
        bool named;
        bool cleared;
    };
    // The first insertion grew the table to 1000 slots, so index 500 is in range but unused, while
    // 60000 lies past the end.
    const Case cases[] = {
        {"null", EntityHandle(0, 0), false, false},
        {"index 0 with a stamp", EntityHandle(5, 0), false, true},
        {"wrong stamp", EntityHandle(uint16_t(e->selfHandle.stamp + 1), e->selfHandle.index), false, true},
        {"past the table", EntityHandle(0, 60000), false, true},
        // A free slot holds the null entity under its current stamp.
        {"free slot", EntityHandle(0, 500), false, false},
        {"live", e->selfHandle, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy, because getEntity may clear the handle it is called on and c.handle is needed
        // for the comparison.
        EntityHandle h = c.handle;
        Entity* got = h.getEntity();
        EXPECT_EQ(got, c.named ? e : world.nullEntity);
        // A handle is cleared when its stamp or index does not fit the table. One that matches its
        // slot is kept, even where that slot holds the null entity.
        EXPECT_EQ(h, c.cleared ? EntityHandle() : c.handle);
    }
    EXPECT_EQ(world.handleOf(e->tileIndex), e->selfHandle);
    EXPECT_EQ(world.handleOf(60000), EntityHandle());
    EXPECT_EQ(EntityHandle(static_cast<const Entity*>(nullptr)), EntityHandle());
}

TEST_F(WorldTable, FlushFreesWhatDestructorsDelete) {
    struct Chain : Entity {
        EntityHandle next;
        ~Chain() override {
            // Runs inside the flush and queues another delete while the queue is being worked off.
            // The check covers a destructor that runs with no World set.
            if (theWorld) theWorld->deleteEntity(next);
        }
    };
    auto* a = addToWorld<Chain>();
    auto* b = addToWorld<Chain>();
    a->next = b->selfHandle;
    // Saved now, because b is freed during the flush and must not be read after it.
    const uint16_t bIndex = b->tileIndex;
    EntityHandle h = a->selfHandle;
    world.deleteEntity(h);
    // One call has to free both: freeing a queues b, so the flush must go on until the queue is
    // empty, not just through the entries it started with.
    world.flushDeletes();
    EXPECT_TRUE(world.pendingDeletes.empty());
    EXPECT_EQ(world.entityTable[bIndex].entity, world.nullEntity);
    // Last freed, first reused.
    EXPECT_EQ(world.freeHead, bIndex);
}

TEST_F(WorldTable, NullEntityIsRestored) {
    Entity* null = world.nullEntity;
    EXPECT_EQ(null->className, String("nullEntity"));
    EXPECT_TRUE(null->deleted);
    null->displayName = "x";
    null->playerIndex = 4;
    null->className = "Scribbled";
    null->deleted = 0;
    // Null handles are stamp 0, index 0, so a different stamp here would make them mismatch their
    // own slot until the reset.
    world.entityTable[0].stamp = 3;
    world.resetNullEntity();
    EXPECT_EQ(null->className, String("nullEntity"));
    EXPECT_EQ(null->playerIndex, 0);
    EXPECT_TRUE(null->deleted);
    EXPECT_EQ(world.entityTable[0].stamp, 0);
    EntityHandle h;
    world.deleteEntity(h);
    EXPECT_TRUE(world.pendingDeletes.empty());
    // Freeing the null entity has to leave it in place, since free slots and failed lookups all
    // lead to it.
    world.freeEntity(null);
    EXPECT_EQ(world.nullEntity, null);
}

TEST_F(WorldTable, TagIndex) {
    Entity* a = addToWorld();
    Entity* b = addToWorld();
    world.addEntityName(String("Guard"), a->selfHandle);
    world.addTag(String("Cook"), b->selfHandle);
    world.addTag(String("Guard"), b->selfHandle);
    world.addTag(String(), b->selfHandle);
    // Filled beforehand to show that findByName replaces the list's contents instead of adding to
    // them.
    std::vector<EntityHandle> found{a->selfHandle};
    world.findByName(String("Guard"), found);
    EXPECT_EQ(found, (std::vector<EntityHandle>{a->selfHandle, b->selfHandle}));
    // Lookups are case-sensitive, and a miss empties the list.
    world.findByName(String("guard"), found);
    EXPECT_TRUE(found.empty());
    world.eraseName(String("Guard"), EntityHandle(uint16_t(a->selfHandle.stamp + 1), a->selfHandle.index));
    world.eraseName(String("Guard"), a->selfHandle);
    world.findByName(String("Guard"), found);
    EXPECT_EQ(found, std::vector<EntityHandle>{b->selfHandle});
    found = {a->selfHandle};
    world.findByName(String(), found);
    EXPECT_TRUE(found.empty());
    // Left are Cook and Guard, both for b. The empty tag was not stored.
    EXPECT_EQ(world.tagNames.size(), 2u);

    // Many of one tag: erasing from the middle keeps the others' order, a
    // handle entered twice goes at once, and its other tags stay.
    std::vector<EntityHandle> guards{b->selfHandle};
    for (int i = 0; i < 5; ++i) {
        guards.push_back(addToWorld()->selfHandle);
        world.addTag(String("Guard"), guards.back());
    }
    // Enters the same handle a second time under Guard, so the single erase that follows has two
    // entries to remove.
    world.addTag(String("Guard"), guards[2]);
    world.eraseName(String("Guard"), guards[2]);
    world.eraseName(String("Cook"), guards[3]);  // not its tag: nothing
    guards.erase(guards.begin() + 2);
    world.findByName(String("Guard"), found);
    EXPECT_EQ(found, guards);
    world.eraseName(String("Guard"), b->selfHandle);
    world.findByName(String("Cook"), found);
    EXPECT_EQ(found, std::vector<EntityHandle>{b->selfHandle});
    // Four Guards and b's Cook: six handles had Guard, one of them twice, then guards[2] lost both
    // entries and b lost its one.
    EXPECT_EQ(world.tagNames.size(), 5u);
}

// Refuses texts until accept is set, then records each one as index, text and packed colour, so
// that a test can compare order and content in one go.
struct Handler : WorldHandler {
    bool accept = false;
    std::vector<std::string> shown;
    bool entityText(EntityHandle h, const String& text, Color c) override {
        if (!accept) return false;
        shown.push_back(std::to_string(h.index) + " " + text.c_str() + " " + std::to_string(c.word()));
        return true;
    }
};

TEST_F(WorldTable, RefusedTextsWaitAndComeFirst) {
    Handler handler;
    world.handler = &handler;
    const Color c{1, 2, 3, 4};
    for (const char* t : {"one", "two", "three"}) World::postEntityText(EntityHandle(0, 1), String(t), c);
    EXPECT_EQ(World::textQueue().size(), 3u);
    handler.accept = true;
    // Posting first offers the waiting texts again, oldest first, and then the new one.
    World::postEntityText(EntityHandle(0, 2), String("four"), c);
    const std::string w = std::to_string(c.word());
    EXPECT_EQ(handler.shown, (std::vector<std::string>{"1 one " + w, "1 two " + w, "1 three " + w, "2 four " + w}));
    EXPECT_TRUE(World::textQueue().empty());

    // A handler that takes the new text but not the old: the new overtakes.
    struct Picky : WorldHandler {
        std::vector<std::string> shown;
        bool entityText(EntityHandle, const String& text, Color) override {
            if (text == "old") return false;
            shown.push_back(text.c_str());
            return true;
        }
    } picky;
    world.handler = &picky;
    World::postEntityText(EntityHandle(), String("old"), c);
    World::postEntityText(EntityHandle(), String("new"), c);
    EXPECT_EQ(picky.shown, std::vector<std::string>{"new"});
    EXPECT_EQ(World::textQueue().size(), 1u);
    // Both handlers are locals of this test, so the World has to let go of them before they are
    // destroyed.
    world.handler = nullptr;
}

TEST_F(WorldTable, QueueKeepsTheNewestThousand) {
    // No handler is set, so every text waits. Of 1005 texts the oldest five, 0 to 4, are dropped,
    // which leaves 5 to 1004.
    for (int i = 0; i < 1005; ++i) World::postEntityText(EntityHandle(), String(std::to_string(i).c_str()), Color());
    ASSERT_EQ(World::textQueue().size(), World::maxQueuedTexts);
    EXPECT_EQ(World::textQueue().front().text, String("5"));
    EXPECT_EQ(World::textQueue().back().text, String("1004"));
}

TEST_F(WorldTable, PrintReportsAndPostsAWorldText) {
    World::defaultTextColour = Vec3(1.0f, 0.5f, 2.0f);
    WarningCapture warnings;
    World::print("duplicate key %s in entity stream", "x");
    // The colour is static and would outlast this test's World, so it is set to white again before
    // a check can end the test early.
    World::defaultTextColour = Vec3(1.0f, 1.0f, 1.0f);
    EXPECT_TRUE(warnings.saw("game/world/world"));
    EXPECT_TRUE(warnings.saw("duplicate key x in entity stream"));
    ASSERT_EQ(World::textQueue().size(), 1u);
    const World::QueuedText& q = World::textQueue().front();
    EXPECT_TRUE(q.speaker.isNull());
    EXPECT_EQ(q.text, String("duplicate key x in entity stream"));
    // Channels are scaled by 255, cut to whole numbers and clamped: 0.5 gives 127.5 and so 127,
    // 2.0 gives 510 and so 255. Alpha is full.
    EXPECT_EQ(q.colour, (Color{255, 127, 255, 255}));
}

TEST_F(WorldTable, TeamRelationNeedsTwoPlayers) {
    world.players.resize(2);
    world.players[0].team = 1;
    world.players[1].team = 4;
    // The two directions are stored apart and need not agree. The first player's team picks the
    // row, so teamRelation(0, 1) reads [1][4].
    world.currentRelations[1][4] = -3;
    world.currentRelations[4][1] = 6;
    EXPECT_EQ(world.teamRelation(0, 1), -3);
    EXPECT_EQ(world.teamRelation(1, 0), 6);
    EXPECT_EQ(world.teamRelation(-1, 1), 0);
    EXPECT_EQ(world.teamRelation(0, 2), 0);
    world.players[1].team = 9;  // no such team
    EXPECT_EQ(world.teamRelation(0, 1), 0);
}

TEST_F(WorldTable, ControlModes) {
    world.players.resize(2);
    Player& p = world.players[1];
    EXPECT_TRUE(p.isDisabled());
    p.setSquadMode();
    EXPECT_TRUE(p.isSquadMode());
    // The values just outside the accepted range; a refused mode leaves the current one in force.
    for (int32_t bad : {4, -1}) {
        p.setControlMode(bad);
        EXPECT_EQ(p.controlMode(), Player::SquadMode);
    }
    p.setControlMode(3);
    EXPECT_EQ(p.controlMode(), 3);
    // Mode 1 makes the player's Controller.
    p.setControllerMode();
    EXPECT_TRUE(p.isControllerMode());
    EXPECT_FALSE(p.controller.isNull());
    EXPECT_TRUE(world.entityFromHandle(p.controller)->isController());
    p.disable();
    EXPECT_TRUE(p.isDisabled());
}

class Sight : public WorldTable {
protected:
    void SetUp() override { ASSERT_TRUE(world.map.create(MapBox{-512, 0, -512, 512, 256, 512})); }
    // Puts a small box on the map. updateMapBounds comes last because it works from the bounds and
    // position set before it.
    Entity* at(float x, float z = 0.0f) {
        Entity* e = addToWorld();
        e->bounds = MapBox{0, 0, 0, 4, 8, 4};
        e->position = Vec3(x, 0.0f, z);
        e->updateMapBounds();
        return e;
    }
    // Twice as high as the boxes from at() and reaching past them on both sides in z. At x 5 it
    // covers 5 to 9, between boxes that start at 0 and 10.
    Entity* wall(float x) {
        Entity* w = addToWorld();
        w->bounds = MapBox{0, 0, 0, 4, 16, 32};
        w->position = Vec3(x, 0.0f, -4.0f);
        w->updateMapBounds();
        return w;
    }
};

TEST_F(Sight, PairKeyAndTheFirstDirectionDecides) {
    Entity* a = at(0.0f);
    Entity* b = at(10.0f);
    // The lower index goes in the high half whichever handle comes first: slots 1 and 2 give 65538
    // both ways.
    EXPECT_EQ(SightCache::pairKey(a->selfHandle, b->selfHandle), uint32_t(a->tileIndex) << 16 | b->tileIndex);
    EXPECT_EQ(SightCache::pairKey(b->selfHandle, a->selfHandle), SightCache::pairKey(a->selfHandle, b->selfHandle));
    EXPECT_TRUE(world.sightCache.query(10.4f, a->selfHandle, b->selfHandle));
    ASSERT_EQ(world.sightCache.entries.size(), 1u);
    // The time is rounded to whole seconds and the answer kept for two more: 10.4 counts as 10, so
    // it holds through 12.
    EXPECT_EQ(world.sightCache.entries.begin()->second.validUntil, 12u);
    wall(5.0f);
    // The wall already stands between them, but the stored answer is returned, and asking in the
    // other direction finds the same entry.
    EXPECT_TRUE(world.sightCache.query(11.0f, b->selfHandle, a->selfHandle));
    EXPECT_TRUE(world.sightCache.query(12.4f, a->selfHandle, b->selfHandle));  // t = 12: kept
    EXPECT_FALSE(world.sightCache.query(12.6f, a->selfHandle, b->selfHandle));  // t = 13: redone
    EXPECT_EQ(world.sightCache.entries.begin()->second.validUntil, 15u);
}

TEST_F(Sight, ActorsDoNotBlockAndDistanceDoes) {
    struct Body : Entity {
        bool isActor() override { return true; }
    };
    Entity* a = at(0.0f);
    Entity* b = at(10.0f);
    Entity* far = at(150.0f);
    auto* body = addToWorld<Body>();
    // The same box in the same place as wall(5.0f), so only isActor makes the difference.
    body->bounds = MapBox{0, 0, 0, 4, 16, 32};
    body->position = Vec3(5.0f, 0.0f, -4.0f);
    body->updateMapBounds();
    EXPECT_TRUE(world.sightCache.query(1.0f, a->selfHandle, b->selfHandle));
    EXPECT_FALSE(world.sightCache.query(1.0f, a->selfHandle, far->selfHandle));
}

TEST_F(Sight, StaleHandlesStoreNothingAndReusedSlotsAreNew) {
    Entity* a = at(0.0f);
    Entity* b = at(10.0f);
    EXPECT_FALSE(world.sightCache.query(1.0f, a->selfHandle, EntityHandle()));
    // The slot is b's but the stamp is not, so the handle is stale and the answer is no, with
    // nothing stored.
    EXPECT_FALSE(world.sightCache.query(1.0f, EntityHandle(9, b->selfHandle.index), a->selfHandle));
    EXPECT_TRUE(world.sightCache.entries.empty());

    EXPECT_TRUE(world.sightCache.query(1.0f, a->selfHandle, b->selfHandle));
    // b goes and a new entity takes its slot behind a wall: within the old
    // entry's two seconds it is still asked afresh.
    const uint16_t slot = b->tileIndex;
    b->destroy();
    world.flushDeletes();
    // Made before the wall, because the last freed slot is reused first and the wall would
    // otherwise take it.
    Entity* newcomer = at(10.0f);
    ASSERT_EQ(newcomer->tileIndex, slot);
    wall(5.0f);
    // The pair key holds indices only and so equals the old one; the old answer, still in time,
    // must not be given for the new entity.
    EXPECT_FALSE(world.sightCache.query(1.0f, a->selfHandle, newcomer->selfHandle));
}

// The open-addressed table against an ordered map under the same inserts
// and purges: clusters that wrap past the table's end, growth, and erasing
// while walking (each entry's validUntil is its generation).
TEST(SightTableTest, AgreesWithAnOrderedMapThroughGrowthAndPurges) {
    SightTable table;
    std::map<uint32_t, uint32_t> expected;
    // A fixed seed with wrapping 32-bit arithmetic gives the same keys on every run.
    uint32_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    // Compares in both directions: every slot walked must be in the map, and every key in the map
    // must be found by probing. An ASSERT in here leaves only the lambda, not the test.
    const auto check = [&](int round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(table.size(), expected.size());
        size_t walked = 0;
        for (const SightTable::Slot& s : table) {
            ++walked;
            const auto it = expected.find(s.first);
            ASSERT_NE(it, expected.end()) << s.first;
            EXPECT_EQ(s.second.validUntil, it->second);
        }
        EXPECT_EQ(walked, expected.size());
        for (const auto& [key, generation] : expected) {
            EXPECT_EQ(table.count(key), 1u) << key;
            // Doubles as a lookup: a key that is present must not be made again, so the check
            // leaves the table as it was.
            EXPECT_FALSE(table.tryEmplace(key).second) << key;
        }
    };
    for (uint32_t round = 0; round < 40; ++round) {
        for (int i = 0; i < 150; ++i) {
            // Few distinct keys, so repeats and long probe runs are common;
            // the extremes too.
            const uint32_t key = i == 0 ? 0xFFFFFFFFu : i == 1 ? 1u : (next() >> 8) % 4000u * 65537u;
            const auto [entry, made] = table.tryEmplace(key);
            EXPECT_EQ(made, expected.count(key) == 0) << key;
            // Only new entries get the round, matching emplace, which leaves an existing key's
            // value alone. A repeated key therefore keeps the round it was first made in.
            if (made) entry->validUntil = round;
            expected.emplace(key, round);
        }
        check(int(round));
        // Held at 0 for the first rounds, as the unsigned subtraction would wrap and purge
        // everything. In round 5 it is 2, so generations 2 to 5 stay.
        const uint32_t old = round >= 3 ? round - 3 : 0;
        table.eraseIf([old](const SightEntry& e) { return e.validUntil < old; });
        std::erase_if(expected, [old](const auto& kv) { return kv.second < old; });
        check(int(round));
    }
    // Makes sure the comparisons ran on a well-filled table and that the purges did not empty it.
    EXPECT_GT(table.size(), 100u);
    table.clear();
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.count(1u), 0u);
    // Indexing makes the missing entry, and the table must still work after clear.
    table[7].validUntil = 3;
    EXPECT_EQ(table.begin()->second.validUntil, 3u);
}

}  // namespace
