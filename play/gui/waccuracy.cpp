/*
 * Builds the accuracy popup from its table of choices, captures the mouse on opening, and on a
 * press passes the chosen threshold to the map view before closing.
 */
#include "play/gui/waccuracy.h"

#include "play/gui/wmap_window.h"
#include "morvane/gui/wbutton.h"
#include "morvane/style/style_manager.h"

Color accuracyColour(int32_t percent) {
    // The limits are inclusive and tested from the top: 95 takes the first colour, 94 the second,
    // and the 1 % choice the last.
    if (percent >= 95) return Color{0, 212, 192, 255};
    if (percent >= 66) return Color{0, 182, 220, 255};
    if (percent >= 33) return Color{0, 118, 248, 255};
    return Color{0, 0, 248, 255};
}

WAccuracy::WAccuracy(WWindow* parent, WMapWindow* mapView, const Point& position)
    : WPicture(parent, position, String(imageName)), mapView_(mapView) {
    takeMouseCapture();
    Font* font = style() ? style()->consoleOutlineFont : nullptr;
    for (const Choice& c : choices) {
        const Color k = accuracyColour(c.threshold);
        const Vec3 colour{float(k.r) / 255.0f, float(k.g) / 255.0f, float(k.b) / 255.0f};
        auto* button = new WButton(this, c.rect, makeCallback(this, &WAccuracy::choose), font, String(c.caption),
                                   false, colour, 2, false);
        button->id = c.threshold;
    }
}

WAccuracy::~WAccuracy() = default;

bool WAccuracy::onMousePress(const Point&, uint8_t, uint16_t) {
    close(closeCancel);
    return true;
}

void WAccuracy::choose(Event* event) {
    auto* press = dynamic_cast<ButtonPressEvent*>(event);
    // The id is read just for a button that is this popup's child; otherwise -1 means no order is
    // sent, and the popup still closes.
    const int32_t value = press && hasChild(press->button) ? press->button->id : -1;
    if (value >= 0 && mapView_) mapView_->setAccuracy(uint32_t(value));
    close(closeCancel);
}
