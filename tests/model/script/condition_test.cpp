// The conditions on quantities, script states, weapon modes, the mode of
// play, the recorded dialog, exit grids and sight: their schemas and
// descriptions, and their tests on a kit World with stand-in members.
#include <gtest/gtest.h>

#include <cstring>

#include "model/net/commands.h"
#include "model/script/interface_events.h"
#include "script_test_kit.h"
#include "support/warning_capture.h"
#include "tools/path_routes.h"

namespace condition_test {

using namespace script_test;
using world_test::place;
using world_test::TestActor;

// A World of three players: 0 the scenery, 1 "Ann" (team 1), 2 "Bob" (team 2).
class Conditions : public ScriptTest {
protected:
    Conditions() {
        // The resize comes first because the lines below index players 1 and 2. Each of those two
        // is on a team of its own, so a check on "Team 1" reads Ann alone and one on "Team 2"
        // reads Bob alone.
        world.players.resize(3);
        std::strcpy(world.players[1].name, "Ann");
        std::strcpy(world.players[2].name, "Bob");
        world.players[1].team = 1;
        world.players[2].team = 2;
    }
    // Links the actor and its player both ways: the actor carries the player's index, and the
    // player's member list gets the actor's handle. Tests later change the returned actor
    // directly, for example by clearing alive, and leave the list as it is.
    TestActor* member(int32_t player, const Vec3& at, const char* name = "m") {
        TestActor* m = world_test::make<TestActor>(name);
        m->playerIndex = player;
        place(*m, at);
        world.players[size_t(player)].members.push_back(m->selfHandle);
        return m;
    }
    // The tag goes both on the entity and into the world's tag table, so that a condition naming
    // it by text can find it.
    Entity* tagged(const char* tag) {
        TestActor* e = world_test::make<TestActor>(tag);
        e->tagName = tag;
        world.addTag(String(tag), e->selfHandle);
        return e;
    }
    // A code-5 record as the client's batch executes it.
    void recordDialog(uint32_t mode, EntityHandle party) {
        CommandRecord r = CommandRecord::make(CommandRecord::InterfaceEvent, EntityHandle());
        // The event code and the dialog mode share one value, with the mode in steps of 256: mode
        // 4 adds 1024 to the code.
        r.setValue(InterfaceEvent::dialogModeChanged + 256 * mode);
        r.target = party;
        executeInterfaceEvent(world, r);
    }
    // Describes the property with no filter and collects the field names in the order of the
    // description, so a comparison with a list of keys also checks their order.
    static std::vector<std::string> keysOf(TriggerProperty& p) {
        EntityStream s;
        s.describe(p, {}, 0, false);
        std::vector<std::string> keys;
        for (const EntityStreamField& f : s.records) keys.push_back(f.name.c_str());
        return keys;
    }
    // The result points into the records of s, so s must outlive it and must not be described
    // again while it is in use. A key the schema lacks gives null.
    static const EntityStreamField* describedField(EntityStream& s, TriggerProperty& p, const char* key) {
        s.describe(p, {}, 0, false);
        for (const EntityStreamField& f : s.records)
            if (f.name == String(key)) return &f;
        return nullptr;
    }
};

// ---- Schemas and descriptions ----

TEST_F(Conditions, DescriptionsOfEveryClass) {
    ConditionTheMost most;
    // The kit fills the whole condition first; the two player fields are set after it, so that
    // they are the ones that remain and the text begins with "Ann".
    setNonDefaultCondition(most);
    most.players.player = 1;
    most.players.mode = 1;
    ConditionTheLeast least;
    setNonDefaultCondition(least);
    ConditionQuantityCheckTeam team;
    setNonDefaultCondition(team);
    ConditionQuantityCheckPlayer player;
    // Mode 3 with player 2 reads "Enemies of Bob", while mode 1 names the player itself, as in the
    // case of the Most above.
    player.players.mode = 3;
    player.players.player = 2;
    // The leading 2 reads as "Exactly". The two bounds are equal, so the text shows a single 7
    // where the team case shows the range 3-5.
    player.check.has = QualifiedNumber{2, 7, 7};
    player.check.type = QuantityType{String("Attribute"), String("hitPoints")};
    ConditionQuantityCheckUnit unit;
    // Only the unit is set, so the rest of the expected text, "Less than 1 Kills at Anywhere",
    // comes from the constructor values.
    unit.unit = String("guard");
    ConditionObjectScriptState state;
    setNonDefaultCondition(state);
    ConditionWeaponModeEquals weapon;
    setNonDefaultCondition(weapon);
    ConditionWorldPlayModeEquals play;
    setNonDefaultCondition(play);
    ConditionGUIOpen gui;
    gui.gui = String("Loot");
    ConditionAllAliveAtExitGrids grids;
    grids.players.player = 1;
    ConditionCanSee see;
    setNonDefaultCondition(see);
    const struct {
        TriggerProperty* p;
        const char* text;
    } cases[] = {
        {&most, "Ann has the Most Skill sneak at yard"},
        {&least, "All players has the Least Deaths at hill"},
        {&team, "Raiders has More than 3-5 Skill sneak not at yard"},
        {&player, "Enemies of Bob has Exactly 7 Attribute hitPoints% at Anywhere"},
        {&unit, "guard has Less than 1 Kills at Anywhere"},
        {&state, "Object Script State of gate"},
        {&weapon, "Weapon rifle mode is Burst"},
        {&play, "World mode is CTB"},
        {&gui, "Gui 'Loot' is open"},
        {&grids, "Ann has all alive at exid grids"},
        {&see, "Player Ann can see player Enemies of Ann"},
    };
    // The trace names the expected text, which tells the cases apart when one of them fails in the
    // loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.p->description(), String(c.text));
    }
}

