#pragma once
// The game's main function and its application.
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "morvane/file/file.h"
#include "morvane/string/string.h"
#include "morvane/time/time_manager.h"
#include "play/app/std_app.h"

// The program's application: the menu manager's modal loop is the whole run.
class GameApplication : public StandardApplication {
public:
    bool init() override;
    // Creates the menu manager over the window manager, runs its modal loop
    // and deletes the window the global pointer then holds.
    void run() override;
    void uninit() override;
    // The window tree's tick under the process guard: a modal loop opened
    // from a tick redraws and takes input, but runs no window ticks until it
    // closes; a nested call does nothing.
    void process() override;
    // The standard step, then a pending end request (SIGTERM, SIGINT)
    // becomes a quit: every loop ends and shut-down runs as after Exit.
    void processEvents() override;
    // "display close": the window's close request ends the program the same
    // way, once the window manager has asked the current modal to close.
    void onDisplayClose(Event* event);

    // Makes SIGTERM and SIGINT ask for the program's end instead of killing
    // it; restore gives back the default actions.
    static void catchEndSignals();
    static void restoreEndSignals();
    // Whether an end signal arrived and has not been taken yet.
    static bool endSignalPending();

    // The first timer pass after the menus exist starts the "--editor"
    // mission: a game runs from an event, never from run itself.
    static constexpr int32_t editorDelayMs = 1;
    void startEditorMission(Event* event);
    const PeriodicTimer& editorTimer() const { return editorTimer_; }

private:
    PeriodicTimer editorTimer_;
};

// Hands the engine what it needs of the game: the warning output's line
// hook (the message history), the options' render flags and the map's
// clip-folder question; then installFrontHooks. gameMain calls it first,
// before any window exists.
void installGameHooks();
// Hands the lower layers what they reach of the menus and the editor: the
// main menu a game returns to (the Client's and the windows of play's), the
// menus' plot window key and the editor's hooks (installEditorHooks). Tests
// that run the menus or the editor's keys without gameMain call it.
void installFrontHooks();

// The command line's options, one row each: the name, the name of the value
// it takes (null: a switch), the help line and what it does (false: the
// program stops with the status given).
struct CommandLineOption {
    const char* name;
    const char* value;
    const char* help;
    // Answers true to go on starting, or false with the exit status set. The
    // value is the next word (null for a switch).
    bool (*apply)(const char* value, int* status);
    // Acts on a run in the window only: refused with the headless replay
    // check, which opens no window and plays no network game.
    bool windowOnly = false;
};
const std::vector<CommandLineOption>& commandLineOptions();
// A mission "--editor" accepts: a data name (FileManager::isDataName)
// ending in ".mis" in any case.
bool isEditorMissionName(const String& name);
// The usage text: one line, then one line per option.
void printUsage(FILE* out);

// The main loop's pace from $ZEM_FRAME_RATE's text: passes a second from 1
// to 240 (a slow machine; the tests' virtual X servers, which run many
// programs at once and look at the window a few times a second), else the
// player's sixty, with a warning on err when the text is not such a rate.
std::chrono::microseconds loopPeriod(const char* rate, FILE* err);

// Reads the argument list (entry 0 is the program), then builds the game's
// application, runs init, run (when init succeeded) and uninit, and ends the
// program through the fatal reporter when an Exception escapes. Returns 0
// after a normal run or --help, 1 when start-up failed, 2 for an unknown
// option or a missing or bad value (before anything starts). With --replay
// FILE --headless it checks the replay instead (headless_replay.h) and
// returns that check's status.
int gameMain(std::vector<String>& arguments);

// Runs init, run (when init succeeded) and uninit and destroys the
// application; an Exception escaping any of them is reported as a warning
// (the message history), written to the crash log and reported as a fatal
// error, which ends the program. 0 after a run, 1 when init failed.
int runApplication(std::unique_ptr<StandardApplication> app);

// Writes the message history as the crash log: each non-empty entry in
// double quotes, one trailing line feed dropped, followed by CR LF.
void writeCrashLog(File& out);
// Writes the crash log to "/c:/zem_log.txt" (the user folder), or to standard
// error when that file cannot be opened.
void writeCrashLog();
