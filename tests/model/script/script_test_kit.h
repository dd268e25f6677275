#pragma once
// Helpers of the script tests: bytes of records, triggers built from
// properties, and a kit World that runs ticks one frame at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/model/entity/entity_test_util.h"
#include "model/net/client.h"
#include "model/net/commands.h"
#include "tests/model/world/world_test_kit.h"
#include "morvane/sound/sound_manager.h"
#include "model/script/interface_events.h"
#include "model/script/script_window.h"
#include "model/script/trigger.h"
#include "model/script/trigger_action.h"
#include "model/script/trigger_condition.h"
#include "model/script/trigger_manager.h"

namespace script_test {

using entity_test::writtenBy;
using world_test::readBytes;

// The entity under a Tag Name in the World's tag index.
template <class T>
T* tagged(World& world, T* e, const char* name) {
    e->tagName = name;
    world.addTag(String(name), e->selfHandle);
    return e;
}

inline std::string propertyBytes(TriggerProperty& p) {
    return writtenBy([&](BOStream& out) { EXPECT_TRUE(TriggerPropertyRegistry::write(out, p)); });
}
inline std::string triggerBytes(Trigger& t) {
    return writtenBy([&](BOStream& out) { EXPECT_TRUE(t.write(out)); });
}
inline std::string managerBytes(const TriggerManager& m) {
    return writtenBy([&](BOStream& out) { EXPECT_TRUE(m.write(out)); });
}
inline bool readManager(TriggerManager& m, const std::string& bytes) {
    return readBytes(bytes, [&](BIStream& in) { return m.read(in); });
}

// Little-endian pieces of hand-made blocks.
inline std::string u32(uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}
inline std::string str(const std::string& s) { return u32(uint32_t(s.size())) + s; }
inline std::string f32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return u32(v);
}
inline std::string header(const std::string& tag, const std::string& version) {
    return tag + std::string(1, '\0') + version + std::string(1, '\0');
}

template <class T>
std::unique_ptr<T> make() {
    return std::make_unique<T>();
}

// An action whose answers a test sets, counting its starts and polls.
class ProbeAction : public TriggerAction {
public:
    String name() const override { return String("Probe"); }
    std::unique_ptr<TriggerProperty> clone() const override { return std::make_unique<ProbeAction>(); }
    // Outlive the action: a completed one-shot trigger deletes it.
    struct Counts {
        int32_t starts = 0;
    };
    void start() override {
        ++starts;
        ++counts->starts;
        if (onStart) onStart();
    }
    float pollInterval() const override { return interval; }
    bool isDone() override {
        ++polls;
        return done;
    }
    int32_t starts = 0, polls = 0;
    std::shared_ptr<Counts> counts = std::make_shared<Counts>();
    bool done = true;
    float interval = 0.0f;
    std::function<void()> onStart;
};

// A condition whose answer a test sets, counting its tests.
class ProbeCondition : public TriggerCondition {
public:
    explicit ProbeCondition(bool a = true) : answer(a) {}
    String name() const override { return String("Probe"); }
    bool test() override {
        ++tests;
        return answer;
    }
    bool answer;
    int32_t tests = 0;
};

// A trigger holding the properties given, in order.
inline std::unique_ptr<Trigger> triggerOf(std::vector<std::unique_ptr<TriggerProperty>> props, bool repeat = false,
                                          const char* name = "t") {
    auto t = std::make_unique<Trigger>();
    t->setName(String(name));
    t->setRepeating(repeat);
    for (auto& p : props) t->addProperty(std::move(p));
    return t;
}

template <class... P>
std::vector<std::unique_ptr<TriggerProperty>> props(std::unique_ptr<P>... p) {
    std::vector<std::unique_ptr<TriggerProperty>> v;
    (v.push_back(std::move(p)), ...);
    return v;
}

// The keys of the fields the editor sees, in schema order.
inline std::vector<std::string> keysOf(TriggerProperty& p) {
    EntityStream s;
    s.describe(p, {}, 0, false);
    std::vector<std::string> keys;
    for (const EntityStreamField& f : s.records) keys.push_back(f.name.c_str());
    return keys;
}
inline EntityStreamField describedField(TriggerProperty& p, const char* key) {
    EntityStream s;
    s.describe(p, {}, 0, false);
    for (const EntityStreamField& f : s.records)
        if (f.name == String(key)) return f;
    ADD_FAILURE() << key;
    return EntityStreamField();
}

