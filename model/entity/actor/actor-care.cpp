// What others do for an actor and ask of it: first aid and doctoring with a
// kit, and the answers mission triggers read (kills in a zone, life,
// posture, statistics, tagged items).
//
// Healing draws from the World's generator in a fixed order (the skill
// roll's two draws, then the heal amount's bell-shaped draw, or the
// mishap's location), so lockstep peers patch their characters alike. The
// kit handle arrives in a peer's order: only a kit the healer holds, made
// for the skill in use, is spent; anything else counts as no kit.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "model/core/action_result.h"
#include "model/core/attributes.h"
#include "model/entity/actor/actor.h"
#include "model/world/world-utils.h"
#include "model/world/world.h"
#include "morvane/map/map_units.h"
#include "model/script/trigger_condition.h"

namespace {

// The result of a treatment on the patient: a failure sets the refusal bit.
ActionResult treatment(EntityHandle patient, ReasonKey key, bool failed) {
    ActionResult r;
    r.flags = failed ? uint32_t(ActionResult::refused) : 0u;
    r.thing = patient;
    r.reasonKey = key;
    return r;
}

// trunc(value x percent / 100) without overflow for any 32-bit input.
int32_t percentOf(int32_t value, int32_t percent) { return int32_t(int64_t(value) * percent / 100); }

}  // namespace

// ---------------------------------------------------------------------------
// Healing

ActionResult Actor::useSkillOn(const String& skill, EntityHandle user, EntityHandle tool) {
    ActionResult out;
    out.thing = selfHandle;
    if (!theWorld) return out;
    if (!isAlive()) {
        out.flags = ActionResult::invalidTarget;
        return out;
    }
    const bool aid = skill == "firstAid";
    if (!aid && !(skill == "doctor")) {
        out.flags = ActionResult::doesNothing;
        return out;
    }
    Entity& healer = *theWorld->entityFromHandle(user);
    Entity* kit = liveHandle(tool);
    if (kit && !(healer.hasItem(tool) && kit->suitsSkill(skill))) kit = nullptr;
    return aid ? firstAid(healer, kit) : doctor(healer, kit);
}

void Actor::spendKit(Entity& user, Entity& kit) {
    ActionResult own = kit.useSkillOn(String(), selfHandle, kit.selfHandle);
    own.report(user.selfHandle);
    if (kit.charges() <= 0) kit.destroy();
}

ActionResult Actor::firstAid(Entity& user, Entity* kit) {
    if (status_.hitPoints >= attributes.current.derived[Derived::maxHitPoints])
        return treatment(selfHandle, "healDoesntNeed", true);
    if (status_.bandageLevel > 2) return treatment(selfHandle, "healBandaged", true);
    if (!kit) return treatment(selfHandle, "healRequiresFirstAid", true);
    spendKit(user, *kit);

    const Attributes& by = user.currentAttributes();
    const int32_t skill = by.skills[Skills::firstAid];
    const RollResult roll = Skills::roll(user, skill, by.derived[Derived::criticalChance]);
    if (roll.success()) {
        ++status_.bandageLevel;
        status_.clampToLimits(attributes.current);
        const int32_t base = percentOf(skill, 35);
        return restoreHitPoints(percentOf(base, 75), percentOf(base, 125), by.perks[Perks::healer], roll.critical());
    }
    if (!roll.critical()) return treatment(selfHandle, "healFail", true);
    // A botched dressing cripples a limb; one already crippled stays a plain failure.
    const int32_t location = int32_t(theWorld->randomState.uniform(1.0f, 9.0f));
    ActionResult mishap = treatment(selfHandle, injure(location).flags == 0 ? ReasonKey("healCriticalFail") : ReasonKey("healFail"), true);
    mishap.location = location;
    return mishap;
}

ActionResult Actor::doctor(Entity& user, Entity* kit) {
    bool crippled = false;
    for (uint8_t flag : injured) crippled = crippled || flag != 0;
    const int32_t most = attributes.current.derived[Derived::maxHitPoints];
    if (status_.hitPoints >= most && !unconscious && !crippled) return treatment(selfHandle, "healDoesntNeed", true);
    if (!kit) return treatment(selfHandle, "healRequiresDoctor", true);
    spendKit(user, *kit);

    const Attributes& by = user.currentAttributes();
    const int32_t skill = by.skills[Skills::doctor];
    // A skilled doctor wakes the patient whatever the roll brings.
    if (unconscious && skill > 50) {
        unconscious = 0;
        unconsciousTime = 0.0f;
        if (!isSleeping())
            playAnimation(String(currentAction == "Fallenforward" ? "Getupforward" : "Getupback"), String());
    }
    const RollResult roll = Skills::roll(user, skill, by.derived[Derived::criticalChance]);
    if (!roll.success()) {
        if (!roll.critical()) return treatment(selfHandle, "healFail", true);
        const int32_t location = int32_t(theWorld->randomState.draw() % 9);
        applyDamage(user.selfHandle, 1, 1, location, String("normal"), Vec3());
        ActionResult hurt = treatment(selfHandle, "tookDamage", true);
        hurt.amount = location;
        return hurt;
    }

    // Limbs first: a critical success mends them all, a plain one the first.
    bool mended = false;
    ActionResult limbs = treatment(selfHandle, "healAllCripples", false);
    for (int32_t location = 0; location < injuredCount; ++location) {
        if (!injured[size_t(location)]) continue;
        injured[size_t(location)] = 0;
        mended = true;
        if (!roll.critical()) {
            limbs.reasonKey = "healLocation";
            limbs.location = location;
            break;
        }
    }
    if (mended) limbs.report(user.selfHandle);

    --status_.bandageLevel;
    status_.clampToLimits(attributes.current);
    if (roll.critical() && !mended) {
        status_.hitPoints = most;
        updateHealthThresholds();
        return treatment(selfHandle, "healFull", false);
    }
    const int32_t base = percentOf(skill, 35);
    return restoreHitPoints(base, percentOf(base, 166), by.perks[Perks::healer], false);
}

