// The set's missions over the build's set: each loads and starts through
// the game start's own path with each squad it is built for, the squad on
// its spawn point's hexagon and the briefing told, and the data check
// finds nothing missing on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

#include "model/entity/actor/actor.h"
#include "model/entity/entity_registry.h"
#include "model/entity/usable/breakable.h"
#include "model/entity/usable/combat_fx.h"
#include "model/entity/usable/container.h"
#include "morvane/file/binary_stream.h"

#include "tests/tools/demo_data/data_check.h"
#include "morvane/file/file_manager.h"
#include "morvane/string/dictionary.h"
#include "morvane/format/format_manager.h"
#include "morvane/image/image.h"
#include "morvane/map/map_region.h"
#include "morvane/map/tile.h"
#include "tools/demo_data/mission_sheets.h"
#include "support/temp_folder.h"
#include "tests/tools/demo_data/data_tour_missions.h"
#include "model/script/interface_events.h"
#include "model/script/trigger.h"
#include "model/script/trigger_action.h"
#include "model/script/trigger_condition.h"

namespace {

using data_check::Check;
using demo_data::missions::MissionDef;
using demo_data_test::MountedSet;

class Missions : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(demo_data_test::haveSet()) << demo_data_test::missingSet(); }
    void TearDown() override {
        language = Language();
        gameData = GameData();
    }
};

// The files the menus start by name exist and start with a squad of six
// (the title screen's) or two (the campaign's), each member on the
// hexagon around the player's spawn point, facing away from it; the
// briefing is listed under the mission's title, the title its text box shows.
TEST_F(Missions, EachMissionStartsWithEachSquadOnItsSpawnPoint) {
    struct Case {
        const char* mission;
        bool six, two;
    } cases[] = {
        {"tut1", true, false},     {"tut2a", true, false},    {"tut2b", true, false},   {"tut2c", true, false},
        {"mission1", true, true}, {"mission2", true, true}, {"mission3", true, true},
    };
    MountedSet set;
    Check check(set);
    for (const Case& c : cases) {
        const MissionDef* def = demo_data::missions::findMission(c.mission);
        ASSERT_NE(def, nullptr) << c.mission;
        EXPECT_EQ(def->forSix, c.six) << c.mission;
        EXPECT_EQ(def->forTwo, c.two) << c.mission;
        for (int32_t size : {6, 2}) {
            if ((size == 6 && !c.six) || (size == 2 && !c.two)) continue;
            SCOPED_TRACE(std::string(c.mission) + " with " + std::to_string(size));
            check.run(std::string("mission ") + c.mission, [&] {
                data_tour::MissionStart run(*def, size == 6 ? data_tour::squadSix() : data_tour::squadTwo());
                ASSERT_TRUE(run.start());
                Entity* spawn = run.spawnPoint(1);
                ASSERT_NE(spawn, nullptr);
                EXPECT_EQ(spawn->tagName, String(demo_data::missions::squadTag));
                const std::vector<Entity*> squad = run.members(1);
                ASSERT_EQ(squad.size(), size_t(size));
                for (Entity* m : squad) {
                    const float dx = m->position.x - spawn->position.x, dz = m->position.z - spawn->position.z;
                    EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 1.5f, 0.01f);
                    EXPECT_EQ(m->tagName, String(demo_data::missions::squadTag));
                }
                World& world = run.world;
                EXPECT_EQ(world.speechFile, String(def->speechFile().c_str()));
                ASSERT_EQ(world.speechNames.size(), 1u);
                EXPECT_EQ(world.speechNames[0], String(def->title.c_str()));
                ASSERT_EQ(world.speechLists[0].size(), 1u);
                EXPECT_FALSE(world.speechLists[0][0].isEmpty());
                EXPECT_GT(world.triggers.triggerCount(), 2u);
                EXPECT_FALSE(world.objectives.empty());
                ASSERT_TRUE(world.minimap);
                EXPECT_GE(world.minimap->width(), 510);
                EXPECT_GE(world.minimap->height(), 330);
            });
        }
    }
    EXPECT_TRUE(check.misses().empty()) << data_check::describe(check.misses());
}

// The first tutorial's speech file is the one the character screen names.
// Every roof tile of every mission's map (a tile marked as roof) is in a
// group of its own building, not the default group 0: the map view pops
// the roof over the squad by that group, and a roof of group 0 never
// lifts. A building's walls rise in two courses: the high course (9 or
// more over the floor, where the popping cone reaches) is in a group whose
// children hold the roof's, so that popping it lifts the roof too. Floors
// and everything lower stay in group 0.
TEST_F(Missions, EveryRoofIsInAGroupThatPops) {
    MountedSet set;
    data_tour::SetWorld own;
    World& world = own.world();
    for (const char* name : {"tut1", "tut2a", "tut2b", "tut2c", "mission1", "mission2", "mission3", "skirmish"}) {
        SCOPED_TRACE(name);
        const MissionDef* def = demo_data::missions::findMission(name);
        ASSERT_NE(def, nullptr);
        // The map alone: its objects and groups.
        ASSERT_TRUE(world.loadFile(String(def->file().c_str()), false, nullptr, false, nullptr));
        const std::vector<MapGroup>& groups = world.map.groups;
        int32_t roofs = 0, grouped = 0, lowInGroups = 0, highCourses = 0, highLinked = 0;
        std::set<int32_t> roofGroups;
        std::vector<const MapObjectCore*> high;
        for (MapRegion* region : world.map.regions) {
            if (!region) continue;
            std::vector<MapObjectCore*> objects;
            region->appendObjects(objects);
            for (const MapObjectCore* o : objects) {
                if (!o->isTileObject()) continue;
                const Tile* t = world.map.tile(o->tileIndex);
                const bool inGroup = o->group > 0 && size_t(o->group) < groups.size();
                if (t && t->byteA == 1) {
                    ++roofs;
                    grouped += inGroup;
                    if (inGroup) roofGroups.insert(o->group);
                } else if (o->group != 0 && o->bounds.y0 < 10) {
                    ++lowInGroups;
                } else if (o->group != 0) {
                    high.push_back(o);
                }
            }
        }
        for (const MapObjectCore* o : high) {
            ++highCourses;
            if (o->group <= 0 || size_t(o->group) >= groups.size()) continue;
            for (uint32_t child : groups[size_t(o->group)].children)
                if (roofGroups.count(int32_t(child))) {
                    ++highLinked;
                    break;
                }
        }
        EXPECT_EQ(grouped, roofs) << roofs << " roof tiles";
        EXPECT_EQ(lowInGroups, 0);
        EXPECT_EQ(highLinked, highCourses) << "high wall courses whose group's children hold a roof's";
        // Each roofed building's high course is grouped: as many wall groups
        // as roof groups.
        std::set<int32_t> wallGroups;
        for (const MapObjectCore* o : high) wallGroups.insert(o->group);
        EXPECT_EQ(wallGroups.size(), roofGroups.size());
    }
}

TEST_F(Missions, TheFirstTutorialsSpeechFileIsTheFixedName) {
    const MissionDef* tut1 = demo_data::missions::findMission("tut1");
    ASSERT_NE(tut1, nullptr);
    EXPECT_EQ(tut1->speechFile(), "locale/missions/tutorial1/tutorial1.txt");
    EXPECT_EQ(tut1->file(), "campaigns/missions/demo/tut1.mis");
}

