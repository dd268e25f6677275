/*
 * Keeps a mission's triggers in one list, polls them on each update and offers them events for
 * speech, skill use and tab clicks. An event's details sit in shared members while its pass runs,
 * where conditions can read them. An action may raise another event in the middle of a pass, so
 * passes nest: a depth counter tells when the outermost one ends, and the details of the outer
 * event are put back afterwards. The same list is read from and written to streams as one tagged
 * block.
 */
#include "model/script/trigger_manager.h"

#include <algorithm>

#include "model/world/world.h"
#include "morvane/file/binary_stream.h"
#include "morvane/time/profile.h"

namespace {

const char* const blockTag = "<TriggerManager>";

}  // namespace

TriggerManager::~TriggerManager() = default;

void TriggerManager::update() {
    static Profile section("Trigger Manager");
    if (section.shouldRun()) section.start();
    ++passDepth_;
    // Indexed: triggers added during the pass are appended behind it, and
    // none is removed before the pass ends.
    for (size_t i = 0; i < triggers_.size(); ++i) {
        if (triggers_[i].done) continue;
        // Marked at once, so an event raised later in this pass already skips the finished
        // trigger; retired follows only when the outermost pass ends.
        if (!triggers_[i].trigger->update()) triggers_[i].done = true;
    }
    endPass();
    if (section.shouldRun()) section.stop();
}

void TriggerManager::fireEvent(uint32_t bit) {
    ++passDepth_;
    for (size_t i = 0; i < triggers_.size(); ++i) {
        Entry& e = triggers_[i];
        // A trigger whose walk raised this event is passed over: it would
        // start the same action again, without end.
        if (e.done || !(e.trigger->eventMask & bit) || e.trigger->walking()) continue;
        // Indexed afresh instead of through e: onEvent may append a trigger, and a growing vector
        // moves its entries.
        if (!e.trigger->onEvent()) triggers_[i].done = true;
    }
    endPass();
}

// An update that raises an event goes to depth 2; the inner end brings it to 1 and returns, and
// only the outer end, at 0, copies done into retired.
void TriggerManager::endPass() {
    if (--passDepth_ > 0) return;
    for (Entry& e : triggers_) e.retired = e.done;
}

// A trigger that finishes during a pass still counts here until that pass ends, while getTriggers
// leaves it out immediately.
uint32_t TriggerManager::triggerCount() const {
    uint32_t n = 0;
    for (const Entry& e : triggers_) n += !e.retired;
    return n;
}

std::vector<Trigger*> TriggerManager::getCompleted() const {
    std::vector<Trigger*> out;
    for (const Entry& e : triggers_)
        if (e.done) out.push_back(e.trigger.get());
    return out;
}

std::vector<Trigger*> TriggerManager::getAll() const {
    std::vector<Trigger*> out;
    for (const Entry& e : triggers_) out.push_back(e.trigger.get());
    return out;
}

// Called on a freshly loaded manager before the lists are swapped. Triggers match by exact name,
// so every one-shot sharing a completed name is retired, each counted once.
int32_t TriggerManager::retireCompletedOf(const TriggerManager& earlier) {
    int32_t retired = 0;
    for (Entry& e : triggers_) {
        if (e.done || e.trigger->isRepeating()) continue;
        for (const Entry& old : earlier.triggers_)
            if (old.done && old.trigger->getName() == e.trigger->getName()) {
                e.done = e.retired = true;
                ++retired;
                break;
            }
    }
    return retired;
}

TriggerManager::EventData TriggerManager::saveEvent() const {
    return EventData{skillUser, skillTarget, tabEntity, skillName, speechName};
}

void TriggerManager::restoreEvent(const EventData& d) {
    skillUser = d.skillUser;
    skillTarget = d.skillTarget;
    tabEntity = d.tabEntity;
    skillName = d.skillName;
    speechName = d.speechName;
}

void TriggerManager::speechOccured(const String& name) {
    if (speechObserver) speechObserver(name);
    // A speech raised while another is being delivered overwrites speechName; restoring it lets
    // the outer pass's remaining triggers test against their own event.
    const EventData outer = saveEvent();
    speechName = name;
    fireEvent(Trigger::SpeechEvent);
    restoreEvent(outer);
}

void TriggerManager::skillUsed(EntityHandle user, EntityHandle target, const String& skill) {
    if (skillObserver) skillObserver(user, target, skill);
    const EventData outer = saveEvent();
    skillUser = user;
    skillTarget = target;
    skillName = skill;
    fireEvent(Trigger::SkillEvent);
    restoreEvent(outer);
}

void TriggerManager::rightClickOnTab(EntityHandle entity) {
    // Each peer's interface differs in a multiplayer game: no script hears it.
    if (theWorld && theWorld->isMultiplayer()) return;
    const EventData outer = saveEvent();
    tabEntity = entity;
    fireEvent(Trigger::TabEvent);
    restoreEvent(outer);
}

// Null is ignored. The pass loops reread the size, so a trigger added during a pass is reached in
// that same pass.
void TriggerManager::addTrigger(std::unique_ptr<Trigger> trigger) {
    if (trigger) triggers_.push_back(Entry{std::move(trigger)});
}

// Ownership goes to the caller; null comes back when the trigger is not in the list.
std::unique_ptr<Trigger> TriggerManager::removeTrigger(Trigger* trigger) {
    std::unique_ptr<Trigger> out;
    for (auto it = triggers_.begin(); it != triggers_.end(); ++it) {
        if (it->trigger.get() != trigger) continue;
        out = std::move(it->trigger);
        triggers_.erase(it);
        break;
    }
    return out;
}

std::vector<Trigger*> TriggerManager::getTriggers() const {
    std::vector<Trigger*> out;
    for (const Entry& e : triggers_)
        if (!e.done) out.push_back(e.trigger.get());
    return out;
}

void TriggerManager::clear() { triggers_.clear(); }

// Only the lists change hands: observers, event details and pass depth stay with their managers,
// and Trigger pointers remain valid.
void TriggerManager::swapTriggers(TriggerManager& other) { triggers_.swap(other.triggers_); }

// The old triggers go first, so a failed read leaves the manager empty; a caller that must keep
// them reads into a separate manager.
bool TriggerManager::read(BIStream& in) {
    clear();
    TagHeader header;
    header.read(in);
    if (in.fail() || header.tag != blockTag) return false;
    uint32_t count = 0;
    in >> count;
    if (in.fail() || !in.mayHold(count, Trigger::minBlockBytes)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        auto t = std::make_unique<Trigger>();
        // After a block that fails the rest would be read from misaligned
        // bytes: the whole script is refused.
        if (!t->read(in) || in.fail()) {
            clear();
            return false;
        }
        triggers_.push_back(Entry{std::move(t)});
    }
    return !in.fail();
}

// Saves unfinished triggers only: with five triggers, two of them done, this writes a count of 3
// and writeWhole a count of 5.
bool TriggerManager::write(BOStream& out) const {
    TagHeader(String(blockTag), 1).write(out);
    std::vector<Trigger*> live = getTriggers();
    out << uint32_t(live.size());
    for (Trigger* t : live)
        if (!t->write(out)) return false;
    return !out.fail();
}

bool TriggerManager::writeWhole(BOStream& out) const {
    TagHeader(String(blockTag), 1).write(out);
    out << uint32_t(triggers_.size());
    for (const Entry& e : triggers_) {
        // Restarting a copy leaves the running trigger's progress untouched.
        std::unique_ptr<Trigger> fresh = e.trigger->copy();
        if (!fresh) return false;
        fresh->restart();
        if (!fresh->write(out)) return false;
    }
    return !out.fail();
}
