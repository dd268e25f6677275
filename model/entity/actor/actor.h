#pragma once
// Actor: the entity of every character and creature of a mission, from a
// squad member to a rat or a gun turret. On top of the Entity record it
// keeps the character's four statistics blocks and live condition, its
// equipment slots, posture, current animation and action points, its path,
// its two combat messages and the bookkeeping of turn-based play.
//
// An actor made in the World brings two companions, both made through the
// entity registry by class name: a brain ("BaseAI"), linked both ways
// through the entity's "Attached" handle, and an "Inventory" whose handle it
// keeps. Either may be missing (the registry makes nothing for a class not
// built, or the table is full): every forwarding operation resolves the
// handle and falls back to the null entity's answer, never failing.
//
// The class is split over several files by subject: actor.cpp (life in the
// World, footprints, slots, the sync record and small accessors) and
// actor-stats.cpp (statistics and action points); later subjects add their
// own companions: actor-anim.cpp (sprite, actions, stances, body state),
// actor-move.cpp (moves and path following), actor-think.cpp (the think,
// nearby companions and the order queue's move and posture orders),
// actor-items.cpp (equipment, pack, item use, stealing and turret arming),
// actor-orders.cpp (the queued orders: approach, start, use and skill
// completion), actor-command.cpp (command records, the checks on a peer's
// record, the need evaluations),
// actor-damage.cpp (taking damage, critical effects, death),
// actor-health.cpp (radiation, poison, the hourly change), actor-attack.cpp
// (attacks, reloading, combat noise, hiding), actor-stream.cpp (the schema,
// the "<actor>" block, the post-load fix-ups), actor-level.cpp
// (experience and levels), actor-care.cpp (healing, trigger quantities)
// and actor-sound.cpp (its sounds). Everything random draws from the World's
// generator in a fixed order, so lockstep peers agree.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/core/attribute_set.h"
#include "model/core/attributes.h"
#include "model/core/messages.h"
#include "model/entity/ai/path_planner.h"
#include "model/entity/entity.h"
#include "model/net/commands.h"
#include "morvane/core/geometry.h"

class Actor : public Entity {
public:
    class ClassTypeActor : public Entity::ClassType {
    public:
        Entity* create(bool addToWorld) override;
        String name() const override { return String("Actor"); }
        // Placeable by the editor and mission files.
        int32_t flags() const override { return 1; }
    };
    static ClassTypeActor classType;

    // Equipment slots.
    enum Slot : int32_t { Hand1 = 0, Hand2 = 1, Armour = 2, slotCount = 3 };
    // Bits of healthThresholds.
    enum : int32_t { BELOW_HALF = 0x1, BELOW_FIFTH = 0x2, BARE_HANDED = 0x4 };
    // One waiting order: the command and how close (world units) a move
    // must bring the actor to its destination; 0 for all but approach moves.
    struct Order {
        CommandRecord record;
        float stopDistance = 0.0f;
    };
    // Bit of the entity's map flags that marks an actor's map object.
    static constexpr uint8_t actorMapFlag = 0x02;
    static constexpr int32_t injuredCount = 9;
    static constexpr int32_t radiationLevels = 6;

