/*
 * Runs a trap from laying to blast. use, onEquip, setTimer and setCounter lead to arm, which sets
 * activated, the flag that think and explode require. Pressure and proximity mines then watch
 * their surroundings in think, a timer waits in onAlarm, and an item trap is tested through
 * triggerOnUse. These paths meet in explode, which damages what it reaches, disarms the trap, sets
 * off neighbouring traps and destroys the trap unless it is reusable. Skill checks go through
 * rollFor, and entities are held by handle and looked up again before use.
 */
#include "model/entity/usable/trap.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/core/action_result.h"
#include "model/core/attributes.h"
#include "model/core/combat.h"
#include "model/core/messages.h"
#include "model/core/tables.h"
#include "model/entity/entity_registry.h"
#include "model/entity/estream.h"
#include "model/entity/usable/unusable.h"
#include "model/world/world-file.h"
#include "model/world/world-search.h"
#include "model/world/world.h"
#include "morvane/map/map_search.h"
#include "morvane/map/map_units.h"

Trap::ClassTypeTrap Trap::classType;

namespace {

// World units per map cell. Box bounds are counted in cells and positions in world units, so
// bounds are multiplied by this and positions by 4 to bring them together.
constexpr float quarter = 1.0f / 4.0f;

// The modes in which a field call may have changed the variable given to it, so that temporaries
// have to be copied back into the trap.
bool changes(const EntityStream& s) { return s.mode == EntityStream::Read || s.mode == EntityStream::Exchange; }

// Live entity of the handle, or null for a null or stale one.
Entity* live(EntityHandle h) {
    if (h.index == 0 || !theWorld) return nullptr;
    Entity* e = theWorld->entityFromHandle(h);
    // The index is tested again because the lookup can clear it for a stale handle. h is a copy,
    // so the caller's handle keeps its value.
    return h.index == 0 ? nullptr : e;
}

// The entity of the handle, the World's null entity for a null or stale one.
Entity& resolved(EntityHandle h) { return *theWorld->entityFromHandle(h); }

// Needs theWorld, as resolved does. A stale user rolls as the World's null entity.
RollResult rollFor(EntityHandle user, int64_t chance) { return Skills::roll(resolved(user), chance, 0); }

const Attributes& attributesOf(EntityHandle h) { return resolved(h).currentAttributes(); }
bool hasPerk(EntityHandle h, int32_t perk) { return attributesOf(h).perks[perk] != 0; }

// The handles of the entities whose boxes meet the sphere, in the map's
// order; items and markers included.
std::vector<EntityHandle> sphereSearch(const Vec3& p, float r) {
    SphereSearch search;
    search.centre = p;
    search.radius = r;
    search.includeKindA = 1;
    // The box is in cells and ends one past the last: for x = 10 and r = 1.5, low is 34 and high
    // is 46 + 1 = 47. The addition is done in 64 bits and clamped, so a huge radius cannot wrap
    // round.
    const auto low = [r](float v) { return truncToInt32((double(v) - r) * 4.0); };
    const auto high = [r](float v) { return clampToInt32(int64_t(truncToInt32((double(v) + r) * 4.0)) + 1); };
    search.box = MapBox{low(p.x), low(p.y), low(p.z), high(p.x), high(p.y), high(p.z)};
    search.begin();
    theWorld->map.search(search);
    std::vector<EntityHandle> out;
    for (MapObjectCore* hit : search.hits) {
        // Tile objects are not entities, so the casts below would be wrong for them.
        if (hit->isTileObject()) continue;
        // Handles are returned instead of pointers, so a caller can tell when an earlier hit's
        // handling has removed a later one.
        out.push_back(static_cast<Entity&>(static_cast<MapEntity&>(*hit)).selfHandle);
    }
    return out;
}

// Whether something solid lies between the blast cell and the victim's cell
// at 95 % of its height; the victim itself never blocks.
bool blastBlocked(const Vec3& blast, Entity& victim) {
    const int32_t ax = truncToInt32(double(blast.x) * 4.0), ay = truncToInt32(double(blast.y) * 4.0),
                  az = truncToInt32(double(blast.z) * 4.0);
    // A box 8 cells high standing at y = 0 is aimed at 8 * 0.25 * 0.95 = 1.9, which is cell 7.
    const float aimY = victim.position.y + float(int64_t(victim.bounds.y1) - victim.bounds.y0) * 0.25f * 0.95f;
    const int32_t bx = truncToInt32(double(victim.position.x) * 4.0), by = truncToInt32(double(aimY) * 4.0),
                  bz = truncToInt32(double(victim.position.z) * 4.0);
    BlockSearch search;
    // Stamping the victim with this search's number makes it count as already visited. It has to
    // be done after begin, which gives the number, and before the search runs.
    victim.visitStamp = search.begin();
    search.boxMode = 0;
    // One past the larger end, so a segment that stays in one cell on an axis still has a box one
    // cell thick there.
    const auto end = [](int32_t a, int32_t b) { return clampToInt32(int64_t(std::max(a, b)) + 1); };
    search.box = MapBox{std::min(ax, bx), std::min(ay, by), std::min(az, bz), end(ax, bx), end(ay, by), end(az, bz)};
    search.segment = Line{ax, ay, az, bx, by, bz};
    theWorld->map.search(search);
    return search.found != 0;
}

// A radius from data: not a number reads as the fallback, below 0 as 0.
float saneRadius(float r, float fallback) {
    // Infinity takes the fallback as well; -2 becomes 0.
    if (!std::isfinite(r)) return fallback;
    return r < 0.0f ? 0.0f : r;
}

}  // namespace

