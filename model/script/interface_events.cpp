/*
 * Executes interface-event records against the World and holds the process-wide state they change.
 * executeInterfaceEvent splits the record's value into code and argument; some codes only set
 * fields of interfaceEvents, others call the World or one of two helpers. The helpers check a
 * request against the current game state and return false to have it logged as refused.
 */
#include "model/script/interface_events.h"

#include <algorithm>

#include "model/entity/actor/actor.h"
#include "model/net/commands.h"
#include "model/world/world.h"
#include "morvane/core/log.h"

InterfaceEventState interfaceEvents;

void resetInterfaceEvents() { interfaceEvents = InterfaceEventState(); }

// The same key may be queued twice; each finished sound removes one entry, so the wait lasts until
// both have ended.
void waitForSound(uint32_t key) { interfaceEvents.waitedSounds.push_back(key); }

bool waitingForSound(uint32_t key) {
    const auto& keys = interfaceEvents.waitedSounds;
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

namespace {

// The primary statistics one review may raise to.
constexpr int32_t statisticCap = 10;

Actor* actorOf(World& world, EntityHandle h) { return dynamic_cast<Actor*>(world.entityFromHandle(h)); }

// A change from the character screen's review, with the checks of the
// character rules: points to spend, the caps, a perk the character may take.
bool applyCharacterChange(World& world, EntityHandle member, uint32_t what, uint32_t newValue) {
    Actor* actor = actorOf(world, member);
    if (!actor) return false;
    Attributes& base = actor->attributes.base;
    if (what < uint32_t(Stats::count)) {
        const int32_t stat = int32_t(what);
        // Only a raise by exactly one passes: from 6, just 7. Comparing in 64 bits keeps a huge
        // unsigned value from wrapping negative and matching.
        if (base.traits[Traits::statsAvailable] <= 0 || int64_t(newValue) != int64_t(base.stats[stat]) + 1 ||
            int32_t(newValue) > statisticCap)
            return false;
        base.stats[stat] = int32_t(newValue);
        base.traits[Traits::statsAvailable] -= 1;
    } else if (what >= InterfaceEvent::firstSkillChange && what < InterfaceEvent::firstSkillChange + Skills::count) {
        const int32_t skill = int32_t(what - InterfaceEvent::firstSkillChange);
        // The unsigned bound comes first, so the cast after it cannot turn negative. Skills can
        // only rise; an equal value is refused.
        if (newValue > 1000u || int32_t(newValue) <= base.skills[skill]) return false;
        // Buys one step at a time until the skill reaches the value.
        while (base.skills[skill] < int32_t(newValue)) {
            const int32_t before = base.skills[skill];
            int32_t distance = 0;
            // The price depends on the current value, so it is asked again for every step.
            const int32_t price = Skills::pointCost(before, distance);
            if (distance < 1 || price < 1 || base.traits[Traits::skillPoints] < price) break;
            actor->attributes.spendSkillPoints(skill, price);
            // A purchase that leaves the skill unchanged would otherwise loop forever.
            if (base.skills[skill] == before) break;
        }
        // Steps already bought stay bought. If 45 is asked for from 40 and the points run out at
        // 43, the skill stays at 43 and the request still counts as refused, so the attributes are
        // updated here too.
        if (base.skills[skill] < int32_t(newValue)) {
            actor->attributes.update();
            return false;
        }
    } else if (what >= InterfaceEvent::firstPerkChange && what < InterfaceEvent::firstPerkChange + Perks::count) {
        const int32_t perk = int32_t(what - InterfaceEvent::firstPerkChange);
        const int32_t level = Traits::levelForExperience(base.traits[Traits::experience]);
        if (base.traits[Traits::perksToTake] <= 0 || !actor->attributes.canTakePerk(perk, level)) return false;
        Perks::add(base, perk);
        base.traits[Traits::perksToTake] -= 1;
    } else if (what != InterfaceEvent::levelAccepted) {
        return false;
    }
    // An accepted level changes no field above and comes here just for this update.
    actor->attributes.update();
    return true;
}

// The member at the old place takes the new place in its squad's order.
bool applySquadOrderChange(World& world, EntityHandle member, uint32_t oldPlace, uint32_t newPlace) {
    Entity* e = world.entityFromHandle(member);
    Player* player = e && e != world.nullEntity ? world.player(e->playerIndex) : nullptr;
    // The old place must still hold this very member, so a request made before the squad's order
    // changed is refused. The bound is tested before getMember uses the place.
    if (!player || oldPlace >= uint32_t(player->memberCount()) || player->getMember(oldPlace) != member ||
        newPlace > 0xFFFFu)
        return false;
    // The slot is set first, because reinsertMember is told only the old place.
    e->setSquadSlot(int32_t(newPlace));
    player->reinsertMember(int32_t(oldPlace));
    return true;
}

}  // namespace

void executeInterfaceEvent(World& world, const CommandRecord& record) {
    using namespace InterfaceEvent;
    const uint32_t value = record.value();
    // For example, value 1797 is 5 + 256 x 7: code 5, dialog mode 7.
    const uint32_t what = argument(value);
    switch (code(value)) {
        case tutorBoxClosed:
            interfaceEvents.tutorBoxClosed = 1;
            interfaceEvents.textsClosed = interfaceEvents.textsShown;
            return;
        case movieFinished: interfaceEvents.movieDone = 1; return;
        case soundFinished: {
            auto& keys = interfaceEvents.waitedSounds;
            const auto at = std::find(keys.begin(), keys.end(), record.secondValue());
            // A sound nobody waits for is ignored without a warning.
            if (at != keys.end()) keys.erase(at);
            return;
        }
        case squadTabRightClick: world.triggers.rightClickOnTab(record.target); return;
        case dialogModeChanged:
            // Leaving the switch leads to the shared warning at the end; handled cases return
            // instead.
            if (what > maxDialogMode) break;
            interfaceEvents.dialogMode = what;
            interfaceEvents.dialogParty = record.target;
            return;
        case endCombat: world.askEndCombat(record.target); return;
        case characterChange:
            if (applyCharacterChange(world, record.target, what, record.secondValue())) return;
            MV_WARNING("Character change %u to %u refused", what, record.secondValue());
            return;
        case squadOrderChange:
            if (applySquadOrderChange(world, record.target, what, record.secondValue())) return;
            MV_WARNING("Squad order change from place %u refused", what);
            return;
        default: break;
    }
    MV_WARNING("Interface event %u with argument %u ignored", code(value), what);
}
