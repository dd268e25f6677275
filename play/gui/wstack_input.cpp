/*
 * Modal number dialogs: one asks how many of a stack to move, two others set a mine's timer or its
 * trigger frequency. Each is entered through a static open(), which checks the item, runs the
 * dialog and uses the number only when it closed with OK. Digits come from on-screen keys or the
 * keyboard, are pushed in from the right and are kept within a modulus, with rolling spinners as
 * the display. The count goes back to the caller, while the timer and frequency are sent through
 * the Client. The World runs on during a dialog, so those two check actor and item again before
 * they send.
 */
#include "play/gui/wstack_input.h"

#include <algorithm>

#include "model/text/language.h"
#include "play/widgets/wmisc_gui.h"
#include "model/entity/entity.h"
#include "play/gui/wiibase.h"
#include "model/net/client.h"
#include "model/world/world.h"
#include "morvane/event/key_codes.h"
#include "morvane/style/style_manager.h"

namespace {

constexpr Vec3 keypadWhite{1.0f, 1.0f, 1.0f};

String guiTextOf(const char* key) { return language.guiText.Find(String(key)); }

// The entity a dialog is opened for; the null entity for a stale handle or
// no World.
Entity* dialogItem(EntityHandle item) {
    if (!theWorld) return nullptr;
    return theWorld->entityFromHandle(item);
}

// Whether the handle still names a living entity: a modal dialog lets the
// game go on, so what it was opened for may be gone when it returns.
bool stillLiving(EntityHandle handle) {
    if (!theWorld || handle.isNull()) return false;
    Entity* e = theWorld->entityFromHandle(handle);
    // A handle may still resolve to an entity already marked as deleted, so both the null entity
    // and that mark count as gone.
    return e != theWorld->nullEntity && !e->deleted;
}

// A keypad-style image button with a centred white caption.
WImageButton* keypadButton(WWindow* parent, const Point& at, const Callback& onPress, const char* upImage,
                           const char* downImage, const String& caption, Font* font) {
    auto* b = new WImageButton(parent, at, onPress, String(upImage), String(downImage), true);
    b->setFont(font);
    b->setCaption(caption);
    b->setLabelJustification(2);
    b->setLabelColour(keypadWhite);
    return b;
}

String digitText(int32_t d) {
    String s;
    s.format("%d", int(d));
    return s;
}

// Centres the window on its parent's centre.
void centreOnParent(WWindow* w) {
    // The position is relative to the parent, so the window must have its final size before this
    // is called.
    if (WWindow* p = w->parent()) w->moveTo(Point{(p->width() - w->width()) / 2, (p->height() - w->height()) / 2});
}

// The digit of a keypad button, or -1.
int32_t digitOf(const std::array<WImageButton*, 10>& keys, Event* event) {
    // A null event or one of another kind yields -1, which the callers ignore.
    auto* press = dynamic_cast<ButtonPressEvent*>(event);
    if (!press) return -1;
    for (int32_t d = 0; d < 10; ++d)
        if (keys[size_t(d)] && keys[size_t(d)] == press->button) return d;
    return -1;
}

}  // namespace

// ---------------------------------------------------------------- count dialog

Point WMoveStackInput::keyPosition(int32_t digit) {
    // Digits 1 to 9 fill a grid with 7, 8, 9 on top, as on a numeric keypad; anything else gets
    // the place of the zero key below it. For 5 the column is 4 % 3 = 1 and the row 2 - 4 / 3 = 1,
    // so the key lies at (219, 128).
    if (digit <= 0 || digit > 9) return Point{179, 190};
    const int32_t col = (digit - 1) % 3, row = 2 - (digit - 1) / 3;
    return Point{180 + 39 * col, 97 + 31 * row};
}

int32_t WMoveStackInput::availableCount(EntityHandle item) {
    Entity* e = dialogItem(item);
    // The part counted by nlCount() is not on offer, and the result never drops below zero: a
    // quantity of 10 with an nlCount() of 4 leaves 6.
    return e ? std::max(e->quantity() - e->nlCount(), 0) : 0;
}

