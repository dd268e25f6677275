/*
 * Implements the toolbar's value pickers: small windows that show a value as text and open a modal
 * dialog to change it. A click runs one path for them all: makeDialog builds the dialog from the
 * current value, doModal returns a close code, and finishDialog lets takeValue and then postChange
 * run only for Ok. Each dialog edits its own copy of the value, so Cancel leaves the window as it
 * was. Tag names, zone names and players come from theWorld, and the lists are built without it
 * too. setValue refreshes the shown text, while postChange sends the value to changeCallback.
 */
#include "editor/wtoolbar_pickers.h"

#include <algorithm>

#include "model/core/attributes.h"
#include "model/world/world.h"
#include "morvane/display/draw_context.h"
#include "morvane/event/event_types.h"
#include "morvane/gui/wbutton.h"
#include "morvane/gui/wcheck_box.h"
#include "morvane/gui/wlist_box.h"
#include "morvane/gui/wpull_down.h"
#include "morvane/gui/wtext.h"
#include "morvane/style/style_manager.h"
#include "morvane/window/window_manager.h"

// The ids are looked up in eventTypes() on each call, not fixed here as constants.
int32_t TypeChangedEvent::typeId() const { return eventTypes().typeChange; }
int32_t PlayerChangedEvent::typeId() const { return eventTypes().playerChange; }
int32_t NumberChangedEvent::typeId() const { return eventTypes().numberChange; }
int32_t RandomChangedEvent::typeId() const { return eventTypes().randomChange; }
int32_t ModifierChangedEvent::typeId() const { return eventTypes().modifierChange; }

namespace {

// The close codes travel from requestClose through doModal to finishDialog, which acts on pickerOk
// alone.
constexpr int32_t pickerOk = 0x4, pickerCancel = 0x10;
// Shared by the range, player and name dialogs. It is 300 wide and 200 high. Most controls are
// placed from width() and height(), but some coordinates, such as the player dialog's bracket, are
// fixed numbers that fit this size only.
const Rect pickerDialogRect{100, 100, 400, 300};

}  // namespace

// ---------------------------------------------------------------- shared pattern

WPickerDialog::WPickerDialog(WWindow* parent, const Rect& rect, const String& title) : WDialog(parent, rect, title) {
    const int32_t w = width();
    // The buttons take the strip from w - 110 to w - 10, down to y = 80. Derived dialogs add their
    // controls to the same window and have to keep out of that area.
    ok_ = new WButton(this, Rect{w - 110, 30, w - 10, 50}, makeCallback(this, &WPickerDialog::onOk), String("Ok"));
    cancel_ = new WButton(this, Rect{w - 110, 60, w - 10, 80}, makeCallback(this, &WPickerDialog::onCancel),
                          String("Cancel"));
}

void WPickerDialog::onOk(Event*) { requestClose(pickerOk); }
void WPickerDialog::onCancel(Event*) { requestClose(pickerCancel); }

WPickerWindow::WPickerWindow(WWindow* parent, const Point& at, const Callback& onChange, const char* button,
                             bool withText)
    : WWindow(parent, Rect{at.x, at.y, at.x + windowWidth, at.y + windowHeight}), changeCallback(onChange) {
    // text_ is made only with withText. A derived window that passes false must not touch text_
    // and can put its own control in this place, as WUnitSelectWindow does with its edit box.
    if (withText) text_ = new WText(this, Rect{5, 3, windowWidth - 5, 18}, String(), 1);
    button_ = new WButton(this, Rect{10, 20, 80, 35}, makeCallback(this, &WPickerWindow::onButton), String(button));
}

// Without a style there is no panel colour, so nothing is filled.
void WPickerWindow::draw(DrawContext& dc) {
    if (Style* s = style()) s->fillRect(dc, Rect{0, 0, width(), height()}, s->panelFace, true);
}

// The dialog is parented to the window manager, or to the root window when there is no manager,
// and not to this small window. It has to outlive doModal, because finishDialog still reads the
// edited value from it.
void WPickerWindow::onButton(Event*) {
    WWindow* top = manager() ? static_cast<WWindow*>(manager()) : getRoot();
    WPickerDialog* dialog = makeDialog(top);
    const int32_t code = dialog->doModal();
    finishDialog(dialog, code);
}

