#pragma once
// The game's own widget set, drawn over the framework's widgets: picture
// buttons whose face follows their label, check boxes that also take a
// click on their label, console-green edit boxes, picture tab rows, the
// text family, digit counters that roll to a new value and progress bars.
// Each class changes only its look, fonts, colours, hit area and a few
// input hooks; pressing, capture, sounds, callbacks, focus and editing stay
// the framework widget's.
//
// Beside them: the game's message box and its four entry points, the game
// cursor set read from "gui/cursors.cfg", the checked formatter for printf
// formats that come from the text tables, and the developer's entity list
// (its source reads the World and sits in the library of play's windows).
#include <cstdint>
#include <vector>

#include "morvane/core/refcount.h"
#include "morvane/gui/wbackground.h"
#include "morvane/gui/wbutton.h"
#include "morvane/gui/wcheck_box.h"
#include "morvane/gui/wdialog.h"
#include "morvane/gui/wedit_box.h"
#include "morvane/gui/wlist_box.h"
#include "morvane/gui/status.h"
#include "morvane/gui/wtext.h"
#include "morvane/time/time_manager.h"

class Cursor;
class Exception;
class ImageZAR;
class WPicture;
class WTextList;
class WZEMLiteText;

// ---------------------------------------------------------------- buttons

class WZEMButton : public WImageButton {
public:
    static constexpr int32_t big = 0;
    static constexpr int32_t medium = 1;
    static constexpr int32_t small = 2;

    // The face is "gui/btn/<size>/<n>" with n the label's hash modulo 11,
    // taken non-negative; the button takes its size. Without a face the
    // button stays zero-sized at the position.
    WZEMButton(WWindow* parent, const Point& position, const Callback& onPress, const String& label,
               int32_t sizeKind);
    ~WZEMButton() override;

    // The face, then the down overlay while pressed, else the up overlay.
    void draw(DrawContext& dc) override;

    // The face index of a label: 0 to 10 for every label.
    static int32_t faceIndex(const String& label);

    WText* label() const { return label_; }
    ImageZAR* downOverlay() const { return downOverlay_.get(); }
    ImageZAR* upOverlay() const { return upOverlay_.get(); }

private:
    RefPtr<ImageZAR> downOverlay_;
    RefPtr<ImageZAR> upOverlay_;
    WText* label_ = nullptr;
};

// A picture check box with a lite label at its right; a press on the label
// toggles the box too.
class WZEMCheckBox : public WImageCheckBox {
public:
    WZEMCheckBox(WWindow* parent, const Point& position, const Callback& onChange, const String& label,
                 bool checked);
    ~WZEMCheckBox() override;

    bool isTransparent() override { return true; }
    // The whole widened rectangle while visible.
    bool hitTest(const Point& p) override;

    // Targets of the enter and leave callbacks: the label bright, then white.
    void onHoverEnter(Event* event);
    void onHoverLeave(Event* event);

    WZEMLiteText* labelText() const { return labelText_; }

private:
    WZEMLiteText* labelText_ = nullptr;
};

// An edit box without a frame: console-green text, a green selection and a
// green caret.
class WZEMEditBox : public WEditBox {
public:
    WZEMEditBox(WWindow* parent, const Rect& rect, const String& text, const Callback& onChange);
    ~WZEMEditBox() override;

    void draw(DrawContext& dc) override;
    bool isTransparent() override { return true; }
};

// A tab row: the group draws the picture of its checked tab; the tabs are
// invisible hot areas over it.
class WTabGroup : public WGroupBox {
public:
    WTabGroup(WWindow* parent, const Rect& rect);
    ~WTabGroup() override;

    void draw(DrawContext& dc) override;
    bool isTransparent() override { return true; }
    // Checks the tab and redraws the whole group.
    void select(WCheckBox* box) override;
};

class WTab : public WCheckBox {
public:
    WTab(WTabGroup* parent, const Rect& rect, const Callback& onChange, const String& imageName, bool checked);
    ~WTab() override;

    void draw(DrawContext&) override {}
    bool isTransparent() override { return true; }

    ImageZAR* image() const { return image_.get(); }

private:
    RefPtr<ImageZAR> image_;
};

