// The unit, item and team actions and the Controller commands on real
// actors, items, doors, lights, teams and Controllers (the door kit over the
// brain kit: players 1 human in squad mode, 2 and 3 Controller-led).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <type_traits>

#include "tests/model/entity/usable/usable_object_kit.h"
#include "model/entity/usable/light.h"
#include "script_test_kit.h"
#include "support/warning_capture.h"

namespace unit_action_test {

using namespace script_test;
using usable_test::itemsInWorld;
using usable_test::made;

// Base of the tests below: the door kit's World with a handler that records its calls and with
// names for players 1 and 2. The helpers look items up by tag, so a test can follow an item even
// after its handle has changed.
class ScriptUnits : public usable_object::UsableObjectTest {
protected:
    void SetUp() override {
        UsableObjectTest::SetUp();
        // The World just borrows this pointer to a fixture member, so TearDown clears it before
        // the fixture and its handler go.
        world.handler = &handler;
        std::strcpy(world.players[1].name, "Ann");
        std::strcpy(world.players[2].name, "Raiders");
    }
    void TearDown() override {
        world.handler = nullptr;
        UsableObjectTest::TearDown();
    }
    template <class T>
    T* tag(T* e, const char* name) {
        return tagged(world, e, name);
    }
    // A tagged item in the actor's pack.
    // Stacks of another kind (display name) stay apart from each other.
    EntityHandle itemIn(Entity& holder, const char* name, int32_t count = 1, const char* kind = nullptr) {
        // The display name decides which stacks merge; with no kind given, the tag serves as the
        // name too. The whole count is handed over.
        Collectable* c = tag(usable_test::stack(kind ? kind : name, count), name);
        // The stack that arrives is a new entity under the same tag.
        EntityHandle stack;
        // Flags of 0 mean the item was taken. The handle to use from here on is the one written to
        // `stack`, not that of `c`.
        EXPECT_EQ(holder.addToInventory(c->selfHandle, stack, count, 0).flags, 0u);
        EXPECT_TRUE(holder.hasInInventory(stack));
        return stack;
    }
    // The count of items of the tag in the World, wherever they are.
    int64_t countOf(const char* name) {
        std::vector<EntityHandle> found;
        world.findByName(String(name), found);
        // Sums quantities, so a stack of three counts three. Handles that name no live entity and
        // entities marked as deleted add nothing.
        int64_t n = 0;
        for (EntityHandle h : found)
            if (Entity* e = usable_test::liveEntity(h); e && !e->deleted) n += e->quantity();
        return n;
    }
    // Whether any live item of the tag lies on the map near the point.
    bool onGroundNear(const char* name, const Vec3& at) {
        std::vector<EntityHandle> found;
        world.findByName(String(name), found);
        // The distance is |dx| + |dz| and must be below 2; height does not count. An item 1 off in
        // x and 1 off in z is already too far. The isRegistered test keeps out items that are not
        // on the map.
        for (EntityHandle h : found) {
            Entity* e = usable_test::liveEntity(h);
            if (e && !e->deleted && e->isRegistered() && std::abs(e->position.x - at.x) + std::abs(e->position.z - at.z) < 2.0f) return true;
        }
        return false;
    }
    // One update starts the action and tells whether it is finished: true for those that act at
    // once, false for the commands that stay in force.
    template <class A>
    static bool run(A& a) {
        return a.update();
    }