TEST_F(Conditions, SchemasKeysHiddenFlagsAndConstructorValues) {
    ConditionQuantityCheckPlayer player;
    ConditionQuantityCheckTeam team;
    ConditionQuantityCheckUnit unit;
    ConditionTheMost most;
    ConditionTheLeast least;
    ConditionObjectScriptState state;
    ConditionWeaponModeEquals weapon;
    ConditionWorldPlayModeEquals play;
    ConditionGUIOpen gui;
    ConditionAllAliveAtExitGrids grids;
    ConditionCanSee see;
    using Keys = std::vector<std::string>;
    const struct {
        TriggerProperty* p;
        Keys keys;
        bool hidden;
    } cases[] = {
        {&most, {"Player", "has the Most", "at"}, false},
        {&least, {"Player", "has the Least", "at"}, false},
        {&team, {"Team", "has", "type", "at", "inLocation"}, false},
        {&player, {"Player", "has", "type", "at", "inLocation"}, false},
        {&unit, {"Unit", "has", "type", "at", "inLocation"}, false},
        {&state, {"Unit", "ScriptState"}, false},
        {&weapon, {"Weapon", "WeaponMode"}, true},
        {&play, {"WorldMode"}, true},
        {&gui, {"Gui"}, true},
        {&grids, {"Players at Exit Grid"}, false},
        {&see, {"Player1", "Player2"}, false},
    };
    // Keys are compared as whole ordered lists, so an added, renamed or moved field fails here.
    // The hidden flag differs by class, but none of the classes may report itself as an action.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.p->name().c_str());
        EXPECT_EQ(keysOf(*c.p), c.keys);
        EXPECT_EQ(c.p->isHidden(), c.hidden);
        EXPECT_FALSE(c.p->isAction());
    }
    // Constructor values, and the schema defaults a record without keys gives.
    EXPECT_EQ(most.type.type, String("Kills"));
    EXPECT_EQ(most.location, String("Anywhere"));
    EXPECT_EQ(player.check.type.type, String("Kills"));
    EXPECT_EQ(player.check.has, (QualifiedNumber{0, 1, 1}));
    EXPECT_TRUE(player.check.inLocation);
    EXPECT_EQ(player.players.mode, 1);
    EXPECT_EQ(player.players.player, 0);
    EXPECT_TRUE(state.state);
    EXPECT_TRUE(weapon.mode.isEmpty());
    EXPECT_TRUE(play.mode.isEmpty());
    EXPECT_EQ(gui.gui, String("None"));
    ConditionAlways always;
    // Cuts 4 + 6 = 10 bytes from the front, the 6 being the length of "Always". The reads below go
    // straight to an existing object, so its class needs no key in the stream, and the record left
    // over holds no field keys.
    const std::string noKeys = propertyBytes(always).substr(4 + 6);  // without the key "Always"
    readBytes(noKeys, [&](BIStream& in) { return EntityStream::readBinary(most, in, false); });
    readBytes(noKeys, [&](BIStream& in) { return EntityStream::readBinary(player, in, false); });
    readBytes(noKeys, [&](BIStream& in) { return EntityStream::readBinary(weapon, in, false); });
    readBytes(noKeys, [&](BIStream& in) { return EntityStream::readBinary(play, in, false); });
    // Reading a record without keys replaces the constructor values: the type goes from "Kills" to
    // "Alive", and the empty modes become "Single" and "TB". A condition made in code and one
    // loaded from a bare record therefore differ.
    EXPECT_EQ(most.type.type, String("Alive"));
    EXPECT_EQ(player.check.type.type, String("Alive"));
    EXPECT_EQ(weapon.mode, String("Single"));
    EXPECT_EQ(play.mode, String("TB"));
}

