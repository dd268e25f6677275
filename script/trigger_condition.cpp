/*
 * Implements script conditions that match the event being delivered or compare a variable or timer
 * with a stored value. Each stream() passes the condition's fields to an EntityStream,
 * description() formats the same fields as one line, and test() reads theWorld. The speech and
 * skill conditions depend on TriggerManager setting its event fields before fireEvent() and
 * clearing them after, so they must be tested during that call. Without a world no test holds,
 * except that a timer then counts as 0 seconds.
 */
#include "script/trigger_condition.h"

#include <limits>

#include "campaign/campaign.h"
#include "game/entity/entity.h"
#include "game/world/world.h"
#include "script/trigger_manager.h"

namespace {

// Choice lists are built only for the editor.
bool editing(const EntityStream& s) { return s.mode == EntityStream::Exchange || s.mode == EntityStream::Describe; }

// Each entry adds 18 to a fixed 5: the eight skills give 149, and an empty list gives 5.
int32_t listHeight(size_t count) { return int32_t(count) * 18 + 5; }

// The Tag Name of the entity a handle names; a stale or null handle names
// the null entity.
String tagOf(EntityHandle h) {
    if (!theWorld) return String();
    Entity* e = theWorld->entityFromHandle(h);
    return e ? e->getTagName() : String();
}

String formatted(const char* fmt, const char* a, const char* b = "", const char* c = "") {
    String text;
    text.format(fmt, a, b, c);
    return text;
}

}  // namespace

void ConditionSpeechOccured::stream(EntityStream& s) {
    std::vector<String> events;
    // Outside the editor modes the list stays empty, but the field still goes through the stream.
    if (editing(s) && theWorld) theWorld->collectSpeechEvents(events);
    s.fieldChoice("Speech Event was", &event, String(), events, listHeight(events.size()), ClassField);
}

String ConditionSpeechOccured::description() const {
    String text;
    text.format("Speech Event %s Occured", event.c_str());
    return text;
}

bool ConditionSpeechOccured::test() {
    // speechName is empty between events, so without the isEmpty() check a condition with no event
    // set would hold on every poll.
    return theWorld && !event.isEmpty() && event == theWorld->triggers.speechName;
}

void ConditionSkillUseOccured::stream(EntityStream& s) {
    std::vector<String> skills;
    if (editing(s))
        for (const char* n : {"sneak", "lockpick", "steal", "traps", "firstAid", "doctor", "science", "repair"})
            skills.emplace_back(n);
    s.fieldString("Entity", &entity, String(), KindUnit, {}, 0, ClassField);
    // The skill must be streamed before the branch below: when reading, the value just loaded
    // decides whether a target field follows.
    s.fieldChoice("used Skill", &skill, String(), skills, listHeight(skills.size()), ClassField);
    // Sneaking is used on oneself: no target is stored.
    if (skill != String("sneak"))
        s.fieldString("on Entity", &target, String(), KindUnit, {}, 0, ClassField);
    else
        target = entity;
}

String ConditionSkillUseOccured::description() const {
    String text;
    text.format("'%s' used skill '%s' on '%s'", entity.c_str(), skill.c_str(), target.c_str());
    return text;
}

bool ConditionSkillUseOccured::test() {
    if (!theWorld) return false;
    const TriggerManager& m = theWorld->triggers;
    // Handles are resolved to Tag Names at test time, so any entity carrying the tag matches.
    // "sneak" holds only when the event's target has the same tag as its user, because stream()
    // copies entity into target.
    return skill == m.skillName && tagOf(m.skillUser) == entity && tagOf(m.skillTarget) == target;
}

void ConditionVariable::stream(EntityStream& s) {
    s.field("Campaign", &campaign, false, KindBool, ClassField);
    s.fieldText("Variable", &variable, String(), ClassField);
    s.fieldText("is Value", &value, String(), ClassField);
}

String ConditionVariable::description() const {
    return formatted(campaign ? "If campaign variable '%s' is '%s'" : "If mission variable '%s' is '%s'",
                     variable.c_str(), value.c_str());
}

bool ConditionVariable::test() {
    if (variable.isEmpty() || !theWorld) return false;
    // The member campaign hides the global of that name, so the :: is needed to reach the
    // campaign's own table.
    const WorldVars& table = campaign ? ::campaign.vars : theWorld->vars;
    const String stored = table.get(variable);
    StringNoCase noCase;
    return stored == value;
}

void ConditionTimer::stream(EntityStream& s) {
    s.fieldText("Timer", &timer, String(), ClassField);
    s.field("is", &number, QualifiedNumber{0, 1, 1}, KindQualifiedNumber, ClassField);
}

String ConditionTimer::description() const {
    return formatted("If Timer '%s' is %s", timer.c_str(), number.describe().c_str());
}

int32_t ConditionTimer::seconds(const String& timer) {
    if (!theWorld) return 0;
    // A countdown past its end wraps below 0 in the unsigned count.
    const int64_t ms = int64_t(theWorld->timers.value(timer));
    const int64_t secs = ms / 1000;
    // The limits are checked in 64 bits, before the cast, so a count out of range becomes the
    // nearest limit instead of an unrelated number.
    if (secs > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (secs < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(secs);
}

// scriptRandom() is called on each test, whatever the number holds, so an extra test also means an
// extra call.
bool ConditionTimer::test() { return number.test(seconds(timer), scriptRandom()); }

void ConditionRightClickOnTab::stream(EntityStream& s) {
    s.fieldString("Entity", &entity, String(), KindUnit, {}, 0, ClassField);
}

String ConditionRightClickOnTab::description() const {
    return formatted("user right clicked on %s tab", entity.c_str());
}

bool ConditionRightClickOnTab::test() {
    if (!theWorld || theWorld->isMultiplayer()) return false;
    return tagOf(theWorld->triggers.tabEntity) == entity;
}
