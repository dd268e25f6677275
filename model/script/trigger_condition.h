#pragma once
// The conditions a trigger tests: each holds or not when the trigger polls
// (or an event is delivered) and keeps no state between tests. Every field
// is shown in the editor (flag 2); choice lists are built only in the
// editor's modes. The parameter types they share with the actions and the
// players live in model/script/trigger_types.h.
//
// Conditions read game state only: the interface's dialog mode and party
// come from the interface-event records (model/script/interface_events.h), never
// from a local window, so every lockstep peer and a replay agree.
#include "model/script/trigger_property.h"
#include "model/world/world-utils.h"
#include "model/script/trigger_types.h"

class Entity;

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

// The Most and The Least: stored and described, never hold.
class ConditionTheMost : public TriggerCondition {
public:
    void stream(EntityStream& s) override;
    String description() const override;
    String name() const override { return String("The Most"); }
    bool test() override { return false; }
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ConditionTheMost>(); }

    PlayerSet players;
    QuantityType type{String("Kills"), String()};
    String location{"Anywhere"};
};

class ConditionTheLeast : public TriggerCondition {
public:
    void stream(EntityStream& s) override;
    String description() const override;
    String name() const override { return String("The Least"); }
    bool test() override { return false; }
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ConditionTheLeast>(); }

    PlayerSet players;
    QuantityType type{String("Kills"), String()};
    String location{"Anywhere"};
};

// The fields every quantity check shares after its subject: the number the
// value is compared with, what is measured and where. inLocation 0 measures
// outside the zone.
struct QuantityCheck {
    QualifiedNumber has{0, 1, 1};
    QuantityType type{String("Kills"), String()};
    String location{"Anywhere"};
    bool inLocation = true;

    void stream(EntityStream& s);
    // "<subject> has <number> <type> at <location>" ("not at" outside).
    String describe(const char* subject) const;
    // The zone of the location with its containment flag from inLocation.
    Zone zone() const;
    bool holds(int32_t value) const;
};

// The first of the nine teams with exactly that name.
class ConditionQuantityCheckTeam : public TriggerCondition {
public:
    void stream(EntityStream& s) override;
    String description() const override { return check.describe(team.c_str()); }
    String name() const override { return String("Quantity - Team"); }
    bool test() override;
    std::unique_ptr<TriggerProperty> clone() const override {
        return std::make_unique<ConditionQuantityCheckTeam>();
    }

    String team;
    QuantityCheck check;
};

// The selected players, summed (averaged for "hitPoints").
class ConditionQuantityCheckPlayer : public TriggerCondition {
public:
    void stream(EntityStream& s) override;
    String description() const override { return check.describe(players.describe().c_str()); }
    String name() const override { return String("Quantity - Player"); }
    bool test() override;
    std::unique_ptr<TriggerProperty> clone() const override {
        return std::make_unique<ConditionQuantityCheckPlayer>();
    }

    PlayerSet players;
    QuantityCheck check;
};

// The entities of the tag, summed (averaged for "hitPoints"); a tag that
// names nothing warns and fails.
class ConditionQuantityCheckUnit : public TriggerCondition {
public:
    void stream(EntityStream& s) override;
    String description() const override { return check.describe(unit.c_str()); }
    String name() const override { return String("Quantity - Unit"); }
    bool test() override;
    std::unique_ptr<TriggerProperty> clone() const override {
        return std::make_unique<ConditionQuantityCheckUnit>();
    }

    String unit;
    QuantityCheck check;
};

// Any entity of the tag in the script state; a tag that names nothing warns
// and holds.
class ConditionObjectScriptState : public TriggerCondition {
public:
    void stream(EntityStream& s) override;
    String description() const override;
    String name() const override { return String("Object Script State"); }
    bool test() override;
    std::unique_ptr<TriggerProperty> clone() const override {
        return std::make_unique<ConditionObjectScriptState>();
    }

    String unit;
    bool state = true;
};

// Any entity of the tag whose current fire mode has the animation name, or
// is disabled when the mode asked is "Reload"; a tag that names nothing
// warns and holds.
class ConditionWeaponModeEquals : public TriggerCondition {
public:
    void stream(EntityStream& s) override;
    String description() const override;
    String name() const override { return String("WeaponMode is"); }
    bool isHidden() const override { return true; }
    bool test() override;
    std::unique_ptr<TriggerProperty> clone() const override {
        return std::make_unique<ConditionWeaponModeEquals>();
    }

    String weapon;
    String mode;
};

// "CTB" in real time, "TB" in turn-based combat.
class ConditionWorldPlayModeEquals : public TriggerCondition {
public:
    void stream(EntityStream& s) override;
    String description() const override;
    String name() const override { return String("World mode of play is"); }
    bool isHidden() const override { return true; }
    bool test() override;
    std::unique_ptr<TriggerProperty> clone() const override {
        return std::make_unique<ConditionWorldPlayModeEquals>();
    }

    String mode;
};

// The dialog mode the last executed interface-event record set; for "Loot"
// and "Steal" the tag must name the party it recorded. "Barter" opens no
// window with a party, and a game of several humans has no one interface
// to ask: both answer false.
class ConditionGUIOpen : public TriggerCondition {
public:
    void stream(EntityStream& s) override;
    String description() const override;
    String name() const override { return String("Gui Open"); }
    bool isHidden() const override { return true; }
    bool test() override;
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ConditionGUIOpen>(); }

    // The number of the dialog mode text, or -1 for a text outside them.
    static int32_t modeOf(const String& gui);

    String gui{"None"};
    String otherUnit;
};

// Every living member of every selected player on an exit-grid tile, while
// the World's exit grids are on.
class ConditionAllAliveAtExitGrids : public TriggerCondition {
public:
    void stream(EntityStream& s) override;
    String description() const override;
    String name() const override { return String("All Alive at Exit Grid"); }
    bool test() override;
    std::unique_ptr<TriggerProperty> clone() const override {
        return std::make_unique<ConditionAllAliveAtExitGrids>();
    }

    // Whether the entity's box, one map unit deeper, meets a placed tile
    // marked as exit grid.
    static bool standsOnExitGrid(Entity& e);

    PlayerSet players;
};

// A seer player fully sees a living member of a seen player.
class ConditionCanSee : public TriggerCondition {
public:
    void stream(EntityStream& s) override;
    String description() const override;
    String name() const override { return String("Can See"); }
    bool test() override;
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ConditionCanSee>(); }

    PlayerSet seers;
    PlayerSet seen;
};
