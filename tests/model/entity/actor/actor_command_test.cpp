// Orders through executeCommand, with records built by the role accessors:
// what each type queues or does and reports, the reaction delay, the
// approach and stance orders an attack needs, equipping, the transfers with
// real containers, skills that play until their time is paid, the brain's
// need evaluations, and hostile records that must change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "actor_damage_kit.h"
#include "tests/model/entity/entity_test_util.h"
#include "tests/model/world/world_test_kit.h"
#include "model/core/combat.h"
#include "model/entity/usable/ammo.h"
#include "model/entity/usable/collectable.h"
#include "model/entity/usable/consumable.h"
#include "model/entity/usable/container.h"
#include "model/entity/usable/door.h"
#include "model/entity/usable/switch.h"
#include "model/entity/usable/trap.h"
#include "morvane/file/string_file.h"
#include "model/script/trigger_manager.h"
#include "support/warning_capture.h"

namespace actor_command {
namespace {

using CR = CommandRecord;
using actor_damage::RecordingBrain;

// The entity's sync record, as the per-frame checksum reads it.
std::string syncOf(Entity& e) {
    // The callback writes into a memory stream whose bytes come back as one string, so two states
    // compare with a plain == and a change in any written field shows up as unequal strings.
    return entity_test::writtenBy([&](BOStream& out) { e.writeSyncState(out); });
}

// An AI link the actor treats as its brain: queued orders start at once.
class ThinkingBrain : public RecordingBrain {
public:
    // With this answer executeCommand starts an order before it returns, so a test can look at the
    // animation or path straight after the call instead of waiting out the reaction delay.
    bool isAI() override { return true; }
};

// An AI link that answers as a sentry and writes down what it is told,
// under a test class name.
class RecordingSentry : public RecordingBrain {
public:
    RecordingSentry() { className = "TestSentry"; }
    bool isSentry() override { return true; }
    // Each setter logs one word and its argument into the same list, so a test can compare the
    // whole exchange with the sentry, including its order and the calls that must not happen.
    void setSentryMode(int32_t m) override { calls.push_back("mode " + std::to_string(m)); }
    void setSentryAccuracy(int32_t a) override { calls.push_back("accuracy " + std::to_string(a)); }
    void clearSentryTarget() override { calls.push_back("clear"); }
    void setSentryTarget(EntityHandle t, const String& where) override {
        calls.push_back("target " + std::to_string(t.index) + " " + where.c_str());
    }
    std::vector<std::string> calls;
};

// A usable object of a box height the test sets.
class Lever : public world_test::TestEntity {
public:
    bool isUsableObject() override { return true; }
};

// Fixture for the orders given to one actor, me, of player 1. A test builds a record with order(),
// runs it through executeCommand and then reads three things: the queue through queued(), the
// reported reasons through said(), and the actor's own fields. Two helpers settle when an order
// starts: holdStart() keeps it waiting in the queue, thinkingBrain() makes it start within the
// call.
class CommandTest : public actor_damage::DamageTest {
protected:
    void SetUp() override {
        DamageTest::SetUp();
        // The kit's sequences lack the ones that uses, pick-ups and recoil play here, so they are
        // added with three frames each. The sprite file has to be written before fighter() below
        // builds an actor from it.
        auto seqs = actor_motion::actorSequences();
        for (const char* s : {"StandMagiclow", "StandMagichigh", "StandPickup", "StandRecoil"})
            seqs.push_back({s, {0, 1, 2}});
        data.write("actor.spr", actor_motion::actorSpriteBytes(seqs, 2, 9, 2));
        watchReasons({"badAP", "weaponFull", "wrongAmmo", "doesNothing", "cannotDoThat", "badItem", "invalidSlot",
                      "badLocation", "outOfRange", "invalidTarget", "sneakRevealed", "trapFound", "badReachRange", "tooHeavy",
                      "itemGiven", "noChance"});
        me = fighter(1, 0.0f, 0.0f);
        // The type decides which stance art the actor has. A test that needs an actor without
        // prone or crouch art changes it for a moment and sets it back.
        me->itemType = "ZEM";
    }
    void TearDown() override {
        // The observer is static and a test may give it a lambda that captures locals by
        // reference, so it must be cleared before those locals could be called upon by a later
        // test.
        TriggerManager::skillObserver = nullptr;
        DamageTest::TearDown();
    }

    CommandRecord order(uint16_t type) { return CR::make(type, me->selfHandle); }
    // The value's meaning depends on the order type: a count for transfers, drops and pick-ups, a
    // slot for Equip, a body location for Attack, a skill index for UseSkill, a time for SetTimer.
    // A null handle stands for a field that the order does not use.
    CommandRecord order(uint16_t type, EntityHandle item, EntityHandle subject, uint32_t value = 0) {
        CommandRecord r = order(type);
        r.setItem(item);
        r.setSubject(subject);
        r.setValue(value);
        return r;
    }
    // The reason keys reported for the actor since the last call.
    std::vector<std::string> said() {
        // Clearing wipes the whole handler log, not just this actor's lines. A test that also
        // wants another actor's reasons must read them before it calls said().
        std::vector<std::string> keys = reasonsFor(*me);
        handler.calls.clear();
        return keys;
    }
    // A start time already pending: the queue waits and can be read.
    void holdStart() { me->orderStartTime = 1000.0f; }
    void thinkingBrain(Actor& a) {
        // The link the actor already has is destroyed before the handle is overwritten, since
        // afterwards nothing here would name it. The null entity is skipped because the handle may
        // point at nothing.
        if (Entity* old = world.entityFromHandle(a.attached); old != world.nullEntity) old->destroy();
        a.attached = EntityHandle(world_test::make<ThinkingBrain>("brain"));
    }
    std::vector<uint16_t> queued() {
        // Types are listed from the head of the queue on, so the first element is the order that
        // starts next.
        std::vector<uint16_t> types;
        for (const Actor::Order& o : me->orders) types.push_back(o.record.type);
        return types;
    }
    // A seed whose first uniform draw over the span is at once (at most
    // 0.07) or not.
    static uint32_t seedFor(float span, bool atOnce) {
        // Seeds are tried from 1 upwards until one fits. With a span of 0.1 about 70% of the draws
        // are at most 0.07, with 0.5 about 14%, so either kind turns up quickly. A span of 0.07 or
        // less has no delayed draw, and asking for one would loop without end.
        for (uint32_t seed = 1;; ++seed) {
            Random r(seed);
            const float d = r.uniform(0.0f, span);
            if ((d <= 0.07f) == atOnce) return seed;
        }
    }
    Weapon* armed(Actor& a, const char* type, float range, const char* rangeClass = "Hand2Hand") {
        Weapon* w = gun();
        w->itemType = type;
        w->modes[0].enable = 1;
        w->modes[0].maximumRange = range;
        w->modes[0].rangeClass = rangeClass;
        // The weapon is put straight into the hand slot, past the Equip order, so no action points
        // are spent and no refusal can get in the way. Only fire mode 0 is set up, and its range
        // and range class are what the attack orders look at.
        a.equipped[Actor::Hand1] = w->selfHandle;
        return w;
    }
    Collectable* carried(Entity& holder, const char* name, int32_t count) {
        Collectable* c = Collectable::create();
        c->displayName = c->itemType = name;
        c->count = count;
        c->weight = 1.0f;
        EntityHandle stack;
        EXPECT_EQ(holder.addToInventory(c->selfHandle, stack, count, 0).flags, 0u);
        // Adding may merge the item into a stack that is already there, so the handle to go on
        // with is the one written to stack, not the one of the item made above.
        return dynamic_cast<Collectable*>(world.entityFromHandle(stack));
    }
    Container* chest(float x, float z) {
        auto* c = dynamic_cast<Container*>(entityRegistry().create(String("Container"), true));
        c->position = Vec3(x, 1.0f, z);
        EXPECT_TRUE(c->setSprite(String("actor.spr")));
        // The map bounds follow from the position and the sprite's box, so this comes after both.
        // The weight limit is set high so that no transfer is refused until a test lowers it.
        c->updateMapBounds();
        c->maximumWeight = 1000;
        return c;
    }
    int32_t count(EntityHandle h) { return world.entityFromHandle(h)->quantity(); }

