#pragma once
// Entity: the base of every game object (characters and creatures, their
// brains and group controllers, doors, containers, lights, traps, items,
// effects, overlays, markers), at once a map object that the map engine
// stores, searches, sorts and draws, and a keyed record that files, the
// property editor and the text dumps read through one schema.
//
// The class carries one wide virtual interface: most operations serve one
// family of subclasses and answer a neutral value here, so game code holds
// an entity through an EntityHandle and asks it anything without knowing its
// class; kind queries (isActor, isDoor, isWeapon ...) tell the families
// apart. The base answers below are also the null entity's, which stands in
// for every stale handle. No file or message depends on the order of the
// operations: records are keyed and the sync state is written field by field.
//
// Life: made by its class descriptor (Entity::ClassType), placed in the
// World's table, registered in the map once placed, woken by its think and
// alarm times, destroyed with what it owns, and freed by the World after the
// think pass of the tick. Code never keeps an Entity pointer across ticks.
#include <cstdint>
#include <vector>

#include "model/core/action_result.h"
#include "model/core/combat.h"
#include "model/entity/colour_layer.h"
#include "model/entity/estream.h"
#include "model/world/entity_handle.h"
#include "morvane/map/map_object.h"
#include "morvane/map/map_units.h"
#include "morvane/sprite/sprite_data.h"
#include "morvane/string/string.h"

class ActorStatus;
class Attributes;
class BIStream;
class BOStream;
class FieldChecksum;
class MapObjectCore;
class Sprite;
struct SpriteDrawRequest;
class WeaponMode;
struct CombatMessage;
struct CommandRecord;
struct DemeanourLevel;
struct GameEvent;
struct NamedValue;
struct QuantityType;
struct Zone;

class Entity : public MapEntity, public EntityStreamStruct {
public:
    // The descriptor of one entity class: it makes entities of the class and
    // names it. Each class nests its own (ClassType + the class name) and
    // keeps one static instance; this one describes the plain Entity.
    class ClassType {
    public:
        virtual ~ClassType() = default;
        // A new entity of the class, or null when the class cannot be made.
        // Without addToWorld: the plain construction (the caller resets the
        // entity, as readEntityRef does). With it: made in the World's table,
        // with its handle, reset and parts made.
        virtual Entity* create(bool addToWorld);
        virtual String name() const;
        // Category flags. Only the value 2 is tested: an entity of such a
        // class is stored inside the record of its owner.
        virtual int32_t flags() const;
    };
    static ClassType classType;

    // Bits of renderFlags.
    enum : uint8_t { RENDER_FADE_IN = 0x1 };

    // The World's scale from map units to world units.
    static constexpr float worldScale = 0.25f;
    // The colour the selection marker under the selected entity is drawn
    // in; set once at start-up.
    static inline Vec3 selectionColour{0.0f, 1.0f, 0.0f};
    // The frame delay a sequence starts with, milliseconds.
    static constexpr uint16_t defaultSequenceDelay = 66;

    Entity();
    ~Entity() override;
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;

    // A plain entity, reset. The caller owns it; it is in no table.
    static Entity* construct();
    // A plain entity made in the World's table, with its handle from its new
    // slot; null when the table takes no more.
    static Entity* constructInWorld();

    // Set while a duplication streams an entity, so that "EntPath" travels
    // even while the World is loading. Whoever sets it restores it.
    static inline bool duplicating = false;

    // The record, after the two bases, in this order.
    EntityHandle selfHandle;      // from the World's table slot tileIndex; null when in none
    String className;             // "Entity"; each class's constructor stores its own
    String displayName;           // "Display Name"
    String itemType;              // "Item Type"; an actor's race type
    int32_t changedFrame = 0;     // the World's frame count + 1 at the last change of picture or box
    uint8_t renderFlags = 0;      // RENDER_FADE_IN
    int32_t playerIndex = 0;      // "Player Index"
    uint8_t deleted = 0;          // set by the World; most operations then do nothing
    String spriteName;            // "Sprite"
    String sequenceName;          // the selected sequence
    AnimationRecord sequence;     // copy of the selected sequence, with its program
    uint16_t spriteIndex = 0;     // in the map's sprite list; 0 none
    uint16_t sequenceIndex = 0;   // "sequenceIndex"
    uint16_t sequenceFrame = 0;   // "sequenceFrame": the program position; 0xFFFF before the first step
    uint16_t sequenceDelay = defaultSequenceDelay;  // "sequenceDelay", milliseconds
    uint16_t animationFrame = 0;  // "animationFrame"
    int8_t animationRotation = 0; // "animationRotation": 0 to directions - 1
    ColourLayer colourLayers[4];  // "Base", "Skin", "Hair", "Team"
    float nextEngineThink = 0.0f; // "Next Engine Think": tick time of the next think; 0 none
    uint64_t nextGameThink = 0;   // "NextGameThink": game milliseconds of the alarm; 0 none
    EntityHandle attached;        // "Attached": the entity this one rides on
    uint8_t broken = 0;           // "Broken"
    uint8_t selected = 0;         // the selected squad member
    // No name line over it in the map view. Its own byte: the map's passes
    // rewrite their bits of mapFlags every frame. Nothing in play reads it,
    // so neither the checksums nor the saved streams carry it.
    uint8_t noLabel = 0;
    EntityHandle trap;            // "Trap": owned, destroyed with the entity
    EntityHandle overlay;         // made by attachOverlay
    EntityHandle vehicle;         // what this one drives or rides
    uint8_t reachable = 0;        // mark of the World's leak report
    uint8_t fromFile = 0;         // read from, or overridden by, an entity file
    String entPath;               // "EntPath"
    String tagName;               // "Tag Name"
    int32_t serial = 0;           // given when read from a file; the World's diagnostics find it
    uint8_t turnFlag = 0;         // 1 while it is its turn in turn-based combat; saved games keep it
    Vec3 tintColour;              // drawn over the picture by tintAmount; not stored
    float tintAmount = 0.0f;

