/*
 * Turns mouse input into ButtonPressEvents posted through onPress. The mouse capture marks a press
 * in progress: the left press takes it, a release counts only while it is held, and pressed_
 * follows whether the pointer is inside. WButton and WImageButton post on a release inside the
 * button; WSpeedButton posts on the press, then from its two timers until the pointer leaves or
 * the button is released. Drawing reads pressed_, so the handlers that change it also call
 * invalidate().
 */
#include "morvane/gui/wbutton.h"

#include "morvane/display/draw_context.h"
#include "morvane/event/event_types.h"
#include "morvane/gui/gui_image.h"
#include "morvane/image/image_zar.h"
#include "morvane/sound/sound_manager.h"
#include "morvane/style/style_manager.h"
#include "morvane/gui/mouse_button.h"

namespace {

// A pressed face draws its caption one pixel right and down.
Rect captionRect(const WWindow& w, bool pressed) {
    return pressed ? Rect{1, 1, w.width() + 1, w.height() + 1} : Rect{0, 0, w.width(), w.height()};
}

}  // namespace

int32_t ButtonPressEvent::typeId() const { return eventTypes().buttonPress; }

void playInterfaceClick() { soundManager.playSample(0, String("sound/menu.wav"), false, 0); }

// WButton

WButton::WButton(WWindow* parent, const Rect& rect, const Callback& press, const String& caption)
    : WButton(parent, rect, press, nullptr, caption) {
    // style() belongs to the window base, which is not built until the delegated constructor runs,
    // so that one gets a null font and the real one is filled in here.
    captionFont_ = style() ? style()->normalFont : nullptr;
}

WButton::WButton(WWindow* parent, const Rect& rect, const Callback& press, Font* font, const String& caption)
    : WWindow(parent, rect), onPress(press), captionFont_(font), caption_(caption) {
    captionColor_ = style() ? style()->buttonText : Vec3::white;
}

WButton::WButton(WWindow* parent, const Rect& rect, const Callback& press, Font* font, const String& caption,
                 bool framed, const Vec3& captionColor, int32_t justification, bool underline)
    : WWindow(parent, rect),
      onPress(press),
      captionFont_(font),
      caption_(caption),
      justification_(justification),
      underline_(underline ? 1 : 0),
      framed_(framed ? 1 : 0),
      captionColor_(captionColor) {}

void WButton::draw(DrawContext& dc) {
    Style* s = style();
    if (!s) return;
    const Rect all{0, 0, width(), height()};
    if (framed_) {
        if (pressed_)
            s->drawButtonDown(dc, all, true);
        else
            s->drawButtonUp(dc, all, true);
        if (!caption_.isEmpty())
            s->drawText(dc, captionFont_, captionColor_, captionRect(*this, pressed_), caption_, justification_,
                        underline_);
        return;
    }
    if (caption_.isEmpty()) return;
    // Without a bevel the press shows only as darker text: the caption keeps its place and is
    // drawn at 0.8 of its brightness.
    const Vec3 ink = pressed_ ? ColorVector::scaleBrightness(captionColor_, 0.8f) : captionColor_;
    s->drawText(dc, captionFont_, ink, all, caption_, justification_, underline_);
}

bool WButton::onMouseMove(const Point& p, uint16_t) {
    if (holdsMouseCapture()) {
        const uint8_t inside = hitTest(p) ? 1 : 0;
        // Dragging off the button lifts it and dragging back presses it again, with a redraw only
        // when the side changes.
        if (inside != pressed_) {
            pressed_ = inside;
            invalidate();
        }
    }
    return true;
}

bool WButton::onMousePress(const Point&, uint8_t button, uint16_t) {
    playInterfaceClick();
    // A refused capture leaves the button up. The test for a held capture keeps a second left
    // press from restarting one in progress.
    if (button == leftButton && !holdsMouseCapture() && takeMouseCapture()) {
        pressed_ = 1;
        invalidate();
    }
    return true;
}

bool WButton::onMouseRelease(const Point& p, uint8_t button, uint16_t) {
    // The capture shows that the press began on this button, so a release after a press elsewhere
    // does nothing.
    if (button != leftButton || !holdsMouseCapture()) return true;
    pressed_ = 0;
    dropMouseCapture();
    invalidate();
    // The point is tested again because pressed_ is already cleared; a release outside cancels the
    // click.
    if (hitTest(p)) {
        ButtonPressEvent e(this, p);
        onPress.post(&e);
    }
    return true;
}

bool WButton::pressFromKey() {
    // False tells the caller that no press took place. This path leaves the capture and pressed_
    // alone, so the button does not look pushed in.
    if (!isVisible()) return false;
    playInterfaceClick();
    ButtonPressEvent e(this, Point{width() / 2, height() / 2});
    onPress.post(&e);
    return true;
}

void WButton::setCaption(const String& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    invalidate();
}

void WButton::setJustification(int32_t justification) {
    if (justification == justification_) return;
    justification_ = justification;
    invalidate();
}

void WButton::setUnderline(bool underline) {
    const uint8_t v = underline ? 1 : 0;
    if (v == underline_) return;
    underline_ = v;
    invalidate();
}

void WButton::setCaptionColor(const Vec3& color) {
    captionColor_ = color;
    invalidate();
}

