#pragma once
// Controller: the group mover of one computer-led player. It never thinks
// on its own; its members' brains ask it where to walk next, how long to
// pause, whom to fight and whether they may enter a point. Every game event
// about a member comes here first: the Controller queues it (at most 30,
// none older than two minutes), remembers the hostile entity in it and
// hands it to the member brains its Communicate setting reaches.
//
// The members are always the current squad of the player at Player Index,
// walked in squad order; a member's brain is the entity in its "Attached"
// link. The move type decides the route: controller.cpp holds the entity,
// its events and target memory and the per-member answers;
// controller_types.cpp applies the seven move types and walks the route.
// Every random draw comes from the World's generator in a fixed order.
#include <cstdint>
#include <memory>
#include <vector>

#include "model/entity/ai/game-event.h"
#include "model/entity/entity.h"
#include "model/world/world-utils.h"

class Controller : public Entity {
public:
    class ClassTypeController : public Entity::ClassType {
    public:
        Entity* create(bool addToWorld) override;
        String name() const override { return String("Controller"); }
        int32_t flags() const override { return 6; }
    };
    static ClassTypeController classType;

    // A remembered hostile entity.
    struct TargetMemory {
        EntityHandle target;
        float weight = 0.0f;  // 0..10
        Vec3 lastPosition;
        // lowering: the weaker of the two; otherwise the stronger, and a
        // repeated weaker report still adds 0.1 below 9. Never above 10.
        void update(float value, bool lowering);
    };

    // One place of the group's route.
    struct WaypointRecord {
        Vec3 facing;                 // Stationary: the member's; PerimeterZone: zero
        Vec3 position;
        std::vector<int32_t> next;   // empty or [-1]: none
        EntityHandle waypoint;       // null for generated records
    };

    // The move types, in the order of the "Controller Type" choice.
    static const std::vector<String>& moveTypeNames();

    static constexpr size_t maxQueuedEvents = 30;
    static constexpr int64_t maxEventAgeMs = 120000;
    static constexpr size_t maxTargets = 10;

    // ---- Fields, in order ----
    std::vector<std::unique_ptr<TargetMemory>> targetMemory;
    String controllerType{"Stationary"};  // "Controller Type"
    String moveTarget;                    // "Move Target Tag"
    int32_t priority = 0;                 // "Move Type Priority"
    Zone working;                         // "Working Zone" (its name is streamed)
    Zone retreat;                         // "Retreat Zone"
    int32_t aggressionLevel = 10;         // "Aggression"
    int32_t communicateLevel = 10;        // "Communicate"
    int32_t mobilityLevel = 10;           // "Mobility"
    EntityHandle startWaypoint;           // "Start Waypoint": streamed, never read
    EntityHandle followTarget;            // "Follow Target"
    std::vector<WaypointRecord> waypoints;
    std::vector<GameEvent> eventQueue;    // oldest first
    uint8_t neverLeaveZone = 0;           // "Never Leave Zone"
    // Stored when a move type is applied; nothing reads them.
    Vec3 meanPosition;
    Vec3 zoneCentre;

    Controller();
    // A Controller made in the World's table, reset and with its parts
    // made; null when the table takes no more.
    static Controller* create();