    Actor* me = nullptr;
};

// ---------------------------------------------------------------------------
// The reaction delay and the queue

TEST_F(CommandTest, QueuedOrdersStartAfterADelayDrawnFromTheActionPoints) {
    // span is the upper end of the range the delay is drawn from. More action points make it
    // shorter: 15 give up to 0.1, 5 give up to 0.5.
    struct Case {
        int32_t maxAp;
        float span;
        bool atOnce;
    };
    for (const Case c : {Case{15, 0.1f, true}, Case{15, 0.1f, false}, Case{5, 0.5f, true}, Case{5, 0.5f, false}}) {
        SCOPED_TRACE(std::to_string(c.maxAp) + (c.atOnce ? " at once" : " delayed"));
        // The same actor serves all four cases, so its queue, path and start time are reset. A
        // path left from the case before would let the checks below pass without a new order
        // having started.
        me->clearOrders(true);
        me->stopMoving(true);
        me->orderStartTime = 0.0f;
        setDerived(*me, Derived::maxActionPoints, c.maxAp);
        const uint32_t seed = seedFor(c.span, c.atOnce);
        // A second generator with the same seed tells the test in advance which delay
        // executeCommand will draw. This holds only while the delay is the first draw after
        // setSeed.
        Random draw(seed);
        const float d = draw.uniform(0.0f, c.span);
        world.randomState.setSeed(seed);
        CommandRecord go = order(CR::Move);
        go.point = Vec3(4.0f, 1.0f, 0.0f);
        me->executeCommand(go);
        // A draw of at most 0.07 counts as no delay: the order leaves the queue and its path is
        // planned within the call.
        if (c.atOnce) {
            EXPECT_TRUE(me->orders.empty());
            EXPECT_TRUE(me->path != nullptr);
            continue;
        }
        ASSERT_EQ(queued(), std::vector<uint16_t>{CR::Move});
        EXPECT_FLOAT_EQ(me->orderStartTime, world.tickTime + d);
        // A new move replaces the waiting one without a new draw.
        const uint32_t before = world.randomState.seed();
        go.point = Vec3(3.0f, 1.0f, 0.0f);
        me->executeCommand(go);
        ASSERT_EQ(queued(), std::vector<uint16_t>{CR::Move});
        EXPECT_EQ(me->orders[0].record.point, go.point);
        EXPECT_FLOAT_EQ(me->orderStartTime, world.tickTime + d);
        EXPECT_EQ(world.randomState.seed(), before);
        // The think starts it once the start time has passed.
        me->think();
        // The first think comes before the start time and must leave the order alone. The clock
        // then goes just past it, with 0.01 to spare for rounding, and the next think starts the
        // order and sets the start time back to 0, which means that nothing is pending.
        EXPECT_EQ(me->orders.size(), 1u);
        world.tickTime += d + 0.01f;
        me->think();
        EXPECT_TRUE(me->orders.empty());
        EXPECT_EQ(me->orderStartTime, 0.0f);
        EXPECT_TRUE(me->path != nullptr);
    }
}

TEST_F(CommandTest, ABrainLinkedActorStartsWithinTheExecutionAndStillDraws) {
    thinkingBrain(*me);
    // The seed is picked for a draw that would delay an ordinary actor, so the immediate start
    // below is owed to the brain and not to a lucky draw. The changed seed at the end shows that
    // the draw was made all the same.
    const uint32_t seed = seedFor(0.3f, false);
    world.randomState.setSeed(seed);
    CommandRecord go = order(CR::Move);
    go.point = Vec3(4.0f, 1.0f, 0.0f);
    me->executeCommand(go);
    EXPECT_TRUE(me->orders.empty());
    EXPECT_TRUE(me->path != nullptr);
    EXPECT_NE(world.randomState.seed(), seed);
}

TEST_F(CommandTest, OrdersOutOfTurnUnknownTypesAndMissingStancesChangeNothing) {
    Actor* other = fighter(1, 3.0f, 0.0f);
    holdStart();
    CommandRecord waiting = order(CR::Move);
    waiting.point = Vec3(2.0f, 1.0f, 0.0f);
    // The move is queued directly, without executeCommand, so that one known order is waiting. An
    // ignored order that cleared the queue, replaced its entry or added to it would be noticed.
    me->enqueueMove(waiting);
    const uint32_t seed = world.randomState.seed();
    // An ignored order must leave no trace at all: same queue, same stance, no reason reported and
    // no random number drawn. A stray draw would shift every later one.
    const auto unchanged = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(queued(), std::vector<uint16_t>{CR::Move});
        EXPECT_EQ(me->selectedStance_, 0);
        EXPECT_EQ(world.randomState.seed(), seed);
        EXPECT_TRUE(said().empty());
    };
    // executeCommand has nothing to carry out for these numbers and passes over them without a
    // word.
    for (uint16_t type : {uint16_t(12), uint16_t(27), uint16_t(28), uint16_t(29), uint16_t(500)}) {
        me->executeCommand(order(type));
        unchanged("ignored type");
    }
    me->itemType = "Rat";  // no prone or crouch art
    me->executeCommand(order(CR::Prone));
    me->executeCommand(order(CR::Crouch));
    unchanged("no stance art");
    me->itemType = "ZEM";

