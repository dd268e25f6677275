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
