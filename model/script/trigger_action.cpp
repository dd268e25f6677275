#include "model/script/trigger_action.h"

#include "model/campaign/campaign.h"
#include "model/campaign/after_game.h"
#include "model/entity/entity.h"
#include "model/world/world.h"
#include "model/script/script_window.h"

void ActionSetVariable::stream(EntityStream& s) {
    TriggerAction::stream(s);
    s.field("Campaign", &campaign, false, KindBool, ClassField);
    s.fieldText("Variable", &variable, String(), ClassField);
    s.fieldText("Value", &value, String(), ClassField);
}

String ActionSetVariable::description() const {
    String text;
    text.format(campaign ? "Set campaign variable '%s' to '%s'" : "Set mission variable '%s' to '%s'",
                variable.c_str(), value.c_str());
    return text;
}

void ActionSetVariable::start() {
    if (variable.isEmpty() || !theWorld) return;
    (campaign ? ::campaign.vars : theWorld->vars).set(variable, value);
}

void ActionSetTimer::stream(EntityStream& s) {
    TriggerAction::stream(s);
    // Mission files carry the modifier under the empty key.
    s.fieldModifier("", &modifier, StreamModifier{}, ClassField);
    s.fieldText("to Timer", &timer, String(), ClassField);
    s.field("Decending", &descending, true, KindBool, ClassField);
}

String ActionSetTimer::description() const {
    String text;
    text.format("%s to Timer '%s' and set %s", modifier.describe().c_str(), timer.c_str(),
                descending ? "descending" : "ascending");
    return text;
}

void ActionSetTimer::start() {
    if (timer.isEmpty() || !theWorld) return;
    const int32_t seconds = modifier.random();
    // A negative draw would wrap to an endless timer: it starts at 0.
    theWorld->timers.start(timer, uint64_t(seconds > 0 ? seconds : 0), descending);
}

void ActionStopTimer::stream(EntityStream& s) {
    TriggerAction::stream(s);
    s.fieldText("Timer", &timer, String(), ClassField);
    s.field("Stop", &stop, true, KindBool, ClassField);
    s.field("Decending", &descending, true, KindBool, ClassField);
}

String ActionStopTimer::description() const {
    String text;
    if (stop)
        text.format("Stop Timer '%s'", timer.c_str());
    else
        text.format("Start Timer '%s' %s", timer.c_str(), descending ? "descending" : "ascending");
    return text;
}

void ActionStopTimer::start() {
    if (timer.isEmpty() || !theWorld) return;
    if (stop)
        theWorld->timers.stop(timer);
    else
        theWorld->timers.resume(timer);
}

void ActionWait::stream(EntityStream& s) {
    TriggerAction::stream(s);
    s.field("Duration (secs)", &duration, 0, KindInt, ClassField);
    s.field("Expire", &expire, 0.0f, KindFloat, 0);
}

String ActionWait::description() const {
    String text;
    text.format("Wait %d seconds", int(duration));
    return text;
}

void ActionWait::start() { expire = scriptNow() + float(duration); }

bool ActionWait::isDone() { return scriptNow() > expire; }

namespace {

// The player whose squad the world map takes: the one human player of a
// single-player game, read from game state so that a replay agrees. None
// without a human player or with several.
Player* localPlayer() {
    if (!theWorld || theWorld->isMultiplayer()) return nullptr;
    for (Player& p : theWorld->players)
        if (p.human) return &p;
    return nullptr;
}

// In a game of several lobby sides (players, or a player and computer
// players) each side has its own ending: the side at this window, when its
// squad still stands. Null in a game of one side or without a window.
Player* versusSide() {
    if (!theWorld || !ScriptWindow::current) return nullptr;
    const uint32_t id = ScriptWindow::current->localPlayerId();
    Player* own = nullptr;
    int32_t sides = 0;
    for (size_t i = 1; i < theWorld->players.size(); ++i) {
        Player& p = theWorld->players[i];
        if (!p.used || p.playerId == 0) continue;
        ++sides;
        if (p.playerId == id) own = &p;
    }
    return sides > 1 ? own : nullptr;
}

}  // namespace

