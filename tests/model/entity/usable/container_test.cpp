// Containers against real actors on a floor, with a chest sprite written at
// test time and the sound manager on the device-less mixer: the weight
// limit, opening and the loot window, keys, lock picking, the script
// state, removal and destruction, the sounds and saving while it opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/model/entity/estream_test_util.h"
#include "tests/model/entity/usable/usable_object_kit.h"
#include "model/entity/usable/container.h"
#include "model/entity/usable/generic_item.h"
#include "model/entity/usable/lockpick.h"
#include "model/entity/usable/switch.h"
#include "morvane/sound/sound_manager.h"

namespace {

using usable_test::made;

// A stack that writes down each time it is told it left a holder: which
// stack and which holder. Its copies are of its own class.
struct TellingStack : Collectable {
    // create either makes the stack in the world or hands back a detached one from plain new.
    // getClassType returns this Type, which is how a stack made through its class stays a
    // TellingStack and still reports to told.
    struct Type : Entity::ClassType {
        Entity* create(bool addToWorld) override {
            return addToWorld ? static_cast<Entity*>(createInWorld<TellingStack>()) : new TellingStack();
        }
        String name() const override { return String("Collectable"); }
    };
    static inline Type type;
    // Shared by all TellingStack objects and kept from test to test, so a test that counts entries
    // clears it first. Each pair is the stack first, the holder second.
    static inline std::vector<std::pair<EntityHandle, EntityHandle>> told;
    void onUnstored(EntityHandle holder) override { told.emplace_back(selfHandle, holder); }
    const ClassType& getClassType() const override { return type; }
};

// Ties a recording world handler, the sound files and an acting looter to the usable-object
// set-up. Tests drive a chest with use or setScriptState, step it with think, then compare
// handler.calls and heard with lines built by lootCall, keyed and unkeyed.
class ContainerTest : public usable_object::UsableObjectTest {
protected:
    void SetUp() override {
        UsableObjectTest::SetUp();
        // The door sprite's unsuffixed states serve a chest.
        data.write("chest.spr", usable_object::doorSprite(4, 4, 4));
        // The last two names are a soundType followed by Open or Shut, so a chest needs soundType
        // "woodenChest" to reach them. The others are fixed names that do not depend on the chest.
        for (const char* name : {"Search", "lockRattle", "lockUnlocked", "lockPick", "lockElectronicPick",
                                 "woodenChestOpen", "woodenChestShut"})
            writeSound(std::string("sound/") + name + ".wav");
        // The world keeps a plain pointer to a member of this fixture, so TearDown has to take it
        // back before the fixture goes away.
        world.handler = &handler;
        looter = user;
    }
    void TearDown() override {
        // Cleared before the base tear-down, so nothing done there can add calls to the recording
        // handler.
        world.handler = nullptr;
        UsableObjectTest::TearDown();
    }