    // The actor's own fields, in this order after the Entity record.
    uint8_t deactivated = 0;                 // "deactivated": off the map and ignored
    int32_t level_ = 0;                      // "Level": raise a placed character to it after loading; 0 none
    std::vector<Vec3> killPositions;         // where the actors it killed lay
    std::vector<int32_t> killsPerRace;       // one count per race of the game data's race table
    uint8_t turretArmed = 0;                 // "Turret Armed"
    std::vector<EntityHandle> effects;       // lasting effects on it; destroyed with it
    int32_t guiSlot = 0;                     // "GuiSlot": its button in the squad bar
    int32_t wantedStance = 0;                // 0 stand, 1 crouch, 2 prone
    int32_t selectedStance_ = 0;             // last ordered by the player, same coding
    ActorStatus status_;                     // "Current Attributes"
    AttributeSet attributes;                 // base ("Attributes"), derived base, modifiers ("Modifiers"), current
    String posture;                          // "Posture": "Stand", "Crouch", "Prone" or "Death"
    String currentAction;                    // "CurrentAction": the sequence it plays
    String startPosture;                     // "Start Posture"
    uint8_t makeDead = 0;                    // "Make Dead": placed as a corpse
    String deathType;                        // "Death Type"; empty stands for "Normal"
    uint8_t sequenceEnded = 0;
    uint8_t alwaysFriend = 0;                // "Always Friend"
    EntityHandle unarmedSlot1;               // punch weapon for an empty first hand
    EntityHandle unarmedSlot2;               // kick weapon for an empty second hand
    std::array<uint8_t, injuredCount> injured{};  // "Injured %s", body locations 0 to 8
    uint8_t unconscious = 0;                 // "Unconcious"
    float unconsciousTime = 0.0f;            // "UnconciousTime"
    int32_t standHeight = 9;                 // "Stand Height", quarter units
    int64_t timeSinceRun = 0;                // "TimeSinceRun": game ms of the last run
    int64_t nextPoisonThink = 0;             // "NextPoisonThink": ms to the next poison step
    // "Character Key": the character's text key ("name_", "desc_" of the
    // characters' table, "gui/char/" + key) once its Display Name is a name
    // a player reads or typed; empty while the Display Name is the key.
    String characterKey;
    String chatNodeName;                     // "Chat Node"
    String speechNodeName;                   // "Speech Node"
    uint8_t enableScriptEvents = 0;          // "Enable Script Events"
    EntityHandle inventory;                  // "Inventory"
    std::array<EntityHandle, slotCount> equipped;         // "Hand1", "Hand2", "Armour"
    std::array<EntityHandle, slotCount> overrideItems;    // "Hand1_", "Hand2_", "Armour_"
    std::array<uint8_t, slotCount> overrideFlags{};       // the override replaces the item after loading
    uint8_t currentHand = 0;                 // "CurrentHand": 0 or 1
    std::unique_ptr<PathPlanner> path;       // the current move's search, or none
    uint8_t running = 0;                     // the current move is at run speed
    EntityHandle sneakLink;                  // "SneakLink": its Sneak entity while sneaking
    EntityHandle useTarget;                  // the use order whose animation plays
    EntityHandle useItem;
    float timeDebt = 0.0f;                   // points still owed to a long skill action
    int32_t blockedCount = 0;                // path-following blockage counter
    int32_t blockedWaits = 0;                // ticks kept behind a squadmate walking on ahead ("Blocked Waits")
    float routeRadius = 0.0f;                // the current move's arrival radius ("Route Radius")
    float orderStartTime = 0.0f;             // game s at which the head order starts; 0 none
    float sequenceHoldTime = 0.0f;           // game s until which the sequence is held
    uint8_t canBarter_ = 0;                  // "Can Barter"
    uint8_t canGamble_ = 0;                  // "Can Gamble"
    std::vector<Order> orders;               // orders waiting to run
    EntityHandle skillTarget;                // target of the long skill action; null none
    EntityHandle pendingItem;                // item of a pending pick-up or of the skill in progress
    int32_t pendingCount = 0;                // its count, or the skill's index; -1 none
    int32_t waypointIndex_ = 0;              // waypoint the group controller sends it to
    // The group controller's move goal for this member (world units): held
    // as floats, since the controller hands it positions and steers by them.
    Vec3 controllerPoint;
    uint8_t loner = 0, leader = 0, team = 0, vatSkin = 0;  // companion traits
    int64_t nextCheck = 0;                   // "Next Check": game ms of the next companion check
    Vec3 attackDirection;                    // "AttackDirx", "AttackDiry", "AttackDirz"
    EntityHandle foundTrapItem;              // whose trap it detected last
    uint8_t canClimb = 0;                    // its sprite set has a "Climb" stance
    uint8_t canCrouch = 0;                   // its sprite set has a "Crouch" stance
    CombatMessage receivedMessage;           // the last combat message that hit it
    CombatMessage outgoingMessage;           // its own attack's message
    int32_t healthThresholds = 0;            // BELOW_HALF, BELOW_FIFTH, BARE_HANDED
    // What a saved game read of the moment of the action, put back once
    // postLoad's fix-ups ran (they replay the animation).
    struct SavedMoment {
        uint8_t sequenceEnded = 0, running = 0;
        float orderStartTime = 0.0f, sequenceHoldTime = 0.0f;
        std::vector<Order> orders;
        // Replaying a posture change names no sequence of the new posture
        // and clears the action: the one saved is what ends the change.
        String posture, currentAction;
        // The stance a change heads for and the one last ordered: the
        // fix-ups set both to the posture, which ends a change halfway.
        int32_t wantedStance = 0, selectedStance = 0;
        // A death still playing: loading shows its last frame at once, the
        // game it was saved from plays it on and keeps the hit points.
        int32_t hitPoints = 0;
        uint8_t makeDead = 0;
        uint8_t pending = 0;
    };
    SavedMoment savedMoment_;
    // A saved game's request behind the finished route, which the route's
    // corners do not hold: a detour heads for the goal when no corner is
    // left, and its cost and blocking rules come from the request. Applied
    // to the route the "<actor>" block reads.
    struct SavedRoute {
        Integer3 goal;
        float cost = 0.0f;
        uint8_t turnBased = 0;
        uint8_t pending = 0;
    };
    SavedRoute savedRoute_;
    // A saved game's search still running ("Route Search"), which the
    // "<actor>" block holds no room for: it becomes the path the block
    // leaves empty.
    std::unique_ptr<PathPlanner> savedSearch_;

    // Bare: not in the World, fields not reset; every creator resets it.
    Actor();
    ~Actor() override;
    // In the World: added to the table, reset and set up; null when the
    // table takes no more.
    static Actor* create();

    const ClassType& getClassType() const override { return classType; }

    // The entity a handle names when it is live (index not 0, stamp
    // current); null otherwise. The caller's handle is left as it is.
    static Entity* liveHandle(EntityHandle h);