// ---------------------------------------------------------------- texts

// Justification: 0 left, 1 right, 2 centred, 3 to 5 word-wrapped.
class WZEMText : public WText {
public:
    WZEMText(WWindow* parent, const Rect& rect, const String& text, int32_t justification);
    ~WZEMText() override;

protected:
    // Font and colour of a variant, by the style's fields.
    WZEMText(WWindow* parent, const Rect& rect, const String& text, int32_t justification, Font* Style::*font,
             Vec3 Style::*color);
};

class WZEMLiteText : public WZEMText {
public:
    WZEMLiteText(WWindow* parent, const Rect& rect, const String& text, int32_t justification);
};

class WZEMMediumText : public WZEMText {
public:
    WZEMMediumText(WWindow* parent, const Rect& rect, const String& text, int32_t justification);
};

class WZEMLargeText : public WZEMText {
public:
    WZEMLargeText(WWindow* parent, const Rect& rect, const String& text, int32_t justification);
};

// A selectable line: takes the mouse, fires its select callback on a press
// of any button, and can show a value text from a column of its own.
class WZEMSelectText : public WZEMText {
public:
    WZEMSelectText(WWindow* parent, const Rect& rect, const Callback& onSelect, const String& text,
                   int32_t justification);
    ~WZEMSelectText() override;

    void draw(DrawContext& dc) override;
    bool isTransparent() override { return true; }
    bool hitTest(const Point& p) override;
    bool onMousePress(const Point& p, uint8_t button, uint16_t modifiers) override;

    // Each redraws only on a change.
    void setSelected(bool selected);
    void setSelectedColour(const Vec3& color);
    void setValueColour(const Vec3& color);
    void setValueText(const String& text);
    // Pixels from the line's left edge; no redraw.
    void setValueColumn(int32_t x) { valueX_ = x; }

    bool isSelected() const { return selected_ != 0; }
    const Vec3& selectedColour() const { return selectedColour_; }
    const Vec3& valueColour() const { return valueColour_; }
    const String& valueText() const { return valueText_; }
    int32_t valueColumn() const { return valueX_; }

    Callback onSelect;

protected:
    // Posts the select callback with a WindowEvent of this line.
    void fireSelect();

    int32_t valueX_ = 0;
    uint8_t selected_ = 0;
    Vec3 selectedColour_;
    Vec3 valueColour_;
    String valueText_;
};

class WZEMSelectTextLarge : public WZEMSelectText {
public:
    WZEMSelectTextLarge(WWindow* parent, const Rect& rect, const Callback& onSelect, const String& text,
                        int32_t justification);
};

// Selected while hovered; fires on the release.
class WZEMHiliteText : public WZEMSelectText {
public:
    WZEMHiliteText(WWindow* parent, const Rect& rect, const Callback& onSelect, const String& text,
                   int32_t justification);
    ~WZEMHiliteText() override;

    bool onMousePress(const Point& p, uint8_t button, uint16_t modifiers) override;
    bool onMouseRelease(const Point& p, uint8_t button, uint16_t modifiers) override;
    void onMouseEnter(const Point& p) override;
    void onMouseLeave() override;
};

// A list box whose own pane draws nothing: its items draw over the screen.
class WZEMListBox : public WListBox {
public:
    WZEMListBox(WWindow* parent, const Rect& rect);
    ~WZEMListBox() override;

    void draw(DrawContext&) override {}
    bool isTransparent() override { return true; }
};

// ---------------------------------------------------------------- spinner

// A digit counter from a strip of 14 glyphs (0 to 9, three rolling glyphs,
// the minus). A change rolls the changed digits for 150 ms. A new spinner
// has no value yet: it shows nothing, and its first value always applies.
class WZEMSpinner : public WWindow {
public:
    static constexpr int32_t glyphCount = 14;
    static constexpr int32_t rollMs = 150;

    WZEMSpinner(WWindow* parent, const Point& position, int32_t digits, const String& imageName);
    ~WZEMSpinner() override;

    void draw(DrawContext& dc) override;
    bool isTransparent() override { return true; }

