#pragma once
// Single-line text fields. WEditBox is a field frame with one line of text
// scrolled sideways to keep the caret in view, a blinking caret, a
// selection made with the mouse or shifted keys, word steps, insert and
// overwrite modes, and copy, cut and paste through the system clipboard.
// WIntBox and WFloatBox bind the text to a number: they take only the
// characters of a number, convert the text when it is committed and report
// the value.
//
// Editing is a mode. A left press on an idle box begins it: the box joins
// the keyboard focus path, takes the mouse capture and selects everything.
// Enter, Tab or a press outside commit the text and post a
// TextChangedEvent to the box's callback (one flush later); Escape or a
// right press outside put back the last committed text and post nothing.
// A press outside then goes on to the window under it, so that a click on
// a button right after typing presses the button. Only an editing box acts
// on keys, and it consumes every key press (Control+A selects everything).
// An idle box that is still its
// parent's focus child passes keys on, so the key commands of the windows
// around it work again.
//
// Text is 8-bit. Typed and pasted characters go through the same filter,
// so a field never takes control bytes or characters outside its set.
#include <cstdint>

#include "morvane/gui/wwindow.h"
#include "morvane/time/time_manager.h"

// Of type "text change": what a commit reports.
class TextChangedEvent : public WindowEvent {
public:
    // Why the text was committed.
    static constexpr int32_t byClick = 0;  // a press outside, or any other commit
    static constexpr int32_t byEnter = 1;
    static constexpr int32_t byTab = 2;

    TextChangedEvent(WWindow* source, const String& committed, int32_t intValue, float floatValue, int32_t reason)
        : WindowEvent(source), text(committed), intValue(intValue), floatValue(floatValue), reason(reason) {}
    int32_t typeId() const override;
    Event* clone() const override { return new TextChangedEvent(*this); }

    // The committed text of a WEditBox; empty for the number boxes.
    String text;
    // The value of a WIntBox, else 0.
    int32_t intValue;
    // The value of a WFloatBox, else 0.
    float floatValue;
    int32_t reason;
};

class WEditBox : public WWindow {
public:
    // editFlags bits.
    static constexpr uint8_t dragging = 0x01;  // a left-button selection drag
    static constexpr uint8_t caretShown = 0x02;  // the blink phase
    static constexpr uint8_t tabCommit = 0x04;
    static constexpr uint8_t enterCommit = 0x08;
    static constexpr uint8_t insertMode = 0x10;  // typing inserts (else overwrites)
    // The text area lies this far inside the box on each side.
    static constexpr int32_t marginX = 2;
    static constexpr int32_t marginY = 2;
    static constexpr int32_t blinkMs = 300;
    static constexpr int32_t defaultMaxLength = 256;
    static constexpr int32_t maxMaxLength = 10000;

    // In the style's normal font with its caret cursor; idle, in insert
    // mode, at most 256 characters. Sets the text without an event.
    WEditBox(WWindow* parent, const Rect& rect, const String& text, const Callback& onChange);
    // The blink timer leaves the time manager with the box.
    ~WEditBox() override;

    void draw(DrawContext& dc) override;
    // The text font (not owned); the window's own font field follows the
    // parent whenever the box is re-attached.
    void setFont(Font* font) override;
    // Every mouse event reaching the box is consumed.
    bool onMouseMove(const Point& p, uint16_t modifiers) override;
    bool onMousePress(const Point& p, uint8_t button, uint16_t modifiers) override;
    bool onMouseRelease(const Point& p, uint8_t button, uint16_t modifiers) override;
    bool onMouseDouble(const Point& p, uint8_t button, uint16_t modifiers) override;
    // Not consumed unless editing (and not dragging); then always consumed.
    bool onKeyPress(uint8_t key, uint8_t character, uint16_t modifiers) override;
    // Losing the parent's focus while editing (another window took it)
    // commits like a press outside and ends the edit, so that two boxes
    // never edit at once.
    void onFocusLost() override;

    // Converts the text before it is committed (nothing here).
    virtual void applyText() {}
    // Sets the character to 0 when the box does not take it.
    virtual void filterChar(uint8_t& c);
    // Posts the TextChangedEvent of a commit.
    virtual void notifyChange();

    // The text and the committed text; no event.
    void setText(const String& text);
    const String& getText() const { return text_; }
    const String& savedText() const { return savedText_; }
    // Clamped to 1..10000; longer texts are cut.
    void setMaxLength(int32_t n);
    int32_t maxLength() const { return maxLength_; }
    // The last committed text again.
    void revert();
    // Begins editing: focus path, mouse capture, everything selected with
    // the caret at the end, the caret blinking.
    void selectAll();
    // A box's first field at its opening: selectAll.
    bool beginTyping() override;
    // Enter in a box: a box listening to the field's commits hears of it
    // there, and its button is not pressed as well.
    bool answersKeyItself(uint8_t key) const override;
    // Ends editing, if the box is editing; the caret and selection go to 0.
    void endEdit();
    // Converts the text, makes it the committed text and posts the event.
    void commit();
    // The blink timer's target.
    void onBlink(Event* event);

