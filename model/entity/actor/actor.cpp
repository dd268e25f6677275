/*
 * Sets up an actor's fields, gives it a brain and an inventory in the World, and answers questions
 * about its footprint, slots, animation and links. The registry's create call leads to reset for
 * the defaults and createParts for the two companions. Companions and items are held as handles
 * rather than pointers, so the code here resolves a handle again before relying on the entity
 * behind it. The sync record and its checksum share one field routine, so the two cover the same
 * values in the same order.
 */
#include "model/entity/actor/actor.h"

#include <algorithm>
#include <bit>

#include "model/core/game_data.h"
#include "model/entity/entity_registry.h"
#include "model/world/world.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/field_checksum.h"
#include "morvane/map/map_search.h"

Actor::ClassTypeActor Actor::classType;

namespace {

bool isLive(EntityHandle h) { return Actor::liveHandle(h) != nullptr; }

// Out is a BOStream or a FieldChecksum. Index and stamp both go out, since a reused index differs
// from the old one by its stamp alone.
template <class Out>
void writeHandle(Out& out, EntityHandle h) {
    out << h.index << h.stamp;
}

// The values in one write: the bytes of writing them one by one, which a
// big-endian host does. A block is some 760 bytes, three to a record.
template <class Out, class T, size_t N>
void writeValues(Out& out, const T (&values)[N]) {
    if constexpr (std::endian::native == std::endian::little)
        out.write(values, int32_t(sizeof values));
    else
        for (T v : values) out << v;
}

template <class Out>
void writeStatsBlock(Out& out, const Attributes& a) {
    // The flag is brought to 0 or 1 first, so two peers holding different nonzero values still
    // write the same byte.
    out << uint8_t(a.temporaryEffect ? 1 : 0);
    writeValues(out, a.stats.values);
    writeValues(out, a.traits.values);
    writeValues(out, a.derived.values);
    writeValues(out, a.skills.values);
    writeValues(out, a.skills.tags);
    writeValues(out, a.oTraits.flags);
    writeValues(out, a.perks.ranks);
}

}  // namespace

Entity* Actor::liveHandle(EntityHandle h) {
    if (h.index == 0 || !theWorld) return nullptr;
    Entity* e = theWorld->entityFromHandle(h);
    // The lookup clears a stale handle and answers the null entity, which is not a null pointer.
    // Testing the index again turns that case into nullptr. Since h is a copy, the caller's handle
    // keeps its value.
    return h.index == 0 ? nullptr : e;
}

Entity* Actor::ClassTypeActor::create(bool addToWorld) {
    // Without the World the actor comes back bare, and the caller must reset it before use.
    if (addToWorld) return Actor::create();
    return new Actor();
}

Actor::Actor() { className = "Actor"; }

Actor::~Actor() = default;

Actor* Actor::create() { return createInWorld<Actor>(); }

// ---------------------------------------------------------------------------
// Life in the World

void Actor::reset() {
    Entity::reset();
    name = "Unnamed Actor";
    guiSlot = 0;

    // The box is 2 x 8 x 2 quarter units from its corner, a quarter unit
    // back from the position on x and z so the actor stands centred on it.
    centreOffset = Vec3(-0.25f, 0.0f, -0.25f);
    bounds.x1 = bounds.x0 + 2;
    bounds.y1 = bounds.y0 + 8;
    bounds.z1 = bounds.z0 + 2;
    // A reset may come before the actor is registered; the map is told of the new box only once it
    // is.
    if (isRegistered()) updateMapBounds();

    level_ = 0;
    mapFlags |= actorMapFlag;
    healthThresholds = 0;
    enableScriptEvents = 0;
    orderStartTime = 0.0f;

    itemType = "ZEM";
    wantedStance = selectedStance_ = 0;

    posture = "Stand";
    startPosture = "Stand";
    currentAction = String();
    deactivated = 0;
    deathType = String();
    makeDead = alwaysFriend = 0;
    injured.fill(0);
    nextPoisonThink = 0;
    unconscious = 0;
    unconsciousTime = 0.0f;
    sequenceHoldTime = 0.0f;

    // One zero per race of the loaded race table, so the game data must be loaded before an actor
    // is reset.
    killsPerRace.assign(gameData.raceNames.size(), 0);

    for (EntityHandle& h : equipped) h.clear();
    currentHand = 0;
    unarmedSlot1.clear();
    unarmedSlot2.clear();
    inventory.clear();
    vehicle.clear();
    skillTarget.clear();
    pendingItem.clear();
    pendingCount = -1;
    blockedCount = 0;
    blockedWaits = 0;
    routeRadius = 0.0f;
    running = 1;

    path.reset();
    // The action was emptied above, so there is no movement sequence to end and this just zeroes
    // the blockage counters.
    stopMoving(false);

    controllerPoint = Vec3();
    timeSinceRun = -10;
    waypointIndex_ = -1;
    attackDirection = Vec3();
    foundTrapItem.clear();
    // Zero lies in the past for the game clock, so the first think checks the companions at once
    // and then sets the next check 10000 ms ahead.
    nextCheck = 0;
    loner = leader = team = vatSkin = 0;
    turretArmed = canBarter_ = canGamble_ = 0;

    speechNodeName = "None";
    chatNodeName = "None";
    characterKey = String();
}