// WImageButton

WImageButton::WImageButton(WWindow* parent, const Point& position, const Callback& press, const String& upImage,
                           const String& downImage, bool transparent)
    : WImageButton(parent, position, false, press, upImage, downImage, transparent) {}

WImageButton::WImageButton(WWindow* parent, const Point& position, bool centered, const Callback& press,
                           const String& upImage, const String& downImage, bool transparent)
    : WButton(parent, Rect{}, press, String()),
      downImage_(cachedGuiImage(downImage)),
      upImage_(cachedGuiImage(upImage)),
      centered_(centered ? 1 : 0) {
    // The draw() of this class paints no bevel, so here framed_ matters only to isTransparent()
    // and isFramed().
    framed_ = transparent ? 0 : 1;
    moveTo(position);
    // The rectangle starts out empty and takes the down image's size; the up image has no say in
    // it.
    if (downImage_) resize(downImage_->size());
}

WImageButton::~WImageButton() = default;

void WImageButton::draw(DrawContext& dc) {
    Point origin{0, 0};
    // Both states use half the down image's size, so they share one origin: a 20 by 10 down image
    // gives -10, -5.
    if (centered_ && downImage_) origin = Point{-downImage_->width() / 2, -downImage_->height() / 2};
    if (ImageZAR* image = pressed_ ? downImage_.get() : upImage_.get()) {
        // Cached images can be shared between buttons, so the tint is set right before each copy;
        // otherwise another button's colour could remain.
        if (image->palette()) image->palette()->setTint(color());
        dc.copyFrom(image, origin, nullptr, nullptr);
    }
    if (caption_.isEmpty() || !style()) return;
    style()->drawText(dc, captionFont_, captionColor_, Rect{0, 0, width(), height()}, caption_, justification_,
                      false);
}

bool WImageButton::hitTest(const Point& p) { return p.x >= 0 && p.x < width() && p.y >= 0 && p.y < height(); }

void WImageButton::setLabelColour(const Vec3& color) {
    if (color == captionColor_) return;
    captionColor_ = color;
    invalidate();
}

// WSpeedButton

WSpeedButton::WSpeedButton(WWindow* parent, const Rect& rect, const Callback& press, const String& caption)
    : WWindow(parent, rect),
      onPress(press),
      caption_(caption),
      delayTimer_(makeCallback(this, &WSpeedButton::onDelay)),
      repeatTimer_(makeCallback(this, &WSpeedButton::onRepeat)) {
    captionColor_ = style() ? style()->buttonText : Vec3::white;
}

WSpeedButton::~WSpeedButton() = default;

void WSpeedButton::draw(DrawContext& dc) {
    Style* s = style();
    if (!s) return;
    const Rect all{0, 0, width(), height()};
    if (pressed_)
        s->drawButtonDown(dc, all, true);
    else
        s->drawButtonUp(dc, all, true);
    if (!caption_.isEmpty())
        s->drawText(dc, s->normalFont, captionColor_, captionRect(*this, pressed_), caption_, 2, false);
}

bool WSpeedButton::onMousePress(const Point& p, uint8_t button, uint16_t) {
    if (button != leftButton || holdsMouseCapture() || !takeMouseCapture()) return true;
    pressed_ = 1;
    lastPoint_ = p;
    // One-shot: it fires once and leaves the time manager's list.
    delayTimer_.start(delayMs);
    delayTimer_.active = 0;
    // The first event goes out at once. Holding on gives the next after 450 ms and then one each
    // 100 ms, so at about 550, 650 and so on.
    firePress();
    invalidate();
    return true;
}

bool WSpeedButton::onMouseMove(const Point& p, uint16_t) {
    if (!holdsMouseCapture()) {
        stopTimers();
        return true;
    }
    // Updated even when nothing else changes, so the repeats report the latest position received.
    lastPoint_ = p;
    const uint8_t inside = hitTest(p) ? 1 : 0;
    if (inside == pressed_) return true;
    pressed_ = inside;
    // Back inside: repeat at once at the repeat rate, without the delay.
    if (pressed_)
        repeatTimer_.start(repeatMs);
    else
        stopTimers();
    invalidate();
    return true;
}

bool WSpeedButton::onMouseRelease(const Point&, uint8_t button, uint16_t) {
    // No event is posted on release: the press and the timers have already posted theirs.
    if (button != leftButton || !holdsMouseCapture()) return true;
    pressed_ = 0;
    dropMouseCapture();
    stopTimers();
    invalidate();
    return true;
}

// A tick queued before the button was released or left arrives after it:
// only a button still held fires.
void WSpeedButton::onDelay(Event*) {
    if (!pressed_) return;
    repeatTimer_.start(repeatMs);
    firePress();
}

void WSpeedButton::onRepeat(Event*) {
    if (pressed_) firePress();
}

// Stops both without asking which one runs. Moves without the capture come here too, so it is also
// called when both are idle.
void WSpeedButton::stopTimers() {
    delayTimer_.stop();
    repeatTimer_.stop();
}

void WSpeedButton::firePress() {
    // Unlike a WButton, this posts without playing the interface click.
    ButtonPressEvent e(this, lastPoint_);
    onPress.post(&e);
}
