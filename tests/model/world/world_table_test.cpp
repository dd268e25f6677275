// The entity table's limits and its diagnostics.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/model/world/world_test_kit.h"
#include "support/warning_capture.h"

using namespace world_test;

namespace {

class Table : public WorldTest {
protected:
    // A table of n occupied slots (all holding one placeholder entity) with
    // an empty free list, without making n entities.
    void fillTo(size_t n) {
        world.entityTable.resize(n, EntitySlot{&placeholder, 0, 0});
        world.freeHead = 0;
    }
    void TearDown() override {
        // The placeholder belongs to the test, not the table.
        for (EntitySlot& s : world.entityTable)
            if (s.entity == &placeholder) s.entity = world.nullEntity;
    }
    Entity placeholder;
};

TEST_F(Table, GrowthStopsAt65536Slots) {
    fillTo(64000);
    auto* e = new TestEntity;
    ASSERT_TRUE(world.addEntity(e));
    e->reset();  // its handle, so that it can be deleted
    EXPECT_EQ(e->tileIndex, 64000);
    EXPECT_EQ(world.entityTable.size(), World::maxSlots);
    EXPECT_EQ(world.freeHead, 64001);
    // The last slot is 65535; indices never wrap.
    world.freeHead = 65535;
    world.entityTable[65535].nextFree = 0;
    auto* last = new TestEntity;
    ASSERT_TRUE(world.addEntity(last));
    last->reset();
    EXPECT_EQ(last->tileIndex, 65535);
}

using TableDeathTest = Table;

// The fatal line goes to the debug stream; a copy on stderr lets the death
// test see it before the reporter ends the process.
int fatalToStderr(const char* line) {
    std::fputs(line, stderr);
    return Log::printFatal(line);
}

TEST_F(TableDeathTest, NoSlotLeftIsFatal) {
    fillTo(World::maxSlots);
    auto* e = new TestEntity;
    EXPECT_EXIT((fatalLog.setOutput(&fatalToStderr), world.addEntity(e)), testing::ExitedWithCode(fatalExitCode),
                "fatal error.*Invalid entity allocation index");
    delete e;
}

TEST_F(TableDeathTest, BadFreeHeadIsFatal) {
    make<TestEntity>();
    world.freeHead = uint16_t(world.entityTable.size() + 5);
    auto* e = new TestEntity;
    EXPECT_EXIT((fatalLog.setOutput(&fatalToStderr), world.addEntity(e)), testing::ExitedWithCode(fatalExitCode),
                "game/world/world-entities.*fatal error.*Invalid entity allocation index");
    delete e;
}

// Should the fatal report return (an output that does not end the process),
// nothing is added.
TEST_F(Table, FatalReportThatReturnsAddsNothing) {
    static std::vector<std::string> lines;
    lines.clear();
    const Log::Output old = fatalLog.output();
    fatalLog.setOutput([](const char* line) {
        lines.push_back(line);
        return 0;
    });
    make<TestEntity>();
    const uint16_t head = uint16_t(world.entityTable.size());
    world.freeHead = head;
    auto* e = new TestEntity;
    const bool added = world.addEntity(e);
    fatalLog.setOutput(old);
    EXPECT_FALSE(added);
    EXPECT_EQ(world.freeHead, head);
    EXPECT_EQ(world.liveEntityCount(), 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Invalid entity allocation index"), std::string::npos);
    delete e;
}

TEST_F(Table, LiveEntitiesAndSerials) {
    TestEntity* a = make<TestEntity>();
    TestEntity* b = make<TestEntity>();
    TestEntity* c = make<TestEntity>();
    a->serial = 7;
    b->serial = 8;
    c->serial = 8;
    EntityHandle hb = b->selfHandle;
    world.deleteEntity(hb);
    std::vector<EntityHandle> live;
    world.collectLiveEntities(live);
    // Deleted this tick, not freed yet: still listed, under its new stamp.
    EXPECT_EQ(live, (std::vector<EntityHandle>{a->selfHandle, EntityHandle(b), c->selfHandle}));
    EXPECT_EQ(world.liveEntityCount(), 3);
    EXPECT_EQ(world.findBySerial(7), a->selfHandle);
    EXPECT_EQ(world.findBySerial(8), c->selfHandle);  // the deleted one is skipped
    EXPECT_EQ(world.findBySerial(9), EntityHandle());
    world.flushDeletes();
    EXPECT_EQ(world.liveEntityCount(), 2);
}

TEST_F(Table, DiagnosticLines) {
    ASSERT_TRUE(world.map.create(MapBox{-512, 0, -512, 512, 256, 512}));
    TestEntity* placed = make<TestEntity>("Crate");
    place(*placed, Vec3(1.0f, 0.0f, 1.0f));
    placed->entPath = "entities/crate.ent";
    TestEntity* loot = make<TestEntity>("Ammo");
    loot->count = 12;
    placed->setTrap(loot->selfHandle);  // reached through the crate
    TestEntity* lost = make<TestEntity>("Lost");
    lost->className = "Widget";
    struct ControllerDouble : TestEntity {
        bool isController() override { return true; }
    };
    auto* leader = make<ControllerDouble>("Leader");
    leader->playerIndex = 1;
    EntityHandle h = lost->selfHandle;

    EXPECT_EQ(world.unreachableCount(), 2);  // Lost and Leader

    WarningCapture w;
    world.printEntities();
    world.deleteEntity(h);
    world.printLeakedEntities();
    const std::vector<std::string> want = {
        "=== printing entities ===",
        "1. Entity (Crate) entities/crate.ent",
        "2. Entity (Ammo) x 12 ",
        "3. Widget (Lost) ",
        "4. Entity (Human) ",
        "=========================",
        "=== printing leaked entities ===",
        "3. Widget (Lost) - *destroyed* ",
        "4. Entity (Human) ",
        "=========================",
    };
    ASSERT_EQ(w.count(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(w.all()[i].find("game/world/world-entities"), std::string::npos);
        const std::string& line = w.all()[i];
        EXPECT_EQ(line.substr(line.size() - want[i].size() - 1), want[i] + "\n");
    }

    w.clear();
    world.flushDeletes();
    world.deleteLeakedEntities();
    EXPECT_TRUE(w.saw("=== deleting leaked entities ==="));
    EXPECT_TRUE(w.saw("4. Entity (Human) "));
    world.flushDeletes();
    EXPECT_EQ(world.liveEntityCount(), 2);  // the crate and what it holds
    EXPECT_EQ(world.unreachableCount(), 0);
}

TEST_F(Table, ResetEntitiesRemakesControllers) {
    make<TestEntity>();
    world.players[1].mode = Player::ControllerMode;
    World::textQueue().clear();
    world.resetEntities();
    EXPECT_EQ(World::textQueue().size(), 1u);  // the leak
    // Set to 0 and back: the mode holds, with a new Controller of the player.
    EXPECT_TRUE(world.players[1].isControllerMode());
    EntityHandle leader = world.players[1].controller;
    Entity* made = world.entityFromHandle(leader);
    ASSERT_FALSE(leader.isNull());
    EXPECT_TRUE(made->isController());
    EXPECT_EQ(made->playerIndex, 1);
    EXPECT_EQ(world.liveEntityCount(), 1);
}

}  // namespace
