#pragma once
// The program's entry points as the system's start-up code knows them: the
// process's main (entry/process_entry.cpp) calls one with the command line,
// as Windows' start-up calls WinMain; the program defines them (the engine's
// entry, morvane/main). Declared here so that main, which belongs to the
// platform layer, includes nothing of the layers above it.

// Runs the program on the command line; returns its status (0 after a
// normal run).
int WinMain(void* instance, void* previous, const char* commandLine, int show);
// The same for an argument array already split.
int programMain(int argc, char** argv);
