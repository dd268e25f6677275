// Edit boxes driven through the window manager: editing mode, keys,
// scrolling, the mouse, the clipboard (the in-memory stand-in, with its
// failures), commits and their events, and the number boxes.
#include <gtest/gtest.h>

#include <cctype>
#include <cfloat>
#include <string>
#include <vector>

#include "tests/morvane/gui/widget_kit.h"
#include "morvane/event/event_types.h"
#include "morvane/event/key_codes.h"
#include "morvane/event/key_events.h"
#include "morvane/font/font.h"
#include "morvane/gui/wedit_box.h"
#include "platform/clipboard.h"

namespace {

using gui_test::LogWindow;
using gui_test::stdString;
using gui_test::WidgetTest;

// One key press: the engine's key code, the character it types, modifiers.
struct KeyStroke {
    // For letters this is the upper-case character whatever the case typed, so 'a' and 'A' share
    // the code 'A' and differ in the character and the shift bits.
    uint8_t code;
    // Zero means that the key types nothing, as with the arrows and most shortcuts here.
    uint8_t character;
    uint16_t modifiers;
};

// Both the general bit and the left-hand bit are set, so code testing either one sees the key
// held.
constexpr uint16_t shiftBits = modifier::shift | modifier::lshift;
constexpr uint16_t controlBits = modifier::control | modifier::lcontrol;

// The character stays 0, so these three helpers suit editing keys and shortcuts. A case that needs
// a letter to be typed with Control held spells out its KeyStroke instead.
KeyStroke plainKey(uint8_t code) { return KeyStroke{code, 0, 0}; }
KeyStroke shiftedKey(uint8_t code) { return KeyStroke{code, 0, shiftBits}; }
KeyStroke controlKey(uint8_t code) { return KeyStroke{code, 0, controlBits}; }

// The keys a person presses to type the text.
std::vector<KeyStroke> typingOf(const std::string& text) {
    std::vector<KeyStroke> keys;
    for (char ch : text) {
        // The cast comes first because bytes such as 0xE9 may be negative as a plain char, and the
        // character tests are undefined for such values.
        const uint8_t c = uint8_t(ch);
        if (std::islower(c))
            keys.push_back(KeyStroke{uint8_t(std::toupper(c)), c, 0});
        else if (std::isupper(c) || std::isdigit(c))
            keys.push_back(KeyStroke{c, c, uint16_t(std::isupper(c) ? shiftBits : 0)});
        else if (c == ' ')
            keys.push_back(KeyStroke{key::space, c, 0});
        else if (c == '.')
            keys.push_back(KeyStroke{key::period, c, 0});
        else if (c == '-')
            keys.push_back(KeyStroke{key::minus, c, 0});
        else if (c == '+')
            keys.push_back(KeyStroke{key::equals, c, shiftBits});
        else
            keys.push_back(KeyStroke{0, c, 0});
    }
    // For example, "a+" becomes the code 'A' with the character 'a', then the equals key with
    // shift and the character '+'. Characters without a branch of their own keep code 0 and arrive
    // by their character alone.
    return keys;
}

std::vector<KeyStroke> repeated(KeyStroke k, int n) { return std::vector<KeyStroke>(size_t(n), k); }

// The left operand is taken by value, so appending to it leaves the caller's sequence unchanged.
std::vector<KeyStroke> operator+(std::vector<KeyStroke> a, const std::vector<KeyStroke>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// KeyStroke sequences one after the other.
std::vector<KeyStroke> keySequence(std::initializer_list<std::vector<KeyStroke>> parts) {
    // Taking a list of sequences lets a case mix single keys in braces with the results of
    // typingOf and repeated.
    std::vector<KeyStroke> all;
    for (const auto& p : parts) all = all + p;
    return all;
}

class EditBoxTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // The clipboard is shared by the whole process, so it is reset before and after each test
        // to keep one test's text out of the next.
        platform::resetClipboard();
        Size a;
        style->normalFont->charSize(&a, 'a');
        // A fatal failure here in SetUp makes the framework skip the test body, so a different
        // font gives one clear message and not a long row of wrong positions.
        ASSERT_EQ(a.width, 7) << "the cases below count 7-pixel characters";
    }
    void TearDown() override {
        platform::resetClipboard();
        WidgetTest::TearDown();
    }

