/*
 * Implements boxes that flip on a left click and a group that keeps one of them selected. A press
 * takes the mouse capture, moves keep pressed_ in step with the pointer, and a release inside runs
 * clicked(), which sets the state, posts a change and then tells a WGroupBox parent.
 * WGroupBox::select() and setChecked() call each other; the recursion ends because setChecked()
 * returns at once when the state is already right.
 */
#include "morvane/gui/wcheck_box.h"

#include "morvane/display/draw_context.h"
#include "morvane/event/event_types.h"
#include "morvane/gui/gui_image.h"
#include "morvane/gui/wtext.h"
#include "morvane/image/image_zar.h"
#include "morvane/style/style_manager.h"
#include "morvane/gui/mouse_button.h"

namespace {

// The tick of a box of about 16 by 16: two lines each way, two pixels thick.
constexpr Point tick[4][2] = {{{5, 9}, {8, 13}}, {{8, 13}, {15, 3}}, {{5, 9}, {8, 14}}, {{8, 14}, {15, 3}}};

}  // namespace

int32_t CheckBoxChangeEvent::typeId() const { return eventTypes().checkboxChange; }

// WCheckBox

WCheckBox::WCheckBox(WWindow* parent, const Rect& rect, const Callback& change, const String& label, bool checked)
    : WWindow(parent, rect), onChange(change), checked_(checked ? 1 : 0) {
    label_ = new WText(this, Rect{0, 0, width(), height()}, label, 2);
}

void WCheckBox::draw(DrawContext& dc) {
    Style* s = style();
    if (!s) return;
    s->drawField(dc, Rect{0, 0, width(), height()}, true);
    if (!checked_) return;
    const Color ink = guiColor(s->windowText);
    for (const auto& line : tick) dc.line(line[0], line[1], ink, nullptr);
}

bool WCheckBox::onMousePress(const Point& p, uint8_t button, uint16_t modifiers) {
    if (button != leftButton) return WWindow::onMousePress(p, button, modifiers);
    if (!holdsMouseCapture() && !takeMouseCapture()) return true;
    pressed_ = 1;
    invalidate();
    return true;
}

bool WCheckBox::onMouseMove(const Point& p, uint16_t modifiers) {
    if (!holdsMouseCapture()) return WWindow::onMouseMove(p, modifiers);
    pressed_ = hitTest(p) ? 1 : 0;
    invalidate();
    return true;
}

bool WCheckBox::onMouseRelease(const Point& p, uint8_t button, uint16_t) {
    if (button != leftButton || !holdsMouseCapture()) return true;
    pressed_ = 0;
    dropMouseCapture();
    invalidate();
    if (hitTest(p)) clicked();
    return true;
}

void WCheckBox::clicked() {
    auto* group = dynamic_cast<WGroupBox*>(parent());
    const uint8_t state = group ? 1 : uint8_t(!checked_);
    const bool changed = state != checked_;
    // Stored before group->select(), whose setChecked(true, false) on this box then finds nothing
    // left to change.
    checked_ = state;
    if (changed) {
        CheckBoxChangeEvent e(this, checked_ != 0);
        onChange.post(&e);
    }
    if (group) group->select(this);
}

void WCheckBox::setChecked(bool checked, bool notify) {
    const uint8_t state = checked ? 1 : 0;
    if (state == checked_) return;
    // Looked up only with notify, so the silent calls made by the group's select() cannot lead
    // back into the group.
    auto* group = notify ? dynamic_cast<WGroupBox*>(parent()) : nullptr;
    // The group would check the box again at once.
    if (group && !state) return;
    checked_ = state;
    if (notify) {
        CheckBoxChangeEvent e(this, checked_ != 0);
        onChange.post(&e);
        if (group) group->select(this);
    }
    invalidate();
}

// WImageCheckBox

WImageCheckBox::WImageCheckBox(WWindow* parent, const Point& position, const Callback& change,
                               const String& offImage, const String& onImage, bool checked)
    : WCheckBox(parent, Rect{}, change, String(), checked),
      onImage_(cachedGuiImage(onImage)),
      offImage_(cachedGuiImage(offImage)) {
    moveTo(position);
    if (onImage_) resize(onImage_->size());
}

WImageCheckBox::~WImageCheckBox() = default;

void WImageCheckBox::draw(DrawContext& dc) {
    // Both flags are 0 or 1, so != acts as exclusive or: an unchecked box held down shows the on
    // image, and the off image returns when the pointer leaves.
    ImageZAR* image = checked_ != pressed_ ? onImage_.get() : offImage_.get();
    if (!image) return;
    if (Palette* palette = image->palette()) {
        // A cached palette may still carry another window's adjustments, so they are cleared
        // before the tint is set.
        palette->resetAdjustments();
        palette->setTint(color());
    }
    dc.copyFrom(image, Point{0, 0}, nullptr, nullptr);
}

bool WImageCheckBox::hitTest(const Point& p) {
    if (p.x < 0 || p.y < 0 || p.x >= width() || p.y >= height()) return false;
    // The bounds test comes first, so only points inside the window are looked up in the image.
    return !onImage_ || onImage_->pixelAt(p).a > 10;
}

// WGroupBox

WGroupBox::WGroupBox(WWindow* parent, const Rect& rect) : WWindow(parent, rect) {}

void WGroupBox::draw(DrawContext& dc) {
    if (Style* s = style()) s->fillRect(dc, Rect{0, 0, width(), height()}, s->panelFace, true);
}

void WGroupBox::removeChild(WWindow* child) {
    // Cleared before the child goes, or the next select() would call setChecked() on a box that
    // has left the group.
    if (child && child == selected_) selected_ = nullptr;
    WWindow::removeChild(child);
}

void WGroupBox::select(WCheckBox* box) {
    // Selecting the same box again must not uncheck it first. A null box just clears the
    // selection.
    if (selected_ && selected_ != box) selected_->setChecked(false, false);
    selected_ = box;
    if (box) box->setChecked(true, false);
}