Entity* Trap::ClassTypeTrap::create(bool addToWorld) {
    if (addToWorld) return Trap::create();
    return new Trap();
}

Trap::Trap() { className = "Trap"; }

Trap* Trap::create() { return createInWorld<Trap>(); }

void Trap::stream(EntityStream& s) {
    const bool editor = s.mode == EntityStream::Describe || s.mode == EntityStream::Exchange;
    std::vector<String> kinds, bases, specials, variants;
    if (editor) {
        kinds = {String("Pressure Mine"), String("Proximity Mine"), String("Timer Mine"),
                 String("Trigger Mine"),  String("Item Trap"),      String("Deadboy")};
        bases = {String("normal"), String("energy"), String("fire"), String("gas"), String("explode")};
        specials = {String("normal"), String("knockover"), String("poison"), String("radiation")};
        Tables::ammoTypeNames(variants);
    }
    s.beginClassGroup("Trap");
    s.beginGroup("Trap Type");
    s.fieldChoice("Trap Type", &itemType, String("Pressure Mine"), kinds, 18 * int32_t(kinds.size()), ClassField);
    // Version-1 images were written before the two links existed.
    if (!EntityRegistry::readingVersion1) {
        s.fieldEntityLink("Owner", &owner, false);
        s.fieldEntityLink("Holder", &holder, false);
    }
    // The flags are bytes and the field calls take bools, so they go through temporaries that are
    // copied back further down when the mode changes the trap.
    bool on = activated != 0, concealed = hidden != 0, again = reusable != 0;
    s.field("Activated", &on, false, KindBool, InstanceField | ClassField);
    s.field("Hidden", &concealed, false, KindBool, InstanceField | ClassField);
    float delay = 0.0f;
    s.field("Detonation Delay", &delay, 0.0f, KindFloat, ClassField);
    // 64 bits as two keys, the low word under the plain name.
    int32_t timeLo = int32_t(uint32_t(uint64_t(detonationTime))), timeHi = int32_t(uint32_t(uint64_t(detonationTime) >> 32));
    s.field("Detonation Time", &timeLo, 0, KindInt, 0);
    s.field("Detonation Time Hi", &timeHi, 0, KindInt, 0);
    // Both halves pass through uint32_t, so a low word with its top bit set does not spread its
    // sign over the high one. 5000000000 is kept as 705032704 and 1, and -1 as two words of -1.
    if (changes(s)) detonationTime = int64_t(uint64_t(uint32_t(timeHi)) << 32 | uint32_t(timeLo));
    s.field("Reusable", &again, false, KindBool, ClassField);
    s.field("Skill Roll", &skillRoll, 0, KindInt, 0);
    s.field("Difficulty", &difficulty, 0, KindInt, ClassField);
    float freq = frequencyValue, range = proximityRange;
    s.field("Frequency", &freq, 0.0f, KindFloat, InstanceField | ClassField);
    s.field("Proximity Range", &range, 0.0f, KindFloat, ClassField);
    s.beginGroup("Trap Damage");
    float r = radius;
    s.field("Damage Radius", &r, 0.5f, KindFloat, ClassField);
    s.field("Critical Chance", &criticalChance, 0, KindInt, ClassField);
    s.field("Min Damage", &minDamage, 0, KindInt, ClassField);
    s.field("Max Damage", &maxDamage, 0, KindInt, ClassField);
    s.fieldString("Impact FX", &impactFx, String(), KindSprite, {}, 0, ClassField);
    s.fieldChoice("Damage Base Type", &baseDamage, String("normal"), bases, 90, ClassField);
    s.fieldChoice("Damage Special Type", &specialDamage, String("normal"), specials, 72, ClassField);
    s.fieldChoice("Ammo Variant", &variant, String("None"), variants, 18 * int32_t(variants.size()) + 5,
                  ClassField);
    // A saved game keeps when the last discovery roll was made, so that the
    // next one comes at the same tick.
    float discovered = lastDiscovery;
    if (worldSavedGame && (s.mode == EntityStream::Read || s.mode == EntityStream::Write))
        s.field("Last Discovery", &discovered, 0.0f, KindFloat, 0);
    if (changes(s)) {
        lastDiscovery = std::isfinite(discovered) ? discovered : 0.0f;
        activated = on ? 1 : 0;
        hidden = concealed ? 1 : 0;
        reusable = again ? 1 : 0;
        frequencyValue = std::isfinite(freq) ? freq : 0.0f;
        // A range below 1, or one that is not finite, ends as 1, so a watching mine has some
        // reach.
        proximityRange = std::max(saneRadius(range, 1.0f), 1.0f);
        radius = saneRadius(r, 1.5f);
        // Not kept: a delay sets the detonation time from now.
        if (std::isfinite(delay) && delay > 0.0f && theWorld) {
            // Capped before the conversion, because turning a double too large for the integer
            // type into one is undefined. A delay of 2.5 read at game time 1000 gives 3500.
            const double ms = std::min(double(delay) * 1000.0, 9.0e18);
            const uint64_t now = theWorld->gameMs;
            detonationTime = int64_t(std::min<uint64_t>(now + uint64_t(ms), uint64_t(INT64_MAX)));
        }
    }
    Collectable::stream(s);
    // The watch's schedule as stored, not the fresh sprite's.
    Unusable::restoreSequence(*this, s);
}

