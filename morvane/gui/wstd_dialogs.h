#pragma once
// The engine's ready-made dialogs and the functions that open them: message
// and error boxes that answer with the close code of the pressed button,
// prompts for a line of text or a number, the progress dialog that keeps
// the screen alive while a long loop runs, the frame-rate box, the any-key
// prompt, the editor of an undo history's limits, and the functions that
// run the file dialog.
//
// Each dialog lays its controls out at fixed pixel rectangles and centres
// itself in its parent. The modal ones are created on the heap, run by
// doModal and deleted by the window manager in a later frame, so the
// functions that open them read the results out of the closed box. The
// progress dialog is not modal: its user holds it through a WStatusHandle,
// which closes it when the work ends.
#include <functional>
#include <cstdint>
#include <memory>
#include <vector>

#include "morvane/gui/status.h"
#include "morvane/gui/wdialog.h"

class UndoHistory;
class WButton;
class WEditBox;
class WIntBox;
class WProgressBar;
class WText;
class WTextList;

// A modal box with a centred message and a row of buttons; it closes with
// the 1-based position of the pressed button. A label's "~" marks its hot
// key (the next character, upper-cased) and is not shown.
class WMessageBox : public WDialog {
public:
    static constexpr int32_t buttonWidth = 95;

    WMessageBox(WWindow* parent, const Rect& rect, const String& title, const String& message,
                const std::vector<String>& labels);
    ~WMessageBox() override;

    // A hot key (either case) closes with its button's position, the first
    // button of a shared key winning. Every key is consumed.
    bool onKeyPress(uint8_t key, uint8_t character, uint16_t modifiers) override;
    // The buttons' target.
    void onButton(Event* event);

    WTextList* textList() const { return textList_; }
    const std::vector<WButton*>& buttons() const { return buttons_; }
    const std::vector<uint8_t>& hotKeys() const { return hotKeys_; }

private:
    WTextList* textList_ = nullptr;
    std::vector<WButton*> buttons_;
    std::vector<uint8_t> hotKeys_;
};

// The labels of the message box buttons by close-code bit, in the order they
// are placed: "~Yes" for 0x1 through "~Save" for 0x800.
std::vector<String> messageBoxLabels(int32_t buttons);

// Which of a box's buttons (an OR of close-code bits) the keys answer:
// Enter the first that goes on (yes, ok, accept, save, open, apply,
// retry), Escape the first way back (cancel, no, close, abort, ignore);
// a box of one button answers both with it. 0 where none fits.
int32_t enterAnswer(int32_t buttons);
int32_t escapeAnswer(int32_t buttons);
// The position (from 0) of a close-code bit among a box's buttons, in
// their order; -1 when the bit is not one of them.
int32_t buttonPosition(int32_t buttons, int32_t bit);

// Runs a message box centred 300 by 100 in the parent with a button for
// each close-code bit set; the bit of the pressed button, or 0 when the box
// closed otherwise (the display closing) or there is no parent.
int32_t messageBox(WWindow* parent, const String& title, const String& message, int32_t buttons);
// Reports the message (as plain text) on the warning channel, then runs a
// box titled "Error" with the message and an Ok button.
void errorBox(WWindow* parent, const String& message);

// Run a WFileDialog (open or save) from the path, modally. True, with the
// chosen device-relative name written into `path`, when a name was
// accepted; false otherwise (and without a parent), `path` unchanged.
bool fileOpenDialog(WWindow* parent, String& path, const String& title);
bool fileSaveDialog(WWindow* parent, String& path, const String& title);
// The open dialog of a player's screen: confined to the path's folder, the
// files shown by title (WFileDialog::confine).
bool fileChooseDialog(WWindow* parent, String& path, const String& title, const String& folderName,
                      const String& kind, std::function<String(const String& file)> titleOf);

// A modal prompt for one line of text or one integer. Return in the entry
// closes it with 0x10, the Ok button with 0x4; either confirms it.
class WInputBox : public WDialog {
public:
    WInputBox(WWindow* parent, const Rect& rect, const String& title, const String& prompt, const String& initial);
    WInputBox(WWindow* parent, const Rect& rect, const String& title, const String& prompt, int32_t initial);
    ~WInputBox() override;

    // Gives the entry the focus with its text selected.
    void onDoModal() override;
    // A Cancel button right of Ok, which moves left; from then on Cancel
    // and Escape (whether or not the entry holds the focus) close the box
    // unconfirmed.
    void addCancelButton();
    bool keyPress(uint8_t key, uint8_t character, uint16_t modifiers) override;
    void onCancel(Event* event);
    // Targets of the entry and of the Ok button.
    void onEntryChange(Event* event);
    void onOk(Event* event);

