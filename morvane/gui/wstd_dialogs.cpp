/*
 * Builds the stock dialogs and wraps them in functions that block until the user answers. The
 * wrappers create a window centred in the parent, set it up, run it through runModal and then read
 * the result from the closed but not yet deleted window; without a parent they return a default at
 * once. Message boxes close with a button's place counted from 1, which messageBox turns back into
 * a button bit. WStatus is different: it runs no modal loop, and the working code's progress
 * reports pump the application instead.
 */
#include "morvane/gui/wstd_dialogs.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "morvane/core/application.h"
#include "morvane/core/log.h"
#include "morvane/display/draw_context.h"
#include "morvane/event/key_codes.h"
#include "morvane/gui/undo_history.h"
#include "morvane/gui/wbackground.h"
#include "morvane/gui/wbutton.h"
#include "morvane/gui/wedit_box.h"
#include "morvane/gui/wfile_dialog.h"
#include "morvane/gui/wtext.h"
#include "morvane/style/style_manager.h"
#include "morvane/time/time_manager.h"
#include "morvane/window/window_manager.h"

namespace {

// The source name and line under which errorBox reports.
constexpr const char* errorSource = "morvane/gui/wstd_dialogs";
constexpr int32_t errorLine = 194;

// A button bit and its caption, with a tilde before the hot key letter.
struct LabelBit {
    int32_t bit;
    const char* label;
};
// The order here is the order of the buttons in a box. messageBoxLabels, messageBox and
// buttonPosition all walk this table, so their indices agree only while they share it. It also
// settles shared hot keys: Apply and Open both use P, and the earlier one answers.
constexpr LabelBit labelBits[] = {{closeYes, "~Yes"},     {closeNo, "~No"},         {closeOk, "~Ok"},
                                  {closeAccept, "~Accept"}, {closeCancel, "~Cancel"}, {closeClose, "C~lose"},
                                  {closeRetry, "~Retry"},   {closeApply, "A~pply"},   {closeIgnore, "~Ignore"},
                                  {closeAbort, "A~bort"},   {closeOpen, "O~pen"},     {closeSave, "~Save"}};

// Changes ASCII letters only; other bytes pass through.
uint8_t upper(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 'a' + 'A') : c; }

Font* normalFontOf(const WWindow* w) { return w->style() ? w->style()->normalFont : nullptr; }

// A rectangle of the size centred in the parent (half sizes by signed
// integer division).
Rect centredIn(const WWindow* parent, int32_t w, int32_t h) {
    const int32_t cx = parent ? parent->width() / 2 : 0, cy = parent ? parent->height() / 2 : 0;
    // The far edges are the near edges plus the full size, so an odd size loses no pixel to the
    // halving. A 300 by 100 box in a 640 by 480 parent gets 170, 190, 470, 290.
    return Rect{cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h};
}

// Runs the window modally. A loop that ended without the window closing
// (the application quitting) closes it, so it never stays on the screen.
int32_t runModal(WWindow* w) {
    const int32_t code = w->doModal();
    if (!(w->stateFlags() & WWindow::queuedForDeletion)) w->close(0);
    return code;
}

}  // namespace

// WMessageBox

