#pragma once
// The sides of a game and their teams. A Player is one side (the scenery,
// the human, each further participant): the lobby record that put it in the
// game, its squad in order, its selection groups, its team and the control
// mode that decides who gives its orders. The World keeps its players by
// value and addresses them by index; entities carry the index of their
// player. Teams group players for the relation matrices.
//
// The World's own life cycle uses what is here (construction, reset, the
// control modes); members, experience, sight, quantities and the records
// come with the players' own code.
#include <cstdint>
#include <list>
#include <vector>

#include "game/world/entity_handle.h"
#include "morvane/core/geometry.h"
#include "morvane/map/map_renderer.h"
#include "morvane/string/string.h"

// The lobby record of one participant: 67 packed bytes on the wire, written
// field by field by the network code. Zero after construction.
struct PlayerInfo {
    uint8_t used = 0;         // its squad was spawned into this slot
    uint8_t launchReady = 0;
    uint8_t startReady = 0;
    uint8_t number = 0;       // index in the World's players
    char name[32] = {};       // NUL-terminated
    uint32_t sessionKey = 0;
    uint8_t human = 0;
    uint32_t playerId = 0;    // network id of the participant
    uint32_t lobby[5] = {};   // carried unchanged
    uint16_t team = 0;        // 0 to 8
};

// One selection group: whether one was stored, and one bit per squad member
// (bit i: the member at position i when the group was stored).
struct PlayerGroup {
    uint8_t defined = 0;
    std::vector<bool> memberBits;
};

// The render passes show what a player sees: a player is their viewer.
class Player : public PlayerInfo, public MapViewer {
public:
    enum ControlMode : int32_t { Disabled = 0, ControllerMode = 1, SquadMode = 2 };
    static constexpr int32_t groupCount = 10;

    virtual ~Player() = default;

    // Before a record is read and on World clear: the start position, the
    // spare value and the mode become 0, the side name empty, the pending
    // experience 0, and the Controller (when its handle resolves) is
    // destroyed. The lobby record, members, groups and positions stay.
    void reset();

    // 0 to 3; anything else, or the mode it has, changes nothing. Mode 1
    // makes the player's Controller (null when its class cannot be made).
    // Leaving mode 1 keeps the Controller; reset destroys it.
    void setControlMode(int32_t m);
    void disable() { setControlMode(Disabled); }
    void setControllerMode() { setControlMode(ControllerMode); }
    void setSquadMode() { setControlMode(SquadMode); }
    int32_t controlMode() const { return mode; }
    bool isDisabled() const { return mode == Disabled; }
    bool isControllerMode() const { return mode == ControllerMode; }
    bool isSquadMode() const { return mode == SquadMode; }

    float pendingExperience = 0.0f;   // earned by kills, not handed out yet
    std::list<EntityHandle> members;  // the squad in its order
    PlayerGroup groups[groupCount];
    std::vector<Vec3> killPositions;  // where members' victims died
    std::vector<Vec3> deathPositions; // where members died
    int32_t spare = 0;                // stored in the record, read by nothing
    EntityHandle controller;          // the Controller leading the squad in mode 1
    Vec3 startPosition;               // where the squad entered the map
    String sideName;                  // "Scenery", "Human" after a World clear
    int32_t mode = Disabled;          // the control mode
};

// One of the nine teams.
struct Team {
    String name;
    uint8_t inUse = 1;  // mission scripts skip teams not in use

    void reset() {
        inUse = 1;
        name = String();
    }
};
