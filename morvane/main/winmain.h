#pragma once
// The program entry: splits the command line, installs the reporter's outputs
// and the debug stream, and runs the game's main function.
#include <vector>

#include "morvane/string/string.h"

// Returns the game's main function's status (0 after a normal run).
int WinMain(void* instance, void* previous, const char* commandLine, int show);
// The same for an argument array already split, each argument whole and
// entry 0 the program: the Linux process entry's way in.
int programMain(int argc, char** argv);

// The program's main function, which the program defines (zem's is in
// front/main.cpp; the engine includes nothing of it): the argument list's
// entry 0 is the program; returns the process status.
int gameMain(std::vector<String>& arguments);

// Outputs installed by the entry point.
int warningOutput(const char* text);
int fatalErrorOutput(const char* text);
void installErrorHooks();
