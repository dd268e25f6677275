#pragma once
// The tour's missions: each mission file of the set loaded as the game
// start loads it (World::loadFile, the random encounter, the players'
// spawn, World::startMission), with each squad it is built for carried in
// the campaign as the menus carry it.
#include <cmath>
#include <string>
#include <vector>

#include "campaign/campaign.h"
#include "data/data_tour_bodies.h"
#include "game/core/game_data.h"
#include "game/entity/entity_registry.h"
#include "game/world/world.h"
#include "game/world/world_test_kit.h"
#include "tools/demo_data/mission.h"

namespace data_tour {

// The squads a mission is built for: the six of the squad screen's default
// list (a mission from the title screen), the campaign's two (a start
// character and the demo character) or none (the skirmish: its own).
inline std::vector<std::string> squadSix() {
    std::vector<std::string> out;
    for (const char* m : {"zem_01_Stealth", "zem_02_Sniper", "zem_03_SMG", "zem_04_Medic", "zem_05_Trapper",
                          "zem_06_Grenade"})
        out.push_back(std::string("entities/characters/demo/") + m + ".ent");
    return out;
}
inline std::vector<std::string> squadTwo() {
    return {"entities/start/Kell.ent", "entities/characters/demo/zem_leather_rex.ent"};
}

// A mission started on the set: the World is theWorld while it lives.
class MissionStart {
public:
    // The squad's files go into the campaign's carried entities; an empty
    // list starts the mission without a campaign (the lobby's skirmish).
    MissionStart(const demo_data::missions::MissionDef& mission, const std::vector<std::string>& squad)
        : mission_(mission), world(set.world()) {
        const bool saved = gameData.load();
        if (!saved) tourWarning("missions: the rule tables do not load");
        for (const std::string& file : squad) campaign.storeEntity(EntityRegistry::loadEntityFile(String(file.c_str())));
        world.withoutCampaign = squad.empty() ? 1 : 0;
    }
    ~MissionStart() {
        campaign.clearStoredEntities();
        campaign.reset();
        campaign.currentMission = String();
    }
    MissionStart(const MissionStart&) = delete;
    MissionStart& operator=(const MissionStart&) = delete;

    // Loads and starts as the game start does, with the human players
    // given; false (with a tour warning) at the first step that fails.
    bool start(std::vector<int32_t> humans = {1}) {
        const String file(mission_.file().c_str());
        world.clear();
        if (!world.loadFile(file, true, nullptr, false, nullptr)) return warn("does not load");
        if (!world.resetRandom()) return warn("resetRandom failed");
        if (!world.spawnRandomEncounter(0)) return warn("the random encounter failed");
        for (int32_t n : humans) {
            PlayerInfo info;
            info.number = uint8_t(n);
            info.human = 1;
            info.playerId = uint32_t(n);
            if (!world.spawnPlayers(info)) return warn("the players' spawn failed");
        }
        campaign.clearStoredEntities();
        if (!world.startMission()) return warn("the mission start failed");
        return true;
    }

    // The spawn point of the player (its tag in tag), or null.
    Entity* spawnPoint(int32_t player) {
        for (size_t i = 1; i < world.entityTable.size(); ++i) {
            EntityHandle h = world.handleOf(uint16_t(i));
            Entity* e = world.entityFromHandle(h);
            if (e != world.nullEntity && !e->deleted && e->isSpawnPoint() && e->playerIndex == player) return e;
        }
        return nullptr;
    }

    // The living members of the player.
    std::vector<Entity*> members(int32_t player) {
        std::vector<Entity*> out;
        Player* p = world.player(player);
        if (!p) return out;
        for (EntityHandle h : p->members) {
            Entity* e = world.entityFromHandle(h);
            if (e != world.nullEntity && e->isAlive()) out.push_back(e);
        }
        return out;
    }

private:
    bool warn(const char* what) {
        tourWarning("missions: " + mission_.file() + ": " + what);
        return false;
    }

    const demo_data::missions::MissionDef& mission_;
    SetWorld set;

public:
    World& world;
};

}  // namespace data_tour
