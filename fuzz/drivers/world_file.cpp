// Mission and saved-game files ("<world>", versions 1 to 52). The first
// byte chooses how the rest is read: bit 0 as a saved game (whose mission,
// "missions/m.msn", is served from memory), bit 1 reading only the map.
// Whatever the bytes: the read returns or throws XMissionRead, the entity
// table's free list reaches only empty slots within the table, the program
// flags are back, and a mission read whole writes a file that reads back
// and writes again to the same bytes.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "fuzz/support/fuzz_driver.h"
#include "fuzz/support/memory_device.h"
#include "model/entity/ai/base_ai.h"
#include "model/entity/entity_registry.h"
#include "model/entity/usable/waypoint.h"
#include "model/entity/usable/overlay.h"
#include "model/net/client.h"
#include "model/net/server.h"
#include "model/world/world.h"
#include "morvane/core/exception.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"
#include "tools/demo_data/generator.h"
#include "tools/demo_data/mission.h"
#include "tools/world_file.h"

namespace fuzz_world_file {

namespace {

const char missionName[] = "missions/m.msn";

// A World with a map, a few entities of the classes that exist and every
// section filled, as a mission of its own.
void fillWorld(World& w) {
    w.map.create(MapBox{0, 0, 0, 512, 0, 512});
    Overlay* top = Overlay::create();
    top->displayName = "Top";
    top->tagName = "gate";
    Overlay* child = Overlay::create();
    top->trap = child->selfHandle;
    EntityHandle gone = Overlay::create()->selfHandle;
    w.deleteEntity(gone);
    w.flushDeletes();
    Entity::constructInWorld();
    Zone z;
    z.name = "exit";
    w.zones.push_back(z);
    w.timers.start(String("clock"), 30, true);
    w.vars.set(String("door"), String("open"));
    SpeechNode node;
    node.name = "hello";
    node.lines[0] = "l1";
    w.speechNodes.push_back(node);
    w.speechNames = {String("Bob")};
    w.speechLists = {{String("hi")}};
    MinimapObjective o;
    o.name = "exit";
    w.objectives = {o};
    w.combatants = {top->selfHandle};
    // A saved game's "<sgd>" block then holds a trigger-mine list and the
    // exit grids switched on.
    w.triggerMines = {top->selfHandle};
    w.exitGrids = 1;
}

// The same with a computer-led side: its Controller on a route of three
// waypoints, and an actor whose brain has noticed two entities.
void fillAIWorld(World& w) {
    fillWorld(w);
    w.players.resize(3);
    w.players[2].team = 2;
    w.players[2].setControllerMode();
    EntityHandle c = w.players[2].controller;
    Entity* leader = w.entityFromHandle(c);
    Entity* actor = entityRegistry().create(String("Actor"), true);
    if (!actor) return;
    actor->playerIndex = 2;
    actor->position = Vec3(3.0f, 0.0f, 3.0f);
    EntityHandle mind = actor->attached;
    if (auto* brain = dynamic_cast<BaseAI*>(w.entityFromHandle(mind))) {
        brain->controllerHandle = c;
        brain->visibleEntities = {actor->selfHandle, c, actor->selfHandle};
        brain->nature = "Soldier";
    }
    for (int32_t i = 0; i < 3; ++i) {
        WayPoint* p = WayPoint::create();
        p->tagName = "route";
        p->index = i;
        p->nextList = i == 2 ? String("0 -1") : String(std::to_string(i + 1).c_str());
        p->pauseTime = float(i);
        p->action = "Look Around";
        p->position = Vec3(float(4 * i + 2), 0.0f, 2.0f);
        p->bounds = MapBox{0, 0, 0, 2, 2, 2};
        p->updateMapBounds();
        w.addTag(p->tagName, p->selfHandle);
    }
    leader->moveWaypoints(String("route"));
}

class Scene {
public:
    Scene() : old_(theWorld) {
        theWorld = &world;
        world.clear();
        client.setServer(new Server());
    }
    ~Scene() { theWorld = old_; }