// Any code but pickerOk keeps the old value and posts nothing. takeValue must come first, since
// postChange sends what the window holds by then.
void WPickerWindow::finishDialog(WPickerDialog* dialog, int32_t code) {
    if (code != pickerOk) return;
    takeValue(dialog);
    postChange();
}

// ---------------------------------------------------------------- numbers

WRangeDialog::WRangeDialog(WWindow* parent, const String& title, const String& label,
                           const std::vector<String>& choices, uint8_t mode, int16_t low, int16_t high)
    : WPickerDialog(parent, pickerDialogRect, title), mode(mode), low(low), high(high) {
    // The position of a choice in the list is its mode number, so the callers' order of choices
    // decides what is stored: for a qualified number "Less than" is 0, "More than" 1 and "Equal
    // to" 2.
    const int32_t w = width(), h = height();
    new WText(this, Rect{20, 40, 150, 60}, label, 0);
    auto* group = new WGroupBox(this, Rect{10, 60, 160, h - 10});
    for (size_t i = 0; i < choices.size(); ++i) {
        const int32_t top = 30 * int32_t(i);
        auto* box = new WCheckBox(group, Rect{0, top, 150, top + 20}, makeCallback(this, &WRangeDialog::onMode),
                                  choices[i], false);
        modes_.push_back(box);
    }
    // A mode beyond the choices selects no box, and the stored number is kept until the user ticks
    // one.
    if (mode < modes_.size()) group->select(modes_[mode]);
    lowLabel_ = new WText(this, Rect{w - 125, h - 90, w - 10, h - 70}, String("Min:"), 0);
    lowBox_ = new WIntBox(this, Rect{w - 80, h - 90, w - 20, h - 70}, low, makeCallback(this, &WRangeDialog::onLow));
    highLabel_ = new WText(this, Rect{w - 125, h - 60, w - 10, h - 40}, String("Max:"), 0);
    highBox_ =
        new WIntBox(this, Rect{w - 80, h - 60, w - 20, h - 40}, high, makeCallback(this, &WRangeDialog::onHigh));
    // Whether the value is a range is not stored but derived: 3 to 7 opens with Random ticked, 5
    // to 5 opens as a single number.
    random_ = new WCheckBox(this, Rect{w - 80, h - 30, w - 20, h - 10}, makeCallback(this, &WRangeDialog::onRandom),
                            String("Random"), low != high);
    // Has to come after both boxes and both labels are made, since it changes them.
    showRandom(low != high);
}

// A single number is edited in the upper-bound box, relabelled "Num:", while the lower box is
// hidden. Only the display changes here; low keeps its number, so ticking Random again brings the
// old minimum back.
void WRangeDialog::showRandom(bool shown) {
    if (shown) {
        lowBox_->show();
        lowLabel_->setText(String("Min:"));
        highLabel_->setText(String("Max:"));
    } else {
        lowBox_->hide();
        lowLabel_->setText(String());
        highLabel_->setText(String("Num:"));
    }
}

// The boxes share this handler, so the sender is found by comparing window pointers. An event for
// a box being cleared is ignored; otherwise it could overwrite the mode of the box just ticked.
void WRangeDialog::onMode(Event* event) {
    auto* e = static_cast<CheckBoxChangeEvent*>(event);
    for (size_t i = 0; i < modes_.size(); ++i)
        if (modes_[i] == e->window && e->checked) mode = uint8_t(i);
}

// Only 16 bits are kept, so a typed 40000 would be stored as -25536.
void WRangeDialog::onLow(Event* event) { low = int16_t(static_cast<TextChangedEvent*>(event)->intValue); }
void WRangeDialog::onHigh(Event* event) { high = int16_t(static_cast<TextChangedEvent*>(event)->intValue); }
void WRangeDialog::onRandom(Event* event) { showRandom(static_cast<CheckBoxChangeEvent*>(event)->checked != 0); }

// Without Random the lower bound is made equal to the upper one just before closing. With low 3
// and high 7, clearing Random and pressing Ok gives 7 to 7. This must precede the base onOk, which
// asks for the close.
void WRangeDialog::onOk(Event* event) {
    if (!random_->isChecked()) low = high;
    WPickerDialog::onOk(event);
}

