/*
 * Moves items between the map, an actor's pack, its equipment slots and other holders, and lets
 * the actor use or steal them. The pack is a separate entity reached through inventoryEntity(),
 * while worn and held items are handles in equipped. Larger moves are chains of small ones: take
 * out, put in, and on refusal put back or pass to storeOrDestroy. Flags of 0 mean success, and
 * later steps work with the handle passed back rather than the one passed in, since a stack can be
 * split on the way. An ordered pickup runs in two stages: pickup checks, pays and starts the
 * animation, then onPickupFrame makes the transfer through pickUp.
 */
#include <algorithm>
#include <cmath>

#include "model/core/character_sprite.h"
#include "model/core/game_data.h"
#include "model/entity/actor/actor-result.h"
#include "model/entity/actor/actor.h"
#include "model/entity/ai/game-event.h"
#include "model/entity/entity_registry.h"
#include "model/entity/usable/consumable.h"
#include "model/entity/usable/weapon_mode.h"
#include "model/world/world.h"
#include "model/world/world-players.h"
#include "morvane/core/det_math.h"
#include "morvane/file/file_manager.h"

// The tests run from art to requirements to condition, and the first failure supplies the reason:
// a broken item whose requirements are also unmet reports "badRequirements". The handle must
// resolve to an entity, because it is dereferenced straight away.
ActionResult Actor::canUseItem(EntityHandle item) {
    ActionResult out;
    out.flags = 0;
    out.thing = item;
    out.user = selfHandle;
    Entity* e = item.getEntity();
    if (!CharacterSprite::hasArt(itemType, e->itemType, posture)) {
        out.flags = ActionResult::refused;
        out.reasonKey = "itemNotAllowed";
        return out;
    }
    std::vector<NamedValue> unmet;
    if (e->isWeapon()) {
        // Bracing steadies a heavy weapon for a standing shooter: two
        // points of strength toward its requirement.
        const String& skill = e->currentMode().weaponSkill;
        const bool braced = isStanding() && attributes.current.perks[Perks::bracing] != 0 &&
                            (skill == "bigGuns" || skill == "energyWeapons");
        // The bonus goes into a copy, so it counts for this test alone and the actor's real
        // attributes stay as they are. A braced shooter with strength 6 is tested as having 8.
        Attributes tested = attributes.current;
        if (braced) tested.stats[Stats::strength] += 2;
        e->checkRequirements(tested, unmet);
    } else {
        e->checkRequirements(attributes.current, unmet);
    }
    // One entry left in the list by checkRequirements is enough to refuse the item.
    if (!unmet.empty()) {
        out.flags = ActionResult::refused;
        out.reasonKey = "badRequirements";
        return out;
    }
    if (e->isBroken()) {
        out.flags = ActionResult::refused;
        out.reasonKey = "brokenItem";
    }
    return out;
}

// ---------------------------------------------------------------------------
// Inventory and equipment

namespace {

// Callers test this before they index equipped: the index is cast to size_t, which would turn -1
// into a huge offset.
bool validSlot(int32_t slot) { return slot >= 0 && slot < Actor::slotCount; }

using actor_result::done;
using actor_result::refusal;

// A stack moves whole: a slot or the map never keeps part of one behind.
int32_t wholeCount(Entity* item) { return std::max(item->quantity(), 1); }

}  // namespace

// Gives the slot holding the item, or -1 when it is in none. The live test comes first so that a
// cleared handle cannot match an empty slot.
int32_t Actor::slotOf(EntityHandle item) {
    if (!liveHandle(item)) return -1;
    for (int32_t slot = 0; slot < slotCount; ++slot)
        if (equipped[size_t(slot)] == item) return slot;
    return -1;
}

// On success displaced names the slot's former occupant, which is then in no slot and no pack: the
// caller has to store it. An item that already sits in a slot is refused, so one entity never
// fills two slots; to move it, unequip it first.
ActionResult Actor::equip(EntityHandle item, EntityHandle& displaced, int32_t slot) {
    displaced.clear();
    if (!validSlot(slot)) return refusal(ActionResult::refused, "invalidSlot", item);
    Entity* e = liveHandle(item);
    if (!e || e->deleted || e == this || slotOf(item) >= 0) return refusal(ActionResult::badItem, {}, item);
    // An occupant that may not be removed stops the change here, before the slot is touched. An
    // empty slot passes and leaves displaced empty.
    const ActionResult off = unequip(slot, displaced);
    if (off.flags != 0) return off;
    equipped[size_t(slot)] = item;
    e->onEquip(selfHandle, slot);
    playAnimation(currentAction, String());
    return done(item);
}

