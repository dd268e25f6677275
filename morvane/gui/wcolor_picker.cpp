/*
 * Keeps a chosen colour in two forms, floats in color_ and whole-pixel marks in cursorX_, cursorY_
 * and barPos_, and converts between them through mode_. A colour from outside goes through
 * placeMarks to the marks; pointer input goes through takePointer and clampMarks to the marks,
 * then updateColor derives the colour and postColor sends it. Drawing also runs updateColor, so
 * after a paint color_ holds the colour of the marks, rounded to pixels, rather than the exact one
 * last set. The free conversion functions hold no state and serve both directions.
 */
#include "morvane/gui/wcolor_picker.h"

#include <algorithm>
#include <cmath>

#include "morvane/display/draw_context.h"
#include "morvane/event/event_types.h"
#include "morvane/format/format_manager.h"
#include "morvane/image/image_32.h"
#include "morvane/style/style_manager.h"
#include "morvane/gui/mouse_button.h"

namespace {

// A mark from a float position: truncated toward zero and kept in 0..limit
// (NaN at 0), so no colour can put a conversion out of range.
int32_t markOf(float v, int32_t limit) {
    // The negated test also catches NaN, which fails every comparison; infinity is caught by the
    // next line, so the cast sees only values inside the range.
    if (!(v > 0.0f)) return 0;
    if (v >= float(limit)) return limit;
    return int32_t(v);
}

// A channel as a drawn byte: times 255, truncated, clamped.
uint8_t channelByte(float v) {
    // For example 0.5 gives 127.5 and is drawn as 127, while an over-bright 2.5 is drawn as 255.
    const float scaled = v * 255.0f;
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return uint8_t(int32_t(scaled));
}

uint32_t opaqueWord(const Vec3& c) {
    return 0xFF000000u | uint32_t(channelByte(c.x)) << 16 | uint32_t(channelByte(c.y)) << 8 | channelByte(c.z);
}

// The component of (h, s, v) or (r, g, b) that lies on the bar, by mode.
float& barComponent(Vec3& c, int32_t mode) {
    switch (mode) {
        case 0: return c.x;
        case 1: return c.y;
        case 2: return c.z;
        case 3: return c.x;
        case 4: return c.y;
        default: return c.z;
    }
}

}  // namespace

int32_t ColorChangedEvent::typeId() const { return eventTypes().colorChanged; }

// The largest channel picks a 120-degree span and the other two give the offset within it. For (1,
// 0.5, 0) the offset is 0.5, so 30 degrees and hue 0.083; for (1, 0, 0.5) it is -0.5, and -30
// becomes 330 degrees, hue 0.917.
Vec3 rgbToHsv(const Vec3& rgb) {
    const float r = rgb.x, g = rgb.y, b = rgb.z;
    const float largest = std::max(r, std::max(g, b));
    const float smallest = std::min(r, std::min(g, b));
    const float v = largest;
    const float s = largest != 0.0f ? (largest - smallest) / largest : 0.0f;
    // Equal channels leave here, before d, which would be 0, is used as a divisor.
    if (s == 0.0f) return Vec3{0.0f, s, v};
    const float d = largest - smallest;
    float h;
    if (r == largest)
        h = (g - b) / d;
    else if (g == largest)
        h = (b - r) / d + 2.0f;
    else
        h = (r - g) / d + 4.0f;
    h *= 60.0f;
    // Channels near the float range can overflow to NaN, which would never
    // leave the loop.
    if (!std::isfinite(h)) h = 0.0f;
    while (h < 0.0f) h += 360.0f;
    return Vec3{h / 360.0f, s, v};
}

