/*
 * Edits one line of text, and numbers shown as text. Keys and mouse events change text_, caret_
 * and anchor_ (equal when nothing is selected); the scroll functions then refresh scrollX_ and
 * caretX_, from which draw paints. The onFocusPath and holdsCapture bits of state_ decide whether
 * an event edits, starts an edit or ends one. A commit runs applyText, stores savedText_ and then
 * calls notifyChange, while revert goes back to savedText_. The number boxes reuse all of this and
 * replace only the conversion, the character filter and the event.
 */
#include "morvane/gui/wedit_box.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "morvane/display/draw_context.h"
#include "morvane/event/event_types.h"
#include "morvane/event/key_codes.h"
#include "morvane/font/font.h"
#include "morvane/style/style_manager.h"
#include "morvane/gui/mouse_button.h"
#include "platform/clipboard.h"

int32_t TextChangedEvent::typeId() const { return eventTypes().textChange; }

// WEditBox

WEditBox::WEditBox(WWindow* parent, const Rect& rect, const String& text, const Callback& changeCallback)
    : WWindow(parent, rect), onChange(changeCallback), blinkTimer_(makeCallback(this, &WEditBox::onBlink)) {
    if (Style* s = style()) {
        // Comes before setText, whose scrolling measures characters with this font. Without a
        // style textFont_ stays null and characters measure 0.
        setFont(s->normalFont);
        setCursor(s->caretCursor);
    }
    setText(text);
}

WEditBox::~WEditBox() = default;

void WEditBox::setFont(Font* font) {
    WWindow::setFont(font);
    textFont_ = font;
}

// A masked box measures the star instead of the real character, so that caret, selection and hit
// test agree with what shownText gives to draw.
int32_t WEditBox::charWidth(char c) const {
    if (!textFont_) return 0;
    Size s;
    textFont_->charSize(&s, masked_ ? '*' : c);
    return s.width;
}

// The count may run past the end of the text, where the sum just stops, and a negative count gives
// 0. The start must not be negative, since it is used as an unsigned index.
int32_t WEditBox::textWidth(int32_t from, int32_t count) const {
    int32_t w = 0;
    for (int32_t i = from; i < from + count && i < length(); ++i) w += charWidth(text_[uint32_t(i)]);
    return w;
}

void WEditBox::clampCaret() {
    caret_ = std::clamp(caret_, 0, length());
    anchor_ = std::clamp(anchor_, 0, length());
}

// Text and state

void WEditBox::setText(const String& text) {
    text_ = text;
    savedText_ = text;
    clampCaret();
    scrollToCaretRight(0);
}

void WEditBox::setMaxLength(int32_t n) {
    maxLength_ = std::clamp(n, 1, maxMaxLength);
    if (length() > maxLength_) text_.eraseAt(uint32_t(maxLength_));
    // The committed text is cut as well, or a later revert would bring back a text over the limit.
    if (int32_t(savedText_.length()) > maxLength_) savedText_.eraseAt(uint32_t(maxLength_));
    clampCaret();
    invalidate();
}

void WEditBox::revert() {
    text_ = savedText_;
    clampCaret();
    invalidate();
}

void WEditBox::selectAll() {
    // These two calls make the box an editing one: onKeyPress and endEdit look for the focus path,
    // onMousePress for the capture.
    setFocus(nullptr);
    captureMouse(nullptr, false);
    // With the whole text selected, the first character typed replaces it, because onKeyPress
    // deletes the selection before it inserts.
    anchor_ = 0;
    caret_ = length();
    editFlags_ |= caretShown;
    blinkTimer_.start(blinkMs);
    scrollToCaretRight(0);
}

bool WEditBox::beginTyping() {
    selectAll();
    return true;
}

bool WEditBox::answersKeyItself(uint8_t k) const {
    return (k == key::ret || k == key::npenter) && onChange.isBound();
}

