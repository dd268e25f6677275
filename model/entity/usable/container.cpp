/*
 * Keeps items in a separate inventory entity and controls access to them by opening, closing and
 * locking. A use or a script starts an opening or closing sequence, and the end of that sequence
 * completes the change and shows the loot to whoever was waiting. The state name, the open flag
 * and the passable flag describe one condition and have to change together. Item calls look up the
 * inventory by its handle each time and forward to it, refusing or answering empty when there is
 * none.
 */
#include "model/entity/usable/container.h"

#include <algorithm>

#include "model/entity/actor/actor-result.h"
#include "model/entity/usable/inventory.h"
#include "model/entity/usable/scenary.h"
#include "model/world/world.h"

Container::ClassTypeContainer Container::classType;

namespace {

// The entity of the handle while it is live, or null.
Entity* live(EntityHandle h) {
    if (h.isNull() || !theWorld) return nullptr;
    Entity* e = theWorld->entityFromHandle(h);
    // The handle is tested again because the lookup may clear it; it is a local copy, so the
    // caller's handle is unaffected. An entity marked deleted counts as gone even if the table
    // still finds it.
    return h.isNull() || !e || e->deleted ? nullptr : e;
}

using actor_result::refusal;

}  // namespace

Entity* Container::ClassTypeContainer::create(bool addToWorld) {
    if (addToWorld) return Container::create();
    return new Container();
}

Container::Container() { className = "Container"; }

Container* Container::create() { return createInWorld<Container>(); }

Entity* Container::inventoryEntity() {
    Entity* e = live(inventory);
    // A link to the container itself counts as no inventory, since the forwarding calls below
    // would otherwise call themselves without end.
    return e == this ? nullptr : e;
}

void Container::stream(EntityStream& s) {
    std::vector<String> sounds;
    if (s.mode == EntityStream::Describe || s.mode == EntityStream::Exchange)
        sounds = {String("None"), String("locker"), String("metalChest"), String("woodenChest")};
    constexpr int32_t both = InstanceField | ClassField;
    s.beginClassGroup("Container");
    s.beginGroup("Container");
    s.field("Maximum Weight", &maximumWeight, 0, KindInt, ClassField);
    s.fieldText("Action", &stateName, String("Close"), 0);
    flagField(s, "Is Open", isOpenFlag, false, both);
    flagField(s, "Is Always Open", isAlwaysOpen, false, both);
    flagField(s, "Is Locked", isLockedFlag, false, both);
    s.field("Chance to Unlock", &chanceToUnlock, 0, KindInt, both);
    flagField(s, "Is Lockable", isLockable, false, both);
    s.fieldChoice("Type of sounds", &soundType, String("None"), sounds, 18 * int32_t(sounds.size()), ClassField);
    const bool changing = changesEntity(s);
    // A lock in the data implies that the container is lockable, because lock picking is told of
    // both flags separately.
    if (changing && isLockedFlag) isLockable = 1;
    s.fieldEntityLink("Inventory", &inventory, true);
    // A damaged image leaves no inventory behind, and a container without
    // one could never hold anything: it gets a new, empty one.
    if (s.mode == EntityStream::Read && s.embedOwned && !selfHandle.isNull() && !inventoryEntity()) createParts();
    Usable::stream(s);
    // Writing and showing leave the live state alone: a save while the
    // container opens must not close it under its looter. Shown after the
    // base has set the sprite, whose default sequence would hide the state.
    if (changing) {
        // The open flag, not the "Action" text just read, decides the state. The flag goes up only
        // when the opening sequence ends, so a container saved while opening comes back closed.
        passable = isOpenFlag;
        setState(String(isOpenFlag ? opened : closed));
    }
}

void Container::reset() {
    Usable::reset();
    maximumWeight = 0;
    renderFlags |= Scenary::alwaysLit;
    isOpenFlag = isAlwaysOpen = isLockedFlag = isLockable = 0;
    chanceToUnlock = 0;
    stateName = closed;
    looter.clear();
    passable = 0;
    soundType = "None";
}

