/*
 * Holds a rule's conditions and actions, decides when it fires, and runs and stores it. Both
 * update and onEvent latch fired once the conditions hold, then walk the actions on each call
 * until all have finished; complete then re-arms a repeating trigger or reports a one-shot as
 * done. The event mask is derived from the condition names and recomputed whenever properties are
 * added, removed, read or written.
 */
#include "model/script/trigger.h"

#include <algorithm>

#include "morvane/file/binary_stream.h"
#include "morvane/file/string_file.h"

namespace {

const char* const blockTag = "<Trigger>";
// The smallest stored property: its key's length.
constexpr int64_t minPropertyBytes = 4;

// The last position is included, hence the + 1 below: reversing 1 to 3 of A B C D E gives A D C B
// E.
void reverseRange(std::vector<std::unique_ptr<TriggerProperty>>& list, int32_t first, int32_t last) {
    if (first < 0 || first > last || size_t(last) >= list.size()) return;
    std::reverse(list.begin() + first, list.begin() + last + 1);
}

std::vector<TriggerProperty*> pointers(const std::vector<std::unique_ptr<TriggerProperty>>& list) {
    std::vector<TriggerProperty*> out;
    out.reserve(list.size());
    for (const auto& p : list) out.push_back(p.get());
    return out;
}

}  // namespace

void Trigger::reset() {
    name = String("description");
    interval = 1.0f;
    nextCheck = 0.0f;
    repeat = false;
    actions.clear();
    conditions.clear();
    fired = false;
    eventMask = 0;
}

void Trigger::addProperty(std::unique_ptr<TriggerProperty> property) {
    if (!property) return;
    (property->isAction() ? actions : conditions).push_back(std::move(property));
    computeEventMask();
}

std::unique_ptr<TriggerProperty> Trigger::removeProperty(TriggerProperty* property) {
    if (!property) return nullptr;
    auto& list = property->isAction() ? actions : conditions;
    std::unique_ptr<TriggerProperty> out;
    for (auto it = list.begin(); it != list.end();) {
        if (it->get() == property) {
            // Ownership moves out before the erase, which would otherwise delete the property.
            out = std::move(*it);
            it = list.erase(it);
        } else {
            ++it;
        }
    }
    computeEventMask();
    return out;
}

std::vector<TriggerProperty*> Trigger::getConditions() const { return pointers(conditions); }
std::vector<TriggerProperty*> Trigger::getActions() const { return pointers(actions); }
void Trigger::moveCondition(int32_t first, int32_t last) { reverseRange(conditions, first, last); }
void Trigger::moveAction(int32_t first, int32_t last) { reverseRange(actions, first, last); }

void Trigger::computeEventMask() {
    // One event condition is enough to end polling: a skill condition beside a plain one gives
    // mask 2, without the Polled bit. The names are compared literally, so they must stay spelled
    // as the conditions report them.
    uint32_t mask = 0;
    for (const auto& c : conditions) {
        const String key = c->name();
        if (key == "Skill Use Occured")
            mask |= SkillEvent;
        else if (key == "Speech Occured")
            mask |= SpeechEvent;
        else if (key == "Right Click on Tab")
            mask |= TabEvent;
    }
    eventMask = mask ? mask : Polled;
}

bool Trigger::conditionsHold() {
    // A trigger without conditions never holds; only forceFire can start it.
    if (conditions.empty()) return false;
    for (const auto& c : conditions)
        if (!c->test()) return false;
    return true;
}

void Trigger::resetActions() {
    for (auto& a : actions) a->reset();
}

void Trigger::restart() {
    fired = false;
    nextCheck = 0.0f;
    resetActions();
}

// Every walk starts again at the first action, so finished actions are updated again while later
// ones still run. An unfinished action that can continue lets the next ones run beside it; one
// that cannot continue stops the walk there until the next call.
bool Trigger::walk() {
    walking_ = true;
    bool allFinished = true;
    bool heldBack = false;
    // Indexed: an action may raise an event whose delivery reads this
    // trigger's lists, never changes them.
    for (size_t i = 0; i < actions.size(); ++i) {
        TriggerProperty& a = *actions[i];
        if (!a.update()) allFinished = false;
        if (!a.canContinue()) {
            heldBack = true;
            break;
        }
    }
    walking_ = false;
    return allFinished && !heldBack;
}

