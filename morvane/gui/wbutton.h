#pragma once
// Push buttons. WButton is the styled button: the style's bevel and a
// caption; a left press captures the mouse and a release over the button
// fires. WImageButton draws an up and a down image in place of the bevel
// (the scroll bar's arrows are image buttons). WSpeedButton fires on the
// press and then repeats while it is held, on two of the time manager's
// periodic timers.
//
// Each button reports through its one Callback with a ButtonPressEvent,
// posted to the event queue: the receiver sees it at the next flush, never
// inside the input handler. Every press a WButton is handed plays the
// interface click, whichever mouse button it was.
#include <cstdint>

#include "morvane/core/refcount.h"
#include "morvane/gui/wwindow.h"
#include "morvane/time/time_manager.h"

class Image;
class ImageZAR;

// Of type "button press": the button that fired and the mouse position in
// its own coordinates.
class ButtonPressEvent : public Event {
public:
    ButtonPressEvent(WWindow* source, const Point& p) : button(source), x(p.x), y(p.y) {}
    int32_t typeId() const override;
    Event* clone() const override { return new ButtonPressEvent(*this); }

    WWindow* button;
    int32_t x, y;
};

// "sound/menu.wav" through the sound manager: key 0, no loop, effects.
void playInterfaceClick();

class WButton : public WWindow {
public:
    // The caption in the style's normal font and button text colour, centred,
    // framed, not underlined.
    WButton(WWindow* parent, const Rect& rect, const Callback& onPress, const String& caption);
    WButton(WWindow* parent, const Rect& rect, const Callback& onPress, Font* font, const String& caption);
    WButton(WWindow* parent, const Rect& rect, const Callback& onPress, Font* font, const String& caption,
            bool framed, const Vec3& captionColor, int32_t justification, bool underline);

    void draw(DrawContext& dc) override;
    // A frameless button draws only its caption.
    bool isTransparent() override { return !framed_; }
    // The caption font (not owned); no redraw.
    void setFont(Font* font) override { captionFont_ = font; }
    bool onMouseMove(const Point& p, uint16_t modifiers) override;
    bool onMousePress(const Point& p, uint8_t button, uint16_t modifiers) override;
    bool onMouseRelease(const Point& p, uint8_t button, uint16_t modifiers) override;
    // As a click: the interface click, then the press event from the
    // button's centre; nothing while the button is hidden.
    bool pressFromKey() override;

    // Each redraws only when the value changes.
    void setCaption(const String& caption);
    void setJustification(int32_t justification);
    void setUnderline(bool underline);
    // Stores and redraws, changed or not.
    void setCaptionColor(const Vec3& color);

    const String& caption() const { return caption_; }
    int32_t justification() const { return justification_; }
    bool underline() const { return underline_ != 0; }
    bool isPressed() const { return pressed_ != 0; }
    bool isFramed() const { return framed_ != 0; }
    const Vec3& captionColor() const { return captionColor_; }
    Font* captionFont() const { return captionFont_; }

    // Receives the ButtonPressEvents.
    Callback onPress;

protected:
    // The caption font: the window's own font field would be replaced by the
    // parent's whenever the button is re-attached.
    Font* captionFont_ = nullptr;
    String caption_;
    int32_t justification_ = 2;
    uint8_t underline_ = 0;
    uint8_t pressed_ = 0;
    uint8_t framed_ = 1;
    Vec3 captionColor_;
};

class WImageButton : public WButton {
public:
    // A button at the position with the size of its down image (empty
    // without one); images by name through the picture cache, an empty name
    // giving none. Transparent: no frame, so what lies under it shows.
    WImageButton(WWindow* parent, const Point& position, const Callback& onPress, const String& upImage,
                 const String& downImage, bool transparent);
    // The same; a centred button draws its image centred on its top-left
    // corner.
    WImageButton(WWindow* parent, const Point& position, bool centered, const Callback& onPress,
                 const String& upImage, const String& downImage, bool transparent);
    ~WImageButton() override;

    void draw(DrawContext& dc) override;
    // Inside the rectangle, visible or not.
    bool hitTest(const Point& p) override;

    // The caption's justification and colour; each redraws on a change.
    void setLabelJustification(int32_t justification) { setJustification(justification); }
    void setLabelColour(const Vec3& color);

    ImageZAR* upImage() const { return upImage_.get(); }
    ImageZAR* downImage() const { return downImage_.get(); }
    bool isCentered() const { return centered_ != 0; }

private:
    RefPtr<ImageZAR> downImage_;
    RefPtr<ImageZAR> upImage_;
    uint8_t centered_ = 0;
};

class WSpeedButton : public WWindow {
public:
    static constexpr int32_t delayMs = 450;
    static constexpr int32_t repeatMs = 100;

    // Both timers idle.
    WSpeedButton(WWindow* parent, const Rect& rect, const Callback& onPress, const String& caption);
    // The timers leave the time manager with the button.
    ~WSpeedButton() override;

    void draw(DrawContext& dc) override;
    bool onMouseMove(const Point& p, uint16_t modifiers) override;
    bool onMousePress(const Point& p, uint8_t button, uint16_t modifiers) override;
    bool onMouseRelease(const Point& p, uint8_t button, uint16_t modifiers) override;

    // No redraw.
    void setCaption(const String& caption) { caption_ = caption; }

    // Timer targets: the delay ended (start repeating), one repeat step.
    void onDelay(Event* event);
    void onRepeat(Event* event);

    const String& caption() const { return caption_; }
    bool isPressed() const { return pressed_ != 0; }
    const PeriodicTimer& delayTimer() const { return delayTimer_; }
    const PeriodicTimer& repeatTimer() const { return repeatTimer_; }

    Callback onPress;

private:
    void stopTimers();
    void firePress();

    String caption_;
    uint8_t pressed_ = 0;
    PeriodicTimer delayTimer_;
    PeriodicTimer repeatTimer_;
    Vec3 captionColor_;
    // The last mouse position the button was given: what the timers' events
    // carry.
    Point lastPoint_;
};
