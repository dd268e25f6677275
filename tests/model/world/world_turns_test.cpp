// Turn-based combat: who fights, in which order, how turns and rounds pass,
// what the clock does meanwhile, and when combat may end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/model/world/world_test_kit.h"
#include "model/entity/ai/base_ai.h"
#include "model/text/language.h"
#include "morvane/sound/sound_manager.h"
#include "support/warning_capture.h"

using namespace world_test;

namespace {

// An actor that writes down the turn calls it gets.
class Fighter : public TestActor {
public:
    void refillActionPoints(bool fill) override { calls.push_back(fill ? "fill" : "empty"); }
    void stopMoving(bool end) override { calls.push_back(end ? "stop end" : "stop"); }
    void clearOrders(bool reset) override { calls.push_back(reset ? "clear reset" : "clear"); }
    bool isControlled() override { return led; }
    bool isTurret() override { return turret; }
    float actionPoints() override { return points; }
    bool gainExperience(int32_t amount) override {
        gains.push_back(amount);
        return false;
    }
    bool led = false;
    bool turret = false;
    float points = 8.0f;
    std::vector<int32_t> gains;
    std::vector<std::string> calls;
};

// A brain: whether its fight is over and whether the view should follow.
class TurnBrain : public TestEntity {
public:
    bool isAI() override { return true; }
    bool combatOver() override { return over; }
    bool wantsTurn() override { return centre; }
    bool over = true;
    bool centre = false;
};

// Notes which player each sound and view call names (-1: none).
class TurnHandler : public RecordingHandler {
public:
    void playSound(Player* p, const String& sound) override {
        sounds.push_back(std::to_string(index(p)) + " " + sound.c_str());
    }
    void centreViewAlways(Player* p, const Vec3* at) override {
        views.push_back(std::to_string(index(p)) + " " + std::to_string(int(at->x)));
    }
    static int index(Player* p) {
        if (!p) return -1;
        for (size_t i = 0; i < theWorld->players.size(); ++i)
            if (&theWorld->players[i] == p) return int(i);
        return -2;
    }
    std::vector<std::string> sounds, views;
};

class Turns : public WorldTest {
protected:
    Turns() {
        options.game.turnBased = 1;
        world.handler = &handler;
        SoundManager::playObserver = [this](int32_t key, const String& name, bool loop, int32_t type) {
            played.push_back(std::to_string(key) + " " + name.c_str() + " " + std::to_string(loop) + " " +
                             std::to_string(type));
        };
    }
    ~Turns() override {
        SoundManager::playObserver = nullptr;
        world.handler = nullptr;
    }

    // A living actor placed on the map, with a brain linked to it.
    Fighter* fighter(const char* name, int32_t perception, int32_t playerIndex = 1) {
        Fighter* f = make<Fighter>(name);
        f->setPerception(perception);
        f->playerIndex = playerIndex;
        place(*f, Vec3(float(world.entityTable.size()), 0.0f, 0.0f));
        TurnBrain* b = make<TurnBrain>("brain");
        f->setLinkedHandle(b->selfHandle);
        b->setLinkedHandle(f->selfHandle);
        return f;
    }
    static TurnBrain* brainOf(Fighter* f) {
        EntityHandle h = f->attached;
        return static_cast<TurnBrain*>(h.getEntity());
    }
    std::vector<std::string> order() {
        std::vector<std::string> names;
        for (EntityHandle h : world.combatants) names.push_back(h.getEntity()->displayName.c_str());
        return names;
    }
    std::string current() {
        EntityHandle h = world.currentTurnEntity();
        return h.index ? h.getEntity()->displayName.c_str() : "";
    }
    // n ticks, one per frame.
    void runTicks(int32_t n) {
        client.singleStep = 1;
        for (int32_t i = 0; i < n; ++i) world.frame(world.lastRealMs, &client, nullptr);
        client.singleStep = 0;
    }

