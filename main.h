#pragma once
// The game's main function and its application.
#include <vector>

#include "morvane/file/file.h"
#include "morvane/string/string.h"
#include "std_app.h"

class GameApplication : public StandardApplication {};

// Hands the engine what it needs of the game: the warning output's line
// hook (the message history) and the options' render flags. gameMain
// calls it first.
void installGameHooks();

// Builds the game's application, runs init, run (when init succeeded) and
// uninit, and ends the program through the fatal reporter when an Exception
// escapes. Returns 0 after a normal run, 1 when start-up failed.
int gameMain(std::vector<String>& arguments);

// Writes the message history as the crash log: each non-empty entry in
// double quotes, one trailing line feed dropped, followed by CR LF.
void writeCrashLog(File& out);
// Writes the crash log to "/c:/zem_log.txt" (the user folder), or to standard
// error when that file cannot be opened.
void writeCrashLog();