void WEditBox::endEdit() {
    // On an idle box this does nothing, so callers need not test first.
    if (!(state_ & onFocusPath)) return;
    releaseFocus(nullptr);
    leaveEdit();
}

void WEditBox::leaveEdit() {
    releaseMouse(nullptr);
    // A release fails when an ancestor has already moved its focus or
    // capture elsewhere; the box is out of the edit either way.
    state_ = uint8_t((state_ & ~(onFocusPath | holdsCapture)) | tracksMouse);
    // insertMode is not in the mask, so the mode chosen with the Insert key lasts into the next
    // edit.
    editFlags_ &= uint8_t(~(dragging | caretShown));
    blinkTimer_.stop();
    // With the caret at 0, caretX_ equals scrollX_. A text scrolled to the left therefore counts
    // as out of view, and the call below brings it back to its beginning.
    caret_ = anchor_ = 0;
    scrollToCaretLeft(0);
}

int32_t WEditBox::commitReason() const {
    if (editFlags_ & tabCommit) return TextChangedEvent::byTab;
    if (editFlags_ & enterCommit) return TextChangedEvent::byEnter;
    return TextChangedEvent::byClick;
}

void WEditBox::commit() {
    // The order matters: applyText may rewrite text_ and the number, so it runs before the text is
    // saved and reported. The reason flags are cleared last because notifyChange reads them
    // through commitReason.
    applyText();
    savedText_ = text_;
    invalidate();
    notifyChange();
    editFlags_ &= uint8_t(~(tabCommit | enterCommit));
}

void WEditBox::notifyChange() {
    TextChangedEvent e(this, text_, 0, 0.0f, commitReason());
    onChange.post(&e);
}

void WEditBox::filterChar(uint8_t& c) {
    // Zero stands for a refused character, and callers skip it. Printable ASCII, 0x20 to 0x7E,
    // passes.
    if (c < 0x20 || c > 0x7E) c = 0;
}

void WEditBox::onBlink(Event*) {
    editFlags_ ^= caretShown;
    invalidate();
}

void WEditBox::onFocusLost() {
    // An idle box can be its parent's focus child too; losing that focus must not post a commit.
    if (!(state_ & onFocusPath)) return;
    commit();
    // The parent is moving its focus to another child: the focus path is
    // its to change, only the capture is the box's to give back.
    leaveEdit();
}

// Editing

void WEditBox::insertChar(uint8_t c, int32_t position) {
    const int32_t p = position < 0 ? caret_ : std::min(position, length());
    // A full text refuses insertion anywhere, while overwriting only fails at or past the limit.
    // With a limit of 5 and "abcde", overwriting at index 2 works and at index 5 does nothing.
    if ((editFlags_ & insertMode) && length() >= maxLength_) return;
    if (p >= maxLength_) return;
    const char ch = char(c);
    // At the end there is nothing to overwrite, so both modes insert there.
    if ((editFlags_ & insertMode) || p >= length())
        text_.insert(uint32_t(p), String(&ch, 1));
    else
        text_.writableData()[p] = ch;
    // Caret and anchor step together, so typing leaves no selection behind: overwriting at caret 1
    // in "abc" with X gives "aXc" and puts both at 2.
    if (p <= caret_) {
        ++caret_;
        ++anchor_;
    }
    clampCaret();
    scrollToCaretRight(0);
}

void WEditBox::deleteChar(int32_t position) {
    const int32_t p = position < 0 ? caret_ : position;
    if (text_.isEmpty() || p >= length()) return;
    text_.eraseAt(uint32_t(p), 1);
    // A character removed at the caret leaves the caret where it is, which is what the Delete key
    // needs. The anchor is only clamped, so a caller that moved the caret first must set it.
    if (p < caret_) --caret_;
    clampCaret();
    scrollToCaretLeft(width() / 4);
}

