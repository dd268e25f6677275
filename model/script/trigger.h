#pragma once
// Trigger: one rule of the mission script. It fires when all its conditions
// hold and then runs its actions in order, each taking as many ticks as it
// needs; a one-shot trigger is then removed, a repeating one re-armed.
// Polled triggers test their conditions once per interval of tick time;
// triggers with an event condition are tested only when their event is
// delivered. Stored as one "<Trigger>" block.
#include <cstdint>
#include <memory>
#include <vector>

#include "morvane/string/string.h"
#include "model/script/trigger_property.h"

class BIStream;
class BOStream;

class Trigger {
public:
    // Event mask bits: how the trigger is evaluated.
    enum : uint32_t { Polled = 1, SkillEvent = 2, SpeechEvent = 4, TabEvent = 8 };
    // The smallest "<Trigger>" block: a one-character version, an empty
    // name, interval, nextCheck, fired and the two counts.
    static constexpr int64_t minBlockBytes = 12 + 4 + 4 + 4 + 1 + 4 + 4;

    Trigger() { reset(); }
    Trigger(const Trigger&) = delete;
    Trigger& operator=(const Trigger&) = delete;

    // Back to a new trigger's fields, deleting the properties; forceFire and
    // fireCount stay.
    void reset();

    const String& getName() const { return name; }
    void setName(const String& n) { name = n; }
    bool isRepeating() const { return repeat; }
    void setRepeating(bool r) { repeat = r; }
    float getInterval() const { return interval; }
    void setInterval(float seconds) { interval = seconds; }

    // Files the property by its kind; the trigger owns it.
    void addProperty(std::unique_ptr<TriggerProperty> property);
    // Unlinks the property from the list its kind selects and hands it back
    // (null when it was not there).
    std::unique_ptr<TriggerProperty> removeProperty(TriggerProperty* property);
    std::vector<TriggerProperty*> getConditions() const;
    std::vector<TriggerProperty*> getActions() const;
    // Reverse the entries first..last; positions outside first <= last <
    // size change nothing.
    void moveCondition(int32_t first, int32_t last);
    void moveAction(int32_t first, int32_t last);

    // Bit 0 polled unless a condition is an event's.
    void computeEventMask();
    bool conditionsHold();
    void resetActions();
    // As a new trigger of the same script: not fired, its actions at their
    // start, polled at the next tick of whatever clock runs it.
    void restart();

    // Once per tick from the manager; false when the trigger is done for
    // good (a completed one-shot).
    bool update();
    // An event of the trigger's mask is being delivered; false as update.
    bool onEvent();
    // Whether an action walk of this trigger is in progress.
    bool walking() const { return walking_; }

    std::unique_ptr<Trigger> copy() const;
    // One "<Trigger>" block: version 4 written, 1 to 4 read. Reading fails
    // on a wrong tag, a failed stream or counts the bytes left cannot hold.
    bool read(BIStream& in);
    bool write(BOStream& out);

    String name;
    float interval = 1.0f;
    float nextCheck = 0.0f;
    bool repeat = false;
    std::vector<std::unique_ptr<TriggerProperty>> actions;
    std::vector<std::unique_ptr<TriggerProperty>> conditions;
    bool fired = false;
    uint32_t eventMask = 0;
    bool forceFire = false;
    uint32_t fireCount = 0;

private:
    // Runs the actions; true when all have finished and none held back.
    bool walk();
    // Completion after the walk: re-arms a repeating trigger; false for a
    // one-shot one.
    bool complete();
    bool readProperties(BIStream& in, uint32_t count);

    bool walking_ = false;
};
