// Command records reaching an actor: the checks on a peer's record, the
// execution of every type (at once, queued behind a reaction delay, or
// ignored), the closing steps, and the need evaluations with which the
// brain orders its own remedies.
//
// A record comes from another machine: every handle, count, slot, location,
// skill and point is checked against the World before anything changes, and
// a refused record changes nothing but the report. Every peer runs the same
// records on the same World, so the checks themselves draw nothing and read
// nothing local.
#include <algorithm>
#include <cmath>

#include "model/core/action_result.h"
#include "model/core/character_sprite.h"
#include "model/core/messages.h"
#include "model/core/tables.h"
#include "model/entity/actor/actor-result.h"
#include "model/entity/actor/actor.h"
#include "model/entity/usable/container.h"
#include "model/world/world.h"
#include "morvane/core/log.h"

namespace {

using CR = CommandRecord;

// The entity of a handle when it names a live entity not waiting to be
// freed; null otherwise.
Entity* present(EntityHandle h) {
    Entity* e = Actor::liveHandle(h);
    return e && !e->deleted ? e : nullptr;
}

using actor_result::refusal;

// The count of a stack as its holders keep it; a single item counts 1.
int32_t stackCount(Entity& item) { return std::max(item.quantity(), 1); }

// The comparison stays unsigned, so a count such as 0xFFFFFFFF is refused as too large instead of
// turning negative. For a stack of 5, counts 1 to 5 pass, 0 and 6 fail; the later casts to int32_t
// rely on this.
bool validCount(Entity& item, uint32_t count) { return count >= 1 && count <= uint32_t(stackCount(item)); }

// The eight skills an order may use, by their index in the 18 names.
bool isUsableSkill(uint32_t index) {
    switch (index) {
        case Skills::sneak:
        case Skills::lockpick:
        case Skills::steal:
        case Skills::traps:
        case Skills::firstAid:
        case Skills::doctor:
        case Skills::science:
        case Skills::repair: return true;
        default: return false;
    }
}

bool isContainerClass(Entity& e) { return dynamic_cast<Container*>(&e) != nullptr; }

}  // namespace

// ---------------------------------------------------------------------------
// Checks on a record

bool Actor::holdsFor(Entity& holder) {
    // Tested first because the last line would accept the actor as its own squad mate: it is alive
    // and has the same player. An item moved from the actor to itself is refused here.
    if (&holder == this) return false;
    if (isContainerClass(holder) || holder.isCorpse()) return true;
    // A living squad mate of the same player; another player's living
    // character is robbed only through the steal commands.
    return holder.isActor() && holder.isAlive() && holder.playerIndex == playerIndex;
}

