#pragma once
// `zem --replay FILE --headless`: plays a replay file without a window or a
// sound device, as fast as the World ticks, and compares every checksum
// frame the recording game computed with the one computed now. Each
// mismatch line and a closing summary go to out, errors to err. The exit
// status: 0 when nothing mismatched (a file without checksum frames plays
// and says so), 1 on a mismatch, 2 when the file does not load or does not
// play. The data come from the search path "core" below the current folder.
#include <cstdio>
#include <string>

int runHeadlessReplay(const std::string& path, FILE* out, FILE* err);