void WEditBox::deleteRange(int32_t a, int32_t b) {
    // An end outside the text cancels the whole deletion instead of being clamped. The two ends
    // may come in either order.
    if (a < 0 || b < 0 || a > length() || b > length()) return;
    const int32_t from = std::min(a, b), to = std::max(a, b);
    text_.eraseAt(uint32_t(from), uint32_t(to - from));
    clampCaret();
    scrollToCaretLeft(width() / 4);
}

void WEditBox::deleteSelection() {
    if (caret_ == anchor_ || text_.isEmpty()) return;
    const int32_t from = std::min(caret_, anchor_), to = std::max(caret_, anchor_);
    // Caret and anchor collapse before the erase because deleteRange scrolls to the caret. With
    // anchor 2 and caret 5, both become 2 and characters 2, 3 and 4 go.
    caret_ = anchor_ = from;
    deleteRange(from, to);
}

void WEditBox::setMasked(bool on) {
    masked_ = on ? 1 : 0;
    // Stars and letters differ in width, so the stored caret x is measured again.
    caretX_ = caretPosition(caret_);
    invalidate();
}

String WEditBox::shownText() const {
    if (!masked_) return text_;
    String stars;
    stars.resize(text_.length(), '*');
    return stars;
}

bool WEditBox::copyToClipboard() {
    if (caret_ == anchor_ || masked_) return false;
    const int32_t from = std::min(caret_, anchor_), count = std::abs(caret_ - anchor_);
    // The block is filled before the clipboard is emptied, so a failure
    // leaves what the clipboard held.
    platform::HGLOBAL block = platform::globalAlloc(platform::GMEM_MOVEABLE | platform::GMEM_DDESHARE, size_t(count) + 1);
    if (!block) return false;
    char* bytes = static_cast<char*>(platform::globalLock(block));
    if (!bytes) {
        platform::globalFree(block);
        return false;
    }
    std::memcpy(bytes, text_.c_str() + from, size_t(count));
    // The extra byte allocated above holds this terminator, which the clipboard's text formats
    // require.
    bytes[count] = '\0';
    platform::globalUnlock(block);
    bool copied = false;
    if (platform::openClipboard(nullptr)) {
        platform::emptyClipboard();
        copied = platform::setClipboardData(platform::CF_OEMTEXT, block) != nullptr;
        platform::closeClipboard();
    }
    // Once setClipboardData succeeds the system owns the block, and freeing it here would destroy
    // the clipboard's content. It is freed only when the clipboard did not take it.
    if (!copied) platform::globalFree(block);
    return copied;
}

void WEditBox::cutToClipboard() {
    // A masked box refuses the copy, so a cut there leaves the text alone.
    if (copyToClipboard()) deleteSelection();
}

void WEditBox::pasteFromClipboard() {
    if (!platform::openClipboard(nullptr)) return;
    if (platform::isClipboardFormatAvailable(platform::CF_OEMTEXT)) {
        platform::HGLOBAL block = platform::getClipboardData(platform::CF_OEMTEXT);
        const char* bytes = static_cast<const char*>(platform::globalLock(block));
        if (bytes) {
            // The search for the terminator is bounded by the block's size, so data without one is
            // not read past its end.
            const size_t n = strnlen(bytes, platform::globalSize(block));
            if (n > 0) {
                deleteSelection();
                String kept;
                for (size_t i = 0; i < n; ++i) {
                    uint8_t c = uint8_t(bytes[i]);
                    // The filter is virtual, so each kind of box keeps its own set: pasting "12
                    // kg" into an int box keeps "12".
                    filterChar(c);
                    if (c) kept += char(c);
                }
                // Taken before applyText, because in a number box that call sets a new text and
                // may clamp the caret.
                const int32_t at = caret_;
                text_.insert(uint32_t(at), kept);
                applyText();
                if (length() > maxLength_) text_.eraseAt(uint32_t(maxLength_));
                // The converted text can be shorter than what was pasted: "007" in an empty int
                // box becomes "7", so the caret goes to min(0 + 3, 1) = 1.
                caret_ = anchor_ = std::min(at + int32_t(kept.length()), length());
                scrollToCaretRight(width() / 4);
            }
            // The block still belongs to the clipboard, so it is unlocked but not freed, and this
            // happens before the clipboard is closed.
            platform::globalUnlock(block);
        }
    }
    platform::closeClipboard();
}