WMessageBox::WMessageBox(WWindow* parent, const Rect& rect, const String& title, const String& message,
                         const std::vector<String>& labels)
    : WDialog(parent, rect, title) {
    const int32_t w = width(), h = height();
    textList_ = new WTextList(this, Rect{0, 20, w, h - 20}, normalFontOf(this));
    textList_->setText(String("<Jc>") + message, 0);
    const uint32_t n = uint32_t(labels.size());
    // The space left over is shared among the gaps before, between and after the buttons: 60 spare
    // pixels and two buttons give three gaps of 20. When the buttons need more than the width, the
    // gap is 0 and they stand edge to edge.
    const int32_t gap = n == 0 ? 0 : int32_t(uint32_t(std::max(0, w - buttonWidth * int32_t(n))) / (n + 1));
    int32_t x = gap;
    for (const String& label : labels) {
        String caption = label;
        uint8_t hotKey = 0;
        // Removing the tilde moves the marked letter to the tilde's own index: "C~lose" becomes
        // "Close", and index 1 gives the hot key L. A label without a tilde, or with one at its
        // end, gets hot key 0, which no key press matches.
        const int32_t tilde = label.findFirstOf("~");
        if (tilde >= 0) {
            caption = label.substr(0, uint32_t(tilde)) + label.substr(uint32_t(tilde) + 1);
            if (uint32_t(tilde) < caption.length()) hotKey = upper(uint8_t(caption[uint32_t(tilde)]));
        }
        buttons_.push_back(new WButton(this, Rect{x, h - 24, x + buttonWidth, h - 4},
                                       makeCallback(this, &WMessageBox::onButton), caption));
        // Pushed even when 0, so that hotKeys_ and buttons_ keep the same indices.
        hotKeys_.push_back(hotKey);
        x += gap + buttonWidth;
    }
}

WMessageBox::~WMessageBox() = default;

void WMessageBox::onButton(Event* event) {
    const WWindow* pressed = static_cast<ButtonPressEvent*>(event)->button;
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i] == pressed) {
            // Counted from 1, which leaves 0 free for a box closed without an answer.
            requestClose(int32_t(i + 1));
            return;
        }
}

bool WMessageBox::onKeyPress(uint8_t key, uint8_t, uint16_t) {
    // Both sides are upper case, so the hot key works with or without Shift. The key is consumed
    // even when no button matches.
    const uint8_t k = upper(key);
    for (size_t i = 0; i < hotKeys_.size(); ++i)
        if (hotKeys_[i] != 0 && hotKeys_[i] == k) {
            requestClose(int32_t(i + 1));
            break;
        }
    return true;
}

std::vector<String> messageBoxLabels(int32_t buttons) {
    std::vector<String> labels;
    for (const LabelBit& b : labelBits)
        if (buttons & b.bit) labels.emplace_back(b.label);
    return labels;
}

namespace {

// Returns the first bit of the order that is present, or 0 for no answer. Yes and No give Yes for
// Enter and No for Escape. Ok alone is absent from the Escape list, but the single-bit test at the
// end still returns it.
int32_t firstOf(int32_t buttons, std::initializer_list<int32_t> order) {
    for (int32_t bit : order)
        if (buttons & bit) return bit;
    // One button: both keys answer it.
    return buttons != 0 && (buttons & (buttons - 1)) == 0 ? buttons : 0;
}

// The box's keys answer the buttons of its bits (messageBoxLabels' order).
void answerByBits(WMessageBox& box, int32_t buttons) {
    const auto at = [&](int32_t bit) -> WWindow* {
        // An answer of 0 gives position -1 and so a null button, meaning the key has no button to
        // press.
        const int32_t i = buttonPosition(buttons, bit);
        return i >= 0 && size_t(i) < box.buttons().size() ? box.buttons()[size_t(i)] : nullptr;
    };
    box.setKeyButtons(at(enterAnswer(buttons)), at(escapeAnswer(buttons)));
}

}  // namespace

int32_t enterAnswer(int32_t buttons) {
    return firstOf(buttons, {closeYes, closeOk, closeAccept, closeSave, closeOpen, closeApply, closeRetry});
}

int32_t escapeAnswer(int32_t buttons) {
    // Cancel stands before No, so in a box with Save, No and Cancel the Escape key cancels rather
    // than answering No.
    return firstOf(buttons, {closeCancel, closeNo, closeClose, closeAbort, closeIgnore});
}

// Counts the present bits that come before this one in the table: with Yes, No and Cancel, Cancel
// is at 2. The result is -1 for a bit that is not in the mask or not in the table.
int32_t buttonPosition(int32_t buttons, int32_t bit) {
    if (!(buttons & bit) || bit == 0) return -1;
    int32_t i = 0;
    for (const LabelBit& b : labelBits) {
        if (b.bit == bit) return i;
        if (buttons & b.bit) ++i;
    }
    return -1;
}