    // ---- Life in the World (actor.cpp) ----
    void reset() override;
    // Makes and links the brain and the inventory, then schedules the first
    // think (1 to 2 s) and alarm (2 to 3 s), drawing in that order.
    void createParts() override;
    void destroy() override;
    // Destroys every item of the inventory; a stale handle is cleared.
    void clearItems() override;
    // The Entity's, then the live brain, inventory, each slot's item and
    // override item, the unarmed weapons and the effects, in that order.
    void collectHandles(std::vector<EntityHandle>& out) override;
    bool isAlive() override;
    bool isCorpse() override { return !isAlive(); }
    bool isActor() override { return true; }
    bool actorFlag() override { return false; }
    // The brain names a group controller that resolves to a live entity.
    bool isControlled() override;
    bool isInUse() override;
    bool isOnMap() override { return deactivated == 0; }
    void reactivate() override;
    void deactivate() override;
    // Appends a live handle; null and stale handles are ignored.
    void addActiveEffect(EntityHandle h) override;
    // Drops every entry equal to the handle, keeping the others' order.
    void removeActiveEffect(EntityHandle h) override;
    // Always in real time; in turn-based play only for the current combatant.
    bool mayActNow() override;
    // Footprint tests at a map point (world units): the standing, crouched
    // and prone box free there and, with needSupport, something a quarter
    // unit below.
    bool canStandAt(const Vec3& at, int32_t needSupport) override;
    bool canCrouchAt(const Vec3& at, bool needSupport) override;
    bool canLieAt(const Vec3& at, bool needSupport) override;
    // Drops the path; with endSequence and moving, the movement sequence ends.
    void stopMoving(bool endSequence) override;

    // Forwarded to the brain.
    void listDemeanours(std::vector<DemeanourLevel>& out) override;
    String aiNature() override;
    String profileState() override;
    bool isSleeping() override;

    // ---- Slots and weapons ----
    uint8_t activeHand() override { return currentHand; }
    uint8_t otherHand() override { return currentHand == 0 ? 1 : 0; }
    // Slots 0 to 2; an empty hand answers its unarmed weapon, other slots null.
    EntityHandle itemInSlot(int32_t slot) override;
    EntityHandle activeWeapon() override { return itemInSlot(currentHand); }
    EntityHandle otherHandWeapon() override { return itemInSlot(otherHand()); }

    // ---- Animation and posture queries ----
    String currentAnimation() override { return currentAction; }
    bool isIdleAnimation() override;
    bool isMovingAnimation() override;
    bool isClimbing() override;
    bool isNormalAnimation() override;
    bool isStanding() override { return posture == "Stand"; }
    bool isCrouching() override { return posture == "Crouch"; }
    bool isProne() override { return posture == "Prone"; }
    bool isConcealed() override;
    int32_t selectedStance() override { return selectedStance_; }
    String stanceName() override { return posture; }

    // ---- Small accessors ----
    bool canBarter() override { return canBarter_ != 0; }
    bool canGamble() override { return canGamble_ != 0; }
    bool isUnconscious() override { return unconscious != 0; }
    bool isBandaged() override { return status_.bandageLevel > 2; }
    bool isAlwaysFriend() override { return alwaysFriend != 0; }
    int32_t waypointIndex() override { return waypointIndex_; }
    void setWaypointIndex(int32_t i) override { waypointIndex_ = i; }
    Vec3 homeSpot() override { return controllerPoint; }
    void setHomeSpot(const Vec3& p) override { controllerPoint = p; }
    Vec3 attackDir() const { return attackDirection; }
    void setSquadSlot(int32_t slot) override { guiSlot = slot; }
    int32_t squadSlot() override { return guiSlot; }
    std::vector<EntityHandle> contents() override;
    EntityHandle inventoryHandle() override;
    bool reportsScriptEvents() override { return enableScriptEvents != 0; }
    void onSpeech() override;
    String chatNode() override { return chatNodeName; }
    String speechNode() override { return speechNodeName; }
    void setChatNode(const String& node) override { chatNodeName = node; }
    void setSpeechNode(const String& node) override { speechNodeName = node; }
    bool isRunning() override { return running != 0; }
    // The statistics, status, slots, hand, links and injuries, field by field.
    bool writeSyncState(BOStream& out) override;
    bool sumSyncState(FieldChecksum& out) override;

    // ---- Persistence (actor-stream.cpp) ----
    // The keyed schema of missions, saved games, entity files, the editor
    // and the text dump. Only reading and the editor's exchange change the
    // actor; writing, describing and dumping leave it as it was.
    void stream(EntityStream& s) override;
    // The "<actor>" block after the schema: version 1, then the finished
    // path of a move in progress (a search still running is not saved).
    void writeBlob(BOStream& out) override { writeBlock(out); }
    void readBlob(BIStream& in) override { readBlock(in); }
    void writeBlock(BOStream& out);
    // A saved game's further keys: the moment of the actor's action (the
    // sequence's end and hold, the use and skill in progress, what it owes
    // and counts), its waiting orders, and the Controller's orders for it
    // (waypoint index and goal), the finished route's goal, cost and
    // blocking rule, and a route search still running.
    void streamSavedState(EntityStream& s);
    void restoreSavedState() override;
    // A block of another tag, or one whose path record does not read,
    // leaves the actor without a path.
    void readBlock(BIStream& in);
    // Rebuilds what is not stored, once the whole stream has been read:
    // race statistics, posture and stances, sprite, the corpse's box and
    // last death frame, override items, slot checks, the level set.
    void postLoad() override;

    // ---- Experience and levels (actor-level.cpp) ----
    // Experience with the swiftLearner bonus; true when a level was gained.
    bool gainExperience(int32_t amount) override;
    // Exactly the experience missing to the next level, without the bonus.
    void gainLevel() override;
    // Brings a placed character to its "Level", drawing from a generator
    // seeded with its map identifier, so every load raises it alike.
    void raiseToSetLevel();
    // What follows a level gained in play, given the old maximum of hit
    // points: the sound for its player, the rescaled hit points, the
    // unarmed weapons and, under a controller, auto-advance.
    void levelGained(int32_t oldMaxHitPoints);
    // Spends the skill points and owed perks of a computer-led character.
    void autoAdvance(Random& g);