WQualifiedNumberWindow::WQualifiedNumberWindow(WWindow* parent, const Point& at, const QualifiedNumber& value,
                                               const Callback& onChange)
    : WPickerWindow(parent, at, onChange, "change", true) {
    setValue(value);
}

// Needs text_, so the constructor can call it only after the base class has made the text. It does
// not post.
void WQualifiedNumberWindow::setValue(const QualifiedNumber& value) {
    value_ = value;
    text_->setText(value_.describe());
}

WPickerDialog* WQualifiedNumberWindow::makeDialog(WWindow* parent) {
    return new WRangeDialog(parent, String("Qualified Number"), String("Condition"),
                            {String("Less than"), String("More than"), String("Equal to")}, value_.mode, value_.low,
                            value_.high);
}

// The cast relies on makeDialog of the same class having built the dialog; the two must be changed
// together. The same holds for the other takeValue methods.
void WQualifiedNumberWindow::takeValue(WPickerDialog* dialog) {
    auto* d = static_cast<WRangeDialog*>(dialog);
    QualifiedNumber v;
    v.mode = d->mode;
    v.low = d->low;
    v.high = d->high;
    setValue(v);
}

// The event lives on the stack, so a receiver has to copy what it needs and not keep the pointer.
void WQualifiedNumberWindow::postChange() {
    NumberChangedEvent e(this, value_);
    changeCallback.post(&e);
}

WSetModifierWindow::WSetModifierWindow(WWindow* parent, const Point& at, const StreamModifier& value,
                                       const Callback& onChange)
    : WPickerWindow(parent, at, onChange, "change", true) {
    setValue(value);
}

// describe() belongs to Modifier, while the window holds only the StreamModifier base. The base
// part is copied into a temporary Modifier just to get the text.
void WSetModifierWindow::setValue(const StreamModifier& value) {
    value_ = value;
    Modifier m;
    static_cast<StreamModifier&>(m) = value;
    text_->setText(m.describe());
}

// The bounds are stored unsigned but edited as signed numbers: a stored 65535 is shown as -1, and
// takeValue turns -1 back into 65535.
WPickerDialog* WSetModifierWindow::makeDialog(WWindow* parent) {
    return new WRangeDialog(parent, String("Set Modifier"), String("Operation"),
                            {String("Set"), String("Add"), String("Subtract")}, value_.mode, int16_t(value_.low),
                            int16_t(value_.high));
}

void WSetModifierWindow::takeValue(WPickerDialog* dialog) {
    auto* d = static_cast<WRangeDialog*>(dialog);
    // Signed in the dialog, the same two bytes in the stream.
    setValue(StreamModifier{d->mode, uint16_t(d->low), uint16_t(d->high)});
}

void WSetModifierWindow::postChange() {
    ModifierChangedEvent e(this, value_);
    changeCallback.post(&e);
}

// Unlike WRangeDialog it always shows both bounds and has no mode. The edits go straight into the
// dialog's copy, so the base onOk is enough.
WRandomDialog::WRandomDialog(WWindow* parent, const StreamRandomRange& value)
    : WPickerDialog(parent, Rect{100, 100, 400, 250}, String("Random Number")), value(value) {
    new WText(this, Rect{10, 30, 120, 50}, String("Min:"), 0);
    lowBox_ = new WIntBox(this, Rect{10, 50, 120, 70}, int16_t(value.low), makeCallback(this, &WRandomDialog::onLow));
    new WText(this, Rect{10, 80, 120, 100}, String("Max:"), 0);
    highBox_ =
        new WIntBox(this, Rect{10, 100, 120, 120}, int16_t(value.high), makeCallback(this, &WRandomDialog::onHigh));
}

// The number is narrowed to a signed 16-bit value first and then stored as the same bits unsigned,
// so -1 is kept as 65535.
void WRandomDialog::onLow(Event* event) {
    value.low = uint16_t(int16_t(static_cast<TextChangedEvent*>(event)->intValue));
}
void WRandomDialog::onHigh(Event* event) {
    value.high = uint16_t(int16_t(static_cast<TextChangedEvent*>(event)->intValue));
}

WRandomWindow::WRandomWindow(WWindow* parent, const Point& at, const StreamRandomRange& value,
                             const Callback& onChange)
    : WPickerWindow(parent, at, onChange, "change", true) {
    setValue(value);
}

