#include "game/gui/wlog.h"

std::vector<String>& WLog::messageHistory() {
    static std::vector<String> history;
    return history;
}

void WLog::addLine(const String& line) { messageHistory().push_back(line); }