int32_t messageBox(WWindow* parent, const String& title, const String& message, int32_t buttons) {
    if (!parent) return 0;
    // Collected in the same order as the labels, so the code k belongs to bits[k - 1]. With Yes
    // and No, pressing the second button closes with 2 and returns closeNo.
    std::vector<int32_t> bits;
    for (const LabelBit& b : labelBits)
        if (buttons & b.bit) bits.push_back(b.bit);
    auto* box = new WMessageBox(parent, centredIn(parent, 300, 100), title, message, messageBoxLabels(buttons));
    answerByBits(*box, buttons);
    const int32_t k = runModal(box);
    // A code outside the list, such as the 0 of a box that ended without a button, returns 0.
    return k >= 1 && size_t(k) <= bits.size() ? bits[size_t(k - 1)] : 0;
}

void errorBox(WWindow* parent, const String& message) {
    // Logged before the parent check, so the message is recorded even when no box can be shown.
    // The "%s" keeps percent signs in the message from being read as format codes.
    Log::reportTo(warningLog, errorSource, errorLine, "%s", message.c_str());
    if (!parent) return;
    auto* box = new WMessageBox(parent, centredIn(parent, 300, 100), String("Error"), message,
                                std::vector<String>{String("~Ok")});
    answerByBits(*box, closeOk);
    runModal(box);
}

namespace {

bool runFileDialog(WWindow* parent, String& path, const String& title, bool save,
                   const std::function<void(WFileDialog&)>& prepare = {}) {
    if (!parent) return false;
    auto* dialog = new WFileDialog(parent, title, path, save);
    // Runs before the modal loop, so the dialog is set up before the user can act in it. An empty
    // function is skipped.
    if (prepare) prepare(*dialog);
    // The dialog lives until the manager's next deletion pass, so its
    // result can be read after the loop.
    if (runModal(dialog) != (save ? closeSave : closeOpen)) return false;
    // Reached only after the matching open or save code; on any other outcome the caller's path
    // keeps its old value.
    path = dialog->result();
    return true;
}

}  // namespace

bool fileOpenDialog(WWindow* parent, String& path, const String& title) {
    return runFileDialog(parent, path, title, false);
}

bool fileSaveDialog(WWindow* parent, String& path, const String& title) {
    return runFileDialog(parent, path, title, true);
}

bool fileChooseDialog(WWindow* parent, String& path, const String& title, const String& folderName,
                      const String& kind, std::function<String(const String& file)> titleOf) {
    // Capturing by reference is enough because the function runs inside this call, and once at
    // most, so titleOf can be moved.
    return runFileDialog(parent, path, title, false,
                         [&](WFileDialog& d) { d.confine(folderName, kind, std::move(titleOf)); });
}

// WInputBox

WInputBox::WInputBox(WWindow* parent, const Rect& rect, const String& title, const String& prompt,
                     const String& initial)
    : WDialog(parent, rect, title) {
    addPrompt(prompt);
    entryBox_ = new WEditBox(this, entryRect(), initial, makeCallback(this, &WInputBox::onEntryChange));
    addOkButton();
}

WInputBox::WInputBox(WWindow* parent, const Rect& rect, const String& title, const String& prompt, int32_t initial)
    : WDialog(parent, rect, title) {
    addPrompt(prompt);
    // An integer entry, which inputIntBox relies on when it casts entryBox() to WIntBox.
    entryBox_ = new WIntBox(this, entryRect(), initial, makeCallback(this, &WInputBox::onEntryChange));
    addOkButton();
}

WInputBox::~WInputBox() = default;

void WInputBox::addPrompt(const String& prompt) {
    // In line with the entry box: from x 0 its text stood on the border.
    promptList_ = new WTextList(this, Rect{5, 18, width() - 5, height() - 40}, normalFontOf(this));
    promptList_->setText(prompt, 0);
}

