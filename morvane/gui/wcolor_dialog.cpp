/*
 * Lets a colour be edited in several linked forms and reports the changes to its owner.
 * WColorDialog works around currentColor_: input from the picker, a number box or a swatch is
 * turned into that colour, refresh() writes it back to the controls, and notify() posts it.
 * WColorPickButton opens the dialog, takes over each colour it reports and passes the event on.
 * The toolbar and segment pickers wrap such a button and post a plain WindowEvent, so their owners
 * read the value through color().
 */
#include "morvane/gui/wcolor_dialog.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "morvane/display/draw_context.h"
#include "morvane/gui/wcheck_box.h"
#include "morvane/gui/wcolor_picker.h"
#include "morvane/gui/wedit_box.h"
#include "morvane/gui/wtext.h"
#include "morvane/style/style_manager.h"
#include "morvane/window/window_manager.h"

namespace {

// A double as a finite float: NaN gives 0, the rest saturates.
float finiteFloat(double v) {
    if (v != v) return 0.0f;
    // Clamped while still a double, since converting a double outside the float range is
    // undefined: 1e300 becomes FLT_MAX.
    return float(std::clamp(v, -double(FLT_MAX), double(FLT_MAX)));
}

Vec3 finiteColor(const Vec3& c) { return Vec3{finiteFloat(c.x), finiteFloat(c.y), finiteFloat(c.z)}; }

double lengthOf(const Vec3& c) {
    const double r = c.x, g = c.y, b = c.z;
    return std::sqrt(r * r + g * g + b * b);
}

// A slider position from a 0..1 value: truncated, NaN at 0.
int32_t sliderPosition(float v, int32_t length) {
    // With length 70, a v of 0.33 gives 23.1 and so 23. Both ends are settled before the cast,
    // which would be undefined for a float too large for int32_t.
    const float scaled = float(length) * v;
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= float(length)) return length;
    return int32_t(scaled);
}

// One line of the dialog's value table. The id is the index into valueBoxes_ and modeChecks_, the
// id of both windows, and the mode number handed to the picker, so these uses have to agree.
struct RowSpec {
    int32_t y;
    const char* label;
    const char* unit;
    int32_t id;
};
// In screen order: H, S, V, then R, G, B, then M, with a gap of 30 after V
// and after B.
constexpr RowSpec rows[] = {{120, "H:", "\xB0", WColorDialog::rowH}, {140, "S:", "%", WColorDialog::rowS},
                            {160, "V:", "%", WColorDialog::rowV},    {190, "R:", "", WColorDialog::rowR},
                            {210, "G:", "", WColorDialog::rowG},     {230, "B:", "", WColorDialog::rowB},
                            {260, "M:", "", WColorDialog::rowM}};

}  // namespace

// Keeps the colour's direction and makes its length 1: (3, 0, 4) has length 5 and gives (0.6, 0,
// 0.8). Black has no direction; it and a colour with NaN give black, because the negated test
// catches both.
Vec3 unitColor(const Vec3& color) {
    const double len = lengthOf(color);
    // Squares of floats stay far inside the double range.
    if (!(len > 0.0)) return Vec3{};
    return Vec3{finiteFloat(color.x / len), finiteFloat(color.y / len), finiteFloat(color.z / len)};
}

// The proportions of the channels stay: (3, 0, 4) at length 10 becomes (6, 0, 8). Black cannot be
// lengthened and stays black.
Vec3 scaledToLength(const Vec3& color, float length) {
    const double len = lengthOf(color);
    if (!(len > 0.0)) return Vec3{};
    const double k = double(length);
    return Vec3{finiteFloat(color.x * k / len), finiteFloat(color.y * k / len), finiteFloat(color.z * k / len)};
}

float colorLength(const Vec3& color) { return finiteFloat(lengthOf(color)); }

// WColoredButton

WColoredButton::WColoredButton(WWindow* parent, const Rect& rect, const Callback& press, const Vec3& color,
                               const String& caption)
    : WButton(parent, rect, press, caption), buttonColor_(color) {}

WColoredButton::~WColoredButton() = default;

void WColoredButton::setColor(const Vec3& color) {
    if (color == buttonColor_) return;
    buttonColor_ = color;
    invalidate();
}