Vec3 hsvToRgb(const Vec3& hsv) {
    const float s = hsv.y, v = hsv.z;
    // Grey needs no hue, so whatever hue comes with saturation 0 is ignored.
    if (s == 0.0f) return Vec3{v, v, v};
    float h = hsv.x * 360.0f;
    if (h >= 360.0f) h = 0.0f;
    // The sector says which channels take v and p, and f blends the remaining one. Hue 30 degrees
    // with s and v at 1 is sector 0 with f 0.5, so t is 0.5 and the result is (1, 0.5, 0).
    const float sectorF = std::floor(h / 60.0f);
    const float f = h / 60.0f - sectorF;
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    // Compared as a float: a hue far below 0 must not reach an integer cast.
    if (sectorF == 0.0f) return Vec3{v, t, p};
    if (sectorF == 1.0f) return Vec3{q, v, p};
    if (sectorF == 2.0f) return Vec3{p, v, t};
    if (sectorF == 3.0f) return Vec3{p, q, v};
    if (sectorF == 4.0f) return Vec3{t, p, v};
    if (sectorF == 5.0f) return Vec3{v, p, q};
    // Reached by a negative sector and by a NaN hue, which equals none of the sectors.
    return Vec3{0.0f, 0.0f, 0.0f};
}

// Over-bright examples: value 0 gives 1, 1 gives 0.25, 1.75 gives 0.125 and 2.5 gives 0. Both
// branches meet at 0.25, and barToValue must stay the exact inverse or the mark would drift from
// its colour.
float valueToBar(float value, bool overBright) {
    if (!overBright) return 1.0f - value;
    if (value <= 1.0f) return 1.0f - 0.75f * value;
    return 1.0f - (0.75f + (value - 1.0f) * 0.25f / 1.5f);
}

float barToValue(float fraction, bool overBright) {
    if (!overBright) return 1.0f - fraction;
    const float r = 1.0f - fraction;
    if (r <= 0.75f) return r / 0.75f;
    return (1.5f / 0.25f) * (r - 0.75f) + 1.0f;
}

WColorPicker::WColorPicker(WWindow* parent, const Point& position, const Vec3& color, const Callback& onChange,
                           int32_t mode, bool overBright, bool showBar)
    : WWindow(parent, Rect{position.x, position.y, position.x + pickerWidth, position.y + pickerHeight}),
      changeCallback(onChange),
      overBright_(overBright ? 1 : 0),
      showBar_(showBar ? 1 : 0),
      fieldTimer_(makeCallback(this, &WColorPicker::onTimer)),
      barTimer_(makeCallback(this, &WColorPicker::onTimer)),
      mode_(mode) {
    cursorImage_ = RefPtr<Image>(imageFormatManager.loadImage(String("picker.zar")));
    notchImage_ = RefPtr<Image>(imageFormatManager.loadImage(String("notch.zar")));
    // Called directly because setColor returns early when the colour equals the initial color_,
    // which would leave the marks unplaced.
    placeMarks(color);
    clampMarks();
}

WColorPicker::~WColorPicker() = default;

void WColorPicker::onTimer(Event*) { invalidate(); }

// The axis assignment here and the one in placeMarks are inverses; a layout changed in one must be
// changed in the other.
Vec3 WColorPicker::colorAt(float x, float y, float v) const {
    switch (mode_) {
        case 0: return Vec3{v, x, y};
        case 1: return Vec3{y, v, x};
        case 2: return Vec3{x, y, v};
        case 3: return hsvToRgb(Vec3{v, x, y});
        case 4: return hsvToRgb(Vec3{x, v, y});
        case 5: return hsvToRgb(Vec3{x, y, v});
        default: return Vec3{};
    }
}

Vec3 WColorPicker::barColorAt(float v) const {
    if (mode_ <= 2) {
        Vec3 c = color_;
        barComponent(c, mode_) = v;
        return c;
    }
    // The hue and saturation come from color_, not from the marks, so with a grey or black colour
    // the hue bar is one flat grey.
    Vec3 hsv = rgbToHsv(color_);
    barComponent(hsv, mode_) = v;
    return hsvToRgb(hsv);
}