    // The schema: the fields above, keyed.
    void stream(EntityStream& s) override;
    Entity* streamedEntity() override { return this; }

    // What the map's render passes read of it: the selection flag (its
    // redrawn area grows) and the frame stamp of its last change.
    bool mapSelected() const override { return selected != 0; }
    int32_t mapChangedFrame() const override { return changedFrame; }

    // ---- Core and map ----
    // (MapEntity::lightAt is the first operation; the base answers white.)
    virtual void reservedHookA() {}
    // After a successful load: enters the tag name and arms the trap.
    virtual void postLoad();
    virtual void createParts() {}
    // Destroys the held items (Actor, Container).
    virtual void clearItems() {}
    virtual void recomputeStats() {}
    // Every class overrides it and calls the base first.
    virtual void reset();
    // Destroys what the entity owns, then takes it out of the name map and
    // the map and deletes it from the World. Nothing on a deleted entity.
    virtual void destroy();
    virtual void destroyWithReason(const String& reason);
    // Destroys every entity whose box meets this one's ("explode").
    virtual void collide();
    virtual void onRotated() {}
    // False, keeping the box, when the sprite cannot be had.
    virtual bool setSprite(const String& name);
    // Called when the sequence program runs out.
    virtual void onSequenceEnd() {}
    // Whether the sequence is played once: a restart (-4) or a jump back
    // (-5) then ends it as running out would. An effect played once must
    // end even when its sprite's sequence loops.
    virtual bool playsSequenceOnce() const { return false; }
    virtual void reservedHookB() {}
    virtual void reservedHookC() {}
    virtual void reservedHookD(int32_t) {}
    // The map's hooks on MapEntity. draw: over the selection marker when it
    // is the selected live one, pale while it hides or fades in, dim when
    // the record says the viewer sees it dimly; nothing when its sprite has
    // no such frame. pickTest: the sprite's opacity at the point, 0 then.
    void draw(Render* render, EntityDrawRecord& record) override;
    float pickTest(Render* render, const Point& point) override;
    virtual void think() {}
    virtual void onAlarm() {}
    virtual void playSoundEvent(int32_t /*event*/) {}
    virtual String soundType() { return String(); }
    virtual Vec3 reservedVector() { return Vec3(); }
    virtual void setAttachFrame(const Matrix3& /*frame*/) {}
    // A light only: it shows one flash and goes out (a muzzle flash).
    virtual void setFlashOnce() {}
    virtual void setLinkedHandle(EntityHandle handle) { attached = handle; }
    virtual void setInternalName(const String& internal) { name = internal; }
    virtual String internalName() { return name; }
    // The shown name (the member displayName holds it).
    virtual String getDisplayName() { return displayName; }
    virtual String conditionText() { return String(); }
    virtual String reservedText() { return String(); }
    virtual String useVerb() { return displayName; }

    // ---- Kind queries ----
    virtual bool isUsedOnTarget() { return false; }
    virtual bool isTimerMine() { return false; }
    virtual bool isTriggerMine() { return false; }
    virtual bool isCollectable() { return false; }
    virtual bool isConsumedOnUse() { return false; }
    virtual bool isArmour() { return false; }
    virtual bool isWeapon() { return false; }
    virtual bool isUnarmed() { return false; }
    virtual bool isAI() { return false; }
    virtual bool isController() { return false; }
    virtual bool isActor() { return false; }
    virtual bool actorFlag() { return false; }
    virtual bool isLight() { return false; }
    virtual bool isVehicle() { return false; }
    virtual bool isReservedKindA() { return false; }
    virtual bool isVehicleWeapon() { return false; }
    virtual bool isUsableObject() { return false; }
    virtual bool isCorpse() { return false; }
    virtual bool isControlled() { return false; }
    virtual bool isTrap() { return false; }
    virtual bool isSentry() { return false; }
    virtual bool isGeiger() { return false; }
    virtual bool isWayPoint() { return false; }
    virtual bool isSpawnPoint() { return false; }
    virtual bool isReservedKindB() { return false; }
    virtual bool isAlarm() { return false; }
    virtual bool isEffect() { return false; }
    virtual bool isSwitch() { return false; }
    virtual bool isDoor() { return false; }
    virtual bool isTurret() { return false; }