void ActionEndMission::stream(EntityStream& s) {
    TriggerAction::stream(s);
    std::vector<String> exits;
    if (editingStream(s))
        for (const char* e : {"Main Menu", "World Map", "Death Screen", "Win Screen"}) exits.emplace_back(e);
    s.fieldChoice("Exit to", &exitTo, String("Main Menu"), exits, choiceListHeight(exits.size()), ClassField);
}

void ActionEndMission::start() {
    if (exitTo == String("World Map")) {
        if (Player* local = localPlayer()) {
            // Storing destroys each member, which takes it off the squad.
            const std::vector<EntityHandle> squad(local->members.begin(), local->members.end());
            for (EntityHandle h : squad) campaign.storeEntity(h);
            campaign.currentMission = String();
        }
    }
    const bool won = exitTo == String("Win Screen"), lost = exitTo == String("Death Screen");
    if (Player* side = (won || lost) ? versusSide() : nullptr) {
        // Which picture shows is this window's alone; the game state is
        // every peer's and stays as it is.
        bool standing = false;
        for (EntityHandle h : side->members) {
            Entity* e = theWorld->entityFromHandle(h);
            standing = standing || (e != theWorld->nullEntity && e->isAlive());
        }
        (standing ? showWinScreen : showDeathScreen) = 1;
    } else {
        // The first ending of a game stands: a squad-lost trigger that fires
        // after the win (the same frame, or before the window has closed)
        // must not turn a won game into a lost one, nor a late win a loss.
        // A mission that goes on to the world map was won: played outside
        // a campaign (the title's missions), where no map follows, the win
        // picture says so before the menu.
        const bool wins = won || (exitTo == String("World Map") && campaign.hasNoCoreMissions());
        if (lost && !showWinScreen) showDeathScreen = 1;
        if (wins && !showDeathScreen) showWinScreen = 1;
    }
    queuedMovie = String();
    if (ScriptWindow::current) ScriptWindow::current->closeWindow(ScriptWindow::missionEndCode);
}

void ActionToggleExitGrids::stream(EntityStream& s) {
    TriggerAction::stream(s);
    s.field("Exit Grids On", &on, false, KindBool, ClassField);
}

String ActionToggleExitGrids::description() const {
    String text;
    text.format("Turn Exit Grids '%s'", on ? "On" : "Off");
    return text;
}

void ActionToggleExitGrids::start() {
    if (theWorld) theWorld->exitGrids = on ? 1 : 0;
}

String ActionSetMissionState::stateText(int32_t state) {
    static const char* const names[3] = {"Covered", "UnCovered", "Visited"};
    return state >= 0 && state < 3 ? String(names[state]) : String();
}

void ActionSetMissionState::stream(EntityStream& s) {
    TriggerAction::stream(s);
    std::vector<String> states;
    if (editingStream(s))
        for (int32_t i = 0; i < 3; ++i) states.push_back(stateText(i));
    s.fieldText("Set Mission", &mission, String(), ClassField);
    String text = stateText(state);
    s.fieldChoice("State", &text, String("Covered"), states, choiceListHeight(states.size()), ClassField);
    // Any other text leaves the number as it was.
    for (int32_t i = 0; i < 3; ++i)
        if (text == stateText(i)) state = i;
}

String ActionSetMissionState::description() const {
    String text;
    text.format("Set Mission '%s' to '%s'", mission.c_str(), stateText(state).c_str());
    return text;
}

void ActionSetMissionState::start() {
    CoreMission* core = campaign.findCoreMission(mission);
    // A state no file can hold stays out of the campaign, which saves it by name.
    if (core && state >= 0 && state < 3) core->state = state;
}

void ActionStartCombatMode::stream(EntityStream& s) {
    TriggerAction::stream(s);
    s.field("Whatever The Option", &whateverTheOption, false, KindBool, ClassField);
}

String ActionStartCombatMode::description() const {
    return String(whateverTheOption ? "Start Combat Mode whatever the option" : "Start Combat Mode");
}

void ActionStartCombatMode::start() {
    if (theWorld) theWorld->startCombat(whateverTheOption);
}