// Takes the item out of the slot and puts it nowhere; the caller decides where it goes. An empty
// slot counts as success with removed left empty, so callers that need an item must test the
// handle as well as the flags.
ActionResult Actor::unequip(int32_t slot, EntityHandle& removed) {
    removed.clear();
    if (!validSlot(slot)) return refusal(ActionResult::refused, "invalidSlot");
    Entity* item = liveHandle(equipped[size_t(slot)]);
    if (item && !item->canBeRemoved()) return refusal(ActionResult::refused, "cannotRemove", equipped[size_t(slot)]);
    if (item) removed = equipped[size_t(slot)];
    // Cleared before onUnequip is called, so an item that looks back at its user finds the slot
    // already empty.
    equipped[size_t(slot)].clear();
    if (item) item->onUnequip(selfHandle);
    if (currentAction == "Attack") playAnimation(String(), String());
    else playAnimation(currentAction, String());
    return done(removed);
}

// Turns an operation on a slot into one on an item, for unequip and unequipToInventory. A live
// item in no slot is a success with nothing done and out empty; only a dead handle is an error.
ActionResult Actor::onSlotOf(EntityHandle item, EntityHandle& out,
                             ActionResult (Actor::*operation)(int32_t, EntityHandle&)) {
    out.clear();
    if (!liveHandle(item)) return refusal(ActionResult::badItem, {}, item);
    const int32_t slot = slotOf(item);
    return slot < 0 ? done() : (this->*operation)(slot, out);
}

ActionResult Actor::unequipItem(EntityHandle item, EntityHandle& removed) {
    return onSlotOf(item, removed, &Actor::unequip);
}

ActionResult Actor::addToInventory(EntityHandle item, EntityHandle& stack, int32_t count, int32_t) {
    // An equipped item leaves its slot first (unequipToInventory), so that
    // it is told and its effect taken back.
    if (!liveHandle(item) || slotOf(item) >= 0) return refusal(ActionResult::badItem, {}, item);
    Entity* pack = inventoryEntity();
    if (!pack) return refusal(ActionResult::badItem, {}, item);
    // Taken before the change and compared after it, so the player hears of the load only when
    // this item crosses the limit, not on each further item added while already encumbered.
    const bool wasEncumbered = isEncumbered();
    const ActionResult result = pack->addToInventory(item, stack, count, 0);
    if (result.flags != 0) return result;
    // The stored call goes to the stack the pack passes back, as that is the entity that now holds
    // the goods.
    if (Entity* held = liveHandle(stack)) held->onStored(selfHandle);
    if (!wasEncumbered && isEncumbered()) reportReason(selfHandle, "encumbered");
    return result;
}

// Counterpart of addToInventory: the same comparison before and after reports only the moment the
// actor stops being encumbered.
ActionResult Actor::removeFromInventory(EntityHandle item, EntityHandle& removed, int32_t count) {
    Entity* pack = inventoryEntity();
    if (!pack || !liveHandle(item)) return refusal(ActionResult::badItem, {}, item);
    const bool wasEncumbered = isEncumbered();
    const ActionResult result = pack->removeFromInventory(item, removed, count);
    if (result.flags != 0) return result;
    // What came out is told, not the item asked for: taking part of a stack leaves the original in
    // the pack.
    if (Entity* out = liveHandle(removed)) out->onUnstored(selfHandle);
    if (wasEncumbered && !isEncumbered()) reportReason(selfHandle, "encumberedNot");
    return result;
}

// Moves a slot's whole stack into the pack, or leaves it equipped when the pack refuses.
ActionResult Actor::unequipToInventory(int32_t slot, EntityHandle& out) {
    const ActionResult off = unequip(slot, out);
    if (off.flags != 0) return off;
    // Kept apart because out is also the argument addToInventory writes its stack to, and the way
    // back below still needs the original handle.
    const EntityHandle item = out;
    Entity* e = liveHandle(item);
    // An empty slot is an error here, although unequip itself accepts one.
    if (!e) return refusal(ActionResult::badItem);
    const ActionResult in = addToInventory(item, out, wholeCount(e), 1);
    if (in.flags != 0) {
        // The pack refused, so the item returns to the slot it just left. The caller gets the
        // pack's reason, with out naming the item.
        EntityHandle displaced;
        equip(item, displaced, slot);
        out = item;
        return in;
    }
    return done(out);
}

ActionResult Actor::unequipItemToInventory(EntityHandle item, EntityHandle& out) {
    return onSlotOf(item, out, &Actor::unequipToInventory);
}