TEST_F(Conditions, OtherUnitOnlyForLootStealAndBarter) {
    const char* const texts[] = {"None",   "Inv",     "Main",     "Char",   "Loot",  "Steal",
                                 "Barter", "Options", "Abiliton", "Vizpad", "Speech"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        ConditionGUIOpen gui;
        gui.gui = String(text);
        // The other unit is set for every window, so its absence from the bytes can only come from
        // the chosen text.
        gui.otherUnit = String("mark");
        const bool withParty = std::string(text) == "Loot" || text == std::string("Steal") || text == std::string("Barter");
        const std::string bytes = propertyBytes(gui);
        // Looks for the key name in the raw bytes. For a window without a party the whole field is
        // left out, not written empty.
        EXPECT_EQ(bytes.find("Other Unit") != std::string::npos, withParty);
        std::unique_ptr<TriggerProperty> back;
        ASSERT_TRUE(readBytes(bytes, [&](BIStream& in) {
            // The registry reads the class key itself and creates the object, so it gets the full
            // bytes here. A null result makes the read fail.
            back = triggerPropertyRegistry().read(in, String("t"));
            return back != nullptr;
        }));
        auto* read = dynamic_cast<ConditionGUIOpen*>(back.get());
        ASSERT_TRUE(read);
        EXPECT_EQ(read->gui, String(text));
        // For "Inv" and the others without a party, "mark" is lost on the way through the file and
        // reads back as an empty text.
        EXPECT_EQ(read->otherUnit, String(withParty ? "mark" : ""));
        // Writing the object again must give the same bytes, so a load and save changes nothing.
        EXPECT_EQ(propertyBytes(*read), bytes);
    }
}

TEST_F(Conditions, ChoiceListsInTheEditor) {
    // A renamed team keeps its place in the list, so "Raiders" is expected between "Team 2" and
    // "Team 5", where teams 3 and 4 would have stood.
    world.teams[3].name = String("Raiders");
    world.teams[4].inUse = 0;  // "Team 4" is not offered
    ConditionQuantityCheckTeam team;
    ConditionWeaponModeEquals weapon;
    ConditionWorldPlayModeEquals play;
    ConditionGUIOpen gui;
    // Copies the texts out before the local stream, which owns the field, goes away. A missing key
    // gives an empty list, which fails the comparisons below.
    auto allowed = [&](TriggerProperty& p, const char* key) {
        EntityStream s;
        const EntityStreamField* f = describedField(s, p, key);
        std::vector<std::string> out;
        if (f)
            for (const String& a : f->allowed) out.push_back(a.c_str());
        return out;
    };
    // Team 0 ("No Team") is out of use after a clear.
    EXPECT_EQ(allowed(team, "Team"), (std::vector<std::string>{"Team 1", "Team 2", "Raiders", "Team 5", "Team 6",
                                                               "Team 7", "Team 8"}));
    EXPECT_EQ(allowed(weapon, "WeaponMode"),
              (std::vector<std::string>{"Single", "Burst", "Throw", "Swing", "Slash", "Thrust", "One", "Two", "Three",
                                        "Four", "Reload"}));
    EXPECT_EQ(allowed(play, "WorldMode"), (std::vector<std::string>{"TB", "CTB"}));
    EXPECT_EQ(allowed(gui, "Gui").size(), 11u);
    // Files carry the value only.
    team.team = String("Raiders");
    const std::string bytes = propertyBytes(team);
    // "Team 1" is one of the offered choices but not the chosen value, so finding it in the bytes
    // would mean that the choice list had been written too.
    EXPECT_EQ(bytes.find("Team 1"), std::string::npos);
}