    // A box on a panel that logs the keys reaching it; the box at screen
    // (10 + x, 10) of the given width, 20 high.
    template <class Box = WEditBox, class... Args>
    Box* make(int32_t width, Args... args) {
        // Each call replaces the panel member, so loops delete the panel at the end of a case
        // before making another. The panel starts at 0,0, which makes a box position the screen
        // position less 10.
        panel = new LogWindow(manager, Rect{0, 0, 300, 200}, &log, "panel");
        return new Box(panel, Rect{10, 10, 10 + width, 30}, args..., recorder.callback());
    }
    void press(const KeyStroke& k) {
        // The key goes straight to the window manager, so the text and caret can be checked at
        // once. Events that the box posts still wait for a flush.
        KeyPressEvent e(k.character, k.code, k.modifiers, getTimeMs());
        manager->evtKeyPress(&e);
    }
    void press(const std::vector<KeyStroke>& keys) {
        for (const KeyStroke& k : keys) press(k);
    }
    using WidgetTest::press;
    void doubleClick(int32_t x, int32_t y) {
        // Only the double-click event is sent, with no press before it or release after it. The
        // caller supplies those.
        MouseDoubleEvent e(getTimeMs(), 1, 0, Point{x, y});
        manager->evtMouseDouble(&e);
    }
    // The clipboard's text, read as a paste would.
    static std::string clipboardText() {
        // The odd text makes a comparison fail visibly if the clipboard cannot be opened, where an
        // empty string could pass for an empty clipboard.
        if (!platform::openClipboard(nullptr)) return "<cannot open>";
        std::string s;
        if (platform::HGLOBAL b = platform::getClipboardData(platform::CF_OEMTEXT)) {
            if (const char* p = static_cast<const char*>(platform::globalLock(b))) {
                s = p;
                platform::globalUnlock(b);
            }
        }
        // Closing is done whether or not a text was found, since a clipboard left open would block
        // the next user.
        platform::closeClipboard();
        return s;
    }
    static void setClipboard(const std::string& text) {
        // The extra byte holds the closing zero, which readers of a text block rely on to find its
        // end.
        platform::HGLOBAL b = platform::globalAlloc(platform::GMEM_MOVEABLE, text.size() + 1);
        // A fatal check in a helper returns from the helper only; the calling test carries on with
        // the clipboard as it was.
        ASSERT_NE(b, nullptr);
        char* p = static_cast<char*>(platform::globalLock(b));
        std::copy(text.c_str(), text.c_str() + text.size() + 1, p);
        platform::globalUnlock(b);
        ASSERT_TRUE(platform::openClipboard(nullptr));
        platform::emptyClipboard();
        // As with the Windows call of this name, the block belongs to the clipboard once this
        // succeeds, so it is not freed here.
        ASSERT_NE(platform::setClipboardData(platform::CF_OEMTEXT, b), nullptr);
        platform::closeClipboard();
    }
    // The pointers come from the recorder, so tests look at them before they call
    // recorder.clear().
    std::vector<const TextChangedEvent*> changes() const { return recorder.of<TextChangedEvent>(); }

    LogWindow* panel = nullptr;
    // The log is kept across all the panels of a test and is not cleared between checks, so the
    // expected counts are running totals.
    std::vector<std::string> log;
};

TEST_F(EditBoxTest, ConstructionAndFirstClick) {
    WEditBox* box = make(100, String("hello"));
    EXPECT_EQ(stdString(box->getText()), "hello");
    EXPECT_EQ(stdString(box->savedText()), "hello");
    EXPECT_EQ(box->maxLength(), 256);
    EXPECT_EQ(box->editFlags(), WEditBox::insertMode);
    EXPECT_EQ(box->textFont(), style->normalFont);
    EXPECT_EQ(box->cursor(), style->caretCursor);
    EXPECT_FALSE(box->blinkTimer().isArmed());
    EXPECT_EQ(box->caret(), 0);

    // A fixed start time makes the timer's due time exact: the click at 1000 puts the first blink
    // at 1300.
    gui_test::clockMs() = 1000;
    click(40, 20);
    EXPECT_TRUE(box->isEditing());
    // Comparing with both bits requires focus and capture together; a plain truth test would pass
    // with one of them.
    EXPECT_EQ(box->stateFlags() & (WWindow::onFocusPath | WWindow::holdsCapture),
              WWindow::onFocusPath | WWindow::holdsCapture);
    // The first click selects the whole text and does not place the caret at the mouse. The
    // selection runs between anchor and caret, here 0 to 5.
    EXPECT_EQ(box->anchor(), 0);
    EXPECT_EQ(box->caret(), 5);
    EXPECT_EQ(box->caretX(), 31);  // h, e, o 7 pixels, the l's 5
    EXPECT_TRUE(box->editFlags() & WEditBox::caretShown);
    EXPECT_EQ(box->blinkTimer().interval, 300);
    EXPECT_EQ(box->blinkTimer().nextDue, getTimeMs() + 300);
    EXPECT_EQ(box->blinkTimer().active, 1);

    // The caret blinks on the timer.
    gui_test::clockMs() += 301;
    // The clock stands at 1301, one past the due time, so processing runs the blink once and the
    // caret goes from shown to hidden.
    eventManager.processEvents();
    flush();
    EXPECT_FALSE(box->editFlags() & WEditBox::caretShown);

    // Typing replaces the selected text; nothing is committed yet.
    press(typingOf("xy"));
    EXPECT_EQ(stdString(box->getText()), "xy");
    EXPECT_EQ(box->caret(), 2);
    EXPECT_EQ(box->anchor(), 2);
    // The saved text is what Escape would bring back, so it must stay at the old value until a
    // commit.
    EXPECT_EQ(stdString(box->savedText()), "hello");
    flush();
    EXPECT_TRUE(changes().empty());
}