// Last resort for an item that has left its place and found no other: the world's keepItem is
// asked to find it one on this actor's behalf. A dead handle or a missing world makes this do
// nothing, so callers may pass a displaced handle without testing whether a slot was occupied.
void Actor::storeOrDestroy(EntityHandle item) {
    if (!liveHandle(item) || !theWorld || theWorld->keepItem(item, selfHandle)) return;
    say("destroying item that failed invAdd");
}

// Moves one unit from the pack into a slot. From a stack of 5, four stay in the pack and taken
// names the fifth. The slot is checked first so that a bad number takes nothing out of the pack.
ActionResult Actor::addItem(EntityHandle item, EntityHandle& taken, int32_t slot) {
    taken.clear();
    if (!validSlot(slot)) return refusal(ActionResult::refused, "invalidSlot", item);
    const ActionResult out = removeFromInventory(item, taken, 1);
    if (out.flags != 0) return out;
    EntityHandle displaced;
    const ActionResult on = equip(taken, displaced, slot);
    if (on.flags != 0) {
        // Back into the pack; what it does not take lies at the feet.
        EntityHandle back;
        if (Entity* e = liveHandle(taken)) addToInventory(taken, back, wholeCount(e), 1);
        storeOrDestroy(taken);
        taken = back;
        return on;
    }
    // The slot's former occupant is loose after equip and needs a new place.
    storeOrDestroy(displaced);
    return on;
}

// On success placed names what the world laid down at the actor's feet. Without a world the item
// is only taken out of the pack, and placed names it there.
ActionResult Actor::dropItem(EntityHandle item, EntityHandle& placed, int32_t count) {
    const ActionResult out = removeFromInventory(item, placed, count);
    if (out.flags != 0 || !theWorld) return out;
    if (Entity* e = liveHandle(placed)) placed = theWorld->dropItem(placed, wholeCount(e), position);
    return out;
}

// Drops the slot's whole stack. An empty slot succeeds with placed empty, as it does in unequip.
ActionResult Actor::dropEquipped(int32_t slot, EntityHandle& placed) {
    const ActionResult off = unequip(slot, placed);
    if (off.flags != 0 || !theWorld) return off;
    if (Entity* e = liveHandle(placed)) placed = theWorld->dropItem(placed, wholeCount(e), position);
    return off;
}

ActionResult Actor::dropEquippedItem(EntityHandle item, EntityHandle& placed) {
    placed.clear();
    const int32_t slot = slotOf(item);
    // Stricter than unequipItem: an item in no slot is an error, not a success with nothing done.
    if (slot < 0) return refusal(ActionResult::badItem, {}, item);
    return dropEquipped(slot, placed);
}

// Looks in the slots before the pack. The count matters only for the pack, since an equipped stack
// is dropped whole.
ActionResult Actor::drop(EntityHandle item, EntityHandle& placed, int32_t count) {
    placed.clear();
    if (slotOf(item) >= 0) return dropEquippedItem(item, placed);
    if (hasInInventory(item)) return dropItem(item, placed, count);
    return refusal(ActionResult::badItem, {}, item);
}

// Takes an item from wherever this actor carries it, slot or pack, and leaves it loose in removed.
// Stealing and using both start with it, so the caller must place the result or hand it on.
ActionResult Actor::releaseItem(EntityHandle item, EntityHandle& removed, int32_t count) {
    removed.clear();
    if (slotOf(item) >= 0) {
        // Part of an equipped stack comes out as a stack of its own, as from
        // the pack; the slot keeps the rest.
        Entity* e = liveHandle(item);
        // A count below 1 means the whole stack. With 10 in the slot, a count of 3 goes on to
        // split and leaves 7 equipped, while 0 or 10 empties the slot through unequipItem, which
        // also respects items that cannot be removed.
        if (count < 1 || count >= e->quantity()) return unequipItem(item, removed);
        removed = e->split(count);
        if (!liveHandle(removed)) return refusal(ActionResult::badItem, {}, item);
        return done(removed);
    }
    if (hasInInventory(item)) return removeFromInventory(item, removed, count);
    return refusal(ActionResult::badItem, {}, item);
}

// First half of both ways of picking up: checks the item, then takes it off the map. On success
// the caller holds a loose item in lifted, and lay tells where to put it back if the second half
// fails.
ActionResult Actor::liftFromMap(EntityHandle item, int32_t count, bool skipReach, EntityHandle& lifted, Vec3& lay) {
    lifted.clear();
    if (!skipReach && !canReach(item)) return refusal(ActionResult::badReachRange, {}, item);
    // Only what lies on the map: a stack another holder keeps stays there,
    // even when the reach test is skipped.
    Entity* e = liveHandle(item);
    if (!e || !e->isCollectable() || !e->isRegistered() || !theWorld)
        return refusal(ActionResult::badItem, {}, item);
    // Tested while the item still lies on the map, so a trap found here leaves it where it was.
    const ActionResult trapped = checkItemTrap(item);
    if (trapped.flags != 0) return trapped;
    // Read before the unlinking, while the item still has its place on the map.
    lay = e->position;
    lifted = theWorld->unlinkFromMap(item, count);
    if (!liveHandle(lifted)) return refusal(ActionResult::badItem, {}, item);
    return done(lifted);
}

