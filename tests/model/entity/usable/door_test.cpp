// Doors and rotating doors with real actors on a floor: the record, the
// states and their sequences, keys, switches and locks, picking, the auto
// close, explosions, the script state, the swung boxes, the sound table and
// saved games that go on as the game would have.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <numbers>

#include "tests/model/entity/estream_test_util.h"
#include "tests/model/entity/usable/fixture_clock.h"
#include "tests/model/entity/usable/usable_object_kit.h"
#include "model/core/messages.h"
#include "model/entity/usable/switch.h"
#include "model/entity/usable/trap.h"
#include "model/world/world-file.h"

namespace {

using usable_object::UsableObjectTest;

// Runs doors placed on the kit's floor through whole scenes: the user acts, finish ends the
// running sequence, the game clock is moved, and the state, sequence, passable bit and sounds are
// compared after each step. The use and pick helpers send requests from the fixture's user, while
// source supplies the weapon that damage is read from. The rotating door fixture builds on this
// one and adds a sprite and a placement with known cells. The saved game tests put a reloaded copy
// beside the original in the same World, drive both alike and compare them through the text that
// shown makes, so a field left out of shown needs a check of its own.
class DoorTest : public UsableObjectTest {
protected:
    // The second handle names the thing the use passes through, such as a switch. Left empty, it
    // is the user acting on the door directly.
    ActionResult use(Door& d, EntityHandle via = EntityHandle()) { return d.use(user->selfHandle, via); }
    // Takes the skill as a name, so that a test can also offer a skill that opens no lock. As with
    // use, the returned flags are 0 on success.
    ActionResult pick(Door& d, const char* skill = "lockpick") {
        return d.useSkillOn(String(skill), user->selfHandle, EntityHandle());
    }
    // A damage source answering the base damage type.
    Trap* source(const char* type) {
        // The door finds the damage type through the weapon handle of the hit, so a bare trap with
        // this one field set is enough to stand as the weapon.
        auto* t = usable_test::made<Trap>("Trap");
        t->baseDamage = type;
        return t;
    }
};

// Takes one door through its record three ways: written with changed fields, read back into a new
// door, and read from an empty record, where the defaults have to remain.
TEST_F(DoorTest, RecordKeysForcedLockAndDefaults) {
    Door* d = door(1.0f, 0.0f);
    EXPECT_EQ(d->timeOpen, 10);
    EXPECT_EQ(d->soundType, String("woodenDoor"));
    EXPECT_EQ(d->stateName, String("Closed"));
    EXPECT_TRUE(d->isUsableObject());
    EXPECT_NE(d->renderFlags & 0x8, 0);  // always lit
    // Every field away from its default, so that every key is written.
    d->openOutwards = d->isLockedFlag = d->autoClose = d->canBreak = 1;
    // A negative value shows that the number is stored signed and is not clamped on the way
    // through the record.
    d->chanceToUnlock = -7;
    d->timeOpen = INT32_MAX;
    d->soundType = "powerDoor";
    d->reusable = 0;
    // Starts the opening before the record is taken, so that the state checked after writing
    // differs from the initial "Closed" and a reset by the writer would show.
    d->setScriptState(1);
    // At this point the door is locked but not lockable. That pair lets the test tell the writer,
    // which leaves the flag alone, from the reader, which sets it.
    const std::string bytes = usable_test::recordOf(*d);
    // Writing never forces the lockable flag or changes the state.
    EXPECT_EQ(d->isLockable, 0);
    EXPECT_EQ(d->stateName, String("Opening"));
    // The door's own keys in the order they must be written, ahead of the keys it shares with
    // other usable objects. The spelling is part of the file format, so a changed letter fails
    // here.
    const std::vector<std::string> own{"Is Open", "Open Outwards", "Is Locked", "Chance to Unlock",
                                       "Auto Close", "Time Open", "CanBreak", "Type of sounds"};
    std::vector<std::string> names;
    for (const auto& k : estream_test::parse(bytes)) names.push_back(k.name);
    // The comparison below reads as many names as the own list holds, so a shorter record has to
    // stop the test here instead of running past the end of the vector.
    ASSERT_GE(names.size(), own.size());
    EXPECT_TRUE(std::equal(own.begin(), own.end(), names.begin())) << ::testing::PrintToString(names);
    // The search starts after the door's own eight keys, which proves that this shared key comes
    // later and not merely that it exists.
    EXPECT_NE(std::find(names.begin() + int(own.size()), names.end(), std::string("Is Reuseable")), names.end());

    auto* copy = usable_test::made<Door>("Door");
    ASSERT_TRUE(usable_test::readRecord(*copy, bytes));
    EXPECT_EQ(copy->isLockedFlag, 1);
    EXPECT_EQ(copy->isLockable, 1);  // forced by the lock
    EXPECT_EQ(copy->chanceToUnlock, -7);
    EXPECT_EQ(copy->timeOpen, INT32_MAX);
    EXPECT_EQ(copy->soundType, String("powerDoor"));
    EXPECT_EQ(copy->reusable, 0);

    // No key is present in this record, so whatever the door holds afterwards comes from its own
    // defaults: 10 seconds, reusable, wooden sounds.
    auto* blank = usable_test::made<Door>("Door");
    ASSERT_TRUE(usable_test::readRecord(*blank, estream_test::record({})));
    EXPECT_EQ(blank->timeOpen, 10);
    EXPECT_EQ(blank->reusable, 1);
    EXPECT_EQ(blank->soundType, String("woodenDoor"));
}

// Walks a door of either opening direction once round: closed, opening, opened, closing and closed
// again. Two uses drive it, and finish carries it over the end of each swing.
TEST_F(DoorTest, StatesShowTheirSequencesAndPassability) {
    struct Case {
        bool outwards;
        const char* opening;
        const char* opened;
        const char* closing;
    } cases[] = {{true, "OpeningOut", "OpenedOut", "ClosingOut"}, {false, "OpeningIn", "OpenedIn", "ClosingIn"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opening);
        Door* d = door(1.0f, 0.0f);
        d->openOutwards = c.outwards;
        EXPECT_FALSE(passableBit(*d));
        ASSERT_EQ(use(*d).flags, 0u);
        EXPECT_EQ(d->sequenceName, String(c.opening));
        // Passable from the moment it starts opening.
        EXPECT_TRUE(passableBit(*d));
        // The script state follows the direction of the swing and not its end: it is 1 as soon as
        // the door starts to open.
        EXPECT_EQ(d->scriptState(), 1);
        // A use while opening succeeds and changes nothing.
        const ActionResult again = use(*d);
        EXPECT_EQ(again.flags, 0u);
        EXPECT_EQ(again.thing, d->selfHandle);
        EXPECT_EQ(d->sequenceName, String(c.opening));
        finish(*d);
        EXPECT_EQ(d->stateName, String("Opened"));
        EXPECT_EQ(d->sequenceName, String(c.opened));
        EXPECT_TRUE(d->isOpen());
        // The same call that opened the door now closes it, since a use acts on the state it
        // finds.
        ASSERT_EQ(use(*d).flags, 0u);
        EXPECT_EQ(d->sequenceName, String(c.closing));
        // Blocking from the moment it starts closing.
        EXPECT_FALSE(passableBit(*d));
        // The door counts as closed while the closing sequence still runs, matching the bit that
        // already blocks.
        EXPECT_TRUE(d->isClosed());
        finish(*d);
        EXPECT_EQ(d->sequenceName, String("Closed"));
    }
}

// Two different refusals: a user that is no actor gives invalidTarget, and an actor out of reach
// gives refused with a reason key. Neither may start a swing.
TEST_F(DoorTest, RefusedUsersLeaveTheDoorShut) {
    Door* d = door(1.0f, 0.0f);
    // A door stands in for the user here, a valid entity of the wrong kind, so the refusal cannot
    // come from an empty handle.
    auto* thing = usable_test::made<Door>("Door");
    EXPECT_EQ(d->use(thing->selfHandle, EntityHandle()).flags, uint32_t(ActionResult::invalidTarget));
    // At 20 units the door is out of reach, while the doors at 1 unit elsewhere in these tests can
    // be used.
    Door* far = door(20.0f, 0.0f);
    const ActionResult r = use(*far);
    EXPECT_EQ(r.flags, uint32_t(ActionResult::refused));
    EXPECT_EQ(r.reasonKey, String("badReachRange"));
    EXPECT_EQ(d->stateName, String("Closed"));
    EXPECT_EQ(far->stateName, String("Closed"));
}

// A key fits when its tag is the door's tag and it is held in a hand. The first use with it spends
// itself on the lock, and the next one moves the door.
TEST_F(DoorTest, AKeyInEitherHandUnlocksThenASecondUseOpens) {
    Door* d = door(1.0f, 0.0f, "vault");
    d->isLockedFlag = 1;
    // In the backpack it is no key.
    Collectable* packed = usable_test::stack("key", 1);
    // The packed key has the right tag, so the refusal below can come only from where it is
    // carried.
    packed->tagName = "vault";
    EntityHandle stack;
    ASSERT_EQ(user->addToInventory(packed->selfHandle, stack, 1, 0).flags, 0u);
    ActionResult r = use(*d);
    EXPECT_EQ(r.flags, uint32_t(ActionResult::refused));
    EXPECT_EQ(r.reasonKey, String("isLocked"));
    EXPECT_TRUE(d->isLocked());

    // The second hand is tried here. The saved locked door test uses the first, so both hands are
    // covered between them.
    keyIn(*user, "vault", Actor::Hand2);
    r = use(*d);
    EXPECT_EQ(r.flags, 0u);
    // A reason key can come with a success too: the flags are 0 and the key tells the player what
    // happened. Code that reads the key alone would take this for a refusal.
    EXPECT_EQ(r.reasonKey, String("nowUnlocked"));
    EXPECT_FALSE(d->isLocked());
    EXPECT_EQ(d->stateName, String("Closed"));
    r = use(*d);
    EXPECT_EQ(r.flags, 0u);
    EXPECT_EQ(d->stateName, String("Opening"));
}

TEST_F(DoorTest, ASwitchUnlocksAndOpensFromAfarButNotAnUntaggedLock) {
    // Thirty units away is beyond the reach that refuses a direct use, so the opening below shows
    // that only the switch has to be near the user.
    Door* d = door(30.0f, 0.0f, "gate");
    d->isLockedFlag = 1;
    auto* s = usable_test::made<Switch>("Switch");
    s->position = Vec3(1.0f, 1.0f, 0.0f);
    s->bounds = MapBox{0, 0, 0, 1, 2, 1};
    s->updateMapBounds();
    s->tagName = "gate";
    s->postLoad();
    // One use of the switch both unlocks and opens, where a key in hand needs two uses.
    ASSERT_EQ(s->use(user->selfHandle, EntityHandle()).flags, 0u);
    EXPECT_FALSE(d->isLocked());
    EXPECT_EQ(d->stateName, String("Opening"));

    Door* plain = door(1.0f, 0.0f);
    plain->isLockedFlag = 1;
    // Tries the untagged locked door by hand and through the switch. An empty tag must not count
    // as a match for the switch, or any switch could open plain locks.
    for (EntityHandle via : {EntityHandle(), s->selfHandle}) {
        const ActionResult r = use(*plain, via);
        EXPECT_EQ(r.flags, uint32_t(ActionResult::refused));
        EXPECT_EQ(r.reasonKey, String("isLocked"));
        EXPECT_EQ(plain->stateName, String("Closed"));
    }
}

// Each case fixes the outcome of the dice in advance, picks once, and then checks the answer, the
// lock and how far the random state moved. The last check matters because an extra or a missing
// draw would shift every later roll of a game.
TEST_F(DoorTest, LockPicking) {
    const auto success = [](const RollResult& r) { return r.success(); };
    const auto failure = [](const RollResult& r) { return !r.success(); };
    // With a skill of 60 and a difficulty of 20 the roll is made against 60 - 20 = 40.
    user->attributes.current.skills[Skills::lockpick] = 60;
    struct Case {
        const char* what;
        const char* skill;
        int32_t chance;
        // The field rolls says whether a die is thrown at all, and succeeds which outcome the seed
        // is chosen for. A door that is not lockable rolls and succeeds, yet still answers
        // cannotDoThat.
        bool lockable, locked, rolls, succeeds;
        uint32_t flags;
        const char* key;
        bool lockedAfter;
    } cases[] = {
        {"another skill", "science", 20, true, true, false, false, ActionResult::doesNothing, "", true},
        {"no chance to unlock", "lockpick", 0, true, true, false, false, ActionResult::doesNothing, "", true},
        {"not lockable", "lockpick", 20, false, false, true, true, ActionResult::cannotDoThat, "", false},
        {"unlocks", "lockpick", 20, true, true, true, true, 0, "lockpickUnlocked", false},
        {"locks an unlocked door", "lockpick", 20, true, false, true, true, 0, "lockpickLocked", true},
        {"fails", "lockpick", 20, true, true, true, false, ActionResult::refused, "lockpickFail", true},
        {"a negative difficulty", "lockpick", INT32_MIN, true, true, true, true, 0, "lockpickUnlocked", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Door* d = door(1.0f, 0.0f);
        d->chanceToUnlock = c.chance;
        d->isLockable = c.lockable;
        d->isLockedFlag = c.locked;
        // The subtraction needs 64 bits: 60 - INT32_MIN is 2147483708, which is past the int32
        // range and is clamped to 2147483647. This has to match what the door computes, or the
        // seed would be sought for another chance.
        const int64_t chance = std::clamp<int64_t>(60 - int64_t(c.chance), INT32_MIN, INT32_MAX);
        if (c.succeeds)
            seedRoll(*user, int32_t(chance), success);
        else
            seedRoll(*user, int32_t(chance), failure);
        // Records the chosen seed, makes one roll to learn where the state stands afterwards, and
        // puts the seed back. The pick then starts from the wanted seed with both possible end
        // states known.
        const uint32_t seed = world.randomState.seed();
        Skills::roll(*user, 0, 0);
        const uint32_t afterOneRoll = world.randomState.seed();
        world.randomState.setSeed(seed);
        const ActionResult r = pick(*d, c.skill);
        EXPECT_EQ(r.flags, c.flags);
        EXPECT_EQ(r.reasonKey, String(c.key));
        EXPECT_EQ(d->isLocked(), c.lockedAfter);
        // A case without a roll leaves the seed as it was; the others end exactly one roll further
        // on.
        EXPECT_EQ(world.randomState.seed(), c.rolls ? afterOneRoll : seed);
        EXPECT_EQ(d->stateName, String("Closed"));  // picking never opens
    }
}

TEST_F(DoorTest, AutoCloseComesTheTimeOpenAfterTheOpeningEnded) {
    for (bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "locked while open" : "unlocked");
        Door* d = door(1.0f, 0.0f);
        d->autoClose = 1;
        ASSERT_EQ(use(*d).flags, 0u);
        // Time passes between the use and the end of the opening. A delay counted from the use
        // would then come due 500 ms too early.
        world.gameMs += 500;
        const uint64_t opened = world.gameMs;
        finish(*d);
        ASSERT_EQ(d->stateName, String("Opened"));
        // The default of 10 seconds becomes 10000 ms, added to the game time at which the opening
        // ended.
        EXPECT_EQ(d->nextGameThink, opened + 10000);
        if (locked) {
            // An open locked door cannot be closed by use, but closes by itself.
            d->isLockedFlag = 1;
            EXPECT_EQ(use(*d).reasonKey, String("isLocked"));
        }
        // One millisecond before the due time the door has to be still open; the next tick, on the
        // due time itself, closes it.
        fixture_clock::tickAt(world, opened + 9999);
        EXPECT_EQ(d->stateName, String("Opened"));
        fixture_clock::tickAt(world, opened + 10000);
        EXPECT_EQ(d->stateName, String("Closing"));
        EXPECT_FALSE(passableBit(*d));
    }
}

// The due time is the game time plus the seconds times 1000, worked out in 64 bits. INT32_MAX
// gives 2147483747000, -5 gives 95000, and -1000 would fall to -900000 and is held at 1.
TEST_F(DoorTest, TimeOpenExtremesStayIn64Bits) {
    struct Case {
        int32_t seconds;
        uint64_t due;
    } cases[] = {{INT32_MAX, 100000 + uint64_t(INT32_MAX) * 1000}, {-5, 95000}, {-1000, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        // The clock is set anew for each case, since the expected times are counted from 100000.
        world.gameMs = 100000;
        Door* d = door(1.0f, 0.0f);
        d->autoClose = 1;
        d->timeOpen = c.seconds;
        use(*d);
        finish(*d);
        EXPECT_EQ(d->nextGameThink, c.due);
    }
}

// A door breaks when it is breakable and the damage is "explode"; the table leaves out one of the
// two conditions at a time.
TEST_F(DoorTest, OnlyExplosivesBreakABreakableDoor) {
    struct Case {
        bool canBreak;
        const char* type;
        bool breaks;
    } cases[] = {{true, "fire", false}, {true, "explode", true}, {false, "explode", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.canBreak ? " breakable" : " solid"));
        Door* d = door(1.0f, 0.0f);
        d->canBreak = c.canBreak;
        CombatMessage hit;
        hit.weapon = source(c.type)->selfHandle;
        hit.target = d->selfHandle;
        d->takeDamage(hit);
        EXPECT_EQ(d->stateName, String(c.breaks ? "Death" : "Closed"));
        // A broken door lets actors through, yet it is neither open nor in script state 1. Code
        // that asks whether the way is clear must look at the bit and not at isOpen.
        EXPECT_EQ(passableBit(*d), c.breaks);
        EXPECT_FALSE(d->isOpen());
        EXPECT_EQ(d->scriptState(), 0);
    }
}

TEST_F(DoorTest, ScriptStateIgnoresTheLock) {
    Door* d = door(1.0f, 0.0f, "cell");
    d->isLockedFlag = 1;
    // Asking for the state the door is already in has to leave it at rest, without replaying a
    // closing.
    d->setScriptState(0);
    EXPECT_EQ(d->stateName, String("Closed"));
    d->setScriptState(1);
    EXPECT_EQ(d->stateName, String("Opening"));
    EXPECT_EQ(d->scriptState(), 1);
    EXPECT_TRUE(passableBit(*d));
    d->setScriptState(1);
    EXPECT_EQ(d->stateName, String("Opening"));
    // The closing starts from the middle of the opening, so a script does not have to wait for the
    // swing to end.
    d->setScriptState(0);
    EXPECT_EQ(d->stateName, String("Closing"));
    EXPECT_EQ(d->scriptState(), 0);
    // The script moved the door both ways without touching the lock, so a user would still need
    // the key.
    EXPECT_TRUE(d->isLocked());
}

TEST_F(DoorTest, TheSoundTable) {
    // The one sound file that really exists, needed for the sample record further down. The table
    // cases check only which names are asked for.
    writeSound("sound/powerDoorOpen.wav");
    // Takes the names collected so far, so that the first case starts from an empty list.
    soundsAsked();
    struct Case {
        const char* type;
        int32_t event;
        const char* state;
        const char* file;  // "" plays nothing
    } cases[] = {
        {"powerDoor", Door::rattleSound, "Closed", "sound/electronicLockRattle.wav"},
        {"woodenDoor", Door::rattleSound, "Closed", "sound/lockRattle.wav"},
        {"metalDoor", Door::unlockedSound, "Closed", "sound/lockUnlocked.wav"},
        {"powerDoor", Door::unlockedSound, "Closed", "sound/electronicLockUnlocked.wav"},
        {"powerDoor", Door::pickSound, "Closed", ""},
        {"metalDoor", Door::pickSound, "Closed", "sound/lockPick.wav"},
        {"powerDoor", Door::electronicPickSound, "Closed", "sound/electronicLockPick.wav"},
        {"woodenDoor", Door::electronicPickSound, "Closed", "sound/lockElectronicPick.wav"},
        {"metalDoor", -44, "Closing", "sound/metalDoorShut.wav"},
        {"metalDoor", -44, "Death", "sound/metalDoorDestroy.wav"},
        {"metalDoor", -44, "Opened", ""},
        {"metalDoor", 7, "Closed", ""},
        {"../x", -44, "Opening", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.event) + " " + c.state);
        // Each case uses a new door with its state name written directly, so no swing runs and no
        // other sound mixes into the list.
        auto* d = usable_test::made<Door>("Door");
        d->soundType = c.type;
        d->stateName = c.state;
        d->playSoundEvent(c.event);
        const std::set<std::string> asked = soundsAsked();
        // For event -44 the state decides the file: "Closing" asks for the shut sound and "Death"
        // for the destroy sound, while "Opened" asks for nothing.
        if (*c.file)
            EXPECT_EQ(asked, std::set<std::string>{c.file});
        else
            EXPECT_TRUE(asked.empty()) << *asked.begin();
    }