// Positions and scrolling

int32_t WEditBox::charIndexAt(int32_t x) const {
    // Walks the right edges of the characters from the scrolled start and stops at the first one
    // beyond x. With characters 10 wide and no scroll, x = 14 gives index 1; an x past the text
    // gives the length.
    int32_t edge = scrollX_, i = 0;
    while (i < length()) {
        edge += charWidth(text_[uint32_t(i)]);
        if (edge > x) break;
        ++i;
    }
    return std::clamp(i, 0, length());
}

int32_t WEditBox::caretPosition(int32_t index) const { return textWidth(0, index) + scrollX_; }

void WEditBox::scrollToCaretLeft(int32_t margin) {
    // The caret counts as visible from 0 up to this limit, and then only caretX_ is refreshed.
    // Otherwise the text moves: with width 106, thirty characters of 10, scroll -150, caret 12 and
    // margin 26, the caret is at -30. The loop steps back to index 9, the scroll becomes -80 and
    // the caret lands at 40.
    const int32_t limit = width() - 6;
    caretX_ = caretPosition(caret_);
    if (caretX_ < 0 || caretX_ > limit) {
        int32_t i = caret_, sum = 0;
        while (i > 0 && sum < margin) sum += charWidth(text_[uint32_t(--i)]);
        if (textWidth(0, length()) <= limit)
            scrollX_ = 0;
        else
            scrollX_ = -textWidth(0, std::max(i - 1, 0));
        caretX_ = caretPosition(caret_);
    }
    invalidate();
}

void WEditBox::scrollToCaretRight(int32_t margin) {
    // The mirror of scrollToCaretLeft, with the margin taken from the text after the caret. With
    // width 106, thirty characters of 10, no scroll, caret 12 and margin 25, the caret is at 120,
    // over the limit of 100. The loop reaches index 15, the scroll becomes 106 - 150 - 6 = -50 and
    // the caret lands at 70.
    const int32_t limit = width() - 6;
    caretX_ = caretPosition(caret_);
    if (caretX_ < 0 || caretX_ > limit) {
        int32_t i = caret_, sum = 0;
        while (i < length() && sum < margin) sum += charWidth(text_[uint32_t(i++)]);
        scrollX_ = std::min(width() - textWidth(0, i) - 6, 0);
        if (scrollX_ != 0 && caretPosition(length()) < limit)
            scrollX_ = std::min(width() - textWidth(0, length() - 1) - 6, 0);
        caretX_ = caretPosition(caret_);
    }
    invalidate();
}

int32_t WEditBox::wordEnd(int32_t p) const {
    const int32_t n = length();
    if (n == 0) return 0;
    // Skips the rest of the word and then the spaces after it: in "ab  cd", index 0 gives 4, and 4
    // gives the length, 6.
    int32_t i = std::clamp(p, 0, n - 1);
    while (i < n && text_[uint32_t(i)] != ' ') ++i;
    while (i < n && text_[uint32_t(i)] == ' ') ++i;
    return i;
}

int32_t WEditBox::wordStart(int32_t p) const {
    const int32_t n = length();
    if (n == 0) return 0;
    // Starting one character back lets a caret already at the start of a word reach the word
    // before: in "ab  cd", 5 gives 4, and 4 gives 0.
    int32_t i = std::clamp(p - 1, 0, n - 1);
    while (i > 0 && text_[uint32_t(i)] == ' ') --i;
    while (i > 0 && text_[uint32_t(i - 1)] != ' ') --i;
    return i;
}

// Input