// When the pack refuses, the item goes back to where it lay and taken names it there, so a live
// taken does not prove success: test the flags.
ActionResult Actor::pickUp(EntityHandle item, EntityHandle& taken, int32_t count, bool skipReach) {
    taken.clear();
    EntityHandle lifted;
    Vec3 lay;
    const ActionResult off = liftFromMap(item, count, skipReach, lifted, lay);
    if (off.flags != 0) return off;
    const int32_t n = wholeCount(liveHandle(lifted));
    const ActionResult in = addToInventory(lifted, taken, n, 0);
    if (in.flags != 0) taken = theWorld->dropItem(lifted, n, lay);
    return in;
}

// Lifts a single unit straight into a slot, past the pack. The slot is checked before anything
// leaves the map.
ActionResult Actor::pickUpAndEquip(EntityHandle item, int32_t slot, bool skipReach) {
    if (!validSlot(slot)) return refusal(ActionResult::refused, "invalidSlot", item);
    EntityHandle lifted;
    Vec3 lay;
    const ActionResult off = liftFromMap(item, 1, skipReach, lifted, lay);
    if (off.flags != 0) return off;
    EntityHandle displaced;
    const ActionResult on = equip(lifted, displaced, slot);
    if (on.flags != 0) {
        // The lifted unit is in no slot and no pack at this point; without this it would belong
        // nowhere.
        theWorld->dropItem(lifted, 1, lay);
        return on;
    }
    storeOrDestroy(displaced);
    return on;
}

// Takes one unit out of a hand and refills the hand, first from the rest of its own stack, then
// from the pack. Failing to refill is no error: the result is still success, and the hand may be
// left empty.
ActionResult Actor::takeFromHand(int32_t hand, EntityHandle& taken) {
    taken.clear();
    // The hand's own item: an unarmed weapon is never thrown.
    if (hand != Hand1 && hand != Hand2) return refusal(ActionResult::badItem);
    // A copy of the handle, since unequipping clears the slot it came from.
    const EntityHandle held = equipped[size_t(hand)];
    Entity* item = liveHandle(held);
    if (!item) return refusal(ActionResult::badItem);
    // An item that may not leave the hand refuses before anything is split.
    if (!item->canBeRemoved()) return unequipItem(held, taken);
    // A stack in the hand gives up one: the hand's own entity leaves (the
    // attack's message names it) and a copy holding the rest takes its place.
    EntityHandle replacement;
    // With 3 in the hand, rest is 2: a new entity takes those 2, the original keeps 1 and leaves,
    // and the new one is equipped. With 1 in the hand, rest is 0 and the pack is searched.
    const int32_t rest = item->quantity() - 1;
    if (rest > 0) {
        replacement = item->split(rest);
        if (!liveHandle(replacement)) return refusal(ActionResult::badItem, {}, held);
    }
    const ActionResult off = unequipItem(held, taken);
    if (off.flags != 0) return off;
    // The last one: the hand takes the next from a matching stack in the pack.
    for (EntityHandle h : rest > 0 ? std::vector<EntityHandle>() : contents()) {
        Entity* stack = liveHandle(h);
        // Compared with the item that just left the hand, which is still a live entity although no
        // slot holds it.
        if (!stack || !stack->canStackWith(held)) continue;
        // The copy first: when it cannot be made the pack stays as it was,
        // instead of losing the unit taken for it.
        replacement = item->duplicate();
        if (!liveHandle(replacement)) break;
        EntityHandle unit;
        // The copy stands for the unit taken from the pack, so that unit is destroyed and the
        // total stays the same. If the pack gives nothing up, the copy goes instead; keeping it
        // would create an item from nothing.
        if (removeFromInventory(h, unit, 1).flags == 0) {
            if (Entity* u = liveHandle(unit)) u->destroy();
        } else if (Entity* copy = liveHandle(replacement)) {
            copy->destroy();
            replacement.clear();
        }
        // Only the first matching stack is tried, whether or not it could supply a unit.
        break;
    }
    if (liveHandle(replacement)) {
        EntityHandle displaced;
        if (equip(replacement, displaced, hand).flags != 0) storeOrDestroy(replacement);
        storeOrDestroy(displaced);
    }
    return done(taken);
}