int32_t WMoveStackInput::open(WWindow* parent, EntityHandle item) {
    const int32_t available = availableCount(item);
    // With none or one to move there is nothing to ask, so the answer comes back at once, even
    // without a parent window.
    if (available <= 1) return available;
    if (!parent) return 0;
    auto* dialog = new WMoveStackInput(parent, item, available);
    // Any other way of closing counts as moving nothing.
    if (dialog->doModal() != closeOk) return 0;
    // The window lives until the next deleteWindows.
    return std::min(dialog->value_, available);
}

// The value starts at the maximum, so confirming at once moves all that is available.
WMoveStackInput::WMoveStackInput(WWindow* parent, EntityHandle item, int32_t available)
    : WPicture(parent, Point{0, 0}, String(backgroundName)), maximum_(available), value_(available) {
    centreOnParent(this);
    Style* s = style();
    Font* large = s ? s->largeFont : nullptr;
    new WZEMLargeText(this, Rect{76, 9, 246, 36}, guiTextOf("misc_moveItems"), 2);
    done_ = new WZEMButton(this, Point{25, 190}, makeCallback(this, &WWindow::closeWithOk),
                           guiTextOf("genericGui_done"), WZEMButton::small);
    cancel_ = new WZEMButton(this, Point{25, 215}, makeCallback(this, &WWindow::closeWithCancel),
                             guiTextOf("genericGui_cancel"), WZEMButton::small);
    all_ = keypadButton(this, Point{25, 130}, makeCallback(this, &WMoveStackInput::onAll), "gui/btn/roundlg_up",
                        "gui/btn/roundlg_dn", guiTextOf("genericGui_all"), large);
    spinner_ = new WZEMSpinnerLarge(this, Point{221, 46}, 5);
    spinner_->setValueNow(value_);
    // Made in the order they appear on the pad but stored by digit, so that digitOf() can turn an
    // index straight into a number.
    for (int32_t d : {7, 8, 9, 4, 5, 6, 1, 2, 3, 0})
        keys_[size_t(d)] = keypadButton(this, keyPosition(d), makeCallback(this, &WMoveStackInput::onDigit),
                                        "gui/btn/roundsm_up", "gui/btn/roundsm_dn", digitText(d), large);
    clear_ = keypadButton(this, Point{218, 190}, makeCallback(this, &WMoveStackInput::onClear), "gui/btn/roundlg_up",
                          "gui/btn/roundlg_dn", guiTextOf("calc_clear"), large);
    picture_ = new WIIBase(this, Rect{19, 44, 158, 117}, Callback(), Callback());
    picture_->setNotDraggable(true);
    picture_->setPictureCentred(true);
    picture_->setItem(item);
    // The World's count request runs this under the process guard, where no
    // window ticks: the texts are made here.
    picture_->refreshText();
    // The preset count is only a suggestion: with 25 preset, typing 3 gives 3 and not 253, and a 4
    // after it gives 34.
    replace_ = 1;
    takeFocus();
}

WMoveStackInput::~WMoveStackInput() = default;

void WMoveStackInput::setValue(int32_t value) {
    // The one place that changes value and display together; the spinner rolls to the new number,
    // whereas the constructor sets it directly.
    value_ = value;
    spinner_->setValue(value_);
}

void WMoveStackInput::typeDigit(int32_t digit) {
    if (replace_) {
        value_ = 0;
        replace_ = 0;
    }
    // Computed in 64 bits because the All key can load a count of any size: 300000000 x 10 would
    // no longer fit in 32 bits. The remainder then drops the oldest digits, so typing on past the
    // limit pushes them out at the left.
    setValue(int32_t((int64_t(value_) * 10 + digit) % modulus));
}

void WMoveStackInput::onDigit(Event* event) {
    const int32_t d = digitOf(keys_, event);
    if (d >= 0) typeDigit(d);
}

void WMoveStackInput::onAll(Event*) {
    // Once All is pressed the number counts as entered, so a digit typed next is appended to it
    // and does not replace it.
    replace_ = 0;
    setValue(maximum_);
}

void WMoveStackInput::onClear(Event*) {
    replace_ = 0;
    setValue(0);
}

