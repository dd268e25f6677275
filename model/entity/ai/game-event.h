#pragma once
// GameEvent: the value record through which the world tells the AI that
// something happened (a hit, a noise, a target or a corpse in view, a caught
// thief). The raiser hands it to the Controller of the actor concerned,
// which queues a copy and passes it on to its members' brains. The index is
// the name's row in the AI table's "events" list, so a brain weighs the
// event without comparing names; an unknown name keeps -1 and no demeanour
// reacts to it.
#include <cstdint>

#include "model/world/entity_handle.h"
#include "morvane/core/geometry.h"
#include "morvane/string/string.h"

struct GameEvent {
    GameEvent() = default;
    // Built through set.
    GameEvent(const String& name, EntityHandle subject, EntityHandle other, const Vec3& position, float value);

    // index from the game data's events list (-1 with the warning "Unknown
    // event created: %s" when the name is not there); copies the rest and
    // stamps time with the World's game clock (0 without a World).
    void set(const String& name, EntityHandle subject, EntityHandle other, const Vec3& position, float value);

    int32_t index = -1;
    String name;
    EntityHandle subject;  // the entity the event is about
    EntityHandle other;    // attacker, seen target, corpse, thief
    Vec3 position{};
    float value = 0.0f;    // multiplies the demeanour weights
    uint64_t time = 0;     // game milliseconds when built
};

// Hands the event to the Controller of the actor's brain (the entity in the
// actor's "Attached" link), as every raiser does; false when the actor,
// its brain or the Controller is not there.
bool deliverGameEvent(EntityHandle actor, const GameEvent& e);