    // With realTime at 0 the game goes by turns, and turnIndex picks the one entry of combatants
    // that may act. Index 0 is the other actor, so both the move and the EndTurn of me are
    // ignored; at index 1 the same EndTurn hands the turn on.
    world.realTime = 0;
    world.combatants = {other->selfHandle, me->selfHandle};
    world.turnIndex = 0;
    CommandRecord go = order(CR::Move);
    go.point = Vec3(5.0f, 1.0f, 0.0f);
    me->executeCommand(go);
    me->executeCommand(order(CR::EndTurn));
    unchanged("not its turn");
    EXPECT_EQ(world.currentTurnEntity(), other->selfHandle);
    world.turnIndex = 1;
    me->executeCommand(order(CR::EndTurn));
    EXPECT_NE(world.currentTurnEntity(), me->selfHandle);
}

// Orders the member cannot carry out say so instead of passing in silence:
// a walk in turns with no points left, a shot rated 0% (before a point is
// spent).
TEST_F(CommandTest, OrdersThatCannotBeCarriedOutSayWhy) {
    world.realTime = 0;
    // As the only combatant the actor has the turn, so the refusal can come only from its empty
    // action points.
    world.combatants = {me->selfHandle};
    world.turnIndex = 0;
    me->status_.actionPoints = 0.0f;
    CommandRecord walk = order(CR::Move);
    walk.point = Vec3(5.0f, 1.0f, 0.0f);
    me->executeCommand(walk);
    EXPECT_EQ(said(), std::vector<std::string>{"badAP"});
    EXPECT_TRUE(me->orders.empty());
    EXPECT_FALSE(me->hasPath());
    // With points the same walk goes without a word.
    me->status_.actionPoints = 5.0f;
    me->executeCommand(walk);
    EXPECT_TRUE(said().empty());
    // Either outcome is right here: depending on the random delay the walk is still waiting in the
    // queue or already has its path. Only having neither would mean that the order was lost.
    EXPECT_FALSE(me->orders.empty() && !me->hasPath());

    world.realTime = 1;
    world.combatants.clear();
    Actor* target = fighter(2, 0.0f, 8.0f);
    Weapon* hopeless = armed(*me, "Pistol", 20.0f, "Long");
    // The huge malus pushes the chance to 0 while the target stands 8 units off, inside the range
    // of 20. The failure bits checked below must be 0, which shows that nothing else forbids the
    // shot and that the chance alone is the reason given.
    hopeless->modes[0].accuracyBonus = -500;
    me->stopMoving(true);
    me->refillActionPoints(true);
    ASSERT_EQ(Combat::hitChance(*me, *target).chance, 0);
    ASSERT_EQ(Combat::hitChance(*me, *target).failureBits, 0);
    for (const bool hopelessShot : {true, false}) {
        SCOPED_TRACE(hopelessShot ? "rated 0%" : "rated above 0%");
        hopeless->modes[0].accuracyBonus = hopelessShot ? -500 : 500;
        me->refillActionPoints(true);
        me->orders.clear();
        me->orderStartTime = 0.0f;
        // The attack needs an actor at rest, and the turn of the loop before may have left it in
        // the Attack animation.
        me->playAnimation(String("Breathe"), String());
        me->executeCommand(order(CR::Attack, EntityHandle(), target->selfHandle, 1));
        // The drawn delay may have left the attack waiting, in which case it is started by hand.
        // If it started within the call the queue is empty and there is nothing to start.
        if (!me->orders.empty()) me->startHeadOrder();
        EXPECT_EQ(said(), hopelessShot ? std::vector<std::string>{"noChance"} : std::vector<std::string>{});
        EXPECT_EQ(me->currentAction == "Attack", !hopelessShot);
        EXPECT_EQ(me->actionPoints(), me->maxActionPoints()) << "points are spent at the release only";
    }
}

// Shows what gets queued ahead of an attack: a move when a close combat weapon is out of reach,
// nothing for a long weapon in range, and a change of stance for a prone attacker with a knife.
TEST_F(CommandTest, AttacksApproachWithCloseCombatWeaponsAndCrouchWithoutProneArt) {
    Actor* far = fighter(2, 10.0f, 0.0f);
    holdStart();
    Weapon* knife = armed(*me, "Knife", 1.5f);
    CommandRecord hit = order(CR::Attack, EntityHandle(), far->selfHandle, 1);
    me->executeCommand(hit);
    ASSERT_EQ(queued(), (std::vector<uint16_t>{CR::Move, CR::Attack}));
    // Positions are centres, so both footprints are added to the weapon's reach. The walk thus
    // ends with the target's edge in reach instead of inside its body.
    EXPECT_FLOAT_EQ(me->orders[0].stopDistance, knife->attackRange(me->selfHandle) + Combat::footprintRadius(*me) +
                                                    Combat::footprintRadius(*far));
    EXPECT_EQ(me->orders[0].record.point, far->position);

    armed(*me, "Rifle", 30.0f, "Long");
    // The new attack replaces the move and attack queued before it, and at 10 units with a range
    // of 30 it needs no approach.
    me->executeCommand(hit);
    EXPECT_EQ(queued(), std::vector<uint16_t>{CR::Attack});

    Actor* near = fighter(2, 1.0f, 0.0f);
    armed(*me, "Knife", 1.5f);
    me->posture = "Prone";
    // The target is 1 unit away and in reach, so no move is queued. The crouch has to stand before
    // the attack, because it brings the prone actor into a stance the knife can be used from.
    me->executeCommand(order(CR::Attack, EntityHandle(), near->selfHandle, 1));
    EXPECT_EQ(queued(), (std::vector<uint16_t>{CR::Crouch, CR::Attack}));
}

TEST_F(CommandTest, ARealTimeAttackGoesToTheSentryUnlessBitOneIsSet) {
    Actor* target = fighter(2, 1.0f, 0.0f);
    me->attached.getEntity()->destroy();
    auto* sentry = world_test::make<RecordingSentry>("sentry");
    me->attached = EntityHandle(sentry);
    holdStart();
    // The value 2 is a body location. The sentry is told its name from the tables and not the
    // number, as the expected text at the end shows.
    CommandRecord hit = order(CR::Attack, EntityHandle(), target->selfHandle, 2);
    me->executeCommand(hit);
    // The second attack has the bit set and goes to the actor itself, so the sentry's list holds
    // just one target entry although two attacks were ordered.
    hit.setFlag(CR::noSentryBit, true);
    me->executeCommand(hit);
    // A move clears the sentry's own order; mode and accuracy pass through.
    CommandRecord go = order(CR::Move);
    go.point = Vec3(3.0f, 1.0f, 0.0f);
    me->executeCommand(go);
    CommandRecord mode = order(CR::SentryMode), accuracy = order(CR::SentryAccuracy);
    mode.setValue(2);
    accuracy.setValue(7);
    me->executeCommand(mode);
    me->executeCommand(accuracy);
    const std::string head = "target " + std::to_string(target->selfHandle.index) + " ";
    EXPECT_EQ(sentry->calls, (std::vector<std::string>{head + Tables::bodyLocationName(2).c_str(), "clear", "mode 2",
                                                       "accuracy 7"}));
}

TEST_F(CommandTest, UsesAndSkillsRefuseWhatTheyCannotDo) {
    auto* scenery = entityRegistry().create(String("Scenary"), true);
    CommandRecord use = order(CR::Use, EntityHandle(), scenery->selfHandle);
    // enqueueUse is called directly so that its result can be checked, not only the reason
    // reported for it. A refused use must not enter the queue.
    EXPECT_EQ(me->enqueueUse(use).flags, uint32_t(ActionResult::doesNothing));
    EXPECT_TRUE(me->orders.empty());

    Actor* friendly = fighter(1, 1.0f, 0.0f);
    struct Case {
        const char* state;
        void (*set)(Actor&);
    };
    const Case cases[] = {{"dead", [](Actor& a) { a.status_.hitPoints = 0; }},
                          {"unconscious", [](Actor& a) { a.unconscious = 1; }},
                          {"climbing", [](Actor& a) { a.currentAction = "Climb"; }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // Every state gets an actor of its own, since being dead or unconscious would carry over
        // into the next case.
        Actor* a = fighter(1, 0.0f, 1.0f);
        c.set(*a);
        CommandRecord aid = CR::make(CR::UseSkill, a->selfHandle);
        aid.setSubject(friendly->selfHandle);
        aid.setValue(Skills::firstAid);
        // Setting up the actor may have logged something, so the log is emptied to leave the
        // refusal alone in it.
        handler.calls.clear();
        a->executeCommand(aid);
        EXPECT_TRUE(a->orders.empty());
        EXPECT_EQ(reasonsFor(*a), std::vector<std::string>{"cannotDoThat"});
    }
}

TEST_F(CommandTest, AnAttackRefusedAtItsStartIsToldAsACombatResult) {
    Actor* target = fighter(2, 1.0f, 0.0f);
    // The brain makes the attack start within executeCommand, so a refusal at the start, and not
    // one at queueing, is what gets logged.
    thinkingBrain(*me);
    Weapon* empty = armed(*me, "Pistol", 20.0f, "Long");
    empty->calibreName = "9mm";
    empty->magazineCapacity = 12;
    // Each shot needs one round and no magazine is set, so the attack cannot begin.
    empty->modes[0].ammoUsage = 1;
    const int32_t filter = options.game.messageFilter;
    options.game.messageFilter = 3;
    // Each text is its own key and they all begin with Combat, so the search further down finds
    // the log line whichever of these refusals is chosen.
    for (const char* key : {"CombatFailIsBlocked", "CombatFailIsDead", "CombatBadWeapon", "CombatFailBadAmmo",
                            "CombatFailBadRange", "CombatFailBadTarget", "CombatFailBadSequence", "CombatFailBadAP"})
        language.reasonText.insert(String(key), String(key));
    me->playAnimation(String("Breathe"), String());  // ready to attack
    me->executeCommand(order(CR::Attack, EntityHandle(), target->selfHandle, 1));
    EXPECT_NE(me->currentAction, "Attack");
    bool told = false;
    for (const std::string& c : handler.calls) told |= c.find("logEntityMessage") == 0 && c.find("Combat") != std::string::npos;
    EXPECT_TRUE(told);
    options.game.messageFilter = filter;
}

TEST_F(CommandTest, MagicOnALowTargetPlaysItsLowSequenceAndIsStoredAsMagic) {
    auto* lever = world_test::make<Lever>("lever");
    lever->position = Vec3(1.0f, 1.0f, 0.0f);
    ASSERT_TRUE(lever->setSprite(String("actor.spr")));
    // A box only 4 high makes the lever a low target, which selects the sequence ending in low.
    // The height is set after the sprite and before updateMapBounds, so that the map gets the
    // lowered box.
    lever->bounds.y1 = lever->bounds.y0 + 4;
    lever->updateMapBounds();
    thinkingBrain(*me);
    me->executeCommand(order(CR::Use, EntityHandle(), lever->selfHandle));
    EXPECT_EQ(me->currentAction, "Magic");
    EXPECT_EQ(me->sequenceName, "StandMagiclow");
    EXPECT_EQ(me->useTarget, lever->selfHandle);
}

// A use under way saved in a game reads back naming the same entity: the
// handles the actor keeps are written index and stamp and read back so, for
// a slot whose stamp differs from its index too.
TEST_F(CommandTest, AUseUnderWayReadsBackFromASavedGameNamingItsTarget) {
    auto* lever = world_test::make<Lever>("lever");
    // If stamp and index were equal, a save that swapped them would still read back correctly and
    // the test would prove nothing. Destroying the lever and flushing frees its slot, so the loop
    // goes on until a lever has a handle with two different numbers.
    while (lever->selfHandle.stamp == lever->selfHandle.index) {
        lever->destroy();
        world.flushDeletes();
        lever = world_test::make<Lever>("lever");
    }
    lever->position = Vec3(1.0f, 1.0f, 0.0f);
    ASSERT_TRUE(lever->setSprite(String("actor.spr")));
    lever->updateMapBounds();
    thinkingBrain(*me);
    me->executeCommand(order(CR::Use, EntityHandle(), lever->selfHandle));
    ASSERT_EQ(me->currentAction, "Magic");
    // All the handles the actor keeps are set to the lever, so that each one is shown to survive
    // the save and not just the use target.
    me->skillTarget = me->pendingItem = me->foundTrapItem = lever->selfHandle;
    me->orders.push_back({order(CR::Use, me->selfHandle, lever->selfHandle), 0.0f});
    // The flag stays on for both the write and the read, since the two have to agree on what a
    // saved game contains, and is switched off before anything else runs.
    worldSavedGame = true;
    const std::string saved =
        entity_test::writtenBy([&](BOStream& out) { EXPECT_TRUE(EntityStream::writeBinary(*me, out, false)); });
    // The record is read into a new actor, so a handle that was never saved cannot look right
    // merely because its old value was still there.
    auto* back = dynamic_cast<Actor*>(entityRegistry().create(String("Actor"), true));
    ASSERT_TRUE(world_test::readBytes(saved, [&](BIStream& in) { return EntityStream::readBinary(*back, in, false); }));
    worldSavedGame = false;
    back->restoreSavedState();  // the waiting orders, as loading a World does
    const EntityHandle lv = lever->selfHandle;
    EXPECT_EQ(back->useTarget, lv);
    EXPECT_EQ(back->skillTarget, lv);
    EXPECT_EQ(back->pendingItem, lv);
    EXPECT_EQ(back->foundTrapItem, lv);
    ASSERT_FALSE(back->orders.empty());
    EXPECT_EQ(back->orders.back().record.target, lv);
    EXPECT_EQ(back->orders.back().record.actor, me->selfHandle);
}

// ---------------------------------------------------------------------------
// Equipping and transfers

// A refusal's log line names the item it is about: a text of the reason
// table with "<thing>" reaches the log filled in (one whose token stayed
// open was dropped, with a complaint). The reload of a full weapon (the
// R key's order) named nothing, so its line never showed.
TEST_F(CommandTest, ARefusalsLogLineNamesItsItem) {
    // The pistol holds 12 rounds of 12, which is what makes both the reload and the loading of
    // more rounds fail.
    Weapon* pistol = armed(*me, "Pistol", 20.0f, "Long");
    pistol->displayName = "Pistol";
    pistol->calibreName = "9mm";
    pistol->magazineCapacity = 12;
    pistol->magazine = rounds("9mm", 12)->selfHandle;
    EntityHandle nines;
    ASSERT_EQ(me->addToInventory(rounds("9mm", 5)->selfHandle, nines, 5, 0).flags, 0u);
    // The item texts are copied before the names are added and put back at the end, so that the
    // added names do not reach other tests.
    const Dictionary items = language.itemText;
    language.itemText.insert(String("name_Pistol"), String("the pistol"));
    language.itemText.insert(String("name_9mm"), String("the rounds"));
    // The token is replaced by the item's name and the line's first letter is raised: "<thing>:
    // weaponFull" and "the pistol" become "The pistol: weaponFull".
    for (const char* key : {"weaponFull", "invalidSlot"})
        language.reasonText.insert(String("log_") + key, String("<thing>: ") + key);
    // The thing named is not always the item ordered. Rounds put into the full weapon report the
    // weapon, whereas a bad slot number reports the rounds.
    const struct Case {
        const char* what;
        CommandRecord order;
        std::string line;
    } cases[] = {
        {"a reload of the full weapon", order(CR::Reload, pistol->selfHandle, EntityHandle()), "The pistol: weaponFull"},
        {"rounds into the full weapon", order(CR::Equip, nines, EntityHandle(), 0), "The pistol: weaponFull"},
        {"rounds for a slot that is none", order(CR::Equip, nines, EntityHandle(), 99), "The rounds: invalidSlot"},
    };
    // Lines of this actor are picked out by their prefix, which is then cut off. Only the start of
    // the rest is compared, as further arguments follow the text.
    const std::string head = "logEntityMessage " + world_test::RecordingHandler::h(me->selfHandle) + " ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        handler.calls.clear();
        me->executeCommand(c.order);
        std::vector<std::string> lines;
        for (const std::string& call : handler.calls)
            if (call.rfind(head, 0) == 0) lines.push_back(call.substr(head.size()));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind(c.line + " ", 0), 0u) << lines[0];
    }
    language.itemText = items;
}

