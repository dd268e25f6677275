#pragma once
// The actions that keep a script's own state: mission and campaign
// variables, the World's named timers, and waiting. Each does its work in
// start; only Wait takes time.
#include "model/script/trigger_property.h"
#include "model/script/trigger_types.h"

class Entity;
struct Zone;

class ActionSetVariable : public TriggerAction {
public:
    void stream(EntityStream& s) override;
    String description() const override;
    String name() const override { return String("Set Variable"); }
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ActionSetVariable>(); }
    void start() override;
    float pollInterval() const override { return 3.0f; }

    bool campaign = false;
    String variable;
    String value;
};

// Starts a timer at a whole number of seconds drawn between the modifier's
// bounds; the modifier's operation only changes the description.
class ActionSetTimer : public TriggerAction {
public:
    void stream(EntityStream& s) override;
    String description() const override;
    String name() const override { return String("Set Timer"); }
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ActionSetTimer>(); }
    void start() override;
    float pollInterval() const override { return 3.0f; }

    Modifier modifier;
    String timer;
    bool descending = true;
};

// Freezes a timer, or lets a frozen one run again.
class ActionStopTimer : public TriggerAction {
public:
    void stream(EntityStream& s) override;
    String description() const override;
    String name() const override { return String("Stop Timer"); }
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ActionStopTimer>(); }
    void start() override;
    float pollInterval() const override { return 3.0f; }

    String timer;
    bool stop = true;
    bool descending = true;  // shown in the description only
};

// Finishes at the first poll whose tick time is past start + duration.
class ActionWait : public TriggerAction {
public:
    void stream(EntityStream& s) override;
    String description() const override;
    String name() const override { return String("Wait"); }
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ActionWait>(); }
    void start() override;
    float pollInterval() const override { return 1.0f; }
    bool isDone() override;

    int32_t duration = 0;  // seconds
    float expire = 0.0f;   // tick time at which the wait ends; streamed
};

// ---- Mission flow ----

// Ends the mission toward the menus, the world map, the death screen or the
// win screen. The game state changes the same way with or without a root
// window (a headless replay has none); only the close needs the window.
class ActionEndMission : public TriggerAction {
public:
    void stream(EntityStream& s) override;
    String description() const override { return String("End Mission"); }
    String name() const override { return String("End Mission"); }
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ActionEndMission>(); }
    void start() override;
    float pollInterval() const override { return 3.0f; }

    String exitTo;  // "Main Menu", "World Map", "Death Screen" or "Win Screen"
};

class ActionToggleExitGrids : public TriggerAction {
public:
    void stream(EntityStream& s) override;
    String description() const override;
    String name() const override { return String("Toggle Exit Grids"); }
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ActionToggleExitGrids>(); }
    void start() override;
    float pollInterval() const override { return 3.0f; }

    bool on = false;
};

// Sets the state of a core mission of the campaign, found by exact name.
class ActionSetMissionState : public TriggerAction {
public:
    void stream(EntityStream& s) override;
    String description() const override;
    String name() const override { return String("Set Mission State"); }
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ActionSetMissionState>(); }
    void start() override;
    float pollInterval() const override { return 3.0f; }

    // "Covered", "UnCovered", "Visited" for 0 to 2; empty for any other.
    static String stateText(int32_t state);

    String mission;
    int32_t state = 0;  // streamed as its text
};

// Turn-based combat, while the turn-based option is on; with "Whatever The
// Option" set, also with it off (a mission that teaches turns is fought in
// turns).
class ActionStartCombatMode : public TriggerAction {
public:
    void stream(EntityStream& s) override;
    String description() const override;
    String name() const override { return String("Start Combat Mode"); }
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ActionStartCombatMode>(); }
    void start() override;

    bool whateverTheOption = false;
};

// ---- Presentation (trigger_action-show.cpp) ----
// The three waits (a text box, a sound, a movie) end when an interface-event
// record executed at a tick says so, never on local interface state; in a
// game of several human players they end at once, since each peer's
// interface differs. Each restarts after a saved game is read, so what it
// shows is shown and waited for again.

// Centres the view of the selected players on the first tagged entity that
// lives (else the first tagged entity).
class ActionCenterView : public TriggerAction {
public:
    void stream(EntityStream& s) override;
    String description() const override;
    String name() const override { return String("Center View"); }
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ActionCenterView>(); }
    void start() override;

    PlayerSet players;  // single player 0
    String unit;
};

