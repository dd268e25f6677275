/*
 * Keeps the books of an item stack: how many it holds, what it weighs, and whether its effect is
 * on a wearer. Splitting and merging change the counts of two entities together so that their sum
 * stays the same, and destroy the one that runs empty; canStackWith decides which stacks may join.
 * Equipping and unequipping work as a pair through beenApplied, which is streamed with the item so
 * that a loaded stack still knows whether its effect must be taken back. A repair rolls the user's
 * skill and changes the item only on success.
 */
#include "model/entity/usable/collectable.h"

#include <cmath>

#include "model/world/world.h"
#include "morvane/map/tile.h"

Collectable::ClassTypeCollectable Collectable::classType;

namespace {

bool changesRecord(const EntityStream& s) { return s.mode == EntityStream::Read || s.mode == EntityStream::Exchange; }

}  // namespace

Entity* Collectable::ClassTypeCollectable::create(bool addToWorld) {
    if (addToWorld) return Collectable::create();
    return new Collectable();
}

Collectable::Collectable() { className = "Collectable"; }

Collectable* Collectable::create() { return createInWorld<Collectable>(); }

void Collectable::markItem() { tileFlags |= TILE_SEARCH_KIND_A; }

void Collectable::stream(EntityStream& s) {
    Entity::stream(s);
    if (changesRecord(s)) markItem();
    s.beginGroup("Collectable");
    s.field("Count", &count, 1, KindInt, InstanceField | ClassField);
    // An override load re-applies the entity file over a carried stack:
    // how many of its items are uncounted is the stack's own business.
    if (!EntityStream::worldLoading) s.field("NLCount", &notCounted, 0, KindInt, 0);
    s.field("Weight", &weight, 0.0f, KindFloat, ClassField);
    s.field("ValueBase", &value, 0, KindInt, ClassField);
    s.field("CanBeRemoved", &canBeRemovedFlag, true, KindBool, 0);
    s.field("BeenApplied", &beenApplied, false, KindBool, 0);
    s.field("Unique", &unique, false, KindBool, 0);
    s.field("RankReq", &rankReq, 0, KindInt, ClassField);
    if (s.mode == EntityStream::Read) {
        // Counts and weights from data never make items out of nothing or
        // lighten a load.
        if (count < 0) count = 0;
        if (notCounted < 0) notCounted = 0;
        // A NaN passes the comparison with 0, so the finite test has to catch it.
        if (!std::isfinite(weight) || weight < 0.0f) weight = 0.0f;
    }
    s.beginClassGroup("Requirements");
    s.fieldStruct("Requirements", &requirements, false);
    s.beginClassGroup("Effect");
    s.fieldStruct("Effect", &effect, false);
}

void Collectable::reset() {
    Entity::reset();
    name = "Unnamed Collectable";
    markItem();
    weight = 0.0f;
    count = 1;
    notCounted = 0;
    value = 0;
    rankReq = 0;
    canBeRemovedFlag = true;
    unique = false;
    beenApplied = false;
}

EntityHandle Collectable::split(int32_t n) {
    // Tested before duplicate runs, so a refused split leaves no stray copy behind.
    if (n <= 0 || count <= 0) return EntityHandle();
    // The copy starts as the whole stack and both counts are then corrected. Splitting 3 from 10
    // gives a copy of 3 and leaves 7; asking for 15 is cut to 10, leaving 0, and this stack is
    // destroyed.
    const EntityHandle copyHandle = duplicate();
    EntityHandle h = copyHandle;
    Entity* copy = h.isNull() ? nullptr : h.getEntity();
    if (!copy || h.isNull()) return EntityHandle();
    if (count < n) {
        say("trying to split off more items than exist");
        n = count;
    }
    copy->setQuantity(n);
    count -= n;
    // This object may be gone after the call, so just the local handle is used from here on, and
    // the caller must not touch the old stack without resolving its handle again.
    if (count < 1) destroy();
    return copyHandle;
}

