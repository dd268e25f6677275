/*
 * Fills a game event and stamps it with the World's time, or 0 without a World. The constructor
 * goes through set, so a reused event is filled like a new one. An unknown name is logged and
 * kept, with index -1.
 */
#include "game/entity/ai/game-event.h"

#include "game/core/game_data.h"
#include "game/world/world.h"
#include "morvane/core/log.h"

GameEvent::GameEvent(const String& name, EntityHandle subject, EntityHandle other, const Vec3& position, float value) {
    set(name, subject, other, position, value);
}

void GameEvent::set(const String& eventName, EntityHandle subjectHandle, EntityHandle otherHandle, const Vec3& at,
                    float strength) {
    index = gameData.getEventIndex(eventName);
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
