/*
 * Carries out the script actions that set variables, run named timers and wait. stream reads or
 * writes an action's settings, description turns them into a line of text, and start applies them
 * to the world or campaign. The variable and timer actions are done within start; a wait only
 * notes its end time there, and isDone compares the clock with it.
 */
#include "script/trigger_action.h"

#include "campaign/campaign.h"
#include "game/world/world.h"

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
    // The world is required even for a campaign variable. Below, the leading :: reaches the global
    // campaign, which the bool member of that name hides.
    if (variable.isEmpty() || !theWorld) return;
    (campaign ? ::campaign.vars : theWorld->vars).set(variable, value);
}

void ActionSetTimer::stream(EntityStream& s) {
    TriggerAction::stream(s);
    // Mission files carry the modifier under the empty key.
    s.fieldModifier("", &modifier, StreamModifier{}, ClassField);
    s.fieldText("to Timer", &timer, String(), ClassField);
    // The spelling is part of the key in the data, so correcting it would lose the setting in
    // existing files.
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
    // Streamed as well, so that a wait read back halfway keeps its end time.
    s.field("Expire", &expire, 0.0f, KindFloat, 0);
}

String ActionWait::description() const {
    String text;
    text.format("Wait %d seconds", int(duration));
    return text;
}

void ActionWait::start() { expire = scriptNow() + float(duration); }

// Strictly later: started at 12.5 for 5 seconds, the wait is not done at 17.5 but is at 18. Even a
// duration of 0 therefore lasts until the clock has moved on.
bool ActionWait::isDone() { return scriptNow() > expire; }