    // Editing operations; a position of -1 is the caret.
    void insertChar(uint8_t c, int32_t position = -1);
    void deleteChar(int32_t position = -1);
    void deleteRange(int32_t a, int32_t b);
    void deleteSelection();
    // False when the clipboard could not take the selection (or there is
    // none, or the box is masked).
    bool copyToClipboard();
    // Deletes the selection only once it is on the clipboard.
    void cutToClipboard();
    void pasteFromClipboard();

    // The character index under a local x, 0..length.
    int32_t charIndexAt(int32_t x) const;
    // The caret x of an index: the width of the text before it plus scrollX.
    int32_t caretPosition(int32_t index) const;
    // Scroll so that the caret shows, keeping `margin` pixels of text
    // beside it toward the left (right) when the text has to move.
    void scrollToCaretLeft(int32_t margin);
    void scrollToCaretRight(int32_t margin);
    // Word steps: only the space separates words. wordEnd is the start of
    // the next word (or the length), wordStart the start of the word before.
    int32_t wordStart(int32_t p) const;
    int32_t wordEnd(int32_t p) const;

    // On the focus path: the box is editing.
    bool isEditing() const { return (state_ & onFocusPath) != 0; }
    uint8_t editFlags() const { return editFlags_; }
    bool isInsertMode() const { return (editFlags_ & insertMode) != 0; }
    int32_t caret() const { return caret_; }
    int32_t anchor() const { return anchor_; }
    int32_t caretX() const { return caretX_; }
    int32_t scrollX() const { return scrollX_; }
    Font* textFont() const { return textFont_; }
    const PeriodicTimer& blinkTimer() const { return blinkTimer_; }

    // A masked box (a password) draws one '*' per character and keeps the
    // text as typed; nothing of it reaches the clipboard.
    void setMasked(bool on);
    bool isMasked() const { return masked_ != 0; }
    // What the box draws: the text, or its mask.
    String shownText() const;
    // Receives the TextChangedEvents.
    Callback onChange;

protected:
    // The reason of the commit under way.
    int32_t commitReason() const;
    // The caret and anchor kept within the text.
    void clampCaret();
    // Sends a press at the local point (outside the box, whose edit it has
    // just ended) to the window under it.
    void forwardPress(const Point& p, uint8_t button, uint16_t modifiers);
    // Gives the capture back and drops the editing state.
    void leaveEdit();
    int32_t charWidth(char c) const;
    // The width of `count` characters from `from`.
    int32_t textWidth(int32_t from, int32_t count) const;
    int32_t length() const { return int32_t(text_.length()); }

    uint8_t editFlags_ = insertMode;
    String text_;
    String savedText_;
    int32_t maxLength_ = defaultMaxLength;
    PeriodicTimer blinkTimer_;
    int32_t caretX_ = 0;
    // 0 or negative: where character 0 is drawn in the text area.
    int32_t scrollX_ = 0;
    int32_t caret_ = 0;
    int32_t anchor_ = 0;
    Font* textFont_ = nullptr;
    uint8_t masked_ = 0;
};

class WIntBox : public WEditBox {
public:
    // At most 50 characters, showing the value.
    WIntBox(WWindow* parent, const Rect& rect, int32_t value, const Callback& onChange);

    // Reads the text as a decimal integer (no number gives 0; values past
    // the 32-bit range saturate) and shows it again as "%d".
    void applyText() override;
    // "+", "-" and the digits.
    void filterChar(uint8_t& c) override;
    void notifyChange() override;

    // The value and its text; no event.
    void setValue(int32_t n);
    int32_t value() const { return value_; }

private:
    int32_t value_ = 0;
};

class WFloatBox : public WEditBox {
public:
    // At most 80 characters, showing the value.
    WFloatBox(WWindow* parent, const Rect& rect, float value, const Callback& onChange);

    // Reads the text as a decimal number with optional fraction and
    // exponent (no number gives 0; numbers past the float range saturate)
    // and shows it again as "%1.5g".
    void applyText() override;
    // "+", "-", ".", "e" and the digits.
    void filterChar(uint8_t& c) override;
    void notifyChange() override;

    void setValue(float x);
    float value() const { return value_; }

private:
    float value_ = 0.0f;
};
