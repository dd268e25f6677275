/*
 * Checks an Actor inside a small test world: its defaults after reset, its creation and
 * destruction, forwarding to linked entities, the space it needs on the map, weapon slots, and the
 * bytes of its sync record. Tests build actors and plain entities through the fixture, link them
 * by assigning handles straight into the actor's fields, then compare what its methods answer.
 * Handles are the thread running through it: many tests destroy an entity while the actor still
 * refers to it, and expect the stale handle to be skipped or cleared. Tables of cases carry most
 * of the edge values, with SCOPED_TRACE naming the row that failed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/model/entity/actor/actor_test_kit.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/string_file.h"

namespace {

using actor_test::ActorWorldTest;
using world_test::make;
using world_test::TestEntity;

class ActorLife : public ActorWorldTest {};

// Compares by content and gives readable failure output. The copy goes through c_str(), so text
// after an embedded zero character would be lost.
std::string str(const String& s) { return std::string(s.c_str()); }

// Which live entities the World's table holds.
int32_t liveCount(World& world) {
    int32_t n = 0;
    // Slot 0 is left out of the count.
    for (size_t i = 1; i < world.entityTable.size(); ++i) {
        EntityHandle h = world.handleOf(uint16_t(i));
        // The handle is resolved first, so the entity pointer is read only for a slot that
        // resolves to something other than nullEntity. Entities marked deleted but still in the
        // table are not counted.
        if (world.entityFromHandle(h) != world.nullEntity && !world.entityTable[i].entity->deleted) ++n;
    }
    return n;
}

// Fields are set away from their defaults before reset(), so the table can tell restored values
// from kept ones: posture goes from Prone back to Stand, while hit points stay 17 and base luck
// stays 6.
TEST_F(ActorLife, ResetValues) {
    Actor* a = makeActor();
    ASSERT_NE(a, nullptr);
    // Statistics survive a reset.
    a->status_.hitPoints = 17;
    a->attributes.base.stats[Stats::luck] = 6;
    a->timeSinceRun = 99;
    a->posture = "Prone";
    a->reset();

    struct Case {
        const char* field;
        std::string value;
        std::string expected;
    };
    // Values are compared as text so that numbers, strings and joined values fit one table.
    // std::to_string prints a float with six decimals, hence "-0.250000". For the kills, "45 45"
    // is the size followed by the number of zero entries; equal numbers mean that all are zero.
    const Case cases[] = {
        {"TimeSinceRun", std::to_string(a->timeSinceRun), "-10"},
        {"waypoint index", std::to_string(a->waypointIndex()), "-1"},
        {"pending count", std::to_string(a->pendingCount), "-1"},
        {"running", std::to_string(a->running), "1"},
        {"Item Type", str(a->itemType), "ZEM"},
        {"race name", str(a->raceName()), "ZEM"},
        {"Internal Name", str(a->internalName()), "Unnamed Actor"},
        {"Chat Node", str(a->chatNode()), "None"},
        {"Speech Node", str(a->speechNode()), "None"},
        {"Posture", str(a->posture), "Stand"},
        {"Start Posture", str(a->startPosture), "Stand"},
        {"box", std::to_string(a->bounds.x1 - a->bounds.x0) + "x" + std::to_string(a->bounds.y1 - a->bounds.y0) +
                    "x" + std::to_string(a->bounds.z1 - a->bounds.z0),
         "2x8x2"},
        {"offset", std::to_string(a->centreOffset.x) + "," + std::to_string(a->centreOffset.y) + "," +
                       std::to_string(a->centreOffset.z),
         "-0.250000,0.000000,-0.250000"},
        {"map flag", std::to_string(a->mapFlags & Actor::actorMapFlag), "2"},
        {"kills by race", std::to_string(a->killsPerRace.size()) + " " +
                              std::to_string(std::count(a->killsPerRace.begin(), a->killsPerRace.end(), 0)),
         "45 45"},
        {"GuiSlot", std::to_string(a->squadSlot()), "0"},
        {"hit points", std::to_string(a->hitPoints()), "17"},
        {"base luck", std::to_string(a->baseAttributes().stats[Stats::luck]), "6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(c.value, c.expected);
    }
}

// The order of the two random draws in setup is fixed here: the first goes into nextEngineThink,
// the second into nextGameThink. An extra draw, or a swap of the two, would fail the test.
TEST_F(ActorLife, SetUpDrawsThinkThenAlarmWithoutCompanions) {
    world.tickTime = 5.0f;
    world.gameMs = 1000;
    world.randomState.setSeed(0);
    // A second generator with the same seed runs alongside the world's. Its two draw() calls are
    // needed for their effect as well as their values, since its seed is compared with the world's
    // further down.
    Random expected(0);
    ASSERT_EQ(expected.draw(), 38u);
    ASSERT_EQ(expected.draw(), 7719u);

    // Taken before makeActor(), so the rise of three is the actor itself plus its two companions.
    const int32_t before = liveCount(world);
    Actor* a = makeActor();
    ASSERT_NE(a, nullptr);
    // The first draw shows up in the fraction: 38 / 32768 is about 0.0011597, added to one second
    // past the tick time of 5. Likewise 7719 / 32768 is about 0.2356, which agrees with the 235
    // beyond 2000 in the next line.
    EXPECT_FLOAT_EQ(a->nextEngineThink, 5.0f + 1.0011597f);
    EXPECT_EQ(a->nextGameThink, 1000u + 2235u);
    // The brain and the "Inventory" are the two other new entities, and
    // making them drew nothing.
    EXPECT_EQ(liveCount(world), before + 3);
    EXPECT_FALSE(a->attached.isNull());
    EXPECT_FALSE(a->inventoryHandle().isNull());
    // Equal generator states after two draws show that setup consumed no further numbers.
    EXPECT_EQ(world.randomState.seed(), expected.seed());
    // The forwarding operations answer the brain's answers.
    EXPECT_EQ(str(a->aiNature()), "Default");
    EXPECT_FALSE(a->isSleeping());
    EXPECT_FALSE(a->isControlled());
    EXPECT_TRUE(a->contents().empty());
    // Clearing an already empty inventory must leave the inventory entity linked.
    a->clearItems();
    EXPECT_FALSE(a->inventory.isNull());
    EXPECT_EQ(&a->getClassType(), &Actor::classType);
    EXPECT_EQ(entityRegistry().findTypeIndex(String("Actor")), 4);
}

// A brain and an inventory standing in for the classes not built yet.
class StandInBrain : public TestEntity {
public:
    String aiNature() override { return String("Brave"); }
    bool isSleeping() override { return true; }
    // Hands out whatever the test stored, so the controller can be unset, live or destroyed while
    // the brain stays the same.
    EntityHandle controller() override { return group; }
    EntityHandle group;
};

class StandInInventory : public TestEntity {
public:
    // Counts the calls, which lets the test see that the actor passed the request on exactly once.
    void clearItems() override { ++cleared; }
    std::vector<EntityHandle> contents() override { return items; }
    std::vector<EntityHandle> items;
    int32_t cleared = 0;
};

TEST_F(ActorLife, ForwardsToItsBrainAndInventory) {
    Actor* a = makeActor();
    auto* mind = make<StandInBrain>("brain");
    auto* bag = make<StandInInventory>("bag");
    a->attached = mind->selfHandle;
    a->inventory = bag->selfHandle;
    EXPECT_EQ(str(a->aiNature()), "Brave");
    EXPECT_TRUE(a->isSleeping());
    EXPECT_FALSE(a->isControlled());
    TestEntity* group = make<TestEntity>("group");
    mind->group = group->selfHandle;
    EXPECT_TRUE(a->isControlled());
    // The brain still returns the same handle after this, so isControlled() has to check that the
    // controller is alive, not just that the handle is set.
    group->destroy();
    EXPECT_FALSE(a->isControlled());

    // The group is already destroyed here, yet its handle comes back in contents(): the actor
    // passes the list on without filtering it.
    bag->items = {group->selfHandle};
    EXPECT_EQ(a->contents(), bag->items);
    EXPECT_EQ(a->inventoryHandle(), bag->selfHandle);
    a->clearItems();
    EXPECT_EQ(bag->cleared, 1);
    // A stale inventory handle is cleared and nothing else happens.
    bag->destroy();
    a->clearItems();
    EXPECT_TRUE(a->inventory.isNull());
    // A link back to the actor itself is not followed.
    a->attached = a->selfHandle;
    // If the link were followed, the actor would forward the question to itself without end.
    EXPECT_EQ(str(a->aiNature()), "");
    EXPECT_FALSE(a->isSleeping());
}

// Ownership covers both handles of each slot and the two unarmed weapons. An entity the actor has
// no handle to must survive.
TEST_F(ActorLife, DestroyTakesEveryOwnedItem) {
    Actor* a = makeActor();
    std::vector<EntityHandle> owned;
    for (int32_t slot = 0; slot < Actor::slotCount; ++slot) {
        a->equipped[size_t(slot)] = make<TestEntity>("item")->selfHandle;
        a->overrideItems[size_t(slot)] = make<TestEntity>("override")->selfHandle;
        owned.push_back(a->equipped[size_t(slot)]);
        owned.push_back(a->overrideItems[size_t(slot)]);
    }
    a->unarmedSlot1 = make<TestEntity>("punch")->selfHandle;
    a->unarmedSlot2 = make<TestEntity>("kick")->selfHandle;
    owned.push_back(a->unarmedSlot1);
    owned.push_back(a->unarmedSlot2);
    // One equipped item is already gone when the actor goes.
    EntityHandle gone = a->equipped[Actor::Hand2];
    // Flushing now means the actor's destroy() meets a handle whose entity has already been
    // removed, not merely marked.
    world.entityFromHandle(gone)->destroy();
    world.flushDeletes();
    TestEntity* bystander = make<TestEntity>("bystander");

    // The handle is copied while the actor exists, because the pointer must not be used once the
    // deletes are flushed.
    EntityHandle self = a->selfHandle;
    a->destroy();
    world.flushDeletes();
    EXPECT_FALSE(alive(self));
    for (EntityHandle h : owned) EXPECT_FALSE(alive(h)) << h.index;
    EXPECT_TRUE(alive(bystander->selfHandle));
}

// The order is trap, brain, inventory, then slot by slot the equipped item followed by its
// override, then unarmed weapons, then effects. Null and stale handles leave no gap in the output.
TEST_F(ActorLife, CollectHandlesAppendsLiveOnesInOrder) {
    Actor* a = makeActor();
    auto fresh = [](const char* n) { return make<TestEntity>(n)->selfHandle; };
    EntityHandle trap = fresh("trap"), mind = fresh("brain"), bag = fresh("bag"), hand = fresh("hand"),
                 handOverride = fresh("handOverride"), armour = fresh("armour"), punch = fresh("punch"),
                 effect = fresh("effect"), stale = fresh("stale");
    world.entityFromHandle(stale)->destroy();
    a->trap = trap;
    a->attached = mind;
    a->inventory = bag;
    // Slot 0 yields hand and handOverride, slot 1 yields nothing because one handle is stale and
    // the other null, and slot 2 yields armour alone.
    a->equipped = {hand, stale, armour};
    a->overrideItems = {handOverride, EntityHandle(), stale};
    a->unarmedSlot1 = punch;
    a->unarmedSlot2 = stale;
    // The repeated effect is kept, so it is collected twice.
    a->effects = {effect, stale, effect};

    std::vector<EntityHandle> out;
    a->collectHandles(out);
    const std::vector<EntityHandle> expected = {trap, mind, bag, hand, handOverride, armour, punch, effect, effect};
    EXPECT_EQ(out, expected);
}

// Null and stale handles are refused on adding, but duplicates are accepted. Removal takes out
// every copy: e1, e2, e1, e2, e1 becomes e2, e2 with the order kept.
TEST_F(ActorLife, EffectsList) {
    Actor* a = makeActor();
    EntityHandle e1 = make<TestEntity>("e1")->selfHandle, e2 = make<TestEntity>("e2")->selfHandle;
    EntityHandle stale = make<TestEntity>("stale")->selfHandle;
    world.entityFromHandle(stale)->destroy();
    a->addActiveEffect(EntityHandle());
    a->addActiveEffect(stale);
    EXPECT_TRUE(a->effects.empty());
    for (EntityHandle h : {e1, e2, e1, e2, e1}) a->addActiveEffect(h);
    a->removeActiveEffect(e1);
    EXPECT_EQ(a->effects, (std::vector<EntityHandle>{e2, e2}));
}

// Any one of three things makes the actor a corpse: no hit points, the makeDead flag, or the Death
// posture. The last two rows keep 5 hit points to show that these alone do not keep it alive.
TEST_F(ActorLife, AliveAndCorpse) {
    struct Case {
        const char* what;
        int32_t hitPoints;
        uint8_t makeDead;
        const char* posture;
        bool alive;
    };
    const Case cases[] = {{"living", 1, 0, "Prone", true},
                          {"no hit points", 0, 0, "Stand", false},
                          {"Make Dead", 5, 1, "Stand", false},
                          {"Death posture", 5, 0, "Death", false}};
    Actor* a = makeActor();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One actor serves all rows, so all three fields are written each time; otherwise a value
        // from the previous row would leak into the next.
        a->status_.hitPoints = c.hitPoints;
        a->makeDead = c.makeDead;
        a->posture = c.posture;
        EXPECT_EQ(a->isAlive(), c.alive);
        EXPECT_EQ(a->isCorpse(), !c.alive);
    }
}

// Both actors may act until turn-based combat starts; after that only the one holding the turn
// may.
TEST_F(ActorLife, MayActNowOnlyOnItsTurn) {
    Actor* first = livingActor();
    Actor* second = livingActor();
    world_test::place(*first, Vec3(1.0f, 0.0f, 1.0f));
    world_test::place(*second, Vec3(5.0f, 0.0f, 5.0f));
    EXPECT_TRUE(first->mayActNow());
    EXPECT_TRUE(second->mayActNow());
    // Has to be set before startCombat(), because the assertions below expect combat to begin with
    // realTime at 0.
    options.game.turnBased = 1;
    world.startCombat();
    ASSERT_EQ(world.realTime, 0);
    ASSERT_EQ(world.currentTurnEntity(), first->selfHandle);
    EXPECT_TRUE(first->mayActNow());
    EXPECT_FALSE(second->mayActNow());
    world.nextTurn();
    EXPECT_FALSE(first->mayActNow());
    EXPECT_TRUE(second->mayActNow());
}

// A deactivated actor leaves the map but still counts as in use, so its table slot is not free.
// reactivate() registers it again without another call to updateMapBounds().
TEST_F(ActorLife, DeactivateKeepsItInUse) {
    Actor* a = makeActor();
    a->position = Vec3(2.0f, 0.0f, 2.0f);
    a->updateMapBounds();
    ASSERT_TRUE(a->isRegistered());
    a->deactivate();
    EXPECT_FALSE(a->isRegistered());
    EXPECT_TRUE(a->isInUse());
    EXPECT_FALSE(a->isOnMap());
    a->reactivate();
    EXPECT_TRUE(a->isRegistered());
    EXPECT_TRUE(a->isOnMap());
}

// ---------------------------------------------------------------------------
// Footprints

class ActorFootprint : public ActorWorldTest {
protected:
    // ASSERT_NE needs a function returning void, and a failure leaves only this helper: the
    // calling test carries on.
    void block(const MapBox& box) { ASSERT_NE(route_table::placeBlock(world.map, box), nullptr); }
};

TEST_F(ActorFootprint, CrouchedAndProneHeights) {
    // A block whose underside is at height h (quarter units) lets a box of
    // height up to h fit under it.
    struct Case {
        int32_t standHeight;
        int32_t crouched;
        int32_t prone;
    };
    // In both rows the crouched height is 5/9 of the standing height and the prone height 2/9 of
    // it. The larger row shows that the heights scale and are not constants.
    const Case cases[] = {{9, 5, 2}, {90, 50, 20}};
    Actor* a = makeActor();
    float x = 1.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.standHeight);
        a->standHeight = c.standHeight;
        // Tests one unit below each limit and the limit itself. For a standing height of 9 these
        // are 4, 5, 1 and 2: at 4 the actor can lie but not crouch, at 5 it can do both, at 1
        // neither.
        for (int32_t h : {c.crouched - 1, c.crouched, c.prone - 1, c.prone}) {
            SCOPED_TRACE(h);
            // Each case under its own block, four world units apart.
            const int32_t x0 = int32_t(x * 4.0f) - 4;
            block(MapBox{x0, h, 0, x0 + 8, h + 1, 8});
            const Vec3 at(x, 0.0f, 1.0f);
            x += 4.0f;
            a->canCrouch = 1;
            EXPECT_FALSE(a->canStandAt(at, 0));
            EXPECT_EQ(a->canCrouchAt(at, false), h >= c.crouched);
            EXPECT_EQ(a->canLieAt(at, false), h >= c.prone);
            // Without canCrouch the actor can neither crouch nor lie down, however much room there
            // is. The flag is set again at the top of the next pass.
            a->canCrouch = 0;
            EXPECT_FALSE(a->canCrouchAt(at, false));
            EXPECT_FALSE(a->canLieAt(at, false));
        }
    }
}

// Converting world to map units drops the fraction towards zero, which matters below zero, where
// rounding down would move the box one unit further out.
TEST_F(ActorFootprint, SearchBoxTruncatesTowardZero) {
    Actor* a = makeActor();
    // x = 1.3: min 4 x 1.05 = 4.2 -> 4, box 4..6. x = -1.3: 4 x -1.55 =
    // -6.2 -> -6 (not -7), box -6..-4.
    block(MapBox{6, 0, 0, 7, 9, 1});
    block(MapBox{-7, 0, 0, -6, 9, 1});
    // The box ends where the block begins, at 6, so touching faces do not collide. On z, 4 x -0.15
    // = -0.6 truncates to 0, giving 0..2, which overlaps the block's 0..1; only x decides the
    // result.
    EXPECT_TRUE(a->canStandAt(Vec3(1.3f, 0.0f, 0.1f), 0));
    EXPECT_TRUE(a->canStandAt(Vec3(-1.3f, 0.0f, 0.1f), 0));
    EXPECT_FALSE(a->canStandAt(Vec3(1.55f, 0.0f, 0.1f), 0));   // 4 x 1.3 = 5.2 -> box 5..7
    EXPECT_FALSE(a->canStandAt(Vec3(-1.55f, 0.0f, 0.1f), 0));  // 4 x -1.8 = -7.2 -> -7
    // The same on z.
    block(MapBox{20, 0, 6, 21, 9, 7});
    // On x the box is 19..21 and overlaps the block at 20..21, so z decides: 1.3 gives 4..6, which
    // just touches the block, and 1.55 gives 5..7, which runs into it.
    EXPECT_TRUE(a->canStandAt(Vec3(5.1f, 0.0f, 1.3f), 0));
    EXPECT_FALSE(a->canStandAt(Vec3(5.1f, 0.0f, 1.55f), 0));
}

// A nonzero second argument to canStandAt() also demands something to stand on; with zero, free
// space is enough.
TEST_F(ActorFootprint, NeedSupport) {
    Actor* a = makeActor();
    // A floor with its top at height 4 (one world unit) under x, z 0..16.
    block(MapBox{0, 3, 0, 16, 4, 16});
    // At x = 2 the box is 7..9, above the floor, and its underside at 4 meets the floor's top. At
    // x = 20 it is 79..81, far beyond the floor's edge at 16.
    const Vec3 onFloor(2.0f, 1.0f, 2.0f), overVoid(20.0f, 1.0f, 20.0f);
    EXPECT_TRUE(a->canStandAt(onFloor, 1));
    EXPECT_TRUE(a->canStandAt(overVoid, 0));
    EXPECT_FALSE(a->canStandAt(overVoid, 1));
    // Its own map object does not block it.
    a->position = onFloor;
    a->updateMapBounds();
    EXPECT_TRUE(a->canStandAt(onFloor, 1));
    // Another actor standing there does.
    Actor* other = makeActor();
    other->position = Vec3(3.0f, 1.0f, 3.0f);
    other->updateMapBounds();
    // The asking actor is registered at 7..9 and the other one at 11..13, so the refusal comes
    // from the other actor. It holds with and without the need for support.
    EXPECT_FALSE(a->canStandAt(Vec3(3.0f, 1.0f, 3.0f), 1));
    EXPECT_FALSE(a->canStandAt(Vec3(3.0f, 1.0f, 3.0f), 0));
}

// ---------------------------------------------------------------------------
// Slots

TEST_F(ActorLife, EquippedSlotsAndWeapons) {
    Actor* a = makeActor();
    EntityHandle punch = make<TestEntity>("punch")->selfHandle, kick = make<TestEntity>("kick")->selfHandle;
    EntityHandle gun = make<TestEntity>("gun")->selfHandle, knife = make<TestEntity>("knife")->selfHandle;
    a->unarmedSlot1 = punch;
    a->unarmedSlot2 = kick;
    a->overrideItems[0] = knife;  // what index 3 would address
    struct Case {
        int32_t slot;
        EntityHandle expected;
    };
    // Empty hand slots 0 and 1 fall back to the unarmed weapons, while the armour slot has no
    // fallback. Indices outside 0..2 must give a null handle; an unchecked read at 3 could return
    // the knife stored above.
    const Case empty[] = {{0, punch}, {1, kick}, {2, EntityHandle()}, {3, EntityHandle()}, {4, EntityHandle()},
                          {-1, EntityHandle()}};
    for (const Case& c : empty) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(a->itemInSlot(c.slot), c.expected);
    }
    a->equipped[Actor::Hand2] = gun;
    a->equipped[Actor::Armour] = knife;
    EXPECT_EQ(a->itemInSlot(1), gun);
    EXPECT_EQ(a->itemInSlot(2), knife);
    // currentHand has not been touched, so hand 0 is active. It is empty and yields punch, while
    // the gun sits in the other hand.
    EXPECT_EQ(a->activeWeapon(), punch);
    EXPECT_EQ(a->otherHandWeapon(), gun);
    a->currentHand = 1;
    EXPECT_EQ(a->activeHand(), 1);
    EXPECT_EQ(a->otherHand(), 0);
    EXPECT_EQ(a->activeWeapon(), gun);
    EXPECT_EQ(a->otherHandWeapon(), punch);
    // A stale hand handle falls back to the unarmed weapon.
    world.entityFromHandle(gun)->destroy();
    // Slot 1 still holds the gun's handle, but its entity is destroyed, so the kick from
    // unarmedSlot2 takes over.
    EXPECT_EQ(a->activeWeapon(), kick);
}

TEST_F(ActorLife, AnimationAndPostureQueries) {
    struct Case {
        const char* action;
        bool idle, moving, climbing, idleOrWalking;
    };
    // Climbup and Climbdown count as both moving and climbing, plain Climb only as climbing. A
    // normal animation is an idle one or Walk or Run, so climbing and Attack are excluded.
    const Case cases[] = {{"", true, false, false, true},          {"Fidget", true, false, false, true},
                          {"Breathe", true, false, false, true},   {"Armed", true, false, false, true},
                          {"Walk", false, true, false, true},      {"Run", false, true, false, true},
                          {"Climbup", false, true, true, false},   {"Climbdown", false, true, true, false},
                          {"Climb", false, false, true, false},    {"Attack", false, false, false, false}};
    Actor* a = makeActor();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        a->currentAction = c.action;
        EXPECT_EQ(str(a->currentAnimation()), c.action);
        EXPECT_EQ(a->isIdleAnimation(), c.idle);
        EXPECT_EQ(a->isMovingAnimation(), c.moving);
        EXPECT_EQ(a->isClimbing(), c.climbing);
        EXPECT_EQ(a->isNormalAnimation(), c.idleOrWalking);
    }
    a->posture = "Crouch";
    EXPECT_TRUE(a->isCrouching());
    EXPECT_FALSE(a->isStanding());
    EXPECT_FALSE(a->isProne());
    EXPECT_FALSE(a->isConcealed());
    // The posture is still Crouch, so crouching alone does not conceal the actor; the sneakLink
    // handle does.
    a->sneakLink = make<TestEntity>("sneak")->selfHandle;
    EXPECT_TRUE(a->isConcealed());
}

// Starts with a path and a nonzero blocked count, so both effects of stopMoving() are visible.
TEST_F(ActorLife, StopMovingDropsThePath) {
    Actor* a = makeActor();
    a->path = std::make_unique<PathPlanner>(Integer3{1, 1, 1}, a->core(), false);
    a->blockedCount = 4;
    a->stopMoving(true);
    EXPECT_EQ(a->path, nullptr);
    EXPECT_EQ(a->blockedCount, 0);
}

// ---------------------------------------------------------------------------
// Sync record

std::string syncBytes(Actor& a, bool entityPartOnly = false) {
    // The stream adopts the file and owns it from here on. The raw pointer stays usable while the
    // stream lives, and the result is copied before the stream goes out of scope.
    auto* file = new StringFile;
    BOStream out(file, Stream::Attach::adopt);
    // The qualified call bypasses virtual dispatch and writes just the base part, whose length
    // tells the tests where the actor's own bytes begin.
    const bool ok = entityPartOnly ? a.Entity::writeSyncState(out) : a.writeSyncState(out);
    EXPECT_TRUE(ok);
    // The length is passed explicitly because the record contains zero bytes, which would
    // otherwise end the string early.
    return std::string(file->str().data(), file->str().length());
}

class ActorSync : public ActorWorldTest {};

// Offsets count from the end of the Entity part. Three attribute blocks of 683 bytes each start at
// 0, 683 and 1366, and the status follows at 2049. Handles begin at 2077, the current hand is at
// 2089, brain and inventory are at 2090 and 2094, and nine injury bytes run from 2098 to 2106.
// Moving a field shifts all those after it.
TEST_F(ActorSync, LayoutAfterTheEntityPart) {
    Actor* a = makeActor();
    // The flag is the first byte of its block. The pattern 0, 1, 0 shows that the modifiers are
    // written between base and current.
    a->attributes.base.temporaryEffect = false;
    a->attributes.modifiers.temporaryEffect = true;
    a->attributes.current.temporaryEffect = false;
    a->attributes.base.stats[Stats::strength] = 0x11223344;
    a->status_.hitPoints = 0x0A0B0C0D;
    // Every byte differs, so a swap of index and stamp or of byte order would show up. Index
    // 0x0403 is written as 03 04, then stamp 0x0201 as 01 02.
    a->equipped[0] = EntityHandle(0x0201, 0x0403);  // stamp, index
    a->currentHand = 1;
    a->attached = EntityHandle(0x0605, 0x0807);
    a->inventory = EntityHandle(0x0A09, 0x0C0B);
    a->injured[0] = 7;
    a->injured[8] = 9;

    const size_t entityPart = syncBytes(*a, true).size();
    const std::string all = syncBytes(*a);
    ASSERT_EQ(all.size(), entityPart + 2107);
    const std::string r = all.substr(entityPart);
    auto byte = [&r](size_t at) { return int(uint8_t(r[at])); };
    EXPECT_EQ(byte(0), 0);
    EXPECT_EQ(byte(1), 0x44);  // strength, little-endian
    EXPECT_EQ(byte(4), 0x11);
    EXPECT_EQ(byte(683), 1);
    EXPECT_EQ(byte(1366), 0);
    EXPECT_EQ(byte(2049), 0x0D);
    EXPECT_EQ(byte(2052), 0x0A);
    // Handles: index, then stamp.
    EXPECT_EQ(byte(2077), 0x03);
    EXPECT_EQ(byte(2078), 0x04);
    EXPECT_EQ(byte(2079), 0x01);
    EXPECT_EQ(byte(2089), 1);
    EXPECT_EQ(byte(2090), 0x07);
    EXPECT_EQ(byte(2092), 0x05);
    EXPECT_EQ(byte(2094), 0x0B);
    EXPECT_EQ(byte(2096), 0x09);
    EXPECT_EQ(byte(2098), 7);
    EXPECT_EQ(byte(2106), 9);
}

// Builds actors whose records match byte for byte, changes one field, and checks which bytes
// moved.
TEST_F(ActorSync, OneChangeChangesOnlyItsBytes) {
    Actor* a = makeActor();
    Actor* b = makeActor();
    // Think times come from random draws at creation, so they are copied to make the records
    // equal.
    b->nextEngineThink = a->nextEngineThink;
    b->nextGameThink = a->nextGameThink;
    // Each has an inventory of its own, in another slot: without them the
    // records start out alike.
    auto dropInventory = [](Actor& x) {
        // Destroying the entity would still leave its index and stamp in the actor's field, and
        // those are written to the record; hence the clear(). Both links must resolve on entry, as
        // the result of getEntity() is used at once.
        EntityHandle inv = x.inventory;
        inv.getEntity()->destroy();
        x.inventory.clear();
        EntityHandle mind = x.attached;
        mind.getEntity()->destroy();
        x.attached.clear();
    };
    dropInventory(*a);
    dropInventory(*b);
    const size_t entityPart = syncBytes(*a, true).size();
    const std::string same = syncBytes(*a);
    // If two untouched actors differed, the differences found below could not be put down to the
    // change.
    ASSERT_EQ(syncBytes(*b), same);

    struct Case {
        const char* what;
        void (*change)(Actor&);
        size_t first, last;  // the changed bytes after the Entity part
    };
    const Case cases[] = {
        {"hit points", [](Actor& x) { x.status_.hitPoints = 300; }, 2049, 2050},
        {"CurrentHand", [](Actor& x) { x.currentHand = 1; }, 2089, 2089},
        {"injured flag", [](Actor& x) { x.injured[3] = 1; }, 2101, 2101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh actor, so earlier changes do not add to its differences.
        Actor* x = makeActor();
        x->nextEngineThink = a->nextEngineThink;
        x->nextGameThink = a->nextGameThink;
        dropInventory(*x);
        c.change(*x);
        const std::string changed = syncBytes(*x);
        ASSERT_EQ(changed.size(), same.size());
        // Positions are stored relative to the actor's part. A difference inside the Entity part
        // would wrap round to a huge unsigned value and fail the comparison with the first offset.
        std::vector<size_t> diff;
        for (size_t i = 0; i < same.size(); ++i)
            if (same[i] != changed[i]) diff.push_back(i - entityPart);
        // Must stop here when nothing differs, since front() and back() on an empty vector are
        // undefined. With ranges of at most two bytes, the first and last positions describe the
        // whole change.
        ASSERT_FALSE(diff.empty());
        EXPECT_EQ(diff.front(), c.first);
        EXPECT_EQ(diff.back(), c.last);
    }
}

TEST_F(ActorSync, SmallAccessors) {
    Actor* a = makeActor();
    a->setChatNode(String("Greeter"));
    a->setSpeechNode(String("Answer"));
    a->alwaysFriend = 1;
    // Level 3 counts as bandaged and level 2 does not.
    a->status_.bandageLevel = 3;
    EXPECT_EQ(str(a->chatNode()), "Greeter");
    EXPECT_EQ(str(a->speechNode()), "Answer");
    EXPECT_TRUE(a->isAlwaysFriend());
    EXPECT_TRUE(a->isBandaged());
    a->status_.bandageLevel = 2;
    EXPECT_FALSE(a->isBandaged());
    a->setSquadSlot(3);
    EXPECT_EQ(a->squadSlot(), 3);
    a->setWaypointIndex(7);
    EXPECT_EQ(a->waypointIndex(), 7);
    // All three numbers are exact in binary, so comparing them for equality is reliable.
    a->setHomeSpot(Vec3(1.5f, 0.25f, -3.75f));
    EXPECT_EQ(a->homeSpot(), Vec3(1.5f, 0.25f, -3.75f));
    // Unlike hit points, the home spot does not survive a reset.
    a->reset();
    EXPECT_EQ(a->homeSpot(), Vec3());
}

}  // namespace