void Trap::reset() {
    Collectable::reset();
    name = "Unnamed Trap";
    itemType = "Pressure Mine";
    skillRoll = 0;
    owner = holder = EntityHandle();
    activated = hidden = 0;
    // Any value of 0 or below means no running clock to onAlarm.
    detonationTime = -1;
    frequencyValue = 0.0f;
    lastDiscovery = 0.0f;
    reusable = 0;
    difficulty = 0;
    proximityRange = 1.0f;
    criticalChance = 3;
    minDamage = maxDamage = 1;
    baseDamage = "normal";
    specialDamage = "normal";
    variant = "None";
    radius = 1.5f;
    impactFx = String();
}

void Trap::postLoad() {
    Collectable::postLoad();
    // Without a live stored holder, the entity the trap is attached to takes that part.
    if (!live(holder)) holder = attached;
    if (!activated) return;
    // Re-arming re-registers a Trigger Mine and re-fixes an Item Trap. A
    // saved game's trap keeps everything else as stored (see arm); a
    // mission's keeps its Hidden flag and a stored watch time, and starts
    // its watch when it has none.
    if (worldStartingSavedGame) {
        arm(owner, holder);
        return;
    }
    // arm hides the trap and starts a fresh watch, so both values are saved around the call. A
    // stored watch time of 0 means none, and then the fresh one stays.
    const uint8_t wasHidden = hidden;
    const float think = nextEngineThink;
    arm(owner, holder);
    hidden = wasHidden;
    if (think != 0.0f) nextEngineThink = think;
}

