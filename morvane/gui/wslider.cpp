/*
 * Maps a pointer position along the groove to a pixel value and reports it. Presses and captured
 * moves both go through takePointer, which clamps through setValue before it posts, so the owner
 * gets the limited value. Calling setValue directly changes the knob without an event.
 */
#include "morvane/gui/wslider.h"

#include <algorithm>

#include "morvane/display/draw_context.h"
#include "morvane/event/event_types.h"
#include "morvane/style/style_manager.h"
#include "morvane/gui/mouse_button.h"

namespace {
}  // namespace

int32_t SliderChangedEvent::typeId() const { return eventTypes().sliderChanged; }

WSlider::WSlider(WWindow* parent, const Point& position, int32_t length, int32_t value, const Callback& change,
                 bool vertical)
    : WWindow(parent, Rect{}), onChange(change), vertical_(vertical ? 1 : 0), length_(length) {
    moveTo(position);
    resize(vertical ? Size{16, length + 2 * margin} : Size{length + 2 * margin, 16});
    setValue(value);
}

void WSlider::setValue(int32_t v) {
    // Zero is applied last, so a negative length also gives 0.
    value_ = std::max(std::min(v, length_), 0);
    invalidate();
}

void WSlider::takePointer(const Point& p) {
    // A pointer at 52 gives 50, and the 4 pixel knob then spans 50 to 54, centred on the pointer.
    // A captured pointer beyond either end is held at that end.
    setValue((vertical_ ? p.y : p.x) - margin);
    SliderChangedEvent e(this, value_, length_);
    onChange.post(&e);
}

bool WSlider::onMousePress(const Point& p, uint8_t button, uint16_t) {
    if (button == leftButton) {
        takePointer(p);
        takeMouseCapture();
    }
    return true;
}

bool WSlider::onMouseMove(const Point& p, uint16_t) {
    if (holdsMouseCapture()) takePointer(p);
    return true;
}

bool WSlider::onMouseRelease(const Point&, uint8_t button, uint16_t) {
    if (button == leftButton) {
        dropMouseCapture();
        invalidate();
    }
    return true;
}

void WSlider::draw(DrawContext& dc) {
    Style* s = style();
    if (!s) return;
    if (vertical_) {
        s->drawField(dc, Rect{3, margin, 6, length_ + margin}, false);
        s->drawPanel(dc, Rect{0, value_, 10, value_ + 4}, false);
    } else {
        s->drawField(dc, Rect{margin, 3, length_ + margin, 6}, false);
        s->drawPanel(dc, Rect{value_, 0, value_ + 4, 10}, false);
    }
}

WHorizontalSlider::~WHorizontalSlider() = default;