void WColoredButton::draw(DrawContext& dc) {
    Style* s = style();
    if (!s) return;
    // While pressed, d shifts face, colour and caption together. A 55 by 25 swatch has its colour
    // at 4, 4, 51, 21, and pressed at 5, 5, 52, 22.
    const int32_t d = isPressed() ? 1 : 0, w = width(), h = height();
    const Rect face{d, d, w + d, h + d};
    if (isPressed())
        s->drawButtonDown(dc, face, true);
    else
        s->drawButtonUp(dc, face, true);
    dc.rect(Rect{4 + d, 4 + d, w - 4 + d, h - 4 + d}, guiColor(buttonColor_), true, nullptr);
    if (!caption().isEmpty())
        s->drawText(dc, s->normalFont, s->buttonText, Rect{6 + d, d, w - 6 + d, h + d}, caption(), 2, false);
}

// WColorPickButton

WColorPickButton::WColorPickButton(WWindow* parent, const Rect& rect, const Vec3& color, const Callback& picked,
                                   const String& caption)
    : WColoredButton(parent, rect, Callback(), color, caption), pickedCallback(picked) {
    // The base gets an empty callback because the press is handled by this class: it opens the
    // dialog, while the owner hears through pickedCallback.
    onPress = makeCallback(this, &WColorPickButton::onPressed);
}

WColorPickButton::WColorPickButton(WWindow* parent, const Point& position, const Vec3& color,
                                   const Callback& picked, const String& caption)
    : WColorPickButton(parent,
                       Rect{position.x, position.y, position.x + defaultWidth, position.y + defaultHeight}, color,
                       picked, caption) {}

WColorPickButton::~WColorPickButton() = default;

String WColorPickButton::dialogTitle() const { return caption().isEmpty() ? String("Pick a color") : caption(); }

void WColorPickButton::onPressed(Event*) {
    WWindow* root = manager();
    if (!root) return;
    // The button's place on the screen, moved so the whole dialog shows.
    const Point at = getScreenPosition();
    // Pulled in from the right and bottom first, then held at 0, so a root smaller than the dialog
    // still shows its top-left corner.
    const Point position{std::max(0, std::min(at.x, root->width() - WColorDialog::dialogWidth)),
                         std::max(0, std::min(at.y, root->height() - WColorDialog::dialogHeight))};
    auto* dialog = new WColorDialog(root, position, color(), makeCallback(this, &WColorPickButton::onDialogChange),
                                    dialogTitle());
    dialog->doModal();
    invalidate();
}

void WColorPickButton::onDialogChange(Event* event) {
    // The cast relies on this being bound only to the dialog's change callback. The colour is
    // stored before the event goes on, so a receiver that asks color() gets the new one.
    setColor(static_cast<ColorChangedEvent*>(event)->color());
    pickedCallback.post(event);
}

// WColorDialog

WColorDialog::WColorDialog(WWindow* parent, const Point& position, const Vec3& color, const Callback& change,
                           const String& title)
    : WDialog(parent, Rect{position.x, position.y, position.x + dialogWidth, position.y + dialogHeight}, title),
      changeCallback(change) {
    picker_ = new WColorPicker(this, Point{7, 25}, color, makeCallback(this, &WColorDialog::onPickerChange), 5,
                               false, true);
    auto* group = new WGroupBox(this, Rect{315, 120, 335, 280});
    for (const RowSpec& r : rows) {
        new WText(this, Rect{338, r.y, 352, r.y + 14}, String(r.label), 0);
        auto* box = new WFloatBox(this, Rect{355, r.y, 405, r.y + 16}, 0.0f, makeCallback(this, &WColorDialog::onValueBox));
        box->id = r.id;
        valueBoxes_[r.id] = box;
        new WText(this, Rect{410, r.y, 420, r.y + 14}, String(r.unit), 0);
        // These are group coordinates: the group starts at y 120, so the row at 190 gets its check
        // at 70 to 86, level with its value box at 190 to 206.
        auto* check = new WCheckBox(group, Rect{0, r.y - 120, 16, r.y - 104},
                                    makeCallback(this, &WColorDialog::onModeCheck), String(), false);
        check->id = r.id;
        modeChecks_[r.id] = check;
    }
    group->select(modeChecks_[rowV]);
    // select() is silent, so onModeCheck() does not run and the picker has to be given its
    // starting mode directly.
    picker_->setMode(5);
    // M can be typed as a value but not chosen as a picker mode.
    modeChecks_[rowM]->hide();

    const Callback swatch = makeCallback(this, &WColorDialog::onSwatch);
    currentSwatch_ = new WColoredButton(this, Rect{315, 25, 370, 50}, swatch, color, String());
    initialSwatch_ = new WColoredButton(this, Rect{315, 50, 370, 75}, swatch, color, String());
    unitSwatch_ = new WColoredButton(this, Rect{315, 80, 340, 105}, swatch, unitColor(color), String());
    new WColoredButton(this, Rect{340, 80, 365, 105}, swatch, Vec3{0.0f, 0.0f, 0.0f}, String());
    new WColoredButton(this, Rect{365, 80, 390, 105}, swatch, Vec3{1.0f, 1.0f, 1.0f}, String());
    new WButton(this, Rect{380, 25, 460, 43}, makeCallback(this, &WColorDialog::onOk), String("Ok"));
    new WButton(this, Rect{380, 50, 460, 68}, makeCallback(this, &WColorDialog::onCancel), String("Cancel"));
    // Comes last because it writes to picker_, the stored swatches and valueBoxes_, which have to
    // exist by then.
    setColor(color);
}