// ---- The Most and The Least ----

TEST_F(Conditions, TheMostAndTheLeastNeverHold) {
    member(1, Vec3(1.0f, 0.0f, 1.0f));
    // Ann has three kills and Bob none, so a real comparison would name her as the one with the
    // most. The condition is still expected to be false.
    world.players[1].killPositions.assign(3, Vec3());
    ConditionTheMost most;
    most.players.player = 1;
    most.type = QuantityType{String("Kills"), String()};
    ConditionTheLeast least;
    least.players.mode = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(most.test());
        EXPECT_FALSE(least.test());
    }
    // A trigger holding one never fires.
    auto probe = make<ProbeAction>();
    // Taken before the move below, which leaves probe empty; the trigger owns the action from then
    // on.
    ProbeAction* p = probe.get();
    add(triggerOf(props(std::make_unique<ConditionTheMost>(), std::move(probe)), true));
    runTicks(20);
    // The action counts its starts, so zero after 20 ticks shows that the false condition held the
    // trigger back for the whole run.
    EXPECT_EQ(p->starts, 0);
}

// ---- World mode of play ----

TEST_F(Conditions, WorldModeOfPlay) {
    // "CTB" needs realTime set and "TB" needs it clear. An empty text matches neither, and "tb"
    // fails because case counts.
    const struct {
        const char* mode;
        int32_t realTime;
        bool holds;
    } cases[] = {
        {"CTB", 1, true}, {"CTB", 0, false}, {"TB", 0, true}, {"TB", 1, false},
        {"", 0, false},   {"", 1, false},    {"tb", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.realTime));
        ConditionWorldPlayModeEquals play;  // made in code, never streamed
        play.mode = String(c.mode);
        world.realTime = c.realTime;
        EXPECT_EQ(play.test(), c.holds);
    }
}

// ---- Gui Open ----

TEST_F(Conditions, GuiOpenFollowsTheRecordedModeAndParty) {
    Entity* box = tagged("box");
    Entity* other = tagged("crate");
    const char* const texts[] = {"None",   "Inv",     "Main",     "Char",   "Loot",  "Steal",
                                 "Barter", "Options", "Abiliton", "Vizpad", "Speech"};
    // Before any record: mode 0, nothing open.
    {
        // A new condition asks for "None", which holds while the recorded mode is 0; "Inv" needs
        // mode 1.
        ConditionGUIOpen inv;
        inv.gui = String("Inv");
        EXPECT_FALSE(inv.test());
        ConditionGUIOpen none;
        EXPECT_TRUE(none.test());
    }
    // The mode is the index into texts, so mode 4 is "Loot". The loop goes on to 11, one past the
    // last index, where no text may hold.
    for (uint32_t mode = 0; mode <= 11; ++mode) {
        recordDialog(mode, box->selfHandle);
        for (int32_t k = 0; k < 11; ++k) {
            SCOPED_TRACE(std::to_string(mode) + " " + texts[k]);
            ConditionGUIOpen gui;
            gui.gui = String(texts[k]);
            // Names the recorded party for all the texts. "Loot" and "Steal" need the match, and
            // the same name must not stop the windows that have no party.
            gui.otherUnit = String("box");
            // Mode 6 opens no barter window: "Barter" never holds.
            EXPECT_EQ(gui.test(), uint32_t(k) == mode && k != 6);
        }
    }
    ConditionGUIOpen loot;
    loot.gui = String("Loot");
    loot.otherUnit = String("box");
    // The mode is right for "Loot" in both records here; only the party changes, so the two
    // results differ by the container alone.
    recordDialog(4, other->selfHandle);
    EXPECT_FALSE(loot.test());  // the window shows another container
    recordDialog(4, box->selfHandle);
    EXPECT_TRUE(loot.test());
    // The loot window is still open on the box, but a name that no entity is tagged with matches
    // no party.
    loot.otherUnit = String("nobody");
    EXPECT_FALSE(loot.test());
    // Texts outside the eleven never hold.
    for (const char* text : {"", "inv", "Unknown"}) {
        ConditionGUIOpen odd;
        odd.gui = String(text);
        // Mode 0 is where "None" holds, so this shows that an unknown text is not taken for the
        // first entry.
        recordDialog(0, EntityHandle());
        EXPECT_FALSE(odd.test()) << text;
    }
    // Two human players: no one interface to ask.
    recordDialog(1, EntityHandle());
    ConditionGUIOpen inv;
    inv.gui = String("Inv");
    EXPECT_TRUE(inv.test());
    // The recorded mode is still 1, as the check above has just shown, so the change to false
    // comes from the human flags alone.
    world.players[1].human = 1;
    world.players[2].human = 1;
    EXPECT_FALSE(inv.test());
}