// The magazine is full, yet the 10mm rounds are refused as the wrong kind and not for lack of
// room, so the kind is looked at first. Neither refusal takes points or rounds; putting the rag
// into the second hand does cost points.
TEST_F(CommandTest, AmmunitionLoadsOnlyItsOwnKindIntoARoomyWeaponAndCostsNothing) {
    Weapon* pistol = armed(*me, "Pistol", 20.0f, "Long");
    pistol->calibreName = "9mm";
    pistol->magazineCapacity = 12;
    pistol->magazine = rounds("9mm", 12)->selfHandle;
    EntityHandle nines, tens;
    ASSERT_EQ(me->addToInventory(rounds("9mm", 5)->selfHandle, nines, 5, 0).flags, 0u);
    ASSERT_EQ(me->addToInventory(rounds("10mm", 5)->selfHandle, tens, 5, 0).flags, 0u);
    const float ap = me->actionPoints();
    me->executeCommand(order(CR::Equip, nines, EntityHandle(), 0));
    me->executeCommand(order(CR::Equip, tens, EntityHandle(), 0));
    EXPECT_EQ(said(), (std::vector<std::string>{"weaponFull", "wrongAmmo"}));
    EXPECT_EQ(me->actionPoints(), ap);
    EXPECT_EQ(count(nines), 5);

    const EntityHandle rag = carried(*me, "rag", 1)->selfHandle;
    me->executeCommand(order(CR::Equip, rag, EntityHandle(), 1));
    EXPECT_TRUE(said().empty());
    EXPECT_LT(me->actionPoints(), ap);
    EXPECT_EQ(world.entityFromHandle(me->equipped[Actor::Hand2])->displayName, "rag");
}