// True lets the record run. False comes in two kinds: refuse fills out for the caller to report,
// while drop leaves out untouched, so that case reaches only the log. The record is not const
// because a point may be pulled back into the map.
bool Actor::checkRecord(CommandRecord& r, ActionResult& out) {
    const auto refuse = [&out](const ActionResult& why) {
        out = why;
        return false;
    };
    const auto drop = [this, &r](const char* why) {
        MV_WARNING("Command of type %u for %s dropped: %s", unsigned(r.type), internalName().c_str(), why);
        return false;
    };
    const auto point = [&]() {
        const Vec3& p = r.point;
        // This must come before the clamp: every comparison with NaN is false, so std::clamp would
        // hand a NaN coordinate through unchanged.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
        const MapBox& box = theWorld->map.mapBox;
        const float s = mapToWorld;
        // A finite point off the map is not refused but moved to the nearest edge. The box is in
        // map units, hence the factor on each bound.
        r.point = Vec3(std::clamp(p.x, float(box.x0) * s, float(box.x1) * s),
                       std::clamp(p.y, float(box.y0) * s, float(box.y1) * s),
                       std::clamp(p.z, float(box.z0) * s, float(box.z1) * s));
        return true;
    };
    // Both handles are resolved for every type, before the switch. A type that has no use for one
    // ignores it; the others take null to mean missing.
    const EntityHandle itemHandle = r.item(), subjectHandle = r.subject();
    Entity* item = present(itemHandle);
    Entity* subject = present(subjectHandle);

    switch (r.type) {
        case CR::Move:
        case CR::AttackPoint:
            if (!point()) return drop("a point that is not finite");
            return true;
        case CR::Attack:
            if (!subject) return refuse(refusal(ActionResult::invalidTarget, {}, subjectHandle));
            if (!Tables::isValidBodyLocation(int32_t(r.bodyLocation())))
                return refuse(refusal(ActionResult::refused, "badLocation", subjectHandle));
            return true;
        case CR::PickUp:
            if (!item || !item->isCollectable() || !item->isRegistered())
                return refuse(refusal(ActionResult::badItem, {}, itemHandle));
            // Here alone a count of 0 is accepted; the other commands that carry a count send it
            // straight to validCount, which refuses 0.
            if (r.count() != 0 && !validCount(*item, r.count()))
                return refuse(refusal(ActionResult::badItem, {}, itemHandle));
            return true;
        case CR::Use:
            if (!subject) return refuse(refusal(ActionResult::invalidTarget, {}, subjectHandle));
            // The item is optional: a null handle passes, but a handle that is given must name a
            // live item the actor has.
            if (!itemHandle.isNull() && (!item || !hasItem(itemHandle)))
                return refuse(refusal(ActionResult::cannotDoThat, {}, itemHandle));
            return true;
        case CR::Drop:
            if (!item || !hasItem(itemHandle) || !validCount(*item, r.count()))
                return refuse(refusal(ActionResult::badItem, {}, itemHandle));
            return true;
        case CR::Equip:
            // The slot is checked before the item because equipOrder uses it directly as an index
            // into equipped.
            if (r.slot() >= uint32_t(slotCount)) return refuse(refusal(ActionResult::refused, "invalidSlot", itemHandle));
            // The pack, the actor's own slots, or the map within reach.
            if (!item || !(hasItem(itemHandle) || (item->isRegistered() && canReach(itemHandle))))
                return refuse(refusal(ActionResult::badItem, {}, itemHandle));
            return true;
        case CR::Unequip:
            if (!item || !hasEquipped(itemHandle)) return refuse(refusal(ActionResult::badItem, {}, itemHandle));
            return true;
        case CR::SentryMode:
            if (r.value() > 2) return drop("a sentry mode outside 0..2");
            return true;
        case CR::MoveItem:
            if (!subject || !holdsFor(*subject))
                return refuse(refusal(ActionResult::cannotDoThat, {}, subjectHandle));
            if (!item || !hasItem(itemHandle) || !validCount(*item, r.count()))
                return refuse(refusal(ActionResult::badItem, {}, itemHandle));
            return true;
        case CR::TakeItem:
            if (!subject || !holdsFor(*subject))
                return refuse(refusal(ActionResult::cannotDoThat, {}, subjectHandle));
            // The mirror of MoveItem: the item must be with the subject, not with this actor.
            if (!item || !subject->hasItem(itemHandle) || !validCount(*item, r.count()))
                return refuse(refusal(ActionResult::badItem, {}, itemHandle));
            return true;
        case CR::TakeAll:
            if (!subject || !holdsFor(*subject))
                return refuse(refusal(ActionResult::cannotDoThat, {}, subjectHandle));
            return true;
        case CR::UseSkill:
            if (!isUsableSkill(r.skillIndex())) return refuse(refusal(ActionResult::cannotDoThat));
            // Sneaking is the one skill that needs no subject; the other seven act on something.
            if (r.skillIndex() != uint32_t(Skills::sneak) && !subject)
                return refuse(refusal(ActionResult::cannotDoThat, {}, subjectHandle));
            return true;
        case CR::Talk:
            if (!subject) return refuse(refusal(ActionResult::cannotDoThat, {}, subjectHandle));
            return true;
        case CR::Steal:
        case CR::Plant: {
            if (!subject || subject == this || !subject->isActor() || !subject->isAlive())
                return refuse(refusal(ActionResult::cannotDoThat, {}, subjectHandle));
            // Stealing and planting share their checks but run in opposite directions, so the item
            // must be with the victim for Steal and with this actor for Plant.
            Entity& giver = r.type == CR::Steal ? *subject : *this;
            if (!item || !giver.hasItem(itemHandle) || !validCount(*item, r.count()))
                return refuse(refusal(ActionResult::badItem, {}, itemHandle));
            return true;
        }
        case CR::SetTimer:
        case CR::SetCounter:
            if (!subject || !subject->isTrap()) return refuse(refusal(ActionResult::badItem, {}, subjectHandle));
            // Range is part of the check here, while MoveItem, TakeItem, TakeAll, Steal and Plant
            // test it when they run. The execution of these two types goes straight to the trap
            // and has no refusal of its own.
            if (checkRange(subjectHandle).flags != 0)
                return refuse(refusal(ActionResult::refused, "outOfRange", subjectHandle));
            return true;
        default: return true;
    }
}