// currentHand is also the index into equipped, so it has to stay 0 or 1. An attack already under
// way is not replayed for the new hand.
void Actor::swapHands() {
    currentHand = currentHand == 0 ? 1 : 0;
    if (currentAction != "Attack") playAnimation(currentAction, String());
}

// True when the gap between the two is at most 1 after their horizontal sizes are taken off.
// Height has no such allowance: the distance is measured in three dimensions, so a difference in y
// counts in full.
bool Actor::canReach(EntityHandle item) {
    Entity* e = liveHandle(item);
    if (!e || e->deleted || !e->isRegistered()) return false;
    const float extents = float((bounds.x1 - bounds.x0) + (bounds.z1 - bounds.z0) + (e->bounds.x1 - e->bounds.x0) +
                                (e->bounds.z1 - e->bounds.z0));
    const float gap = std::max((position - e->position).length() - extents * 0.25f * worldScale, 0.001f);
    return gap <= 1.0f;
}

bool Actor::hasEquippedNamed(const String& tag) {
    // An empty tag would otherwise match an equipped item that has none.
    if (tag.isEmpty()) return false;
    for (EntityHandle h : equipped)
        if (Entity* e = liveHandle(h); e && e->getTagName() == tag) return true;
    return false;
}

bool Actor::hasEquipped(EntityHandle item) { return slotOf(item) >= 0; }

bool Actor::hasInInventoryNamed(const String& tag) {
    Entity* pack = inventoryEntity();
    return pack && pack->hasInInventoryNamed(tag);
}

// Looks in the pack alone; an equipped item is found by hasEquipped.
bool Actor::hasInInventory(EntityHandle item) {
    Entity* pack = inventoryEntity();
    return pack && liveHandle(item) && pack->hasInInventory(item);
}

// Decides whether a trap on the item stops the actor. Flags of 0 let the caller go on: there is no
// trap, it is allied to the actor, or it has gone off. Only a trap that was found refuses, with
// "trapFound".
ActionResult Actor::checkItemTrap(EntityHandle item) {
    ActionResult out = done();
    out.user = selfHandle;
    Entity* e = liveHandle(item);
    if (!e || !e->hasTrap()) return out;
    Entity* trap = liveHandle(e->trap);
    if (!trap || trap->isAlliedTo(selfHandle)) return out;
    // A second try on the item whose trap was just found sets the trap off, and the action goes
    // on. One item is remembered at a time, so finding a trap on another item makes the first
    // count as new.
    if (foundTrapItem == item) {
        trap->explode();
        return out;
    }
    // False: it went off on its own and the take goes on.
    if (trap->triggerOnUse(selfHandle)) {
        foundTrapItem = item;
        out.flags = ActionResult::refused;
        out.reasonKey = "trapFound";
        // The trap, which the text names; the finder is the result's user.
        out.thing = e->trap;
    }
    return out;
}

// Loads the punch and kick weapons that game data chooses for this actor as it is now. levelGained
// calls it again, so a new level can bring different ones.
void Actor::loadUnarmedWeapons() {
    const auto load = [this](int32_t index, const std::vector<String>& list, const char* folder, const char* kind,
                             EntityHandle& slot) {
        // The index comes from data and may fall outside the list. It is then logged and the
        // weapon already in the slot stays.
        if (index < 0 || size_t(index) >= list.size()) {
            say("Incorrect %s entity returned for %s, race %s", kind, internalName().c_str(), raceName().c_str());
            return;
        }
        // The folder is part of the path: a punch entry is looked up under
        // entities/weapons/Punches with the extension .ent.
        const String path = FileManager::joinPath(String("entities/weapons/") + folder, list[size_t(index)],
                                                  String(".ent"));
        const EntityHandle made = EntityRegistry::loadEntityFile(path);
        // The old weapon goes only once its replacement exists.
        if (Entity* old = liveHandle(slot)) old->destroy();
        slot = made;
    };
    load(gameData.getPunchEntity(*this), gameData.punchEntities, "Punches", "punch", unarmedSlot1);
    load(gameData.getKickEntity(*this), gameData.kickEntities, "Kicks", "kick", unarmedSlot2);
    for (EntityHandle h : {unarmedSlot1, unarmedSlot2})
        if (Entity* weapon = liveHandle(h)) weapon->setPlaced(false);
}

// ---------------------------------------------------------------------------
// Item use, stealing and transfers