// KeyStroke sequences after the click that selects everything (caret at the end,
// anchor 0): the text, caret and anchor they leave.
TEST_F(EditBoxTest, Keys) {
    struct Case {
        const char* name;
        const char* text;
        int32_t maxLength;
        std::vector<KeyStroke> keys;
        const char* want;
        int32_t caret, anchor;
    };
    // Each row starts with everything selected, so most press End or Home first to drop the
    // selection. For "shift+left extends by one", End gives caret and anchor 5, then the caret
    // alone goes to 4. Overwriting is allowed in a full text because it keeps the length, while
    // inserting is refused. Word moves stop at word starts: from 9 in "hello world" Control+Left
    // goes to 6, and Control+Right from 3 also goes to 6.
    const std::vector<Case> cases = {
        {"typing replaces the selection", "hello", 256, typingOf("ab"), "ab", 2, 2},
        {"insert refused at maxLength", "abcde", 5, keySequence({{plainKey(key::end)}, typingOf("x")}), "abcde", 5, 5},
        {"overwrite replaces at maxLength", "abcde", 5, keySequence({{plainKey(key::insert), plainKey(key::home)}, typingOf("xy")}),
         "xycde", 2, 2},
        {"overwrite at the end appends", "ab", 256, keySequence({{plainKey(key::end), plainKey(key::insert)}, typingOf("c")}), "abc", 3, 3},
        {"overwrite at the end of a full text", "abcde", 5, keySequence({{plainKey(key::end), plainKey(key::insert)}, typingOf("x")}),
         "abcde", 5, 5},
        {"shift+left extends by one", "hello", 256, {plainKey(key::end), shiftedKey(key::left)}, "hello", 4, 5},
        {"left alone collapses", "hello", 256, {plainKey(key::end), shiftedKey(key::left), plainKey(key::left)}, "hello", 3,
         3},
        {"control+left from 9", "hello world", 256, keySequence({{plainKey(key::home)}, repeated(plainKey(key::right), 9), {controlKey(key::left)}}),
         "hello world", 6, 6},
        {"control+right from 3", "hello world", 256, keySequence({{plainKey(key::home)}, repeated(plainKey(key::right), 3), {controlKey(key::right)}}),
         "hello world", 6, 6},
        {"control+left over spaces", "ab   cd", 256, {plainKey(key::end), controlKey(key::left), controlKey(key::left)}, "ab   cd",
         0, 0},
        {"shift+control+right selects a word", "hello world", 256,
         {plainKey(key::home), KeyStroke{key::right, 0, shiftBits | controlBits}}, "hello world", 6, 0},
        {"shift+home and shift+end", "hello", 256, {plainKey(key::left), shiftedKey(key::home)}, "hello", 0, 4},
        {"back deletes the selection", "hello", 256, {plainKey(key::back)}, "", 0, 0},
        {"back before the caret", "hello", 256, {plainKey(key::end), plainKey(key::back), plainKey(key::back)}, "hel", 3, 3},
        {"back at the start", "hello", 256, {plainKey(key::home), plainKey(key::back)}, "hello", 0, 0},
        {"delete at the caret", "hello", 256, {plainKey(key::home), plainKey(key::del)}, "ello", 0, 0},
        {"delete the selection", "hello", 256, {plainKey(key::home), shiftedKey(key::right), shiftedKey(key::right),
                                                plainKey(key::del)},
         "llo", 0, 0},
        {"delete at the end", "hello", 256, {plainKey(key::end), plainKey(key::del)}, "hello", 5, 5},
        {"control with another letter types it", "hello", 256, {plainKey(key::end), KeyStroke{'Q', 'q', controlBits}}, "helloq",
         6, 6},
        {"control+A selects everything", "hello", 256, {plainKey(key::end), KeyStroke{'A', 'a', controlBits}}, "hello", 5,
         0},
        {"typing inside", "held", 256, keySequence({{plainKey(key::end), plainKey(key::left)}, typingOf("l")}), "helld", 4, 4},
        {"control chars are not typed", "ab", 256, {plainKey(key::end), KeyStroke{0, '\t', 0}, KeyStroke{0, 0x7F, 0},
                                                    KeyStroke{0, 0xE9, 0}},
         "ab", 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // At 200 pixels the box holds even the longest text here, so scrolling plays no part in
        // these rows.
        WEditBox* box = make(200, String(c.text));
        box->setMaxLength(c.maxLength);
        click(20, 20);
        press(c.keys);
        EXPECT_EQ(stdString(box->getText()), c.want);
        EXPECT_EQ(box->caret(), c.caret);
        EXPECT_EQ(box->anchor(), c.anchor);
        EXPECT_TRUE(box->isEditing());
        // The box is the panel's child and is not deleted by itself. The next case builds a new
        // pair at the same place.
        delete panel;
    }
}

// A box 60 wide (the caret stays within 0..54) over 20 characters of 7
// pixels (140): where page, home, end and the arrows leave the caret and
// the text.
TEST_F(EditBoxTest, ScrollingInANarrowBox) {
    struct Case {
        const char* name;
        std::vector<KeyStroke> keys;
        int32_t caret, anchor, scrollX, caretX;
    };
    // In every row the caret's position is its index times 7 plus the scroll offset. At the end
    // this is 20 * 7 - 86 = 54, and after eight steps left 12 * 7 - 56 = 28. A row with new
    // numbers must satisfy the same sum.
    const std::vector<Case> cases = {
        {"the click: the end in view", {}, 20, 0, -86, 54},
        {"home", {plainKey(key::home)}, 0, 0, 0, 0},
        {"end after home", {plainKey(key::home), plainKey(key::end)}, 20, 20, -86, 54},
        {"left stays in view", {plainKey(key::left)}, 19, 19, -86, 47},
        // The eighth step leaves the view: a quarter width (15) kept to the left.
        {"left out of view", repeated(plainKey(key::left), 8), 12, 12, -56, 28},
        // Index 12 is at x 0; one before it, then 45 pixels kept to the left.
        {"page up from the end", {plainKey(key::pgup)}, 11, 11, -21, 56},
        {"shift+page up", {shiftedKey(key::pgup)}, 11, 0, -21, 56},
        // Index 8 is at x 60; one after it, then 45 pixels kept to the right.
        {"page down from the start", {plainKey(key::home), plainKey(key::pgdn)}, 9, 9, -58, 5},
        {"shift+end", {plainKey(key::home), shiftedKey(key::end)}, 20, 0, -86, 54},
        {"insert mode toggled", {plainKey(key::insert)}, 20, 0, -86, 54},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WEditBox* box = make(60, String(std::string(20, 'a').c_str()));
        // Nothing is scrolled until the click selects all and puts the caret at the end, which
        // needs an offset of 54 - 140 = -86.
        EXPECT_EQ(box->scrollX(), 0);
        click(20, 20);
        press(c.keys);
        EXPECT_EQ(box->caret(), c.caret);
        EXPECT_EQ(box->anchor(), c.anchor);
        EXPECT_EQ(box->scrollX(), c.scrollX);
        EXPECT_EQ(box->caretX(), c.caretX);
        delete panel;
    }
}

// A drag inside, beyond the left edge (each move steps one character past
// what shows and scrolls a quarter width) and beyond the right edge.
TEST_F(EditBoxTest, DragSelectsBeyondBothEdges) {
    WEditBox* box = make(60, String(std::string(20, 'a').c_str()));
    // The first click only starts the edit and selects all. The drag begins with the next press,
    // inside a box that is already editing.
    click(20, 20);
    ASSERT_EQ(box->scrollX(), -86);
    press(40, 20);  // local x 30: index 16
    EXPECT_TRUE(box->editFlags() & WEditBox::dragging);
    // Position 30 with the text shifted by 86 is text pixel 116, and 116 / 7 rounds down to
    // character 16.
    EXPECT_EQ(box->caret(), 16);
    EXPECT_EQ(box->anchor(), 16);
    EXPECT_EQ(box->caretX(), 26);
    struct Step {
        int32_t x;
        int32_t caret, scrollX, caretX;
    } const steps[] = {
        {20, 13, -86, 5},  // inside: index under local x 10
        {5, 11, -49, 28},  {5, 6, -14, 28}, {5, 1, 0, 7}, {5, 0, 0, 0},
        {75, 9, -30, 33},  {75, 13, -58, 33},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.x);
        // Repeating the same mouse position still advances the caret. On the left, offset -86
        // makes 12 the first index showing, so the caret goes to 11; offset -49 then gives 6 and
        // -14 gives 1. On the right, offset 0 puts index 8 at the edge, so the caret goes to 9,
        // and offset -30 then gives 13.
        move(s.x, 20);
        EXPECT_EQ(box->caret(), s.caret);
        // The anchor stays where the press was, so the selection can switch sides: caret 0 selects
        // the text before 16, and a caret above 16 would select the text after it.
        EXPECT_EQ(box->anchor(), 16);
        EXPECT_EQ(box->scrollX(), s.scrollX);
        EXPECT_EQ(box->caretX(), s.caretX);
    }
    // Keys are not taken during a drag.
    press(plainKey(key::home));
    EXPECT_EQ(box->caret(), 13);
    release(75, 20);
    EXPECT_FALSE(box->editFlags() & WEditBox::dragging);
    move(5, 20);
    EXPECT_EQ(box->caret(), 13) << "a move without the drag changes nothing";
}