// Puts up the tutor box with a text of the speech file and its voice, and
// waits until the box has been closed. A text started while another one's
// box is open waits for that box to close before it shows: the one box
// never replaces a text the player has not closed.
class ActionDisplayWorldText : public TriggerAction {
public:
    void stream(EntityStream& s) override;
    String description() const override;
    String name() const override { return String("Display World Text"); }
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ActionDisplayWorldText>(); }
    void start() override;
    bool isDone() override;

    String label;

private:
    void show();
    // Waiting for the box; once shown, its place among the texts shown.
    bool waiting_ = false;
    uint32_t shownAs_ = 0;
};

// A voiced line in the speech window, the camera on the speaker.
class ActionEntitySpeek : public TriggerAction {
public:
    void stream(EntityStream& s) override;
    String description() const override;
    String name() const override { return String("Entity Speek"); }
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ActionEntitySpeek>(); }
    void start() override;

    String unit;
    String key;  // "will say"
};

// Each tagged entity says a line of its chat node.
class ActionEntityChat : public TriggerAction {
public:
    void stream(EntityStream& s) override;
    String description() const override;
    String name() const override { return String("Entity Chat"); }
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ActionEntityChat>(); }
    void start() override;

    String unit;
};

// Sets the speech and chat node names of the tagged actors.
class ActionSetSpeech : public TriggerAction {
public:
    void stream(EntityStream& s) override;
    String description() const override;
    String name() const override { return String("Set Speech"); }
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ActionSetSpeech>(); }
    void start() override;
    float pollInterval() const override { return 3.0f; }

    String unit;
    String speechNode;  // "None" once streamed
    String chatNode;
};

// A plain sound under Sound Id, waited for until it has played out; or one
// positioned sound at each tagged entity, not waited for.
class ActionPlayWav : public TriggerAction {
public:
    void stream(EntityStream& s) override;
    String description() const override;
    String name() const override { return String("Play Wav"); }
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ActionPlayWav>(); }
    void start() override;
    bool isDone() override;

    String unit;
    String fileName;
    int32_t soundId = 1000;
};

// Hands the movie to the root window and waits until it has begun to play.
class ActionPlayBink : public TriggerAction {
public:
    void stream(EntityStream& s) override;
    String description() const override;
    String name() const override { return String("Play Bink Movie"); }
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ActionPlayBink>(); }
    void start() override;
    bool isDone() override;

    String movie;
};

// ---- Units, items and teams (trigger_action-unit.cpp) ----
// Each finishes in the update that starts it. Tags resolve through the
// World's name index, in its order.

class ActionAddExperience : public TriggerAction {
public:
    void stream(EntityStream& s) override;
    String description() const override;
    String name() const override { return String("Add Experience"); }
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ActionAddExperience>(); }
    void start() override;

    String unit;
    int32_t amount = 0;
};

// Kills the living actors of the tag with a death type; the normal death
// is empty here and "Normal" in files.
class ActionKillEntity : public TriggerAction {
public:
    void stream(EntityStream& s) override;
    String description() const override;
    String name() const override { return String("Kill Entity"); }
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ActionKillEntity>(); }
    void start() override;

    // The death types of the choice, "Normal" first.
    static const std::vector<String>& deathTypes();

    String deathType;
    String unit;
};

// Opens or closes doors and containers, arms turrets, sets alarms,
// switches and lights.
class ActionObjectScriptState : public TriggerAction {
public:
    void stream(EntityStream& s) override;
    String description() const override;
    String name() const override { return String("Set object script state"); }
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ActionObjectScriptState>(); }
    void start() override;

    String unit;
    bool state = true;
};

// Moves the selected players to the first team of that name.
class ActionChangeTeam : public TriggerAction {
public:
    void stream(EntityStream& s) override;
    String description() const override;
    String name() const override { return String("Change Team"); }
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ActionChangeTeam>(); }
    void start() override;

    PlayerSet players;  // single player 0
    String team;
};

