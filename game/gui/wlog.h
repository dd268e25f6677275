#pragma once
// The game's message log. Every warning line is kept in the message history,
// which is never trimmed and is written out by the crash log. While a log
// window is open, its text box shows each new line too.
#include <vector>

#include "morvane/string/string.h"

class WTextBox;

class WLog {
public:
    // Appends the line to the history and to the open log window's box.
    static void addLine(const String& line);
    static std::vector<String>& messageHistory();
    // The text box of the open log window, or null. The log window sets it
    // when it opens and clears it when it goes.
    static WTextBox*& currentTextBox();
};
