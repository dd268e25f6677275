// What the World offers the rest of the game: messages and notifications,
// entity checksums, dropping and lifting items, and the tag names.
#include <gtest/gtest.h>

#include "tests/model/world/world_test_kit.h"
#include "model/entity/entity_registry.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/checksum_file.h"
#include "morvane/file/field_checksum.h"

using namespace world_test;

namespace {

// Drives a World from outside and checks what comes back: the calls a handler notes, the queue of
// waiting texts, the checksum of each entity, and where items end up when dropped or lifted. Tests
// that attach a handler detach it before they end, because it is destroyed before the WorldTest
// base is. The lockstep test stands outside the fixture, since each of its runs builds a World of
// its own.
class Services : public WorldTest {
protected:
    // Map units run four to a world unit, so the box spans -128 to 128 in x and z, and the drop
    // positions below lie inside it.
    void SetUp() override { ASSERT_TRUE(world.map.create(MapBox{-512, 0, -512, 512, 256, 512})); }
    RecordingHandler handler;
};

TEST_F(Services, MessagesPassTheFilter) {
    world.handler = &handler;
    struct Case {
        int32_t filter, level;
        bool logged;
    };
    // A message passes when its level is at most the filter: level 3 is dropped under filter 1 but
    // logged under filter 3.
    const Case cases[] = {{1, 1, true}, {1, 3, false}, {1, 0, true}, {3, 3, true}, {0, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.filter) + " " + std::to_string(c.level));
        handler.calls.clear();
        options.game.messageFilter = c.filter;
        World::message(String("hello"), c.level, 5, 0xFF00FF00u);
        EXPECT_EQ(handler.calls,
                  c.logged ? std::vector<std::string>{"logMessage hello 5 4278255360"} : std::vector<std::string>{});
    }
    world.handler = nullptr;
    World::message(String("nobody listens"), 0, 0, 0);  // no handler: skipped
}

TEST_F(Services, TextsWaitForAHandlerThatTakesThem) {
    world.handler = &handler;
    handler.acceptTexts = false;
    for (const char* t : {"one", "two", "three"}) World::postEntityText(EntityHandle(0, 1), String(t), Color());
    EXPECT_EQ(World::textQueue().size(), 3u);
    handler.acceptTexts = true;
    // Posting is what delivers: this text makes the World offer the whole queue, oldest first, so
    // the three refused before arrive ahead of it.
    World::postEntityText(EntityHandle(0, 2), String("four"), Color());
    EXPECT_EQ(handler.texts, (std::vector<std::string>{"1:0 one", "1:0 two", "1:0 three", "2:0 four"}));
    EXPECT_TRUE(World::textQueue().empty());
    world.handler = nullptr;
}

TEST_F(Services, AHandlerOverridingNothingRefusesTexts) {
    WorldHandler silent;
    world.handler = &silent;
    World::print("kept %d", 1);
    ASSERT_EQ(World::textQueue().size(), 1u);
    EXPECT_EQ(World::textQueue().front().text, String("kept 1"));
    // Every other notification does nothing and returns.
    Vec3 p;
    silent.centreView(nullptr, &p);
    silent.messageBox(String("t"), String("x"));
    world.handler = nullptr;
}

TEST_F(Services, NoHandlerPlayGoesOn) {
    TestEntity* e = make<TestEntity>();
    e->notifyHandler(String("notice"), 1);
    e->message(String("line"), 0, 1, 2);
    World::message(String("log"), 0, 0, 0);
    ScriptedClient client;
    client.singleStep = 1;
    world.frame(FixedClocks::realMs, &client, nullptr);
    EXPECT_EQ(world.tick, 1);
}

TEST_F(Services, EntityNotificationsReachTheHandler) {
    world.handler = &handler;
    TestEntity* e = make<TestEntity>();
    const std::string h = RecordingHandler::h(e->selfHandle);
    e->notifyHandler(String("notice"), 7);
    e->message(String("line"), 1, 3, 9);
    // The test sets no filter, so level 1 passing and level 2 being dropped rests on the one the
    // fixture starts with.
    e->message(String("too chatty"), 2, 3, 9);
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"entityNotice " + h + " notice 7",
                                                        "logEntityMessage " + h + " line 3 9"}));
    world.handler = nullptr;
}