bool Trigger::complete() {
    if (!repeat) return false;
    fired = false;
    resetActions();
    return true;
}

bool Trigger::update() {
    const float now = scriptNow();
    // With interval 1 and nextCheck 0, a tick at 0.5 tests the conditions and puts the next test
    // after 1.5. forceFire skips the conditions but still waits for this poll.
    if ((eventMask & Polled) && nextCheck < now && !fired) {
        nextCheck = now + interval;
        fired = forceFire || conditionsHold();
    }
    // True keeps the trigger, whether it is still waiting or its actions are unfinished. Once
    // fired, it is walked here whatever its mask.
    if (!fired) return true;
    if (!walk()) return true;
    ++fireCount;
    forceFire = false;
    return complete();
}

bool Trigger::onEvent() {
    if (!fired) {
        fired = conditionsHold();
        if (!fired) return true;
    }
    if (!walk()) return true;
    return complete();
}

// The copy carries what the block stores, including fired and nextCheck; forceFire and fireCount
// start anew. The result is null when writing or reading fails.
std::unique_ptr<Trigger> Trigger::copy() const {
    auto* file = new StringFile;
    std::unique_ptr<Trigger> made;
    bool written = false;
    {
        // The inner scope ends the writing stream before the buffer is rewound and read.
        BOStream out(file);
        // Writing recomputes the mask; the copy works on a const trigger.
        written = const_cast<Trigger*>(this)->write(out);
    }
    if (written) {
        file->seek(0);
        BIStream in(file);
        made = std::make_unique<Trigger>();
        if (!made->read(in)) made.reset();
    }
    file->release();
    return made;
}

bool Trigger::readProperties(BIStream& in, uint32_t count) {
    // The count is checked against the bytes left before the loop, so a damaged count fails at
    // once: 1000 properties need at least 4000 bytes.
    if (!in.mayHold(count, minPropertyBytes)) {
        in.setState(Stream::failBit);
        return false;
    }
    const TriggerPropertyRegistry& registry = triggerPropertyRegistry();
    for (uint32_t i = 0; i < count && !in.fail(); ++i) addProperty(registry.read(in, name));
    return !in.fail();
}

bool Trigger::read(BIStream& in) {
    reset();
    TagHeader header;
    header.read(in);
    if (in.fail() || header.tag != blockTag) return false;
    uint8_t firedByte = 0;
    in >> name >> interval >> nextCheck >> firedByte;
    fired = firedByte != 0;
    // The repeat flag exists from version 2 on; version 1 keeps the false set by reset.
    if (header.version > 1) {
        uint8_t r = 0;
        in >> r;
        repeat = r != 0;
    }
    // Only version 3 has this text. It is dropped, but must be read to bring the stream to the
    // counts.
    if (header.version == 3) {
        String extra;
        in >> extra;
    }
    // Actions are stored before conditions, yet addProperty files each property by its own kind,
    // not by the group it came from.
    uint32_t count = 0;
    in >> count;
    if (in.fail() || !readProperties(in, count)) return false;
    in >> count;
    if (in.fail() || !readProperties(in, count)) return false;
    computeEventMask();
    return !in.fail();
}

bool Trigger::write(BOStream& out) {
    computeEventMask();
    TagHeader(String(blockTag), 4).write(out);
    // The order and types must match what read expects for version 4.
    out << name << interval << nextCheck << uint8_t(fired) << uint8_t(repeat);
    out << uint32_t(actions.size());
    for (auto& a : actions) TriggerPropertyRegistry::write(out, *a);
    out << uint32_t(conditions.size());
    for (auto& c : conditions) TriggerPropertyRegistry::write(out, *c);
    return !out.fail();
}