    // A closed chest on the floor at (x, z).
    Container* chest(float x = 1.5f, float z = 0.0f) {
        auto* c = made<Container>("Container");
        c->position = Vec3(x, 1.0f, z);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this
        // function returns a pointer. Sprite and position are both set before the map bounds are
        // updated.
        EXPECT_TRUE(c->setSprite(String("chest.spr")));
        c->updateMapBounds();
        c->setState(String("Closed"));
        return c;
    }
    // Steps the chest until its state changes (at most a few steps).
    static void finish(Container& c) {
        // Keeps the starting state to compare with. If the state does not change within ten steps
        // the loop just ends, so callers check the state they expect afterwards.
        const String before = c.stateName;
        for (int i = 0; i < 10 && c.stateName == before; ++i) c.think();
    }
    // Builds the line the recording handler is expected to hold for a loot window: the word
    // openLoot, the looter's handle, then the container's handle.
    std::string lootCall(const Entity& who, const Container& c) {
        return "openLoot " + world_test::RecordingHandler::h(who.selfHandle) + " " +
               world_test::RecordingHandler::h(c.selfHandle);
    }
    // Counts every openLoot call whoever it was for. rfind with position 0 can match only at the
    // start of the text, so it serves as a prefix test, and each match adds 1.
    int lootCalls() const {
        int n = 0;
        for (const std::string& call : handler.calls) n += call.rfind("openLoot", 0) == 0;
        return n;
    }
    // The sounds now playing, each "<file> key <key>" (key 0 for unkeyed
    // ones) with " elsewhere" when it is not at the entity's position; then
    // silence.
    std::vector<std::string> heard(const Entity& at) {
        // Lines come out in the order of voices3D, not in the order the sounds were started, which
        // matters when more than one sound plays.
        std::vector<std::string> out;
        for (SampleVoice* v : soundManager.voices3D) {
            if (!v->sound) continue;
            // The key is not in the voice itself but in the manager's records, so each voice is
            // looked up there. Without a record that points to it the key stays 0, the same text
            // that unkeyed builds.
            int32_t key = 0;
            for (const SampleRecord& r : soundManager.records)
                if (r.voice == v) key = r.key;
            std::string line = std::string(v->sound->name.c_str()) + " key " + std::to_string(key);
            if (!(v->position == at.position)) line += " elsewhere";
            out.push_back(line);
        }
        // Makes each call report only what was started since the one before, so a test can check
        // one action after another.
        soundManager.stopAll();
        return out;
    }
    // The expected line for a sound keyed by the entity's handle index. It has no " elsewhere", so
    // a match also proves that the sound plays exactly at the entity's position.
    std::string keyed(const char* file, const Entity& e) {
        return std::string("sound/") + file + ".wav key " + std::to_string(e.selfHandle.index);
    }
    static std::string unkeyed(const char* file) { return std::string("sound/") + file + ".wav key 0"; }
    // Leaves the generator where the looter's next pick roll at the chance
    // succeeds or fails.
    void seedPick(int32_t chance, bool succeed) {
        // The chance must be the one the container will work out itself, skill minus
        // chanceToUnlock, or the outcome found here need not be the outcome of the real pick.
        seedRoll(*looter, chance, [succeed](const RollResult& r) { return r.success() == succeed; });
    }