    World world;
    Client client;

private:
    World* old_;
};

// The stored mission every saved game names.
const std::string& storedMission() {
    static const std::string bytes = [] {
        QuietWarnings quiet;
        Scene scene;
        fillWorld(scene.world);
        String file;
        scene.world.buildFile(file, nullptr, false, nullptr);
        return bytesOf(file);
    }();
    return bytes;
}

bool readWorld(World& w, Client& client, const std::string& bytes, bool readAll, bool savedGame) {
    BIStream in(new StringFile(stringOf(bytes)), Stream::Attach::adopt);
    worldFileName = missionName;
    worldSavedGame = savedGame;
    try {
        return w.load(in, readAll, nullptr, savedGame, &client);
    } catch (const XMissionRead&) {
        return false;
    }
}

void checkTable(const World& w) {
    FUZZ_CHECK(!w.entityTable.empty() && w.entityTable[0].entity == w.nullEntity);
    size_t steps = 0;
    for (uint16_t at = w.freeHead; at != 0; at = w.entityTable[at].nextFree) {
        FUZZ_CHECK(at < w.entityTable.size() && steps++ < w.entityTable.size());
        FUZZ_CHECK(w.entityTable[at].entity == w.nullEntity);
    }
    // Slots waiting for the next flush: empty ones of the table.
    for (uint16_t at : w.pendingFreeSlots)
        FUZZ_CHECK(at != 0 && at < w.entityTable.size() && w.entityTable[at].entity == w.nullEntity);
    FUZZ_CHECK(!EntityStream::worldLoading);
    FUZZ_CHECK(EntityRegistry::imageDepth() == 0);
}

}  // namespace

void run(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return;
    QuietWarnings quiet;
    const std::string& mission = storedMission();
    auto* files = new MemoryFileDevice;
    files->add(String(missionName), reinterpret_cast<const uint8_t*>(mission.data()), mission.size());
    {
        MountedFiles mounted(files);
        const bool savedGame = data[0] & 1;
        const bool readAll = !(data[0] & 2);
        const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
        Scene scene;
        const bool ok = readWorld(scene.world, scene.client, bytes, readAll, savedGame);
        checkTable(scene.world);
        if (ok && readAll && !savedGame) {
            String first;
            if (scene.world.buildFile(first, nullptr, false, nullptr)) {
                Scene again;
                FUZZ_CHECK(readWorld(again.world, again.client, bytesOf(first), true, false));
                String second;
                FUZZ_CHECK(again.world.buildFile(second, nullptr, false, nullptr));
                FUZZ_CHECK(bytesOf(second) == bytesOf(first));
            }
        }
    }
    files->release();
    resetWorldFileGlobals();
}

std::vector<std::string> seeds() {
    QuietWarnings quiet;
    std::vector<std::string> seeds;
    const std::string& mission = storedMission();
    seeds.push_back(std::string(1, '\0') + mission);
    Scene scene;
    fillWorld(scene.world);
    worldFileName = missionName;
    const world_file::Sections missionParts = world_file::sectionsOf(scene.world, false, &scene.client);
    const world_file::Sections saveParts = world_file::sectionsOf(scene.world, true, &scene.client);
    // Each layout's boundaries, as missions and as saved games.
    for (int32_t version : {1, 5, 9, 11, 13, 15, 17, 21, 23, 25, 49, 50, 51, 52}) {
        seeds.push_back(std::string(1, '\0') + world_file::worldFile(missionParts, version, false));
        seeds.push_back(std::string(1, '\1') + world_file::worldFile(saveParts, version, true));
    }
    seeds.push_back(std::string(1, '\2') + mission);
    {
        Scene ai;
        fillAIWorld(ai.world);
        String file;
        if (ai.world.buildFile(file, nullptr, false, nullptr)) seeds.push_back(std::string(1, '\0') + bytesOf(file));
        const world_file::Sections aiSave = world_file::sectionsOf(ai.world, true, &ai.client);
        seeds.push_back(std::string(1, '\1') + world_file::worldFile(aiSave, 52, true));
    }
    {
        // A saved game with every record of the further state: the brain's
        // and Controller's keys, the players' members and pending
        // experience, the sight cache and orders in flight at the server
        // (pending and carried) and in the client.
        Scene full;
        fillAIWorld(full.world);
        World& w = full.world;
        w.players[1].pendingExperience = 62.5f;
        w.sightCache.entries[SightCache::pairKey(w.handleOf(1), w.handleOf(2))] = SightEntry{1, 40, 1, 1};
        w.sightCache.entries[SightCache::pairKey(w.handleOf(2), w.handleOf(3))] = SightEntry{0, 41, 2, 3};
        CommandRecord order = CommandRecord::make(CommandRecord::Stop, w.handleOf(1));
        CommandBatch pending, carried;
        pending.append(order);
        carried.append(order);
        carried.append(order);
        auto* replay = new StringFile();
        {
            BOStream o(replay, Stream::Attach::share);
            o << uint32_t(2);
            pending.write(o);
            carried.write(o);
        }
        BIStream in(new StringFile(replay->str()), Stream::Attach::adopt);
        replay->release();
        full.client.server()->readPending(in);
        CommandBatch waiting;
        waiting.append(order);
        waiting.setHeader(7, 5, 3);
        full.client.onCommandFrame(waiting.data(), uint32_t(waiting.size()));
        const world_file::Sections parts = world_file::sectionsOf(w, true, &full.client);
        seeds.push_back(std::string(1, '\1') + world_file::worldFile(parts, 52, true));
    }
    resetWorldFileGlobals();
    // A mission of the demo set ("tut2a.mis"), written by the generator's
    // own families into a scratch folder.
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zem-seed-XXXXXX").string();
        if (const char* dir = mkdtemp(pattern.data())) {
            demo_data::Options o;
            o.out = dir;
            o.only = {"tables", "tiles", "entities", "missions"};
            o.jobs = 1;
            o.sheets = false;
            std::ostringstream log;
            if (demo_data::generate(o, log).ok) {
                std::ifstream in(std::string(dir) + "/core/" + demo_data::missions::findMission("tut2a")->file(),
                                 std::ios::binary);
                const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                if (!bytes.empty()) seeds.push_back(std::string(1, '\0') + bytes);
            }
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    }
    return seeds;
}

}  // namespace fuzz_world_file
