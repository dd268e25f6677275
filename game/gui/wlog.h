#pragma once
// The game's message log. Every warning line is kept in the message history,
// which is never trimmed and is written out by the crash log.
#include <vector>

#include "morvane/string/string.h"

class WLog {
public:
    // Appends the line to the history and to the log window when it exists.
    static void addLine(const String& line);
    static std::vector<String>& messageHistory();
};
