#pragma once
// The field windows of the script's parameter kinds and their picker
// dialogs. A field window (180 by 40) shows its value's text and a
// "change" button that runs the kind's dialog modally on a copy of the
// value; only Ok (close code 0x4) hands the copy back, and then the window
// posts its kind's change event. The setters show a value without posting.
#include <cstdint>
#include <vector>

#include "model/entity/estream.h"
#include "morvane/gui/wdialog.h"
#include "morvane/gui/wedit_box.h"
#include "morvane/gui/wwindow.h"
#include "model/script/trigger_types.h"

class WButton;
class WCheckBox;
class WGroupBox;
class WIntBox;
class WListBox;
class WPullDownList;
class WText;

// ---------------------------------------------------------------- events

class PlayerChangedEvent : public WindowEvent {
public:
    PlayerChangedEvent(WWindow* source, const StreamPlayer& value) : WindowEvent(source), value(value) {}
    int32_t typeId() const override;
    Event* clone() const override { return new PlayerChangedEvent(*this); }
    StreamPlayer value;
};

class NumberChangedEvent : public WindowEvent {
public:
    NumberChangedEvent(WWindow* source, const QualifiedNumber& value) : WindowEvent(source), value(value) {}
    int32_t typeId() const override;
    Event* clone() const override { return new NumberChangedEvent(*this); }
    QualifiedNumber value;
};

class RandomChangedEvent : public WindowEvent {
public:
    RandomChangedEvent(WWindow* source, const StreamRandomRange& value) : WindowEvent(source), value(value) {}
    int32_t typeId() const override;
    Event* clone() const override { return new RandomChangedEvent(*this); }
    StreamRandomRange value;
};

class ModifierChangedEvent : public WindowEvent {
public:
    ModifierChangedEvent(WWindow* source, const StreamModifier& value) : WindowEvent(source), value(value) {}
    int32_t typeId() const override;
    Event* clone() const override { return new ModifierChangedEvent(*this); }
    StreamModifier value;
};

class TypeChangedEvent : public WindowEvent {
public:
    TypeChangedEvent(WWindow* source, const StreamPair& value) : WindowEvent(source), value(value) {}
    int32_t typeId() const override;
    Event* clone() const override { return new TypeChangedEvent(*this); }
    StreamPair value;  // the type name, the quantity name
};

// ---------------------------------------------------------------- shared pattern

class WPickerDialog : public WDialog {
public:
    // (100, 100)-(400, 300) unless a kind says otherwise; "Ok" closes with
    // 0x4 through onOk, "Cancel" with 0x10.
    WPickerDialog(WWindow* parent, const Rect& rect, const String& title);
    virtual void onOk(Event* event);
    void onCancel(Event* event);

    WButton* okButton() const { return ok_; }
    WButton* cancelButton() const { return cancel_; }

private:
    WButton* ok_ = nullptr;
    WButton* cancel_ = nullptr;
};

class WPickerWindow : public WWindow {
public:
    static constexpr int32_t windowWidth = 180, windowHeight = 40;

    // The value's text at (5, 3)-(w - 5, 18), right-aligned (none when the
    // kind edits its text in place), and the button at (10, 20)-(80, 35).
    WPickerWindow(WWindow* parent, const Point& at, const Callback& onChange, const char* button, bool withText);

    // The panel face over the whole window.
    void draw(DrawContext& dc) override;
    // The button's target: the dialog on the window manager, modally.
    void onButton(Event* event);
    // Ends a dialog run: with 0x4 takes the dialog's value, shows it and
    // posts; any other code changes nothing.
    void finishDialog(WPickerDialog* dialog, int32_t code);

    // The kind's dialog over the parent, on a copy of the value.
    virtual WPickerDialog* makeDialog(WWindow* parent) = 0;

    WText* text() const { return text_; }
    WButton* button() const { return button_; }

    Callback changeCallback;

protected:
    virtual void takeValue(WPickerDialog* dialog) = 0;
    virtual void postChange() = 0;
    WText* text_ = nullptr;
    WButton* button_ = nullptr;
};

// ---------------------------------------------------------------- numbers