    // ---- Use and items ----
    // The inventory tab an item is listed under (the tabs' ids are these
    // numbers: play/gui/winventory.h).
    enum class ItemCategory : int32_t {
        Miscellaneous = 0,
        WeaponsAndGear = 1,  // weapons, armour, ammunition and traps
        Consumables = 2,     // consumables, books, lock picks and kits
    };
    virtual ItemCategory itemCategory() { return ItemCategory::Miscellaneous; }
    virtual ActionResult use(EntityHandle /*user*/, EntityHandle /*target*/) { return ActionResult(); }
    virtual EntityHandle split(int32_t /*count*/) { return EntityHandle(); }
    virtual bool merge(EntityHandle /*item*/, int32_t /*count*/) { return false; }
    virtual bool canStackWith(EntityHandle /*item*/) { return false; }
    virtual bool canBeRemoved() { return true; }
    virtual void setCanBeRemoved(bool) {}
    virtual bool isUnique() { return false; }
    virtual void setUnique(bool) {}
    // Appends each statistic in which the record falls short.
    virtual void checkRequirements(const Attributes& /*current*/, std::vector<NamedValue>& /*unmet*/) {}
    virtual void onEquip(EntityHandle /*wearer*/, int32_t /*slot*/) {}
    virtual void onUnequip(EntityHandle /*wearer*/) {}
    virtual void onStored(EntityHandle /*holder*/) {}
    virtual void onUnstored(EntityHandle /*holder*/) {}
    // The stack count.
    virtual int32_t quantity() { return 0; }
    virtual int32_t nlCount() { return 0; }
    virtual int32_t valueBase() { return 0; }
    virtual int32_t rankRequirement() { return 0; }
    virtual float totalWeight() { return 0.0f; }
    virtual void setQuantity(int32_t) {}
    virtual void setNlCount(int32_t) {}

    // ---- Broken state ----
    // True when it sets the flag, false when it was set already.
    virtual bool setBroken();
    virtual bool isBroken() { return broken != 0; }
    // True when it clears the flag, false when it was clear.
    virtual bool repair();

    // ---- Group controller (Controller) ----
    virtual void regroup() {}
    virtual bool addMember(EntityHandle) { return false; }
    virtual bool removeMember(EntityHandle) { return false; }
    virtual void setMoveTypePriority(int32_t) {}
    virtual void setWorkingZone(const Zone&) {}
    virtual void setRetreatZone(const Zone&) {}
    virtual void setMoveTargetTag(const String&) {}
    virtual void setAggression(int32_t) {}
    virtual void setCommunicate(int32_t) {}
    virtual void setMobility(int32_t) {}
    virtual int32_t moveTypePriority() { return 0; }
    virtual void workingZone(Zone& /*out*/) {}
    virtual void retreatZone(Zone& /*out*/) {}
    virtual String moveTargetTag() { return String(); }
    virtual int32_t aggression() { return 0; }
    virtual int32_t communicate() { return 0; }
    virtual int32_t mobility() { return 0; }
    virtual String moveType() { return String(); }
    virtual void setMoveType(const String&) {}
    virtual void moveDeactivate() {}
    virtual void moveWaypoints(const String&) {}
    virtual void moveStationary() {}
    virtual void movePerimeterZone() {}
    virtual void moveFollow(EntityHandle) {}
    virtual void moveFlee() {}
    virtual void setKillTarget(const String&, int32_t) {}
    virtual void raiseAlarm(EntityHandle /*alarm*/) {}
    virtual float waypointPauseTime(EntityHandle /*member*/) { return 0.0f; }
    virtual String waypointAction(EntityHandle /*member*/) { return String(); }
    virtual bool waypointRepeatsAction(EntityHandle /*member*/) { return false; }
    virtual float nextMoveDestination(EntityHandle /*member*/, Vec3& /*out*/) { return 0.0f; }
    virtual EntityHandle memberTarget(EntityHandle /*member*/, bool /*wantAlive*/) { return EntityHandle(); }
    virtual EntityHandle nearestCorpseEvent(EntityHandle /*member*/, const String& /*filter*/) {
        return EntityHandle();
    }
    virtual float memberRating(EntityHandle) { return 0.0f; }
    virtual bool isCombatStarting() { return false; }
    virtual float fleeDestination(EntityHandle /*member*/, Vec3& /*out*/) { return 0.0f; }
    virtual void facingFor(EntityHandle /*member*/, Vec3& /*direction*/) {}
    virtual void snapDestinationHeight(EntityHandle /*member*/, Vec3& /*point*/) {}
    virtual Vec3 memberPlace(EntityHandle) { return Vec3(); }
    virtual void placeMember(EntityHandle, const Vec3&) {}
    virtual bool memberMayMoveTo(EntityHandle, const Vec3&) { return false; }

    // ---- AI brain (BaseAI) ----
    // The World's end-of-combat test.
    virtual bool combatOver() { return true; }
    virtual void onAIEvent(const GameEvent&) {}
    virtual void setController(EntityHandle) {}
    virtual EntityHandle controller() { return EntityHandle(); }
    // Appends one {name, level} per demeanour.
    virtual void listDemeanours(std::vector<DemeanourLevel>& /*out*/) {}
    virtual String aiNature() { return String(); }
    // The brain's state for the actor profile's title: its current demeanour.
    virtual String profileState() { return String(); }
    virtual void stopMoving(bool /*endSequence*/) {}
    virtual EntityHandle currentTarget() { return EntityHandle(); }
    virtual bool wantsTurn() { return false; }
    virtual bool isSleeping() { return false; }
    virtual void setSleeping(bool) {}
    virtual void setWaitUntil(float) {}
    virtual bool useItemOn(MapObjectCore* /*blocking*/) { return false; }