String Trap::useVerb() {
    if (itemType == "Pressure Mine" || itemType == "Proximity Mine") return String("activate");
    // The frequency doubles as the mark of being set: while it is 0 the mine asks for one first.
    if (itemType == "Trigger Mine") return String(frequencyValue == 0.0f ? "setFrequency" : "activate");
    if (itemType == "Item Trap") return String("useOn");
    if (itemType == "Timer Mine") return String(detonationTime == 0 ? "setTimer" : "activate");
    return String("activated");
}

int32_t Trap::frequency() { return truncToInt32(double(frequencyValue)); }

int32_t Trap::actionCost(EntityHandle actor) {
    if (!theWorld) return 0;
    return Tables::ActionTypes::getCost(String("Set Trap"), resolved(actor));
}

int32_t Trap::detonate() {
    // Worked out before destroy, while the trap's fields can still be relied on. Radius 1.5 and
    // maximum damage 20 give (0.75 + 1) * 20 = 35. The number is only returned; explode is not
    // involved.
    const double blast = (double(radius) * 0.5 + 1.0) * double(maxDamage);
    destroy();
    return truncToInt32(blast);
}

void Trap::touch() {
    // Called by arm, disarm and a discovery, the changes of state that have to be marked.
    if (theWorld) changedFrame = theWorld->frames + 1;
}

void Trap::takeFrame(const Matrix3& frame) {
    orientation = frame;
    // The rotation goes to orientation and the place to position. The map bounds are updated last
    // because they follow from the new place.
    orientation.translation = Vec3();
    position = frame.translation;
    updateMapBounds();
}

// ---- Laying, arming, disarming ----

ActionResult Trap::use(EntityHandle user, EntityHandle target) {
    ActionResult result;
    result.flags = 0;
    result.thing = selfHandle;
    if (!theWorld) return result;
    // Using the trap on oneself counts as having no target, which lays a mine on the ground.
    if (user == target) target = EntityHandle();
    // Holder and Owner change on what is laid: a refused or partial use
    // leaves the carried stack held by its carrier.
    Entity* object = live(target);
    const bool itemTrap = itemType == "Item Trap";
    // An Item Trap needs an object and the other kinds must have none. A Deadboy is armed by
    // wearing it and a Timer Mine by setTimer, so neither can be laid here.
    if ((object && object->isActor()) || (itemTrap && !object) || (object && !itemTrap) || itemType == "Deadboy" ||
        itemType == "Timer Mine") {
        result.flags = ActionResult::doesNothing;
        return result;
    }
    // An object holds one trap, so this one is not laid whatever happens. The trap already there
    // tests the user: it is either reported as found or has gone off by the time the call returns.
    if (object && object->hasTrap()) {
        Entity* other = live(object->trap);
        if (other && other->triggerOnUse(user)) {
            result.reasonKey = "trapFound";
            result.thing = object->trap;
        }
        return result;
    }
    if (object && !object->isRegistered()) {
        result.flags = ActionResult::refused;
        result.reasonKey = "trapCannot";
        return result;
    }
    const RollResult roll = rollFor(user, int64_t(attributesOf(user).skills[Skills::traps]) - difficulty);
    // Only the margin is replaced for the perk; the roll's own success and critical still decide
    // the accident below. The stored margin is later taken off a disarmer's chance.
    skillRoll = hasPerk(user, Perks::demolitionExpert) ? 100 : roll.margin;

    Entity& layer = resolved(user);
    // Half the sum of the box's width and depth, in world units: 4 by 4 cells give 8 * 0.25 * 0.5
    // = 1. The search is centred on the layer because the trap is put down there.
    const float r = float(int64_t(bounds.x1) - bounds.x0 + int64_t(bounds.z1) - bounds.z0) * quarter * 0.5f;
    for (EntityHandle h : sphereSearch(layer.position, r)) {
        Entity* e = live(h);
        if (e && e->isTrap()) {
            result.flags = ActionResult::refused;
            result.reasonKey = "trapCannotLay";
            return result;
        }
    }

    // What leaves the user is what is laid: this trap out of an equipment
    // place, else one item taken off its stack in the pack.
    EntityHandle laidHandle;
    const ActionResult off = layer.unequipItem(selfHandle, laidHandle);
    // Not in a slot: nothing came out there.
    if (off.flags != 0 || !live(laidHandle)) {
        result = layer.removeFromInventory(selfHandle, laidHandle, 1);
        result.thing = selfHandle;
    }
    if (result.flags != 0) return result;
    auto* laid = dynamic_cast<Trap*>(live(laidHandle));
    if (!laid) return result;
    // The laid trap may be a different entity from this one, split off the stack, so the roll and
    // links are copied to it and the rest goes through laid.
    laid->skillRoll = skillRoll;
    laid->owner = user;
    laid->holder = target;
    laid->takeFrame(layer.frame());
    laid->arm(user, target);
    // A critical failure sets the trap off in the layer's hands. This has to follow arm, since
    // explode does nothing while activated is 0.
    if (!roll.success() && roll.critical() && !hasPerk(user, Perks::crazyBomber)) {
        result.flags |= 0x02;
        laid->explode();
    }
    return result;
}