    // Closed by Return or Ok (not by the display closing, say).
    bool isConfirmed() const { return confirmed_ != 0; }
    WTextList* promptList() const { return promptList_; }
    // A WIntBox in the integer form.
    WEditBox* entryBox() const { return entryBox_; }

private:
    void addPrompt(const String& prompt);
    Rect entryRect() const;
    void addOkButton();

    WTextList* promptList_ = nullptr;
    WEditBox* entryBox_ = nullptr;
    WWindow* okButton_ = nullptr;
    uint8_t confirmed_ = 0;
    uint8_t cancellable_ = 0;
};

// Each runs an input box centred 200 by 100 in the parent, titled "Input:",
// and returns the entry's content however the box closed; `confirmed`, when
// given, tells whether Return or Ok closed it. Without a parent nothing is
// shown and the initial value comes back unconfirmed.
// A masked box hides the entry (a password: WEditBox::setMasked); an empty
// title is "Input:". A cancellable box has Cancel beside Ok, and Escape
// closes it too (WInputBox::addCancelButton).
String inputBox(WWindow* parent, const String& prompt, const String& initial, bool* confirmed = nullptr,
                bool masked = false, const String& title = String(), bool cancellable = false);
int32_t inputIntBox(WWindow* parent, const String& prompt, int32_t initial, bool* confirmed = nullptr);

class WStatus;
// Ends the progress dialog (close, deleted by the manager later).
struct WStatusCloser {
    void operator()(WStatus* status) const;
};
using WStatusHandle = std::unique_ptr<WStatus, WStatusCloser>;

// The progress dialog: a title, a text line, a bar and a Cancel button,
// 200 by 100 in the middle of its parent. Every report pumps one frame of
// the application at most every 100 ms of the engine clock, so the screen
// and the Cancel button live while the caller's loop runs. Must not outlive
// the window tree it stands in.
class WStatus : public Status, public WDialog {
public:
    static constexpr int64_t pumpIntervalMs = 100;

    // The dialog on the parent, in a handle that closes it.
    static WStatusHandle open(WWindow* parent);
    explicit WStatus(WWindow* parent);

    // The title.
    void setText(const String& text) override;
    // Shows "done / total" and gives the bar done / total (0 when the total
    // is 0 or less); pumps.
    void setProgress(int32_t done, int32_t total) override;
    // Shows the fraction, clamped to 0..1, as a whole percentage and gives
    // the bar the fraction as it is; pumps.
    void setFraction(float fraction) override;
    bool isCancelled() override { return cancelled_ != 0; }

    // The Cancel button's target.
    void onCancel(Event* event);

    WText* textLine() const { return text_; }
    WProgressBar* bar() const { return bar_; }
    WButton* cancelButton() const { return cancelButton_; }
    int64_t nextPumpTime() const { return nextPumpTime_; }

protected:
    // Deleted by the window manager after close, never by its user.
    ~WStatus() override;

private:
    // One frame of the application when the clock has passed the pump time.
    void pump();

    uint8_t cancelled_ = 0;
    WText* text_ = nullptr;
    WProgressBar* bar_ = nullptr;
    WButton* cancelButton_ = nullptr;
    int64_t nextPumpTime_ = 0;
};

// A small draggable box at its parent's bottom-right corner showing the
// window manager's frame rate; it redraws every frame.
class WFPSBox : public WDraggableWindow {
public:
    explicit WFPSBox(WWindow* parent);
    ~WFPSBox() override;

    void draw(DrawContext& dc) override;
};

// A modal box that any key closes with 0x10.
class WAnyKeyDialog : public WDialog {
public:
    WAnyKeyDialog(WWindow* parent, const String& title);
    ~WAnyKeyDialog() override;

    bool onKeyPress(uint8_t key, uint8_t character, uint16_t modifiers) override;
};

// Runs a WAnyKeyDialog; its close code (0x10 for a key; 0 without a parent).
int32_t anyKeyDialog(WWindow* parent, const String& title);

// Edits an undo history's byte limit (in KB, -1 for none) and level limit
// (-1 for none); Ok applies them, Cancel does not; both close with 0x10.
// The history must outlive the dialog's modal run.
class WUndoOptionsDialog : public WDialog {
public:
    WUndoOptionsDialog(WWindow* parent, UndoHistory* history);
    ~WUndoOptionsDialog() override;

    // Targets of the boxes and of the Ok button.
    void onLimitChange(Event* event);
    void onOk(Event* event);

    WIntBox* byteLimitBox() const { return byteLimitBox_; }
    WIntBox* levelLimitBox() const { return levelLimitBox_; }

private:
    UndoHistory* history_;
    WIntBox* byteLimitBox_ = nullptr;
    WIntBox* levelLimitBox_ = nullptr;
    // The KB figure first shown.
    int32_t shownKb_ = 0;
};