ActionResult Actor::restoreHitPoints(int32_t low, int32_t high, int32_t healerRank, bool doubled) {
    if (healerRank > 0) low = wrapAdd(low, 4 * healerRank), high = wrapAdd(high, 4 * healerRank);
    if (doubled) low = wrapAdd(low, low), high = wrapAdd(high, high);
    const int32_t amount = randomStatusChange(low, high, String("hitPoints"));
    if (status_.hitPoints >= attributes.current.derived[Derived::maxHitPoints])
        return treatment(selfHandle, "healFull", false);
    ActionResult healed = treatment(selfHandle, "heal", false);
    healed.amount = amount;
    return healed;
}

// ---------------------------------------------------------------------------
// Trigger quantities

int32_t Actor::getQuantity(const QuantityType& query, const Zone& zone) {
    const String& type = query.type;
    const String& subject = query.quantity;
    const Attributes& now = attributes.current;
    // The boolean rows test the actor's own condition before the zone.
    auto flagIn = [&](bool holds) { return holds && zone.admits(selfHandle) ? 1 : 0; };
    // The value rows answer 0 outside the zone.
    auto valueIn = [&](int32_t value) { return zone.admits(selfHandle) ? value : 0; };
    // The summed counts of live items among the handles whose tag matches.
    auto tagged = [&](const std::vector<EntityHandle>& items) {
        int64_t sum = 0;
        StringNoCase anyCase;
        for (EntityHandle h : items)
            if (Entity* item = liveHandle(h); item && item->getTagName() == subject) sum += item->quantity();
        return int32_t(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
    };

    if (type == "Kills") {
        if (zone.name == "Anywhere") return int32_t(killPositions.size());
        int32_t n = 0;
        for (const Vec3& p : killPositions) n += zone.containsPoint(p) ? 1 : 0;
        return n;
    }
    if (type == "Deaths") return isAlive() ? 0 : 1;
    if (type == "Alive") return flagIn(isAlive());
    // Interface state, which lockstep peers do not share: nothing in a game
    // of several humans.
    if (type == "Selected") return flagIn(selected != 0 && !(theWorld && theWorld->isMultiplayer()));
    if (type == "Sneaking") return flagIn(isConcealed());
    if (type == "Attribute") {
        if (!zone.admits(selfHandle)) return 0;
        if (subject == "hitPoints") {
            const int32_t most = now.derived[Derived::maxHitPoints];
            // No maximum, no share of it.
            if (most == 0) return 0;
            return truncToInt32(double(status_.hitPoints) / double(most) * 100.0);
        }
        return truncToInt32(status_.value(subject));
    }
    if (type == "Trait") return valueIn(now.traits.value(subject));
    if (type == "OptionalTrait") return valueIn(now.oTraits.value(subject));
    if (type == "Stat") return valueIn(now.stats.value(subject));
    if (type == "DerivedStat") return valueIn(now.derived.value(subject));
    if (type == "Skill") return valueIn(now.skills.value(subject));
    if (type == "Perk") return valueIn(now.perks.value(subject));
    if (type == "ItemsTagged") {
        std::vector<EntityHandle> items = contents();
        items.insert(items.end(), equipped.begin(), equipped.end());
        return tagged(items);
    }
    if (type == "ItemsTaggedEquipped") return tagged({equipped.begin(), equipped.end()});
    if (type == "Standing") return flagIn(isStanding());
    if (type == "Crouching") return flagIn(isCrouching());
    if (type == "Prone") return flagIn(isProne());
    if (type == "Running") return flagIn(running != 0 && isMovingAnimation());
    if (type == "Moving") return flagIn(isMovingAnimation());
    if (type == "Unconcious") return flagIn(unconscious != 0);
    say("Unknown quantity type %s", type.c_str());
    return 0;
}