namespace {

// The half-extents of both boxes on x and z, in world units.
float boxReach(const Entity& a, const Entity& b) {
    // A quarter of the summed sides is each box's half-width averaged over x and z. Boxes of 40 by
    // 40 and 20 by 20 sum to 120, giving 30, which is 20 for one and 10 for the other, before
    // scaling.
    const int32_t sum = (a.bounds.x1 - a.bounds.x0) + (a.bounds.z1 - a.bounds.z0) + (b.bounds.x1 - b.bounds.x0) +
                        (b.bounds.z1 - b.bounds.z0);
    return float(sum) * 0.25f * Entity::worldScale;
}

// The angle between two directions in degrees; 0 when either has no length.
float angleBetween(const Vec3& a, const Vec3& b) {
    const float la = a.length(), lb = b.length();
    if (la == 0.0f || lb == 0.0f) return 0.0f;
    // Rounding can push the cosine of two parallel directions slightly past 1, where the arc
    // cosine has no value, hence the clamp.
    const float c = std::clamp((a.x * b.x + a.y * b.y + a.z * b.z) / (la * lb), -1.0f, 1.0f);
    return dmath::acos(c) * 180.0f / 3.14159265f;
}

}  // namespace

// Allows a gap of up to 4 once both boxes are taken off, against 1 in canReach, and also needs
// sight. A dead target gives the same "outOfRange" as a distant one.
ActionResult Actor::checkRange(EntityHandle target) {
    Entity* t = liveHandle(target);
    if (!t) return refusal(ActionResult::refused, "outOfRange", target);
    const float distance = std::max((position - t->position).length() - boxReach(*this, *t), 0.001f);
    if (distance > 4.0f || !canSee(target)) return refusal(ActionResult::refused, "outOfRange", target);
    return done(target);
}

// Moves an item from the victim to this actor, or the other way round when plant is set, if a
// skill roll succeeds. The difficulty grows with the victim's perception and own steal skill, and
// the outcome is either a transfer or being caught, which moves nothing.
ActionResult Actor::steal(EntityHandle victimHandle, EntityHandle item, int32_t count, bool plant) {
    if (!isAlive() || isClimbing()) return refusal(ActionResult::cannotDoThat);
    auto* victim = dynamic_cast<Actor*>(liveHandle(victimHandle));
    if (!victim || victim == this || !theWorld) return refusal(ActionResult::cannotDoThat, {}, victimHandle);

    const Attributes& watcher = victim->currentAttributes();
    // Conversions and sums saturate: a stack of absurd weight or skill
    // from data must not overflow the difficulty.
    int64_t difficulty =
        truncToInt32(double(0.1f * float(watcher.stats[Stats::perception]) * float(watcher.skills[Skills::steal])));
    // The perk removes both the weight and the facing part. Without it, perception 6, steal 50 and
    // a weight of 5 give 30 + 10 = 40.
    if (attributes.current.perks[Perks::pickpocket] == 0) {
        Entity* it = liveHandle(item);
        const float w = it ? it->totalWeight() : 0.0f;
        const float facing = angleBetween(victim->facing(), victim->position - position);
        difficulty = truncToInt32(double(2.0f * w + float(difficulty)));
        // The angle lies between the victim's gaze and the line from thief to victim: near 0 from
        // behind, near 180 face to face. From 90 up the thief is in the victim's front half, and
        // the 40 above becomes 65.
        if (facing >= 90.0f) difficulty += 25;
    }
    if (isConcealed()) difficulty -= 25;
    int64_t penalty = difficulty;
    // The fallen test comes first, so a victim both fallen and unconscious takes off 20, not 100.
    if (victim->isFallen()) penalty = difficulty - 20;
    else if (victim->isSleeping() || victim->isUnconscious()) penalty = difficulty - 100;
    const int32_t margin = skillRoll(attributes.current.skills[Skills::steal], clampToInt32(penalty));

    // Between actors of one player the transfer goes ahead whatever the roll gave.
    if (playerIndex == victim->playerIndex || margin >= 0) {
        Actor* giver = plant ? this : victim;
        Actor* taker = plant ? victim : this;
        EntityHandle moved;
        const ActionResult out = giver->releaseItem(item, moved, count);
        Entity* m = liveHandle(moved);
        if (out.flags != 0 || !m) return out;
        EntityHandle stack;
        const ActionResult in = taker->addToInventory(moved, stack, wholeCount(m), 0);
        // The giver has already let go of the item, so what the taker refuses goes back on the
        // giver's behalf.
        if (in.flags != 0) giver->storeOrDestroy(moved);
        return in;
    }

    // From here on the thief is caught. The victim's controller is told, and relations suffer only
    // if both players exist and are in the modes tested below.
    Player* thief = theWorld->player(playerIndex);
    if (theWorld->handler) theWorld->handler->closeDialogs(thief);
    if (Entity* mind = victim->brain()) {
        if (Entity* controller = liveHandle(mind->controller())) {
            // The event is about the victim; the thief is its other party.
            const GameEvent caught(String("caughtThief"), victimHandle, selfHandle, position, 1.0f);
            controller->onAIEvent(caught);
        }
    }
    Player* owner = theWorld->player(victim->playerIndex);
    if (!victim->isAlwaysFriend() && thief && thief->controlMode() == Player::SquadMode && owner &&
        owner->controlMode() == Player::ControllerMode)
        theWorld->worsenRelation(playerIndex, victim->playerIndex, 5);
    playAnimation(String("Magic"), String());
    return refusal(ActionResult::refused, "stealCaught", item);
}

