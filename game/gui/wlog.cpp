/*
 * Keeps the history and the current text box as function-local statics, created on first use, so a
 * line can be added before any log window exists.
 */
#include "game/gui/wlog.h"

#include "game/gui/wtext_box.h"

std::vector<String>& WLog::messageHistory() {
    static std::vector<String> history;
    return history;
}

WTextBox*& WLog::currentTextBox() {
    static WTextBox* box = nullptr;
    return box;
}

void WLog::addLine(const String& line) {
    messageHistory().push_back(line);
    if (WTextBox* box = currentTextBox()) box->addLine(line);
}