// The qualified number's and the modifier's dialog: a mode among three
// choices and a minimum and maximum, with "Random" showing the minimum.
class WRangeDialog : public WPickerDialog {
public:
    WRangeDialog(WWindow* parent, const String& title, const String& label, const std::vector<String>& choices,
                 uint8_t mode, int16_t low, int16_t high);
    // Without "Random" the minimum becomes the maximum.
    void onOk(Event* event) override;
    void onMode(Event* event);
    void onLow(Event* event);
    void onHigh(Event* event);
    void onRandom(Event* event);

    uint8_t mode = 0;
    int16_t low = 0;
    int16_t high = 0;

    WCheckBox* randomBox() const { return random_; }
    WIntBox* lowBox() const { return lowBox_; }
    WIntBox* highBox() const { return highBox_; }
    WText* lowLabel() const { return lowLabel_; }
    WText* highLabel() const { return highLabel_; }
    const std::vector<WCheckBox*>& modeBoxes() const { return modes_; }

private:
    void showRandom(bool shown);
    std::vector<WCheckBox*> modes_;
    WCheckBox* random_ = nullptr;
    WIntBox* lowBox_ = nullptr;
    WIntBox* highBox_ = nullptr;
    WText* lowLabel_ = nullptr;
    WText* highLabel_ = nullptr;
};

class WQualifiedNumberWindow : public WPickerWindow {
public:
    WQualifiedNumberWindow(WWindow* parent, const Point& at, const QualifiedNumber& value, const Callback& onChange);
    WPickerDialog* makeDialog(WWindow* parent) override;
    void setValue(const QualifiedNumber& value);
    const QualifiedNumber& value() const { return value_; }

protected:
    void takeValue(WPickerDialog* dialog) override;
    void postChange() override;

private:
    QualifiedNumber value_;
};

class WSetModifierWindow : public WPickerWindow {
public:
    WSetModifierWindow(WWindow* parent, const Point& at, const StreamModifier& value, const Callback& onChange);
    WPickerDialog* makeDialog(WWindow* parent) override;
    void setValue(const StreamModifier& value);
    const StreamModifier& value() const { return value_; }

protected:
    void takeValue(WPickerDialog* dialog) override;
    void postChange() override;

private:
    StreamModifier value_;
};

// "Random Number", (100, 100)-(400, 250): a minimum and a maximum box.
class WRandomDialog : public WPickerDialog {
public:
    WRandomDialog(WWindow* parent, const StreamRandomRange& value);
    void onLow(Event* event);
    void onHigh(Event* event);
    StreamRandomRange value;
    WIntBox* lowBox() const { return lowBox_; }
    WIntBox* highBox() const { return highBox_; }

private:
    WIntBox* lowBox_ = nullptr;
    WIntBox* highBox_ = nullptr;
};

class WRandomWindow : public WPickerWindow {
public:
    WRandomWindow(WWindow* parent, const Point& at, const StreamRandomRange& value, const Callback& onChange);
    WPickerDialog* makeDialog(WWindow* parent) override;
    void setValue(const StreamRandomRange& value);
    const StreamRandomRange& value() const { return value_; }
    // "Num %d >= =< %d", the bounds read as signed.
    static String describe(const StreamRandomRange& value);

protected:
    void takeValue(WPickerDialog* dialog) override;
    void postChange() override;

private:
    StreamRandomRange value_;
};

// ---------------------------------------------------------------- players

// "Player": the five modes, the player's index, clamped to the World's
// players as it is typed, and its name. Without players the index stays 0
// and the box and the name are hidden; the modes are still offered.
class WPlayerSelectDialog : public WPickerDialog {
public:
    WPlayerSelectDialog(WWindow* parent, const StreamPlayer& value);
    // The body, then the black bracket tying the four player modes to the
    // number box.
    void draw(DrawContext& dc) override;
    void onMode(Event* event);
    void onIndex(Event* event);

    StreamPlayer value;
    WIntBox* indexBox() const { return index_; }
    WText* nameText() const { return name_; }
    const std::vector<WCheckBox*>& modeBoxes() const { return modes_; }
    // The bracket's four lines, in dialog coordinates.
    static const Rect bracket[4];

private:
    std::vector<WCheckBox*> modes_;
    WIntBox* index_ = nullptr;
    WText* name_ = nullptr;
};

