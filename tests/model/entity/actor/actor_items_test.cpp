// The actor's equipment slots, pack, ground moves, hands, reach, unarmed
// weapons, item use, stealing, take-all and turret arming, with real items
// and inventories in a kit World and entity files written at test time.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

#include "actor_motion_kit.h"
#include "model/text/language.h"
#include "tests/model/entity/entity_file_util.h"
#include "tests/model/entity/usable/usable_kit.h"
#include "model/core/action_result.h"
#include "model/entity/ai/game-event.h"
#include "model/entity/usable/container.h"
#include "model/world/world-players.h"
#include "support/locale_fixture.h"
#include "support/warning_capture.h"

namespace {

using actor_motion::ActorMotionTest;
using usable_test::as;
using usable_test::stack;

// A punch or kick weapon: a collectable whose weapon answers the test sets;
// it remembers whether it was told it stands on the map.
class TestWeapon : public Collectable {
public:
    static entity_file_test::TestType<TestWeapon> type;
    // Starts as true so that a later false can only come from a setPlaced(false) call. The reload
    // test reads it to see that loaded fists and feet were told they do not stand on the map.
    bool placed = true;
    TestWeapon() { className = "TestWeapon"; }
    const ClassType& getClassType() const override { return type; }
    bool isWeapon() override { return true; }
    bool isUnarmed() override { return true; }
    void setPlaced(bool on) override { placed = on; }
};
inline entity_file_test::TestType<TestWeapon> TestWeapon::type{"TestWeapon", 1};

// A use target (door, switch, another character) that writes down who used
// it with what, and can stand in for a switch.
class UseTarget : public world_test::TestEntity {
public:
    bool switchKind = false;
    std::vector<std::pair<EntityHandle, EntityHandle>> uses;
    bool isSwitch() override { return switchKind; }
    // Answers success (flags 0) together with a key of its own, "used", so a test can tell a use
    // that reached the target from one that ended earlier with empty flags. A use without an item
    // is recorded with a null second handle.
    ActionResult use(EntityHandle user, EntityHandle item) override {
        uses.emplace_back(user, item);
        ActionResult out;
        out.flags = 0;
        out.reasonKey = ReasonKey::unlisted("used");
        return out;
    }
};

// A trap whose answer to a user the test sets (true: noticed, false: it
// went off), counting its explosions.
class TestTrap : public world_test::TestEntity {
public:
    bool noticed = true;
    int explosions = 0;
    bool isTrap() override { return true; }
    bool triggerOnUse(EntityHandle) override { return noticed; }
    void explode() override { ++explosions; }
};

// A brain whose controller the test names, and a controller that records
// the events it hears.
class TestBrain : public world_test::TestEntity {
public:
    // Handed out by controller(). Together with the victim's attached handle it forms the path a
    // theft report takes: victim, brain, controller, onAIEvent().
    EntityHandle boss;
    EntityHandle controller() override { return boss; }
};
class TestController : public world_test::TestEntity {
public:
    std::vector<GameEvent> heard;
    void onAIEvent(const GameEvent& e) override { heard.push_back(e); }
};

// A holder whose pack refuses to give up one named stack.
class StubbornHolder : public world_test::TestEntity {
public:
    // Not owned by the holder: the test creates the pack and destroys it itself at the end.
    Inventory* pack = nullptr;
    String keep;
    std::vector<EntityHandle> contents() override { return pack->contents(); }
    // The refusal goes by display name and returns before the pack is touched, so the kept stack
    // stays whole and out is not written. A handle without a live entity falls through to the
    // pack, which gives its own answer.
    ActionResult removeFromInventory(EntityHandle item, EntityHandle& out, int32_t n) override {
        Entity* e = usable_test::liveEntity(item);
        if (e && e->displayName == keep) {
            ActionResult no;
            no.flags = ActionResult::refused;
            no.reasonKey = ReasonKey::unlisted("stuck");
            return no;
        }
        return pack->remove(item, out, n);
    }
    ActionResult addToInventory(EntityHandle item, EntityHandle& out, int32_t n, int32_t) override {
        return pack->add(item, out, n);
    }
};

// Maps reason keys to one short word each. notices() searches the recorded calls for these words,
// so a changed text here must be changed in the tests that count it.
const locale_fixture::Entries reasonEntries = {
    {"ent_encumbered", "heavy"}, {"ent_encumberedNot", "light"}, {"ent_stealCaught", "caught"}};

// Unarmed tables for race 2 ("Tribal"): strength 6 or more punches with the
// second entry; race 28 ("Dog") has no rows.
std::string unarmedRaces() {
    // Appended to the common race table, so the race numbers used in the rows refer to that table.
    // The tests use strength 5, which stays with Fist, and strength 7, which passes the 6 of the
    // second row and gets Claw.
    return rules_test::raceTable() +
           "punch_entities = {Fist Claw}\nkick_entities = {Kick}\n"
           "punch_table = { {2 0 1 0 0 0} {2 1 1 0 6 0} }\nkick_table = { {2 0 1 0 0 0} }\n";
}

class ActorItemsTest : public ActorMotionTest {
protected:
    // Prepares everything an actor or a notice needs before a test makes its first actor: the
    // sprite with its sequences, the players with their teams, and the reason texts.
    void SetUp() override {
        ActorMotionTest::SetUp();
        // The common sequences lack some that these tests make actors play, such as StandMagichigh
        // for the action "Magic". They are added before the sprite file is written, since the file
        // is built from this list.
        std::vector<actor_motion::Seq> seqs = actor_motion::actorSequences();
        for (const char* s : {"StandArming", "StandUnarming", "StandPickup", "StandArmed", "StandUnarmed", "StandMagichigh"})
            seqs.push_back({s, {0, 1, 2}});
        data.write("actor.spr", actor_motion::actorSpriteBytes(seqs, 2, 9, 2));
        world.handler = &handler;
        // Grows the list only when it is short; the tests need at least the indexes 1 and 2, for
        // the squad and for its opponents.
        if (world.players.size() < 4) world.players.resize(4);
        // Player and team numbers are kept equal for both sides, so currentRelations[2][1] in the
        // stealing tests is the view that the victim's team has of the thief's.
        world.player(1)->setSquadMode();
        world.player(1)->team = 1;
        world.player(2)->team = 2;
        locale_fixture::writeLocale(data, {{"game/reason.txt", reasonEntries}});
        language.load(String("locale"));
    }
    // The handler is a member of this class and is destroyed before the base fixture, so the world
    // must give up its pointer first. A fresh Language takes the place of the loaded reason texts.
    void TearDown() override {
        language = Language();
        world.handler = nullptr;
    }

    // A standing squad member of player 1.
    Actor* member(float x = 0.0f, float z = 0.0f) {
        Actor* a = standingActor(x, z);
        a->playerIndex = 1;
        return a;
    }
    static Inventory* packOf(Actor* a) { return as<Inventory>(a->inventoryHandle()); }
    // A stack of the name put into the actor's pack; the pack's handle.
    EntityHandle carried(Actor* a, const char* name, int32_t count, float weight = 1.0f) {
        Collectable* c = stack(name, count, weight);
        // The pack may merge the new stack into a matching one, and then the new stack's own
        // handle is of no more use. Callers therefore get the handle that the pack answered.
        EntityHandle into;
        EXPECT_EQ(a->addToInventory(c->selfHandle, into, count, 0).flags, 0u);
        return into;
    }
    // A stack laid on the floor at (x, z); the handle of what lies there.
    EntityHandle onGround(const char* name, int32_t count, float x, float z, float weight = 1.0f) {
        Collectable* c = stack(name, count, weight);
        // As with the pack, the drop decides which entity ends up on the floor, so its answer is
        // returned and not the handle of the stack made here.
        return world.dropItem(c->selfHandle, count, Vec3(x, 1.0f, z));
    }
    int notices(const std::string& text) const {
        // The text must stand between two spaces, so "light" is not found inside a longer word.
        // Calls of other kinds that happen to hold the word are kept out by the prefix.
        return int(std::count_if(handler.calls.begin(), handler.calls.end(), [&](const std::string& c) {
            return c.rfind("entityNotice ", 0) == 0 && c.find(" " + text + " ") != std::string::npos;
        }));
    }
    // Compares the whole recorded line. A call that is recorded with arguments has to be spelled
    // out with them, as the pick-up test does for askCount.
    int calls(const std::string& name) const { return int(std::count(handler.calls.begin(), handler.calls.end(), name)); }