TEST_F(EditBoxTest, DoubleClickSelectsAWordAndItsSpaces) {
    struct Case {
        const char* text;
        int32_t x;  // local
        int32_t caret, anchor;
    } const cases[] = {
        {"hello world", 10, 6, 0},
        {"hello world", 40, 11, 6},
        {"hello   world", 3, 8, 0},
        {"hello", 90, 5, 0},  // past the text: the last word
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + std::string(" at ") + std::to_string(c.x));
        WEditBox* box = make(100, String(c.text));
        click(10 + c.x, 20);
        // The click comes first because a double click selects a word only in a box that is
        // editing. In the first row, position 10 lies in "hello", and the selection 0 to 6 takes
        // in the space after it.
        doubleClick(10 + c.x, 20);
        release(10 + c.x, 20);
        EXPECT_EQ(box->caret(), c.caret);
        EXPECT_EQ(box->anchor(), c.anchor);
        delete panel;
    }
    // Not editing: a double click does nothing but end up consumed.
    WEditBox* box = make(100, String("hello world"));
    // The handler is called directly, without the click that would start an edit, so caret and
    // anchor must both stay 0.
    box->onMouseDouble(Point{10, 5}, 1, 0);
    EXPECT_EQ(box->caret(), 0);
    EXPECT_EQ(box->anchor(), 0);
}

