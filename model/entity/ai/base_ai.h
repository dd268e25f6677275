#pragma once
// BaseAI: the brain of one computer-led character. It is an ordinary World
// entity (saved, scheduled and destroyed like any other) that is never
// placed on the map; "Attached" names its actor and "Controller" its group
// mover.
//
// It weighs ten demeanours, one per behaviour, each a level between its
// base and 1: game events raise levels, time lowers them, and each think
// runs the strongest. The behaviours themselves are a table of start and
// step operations keyed by name (behaviourTable), filled by one explicit
// registration function, so binding a nature to the AI table never depends
// on static initialisation order and a missing behaviour is reported, never
// stood in for. In turn-based combat the brain also decides when its
// actor's turn is over.
//
// Every random draw comes from the World's generator in a fixed order, so
// lockstep peers reach the same decisions.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/entity/entity.h"

struct GameEvent;

// One demeanour's name and current level, as the interface lists them.
struct DemeanourLevel {
    String name;
    float level = 0.0f;
};

class BaseAI : public Entity {
public:
    class ClassTypeBaseAI : public Entity::ClassType {
    public:
        Entity* create(bool addToWorld) override;
        String name() const override { return String("BaseAI"); }
        int32_t flags() const override { return 6; }
    };
    static ClassTypeBaseAI classType;

    // A behaviour's start test or step; called with 1.0. A start above 0
    // entered the behaviour; a step of exactly 0 gave up.
    using BehaviourFn = float (*)(BaseAI& brain, float a);
    struct Behaviour {
        const char* name;
        BehaviourFn start = nullptr;
        BehaviourFn step = nullptr;
    };
    static constexpr int32_t behaviourCount = 10;
    using BehaviourTable = std::array<Behaviour, behaviourCount>;
    // The ten behaviours in their fixed order ("Attack" ...
    // "MiscInvestigate"), each with its start and step. Filled on first use
    // by registerBehaviours.
    static BehaviourTable& behaviourTable();
    static void registerBehaviours(BehaviourTable& table);
    // The eight behaviour pairs of base_ai_dem.cpp.
    static void registerDemeanourBehaviours(BehaviourTable& table);

    struct Demeanour {
        String name;
        float baseLevel = 0.0f;  // starting_demeanours x 0.1
        float gain = 0.0f;       // the nature's cell x 0.1
        float level = 0.0f;
        BehaviourFn start = nullptr;
        BehaviourFn run = nullptr;

        // level += a x gain x (1 - level); the new level.
        float raise(float a);
        // Towards the base by v, scaled by the Controller's Move Type
        // Priority, then blended: blend 0 puts it at the base. Never below
        // the base nor above 1; "Attack" is held at 0.65 while above 0.5
        // and the Controller sees combat starting.
        void lower(float v, EntityHandle controller, float blend);
    };

    // How moveForAttack places the actor for its next shot.
    enum class AttackMove : int32_t {
        Stay = 0,         // the attack's start and walk: where it stands, or to cover
        CloseIn = 1,      // Hold, or a melee weapon: into range, or to cover nearer than the target
        FallBack = 2,     // Retreat: to cover away from the target, 16 or more from it
        Flank = 3,        // round the target by the first free direction
        BackAway = 4,     // too close, or a refused attack in Retreat: 10 away from the target
        Advance = 5,      // towards the target, cover or not
        FlankAtOnce = 6,  // Flank on a first strike
    };

    // Set to stop every brain (a debugging aid); clear in play.
    static inline bool debugDisabled = false;

    // ---- Fields, in order ----
    std::vector<std::unique_ptr<Demeanour>> demeanours;  // AI table order; owned
    std::vector<Demeanour*> ranking;                      // by level, best first
    String currentDemeanour;
    String nature{"Default"};        // "Nature"
    int32_t tactic = 0;              // 0 Hold, 1 Advance, 2 Retreat, 3 Flank
    String tacticName{"Hold"};       // "Tactic"
    int32_t natureIndex = -1;
    uint8_t useCover = 1;            // "Use Cover"
    uint8_t useSneak = 0;            // "Use Sneak"
    uint8_t sleeping = 0;            // "Sleeping"
    String itemTag;                  // "Item Tag"
    EntityHandle target;             // "Current Target"
    EntityHandle secondaryTarget;
    EntityHandle controllerHandle;   // "Controller"
    float retargetTime = 2.0f;       // game seconds of the next target scan
    float thinkRate = 1.5f;          // "Think Rate"
    float waitUntil = -1.0f;         // -1: none
    int32_t pathAttempts = 0;        // "Path Attempts"
    float highestDesire = 0.5f;      // "Highest Desire"
    float targetRating = 0.0f;       // "Target Rating"
    float lastActionPoints = 0.0f;
    uint8_t busy = 1;
    Vec3 goalPosition;
    uint8_t firstStrike = 1;
    uint8_t engaged = 0;
    uint8_t workStarted = 0;
    uint8_t fleeStarted = 0;
    int32_t idleThinks = 0;
    std::vector<EntityHandle> visibleEntities;  // "VisListSz", "Link_%d"
    float lastThink = 0.0f;          // "Last Think"

    BaseAI();
    // A brain made in the World's table, reset and with its parts made;
    // null when the table takes no more.
    static BaseAI* create();