TEST_F(CommandTest, TransfersMoveBetweenTheActorContainersAndOtherActors) {
    Container* box = chest(1.0f, 0.0f);
    Collectable* cans = carried(*box, "can", 3);
    carried(*box, "rope", 1);
    // Two of three cans are taken, which splits the stack: one can stays in the box and a new
    // stack of two appears with the actor. Taking all then joins the last can to that stack and
    // adds the rope, which makes two entries and not three.
    me->executeCommand(order(CR::TakeItem, cans->selfHandle, box->selfHandle, 2));
    EXPECT_TRUE(said().empty());
    EXPECT_EQ(cans->quantity(), 1);
    ASSERT_EQ(me->contents().size(), 1u);
    EXPECT_EQ(count(me->contents()[0]), 2);
    me->executeCommand(order(CR::TakeAll, EntityHandle(), box->selfHandle));
    EXPECT_TRUE(box->contents().empty());
    EXPECT_EQ(me->contents().size(), 2u);

    // A container that takes nothing more: the item stays with the actor
    // and the container's refusal is told.
    box->maximumWeight = 0;
    const EntityHandle rope = me->contents().back();
    me->executeCommand(order(CR::MoveItem, rope, box->selfHandle, 1));
    EXPECT_EQ(said(), std::vector<std::string>{"tooHeavy"});
    EXPECT_EQ(me->contents().size(), 2u);
    EXPECT_TRUE(box->contents().empty());

    // Steal takes the second field's item from the victim; plant gives it.
    Actor* mate = fighter(1, 0.0f, 1.0f);
    Collectable* coin = carried(*mate, "coin", 1);
    me->executeCommand(order(CR::Steal, coin->selfHandle, mate->selfHandle, 1));
    EXPECT_TRUE(mate->contents().empty());
    ASSERT_EQ(me->contents().size(), 3u);
    // Transfers cost action points, so they are filled up again before an order that must not fail
    // for want of them.
    me->status_.actionPoints = 10.0f;
    // The coin just stolen is the last entry, so planting it returns it to the mate and leaves the
    // cans and the rope.
    me->executeCommand(order(CR::Plant, me->contents().back(), mate->selfHandle, 1));
    EXPECT_EQ(mate->contents().size(), 1u);
    EXPECT_EQ(me->contents().size(), 2u);

    // Given to a mate: the mate says he has it, the giver nothing more.
    me->status_.actionPoints = 10.0f;
    handler.calls.clear();
    me->executeCommand(order(CR::MoveItem, me->contents().back(), mate->selfHandle, 1));
    // The mate's reasons are read first because said() empties the log for everybody.
    EXPECT_EQ(reasonsFor(*mate), std::vector<std::string>{"itemGiven"});
    EXPECT_TRUE(said().empty());
    EXPECT_EQ(mate->contents().size(), 2u);
    EXPECT_EQ(me->contents().size(), 1u);
}

TEST_F(CommandTest, TrappedItemsAreFoundThenBlownOrGoOffUnnoticed) {
    // Both directions are made hostile, as the traps below belong to player 2 and are picked up by
    // an actor of player 1.
    world.currentRelations[1][2] = world.currentRelations[2][1] = -5;
    thinkingBrain(*me);
    const auto trapped = [&](float z) {
        Collectable* item = Collectable::create();
        item->displayName = "bottle";
        item->position = Vec3(0.5f, 1.0f, z);
        EXPECT_TRUE(item->setSprite(String("actor.spr")));
        item->updateMapBounds();
        Trap* trap = Trap::create();
        trap->itemType = "Item Trap";
        trap->activated = 1;
        trap->playerIndex = 2;
        item->setTrap(trap->selfHandle);
        return std::pair<Collectable*, Trap*>{item, trap};
    };
    // A pick-up runs in two steps: the order starts the animation and notes the item in
    // pendingItem, and onPickupFrame does the taking at the animation's pick-up frame. The empty
    // animation afterwards ends the pick-up so that the next one can start.
    const auto pickUp = [&](Collectable* item) {
        me->status_.actionPoints = 10.0f;
        me->executeCommand(order(CR::PickUp, item->selfHandle, EntityHandle(), 1));
        EXPECT_EQ(me->pendingItem, item->selfHandle);
        me->onPickupFrame();
        me->playAnimation(String(), String());
    };
    // The bonus goes into the base values, and recombine has to follow before the skill in use
    // reflects it.
    me->attributes.derivedBase.skills[Skills::traps] += 300;
    me->attributes.recombine();
    auto [found, foundTrap] = trapped(0.0f);
    // With the high skill the first try finds the trap: the item stays in the world and the trap
    // stays whole. Trying again for the item whose trap is already known sets it off.
    pickUp(found);
    EXPECT_EQ(me->foundTrapItem, found->selfHandle);
    EXPECT_TRUE(found->isRegistered());
    EXPECT_FALSE(foundTrap->deleted);
    pickUp(found);
    EXPECT_TRUE(foundTrap->deleted);

    // Taking 600 away leaves the skill 300 below where it began, so the second trap is not noticed
    // and goes off at the first try.
    me->attributes.derivedBase.skills[Skills::traps] -= 600;
    me->attributes.recombine();
    auto [missed, missedTrap] = trapped(0.5f);
    pickUp(missed);
    EXPECT_TRUE(missedTrap->deleted);
    EXPECT_NE(me->foundTrapItem, missed->selfHandle);
}

TEST_F(CommandTest, ASwitchUsedOnAGunTurretArmsAndDisarmsIt) {
    Actor* turret = fighter(2, 3.0f, 3.0f);
    turret->itemType = "GunTurret01";
    turret->tagName = "guns";
    auto* lever = dynamic_cast<Switch*>(entityRegistry().create(String("Switch"), true));
    lever->tagName = "guns";
    // The switch reaches the turret through their shared tag, so the turret has to be entered in
    // the world's tag list; setting its tagName alone does not do that.
    world.addTag(String("guns"), turret->selfHandle);
    lever->position = Vec3(1.0f, 1.0f, 0.0f);
    ASSERT_TRUE(lever->setSprite(String("actor.spr")));
    lever->updateMapBounds();
    thinkingBrain(*me);
    for (uint8_t armed : {uint8_t(1), uint8_t(0)}) {
        me->status_.actionPoints = 10.0f;
        me->executeCommand(order(CR::Use, EntityHandle(), lever->selfHandle));
        ASSERT_EQ(me->currentAction, "Magic");
        // getUp is what runs at the end of the Magic animation, and the use is carried out there.
        // The first use arms the turret and the second, through the same switch, disarms it.
        me->getUp();
        EXPECT_EQ(turret->turretArmed, armed);
    }
}