    // ---- Item use (actor-items.cpp) ----
    // Whether the actor may use the item now: flags 0, or refused with
    // "itemNotAllowed" (no art for it in the current posture),
    // "badRequirements" or "brokenItem", tested in that order. The result
    // names the item and the actor as its user.
    ActionResult canUseItem(EntityHandle item) override;

    // ---- Inventory and equipment (actor-items.cpp) ----
    // Slots are 0 to 2 (anything else answers flags 0x1 "invalidSlot");
    // hands are 0 and 1. Every move tells the item: onEquip / onUnequip for
    // a slot, onStored / onUnstored for the pack. A null, stale or deleted
    // item where one is needed answers flags 0x4 ("badItem") and changes
    // nothing. The out handles name where the items ended up.
    //
    // Puts the item into the slot; what was there leaves through displaced
    // and is in no holder. The item is not taken out of the pack, nor tested
    // for use (the callers do both); an item already in a slot is refused.
    ActionResult equip(EntityHandle item, EntityHandle& displaced, int32_t slot) override;
    // Empties the slot ("cannotRemove" for an item that may not leave); the
    // item is in no holder. The current action is replayed, or during
    // "Attack" the empty sequence played.
    ActionResult unequip(int32_t slot, EntityHandle& removed) override;
    // unequip of the first slot that holds the item; flags 0 when none does.
    ActionResult unequipItem(EntityHandle item, EntityHandle& removed) override;
    // Into the pack (stack names the stack that took it); "encumbered" is
    // reported when this makes the actor encumbered. The last argument is
    // the callers' and not used.
    ActionResult addToInventory(EntityHandle item, EntityHandle& stack, int32_t count, int32_t) override;
    // Out of the pack; "encumberedNot" when that ends the encumbrance.
    ActionResult removeFromInventory(EntityHandle item, EntityHandle& removed, int32_t count) override;
    // The slot's whole stack into the pack; back into the slot when the
    // pack refuses, whose refusal is answered.
    ActionResult unequipToInventory(int32_t slot, EntityHandle& out) override;
    ActionResult unequipItemToInventory(EntityHandle item, EntityHandle& out) override;
    // One of the pack's item into the slot; a displaced item goes into the
    // pack, or is destroyed (with a remark) when even that fails.
    ActionResult addItem(EntityHandle item, EntityHandle& taken, int32_t slot) override;
    // From the pack / a slot to the ground at the actor's position, merged
    // with a matching stack lying there.
    ActionResult dropItem(EntityHandle item, EntityHandle& placed, int32_t count) override;
    ActionResult dropEquipped(int32_t slot, EntityHandle& placed) override;
    ActionResult dropEquippedItem(EntityHandle item, EntityHandle& placed) override;
    // dropEquippedItem for an equipped item, dropItem for a carried one.
    ActionResult drop(EntityHandle item, EntityHandle& placed, int32_t count) override;
    // Out of a slot or the pack, into no holder (stealing, script gifts).
    ActionResult releaseItem(EntityHandle item, EntityHandle& removed, int32_t count) override;
    // From the map into the pack: reach test (0x100) unless skipped, then
    // the trap check; a refused stack goes back where it lay.
    ActionResult pickUp(EntityHandle item, EntityHandle& taken, int32_t count, bool skipReach) override;
    // One of a map stack straight into the slot.
    ActionResult pickUpAndEquip(EntityHandle item, int32_t slot, bool skipReach) override;
    // Takes the hand's item out (a throw) and refills the hand with one of a
    // matching stack of the pack.
    ActionResult takeFromHand(int32_t hand, EntityHandle& taken) override;
    void swapHands() override;
    // A placed item whose gap to the actor is at most 1 world unit.
    bool canReach(EntityHandle item) override;
    bool hasEquippedNamed(const String& tag) override;
    bool hasEquipped(EntityHandle item) override;
    bool hasInInventoryNamed(const String& tag) override;
    bool hasInInventory(EntityHandle item) override;
    // The trap test before an item is taken: flags 0 unless the actor just
    // noticed the trap (flags 0x1 "trapFound", the item stays); a noticed
    // trap handled again explodes.
    ActionResult checkItemTrap(EntityHandle item);
    // Replaces the punch and kick weapons with the entity files the unarmed
    // tables pick for the actor's race, level and statistics.
    void loadUnarmedWeapons();
    // The slot that holds the item (index and stamp), or -1.
    int32_t slotOf(EntityHandle item);