// Sets one team's attitude toward another, now and as the drift's target.
// The teams are indices here and names in files.
class ActionSetTeamAlignment : public TriggerAction {
public:
    void stream(EntityStream& s) override;
    String description() const override;
    String name() const override { return String("Set Team Alignment Matrix"); }
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ActionSetTeamAlignment>(); }
    void start() override;

    int32_t from = 0;
    int32_t toward = 0;
    int32_t value = 0;  // -10 enemy .. 0 neutral .. 10 friend
};

// Hands the tagged item from the human player's squad to the tagged unit.
class ActionGiveItemToNPC : public TriggerAction {
public:
    void stream(EntityStream& s) override;
    String description() const override;
    String name() const override { return String("Give Item to NPC"); }
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ActionGiveItemToNPC>(); }
    void start() override;

    String unit;
    String item;
};

// Hands the tagged item from a unit of the tag to the first living member
// of the human player's squad.
class ActionGiveItemToHuman : public TriggerAction {
public:
    void stream(EntityStream& s) override;
    String description() const override;
    String name() const override { return String("Give Item from NPC to Human"); }
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ActionGiveItemToHuman>(); }
    void start() override;

    String unit;
    String item;
};

// ---- Controller commands (trigger_action-controller.cpp) ----
// Each calls one operation on the Controller of every selected player; a
// player without one (or whose handle went stale) is passed over. Polled
// every 3 s; the move types other than Deactivate never finish, so their
// trigger stays fired.

class ControllerAction : public TriggerAction {
public:
    void stream(EntityStream& s) override;
    float pollInterval() const override { return 3.0f; }

    PlayerSet players;  // single player 0

protected:
    // The member's own fields, after "Player".
    virtual void streamOwn(EntityStream&) {}
    // The Controller of each selected player, in player order: the null
    // entity, which ignores every call, for a player without one; a stale
    // handle is cleared in the player's record.
    std::vector<Entity*> controllers() const;
    // "Set <players> to <what>" and the like: format with the player text first.
    String describeWith(const char* fmt, const char* what) const;
};

// The zone members: a zone name, "Anywhere" by default.
class ControllerZoneAction : public ControllerAction {
public:
    String zone{"Anywhere"};

protected:
    void streamOwn(EntityStream& s) override;
    // The key of the zone field.
    virtual const char* zoneKey() const { return "At"; }
    // A copy of the named zone; the whole map for a name no zone has.
    Zone namedZone() const;
};

class ActionPlayerRetreatZone : public ControllerZoneAction {
public:
    String description() const override { return describeWith("Set %s to Retreat to %s", zone.c_str()); }
    String name() const override { return String("Player Retreat Zone"); }
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ActionPlayerRetreatZone>(); }
    void start() override;

protected:
    const char* zoneKey() const override { return "Retreat To"; }
};

class ActionPlayerMoveStateDeactivate : public ControllerAction {
public:
    String description() const override { return describeWith("Deactivate %s", ""); }
    String name() const override { return String("Player Move State - Deactivate"); }
    std::unique_ptr<TriggerProperty> clone() const override {
        return std::make_unique<ActionPlayerMoveStateDeactivate>();
    }
    void start() override;
};

class ActionPlayerMoveStateStationary : public ControllerZoneAction {
public:
    String description() const override { return describeWith("Set %s to Stationary at %s", zone.c_str()); }
    String name() const override { return String("Player Move State - Stationary"); }
    std::unique_ptr<TriggerProperty> clone() const override {
        return std::make_unique<ActionPlayerMoveStateStationary>();
    }
    void start() override;
    bool isDone() override { return false; }
};

class ActionPlayerMoveStatePerimeter : public ControllerZoneAction {
public:
    String description() const override { return describeWith("Set %s to Perimeter at %s", zone.c_str()); }
    String name() const override { return String("Player Move State - Perimeter"); }
    std::unique_ptr<TriggerProperty> clone() const override {
        return std::make_unique<ActionPlayerMoveStatePerimeter>();
    }
    void start() override;
    bool isDone() override { return false; }
};

// Refused: it only warns, and never finishes.
class ActionPlayerMoveStateWander : public ControllerZoneAction {
public:
    String description() const override { return describeWith("Set %s to Wander at %s", zone.c_str()); }
    String name() const override { return String("Player Move State - Wander"); }
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ActionPlayerMoveStateWander>(); }
    void start() override;
    bool isDone() override { return false; }
};