TEST_F(EditBoxTest, CopyCutAndPaste) {
    WEditBox* box = make(200, String("hello world"));
    click(20, 20);
    // End drops the selection, then five steps left with Shift select "world", with the caret at 6
    // and the anchor at 11.
    press({plainKey(key::end), shiftedKey(key::left), shiftedKey(key::left), shiftedKey(key::left), shiftedKey(key::left),
           shiftedKey(key::left)});
    press(controlKey('C'));
    EXPECT_EQ(clipboardText(), "world");
    EXPECT_EQ(stdString(box->getText()), "hello world");
    press(plainKey(key::home));
    press(controlKey('V'));
    EXPECT_EQ(stdString(box->getText()), "worldhello world");
    // After a paste the caret and anchor stand together behind the inserted text, so the next
    // paste adds to it and does not replace it.
    EXPECT_EQ(box->caret(), 5);
    EXPECT_EQ(box->anchor(), 5);
    // Shift+delete cuts, shift+insert pastes, control+insert copies.
    press({shiftedKey(key::left), shiftedKey(key::left)});
    press(shiftedKey(key::del));
    EXPECT_EQ(stdString(box->getText()), "wor" "hello world");
    EXPECT_EQ(clipboardText(), "ld");
    press(plainKey(key::end));
    press(shiftedKey(key::insert));
    EXPECT_EQ(stdString(box->getText()), "worhello worldld");
    press({shiftedKey(key::home), controlKey(key::insert)});
    EXPECT_EQ(clipboardText(), "worhello worldld");
    press(controlKey('X'));
    EXPECT_EQ(stdString(box->getText()), "");
    // Pasting over a selection replaces it; control bytes and characters
    // outside the box's set are dropped; the text is cut to maxLength.
    box->setText(String("abcdef"));
    box->setMaxLength(8);
    // Clicking outside ends the running edit, so the click after it starts a new one with "abcdef"
    // fully selected.
    click(250, 150);
    click(20, 20);
    press({plainKey(key::home), shiftedKey(key::right)});
    // The string is split after \xE9 because a hexadecimal escape would otherwise take in the
    // digits that follow.
    setClipboard("1\t2\n3\x01\xE9" "45");
    press(controlKey('V'));
    // The bytes that pass the filter are "12345". They replace the selected "a" to give
    // "12345bcdef", and the limit of 8 then drops "ef".
    EXPECT_EQ(stdString(box->getText()), "12345bcd");
    EXPECT_EQ(box->caret(), 5);
    // Nothing selected: copy and cut leave the clipboard.
    press(controlKey('C'));
    press(controlKey('X'));
    EXPECT_EQ(clipboardText(), "1\t2\n3\x01\xE9" "45");
    EXPECT_EQ(stdString(box->getText()), "12345bcd");
}

