#pragma once
// TriggerManager: the mission script, one per World. It holds the mission's
// triggers in file order, polls them from the World's tick, runs the ones
// that a game event concerns at once, and carries the data of the event
// being delivered for the event conditions to read. The World reads and
// writes it as the "<TriggerManager>" block of mission and saved-game files.
//
// The triggers themselves (Trigger, their conditions and actions) come with
// the scripting code; until then the manager holds none: its passes have
// nothing to run, it writes the empty block, and a block that holds
// triggers reads as a failure.
#include <cstdint>
#include <functional>

#include "game/world/entity_handle.h"
#include "morvane/string/string.h"

class BIStream;
class BOStream;

class TriggerManager {
public:
    TriggerManager() = default;
    TriggerManager(const TriggerManager&) = delete;
    TriggerManager& operator=(const TriggerManager&) = delete;

    // Once per World tick, after the thinks and the freeing of deleted
    // entities: polls the triggers.
    void update();
    // The "<TriggerManager>" block. Reading empties the list first; false
    // on a wrong tag or a failed stream.
    bool read(BIStream& in);
    bool write(BOStream& out) const;

    // A speech event: the triggers waiting for it run with speechName set,
    // which is empty again afterwards.
    void speechOccured(const String& name);
    // Sees every speech event before the triggers do: tests follow the
    // events through it. Empty by default.
    static inline std::function<void(const String&)> speechObserver;
    // A skill use: the triggers listening for it run with the user, the
    // target and the skill set, which are cleared afterwards.
    void skillUsed(EntityHandle user, EntityHandle target, const String& skill);
    // Sees every skill event before the triggers do, as speechObserver.
    static inline std::function<void(EntityHandle, EntityHandle, const String&)> skillObserver;

    // The number of triggers held.
    uint32_t triggerCount() const { return 0; }

    // The event being delivered; null and empty between events.
    EntityHandle skillUser;
    EntityHandle skillTarget;
    String skillName;
    String speechName;
    EntityHandle tabEntity;

private:
    // Runs the triggers whose event mask has the bit.
    void fireEvent(uint32_t bit);
};