WColorDialog::~WColorDialog() = default;

void WColorDialog::setColor(const Vec3& color) {
    // This also moves the colour that Cancel goes back to. The owner is not told, as no notify()
    // follows.
    initialColor_ = currentColor_ = finiteColor(color);
    initialSwatch_->setColor(initialColor_);
    refresh();
}

void WColorDialog::refresh(bool movePicker) {
    const Vec3& k = currentColor_;
    if (movePicker) picker_->setColor(k);
    unitSwatch_->setColor(unitColor(k));
    currentSwatch_->setColor(k);
    // Scaled in double and then saturated: a channel of 0.5 shows as 127.5, and one near FLT_MAX
    // shows FLT_MAX instead of infinity.
    valueBoxes_[rowR]->setValue(finiteFloat(255.0 * k.x));
    valueBoxes_[rowG]->setValue(finiteFloat(255.0 * k.y));
    valueBoxes_[rowB]->setValue(finiteFloat(255.0 * k.z));
    const Vec3 hsv = rgbToHsv(k);
    valueBoxes_[rowH]->setValue(finiteFloat(double(hsv.x) * 360.0));
    valueBoxes_[rowS]->setValue(finiteFloat(double(hsv.y) * 100.0));
    valueBoxes_[rowV]->setValue(finiteFloat(double(hsv.z) * 100.0));
    valueBoxes_[rowM]->setValue(colorLength(k));
}

void WColorDialog::notify() {
    ColorChangedEvent e(this, currentColor_);
    changeCallback.post(&e);
    invalidate();
}

void WColorDialog::onValueBox(Event* event) {
    const auto* e = static_cast<TextChangedEvent*>(event);
    const float a = e->floatValue;
    // Taken from the colour before the edit, so changing one of H, S or V keeps the other two.
    const Vec3 hsv = finiteColor(rgbToHsv(currentColor_));
    Vec3 k = currentColor_;
    switch (e->window ? e->window->id : -1) {
        // The cases undo the scaling of refresh(): an R of 51 becomes 0.2, and an H of 90 becomes
        // 0.25.
        case rowR: k.x = a / 255.0f; break;
        case rowG: k.y = a / 255.0f; break;
        case rowB: k.z = a / 255.0f; break;
        case rowH: k = hsvToRgb(Vec3{a / 360.0f, hsv.y, hsv.z}); break;
        case rowS: k = hsvToRgb(Vec3{hsv.x, a * 0.01f, hsv.z}); break;
        case rowV: k = hsvToRgb(Vec3{hsv.x, hsv.y, a * 0.01f}); break;
        case rowM: k = scaledToLength(k, a); break;
        default: return;
    }
    currentColor_ = finiteColor(k);
    refresh();
    notify();
}

void WColorDialog::onModeCheck(Event* event) {
    const auto* e = static_cast<CheckBoxChangeEvent*>(event);
    if (e->checked && e->window) picker_->setMode(e->window->id);
}

void WColorDialog::onPickerChange(Event* event) {
    currentColor_ = finiteColor(static_cast<ColorChangedEvent*>(event)->color());
    // The picker's marks are where the colour came from. Set back from the
    // colour they would move: to a stale place while a drag's later steps
    // are still queued, and a pixel off where the float round trip falls
    // short of a whole pixel.
    refresh(false);
    notify();
}