// ---------------------------------------------------------------------------
// Execution

void Actor::executeCommand(const CommandRecord& record) {
    // The test of who leads the actor is made only here; executeOwnCommand does not repeat it, so
    // a caller going there directly bypasses it.
    Player* owner = theWorld ? theWorld->player(playerIndex) : nullptr;
    if (!owner || !owner->isSquadMode()) {
        MV_WARNING("Command of type %u for %s, which no squad player leads, dropped", unsigned(record.type),
                   internalName().c_str());
        return;
    }
    executeOwnCommand(record);
}

void Actor::startAfterDelay() {
    // A start is already pending, so its time stands and nothing is drawn. Drawing before this
    // test would change the generator's sequence.
    if (orderStartTime > 0.0f) return;
    // More action points mean a shorter reaction: 10 points give a span of 5 x 0.04 + 0.1 = 0.3,
    // 15 points give 0.1. From 16 points on the span is at most 0.06, below the threshold, so the
    // order starts at once.
    const float span = (15.0f - maxActionPoints()) * 0.04f + 0.1f;
    const float delay = theWorld->randomState.uniform(0.0f, span);
    // With a span of 0.3 roughly a quarter of the draws fall in this range and start immediately.
    // A longer delay is stored as an absolute time on the World's tick clock.
    if (delay <= 0.07f) startHeadOrder();
    else orderStartTime = theWorld->tickTime + delay;
}

ActionResult Actor::equipOrder(EntityHandle itemHandle, int32_t slot) {
    // Three routes: an item outside the inventory goes to equipFromAnywhere, ammunition meant for
    // a slot with a weapon is loaded into it, and the rest is paid for and put in the slot.
    if (!hasInInventory(itemHandle)) return equipFromAnywhere(itemHandle, slot);
    Entity* item = present(itemHandle);
    // The slot's own item: an empty hand takes the rounds as they are.
    Entity* weapon = present(equipped[size_t(slot)]);
    if (item && item->getClassType().name() == "Ammo" && weapon && weapon->isWeapon()) {
        // Loading returns before the equip cost below is asked for, whether it succeeds or not.
        if (!(weapon->calibre() == item->calibre())) return refusal(ActionResult::refused, "wrongAmmo", itemHandle);
        if (weapon->loadAmmo(selfHandle, itemHandle) == 0)
            return refusal(ActionResult::refused, "weaponFull", equipped[size_t(slot)]);
        return refusal(0, {}, itemHandle);
    }
    // Paid before the item is touched, so a refusal has nothing to put back.
    if (!payActionCost(String("equip"))) return refusal(ActionResult::badAP, {}, itemHandle);
    EntityHandle taken;
    return addItem(itemHandle, taken, slot);
}