    // Animated change; nothing when the value is unchanged.
    void setValue(int32_t value);
    // Immediate change; nothing when the value is unchanged.
    void setValueNow(int32_t value);
    // A minus sign per digit; the value stays.
    void showDashes();
    void setColour(const Vec3& color);
    // The roll timer's target.
    void onRollEnd(Event* event);

    int32_t value() const { return value_; }
    bool hasValue() const { return hasValue_; }
    const Vec3& colour() const { return colour_; }
    const String& shownText() const { return shown_; }
    const String& targetText() const { return target_; }
    int32_t digitCount() const { return digits_; }
    int32_t glyphWidth() const;
    const PeriodicTimer& rollTimer() const { return rollTimer_; }

    // The counter the rolling glyphs share; tests reset it.
    static uint32_t& rollCounter();
    static void resetRollCounter() { rollCounter() = 0; }

protected:
    String format(int32_t value) const;

    String shown_;
    String target_;
    int32_t value_ = 0;
    RefPtr<ImageZAR> image_;
    Vec3 colour_{1.0f, 1.0f, 1.0f};
    PeriodicTimer rollTimer_;
    int32_t digits_ = 0;
    bool hasValue_ = false;
};

class WZEMSpinnerLarge : public WZEMSpinner {
public:
    WZEMSpinnerLarge(WWindow* parent, const Point& position, int32_t digits);
};

class WZEMSpinnerSmall : public WZEMSpinner {
public:
    WZEMSpinnerSmall(WWindow* parent, const Point& position, int32_t digits);
};

// ---------------------------------------------------------------- bar

class WZEMProgressBar : public WProgressBar {
public:
    WZEMProgressBar(WWindow* parent, const Rect& rect);
    ~WZEMProgressBar() override;

    void draw(DrawContext& dc) override;
};

// ---------------------------------------------------------------- wait window

// The full-screen wait picture with a bar and a line of text, shown while a
// long job runs inside one call. The job reports into it as its Status; a
// report that is due redraws the whole screen through one turn of the
// application, so the screen stays alive while the job is still running.
class WZEMStatus : public Status, public WWindow {
public:
    static constexpr int32_t windowWidth = 800;
    static constexpr int32_t windowHeight = 600;
    // Reports closer together than this draw nothing new.
    static constexpr int32_t redrawMs = 100;
    static constexpr const char* pictureName = "gui/wait/wait.jpg";

    // Centred on the parent: the picture, the bar at fraction 0 and an
    // empty text over the bar's left end.
    explicit WZEMStatus(WWindow* parent);
    ~WZEMStatus() override;

    // The text of the key in the GUI text table, or the key itself.
    void setText(const String& key) override;
    void setFraction(float fraction) override;
    bool isCancelled() override { return cancelled_ != 0; }

    // Black; the children draw over it.
    void draw(DrawContext& dc) override;

    WPicture* picture() const { return picture_; }
    WZEMProgressBar* bar() const { return bar_; }
    WZEMText* textWindow() const { return text_; }
    int64_t nextRedrawMs() const { return nextRedrawMs_; }

    // Whether a fraction of 1.0 was shown since the last report below it;
    // shared by every wait window. Test fixtures reset it.
    static bool& completed();
    static void resetCompleted() { completed() = false; }

private:
    uint8_t cancelled_ = 0;
    WPicture* picture_ = nullptr;
    WZEMText* text_ = nullptr;
    WZEMProgressBar* bar_ = nullptr;
    int64_t nextRedrawMs_ = 0;
};

// ---------------------------------------------------------------- boxes

// The message box: a background picture, a centred amber text and a row of
// small game buttons. A button closes it with its position in the row,
// counted from 1. It is a box of the keys (WWindow::setKeyButtons): Return
// and keypad Enter press the button that goes on (Yes, Ok), Escape the way
// back (No, Cancel, Close); a box of one button answers both with it, and
// a box of none closes on either with 16.
class WZEMMessageBox : public WWindow {
public:
    static constexpr int32_t boxWidth = 402;
    static constexpr int32_t boxHeight = 174;
    static constexpr int32_t buttonSpacing = 95;
    static constexpr int32_t keyCloseCode = 16;
    static constexpr const char* backgroundName = "gui/back/error";
    // The picture of a box whose buttons take two rows: one row taller.
    static constexpr const char* tallBackgroundName = "gui/back/error_tall";

