// The standard dialogs, with scripted input inside their modal loops:
// message and error boxes, input boxes, the progress dialog and its pump,
// the frame-rate box, the any-key prompt and the undo options dialog.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "support/warning_capture.h"
#include "tests/morvane/gui/widget_kit.h"
#include "morvane/core/log.h"
#include "morvane/event/key_codes.h"
#include "morvane/gui/undo_history.h"
#include "morvane/gui/wbackground.h"
#include "morvane/gui/wbutton.h"
#include "morvane/gui/wedit_box.h"
#include "morvane/gui/wstd_dialogs.h"
#include "morvane/gui/wtext.h"

namespace std_dialogs_test {

using gui_test::stdString;
using gui_test::WidgetTest;

// Converts labels written as std::string to the String list that WMessageBox takes.
std::vector<String> strings(const std::vector<std::string>& in) {
    std::vector<String> out;
    for (const std::string& s : in) out.emplace_back(s.c_str());
    return out;
}

class StdDialogTest : public WidgetTest {
protected:
    // Runs `step` in the first frame of the next modal loop.
    void inModal(std::function<void()> step) { app->then(std::move(step)); }
    // A press and release at a screen point, as the display posts them.
    static void clickAt(int32_t x, int32_t y) {
        // Both events are posted rather than dispatched, so they take effect when the running loop
        // gets to them, in this order. Coordinates are the screen's; the tests add a box's origin
        // to a local point.
        gui_test::postMousePress(x, y);
        gui_test::postMouseRelease(x, y);
    }
    static void typeKey(uint8_t code, uint8_t character) { gui_test::postKeyPress(code, character); }
    template <class T>
    T* modal() const {
        // Null when no modal window is open or the top one is of another type. The ASSERT after it
        // leaves just the scripted lambda, not the test around it.
        return dynamic_cast<T*>(manager->currentModal());
    }
    // The captions as the buttons show them, in button order and without the ~ marks.
    static std::vector<std::string> captions(const WMessageBox* box) {
        std::vector<std::string> out;
        for (const WButton* b : box->buttons()) out.push_back(stdString(b->caption()));
        return out;
    }
};

// Buttons are 95 wide with equal gaps beside and between them. In a box of 300, two leave 110
// pixels over three gaps, 36 each: 36 and 36 + 95 + 36 = 167. Three leave 15 over four gaps, 3
// each. Four need 380, so the gap becomes 0 rather than negative and the last button runs past the
// edge.
TEST_F(StdDialogTest, MessageBoxButtonPlacement) {
    struct Case {
        std::vector<std::string> labels;
        std::vector<int32_t> xs;
    };
    const Case cases[] = {
        {{}, {}},
        {{"~Yes", "~No"}, {36, 167}},
        {{"~Yes", "~No", "~Cancel"}, {3, 101, 199}},
        {{"~Yes", "~No", "~Cancel", "~Ok"}, {0, 95, 190, 285}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.labels.size());
        auto* box = new WMessageBox(manager, Rect{10, 70, 310, 170}, String("T"), String("M"), strings(c.labels));
        EXPECT_EQ(box->textList()->rect(), (Rect{0, 20, 300, 80}));
        std::vector<Rect> got, want;
        for (const WButton* b : box->buttons()) got.push_back(b->rect());
        // The row starts 24 pixels above the bottom of the 100-pixel box.
        for (int32_t x : c.xs) want.push_back(Rect{x, 76, x + 95, 96});
        EXPECT_EQ(got, want);
        EXPECT_TRUE(box->onKeyPress('Q', 'q', 0)) << "every key consumed";
        delete box;
    }
}

// The character after ~ is the hot key, stored in upper case, and the mark is removed from the
// caption. A ~ at the end or no mark at all gives 0, meaning no hot key.
TEST_F(StdDialogTest, MessageBoxHotKeys) {
    const std::vector<std::string> labels{"C~lose", "A~pply", "A~bort", "O~pen", "~Yes", "Go~", "Plain"};
    {
        auto* box = new WMessageBox(manager, Rect{0, 0, 700, 100}, String("T"), String("M"), strings(labels));
        EXPECT_EQ(captions(box), (std::vector<std::string>{"Close", "Apply", "Abort", "Open", "Yes", "Go", "Plain"}));
        EXPECT_EQ(box->hotKeys(), (std::vector<uint8_t>{'L', 'P', 'B', 'P', 'Y', 0, 0}));
        delete box;
    }
    struct Case {
        uint8_t key;
        int32_t code;  // 0: not closed
    };
    // The close code is the button's position counted from 1. Apply and Open share P and the first
    // one wins, giving 2. Key 0 must not match the 0 stored for Go and Plain, and G does nothing
    // because an initial letter is no hot key by itself.
    const Case cases[] = {{'L', 1}, {'l', 1}, {'P', 2}, {'B', 3}, {'Y', 5}, {'y', 5}, {'Z', 0}, {0, 0}, {'G', 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.key));
        auto* box = new WMessageBox(manager, Rect{0, 0, 700, 100}, String("T"), String("M"), strings(labels));
        EXPECT_TRUE(box->onKeyPress(c.key, 0, 0));
        // A box that closed has left its parent; one that ignored the key is still attached, with
        // code 0.
        EXPECT_EQ(box->parent() == nullptr, c.code != 0);
        EXPECT_EQ(box->closeCode(), c.code);
        // A closed box is left to the manager, which deletes it later; deleting it here too would
        // free it twice.
        if (c.code == 0) delete box;
    }
}