void Trap::arm(EntityHandle newOwner, EntityHandle newHolder) {
    // The object an Item Trap sits on re-arms it after a load without an
    // owner: the layer stays.
    if (!newOwner.isNull()) owner = newOwner;
    if (theWorld && itemType == "Item Trap") {
        if (Entity* h = live(newHolder)) h->setTrap(selfHandle);
        // Only an Item Trap takes its holder from the argument; for the other kinds it is ignored
        // here.
        holder = newHolder;
    }
    // An armed trap of a saved game being loaded is only linked again: its
    // discovery, watch schedule and place in the trigger list stay as they
    // were, so the loaded game goes on as the saved one would have.
    if (worldStartingSavedGame && activated) {
        if (theWorld && itemType == "Trigger Mine" &&
            std::find(theWorld->triggerMines.begin(), theWorld->triggerMines.end(), selfHandle) ==
                theWorld->triggerMines.end())
            theWorld->addTriggerMine(selfHandle);
        return;
    }
    // tryDisarm compares this index with the user's to recognise the trap's own side.
    if (Entity* o = live(owner)) playerIndex = o->playerIndex;
    hidden = 1;
    activated = 1;
    if (!theWorld) return;
    if (itemType == "Trigger Mine") theWorld->addTriggerMine(selfHandle);
    // The first watch comes after alertDelay. think returns at once for kinds that do not watch.
    nextEngineThink = theWorld->tickTime + alertDelay;
    touch();
}

void Trap::disarm() {
    // The object's link is cleared only if it still names this trap, so a newer trap on it is left
    // alone. This must come before holder is emptied.
    if (Entity* h = live(holder); h && h->trap == selfHandle) h->setTrap(EntityHandle());
    holder = owner = EntityHandle();
    detonationTime = 0;
    activated = hidden = 0;
    skillRoll = 0;
    if (theWorld && itemType == "Trigger Mine") theWorld->removeTriggerMine(selfHandle);
    touch();
}

void Trap::onEquip(EntityHandle wearer, int32_t place) {
    Collectable::onEquip(wearer, place);
    holder = wearer;
    if (itemType == "Deadboy") arm(wearer, wearer);
}

void Trap::onUnequip(EntityHandle wearer) {
    Collectable::onUnequip(wearer);
    holder = EntityHandle();
    if (itemType != "Deadboy") return;
    Entity* o = live(owner);
    // A Deadboy taken off a dead owner goes off, while one taken off a living owner is disarmed.
    // The holder is already cleared, so explode could not find the place itself and the owner's
    // frame is taken first.
    if (o && !o->isAlive()) {
        takeFrame(o->frame());
        explode();
    } else {
        disarm();
    }
}

// ---- The watch and the clock ----