// Reads the stored bits as signed, to match the dialog: low 65535 and high 5 give "Num -1 >= =<
// 5".
String WRandomWindow::describe(const StreamRandomRange& value) {
    String s;
    s.format("Num %d >= =< %d", int(int16_t(value.low)), int(int16_t(value.high)));
    return s;
}

void WRandomWindow::setValue(const StreamRandomRange& value) {
    value_ = value;
    text_->setText(describe(value_));
}

WPickerDialog* WRandomWindow::makeDialog(WWindow* parent) { return new WRandomDialog(parent, value_); }

void WRandomWindow::takeValue(WPickerDialog* dialog) { setValue(static_cast<WRandomDialog*>(dialog)->value); }

void WRandomWindow::postChange() {
    RandomChangedEvent e(this, value_);
    changeCallback.post(&e);
}

// ---------------------------------------------------------------- players

const Rect WPlayerSelectDialog::bracket[4] = {
    {175, 70, 180, 70}, {180, 70, 180, 160}, {175, 160, 180, 160}, {180, 115, 185, 115}};

namespace {

// Zero stands for both no world and a world without players; the dialog treats the two alike.
int32_t worldPlayerCount() { return theWorld ? int32_t(theWorld->players.size()) : 0; }

// Gives an empty name when there is no world or when the world has no player at the index.
String playerNameAt(int32_t index) {
    Player* p = theWorld ? theWorld->player(index) : nullptr;
    return p ? String(p->name) : String();
}

}  // namespace

WPlayerSelectDialog::WPlayerSelectDialog(WWindow* parent, const StreamPlayer& value)
    : WPickerDialog(parent, pickerDialogRect, String("Player")), value(value) {
    const int32_t w = width(), h = height();
    auto* group = new WGroupBox(this, Rect{10, 30, 160, h - 10});
    // The order is the stored mode: "All Players" is 0 and "Neutral to player" is 4.
    const char* const names[5] = {"All Players", "Player", "Allies of player", "Enemies of player",
                                  "Neutral to player"};
    for (int32_t i = 0; i < 5; ++i)
        modes_.push_back(new WCheckBox(group, Rect{0, 30 * i, 150, 30 * i + 20},
                                       makeCallback(this, &WPlayerSelectDialog::onMode), String(names[i]), false));
    if (value.mode < modes_.size()) group->select(modes_[value.mode]);
    // The stored index may not fit the loaded world, so it is pulled into range: with 3 players, 7
    // becomes 2. This changes the dialog's copy, so pressing Ok at once already returns the
    // corrected index. The parameter hides the member of the same name, hence this->value.
    const int32_t count = worldPlayerCount();
    if (count <= 0) this->value.player = 0;
    else if (this->value.player >= count) this->value.player = uint8_t(count - 1);
    index_ = new WIntBox(this, Rect{w - 105, 105, w - 45, 125}, this->value.player,
                         makeCallback(this, &WPlayerSelectDialog::onIndex));
    name_ = new WText(this, Rect{w - 105, 130, w - 10, 150}, playerNameAt(this->value.player), 0);
    // With no players there is nothing to choose from, so the index stays 0 and only the mode can
    // be edited.
    if (count <= 0) {
        index_->hide();
        name_->hide();
    }
}

void WPlayerSelectDialog::draw(DrawContext& dc) {
    WPickerDialog::draw(dc);
    // Each Rect holds the two end points of a line, not an area: {180, 70, 180, 160} is the
    // upright from (180, 70) to (180, 160). The lines join the mode group, which ends at x = 160,
    // to the index box, which starts at 195 in a 300 wide dialog. They are drawn after the base so
    // that its drawing does not cover them.
    for (const Rect& l : bracket) dc.line(Point{l.left, l.top}, Point{l.right, l.bottom}, Color::black, nullptr);
}

void WPlayerSelectDialog::onMode(Event* event) {
    auto* e = static_cast<CheckBoxChangeEvent*>(event);
    for (size_t i = 0; i < modes_.size(); ++i)
        if (modes_[i] == e->window && e->checked) value.mode = uint8_t(i);
}