    // ---- Entity operations ----
    void stream(EntityStream& s) override;
    void postLoad() override;
    void restoreSavedState() override;
    void reset() override;
    void destroy() override;
    void think() override;
    bool isAI() override { return true; }
    bool combatOver() override;
    void onAIEvent(const GameEvent& e) override;
    void setController(EntityHandle h) override { controllerHandle = h; }
    EntityHandle controller() override { return controllerHandle; }
    void listDemeanours(std::vector<DemeanourLevel>& out) override;
    String aiNature() override { return nature; }
    String profileState() override { return currentDemeanour; }
    EntityHandle currentTarget() override { return target; }
    bool wantsTurn() override;
    bool isSleeping() override { return sleeping != 0; }
    void setSleeping(bool on) override { sleeping = on ? 1 : 0; }
    void setWaitUntil(float t) override { waitUntil = t; }
    // A closed, unlocked door in the way is opened; always false, so the
    // actor goes on counting its blocked steps.
    bool useItemOn(MapObjectCore* blocking) override;
    const ClassType& getClassType() const override { return classType; }

    // ---- Brain operations ----
    // Builds the ten demeanours from the AI table (emptying the lists
    // first); says why and answers false when the nature, the count or a
    // behaviour is missing, keeping what it built.
    bool bindNature();
    // True while the actor lives; otherwise the brain destroys itself.
    bool checkAttachedAlive();
    // Turn-based and the actor's turn only: ends it (true).
    bool endTurn();
    void relaxDemeanours(float elapsed);
    void runBestDemeanour();
    // Path Attempts + 1, saturating.
    void countPathAttempt();

    // ---- Target choice ----
    // 1 at the actor, 0 at 30 units, negative beyond.
    float proximity(EntityHandle e);
    // 0 for friends, neutrals and sneakers; more for near, remembered enemies.
    float rateTarget(EntityHandle e);
    void considerTarget(EntityHandle e);
    // Recomputes Current Target and Target Rating; false when none.
    bool selectTarget();
    // The periodic scan: the visible list, "seeTarget" and "seeCorpse" to
    // the Controller, the next scan time and the target.
    void scanTargets();

    // ---- Weapons, aim and posture (base_ai_util.cpp) ----
    // A weapon's hit chance on the Current Target and its refusal flags
    // (0x08 cleared); chance 0 with 0x08 when it cannot be rated.
    struct WeaponRating {
        int32_t chance = 0;
        uint16_t flags = 0x08;
    };
    WeaponRating rateWeapon(EntityHandle weapon);
    // Hands, a weapon worth picking up, and the single mode when an area
    // mode would waste rounds or strike friends; the chosen weapon.
    void chooseFireMode(EntityHandle& chosen);
    void findWeaponToPickUp(EntityHandle& out, const std::vector<EntityHandle>& items);
    // A body location to call ("" for an unaimed shot).
    void chooseAimedLocation(String& out, int32_t chance);
    // Stands the actor up when lying low no longer serves (true when it did).
    bool adjustPosture(float distance);
    // One posture step down in a ranged fight it can see (true when taken).
    bool duck();
    bool startSneaking();
    // The waypoint's small action; arrived: the actor has just got there.
    void runAction(bool arrived);
    void findDoorNear(EntityHandle& out);
    // The member of the actor's own player nearest to the point within 5
    // units, unless that is the actor itself.
    void entityNear(EntityHandle& out, const Vec3& point);
    void findAlarm(EntityHandle& out);

    // ---- Probes, cover and attack positions (base_ai_util.cpp) ----
    // Whether cover stands between the entity (the Current Target for the
    // actor itself) and the point 3 units in front of it.
    bool probeTarget(EntityHandle e);
    // Turns dir (actor to target) for the move: away, or round the target
    // by the first free of three directions.
    void flankDirection(AttackMove kind, Vec3& dir);
    // The spot behind the best cover in the box (x0, y0, z0, x1, y1, z1,
    // world units); (0, 0, 0) when none qualifies.
    void findCoverSpot(Vec3& out, const float box[6], AttackMove kind);
    // Sends the actor where its next shot is better; the Target Rating, or
    // 0 when the target is not alive.
    float moveForAttack(AttackMove kind);

    // ---- Behaviours (base_ai_dem.cpp) ----
    float attackStart(float a);
    float attackStep(float a);
    float fleeStart(float a);
    float fleeStep(float a);
    float coverStart(float a);
    float coverStep(float a);
    float wanderStart(float a);
    float wanderStep(float a);
    float assistHealStart(float a);
    float assistHealStep(float a);
    float eatCorpseStart(float a);
    float eatCorpseStep(float a);
    float triggerAlarmStart(float a);
    float triggerAlarmStep(float a);
    float investigateStart(float a);
    float investigateStep(float a);

    // The actor (the null entity when none) and the Controller (null
    // entity when none).
    Entity* actor();
    Entity* controllerEntity();

private:
    float now() const;
    // The Attack step's shot (its step 9), with the hit chance and flags.
    float attackShot(float a, int32_t chance, uint16_t flags);
    // The errands' walk to the Controller's entity for the tag.
    float startErrand(float a, const String& tag);
    // A skill use of the actor's own (type 21: second = the subject, value
    // = the skill's index), run by the actor inside the think.
    void useOwnSkill(EntityHandle subject, const char* skill);

    // Scratch of scanTargets (the last scan's list) and selectTarget (the
    // handles weighed), kept so a think allocates nothing for them.
    std::vector<EntityHandle> previousVisible_;
    std::vector<EntityHandle> weighed_;
    // A saved game's decision state beyond the designer's fields: the
    // current demeanour, the second target, the next scan, the wait, the
    // behaviours' flags and goal, and the demeanour levels and ranking
    // (kept in savedLevels_ and savedRanking_ until postLoad binds the
    // nature).
    void streamDecisions(EntityStream& s);
    std::vector<float> savedLevels_;
    std::vector<int32_t> savedRanking_;
};

// The distance between the two entities' centres less their footprints
// ((width + depth of both map boxes) x 0.0625), at least 0.001.
float edgeDistance(Entity& a, Entity& b);