// The lobby's missions folder holds the multiplayer missions alone (its
// file dialog lists nothing else), and the data's default mission of a new
// lobby is the skirmish there.
TEST_F(Missions, TheLobbysFolderHoldsTheMultiplayerMissionsAndTheDataNamesTheSkirmishAsDefault) {
    MountedSet set;
    FolderInfo listing;
    ASSERT_TRUE(fileManager.getFolder(String("missions"), listing));
    std::vector<std::string> names;
    for (const String& n : listing.names)
        if (n != String(".") && n != String("..")) names.push_back(std::string(n.c_str()));
    EXPECT_EQ(names, std::vector<std::string>{"skirmish.mis"});
    for (const MissionDef& m : demo_data::missions::missions())
        EXPECT_EQ(m.file().rfind("missions/", 0) == 0, m.multiplayer) << m.name;
    Dictionary defaults;
    ASSERT_TRUE(defaults.Load(String(demo_data::missions::defaultMissionFile)));
    EXPECT_EQ(std::string(defaults.Find(String("def_mission")).c_str()), "missions/skirmish.mis");
    EXPECT_TRUE(fileManager.exists(defaults.Find(String("def_mission"))));
}

// The skirmish: no campaign reaches it; each of the two human players'
// squads is the mission's own four, placed near its own tagged spawn
// point.
TEST_F(Missions, TheSkirmishHoldsTwoSquadsAtTheirOwnSpawnPoints) {
    MountedSet set;
    Check check(set);
    check.run("mission skirmish", [&] {
        data_tour::MissionStart run(*demo_data::missions::findMission("skirmish"), {});
        ASSERT_TRUE(run.start({1, 2}));
        for (int32_t p : {1, 2}) {
            SCOPED_TRACE(p);
            Entity* spawn = run.spawnPoint(p);
            ASSERT_NE(spawn, nullptr);
            EXPECT_EQ(spawn->tagName, String(p == 1 ? "blue" : "red"));
            const std::vector<Entity*> squad = run.members(p);
            ASSERT_EQ(squad.size(), 4u);
            for (Entity* m : squad) {
                EXPECT_EQ(m->tagName, spawn->tagName);
                EXPECT_LT(std::fabs(m->position.z - spawn->position.z), 6.0f);
            }
        }
        EXPECT_TRUE(run.world.isMultiplayer());
        // Each side can fight the other: every member is hostile to every
        // member across, friendly to its own.
        for (Entity* a : run.members(1))
            for (int32_t p : {1, 2})
                for (Entity* b : run.members(p))
                    if (a != b) {
                        EXPECT_EQ(a->isHostileTo(b->selfHandle), p == 2)
                            << a->getDisplayName().c_str() << " to " << b->getDisplayName().c_str();
                    }
        // Eight different people.
        std::vector<std::string> names;
        for (int32_t p : {1, 2})
            for (Entity* m : run.members(p)) names.push_back(m->getDisplayName().c_str());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(std::unique(names.begin(), names.end()), names.end()) << "a name twice";
    });
    EXPECT_TRUE(check.misses().empty()) << data_check::describe(check.misses());
}

// One player against a computer player on the skirmish: the computer's
// squad thinks with its own brains, every peer alike, and the fight comes
// to the player unbidden and ends with a winner.
TEST_F(Missions, TheSkirmishAgainstAComputerPlayerIsFoughtToAWinner) {
    MountedSet set;
    Check check(set);
    check.run("mission skirmish against the computer", [&] {
        DevicelessSound sound;
        data_tour::MissionStart run(*demo_data::missions::findMission("skirmish"), {});
        ASSERT_TRUE(run.start({1}, {2}));
        const std::vector<Entity*> red = run.members(2);
        ASSERT_EQ(red.size(), 4u);
        std::vector<Vec3> from;
        for (Entity* m : red) {
            EntityHandle brain = m->attached;
            EXPECT_TRUE(run.world.entityFromHandle(brain)->isAI()) << m->getDisplayName().c_str();
            from.push_back(m->position);
        }
        EXPECT_FALSE(run.world.isMultiplayer());
        demo_data::walkthroughs::Walkthrough none{"skirmish", 1, {}, ""};
        data_tour::Walk walker(run.world, none);
        int32_t ticks = 0;
        for (; ticks < 6000 && !walker.ended(); ++ticks) walker.tick();
        EXPECT_TRUE(walker.ended()) << "no winner after " << ticks << " ticks; " << run.members(1).size()
                                    << " blue and " << run.members(2).size() << " red standing";
        float moved = 0.0f;
        for (size_t i = 0; i < red.size(); ++i) moved = std::max(moved, (red[i]->position - from[i]).length());
        EXPECT_GT(moved, 5.0f) << "the computer's squad stood still";
        EXPECT_TRUE(run.members(1).empty() != run.members(2).empty());
    });
    EXPECT_TRUE(check.misses().empty()) << data_check::describe(check.misses());
}

// Each mission's whole map is drawn by the map's own whole-map picture into
// the sheets: a JPEG named for the mission (not left under the picture's
// numbered name) that reads back at the size its entry gives, shows more
// than one colour and names the tiles of its map.
TEST_F(Missions, EachMissionsWholeMapIsASheetDrawnByTheMapsPicture) {
    TempFolder sheets;
    std::vector<demo_data::SheetInfo> out;
    std::string why;
    ASSERT_TRUE(demo_data::drawMissionSheets(demo_data_test::coreFolder(), sheets.path(), out, &why)) << why;
    if (!imageFormatManager.isCreated()) createManager(imageFormatManager);
    const String searched = fileManager.searchPath();
    fileManager.setSearchPath(String(sheets.path().c_str()));
    for (const MissionDef& m : demo_data::missions::missions()) {
        SCOPED_TRACE(m.name);
        const std::string file = "mission_" + m.name + "_map.jpg";
        const auto it = std::find_if(out.begin(), out.end(), [&](const auto& s) { return s.file == file; });
        ASSERT_NE(it, out.end());
        EXPECT_FALSE(std::filesystem::exists(sheets / ("mission_" + m.name + "_map - 0000.jpg")));
        RefPtr<Image> picture(imageFormatManager.loadImage(String(file.c_str())));
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->width(), it->width);
        EXPECT_EQ(picture->height(), it->height);
        EXPECT_GT(picture->width(), 1000);
        Color corner{}, middle{};
        picture->readPixel(&corner, Point{0, 0});
        picture->readPixel(&middle, Point{picture->width() / 2, picture->height() / 2});
        EXPECT_FALSE(corner.r == middle.r && corner.g == middle.g && corner.b == middle.b);
        ASSERT_FALSE(it->names.empty());
        for (const std::string& tile : it->names) EXPECT_EQ(tile.rfind("tiles/", 0), 0u) << tile;
    }
    fileManager.setSearchPath(searched);
}

}  // namespace