// ---- Quantities ----

TEST_F(Conditions, QuantityOfPlayers) {
    // Kills: 3 by Ann, 1 by Bob.
    world.players[1].killPositions.assign(3, Vec3(5.0f, 0.0f, 5.0f));
    world.players[2].killPositions.assign(1, Vec3(50.0f, 0.0f, 50.0f));
    ConditionQuantityCheckPlayer kills;
    kills.players.mode = 0;
    // More than 4, summed over all players: 3 + 1 = 4 is not enough, and Bob's second kill makes
    // 5. The limit itself does not count.
    kills.check.has = QualifiedNumber{1, 4, 4};
    EXPECT_FALSE(kills.test());
    world.players[2].killPositions.push_back(Vec3());
    EXPECT_TRUE(kills.test());

    // Exactly 0 alive: Bob's only member dies.
    TestActor* bob = member(2, Vec3(20.0f, 0.0f, 20.0f));
    ConditionQuantityCheckPlayer none;
    // The mode keeps its constructor value 1, so player 2 means Bob alone. No location is set
    // either, so his position plays no part.
    none.players.player = 2;
    none.check.has = QualifiedNumber{2, 0, 0};
    none.check.type = QuantityType{String("Alive"), String()};
    EXPECT_FALSE(none.test());
    // Bob stays in the member list; the count must go by the alive flag and not by the length of
    // the list.
    bob->alive = false;
    EXPECT_TRUE(none.test());
    // Nobody selected: 0, without a division for "hitPoints".
    ConditionQuantityCheckPlayer nobody;
    // The world has players 0 to 2, so 9 must select nobody and must not be used as an index.
    nobody.players.player = 9;
    nobody.check.has = QualifiedNumber{2, 0, 0};
    nobody.check.type = QuantityType{String("Attribute"), String("hitPoints")};
    EXPECT_TRUE(nobody.test());
}