// ---------------------------------------------------------------------------
// Skills

TEST_F(CommandTest, TheSneakCommandTogglesSneaking) {
    CommandRecord sneak = order(CR::UseSkill);
    sneak.setValue(Skills::sneak);
    // The skill then starts within the order. The same record is sent twice with nothing changed,
    // so only the actor's present state decides between going into hiding and coming out.
    thinkingBrain(*me);
    me->executeCommand(sneak);
    EXPECT_TRUE(me->isConcealed());
    EXPECT_EQ(me->currentSkillName(), "sneak");
    me->executeCommand(sneak);
    EXPECT_FALSE(me->isConcealed());
}

// A stim used on its own hurt holder heals him at the end of the use, and
// the unit taken from the pack is spent, not lost (it used to go through
// the target's use, which ignored it: gone, no healing, leaked); on a
// holder at full health the use is refused, saying he needs no healing,
// and the stim kept.
TEST_F(CommandTest, AStimUsedOnItsHurtHolderHealsAndIsNeverLost) {
    setDerived(*me, Derived::maxHitPoints, 30);
    me->status_.actionPoints = 10.0f;
    const auto stim = [&] {
        Consumable* c = Consumable::create();
        c->itemType = c->displayName = "stim";
        c->effectedAttribute = "hitPoints";
        c->minimum = 10;
        c->maximum = 20;
        EntityHandle stack;
        EXPECT_EQ(me->addToInventory(c->selfHandle, stack, 1, 0).flags, 0u);
        return stack;
    };

    me->status_.hitPoints = 30;
    EntityHandle kept = stim();
    // The use stays in the queue, and the test calls carryOutUse itself. Clearing the orders does
    // not reset the start time, so the second use further down waits too.
    holdStart();
    me->executeCommand(order(CR::Use, kept, me->selfHandle));
    ASSERT_EQ(queued(), std::vector<uint16_t>{CR::Use});
    me->orders.clear();
    // The use's point in its animation: refused, saying why.
    const ActionResult refused = me->carryOutUse(kept, me->selfHandle);
    EXPECT_EQ(refused.flags, uint32_t(ActionResult::refused));
    EXPECT_EQ(refused.reasonKey, "healDoesntNeed");
    EXPECT_EQ(refused.thing, me->selfHandle);
    EXPECT_EQ(me->status_.hitPoints, 30);
    ASSERT_EQ(me->contents().size(), 1u);
    EXPECT_EQ(count(me->contents()[0]), 1);
    EntityHandle out;
    // The kept stim is taken out and destroyed, so that the empty pack checked at the end speaks
    // of the second stim alone.
    ASSERT_EQ(me->removeFromInventory(me->contents()[0], out, 1).flags, 0u);
    world.entityFromHandle(out)->destroy();

    me->status_.hitPoints = 4;
    const EntityHandle used = stim();
    me->executeCommand(order(CR::Use, used, me->selfHandle));
    ASSERT_EQ(queued(), std::vector<uint16_t>{CR::Use});
    me->orders.clear();
    // The use's point in its animation.
    EXPECT_EQ(me->carryOutUse(used, me->selfHandle).flags, 0u);
    // From 4 hit points the stim's least effect of 10 gives 14. The upper check is the actor's
    // maximum of 30.
    EXPECT_GE(me->status_.hitPoints, 14);
    EXPECT_LE(me->status_.hitPoints, 30);
    EXPECT_TRUE(me->contents().empty());
    // Spent, or running on as an effect of its target: never loose.
    EntityHandle spent = used;
    Entity* left = world.entityFromHandle(spent);
    // Three ends are accepted: the handle no longer names an entity, the stim is marked deleted,
    // or it is listed among the actor's effects. An entity in none of these states would belong to
    // nobody.
    EXPECT_TRUE(left == world.nullEntity || left->deleted ||
                std::find(me->effects.begin(), me->effects.end(), used) != me->effects.end());
}

// Follows first aid from the order to its end: the order starts Magic and notes the skill and the
// kit, getUp heals and clears the skill, and the next think is set by the points left. With 10
// points left, for instance, it would come 2.0 after the present tick time.
TEST_F(CommandTest, FirstAidPlaysMagicThenHealsAndThinksAgainByTheActionPointsLeft) {
    Actor* hurt = fighter(1, 1.0f, 0.0f);
    hurt->status_.hitPoints = 10;
    SkillConsumable* kit = SkillConsumable::create();
    kit->itemType = "firstAid";
    kit->numberOfUses = kit->remainingUses = 5;
    EntityHandle held;
    ASSERT_EQ(me->addToInventory(kit->selfHandle, held, 1, 0).flags, 0u);
    setDerived(*me, Derived::maxActionPoints, 20);
    me->status_.actionPoints = 20.0f;
    me->attributes.derivedBase.skills[Skills::firstAid] += 200;
    me->attributes.recombine();
    thinkingBrain(*me);
    CommandRecord aid = order(CR::UseSkill, held, hurt->selfHandle, Skills::firstAid);
    me->executeCommand(aid);
    EXPECT_EQ(me->currentAction, "Magic");
    EXPECT_EQ(me->currentSkillName(), "firstAid");
    EXPECT_EQ(me->pendingItem, held);
    me->getUp();
    EXPECT_GT(hurt->hitPoints(), 10);
    EXPECT_EQ(me->currentSkillName(), "");
    EXPECT_FLOAT_EQ(me->nextEngineThink, world.tickTime + me->actionPoints() * 0.2f);
}

TEST_F(CommandTest, ASkillOwingTimeLoopsMagicUntilTheDebtIsPaid) {
    Actor* hurt = fighter(1, 1.0f, 0.0f);
    hurt->status_.hitPoints = 10;
    // The state of a skill already under way is set by hand. pendingCount holds the skill's index
    // and timeDebt the points it still has to pay before it takes effect.
    me->skillTarget = hurt->selfHandle;
    me->pendingCount = Skills::doctor;
    me->timeDebt = 4.0f;
    me->status_.actionPoints = 2.0f;
    me->playAnimation(String("Magic"), String());
    // Two points do not cover a debt of 4, so Magic plays again and the target is kept. Nothing is
    // paid in part: had 2 points gone towards the debt, the next round would leave 2.5 of its 4.5
    // points instead of the 0.5 expected below.
    me->getUp();
    EXPECT_EQ(me->currentAction, "Magic");
    EXPECT_EQ(me->skillTarget, hurt->selfHandle);
    me->status_.actionPoints = 4.5f;
    me->getUp();
    EXPECT_TRUE(me->skillTarget.isNull());
    EXPECT_FLOAT_EQ(me->actionPoints(), 0.5f);
    EXPECT_EQ(me->timeDebt, 0.0f);
}