ActionResult Actor::moveItemOrder(const CommandRecord& r, bool& reveal) {
    const EntityHandle destination = r.subject();
    ActionResult result = checkRange(destination);
    if (result.flags != 0) return result;
    // Set as soon as the range holds, even if a later step fails; the closing steps ignore it when
    // the result carries a flag.
    reveal = true;
    EntityHandle out;
    // A release that yields nothing ends the order silently, with an empty result and no points
    // paid.
    if (releaseItem(r.item(), out, int32_t(r.count())).flags != 0 || !present(out))
        return refusal(0);
    Entity& moved = *present(out);
    // The item has already left the pack when the cost is asked, so a refusal must store it again
    // before returning.
    if (!payActionCost(String("moveItem"))) {
        storeOrDestroy(out);
        return refusal(ActionResult::badAP, {}, r.item());
    }
    EntityHandle stack;
    Entity& receiver = *present(destination);
    // The whole released stack is offered. The receiver may leave some or all of it in out, which
    // the next step picks up.
    result = receiver.addToInventory(out, stack, stackCount(moved), 0);
    // What the destination did not take comes back (or lies at the feet).
    if (present(out)) storeOrDestroy(out);
    // A mate given something says so: the pack took it without a sound.
    if (result.flags == 0 && result.reasonKey.isEmpty() && receiver.isActor() && receiver.isAlive() &&
        present(stack)) {
        // Reported to the receiver, not the giver, and only when the transfer succeeded without a
        // message of its own. The giver's result is left as it was.
        refusal(0, "itemGiven", stack).report(destination);
    }
    return result;
}

ActionResult Actor::takeItemOrder(const CommandRecord& r, bool& reveal) {
    const EntityHandle container = r.subject();
    ActionResult result = checkRange(container);
    if (result.flags != 0) return result;
    reveal = true;
    Entity& holder = *present(container);
    EntityHandle out;
    // The item leaves the holder before the cost is asked, so from here on each path must account
    // for out.
    result = holder.removeFromInventory(r.item(), out, int32_t(r.count()));
    if (result.flags != 0 || !present(out)) return result;
    EntityHandle stack;
    if (!payActionCost(String("moveItem"))) result = refusal(ActionResult::badAP, {}, r.item());
    else result = addToInventory(out, stack, stackCount(*present(out)), 0);
    // Reached after a failed payment as well as after the add, so an item that was taken out but
    // not paid for is handled here too. The container it came from is passed along, and a false
    // answer is logged.
    if (present(out) && !theWorld->keepItem(out, container)) say("destroying item that failed invAdd");
    return result;
}