    // The opening sound is keyed to the door, at the door.
    Door* d = door(1.0f, 0.0f);
    d->soundType = "powerDoor";
    ASSERT_EQ(use(*d).flags, 0u);
    soundsAsked();  // the data folder has it before the counting device is asked
    // The sample is filed under the door's handle index, which is how a playing sound can be found
    // again by its door.
    const SampleRecord* r = recordOf(int32_t(d->selfHandle.index));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->name, String("sound/powerDoorOpen.wav"));
    EXPECT_EQ(r->position, d->position);
    EXPECT_TRUE(r->is3D);
    // A rattle from a locked use, unkeyed.
    Door* locked = door(1.0f, 0.0f);
    locked->soundType = "powerDoor";
    locked->isLockedFlag = 1;
    use(*locked);
    EXPECT_EQ(soundsAsked(), std::set<std::string>{"sound/electronicLockRattle.wav"});
}

// ---- Rotating doors ----

class RotatingDoorTest : public DoorTest {
protected:
    // The base set-up runs first, as the sprite is written into its data folder. The footprint is
    // 1 cell in x, 8 in height and 4 in z, so a quarter turn visibly swaps the sides.
    void SetUp() override {
        DoorTest::SetUp();
        data.write("turn.spr", usable_object::doorSprite(1, 8, 4));
    }
    // A rotating door of the rotation whose box starts at cell (10, 20).
    RotatingDoor* turning(int8_t rotation, bool outwards) {
        auto* d = usable_test::made<RotatingDoor>("RotatingDoor");
        d->openOutwards = outwards;
        EXPECT_TRUE(d->setSprite(String("turn.spr")));
        // Four directions: rotation r faces r quarter turns round.
        d->orientation.setRotationY(float(rotation) * 0.5f * std::numbers::pi_v<float>);
        d->updateRotation();
        EXPECT_EQ(d->animationRotation, rotation);
        // With the offset of the rotation, the box origin lands on (10, 20).
        const bool odd = rotation & 1;
        // Half the footprint in world units: 4 cells of 0.25 give 0.5 and 1 cell gives 0.125,
        // swapped for odd rotations. Rotation 0 therefore puts the door at x 2.625 and z 5.5.
        const float ox = odd ? -0.5f : -0.125f, oz = odd ? -0.125f : -0.5f;
        d->position = Vec3(10 * 0.25f - ox, 1.0f, 20 * 0.25f - oz);
        // The boxes depend on both position and rotation, so this follows once both are set.
        d->onRotated();
        d->postLoad();
        // The user within reach, beside the door.
        user->position = Vec3(d->position.x, 1.0f, d->position.z - 1.5f);
        // The position was written directly, so the user's place in the map has to be brought up
        // to date as well.
        user->updateMapBounds();
        return d;
    }
    // Text makes a failed comparison readable as cells. The height is left out, since these tests
    // check the swing over the floor.
    static std::string box(const MapBox& b) {
        return "x " + std::to_string(b.x0) + "-" + std::to_string(b.x1) + ", z " + std::to_string(b.z0) + "-" +
               std::to_string(b.z1);
    }
};

