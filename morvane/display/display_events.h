#pragma once
// The mouse events of the window, and the two display notifications: the
// user closed the window; a display rebuilt its buffers.
#include <cstdint>

#include "morvane/core/rect.h"
#include "morvane/event/event.h"

class Display;

class MouseEvent : public Event {
public:
    MouseEvent(int64_t timeMs, uint16_t modifiers, const Point& position)
        : time(timeMs), modifiers(modifiers), position(position) {}

    // Milliseconds on the engine clock.
    int64_t time;
    // The modifier word of the key events.
    uint16_t modifiers;
    // Client coordinates.
    Point position;
};

class MouseMoveEvent : public MouseEvent {
public:
    using MouseEvent::MouseEvent;
    int32_t typeId() const override;
    Event* clone() const override { return new MouseMoveEvent(*this); }
};

class MouseButtonEvent : public MouseEvent {
public:
    // Buttons: 1 left, 2 right, 3 middle (also their key codes).
    MouseButtonEvent(int64_t timeMs, uint8_t button, uint16_t modifiers, const Point& position)
        : MouseEvent(timeMs, modifiers, position), button(button) {}
    uint8_t button;
};

class MousePressEvent : public MouseButtonEvent {
public:
    using MouseButtonEvent::MouseButtonEvent;
    int32_t typeId() const override;
    Event* clone() const override { return new MousePressEvent(*this); }
};

class MouseReleaseEvent : public MouseButtonEvent {
public:
    using MouseButtonEvent::MouseButtonEvent;
    int32_t typeId() const override;
    Event* clone() const override { return new MouseReleaseEvent(*this); }
};

// Follows the press event of the second click.
class MouseDoubleEvent : public MouseButtonEvent {
public:
    using MouseButtonEvent::MouseButtonEvent;
    int32_t typeId() const override;
    Event* clone() const override { return new MouseDoubleEvent(*this); }
};

class MouseWheelEvent : public MouseEvent {
public:
    MouseWheelEvent(int64_t timeMs, float delta, uint16_t modifiers, const Point& position)
        : MouseEvent(timeMs, modifiers, position), delta(delta) {}
    int32_t typeId() const override;
    Event* clone() const override { return new MouseWheelEvent(*this); }

    // Notches, positive away from the user.
    float delta;
};

// The user asked to close the window; the window stays.
class DisplayCloseEvent : public Event {
public:
    explicit DisplayCloseEvent(Display* display) : display(display) {}
    int32_t typeId() const override;
    Event* clone() const override { return new DisplayCloseEvent(*this); }
    Display* display;
};

// A display rebuilt its buffers. Delivered at once, not queued.
class DisplayChangeEvent : public Event {
public:
    explicit DisplayChangeEvent(Display* display) : display(display) {}
    int32_t typeId() const override;
    Event* clone() const override { return new DisplayChangeEvent(*this); }
    bool isImmediate() const override { return true; }
    Display* display;
};