// An entity whose sync state is its display name and a number.
struct Synced : TestEntity {
    int32_t state = 0;
    // Must put out the same fields in the same order as sumSyncState, as both stand for one
    // record.
    bool writeSyncState(BOStream& out) override {
        out << displayName << state;
        return !out.fail();
    }
    bool sumSyncState(FieldChecksum& out) override {
        out << displayName << state;
        return true;
    }
};

TEST_F(Services, ChecksumsOnePerEntityFromFreshSums) {
    auto fill = [](World& w, std::vector<Synced*>& made) {
        for (int i = 0; i < 3; ++i) {
            made.push_back(make<Synced>("same"));
            made.back()->state = 5;
        }
        EntityHandle h = made[1]->selfHandle;
        w.deleteEntity(h);
    };
    std::vector<Synced*> made;
    fill(world, made);
    // The 42 shows that sums are appended: the result is {42, s0, s1, s2}, with the deleted
    // entity's sum at index 2.
    std::vector<uint32_t> sums{42};
    world.entityChecksums(sums);
    // Appended; entities alike sum alike, the deleted one included.
    ASSERT_EQ(sums.size(), 4u);
    EXPECT_EQ(sums[0], 42u);
    // These match only if the sum starts afresh for each entity; a running sum would make equal
    // records differ by position.
    EXPECT_EQ(sums[1], sums[2]);
    EXPECT_EQ(sums[1], sums[3]);
    made[2]->state = 6;
    std::vector<uint32_t> changed;
    world.entityChecksums(changed);
    EXPECT_NE(changed[2], changed[1]);
}

// Every entity class sums the very record it streams: a class overriding
// writeSyncState and not sumSyncState (or the other way) shows here.
TEST_F(Services, EveryClassSumsTheRecordItStreams) {
    EntityRegistry& registry = entityRegistry();
    int32_t made = 0;
    for (Entity::ClassType* type : registry.classTypes) {
        Entity* e = registry.create(type->name(), true);
        if (!e) continue;
        ++made;
        e->displayName = String("a name that runs past one chunk");
        e->position = Vec3{1.5f, -2.0f, 3.25f};
        RefPtr<ChecksumFile> file(new ChecksumFile);
        bool streamed = false;
        {
            // The inner scope destroys the stream before file->value() is read, so nothing it
            // might still hold is missed.
            BOStream out(file.get());
            streamed = e->writeSyncState(out);
        }
        FieldChecksum sum;
        // The results must agree too, and the sums are compared even where both functions return
        // false.
        EXPECT_EQ(e->sumSyncState(sum), streamed) << type->name().c_str();
        EXPECT_EQ(sum.value(), file->value()) << type->name().c_str();
    }
    // Keeps the test from passing on an empty registry, where the loop would compare nothing.
    EXPECT_GT(made, 30);
}

TEST(ServicesLockstep, TwoWorldsFedTheSameFramesAgree) {
    // Entities that draw from the World's generator in their thinks.
    struct Roller : Synced {
        void think() override {
            // The four rollers share one generator, so a change in the order they think in changes
            // who gets which draw, and so the sums.
            state += int32_t(theWorld->randomState.draw() % 100);
            nextEngineThink = 0.0001f;
        }
    };
    auto run = [](std::vector<std::vector<uint32_t>>& out) {
        WorldKit kit;
        ScriptedClient client;
        for (int i = 0; i < 4; ++i) make<Roller>("r")->nextEngineThink = 0.0001f;
        for (int f = 1; f <= 30; ++f) {
            // Integer division: frames 1 to 3 get base 0, frames 4 to 7 get 1, and frames 28 to 30
            // get 7.
            kit.world->seedBase = f / 4;  // as batches would set it
            kit.world->frame(FixedClocks::realMs + uint64_t(f) * 33, &client, nullptr);
            // Each frame needs an empty list of its own, because entityChecksums appends.
            out.emplace_back();
            kit.world->entityChecksums(out.back());
        }
    };
    std::vector<std::vector<uint32_t>> a, b;
    run(a);
    run(b);
    EXPECT_EQ(a, b);
    EXPECT_NE(a.front(), a.back());  // the states did move
}