// The open boxes keep the closed cells, reach three cells further across, and take one more cell
// at the low end for inwards and the high end for outwards. For rotation 1, x 10-14 becomes 9-14
// or 10-15.
TEST_F(RotatingDoorTest, BoxesSwingByRotationAndNeverTouchTheBit) {
    struct Case {
        int8_t rotation;
        const char* closed;
        const char* in;
        const char* out;
    } cases[] = {
        {1, "x 10-14, z 20-21", "x 9-14, z 17-21", "x 10-15, z 17-21"},
        {0, "x 10-11, z 20-24", "x 10-14, z 19-24", "x 10-14, z 20-25"},
    };
    for (const Case& c : cases) {
        for (bool outwards : {false, true}) {
            SCOPED_TRACE(std::to_string(c.rotation) + (outwards ? " out" : " in"));
            RotatingDoor* d = turning(c.rotation, outwards);
            EXPECT_EQ(box(d->closedBox), c.closed);
            EXPECT_EQ(box(d->openInBox), c.in);
            EXPECT_EQ(box(d->openOutBox), c.out);
            EXPECT_EQ(box(d->bounds), c.closed);
            d->setScriptState(1);
            // The box jumps to the open one when the swing starts, not when it ends.
            EXPECT_EQ(box(d->bounds), outwards ? c.out : c.in);
            // Unlike a plain door, this one goes on blocking when open: its cells move out of the
            // doorway and the bit stays as it was.
            EXPECT_FALSE(passableBit(*d));
            finish(*d);
            EXPECT_EQ(d->stateName, String("Opened"));
            EXPECT_FALSE(passableBit(*d));
            ASSERT_EQ(use(*d).flags, 0u);
            EXPECT_EQ(box(d->bounds), c.closed);
            EXPECT_FALSE(passableBit(*d));
        }
    }
}

