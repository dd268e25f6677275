// The brain on real actors: its link, demeanours, binding, think cycle,
// event reaction, target choice and stream.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "brain_test_kit.h"
#include "tests/model/entity/estream_test_util.h"
#include "tests/model/entity/usable/usable_kit.h"
#include "model/entity/ai/game-event.h"
#include "support/warning_capture.h"

namespace {

using brain_test::AIWorldTest;
using brain_test::Recorder;

// Fixture for the tests below: one raider at x = 0, its brain and its group's Controller. The
// kit's recorder behaviours stand in for the real ones and append "name start" or "name step" to
// calls(), so a test sees what ran without any behaviour acting.
class BrainTest : public AIWorldTest {
protected:
    // A raider whose brain is bound, with a second member far away.
    void SetUp() override {
        AIWorldTest::SetUp();
        body = member(raiders, 0.0f);
        brain = brainOf(body);
        // A fatal failure in SetUp makes gtest skip the test body, which is why the tests use
        // brain and leader without checking them again.
        ASSERT_NE(brain, nullptr);
        leader = controllerOf(raiders);
        ASSERT_NE(leader, nullptr);
    }
    // Finds a live demeanour by name and returns it by reference, so a test can set its level
    // directly. An unknown name fails the test but still returns the first entry, to have
    // something valid to refer to; the list must therefore not be empty, so call it only on a
    // bound brain.
    BaseAI::Demeanour& demeanour(const char* name) {
        for (auto& d : brain->demeanours)
            if (d->name == name) return *d;
        ADD_FAILURE() << name;
        return *brain->demeanours.front();
    }
    std::vector<std::string>& calls() { return Recorder::get().calls; }

public:
    // Public because the captureless lambdas in ThinkStopsEarly reach these through a BrainTest&,
    // which protected access would not allow from the class TEST_F derives.
    Actor* body = nullptr;
    BaseAI* brain = nullptr;
    Controller* leader = nullptr;
};

// Checks the link from both ends: each side holds the other's handle, and questions put to the
// actor (nature, demeanours, sleep) are answered from its brain.
TEST_F(BrainTest, ActorAndBrainLinkBothWays) {
    EXPECT_EQ(brain->getClassType().flags(), 6);
    EXPECT_EQ(std::string(brain->getClassType().name().c_str()), "BaseAI");
    EXPECT_EQ(brain->attached, body->selfHandle);
    EXPECT_EQ(body->attached, brain->selfHandle);
    EXPECT_EQ(brain->controllerHandle, leader->selfHandle);
    EXPECT_TRUE(body->isControlled());
    EXPECT_EQ(std::string(body->aiNature().c_str()), "Soldier");
    std::vector<DemeanourLevel> levels;
    body->listDemeanours(levels);
    ASSERT_EQ(levels.size(), 10u);
    EXPECT_EQ(std::string(levels[3].name.c_str()), "MoveWander");
    EXPECT_FLOAT_EQ(levels[3].level, 0.3f);
    brain->setSleeping(true);
    EXPECT_TRUE(body->isSleeping());
    // Leaving the group loses the Controller; destroying the actor the brain.
    world.players[raiders].removeMember(body->selfHandle);
    EXPECT_FALSE(body->isControlled());
    // The handle is copied first: destroying the actor takes the brain with it, and the pointer
    // could not be read afterwards.
    const EntityHandle mind = brain->selfHandle;
    body->destroy();
    EXPECT_FALSE(alive(mind));
}

// Raising adds amount x gain x the room left below 1, so it slows down as the level nears 1: 0.2 +
// 0.5 x 0.5 x 0.8 = 0.4.
TEST_F(BrainTest, RaiseAndLowerStayBetweenBaseAndOne) {
    BaseAI::Demeanour d;
    d.baseLevel = 0.2f;
    d.level = 0.2f;
    d.gain = 0.5f;
    EXPECT_FLOAT_EQ(d.raise(0.5f), 0.4f);

    struct Case {
        const char* what;
        int32_t priority;
        float base, level, v, expected;
    };
    // Works out to 0.04, the full drop at priority 5: 0.9 becomes 0.86. Priority 0 lets through a
    // fifth of it (0.008), priority 10 gives 1.4 times as much (0.056). The last two rows show the
    // clamps: 0.2 - 5 stops at the base 0.1, and 1.3 - 0.04 is still cut to 1.
    const float v7 = 7.0f * 0.04f / 7.0f;  // 7 s of relaxing at a 7 s refill period
    const Case cases[] = {
        {"priority 5", 5, 0.1f, 0.9f, v7, 0.86f},  {"priority 0", 0, 0.1f, 0.9f, v7, 0.892f},
        {"priority 10", 10, 0.1f, 0.9f, v7, 0.844f}, {"never below base", 5, 0.1f, 0.2f, 5.0f, 0.1f},
        {"never above 1", 5, 0.1f, 1.3f, v7, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        leader->setMoveTypePriority(c.priority);
        BaseAI::Demeanour m;
        m.name = "MoveWander";
        m.baseLevel = c.base;
        m.level = c.level;
        m.lower(c.v, leader->selfHandle, 1.0f);
        EXPECT_NEAR(m.level, c.expected, 1e-6f);
    }
    // Attack is held at 0.65 while the Controller sees combat starting (an
    // empty queue), and blend 0 still lands on a base above 0.5 first.
    leader->setMoveTypePriority(5);
    // 0.59 - 0.04 would be 0.55, and the hold lifts it to 0.65. In the second round a plain drop
    // from 0.9 by 0.1 would leave 0.8; ending at 0.65 shows that blend 0 went down to the base
    // 0.55 before the hold was applied.
    BaseAI::Demeanour attack;
    attack.name = "Attack";
    attack.baseLevel = 0.1f;
    attack.level = 0.59f;
    attack.lower(v7, leader->selfHandle, 1.0f);
    EXPECT_FLOAT_EQ(attack.level, 0.65f);
    attack.baseLevel = 0.55f;
    attack.level = 0.9f;
    attack.lower(0.1f, leader->selfHandle, 0.0f);
    EXPECT_FLOAT_EQ(attack.level, 0.65f);
}

// Follows one brain through several thinks, so each stage builds on the levels the one before left
// behind. The recorder's start and step arrays set what a behaviour answers; 0 means it has
// nothing to do.
TEST_F(BrainTest, RankingRunsTheBestAndKeepsTiesInOrder) {
    // From rest the highest base (MoveWander 0.3) is entered and raised.
    brain->runBestDemeanour();
    EXPECT_EQ(calls(), (std::vector<std::string>{"MoveWander start", "MoveWander step"}));
    // The raise by 0.3 at gain 0.5 with 0.7 of room gives 0.405. The highest desire checked next
    // is still 0.3, the level the ranking saw before that raise.
    EXPECT_FLOAT_EQ(demeanour("MoveWander").level, 0.3f + 0.3f * 0.5f * 0.7f);
    EXPECT_FLOAT_EQ(brain->highestDesire, 0.3f);
    // Equal levels: the one earlier in the ranking stays ahead; staying
    // best runs only the step.
    calls().clear();
    // Copies the raised level so the two tie exactly; MoveWander was best on the last think and so
    // stands first in the ranking.
    demeanour("MiscInvestigate").level = demeanour("MoveWander").level;
    brain->runBestDemeanour();
    EXPECT_EQ(calls(), (std::vector<std::string>{"MoveWander step"}));
    // A start answering 0 drops to the base on the same think; its step
    // still runs. A step answering 0 drops it too.
    Recorder::get().start[9] = 0.0f;
    // 0.9 puts it clearly ahead of MoveWander, so this think changes behaviour and has to call the
    // start. Its base is 0.2, where the level must end up.
    demeanour("MiscInvestigate").level = 0.9f;
    calls().clear();
    brain->runBestDemeanour();
    EXPECT_EQ(calls(), (std::vector<std::string>{"MiscInvestigate start", "MiscInvestigate step"}));
    EXPECT_FLOAT_EQ(demeanour("MiscInvestigate").level, 0.2f);
    Recorder::get().step[0] = 0.0f;
    demeanour("Attack").level = 0.95f;
    // Goal and path count are given non-zero values first, so the checks below prove that this
    // think cleared them.
    brain->goalPosition = Vec3(1.0f, 2.0f, 3.0f);
    brain->pathAttempts = 4;
    brain->runBestDemeanour();
    EXPECT_FLOAT_EQ(demeanour("Attack").level, 0.1f);
    EXPECT_EQ(brain->goalPosition, Vec3());
    EXPECT_EQ(brain->pathAttempts, 0);
}

// The demeanour may win the ranking, yet neither its start nor its step is called. The think
// instead drops the target, stops the walk and sets the level to 0.
TEST_F(BrainTest, LayingATrapIsNeverEntered) {
    demeanour("MiscLayTrap").level = 0.9f;
    brain->target = body->selfHandle;
    // The actor has to be under way beforehand, or the checks for no path and no moving animation
    // would pass without the brain doing anything.
    ASSERT_TRUE(body->moveTo(Vec3(5.0f, 1.0f, 0.0f), false, 0.0f, 1.0f, 0));
    ASSERT_TRUE(body->hasPath() || body->isMovingAnimation());
    brain->runBestDemeanour();
    EXPECT_TRUE(brain->target.isNull());
    EXPECT_FALSE(body->hasPath());
    EXPECT_FALSE(body->isMovingAnimation());
    EXPECT_FLOAT_EQ(demeanour("MiscLayTrap").level, 0.0f);
    EXPECT_TRUE(calls().empty());
}

// A failed binding returns false and warns, and it also replaces what SetUp had bound: the ten
// demeanours from there must be gone in each case.
TEST_F(BrainTest, BindingReportsWhatIsMissing) {
    WarningCapture warnings;
    struct Case {
        const char* what;
        const char* nature;
        const char* demeanours;  // null: the kit's list
        const char* said;
        // How many demeanours are left after the failure. A wrong number of names is refused
        // before the first is built, giving 0; an unknown name stops the loop where it stands, so
        // with Sulk in third place Attack and MoveFlee remain, in the list and in the ranking
        // alike.
        size_t built;
    };
    const Case cases[] = {
        {"missing nature", "Hermit", nullptr, "BaseAI: : Failed to find nature: Hermit, in AI Table", 0},
        {"nine names", "Soldier", "{Attack MoveFlee MoveCover MoveWander MiscAssistHeal MiscEatCorpse MiscLayTrap "
                                  "MiscDisarmTrap MiscTriggerAlarm}",
         "Only 9 of 10 listed in AI Table", 0},
        {"eleven names", "Soldier", "{Attack MoveFlee MoveCover MoveWander MiscAssistHeal MiscEatCorpse "
                                    "MiscLayTrap MiscDisarmTrap MiscTriggerAlarm MiscInvestigate Sulk}",
         "Only 11 of 10 listed in AI Table", 0},
        {"unknown name", "Soldier", "{Attack MoveFlee Sulk MoveWander MiscAssistHeal MiscEatCorpse MiscLayTrap "
                                    "MiscDisarmTrap MiscTriggerAlarm MiscInvestigate}",
         "Could not find demeanour function to handle: Sulk", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied first so that front() below is the braces token of this case and not a name left
        // from the table.
        if (c.demeanours) gameData.demeanours.clear();
        if (c.demeanours) Dictionary::tokenize(String(c.demeanours), gameData.demeanours);
        if (!c.demeanours) brain_test::AITableGuard::apply(brain_test::aiTable);
        if (c.demeanours) {
            // tokenize keeps the braces' contents as one token: split it.
            std::vector<String> inner;
            // Split into a separate vector, since the source string lives inside
            // gameData.demeanours and must not change while it is being read.
            Dictionary::tokenize(gameData.demeanours.front(), inner);
            gameData.demeanours = inner;
        }
        // Cleared for each case, so a message from an earlier one cannot satisfy the check.
        warnings.clear();
        brain->nature = c.nature;
        EXPECT_FALSE(brain->bindNature());
        EXPECT_TRUE(warnings.saw(c.said)) << warnings.text();
        EXPECT_EQ(brain->demeanours.size(), c.built);
        EXPECT_EQ(brain->ranking.size(), c.built);
    }
}

// postLoad can be repeated: it rebuilds the demeanours instead of adding ten more, and turns the
// tactic's name into its index.
TEST_F(BrainTest, NatureAndTacticFromTheTable) {
    // Binding twice leaves ten; RepairBot heals from rest.
    brain->nature = "RepairBot";
    brain->postLoad();
    brain->postLoad();
    ASSERT_EQ(brain->demeanours.size(), 10u);
    EXPECT_FLOAT_EQ(demeanour("MiscAssistHeal").baseLevel, 1.0f);
    EXPECT_FLOAT_EQ(demeanour("MiscAssistHeal").gain, 0.5f);
    brain->tacticName = "Retreat";
    brain->postLoad();
    EXPECT_EQ(brain->tactic, 2);
    // No such tactic exists in the table, so the index keeps the 2 it got from Retreat.
    brain->tacticName = "Charge";
    brain->postLoad();
    EXPECT_EQ(brain->tactic, 2);
}

// behaviourTable() hands out one table by reference, shared by all brains, so the test swaps in a
// stripped copy and must put the saved one back.
TEST_F(BrainTest, UnbuiltBehavioursAreReportedNotStoodIn) {
    // Without the recorders the first row left empty stops the binding.
    BaseAI::BehaviourTable saved = BaseAI::behaviourTable();
    BaseAI::BehaviourTable bare = saved;
    // Rows 6 and 7 keep their functions. Attack is the first name looked up and its row is now
    // empty, so binding stops there with nothing built.
    for (int i = 0; i < BaseAI::behaviourCount; ++i)
        if (i != 6 && i != 7) bare[size_t(i)].start = bare[size_t(i)].step = nullptr;
    BaseAI::behaviourTable() = bare;
    WarningCapture warnings;
    EXPECT_FALSE(brain->bindNature());
    EXPECT_TRUE(warnings.saw("Could not find demeanour function to handle: Attack"));
    EXPECT_TRUE(brain->demeanours.empty());
    // Must be reached whatever happened above, or later tests would run with the empty rows. That
    // is why the checks before it are EXPECT and not ASSERT, which would return early.
    BaseAI::behaviourTable() = saved;
}

// At a desire of 0.5 or less the rate varies between 1.5 and 2.5 s, so it is sampled over twenty
// thinks; just above 0.5 it is a fixed 0.5 s.
TEST_F(BrainTest, ThinkRateFollowsTheHighestDesire) {
    for (int i = 0; i < 20; ++i) {
        // Set again on each pass because a think that runs the ranking writes a new highest
        // desire.
        brain->highestDesire = 0.5f;
        brain->think();
        EXPECT_GE(brain->thinkRate, 1.5f);
        EXPECT_LT(brain->thinkRate, 2.5f);
    }
    brain->highestDesire = 0.51f;
    leader->setMoveTypePriority(6);
    brain->think();
    EXPECT_FLOAT_EQ(brain->thinkRate, 0.5f);
    EXPECT_FLOAT_EQ(brain->nextEngineThink, world.tickTime + 0.5f);
}

// Each early stop leaves the behaviours alone.
TEST_F(BrainTest, ThinkStopsEarly) {
    leader->setMoveTypePriority(6);
    struct Case {
        const char* what;
        void (*set)(BrainTest&);
    };
    // The setters capture nothing, so they convert to plain function pointers and get the fixture
    // as an argument. The sleeping case has to stay last: the loop does not undo it, and the
    // checks after the loop start from a brain that is still asleep.
    const Case cases[] = {
        {"debug switch", [](BrainTest&) { BaseAI::debugDisabled = true; }},
        {"no Controller", [](BrainTest& t) { t.brain->controllerHandle.clear(); }},
        {"off the map", [](BrainTest& t) { t.body->deactivate(); }},
        {"blocking animation", [](BrainTest& t) { t.body->currentAction = "Attack"; }},
        {"gun turret", [](BrainTest& t) { t.body->itemType = "GunTurret01"; }},
        {"sleeping and calm", [](BrainTest& t) { t.brain->sleeping = 1; }},  // stays asleep
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Below the waking threshold of 0.5, so the sleeping case stays asleep.
        brain->highestDesire = 0.4f;
        c.set(*this);
        calls().clear();
        brain->think();
        EXPECT_TRUE(calls().empty());
        // Undoes whichever setter ran, so each case stops for its own reason only. debugDisabled
        // is static and would otherwise outlive this test.
        BaseAI::debugDisabled = false;
        brain->controllerHandle = leader->selfHandle;
        body->reactivate();
        body->currentAction = "";
        body->itemType = "Human";
    }
    EXPECT_TRUE(brain->sleeping);
    // A sleeping brain wakes only above 0.5, and does not act on that think.
    brain->highestDesire = 0.6f;
    calls().clear();
    brain->think();
    EXPECT_FALSE(brain->sleeping);
    EXPECT_TRUE(calls().empty());
    brain->think();
    EXPECT_FALSE(calls().empty());
}

// The raider is second in the turn order and the other one holds the turn, so the think must
// return before it touches any of its own timing.
TEST_F(BrainTest, NotItsTurnNothingHappens) {
    Actor* other = member(raiders, 4.0f);
    leader->setMoveTypePriority(6);
    world.realTime = 0;
    world.combatants = {other->selfHandle, body->selfHandle};
    world.turnIndex = 0;
    world.startTurn(other->selfHandle);
    // Already overdue. With no hostile about, a scan would push this to ten seconds ahead, so
    // finding -1 afterwards proves that none ran.
    brain->retargetTime = -1.0f;
    const float lastThink = brain->lastThink;
    brain->think();
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(brain->retargetTime, -1.0f);  // no scan either
    EXPECT_EQ(brain->lastThink, lastThink);
    EXPECT_EQ(world.currentTurnEntity(), other->selfHandle);
}

// Without this a dead actor would keep the turn and the fight would stand still: the think itself
// has to pass the turn on and remove the brain.
TEST_F(BrainTest, DeadActorTakesItsBrainAndEndsItsTurn) {
    Actor* other = member(raiders, 4.0f);
    world.realTime = 0;
    world.combatants = {body->selfHandle, other->selfHandle};
    world.turnIndex = 0;
    world.startTurn(body->selfHandle);
    const EntityHandle mind = brain->selfHandle;
    // Set directly instead of calling kill(), so the brain's own think is what discovers the
    // death.
    body->status_.hitPoints = 0;
    brain->think();
    // Carries out the queued deletions; only then can the handle be tested for being dead.
    world.flushDeletes();
    EXPECT_FALSE(alive(mind));
    EXPECT_EQ(world.currentTurnEntity(), other->selfHandle);
}

// Four ways a think in turns can go, each from a fresh turn for the body: too few points, nothing
// spent while idle, nothing spent while busy, and walking. The other raider is there to receive
// the turn when it ends.
TEST_F(BrainTest, TurnBasedTurnEnds) {
    Actor* other = member(raiders, 4.0f);
    leader->setMoveTypePriority(6);
    // Rebuilds the turn order and gives the body the turn again, since most of the stages end by
    // handing it to the other raider. Points are set after this call, not before.
    const auto startTurns = [&] {
        world.realTime = 0;
        world.combatants = {body->selfHandle, other->selfHandle};
        world.turnIndex = 0;
        world.startTurn(body->selfHandle);
        brain->retargetTime = 1e9f;
    };
    // Fewer than one point ends the turn.
    startTurns();
    body->status_.actionPoints = 0.5f;
    brain->think();
    EXPECT_EQ(world.currentTurnEntity(), other->selfHandle);
    // Unchanged points end it at once when the brain was not busy.
    startTurns();
    body->status_.actionPoints = 5.0f;
    // The think compares the current points with this value; equal means that nothing was spent
    // since the last think.
    brain->lastActionPoints = 5.0f;
    brain->busy = 0;
    brain->think();
    EXPECT_EQ(world.currentTurnEntity(), other->selfHandle);
    // Busy: the eleventh unchanged think ends it; an idle actor thinks again
    // on the next tick.
    startTurns();
    brain->busy = 1;
    // Counts busy thinks without spending. Starting from 0, ten are tolerated and the eleventh
    // gives up the turn, so an actor stuck in a busy state cannot hold up the fight.
    brain->idleThinks = 0;
    for (int i = 1; i <= 10; ++i) {
        // Busy is set before each think, because an unchanged think that is not busy would end the
        // turn at once, as in the stage above.
        brain->busy = 1;
        brain->lastActionPoints = 5.0f;
        brain->think();
        ASSERT_EQ(world.currentTurnEntity(), body->selfHandle) << i;
        EXPECT_FLOAT_EQ(brain->nextEngineThink, world.tickTime);
    }
    brain->busy = 1;
    brain->think();
    EXPECT_EQ(world.currentTurnEntity(), other->selfHandle);
    // A walking actor keeps its brain busy: it thinks again 0.33 s later.
    startTurns();
    // Differs from the 5 points of the thinks before, so this think does not count as one without
    // spending.
    body->status_.actionPoints = 6.0f;
    body->currentAction = "Walk";
    brain->think();
    EXPECT_TRUE(brain->busy);
    EXPECT_TRUE(brain->engaged);
    EXPECT_FLOAT_EQ(brain->nextEngineThink, world.tickTime + 0.33f);
}

// In turns a brain thinks only on its own turn: without a target it looks
// round at once, whenever its next scan was due, and takes the enemy in
// sight as its target; in real time it waits for the scan.
TEST_F(BrainTest, InTurnsABrainWithoutATargetLooksRoundOnItsTurn) {
    Actor* enemy = member(human, 8.0f);
    leader->setMoveTypePriority(6);
    for (const uint8_t realTime : {uint8_t(1), uint8_t(0)}) {
        SCOPED_TRACE(realTime ? "real time" : "turns");
        world.realTime = realTime;
        world.combatants = {body->selfHandle, enemy->selfHandle};
        world.turnIndex = 0;
        if (!realTime) world.startTurn(body->selfHandle);
        // Cleared on each pass, so the result belongs to this mode alone.
        brain->target.clear();
        // The next scan lies a million seconds ahead, so in real time the target must stay empty.
        // A target found in turns can only come from the extra look round.
        brain->retargetTime = world.tickTime + 1e6f;
        brain->busy = 1;
        brain->think();
        EXPECT_EQ(brain->target == enemy->selfHandle, realTime == 0);
    }
}

// An event moves several things at once: demeanour levels by their weights, the highest desire,
// the time of the next think and the engaged flag.
TEST_F(BrainTest, EventsRaiseLevelsAndBringTheThinkForward) {
    Actor* enemy = member(human, 12.0f);
    brain->nextEngineThink = world.tickTime + 2.0f;
    brain->engaged = 1;
    const GameEvent hit("tookDamage", body->selfHandle, enemy->selfHandle, enemy->position, 1.0f);
    brain->onAIEvent(hit);
    // Attack 0.1 + 1.0 x 0.5 x 0.9 = 0.55 is the peak.
    EXPECT_FLOAT_EQ(demeanour("Attack").level, 0.55f);
    EXPECT_FLOAT_EQ(brain->highestDesire, 0.55f);
    // The wait still left shrinks by the share of the peak: 2 s x (1 - 0.55) = 0.9 s. The stronger
    // the reaction, the sooner the brain thinks.
    EXPECT_FLOAT_EQ(brain->nextEngineThink, world.tickTime + 2.0f * (1.0f - 0.55f));
    EXPECT_FALSE(brain->engaged);  // hit from more than 8 units away
    // Seen enemies are noticed (with probability 0.8 per reacting demeanour).
    EXPECT_LE(brain->visibleEntities.size(), 3u);

    // No positive weight: Highest Desire 0; an unknown name warns and moves nothing.
    WarningCapture warnings;
    const GameEvent quiet("quiet", body->selfHandle, EntityHandle(), Vec3(), 1.0f);
    brain->onAIEvent(quiet);
    EXPECT_FLOAT_EQ(brain->highestDesire, 0.0f);
    std::vector<DemeanourLevel> before;
    brain->listDemeanours(before);
    // The warning comes from constructing the event, not from handing it to the brain, so the
    // capture has to exist before this line.
    const GameEvent odd("seeUfo", body->selfHandle, EntityHandle(), Vec3(), 1.0f);
    EXPECT_TRUE(warnings.saw("Unknown event created: seeUfo"));
    brain->onAIEvent(odd);
    std::vector<DemeanourLevel> after;
    brain->listDemeanours(after);
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].level, before[i].level);
}

// Ratings are compared with EXPECT_EQ, so they are pinned to the last bit; regrouping the float
// arithmetic in the rating can fail this test even when the result looks the same.
TEST_F(BrainTest, TargetRatings) {
    Actor* enemy = member(human, 15.0f);
    Actor* friendly = member(raiders, 5.0f);
    Actor* neutral = member(locals, 6.0f);
    // Not remembered: the Controller's weight answer is 0.1.
    EXPECT_FLOAT_EQ(leader->memberRating(enemy->selfHandle), 0.1f);
    EXPECT_EQ(brain->rateTarget(enemy->selfHandle), 0.8333334f);
    // Being remembered lifts the rating of the same enemy at the same distance by 0.3, from 0.833
    // to 1.133. Members of the own group and neutrals rate 0 and so are no targets.
    leader->rememberTarget(enemy->selfHandle, 10);
    EXPECT_EQ(brain->rateTarget(enemy->selfHandle), 1.1333333f);
    EXPECT_EQ(brain->rateTarget(friendly->selfHandle), 0.0f);
    EXPECT_EQ(brain->rateTarget(neutral->selfHandle), 0.0f);
    brain->considerTarget(enemy->selfHandle);
    EXPECT_EQ(brain->target, enemy->selfHandle);
    EXPECT_EQ(brain->targetRating, 1.1333333f);
    // Unseen behind a wall: a quarter.
    wall(MapBox{20, 0, -20, 24, 60, 20});
    // The earlier rating may have stored a clear line of sight to this enemy; a fresh cache makes
    // the new wall count.
    world.sightCache = SightCache();
    // Zeroed so that the check reads the newly found rating, 1.1333 / 4 = 0.2833, and not the
    // higher one left from before the wall.
    brain->targetRating = 0.0f;
    brain->considerTarget(enemy->selfHandle);
    EXPECT_EQ(brain->targetRating, 0.28333333f);
}

// Both enemies stand 10 units away on opposite sides and so rate the same. Swapping the list swaps
// the choice, which shows that the list order decides and not the position or the order of
// creation.
TEST_F(BrainTest, EqualRatingsKeepTheEarlierCandidate) {
    Actor* a = member(human, 0.0f, 10.0f);
    Actor* b = member(human, 0.0f, -10.0f);
    brain->visibleEntities = {a->selfHandle, b->selfHandle};
    EXPECT_TRUE(brain->selectTarget());
    EXPECT_EQ(brain->target, a->selfHandle);
    brain->visibleEntities = {b->selfHandle, a->selfHandle};
    // Without this the earlier choice would still be the current target and could influence the
    // second one.
    brain->target.clear();
    EXPECT_TRUE(brain->selectTarget());
    EXPECT_EQ(brain->target, b->selfHandle);
}

TEST_F(BrainTest, EngagedBrainThatLosesTheDrawDropsItsTarget) {
    Actor* enemy = member(human, 10.0f);
    // Combat is not starting: a hostile event long ago.
    GameEvent old("tookDamage", body->selfHandle, enemy->selfHandle, Vec3(), 1.0f);
    // A minute in the past on the millisecond clock, so the Controller no longer counts it as
    // combat starting; the assertion below confirms that before the draws begin.
    old.time = world.gameMs - 60000;
    leader->eventQueue.push_back(old);
    ASSERT_FALSE(leader->isCombatStarting());
    brain->engaged = 1;
    int kept = 0, dropped = 0;
    for (int i = 0; i < 40; ++i) {
        brain->visibleEntities = {enemy->selfHandle};
        brain->target = enemy->selfHandle;
        // A copy of the generator foretells the draw without advancing the real one. This holds
        // only while the first number selectTarget takes is this one, with the same limit of 0.5;
        // an extra draw placed before it breaks the prediction.
        Random copy = world.randomState;
        const bool wins = copy.uniform(0.0f, 1.0f) < 0.5f;
        EXPECT_EQ(brain->selectTarget(), wins);
        EXPECT_EQ(brain->target.isNull(), !wins);
        (wins ? kept : dropped)++;
    }
    // Both outcomes must have come up in the forty rounds, or half of the rule would have gone
    // untested.
    EXPECT_GT(kept, 0);
    EXPECT_GT(dropped, 0);
}

class ScanTest : public BrainTest {
protected:
    // The "seeTarget" and "seeCorpse" events the Controller queued.
    size_t queued(const char* name) {
        size_t n = 0;
        // The comparison yields 0 or 1, so the sum is the number of matching events.
        for (const GameEvent& e : leader->eventQueue) n += e.name == name;
        return n;
    }
};

// Counts the reports over four scans of one enemy: a calm brain reports it once and stays silent
// the second time, then the two aroused scans add one each, 3 in all.
TEST_F(ScanTest, CalmBrainsReportNewTargetsArousedOnesEveryScan) {
    Actor* enemy = member(human, 8.0f);
    brain->highestDesire = 0.4f;
    brain->scanTargets();
    // The scan lists the enemy; the brain's own reaction to its report may
    // list it again.
    ASSERT_FALSE(brain->visibleEntities.empty());
    for (EntityHandle h : brain->visibleEntities) EXPECT_EQ(h, enemy->selfHandle);
    EXPECT_EQ(queued("seeTarget"), 1u);
    EXPECT_EQ(brain->target, enemy->selfHandle);
    // Set before each scan because the brain reacts to its own report, and that can move the
    // highest desire across the limit between calm and aroused.
    brain->highestDesire = 0.4f;
    brain->scanTargets();
    EXPECT_EQ(queued("seeTarget"), 1u);
    brain->highestDesire = 0.7f;
    brain->scanTargets();
    brain->highestDesire = 0.7f;
    brain->scanTargets();
    EXPECT_EQ(queued("seeTarget"), 3u);
}

// The same enemy in the open is missed at 4 units and noticed at 2, so only the sleeper's short
// range can make the difference.
TEST_F(ScanTest, SleepersSeeOnlyAroundThemselves) {
    Actor* enemy = member(human, 4.0f);
    brain->sleeping = 1;
    brain->highestDesire = 0.4f;
    brain->scanTargets();
    EXPECT_TRUE(brain->visibleEntities.empty());
    enemy->position = Vec3(2.0f, 1.0f, 0.0f);
    // Needed after writing the position directly, so that the map bounds follow the actor to its
    // new place.
    enemy->updateMapBounds();
    brain->scanTargets();
    ASSERT_FALSE(brain->visibleEntities.empty());
    EXPECT_EQ(brain->visibleEntities.front(), enemy->selfHandle);
}

// The farther the nearest hostile, the longer until the next scan: 3 s beyond 70.71 units (about
// 5000 squared), 10 s beyond 100 or with nobody there. A due of 0 stands for a time the scan
// leaves alone, seen as the -1 set before it.
TEST_F(ScanTest, NextScanWaitsWhileHostilesAreFar) {
    struct Case {
        const char* what;
        float x;  // the enemy's place; NaN: no enemy at all
        float due;
    };
    const Case cases[] = {{"near", 20.0f, 0.0f},
                          {"beyond 70.71", 80.0f, 3.0f},
                          {"beyond 100", 110.0f, 10.0f},
                          {"none", std::numeric_limits<float>::quiet_NaN(), 10.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Actor* enemy = std::isnan(c.x) ? nullptr : member(human, c.x);
        brain->retargetTime = -1.0f;
        brain->scanTargets();
        EXPECT_FLOAT_EQ(brain->retargetTime, c.due == 0.0f ? -1.0f : world.tickTime + c.due);
        if (enemy) {
            // Removed from the group and deleted at once, so that the next case measures the
            // distance to its own enemy only.
            world.players[human].removeMember(enemy->selfHandle);
            enemy->destroy();
            world.flushDeletes();
        }
    }
}

TEST_F(ScanTest, CalmBrainsReportOwnTeamCorpsesEveryScan) {
    Actor* dead = member(raiders, 3.0f);
    // The corpse stays a member of the raiders; zero hit points alone make it count as dead for
    // the scan.
    dead->status_.hitPoints = 0;
    brain->highestDesire = 0.4f;
    brain->scanTargets();
    // The Controller queues one "seeCorpse" per corpse.
    EXPECT_EQ(queued("seeCorpse"), 1u);
    // An aroused brain does not look for corpses; a calm one reports again
    // (the Controller refuses the repeat).
    brain->highestDesire = 0.7f;
    brain->scanTargets();
    EXPECT_EQ(queued("seeCorpse"), 1u);
}

// Keys that hold their default are not written, so the fields are given other values first to make
// them appear in the record.
TEST_F(BrainTest, StreamRoundTripKeepsTheKeysInOrder) {
    Actor* a = member(human, 3.0f);
    Actor* b = member(human, 4.0f);
    // The same enemy is listed twice on purpose: the list must come back with its order and its
    // duplicate, as three links.
    brain->visibleEntities = {a->selfHandle, b->selfHandle, a->selfHandle};
    brain->nature = "Coward";
    brain->tacticName = "Flank";
    brain->useCover = 0;
    brain->useSneak = 1;
    brain->sleeping = 1;
    brain->itemTag = "gold";
    brain->target = b->selfHandle;
    brain->targetRating = 0.75f;
    brain->thinkRate = 2.0f;
    brain->highestDesire = 0.25f;
    brain->pathAttempts = 3;
    brain->lastThink = 50.0f;
    const std::string bytes = usable_test::recordOf(*brain, false);
    std::vector<std::string> names;
    for (const auto& k : estream_test::parse(bytes)) names.push_back(k.name);
    // The keys in order ("Player Index" holds its default and is not
    // written), then the state blob.
    const std::vector<std::string> expected{"Item Type", "nextEngineThink", "Attached",  "Nature",
                                            "Tactic",       "Use Cover",       "Use Sneak", "Sleeping",
                                            "Item Tag",     "Current Target",  "Target Rating",
                                            "Controller",   "Think Rate",      "Highest Desire",
                                            "Path Attempts", "Last Think",     "VisListSz", "Link_0",
                                            "Link_1",       "Link_2", "esbin"};
    EXPECT_EQ(names, expected);

    BaseAI* copy = BaseAI::create();
    ASSERT_TRUE(usable_test::readRecord(*copy, bytes, false));
    EXPECT_EQ(copy->visibleEntities, brain->visibleEntities);
    EXPECT_EQ(std::string(copy->nature.c_str()), "Coward");
    EXPECT_EQ(std::string(copy->tacticName.c_str()), "Flank");
    EXPECT_EQ(copy->useCover, 0);
    EXPECT_EQ(copy->useSneak, 1);
    EXPECT_EQ(copy->sleeping, 1);
    EXPECT_EQ(std::string(copy->itemTag.c_str()), "gold");
    EXPECT_EQ(copy->target, b->selfHandle);
    EXPECT_EQ(copy->controllerHandle, leader->selfHandle);
    EXPECT_EQ(copy->attached, body->selfHandle);
    EXPECT_EQ(copy->targetRating, 0.75f);
    EXPECT_EQ(copy->thinkRate, 2.0f);
    EXPECT_EQ(copy->highestDesire, 0.25f);
    EXPECT_EQ(copy->pathAttempts, 3);
    EXPECT_EQ(copy->lastThink, 50.0f);
    // The retarget time has no key in the record; reading draws a new one from 0 up to 2 s, so
    // only the range can be checked.
    EXPECT_GE(copy->retargetTime, 0.0f);
    EXPECT_LT(copy->retargetTime, 2.0f);
    copy->destroy();
}

TEST_F(BrainTest, ReadingIsBoundedByWhatIsThere) {
    using estream_test::key;
    using estream_test::le32;
    // A link as the stream stores it: index, then stamp, two bytes each with the low byte first.
    const std::string handle = std::string{char(body->selfHandle.index), char(body->selfHandle.index >> 8),
                                           char(body->selfHandle.stamp), char(body->selfHandle.stamp >> 8)};
    // A record with impossible values: the count claims 2147483647 entries while two links follow.
    // Reading must stop at the first missing link instead of trusting the count, which leaves 2
    // entries. The NaN and the infinity are not taken over; the fields end up at 1.5 and 0.5.
    const std::string bytes = estream_test::record({
        key("Think Rate", KindFloat, estream_test::f32(std::numeric_limits<float>::quiet_NaN())),
        key("Highest Desire", KindFloat, estream_test::f32(std::numeric_limits<float>::infinity())),
        key("VisListSz", KindInt, le32(0x7FFFFFFFu)),
        key("Link_0", KindLink, handle),
        key("Link_1", KindLink, handle),
    });
    BaseAI* copy = BaseAI::create();
    ASSERT_TRUE(usable_test::readRecord(*copy, bytes, false));
    EXPECT_EQ(copy->thinkRate, 1.5f);
    EXPECT_EQ(copy->highestDesire, 0.5f);
    EXPECT_EQ(copy->visibleEntities.size(), 2u);
    // A negative count reads nothing.
    const std::string negative = estream_test::record({key("VisListSz", KindInt, le32(uint32_t(-5))),
                                                       key("Link_0", KindLink, handle)});
    BaseAI* other = BaseAI::create();
    ASSERT_TRUE(usable_test::readRecord(*other, negative, false));
    EXPECT_TRUE(other->visibleEntities.empty());
    copy->destroy();
    other->destroy();
}

// Saving draws nothing: "save, then go on" equals "go on".
TEST_F(BrainTest, SavingLeavesTheGeneratorAlone) {
    // The seed changes with each draw, so comparing it before and after shows whether a save used
    // up random numbers. If it did, a game would run differently just for having been saved.
    const uint32_t seed = world.randomState.seed();
    (void)usable_test::recordOf(*brain, false);
    EXPECT_EQ(world.randomState.seed(), seed);
    const std::string bytes = usable_test::recordOf(*brain, false);
    BaseAI* copy = BaseAI::create();
    ASSERT_TRUE(usable_test::readRecord(*copy, bytes, false));
    EXPECT_NE(world.randomState.seed(), seed);  // reading draws the retarget time
    copy->destroy();
}

}  // namespace