void WPlayerSelectDialog::onIndex(Event* event) {
    const int32_t count = worldPlayerCount();
    // Must stay ahead of the clamp: with no players the upper limit would be -1, below the lower
    // one, which std::clamp does not allow.
    if (count <= 0) return;
    const int32_t index = std::clamp(static_cast<TextChangedEvent*>(event)->intValue, 0, count - 1);
    // Writes the clamped index back, so the box shows what is really stored: with 3 players, 9
    // turns into 2 and -4 into 0.
    index_->setValue(index);
    value.player = uint8_t(index);
    name_->setText(playerNameAt(index));
}

WPlayerSelectWindow::WPlayerSelectWindow(WWindow* parent, const Point& at, const StreamPlayer& value,
                                         const Callback& onChange)
    : WPickerWindow(parent, at, onChange, "change", true) {
    setValue(value);
}

// Copies the value into a temporary PlayerSet, the derived type that has describe().
void WPlayerSelectWindow::setValue(const StreamPlayer& value) {
    value_ = value;
    PlayerSet set;
    static_cast<StreamPlayer&>(set) = value;
    text_->setText(set.describe());
}

WPickerDialog* WPlayerSelectWindow::makeDialog(WWindow* parent) { return new WPlayerSelectDialog(parent, value_); }

void WPlayerSelectWindow::takeValue(WPickerDialog* dialog) {
    setValue(static_cast<WPlayerSelectDialog*>(dialog)->value);
}

void WPlayerSelectWindow::postChange() {
    PlayerChangedEvent e(this, value_);
    changeCallback.post(&e);
}

// ---------------------------------------------------------------- names

WNameListDialog::WNameListDialog(WWindow* parent, const String& title, const std::vector<String>& names,
                                 const String& value)
    : WPickerDialog(parent, pickerDialogRect, title), value(value) {
    const int32_t w = width(), h = height();
    list_ = new WListBox(this, Rect{10, 30, w - 120, h - 10});
    std::vector<WListItem*> rows;
    // Row 0 is the fallback when the value is not among the names. If a name occurs twice, the
    // last match wins.
    int32_t chosen = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        rows.push_back(new WStdItem(Size{w - 130 - 16, 20}, nullptr, names[i],
                                    makeCallback(this, &WNameListDialog::onSelect),
                                    makeCallback(this, &WNameListDialog::onActivate)));
        if (names[i] == value) chosen = int32_t(i);
    }
    list_->setItems(rows);
    // The value is brought in line with the selected row, so an unknown value is replaced by the
    // first name even if the user only presses Ok. With no names the value passed in is kept.
    if (!names.empty()) {
        list_->selectIndex(chosen, true);
        this->value = names[size_t(chosen)];
    }
}

void WNameListDialog::onSelect(Event*) {
    // With no row selected the cast gives null and the value stays as it is.
    if (auto* item = dynamic_cast<WStdItem*>(list_->selectedItem())) value = item->text();
}

// Takes the activated row before closing, so the value is right when finishDialog reads it.
void WNameListDialog::onActivate(Event* event) {
    onSelect(event);
    WPickerDialog::onOk(event);
}

namespace {

// Empty without a world; the unit dialog then has no rows and returns the value it was given.
std::vector<String> worldTagNames() {
    std::vector<String> out;
    if (theWorld) theWorld->collectTagNames(out);
    return out;
}

// "Anywhere" always comes first, so the list is never empty, and a location that matches no zone
// falls back to it.
std::vector<String> locationNames() {
    std::vector<String> out{String("Anywhere")};
    if (theWorld)
        for (const Zone& z : theWorld->zones) out.push_back(z.name);
    return out;
}

}  // namespace

WUnitSelectDialog::WUnitSelectDialog(WWindow* parent, const String& value)
    : WNameListDialog(parent, String("Units"), worldTagNames(), value) {}

WLocationDialog::WLocationDialog(WWindow* parent, const String& value)
    : WNameListDialog(parent, String("Choose Location"), locationNames(), value) {}

WUnitSelectWindow::WUnitSelectWindow(WWindow* parent, const Point& at, const String& value, const Callback& onChange)
    : WPickerWindow(parent, at, onChange, "list...", false), value_(value) {
    // The value was set in the initialiser list, because setValue needs this box to exist.
    edit_ = new WEditBox(this, Rect{5, 3, windowWidth - 5, 18}, value, makeCallback(this, &WUnitSelectWindow::onEdit));
}