// ---- Saved games ----

// The state a door shows the game.
std::string shown(Door& d) {
    // The alarm is an absolute game time, so two doors compare equal only if they close on the
    // same tick. The sequence frame is not included and is compared separately where it matters.
    return std::string(d.stateName.c_str()) + " " + d.sequenceName.c_str() + " open " + std::to_string(d.isOpenFlag) +
           " locked " + std::to_string(d.isLockedFlag) + " lockable " + std::to_string(d.isLockable) + " passable " +
           std::to_string(d.passable) + " bit " + std::to_string(d.tileFlags & 1) + " alarm " +
           std::to_string(d.nextGameThink) + " box " + std::to_string(d.bounds.x0) + "," +
           std::to_string(d.bounds.z0) + "," + std::to_string(d.bounds.x1) + "," + std::to_string(d.bounds.z1);
}

// A copy of the door from its saved record, loaded as a saved game is.
template <class T>
T* reloaded(T& d, const char* className) {
    const std::string bytes = usable_test::recordOf(d);
    auto* copy = usable_test::made<T>(className);
    // A non-fatal check, because the fatal form returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(usable_test::readRecord(*copy, bytes));
    copy->postLoad();
    return copy;
}

TEST_F(DoorTest, SavedAutoClosingDoorGoesOnTheSame) {
    Door* d = door(1.0f, 0.0f);
    d->autoClose = 1;
    use(*d);
    finish(*d);
    const uint64_t opened = world.gameMs;
    // The copy joins the same World, so the tick below reaches both doors and neither needs a
    // clock of its own.
    Door* copy = reloaded(*d, "Door");
    EXPECT_EQ(shown(*copy), shown(*d));
    fixture_clock::tickAt(world, opened + 10000);
    EXPECT_EQ(d->stateName, String("Closing"));
    EXPECT_EQ(shown(*copy), shown(*d));
}

