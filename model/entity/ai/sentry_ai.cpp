#include "model/entity/ai/sentry_ai.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/core/combat.h"
#include "model/core/tables.h"
#include "model/entity/ai/base_ai.h"
#include "model/entity/ai/base_ai_util.h"
#include "model/world/world-file.h"
#include "model/world/world-players.h"
#include "model/world/world-search.h"
#include "model/world/world.h"
#include "morvane/time/profile.h"

SentryAI::ClassTypeSentryAI SentryAI::classType;

namespace {

// The entity of a copy of the handle: the caller's handle is never cleared.
Entity* resolve(EntityHandle h) { return theWorld->entityFromHandle(h); }
bool alive(EntityHandle h) { return resolve(h)->isAlive(); }

float now() { return theWorld ? theWorld->tickTime : 0.0f; }

// The scheduler reads a think time of 0 as "none": at tick time 0 (the
// first tick) a think due "now" comes at the next tick instead.
float dueAt(float t) { return t > 0.0f ? t : std::numeric_limits<float>::min(); }

// A file's number that is not finite takes the field's default.
float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

bool validMode(int32_t m) { return m >= SentryAI::Off && m <= SentryAI::Aggressive; }

// The reach of the member's active item.
float weaponRange(Entity& member) {
    EntityHandle hand = member.activeWeapon();
    return resolve(hand)->attackRange(member.selfHandle);
}

}  // namespace

Entity* SentryAI::ClassTypeSentryAI::create(bool addToWorld) {
    if (addToWorld) return SentryAI::create();
    return new SentryAI();
}

SentryAI::SentryAI() { className = "SentryAI"; }

SentryAI* SentryAI::create() { return createInWorld<SentryAI>(); }

Entity* SentryAI::member() { return resolve(attached); }

void SentryAI::reset() {
    Entity::reset();
    repathTime = scanTime = 0.0f;
    mode = Off;
    nextEngineThink = now() + thinkDelay;
    clearSentryTarget();
    accuracy = defaultAccuracy;
    attackers.clear();
    // Squad members made together start their thinks spread over a second.
    if (theWorld) nextEngineThink = dueAt(now() + theWorld->randomState.uniform(0.0f, 1.0f));
}

void SentryAI::stream(EntityStream& s) {
    const bool changes = s.mode == EntityStream::Read || s.mode == EntityStream::Exchange;
    // Declared on copies: saving and describing never change the sentry.
    String shown = displayName, internal = name, type = itemType, path = entPath, where = location;
    EntityHandle link = attached, current = target, ordered = userTarget;
    float next = nextEngineThink, repath = repathTime, scan = scanTime;
    int32_t modeValue = mode, accuracyValue = accuracy;

    s.beginGroup("Name");
    s.fieldText("Display Name", &shown, String("Object"), ClassField);
    s.fieldText("Internal Name", &internal, String("No Name"), 0);
    s.fieldText("Item Type", &type, String("None"), 0);
    s.fieldText("EntPath", &path, String(), 0);
    s.fieldEntityLink("Attached", &link, false);
    // A record without a think time thinks at the next tick.
    s.field("NextGameThink", &next, thinkDelay, KindFloat, 0);
    s.field("repathTime", &repath, repathDelay, KindFloat, 0);
    s.field("scanTime", &scan, scanDelay, KindFloat, 0);
    s.field("mode", &modeValue, Off, KindInt, 0);
    s.field("accuracy", &accuracyValue, defaultAccuracy, KindInt, 0);
    s.fieldText("location", &where, String(), 0);
    s.fieldEntityLink("currentTarget", &current, false);
    s.fieldEntityLink("userTarget", &ordered, false);
    // A saved game keeps who hurt the member: the next scans weigh them.
    const bool saved = worldSavedGame && (s.mode == EntityStream::Read || s.mode == EntityStream::Write);
    std::vector<EntityHandle> hurt = s.mode == EntityStream::Write ? attackers : std::vector<EntityHandle>();
    if (saved) s.fieldHandleList("Attackers", &hurt, {}, 0);
    if (!changes) return;
    if (saved) attackers = std::move(hurt);

    displayName = shown;
    name = internal;
    itemType = type;
    entPath = path;
    attached = link;
    // In a saved game 0 is a sentry that thinks no more (its member died):
    // it stays asleep instead of waking at the next tick.
    nextEngineThink = saved && next == 0.0f ? 0.0f : dueAt(finiteOr(next, thinkDelay));
    repathTime = finiteOr(repath, repathDelay);
    scanTime = finiteOr(scan, scanDelay);
    mode = validMode(modeValue) ? modeValue : Off;
    accuracy = accuracyValue;
    location = where;
    target = current;
    userTarget = ordered;
}