// Each bit of the mask asks for one button, laid out from the lowest bit up, and the call returns
// the bit of the button chosen. So 0x802 gives No (0x2) and then Save (0x800). The display
// measures 320 by 240, which puts a 300 by 100 box at (10, 70).
TEST_F(StdDialogTest, MessageBoxAnswersWithTheBit) {
    // 0x3: Yes then No, centred 300 by 100; y answers Yes.
    std::vector<std::string> shown;
    Rect where;
    inModal([&] {
        WMessageBox* box = modal<WMessageBox>();
        ASSERT_NE(box, nullptr);
        shown = captions(box);
        where = box->rect();
        EXPECT_EQ(box->title(), String("Squad"));
        typeKey('Y', 'y');
    });
    EXPECT_EQ(messageBox(manager, String("Squad"), String("Save changes?"), 0x3), 0x1);
    EXPECT_EQ(shown, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_EQ(where, (Rect{10, 70, 310, 170}));

    inModal([&] { typeKey('N', 'n'); });
    EXPECT_EQ(messageBox(manager, String("Squad"), String("Save changes?"), 0x3), 0x2);

    // 0x802: No then Save; a click on Save (the second of two buttons, at 167).
    inModal([&] {
        WMessageBox* box = modal<WMessageBox>();
        ASSERT_NE(box, nullptr);
        shown = captions(box);
        // Save covers x 177 to 272 and y 146 to 166 on the screen, so the click at (217, 156) is
        // inside it.
        clickAt(10 + 167 + 40, 70 + 86);
    });
    EXPECT_EQ(messageBox(manager, String("Squad"), String("Overwrite?"), 0x802), 0x800);
    EXPECT_EQ(shown, (std::vector<std::string>{"No", "Save"}));
    EXPECT_EQ(clicks.size(), 1u);

    // Closed by the display: 0.
    inModal([&] {
        // Dispatched directly, not posted, so the close acts within this step. No button was
        // chosen, hence the 0.
        DisplayCloseEvent e(display.get());
        eventManager.dispatch(e);
    });
    EXPECT_EQ(messageBox(manager, String("Squad"), String("Save changes?"), 0x3), 0);
    EXPECT_EQ(manager->currentModal(), nullptr);
    // Closed boxes wait in the manager's queue until the next frame deletes them; the count is
    // meaningful only after it.
    frame();
    EXPECT_EQ(manager->queuedCount(), 0u) << "every box deleted";
}

TEST_F(StdDialogTest, ErrorBoxReportsPlainText) {
    WarningCapture warnings;
    std::vector<std::string> history;
    std::vector<std::string> shown;
    Rect where;
    String title;
    inModal([&] {
        // Read inside the first modal frame, which shows that the warning is logged before the box
        // waits for an answer.
        history = warnings.all();
        WMessageBox* box = modal<WMessageBox>();
        ASSERT_NE(box, nullptr);
        shown = captions(box);
        where = box->rect();
        title = box->title();
        typeKey('O', 'o');
    });
    // The text holds a format specifier on purpose: it must come out of the log as written and not
    // be expanded. The logged string is compared whole, prefix included, so a change to that
    // prefix has to be carried over here.
    errorBox(manager, String("50%s"));
    EXPECT_EQ(history, (std::vector<std::string>{"morvane/gui/wstd_dialogs(194): warning: 50%s\n"}));
    EXPECT_EQ(shown, (std::vector<std::string>{"Ok"}));
    EXPECT_EQ(where, (Rect{10, 70, 310, 170}));
    EXPECT_EQ(title, String("Error"));
    EXPECT_EQ(manager->currentModal(), nullptr);
}

TEST_F(StdDialogTest, InputBoxes) {
    // Typed text and Return: confirmed.
    bool confirmed = false;
    inModal([&] {
        auto* box = modal<WInputBox>();
        ASSERT_NE(box, nullptr);
        // 200 by 100, centred: (320 - 200) / 2 = 60 and (240 - 100) / 2 = 70.
        EXPECT_EQ(box->rect(), (Rect{60, 70, 260, 170}));
        EXPECT_EQ(box->title(), String("Input:"));
        // The prompt in line with the entry, off the border.
        EXPECT_EQ(box->promptList()->rect(), (Rect{5, 18, 195, 60}));
        EXPECT_EQ(box->entryBox()->rect(), (Rect{5, 50, 195, 70}));
        EXPECT_TRUE(box->entryBox()->isEditing()) << "focus with everything selected";
        // Anchor 0 and caret 3 span all of "abc", so the first typed character replaces the text
        // instead of adding to it. That is why the result is "x".
        EXPECT_EQ(box->entryBox()->anchor(), 0);
        EXPECT_EQ(box->entryBox()->caret(), 3);
        typeKey('X', 'x');
        typeKey(key::ret, 13);
    });
    EXPECT_EQ(inputBox(manager, String("Name?"), String("abc"), &confirmed), String("x"));
    EXPECT_TRUE(confirmed);

    // The display closing: the content comes back, unconfirmed.
    inModal([&] {
        // The q replaces the selected text before the close, which shows that the content as
        // edited is returned, not the initial one. The flag was left true by the call before, so
        // reading false proves that it is written.
        typeKey('Q', 'q');
        DisplayCloseEvent e(display.get());
        eventManager.dispatch(e);
    });
    EXPECT_EQ(inputBox(manager, String("Name?"), String("abc"), &confirmed), String("q"));
    EXPECT_FALSE(confirmed);

    // The integer form: typed digits, then Ok, whose click commits them.
    inModal([&] {
        // The 4 replaces the initial 7 and the 2 follows it, giving 42 and not 742.
        typeKey('4', '4');
        typeKey('2', '2');
        clickAt(160, 156);
    });
    EXPECT_EQ(inputIntBox(manager, String("Count?"), 7, &confirmed), 42);
    EXPECT_TRUE(confirmed);

    // The close codes: Return 0x10, Ok 0x4.
    struct Case {
        const char* what;
        std::function<void()> step;
        int32_t code;
    };
    const Case cases[] = {
        {"Return", [] { typeKey(key::ret, 13); }, 0x10},
        {"keypad Enter", [] { typeKey(key::npenter, 13); }, 0x10},
        // The click that ends the edit presses Ok.
        {"Ok", [] { clickAt(160, 156); }, 0x4},
    };
    // The code tells how the box was closed, not whether it was confirmed: Return gives 0x10 and
    // Ok 0x4, and both count as confirmed. Callers need isConfirmed() for that.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* box = new WInputBox(manager, Rect{60, 70, 260, 170}, String("Input:"), String("Name?"), String("abc"));
        inModal(c.step);
        // The box is read after doModal() returns and is not deleted here; a closed window lives
        // until a later frame removes it.
        EXPECT_EQ(box->doModal(), c.code);
        EXPECT_TRUE(box->isConfirmed());
        EXPECT_EQ(box->entryBox()->getText(), String("abc"));
    }
    // Without a manager no box can open: the initial text comes straight back, unconfirmed.
    EXPECT_EQ(inputBox(nullptr, String("?"), String("abc"), &confirmed), String("abc"));
    EXPECT_FALSE(confirmed);
}

