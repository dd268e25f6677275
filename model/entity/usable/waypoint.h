#pragma once
// WayPoint: a marker of a patrol route. Waypoints that share a Tag Name
// form the route a Controller's group walks; each names the indices of the
// waypoints that may follow it, how long to pause there and what to do on
// arrival. The Controller reads them only through the Entity waypoint
// queries, so a route is data a mission designer places and nothing else.
// Like every marker it is skipped by the map's searches and is not drawn
// during play.
#include <cstdint>

#include "model/entity/entity.h"

class WayPoint : public Entity {
public:
    class ClassTypeWayPoint : public Entity::ClassType {
    public:
        Entity* create(bool addToWorld) override;
        String name() const override { return String("WayPoint"); }
        int32_t flags() const override { return 1; }
    };
    static ClassTypeWayPoint classType;

    float pauseTime = 0.0f;      // "Pause Time", seconds
    int32_t index = 0;           // "Waypoint Index"
    String nextList;             // "Next Waypoint List": indices as text
    String action;               // "Action"
    uint8_t repeatAction = 0;    // "Repeat Action"
    uint8_t useDirection = 0;    // "Use Direction"

    // The map flags of a marker: skipped by searches, never drawn in play.
    static constexpr uint16_t markerTileFlags = 0x1 | 0x80;

    WayPoint();
    // A WayPoint made in the World's table, reset and with its parts made;
    // null when the table takes no more.
    static WayPoint* create();

    void stream(EntityStream& s) override;
    // Index and Action keep what the stream gave them.
    void reset() override;
    bool isWayPoint() override { return true; }
    float waypointPause() override { return pauseTime; }
    int32_t waypointIndex() override { return index; }
    String nextWaypointList() override { return nextList; }
    String waypointActionText() override { return action; }
    bool waypointRepeat() override { return repeatAction != 0; }
    bool waypointUseDirection() override { return useDirection != 0; }
    const ClassType& getClassType() const override { return classType; }
};