    // Labels are keys of the GUI text table.
    WZEMMessageBox(WWindow* parent, const Rect& rect, const String& text, const std::vector<String>& labelKeys);
    ~WZEMMessageBox() override;

    void draw(DrawContext&) override {}
    // Every key press is the box's: Enter and Escape answer it, others do
    // nothing.
    bool onKeyPress(uint8_t key, uint8_t character, uint16_t modifiers) override;
    bool answerKey(uint8_t key, uint8_t character, uint16_t modifiers) override;
    // The buttons' target.
    void onButton(Event* event);

    const std::vector<WZEMButton*>& buttons() const { return buttons_; }
    WTextList* textList() const { return textList_; }

private:
    std::vector<WZEMButton*> buttons_;
    WTextList* textList_ = nullptr;
};

// The label keys of the flags, in row order, "genericGui_yes" for 0x1 to
// "genericGui_save" for 0x800.
std::vector<String> messageBoxLabelKeys(int32_t flags);
// Runs a box centred on the parent moved by the offset; the flag of the
// button pressed (by a click or its key), or 0 (the box closed otherwise,
// or no parent).
int32_t showMessageBox(WWindow* parent, const String& text, int32_t flags, const Point& offset);
// The same box without waiting: it closes itself on a button. 0.
int32_t openMessageBox(WWindow* parent, const String& text, int32_t flags);
// Warns with the key, then runs the error text of the key with an ok button
// in the root of the window's tree, centred on the window's size.
void showErrorBox(WWindow* window, const String& errorKey);
// showErrorBox with the exception's message as the key.
void showExceptionBox(WWindow* window, const Exception& e);

// ---------------------------------------------------------------- cursors

// The game's cursors from "gui/cursors.cfg"; a field is null when its entry
// is missing, does not read or its picture does not load.
class GameCursors {
public:
    static constexpr int32_t scrollCount = 8;
    static constexpr const char* fileName = "gui/cursors.cfg";

    // Reads the file, replacing every field. A missing file or key is
    // silent; an entry that is present but gives no cursor is a warning
    // naming its key.
    void create();
    // Releases every cursor.
    void destroy();

    // The fields in file order, for walks over all of them (20 entries).
    std::vector<Cursor*> all() const;
    // The keys in the same order.
    static std::vector<String> keys();

    RefPtr<Cursor> hand;
    RefPtr<Cursor> skill;
    RefPtr<Cursor> use;
    RefPtr<Cursor> attack;
    RefPtr<Cursor> attackFriendly;
    RefPtr<Cursor> move;
    RefPtr<Cursor> run;
    RefPtr<Cursor> moveBad;
    RefPtr<Cursor> cancelUse;
    RefPtr<Cursor> select;
    RefPtr<Cursor> speech;
    RefPtr<Cursor> drag;
    // Clockwise from the upper left.
    RefPtr<Cursor> scroll[scrollCount];

private:
    std::vector<RefPtr<Cursor>*> fields();
};

extern GameCursors gameCursors;

// The process-wide state of this module back to its start (test fixtures):
// the spinners' shared counter, an empty cursor set and the wait windows'
// completed flag.
void resetGameWidgetState();

// ---------------------------------------------------------------- format

// One argument of a checked format: a text or an integer.
struct FormatArg {
    enum Kind : uint8_t { text, integer };
    FormatArg(const String& s) : kind(text), textValue(s) {}
    FormatArg(const char* s) : kind(text), textValue(s ? s : "") {}
    FormatArg(int32_t n) : kind(integer), intValue(n) {}

    Kind kind;
    String textValue;
    int32_t intValue = 0;
};

// Formats a printf format from the text tables: "%s", "%d", "%i" and "%%"
// with flags, width and precision, each conversion taking the next
// argument when its kind matches. Any other conversion, a kind mismatch or
// too few arguments gives the format as written and one warning naming the
// key.
String formatChecked(const String& key, const String& format, const std::vector<FormatArg>& args);