    // ---- Sentry (SentryAI) ----
    virtual void setSentryMode(int32_t) {}
    virtual int32_t sentryMode() { return 0; }
    virtual void setSentryAccuracy(int32_t) {}
    virtual int32_t sentryAccuracy() { return 0; }
    virtual void clearSentryTarget() {}
    virtual void setSentryTarget(EntityHandle /*target*/, const String& /*location*/) {}
    virtual void onSentryDamage(EntityHandle /*attacker*/) {}

    // ---- Needs and remedies (Actor, Consumable) ----
    virtual float injuryLevel() { return 0.0f; }
    virtual float bestHealingValue() { return 0.0f; }
    virtual float hasBoostItem() { return 0.0f; }
    virtual float bestBoostValue() { return 0.0f; }
    virtual float poisonPointsUrgency() { return 0.0f; }
    virtual float bestPoisonCureValue() { return 0.0f; }
    virtual float radiationUrgency() { return 0.0f; }
    virtual float bestRadiationCureValue() { return 0.0f; }
    virtual float healingValue(EntityHandle /*actor*/) { return 0.0f; }
    virtual float boostValue(EntityHandle /*actor*/) { return 0.0f; }
    virtual float poisonCureValue(EntityHandle /*actor*/) { return 0.0f; }
    virtual float radiationCureValue(EntityHandle /*actor*/) { return 0.0f; }

    // ---- Actor: animation and stance ----
    virtual void playAnimation(const String& /*action*/, const String& /*next*/) {}
    virtual String currentAnimation() { return String(); }
    virtual bool isIdleAnimation() { return false; }
    virtual bool isMovingAnimation() { return false; }
    virtual bool isClimbing() { return false; }
    virtual bool isNormalAnimation() { return false; }
    virtual bool isFallen() { return false; }
    virtual void getUp() {}
    // True when the actor may start something.
    virtual bool canAct() { return false; }
    virtual bool canStartMove() { return false; }
    virtual void lowerStance(bool /*keep*/) {}
    virtual void raiseStance(bool /*keep*/) {}
    virtual bool isHumanoid() { return false; }
    virtual float moveSpeedFactor() { return 0.0f; }
    virtual bool isEncumbered() { return false; }
    virtual bool isStanding() { return false; }
    virtual bool isCrouching() { return false; }
    virtual bool isProne() { return false; }
    // 0 stand, 1 crouch, 2 prone.
    virtual int32_t selectedStance() { return 0; }
    // A concealed entity is invisible to entities that are not its allies.
    virtual bool isConcealed() { return false; }
    virtual String stanceName() { return String(); }
    virtual void setSneaking(bool) {}

    // ---- Actor: skills ----
    virtual bool skillCheck(const String& /*skill*/, int32_t /*modifier*/) { return false; }
    virtual ActionResult useSkillOn(const String& /*skill*/, EntityHandle /*user*/, EntityHandle /*tool*/) {
        return ActionResult();
    }
    virtual String currentSkillName() { return String(); }
    // True exactly for "None" in the base.
    virtual bool suitsSkill(const String& skill);
    virtual bool acceptsSkill(const String&) { return false; }

    // ---- Actor: conditions and critical effects ----
    virtual bool canBarter() { return false; }
    virtual bool canGamble() { return false; }
    virtual void wakeUp() {}
    virtual ActionResult injure(int32_t /*location*/) { return ActionResult(); }
    // (ignored, forced, until woken)
    virtual ActionResult knockOut(int32_t, int32_t, int32_t) { return ActionResult(); }
    // The effects that report damage add it to extraDamage.
    virtual ActionResult dropHand(int32_t /*hand*/, EntityHandle& /*item*/) { return ActionResult(); }
    virtual ActionResult destroyHandWeapon(int32_t /*hand*/, int32_t& /*extraDamage*/) { return ActionResult(); }
    virtual ActionResult hitSelf(int32_t& /*extraDamage*/) { return ActionResult(); }
    virtual ActionResult criticalSelf(int32_t& /*extraDamage*/) { return ActionResult(); }
    virtual bool isCrippledRightLeg(bool) { return false; }  // "cripRLeg"
    virtual bool isCrippledLeftLeg(bool) { return false; }   // "cripLLeg"
    virtual bool isCrippledRightArm(bool) { return false; }  // "cripRArm"
    virtual bool isCrippledLeftArm(bool) { return false; }   // "cripLArm"
    virtual bool isBlind(bool) { return false; }
    virtual bool isWinded(bool) { return false; }
    virtual bool isImmobile(bool) { return false; }
    virtual bool isConcussed(bool) { return false; }
    virtual bool isUnconscious() { return false; }
    virtual bool isBandaged() { return false; }
    virtual bool hasPath() { return false; }
    // Follows a route and its last step was not blocked: it is moving out
    // of the way of its own accord.
    virtual bool walksOnFreely() { return false; }

    // ---- Actor: movement ----
    virtual void updateMovement() {}
    virtual bool moveTo(const Vec3& /*point*/, bool /*run*/, float /*radius*/, float /*factor*/, int32_t) {
        return false;
    }
    virtual bool canStandAt(const Vec3&, int32_t) { return false; }
    virtual bool canCrouchAt(const Vec3&, bool) { return false; }
    virtual bool canLieAt(const Vec3&, bool) { return false; }
    virtual bool reservedQuery(int32_t) { return false; }