// Every clipboard failure leaves the text (and a copy's old clipboard).
TEST_F(EditBoxTest, ClipboardFailuresChangeNothing) {
    // Cuts are listed with the copies: a cut that cannot store its text must not remove it from
    // the box either.
    const std::vector<KeyStroke> copies = {controlKey('C'), controlKey(key::insert), controlKey('X'), shiftedKey(key::del)};
    const std::vector<KeyStroke> pastes = {controlKey('V'), shiftedKey(key::insert)};
    struct Case {
        const char* name;
        platform::ClipboardFaults faults;
        std::vector<KeyStroke> failing;
    };
    const std::vector<Case> cases = {
        {"cannot open", {true, false, false, false}, copies + pastes},
        {"no text", {false, true, false, false}, pastes},
        {"allocation fails", {false, false, true, false}, copies},
        {"lock fails", {false, false, false, true}, copies + pastes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WEditBox* box = make(200, String("hello world"));
        // The old text is stored before the faults are switched on, because this helper uses the
        // same clipboard calls that are about to fail.
        setClipboard("old");
        click(20, 20);
        press({plainKey(key::end), shiftedKey(key::left), shiftedKey(key::left)});
        platform::setClipboardFaults(c.faults);
        // All the failing keys go to one box in turn, which works only because each must leave the
        // text, caret and anchor as they were.
        for (const KeyStroke& k : c.failing) {
            press(k);
            EXPECT_EQ(stdString(box->getText()), "hello world");
            EXPECT_EQ(box->caret(), 9);
            EXPECT_EQ(box->anchor(), 11);
        }
        // Faults are cleared before reading, or clipboardText would fail in the same way as the
        // box.
        platform::setClipboardFaults({});
        // The old text must survive a failed allocation or lock, so a copy has to prepare its new
        // block before it empties the clipboard.
        EXPECT_EQ(clipboardText(), "old");
        delete panel;
    }
    // An empty text on the clipboard pastes nothing.
    WEditBox* box = make(200, String("abc"));
    setClipboard("");
    click(20, 20);
    press(controlKey('V'));
    // The whole text is still selected here, so an empty paste must not count as replacing the
    // selection with nothing.
    EXPECT_EQ(stdString(box->getText()), "abc");
    EXPECT_EQ(box->caret(), 3);
    EXPECT_EQ(box->anchor(), 0);
}

// Tab, Enter, keypad Enter and a press outside commit, each reported one
// flush later with its reason; Escape and a right press outside restore.
TEST_F(EditBoxTest, CommitReasonsAndRevert) {
    struct Case {
        const char* name;
        KeyStroke key;  // code 0: a left press outside
        // The event reports how the edit ended: 0 for a press outside or lost focus, 1 for either
        // Enter key, 2 for Tab.
        int32_t reason;
    } const cases[] = {
        {"tab", plainKey(key::tab), 2},
        {"enter", KeyStroke{key::ret, '\r', 0}, 1},
        {"keypad enter", plainKey(key::npenter), 1},
        {"press outside", plainKey(0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WEditBox* box = make(100, String("old"));
        click(20, 20);
        press(typingOf("new"));
        if (c.key.code) {
            press(c.key);
        } else {
            press(250, 150);
            release(250, 150);
        }
        EXPECT_TRUE(recorder.events.empty()) << "posted, not delivered";
        EXPECT_FALSE(box->isEditing());
        EXPECT_EQ(box->stateFlags() & (WWindow::onFocusPath | WWindow::holdsCapture), 0);
        EXPECT_FALSE(box->blinkTimer().isArmed());
        EXPECT_EQ(box->caret(), 0);
        // An exact comparison also shows that the caret and drag flags are cleared and that insert
        // mode is back.
        EXPECT_EQ(box->editFlags(), WEditBox::insertMode);
        EXPECT_EQ(stdString(box->savedText()), "new");
        flush();
        ASSERT_EQ(changes().size(), 1u);
        EXPECT_EQ(changes()[0]->window, box);
        EXPECT_EQ(stdString(changes()[0]->text), "new");
        EXPECT_EQ(changes()[0]->reason, c.reason);
        EXPECT_EQ(changes()[0]->typeId(), eventTypes().textChange);
        // The recorder is emptied for each row, because the next one again expects exactly one
        // event.
        recorder.clear();
        delete panel;
    }
    for (bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "escape" : "right press outside");
        WEditBox* box = make(100, String("old"));
        click(20, 20);
        press(typingOf("new"));
        if (escape) {
            press(plainKey(key::escape));
        } else {
            // A right press reverts only when it falls outside the box; inside, the edit goes on.
            press(20, 20, 2);  // inside: nothing
            EXPECT_TRUE(box->isEditing());
            press(250, 150, 2);
        }
        EXPECT_FALSE(box->isEditing());
        EXPECT_EQ(stdString(box->getText()), "old");
        // The flush is needed for the check after it: a wrongly posted event would otherwise still
        // be waiting and go unseen.
        flush();
        EXPECT_TRUE(recorder.events.empty());
        delete panel;
    }
}

// Editing consumes every key; after it ends the box stays its parent's
// focus child but passes keys on.
TEST_F(EditBoxTest, KeysReachOthersOnlyWhenNotEditing) {
    WEditBox* box = make(100, String("abc"));
    press(KeyStroke{key::f1, 0, 0});
    EXPECT_EQ(gui_test::entries(log, "panel:key").size(), 1u) << "an idle box takes no key";
    click(20, 20);
    // None of these keys has a use in the box: a function key, Control+Q without a character, Up
    // and an Alt combination. They must still not reach the panel, whose count stays at 1.
    for (const KeyStroke& k : {KeyStroke{key::f1, 0, 0}, controlKey('Q'), plainKey(key::up), KeyStroke{'A', 0, modifier::alt}}) press(k);
    EXPECT_EQ(gui_test::entries(log, "panel:key").size(), 1u);
    press(plainKey(key::tab));
    EXPECT_EQ(gui_test::entries(log, "panel:key").size(), 1u) << "the key that ends the edit is the box's";
    ASSERT_EQ(panel->focusChild(), box);
    // The box still has its parent's focus but no longer edits, so the letter leaves the text
    // alone and becomes the panel's second logged key.
    press(typingOf("z"));
    EXPECT_EQ(stdString(box->getText()), "abc");
    EXPECT_EQ(gui_test::entries(log, "panel:key").size(), 2u);
}

// Selecting all in a second box, or taking the focus away while a box
// edits, ends that edit with a commit: never two boxes editing at once.
TEST_F(EditBoxTest, FocusTakenAwayCommits) {
    WEditBox* first = make(100, String("one"));
    auto* second = new WEditBox(panel, Rect{10, 40, 110, 60}, String("two"), recorder.callback());
    click(20, 20);
    press(typingOf("uno"));
    // Starting an edit from code takes focus and capture from the first box, which commits "uno"
    // before the second begins.
    second->selectAll();
    EXPECT_FALSE(first->isEditing());
    EXPECT_TRUE(second->isEditing());
    EXPECT_TRUE(second->holdsMouseCapture());
    press(typingOf("dos"));
    EXPECT_EQ(stdString(first->getText()), "uno");
    EXPECT_EQ(stdString(second->getText()), "dos");
    flush();
    // Only the first box has finished, so there is one event; the text typed into the second is
    // still uncommitted.
    ASSERT_EQ(changes().size(), 1u);
    EXPECT_EQ(changes()[0]->window, first);
    EXPECT_EQ(changes()[0]->reason, 0);
    // The second box's edit ends with a press outside as usual.
    click(250, 150);
    EXPECT_FALSE(second->isEditing());
    EXPECT_FALSE(second->holdsMouseCapture());
    // With the capture released, the mouse belongs again to the window under it, which at 250,150
    // is the panel.
    EXPECT_EQ(manager->mouseChild(), panel);
}

// The press that ends an edit goes on to the window under it: a button
// clicked right after typing is pressed, not swallowed.
TEST_F(EditBoxTest, APressOutsideThatEndsTheEditReachesTheWindowUnderIt) {
    WEditBox* box = make(100, String("old"));
    // No pointer is kept, because the log alone shows what reached this window. The press at
    // 200,120 lies within it.
    new LogWindow(panel, Rect{150, 100, 250, 150}, &log, "other");
    click(20, 20);
    press(typingOf("new"));
    press(200, 120);
    release(200, 120);
    EXPECT_FALSE(box->isEditing());
    EXPECT_EQ(stdString(box->savedText()), "new");
    EXPECT_EQ(gui_test::entries(log, "other:press").size(), 1u);
    EXPECT_EQ(gui_test::entries(log, "other:release").size(), 1u);
    // A right press outside reverts and goes on too.
    click(20, 20);
    press(typingOf("x"));
    press(200, 120, 2);
    // Reverting goes back to the last committed text, "new" from the first half of the test, and
    // not to the "old" the box was made with.
    EXPECT_EQ(stdString(box->getText()), "new");
    EXPECT_EQ(gui_test::entries(log, "other:press").size(), 2u);
}

TEST_F(EditBoxTest, MaxLengthLimits) {
    struct Case {
        // Limits are held between 1 and 10000, so a box can always take at least one character.
        int32_t set, want;
    } const cases[] = {{0, 1}, {-5, 1}, {3, 3}, {20000, 10000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        WEditBox* box = make(100, String("hello"));
        box->setMaxLength(c.set);
        EXPECT_EQ(box->maxLength(), c.want);
        const std::string cut = std::string("hello").substr(0, size_t(c.want));
        EXPECT_EQ(stdString(box->getText()), cut);
        // The saved text is cut along with the shown one; otherwise Escape could bring back a text
        // longer than the limit.
        EXPECT_EQ(stdString(box->savedText()), cut);
        delete panel;
    }
}

// What each box takes when typed and when pasted.
TEST_F(EditBoxTest, Filters) {
    // The string includes the last printable character '~', the 0x7F just after it, a tab and a
    // byte above 0x7F, so both ends of the accepted range are tried.
    const std::string all = "aZ 09+-.e~\x7F\t\xE9/";
    struct Case {
        const char* name;
        int kind;
        const char* typed;
    } const cases[] = {
        {"edit box", 0, "aZ 09+-.e~/"},
        {"int box", 1, "09+-"},
        {"float box", 2, "09+-.e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel = new LogWindow(manager, Rect{0, 0, 300, 200}, &log, "panel");
        WEditBox* box = c.kind == 0   ? new WEditBox(panel, Rect{10, 10, 290, 30}, String(), recorder.callback())
                        : c.kind == 1 ? static_cast<WEditBox*>(new WIntBox(panel, Rect{10, 10, 290, 30}, 0,
                                                                           recorder.callback()))
                                      : new WFloatBox(panel, Rect{10, 10, 290, 30}, 0.0f, recorder.callback());
        std::string kept;
        for (char ch : all) {
            uint8_t b = uint8_t(ch);
            // The filter takes the byte by reference and sets it to 0 to refuse it, so a nonzero
            // byte afterwards was accepted.
            box->filterChar(b);
            if (b) kept += char(b);
        }
        EXPECT_EQ(kept, c.typed);
        click(20, 20);
        press(typingOf(all));
        // The filter judges single characters and not their order: "09+-.e" is no number, yet it
        // stays in the float box until a commit converts it.
        EXPECT_EQ(stdString(box->getText()), c.typed);
        delete panel;
    }
}

TEST_F(EditBoxTest, NumberBoxes) {
    panel = new LogWindow(manager, Rect{0, 0, 300, 200}, &log, "panel");
    auto* ints = new WIntBox(panel, Rect{10, 10, 110, 30}, 42, recorder.callback());
    auto* floats = new WFloatBox(panel, Rect{10, 40, 110, 60}, 1.23456789f, recorder.callback());
    EXPECT_EQ(stdString(ints->getText()), "42");
    EXPECT_EQ(ints->maxLength(), 50);
    // The shown text has five significant digits, while the value keeps its full precision.
    EXPECT_EQ(stdString(floats->getText()), "1.2346");
    EXPECT_EQ(floats->maxLength(), 80);

    // On Enter the typed text is read as a number and the box then shows that number again, so
    // "12-3" becomes 12 and a lone "-" becomes 0. Readings outside the type's range stop at its
    // nearest limit: 99999999999 gives 2147483647, and 1e39 gives the largest float.
    struct Case {
        const char* name;
        bool isFloat;
        const char* typed;
        const char* shown;
        int32_t intValue;
        float floatValue;
    } const cases[] = {
        {"int", false, "-17", "-17", -17, 0},
        {"int, stops at the second sign", false, "12-3", "12", 12, 0},
        {"int, no number", false, "-", "0", 0, 0},
        {"int, saturates", false, "99999999999", "2147483647", INT32_MAX, 0},
        {"int, saturates below", false, "-99999999999", "-2147483648", INT32_MIN, 0},
        {"float", true, "1.23456789", "1.2346", 0, 1.23456789f},
        {"float, exponent", true, "1e10", "1e+10", 0, 1e10f},
        {"float, no number", true, "e5", "0", 0, 0.0f},
        {"float, negative fraction", true, "-.5", "-0.5", 0, -0.5f},
        {"float, a dangling exponent", true, "2e", "2", 0, 2.0f},
        {"float, saturates", true, "1e39", "3.4028e+38", 0, FLT_MAX},
        {"float, saturates below", true, "-1e39", "-3.4028e+38", 0, -FLT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WEditBox* box = c.isFloat ? static_cast<WEditBox*>(floats) : ints;
        click(20, c.isFloat ? 50 : 20);
        // The click selected the previous row's result, so typing replaces it and both boxes can
        // be reused for all rows.
        press(typingOf(c.typed));
        press(KeyStroke{key::ret, '\r', 0});
        EXPECT_EQ(stdString(box->getText()), c.shown);
        EXPECT_EQ(stdString(box->savedText()), c.shown);
        flush();
        ASSERT_EQ(changes().size(), 1u);
        const TextChangedEvent* e = changes()[0];
        EXPECT_EQ(e->window, box);
        // Number boxes report through intValue or floatValue and leave the text empty; the field
        // of the other kind stays 0.
        EXPECT_EQ(stdString(e->text), "");
        EXPECT_EQ(e->reason, 1);
        if (c.isFloat) {
            // The comparison is exact because the value comes from the typed digits and not from
            // the rounded text: 1.23456789 is kept although 1.2346 is shown.
            EXPECT_EQ(floats->value(), c.floatValue);
            EXPECT_EQ(e->floatValue, c.floatValue);
            EXPECT_EQ(e->intValue, 0);
        } else {
            EXPECT_EQ(ints->value(), c.intValue);
            EXPECT_EQ(e->intValue, c.intValue);
            EXPECT_EQ(e->floatValue, 0.0f);
        }
        recorder.clear();
    }
    // setValue shows the value without an event.
    ints->setValue(-5);
    floats->setValue(0.1f);
    EXPECT_EQ(stdString(ints->getText()), "-5");
    EXPECT_EQ(stdString(floats->getText()), "0.1");
    flush();
    EXPECT_TRUE(recorder.events.empty());
}

// Pasted text is filtered and converted at once.
TEST_F(EditBoxTest, PastingIntoAnIntBox) {
    panel = new LogWindow(manager, Rect{0, 0, 300, 200}, &log, "panel");
    auto* box = new WIntBox(panel, Rect{10, 10, 110, 30}, 12, recorder.callback());
    setClipboard("ab");
    click(20, 20);
    press({plainKey(key::end), controlKey('V')});
    // Neither letter passes the filter, so the paste adds nothing and converting "12" gives "12"
    // again.
    EXPECT_EQ(stdString(box->getText()), "12");
    EXPECT_EQ(box->caret(), 2);
    press({plainKey(key::back), plainKey(key::back)});
    ASSERT_EQ(stdString(box->getText()), "");
    press(controlKey('V'));
    // The conversion runs even when the paste adds nothing, so an empty text becomes "0" without a
    // commit.
    EXPECT_EQ(stdString(box->getText()), "0");
    EXPECT_EQ(box->value(), 0);
    setClipboard("3x4");
    press({plainKey(key::home), controlKey('V')});
    // "3x4" is filtered to "34" and goes in front of the "0" already there. The resulting 340 is
    // the box's value at once, with no Enter.
    EXPECT_EQ(stdString(box->getText()), "340");
    EXPECT_EQ(box->value(), 340);
    EXPECT_EQ(box->caret(), 2);
}

// The field, the selection fill, the text and the caret as drawn.
TEST_F(EditBoxTest, Drawing) {
    // The mouse cursor is hidden so that it cannot cover the pixels sampled below.
    manager->setCursorVisible(false);
    WEditBox* box = make(100, String("hello"));
    click(20, 20);
    press({plainKey(key::home), shiftedKey(key::right), shiftedKey(key::right)});  // "he": 14 pixels
    redrawAll();
    Image32* screen = display->image();
    // Turns positions within the box into screen pixels; the box's corner is at 10,10.
    auto at = [&](int32_t x, int32_t y) { return screen->pixelAt(Point{10 + x, 10 + y}); };
    const Color fill = guiColor(style->selectionFill), text = guiColor(style->windowText);
    const Color ground = guiColor(style->windowFill);
    // Rows 2 and 3 lie above the glyphs (the text starts at (20 - 11) / 2 = 4
    // and its first row is blank). The selection covers x 2 to 15, the
    // caret x 15 (caretX + 1).
    for (int32_t y : {2, 3}) {
        EXPECT_EQ(at(1, y), guiColor(style->panelDkShadow)) << "the field's frame";
        for (int32_t x = 2; x < 15; ++x) EXPECT_EQ(at(x, y), fill) << x << "," << y;
        EXPECT_EQ(at(15, y), text);
        EXPECT_EQ(at(16, y), ground);
    }
    EXPECT_EQ(at(15, 17), text);
    // The box is 20 rows high. The caret reaches down to row 17, and row 18 already belongs to the
    // frame.
    EXPECT_EQ(at(15, 18), guiColor(style->panelFace));
    // Overwrite mode: the caret is as wide as the character under it ('l', 5).
    press(plainKey(key::insert));
    redrawAll();
    // The caret keeps its left edge at 15 and widens to the 5 pixels of the 'l', so 15 to 19 are
    // covered and 20 is not.
    for (int32_t x = 15; x < 20; ++x) EXPECT_EQ(at(x, 2), text) << x;
    EXPECT_EQ(at(20, 2), ground);
    // The blink phase hides it.
    box->onBlink(nullptr);
    redrawAll();
    EXPECT_EQ(at(15, 2), fill);
    EXPECT_EQ(at(16, 2), ground);
    // Not editing: no caret and no selection.
    press(plainKey(key::escape));
    // The extra blink covers the other phase: outside an edit the caret must stay hidden whichever
    // way the phase stands.
    box->onBlink(nullptr);
    redrawAll();
    EXPECT_EQ(at(2, 2), ground);
    EXPECT_EQ(at(15, 2), ground);
}

}  // namespace