void SentryAI::setSentryMode(int32_t value) {
    if (validMode(value)) mode = value;
}

void SentryAI::clearSentryTarget() {
    location = "None";
    target = EntityHandle();
    userTarget = EntityHandle();
}

void SentryAI::setSentryTarget(EntityHandle ordered, const String& where) {
    clearSentryTarget();
    userTarget = ordered;
    location = where;
    nextEngineThink = dueAt(now());
}

void SentryAI::onSentryDamage(EntityHandle attacker) {
    if (!theWorld) return;
    clearSentryTarget();
    nextEngineThink = dueAt(now());
    Entity* a = member();
    const float range = weaponRange(*a);
    const float reach = std::max(range * range, 1600.0f);
    if (!alive(attacker)) return;
    for (size_t i = 0; i < attackers.size();) {
        Entity* e = resolve(attackers[i]);
        const float gap = edgeDistance(*e, *a);
        if (!e->isAlive() || gap * gap > reach) {
            attackers.erase(attackers.begin() + std::ptrdiff_t(i));
            continue;
        }
        if (attackers[i] == attacker) return;
        ++i;
    }
    attackers.push_back(attacker);
}

bool SentryAI::endangersFriends(EntityHandle victim) {
    Entity* a = member();
    Entity* weapon = resolve(a->activeWeapon());
    Entity* t = resolve(victim);
    if (!weapon->isWeapon() || !t->isAlive()) return false;
    const Vec3 aim = t->position;
    // The member's own side, whatever the teams' table says, and its allies.
    const auto friendly = [a](Entity& e) {
        return &e == a || e.playerIndex == a->playerIndex || a->relationTo(e.selfHandle) > 0;
    };
    const float blast = weapon->blastRadius();
    if (blast > 0.0f) {
        // A mate who steps in while the arm swings is still caught.
        const float reach = blast + blastMargin;
        const Player* squad = theWorld->player(a->playerIndex);
        if (squad)
            for (EntityHandle m : squad->members) {
                Entity* e = resolve(m);
                if (!e->isAlive() || e == t) continue;
                const Vec3 d = e->position - aim;
                if (d.dot(d) <= reach * reach) return true;
            }
        const SphereSearch around = findEntitiesInRadius(*a, *weapon, aim, String("Radius"));
        for (MapObjectCore* hit : around.hits) {
            Entity& e = static_cast<Entity&>(static_cast<MapEntity&>(*hit));
            if (&e != t && e.isAlive() && friendly(e)) return true;
        }
        return false;
    }
    const String spread = weapon->currentMode().spread;
    if (!(spread == "Burst" || spread == "Spray" || spread == "Cone")) return false;
    // The entities the combat rules would share the rounds among.
    const SphereSearch line = findEntitiesInRadius(*a, *weapon, aim, spread);
    for (MapObjectCore* hit : line.hits) {
        Entity& e = static_cast<Entity&>(static_cast<MapEntity&>(*hit));
        if (&e == t || &e == a || !e.isAlive() || !friendly(e)) continue;
        AttackCheck risk;
        if (spread == "Spray")
            risk = Combat::sprayHitChance(*a, aim, e, *weapon);
        else if (spread == "Burst")
            risk = Combat::strayHitChance(*a, aim, e, *weapon);
        else
            risk = Combat::chanceToHit(*a, e, aim, *weapon, String());
        if (risk.failureBits == 0 && risk.chance > 0) return true;
    }
    return false;
}

bool SentryAI::sparedForFriends(EntityHandle victim) {
    // A burst can go to single shots; a blast cannot be made smaller.
    return resolve(member()->activeWeapon())->blastRadius() > 0.0f && endangersFriends(victim);
}