// Uses an item on a target, or bare hands when the item handle is dead. Bare hands need reach,
// sight and an untrapped target, and the target receives an empty handle. With an item, a unit
// that is used up leaves the actor before the target sees it.
ActionResult Actor::carryOutUse(EntityHandle item, EntityHandle target) {
    Entity* on = liveHandle(target);
    if (!liveHandle(item)) {
        if (!on || !canReach(target) || !canSee(target)) return refusal(ActionResult::badReachRange, {}, target);
        const ActionResult trapped = checkItemTrap(target);
        if (trapped.flags != 0) return trapped;
        return on->use(selfHandle, EntityHandle());
    }
    Entity* it = liveHandle(item);
    // Something collectable must be carried by this actor to be used; an item that cannot be
    // collected is exempt.
    if (it->isCollectable() && !hasItem(item)) return refusal(ActionResult::cannotDoThat, {}, item);
    if (it->isBroken()) return refusal(ActionResult::refused, "brokenItem", item);
    EntityHandle used = item;
    const bool consumed = it->isConsumedOnUse();
    if (consumed) {
        // From here used names the single unit taken out, no longer the stack. The hand goes
        // through takeFromHand so that it is refilled; anything else gives up one unit through
        // releaseItem.
        const ActionResult taken = equipped[currentHand] == item ? takeFromHand(currentHand, used)
                                                                  : releaseItem(item, used, 1);
        if (taken.flags != 0) return taken;
    }
    // A unit taken out for a use that does not happen goes back to the pack.
    const ActionResult trapped = checkItemTrap(used);
    if (trapped.flags != 0) {
        if (consumed) storeOrDestroy(used);
        return trapped;
    }
    if (!on) {
        if (consumed) storeOrDestroy(used);
        return refusal(ActionResult::invalidTarget, {}, target);
    }
    // The unit is looked up again after this call, because its use may have destroyed it.
    const ActionResult result = on->use(selfHandle, used);
    // A chem its target refused is kept: back to the pack, not lost.
    if (auto* chem = dynamic_cast<Consumable*>(liveHandle(used)); consumed && result.flags != 0 && chem && !chem->deleted)
        storeOrDestroy(used);
    return result;
}

// An empty hand passes a dead handle, which carryOutUse treats as bare hands.
ActionResult Actor::useOn(EntityHandle target) { return carryOutUse(equipped[currentHand], target); }

// Puts an item into a slot from another slot or from the map. An item in the pack goes through
// addItem instead.
ActionResult Actor::equipFromAnywhere(EntityHandle item, int32_t slot) {
    if (!validSlot(slot)) return refusal(ActionResult::refused, "invalidSlot", item);
    Entity* e = liveHandle(item);
    if (!e || !e->isCollectable() || e->isUnarmed()) return refusal(ActionResult::badItem, {}, item);
    const int32_t from = slotOf(item);
    if (from < 0) {
        // Only an item lying on the map; one another entity holds stays there.
        if (!e->isRegistered()) return refusal(ActionResult::badItem, {}, item);
        return pickUpAndEquip(item, slot, false);
    }
    // Already in place: returning here avoids taking the item off and putting it on again.
    if (from == slot) return done(item);
    EntityHandle removed;
    // The old slot has to be emptied first, because equip refuses an item that is still in one.
    const ActionResult off = unequip(from, removed);
    if (off.flags != 0) return off;
    EntityHandle displaced;
    const ActionResult on = equip(item, displaced, slot);
    if (on.flags != 0) {
        EntityHandle stack;
        // The item does not return to its old slot but goes to the pack, and the pack's result is
        // returned. Flags of 0 can therefore mean that it was stored, not equipped.
        const ActionResult in = addToInventory(item, stack, wholeCount(e), 1);
        if (in.flags != 0) storeOrDestroy(item);
        return in;
    }
    storeOrDestroy(displaced);
    return on;
}