Rect WInputBox::entryRect() const { return Rect{5, height() - 50, width() - 5, height() - 30}; }

void WInputBox::addOkButton() {
    const int32_t x = (width() - 100) / 2, h = height();
    okButton_ = new WButton(this, Rect{x, h - 24, x + 100, h - 4}, makeCallback(this, &WInputBox::onOk), String("Ok"));
}

void WInputBox::addCancelButton() {
    // A second call would add another Cancel button over the first.
    if (cancellable_) return;
    cancellable_ = 1;
    // Two equal buttons with 10 pixels at the sides and between them: a width of 200 gives 85
    // each, Ok from 10 to 95 and Cancel from 105 to 190.
    const int32_t w = (width() - 30) / 2, h = height();
    okButton_->moveTo(Point{10, h - 24});
    okButton_->resize(Size{w, 20});
    new WButton(this, Rect{20 + w, h - 24, 20 + 2 * w, h - 4}, makeCallback(this, &WInputBox::onCancel),
                String("Cancel"));
}

bool WInputBox::keyPress(uint8_t keyCode, uint8_t character, uint16_t modifiers) {
    // Before the entry: its own Escape only ends the edit.
    if (cancellable_ && keyCode == key::escape) {
        onCancel(nullptr);
        return true;
    }
    return WDialog::keyPress(keyCode, character, modifiers);
}

void WInputBox::onCancel(Event*) {
    // Enter in the entry closes with the same code as Cancel, so confirmed_ is what tells the two
    // apart.
    confirmed_ = 0;
    close(closeCancel);
}

void WInputBox::onDoModal() { entryBox_->selectAll(); }

void WInputBox::onEntryChange(Event* event) {
    // Other reasons for a text change leave the box open.
    if (static_cast<TextChangedEvent*>(event)->reason != TextChangedEvent::byEnter) return;
    confirmed_ = 1;
    close(closeCancel);
}

void WInputBox::onOk(Event* event) {
    confirmed_ = 1;
    closeWithOk(event);
    // A box that refused to close stays unconfirmed.
    if (!(stateFlags() & queuedForDeletion)) confirmed_ = 0;
}

String inputBox(WWindow* parent, const String& prompt, const String& initial, bool* confirmed, bool masked,
                const String& title, bool cancellable) {
    // Set first, so that the return without a parent also reports an unconfirmed input.
    if (confirmed) *confirmed = false;
    if (!parent) return initial;
    auto* box = new WInputBox(parent, centredIn(parent, 200, 100), title.isEmpty() ? String("Input:") : title,
                              prompt, initial);
    box->entryBox()->setMasked(masked);
    if (cancellable) box->addCancelButton();
    runModal(box);
    if (confirmed) *confirmed = box->isConfirmed();
    // The entry's text is returned after a cancel too, so a caller that must tell the difference
    // has to pass confirmed.
    return box->entryBox()->getText();
}

int32_t inputIntBox(WWindow* parent, const String& prompt, int32_t initial, bool* confirmed) {
    if (confirmed) *confirmed = false;
    if (!parent) return initial;
    auto* box = new WInputBox(parent, centredIn(parent, 200, 100), String("Input:"), prompt, initial);
    runModal(box);
    if (confirmed) *confirmed = box->isConfirmed();
    // The cast holds because the int32_t initial value selects the constructor that makes a
    // WIntBox.
    return static_cast<WIntBox*>(box->entryBox())->value();
}

// WStatus

void WStatusCloser::operator()(WStatus* status) const {
    // Closes the window instead of deleting it, which leaves the deletion to the window manager.
    if (status) status->close(0);
}

WStatusHandle WStatus::open(WWindow* parent) { return WStatusHandle(new WStatus(parent)); }