TEST_F(DoorTest, SavedLockedDoorGoesOnTheSame) {
    Door* d = door(1.0f, 0.0f, "vault");
    d->isLockedFlag = 1;
    // Locked but not lockable is a pair that loading repairs, so this start shows the repair in
    // the copy.
    d->isLockable = 0;
    Door* copy = reloaded(*d, "Door");
    // The lock forces the flag on load, as it would on the next load of d.
    d->isLockable = 1;
    EXPECT_EQ(shown(*copy), shown(*d));
    keyIn(*user, "vault", Actor::Hand1);
    // The first use spends itself on the lock and the second opens the door, so the two doors are
    // compared after both steps.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const ActionResult a = use(*d), b = use(*copy);
        EXPECT_EQ(a.flags, b.flags);
        EXPECT_EQ(a.reasonKey, b.reasonKey);
        EXPECT_EQ(shown(*copy), shown(*d));
    }
    EXPECT_EQ(d->stateName, String("Opening"));
}

// Saved while opening or closing, a door loads in mid-swing at the same
// frame, ends its swing on the same step and, opening, closes by itself at
// the same time. Only a saved game holds the state: a mission or entity
// file keeps its bytes.
TEST_F(DoorTest, SavedWhileSwingingGoesOnFromTheSameFrame) {
    for (const char* state : {"Opening", "Closing"}) {
        SCOPED_TRACE(state);
        Door* d = door(1.0f, 0.0f);
        d->autoClose = 1;
        ASSERT_EQ(use(*d).flags, 0u);
        // To be caught closing, the door first has to open fully and then be used a second time.
        if (std::string(state) == "Closing") {
            finish(*d);
            d->autoClose = 0;
            ASSERT_EQ(use(*d).flags, 0u);
        }
        // One step moves the sequence on from its start. Without it, a copy that merely restarted
        // the swing would look the same as one that resumed it.
        d->stepSequence();
        ASSERT_EQ(d->stateName, String(state));
        // Outside a saved game the record has no "Door State" key, even though the door is in
        // mid-swing.
        EXPECT_EQ(usable_test::recordOf(*d).find("Door State"), std::string::npos);

        // The flag must be on for both halves, the writing and the reading, and reloaded does
        // both. It goes off at once so that later records are plain again.
        worldSavedGame = true;
        Door* copy = reloaded(*d, "Door");
        worldSavedGame = false;
        EXPECT_EQ(shown(*copy), shown(*d));
        EXPECT_EQ(copy->sequenceFrame, d->sequenceFrame);
        // The count stops a swing that does not end from hanging the test; the check after the
        // loop tells which way it ended.
        for (int i = 0; i < 10 && d->stateName == String(state); ++i) {
            SCOPED_TRACE(i);
            // Time moves with each step, so a copy that ended its swing a step early or late would
            // get a different closing time.
            world.gameMs += 70;
            d->stepSequence();
            copy->stepSequence();
            EXPECT_EQ(shown(*copy), shown(*d));
            EXPECT_EQ(copy->sequenceFrame, d->sequenceFrame);
        }
        EXPECT_NE(d->stateName, String(state));
        if (std::string(state) == "Opening") {
            const uint64_t due = d->nextGameThink;
            ASSERT_GT(due, world.gameMs);
            fixture_clock::tickAt(world, due);
            EXPECT_EQ(d->stateName, String("Closing"));
            EXPECT_EQ(shown(*copy), shown(*d));
        }
    }
}

TEST_F(RotatingDoorTest, SavedOpenOutwardsGoesOnTheSame) {
    RotatingDoor* d = turning(1, true);
    d->setScriptState(1);
    finish(*d);
    auto* copy = reloaded(*d, "RotatingDoor");
    EXPECT_EQ(shown(*copy), shown(*d));
    // The copy must take up the swung box on loading. With the closed box it would block the
    // doorway of an open door.
    EXPECT_EQ(box(copy->bounds), box(d->openOutBox));
    use(*d);
    use(*copy);
    EXPECT_EQ(shown(*copy), shown(*d));
    EXPECT_EQ(box(copy->bounds), "x 10-14, z 20-21");
}

}  // namespace