void Actor::createParts() {
    if (!theWorld) return;
    Entity* made = entityRegistry().create(String("BaseAI"), true);
    attached = made ? made->selfHandle : EntityHandle();
    Entity* mind = brain();
    // brain() may answer the null entity for a stale link, clearing attached as it does so; the
    // index test keeps the back link from being set on that shared entity.
    if (mind && attached.index != 0) mind->setLinkedHandle(selfHandle);

    made = entityRegistry().create(String("Inventory"), true);
    inventory = made ? made->selfHandle : EntityHandle();

    // Both draws are made whatever the companions did: peers agree.
    const uint32_t r = theWorld->randomState.draw();
    // In seconds: the factor is about 1/32768, so a draw of 16384 adds 0.5 and the first think
    // comes 1.5 s from now.
    nextEngineThink = theWorld->tickTime + 1.0f + float(r) * 0.000030518f;
    const uint32_t r2 = theWorld->randomState.draw();
    // In milliseconds: the same draw of 16384 gives about 500 + 2000, an alarm 2.5 s from now.
    nextGameThink = theWorld->gameMs + uint64_t(float(r2) * 0.030518f + 2000.0f);
}

void Actor::destroy() {
    if (deleted) return;
    // The path goes without ending the sequence, as onSequenceEnd would act on an actor about to
    // be destroyed.
    stopMoving(false);
    Entity::destroy();
}

void Actor::clearItems() {
    Entity* holder = inventoryEntity();
    // The lookup must come before the index test, because it is what clears a stale inventory
    // handle.
    if (holder && inventory.index != 0) holder->clearItems();
}

void Actor::collectHandles(std::vector<EntityHandle>& out) {
    Entity::collectHandles(out);
    const auto add = [&out](EntityHandle h) {
        if (isLive(h)) out.push_back(h);
    };
    add(attached);
    add(inventory);
    for (int32_t slot = 0; slot < slotCount; ++slot) {
        add(equipped[size_t(slot)]);
        add(overrideItems[size_t(slot)]);
    }
    add(unarmedSlot1);
    add(unarmedSlot2);
    for (EntityHandle h : effects) add(h);
    // The sneak is the actor's own: it goes with it, or it would outlive
    // it until its next test and, at a teardown, be reported as a leak.
    add(sneakLink);
}

// Any one of the three makes a corpse: a body placed with makeDead counts as dead even with hit
// points left.
bool Actor::isAlive() { return status_.hitPoints > 0 && makeDead == 0 && posture != "Death"; }

bool Actor::isControlled() {
    Entity* mind = brain();
    return mind && isLive(mind->controller());
}

bool Actor::isInUse() { return Entity::isInUse() || deactivated != 0; }

void Actor::reactivate() {
    updateMapBounds();
    deactivated = 0;
}

void Actor::deactivate() {
    if (isRegistered() && theWorld) {
        theWorld->map.invalidateEntity(this);
        theWorld->map.removeEntity(this);
    }
    // Set even for an actor that was not registered, so isOnMap answers false either way.
    deactivated = 1;
}

void Actor::addActiveEffect(EntityHandle h) {
    if (isLive(h)) effects.push_back(h);
}

void Actor::removeActiveEffect(EntityHandle h) { std::erase(effects, h); }

bool Actor::mayActNow() {
    if (!theWorld || theWorld->realTime) return true;
    return theWorld->currentTurnEntity() == selfHandle;
}

// Builds the box in quarter units, centred on the point in x and z. With a width of 2 and at.x =
// 10, x0 is 4 x (10 - 0.25) = 39 and x1 is 41, either side of 40.
bool Actor::fitsAt(const Vec3& at, int32_t height, bool needSupport) {
    if (!theWorld) return false;
    const int32_t width = bounds.x1 - bounds.x0;
    const int32_t depth = bounds.z1 - bounds.z0;
    const auto touches = [&](float y) {
        MapBox box;
        box.x0 = int32_t(4.0f * (at.x - float(width) / 8.0f));
        box.y0 = int32_t(4.0f * y);
        box.z0 = int32_t(4.0f * (at.z - float(depth) / 8.0f));
        box.x1 = box.x0 + width;
        box.y1 = box.y0 + height;
        box.z1 = box.z0 + depth;
        return touchesOthers(box);
    };
    if (touches(at.y)) return false;
    if (!needSupport) return true;
    // The whole box moves down one quarter unit. It was free where it stood, so a touch now comes
    // from the layer just under the feet.
    return touches(at.y - 0.25f);
}

bool Actor::canStandAt(const Vec3& at, int32_t needSupport) { return fitsAt(at, standHeight, needSupport != 0); }