void Trap::think() {
    const bool proximity = itemType == "Proximity Mine", pressure = itemType == "Pressure Mine";
    // Returning here sets no new watch time, so the watch stops until arm starts it again.
    if (!activated || !(proximity || pressure) || !theWorld) return;
    float delay = idleDelay;
    const float range = proximityRange;
    const double rangeSquared = double(range) * range;
    // The search reaches 5 units past the trigger range: with a range of 1 it covers 6. Enemies in
    // the outer ring cannot set the trap off, but they switch the next watch to alertDelay and may
    // discover the trap.
    for (EntityHandle h : sphereSearch(position, range + 5.0f)) {
        Entity* e = live(h);
        if (!e || !e->isAlive() || isAlliedTo(h)) continue;
        delay = alertDelay;
        // The time of the last roll belongs to the trap, not to the enemy, so the first enemy in
        // map order uses up the roll for this interval. Being found does not stop the trap from
        // going off in the same pass.
        if (hidden && theWorld->tickTime - lastDiscovery > discoveryInterval) {
            const RollResult found = rollFor(
                h, int64_t(e->currentAttributes().skills[Skills::traps]) + skillRoll - int64_t(difficulty));
            if (found.success()) {
                hidden = 0;
                touch();
                reportReason(h, "trapFound", selfHandle);
            }
            lastDiscovery = theWorld->tickTime;
        }
        const double dx = double(e->position.x) - position.x, dy = double(e->position.y) - position.y,
                     dz = double(e->position.z) - position.z;
        if (dx * dx + dy * dy + dz * dz > rangeSquared) continue;
        if (pressure ? !checkSightCache(h) : !canSee(h)) continue;
        // With the perk, a draw above 0.2 spares the walker, so about one watch in five still sets
        // the trap off. The number is drawn only for those who have the perk.
        if (e->currentAttributes().perks[Perks::lightStep] != 0 && theWorld->randomState.uniform(0.0f, 1.0f) > 0.2f)
            continue;
        explode();
        // The trap may be destroyed by now, so the loop must end without setting another watch.
        return;
    }
    nextEngineThink = theWorld->tickTime + delay;
}

void Trap::onAlarm() {
    if (detonationTime <= 0 || !theWorld) return;
    // The comparison is strict: with a detonation time of 5000 the alarm at 5000 waits again and
    // one at 5001 goes off. An early alarm is simply moved to the stored time.
    if (int64_t(std::min<uint64_t>(theWorld->gameMs, uint64_t(INT64_MAX))) > detonationTime) {
        explode();
        return;
    }
    nextGameThink = uint64_t(detonationTime);
}

void Trap::setTimer(EntityHandle user, float seconds) {
    if (itemType != "Timer Mine") {
        say("set timer on wrong mine type");
        return;
    }
    if (!theWorld) return;
    // Setting a timer uses one and a half times the skill, cut to a whole number: skill 45 with
    // difficulty 10 gives 67 - 10 = 57.
    const RollResult roll =
        rollFor(user, int64_t(std::trunc(double(attributesOf(user).skills[Skills::traps]) * 1.5)) - difficulty);
    const int32_t margin = hasPerk(user, Perks::demolitionExpert) ? 100 : roll.margin;
    float factor = 1.0f;
    if (!roll.success() && roll.critical() && !hasPerk(user, Perks::crazyBomber)) {
        // Armed first, because explode ignores a trap that is not activated.
        arm(user, user);
        explode();
        // Gone off: nothing left to time.
        if (!activated) return;
    } else if (margin <= 30) {
        // A margin above 30 keeps the delay exact. For 10 seconds a narrower success gives 8 to 12
        // and a failure 1 to 19, so a bad timer can run short as well as long.
        factor = 1.0f + (roll.success() ? theWorld->randomState.uniform(-0.2f, 0.2f)
                                        : theWorld->randomState.uniform(-0.9f, 0.9f));
    }
    double ms = std::trunc(double(factor) * double(seconds) * 1000.0);
    // A delay from a command: not a number is none, and it saturates.
    if (!(ms > 0.0)) ms = 0.0;
    const uint64_t delay = ms >= 9.0e18 ? uint64_t(9.0e18) : uint64_t(ms);
    const uint64_t at = theWorld->gameMs + delay;
    detonationTime = int64_t(std::min<uint64_t>(at, uint64_t(INT64_MAX)));
    arm(user, user);
    // The alarm is set here because arm starts only the watch, not the game clock.
    nextGameThink = at;
}

void Trap::setCounter(EntityHandle user, int32_t n) {
    if (itemType != "Trigger Mine") {
        say("set counter on wrong mine type");
        return;
    }
    // Stored before arming, so the mine enters the trigger list with its frequency in place.
    frequencyValue = float(n);
    arm(user, user);
}