WStatus::WStatus(WWindow* parent) : WDialog(parent, Rect{}, String("Progress")) {
    step_ = 0;
    // Starting at the current time lets the first report pump as soon as the clock has moved on.
    nextPumpTime_ = getTimeMs();
    const Rect r = centredIn(parent, 200, 100);
    // Placed and sized before the children, whose rectangles come from width() and height().
    moveTo(Point{r.left, r.top});
    resize(Size{200, 100});
    const int32_t w = width(), h = height();
    text_ = new WText(this, Rect{0, 10, w, h - 40}, String(), 2);
    bar_ = new WProgressBar(this, Rect{20, 45, w - 20, 65});
    cancelButton_ = new WButton(this, Rect{(w - 100) / 2, h - 28, (w - 100) / 2 + 100, h - 8},
                                makeCallback(this, &WStatus::onCancel), String("Cancel"));
}

WStatus::~WStatus() = default;

// Only records the request: the window stays open, and the working code has to look at the flag
// and stop itself.
void WStatus::onCancel(Event*) { cancelled_ = 1; }

// Goes to the title, because the line in the window is rewritten by each progress report.
void WStatus::setText(const String& text) { setTitle(text); }

void WStatus::setProgress(int32_t done, int32_t total) {
    String line;
    line.format("%d / %d", done, total);
    text_->setText(line);
    // A total of 0 or less shows an empty bar and avoids the division; 3 of 4 gives 0.75.
    bar_->setProgress(total > 0 ? float(double(done) / double(total)) : 0.0f);
    pump();
}

void WStatus::setFraction(float fraction) {
    // NaN is replaced first because min and max would let it through, and casting it to an integer
    // is undefined. The percentage is truncated, so 0.999 shows as 99%.
    float shown = std::isnan(fraction) ? 0.0f : fraction;
    shown = std::max(std::min(shown, 1.0f), 0.0f);
    String line;
    line.format("%d%%", int32_t(shown * 100.0f));
    text_->setText(line);
    bar_->setProgress(fraction);
    pump();
}

void WStatus::pump() {
    if (getTimeMs() <= nextPumpTime_) return;
    // Advanced from the last pump time, not from now: after a long pause
    // the next reports each pump until the clock is caught up.
    nextPumpTime_ += pumpIntervalMs;
    WWindowManager* m = manager();
    Application* app = m ? m->application() : nullptr;
    if (!app) return;
    // Handles waiting input and redraws in the middle of the caller's work, which is how a click
    // on Cancel gets noticed. Other event handlers can therefore run inside setProgress and
    // setFraction, and the caller's data must be ready for that.
    app->processEvents();
    app->process();
    app->render();
}

// WFPSBox

WFPSBox::WFPSBox(WWindow* parent) : WDraggableWindow(parent, Rect{}) {
    resize(Size{55, 20});
    // The bottom right corner of the parent: 585, 460 in a 640 by 480 one.
    if (parent) moveTo(Point{parent->width() - 55, parent->height() - 20});
}

WFPSBox::~WFPSBox() = default;

void WFPSBox::draw(DrawContext& dc) {
    Style* s = style();
    if (!s) return;
    const Rect all{0, 0, width(), height()};
    s->drawPanel(dc, all, true);
    String text;
    text.format("fps:%d", manager() ? manager()->frameRate() : 0);
    s->drawText(dc, s->normalFont, s->windowText, all, text, 0, false);
    // Asks for another redraw from within the draw, so the number keeps following the frame rate.
    invalidate();
}

// WAnyKeyDialog

WAnyKeyDialog::WAnyKeyDialog(WWindow* parent, const String& title) : WDialog(parent, Rect{100, 100, 350, 200}, title) {
    const int32_t cx = parent ? parent->width() / 2 : 0, cy = parent ? parent->height() / 2 : 0;
    // Replaces the rectangle given to the base class with a centred one, before the text takes its
    // size from the window.
    moveTo(Point{cx - 150, cy - 60});
    resize(Size{300, 120});
    new WText(this, Rect{0, 20, width(), height()}, String("Press Any Key To Continue ..."), 2);
}

