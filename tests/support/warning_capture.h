/*
 * Redirects the warning log into one list shared by the process, and puts the previous output back
 * when the capture ends. A new capture empties that list, so a nested one also clears what the
 * outer one had collected.
 */
#pragma once
// Collects the warning lines reported while it lives.
#include <string>
#include <vector>

#include "morvane/core/log.h"

class WarningCapture {
public:
    WarningCapture() : old_(warningLog.output()) {
        lines().clear();
        warningLog.setOutput(&collect);
    }
    ~WarningCapture() { warningLog.setOutput(old_); }
    WarningCapture(const WarningCapture&) = delete;
    WarningCapture& operator=(const WarningCapture&) = delete;

    const std::vector<std::string>& all() const { return lines(); }
    void clear() { lines().clear(); }
    // True when some line holds the text.
    bool saw(const std::string& text) const {
        for (const std::string& l : lines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    size_t count() const { return lines().size(); }
    // Every line, one after the other.
    std::string text() const {
        std::string all;
        for (const std::string& l : lines()) all += l;
        return all;
    }

private:
    static std::vector<std::string>& lines() {
        static std::vector<std::string> l;
        return l;
    }
    // The log hands over a line and no object, so the line goes to the static list, copied into a
    // string of its own.
    static int collect(const char* line) {
        lines().push_back(line);
        return 0;
    }
    Log::Output old_;
};
