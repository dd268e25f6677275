/*
 * Answers each event's type id by reading the shared eventTypes() record at the time of the call,
 * so no id is stored in the event or fixed at compile time.
 */
#include "morvane/display/display_events.h"

#include "morvane/event/event_types.h"

int32_t MouseMoveEvent::typeId() const { return eventTypes().mouseMove; }
int32_t MousePressEvent::typeId() const { return eventTypes().mousePress; }
int32_t MouseReleaseEvent::typeId() const { return eventTypes().mouseRelease; }
int32_t MouseDoubleEvent::typeId() const { return eventTypes().mouseDouble; }
int32_t MouseWheelEvent::typeId() const { return eventTypes().mouseWheel; }
int32_t DisplayCloseEvent::typeId() const { return eventTypes().displayClose; }
int32_t DisplayChangeEvent::typeId() const { return eventTypes().displayChange; }