// The record passes the guards, is checked as a copy, clears the old orders and then runs by type.
// The cases do not report for themselves: they fill result or check and set flags, which the
// closing steps read.
void Actor::executeOwnCommand(const CommandRecord& in) {
    if (!theWorld) return;
    if (in.actor != selfHandle) {
        MV_WARNING("Command of type %u for another entity given to %s", unsigned(in.type), internalName().c_str());
        return;
    }
    // The weapon's own types and the unused ones mean nothing to an actor.
    if (in.type == CR::CycleWeaponMode || in.type > CR::SetCounter) return;
    // Nor does a stance its body has no art for.
    if ((in.type == CR::Prone || in.type == CR::Crouch) &&
        !CharacterSprite::hasStance(itemType, String(in.type == CR::Prone ? "Prone" : "Crouch")))
        return;
    if (!mayActNow()) return;
    // A copy, because checkRecord may clamp the point; all later steps must use r, not in.
    CommandRecord r = in;
    ActionResult result = refusal(0);
    if (!checkRecord(r, result)) {
        // A record that was merely dropped leaves result empty and is not reported to the player.
        if (result.flags != 0 || !result.reasonKey.isEmpty()) result.report(selfHandle);
        return;
    }
    // Placed after the checks so that a refused record leaves the standing orders alone. A refusal
    // found later, such as missing action points, comes after they are gone.
    clearOrders(true);

    // Zeroed because the closing steps read failureBits for every type, while only AttackPoint
    // fills it.
    AttackCheck check{};
    // reveal asks for the hiding test, sentryReset makes a sentry forget its target, and queued
    // starts the reaction delay for an order that was put in the queue.
    bool reveal = false, sentryReset = false, queued = false;
    const auto pay = [this, &result](const char* action) {
        if (payActionCost(String(action))) return true;
        result.flags |= ActionResult::badAP;
        return false;
    };
    switch (r.type) {
        case CR::Move:
            // In turns a walk with no points left takes no step: said so.
            if (!theWorld->realTime && !(actionPoints() > 0.0f)) {
                // Leaves before the flags are set, so nothing is queued and the sneaker is not
                // tested.
                result.flags |= ActionResult::badAP;
                break;
            }
            enqueueMove(r);
            reveal = sentryReset = queued = true;
            break;
        case CR::Stop:
            stopMoving(true);
            sentryReset = true;
            break;
        case CR::Attack:
            // No reveal here: onSequenceRelease makes the hiding test for an attack when the shot
            // is released.
            enqueueAttack(r);
            queued = true;
            break;
        case CR::PickUp:
            enqueuePickup(r);
            reveal = sentryReset = queued = true;
            break;
        case CR::Use:
            // Its refusals are the start's to report.
            enqueueUse(r);
            reveal = queued = true;
            break;
        case CR::Drop:
            if (pay("drop")) {
                reveal = true;
                EntityHandle placed;
                result = drop(r.item(), placed, int32_t(r.count()));
            }
            break;
        case CR::Equip: result = equipOrder(r.item(), int32_t(r.slot())); break;
        case CR::Unequip:
            if (pay("unEquip")) {
                EntityHandle out;
                result = unequipItemToInventory(r.item(), out);
                loadUnarmedWeapons();
            }
            break;
        case CR::Prone:
        case CR::Crouch:
        case CR::Stand:
            // The chosen stance is recorded at once, while the change of posture itself waits in
            // the queue.
            selectedStance_ = r.type == CR::Prone ? 2 : r.type == CR::Crouch ? 1 : 0;
            enqueuePosture(r);
            reveal = queued = true;
            break;
        case CR::SwapHands: swapHands(); break;
        case CR::EndTurn:
            // An EndTurn from an actor that does not hold the turn does nothing, so it cannot cut
            // short another's turn.
            if (theWorld->currentTurnEntity() == selfHandle) theWorld->nextTurn();
            break;
        case CR::SentryMode:
            if (Entity* mind = brain()) mind->setSentryMode(int32_t(r.value()));
            break;
        case CR::SentryAccuracy:
            if (Entity* mind = brain()) mind->setSentryAccuracy(int32_t(r.value()));
            break;
        case CR::AttackPoint:
            result = canUseItem(activeWeapon());
            // The attack's failure goes into check, not result, because it is reported by a
            // different message below.
            if (result.flags == 0) check = attack(r.point);
            break;
        case CR::Reload:
            result = reload();
            reveal = true;
            break;
        case CR::MoveItem: result = moveItemOrder(r, reveal); break;
        case CR::TakeItem: result = takeItemOrder(r, reveal); break;
        case CR::TakeAll:
            result = checkRange(r.subject());
            if (result.flags == 0 && pay("moveItem")) result = takeAll(r.subject());
            break;
        case CR::UseSkill:
            result = enqueueSkill(r);
            reveal = sentryReset = queued = true;
            break;
        case CR::Talk:
            result = enqueueTalk(r);
            reveal = sentryReset = queued = true;
            break;
        case CR::Steal:
        case CR::Plant:
            result = checkRange(r.subject());
            // The range is tested first, so an attempt from too far away costs no points.
            if (result.flags == 0 && pay("steal")) {
                reveal = true;
                result = steal(r.subject(), r.item(), int32_t(r.count()), r.type == CR::Plant);
            }
            break;
        case CR::SetTimer: present(r.subject())->setTimer(selfHandle, float(r.value())); break;
        case CR::SetCounter: present(r.subject())->setCounter(selfHandle, int32_t(r.value())); break;
        default: break;
    }
    // This may draw from the generator, and so may staysHidden below; swapping the two would hand
    // the draws out differently.
    if (queued) startAfterDelay();

    // Closing steps. Only the sneak command itself is exempt from the
    // reveal test; the move rule of staysHidden decides moves.
    const bool sneakOrder = r.type == CR::UseSkill && r.skillIndex() == uint32_t(Skills::sneak);
    // staysHidden stands last because it can make a skill roll: the cheaper tests must rule it out
    // first, or orders that need no test would consume draws.
    if (reveal && !sneakOrder && result.flags == 0 && present(sneakLink) && !staysHidden(r)) {
        setSneaking(false);
        // Replaces any key the order itself left, so the player reads of the discovery instead.
        result.reasonKey = "sneakRevealed";
    }
    Entity* mind = brain();
    if (sentryReset && mind && mind->isSentry()) mind->clearSentryTarget();
    // At most one of the two is sent: the attack's message appears only when result has nothing to
    // say.
    if (result.flags != 0 || !result.reasonKey.isEmpty()) result.report(selfHandle);
    else if (check.failureBits != 0) CombatResultMessage(selfHandle, check).post();
    mind = brain();
    // An actor led by an AI does not wait for the reaction delay, though the delay has already
    // been drawn.
    if (mind && mind->isAI() && !orders.empty()) startHeadOrder();
    if (nextEngineThink == 0.0f) getUp();
}

