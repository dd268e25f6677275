#pragma once
// The actions that keep a script's own state: mission and campaign
// variables, the World's named timers, and waiting. Each does its work in
// start; only Wait takes time.
#include "script/trigger_property.h"
#include "script/trigger_types.h"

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

// Turn-based combat, while the turn-based option is on.
class ActionStartCombatMode : public TriggerAction {
public:
    String description() const override { return String("Start Combat Mode"); }
    String name() const override { return String("Start Combat Mode"); }
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ActionStartCombatMode>(); }
    void start() override;
};

// ---- Presentation (trigger_action-show.cpp) ----
// The three waits (a text box, a sound, a movie) end when an interface-event
// record executed at a tick says so, never on local interface state; in a
// game of several human players they end at once, since each peer's
// interface differs. Each restarts after a saved game is read, so what it
// shows is shown and waited for again.

// Centres the view of the selected players on the first tagged entity.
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
// waits until the box has been closed.
class ActionDisplayWorldText : public TriggerAction {
public:
    void stream(EntityStream& s) override;
    String description() const override;
    String name() const override { return String("Display World Text"); }
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ActionDisplayWorldText>(); }
    void start() override;
    bool isDone() override;

    String label;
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