    // ---- Item use, stealing and transfers (actor-items.cpp) ----
    // Within 4 world units beyond both boxes and in sight; else flags 0x1
    // "outOfRange".
    ActionResult checkRange(EntityHandle target);
    // Moves count of the item from the victim to the thief (plant: the other
    // way) when the thief's steal roll beats the victim's watchfulness or
    // both share a player; a caught thief tells the victim's controller
    // ("caughtThief"), may sour the teams, plays "Magic" and is answered
    // flags 0x1 "stealCaught". The roll is drawn in every case.
    ActionResult steal(EntityHandle victim, EntityHandle item, int32_t count, bool plant);
    // The end of a use order: the item (null: the target itself, a door or
    // a switch) is used on the target, whose use answers.
    ActionResult carryOutUse(EntityHandle item, EntityHandle target);
    // The active hand's own item (null for an empty hand) used on the target.
    ActionResult useOn(EntityHandle target);
    // Equips an item from another of the actor's slots or from the map
    // (through pickUpAndEquip); anything else answers 0x4 "badItem".
    ActionResult equipFromAnywhere(EntityHandle item, int32_t slot);
    // Moves every counted stack of the holder into the pack, in its list
    // order; answers the first refusal (flags 0 when all moved) and opens a
    // human player's inventory view.
    ActionResult takeAll(EntityHandle container) override;
    // A gun turret's arming: scriptState is the armed byte, and use with a
    // switch toggles it. Other actors ignore both.
    bool isTurret() override { return isTurretBody(); }
    void setScriptState(uint8_t armed) override;
    uint8_t scriptState() override { return turretArmed; }
    ActionResult use(EntityHandle user, EntityHandle item) override;
    // Picking up in two halves: pay and play "Pickup" (or ask the player
    // for a count), then take the item when the sequence reaches its frame.
    ActionResult pickup(EntityHandle item, int32_t count) override;
    void onPickupFrame() override;

    // ---- Statistics (actor-stats.cpp) ----
    const Attributes& currentAttributes() const override { return attributes.current; }
    const Attributes& derivedBaseAttributes() const override { return attributes.derivedBase; }
    const Attributes& modifierAttributes() const override { return attributes.modifiers; }
    const Attributes& baseAttributes() const override { return attributes.base; }
    // Copies the record's parts, flags and counters into the base block and
    // brings the set up to date.
    void applyAttributes(const Attributes& record) override;
    const ActorStatus& status() const override { return status_; }
    void setStatus(const ActorStatus& s) override;
    const Derived& currentDerived() const { return attributes.current.derived; }
    // Stats, Derived, Skills and Chems of the delta, to the modifiers when
    // it is a temporary effect, else to the base block.
    void applyDelta(const Attributes& delta) override;
    void revertDelta(const Attributes& delta) override;
    // A new character of its race, with no temporary effects.
    void recomputeStats() override;
    int32_t randomStatusChange(int32_t low, int32_t high, const String& field) override;
    bool isMale() override { return attributes.current.traits[Traits::sex] == 0; }
    bool isFemale() override { return attributes.current.traits[Traits::sex] == 1; }
    String raceName() const override { return itemType; }
    int32_t level() override;
    int32_t hitPoints() override { return status_.hitPoints; }
    bool isAddicted() override;
    bool isOverdosed() override;
    bool isInWithdrawal() override;
    bool isIrradiated() override { return status_.radLevel > 0; }
    bool isPoisoned() override { return status_.poisonPoints > 0; }
    bool isDrunk() override;
    // False below the minimum without a draw; else one draw in [0, 10).
    bool skillCheck(const String& statistic, int32_t minimum) override;
    // The margin of one draw (modulo 100) against the chance less the
    // penalty, capped at 95.
    int32_t skillRoll(int32_t chance, int32_t penalty);
    bool acceptsSkill(const String& skill) override;

    // ---- Action points (actor-stats.cpp) ----
    float actionPoints() override { return status_.actionPoints; }
    float maxActionPoints() const { return float(attributes.current.derived[Derived::maxActionPoints]); }
    void addActionPoints(float amount) override;
    void regainActionPoints(float share) override;
    void refillActionPoints(bool fill) override;
    // True when the action was paid; a long skill action pays its debt.
    bool payActionCost(const String& action);
    void updateHealthThresholds();

    // ---- Sprite, actions and stances (actor-anim.cpp) ----
    // The actor's sprite file: an empty name picks the file of its sex, race
    // and armour. The box follows the sprite's height and the selected
    // stance. On failure the old sprite is set again (and its result answered).
    bool setSprite(const String& name) override;
    void onSequenceEnd() override;
    // Starts an action; variant names the death type of "Death". Nothing
    // while dead. A missing sequence falls back to the plain posture one.
    void playAnimation(const String& action, const String& variant) override;
    // What follows an action: a breath, a use or skill completion, getting up.
    void getUp() override;
    bool canAct() override;
    // canAct with action points, sound legs and torso and not encumbered.
    bool canStartMove() override;
    // One stance step down or up, when the footprint fits; keep makes it the
    // actor's resting stance as well.
    void lowerStance(bool keep) override;
    void raiseStance(bool keep) override;
    void lowerPosture(bool keep) { lowerStance(keep); }
    // The race's physical type is "Humanoid".
    bool isHumanoid() override;
    void setSneaking(bool on) override;
    // Heads for the named stance one transition at a time; never changes
    // the selected stance.
    void requestStance(const String& name);
    // "Stand", and with keep the selected stance 0 as well.
    void standUp(bool keep);
    // The facing vector.
    Vec3 heading() const { return facing(); }
    // Pays for a posture change and requests it; refused with badAP (0x8).
    ActionResult changePosture(const String& posture);
    // The violent-death variant; empty for an ordinary death.
    static String chooseDeathType(int32_t roundsHit, int32_t damage, const String& damageType, bool bloody);
    static bool isPostureName(const String& name);
    // Stance code of a posture name: "Stand" 0, "Crouch" 1, any other 2.
    static int32_t stanceCode(const String& posture);
    // Box height of a stance code from the standing height.
    int32_t stanceHeight(int32_t stance) const;
    // A gun turret's body ("GunTurret01", "GunTurret02").
    bool isTurretBody() const;
    // Whether a hit draws blood: a training dummy, a turret and a body of
    // the "Object" type break without any (no squirt, pool or corpse mark).
    bool bleeds();

