// The base answers of the entity interface, the life cycle (reset, load,
// destroy, ownership, reachability), relations, sight and entity texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "tests/model/entity/entity_test_util.h"
#include "tests/model/entity/estream_test_util.h"
#include "model/core/attributes.h"
#include "model/core/messages.h"
#include "model/options/options.h"
#include "model/entity/usable/weapon_mode.h"
#include "model/net/commands.h"
#include "morvane/map/map_render_info.h"
#include "support/warning_capture.h"

using namespace entity_test;
using estream_test::f32;
using estream_test::le16;
using estream_test::le32;

namespace {

// The overloads turn any answer in the table into text, so one string comparison serves all return
// types. A character pointer passed here would land in this overload, because the built-in
// conversion to bool beats a converting constructor; texts must therefore arrive as String.
std::string show(bool v) { return v ? "true" : "false"; }
std::string show(int32_t v) { return std::to_string(v); }
// One decimal place is enough for the round numbers in the table, but it also means that a
// difference below about 0.05 does not show. A negative zero prints as "-0.0" and would not match
// "0.0".
std::string show(float v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", double(v));
    return buffer;
}
// The quotes make an empty text visible as '' in the table and in a failure message.
std::string show(const String& v) { return "'" + std::string(v.c_str()) + "'"; }
// A handle's stamp and index are left out, so a row proves whether a handle came back null, not
// which entity it names.
std::string show(EntityHandle v) { return v.isNull() ? "null" : "handle"; }
std::string show(const Vec3& v) { return "(" + show(v.x) + ", " + show(v.y) + ", " + show(v.z) + ")"; }
// The result is compared with a default-constructed one; which field differs is not reported.
std::string show(const ActionResult& v) { return v == ActionResult() ? "default result" : "other result"; }
// The check has no text form of its own here, so its stream bytes are shown as hexadecimal. Five
// bytes give "00 00 00 FF 00 ", and the space after the last pair belongs to the expected text.
std::string show(const AttackCheck& v) {
    std::string bytes = writtenBy([&](BOStream& out) { v.write(out); });
    char hex[16];
    std::string out;
    // The loop variable is unsigned so that a byte of 0xFF prints as FF. As a signed char it would
    // widen to a negative int and print as FFFFFFFF.
    for (unsigned char c : bytes) {
        std::snprintf(hex, sizeof hex, "%02X ", c);
        out += hex;
    }
    return out;
}

// One query of the interface and its base answer as text.
struct Answer {
    // Goes into the trace of the running check, so a failing row can be found by name.
    const char* operation;
    // Takes a non-const entity because many of the operations are not const; a row is therefore
    // able to change the entity it asks.
    std::function<std::string(Entity&)> ask;
    // Compared character by character with the text from show(). Rows that show two values simply
    // join them, as in "0.0(1.0, 2.0, 3.0)" for a result followed by an untouched vector.
    const char* expected;
};

// The lambda captures nothing, so an expression may name its parameter e and objects at namespace
// scope, but no locals. Rows that need a fresh out-parameter spell out their own lambda instead.
#define ASK(expr) [](Entity& e) { return show(expr); }

// The stamp comes first and the index second. It stands in wherever an operation wants some other
// entity, and being const it cannot be altered by a row.
const EntityHandle other{1, 2};
const Vec3 point(1.0f, 2.0f, 3.0f);
// Out-parameters of the operations that report through them.
EntityHandle item;
// Handed to destroyHandWeapon, hitSelf and criticalSelf, and not reset between rows or between the
// two entities under test. No row checks its value afterwards.
int32_t extra = 0;

// Rows run in table order against the same entity, so a query that changed it could upset the rows
// below. One row depends on this order inside itself: it calls kill() and then expects
// scriptState() to be 0, and the rows after it still expect the base answers. The table is built
// on the first call and shared by later ones.
const std::vector<Answer>& answers() {
    static const std::vector<Answer> table = {
        // Core and map
        {"lightAt", [](Entity& e) { Vec3 c; return show(e.lightAt(c, point, 4.0f)); }, "(1.0, 1.0, 1.0)"},
        {"soundType", ASK(e.soundType()), "''"},
        {"reservedVector", ASK(e.reservedVector()), "(0.0, 0.0, 0.0)"},
        {"conditionText", ASK(e.conditionText()), "''"},
        {"reservedText", ASK(e.reservedText()), "''"},
        // Kind queries
        {"isUsedOnTarget", ASK(e.isUsedOnTarget()), "false"}, {"isTimerMine", ASK(e.isTimerMine()), "false"},
        {"isTriggerMine", ASK(e.isTriggerMine()), "false"}, {"isCollectable", ASK(e.isCollectable()), "false"},
        {"isConsumedOnUse", ASK(e.isConsumedOnUse()), "false"}, {"isArmour", ASK(e.isArmour()), "false"},
        {"isWeapon", ASK(e.isWeapon()), "false"}, {"isUnarmed", ASK(e.isUnarmed()), "false"},
        {"isAI", ASK(e.isAI()), "false"}, {"isController", ASK(e.isController()), "false"},
        {"isActor", ASK(e.isActor()), "false"}, {"actorFlag", ASK(e.actorFlag()), "false"},
        {"isLight", ASK(e.isLight()), "false"}, {"isVehicle", ASK(e.isVehicle()), "false"},
        {"isReservedKindA", ASK(e.isReservedKindA()), "false"}, {"isVehicleWeapon", ASK(e.isVehicleWeapon()), "false"},
        {"isUsableObject", ASK(e.isUsableObject()), "false"}, {"isCorpse", ASK(e.isCorpse()), "false"},
        {"isControlled", ASK(e.isControlled()), "false"}, {"isTrap", ASK(e.isTrap()), "false"},
        {"isSentry", ASK(e.isSentry()), "false"}, {"isGeiger", ASK(e.isGeiger()), "false"},
        {"isWayPoint", ASK(e.isWayPoint()), "false"}, {"isSpawnPoint", ASK(e.isSpawnPoint()), "false"},
        {"isReservedKindB", ASK(e.isReservedKindB()), "false"}, {"isAlarm", ASK(e.isAlarm()), "false"},
        {"isEffect", ASK(e.isEffect()), "false"}, {"isSwitch", ASK(e.isSwitch()), "false"},
        {"isDoor", ASK(e.isDoor()), "false"}, {"isTurret", ASK(e.isTurret()), "false"},
        // Use and items
        {"itemCategory", ASK(int32_t(e.itemCategory())), "0"}, {"use", ASK(e.use(other, other)), "default result"},
        {"split", ASK(e.split(2)), "null"}, {"merge", ASK(e.merge(other, 2)), "false"},
        {"canStackWith", ASK(e.canStackWith(other)), "false"}, {"canBeRemoved", ASK(e.canBeRemoved()), "true"},
        {"isUnique", ASK(e.isUnique()), "false"}, {"quantity", ASK(e.quantity()), "0"},
        {"nlCount", ASK(e.nlCount()), "0"}, {"valueBase", ASK(e.valueBase()), "0"},
        {"rankRequirement", ASK(e.rankRequirement()), "0"}, {"totalWeight", ASK(e.totalWeight()), "0.0"},
        {"isBroken", ASK(e.isBroken()), "false"},
        // Group controller
        {"addMember", ASK(e.addMember(other)), "false"}, {"removeMember", ASK(e.removeMember(other)), "false"},
        {"moveTypePriority", ASK(e.moveTypePriority()), "0"}, {"moveTargetTag", ASK(e.moveTargetTag()), "''"},
        {"aggression", ASK(e.aggression()), "0"}, {"communicate", ASK(e.communicate()), "0"},
        {"mobility", ASK(e.mobility()), "0"}, {"moveType", ASK(e.moveType()), "''"},
        {"waypointPauseTime", ASK(e.waypointPauseTime(other)), "0.0"},
        {"waypointAction", ASK(e.waypointAction(other)), "''"},
        {"waypointRepeatsAction", ASK(e.waypointRepeatsAction(other)), "false"},
        {"nextMoveDestination", [](Entity& e) { Vec3 v = point; return show(e.nextMoveDestination(other, v)) + show(v); },
         "0.0(1.0, 2.0, 3.0)"},
        {"memberTarget", ASK(e.memberTarget(other, true)), "null"},
        {"nearestCorpseEvent", ASK(e.nearestCorpseEvent(other, String("x"))), "null"},
        {"memberRating", ASK(e.memberRating(other)), "0.0"},
        {"isCombatStarting", ASK(e.isCombatStarting()), "false"},
        {"fleeDestination", [](Entity& e) { Vec3 v = point; return show(e.fleeDestination(other, v)) + show(v); },
         "0.0(1.0, 2.0, 3.0)"},
        {"memberPlace", ASK(e.memberPlace(other)), "(0.0, 0.0, 0.0)"},
        {"memberMayMoveTo", ASK(e.memberMayMoveTo(other, point)), "false"},
        // AI brain and sentry
        {"combatOver", ASK(e.combatOver()), "true"}, {"controller", ASK(e.controller()), "null"},
        {"aiNature", ASK(e.aiNature()), "''"}, {"currentTarget", ASK(e.currentTarget()), "null"},
        {"wantsTurn", ASK(e.wantsTurn()), "false"}, {"isSleeping", ASK(e.isSleeping()), "false"},
        {"useItemOn", ASK(e.useItemOn(nullptr)), "false"}, {"sentryMode", ASK(e.sentryMode()), "0"},
        {"sentryAccuracy", ASK(e.sentryAccuracy()), "0"},
        // Needs and remedies
        {"injuryLevel", ASK(e.injuryLevel()), "0.0"}, {"bestHealingValue", ASK(e.bestHealingValue()), "0.0"},
        {"hasBoostItem", ASK(e.hasBoostItem()), "0.0"}, {"bestBoostValue", ASK(e.bestBoostValue()), "0.0"},
        {"poisonPointsUrgency", ASK(e.poisonPointsUrgency()), "0.0"},
        {"bestPoisonCureValue", ASK(e.bestPoisonCureValue()), "0.0"},
        {"radiationUrgency", ASK(e.radiationUrgency()), "0.0"},
        {"bestRadiationCureValue", ASK(e.bestRadiationCureValue()), "0.0"},
        {"healingValue", ASK(e.healingValue(other)), "0.0"}, {"boostValue", ASK(e.boostValue(other)), "0.0"},
        {"poisonCureValue", ASK(e.poisonCureValue(other)), "0.0"},
        {"radiationCureValue", ASK(e.radiationCureValue(other)), "0.0"},
        // Actor: animation, stance, skills, conditions
        {"currentAnimation", ASK(e.currentAnimation()), "''"}, {"isIdleAnimation", ASK(e.isIdleAnimation()), "false"},
        {"isMovingAnimation", ASK(e.isMovingAnimation()), "false"}, {"isClimbing", ASK(e.isClimbing()), "false"},
        {"isNormalAnimation", ASK(e.isNormalAnimation()), "false"}, {"isFallen", ASK(e.isFallen()), "false"},
        {"canAct", ASK(e.canAct()), "false"}, {"canStartMove", ASK(e.canStartMove()), "false"},
        {"isHumanoid", ASK(e.isHumanoid()), "false"}, {"moveSpeedFactor", ASK(e.moveSpeedFactor()), "0.0"},
        {"isEncumbered", ASK(e.isEncumbered()), "false"}, {"isStanding", ASK(e.isStanding()), "false"},
        {"isCrouching", ASK(e.isCrouching()), "false"}, {"isProne", ASK(e.isProne()), "false"},
        {"selectedStance", ASK(e.selectedStance()), "0"}, {"isConcealed", ASK(e.isConcealed()), "false"},
        {"stanceName", ASK(e.stanceName()), "''"}, {"skillCheck", ASK(e.skillCheck(String("lockpick"), 5)), "false"},
        {"useSkillOn", ASK(e.useSkillOn(String("lockpick"), other, other)), "default result"},
        {"currentSkillName", ASK(e.currentSkillName()), "''"},
        {"suitsSkill None", ASK(e.suitsSkill(String("None"))), "true"},
        {"suitsSkill lockpick", ASK(e.suitsSkill(String("lockpick"))), "false"},
        {"suitsSkill none", ASK(e.suitsSkill(String("none"))), "false"},
        {"acceptsSkill", ASK(e.acceptsSkill(String("None"))), "false"},
        {"canBarter", ASK(e.canBarter()), "false"}, {"canGamble", ASK(e.canGamble()), "false"},
        {"injure", ASK(e.injure(3)), "default result"}, {"knockOut", ASK(e.knockOut(1, 2, 3)), "default result"},
        {"dropHand", ASK(e.dropHand(1, item)), "default result"},
        {"destroyHandWeapon", ASK(e.destroyHandWeapon(1, extra)), "default result"},
        {"hitSelf", ASK(e.hitSelf(extra)), "default result"}, {"criticalSelf", ASK(e.criticalSelf(extra)), "default result"},
        {"isCrippledRightLeg", ASK(e.isCrippledRightLeg(true)), "false"},
        {"isCrippledLeftLeg", ASK(e.isCrippledLeftLeg(true)), "false"},
        {"isCrippledRightArm", ASK(e.isCrippledRightArm(true)), "false"},
        {"isCrippledLeftArm", ASK(e.isCrippledLeftArm(true)), "false"}, {"isBlind", ASK(e.isBlind(true)), "false"},
        {"isWinded", ASK(e.isWinded(true)), "false"}, {"isImmobile", ASK(e.isImmobile(true)), "false"},
        {"isConcussed", ASK(e.isConcussed(true)), "false"}, {"isUnconscious", ASK(e.isUnconscious()), "false"},
        {"isBandaged", ASK(e.isBandaged()), "false"}, {"hasPath", ASK(e.hasPath()), "false"},
        // Movement, life and combat
        {"moveTo", ASK(e.moveTo(point, true, 1.0f, 1.0f, 0)), "false"},
        {"canStandAt", ASK(e.canStandAt(point, 0)), "false"}, {"canCrouchAt", ASK(e.canCrouchAt(point, true)), "false"},
        {"canLieAt", ASK(e.canLieAt(point, true)), "false"}, {"reservedQuery", ASK(e.reservedQuery(1)), "false"},
        {"isAlive", ASK(e.isAlive()), "false"}, {"pickup", ASK(e.pickup(other, 1)), "default result"},
        {"reservedAction", ASK(e.reservedAction(other, 1, 2)), "default result"},
        {"checkAttackOn", ASK(e.checkAttackOn(other)), "00 00 00 FF 00 "},
        {"checkAttackAt", ASK(e.checkAttackAt(point)), "00 00 00 FF 00 "},
        {"aimAt", ASK(e.aimAt(other, 2)), "00 00 00 FF 00 "}, {"attack", ASK(e.attack(point)), "00 00 00 FF 00 "},
        {"killsByRace", [](Entity& e) { std::vector<int32_t> v; return show(e.killsByRace(v)) + show(int32_t(v.size())); },
         "00"},
        {"reservedFlag", ASK(e.reservedFlag()), "false"}, {"activeWeapon", ASK(e.activeWeapon()), "null"},
        {"otherHandWeapon", ASK(e.otherHandWeapon()), "null"}, {"reload", ASK(e.reload()), "default result"},
        {"activeWeaponReady", ASK(e.activeWeaponReady()), "false"}, {"ranRecently", ASK(e.ranRecently()), "false"},
        // Inventory and equipment
        {"equip", [](Entity& e) { EntityHandle h; return show(e.equip(other, h, 2)) + show(h); }, "default resultnull"},
        {"unequip", [](Entity& e) { EntityHandle h; return show(e.unequip(1, h)); }, "default result"},
        {"unequipItem", [](Entity& e) { EntityHandle h; return show(e.unequipItem(other, h)); }, "default result"},
        {"addToInventory", [](Entity& e) { EntityHandle h = other; return show(e.addToInventory(other, h, 1, 2)) + show(h); },
         "default resulthandle"},
        {"removeFromInventory", [](Entity& e) { EntityHandle h = other; return show(e.removeFromInventory(other, h, 1)) + show(h); },
         "default resulthandle"},
        {"unequipToInventory", [](Entity& e) { EntityHandle h; return show(e.unequipToInventory(1, h)); }, "default result"},
        {"unequipItemToInventory", [](Entity& e) { EntityHandle h; return show(e.unequipItemToInventory(other, h)); },
         "default result"},
        {"addItem", [](Entity& e) { EntityHandle h; return show(e.addItem(other, h, 2)); }, "default result"},
        {"dropItem", [](Entity& e) { EntityHandle h; return show(e.dropItem(other, h, 1)); }, "default result"},
        {"pickUp", [](Entity& e) { EntityHandle h; return show(e.pickUp(other, h, 1, true)); }, "default result"},
        {"dropEquipped", [](Entity& e) { EntityHandle h; return show(e.dropEquipped(1, h)); }, "default result"},
        {"dropEquippedItem", [](Entity& e) { EntityHandle h; return show(e.dropEquippedItem(other, h)); }, "default result"},
        {"pickUpAndEquip", ASK(e.pickUpAndEquip(other, 1, true)), "default result"},
        {"drop", [](Entity& e) { EntityHandle h; return show(e.drop(other, h, 1)); }, "default result"},
        {"releaseItem", [](Entity& e) { EntityHandle h; return show(e.releaseItem(other, h, 1)); }, "default result"},
        {"takeFromHand", [](Entity& e) { EntityHandle h; return show(e.takeFromHand(1, h)); }, "default result"},
        {"canReach", ASK(e.canReach(other)), "false"}, {"activeHand", ASK(int32_t(e.activeHand())), "0"},
        {"otherHand", ASK(int32_t(e.otherHand())), "0"}, {"itemInSlot", ASK(e.itemInSlot(1)), "null"},
        {"takeAll", ASK(e.takeAll(other)), "default result"}, {"hasEquippedNamed", ASK(e.hasEquippedNamed(String("k"))), "false"},
        {"hasEquipped", ASK(e.hasEquipped(other)), "false"},
        {"hasInInventoryNamed", ASK(e.hasInInventoryNamed(String("k"))), "false"},
        {"hasInInventory", ASK(e.hasInInventory(other)), "false"}, {"hasItemNamed", ASK(e.hasItemNamed(String("k"))), "false"},
        {"hasItem", ASK(e.hasItem(other)), "false"},
        {"orderItemUse", ASK(e.orderItemUse(other, other, 1)), "default result"},
        {"canUseItem", ASK(e.canUseItem(other)), "default result"},
        // Statistics
        {"currentAttributes", ASK(&e.currentAttributes() == &Attributes::defaultRecord()), "true"},
        {"derivedBaseAttributes", ASK(&e.derivedBaseAttributes() == &Attributes::defaultRecord()), "true"},
        {"modifierAttributes", ASK(&e.modifierAttributes() == &Attributes::defaultRecord()), "true"},
        {"baseAttributes", ASK(&e.baseAttributes() == &Attributes::defaultRecord()), "true"},
        {"status", ASK(&e.status() == &ActorStatus::defaultRecord()), "true"},
        {"actionPoints", ASK(e.actionPoints()), "0.0"}, {"isMale", ASK(e.isMale()), "false"},
        {"isFemale", ASK(e.isFemale()), "false"}, {"genderName", ASK(e.genderName()), "'Thing'"},
        {"raceName", ASK(e.raceName()), "'None'"},
        {"randomStatusChange", ASK(e.randomStatusChange(1, 5, String("hitPoints"))), "0"},
        {"gainExperience", ASK(e.gainExperience(100)), "false"}, {"level", ASK(e.level()), "-1"},
        {"isAlwaysFriend", ASK(e.isAlwaysFriend()), "false"}, {"hitPoints", ASK(e.hitPoints()), "0"},
        {"isAddicted", ASK(e.isAddicted()), "false"}, {"isOverdosed", ASK(e.isOverdosed()), "false"},
        {"isInWithdrawal", ASK(e.isInWithdrawal()), "false"}, {"isIrradiated", ASK(e.isIrradiated()), "false"},
        {"isPoisoned", ASK(e.isPoisoned()), "false"}, {"isDrunk", ASK(e.isDrunk()), "false"},
        // Waypoints and places
        {"waypointPause", ASK(e.waypointPause()), "0.0"}, {"waypointIndex", ASK(e.waypointIndex()), "-1"},
        {"nextWaypointList", ASK(e.nextWaypointList()), "''"}, {"waypointActionText", ASK(e.waypointActionText()), "''"},
        {"waypointRepeat", ASK(e.waypointRepeat()), "false"},
        {"waypointUseDirection", ASK(e.waypointUseDirection()), "false"},
        {"homeSpot", ASK(e.homeSpot()), "(0.0, 0.0, 0.0)"}, {"guardSpot", ASK(e.guardSpot()), "(0.0, 0.0, 0.0)"},
        {"squadSlot", ASK(e.squadSlot()), "0"}, {"contents", ASK(int32_t(e.contents().size())), "0"},
        {"inventoryHandle", ASK(e.inventoryHandle()), "null"},
        // Weapons
        {"damageMin", ASK(e.damageMin(other)), "0"}, {"damageMax", ASK(e.damageMax(other)), "0"},
        {"modeCount", ASK(e.modeCount()), "0"},
        {"currentMode", ASK(&e.currentMode() == &WeaponMode::defaultRecord()), "true"},
        {"setTargeted", ASK(e.setTargeted(true)), "false"}, {"canTarget", ASK(e.canTarget()), "false"},
        {"isTargeted", ASK(e.isTargeted()), "false"}, {"consumeAmmo", ASK(e.consumeAmmo()), "false"},
        {"hasAmmo", ASK(e.hasAmmo()), "false"}, {"isExplosive", ASK(e.isExplosive()), "false"},
        {"detonate", ASK(e.detonate()), "0"}, {"actionCost", ASK(e.actionCost(other)), "0"},
        {"loadAmmo", ASK(e.loadAmmo(other, other)), "0"}, {"unloadAmmo", ASK(e.unloadAmmo(other, true)), "null"},
        {"calibre", ASK(e.calibre()), "''"}, {"weaponPerk", ASK(e.weaponPerk()), "''"},
        {"blastRadius", ASK(e.blastRadius()), "0.0"}, {"impactEntity", ASK(e.impactEntity()), "''"},
        {"impactSound", ASK(e.impactSound()), "''"}, {"trailEntity", ASK(e.trailEntity()), "''"},
        {"damageType", ASK(e.damageType()), "''"}, {"secondaryDamageType", ASK(e.secondaryDamageType()), "''"},
        {"ammoVariant", ASK(e.ammoVariant()), "''"}, {"charges", ASK(e.charges()), "0"},
        {"maxCharges", ASK(e.maxCharges()), "0"}, {"findAmmo", ASK(e.findAmmo({other})), "null"},
        {"rangeForClass", ASK(e.rangeForClass()), "0.0"}, {"attackRange", ASK(e.attackRange(other)), "0.0"},
        {"averageDamage", ASK(e.averageDamage()), "0"}, {"selectAreaMode", ASK(e.selectAreaMode()), "false"},
        {"selectSingleMode", ASK(e.selectSingleMode()), "true"},
        {"selectAffordableMode", ASK(e.selectAffordableMode(4, other)), "true"},
        // Traps
        {"isArmed", ASK(e.isArmed()), "false"}, {"frequency", ASK(e.frequency()), "0"},
        {"hasTrap", ASK(e.hasTrap()), "false"}, {"triggerOnUse", ASK(e.triggerOnUse(other)), "false"},
        // Usables, effects, vehicles, squad, scripting, commands
        {"canRaiseAlarm", ASK(e.canRaiseAlarm(other)), "false"}, {"isOpen", ASK(e.isOpen()), "false"},
        {"isClosed", ASK(e.isClosed()), "false"}, {"isLocked", ASK(e.isLocked()), "false"},
        {"bounceFactor", ASK(e.bounceFactor(1, 2)), "0.0"}, {"knockBack", ASK(e.knockBack(1, 2)), "0.0"},
        {"isOverlayPlaying", ASK(e.isOverlayPlaying()), "false"}, {"isDrivenBy", ASK(e.isDrivenBy(other)), "false"},
        {"isRiddenBy", ASK(e.isRiddenBy(other)), "false"}, {"canCarry", ASK(e.canCarry(other)), "false"},
        {"driver", ASK(e.driver()), "null"}, {"isOnMap", ASK(e.isOnMap()), "true"}, {"isInUse", ASK(e.isInUse()), "false"},
        {"collectHandles", [](Entity& e) { std::vector<EntityHandle> v; e.collectHandles(v); return show(int32_t(v.size())); },
         "0"},
        {"kill then scriptState", [](Entity& e) { e.kill(String("explode")); return show(int32_t(e.scriptState())); }, "0"},
        {"reportsScriptEvents", ASK(e.reportsScriptEvents()), "false"}, {"chatNode", ASK(e.chatNode()), "''"},
        {"speechNode", ASK(e.speechNode()), "''"}, {"mayActNow", ASK(e.mayActNow()), "false"},
        {"isRunning", ASK(e.isRunning()), "false"}, {"countsAsAttacker", ASK(e.countsAsAttacker()), "false"},
        {"isAttached", ASK(e.isAttached()), "false"}, {"getTagName", ASK(e.getTagName()), "''"},
        {"owns", ASK(e.owns(other)), "false"}, {"relationTo", ASK(e.relationTo(other)), "0"},
        {"isHostileTo", ASK(e.isHostileTo(other)), "false"}, {"isAlliedTo", ASK(e.isAlliedTo(other)), "false"},
        {"isNeutralTo", ASK(e.isNeutralTo(other)), "true"}, {"visibility", ASK(e.visibility(other, true)), "0"},
        {"canSee", ASK(e.canSee(other)), "false"},
    };
    return table;
}

// Every operation without an answer, with any arguments: none of them may
// change the entity.
void callEveryVoidOperation(Entity& e) {
    // This is the shared default record itself, not a copy. It is passed to several operations
    // below, so the values of the shared records are looked at again once they have run.
    const Attributes& attributes = Attributes::defaultRecord();
    std::vector<NamedValue> unmet;
    // Some operations take a vector they may write to, and the shared point is const, so they get
    // this local copy. Its value afterwards is not checked.
    Vec3 v = point;
    // The comma operator runs the calls strictly from left to right, so a crash or a change can be
    // narrowed down by splitting a line.
    e.reservedHookA(), e.createParts(), e.clearItems(), e.recomputeStats(), e.onRotated(), e.onSequenceEnd();
    e.reservedHookB(), e.reservedHookC(), e.reservedHookD(3), e.think(), e.onAlarm(), e.playSoundEvent(-40);
    // Where a setter has a matching query, the argument tends to be the opposite of the base
    // answer, such as setCanBeRemoved(false) against a base answer of true. A base class that
    // began to store such a value in a field of the image would then show up as a difference.
    e.setAttachFrame(Matrix3()), e.setCanBeRemoved(false), e.setUnique(true), e.checkRequirements(attributes, unmet);
    e.onEquip(other, 1), e.onUnequip(other), e.onStored(other), e.onUnstored(other), e.setQuantity(5);
    e.setNlCount(5), e.regroup(), e.setMoveTypePriority(1), e.setMoveTargetTag(String("t")), e.setAggression(1);
    e.setCommunicate(12), e.setMobility(1), e.setMoveType(String("Flee")), e.moveDeactivate();
    e.moveWaypoints(String("w")), e.moveStationary(), e.movePerimeterZone(), e.moveFollow(other), e.moveFlee();
    e.setKillTarget(String("t"), 1), e.raiseAlarm(other), e.facingFor(other, v), e.snapDestinationHeight(other, v);
    e.placeMember(other, point), e.setController(other), e.stopMoving(true), e.setSleeping(true);
    e.setWaitUntil(1.0f), e.setSentryMode(2), e.setSentryAccuracy(3), e.clearSentryTarget();
    e.setSentryTarget(other, String("head")), e.onSentryDamage(other), e.playAnimation(String("a"), String("b"));
    e.getUp(), e.lowerStance(true), e.raiseStance(true), e.setSneaking(true), e.wakeUp(), e.updateMovement();
    e.onPickupFrame(), e.applyDamage(other, 2, 3, 4, String("x"), point), e.die(other, 2, 3, String("x"));
    e.recordKill(other);
    e.onSequenceRelease(Integer3{1, 2, 3}), e.resetCombatMessages(), e.swapHands(), e.applyAttributes(attributes);
    // The reference to the shared status record is passed on directly, so a base implementation
    // that wrote through it would alter the default for every other user of the record.
    e.setStatus(ActorStatus::defaultRecord()), e.addActionPoints(-2.0f), e.regainActionPoints(0.03f);
    e.refillActionPoints(true), e.applyDelta(attributes), e.revertDelta(attributes), e.onLevelUp(), e.gainLevel();
    e.addRadiation(1.0f), e.addPoison(1.0f), e.hourly(), e.setWaypointIndex(3), e.setHomeSpot(point);
    e.setGuardSpot(point), e.setSquadSlot(2), e.clearOrders(true), e.selectMode(1), e.stepMode(true);
    e.setTimer(other, 1.0f), e.setCounter(other, 2), e.explode(), e.arm(other, other), e.disarm(), e.impact(CombatMessage());
    e.startFlight(Matrix3(), String("s"), point, 1), e.showEffect(Matrix3(), String("s"), String("q"), 1);
    e.arrive(point), e.flightEnded(), e.spawnCorpseMark(other), e.setMotionFlags(1, 1, 0, 1, 1, 1);
    e.setMotion(point, point, 1.0f, point, 0, 0), e.onLanded(), e.setDriver(other), e.reactivate(), e.deactivate();
    e.addActiveEffect(other), e.removeActiveEffect(other), e.setScriptState(3), e.onSpeech();
    // A default-constructed command is enough, since the base is expected to ignore it whatever it
    // holds.
    e.setChatNode(String("c")), e.setSpeechNode(String("s")), e.executeCommand(CommandRecord()), e.setPlaced(true);
}

// The entity's record and sync state: what "unchanged" means.
std::string imageBytes(Entity& e) {
    // Two images are compared with each other and with nothing else, so the byte order is free as
    // long as both come from this function. A change to a field that neither the two writers nor
    // the list below covers goes unnoticed; a new field of the entity that must stay untouched has
    // to be added here.
    return writtenBy([&](BOStream& out) {
        e.writeStream(out);
        e.writeSyncState(out);
        // These are bookkeeping fields such as flags, stamps and handles, added by hand beside the
        // output of the two writers. Handles go in through value(), which turns them into
        // something the stream can take.
        out << e.selfHandle.value() << e.deleted << e.changedFrame << e.selected << e.overlay.value()
            << e.vehicle.value() << e.reachable << e.fromFile << e.renderFlags << e.mapFlags << e.flags;
    });
}

// GoogleTest builds a new fixture object for each test, so entities, names and map contents do not
// carry over from one test to the next through the scope. Process-wide settings such as the game
// options are not part of it, and a test that changes them has to put them back itself.
class EntityBase : public ::testing::Test {
protected:
    // Owns the world the test works in. Entities from addToWorld() get a slot and a handle in it,
    // whereas an entity declared as a local variable has neither.
    WorldScope scope;
};

// Asks every row of the table twice, first of an ordinary entity and then of the world's null
// entity. Callers that follow a dead handle end up at the null entity, so it has to give the same
// harmless answers.
TEST_F(EntityBase, BaseAnswersOfTheInterface) {
    Entity* plain = addToWorld();
    plain->displayName = "Crate";
    Entity* null = scope.world.nullEntity;
    for (Entity* e : {plain, null}) {
        SCOPED_TRACE(e == null ? "null entity" : "plain entity");
        for (const Answer& a : answers()) {
            SCOPED_TRACE(a.operation);
            EXPECT_EQ(a.ask(*e), a.expected);
        }
        // The image is taken after the queries have run, so it measures the void operations alone.
        // Anything a query had changed would already be part of this starting point.
        const std::string before = imageBytes(*e);
        callEveryVoidOperation(*e);
        EXPECT_EQ(imageBytes(*e), before);
    }
    // The verb is the display name unless a class says otherwise, which is why the null entity,
    // whose name was not set, is checked separately below.
    EXPECT_EQ(plain->useVerb(), String("Crate"));
    EXPECT_EQ(plain->getDisplayName(), String("Crate"));
    EXPECT_EQ(null->useVerb(), String());
    EXPECT_EQ(null->className, String("nullEntity"));
    EXPECT_EQ(plain->getClassType().name(), String("Entity"));
    // The shared records are the constructor's values.
    EXPECT_EQ(Attributes::defaultRecord().stats[Stats::perception], 0);
    // The table compares the shared records by address and says nothing about their contents.
    // These checks cover the contents, and they come after the void operations have been given the
    // records by reference.
    EXPECT_EQ(WeaponMode::defaultRecord().animationName, String("Single"));
    EXPECT_EQ(WeaponMode::defaultRecord().maximumRange, 1.0f);
    EXPECT_EQ(ActorStatus::defaultRecord().hitPoints, 0);
}

TEST_F(EntityBase, SettersAndBrokenState) {
    Entity* e = addToWorld();
    // The return value tells whether the state changed, not whether the entity is broken: the
    // first call gives true, a repeat gives false. repair() follows the same rule in the other
    // direction.
    EXPECT_TRUE(e->setBroken());
    EXPECT_TRUE(e->isBroken());
    EXPECT_FALSE(e->setBroken());
    EXPECT_TRUE(e->repair());
    EXPECT_FALSE(e->isBroken());
    EXPECT_FALSE(e->repair());

    // The linked handle is kept in the field attached, the same one in which a trap later in these
    // tests names its owner.
    e->setLinkedHandle(other);
    EXPECT_EQ(e->attached, other);
    e->setInternalName(String("crate_01"));
    EXPECT_EQ(e->internalName(), String("crate_01"));
    EXPECT_EQ(e->name, String("crate_01"));
    // Setting a trap does not check that the handle leads to a live entity; the handle is stored
    // as given and judged later, when it is used.
    EXPECT_TRUE(e->setTrap(other));
    EXPECT_EQ(e->trap, other);
    // The query has a side effect: it looks the handle up, finds nothing and clears the field. The
    // check that the trap was stored must therefore stand before this line.
    EXPECT_FALSE(e->hasTrap());
    EXPECT_TRUE(e->trap.isNull());  // stale: cleared

    // With sex 1 both queries answer true, and with sex 2 only isFemale() does. The value 1 thus
    // shows that genderName() asks isMale() first; in the other order it would return "Female" for
    // it.
    struct Sexed : Entity {
        int32_t sex = 0;
        bool isMale() override { return sex == 1; }
        bool isFemale() override { return sex >= 1; }
    } sexed;
    EXPECT_EQ(sexed.genderName(), String("Thing"));
    sexed.sex = 2;
    EXPECT_EQ(sexed.genderName(), String("Female"));
    sexed.sex = 1;
    EXPECT_EQ(sexed.genderName(), String("Male"));
}

TEST_F(EntityBase, ConstructionAndReset) {
    // Lives on the stack and was never added to the world, so these are the values of the
    // constructor alone.
    Entity fresh;
    EXPECT_EQ(fresh.className, String("Entity"));
    EXPECT_EQ(fresh.displayName, String());
    EXPECT_EQ(fresh.itemType, String());
    EXPECT_EQ(fresh.tileIndex, 0);
    EXPECT_EQ(fresh.colourLayers[3], ColourLayer());

    // From here to the call of reset() the fields get values that differ from their reset values,
    // so a field that reset() forgets keeps a telltale. A new field needs a line here and one
    // among the checks, either as reset or as kept.
    Entity* e = addToWorld();
    e->displayName = "Door";
    e->itemType = "Metal";
    e->tagName = "door1";
    e->entPath = "entities/door.ent";
    e->spriteName = "door.spr";
    e->sequenceName = "open";
    e->sequence.steps = {1, 2};
    // The four handles of this block all differ, and reset() treats them in two ways: attached and
    // trap survive, while overlay and vehicle become null.
    e->attached = EntityHandle(3, 4);
    e->trap = EntityHandle(5, 6);
    e->className = "Door";
    e->mapFlags = 0x81;
    e->id = 777;
    e->overlay = EntityHandle(7, 8);
    e->vehicle = EntityHandle(9, 10);
    // Every bit is set in all five fields, so a partial clearing can be told from a full one. For
    // renderFlags this matters, because it does not return to 0.
    e->fromFile = e->selected = e->noLabel = e->broken = e->renderFlags = 0xFF;
    e->footprint[2] = 5;
    e->spriteExtent = Rect{1, 2, 3, 4};
    e->bounds = MapBox{1, 2, 3, 4, 5, 6};
    e->changedFrame = 9;
    e->visitStamp = 4, e->tileFlags = 4, e->group = 4, e->flags = 4, e->hidden = 1, e->visibleStamp = 3;
    e->orientation.setRotationY(1.0f);
    e->position = Vec3(1, 2, 3);
    e->centreOffset = Vec3(1, 2, 3);
    e->playerIndex = 2, e->nextEngineThink = 3.0f, e->nextGameThink = 4;
    // One value for five fields, but not one outcome: four of them go back to 0 and sequenceDelay
    // goes back to 66.
    e->spriteIndex = e->sequenceIndex = e->sequenceFrame = e->animationFrame = e->sequenceDelay = 12;
    e->animationRotation = 3;
    e->colourLayers[1] = ColourLayer{0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    e->name = "x";
    e->reset();

    // The handle is not lost but taken again from the world slot named by tileIndex. The entity
    // stays in the world after a reset and can still be reached through its handle.
    EXPECT_EQ(e->selfHandle, scope.world.handleOf(e->tileIndex));
    EXPECT_FALSE(e->selfHandle.isNull());
    // The sum stands for five separate checks. When it fails, the single fields have to be looked
    // at to see which one was left over.
    EXPECT_EQ(e->fromFile + e->deleted + e->selected + e->noLabel + e->broken, 0);
    EXPECT_FALSE(e->isRegistered());
    EXPECT_EQ(e->spriteExtent, Rect());
    EXPECT_EQ(e->bounds, MapBox());
    EXPECT_EQ(e->changedFrame, 0);
    EXPECT_EQ(e->visitStamp + e->tileFlags + e->group + e->flags + e->hidden, 0u);
    // Unlike the other stamps this one returns to the largest 32-bit value, not to 0.
    EXPECT_EQ(e->visibleStamp, 0xFFFFFFFFu);
    EXPECT_EQ(e->orientation, Matrix3());
    EXPECT_EQ(e->position, Vec3());
    EXPECT_EQ(e->centreOffset, Vec3());
    EXPECT_EQ(e->playerIndex, 0);
    EXPECT_EQ(e->nextEngineThink, 0.0f);
    EXPECT_EQ(e->nextGameThink, 0u);
    EXPECT_EQ(e->spriteIndex + e->sequenceIndex + e->sequenceFrame + e->animationFrame, 0);
    EXPECT_EQ(e->sequenceDelay, 66);
    EXPECT_EQ(e->animationRotation, 0);
    EXPECT_EQ(e->colourLayers[1], ColourLayer());
    // Starting from 0xFF, bit 0 is gone and the seven others are set, which gives 0xFE.
    EXPECT_EQ(e->renderFlags, 0xFE);  // only the fade-in bit
    // The internal name falls back to a fixed text rather than to an empty one, while the display
    // name and the tag are left alone.
    EXPECT_EQ(e->name, String("No Name"));
    EXPECT_TRUE(e->overlay.isNull());
    EXPECT_TRUE(e->vehicle.isNull());
    // Kept.
    EXPECT_EQ(e->displayName, String("Door"));
    EXPECT_EQ(e->itemType, String("Metal"));
    EXPECT_EQ(e->tagName, String("door1"));
    EXPECT_EQ(e->entPath, String("entities/door.ent"));
    EXPECT_EQ(e->spriteName, String("door.spr"));
    EXPECT_EQ(e->sequenceName, String("open"));
    // The extra parentheses keep the comma inside the braces from being read as a separator of
    // macro arguments.
    EXPECT_EQ(e->sequence.steps, (std::vector<int16_t>{1, 2}));
    EXPECT_EQ(e->attached, EntityHandle(3, 4));
    EXPECT_EQ(e->trap, EntityHandle(5, 6));
    EXPECT_EQ(e->className, String("Door"));
    // The map flags are kept even though the render flags, selection and other flags beside them
    // are not.
    EXPECT_EQ(e->mapFlags, 0x81);
    EXPECT_EQ(e->id, 777u);
}

TEST_F(EntityBase, ResetOfARegisteredEntityLeavesTheMap) {
    ASSERT_TRUE(scope.world.map.create(MapBox{0, 0, 0, 512, 256, 512}));
    Entity* e = addToWorld();
    e->bounds = MapBox{0, 0, 0, 8, 8, 8};
    e->position = Vec3(10, 0, 10);
    // Setting bounds and position does not put the entity on the map by itself; this call does,
    // and isRegistered() confirms it before the reset is tried. Without that check an empty search
    // at the end would prove nothing.
    e->updateMapBounds();
    ASSERT_TRUE(e->isRegistered());
    e->reset();
    ListCollision search;
    // The search box equals the whole map, so an entry left behind anywhere would be hit. Asking
    // the map itself is stronger than asking the entity, whose own flag might be cleared while the
    // map still held a pointer to it.
    search.box = MapBox{0, 0, 0, 512, 256, 512};
    search.begin();
    scope.world.map.search(search);
    EXPECT_TRUE(search.hits.empty());
}

// A trap that records what it was told.
struct TrapDouble : Entity {
    // Not owned, and null unless a test wants the record. The destroy test points it at a local
    // vector that outlives the call of destroy().
    std::vector<std::string>* log = nullptr;
    EntityHandle ownerSeen, holderSeen;
    bool isTrap() override { return true; }
    // Keeps both arguments apart, since postLoad() is expected to pass a null owner and the loaded
    // entity as the holder.
    void arm(EntityHandle owner, EntityHandle holder) override {
        ownerSeen = owner;
        holderSeen = holder;
    }
    // Takes its snapshot of the owner before handing over to the base class. The guard on deleted
    // keeps a repeated call from adding a second entry.
    void destroy() override {
        // What the owner looked like while its parts went.
        if (log && !deleted) {
            // The lookup runs on a copy, because looking up a handle that has gone stale may clear
            // it, and attached should stay as the test set it.
            EntityHandle h = attached;
            Entity* owner = h.getEntity();
            std::vector<EntityHandle> tagged;
            // Counts the entities still found under the owner's tag at this moment; 1 means that
            // the owner has not yet left the name table.
            theWorld->findByName(String("chest"), tagged);
            log->push_back(std::string("part goes; owner live ") + (owner != theWorld->nullEntity ? "1" : "0") +
                           " tagged " + std::to_string(tagged.size()) + " on map " +
                           (owner->isRegistered() ? "1" : "0"));
        }
        // Without this call the trap would neither be marked deleted nor queued, and the order of
        // the pending deletes could not be checked.
        Entity::destroy();
    }
};

TEST_F(EntityBase, PostLoadEntersTheTagAndArmsTheTrap) {
    Entity* chest = addToWorld();
    auto* t = addToWorld<TrapDouble>();
    chest->tagName = "chest";
    chest->trap = t->selfHandle;
    // Does two jobs in one call: it enters the tag so that findByName() can find the entity, and
    // it arms the trap with this entity as its holder.
    chest->postLoad();
    std::vector<EntityHandle> found;
    scope.world.findByName(String("chest"), found);
    EXPECT_EQ(found, std::vector<EntityHandle>{chest->selfHandle});
    EXPECT_TRUE(t->ownerSeen.isNull());
    EXPECT_EQ(t->holderSeen, chest->selfHandle);
    EXPECT_TRUE(chest->hasTrap());

    // Deleted: no tag. A stale trap: no call.
    Entity* gone = addToWorld();
    gone->tagName = "chest";
    // The index is that of the real trap but the stamp does not match, so the handle must count as
    // stale. A lookup that went by index alone would arm the trap on behalf of the wrong entity.
    gone->trap = EntityHandle(99, t->tileIndex);
    // Set by hand rather than through destroy(), so the entity is not queued for deletion. The
    // flag is taken back at the end of the test.
    gone->deleted = 1;
    // Cleared so that the later check can tell a new call of arm() from the one made for the
    // chest.
    t->holderSeen = EntityHandle();
    gone->postLoad();
    // The vector still holds the result of the first search. A size of 1 shows that findByName()
    // replaces the contents, since appending would give 2, and that the deleted entity's tag was
    // not entered.
    scope.world.findByName(String("chest"), found);
    EXPECT_EQ(found.size(), 1u);
    EXPECT_TRUE(t->holderSeen.isNull());
    gone->deleted = 0;
}

TEST_F(EntityBase, DestroyTakesItsPartsFirstThenLeavesEverything) {
    ASSERT_TRUE(scope.world.map.create(MapBox{0, 0, 0, 512, 256, 512}));
    std::vector<std::string> log;
    Entity* chest = addToWorld();
    auto* t = addToWorld<TrapDouble>();
    t->log = &log;
    // The trap points back at the chest through attached, and the chest owns the trap through its
    // trap field. The first link serves the snapshot, the second is what destroy() follows.
    t->attached = chest->selfHandle;
    chest->trap = t->selfHandle;
    chest->tagName = "chest";
    chest->postLoad();
    chest->bounds = MapBox{0, 0, 0, 8, 8, 8};
    chest->position = Vec3(10, 0, 10);
    chest->updateMapBounds();
    // Copies made before the destruction, used later to check that old handles no longer lead to
    // the entities.
    const EntityHandle chestHandle = chest->selfHandle, trapHandle = t->selfHandle;
    // Drawn last frame, and selected: its area is redrawn, grown by 10, while
    // it is still on the map (once off it, only the old area would be).
    MapRenderInfo record;
    // The record is a local object and the chest merely points to it, so it has to outlive every
    // call below that may touch the chest.
    record.object = chest;
    record.screenRect = Rect{40, 50, 60, 90};
    // Chosen to differ from the expected area, so that an unchanged value cannot pass for a
    // correct one.
    record.lastDrawnRect = Rect{1, 2, 3, 4};
    chest->renderInfo = &record;
    chest->selected = 1;

    chest->destroy();
    const Projection& view = scope.world.map.getProjection();
    // The screen area {40, 50, 60, 90} grows by 10 on each side to {30, 40, 70, 100} and is then
    // moved by the negative view offset. The result replaces the old last-drawn area.
    EXPECT_EQ(record.lastDrawnRect, (Rect{30, 40, 70, 100}.offsetBy(-view.offsetX, -view.offsetY)));
    EXPECT_EQ(record.dirty, 0);
    // All three facts are seen from inside the trap's destroy(): the chest can still be looked up,
    // is still found by its tag and is still on the map. Parts may rely on their owner while they
    // go, so it must not leave these places before they are done.
    EXPECT_EQ(log, std::vector<std::string>{"part goes; owner live 1 tagged 1 on map 1"});
    // Reading both entities here is possible because destroy() queues them and leaves the objects
    // in memory until the queue is flushed.
    EXPECT_TRUE(chest->deleted);
    EXPECT_TRUE(t->deleted);
    EXPECT_FALSE(chest->isRegistered());
    std::vector<EntityHandle> found;
    scope.world.findByName(String("chest"), found);
    EXPECT_TRUE(found.empty());
    EntityHandle h = chestHandle;
    EXPECT_EQ(h.getEntity(), scope.world.nullEntity);
    // The trap stands before its owner in the queue, which follows from the parts being destroyed
    // first.
    EXPECT_EQ(scope.world.pendingDeletes, (std::deque<Entity*>{t, chest}));

    // Again: nothing more happens.
    chest->destroy();
    chest->destroyWithReason(String("explode"));
    EXPECT_EQ(scope.world.pendingDeletes.size(), 2u);
    scope.world.flushDeletes();
    EntityHandle th = trapHandle;
    EXPECT_EQ(th.getEntity(), scope.world.nullEntity);
}

// The chain runs from a to b to c and back to a. The walk has to recognise that a is already being
// destroyed when it comes round again, otherwise it would recurse without end.
TEST_F(EntityBase, DestroyEndsOnAnOwnershipCycle) {
    Entity* a = addToWorld();
    Entity* b = addToWorld();
    Entity* c = addToWorld();
    a->trap = b->selfHandle;
    b->trap = c->selfHandle;
    c->trap = a->selfHandle;
    a->destroy();
    EXPECT_TRUE(a->deleted && b->deleted && c->deleted);
    // Three entries for three entities: coming back to a must not queue it a second time.
    EXPECT_EQ(scope.world.pendingDeletes.size(), 3u);

    // The shortest possible cycle, an entity that is its own part.
    Entity* self = addToWorld();
    self->trap = self->selfHandle;
    self->destroy();
    EXPECT_TRUE(self->deleted);
    // The three entities from the first cycle have not been flushed yet, so the count goes from 3
    // to 4.
    EXPECT_EQ(scope.world.pendingDeletes.size(), 4u);
    scope.world.flushDeletes();
}

TEST_F(EntityBase, OwnsAndMarkReachable) {
    Entity* a = addToWorld();
    Entity* b = addToWorld();
    Entity* c = addToWorld();
    Entity* d = addToWorld();
    a->trap = b->selfHandle;
    b->trap = c->selfHandle;
    c->trap = b->selfHandle;  // a cycle below a
    EXPECT_TRUE(a->owns(b->selfHandle));
    // Ownership reaches one level down: c belongs to b and is not counted as a part of a, although
    // marking and destroying do go further down.
    EXPECT_FALSE(a->owns(c->selfHandle));
    // Same index, next stamp, so the handle refers to another occupant of the slot. The cast is
    // needed because adding 1 widens the stamp to int, and it wraps 65535 round to 0.
    EXPECT_FALSE(a->owns(EntityHandle(uint16_t(b->selfHandle.stamp + 1), b->selfHandle.index)));
    EXPECT_FALSE(a->owns(EntityHandle()));
    EXPECT_FALSE(a->owns(EntityHandle(0, 0)));

    // Follows the whole chain, unlike owns(). The link from c back to b means that an entity
    // already marked must end the walk.
    a->markReachable();
    EXPECT_TRUE(a->reachable && b->reachable && c->reachable);
    EXPECT_FALSE(d->reachable);
    // A lookup that finds nothing yields the null entity, so it must not pick up a mark along the
    // way.
    EXPECT_FALSE(scope.world.nullEntity->reachable);

    // A part that has gone: nothing to own, nothing to mark.
    EntityHandle bh = b->selfHandle;
    // The first walk left the mark set; it is taken off so that the check after the second walk
    // can see a new one.
    b->reachable = 0;
    // Takes c with it, since c is the trap of b, and the link from c back to b ends there.
    b->destroy();
    EXPECT_FALSE(a->owns(bh));
    a->markReachable();
    EXPECT_FALSE(b->reachable);
    std::vector<EntityHandle> parts;
    a->collectHandles(parts);
    EXPECT_TRUE(parts.empty());
    scope.world.flushDeletes();
}

// Players 0 to 3 on teams 1, 2, 1 and 3; player 3 is led by a Controller,
// player 0 is the squad.
class Relations : public EntityBase {
protected:
    // The world's player list starts from a resize to four, and each team number is also an index
    // into the relation matrix. Players 0 and 2 share team 1, so they are allies through the
    // team's relation to itself.
    void SetUp() override {
        scope.world.players.resize(4);
        const uint16_t teams[4] = {1, 2, 1, 3};
        for (int i = 0; i < 4; ++i) scope.world.players[size_t(i)].team = teams[i];
        scope.world.players[0].mode = Player::SquadMode;
        scope.world.players[3].mode = Player::ControllerMode;
        auto& r = scope.world.currentRelations;
        // The first index is the team that holds the opinion and the second the team it is about.
        // The pairs are deliberately unequal, -5 against 7 and 4 against -9, so reading the matrix
        // the wrong way round gives a different number.
        r[1][2] = -5, r[2][1] = 7, r[1][1] = 10, r[1][3] = 4, r[3][1] = -9;
    }
    // Gives the entity a slot in the world as well as a player; relationTo() needs both.
    Entity* of(int32_t player) {
        Entity* e = addToWorld();
        e->playerIndex = player;
        return e;
    }
};

TEST_F(Relations, RelationToReadsTheMatrix) {
    Entity* squad = of(0);
    struct Case {
        int32_t player;
        int32_t relation;
    };
    // The squad is on team 1. Player 1 is on team 2, so the answer is r[1][2] = -5. For player 3
    // the plain reading would be r[1][3] = 4, but the answer comes from r[3][1] = -9. Player 7
    // lies beyond the list of four, which counts as neutral.
    const Case cases[] = {{0, 10}, {1, -5}, {2, 10}, {3, -9} /* swapped: controller's row */, {7, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.player);
        Entity* them = of(c.player);
        EXPECT_EQ(squad->relationTo(them->selfHandle), c.relation);
        // The three queries follow from the sign of the relation alone, and exactly one of them is
        // true for any value.
        EXPECT_EQ(squad->isHostileTo(them->selfHandle), c.relation < 0);
        EXPECT_EQ(squad->isAlliedTo(them->selfHandle), c.relation > 0);
        EXPECT_EQ(squad->isNeutralTo(them->selfHandle), c.relation == 0);
    }
    // Seen from the others' side there is no swap.
    EXPECT_EQ(of(1)->relationTo(squad->selfHandle), 7);
    // Player 3 reads its own row here, r[3][1], so it and the squad agree on -9 from both sides.
    EXPECT_EQ(of(3)->relationTo(squad->selfHandle), -9);

    Entity* them = of(1);
    EntityHandle stale = them->selfHandle;
    them->destroy();
    // While it lived, an entity of player 1 gave -5. Once its handle is stale the relation is 0,
    // so nobody is hostile to something that has gone.
    EXPECT_EQ(squad->relationTo(stale), 0);
    Entity loose;  // in no slot
    // Player 0 would be a valid index and give -5 towards player 1; the result of 0 comes from the
    // asking entity having no slot.
    loose.playerIndex = 0;
    EXPECT_EQ(loose.relationTo(of(1)->selfHandle), 0);
    scope.world.flushDeletes();
}

// Replaces the shared default record with one of its own, so a test can set the perception of this
// viewer without touching other entities.
struct Watcher : Entity {
    Attributes current;
    const Attributes& currentAttributes() const override { return current; }
};

// Plain switches for the two states that visibility() treats specially: a corpse and a concealed
// entity.
struct Target : Entity {
    bool corpse = false, concealed = false;
    bool isCorpse() override { return corpse; }
    bool isConcealed() override { return concealed; }
};

TEST_F(Relations, VisibilityAndTheNearTest) {
    // A watcher in no slot has no sight-cache entries: only the near test speaks.
    Watcher watcher;
    // The reach is 1.2 times perception, here 1.2 x 5 = 6.
    watcher.current.stats[Stats::perception] = 5;  // reach 6
    watcher.position = Vec3(10.0f, 1.0f, 10.0f);
    auto* target = addToWorld<Target>();
    struct Case {
        Vec3 at;
        int32_t seen;
    };
    // The watcher stands at height 1, so the height difference must lie strictly between -1 and
    // 2.5: a target at 0.01 gives -0.99 and passes, one at 3.5 gives exactly 2.5 and fails.
    // Distance is strict too: 16 - 10 = 6 fails and 5.99 passes.
    const Case cases[] = {
        {Vec3(10.0f, 0.0f, 10.0f), 0},      // dy = -1
        {Vec3(10.0f, 0.01f, 10.0f), 2},     // just above
        {Vec3(10.0f, 3.5f, 10.0f), 0},      // dy = 2.5
        {Vec3(10.0f, 3.49f, 10.0f), 2},
        {Vec3(16.0f, 1.0f, 10.0f), 0},      // distance 6 = 1.2 x perception
        {Vec3(15.99f, 1.0f, 10.0f), 2},
        {Vec3(10.0f, 1.0f, 4.01f), 2},
    };
    for (const Case& c : cases) {
        // The sum of the coordinates is merely a label, and it comes out different for each of the
        // seven cases.
        SCOPED_TRACE(c.at.x + c.at.y + c.at.z);
        target->position = c.at;
        // The value 2 stands for a target noticed by nearness and is given only when the second
        // argument asks for it. canSee() agrees with the answer for false, so nearness alone does
        // not count as seeing.
        EXPECT_EQ(watcher.visibility(target->selfHandle, true), c.seen);
        EXPECT_EQ(watcher.visibility(target->selfHandle, false), 0);
        EXPECT_FALSE(watcher.canSee(target->selfHandle));
    }
    target->position = Vec3(11.0f, 1.0f, 10.0f);
    // A perception of 0 makes the reach 0, so even a target 1 away goes unnoticed.
    watcher.current.stats[Stats::perception] = 0;
    EXPECT_EQ(watcher.visibility(target->selfHandle, true), 0);

    target->corpse = true;
    // A corpse is reported as visible with no cached sight and no near test, even to this watcher
    // in no slot.
    EXPECT_EQ(watcher.visibility(target->selfHandle, false), 1);
    EXPECT_TRUE(watcher.canSee(target->selfHandle));
    target->corpse = false;
}

TEST_F(Relations, ConcealedAndTheSightCache) {
    // The map begins below zero because the wall further down is placed at z = -2.
    ASSERT_TRUE(scope.world.map.create(MapBox{-512, 0, -512, 512, 256, 512}));
    // The time at which the first sight answer is cached; the expiry below is measured from it.
    scope.world.tickTime = 4.0f;
    auto place = [](Entity* e, float x) {
        e->bounds = MapBox{0, 0, 0, 4, 8, 4};
        e->position = Vec3(x, 0.0f, 0.0f);
        e->updateMapBounds();
    };
    auto* viewer = addToWorld<Watcher>();
    viewer->playerIndex = 0;
    place(viewer, 0.0f);
    auto* target = addToWorld<Target>();
    // The squad's relation to player 3 is -9 through the swap, and player 3 reads the same -9
    // itself.
    target->playerIndex = 3;  // hostile both ways
    place(target, 10.0f);

    EXPECT_EQ(viewer->visibility(target->selfHandle, false), 1);
    EXPECT_TRUE(viewer->checkSightCache(target->selfHandle));
    EXPECT_TRUE(viewer->canSee(target->selfHandle));
    target->concealed = true;
    // Concealment overrides a positive cached answer, as the line before last shows that sight as
    // such is clear.
    EXPECT_EQ(viewer->visibility(target->selfHandle, false), 0);
    // Player 2 is on the same team as the viewer, with a relation of 10, and concealment does not
    // hide an entity from its allies.
    target->playerIndex = 2;  // an ally of player 0
    EXPECT_EQ(viewer->visibility(target->selfHandle, false), 1);
    // Taken back so that the wall is the one thing left that can hide the target.
    target->concealed = false;

    // A wall between them, asked after the cached answer expired.
    Entity* wall = addToWorld();
    wall->bounds = MapBox{0, 0, 0, 8, 16, 16};
    wall->position = Vec3(5.0f, 0.0f, -2.0f);
    wall->updateMapBounds();
    // The wall is already on the map, but the time has not moved since the answer was stored, so
    // the old answer is still given. Sight may lag behind the map for as long as an entry lives.
    EXPECT_TRUE(viewer->checkSightCache(target->selfHandle));  // still cached
    // Three time units on, the entry has expired and the next question is worked out afresh, now
    // with the wall in the way.
    scope.world.tickTime = 7.0f;
    EXPECT_FALSE(viewer->checkSightCache(target->selfHandle));
    EXPECT_EQ(viewer->visibility(target->selfHandle, false), 0);
}

TEST_F(EntityBase, SayAndShowText) {
    Entity* e = addToWorld();
    // The name contains format directives on purpose. It must be inserted as plain text: if it
    // became part of the format string, %s and %n would read and write through arguments that do
    // not exist.
    e->displayName = "Bob %s%n";
    WarningCapture warnings;
    e->say("found %d keys", 3);
    const std::string text = "Entity: Bob %s%n: found 3 keys";
    // An assertion rather than an expectation, because front() on an empty queue is undefined.
    ASSERT_EQ(World::textQueue().size(), 1u);
    const World::QueuedText& q = World::textQueue().front();
    EXPECT_EQ(std::string(q.text.c_str()), text);
    EXPECT_EQ(q.speaker, e->selfHandle);
    EXPECT_EQ(q.colour.r, 0);
    EXPECT_EQ(q.colour.g, 255);
    EXPECT_EQ(q.colour.b, 255);
    EXPECT_EQ(q.colour.a, 255);
    // The same text goes two ways, once into the queue for display and once as a single warning
    // under the entity's source name.
    ASSERT_EQ(warnings.count(), 1u);
    EXPECT_TRUE(warnings.saw("game/entity/entity"));
    EXPECT_TRUE(warnings.saw(text));
}

// Writes each call down as one line of text, so that the calls, their arguments and their order
// can be compared in one step.
struct Handler : WorldHandler {
    std::vector<std::string> lines;
    void logEntityMessage(EntityHandle h, const String& text, int32_t value, uint32_t colour) override {
        lines.push_back("log " + std::to_string(h.index) + " " + text.c_str() + " " + std::to_string(value) + " " +
                        std::to_string(colour));
    }
    void entityNotice(EntityHandle h, const String& text, uint32_t colour) override {
        lines.push_back("notice " + std::to_string(h.index) + " " + text.c_str() + " " + std::to_string(colour));
    }
};

TEST_F(EntityBase, MessagesWithinTheFilterReachTheHandler) {
    Entity* e = addToWorld();
    // The options are global and outlive the test, so the old value is kept and put back before
    // the result is checked.
    const int32_t oldFilter = options.game.messageFilter;
    const std::string self = std::to_string(e->selfHandle.index);
    // With no handler installed, both calls must simply do nothing; neither text may turn up in
    // the list later.
    e->message(String("no handler"), 1, 2, 3);
    e->notifyHandler(String("no handler"), 4);
    Handler handler;
    scope.world.handler = &handler;
    options.game.messageFilter = 1;
    // The second argument is the message's level, and a message passes when its level is not above
    // the filter. With a filter of 1 this one gets through and the next, at level 2, is dropped;
    // with a filter of 2 the level 2 message gets through.
    e->message(String("one"), 1, 7, 0xFFFFFFFF);
    e->message(String("two"), 2, 7, 0xFFFFFFFF);
    options.game.messageFilter = 2;
    e->message(String("two again"), 2, 8, 1);
    // A notice carries no level, so it is not compared with the filter.
    e->notifyHandler(String("over here"), 5);
    options.game.messageFilter = oldFilter;
    // The handler is a local object, so the world must let go of it before the test returns.
    scope.world.handler = nullptr;
    EXPECT_EQ(handler.lines, (std::vector<std::string>{"log " + self + " one 7 4294967295",
                                                       "log " + self + " two again 8 1",
                                                       "notice " + self + " over here 5"}));
}

// Pins the layout byte for byte. Both ends of a connection have to agree on it, so a changed order
// or width has to be made in the writer and in the expected string together.
TEST_F(EntityBase, SyncStateBytesInOrder) {
    Entity* e = addToWorld();
    e->position = Vec3(1.5f, -2.0f, 3.25f);
    e->displayName = "D";
    e->name = "In";
    e->spriteName = "s.spr";
    e->sequence.name = "walk";
    e->sequence.animationSet = 2;
    e->sequence.steps = {4, -3};
    e->sequence.values = {0.5f, 1.0f};
    // The bytes of these four numbers all differ, so swapped fields or swapped byte order would
    // show in the comparison.
    e->sequenceIndex = 0x0102, e->sequenceFrame = 0x0304, e->sequenceDelay = 0x0506, e->animationFrame = 0x0708;
    e->animationRotation = -2;
    for (int i = 0; i < 4; ++i) e->colourLayers[i] = ColourLayer{float(i), 0.5f, 0.25f, 0.125f, 2.0f};
    e->nextEngineThink = 9.5f;
    // Eight different bytes, which makes the order of the two 32-bit halves visible: the low half
    // 0x55667788 is expected first.
    e->nextGameThink = 0x1122334455667788ull;
    e->playerIndex = -3;
    // Each text is written as a 32-bit length followed by its characters, without a terminator.
    // Position and the three texts take 12 + 5 + 6 + 9 = 32 bytes.
    std::string want = f32(1.5f) + f32(-2.0f) + f32(3.25f) + le32(1) + "D" + le32(2) + "In" + le32(5) + "s.spr";
    // One count of 2 serves both lists, the steps and then the values, so the two must have the
    // same length. The sequence's name and animation set come after them, though they were set
    // first.
    want += le32(2) + le16(4) + le16(uint16_t(-3)) + f32(0.5f) + f32(1.0f) + le32(4) + "walk" + le16(2);
    // The rotation takes a single byte, in which -2 becomes 0xFE.
    want += le16(0x0102) + le16(0x0304) + le16(0x0506) + le16(0x0708) + std::string(1, char(0xFE));
    // Four layers of five floats make 80 bytes. With the 16 bytes of the last line the whole image
    // comes to 163.
    for (int i = 0; i < 4; ++i) want += f32(float(i)) + f32(0.5f) + f32(0.25f) + f32(0.125f) + f32(2.0f);
    want += f32(9.5f) + le32(0x55667788) + le32(0x11223344) + le32(uint32_t(-3));
    // The lambda has to hand back the writer's result through a captured variable, because
    // writtenBy() returns the bytes.
    bool ok = false;
    EXPECT_EQ(writtenBy([&](BOStream& out) { ok = e->writeSyncState(out); }), want);
    EXPECT_TRUE(ok);
}

TEST_F(EntityBase, CollideDestroysWhatTheBoxMeets) {
    ASSERT_TRUE(scope.world.map.create(MapBox{0, 0, 0, 512, 256, 512}));
    auto place = [](Entity* e, float x, float y) {
        e->bounds = MapBox{0, 0, 0, 8, 8, 8};
        e->position = Vec3(x, y, 10.0f);
        e->updateMapBounds();
    };
    // Notes the reason and then passes it on to the base class; without that second step the
    // entity would not be marked deleted.
    struct Reason : Entity {
        String reason;
        void destroyWithReason(const String& r) override {
            reason = r;
            Entity::destroyWithReason(r);
        }
    };
    auto* falling = addToWorld<Reason>();
    // Low enough at 1.5 for its box to overlap those of the two entities standing at height 0, one
    // slightly to either side of it.
    place(falling, 10.0f, 1.5f);
    auto* below1 = addToWorld<Reason>();
    place(below1, 9.0f, 0.0f);
    auto* below2 = addToWorld<Reason>();
    place(below2, 11.0f, 0.0f);
    auto* apart = addToWorld<Reason>();
    // At the same height as the two that are hit but well away in x, so it shows that the boxes
    // decide and not the height.
    place(apart, 30.0f, 0.0f);
    // Works on everything the box meets rather than stopping at the first hit, and leaves out the
    // falling entity itself, although its own box is on the map as well.
    falling->collide();
    EXPECT_EQ(below1->reason, String("explode"));
    EXPECT_EQ(below2->reason, String("explode"));
    EXPECT_TRUE(below1->deleted && below2->deleted);
    EXPECT_FALSE(falling->deleted);
    EXPECT_FALSE(apart->deleted);
    scope.world.flushDeletes();
}

}  // namespace