// The tag only has to name an entity: the Controller follows its own move
// target.
class ActionPlayerMoveStateFollow : public ControllerAction {
public:
    String description() const override { return describeWith("Set %s to Follow at %s", follow.c_str()); }
    String name() const override { return String("Player Move State - Follow"); }
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ActionPlayerMoveStateFollow>(); }
    void start() override;
    bool isDone() override { return false; }

    String follow;

protected:
    void streamOwn(EntityStream& s) override;
};

class ActionPlayerMoveStateWayPoint : public ControllerAction {
public:
    String description() const override { return describeWith("Set %s to WayPoint at %s", firstPoint.c_str()); }
    String name() const override { return String("Player Move State - WayPoint"); }
    std::unique_ptr<TriggerProperty> clone() const override {
        return std::make_unique<ActionPlayerMoveStateWayPoint>();
    }
    void start() override;
    bool isDone() override { return false; }

    String firstPoint;

protected:
    void streamOwn(EntityStream& s) override;
};

class ActionPlayerMoveStateFlee : public ControllerZoneAction {
public:
    String description() const override { return describeWith("Set %s to Flee at %s", zone.c_str()); }
    String name() const override { return String("Player Move State - Flee"); }
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ActionPlayerMoveStateFlee>(); }
    void start() override;
    bool isDone() override { return false; }
};

// The four priorities: a level 0-10 (the Controller clamps only the
// communication).
class ControllerLevelAction : public ControllerAction {
public:
    String description() const override;
    int32_t level = 5;

protected:
    void streamOwn(EntityStream& s) override;
    virtual const char* levelKey() const { return "Level (0-10)"; }
    // "Set %s to Aggression %d" and the like.
    virtual const char* descriptionFormat() const = 0;
};

class ActionPlayerPriorityMoveState : public ControllerLevelAction {
public:
    String name() const override { return String("Player Priority - Move State"); }
    std::unique_ptr<TriggerProperty> clone() const override {
        return std::make_unique<ActionPlayerPriorityMoveState>();
    }
    void start() override;

protected:
    const char* levelKey() const override { return "level (0-10)"; }
    const char* descriptionFormat() const override { return "Set %s to Move State Priority %d"; }
};

class ActionPlayerPriorityAggression : public ControllerLevelAction {
public:
    String name() const override { return String("Player Priority - Aggression"); }
    std::unique_ptr<TriggerProperty> clone() const override {
        return std::make_unique<ActionPlayerPriorityAggression>();
    }
    void start() override;

protected:
    const char* descriptionFormat() const override { return "Set %s to Aggression %d"; }
};

class ActionPlayerPriorityCommunication : public ControllerLevelAction {
public:
    String name() const override { return String("Player Priority - Communication"); }
    std::unique_ptr<TriggerProperty> clone() const override {
        return std::make_unique<ActionPlayerPriorityCommunication>();
    }
    void start() override;

protected:
    const char* descriptionFormat() const override { return "Set %s to Communication %d"; }
};

class ActionPlayerPriorityMobility : public ControllerLevelAction {
public:
    String name() const override { return String("Player Priority - Mobility"); }
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ActionPlayerPriorityMobility>(); }
    void start() override;

protected:
    const char* descriptionFormat() const override { return "Set %s to Mobility %d"; }
};

// Sets the aggression to the urgency; the players to kill are shown only.
class ActionPlayerPriorityKillPlayer : public ControllerAction {
public:
    String description() const override;
    String name() const override { return String("Player Priority - Kill Player"); }
    std::unique_ptr<TriggerProperty> clone() const override {
        return std::make_unique<ActionPlayerPriorityKillPlayer>();
    }
    void start() override;
    bool isDone() override { return false; }

    PlayerSet targets;  // single player 0
    int32_t urgency = 5;

protected:
    void streamOwn(EntityStream& s) override;
};

// Done once no entity is stored under the tag any more.
class ActionPlayerPriorityKillUnit : public ControllerAction {
public:
    String description() const override;
    String name() const override { return String("Player Priority - Kill Unit"); }
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ActionPlayerPriorityKillUnit>(); }
    void start() override;
    bool isDone() override;

    String unit;
    int32_t urgency = 5;

protected:
    void streamOwn(EntityStream& s) override;
};