    // ---- Actor: life and combat ----
    virtual bool isAlive() { return false; }
    virtual ActionResult pickup(EntityHandle, int32_t) { return ActionResult(); }
    virtual void onPickupFrame() {}
    virtual ActionResult reservedAction(EntityHandle, int32_t, int32_t) { return ActionResult(); }
    // The attack checks refuse in the base (AttackCheck::refusal).
    virtual AttackCheck checkAttackOn(EntityHandle /*target*/) { return AttackCheck::refusal(); }
    virtual AttackCheck checkAttackAt(const Vec3& /*point*/) { return AttackCheck::refusal(); }
    virtual AttackCheck aimAt(EntityHandle /*target*/, int32_t /*location*/) { return AttackCheck::refusal(); }
    virtual AttackCheck attack(const Vec3& /*point*/) { return AttackCheck::refusal(); }
    virtual void takeDamage(CombatMessage&) {}
    virtual void onAttacked(const CombatMessage&) {}
    // (attacker, rounds, damage, body location, damage type, direction)
    virtual void applyDamage(EntityHandle, int32_t, int32_t, int32_t, const String&, const Vec3&) {}
    // (killer, rounds, damage, damage type)
    virtual void die(EntityHandle, int32_t, int32_t, const String&) {}
    virtual void recordKill(EntityHandle /*victim*/) {}
    // Fills the kills per race; answers their count.
    virtual int32_t killsByRace(std::vector<int32_t>& /*out*/) { return 0; }
    virtual bool reservedFlag() { return false; }
    // The release step of a sequence, with its offset in map units.
    virtual void onSequenceRelease(const Integer3& /*offset*/) {}
    virtual EntityHandle activeWeapon() { return EntityHandle(); }
    virtual EntityHandle otherHandWeapon() { return EntityHandle(); }
    virtual ActionResult reload() { return ActionResult(); }
    virtual bool activeWeaponReady() { return false; }
    virtual bool ranRecently() { return false; }
    virtual void resetCombatMessages() {}

    // ---- Actor and holders: inventory and equipment ----
    // displaced / removed name the item that left the slot.
    virtual ActionResult equip(EntityHandle /*item*/, EntityHandle& /*displaced*/, int32_t /*slot*/) {
        return ActionResult();
    }
    virtual ActionResult unequip(int32_t /*slot*/, EntityHandle& /*removed*/) { return ActionResult(); }
    virtual ActionResult unequipItem(EntityHandle /*item*/, EntityHandle& /*removed*/) { return ActionResult(); }
    // Puts the item in; stack names the entry that took it.
    virtual ActionResult addToInventory(EntityHandle /*item*/, EntityHandle& /*stack*/, int32_t, int32_t) {
        return ActionResult();
    }
    // Takes items out; stack names the stack that left.
    virtual ActionResult removeFromInventory(EntityHandle /*item*/, EntityHandle& /*stack*/, int32_t /*count*/) {
        return ActionResult();
    }
    virtual ActionResult unequipToInventory(int32_t /*slot*/, EntityHandle& /*out*/) { return ActionResult(); }
    virtual ActionResult unequipItemToInventory(EntityHandle /*item*/, EntityHandle& /*out*/) {
        return ActionResult();
    }
    // Equips from the inventory.
    virtual ActionResult addItem(EntityHandle /*item*/, EntityHandle& /*taken*/, int32_t /*slot*/) {
        return ActionResult();
    }
    virtual ActionResult dropItem(EntityHandle /*item*/, EntityHandle& /*out*/, int32_t /*count*/) {
        return ActionResult();
    }
    virtual ActionResult pickUp(EntityHandle /*item*/, EntityHandle& /*out*/, int32_t /*count*/, bool /*skipReach*/) {
        return ActionResult();
    }
    virtual ActionResult dropEquipped(int32_t /*slot*/, EntityHandle& /*out*/) { return ActionResult(); }
    virtual ActionResult dropEquippedItem(EntityHandle /*item*/, EntityHandle& /*out*/) { return ActionResult(); }
    virtual ActionResult pickUpAndEquip(EntityHandle /*item*/, int32_t /*slot*/, bool /*skipReach*/) {
        return ActionResult();
    }
    virtual ActionResult drop(EntityHandle /*item*/, EntityHandle& /*out*/, int32_t /*count*/) {
        return ActionResult();
    }
    virtual ActionResult releaseItem(EntityHandle /*item*/, EntityHandle& /*out*/, int32_t /*count*/) {
        return ActionResult();
    }
    virtual ActionResult takeFromHand(int32_t /*hand*/, EntityHandle& /*out*/) { return ActionResult(); }
    virtual void swapHands() {}
    virtual bool canReach(EntityHandle /*item*/) { return false; }
    virtual uint8_t activeHand() { return 0; }
    virtual uint8_t otherHand() { return 0; }
    virtual EntityHandle itemInSlot(int32_t) { return EntityHandle(); }
    virtual ActionResult takeAll(EntityHandle /*container*/) { return ActionResult(); }
    virtual bool hasEquippedNamed(const String&) { return false; }
    virtual bool hasEquipped(EntityHandle) { return false; }
    virtual bool hasInInventoryNamed(const String&) { return false; }
    virtual bool hasInInventory(EntityHandle) { return false; }
    // Equipped or held.
    virtual bool hasItemNamed(const String& tag) { return hasEquippedNamed(tag) || hasInInventoryNamed(tag); }
    virtual bool hasItem(EntityHandle item) { return hasEquipped(item) || hasInInventory(item); }
    virtual ActionResult orderItemUse(EntityHandle /*item*/, EntityHandle /*target*/, int32_t /*flag*/) {
        return ActionResult();
    }
    virtual ActionResult canUseItem(EntityHandle /*item*/) { return ActionResult(); }

