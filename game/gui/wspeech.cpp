// The speech box and the tutorial box.
#include "game/gui/wspeech.h"

// Builds two picture boxes at their parent's origin; a done event closes either as cancelled. The
// tutorial box is shared: showText makes it when none exists, and later calls get that same box
// until its destruction empties the slot.
WSpeech::WSpeech(WWindow* parent) : WPicture(parent, Point{0, 0}, String(imageName)) {}
WSpeech::~WSpeech() = default;
void WSpeech::setText(const String&) {}
void WSpeech::onDone(Event*) { close(closeCancel); }

WTutor*& WTutor::current() {
    static WTutor* box = nullptr;
    return box;
}
WTutor::WTutor(WWindow* parent) : WPicture(parent, Point{0, 0}, String(imageName)) {}
WTutor::~WTutor() {
    if (current() == this) current() = nullptr;
}
void WTutor::onParentResized(const Size&) {}
WTutor* WTutor::showText(WWindow* parent, const String&) {
    if (!current()) current() = new WTutor(parent);
    return current();
}
void WTutor::onDone(Event*) { close(closeCancel); }