bool WEditBox::onKeyPress(uint8_t keyCode, uint8_t character, uint16_t modifiers) {
    if (!(state_ & onFocusPath) || (editFlags_ & dragging)) return false;
    const bool shift = (modifiers & modifier::shift) != 0;
    const bool control = (modifiers & modifier::control) != 0;
    // The shortcuts need exactly one of the two modifiers. With both held the key goes on to the
    // switch, where Control+Shift+Left extends the selection by a word.
    if (control && !shift) {
        if (keyCode == 'A') {
            anchor_ = 0;
            caret_ = length();
            scrollToCaretRight(0);
            return true;
        }
        if (keyCode == 'C' || keyCode == key::insert) {
            copyToClipboard();
            return true;
        }
        if (keyCode == 'V') {
            pasteFromClipboard();
            return true;
        }
        if (keyCode == 'X') {
            cutToClipboard();
            return true;
        }
    } else if (shift && !control) {
        if (keyCode == key::insert) {
            pasteFromClipboard();
            return true;
        }
        if (keyCode == key::del) {
            cutToClipboard();
            return true;
        }
    }
    const int32_t quarter = width() / 4, threeQuarters = width() - width() / 4;
    switch (keyCode) {
    case key::back:
        if (caret_ != anchor_) {
            deleteSelection();
        } else if (caret_ > 0) {
            // The caret steps back first, so that deleteChar(-1) removes the character it has just
            // passed: in "abc" with the caret at 3, it moves to 2 and "c" goes.
            --caret_;
            caretX_ -= charWidth(text_[uint32_t(caret_)]);
            deleteChar(-1);
        }
        // deleteChar does not move the anchor with the caret; left behind, it would select the
        // next character.
        anchor_ = caret_;
        break;
    case key::tab:
        // Set before commit, which reads the flag for the event's reason and then clears it.
        editFlags_ |= tabCommit;
        commit();
        endEdit();
        break;
    case key::ret:
    case key::npenter:
        editFlags_ |= enterCommit;
        commit();
        endEdit();
        break;
    case key::escape:
        revert();
        endEdit();
        break;
    case key::insert:
        editFlags_ ^= insertMode;
        scrollToCaretRight(0);
        break;
    case key::del:
        if (caret_ != anchor_)
            deleteSelection();
        else
            deleteChar(-1);
        break;
    case key::left:
        if (control)
            caret_ = wordStart(caret_);
        else if (caret_ > 0)
            --caret_;
        // With Shift held the anchor stays where it was and the selection grows or shrinks;
        // without it the selection collapses to the caret. The other movement keys do the same.
        if (!shift) anchor_ = caret_;
        scrollToCaretLeft(quarter);
        break;
    case key::right:
        if (control)
            caret_ = wordEnd(caret_);
        else if (caret_ < length())
            ++caret_;
        if (!shift) anchor_ = caret_;
        scrollToCaretRight(quarter);
        break;
    case key::pgup:
        // The caret goes one character beyond the left edge on purpose: only a caret out of view
        // makes the scroll function move the text, here by about three quarters of the box. Page
        // Down does the same on the right.
        caret_ = std::max(charIndexAt(0) - 1, 0);
        if (!shift) anchor_ = caret_;
        scrollToCaretLeft(threeQuarters);
        break;
    case key::pgdn:
        caret_ = std::min(charIndexAt(width()) + 1, length());
        if (!shift) anchor_ = caret_;
        scrollToCaretRight(threeQuarters);
        break;
    case key::home:
        caret_ = 0;
        if (!shift) anchor_ = 0;
        scrollToCaretLeft(0);
        break;
    case key::end:
        caret_ = length();
        if (!shift) anchor_ = caret_;
        scrollToCaretRight(0);
        break;
    default: break;
    }
    // Keys handled in the switch come through here too. A control character such as the 13 of
    // Enter is filtered to 0, so it inserts nothing after the edit has ended.
    uint8_t c = character;
    filterChar(c);
    if (c) {
        deleteSelection();
        insertChar(c, -1);
    }
    return true;
}