    TurnHandler handler;
    ScriptedClient client;
    std::vector<std::string> played;
};

TEST_F(Turns, CombatantsInPerceptionOrder) {
    struct Case {
        std::vector<int32_t> perception;  // named a, b, c ... in slot order
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {{8, 5, 6}, {"b", "c", "a"}},
        {{5, 5, 5}, {"a", "b", "c"}},
        {{7, 3, 7, 3}, {"b", "d", "a", "c"}},
        {{4}, {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order.front());
        // A fresh World each time, so that slots follow the order of making.
        WorldKit fresh;
        World& w = *fresh.world;
        options.game.turnBased = 1;
        std::vector<Fighter*> fs;
        for (size_t i = 0; i < c.perception.size(); ++i) {
            const std::string name(1, char('a' + i));
            Fighter* f = make<Fighter>(name.c_str());
            f->setPerception(c.perception[i]);
            place(*f, Vec3(float(i), 0.0f, 0.0f));
            fs.push_back(f);
        }
        w.startCombat();
        EXPECT_EQ(w.realTime, 0);
        std::vector<std::string> names;
        for (EntityHandle h : w.combatants) names.push_back(h.getEntity()->displayName.c_str());
        EXPECT_EQ(names, c.order);
        EXPECT_EQ(w.turnIndex, 0);
        for (Fighter* f : fs) {
            const bool first = f->displayName.c_str() == c.order.front();
            EXPECT_EQ(f->turnFlag, first ? 1 : 0);
            std::vector<std::string> calls = {"empty", "stop end"};
            if (first) calls.push_back("fill");
            EXPECT_EQ(f->calls, calls);
        }
    }
}

TEST_F(Turns, OnlyLivingPlacedActorsFight) {
    Fighter* a = fighter("a", 5);
    Fighter* dead = fighter("dead", 1);
    dead->alive = false;
    Fighter* off = fighter("off", 2);
    world.map.removeEntity(off);
    TestEntity* thing = make<TestEntity>("thing");
    place(*thing, Vec3(1.0f, 0.0f, 0.0f));
    world.startCombat();
    EXPECT_EQ(order(), std::vector<std::string>{"a"});
    EXPECT_TRUE(dead->calls.empty());
    EXPECT_TRUE(off->calls.empty());
    EXPECT_EQ(played, std::vector<std::string>{"0 sound/combatStart.wav 0 0"});
    // Already in turns: a second start changes nothing.
    a->calls.clear();
    world.startCombat();
    EXPECT_TRUE(a->calls.empty());
    EXPECT_EQ(played.size(), 1u);
}

TEST_F(Turns, StaysInRealTime) {
    // Without a living placed actor.
    Fighter* dead = fighter("dead", 1);
    dead->alive = false;
    world.startCombat();
    EXPECT_EQ(world.realTime, 1);
    EXPECT_TRUE(world.combatants.empty());
    EXPECT_TRUE(played.empty());
    EXPECT_EQ(world.currentTurnEntity(), EntityHandle());

    // With the option off.
    fighter("a", 5);
    options.game.turnBased = 0;
    world.startCombat();
    EXPECT_EQ(world.realTime, 1);
    EXPECT_TRUE(world.tryEndCombat());
    EXPECT_TRUE(played.empty());
    // nextTurn does nothing in real time.
    world.nextTurn();
    EXPECT_TRUE(handler.sounds.empty());
}

TEST_F(Turns, TurnsPassAndRoundsAddSevenSeconds) {
    Fighter* a = fighter("a", 1, 1);
    Fighter* b = fighter("b", 2, 0);
    Fighter* c = fighter("c", 3, 7);  // no such player
    Fighter* d = fighter("d", 4, 1);
    world.startCombat();
    EXPECT_EQ(current(), "a");
    const uint64_t start = world.gameMs;

    // Ticks while the current combatant lives hand nothing on and leave
    // the game clock where it is.
    runTicks(20);
    EXPECT_EQ(current(), "a");
    EXPECT_EQ(world.gameMs, start);

    a->calls.clear();
    world.nextTurn();
    EXPECT_EQ(current(), "b");
    EXPECT_EQ(a->turnFlag, 0);
    EXPECT_EQ(b->turnFlag, 1);
    EXPECT_EQ(a->calls, (std::vector<std::string>{"empty", "clear", "stop end"}));
    EXPECT_EQ(b->calls.back(), "fill");
    EXPECT_EQ(handler.sounds, (std::vector<std::string>{"1 sound/endTurn.wav", "0 sound/yourTurn.wav"}));

    world.nextTurn();
    EXPECT_EQ(current(), "c");
    EXPECT_EQ(handler.sounds.back(), "-1 sound/yourTurn.wav");

    // a leaves the map and b dies during the round: d still has its turn;
    // at the round's end both leave, the others keep their order and c
    // starts the next round.
    world.map.removeEntity(a);
    b->alive = false;
    world.nextTurn();
    EXPECT_EQ(current(), "d");
    EXPECT_EQ(world.gameMs, start);
    world.nextTurn();
    EXPECT_EQ(order(), (std::vector<std::string>{"c", "d"}));
    EXPECT_EQ(current(), "c");
    EXPECT_EQ(world.turnIndex, 0);
    EXPECT_EQ(world.gameMs, start + 7000);
    EXPECT_EQ(c->turnFlag, 1);
    EXPECT_EQ(d->turnFlag, 0);
}

TEST_F(Turns, GoneCombatantsArePassedOver) {
    Fighter* a = fighter("a", 1);
    Fighter* b = fighter("b", 2);
    Fighter* c = fighter("c", 3);
    world.startCombat();
    // b goes; its handle goes stale.
    b->destroy();
    world.flushDeletes();
    world.nextTurn();
    EXPECT_EQ(current(), "c");

    // c dies: the next tick hands the turn on, the round ends, the stale
    // entry is dropped and a begins the next round.
    const uint64_t before = world.gameMs;
    c->alive = false;
    runTicks(1);
    EXPECT_EQ(current(), "a");
    EXPECT_EQ(order(), std::vector<std::string>{"a"});
    EXPECT_EQ(world.gameMs, before + 7000);

    // The last one dies: the World stays in turns with nobody to act.
    a->alive = false;
    runTicks(3);
    EXPECT_EQ(world.realTime, 0);
    EXPECT_TRUE(world.combatants.empty());
    EXPECT_EQ(world.currentTurnEntity(), EntityHandle());
    EXPECT_EQ(world.gameMs, before + 7000);
    EXPECT_TRUE(world.tryEndCombat());
    EXPECT_EQ(world.realTime, 1);
}

TEST_F(Turns, NewCombatantsBrainThinksInTheSameTick) {
    Fighter* a = fighter("a", 1);
    Fighter* b = fighter("b", 2);
    world.startCombat();
    runTicks(2);
    TurnBrain* brain = brainOf(b);
    EXPECT_EQ(brain->thinks, 0);
    a->alive = false;
    // The tick hands the turn to b, whose brain thinks in its think pass.
    runTicks(1);
    EXPECT_EQ(current(), "b");
    EXPECT_EQ(brain->thinks, 1);
    EXPECT_EQ(brainOf(a)->thinks, 0);
}

TEST_F(Turns, ViewFollowsSquadsAndBrainsThatAskForIt) {
    world.players.resize(3);
    world.players[2].mode = Player::ControllerMode;
    struct Case {
        const char* name;
        int32_t playerIndex;
        uint8_t mapFlags;
        bool brainWants;
        bool follows;
    };
    const Case cases[] = {
        {"squad", 1, 0x10, false, true},        {"squad, no flag", 1, 0x00, true, false},
        {"led, brain asks", 2, 0x10, true, true}, {"led, brain quiet", 2, 0x10, false, false},
        {"no player, asks", 9, 0x10, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fighter* f = fighter("f", 1, c.playerIndex);
        f->mapFlags = c.mapFlags;
        brainOf(f)->centre = c.brainWants;
        handler.views.clear();
        world.startTurn(f->selfHandle);
        EXPECT_EQ(f->turnFlag, 1);
        EXPECT_EQ(f->calls.back(), "fill");
        if (c.follows) {
            EXPECT_EQ(handler.views, std::vector<std::string>{"-1 " + std::to_string(int(f->position.x))});
        } else {
            EXPECT_TRUE(handler.views.empty());
        }
    }
    // A brain that is no brain is not asked.
    Fighter* f = fighter("f", 1, 2);
    f->mapFlags = 0x10;
    TestEntity* notBrain = make<TestEntity>();
    f->setLinkedHandle(notBrain->selfHandle);
    handler.views.clear();
    world.startTurn(f->selfHandle);
    EXPECT_TRUE(handler.views.empty());
}

TEST_F(Turns, ControllerLedFightersWithLiveTargetsHoldCombatOpen) {
    Fighter* squad = fighter("squad", 1);
    Fighter* guard = fighter("guard", 2, 0);
    Fighter* fallen = fighter("fallen", 3, 0);
    squad->led = false;
    brainOf(squad)->over = false;  // the user's squad never holds combat
    guard->led = true;
    fallen->led = true;
    fallen->alive = false;
    brainOf(fallen)->over = false;
    world.startCombat();
    // fallen was dead at the start and is no combatant; make it one.
    world.combatants.push_back(fallen->selfHandle);

    brainOf(guard)->over = false;
    EXPECT_FALSE(world.tryEndCombat());
    EXPECT_EQ(world.realTime, 0);
    EXPECT_EQ(world.combatants.size(), 3u);
    ASSERT_EQ(handler.texts.size(), 1u);
    EXPECT_NE(handler.texts[0].find("guard: Hey! I still wanna fight!"), std::string::npos);

    brainOf(guard)->over = true;
    played.clear();
    EXPECT_TRUE(world.tryEndCombat());
    EXPECT_EQ(world.realTime, 1);
    EXPECT_TRUE(world.combatants.empty());
    EXPECT_EQ(world.currentTurnEntity(), EntityHandle());
    EXPECT_EQ(played, std::vector<std::string>{"0 sound/combatEnd.wav 0 0"});
    EXPECT_EQ(handler.texts.size(), 1u);
}

// Combat lasts while two hostile sides each have a combatant that can
// fight, whoever leads them: only then may a death or "All" end it.
TEST_F(Turns, CombatHoldsWhileTwoHostileSidesCanFight) {
    struct Case {
        const char* name;
        bool raiderAlive, raiderLed, raiderPlaced, raiderTurret, raiderHuman, hostile, squadAlive;
        bool holds;
    };
    const Case cases[] = {
        {"a computer-led raider stands", true, true, true, false, false, true, true, true},
        {"a second human side stands", true, false, true, false, true, true, true, true},
        {"the raider fell", false, true, true, false, false, true, true, false},
        {"the squad fell", true, true, true, false, false, true, false, false},
        {"a raider no brain leads cannot fight", true, false, true, false, false, true, true, false},
        {"a raider taken off the map", true, true, false, false, false, true, true, false},
        {"a turret fights no turns", true, true, true, true, false, true, true, false},
        {"the sides are not hostile", true, true, true, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldKit fresh;
        World& w = *fresh.world;
        w.handler = &handler;
        options.game.turnBased = 1;
        w.players.resize(3);
        w.players[1].mode = Player::SquadMode;
        w.players[1].team = 1;
        w.players[2].mode = c.raiderHuman ? Player::SquadMode : Player::ControllerMode;
        w.players[2].human = c.raiderHuman ? 1 : 0;
        w.players[2].team = 2;
        w.currentRelations[1][2] = w.currentRelations[2][1] = int8_t(c.hostile ? -5 : 0);
        Fighter* arlo = fighter("arlo", 1, 1);
        Fighter* mara = fighter("mara", 3, 1);
        Fighter* raider = fighter("raider", 2, 2);
        // The raider's brain has no target: only the sides hold combat.
        raider->led = c.raiderLed;
        raider->turret = c.raiderTurret;
        w.startCombat();
        ASSERT_EQ(w.realTime, 0);
        raider->alive = c.raiderAlive;
        if (!c.raiderPlaced) w.map.removeEntity(raider);
        arlo->alive = mara->alive = c.squadAlive;
        EXPECT_EQ(w.tryEndCombat(), !c.holds);
        EXPECT_EQ(w.realTime, c.holds ? 0 : 1);
        EXPECT_EQ(w.combatants.empty(), !c.holds);
        // Holding, the turn stays where it was.
        if (c.holds) {
            EXPECT_EQ(w.currentTurnEntity(), arlo->selfHandle);
        }
        w.handler = nullptr;
    }
}

// A brain that sees an enemy holds combat open before it has made it its
// target; one that sees only friends does not.
TEST_F(Turns, ABrainInSightOfAnEnemyHoldsCombatOpen) {
    world.players.resize(3);
    world.players[1].team = 1;
    world.players[2].mode = Player::ControllerMode;
    world.players[2].team = 2;
    world.currentRelations[1][2] = world.currentRelations[2][1] = -5;
    Fighter* raider = fighter("raider", 2, 2);
    Fighter* farmer = fighter("farmer", 3, 1);  // no side that can fight
    world.startCombat();
    BaseAI& brain = *make<BaseAI>("brain");
    brain.setLinkedHandle(raider->selfHandle);
    brain.visibleEntities = {raider->selfHandle};
    EXPECT_TRUE(brain.combatOver());
    brain.visibleEntities.push_back(farmer->selfHandle);
    EXPECT_FALSE(brain.combatOver());
    farmer->alive = false;
    EXPECT_TRUE(brain.combatOver());
}

// A combatant without points at the start of its turn (knocked out, or a
// rule that leaves it none) passes by itself; when nobody has any, the
// passing stops after one go round instead of running for ever.
TEST_F(Turns, AMemberWithoutPointsPassesByItself) {
    Fighter* a = fighter("a", 1);
    Fighter* b = fighter("b", 2);
    Fighter* c = fighter("c", 3);
    b->points = 0.0f;
    world.startCombat();
    world.nextTurn();
    EXPECT_EQ(current(), "c");
    EXPECT_EQ(b->turnFlag, 0);
    EXPECT_EQ(b->calls.back(), "stop end");  // its turn was started and ended
    const uint64_t before = world.gameMs;
    a->points = c->points = 0.0f;
    world.nextTurn();
    EXPECT_NE(current(), "");
    EXPECT_LE(world.gameMs - before, 2u * 7000u);
    // Points again: turns go as before.
    a->points = b->points = c->points = 8.0f;
    const std::string now = current();
    world.nextTurn();
    EXPECT_NE(current(), now);
}

// "All" while enemies stand: the asker is told why, over it and in the
// message log, naming an enemy that can still fight; nothing changes.
TEST_F(Turns, AllRefusedSaysWhyOverTheMember) {
    language.reasonText.insert(String("ent_combatGoesOn"), String("Enemies still stand!"));
    language.reasonText.insert(String("log_combatGoesOn"), String("The fight goes on: <thing> can still fight."));
    world.players.resize(3);
    world.players[1].mode = Player::SquadMode;
    world.players[1].team = 1;
    world.players[2].mode = Player::ControllerMode;
    world.players[2].team = 2;
    world.currentRelations[1][2] = world.currentRelations[2][1] = -5;
    Fighter* arlo = fighter("arlo", 1, 1);
    Fighter* raider = fighter("raider", 2, 2);
    raider->led = true;
    world.startCombat();
    const std::string arloId = RecordingHandler::h(arlo->selfHandle);
    EXPECT_FALSE(world.askEndCombat(arlo->selfHandle));
    EXPECT_EQ(world.realTime, 0);
    EXPECT_EQ(current(), "arlo");
    const auto saw = [&](const std::string& call) {
        return std::any_of(handler.calls.begin(), handler.calls.end(),
                           [&](const std::string& c) { return c.rfind(call, 0) == 0; });
    };
    EXPECT_TRUE(saw("entityNotice " + arloId + " Enemies still stand! "))
        << ::testing::PrintToString(handler.calls);
    bool logged = false;
    for (const std::string& c : handler.calls)
        logged |= c.rfind("logEntityMessage " + arloId + " The fight goes on: ", 0) == 0 &&
                  c.find("raider") != std::string::npos;
    EXPECT_TRUE(logged) << ::testing::PrintToString(handler.calls);
    // Without an asker the member whose turn it is hears it.
    handler.calls.clear();
    EXPECT_FALSE(world.askEndCombat(EntityHandle()));
    EXPECT_TRUE(saw("entityNotice " + arloId + " Enemies still stand! "));
    // The last enemy down: "All" ends the fight and says nothing.
    raider->alive = false;
    handler.calls.clear();
    EXPECT_TRUE(world.askEndCombat(arlo->selfHandle));
    EXPECT_EQ(world.realTime, 1);
    for (const std::string& c : handler.calls) EXPECT_EQ(c.find("Enemies"), std::string::npos);
    language.reasonText.clear();
}

TEST_F(Turns, EndingHandsOutPendingExperienceOnce) {
    Fighter* member = fighter("member", 4);
    Fighter* other = fighter("other", 5);
    Player& squad = world.players[1];
    squad.members.push_back(member->selfHandle);
    world.startCombat();
    // Earned during combat, waiting for its end.
    squad.pendingExperience = 37.9f;
    world.nextTurn();
    EXPECT_TRUE(member->gains.empty());
    EXPECT_TRUE(world.tryEndCombat());
    EXPECT_EQ(member->gains, std::vector<int32_t>{37});
    EXPECT_TRUE(other->gains.empty());
    EXPECT_EQ(squad.pendingExperience, 0.0f);
    EXPECT_TRUE(world.tryEndCombat());
    EXPECT_EQ(member->gains.size(), 1u);
}

}  // namespace

namespace {

// In turns the interface selects nobody: the squad member whose turn
// starts becomes its player's only selected member, so the bar, the map's
// orders and End Turn act on it. Members of a computer-led side, and
// squad-mode actors outside the member list, leave the selection alone.
TEST_F(Turns, TheMemberWhoseTurnStartsIsItsSquadsSelection) {
    world.players.resize(3);
    world.players[1].mode = Player::SquadMode;
    world.players[2].mode = Player::ControllerMode;
    Fighter* arlo = fighter("arlo", 1, 1);
    Fighter* raider = fighter("raider", 2, 2);
    Fighter* dace = fighter("dace", 3, 1);
    Fighter* stray = fighter("stray", 4, 1);  // on the squad's side, not a member
    Fighter* vesna = fighter("vesna", 5, 1);
    world.players[1].members = {arlo->selfHandle, dace->selfHandle, vesna->selfHandle};
    world.players[2].members = {raider->selfHandle};
    vesna->selected = 1;
    raider->selected = 1;
    const auto selection = [&] {
        std::string s;
        for (Fighter* f : {arlo, raider, dace, stray, vesna}) s += f->selected ? "1" : "0";
        return s;
    };
    world.startCombat();
    EXPECT_EQ(current(), "arlo");
    EXPECT_EQ(selection(), "11000");
    world.nextTurn();  // the raider's turn: the squad's selection stays
    EXPECT_EQ(selection(), "11000");
    world.nextTurn();
    EXPECT_EQ(current(), "dace");
    EXPECT_EQ(selection(), "01100");
    world.nextTurn();  // stray
    EXPECT_EQ(selection(), "01100");
    world.nextTurn();
    EXPECT_EQ(selection(), "01001");
    world.nextTurn();  // the next round starts with arlo again
    EXPECT_EQ(current(), "arlo");
    EXPECT_EQ(selection(), "11000");
}

}  // namespace
