/*
 * Resolves an event's name to its table row once, as the event is filled, then delivers it by
 * following handles from actor to attached brain to that brain's controller; both halves read the
 * global world, for the clock and for the handle lookups.
 */
#include "model/entity/ai/game-event.h"

#include "model/core/game_data.h"
#include "model/entity/entity.h"
#include "model/world/world.h"
#include "morvane/core/log.h"

GameEvent::GameEvent(const String& name, EntityHandle subject, EntityHandle other, const Vec3& position, float value) {
    set(name, subject, other, position, value);
}

void GameEvent::set(const String& eventName, EntityHandle subjectHandle, EntityHandle otherHandle, const Vec3& at,
                    float strength) {
    index = gameData.getEventIndex(eventName);
    // An unknown name is not refused: any negative result becomes -1 and the remaining fields are
    // still filled, so the event can still be delivered.
    if (index < 0) {
        Log::reportTo(warningLog, "game/entity/ai/game-event", __LINE__, "Unknown event created: %s", eventName.c_str());
        index = -1;
    }
    name = eventName;
    subject = subjectHandle;
    other = otherHandle;
    position = at;
    value = strength;
    time = theWorld ? theWorld->gameMs : 0;
}

bool deliverGameEvent(EntityHandle actor, const GameEvent& e) {
    if (!theWorld || actor.isNull()) return false;
    Entity* raiser = theWorld->entityFromHandle(actor);
    if (actor.isNull()) return false;
    EntityHandle brainHandle = raiser->attached;
    Entity* brain = theWorld->entityFromHandle(brainHandle);
    if (brainHandle.isNull()) return false;
    EntityHandle leader = brain->controller();
    Entity* controller = theWorld->entityFromHandle(leader);
    if (leader.isNull()) return false;
    controller->onAIEvent(e);
    // True means only that the controller was called, not that it reacted.
    return true;
}