// Mirrors the buttons: Enter is Done, Escape is Cancel, the letter A is All and the full stop is
// Clear. It returns true for every key, so none is passed on while the dialog has the focus.
bool WMoveStackInput::onKeyPress(uint8_t key, uint8_t character, uint16_t) {
    // The code and the character are read one after the other: one event
    // may do both.
    if (key == key::back) setValue(value_ / 10);
    if (key == key::ret || key == key::npenter) requestClose(closeOk);
    if (key == key::escape) requestClose(closeCancel);
    if (key == key::letterA) onAll(nullptr);
    if (character == '.') onClear(nullptr);
    if (character >= '0' && character <= '9') typeDigit(character - '0');
    return true;
}

// ---------------------------------------------------------------- timer and frequency

Point WZEMValueDialog::keyPosition(int32_t digit) {
    // The count dialog's layout on a tighter grid, moved down by the title band. For 8 the column
    // is 1 and the row 0, so the key lies at (214, 66 + titleBand).
    if (digit <= 0 || digit > 9) return Point{177, 150 + titleBand};
    const int32_t col = (digit - 1) % 3, row = 2 - (digit - 1) / 3;
    return Point{177 + 37 * col, 66 + titleBand + 28 * row};
}

// Builds only what both mine dialogs share. The spinners belong to the derived classes, whose
// constructors must create them and then call finishLayout(); showing the value from here would
// not reach their showValue().
WZEMValueDialog::WZEMValueDialog(WWindow* parent, const char* backgroundName, const char* titleKey, int32_t value)
    : WWindow(parent, Rect{0, 0, 0, 0}), value_(value) {
    background_ = new WPicture(this, Point{0, 0}, String(backgroundName));
    // The background is a child window here, not the base class, so it has to let the mouse
    // through to the dialog.
    background_->inputFlags |= mouseTransparent;
    // The window starts empty and takes its size from the background picture; centring before this
    // would use a size of zero.
    resize(Size{background_->width(), background_->height()});
    centreOnParent(this);
    new WZEMLargeText(this, Rect{20, 4, 280, titleBand}, guiTextOf(titleKey), 2);
    // Done above Cancel, as in the count dialog: the player finds each in
    // the same place in all three.
    done_ = new WZEMButton(this, Point{25, 128 + titleBand}, makeCallback(this, &WWindow::closeWithOk),
                           guiTextOf("genericGui_done"), WZEMButton::small);
    cancel_ = new WZEMButton(this, Point{25, 158 + titleBand}, makeCallback(this, &WWindow::closeWithCancel),
                             guiTextOf("genericGui_cancel"), WZEMButton::small);
}

WZEMValueDialog::~WZEMValueDialog() = default;

// The second half of construction. It ends by showing the first value through the virtual
// showValue(), so the derived class's spinners must exist by now.
void WZEMValueDialog::finishLayout(EntityHandle item) {
    Style* s = style();
    Font* normal = s ? s->normalFont : nullptr;
    // The count dialog's key pictures: the plus and minus arrows named for
    // these keys are the character screen's, 14 x 10, too small for a digit
    // or "Clear"; the round keys fill the 37 x 28 grid of the key positions.
    for (int32_t d : {7, 8, 9, 4, 5, 6, 1, 2, 3, 0})
        keys_[size_t(d)] = keypadButton(this, keyPosition(d), makeCallback(this, &WZEMValueDialog::onDigit),
                                        "gui/btn/roundsm_up", "gui/btn/roundsm_dn", digitText(d), normal);
    clear_ = keypadButton(this, Point{214, 151 + titleBand}, makeCallback(this, &WZEMValueDialog::onClear),
                          "gui/btn/roundlg_up", "gui/btn/roundlg_dn", guiTextOf("calc_clear"), normal);
    picture_ = new WIIBase(this, Rect{18, 20 + titleBand, 157, 93 + titleBand}, Callback(), Callback());
    picture_->setNotDraggable(true);
    picture_->setPictureCentred(true);
    picture_->setItem(item);
    // Made here and not left to a tick, for the same reason as in the count dialog.
    picture_->refreshText();
    // The first value at once: rolled from nothing it would leave the
    // display empty for the roll's time.
    showValue(value_, true);
    takeFocus();
}

