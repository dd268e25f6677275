#pragma once
// The application base: the main loop with its three frame steps, which a
// quit request or the end of a nested modal run stops after any step.
#include <chrono>
#include <cstdint>
#include <vector>

#include "morvane/string/string.h"

class Application {
public:
    Application() = default;
    virtual ~Application() = default;

    // Clears the quit flag and runs the loop until it ends.
    virtual void run();
    // Ends every running loop, the innermost first, after its current step.
    virtual void quit();
    // The main loop; a modal window passes a running flag of its own.
    virtual void loop(bool& running);
    virtual void processEvents() = 0;
    virtual void process() = 0;
    virtual void render() = 0;
    virtual bool init() = 0;
    virtual void uninit() = 0;

    bool quitRequested() const { return quitFlag_ != 0; }

    // The shortest time a pass of the loop takes, as a display's vertical
    // blank would pace it: a pass that is done sooner sleeps the rest, so an
    // idle screen does not keep a core busy. 0, the default, paces nothing.
    void setFramePeriod(std::chrono::microseconds period) { framePeriod_ = period; }
    std::chrono::microseconds framePeriod() const { return framePeriod_; }

protected:
    uint8_t quitFlag_ = 0;

private:
    std::chrono::microseconds framePeriod_{0};
};

// Texts of the window caption: filled by the game's init.
extern String appTitle;
extern String appNotice;
extern String appDate;
extern String appVersion;

// Trace hook; nothing passed to it is shown.
void debugTrace(const char* text);

// The program's argument list: "exeName", then the blank-separated words.
extern std::vector<String> programArguments;

// The entry point's split: only the blank (32) separates words; tabs, quotes
// and backslashes are ordinary characters. Entry 0 is "exeName".
std::vector<String> splitCommandLine(const char* commandLine);