// ---------------------------------------------------------------------------
// The brain's remedies

ActionResult Actor::orderItemUse(EntityHandle item, EntityHandle target, int32_t flag) {
    // Goes straight to enqueueUse, without checkRecord and without the clearOrders of
    // executeOwnCommand, so the caller must pass handles it has resolved itself.
    CommandRecord r = CommandRecord::make(CR::Use, EntityHandle());
    r.setItem(item);
    r.setSubject(target);
    r.setFlag(CR::runBit, flag != 0);
    return enqueueUse(r);
}

// Not a plain query: besides returning the best value it queues the use of that item on the actor
// itself. Each call that finds a remedy issues an order.
float Actor::bestRemedy(float (Entity::*valueOf)(EntityHandle)) {
    float best = 0.0f;
    EntityHandle chosen;
    const auto consider = [&](EntityHandle h) {
        Entity* item = present(h);
        if (!item) return;
        const float v = (item->*valueOf)(selfHandle);
        // Strictly greater, starting from 0: an item worth nothing is not chosen, and a tie keeps
        // the first one found. With values 0, 12 and 12 the second item wins.
        if (v > best) {
            best = v;
            chosen = h;
        }
    };
    // The pack is searched before the hands, so on equal values a packed item is used rather than
    // a held one.
    for (EntityHandle h : contents()) consider(h);
    consider(itemInSlot(Hand1));
    consider(itemInSlot(Hand2));
    if (!chosen.isNull()) orderItemUse(chosen, selfHandle, 0);
    return best;
}

float Actor::injuryLevel() {
    const int32_t most = attributes.current.derived[Derived::maxHitPoints];
    // Avoids dividing by zero; an actor without a maximum counts as unhurt.
    if (most <= 0) return 0.0f;
    // The share of hit points lost: 30 left of 40 gives 0.25. It is not clamped, so hit points
    // below zero would give more than 1.
    return 1.0f - float(status_.hitPoints) / float(most);
}

float Actor::bestHealingValue() { return bestRemedy(&Entity::healingValue); }

float Actor::hasBoostItem() {
    // Only asks, and stops at the first match; unlike bestBoostValue it queues no use.
    for (EntityHandle h : contents())
        if (Entity* item = present(h); item && item->boostValue(selfHandle) != 0.0f) return 1.0f;
    return 0.0f;
}

float Actor::bestBoostValue() { return bestRemedy(&Entity::boostValue); }

// Four poison points give 60; the cap of 90 is reached at six.
float Actor::poisonPointsUrgency() { return std::min(float(status_.poisonPoints) * 15.0f, 90.0f); }

float Actor::bestPoisonCureValue() { return bestRemedy(&Entity::poisonCureValue); }

// Climbs far more slowly than poison: 300 points give 30, and the cap of 90 is reached at 900.
float Actor::radiationUrgency() { return std::min(float(status_.radPoints) * 0.1f, 90.0f); }

float Actor::bestRadiationCureValue() { return bestRemedy(&Entity::radiationCureValue); }