// ---- Skills and handling ----

ActionResult Trap::useSkillOn(const String& skill, EntityHandle user, EntityHandle) {
    ActionResult result;
    result.flags = 0;
    result.thing = selfHandle;
    // Skills work only on an armed trap, and a Deadboy takes none at all.
    if (!activated || itemType == "Deadboy") {
        result.flags = ActionResult::doesNothing;
        return result;
    }
    if (skill == "science" && itemType == "Trigger Mine") {
        const RollResult roll =
            rollFor(user, int64_t(attributesOf(user).skills[Skills::science]) - difficulty - int64_t(skillRoll));
        if (roll.success()) {
            result.amount = frequency();
            result.reasonKey = "trapScience";
        } else if (roll.critical()) {
            explode();
            result.flags = ActionResult::refused;
            result.reasonKey = "trapCritical";
        } else {
            result.flags = ActionResult::refused;
            result.reasonKey = "trapFailScience";
        }
        return result;
    }
    if (skill != "traps") {
        result.flags = ActionResult::doesNothing;
        return result;
    }
    result = tryDisarm(user);
    // tryDisarm only decides; its answer is carried out here. The key "trapDisarm" disarms, and
    // flag 0x02 sets off a trap that is still armed.
    if (result.reasonKey == "trapDisarm")
        disarm();
    else if ((result.flags & 0x02) && activated)
        explode();
    return result;
}

ActionResult Trap::tryDisarm(EntityHandle user) {
    ActionResult result;
    result.flags = 0;
    result.thing = selfHandle;
    const RollResult roll =
        rollFor(user, int64_t(attributesOf(user).skills[Skills::traps]) - difficulty - int64_t(skillRoll));
    if (!hasPerk(user, Perks::crazyBomber)) {
        if ((!roll.success() && roll.critical()) ||
            (roll.margin < -50 && hasPerk(user, Perks::demolitionExpert))) {
            result.flags = 0x02;
            return result;
        }
    }
    // A plain failure still disarms a trap of the user's own side. Only a user with another player
    // index is refused, and the trap then stays armed.
    if (!roll.success() && resolved(user).playerIndex != playerIndex) {
        result.flags = ActionResult::refused;
        result.reasonKey = "trapFailDisarm";
        return result;
    }
    // An Item Trap has been fixed to its object, so once disarmed it is put where the user stands.
    if (itemType == "Item Trap") takeFrame(resolved(user).frame());
    result.reasonKey = "trapDisarm";
    return result;
}

// True means the trap did not go off, either because the user is an ally, who makes no roll, or
// because the roll succeeded. On false it has exploded, and use then reports nothing found.
bool Trap::triggerOnUse(EntityHandle user) {
    if (isAlliedTo(user)) return true;
    const RollResult roll =
        rollFor(user, int64_t(attributesOf(user).skills[Skills::traps]) + skillRoll - int64_t(difficulty));
    if (roll.success()) return true;
    if (itemType == "Item Trap") takeFrame(resolved(user).frame());
    explode();
    return false;
}

// ---- The blast ----

void Trap::explode() {
    if (!activated || !theWorld) return;
    if (!isRegistered()) {
        // Carried or fixed: the blast is where the holder is, or here when
        // the holder is gone.
        if (Entity* h = live(holder))
            takeFrame(h->frame());
        else
            updateMapBounds();
    }
    // Copied so that the blast keeps one centre while the victims' damage is handled.
    const Vec3 at = position;
    std::vector<EntityHandle> chain;
    for (EntityHandle h : sphereSearch(at, radius)) {
        Entity* victim = live(h);
        if (!victim || victim == this || victim->deleted) continue;
        if (blastBlocked(at, *victim)) continue;
        if (victim->isAlive()) {
            CombatMessage message;
            fillBlastMessage(message, *victim);
            victim->takeDamage(message);
        } else if (victim->isTrap() && victim->isExplosive()) {
            // Other traps wait until this one has finished. Setting them off inside the loop would
            // run their blasts while this trap is still armed.
            chain.push_back(h);
        }
    }

    if (Unusable* effect = Unusable::create()) {
        const EntityHandle effectHandle = effect->selfHandle;
        effect->showEffect(frame(), impactFx, String("default"), 1);
        // Looked up again after showEffect, and the light is loaded only if the effect is still
        // there to be linked to.
        if (Entity* fx = live(effectHandle)) {
            const EntityHandle light = EntityRegistry::loadEntityFile(String(blastLight));
            if (Entity* l = live(light)) l->setLinkedHandle(fx->selfHandle);
        }
    }

    // Must come before the chain: a neighbour whose blast reaches back calls explode here, which
    // now returns at once, so two mines cannot set each other off without end. It must also come
    // after the damage, because it clears the owner that fillBlastMessage reads.
    disarm();
    for (EntityHandle h : chain)
        if (Entity* e = live(h)) e->explode();
    // A reusable trap stays in place but is disarmed, and has to be armed again before it can go
    // off.
    if (reusable)
        updateMapBounds();
    else
        destroy();
}