void WColorDialog::onSwatch(Event* event) {
    // A source that is not a swatch is ignored. The event was queued, so the colour read below is
    // the swatch's colour at delivery, not at the click.
    const auto* swatch = dynamic_cast<WColoredButton*>(static_cast<ButtonPressEvent*>(event)->button);
    if (!swatch) return;
    currentColor_ = swatch->color();
    refresh();
    notify();
}

void WColorDialog::onOk(Event*) { close(closeCancel); }

void WColorDialog::onCancel(Event*) {
    // Edits were reported as they were made, so the owner has to be sent the starting colour
    // before the dialog closes.
    currentColor_ = initialColor_;
    notify();
    close(closeCancel);
}

// WToolbarColorPicker

WToolbarColorPicker::WToolbarColorPicker(WWindow* parent, const Point& position, const Vec3& color,
                                         const Callback& change)
    : WWindow(parent, Rect{position.x, position.y, position.x + 100, position.y + 26}), changeCallback(change) {
    button_ = new WColorPickButton(this, Rect{6, 6, 76, 20}, Vec3{1.0f, 1.0f, 1.0f},
                                   makeCallback(this, &WToolbarColorPicker::onPicked), String());
    button_->setColor(color);
}

WToolbarColorPicker::~WToolbarColorPicker() = default;

void WToolbarColorPicker::draw(DrawContext& dc) {
    if (style()) style()->drawField(dc, Rect{0, 0, width(), height()}, false);
}

void WToolbarColorPicker::setColor(const Vec3& color) { button_->setColor(color); }

Vec3 WToolbarColorPicker::color() const { return button_->color(); }

void WToolbarColorPicker::onPicked(Event*) {
    // button_ took the new colour before it posted, so the owner can read it with color(). The
    // event names this window, not the inner button.
    WindowEvent e(this);
    changeCallback.post(&e);
}

// WSegmentColorPicker

WSegmentColorPicker::WSegmentColorPicker(WWindow* parent, const Point& position, const SegmentColor& value,
                                         const Callback& change)
    : WWindow(parent, Rect{position.x, position.y, position.x + 100, position.y + 50}), changeCallback(change) {
    new WText(this, Rect{6, 6, 26, 16}, String("C"), 0);
    new WText(this, Rect{6, 22, 26, 32}, String("S"), 0);
    new WText(this, Rect{6, 34, 26, 44}, String("A"), 0);
    button_ = new WColorPickButton(this, Rect{23, 6, 93, 20}, Vec3{1.0f, 1.0f, 1.0f},
                                   makeCallback(this, &WSegmentColorPicker::onPicked), String());
    const Callback slid = makeCallback(this, &WSegmentColorPicker::onSlider);
    sSlider_ = new WHorizontalSlider(this, Point{23, 22}, sliderLength, 0, slid);
    aSlider_ = new WHorizontalSlider(this, Point{23, 34}, sliderLength, 0, slid);
    setValue(value);
}

WSegmentColorPicker::~WSegmentColorPicker() = default;

void WSegmentColorPicker::draw(DrawContext& dc) {
    if (style()) style()->drawField(dc, Rect{0, 0, width(), height()}, false);
}

void WSegmentColorPicker::setValue(const SegmentColor& value) {
    button_->setColor(Vec3{value.r, value.g, value.b});
    // Sliders hold whole steps, so a value is rounded down on the way in: with 70 steps, 0.33 is
    // stored as 23 and color() returns about 0.329.
    sSlider_->setValue(sliderPosition(value.s, sliderLength));
    aSlider_->setValue(sliderPosition(value.a, sliderLength));
}

SegmentColor WSegmentColorPicker::color() const {
    const Vec3 c = button_->color();
    // The casts avoid an integer division, which would give 0 for each position short of the end.
    // The initialisers are positional, with aSlider_ ahead of sSlider_ although the S row is
    // higher on screen.
    return SegmentColor{c.x, c.y, c.z, float(aSlider_->value()) / float(sliderLength),
                        float(sSlider_->value()) / float(sliderLength)};
}

// Shared by the colour button and both sliders: the event says that this window changed, not which
// part of it.
void WSegmentColorPicker::notify() {
    WindowEvent e(this);
    changeCallback.post(&e);
}

void WSegmentColorPicker::onPicked(Event*) { notify(); }

void WSegmentColorPicker::onSlider(Event*) { notify(); }