    // ---- Body state (actor-anim.cpp) ----
    // Each injury query answers false when honour is false and the actor's
    // optional trait lets it ignore injuries.
    bool isCrippledRightLeg(bool honour) override;
    bool isCrippledLeftLeg(bool honour) override;
    bool isCrippledRightArm(bool honour) override;
    bool isCrippledLeftArm(bool honour) override;
    bool isBlind(bool honour) override;
    bool isWinded(bool honour) override;
    bool isConcussed(bool honour) override;
    bool isImmobile(bool honour) override;
    bool isFallen() override;
    bool ranRecently() override;
    bool isAsleepOrUnconscious();
    // The health band text key of hit points against their maximum.
    String conditionText() override;

    // ---- Movement (actor-move.cpp) ----
    bool moveTo(const Vec3& point, bool run, float radius, float factor, int32_t unused) override;
    void updateMovement() override;
    // True while the actor owns a path whose search has not finished.
    bool hasPath() override;
    bool walksOnFreely() override;
    float moveSpeedFactor() override;
    bool isEncumbered() override;
    // The inventory's weight and the three slots' items.
    float totalWeight() override;
    float carriedWeight() { return totalWeight(); }
    using Entity::knockBack;
    // Throws the actor down along the push and hands it to an "Actor
    // Physics" entity; only the push is read. Answers 0.
    float knockBack(MapObjectCore* object, const Vec3& push);
    float movementQuery() { return 0.0f; }
    // The integer square root by Newton's method, as the search limit takes it.
    static uint32_t integerRoot(uint32_t d2);

    // ---- Think and the order queue (actor-think.cpp) ----
    void think() override;
    // The leader, companion, loner and teamPlayer deltas, each applied and
    // reverted once, by who stands within 10 units.
    void updateCompanions();
    void clearOrders(bool reset) override;
    void enqueueMove(const CommandRecord& record, float stopDistance = 0.0f);
    void enqueuePosture(const CommandRecord& record);
    // Turns to face the entity; nothing when it stands on the actor's spot.
    void faceEntity(EntityHandle target);

    // ---- Orders that take time (actor-orders.cpp) ----
    // Starts the head order by its type and reports what it refused.
    void startHeadOrder();
    // A player's attack that meets the idle hold after an action (the held
    // sequence is no attacking one, and the attack check would drop it
    // without a word) waits at the head of the queue until the hold ends;
    // one that meets the member mid-action (a shot of its own, being hit,
    // falling or getting up, climbing) waits for that to end, looked at
    // again every tick; one given to a member out cold or asleep is refused
    // with its reason. True when the order was put back or refused. Brains
    // keep their own retries.
    bool attackWaitsForHold(const Order& head);
    // A player's attack that the rules rate at 0% (and the attack check
    // allows): refused before a point is spent, saying why. Brains weigh
    // their own chances.
    bool attackIsHopeless(const CommandRecord& record);
    // Each queues the moves or stance change its order needs, then the
    // order. All refuse while dead or unconscious and, but for the move,
    // while climbing: the three with a result answer 0x20 then.
    void enqueueAttack(const CommandRecord& record);
    void enqueuePickup(const CommandRecord& record);
    ActionResult enqueueUse(const CommandRecord& record);
    ActionResult enqueueSkill(const CommandRecord& record);
    ActionResult enqueueTalk(const CommandRecord& record);
    ActionResult startUse(const CommandRecord& record);
    ActionResult startSkill(const CommandRecord& record);
    ActionResult startTalk(const CommandRecord& record);
    // getUp's step for an ended "Magic": the skill completion, the loot of
    // a corpse or the use. False when a skill still owes time and the
    // continuation must end without a report.
    bool finishMagic(ActionResult& result);
    // The skill in progress takes effect once its time debt is covered;
    // until then "Magic" plays again.
    ActionResult completeSkillUse();
    // "sneak" while sneaking, else the pending skill's name; empty for none.
    String currentSkillName() override;
    // The stop distance of an approach move to the entity, world units.
    float approachDistance(const Entity& target) const;

    // ---- Command records (actor-command.cpp) ----
    // A record from the frame executor: a peer's claim, carried out only
    // for the actor of a squad-mode player, checked role by role first.
    void executeCommand(const CommandRecord& record) override;
    // The brain's own records: the same execution without the player test.
    void executeOwnCommand(const CommandRecord& record);
    // A use order built for the actor itself (the brain's remedies).
    ActionResult orderItemUse(EntityHandle item, EntityHandle target, int32_t flag) override;
    // The need evaluations of the brain: the best remedy's use is ordered.
    float injuryLevel() override;
    float bestHealingValue() override;
    float hasBoostItem() override;
    float bestBoostValue() override;
    float poisonPointsUrgency() override;
    float bestPoisonCureValue() override;
    float radiationUrgency() override;
    float bestRadiationCureValue() override;