    world_test::RecordingHandler handler;
    // The actor supplied by the base fixture. It is set in SetUp after the base set-up has run and
    // is null before that.
    Actor* looter = nullptr;
};

// ---------------------------------------------------------------------------
// The weight limit

TEST_F(ContainerTest, WeightLimitCountsTheItemsComingIn) {
    struct Case {
        const char* name;
        int32_t limit;
        float heldWeight;  // one stack of this weight already inside (0: none)
        int32_t stack;     // count of the incoming stack, weight 1 each unless unitWeight
        float unitWeight;
        int32_t n;
        bool skip;
        bool accepted;
    };
    // The sum tested is the held weight plus unit weight times the smaller of n and the stack's
    // count, and it may equal the limit. Holding 8 with limit 10, one item of 3 gives 11 and is
    // refused, one of 2 gives 10 and fits. With n 50 on a stack of 10 the sum is 5 + 10 = 15,
    // within 20; counting all 50 would give 55.
    const Case cases[] = {
        {"3 into 10 holding 8", 10, 8.0f, 1, 3.0f, 1, false, false},
        {"the same, check skipped", 10, 8.0f, 1, 3.0f, 1, true, true},
        {"exactly to the limit", 10, 8.0f, 1, 2.0f, 1, false, true},
        {"1 of a stack of 10 into room for 5", 10, 5.0f, 10, 1.0f, 1, false, true},
        {"5 of it", 10, 5.0f, 10, 1.0f, 5, false, true},
        {"6 of it", 10, 5.0f, 10, 1.0f, 6, false, false},
        {"more than the stack counts the stack", 20, 5.0f, 10, 1.0f, 50, false, true},
        {"default limit 0, weightless", 0, 0.0f, 3, 0.0f, 3, false, true},
        {"default limit 0, any weight", 0, 0.0f, 1, 0.5f, 1, false, false},
        {"negative weight stays within a negative limit", -5, 0.0f, 1, -1.0f, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own chest, so weight put in by one case cannot count in the next.
        Container* box = chest();
        box->maximumWeight = c.limit;
        EntityHandle stack;
        if (c.heldWeight > 0.0f) {
            ASSERT_EQ(box->add(usable_test::stack("rock", 1, c.heldWeight)->selfHandle, stack, 1, true).flags, 0u);
        }
        Collectable* incoming = usable_test::stack("coin", c.stack, c.unitWeight);
        const EntityHandle item = incoming->selfHandle;
        const ActionResult r = box->addToInventory(item, stack, c.n, c.skip ? 1 : 0);
        if (c.accepted) {
            EXPECT_EQ(r.flags, 0u);
            // stack now names what lies in the container, and its quantity is capped by the
            // incoming stack: asking for 50 of 10 puts in 10.
            EXPECT_EQ(usable_test::liveEntity(stack)->quantity(), std::min(c.n, c.stack));
        } else {
            EXPECT_EQ(r.flags, uint32_t(ActionResult::refused));
            EXPECT_STREQ(r.reasonKey.c_str(), "tooHeavy");
            // A refusal must leave the incoming stack whole; the check has to come before anything
            // is split off.
            EXPECT_EQ(incoming->count, c.stack);
        }
    }
}

TEST_F(ContainerTest, RemovalTellsTheRemovedStackOnlyWhenItLeft) {
    Container* box = chest();
    // told outlives a test, so entries left by earlier use would spoil the counts below.
    TellingStack::told.clear();
    auto* t = createInWorld<TellingStack>();
    t->count = 3;
    EntityHandle held;
    ASSERT_EQ(box->add(t->selfHandle, held, 3, true).flags, 0u);

    EntityHandle out;
    // A count of 0 and a handle that is not an item inside (here the container's own) are both
    // refused, with different results, and neither may notify a stack.
    EXPECT_STREQ(box->removeFromInventory(held, out, 0).reasonKey.c_str(), "badCount");
    EXPECT_EQ(box->removeFromInventory(box->selfHandle, out, 1).flags, uint32_t(ActionResult::badItem));
    EXPECT_TRUE(TellingStack::told.empty());
    ASSERT_EQ(box->removeFromInventory(held, out, 1).flags, 0u);
    ASSERT_EQ(TellingStack::told.size(), 1u);
    // Taking 1 of 3 splits the stack: out is the piece that left and held stays inside with 2. The
    // notice must come from out, not from held, and name the container as the holder it left.
    EXPECT_EQ(TellingStack::told[0], std::make_pair(out, box->selfHandle));
    EXPECT_EQ(usable_test::liveEntity(held)->quantity(), 2);

    // releaseItem takes only what the container holds.
    EntityHandle last;
    // out was taken from the container above, so it is a valid stack but no longer one of the
    // contents. The next call releases the remaining 2, which brings the notices to two and
    // empties the container.
    EXPECT_EQ(box->releaseItem(out, last, 1).flags, uint32_t(ActionResult::badItem));
    EXPECT_EQ(box->releaseItem(held, last, 2).flags, 0u);
    EXPECT_EQ(TellingStack::told.size(), 2u);
    EXPECT_TRUE(box->contents().empty());
}

TEST_F(ContainerTest, DestroyingTakesTheInventoryAndItsItems) {
    Container* box = chest();
    EntityHandle stack;
    ASSERT_EQ(box->add(usable_test::stack("coin", 4)->selfHandle, stack, 4, true).flags, 0u);
    // The handles are copied out first because box must not be read once destroy has been called.
    // Afterwards the handles are looked up to show that each entity is gone.
    const EntityHandle inventory = box->inventory, self = box->selfHandle;
    EXPECT_TRUE(box->hasItem(stack));
    box->destroy();
    EXPECT_EQ(usable_test::liveEntity(self), nullptr);
    EXPECT_EQ(usable_test::liveEntity(inventory), nullptr);
    EXPECT_EQ(usable_test::liveEntity(stack), nullptr);
    EXPECT_EQ(usable_test::itemsInWorld(), 0);
}

// ---------------------------------------------------------------------------
// Opening, keys and the loot window

TEST_F(ContainerTest, OpensForAnActorInReachAndShowsTheLootWhenOpened) {
    Container* box = chest();
    Actor* far = member(human, 10.0f, 0.0f);
    // Two refusals with separate results: an actor at distance 10 is out of reach, and a thing
    // that is no actor is an invalid user. Neither may start the opening, so the state is still
    // Closed.
    EXPECT_EQ(box->use(far->selfHandle, EntityHandle()).flags, uint32_t(ActionResult::badReachRange));
    auto* rock = made<Collectable>("Collectable");
    EXPECT_EQ(box->use(rock->selfHandle, EntityHandle()).flags, uint32_t(ActionResult::invalidTarget));
    EXPECT_EQ(box->stateName, String("Closed"));

    EXPECT_EQ(box->use(looter->selfHandle, EntityHandle()).flags, 0u);
    EXPECT_EQ(box->stateName, String("Opening"));
    EXPECT_EQ(box->sequenceName, String("Opening"));
    // The container remembers who opened it, because the loot window is shown only later, when
    // stepping brings it to Opened. The field is emptied at that point, so the window comes once
    // for each opening.
    EXPECT_EQ(box->looter, looter->selfHandle);
    // Used again while it opens: nothing changes.
    EXPECT_EQ(box->use(looter->selfHandle, EntityHandle()).flags, 0u);
    EXPECT_EQ(lootCalls(), 0);
    finish(*box);
    EXPECT_EQ(box->stateName, String("Opened"));
    EXPECT_TRUE(box->isOpen());
    EXPECT_EQ(box->scriptState(), 1);
    ASSERT_EQ(handler.calls, std::vector<std::string>{lootCall(*looter, *box)});
    EXPECT_TRUE(box->looter.isNull());

    EXPECT_EQ(box->use(looter->selfHandle, EntityHandle()).flags, 0u);
    // Using an opened container closes it. isOpen and scriptState drop as soon as Closing starts,
    // while on the way up they rise only at Opened.
    EXPECT_EQ(box->stateName, String("Closing"));
    EXPECT_FALSE(box->isOpen());
    EXPECT_EQ(box->scriptState(), 0);
    finish(*box);
    EXPECT_EQ(box->stateName, String("Closed"));
    // Still the one call from the opening: closing shows no loot window.
    EXPECT_EQ(lootCalls(), 1);
}

TEST_F(ContainerTest, AlwaysOpenShowsTheLootAtOnce) {
    Container* box = chest();
    box->isAlwaysOpen = 1;
    EXPECT_EQ(box->use(looter->selfHandle, EntityHandle()).flags, 0u);
    EXPECT_EQ(handler.calls, std::vector<std::string>{lootCall(*looter, *box)});
    // An always-open container skips the Opening sequence altogether. The window appears within
    // the use itself, and state and sprite sequence stay at Closed.
    EXPECT_EQ(box->stateName, String("Closed"));
    EXPECT_EQ(box->sequenceName, String("Closed"));
    EXPECT_EQ(heard(*box), std::vector<std::string>{keyed("Search", *box)});
    // Without a handler nobody is told, and nothing breaks.
    world.handler = nullptr;
    EXPECT_EQ(box->use(looter->selfHandle, EntityHandle()).flags, 0u);
    EXPECT_EQ(lootCalls(), 1);
}

TEST_F(ContainerTest, LockedChestOpensWithTheKeyInHandOnly) {
    Container* box = chest();
    // A key fits when its tagName equals the container's, so the same text is given to both.
    box->tagName = "chestKey";
    box->isLockedFlag = box->isLockable = 1;

    // A key in the backpack is no key.
    auto* packed = made<Keys>("Keys");
    packed->tagName = "chestKey";
    EntityHandle stack;
    ASSERT_EQ(looter->addToInventory(packed->selfHandle, stack, 1, 0).flags, 0u);
    ActionResult r = box->use(looter->selfHandle, EntityHandle());
    // The matching key is carried but not in a hand, and the use is refused as if there were none:
    // the lock stays shut and only the rattle is heard.
    EXPECT_EQ(r.flags, uint32_t(ActionResult::refused));
    EXPECT_STREQ(r.reasonKey.c_str(), "isLocked");
    EXPECT_TRUE(box->isLocked());
    EXPECT_EQ(heard(*box), std::vector<std::string>{unkeyed("lockRattle")});

    // In the second hand: unlocked and opening in the same use, through
    // the key's own use as through a direct one.
    EntityHandle displaced;
    ASSERT_EQ(looter->addItem(stack, displaced, Actor::Hand2).flags, 0u);
    // The key is fetched from the slot by handle, and not through packed, so the test works on
    // whatever entity the hand really holds.
    Entity* held = usable_test::liveEntity(looter->itemInSlot(Actor::Hand2));
    ASSERT_NE(held, nullptr);
    r = held->use(looter->selfHandle, box->selfHandle);
    EXPECT_EQ(r.flags, 0u);
    // The result carries a reason even though flags is 0, so a caller has to read flags to tell
    // success from refusal. thing names the container that was unlocked.
    EXPECT_STREQ(r.reasonKey.c_str(), "nowUnlocked");
    EXPECT_EQ(r.thing, box->selfHandle);
    EXPECT_FALSE(box->isLocked());
    EXPECT_EQ(box->stateName, String("Opening"));
    EXPECT_EQ(heard(*box), (std::vector<std::string>{unkeyed("lockUnlocked")}));
    finish(*box);
    EXPECT_EQ(handler.calls, std::vector<std::string>{lootCall(*looter, *box)});

    // The key's use has the checks of a direct use, reach included.
    Container* other = chest(20.0f, 0.0f);
    other->tagName = "chestKey";
    other->isLockedFlag = 1;
    // The key matches, yet the chest at x = 20 is out of reach. It must also stay locked, so the
    // reach check has to come before the unlocking.
    EXPECT_EQ(held->use(looter->selfHandle, other->selfHandle).flags, uint32_t(ActionResult::badReachRange));
    EXPECT_TRUE(other->isLocked());
}

TEST_F(ContainerTest, SwitchWorksAContainerWithTheChecksOfADirectUse) {
    // Each switch stands by the looter; one chest stands in reach, one far.
    struct Case {
        float chestX;
        const char* state;
    };
    for (const Case& c : {Case{1.5f, "Opening"}, Case{20.0f, "Closed"}}) {
        SCOPED_TRACE(c.chestX);
        // A tag for each round ties each lever to its own chest. With one shared tag the second
        // lever would also name the near chest from the first round.
        const String tag = c.chestX < 5.0f ? "nearLid" : "farLid";
        Container* box = chest(c.chestX, 0.0f);
        box->tagName = tag;
        world.addEntityName(tag, box->selfHandle);
        auto* lever = made<Switch>("Switch");
        lever->position = Vec3(-1.5f, 1.0f, 0.0f);
        ASSERT_TRUE(lever->setSprite(String("chest.spr")));
        lever->updateMapBounds();
        lever->tagName = tag;
        world.addEntityName(tag, lever->selfHandle);
        // The switch reports success in both rounds, even when its chest is too far away and does
        // nothing. Only the state of the chest shows whether the use got through.
        EXPECT_EQ(lever->use(looter->selfHandle, EntityHandle()).flags, 0u);
        EXPECT_EQ(box->stateName, String(c.state));
    }
}

TEST_F(ContainerTest, LockedWithoutTagRefusesWithTheRattle) {
    Container* box = chest();
    // isLockable is left alone: the lock flag by itself is enough to refuse a use.
    box->isLockedFlag = 1;
    keyIn(*looter, "", 0);
    const ActionResult r = box->use(looter->selfHandle, EntityHandle());
    EXPECT_EQ(r.flags, uint32_t(ActionResult::refused));
    EXPECT_STREQ(r.reasonKey.c_str(), "isLocked");
    EXPECT_EQ(box->stateName, String("Closed"));
    EXPECT_EQ(heard(*box), std::vector<std::string>{unkeyed("lockRattle")});
}

// ---------------------------------------------------------------------------
// Lock picking

TEST_F(ContainerTest, LockPickingRollsAndTogglesTheLock) {
    looter->attributes.current.skills[Skills::lockpick] = 60;
    Container* box = chest();
    box->chanceToUnlock = 20;

    // Another skill, or an always-open container: 0x40 and no draw.
    box->isAlwaysOpen = 1;
    // A copy of the generator. Drawing once from the copy and once from the world's own gives
    // equal numbers only if the calls between used no draws. This check is repeated below with the
    // expected number of draws skipped on the copy first.
    Random before = world.randomState;
    EXPECT_EQ(box->useSkillOn(String("lockpick"), looter->selfHandle, EntityHandle()).flags,
              uint32_t(ActionResult::doesNothing));
    box->isAlwaysOpen = 0;
    EXPECT_EQ(box->useSkillOn(String("science"), looter->selfHandle, EntityHandle()).flags,
              uint32_t(ActionResult::doesNothing));
    EXPECT_EQ(before.draw(), world.randomState.draw());

    // Not lockable: 0x20 after the roll's two draws; a chance of 0 rolls too.
    box->chanceToUnlock = 0;
    before = world.randomState;
    EXPECT_EQ(box->useSkillOn(String("lockpick"), looter->selfHandle, EntityHandle()).flags,
              uint32_t(ActionResult::cannotDoThat));
    before.draw();
    before.draw();
    EXPECT_EQ(before.draw(), world.randomState.draw());

    box->isLockable = 1;
    box->chanceToUnlock = 20;
    // Skill 60 minus difficulty 20 leaves a chance of 40, which is the value the seed is searched
    // for.
    seedPick(40, false);
    ActionResult r = box->useSkillOn(String("lockpick"), looter->selfHandle, EntityHandle());
    EXPECT_EQ(r.flags, uint32_t(ActionResult::refused));
    EXPECT_STREQ(r.reasonKey.c_str(), "lockpickFail");
    EXPECT_EQ(heard(*box), std::vector<std::string>{unkeyed("lockRattle")});

    // A success locks an unlocked container, then unlocks it.
    for (const char* want : {"lockpickLocked", "lockpickUnlocked"}) {
        SCOPED_TRACE(want);
        seedPick(40, true);
        r = box->useSkillOn(String("lockpick"), looter->selfHandle, EntityHandle());
        EXPECT_EQ(r.flags, 0u);
        EXPECT_STREQ(r.reasonKey.c_str(), want);
        // Locking and unlocking by pick sound the same; only the reason key tells them apart.
        EXPECT_EQ(heard(*box), std::vector<std::string>{unkeyed("lockPick")});
    }
    EXPECT_FALSE(box->isLocked());

    // Difficulties at the ends of the range still make one roll of two
    // draws; the hardest lock never wraps round to a sure pick.
    for (int32_t difficulty : {INT32_MIN, INT32_MAX}) {
        // 60 minus INT32_MIN is 2147483708, above the largest int32_t, so the chance cannot be
        // worked out in plain 32-bit arithmetic. For INT32_MAX the chance is far below zero and
        // every roll has to fail.
        SCOPED_TRACE(difficulty);
        box->chanceToUnlock = difficulty;
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            world.randomState.setSeed(seed);
            // Copied after seeding and before the pick, so the copy starts where the roll starts.
            before = world.randomState;
            r = box->useSkillOn(String("lockpick"), looter->selfHandle, EntityHandle());
            if (difficulty == INT32_MAX) { EXPECT_STREQ(r.reasonKey.c_str(), "lockpickFail"); }
            else { EXPECT_TRUE(r.reasonKey == "lockpickLocked" || r.reasonKey == "lockpickFail"); }
            before.draw();
            before.draw();
            EXPECT_EQ(before.draw(), world.randomState.draw());
            // Unlocks again for the next seed. Otherwise a success would be followed by one that
            // reports lockpickUnlocked, which the check above does not accept.
            box->isLockedFlag = 0;
        }
    }
}

TEST_F(ContainerTest, LockpickItemPicksForALivingActorOnly) {
    looter->attributes.current.skills[Skills::lockpick] = 60;
    Container* box = chest();
    box->isLockedFlag = box->isLockable = 1;
    box->chanceToUnlock = 10;
    auto* pick = made<Lockpick>("Lockpick");
    auto* stone = made<Collectable>("Collectable");
    Random before = world.randomState;
    // The stone stands in as the user. It is turned away before any roll, so the generator does
    // not move and the lock is untouched.
    EXPECT_EQ(pick->use(stone->selfHandle, box->selfHandle).flags, uint32_t(ActionResult::cannotDoThat));
    EXPECT_EQ(before.draw(), world.randomState.draw());
    EXPECT_TRUE(box->isLocked());
    // Skill 60 minus difficulty 10 gives the chance of 50.
    seedPick(50, true);
    const ActionResult r = pick->use(looter->selfHandle, box->selfHandle);
    EXPECT_STREQ(r.reasonKey.c_str(), "lockpickUnlocked");
    EXPECT_FALSE(box->isLocked());
}

// ---------------------------------------------------------------------------
// Script state, sounds, streams

TEST_F(ContainerTest, ScriptStateOpensWithoutLootAndClosesOnlyWhatIsOpen) {
    Container* box = chest();
    box->isLockedFlag = 1;
    box->setScriptState(0);
    EXPECT_EQ(box->stateName, String("Closed"));
    // The script state passes over the lock: the chest is locked, yet it begins to open.
    // scriptState reads 0 until Opened is reached, so a script that sets 1 does not read 1 back at
    // once.
    box->setScriptState(1);
    EXPECT_EQ(box->stateName, String("Opening"));
    EXPECT_EQ(box->scriptState(), 0);
    finish(*box);
    EXPECT_EQ(box->stateName, String("Opened"));
    EXPECT_EQ(box->scriptState(), 1);
    // No actor used the chest, so there is no looter to show a window to.
    EXPECT_EQ(lootCalls(), 0);
    // Asking for the state it already has must not restart the opening.
    box->setScriptState(1);
    EXPECT_EQ(box->stateName, String("Opened"));
    box->setScriptState(0);
    EXPECT_EQ(box->stateName, String("Closing"));
    EXPECT_FALSE(box->isOpen());
}

TEST_F(ContainerTest, SoundEventsPlayTheirFiles) {
    Container* box = chest();
    box->soundType = "woodenChest";
    // The same event can give different sounds by state: -44 plays the Open file in Opening, the
    // Shut file in Closing and nothing in Opened. Sounds of the chest itself are keyed to it, the
    // lock sounds are not, and event 5 has no sound.
    struct Case {
        int32_t event;
        const char* state;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {-44, "Opening", {keyed("woodenChestOpen", *box)}},
        {-44, "Closing", {keyed("woodenChestShut", *box)}},
        {-44, "Opened", {}},
        {0, "Closed", {keyed("Search", *box)}},
        {1, "Closed", {unkeyed("lockRattle")}},
        {2, "Closed", {unkeyed("lockUnlocked")}},
        {3, "Closed", {unkeyed("lockPick")}},
        {4, "Closed", {unkeyed("lockElectronicPick")}},
        {5, "Closed", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.event) + " " + c.state);
        // The state name is written directly, without setState, so the sound heard comes from
        // playSoundEvent alone.
        box->stateName = c.state;
        box->playSoundEvent(c.event);
        EXPECT_EQ(heard(*box), c.expected);
    }
    // A sound type from data that leaves the data folders plays nothing.
    writeSound("x.wav");
    box->soundType = "../x";
    box->stateName = "Opening";
    box->playSoundEvent(-44);
    EXPECT_TRUE(heard(*box).empty());
}

