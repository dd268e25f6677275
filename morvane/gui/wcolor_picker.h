#pragma once
// WColorPicker: the engine's colour-choosing widget, a 260 x 260 field with
// a 20-pixel bar beside it. One colour component lies on the bar and two
// on the field's axes, in one of six layouts over RGB or HSV; the user
// drags a mark in each. It reports through one Callback with a
// ColorChangedEvent on every drag step and at the end of a drag.
//
// A colour is three floats, 0 none and 1 full; the bar may reach 2.5
// (over-bright). The conversions and the bar scale are free functions
// because the colour dialog and its buttons share them.
//
// The field is the hot path: it is redrawn every 100 ms while a drag
// lasts. It is computed a row at a time into a scratch image and copied
// once per clip rectangle; every pixel is the colour of its own point of
// the field, exactly as a pixel-by-pixel fill would give.
#include <cstdint>

#include "morvane/core/refcount.h"
#include "morvane/gui/wwindow.h"
#include "morvane/time/time_manager.h"

class Image;
class Image32;

// Of type "color changed": the source window and the colour.
class ColorChangedEvent : public WindowEvent {
public:
    ColorChangedEvent(WWindow* source, const Vec3& c) : WindowEvent(source), red(c.x), green(c.y), blue(c.z) {}
    int32_t typeId() const override;
    Event* clone() const override { return new ColorChangedEvent(*this); }

    Vec3 color() const { return Vec3{red, green, blue}; }

    float red;
    float green;
    float blue;
};

// Hue, saturation and value from red, green and blue; hue is a fraction of
// a turn, 0 up to 1. A colour whose saturation is 0 has hue 0.
Vec3 rgbToHsv(const Vec3& rgb);
// Red, green and blue from hue, saturation and value. A hue of a full turn
// or more counts as 0; a negative one gives black.
Vec3 hsvToRgb(const Vec3& hsv);
// The bar's fraction from the top (0 top, 1 bottom) of a value, and back.
// Over-bright bars carry 0..1 on their lower three quarters and 1..2.5 on
// the top quarter.
float valueToBar(float value, bool overBright);
float barToValue(float fraction, bool overBright);

class WColorPicker : public WWindow {
public:
    static constexpr int32_t pickerWidth = 295;
    static constexpr int32_t pickerHeight = 264;
    static constexpr int32_t timerMs = 100;
    static constexpr Rect fieldRect{2, 2, 262, 262};
    static constexpr Rect barRect{273, 2, 293, 262};
    enum DragMode : int32_t { dragNone = 0, dragField = 1, dragBar = 2 };

    // At the position, 295 by 264; the marks set from the colour (black
    // included) without an event. Mode 0..5 chooses the layout:
    //   mode  bar         field x     field y
    //   0     red         green       blue
    //   1     green       blue        red
    //   2     blue        red         green
    //   3     hue         saturation  value
    //   4     saturation  hue         value
    //   5     value       hue         saturation
    WColorPicker(WWindow* parent, const Point& position, const Vec3& color, const Callback& onChange, int32_t mode,
                 bool overBright, bool showBar);
    ~WColorPicker() override;

    void draw(DrawContext& dc) override;
    bool isTransparent() override { return false; }
    // Moves the marks to the colour and redraws; nothing (and never an
    // event) when the colour is the current one.
    void setColor(const Vec3& color) override;
    // A drag in progress moves its mark and posts the colour; consumed.
    // Without a drag the move is not consumed.
    bool onMouseMove(const Point& p, uint16_t modifiers) override;
    // A left press in the field or on the bar starts a drag there. Every
    // press is consumed.
    bool onMousePress(const Point& p, uint8_t button, uint16_t modifiers) override;
    // A left release ends the drag and posts the colour.
    bool onMouseRelease(const Point& p, uint8_t button, uint16_t modifiers) override;

    // Keeps the colour and moves the marks to it under the new layout.
    void setMode(int32_t mode);

    // The colour of the marks (run before drawing and on every drag step).
    void updateColor();
    // The colour the layout gives a field point (x, y in 0..1) at a bar
    // value.
    Vec3 colorAt(float x, float y, float barValue) const;
    // The colour of a bar row at the bar value: the current colour with
    // the bar's component replaced.
    Vec3 barColorAt(float barValue) const;

    const Vec3& currentColor() const { return color_; }
    int32_t mode() const { return mode_; }
    int32_t cursorX() const { return cursorX_; }
    int32_t cursorY() const { return cursorY_; }
    int32_t barPos() const { return barPos_; }
    int32_t dragMode() const { return dragMode_; }
    bool isOverBright() const { return overBright_ != 0; }
    bool showsBar() const { return showBar_ != 0; }
    const PeriodicTimer& fieldTimer() const { return fieldTimer_; }
    const PeriodicTimer& barTimer() const { return barTimer_; }
    Image* cursorImage() const { return cursorImage_.get(); }
    Image* notchImage() const { return notchImage_.get(); }

    // The timers' target.
    void onTimer(Event* event);

    Callback changeCallback;

private:
    void clampMarks();
    void placeMarks(const Vec3& color);
    void takePointer(const Point& p);
    void postColor();
    void fillField(DrawContext& dc);
    void fillBar(DrawContext& dc);

    RefPtr<Image> cursorImage_;
    RefPtr<Image> notchImage_;
    int32_t cursorX_ = 0;
    int32_t cursorY_ = 0;
    int32_t barPos_ = 0;
    Vec3 color_;
    int32_t dragMode_ = dragNone;
    uint8_t overBright_ = 0;
    uint8_t showBar_ = 1;
    PeriodicTimer fieldTimer_;
    PeriodicTimer barTimer_;
    int32_t mode_ = 5;
    // The field as last computed, copied into every clip rectangle.
    RefPtr<Image32> fieldImage_;
};
