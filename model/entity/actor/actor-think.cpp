// The actor's think, its nearby-companion check and the order queue's move
// and posture orders.
//
// The think runs on the World's think schedule, every frame delay of the
// sprite sequence or sooner when movement asks for it. Its ten steps keep a
// fixed order (turn end, order clearing, displayed stance, animation, run
// clock, path search, path following, walk end, companions, delayed order)
// because later steps read what earlier ones changed.
#include <algorithm>

#include "model/core/action_result.h"
#include "model/core/tables.h"
#include "model/entity/actor/actor.h"
#include "model/world/world.h"
#include "morvane/map/map_search.h"

void Actor::think() {
    if (!theWorld) return;
    World& world = *theWorld;
    Entity* mind = brain();
    const bool hasBrain = mind && mind->isAI();

    // Lying down the actor needs points to get up: one woken from
    // unconsciousness on its turn has none, and would hold the turn for ever.
    const bool lying = currentAction == "Fallenback" || currentAction == "Fallenforward";
    if (!world.realTime && actionPoints() < 1.0f && !hasBrain && world.currentTurnEntity() == selfHandle &&
        (isIdleAnimation() || currentAction == "Climb" || lying))
        world.nextTurn();

    if (!mayActNow()) clearOrders(false);

    if (!world.realTime && world.currentTurnEntity() != selfHandle) {
        if (posture == "Stand") wantedStance = selectedStance_ = 0;
        else if (posture == "Prone") wantedStance = selectedStance_ = 2;
        else if (posture == "Crouch") wantedStance = selectedStance_ = 1;
    }

    if (sequenceHoldTime > world.tickTime) nextEngineThink = world.tickTime + float(sequenceDelay) * 0.001f;
    else stepSequence();

    if (currentAction == "Run") timeSinceRun = int64_t(world.gameMs);

    if (path && !path->isDone()) {
        path->search();
        if (path->isDone()) {
            if (path->expandedTotal > 1500 && hasBrain) {
                Entity* group = liveHandle(mind->controller());
                const String tag = group ? group->moveTargetTag() : String();
                say("used %d nodes. Waypoints: %s, Headed to Node: %d", path->expandedTotal, tag.c_str(),
                    waypointIndex_);
            }
            beginFollowing();
        }
    }
    if (path && path->isDone()) updateMovement();
    if (!path && isMovingAnimation()) onSequenceEnd();

    if (int64_t(world.gameMs) >= nextCheck) {
        nextCheck = int64_t(world.gameMs) + 10000;
        updateCompanions();
    }

    if (orderStartTime > 0.0f && orderStartTime < world.tickTime) {
        orderStartTime = 0.0f;
        if (!orders.empty()) startHeadOrder();
    }
}

void Actor::updateCompanions() {
    if (!theWorld) return;
    constexpr float radius = 10.0f;
    SphereSearch search;
    search.centre = position;
    search.radius = radius;
    search.box = MapBox{int32_t((position.x - radius) * 4.0f), int32_t((position.y - radius) * 4.0f),
                        int32_t((position.z - radius) * 4.0f), int32_t((position.x + radius) * 4.0f),
                        int32_t((position.y + radius) * 4.0f), int32_t((position.z + radius) * 4.0f)};
    search.begin();
    theWorld->map.search(search);

    bool companion = false, leaderNear = false, troubling = false;
    for (MapObjectCore* hit : search.hits) {
        if (hit->isTileObject()) continue;
        auto* other = static_cast<Entity*>(static_cast<MapEntity*>(hit));
        if (other == this || other->deleted || other->playerIndex != playerIndex || !other->isAlive()) continue;
        companion = true;
        const Attributes& theirs = other->currentAttributes();
        if (theirs.perks[Perks::leader] != 0) leaderNear = true;
        if (theirs.oTraits[OTraits::vatSkin] != 0) troubling = true;
    }

    // Each delta is switched by its flag, so it is added and taken away once.
    const auto toggle = [this](uint8_t& flag, bool want, const Attributes& delta) {
        if (want && !flag) {
            applyDelta(delta);
            flag = 1;
        } else if (!want && flag) {
            revertDelta(delta);
            flag = 0;
        }
    };
    const Attributes& mine = attributes.current;
    if (mine.perks[Perks::loner] != 0) toggle(loner, !companion, Tables::lonerBonus());
    if (mine.perks[Perks::teamPlayer] != 0) toggle(team, companion, Tables::teamPlayerBonus());
    toggle(vatSkin, troubling, Tables::companionPenalty());
    toggle(leader, leaderNear, Tables::leaderBonus());
}

void Actor::clearOrders(bool reset) {
    orders.clear();
    if (!reset) return;
    useTarget.clear();
    useItem.clear();
    skillTarget.clear();
    pendingItem.clear();
    pendingCount = -1;
}

void Actor::enqueuePosture(const CommandRecord& record) {
    if (!isAlive() || unconscious != 0 || isClimbing()) return;
    orders.push_back(Order{record, 0.0f});
}

void Actor::orderPosture(uint16_t type, bool start) {
    CommandRecord record;
    record.type = type;
    record.actor = selfHandle;
    if (!start) {
        enqueuePosture(record);
        return;
    }
    // Started at once: it goes ahead of whatever else waits.
    const size_t before = orders.size();
    enqueuePosture(record);
    if (orders.size() == before) return;
    std::rotate(orders.begin(), orders.end() - 1, orders.end());
    startHeadOrder();
}

void Actor::enqueueMove(const CommandRecord& record, float stopDistance) {
    if (!isAlive() || unconscious != 0) return;
    const bool run = record.flag(0);
    const bool realTime = !theWorld || theWorld->realTime;
    if (!isClimbing() && realTime) {
        if ((run || selectedStance_ == 0) && !isStanding()) orderPosture(CommandRecord::Stand, false);
        else if (selectedStance_ == 1 && !isCrouching()) orderPosture(CommandRecord::Crouch, false);
        else if (selectedStance_ == 2 && !isProne()) orderPosture(CommandRecord::Prone, false);
    }
    orders.push_back(Order{record, stopDistance});
    if (realTime && selectedStance_ != 0 && run)
        orderPosture(selectedStance_ == 2 ? CommandRecord::Prone : CommandRecord::Crouch, false);
}

void Actor::faceEntity(EntityHandle target) {
    Entity* other = liveHandle(target);
    if (!other || other->position == position) return;
    orientation.lookAt((other->position - position).normalized());
    updateRotation();
}