void WEditBox::forwardPress(const Point& p, uint8_t button, uint16_t modifiers) {
    // From the nearest window running a modal loop (it alone takes input
    // while it runs), else from the top of the tree.
    WWindow* top = this;
    for (WWindow* w = parent(); w; w = w->parent()) {
        top = w;
        if (w->isModalRunning()) break;
    }
    if (top == this) return;
    // Goes through screen coordinates: with the box at (100, 50), the top window at (20, 10) and a
    // local press at (-5, 30), the top window gets (75, 70).
    const Point at = getScreenPosition(), base = top->getScreenPosition();
    top->mousePress(Point{at.x + p.x - base.x, at.y + p.y - base.y}, button, modifiers);
}

bool WEditBox::onMousePress(const Point& p, uint8_t button, uint16_t modifiers) {
    const bool inside = Rect{0, 0, width(), height()}.contains(p);
    if (button == leftButton) {
        if (state_ & holdsCapture) {
            if (!inside) {
                commit();
                // Ends the edit before the press is passed on. With holdsCapture still set, a
                // press routed back to this box would commit and forward once more.
                endEdit();
                forwardPress(p, button, modifiers);
            } else {
                editFlags_ |= dragging;
                caret_ = anchor_ = charIndexAt(p.x);
                caretX_ = caretPosition(caret_);
                invalidate();
            }
        } else {
            // The first press only selects everything and sets no dragging flag, so moving with
            // the button held changes nothing. A further press inside places the caret and starts
            // a drag.
            selectAll();
        }
    } else if (button == rightButton && (state_ & onFocusPath) && !inside) {
        revert();
        endEdit();
        forwardPress(p, button, modifiers);
    }
    return true;
}

bool WEditBox::onMouseMove(const Point& p, uint16_t) {
    if (!(editFlags_ & dragging)) return true;
    if (p.x < 0) {
        // As with Page Up, the caret is put just outside the visible part so that the text
        // scrolls. The anchor stays, so the selection grows with each move event beyond the edge.
        caret_ = std::max(charIndexAt(0) - 1, 0);
        scrollToCaretLeft(width() / 4);
    } else if (p.x > width()) {
        caret_ = std::min(charIndexAt(width()) + 1, length());
        scrollToCaretRight(width() / 4);
    } else {
        caret_ = charIndexAt(p.x);
        caretX_ = caretPosition(caret_);
        invalidate();
    }
    return true;
}

bool WEditBox::onMouseRelease(const Point&, uint8_t button, uint16_t) {
    if (button == leftButton) editFlags_ &= uint8_t(~dragging);
    return true;
}

bool WEditBox::onMouseDouble(const Point& p, uint8_t button, uint16_t) {
    if (button == leftButton && (state_ & onFocusPath)) {
        // Ends the drag begun by an earlier press; otherwise the next move would replace the word
        // selection.
        editFlags_ &= uint8_t(~dragging);
        // The selection takes in the spaces after the word: a double click on the "a" of "ab cd"
        // puts the caret at 3 and the anchor at 0.
        caret_ = wordEnd(charIndexAt(p.x));
        anchor_ = wordStart(std::max(caret_ - 1, 0));
        scrollToCaretRight(0);
    }
    return true;
}

// Drawing