TEST_F(ContainerTest, RecordKeepsItsKeysAndItsInventory) {
    Container* box = chest();
    box->maximumWeight = 40;
    box->isLockedFlag = 1;
    box->chanceToUnlock = 7;
    box->soundType = "locker";
    // The flags now disagree with the live container: locked but not lockable, open flag set while
    // the state is Closed. Reading the record settles both, giving isLockable 1 and state Opened,
    // while the container that was written must keep its own values.
    box->isOpenFlag = 1;
    EntityHandle stack;
    ASSERT_EQ(box->add(usable_test::stack("coin", 6)->selfHandle, stack, 6, true).flags, 0u);
    const std::string bytes = usable_test::recordOf(*box);
    // Writing and showing the editor change nothing of the live container.
    EntityStream describe;
    describe.describe(*box, {}, 0, true);
    EXPECT_FALSE(describe.records.empty());
    EXPECT_EQ(box->stateName, String("Closed"));
    EXPECT_EQ(box->isLockable, 0);
    EXPECT_EQ(box->scriptState(), 0);

    auto* copy = made<Container>("Container");
    ASSERT_TRUE(usable_test::readRecord(*copy, bytes));
    EXPECT_EQ(copy->maximumWeight, 40);
    EXPECT_EQ(copy->chanceToUnlock, 7);
    EXPECT_EQ(copy->soundType, String("locker"));
    EXPECT_EQ(copy->isLockable, 1);  // forced by the lock
    EXPECT_EQ(copy->stateName, String("Opened"));
    EXPECT_EQ(copy->scriptState(), 1);
    // The copy builds its own inventory with its own items. If it shared the handle, destroying
    // one container would take the goods of the other.
    ASSERT_NE(copy->inventory, box->inventory);
    const std::vector<EntityHandle> items = copy->contents();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(usable_test::liveEntity(items[0])->quantity(), 6);
    EXPECT_TRUE(copy->owns(copy->inventory));

    // A damaged inventory image leaves the container a new, empty one that
    // takes items, and the round trip keeps it.
    auto* damaged = made<Container>("Container");
    // Kept to show that the inventory the container was made with is destroyed and replaced, not
    // left behind in the world.
    const EntityHandle old = damaged->inventory;
    // The result of reading is not checked here; what counts is that the container is usable
    // afterwards.
    usable_test::readRecord(*damaged, estream_test::record({estream_test::key(
                                          "Inventory", KindText, estream_test::str("<entity>junk"))}));
    EXPECT_EQ(usable_test::liveEntity(old), nullptr);
    ASSERT_NE(usable_test::liveEntity(damaged->inventory), nullptr);
    EXPECT_EQ(damaged->add(usable_test::stack("coin", 1, 0.0f)->selfHandle, stack, 1, false).flags, 0u);
    auto* again = made<Container>("Container");
    ASSERT_TRUE(usable_test::readRecord(*again, usable_test::recordOf(*damaged)));
    EXPECT_EQ(again->contents().size(), 1u);
}

