#pragma once
// Campaign: the one process-wide object that ties missions together: the
// mission to play next, the core and special missions of the world map, the
// random-encounter forces, the campaign's variables, the game clock carried
// between missions and the entities one mission hands on to the next.
//
// What is here is what the World reads: the encounter list, the variables
// (emptied by every World clear), the carried entity files, the random
// forces, the core missions and the three queries on them. The rest of the
// campaign's data, its file and its screens join the same class with the
// front end.
#include <cstdint>
#include <vector>

#include "game/world/world-utils.h"
#include "morvane/core/geometry.h"
#include "morvane/core/refcount.h"
#include "morvane/file/file.h"
#include "morvane/string/string.h"

// A force the World may place at mission start: between minCount and
// maxCount members, each drawn in proportion to its weight.
struct RandomForce {
    String name;
    String alignment;  // "good", "bad" or "critter"
    int32_t minCount = 0;
    int32_t maxCount = 0;
    std::vector<String> memberFiles;  // ".ent" files
    std::vector<int32_t> memberWeights;
};

// A mission placed on the world map.
struct CampaignMission {
    int32_t x = 0;
    int32_t y = 0;
    int32_t radius = 50;
    Vec3 colour{0.0f, 1.0f, 0.0f};
    String name{"Unknown"};
    String missionFile;
};

struct CoreMission : CampaignMission {
    int32_t state = 0;  // 0 covered, 1 uncovered, 2 visited
};

class Campaign {
public:
    // Whether random forces wait to be placed.
    bool hasEncounters() const { return !encounters.empty(); }
    // The index of the first random force of exactly that name, or -1.
    int32_t findRandomTable(const String& name) const;
    // No core missions: no campaign is loaded.
    bool hasNoCoreMissions() const { return coreMissions.empty(); }

    // The encounter list: names of forces to place when a mission starts.
    std::vector<String> encounters;
    // The mission file to play next; empty: none.
    String currentMission;
    // Emptied by every World clear, so they last one mission.
    WorldVars vars;
    // The World's game clock carried from mission to mission.
    uint64_t gameClock = 0;
    // Complete ".ent" images of the entities carried to the next mission.
    std::vector<RefPtr<File>> carriedEntities;
    std::vector<CoreMission> coreMissions;
    std::vector<RandomForce> randomForces;
};

// Lives for the whole program.
extern Campaign campaign;