// A cancellable box (the join's password): Cancel, and Escape whether or not
// the entry holds the focus, close it unconfirmed; Ok still confirms.
TEST_F(StdDialogTest, ACancellableInputBoxClosesUnconfirmedByCancelAndEscape) {
    struct Case {
        const char* what;
        std::function<void()> step;
        bool confirmed;
    };
    // Box at (60, 70), 200 wide: Ok 10-95, Cancel 105-190, 24 from the bottom.
    const Case cases[] = {
        {"Cancel", [] { clickAt(60 + 150, 70 + 86); }, false},
        {"Escape in the entry", [] { typeKey(key::escape, 27); }, false},
        {"Escape after the entry's own", [] { clickAt(60 + 100, 70 + 30); typeKey(key::escape, 27); }, false},
        {"Ok", [] { clickAt(60 + 50, 70 + 86); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as the opposite of the expected value, so a call that left the flag alone would
        // fail the row.
        bool confirmed = !c.confirmed;
        inModal([&] {
            // Typing first gives the entry an edit in progress, which Cancel and Escape have to
            // drop out of. In the third row the click at local (100, 30) lands above the entry
            // before Escape is sent.
            typeKey('P', 'p');
            c.step();
        });
        inputBox(manager, String("Password:"), String(), &confirmed, true, String("Password"), true);
        EXPECT_EQ(confirmed, c.confirmed);
        EXPECT_EQ(manager->currentModal(), nullptr);
    }
}

// The progress interface's own arithmetic, as the JPEG writer uses it.
class FractionLog : public Status {
public:
    // Stands in for a display: keeps every fraction the base class computes, in order.
    void setFraction(float f) override { fractions.push_back(f); }
    std::vector<float> fractions;
};

// setProgress() reports done / total, and 0 when the total is zero or negative, so nothing is
// divided by it. begin() and setStep() report nothing themselves. advance(3) with a step of 2 adds
// 3 * 2 = 6 to done, and 6 / 8 gives the 0.75.
TEST_F(StdDialogTest, StatusFractions) {
    FractionLog s;
    s.setProgress(1, 4);
    s.setProgress(3, 0);
    s.setProgress(3, -2);
    s.begin(8);
    s.setStep(2);
    s.advance(3);
    EXPECT_EQ(s.fractions, (std::vector<float>{0.25f, 0.0f, 0.0f, 0.75f}));
    EXPECT_EQ(s.done(), 6);
}

TEST_F(StdDialogTest, ProgressDialog) {
    // Frames must not move the clock, so that the pump checks below control the time by clockMs()
    // alone.
    app->msPerFrame = 0;
    WStatusHandle status = WStatus::open(manager);
    EXPECT_EQ(status->rect(), (Rect{60, 70, 260, 170}));
    EXPECT_EQ(status->title(), String("Progress"));
    EXPECT_EQ(status->textLine()->rect(), (Rect{0, 10, 200, 60}));
    EXPECT_EQ(status->bar()->rect(), (Rect{20, 45, 180, 65}));
    EXPECT_EQ(status->cancelButton()->rect(), (Rect{50, 72, 150, 92}));
    EXPECT_EQ(status->step(), 0);
    // The full width is measured from the bar rather than written down, so the expected fills
    // follow its border. It is set on the bar directly, without going through the dialog's text or
    // pump.
    const int32_t fullWidth = [&] {
        status->bar()->setProgress(1.0f);
        return status->bar()->fillWidth();
    }();
    ASSERT_GT(fullWidth, 0);

    struct Case {
        const char* what;
        std::function<void()> report;
        std::string text;
        int32_t fill;
    };
    // A fraction is clamped to 0 to 1, and NaN, which a plain pair of comparisons could let
    // through, becomes 0. setProgress() shows the two numbers as given, even for a total that
    // cannot be divided by, while the bar stays empty.
    const Case cases[] = {
        {"fraction above 1", [&] { status->setFraction(1.7f); }, "100%", fullWidth},
        {"fraction below 0", [&] { status->setFraction(-0.2f); }, "0%", 0},
        {"not a number", [&] { status->setFraction(std::numeric_limits<float>::quiet_NaN()); }, "0%", 0},
        {"a half", [&] { status->setFraction(0.5f); }, "50%", fullWidth / 2},
        {"3 of 10", [&] { status->setProgress(3, 10); }, "3 / 10", int32_t(float(fullWidth) * 0.3f)},
        {"total 0", [&] { status->setProgress(3, 0); }, "3 / 0", 0},
        {"negative total", [&] { status->setProgress(3, -4); }, "3 / -4", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.report();
        EXPECT_EQ(stdString(status->textLine()->text()), c.text);
        EXPECT_EQ(status->bar()->fillWidth(), c.fill);
    }
    status->setText(String("Processing File"));
    EXPECT_EQ(status->title(), String("Processing File"));

    // The pump: one frame when the clock has passed the pump time, the time
    // moving on by 100 ms from its last value.
    const int64_t start = status->nextPumpTime();
    const int32_t frames = app->frames;
    status->setFraction(0.1f);
    EXPECT_EQ(app->frames, frames) << "not past the pump time yet";
    gui_test::clockMs() += 1;
    status->setFraction(0.2f);
    status->setFraction(0.3f);
    EXPECT_EQ(app->frames, frames + 1);
    EXPECT_EQ(status->nextPumpTime(), start + 100);
    gui_test::clockMs() += 350;  // 351 past the start: three pumps to catch up
    // advance(0) reports without making progress. A report pumps at most one frame: at start + 351
    // the pump time goes 200, 300, 400 past the start, and the last two of the five calls find it
    // in the future.
    for (int i = 0; i < 5; ++i) status->advance(0);
    EXPECT_EQ(app->frames, frames + 4);
    EXPECT_EQ(status->nextPumpTime(), start + 400);

    // Cancel, pressed during a pumped frame, is seen by the loop.
    EXPECT_FALSE(status->isCancelled());
    // Local (100, 82) is inside the Cancel button, 50 to 150 by 72 to 92. The click waits for a
    // frame to run, which the next report supplies: the clock is at start + 451, past the pump
    // time of start + 400.
    app->then([] { clickAt(60 + 100, 70 + 82); });
    gui_test::clockMs() += 100;
    status->setProgress(4, 10);
    EXPECT_TRUE(status->isCancelled());
    EXPECT_EQ(clicks.size(), 1u);

    // The handle ends it: closed now, deleted by the next frame.
    WStatus* raw = status.get();
    status.reset();
    EXPECT_EQ(raw->parent(), nullptr);
    EXPECT_EQ(manager->queuedCount(), 1u);
    frame();
    EXPECT_EQ(manager->queuedCount(), 0u);
}

// The box is 55 by 20 and sits in the bottom right corner of its parent: 800 - 55 = 745 and 600 -
// 20 = 580, or 265 and 220 on the 320 by 240 screen.
TEST_F(StdDialogTest, FrameRateBox) {
    auto* parent = new WWindow(manager, Rect{0, 0, 800, 600});
    auto* corner = new WFPSBox(parent);
    EXPECT_EQ(corner->rect(), (Rect{745, 580, 800, 600}));
    auto* box = new WFPSBox(manager);
    EXPECT_EQ(box->rect(), (Rect{265, 220, 320, 240}));
    // Creating the windows marks areas dirty; clearing them leaves the list to what draw() adds.
    // The box marks its own rect while drawing, which keeps the figure up to date without input.
    takeDirty();
    gui_test::RecordingContext dc;
    box->draw(dc);
    EXPECT_EQ(dc.text(), "fps:" + std::to_string(manager->frameRate()));
    ASSERT_FALSE(dc.glyphs.empty());
    EXPECT_EQ(dc.glyphs[0].color, guiColor(style->windowText));
    EXPECT_EQ(gui_test::rectsOf(manager->dirtyList()), (std::vector<Rect>{Rect{265, 220, 320, 240}}))
        << "it asks to be drawn again";
}

TEST_F(StdDialogTest, AnyKeyDialog) {
    Rect where;
    std::string text;
    inModal([&] {
        auto* box = modal<WAnyKeyDialog>();
        ASSERT_NE(box, nullptr);
        where = box->rect();
        // Relies on the text being the first child; a child added before it would make the cast
        // fail.
        auto* line = dynamic_cast<WText*>(box->firstChild());
        ASSERT_NE(line, nullptr);
        text = stdString(line->text());
        EXPECT_EQ(line->rect(), (Rect{0, 20, 300, 120}));
        // F1 carries no character, so the dialog has to react to the key itself.
        typeKey(key::f1, 0);
    });
    EXPECT_EQ(anyKeyDialog(manager, String("Paused")), closeCancel);
    EXPECT_EQ(where, (Rect{10, 60, 310, 180}));
    EXPECT_EQ(text, "Press Any Key To Continue ...");
}

// The byte limit is shown in whole units of 1000 and multiplied back by Ok, so 1999 shows as 1 and
// is written as 1000. The value -1 passes through unscaled both ways. A limit of 500 shows as 0,
// yet Ok leaves it at 500 instead of writing 0.
TEST_F(StdDialogTest, UndoOptionsShowAndWriteLimits) {
    struct Case {
        int32_t bytes;
        int32_t shown;
        int32_t written;  // by Ok, unchanged
    };
    const Case cases[] = {
        {1999, 1, 1000}, {-1, -1, -1}, {500, 0, 500}, {0, 0, 0}, {2500000, 2500, 2500000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        UndoHistory history(Callback(), c.bytes, 20);
        auto* dialog = new WUndoOptionsDialog(manager, &history);
        EXPECT_EQ(dialog->rect(), (Rect{10, 60, 310, 180}));
        EXPECT_EQ(dialog->title(), String("Undo Options"));
        EXPECT_EQ(dialog->byteLimitBox()->rect(), (Rect{200, 28, 270, 48}));
        EXPECT_EQ(dialog->levelLimitBox()->rect(), (Rect{200, 60, 270, 80}));
        EXPECT_EQ(dialog->byteLimitBox()->value(), c.shown);
        EXPECT_EQ(dialog->levelLimitBox()->value(), 20);
        // The handler is called directly, without a click event, and takes null for it. Ok closes
        // with closeCancel too, so the code does not tell whether the limits were written.
        dialog->onOk(nullptr);
        EXPECT_EQ(history.byteLimit(), c.written);
        EXPECT_EQ(history.levelLimit(), 20);
        EXPECT_EQ(dialog->closeCode(), closeCancel);
        // Deletes the closed dialog while the history it points to is still in scope.
        frame();
    }

    // Values typed below -1 become -1; kilobytes past the range saturate.
    UndoHistory history(Callback(), 4000, 5);
    auto* dialog = new WUndoOptionsDialog(manager, &history);
    for (WIntBox* box : {dialog->byteLimitBox(), dialog->levelLimitBox()}) {
        // setText() puts in the raw text and commit() turns it into a value; the limits are
        // compared after the flush, once queued events have been delivered.
        box->setText(String("-5"));
        box->commit();
    }
    flush();
    EXPECT_EQ(dialog->byteLimitBox()->value(), -1);
    EXPECT_EQ(dialog->levelLimitBox()->value(), -1);
    // 3000000 * 1000 is 3,000,000,000, above the 32-bit maximum of 2,147,483,647, so the limit
    // stops there instead of wrapping to a negative number.
    dialog->byteLimitBox()->setValue(3000000);
    dialog->onOk(nullptr);
    EXPECT_EQ(history.byteLimit(), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(history.levelLimit(), -1);
}

TEST_F(StdDialogTest, UndoOptionsButtonsBothCloseWith0x10) {
    // One history serves both rows, so their order matters: Cancel has to find the initial 8000
    // untouched before Ok writes 2 * 1000 = 2000.
    UndoHistory history(Callback(), 8000, 10);
    struct Case {
        const char* what;
        Point at;
        int32_t bytes, levels;
    };
    // The dialog stands at (10, 60); Ok at (50, 94), Cancel at (160, 94).
    const Case cases[] = {{"Cancel", {10 + 200, 60 + 104}, 8000, 10}, {"Ok", {10 + 90, 60 + 104}, 2000, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* dialog = new WUndoOptionsDialog(manager, &history);
        // The same edit is made in both rows; the close codes are equal, so the history alone
        // shows whether it was applied or dropped.
        dialog->byteLimitBox()->setValue(2);
        inModal([&] { clickAt(c.at.x, c.at.y); });
        EXPECT_EQ(dialog->doModal(), closeCancel);
        EXPECT_EQ(history.byteLimit(), c.bytes);
        EXPECT_EQ(history.levelLimit(), c.levels);
    }
}

}  // namespace std_dialogs_test