    // ---- Actor: statistics ----
    // The statistics queries answer the process-wide default records in the
    // base, never changed through them.
    virtual const Attributes& currentAttributes() const;
    virtual const Attributes& derivedBaseAttributes() const;
    virtual const Attributes& modifierAttributes() const;
    virtual const Attributes& baseAttributes() const;
    virtual void applyAttributes(const Attributes&) {}
    virtual const ActorStatus& status() const;
    virtual void setStatus(const ActorStatus&) {}
    // A negative amount pays.
    virtual void addActionPoints(float) {}
    virtual void regainActionPoints(float /*share*/) {}
    virtual float actionPoints() { return 0.0f; }
    virtual void refillActionPoints(bool /*fill*/) {}
    virtual bool isMale() { return false; }
    virtual bool isFemale() { return false; }
    // "Male", "Female" or "Thing".
    virtual String genderName();
    // The race type ("Item Type" of an actor); "None" in the base.
    virtual String raceName() const;
    virtual void applyDelta(const Attributes&) {}
    virtual void revertDelta(const Attributes&) {}
    virtual int32_t randomStatusChange(int32_t /*low*/, int32_t /*high*/, const String& /*status*/) { return 0; }
    // True when a level was gained.
    virtual bool gainExperience(int32_t) { return false; }
    virtual void onLevelUp() {}
    virtual void gainLevel() {}
    virtual int32_t level() { return -1; }
    virtual void addRadiation(float) {}
    virtual void addPoison(float) {}
    // Once per game hour on every actor.
    virtual void hourly() {}
    virtual bool isAlwaysFriend() { return false; }
    virtual int32_t hitPoints() { return 0; }
    virtual bool isAddicted() { return false; }
    virtual bool isOverdosed() { return false; }
    virtual bool isInWithdrawal() { return false; }
    virtual bool isIrradiated() { return false; }
    virtual bool isPoisoned() { return false; }
    virtual bool isDrunk() { return false; }

    // ---- Waypoints and places ----
    virtual float waypointPause() { return 0.0f; }
    virtual int32_t waypointIndex() { return -1; }
    virtual void setWaypointIndex(int32_t) {}
    virtual String nextWaypointList() { return String(); }
    virtual String waypointActionText() { return String(); }
    virtual bool waypointRepeat() { return false; }
    virtual bool waypointUseDirection() { return false; }
    virtual void setHomeSpot(const Vec3&) {}
    virtual Vec3 homeSpot() { return Vec3(); }
    virtual void setGuardSpot(const Vec3&) {}
    virtual Vec3 guardSpot() { return Vec3(); }
    virtual void setSquadSlot(int32_t) {}
    virtual int32_t squadSlot() { return 0; }
    virtual std::vector<EntityHandle> contents() { return {}; }
    virtual EntityHandle inventoryHandle() { return EntityHandle(); }
    virtual void clearOrders(bool /*reset*/) {}

    // ---- Weapons, ammunition, breakables ----
    virtual int32_t damageMin(EntityHandle /*attacker*/) { return 0; }
    virtual int32_t damageMax(EntityHandle /*attacker*/) { return 0; }
    virtual void selectMode(int32_t) {}
    virtual int32_t modeCount() { return 0; }
    // The shared default mode in the base.
    virtual const WeaponMode& currentMode();
    virtual void stepMode(bool /*backwards*/) {}
    virtual bool setTargeted(bool) { return false; }
    virtual bool canTarget() { return false; }
    virtual bool isTargeted() { return false; }
    virtual bool consumeAmmo() { return false; }
    virtual bool hasAmmo() { return false; }
    virtual bool isExplosive() { return false; }
    virtual int32_t detonate() { return 0; }
    virtual int32_t actionCost(EntityHandle /*actor*/) { return 0; }
    // Rounds loaded.
    virtual int32_t loadAmmo(EntityHandle /*holder*/, EntityHandle /*ammunition*/) { return 0; }
    virtual EntityHandle unloadAmmo(EntityHandle /*holder*/, bool /*intoHolder*/) { return EntityHandle(); }
    virtual String calibre() { return String(); }
    virtual String weaponPerk() { return String(); }
    virtual float blastRadius() { return 0.0f; }
    virtual String impactEntity() { return String(); }
    virtual String impactSound() { return String(); }
    virtual String trailEntity() { return String(); }
    virtual String damageType() { return String(); }
    virtual String secondaryDamageType() { return String(); }
    virtual String ammoVariant() { return String(); }
    virtual int32_t charges() { return 0; }
    virtual int32_t maxCharges() { return 0; }
    virtual EntityHandle findAmmo(const std::vector<EntityHandle>& /*items*/) { return EntityHandle(); }
    virtual float rangeForClass() { return 0.0f; }
    virtual float attackRange(EntityHandle /*attacker*/) { return 0.0f; }
    virtual int32_t averageDamage() { return 0; }
    virtual bool selectAreaMode() { return false; }
    virtual bool selectSingleMode() { return true; }
    virtual bool selectAffordableMode(int32_t /*points*/, EntityHandle /*actor*/) { return true; }