    world_test::RecordingHandler handler;
};

// ---- Descriptions, keys and completion ----

TEST_F(ScriptUnits, DescriptionsKeysAndCompletionOfTheTwentyOneClasses) {
    ActionAddExperience xp;
    xp.unit = String("hero");
    xp.amount = 40;
    ActionKillEntity kill;
    kill.unit = String("guards");
    ActionObjectScriptState state;
    state.unit = String("gate");
    ActionChangeTeam change;
    change.players.player = 2;
    change.team = String("Team 4");
    ActionSetTeamAlignment align;
    align.from = 2, align.toward = 5, align.value = -10;
    ActionGiveItemToNPC toNpc;
    toNpc.unit = String("trader"), toNpc.item = String("keycard");
    ActionGiveItemToHuman toHuman;
    toHuman.unit = String("trader"), toHuman.item = String("keycard");
    ActionPlayerRetreatZone retreat;
    ActionPlayerMoveStateDeactivate deactivate;
    ActionPlayerMoveStateStationary stationary;
    ActionPlayerMoveStatePerimeter perimeter;
    ActionPlayerMoveStateWander wander;
    ActionPlayerMoveStateFollow follow;
    ActionPlayerMoveStateWayPoint waypoint;
    ActionPlayerMoveStateFlee flee;
    ActionPlayerPriorityMoveState movePriority;
    ActionPlayerPriorityAggression aggression;
    ActionPlayerPriorityCommunication communication;
    ActionPlayerPriorityMobility mobility;
    ActionPlayerPriorityKillPlayer killPlayer;
    ActionPlayerPriorityKillUnit killUnit;
    // The player set lies in the common base, so one loop gives player 2, "Raiders", to the
    // fourteen Controller actions. Zones left untouched below show up in the descriptions as
    // "Anywhere", levels and urgencies as 5.
    for (ControllerAction* c : std::initializer_list<ControllerAction*>{
             &retreat, &deactivate, &stationary, &perimeter, &wander, &follow, &waypoint, &flee, &movePriority,
             &aggression, &communication, &mobility, &killPlayer, &killUnit})
        c->players.player = 2;
    perimeter.zone = String("yard");
    follow.follow = String("leader");
    waypoint.firstPoint = String("route");
    aggression.level = 8;
    // Mode 3 with player 2 reads "Enemies of Raiders" in the description. This set is separate
    // from `players`, which picks the Controllers that get the order.
    killPlayer.targets.mode = 3, killPlayer.targets.player = 2;
    killUnit.unit = String("boss");
    killUnit.urgency = 9;
    using Keys = std::vector<std::string>;
    const Keys level{"Player", "Level (0-10)"};
    // The actions are looked at here without being run. Kill Unit is done because no entity bears
    // "boss", while Kill Player and the move commands marked false do not finish by themselves.
    // The Controller actions are polled every 3 s, the others have an interval of 0.
    const struct {
        TriggerAction* a;
        Keys keys;
        const char* text;
        float poll;
        bool done;  // at a poll with no entity of any tag
    } cases[] = {
        {&xp, {"Set Unit", "XP amount"}, "Add 40 xp to hero", 0.0f, true},
        {&kill, {"Death Type", "Set Unit"}, "Kill Entity guards", 0.0f, true},
        {&state, {"Set Unit", "Object State"}, "Set gate script state", 0.0f, true},
        {&change, {"Player", "Team"}, "Change player Raiders's team to Team 4", 0.0f, true},
        {&align,
         {"Change", "Alignment towards", "to (-10enemy..0neutral..10friend)"},
         "Change Team 2's Alignment towards Team 5 to -10",
         0.0f,
         true},
        {&toNpc, {"Unit", "Item"}, "Give item tagged keycard to trader", 0.0f, true},
        {&toHuman, {"Unit", "Item"}, "Give item tagged keycard from trader to human", 0.0f, true},
        {&retreat, {"Player", "Retreat To"}, "Set Raiders to Retreat to Anywhere", 3.0f, true},
        {&deactivate, {"Player"}, "Deactivate Raiders", 3.0f, true},
        {&stationary, {"Player", "At"}, "Set Raiders to Stationary at Anywhere", 3.0f, false},
        {&perimeter, {"Player", "At"}, "Set Raiders to Perimeter at yard", 3.0f, false},
        {&wander, {"Player", "At"}, "Set Raiders to Wander at Anywhere", 3.0f, false},
        {&follow, {"Player", "Follow"}, "Set Raiders to Follow at leader", 3.0f, false},
        {&waypoint, {"Player", "First Point"}, "Set Raiders to WayPoint at route", 3.0f, false},
        {&flee, {"Player", "At"}, "Set Raiders to Flee at Anywhere", 3.0f, false},
        {&movePriority, {"Player", "level (0-10)"}, "Set Raiders to Move State Priority 5", 3.0f, true},
        {&aggression, level, "Set Raiders to Aggression 8", 3.0f, true},
        {&communication, level, "Set Raiders to Communication 5", 3.0f, true},
        {&mobility, level, "Set Raiders to Mobility 5", 3.0f, true},
        {&killPlayer,
         {"Player", "Kill Player", "With Urgency (0-10)"},
         "Set Raiders to Kill Enemies of Raiders with Urgency 5",
         3.0f,
         false},
        {&killUnit, {"Player", "Kill Unit", "With Urgency (0-10)"}, "Set Raiders to Kill boss with Urgency 9", 3.0f, true},
    };
    WarningCapture warnings;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(keysOf(*c.a), c.keys);
        EXPECT_EQ(c.a->description(), String(c.text));
        EXPECT_EQ(c.a->pollInterval(), c.poll);
        EXPECT_EQ(c.a->isDone(), c.done);
        EXPECT_TRUE(c.a->isAction());
        EXPECT_FALSE(c.a->isHidden());
        EXPECT_FALSE(c.a->isBlocking());
    }
}

TEST_F(ScriptUnits, ConstructorAndStreamDefaults) {
    // A record without keys gives the stream's defaults.
    ActionStartCombatMode none;
    // Cuts off the front of the record, a 4-byte length and a 17-character class name, and leaves
    // the part that readBinary takes. That rest names no field, so the same bytes can be read into
    // the five different classes below.
    const std::string noKeys = propertyBytes(none).substr(4 + 17);
    ActionKillEntity kill;
    kill.deathType = String("Fire");
    ActionObjectScriptState state;
    state.state = false;
    ActionPlayerMoveStateFlee flee;
    flee.zone = String("yard");
    flee.players.mode = 0;
    ActionPlayerPriorityKillUnit killUnit;
    killUnit.urgency = 1;
    ActionPlayerPriorityMoveState priority;
    priority.level = 0;
    for (TriggerProperty* p : std::initializer_list<TriggerProperty*>{&kill, &state, &flee, &killUnit, &priority})
        readBytes(noKeys, [&](BIStream& in) { return EntityStream::readBinary(*p, in, false); });
    EXPECT_TRUE(kill.deathType.isEmpty());
    EXPECT_TRUE(state.state);
    EXPECT_EQ(flee.zone, String("Anywhere"));
    EXPECT_EQ(flee.players.mode, 1);
    EXPECT_EQ(flee.players.player, 0);
    EXPECT_EQ(killUnit.urgency, 5);
    EXPECT_EQ(priority.level, 5);
    // The editor's choices: the death types, the teams in use.
    const EntityStreamField death = describedField(kill, "Death Type");
    EXPECT_EQ(death.type, recordTypeOfKind(KindChoice));
    ASSERT_EQ(death.allowed.size(), 8u);
    EXPECT_EQ(death.allowed[0], String("Normal"));
    EXPECT_EQ(death.allowed[7], String("Bighole"));
    // Teams out of use drop out of the choices. Seven are left, and the list height follows from
    // them: 7 * 18 + 5 = 131. The "Change" field keeps a height of 0.
    world.teams[4].inUse = 0;
    ActionSetTeamAlignment align;
    const EntityStreamField change = describedField(align, "Change");
    const EntityStreamField toward = describedField(align, "Alignment towards");
    EXPECT_EQ(change.listHeight, 0);
    EXPECT_EQ(toward.allowed.size(), 7u);  // teams 1-8 less team 4
    EXPECT_EQ(toward.listHeight, 7 * 18 + 5);
    EXPECT_EQ(describedField(flee, "At").type, recordTypeOfKind(KindLocation));
    EXPECT_EQ(describedField(killUnit, "Kill Unit").type, recordTypeOfKind(KindUnit));
}

// ---- Units ----