// The conditions on quantities, states, modes, the interface, exit grids
// and sight with every field away from its default (and from the
// constructor's values); false for another class.
inline bool setNonDefaultCondition(TriggerProperty& p) {
    const QuantityType skill{String("Skill"), String("sneak")};
    auto setCheck = [&](QuantityCheck& c) {
        c.has = QualifiedNumber{1, 3, 5};
        c.type = skill;
        c.location = String("yard");
        c.inLocation = false;
    };
    if (auto* c = dynamic_cast<ConditionTheMost*>(&p)) {
        c->players.mode = 3, c->players.player = 2;
        c->type = skill;
        c->location = String("yard");
    } else if (auto* c = dynamic_cast<ConditionTheLeast*>(&p)) {
        c->players.mode = 0;
        c->type = QuantityType{String("Deaths"), String()};
        c->location = String("hill");
    } else if (auto* c = dynamic_cast<ConditionQuantityCheckTeam*>(&p)) {
        c->team = String("Raiders");
        setCheck(c->check);
    } else if (auto* c = dynamic_cast<ConditionQuantityCheckPlayer*>(&p)) {
        c->players.mode = 2, c->players.player = 1;
        setCheck(c->check);
    } else if (auto* c = dynamic_cast<ConditionQuantityCheckUnit*>(&p)) {
        c->unit = String("guard");
        setCheck(c->check);
    } else if (auto* c = dynamic_cast<ConditionObjectScriptState*>(&p)) {
        c->unit = String("gate");
        c->state = false;
    } else if (auto* c = dynamic_cast<ConditionWeaponModeEquals*>(&p)) {
        c->weapon = String("rifle");
        c->mode = String("Burst");
    } else if (auto* c = dynamic_cast<ConditionWorldPlayModeEquals*>(&p)) {
        c->mode = String("CTB");
    } else if (auto* c = dynamic_cast<ConditionGUIOpen*>(&p)) {
        c->gui = String("Steal");
        c->otherUnit = String("mark");
    } else if (auto* c = dynamic_cast<ConditionAllAliveAtExitGrids*>(&p)) {
        c->players.mode = 0;
    } else if (auto* c = dynamic_cast<ConditionCanSee*>(&p)) {
        c->seers.player = 1;
        c->seen.mode = 3, c->seen.player = 1;
    } else {
        return false;
    }
    return true;
}

// The unit, item and team actions with every field away from its default
// (the teams need a World whose teams 3 and 5 are in use); false for
// another class.
inline bool setNonDefaultUnitAction(TriggerProperty& p) {
    if (auto* a = dynamic_cast<ActionAddExperience*>(&p)) {
        a->unit = String("hero");
        a->amount = -250;
    } else if (auto* a = dynamic_cast<ActionKillEntity*>(&p)) {
        a->deathType = String("Melt");
        a->unit = String("guards");
    } else if (auto* a = dynamic_cast<ActionObjectScriptState*>(&p)) {
        a->unit = String("gate");
        a->state = false;
    } else if (auto* a = dynamic_cast<ActionChangeTeam*>(&p)) {
        a->players.mode = 2, a->players.player = 1;
        a->team = String("Team 4");
    } else if (auto* a = dynamic_cast<ActionSetTeamAlignment*>(&p)) {
        a->from = 3;
        a->toward = 5;
        a->value = -7;
    } else if (auto* a = dynamic_cast<ActionGiveItemToNPC*>(&p)) {
        a->unit = String("trader");
        a->item = String("keycard");
    } else if (auto* a = dynamic_cast<ActionGiveItemToHuman*>(&p)) {
        a->unit = String("trader");
        a->item = String("keycard");
    } else {
        return false;
    }
    return true;
}

// The Controller commands with every field away from its default; false
// for another class.
inline bool setNonDefaultControllerAction(TriggerProperty& p) {
    auto* c = dynamic_cast<ControllerAction*>(&p);
    if (!c) return false;
    c->players.mode = 3, c->players.player = 1;
    if (auto* z = dynamic_cast<ControllerZoneAction*>(&p)) z->zone = String("yard");
    if (auto* l = dynamic_cast<ControllerLevelAction*>(&p)) l->level = -3;
    if (auto* a = dynamic_cast<ActionPlayerMoveStateFollow*>(&p)) a->follow = String("leader");
    if (auto* a = dynamic_cast<ActionPlayerMoveStateWayPoint*>(&p)) a->firstPoint = String("route");
    if (auto* a = dynamic_cast<ActionPlayerPriorityKillPlayer*>(&p)) {
        a->targets.mode = 0, a->targets.player = 2;
        a->urgency = 11;
    }
    if (auto* a = dynamic_cast<ActionPlayerPriorityKillUnit*>(&p)) {
        a->unit = String("boss");
        a->urgency = 0;
    }
    return true;
}

