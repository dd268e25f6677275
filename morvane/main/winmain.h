#pragma once
// The program entry: splits the command line, installs the reporter's outputs
// and the debug stream, and runs the game's main function.
#include <vector>

#include "morvane/string/string.h"
// WinMain and programMain, which the process's main calls and this entry
// defines; each returns the game's main function's status.
#include "platform/win_main.h"

// The program's main function, which the program defines (zem's is in
// front/main.cpp; the engine includes nothing of it): the argument list's
// entry 0 is the program; returns the process status.
int gameMain(std::vector<String>& arguments);

// Outputs installed by the entry point.
int warningOutput(const char* text);
int fatalErrorOutput(const char* text);
void installErrorHooks();