void Trap::fillBlastMessage(CombatMessage& message, Entity& victim) {
    // The draws come from the World's shared random state, so adding one or changing their order
    // alters later results too.
    Random& random = theWorld->randomState;
    message.attacker = selfHandle;
    message.target = victim.selfHandle;
    message.weapon = selfHandle;
    message.origin = message.aimPoint = position;
    message.rounds = 1;

    const char* where = "None";
    // The mines hit one of the legs, with even odds; the other kinds name no body part.
    if (itemType == "Pressure Mine" || itemType == "Proximity Mine" || itemType == "Trigger Mine")
        where = random.uniform(0.0f, 1.0f) > 0.5f ? "Left Leg" : "Right Leg";
    message.location = Tables::bodyLocationIndex(String(where));

    const int32_t low = damageMin(owner), high = damageMax(owner);
    float damageFactor = Tables::ammoDamageFactor(variant);
    const float resistFactor = Tables::ammoResistFactor(variant);

    // The draw is cut to a whole number, so a chance of 3 is critical for draws below 3, about 3
    // in 100. A draw of 1.7 leaves c = 2.
    const int64_t c = int64_t(criticalChance) - int64_t(std::trunc(random.uniform(0.0f, 100.0f)));
    bool critical = false;
    if (c > 0) {
        const float first = random.uniform(0.0f, 100.0f);
        const float second = random.uniform(1.0f, float(c + 1));
        // A larger c can raise the roll further. Draws of 60.5 and 2.2 give 62, and
        // betterCriticals makes that 74. A heavy-handed owner then gets a new draw between 1 and
        // the roll, so it comes before the clamp to 1 to 100.
        int64_t roll = int64_t(std::trunc(double(first) + double(second)));
        if (hasPerk(owner, Perks::betterCriticals)) roll = int64_t(std::trunc(double(roll) * 1.2));
        if (attributesOf(owner).oTraits[OTraits::heavyHanded] != 0)
            roll = int64_t(std::trunc(random.uniform(1.0f, float(roll))));
        roll = std::clamp<int64_t>(roll, 1, 100);
        Combat::criticalRoll(message.critical, message.location, int32_t(roll));
        critical = true;
    }

    const Derived& derived = victim.currentAttributes().derived;
    // The key is built from the damage type, so "fire" reads "fireThresh" and "fireResist".
    double threshold = derived.value(baseDamage + "Thresh");
    double resist = derived.value(baseDamage + "Resist");
    if (critical) {
        if (message.critical.hitEffects & CriticalRecord::bypassArmour) threshold = resist = 0.0;
        damageFactor *= float(Combat::criticalDamageFactor(message.critical));
    }
    // Each step drops its fraction, so the order matters. A draw of 20.6 becomes 20; factor 1.5
    // makes 30; threshold 4 with resist factor 1 leaves 26; resist 25 takes 6.5 and leaves 19. A
    // result below 0 counts as no damage.
    double d = std::trunc(double(random.uniform(float(low), float(high))));
    d = std::trunc(d * damageFactor);
    d = std::trunc(d - threshold * resistFactor);
    d = std::trunc(d - d * resist * resistFactor * 0.01);
    message.amount = d > 0.0 ? truncToInt32(d) : 0;
}