namespace {

// Each walkthrough plays its mission to the ending its last step expects,
// within its tick limits, the campaign's first two with the title
// screen's six and the campaign's two; "tut2c" and "mission1" turn-based
// as well. The
// third mission's gate wants the key carried from the first: the campaign
// tour plays it.
TEST_F(Missions, EachWalkthroughPlaysItsMissionToItsEnding) {
    struct Case {
        const char* mission;
        int32_t squad;  // 6, 2 or 0 (the mission's own two squads)
        bool turnBased;
    } cases[] = {
        {"tut1", 6, false},     {"tut2a", 6, false},    {"tut2b", 6, false}, {"tut2c", 6, false},
        {"tut2c", 6, true},     {"mission1", 6, false}, {"mission1", 6, true}, {"mission1", 2, false},
        {"mission1", 2, true},  {"mission2", 6, false}, {"mission2", 2, false}, {"skirmish", 0, false},
    };
    MountedSet set;
    Check check(set);
    for (const Case& c : cases) {
        const std::string name =
            std::string("walkthrough ") + c.mission + " with " + std::to_string(c.squad) + (c.turnBased ? " turn-based" : "");
        SCOPED_TRACE(name);
        check.run(name, [&] {
            DevicelessSound sound;
            data_tour::MissionStart run(*demo_data::missions::findMission(c.mission),
                                        c.squad == 6   ? data_tour::squadSix()
                                        : c.squad == 2 ? data_tour::squadTwo()
                                                       : std::vector<std::string>());
            ASSERT_TRUE(run.start(c.squad ? std::vector<int32_t>{1} : std::vector<int32_t>{1, 2}));
            options.game.turnBased = c.turnBased ? 1 : 0;
            const auto* walk = demo_data::walkthroughs::findWalkthrough(c.mission);
            ASSERT_NE(walk, nullptr);
            data_tour::Walk play(run.world, *walk);
            EXPECT_TRUE(play.play());
            EXPECT_EQ(play.ending(), walk->ending);
            options.game.turnBased = 0;
        });
    }
    EXPECT_TRUE(check.misses().empty()) << data_check::describe(check.misses());
}

// The tutorials' prompts come one at a time, each once the player has done
// what the one before asked: the World ticks through the lockstep path with
// the boxes answered as the interface does, the player's acts made
// directly or as orders (a crate's hit points gone, a member standing
// somewhere, a posture, the equipment screen's mode as its record sets
// it); with nothing done no prompt comes. Every text of the tutorial shows
// once, in its order, and the last one's close ends it on the win
// picture. The real window plays the same by clicks (test_e2e).
TEST_F(Missions, EachTutorialPromptWaitsForWhatTheOneBeforeAsked) {
    MountedSet set;
    Check check(set);
    using Act = std::function<void(World&, data_tour::Walk&)>;
    const auto breakOne = [](World& w, data_tour::Walk&) {
        std::vector<EntityHandle> handles;
        w.findByName(String("target"), handles);
        for (EntityHandle h : handles)
            if (auto* crate = dynamic_cast<Breakable*>(w.entityFromHandle(h)); crate && crate->isAlive()) {
                crate->condition.hitPoints = 0;
                return;
            }
    };
    // The first member, or every one, stood at the point.
    const auto standAt = [](float x, float z, bool all = false) {
        return [x, z, all](World& w, data_tour::Walk&) {
            float dx = 0.0f;
            for (EntityHandle h : w.players[1].members)
                if (Entity* e = w.entityFromHandle(h); e != w.nullEntity) {
                    e->position = Vec3(x + dx, e->position.y, z);
                    e->updateMapBounds();
                    if (!all) return;
                    dx += 0.5f;
                }
        };
    };
    // The first entity of the tag, and its handle.
    const auto entity = [](World& w, const char* tag) {
        std::vector<EntityHandle> handles;
        w.findByName(String(tag), handles);
        return handles.empty() ? w.nullEntity : w.entityFromHandle(handles.front());
    };
    const auto tagged = [=](World& w, const char* tag) { return entity(w, tag)->selfHandle; };
    const auto member = [](World& w) { return dynamic_cast<Actor*>(w.entityFromHandle(w.players[1].members.front())); };
    // The item of the tag moved from the holder to the first member.
    const auto give = [=](World& w, const char* from, const char* tag) {
        EntityHandle moved, stack;
        entity(w, from)->releaseItem(tagged(w, tag), moved, 1);
        member(w)->addToInventory(moved, stack, 1, 1);
    };
    const auto killAll = [](const char* tag) {
        return [tag](World& w, data_tour::Walk&) {
            std::vector<EntityHandle> handles;
            w.findByName(String(tag), handles);
            for (EntityHandle h : handles) w.entityFromHandle(h)->kill(String());
        };
    };
    // An order of the squad's, given through the client for the member
    // whose turn it is (in real time the first), once it is the squad's.
    const auto order = [](CommandRecord::Type type, float dx = 0.0f) {
        return [type, dx](World& w, data_tour::Walk& walk) {
            EntityHandle h = w.players[1].members.front();
            for (int32_t i = 0; i < 400 && !w.realTime; ++i) {
                EntityHandle on = w.currentTurnEntity();
                if (Entity* e = w.entityFromHandle(on); e != w.nullEntity && e->playerIndex == 1) {
                    h = on;
                    break;
                }
                walk.tick();
            }
            CommandRecord r = CommandRecord::make(type, h);
            r.point = w.entityFromHandle(h)->position + Vec3(dx, 0.0f, 0.0f);
            walk.client().sendCommand(r);
        };
    };
    struct Case {
        const char* mission;
        std::vector<const char*> first;                 // shown with nothing done, after the briefing
        std::vector<std::pair<Act, const char*>> acts;  // an act and the prompt it brings
    };
    const Case cases[] = {
        // The rats' prompt comes as soon as they see a member before their
        // doorway, outside their hut.
        {"tut1",
         {"tut1_select"},
         {{standAt(21, 12), "tut1_move"},
          {standAt(23, 21), "tut1_camera"},
          {order(CommandRecord::Crouch), "tut1_stances"},
          {order(CommandRecord::Prone), "tut1_prone"},
          {[=](World& w, data_tour::Walk& walk) {
               order(CommandRecord::Stand)(w, walk);
               standAt(14, 27)(w, walk);
           },
           "tut1_door"},
          {[=](World& w, data_tour::Walk&) { entity(w, "hutdoor")->setScriptState(1); }, "tut1_locker"},
          {[=](World& w, data_tour::Walk&) { give(w, "locker", "firstaid"); }, "tut1_heal"},
          {standAt(47, 27.5f), "tut1_rats"},
          {killAll("rat"), "tut1_exit"},
          {standAt(57, 20, true), "tut1_done"}}},
        {"tut2a",
         {"tut2a_range"},
         {{breakOne, "tut2a_modes"},
          {breakOne, "tut2a_aim"},
          {breakOne, "tut2a_cover"},
          {standAt(40, 25), "tut2a_reload"},
          {killAll("raider"), "tut2a_done"}}},
        // On to the end: his pockets opened, his death and his body looted,
        // each its own act (he sleeps through a member walking in).
        {"tut2b",
         {"tut2b_inventory"},
         {{[](World&, data_tour::Walk&) {
               interfaceEvents.dialogMode = uint32_t(ConditionGUIOpen::modeOf(String("Inv")));
           },
           "tut2b_hands"},
          {[=](World& w, data_tour::Walk&) { member(w)->pickUpAndEquip(tagged(w, "grenade"), Actor::Hand1, true); },
           "tut2b_grenade"},
          {[=](World& w, data_tour::Walk&) {
               interfaceEvents.dialogMode = 0;
               dynamic_cast<Breakable*>(entity(w, "crate"))->condition.hitPoints = 0;
           },
           "tut2b_mine"},
          {[=](World& w, data_tour::Walk&) { member(w)->pickUpAndEquip(tagged(w, "mine"), Actor::Hand2, true); },
           "tut2b_lock"},
          {[=](World& w, data_tour::Walk&) { entity(w, "chest")->setScriptState(1); }, "tut2b_store"},
          {standAt(40, 30), "tut2b_steal"},
          {[=](World& w, data_tour::Walk&) {
               interfaceEvents.dialogMode = uint32_t(ConditionGUIOpen::modeOf(String("Steal")));
               interfaceEvents.dialogParty = tagged(w, "sleeper");
           },
           "tut2b_attack"},
          {[=](World& w, data_tour::Walk&) {
               interfaceEvents.dialogMode = 0;
               entity(w, "sleeper")->kill(String());
           },
           "tut2b_loot"},
          {[=](World& w, data_tour::Walk&) { give(w, "sleeper", "stash"); }, "tut2b_done"}}},
        // In turns: a walk by the member on turn, its crouch, the patrol down.
        {"tut2c",
         {"tut2c_combat", "tut2c_points"},
         {{order(CommandRecord::Move, 4.0f), "tut2c_stances"},
          {order(CommandRecord::Crouch), "tut2c_end_turn"},
          {killAll("patrol"), "tut2c_done"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mission);
        check.run(std::string("prompts of ") + c.mission, [&] {
            DevicelessSound sound;
            const MissionDef& def = *demo_data::missions::findMission(c.mission);
            const auto textOf = [&](const std::string& key) {
                for (const auto& l : def.lines)
                    if (l.key == key) return l.text;
                return std::string("<no text ") + key + ">";
            };
            data_tour::MissionStart run(def, data_tour::squadSix());
            ASSERT_TRUE(run.start());
            demo_data::walkthroughs::Walkthrough none{c.mission, 1, {}, ""};
            data_tour::Walk walk(run.world, none);
            std::vector<std::string> shown;
            const auto idle = [&](int32_t ticks) {
                for (int32_t i = 0; i < ticks && !walk.ended(); ++i) walk.tick();
                shown.clear();
                for (const std::string& call : walk.handler.calls)
                    if (call.rfind("messageBox ", 0) == 0) shown.push_back(call);
            };
            const auto expectShown = [&](size_t at, const std::string& key) {
                ASSERT_GT(shown.size(), at) << "no prompt " << key;
                EXPECT_NE(shown[at].find(textOf(key)), std::string::npos) << key << ": " << shown[at];
            };
            // The briefing and the prompts that ask nothing first, then
            // nothing while nothing is done.
            idle(40 + 30 * int32_t(c.first.size()));
            std::vector<std::string> expected{def.briefKey()};
            expected.insert(expected.end(), c.first.begin(), c.first.end());
            ASSERT_EQ(shown.size(), expected.size()) << shown.back();
            for (size_t i = 0; i < expected.size(); ++i) expectShown(i, expected[i]);
            idle(120);
            EXPECT_EQ(shown.size(), expected.size()) << shown.back();
            for (const auto& [act, key] : c.acts) {
                SCOPED_TRACE(key);
                const size_t before = shown.size();
                act(run.world, walk);
                idle(40);
                ASSERT_EQ(shown.size(), before + 1) << "not one prompt after the act";
                expectShown(before, key);
                // Nothing more until the next act; the last one's close ends
                // the tutorial.
                idle(80);
                EXPECT_EQ(shown.size(), before + 1) << shown.back();
            }
            EXPECT_EQ(walk.ending(), "Win Screen");
            // Each text once: the wrist computer lists the same.
            std::set<std::string> once(shown.begin(), shown.end());
            EXPECT_EQ(once.size(), shown.size());
            interfaceEvents = InterfaceEventState();
        });
    }
    EXPECT_TRUE(check.misses().empty()) << data_check::describe(check.misses());
}

}  // namespace

namespace {

// The experience of every carried member, in order.
std::vector<int32_t> carriedExperience(World& world) {
    std::vector<int32_t> out;
    for (const RefPtr<File>& f : campaign.carriedEntities) {
        f->seek(0);
        BIStream in(f.get(), Stream::Attach::share);
        EntityHandle h = EntityRegistry::createFromStream(in);
        auto* a = dynamic_cast<Actor*>(world.entityFromHandle(h));
        out.push_back(a ? a->attributes.current.traits[Traits::experience] : -1);
        if (Entity* e = world.entityFromHandle(h); e != world.nullEntity) e->destroy();
    }
    world.flushDeletes();
    return out;
}

// The campaign as the game start's demo loop plays it: "campaigns/demo2.cam"
// loaded, each mission of Campaign::nextMission loaded and spawned from the
// carried squad, played by its walkthrough to "End Mission" "World Map"
// (which stores the squad), until the win screen after the third. The
// squad's experience and items and the game clock carry from mission to
// mission; the supplies taken in the first open the grenade cache in the
// third. The campaign's own two (a start character and Rex) win all three,
// which are built for them, on the campaign's clock: the third with the
// grenades the supplies bought, thrown from the hall's front.
TEST_F(Missions, TheCampaignPlaysItsMissionsInOrderWithTheSquadCarried) {
    struct Case {
        const char* name;
        std::vector<std::string> squad;
        std::vector<std::string> played;
    } cases[] = {
        {"six", data_tour::squadSix(), {"mission1", "mission2", "mission3"}},
        {"two", data_tour::squadTwo(), {"mission1", "mission2", "mission3"}},
    };
    MountedSet set;
    Check check(set);
    DevicelessSound sound;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t size = c.squad.size();
        // Holds the World the squad is made in; each mission gets a World of
        // its own (each step mounts the set again: a World kit leaves its own).
        std::unique_ptr<data_tour::MissionStart> start;
        check.run(std::string("campaign file, squad of ") + c.name, [&] {
            start = std::make_unique<data_tour::MissionStart>(*demo_data::missions::findMission("mission1"),
                                                              std::vector<std::string>());
            ASSERT_TRUE(campaign.load(String(demo_data::missions::campaignFile)));
            ASSERT_EQ(campaign.coreMissions.size(), 3u);
            EXPECT_EQ(campaign.coreMissions[0].state, 1);
            EXPECT_EQ(campaign.coreMissions[1].state, 0);
            EXPECT_EQ(campaign.coreMissions[2].state, 0);
            EXPECT_TRUE(campaign.encounters.empty());
            EXPECT_EQ(campaign.randomForces.size(), 1u);
            EXPECT_TRUE(campaign.mapPicture);
            EXPECT_GT(campaign.gameClock, 0u);
            for (const std::string& f : c.squad) campaign.storeEntity(EntityRegistry::loadEntityFile(String(f.c_str())));
        });
        ASSERT_FALSE(HasFatalFailure());
        std::vector<std::string> played;
        uint64_t clock = campaign.gameClock;
        int32_t experience = 0;
        bool finished = false;
        while (played.size() < c.played.size() && !finished && !HasFatalFailure()) {
            const std::string file = campaign.currentMission.c_str();
            const MissionDef* def = nullptr;
            for (const MissionDef& m : demo_data::missions::missions())
                if (m.file() == file) def = &m;
            ASSERT_NE(def, nullptr) << file;
            SCOPED_TRACE(def->name);
            played.push_back(def->name);
            check.run("campaign " + def->name + ", squad of " + c.name, [&] {
                data_tour::MissionStart mission(*def, {}, true);
                ASSERT_EQ(campaign.carriedEntities.size(), size);
                World& world = mission.world;
                ASSERT_TRUE(mission.start());
                // A member who fell in an earlier mission comes along dead.
                ASSERT_FALSE(mission.members(1).empty());
                EXPECT_EQ(world.player(1)->members.size(), size);
                EXPECT_EQ(world.gameMs, clock);
                // What the last mission handed on arrives: its experience, and
                // the chief's key in the third.
                for (Entity* m : mission.members(1))
                    EXPECT_GE(dynamic_cast<Actor*>(m)->attributes.current.traits[Traits::experience], experience);
                if (def->name == "mission3") {
                    bool key = false;
                    for (EntityHandle h : world.player(1)->members)
                        key = key || world.entityFromHandle(h)->hasItemNamed(String("gate"));
                    EXPECT_TRUE(key);
                }
                const auto* walk = demo_data::walkthroughs::findWalkthrough(def->name);
                ASSERT_NE(walk, nullptr);
                data_tour::Walk play(world, *walk);
                ASSERT_TRUE(play.play());
                ASSERT_EQ(play.ending(), walk->ending);
                if (def->name == "mission1") {
                    EXPECT_EQ(campaign.vars.get(String("supplies")), String("yes"));
                    const std::vector<int32_t> xp = carriedExperience(world);
                    ASSERT_EQ(xp.size(), size);
                    experience = *std::min_element(xp.begin(), xp.end());
                    EXPECT_GE(experience, 100);
                }
                if (def->name == "mission3") {
                    std::vector<EntityHandle> cache;
                    world.findByName(String("grenades"), cache);
                    ASSERT_EQ(cache.size(), 1u);
                    EXPECT_EQ(world.entityFromHandle(cache[0])->currentAnimation(), String("Opened"));
                    EXPECT_EQ(showWinScreen, 1);
                }
                EXPECT_GT(world.gameMs, clock);
                clock = world.gameMs;
                campaign.gameClock = world.gameMs;
                finished = campaign.nextMission(String(file.c_str()));
            });
        }
        EXPECT_EQ(played, c.played);
        EXPECT_EQ(finished, c.played.size() == 3);
        start.reset();
    }
    EXPECT_TRUE(check.misses().empty()) << data_check::describe(check.misses());
}

// Without the supplies of the first mission the third's grenade cache stays
// closed; with them it opens.
TEST_F(Missions, TheGrenadeCacheOpensOnlyWithTheSupplies) {
    MountedSet set;
    Check check(set);
    for (bool supplies : {false, true}) check.run(supplies ? "cache with supplies" : "cache without supplies", [&] {
        SCOPED_TRACE(supplies);
        data_tour::MissionStart run(*demo_data::missions::findMission("mission3"), data_tour::squadTwo());
        if (supplies) campaign.vars.set(String("supplies"), String("yes"));
        ASSERT_TRUE(run.start());
        data_tour::Walk play(run.world, *demo_data::walkthroughs::findWalkthrough("mission3"));
        for (int i = 0; i < 150; ++i) play.tick();
        std::vector<EntityHandle> cache;
        run.world.findByName(String("grenades"), cache);
        ASSERT_EQ(cache.size(), 1u);
        EXPECT_EQ(run.world.entityFromHandle(cache[0])->currentAnimation(), String(supplies ? "Opened" : "Closed"));
    });
    EXPECT_TRUE(check.misses().empty()) << data_check::describe(check.misses());
}

// The outpost's supply cache says what its chest holds: every stack in it,
// those its chest's file brings and those the mission adds, by the name the
// loot window shows.
TEST_F(Missions, TheSupplyCachesMessageNamesEverythingItsChestHolds) {
    MountedSet set;
    Check check(set);
    check.run("the outpost's cache", [&] {
        DevicelessSound sound;
        data_tour::MissionStart run(*demo_data::missions::findMission("mission1"), data_tour::squadTwo());
        ASSERT_TRUE(run.start());
        const auto lower = [](String s) { return std::string(s.toLower().c_str()); };
        const std::string message = lower(run.world.speechTexts.Find(String("m1_cache")));
        ASSERT_FALSE(message.empty());
        std::vector<EntityHandle> cache;
        run.world.findByName(String("cache"), cache);
        ASSERT_EQ(cache.size(), 1u);
        std::set<std::string> held;
        for (EntityHandle h : run.world.entityFromHandle(cache[0])->contents())
            held.insert(lower(language.itemText.Find(String("name_") + run.world.entityFromHandle(h)->displayName)));
        EXPECT_GE(held.size(), 4u) << "the grenades and scrap of the chest's file, the mission's rations and kit";
        for (const std::string& name : held) {
            EXPECT_FALSE(name.empty());
            EXPECT_NE(message.find(name), std::string::npos) << "\"" << message << "\" does not name " << name;
        }
    });
    EXPECT_TRUE(check.misses().empty()) << data_check::describe(check.misses());
}

// The Gear tutorial teaches picking a lock, not luck: its squad's first
// member picks the chest's lock at nearly every try.
TEST_F(Missions, TheGearTutorialsChestLockPicksAtNearlyEveryTry) {
    MountedSet set;
    Check check(set);
    check.run("the Gear tutorial's chest", [&] {
        DevicelessSound sound;
        data_tour::MissionStart run(*demo_data::missions::findMission("tut2b"), data_tour::squadSix());
        ASSERT_TRUE(run.start());
        std::vector<EntityHandle> chest;
        run.world.findByName(String("chest"), chest);
        ASSERT_EQ(chest.size(), 1u);
        auto* lock = dynamic_cast<Container*>(run.world.entityFromHandle(chest[0]));
        ASSERT_NE(lock, nullptr);
        ASSERT_TRUE(lock->isLockedFlag);
        const EntityHandle picker = run.world.players[1].members.front();
        int32_t picked = 0;
        constexpr int32_t tries = 40;
        for (int32_t i = 0; i < tries; ++i) {
            const uint8_t locked = lock->isLockedFlag;
            const ActionResult r = lock->useSkillOn(String("lockpick"), picker, EntityHandle());
            picked += r.flags == 0 && lock->isLockedFlag != locked;
        }
        EXPECT_GE(picked, tries * 85 / 100);
    });
    EXPECT_TRUE(check.misses().empty()) << data_check::describe(check.misses());
}

}  // namespace

namespace {

// A walkthrough is the same game each time it is played: run twice, the
// same ending and the same per-tick checksums (the third mission's fight
// with the campaign's two among them).
TEST_F(Missions, AWalkthroughPlaysAlikeTwice) {
    MountedSet set;
    Check check(set);
    for (const char* name : {"tut1", "skirmish", "mission3"}) {
        SCOPED_TRACE(name);
        const MissionDef& def = *demo_data::missions::findMission(name);
        const auto& walk = *demo_data::walkthroughs::findWalkthrough(name);
        const bool own = def.name == "skirmish";
        // The third mission with the campaign's two, as the first two hand
        // it on: the supplies taken and the chief's key carried.
        const bool third = def.name == "mission3";
        auto play = [&](std::map<int32_t, uint32_t>& sums, std::string& ending) {
            DevicelessSound sound;
            data_tour::MissionStart run(def, own     ? std::vector<std::string>()
                                             : third ? data_tour::squadTwo()
                                                     : data_tour::squadSix());
            if (third) campaign.vars.set(String("supplies"), String("yes"));
            ASSERT_TRUE(run.start(own ? std::vector<int32_t>{1, 2} : std::vector<int32_t>{1}));
            if (third) {
                EntityHandle key = EntityRegistry::loadEntityFile(String("entities/keys/StoreKey.ent"));
                Entity* k = run.world.entityFromHandle(key);
                ASSERT_NE(k, run.world.nullEntity);
                k->tagName = String("gate");
                run.world.addTag(String("gate"), key);
                EntityHandle stack;
                ASSERT_EQ(run.members(1).front()->addToInventory(key, stack, 1, 0).flags, 0u);
            }
            data_tour::Walk walker(run.world, walk);
            ASSERT_TRUE(walker.play());
            sums = walker.tickSums;
            ending = walker.ending();
        };
        std::map<int32_t, uint32_t> first, second;
        std::string end1, end2;
        // Each run in a step of its own: a World kit leaves its own search path.
        check.run(std::string("first ") + name, [&] { play(first, end1); });
        check.run(std::string("second ") + name, [&] { play(second, end2); });
        EXPECT_EQ(end1, walk.ending);
        EXPECT_EQ(end2, end1);
        EXPECT_GT(first.size(), 100u);
        EXPECT_TRUE(first == second);
    }
    EXPECT_TRUE(check.misses().empty()) << data_check::describe(check.misses());
}

}  // namespace

namespace {

// A walkthrough saved at its middle step and loaded into a fresh World plays
// to the same ending, every tick after the save with the same entity
// checksums as the run that went on without saving. (A save holding a
// corpse below 0 hit points loads it at 0, as the actor's fix-ups do: its
// checksum differs from then on, so the saves here are taken before any
// character dies.)
TEST_F(Missions, AWalkthroughSavedAtItsMiddleStepAndLoadedPlaysOnAlike) {
    MountedSet set;
    Check check(set);
    for (const char* name : {"tut1", "tut2b", "mission2"}) {
        SCOPED_TRACE(name);
        const MissionDef& def = *demo_data::missions::findMission(name);
        const auto& walk = *demo_data::walkthroughs::findWalkthrough(name);
        const size_t middle = walk.steps.size() / 2;
        std::string saved, played, loaded;
        int32_t savedAt = 0;
        std::map<int32_t, uint32_t> reference, resumed;
        check.run(std::string("played on ") + name, [&] {
            DevicelessSound sound;
            data_tour::MissionStart run(def, data_tour::squadSix());
            ASSERT_TRUE(run.start());
            data_tour::Walk walker(run.world, walk);
            ASSERT_TRUE(walker.play(0, middle));
            savedAt = run.world.tick;
            saved = walker.savedGame();
            ASSERT_FALSE(saved.empty());
            ASSERT_TRUE(walker.play(middle));
            played = walker.ending();
            reference = walker.tickSums;
        });
        check.run(std::string("loaded ") + name, [&] {
            DevicelessSound sound;
            // A saved game carries no squad in: its own is in the file.
            data_tour::MissionStart run(def, {});
            data_tour::Walk walker(run.world, walk);
            ASSERT_TRUE(walker.loadSaved(saved));
            ASSERT_EQ(run.world.tick, savedAt);
            EXPECT_EQ(run.world.player(1)->members.size(), 6u);
            ASSERT_TRUE(walker.play(middle));
            loaded = walker.ending();
            resumed = walker.tickSums;
        });
        EXPECT_EQ(played, walk.ending);
        EXPECT_EQ(loaded, played);
        ASSERT_FALSE(resumed.empty());
        int32_t differs = -1;
        for (const auto& [tick, sum] : resumed) {
            const auto it = reference.find(tick);
            if (it == reference.end() || it->second != sum) {
                differs = tick;
                break;
            }
        }
        EXPECT_EQ(differs, -1) << "first differing tick after the save of tick " << savedAt;
        EXPECT_EQ(resumed.rbegin()->first, reference.rbegin()->first);
    }
    EXPECT_TRUE(check.misses().empty()) << data_check::describe(check.misses());
}

// A blast the script sets off kills the squad: the mission's own trigger
// ends it on the death screen.
TEST_F(Missions, ASquadKilledByAScriptedBlastEndsOnTheDeathScreen) {
    MountedSet set;
    Check check(set);
    check.run("death screen", [&] {
        DevicelessSound sound;
        data_tour::MissionStart run(*demo_data::missions::findMission("mission2"), data_tour::squadSix());
        ASSERT_TRUE(run.start());
        auto blast = std::make_unique<ActionKillEntity>();
        blast->unit = String(demo_data::missions::squadTag);
        blast->deathType = String("Explode");
        auto t = std::make_unique<Trigger>();
        t->setName(String("rock fall"));
        t->addProperty(std::make_unique<ConditionAlways>());
        t->addProperty(std::move(blast));
        run.world.triggers.addTrigger(std::move(t));
        demo_data::walkthroughs::Walkthrough none{"mission2", 1, {}, "Death Screen"};
        data_tour::Walk walker(run.world, none);
        for (int i = 0; i < 300 && !walker.ended(); ++i) walker.tick();
        EXPECT_TRUE(run.members(1).empty());
        EXPECT_EQ(walker.ending(), "Death Screen");
        EXPECT_EQ(showDeathScreen, 1);
    });
    EXPECT_TRUE(check.misses().empty()) << data_check::describe(check.misses());
}

}  // namespace

namespace {

// With the first tutorial's briefing voice and one wall tile hidden, and its
// speech file one key short, the tour names exactly those.
TEST_F(Missions, HiddenMissionFilesAndTextsFailTheTourNamingThem) {
    const MissionDef& tut1 = *demo_data::missions::findMission("tut1");
    TempFolder copy;
    std::filesystem::copy(demo_data_test::coreFolder(), copy / "core", std::filesystem::copy_options::recursive);
    const std::string voice = tut1.voiceFile(tut1.briefKey()), tile = "tiles/wall_brick_x.til";
    std::filesystem::remove(copy / ("core/" + voice));
    std::filesystem::remove(copy / ("core/" + tile));
    const std::string speech = demo_data_test::readText(copy / ("core/" + tut1.speechFile()));
    const size_t at = speech.find("{tut1_select} = {");
    ASSERT_NE(at, std::string::npos);
    std::string cut = speech;
    cut.erase(at, speech.find('\n', at) + 1 - at);
    copy.write("core/" + tut1.speechFile(), cut);
    MountedSet set({}, copy / "core");
    Check check(set);
    check.run("tut1", [&] {
        DevicelessSound sound;
        data_tour::MissionStart run(tut1, data_tour::squadSix());
        ASSERT_TRUE(run.start());
        data_tour::Walk walker(run.world, *demo_data::walkthroughs::findWalkthrough("tut1"));
        for (int i = 0; i < 40; ++i) walker.tick();
    });
    std::vector<data_check::Miss> named;
    for (const data_check::Miss& m : check.misses())
        if (m.what != "warning") named.push_back(m);
    const std::vector<data_check::Miss> expected = {
        {"tut1", "file", tile},
        {"tut1", "file", voice},
        {"tut1", "text key (" + tut1.speechFile() + ")", "tut1_select"},
    };
    auto sorted = [](std::vector<data_check::Miss> v) {
        std::sort(v.begin(), v.end(), [](const data_check::Miss& a, const data_check::Miss& b) {
            return a.what + a.name < b.what + b.name;
        });
        return v;
    };
    EXPECT_EQ(sorted(named), sorted(expected)) << data_check::describe(check.misses());
    language = Language();
    gameData = GameData();
}

}  // namespace

namespace {

// The Turns tutorial is fought in turns with the option off (a fresh
// user's): the turns start before the patrol comes, the tutorial's texts
// follow the briefing in order, each naming the key or click it asks for,
// and the walkthrough wins it.
TEST_F(Missions, TheTurnsTutorialIsFoughtInTurnsWhateverTheOption) {
    MountedSet set;
    Check check(set);
    check.run("the Turns tutorial with the option off", [&] {
        DevicelessSound sound;
        data_tour::MissionStart run(*demo_data::missions::findMission("tut2c"), data_tour::squadSix());
        ASSERT_TRUE(run.start({1}));
        options.game.turnBased = 0;
        const auto* walk = demo_data::walkthroughs::findWalkthrough("tut2c");
        ASSERT_NE(walk, nullptr);
        data_tour::Walk play(run.world, *walk);
        for (int32_t i = 0; i < 20 && run.world.realTime; ++i) play.tick();
        EXPECT_EQ(run.world.realTime, 0);
        for (Entity* m : run.members(1)) EXPECT_TRUE(m->isAlive());
        EXPECT_TRUE(play.play());
        EXPECT_EQ(play.ending(), "Win Screen");
        std::vector<std::string> boxes;
        for (const std::string& c : play.handler.calls)
            if (c.rfind("messageBox", 0) == 0) boxes.push_back(c);
        ASSERT_EQ(boxes.size(), 6u);
        EXPECT_NE(boxes[0].find("This time we fight in turns."), std::string::npos);
        EXPECT_NE(boxes[1].find("Everyone acts in turn."), std::string::npos);
        EXPECT_NE(boxes[2].find("Click a raider"), std::string::npos);
        EXPECT_NE(boxes[3].find("keypad"), std::string::npos);
        for (const char* named : {"Turn on the End panel", "Space", "All"})
            EXPECT_NE(boxes[4].find(named), std::string::npos) << named;
        EXPECT_NE(boxes[5].find("The patrol is beaten."), std::string::npos);
    });
}

}  // namespace

namespace {

// The Turns tutorial never stalls once its patrol is down, however it fell
// (the squad's fire without a walk or a crouch, the patrol's own crossfire):
// the prompts not yet shown follow one another, in order, to its end.
TEST_F(Missions, TheTurnsTutorialEndsOnceThePatrolIsDownWhateverWasDone) {
    MountedSet set;
    Check check(set);
    check.run("the Turns tutorial's patrol down", [&] {
        DevicelessSound sound;
        const MissionDef& def = *demo_data::missions::findMission("tut2c");
        data_tour::MissionStart run(def, data_tour::squadSix());
        ASSERT_TRUE(run.start({1}));
        demo_data::walkthroughs::Walkthrough none{"tut2c", 1, {}, ""};
        data_tour::Walk walk(run.world, none);
        for (int32_t i = 0; i < 150; ++i) walk.tick();
        for (Entity* raider : run.members(2)) raider->kill(String());
        for (int32_t i = 0; i < 400 && !walk.ended(); ++i) walk.tick();
        std::vector<std::string> shown;
        for (const std::string& c : walk.handler.calls)
            if (c.rfind("messageBox ", 0) == 0) shown.push_back(c);
        const char* keys[] = {"tut2c_combat", "tut2c_points", "tut2c_stances", "tut2c_end_turn", "tut2c_done"};
        ASSERT_EQ(shown.size(), std::size(keys) + 1);
        for (size_t i = 0; i < std::size(keys); ++i)
            for (const auto& l : def.lines) {
                if (l.key == keys[i]) {
                    EXPECT_NE(shown[i + 1].find(l.text), std::string::npos) << keys[i];
                }
            }
        EXPECT_EQ(walk.ending(), "Win Screen");
    });
    EXPECT_TRUE(check.misses().empty()) << data_check::describe(check.misses());
}

// The Turns tutorial's patrol comes to a squad that waits: nobody of the
// squad is ordered anywhere and each ends its turn, yet the raiders walk
// their beat up to the squad and open fire on it, turn after turn.
TEST_F(Missions, TheTurnsTutorialsPatrolComesToASquadThatWaits) {
    MountedSet set;
    Check check(set);
    check.run("the Turns tutorial with a waiting squad", [&] {
        DevicelessSound sound;
        data_tour::MissionStart run(*demo_data::missions::findMission("tut2c"), data_tour::squadSix());
        ASSERT_TRUE(run.start({1}));
        demo_data::walkthroughs::Walkthrough none{"tut2c", 1, {}, ""};
        data_tour::Walk wait(run.world, none);
        const std::vector<Entity*> squad = run.members(1), patrol = run.members(2);
        ASSERT_EQ(squad.size(), 6u);
        ASSERT_EQ(patrol.size(), 2u);
        const auto gap = [&] {
            float nearest = 1e9f;
            for (Entity* r : patrol)
                for (Entity* m : squad)
                    if (r->isAlive() && m->isAlive())
                        nearest = std::min(nearest, std::hypot(r->position.x - m->position.x,
                                                               r->position.z - m->position.z));
            return nearest;
        };
        const float from = gap();
        std::vector<int32_t> full;
        for (Entity* m : squad) full.push_back(m->hitPoints());
        const auto hurt = [&] {
            int32_t n = 0;
            for (size_t i = 0; i < squad.size(); ++i) n += !squad[i]->isAlive() || squad[i]->hitPoints() < full[i];
            return n;
        };
        float closest = from;
        int32_t ticks = 0;
        for (; ticks < 6000 && !wait.ended() && hurt() == 0; ++ticks) {
            wait.tick();
            closest = std::min(closest, gap());
        }
        EXPECT_EQ(run.world.realTime, 0) << "the fight left turns";
        EXPECT_GT(hurt(), 0) << "no member hurt in " << ticks << " ticks; the patrol came from " << from
                             << " to " << closest;
        EXPECT_LT(closest, from / 2.0f);
        std::printf("the patrol came from %.1f to %.1f of the squad and hit it after %d ticks\n", double(from),
                    double(closest), ticks);
    });
    EXPECT_TRUE(check.misses().empty()) << data_check::describe(check.misses());
}

}  // namespace

namespace {

// The Turns tutorial with turn-based combat chosen in the options, the squad
// only ending its turns: whoever holds the turn hands it on, so the turn
// comes back to the squad within a few seconds of game time every round
// until one side is down; the fight stays in turns all the while (All
// asked on the way is refused), and the patrol shoots the squad down in
// its own turns.
TEST_F(Missions, TheTurnsTutorialWithTheOptionOnComesBackToTheSquadEveryRound) {
    MountedSet set;
    Check check(set);
    const uint8_t optionWas = options.game.turnBased;
    for (int32_t delay : {2, 8, 30}) check.run("the Turns tutorial with the option on", [&] {
        SCOPED_TRACE("turns ended after " + std::to_string(delay) + " ticks");
        DevicelessSound sound;
        data_tour::MissionStart run(*demo_data::missions::findMission("tut2c"), data_tour::squadSix());
        ASSERT_TRUE(run.start({1}));
        // The start leaves a fresh user's options: the option is chosen after it.
        options.game.turnBased = 1;
        demo_data::walkthroughs::Walkthrough none{"tut2c", 1, {}, ""};
        data_tour::Walk wait(run.world, none);
        World& world = run.world;
        const std::vector<Entity*> squad = run.members(1), patrol = run.members(2);
        ASSERT_EQ(squad.size(), 6u);
        const auto down = [](const std::vector<Entity*>& side) {
            return std::none_of(side.begin(), side.end(), [](Entity* e) { return e->isAlive(); });
        };
        const auto ours = [&](EntityHandle h) {
            return std::any_of(squad.begin(), squad.end(), [&](Entity* m) { return m->selfHandle == h; });
        };
        // Game time since the turn last was the squad's (or the game ran in
        // real time).
        float since = world.tickTime, longest = 0.0f;
        int32_t squadTurns = 0, ticks = 0, breaks = 0, resumed = 0, standingBreaks = 0;
        bool wasOurs = false, wasTurns = !world.realTime;
        EntityHandle on;
        int32_t onSince = 0;
        for (; ticks < 40000 && !wait.ended() && !down(squad) && !down(patrol); ++ticks) {
            wait.tick();
            const bool now = world.realTime || ours(world.currentTurnEntity());
            if (now) since = world.tickTime;
            breaks += wasTurns && world.realTime;
            standingBreaks += wasTurns && world.realTime && !down(squad) && !down(patrol);
            resumed += !wasTurns && !world.realTime;
            wasTurns = !world.realTime;
            if (world.currentTurnEntity() != on) on = world.currentTurnEntity(), onSince = world.tick;
            if (!world.realTime && ours(on) && world.tick - onSince == delay) {
                // Once, All is asked for on the squad's turn: refused
                // while the patrol stands.
                if (squadTurns == 6 && delay == 8)
                    wait.client().sendInterfaceEvent(InterfaceEvent::endCombat, 0, 0, EntityHandle());
                wait.client().sendOrder(on, CommandRecord::EndTurn);
            }
            squadTurns += now && !wasOurs && !world.realTime;
            wasOurs = now;
            longest = std::max(longest, world.tickTime - since);
            if (world.tickTime - since > 20.0f) break;
        }
        EntityHandle stuck = world.currentTurnEntity();
        Entity* holder = world.entityFromHandle(stuck);
        EXPECT_LE(longest, 20.0f) << "the turn stayed " << longest << " s of game time with " << holder->tagName.c_str()
                                  << " (alive " << holder->isAlive() << ", registered " << holder->isRegistered()
                                  << ") after " << squadTurns << " squad turns, tick " << world.tick << ", realTime "
                                  << int(world.realTime);
        EXPECT_TRUE(wait.ended() || down(squad) || down(patrol)) << "no side down in " << ticks << " ticks";
        EXPECT_GE(squadTurns, 5);
        // Turns began once and lasted while both sides stood.
        EXPECT_EQ(standingBreaks, 0);
        EXPECT_LE(resumed, 1);
        // The squad never shoots: only the patrol's turns bring it down.
        EXPECT_TRUE(down(squad));
        std::printf("%d squad turns in %d ticks; the longest wait for the squad's turn %.1f s; squad down %d, patrol down %d; "
                    "turns left %d times, started %d times\n",
                    squadTurns, ticks, double(longest), int(down(squad)), int(down(patrol)), breaks, resumed);
    });
    options.game.turnBased = optionWas;
    EXPECT_TRUE(check.misses().empty()) << data_check::describe(check.misses());
}

}  // namespace

namespace {

// The Turns tutorial's grenadier throws her frag grenades at a raider set
// down thirteen tiles from her (a chance of some 30%), one a turn, until
// one misses: it flies from her hand for some ticks to a point off the
// raider, bursts there (the effect turns to its impact where it landed) and
// the log says she missed.
TEST_F(Missions, AMissedGrenadeInTheTurnsTutorialFliesAndBurstsWhereItLands) {
    MountedSet set;
    Check check(set);
    check.run("a missed grenade", [&] {
        DevicelessSound sound;
        data_tour::MissionStart run(*demo_data::missions::findMission("tut2c"), data_tour::squadSix());
        ASSERT_TRUE(run.start({1}));
        demo_data::walkthroughs::Walkthrough none{"tut2c", 1, {}, ""};
        data_tour::Walk wait(run.world, none);
        World& world = run.world;
        const std::vector<Entity*> squad = run.members(1), patrol = run.members(2);
        ASSERT_FALSE(patrol.empty());
        Actor* grenadier = nullptr;
        for (Entity* e : squad)
            if (auto* a = dynamic_cast<Actor*>(e); a && world.entityFromHandle(a->equipped[0])->blastRadius() > 0.0f)
                grenadier = a;
        ASSERT_NE(grenadier, nullptr);
        Entity* raider = patrol[0];
        const auto flying = [&]() -> CombatFX* {
            for (const World::EntitySlot& slot : world.entityTable)
                if (auto* fx = dynamic_cast<CombatFX*>(slot.entity);
                    fx && !fx->deleted && fx->state == CombatFX::ProjectileFlight)
                    return fx;
            return nullptr;
        };
        EntityHandle on;
        int32_t throws = 0;
        bool missed = false;
        for (int32_t t = 0; t < 4000 && throws < 3 && !missed; ++t) {
            wait.tick();
            if (world.realTime || world.currentTurnEntity() == on) continue;
            on = world.currentTurnEntity();
            if (on != grenadier->selfHandle) continue;
            ++throws;
            SCOPED_TRACE("throw " + std::to_string(throws));
            raider->position = Vec3(grenadier->position.x + 3.0f, grenadier->position.y, grenadier->position.z + 13.0f);
            raider->updateMapBounds();
            const int32_t grenades = world.entityFromHandle(grenadier->equipped[0])->quantity();
            wait.handler.calls.clear();
            wait.client().sendAttack(grenadier->selfHandle, raider->selfHandle, false, 0, false);
            CombatFX* fx = nullptr;
            for (int32_t w = 0; w < 200 && !(fx = flying()); ++w) wait.tick();
            ASSERT_NE(fx, nullptr) << "nothing flew";
            EXPECT_EQ(world.entityFromHandle(grenadier->equipped[0])->quantity(), grenades - 1);
            const EntityHandle effect = fx->selfHandle;
            const Vec3 to = fx->destination;
            int32_t inFlight = 0;
            for (; inFlight < 200 && flying() == fx; ++inFlight) wait.tick();
            EXPECT_GE(inFlight, 2) << "it landed at once";
            const float dx = to.x - raider->position.x, dz = to.z - raider->position.z;
            if (dx * dx + dz * dz < 0.25f) continue;  // a hit: thrown again next turn
            missed = true;
            // It bursts where it landed: the effect (its slot not yet reused)
            // shows its impact there.
            EntityHandle h = effect;
            Entity* landed = world.entityFromHandle(h);
            ASSERT_NE(landed, world.nullEntity) << "the effect ended without a burst";
            auto* burst = dynamic_cast<CombatFX*>(landed);
            ASSERT_NE(burst, nullptr);
            EXPECT_EQ(burst->state, int32_t(CombatFX::Impact));
            // The flight ends within its last step of the point it flew to.
            const Vec3 d = burst->position - to;
            EXPECT_LT(d.x * d.x + d.z * d.z, 1.0f) << burst->position.x << " " << burst->position.z;
            bool missLine = false;
            for (const std::string& c : wait.handler.calls) missLine |= c.find(" misses ") != std::string::npos;
            EXPECT_TRUE(missLine) << ::testing::PrintToString(wait.handler.calls);
        }
        EXPECT_TRUE(missed) << "no throw of " << throws << " missed";
    });
    EXPECT_TRUE(check.misses().empty()) << data_check::describe(check.misses());
}

}  // namespace
