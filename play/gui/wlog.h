#pragma once
// The game's message log. Every warning line is kept in the message history,
// which is never trimmed and is written out by the crash log. The log window
// shows the history and, while it is open, each new line; at most one is
// open, a new one closing the one before.
#include <vector>

#include "morvane/gui/wdialog.h"
#include "morvane/string/string.h"

class WButton;
class WTextBox;

class WLog : public WDialog {
public:
    static constexpr int32_t dialogWidth = 800;
    static constexpr int32_t dialogHeight = 200;

    // At (0, 0) of the parent, titled "Log": the history in its text box,
    // and from now on every new line. The log window open before closes
    // with 16.
    explicit WLog(WWindow* parent);
    // No longer the current log window, if it still is.
    ~WLog() override;

    WTextBox* textBox() const { return textBox_; }
    WButton* closeButton() const { return close_; }

    // Appends the line to the history and to the open log window's box.
    static void addLine(const String& line);
    static std::vector<String>& messageHistory();
    // The text box of the open log window, or null. The log window sets it
    // when it opens and clears it when it goes; the play kit resets it.
    static WTextBox*& currentTextBox();

private:
    WTextBox* textBox_ = nullptr;
    WButton* close_ = nullptr;
};