// When no inventory can be made the handle stays null, and adding or removing items is then
// refused with badItem.
void Container::createParts() {
    Inventory* made = Inventory::create();
    inventory = made ? made->selfHandle : EntityHandle();
}

void Container::clearItems() {
    if (Entity* held = inventoryEntity()) held->clearItems();
}

void Container::destroy() {
    if (deleted) return;
    // The base destroys what collectHandles names, the inventory among it;
    // a link the table no longer lists is left alone.
    Entity::destroy();
    if (Entity* held = inventoryEntity()) held->destroy();
}

void Container::collectHandles(std::vector<EntityHandle>& out) {
    Entity::collectHandles(out);
    // Naming the inventory here makes it end with the container. The filtered lookup leaves out a
    // stale handle and a link to the container itself.
    if (inventoryEntity()) out.push_back(inventory);
}

// An unknown name is rejected before anything changes. The name is stored before the sequence is
// selected because a sequence may end at once, and the code that handles its end branches on this
// name.
bool Container::setState(const String& name) {
    if (!(name == opened || name == opening || name == closed || name == closing)) return false;
    stateName = name;
    return selectSequence(name);
}

void Container::showLoot(EntityHandle looterHandle) {
    // A null or stale looter opens no window, which is how an opening without a user ends quietly.
    if (theWorld && theWorld->handler && live(looterHandle)) theWorld->handler->openLoot(looterHandle, selfHandle);
}

void Container::onSequenceEnd() {
    // Taken first: showing the next state may end a sequence at once.
    const EntityHandle waiting = looter;
    looter.clear();
    // Only the two moving states lead on to another; the end of an "opened" or "closed" sequence
    // changes neither the flags nor the state.
    if (stateName == opening) {
        isOpenFlag = 1;
        setState(String(opened));
        passable = 1;
        showLoot(waiting);
    } else if (stateName == closing) {
        isOpenFlag = 0;
        setState(String(closed));
        passable = 0;
    }
}

void Container::playSoundEvent(int32_t event) {
    switch (event) {
        // The current state name goes along with the sound type, so the same event can serve both
        // opening and closing.
        case sequenceSoundEvent: playMotionSound(soundType, stateName); break;
        case searchSound: playObjectSound(String("Search"), true); break;
        case rattleSound: playObjectSound(String("lockRattle"), false); break;
        case unlockedSound: playObjectSound(String("lockUnlocked"), false); break;
        case pickSound: playObjectSound(String("lockPick"), false); break;
        case electronicPickSound: playObjectSound(String("lockElectronicPick"), false); break;
        default: break;
    }
}

ActionResult Container::use(EntityHandle user, EntityHandle /*via*/) {
    Entity& actor = resolve(user);
    if (!actor.isActor()) return answer(ActionResult::invalidTarget);
    if (!actor.canReach(selfHandle)) return answer(ActionResult::badReachRange);
    ActionResult out = answer(0);
    // An always open container skips the lock and the sequences, and its loot is shown in the same
    // call.
    if (isAlwaysOpen) {
        showLoot(user);
        playSoundEvent(searchSound);
        return out;
    }
    // The key is tried only on a closed, locked container that has a tag name. After unlocking,
    // control runs on to the opening below, so one use both unlocks and opens, with "nowUnlocked"
    // as the reason.
    if (!tagName.isEmpty() && isLockedFlag && stateName == closed) {
        if (!keyInHand(actor)) {
            playSoundEvent(rattleSound);
            return answer(ActionResult::refused, "isLocked");
        }
        isLockedFlag = 0;
        playSoundEvent(unlockedSound);
        out.reasonKey = "nowUnlocked";
    }
    // Closing drops both flags at once, while opening raises them only when its sequence ends. If
    // the closing sequence ends inside setState, the two writes after it merely repeat the same
    // values.
    if (isOpenFlag && stateName == opened) {
        setState(String(closing));
        passable = 0;
        isOpenFlag = 0;
        return out;
    }
    // An unlocked container that is already moving is left alone: the call answers with flags 0
    // and the new user is not remembered.
    if (!isLockedFlag) {
        if (stateName == closed) {
            // Remembered before the sequence starts: it may end at once.
            looter = user;
            setState(String(opening));
        }
        return out;
    }
    // Locked with no way to open it: a refusal, as a door's is.
    playSoundEvent(rattleSound);
    // Reached while the lock is still on, as for a closed container without a tag name, for which
    // no key is tried.
    return answer(ActionResult::refused, "isLocked");
}

