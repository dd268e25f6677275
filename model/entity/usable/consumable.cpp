/*
 * Applies consumed items to a target and counts down the uses of skill kits. A consumable changes
 * one status value at once, rolls for addiction, then runs its enabled stages one at a time: each
 * adds its effect to the holder and sets an alarm, and the alarm ends that stage and starts the
 * next. The running item carries its progress in its state, its addiction flag and its link to the
 * holder, so the link must be set before a stage starts. A kit changes nothing itself but passes
 * its skill to the target's own skill operation.
 */
#include "model/entity/usable/consumable.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "model/world/world.h"

Consumable::ClassTypeConsumable Consumable::classType;
SkillConsumable::ClassTypeSkillConsumable SkillConsumable::classType;

namespace {

// The lists of choices are built only in these two modes; in the others the vectors stay empty,
// which spares every ordinary read the work.
bool editorMode(const EntityStream& s) {
    return s.mode == EntityStream::Exchange || s.mode == EntityStream::Describe;
}

const char* const effectNames[Consumable::stageCount] = {"Primary Effect", "Secondary Effect", "Final Effect",
                                                         "Addiction Effect"};

// A handle's entity without clearing the caller's copy; the null entity for
// a stale one, whose answers do nothing.
Entity* entityOf(EntityHandle h) { return h.getEntity(); }

bool hasPerk(const Attributes& a, const char* perk) { return a.perks.value(String(perk)) != 0; }

// A stage's heading and key names, made once: every item read declares them.
struct StageNames {
    char heading[32];
    char enabled[64];
    char duration[64];
    char durationType[64];
};

// The table is built on the first call and lives until the program ends, so the returned names
// stay valid for any caller. Index 1 gives "Effect[1] Duration", index 3 gives "Addiction
// Duration". The index is not checked and must lie in 0 to 3.
const StageNames& stageNames(int32_t i) {
    static const auto names = [] {
        std::array<StageNames, Consumable::stageCount> all{};
        for (int32_t n = 0; n < Consumable::stageCount; ++n) {
            StageNames& st = all[size_t(n)];
            if (n < Consumable::addictionStage)
                std::snprintf(st.heading, sizeof st.heading, "Effect[%d]", int(n));
            else
                std::snprintf(st.heading, sizeof st.heading, "Addiction");
            std::snprintf(st.enabled, sizeof st.enabled, "%s Enabled", st.heading);
            std::snprintf(st.duration, sizeof st.duration, "%s Duration", st.heading);
            std::snprintf(st.durationType, sizeof st.durationType, "%s Duration Type", st.heading);
        }
        return all;
    }();
    return names[size_t(i)];
}

}  // namespace

int64_t ConsumableStage::seconds() const {
    // Widening to 64 bits comes before the multiplication, so even the largest 32-bit count of
    // hours cannot overflow. 30 with "Minutes" gives 1800 seconds, 2 with any other text gives
    // 7200, and -5 gives 0.
    const int64_t units = duration < 0 ? 0 : int64_t(duration);
    return units * (durationType == "Minutes" ? 60 : 3600);
}

// ---------------------------------------------------------------------------
// Consumable

Entity* Consumable::ClassTypeConsumable::create(bool addToWorld) {
    if (addToWorld) return Consumable::create();
    return new Consumable();
}

Consumable::Consumable() { className = "Consumable"; }

Consumable* Consumable::create() { return createInWorld<Consumable>(); }

void Consumable::stream(EntityStream& s) {
    const bool editor = editorMode(s);
    s.beginClassGroup("Consumable");
    s.beginGroup("Random Effects");
    s.field("Minimum", &minimum, 0, KindInt, ClassField);
    s.field("Maximum", &maximum, 0, KindInt, ClassField);
    std::vector<String> statusNames;
    if (editor) ActorStatus::fieldNames(statusNames);
    static const String hitPoints("hitPoints");
    s.fieldChoice("Effected Attribute", &effectedAttribute, hitPoints, statusNames, 18 * 7 + 5, ClassField);
    s.beginGroup("Consumable");
    // The running stage and the addiction flag are declared without ClassField, unlike the tuning
    // values around them, because they record the progress of one used item.
    s.field("State", &state, 0, KindInt, 0);
    s.field("Addicted", &addicted, false, KindBool, 0);
    // A state from data outside the stages would index past them.
    if (s.mode == EntityStream::Read && (state < 0 || state >= stageCount)) state = 0;
    std::vector<String> durationTypes;
    if (editor) durationTypes = {String("Minutes"), String("Hours")};
    static const String minutes("Minutes");
    for (int32_t i = 0; i < stageCount; ++i) {
        const StageNames& names = stageNames(i);
        ConsumableStage& st = stages[i];
        s.beginGroup(names.heading);
        s.field(names.enabled, &st.enabled, true, KindBool, ClassField);
        s.field(names.duration, &st.duration, 0, KindInt, ClassField);
        s.fieldChoice(names.durationType, &st.durationType, minutes, durationTypes, 40, ClassField);
    }
    s.field("ChanceOfAddiction", &chanceOfAddiction, 0, KindInt, ClassField);
    Collectable::stream(s);
    for (int32_t i = 0; i < stageCount; ++i) {
        s.beginClassGroup(effectNames[i]);
        s.fieldStruct(effectNames[i], &stages[i].effect, false);
    }
}

