#pragma once
// TriggerManager: the mission script, one per World. It holds the mission's
// triggers in file order, polls them from the World's tick (last in the
// tick), runs the ones that a game event concerns at once, and carries the
// data of the event being delivered for the event conditions to read. The
// World reads and writes it as the "<TriggerManager>" block of mission and
// saved-game files.
//
// No trigger is deleted during a pass: an event raised from inside a pass
// (an action making an entity chat) can complete triggers, which are only
// marked then and retired when the outermost pass ends. Retired triggers
// leave the live list and the saved game but stay held: the editor saves
// the mission's whole script, those that have run included.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "model/world/entity_handle.h"
#include "morvane/string/string.h"
#include "model/script/trigger.h"

class BIStream;
class BOStream;

class TriggerManager {
public:
    TriggerManager() = default;
    TriggerManager(const TriggerManager&) = delete;
    TriggerManager& operator=(const TriggerManager&) = delete;
    ~TriggerManager();

    // Once per World tick, after the thinks and the freeing of deleted
    // entities: polls the triggers and carries on their actions.
    void update();
    // The "<TriggerManager>" block. Reading deletes the triggers held, then
    // answers false (with an empty list) on a wrong tag, a failed stream, a
    // trigger block that fails or counts the bytes left cannot hold.
    bool read(BIStream& in);
    bool write(BOStream& out) const;
    // The same block with the whole script in list order, every trigger
    // as new (Trigger::restart), the completed one-shot ones included: a
    // script apart from its game keeps neither that game's clock nor what
    // has run in it.
    bool writeWhole(BOStream& out) const;
    // The completed one-shot triggers held, in list order; and every
    // trigger held, live and completed, in list order.
    std::vector<Trigger*> getCompleted() const;
    std::vector<Trigger*> getAll() const;
    // A script loaded into a running mission does not run again what has
    // run: each one-shot trigger of this manager named as one `earlier` has
    // completed is taken as completed too. Answers how many were.
    int32_t retireCompletedOf(const TriggerManager& earlier);

    // A speech event: the triggers waiting for it run with speechName set.
    void speechOccured(const String& name);
    // Sees every speech event before the triggers do: tests follow the
    // events through it. Empty by default.
    static inline std::function<void(const String&)> speechObserver;
    // A skill use: the triggers listening for it run with the user, the
    // target and the skill set.
    void skillUsed(EntityHandle user, EntityHandle target, const String& skill);
    // Sees every skill event before the triggers do, as speechObserver.
    static inline std::function<void(EntityHandle, EntityHandle, const String&)> skillObserver;
    // A right click on the squad tab of the entity, arriving as an interface
    // event record so every peer and replay sees it in the same tick. In a
    // game with more than one human player nothing runs.
    void rightClickOnTab(EntityHandle entity);

    // Appends the trigger; the manager owns it.
    void addTrigger(std::unique_ptr<Trigger> trigger);
    // Unlinks the trigger and hands it back (null when not held).
    std::unique_ptr<Trigger> removeTrigger(Trigger* trigger);
    std::vector<Trigger*> getTriggers() const;
    // Deletes every trigger.
    void clear();
    // The two managers' trigger lists change places (a script read whole
    // into a fresh manager replaces the live one; the old triggers go with
    // the other manager). Never during a pass of either.
    void swapTriggers(TriggerManager& other);

    // The number of triggers held, completed ones awaiting the end of the
    // pass too (not those retired before).
    uint32_t triggerCount() const;

    // The event being delivered; null and empty between events.
    EntityHandle skillUser;
    EntityHandle skillTarget;
    String skillName;
    String speechName;
    EntityHandle tabEntity;

private:
    struct Entry {
        std::unique_ptr<Trigger> trigger;
        bool done = false;     // completed one-shot: skipped from then on
        bool retired = false;  // done before the last pass ended
    };
    struct EventData {
        EntityHandle skillUser, skillTarget, tabEntity;
        String skillName, speechName;
    };

    // Runs the triggers whose event mask has the bit.
    void fireEvent(uint32_t bit);
    EventData saveEvent() const;
    void restoreEvent(const EventData& d);
    // Retires the completed triggers once no pass is running.
    void endPass();

    std::vector<Entry> triggers_;
    int32_t passDepth_ = 0;
};