WAnyKeyDialog::~WAnyKeyDialog() = default;

bool WAnyKeyDialog::onKeyPress(uint8_t, uint8_t, uint16_t) {
    close(closeCancel);
    return true;
}

int32_t anyKeyDialog(WWindow* parent, const String& title) {
    if (!parent) return 0;
    return runModal(new WAnyKeyDialog(parent, title));
}

// WUndoOptionsDialog

WUndoOptionsDialog::WUndoOptionsDialog(WWindow* parent, UndoHistory* history)
    : WDialog(parent, Rect{}, String("Undo Options")), history_(history) {
    const int32_t cx = parent ? parent->width() / 2 : 0, cy = parent ? parent->height() / 2 : 0;
    moveTo(Point{cx - 150, cy - 60});
    resize(Size{300, 120});
    const int32_t w = width(), h = height();
    new WText(this, Rect{10, 28, w, 48}, String("Buffer Size (-1 for no limit):"), 0);
    new WText(this, Rect{w - 25, 28, w, 48}, String("KB"), 0);
    new WText(this, Rect{10, 60, w, 80}, String("Undo Levels (-1 for no limit):"), 0);
    new WText(this, Rect{w - 25, 60, w, 80}, String("Ops"), 0);
    // A missing history is shown as having no limits.
    const int32_t bytes = history_ ? history_->byteLimit() : -1;
    // No limit stays -1 rather than showing as 0 KB.
    shownKb_ = bytes < 0 ? -1 : bytes / 1000;
    byteLimitBox_ = new WIntBox(this, Rect{200, 28, w - 30, 48}, shownKb_,
                                makeCallback(this, &WUndoOptionsDialog::onLimitChange));
    levelLimitBox_ = new WIntBox(this, Rect{200, 60, w - 30, 80}, history_ ? history_->levelLimit() : -1,
                                 makeCallback(this, &WUndoOptionsDialog::onLimitChange));
    new WButton(this, Rect{w / 2 - 100, h - 26, w / 2 - 10, h - 6}, makeCallback(this, &WUndoOptionsDialog::onOk),
                String("Ok"));
    new WButton(this, Rect{w / 2 + 10, h - 26, w / 2 + 100, h - 6}, makeCallback(this, &WWindow::closeWithCancel),
                String("Cancel"));
}

WUndoOptionsDialog::~WUndoOptionsDialog() = default;

void WUndoOptionsDialog::onLimitChange(Event* event) {
    WWindow* source = static_cast<TextChangedEvent*>(event)->window;
    // Both boxes share this handler, and the event's window tells which one changed. Setting -1
    // cannot start a loop, since -1 no longer passes the test.
    for (WIntBox* box : {byteLimitBox_, levelLimitBox_})
        if (box == source && box->value() < -1) box->setValue(-1);
}

void WUndoOptionsDialog::onOk(Event*) {
    if (history_) {
        // Limited to -1 again, so the result does not depend on onLimitChange having run.
        const int32_t kb = std::max(byteLimitBox_->value(), -1);
        // The product is formed in 64 bits and capped: 3000000 KB would be 3000000000 bytes, more
        // than an int32_t holds, and becomes 2147483647. A limit of 500 bytes is shown as 0 and,
        // left alone, stays 500.
        int32_t bytes;
        if (kb == -1)
            bytes = -1;
        else if (kb == 0 && shownKb_ == 0 && history_->byteLimit() > 0)
            // A limit below 1 KB shows as 0; left as it was, it stays as it
            // was instead of dropping the whole history.
            bytes = history_->byteLimit();
        else
            bytes = int32_t(std::min<int64_t>(int64_t(kb) * 1000, std::numeric_limits<int32_t>::max()));
        history_->setByteLimit(bytes);
        history_->setLevelLimit(std::max(levelLimitBox_->value(), -1));
    }
    close(closeCancel);
}