    // ---- Traps ----
    virtual bool isArmed() { return false; }
    virtual int32_t frequency() { return 0; }
    virtual void setTimer(EntityHandle /*user*/, float /*seconds*/) {}
    virtual void setCounter(EntityHandle /*user*/, int32_t) {}
    virtual void explode() {}
    // Resolves trap (a stale handle is cleared) and asks it isTrap.
    virtual bool hasTrap();
    virtual bool triggerOnUse(EntityHandle /*user*/) { return false; }
    // Stores the handle in trap; true.
    virtual bool setTrap(EntityHandle handle);
    // The carrier of a loaded trap calls it (null, carrier).
    virtual void arm(EntityHandle /*owner*/, EntityHandle /*holder*/) {}
    virtual void disarm() {}

    // ---- Usables, effects, motion, overlays ----
    virtual bool canRaiseAlarm(EntityHandle /*actor*/) { return false; }
    virtual bool isOpen() { return false; }
    virtual bool isClosed() { return false; }
    virtual bool isLocked() { return false; }
    virtual void launch(CombatMessage&, bool /*lineBlocked*/, bool /*missed*/) {}
    virtual void startFlight(const Matrix3& /*frame*/, const String& /*sprite*/, const Vec3& /*destination*/,
                             int32_t /*flag*/) {}
    virtual void impact(const CombatMessage&) {}
    virtual void showEffect(const Matrix3& /*frame*/, const String& /*sprite*/, const String& /*sequence*/,
                            int32_t /*count*/) {}
    virtual void arrive(const Vec3& /*point*/) {}
    virtual void flightEnded() {}
    virtual void bleed(const CombatMessage&) {}
    virtual void spawnBloodPool(const CombatMessage&, bool /*onTarget*/) {}
    virtual void spawnCorpseMark(EntityHandle /*body*/) {}
    virtual void setMotionFlags(int32_t /*collide*/, int32_t /*gravity*/, int32_t /*stopOnHit*/, int32_t,
                                int32_t /*flag3*/, int32_t /*flag4*/) {}
    virtual void setMotion(const Vec3& /*velocity*/, const Vec3& /*acceleration*/, float /*spare*/,
                           const Vec3& /*spareVector*/, int32_t, int32_t) {}
    virtual float bounceFactor(int32_t, int32_t) { return 0.0f; }
    virtual float knockBack(int32_t, int32_t) { return 0.0f; }
    virtual void onLanded() {}
    virtual bool isOverlayPlaying() { return false; }
    // Makes an Overlay in the World that rides on this entity and plays the
    // named sequence + "Overlay" of the sprite at the frame.
    virtual void attachOverlay(const String& sprite, const String& sequenceName, const Matrix3& frame);

    // ---- Vehicles (no class overrides them) ----
    virtual bool isDrivenBy(EntityHandle) { return false; }
    virtual bool isRiddenBy(EntityHandle) { return false; }
    virtual bool canCarry(EntityHandle) { return false; }
    virtual EntityHandle driver() { return EntityHandle(); }
    virtual void setDriver(EntityHandle) {}

    // ---- Squad, scripting and speech ----
    virtual bool isOnMap() { return true; }
    virtual void reactivate() {}
    virtual void deactivate() {}
    virtual void addActiveEffect(EntityHandle) {}
    virtual void removeActiveEffect(EntityHandle) {}
    // Placed on the map (the footprint is not all zero).
    virtual bool isInUse() { return isRegistered(); }
    // Appends the handles of what the entity owns: destroyed with it,
    // streamed inside it. The base appends a live trap.
    virtual void collectHandles(std::vector<EntityHandle>& out);
    // Appends what the entity holds without owning it besides what it owns
    // (a throw in flight carries its weapon): the World's check of items
    // nobody holds asks it.
    virtual void collectCarried(std::vector<EntityHandle>& out) { collectHandles(out); }
    virtual int32_t getQuantity(const QuantityType&, const Zone&) { return 0; }
    virtual void kill(const String& /*deathType*/) {}
    virtual void setScriptState(uint8_t) {}
    virtual uint8_t scriptState() { return 0; }
    virtual bool reportsScriptEvents() { return false; }
    virtual void onSpeech() {}
    virtual String chatNode() { return String(); }
    virtual String speechNode() { return String(); }
    virtual void setChatNode(const String&) {}
    virtual void setSpeechNode(const String&) {}

    // ---- Commands, files and class ----
    virtual void executeCommand(const CommandRecord&) {}
    virtual bool mayActNow() { return false; }
    virtual bool isRunning() { return false; }
    // The record without embedded entities; what EntityStream::writeBinary answers.
    virtual bool writeStream(BOStream& out);
    // The synchronisation state, field by field: two peers in step write
    // the same bytes. False when the stream failed.
    virtual bool writeSyncState(BOStream& out);
    // The per-frame checksum of those same bytes, summed from the fields
    // without a stream (World::entityChecksums). One record: a class that
    // overrides writeSyncState overrides this too, both over one field
    // list (a template on the output, as Entity and Actor do).
    virtual bool sumSyncState(FieldChecksum& out);
    // Reports the text as a warning from the entity code and floats it over
    // the entity in the entity text colour. The text is never a format.
    virtual void showText(const String& text);
    virtual const ClassType& getClassType() const;