// The mission flow and presentation actions with every field away from its
// default (and from the constructor's values); false for another class.
inline bool setNonDefaultAction(TriggerProperty& p) {
    if (auto* a = dynamic_cast<ActionCenterView*>(&p)) {
        a->players.mode = 3, a->players.player = 2;
        a->unit = String("hero");
    } else if (auto* a = dynamic_cast<ActionEndMission*>(&p)) {
        a->exitTo = String("Win Screen");
    } else if (auto* a = dynamic_cast<ActionToggleExitGrids*>(&p)) {
        a->on = true;
    } else if (auto* a = dynamic_cast<ActionSetSpeech*>(&p)) {
        a->unit = String("guard");
        a->speechNode = String("Gate");
        a->chatNode = String("Idle");
    } else if (auto* a = dynamic_cast<ActionSetMissionState*>(&p)) {
        a->mission = String("Dam");
        a->state = 2;
    } else if (auto* a = dynamic_cast<ActionPlayWav*>(&p)) {
        a->unit = String("radio");
        a->fileName = String("sounds/hum.wav");
        a->soundId = -7;
    } else if (auto* a = dynamic_cast<ActionDisplayWorldText*>(&p)) {
        a->label = String("intro");
    } else if (auto* a = dynamic_cast<ActionEntitySpeek*>(&p)) {
        a->unit = String("hero");
        a->key = String("line1");
    } else if (auto* a = dynamic_cast<ActionEntityChat*>(&p)) {
        a->unit = String("guard");
    } else if (auto* a = dynamic_cast<ActionPlayBink*>(&p)) {
        a->movie = String("movies/end.bik");
    } else if (setNonDefaultUnitAction(p) || setNonDefaultControllerAction(p)) {
    } else {
        return dynamic_cast<ActionStartCombatMode*>(&p) != nullptr;
    }
    return true;
}

// The root window as the scripts see it, writing down every call; it is
// ScriptWindow::current while it lives.
class RecordingWindow : public ScriptWindow {
public:
    RecordingWindow() { current = this; }
    void setMode(int32_t mode) override { calls.push_back("setMode " + std::to_string(mode)); }
    void setSpeechText(const String& text) override { calls.push_back(std::string("setSpeechText ") + text.c_str()); }
    void setCamera(const Vec3& p) override {
        calls.push_back("setCamera " + std::to_string(int(p.x)) + " " + std::to_string(int(p.y)) + " " +
                        std::to_string(int(p.z)));
    }
    void startMovieTimer(uint32_t ms) override { calls.push_back("startMovieTimer " + std::to_string(ms)); }
    void closeWindow(int32_t code) override { calls.push_back("closeWindow " + std::to_string(code)); }
    uint32_t localPlayerId() const override { return playerId; }
    std::vector<std::string> calls;
    uint32_t playerId = 0;
};

// What the root window does for the sound waits: once no sound plays any
// longer under a waited key, it sends one code-3 record for the key.
class SoundWatcher {
public:
    void poll(Client& client) {
        const std::vector<uint32_t>& waited = interfaceEvents.waitedSounds;
        // A key whose record has executed may be waited for again.
        std::erase_if(sent_, [&](uint32_t k) { return std::find(waited.begin(), waited.end(), k) == waited.end(); });
        for (uint32_t key : waited) {
            if (soundManager.isPlaying(int32_t(key)) || std::find(sent_.begin(), sent_.end(), key) != sent_.end())
                continue;
            EXPECT_TRUE(client.sendInterfaceEvent(InterfaceEvent::soundFinished, 0, key, EntityHandle()));
            sent_.push_back(key);
            ++records;
        }
    }
    int32_t records = 0;

private:
    std::vector<uint32_t> sent_;
};

// An interface-event record as the client's batch executes it.
inline void executeRecord(World& world, uint32_t code, uint32_t second = 0) {
    CommandRecord r = CommandRecord::make(CommandRecord::InterfaceEvent, EntityHandle());
    r.setValue(code);
    r.second = EntityHandle(uint16_t(second), uint16_t(second >> 16));
    executeInterfaceEvent(world, r);
}

// A kit World that runs ticks one frame each.
class ScriptTest : public world_test::WorldTest {
protected:
    void runTicks(int32_t n) {
        client.singleStep = 1;
        for (int32_t i = 0; i < n; ++i) world.frame(world.lastRealMs, &client, &server);
        client.singleStep = 0;
    }
    Trigger* add(std::unique_ptr<Trigger> t) {
        Trigger* raw = t.get();
        world.triggers.addTrigger(std::move(t));
        return raw;
    }
    bool holds(const Trigger* t) const {
        for (Trigger* x : world.triggers.getTriggers())
            if (x == t) return true;
        return false;
    }
    world_test::ScriptedClient client;
    world_test::RecordingServer server;
};

}  // namespace script_test