TEST_F(Services, DropMergesIntoAGroundStackOrSplits) {
    TestStack* ground = make<TestStack>("ground");
    ground->itemType = "Ammo";
    ground->count = 3;
    place(*ground, Vec3(10.0f, 0.0f, 10.0f));
    TestStack* carried = make<TestStack>("carried");
    carried->itemType = "Ammo";
    carried->count = 5;
    const int32_t live = world.liveEntityCount();

    // Half a unit from a ground stack of the same itemType, one item moves over: 3 + 1 = 4 there,
    // 5 - 1 = 4 still carried. The handle returned is the ground stack's, and no entity is made.
    const EntityHandle got = world.dropItem(carried->selfHandle, 1, Vec3(10.5f, 0.0f, 10.0f));
    EXPECT_EQ(got, ground->selfHandle);
    EXPECT_EQ(ground->count, 4);
    EXPECT_EQ(carried->count, 4);
    EXPECT_EQ(world.liveEntityCount(), live);
    EXPECT_FALSE(carried->isRegistered());

    // Nothing there takes them: two are split off onto the ground.
    const EntityHandle split = world.dropItem(carried->selfHandle, 2, Vec3(-20.0f, 0.0f, 5.0f));
    EntityHandle sh = split;
    auto* part = dynamic_cast<TestStack*>(world.entityFromHandle(sh));
    ASSERT_NE(part, nullptr);
    EXPECT_NE(part, carried);
    EXPECT_EQ(part->count, 2);
    EXPECT_EQ(carried->count, 2);
    EXPECT_TRUE(part->isRegistered());
    EXPECT_EQ(part->position, Vec3(-20.0f, 0.0f, 5.0f));

    // Any other entity is dropped whole; a stale item gives the null handle.
    TestEntity* box = make<TestEntity>();
    EXPECT_EQ(world.dropItem(box->selfHandle, 1, Vec3(3.0f, 0.0f, 3.0f)), box->selfHandle);
    EXPECT_TRUE(box->isRegistered());
    EXPECT_EQ(world.dropItem(EntityHandle(9, 999), 1, Vec3()), EntityHandle());
    // A handle that names nothing resolves to nullEntity, which must not be put on the map
    // instead.
    EXPECT_FALSE(world.nullEntity->isRegistered());
}

TEST_F(Services, UnlinkTakesItemsOffTheMap) {
    TestStack* stack = make<TestStack>();
    stack->count = 6;
    place(*stack, Vec3(2.0f, 0.0f, 2.0f));
    // The two lifted become a new stack off the map, while the old one stays registered.
    const EntityHandle taken = world.unlinkFromMap(stack->selfHandle, 2);
    EntityHandle th = taken;
    auto* part = dynamic_cast<TestStack*>(world.entityFromHandle(th));
    ASSERT_NE(part, nullptr);
    EXPECT_NE(part, stack);
    EXPECT_EQ(part->count, 2);
    EXPECT_FALSE(part->isRegistered());
    EXPECT_TRUE(stack->isRegistered());

    TestEntity* chair = make<TestEntity>();
    place(*chair, Vec3(4.0f, 0.0f, 4.0f));
    EXPECT_EQ(world.unlinkFromMap(chair->selfHandle, 1), chair->selfHandle);
    EXPECT_FALSE(chair->isRegistered());
}

TEST_F(Services, TagNamesListedOnce) {
    const char* tags[] = {"Guard", "", "Cook", "Guard", "guard"};
    for (const char* t : tags) make<TestEntity>()->tagName = t;
    // The list starts with "Cook", so that tag adds nothing; the empty tag and the second "Guard"
    // are skipped, and "guard" counts as a new name.
    std::vector<String> out{String("Cook")};
    world.collectTagNames(out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1], String("Guard"));
    // Compared as std::string, which always heeds case; String comparison can be switched to
    // ignore it.
    EXPECT_EQ(std::string(out[2].c_str()), "guard");
}

}  // namespace