class WPlayerSelectWindow : public WPickerWindow {
public:
    WPlayerSelectWindow(WWindow* parent, const Point& at, const StreamPlayer& value, const Callback& onChange);
    WPickerDialog* makeDialog(WWindow* parent) override;
    void setValue(const StreamPlayer& value);
    const StreamPlayer& value() const { return value_; }

protected:
    void takeValue(WPickerDialog* dialog) override;
    void postChange() override;

private:
    StreamPlayer value_;
};

// ---------------------------------------------------------------- names

// A picking list: rows of names; selecting one takes it, a double click is
// Ok. Opens on the last row equal to the value, else row 0 (which sets
// the value); with no rows the value stays.
class WNameListDialog : public WPickerDialog {
public:
    WNameListDialog(WWindow* parent, const String& title, const std::vector<String>& names, const String& value);
    void onSelect(Event* event);
    void onActivate(Event* event);
    String value;
    WListBox* list() const { return list_; }

private:
    WListBox* list_ = nullptr;
};

// "Units": the distinct Tag Names of the World's entities.
class WUnitSelectDialog : public WNameListDialog {
public:
    WUnitSelectDialog(WWindow* parent, const String& value);
};

// "Choose Location": "Anywhere", then the World's zones in order.
class WLocationDialog : public WNameListDialog {
public:
    WLocationDialog(WWindow* parent, const String& value);
};

// The unit's Tag Name in an edit box (every edit posts) and "list...".
class WUnitSelectWindow : public WPickerWindow {
public:
    WUnitSelectWindow(WWindow* parent, const Point& at, const String& value, const Callback& onChange);
    WPickerDialog* makeDialog(WWindow* parent) override;
    void setValue(const String& value);
    const String& value() const { return value_; }
    void onEdit(Event* event);
    WEditBox* editBox() const { return edit_; }

protected:
    void takeValue(WPickerDialog* dialog) override;
    void postChange() override;

private:
    String value_;
    WEditBox* edit_ = nullptr;
};

// ---------------------------------------------------------------- quantity types

// "Quantity Type", (100, 100)-(500, 600): the 20 types, and for the types
// that measure a named value the control that names it: seven pull-down
// lists of the attribute tables' names, and a unit window for the two
// item-tag types. Types without a control keep the quantity name.
class WQuantityTypeDialog : public WPickerDialog {
public:
    static const std::vector<String>& typeNames();
    // The names each list holds, in the types' order: "Attribute", "Trait",
    // "OptionalTrait", "Stat", "DerivedStat", "Skill", "Perk".
    static const std::vector<std::vector<String>>& quantityNames();

    WQuantityTypeDialog(WWindow* parent, const StreamPair& value);
    void onType(Event* event);
    void onTypeActivate(Event* event);
    void onQuantity(Event* event);
    void onUnit(Event* event);

    StreamPair value;
    WListBox* typeList() const { return types_; }
    const std::vector<WPullDownList*>& lists() const { return lists_; }
    WUnitSelectWindow* unitWindow() const { return unit_; }
    // The control a type shows, or null.
    WWindow* controlOf(const String& type) const;

private:
    WListBox* types_ = nullptr;
    std::vector<WPullDownList*> lists_;
    WUnitSelectWindow* unit_ = nullptr;
};

class WQuantityTypeWindow : public WPickerWindow {
public:
    WQuantityTypeWindow(WWindow* parent, const Point& at, const StreamPair& value, const Callback& onChange);
    WPickerDialog* makeDialog(WWindow* parent) override;
    void setValue(const StreamPair& value);
    const StreamPair& value() const { return value_; }

protected:
    void takeValue(WPickerDialog* dialog) override;
    void postChange() override;

private:
    StreamPair value_;
};

class WLocationWindow : public WPickerWindow {
public:
    WLocationWindow(WWindow* parent, const Point& at, const String& value, const Callback& onChange);
    WPickerDialog* makeDialog(WWindow* parent) override;
    void setValue(const String& value);
    const String& value() const { return value_; }

protected:
    void takeValue(WPickerDialog* dialog) override;
    void postChange() override;

private:
    String value_;
};
