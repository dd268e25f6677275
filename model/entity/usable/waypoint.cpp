/*
 * Streams and resets a route marker, whose data is otherwise only stored and answered by the
 * queries in its class. Streaming fills local copies first and commits them only when the pass may
 * change the object. On that path it also converts the older single successor to the list form,
 * derives the editor tint from the Tag Name and drops a pause that is not finite. The base stream
 * must come first, as the tint uses the Tag Name.
 */
#include "model/entity/usable/waypoint.h"

#include <cmath>

#include "model/entity/estream.h"
#include "model/world/world.h"

WayPoint::ClassTypeWayPoint WayPoint::classType;

Entity* WayPoint::ClassTypeWayPoint::create(bool addToWorld) {
    if (addToWorld) return WayPoint::create();
    return new WayPoint();
}

WayPoint::WayPoint() { className = "WayPoint"; }

WayPoint* WayPoint::create() { return createInWorld<WayPoint>(); }

void WayPoint::stream(EntityStream& s) {
    const bool changes = s.mode == EntityStream::Read || s.mode == EntityStream::Exchange;
    s.beginClassGroup("WayPoint");
    Entity::stream(s);
    // Applied after the base stream, so a marker carries both bits whatever flags that left; its
    // other bits stay.
    if (changes) tileFlags |= markerTileFlags;
    s.beginGroup("WayPoint");
    static const std::vector<String> actions{String("None"),      String("Look Around"), String("Magic Low"),
                                             String("Magic High"), String("Punch"),       String("Open Door"),
                                             String("Close Door")};
    // Declared on copies, so writing never touches the live waypoint.
    int32_t i = index;
    String next = nextList;
    float pause = pauseTime;
    String act = action;
    bool repeat = repeatAction != 0, direction = useDirection != 0;
    s.field("Waypoint Index", &i, 0, KindInt, InstanceField);
    s.fieldText("Next Waypoint List", &next, String(), InstanceField);
    s.field("Pause Time", &pause, 0.0f, KindFloat, InstanceField);
    s.fieldChoice("Action", &act, String(), actions, 0, InstanceField);
    s.field("Repeat Action", &repeat, false, KindBool, InstanceField);
    s.field("Use Direction", &direction, false, KindBool, ClassField);
    if (!changes) return;
    // Older files name one successor only.
    if (next.length() == 0) {
        // The waypoint's own index is the default, so with neither key present index 3 gets the
        // list "3" and names itself as successor.
        int32_t older = i;
        s.field("Next Waypoint", &older, i, KindInt, 0);
        next.format("%d", older);
    }
    // Every waypoint of one route shows in one colour in the editor.
    const uint32_t h = static_cast<uint32_t>(tagName.hash());
    // Three bytes of the hash become red, green and blue: 0x00FF8000 gives 1.0, about 0.5 and 0.
    tintColour = Vec3(float(h >> 16 & 0xFF) / 255.0f, float(h >> 8 & 0xFF) / 255.0f, float(h & 0xFF) / 255.0f);
    tintAmount = 0.75f;
    index = i;
    nextList = next;
    pauseTime = std::isfinite(pause) ? pause : 0.0f;
    action = act;
    repeatAction = repeat ? 1 : 0;
    useDirection = direction ? 1 : 0;
}

void WayPoint::reset() {
    Entity::reset();
    tileFlags |= markerTileFlags;
    nextList = String();
    pauseTime = 0.0f;
    repeatAction = 0;
    useDirection = 0;
}