TEST_F(Conditions, QuantityOfTeamsAndZones) {
    Zone yard;
    yard.name = String("yard");
    yard.boxMin = Vec3(0.0f, 0.0f, 0.0f);
    yard.boxMax = Vec3(10.0f, 10.0f, 10.0f);
    world.zones.push_back(yard);
    // The bounds take in all the kills placed below, the farthest at 60.
    world.map.boundsRect = MapBoundsRect{-100.0f, -100.0f, 100.0f, 100.0f};
    // Team 1's kills: one in the yard, two outside it.
    world.players[1].killPositions = {Vec3(5.0f, 0.0f, 5.0f), Vec3(50.0f, 0.0f, 50.0f), Vec3(60.0f, 0.0f, 60.0f)};
    // The yard holds 1 kill and 2 lie outside, which adds up to the 3 of "Anywhere". A zone name
    // that matches nothing counts like "Anywhere", not like an empty zone. Bob has no kills, so
    // Team 2 gives 0.
    const struct {
        const char* name;
        const char* team;
        const char* location;
        bool inLocation;
        int16_t exactly;
    } cases[] = {
        {"in the yard", "Team 1", "yard", true, 1},
        {"outside the yard", "Team 1", "yard", false, 2},
        {"anywhere", "Team 1", "Anywhere", true, 3},
        {"anywhere, flag clear changes nothing", "Team 1", "Anywhere", false, 3},
        {"a name no zone has", "Team 1", "nowhere", true, 3},
        {"another team", "Team 2", "Anywhere", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConditionQuantityCheckTeam q;
        q.team = String(c.team);
        q.check.location = String(c.location);
        q.check.inLocation = c.inLocation;
        // Tries the expected number and both neighbours, so a pass fixes the count: for 2 it tests
        // 1, 2 and 3, and only 2 may hold. The casts are needed because the sums are int and the
        // list wants one type.
        for (int16_t n : {int16_t(c.exactly - 1), c.exactly, int16_t(c.exactly + 1)}) {
            q.check.has = QualifiedNumber{2, n, n};
            EXPECT_EQ(q.test(), n == c.exactly) << n;
        }
    }
    // An unknown team fails silently, even where 0 would compare true.
    WarningCapture warnings;
    ConditionQuantityCheckTeam unknown;
    unknown.team = String("Nobody");
    unknown.check.has = QualifiedNumber{0, 1, 1};
    EXPECT_FALSE(unknown.test());
    EXPECT_EQ(warnings.count(), 0u);
}

TEST_F(Conditions, UnmatchedTagsWarnAtEveryTest) {
    WarningCapture warnings;
    ConditionQuantityCheckUnit unit;
    unit.unit = String("ghost");
    unit.check.has = QualifiedNumber{0, 1, 1};  // 0 would hold
    ConditionObjectScriptState state;
    state.unit = String("ghost");
    ConditionWeaponModeEquals weapon;
    weapon.weapon = String("ghost");
    weapon.mode = String("Burst");
    // Three conditions over two rounds make the 6 warnings checked below, so a warning given only
    // the first time would fail. Within a round they come in the order of the calls: unit, state,
    // weapon.
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(unit.test());
        // With no match the script state and weapon mode conditions hold, while the quantity check
        // fails. A trigger that names a missing unit thus behaves differently by condition class.
        EXPECT_TRUE(state.test());
        EXPECT_TRUE(weapon.test());
    }
    ASSERT_EQ(warnings.count(), 6u);
    EXPECT_NE(warnings.all()[0].find("script did not specify a unit - aborting"), std::string::npos);
    EXPECT_NE(warnings.all()[1].find("script did not specify a unit - aborting"), std::string::npos);
    EXPECT_NE(warnings.all()[2].find("script did not specify a weapon - aborting"), std::string::npos);
}

// ---- Exit grids ----

class ExitGrids : public Conditions {
protected:
    void SetUp() override {
        // The map has to exist before tiles can be placed in it. The grid tile differs from the
        // floor by its last argument, 0x100, the mark that the condition looks for.
        ASSERT_TRUE(world.map.create(MapBox{-512, 0, -512, 512, 256, 512}));
        ASSERT_NE(route_table::placeBlock(world.map, route_table::floorBlock()), nullptr);
        // The grid: x and z 0 to 8, top at 4, like the floor it lies in.
        grid = route_table::placeBlock(world.map, MapBox{0, 0, 0, 8, 4, 8}, 0x100);
        ASSERT_NE(grid, nullptr);
        condition.players.player = 1;
    }
    MapObjectCore* grid = nullptr;
    ConditionAllAliveAtExitGrids condition;
};