void WUnitSelectWindow::setValue(const String& value) {
    value_ = value;
    edit_->setText(value);
}

// Typed text is taken as it is, so a tag the world does not have can be entered. Opening the list
// with such a tag selects the first listed one instead, and Ok then takes that.
void WUnitSelectWindow::onEdit(Event* event) {
    value_ = static_cast<TextChangedEvent*>(event)->text;
    postChange();
}

WPickerDialog* WUnitSelectWindow::makeDialog(WWindow* parent) { return new WUnitSelectDialog(parent, value_); }

void WUnitSelectWindow::takeValue(WPickerDialog* dialog) { setValue(static_cast<WNameListDialog*>(dialog)->value); }

// Has to remain a TextChangedEvent: WQuantityTypeDialog::onUnit casts to that type without a check
// and reads its text.
void WUnitSelectWindow::postChange() {
    TextChangedEvent e(this, value_, 0, 0.0f, 0);
    changeCallback.post(&e);
}

WLocationWindow::WLocationWindow(WWindow* parent, const Point& at, const String& value, const Callback& onChange)
    : WPickerWindow(parent, at, onChange, "change", true) {
    setValue(value);
}

void WLocationWindow::setValue(const String& value) {
    value_ = value;
    text_->setText(value);
}

WPickerDialog* WLocationWindow::makeDialog(WWindow* parent) { return new WLocationDialog(parent, value_); }

void WLocationWindow::takeValue(WPickerDialog* dialog) { setValue(static_cast<WNameListDialog*>(dialog)->value); }

void WLocationWindow::postChange() {
    TextChangedEvent e(this, value_, 0, 0.0f, 0);
    changeCallback.post(&e);
}

// ---------------------------------------------------------------- quantity types

namespace {

// Taking the array by reference lets N be deduced, so the name tables need no separate length.
template <size_t N>
std::vector<String> nameList(const char* const (&names)[N]) {
    std::vector<String> out;
    for (const char* n : names) out.push_back(String(n));
    return out;
}

// The types whose quantity a pull-down list names, in the lists' order.
const char* const listedQuantityTypes[7] = {"Attribute", "Trait", "OptionalTrait", "Stat",
                                            "DerivedStat", "Skill", "Perk"};

bool isItemTagType(const String& type) { return type == "ItemsTagged" || type == "ItemsTaggedEquipped"; }

}  // namespace

// These texts are the row labels and also the stored type, compared letter by letter with
// value.first. Changing a spelling would stop values stored with the old one from matching, and
// they would fall back to row 0.
const std::vector<String>& WQuantityTypeDialog::typeNames() {
    static const std::vector<String> names = nameList(
        {"Kills", "Deaths", "Alive", "Selected", "Attribute", "Trait", "OptionalTrait", "Stat", "DerivedStat",
         "Skill", "Perk", "ItemsTagged", "ItemsTaggedEquipped", "Standing", "Crouching", "Prone", "Sneaking",
         "Running", "Moving", "Unconcious"});
    return names;
}

// One list for each entry of listedQuantityTypes, in the same order: the first belongs to
// "Attribute", the last to "Perk". controlOf pairs the two by index, so an entry has to be added
// to both at the same place.
const std::vector<std::vector<String>>& WQuantityTypeDialog::quantityNames() {
    static const std::vector<std::vector<String>> lists = {
        nameList(ActorStatus::names), nameList(Traits::names), nameList(OTraits::names), nameList(Stats::names),
        nameList(Derived::names),     nameList(Skills::names), nameList(Perks::names)};
    return lists;
}