// Saving while a container opens for its looter changes nothing of what
// follows: the same states, the same loot window, the same sounds.
TEST_F(ContainerTest, SavingWhileItOpensEqualsGoingOn) {
    // Plays one opening from use to loot window and returns what could be observed. The two runs
    // differ only in the save, so any difference between their traces comes from writing the
    // record.
    auto run = [&](bool save) {
        handler.calls.clear();
        Container* box = chest();
        box->soundType = "woodenChest";
        std::vector<std::string> trace;
        EXPECT_EQ(box->use(looter->selfHandle, EntityHandle()).flags, 0u);
        box->think();
        // The bytes are thrown away: only side effects of writing on the live container matter.
        // One think has already run, so the save falls after the opening has begun.
        if (save) usable_test::recordOf(*box);
        for (int i = 0; i < 4; ++i) {
            box->think();
            trace.push_back(std::string(box->stateName.c_str()) + " " + box->sequenceName.c_str() + " " +
                            std::to_string(box->passable));
        }
        // Cuts off the key, and with the next line the container's handle, because each run has a
        // chest of its own. "openLoot A B" becomes "openLoot A", so the looter is still compared.
        for (const std::string& s : heard(*box)) trace.push_back(s.substr(0, s.find(" key")));
        for (const std::string& call : handler.calls) trace.push_back(call.substr(0, call.rfind(' ')));
        // Removed so that the second run opens its chest at the same place without the first one
        // there.
        box->destroy();
        return trace;
    };
    const std::vector<std::string> goOn = run(false);
    const std::string loot = "openLoot " + world_test::RecordingHandler::h(looter->selfHandle);
    // Makes sure the plain run did reach the loot window. Without this, two runs that both stopped
    // short would compare equal and prove nothing.
    EXPECT_NE(std::find(goOn.begin(), goOn.end(), loot), goOn.end()) << ::testing::PrintToString(goOn);
    EXPECT_EQ(run(true), goOn);
}

}  // namespace