TEST_F(ExitGrids, EveryLivingMemberOnAGrid) {
    // y 1.0 puts the box's low face at height 4, one unit above the grid's
    // top unit: the box extended downward reaches it. 1.25 is two above.
    TestActor* a = member(1, Vec3(0.5f, 1.0f, 0.5f));
    TestActor* b = member(1, Vec3(1.0f, 1.0f, 1.0f));
    EXPECT_FALSE(condition.test());  // switched off
    // The same two members fail before this line and pass after it, so the world's switch alone
    // decides.
    world.exitGrids = 1;
    EXPECT_TRUE(condition.test());
    b->position = Vec3(1.0f, 1.25f, 1.0f);
    // A direct write to position does not refresh the actor's map bounds, so each move in this
    // test is followed by this call before the condition is asked again.
    b->updateMapBounds();
    EXPECT_FALSE(condition.test());
    // Off the grid, on the plain floor (a placed tile without 0x100).
    b->position = Vec3(5.0f, 1.0f, 5.0f);
    b->updateMapBounds();
    EXPECT_FALSE(condition.test());
    // The dead do not count; with every member dead it holds, also
    // nowhere near a grid.
    b->alive = false;
    // Only b has died, still standing off the grid, and a is alive on it. The result turns true
    // because b is skipped.
    EXPECT_TRUE(condition.test());
    a->alive = false;
    a->position = Vec3(6.0f, 1.0f, 6.0f);
    a->updateMapBounds();
    EXPECT_TRUE(condition.test());
    world.exitGrids = 0;
    // The switch comes before the members: with it off, even a set in which nobody can fail gives
    // false.
    EXPECT_FALSE(condition.test());
    // No player selected: nobody fails.
    world.exitGrids = 1;
    // Player 7 does not exist, so there is no member to check and the condition holds, as it does
    // when all members are dead.
    condition.players.player = 7;
    EXPECT_TRUE(condition.test());
}

TEST_F(ExitGrids, OnlyPlacedTilesMarkedAsGrids) {
    member(1, Vec3(0.5f, 1.0f, 0.5f));
    world.exitGrids = 1;
    // An assertion, because the false results below mean something only if the member stands on a
    // working grid to begin with.
    ASSERT_TRUE(condition.test());
    // The complement of the flag is an int, so it is cast back to the width of flags. The tile
    // keeps its 0x100 mark here, which shows that the mark alone is not enough.
    grid->flags &= uint8_t(~MapObjectCore::FLAG_TILE_OBJECT);
    EXPECT_FALSE(condition.test());
    grid->flags |= MapObjectCore::FLAG_TILE_OBJECT;
    // The placed-tile flag is back by now, so this failure comes from the missing 0x100 alone.
    grid->tileFlags = 0x1 | 0x4;  // passable and the other kind, not a grid
    EXPECT_FALSE(condition.test());
    // The mark is tested as one bit among others: 0x100 | 0x1 | 0x4 is 0x105, which a comparison
    // with 0x100 would turn down.
    grid->tileFlags = 0x100 | 0x1 | 0x4;  // a grid whatever else it is
    EXPECT_TRUE(condition.test());
}

// ---- Sight ----

TEST_F(Conditions, CanSeeLivingMembersFully) {
    TestActor* seer = member(1, Vec3(0.0f, 0.0f, 0.0f), "seer");
    TestActor* far = member(2, Vec3(101.0f, 0.0f, 0.0f), "far");
    ConditionCanSee see;
    see.seers.player = 1;
    see.seen.player = 2;
    // A keen seer senses the far member only dimly: that is not seeing.
    seer->setPerception(90);
    // Fixes the premise: the player's sight of the far member is at level 2, neither zero nor
    // full. A condition that took any level above zero as seeing would wrongly hold on the next
    // line.
    ASSERT_EQ(world.players[1].canSeeEntity(far->selfHandle, true), 2);
    EXPECT_FALSE(see.test());
    // The far member stays in the set and is still only dimly sensed, so one fully seen member is
    // enough.
    TestActor* near = member(2, Vec3(5.0f, 0.0f, 0.0f), "near");
    EXPECT_TRUE(see.test());
    // It dies between two polls: no longer seen.
    near->alive = false;
    EXPECT_FALSE(see.test());
    // Both sets {1, 0}: player 0 against its own living members.
    ConditionCanSee own;
    // An empty set gives false here, unlike the exit grids, where an empty set holds: sight needs
    // one member that is seen, the grids need none that fails.
    EXPECT_FALSE(own.test());  // player 0 has no members yet
    member(0, Vec3(-40.0f, 0.0f, 0.0f), "own a");
    member(0, Vec3(-36.0f, 0.0f, 0.0f), "own b");
    EXPECT_TRUE(own.test());
}

}  // namespace condition_test
