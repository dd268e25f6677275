#pragma once
// The sides of a game and their teams. A Player is one side (the scenery,
// the human, each further participant): the lobby record that put it in the
// game, its squad in order, its selection groups, its team and the control
// mode that decides who gives its orders. The World keeps its players by
// value and addresses them by index; entities carry the index of their
// player. Teams group players for the relation matrices.
//
// Squad members, controllers and guards are entities reached through
// handles: a member that went away leaves a stale node, which a walk clears
// to the null handle, asking the null entity in its place.
#include <cstdint>
#include <list>
#include <vector>

#include "model/world/entity_handle.h"
#include "morvane/core/geometry.h"
#include "morvane/map/map_renderer.h"
#include "morvane/string/string.h"

class BIStream;
class BOStream;
struct QuantityType;
struct Zone;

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

    static constexpr int32_t recordSize = 67;
    // The 67 bytes, field by field, little-endian. Peers send them, so the
    // reader ends the name at byte 31 whatever arrived; `number` and `team`
    // are checked by their users. False when the stream failed.
    bool readInfo(BIStream& in);
    bool writeInfo(BOStream& out) const;
};

// One selection group: whether one was stored, and one bit per squad member
// (bit i: the member at position i when the group was stored).
struct PlayerGroup {
    uint8_t defined = 0;
    std::vector<bool> memberBits;

    // The "<Group Header>" record (version 2 written; version 1 has no
    // `defined` and reads as defined). A wrong tag, or more bits than bytes
    // left, reads nothing more and answers false.
    bool read(BIStream& in);
    bool write(BOStream& out) const;
};

// The render passes show what a player sees: a player is their viewer.
class Player : public PlayerInfo, public MapViewer {
public:
    enum ControlMode : int32_t { Disabled = 0, ControllerMode = 1, SquadMode = 2 };
    static constexpr int32_t groupCount = 10;

    virtual ~Player() = default;

    // ---- Members ----
    // The handle at that position; null past the end.
    EntityHandle getMember(uint32_t index) const;
    // The position of the handle (index and stamp); the count + 1 when absent.
    int32_t indexOfMember(EntityHandle h) const;
    int32_t memberCount() const { return int32_t(members.size()); }
    void deselectAll();
    // Mode 1 appends and tells the Controller (false); mode 2 puts the
    // member in squad-order place, giving one of count + 6 to a member
    // without (true); other modes add nothing (false).
    bool addMember(EntityHandle h);
    // Clears the member's squad order, tells the Controller and drops the
    // node; stale nodes met on the way and a missing member are reported.
    void removeMember(EntityHandle h);
    // Takes the member out and adds it again under its squad order, into
    // its ordered place.
    void reinsertMember(int32_t position);
    // Exchanges the two members' squad orders and re-inserts both.
    void swapMembers(int32_t a, int32_t b);

    // ---- Experience ----
    // A kill by a member in mode 2: a tenth of the victim's experience, at
    // least 25, handed out at once in real time, held in turn-based combat.
    void addKillExperience(EntityHandle victim);
    // Mode 2: every living member gains the whole pending amount (its
    // integer part), the first member reports it, and nothing stays pending.
    void gainExperience();

    // ---- Queries ----
    // 1 when a member sees the target fully, else 2 when one sees it dimly,
    // else 0. livingOnly: a dead target is unseen and dead members do not look.
    // forView: asked for the screen, which leaves the game's sight cache as it is.
    int32_t canSeeEntity(EntityHandle target, bool livingOnly, bool forView = false);
    // The mission conditions' measure of this side in the zone ("Anywhere":
    // the whole map). Unknown kinds are reported and count 0.
    int32_t evaluateQuantity(const QuantityType& query, const Zone& zone);
    // This player's position in the World's players; -1 outside them.
    int32_t position() const;


    // Before a record is read and on World clear: the start position, the
    // spare value and the mode become 0, the side name empty, the pending
    // experience 0, and the Controller (when its handle resolves) is
    // destroyed. The lobby record, members, groups and positions stay.
    void reset();
    // At mission start: nothing pending; a Controller-led squad is ordered by
    // charisma (stable, so peers agree) and regrouped; every member of a
    // squad under orders is guarded by a SentryAI of its own (a stale node
    // has nobody to guard). A list a saved game brought keeps its order and
    // its Controller's route and orders as saved: ordering and regrouping
    // again would move the members off their places on the route and draw
    // from the World's generator.
    void sortMembers();
    // The "<Player>" record (version 4 written; 1 to 3 read, leaving what
    // they lack as reset left it). Reset first; a wrong tag answers false.
    // Members, pending experience, positions and the lobby fields other
    // than the team are not in it (a saved game keeps the members and the
    // pending experience with its "<sgd>" block).
    bool read(BIStream& in);
    bool write(BOStream& out) const;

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
    // The members came from a saved game: the mission start neither adds
    // them again nor regroups them, nor drops the pending experience
    // (cleared by sortMembers).
    uint8_t membersFromSave = 0;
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
    // The "<Team>" record (version 1; any version read). Reset first; a
    // wrong tag answers false.
    bool read(BIStream& in);
    bool write(BOStream& out) const;
    // The sum of the quantity over the players of this team (the World's
    // team at this one's place), averaged for "hitPoints"; 0 without players.
    int32_t quantity(const QuantityType& query, const Zone& zone) const;
};