ActionResult Container::useSkillOn(const String& skill, EntityHandle user, EntityHandle /*tool*/) {
    if (isAlwaysOpen || !(skill == "lockpick")) return answer(ActionResult::doesNothing);
    // Unlike a door's, a difficulty of 0 does not spare the roll.
    return pickLock(resolve(user), chanceToUnlock, isLockable != 0, isLockedFlag, rattleSound, pickSound);
}

ActionResult Container::add(EntityHandle item, EntityHandle& stack, int32_t n, bool skipWeightCheck) {
    Entity* held = inventoryEntity();
    if (!held) return refusal(ActionResult::badItem, {}, item);
    if (!skipWeightCheck) {
        // Only the items that come in count: n of the stack's count.
        Entity& incoming = resolve(item);
        const int32_t count = incoming.quantity();
        float weight = 0.0f;
        // An empty stack weighs nothing here, which also avoids a division by zero. The requested
        // number is held to the stack: of 10 items weighing 5.0 together, 4 count as 2.0, and
        // asking for 15 counts all 10.
        if (count > 0) {
            const int32_t moved = std::clamp(n, 0, count);
            weight = float(double(incoming.totalWeight()) * double(moved) / double(count));
        }
        // Reaching the limit exactly is allowed. A maximum of 0 therefore admits only weightless
        // items, unless the check is skipped.
        if (float(maximumWeight) < held->totalWeight() + weight)
            return refusal(ActionResult::refused, "tooHeavy", item);
    }
    return held->addToInventory(item, stack, n, 0);
}

ActionResult Container::addToInventory(EntityHandle item, EntityHandle& stack, int32_t n, int32_t skipWeightCheck) {
    return add(item, stack, n, skipWeightCheck != 0);
}

ActionResult Container::remove(EntityHandle item, EntityHandle& stack, int32_t n) {
    Entity* held = inventoryEntity();
    if (!held) return refusal(ActionResult::badItem, {}, item);
    const ActionResult out = held->removeFromInventory(item, stack, n);
    // The notice goes to the entity that came out, which may differ from the item asked for, and
    // only after a successful removal.
    if (out.flags == 0)
        if (Entity* left = live(stack)) left->onUnstored(selfHandle);
    return out;
}

ActionResult Container::removeFromInventory(EntityHandle item, EntityHandle& stack, int32_t n) {
    return remove(item, stack, n);
}

ActionResult Container::releaseItem(EntityHandle item, EntityHandle& removed, int32_t n) {
    // Membership is tested first, so an item this container does not hold is refused before the
    // inventory is asked to remove anything.
    if (!containsItem(item)) return refusal(ActionResult::badItem, {}, item);
    return remove(item, removed, n);
}

bool Container::containsItem(EntityHandle item) {
    Entity* held = inventoryEntity();
    return held && held->hasItem(item);
}

bool Container::hasItem(EntityHandle item) { return containsItem(item); }

bool Container::hasItemNamed(const String& tag) {
    Entity* held = inventoryEntity();
    return held && held->hasItemNamed(tag);
}

// Without an inventory the list is empty, just as the item queries above answer false.
std::vector<EntityHandle> Container::contents() {
    Entity* held = inventoryEntity();
    return held ? held->contents() : std::vector<EntityHandle>();
}

// Zero closes and any other value opens; asking for the state already reached or under way does
// nothing. A sequence in progress can be reversed, and neither lock nor reach is checked. When
// opening, the flags wait for the end of the sequence, as they do in an ordinary use.
void Container::setScriptState(uint8_t state) {
    if (state == 0) {
        if (stateName == opened || stateName == opening) {
            setState(String(closing));
            isOpenFlag = 0;
            passable = 0;
        }
    } else if (stateName == closed || stateName == closing) {
        // No looter: opening by script shows no loot window.
        setState(String(opening));
    }
}