TEST_F(ScriptUnits, KillEntityPassesItsDeathTypeToTheLivingOnly) {
    // "Normal" is the one text here that does not come through as it stands: the record stores it
    // as written, but the actors receive an empty death type. The two others pass unchanged.
    const struct {
        const char* stored;  // the text in the record
        const char* passed;  // what the actors receive
    } cases[] = {{"Normal", ""}, {"Fire", "Fire"}, {"Melt", "Melt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        WarningCapture warnings;
        // A tag for each case keeps the actors of earlier cases out of reach of this one's kill.
        const std::string tagName = std::string("guards ") + c.stored;
        Actor* dead = tag(member(raiders, 10.0f), tagName.c_str());
        Actor* living = tag(member(raiders, 12.0f), tagName.c_str());
        // Killed beforehand with a type of its own: if the action reached the dead too, "Riddled"
        // would be overwritten.
        dead->kill(String("Riddled"));
        ASSERT_FALSE(dead->isAlive());
        // The death type travels through the record as the file has it.
        ActionKillEntity written;
        written.unit = String(tagName.c_str());
        written.deathType = String(c.stored);
        const std::string bytes = propertyBytes(written);
        EXPECT_NE(bytes.find(c.stored), std::string::npos);
        // Copying turns "Normal" into the empty string, as the check on `kill` shows, and the copy
        // is the one that is run. The cast also proves that the copy keeps its class.
        auto a = written.copy();
        auto* kill = dynamic_cast<ActionKillEntity*>(a.get());
        ASSERT_TRUE(kill);
        EXPECT_EQ(kill->deathType, String(c.passed));
        EXPECT_TRUE(run(*kill));
        EXPECT_FALSE(living->isAlive());
        EXPECT_EQ(living->deathType, String(c.passed));
        EXPECT_EQ(dead->deathType, String("Riddled"));
        EXPECT_FALSE(warnings.saw("script/trigger_action"));
    }
}

TEST_F(ScriptUnits, AddExperienceReachesEveryActorOfTheTagAndLevelsUp) {
    Actor* a = tag(member(raiders, 10.0f), "recruits");
    Actor* b = tag(member(human, 12.0f), "recruits");
    const int32_t before = a->attributes.current.traits[Traits::experience];
    const int32_t level = b->level();
    ActionAddExperience xp;
    xp.unit = String("recruits");
    xp.amount = 5000;
    EXPECT_TRUE(run(xp));
    EXPECT_GT(a->attributes.current.traits[Traits::experience], before);
    EXPECT_GT(b->level(), level);
    EXPECT_EQ(std::count(handler.calls.begin(), handler.calls.end(), "playSound sound/levelup.wav"), 2);
}

TEST_F(ScriptUnits, ScriptStateOpensAndClosesADoorAndSwitchesALight) {
    Door* gate = tag(door(20.0f, 0.0f), "gate");
    auto* lamp = tag(made<Light>("Light"), "gate");
    ASSERT_EQ(gate->stateName, String("Closed"));
    ActionObjectScriptState on;
    on.unit = String("gate");
    EXPECT_TRUE(run(on));
    EXPECT_EQ(gate->stateName, String("Opening"));
    // The action just starts the movement. The test has to bring it to its end before it can read
    // "Opened" and order the closing; the light needs no such step.
    finish(*gate);
    EXPECT_EQ(gate->stateName, String("Opened"));
    EXPECT_EQ(lamp->onOff, 1);
    ActionObjectScriptState off;
    off.unit = String("gate");
    off.state = false;
    EXPECT_TRUE(run(off));
    EXPECT_EQ(gate->stateName, String("Closing"));
    EXPECT_EQ(lamp->onOff, 0);
}

TEST_F(ScriptUnits, NoEntityUnderSetUnitWarnsAndChangesNothing) {
    Actor* guard = tag(member(raiders, 10.0f), "guard");
    // The guard bears a tag that none of the actions name. Its whole record is compared at the
    // end, so a change in any stored field would show.
    const std::string record = usable_test::recordOf(*guard);
    ActionAddExperience xp;
    xp.amount = 5000;
    ActionKillEntity kill;
    ActionObjectScriptState state;
    // An empty tag and one that no entity bears are treated alike: one warning, nothing done, and
    // the action still counts as finished, so it does not hold up its trigger.
    for (const char* name : {"", "nobody"})
        for (TriggerAction* a : std::initializer_list<TriggerAction*>{&xp, &kill, &state}) {
            SCOPED_TRACE(a->name().c_str());
            SCOPED_TRACE(name);
            // The same three objects run once for each name, so they are put back to their
            // unstarted state before the next run.
            a->reset();
            if (auto* x = dynamic_cast<ActionAddExperience*>(a)) x->unit = String(name);
            if (auto* x = dynamic_cast<ActionKillEntity*>(a)) x->unit = String(name);
            if (auto* x = dynamic_cast<ActionObjectScriptState*>(a)) x->unit = String(name);
            WarningCapture warnings;
            EXPECT_TRUE(run(*a));
            EXPECT_EQ(warnings.count(), 1u);
            EXPECT_TRUE(warnings.saw("script did not specify a unit - aborting"));
            EXPECT_TRUE(warnings.saw("script/trigger_action"));
        }
    EXPECT_EQ(usable_test::recordOf(*guard), record);
    EXPECT_TRUE(handler.calls.empty());
}

// ---- Teams ----

TEST_F(ScriptUnits, TeamAlignmentWritesOneCellOfBothMatrices) {
    // Values are clamped to -10..10 before they are stored as bytes: 200 becomes 10 and -300
    // becomes -10. Without the clamp, 200 would turn into -56 as an int8_t.
    const struct {
        int32_t from, toward, value;
        int8_t stored;  // at [from][toward], both matrices
    } cases[] = {
        {2, 5, -10, -10}, {2, 5, 7, 7}, {2, 5, 200, 10}, {2, 5, -300, -10}, {8, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Fills both matrices with 3, a value none of the cases stores, so that a cell the action
        // writes can be told from the rest.
        for (auto* m : {&world.currentRelations, &world.targetRelations})
            for (auto& row : *m) std::fill(std::begin(row), std::end(row), int8_t(3));
        ActionSetTeamAlignment a;
        a.from = c.from, a.toward = c.toward, a.value = c.value;
        EXPECT_TRUE(run(a));
        EXPECT_EQ(world.currentRelations[c.from][c.toward], c.stored);
        EXPECT_EQ(world.targetRelations[c.from][c.toward], c.stored);
        EXPECT_EQ(world.currentRelations[c.toward][c.from], 3);
        EXPECT_EQ(world.targetRelations[c.toward][c.from], 3);
        int changed = 0;
        for (int i = 0; i < World::teamCount; ++i)
            for (int j = 0; j < World::teamCount; ++j)
                changed += (world.currentRelations[i][j] != 3) + (world.targetRelations[i][j] != 3);
        // One cell in each matrix makes two changes. A case that stored 3 itself would look like
        // no change, hence the 0.
        EXPECT_EQ(changed, c.stored == 3 ? 0 : 2);
    }
    // -10 is the byte 0xF6 in both cells; the same team twice changes nothing.
    ActionSetTeamAlignment a;
    a.from = 2, a.toward = 5, a.value = -10;
    EXPECT_TRUE(run(a));
    EXPECT_EQ(uint8_t(world.currentRelations[2][5]), 0xF6);
    // Reads the matrix as plain bytes, which pins down its layout: nine columns to a row, with the
    // `from` team as the row. Row 2, column 5 is byte 2 * 9 + 5 = 23.
    EXPECT_EQ(uint8_t(reinterpret_cast<const uint8_t*>(world.targetRelations)[2 * 9 + 5]), 0xF6);
    ActionSetTeamAlignment same;
    same.from = same.toward = 4;
    same.value = -10;
    EXPECT_TRUE(run(same));
    EXPECT_EQ(world.currentRelations[4][4], 3);
    EXPECT_EQ(world.targetRelations[4][4], 3);
}

TEST_F(ScriptUnits, TeamIndicesTravelAsNamesOfTeamsInUse) {
    ActionSetTeamAlignment a;
    a.from = 3, a.toward = 12;  // clamped to 8 when written
    a.value = -4;
    // The record holds team names, not numbers, so the index that comes out of reading depends on
    // the names and the use of the teams at that time.
    const std::string bytes = propertyBytes(a);
    EXPECT_NE(bytes.find("Team 3"), std::string::npos);
    EXPECT_NE(bytes.find("Team 8"), std::string::npos);
    // A name that no team in use has leaves the index as it was: with team 3 out of use or
    // renamed, `from` stays 1. Of several teams with the name the highest index wins, so naming
    // team 7 "Team 3" gives 7.
    const struct {
        const char* what;
        std::function<void()> change;
        int32_t from, toward;  // read into an action holding 1 and 2
    } cases[] = {
        {"as written", [] {}, 3, 8},
        {"team 3 no longer in use", [&] { world.teams[3].inUse = 0; }, 1, 8},
        {"two teams of the name: the last wins", [&] { world.teams[6].name = String("Team 8"); }, 3, 8},
        {"renamed", [&] { world.teams[3].name = String("Wolves"); }, 1, 8},
        {"the later team of a name", [&] { world.teams[7].name = String("Team 3"); }, 7, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int t = 1; t < World::teamCount; ++t) {
            world.teams[t].inUse = 1;
            world.teams[t].name.format("Team %d", t);
        }
        c.change();
        ActionSetTeamAlignment b;
        b.from = 1, b.toward = 2;
        // Skips the 4-byte length and the 25 characters of "Set Team Alignment Matrix"; readBinary
        // starts at the fields and fills an action that already exists.
        readBytes(bytes.substr(4 + 25), [&](BIStream& in) { return EntityStream::readBinary(b, in, false); });
        EXPECT_EQ(b.from, c.from);
        EXPECT_EQ(b.toward, c.toward);
        EXPECT_EQ(b.value, -4);
    }
    // A new action keeps team 0 for a name no team in use has.
    for (int t = 1; t < World::teamCount; ++t) world.teams[t].name.format("Team %d", t);
    world.teams[3].inUse = 0;
    // A clone from the registry starts with `from` at 0 instead of the 1 preset in the loop above,
    // so 0 is what an unknown name leaves.
    auto fresh = triggerPropertyRegistry().find(String("Set Team Alignment Matrix"))->clone();
    readBytes(bytes.substr(4 + 25), [&](BIStream& in) { return EntityStream::readBinary(*fresh, in, false); });
    EXPECT_EQ(static_cast<ActionSetTeamAlignment&>(*fresh).from, 0);
}

TEST_F(ScriptUnits, ChangeTeamMovesEverySelectedPlayer) {
    // Mode 0 takes all players, 1 the one with the index, 3 the enemies of that player. Player 9
    // does not exist, so that set is empty. Unlike reading the alignment action, this team lookup
    // also accepts teams out of use: "No Team" moves player 3 to team 0.
    const struct {
        const char* what;
        uint8_t mode, player;
        const char* team;
        std::vector<uint16_t> teams;  // of players 0-3 afterwards
    } cases[] = {
        {"one player", 1, 2, "Team 6", {0, 1, 6, 3}},
        {"all players", 0, 0, "Team 7", {7, 7, 7, 7}},
        {"enemies of the human", 3, 1, "Team 5", {0, 1, 5, 3}},
        {"a set that selects nobody", 1, 9, "Team 6", {0, 1, 2, 3}},
        {"a name no team has", 0, 0, "Team 66", {0, 1, 2, 3}},
        {"a team not in use still counts", 1, 3, "No Team", {0, 1, 2, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each player starts on the team of its own index, so a result such as {0, 1, 6, 3} shows
        // that player 2 alone has moved.
        for (int i = 0; i < 4; ++i) world.players[size_t(i)].team = uint16_t(i);
        ActionChangeTeam a;
        a.players.mode = c.mode, a.players.player = c.player;
        a.team = String(c.team);
        EXPECT_TRUE(run(a));
        std::vector<uint16_t> teams;
        for (const Player& p : world.players) teams.push_back(p.team);
        EXPECT_EQ(teams, c.teams);
    }
}

// ---- Items ----

class ScriptItems : public ScriptUnits {
protected:
    void SetUp() override {
        ScriptUnits::SetUp();
        // The squad: the kit's user first, then two more.
        second = member(human, 2.0f);
        // The order of joining matters: the squad is `user`, `second`, `third`, and an item for
        // the human goes to the first of them that is alive.
        third = member(human, 4.0f);
        trader = tag(member(locals, 20.0f), "trader");
    }
    // A new squad of three and a new trader; the tags "trader" and
    // "keycard" name nothing else.
    void freshCast() {
        // Just the names are erased; the old entities stay in the World. Item totals must
        // therefore be taken anew in each case and not compared across cases.
        for (const char* name : {"trader", "keycard"}) {
            std::vector<EntityHandle> old;
            world.findByName(String(name), old);
            for (EntityHandle h : old) world.eraseName(String(name), h);
        }
        world.players[human].members.clear();
        user = member(human, 0.0f);
        second = member(human, 2.0f);
        third = member(human, 4.0f);
        trader = tag(member(locals, 20.0f), "trader");
    }
    Actor* second = nullptr;
    Actor* third = nullptr;
    Actor* trader = nullptr;
};

TEST_F(ScriptItems, GiveItemToNPCTakesItFromTheSquadMemberThatHoldsIt) {
    // Held by the last member, so the action has to look beyond the first to find the giver.
    const EntityHandle card = itemIn(*third, "keycard");
    const int64_t total = itemsInWorld();
    ActionGiveItemToNPC a;
    a.unit = String("trader");
    a.item = String("keycard");
    WarningCapture warnings;
    EXPECT_TRUE(run(a));
    EXPECT_EQ(warnings.count(), 0u);
    EXPECT_FALSE(third->hasInInventoryNamed(String("keycard")));
    EXPECT_TRUE(trader->hasInInventoryNamed(String("keycard")));
    EXPECT_EQ(itemsInWorld(), total);
    (void)card;
}

TEST_F(ScriptItems, GiveItemToHumanTakesItFromTheUnitThatHoldsIt) {
    Actor* other = tag(member(locals, 24.0f), "trader");  // after the trader under the tag
    // The trader that comes first under the tag has no card, so the search must go on to the
    // second unit.
    itemIn(*other, "keycard");
    user->kill(String());  // the first member is dead: the second receives
    const int64_t total = itemsInWorld();
    ActionGiveItemToHuman a;
    a.unit = String("trader");
    a.item = String("keycard");
    WarningCapture warnings;
    EXPECT_TRUE(run(a));
    EXPECT_EQ(warnings.count(), 0u);
    EXPECT_FALSE(other->hasInInventoryNamed(String("keycard")));
    EXPECT_TRUE(second->hasInInventoryNamed(String("keycard")));
    EXPECT_FALSE(user->hasInInventoryNamed(String("keycard")));
    EXPECT_EQ(itemsInWorld(), total);
}

TEST_F(ScriptItems, TheItemTagMustNameExactlyOneHeldItem) {
    // Exactly one item must bear the tag, and then somebody on the giving side must hold it.
    // Either failure has its own warning, counts as finished and moves nothing. In the last two
    // cases the card exists but lies with the other side.
    const struct {
        const char* what;
        int32_t items;       // tagged items made
        bool inSquad;        // held by the squad, else by the trader
        bool toNpc;          // which action
        const char* warning;
    } cases[] = {
        {"no item, to NPC", 0, true, true, "no item selected or more than one item found"},
        {"two items, to NPC", 2, true, true, "no item selected or more than one item found"},
        {"no item, to human", 0, false, false, "no item selected or more than one item found"},
        {"two items, to human", 2, false, false, "no item selected or more than one item found"},
        {"the squad holds none", 1, false, true, "no human actor has item"},
        {"no unit holds it", 1, true, false, "no actor has item"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cards of earlier cases stay in the World, so each case searches for a tag of its own.
        const std::string name = std::string("card ") + c.what;
        // The second item gets another display name. Two alike would merge into one stack, and the
        // tag would then name one item instead of two.
        for (int32_t i = 0; i < c.items; ++i)
            itemIn(c.inSquad ? *second : *trader, name.c_str(), 1, i == 0 ? "card" : "other card");
        const int64_t total = itemsInWorld();
        const std::string squadRecord = usable_test::recordOf(*second), traderRecord = usable_test::recordOf(*trader);
        WarningCapture warnings;
        if (c.toNpc) {
            ActionGiveItemToNPC a;
            a.unit = String("trader"), a.item = String(name.c_str());
            EXPECT_TRUE(run(a));
        } else {
            ActionGiveItemToHuman a;
            a.unit = String("trader"), a.item = String(name.c_str());
            EXPECT_TRUE(run(a));
        }
        EXPECT_EQ(warnings.count(), 1u);
        EXPECT_TRUE(warnings.saw(c.warning));
        EXPECT_EQ(itemsInWorld(), total);
        EXPECT_EQ(usable_test::recordOf(*second), squadRecord);
        EXPECT_EQ(usable_test::recordOf(*trader), traderRecord);
    }
}

// A holder a test steers: it keeps whole stacks in a list, hands them out
// whole and refuses to take any while told to; it counts as living.
class Pocket : public world_test::TestEntity {
public:
    // The receiver is sought among living members, so a pocket that counted as dead would be
    // passed over.
    bool isAlive() override { return true; }
    bool hasInInventory(EntityHandle h) override { return std::find(held.begin(), held.end(), h) != held.end(); }
    // Ignores the count and hands out the whole stack under its old handle. When the item is not
    // held, `out` stays null and the default result is returned; flags set to 0 mark success.
    ActionResult releaseItem(EntityHandle item, EntityHandle& out, int32_t) override {
        out.clear();
        auto at = std::find(held.begin(), held.end(), item);
        if (at == held.end()) return ActionResult();
        held.erase(at);
        out = item;
        ActionResult done;
        done.flags = 0;
        return done;
    }
    // A refusal leaves `held` untouched, so the caller still has the item on its hands and must
    // put it somewhere.
    ActionResult addToInventory(EntityHandle item, EntityHandle&, int32_t, int32_t) override {
        ActionResult r;
        r.flags = ActionResult::refused;
        if (refuse) return r;
        held.push_back(item);
        r.flags = 0;
        return r;
    }
    void collectHandles(std::vector<EntityHandle>& out) override { out.insert(out.end(), held.begin(), held.end()); }
    std::vector<EntityHandle> held;
    bool refuse = false;
};

// Every hand-over that fails once the item has left its holder puts it back
// there, or on the ground at the stated place; no item is left held by
// nobody, and the World's count of items stays the same.
TEST_F(ScriptItems, AHalfHandedItemIsNeverLost) {
    enum Where { InGiver, AtReceiver, AtGiver };
    using Self = std::remove_reference_t<decltype(*this)>;
    struct Scene {
        // Typed as the test's own class: protected members of the fixture can be reached from here
        // through that class, but not through a reference to ScriptItems.
        Self& t;
        Entity* giver = nullptr;     // holds the card
        Entity* receiver = nullptr;  // the one meant to get it
    };
    // A squad member (to NPC) or a unit under "trader" (to human) that
    // takes nothing back.
    auto refusingGiver = [](Scene& s, bool squad) {
        auto* p = world_test::make<Pocket>("pocket");
        // The giver at (-6, 6) and the refusing member at (8, -8) are 28 apart by the measure of
        // onGroundNear, so a card on the ground cannot count for both.
        p->position = Vec3(-6.0f, 1.0f, 6.0f);
        // In the squad the pocket joins as a member; as a unit it takes the tag over from the
        // trader, which would otherwise still be found under it. It does not refuse yet: that is
        // switched on once it holds the card.
        if (squad)
            s.t.world.players[1].members.push_front(p->selfHandle);
        else
            s.t.world.eraseName(String("trader"), s.t.trader->selfHandle), s.t.tag(p, "trader");
        return p;
    };
    auto refusingMember = [](Scene& s) {
        // With the others dead the pocket is the first living member and thus the receiver.
        for (Actor* a : {s.t.user, s.t.second, s.t.third}) a->kill(String());
        auto* p = world_test::make<Pocket>("member");
        p->refuse = true;
        p->position = Vec3(8.0f, 1.0f, -8.0f);
        s.t.world.players[1].members.push_back(p->selfHandle);
        return p;
    };
    const struct {
        const char* what;
        bool toNpc;
        const char* warning;  // or empty
        std::function<void(Scene&)> setUp;
        Where where;
    } cases[] = {
        {"to NPC: no unit under the tag", true, "script did not specify a unit - aborting",
         [](Scene& s) { s.t.world.eraseName(String("trader"), s.t.trader->selfHandle); }, InGiver},
        {"to NPC: the receiver refuses", true, "",
         [](Scene& s) {
             // A door takes the trader's place under the tag: it can be found as the unit but
             // accepts no item.
             s.t.world.eraseName(String("trader"), s.t.trader->selfHandle);
             s.receiver = s.t.tag(s.t.door(30.0f, 0.0f), "trader");
         },
         InGiver},
        {"to NPC: the receiver and the giver refuse", true, "",
         [&](Scene& s) {
             s.t.world.eraseName(String("trader"), s.t.trader->selfHandle);
             s.receiver = s.t.tag(s.t.door(30.0f, 0.0f), "trader");
             s.giver = refusingGiver(s, true);
         },
         AtReceiver},
        {"to NPC: no unit, and the giver refuses", true, "script did not specify a unit - aborting",
         [&](Scene& s) {
             s.t.world.eraseName(String("trader"), s.t.trader->selfHandle);
             s.giver = refusingGiver(s, true);
         },
         AtGiver},
        {"to human: no living member", false, "no human actor is Alive",
         [](Scene& s) {
             for (Actor* a : {s.t.user, s.t.second, s.t.third}) a->kill(String());
         },
         InGiver},
        {"to human: one player", false, "", [](Scene& s) { s.t.world.players.resize(1); }, InGiver},
        {"to human: the member refuses", false, "", [&](Scene& s) { s.receiver = refusingMember(s); }, InGiver},
        {"to human: no living member, and the giver refuses", false, "no human actor is Alive",
         [&](Scene& s) {
             for (Actor* a : {s.t.user, s.t.second, s.t.third}) a->kill(String());
             s.giver = refusingGiver(s, false);
         },
         AtGiver},
        {"to human: the member and the giver refuse", false, "",
         [&](Scene& s) {
             s.receiver = refusingMember(s);
             s.giver = refusingGiver(s, false);
         },
         AtReceiver},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case on a squad, a trader and a card of its own.
        freshCast();
        // One case cuts the list down to a single player. The copy is made after freshCast and
        // before setUp, so the end of the loop can restore the full list with the fresh squad.
        const std::vector<Player> players = world.players;
        Scene scene{*this};
        // This is the usual giver; setUp may put a pocket in its place, so the card is handed out
        // after setUp has run.
        scene.giver = c.toNpc ? static_cast<Entity*>(third) : trader;
        c.setUp(scene);
        auto* card = tag(usable_test::stack("keycard", 1), "keycard");
        // A pocket gets the card straight into its list and refuses from there on, so releasing
        // the card works but taking it back does not. Other givers take it in the normal way.
        if (auto* p = dynamic_cast<Pocket*>(scene.giver)) {
            p->held.push_back(card->selfHandle);
            p->refuse = true;
        } else {
            EntityHandle stack;
            ASSERT_EQ(scene.giver->addToInventory(card->selfHandle, stack, 1, 0).flags, 0u);
        }
        const Vec3 giverAt = scene.giver->position;
        const int64_t total = itemsInWorld();
        WarningCapture warnings;
        if (c.toNpc) {
            ActionGiveItemToNPC a;
            a.unit = String("trader"), a.item = String("keycard");
            EXPECT_TRUE(run(a));
        } else {
            ActionGiveItemToHuman a;
            a.unit = String("trader"), a.item = String("keycard");
            EXPECT_TRUE(run(a));
        }
        EXPECT_EQ(warnings.count(), *c.warning ? 1u : 0u) << warnings.text();
        if (*c.warning) {
            EXPECT_TRUE(warnings.saw(c.warning));
        }
        EXPECT_EQ(itemsInWorld(), total);
        // The total alone could hide a loss, so two more things are checked: one card is left
        // under the tag, and no item is in limbo, neither held nor on the ground.
        EXPECT_EQ(countOf("keycard"), 1);
        std::vector<EntityHandle> unheld;
        world.collectUnheldItems(unheld);
        EXPECT_TRUE(unheld.empty());
        // A card that cannot be delivered goes back to its giver first. If the giver refuses too,
        // it is laid down beside the receiver, or beside the giver when there was no receiver.
        switch (c.where) {
        case InGiver: EXPECT_TRUE(scene.giver->hasInInventoryNamed(String("keycard"))); break;
        case AtReceiver: EXPECT_TRUE(onGroundNear("keycard", scene.receiver->position)); break;
        case AtGiver: EXPECT_TRUE(onGroundNear("keycard", giverAt)); break;
        }
        world.players = players;
    }
}

// ---- Controllers ----

class ScriptControllers : public ScriptUnits {
protected:
    void SetUp() override {
        ScriptUnits::SetUp();
        member(raiders, 20.0f);
        member(raiders, 22.0f);
        Zone yard;
        yard.name = String("yard");
        yard.boxMin = Vec3(-10.0f, 0.0f, -10.0f);
        yard.boxMax = Vec3(10.0f, 8.0f, 10.0f);
        world.zones.push_back(yard);
        raider = controllerOf(raiders);
        local = controllerOf(locals);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use both
        // pointers without checking them.
        ASSERT_TRUE(raider && local);
    }
    // The records of both Controllers, to see that nothing changed.
    std::string records() { return usable_test::recordOf(*raider) + usable_test::recordOf(*local); }
    // The flag picks which of the Controller's two zones is read, working or retreat; Retreat
    // changes the second and leaves the first alone.
    static Zone zoneOf(Entity& c, bool working = true) {
        Zone z;
        if (working)
            c.workingZone(z);
        else
            c.retreatZone(z);
        return z;
    }
    Controller* raider = nullptr;
    Controller* local = nullptr;
};

TEST_F(ScriptControllers, PrioritiesReachTheSelectedControllers) {
    // Of the priorities tried here communication alone is clamped, to 0..10: 15 becomes 10 and -4
    // becomes 0. Aggression and mobility store 15 and -3 as given.
    const struct {
        const char* what;
        std::function<std::unique_ptr<ControllerLevelAction>()> make;
        int32_t level;
        std::function<int32_t(Entity&)> read;
        int32_t stored;
    } cases[] = {
        {"communication is clamped", [] { return make<ActionPlayerPriorityCommunication>(); }, 15,
         [](Entity& c) { return c.communicate(); }, 10},
        {"communication below", [] { return make<ActionPlayerPriorityCommunication>(); }, -4,
         [](Entity& c) { return c.communicate(); }, 0},
        {"aggression is not", [] { return make<ActionPlayerPriorityAggression>(); }, 15,
         [](Entity& c) { return c.aggression(); }, 15},
        {"mobility", [] { return make<ActionPlayerPriorityMobility>(); }, -3, [](Entity& c) { return c.mobility(); },
         -3},
        {"move state", [] { return make<ActionPlayerPriorityMoveState>(); }, 9,
         [](Entity& c) { return c.moveTypePriority(); }, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto a = c.make();
        a->players.player = raiders;
        a->level = c.level;
        const std::string other = usable_test::recordOf(*local);
        EXPECT_TRUE(run(*a));
        EXPECT_EQ(c.read(*raider), c.stored);
        EXPECT_EQ(usable_test::recordOf(*local), other);
    }
    // Kill Player sets the aggression of the selected Controllers to its
    // urgency and never finishes; its own player set is not used.
    ActionPlayerPriorityKillPlayer kill;
    // Mode 0 selects both Controllers. `targets` names a player that does not exist, and still
    // both get 7: the targets have no part in what is stored.
    kill.players.mode = 0;
    kill.targets.mode = 1, kill.targets.player = 9;
    kill.urgency = 7;
    EXPECT_FALSE(run(kill));
    EXPECT_EQ(raider->aggression(), 7);
    EXPECT_EQ(local->aggression(), 7);
}

TEST_F(ScriptControllers, MoveTypesAndZones) {
    const Zone whole = world.findZone(String("Anywhere"));
    // A zone name the World does not know falls back to "Anywhere". Keep the waypoint case last:
    // the checks after the loop read the move target and the working zone that it leaves behind.
    const struct {
        const char* what;
        std::function<std::unique_ptr<ControllerAction>()> make;
        const char* moveType;
        const char* working;  // the working zone's name afterwards
        bool finishes;
    } cases[] = {
        {"stationary nowhere", [] { auto a = make<ActionPlayerMoveStateStationary>(); a->zone = String("Nowhere"); return a; },
         "Stationary", "Anywhere", false},
        {"stationary in the yard", [] { auto a = make<ActionPlayerMoveStateStationary>(); a->zone = String("yard"); return a; },
         "Stationary", "yard", false},
        {"perimeter", [] { auto a = make<ActionPlayerMoveStatePerimeter>(); a->zone = String("yard"); return a; },
         "PerimeterZone", "yard", false},
        {"flee", [] { auto a = make<ActionPlayerMoveStateFlee>(); a->zone = String("yard"); return a; },
         "Flee", "yard", false},
        {"deactivate", [] { return make<ActionPlayerMoveStateDeactivate>(); }, "Deactivate", "Anywhere", true},
        {"waypoints", [] { auto a = make<ActionPlayerMoveStateWayPoint>(); a->firstPoint = String("no route"); return a; },
         "Waypoints", "Anywhere", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both settings are put back first, or a result of the previous case could pass for one of
        // this case.
        raider->setMoveType(String("Deactivate"));
        raider->setWorkingZone(whole);
        auto a = c.make();
        a->players.player = raiders;
        const std::string other = usable_test::recordOf(*local);
        world.tickTime = 100.0f;
        EXPECT_EQ(run(*a), c.finishes);
        EXPECT_EQ(raider->moveType(), String(c.moveType));
        const Zone z = zoneOf(*raider);
        EXPECT_EQ(z.name, String(c.working));
        if (std::string(c.working) == "Anywhere") {
            // The zone must match the World's own "Anywhere" in x and z, while its upper height is
            // checked against the fixed value 64.
            EXPECT_EQ(z.boxMin.x, whole.boxMin.x);
            EXPECT_EQ(z.boxMax.z, whole.boxMax.z);
            EXPECT_EQ(z.boxMax.y, 64.0f);
        }
        EXPECT_EQ(usable_test::recordOf(*local), other);
        // Polled every 3 s; the never-finishing ones say no at each poll.
        world.tickTime = 103.0f;
        EXPECT_EQ(a->update(), c.finishes);
    }
    // WayPoint stores its tag, unchecked, as the move target.
    EXPECT_EQ(raider->moveTargetTag(), String("no route"));
    // The retreat zone alone changes for Retreat.
    ActionPlayerRetreatZone retreat;
    retreat.players.player = raiders;
    retreat.zone = String("yard");
    const String type = raider->moveType();
    EXPECT_TRUE(run(retreat));
    EXPECT_EQ(zoneOf(*raider, false).name, String("yard"));
    EXPECT_EQ(zoneOf(*raider).name, String("Anywhere"));
    EXPECT_EQ(raider->moveType(), type);
}

TEST_F(ScriptControllers, WanderAndAFollowWithoutItsUnitTouchNoController) {
    // Both actions are aimed at all players with mode 0, so an order that got through would show
    // in the records of the two Controllers.
    ActionPlayerMoveStateWander wander;
    wander.players.mode = 0;
    wander.zone = String("yard");
    ActionPlayerMoveStateFollow follow;
    follow.players.mode = 0;
    follow.follow = String("nobody");
    const struct {
        TriggerAction* a;
        const char* warning;
    } cases[] = {{&wander, "Wander Zone disabled"}, {&follow, "script did not specify a unit - aborting"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.warning);
        const std::string before = records();
        WarningCapture warnings;
        // Neither finishes, although neither has done anything: a blocking one would go on holding
        // back the actions after it.
        EXPECT_FALSE(run(*c.a));
        EXPECT_EQ(warnings.count(), 1u);
        EXPECT_TRUE(warnings.saw(c.warning));
        EXPECT_TRUE(warnings.saw("script/trigger_action"));
        EXPECT_EQ(records(), before);
    }
    // With an entity under its tag Follow switches the move type.
    tag(member(locals, 30.0f), "leader");
    // The action has already run once above; reset() lets the next update start it anew with the
    // new tag.
    follow.reset();
    follow.follow = String("leader");
    follow.players.mode = 1, follow.players.player = raiders;
    EXPECT_FALSE(run(follow));
    EXPECT_EQ(raider->moveType(), String("Follow"));
    EXPECT_NE(local->moveType(), String("Follow"));
}

TEST_F(ScriptControllers, PlayersWithoutALiveControllerArePassedOver) {
    // The human player leads its squad itself: no Controller.
    ASSERT_TRUE(world.players[human].controller.isNull());
    const std::string before = records();
    ActionPlayerPriorityAggression a;
    a.players.player = human;
    a.level = 9;
    // The action finishes all the same: having no Controller to reach is no failure.
    EXPECT_TRUE(run(a));
    EXPECT_EQ(records(), before);
    // A stale handle is cleared in the player's record; the Controller
    // it once named is not reached.
    const EntityHandle live = world.players[raiders].controller;
    // The index stays and the stamp differs, so the handle no longer names the raider although the
    // raider still exists. The cast keeps the sum in 16 bits: 65535 + 1 gives 0, which differs
    // from the old stamp too.
    world.players[raiders].controller = EntityHandle(uint16_t(live.stamp + 1), live.index);
    ActionPlayerMoveStateStationary b;
    b.players.mode = 0;
    const std::string raiderBefore = usable_test::recordOf(*raider);
    EXPECT_FALSE(run(b));
    EXPECT_TRUE(world.players[raiders].controller.isNull());
    EXPECT_EQ(usable_test::recordOf(*raider), raiderBefore);
    EXPECT_EQ(local->moveType(), String("Stationary"));
}

TEST_F(ScriptControllers, KillUnitFinishesOnceItsTagNamesNothing) {
    Actor* boss = tag(member(human, 40.0f), "boss");
    Actor* guard = tag(member(human, 42.0f), "boss");
    auto kill = make<ActionPlayerPriorityKillUnit>();
    kill->players.player = raiders;
    kill->unit = String("boss");
    // The trigger is kept out of the World and updated by hand, so the test alone sets the times
    // at which it runs. Here update() gives true while the trigger goes on and false once it is
    // complete.
    auto t = triggerOf(props(make<ConditionAlways>(), std::move(kill)));
    world.tickTime = 100.0f;
    EXPECT_TRUE(t->update());
    EXPECT_EQ(t->fireCount, 0u);
    boss->destroy();
    // A poll is due, 4 s after the first update. The guard still bears the tag, so losing the boss
    // does not finish the action.
    world.tickTime = 104.0f;
    EXPECT_TRUE(t->update());
    EXPECT_EQ(t->fireCount, 0u);
    // The last one leaves the name map; the next poll, at most 3 s on,
    // finishes the action and the trigger counts its firing.
    world.eraseName(String("boss"), guard->selfHandle);
    // The last poll was at 104, so the next is due at 107: at 106.9 the emptied tag goes
    // unnoticed.
    world.tickTime = 106.9f;
    EXPECT_TRUE(t->update());
    EXPECT_EQ(t->fireCount, 0u);
    world.tickTime = 107.0f;
    EXPECT_FALSE(t->update());  // a completed one-shot
    // The count rises on completion, not when the actions start; it was 0 through the whole wait.
    EXPECT_EQ(t->fireCount, 1u);
}

// A never-finishing command holds its trigger fired for good: the actions
// after a non-blocking one run once, those after a blocking one never.
TEST_F(ScriptControllers, AStationaryCommandKeepsItsTriggerFired) {
    for (bool blocking : {false, true}) {
        SCOPED_TRACE(blocking);
        world.vars.clear();
        auto stay = make<ActionPlayerMoveStateStationary>();
        stay->players.player = raiders;
        stay->blocking = blocking;
        auto set = make<ActionSetVariable>();
        set->variable = String("count");
        set->value = String("1");
        auto t = triggerOf(props(make<ConditionAlways>(), std::move(stay), std::move(set)), true);
        world.tickTime = 100.0f;
        EXPECT_TRUE(t->update());
        EXPECT_EQ(world.vars.get(String("count")), String(blocking ? "" : "1"));
        // Cleared once the first update is over, so a later run of the Set Variable action would
        // put the value back and show.
        world.vars.clear();
        // Steps of 0.5 s from 100.5 to 120 take in six polls of the command, at 103, 106 and so on
        // to 118.
        for (int i = 1; i <= 40; ++i) {
            world.tickTime = 100.0f + float(i) * 0.5f;
            EXPECT_TRUE(t->update());
        }
        // The repeating trigger never completed, so never fired again.
        EXPECT_EQ(t->fireCount, 0u);
        EXPECT_TRUE(world.vars.get(String("count")).isEmpty());
        EXPECT_EQ(raider->moveType(), String("Stationary"));
    }
}

}  // namespace unit_action_test
