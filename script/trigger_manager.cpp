#include "script/trigger_manager.h"

#include "morvane/file/binary_stream.h"
#include "morvane/time/profile.h"

namespace {

const char* const blockTag = "<TriggerManager>";

}  // namespace

void TriggerManager::update() {
    static Profile section("Trigger Manager");
    if (section.shouldRun()) section.start();
    // Every trigger in list order; the list is empty until triggers exist.
    if (section.shouldRun()) section.stop();
}

void TriggerManager::fireEvent(uint32_t) {
    // Every trigger whose event mask has the bit; none exist yet.
}

void TriggerManager::speechOccured(const String& name) {
    if (speechObserver) speechObserver(name);
    speechName = name;
    fireEvent(4);
    speechName = String();
}

void TriggerManager::skillUsed(EntityHandle user, EntityHandle target, const String& skill) {
    if (skillObserver) skillObserver(user, target, skill);
    skillUser = user;
    skillTarget = target;
    skillName = skill;
    fireEvent(2);
    skillUser.clear();
    skillTarget.clear();
    skillName = String();
}

bool TriggerManager::read(BIStream& in) {
    TagHeader header;
    header.read(in);
    if (in.fail() || header.tag != blockTag) return false;
    uint32_t count = 0;
    in >> count;
    // A "<Trigger>" block cannot be read until triggers exist: refusing it
    // beats dropping the mission's script without a word.
    return !in.fail() && count == 0;
}

bool TriggerManager::write(BOStream& out) const {
    TagHeader(String(blockTag), 1).write(out);
    out << triggerCount();
    return !out.fail();
}
