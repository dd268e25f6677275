#pragma once
// WSlider: a thin groove with a small knob dragged along it, horizontal or
// vertical. Its value is the knob's offset in pixels from the start of the
// groove, 0..length. Every press and every drag step reports the value to
// the owner through one Callback as a SliderChangedEvent (one flush later),
// which also gives it as a fraction of the length. The colour dialogs
// build on it.
#include <cstdint>

#include "morvane/gui/wwindow.h"

// Of type "slider changed": the slider, its value, its length and the value
// as a fraction of the length (0 for length 0).
class SliderChangedEvent : public WindowEvent {
public:
    SliderChangedEvent(WWindow* slider, int32_t sliderValue, int32_t sliderLength)
        : WindowEvent(slider),
          value(sliderValue),
          length(sliderLength),
          fraction(fractionOf(sliderValue, sliderLength)) {}
    int32_t typeId() const override;
    // The fraction is worked out again from value and length.
    Event* clone() const override { return new SliderChangedEvent(window, value, length); }

    static float fractionOf(int32_t value, int32_t length) {
        return length == 0 ? 0.0f : float(value) / float(length);
    }

    int32_t value;
    int32_t length;
    float fraction;
};

class WSlider : public WWindow {
public:
    // The groove starts 2 pixels into the slider, so the window is the
    // length plus 4 long and 16 across.
    static constexpr int32_t margin = 2;

    // At the position, sized (length + 4, 16), or (16, length + 4) when
    // vertical; the value set without an event.
    WSlider(WWindow* parent, const Point& position, int32_t length, int32_t value, const Callback& onChange,
            bool vertical);

    // The groove and the knob as frames only.
    void draw(DrawContext& dc) override;
    bool isTransparent() override { return true; }
    // A left press sets the value from the pointer, captures the mouse and
    // posts; every move while captured does the same (posting even when the
    // value stays). All presses are consumed.
    bool onMouseMove(const Point& p, uint16_t modifiers) override;
    bool onMousePress(const Point& p, uint8_t button, uint16_t modifiers) override;
    bool onMouseRelease(const Point& p, uint8_t button, uint16_t modifiers) override;

    // Clamped to 0..length; redraws, posts nothing.
    void setValue(int32_t v);

    int32_t value() const { return value_; }
    int32_t length() const { return length_; }
    bool isVertical() const { return vertical_ != 0; }

    Callback onChange;

private:
    void takePointer(const Point& p);

    int32_t value_ = 0;
    uint8_t vertical_ = 0;
    int32_t length_ = 0;
};

// The colour composites' slider: a horizontal WSlider.
class WHorizontalSlider : public WSlider {
public:
    WHorizontalSlider(WWindow* parent, const Point& position, int32_t length, int32_t value, const Callback& onChange)
        : WSlider(parent, position, length, value, onChange, false) {}
    ~WHorizontalSlider() override;
};