namespace {

// A container read back shows the state it was saved in, not the sprite's
// default sequence, and then goes on as the original does.
TEST_F(ContainerTest, ReadBackShowsItsStateAndGoesOnTheSame) {
    for (bool open : {true, false}) {
        SCOPED_TRACE(open ? "Opened" : "Closed");
        Container* box = chest();
        if (open) {
            box->setScriptState(1);
            // Opened through the script state, so no looter is involved. The loop is bounded, and
            // the assertion after it catches a chest that never gets there.
            for (int i = 0; i < 6 && box->stateName != String("Opened"); ++i) box->think();
            ASSERT_EQ(box->stateName, String("Opened"));
        }
        auto* copy = made<Container>("Container");
        ASSERT_TRUE(usable_test::readRecord(*copy, usable_test::recordOf(*box)));
        // Gathers what a viewer or a walker would notice: state, sprite sequence, frame within it
        // and whether the way is passable.
        const auto shows = [](Container& c) {
            return std::string(c.stateName.c_str()) + " " + c.sequenceName.c_str() + " " +
                   std::to_string(c.sequenceFrame) + " " + std::to_string(c.passable);
        };
        // Checked against a fixed name as well as against box, so that both showing the same wrong
        // sequence would still fail.
        EXPECT_EQ(copy->sequenceName, String(open ? "Opened" : "Closed"));
        EXPECT_EQ(shows(*copy), shows(*box));
        // Sends both the opposite way, closing the open pair and opening the closed one. They are
        // then stepped together and compared after each step, so a difference in timing shows up
        // and not just a different end state.
        box->setScriptState(open ? 0 : 1);
        copy->setScriptState(open ? 0 : 1);
        for (int i = 0; i < 6; ++i) {
            box->think();
            copy->think();
            EXPECT_EQ(shows(*copy), shows(*box)) << i;
        }
    }
}

}  // namespace