    // ---- Damage and death (actor-damage.cpp) ----
    // A hit from an attack, a trap or a blast. A corpse takes nothing. The
    // stored received message keeps the message as it arrived; the caller's
    // message gains the critical extra damage, stunt-man reduction and a
    // knock-over flag set while climbing.
    void takeDamage(CombatMessage& message) override;
    // Hit points fall by the damage (raised on easy difficulty for a squad's
    // hit on a Controller-led actor); a sneak may end, the actor bleeds and
    // dies at 0. Nothing for a corpse or damage 0. Location and direction
    // are carried for callers, not read.
    void applyDamage(EntityHandle attacker, int32_t rounds, int32_t damage, int32_t location, const String& type,
                     const Vec3& direction) override;
    // The death sequence chosen by the blow, the corpse, and the killer's
    // credit (none when the killer is the actor itself).
    void die(EntityHandle killer, int32_t rounds, int32_t damage, const String& type) override;
    // Lays the body flat, empties its hands into its pack (or everything on
    // the ground for a melted or electrified body) and records the death.
    void becomeCorpse();
    // A death without a fight: no killer is credited.
    void kill(const String& deathType) override;
    void recordKill(EntityHandle victim) override;
    int32_t killsByRace(std::vector<int32_t>& out) override;
    void resetCombatMessages() override;

    // ---- Critical effects (actor-damage.cpp) ----
    // Each answers flags 0 when it took, 0x40 when the actor resisted and
    // 0x1 with a key when it could not apply.
    ActionResult injure(int32_t location) override;
    ActionResult knockOut(int32_t ignored, int32_t forced, int32_t untilWoken) override;
    // Falls away from the blow; unconscious for amount seconds with knockout.
    ActionResult knockDown(const Vec3& direction, int32_t amount, bool knockout, bool forced);
    void wakeUp() override;
    ActionResult dropHand(int32_t hand, EntityHandle& item) override;
    ActionResult destroyHandWeapon(int32_t hand, int32_t& extraDamage) override;
    ActionResult hitSelf(int32_t& extraDamage) override;
    ActionResult criticalSelf(int32_t& extraDamage) override;

    // ---- Attacking, combat noise and hiding (actor-attack.cpp) ----
    // The attack check with the active weapon: on the target at its
    // position, or on the point with no target.
    AttackCheck checkAttackOn(EntityHandle target) override;
    AttackCheck checkAttackAt(const Vec3& point) override;
    // Starts an attack on the entity: an item-use refusal is reported and
    // answers all zeros, as does a busy sequence; other refusals are
    // answered as checked. The actor faces the target, fills its outgoing
    // message (aimed at half the target's height) and plays "Attack".
    AttackCheck aimAt(EntityHandle target, int32_t location) override;
    // The same at a point (aimed half a unit above it), with no item-use test.
    AttackCheck attack(const Vec3& point) override;
    // The shot leaves: resolution, pay, noise, the sneak test, a fumble or
    // the ammunition spent, the muzzle light, the next thrown item, and the
    // relation an attack on an ally costs. Nothing without a started attack.
    void onSequenceRelease(const Integer3& offset) override;
    // Loads the active weapon from the pack and pays "reload": 0x4 not a
    // weapon, 0x8 too few points, 0x10 no ammunition, 0x1 "weaponFull"
    // when nothing went in (free); a weapon without ammunition is ready.
    ActionResult reload() override;
    bool activeWeaponReady() override;
    // "hearCombat" for every brain-led hostile actor near the attacker, or
    // near where the shot landed far from its target, that perceives the
    // aim point and sees either fighter.
    void broadcastCombatNoise(const CombatMessage& message);
    // A missed actor alerts its controller and, when idle, dodges (one draw).
    void onAttacked(const CombatMessage& message) override;
    // Whether a sneaking actor stays hidden after the order: the non-allied
    // living actors within 30 units that see it may notice it by their
    // range; otherwise a sneak roll decides when any saw it.
    bool staysHidden(const CommandRecord& order);

    // ---- Radiation, poison and the hourly change (actor-health.cpp) ----
    // Intakes are reduced by the resistance (q = resistance x 0.01, 0 to 1);
    // losses are not. Points never fall below 0.
    void addRadiation(float amount) override;
    static int32_t radiationLevelFor(int32_t points);
    // Swaps the penalties of the old level for those of the new one.
    void updateRadiationLevel();
    void applyRadiationLevel(int32_t level);
    void removeRadiationLevel();
    // While poison is left, the alarm is set to the next poison step.
    void addPoison(float amount) override;
    void poisonStep();
    void onAlarm() override;
    // A living actor gains its heal rate (and dies when that takes it to 0);
    // corpses are left alone.
    void hourly() override;

    // ---- Healing and trigger quantities (actor-care.cpp) ----
    // First aid and doctoring of this actor as the patient, with the user's
    // skill and a kit of that skill the user holds; any other handle counts
    // as no kit. Flags 0x80 for a dead patient, 0x40 for another skill.
    // The result names the patient; the kit's own result is reported for
    // the user, and a kit left with no uses is destroyed.
    ActionResult useSkillOn(const String& skill, EntityHandle user, EntityHandle tool) override;
    // The mission triggers' questions: kills in the zone, life, posture,
    // statistics, tagged items. An unknown type is said over the actor and
    // answers 0.
    int32_t getQuantity(const QuantityType& query, const Zone& zone) override;