// These values match the defaults that the stream declares for the same fields; change both
// together, or an item that was reset will differ from one read without those fields.
void Consumable::reset() {
    Collectable::reset();
    effectedAttribute = "hitPoints";
    minimum = 0;
    maximum = 0;
    for (ConsumableStage& st : stages) {
        st.enabled = true;
        st.duration = 0;
        st.durationType = "Minutes";
    }
    chanceOfAddiction = 0;
    state = 0;
}

int32_t Consumable::addictionChance(const Attributes& target) const {
    // The 64-bit copy keeps the doubling from overflowing. Truncation makes the order matter: 25
    // with "flowerChild" and chemReliant goes to 12 and then 24, not back to 25.
    int64_t chance = chanceOfAddiction;
    if (hasPerk(target, "flowerChild")) chance /= 2;
    if (target.oTraits[OTraits::chemReliant]) chance *= 2;
    if (target.oTraits[OTraits::chemResistant]) chance /= 2;
    return int32_t(std::clamp<int64_t>(chance, INT32_MIN, INT32_MAX));
}

// The alarm is an absolute time in milliseconds: 1800 seconds sets it 1,800,000 past the current
// clock. The seconds must not be negative, since the unsigned cast would turn them into a huge
// delay.
void Consumable::setAlarmIn(int64_t seconds) {
    const uint64_t now = theWorld ? theWorld->gameMs : 0;
    nextGameThink = now + uint64_t(seconds) * 1000u;
}

// Needs the link to the holder and a stage index from 0 to 3. The length is worked out before the
// stage's effect is applied, so a stage cannot alter its own duration. The state is recorded
// because the alarm uses it to know which effect to take back.
void Consumable::startStage(int32_t n) {
    Entity* holder = entityOf(attached);
    const Attributes& current = holder->currentAttributes();
    int64_t seconds = stages[n].seconds();
    // These two halvings touch the addiction stage alone, while chemResistant below shortens every
    // stage. An addiction of 28800 seconds becomes 7200 with both, and 3600 when chemResistant is
    // added.
    if (n == addictionStage) {
        if (hasPerk(current, "flowerChild")) seconds /= 2;
        if (current.oTraits[OTraits::chemReliant]) seconds /= 2;
    }
    if (current.oTraits[OTraits::chemResistant]) seconds /= 2;
    setAlarmIn(seconds);
    holder->applyDelta(stages[n].effect);
    state = n;
}

ActionResult Consumable::use(EntityHandle user, EntityHandle target) {
    ActionResult out;
    out.flags = 0;
    out.thing = selfHandle;
    Entity* u = entityOf(user);
    Entity* t = entityOf(target);
    const bool userLives = u->isActor() || u->isAlive();
    const bool targetLives = t->isActor() || t->isAlive();
    // One actor or living entity on either side is enough to go on; only when both fail is the use
    // refused, with the item kept.
    if (!userLives && !targetLives) {
        out.flags = ActionResult::invalidTarget;
        return out;
    }
    // The trait is looked up on the user, not the target, and before any change, so the target's
    // status stays untouched although the item is lost.
    if (u->currentAttributes().oTraits[refusingTrait]) {
        destroy();
        out.flags = ActionResult::doesNothing;
        return out;
    }
    // Linked before anything else because starting a stage and ending one both find the holder
    // through this link.
    setLinkedHandle(target);
    t->randomStatusChange(minimum, maximum, effectedAttribute);
    // One draw on every use that gets here, whatever the chance.
    const int32_t roll = theWorld ? int32_t(theWorld->randomState.draw() % 100u) : 0;
    // The roll runs from 0 to 99 and must be strictly below the chance: 30 succeeds on 0 to 29, 0
    // never does, and 100 or more does every time.
    if (roll < addictionChance(t->currentAttributes())) {
        addicted = true;
        out.reasonKey = "addicted";
    }
    int32_t first = -1;
    for (int32_t i = 0; i < addictionStage && first < 0; ++i)
        if (stages[i].enabled) first = i;
    // The addiction stage comes first only when no ordinary stage is enabled; otherwise it waits
    // until the last of them has ended.
    if (first < 0 && addicted && stages[addictionStage].enabled) first = addictionStage;
    // With no stage to run the item ends here, but the immediate change stands and the result may
    // still report "addicted".
    if (first < 0) {
        destroy();
        return out;
    }
    startStage(first);
    t->addActiveEffect(selfHandle);
    return out;
}

