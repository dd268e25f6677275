#pragma once
// The two keyboard events, queued like every ordinary event.
#include <cstdint>

#include "morvane/event/event.h"

class KeyEvent : public Event {
public:
    KeyEvent(uint8_t character, uint8_t keyCode, uint16_t modifiers, int64_t timeMs)
        : time(timeMs), character(character), keyCode(keyCode), modifiers(modifiers) {}

    // Milliseconds on the engine clock.
    int64_t time;
    // The typed character, 0 for none.
    uint8_t character;
    uint8_t keyCode;
    uint16_t modifiers;
};

class KeyPressEvent : public KeyEvent {
public:
    using KeyEvent::KeyEvent;
    int32_t typeId() const override;
    Event* clone() const override { return new KeyPressEvent(*this); }
};

class KeyReleaseEvent : public KeyEvent {
public:
    using KeyEvent::KeyEvent;
    int32_t typeId() const override;
    Event* clone() const override { return new KeyReleaseEvent(*this); }
};
