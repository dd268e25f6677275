/*
 * Runs the frame loop and splits the command line; each nested loop has its own running flag but
 * shares quitFlag_, which stays set until the next run, so one quit unwinds them all.
 */
#include "morvane/core/application.h"

#include <cstring>
#include <thread>

#include "morvane/time/profile.h"

String appTitle;
String appNotice;
String appDate;
String appVersion;
std::vector<String> programArguments;

void debugTrace(const char*) {}

void Application::run() {
    // A quit requested before this call is lost.
    quitFlag_ = 0;
    bool running = true;
    loop(running);
}

void Application::quit() { quitFlag_ = 1; }

void Application::loop(bool& running) {
    static Profile profile("Application::loop");
    ProfileScope section(profile);
    running = true;
    debugTrace("    Application::loop() enter\n");
    for (;;) {
        const auto passStart = std::chrono::steady_clock::now();
        processEvents();
        if (!running || quitFlag_) break;
        process();
        if (!running || quitFlag_) break;
        render();
        if (!running || quitFlag_) break;
        // The deadline counts from this pass's start, so an overlong pass continues at once and
        // its lost time isn't made up.
        if (framePeriod_.count() > 0) std::this_thread::sleep_until(passStart + framePeriod_);
    }
    // After a quit the caller's flag may still be true.
    running = false;
    section.close();
    debugTrace("    Application::loop() exit\n");
}

std::vector<String> splitCommandLine(const char* commandLine) {
    std::vector<String> args;
    args.emplace_back("exeName");
    if (!commandLine) return args;
    const char* p = commandLine;
    while (*p) {
        while (*p == ' ') ++p;
        // Without this, the trailing blank in "a " would add an empty word.
        if (!*p) break;
        const char* start = p;
        while (*p && *p != ' ') ++p;
        args.emplace_back(start, uint32_t(p - start));
    }
    return args;
}