WQuantityTypeDialog::WQuantityTypeDialog(WWindow* parent, const StreamPair& value)
    : WPickerDialog(parent, Rect{100, 100, 500, 600}, String("Quantity Type")), value(value) {
    const int32_t w = width(), h = height();
    types_ = new WListBox(this, Rect{10, 30, w - 220, h - 10});
    // The pull-down lists and the unit window all sit at this one place; onType shows at most one
    // of them.
    const Rect control{w - 210, 100, w - 10, 120};
    for (const std::vector<String>& names : quantityNames()) {
        auto* list = new WPullDownList(this, control, makeCallback(this, &WQuantityTypeDialog::onQuantity));
        list->setChoices(names);
        // A list without the quantity shows its first name, silently.
        const auto at = std::find(names.begin(), names.end(), value.second);
        list->setSelection(at == names.end() ? 0 : int32_t(at - names.begin()));
        list->hide();
        lists_.push_back(list);
    }
    // The stored quantity is a tag only for the two item tag types; for others the box starts
    // empty.
    unit_ = new WUnitSelectWindow(this, Point{control.left, control.top},
                                  isItemTagType(value.first) ? value.second : String(),
                                  makeCallback(this, &WQuantityTypeDialog::onUnit));
    unit_->hide();
    std::vector<WListItem*> rows;
    int32_t chosen = 0;
    const std::vector<String>& types = typeNames();
    for (size_t i = 0; i < types.size(); ++i) {
        rows.push_back(new WStdItem(Size{types_->width() - 16, 20}, nullptr, types[i],
                                    makeCallback(this, &WQuantityTypeDialog::onType),
                                    makeCallback(this, &WQuantityTypeDialog::onTypeActivate)));
        // A type that is not in the list leaves row 0, "Kills", chosen.
        if (types[i] == value.first) chosen = int32_t(i);
    }
    types_->setItems(rows);
    // Selected only now because onType hides and reads the controls made above.
    types_->selectIndex(chosen, true);
    // Brings up the control of the starting row; the event is not read, so null will do. For
    // "Skill" that is row 9 of the types and lists_[5].
    onType(nullptr);
}

// Null means the type takes no quantity, as with "Kills" or "Running". lists_ must not grow longer
// than listedQuantityTypes, which is read with the same index.
WWindow* WQuantityTypeDialog::controlOf(const String& type) const {
    if (isItemTagType(type)) return unit_;
    for (size_t i = 0; i < lists_.size(); ++i)
        if (type == listedQuantityTypes[i]) return lists_[i];
    return nullptr;
}

void WQuantityTypeDialog::onType(Event*) {
    auto* item = dynamic_cast<WStdItem*>(types_->selectedItem());
    if (!item) return;
    for (WPullDownList* l : lists_) l->hide();
    unit_->hide();
    value.first = item->text();
    WWindow* control = controlOf(value.first);
    // A type without a control leaves value.second as it was.
    if (!control) return;
    control->show();
    // The quantity is taken from the newly shown control at once. Otherwise going from "Skill" to
    // "Perk" would keep a skill's name until the user touched the list.
    if (control == unit_)
        value.second = unit_->value();
    else
        value.second = static_cast<WPullDownList*>(control)->selectedText();
}

void WQuantityTypeDialog::onTypeActivate(Event* event) {
    onType(event);
    WPickerDialog::onOk(event);
}

// All the pull-down lists share this handler; the event's window tells which one changed.
void WQuantityTypeDialog::onQuantity(Event* event) {
    if (auto* list = dynamic_cast<WPullDownList*>(static_cast<WindowEvent*>(event)->window))
        value.second = list->selectedText();
}

void WQuantityTypeDialog::onUnit(Event* event) { value.second = static_cast<TextChangedEvent*>(event)->text; }

WQuantityTypeWindow::WQuantityTypeWindow(WWindow* parent, const Point& at, const StreamPair& value,
                                         const Callback& onChange)
    : WPickerWindow(parent, at, onChange, "change", true) {
    setValue(value);
}

// A temporary QuantityType is filled from the pair, type first and quantity second, only to get
// its description.
void WQuantityTypeWindow::setValue(const StreamPair& value) {
    value_ = value;
    QuantityType q;
    q.type = value.first;
    q.quantity = value.second;
    text_->setText(q.describe());
}

WPickerDialog* WQuantityTypeWindow::makeDialog(WWindow* parent) { return new WQuantityTypeDialog(parent, value_); }

void WQuantityTypeWindow::takeValue(WPickerDialog* dialog) {
    setValue(static_cast<WQuantityTypeDialog*>(dialog)->value);
}

void WQuantityTypeWindow::postChange() {
    TypeChangedEvent e(this, value_);
    changeCallback.post(&e);
}
