#pragma once
// The conditions a trigger tests: each holds or not when the trigger polls
// (or an event is delivered) and keeps no state between tests. Every field
// is shown in the editor (flag 2); choice lists are built only in the
// editor's modes. This file holds the conditions on events, variables,
// timers and the tab right click; the quantity type they share with the
// players lives in script/trigger_types.h.
#include "script/trigger_property.h"
#include "script/trigger_types.h"

class ConditionAlways : public TriggerCondition {
public:
    String description() const override { return String("Always"); }
    String name() const override { return String("Always"); }
    bool test() override { return true; }
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ConditionAlways>(); }
};

class ConditionNever : public TriggerCondition {
public:
    String description() const override { return String("Never"); }
    String name() const override { return String("Never"); }
    bool test() override { return false; }
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ConditionNever>(); }
};

// Holds while the manager delivers the speech event of that name.
class ConditionSpeechOccured : public TriggerCondition {
public:
    void stream(EntityStream& s) override;
    String description() const override;
    String name() const override { return String("Speech Occured"); }
    bool test() override;
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ConditionSpeechOccured>(); }

    String event;
};

// Holds while the manager delivers a use of the skill by the tagged entity
// on the tagged target ("sneak" is used on oneself: target is entity).
class ConditionSkillUseOccured : public TriggerCondition {
public:
    void stream(EntityStream& s) override;
    String description() const override;
    String name() const override { return String("Skill Use Occured"); }
    bool test() override;
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ConditionSkillUseOccured>(); }

    String entity;
    String skill;
    String target;
};

// A mission (or campaign) variable compared without regard to case.
class ConditionVariable : public TriggerCondition {
public:
    void stream(EntityStream& s) override;
    String description() const override;
    String name() const override { return String("Variable"); }
    bool test() override;
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ConditionVariable>(); }

    String variable;
    String value;
    bool campaign = false;
};

// A named timer's whole seconds compared with a qualified number.
class ConditionTimer : public TriggerCondition {
public:
    void stream(EntityStream& s) override;
    String description() const override;
    String name() const override { return String("Timer"); }
    bool test() override;
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ConditionTimer>(); }

    // The timer's value in whole seconds, truncated toward zero: a
    // countdown past its end counts below 0.
    static int32_t seconds(const String& timer);

    String timer;
    QualifiedNumber number;
};

// Holds while the manager delivers a right click on the tagged entity's
// squad tab; never in a game with more than one human player, whose peers'
// interfaces differ.
class ConditionRightClickOnTab : public TriggerCondition {
public:
    void stream(EntityStream& s) override;
    String description() const override;
    String name() const override { return String("Right Click on Tab"); }
    bool isHidden() const override { return true; }
    bool test() override;
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ConditionRightClickOnTab>(); }

    String entity;
};