    world_test::RecordingHandler handler;
};

// ---------------------------------------------------------------------------
// Slots

TEST_F(ActorItemsTest, EquippingIntoAnOccupiedSlotHandsTheOldItemBack) {
    Actor* a = member();
    Collectable* knife = stack("Knife", 1);
    Collectable* pipe = stack("Pipe", 1);
    EntityHandle displaced;
    ASSERT_EQ(a->equip(knife->selfHandle, displaced, Actor::Hand1).flags, 0u);
    EXPECT_TRUE(displaced.isNull());
    ASSERT_EQ(a->equip(pipe->selfHandle, displaced, Actor::Hand1).flags, 0u);
    EXPECT_EQ(displaced, knife->selfHandle);
    EXPECT_EQ(a->itemInSlot(Actor::Hand1), pipe->selfHandle);
    // equip() only hands the displaced item back: it is now in no slot and no pack. The caller has
    // to find a place for it, which is what addItem() and pickUpAndEquip() do in the tests below.
    EXPECT_FALSE(a->hasInInventory(knife->selfHandle));
    EXPECT_FALSE(a->hasEquipped(knife->selfHandle));
    EXPECT_TRUE(a->hasEquipped(pipe->selfHandle));

    // The same item twice would stand in two slots, or in a slot and the pack.
    EXPECT_EQ(a->equip(pipe->selfHandle, displaced, Actor::Hand2).flags, uint32_t(ActionResult::badItem));
    EXPECT_TRUE(a->equipped[Actor::Hand2].isNull());
    // From here to the end of the test this local hides the helper stack(), so no further item can
    // be made with that helper below this line.
    EntityHandle stack;
    EXPECT_EQ(a->addToInventory(pipe->selfHandle, stack, 1, 0).flags, uint32_t(ActionResult::badItem));
    EXPECT_TRUE(a->contents().empty());
}

TEST_F(ActorItemsTest, SlotRefusals) {
    Actor* a = member();
    Collectable* ring = stack("Ring", 1);
    // Locks the ring only against leaving its slot. Putting it into the empty armour slot still
    // works, which the ASSERT below relies on.
    ring->canBeRemovedFlag = false;
    EntityHandle out;
    ASSERT_EQ(a->equip(ring->selfHandle, out, Actor::Armour).flags, 0u);

    // Valid slots are 0 to 2, so one value below and two above the range are tried. The armour
    // slot is valid but blocked by the ring, and both taking it off and putting a cap over it must
    // give the same reason.
    struct Case {
        int32_t slot;
        const char* key;
    } cases[] = {{-1, "invalidSlot"}, {3, "invalidSlot"}, {4, "invalidSlot"}, {Actor::Armour, "cannotRemove"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        const ActionResult un = a->unequip(c.slot, out);
        EXPECT_EQ(un.flags, uint32_t(ActionResult::refused));
        EXPECT_EQ(un.reasonKey, String(c.key));
        const ActionResult on = a->equip(stack("Cap", 1)->selfHandle, out, c.slot);
        EXPECT_EQ(on.reasonKey, String(c.key));
        // Neither call may hand out an item together with a refusal, or a caller could place the
        // ring a second time while it still sits in its slot.
        EXPECT_TRUE(out.isNull());
    }
    EXPECT_EQ(a->itemInSlot(Actor::Armour), ring->selfHandle);
    // Slot 3 never reaches the override handle after the armour.
    EXPECT_TRUE(a->overrideItems[0].isNull());
}

TEST_F(ActorItemsTest, UnequippingReplaysTheActionOrEndsAnAttack) {
    Actor* a = member();
    Collectable* knife = stack("Knife", 1);
    EntityHandle out;
    a->equip(knife->selfHandle, out, Actor::Hand1);
    a->playAnimation(String("Magic"), String());
    // Keeps the first frame of the sequence. The step after it and the ASSERT_NE make sure the
    // actor has moved on, because otherwise the later comparison with start would hold even if
    // nothing had been replayed.
    const uint16_t start = a->sequenceFrame;
    a->stepSequence();
    ASSERT_NE(a->sequenceFrame, start);
    ASSERT_EQ(a->unequip(Actor::Hand1, out).flags, 0u);
    EXPECT_EQ(out, knife->selfHandle);
    EXPECT_EQ(a->currentAction, String("Magic"));  // replayed from its start
    EXPECT_EQ(a->sequenceName, String("StandMagichigh"));
    EXPECT_EQ(a->sequenceFrame, start);

    a->equip(knife->selfHandle, out, Actor::Hand1);
    // An attack belongs to the weapon that has just left the hand, so it is not replayed like
    // "Magic": the action becomes empty and the actor goes back to "Stand".
    a->playAnimation(String("Attack"), String());
    ASSERT_EQ(a->unequip(Actor::Hand1, out).flags, 0u);
    EXPECT_EQ(a->currentAction, String());
    EXPECT_EQ(a->sequenceName, String("Stand"));
}

TEST_F(ActorItemsTest, UnequipToInventoryAndBackWhenThePackRefuses) {
    Actor* a = member();
    Collectable* knife = stack("Knife", 1);
    EntityHandle out;
    a->equip(knife->selfHandle, out, Actor::Hand2);
    ASSERT_EQ(a->unequipToInventory(Actor::Hand2, out).flags, 0u);
    EXPECT_TRUE(a->hasInInventory(out));
    EXPECT_TRUE(a->equipped[Actor::Hand2].isNull());

    // Without a pack the item returns to its slot and the refusal is answered.
    Collectable* pipe = stack("Pipe", 1);
    a->equip(pipe->selfHandle, out, Actor::Hand2);
    // Takes away the place the item should go to, so unequipToInventory() fails after the slot has
    // already been emptied and has to undo that step.
    packOf(a)->destroy();
    const ActionResult r = a->unequipToInventory(Actor::Hand2, out);
    EXPECT_NE(r.flags, 0u);
    EXPECT_EQ(a->equipped[Actor::Hand2], pipe->selfHandle);
}

TEST_F(ActorItemsTest, AddItemEquipsFromThePackAndDestroysADisplacedItemThePackRefuses) {
    Actor* a = member();
    const EntityHandle knives = carried(a, "Knife", 3);
    EntityHandle taken;
    // addItem() takes a single knife off the stack: of 3 knives one becomes an entity of its own
    // in the hand and 2 stay in the pack under the old handle.
    ASSERT_EQ(a->addItem(knives, taken, Actor::Hand1).flags, 0u);
    EXPECT_EQ(a->equipped[Actor::Hand1], taken);
    EXPECT_EQ(as<Collectable>(taken)->count, 1);
    EXPECT_EQ(as<Collectable>(knives)->count, 2);

    // A displaced item the pack refuses (it takes collectables only) is
    // destroyed, with the remark.
    auto* odd = world_test::make<world_test::TestEntity>("odd");
    EntityHandle out;
    // Empties the hand so that the odd entity displaces nothing when it is equipped. The stack is
    // back to 2 + 1 = 3 knives; the addItem() further down takes one again, which gives the 2 that
    // the last line of this test expects.
    ASSERT_EQ(a->unequipToInventory(Actor::Hand1, out).flags, 0u);
    EXPECT_EQ(out, knives);  // merged back into its stack
    a->equip(odd->selfHandle, out, Actor::Hand1);
    WarningCapture warnings;
    ASSERT_EQ(a->addItem(knives, taken, Actor::Hand1).flags, 0u);
    EXPECT_TRUE(warnings.saw("destroying item that failed invAdd"));
    EXPECT_FALSE(usable_test::liveEntity(odd->selfHandle));
    EXPECT_EQ(a->equipped[Actor::Hand1], taken);

    // A slot outside 0 to 2 takes nothing out of the pack.
    EXPECT_EQ(a->addItem(knives, taken, 3).reasonKey, String("invalidSlot"));
    EXPECT_EQ(as<Collectable>(knives)->count, 2);
}

TEST_F(ActorItemsTest, ADisplacedItemThePackRefusesLiesAtTheActorsFeet) {
    Actor* a = member(2.0f, 1.0f);
    Collectable* knife = stack("Knife", 1);
    EntityHandle out;
    a->equip(knife->selfHandle, out, Actor::Hand1);
    // Half a unit from the actor, thus within reach: the pickUpAndEquip() below passes false and
    // so keeps the reach check.
    const EntityHandle ground = onGround("Pipe", 1, 2.5f, 1.0f);
    packOf(a)->destroy();
    WarningCapture warnings;
    ASSERT_EQ(a->pickUpAndEquip(ground, Actor::Hand1, false).flags, 0u);
    // A collectable can lie on the map, so it is dropped when the pack is gone. The remark belongs
    // to the other outcome, shown in the test above, where the displaced entity is no collectable
    // and is destroyed.
    EXPECT_FALSE(warnings.saw("destroying item that failed invAdd"));
    EXPECT_EQ(as<Collectable>(a->equipped[Actor::Hand1])->displayName, String("Pipe"));
    std::vector<EntityHandle> lost;
    world.collectUnheldItems(lost);
    EXPECT_TRUE(lost.empty());
    // Dropped as a drop lays it: a new stack on the map where the actor stands.
    std::vector<EntityHandle> all;
    world.collectLiveEntities(all);
    Collectable* lying = nullptr;
    // The knife is looked up by name because the drop lays a new stack, which the old handle does
    // not name.
    for (EntityHandle h : all)
        if (auto* c = as<Collectable>(h); c && c->displayName == "Knife") lying = c;
    ASSERT_TRUE(lying);
    EXPECT_TRUE(lying->isRegistered());
    EXPECT_EQ(lying->position, a->position);
}

// ---------------------------------------------------------------------------
// Pack and ground

TEST_F(ActorItemsTest, CrossingTheCarryLimitIsReportedOncePerCrossing) {
    Actor* a = member();  // carries up to 100
    // Three rocks of weight 40 make 120, which is above the limit of 100 in a single pick-up.
    const EntityHandle rocks = onGround("Rock", 3, 0.5f, 0.0f, 40.0f);
    EntityHandle taken;
    ASSERT_EQ(a->pickUp(rocks, taken, 3, false).flags, 0u);
    EXPECT_TRUE(a->isEncumbered());
    const EntityHandle pebble = onGround("Pebble", 1, 0.5f, 0.5f, 1.0f);
    // The load goes from 120 to 121 and stays above the limit. No border is crossed, so the count
    // of "heavy" notices must remain 1.
    ASSERT_EQ(a->pickUp(pebble, taken, 1, false).flags, 0u);
    EXPECT_EQ(notices("heavy"), 1);
    EXPECT_EQ(notices("light"), 0);

    EntityHandle placed;
    // The rocks went into the pack first and so stand at the front. Dropping all three brings the
    // load from 121 down to 1 and gives the one "light" notice; the pebble is then at the front,
    // and its drop from 1 to 0 gives none.
    const EntityHandle held = packOf(a)->items.front();
    ASSERT_EQ(a->dropItem(held, placed, 3).flags, 0u);
    EXPECT_FALSE(a->isEncumbered());
    EntityHandle pebbleHeld = packOf(a)->items.front();
    ASSERT_EQ(a->dropItem(pebbleHeld, placed, 1).flags, 0u);
    EXPECT_EQ(notices("heavy"), 1);
    EXPECT_EQ(notices("light"), 1);
}

TEST_F(ActorItemsTest, ReachIsAGapOfOneUnitBeyondBothBoxes) {
    Actor* a = member();
    const EntityHandle probe = onGround("Rock", 1, 3.0f, 0.0f);
    Entity* rock = usable_test::liveEntity(probe);
    ASSERT_TRUE(rock && rock->isRegistered());
    const int32_t sum = (a->bounds.x1 - a->bounds.x0) + (a->bounds.z1 - a->bounds.z0) +
                        (rock->bounds.x1 - rock->bounds.x0) + (rock->bounds.z1 - rock->bounds.z0);
    EXPECT_EQ(sum, 4);  // the actor's 2 x 2 box and an item without a sprite
    // Turns the box sizes into units: 4 / 16 = 0.25. With a gap of 0.5 the rock stands 0.75 away
    // and is reached; with a gap of 1.5 it stands 1.75 away, beyond the 0.25 + 1 allowed.
    const float boxes = float(sum) / 16.0f;
    for (auto [gap, reach] : {std::pair{0.5f, true}, std::pair{1.5f, false}, std::pair{0.0f, true}}) {
        SCOPED_TRACE(gap);
        rock->position = Vec3(a->position.x + boxes + gap, a->position.y, a->position.z);
        // The position was written directly, so the map has to be told before it is asked about
        // the rock.
        rock->updateMapBounds();
        EXPECT_EQ(a->canReach(probe), reach);
    }
    // In a pack it is never in reach, however close its holder stands.
    Actor* other = member(0.3f, 0.0f);
    const EntityHandle held = carried(other, "Rock", 1);
    EXPECT_FALSE(a->canReach(held));
    EntityHandle taken;
    // The last argument decides which check answers. With false the reach check refuses the held
    // rock; with true that check is passed over, and the item is still refused because another
    // actor holds it.
    EXPECT_EQ(a->pickUp(held, taken, 1, false).flags, uint32_t(ActionResult::badReachRange));
    EXPECT_EQ(a->pickUp(held, taken, 1, true).flags, uint32_t(ActionResult::badItem));
    EXPECT_EQ(a->pickUpAndEquip(held, Actor::Hand1, true).flags, uint32_t(ActionResult::badItem));
    EXPECT_TRUE(other->hasInInventory(held));
    EXPECT_EQ(as<Collectable>(held)->count, 1);
}

TEST_F(ActorItemsTest, DroppingMergesWithAGroundStackAndPickingUpHonoursTheCount) {
    Actor* a = member(2.0f, 2.0f);
    const EntityHandle ground = onGround("Ammo", 5, 2.5f, 2.0f);
    EntityHandle taken;
    // Splits the ground stack: 2 of 5 become a new stack in the pack, and the 3 left keep the old
    // handle.
    ASSERT_EQ(a->pickUp(ground, taken, 2, false).flags, 0u);
    EXPECT_EQ(as<Collectable>(taken)->count, 2);
    EXPECT_EQ(as<Collectable>(ground)->count, 3);

    // Dropped at the actor's feet: the stack there takes them. The map
    // finds only a box with some volume.
    Entity* lying = usable_test::liveEntity(ground);
    lying->bounds = MapBox{0, 0, 0, 1, 1, 1};
    lying->position = a->position;
    lying->updateMapBounds();
    EntityHandle placed;
    ASSERT_EQ(a->drop(taken, placed, 2).flags, 0u);
    EXPECT_EQ(placed, ground);
    EXPECT_EQ(as<Collectable>(ground)->count, 5);
    EXPECT_TRUE(packOf(a)->contents().empty());

    // Counts of 0 and beyond the stack follow the stack rules.
    const EntityHandle bolts = carried(a, "Bolt", 2);
    // Taken with 5 rounds on the ground and 2 bolts in the pack. The counts tried below must not
    // change this sum: 0 is refused, while 7 of 2 bolts and 9 of 5 rounds are cut down to what the
    // stack holds.
    const int64_t before = usable_test::itemsInWorld();
    EXPECT_EQ(a->dropItem(bolts, placed, 0).reasonKey, String("badCount"));
    EXPECT_EQ(a->contents(), std::vector<EntityHandle>{bolts});
    ASSERT_EQ(a->dropItem(bolts, placed, 7).flags, 0u);
    EXPECT_EQ(as<Collectable>(placed)->count, 2);
    EXPECT_TRUE(a->contents().empty());
    EXPECT_NE(a->pickUp(ground, taken, 0, false).flags, 0u);
    EXPECT_EQ(as<Collectable>(ground)->count, 5);
    ASSERT_EQ(a->pickUp(ground, taken, 9, false).flags, 0u);
    EXPECT_EQ(as<Collectable>(taken)->count, 5);
    // Taking the whole stack ends the entity on the ground as well; the rounds live on in the pack
    // under the handle in taken.
    EXPECT_FALSE(usable_test::liveEntity(ground));
    EXPECT_EQ(usable_test::itemsInWorld(), before);
}

TEST_F(ActorItemsTest, AThrowRefillsTheHandFromAMatchingStack) {
    Actor* a = member();
    Collectable* grenade = stack("Grenade", 1);
    EntityHandle out;
    a->equip(grenade->selfHandle, out, Actor::Hand1);
    const EntityHandle spares = carried(a, "Grenade", 3);
    EntityHandle thrown;
    // The throw sends out the entity that was in the hand and then fills the hand with one grenade
    // split off the stack in the pack, which goes from 3 to 2.
    ASSERT_EQ(a->takeFromHand(Actor::Hand1, thrown).flags, 0u);
    EXPECT_EQ(thrown, grenade->selfHandle);
    Collectable* fresh = as<Collectable>(a->equipped[Actor::Hand1]);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh->selfHandle, grenade->selfHandle);
    EXPECT_EQ(fresh->displayName, String("Grenade"));
    EXPECT_EQ(fresh->count, 1);
    EXPECT_EQ(as<Collectable>(spares)->count, 2);

    // The last one leaves the hand empty; an empty hand has nothing to throw.
    a->equipped[Actor::Hand1].clear();
    // The thrown grenade is in no slot and no pack now, so it can be equipped again without being
    // refused as already held.
    a->equip(grenade->selfHandle, out, Actor::Hand2);
    // Without the spares there is nothing to refill from, so the throw must leave the hand empty.
    packOf(a)->destroyAll();
    ASSERT_EQ(a->takeFromHand(Actor::Hand2, thrown).flags, 0u);
    EXPECT_TRUE(a->equipped[Actor::Hand2].isNull());
    EXPECT_EQ(a->takeFromHand(Actor::Hand2, thrown).flags, uint32_t(ActionResult::badItem));
}

// A stack in a hand gives up what is asked of it, the rest stays in the
// hand; asking for all of it (or no count) empties the hand.
TEST_F(ActorItemsTest, AnEquippedStackGivesUpOnlyWhatIsAsked) {
    // Each row must add up: out and left together give count. The last two rows show that asking
    // for 5 of 5 and asking for 0 both release the whole stack, unlike a drop from the pack, where
    // a count of 0 is refused.
    struct Case {
        const char* what;
        int32_t count, asked;  // asked < 0: a throw (takeFromHand)
        int32_t out, left;     // left 0: the hand is empty
    } cases[] = {
        {"a throw from three", 3, -1, 1, 2}, {"a throw of the last", 1, -1, 1, 0}, {"two of five", 5, 2, 2, 3},
        {"one of two", 2, 1, 1, 1},          {"all five", 5, 5, 5, 0},            {"no count", 5, 0, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Actor* a = member();
        Collectable* held = stack("Grenade", c.count);
        EntityHandle out;
        ASSERT_EQ(a->equip(held->selfHandle, out, Actor::Hand2).flags, 0u);
        // itemsInWorld() adds up the counts of the stacks, not the entities: a stack of 3 split
        // into 1 and 2 still gives the same sum. It is taken anew for each row because the two
        // parts are destroyed at the end of the row.
        const int64_t before = usable_test::itemsInWorld();
        const ActionResult r =
            c.asked < 0 ? a->takeFromHand(Actor::Hand2, out) : a->releaseItem(held->selfHandle, out, c.asked);
        ASSERT_EQ(r.flags, 0u);
        ASSERT_TRUE(as<Collectable>(out));
        EXPECT_EQ(as<Collectable>(out)->count, c.out);
        // A throw sends the hand's own entity, the one the attack names.
        if (c.asked < 0) {
            EXPECT_EQ(out, held->selfHandle);
        }
        Collectable* rest = as<Collectable>(a->equipped[Actor::Hand2]);
        if (c.left == 0) {
            EXPECT_FALSE(rest);
        } else {
            ASSERT_TRUE(rest);
            // A split needs two entities. In a throw the old entity leaves the hand, so what stays
            // behind must be a new one with the same name.
            EXPECT_NE(rest->selfHandle, out);
            EXPECT_EQ(rest->displayName, String("Grenade"));
            EXPECT_EQ(rest->count, c.left);
        }
        EXPECT_EQ(usable_test::itemsInWorld(), before);
        as<Collectable>(out)->destroy();
        if (rest) rest->destroy();
    }
}

// Using up an item from a stack in either hand costs one of it.
TEST_F(ActorItemsTest, UsingAnItemFromAStackInAHandUsesOne) {
    Actor* a = member();
    auto* door = world_test::make<UseTarget>("door");
    for (const int32_t hand : {int32_t(Actor::Hand1), int32_t(Actor::Hand2)}) {
        SCOPED_TRACE(hand);
        // A new stack of 3 for each hand. In the second round the first hand still holds its 2
        // pills, and the use must take from the stack it was given and not from the other one with
        // the same name.
        Consumable* pills = Consumable::create();
        pills->displayName = "Pill";
        pills->count = 3;
        EntityHandle out;
        ASSERT_EQ(a->equip(pills->selfHandle, out, hand).flags, 0u);
        ASSERT_EQ(a->carryOutUse(pills->selfHandle, door->selfHandle).reasonKey, String("used"));
        // The target kept only a handle, so this also shows that the single pill taken off the
        // stack is still alive after the use.
        Collectable* used = as<Collectable>(door->uses.back().second);
        ASSERT_TRUE(used);
        EXPECT_EQ(used->count, 1);
        Collectable* left = as<Collectable>(a->equipped[size_t(hand)]);
        ASSERT_TRUE(left);
        EXPECT_EQ(left->count, 2);
        EXPECT_EQ(left->displayName, String("Pill"));
    }
}

TEST_F(ActorItemsTest, StaleNullAndDeletedItemsChangeNothing) {
    Actor* a = member();
    Collectable* gone = stack("Gone", 1);
    const EntityHandle stale = gone->selfHandle;
    gone->destroy();
    const EntityHandle knives = carried(a, "Knife", 2);
    // Two kinds of bad handle go through every call: one that never named an entity and one whose
    // entity is gone. Both must get the same answers, and the pack and the slots are compared
    // after both rounds.
    for (EntityHandle bad : {EntityHandle(), stale}) {
        SCOPED_TRACE(bad.index);
        EntityHandle out;
        EXPECT_EQ(a->equip(bad, out, 0).flags, uint32_t(ActionResult::badItem));
        EXPECT_EQ(a->unequipItem(bad, out).flags, uint32_t(ActionResult::badItem));
        EXPECT_EQ(a->addToInventory(bad, out, 1, 0).flags, uint32_t(ActionResult::badItem));
        EXPECT_NE(a->removeFromInventory(bad, out, 1).flags, 0u);
        EXPECT_NE(a->addItem(bad, out, 0).flags, 0u);
        EXPECT_NE(a->dropItem(bad, out, 1).flags, 0u);
        EXPECT_EQ(a->dropEquippedItem(bad, out).flags, uint32_t(ActionResult::badItem));
        EXPECT_EQ(a->drop(bad, out, 1).flags, uint32_t(ActionResult::badItem));
        EXPECT_EQ(a->releaseItem(bad, out, 1).flags, uint32_t(ActionResult::badItem));
        // The order of the checks shows in the flags: with the reach check on, a bad handle
        // already fails there, and only with the check switched off does it get as far as badItem.
        EXPECT_EQ(a->pickUp(bad, out, 1, false).flags, uint32_t(ActionResult::badReachRange));
        EXPECT_EQ(a->pickUp(bad, out, 1, true).flags, uint32_t(ActionResult::badItem));
        EXPECT_EQ(a->pickUpAndEquip(bad, 0, true).flags, uint32_t(ActionResult::badItem));
        EXPECT_EQ(a->equipFromAnywhere(bad, 0).flags, uint32_t(ActionResult::badItem));
        EXPECT_EQ(a->carryOutUse(bad, bad).flags, uint32_t(ActionResult::badReachRange));
        EXPECT_FALSE(a->canReach(bad));
        EXPECT_FALSE(a->hasItem(bad));
    }
    EXPECT_EQ(packOf(a)->contents(), std::vector<EntityHandle>{knives});
    EXPECT_EQ(as<Collectable>(knives)->count, 2);
    for (EntityHandle h : a->equipped) EXPECT_TRUE(h.isNull());
}

TEST_F(ActorItemsTest, AnItemDestroyedWhileEquippedLeavesAnEmptySlot) {
    Actor* a = member();
    Collectable* knife = stack("Knife", 1);
    EntityHandle out;
    a->equip(knife->selfHandle, out, Actor::Hand1);
    knife->destroy();
    // The slot still holds the handle of the destroyed knife, so comparing handles alone would say
    // yes. The query has to look for a live entity; unequip() then succeeds with nothing to hand
    // out, and the weight is that of an empty actor.
    EXPECT_FALSE(a->hasEquipped(a->equipped[Actor::Hand1]));
    EXPECT_EQ(a->unequip(Actor::Hand1, out).flags, 0u);
    EXPECT_TRUE(out.isNull());
    EXPECT_FLOAT_EQ(a->totalWeight(), 0.0f);
    a->destroy();  // with its pack and slots
}

TEST_F(ActorItemsTest, TaggedQueries) {
    Actor* a = member();
    Collectable* key = stack("Key", 1);
    key->tagName = "vaultKey";
    EntityHandle out;
    a->equip(key->selfHandle, out, Actor::Hand2);
    Collectable* note = stack("Note", 1);
    note->tagName = "note";
    EntityHandle held;
    a->addToInventory(note->selfHandle, held, 1, 0);
    // The queries differ in where they look: hasEquippedNamed() in the slots,
    // hasInInventoryNamed() in the pack, and hasItemNamed() and hasItem() in both. The key is
    // therefore put in a hand and the note in the pack. An empty tag matches nothing.
    EXPECT_TRUE(a->hasEquippedNamed(String("vaultKey")));
    EXPECT_FALSE(a->hasEquippedNamed(String()));
    EXPECT_FALSE(a->hasEquippedNamed(String("note")));
    EXPECT_TRUE(a->hasInInventoryNamed(String("note")));
    EXPECT_TRUE(a->hasItemNamed(String("vaultKey")));
    EXPECT_TRUE(a->hasItem(held));
}

// ---------------------------------------------------------------------------
// Unarmed weapons

class UnarmedTest : public ActorItemsTest {
protected:
    void SetUp() override {
        ActorItemsTest::SetUp();
        // Replaces the rules with ones that include the punch and kick rows, which
        // loadUnarmedWeapons() needs to choose a weapon.
        ASSERT_TRUE(rules_test::loadGameData(rules_test::aiTable, unarmedRaces()));
        for (const char* name : {"Punches/Fist", "Punches/Claw", "Kicks/Kick"}) {
            auto* w = dynamic_cast<TestWeapon*>(entityRegistry().create(String("TestWeapon"), true));
            ASSERT_TRUE(w);
            w->displayName = name;
            // Saves the weapon as an entity file under the name that the tables use. The object is
            // destroyed right after, so a fist that a test finds later can only have been loaded
            // from the file.
            data.write(std::string("entities/weapons/") + name + ".ent", usable_test::entityFileOf(*w));
            w->destroy();
        }
    }
    Actor* fighter(const char* race, int32_t strength) {
        Actor* a = member();
        a->itemType = race;
        a->attributes.current.stats[Stats::strength] = strength;
        a->attributes.current.traits[Traits::experience] = 0;
        return a;
    }
    // Registers TestWeapon for as long as the fixture object lives. As a member it is constructed
    // before SetUp() runs, which already asks the registry for the class.
    entity_file_test::ScopedClass weaponClass{TestWeapon::type};
};

TEST_F(UnarmedTest, LoadedByRaceAndStatisticsAndReplacedOnReload) {
    // Strength 5 lies below the 6 of the second punch row, so Fist is chosen. The reload with
    // strength 7 further down must give Claw.
    Actor* a = fighter("Tribal", 5);
    a->loadUnarmedWeapons();
    auto* punch = as<TestWeapon>(a->unarmedSlot1);
    auto* kick = as<TestWeapon>(a->unarmedSlot2);
    ASSERT_TRUE(punch && kick);
    EXPECT_EQ(punch->displayName, String("Punches/Fist"));
    EXPECT_EQ(kick->displayName, String("Kicks/Kick"));
    EXPECT_FALSE(punch->placed);
    EXPECT_FALSE(kick->placed);
    // With nothing in the hands, itemInSlot() answers the unarmed weapons instead: the punch for
    // the first hand and the kick for the second.
    EXPECT_EQ(a->itemInSlot(Actor::Hand1), a->unarmedSlot1);
    EXPECT_EQ(a->itemInSlot(Actor::Hand2), a->unarmedSlot2);

    const EntityHandle oldPunch = a->unarmedSlot1, oldKick = a->unarmedSlot2;
    a->attributes.current.stats[Stats::strength] = 7;
    a->loadUnarmedWeapons();
    EXPECT_EQ(as<TestWeapon>(a->unarmedSlot1)->displayName, String("Punches/Claw"));
    // A reload replaces both weapons. The kick is the same for either strength, yet its old entity
    // must go too, or each reload would leave one behind.
    EXPECT_FALSE(usable_test::liveEntity(oldPunch));
    EXPECT_FALSE(usable_test::liveEntity(oldKick));

    // Bare hands with hthEvade count as unarmed.
    a->attributes.current.perks[Perks::hthEvade] = 1;
    a->updateHealthThresholds();
    EXPECT_TRUE(a->healthThresholds & Actor::BARE_HANDED);
}

TEST_F(UnarmedTest, ARaceWithoutEntriesKeepsTheOldWeapons) {
    Actor* a = fighter("Tribal", 5);
    a->loadUnarmedWeapons();
    const EntityHandle punch = a->unarmedSlot1, kick = a->unarmedSlot2;
    a->itemType = "Dog";
    a->name = "Rex";
    WarningCapture warnings;
    // Race 28 has no rows, so neither lookup finds a name. The reload must learn this before it
    // destroys anything, or the actor would be left with two dead handles.
    a->loadUnarmedWeapons();
    EXPECT_TRUE(warnings.saw("Incorrect punch entity returned for Rex, race Dog"));
    EXPECT_TRUE(warnings.saw("Incorrect kick entity returned for Rex, race Dog"));
    EXPECT_EQ(a->unarmedSlot1, punch);
    EXPECT_EQ(a->unarmedSlot2, kick);
    EXPECT_TRUE(usable_test::liveEntity(punch));
}

// ---------------------------------------------------------------------------
// Range and use

TEST_F(ActorItemsTest, RangeIsFourUnitsBeyondBothBoxesAndInSight) {
    Actor* a = member();
    // Two actors with boxes of 2 x 2 add up to 8 / 16 = 0.5 units. With the 4 units of range the
    // limit is 4.5, so 4.5 is still in range and 4.6 is not.
    for (auto [apart, inRange] : {std::pair{4.5f, true}, std::pair{4.6f, false}}) {
        SCOPED_TRACE(apart);
        Actor* t = standingActor(apart, 0.0f);
        const ActionResult r = a->checkRange(t->selfHandle);
        EXPECT_EQ(r.flags, inRange ? 0u : uint32_t(ActionResult::refused));
        EXPECT_EQ(r.reasonKey, String(inRange ? "" : "outOfRange"));
        t->destroy();
    }
    // A target it cannot see is out of range however near: the sight cache
    // holds a blocked view.
    Actor* t = standingActor(2.0f, 0.0f);
    // A cache entry holds both stamps with that of the lower index first. Which actor has the
    // lower index is not fixed here, so the stamps are put in order to match; with stamps of the
    // wrong actors the entry would not describe this pair.
    const bool aLow = a->selfHandle.index <= t->selfHandle.index;
    world.sightCache.entries[SightCache::pairKey(a->selfHandle, t->selfHandle)] =
        SightEntry{0, 1000000, aLow ? a->selfHandle.stamp : t->selfHandle.stamp,
                   aLow ? t->selfHandle.stamp : a->selfHandle.stamp};
    EXPECT_EQ(a->checkRange(t->selfHandle).reasonKey, String("outOfRange"));
}

TEST_F(ActorItemsTest, CarryOutUseRules) {
    Actor* a = member();
    auto* door = world_test::make<UseTarget>("door");
    door->position = Vec3(5.0f, 1.0f, 0.0f);
    door->bounds = MapBox{0, 0, 0, 2, 8, 2};
    door->updateMapBounds();

    // Without an item the target is used itself, when in reach.
    EXPECT_EQ(a->carryOutUse(EntityHandle(), door->selfHandle).flags, uint32_t(ActionResult::badReachRange));
    door->position = Vec3(0.8f, 1.0f, 0.0f);
    door->updateMapBounds();
    EXPECT_EQ(a->carryOutUse(EntityHandle(), door->selfHandle).reasonKey, String("used"));
    // Two uses were tried, but only the second was in reach. The size of 1 shows that the refused
    // one never got to the door.
    ASSERT_EQ(door->uses.size(), 1u);
    EXPECT_EQ(door->uses[0].first, a->selfHandle);
    EXPECT_TRUE(door->uses[0].second.isNull());

    // An item someone else holds, and a broken one.
    Actor* b = member(3.0f, 0.0f);
    const EntityHandle theirs = carried(b, "Key", 1);
    // Who holds the item is decided by the pack it lies in: the key is alive and its holder stands
    // near, and still the use is refused before the door hears of it.
    EXPECT_EQ(a->carryOutUse(theirs, door->selfHandle).flags, uint32_t(ActionResult::cannotDoThat));
    const EntityHandle mine = carried(a, "Key", 1);
    usable_test::liveEntity(mine)->broken = 1;
    EXPECT_EQ(a->carryOutUse(mine, door->selfHandle).reasonKey, String("brokenItem"));
    usable_test::liveEntity(mine)->broken = 0;
    ASSERT_EQ(a->carryOutUse(mine, door->selfHandle).reasonKey, String("used"));
    EXPECT_EQ(door->uses.back(), std::make_pair(a->selfHandle, mine));
    EXPECT_TRUE(a->hasInInventory(mine));  // a key is not used up

    // A consumed item in the active hand is refilled from the pack.
    Consumable* pill = Consumable::create();
    pill->displayName = "Pill";
    EntityHandle out;
    a->equip(pill->selfHandle, out, Actor::Hand1);
    Consumable* more = Consumable::create();
    more->displayName = "Pill";
    more->count = 2;
    EntityHandle pills;
    // The pack holds 2 pills besides the one in the hand. Using the hand's pill takes one from
    // here as its replacement, which leaves 1 and puts a new entity into the hand.
    a->addToInventory(more->selfHandle, pills, 2, 0);
    ASSERT_EQ(a->carryOutUse(pill->selfHandle, door->selfHandle).reasonKey, String("used"));
    EXPECT_EQ(door->uses.back().second, pill->selfHandle);
    EXPECT_EQ(as<Collectable>(pills)->count, 1);
    ASSERT_TRUE(as<Consumable>(a->equipped[Actor::Hand1]));
    EXPECT_NE(a->equipped[Actor::Hand1], pill->selfHandle);

    // useOn passes the hand's own item; an empty hand uses the target itself.
    a->currentHand = 1;
    // The first hand holds the fresh pill, so the item is null only if useOn() goes by
    // currentHand, which points at the empty hand now.
    a->useOn(door->selfHandle);
    EXPECT_TRUE(door->uses.back().second.isNull());
}

// ---------------------------------------------------------------------------
// Stealing

class StealTest : public ActorItemsTest {
protected:
    void SetUp() override {
        ActorItemsTest::SetUp();
        thief = member();
        victim = member(1.0f, 0.0f);
        // Another player than the thief's, because a steal between actors of one player always
        // succeeds and would show no penalty.
        victim->playerIndex = 2;
        victim->attributes.current.stats[Stats::perception] = 5;
        victim->attributes.current.skills[Skills::steal] = 30;  // difficulty 15
        watched = carried(victim, "Watch", 1, 3.6f);           // trunc(2 x 3.6 + 15) = 22
        lookAway();
    }
    // The victim looks along +x, away from the thief at its -x side.
    void lookAway() {
        victim->orientation.lookAt(Vec3(1.0f, 0.0f, 0.0f));
    }
    // The draw the next roll takes.
    int32_t nextRoll() {
        // Draws from a copy, so looking ahead does not move the world's own sequence and the next
        // steal meets exactly this number, from 0 to 99.
        Random copy = world.randomState;
        return int32_t(copy.draw() % 100);
    }
    // Whether a steal with this much skill beyond the expected penalty
    // succeeds; the victim's stack is restocked first.
    ActionResult tryWithMargin(int32_t penalty, int32_t margin, bool plant = false) {
        // Rolls above 90 would meet the cap of 95 on the chance.
        while (nextRoll() > 90) world.randomState.draw();
        // Sets the chance relative to the known roll. With a penalty of 22 and a next roll of 40,
        // margin 0 gives skill 62 and a chance of 40, which just succeeds; margin -1 gives skill
        // 61 and a chance of 39, which is caught.
        thief->attributes.current.skills[Skills::steal] = penalty + nextRoll() + margin;
        return thief->steal(victim->selfHandle, plant ? planted : watched, 1, plant);
    }
    // The penalty is exact when margin 0 succeeds and -1 is caught.
    void expectPenalty(int32_t penalty) {
        // The failing try comes first because it leaves the watch with the victim. The try that
        // succeeds moves it and has to be undone afterwards.
        EXPECT_EQ(tryWithMargin(penalty, -1).reasonKey, String("stealCaught"));
        const ActionResult r = tryWithMargin(penalty, 0);
        ASSERT_EQ(r.flags, 0u) << r.reasonKey.c_str();
        // Back to the victim for the next case.
        EntityHandle moved;
        ASSERT_EQ(thief->releaseItem(thief->contents().back(), moved, 1).flags, 0u);
        // Moving the watch back may give it a new handle, so watched is set again here; the next
        // case would otherwise ask for a stack that no longer exists.
        ASSERT_EQ(victim->addToInventory(moved, watched, 1, 0).flags, 0u);
        thief->currentAction = String();
    }

    Actor* thief = nullptr;
    Actor* victim = nullptr;
    EntityHandle watched, planted;
};

// Starts from a penalty of 22 and changes one condition per block. The blocks share both actors,
// so each one has to put its change back, or the following numbers would include it.
TEST_F(StealTest, PenaltyFromWatchfulnessWeightFacingAndState) {
    {
        SCOPED_TRACE("looking away");
        expectPenalty(22);
    }
    {
        SCOPED_TRACE("facing the thief");
        victim->faceEntity(thief->selfHandle);
        // Being seen adds 25: 22 + 25 = 47.
        expectPenalty(47);
        lookAway();
    }
    {
        SCOPED_TRACE("pickpocket ignores weight and facing");
        thief->attributes.current.perks[Perks::pickpocket] = 1;
        // Only the difficulty of 15 is left: the weight part, 2 x 3.6 = 7.2, falls away, and the
        // victim's view would add nothing either.
        expectPenalty(15);
        thief->attributes.current.perks[Perks::pickpocket] = 0;
    }
    {
        SCOPED_TRACE("sneaking");
        thief->setSneaking(true);
        ASSERT_TRUE(thief->isConcealed());
        // The penalty becomes -3, which acts as a bonus: the thief succeeds with a skill 3 below
        // the roll.
        expectPenalty(22 - 25);
        thief->setSneaking(false);
    }
    {
        SCOPED_TRACE("fallen victim");
        victim->playAnimation(String("Fallenback"), String());
        expectPenalty(22 - 20);
        victim->currentAction = String();
    }
    {
        SCOPED_TRACE("unconscious victim");
        victim->unconscious = 1;
        expectPenalty(22 - 100);
        victim->unconscious = 0;
    }
}

TEST_F(StealTest, ACaughtThiefIsReportedToTheVictimsController) {
    auto* boss = world_test::make<TestController>("boss");
    auto* brain = world_test::make<TestBrain>("brain");
    brain->boss = boss->selfHandle;
    // Links victim, brain and controller. Player 2 is put into controller mode as well, so that
    // the report has a controller to go to.
    victim->attached = brain->selfHandle;
    world.player(2)->setControllerMode();
    world.currentRelations[2][1] = 8;

    const ActionResult r = tryWithMargin(22, -1);
    EXPECT_EQ(r.flags, uint32_t(ActionResult::refused));
    EXPECT_EQ(r.reasonKey, String("stealCaught"));
    EXPECT_TRUE(victim->hasInInventory(watched));
    ASSERT_EQ(boss->heard.size(), 1u);
    EXPECT_EQ(boss->heard[0].name, String("caughtThief"));
    EXPECT_FLOAT_EQ(boss->heard[0].value, 1.0f);
    EXPECT_EQ(boss->heard[0].subject, victim->selfHandle);
    EXPECT_EQ(boss->heard[0].other, thief->selfHandle);
    // A caught theft turns even a good relation of 8 hostile, down to -1. The second try shows
    // that the old value still counts: from 2 it falls further, to -3.
    EXPECT_EQ(world.teamRelation(2, 1), -1);
    EXPECT_EQ(calls("closeDialogs"), 1);
    EXPECT_EQ(thief->currentAction, String("Magic"));

    world.currentRelations[2][1] = 2;
    tryWithMargin(22, -1);
    EXPECT_EQ(world.teamRelation(2, 1), -3);

    victim->alwaysFriend = 1;
    tryWithMargin(22, -1);
    // alwaysFriend protects only the relation, which stays at -3. The theft is still caught and
    // reported, which is why the controller has heard 3 events after three tries.
    EXPECT_EQ(world.teamRelation(2, 1), -3);
    EXPECT_EQ(boss->heard.size(), 3u);
}

TEST_F(StealTest, SuccessMovesTheStackAndARefusedPlantGoesBack) {
    ASSERT_EQ(tryWithMargin(22, 0).flags, 0u);
    EXPECT_TRUE(victim->contents().empty());
    ASSERT_EQ(thief->contents().size(), 1u);
    EXPECT_EQ(usable_test::liveEntity(thief->contents()[0])->displayName, String("Watch"));

    // A shared player always succeeds, the roll drawn all the same.
    victim->playerIndex = thief->playerIndex;
    // The seed is compared after the steal to see that a roll was used up. The number of draws
    // then does not depend on who owns the victim, and later random results keep their order.
    const uint32_t seed = world.randomState.seed();
    planted = carried(thief, "Bomb", 1);
    // With no skill at all the steal can succeed only through the rule for a shared player, not
    // through a lucky roll.
    thief->attributes.current.skills[Skills::steal] = 0;
    ASSERT_EQ(thief->steal(victim->selfHandle, planted, 1, true).flags, 0u);
    EXPECT_NE(world.randomState.seed(), seed);
    EXPECT_EQ(victim->contents().size(), 1u);

    // A victim without a pack cannot take the plant: it stays with the thief.
    planted = carried(thief, "Bomb", 1);
    packOf(victim)->destroy();
    EXPECT_NE(thief->steal(victim->selfHandle, planted, 1, true).flags, 0u);
    // The watch came first, so a bomb that was taken out and put back stands behind it at index 1.
    ASSERT_EQ(thief->contents().size(), 2u);
    EXPECT_EQ(usable_test::liveEntity(thief->contents()[1])->displayName, String("Bomb"));
    // The watch and the second bomb. The first bomb lay in the victim's pack and went with it.
    EXPECT_EQ(usable_test::itemsInWorld(), 2);

    // A climbing or dead thief cannot steal.
    thief->playAnimation(String("Climb"), String());
    EXPECT_EQ(thief->steal(victim->selfHandle, planted, 1, true).flags, uint32_t(ActionResult::cannotDoThat));
}

// ---------------------------------------------------------------------------
// No item is ever held by nobody

// Seeded random moves between three packs, two containers and the ground,
// with stacks held at the count limit, so that merges take only part of
// what comes: after every move each live item lies on the map or has a
// holder, and the items add up to what there was. Every hundred moves a
// World tick runs the World's own check.
TEST_F(ActorItemsTest, ThousandRandomMovesLeaveNoItemWithoutAHolder) {
    world.checkHeldItems = true;
    // Leaves room for 3 more in a stack. A merge of 5 can then place only 3, and the other 2 have
    // to stay somewhere, which is the case where an item could lose its holder.
    constexpr int32_t nearlyFull = INT32_MAX - 3;
    // Away from the map's origin: there a box of no size has no footprint.
    Actor* actors[3] = {member(2.0f, 2.0f), member(2.5f, 2.0f), member(2.0f, 2.5f)};
    for (Actor* a : actors) {
        carried(a, "Ammo", nearlyFull);
        carried(a, "Knife", 2);
        carried(a, "Stim", 5);
        // A stack full to the limit lies at the feet, big enough for the
        // map to find it there.
        const EntityHandle pile = onGround("Ammo", nearlyFull, a->position.x, a->position.z);
        Entity* p = usable_test::liveEntity(pile);
        p->bounds = MapBox{0, 0, 0, 1, 1, 1};
        p->updateMapBounds();
    }
    Container* chests[2];
    for (int i = 0; i < 2; ++i) {
        chests[i] = usable_test::made<Container>("Container");
        chests[i]->position = Vec3(2.5f, 1.0f, 2.5f + 0.5f * float(i));
        chests[i]->updateMapBounds();
        // The 10 rocks of weight 3 added below fill this limit exactly. The rounds weigh nothing,
        // so their stack fits beside them, with room for one more before the count limit.
        chests[i]->maximumWeight = 30;
        EntityHandle in;
        ASSERT_EQ(chests[i]->addToInventory(stack("Ammo", INT32_MAX - 1, 0.0f)->selfHandle, in, INT32_MAX - 1, 0).flags, 0u);
        ASSERT_EQ(chests[i]->addToInventory(stack("Rock", 10, 3.0f)->selfHandle, in, 10, 0).flags, 0u);
    }
    onGround("Knife", 3, 2.2f, 2.2f);
    std::vector<EntityHandle> lost;
    const auto names = [&lost] {
        std::string out;
        for (EntityHandle h : lost)
            if (Entity* e = usable_test::liveEntity(h)) out += std::string(e->displayName.c_str()) + " x " + std::to_string(e->quantity()) + "; ";
        return out;
    };
    // Checked once before the first move, so that a mistake in the setup is not blamed on step 0.
    world.collectUnheldItems(lost);
    ASSERT_TRUE(lost.empty()) << names();
    // Needs 64 bits: eight stacks here hold close to INT32_MAX rounds each, far more than an
    // int32_t can add up.
    const int64_t total = usable_test::itemsInWorld();

    // A fixed seed, with the engine's numbers reduced by % instead of a library distribution. The
    // standard fixes what mt19937 returns but not what the distributions make of it, so the drawn
    // numbers are the same with each library.
    std::mt19937 random(72);
    const auto pick = [&random](const std::vector<EntityHandle>& from) {
        return from.empty() ? EntityHandle() : from[random() % from.size()];
    };
    // Gives 1 up to the whole stack. The max() keeps the divisor from being 0, and a null handle
    // still yields a count of 1, so moves with nothing to pick are tried as well.
    const auto countOf = [&random](EntityHandle h) {
        Entity* e = usable_test::liveEntity(h);
        return e ? int32_t(1 + random() % uint32_t(std::max(e->quantity(), 1))) : 1;
    };
    // Collects the items that lie on the map, leaving out those already marked as deleted. It is
    // built anew for each pick because every move can change what lies there.
    const auto ground = [&] {
        std::vector<EntityHandle> all, out;
        world.collectLiveEntities(all);
        for (EntityHandle h : all)
            if (Entity* e = usable_test::liveEntity(h); e && !e->deleted && e->isCollectable() && e->isRegistered())
                out.push_back(h);
        return out;
    };
    // Indexed by the same number as the switch below, so a new move needs its name at the same
    // position and a larger divisor for the draw of move.
    static const char* const moveNames[] = {"pick up", "drop", "drop equipped", "equip from pack", "unequip",
                                            "equip from ground", "take all", "steal", "plant", "throw"};
    for (int step = 0; step < 1000; ++step) {
        Actor* a = actors[random() % 3];
        // May be the same actor as a. Taking all, stealing and planting are skipped in that case;
        // the checks after the move run all the same.
        Actor* other = actors[random() % 3];
        const int32_t slot = int32_t(random() % Actor::slotCount);
        const uint32_t move = random() % 10;
        EntityHandle out;
        switch (move) {
        case 0: {
            const EntityHandle h = pick(ground());
            // Passes true to ignore reach, so that piles anywhere on the ground take part. The
            // move that equips from the ground keeps the reach check and therefore places the
            // actor on the item first.
            a->pickUp(h, out, countOf(h), true);
            break;
        }
        case 1: {
            const EntityHandle h = pick(a->contents());
            a->drop(h, out, countOf(h));
            break;
        }
        case 2: a->dropEquipped(slot, out); break;
        case 3: a->addItem(pick(a->contents()), out, slot); break;
        case 4: a->unequipToInventory(slot, out); break;
        case 5: {
            // Close enough to reach: a knife or rounds lie all about.
            const EntityHandle h = pick(ground());
            if (Entity* e = usable_test::liveEntity(h)) a->position = e->position;
            a->equipFromAnywhere(h, slot);
            break;
        }
        case 6: {
            Entity* from = random() % 2 ? static_cast<Entity*>(chests[random() % 2]) : other;
            if (from != a) a->takeAll(from->selfHandle);
            break;
        }
        case 7:
        case 8: {
            const bool plant = move == 8;
            const EntityHandle h = pick((plant ? a : other)->contents());
            if (other != a) a->steal(other->selfHandle, h, countOf(h), plant);
            break;
        }
        default:
            // The thrown item lands at the thrower's feet.
            if (a->takeFromHand(slot, out).flags == 0 && usable_test::liveEntity(out))
                world.dropItem(out, usable_test::liveEntity(out)->quantity(), a->position);
            break;
        }
        lost.clear();
        world.collectUnheldItems(lost);
        ASSERT_TRUE(lost.empty()) << "step " << step << " (" << moveNames[move] << "): " << names();
        ASSERT_EQ(usable_test::itemsInWorld(), total) << "step " << step << " (" << moveNames[move] << ")";
        // Holds at steps 99, 199 and so on up to 999, which gives ten ticks. Each one must leave
        // the world's own report count at 0.
        if (step % 100 == 99) {
            world_test::ScriptedClient client;
            client.singleStep = 1;
            world.frame(world_test::FixedClocks::realMs, &client, nullptr);
            ASSERT_EQ(world.unheldItemReports, 0) << "step " << step;
        }
    }
}

// ---------------------------------------------------------------------------
// Take-all and equip from anywhere

TEST_F(ActorItemsTest, TakeAllFromACorpseLeavesTheUncountedStacks) {
    Actor* a = member();
    // The inventory view is opened only for a human player; without this line the openInventory
    // count would stay 0, as in the next test.
    world.player(1)->human = 1;
    Actor* corpse = member(1.0f, 0.0f);
    const EntityHandle ammo = carried(corpse, "Ammo", 4);
    const EntityHandle ghost = carried(corpse, "Ghost", 2);
    // Marks both of the 2 items in the stack as uncounted, so nothing in it is left to loot and
    // take-all passes it by.
    as<Collectable>(ghost)->notCounted = 2;
    carried(corpse, "Knife", 1);
    corpse->status_.hitPoints = 0;

    ASSERT_EQ(a->takeAll(corpse->selfHandle).flags, 0u);
    std::vector<String> names;
    for (EntityHandle h : a->contents()) names.push_back(usable_test::liveEntity(h)->displayName);
    EXPECT_EQ(names, (std::vector<String>{String("Ammo"), String("Knife")}));
    EXPECT_EQ(corpse->contents(), std::vector<EntityHandle>{ghost});
    // The rounds now belong to a stack in the taker's pack; the handle they had in the corpse's
    // pack is dead.
    EXPECT_FALSE(usable_test::liveEntity(ammo));
    EXPECT_EQ(calls("openInventory"), 1);

    // Looted to empty: flags 0 and the view still opens.
    as<Collectable>(ghost)->destroy();
    EXPECT_EQ(a->takeAll(corpse->selfHandle).flags, 0u);
    EXPECT_EQ(calls("openInventory"), 2);
    corpse->destroy();
}

TEST_F(ActorItemsTest, TakeAllGoesOnPastARefusalAndAnswersIt) {
    Actor* a = member();
    auto* holder = world_test::make<StubbornHolder>("chest");
    holder->pack = Inventory::create();
    holder->keep = "Bolted";
    for (const char* name : {"First", "Bolted", "Last"}) {
        EntityHandle in;
        // The refusing stack is put in the middle, so "Last" can arrive only if take-all goes on
        // after the refusal.
        holder->pack->add(stack(name, 1)->selfHandle, in, 1);
    }
    const ActionResult r = a->takeAll(holder->selfHandle);
    EXPECT_EQ(r.reasonKey, String("stuck"));
    EXPECT_EQ(a->contents().size(), 2u);
    EXPECT_EQ(holder->pack->contents().size(), 1u);
    EXPECT_EQ(calls("openInventory"), 0);  // player 1 is not human here
    holder->pack->destroy();
}

TEST_F(ActorItemsTest, EquipFromAnywhere) {
    Actor* a = member();
    Collectable* knife = stack("Knife", 1);
    EntityHandle out;
    a->equip(knife->selfHandle, out, Actor::Hand2);
    // The knife is already equipped in the other hand. It has to leave that slot first, since
    // equip() refuses an item that still stands in a slot; the entity itself stays the same.
    ASSERT_EQ(a->equipFromAnywhere(knife->selfHandle, Actor::Hand1).flags, 0u);
    EXPECT_EQ(a->equipped[Actor::Hand1], knife->selfHandle);
    EXPECT_TRUE(a->equipped[Actor::Hand2].isNull());

    const EntityHandle ground = onGround("Pipe", 1, 0.5f, 0.0f);
    ASSERT_EQ(a->equipFromAnywhere(ground, Actor::Armour).flags, 0u);
    EXPECT_EQ(usable_test::liveEntity(a->equipped[Actor::Armour])->displayName, String("Pipe"));
    EXPECT_FALSE(usable_test::liveEntity(a->equipped[Actor::Armour])->isRegistered());

    Actor* other = member(1.0f, 0.0f);
    const EntityHandle theirs = carried(other, "Watch", 1);
    // Within reach but in another actor's pack. "Anywhere" covers the actor's own slots and pack
    // and the ground, not what others hold.
    EXPECT_EQ(a->equipFromAnywhere(theirs, Actor::Hand2).flags, uint32_t(ActionResult::badItem));
    EXPECT_EQ(other->contents(), std::vector<EntityHandle>{theirs});
    EXPECT_TRUE(a->equipped[Actor::Hand2].isNull());
    EXPECT_EQ(a->equipFromAnywhere(knife->selfHandle, 3).reasonKey, String("invalidSlot"));
}

// ---------------------------------------------------------------------------
// Turrets, traps, pick-up

TEST_F(ActorItemsTest, TurretsArmOnlyOnAChangeAndASwitchToggles) {
    Actor* gun = member();
    for (const char* race : {"GunTurret01", "GunTurret02"}) {
        gun->itemType = race;
        EXPECT_TRUE(gun->isTurret()) << race;
    }
    gun->setScriptState(1);
    EXPECT_EQ(gun->scriptState(), 1);
    EXPECT_EQ(gun->currentAction, String("Arming"));
    // A marker action: if setting the same state again started the arming once more, it would be
    // overwritten.
    gun->currentAction = String("Fidget");
    gun->setScriptState(1);
    EXPECT_EQ(gun->currentAction, String("Fidget"));
    gun->setScriptState(0);
    EXPECT_EQ(gun->currentAction, String("Unarming"));

    auto* lever = world_test::make<UseTarget>("lever");
    // Without an item the use changes nothing and just answers with the turret itself as the thing
    // used.
    const ActionResult plain = gun->use(EntityHandle(), EntityHandle());
    EXPECT_EQ(plain.flags, 0u);
    EXPECT_EQ(plain.thing, gun->selfHandle);
    EXPECT_EQ(gun->scriptState(), 0);
    // The item is not a switch yet, so the state must stay 0. The same lever toggles it to 1 once
    // isSwitch() answers true.
    gun->use(EntityHandle(), lever->selfHandle);
    EXPECT_EQ(gun->scriptState(), 0);
    lever->switchKind = true;
    gun->use(EntityHandle(), lever->selfHandle);
    EXPECT_EQ(gun->scriptState(), 1);

    Actor* man = member();
    man->itemType = "Tribal";
    EXPECT_FALSE(man->isTurret());
    // Both ways to arm are tried on an ordinary character, directly and by the lever that now
    // counts as a switch, and neither may change the state.
    man->setScriptState(1);
    man->use(EntityHandle(), lever->selfHandle);
    EXPECT_EQ(man->scriptState(), 0);
}

TEST_F(ActorItemsTest, AnUntrappedItemPassesTheTrapCheck) {
    Actor* a = member();
    const ActionResult r = a->checkItemTrap(stack("Box", 1)->selfHandle);
    EXPECT_EQ(r.flags, 0u);
    EXPECT_EQ(r.user, a->selfHandle);
    EXPECT_TRUE(a->foundTrapItem.isNull());
}

TEST_F(ActorItemsTest, ANoticedTrapKeepsTheItemUntilItIsHandledAgain) {
    Actor* a = member();
    auto* trap = world_test::make<TestTrap>("trap");
    trap->playerIndex = 2;
    const EntityHandle box = onGround("Box", 1, 0.5f, 0.0f);
    usable_test::liveEntity(box)->setTrap(trap->selfHandle);

    EntityHandle taken;
    // The first touch only warns: the trap is noticed, the box stays on the map, and the actor
    // remembers it in foundTrapItem. That memory makes the next check of the same box set off the
    // trap and let it pass.
    const ActionResult first = a->pickUp(box, taken, 1, false);
    EXPECT_EQ(first.flags, uint32_t(ActionResult::refused));
    EXPECT_EQ(first.reasonKey, String("trapFound"));
    EXPECT_EQ(first.thing, trap->selfHandle);
    EXPECT_EQ(a->foundTrapItem, box);
    EXPECT_TRUE(usable_test::liveEntity(box)->isRegistered());
    EXPECT_EQ(trap->explosions, 0);

    // Handled again, the trap explodes and the take goes on.
    ASSERT_EQ(a->checkItemTrap(box).flags, 0u);
    EXPECT_EQ(trap->explosions, 1);

    // A trap that went off by itself lets the take go on; an allied one is
    // not even asked.
    Actor* b = member();
    // A second actor is used because the first one's memory of the box would change the answer.
    trap->noticed = false;
    EXPECT_EQ(b->checkItemTrap(box).flags, 0u);
    EXPECT_TRUE(b->foundTrapItem.isNull());
    // Set back to true so that the trap, if it were asked, would be noticed and leave its item in
    // foundTrapItem. The handle staying null shows that the allied trap was not asked.
    trap->noticed = true;
    trap->playerIndex = 1;
    world.currentRelations[1][1] = 5;
    EXPECT_EQ(b->checkItemTrap(box).flags, 0u);
    EXPECT_TRUE(b->foundTrapItem.isNull());
}

TEST_F(ActorItemsTest, PickupPaysPlaysAndTakesAtTheFrame) {
    Actor* a = member();
    const EntityHandle one = onGround("Coin", 1, 0.5f, 0.0f);
    const float ap = a->actionPoints();
    a->pickup(one, 0);  // a single needs no count question
    EXPECT_EQ(calls("askCount " + world_test::RecordingHandler::h(a->selfHandle) + " " +
                    world_test::RecordingHandler::h(one)),
              0);
    // The count of 0 passed above means that no number was chosen. For a single coin it is settled
    // as 1 at once, while the stack of 5 below leads to the question.
    EXPECT_EQ(a->pendingCount, 1);
    EXPECT_LT(a->actionPoints(), ap);
    EXPECT_EQ(a->currentAction, String("Pickup"));
    // pickup() only pays, notes the item and starts the animation; the coin changes hands here, at
    // the frame of the animation that takes it.
    a->onPickupFrame();
    ASSERT_EQ(a->contents().size(), 1u);
    EXPECT_FALSE(usable_test::liveEntity(one));

    const EntityHandle many = onGround("Coin", 5, 0.5f, 0.0f);
    a->pickup(many, 0);
    EXPECT_EQ(calls("askCount " + world_test::RecordingHandler::h(a->selfHandle) + " " +
                    world_test::RecordingHandler::h(many)),
              1);
    // Out of reach: refused, with the reason the player is told.
    const EntityHandle far = onGround("Coin", 5, 4.0f, 0.0f);
    // A count of 2 is given, so no question comes between and the reach check answers directly.
    // Nothing may be left pending, or a later pick-up frame would take the far coins after all.
    EXPECT_EQ(a->pickup(far, 2).flags, ActionResult::refused | ActionResult::badReachRange);
    EXPECT_TRUE(a->pendingItem.isNull());
    // A pick-up that starts is no refusal: nothing to report.
    const EntityHandle near = onGround("Coin", 1, 0.5f, 0.0f);
    // The pick-ups above cost points and left an action running. Both are reset, so that a refusal
    // here could not come from too few points or a busy actor.
    a->refillActionPoints(true);
    a->playAnimation(String(), String());
    EXPECT_EQ(a->pickup(near, 1).flags, 0u);
}

}  // namespace