bool Actor::canCrouchAt(const Vec3& at, bool needSupport) {
    if (!canCrouch) return false;
    // Rounded to the nearest quarter unit: a standing height of 9 gives 5.
    return fitsAt(at, int32_t(float(standHeight) * 0.5555556f + 0.5f), needSupport);
}

bool Actor::canLieAt(const Vec3& at, bool needSupport) {
    if (!canCrouch) return false;
    // Here a standing height of 9 gives 2. Lying down depends on canCrouch as well, so a sprite
    // set without a crouch refuses both.
    return fitsAt(at, int32_t(float(standHeight) * 0.2222222f + 0.5f), needSupport);
}

void Actor::stopMoving(bool endSequence) {
    blockedCount = 0;
    blockedWaits = 0;
    path.reset();
    // The path is already gone when onSequenceEnd runs. When endSequence is false, a movement
    // animation may play on until think finds no path and ends it.
    if (endSequence && isMovingAnimation()) onSequenceEnd();
}

Entity* Actor::brain() {
    if (!theWorld) return nullptr;
    Entity* e = theWorld->entityFromHandle(attached);
    // A link back to the actor itself (a damaged file) would forward forever.
    return e == this ? nullptr : e;
}

Entity* Actor::inventoryEntity() {
    if (!theWorld) return nullptr;
    Entity* e = theWorld->entityFromHandle(inventory);
    return e == this ? nullptr : e;
}

void Actor::listDemeanours(std::vector<DemeanourLevel>& out) {
    if (Entity* mind = brain()) mind->listDemeanours(out);
}

String Actor::aiNature() {
    Entity* mind = brain();
    return mind ? mind->aiNature() : String();
}

String Actor::profileState() {
    Entity* mind = brain();
    return mind ? mind->profileState() : String();
}

bool Actor::isSleeping() {
    Entity* mind = brain();
    return mind && mind->isSleeping();
}

// ---------------------------------------------------------------------------
// Slots

EntityHandle Actor::itemInSlot(int32_t slot) {
    // Slot 3 would address the first override handle after Armour.
    if (slot < 0 || slot > Armour) return EntityHandle();
    // The armour handle is returned as stored, live or not, so callers must resolve it; a hand's
    // stale handle gives way to the unarmed weapon.
    if (slot == Armour) return equipped[Armour];
    const EntityHandle h = equipped[size_t(slot)];
    if (isLive(h)) return h;
    return slot == Hand1 ? unarmedSlot1 : unarmedSlot2;
}

// ---------------------------------------------------------------------------
// Animation and posture queries

bool Actor::isIdleAnimation() {
    // An empty action counts as idle, which is the state reset leaves.
    return currentAction.isEmpty() || currentAction == "Fidget" || currentAction == "Armed" ||
           currentAction == "Breathe";
}

bool Actor::isMovingAnimation() {
    // "Climb" is missing here but present in isClimbing, so stopMoving does not end it as a
    // movement.
    return currentAction == "Walk" || currentAction == "Run" || currentAction == "Climbup" ||
           currentAction == "Climbdown";
}

bool Actor::isClimbing() {
    return currentAction == "Climbup" || currentAction == "Climbdown" || currentAction == "Climb";
}

bool Actor::isNormalAnimation() { return isIdleAnimation() || currentAction == "Walk" || currentAction == "Run"; }

bool Actor::isConcealed() { return isLive(sneakLink); }

// ---------------------------------------------------------------------------
// Small accessors

std::vector<EntityHandle> Actor::contents() {
    Entity* holder = inventoryEntity();
    return holder ? holder->contents() : std::vector<EntityHandle>();
}

EntityHandle Actor::inventoryHandle() {
    // Called for its side effect: a stale handle is cleared before it is handed out.
    inventoryEntity();
    return inventory;
}

void Actor::onSpeech() {
    if (theWorld) theWorld->speechFor(selfHandle);
}

template <class Out>
void Actor::syncFields(Out& out) {
    // The order of the writes is the record's layout, so changing it changes both the record and
    // the checksum. The derived base block is not part of it.
    writeStatsBlock(out, attributes.base);
    writeStatsBlock(out, attributes.modifiers);
    writeStatsBlock(out, attributes.current);
    out << status_.hitPoints << status_.bandageLevel << status_.actionPoints << status_.radPoints
        << status_.radLevel << status_.poisonPoints << status_.poisonLevel;
    for (EntityHandle h : equipped) writeHandle(out, h);
    out << currentHand;
    writeHandle(out, attached);
    writeHandle(out, inventory);
    out.write(injured.data(), int32_t(injured.size()));
}

bool Actor::writeSyncState(BOStream& out) {
    if (!Entity::writeSyncState(out)) return false;
    syncFields(out);
    // The single writes are not checked; a failure in any of them shows in the stream's state
    // here.
    return !out.fail();
}

bool Actor::sumSyncState(FieldChecksum& out) {
    Entity::sumSyncState(out);
    syncFields(out);
    return true;
}