TEST_F(CommandTest, StealingFromAContainerDoesNothingAndTrapsReachTheDoorsTrap) {
    Container* box = chest(1.0f, 0.0f);
    // The skill is set up as if its order had started, so getUp goes straight to its effect.
    me->skillTarget = box->selfHandle;
    me->pendingCount = Skills::steal;
    me->playAnimation(String("Magic"), String());
    me->getUp();
    EXPECT_EQ(said(), std::vector<std::string>{"doesNothing"});

    auto* door = dynamic_cast<Door*>(entityRegistry().create(String("Door"), true));
    Trap* trap = Trap::create();
    trap->activated = 1;
    trap->itemType = "Item Trap";
    door->setTrap(trap->selfHandle);
    std::vector<std::string> heard;
    // The observer gets the user, the target and the skill's name. The skill is aimed at the door,
    // but the target expected below is the trap set on it.
    TriggerManager::skillObserver = [&](EntityHandle u, EntityHandle t, const String& s) {
        heard.push_back(std::to_string(u.index) + " " + std::to_string(t.index) + " " + s.c_str());
    };
    me->enableScriptEvents = 1;
    me->skillTarget = door->selfHandle;
    me->pendingCount = Skills::traps;
    me->playAnimation(String("Magic"), String());
    me->getUp();
    EXPECT_EQ(heard, std::vector<std::string>{std::to_string(me->selfHandle.index) + " " +
                                              std::to_string(trap->selfHandle.index) + " traps"});
}

TEST_F(CommandTest, StealingFromAnActorOpensTheStealWindow) {
    Actor* mark = fighter(2, 0.0f, 1.0f);
    me->skillTarget = mark->selfHandle;
    me->pendingCount = Skills::steal;
    me->playAnimation(String("Magic"), String());
    me->getUp();
    // The call names the thief first and the victim second. Other calls may be logged around it,
    // so the list is searched and not compared as a whole.
    const std::string want = "openSteal " + actor_damage::RecordingHandler::h(me->selfHandle) + " " +
                             actor_damage::RecordingHandler::h(mark->selfHandle);
    EXPECT_NE(std::find(handler.calls.begin(), handler.calls.end(), want), handler.calls.end());
}

// ---------------------------------------------------------------------------
// The brain's needs

TEST_F(CommandTest, NeedEvaluationsScaleAndOrderTheFirstBestRemedy) {
    // Two poison points give 30, and seven give 90 and not the 105 that 15 a point would make, so
    // the scale is capped. Radiation does the same: 300 gives 30, and 2000 gives 90 instead of
    // 200.
    me->status_.poisonPoints = 2;
    me->status_.radPoints = 300;
    EXPECT_FLOAT_EQ(me->poisonPointsUrgency(), 30.0f);
    EXPECT_FLOAT_EQ(me->radiationUrgency(), 30.0f);
    me->status_.poisonPoints = 7;
    me->status_.radPoints = 2000;
    EXPECT_FLOAT_EQ(me->poisonPointsUrgency(), 90.0f);
    EXPECT_FLOAT_EQ(me->radiationUrgency(), 90.0f);
    // A maximum of 0 must not be divided by and counts as uninjured. Otherwise the level is the
    // missing share: (40 - 30) / 40 = 0.25.
    setDerived(*me, Derived::maxHitPoints, 0);
    EXPECT_EQ(me->injuryLevel(), 0.0f);
    setDerived(*me, Derived::maxHitPoints, 40);
    me->status_.hitPoints = 30;
    EXPECT_FLOAT_EQ(me->injuryLevel(), 0.25f);

    holdStart();
    // With no remedy in the pack the value is 0 and nothing is queued.
    EXPECT_EQ(me->bestHealingValue(), 0.0f);
    EXPECT_TRUE(me->orders.empty());
    std::vector<EntityHandle> pills;
    for (int i = 0; i < 2; ++i) {
        Consumable* c = Consumable::create();
        c->itemType = c->displayName = i == 0 ? "first" : "second";
        c->effectedAttribute = "hitPoints";
        // Both pills heal exactly 5, so they tie and only their order in the pack can decide.
        // Their different names keep them from merging into one stack.
        c->minimum = c->maximum = 5;
        EntityHandle stack;
        ASSERT_EQ(me->addToInventory(c->selfHandle, stack, 1, 0).flags, 0u);
        pills.push_back(stack);
    }
    // The evaluation does more than rate the remedies: when it finds one it also queues the use of
    // it on the actor himself.
    const float best = me->bestHealingValue();
    EXPECT_GT(best, 0.0f);
    ASSERT_EQ(queued(), std::vector<uint16_t>{CR::Use});
    EXPECT_EQ(me->orders[0].record.item(), me->contents().front());
    EXPECT_EQ(me->orders[0].record.subject(), me->selfHandle);
}

// ---------------------------------------------------------------------------
// Hostile records