void WEditBox::draw(DrawContext& dc) {
    Style* s = style();
    if (!s) return;
    const int32_t w = width(), h = height();
    s->drawField(dc, Rect{0, 0, w, h}, true);
    // Painted before the text, which would otherwise be hidden under the fill. Its ends are
    // clamped to the margins because the selection may reach into text that is scrolled out of
    // view.
    if (caret_ != anchor_) {
        const int32_t from = std::min(caret_, anchor_), count = std::abs(caret_ - anchor_);
        const int32_t left = marginX + scrollX_ + textWidth(0, from);
        const int32_t right = left + textWidth(from, count);
        dc.rect(Rect{std::max(left, marginX), marginY, std::min(right, w - marginX), h - marginY},
                guiColor(s->selectionFill), true, nullptr);
    }
    if (textFont_) {
        textFont_->setColor(s->windowText);
        const Rect area{marginX, marginY, w - marginX, h - marginY};
        dc.drawText(Point{marginX + scrollX_, (h - textFont_->height()) / 2}, textFont_, shownText(), &area);
    }
    if ((state_ & onFocusPath) && (editFlags_ & caretShown)) {
        int32_t caretWidth = 1;
        // In overwrite mode the caret is a block as wide as the character it will replace, or as a
        // space at the end of the text.
        if (!(editFlags_ & insertMode)) caretWidth = charWidth(caret_ < length() ? text_[uint32_t(caret_)] : ' ');
        // Uses the stored caretX_, so code that moves the caret or changes the text before it has
        // to refresh that value.
        dc.rect(Rect{caretX_ + 1, marginY, caretX_ + 1 + caretWidth, h - marginY}, guiColor(s->windowText), true,
                nullptr);
    }
}

// WIntBox

WIntBox::WIntBox(WWindow* parent, const Rect& rect, int32_t value, const Callback& changeCallback)
    : WEditBox(parent, rect, String(), changeCallback) {
    setMaxLength(50);
    setValue(value);
}

void WIntBox::setValue(int32_t n) {
    value_ = n;
    String s;
    s.format("%d", n);
    setText(s);
}

void WIntBox::applyText() {
    // strtol stops at the first character that does not fit, so "12-3" reads as 12 and a lone "-"
    // as 0. The clamp matters where long is wider than 32 bits: "3000000000" becomes 2147483647.
    const long v = std::strtol(text_.c_str(), nullptr, 10);
    setValue(int32_t(std::clamp<long>(v, INT32_MIN, INT32_MAX)));
    clampCaret();
    scrollToCaretRight(0);
}

void WIntBox::filterChar(uint8_t& c) {
    // Judges single characters, not their place, so "1-2" can be typed; applyText settles what it
    // means.
    if (!(c == '+' || c == '-' || (c >= '0' && c <= '9'))) c = 0;
}

void WIntBox::notifyChange() {
    TextChangedEvent e(this, String(), value_, 0.0f, commitReason());
    onChange.post(&e);
}

// WFloatBox

WFloatBox::WFloatBox(WWindow* parent, const Rect& rect, float value, const Callback& changeCallback)
    : WEditBox(parent, rect, String(), changeCallback) {
    setMaxLength(80);
    setValue(value);
}

void WFloatBox::setValue(float x) {
    value_ = x;
    String s;
    // Five significant digits, with an exponent for large and small values: 123456 shows as
    // "1.2346e+05" and 0.00001 as "1e-05". That is why the filter has to take "e" and both signs.
    s.format("%1.5g", double(x));
    setText(s);
}

void WFloatBox::applyText() {
    // Past the float range the reading gives an infinity, which would show
    // as "inf" (letters the box cannot take) and reach its owner as such:
    // it saturates instead, as the int box does.
    const float v = std::strtof(text_.c_str(), nullptr);
    // copysign keeps the direction of the overflow: "-1e50" becomes -FLT_MAX and shows as
    // "-3.4028e+38".
    setValue(std::isinf(v) ? std::copysign(FLT_MAX, v) : v);
    clampCaret();
    scrollToCaretRight(0);
}

void WFloatBox::filterChar(uint8_t& c) {
    if (!(c == '+' || c == '-' || c == '.' || c == 'e' || (c >= '0' && c <= '9'))) c = 0;
}

void WFloatBox::notifyChange() {
    // Runs after applyText in a commit, so value_ already matches the text being reported.
    TextChangedEvent e(this, String(), 0, value_, commitReason());
    onChange.post(&e);
}