    // ---- Entity operations ----
    void stream(EntityStream& s) override;
    void reset() override;
    void destroy() override;
    bool isController() override { return true; }
    void regroup() override;
    bool addMember(EntityHandle member) override;
    bool removeMember(EntityHandle member) override;
    void setMoveTypePriority(int32_t p) override { priority = p; }
    void setWorkingZone(const Zone& z) override;
    void setRetreatZone(const Zone& z) override { retreat = z; }
    void setMoveTargetTag(const String& tag) override;
    void setAggression(int32_t v) override { aggressionLevel = v; }
    void setCommunicate(int32_t v) override;
    void setMobility(int32_t v) override { mobilityLevel = v; }
    int32_t moveTypePriority() override { return priority; }
    void workingZone(Zone& out) override { out = working; }
    void retreatZone(Zone& out) override { out = retreat; }
    String moveTargetTag() override { return moveTarget; }
    int32_t aggression() override { return aggressionLevel; }
    int32_t communicate() override { return communicateLevel; }
    int32_t mobility() override { return mobilityLevel; }
    String moveType() override { return controllerType; }
    void setMoveType(const String& type) override;
    void moveDeactivate() override { setMoveType(String("Deactivate")); }
    void moveWaypoints(const String& tag) override;
    void moveStationary() override { setMoveType(String("Stationary")); }
    void movePerimeterZone() override { setMoveType(String("PerimeterZone")); }
    // The followed entity comes from the Move Target Tag, not the argument.
    // After the entity given (a null one keeps the last); a Move Target
    // Tag, when set, names it instead.
    void moveFollow(EntityHandle target) override {
        if (!target.isNull()) followTarget = target;
        setMoveType(String("Follow"));
    }
    void moveFlee() override { setMoveType(String("Flee")); }
    // Accepted and ignored.
    void setKillTarget(const String&, int32_t) override {}
    // Wakes every member (the alarm itself is not read).
    void raiseAlarm(EntityHandle alarm) override;
    float waypointPauseTime(EntityHandle member) override;
    String waypointAction(EntityHandle member) override;
    bool waypointRepeatsAction(EntityHandle member) override;
    float nextMoveDestination(EntityHandle member, Vec3& out) override;
    EntityHandle memberTarget(EntityHandle member, bool wantAlive) override;
    EntityHandle nearestCorpseEvent(EntityHandle member, const String& filter) override;
    // The remembered weight x 0.1; 0.1 when not remembered.
    float memberRating(EntityHandle e) override;
    bool isCombatStarting() override;
    float fleeDestination(EntityHandle member, Vec3& out) override;
    void facingFor(EntityHandle member, Vec3& direction) override;
    void snapDestinationHeight(EntityHandle member, Vec3& point) override;
    bool memberMayMoveTo(EntityHandle member, const Vec3& point) override;
    void onAIEvent(const GameEvent& e) override;
    // Its player exists and is Controller-led.
    bool isInUse() override;
    const ClassType& getClassType() const override { return classType; }

    // ---- Its own operations ----
    void moveRandomWaypoints(const String& tag);
    bool wakeMember(EntityHandle member);
    // Queues the event (trimming the oldest and the stale) and delivers it
    // by Communicate.
    void postEvent(const GameEvent& e, EntityHandle subject, EntityHandle other);
    // The member's brain receives the event unless the member sleeps and is
    // not its subject.
    void deliverEvent(EntityHandle member, const GameEvent& e);
    // The queued events of the name's index, in queue order.
    void eventsOfType(const String& name, std::vector<GameEvent>& out);
    bool hasEventAbout(EntityHandle other) const;
    void rememberTarget(EntityHandle e, int32_t value);

    // ---- Move types and the route (controller_types.cpp) ----
    void applyMoveType();
    void setupDeactivate();
    void setupWaypoints();
    void setupRandomWaypoints();
    void setupStationary();
    void setupPerimeterZone();
    void setupFollow();
    void setupFlee();
    bool resetMember(EntityHandle member);
    bool guardMember(EntityHandle member);
    bool refreshFollow(EntityHandle member);
    bool advanceWaypoint(EntityHandle member);
    bool findWaypoint(EntityHandle member);
    int32_t nearestWaypoint(EntityHandle member);
    float arrivalRadius(EntityHandle member);
    float legLength(int32_t k);
    float zoneFleeDistance(EntityHandle member, const Zone& zone);
    WaypointRecord makeWaypointRecord(EntityHandle waypoint);

    // The squad of the player at Player Index, in order; empty without one.
    std::vector<EntityHandle> members() const;

private:
    // The route records of the tagged waypoints; sorted and checked for
    // "Waypoints".
    void collectWaypoints(bool checked);
    // A saved game's keys beyond the designer's: the zones' boxes, the
    // event queue, the remembered targets and the route records.
    void streamMemory(EntityStream& s);
};

// An entity's footprint radius: (x extent + z extent of its map box) x
// 0.25 x 0.25.
float footprintRadius(const Entity& e);
// A zone box whose six values are all 0.
bool isEmptyZoneBox(const Zone& z);