TEST_F(CommandTest, HostileRecordsAreRefusedAndChangeNothing) {
    Actor* stranger = fighter(2, 1.0f, 0.0f);
    Actor* mate = fighter(1, 0.0f, 1.0f);
    Container* box = chest(-1.0f, 0.0f);
    Collectable* mine = carried(*me, "mine", 3);
    Collectable* theirs = carried(*stranger, "theirs", 2);
    Collectable* boxed = carried(*box, "boxed", 2);
    Trap* far = Trap::create();
    far->itemType = "Timer Mine";
    far->position = Vec3(20.0f, 1.0f, 0.0f);
    auto* gone = world_test::make<Lever>("gone");
    // The handle is taken while the entity is alive, so that it names a real one that is then
    // destroyed.
    const EntityHandle deleted(gone);
    gone->destroy();
    // The index is that of a living item but the stamp does not match, so the lookup must fail
    // instead of returning that item.
    const EntityHandle stale(uint16_t(mine->selfHandle.stamp + 7), mine->selfHandle.index);
    const EntityHandle nullHandle;
    const float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case {
        const char* what;
        CommandRecord record;
        const char* key;  // empty: a warning instead
    };
    const auto rec = [&](uint16_t type, EntityHandle item, EntityHandle subject, uint32_t value) {
        return order(type, item, subject, value);
    };
    CommandRecord nanMove = order(CR::Move);
    nanMove.point = Vec3(nan, 1.0f, 0.0f);
    CommandRecord badMode = order(CR::SentryMode);
    badMode.setValue(3);
    // Many values lie just past a limit: 4 from a stack of 3, 3 from a stack of 2, or a count of
    // 0. The other rows break ownership, reach or the kind of entity an order needs. Each row
    // differs from a valid order in one respect, so its key shows which check answered.
    const Case cases[] = {
        {"stale pick-up", rec(CR::PickUp, stale, nullHandle, 1), "badItem"},
        {"deleted attack", rec(CR::Attack, nullHandle, deleted, 1), "invalidTarget"},
        {"null use target", rec(CR::Use, nullHandle, nullHandle, 0), "invalidTarget"},
        {"stale drop", rec(CR::Drop, stale, nullHandle, 1), "badItem"},
        {"null talk", rec(CR::Talk, nullHandle, nullHandle, 0), "cannotDoThat"},
        {"deleted take-all", rec(CR::TakeAll, nullHandle, deleted, 0), "cannotDoThat"},
        {"another player's character as a container", rec(CR::TakeAll, nullHandle, stranger->selfHandle, 0),
         "cannotDoThat"},
        {"take from another player's character", rec(CR::TakeItem, theirs->selfHandle, stranger->selfHandle, 1),
         "cannotDoThat"},
        {"slot 3", rec(CR::Equip, mine->selfHandle, nullHandle, 3), "invalidSlot"},
        {"slot 4", rec(CR::Equip, mine->selfHandle, nullHandle, 4), "invalidSlot"},
        {"slot 2^29-1", rec(CR::Equip, mine->selfHandle, nullHandle, (1u << 29) - 1), "invalidSlot"},
        {"drop 0", rec(CR::Drop, mine->selfHandle, nullHandle, 0), "badItem"},
        {"drop above the stack", rec(CR::Drop, mine->selfHandle, nullHandle, 4), "badItem"},
        {"take above the stack", rec(CR::TakeItem, boxed->selfHandle, box->selfHandle, 3), "badItem"},
        {"move 0", rec(CR::MoveItem, mine->selfHandle, mate->selfHandle, 0), "badItem"},
        {"body location 9", rec(CR::Attack, nullHandle, stranger->selfHandle, 9), "badLocation"},
        {"skill index 18", rec(CR::UseSkill, nullHandle, mate->selfHandle, 18), "cannotDoThat"},
        {"skill not usable", rec(CR::UseSkill, nullHandle, mate->selfHandle, Skills::smallGuns), "cannotDoThat"},
        {"mine 20 units away", rec(CR::SetTimer, nullHandle, far->selfHandle, 30), "outOfRange"},
        {"equip another's item", rec(CR::Equip, theirs->selfHandle, nullHandle, 0), "badItem"},
        {"use another's item", rec(CR::Use, theirs->selfHandle, mate->selfHandle, 0), "cannotDoThat"},
        {"steal from oneself", rec(CR::Steal, mine->selfHandle, me->selfHandle, 1), "cannotDoThat"},
        {"plant another's item", rec(CR::Plant, theirs->selfHandle, mate->selfHandle, 1), "badItem"},
        {"a NaN point", nanMove, ""},
        {"sentry mode 3", badMode, ""},
    };
    std::vector<Entity*> all = {me, stranger, mate, box, mine, theirs, boxed, far};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> before;
        // The records are taken before the waiting move is queued and are still equal after it, so
        // they do not cover the queue. That is why the queue's size is checked separately.
        for (Entity* e : all) before.push_back(syncOf(*e));
        holdStart();
        CommandRecord waiting = order(CR::Move);
        waiting.point = Vec3(2.0f, 1.0f, 0.0f);
        me->enqueueMove(waiting);
        // A new capture for each record counts only the warnings of that record.
        WarningCapture warnings;
        me->executeCommand(c.record);
        if (*c.key) {
            EXPECT_EQ(said(), std::vector<std::string>{c.key});
        } else {
            EXPECT_TRUE(said().empty());
            EXPECT_EQ(warnings.count(), 1u);
        }
        EXPECT_EQ(me->orders.size(), 1u);
        for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(syncOf(*all[i]), before[i]) << i;
        // The waiting move is removed so that the next row starts from an empty queue.
        me->clearOrders(true);
    }

    // Through the executor, a computer-led actor's record is dropped.
    WarningCapture warnings;
    CommandRecord go = CR::make(CR::Move, stranger->selfHandle);
    go.point = Vec3(3.0f, 1.0f, 0.0f);
    stranger->executeCommand(go);
    EXPECT_TRUE(stranger->orders.empty());
    EXPECT_TRUE(stranger->path == nullptr);
    EXPECT_TRUE(warnings.saw("dropped"));
}

// ---------------------------------------------------------------------------
// Determinism: scripted orders for a squad, twice from one saved state

class OrdersDeterminismTest : public actor_damage::DamageTest {
protected:
    // Ten squad members in two rows, a few of them crouched.
    void buildSquad() {
        for (int32_t i = 0; i < 10; ++i) {
            // Five columns 2 apart and two rows 3 apart: member 7 stands at x 4, z 3. Members 0,
            // 3, 6 and 9 start crouched.
            Actor* a = fighter(1, float(i % 5) * 2.0f, float(i / 5) * 3.0f);
            a->selectedStance_ = i % 3 == 0 ? 1 : 0;
            squad.push_back(a->selfHandle);
        }
    }
    // The orders of a frame: every fifth frame each member gets a move, a
    // stance or a stop, chosen by the frame and its place in the squad.
    std::vector<CommandRecord> ordersOf(int32_t frame) {
        std::vector<CommandRecord> out;
        if (frame % 5 != 0) return out;
        for (size_t i = 0; i < squad.size(); ++i) {
            // The choice uses only the frame and the member's place, never a random draw, so both
            // runs give identical orders. In frame 10, member 3 gets (2 + 3) % 6 = 5, a stop.
            const int32_t pick = (frame / 5 + int32_t(i)) % 6;
            static constexpr uint16_t kinds[6] = {CommandRecord::Move,  CommandRecord::Move, CommandRecord::Crouch,
                                                  CommandRecord::Stand, CommandRecord::Move, CommandRecord::Stop};
            CommandRecord r = CommandRecord::make(kinds[pick], squad[i]);
            if (r.type == CommandRecord::Move) {
                const int32_t k = int32_t(i);
                // The remainders keep x within -5 to 5 and z within -4 to 4. Member 0 in frame 5
                // is sent to x 0 and z 15 % 9 - 4 = 2.
                r.point = Vec3(float((frame + k * 7) % 11) - 5.0f, 1.0f, float((frame * 3 + k) % 9) - 4.0f);
                r.setFlag(CommandRecord::runBit, (frame + int32_t(i)) % 4 == 0);
            }
            out.push_back(r);
        }
        return out;
    }
    // Every member's sync record at every tick.
    std::vector<std::string> run() {
        std::vector<std::string> ticks;
        for (int32_t frame = 0; frame < 200; ++frame) {
            // Seeding anew in each frame keeps the frames apart: a draw more or less in one does
            // not shift the numbers of the next.
            world.randomState.setSeed(uint32_t(1000 + frame));
            for (const CommandRecord& r : ordersOf(frame)) {
                EntityHandle who = r.actor;
                world.entityFromHandle(who)->executeCommand(r);
            }
            // Both clocks advance by the same step, 0.07 and 70 ms, after the orders and before
            // the thinks, so a delay drawn in this frame is measured against the new time.
            world.tickTime += 0.07f;
            world.gameMs += 70;
            std::string all;
            for (EntityHandle h : squad) {
                // Members are kept as handles and looked up each time, because loading the world
                // between the runs would leave stored pointers aimed at entities that are gone.
                Entity* e = world.entityFromHandle(h);
                e->think();
                all += syncOf(*e);
            }
            ticks.push_back(all);
        }
        return ticks;
    }
    std::vector<EntityHandle> squad;
};

TEST_F(OrdersDeterminismTest, TwoHundredFramesOfOrdersRunTwiceAlike) {
    buildSquad();
    String saved;
    ASSERT_TRUE(world.buildFile(saved, nullptr, false, nullptr));
    const float start = world.tickTime;
    // Both runs begin with a load, the first one too, so they start from the same restored state
    // and not one from the built squad and one from the file. The clocks are set back by hand
    // because run() moves them on.
    const auto fromSave = [&] {
        BIStream in(new StringFile(saved), Stream::Attach::adopt);
        EXPECT_TRUE(world.load(in, true, nullptr, false, nullptr));
        world.tickTime = start;
        world.gameMs = 0;
        return run();
    };
    const std::vector<std::string> first = fromSave();
    const std::vector<std::string> second = fromSave();
    ASSERT_EQ(first.size(), 200u);
    // Comparing tick by tick stops at the first tick that differs, which is where the two runs
    // began to part.
    for (size_t t = 0; t < first.size(); ++t) ASSERT_EQ(first[t], second[t]) << "tick " << t;
    // The orders did something: members moved away from where they stood.
    EXPECT_NE(first.front(), first.back());
}

}  // namespace
}  // namespace actor_command