    // ---- Sounds (actor-sound.cpp) ----
    // Weapon events 1 (reload) and 2 (out of ammunition), then the one sound
    // the actor's state gives the event: hit, death cry, attack, footsteps.
    // Played under the actor's handle index, the first death cry under 0.
    void playSoundEvent(int32_t event) override;
    // The sound name part of the actor's body: gender word and body type
    // for "Light", "Normal" and "Heavy", the body type alone otherwise.
    String bodySoundName();
    // "Human", "Secret" or "Critter" by the race's physical type.
    String raceSoundKind();

private:
    // The actor's part of the sync record, into a BOStream or a FieldChecksum.
    template <class Out>
    void syncFields(Out& out);
    // The entity of the brain link or of the inventory: the null entity
    // when the handle is stale (which is then cleared); null without a
    // World or for a link to the actor itself.
    Entity* brain();
    Entity* inventoryEntity();
    // A fumble's shot into the actor itself with its active weapon (with a
    // critical roll when critical), or extra damage without a usable one.
    ActionResult harmSelf(int32_t& extraDamage, bool critical);
    // The message of a fumble's shot into the actor itself: from two units
    // ahead, damage trunc(perRound x rounds) at no body location.
    CombatMessage selfHit(EntityHandle weapon, int32_t rounds, float perRound);
    // The slot operation on the slot that holds the item; flags 0 when none
    // does, 0x4 for an item that is not live.
    ActionResult onSlotOf(EntityHandle item, EntityHandle& out,
                          ActionResult (Actor::*operation)(int32_t, EntityHandle&));
    // The reach test (unless skipped), the trap check, then count of a stack
    // lying on the map taken off it (lifted); lay is where it lay. A stack
    // that does not lie on the map answers 0x4 even when reach is skipped.
    ActionResult liftFromMap(EntityHandle item, int32_t count, bool skipReach, EntityHandle& lifted, Vec3& lay);
    // Turns to the point; nothing when the actor stands on it.
    void facePoint(const Vec3& point);
    // Fills the outgoing message of a new attack and plays "Attack".
    void startAttack(EntityHandle target, const Vec3& aim, int32_t location);
    // Into the pack whole, else onto the ground at the actor's feet as a
    // drop puts it; destroyed, with the actor's remark, only when neither
    // takes it (an item never stays in the table held by nobody).
    void storeOrDestroy(EntityHandle item);
    // Whether the box of that height fits at the point.
    bool fitsAt(const Vec3& at, int32_t height, bool needSupport);
    // The box takes the stance's height, the anchor centres it; the map
    // bounds follow when placed.
    void applyStanceBox(int32_t stance);
    // One stance step with its statistics deltas.
    void stepStance(const String& to, int32_t code, bool keep);
    void beginFollowing();
    // Every walk that follows a route ends here, arrived or given up: short
    // of its goal (farther than max(1.5, the arrival radius)), the player is
    // told the way is blocked, so an order never ends silently.
    void endWalk();
    // Short of the goal: the line and the notice over the actor.
    void sayWayBlocked();
    // The distance (x and z) beyond which a walk has not arrived.
    float arrivalReach() const;
    // The squad whose standing members a blocked step detours around: a
    // player's own walker in real time; -1 for everyone else.
    int32_t detourSquad();
    // Whether the step to nextCentre is blocked by a squadmate (of the
    // detour squad) following its own route the same way, and the walker
    // has not yet waited its longest behind one.
    bool walkingOnAhead(const Vec3& nextCentre);
    // 2 s of game time in ticks of 0.07 s.
    static constexpr int32_t maxBlockedWaits = 29;
    void walkStep();
    void shortStep(const Vec3& destination);
    // Queues a posture order (8 prone, 9 crouch, 10 stand) and starts it.
    void orderPosture(uint16_t type, bool start);
    // The two halves of useSkillOn.
    ActionResult firstAid(Entity& user, Entity* kit);
    ActionResult doctor(Entity& user, Entity* kit);
    // The kit's own use on this patient, reported for the user; a kit left
    // with no uses is destroyed.
    void spendKit(Entity& user, Entity& kit);
    // The heal drawn between the bounds, first raised by 4 per healer rank
    // and then doubled when asked: "healFull" once at the maximum, else
    // "heal" with the amount.
    ActionResult restoreHitPoints(int32_t low, int32_t high, int32_t healerRank, bool doubled);
    // Whether a box at the centre (world units) touches anything but this actor.
    MapObjectCore* touchAt(const Vec3& centre);
    // The checks on a record's roles: false with the refusal to report (or
    // none, after a warning) when the record must change nothing. Points
    // are clamped to the map.
    bool checkRecord(CommandRecord& record, ActionResult& refusal);
    // Whether items may go into or out of the holder by a transfer order:
    // a container, a corpse or a living squad mate.
    bool holdsFor(Entity& holder);
    // The reaction delay of a queued order: the head starts at once or
    // when the think passes the drawn start time.
    void startAfterDelay();
    ActionResult equipOrder(EntityHandle item, int32_t slot);
    ActionResult moveItemOrder(const CommandRecord& record, bool& reveal);
    ActionResult takeItemOrder(const CommandRecord& record, bool& reveal);
    // The value of the best item of a kind in the pack, then the hands; its
    // use on the actor is ordered.
    float bestRemedy(float (Entity::*valueOf)(EntityHandle));
};

// The text key of a character's story and portrait: its "Character Key",
// else its Display Name (a key itself until it is given a name).
inline String characterKeyOf(Entity& e) {
    if (auto* a = dynamic_cast<Actor*>(&e); a && !a->characterKey.isEmpty()) return a->characterKey;
    return e.displayName;
}
