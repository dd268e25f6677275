/*
 * Asks eventTypes() for the id on each typeId call, storing none.
 */
#include "morvane/event/key_events.h"

#include "morvane/event/event_types.h"

int32_t KeyPressEvent::typeId() const { return eventTypes().keyPress; }
int32_t KeyReleaseEvent::typeId() const { return eventTypes().keyRelease; }