    // ---- Added to the interface ----
    // Treated as the responsible party of the damage it carries.
    virtual bool countsAsAttacker() { return false; }
    virtual void setPlaced(bool) {}
    virtual bool isAttached() { return false; }

    // ---- Other operations of the base ----
    // The signed relation byte of this entity's player to the other's (the
    // matrix read the other way round when this player leads a squad and the
    // other's a Controller); 0 for a stale handle or an entity in no slot.
    int32_t relationTo(EntityHandle other);
    bool isHostileTo(EntityHandle other) { return relationTo(other) < 0; }
    bool isAlliedTo(EntityHandle other) { return relationTo(other) > 0; }
    bool isNeutralTo(EntityHandle other) { return relationTo(other) == 0; }
    // 1 sees the other fully, 2 dimly (the near test), 0 not at all.
    // forView: for the screen, through World::checkSightForView.
    int32_t visibility(EntityHandle other, bool near, bool forView = false);
    bool canSee(EntityHandle other) { return visibility(other, false) == 1; }
    // Whether the World's sight cache has this entity seeing the other at
    // the current tick time (computed and remembered on a miss).
    bool checkSightCache(EntityHandle other);
    String getTagName() const { return tagName; }
    // className + ": " + displayName + ": " + the formatted text, shown.
    void say(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // To the World handler's entity log line when the level is within the
    // message filter and a handler is set.
    void message(const String& text, int32_t level, int32_t value, uint32_t colour);
    // To the World handler's notice at the entity when a handler is set.
    void notifyHandler(const String& text, uint32_t colour);

    // ---- Life cycle and sequences ----
    // A copy made in the World through the entity's own record with
    // embedOwned: it owns copies of what this entity owns, has a new map id,
    // this entity's fromFile, and its tag entered. Null for a deleted entity
    // or when the copy cannot be made (nothing is left of it then).
    EntityHandle duplicate();
    // Applies the entity file entPath names over the entity: every field
    // that is not an instance field takes the file's value (or its default),
    // the instance fields keep the entity's. A missing, damaged or refused
    // file, or one of another class, changes only fromFile and the path
    // (which loses a core-folder prefix). Nothing when entPath is empty.
    void loadOverride();
    // Whether the handle (index and stamp) is among what collectHandles gives.
    bool owns(EntityHandle handle);
    // Marks this entity and, recursively, what it owns.
    void markReachable();
    // Selects the sprite's sequence of that name and runs its first step.
    bool selectSequence(const String& name);
    // After a saved game's fix-ups chose their own sequence: the one the
    // game was saved in, at its program position, delay, frame and think
    // time, without running a step (nothing when the sprite no longer has
    // it). Classes whose fix-ups reset more put that back too. Called only
    // while a saved game loads.
    virtual void restoreSavedState();
    // Tries base + part + suffix1 + suffix2, base + part + suffix1,
    // base + part + suffix2, then base + part.
    bool setSequence(const String& base, const String& part, const String& suffix1, const String& suffix2);
    // One step of the sequence program.
    void stepSequence();
    // The shown direction from the facing, and the picture's extent.
    void updateRotation();
    // The map box from the position, registered in the map.
    void updateMapBounds();
    // A place beside the other entity at the distance (world units) where
    // this entity's box is free and has ground under it, tried at ten angles
    // round the other; the last candidate tried is in out. False when either
    // is not live, the distance is too short for the two boxes, or no
    // candidate fits.
    bool findFreeSpotNear(EntityHandle other, float distance, Vec3& out);
    // Whether an entity or a kind-B object other than this entity touches
    // the box (the entity's own map object carries the search's stamp).
    bool touchesOthers(const MapBox& box);

    // The sprite in the map's list, or null (index 0 is no sprite).
    Sprite* sprite() const;
    // The orientation with the position as its translation.
    Matrix3 frame() const;
    // Fills the sprite fields of the request with the shown frame; false
    // (the request untouched) when the sprite lacks that frame.
    bool shownFrame(SpriteDrawRequest& request) const;

private:
    // The fields of the sync record, into a BOStream or a FieldChecksum.
    template <class Out>
    void syncFields(Out& out);

    // Set while destroy runs, so that an ownership cycle ends.
    uint8_t destroying_ = 0;
    // Counts sequence selections: a step that sees it change under a
    // callback leaves the rest to the step the new selection ran.
    uint32_t sequenceSerial_ = 0;
    // The sequence state a saved game read, kept for restoreSavedState.
    struct SavedSequence {
        String name;
        // Shown nothing: a shot in flight names its sprite without
        // selecting a sequence, which setting the sprite on loading would.
        bool none = false;
        uint16_t index = 0, frame = 0, delay = 0, animationFrame = 0;
        float nextEngineThink = 0.0f;
        Matrix3 facing;  // the orientation rows of "frame"
        Rect extent;     // "ImageRect"
        uint8_t pending = 0;
    };
    SavedSequence savedSequence_;
};