void WZEMValueDialog::setValue(int32_t value) {
    // Every later change comes through here and rolls the spinners; only the first value is set
    // without a roll.
    value_ = value;
    showValue(value_, false);
}

void WZEMValueDialog::onDigit(Event* event) {
    const int32_t d = digitOf(keys_, event);
    // Digits are appended from the first key on, with no replacing of the preset value: 12
    // followed by 5 makes 125 before the remainder is taken.
    if (d >= 0) setValue((value_ * 10 + d) % modulus);
}

void WZEMValueDialog::onClear(Event*) { setValue(0); }

// Takes fewer keys than the count dialog: there is no backspace and no key for a maximum, since
// these values have no stack to measure against.
bool WZEMValueDialog::onKeyPress(uint8_t key, uint8_t character, uint16_t) {
    if (key == key::ret || key == key::npenter) requestClose(closeOk);
    if (key == key::escape) requestClose(closeCancel);
    if (character == '.') onClear(nullptr);
    if (character >= '0' && character <= '9') setValue((value_ * 10 + (character - '0')) % modulus);
    return true;
}

void WZEMTimer::open(WWindow* parent, Client* client, EntityHandle actor, EntityHandle item) {
    Entity* e = dialogItem(item);
    // Does nothing for an item that is not a timer mine, which also keeps the dialog from opening
    // on a missing item.
    if (!e || !e->isTimerMine() || !parent) return;
    auto* dialog = new WZEMTimer(parent, item);
    if (dialog->doModal() != closeOk || !client) return;
    // Checked after the modal loop and before sending, as the actor may have died out of the World
    // or the mine been used up while the player typed.
    if (!stillLiving(actor) || !stillLiving(item)) return;
    client->sendSetTimer(item, actor, uint32_t(seconds(dialog->value())));
}

WZEMTimer::WZEMTimer(WWindow* parent, EntityHandle item)
    : WZEMValueDialog(parent, backgroundName, titleKey, initialValue) {
    // One digit of minutes and two of seconds. Both must exist before finishLayout(), which writes
    // to them.
    minutes_ = new WZEMSpinnerLarge(this, Point{178, 21 + titleBand}, 1);
    seconds_ = new WZEMSpinnerLarge(this, Point{230, 21 + titleBand}, 2);
    finishLayout(item);
}

WZEMTimer::~WZEMTimer() = default;

void WZEMTimer::showValue(int32_t value, bool now) {
    if (now) {
        // The number is read as typed digits, not as a count of seconds: 130 shows as 1 minute and
        // 30 seconds. open() therefore passes it through seconds() before sending.
        minutes_->setValueNow(value / 100);
        seconds_->setValueNow(value % 100);
        return;
    }
    minutes_->setValue(value / 100);
    seconds_->setValue(value % 100);
}

void WZEMFrequency::open(WWindow* parent, Client* client, EntityHandle actor, EntityHandle item) {
    Entity* e = dialogItem(item);
    if (!e || !e->isTriggerMine() || !parent) return;
    // Starts from the mine's present frequency, so confirming without typing sends the same
    // setting again, as long as it lies in the dialog's range.
    auto* dialog = new WZEMFrequency(parent, item, e->frequency());
    if (dialog->doModal() != closeOk || !client) return;
    if (!stillLiving(actor) || !stillLiving(item)) return;
    client->sendSetCounter(item, actor, uint32_t(dialog->value()));
}

// The clamp keeps a stored frequency within the range that typing can produce, so a negative or
// too large one never reaches the three-digit spinner.
WZEMFrequency::WZEMFrequency(WWindow* parent, EntityHandle item, int32_t frequency)
    : WZEMValueDialog(parent, backgroundName, titleKey, std::clamp(frequency, 0, modulus - 1)) {
    spinner_ = new WZEMSpinnerLarge(this, Point{178, 21 + titleBand}, 3);
    finishLayout(item);
}

WZEMFrequency::~WZEMFrequency() = default;

// One spinner shows the whole number, so unlike the timer's there is no split into parts.
void WZEMFrequency::showValue(int32_t value, bool now) {
    if (now)
        spinner_->setValueNow(value);
    else
        spinner_->setValue(value);
}