// The marks run from 0 to the full 260 inclusive, so both ends of each component can be reached. A
// hue mark at 260 gives hue 1, which hsvToRgb folds to the same red as hue 0.
void WColorPicker::updateColor() {
    const float x = float(cursorX_) / float(fieldRect.width());
    const float y = float(cursorY_) / float(fieldRect.height());
    const float v = barToValue(float(barPos_) / float(barRect.height()), overBright_ != 0);
    color_ = colorAt(x, y, v);
}

void WColorPicker::placeMarks(const Vec3& color) {
    Vec3 c = mode_ <= 2 ? color : rgbToHsv(color);
    // a is the component on the bar, b the one along the field's x and d the one along its y.
    float a, b, d;
    switch (mode_) {
        case 0: a = c.x, b = c.y, d = c.z; break;
        case 1: a = c.y, b = c.z, d = c.x; break;
        case 2: a = c.z, b = c.x, d = c.y; break;
        case 3: a = c.x, b = c.y, d = c.z; break;
        case 4: a = c.y, b = c.x, d = c.z; break;
        default: a = c.z, b = c.x, d = c.y; break;
    }
    cursorX_ = markOf(float(fieldRect.width()) * b, fieldRect.width());
    cursorY_ = markOf(float(fieldRect.height()) * d, fieldRect.height());
    barPos_ = markOf(valueToBar(a, overBright_ != 0) * float(barRect.height()), barRect.height());
    // The exact colour is kept beside the truncated marks until the next updateColor.
    color_ = color;
}

void WColorPicker::clampMarks() {
    cursorX_ = std::clamp(cursorX_, 0, fieldRect.width());
    cursorY_ = std::clamp(cursorY_, 0, fieldRect.height());
    barPos_ = std::clamp(barPos_, 0, barRect.height());
}

void WColorPicker::setColor(const Vec3& color) {
    // An owner that sends a posted colour straight back changes nothing here. Placing the marks
    // again would lose the hue and saturation marks whenever the colour is black, since rgbToHsv
    // returns 0 for both.
    if (color == color_) return;
    placeMarks(color);
    clampMarks();
    invalidate();
}

void WColorPicker::setMode(int32_t mode) {
    if (mode == mode_) return;
    // Must be set before placeMarks, which reads it to choose the components.
    mode_ = mode;
    placeMarks(color_);
    clampMarks();
    invalidate();
}

// Sends color_ as it stands, so updateColor has to run first for the event to match the marks.
void WColorPicker::postColor() {
    ColorChangedEvent e(this, color_);
    changeCallback.post(&e);
}

// Stores raw offsets that can be negative or past the end, because the captured pointer may leave
// the rectangle; callers follow with clampMarks.
void WColorPicker::takePointer(const Point& p) {
    if (dragMode_ == dragField) {
        cursorX_ = p.x - fieldRect.left;
        cursorY_ = p.y - fieldRect.top;
    } else if (dragMode_ == dragBar) {
        barPos_ = p.y - barRect.top;
    }
}

bool WColorPicker::onMousePress(const Point& p, uint8_t button, uint16_t) {
    if (button != leftButton) return true;
    if (fieldRect.contains(p)) {
        // The drag mode comes before takePointer, which uses it to decide which mark moves. No
        // colour is posted on the press itself; the first move or the release does that.
        dragMode_ = dragField;
        takePointer(p);
        fieldTimer_.start(timerMs);
        takeMouseCapture();
    } else if (barRect.contains(p)) {
        dragMode_ = dragBar;
        takePointer(p);
        barTimer_.start(timerMs);
        takeMouseCapture();
    }
    clampMarks();
    invalidate();
    return true;
}

bool WColorPicker::onMouseMove(const Point& p, uint16_t) {
    if (dragMode_ == dragNone) return false;
    takePointer(p);
    clampMarks();
    updateColor();
    postColor();
    invalidate();
    return true;
}