void Consumable::onAlarm() {
    Entity* holder = entityOf(attached);
    // The state indexes the stages, so it is clamped to 0 to 3 before use.
    const int32_t s = std::clamp(state, 0, stageCount - 1);
    if (stages[s].enabled && stages[s].effect.temporaryEffect) holder->revertDelta(stages[s].effect);
    // Disabled stages are skipped without delay: after stage 0 with only stage 2 enabled, stage 2
    // starts at once. From stage 2 or 3 the loop does not run at all.
    for (int32_t n = s + 1; n < addictionStage; ++n) {
        if (stages[n].enabled) {
            startStage(n);
            return;
        }
    }
    // The last test keeps the addiction stage from starting itself again each time it ends.
    if (addicted && stages[addictionStage].enabled && s != addictionStage) {
        startStage(addictionStage);
        return;
    }
    // Taken off the holder's list before it is destroyed, so the list does not keep the handle of
    // an ended effect.
    holder->removeActiveEffect(selfHandle);
    destroy();
}

float Consumable::healingValue(EntityHandle actor) {
    if (!(effectedAttribute == "hitPoints")) return 0.0f;
    Entity* a = entityOf(actor);
    const int32_t most = a->currentAttributes().derived[Derived::maxHitPoints];
    if (most <= 0) return 0.0f;
    const int64_t hp = a->status().hitPoints;
    const int64_t avg = average();
    const int64_t missing = int64_t(most) - hp;
    // The score is the share of health after healing: 40 of 100 with an average of 20 gives 0.6.
    // When the average exceeds what is missing, the excess is a penalty of at most 0.1: at 90 of
    // 100 an average of 12 gives 0.98 and one of 50 gives 0.9.
    if (missing >= avg) return float(hp + avg) / float(most);
    return 1.0f - std::min(float(avg - missing) / float(most), 0.1f);
}

// Judges the first stage alone and ignores the actor. Gains and losses cancel out: 2 strength
// against -2 luck sums to 0 and scores 0.
float Consumable::boostValue(EntityHandle) {
    const Attributes& e = stages[0].effect;
    if (!e.temporaryEffect) return 0.0f;
    const int64_t sum = int64_t(e.stats[Stats::strength]) + e.stats[Stats::perception] + e.stats[Stats::endurance] +
                        e.stats[Stats::agility] + e.stats[Stats::luck];
    return sum > 0 ? 1.0f : 0.0f;
}

float Consumable::radiationCureValue(EntityHandle actor) {
    if (!(effectedAttribute == "radPoints")) return 0.0f;
    const int64_t points = entityOf(actor)->status().radPoints;
    const int64_t avg = average();
    if (points <= 0 || avg <= 0) return 0.0f;
    // Scores the share of the points that the average covers: 20 against 50 gives 0.4. Past full
    // cover the excess costs at most 0.1, so 25 against 20 gives 0.9.
    if (points >= avg) return float(avg) / float(points);
    return 1.0f - std::min(float(avg - points) / float(points), 0.1f);
}

// ---------------------------------------------------------------------------
// SkillConsumable

Entity* SkillConsumable::ClassTypeSkillConsumable::create(bool addToWorld) {
    if (addToWorld) return SkillConsumable::create();
    return new SkillConsumable();
}

SkillConsumable::SkillConsumable() { className = "SkillConsumable"; }

SkillConsumable* SkillConsumable::create() { return createInWorld<SkillConsumable>(); }

void SkillConsumable::stream(EntityStream& s) {
    Collectable::stream(s);
    s.beginGroup("Skill Consumable Type");
    std::vector<String> skills;
    if (editorMode(s)) skills = {String("None"), String("firstAid"), String("doctor"), String("repair")};
    // Declared after the base's fields so that this value, stored in the same member as the item
    // type, is the one that remains.
    s.fieldChoice("skillType", &itemType, String("None"), skills, 100, ClassField);
    s.field("Number of uses", &numberOfUses, 1, KindInt, ClassField);
    s.field("Remaining uses", &remainingUses, 1, KindInt, ClassField);
    if (s.mode == EntityStream::Read && remainingUses < 0) remainingUses = 0;
}

void SkillConsumable::reset() {
    Collectable::reset();
    numberOfUses = 1;
    remainingUses = 1;
}

ActionResult SkillConsumable::use(EntityHandle user, EntityHandle target) {
    ActionResult out;
    out.flags = 0;
    out.thing = selfHandle;
    Entity* u = entityOf(user);
    if (!u->isActor() && !u->isAlive()) {
        out.flags = ActionResult::cannotDoThat;
        return out;
    }
    // No use is spent here; that happens when the kit's own skill operation is called as the tool.
    return entityOf(target)->useSkillOn(itemType, user, selfHandle);
}

ActionResult SkillConsumable::useSkillOn(const String&, EntityHandle, EntityHandle) {
    ActionResult out;
    out.flags = 0;
    out.thing = selfHandle;
    // The count stops at 0. The call that spends the last use already reports "itemUsedUp", and so
    // does each later call.
    if (remainingUses > 0) --remainingUses;
    if (remainingUses <= 0) out.reasonKey = "itemUsedUp";
    return out;
}