bool Collectable::merge(EntityHandle other, int32_t n) {
    Entity* source = other.getEntity();
    if (!source) return false;
    // A self-merge would lose items: with 5 in the stack and n = 3, count would rise to 8 and then
    // be set to 5 - 3 = 2.
    if (source == this) {
        say("trying to merge with self - this is bad");
        return false;
    }
    if (n < 1 || !canStackWith(other)) return false;
    const int32_t available = source->quantity();
    if (available < n) {
        say("trying to merge more items than exist");
        n = available;
    }
    // The room left below maxCount; a full stack takes nothing and the
    // holder keeps the items apart.
    const int64_t room = int64_t(maxCount) - int64_t(count);
    if (room <= 0) return false;
    // With room for 4 and a request for 10, 4 move and 6 stay in the source. The result is still
    // true, so a caller that needs them all moved must look at what the source has left.
    if (int64_t(n) > room) n = int32_t(room);
    // A source holding less than nothing gives a negative n here; raised to 0, it cannot lower
    // this stack. The emptied source is destroyed below.
    if (n < 0) n = 0;
    count += n;
    source->setQuantity(available - n);
    if (source->quantity() < 1) source->destroy();
    return true;
}

bool Collectable::canStackWith(EntityHandle other) {
    if (unique) return false;
    Entity* e = other.getEntity();
    if (!e || !e->isCollectable()) return false;
    // A weapon and a stack of rounds may share a name, a type and a file:
    // only items of one class ever fuse.
    if (&getClassType() != &e->getClassType()) return false;
    if (!(displayName == e->displayName) || !(itemType == e->itemType) || !(tagName == e->tagName) ||
        !(entPath == e->entPath))
        return false;
    if (isBroken() || e->isBroken()) return false;
    // A switched-on counter or an armed trap stays apart.
    if (isArmed() || e->isArmed()) return false;
    // A stack has a single charge figure for all its items, so joining different ones would change
    // the charge of some.
    return charges() == e->charges();
}

void Collectable::checkRequirements(const Attributes& current, std::vector<NamedValue>& unmet) {
    // Current less required: a statistic of 4 against a need of 6 gives -2 and is listed, while an
    // exact match or a surplus is not.
    Stats d;
    Stats::difference(d, current.stats, requirements.stats);
    Stats::negativeEntries(d, unmet);
}

void Collectable::onEquip(EntityHandle wearer, int32_t place) {
    Entity* actor = wearer.getEntity();
    if (!actor || !actor->isActor() || beenApplied) return;
    if (actor->canUseItem(selfHandle).flags != 0) return;
    // Both sides must agree: armour takes effect in armourPlace alone, and other items in any
    // place but that one.
    if (isArmour() != (place == armourPlace)) return;
    actor->applyDelta(effect);
    beenApplied = true;
}

void Collectable::onUnequip(EntityHandle wearer) {
    Entity* actor = wearer.getEntity();
    // The wearer's right to use the item is not asked again. An effect once added has to come off
    // even if the wearer no longer meets the requirements.
    if (!actor || !actor->isActor() || !beenApplied) return;
    actor->revertDelta(effect);
    beenApplied = false;
}

float Collectable::totalWeight() {
    // Ten items of weight 0.5 with 3 uncounted weigh 3.5. The 64-bit difference cannot overflow,
    // and more uncounted than held weighs nothing.
    const int64_t counted = int64_t(count) - int64_t(notCounted);
    return counted > 0 ? weight * float(counted) : 0.0f;
}

ActionResult Collectable::useSkillOn(const String& skill, EntityHandle user, EntityHandle /*tool*/) {
    ActionResult out;
    out.thing = selfHandle;
    if (!(skill == "repair")) {
        out.flags = ActionResult::doesNothing;
        return out;
    }
    out.flags = 0;
    if (!isBroken()) {
        out.flags = ActionResult::refused;
        out.reasonKey = "repairDoesntNeed";
        return out;
    }
    Entity* repairer = user.getEntity();
    const Attributes& current = repairer->currentAttributes();
    const RollResult roll = Skills::roll(*repairer, current.skills.value("repair"),
                                         current.derived[Derived::criticalChance]);
    // A failed roll reports a refusal and leaves the item broken, so the repair can be tried
    // again.
    if (roll.success()) {
        repair();
        out.reasonKey = "repair";
    } else {
        out.flags = ActionResult::refused;
        out.reasonKey = "repairFail";
    }
    return out;
}