// Empties a holder into this actor's pack stack by stack. One failure does not stop the rest; the
// result carries the first failure, or success if none was recorded.
ActionResult Actor::takeAll(EntityHandle container) {
    Entity* holder = liveHandle(container);
    if (!holder || holder == this) return refusal(ActionResult::badItem, {}, container);
    ActionResult first = done(container);
    const auto keep = [&first](const ActionResult& r) {
        if (r.flags != 0 && first.flags == 0) first = r;
    };
    for (EntityHandle h : holder->contents()) {
        Entity* stack = liveHandle(h);
        if (!stack) continue;
        // The units counted by nlCount stay with the holder: of 10 with an nlCount of 4, 6 are
        // moved, and a stack with nothing beyond that count is passed over.
        const int32_t n = stack->quantity() - stack->nlCount();
        if (n < 1) continue;
        EntityHandle moved;
        const ActionResult out = holder->removeFromInventory(h, moved, n);
        Entity* m = liveHandle(moved);
        if (out.flags != 0 || !m) {
            keep(out);
            continue;
        }
        EntityHandle mine;
        const ActionResult in = addToInventory(moved, mine, wholeCount(m), 0);
        if (in.flags == 0) continue;
        keep(in);
        // Back to the holder, else where it stands.
        if (theWorld && !theWorld->keepItem(moved, container)) say("destroying item that failed invAdd");
    }
    // Runs after failures too, so a human player sees what did arrive.
    if (theWorld) {
        Player* player = theWorld->player(playerIndex);
        if (player && player->human && theWorld->handler) theWorld->handler->openInventory(player);
    }
    return first;
}

// Any value other than 0 arms. An unchanged state returns early, so repeating the call does not
// start the animation again.
void Actor::setScriptState(uint8_t armed) {
    if (!isTurretBody()) return;
    const uint8_t on = armed != 0 ? 1 : 0;
    if (on == turretArmed) return;
    turretArmed = on;
    playAnimation(String(on ? "Arming" : "Unarming"), String());
}

// Called on the actor that something is used on, as carryOutUse does with its target. Its result
// matters to the user: a refused chem goes back to the user, while other items are accepted
// without further effect, apart from a switch, which toggles a turret.
ActionResult Actor::use(EntityHandle user, EntityHandle item) {
    Entity* e = liveHandle(item);
    if (isTurretBody()) {
        if (e && e->isSwitch()) setScriptState(turretArmed ? 0 : 1);
    }
    // A chem or drink used on this actor acts on it: the user has already
    // taken the unit out of its pack, so ignoring it here would lose it
    // without its effect. Its own use heals (or refuses and is kept).
    if (auto* chem = dynamic_cast<Consumable*>(e)) {
        // A healing chem on a member at full health would be spent for
        // nothing: refused, saying this one needs no healing, and the user
        // keeps it.
        if (chem->effectedAttribute == "hitPoints" &&
            status_.hitPoints >= attributes.current.derived[Derived::maxHitPoints])
            return refusal(ActionResult::refused, "healDoesntNeed", selfHandle);
        return chem->use(user, selfHandle);
    }
    return done(selfHandle);
}

// First stage of a pickup order; nothing is taken yet. The cost is paid only after the reach,
// sight and count tests, so a refusal or a question about the count costs nothing.
ActionResult Actor::pickup(EntityHandle item, int32_t count) {
    Entity* e = liveHandle(item);
    // A single item needs no question about how many.
    if (e && e->quantity() == 1) count = 1;
    // An item someone took meanwhile needs no word; one still lying out of
    // reach or sight is a refusal the player is told of.
    if (!e || !e->isRegistered()) {
        getUp();
        return done(item);
    }
    if (!canReach(item) || !canSee(item)) {
        getUp();
        return refusal(ActionResult::refused | ActionResult::badReachRange, {}, item);
    }
    if (count <= 0) {
        // The count comes back as a new order, which pays then.
        if (theWorld && theWorld->handler) theWorld->handler->askCount(selfHandle, item);
        return done(item);
    }
    if (!payActionCost(String("pickup"))) {
        getUp();
        return refusal(ActionResult::badAP, {}, item);
    }
    faceEntity(item);
    playAnimation(String("Pickup"), String());
    // Kept until the animation reaches the frame that calls onPickupFrame.
    pendingItem = item;
    pendingCount = count;
    return done(item);
}

// Second stage of the order. The pending fields are copied and reset before the transfer, so a
// further call finds nothing to do; -1 stands for no count.
void Actor::onPickupFrame() {
    const EntityHandle item = pendingItem;
    const int32_t count = pendingCount;
    pendingItem.clear();
    pendingCount = -1;
    if (!liveHandle(item) || count <= 0) return;
    EntityHandle taken;
    // Reach is tested again, as the item or the actor may have moved since the order. The item may
    // also have gone, and then nothing is taken.
    pickUp(item, taken, count, false);
}