bool SentryAI::scan() {
    target = EntityHandle();
    Entity* a = member();
    if (mode == Aggressive && alive(userTarget) && a->canSee(userTarget)) {
        target = userTarget;
        return true;
    }
    if (mode == Defensive) {
        EntityHandle chosen;
        float best = 0.0f;
        for (EntityHandle h : attackers) {
            Entity* e = resolve(h);
            if (!e->isAlive() || !a->canSee(h) || sparedForFriends(h)) continue;
            const float gap = edgeDistance(*e, *a);
            if (chosen.isNull() || gap * gap < best) {
                chosen = h;
                best = gap * gap;
            }
        }
        if (alive(chosen)) {
            target = chosen;
            return true;
        }
    }
    // Living enemies only: a corpse nearer than the living would hold the
    // sentry's fire for good.
    NearestActorSearch search(a->selfHandle, a->position, scanRadius, true, NearestActorSearch::Hostile);
    float best = 0.0f;
    for (EntityHandle h : search.found) {
        Entity* e = resolve(h);
        if (!e->isActor() || !a->canSee(h)) continue;
        // In aggressive mode the member picks another: one it can fire at
        // without hitting a friend.
        if (mode == Aggressive && sparedForFriends(h)) continue;
        const Vec3 d = e->position - a->position;
        const float d2 = d.dot(d);
        if (target.isNull() || d2 < best) {
            target = h;
            best = d2;
        }
    }
    if (!alive(target)) return false;
    if (mode == Defensive) {
        // Not fired at until it attacks: the player is shown who saw it.
        if (theWorld->handler) theWorld->handler->memberChanged(theWorld->player(a->playerIndex), EntityHandle(),
                                                                a->selfHandle);
        target = EntityHandle();
    }
    return true;
}

bool SentryAI::weaponReady() {
    Entity* a = member();
    if (a->canUseItem(a->activeWeapon()).flags != 0) return false;
    const AttackCheck check = Combat::hitChance(*a, *resolve(target));
    if (check.failureBits == 0) return true;
    if (check.failureBits & AttackCheck::badSequence) return false;
    if (check.failureBits & AttackCheck::noAmmunition) return (a->reload().flags & 0x10) == 0;
    return true;
}

bool SentryAI::prepareWeapon() {
    Entity* a = member();
    if (!weaponReady()) {
        userTarget = EntityHandle();
        a->swapHands();
        if (!weaponReady()) {
            a->swapHands();
            return false;
        }
    }
    EntityHandle hand = a->activeWeapon();
    if (!resolve(hand)->isTargeted())
        location = String();
    else if (location.empty())
        location = "Torso";
    return true;
}

void SentryAI::think() {
    static Profile section("Sentry");
    ProfileScope timed(section);
    if (!theWorld) return;
    Entity* a = member();
    if (!a->isAlive()) return;
    const float t = now();
    nextEngineThink = t + thinkDelay;
    if (mode == Off || !a->isRegistered() || !a->mayActNow() || !theWorld->realTime || !a->canAct() ||
        a->hasPath() || a->isMovingAnimation())
        return;
    if (scanTime < t) {
        scanTime = t + scanDelay;
        if (!scan()) return;
    }
    if (!alive(target) || !prepareWeapon()) return;
    Entity* weapon = resolve(a->activeWeapon());
    if (!weapon->isWeapon()) return;

    Entity* victim = resolve(target);
    const bool ordered = target == userTarget;
    // What the member chose itself never strikes a friend: a burst goes to
    // single shots; a blast waits, facing the target, while the target or
    // the mate may move and a scan may find another.
    if (!ordered && endangersFriends(target) &&
        (weapon->blastRadius() > 0.0f || !weapon->selectSingleMode() || endangersFriends(target))) {
        if (!(victim->position == a->position)) {
            a->orientation.lookAt((victim->position - a->position).normalized());
            a->updateRotation();
        }
        return;
    }
    const AttackCheck check = Combat::hitChance(*a, *victim);
    int32_t chance = check.chance;
    uint16_t refusal = check.failureBits;
    if (!(refusal & AttackCheck::outOfRange)) {
        if (!alive(userTarget) && chance < accuracy) return;
    } else if (!ordered) {
        return;
    }
    const float range = weapon->attackRange(a->selfHandle);
    if (range < 3.0f) refusal &= uint16_t(~AttackCheck::outOfRange);
    nextEngineThink = t + aimDelay;

    if (ordered) {
        chance = 100;
        if (range < 5.0f && range < edgeDistance(*a, *victim)) {
            if (repathTime < t) {
                a->moveTo(victim->position, a->isRunning(), range, 1.0f, 0);
                repathTime = t + repathDelay;
            }
            return;
        }
    }
    if (refusal == 0 && accuracy <= chance) {
        a->aimAt(target, Tables::bodyLocationIndex(location));
    } else if (!(victim->position == a->position)) {
        a->orientation.lookAt((victim->position - a->position).normalized());
        a->updateRotation();
    }
}