bool WColorPicker::onMouseRelease(const Point&, uint8_t button, uint16_t) {
    if (button != leftButton) return true;
    // The release point is not used: the marks stay where the last press or move put them.
    updateColor();
    if (dragMode_ == dragField || dragMode_ == dragBar) {
        dropMouseCapture();
        (dragMode_ == dragField ? fieldTimer_ : barTimer_).stop();
        postColor();
    }
    dragMode_ = dragNone;
    invalidate();
    return true;
}

void WColorPicker::fillField(DrawContext& dc) {
    const int32_t w = fieldRect.width(), h = fieldRect.height();
    // Created on the first paint and reused afterwards; if creation fails the field is left
    // unpainted and the next paint tries again.
    if (!fieldImage_) fieldImage_ = RefPtr<Image32>(Image32::create(w, h));
    if (!fieldImage_) return;
    Image32* image = fieldImage_.get();
    {
        PixelAccess access(image);
        if (!access) return;
        // The bar value is the same for the whole field, so it is worked out once outside the
        // loops.
        const float v = barToValue(float(barPos_) / float(barRect.height()), overBright_ != 0);
        for (int32_t j = 0; j < h; ++j) {
            auto* row = reinterpret_cast<uint32_t*>(image->row(j));
            const float y = float(j) / float(h);
            for (int32_t i = 0; i < w; ++i) row[i] = opaqueWord(colorAt(float(i) / float(w), y, v));
        }
    }
    dc.copyFrom(image, Point{fieldRect.left, fieldRect.top}, nullptr, nullptr);
}

void WColorPicker::fillBar(DrawContext& dc) {
    const int32_t h = barRect.height();
    for (int32_t j = 0; j < h; ++j) {
        const Color c = Color::fromWord(opaqueWord(barColorAt(barToValue(float(j) / float(h), overBright_ != 0))));
        dc.rect(Rect{barRect.left, barRect.top + j, barRect.right, barRect.top + j + 1}, c, true, nullptr);
    }
}

void WColorPicker::draw(DrawContext& dc) {
    Style* s = style();
    if (s) {
        DrawContext around(dc);
        // Keeps the panel fill off the field and the bar, which are painted in full afterwards.
        // The clip is cut on a separate context because dc still has to draw inside both.
        around.clip.subtract(fieldRect);
        around.clip.subtract(barRect);
        s->fillRect(around, Rect{0, 0, width(), height()}, s->panelFace, true);
        s->drawField(dc, Rect{fieldRect.left - 2, fieldRect.top - 2, fieldRect.right + 2, fieldRect.bottom + 2},
                     false);
        s->drawField(dc, Rect{barRect.left - 2, barRect.top - 2, barRect.right + 2, barRect.bottom + 2}, false);
    }
    // Runs before the mark colour and the bar, which both read color_.
    updateColor();
    // The inverse of the current colour, so the mark stands out; over-bright channels go below 0
    // and clamp to 0.
    Color mark{channelByte(1.0f - color_.z), channelByte(1.0f - color_.y), channelByte(1.0f - color_.x), 128};

    fillField(dc);
    const Point at{fieldRect.left + cursorX_, fieldRect.top + cursorY_};
    if (cursorImage_)
        dc.copyFrom(cursorImage_.get(), Point{at.x - cursorImage_->width() / 2, at.y - cursorImage_->height() / 2},
                    nullptr, nullptr);
    else
        dc.rect(Rect{at.x - 6, at.y - 6, at.x + 6, at.y + 6}, mark, false, nullptr);

    if (!showBar_) return;
    fillBar(dc);
    const int32_t y = barRect.top + barPos_;
    if (notchImage_) {
        dc.copyFrom(notchImage_.get(), Point{barRect.left - notchImage_->width(), y - notchImage_->height() / 2},
                    nullptr, nullptr);
    } else {
        // One line above and one below the marked row, leaving the chosen colour visible between
        // them.
        dc.line(Point{barRect.left, y - 1}, Point{barRect.right - 1, y - 1}, mark, nullptr);
        dc.line(Point{barRect.left, y + 1}, Point{barRect.right - 1, y + 1}, mark, nullptr);
    }
}
